/*
 * Checks the tables and named values that a document's printing prepares for its report: item
 * rows, contributions, VAT summary, totals and wordings. The fixture creates empty tables, lends
 * the header, rows and rates to the shared `TCalcolaImporti` instance, and leaves the header in
 * edit mode. A test fills header and rows with `Testata` and `Riga`, calls `Prepara` once, then
 * reads the results through `Righe`, `Riepilogo` and `Valore`. Contribution merging and wording
 * substitution are tested separately, through direct calls with parameter tables.
 */
#include "mainwindow/stampa/TabelleStampa.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

#include "documents/Arrotonda.h"
#include "documents/CalcolaImporti.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/Numbers.h"
#include "registries/DicitureStampa.h"
#include "tests/documents/Tabelle.h"

namespace {

// The rows of a table as "field=value|field=value" texts, fields as listed.
std::vector<std::string> Righe(TDataSet& t, std::initializer_list<const char*> campi) {
    std::vector<std::string> out;
    // Walks the table's own cursor and leaves it at the end. Values are read as text, so under the
    // Italian settings 2.5 comes out as "2,5".
    for (t.First(); !t.Eof(); t.Next()) {
        std::string riga;
        // The bar is added when the text so far is not empty. An empty later field still shows, as
        // in "1|A|3|10|30|22|", while an empty first one would leave no bar before the second.
        for (const char* c : campi)
            riga += std::string(riga.empty() ? "" : "|") + t.FieldByName(c)->AsString();
        out.push_back(riga);
    }
    return out;
}

// The tables belong to the fixture. The calculator and `stampa_` get plain pointers to them, which
// is why the order of set-up, tear-down and members matters here.
class TabelleStampa : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts use a decimal comma and a point for thousands, so they depend on
        // these settings.
        FormatSettings = TFormatSettings::Italian();
        CaricaDicitureDefault();
        TTabelleDocumento documento;
        documento.ClienteInFattura = testata_.get();
        documento.ArticoliInFattura = righe_.get();
        documento.AliquoteIva = aliquote_.get();
        // Read before the replacement below, so that `TearDown` can give the shared instance back
        // the tables it had.
        precedenti_ = TCalcolaImporti::Istanza().Tabelle();
        TCalcolaImporti::Istanza().ImpostaTabelle(documento);
        Aggiungi(*testata_, {{"Denominazione", "Rossi Srl"}, {"Tipologia", "FT"}, {"Numero", 7}});
        // `Aggiungi` adds the header row, and this opens it again so that `Testata` can still
        // change fields until `Prepara` posts them.
        testata_->Edit();
    }
    // Runs before the members are destroyed, so the shared calculator does not keep pointers to
    // tables that are gone.
    void TearDown() override {
        TCalcolaImporti::Istanza().ImpostaTabelle(precedenti_);
        LiberaDicitureDefault();
    }

    // Works while the header is being edited, which means before `Prepara`.
    void Testata(std::initializer_list<std::pair<const char*, Variant>> valori) {
        for (const auto& [nome, valore] : valori) testata_->FieldByName(nome)->SetAsVariant(valore);
    }
    // The rate and the VAT code are separate arguments because rows are grouped by code as well. A
    // row at another rate needs both, as in `Riga("B", 2.5, 2, 10, "10")`.
    void Riga(const char* nome, double prezzo, double quantita, double iva = 22,
              const char* codice = "22", bool noContributi = false, const char* esigibilita = "") {
        Aggiungi(*righe_, {{"Nome", nome},
                           {"Descrizione", std::string("Descrizione ") + nome},
                           {"Prezzo", prezzo},
                           {"Quantita", quantita},
                           {"IVA", iva},
                           {"CodiceIva", codice},
                           {"DicituraIva", std::string("Iva ") + codice},
                           {"NoContributi", noContributi},
                           {"EsigibilitaIva", esigibilita},
                           {"Valuta", "€"}});
    }
    // Both sides, as the preview prepares them.
    void Prepara() {
        // Header values set by `Testata` are pending until this post. It also ends the edit, so a
        // test sets its header first and calls this once.
        testata_->Post();
        stampa_.PreparaRigheStampa();
        stampa_.PreparaTotaliStampa(*testata_);
    }
    std::vector<std::string> Riepilogo() { return Righe(*riepilogo_, {"Descrizione", "Importo"}); }
    std::string Valore(const char* nome) { return stampa_.ValoriReport.Values(nome); }

    // Declared before the tables, so it is constructed before them and destroyed after them.
    TDecimaliTemporanei decimali_{2, 2, 2};
    std::unique_ptr<TvekMemTable> testata_ = TabellaProgettata("TabellaClienteInFattura"),
                                  righe_ = TabellaProgettata("TabellaArticoliInFattura"),
                                  aliquote_ = TabellaProgettata("TabellaAliquoteIva"),
                                  articoli_ = TabellaProgettata("TabellaStampaArticoli"),
                                  contributi_ = TabellaProgettata("TabellaStampaContributi"),
                                  iva_ = TabellaProgettata("TabellaRiepilogoIva"),
                                  dettaglio_ = TabellaProgettata("TabellaDettaglioCalcolo"),
                                  riepilogo_ = TabellaProgettata("TabellaRiepilogo"),
                                  diciture_ = TabellaProgettata("TabellaDiciture");
    // Members are initialised in the order they are declared. This one must follow the tables,
    // because it takes their addresses.
    TStampaDocumento stampa_{TTabelleStampa{testata_.get(), righe_.get(), articoli_.get(),
                                            contributi_.get(), iva_.get(), dettaglio_.get(),
                                            riepilogo_.get(), diciture_.get()}};
    TTabelleDocumento precedenti_;
};

