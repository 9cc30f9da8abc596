#include "documents/Arrotonda.h"

#include <gtest/gtest.h>

#include "platform/base/FormatSettings.h"

namespace {

struct CasoArrotonda {
    const char* nome;
    double valore;
    int decimali;
    double atteso;
};

class ArrotondaCasi : public ::testing::TestWithParam<CasoArrotonda> {};

TEST_P(ArrotondaCasi, HalfAwayFromZeroAfterTheSnap) {
    const auto& c = GetParam();
    EXPECT_EQ(Arrotonda(c.valore, c.decimali), c.atteso);
}

// Stored values just below a half (2.675 is 2.67499999999999982...) still round up; a
// fraction that is clearly below a half after the snap does not.
INSTANTIATE_TEST_SUITE_P(
    Casi, ArrotondaCasi,
    ::testing::Values(CasoArrotonda{"duevirgolaseisettecinque", 2.675, 2, 2.68},
                      CasoArrotonda{"menoduevirgolaseisettecinque", -2.675, 2, -2.68},
                      CasoArrotonda{"mezzo", 0.5, 0, 1}, CasoArrotonda{"menomezzo", -0.5, 0, -1},
                      CasoArrotonda{"unovirgolazerozerocinque", 1.005, 2, 1.01},
                      CasoArrotonda{"unoottavo", 0.125, 2, 0.13},
                      CasoArrotonda{"menounoottavo", -0.125, 2, -0.13},
                      CasoArrotonda{"frazionechescattaamezzo", 1.0049999999996, 2, 1.01},
                      CasoArrotonda{"frazionesottoilmezzo", 1.004999999, 2, 1.0},
                      CasoArrotonda{"dodicievirgolacinquesenzadecimali", 12.5, 0, 13},
                      CasoArrotonda{"giaarrotondato", 2.68, 2, 2.68},
                      CasoArrotonda{"zero", 0.0, 2, 0.0},
                      CasoArrotonda{"tredecimali", 0.0125, 3, 0.013},
                      CasoArrotonda{"importogrande", 99999.995, 2, 100000.0},
                      CasoArrotonda{"frazionechescattaauno", 0.9999999999999, 0, 1},
                      CasoArrotonda{"interograndissimo", 123456789012345678.0, 2,
                                    123456789012345678.0},
                      CasoArrotonda{"enorme", -1e300, 2, -1e300},
                      CasoArrotonda{"centesimipienisottoilmiliardo", 9999999.994, 2, 9999999.99}),
    [](const auto& info) { return std::string(info.param.nome); });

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
