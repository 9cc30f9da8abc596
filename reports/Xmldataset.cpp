/*
 * Turns a data set into an XML data packet and fills a data set from one. Writing gathers the
 * whole text in Serialize, which the two save methods hand on. Reading puts the text into seek_,
 * and Execute runs ParseDataPacket over it: header first, then the field definitions, which
 * rebuild the data set's structure, then the rows, which need that structure. The parser is a
 * search for opening and closing marks inside the range of the enclosing section, not a general
 * XML reader, so it relies on the layout Serialize produces. Errors inside the parse end up in
 * lastError_, and the load methods raise them again.
 */
#include "reports/Xmldataset.h"

#include <cmath>
#include <cstdio>

#include <QFileInfo>

#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/Streams.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"

namespace {

// Numbers are written and read with the same invariant settings, so a file does not depend on the
// decimal separator of the machine.
const TFormatSettings& FileNumbers() {
    static const TFormatSettings fs = TFormatSettings::Invariant();
    return fs;
}

// Chooses between the two forms of a field entry: true puts the text into a value attribute, false
// into a sized Base64 block. Dates and times fall under false, so they travel as encoded text.
bool IsValueType(TFieldType type) {
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
        case ftBoolean:
            return true;
        default:
            return false;
    }
}

// DoFieldDefinitions compares against these same words; "unknown" matches none of its cases there
// and reads back as fkData.
const char* FieldKindText(TFieldKind kind) {
    switch (kind) {
        case fkData:
            return "data";
        case fkCalculated:
            return "calculated";
        case fkLookup:
            return "lookup";
        case fkInternalCalc:
            return "internalcalc";
        default:
            return "unknown";
    }
}

std::string Two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string DateText(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string TimeText(int h, int n, int s) {
    return Two(h) + ":" + Two(n) + ":" + Two(s);
}

std::string TimeText(TDateTime value) {
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    return TimeText(h, n, s);
}

// The value text of a field that has one, as the file carries it.
std::string ValueText(const TField& field) {
    switch (field.DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
            return IntToStr(field.AsLargeInt());
        case ftFloat:
        case ftCurrency:
            return FloatToStr(field.AsFloat(), FileNumbers());
        case ftBCD:
        case ftFMTBcd:
            // BCD values are rounded to four decimals, which removes binary noise: 1.23456 becomes
            // 12345.6, then 12346, then 1.2346.
            return FloatToStr(std::round(field.AsFloat() * 10000.0) / 10000.0, FileNumbers());
        case ftBoolean:
            return field.AsBoolean() ? "True" : "False";
        case ftDate:
            return DateText(field.AsDateTime());
        case ftTime:
            return TimeText(field.AsDateTime());
        case ftDateTime: {
            const TDateTime value = field.AsDateTime();
            int h, n, s, ms;
            DecodeTime(value, h, n, s, ms);
            std::string text = DateText(value);
            // Midnight is written as the date alone, and SetFieldText reads a text without a blank
            // as that date with no time added.
            if (h != 0 || n != 0 || s != 0 || ms != 0) text += " " + TimeText(h, n, s);
            return text;
        }
        case ftBytes:
        case ftVarBytes:
            throw EXMLDatasetError("BinaryFields are not handled!");
        default:
            return field.AsString();
    }
}

// Goes through 64 bits so that a number beyond the int range is refused instead of being cut down
// to a wrong one.
int ParseInt(std::string_view text) {
    std::int64_t v = 0;
    if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX)
        throw EXMLDatasetError("'" + std::string(text) + "' is not a valid integer value");
    return static_cast<int>(v);
}

[[noreturn]] void BadDate(std::string_view text) {
    throw EXMLDatasetError("'" + std::string(text) + "' is not a valid date and time");
}