TEST_F(TabelleStampa, NoRowsGiveOnlyTheZeroTotal) {
    Prepara();
    EXPECT_TRUE(articoli_->IsEmpty());
    EXPECT_EQ(Riepilogo(), (std::vector<std::string>{"Totale|0"}));
    EXPECT_EQ(Valore("Dicitura1"), "Totale");
    EXPECT_EQ(Valore("Importo1"), "0,00");
    EXPECT_EQ(Valore("Dicitura8"), "Totale a Pagare");
    EXPECT_EQ(Valore("Importo8"), "0,00");
    EXPECT_EQ(Valore("DicituraExtra"), " ");
    EXPECT_EQ(Valore("ZeroStringTotali"), "0,00");
    // One row of details, one float field per detail.
    EXPECT_EQ(dettaglio_->RecordCount(), 1);
    EXPECT_EQ(dettaglio_->FieldDefs().Count(), 18);
    EXPECT_EQ(dettaglio_->FieldByName("ImportoPagare")->AsFloat(), 0);
}

// A is 3 at 10, so 30 with VAT of 6,60. B is 2 at 2,50, so 5 with VAT of 0,50. The total is 35,
// the VAT 7,10 and the invoice 42,10. There are three summary lines, so "Dicitura4" is empty.
TEST_F(TabelleStampa, ItemRowsCarryTheirComputedAmounts) {
    Riga("A", 10, 3);
    Riga("B", 2.5, 2, 10, "10");
    Prepara();
    EXPECT_EQ(Righe(*articoli_, {"NumeroRiga", "Nome", "Quantita", "Prezzo", "ImportoTotale",
                                 "CodiceIva", "TipoRiga"}),
              (std::vector<std::string>{"1|A|3|10|30|22|", "2|B|2|2,5|5|10|"}));
    // Preparing the rows leaves the source table's cursor at its end.
    EXPECT_TRUE(righe_->Eof());
    EXPECT_EQ(Righe(*iva_, {"CodiceIva", "Aliquota", "Imponibile", "Importo"}),
              (std::vector<std::string>{"22|22|30|6,6", "10|10|5|0,5"}));
    EXPECT_EQ(Riepilogo(),
              (std::vector<std::string>{"Totale|35", "Iva Totale|7,1", "Totale Fattura|42,1"}));
    EXPECT_EQ(Valore("ImponibileIva1"), "30,00");
    EXPECT_EQ(Valore("ImpostaIva2"), "0,50");
    EXPECT_EQ(Valore("Importo8"), "42,10");
    EXPECT_EQ(Valore("Dicitura4"), "");
}

