// Field objects and definitions of the data-access layer. A field reads and writes its value
// through its data set in the field type's native layout (below); the data set decides which
// row that is (the current row, a key buffer, the row being filtered ...).
//
// Native value layouts (what TDataSet::GetFieldData copies and SetFieldData takes):
//   ftString           Size + 1 bytes, zero-terminated Windows-1252 text
//   ftSmallint, ftWord 2 bytes, signed / unsigned
//   ftInteger, ftAutoInc 4 bytes signed
//   ftBoolean          2 bytes, 0 = false, other = true
//   ftFloat, ftCurrency 8-byte double
//   ftBCD              34 bytes: the amount x 10000 as int64 (as a currency holds it), then zeros
//   ftDate             4 bytes: day number of the time stamp (days since 1 January 1 plus one)
//   ftTime             4 bytes: milliseconds since midnight
//   ftDateTime         8-byte double: time-stamp milliseconds (days * 86,400,000 + ms)
//   ftBytes            Size bytes; ftVarBytes 2-byte length then Size bytes
//   blob types         no native buffer: read and written through CreateBlobStream
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"
#include "platform/db/Variant.h"

class TDataSet;

enum TFieldType : int {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd
};
const char* FieldTypeName(TFieldType type);  // "String", "Integer", ... as the class library
bool IsBlobType(TFieldType type);            // ftBlob .. ftTypedBinary

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
const char* FieldKindName(TFieldKind kind);  // "Data", "Calculated", ...

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// Time stamp of the class library: day number (1 January of year 1 is day 1) and milliseconds.
struct TTimeStamp {
    int Time = 0;
    int Date = 0;
};
constexpr int DateDelta = 693594;  // day number of 30 December 1899
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& ts);
double TimeStampToMSecs(const TTimeStamp& ts);
TTimeStamp MSecsToTimeStamp(double msecs);

class TField {
public:
    TField(TFieldType type, int size);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    // Set by the data set that owns the field (TDataSet::AddField).
    void SetDataSet(TDataSet* dataSet);

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(std::string name) { fieldName_ = std::move(name); }
    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; }
    void SetSize(int size) {
        size_ = size;
        dataSize_ = ComputeDataSize();
    }
    TFieldKind FieldKind() const { return fieldKind_; }
    void SetFieldKind(TFieldKind kind) { fieldKind_ = kind; }
    // 1-based number among the data set's field definitions; 0 or below for calculated fields.
    int FieldNo() const { return fieldNo_; }
    void SetFieldNo(int n) { fieldNo_ = n; }
    int Index() const;  // position in the data set's Fields
    // Offset of a calculated or lookup field's slot in the calculated part of a row.
    int Offset() const { return offset_; }
    void SetOffset(int offset) { offset_ = offset; }
    bool IsCalculatedKind() const { return fieldKind_ == fkCalculated || fieldKind_ == fkLookup; }

    // Width of the native value buffer (see the header comment); 0 for blobs.
    int DataSize() const { return dataSize_; }
    bool IsBlob() const { return IsBlobType(dataType_); }

    bool Required = false;
    bool ReadOnly = false;
    bool Visible = true;
    std::string EditMask;
    std::string DefaultExpression;
    TAlignment Alignment = TAlignment::taLeftJustify;
    std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    const std::string& DisplayLabelRaw() const { return displayLabel_; }
    void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
    std::string DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultWidth(); }
    void SetDisplayWidth(int width) { displayWidth_ = width; }
    bool Transliterate = false;

    // Lookup fields.
    std::string KeyFields;
    TDataSet* LookupDataSet = nullptr;
    std::string LookupKeyFields;
    std::string LookupResultField;

    std::function<void(TField&)> OnValidate;
    std::function<void(TField&)> OnChange;
    std::function<void(TField&, std::string&, bool displayText)> OnGetText;
    std::function<void(TField&, const std::string&)> OnSetText;

    // Raw access: whether the field has a value, copying it into `buffer` (may be null).
    bool GetData(void* buffer) const;
    // The value where the data set keeps it, without a copy (see TDataSet::PeekFieldData);
    // defined with TDataSet.
    int PeekData(const void*& value) const;
    // Writes a value (null buffer: null) through the data set, with validation and notice.
    void SetData(const void* buffer);
    // Writes a value given by its first `size` bytes, zeros after them (see SetFieldDataPadded).
    void SetDataPadded(const void* bytes, std::size_t size);

    bool IsNull() const;
    void Clear() { SetData(nullptr); }

    virtual std::string AsString() const;
    // The value as AsString gives it, without a copy where the data set keeps it as text (else
    // in the field's own buffer): valid until the data set moves, writes or closes, or this field
    // is read this way again. For walks over many rows that compare or convert the text.
    virtual std::string_view AsStringView() const;
    virtual void SetAsString(std::string_view value);
    virtual std::int64_t AsLargeInt() const;
    int AsInteger() const { return static_cast<int>(AsLargeInt()); }
    virtual void SetAsInteger(std::int64_t value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double value) { SetAsFloat(value); }
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime value);
    virtual Variant AsVariant() const;
    virtual void SetAsVariant(const Variant& value);
    Variant Value() const { return AsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }
    // Text for display (display formats applied) and for editing.
    std::string DisplayText() const;
    std::string Text() const;
    void SetText(std::string_view text);

    // Called by the data set while a new value is being validated: reads see `buffer`.
    // Both return at once without a handler (they run for every value written).
    void Validate(const void* buffer) {
        if (OnValidate) RunValidate(buffer);
    }
    // Called by the data set when the value changed.
    void Change() {
        if (OnChange) OnChange(*this);
    }

