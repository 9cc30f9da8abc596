/*
 * Converts between the raw bytes a data set keeps for a column and the strings, numbers, dates and
 * variants a program works with. A scalar read goes through PeekData, which may show the value in
 * place, or GetData, which copies it; both also report null. A write checks and converts its
 * input, then hands the stored form to SetData, while blobs go through streams. During OnValidate
 * the same reads are turned to the value under validation. The rest creates fields by type and
 * keeps fields, field definitions and index definitions in ordered lists searched by name without
 * regard to case.
 */
#include "platform/db/Fields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DBErrors.h"
#include "platform/db/DataSet.h"

void DatabaseError(std::string message) {
    throw EDatabaseError(std::move(message));
}

// Leaves only by exception, which is why accessors can end in a call to it without returning a
// value afterwards.
void DatabaseErrorFmt(std::string_view format, std::initializer_list<FormatArg> args) {
    throw EDatabaseError(Format(format, args));
}

const char* FieldTypeName(TFieldType type) {
    // Indexed by the numeric value of the type, so the order here has to follow the enumeration
    // exactly; a type inserted in the middle of it needs its name inserted at the same place.
    static const char* const names[] = {
        "Unknown",    "String",     "SmallInt", "Integer",     "Word",      "Boolean",
        "Float",      "Currency",   "BCD",      "Date",        "Time",      "DateTime",
        "Bytes",      "VarBytes",   "AutoInc",  "Blob",        "Memo",      "Graphic",
        "FmtMemo",    "ParadoxOle", "dBaseOle", "TypedBinary", "Cursor",    "FixedChar",
        "WideString", "Largeint",   "ADT",      "Array",       "Reference", "DataSet",
        "OraBlob",    "OraClob",    "Variant",  "Interface",   "IDispatch", "Guid",
        "TimeStamp",  "FMTBcd"};
    int n = static_cast<int>(type);
    // A number outside the table gets the same text as type 0 instead of reading past the array.
    if (n < 0 || n >= static_cast<int>(std::size(names))) return "Unknown";
    return names[n];
}

bool IsBlobType(TFieldType type) {
    // Relies on the blob types being numbered without gaps from ftBlob to ftTypedBinary; a type
    // placed between them counts as a blob at once.
    return type >= ftBlob && type <= ftTypedBinary;
}

const char* FieldKindName(TFieldKind kind) {
    switch (kind) {
        case fkData:
            return "Data";
        case fkCalculated:
            return "Calculated";
        case fkLookup:
            return "Lookup";
        case fkInternalCalc:
            return "InternalCalc";
        case fkAggregate:
            return "Aggregate";
    }
    // Reached only by a value outside the listed kinds, which is named like an ordinary data
    // field.
    return "Data";
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    const auto total = static_cast<std::int64_t>(std::llround(value * MSecsPerDay));
    const std::int64_t perDay = 86400000;
    TTimeStamp ts;
    ts.Date = static_cast<int>(DateDelta + total / perDay);
    ts.Time = static_cast<int>((total < 0 ? -total : total) % perDay);
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts) {
    double days = static_cast<double>(ts.Date) - DateDelta;
    double frac = ts.Time / MSecsPerDay;
    // In a TDateTime the fraction counts forward from midnight even on negative days, so it is
    // subtracted there: day -1 at 06:00 is -1.25, not -0.75. This mirrors the split in
    // DateTimeToTimeStamp.
    return days < 0 ? days - frac : days + frac;
}

double TimeStampToMSecs(const TTimeStamp& ts) {
    // Present-day dates give about 6.3e13, far below 2^53, so a double holds every whole
    // millisecond of them exactly.
    return static_cast<double>(ts.Date) * MSecsPerDay + ts.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
    TTimeStamp ts;
    // The whole days are taken off before rounding, so only the part within the day is rounded to
    // a millisecond.
    double days = std::trunc(msecs / MSecsPerDay);
    ts.Date = static_cast<int>(days);
    ts.Time = static_cast<int>(std::llround(msecs - days * MSecsPerDay));
    return ts;
}

// ---------------------------------------------------------------------------------------------
// TField

TField::TField(TFieldType type, int size) : dataType_(type), size_(size) {
    // Depends on dataType_ and size_, which the initializer list has already set.
    dataSize_ = ComputeDataSize();
    // Numbers stand right-aligned, as the class library's numeric fields do.
    if (type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat ||
        type == ftCurrency || type == ftBCD || type == ftLargeint || type == ftAutoInc)
        Alignment = TAlignment::taRightJustify;
}

TField::~TField() = default;

void TField::SetDataSet(TDataSet* dataSet) {
    dataSet_ = dataSet;
}

int TField::Index() const {
    // The position is looked up on each call, not stored, so it stays right after fields are
    // moved. A field without a data set gives -1.
    return dataSet_ ? dataSet_->Fields().IndexOf(this) : -1;
}

