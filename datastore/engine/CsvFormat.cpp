/*
 * Writes a table as delimited text and reads it back, with optional blocks of field and index
 * definitions ahead of the header and rows. Saving gathers text in out_, which EndLine writes out
 * in blocks and SaveData empties at its end. Loading pulls chunks into buffer_, cuts them into
 * lines and lets scanner_ split each line into words. LoadDef consumes definition lines until the
 * first line outside the block and keeps that one in currentLine_; DetermineLoadFieldIDs then
 * splits it as the header, and LoadData continues from it. BeforeSave and BeforeLoad must
 * therefore run first, since they reset this shared state and choose formats_.
 */
#include "datastore/engine/CsvFormat.h"

#include <algorithm>

#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/StreamFormatErrors.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"

namespace {

constexpr const char* kCrLf = "\r\n";

// GetLine applies this test without regard to quotes, so a value holding a raw CR, LF or NUL would
// end its line even inside a quoted word. NUL counts as a break too.
bool IsLineBreak(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

// Accepts 0 to 65535 with blanks around it: " 20 " gives 20, while "-1", "65536" and "abc" all
// raise. The upper bound equals the largest field size the binary format allows.
int ParseNumber(const std::string& text) {
    int value = 0;
    if (!TryStrToInt(Trim(text), value) || value < 0 || value > 65535) {
        throw EReadError("Invalid property value");
    }
    return value;
}

}  // namespace

// Starts from the user's settings and overrides what would make a file depend on the machine that
// wrote it, so 5 March 2024 is written 05/03/2024 everywhere. Members not set here keep the user's
// values.
TFormatSettings TvekCustomCSVStreamFormat::FixedFormats(const TFormatSettings& user) {
    TFormatSettings fs = user;
    fs.DateSeparator = '/';
    fs.TimeSeparator = ':';
    fs.ThousandSeparator = ',';
    fs.DecimalSeparator = '.';
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.CurrencyString = "";
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 1;
    return fs;
}

// The CSV settings are copied only when the source is a CSV format too; for another format they
// stay as they are, and just the base class's part is taken over.
void TvekCustomCSVStreamFormat::Assign(const TvekCustomStreamFormat& source) {
    if (const auto* csv = dynamic_cast<const TvekCustomCSVStreamFormat*>(&source)) {
        CSVQuote = csv->CSVQuote;
        SetCSVFieldDelimiter(csv->CSVFieldDelimiter());
        CSVRecordDelimiter = csv->CSVRecordDelimiter;
        CSVTrueString = csv->CSVTrueString;
        CSVFalseString = csv->CSVFalseString;
        sfLocalFormat = csv->sfLocalFormat;
        sfPlaceHolders = csv->sfPlaceHolders;
    }
    TvekCustomStreamFormat::Assign(source);
}

std::vector<int> TvekCustomCSVStreamFormat::WrittenFields(TvekFormatTable& table) const {
    // Field numbers in field order; -1 marks a kept empty column of a field not written.
    std::vector<int> out;
    const bool placeholders = sfPlaceHolders.Contains(sfSavePlaceholders);
    for (std::size_t i = 0; i < saveMap_.size(); ++i) {
        if (saveMap_[i] >= 0) {
            out.push_back(saveMap_[i]);
        } else if (placeholders) {
            // The field number is folded into a negative value so that callers can still find the
            // field: field 0 becomes -1 and field 3 becomes -4, which -1 - entry turns back into
            // 3. Without placeholders an unwritten field gets no column at all.
            out.push_back(-1 - static_cast<int>(i));
        }
    }
    (void)table;
    return out;
}

namespace {

// A definition line is "name=items": a name holding "=" (or starting with a quote) is written
// in double quotes, with quotes doubled, so that it reads back whole; other names stay bare,
// as older files have them.
std::string DefinitionName(const std::string& name) {
    if (name.find('=') == std::string::npos && (name.empty() || name[0] != '"')) return name;
    return CommaListQuoted(name);
}

// Splits a definition line into its name and what follows the "=" (npos-free: no "=" leaves
// the rest empty).
void SplitDefinition(std::string_view text, std::string& name, std::string_view& rest) {
    // The rest is a view into the text passed in, so that text must outlive it. The line
    // "a=b"=X,20 with its quotes gives the name a=b and the rest X,20; a plain search for the
    // first "=" would cut the name short.
    name.clear();
    rest = {};
    if (!text.empty() && text[0] == '"') {
        std::size_t i = 1;
        for (; i < text.size(); ++i) {
            if (text[i] != '"') {
                name += text[i];
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                name += '"';
                ++i;
            } else {
                break;
            }
        }
        // The index stands on the closing quote here, or at the end of the text when the quote was
        // never closed. In that case, or when no "=" follows directly, the rest stays empty and
        // the callers reject the line.
        if (i + 1 < text.size() && text[i + 1] == '=') rest = text.substr(i + 2);
        return;
    }
    const std::size_t eq = text.find('=');
    name = std::string(text.substr(0, eq));
    if (eq != std::string::npos) rest = text.substr(eq + 1);
}

}  // namespace

void TvekCustomCSVStreamFormat::EndLine() {
    Put(kCrLf);
    // Checked at line ends only, so the buffer may pass 65536 by the length of one line. Shorter
    // remains wait for a later line or for the final write in SaveData.
    if (out_.size() >= 65536) {
        Work().WriteString(out_);
        out_.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Save

void TvekCustomCSVStreamFormat::BeforeSave(TvekFormatTable& table) {
    if (sfDeltas.Contains(sfSaveDeltas)) {
        throw EMemTableError("Saving deltas is supported only in binary format.");
    }
    TvekCustomStreamFormat::BeforeSave(table);
    // The choice is not recorded in the file: a file saved with local formats reads back correctly
    // only when it is loaded with local formats under the same settings.
    formats_ =
        sfLocalFormat.Contains(sfSaveLocalFormat) ? FormatSettings : FixedFormats(FormatSettings);
    out_.clear();
}

// Each definition is quoted on two levels: single items as parts of a comma list, then the whole
// line with CSVQuote. On loading, the scanner removes the outer level, and SplitDefinition and
// SplitCsvCommaList the inner one. The text may still be in out_ on return, as SaveData does the
// last write.
void TvekCustomCSVStreamFormat::SaveDef(TvekFormatTable& table) {
    if (!sfDef.Contains(sfSaveDef)) return;
    const char q = CSVQuote;
    Put(QuoteCsvText("@@FILE VERSION@@", q));
    Put(std::string(1, fieldDelimiter_));
    // LoadDef reads past this number without checking it.
    Put(QuoteCsvText("251", q));
    EndLine();
    Put(QuoteCsvText("@@TABLEDEF START@@", q));
    EndLine();
    for (int entry : WrittenFields(table)) {
        // Placeholder columns get a definition line as well, which keeps the definitions in step
        // with the columns SaveData writes.
        const int i = entry >= 0 ? entry : -1 - entry;
        const TvekFormatField f = table.Field(i);
        std::string line = DefinitionName(f.Name) + "=" + BinaryFieldTypeName(f.DataType) + "," +
                           IntToStr(f.Size) + "," +
                           CommaListQuoted(f.DisplayLabel.empty() ? f.Name : f.DisplayLabel) + "," +
                           CommaListQuoted(f.EditMask) + "," + IntToStr(f.DisplayWidth);
        if (f.Required) line += ",REQ";
        if (f.ReadOnly) line += ",RO";
        line += ",";
        line += sfFieldKind.Contains(sfSaveFieldKind) ? BinaryFieldKindName(f.Kind) : "Data";
        Put(QuoteCsvText(line, q));
        EndLine();
    }
    // The index block is nested inside the table block. LoadDef depends on this, because it takes
    // an unmarked line after the table block's end for the header or first row.
    if (sfIndexDef.Contains(sfSaveIndexDef)) {
        Put(QuoteCsvText("@@INDEXDEF START@@", q));
        EndLine();
        const int count = table.IndexDefCount();
        for (int i = 0; i < count; ++i) {
            const TvekFormatIndexDef d = table.IndexDef(i);
            // The name's repetition after the field list stays bare unless it would split
            // there; then it is one quoted item.
            const bool quoteRepeat = d.Name.find_first_of(",\"=") != std::string::npos;
            std::string line = DefinitionName(d.Name) + "=" + CommaListQuoted(d.Fields) + "," +
                               (quoteRepeat ? CommaListQuoted(d.Name) : d.Name);
            if (d.Descending) line += ",DESC";
            if (d.CaseInsensitive) line += ",CASE";
            if (d.Unique) line += ",UNIQ";
            Put(QuoteCsvText(line, q));
            EndLine();
        }
        Put(QuoteCsvText("@@INDEXDEF END@@", q));
        EndLine();
    }
    Put(QuoteCsvText("@@TABLEDEF END@@", q));
    EndLine();
}

void TvekCustomCSVStreamFormat::SaveData(TvekFormatTable& table) {
    const std::vector<int> columns = WrittenFields(table);
    const std::string delimiter(1, fieldDelimiter_);
    if (!sfNoHeader.Contains(sfSaveNoHeader)) {
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const int i = columns[k] >= 0 ? columns[k] : -1 - columns[k];
            const TvekFormatField f = table.Field(i);
            if (k > 0) Put(delimiter);
            Put(QuoteCsvText(f.DisplayLabel.empty() ? f.Name : f.DisplayLabel, CSVQuote));
        }
        // A record delimiter of '\0' means none is wanted; otherwise it follows the last column,
        // ahead of the line break.
        if (CSVRecordDelimiter != '\0') Put(std::string(1, CSVRecordDelimiter));
        EndLine();
    }
    if (sfData.Contains(sfSaveData)) {
        std::vector<int> types(columns.size(), 0);
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (columns[k] >= 0) types[k] = table.Field(columns[k]).DataType;
        }
        table.SetSaveCount(0);
        table.SetSavedCompletely(true);
        const int count = table.SaveRowCount(true);
        const int limit = table.SaveLimit();
        const bool quoteOnlyStrings = sfQuoteOnlyStrings.Contains(sfSaveQuoteOnlyStrings);
        int saved = 0;
        std::string text;
        for (int i = 0; i < count; ++i) {
            // The limit counts rows written, not rows visited, and 0 means no limit. The test
            // comes before the next row is looked at: with a limit of 10, an eleventh candidate
            // marks the save incomplete even if the filter would have dropped it, while exactly 10
            // candidates leave it complete.
            if (limit > 0 && saved >= limit) {
                table.SetSavedCompletely(false);
                break;
            }
            // The product is formed in 64 bits because i * 100 leaves the int range from about 21
            // million rows on. The count cannot be zero inside the loop.
            if (i % 100 == 0)
                table.Progress(static_cast<int>(std::int64_t{i} * 100 / count), false);
            // The order matters: the row must be selected before the filter and the event can
            // judge it. A refused row leaves no trace in the output, not even an empty line.
            if (!table.SelectSaveRow(i, true) || !table.FilterSelectedRow() ||
                !table.FireSaveRecord()) {
                continue;
            }
            for (std::size_t k = 0; k < columns.size(); ++k) {
                if (k > 0) Put(delimiter);
                const int f = columns[k];
                // The delimiter is already out, so a placeholder leaves an empty column and the
                // later columns keep their places.
                if (f < 0) continue;
                const int type = types[k];
                bool isNull = table.IsNull(f);
                text.clear();
                if (!isNull) {
                    if (FieldTypeNo::IsString(type)) {
                        table.GetString(f, text);
                        text = StringToCodedString(text);
                    } else if (FieldTypeNo::IsBinary(type)) {
                        table.GetString(f, text);
                        text = StringToBase64(text);
                    } else if (type == FieldTypeNo::Boolean) {
                        text = table.GetBoolean(f) ? CSVTrueString : CSVFalseString;
                    } else {
                        text = table.GetText(f, formats_);
                    }
                }
                // The event comes after the conversion and before the quoting, so it sees the
                // coded or Base64 text rather than the raw value. The null flag is looked at only
                // afterwards; a null then writes nothing between the delimiters, whereas an empty
                // string still passes through QuoteCsvText.
                if (OnFormatSaveField) OnFormatSaveField(*this, f, text, isNull);
                if (isNull) continue;
                const bool quote =
                    !quoteOnlyStrings || FieldTypeNo::IsString(type) || FieldTypeNo::IsBinary(type);
                Put(quote ? QuoteCsvText(text, CSVQuote) : text);
            }
            if (CSVRecordDelimiter != '\0') Put(std::string(1, CSVRecordDelimiter));
            EndLine();
            table.SetSaveCount(++saved);
        }
    }
    // Needed even when no rows are saved, since the definitions and header may still be waiting in
    // out_; AfterSave would discard them.
    Work().WriteString(out_);
    out_.clear();
}

void TvekCustomCSVStreamFormat::AfterSave(TvekFormatTable& table) {
    out_.clear();
    TvekCustomStreamFormat::AfterSave(table);
}

// ---------------------------------------------------------------------------------------------
// Load

void TvekCustomCSVStreamFormat::BeforeLoad(TvekFormatTable& table) {
    defsRead_ = false;
    haveLine_ = false;
    lineWasLast_ = false;
    buffer_.clear();
    bufferPos_ = 0;
    chunks_ = 0;
    TvekCustomStreamFormat::BeforeLoad(table);
    streamSize_ = Work().Size();
    buffer_.reserve(kChunkSize);
    formats_ =
        sfLocalFormat.Contains(sfLoadLocalFormat) ? FormatSettings : FixedFormats(FormatSettings);
    scanner_ = TCsvLineScanner(CSVQuote, fieldDelimiter_, CSVRecordDelimiter);
}

// Drops the consumed part, moves unread text to the front and appends up to one chunk. At the end
// of the data, or when the read fails, the enlarged buffer shrinks back to the unread text and the
// result is false.
bool TvekCustomCSVStreamFormat::GetChunk() {
    buffer_.erase(0, bufferPos_);
    bufferPos_ = 0;
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + kChunkSize);
    const std::int64_t got =
        Work().Read(buffer_.data() + kept, static_cast<std::int64_t>(kChunkSize));
    buffer_.resize(kept + static_cast<std::size_t>(got > 0 ? got : 0));
    if (got <= 0) return false;
    ++chunks_;
    return true;
}

