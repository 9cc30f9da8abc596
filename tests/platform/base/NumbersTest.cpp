#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(
    Masks, FormatFloatCases,
    ::testing::Values(FloatCase{",0.00", 1234567.891, "1.234.567,89"}, FloatCase{",0.00", -0.005, "-0,01"},
                      FloatCase{",0.00", 0.1 + 0.2, "0,30"}, FloatCase{",0.00", 0, "0,00"},
                      FloatCase{",0.00", -0.001, "0,00"}, FloatCase{"0.##", 2.5, "2,5"},
                      FloatCase{"0.##", 3, "3"}, FloatCase{"0.##", 0.005, "0,01"},
                      FloatCase{"#,##0.000", 1234.5, "1.234,500"}, FloatCase{"#,##0.000", 12, "12,000"},
                      FloatCase{"0.00", 2.675, "2,68"}, FloatCase{"0.00", 1.005, "1,01"},
                      FloatCase{"#.##", 0.5, ",5"}, FloatCase{"000", 7, "007"},
                      FloatCase{"0", 1e15, "1000000000000000"}, FloatCase{",0", 999999.5, "1.000.000"},
                      FloatCase{"0.00;(0.00);zero", -3.5, "(3,50)"}, FloatCase{"0.00;(0.00);zero", 0, "zero"},
                      FloatCase{"0.00 €", 12.3, "12,30 €"}, FloatCase{"'n.'0", 5, "n.5"},
                      FloatCase{"0.00E+00", 12345, "1,23E+04"}, FloatCase{"", 0.1, "0,1"}));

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
}

TEST(FloatToStrF, FixedNumberAndCurrency) {
    EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffFixed, 15, 2), "1234,50");
    EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffNumber, 15, 2), "1.234,50");
    EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 15, 2), "-1.234,50 €");
    EXPECT_EQ(FloatToStrF(12345, TFloatFormat::ffExponent, 4, 2), "1,235E+04");
    EXPECT_EQ(CurrToStr(12.34567), "12,3457");
    EXPECT_EQ(CurrToStr(3), "3");
}

TEST(StrToFloat, ReadsTheSettingsSeparatorOnly) {
    EXPECT_EQ(StrToFloat("1234,5"), 1234.5);
    EXPECT_EQ(StrToFloat(" -0,25 "), -0.25);
    EXPECT_EQ(StrToFloat("1,5E3"), 1500);
    EXPECT_EQ(StrToFloat("+7"), 7);
    double v = 9;
    EXPECT_FALSE(TryStrToFloat("1.234,5", v));
    EXPECT_FALSE(TryStrToFloat("1.5", v));
    EXPECT_FALSE(TryStrToFloat("", v));
    EXPECT_FALSE(TryStrToFloat("1e", v));
    EXPECT_FALSE(TryStrToFloat("abc", v));
    EXPECT_EQ(v, 9);
    EXPECT_EQ(StrToFloat("1.5", TFormatSettings::Invariant()), 1.5);
    try {
        StrToFloat("x1");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x1' is not a valid floating point value");
    }
}

TEST(StrToInt, DecimalHexAndErrors) {
    EXPECT_EQ(StrToInt(" 42 "), 42);
    EXPECT_EQ(StrToInt("-17"), -17);
    EXPECT_EQ(StrToInt("$1F"), 31);
    EXPECT_EQ(StrToInt("0x10"), 16);
    EXPECT_EQ(StrToIntDef("12a", -1), -1);
    EXPECT_EQ(StrToIntDef("99999999999", -1), -1);
    EXPECT_EQ(StrToInt64("99999999999"), 99999999999LL);
    EXPECT_THROW(StrToInt(""), EConvertError);
    EXPECT_EQ(IntToHex(255, 4), "00FF");
}

TEST(Format, BuildsTextsLikeTheClassLibrary) {
    EXPECT_EQ(Format("Field '%s' not found", {"Nome"}), "Field 'Nome' not found");
    EXPECT_EQ(Format("%d/%3d/%-3d|%.4d", {1, 2, 3, 4}), "1/  2/3  |0004");
    EXPECT_EQ(Format("%.2f %s%%", {2.675, "x"}), "2,68 x%");
    EXPECT_EQ(Format("%1:s %0:s", {"a", "b"}), "b a");
    EXPECT_EQ(Format("%x", {-1}), "FFFFFFFF");
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
}
