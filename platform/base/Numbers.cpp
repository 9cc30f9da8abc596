/*
 * Converts numbers to text and back by the settings passed in. On output a double becomes a
 * Decimal in ToDecimal, RoundDecimals cuts it to the places wanted, and GeneralText, FloatToStrF
 * or ApplySection lays the digits out. FormatFloat adds a mask step: it splits the mask into
 * sections, picks one by the value's sign or zero, scans it and hands it to ApplySection. On
 * input, integers go through ParseInteger and floating-point text through TryStrToFloat; the Try
 * forms return false on failure, the Def forms a fallback, and the plain ones raise EConvertError.
 */
#include "platform/base/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Format.h"

namespace {

// A value as decimal digits: value = sign 0.d1d2d3... x 10^exponent; no trailing zeros in
// `digits`, and zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    // Places the point relative to the first digit: 123.45 is "12345" with 3, 1200 is "12" with 4,
    // and 0.00012 is "12" with -3.
    int exponent = 0;
    bool special = false;  // NaN or infinity: `digits` holds the text
};

// Declared ahead because ToDecimal uses it before its definition.
void RoundDecimals(Decimal& d, int decimals);

// The significant digits of a positive finite value, correctly rounded to `count` digits
// (trailing zeros kept), with its decimal exponent.
Decimal ScientificDigits(double value, int count) {
    // A double's exact expansion has at most 767 significant digits.
    char buf[800];
    // One digit stands before the point in this notation, so count - 1 decimals give count digits
    // in all.
    auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, count - 1);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    Decimal d;
    std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') d.digits += text[i];
    int exp10 = 0;
    // from_chars refuses a leading '+', so it is skipped together with the 'e'; a '-' is left in
    // place for it to read.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exp10);
    // The text has one digit before the point and Decimal has none, hence the extra one: 1234.5 is
    // written 1.2345e+03 and gets exponent 4.
    d.exponent = exp10 + 1;
    return d;
}