// The number of bytes one value takes in the row, and the count GetData copies during validation.
// Buffers passed to GetData must be at least this large, and the typed accessors must use types of
// the same width.
int TField::ComputeDataSize() const {
    switch (dataType_) {
        case ftString:
            // One byte beyond the text for the terminating zero: a string of size 20 takes 21
            // bytes.
            return size_ + 1;
        case ftSmallint:
        case ftWord:
        case ftBoolean:
            return 2;
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime:
            return 4;
        case ftFloat:
        case ftCurrency:
        case ftDateTime:
            return 8;
        case ftBCD:
            // The whole slot is 34 bytes, although TBCDField keeps its amount in the first 8.
            return 34;
        case ftBytes:
            return size_;
        case ftVarBytes:
            // Two bytes of length stand before the data, so size 10 takes 12 bytes.
            return size_ + 2;
        default:
            // Types without a fixed-width slot here, blobs among them.
            return 0;
    }
}

// Returns false for null. A null buffer asks only whether there is a value, which is how IsNull
// uses it.
bool TField::GetData(void* buffer) const {
    // While OnValidate runs, reads are answered from the value under validation, so a handler that
    // calls AsString or AsFloat sees the new value and not the one in the row. A null
    // validateBuffer_ means the new value is null.
    if (validating_) {
        if (!validateBuffer_) return false;
        if (buffer) std::memcpy(buffer, validateBuffer_, static_cast<std::size_t>(DataSize()));
        return true;
    }
    if (!dataSet_) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
    return dataSet_->GetFieldData(this, buffer);
}

// Returns 0 for null and 1 when value points at the bytes in place. Callers treat any other result
// as a request to fetch a copy with GetData. The pointer is borrowed, and value is left untouched
// for null during validation.
int TField::PeekDataSlow(const void*& value) const {
    if (validating_) {
        if (!validateBuffer_) return 0;
        value = validateBuffer_;
        return 1;
    }
    if (!dataSet_) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
    return dataSet_->PeekFieldData(this, value);
}

void TField::NoDataSetError() const {
    DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
}

bool TField::IsNull() const {
    return !GetData(nullptr);
}

// Puts the field into validation mode for the length of one OnValidate call. The handler refuses a
// value by throwing, and the exception passes on to the caller.
void TField::RunValidate(const void* buffer) {
    validating_ = true;
    validateBuffer_ = buffer;
    try {
        OnValidate(*this);
    } catch (...) {
        // Both members must be reset before the exception leaves; otherwise later reads would go
        // on using a buffer that may no longer exist.
        validating_ = false;
        validateBuffer_ = nullptr;
        throw;
    }
    validating_ = false;
    validateBuffer_ = nullptr;
}

void TField::AccessError(const char* typeName) const {
    DatabaseErrorFmt(DBText::FieldAccessError, {DisplayName(), typeName});
}

// The conversions from here to AsVariant are the refusals of the base class. A field type
// overrides those it supports, and the rest raise an error naming the field and the requested
// type.
std::string TField::AsString() const {
    AccessError("String");
}
std::string_view TField::AsStringView() const {
    // The text is kept in the field so that the view has something to point at. The view holds
    // only until viewText_ is next changed, normally by another call on the same field.
    viewText_ = AsString();
    return viewText_;
}
void TField::SetAsString(std::string_view) {
    AccessError("String");
}
std::int64_t TField::AsLargeInt() const {
    AccessError("Integer");
}
void TField::SetAsInteger(std::int64_t) {
    AccessError("Integer");
}
double TField::AsFloat() const {
    AccessError("Float");
}
void TField::SetAsFloat(double) {
    AccessError("Float");
}
bool TField::AsBoolean() const {
    AccessError("Boolean");
}
void TField::SetAsBoolean(bool) {
    AccessError("Boolean");
}
TDateTime TField::AsDateTime() const {
    AccessError("DateTime");
}
void TField::SetAsDateTime(TDateTime) {
    AccessError("DateTime");
}
Variant TField::AsVariant() const {
    AccessError("Variant");
}

// Picks the setter by the type the variant holds, so conversion and range checks are those of the
// concrete field. An integer given to a string field, for example, goes through that field's
// SetAsInteger.
void TField::SetAsVariant(const Variant& value) {
    switch (value.Type()) {
        case TVarType::varEmpty:
        case TVarType::varNull:
            // Empty and null variants both make the field null.
            Clear();
            break;
        case TVarType::varBoolean:
            SetAsBoolean(value.ToBool());
            break;
        case TVarType::varInteger:
            SetAsInteger(value.ToInt64());
            break;
        case TVarType::varDouble:
            SetAsFloat(value.ToDouble());
            break;
        case TVarType::varDate:
            SetAsDateTime(value.ToDateTime());
            break;
        case TVarType::varString:
            SetAsString(value.ToString());
            break;
        case TVarType::varArray:
            AccessError("Array");
    }
}

