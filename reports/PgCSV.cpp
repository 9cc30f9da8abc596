// The CSV transfer component's runs and its record reading. Records are read once per run into
// memory with their columns, so a file of many rows is split in one pass.
#include "reports/PgCSV.h"

#include <cstddef>
#include <unordered_set>

#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"

namespace {

// One record read as RFC 4180 from `pos`: its columns, where its text ends, where the next
// record starts, how many line breaks it crossed and whether it was well formed.
struct TLexed {
    std::vector<std::string> fields;
    // One past the last character of the record's text; the line break that ends the record is not
    // part of it.
    std::size_t end = 0;
    // Past the closing line break, or equal to `end` when the text ran out first. For
    // a,"b\r\nc"\r\nd read from 0, `end` is 8, `next` is 10 and `breaks` is 1.
    std::size_t next = 0;
    int breaks = 0;
    bool ok = true;
    // An enclosed value still open at the end of the text (set only while ok).
    bool unclosed = false;
};

// Needs text[i] to be a line break character. CR LF counts as one break; a lone CR or LF does too.
// A CR that is the last character held is taken as lone, so a caller reading in pieces must first
// be sure that no LF follows.
std::size_t SkipLineBreak(std::string_view text, std::size_t i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
    return i + 1;
}

// A delimiter encloses a value only as the first character of a column; later in an unenclosed
// column it is ordinary text. Empty text gives one empty column, not zero columns.
TLexed LexRecord(std::string_view text, std::size_t pos, char delimiter, char separator) {
    TLexed r;
    std::string cur;
    bool atFieldStart = true;
    bool afterQuote = false;
    std::size_t i = pos;
    const std::size_t n = text.size();
    while (true) {
        if (i == n) {
            r.fields.push_back(std::move(cur));
            r.end = r.next = n;
            return r;
        }
        const char c = text[i];
        if (atFieldStart && c == delimiter) {
            ++i;
            while (true) {
                if (i == n) {
                    // An enclosed value never closed: not RFC 4180.
                    r.unclosed = r.ok;
                    r.ok = false;
                    r.fields.push_back(std::move(cur));
                    r.end = r.next = n;
                    return r;
                }
                if (text[i] == delimiter) {
                    // A doubled delimiter inside an enclosed value stands for one: "a""b" reads as
                    // a"b. A single one closes the value.
                    if (i + 1 < n && text[i + 1] == delimiter) {
                        cur += delimiter;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // The CR of a CR LF pair is left uncounted because its LF counts on the next turn,
                // so every break inside a value adds exactly one line.
                if (text[i] == '\n' || (text[i] == '\r' && !(i + 1 < n && text[i + 1] == '\n')))
                    ++r.breaks;
                cur += text[i++];
            }
            atFieldStart = false;
            // From here only a separator, a line break or the end of the text keeps the record
            // well formed.
            afterQuote = true;
            continue;
        }
        if (c == separator) {
            r.fields.push_back(std::move(cur));
            cur.clear();
            // The next column starts even when nothing follows, so "a," gives two columns, the
            // second empty.
            atFieldStart = true;
            afterQuote = false;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            r.fields.push_back(std::move(cur));
            r.end = i;
            r.next = SkipLineBreak(text, i);
            return r;
        }
        // Text after a closing delimiter: the line was not written as RFC 4180.
        if (afterQuote) r.ok = false;
        atFieldStart = false;
        cur += c;
        ++i;
    }
}

// Gives one piece more than there are separators, so there is at least one piece even for empty
// text. `sep` must not be empty: the search would then find it at the same place for ever.
std::vector<std::string> SplitAt(std::string_view text, std::string_view sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) break;
        out.emplace_back(text.substr(start, at - start));
        start = at + sep.size();
    }
    out.emplace_back(text.substr(start));
    return out;
}

// The older rule: split at every delimiter-separator-delimiter; one delimiter comes off the
// start of the first column and the end of the last.
std::vector<std::string> SplitOldRule(std::string_view text, char delimiter, char separator) {
    // With the usual characters the splitter is ",", three characters long. "a","b" falls into "a
    // and b", and the two outer delimiters come off below. A separator without delimiters on both
    // sides stays in the column's text.
    const std::string sep{delimiter, separator, delimiter};
    std::vector<std::string> out = SplitAt(text, sep);
    if (!out.front().empty() && out.front().front() == delimiter) out.front().erase(0, 1);
    // With a single column, front and back are the same string; testing for empty again covers a
    // text that was just one delimiter.
    if (!out.back().empty() && out.back().back() == delimiter) out.back().pop_back();
    return out;
}

// Puts a short date format in force for the run and restores the one before it.
class TDateFormatScope {
public:
    // An empty format leaves the current one in force. The old value is copied before the change,
    // and the destructor puts it back on an exception too.
    explicit TDateFormatScope(const std::string& format) : saved_(FormatSettings.ShortDateFormat) {
        if (!format.empty()) FormatSettings.ShortDateFormat = LowerCase(format);
    }
    ~TDateFormatScope() { FormatSettings.ShortDateFormat = saved_; }
    TDateFormatScope(const TDateFormatScope&) = delete;
    TDateFormatScope& operator=(const TDateFormatScope&) = delete;

private:
    std::string saved_;
};

// Keeps DisableControls and EnableControls paired, also when a refused record ends the run with an
// exception.
class TControlsScope {
public:
    explicit TControlsScope(TDataSet& ds) : ds_(ds) { ds_.DisableControls(); }
    ~TControlsScope() { ds_.EnableControls(); }
    TControlsScope(const TControlsScope&) = delete;
    TControlsScope& operator=(const TControlsScope&) = delete;

private:
    TDataSet& ds_;
};

void Fire(const TPgCSV::TNotifyEvent& event, TPgCSV& sender) {
    if (event) event(sender);
}

// One column of the map: a field's name with its indicator taken off, or, when `isField` is false,
// the text as it was written.
struct TMapItem {
    std::string text;
    bool isField = false;
};

// Map items are numbered from 1. The count is never below 1, so an empty map still gives one item
// with empty text.
std::vector<TMapItem> ParseMap(const TPgCSV& csv) {
    std::vector<TMapItem> items;
    const int count = csv.CountMapItems();
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        TMapItem item;
        item.text = csv.GetMapItem(i, item.isField);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

// `kind` comes in with the totals so far and goes out with this piece added. `pending` carries the
// continuation bytes still due, so a sequence cut between two pieces is not taken for an invalid
// one.
TCSVFileKind ExamineCSVText(std::string_view bytes, TCSVFileKind kind) {
    // The scan keeps its state in `kind` so that a file examined piece by piece reads alike.
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        ++kind.bytes;
        if (c == 0) ++kind.nuls;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A) ||
            c == 0x7F)
            ++kind.controls;
        if (c >= 0x80) ++kind.high;
        if (kind.pending > 0) {
            // Continuation bytes have the form 10xxxxxx. One that is due is used up here and must
            // not reach the lead byte test below, which would call it invalid.
            if ((c & 0xC0) == 0x80) {
                --kind.pending;
                continue;
            }
            // The sequence broke off early. This byte is not skipped: it goes on to be judged as
            // the start of a new character.
            kind.validUtf8 = false;
            kind.pending = 0;
        }
        if (c < 0x80) continue;
        // C0 and C1 could only start overlong forms, and bytes above F4 would pass the last
        // Unicode code point. These, and a continuation byte with no lead, end in the final
        // branch.
        if (c >= 0xC2 && c <= 0xDF)
            kind.pending = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            kind.pending = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            kind.pending = 3;
        else
            kind.validUtf8 = false;
    }
    return kind;
}

