// The delimited text format of a table: an optional definitions section, a column-name line
// and one line per row, every line ending in CR LF.
//
//   "@@FILE VERSION@@","251"
//   "@@TABLEDEF START@@"
//   "Nome=String,30,""Nome"","""",0,Data"          one line per field (quoted as a whole)
//   "@@INDEXDEF START@@"                            with index definitions only
//   "Chiave=""Nome"",Chiave,UNIQ"
//   "@@INDEXDEF END@@"
//   "@@TABLEDEF END@@"
//   "Nome","Prezzo",                                column names (labels), record delimiter
//   "Vite","1.5",                                   values; an empty column is null
//
// String values escape NUL, LF, CR and "%" as "%0", "%n", "%c" and "%%"; binary values are
// six-bit text (CsvFormatText.h). Numbers and dates use fixed formats ("." decimals, dd/mm/yyyy)
// unless the local-format flag of that direction asks for the user's; the formats are passed
// to each conversion, never set process-wide.
//
// Reading follows what the writer writes: a value closed at the end of a line is taken, and
// the flags of a definition line (REQ, RO, INV; DESC, CASE, UNIQ) are whole items of its comma
// list, so a label holding such text sets nothing and the kind name is read wherever the
// flags put it.
#pragma once

#include <functional>

#include "datastore/engine/CsvFormatText.h"
#include "datastore/engine/StreamFormat.h"
#include "platform/base/FormatSettings.h"

enum TvekStreamFlagLocalFormat { sfSaveLocalFormat, sfLoadLocalFormat };
enum TvekStreamFlagNoHeader { sfSaveNoHeader, sfLoadNoHeader };
enum TvekStreamFlagQuoteOnlyStrings { sfSaveQuoteOnlyStrings };
enum TvekStreamFlagPlaceHolders { sfSavePlaceholders };
using TvekStreamFlagsLocalFormat = TvekFlagSet<TvekStreamFlagLocalFormat>;
using TvekStreamFlagsNoHeader = TvekFlagSet<TvekStreamFlagNoHeader>;
using TvekStreamFlagsQuoteOnlyStrings = TvekFlagSet<TvekStreamFlagQuoteOnlyStrings>;
using TvekStreamFlagsPlaceHolders = TvekFlagSet<TvekStreamFlagPlaceHolders>;

class TvekCustomCSVStreamFormat : public TvekCustomStreamFormat {
public:
    static constexpr std::size_t kChunkSize = 8192;

    char CSVQuote = '"';
    char CSVRecordDelimiter = ',';
    std::string CSVTrueString = "True";
    std::string CSVFalseString = "False";
    TvekStreamFlagsLocalFormat sfLocalFormat{};
    TvekStreamFlagsNoHeader sfNoHeader{};
    TvekStreamFlagsQuoteOnlyStrings sfQuoteOnlyStrings{};
    TvekStreamFlagsPlaceHolders sfPlaceHolders{};
    // Field number, value text and null flag; both may be changed.
    std::function<void(TvekCustomCSVStreamFormat&, int, std::string&, bool&)> OnFormatSaveField;
    std::function<void(TvekCustomCSVStreamFormat&, int, std::string&, bool&)> OnFormatLoadField;

    char CSVFieldDelimiter() const { return fieldDelimiter_; }
    // The character 0 is ignored.
    void SetCSVFieldDelimiter(char c) {
        if (c != '\0') fieldDelimiter_ = c;
    }

    void Assign(const TvekCustomStreamFormat& source) override;

    void BeforeSave(TvekFormatTable& table) override;
    void AfterSave(TvekFormatTable& table) override;
    void BeforeLoad(TvekFormatTable& table) override;
    void AfterLoad(TvekFormatTable& table) override;

    // The fixed formats of the file (the user's other settings, such as the time format, kept).
    static TFormatSettings FixedFormats(const TFormatSettings& user);

protected:
    std::string GetVersion() const override { return "3.00"; }
    void SaveDef(TvekFormatTable& table) override;
    void SaveData(TvekFormatTable& table) override;
    void DetermineLoadFieldIDs(TvekFormatTable& table, std::vector<std::string>& ids,
                               TvekDetermineLoadFieldsSituation situation) override;
    void DetermineLoadFieldIndex(TvekFormatTable& table, const std::string& id,
                                 TvekDetermineLoadFieldsSituation situation, int& entry,
                                 int entryNo, int entryCount) override;
    void LoadDef(TvekFormatTable& table) override;
    void LoadData(TvekFormatTable& table) override;

    // Reading steps: the next chunk of the stream, the next line (false once the stream
    // ended; the line may still hold its last characters), the next value of the line.
    virtual bool GetChunk();
    virtual bool GetLine(std::string& line);
    virtual std::string GetWord(bool& isNull);

private:
    std::vector<int> WrittenFields(TvekFormatTable& table) const;
    void Put(std::string_view text) { out_.append(text.data(), text.size()); }
    void EndLine();
    void ReadFieldLine(TvekFormatTable& table, const std::string& text, const std::string& first);
    void ReadIndexLine(TvekFormatTable& table, const std::string& text);

    char fieldDelimiter_ = ',';
    TFormatSettings formats_;
    std::string out_;
    // Reading state.
    std::string buffer_;
    std::size_t bufferPos_ = 0;
    int chunks_ = 0;
    std::int64_t streamSize_ = 0;
    TCsvLineScanner scanner_{'"', ',', ','};
    std::string currentLine_;
    bool haveLine_ = false;
    bool lineWasLast_ = false;
    bool defsRead_ = false;
};

using TvekCSVStreamFormat = TvekCustomCSVStreamFormat;