// The decimal digits of a value: its exact binary value rounded once, half away from zero, to
// `precision` significant digits, as the class library's conversion takes them. Rounding a
// shorter expansion a second time would move values such as 15289717781154.849609375 across a
// half.
Decimal ToDecimal(double value, int precision) {
    if (std::isnan(value)) return {false, "NAN", 0, true};
    if (std::isinf(value)) return {value < 0, value < 0 ? "-INF" : "INF", 0, true};
    const bool negative = std::signbit(value) && value != 0;
    // Both zeros return here with no digits and no sign, so -0.0 later prints as "0".
    if (value == 0) return {};
    // At most 18 digits are kept of the 25 probed, which guarantees that `rest` below is never
    // empty.
    precision = std::clamp(precision, 1, 18);
    // Twenty-five correctly rounded digits decide the kept ones unless what follows them reads
    // exactly 5000...: then only the exact expansion tells a half from a value beside it.
    constexpr int kProbe = 25;
    Decimal d = ScientificDigits(std::fabs(value), kProbe);
    const std::string_view rest =
        std::string_view(d.digits).substr(static_cast<std::size_t>(precision));
    // The probe is itself rounded, so a value just under a half can read as 5000... here. With all
    // 767 digits such a value shows 4999... and goes down, while a true half such as 2.5 at one
    // digit goes up to 3.
    if (rest.front() == '5' && rest.find_first_not_of('0', 1) == std::string_view::npos)
        d = ScientificDigits(std::fabs(value), 767);
    d.negative = negative;
    // The exponent cancels inside RoundDecimals, leaving exactly `precision` digits: 1234.5 at 3
    // has exponent 4, so decimals is -1, 4 - 1 digits stay, and the value reads 1230.
    RoundDecimals(d, precision - d.exponent);
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Rounds half away from zero to `decimals` places after the point.
void RoundDecimals(Decimal& d, int decimals) {
    if (d.special || d.digits.empty()) return;
    // The number of digits that survive. 2.345 to two places is "2345" with exponent 1, so 3 stay;
    // the next digit is 5 and the result is "235", or 2.35.
    int keep = d.exponent + decimals;
    if (keep >= static_cast<int>(d.digits.size())) return;
    // The first digit lies at least two places beyond the last one kept, so the value is below a
    // tenth of that place and becomes zero: 0.004 to one place has keep -1.
    if (keep < 0) {
        // Empty digits alone mark zero. The exponent and sign keep their old values, so callers
        // test `digits` before trusting either.
        d.digits.clear();
        return;
    }
    // With keep at 0 the first digit itself decides: 0.07 to one place drops its 7, finds nothing
    // left to raise, and gains a new "1" that reads 0.1.
    bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9')
            d.digits[static_cast<std::size_t>(i--)] = '0';
        // The carry ran off the front: 9.99 to one place goes from "99" to "00", then "100", and
        // exponent 2 makes it 10.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exponent += 1;
        } else {
            d.digits[static_cast<std::size_t>(i)]++;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// Positions outside the stored digits read as zero on both sides. Those after the end restore
// stripped zeros; negative ones are the zeros between the point and the first digit.
char DigitAt(const Decimal& d, int index) {
    return index >= 0 && index < static_cast<int>(d.digits.size())
               ? d.digits[static_cast<std::size_t>(index)]
               : '0';
}

// Integer digits of d ("0" when below one) and `decimals` fraction digits.
std::string IntegerDigits(const Decimal& d) {
    // A value below one has no digits before the point, yet callers expect at least one character;
    // ApplySection removes this "0" again where the mask does not require it.
    if (d.exponent <= 0 || d.digits.empty()) return "0";
    std::string s;
    for (int i = 0; i < d.exponent; ++i) s += DigitAt(d, i);
    return s;
}
std::string FractionDigits(const Decimal& d, int decimals) {
    std::string s;
    // For 0.05, "5" with exponent -1, two places read positions -1 and 0 and give "05".
    for (int i = 0; i < decimals; ++i) s += DigitAt(d, d.exponent + i);
    return s;
}

std::string Group(const std::string& integer, char separator) {
    std::string out;
    int n = static_cast<int>(integer.size());
    for (int i = 0; i < n; ++i) {
        out += integer[static_cast<std::size_t>(i)];
        // Counting the digits still to come sets the groups from the right: "1234567" gets its
        // separators after the 1 and the 4.
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += separator;
    }
    return out;
}

std::string ExponentText(int value, int minDigits, bool plusSign) {
    std::string s;
    if (value < 0)
        s += '-';
    else if (plusSign)
        s += '+';
    std::string n = std::to_string(std::abs(value));
    // The sign is left out of the minimum: 5 with three digits and a plus sign gives "+005".
    if (static_cast<int>(n.size()) < minDigits)
        n.insert(0, static_cast<std::size_t>(minDigits) - n.size(), '0');
    return s + n;
}

std::string GeneralText(const Decimal& d, int precision, int expDigits, char sep) {
    if (d.special) return d.digits;
    if (d.digits.empty()) return "0";
    std::string out = d.negative ? "-" : "";
    // Exponent form starts when the integer part needs more digits than the precision covers, or
    // when more than three zeros follow the point: 0.0001 has exponent -3 and is written out,
    // 0.00001 has -4 and becomes "1E-5".
    if (d.exponent > precision || d.exponent < -3) {
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += sep;
            out += d.digits.substr(1);
        }
        out += 'E';
        // Decimal counts from before the first digit and this notation from after it, hence the
        // minus one.
        out += ExponentText(d.exponent - 1, expDigits, false);
        return out;
    }
    if (d.exponent <= 0) {
        out += '0';
        out += sep;
        out.append(static_cast<std::size_t>(-d.exponent), '0');
        out += d.digits;
        return out;
    }
    out += IntegerDigits(d);
    // Trailing zeros are already stripped, so a whole number has no digits past its exponent and
    // gets no separator.
    if (static_cast<int>(d.digits.size()) > d.exponent) {
        out += sep;
        out += d.digits.substr(static_cast<std::size_t>(d.exponent));
    }
    return out;
}

// Leading blanks, a sign, then decimal digits or hexadecimal after "$", "x" or "0x"; nothing may
// follow the digits, not even a blank.
bool ParseInteger(std::string_view text, std::int64_t& result) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    if (i >= n) return false;
    bool negative = false;
    // One sign is taken; a second one reaches from_chars, which accepts no sign for an unsigned
    // type, so "+-5" fails.
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    int base = 10;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or a hexadecimal prefix with nothing behind it is not a number.
    if (i >= n) return false;
    std::uint64_t magnitude = 0;
    auto res = std::from_chars(text.data() + i, text.data() + n, magnitude, base);
    if (res.ec != std::errc() || res.ptr != text.data() + n) return false;
    // Unsigned hexadecimal may fill all 64 bits and is taken as a bit pattern: sixteen F's after
    // "$" give -1.
    if (base == 16 && !negative) {
        result = static_cast<std::int64_t>(magnitude);
        return true;
    }
    constexpr std::uint64_t kMax =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative range reaches one further than the positive, so -9223372036854775808 passes
    // while the same digits without the minus fail.
    if (magnitude > kMax + (negative ? 1 : 0)) return false;
    // Negating while still unsigned wraps by definition, so even the smallest value needs no
    // signed negation that would overflow.
    result =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// The power of ten of the first significant digit of a number written as digits, an optional
// "." and an optional exponent ("-0.00012e-3" gives -7); never called for zero, which is in
// range.
long long DecimalMagnitude(std::string_view number) {
    long long exponent = 0;
    const std::size_t e = number.find('e');
    if (e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (negative) digits.remove_prefix(1);
        // Capped so that a very long exponent cannot overflow.
        for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 100000LL);
        if (negative) exponent = -exponent;
        number = number.substr(0, e);
    }
    long long position = 0;  // power of ten of the digit being read
    const std::size_t point = number.find('.');
    long long intDigits = 0;
    for (char c : number.substr(0, point))
        if (c >= '0' && c <= '9') ++intDigits;
    for (char c : number) {
        if (c < '0' || c > '9') continue;
        // `position` holds the zeros passed so far. In "0.00012" there is one integer digit and
        // four zeros, so the 1 stands at 1 - 1 - 4 = -4; an exponent of -3 makes it -7.
        if (c != '0') return intDigits - 1 - position + exponent;
        ++position;
    }
    return 0;
}

