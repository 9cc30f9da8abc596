/*
 * Checks the table of document types with its lookups by code and by description, then the
 * document key and the state of a new document. The type functions share one program-wide table
 * that is filled on first use and has a current row which searches move, so the first test depends
 * on running before the others. A caller may hand over its own table instead, and passing nullptr
 * withdraws it again.
 */
#include "documents/TipologieDocumento.h"

#include <gtest/gtest.h>

#include "documents/ChiaveDocumento.h"
#include "tests/documents/Tabelle.h"

namespace {

// The types table is program-wide and fills itself once, so the first test of this program
// sees it empty.
TEST(TipologieDocumento, FirstLookupAppendsTheSixRowsOnceAndRebuildsWordings) {
    // Counts the calls to the wording callback. Both the first listing and the explicit
    // initialization below could trigger it, yet the total must stay at one.
    int ricostruzioni = 0;
    ImpostaCaricaDicitureDefault([&] { ++ricostruzioni; });
    auto tipi = ElencoTipiDocumento();
    EXPECT_EQ(tipi->ToVector(), (std::vector<std::string>{"FT", "NA", "AC", "PV", "DT", "PF"}));
    EXPECT_EQ(TabellaTipologieDocumenti().RecordCount(), 6);
    InizializzaTipologieDocumenti();
    EXPECT_EQ(TabellaTipologieDocumenti().RecordCount(), 6);
    EXPECT_EQ(ricostruzioni, 1);
    // The callback refers to the local counter, so it is removed before the counter goes out of
    // scope.
    ImpostaCaricaDicitureDefault(nullptr);
}

// NA and AC are filed under FT, so the six types FT, NA, AC, PV, DT, PF reduce to four archives,
// each placed where it first occurs.
TEST(TipologieDocumento, ArchivesInFirstAppearanceOrder) {
    auto archivi = ElencoTipiArchivio();
    EXPECT_EQ(archivi->ToVector(), (std::vector<std::string>{"FT", "PV", "DT", "PF"}));
}

// One expected row of the types table. The image index is no key: FT and PF both have 0.
struct CasoTipo {
    const char* codice;
    const char* archivio;
    const char* descrizione;
    const char* plurale;
    const char* breve;
    int immagine;
    bool trasporto, magazzino, maschile;
};

class Tipologie : public ::testing::TestWithParam<CasoTipo> {};

TEST_P(Tipologie, RowAsDesigned) {
    const auto& c = GetParam();
    TTipologiaDocumento* t = TrovaTipologia(c.codice);
    // An assertion that ends the test here, because the checks below dereference the pointer.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TipoDocumento, c.codice);
    EXPECT_EQ(t->TipoArchivio, c.archivio);
    EXPECT_EQ(t->Descrizione, c.descrizione);
    EXPECT_EQ(t->DescrizionePlurale, c.plurale);
    EXPECT_EQ(t->DescrizioneBreve, c.breve);
    EXPECT_EQ(t->IndiceImmagine, c.immagine);
    EXPECT_EQ(t->DatiTrasporto, c.trasporto);
    EXPECT_EQ(t->DefaultMagazzino, c.magazzino);
    EXPECT_EQ(t->Maschile, c.maschile);
}

// The code doubles as the test name, so it must be unique in this list and hold only characters
// that GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(
    Sei, Tipologie,
    ::testing::Values(CasoTipo{"FT", "FT", "Fattura", "Fatture", "Fattura", 0, false, true, false},
                      CasoTipo{"NA", "FT", "Nota d'accredito", "Note d'accredito", "Nota accredito",
                               6, false, true, false},
                      CasoTipo{"AC", "FT", "Fattura accompagnatoria", "Fatture accompagnatorie",
                               "Accompagnatoria", 3, true, true, false},
                      CasoTipo{"PV", "PV", "Preventivo", "Preventivi", "Preventivo", 8, false,
                               false, true},
                      CasoTipo{"DT", "DT", "Documento di trasporto", "Documenti di trasporto",
                               "DDT", 7, true, true, true},
                      CasoTipo{"PF", "PF", "Fattura pro forma", "Fatture pro forma", "Pro forma", 0,
                               false, false, false}),
    [](const auto& info) { return std::string(info.param.codice); });

TEST(TipologieDocumento, LookupsIgnoreCaseAndReturnTheCachedObject) {
    TTipologiaDocumento* na = TrovaTipologia("na");
    ASSERT_NE(na, nullptr);
    EXPECT_EQ(na->TipoDocumento, "NA");
    // Compares addresses, not contents: both spellings must lead to the same object.
    EXPECT_EQ(TrovaTipologia("NA"), na);
    EXPECT_EQ(TrovaTipologia("XX"), nullptr);
    EXPECT_EQ(TrovaTipologia("N"), nullptr);  // no partial match
}

// Each search hits a different wording: "ddt" the short name of DT, "Fatture" the plural of FT and
// "PREVENTIVO" the singular of PV. Case is ignored here too.
TEST(TipologieDocumento, DescriptionLookupTriesSingularPluralThenShortName) {
    TTipologiaDocumento* ddt = TrovaTipologiaPerDescrizione("ddt");
    ASSERT_NE(ddt, nullptr);
    EXPECT_EQ(ddt->TipoDocumento, "DT");
    TTipologiaDocumento* ft = TrovaTipologiaPerDescrizione("Fatture");
    ASSERT_NE(ft, nullptr);
    EXPECT_EQ(ft->TipoDocumento, "FT");
    TTipologiaDocumento* pv = TrovaTipologiaPerDescrizione("PREVENTIVO");
    ASSERT_NE(pv, nullptr);
    EXPECT_EQ(pv->TipoDocumento, "PV");
    EXPECT_EQ(TrovaTipologiaPerDescrizione("Ricevuta"), nullptr);
}

