/*
 * Builds tagged values and converts them between text, numbers, booleans and dates. The type tag
 * decides which member holds the value: booleans and integers share the integer member, doubles
 * and dates the double one. A conversion switches on the tag and either returns a result or ends
 * in CannotConvert, which throws EVariantError. Equality of two different types is built on these
 * same conversions.
 */
#include "platform/db/Variant.h"

#include <cmath>

#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DBErrors.h"

// Null is a type apart from Empty: the conversions below throw on Null, while Empty gives "", 0 or
// false.
Variant Variant::Null() {
    Variant v;
    v.type_ = TVarType::varNull;
    return v;
}

Variant Variant::FromDate(TDateTime value) {
    Variant v;
    v.type_ = TVarType::varDate;
    v.double_ = value;
    return v;
}

// The dimension count is stored as given, without a check against the number of items.
Variant Variant::Array(std::vector<Variant> items, int dimensions) {
    Variant v;
    v.type_ = TVarType::varArray;
    v.items_ = std::move(items);
    v.dimensions_ = dimensions;
    return v;
}

const char* VarTypeName(TVarType type) {
    switch (type) {
        case TVarType::varEmpty:
            return "Empty";
        case TVarType::varNull:
            return "Null";
        case TVarType::varBoolean:
            return "Boolean";
        case TVarType::varInteger:
            return "Integer";
        case TVarType::varDouble:
            return "Double";
        case TVarType::varDate:
            return "Date";
        case TVarType::varString:
            return "String";
        case TVarType::varArray:
            return "Array";
    }
    return "Unknown";
}

namespace {
// Being noreturn, it lets the conversions end on this call without a return value.
[[noreturn]] void CannotConvert(TVarType from, TVarType to) {
    throw EVariantError(Format("Could not convert variant of type (%s) into type (%s)",
                               {VarTypeName(from), VarTypeName(to)}));
}
}  // namespace

std::string Variant::ToString() const {
    switch (type_) {
        case TVarType::varEmpty:
            return "";
        case TVarType::varNull:
            // No break is needed: the call throws, so control can't run on into the boolean case.
            CannotConvert(type_, TVarType::varString);
        case TVarType::varBoolean:
            return int_ ? "True" : "False";
        case TVarType::varInteger:
            return IntToStr(int_);
        case TVarType::varDouble:
            return FloatToStr(double_);
        case TVarType::varDate: {
            // The whole-number test must come first, since 0 passes both tests and is to show as a
            // date. So 2.0 gives a date alone, 0.75 a time alone (18:00) and 2.75 both.
            if (double_ == std::trunc(double_)) return DateToStr(double_);
            if (std::trunc(double_) == 0) return TimeToStr(double_);
            return DateTimeToStr(double_);
        }
        case TVarType::varString:
            return string_;
        case TVarType::varArray:
            break;
    }
    CannotConvert(type_, TVarType::varString);
}

std::int64_t Variant::ToInt64() const {
    switch (type_) {
        case TVarType::varEmpty:
            return 0;
        case TVarType::varBoolean:
        case TVarType::varInteger:
            return int_;
        case TVarType::varDouble:
        case TVarType::varDate:
            // Rounds to the nearest, halves away from zero: 2.5 gives 3 and -2.5 gives -3. A date
            // with a time after noon therefore gives the next day's number.
            return static_cast<std::int64_t>(std::llround(double_));
        case TVarType::varString: {
            std::int64_t r = 0;
            // Integer parsing goes first because a double can't hold every integer above 2^53;
            // text such as "2.5" takes the float path and is rounded.
            if (TryStrToInt64(string_, r)) return r;
            double d = 0;
            if (TryStrToFloat(string_, d)) return static_cast<std::int64_t>(std::llround(d));
            break;
        }
        default:
            break;
    }
    CannotConvert(type_, TVarType::varInteger);
}

double Variant::ToDouble() const {
    switch (type_) {
        case TVarType::varEmpty:
            return 0;
        case TVarType::varBoolean:
        case TVarType::varInteger:
            return static_cast<double>(int_);
        case TVarType::varDouble:
        case TVarType::varDate:
            return double_;
        case TVarType::varString: {
            double d = 0;
            if (TryStrToFloat(string_, d)) return d;
            break;
        }
        default:
            break;
    }
    CannotConvert(type_, TVarType::varDouble);
}

bool Variant::ToBool() const {
    switch (type_) {
        case TVarType::varEmpty:
            return false;
        case TVarType::varBoolean:
        case TVarType::varInteger:
            return int_ != 0;
        case TVarType::varDouble:
        case TVarType::varDate:
            return double_ != 0;
        case TVarType::varString:
            // Text counts as a boolean if it is True or False in any case, or an integer, where
            // nonzero means true; other text throws.
            if (SameText(string_, "True")) return true;
            if (SameText(string_, "False")) return false;
            {
                std::int64_t r = 0;
                if (TryStrToInt64(string_, r)) return r != 0;
            }
            break;
        default:
            break;
    }
    CannotConvert(type_, TVarType::varBoolean);
}

TDateTime Variant::ToDateTime() const {
    switch (type_) {
        case TVarType::varEmpty:
            return 0;
        case TVarType::varInteger:
            return static_cast<double>(int_);
        case TVarType::varDouble:
        case TVarType::varDate:
            return double_;
        case TVarType::varString: {
            TDateTime d = 0;
            if (TryStrToDateTime(string_, d)) return d;
            break;
        }
        default:
            break;
    }
    CannotConvert(type_, TVarType::varDate);
}

bool Variant::operator==(const Variant& other) const {
    if (type_ != other.type_) {
        // Keeps Null and arrays away from the conversions below, which would throw on them. Null
        // and Empty are thus unequal to each other.
        if (IsNullOrEmpty() || other.IsNullOrEmpty() || IsArray() || other.IsArray()) return false;
        // With one string, the texts are compared exactly: integer 1 equals "1" but not "1.0", and
        // boolean true equals "True" but not "true".
        if (type_ == TVarType::varString || other.type_ == TVarType::varString)
            return ToString() == other.ToString();
        // Boolean true equals integer 1 here, and a date equals a double of the same value.
        return ToDouble() == other.ToDouble();
    }
    switch (type_) {
        case TVarType::varEmpty:
        case TVarType::varNull:
            // Two Nulls are equal, unlike in SQL.
            return true;
        case TVarType::varBoolean:
        case TVarType::varInteger:
            return int_ == other.int_;
        case TVarType::varDouble:
        case TVarType::varDate:
            return double_ == other.double_;
        case TVarType::varString:
            return string_ == other.string_;
        case TVarType::varArray:
            // Compares the item counts, then the items pairwise through this same operator, so
            // integer 1 and "1" match inside arrays too.
            return items_ == other.items_;
    }
    return false;
}
