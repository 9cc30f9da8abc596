// The CSV transfer component's runs and its record reading. Records are read once per run into
// memory with their columns, so a file of many rows is split in one pass.
#include "reports/PgCSV.h"

#include <cstddef>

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
    std::size_t end = 0;
    std::size_t next = 0;
    int breaks = 0;
    bool ok = true;
};

std::size_t SkipLineBreak(std::string_view text, std::size_t i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
    return i + 1;
}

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
                    r.ok = false;
                    r.fields.push_back(std::move(cur));
                    r.end = r.next = n;
                    return r;
                }
                if (text[i] == delimiter) {
                    if (i + 1 < n && text[i + 1] == delimiter) {
                        cur += delimiter;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (text[i] == '\n' || (text[i] == '\r' && !(i + 1 < n && text[i + 1] == '\n')))
                    ++r.breaks;
                cur += text[i++];
            }
            atFieldStart = false;
            afterQuote = true;
            continue;
        }
        if (c == separator) {
            r.fields.push_back(std::move(cur));
            cur.clear();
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
    const std::string sep{delimiter, separator, delimiter};
    std::vector<std::string> out = SplitAt(text, sep);
    if (!out.front().empty() && out.front().front() == delimiter) out.front().erase(0, 1);
    if (!out.back().empty() && out.back().back() == delimiter) out.back().pop_back();
    return out;
}

// Puts a short date format in force for the run and restores the one before it.
class TDateFormatScope {
public:
    explicit TDateFormatScope(const std::string& format) : saved_(FormatSettings.ShortDateFormat) {
        if (!format.empty()) FormatSettings.ShortDateFormat = LowerCase(format);
    }
    ~TDateFormatScope() { FormatSettings.ShortDateFormat = saved_; }
    TDateFormatScope(const TDateFormatScope&) = delete;
    TDateFormatScope& operator=(const TDateFormatScope&) = delete;

private:
    std::string saved_;
};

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

struct TMapItem {
    std::string text;
    bool isField = false;
};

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

std::vector<TCSVRecord> SplitCSVRecords(std::string_view text, char delimiter, bool useDelimiter,
                                        char separator) {
    std::vector<TCSVRecord> records;
    std::size_t pos = 0;
    int line = 0;
    const std::size_t n = text.size();
    while (pos < n) {
        TCSVRecord record;
        record.line = line;
        if (useDelimiter) {
            TLexed lexed = LexRecord(text, pos, delimiter, separator);
            if (lexed.ok) {
                record.text.assign(text.substr(pos, lexed.end - pos));
                record.fields = std::move(lexed.fields);
                line += lexed.breaks + (lexed.next > lexed.end ? 1 : 0);
                pos = lexed.next;
                records.push_back(std::move(record));
                continue;
            }
        }
        // One physical line, split at every separator or by the older rule.
        std::size_t end = pos;
        while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
        record.text.assign(text.substr(pos, end - pos));
        record.fields = useDelimiter ? SplitOldRule(record.text, delimiter, separator)
                                     : SplitAt(record.text, std::string_view(&separator, 1));
        pos = end < n ? SkipLineBreak(text, end) : n;
        ++line;
        records.push_back(std::move(record));
    }
    return records;
}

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
    if (lexed.ok && lexed.next == record.size()) return lexed.fields;
    return SplitOldRule(record, Delimiter, Seprator);
}

std::string TPgCSV::GetCSVRecordItem(int index, std::string_view record) const {
    std::vector<std::string> fields = SplitRecord(record);
    if (index < 1 || index > static_cast<int>(fields.size())) return {};
    return fields[static_cast<std::size_t>(index - 1)];
}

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

int TPgCSV::CSVToDataSet() {
    TDataSet& ds = *Dataset;
    const std::vector<TCSVRecord> records =
        SplitCSVRecords(ReadFileBytes(CSVFile), Delimiter, UseDelimiter, Seprator);
    if (AutoOpen) {
        Fire(BeforeOpenTable, *this);
        ds.Open();
        Fire(AfterOpenTable, *this);
    }
    Fire(BeforeExport, *this);
    const std::vector<TMapItem> map = ParseMap(*this);
    const std::string ignore = UpperCase(IgnoreString);
    const std::string trueText = UpperCase(TrueString);
    int count = 0;
    int headersSkipped = 0;
    {
        TDateFormatScope dateFormat(DateFormat);
        TControlsScope controls(ds);
        for (const TCSVRecord& record : records) {
            if (stop_) break;
            if (Trim(record.text).empty()) continue;
            if (headersSkipped < HeaderRows) {
                ++headersSkipped;
                continue;
            }
            try {
                ds.Append();
                for (std::size_t n = 0; n < map.size(); ++n) {
                    if (UpperCase(map[n].text) == ignore) continue;
                    TField* field = ds.FieldByName(map[n].text);
                    const std::string value =
                        n < record.fields.size() ? record.fields[n] : std::string();
                    switch (field->DataType()) {
                        case ftInteger: {
                            int v = 0;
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
                            field->SetAsBoolean(UpperCase(Trim(value)) == trueText);
                            break;
                        default:
                            field->SetAsString(TrimData ? Trim(value) : value);
                            break;
                    }
                }
                ds.Post();
                ++count;
            } catch (const Exception& e) {
                // The half-filled row goes: the caller shows the table before saving it.
                if (ds.State() == TDataSetState::dsInsert || ds.State() == TDataSetState::dsEdit)
                    ds.Cancel();
                if (!SilentExport) throw;
                if (ExportError) {
                    TPgCSVErrorResponse response = TPgCSVErrorResponse::pgcsvIgnore;
                    ExportError(*this, e.Message(), record.line, response);
                    if (response == TPgCSVErrorResponse::pgcsvAbort) break;
                }
            }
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
    if (Trim(CSVMap).empty()) CSVMap = BuildMap();
    const std::vector<TMapItem> map = ParseMap(*this);
    std::vector<TField*> fields;
    fields.reserve(map.size());
    for (const TMapItem& item : map)
        fields.push_back(item.isField ? ds.FieldByName(item.text) : nullptr);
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