// Rates less than one point apart still sort by their exact difference; equal rates by code.
TEST_F(TabelleStampa, VatSummaryIsHighestRateFirst) {
    Riga("A", 10, 1, 10, "10");
    // Half a point below 22. Cut to an integer that difference would be 0, and this row would tie
    // with the two at 22.
    Riga("B", 10, 1, 21.5, "21.5");
    Riga("C", 10, 1, 22, "22B");
    Riga("D", 10, 1, 22, "22A");
    Prepara();
    EXPECT_EQ(Righe(*iva_, {"CodiceIva"}), (std::vector<std::string>{"22A", "22B", "21.5", "10"}));
    EXPECT_EQ(Valore("CodiceIva3"), "21.5");
}

// The 4% applies to A alone and gives 4. VAT is 22% of 150, so 33, since the contribution is not
// taxed here. The invoice total of 183 leaves the contribution out, and its second line adds it
// once: 183 + 4 = 187.
TEST_F(TabelleStampa, ContributionsOutsideTheBodyAreListedTwice) {
    Testata({{"Aliquota", 4.0}, {"Dicitura", "Rivalsa INPS"}, {"TipoCassa", "TC22"}});
    Riga("A", 100, 1);
    Riga("B", 50, 1, 22, "22", true);  // no contribution on this row
    Prepara();
    EXPECT_TRUE(contributi_->IsEmpty());
    EXPECT_EQ(articoli_->RecordCount(), 2);
    EXPECT_EQ(Riepilogo(),
              (std::vector<std::string>{"Totale|150", "Rivalsa INPS|4", "Iva Totale|33",
                                        "Totale Fattura|183", "Rivalsa INPS|4"}));
    EXPECT_EQ(Valore("Importo8"), "187,00");
}

// Contributions in the body become extra item rows marked "CT", one for each VAT rate among the
// items. At 22% the base is 100 + 200, so 4% is 12, or 14,64 with VAT. At 10% the base is 50,
// giving 2 and 2,20.
TEST_F(TabelleStampa, ContributionsInTheBodyFollowTheRows) {
    Testata({{"Aliquota", 4.0},
             {"Dicitura", "Cassa"},
             {"TipoCassa", "TC22"},
             {"ContributiCorpoFattura", true},
             {"IvaSuContributi", true},
             {"RitenutaSuContributi", true}});
    Riga("A", 100, 1);
    Riga("B", 200, 1);
    Riga("C", 50, 1, 10, "10");
    Prepara();
    EXPECT_EQ(
        Righe(*articoli_,
              {"Nome", "Descrizione", "Prezzo", "PrezzoIvato", "IVA", "Valuta", "TipoRiga"}),
        (std::vector<std::string>{"A|Descrizione A|100|122|22|€|", "B|Descrizione B|200|244|22|€|",
                                  "C|Descrizione C|50|55|10|€|", "---|Cassa|12|14,64|22|€|CT",
                                  "---|Cassa|2|2,2|10|€|CT"}));
    EXPECT_EQ(Righe(*contributi_,
                    {"TipoCassa", "Aliquota", "Importo", "Imponibile", "AliquotaIva", "Ritenuta"}),
              (std::vector<std::string>{"TC22|4|12|300|22|SI", "TC22|4|2|50|10|SI"}));
    // The items' 350 plus the contribution rows of 12 and 2, which now count as part of the goods
    // total.
    EXPECT_EQ(Riepilogo().front(), "Totale|364");
}