// One section of a FormatFloat mask, scanned.
struct MaskSection {
    // A view into the caller's mask, walked again by ApplySection, so the mask has to outlive the
    // section.
    std::string_view text;
    int intPlaces = 0;  // "0" and "#" before the decimal point
    int intMin = 0;     // places from the first "0" to the decimal point
    int decMin = 0;     // places up to the last "0" after the point
    int decMax = 0;     // all places after the point
    bool thousands = false;
    bool scientific = false;
    // Counts the zeros after "E+" or "E-": the fewest digits the exponent is written with.
    int expDigits = 0;
    bool expPlus = false;
};

MaskSection ScanSection(std::string_view text) {
    MaskSection s;
    s.text = text;
    bool point = false;
    int firstZero = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'' || c == '"') {
            std::size_t end = text.find(c, i + 1);
            // Quoted places, commas and points do not count. A quote left open runs to the end of
            // the section.
            i = end == std::string_view::npos ? text.size() : end;
            continue;
        }
        if (s.scientific) continue;
        switch (c) {
            case '0':
            case '#':
                if (point) {
                    ++s.decMax;
                    // The last "0" sets the minimum, even past a "#": "0.00##" has decMin 2 and
                    // decMax 4.
                    if (c == '0') s.decMin = s.decMax;
                } else {
                    if (c == '0' && firstZero < 0) firstZero = s.intPlaces;
                    ++s.intPlaces;
                }
                break;
            case '.':
                point = true;
                break;
            case ',':
                s.thousands = true;
                break;
            case 'E':
            case 'e':
                // Without a sign right after it, the letter is ordinary text and gets copied to
                // the output.
                if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) {
                    s.scientific = true;
                    s.expPlus = text[i + 1] == '+';
                    for (std::size_t k = i + 2; k < text.size() && text[k] == '0'; ++k)
                        ++s.expDigits;
                }
                break;
            default:
                break;
        }
    }
    // A "#" after the first "0" is required too: "#,##0" needs one digit, "0##" needs three.
    s.intMin = firstZero < 0 ? 0 : s.intPlaces - firstZero;
    return s;
}