// The comparison is one percent in whole numbers: 200 bytes may hold 2 control characters but not
// 3. An empty file passes, as 0 <= 0.
bool TCSVFileKind::IsText() const {
    // A text file holds no NUL byte and next to no control character; one in a hundred allows
    // a stray form feed or vertical tab of a spreadsheet's export.
    return nuls == 0 && controls * 100 <= bytes;
}

// Plain ASCII without a byte order mark answers false, which costs nothing since its bytes need no
// conversion. A file that stops in the middle of a sequence counts as UTF-8 only by its mark.
bool TCSVFileKind::IsUtf8() const {
    return bom || (validUtf8 && pending == 0 && high > 0);
}

// The text is already in memory, so `eof_` is true from the start: Next never asks for more, and
// the characters are used without conversion.
TCSVReader::TCSVReader(OverText, std::string text, char delimiter, bool useDelimiter,
                       char separator)
    : delimiter_(delimiter),
      useDelimiter_(useDelimiter),
      separator_(separator),
      buffer_(std::move(text)),
      eof_(true) {}

// Reads the file twice. The encoding can be judged only from all its bytes, so the first pass
// examines everything and the second delivers the records. A file that is not text raises here,
// before a single record has been handed out.
TCSVReader::TCSVReader(std::string_view path, char delimiter, bool useDelimiter, char separator)
    : delimiter_(delimiter), useDelimiter_(useDelimiter), separator_(separator) {
    std::string chunk(kChunk, '\0');
    {
        TFileStream scan(path, fmOpenRead);
        bool first = true;
        while (true) {
            const auto got = scan.Read(chunk.data(), static_cast<std::int64_t>(chunk.size()));
            if (got <= 0) break;
            std::string_view piece(chunk.data(), static_cast<std::size_t>(got));
            // The mark counts only at the very start of the file, and it is taken off so that its
            // three bytes do not enter the totals.
            if (first && piece.starts_with("\xEF\xBB\xBF")) {
                kind_.bom = true;
                piece.remove_prefix(3);
            }
            first = false;
            kind_ = ExamineCSVText(piece, kind_);
        }
    }
    if (!kind_.IsText())
        throw ECSVNotText("Il file '" + std::string(path) +
                          "' non è un file di testo CSV: contiene caratteri di controllo o dati "
                          "binari. Non è stata importata alcuna riga.");
    file_ = std::make_unique<TFileStream>(path, fmOpenRead);
    skipBom_ = kind_.bom;
}