std::string TField::DisplayText() const {
    std::string text;
    if (OnGetText) {
        // A handler replaces the built-in formatting entirely: if it leaves text alone, the result
        // is empty. The last argument tells it whether the text is for display (true) or for
        // editing (false).
        OnGetText(const_cast<TField&>(*this), text, true);
        return text;
    }
    return GetText(true);
}

std::string TField::Text() const {
    std::string text;
    if (OnGetText) {
        OnGetText(const_cast<TField&>(*this), text, false);
        return text;
    }
    return GetText(false);
}

// Counterpart of Text: an OnSetText handler takes over completely, and nothing is stored unless
// the handler stores it.
void TField::SetText(std::string_view text) {
    if (OnSetText) {
        OnSetText(*this, std::string(text));
        return;
    }
    SetAsString(text);
}

// ---------------------------------------------------------------------------------------------
// Strings

namespace {
// A fixed-width value of type T, read where the data set keeps it when it can show it in place.
template <typename T>
bool ReadValue(const TField& field, T& value) {
    const void* data = nullptr;
    switch (field.PeekData(data)) {
        case 0:
            return false;
        case 1:
            // Copied bytewise because a value inside a row need not be aligned for T. T must be as
            // wide as the field's slot, since the GetData path below fills the slot's full width.
            std::memcpy(&value, data, sizeof(T));
            return true;
        default:
            return field.GetData(&value);
    }
}

// The length of the zero-terminated text in a slot of `width` bytes, eight bytes at a time:
// every word read lies inside the slot, and the lowest byte the test flags is a true zero (a
// false flag can only sit above one).
std::size_t TextLength(const char* text, std::size_t width) {
    // The lowest flagged bit marks the first zero byte only if the first byte in memory is the
    // lowest in the word.
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= width; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + i, 8);
        // Subtracting one from each byte sets the high bit of a zero byte, and ~word drops bytes
        // that had it set already. For "AB" and a zero, the third byte gives 0x80, which is bit
        // 23, and 23 >> 3 is 2, the length.
        if (const std::uint64_t zero = (word - kOnes) & ~word & kHighs)
            return i + static_cast<std::size_t>(std::countr_zero(zero) >> 3);
    }
    // The last bytes short of a full word: a width of 21 is read as words at 0 and 8, then bytes
    // 16 to 20.
    for (; i < width; ++i)
        if (text[i] == 0) return i;
    // Text that fills the slot without a zero has the full width as its length.
    return width;
}
}  // namespace

// Null and empty text both come back as ""; use IsNull or AsVariant to tell them apart.
std::string TStringField::AsString() const {
    const std::size_t width = static_cast<std::size_t>(Size() + 1);
    const void* value = nullptr;
    switch (PeekData(value)) {
        case 0:
            return "";
        case 1: {
            const auto* text = static_cast<const char*>(value);
            return std::string(text, TextLength(text, width));
        }
        default:
            break;
    }
    // Slots up to 256 bytes, so sizes up to 255, are copied on the stack; only wider ones need a
    // heap buffer.
    char local[256];
    std::string heap;
    char* buf = local;
    if (width > sizeof(local)) {
        heap.assign(width, '\0');
        buf = heap.data();
    }
    if (!GetData(buf)) return "";
    return std::string(buf, TextLength(buf, width));
}

// Avoids building a string. When the data set can show the value, the view points straight at its
// storage and lasts only as long as the value stays there; otherwise it points into viewText_.
// Copy the text to keep it past the next row or call.
std::string_view TStringField::AsStringView() const {
    const std::size_t width = static_cast<std::size_t>(Size() + 1);
    const void* value = nullptr;
    switch (PeekData(value)) {
        case 0:
            return {};
        case 1: {
            const auto* text = static_cast<const char*>(value);
            return {text, TextLength(text, width)};
        }
        default:
            break;
    }
    // The field's buffer keeps its memory from one row to the next.
    viewText_.resize(width);
    if (!GetData(viewText_.data())) return {};
    return {viewText_.data(), TextLength(viewText_.data(), width)};
}

void TStringField::SetAsString(std::string_view value) {
    // Text longer than the field is cut without an error, counted in bytes: with size 5, "Hello
    // world" is stored as "Hello". Empty input is stored as empty text here, while numeric and
    // date fields turn it into null.
    std::size_t n = std::min<std::size_t>(value.size(), static_cast<std::size_t>(Size()));
    // An embedded zero ends the text, as it does in the row.
    if (n > 0)
        if (const void* zero = std::memchr(value.data(), 0, n))
            n = static_cast<std::size_t>(static_cast<const char*>(zero) - value.data());
    SetDataPadded(value.data(), n);
}

