// libFuzzer target: the XML datapacket reader into a real memory table, then a write of
// whatever loaded. Every input must load or fail with one of the reader's checks; a crash, a
// read outside the text, a sanitizer report or a runaway allocation is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "datastore/engine/MemTable.h"
#include "platform/base/Exception.h"
#include "platform/base/Streams.h"
#include "reports/Xmldataset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TvekMemTable table;
    TXMLDataset reader(&table);
    try {
        reader.SetText(bytes);
        TMemoryStream out;
        TXMLDataset writer(&table);
        writer.SaveToStream(out);
    } catch (const Exception&) {
    }
    return 0;
}
