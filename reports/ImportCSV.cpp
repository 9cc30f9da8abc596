// The interface files and the runs of ImportCSV. The CSV file is read directly, piece by piece:
// the transfer component reads enclosed and unenclosed values alike, so no rebuilt copy of the
// file is made.
#include "reports/ImportCSV.h"

#include "datastore/engine/MemTable.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"
#include "reports/PgCSV.h"

namespace {

// The lines of an interface file in the order Text writes them. A name that is not listed here can
// be parsed and read, but is lost on saving.
const char* const kKeys[] = {"Separator",  "Delimiter",   "DateFormat",      "HeaderRows",
                             "TrueString", "FalseString", "IgnoreEmptyRows", "FieldMapping"};

}  // namespace

// The settings Esporta falls back on when it has no interface file; the empty mapping links no
// columns.
TInterfacciaCSV TInterfacciaCSV::Default() {
    TInterfacciaCSV i;
    i.Set("FieldMapping", "");
    i.Set("DateFormat", "dd/MM/yyyy");
    i.Set("Separator", ",");
    i.Set("IgnoreEmptyRows", "TRUE");
    i.Set("HeaderRows", "0");
    i.Set("Delimiter", "\"");
    i.Set("TrueString", "True");
    i.Set("FalseString", "False");
    return i;
}

TInterfacciaCSV TInterfacciaCSV::Load(std::string_view path) {
    return Parse(ReadFileBytes(path));
}

// CR and LF each end a line, so a CR LF pair yields an extra empty line, which has no '=' and is
// skipped. The value is everything after the first '=', untrimmed: "Separator==" gives "=", and a
// space or tab survives as a separator.
TInterfacciaCSV TInterfacciaCSV::Parse(std::string_view text) {
    TInterfacciaCSV i;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos) {
            const std::string name(line.substr(0, eq));
            // The first line with a name counts.
            if (!i.Has(name)) i.values_.emplace_back(name, std::string(line.substr(eq + 1)));
        }
        // The last line ends at the text's end rather than at a line break; stopping here also
        // covers empty text and a final line break.
        if (end == text.size()) break;
        pos = end + 1;
    }
    return i;
}

// Names match without regard to case. Value returns an empty string both for a missing name and
// for an empty value; this method tells the two apart.
bool TInterfacciaCSV::Has(std::string_view name) const {
    const std::string key = UpperCase(name);
    for (const auto& [n, v] : values_)
        if (UpperCase(n) == key) return true;
    return false;
}

std::string TInterfacciaCSV::Value(std::string_view name) const {
    const std::string key = UpperCase(name);
    for (const auto& [n, v] : values_)
        if (UpperCase(n) == key) return v;
    return {};
}

// A name already present keeps its place and its first spelling, and only its value changes; this
// keeps names unique.
void TInterfacciaCSV::Set(std::string_view name, std::string_view value) {
    const std::string key = UpperCase(name);
    for (auto& [n, v] : values_)
        if (UpperCase(n) == key) {
            v = value;
            return;
        }
    values_.emplace_back(std::string(name), std::string(value));
}

// Each key gets a line even when it has no value, as in "Delimiter=". IgnoreEmptyRows is written
// as True whatever was set or parsed.
std::string TInterfacciaCSV::Text() const {
    std::string out;
    for (const char* key : kKeys) {
        out += key;
        out += '=';
        out += std::string_view(key) == "IgnoreEmptyRows" ? std::string("True") : Value(key);
        out += "\r\n";
    }
    return out;
}

void TInterfacciaCSV::Save(std::string_view path) const {
    WriteFileAtomically(path, Text());
}

// Only the first character counts; a missing or empty value means a comma.
char TInterfacciaCSV::Separator() const {
    const std::string s = Value("Separator");
    return s.empty() ? ',' : s.front();
}

// Zero stands for no delimiter: Importa and Esporta then switch UseDelimiter off.
char TInterfacciaCSV::Delimiter() const {
    const std::string s = Value("Delimiter");
    return s.empty() ? '\0' : s.front();
}

// Missing or unreadable text counts as no heading rows.
int TInterfacciaCSV::HeaderRows() const {
    return StrToIntDef(Trim(Value("HeaderRows")), 0);
}

std::string TInterfacciaCSV::DateFormat() const {
    const std::string s = Value("DateFormat");
    return s.empty() ? std::string("dd/MM/yyyy") : s;
}

// Returns the count given by CSVToDataSet. Errors of single rows do not show in it: they are
// collected in errori_, which is emptied at the start, so GetErrori speaks of the latest run only.
int ImportCSV::Importa(TDataSet& dataSet, std::string_view interfaceFile, std::string_view csvFile,
                       bool append, std::string_view uniqueFields) {
    errori_.clear();
    const TInterfacciaCSV hdr = TInterfacciaCSV::Load(interfaceFile);
    TPgCSV csv;
    csv.Dataset = &dataSet;
    csv.CSVFile = csvFile;
    csv.CSVMap = hdr.Value("FieldMapping");
    csv.DateFormat = hdr.DateFormat();
    csv.Seprator = hdr.Separator();
    csv.HeaderRows = hdr.HeaderRows();
    csv.TrueString = hdr.Value("TrueString");
    csv.FalseString = hdr.Value("FalseString");
    csv.Delimiter = hdr.Delimiter();
    csv.UseDelimiter = csv.Delimiter != '\0';
    csv.UniqueFields = uniqueFields;
    csv.AutoOpen = false;
    csv.SilentExport = true;
    // Emptied once the file has been read through as text: a file refused as a whole leaves
    // the data set as it was.
    if (!append)
        csv.BeforeExport = [&dataSet](TPgCSV&) {
            // The cast limits the emptying to a TvekMemTable.
            if (auto* table = dynamic_cast<TvekMemTable*>(&dataSet)) table->EmptyTable();
        };
    csv.ExportError = [this](TPgCSV&, const std::string& mess, int recNo,
                             TPgCSVErrorResponse& response) {
        // recNo counts from 0 and the message from 1: record 0 is reported as "Riga 1".
        errori_.push_back("Riga " + std::to_string(recNo + 1) + ": " + mess);
        // Answering with pgcsvIgnore leaves the error as a collected line instead of stopping the
        // import there.
        response = TPgCSVErrorResponse::pgcsvIgnore;
    };
    return csv.CSVToDataSet();
}

int ImportCSV::Esporta(TDataSet& dataSet, std::string_view interfaceFile, std::string_view csvFile,
                       bool intestazione) {
    errori_.clear();
    // An empty name or a file that does not exist selects the defaults, so an export needs no
    // interface file.
    const TInterfacciaCSV hdr = interfaceFile.empty() || !FileExists(interfaceFile)
                                    ? TInterfacciaCSV::Default()
                                    : TInterfacciaCSV::Load(interfaceFile);
    TPgCSV csv;
    csv.Dataset = &dataSet;
    csv.CSVFile = csvFile;
    // The mapping of the interface file is not used for the export. From that file come the
    // separator, the delimiter and the texts of true and false, while the heading line depends on
    // the caller's intestazione.
    csv.CSVMap.clear();
    csv.Seprator = hdr.Separator();
    csv.Delimiter = hdr.Delimiter();
    csv.UseDelimiter = csv.Delimiter != '\0';
    csv.TrueString = hdr.Value("TrueString");
    csv.FalseString = hdr.Value("FalseString");
    csv.HeaderLine = intestazione;
    csv.AutoOpen = false;
    return csv.DataSetToCSV();
}
