/*
 * Checks how a printed caption is found from an identifier such as "Riep.FT.Totale": first a row
 * of the user's table, then the default list, and last the identifier itself. The default list
 * lives outside the table, so the fixture loads it before each test and frees it afterwards. The
 * table starts empty and gets its rows through Riga.
 */
#include "registries/DicitureStampa.h"

#include <gtest/gtest.h>

#include "tests/documents/Tabelle.h"

namespace {

class DicitureStampa : public ::testing::Test {
protected:
    void SetUp() override { CaricaDicitureDefault(); }
    void TearDown() override { LiberaDicitureDefault(); }
    void Riga(const char* id, const char* testo) {
        Aggiungi(*diciture_, {{"IdDicitura", id}, {"Dicitura", testo}});
    }
    std::unique_ptr<TvekMemTable> diciture_ = TabellaProgettata("TabellaDiciture");
};

struct Caso {
    const char* nome;
    const char* id;
    const char* atteso;
};

// Identifiers are made of "Riep", a document type and a key. Case does not matter when searching
// the defaults, and an unknown type or key gives the identifier back unchanged. The withholding
// caption comes back as a raw format, with its %s still to be filled.
const Caso kCasi[] = {
    {"PreventivoHaIlSuoTotale", "Riep.PV.TotaleFattura", "Totale Preventivo"},
    {"NotaHaIlSuoTotale", "Riep.NA.TotaleFattura", "Totale Nota d'accredito"},
    {"TrasportoHaIlSuoTotale", "Riep.DT.TotaleFattura", "Totale Documento"},
    {"FatturaHaIlTotaleFattura", "Riep.FT.TotaleFattura", "Totale Fattura"},
    {"AccompagnatoriaEUnaFattura", "Riep.AC.TotaleFattura", "Totale Fattura"},
    {"MinuscoleTrovanoIlPredefinito", "riep.ft.totale", "Totale"},
    {"ProFormaHaLaScissione", "Riep.PF.IvaSeparata", "Iva a Vs. carico"},
    {"ProFormaHaLaNota", "Riep.PF.IvaSeparataDesc",
     "Operazione assoggettata a \"split payment\" con IVA non incassata dal cedente ai sensi "
     "dell'ex art.17-ter del DPR 633/1972"},
    {"RitenutaEUnFormato", "Riep.DT.RitenutaAcconto", "Rit. d'acconto (%s%% su %s)"},
    {"TipoSconosciuto", "Riep.XX.Totale", "Riep.XX.Totale"},
    {"ChiaveSconosciuta", "Riep.FT.Bollo", "Riep.FT.Bollo"},
};

TEST_F(DicitureStampa, EmptyTableGivesTheDefaults) {
    for (const Caso& c : kCasi) EXPECT_EQ(GetDicitura(*diciture_, c.id), c.atteso) << c.nome;
}

TEST_F(DicitureStampa, UserRowWinsOnlyWithTheExactIdentifier) {
    // An empty text in a user row is a valid choice and must not fall back to the default
    // "Totale".
    Riga("Riep.FT.Totale", "");
    Riga("Riep.FT.IvaTotale", "Imposta");
    EXPECT_EQ(GetDicitura(*diciture_, "Riep.FT.Totale"), "");
    EXPECT_EQ(GetDicitura(*diciture_, "Riep.FT.IvaTotale"), "Imposta");
    // The lookup leaves the table on the row it matched.
    EXPECT_EQ(diciture_->FieldByName("IdDicitura")->AsString(), "Riep.FT.IvaTotale");
    // Another case finds no row of the table but the default.
    EXPECT_EQ(GetDicitura(*diciture_, "riep.ft.totale"), "Totale");
    EXPECT_EQ(DicituraRiepilogo(*diciture_, "FT", "IvaTotale"), "Imposta");
}

TEST_F(DicitureStampa, DefaultListHasNineLinesPerTypeInTheTypesOrder) {
    TStringList tipi{"FT", "NA", "AC", "PV", "DT", "PF"};
    auto elenco = CreaDicitureDefault(tipi);
    // Six types by nine lines. The block of type t runs from t * 9 to t * 9 + 8, so PV, second in
    // the list's own order, takes 9 to 17 although it was passed fourth.
    ASSERT_EQ(elenco->Count(), 54);
    const char* ordine[] = {"FT", "PV", "DT", "AC", "NA", "PF"};
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ((*elenco)[t * 9], std::string("Riep.") + ordine[t] + ".Totale=Totale");
        EXPECT_EQ(elenco->Names(t * 9 + 8), std::string("Riep.") + ordine[t] + ".IvaSeparataDesc");
    }
}

TEST_F(DicitureStampa, WithoutTheDefaultListTheIdentifierComesBack) {
    LiberaDicitureDefault();
    // Freeing twice must do no harm; TearDown then frees once more.
    LiberaDicitureDefault();
    EXPECT_EQ(GetDicitura(*diciture_, "Riep.FT.Totale"), "Riep.FT.Totale");
}

}  // namespace
