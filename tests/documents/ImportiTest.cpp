#include "documents/Importi.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <memory>
#include <vector>

#include "documents/Arrotonda.h"

namespace {

struct CasoRiga {
    const char* nome;
    double quantita, prezzo, sconto, iva;
    bool percentuale, ivato;
    double prezzoNetto, prezzoScontato, prezzoIvato, importoTotale;
};

class ImportiRiga : public ::testing::TestWithParam<CasoRiga> {};

TEST_P(ImportiRiga, AmountsOfOneLine) {
    const auto& c = GetParam();
    auto r = CalcolaImportiRiga(c.quantita, c.prezzo, c.sconto, c.iva, c.percentuale, c.ivato);
    EXPECT_EQ(r->Prezzo, c.prezzoNetto);
    EXPECT_EQ(r->PrezzoScontato, c.prezzoScontato);
    EXPECT_DOUBLE_EQ(r->PrezzoIvato, c.prezzoIvato);
    EXPECT_EQ(r->ImportoTotale, c.importoTotale);
    EXPECT_EQ(r->Sconto, c.sconto);
    EXPECT_EQ(r->IVA, c.iva);
    EXPECT_EQ(r->ScontoPercentuale, c.percentuale);
    EXPECT_EQ(r->Ivato, c.ivato);
}

// A VAT-included line keeps the entered price as its price with VAT, before the discount;
// any other line derives it from the discounted price.
INSTANTIATE_TEST_SUITE_P(
    Casi, ImportiRiga,
    ::testing::Values(
        CasoRiga{"ivatosenzasconto", 1, 122, 0, 22, false, true, 100, 100, 122, 100},
        CasoRiga{"ivatoconscontopercentuale", 1, 122, 10, 22, true, true, 100, 90, 122, 90},
        CasoRiga{"scontofissoiva22tre", 3, 10, 1, 22, false, false, 10, 9, 10.98, 27},
        CasoRiga{"ivatoscontofissosulnetto", 2, 122, 5, 22, false, true, 100, 95, 122, 190},
        CasoRiga{"prezzoarrotondatoaidecimali", 1, 1.005, 0, 0, false, false, 1.01, 1.01, 1.01,
                 1.01},
        CasoRiga{"quantitaarrotondata", 1.005, 10, 0, 10, false, false, 10, 10, 11, 10.1},
        CasoRiga{"prezzonegativo", 1, -100, 5, 22, false, false, -100, -105, -128.1, -105}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ImportiRiga, LineTotalUsesItsOwnDecimals) {
    TDecimaliTemporanei d(2, 3, 3, 1);
    auto r = CalcolaImportiRiga(1.5, 1.111, 0, 22, false, false);
    EXPECT_EQ(r->PrezzoScontato, 1.111);
    EXPECT_EQ(r->ImportoTotale, 1.7);  // 1.6665 to one decimal
}

TEST(RiepilogoIva, DeviationGoesToItsSide) {
    TRiepilogoIva sopra(100, 22, "22", "", 0.02, "", "", "");
    EXPECT_EQ(sopra.GetScostamentoPositivo(), 0.02);
    EXPECT_EQ(sopra.GetScostamentoNegativo(), 0);
    TRiepilogoIva sotto(100, 22, "22", "", -0.02, "", "", "");
    EXPECT_EQ(sotto.GetScostamentoPositivo(), 0);
    EXPECT_EQ(sotto.GetScostamentoNegativo(), -0.02);
    TRiepilogoIva nessuno(100, 22, "22", "", 0, "N2", "S", "art. 1");
    EXPECT_EQ(nessuno.GetScostamentoPositivo(), 0);
    EXPECT_EQ(nessuno.GetScostamentoNegativo(), 0);
    EXPECT_EQ(nessuno.GetNatura(), "N2");
    EXPECT_EQ(nessuno.GetEsigibilitaIva(), "S");
    EXPECT_EQ(nessuno.GetRiferimentoNormativo(), "art. 1");
}

TEST(RiepilogoIva, VatIsToTheCentOfTheRoundedTaxablePlusPositiveNetDeviation) {
    TRiepilogoIva r(100.004, 22, "22", "", 0.02, "", "", "");
    r.SetScostamentoNegativo(-0.01);
    EXPECT_EQ(r.GetImponibile(), 100.00);
    EXPECT_EQ(r.GetImponibileEsatto(), 100.004);
    EXPECT_DOUBLE_EQ(r.GetImporto(), 22.01);
    r.SetScostamentoNegativo(-0.03);
    r.SetScostamentoPositivo(0.01);
    EXPECT_EQ(r.GetImporto(), 22.00);
}

TEST(RiepilogoIva, VatStaysToTheCentWhateverTheTotalsDecimals) {
    TDecimaliTemporanei d(0, 2, 2);
    TRiepilogoIva r(10.4, 22, "22", "", 0, "", "", "");
    EXPECT_EQ(r.GetImponibile(), 10);
    EXPECT_EQ(r.GetImporto(), 2.2);
}

TEST(AggregazioneImporti, OverallAmountAddsDiscountsBackAndToPayLeavesSeparateVatOut) {
    TAggregazioneImporti a;
    a.ImportoTotale = 230;
    a.ScontoTotale = 20;
    a.AliquotaTotale = 10;
    a.IvaTotale = 50.6;
    a.IvaSeparata = 50.6;
    a.RitenutaTotale = -46;
    a.RitenutaEnasarcoTotale = -5;
    a.ScostamentoScorporoNegativo = -0.01;
    a.ScostamentoScorporoPositivo = 0.02;  // inside IvaTotale, never added again
    EXPECT_DOUBLE_EQ(a.GetImportoComplessivo(), 230 + 20 + 10 + 50.6 - 46 - 5 - 0.01);
    EXPECT_DOUBLE_EQ(a.GetImportoPagare(), 230 + 10 + 50.6 - 46 - 5 - 0.01 - 50.6);
}

// Totals whose exact sum is a half cent below 35,000, where the terms' binary error decides
// the cent when they are added in doubles: the sums stay extended until rounded.
TEST(AggregazioneImporti, OverallAmountsAreAddedInExtendedPrecision) {
    TAggregazioneImporti complessivo;
    complessivo.ImportoTotale = 16578.76;
    complessivo.ScontoTotale = 96.69;
    complessivo.AliquotaTotale = 672.27;
    complessivo.IvaTotale = 4930.15;
    complessivo.ScostamentoScorporoNegativo = -0.025;  // exactly 22,277.845
    EXPECT_EQ(ArrotondaTotale(complessivo.GetImportoComplessivo()), 22277.85);

    TAggregazioneImporti pagare;
    pagare.ImportoTotale = 22151.26;
    pagare.AliquotaTotale = 399.94;
    pagare.IvaTotale = 3248.98;
    pagare.ScostamentoScorporoNegativo = -0.025;
    pagare.IvaSeparata = 339.40;  // exactly 25,460.755
    EXPECT_EQ(ArrotondaTotale(pagare.GetImportoPagare()), 25460.76);
}

// Summary rows as (taxable, rate, deviation); a row's VAT is that of its taxable to the cent
// plus its positive deviation. The printed rows, each rounded to the totals' decimals and then
// evened out, add up to the printed total, ArrotondaTotale of the exact sum.
struct CasoImposte {
    const char* nome;
    struct Riga {
        double imponibile, aliquota, scostamento;
    };
    std::vector<Riga> righe;
    int segno;
    std::vector<double> stampate;
};

void PrintTo(const CasoImposte& caso, std::ostream* os) {
    *os << caso.nome;
}

class RigheIvaStampate : public ::testing::TestWithParam<CasoImposte> {};

TEST_P(RigheIvaStampate, AddUpToThePrintedTotalAndStayWithinAUnitOfTheirVat) {
    const CasoImposte& c = GetParam();
    std::vector<std::unique_ptr<TRiepilogoIva>> righe;
    std::vector<const TRiepilogoIva*> elenco;
    long double esatta = 0;
    for (const CasoImposte::Riga& r : c.righe) {
        righe.push_back(std::make_unique<TRiepilogoIva>(r.imponibile, r.aliquota, "C", "",
                                                        r.scostamento, "", "", "", c.segno));
        elenco.push_back(righe.back().get());
        esatta += righe.back()->GetImporto();
    }
    const double totale = ArrotondaTotale(esatta);
    const std::vector<double> stampate = ImposteStampate(elenco, totale);
    EXPECT_EQ(stampate, c.stampate);
    long double somma = 0;
    for (std::size_t i = 0; i < stampate.size(); ++i) {
        somma += stampate[i];
        EXPECT_EQ(stampate[i], ArrotondaTotale(stampate[i])) << i;
        EXPECT_LE(std::fabs(stampate[i] - elenco[i]->GetImporto()), 0.01 + 1e-9) << i;
    }
    EXPECT_EQ(ArrotondaTotale(somma), totale);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, RigheIvaStampate,
    ::testing::Values(
        // Whole cents: nothing to even out.
        CasoImposte{"CentesimiInteri", {{100, 22, 0}, {12, 4, 0}}, 1, {22, 0.48}},
        // The 22% row's 3,6142 and a 0% row's 0,004: 3,6182 prints 3,62, the row that lost
        // more by rounding takes the cent.
        CasoImposte{
            "RigaAlloZeroConScostamento", {{16.39, 22, 0.0042}, {40, 0, 0.004}}, 1, {3.62, 0}},
        // The same with the 0% row losing more: it prints 0,01.
        CasoImposte{"RigaAlloZeroPrendeIlCentesimo",
                    {{16.39, 22, 0.0021}, {40, 0, 0.0045}},
                    1,
                    {3.61, 0.01}},
        // Two 0% rows of 0,004 each: 0,008 prints 0,01, the first row shows it.
        CasoImposte{"DueRigheAlloZero", {{40, 0, 0.004}, {30, 0, 0.004}}, 1, {0.01, 0}},
        // Rows of 0,006, 0,006 and 0,007 print 0,01 each, their total 0,019 prints 0,02: the
        // row rounded up the most gives its cent back (the first of equals).
        CasoImposte{"RigheSopraIlTotale",
                    {{10, 0, 0.006}, {20, 0, 0.006}, {30, 0, 0.007}},
                    1,
                    {0, 0.01, 0.01}},
        // A credit note: the same rows negated, the cent negated with them.
        CasoImposte{"NotaDiCredito", {{-16.39, 22, -0.0042}, {-40, 0, -0.004}}, -1, {-3.62, 0}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(RiepilogoContributo, KeepsTheEightValues) {
    TRiepilogoContributo r("TC22", 4, 1000, 40, "22", 22, "Aliquota IVA 22", "N4");
    EXPECT_EQ(r.TipoCassa, "TC22");
    EXPECT_EQ(r.Aliquota, 4);
    EXPECT_EQ(r.Imponibile, 1000);
    EXPECT_EQ(r.Importo, 40);
    EXPECT_EQ(r.CodiceIva, "22");
    EXPECT_EQ(r.AliquotaIva, 22);
    EXPECT_EQ(r.DicituraIva, "Aliquota IVA 22");
    EXPECT_EQ(r.Natura, "N4");
}

}  // namespace

namespace {

// A rate of -100 would split into an infinite price and store it in the document.
TEST(ImportiRiga, VatIncludedPriceAtMinusHundredPercentRaises) {
    EXPECT_THROW(CalcolaImportiRiga(1, 10, 0, -100, false, true), EZeroDivide);
    EXPECT_EQ(CalcolaImportiRiga(1, 10, 0, -100, false, false)->ImportoTotale, 10);
}

}  // namespace
