/*
 * Checks that connecting the document rules to an open data module makes the type lists and the
 * totals calculation work on that module's own tables. CollegaModuloDati comes first; the lists
 * then read the connected table, and one posted header with one posted line is totalled and
 * written back to the header.
 */
#include "documents/CollegamentoDati.h"

#include <gtest/gtest.h>

#include "datastore/DataModule.h"
#include "documents/CalcolaImporti.h"
#include "documents/TipologieDocumento.h"
#include "tests/datastore/DataFolder.h"

namespace {

class CollegamentoDatiTest : public DataFolderTest {
protected:
    void TearDown() override {
        // Both links are held program-wide and outlive the test object, so they are cleared before
        // the base teardown and later tests start without this module's tables.
        TCalcolaImporti::Istanza().ImpostaTabelle({});
        ImpostaTabellaTipologie(nullptr);
        DataFolderTest::TearDown();
    }
};

// The types live in the data module's table, where the print formats and the archive codes
// read them, and the totals are written into its header row.
TEST_F(CollegamentoDatiTest, RulesWorkOnTheDataModuleTables) {
    Crea();
    CollegaModuloDati(*dc);
    EXPECT_EQ(ElencoTipiArchivio()->ToVector(), (std::vector<std::string>{"FT", "PV", "DT", "PF"}));
    EXPECT_EQ(dc->TabellaTipologieDocumenti.RecordCount(), 6);
    EXPECT_EQ(dc->CodiciArchivio(), (std::vector<std::string>{"FT", "PV", "DT", "PF"}));

    TDataSet& testata = dc->TabellaClienteInFattura;
    if (!testata.Active()) testata.Open();
    testata.Append();
    testata.FieldByName("Tipologia")->SetAsString("FT");
    testata.Post();
    TDataSet& righe = dc->TabellaArticoliInFattura;
    righe.Append();
    righe.FieldByName("Prezzo")->SetAsFloat(100);
    righe.FieldByName("Quantita")->SetAsFloat(2);
    righe.FieldByName("Sconto")->SetAsFloat(10);
    righe.FieldByName("ScontoPercentuale")->SetAsBoolean(true);
    righe.FieldByName("IVA")->SetAsFloat(22);
    righe.FieldByName("CodiceIva")->SetAsString("22");
    righe.Post();
    TAggregazioneImporti totali;
    // Two at 100 give 200; 10% off is 20, leaving 180, and 22% of that is 39.60. The overall
    // amount adds the discount back: 180 + 20 + 39.60 = 239.60.
    TCalcolaImporti::Istanza().CalcolaTotali(&totali, nullptr, false);
    TCalcolaImporti::Istanza().ScriviTotali(totali);
    EXPECT_EQ(testata.FieldByName("ImportoTotale")->AsFloat(), 180);
    EXPECT_EQ(testata.FieldByName("ScontoTotale")->AsFloat(), 20);
    EXPECT_DOUBLE_EQ(testata.FieldByName("IVATotale")->AsFloat(), 39.60);
    EXPECT_EQ(testata.FieldByName("ImportoComplessivo")->AsFloat(), 239.60);
}

}  // namespace