// yyyy-mm-dd
TDateTime ParseDate(std::string_view text) {
    // The search starts at 1 so that a leading minus sign is not taken for a separator. In
    // "2024-03-05" the dashes are found at 4 and 7, which gives 2024, 3 and 5.
    const std::size_t a = text.find('-', 1);
    const std::size_t b = a == std::string_view::npos ? a : text.find('-', a + 1);
    if (b == std::string_view::npos) BadDate(text);
    int y = 0, m = 0, d = 0;
    if (!TryStrToInt(text.substr(0, a), y) || !TryStrToInt(text.substr(a + 1, b - a - 1), m) ||
        !TryStrToInt(text.substr(b + 1), d))
        BadDate(text);
    TDateTime result;
    if (!TryEncodeDate(y, m, d, result)) BadDate(text);
    return result;
}

// hh:mm[:ss[.zzz]] with an optional AM or PM.
TDateTime ParseTime(std::string_view text) {
    std::string_view t = text;
    // 0 means no suffix, 1 AM and 2 PM. The caller's text stays whole for the error message while
    // t is shortened.
    int half = 0;
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (t.size() >= 2) {
        const std::string_view tail = t.substr(t.size() - 2);
        if (SameText(tail, "AM")) half = 1;
        if (SameText(tail, "PM")) half = 2;
        if (half != 0) {
            t.remove_suffix(2);
            while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        }
    }
    int parts[4] = {0, 0, 0, 0};
    int count = 0;
    std::size_t start = 0;
    while (count < 4) {
        // The first two parts end at a colon, the seconds at a point or at the end of the text.
        // "14:05:09.250" is cut at 2, 5 and 8 into 14, 5, 9 and 250; "14:05" finds no second colon
        // and stops with two parts, leaving seconds and milliseconds at 0.
        std::size_t stop = t.find_first_of(count < 2 ? ":" : ".", start);
        if (count == 2 && stop == std::string_view::npos) stop = t.size();
        const std::string_view piece =
            t.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
        if (!TryStrToInt(piece, parts[count])) BadDate(text);
        ++count;
        if (stop == std::string_view::npos || stop >= t.size()) break;
        start = stop + 1;
    }
    // An hour on its own is not a time.
    if (count < 2) BadDate(text);
    // On the twelve-hour clock 12 AM is hour 0 and 12 PM stays 12, while 1 PM becomes 13.
    if (half == 1 && parts[0] == 12) parts[0] = 0;
    if (half == 2 && parts[0] < 12) parts[0] += 12;
    TDateTime result;
    if (!TryEncodeTime(parts[0], parts[1], parts[2], parts[3], result)) BadDate(text);
    return result;
}

// Sets a field from the text the file carries for it, converted by the field's type.
void SetFieldText(TField& field, const std::string& text) {
    const TFieldType type = field.DataType();
    // An empty text means null for types that have no empty value. Strings and blobs go on to
    // SetAsString, which keeps an empty text apart from the null that the file marks with size -1.
    if (text.empty() && type != ftString && !field.IsBlob()) {
        field.Clear();
        return;
    }
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint: {
            std::int64_t v = 0;
            if (!TryStrToInt64(text, v))
                throw EXMLDatasetError("'" + text + "' is not a valid integer value");
            field.SetAsInteger(v);
            return;
        }
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd: {
            double v = 0;
            if (!TryStrToFloat(text, v, FileNumbers()))
                throw EXMLDatasetError("'" + text + "' is not a valid floating point value");
            field.SetAsFloat(v);
            return;
        }
        case ftBoolean:
            if (SameText(text, "True"))
                field.SetAsBoolean(true);
            else if (SameText(text, "False"))
                field.SetAsBoolean(false);
            else
                throw EXMLDatasetError("'" + text + "' is not a valid boolean value");
            return;
        case ftDate:
            field.SetAsDateTime(ParseDate(text));
            return;
        case ftTime:
            field.SetAsDateTime(ParseTime(text));
            return;
        case ftDateTime: {
            const std::size_t blank = text.find(' ');
            TDateTime value = ParseDate(std::string_view(text).substr(0, blank));
            if (blank != std::string::npos) {
                const TDateTime time = ParseTime(std::string_view(text).substr(blank + 1));
                // In a negative TDateTime the fraction still counts forward through the day, so
                // the time is subtracted: day -2 at 06:00 is -2.25, not -1.75.
                value = value < 0 ? value - time : value + time;
            }
            field.SetAsDateTime(value);
            return;
        }
        default:
            field.SetAsString(text);
            return;
    }
}

