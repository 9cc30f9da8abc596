/*
 * Holds a report value as a kind with a text or a number beside it. Numbers, booleans and dates
 * share one double, so AsFloat and AsBoolean parse only when the kind is Text and otherwise read
 * that double, which a null leaves at 0.
 */
#include "platform/report/ReportValue.h"

#include <cmath>

#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"

TfrValue TfrValue::Text(std::string text) {
    TfrValue v;
    v.kind_ = Kind::Text;
    v.text_ = std::move(text);
    return v;
}

TfrValue TfrValue::Float(double value) {
    TfrValue v;
    v.kind_ = Kind::Float;
    v.number_ = value;
    return v;
}

TfrValue TfrValue::Integer(std::int64_t value) {
    TfrValue v;
    v.kind_ = Kind::Integer;
    // A double holds whole numbers exactly up to 2^53; beyond that the value may be rounded.
    v.number_ = static_cast<double>(value);
    return v;
}

TfrValue TfrValue::Boolean(bool value) {
    TfrValue v;
    v.kind_ = Kind::Boolean;
    v.number_ = value ? 1 : 0;
    return v;
}

TfrValue TfrValue::Date(TDateTime value) {
    TfrValue v;
    v.kind_ = Kind::Date;
    v.number_ = value;
    return v;
}

std::string TfrValue::AsText() const {
    switch (kind_) {
        case Kind::Null:
            return {};
        case Kind::Text:
            return text_;
        case Kind::Boolean:
            return number_ != 0 ? "1" : "0";
        case Kind::Integer:
            return IntToStr(static_cast<std::int64_t>(number_));
        case Kind::Float:
            return FloatToStr(number_);
        case Kind::Date:
            // A date whose time part is 0, that is midnight, prints without a time.
            return TimeOf(number_) == 0 ? DateToStr(number_) : DateTimeToStr(number_);
    }
    return {};
}

double TfrValue::AsFloat() const {
    if (kind_ == Kind::Text) {
        double result = 0;
        std::string t = Trim(text_);
        return TryStrToFloat(t, result) ? result : 0;
    }
    return number_;
}

// The text "2" is true, while "0" and a text that is neither "true" nor a number are false; a null
// is false through its 0.
bool TfrValue::AsBoolean() const {
    if (kind_ == Kind::Text) {
        std::string t = Trim(text_);
        if (SameText(t, "true")) return true;
        double d = 0;
        return TryStrToFloat(t, d) && d != 0;
    }
    return number_ != 0;
}
