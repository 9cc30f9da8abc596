// The class library's variant as the data-access layer needs it: empty, null, Boolean, integer,
// double, date, text (Windows-1252) and arrays of variants (key values of FindKey, Locate and
// Lookup). Conversions between kinds follow the program's format settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/DateTime.h"

enum class TVarType {
    varEmpty,
    varNull,
    varBoolean,
    varInteger,
    varDouble,
    varDate,
    varString,
    varArray
};

class Variant {
public:
    Variant() = default;
    Variant(bool v) : type_(TVarType::varBoolean), int_(v ? 1 : 0) {}
    Variant(int v) : type_(TVarType::varInteger), int_(v) {}
    Variant(long v) : type_(TVarType::varInteger), int_(v) {}
    Variant(long long v) : type_(TVarType::varInteger), int_(v) {}
    Variant(double v) : type_(TVarType::varDouble), double_(v) {}
    Variant(const char* v) : type_(TVarType::varString), string_(v) {}
    Variant(std::string_view v) : type_(TVarType::varString), string_(v) {}
    Variant(std::string v) : type_(TVarType::varString), string_(std::move(v)) {}

    static Variant Null();
    static Variant FromDate(TDateTime value);
    // A one-dimensional array; `dimensions` above 1 only marks a multi-dimensional array, which
    // the callers refuse.
    static Variant Array(std::vector<Variant> items, int dimensions = 1);

    TVarType Type() const { return type_; }
    bool IsNull() const { return type_ == TVarType::varNull; }
    bool IsEmpty() const { return type_ == TVarType::varEmpty; }
    // The class library's VarIsNull or VarIsEmpty: no value at all.
    bool IsNullOrEmpty() const { return IsNull() || IsEmpty(); }
    bool IsArray() const { return type_ == TVarType::varArray; }
    int ArrayDimCount() const { return IsArray() ? dimensions_ : 0; }
    int ArrayCount() const { return static_cast<int>(items_.size()); }
    const Variant& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }
    const std::vector<Variant>& Items() const { return items_; }

    // Conversions; text is read with the program's format settings. A value that cannot be
    // converted raises EVariantError "Could not convert variant of type (%s) into type (%s)".
    std::string ToString() const;
    std::int64_t ToInt64() const;
    int ToInt() const { return static_cast<int>(ToInt64()); }
    double ToDouble() const;
    bool ToBool() const;
    TDateTime ToDateTime() const;

    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    TVarType type_ = TVarType::varEmpty;
    std::int64_t int_ = 0;
    double double_ = 0;
    std::string string_;
    std::vector<Variant> items_;
    int dimensions_ = 0;
};

const char* VarTypeName(TVarType type);