TCSVReader::~TCSVReader() = default;

// Drops the text already consumed, then appends the next piece or sets `eof_`. It changes both
// `buffer_` and `pos_`, so views and offsets taken before the call are no longer valid; that is
// why Next starts its loop again after it.
void TCSVReader::Fill() {
    if (pos_ > 0) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    if (!file_) {
        eof_ = true;
        return;
    }
    std::string chunk(kChunk, '\0');
    const auto got = file_->Read(chunk.data(), static_cast<std::int64_t>(chunk.size()));
    if (got <= 0) {
        eof_ = true;
        // A sequence cut short at the end of the file: as the converter reads it.
        if (!tail_.empty()) buffer_ += Cp1252::FromUtf8(tail_);
        tail_.clear();
        return;
    }
    chunk.resize(static_cast<std::size_t>(got));
    if (skipBom_) {
        if (chunk.starts_with("\xEF\xBB\xBF")) chunk.erase(0, 3);
        skipBom_ = false;
    }
    // Bytes that are not UTF-8 are taken as they stand, already in the program's code page.
    if (!kind_.IsUtf8()) {
        buffer_ += chunk;
        return;
    }
    // Only whole sequences are converted; a cut one waits for the next piece.
    std::string bytes = std::move(tail_);
    bytes += chunk;
    std::size_t cut = bytes.size();
    // Walks back from the end to the last byte that is not a continuation, and compares the length
    // it announces with the bytes present. If the piece ends in E2 82, E2 announces 3 and only 2
    // are there, so both wait in `tail_`. A final ASCII byte has length 1 and cuts nothing.
    for (std::size_t back = 0; back < 4 && back < bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - 1 - back]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (back + 1 < length) cut = bytes.size() - 1 - back;
        break;
    }
    tail_ = bytes.substr(cut);
    bytes.resize(cut);
    buffer_ += Cp1252::FromUtf8(bytes);
}