std::vector<std::string_view> SplitSections(std::string_view mask) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        char c = mask[i];
        // Inside a quotation just the same quote character ends it, so a semicolon or the other
        // kind of quote stays literal.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(mask.substr(start, i - start));
            start = i + 1;
        }
    }
    // The tail is added even when empty, so the result has at least one section and callers may
    // read the first without checking.
    sections.push_back(mask.substr(start));
    return sections;
}

std::string ApplySection(const MaskSection& s, Decimal d, bool withMinus,
                         const TFormatSettings& fs) {
    std::string integer, fraction, exponent;
    if (s.scientific) {
        int mantissaDigits = s.intPlaces > 0 ? s.intPlaces : 1;
        Decimal m = d;
        int exp10 = 0;
        if (!m.digits.empty()) {
            // The point moves to leave as many integer digits as the mask has places, and the
            // exponent makes up the difference: 12345 under "0.00E+00" has exponent 5, giving a
            // mantissa of 1.2345, rounded to 1.23, and E+04.
            exp10 = m.exponent - mantissaDigits;
            m.exponent = mantissaDigits;
            RoundDecimals(m, s.decMax);
            // 9.999 under "0.00E+00" rounds to 10.00, one digit too many; moving the point back
            // gives 1.00 with E+01.
            if (m.exponent > mantissaDigits) {  // rounding carried into a new digit
                exp10 += 1;
                m.exponent = mantissaDigits;
            }
        }
        integer = IntegerDigits(m);
        fraction = FractionDigits(m, s.decMax);
        exponent = ExponentText(exp10, s.expDigits, s.expPlus);
    } else {
        integer = IntegerDigits(d);
        fraction = FractionDigits(d, s.decMax);
    }
    // Optional decimals that are zero are dropped, down to the required ones.
    while (static_cast<int>(fraction.size()) > s.decMin && fraction.back() == '0')
        fraction.pop_back();
    // With no required integer place a lone zero disappears, so "#.00" writes 0.5 with nothing
    // before the separator.
    if (integer == "0" && s.intMin == 0) integer.clear();
    if (static_cast<int>(integer.size()) < s.intMin)
        integer.insert(0, static_cast<std::size_t>(s.intMin) - integer.size(), '0');

    std::string out = withMinus ? "-" : "";
    const int len = static_cast<int>(integer.size());
    int intSeen = 0, decSeen = 0;
    bool point = false, expDone = false;
    auto emitInteger = [&](int from, int to) {
        for (int p = from; p < to; ++p) {
            // A mask with more places than the number has digits yields negative positions, which
            // write nothing.
            if (p < 0) continue;
            out += integer[static_cast<std::size_t>(p)];
            // Grouping follows the distance from the number's right end, not the place where the
            // comma stands in the mask.
            int left = len - 1 - p;
            if (s.thousands && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
        }
    };
    const std::string_view t = s.text;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '\'' || c == '"') {
            std::size_t end = t.find(c, i + 1);
            if (end == std::string_view::npos) end = t.size();
            out.append(t.substr(i + 1, end - i - 1));
            i = end;
            continue;
        }
        // After the exponent the rest is copied as it stands, including "0" and "#".
        if (expDone) {
            out += c;
            continue;
        }
        if ((c == '0' || c == '#') && !point) {
            // The first place also takes the digits the mask has no places for.
            int pos = len - s.intPlaces + intSeen;
            // 12345 under "##-##" has five digits for four places: the first place writes "12",
            // the second "3", and the result is "123-45".
            if (intSeen == 0) emitInteger(0, pos);
            emitInteger(pos, pos + 1);
            ++intSeen;
        } else if ((c == '0' || c == '#') && point) {
            // Places whose zeros were trimmed above write nothing.
            if (decSeen < static_cast<int>(fraction.size()))
                out += fraction[static_cast<std::size_t>(decSeen)];
            ++decSeen;
        } else if (c == '.') {
            if (!point) {
                // A mask such as ".00" has no integer place to write the digits, so they go out
                // here, before the separator.
                if (intSeen == 0) emitInteger(0, len);
                point = true;
                intSeen = s.intPlaces;
                // No decimals left means no separator either: 3 under "0.##" is "3".
                if (!fraction.empty()) out += fs.DecimalSeparator;
            }
        } else if (c == ',') {
            // A flag for grouping, not a character of the output.
        } else if ((c == 'E' || c == 'e') && s.scientific && i + 1 < t.size() &&
                   (t[i + 1] == '+' || t[i + 1] == '-')) {
            if (intSeen == 0 && !point) emitInteger(0, len);
            out += c;
            out += exponent;
            // The sign and zeros of the mask are stepped over because `exponent` already carries
            // both.
            i += 1;
            while (i + 1 < t.size() && t[i + 1] == '0') ++i;
            expDone = true;
        } else {
            out += c;
        }
    }
    if (intSeen == 0 && !point && s.intPlaces == 0 && !s.scientific) {
        // A mask without digit places still shows nothing of the number, as the class library.
    }
    return out;
}

}  // namespace

