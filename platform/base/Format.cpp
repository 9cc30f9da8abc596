/*
 * Builds text by walking the format once, copying plain characters and replacing each % item with
 * its argument. An item is read as an optional index, a left flag, a width, a precision and a type
 * letter; the type is checked against the kind of value FormatArg holds, the value becomes text,
 * and Pad brings it to the width. A counter picks the next argument, and whatever does not fit
 * ends in Bad, which raises.
 */
#include "platform/base/Format.h"

#include <cstdint>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"

namespace {

std::string Pad(std::string s, int width, bool left) {
    // Width is a minimum counted in bytes; longer text passes through uncut.
    if (width > 0 && static_cast<int>(s.size()) < width) {
        std::string fill(static_cast<std::size_t>(width) - s.size(), ' ');
        s = left ? s + fill : fill + s;
    }
    return s;
}

[[noreturn]] void Bad(std::string_view format) {
    throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

}  // namespace

std::string Format(std::string_view format, std::initializer_list<FormatArg> list) {
    std::vector<const FormatArg*> args;
    // Pointers suffice because the list's array lives until the caller's full expression ends.
    for (const FormatArg& a : list) args.push_back(&a);
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i >= format.size()) Bad(format);
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        // [index ":"] ["-"] [width] ["." precision] type
        auto readNumber = [&](int& value) {
            bool any = false;
            value = 0;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
                value = value * 10 + (format[i++] - '0');
                any = true;
            }
            return any;
        };
        int n = 0;
        std::size_t mark = i;
        // Digits are an index only when a colon follows; otherwise they are reread as the width.
        // In "%5d" the 5 is read, no colon comes, and i goes back to mark.
        if (readNumber(n) && i < format.size() && format[i] == ':') {
            // The index also moves the counter: "%1:s %s" takes arguments 1 and then 2, counted
            // from 0.
            next = static_cast<std::size_t>(n);
            ++i;
        } else {
            i = mark;
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') left = true, ++i;
        int width = 0, precision = -1;
        readNumber(width);
        if (i < format.size() && format[i] == '.') {
            ++i;
            // A point without digits means precision 0, not the default, because readNumber resets
            // the value first.
            readNumber(precision);
        }
        if (i >= format.size() || next >= args.size()) Bad(format);
        // Setting this bit turns capital letters into small ones, so "%X" and "%x" share a case
        // and both give capital digits.
        char type = static_cast<char>(format[i] | 0x20);
        const auto& v = args[next++]->Value();
        std::string text;
        switch (type) {
            case 's':
                if (!std::holds_alternative<std::string>(v)) Bad(format);
                text = std::get<std::string>(v);
                if (precision >= 0 && static_cast<int>(text.size()) > precision)
                    text.resize(static_cast<std::size_t>(precision));
                break;
            case 'd':
            case 'u':
            case 'x': {
                if (!std::holds_alternative<std::int64_t>(v)) Bad(format);
                std::int64_t value = std::get<std::int64_t>(v);
                if (type == 'x') {
                    // Arguments are all held in 64 bits, so a negative that fits 32 is cut back to
                    // 8 digits: -1 gives FFFFFFFF, not sixteen F's.
                    text = IntToHex(value < 0 && value >= INT32_MIN ? static_cast<std::uint32_t>(value)
                                                               : static_cast<std::uint64_t>(value),
                                    precision < 0 ? 0 : precision);
                } else {
                    bool negative = value < 0;
                    text = std::to_string(negative ? -value : value);
                    // Precision is a minimum digit count that leaves the sign out: -5 under "%.3d"
                    // becomes "005", then "-005".
                    if (precision > static_cast<int>(text.size()))
                        text.insert(0, static_cast<std::size_t>(precision) - text.size(), '0');
                    if (negative) text.insert(0, "-");
                }
                break;
            }
            case 'f':
            case 'n':
            case 'm':
            case 'g':
            case 'e': {
                // Integers are accepted here too and widened to double; text is refused.
                double value;
                if (std::holds_alternative<double>(v))
                    value = std::get<double>(v);
                else if (std::holds_alternative<std::int64_t>(v))
                    value = static_cast<double>(std::get<std::int64_t>(v));
                else
                    Bad(format);
                // For f, n and m the precision counts decimals; for g and e it counts significant
                // digits, with at least three exponent digits, so 1e20 under "%g" gives "1E020".
                if (type == 'f')
                    text = FloatToStrF(value, TFloatFormat::ffFixed, 15, precision < 0 ? 2 : precision);
                else if (type == 'n')
                    text = FloatToStrF(value, TFloatFormat::ffNumber, 15, precision < 0 ? 2 : precision);
                else if (type == 'm')
                    text = FloatToStrF(value, TFloatFormat::ffCurrency, 15,
                                       precision < 0 ? FormatSettings.CurrencyDecimals : precision);
                else if (type == 'g')
                    text = FloatToStrF(value, TFloatFormat::ffGeneral, precision < 0 ? 15 : precision, 3);
                else
                    text = FloatToStrF(value, TFloatFormat::ffExponent, precision < 0 ? 15 : precision, 3);
                break;
            }
            default:
                Bad(format);
        }
        out += Pad(std::move(text), width, left);
    }
    return out;
}