// Returns false only at the end of the text. A record that could not be read also returns true,
// with `error` set, so the caller must look at `error` before using the columns.
bool TCSVReader::Next(TCSVRecord& record) {
    while (true) {
        // Enough text for a whole record: up to a line break the lexer does not look past, or
        // the end of the file. A record larger than the limit is read no further.
        const std::string_view text(buffer_);
        if (pos_ >= text.size()) {
            if (eof_) return false;
            Fill();
            continue;
        }
        // Limits how much is gathered for one record, so that a delimiter never closed does not
        // pull the whole file into memory.
        const bool room = text.size() - pos_ < kMaxRecord;
        // Cleared on every turn, since the same record may be tried again after a Fill and the
        // caller may have moved its contents away. `line` is the first physical line of the
        // record.
        record = {};
        record.line = line_;
        if (useDelimiter_) {
            TLexed lexed = LexRecord(text, pos_, delimiter_, separator_);
            // A record that touches the end of the buffer may not be finished: a final CR may be
            // followed by its LF, and a closing delimiter may be the first of a doubled pair. With
            // more text the record is split again from `pos_`.
            if (lexed.next >= text.size() && !eof_ && room) {
                Fill();
                continue;
            }
            if (lexed.ok) {
                record.text.assign(text.substr(pos_, lexed.end - pos_));
                record.fields = std::move(lexed.fields);
                // Moves on by the breaks inside values plus the one that ended the record: a
                // record with one break in an enclosed value takes two lines.
                line_ += lexed.breaks + (lexed.next > lexed.end ? 1 : 0);
                pos_ = lexed.next;
                return true;
            }
            // The error is kept and control goes on to the one-line reading below, so only this
            // physical line is lost and the next record starts on the line after it.
            if (lexed.unclosed)
                record.error = std::string("il delimitatore di testo (") + delimiter_ +
                               ") aperto su questa riga non è mai chiuso";
        }
        // One physical line, split at every separator or by the older rule.
        std::size_t end = pos_;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        // No line break among the characters held: either the line continues in the next piece, or
        // it is already over the limit.
        if (end == text.size() && !eof_) {
            if (room) {
                Fill();
                continue;
            }
            // A line longer than any record: it is passed over and told as the error.
            while (!eof_ && buffer_.find_first_of("\r\n", pos_) == std::string::npos) {
                // Everything held is marked as consumed, so the next Fill discards it and the
                // buffer does not grow while the line is passed over.
                pos_ = buffer_.size();
                Fill();
            }
            const std::size_t fine = buffer_.find_first_of("\r\n", pos_);
            pos_ = fine == std::string::npos ? buffer_.size() : SkipLineBreak(buffer_, fine);
            // However long, it counts as one line. The record carries only the error, with neither
            // text nor columns.
            ++line_;
            record.error = "la riga è troppo lunga per essere un record";
            return true;
        }
        record.text.assign(text.substr(pos_, end - pos_));
        if (record.error.empty())
            record.fields = useDelimiter_ ? SplitOldRule(record.text, delimiter_, separator_)
                                          : SplitAt(record.text, std::string_view(&separator_, 1));
        pos_ = end < text.size() ? SkipLineBreak(text, end) : text.size();
        ++line_;
        return true;
    }
}

// Refused records are in the list too, with their `error` set, so its size is not the number of
// usable rows.
std::vector<TCSVRecord> SplitCSVRecords(std::string_view text, char delimiter, bool useDelimiter,
                                        char separator) {
    TCSVReader reader(TCSVReader::OverText{}, std::string(text), delimiter, useDelimiter,
                      separator);
    std::vector<TCSVRecord> records;
    TCSVRecord record;
    while (reader.Next(record)) records.push_back(std::move(record));
    return records;
}

// Whichever of point and comma first appears later in the text is the decimal sign, and the other
// is dropped as a thousands mark: 1.234,56 and 1,234.56 both give 1234.56. A sign that appears
// alone is taken as decimal, so 1.234 is a little over one, not a thousand.
double StrToFloatExt(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::size_t comma = text.find(',');
    const bool pointIsDecimal =
        point != std::string_view::npos && (comma == std::string_view::npos || comma < point);
    const char decimal = pointIsDecimal ? '.' : ',';
    const char thousands = pointIsDecimal ? ',' : '.';
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        if (c == thousands) continue;
        // StrToFloat expects the separator in force, so the decimal sign found is rewritten to
        // that one.
        s += c == decimal ? FormatSettings.DecimalSeparator : c;
    }
    return StrToFloat(s);
}

int TPgCSV::CountMapItems() const {
    int count = 1;
    for (char c : CSVMap)
        if (c == Seprator) ++count;
    return count;
}

