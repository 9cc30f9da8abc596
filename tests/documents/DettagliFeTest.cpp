/*
 * Checks the search for a detail row by line number and record type, where the document is
 * identified by a text key built from the header row. The fixture writes that key by hand into the
 * detail rows, so a lookup succeeds only if the code builds the same text. The global
 * FormatSettings is set to Italian before and after each test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "datastore/TableDesigns.h"
#include "datastore/engine/MemTable.h"
#include "documents/DettagliFe.h"
#include "platform/base/FormatSettings.h"
#include "platform/db/Fields.h"

namespace {

class DettaglioFe : public testing::Test {
protected:
    void SetUp() override {
        FormatSettings = TFormatSettings::Italian();
        dettaglio = CreateDesignedTable("TabellaFeDettaglio");
        if (!dettaglio->Active()) dettaglio->Open();
        testata = std::make_unique<TvekMemTable>();
        testata->FieldDefs().Add("Tipologia", ftString, 2);
        testata->FieldDefs().Add("Numero", ftInteger);
        testata->FieldDefs().Add("Modificatore", ftString, 5);
        testata->FieldDefs().Add("Data", ftDate);
        testata->CreateTable();
        testata->Open();
        testata->Append();
        testata->FieldByName("Tipologia")->SetAsString("FT");
        testata->FieldByName("Numero")->SetAsInteger(12);
        testata->FieldByName("Modificatore")->SetAsString("bis");
        testata->FieldByName("Data")->SetAsDateTime(EncodeDate(2026, 3, 5));
        testata->Post();
        // The two rows share document and line and differ in FeTipoRecord; CUP0 and CUP1 tell
        // which one a search stopped on.
        for (int tipo : {0, 1}) {
            dettaglio->Append();
            dettaglio->FieldByName("IdDoc")->SetAsString("FT;12;bis;05/03/2026");
            dettaglio->FieldByName("IdLinea")->SetAsString("2");
            dettaglio->FieldByName("FeTipoRecord")->SetAsInteger(tipo);
            dettaglio->FieldByName("FeCodiceCUP")->SetAsString(tipo == 1 ? "CUP1" : "CUP0");
            dettaglio->Post();
        }
    }
    void TearDown() override { FormatSettings = TFormatSettings::Italian(); }

    std::unique_ptr<TvekMemTable> dettaglio, testata;
};

TEST_F(DettaglioFe, TrovaLaRigaEIlTipoERendeCorrenteIlRecord) {
    TFatturaElettronicaDao dao(*dettaglio, *testata);
    ASSERT_TRUE(dao.TrovaDettaglioFe(2, 1));
    EXPECT_EQ(dettaglio->FieldByName("FeCodiceCUP")->AsString(), "CUP1");
    EXPECT_FALSE(dao.TrovaDettaglioFe(2, 3));
    EXPECT_FALSE(dao.TrovaDettaglioFe(1, 1));
}

TEST_F(DettaglioFe, LaChiaveNonDipendeDalFormatoDataDellUtente) {
    // In this format the date would read 2026-03-05 and miss the stored rows, so the key must keep
    // its fixed day/month/year form.
    FormatSettings.DateSeparator = '-';
    FormatSettings.ShortDateFormat = "yyyy-mm-dd";
    EXPECT_EQ(IdDocFe(*testata), "FT;12;bis;05/03/2026");
    TFatturaElettronicaDao dao(*dettaglio, *testata);
    EXPECT_TRUE(dao.TrovaDettaglioFe(2, 0));
}

}  // namespace