// True means a line break ended the line; false means the data ran out, yet the line may still
// hold text. For "a", CRLF, "b" the first call gives "a" and true, the second "b" and false.
// Callers must therefore use a non-empty line before acting on false. Blank lines are skipped, so
// an empty result means nothing is left.
bool TvekCustomCSVStreamFormat::GetLine(std::string& line) {
    line.clear();
    for (;;) {
        if (bufferPos_ >= buffer_.size() && !GetChunk()) return false;
        if (!IsLineBreak(buffer_[bufferPos_])) break;
        ++bufferPos_;
    }
    for (;;) {
        if (bufferPos_ >= buffer_.size()) {
            if (!GetChunk()) return false;
            continue;
        }
        const char c = buffer_[bufferPos_];
        // The break stays in the buffer for the next call to skip, so a CRLF pair split between
        // two chunks does no harm.
        if (IsLineBreak(c)) return true;
        // Take the run of ordinary characters at once.
        std::size_t end = bufferPos_;
        while (end < buffer_.size() && !IsLineBreak(buffer_[end])) ++end;
        line.append(buffer_, bufferPos_, end - bufferPos_);
        bufferPos_ = end;
    }
}

std::string TvekCustomCSVStreamFormat::GetWord(bool& isNull) {
    return scanner_.GetWord(isNull);
}