// `index` starts from 1; outside the map the result is empty and `isField` false. The item is cut
// to 255 characters before the indicator comes off, so a field's name keeps at most 254.
std::string TPgCSV::GetMapItem(int index, bool& isField) const {
    std::vector<std::string> items = SplitAt(CSVMap, std::string_view(&Seprator, 1));
    std::string item = index >= 1 && index <= static_cast<int>(items.size())
                           ? items[static_cast<std::size_t>(index - 1)].substr(0, 255)
                           : std::string();
    isField = !item.empty() && item.front() == FieldIndicator;
    if (isField) item.erase(0, 1);
    return item;
}

std::vector<std::string> TPgCSV::SplitRecord(std::string_view record) const {
    if (!UseDelimiter) return SplitAt(record, std::string_view(&Seprator, 1));
    TLexed lexed = LexRecord(record, 0, Delimiter, Seprator);
    // The strict reading counts only if it used up the whole text as one record. A line break
    // outside the delimiters, or text after a closing one, sends the record to the older rule.
    if (lexed.ok && lexed.next == record.size()) return lexed.fields;
    return SplitOldRule(record, Delimiter, Seprator);
}

// An empty answer means either an empty column or an index out of range. The record is split again
// on each call.
std::string TPgCSV::GetCSVRecordItem(int index, std::string_view record) const {
    std::vector<std::string> fields = SplitRecord(record);
    if (index < 1 || index > static_cast<int>(fields.size())) return {};
    return fields[static_cast<std::size_t>(index - 1)];
}

// With delimiters in use, each value is enclosed, empty ones included, and its own delimiters are
// doubled, so a"b becomes "a""b" and LexRecord gives back the same value.
std::string TPgCSV::QuoteValue(std::string_view value) const {
    if (!UseDelimiter) return std::string(value);
    std::string out;
    out.reserve(value.size() + 2);
    out += Delimiter;
    for (char c : value) {
        out += c;
        if (c == Delimiter) out += c;
    }
    out += Delimiter;
    return out;
}

// Every name gets the indicator, so that GetMapItem reports it as a field and not as fixed text.
// Without a data set the map is empty.
std::string TPgCSV::BuildMap() const {
    std::string map;
    if (!Dataset) return map;
    const TFields& fields = Dataset->Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        if (i > 0) map += Seprator;
        map += FieldIndicator;
        map += fields[i]->FieldName();
    }
    return map;
}

namespace {

bool IsTextType(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString;
}

// The reason, in Italian, that a record whose columns were set cannot stand as a row.
std::string CheckValues(const TCSVRecord& record, const std::vector<TMapItem>& map,
                        const std::vector<TField*>& fields) {
    if (!record.error.empty()) return record.error;
    if (record.fields.size() < map.size())
        return "la riga ha " + std::to_string(record.fields.size()) +
               " colonne, l'interfaccia ne prevede " + std::to_string(map.size());
    // Extra columns are accepted while they are blank, as with separators trailing at the end of a
    // line; the first one with content refuses the record.
    for (std::size_t n = map.size(); n < record.fields.size(); ++n)
        if (!Trim(record.fields[n]).empty())
            return "la riga ha dati oltre le " + std::to_string(map.size()) +
                   " colonne dell'interfaccia (colonna " + std::to_string(n + 1) + ")";
    for (std::size_t n = 0; n < map.size(); ++n) {
        const TField* field = fields[n];
        if (!field) continue;
        const std::string& value = record.fields[n];
        // The value is measured as it was read, before TrimData takes effect, so blanks around it
        // count. A field of size 0 has no limit here.
        if (IsTextType(field->DataType()) && field->Size() > 0 &&
            static_cast<int>(value.size()) > field->Size())
            return "il campo '" + field->FieldName() + "' ha " + std::to_string(value.size()) +
                   " caratteri, al massimo " + std::to_string(field->Size());
    }
    return {};
}

// The closing \x1F keeps neighbouring values apart: without it "ab" and "c" would give the same
// key as "a" and "bc".
std::string UniqueKey(const std::vector<TField*>& fields) {
    std::string key;
    for (const TField* f : fields) {
        key += f->AsString();
        key += '\x1F';
    }
    return key;
}

// A record refused: the reason travels as an exception so that the row is cancelled alike.
class ERecordRefused : public Exception {
public:
    using Exception::Exception;
};

}  // namespace