std::int64_t TStringField::AsLargeInt() const {
    std::string s = AsString();
    std::int64_t r = 0;
    if (!TryStrToInt64(s, r)) DatabaseErrorFmt(DBText::InvalidIntegerValue, {s, DisplayName()});
    return r;
}

double TStringField::AsFloat() const {
    std::string s = AsString();
    double r = 0;
    if (!TryStrToFloat(s, r)) DatabaseErrorFmt(DBText::InvalidFloatValue, {s, DisplayName()});
    return r;
}

void TStringField::SetAsFloat(double value) {
    SetAsString(FloatToStr(value));
}

bool TStringField::AsBoolean() const {
    std::string s = AsString();
    if (s.empty()) return false;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    // Only the first letter counts, in either case: "yes" and "True" are true, while "1", "no" and
    // empty or null text are false.
    return c == 'T' || c == 'Y';
}

TDateTime TStringField::AsDateTime() const {
    std::string s = AsString();
    TDateTime d = 0;
    if (!TryStrToDateTime(s, d)) DatabaseErrorFmt(DBText::InvalidDateValue, {s, DisplayName()});
    return d;
}

void TStringField::SetAsDateTime(TDateTime value) {
    SetAsString(DateTimeToStr(value));
}

Variant TStringField::AsVariant() const {
    // Checked first because AsString would turn null into an ordinary empty string.
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

// ---------------------------------------------------------------------------------------------
// Numbers

std::string TNumericField::GetText(bool displayText) const {
    // Null must be caught before formatting, since AsFloat reports it as 0. Text for editing uses
    // EditFormat and falls back to DisplayFormat; text for display never looks at EditFormat.
    if (IsNull()) return "";
    const std::string& fmt =
        displayText ? DisplayFormat : (EditFormat.empty() ? DisplayFormat : EditFormat);
    if (!fmt.empty()) return FormatFloat(fmt, AsFloat());
    return AsString();
}

TIntegerField::TIntegerField(TFieldType type) : TNumericField(type, 0) {}

TSmallintField::TSmallintField() : TIntegerField(ftSmallint) {
    // The bounds of the stored type. SetAsInteger checks against them before narrowing, so a value
    // too large is refused instead of wrapping.
    lowest_ = INT16_MIN;
    highest_ = INT16_MAX;
}

TWordField::TWordField() : TIntegerField(ftWord) {
    lowest_ = 0;
    highest_ = UINT16_MAX;
}

// Reads with the width and sign of the stored type: the word 40000 would come out as -25536 if
// read as a 16-bit signed number. Null reads as 0.
std::int64_t TIntegerField::AsLargeInt() const {
    switch (DataType()) {
        case ftSmallint: {
            std::int16_t v = 0;
            return ReadValue(*this, v) ? v : 0;
        }
        case ftWord: {
            std::uint16_t v = 0;
            return ReadValue(*this, v) ? v : 0;
        }
        default: {
            std::int32_t v = 0;
            return ReadValue(*this, v) ? v : 0;
        }
    }
}

void TIntegerField::SetAsInteger(std::int64_t value) {
    std::int64_t lo = lowest_, hi = highest_;
    // Both limits at 0 mean no limit. As soon as one is set, the other counts as well, so MinValue
    // -5 alone admits -5 to 0. The limits can only narrow the type's range: 1 to 100000 on a
    // smallint becomes 1 to 32767.
    if (MinValue != 0 || MaxValue != 0) {
        lo = std::max(lo, MinValue);
        hi = std::min(hi, MaxValue);
    }
    if (value < lo || value > hi)
        DatabaseErrorFmt(DBText::FieldRangeError,
                         {IntToStr(value), DisplayName(), IntToStr(lo), IntToStr(hi)});
    // The value is narrowed to the slot's own type first, because SetData is given just an address
    // and reads the bytes found there.
    switch (DataType()) {
        case ftSmallint: {
            auto v = static_cast<std::int16_t>(value);
            SetData(&v);
            break;
        }
        case ftWord: {
            auto v = static_cast<std::uint16_t>(value);
            SetData(&v);
            break;
        }
        default: {
            auto v = static_cast<std::int32_t>(value);
            SetData(&v);
            break;
        }
    }
}

std::string TIntegerField::AsString() const {
    if (IsNull()) return "";
    return IntToStr(AsLargeInt());
}

void TIntegerField::SetAsString(std::string_view value) {
    std::string s = Trim(value);
    // Blank input means null, not zero. The error below quotes the text as it was given, before
    // trimming.
    if (s.empty()) {
        Clear();
        return;
    }
    std::int64_t r = 0;
    if (!TryStrToInt64(s, r))
        DatabaseErrorFmt(DBText::InvalidIntegerValue, {std::string(value), DisplayName()});
    SetAsInteger(r);
}

void TIntegerField::SetAsFloat(double value) {
    // Rounds halves away from zero, 2.5 to 3 and -2.5 to -3, before the range check in
    // SetAsInteger.
    SetAsInteger(static_cast<std::int64_t>(std::llround(value)));
}

Variant TIntegerField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(static_cast<long long>(AsLargeInt()));
}