// Handles files with or without definitions: when the first line is no marker, it is kept at once
// as the header or first row. An empty stream leaves the table untouched. When definitions are
// present but not wanted, their lines are still consumed, so that they are not taken for rows.
void TvekCustomCSVStreamFormat::LoadDef(TvekFormatTable& table) {
    if (streamSize_ == 0) return;
    const bool loadDef = sfDef.Contains(sfLoadDef);
    bool inDefs = false;
    bool inIndexes = false;
    std::string line;
    for (;;) {
        const bool more = GetLine(line);
        if (line.empty()) break;
        scanner_.SetLine(line);
        bool isNull = false;
        const std::string first = GetWord(isNull);
        if (first == "@@FILE VERSION@@") {
            GetWord(isNull);
        } else if (first == "@@TABLEDEF START@@") {
            inDefs = true;
            defsRead_ = true;
            // The existing structure is dropped only once a definition block is really found; a
            // file without one loads into the fields the table already has.
            if (loadDef) {
                table.Close();
                table.ClearStructure();
            }
        } else if (first == "@@TABLEDEF END@@") {
            inDefs = false;
            if (!table.IsOpen()) table.Open();
        } else if (first == "@@INDEXDEF START@@") {
            inIndexes = true;
            BeginIndexDefs();
            if (loadDef) table.ClearIndexDefs();
        } else if (first == "@@INDEXDEF END@@") {
            inIndexes = false;
            if (loadDef && table.IsOpen()) table.RebuildIndexesFromDefs();
        } else if (!inDefs) {
            // This line is already consumed from the buffer, so it must be handed on. lineWasLast_
            // goes with it to tell LoadData not to expect another.
            currentLine_ = line;
            haveLine_ = true;
            lineWasLast_ = !more;
            break;
        } else if (loadDef) {
            // Without a quote character the whole line is the definition.
            const std::string text = CSVQuote != '\0' ? first : line;
            if (inIndexes) {
                ReadIndexLine(table, text);
            } else {
                ReadFieldLine(table, text, first);
            }
        }
        if (!more) break;
    }
    // Covers files without a definition block and blocks whose end marker is absent. A table
    // without fields stays closed.
    if (!table.IsOpen() && table.FieldCount() > 0) table.Open();
}