// Returns the number of rows posted. The reader is built first, so a file that is not text raises
// before the table is opened or an event fired. This run fires the events named Export, and
// DataSetToCSV those named Import.
int TPgCSV::CSVToDataSet() {
    TDataSet& ds = *Dataset;
    TCSVReader reader(CSVFile, Delimiter, UseDelimiter, Seprator);
    if (AutoOpen) {
        Fire(BeforeOpenTable, *this);
        ds.Open();
        Fire(AfterOpenTable, *this);
    }
    Fire(BeforeExport, *this);
    const std::vector<TMapItem> map = ParseMap(*this);
    const std::string ignore = UpperCase(IgnoreString);
    const std::string trueText = UpperCase(TrueString);
    // The field of every map item, null for an ignored one; a missing field is the record's
    // error, as the map is read anew for each record.
    std::vector<TField*> mapped(map.size(), nullptr);
    std::string missingField;
    for (std::size_t n = 0; n < map.size(); ++n) {
        if (UpperCase(map[n].text) == ignore) continue;
        // The name is looked up whether or not it carried the field indicator; only IgnoreString
        // exempts a column.
        mapped[n] = ds.FindField(map[n].text);
        if (!mapped[n] && missingField.empty())
            missingField =
                "l'interfaccia nomina il campo '" + map[n].text + "', che la tabella non ha";
    }
    std::vector<TField*> unique;
    std::unordered_set<std::string> keys;
    // Starts the set with the rows already in the table, so a record is checked against those as
    // well as the ones added during this run.
    if (!Trim(UniqueFields).empty()) {
        ds.GetFieldList(unique, UniqueFields);
        for (ds.First(); !ds.Eof(); ds.Next()) keys.insert(UniqueKey(unique));
    }
    int count = 0;
    int headersSkipped = 0;
    {
        TDateFormatScope dateFormat(DateFormat);
        TControlsScope controls(ds);
        TCSVRecord record;
        while (!stop_ && reader.Next(record)) {
            // Blank lines pass without an event and do not count as header rows. A record with an
            // error is let through even if its text is empty, as for an overlong line, so that it
            // gets reported.
            if (record.error.empty() && Trim(record.text).empty()) continue;
            if (headersSkipped < HeaderRows) {
                ++headersSkipped;
                continue;
            }
            try {
                if (!missingField.empty()) throw ERecordRefused(missingField);
                if (const std::string reason = CheckValues(record, map, mapped); !reason.empty())
                    throw ERecordRefused(reason);
                // The values are checked before this point, so most refusals never open a row;
                // those raised later rely on the Cancel in the handler below.
                ds.Append();
                for (std::size_t n = 0; n < map.size(); ++n) {
                    TField* field = mapped[n];
                    if (!field) continue;
                    const std::string& value = record.fields[n];
                    try {
                        switch (field->DataType()) {
                            case ftInteger: {
                                int v = 0;
                                // Text that is not an integer does not refuse the record: the
                                // field takes DefaultInt, and so does a float that cannot be read.
                                field->SetAsInteger(TryStrToInt(Trim(value), v) ? v : DefaultInt);
                                break;
                            }
                            case ftFloat: {
                                double v = DefaultInt;
                                try {
                                    v = StrToFloatExt(Trim(value));
                                } catch (const EConvertError&) {
                                }
                                field->SetAsFloat(v);
                                break;
                            }
                            case ftBoolean:
                                // Whatever differs from TrueString, ignoring case and outer
                                // blanks, becomes false, an empty value included.
                                field->SetAsBoolean(UpperCase(Trim(value)) == trueText);
                                break;
                            default:
                                field->SetAsString(TrimData ? Trim(value) : value);
                                break;
                        }
                    } catch (const Exception& e) {
                        throw ERecordRefused("il campo '" + field->FieldName() +
                                             "' non accetta il valore '" + value + "' (" +
                                             e.Message() + ")");
                    }
                }
                std::string key;
                if (!unique.empty()) {
                    // Built from the fields after assignment, not from the file's text, so the key
                    // has the same form as those gathered from the table.
                    key = UniqueKey(unique);
                    if (keys.contains(key))
                        throw ERecordRefused("una riga con lo stesso valore di '" + UniqueFields +
                                             "' è già presente");
                }
                try {
                    ds.Post();
                } catch (const Exception& e) {
                    // The engine's words for a unique index, which the user reads in Italian.
                    if (e.Message() == "Duplicate index value. Operation aborted.")
                        throw ERecordRefused(
                            "una riga con la stessa chiave è già presente nella tabella");
                    throw;
                }
                // Added only once Post has succeeded: a refused row must not block a later good
                // one with the same values.
                if (!unique.empty()) keys.insert(std::move(key));
                ++count;
            } catch (const Exception& e) {
                // The half-filled row goes: the caller shows the table before saving it.
                if (ds.State() == TDataSetState::dsInsert || ds.State() == TDataSetState::dsEdit)
                    ds.Cancel();
                // Without SilentExport the first refusal leaves the method: the date format and
                // the controls are restored on the way out, but AfterExport and the closing of the
                // table do not run.
                if (!SilentExport) throw;
                if (ExportError) {
                    TPgCSVErrorResponse response = TPgCSVErrorResponse::pgcsvIgnore;
                    ExportError(*this, e.Message(), record.line, response);
                    // Abort ends the loop but not the method: rows already posted stay,
                    // AfterExport fires and their count is returned.
                    if (response == TPgCSVErrorResponse::pgcsvAbort) break;
                }
            }
            // Reached by refused records too when the run goes on, so these events follow the
            // records read, not the rows added.
            Fire(OnAddRecord, *this);
            if (ExportProgress) ExportProgress(*this, record.line, stop_);
        }
    }
    Fire(AfterExport, *this);
    if (AutoOpen) {
        Fire(BeforeCloseTable, *this);
        ds.Close();
        Fire(AfterCloseTable, *this);
    }
    return count;
}