std::string IntToStr(std::int64_t value) {
    return std::to_string(value);
}

std::string IntToHex(std::uint64_t value, int digits) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
    std::string s(buf, res.ptr);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
    // `digits` is a minimum: 255 with 4 gives "00FF", and longer values are not cut.
    if (static_cast<int>(s.size()) < digits)
        s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
    return s;
}

bool TryStrToInt64(std::string_view text, std::int64_t& result) {
    return ParseInteger(text, result);
}

// `result` is written on success alone, so on false the caller's variable keeps what it had.
bool TryStrToInt(std::string_view text, int& result) {
    std::int64_t v;
    if (!ParseInteger(text, v)) return false;
    // The notation decides for values between 31 and 32 bits: "4294967295" is refused where its
    // hexadecimal form is read.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        // "$FFFFFFFF" is -1 as the class library reads hexadecimal into 32 bits.
        if (v > 0 && v <= 0xFFFFFFFFLL && text.find_first_of("$xX") != std::string_view::npos) {
            result = static_cast<int>(static_cast<std::uint32_t>(v));
            return true;
        }
        return false;
    }
    result = static_cast<int>(v);
    return true;
}

int StrToInt(std::string_view text) {
    int v;
    if (!TryStrToInt(text, v))
        throw EConvertError(Format("'%s' is not a valid integer value", {text}));
    return v;
}

std::int64_t StrToInt64(std::string_view text) {
    std::int64_t v;
    if (!TryStrToInt64(text, v))
        throw EConvertError(Format("'%s' is not a valid integer value", {text}));
    return v;
}

