/*
 * Checks conversions between numbers and text in both directions, by tables of fixed examples and,
 * for floats to text, by an independent model. Expand gives the exact decimal digits of a double,
 * KeepDigits rounds them in place, and the two Model functions lay them out for comparison with
 * FormatFloat and FloatToStr over 100000 seeded values. The rounding order matters: first to 15
 * significant digits, then to the decimals asked for. Expected numbers use a decimal comma unless
 * the invariant settings are passed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"

namespace {
struct FloatCase {
    const char* mask;
    double value;
    const char* expected;
};
class FormatFloatCases : public ::testing::TestWithParam<FloatCase> {};
}  // namespace

TEST_P(FormatFloatCases, Formats) {
    const FloatCase& c = GetParam();
    EXPECT_EQ(FormatFloat(c.mask, c.value), c.expected) << c.mask << " " << c.value;
}

// The double nearest 2.675 lies a little below it, yet gives 2,68: at 15 significant digits it is
// 2.67500000000000, and that half then goes up. A result that rounds to zero loses its minus, as
// -0.001 does. In a mask of three sections the negative one brings its own brackets in place of
// the minus, and the third serves zero.
INSTANTIATE_TEST_SUITE_P(
    Masks, FormatFloatCases,
    ::testing::Values(
        FloatCase{",0.00", 1234567.891, "1.234.567,89"}, FloatCase{",0.00", -0.005, "-0,01"},
        FloatCase{",0.00", 0.1 + 0.2, "0,30"}, FloatCase{",0.00", 0, "0,00"},
        FloatCase{",0.00", -0.001, "0,00"}, FloatCase{"0.##", 2.5, "2,5"},
        FloatCase{"0.##", 3, "3"}, FloatCase{"0.##", 0.005, "0,01"},
        FloatCase{"#,##0.000", 1234.5, "1.234,500"}, FloatCase{"#,##0.000", 12, "12,000"},
        FloatCase{"0.00", 2.675, "2,68"}, FloatCase{"0.00", 1.005, "1,01"},
        FloatCase{"#.##", 0.5, ",5"}, FloatCase{"000", 7, "007"},
        FloatCase{"0", 1e15, "1000000000000000"}, FloatCase{",0", 999999.5, "1.000.000"},
        FloatCase{"0.00;(0.00);zero", -3.5, "(3,50)"}, FloatCase{"0.00;(0.00);zero", 0, "zero"},
        FloatCase{"0.00 €", 12.3, "12,30 €"}, FloatCase{"'n.'0", 5, "n.5"},
        FloatCase{"0.00E+00", 12345, "1,23E+04"}, FloatCase{"", 0.1, "0,1"},
        // 17 digits would give ...154,850 and then ...154,90.
        FloatCase{",0.00", 15289717781154.849609375, "15.289.717.781.154,80"},
        FloatCase{"0.0", 0.05, "0,1"}, FloatCase{"0", 0.5, "1"}, FloatCase{"0", -2.5, "-3"}));

// The exponent form starts with the 16th whole digit, so 1e14 is written out and 1e15 is not; at
// the small end 0.0001 is still plain and 0.00001 is not.
TEST(FloatToStr, FifteenSignificantDigitsInGeneralFormat) {
    EXPECT_EQ(FloatToStr(0.1 + 0.2), "0,3");
    EXPECT_EQ(FloatToStr(1e15), "1E15");
    EXPECT_EQ(FloatToStr(1e14), "100000000000000");
    EXPECT_EQ(FloatToStr(-0.005), "-0,005");
    EXPECT_EQ(FloatToStr(1234567.891), "1234567,891");
    EXPECT_EQ(FloatToStr(0.0001), "0,0001");
    EXPECT_EQ(FloatToStr(0.00001), "1E-5");
    EXPECT_EQ(FloatToStr(1.5e-7), "1,5E-7");
    EXPECT_EQ(FloatToStr(0), "0");
    EXPECT_EQ(FloatToStr(-12), "-12");
    EXPECT_EQ(FloatToStr(1.0 / 3), "0,333333333333333");
    EXPECT_EQ(FloatToStr(2.5, TFormatSettings::Invariant()), "2.5");
    // Seventeen digits would give ...154,850 and the second rounding ...154,9.
    EXPECT_EQ(FloatToStr(15289717781154.849609375), "15289717781154,8");
}

// An independent model of the conversion: the exact decimal expansion of the double (the C
// library prints it in full), rounded half away from zero to 15 significant digits, then to the
// mask's decimals.
struct ExactDecimal {
    std::string digits;  // significant digits, the first not zero
    int exponent = 0;    // value = 0.digits x 10^exponent
};

ExactDecimal Expand(double magnitude) {
    char buf[1200];
    // A finite double has at most 767 significant digits, so 901 of them lose nothing, and the
    // buffer leaves room for the point and the exponent.
    std::snprintf(buf, sizeof buf, "%.900e", magnitude);
    ExactDecimal d;
    const std::string text = buf;
    const std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] >= '0' && text[i] <= '9') d.digits += text[i];
    // The printed form has its point after the first digit, the struct before it, hence one more:
    // 1.25e+01 becomes 0.125 x 10^2.
    d.exponent = std::stoi(text.substr(e + 1)) + 1;
    return d;
}

// Keeps `keep` digits (a negative count drops them all), rounding half away from zero.
void KeepDigits(ExactDecimal& d, int keep) {
    if (keep >= static_cast<int>(d.digits.size())) return;
    // A negative count means the value is below a tenth of the last place kept, too small to round
    // up: 0.0004 to two decimals gives -3 + 2 = -1.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    // The digits are exact, so the first one dropped decides alone. At count 0 this still lets
    // 0.005 round up to 0.01.
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    // The carry runs left through nines. If it passes the first digit, a 1 goes in front and the
    // exponent grows: 9.996 at three digits turns 999 into 1000 with exponent 2, which is 10.00.
    for (int i = keep - 1; up && i >= -1; --i) {
        if (i < 0) {
            d.digits.insert(0, "1");
            ++d.exponent;
            break;
        }
        char& c = d.digits[static_cast<std::size_t>(i)];
        if (c != '9') {
            ++c;
            break;
        }
        c = '0';
    }
}

// Places outside the stored digits read as zero, on either side. For 0.05 the exponent is -1, so
// index -1 gives the 0 after the point and index 0 the 5.
char Digit(const ExactDecimal& d, int index) {
    return index >= 0 && index < static_cast<int>(d.digits.size())
               ? d.digits[static_cast<std::size_t>(index)]
               : '0';
}

// ",0.00" by the model.
std::string ModelCommaZeroTwoDecimals(double x) {
    ExactDecimal d = Expand(std::fabs(x));
    KeepDigits(d, 15);
    // The exponent is read only now, since a carry in the first rounding may have raised it;
    // exponent plus two covers the whole digits and two decimals.
    KeepDigits(d, d.exponent + 2);
    std::string whole;
    for (int i = 0; i < d.exponent; ++i) whole += Digit(d, i);
    if (whole.empty()) whole = "0";
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // Counted from the right end, so that 1234567 gets its dots before the 2 and the 5.
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
        grouped += whole[i];
    }
    // Judged after rounding, so that -0.001 is written 0,00 without a minus. An empty digit string
    // counts as zero too.
    const bool zero = d.digits.find_first_not_of('0') == std::string::npos;
    return (x < 0 && !zero ? "-" : "") + grouped + "," + Digit(d, d.exponent) +
           Digit(d, d.exponent + 1);
}

// FloatToStr by the model for values from 0.001 to below 10^15, written without exponent.
std::string ModelFloatToStr(double x) {
    ExactDecimal d = Expand(std::fabs(x));
    KeepDigits(d, 15);
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    std::string whole, fraction;
    for (int i = 0; i < d.exponent; ++i) whole += Digit(d, i);
    if (whole.empty()) whole = "0";
    // Starts at a negative index for values below 0.01, so that Digit supplies the zeros after the
    // point: 0.00125 has exponent -2 and gives 00125.
    for (int i = d.exponent; i < static_cast<int>(d.digits.size()); ++i) fraction += Digit(d, i);
    return (x < 0 ? "-" : "") + whole + (fraction.empty() ? "" : "," + fraction);
}

// Values whose expansion runs past the 15th digit close to a half there: large whole parts
// with binary fractions, halves of the last place a few units away, and values anywhere.
TEST(FloatConversion, AgreesWithTheExactModel) {
    std::mt19937_64 random(4711);
    std::uniform_int_distribution<long long> whole(1, 99999999999999LL);
    std::uniform_int_distribution<int> fraction(0, 1023);
    std::uniform_real_distribution<double> anywhere(0.001, 1e14);
    for (int i = 0; i < 100000; ++i) {
        double x;
        switch (i % 3) {
            case 0:
                x = static_cast<double>(whole(random)) + fraction(random) / 1024.0;
                break;
            case 1: {
                const double scale = std::pow(10.0, static_cast<int>(random() % 14) - 2);
                // A whole number of up to twelve digits plus a half, scaled by 10^-2 to 10^11. The
                // steps below then move x by up to four neighbouring doubles to either side of
                // that half.
                x = (std::floor(anywhere(random) / 1e14 * 1e12) + 0.5) * scale;
                const int units = static_cast<int>(random() % 9) - 4;
                for (int u = 0; u < std::abs(units); ++u)
                    x = std::nextafter(x, units > 0 ? 1e300 : 0);
                break;
            }
            default:
                x = anywhere(random);
                break;
        }
        if (i % 2) x = -x;
        ASSERT_EQ(FormatFloat(",0.00", x), ModelCommaZeroTwoDecimals(x)) << std::hexfloat << x;
        // The scaled halves can reach about 1e23, where FloatToStr writes an exponent that its
        // model does not produce.
        if (std::fabs(x) >= 0.001 && std::fabs(x) < 1e15) {
            ASSERT_EQ(FloatToStr(x), ModelFloatToStr(x)) << std::hexfloat << x;
        }
    }
}

TEST(FloatToStrF, FixedNumberAndCurrency) {
    EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffFixed, 15, 2), "1234,50");
    EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffNumber, 15, 2), "1.234,50");
    EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 15, 2), "-1.234,50 €");
    // Four significant digits, then two exponent digits: 1,2345 goes half up to 1,235.
    EXPECT_EQ(FloatToStrF(12345, TFloatFormat::ffExponent, 4, 2), "1,235E+04");
    EXPECT_EQ(CurrToStr(12.34567), "12,3457");
    EXPECT_EQ(CurrToStr(3), "3");
}

TEST(StrToFloat, ReadsTheSettingsSeparatorOnly) {
    EXPECT_EQ(StrToFloat("1234,5"), 1234.5);
    EXPECT_EQ(StrToFloat(" -0,25 "), -0.25);
    EXPECT_EQ(StrToFloat("1,5E3"), 1500);
    EXPECT_EQ(StrToFloat("+7"), 7);
    // The 9 shows that a refused text leaves the variable as it was.
    double v = 9;
    EXPECT_FALSE(TryStrToFloat("1.234,5", v));
    EXPECT_FALSE(TryStrToFloat("1.5", v));
    EXPECT_FALSE(TryStrToFloat("", v));
    EXPECT_FALSE(TryStrToFloat("1e", v));
    EXPECT_FALSE(TryStrToFloat("abc", v));
    EXPECT_EQ(v, 9);
    EXPECT_EQ(StrToFloat("1.5", TFormatSettings::Invariant()), 1.5);
    // Beyond a double's range is an error, below it is zero; the largest double still reads.
    EXPECT_FALSE(TryStrToFloat("1e400", v));
    EXPECT_FALSE(TryStrToFloat("-1,7976931348623159E308", v));
    // The value as a whole counts, not the written exponent: 0,001e312 is 1e309, while 12345e-330
    // further down is about 1.2e-326 and reads as zero.
    EXPECT_FALSE(TryStrToFloat("0,001e312", v));
    for (const char* oltre : {"1e400", "1,7976931348623159e308", "-1e309"})
        EXPECT_THROW(StrToFloat(oltre), EConvertError) << oltre;
    EXPECT_EQ(StrToFloat("1,7976931348623157e308"), 1.7976931348623157e308);
    EXPECT_EQ(StrToFloat("1e-400"), 0);
    EXPECT_EQ(StrToFloat("12345e-330"), 0);
    EXPECT_EQ(StrToFloat("1e-310"), 1e-310);
    try {
        StrToFloat("x1");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x1' is not a valid floating point value");
    }
}

TEST(StrToInt, DecimalHexAndErrors) {
    EXPECT_EQ(StrToInt(" 42"), 42);
    EXPECT_EQ(StrToInt("-17"), -17);
    EXPECT_EQ(StrToInt("$1F"), 31);
    EXPECT_EQ(StrToInt("0x10"), 16);
    EXPECT_EQ(StrToIntDef("12a", -1), -1);
    EXPECT_EQ(StrToIntDef("99999999999", -1), -1);
    EXPECT_EQ(StrToInt64("99999999999"), 99999999999LL);
    EXPECT_THROW(StrToInt(""), EConvertError);
    EXPECT_EQ(IntToHex(255, 4), "00FF");
}

// Leading blanks are skipped, trailing ones are not; "x" alone also starts hexadecimal.
TEST(StrToInt, BlanksOnlyBeforeAndEveryHexadecimalPrefix) {
    // The sign comes before the prefix, as in -x10 for -16, and a prefix without digits is
    // refused.
    struct Case {
        const char* text;
        bool valid;
        int value;
    } cases[] = {{"5 ", false, 0},  {" 42 ", false, 0},  {"  7", true, 7},   {"x1F", true, 31},
                 {"X1f", true, 31}, {"-x10", true, -16}, {"0X1F", true, 31}, {"$FF", true, 255},
                 {"x", false, 0},   {"1 2", false, 0},   {"+8", true, 8}};
    for (const Case& c : cases) {
        int v = -99;
        EXPECT_EQ(TryStrToInt(c.text, v), c.valid) << "'" << c.text << "'";
        if (c.valid) {
            EXPECT_EQ(v, c.value) << "'" << c.text << "'";
        }
        std::int64_t w = -99;
        EXPECT_EQ(TryStrToInt64(c.text, w), c.valid) << "'" << c.text << "'";
    }
    EXPECT_THROW(StrToInt("5 "), EConvertError);
    EXPECT_EQ(StrToInt("x1F"), 31);
}

TEST(Format, BuildsTextsLikeTheClassLibrary) {
    EXPECT_EQ(Format("Field '%s' not found", {"Nome"}), "Field 'Nome' not found");
    EXPECT_EQ(Format("%d/%3d/%-3d|%.4d", {1, 2, 3, 4}), "1/  2/3  |0004");
    EXPECT_EQ(Format("%.2f %s%%", {2.675, "x"}), "2,68 x%");
    // The index before the colon counts from zero, so arguments can be taken out of order.
    EXPECT_EQ(Format("%1:s %0:s", {"a", "b"}), "b a");
    EXPECT_EQ(Format("%x", {-1}), "FFFFFFFF");
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
}
