/*
 * Runs the document totals computation against in-memory tables: header, lines, VAT codes,
 * customers, groups, price lists and items. The fixture hands the tables to one shared calculator
 * and the tests add rows; CalcolaTotali then reads them into a totals holder and an optional list
 * of named values, and ScriviTotali puts the holder into the header row. Items follow the current
 * price list as its detail, so price lookups depend on that table's position and must give it
 * back. The last test compares the table route with TCalcoloTotali fed the same values directly.
 */
#include "documents/CalcolaImporti.h"

#include <gtest/gtest.h>

#include <random>

#include "Support/ListHelpers.h"
#include "documents/Arrotonda.h"
#include "platform/base/FormatSettings.h"
#include "platform/db/DataSet.h"
#include "tests/documents/Tabelle.h"

namespace {

// Owns the tables and lends raw pointers to the shared calculator, so they must be in place before
// a test computes and withdrawn before the fixture is destroyed. Two decimals apply to totals,
// prices and quantities, and line totals and discounts follow them.
class CalcolaImportiTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings = TFormatSettings::Italian();
        testata_ = TabellaProgettata("TabellaClienteInFattura");
        righe_ = TabellaProgettata("TabellaArticoliInFattura");
        aliquote_ = TabellaProgettata("TabellaAliquoteIva");
        clienti_ = TabellaProgettata("TabellaClienti");
        gruppiClienti_ = TabellaProgettata("TabellaGruppiClienti");
        gruppi_ = TabellaProgettata("TabellaGruppi");
        listini_ = TabellaProgettata("TabellaListini");
        // The items stand on the current price list, as after a company open.
        articoli_ = CreateDesignedTable("TabellaArticoli");
        // The index and the master link are set while the table is closed; opening it last makes
        // it start as the detail of the current price list.
        if (articoli_->Active()) articoli_->Close();
        articoli_->SetIndexName("ListinoKey");
        srcListini_.SetDataSet(listini_.get());
        articoli_->SetMasterSource(&srcListini_);
        articoli_->SetMasterFields("Listino");
        articoli_->Open();

        TTabelleDocumento tabelle;
        tabelle.ClienteInFattura = testata_.get();
        tabelle.ArticoliInFattura = righe_.get();
        tabelle.AliquoteIva = aliquote_.get();
        tabelle.Clienti = clienti_.get();
        tabelle.GruppiClienti = gruppiClienti_.get();
        tabelle.Gruppi = gruppi_.get();
        tabelle.Listini = listini_.get();
        tabelle.Articoli = articoli_.get();
        precedenti_ = Calcolo().Tabelle();
        Calcolo().ImpostaTabelle(tabelle);
    }
    // Without this the shared instance, which outlives the fixture, would keep pointers to tables
    // that are destroyed with it.
    void TearDown() override { Calcolo().ImpostaTabelle(precedenti_); }

    static TCalcolaImporti& Calcolo() { return TCalcolaImporti::Istanza(); }

    void Testata(const char* tipologia, const char* cliente = "Rossi Srl") {
        Aggiungi(*testata_, {{"Denominazione", cliente}, {"Tipologia", tipologia}});
    }

    // Adds a line at 22% VAT under code 22. sconto is an amount unless percentuale is true, when
    // 10 means 10%. Ivato is left unset, and the expected amounts take the price as net of VAT.
    void Riga(const char* nome, double prezzo, double quantita, double sconto = 0,
              bool percentuale = false) {
        Aggiungi(*righe_, {{"Nome", nome},
                           {"Prezzo", prezzo},
                           {"Quantita", quantita},
                           {"Sconto", sconto},
                           {"ScontoPercentuale", percentuale},
                           {"IVA", 22.0},
                           {"CodiceIva", "22"}});
    }

    // Moves the price list to listino, or adds it when Locate finds none, before adding the item.
    // The list's position changes as a side effect, and articoli_ follows it.
    void Prezzo(const char* listino, const char* nome, double prezzo) {
        if (!listini_->Locate("Listino", Variant(listino), 0))
            Aggiungi(*listini_, {{"Listino", listino}});
        Aggiungi(*articoli_, {{"Nome", nome}, {"Prezzo", prezzo}, {"Listino", listino}});
    }

    TDecimaliTemporanei decimali_{2, 2, 2};
    std::unique_ptr<TvekMemTable> testata_, righe_, aliquote_, clienti_, gruppiClienti_, gruppi_,
        listini_, articoli_;
    TDataSource srcListini_;
    TTabelleDocumento precedenti_;
};

