// libFuzzer target: the binary table reader on arbitrary bytes. Every input must either load
// or raise one of the reader's errors; a crash, a sanitizer report or a runaway allocation is
// a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/StreamFormatIO.h"
#include "platform/base/Exception.h"
#include "tests/datastore/engine/FormatTestTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TvekBinaryStreamFormat format;
    TBytesReadStream stream(bytes);
    FormatTestTable table;
    table.Add("Codice", FieldTypeNo::String, 30).Add("Prezzo", FieldTypeNo::Float);
    try {
        LoadFromStreamViaFormat(table, stream, &format);
        // What loaded must save again.
        TMemoryStream out;
        SaveToStreamViaFormat(table, out, &format);
    } catch (const Exception&) {
    }
    return 0;
}