protected:
    virtual int DefaultWidth() const { return 10; }
    virtual std::string GetText(bool displayText) const {
        (void)displayText;
        return AsString();
    }
    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn]] void NoDataSetError() const;
    int ComputeDataSize() const;

private:
    TDataSet* dataSet_ = nullptr;
    std::string fieldName_;
    TFieldType dataType_;
    int size_;
    int dataSize_ = 0;
    TFieldKind fieldKind_ = fkData;
    int fieldNo_ = 0;
    int offset_ = 0;
    std::string displayLabel_;
    int displayWidth_ = 0;
    void RunValidate(const void* buffer);
    int PeekDataSlow(const void*& value) const;
    bool validating_ = false;
    const void* validateBuffer_ = nullptr;

protected:
    // What AsStringView shows when the value is not kept as text where it can be read.
    mutable std::string viewText_;
};

class TStringField : public TField {
public:
    explicit TStringField(int size = 20) : TField(ftString, size) {}
    std::string AsString() const override;
    std::string_view AsStringView() const override;
    void SetAsString(std::string_view value) override;
    std::int64_t AsLargeInt() const override;
    void SetAsInteger(std::int64_t value) override { SetAsString(std::to_string(value)); }
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override { SetAsString(value ? "T" : "F"); }
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    Variant AsVariant() const override;

protected:
    int DefaultWidth() const override { return Size(); }
};

class TNumericField : public TField {
public:
    using TField::TField;
    std::string DisplayFormat;
    std::string EditFormat;

protected:
    std::string GetText(bool displayText) const override;
};

class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TFieldType type = ftInteger);
    std::int64_t MinValue = 0;
    std::int64_t MaxValue = 0;
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    std::int64_t AsLargeInt() const override;
    void SetAsInteger(std::int64_t value) override;
    double AsFloat() const override { return static_cast<double>(AsLargeInt()); }
    void SetAsFloat(double value) override;
    bool AsBoolean() const override { return AsLargeInt() != 0; }
    void SetAsBoolean(bool value) override { SetAsInteger(value ? 1 : 0); }
    Variant AsVariant() const override;