TEST(TipologieDocumento, SearchesMoveTheTableAndAFailedOneLeavesIt) {
    ASSERT_TRUE(CercaTipologia("AC"));
    EXPECT_EQ(TabellaTipologieDocumenti().FieldByName("Descrizione")->AsString(),
              "Fattura accompagnatoria");
    EXPECT_FALSE(CercaTipologia("ZZ"));
    // The current row is still AC, the result of the last successful search; a failed search
    // neither moves to another row nor leaves the table without one.
    EXPECT_EQ(LeggiTipologiaCorrente()->TipoDocumento, "AC");
}

// The data module's own table is used once handed over; a table with rows counts as
// complete and is never filled again.
TEST(TipologieDocumento, UsesTheTableTheDataModuleHandsOver) {
    auto tabella = TabellaProgettata("TabellaTipologieDocumenti");
    ImpostaTabellaTipologie(tabella.get());
    // The table arrives empty, and this first listing fills it: four archives from six rows.
    EXPECT_EQ(ElencoTipiArchivio()->Count(), 4);
    EXPECT_EQ(tabella->RecordCount(), 6);
    EXPECT_TRUE(CercaTipologia("PF"));
    EXPECT_EQ(tabella->FieldByName("TipoArchivio")->AsString(), "PF");
    // The table is handed over as a plain pointer while this test keeps ownership, so it is
    // withdrawn before the local table is destroyed. The same holds for the partial table at the
    // end.
    ImpostaTabellaTipologie(nullptr);
    auto parziale = CreaTabella({{"TipoArchivio", ftString, 2}, {"TipoDocumento", ftString, 2}});
    Aggiungi(*parziale, {{"TipoArchivio", "FT"}, {"TipoDocumento", "FT"}});
    ImpostaTabellaTipologie(parziale.get());
    // A single row is enough to prevent filling, so the list holds FT alone and not the six
    // standard types.
    EXPECT_EQ(ElencoTipiDocumento()->ToVector(), (std::vector<std::string>{"FT"}));
    ImpostaTabellaTipologie(nullptr);
}

// A new key has number -1 and date 0. The full number joins number and modifier directly, while
// the invoice id separates number, modifier, type and year with semicolons.
TEST(ChiaveDocumento, TextForms) {
    TChiaveDocumento nuova;
    EXPECT_EQ(nuova.Numero, -1);
    EXPECT_EQ(nuova.GetNumeroCompleto(), "-1");
    EXPECT_EQ(nuova.Data, 0);

    TChiaveDocumento k;
    k.Numero = 12;
    k.Modificatore = "bis";
    EXPECT_EQ(k.GetNumeroCompleto(), "12bis");
    k.Modificatore = "";
    k.Tipologia = "FT";
    k.Data = EncodeDate(2023, 12, 31);
    // An empty modifier keeps its place, hence the two semicolons in a row. Of the date only the
    // year remains; the last day of 2023 and the first of 2024 check both edges.
    EXPECT_EQ(k.GetIdFattura(), "12;;FT;2023");
    k.Numero = 7;
    k.Modificatore = "A";
    k.Tipologia = "NA";
    k.Data = EncodeDate(2024, 1, 1);
    EXPECT_EQ(k.GetIdFattura(), "7;A;NA;2024");
}

TEST(ChiaveDocumento, FromTheCurrentHeaderRow) {
    auto testata = TabellaProgettata("TabellaClienteInFattura");
    Aggiungi(*testata, {{"Numero", 1}, {"Tipologia", "FT"}});
    // Appending makes this second row current. The key must come from it, and the first row, with
    // number 1, would show up if the code read from the start of the table.
    Aggiungi(*testata, {{"Numero", 12},
                        {"Modificatore", "bis"},
                        {"Denominazione", "Rossi Srl"},
                        {"Data", Variant::FromDate(EncodeDate(2023, 3, 5))},
                        {"Tipologia", "NA"}});
    auto k = CreaChiaveDocumento(*testata);
    EXPECT_EQ(k->Numero, 12);
    EXPECT_EQ(k->Modificatore, "bis");
    EXPECT_EQ(k->Denominazione, "Rossi Srl");
    EXPECT_EQ(k->Data, EncodeDate(2023, 3, 5));
    EXPECT_EQ(k->Tipologia, "NA");
    EXPECT_EQ(k->GetIdFattura(), "12;bis;NA;2023");
}

// Guards the defaults of the state: a flag left without an initial value would be indeterminate,
// and a new document could pass for a changed or converted one.
TEST(StatoDocumento, StartsAsANewDocument) {
    TStatoDocumento s;
    EXPECT_FALSE(s.Conversione);
    EXPECT_FALSE(s.Modifica);
    EXPECT_FALSE(s.DaModello);
    EXPECT_TRUE(s.DocumentiOrigine.empty());
}

}  // namespace
