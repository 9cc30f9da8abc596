/*
 * Feeds documents built in code to TCalcoloTotali and checks the totals, the VAT summary rows and
 * the list of named values. A test describes its lines as Riga values; Calcola converts them, adds
 * them in order and calls Concludi, and the checks read the totals holder it returns. Fixed cases
 * cover discounts, credit notes, VAT-included prices, contributions, withholdings and split
 * payment; two tests call the summary-row functions directly, and two draw random documents and
 * check relations between amounts. Rounding and VAT wording depend on shared decimal and format
 * settings, which the fixture sets first.
 */
#include "documents/CalcoloTotali.h"

#include <gtest/gtest.h>

#include <random>

#include "documents/Arrotonda.h"
#include "platform/base/FormatSettings.h"

namespace {

// A line in short form: a test names the members that matter, and the defaults give one unit, no
// discount and 22% VAT under code 22. Designated initialisers must follow the declaration order,
// so moving a member here can break the cases below.
struct Riga {
    double prezzo = 0;
    double quantita = 1;
    double sconto = 0;
    bool percentuale = false;
    double iva = 22;
    bool ivato = false;
    const char* codice = "22";
    const char* natura = "";
    const char* esigibilita = "";
    bool noContributi = false;
    bool noRitenuta = false;
    bool noEnasarco = false;
    const char* dicitura = "";
};

// prezzo is not copied, since it goes to AggiungiRiga as a separate argument. A member added to
// Riga has no effect until it is also copied here.
TRigaCalcolo Converti(const Riga& r) {
    TRigaCalcolo c;
    c.Quantita = r.quantita;
    c.Sconto = r.sconto;
    c.ScontoPercentuale = r.percentuale;
    c.IVA = r.iva;
    c.Ivato = r.ivato;
    c.CodiceIva = r.codice;
    c.DicituraIva = r.dicitura;
    c.Natura = r.natura;
    c.EsigibilitaIva = r.esigibilita;
    c.NoContributi = r.noContributi;
    c.NoRitenuta = r.noRitenuta;
    c.NoRitenutaEnasarco = r.noEnasarco;
    return c;
}

// The calculator writes into *totali, which outlives it and is returned. Concludi comes after the
// last line; with valori null no values list is asked for. listino true selects price-list mode,
// where line discounts do not count.
std::unique_ptr<TAggregazioneImporti> Calcola(const TTestataCalcolo& testata,
                                              const std::vector<Riga>& righe,
                                              TValoriTotali* valori = nullptr,
                                              bool listino = false) {
    auto totali = std::make_unique<TAggregazioneImporti>();
    TCalcoloTotali calcolo(testata, *totali, listino);
    for (const auto& r : righe) calcolo.AggiungiRiga(Converti(r), r.prezzo);
    calcolo.Concludi(valori);
    return totali;
}

double Valore(const TValoriTotali& valori, const std::string& nome) {
    for (const auto& [n, v] : valori)
        if (n == nome) return v;
    ADD_FAILURE() << "no value " << nome;
    return 0;
}

TTestataCalcolo Testata(const char* tipologia = "FT") {
    TTestataCalcolo t;
    t.Tipologia = tipologia;
    return t;
}

// Italian settings are needed for wording such as 22,00%, and two decimals for the expected
// amounts. A test may override the decimals with its own TDecimaliTemporanei.
class CalcoloTotaliTest : public ::testing::Test {
protected:
    void SetUp() override { FormatSettings = TFormatSettings::Italian(); }
    TDecimaliTemporanei decimali_{2, 2, 2};
};

// 200 less 10% is 180, plus 50: net 230, discount 20, VAT at 22% 50.60.
const std::vector<Riga> kFattura = {
    {.prezzo = 100, .quantita = 2, .sconto = 10, .percentuale = true},
    {.prezzo = 50},
};

// What is to be paid is 230 + 50.60 = 280.60, while ImportoComplessivo adds the 20 discount back
// and gives 300.60. The holder's ImportoTotale is net of discounts, but the list entry of that
// name is the 250 before them; there ImportoScontato is the net.
TEST_F(CalcoloTotaliTest, InvoiceWithALineDiscountAddsTheDiscountBackIntoTheOverallAmount) {
    TValoriTotali valori;
    auto t = Calcola(Testata(), kFattura, &valori);
    EXPECT_EQ(t->ImportoTotale, 230);
    EXPECT_EQ(t->ScontoTotale, 20);
    EXPECT_DOUBLE_EQ(t->IvaTotale, 50.60);
    EXPECT_DOUBLE_EQ(t->GetImportoPagare(), 280.60);
    EXPECT_EQ(t->ImportoComplessivo, 300.60);
    ASSERT_EQ(t->RiepilogoIva.size(), 1u);
    EXPECT_EQ(t->RiepilogoIva[0]->GetDescrizioneIva(), "Aliquota IVA 22,00%");
    EXPECT_EQ(t->RiepilogoIva[0]->GetImponibile(), 230);
    EXPECT_EQ(Valore(valori, "ImportoTotale"), 250);
    EXPECT_EQ(Valore(valori, "ImportoScontato"), 230);
    EXPECT_EQ(Valore(valori, "ImportoPagare"), 280.60);
    EXPECT_EQ(Valore(valori, "ImportoComplessivo"), 300.60);
}

// The type is matched without regard to case. The sign goes on the price: if the quantity were
// negated too, the product would be positive again.
TEST_F(CalcoloTotaliTest, CreditNoteNegatesEveryAmountButNotTheQuantities) {
    for (const char* tipo : {"NA", "na"}) {
        auto t = Calcola(Testata(tipo), kFattura);
        EXPECT_EQ(t->ImportoTotale, -230) << tipo;
        EXPECT_EQ(t->ScontoTotale, -20);
        EXPECT_DOUBLE_EQ(t->IvaTotale, -50.60);
        EXPECT_DOUBLE_EQ(t->GetImportoPagare(), -280.60);
        EXPECT_EQ(t->ImportoComplessivo, -300.60);
        ASSERT_EQ(t->RiepilogoIva.size(), 1u);
        EXPECT_EQ(t->RiepilogoIva[0]->GetImponibile(), -230);
    }
}

// -100 - (-5) = -95; a discount left positive would give -105.
TEST_F(CalcoloTotaliTest, FixedDiscountOnACreditNoteIsNegatedWithThePrice) {
    auto t = Calcola(Testata("NA"), {{.prezzo = 100, .sconto = 5}});
    EXPECT_EQ(t->ImportoTotale, -95);
    EXPECT_EQ(t->ScontoTotale, -5);
}

// Prices that include VAT: the split price times the quantity plus its VAT differs from the
// rounded entered total; the correction carries the difference.
struct CasoScorporo {
    const char* nome;
    double prezzo, quantita;
    bool correzione;
    double imponibile, iva, scostamentoPositivo, scostamentoNegativo, complessivo;
};

class Scorporo : public CalcoloTotaliTest, public ::testing::WithParamInterface<CasoScorporo> {};

// 1.20 at 22% splits to 0.98, and 0.98 x 1.22 = 1.1956 falls short of it by 0.0044. With the
// correction on, that positive deviation is added to the VAT: 0.22 + 0.0044 = 0.2244.
TEST_P(Scorporo, CorrectionOfVatIncludedPrices) {
    const auto& c = GetParam();
    TTestataCalcolo testata = Testata();
    testata.CorreggiScorporo = c.correzione;
    auto t = Calcola(testata, {{.prezzo = c.prezzo, .quantita = c.quantita, .ivato = true}});
    EXPECT_EQ(t->ImportoTotale, c.imponibile);
    EXPECT_NEAR(t->IvaTotale, c.iva, 1e-12);
    EXPECT_NEAR(t->ScostamentoScorporoPositivo, c.scostamentoPositivo, 1e-12);
    EXPECT_NEAR(t->ScostamentoScorporoNegativo, c.scostamentoNegativo, 1e-12);
    EXPECT_EQ(t->ImportoComplessivo, c.complessivo);
}

// 10 splits to 8.20, so three units make 24.60, and 24.60 x 1.22 = 30.012 is 0.012 over the
// entered 30. This negative deviation stays out of the VAT of 5.41 but enters the overall amount:
// 24.60 + 5.41 - 0.012 = 29.998, rounded to 30.00, against 30.01 without the correction. 122
// splits to exactly 100, so no deviation arises.
INSTANTIATE_TEST_SUITE_P(
    Casi, Scorporo,
    ::testing::Values(
        CasoScorporo{"unoeventiconcorrezione", 1.20, 1, true, 0.98, 0.2244, 0.0044, 0, 1.20},
        CasoScorporo{"unoeventisenzacorrezione", 1.20, 1, false, 0.98, 0.22, 0, 0, 1.20},
        CasoScorporo{"diecipertreconcorrezione", 10, 3, true, 24.60, 5.41, 0, -0.012, 30.00},
        CasoScorporo{"diecipertresenzacorrezione", 10, 3, false, 24.60, 5.41, 0, 0, 30.01},
        CasoScorporo{"esattononhascostamento", 122, 1, true, 100, 22, 0, 0, 122}),
    [](const auto& info) { return std::string(info.param.nome); });

// The credit note negates the invoice field by field: its deviation of +0.012 is the negation
// of the invoice's negative one, so it stays out of the VAT as the invoice's does.
TEST_F(CalcoloTotaliTest, CreditNoteMirrorsTheCorrection) {
    TTestataCalcolo testata = Testata("NA");
    testata.CorreggiScorporo = true;
    TValoriTotali valori;
    auto t = Calcola(testata, {{.prezzo = 10, .quantita = 3, .ivato = true}}, &valori);
    EXPECT_EQ(t->ImportoTotale, -24.60);
    EXPECT_EQ(t->ScostamentoScorporoPositivo, 0);
    EXPECT_NEAR(t->ScostamentoScorporoNegativo, 0.012, 1e-12);
    EXPECT_EQ(t->IvaTotale, -5.41);
    ASSERT_EQ(t->RiepilogoIva.size(), 1u);
    EXPECT_EQ(t->RiepilogoIva[0]->GetImporto(), -5.41);
    // -24.60 - 5.41 + 0.012 = -29.998, rounded to -30.00.
    EXPECT_EQ(t->ImportoComplessivo, -30.00);
    EXPECT_EQ(Valore(valori, "IvaTotale"), -5.41);
    // The list carries the deviation rounded to two decimals, while the holder keeps 0.012.
    EXPECT_EQ(Valore(valori, "ScostamentoScorporoNegativo"), 0.01);
}

// 36,703.20 at 0% and 27.14 VAT included at 22% with the correction: 36,725.45 + VAT 4.90 less
// the deviation 0.005 is exactly 36,730.345, a half that binary error must not decide.
TEST_F(CalcoloTotaliTest, ExactHalfAboveThirtyFiveThousandRoundsUp) {
    TTestataCalcolo testata = Testata();
    testata.CorreggiScorporo = true;
    // 27.14 / 1.22 rounds to 22.25, whose VAT of 4.895 rounds to 4.90; 22.25 x 1.22 = 27.145
    // exceeds the entered price by 0.005.
    const std::vector<Riga> righe = {{.prezzo = 36703.20, .iva = 0, .codice = "N2"},
                                     {.prezzo = 27.14, .ivato = true}};
    TValoriTotali valori;
    auto t = Calcola(testata, righe, &valori);
    EXPECT_EQ(t->ImportoTotale, 36725.45);
    EXPECT_EQ(t->IvaTotale, 4.90);
    EXPECT_NEAR(t->ScostamentoScorporoNegativo, -0.005, 1e-12);
    EXPECT_EQ(t->ImportoComplessivo, 36730.35);
    EXPECT_EQ(Valore(valori, "ImportoComplessivo"), 36730.35);
    EXPECT_EQ(Valore(valori, "ImportoPagare"), 36730.35);
    testata.Tipologia = "NA";
    // The half goes away from zero on the negative side too, which keeps a credit note the mirror
    // of its invoice.
    EXPECT_EQ(Calcola(testata, righe)->ImportoComplessivo, -36730.35);
}

// contributo is the contribution rate and sul the share of the base that counts, both in percent;
// base and ritenuta are expected amounts, ritenuta being negative.
struct CasoRitenuta {
    const char* nome;
    bool suContributi;
    double contributo;
    double sul;
    double base, ritenuta;
};

class Ritenuta : public CalcoloTotaliTest, public ::testing::WithParamInterface<CasoRitenuta> {};

// With 4% contributions on 1000 the base is 1040 when they are included, and 20% of it is 208;
// otherwise it stays 1000 and gives 200. With sul at 50 the base halves to 500 before the rate
// applies.
TEST_P(Ritenuta, BaseAndAmount) {
    const auto& c = GetParam();
    TTestataCalcolo testata = Testata();
    testata.Aliquota = c.contributo;
    testata.Ritenuta = 20;
    testata.RitenutaSul = c.sul;
    testata.RitenutaSuContributi = c.suContributi;
    TValoriTotali valori;
    auto t = Calcola(testata, {{.prezzo = 1000}}, &valori);
    EXPECT_EQ(t->RitenutaTotaleApplicataSu, c.base);
    EXPECT_EQ(t->RitenutaTotale, c.ritenuta);
    EXPECT_EQ(Valore(valori, "RitenutaTotaleApplicataSu"), c.base);
    EXPECT_EQ(Valore(valori, "RitenutaTotale"), c.ritenuta);
    // The withholding is already negative, so it is added. The 1000.0L makes the whole sum long
    // double, and it is rounded once at the end.
    EXPECT_EQ(t->ImportoComplessivo,
              ArrotondaTotale(1000.0L + t->AliquotaTotale + t->IvaTotale + c.ritenuta));
}

INSTANTIATE_TEST_SUITE_P(
    Casi, Ritenuta,
    ::testing::Values(CasoRitenuta{"suicontributi", true, 4, 100, 1040, -208},
                      CasoRitenuta{"senzacontributi", false, 4, 100, 1000, -200},
                      CasoRitenuta{"sulcinquantapercento", false, 0, 50, 500, -100}),
    [](const auto& info) { return std::string(info.param.nome); });

// The 4% applies to the 1000 line alone, as the other is excluded, and gives 40. That joins the
// taxable, 1100 + 40 = 1140, but not ImportoTotale; the overall amount is 1100 + 40 + 250.80.
TEST_F(CalcoloTotaliTest, ContributionsEnterTheTaxableWhenVatIsChargedOnThem) {
    TTestataCalcolo testata = Testata();
    testata.Aliquota = 4;
    testata.IvaSuContributi = true;
    auto t = Calcola(testata, {{.prezzo = 1000}, {.prezzo = 100, .noContributi = true}});
    EXPECT_EQ(t->AliquotaTotale, 40);
    EXPECT_EQ(t->ImportoTotale, 1100);
    ASSERT_EQ(t->RiepilogoIva.size(), 1u);
    EXPECT_EQ(t->RiepilogoIva[0]->GetImponibile(), 1140);
    EXPECT_DOUBLE_EQ(t->IvaTotale, 250.80);
    EXPECT_EQ(t->ImportoComplessivo, 1390.80);
}

// The two exclusion flags act independently. In the first document one withholding takes 20% of
// 700 x 50% = 350, while the other still takes 8.5% of the full 1000. In the second the roles
// swap: 1000 x 50% = 500, and 8.5% of 700 is 59.50.
TEST_F(CalcoloTotaliTest, LinesExcludedFromWithholdingLeaveTheBase) {
    TTestataCalcolo testata = Testata();
    testata.Ritenuta = 20;
    testata.RitenutaSul = 50;
    testata.RitenutaEnasarco = 8.5;
    testata.RitenutaEnasarcoSul = 100;
    auto t = Calcola(testata, {{.prezzo = 700}, {.prezzo = 300, .noRitenuta = true}});
    EXPECT_EQ(t->RitenutaTotaleApplicataSu, 350);
    EXPECT_EQ(t->RitenutaTotale, -70);
    EXPECT_EQ(t->RitenutaEnasarcoApplicataSu, 1000);
    EXPECT_EQ(t->RitenutaEnasarcoTotale, -85);
    auto e = Calcola(testata, {{.prezzo = 700}, {.prezzo = 300, .noEnasarco = true}});
    EXPECT_EQ(e->RitenutaTotaleApplicataSu, 500);
    EXPECT_EQ(e->RitenutaEnasarcoApplicataSu, 700);
    EXPECT_EQ(e->RitenutaEnasarcoTotale, -59.5);
}

TEST_F(CalcoloTotaliTest, EnasarcoRateKeepsThreeDecimalsAndOtherRatesAreRounded) {
    TTestataCalcolo testata = Testata();
    testata.Ritenuta = 20.004;
    testata.RitenutaSul = 50.005;
    testata.RitenutaEnasarco = 8.2504;
    testata.RitenutaEnasarcoSul = 49.995;
    TValoriTotali valori;
    Calcola(testata, {{.prezzo = 100}}, &valori);
    EXPECT_EQ(Valore(valori, "Ritenuta"), 20);
    EXPECT_EQ(Valore(valori, "RitenutaSul"), 50.01);
    EXPECT_EQ(Valore(valori, "RitenutaEnasarco"), 8.25);
    EXPECT_EQ(Valore(valori, "RitenutaEnasarcoSul"), 50);
}

TEST_F(CalcoloTotaliTest, ValuesListHasTheEighteenEntriesInOrderWithoutWithholdingInTheFirst) {
    TTestataCalcolo testata = Testata();
    testata.Ritenuta = 20;
    testata.RitenutaSul = 100;
    TValoriTotali valori;
    auto t = Calcola(testata, kFattura, &valori);
    std::vector<std::string> nomi;
    for (const auto& v : valori) nomi.push_back(v.first);
    EXPECT_EQ(nomi, (std::vector<std::string>{
                        "ScontoTotale", "ImportoScontato", "ImportoTotale", "AliquotaTotale",
                        "IvaTotale", "IvaSeparata", "ImportoComplessivo", "ImportoPagare",
                        "ScostamentoScorporoPositivo", "ScostamentoScorporoNegativo", "Ritenuta",
                        "RitenutaSul", "RitenutaEnasarco", "RitenutaEnasarcoSul",
                        "RitenutaTotaleApplicataSu", "RitenutaTotale",
                        "RitenutaEnasarcoApplicataSu", "RitenutaEnasarcoTotale"}));
    // The list's ImportoComplessivo leaves the withholding out, 300.60, though RitenutaTotale has
    // its own entry; the holder's includes it, 254.60. GetImportoPagare also leaves out the
    // discount: 230 + 50.60 - 46 = 234.60.
    EXPECT_EQ(Valore(valori, "ImportoComplessivo"), 300.60);
    EXPECT_EQ(Valore(valori, "RitenutaTotale"), -46);
    EXPECT_EQ(t->ImportoComplessivo, 254.60);
    EXPECT_DOUBLE_EQ(t->GetImportoPagare(), 234.60);
}

// Each line carries 22 of VAT. The line with chargeability S counts in IvaTotale and in
// ImportoComplessivo, 200 + 44 = 244, but its VAT is taken off what is paid: 244 - 22 = 222.
// Differing chargeability also splits the summary into two rows.
TEST_F(CalcoloTotaliTest, SplitPaymentVatIsSummedApartAndLeftOutOfWhatIsPaid) {
    auto t = Calcola(Testata(), {{.prezzo = 100, .esigibilita = "S"}, {.prezzo = 100}});
    ASSERT_EQ(t->RiepilogoIva.size(), 2u);
    EXPECT_EQ(t->IvaTotale, 44);
    EXPECT_EQ(t->IvaSeparata, 22);
    EXPECT_EQ(t->GetImportoPagare(), 222);
    EXPECT_EQ(t->ImportoComplessivo, 244);
    // Chargeability is compared exactly: "s" is not split payment and is a row of its own.
    auto m = Calcola(Testata(),
                     {{.prezzo = 100, .esigibilita = "s"}, {.prezzo = 100, .esigibilita = "S"}});
    ASSERT_EQ(m->RiepilogoIva.size(), 2u);
    EXPECT_EQ(m->IvaSeparata, 22);
}

TEST_F(CalcoloTotaliTest, ListValueIgnoresLineDiscounts) {
    auto t = Calcola(Testata(), kFattura, nullptr, true);
    EXPECT_EQ(t->ImportoTotale, 250);
    EXPECT_EQ(t->ScontoTotale, 0);
}

TEST_F(CalcoloTotaliTest, QuantitiesAndLineTotalsUseTheirDecimals) {
    TDecimaliTemporanei d(2, 3, 0, 1);
    auto t = Calcola(Testata(), {{.prezzo = 1.234, .quantita = 2.6, .codice = ""}});
    // Quantity 3, price 1.234, line total 3.702 to one decimal.
    EXPECT_EQ(t->ImportoTotale, 3.7);
}

// Rows keep the order in which their keys first appear. Code n2 joins N2, so case does not matter
// and 10 + 5 = 15, while nature N4 opens its own row. Wording is trimmed and also compared without
// case, 100 + 1 = 101, and the row keeps the first line's spelling. A zero line without code or
// wording adds nothing, yet wording alone makes a row of 0. Without wording the description is
// built from the rate.
TEST_F(CalcoloTotaliTest, SummaryRowsByRateCodeWordingChargeabilityAndNature) {
    auto t = Calcola(Testata(), {
                                    {.prezzo = 10, .iva = 0, .codice = "N2", .natura = "N2"},
                                    {.prezzo = 20, .iva = 0, .codice = "N2", .natura = "N4"},
                                    {.prezzo = 5, .iva = 0, .codice = "n2", .natura = "N2"},
                                    {.prezzo = 0, .codice = ""},  // adds no row
                                    {.prezzo = 0, .codice = "", .dicitura = "Omaggio"},
                                    {.prezzo = 100, .codice = "22", .dicitura = "  IVA 22  "},
                                    {.prezzo = 1, .codice = "22", .dicitura = "iva 22"},
                                });
    ASSERT_EQ(t->RiepilogoIva.size(), 4u);
    EXPECT_EQ(t->RiepilogoIva[0]->GetNatura(), "N2");
    EXPECT_EQ(t->RiepilogoIva[0]->GetImponibile(), 15);
    EXPECT_EQ(t->RiepilogoIva[0]->GetDescrizioneIva(), "Aliquota IVA 0,00%");
    EXPECT_EQ(t->RiepilogoIva[1]->GetNatura(), "N4");
    EXPECT_EQ(t->RiepilogoIva[1]->GetImponibile(), 20);
    EXPECT_EQ(t->RiepilogoIva[2]->GetDescrizioneIva(), "Omaggio");
    EXPECT_EQ(t->RiepilogoIva[2]->GetImponibile(), 0);
    EXPECT_EQ(t->RiepilogoIva[3]->GetDescrizioneIva(), "IVA 22");
    EXPECT_EQ(t->RiepilogoIva[3]->GetImponibile(), 101);
}

// Two calls for N2 and two for X cause two lookups: the callback runs when a row is created, not
// when an amount joins it. An empty answer leaves the reference empty. Deviations of opposite sign
// stay readable apart on the row, 0.01 and -0.03, not netted to -0.02.
TEST(RiepilogoIva, LegalReferenceIsLookedUpForANewRow) {
    std::vector<std::unique_ptr<TRiepilogoIva>> righe;
    int ricerche = 0;
    TRiferimentoNormativo rif = [&](const std::string& codice) {
        ++ricerche;
        return codice == "N2" ? std::string("Art. 15 DPR 633/72") : std::string();
    };
    AggiungiRiepilogoIva(righe, "N2", "Esente", 0, 10, 0, "N2", "", rif);
    AggiungiRiepilogoIva(righe, "N2", "Esente", 0, 5, 0, "N2", "", rif);
    AggiungiRiepilogoIva(righe, "X", "Altro", 0, 5, 0.01, "", "", rif);
    AggiungiRiepilogoIva(righe, "X", "Altro", 0, 5, -0.03, "", "", rif);
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(ricerche, 2);
    EXPECT_EQ(righe[0]->GetRiferimentoNormativo(), "Art. 15 DPR 633/72");
    EXPECT_EQ(righe[0]->GetImponibileEsatto(), 15);
    EXPECT_EQ(righe[1]->GetRiferimentoNormativo(), "");
    EXPECT_EQ(righe[1]->GetScostamentoPositivo(), 0.01);
    EXPECT_EQ(righe[1]->GetScostamentoNegativo(), -0.03);
}

// Deviations are netted within a row, then each row counts on the side of its net sign. Summing
// the single deviations instead would give 0.04 and -0.07. An empty callback is accepted.
TEST(RiepilogoIva, DeviationSumsCountNetDeviationsByTheirSign) {
    std::vector<std::unique_ptr<TRiepilogoIva>> righe;
    AggiungiRiepilogoIva(righe, "a", "", 22, 10, 0.03, "", "", {});
    AggiungiRiepilogoIva(righe, "a", "", 22, 10, -0.01, "", "", {});  // net +0.02
    AggiungiRiepilogoIva(righe, "b", "", 22, 10, -0.05, "", "", {});
    AggiungiRiepilogoIva(righe, "c", "", 22, 10, 0.01, "", "", {});
    AggiungiRiepilogoIva(righe, "c", "", 22, 10, -0.01, "", "", {});  // net 0: neither
    EXPECT_NEAR(SommaScostamenti(righe, true), 0.02, 1e-15);
    EXPECT_NEAR(SommaScostamenti(righe, false), -0.05, 1e-15);
}

// Random documents: no contributions, random prices, quantities, discounts, rates, natures,
// chargeability, VAT-included lines and withholdings, with a fixed seed.
class DocumentiCasuali : public CalcoloTotaliTest {
protected:
    // One generator feeds each draw, so adding or reordering a draw changes the documents that
    // follow. GoogleTest builds a fresh fixture per test, so both tests start from the same seed
    // and see the same 500 documents.
    std::mt19937 rng_{20240613};
    double Uniforme(double a, double b) { return std::uniform_real_distribution<>(a, b)(rng_); }
    int Intero(int a, int b) { return std::uniform_int_distribution<>(a, b)(rng_); }
    bool Moneta() { return Intero(0, 1) == 1; }