protected:
    int DefaultWidth() const override { return 11; }
    std::int64_t lowest_ = INT32_MIN;
    std::int64_t highest_ = INT32_MAX;
};

class TSmallintField : public TIntegerField {
public:
    TSmallintField();

protected:
    int DefaultWidth() const override { return 6; }
};
class TWordField : public TIntegerField {
public:
    TWordField();

protected:
    int DefaultWidth() const override { return 5; }
};
class TAutoIncField : public TIntegerField {
public:
    TAutoIncField() : TIntegerField(ftAutoInc) {}
};

class TFloatField : public TNumericField {
public:
    explicit TFloatField(TFieldType type = ftFloat) : TNumericField(type, 0) {}
    bool Currency = false;
    double MinValue = 0;
    double MaxValue = 0;
    int Precision = 15;
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    std::int64_t AsLargeInt() const override;
    void SetAsInteger(std::int64_t value) override { SetAsFloat(static_cast<double>(value)); }
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    Variant AsVariant() const override;

protected:
    std::string GetText(bool displayText) const override;
};

class TCurrencyField : public TFloatField {
public:
    TCurrencyField() : TFloatField(ftCurrency) { Currency = true; }
};

// Decimal amounts with four decimals, held as the currency's scaled integer (amount x 10000,
// rounded to the nearest, ties to even): read and written as a float, like a currency.
class TBCDField : public TNumericField {
public:
    TBCDField() : TNumericField(ftBCD, 0) {}
    bool Currency = false;
    double MinValue = 0;
    double MaxValue = 0;
    int Precision = 15;
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    std::int64_t AsLargeInt() const override;
    void SetAsInteger(std::int64_t value) override { SetAsFloat(static_cast<double>(value)); }
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    Variant AsVariant() const override;
    // The amount x 10000 as stored; false for an out-of-range amount (NaN, beyond int64).
    static bool ScaleAmount(double amount, std::int64_t& scaled);

protected:
    std::string GetText(bool displayText) const override;
};

class TBooleanField : public TField {
public:
    TBooleanField() : TField(ftBoolean, 0) {}
    // "True;False" by default; the text of each value is the part before or after ";".
    std::string DisplayValues = "True;False";
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    std::int64_t AsLargeInt() const override { return AsBoolean() ? 1 : 0; }
    void SetAsInteger(std::int64_t value) override { SetAsBoolean(value != 0); }
    Variant AsVariant() const override;

protected:
    int DefaultWidth() const override { return 5; }
};

class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TFieldType type = ftDateTime) : TField(type, 0) {}
    std::string DisplayFormat;
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    double AsFloat() const override { return AsDateTime(); }
    void SetAsFloat(double value) override { SetAsDateTime(value); }
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    Variant AsVariant() const override;

protected:
    int DefaultWidth() const override { return 18; }
    std::string GetText(bool displayText) const override;
};
class TDateField : public TDateTimeField {
public:
    TDateField() : TDateTimeField(ftDate) {}

protected:
    int DefaultWidth() const override { return 10; }
};
class TTimeField : public TDateTimeField {
public:
    TTimeField() : TDateTimeField(ftTime) {}

protected:
    int DefaultWidth() const override { return 10; }
};

// Raw bytes held in the row: AsString gives and takes the bytes.
class TBinaryField : public TField {
public:
    using TField::TField;
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    Variant AsVariant() const override;
};
class TBytesField : public TBinaryField {
public:
    explicit TBytesField(int size = 16) : TBinaryField(ftBytes, size) {}
};
class TVarBytesField : public TBinaryField {
public:
    explicit TVarBytesField(int size = 16) : TBinaryField(ftVarBytes, size) {}
};

