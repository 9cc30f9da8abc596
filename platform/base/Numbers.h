// Numbers and their texts with the class library's rules. Nothing here depends on the C locale:
// the separators come from the format settings passed in (the program's by default).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/FormatSettings.h"

std::string IntToStr(std::int64_t value);
// Upper-case hexadecimal, zero-padded to at least `digits` characters.
std::string IntToHex(std::uint64_t value, int digits);

// Integers: optional leading blanks, sign, decimal digits or "$"/"x"/"0x" hexadecimal; a
// trailing blank makes the text no integer.
bool TryStrToInt(std::string_view text, int& result);
bool TryStrToInt64(std::string_view text, std::int64_t& result);
// Raise EConvertError "'%s' is not a valid integer value".
int StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);
int StrToIntDef(std::string_view text, int fallback);
std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// General format with 15 significant digits (the exact value rounded once, half away from
// zero): "0,3", "1E15", "1,5E-5".
std::string FloatToStr(double value, const TFormatSettings& fs = FormatSettings);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs = FormatSettings);
// Masks: sections "positive;negative;zero", "0" and "#" digit places, "." the decimal point,
// "," anywhere for thousands grouping, "E+"/"E-" exponents, quoted literals. Values are taken
// to 15 significant digits and then rounded half away from zero to the mask's decimals.
std::string FormatFloat(std::string_view mask, double value,
                        const TFormatSettings& fs = FormatSettings);
// Currency values hold four decimals.
std::string CurrToStr(double value, const TFormatSettings& fs = FormatSettings);

// Decimal numbers with the settings' decimal separator and an optional exponent; no thousands.
// A value beyond the range of a double is no number; one too small for it is zero.
bool TryStrToFloat(std::string_view text, double& result,
                   const TFormatSettings& fs = FormatSettings);
// Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view text, const TFormatSettings& fs = FormatSettings);
double StrToFloatDef(std::string_view text, double fallback,
                     const TFormatSettings& fs = FormatSettings);
