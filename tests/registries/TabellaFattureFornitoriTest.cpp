// The supplier invoices window over real data modules with a company open: Ids never reused,
// the VAT summary rows following their invoice and deleted with it, the document types, and
// both tables saved in the company's folder, where they are loaded from.
#include <QApplication>
#include <QTest>
#include <set>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "platform/base/FormatSettings.h"
#include "registries/TabellaFattureFornitori.h"
#include "tests/datastore/DataFolder.h"
#include "tests/registries/RegistriTestKit.h"
#include "tests/testkit/FormRender.h"

namespace {

// Fixture with the company "Alfa" open, one supplier stored and the window built over the live
// tables. Tests fill the edits and click the buttons, then read the tables back.
class FattureFornitori : public DataFolderTest {
protected:
    // The order matters: the company is written before Apri opens it by name, and the supplier is
    // posted before the window is built, so that index 0 of the supplier choice has an entry
    // behind it. The Italian settings make 05/03/2024 read day first.
    void SetUp() override {
        DataFolderTest::SetUp();
        FormatSettings = TFormatSettings::Italian();
        ScriviDitte({{"Alfa", {}}});
        Crea();
        Apri("Alfa");
        vantix->TabellaFornitori.Append();
        vantix->TabellaFornitori.FieldByName("Denominazione")->SetAsString("Ferramenta Srl");
        vantix->TabellaFornitori.Post();
        form = std::make_unique<TFormTabellaFattureFornitori>();
    }
    void TearDown() override {
        // The window works on the tables of the data modules, so it goes before the base class
        // cleans up.
        form.reset();
        DataFolderTest::TearDown();
    }
    // The click stores the other edits along with the reference, so a test sets them before
    // calling this.
    void Fattura(const char* riferimento) {
        form->EditS_Riferimento->setText(Q(riferimento));
        QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    }
    // Adds a VAT summary row to the current invoice. The last argument is a position in the choice
    // list, not a code: 2 is stored as "D" and 3 as "S".
    void Riepilogo(const char* imponibile, const char* aliquota, int esigibilita) {
        form->EditS_Imponibile->setText(Q(imponibile));
        form->EditS_AliquotaIva->setText(Q(aliquota));
        form->EditKS_Esigibilita->setCurrentIndex(esigibilita);
        QTest::mouseClick(form->BtnAggiungiRiep, Qt::LeftButton);
    }
    // Moves the table to the invoice with this reference, which is then the one deleted and the
    // one whose summary rows are shown. It returns false when there is no match, hence the ASSERT
    // around the calls.
    bool SuFattura(const char* riferimento) {
        return vantix->TabellaFattureFornitori.Locate("Riferimento",
                                                      Variant(std::string(riferimento)), 0);
    }
    std::vector<std::string> Ids() { return Colonna(vantix->TabellaFattureFornitori, "Id"); }
    std::string Cartella() { return Shared() + "Data/Alfa/"; }

    // Answers are queued before the click, because the question opens and closes inside
    // mouseClick.
    ScriptedUi ui;
    std::unique_ptr<TFormTabellaFattureFornitori> form;
};

}  // namespace

TEST_F(FattureFornitori, IdsAreTheHighestPlusOneNeverReused) {
    Fattura("A1");
    Fattura("A2");
    Fattura("A3");
    EXPECT_EQ(Ids(), (std::vector<std::string>{"1", "2", "3"}));
    ASSERT_TRUE(SuFattura("A1"));
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    // With 2 and 3 left, the highest plus one is 4, while counting the rows would give 3 and clash
    // with A3. Later 2 and 4 are left, and A5 gets 5.
    Fattura("A4");
    EXPECT_EQ(Ids(), (std::vector<std::string>{"2", "3", "4"}));
    ASSERT_TRUE(SuFattura("A3"));
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    Fattura("A5");
    EXPECT_EQ(Ids(), (std::vector<std::string>{"2", "4", "5"}));

    // A modify keeps its invoice's Id.
    ASSERT_TRUE(SuFattura("A2"));
    // Loads A2 into the edits, so that the update writes its own reference back and changes only
    // Causale.
    form->MostraRecord();
    form->EditS_Causale->setText("Merce");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    ASSERT_TRUE(SuFattura("A2"));
    EXPECT_EQ(vantix->TabellaFattureFornitori.FieldByName("Id")->AsInteger(), 2);
    EXPECT_EQ(vantix->TabellaFattureFornitori.FieldByName("Causale")->AsString(), "Merce");
}