double TFloatField::AsFloat() const {
    double v = 0;
    return ReadValue(*this, v) ? v : 0;
}

void TFloatField::SetAsFloat(double value) {
    // As with integers, both limits at 0 switch the check off, and setting either one makes both
    // apply.
    if ((MinValue != 0 || MaxValue != 0) && (value < MinValue || value > MaxValue))
        DatabaseErrorFmt(DBText::FieldRangeError, {FloatToStr(value), DisplayName(),
                                                   FloatToStr(MinValue), FloatToStr(MaxValue)});
    SetData(&value);
}

std::int64_t TFloatField::AsLargeInt() const {
    return static_cast<std::int64_t>(std::llround(AsFloat()));
}

std::string TFloatField::AsString() const {
    // Without this test null would show as 0, which is what AsFloat returns for it.
    if (IsNull()) return "";
    return FloatToStr(AsFloat());
}

void TFloatField::SetAsString(std::string_view value) {
    std::string s = Trim(value);
    if (s.empty()) {
        Clear();
        return;
    }
    double r = 0;
    if (!TryStrToFloat(s, r))
        DatabaseErrorFmt(DBText::InvalidFloatValue, {std::string(value), DisplayName()});
    SetAsFloat(r);
}

std::string TFloatField::GetText(bool displayText) const {
    if (IsNull()) return "";
    const std::string& fmt =
        displayText ? DisplayFormat : (EditFormat.empty() ? DisplayFormat : EditFormat);
    if (!fmt.empty()) return FormatFloat(fmt, AsFloat());
    // An explicit format wins over Currency. The currency form is for display only; text for
    // editing stays a plain number that SetAsString can parse.
    if (Currency && displayText)
        return FloatToStrF(AsFloat(), TFloatFormat::ffCurrency, Precision,
                           FormatSettings.CurrencyDecimals);
    return AsString();
}

Variant TFloatField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsFloat());
}

// ---------------------------------------------------------------------------------------------
// BCD amounts

bool TBCDField::ScaleAmount(double amount, std::int64_t& scaled) {
    const double v = std::nearbyint(amount * 10000.0);  // ties to even in the default mode
    // Stays just below the largest 64-bit integer, so the cast is defined; amounts are thus
    // limited to about 9.2e14. Written as a negated "less than" so that NaN, which fails every
    // comparison, is refused too.
    if (!(std::fabs(v) < 9.2e18)) return false;
    scaled = static_cast<std::int64_t>(v);
    return true;
}

double TBCDField::AsFloat() const {
    // The buffer has the full slot width because GetData may fill all 34 bytes, though only the
    // first 8 carry the amount.
    std::uint8_t value[34] = {};
    if (!GetData(value)) return 0;
    std::int64_t scaled;
    std::memcpy(&scaled, value, 8);
    return static_cast<double>(scaled) / 10000.0;
}

void TBCDField::SetAsFloat(double value) {
    if ((MinValue != 0 || MaxValue != 0) && (value < MinValue || value > MaxValue))
        DatabaseErrorFmt(DBText::FieldRangeError, {FloatToStr(value), DisplayName(),
                                                   FloatToStr(MinValue), FloatToStr(MaxValue)});
    // Limits are checked on the amount as given, before it is rounded to four decimals.
    std::int64_t scaled = 0;
    if (!ScaleAmount(value, scaled))
        DatabaseErrorFmt(DBText::InvalidFloatValue, {FloatToStr(value), DisplayName()});
    // The bytes after the amount are zeroed, so equal amounts are stored as equal slots.
    std::uint8_t bytes[34] = {};
    std::memcpy(bytes, &scaled, 8);
    SetData(bytes);
}

std::int64_t TBCDField::AsLargeInt() const {
    // Rounds the amount to whole units, halves away from zero, unlike the tie rule used when
    // storing. The stored count of ten-thousandths is not what comes back.
    return static_cast<std::int64_t>(std::llround(AsFloat()));
}

std::string TBCDField::AsString() const {
    if (IsNull()) return "";
    return FloatToStr(AsFloat());
}

void TBCDField::SetAsString(std::string_view value) {
    std::string s = Trim(value);
    if (s.empty()) {
        Clear();
        return;
    }
    double r = 0;
    if (!TryStrToFloat(s, r))
        DatabaseErrorFmt(DBText::InvalidFloatValue, {std::string(value), DisplayName()});
    SetAsFloat(r);
}