    std::pair<TTestataCalcolo, std::vector<Riga>> Documento() {
        static const double aliquote[] = {0, 4, 5, 10, 22};
        static const char* nature[] = {"", "N1", "N2", "N3", "N4"};
        TTestataCalcolo testata = Testata();
        testata.CorreggiScorporo = Moneta();
        testata.Ritenuta = Moneta() ? 20 : 0;
        testata.RitenutaSul = Intero(0, 2) * 50;
        testata.RitenutaEnasarco = Moneta() ? 8.5 : 0;
        testata.RitenutaEnasarcoSul = 50;
        std::vector<Riga> righe(static_cast<std::size_t>(Intero(1, 12)));
        for (auto& r : righe) {
            r.prezzo = Intero(0, 1000000) / 1000.0;
            r.quantita = Intero(1, 5000) / 100.0;
            r.percentuale = Moneta();
            r.sconto = r.percentuale ? Intero(0, 50) : Intero(0, 100) / 100.0;
            r.iva = aliquote[Intero(0, 4)];
            r.ivato = Intero(0, 3) == 0;
            // Index 0, the empty nature, is skipped, so a zero rate has one of N1 to N4 and other
            // rates have none.
            r.natura = r.iva == 0 ? nature[Intero(1, 4)] : "";
            r.esigibilita = Intero(0, 4) == 0 ? "S" : "";
            r.codice = Intero(0, 5) == 0 ? "" : "C";
            r.noRitenuta = Intero(0, 4) == 0;
            r.noEnasarco = Intero(0, 4) == 0;
        }
        return {testata, righe};
    }
};

TEST_F(DocumentiCasuali, SummaryTaxablesAddUpToTheTotalAndOverallAmountObeysItsSum) {
    for (int n = 0; n < 500; ++n) {
        auto [testata, righe] = Documento();
        auto t = Calcola(testata, righe);
        long double imponibili = 0, iva = 0;
        for (const auto& r : t->RiepilogoIva) {
            imponibili += r->GetImponibileEsatto();
            iva += r->GetImporto();
        }
        EXPECT_NEAR(static_cast<double>(imponibili), t->ImportoTotale, 1e-6) << "document " << n;
        EXPECT_NEAR(static_cast<double>(iva), t->IvaTotale, 1e-6) << "document " << n;
        // ScostamentoScorporoPositivo is not in the sum because IvaTotale already contains it;
        // adding it would count it twice. The negative deviation is outside the VAT and so appears
        // as its own term.
        EXPECT_EQ(t->ImportoComplessivo,
                  ArrotondaTotale(static_cast<long double>(t->ImportoTotale) + t->ScontoTotale +
                                  t->AliquotaTotale + t->IvaTotale + t->RitenutaTotale +
                                  t->RitenutaEnasarcoTotale + t->ScostamentoScorporoNegativo))
            << "document " << n;
        EXPECT_LE(t->RitenutaTotale, 0);
        EXPECT_LE(t->ScostamentoScorporoNegativo, 0);
        EXPECT_GE(t->ScostamentoScorporoPositivo, 0);
        EXPECT_LE(t->IvaSeparata, t->IvaTotale + 1e-9);
    }
}

// Every amount of the holder, of each summary row and of the values list (the four rates
// aside, they are no amounts) is the invoice's negated, the deviations' sides included.
TEST_F(DocumentiCasuali, CreditNoteIsTheExactNegationOfTheInvoice) {
    // Both documents use the same lines and header, differing in Tipologia alone. Equality is
    // exact, so rounding must treat both signs alike; 0 and -0 compare equal, and zero amounts
    // need no special case.
    for (int n = 0; n < 500; ++n) {
        auto [testata, righe] = Documento();
        TValoriTotali valoriFattura, valoriNota;
        auto fattura = Calcola(testata, righe, &valoriFattura);
        testata.Tipologia = "NA";
        auto nota = Calcola(testata, righe, &valoriNota);
        const TAggregazioneImporti &f = *fattura, &c = *nota;
        SCOPED_TRACE("document " + std::to_string(n));
        EXPECT_EQ(c.ImportoTotale, -f.ImportoTotale);
        EXPECT_EQ(c.IvaTotale, -f.IvaTotale);
        EXPECT_EQ(c.IvaSeparata, -f.IvaSeparata);
        EXPECT_EQ(c.AliquotaTotale, -f.AliquotaTotale);
        EXPECT_EQ(c.RitenutaTotale, -f.RitenutaTotale);
        EXPECT_EQ(c.RitenutaTotaleApplicataSu, -f.RitenutaTotaleApplicataSu);
        EXPECT_EQ(c.RitenutaEnasarcoTotale, -f.RitenutaEnasarcoTotale);
        EXPECT_EQ(c.RitenutaEnasarcoApplicataSu, -f.RitenutaEnasarcoApplicataSu);
        EXPECT_EQ(c.ScontoTotale, -f.ScontoTotale);
        EXPECT_EQ(c.ScostamentoScorporoPositivo, -f.ScostamentoScorporoPositivo);
        EXPECT_EQ(c.ScostamentoScorporoNegativo, -f.ScostamentoScorporoNegativo);
        EXPECT_EQ(c.ImportoComplessivo, -f.ImportoComplessivo);
        EXPECT_EQ(c.GetImportoComplessivo(), -f.GetImportoComplessivo());
        EXPECT_EQ(c.GetImportoPagare(), -f.GetImportoPagare());
        ASSERT_EQ(c.RiepilogoIva.size(), f.RiepilogoIva.size());
        for (std::size_t i = 0; i < c.RiepilogoIva.size(); ++i) {
            const TRiepilogoIva &rf = *f.RiepilogoIva[i], &rc = *c.RiepilogoIva[i];
            EXPECT_EQ(rc.GetImponibileEsatto(), -rf.GetImponibileEsatto());
            EXPECT_EQ(rc.GetImponibile(), -rf.GetImponibile());
            EXPECT_EQ(rc.GetScostamentoPositivo(), -rf.GetScostamentoPositivo());
            EXPECT_EQ(rc.GetScostamentoNegativo(), -rf.GetScostamentoNegativo());
            EXPECT_EQ(rc.GetImporto(), -rf.GetImporto());
        }
        ASSERT_EQ(valoriNota.size(), valoriFattura.size());
        for (std::size_t i = 0; i < valoriNota.size(); ++i) {
            const std::string& nome = valoriNota[i].first;
            // Percentages are the same in both documents; the remaining entries change sign.
            const bool aliquota = nome == "Ritenuta" || nome == "RitenutaSul" ||
                                  nome == "RitenutaEnasarco" || nome == "RitenutaEnasarcoSul";
            EXPECT_EQ(valoriNota[i].second,
                      aliquota ? valoriFattura[i].second : -valoriFattura[i].second)
                << nome;
        }
    }
}

}  // namespace