// 20% of the whole 100 is 20, shown as a negative line, and 122 - 20 leaves 102 to pay. The
// wording names the base amount in euros and not the percentage held in "RitenutaSul".
TEST_F(TabelleStampa, WithholdingWordingShowsRateAndBase) {
    Testata({{"Ritenuta", 20.0}, {"RitenutaSul", 100.0}});
    Riga("A", 100, 1);
    Prepara();
    EXPECT_EQ(Riepilogo(),
              (std::vector<std::string>{"Totale|100", "Iva Totale|22", "Totale Fattura|122",
                                        "Rit. d'acconto (20% su € 100,00)|-20"}));
    EXPECT_EQ(Valore("Importo8"), "102,00");
}

// An "S" in "EsigibilitaIva" makes the customer liable for the VAT. The 22 is charged in the
// invoice total and taken off again, so 122 - 22 = 100 is left to pay.
TEST_F(TabelleStampa, SplitPaymentHasItsLineAndNote) {
    Riga("A", 100, 1, 22, "22S", false, "S");
    Prepara();
    EXPECT_EQ(Riepilogo().back(), "Iva a Vs. carico|-22");
    EXPECT_EQ(Valore("DicituraExtra").substr(0, 25), "Operazione assoggettata a");
    EXPECT_EQ(Valore("Importo8"), "100,00");
}

// User wordings are found by an identifier that includes the document type, here FT. "Netto 100%"
// has no placeholder and keeps its percent sign. In the second, the first two "%s" take the rate
// and the base, the third has no value and leaves a trailing blank, and "%d" and "%n" stay.
// "RitenutaSul" at 50 halves the base, so 20% of 50 is 10.
TEST_F(TabelleStampa, UserWordingsAreUsedAsWritten) {
    Aggiungi(*diciture_, {{"IdDicitura", "Riep.FT.TotalePagare"}, {"Dicitura", "Netto 100%"}});
    Aggiungi(*diciture_,
             {{"IdDicitura", "Riep.FT.RitenutaAcconto"}, {"Dicitura", "R %d %s%% %n su %s %s"}});
    Testata({{"Ritenuta", 20.0}, {"RitenutaSul", 50.0}});
    Riga("A", 100, 1);
    Prepara();
    EXPECT_EQ(Valore("Dicitura8"), "Netto 100%");
    EXPECT_EQ(Riepilogo().back(), "R %d 20% %n su € 50,00 |-10");
}