TEST_F(FattureFornitori, SummaryRowsFollowTheirInvoiceAndGoWithIt) {
    Fattura("A1");
    Riepilogo("100", "22", 1);
    Riepilogo("50", "10", 0);
    Fattura("A2");
    Riepilogo("80", "4", 3);
    // Three summary rows are stored by now, but the table and the grid show only those of the
    // current invoice, A2.
    EXPECT_EQ(form->ModelRiepilogo->rowCount(), 1);
    EXPECT_EQ(Colonna(vantix->TabellaFattFornRiep, "EsigibilitaIva"),
              std::vector<std::string>{"S"});

    ASSERT_TRUE(SuFattura("A1"));
    EXPECT_EQ(form->ModelRiepilogo->rowCount(), 2);
    std::set<std::string> esigibilita;
    for (const std::string& e : Colonna(vantix->TabellaFattFornRiep, "EsigibilitaIva"))
        esigibilita.insert(e);
    EXPECT_EQ(esigibilita, (std::set<std::string>{"I", ""}));

    // Choosing a summary row shows its rate.
    ScegliRiga(form->EventDBGrid1, RigaDi(*form->ModelRiepilogo, 1, "10"));
    EXPECT_EQ(S(form->EditS_AliquotaIva->text()), "10");

    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_EQ(Ids(), std::vector<std::string>{"2"});
    // What is left, in the company's file too, is the other invoice's row.
    vantix->TabellaFattureFornitori.First();
    EXPECT_EQ(form->ModelRiepilogo->rowCount(), 1);
    // Reloading from disk proves the deletion was saved. First then puts the table on invoice 2,
    // whose single row has the amount 80.
    dc->CaricaTabelleAzienda();
    vantix->TabellaFattureFornitori.First();
    EXPECT_EQ(Colonna(vantix->TabellaFattFornRiep, "ImponibileImporto"),
              std::vector<std::string>{"80"});
    EXPECT_FALSE(FileExists(Shared() + "Data/FattureFornitoriRiep.DAT"));
    EXPECT_TRUE(FileExists(Cartella() + "FattureFornitoriRiep.DAT"));
}

TEST_F(FattureFornitori, DeletingASummaryRowAsksAndStaysDeletedAfterReopening) {
    Fattura("A1");
    Riepilogo("100", "22", 1);
    Riepilogo("50", "10", 2);
    ScegliRiga(form->EventDBGrid1, RigaDi(*form->ModelRiepilogo, 1, "22"));
    // Answering no must keep the selection as well as both rows, since the second click deletes
    // the 22 row without choosing it again.
    ui.AnswerMessage(IDNO);
    QTest::mouseClick(form->BtnEliminaRiep, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text, "Sicuri di voler eliminare il riepilogo?");
    EXPECT_TRUE(ui.Last().caption.ends_with("Conferma eliminazione")) << ui.Last().caption;
    EXPECT_EQ(form->ModelRiepilogo->rowCount(), 2);
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnEliminaRiep, Qt::LeftButton);
    EXPECT_EQ(form->ModelRiepilogo->rowCount(), 1);

    form.reset();
    dc->CaricaTabelleAzienda();
    vantix->TabellaFattureFornitori.First();
    EXPECT_EQ(Colonna(vantix->TabellaFattFornRiep, "AliquotaIva"), std::vector<std::string>{"10"});
    EXPECT_EQ(Colonna(vantix->TabellaFattFornRiep, "EsigibilitaIva"),
              std::vector<std::string>{"D"});
}

TEST_F(FattureFornitori, InvoiceFieldsAreStoredWithTheirCodes) {
    ASSERT_GE(form->EditKS_TipoDocumento->count(), 6);
    EXPECT_EQ(S(form->EditKS_TipoDocumento->itemText(0)), "TD01 - Fattura");
    // The entry is found by its prefix, so its description may change. Only the code before the
    // dash, "TD04", is stored.
    form->EditKS_TipoDocumento->setCurrentIndex(
        form->EditKS_TipoDocumento->findText(Q("TD04 - "), Qt::MatchStartsWith));
    form->EditKS_IdFornitore->setCurrentIndex(0);
    form->EditS_Data->setText("05/03/2024");
    form->EditS_Divisa->setText("EUR");
    Fattura("F/12");
    TDataSet& f = vantix->TabellaFattureFornitori;
    EXPECT_EQ(f.FieldByName("TipoDocumento")->AsString(), "TD04");
    EXPECT_EQ(f.FieldByName("IdFornitore")->AsInteger(), 0);
    EXPECT_EQ(f.FieldByName("Data")->AsDateTime(), EncodeDate(2024, 3, 5));
    EXPECT_EQ(f.FieldByName("Divisa")->AsString(), "EUR");
    EXPECT_FALSE(form->EditS_ImportoPagamento->isEnabled());

    dc->CaricaTabelleAzienda();
    EXPECT_EQ(Colonna(vantix->TabellaFattureFornitori, "Riferimento"),
              std::vector<std::string>{"F/12"});
    EXPECT_TRUE(FileExists(Cartella() + "FattureFornitori.DAT"));
}

TEST_F(FattureFornitori, NoSummaryRowWithoutAnInvoice) {
    // No invoice has been added, so the row would have nothing to belong to and the click stores
    // nothing.
    Riepilogo("100", "22", 1);
    EXPECT_EQ(vantix->TabellaFattFornRiep.RecordCount(), 0);
}

TEST_F(FattureFornitori, DateDefaultsToToday) {
    EXPECT_EQ(S(form->EditS_Data->text()), DateToStr(Date()));
}

TEST_F(FattureFornitori, Renders) {
    // The images are installed before the window is built again, because the one from SetUp was
    // made without them.
    InstallaImmagini(dir_.File("app/"));
    form = std::make_unique<TFormTabellaFattureFornitori>();
    Fattura("A1");
    Riepilogo("100", "22", 1);
    for (QSize size : {QSize(980, 640), QSize(1300, 800)}) {
        const std::string png = "TabellaFattureFornitori-" + std::to_string(size.width());
        EXPECT_EQ(RenderProblems(*form, size, png), std::vector<std::string>{}) << png;
    }
}