// A missing name is reported as a non-fatal failure and yields 0, so the test goes on. The entry
// looked up must carry a TOggettoFloat, since the cast result is used at once.
double Valore(const TStringList& valori, const char* nome) {
    const int i = valori.IndexOf(nome);
    if (i < 0) {
        ADD_FAILURE() << "no value " << nome;
        return 0;
    }
    return dynamic_cast<TOggettoFloat*>(valori.Objects(i))->Valore;
}

// Line A is 100 x 2 = 200 less 10%, so 180 net and 20 discount; with B's 50 the net is 230 and VAT
// at 22% is 50.60. The withholding is 20% of 230, that is -46.
TEST_F(CalcolaImportiTest, InvoiceFromTheTablesIntoTheHeaderRow) {
    Testata("FT");
    testata_->Edit();
    testata_->FieldByName("Ritenuta")->SetAsFloat(20);
    testata_->FieldByName("RitenutaSul")->SetAsFloat(100);
    testata_->Post();
    Riga("A", 100, 2, 10, true);
    Riga("B", 50, 1);
    TAggregazioneImporti totali;
    TStringList* valori = new TStringList;
    EXPECT_TRUE(Calcolo().CalcolaTotali(&totali, valori, false));
    // The computation leaves the line table past its last record, so a caller that needs a current
    // line must reposition it.
    EXPECT_TRUE(righe_->Eof());
    ASSERT_EQ(valori->Count(), 18);
    // In the list ImportoTotale is before discounts, 230 + 20 = 250, and ImportoComplessivo is 250
    // + 50.60 with the withholding left out.
    EXPECT_EQ(Valore(*valori, "ImportoTotale"), 250);
    EXPECT_EQ(Valore(*valori, "ImportoScontato"), 230);
    EXPECT_EQ(Valore(*valori, "ImportoComplessivo"), 300.60);
    EXPECT_EQ(Valore(*valori, "RitenutaTotale"), -46);
    FreeStringList(valori);
    EXPECT_EQ(valori, nullptr);

    Calcolo().ScriviTotali(totali);
    EXPECT_EQ(testata_->State(), TDataSetState::dsBrowse);
    // The header's ImportoTotale is the discounted 230, unlike the list entry of the same name.
    // ImportoComplessivo takes the withholding in, 300.60 - 46 = 254.60, and ImportoPagare also
    // drops the 20 discount: 230 + 50.60 - 46 = 234.60.
    EXPECT_EQ(testata_->FieldByName("ImportoTotale")->AsFloat(), 230);
    EXPECT_EQ(testata_->FieldByName("ScontoTotale")->AsFloat(), 20);
    EXPECT_DOUBLE_EQ(testata_->FieldByName("IVATotale")->AsFloat(), 50.60);
    EXPECT_EQ(testata_->FieldByName("RitenutaTotale")->AsFloat(), -46);
    EXPECT_EQ(testata_->FieldByName("ImportoComplessivo")->AsFloat(), 254.60);
    EXPECT_DOUBLE_EQ(testata_->FieldByName("ImportoPagare")->AsFloat(), 234.60);
    EXPECT_EQ(testata_->FieldByName("IvaSeparata")->AsFloat(), 0);
}

