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
// Import refuses, through ExportError, every record it cannot take whole: one that cannot be
// read, one with fewer columns than the map or with data beyond it, a text longer than its
// field, a duplicate of UniqueFields or of a unique index. (A text left empty is a value some
// callers rely on: a required field is the caller's to check.) Reasons
// are Italian, for the user's error detail.
//
// Export encloses every value and doubles a delimiter inside it, so every value survives a round
// trip; with UseDelimiter off values are written as they are.
//
// The event names are reversed with respect to the runs, as they always were: the file-to-data
// set run fires the Export events and the data set-to-file run the Import events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Streams.h"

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
    // Export writes first a line of the map items' field names, enclosed as the values are.
    bool HeaderLine = false;
    // Fields (";"-separated) whose values together may stand in one row only: a record
    // repeating a row of the data set or of the file before it is refused.
    std::string UniqueFields;

    TNotifyEvent BeforeOpenTable, AfterOpenTable, BeforeCloseTable, AfterCloseTable;
    TNotifyEvent BeforeEmptyTable, AfterEmptyTable, BeforeImport, AfterImport;
    TNotifyEvent BeforeExport, AfterExport, OnAddRecord;
    TPgCSVProgressEvent ExportProgress, ImportProgress;
    TPgCSVExportErrorEvent ExportError;

    // Appends one row per data record of CSVFile, read as TCSVReader reads it; the number of
    // rows posted. A file that is not text raises ECSVNotText before the data set is touched.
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

// What a first pass over a file tells of it: whether it is text, and whether that text is UTF-8
// (a byte order mark, or valid UTF-8 holding bytes above 127) or else Windows-1252.
struct TCSVFileKind {
    std::int64_t bytes = 0, nuls = 0, controls = 0, high = 0;
    bool bom = false;
    bool validUtf8 = true;
    int pending = 0;  // continuation bytes still owed by the last sequence
    bool IsText() const;
    bool IsUtf8() const;
};
TCSVFileKind ExamineCSVText(std::string_view bytes, TCSVFileKind kind = {});

// A file refused as a whole: it is not text.
class ECSVNotText : public Exception {
public:
    using Exception::Exception;
};

// One record of a file: its text, its columns and the 0-based line of the file it starts on.
// `error` tells why a record could not be read (its columns are then empty).
struct TCSVRecord {
    std::string text;
    std::vector<std::string> fields;
    int line = 0;
    std::string error;
};

// Reads a file's records one at a time: line ends are CR LF, CR or LF; with `useDelimiter` a
// line break inside an enclosed value does not end the record. The file is examined in a first
// pass (a file that is not text raises ECSVNotText) and then read piece by piece, a UTF-8 file
// converted to the program's text as it is read, so memory stays a few pieces whatever the size
// of the file. A record is at most kMaxRecord characters: an enclosed value still open beyond
// it, or at the end of the file, is a record with an error, and reading goes on on its next line.
class TCSVReader {
public:
    static constexpr std::size_t kChunk = 1 << 16;
    static constexpr std::size_t kMaxRecord = 1 << 20;

    // Over a file; raises EFOpenError or ECSVNotText.
    TCSVReader(std::string_view path, char delimiter, bool useDelimiter, char separator);
    // Over a text already in the program's encoding.
    struct OverText {};
    TCSVReader(OverText, std::string text, char delimiter, bool useDelimiter, char separator);
    ~TCSVReader();
    TCSVReader(const TCSVReader&) = delete;
    TCSVReader& operator=(const TCSVReader&) = delete;

    // The next record; false at the end of the file.
    bool Next(TCSVRecord& record);
    const TCSVFileKind& Kind() const { return kind_; }

private:
    void Fill();
    char delimiter_;
    bool useDelimiter_;
    char separator_;
    std::string buffer_;
    std::size_t pos_ = 0;
    int line_ = 0;
    bool eof_ = false;
    bool skipBom_ = false;
    std::string tail_;  // the start of a UTF-8 sequence the last piece cut
    TCSVFileKind kind_;
    std::unique_ptr<TFileStream> file_;
};

// Every record of a text at once (the reader over a text).
std::vector<TCSVRecord> SplitCSVRecords(std::string_view text, char delimiter, bool useDelimiter,
                                        char separator);