// Returns the first exact match as a pointer into params, valid as long as that list is unchanged,
// or nullptr. Callers that must tell a missing attribute from an empty one use this; Param treats
// both as empty.
const std::string* FindParam(const std::vector<TParamAndValue>& params, std::string_view name) {
    for (const TParamAndValue& p : params)
        if (p.Param == name) return &p.Value;
    return nullptr;
}

std::string Param(const std::vector<TParamAndValue>& params, std::string_view name) {
    const std::string* value = FindParam(params, name);
    return value ? *value : std::string();
}

// Freezes the data set's bound controls unless they already are, for the life of the guard.
class FrozenControls {
public:
    // Remembers whether the controls were already disabled. If they were, the guard leaves them
    // alone, so a caller's own freeze outlasts a save or load made inside it.
    explicit FrozenControls(TDataSet& ds) : ds_(ds), froze_(!ds.ControlsDisabled()) {
        if (froze_) ds_.DisableControls();
    }
    ~FrozenControls() {
        if (froze_) ds_.EnableControls();
    }
    // A copy would enable the controls a second time when it is destroyed.
    FrozenControls(const FrozenControls&) = delete;
    FrozenControls& operator=(const FrozenControls&) = delete;

private:
    TDataSet& ds_;
    bool froze_;
};

// Holds a reference to the caller's line and returns itself from each call, which is what lets
// attributes be chained. The line must outlive the writer.
class AttrWriter {
public:
    explicit AttrWriter(std::string& line) : line_(line) {}
    AttrWriter& operator()(std::string_view name, std::string_view value) {
        line_ += ' ';
        line_ += name;
        line_ += EQUAL_CHAR;
        line_ += '"';
        line_ += EscapeAttribute(value);
        line_ += '"';
        return *this;
    }

private:
    std::string& line_;
};

// Appends attributes to a line: Attr(line)("name", value)("size", "-1").
AttrWriter Attr(std::string& line) {
    return AttrWriter(line);
}

}  // namespace

