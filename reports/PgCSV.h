// The CSV transfer component: copies between a delimited text file and a data set, one data set
// row per record of the file, the columns matched to fields by a map text. It knows nothing of
// the program's tables or interface files; ImportCSV configures one instance per run.
//
// Records. With UseDelimiter off a record is one line, split at every separator. With it on a
// record is read as RFC 4180 (values optionally enclosed in the delimiter, a doubled delimiter
// inside an enclosed value stands for one, an enclosed value may hold separators and line
// breaks); a line that does not read as RFC 4180 is split by the older rule, at every
// delimiter-separator-delimiter, with one delimiter taken off the start and the end of the line,
// so files written by earlier versions (delimiters inside values not doubled) still read.
// Export encloses every value and doubles a delimiter inside it, so every value survives a round
// trip; with UseDelimiter off values are written as they are.
//
// The event names are reversed with respect to the runs, as they always were: the file-to-data
// set run fires the Export events and the data set-to-file run the Import events.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TDataSet;

enum class TPgCSVErrorResponse { pgcsvAbort, pgcsvIgnore };

class TPgCSV {
public:
    using TNotifyEvent = std::function<void(TPgCSV&)>;
    using TPgCSVProgressEvent = std::function<void(TPgCSV&, int AProgress, bool& StopIt)>;
    using TPgCSVExportErrorEvent = std::function<void(TPgCSV&, const std::string& Mess, int RecNo,
                                                      TPgCSVErrorResponse& Response)>;

    TPgCSV() = default;

    TDataSet* Dataset = nullptr;
    std::string CSVMap;
    std::string CSVFile;
    char Seprator = ',';
    char FieldIndicator = '$';
    bool AutoOpen = true;
    std::string IgnoreString = "(ignore)";
    std::string TrueString = "True";
    std::string FalseString = "False";
    char Delimiter = '"';
    bool EmptyTable = false;
    bool UseDelimiter = true;
    bool SilentExport = false;
    std::string DateFormat = "MM/DD/YY";
    bool TrimData = false;
    int DefaultInt = 0;
    int HeaderRows = 0;
    // Kept for the stored settings; they change nothing (empty lines are always skipped).
    int BufferSize = 1024;
    bool IgnoreEmptyRows = false;

    TNotifyEvent BeforeOpenTable, AfterOpenTable, BeforeCloseTable, AfterCloseTable;
    TNotifyEvent BeforeEmptyTable, AfterEmptyTable, BeforeImport, AfterImport;
    TNotifyEvent BeforeExport, AfterExport, OnAddRecord;
    TPgCSVProgressEvent ExportProgress, ImportProgress;
    TPgCSVExportErrorEvent ExportError;

    // Appends one row per data record of CSVFile; the number of rows posted.
    int CSVToDataSet();
    // Writes one line per row to CSVFile (replaced, never extended); the number of lines.
    int DataSetToCSV();
    // FieldIndicator + name of every field in data set order, joined by Seprator.
    std::string BuildMap() const;

    int CountMapItems() const;
    // Item `index` (from 1) of the map without its indicator; `isField` tells whether it had one.
    std::string GetMapItem(int index, bool& isField) const;
    // Column `index` (from 1) of one record's text; empty beyond the last column.
    std::string GetCSVRecordItem(int index, std::string_view record) const;
    // All columns of one record's text.
    std::vector<std::string> SplitRecord(std::string_view record) const;
    // One value as export writes it (enclosed and with its delimiters doubled when UseDelimiter).
    std::string QuoteValue(std::string_view value) const;

private:
    bool stop_ = false;
};

// Reads a number whichever of "." and "," is its decimal sign: 1.234,56 and 1,234.56 are both
// 1234.56, 12,5 is 12.5 and a lone point is always the decimal sign. Raises EConvertError.
double StrToFloatExt(std::string_view text);

// Splits a file's text into records: line ends are CR LF, CR or LF; with `delimiter` set, a
// line break inside an enclosed value does not end the record. Each record keeps the 0-based
// line of the file it starts on.
struct TCSVRecord {
    std::string text;
    std::vector<std::string> fields;
    int line = 0;
};
std::vector<TCSVRecord> SplitCSVRecords(std::string_view text, char delimiter, bool useDelimiter,
                                        char separator);
