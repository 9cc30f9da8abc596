// libFuzzer target: the delimited text reader on arbitrary bytes, with definitions allowed, so
// that field and index lines from outside are parsed too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "datastore/engine/CsvFormat.h"
#include "datastore/engine/StreamFormatIO.h"
#include "platform/base/Exception.h"
#include "tests/datastore/engine/FormatTestTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TvekCSVStreamFormat format;
    if (size > 0 && (data[0] & 1) != 0) {
        format.CSVQuote = '\0';
        format.SetCSVFieldDelimiter(';');
        format.CSVRecordDelimiter = ';';
    }
    TBytesReadStream stream(bytes);
    FormatTestTable table;
    table.Add("Codice", FieldTypeNo::String, 30).Add("Prezzo", FieldTypeNo::Float);
    try {
        LoadFromStreamViaFormat(table, stream, &format);
        TMemoryStream out;
        SaveToStreamViaFormat(table, out, &format);
    } catch (const Exception&) {
    }
    return 0;
}
