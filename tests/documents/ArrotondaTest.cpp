/*
 * Checks rounding to a given number of decimals, the five decimal settings and Italian number
 * formatting. The settings are shared state: TDecimaliTemporanei or ImpostaDecimali sets them, and
 * the rounding and formatting helpers then read them, so a test chooses its decimals before the
 * call it checks. Some half cases use values such as 1.005, which a double holds slightly low, and
 * still expect them to round up.
 */
#include "documents/Arrotonda.h"

#include <gtest/gtest.h>

#include "platform/base/FormatSettings.h"
#include "tests/Support/RoundingCases.h"

namespace {

// Arrotonda is the program's one rounding rule: the same table as RoundToDecimals.
class ArrotondaCasi : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(ArrotondaCasi, SameRuleAsTheSupportLibrary) {
    const RoundingCase& c = GetParam();
    EXPECT_EQ(Arrotonda(c.value, c.decimals), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Casi, ArrotondaCasi, ::testing::ValuesIn(RoundingCases()),
                         [](const auto& info) { return RoundingCaseName(info.param); });

// With three arguments, line totals take the decimals of totals (3) and discounts those of prices
// (4). A fourth argument of 0 counts as set, not as absent.
TEST(Decimali, LineTotalsAndDiscountsFollowUnlessSet) {
    TDecimaliTemporanei d(3, 4, 1);
    EXPECT_EQ(Decimali().Totali, 3);
    EXPECT_EQ(Decimali().TotaliRiga, 3);
    EXPECT_EQ(Decimali().Prezzi, 4);
    EXPECT_EQ(Decimali().Sconti, 4);
    EXPECT_EQ(Decimali().Articoli, 1);
    ImpostaDecimali(3, 4, 1, 0, 2);
    EXPECT_EQ(Decimali().TotaliRiga, 0);
    EXPECT_EQ(Decimali().Sconti, 2);
}

TEST(Decimali, EachRoundingUsesItsOwnSetting) {
    // These four settings differ, so a helper that reads the wrong one fails: totals 0, prices 3,
    // quantities 1, line totals 2.
    TDecimaliTemporanei d(0, 3, 1, 2);
    EXPECT_EQ(ArrotondaTotale(12.5), 13);
    EXPECT_EQ(ArrotondaTotaleRiga(1.005), 1.01);
    EXPECT_EQ(ArrotondaPrezzo(1.23456), 1.235);
    EXPECT_EQ(ArrotondaQuantita(2.25), 2.3);
    EXPECT_EQ(ArrotondaCentesimi(0.125), 0.13);
}

TEST(Decimali, DefaultsAreTwo) {
    const TDecimali predefiniti;
    EXPECT_EQ(predefiniti.Totali, 2);
    EXPECT_EQ(predefiniti.TotaliRiga, 2);
    EXPECT_EQ(predefiniti.Prezzi, 2);
    EXPECT_EQ(predefiniti.Articoli, 2);
    EXPECT_EQ(predefiniti.Sconti, 2);
}

TEST(FormattaNumero, ItalianSeparatorsAndExactDecimals) {
    FormatSettings = TFormatSettings::Italian();
    EXPECT_EQ(FormattaNumero(1234567.891, 2), "1.234.567,89");
    EXPECT_EQ(FormattaNumero(22, 2), "22,00");
    EXPECT_EQ(FormattaNumero(-2.675, 2), "-2,68");
    EXPECT_EQ(FormattaNumero(0.5, 0), "1");
    TDecimaliTemporanei d(0, 2, 3);
    // With zero decimals 1234.5 becomes 1235; the dot is the thousands separator.
    EXPECT_EQ(FormattaTotale(1234.5), "1.235");
    EXPECT_EQ(FormattaQuantita(1.5), "1,500");
    EXPECT_EQ(FormattaPrezzo(1.005), "1,01");
}

TEST(ComponiFormato, CommaZeroPointAndDigits) {
    EXPECT_EQ(ComponiFormatoDecimali(3), ",0.000");
    EXPECT_EQ(ComponiFormatoDecimali(2), ",0.00");
    EXPECT_EQ(ComponiFormatoDecimali(0), ",0.");
    EXPECT_EQ(ComponiFormatoNumero(2, '#'), ",0.##");
}

}  // namespace