// The items after the name are type, size, label, edit mask and display width in fixed order, then
// flags in any order. The type is checked first, so a line with nothing after its name is reported
// as an unknown type.
void TvekCustomCSVStreamFormat::ReadFieldLine(TvekFormatTable& table, const std::string& text,
                                              const std::string& first) {
    TvekFormatField f;
    std::string_view rest;
    SplitDefinition(text, f.Name, rest);
    const std::vector<std::string> items = SplitCsvCommaList(rest);
    const std::string typeName = items.empty() ? std::string() : items[0];
    f.DataType = BinaryFieldTypeByName(typeName);
    if (!FieldTypeNo::IsSupported(f.DataType)) {
        throw EMemTableError(
            Format("Unknown field type (%s) in CSV file. (%s)", {typeName, first}));
    }
    if (f.Name.empty() || items.size() < 5) throw EReadError("Invalid property value");
    f.Size = ParseNumber(items[1]);
    f.DisplayLabel = items[2];
    f.EditMask = items[3];
    f.DisplayWidth = ParseNumber(items[4]);
    f.Kind = FieldKindNo::Data;
    for (std::size_t i = 5; i < items.size(); ++i) {
        const std::string& item = items[i];
        if (item == "REQ") {
            f.Required = true;
        } else if (item == "RO") {
            f.ReadOnly = true;
        } else if (item == "INV") {
            f.Visible = false;
        } else {
            // An item that is neither a flag nor a kind name is ignored. If several kinds are
            // given the last one counts, and with none the field is a data field.
            for (int k = 0; k <= FieldKindNo::Aggregate; ++k) {
                if (item == BinaryFieldKindName(k)) f.Kind = k;
            }
        }
    }
    table.AddField(f);
}

