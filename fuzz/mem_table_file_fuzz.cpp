// libFuzzer target: the binary table reader into the real in-memory table (its store, indexes
// and definitions), then a save of whatever loaded. Every input must load or raise one of the
// reader's errors; a crash, a sanitizer report, a runaway allocation or time is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TvekBinaryStreamFormat format;
    TvekMemTable table;
    table.FieldDefs().Add("Codice", ftString, 30);
    table.FieldDefs().Add("Prezzo", ftFloat);
    table.IndexDefs().Add("IdxCodice", "Codice", 0);
    try {
        table.CreateTable();
        table.Open();
        TBytesReadStream stream(bytes);
        table.LoadFromStreamViaFormat(stream, &format);
        TMemoryStream out;
        table.SaveToStreamViaFormat(out, &format);
    } catch (const Exception&) {
    }
    return 0;
}