TXMLDataset::~TXMLDataset() {
    Clear();
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string TXMLDataset::Serialize() {
    // Builds the text from top to bottom: header, field definitions, an empty index section, then
    // the rows. Any failure on the way leaves by exception, so a caller receives the complete text
    // or none.
    if (DataSet == nullptr) throw EXMLDatasetError("Dataset not assigned");
    TDataSet& ds = *DataSet;
    // Read once, so that the date and the time in the header belong to the same moment even around
    // midnight. An assigned Clock takes the place of the system time.
    const TDateTime now = Clock ? Clock() : Now();

    std::string out;
    out += "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n";
    {
        int y, mo, d, h, mi, s, ms;
        DecodeDate(now, y, mo, d);
        DecodeTime(now, h, mi, s, ms);
        char version[32];
        std::snprintf(version, sizeof version, "%3.3f", static_cast<double>(FILE_VERSION));
        std::string line = "<datapacket";
        Attr(line)("version", version)("destination", TableName)("day", IntToStr(d))(
            "month", IntToStr(mo))("year", IntToStr(y))("hour", IntToStr(h))("min", IntToStr(mi))(
            "sec", IntToStr(s))("msec", IntToStr(ms));
        out += line + ">\r\n";
    }
    out += "<metadata fielddefs=\"yes\" indexdefs=\"no\" recorddata=\"yes\" changes=\"yes\">\r\n";

    const bool wasActive = ds.Active();
    if (!wasActive) ds.Open();
    // Declared before the restore guard and therefore destroyed after it: the data set is back on
    // its row before the controls wake up. The bookmark below stays empty for a data set without
    // rows, where there is nothing to go back to.
    FrozenControls frozen(ds);
    const TBookmark bookmark = ds.IsEmpty() ? TBookmark() : ds.GetBookmark();
    // The data set goes back to its row and its open state whatever happens below.
    struct Restore {
        TDataSet& ds;
        const TBookmark& bookmark;
        bool wasActive;
        ~Restore() {
            // This destructor also runs while an exception is on its way out, and a second one
            // escaping from here would end the program. The row is restored before the close,
            // since a bookmark needs an open data set.
            try {
                if (!bookmark.empty() && ds.Active()) ds.GotoBookmark(bookmark);
                if (!wasActive) ds.Close();
            } catch (...) {
            }
        }
    } restore{ds, bookmark, wasActive};

    // Goes into the file as the count that DoRecordData compares with the rows it has read.
    const int recordCount = ds.RecordCount();
    const int fieldCount = ds.FieldCount();
    out += "<fielddefs count=\"" + IntToStr(fieldCount) + "\">\r\n";
    for (int i = 0; i < fieldCount; ++i) {
        const TField& f = *ds.Fields()[i];
        std::string line = "<fielddef";
        Attr(line)("name", f.FieldName())("fieldkind", FieldKindText(f.FieldKind()))(
            "datatype", DataTypeToString(f.DataType()))("fieldsize", IntToStr(f.Size()))(
            "displaylabel", f.DisplayLabel())("editmask", f.EditMask)(
            "displaywidth", IntToStr(f.DisplayWidth()))("fieldindex", IntToStr(f.Index()))(
            "required", f.Required ? "true" : "false")("readonly", f.ReadOnly ? "true" : "false");
        out += line + "/>\r\n";
    }
    out += "</fielddefs>\r\n<indexdefs count=\"0\">\r\n</indexdefs>\r\n</metadata>\r\n";
    out += "<recorddata count=\"" + IntToStr(recordCount) + "\">\r\n";
    for (ds.First(); !ds.Eof(); ds.Next()) {
        out += "<row>\r\n";
        for (int i = 0; i < fieldCount; ++i) {
            const TField& f = *ds.Fields()[i];
            std::string line = "<field";
            Attr(line)("name", f.FieldName());
            // Comes before the null test, so a binary column stops the save at the first row even
            // if its value there is null.
            if (f.DataType() == ftBytes || f.DataType() == ftVarBytes)
                throw EXMLDatasetError("BinaryFields are not handled!");
            // A null is written as size -1 without content. Value types carry their text in the
            // attribute. The rest carry a byte count and, unless the text is empty, a Base64
            // block: "abc" gives size 3 and the content YWJj.
            if (f.IsNull()) {
                Attr(line)("size", "-1");
                out += line + "/>\r\n";
            } else if (IsValueType(f.DataType())) {
                Attr(line)("value", ValueText(f));
                out += line + "/>\r\n";
            } else {
                const std::string text = ValueText(f);
                // Counts the bytes before encoding, because the reader checks the length after
                // decoding.
                Attr(line)("size", IntToStr(static_cast<std::int64_t>(text.size())));
                out += line + ">\r\n";
                if (!text.empty()) {
                    out += "<![CDATA[\r\n";
                    out += EncodeBase64Lines(text);
                    out += "\r\n]]>\r\n";
                }
                out += "</field>\r\n";
            }
        }
        out += "</row>\r\n";
    }
    out += "</recorddata>\r\n</datapacket>\r\n";
    return out;
}

void TXMLDataset::SaveToStream(TStream& stream) {
    if (DataSet == nullptr) throw EXMLDatasetError("Dataset not assigned");
    // The text is complete before the stream is touched, so a failed Serialize writes nothing.
    stream.WriteString(Serialize());
}

void TXMLDataset::SaveToFile(const std::string& fileName) {
    if (DataSet == nullptr) throw EXMLDatasetError("Dataset not assigned");
    // The whole text first: a failure leaves the old file, or none, never a partial one.
    WriteFileAtomically(fileName, Serialize());
    // Reached after a successful write; a failed save keeps the earlier name.
    fileName_ = fileName;
}

// ---------------------------------------------------------------------------------------------
// Reading

void TXMLDataset::LoadOrRaise() {
    // Frees the loaded text on success and on failure alike. The error message is kept in
    // lastError_, so it does not depend on that text.
    struct Release {
        TXMLDataset& self;
        ~Release() { self.seek_.Clear(); }
    } release{*this};
    if (!Execute()) throw EXMLDatasetError(lastError_);
}

void TXMLDataset::LoadFromFile(const std::string& fileName) {
    if (DataSet == nullptr) throw EXMLDatasetError("Dataset not assigned");
    if (!QFileInfo(Q(fileName)).isFile()) throw EXMLDatasetError("File does not exist");
    seek_.LoadFromFile(fileName);
    fileName_ = fileName;
    LoadOrRaise();
}

void TXMLDataset::LoadFromStream(TStream& stream) {
    if (DataSet == nullptr) throw EXMLDatasetError("Dataset not assigned");
    // The stream is read whole from its start, whatever position the caller left it at.
    stream.Seek(0, TSeekOrigin::soBeginning);
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    seek_.SetText(bytes);
    LoadOrRaise();
}

// Unlike the load methods, this reports a parse failure by returning false, with the message left
// in lastError_. A missing data set still raises.
bool TXMLDataset::SetText(std::string_view text) {
    fileName_.clear();
    seek_.SetText(text);
    const bool ok = Execute();
    seek_.Clear();
    return ok;
}

void TXMLDataset::Clear() {
    seek_.Clear();
}

bool TXMLDataset::Execute() {
    if (DataSet == nullptr) throw EXMLDatasetError("Dataset not assigned");
    lastError_.clear();
    FrozenControls frozen(*DataSet);
    try {
        ParseDataPacket();
        return true;
    } catch (const std::exception& e) {
        lastError_ = ExceptionMessage(e);
        // A failure inside a row leaves the data set in insert state; the half-filled row is
        // dropped. Rows posted earlier stay.
        if (DataSet->State() == TDataSetState::dsInsert) DataSet->Cancel();
        return false;
    }
}

// Turns a search that raises into -1, so the callers can test for a negative position alone.
std::int64_t TXMLDataset::FindFirst(std::string_view what, std::int64_t start, std::int64_t limit) {
    try {
        return seek_.FindFirst(what, start, limit);
    } catch (const Exception&) {
        return -1;
    }
}

// Both positions name delimiters and are left out: 4 and 8 ask for 5 to 7. A distance below 2 has
// nothing in between.
std::string TXMLDataset::CopyToString(std::int64_t from, std::int64_t to) const {
    if (to - from < 2) return {};
    return seek_.CopyToString(from + 1, to - 1);
}

// On success begin is the first character of the opening mark and end the first character of the
// closing one, so a caller steps past the section by adding the length of the End mark. The second
// search starts behind the opening mark, which keeps the two from overlapping. The outputs mean
// nothing when the result is false.
bool TXMLDataset::GetBounds(const TBoundsInfo& bounds, std::int64_t start, std::int64_t limit,
                            std::int64_t& begin, std::int64_t& end) {
    begin = FindFirst(bounds.Begin, start, limit);
    if (begin < 0) return false;
    end = FindFirst(bounds.End, begin + static_cast<std::int64_t>(bounds.Begin.size()), limit);
    return end > begin;
}

// Reads name="value" pairs between position and end, both left out. In the text field name="A"
// size="-1" the blank is at 5, the equals sign at 10 and the quotes at 11 and 13, giving name and
// A; the next search starts after the closing quote, so blanks inside a value do no harm. An
// incomplete pair ends the list without an error.
std::vector<TParamAndValue> TXMLDataset::DoAtribAndValue(std::int64_t& position,
                                                         std::int64_t end) const {
    const std::string text = CopyToString(position, end);
    std::vector<TParamAndValue> params;
    std::size_t blank = text.find(' ');
    while (blank != std::string::npos) {
        const std::size_t eq = text.find('=', blank + 1);
        if (eq == std::string::npos) break;
        const std::size_t open = text.find('"', eq + 1);
        if (open == std::string::npos) break;
        const std::size_t close = text.find('"', open + 1);
        if (close == std::string::npos) break;
        if (static_cast<int>(params.size()) == MAX_XML_ATTRIBUTES)
            throw EXMLDatasetError("Too many attributes in one element");
        // Unescaping comes after the cut, because the quotes are looked for in the raw text.
        params.push_back(
            {text.substr(blank + 1, eq - blank - 1),
             UnescapeAttribute(std::string_view(text).substr(open + 1, close - open - 1))});
        blank = text.find(' ', close + 1);
    }
    // An element that closes itself moves the position one further than one that has content.
    position = (!text.empty() && text.back() == '/') ? end + 1 : end;
    return params;
}

std::vector<TParamAndValue> TXMLDataset::ElementAttributes(std::int64_t position,
                                                           std::int64_t limit) {
    std::int64_t end = FindFirst(">", position, limit);
    // Without a closing bracket the attributes are looked for up to the limit.
    if (end < 0) end = limit;
    return DoAtribAndValue(position, end);
}

// A section that is not found ends the parse quietly with what was read so far, while a malformed
// value raises. Each section is searched for inside the range of the one around it, so the order
// of the steps follows the nesting of the file.
void TXMLDataset::ParseDataPacket() {
    const std::int64_t size = seek_.Size();
    std::int64_t dpBegin, dpEnd;
    if (!GetBounds(DATAPACKET_BOUNDS, 0, size, dpBegin, dpEnd)) return;

    const auto packet = ElementAttributes(dpBegin, dpEnd);
    // A packet without a version counts as the current one and passes the check below.
    packetVersion_ = FILE_VERSION;
    if (const std::string* v = FindParam(packet, "version")) {
        double version = 0;
        if (!TryStrToFloat(*v, version, FileNumbers()))
            throw EXMLDatasetError("'" + *v + "' is not a valid floating point value");
        packetVersion_ = static_cast<float>(version);
    }
    // A missing attribute reads as 0. That is a valid hour or minute, but month 0 or day 0 makes
    // the date encoding fail.
    auto number = [&](const char* name) {
        const std::string* v = FindParam(packet, name);
        return v ? ParseInt(*v) : 0;
    };
    TDateTime date, time;
    if (!TryEncodeDate(number("year"), number("month"), number("day"), date))
        throw EXMLDatasetError("Invalid argument to date encode");
    if (!TryEncodeTime(number("hour"), number("min"), number("sec"), number("msec"), time))
        throw EXMLDatasetError("Invalid argument to time encode");
    packetTime_ = date + time;
    // Older versions are accepted. The check stands before DoFieldDefinitions, so a newer file is
    // refused while the data set still has its own structure.
    if (packetVersion_ > FILE_VERSION) throw EXMLDatasetError("Incompatible file verion");

    std::int64_t mdBegin, mdEnd;
    if (!GetBounds(METADATA_BOUNDS, dpBegin, dpEnd, mdBegin, mdEnd)) return;
    const auto meta = ElementAttributes(mdBegin, mdEnd);
    // The flags are recorded for the object; the steps below go by the sections they find.
    hasFieldDefs_ = Param(meta, "fielddefs") == "yes";
    hasIndexDefs_ = Param(meta, "indexdefs") == "yes";
    hasRecordData_ = Param(meta, "recorddata") == "yes";
    hasChanges_ = Param(meta, "changes") == "yes";

    std::int64_t fdBegin, fdEnd;
    if (!GetBounds(FIELDDEFS_BOUNDS, mdBegin, mdEnd, fdBegin, fdEnd)) return;
    fieldDefCount_ = StrToIntDef(Param(ElementAttributes(fdBegin, fdEnd), "count"), 0);
    DoFieldDefinitions(fdBegin, fdEnd);

    std::int64_t rdBegin, rdEnd;
    if (!GetBounds(RECORDDATA_BOUNDS, fdEnd, dpEnd, rdBegin, rdEnd)) return;
    // A missing or unreadable count becomes 0, which switches off the comparison at the end of
    // DoRecordData.
    recordCount_ = StrToIntDef(Param(ElementAttributes(rdBegin, rdEnd), "count"), 0);
    DoRecordData(rdBegin, rdEnd);
}

void TXMLDataset::DoFieldDefinitions(std::int64_t begin, std::int64_t end) {
    TDataSet& ds = *DataSet;
    // The old structure goes first: the data set is closed, then its definitions and fields are
    // removed, the fields from the last one backwards. From here on a failure does not bring them
    // back.
    ds.Close();
    ds.FieldDefs().Clear();
    while (ds.FieldCount() > 0) ds.Fields().Remove(ds.Fields()[ds.FieldCount() - 1]);

    // The definitions start after the opening element, whose own name begins like theirs.
    std::int64_t pos = FindFirst(">", begin, end);
    std::vector<std::vector<TParamAndValue>> defs;
    std::int64_t defBegin, defEnd;
    while (pos >= 0 && GetBounds(FIELDDEF_BOUNDS, pos, end, defBegin, defEnd)) {
        if (static_cast<int>(defs.size()) == MAX_XML_FIELDDEFS)
            throw EXMLDatasetError("Too many field definitions");
        // Works on a copy, since DoAtribAndValue moves the position it is given.
        std::int64_t at = defBegin;
        defs.push_back(DoAtribAndValue(at, defEnd));
        pos = defEnd + static_cast<std::int64_t>(FIELDDEF_BOUNDS.End.size());
    }

    std::vector<int> created;
    for (const auto& def : defs) {
        const TFieldType type = StringToDataType(Param(def, "datatype"));
        const std::string sizeText = Param(def, "fieldsize");
        // A missing size reads as 0; the accepted range is 0 to 32767.
        const int size = sizeText.empty() ? 0 : ParseInt(sizeText);
        if (size < 0 || size > 0x7FFF) throw EXMLDatasetError("Invalid field size " + sizeText);
        ds.FieldDefs().Add(Param(def, "name"), type, size, Param(def, "required") == "true");
    }
    for (int i = 0; i < ds.FieldDefs().Count(); ++i)
        if (ds.FieldDefs()[i].DataType != ftUnknown) ds.FieldDefs()[i].CreateField(ds);
    // A second pass, because these properties belong to the field objects, which exist once the
    // definitions have created them. An unrecognised kind becomes fkData.
    for (const auto& def : defs) {
        TField* field = ds.FieldByName(Param(def, "name"));
        const std::string kind = Param(def, "fieldkind");
        field->SetFieldKind(kind == "calculated"     ? fkCalculated
                            : kind == "lookup"       ? fkLookup
                            : kind == "internalcalc" ? fkInternalCalc
                                                     : fkData);
        const std::string width = Param(def, "displaywidth");
        field->SetDisplayWidth(width.empty() ? 0 : ParseInt(width));
        const std::string label = Param(def, "displaylabel");
        // The writer puts the name where a field has no label of its own.
        if (label != field->FieldName()) field->SetDisplayLabel(label);
        field->EditMask = Param(def, "editmask");
        field->ReadOnly = Param(def, "readonly") == "true";
    }
}

void TXMLDataset::DoRecordData(std::int64_t begin, std::int64_t end) {
    TDataSet& ds = *DataSet;
    // The fields must be in place by now, as opening fixes the structure the rows are appended to.
    ds.Open();
    int rows = 0;
    std::int64_t pos = begin;
    std::int64_t rowBegin, rowEnd;
    while (GetBounds(ROWDATA_BOUNDS, pos, end, rowBegin, rowEnd)) {
        ds.Append();
        // Starts on the last character of the row's opening mark, so the search for fields stays
        // inside this row up to its closing mark.
        DoFieldData(rowBegin + static_cast<std::int64_t>(ROWDATA_BOUNDS.Begin.size()) - 1, rowEnd);
        ds.Post();
        ++rows;
        pos = rowEnd + static_cast<std::int64_t>(ROWDATA_BOUNDS.End.size());
    }
    ds.First();
    // Checked after the rows are posted: a count of 3 with two rows raises, and the two rows
    // remain.
    if (recordCount_ > 0 && rows != recordCount_)
        throw EXMLDatasetError("Insufficient Record Count Received");
}

void TXMLDataset::DoFieldData(std::int64_t begin, std::int64_t end) {
    TDataSet& ds = *DataSet;
    std::int64_t pos = begin;
    while (pos < end) {
        const std::int64_t entry = FindFirst(FIELD_BOUNDS.Begin, pos, end);
        if (entry < 0) return;
        const std::int64_t entryEnd = FindFirst(FIELD_BOUNDS.End, entry, end);
        if (entryEnd < 0) throw EXMLDatasetError("Insufficient number of parameters");
        std::int64_t at = entry;
        const auto params = DoAtribAndValue(at, entryEnd);
        // The entry must have the form Serialize writes: the name first, then either value or
        // size. The same two attributes in the other order are refused.
        if (params.size() != 2) throw EXMLDatasetError("Insufficient number of parameters");
        if (params[0].Param != "name" || (params[1].Param != "value" && params[1].Param != "size"))
            throw EXMLDatasetError("Unexpected parameter(s)");
        TField* field = ds.FieldByName(params[0].Value);
        // Calculated and lookup values are worked out by the data set, not stored.
        const bool stored = !field->IsCalculatedKind();
        // A read-only field is read-only to the user, not to the file that fills it.
        struct Writable {
            TField& f;
            bool was;
            ~Writable() { f.ReadOnly = was; }
        } writable{*field, field->ReadOnly};
        // Lifted for this one entry; the guard puts the old setting back on the continue below and
        // on an exception as well.
        field->ReadOnly = false;
        // An entry without a content block ends here, so the next search can start right behind
        // it.
        pos = entryEnd + 1;
        if (params[1].Param == "value") {
            if (stored) SetFieldText(*field, params[1].Value);
            continue;
        }
        // Negative means null, 0 an empty value, and a positive number the length of the decoded
        // content. Entries of fields that are not stored are still parsed and checked, which moves
        // pos past their content.
        const int size = ParseInt(params[1].Value);
        if (size < 0) {
            if (stored) field->Clear();
        } else if (size == 0) {
            if (stored) SetFieldText(*field, std::string());
        } else {
            // The field's closing tag bounds the search for the block, so a field that lacks one
            // cannot pick up the block of the next field.
            const std::int64_t close = FindFirst("</field>", entryEnd, end);
            if (close < 0) throw EXMLDatasetError("Unexpected CDATA Size");
            std::string decoded;
            const std::int64_t cdata = FindFirst(CDATA_BOUNDS.Begin, entryEnd, close);
            if (cdata >= 0) {
                const std::int64_t cdataEnd =
                    FindFirst(CDATA_BOUNDS.End,
                              cdata + static_cast<std::int64_t>(CDATA_BOUNDS.Begin.size()), close);
                // The start is the last character of the opening mark, because CopyToString leaves
                // out the position it is given.
                if (cdataEnd >= 0)
                    decoded = DecodeBase64(CopyToString(
                        cdata + static_cast<std::int64_t>(CDATA_BOUNDS.Begin.size()) - 1,
                        cdataEnd));
            }
            // Also catches a missing or unclosed block, where decoded is still empty although the
            // size is positive.
            if (decoded.size() != static_cast<std::size_t>(size))
                throw EXMLDatasetError("Unexpected CDATA Size");
            if (stored) SetFieldText(*field, decoded);
            // 8 is the length of "</field>".
            pos = close + 8;
        }
    }
}