// The whole output is gathered in memory and written by the last step, so an exception during the
// walk leaves CSVFile untouched. Returns the number of data rows, without the header line.
int TPgCSV::DataSetToCSV() {
    TDataSet& ds = *Dataset;
    std::string out;
    if (EmptyTable) {
        Fire(BeforeEmptyTable, *this);
        Fire(AfterEmptyTable, *this);
    }
    if (AutoOpen) {
        Fire(BeforeOpenTable, *this);
        ds.Open();
        Fire(AfterOpenTable, *this);
    }
    Fire(BeforeImport, *this);
    ds.First();
    // Built after the opening, when the data set's fields can be listed. The result stays in
    // CSVMap and serves later runs as well.
    if (Trim(CSVMap).empty()) CSVMap = BuildMap();
    const std::vector<TMapItem> map = ParseMap(*this);
    // Runs parallel to `map`; a null entry marks a column of fixed text, repeated in every row and
    // used as its own heading.
    std::vector<TField*> fields;
    fields.reserve(map.size());
    for (const TMapItem& item : map)
        fields.push_back(item.isField ? ds.FieldByName(item.text) : nullptr);
    if (HeaderLine) {
        for (std::size_t n = 0; n < map.size(); ++n) {
            if (n > 0) out += Seprator;
            out += QuoteValue(fields[n] ? fields[n]->FieldName() : map[n].text);
        }
        out += "\r\n";
    }
    int lines = 0;
    {
        TControlsScope controls(ds);
        while (!ds.Eof() && !stop_) {
            for (std::size_t n = 0; n < map.size(); ++n) {
                std::string value;
                if (!fields[n])
                    value = map[n].text;
                else if (fields[n]->DataType() == ftBoolean)
                    value = fields[n]->AsBoolean() ? TrueString : FalseString;
                else
                    value = fields[n]->AsString();
                if (TrimData) value = Trim(value);
                if (n > 0) out += Seprator;
                out += QuoteValue(value);
            }
            out += "\r\n";
            ds.Next();
            // The counter is raised after the call, so the first row is reported as 0. Setting
            // `stop_` here ends the walk, and the rows gathered so far are still written.
            if (ImportProgress) ImportProgress(*this, lines, stop_);
            ++lines;
        }
    }
    Fire(AfterImport, *this);
    if (AutoOpen) {
        Fire(BeforeCloseTable, *this);
        ds.Close();
        Fire(AfterCloseTable, *this);
    }
    WriteFileAtomically(CSVFile, out);
    return lines;
}