// The lines are entered with positive prices; type NA alone turns the amounts negative, and the
// written row keeps those signs. No withholding is set, so the overall amount is -(230 + 20 +
// 50.60).
TEST_F(CalcolaImportiTest, CreditNoteHeaderGetsNegativeTotals) {
    Testata("NA");
    Riga("A", 100, 2, 10, true);
    Riga("B", 50, 1);
    TAggregazioneImporti totali;
    Calcolo().CalcolaTotali(&totali, nullptr, false);
    Calcolo().ScriviTotali(totali);
    EXPECT_EQ(testata_->FieldByName("ImportoTotale")->AsFloat(), -230);
    EXPECT_EQ(testata_->FieldByName("ScontoTotale")->AsFloat(), -20);
    EXPECT_DOUBLE_EQ(testata_->FieldByName("IVATotale")->AsFloat(), -50.60);
    EXPECT_EQ(testata_->FieldByName("ImportoComplessivo")->AsFloat(), -300.60);
}

TEST_F(CalcolaImportiTest, LegalReferenceComesFromTheVatCodes) {
    Aggiungi(*aliquote_, {{"CodiceIva", "22"}, {"RiferimentoNormativo", "Aliquota ordinaria"}});
    Testata("FT");
    Riga("A", 10, 1);
    TAggregazioneImporti totali;
    Calcolo().CalcolaTotali(&totali, nullptr, false);
    ASSERT_EQ(totali.RiepilogoIva.size(), 1u);
    EXPECT_EQ(totali.RiepilogoIva[0]->GetRiferimentoNormativo(), "Aliquota ordinaria");
}