void TvekCustomCSVStreamFormat::ReadIndexLine(TvekFormatTable& table, const std::string& text) {
    TvekFormatIndexDef d;
    std::string_view rest;
    SplitDefinition(text, d.Name, rest);
    const std::vector<std::string> items = SplitCsvCommaList(rest);
    if (d.Name.empty() || items.empty()) throw EReadError("Invalid property value");
    d.Fields = items[0];
    // The name is repeated after the field list, one quoted item (older files wrote it bare:
    // then it spans one item per comma in it).
    const bool quotedRepeat = items.size() > 1 && items[1] == d.Name;
    // For the name A,B written bare, the items F,A,B,DESC hold one extra piece, so the flags start
    // at 2 + 1 = 3; written as one quoted item they start at 2. Skipping the repetition also keeps
    // an index named DESC from being read as descending.
    const std::size_t flagsFrom =
        quotedRepeat ? 2
                     : 2 + static_cast<std::size_t>(std::count(d.Name.begin(), d.Name.end(), ','));
    for (std::size_t i = flagsFrom; i < items.size(); ++i) {
        if (items[i] == "DESC") d.Descending = true;
        if (items[i] == "CASE") d.CaseInsensitive = true;
        if (items[i] == "UNIQ") d.Unique = true;
    }
    if (AcceptIndexDef(d)) table.AddIndexDef(d);
}

