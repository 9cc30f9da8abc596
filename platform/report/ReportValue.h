// The value of a report expression: what a field, a variable or a function gives. Texts are
// Windows-1252 like every text of the program; dates are TDateTime with their own kind so that
// a display format or a date function can tell them from plain numbers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/DateTime.h"

class TfrValue {
public:
    enum class Kind { Null, Boolean, Integer, Float, Date, Text };

    TfrValue() = default;
    static TfrValue Text(std::string text);
    static TfrValue Float(double value);
    static TfrValue Integer(std::int64_t value);
    static TfrValue Boolean(bool value);
    static TfrValue Date(TDateTime value);

    Kind GetKind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    bool IsNumber() const {
        return kind_ == Kind::Integer || kind_ == Kind::Float || kind_ == Kind::Boolean;
    }
    bool IsText() const { return kind_ == Kind::Text; }

    // Texts as the report prints them without a display format: integers plainly, floats with
    // FloatToStr, dates as short dates (with the time when there is one), booleans "1"/"0"
    // (templates test them with IF), null as "".
    std::string AsText() const;
    // Numbers of a text follow the program's decimal separator; a text that is no number is 0.
    double AsFloat() const;
    bool AsBoolean() const;

private:
    Kind kind_ = Kind::Null;
    std::string text_;
    double number_ = 0;
};
