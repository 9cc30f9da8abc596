// The template engine over the program's own data modules: module and table names as the
// installed templates write them, in any case, and the line-reference lookup on the store the
// item page fills.
#include <gtest/gtest.h>

#include "documents/DettagliFe.h"
#include "fiscal/ModuliProgramma.h"
#include "fiscal/MotoreTemplate.h"
#include "platform/base/FormatSettings.h"
#include "platform/db/Fields.h"
#include "tests/datastore/DataFolder.h"

namespace {

// The fixture bears the same name as the function it tests, and inside a TEST_F the plain name
// finds this class. That is why the tests call the function as ::ModuliProgramma.
class ModuliProgramma : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        FormatSettings = TFormatSettings::Italian();
        ScriviDitte({{"DITTA1", {}}});
        Crea();
        Apri("DITTA1");
    }
};

TEST_F(ModuliProgramma, NamesTheTablesOfBothModulesWithoutRegardToCase) {
    const TElencoModuli moduli = ::ModuliProgramma(*dc);
    // Addresses are compared, not contents: the lookup must hand back the module's own table, so
    // that templates read the records the program is holding.
    EXPECT_EQ(moduli.Tabella("dc", "tabellaclienteinfattura"), &dc->TabellaClienteInFattura);
    EXPECT_EQ(moduli.Tabella("DCVANTIX", "TabellaFeDettaglio"), &vantix->TabellaFeDettaglio);
    EXPECT_TRUE(moduli.EsisteModulo("DcVantix"));
    EXPECT_FALSE(moduli.EsisteModulo("DM"));
    // The table exists, but in the other module. The lookup stays within the named module and
    // answers null, without falling back.
    EXPECT_EQ(moduli.Tabella("DC", "TabellaFeDettaglio"), nullptr);
}

TEST_F(ModuliProgramma, AnAreaLineFindsTheReferenceTheItemPageStored) {
    TvekMemTable& testata = dc->TabellaClienteInFattura;
    if (!testata.Active()) testata.Open();
    testata.Append();
    testata.FieldByName("Tipologia")->SetAsString("FT");
    testata.FieldByName("Numero")->SetAsInteger(7);
    testata.FieldByName("Data")->SetAsDateTime(EncodeDate(2026, 3, 5));
    testata.Post();
    TvekMemTable& stampa = dc->TabellaStampaArticoli;
    if (!stampa.Active()) stampa.Open();
    for (int linea : {1, 2}) {
        stampa.Append();
        stampa.FieldByName("IdLinea")->SetAsInteger(linea);
        stampa.FieldByName("TipoRiga")->SetAsString("AR");
        stampa.Post();
    }
    TGruppiFe gruppi;
    // The first index is the area that fe_par="TipoArea=1" asks for; the value put at 4 comes back
    // as FeCodiceCUP.
    gruppi[1][4] = "CUP-77";
    // The document key is taken from testata, so the header must already be posted and current
    // here.
    SalvaDettagliFe(vantix->TabellaFeDettaglio, IdDocFe(testata), 2, gruppi);

    const TElencoModuli moduli = ::ModuliProgramma(*dc);
    TFatturaElettronicaDao dao(vantix->TabellaFeDettaglio, testata);
    TServiziTemplate servizi;
    servizi.tabelle = &moduli;
    // The lambda holds dao by reference, so dao must outlive each run that uses servizi.
    servizi.trovaDettaglio = [&dao](int linea, int area) {
        return dao.TrovaDettaglioFe(linea, area);
    };
    std::vector<std::string> avvisi, messaggi;
    servizi.avviso = [&avvisi](const std::string& t) { avvisi.push_back(t); };
    const std::vector<std::string> tpl = {
        "<DatiContratto fe_cmd=\"RepeatOn_dc.tabellastampaarticoli\" fe_par=\"TipoArea=1\">",
        "<Linea>@TestoFromDb@:[DC.TabellaStampaArticoli.IdLinea]</Linea>",
        "<CUP>@TestoFromDb@:[DcVantix.TabellaFeDettaglio.FeCodiceCUP]</CUP>", "</DatiContratto>"};
    TStringList hints;
    const auto uscita = ElaboraRigheTemplate(TDialettoTemplate::FatturaElettronica, tpl, hints,
                                             servizi, true, messaggi);
    EXPECT_EQ(uscita, (std::vector<std::string>{"<DatiContratto>", "<Linea>2</Linea>",
                                                "<CUP>CUP-77</CUP>", "</DatiContratto>"}));
    EXPECT_TRUE(avvisi.empty());
    EXPECT_TRUE(messaggi.empty());
}

}  // namespace