void TvekCustomCSVStreamFormat::DetermineLoadFieldIDs(TvekFormatTable& table,
                                                      std::vector<std::string>& ids,
                                                      TvekDetermineLoadFieldsSituation situation) {
    // The ids are added in column order, which is what lets LoadData use position k in loadMap_
    // for the k-th word of a row. Without a header line the base class supplies the ids.
    if (situation == TvekDetermineLoadFieldsSituation::dlfAfterLoadDef && haveLine_ &&
        !sfNoHeader.Contains(sfLoadNoHeader)) {
        scanner_.SetLine(currentLine_);
        while (!scanner_.AtEnd()) {
            bool isNull = false;
            ids.push_back(GetWord(isNull));
        }
        return;
    }
    TvekCustomStreamFormat::DetermineLoadFieldIDs(table, ids, situation);
}

// Matches the header text against what SaveData writes there, the label or else the name, ignoring
// case. The first matching field wins, and without a match the entry stays as it was passed in.
void TvekCustomCSVStreamFormat::DetermineLoadFieldIndex(TvekFormatTable& table,
                                                        const std::string& id,
                                                        TvekDetermineLoadFieldsSituation situation,
                                                        int& entry, int, int) {
    if (situation != TvekDetermineLoadFieldsSituation::dlfAfterLoadDef) return;
    const int count = table.FieldCount();
    for (int i = 0; i < count; ++i) {
        const TvekFormatField f = table.Field(i);
        if (AnsiSameText(f.DisplayLabel.empty() ? f.Name : f.DisplayLabel, id)) {
            entry = i;
            return;
        }
    }
}