// A header table with just two fields makes the write fail for want of the others. The edit must
// then be undone, leaving 5 and not 100, with the table back in browse state.
TEST_F(CalcolaImportiTest, FailedHeaderWriteLeavesTheRowAsItWas) {
    testata_ = CreaTabella({{"ImportoTotale", ftFloat}, {"ScontoTotale", ftFloat}});
    // Assigning testata_ destroyed the table the calculator still points to, so the new pointer
    // has to be handed over before the next computation or write.
    TTabelleDocumento tabelle = Calcolo().Tabelle();
    tabelle.ClienteInFattura = testata_.get();
    Calcolo().ImpostaTabelle(tabelle);
    Aggiungi(*testata_, {{"ImportoTotale", 5.0}});
    TAggregazioneImporti totali;
    totali.ImportoTotale = 100;
    EXPECT_THROW(Calcolo().ScriviTotali(totali), EDatabaseError);
    EXPECT_EQ(testata_->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(testata_->FieldByName("ImportoTotale")->AsFloat(), 5);
}

// 122 with 22% VAT included splits to 122 / 1.22 = 100 net, and the 10% discount gives 90.
// PrezzoIvato stays at the undiscounted 122. The line's record is enough: no header row is added
// here.
TEST_F(CalcolaImportiTest, LineAmountsOfTheCurrentRecord) {
    Aggiungi(*righe_, {{"Prezzo", 122.0},
                       {"Quantita", 1.0},
                       {"Sconto", 10.0},
                       {"ScontoPercentuale", true},
                       {"IVA", 22.0},
                       {"Ivato", true}});
    auto r = CalcolaImportiRiga(*righe_);
    EXPECT_EQ(r->Prezzo, 100);
    EXPECT_EQ(r->PrezzoScontato, 90);
    EXPECT_EQ(r->PrezzoIvato, 122);
    EXPECT_EQ(r->ImportoTotale, 90);
}

// One customer and the list name expected for it. nome becomes the suffix of the generated test
// name, so it must be unique and made of letters, digits or underscores.
struct CasoListino {
    const char* nome;
    const char* cliente;
    const char* atteso;
};

class ListinoCliente : public CalcolaImportiTest,
                       public ::testing::WithParamInterface<CasoListino> {};

// A customer's own list wins. An empty or unset one falls to the list of its group, linked through
// gruppiClienti_ by Denominazione. A group with an empty list, no group at all or an unknown
// customer falls to Standard.
TEST_P(ListinoCliente, CustomerThenGroupThenStandard) {
    Aggiungi(*clienti_,
             {{"Provincia", "MI"}, {"Denominazione", "Proprio"}, {"Listino", "Ingrosso"}});
    Aggiungi(*clienti_, {{"Provincia", "MI"}, {"Denominazione", "DiGruppo"}, {"Listino", ""}});
    Aggiungi(*clienti_, {{"Provincia", "MI"}, {"Denominazione", "GruppoSenzaListino"}});
    Aggiungi(*clienti_, {{"Provincia", "MI"}, {"Denominazione", "SenzaGruppo"}});
    Aggiungi(*gruppiClienti_, {{"Denominazione", "DiGruppo"}, {"Gruppo", "Rivenditori"}});
    Aggiungi(*gruppiClienti_, {{"Denominazione", "GruppoSenzaListino"}, {"Gruppo", "Vuoto"}});
    Aggiungi(*gruppi_, {{"Gruppo", "Rivenditori"}, {"Listino", "Rivendita"}});
    Aggiungi(*gruppi_, {{"Gruppo", "Vuoto"}, {"Listino", ""}});
    EXPECT_EQ(Calcolo().ListinoCliente(GetParam().cliente), GetParam().atteso);
}

// The last case shows that names match with exact case: proprio does not find Proprio and so gets
// Standard instead of Ingrosso.
INSTANTIATE_TEST_SUITE_P(Casi, ListinoCliente,
                         ::testing::Values(CasoListino{"proprio", "Proprio", "Ingrosso"},
                                           CasoListino{"delgruppo", "DiGruppo", "Rivendita"},
                                           CasoListino{"gruppovuoto", "GruppoSenzaListino",
                                                       "Standard"},
                                           CasoListino{"senzagruppo", "SenzaGruppo", "Standard"},
                                           CasoListino{"sconosciuto", "Nessuno", "Standard"},
                                           CasoListino{"maiuscoleesatte", "proprio", "Standard"}),
                         [](const auto& info) { return std::string(info.param.nome); });

// Vite has a different price in each of the three lists and Dado is only in Standard, so a
// returned price tells which list it came from: 1.20 is Ingrosso, 1.50 Standard, and 9.99 the list
// that happened to be current.
class PrezzoListino : public CalcolaImportiTest {
protected:
    void SetUp() override {
        CalcolaImportiTest::SetUp();
        Prezzo("Standard", "Vite", 1.50);
        Prezzo("Standard", "Dado", 0.40);
        Prezzo("Ingrosso", "Vite", 1.20);
        Prezzo("Altro", "Vite", 9.99);
        Aggiungi(*clienti_,
                 {{"Provincia", "MI"}, {"Denominazione", "Rossi Srl"}, {"Listino", "Ingrosso"}});
        Testata("FT");
        // The price list stands on a third list, as a registry window may have left it.
        ASSERT_TRUE(listini_->Locate("Listino", Variant("Altro"), 0));
    }
    // A price lookup has to visit other lists, which moves the shared table that the items follow;
    // this checks that the position was put back.
    void DeveStareSuAltro() { EXPECT_EQ(listini_->FieldByName("Listino")->AsString(), "Altro"); }
};

// The line's Nome picks the item: Vite is in the customer's Ingrosso list at 1.20, Dado is missing
// there and comes from Standard at 0.40, and Bullone is in neither and keeps the line's own 5.
TEST_F(PrezzoListino, CustomerListThenStandardThenTheLineOwnPrice) {
    Riga("Vite", 5, 1);
    EXPECT_EQ(Calcolo().PrezzoArticolo("Rossi Srl", true), 1.20);
    DeveStareSuAltro();
    // With false the list price is passed over and the line's own price is returned.
    EXPECT_EQ(Calcolo().PrezzoArticolo("Rossi Srl", false), 5);
    righe_->Edit();
    righe_->FieldByName("Nome")->SetAsString("Dado");
    righe_->Post();
    EXPECT_EQ(Calcolo().PrezzoArticolo("Rossi Srl", true), 0.40);
    DeveStareSuAltro();
    righe_->Edit();
    righe_->FieldByName("Nome")->SetAsString("Bullone");
    righe_->Post();
    EXPECT_EQ(Calcolo().PrezzoArticolo("Rossi Srl", true), 5);
    DeveStareSuAltro();
    EXPECT_EQ(Calcolo().PrezzoArticolo("Sconosciuto", true), 5);
    DeveStareSuAltro();
}

// Price-list mode takes 1.20 x 10 = 12 for Vite and 0.40 x 10 = 4 for Dado, while Bullone, in no
// list, counts at its own 2. The 50% discount on Vite is ignored, so ScontoTotale is 0.
TEST_F(PrezzoListino, ListValueOfADocumentIgnoresDiscountsAndRestoresThePriceList) {
    Riga("Vite", 5, 10, 50, true);
    Riga("Dado", 1, 10);
    Riga("Bullone", 2, 1);
    TAggregazioneImporti totali;
    Calcolo().CalcolaTotali(&totali, nullptr, true);
    EXPECT_EQ(totali.ImportoTotale, 12 + 4 + 2);
    EXPECT_EQ(totali.ScontoTotale, 0);
    DeveStareSuAltro();
}

}  // namespace

