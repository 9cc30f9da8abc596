// Documents stored without the wizard: the command line's two table files and a plug-in's
// tables become new documents that take their stock and never take over a number the
// archive holds.
#include <gtest/gtest.h>

#include "Support/DateHelpers.h"
#include "archive/ImportazioneDocumenti.h"
#include "platform/base/Codec.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// Checks the storing of documents that come from outside, by ImportaDocumento for a request naming
// two table files and by SalvaDocumentoImportato for tables already filled in the data module. The
// fixture stores invoice 41 of 2018 and then composes another document with the same number, so an
// import that kept its number would collide with it. The tests then look at the stock, the index
// numbers and the files in the archive folder.
const TDateTime kData = EncodeDate(2018, 2, 3);

class Importazione : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        Documento(41, "", "Primo", EncodeDate(2018, 1, 10));
        archivio->SalvaElencoCorrente(2018);
        // The document to import: two screws taken from the stock.
        Componi(41, "", "Primo", EncodeDate(2018, 1, 10), {{"VITE", 2, true}});
        // Opened and emptied, so an import starts with no rows in either of these tables.
        for (TvekMemTable* v :
             {&dc->TabellaVecchioClienteInFattura, &dc->TabellaVecchiArticoliInFattura}) {
            if (!v->Active()) v->Open();
            v->EmptyTable();
        }
    }
    // An item the stock table does not hold counts as 0.
    double Scorta(const char* nome) {
        TvekMemTable& m = vantix->TabellaMagazzino;
        return m.Locate("Nome", Variant(nome), 0) ? m.FieldByName("Quantita")->AsFloat() : 0;
    }
    // The shown document's tables written as the two files of a request.
    std::string Richiesta(bool virgolette) {
        const std::string articoli = dir_.File("in/righe.aft"), cliente = dir_.File("in/testa.cft");
        ForceDirectories(dir_.File("in"));
        dc->TabellaArticoliInFattura.SaveToFileViaFormat(articoli, &dc->SaveFormat);
        dc->TabellaClienteInFattura.SaveToFileViaFormat(cliente, &dc->SaveFormat);
        const std::string testo = articoli + "%$%" + cliente;
        return virgolette ? "\"" + testo + "\"" : testo;
    }

    ScriptedUi ui;
};

TEST_F(Importazione, ARequestWithOrWithoutQuotesStoresANewDocumentAndLeavesItsFiles) {
    for (bool virgolette : {false, true}) {
        SCOPED_TRACE(virgolette ? "quoted" : "plain");
        // Written again on every pass from the tables as they stand then, so the second pass
        // starts from what the first import left in them.
        const std::string richiesta = Richiesta(virgolette);
        const std::string righe = Byte(dir_.File("in/righe.aft"));
        const double prima = Scorta("VITE");
        ASSERT_TRUE(ImportaDocumento(*archivio, richiesta, true));
        EXPECT_EQ(Byte(dir_.File("in/righe.aft")), righe);
        // The line takes two pieces, so each pass lowers the stock by 2 from the value read just
        // before it.
        EXPECT_DOUBLE_EQ(Scorta("VITE"), prima - 2);
    }
    archivio->CaricaElencoDocumenti(2018);
    // Number 41 is taken: the imports take the next free ones.
    EXPECT_EQ(Numeri(), (std::vector<int>{41, 42, 43}));
    EXPECT_TRUE(FileExists(CartellaFT() + "Doc41 - Primo (10-1-2018).zvt"));
}

TEST_F(Importazione, OutsideTheMainWindowNothingIsLoaded) {
    ui.AnswerMessage(IDOK);
    // The last argument says whether the main window is showing; with false the request is refused
    // with a message.
    EXPECT_FALSE(ImportaDocumento(*archivio, Richiesta(false), false));
    EXPECT_EQ(ui.Last().text,
              "Per poter importare delle fatture è necessario tornare nella schermata principale");
}

TEST_F(Importazione, APlugInDocumentWithoutNumberAndAnOldDateTakesTodayAndTheNextNumber) {
    TvekMemTable& t = dc->TabellaClienteInFattura;
    t.Edit();
    // Zero stands for a document without a number.
    t.FieldByName("Numero")->SetAsInteger(0);
    t.FieldByName("Data")->SetAsDateTime(EncodeDate(1999, 5, 5));
    t.Post();
    ASSERT_TRUE(SalvaDocumentoImportato(*archivio, false));
    // The archive itself moves from 2018 to the current year, where the new document is stored.
    EXPECT_EQ(archivio->AnnoCorrente, YearOf(Date()));
    t.First();
    EXPECT_EQ(t.FieldByName("Data")->AsDateTime(), Date());
    // The number chosen is written back to the header and is the last one in the index.
    EXPECT_EQ(Numeri().back(), t.FieldByName("Numero")->AsInteger());
}

TEST_F(Importazione, APlugInDocumentWithATakenNumberGetsTheNextAndTheOtherStays) {
    // Kept from before the import, to show that the stored invoice 41 does not change by a single
    // byte.
    const std::string altro = Byte(CartellaFT() + "Doc41 - Primo (10-1-2018).zvt");
    TvekMemTable& t = dc->TabellaClienteInFattura;
    t.Edit();
    t.FieldByName("Denominazione")->SetAsString("Secondo");
    t.FieldByName("Data")->SetAsDateTime(kData);
    t.Post();
    ASSERT_TRUE(SalvaDocumentoImportato(*archivio, false));
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{41, 42}));
    EXPECT_EQ(Byte(CartellaFT() + "Doc41 - Primo (10-1-2018).zvt"), altro);
    // The new file carries the number given by the import, 42, with the plug-in's own customer and
    // date.
    EXPECT_TRUE(FileExists(CartellaFT() + "Doc42 - Secondo (3-2-2018).zvt"));
}

}  // namespace