// VAT-included lines with the deviation correction on, prices to three decimals: deviations
// under a cent sit in the VAT rows and in their total, a 0% row's among them. The rows printed
// under "Riepilogo IVA" (and their report values) add up to the printed "Iva Totale", which
// stays the document's VAT rounded.
struct CasoIvaStampata {
    const char* nome;
    const char* tipo;
    struct Linea {
        double prezzo, quantita, iva;
        const char *codice, *natura;
    };
    std::vector<Linea> linee;
    std::vector<double> righe;  // the rows' printed VAT, highest rate first
    // Compared with the summary line and with the rows' sum written as "0.##", so it has no
    // trailing zeros: "26", not "26,00".
    const char* ivaTotale;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name instead
// of the bytes of the struct.
void PrintTo(const CasoIvaStampata& caso, std::ostream* os) {
    *os << caso.nome;
}

// Adds parameters to the existing fixture, so these cases run with the same tables, set-up and
// `Prepara` as the plain tests.
class IvaStampata : public TabelleStampa, public ::testing::WithParamInterface<CasoIvaStampata> {};

TEST_P(IvaStampata, TheVatRowsAddUpToThePrintedVatTotal) {
    const CasoIvaStampata& c = GetParam();
    // Replaces the fixture's decimals for this test. At two decimals the price 3.333 could not be
    // kept, and the deviations under a cent would not arise as described.
    TDecimaliTemporanei prezzi(2, 3, 2);
    Testata({{"Tipologia", c.tipo}, {"CorreggiScorporo", true}});
    // Rows are added directly because `Riga` has no argument for "Ivato" or "Natura", which these
    // cases need.
    for (const CasoIvaStampata::Linea& l : c.linee)
        Aggiungi(*righe_, {{"Nome", l.codice},
                           {"Prezzo", l.prezzo},
                           {"Quantita", l.quantita},
                           {"IVA", l.iva},
                           {"Ivato", true},
                           {"CodiceIva", l.codice},
                           {"DicituraIva", std::string("Iva ") + l.codice},
                           {"Natura", l.natura}});
    Prepara();
    std::vector<double> righe;
    long double somma = 0;
    // Checks that the amount in a VAT row and the named value a template prints for that row
    // agree, while the sum is gathered for the last check.
    for (iva_->First(); !iva_->Eof(); iva_->Next()) {
        righe.push_back(iva_->FieldByName("Importo")->AsFloat());
        somma += righe.back();
        const std::string n = IntToStr(iva_->RecNo());
        EXPECT_EQ(Valore(("ImpostaIva" + n).c_str()), FormattaTotale(righe.back())) << n;
    }
    // Exact equality works because the rows hold amounts already rounded to the cent. A leftover
    // such as 3.6142 would fail here.
    EXPECT_EQ(righe, c.righe);
    const std::vector<std::string> riepilogo = Riepilogo();
    const std::string iva = std::string("Iva Totale|") + c.ivaTotale;
    EXPECT_NE(std::find(riepilogo.begin(), riepilogo.end(), iva), riepilogo.end())
        << ::testing::PrintToString(riepilogo);
    // Rounded before formatting, so that binary residue from adding the rows cannot change the
    // text.
    EXPECT_EQ(FormatFloat("0.##", ArrotondaTotale(somma)), c.ivaTotale);
}

// The credit note repeats the first case with the opposite sign. In the last case 122 holds 22 of
// VAT and 104 holds 4, so there is nothing to move between rows. The lambda turns the case names
// into test names, which must therefore be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Casi, IvaStampata,
    ::testing::Values(
        // 22%: 16,39 with 3,61 and a deviation of 0,0042; 0%: 40,00 with a deviation of
        // 0,004. Rounded alone the rows print 3,61 and 0,00 under a total of 3,62.
        CasoIvaStampata{"RigaAlloZero",
                        "FT",
                        {{2, 10, 22, "22", ""}, {3.333, 12, 0, "N2", "N2"}},
                        {3.62, 0},
                        "3,62"},
        // Two 0% rows of 0,004 each: 0,008 prints 0,01, on the first of them.
        CasoIvaStampata{"DueRigheAlloZero",
                        "FT",
                        {{3.333, 12, 0, "N2", "N2"}, {3.333, 12, 0, "N4", "N4"}},
                        {0.01, 0},
                        "0,01"},
        CasoIvaStampata{"NotaDiCredito",
                        "NA",
                        {{2, 10, 22, "22", ""}, {3.333, 12, 0, "N2", "N2"}},
                        {-3.62, 0},
                        "-3,62"},
        // Nothing under a cent: the rows are their VAT.
        CasoIvaStampata{"CentesimiInteri",
                        "FT",
                        {{122, 1, 22, "22", ""}, {104, 1, 4, "4", ""}},
                        {22, 4},
                        "26"}),
    [](const auto& info) { return std::string(info.param.nome); });

// Summary lines past the seventh keep names of their own; "Dicitura8" and "Importo8" are the
// total to pay, which templates rely on.
TEST_F(TabelleStampa, EveryLineHasItsNamesAndTheEighthIsNotHidden) {
    for (int i = 1; i <= 9; ++i)
        stampa_.AggiungiRigaRiepilogo("Riga " + std::to_string(i), i, false);
    // A zero amount adds no line and takes no number: there are nine records, and the counter
    // stands at 10, the next free number.
    stampa_.AggiungiRigaRiepilogo("Zero", 0, false);
    EXPECT_EQ(riepilogo_->RecordCount(), 9);
    EXPECT_EQ(Valore("Dicitura9"), "Riga 9");
    EXPECT_EQ(Valore("Importo9"), "9,00");
    EXPECT_EQ(Valore("DicituraRiepilogo8"), "Riga 8");
    EXPECT_EQ(Valore("ImportoRiepilogo8"), "8,00");
    // Empty because the totals are not prepared in this test. The eighth line is reachable as
    // "DicituraRiepilogo8" alone.
    EXPECT_EQ(Valore("Dicitura8"), "");
    EXPECT_EQ(stampa_.ContatoreRiepilogo, 10);
}