std::string TBCDField::GetText(bool displayText) const {
    if (IsNull()) return "";
    const std::string& fmt =
        displayText ? DisplayFormat : (EditFormat.empty() ? DisplayFormat : EditFormat);
    if (!fmt.empty()) return FormatFloat(fmt, AsFloat());
    if (Currency && displayText)
        return FloatToStrF(AsFloat(), TFloatFormat::ffCurrency, Precision,
                           FormatSettings.CurrencyDecimals);
    return AsString();
}

Variant TBCDField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsFloat());
}

// ---------------------------------------------------------------------------------------------
// Booleans

bool TBooleanField::AsBoolean() const {
    std::int16_t v = 0;
    // Any nonzero value counts as true, not just the -1 that SetAsBoolean writes; null reads as
    // false.
    return ReadValue(*this, v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
    // True is stored with all 16 bits set.
    std::int16_t v = value ? -1 : 0;
    SetData(&v);
}

namespace {
// "Yes;No" gives "Yes" and "No". Without a semicolon the whole text stands for true and false has
// an empty text; anything after the first semicolon, further ones included, belongs to false.
void SplitDisplayValues(const std::string& values, std::string& t, std::string& f) {
    auto p = values.find(';');
    t = p == std::string::npos ? values : values.substr(0, p);
    f = p == std::string::npos ? "" : values.substr(p + 1);
}
}  // namespace

std::string TBooleanField::AsString() const {
    if (IsNull()) return "";
    std::string t, f;
    SplitDisplayValues(DisplayValues, t, f);
    return AsBoolean() ? t : f;
}

void TBooleanField::SetAsString(std::string_view value) {
    // Empty text must be handled first, as it would match the start of either display value.
    // Blanks are not trimmed here, unlike in the numeric and date fields.
    if (value.empty()) {
        Clear();
        return;
    }
    std::string t, f;
    SplitDisplayValues(DisplayValues, t, f);
    // Any leading part of a display value names it, as in the class library.
    auto starts = [&](const std::string& v) {
        // The length test keeps input longer than the display value from matching: with "Yes;No",
        // "y" and "YE" are true, but "Yess" is refused. The true value is tried first, so it wins
        // when both begin alike.
        return !v.empty() && value.size() <= v.size() && SameText(v.substr(0, value.size()), value);
    };
    if (starts(t))
        SetAsBoolean(true);
    else if (starts(f))
        SetAsBoolean(false);
    else
        DatabaseErrorFmt(DBText::InvalidBoolValue, {std::string(value), DisplayName()});
}

Variant TBooleanField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsBoolean());
}

// ---------------------------------------------------------------------------------------------
// Dates and times

TDateTime TDateTimeField::AsDateTime() const {
    switch (DataType()) {
        case ftDate: {
            std::int32_t v = 0;
            if (!ReadValue(*this, v)) return 0;
            return static_cast<double>(v) - DateDelta;
        }
        case ftTime: {
            std::int32_t v = 0;
            if (!ReadValue(*this, v)) return 0;
            return v / MSecsPerDay;
        }
        default: {
            double v = 0;
            if (!ReadValue(*this, v)) return 0;
            return TimeStampToDateTime(MSecsToTimeStamp(v));
        }
    }
}

// Inverse of AsDateTime. In the short path the range tests come before the cast, so the conversion
// to 32 bits cannot overflow; the result equals that of the general path.
void TDateTimeField::SetAsDateTime(TDateTime value) {
    // A whole day, what a date field is mostly given, is its day number as it is.
    if (DataType() == ftDate && value >= -DateDelta && value <= 3000000 &&
        value == static_cast<double>(static_cast<std::int32_t>(value))) {
        std::int32_t v = DateDelta + static_cast<std::int32_t>(value);
        SetData(&v);
        return;
    }
    TTimeStamp ts = DateTimeToTimeStamp(value);
    switch (DataType()) {
        case ftDate: {
            // The time of day is dropped: 2.75 is stored as DateDelta + 2.
            std::int32_t v = ts.Date;
            SetData(&v);
            break;
        }
        case ftTime: {
            std::int32_t v = ts.Time;
            SetData(&v);
            break;
        }
        default: {
            double v = TimeStampToMSecs(ts);
            SetData(&v);
            break;
        }
    }
}

std::string TDateTimeField::AsString() const {
    // Passes false so that DisplayFormat is left out and the text keeps the standard form that
    // SetAsString parses.
    return GetText(false);
}

std::string TDateTimeField::GetText(bool displayText) const {
    if (IsNull()) return "";
    TDateTime v = AsDateTime();
    if (displayText && !DisplayFormat.empty()) return FormatDateTime(DisplayFormat, v);
    switch (DataType()) {
        case ftDate:
            return DateToStr(v);
        case ftTime:
            return TimeToStr(v);
        default:
            return DateTimeToStr(v);
    }
}

