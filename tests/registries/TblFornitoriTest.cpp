// The suppliers window over a real second data module: exact unique names, the VAT code among
// the VAT rates, the field search and the mail button.
#include <QApplication>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/Sistema.h"
#include "platform/base/FormatSettings.h"
#include "registries/TblFornitori.h"
#include "tests/datastore/DataFolder.h"
#include "tests/registries/RegistriTestKit.h"
#include "tests/testkit/FormRender.h"

namespace {

// Drives the suppliers window with simulated typing and clicks, then reads the outcome from the
// supplier table, the message label and the data folder. SetUp seeds two VAT rates before it
// builds the form, because the tests expect both among its choices. Scrivi and Aggiungi send input
// through the editors, so the window's own checks run before a row is stored. The form and the
// supplier table keep their state between steps, so a step acts on whichever record the one before
// it left current.
class Fornitori : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        FormatSettings = TFormatSettings::Italian();
        Crea();
        for (auto [codice, dicitura] : {std::pair{"22", "Iva 22%"}, std::pair{"10", "Iva 10%"}}) {
            dc->TabellaAliquoteIva.Append();
            dc->TabellaAliquoteIva.FieldByName("CodiceIva")->SetAsString(codice);
            dc->TabellaAliquoteIva.FieldByName("DicituraIva")->SetAsString(dicitura);
            dc->TabellaAliquoteIva.Post();
        }
        form = std::make_unique<TFormTabellaFornitori>();
    }
    void TearDown() override {
        // The mail test's opener refers to a vector local to that test, so it is removed here
        // before a later test could call it.
        SetDesktopOpener(nullptr);
        // The form goes before the base teardown, while the data modules it was built over are
        // still in place.
        form.reset();
        DataFolderTest::TearDown();
    }
    static void Scrivi(QLineEdit* edit, const char* text) {
        // Typed keys are inserted into what the editor already holds, so without this the new text
        // would join the old.
        edit->clear();
        QTest::keyClicks(edit, Q(text));
    }
    // Only the name is typed here. A test that wants a mail address or a VAT code on the new
    // record sets it before calling.
    void Aggiungi(const char* nome) {
        Scrivi(form->EditS_Denominazione, nome);
        QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    }
    std::string Info() { return S(form->LabelInfo->text()); }
    ScriptedUi ui;
    std::unique_ptr<TFormTabellaFornitori> form;
};

}  // namespace

TEST_F(Fornitori, NamesAreUniqueAndComparedExactly) {
    Aggiungi("Ferramenta Srl");
    Aggiungi("Colori Spa");
    Aggiungi("Ferramenta Srl");
    EXPECT_EQ(Info(),
              "Esiste già un record con campo 'Denominazione' valorizzato a 'Ferramenta Srl'");
    EXPECT_EQ(vantix->TabellaFornitori.RecordCount(), 2);
    EXPECT_EQ(vantix->TabellaFornitori.FieldByName("Denominazione")->AsString(), "Ferramenta Srl");
    // Only the letter case differs from the first supplier, and the count going from 2 to 3 shows
    // that this is enough to be another name.
    Aggiungi("ferramenta srl");
    EXPECT_EQ(vantix->TabellaFornitori.RecordCount(), 3);
    ASSERT_TRUE(FileExists(Shared() + "Data/Fornitori.DAT"));

    // Renaming onto another supplier is refused; keeping the name is not checked.
    vantix->TabellaFornitori.First();
    // The name is read from the table instead of assumed, so the step holds whichever supplier
    // comes first.
    const std::string primo = vantix->TabellaFornitori.FieldByName("Denominazione")->AsString();
    Scrivi(form->EditS_Denominazione, primo.c_str());
    Scrivi(form->EditS_Citta, "Cesena");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(vantix->TabellaFornitori.RecordCount(), 3);
    vantix->TabellaFornitori.First();
    EXPECT_EQ(vantix->TabellaFornitori.FieldByName("Citta")->AsString(), "Cesena");
    // This needs the first row to be a supplier other than 'Colori Spa', or the name would be kept
    // and no message would appear.
    Scrivi(form->EditS_Denominazione, "Colori Spa");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Info(), "Esiste già un record con campo 'Denominazione' valorizzato a 'Colori Spa'");
    EXPECT_EQ(vantix->TabellaFornitori.FieldByName("Denominazione")->AsString(), "Colori Spa");
}

TEST_F(Fornitori, VatCodeIsChosenAmongTheRates) {
    QStringList voci;
    for (int i = 0; i < form->EditKS_CodiceIva->count(); ++i)
        voci << form->EditKS_CodiceIva->itemText(i);
    // The empty first entry stands for no VAT code and the rates follow in the order they were
    // added, so index 2 below is code 10.
    EXPECT_EQ(voci, (QStringList{"", "22 - Iva 22%", "10 - Iva 10%"}));
    form->EditKS_CodiceIva->setCurrentIndex(2);
    Aggiungi("Ferramenta Srl");
    // The field stores the code alone, not the whole "10 - Iva 10%" shown in the list.
    EXPECT_EQ(vantix->TabellaFornitori.FieldByName("CodiceIva")->AsString(), "10");
    form->EditKS_CodiceIva->setCurrentIndex(0);
    Aggiungi("Colori Spa");
    EXPECT_EQ(vantix->TabellaFornitori.FieldByName("CodiceIva")->AsString(), "");
    vantix->TabellaFornitori.First();
    // The list was last set to its empty entry, so the text checked next must come from the
    // record: the stored "10" is matched back to its full entry.
    form->MostraRecord();
    EXPECT_EQ(S(form->EditKS_CodiceIva->currentText()), "10 - Iva 10%");
}

TEST_F(Fornitori, SearchAndMailButtonsWorkLikeTheAgents) {
    std::vector<std::string> aperti;
    // Recording the target and returning true stands in for opening a mail program.
    SetDesktopOpener([&](const std::string& target) {
        aperti.push_back(target);
        return true;
    });
    Scrivi(form->EditS_IndirizzoMail, "ordini@ferramenta.it");
    Aggiungi("Ferramenta Srl");
    Scrivi(form->EditS_IndirizzoMail, "info@colori.it");
    Aggiungi("Colori Spa");
    // The current row is now the second supplier. Capitals and a part of the address are enough
    // for the search to move to the first.
    Scrivi(form->EditS_IndirizzoMail, "ORDINI");
    QTest::mouseClick(form->BtnSrc_IndirizzoMail, Qt::LeftButton);
    EXPECT_EQ(vantix->TabellaFornitori.FieldByName("Denominazione")->AsString(), "Ferramenta Srl");
    QTest::mouseClick(form->BtnSendMail, Qt::LeftButton);
    // The full address shows that the mail button uses the record found, not the "ORDINI" typed
    // for the search.
    EXPECT_EQ(aperti, (std::vector<std::string>{"mailto:ordini@ferramenta.it"}));
}

TEST_F(Fornitori, Renders) {
    InstallaImmagini(dir_.File("app/"));
    // SetUp built its window before the images were installed, so a new one is made. It is
    // constructed before the assignment destroys the old one.
    form = std::make_unique<TFormTabellaFornitori>();
    Aggiungi("Ferramenta Srl");
    for (QSize size : {QSize(900, 600), QSize(1200, 760)}) {
        const std::string png = "TblFornitori-" + std::to_string(size.width());
        EXPECT_EQ(RenderProblems(*form, size, png), std::vector<std::string>{}) << png;
    }
}
