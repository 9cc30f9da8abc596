// CSV interface files (".hdr") and the import and export through them. An interface is a text
// of "Name=Value" lines (names in any case, the first line with a name counts, a missing name
// reads as empty) recording the separator, the delimiter, the date format, the heading lines,
// the texts of true and false and the column map. ImportCSV configures the CSV transfer
// component from one and runs it, keeping the errors of the records that failed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TDataSet;

// The values of one interface file.
class TInterfacciaCSV {
public:
    // The interface used by the export when none is named or the named file is missing.
    static TInterfacciaCSV Default();
    // Raises EFOpenError when the file cannot be read.
    static TInterfacciaCSV Load(std::string_view path);
    static TInterfacciaCSV Parse(std::string_view text);

    // The value of `name` (any case); empty when missing.
    std::string Value(std::string_view name) const;
    bool Has(std::string_view name) const;
    void Set(std::string_view name, std::string_view value);

    // The eight lines the definition form writes, in their order, each ended by CR LF.
    std::string Text() const;
    void Save(std::string_view path) const;

    // The first character of "Separator", "," when empty.
    char Separator() const;
    // The first character of "Delimiter", 0 when empty (values not enclosed).
    char Delimiter() const;
    // "HeaderRows" as a number, 0 when empty or not a number.
    int HeaderRows() const;
    // "DateFormat", or day first ("dd/MM/yyyy") when the interface has none.
    std::string DateFormat() const;

private:
    std::vector<std::pair<std::string, std::string>> values_;
};

class ImportCSV {
public:
    // Empties the data set first unless appending (table engine tables only), then appends one
    // row per record of the CSV file; the number of rows imported. A record that fails becomes
    // a line of GetErrori and the import goes on; `uniqueFields` (";"-separated) names the
    // fields no two rows may share. A missing interface or CSV file raises, and so does a file
    // that is not text (ECSVNotText), before the data set is emptied.
    int Importa(TDataSet& dataSet, std::string_view interfaceFile, std::string_view csvFile,
                bool append, std::string_view uniqueFields = {});
    // Writes every field of every row to the CSV file through the interface (the default one
    // when `interfaceFile` is empty or missing); the number of rows written. With `intestazione`
    // a first line names the fields.
    int Esporta(TDataSet& dataSet, std::string_view interfaceFile, std::string_view csvFile,
                bool intestazione = false);
    // "Riga <line of the file, from 1>: <reason>" per failed record of the last run.
    const std::vector<std::string>& GetErrori() const { return errori_; }

private:
    std::vector<std::string> errori_;
};
