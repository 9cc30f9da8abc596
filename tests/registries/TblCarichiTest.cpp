// The stock loads window over real data modules: every add, modify and delete of a load moves
// the stock of its item at once and saves it, a modified load that changes its item moves the
// stock between the two items, and a saved document's stock posting takes from what was loaded.
#include <QApplication>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "documents/CalcolaImporti.h"
#include "documents/CollegamentoDati.h"
#include "platform/base/FormatSettings.h"
#include "registries/TblCarichi.h"
#include "tests/datastore/DataFolder.h"
#include "tests/registries/RegistriTestKit.h"
#include "tests/testkit/FormRender.h"

namespace {

class Carichi : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        FormatSettings = TFormatSettings::Italian();
        // Loads are written under the open company's archive lock.
        ScriviDitte({{"DITTA1", {}}});
        Crea();
        Apri("DITTA1");
        dc->TabellaListini.Append();
        dc->TabellaListini.FieldByName("Listino")->SetAsString("Standard");
        dc->TabellaListini.Post();
        for (const char* nome : {"Vite", "Dado"}) {
            dc->TabellaArticoli.Append();
            dc->TabellaArticoli.FieldByName("Listino")->SetAsString("Standard");
            dc->TabellaArticoli.FieldByName("Nome")->SetAsString(nome);
            dc->TabellaArticoli.FieldByName("Descrizione")->SetAsString(std::string(nome) + " M6");
            dc->TabellaArticoli.Post();
        }
        vantix->TabellaFornitori.Append();
        vantix->TabellaFornitori.FieldByName("Denominazione")->SetAsString("Ferramenta Srl");
        vantix->TabellaFornitori.Post();
        form = std::make_unique<TFormTabellaCarichi>();
    }
    void TearDown() override {
        TCalcolaImporti::Istanza().ImpostaTabelle({});
        form.reset();
        DataFolderTest::TearDown();
    }
    void Articolo(const char* nome) {
        form->EditKS_Nome->setCurrentIndex(
            form->EditKS_Nome->findText(Q(std::string(nome) + " - "), Qt::MatchStartsWith));
    }
    void Quantita(const char* q) {
        form->EditS_Quantita->clear();
        QTest::keyClicks(form->EditS_Quantita, Q(q));
    }
    void Carica(const char* nome, const char* q) {
        Articolo(nome);
        Quantita(q);
        QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    }
    // The stock of an item; -1 when it has no stock row.
    double Scorta(const char* nome) {
        TDataSet& m = vantix->TabellaMagazzino;
        if (!m.Locate("Nome", Variant(std::string(nome)), 0)) return -1;
        return m.FieldByName("Quantita")->AsFloat();
    }
    ScriptedUi ui;
    std::unique_ptr<TFormTabellaCarichi> form;
};

}  // namespace

TEST_F(Carichi, ChoicesAreTheItemsAndTheSuppliers) {
    ASSERT_EQ(form->EditKS_Nome->count(), 2);
    // In the items table's order, by name once a company is open.
    EXPECT_EQ(S(form->EditKS_Nome->itemText(0)), "Dado - Dado M6");
    EXPECT_EQ(S(form->EditKS_Nome->itemText(1)), "Vite - Vite M6");
    ASSERT_EQ(form->EditKS_IdFornitore->count(), 1);
    EXPECT_EQ(S(form->EditKS_IdFornitore->itemText(0)), "0 - Ferramenta Srl");
    form->FormShow();
    EXPECT_EQ(S(form->windowTitle()), "Carichi magazzino");
}

TEST_F(Carichi, ALoadCreatesTheStockRowAndADocumentTakesFromIt) {
    form->EditKS_IdFornitore->setCurrentIndex(0);
    form->EditS_Data->setText("05/03/2024");
    Carica("Vite", "10");
    EXPECT_EQ(Scorta("Vite"), 10);
    EXPECT_EQ(vantix->TabellaCarichi.FieldByName("IdFornitore")->AsInteger(), 0);
    EXPECT_EQ(vantix->TabellaCarichi.FieldByName("Nome")->AsString(), "Vite");
    ASSERT_TRUE(FileExists(Shared() + "Data/Magazzino.DAT"));
    ASSERT_TRUE(FileExists(Shared() + "Data/Carichi.DAT"));

    // A saved document whose line takes 3 of it from stock.
    CollegaModuloDati(*dc);
    TDataSet& righe = dc->TabellaArticoliInFattura;
    righe.Append();
    righe.FieldByName("Nome")->SetAsString("Vite");
    righe.FieldByName("Quantita")->SetAsFloat(3);
    righe.FieldByName("ScaricaMagazzino")->SetAsBoolean(true);
    righe.Post();
    TCalcolaImporti::Istanza().AggiornaMagazzino(righe, false);
    EXPECT_EQ(Scorta("Vite"), 7);
    dc->CaricaTabellaAuto(&vantix->TabellaMagazzino, "Data", "Magazzino");
    EXPECT_EQ(Scorta("Vite"), 7);
}

