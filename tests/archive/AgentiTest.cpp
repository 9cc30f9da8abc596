// The agents' commission movements: identifiers and their sort key, the commission bands and
// kinds, the booking, and movements of two companies kept apart in the shared file.
#include "documents/Agenti.h"

#include <gtest/gtest.h>

#include "documents/Importi.h"
#include "tests/archive/Archivio.h"

namespace {

const TDateTime kData = EncodeDate(2023, 5, 4);

// Works on the agent tables of the data module opened by ArchivioTest. The row helpers open their
// table on first use and append without looking for duplicates, so a repeated call adds another
// row.
class Agenti : public ArchivioTest {
protected:
    void Agente(int id, const char* tipo) {
        TvekMemTable& a = vantix->TabellaAgenti;
        if (!a.Active()) a.Open();
        a.Append();
        a.FieldByName("IdAgente")->SetAsInteger(id);
        a.FieldByName("TipologiaProvvigione")->SetAsString(tipo);
        a.Post();
    }
    void Banda(int id, double da, double a, double provvigione) {
        TvekMemTable& b = vantix->TabellaCondizioniAgente;
        if (!b.Active()) b.Open();
        b.Append();
        b.FieldByName("IdAgente")->SetAsInteger(id);
        b.FieldByName("LimiteInferiore")->SetAsFloat(da);
        b.FieldByName("LimiteSuperiore")->SetAsFloat(a);
        b.FieldByName("Provvigione")->SetAsFloat(provvigione);
        b.Post();
    }
    static TAggregazioneImporti Totali(double imponibile) {
        TAggregazioneImporti t;
        t.ImportoTotale = imponibile;
        return t;
    }
    std::string Campo(const char* nome) {
        return vantix->TabellaMovimentiAgente.FieldByName(nome)->AsString();
    }
};

// The key moves year and number to the front and pads the number to eight digits, so that text
// order is number order: 15 becomes 00000015 and sorts after 00000009.
TEST_F(Agenti, IdentifiersHoldThreeDotsAndAFourthBeforeAModifier) {
    EXPECT_EQ(IdentificativoMovimentoAgente("FT", 15, "", 2023), "FT.2023.15.");
    EXPECT_EQ(IdentificativoMovimentoAgente("FT", 15, "bis", 2023), "FT.2023.15..bis");
    EXPECT_EQ(ChiaveOrdinamentoMovimento("FT.2023.15."), "2023.00000015..FT");
    EXPECT_EQ(ChiaveOrdinamentoMovimento("FT.2023.15..bis"), "2023.00000015..bis.FT");
    // The company tag rides on the type: year, number and modifier still lead the key.
    const std::string id = IdentificativoMovimentoAzienda("FT", 15, "bis", 2023);
    EXPECT_EQ(id, EtichettaAzienda("DITTA1") + "@FT.2023.15..bis");
    EXPECT_EQ(ChiaveOrdinamentoMovimento(id),
              "2023.00000015..bis." + EtichettaAzienda("DITTA1") + "@FT");
    EXPECT_EQ(EtichettaAzienda("ditta1"), EtichettaAzienda("DITTA1"));
    EXPECT_NE(EtichettaAzienda("DITTA2"), EtichettaAzienda("DITTA1"));
    // The longest identifier fits the 32 characters of the field.
    EXPECT_EQ(IdentificativoMovimentoAzienda("FT", 2147483647, "ABCDE", 2023).size(), 32u);
}

struct CasoProvvigione {
    const char* nome;
    const char* tipo;
    double importo;
    double base;
    double attesa;
};
class Provvigione : public Agenti, public testing::WithParamInterface<CasoProvvigione> {};

TEST_P(Provvigione, FirstBandWithLowerInclusiveAndUpperExclusive) {
    const CasoProvvigione& c = GetParam();
    Agente(1, c.tipo);
    Banda(1, 0, 1000, 5);
    Banda(1, 1000, 5000, 7);
    // Another agent's band, wide enough to cover every tested amount: were it consulted, the 5000
    // case would earn 2500 instead of 0.
    Banda(2, 0, 1e9, 50);
    EXPECT_NEAR(CalcolaProvvigione(1, c.importo, c.base), c.attesa, 1e-9);
}

// For PV the percentage of the band applies to the amount: 1000 lies in the second band and gives
// 1000 * 7% = 70, 999.99 lies in the first and gives 49.9995, and 5000 is the excluded upper limit
// of the last. DP ignores the bands and pays amount minus base, which can be negative: 900 - 1000
// = -100.
INSTANTIATE_TEST_SUITE_P(Casi, Provvigione,
                         testing::Values(CasoProvvigione{"Mille", "PV", 1000, 0, 70},
                                         CasoProvvigione{"SottoMille", "PV", 999.99, 0, 49.9995},
                                         CasoProvvigione{"OltreLeBande", "PV", 5000, 0, 0},
                                         CasoProvvigione{"DeltaPositivo", "DP", 1200, 1000, 200},
                                         CasoProvvigione{"DeltaNegativo", "DP", 900, 1000, -100},
                                         CasoProvvigione{"AltroTipo", "XX", 1000, 0, 0}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(Agenti, AnUnknownAgentOrOneWithoutBandsEarnsNothing) {
    Agente(4, "PV");
    EXPECT_EQ(CalcolaProvvigione(4, 1000, 0), 0);
    EXPECT_EQ(CalcolaProvvigione(99, 1000, 0), 0);
}

TEST_F(Agenti, ACreditIsComputedOnTheRoundedTotalADebitKeepsItUnrounded) {
    Agente(1, "PV");
    Banda(1, 0, 1000, 10);
    // 100.006 is rounded to 100.01 before the 10% is taken, hence 10.001 and not 10.0006, while
    // ImportoAgente keeps the unrounded total. The base of 90 has no effect for a PV agent.
    RegistraMovimentoAgente(1, "FT", 15, "", kData, "Rossi", Totali(100.006), Totali(90), false);
    EXPECT_EQ(Campo("TipoMovimento"), "A");
    EXPECT_DOUBLE_EQ(vantix->TabellaMovimentiAgente.FieldByName("Importo")->AsFloat(), 10.001);
    EXPECT_DOUBLE_EQ(vantix->TabellaMovimentiAgente.FieldByName("ImportoAgente")->AsFloat(),
                     100.006);
    EXPECT_EQ(Campo("Descrizione"),
              "Rif. Fattura 15 del 2023 (" + ImpostazioniGlobali().Valuta + "100,01) - Rossi");
    EXPECT_EQ(Campo("Anno"), "2023");
    // A debit books the whole total, with no band and no rounding; the description alone shows
    // 50,01. The modifier joins the number as 3.A, and an empty name drops the closing dash.
    RegistraMovimentoAgente(1, "NA", 3, "A", kData, "", Totali(50.005), Totali(0), true);
    EXPECT_EQ(Campo("TipoMovimento"), "D");
    EXPECT_DOUBLE_EQ(vantix->TabellaMovimentiAgente.FieldByName("Importo")->AsFloat(), 50.005);
    EXPECT_EQ(Campo("Descrizione"),
              "Rif. Nota accredito 3.A del 2023 (" + ImpostazioniGlobali().Valuta + "50,01)");
}

TEST_F(Agenti, TwoCompaniesWithTheSameNumberKeepTheirOwnMovement) {
    RegistraMovimentoAgente(1, "FT", 15, "", kData, "Ditta uno", Totali(10), Totali(0), true);
    // The movements file is shared between the companies, so the row has to be on disk before the
    // other company is opened and reads it.
    vantix->SalvaMovimentiAgente();
    Apri("DITTA2");
    ASSERT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), 1);
    // The row is loaded, but its tag belongs to DITTA1, so the lookup from DITTA2 must miss it.
    EXPECT_FALSE(TrovaMovimentoAgente("FT", 15, "", kData));
    RegistraMovimentoAgente(1, "FT", 15, "", kData, "Ditta due", Totali(20), Totali(0), true);
    EXPECT_TRUE(EliminaMovimentoAgente("FT", 15, "", kData));
    EXPECT_FALSE(EliminaMovimentoAgente("FT", 15, "", kData));
    ASSERT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), 1);
    vantix->TabellaMovimentiAgente.First();
    EXPECT_EQ(Campo("Identificativo"), EtichettaAzienda("DITTA1") + "@FT.2023.15.");
}

// An identifier without a tag is accepted for the current company. The modifier is compared with
// regard to case, and the year comes from the date passed in.
TEST_F(Agenti, AMovementWrittenWithoutTheCompanyIsStillFound) {
    TvekMemTable& m = vantix->TabellaMovimentiAgente;
    m.Append();
    m.FieldByName("Identificativo")->SetAsString("FT.2023.15.");
    m.Post();
    m.Append();
    m.FieldByName("Identificativo")->SetAsString("FT.2023.15..bis");
    m.Post();
    EXPECT_TRUE(TrovaMovimentoAgente("FT", 15, "", kData));
    EXPECT_EQ(Campo("Identificativo"), "FT.2023.15.");
    EXPECT_FALSE(TrovaMovimentoAgente("FT", 15, "BIS", kData));
    EXPECT_FALSE(TrovaMovimentoAgente("FT", 15, "", EncodeDate(2022, 1, 1)));
}

}  // namespace
