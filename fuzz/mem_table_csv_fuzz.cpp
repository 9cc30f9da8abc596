// libFuzzer target: the delimited text reader into the real in-memory table, definitions
// allowed, then a save of whatever loaded; the first byte picks the quoted or the bare form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "datastore/engine/CsvFormat.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TvekCSVStreamFormat format;
    if (size > 0 && (data[0] & 1) != 0) {
        format.CSVQuote = '\0';
        format.SetCSVFieldDelimiter(';');
        format.CSVRecordDelimiter = ';';
    }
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