class TBlobField : public TField {
public:
    explicit TBlobField(TFieldType type = ftBlob) : TField(type, 0) {}
    std::string AsString() const override;
    void SetAsString(std::string_view value) override;
    Variant AsVariant() const override;
    void LoadFromStream(class TStream& stream);
    void SaveToStream(class TStream& stream) const;
};
// Memo and formatted memo (ftFmtMemo): text blobs that keep their own type.
class TMemoField : public TBlobField {
public:
    explicit TMemoField(TFieldType type = ftMemo) : TBlobField(type) {}
};
class TGraphicField : public TBlobField {
public:
    TGraphicField() : TBlobField(ftGraphic) {}
};

// A field object of the class that serves `type` (nullptr for types the layer does not know).
std::unique_ptr<TField> NewField(TFieldType type, int size);

// The fields of a data set, in order; the data set owns them.
class TFields {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TField* operator[](int i) const { return items_.at(static_cast<std::size_t>(i)).get(); }
    TField* FindField(std::string_view name) const;    // ignores case
    TField* FieldByName(std::string_view name) const;  // "Field '%s' not found"
    int IndexOf(const TField* field) const;
    void Add(std::unique_ptr<TField> field);
    void Insert(int index, std::unique_ptr<TField> field);
    std::unique_ptr<TField> Remove(TField* field);
    void Clear() { items_.clear(); }
    void Move(int from, int to);

private:
    std::vector<std::unique_ptr<TField>> items_;
};

class TFieldDef {
public:
    TFieldDef() = default;
    TFieldDef(std::string name, TFieldType type, int size, bool required)
        : Name(std::move(name)), DataType(type), Size(size), Required(required) {}
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    int Precision = 0;
    bool ReadOnly = false;
    int FieldNo = 0;
    // A field object for this definition, placed in `dataSet` (which owns it).
    TField* CreateField(TDataSet& dataSet) const;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet* dataSet = nullptr) : dataSet_(dataSet) {}
    int Count() const { return static_cast<int>(items_.size()); }
    TFieldDef& operator[](int i) { return items_.at(static_cast<std::size_t>(i)); }
    const TFieldDef& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }
    TFieldDef& Add(std::string name, TFieldType type, int size = 0, bool required = false);
    int IndexOf(std::string_view name) const;                      // ignores case
    const TFieldDef* Find(std::string_view name) const;            // nullptr when missing
    const TFieldDef& FieldDefByName(std::string_view name) const;  // "Field '%s' not found"
    void Delete(int i);
    void Clear() { items_.clear(); }
    void Assign(const TFieldDefs& other) { items_ = other.items_; }
    // Lets the data set rebuild its definitions (a closed data set that knows its structure).
    void Update();
    bool Updated = false;

private:
    TDataSet* dataSet_;
    std::vector<TFieldDef> items_;
};

enum TIndexOption : unsigned {
    ixPrimary = 1,
    ixUnique = 2,
    ixDescending = 4,
    ixCaseInsensitive = 8,
    ixExpression = 16,
    ixNonMaintained = 32
};
using TIndexOptions = unsigned;

class TIndexDef {
public:
    TIndexDef() = default;
    TIndexDef(std::string name, std::string fields, TIndexOptions options)
        : Name(std::move(name)), Fields(std::move(fields)), Options(options) {}
    std::string Name;
    std::string Fields;
    TIndexOptions Options = 0;
    std::string DescFields;
    std::string CaseInsFields;
    std::string Source;
};

class TIndexDefs {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    TIndexDef& operator[](int i) { return items_.at(static_cast<std::size_t>(i)); }
    const TIndexDef& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }
    TIndexDef& Add(std::string name, std::string fields, TIndexOptions options = 0);
    int IndexOf(std::string_view name) const;  // ignores case
    const TIndexDef* Find(std::string_view name) const;
    void Delete(int i);
    void Clear() { items_.clear(); }
    void Assign(const TIndexDefs& other) { items_ = other.items_; }
    bool Updated = false;

private:
    std::vector<TIndexDef> items_;
};

// Splits a field-name list at ";" as the class library does (blank names at the end dropped).
std::vector<std::string> SplitFieldNames(std::string_view names);