void TvekCustomCSVStreamFormat::LoadData(TvekFormatTable& table) {
    if (streamSize_ == 0 || !sfData.Contains(sfLoadData) || !haveLine_) return;
    std::vector<int> types(loadMap_.size(), 0);
    std::vector<bool> take(loadMap_.size(), false);
    for (std::size_t k = 0; k < loadMap_.size(); ++k) {
        if (loadMap_[k] < 0) continue;
        const TvekFormatField f = table.Field(loadMap_[k]);
        types[k] = f.DataType;
        take[k] = sfFieldKind.Contains(sfLoadFieldKind) || f.Kind == FieldKindNo::Data;
    }
    table.BeginLoadRows();
    try {
        // Caps the rows by the memory they would take in relation to the stream's size, so that a
        // small file of very short lines cannot grow into a huge table. At least one row is
        // allowed. Rows that CommitRow later refuses count here, though not towards the load
        // limit.
        const std::int64_t recordSize = table.DataRecordSize();
        const std::int64_t maxRecords =
            recordSize > 0 ? std::max<std::int64_t>(1, LoadBudget(streamSize_) / recordSize)
                           : INT32_MAX;
        std::int64_t records = 0;
        int loaded = 0;
        table.SetLoadCount(0);
        table.SetLoadedCompletely(true);
        const int limit = table.LoadLimit();
        std::string line = currentLine_;
        bool last = lineWasLast_;
        bool have = true;
        if (!sfNoHeader.Contains(sfLoadNoHeader)) {
            // The current line is the header.
            if (last) {
                have = false;
            } else {
                // The end of the data and the presence of a row are tracked apart: a final row
                // without a line break sets both last and have, and must still be loaded.
                last = !GetLine(line);
                have = !line.empty();
            }
        }
        std::string value;
        while (have) {
            // Reached only with another row in hand, so a file holding exactly as many rows as the
            // limit still counts as loaded completely.
            if (limit > 0 && loaded >= limit) {
                table.SetLoadedCompletely(false);
                break;
            }
            if (++records > maxRecords) LoadBudgetExceeded();
            table.NewRow();
            scanner_.SetLine(line);
            // A short row ends the loop early and its remaining columns are not set; words beyond
            // the mapped columns are ignored.
            for (std::size_t k = 0; k < loadMap_.size() && !scanner_.AtEnd(); ++k) {
                bool isNull = false;
                // The word is read before the column is judged, because skipping an unmapped
                // column without reading it would shift all later values by one.
                value = GetWord(isNull);
                if (loadMap_[k] < 0 || !take[k]) continue;
                const int f = loadMap_[k];
                const int type = types[k];
                if (OnFormatLoadField) OnFormatLoadField(*this, f, value, isNull);
                if (isNull) {
                    table.SetNull(f);
                } else if (FieldTypeNo::IsString(type)) {
                    table.SetString(f, CodedStringToString(value));
                } else if (FieldTypeNo::IsBinary(type)) {
                    table.SetString(f, Base64ToString(value));
                } else if (type == FieldTypeNo::Boolean) {
                    // The comparison is exact, case included: text other than CSVTrueString loads
                    // as false, not just CSVFalseString.
                    table.SetBoolean(f, value == CSVTrueString);
                } else {
                    table.SetText(f, value, formats_);
                }
                table.FireLoadField(f);
            }
            if (table.CommitRow()) table.SetLoadCount(++loaded);
            if (loaded % 100 == 0 && streamSize_ > 0) {
                // The stream position is that of the last chunk read, ahead of the line being
                // handled, so progress moves in steps of a chunk.
                table.Progress(static_cast<int>(Work().Position() * 100 / streamSize_), true);
            }
            if (last) break;
            last = !GetLine(line);
            have = !line.empty();
        }
    } catch (...) {
        // Drops the half-filled row and closes the BeginLoadRows bracket before the error travels
        // on; rows committed earlier are not undone here.
        table.DiscardRow();
        table.EndLoadRows();
        throw;
    }
    table.EndLoadRows();
}

void TvekCustomCSVStreamFormat::AfterLoad(TvekFormatTable& table) {
    buffer_.clear();
    // Clearing alone would keep the chunk's memory allocated for as long as the format object
    // lives.
    buffer_.shrink_to_fit();
    bufferPos_ = 0;
    haveLine_ = false;
    TvekCustomStreamFormat::AfterLoad(table);
}