namespace {

// Random documents written into the tables and computed from them give exactly what the
// same values give to the computation directly: every field reaches its rule.
class DocumentiCasualiInTabella : public CalcolaImportiTest {};

// Both routes get the same doubles in the same line order, so results are compared exactly,
// without a tolerance.
TEST_F(DocumentiCasualiInTabella, TablesGiveWhatTheirValuesGive) {
    std::mt19937 rng(7310);
    auto intero = [&](int a, int b) { return std::uniform_int_distribution<>(a, b)(rng); };
    auto moneta = [&] { return intero(0, 1) == 1; };
    static const double aliquote[] = {0, 4, 10, 22};
    static const char* nature[] = {"", "N2", "N4"};
    static const char* tipi[] = {"FT", "NA", "AC"};
    // The tables persist through the 60 rounds, so old lines and header are deleted before a new
    // document is drawn; leftovers would count in the table route alone.
    for (int n = 0; n < 60; ++n) {
        SCOPED_TRACE(n);
        while (!righe_->IsEmpty()) righe_->Delete();
        while (!testata_->IsEmpty()) testata_->Delete();
        TTestataCalcolo t;
        t.CorreggiScorporo = moneta();
        t.Tipologia = tipi[intero(0, 2)];
        t.Aliquota = intero(0, 1) * 4;
        t.IvaSuContributi = moneta();
        t.Ritenuta = intero(0, 1) * 20;
        t.RitenutaSul = intero(0, 2) * 50;
        t.RitenutaSuContributi = moneta();
        t.RitenutaEnasarco = intero(0, 1) * 8.5;
        t.RitenutaEnasarcoSul = intero(0, 2) * 50;
        t.RitenutaEnasarcoSuContributi = moneta();
        Aggiungi(*testata_, {{"Denominazione", "Rossi Srl"},
                             {"CorreggiScorporo", t.CorreggiScorporo},
                             {"Tipologia", t.Tipologia},
                             {"Aliquota", t.Aliquota},
                             {"IvaSuContributi", t.IvaSuContributi},
                             {"Ritenuta", t.Ritenuta},
                             {"RitenutaSul", t.RitenutaSul},
                             {"RitenutaSuContributi", t.RitenutaSuContributi},
                             {"RitenutaEnasarco", t.RitenutaEnasarco},
                             {"RitenutaEnasarcoSul", t.RitenutaEnasarcoSul},
                             {"RitenutaEnasarcoSuContributi", t.RitenutaEnasarcoSuContributi}});
        TAggregazioneImporti attesi;
        TValoriTotali valoriAttesi;
        TCalcoloTotali diretto(t, attesi, false);
        const int numero = intero(1, 8);
        for (int i = 0; i < numero; ++i) {
            TRigaCalcolo r;
            // Whole cents from 0.00 to 1000.00. The price is kept out of r because AggiungiRiga
            // takes it as a separate argument.
            const double prezzo = intero(0, 100000) / 100.0;
            r.Quantita = intero(1, 500) / 10.0;
            r.ScontoPercentuale = moneta();
            r.Sconto = r.ScontoPercentuale ? intero(0, 30) : intero(0, 50) / 10.0;
            r.IVA = aliquote[intero(0, 3)];
            r.Ivato = moneta();
            r.NoContributi = intero(0, 3) == 0;
            r.NoRitenuta = intero(0, 3) == 0;
            r.NoRitenutaEnasarco = intero(0, 3) == 0;
            r.CodiceIva = intero(0, 4) == 0 ? "" : "C" + std::to_string(intero(1, 2));
            r.DicituraIva = intero(0, 2) == 0 ? "Dicitura" : "";
            // A nature goes with a zero rate only, and even there it may be empty.
            r.Natura = r.IVA == 0 ? nature[intero(0, 2)] : "";
            r.EsigibilitaIva = intero(0, 3) == 0 ? "S" : "";
            Aggiungi(*righe_, {{"Nome", "Articolo"},
                               {"Prezzo", prezzo},
                               {"Quantita", r.Quantita},
                               {"Sconto", r.Sconto},
                               {"ScontoPercentuale", r.ScontoPercentuale},
                               {"IVA", r.IVA},
                               {"Ivato", r.Ivato},
                               {"NoContributi", r.NoContributi},
                               {"NoRitenuta", r.NoRitenuta},
                               {"NoRitenutaEnasarco", r.NoRitenutaEnasarco},
                               {"CodiceIva", r.CodiceIva},
                               {"DicituraIva", r.DicituraIva},
                               {"Natura", r.Natura},
                               {"EsigibilitaIva", r.EsigibilitaIva}});
            diretto.AggiungiRiga(r, prezzo);
        }
        diretto.Concludi(&valoriAttesi);

        TAggregazioneImporti totali;
        TStringList valori(true);
        Calcolo().CalcolaTotali(&totali, &valori, false);
        EXPECT_EQ(totali.ImportoTotale, attesi.ImportoTotale);
        EXPECT_EQ(totali.ScontoTotale, attesi.ScontoTotale);
        EXPECT_EQ(totali.AliquotaTotale, attesi.AliquotaTotale);
        EXPECT_EQ(totali.IvaTotale, attesi.IvaTotale);
        EXPECT_EQ(totali.IvaSeparata, attesi.IvaSeparata);
        EXPECT_EQ(totali.RitenutaTotale, attesi.RitenutaTotale);
        EXPECT_EQ(totali.RitenutaTotaleApplicataSu, attesi.RitenutaTotaleApplicataSu);
        EXPECT_EQ(totali.RitenutaEnasarcoTotale, attesi.RitenutaEnasarcoTotale);
        EXPECT_EQ(totali.RitenutaEnasarcoApplicataSu, attesi.RitenutaEnasarcoApplicataSu);
        EXPECT_EQ(totali.ScostamentoScorporoPositivo, attesi.ScostamentoScorporoPositivo);
        EXPECT_EQ(totali.ScostamentoScorporoNegativo, attesi.ScostamentoScorporoNegativo);
        EXPECT_EQ(totali.ImportoComplessivo, attesi.ImportoComplessivo);
        ASSERT_EQ(totali.RiepilogoIva.size(), attesi.RiepilogoIva.size());
        for (std::size_t i = 0; i < attesi.RiepilogoIva.size(); ++i) {
            const auto& a = *attesi.RiepilogoIva[i];
            const auto& b = *totali.RiepilogoIva[i];
            EXPECT_EQ(b.GetImponibileEsatto(), a.GetImponibileEsatto());
            EXPECT_EQ(b.GetImporto(), a.GetImporto());
            EXPECT_EQ(b.GetCodiceIva(), a.GetCodiceIva());
            EXPECT_EQ(b.GetDescrizioneIva(), a.GetDescrizioneIva());
            EXPECT_EQ(b.GetNatura(), a.GetNatura());
            EXPECT_EQ(b.GetEsigibilitaIva(), a.GetEsigibilitaIva());
        }
        ASSERT_EQ(valori.Count(), static_cast<int>(valoriAttesi.size()));
        for (int i = 0; i < valori.Count(); ++i) {
            EXPECT_EQ(valori[i], valoriAttesi[static_cast<std::size_t>(i)].first);
            EXPECT_EQ(dynamic_cast<TOggettoFloat*>(valori.Objects(i))->Valore,
                      valoriAttesi[static_cast<std::size_t>(i)].second);
        }
    }
}

}  // namespace