// Empty, malformed and out-of-range text all give the fallback, so a caller cannot tell them from
// a real value equal to it.
int StrToIntDef(std::string_view text, int fallback) {
    int v;
    return TryStrToInt(text, v) ? v : fallback;
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback) {
    std::int64_t v;
    return TryStrToInt64(text, v) ? v : fallback;
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
    // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 reads as 0.3.
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, fs);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs) {
    if (precision > 18) precision = 18;
    Decimal d = ToDecimal(value, precision);
    // NaN and infinity come back as bare text, without decimals, grouping or currency.
    if (d.special) return d.digits;
    switch (format) {
        case TFloatFormat::ffGeneral:
            // In the general and exponent formats `digits` is the minimum length of the exponent,
            // limited to 4; in the others it is the number of decimals.
            return GeneralText(d, precision, std::clamp(digits, 0, 4), fs.DecimalSeparator);
        case TFloatFormat::ffExponent: {
            std::string out = d.negative ? "-" : "";
            out += DigitAt(d, 0);
            out += fs.DecimalSeparator;
            // Stripped zeros are put back up to the precision: 1250 at three digits with three for
            // the exponent gives 1, 25 and E+003.
            for (int i = 1; i < precision; ++i) out += DigitAt(d, i);
            out += 'E';
            out +=
                ExponentText(d.digits.empty() ? 0 : d.exponent - 1, std::clamp(digits, 0, 4), true);
            return out;
        }
        case TFloatFormat::ffFixed:
        case TFloatFormat::ffNumber:
        case TFloatFormat::ffCurrency: {
            // More integer digits than the precision would have to be padded with invented zeros,
            // so the value takes exponent form, without grouping or currency: 1e15 at 15 has
            // exponent 16 and gives "1E15".
            if (d.exponent > precision) return GeneralText(d, precision, 0, fs.DecimalSeparator);
            // A negative count asks for the settings' own decimals, for currency alone; elsewhere
            // the clamp makes it 0.
            if (format == TFloatFormat::ffCurrency && digits < 0) digits = fs.CurrencyDecimals;
            digits = std::clamp(digits, 0, 18);
            RoundDecimals(d, digits);
            // Tested after rounding, so -0.001 with two decimals has no digits left and prints
            // zero without a minus.
            bool negative = d.negative && !d.digits.empty();
            std::string integer = IntegerDigits(d);
            if (format != TFloatFormat::ffFixed) integer = Group(integer, fs.ThousandSeparator);
            std::string number = integer;
            if (digits > 0) {
                number += fs.DecimalSeparator;
                number += FractionDigits(d, digits);
            }
            if (format != TFloatFormat::ffCurrency) return (negative ? "-" : "") + number;
            const std::string& cur = fs.CurrencyString;
            if (!negative) {
                // Numbers other than 0 to 2 are handled as 3.
                switch (fs.CurrencyFormat) {
                    case 0:
                        return cur + number;
                    case 1:
                        return number + cur;
                    case 2:
                        return cur + " " + number;
                    default:
                        return number + " " + cur;
                }
            }
            // The sign is written by the layout chosen here, since `number` holds none; numbers
            // other than 0 to 14 are handled as 15.
            switch (fs.NegCurrFormat) {
                case 0:
                    return "(" + cur + number + ")";
                case 1:
                    return "-" + cur + number;
                case 2:
                    return cur + "-" + number;
                case 3:
                    return cur + number + "-";
                case 4:
                    return "(" + number + cur + ")";
                case 5:
                    return "-" + number + cur;
                case 6:
                    return number + "-" + cur;
                case 7:
                    return number + cur + "-";
                case 8:
                    return "-" + number + " " + cur;
                case 9:
                    return "-" + cur + " " + number;
                case 10:
                    return number + " " + cur + "-";
                case 11:
                    return cur + " " + number + "-";
                case 12:
                    return cur + " -" + number;
                case 13:
                    return number + "- " + cur;
                case 14:
                    return "(" + cur + " " + number + ")";
                default:
                    return "(" + number + " " + cur + ")";
            }
        }
    }
    return {};
}

