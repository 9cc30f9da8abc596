// The renumbering dialog: its preview texts, its checks on confirmation, a renumbering driven
// through its widgets, and its rendering.
#include "archive/ModificaNumerazione.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "platform/base/Codec.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/FormRender.h"

namespace {

// One set of dialog fields with the exact preview text expected for it. The preview is a static
// function, so these cases need neither a dialog nor an archive; the fixture further down covers
// the same text as typed into the widgets.
struct CasoAnteprima {
    const char* nome;
    int inizio, fine, rettifica;
    const char* modificatore;
    const char* testo;
};
class Anteprima : public testing::TestWithParam<CasoAnteprima> {};

TEST_P(Anteprima, ReadsAsTheDialogShowsIt) {
    const CasoAnteprima& c = GetParam();
    EXPECT_EQ(TFormModificaNumerazione::Anteprima(c.inizio, c.fine, c.rettifica, c.modificatore),
              c.testo);
}

// The preview spells out at most three documents and adds Etc... only when more remain: 5 to 7 is
// three lines without it, 5 to 8 is three lines with it. The adjustment may be negative, as 5 - 2
// = 3, and the modifier follows both the old and the new number. An end equal to the start is a
// valid range of one, while an end below it or an adjustment of 0 gives a message in place of the
// list.
INSTANTIATE_TEST_SUITE_P(
    Casi, Anteprima,
    testing::Values(
        CasoAnteprima{"CinqueNove", 5, 9, 10, "",
                      "Saranno rinumerate le fatture dalla 5 alla 9.\nLa fattura 5 diventerà "
                      "15\nLa fattura 6 diventerà 16\nLa fattura 7 diventerà 17\nEtc..."},
        CasoAnteprima{"CinqueSette", 5, 7, 10, "",
                      "Saranno rinumerate le fatture dalla 5 alla 7.\nLa fattura 5 diventerà "
                      "15\nLa fattura 6 diventerà 16\nLa fattura 7 diventerà 17"},
        CasoAnteprima{"CinqueOtto", 5, 8, 10, "",
                      "Saranno rinumerate le fatture dalla 5 alla 8.\nLa fattura 5 diventerà "
                      "15\nLa fattura 6 diventerà 16\nLa fattura 7 diventerà 17\nEtc..."},
        CasoAnteprima{"Modificatore", 5, 6, 10, "A",
                      "Saranno rinumerate le fatture dalla 5A alla 6A.\nLa fattura 5A diventerà "
                      "15A\nLa fattura 6A diventerà 16A"},
        CasoAnteprima{"UnSoloDocumento", 5, 5, -2, "",
                      "Saranno rinumerate le fatture dalla 5 alla 5.\nLa fattura 5 diventerà 3"},
        CasoAnteprima{"FinePrimaInizio", 9, 5, 10, "",
                      "'Numero Fine' deve essere superiore a 'Numero Inizio'"},
        CasoAnteprima{"RettificaZero", 5, 9, 0, "",
                      "'Rettifica' pari a 0. Non verrà apportata alcuna  modifica alla "
                      "numerazione"}),
    [](const auto& info) { return std::string(info.param.nome); });

// Opens the dialog on an archive of three 2018 invoices, numbers 1 to 3, dated 1 to 3 January, all
// for customer C and saved in the index.
class Dialogo : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        for (int n = 1; n <= 3; ++n) Documento(n, "", "C", EncodeDate(2018, 1, n));
        archivio->SalvaElencoCorrente(2018);
        form = ModificaNumerazione::Create(*archivio);
        ASSERT_TRUE(form);
    }
    void TearDown() override {
        // The dialog goes before the archive it was created on. If it has already deleted itself,
        // the pointer is null and the delete does nothing.
        delete form.data();
        ArchivioTest::TearDown();
    }
    void Campi(int inizio, int fine, int rettifica) {
        form->EditS_NumeroInizio->setValue(inizio);
        form->EditS_NumeroFine->setValue(fine);
        form->EditS_Rettifica->setValue(rettifica);
    }
    // A QPointer turns null by itself when the dialog is destroyed, which keeps TearDown from
    // deleting it twice.
    QPointer<TFormModificaNumerazione> form;
};

TEST_F(Dialogo, TypingUpdatesThePreview) {
    Campi(2, 3, 5);
    // The letter goes in as key presses, so the refresh of the preview is tested as the user
    // triggers it. No invoice 2B exists: the text comes from the fields alone, 2 + 5 giving 7B.
    QTest::keyClicks(form->EditS_Modificatore, "B");
    EXPECT_EQ(S(form->LblResult->text()),
              "Saranno rinumerate le fatture dalla 2B alla 3B.\nLa "
              "fattura 2B diventerà 7B\nLa fattura 3B diventerà 8B");
    EXPECT_EQ(form->objectName().toStdString(), "FormModificaNumerazione");
    EXPECT_EQ(S(form->windowTitle()), "Modifica Numerazione");
}

TEST_F(Dialogo, ConfirmRenumbersSavesTheIndexAndCloses) {
    Campi(2, 3, 10);
    QTest::mouseClick(form->BtnConferma, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Invoices 2 and 3 become 12 and 13 in the file names while customer and date stay. The set
    // makes the check independent of the order in which the folder is read.
    EXPECT_EQ(File(CartellaFT()),
              (std::set<std::string>{"Doc1 - C (1-1-2018).zvt", "Doc12 - C (2-1-2018).zvt",
                                     "Doc13 - C (3-1-2018).zvt"}));
    // The list is loaded again, so the numbers checked are the saved ones.
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 12, 13}));
}

TEST_F(Dialogo, ConfirmChecksTheFieldsAndAOneDocumentRangeGoesThrough) {
    ScriptedUi ui;
    // One answer for each refused attempt, the reversed range and the zero adjustment. The third
    // attempt must ask nothing.
    ui.AnswerMessage(IDOK).AnswerMessage(IDOK);
    Campi(3, 2, 1);
    form->BtnConfermaClick();
    EXPECT_EQ(ui.Last().text, "'Numero Fine' deve essere superiore a 'Numero Inizio'");
    Campi(2, 3, 0);
    form->BtnConfermaClick();
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(File(CartellaFT()).size(), 3u);
    // Start and end are equal, which passes: invoice 3 alone moves to 3 + 7 = 10.
    Campi(3, 3, 7);
    form->BtnConfermaClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 2, 10}));
}

TEST_F(Dialogo, ARefusedRenumberingKeepsTheDialogOpen) {
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    // Moving 1 by 1 would land on 2, which is taken. The message names the number in the way, and
    // the archive must stay as it was.
    Campi(1, 1, 1);
    form->BtnConfermaClick();
    EXPECT_EQ(ui.Last().text, "Esistono già fatture con la numerazione indicata: 2,...");
    EXPECT_NE(form->result(), QDialog::Accepted);
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Numeri(), (std::vector<int>{1, 2, 3}));
}

TEST_F(Dialogo, RendersWithoutProblems) {
    // This range gives the longest kind of preview, three documents followed by Etc..., so the
    // text is at its tallest when the window is narrow.
    Campi(5, 9, 10);
    for (const auto& [size, png] : {std::pair{QSize(360, 360), std::string("numerazione_narrow")},
                                    std::pair{QSize(900, 600), std::string("numerazione_wide")}}) {
        const auto problemi = RenderProblems(*form, size, png);
        std::string tutti;
        // The problems are joined into one text so that a failure prints all of them at once.
        for (const std::string& p : problemi) tutti += p + "\n";
        EXPECT_EQ(tutti, "") << png;
    }
}

}  // namespace