void TDateTimeField::SetAsString(std::string_view value) {
    std::string s = Trim(value);
    if (s.empty()) {
        Clear();
        return;
    }
    TDateTime d = 0;
    // Each type has its own parser, matching the function GetText uses to write it. A failed parse
    // raises an error before anything is stored.
    bool ok = DataType() == ftDate   ? TryStrToDate(s, d)
              : DataType() == ftTime ? TryStrToTime(s, d)
                                     : TryStrToDateTime(s, d);
    if (!ok) DatabaseErrorFmt(DBText::InvalidDateValue, {std::string(value), DisplayName()});
    SetAsDateTime(d);
}

Variant TDateTimeField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant::FromDate(AsDateTime());
}

// ---------------------------------------------------------------------------------------------
// Bytes and blobs

std::string TBinaryField::AsString() const {
    std::string buf(static_cast<std::size_t>(DataSize()), '\0');
    if (!GetData(buf.data())) return "";
    if (DataType() == ftVarBytes) {
        std::uint16_t n = 0;
        std::memcpy(&n, buf.data(), 2);
        // The length comes from the row, so it is held to the field's size before it is used to
        // cut the text.
        n = std::min<std::uint16_t>(n, static_cast<std::uint16_t>(Size()));
        return buf.substr(2, n);
    }
    return buf;
}

void TBinaryField::SetAsString(std::string_view value) {
    // Starts zeroed, so the unused tail is zero. "abc" in a variable field of size 10 becomes 3,
    // 0, the three letters and seven zeros, 12 bytes in all. Input beyond the size is cut.
    std::string buf(static_cast<std::size_t>(DataSize()), '\0');
    std::size_t n = std::min<std::size_t>(value.size(), static_cast<std::size_t>(Size()));
    if (DataType() == ftVarBytes) {
        auto len = static_cast<std::uint16_t>(n);
        std::memcpy(buf.data(), &len, 2);
        std::memcpy(buf.data() + 2, value.data(), n);
    } else {
        std::memcpy(buf.data(), value.data(), n);
    }
    SetData(buf.data());
}

Variant TBinaryField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

// Reads the whole blob into memory as raw bytes, zeros included. A blob without a stream gives the
// same empty result as one of length 0.
std::string TBlobField::AsString() const {
    if (!DataSet()) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
    auto stream =
        DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead);
    if (!stream) return "";
    std::string bytes(static_cast<std::size_t>(stream->Size()), '\0');
    // Reading must begin at the start, wherever the stream was positioned when it was handed over.
    stream->SetPosition(0);
    if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

void TBlobField::SetAsString(std::string_view value) {
    if (!DataSet()) DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
    auto stream = DataSet()->CreateBlobStream(this, TBlobStreamMode::bmWrite);
    // The write stream is opened even for an empty value; only the writing is skipped.
    if (stream && !value.empty())
        stream->WriteBuffer(value.data(), static_cast<std::int64_t>(value.size()));
}

Variant TBlobField::AsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

void TBlobField::LoadFromStream(TStream& stream) {
    // Takes what lies between the stream's current position and its end, so a caller wanting all
    // of it must rewind first.
    std::string bytes(static_cast<std::size_t>(stream.Remaining()), '\0');
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    SetAsString(bytes);
}

void TBlobField::SaveToStream(TStream& stream) const {
    stream.WriteString(AsString());
}