std::string FormatFloat(std::string_view mask, double value, const TFormatSettings& fs) {
    if (mask.empty()) return FloatToStr(value, fs);
    Decimal d = ToDecimal(value, 15);
    if (d.special) return d.digits;
    std::vector<std::string_view> sections = SplitSections(mask);
    // An empty section counts as absent: with "0.00;;0" a negative value uses the first section
    // and gets a minus.
    auto has = [&](std::size_t i) { return i < sections.size() && !sections[i].empty(); };
    std::size_t index = 0;
    if (d.digits.empty() && has(2))
        index = 2;
    else if (d.negative && has(1))
        index = 1;
    MaskSection section = ScanSection(sections[index]);
    // Rounding waits for the section because its places set the decimals. A scientific section
    // rounds its mantissa in ApplySection instead.
    if (!section.scientific) RoundDecimals(d, section.decMax);
    if (d.digits.empty() && index != 2) {
        // Rounded to zero: the zero section when there is one, else no minus sign.
        if (has(2)) {
            index = 2;
            section = ScanSection(sections[2]);
        } else if (index == 1) {
            // -0.001 under "0.00;(0.00)" starts in the second section, rounds to zero and comes
            // back to the first, losing its parentheses.
            index = 0;
            section = ScanSection(sections[0]);
        }
    }
    // The minus is added for the first section alone; a negative section brings its own sign, so
    // -5 under "0.00;(0.00)" gets parentheses and no minus.
    bool minus = d.negative && !d.digits.empty() && index == 0;
    return ApplySection(section, d, minus, fs);
}

std::string CurrToStr(double value, const TFormatSettings& fs) {
    Decimal d = ToDecimal(value, 15);
    RoundDecimals(d, 4);
    // After rounding to four places the smallest value left is 0.0001, which GeneralText writes
    // out; on the large side 19 keeps up to 19 integer digits out of exponent form.
    return GeneralText(d, 19, 0, fs.DecimalSeparator);
}

bool TryStrToFloat(std::string_view text, double& result, const TFormatSettings& fs) {
    std::size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    // The input rewritten in the form from_chars reads: a point as separator, a small "e" and no
    // plus signs.
    std::string normal;
    bool digits = false, point = false, exp = false;
    for (std::size_t k = i; k < n; ++k) {
        char c = text[k];
        if (c >= '0' && c <= '9') {
            normal += c;
            digits = true;
        } else if ((c == '+' || c == '-') &&
                   (k == i || (exp && (text[k - 1] == 'e' || text[k - 1] == 'E')))) {
            // A sign is accepted at the start or right after the exponent letter; a plus is
            // dropped, since from_chars refuses a leading one.
            if (c == '-') normal += c;
        } else if (c == fs.DecimalSeparator && !point && !exp) {
            // Thousands separators are not accepted, so with a comma as decimal separator
            // "1.234,5" fails at its point.
            normal += '.';
            point = true;
        } else if ((c == 'e' || c == 'E') && digits && !exp) {
            normal += 'e';
            exp = true;
            if (k + 1 >= n) return false;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    double v = 0;
    auto res = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    // Catches an exponent left without digits: "5e+" becomes "5e", of which from_chars reads just
    // the 5.
    if (res.ptr != normal.data() + normal.size()) return false;
    // from_chars reports too large and too small alike, so the place of the first significant
    // digit tells them apart: "1e400" gives 400 and fails, "1e-400" gives -400 and becomes zero.
    if (res.ec == std::errc::result_out_of_range) {
        // Too large for a double is an error; too small is zero, as the class library has it.
        if (DecimalMagnitude(normal) > 0) return false;
        v = normal.front() == '-' ? -0.0 : 0.0;
    }
    result = v;
    return true;
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
    double v;
    if (!TryStrToFloat(text, v, fs))
        throw EConvertError(Format("'%s' is not a valid floating point value", {text}));
    return v;
}

// The fallback also answers for text too large for a double, while text too small for one gives
// zero.
double StrToFloatDef(std::string_view text, double fallback, const TFormatSettings& fs) {
    double v;
    return TryStrToFloat(text, v, fs) ? v : fallback;
}