// `secondo` is added to a list that already holds 4% of 100, so 4, under VAT code "22". `voci` and
// `importoPrima` are the expected length of the list and the amount of its first entry afterwards.
struct CasoContributo {
    const char* nome;
    TRiepilogoContributo secondo;
    std::size_t voci;
    double importoPrima;
};

class UnioneContributi : public ::testing::TestWithParam<CasoContributo> {};

// Entries merge when contribution rate, VAT code and natura agree, and their amounts add up: 4 + 2
// = 6. The fund code and the VAT rate are not part of the key, so "TC01" at 10 still merges. A
// zero amount is dropped even when its key is new.
TEST_P(UnioneContributi, MergeOnCodeRateAndNatura) {
    const CasoContributo& c = GetParam();
    std::vector<TRiepilogoContributo> elenco;
    TStampaDocumento::AggiungiRiepilogoContributo(
        elenco, TRiepilogoContributo("TC22", 4, 100, 4, "22", 22, "Iva 22", ""));
    TStampaDocumento::AggiungiRiepilogoContributo(elenco, c.secondo);
    // Stops the test before `elenco[0]` is read if the length is wrong.
    ASSERT_EQ(elenco.size(), c.voci);
    EXPECT_DOUBLE_EQ(elenco[0].Importo, c.importoPrima);
}

INSTANTIATE_TEST_SUITE_P(
    Contributi, UnioneContributi,
    ::testing::Values(
        CasoContributo{"StessaAliquota", {"TC22", 4, 50, 2, "22", 22, "Iva 22", ""}, 1, 6},
        CasoContributo{"AltraCassaStessaChiave", {"TC01", 4, 50, 2, "22", 10, "", ""}, 1, 6},
        CasoContributo{"AltraAliquota", {"TC22", 2, 50, 1, "22", 22, "Iva 22", ""}, 2, 4},
        CasoContributo{"AltroCodice", {"TC22", 4, 50, 2, "10", 10, "Iva 10", ""}, 2, 4},
        CasoContributo{"AltraNatura", {"TC22", 4, 50, 2, "22", 22, "Iva 22", "N2"}, 2, 4},
        CasoContributo{"ImportoZero", {"TC22", 2, 50, 0, "10", 10, "", ""}, 1, 4}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoDicitura {
    const char* nome;
    const char* dicitura;
    const char* atteso;
};

class Diciture : public ::testing::TestWithParam<CasoDicitura> {};

// Two values are passed in each case and used in order. With three "%s" the last becomes empty
// text, which leaves the blank before the full stop. "%5s" and a lone "%" are not placeholders and
// pass through unchanged.
TEST_P(Diciture, OnlyPercentSAndDoublePercentAreReplaced) {
    EXPECT_EQ(FormattaDicitura(GetParam().dicitura, {"20", "€ 100,00"}), GetParam().atteso);
}

INSTANTIATE_TEST_SUITE_P(
    Formati, Diciture,
    ::testing::Values(CasoDicitura{"Predefinita", "Rit. d'acconto (%s%% su %s)",
                                   "Rit. d'acconto (20% su € 100,00)"},
                      CasoDicitura{"AltriSegniRestano", "%d %x %5s %", "%d %x %5s %"},
                      CasoDicitura{"ValoriMancanti", "%s %s %s.", "20 € 100,00 ."},
                      CasoDicitura{"SenzaSegni", "Ritenuta", "Ritenuta"}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