TEST_F(Carichi, ModifyAppliesTheDifferenceAndDeleteTakesTheRest) {
    Carica("Vite", "10");
    Carica("Dado", "5");
    ScegliRiga(form->Grid, 0);
    ASSERT_EQ(S(form->EditKS_Nome->currentText()), "Vite - Vite M6");
    Quantita("4");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Scorta("Vite"), 4);

    ui.AnswerMessage(IDNO);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_EQ(Scorta("Vite"), 4);
    EXPECT_EQ(vantix->TabellaCarichi.RecordCount(), 2);

    // The item editor naming another item does not change which item a delete takes from.
    Articolo("Dado");
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_EQ(Scorta("Vite"), 0);
    EXPECT_EQ(Scorta("Dado"), 5);
    EXPECT_EQ(Colonna(vantix->TabellaCarichi, "Nome"), std::vector<std::string>{"Dado"});
}

TEST_F(Carichi, AModifiedLoadMovesItsStockToTheItemItNowNames) {
    Carica("Vite", "10");
    ScegliRiga(form->Grid, 0);
    Articolo("Dado");
    Quantita("4");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Scorta("Vite"), 0);
    EXPECT_EQ(Scorta("Dado"), 4);
    dc->CaricaTabellaAuto(&vantix->TabellaMagazzino, "Data", "Magazzino");
    EXPECT_EQ(Scorta("Vite"), 0);
    EXPECT_EQ(Scorta("Dado"), 4);
}

TEST_F(Carichi, RefusedChangesLeaveTheStock) {
    // No item: nothing is loaded.
    Quantita("3");
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    EXPECT_EQ(S(form->LabelInfo->text()), "Il campo 'Nome' è obbligatorio");
    EXPECT_EQ(vantix->TabellaMagazzino.RecordCount(), 0);
    // A quantity that is not a number is refused by the binding.
    Carica("Vite", "dieci");
    EXPECT_EQ(vantix->TabellaCarichi.RecordCount(), 0);
    EXPECT_EQ(Scorta("Vite"), -1);
}

TEST_F(Carichi, Renders) {
    InstallaImmagini(dir_.File("app/"));
    form = std::make_unique<TFormTabellaCarichi>();
    Carica("Vite", "10");
    for (QSize size : {QSize(760, 520), QSize(1100, 700)}) {
        const std::string png = "TblCarichi-" + std::to_string(size.width());
        EXPECT_EQ(RenderProblems(*form, size, png), std::vector<std::string>{}) << png;
    }
}

// Another workstation's stock, written after this one read it, is read again before a load
// moves it: neither workstation's stock is lost.
TEST_F(Carichi, ALoadMovesTheStockAnotherWorkstationWroteMeanwhile) {
    Carica("Vite", "10");
    auto altra = CreateDesignedTable("TabellaMagazzino");
    for (const auto& [nome, quantita] : {std::pair{"Vite", 25.0}, std::pair{"Bullone", 7.0}}) {
        altra->Append();
        altra->FieldByName("Nome")->SetAsString(nome);
        altra->FieldByName("Quantita")->SetAsFloat(quantita);
        altra->Post();
    }
    altra->SaveToFileViaFormat(Shared() + "Data/Magazzino.DAT", &dc->SaveFormat);
    Carica("Dado", "5");
    dc->CaricaTabellaAuto(&vantix->TabellaMagazzino, "Data", "Magazzino");
    EXPECT_EQ(Scorta("Vite"), 25);
    EXPECT_EQ(Scorta("Bullone"), 7);
    EXPECT_EQ(Scorta("Dado"), 5);
}

// Loads another workstation changed since this window read them would be overwritten, and the
// stock they moved counted without them: the change is refused in Italian, and the window
// shows the loads and the stock as their files hold them.
TEST_F(Carichi, ALoadOverLoadsAnotherWorkstationChangedIsRefusedAndWritesNothing) {
    Carica("Vite", "10");
    auto altra = CreateDesignedTable("TabellaCarichi");
    altra->LoadFromFileViaFormat(Shared() + "Data/Carichi.DAT", &dc->SaveFormat);
    altra->Append();
    altra->FieldByName("Nome")->SetAsString("Dado");
    altra->FieldByName("Quantita")->SetAsFloat(2);
    altra->Post();
    altra->SaveToFileViaFormat(Shared() + "Data/Carichi.DAT", &dc->SaveFormat);
    const std::string magazzino = ReadFileBytes(Shared() + "Data/Magazzino.DAT");
    const std::string carichi = ReadFileBytes(Shared() + "Data/Carichi.DAT");
    ui.AnswerMessage(IDOK);
    Carica("Vite", "3");
    EXPECT_EQ(ui.Last().text, TFormTabellaCarichi::kCarichiCambiati);
    EXPECT_EQ(ReadFileBytes(Shared() + "Data/Magazzino.DAT"), magazzino);
    EXPECT_EQ(ReadFileBytes(Shared() + "Data/Carichi.DAT"), carichi);
    EXPECT_EQ(Scorta("Vite"), 10);
    EXPECT_EQ(Colonna(vantix->TabellaCarichi, "Nome"), (std::vector<std::string>{"Vite", "Dado"}));
}