// The caller owns the new field, which has no name or data set yet. The size matters only for
// strings and the two byte types.
std::unique_ptr<TField> NewField(TFieldType type, int size) {
    switch (type) {
        case ftString:
            return std::make_unique<TStringField>(size);
        case ftSmallint:
            return std::make_unique<TSmallintField>();
        case ftInteger:
            return std::make_unique<TIntegerField>();
        case ftWord:
            return std::make_unique<TWordField>();
        case ftBoolean:
            return std::make_unique<TBooleanField>();
        case ftFloat:
            return std::make_unique<TFloatField>();
        case ftCurrency:
            return std::make_unique<TCurrencyField>();
        case ftBCD:
            return std::make_unique<TBCDField>();
        case ftDate:
            return std::make_unique<TDateField>();
        case ftTime:
            return std::make_unique<TTimeField>();
        case ftDateTime:
            return std::make_unique<TDateTimeField>();
        case ftBytes:
            return std::make_unique<TBytesField>(size);
        case ftVarBytes:
            return std::make_unique<TVarBytesField>(size);
        case ftAutoInc:
            return std::make_unique<TAutoIncField>();
        case ftMemo:
        case ftFmtMemo:
            return std::make_unique<TMemoField>(type);
        case ftGraphic:
            return std::make_unique<TGraphicField>();
        case ftBlob:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
            return std::make_unique<TBlobField>(type);
        default:
            // Types without a case, ftLargeint among them, give null, which the caller must check;
            // TFieldDef::CreateField turns it into an error.
            return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Lists

TField* TFields::FindField(std::string_view name) const {
    for (const auto& f : items_)
        if (SameText(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
    TField* f = FindField(name);
    if (!f) DatabaseErrorFmt(DBText::FieldNotFound, {std::string(name)});
    return f;
}

int TFields::IndexOf(const TField* field) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == field) return static_cast<int>(i);
    return -1;
}

// Takes ownership but neither checks for a duplicate name nor ties the field to a data set.
void TFields::Add(std::unique_ptr<TField> field) {
    items_.push_back(std::move(field));
}

void TFields::Insert(int index, std::unique_ptr<TField> field) {
    // An index out of range is moved to the nearest end: 99 in a list of three appends.
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, std::move(field));
}

// Hands ownership back to the caller, so ignoring the result destroys the field. A field not in
// the list gives null and changes nothing.
std::unique_ptr<TField> TFields::Remove(TField* field) {
    int i = IndexOf(field);
    if (i < 0) return nullptr;
    auto p = std::move(items_[static_cast<std::size_t>(i)]);
    items_.erase(items_.begin() + i);
    return p;
}

void TFields::Move(int from, int to) {
    if (from < 0 || from >= Count()) return;
    // The target is the position after the field has been taken out: moving 0 to 2 in A, B, C
    // gives B, C, A. A bad source is ignored, while a bad target is clamped.
    to = std::clamp(to, 0, Count() - 1);
    auto p = std::move(items_[static_cast<std::size_t>(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(p));
}

TField* TFieldDef::CreateField(TDataSet& dataSet) const {
    auto f = NewField(DataType, Size);
    if (!f) DatabaseErrorFmt(DBText::FieldTypeNotSupported, {Name});
    // Name and flags are set before the field is handed over, so the data set receives it
    // complete. Afterwards the data set owns it and the returned pointer is only borrowed.
    f->SetFieldName(Name);
    f->Required = Required;
    f->ReadOnly = ReadOnly;
    return dataSet.AddField(std::move(f));
}

TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size, bool required) {
    // Has to run before name is moved into the list. Names differing only in case count as
    // duplicates.
    if (IndexOf(name) >= 0) DatabaseErrorFmt(DBText::DuplicateFieldName, {name});
    items_.emplace_back(std::move(name), type, size, required);
    // Taken after the append, so numbering starts at 1. Delete does not renumber the definitions
    // that remain.
    items_.back().FieldNo = Count();
    Updated = false;
    return items_.back();
}

int TFieldDefs::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i].Name, name)) return static_cast<int>(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(std::string_view name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &items_[static_cast<std::size_t>(i)];
}

const TFieldDef& TFieldDefs::FieldDefByName(std::string_view name) const {
    const TFieldDef* d = Find(name);
    if (!d) DatabaseErrorFmt(DBText::FieldNotFound, {std::string(name)});
    return *d;
}

void TFieldDefs::Delete(int i) {
    if (i < 0 || i >= Count()) throw EListError(Format("List index out of bounds (%d)", {i}));
    items_.erase(items_.begin() + i);
}

void TFieldDefs::Update() {
    // The data set does the actual work; a list without one is left as it is.
    if (dataSet_) dataSet_->UpdateFieldDefs();
}

// Unlike field definitions, index definitions may share a name; IndexOf and Find then return the
// first.
TIndexDef& TIndexDefs::Add(std::string name, std::string fields, TIndexOptions options) {
    items_.emplace_back(std::move(name), std::move(fields), options);
    Updated = false;
    return items_.back();
}

int TIndexDefs::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i].Name, name)) return static_cast<int>(i);
    return -1;
}

const TIndexDef* TIndexDefs::Find(std::string_view name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &items_[static_cast<std::size_t>(i)];
}

void TIndexDefs::Delete(int i) {
    if (i < 0 || i >= Count()) throw EListError(Format("List index out of bounds (%d)", {i}));
    items_.erase(items_.begin() + i);
}

std::vector<std::string> SplitFieldNames(std::string_view names) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test allows start to equal the length, so a text ending in a semicolon yields one last
    // empty part, and an empty text yields a single empty part.
    while (start <= names.size()) {
        auto p = names.find(';', start);
        std::string part(
            names.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        part = Trim(part);
        // Empty parts in the middle are kept, so later names hold their positions, while the loop
        // below drops those at the end: "A; B;" gives A and B, "A;;B" gives A, an empty name and
        // B, and an empty text gives an empty list.
        out.push_back(part);
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}
