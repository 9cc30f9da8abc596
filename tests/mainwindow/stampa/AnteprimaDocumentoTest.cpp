/*
 * Checks the document type read from the header table, the rounding alert, and the preparation of
 * the print preview from a style's template. The fixture saves one-text templates into a temporary
 * folder, lets PreparaAnteprima or PreparaModelloVuoto load one into report_, and then reads the
 * prepared text to tell which file was used. Message box answers are queued in ui_ before the call
 * that opens the boxes, in the order they appear.
 */
#include "mainwindow/stampa/AnteprimaDocumento.h"

#include <gtest/gtest.h>

#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/report/Report.h"
#include "platform/report/TemplateFile.h"
#include "platform/ui/UiService.h"
#include "tests/documents/Tabelle.h"
#include "tests/platform/report/ReportTestKit.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

TEST(AnteprimaDocumento, CurrentTypeAndDeviationAlert) {
    auto testata = TabellaProgettata("TabellaClienteInFattura");
    EXPECT_EQ(TipologiaCorrente(*testata), "FT");  // no document
    EXPECT_EQ(AvvisoScorporo(*testata), "");
    // A row whose type is empty gives "FT" just as a table without rows does.
    Aggiungi(*testata, {{"Tipologia", ""}});
    EXPECT_EQ(TipologiaCorrente(*testata), "FT");
    testata->Edit();
    testata->FieldByName("Tipologia")->SetAsString("NA");
    testata->FieldByName("ScostamentoScorporoPositivo")->SetAsFloat(0.01);
    testata->Post();
    EXPECT_EQ(TipologiaCorrente(*testata), "NA");
    EXPECT_EQ(AvvisoScorporo(*testata),
              "ATTENZIONE: Importi fattura rettificati per scorporo e arrotondamenti!");
    // The positive deviation goes back to zero, so only the -0.01 in the negative field can raise
    // the alert now.
    testata->Edit();
    testata->FieldByName("ScostamentoScorporoPositivo")->SetAsFloat(0);
    testata->FieldByName("ScostamentoScorporoNegativo")->SetAsFloat(-0.01);
    testata->Post();
    EXPECT_NE(AvvisoScorporo(*testata), "");
}

class PreparaAnteprimaTest : public ::testing::Test {
protected:
    // A one-text template saved where a style's file goes.
    void Modello(const std::string& file, const std::string& testo) {
        // The memo's text serves as the mark of the file: Testo() finds it again as the first item
        // of the first page.
        TfrTemplate t;
        AddMemo(AddBand(t.AddPage(), TfrBandType::ReportTitle, "Titolo", 20), "Testo", testo);
        ForceDirectories(ExtractFilePath(file));
        WriteFileAtomically(file, SaveTemplateToString(t));
    }
    std::string Testo() { return report_.Prepared().pages.at(0).items.at(0).PlainText(); }
    TempDir dir_;
    // Must stay below dir_: members are built in declaration order, and this initializer reads the
    // folder's path.
    TFormatiStampa formati_{dir_.Path(), "Rossi"};
    TfrReport report_;
    ScriptedUi ui_;
};

TEST_F(PreparaAnteprimaTest, ChosenStyleIsPrepared) {
    Modello(formati_.FileFormatoStampa("Moderno", "FT"), "moderno");
    std::string stile = "Moderno";
    EXPECT_TRUE(PreparaAnteprima(report_, formati_, stile, "FT"));
    EXPECT_EQ(Testo(), "moderno");
    EXPECT_TRUE(ui_.History().empty());
}

TEST_F(PreparaAnteprimaTest, MissingStyleOffersTheDefault) {
    Modello(formati_.FileFormatoStampa("Predefinito", "FT"), "predefinito");
    // OK closes the error box, then Yes accepts the default style.
    ui_.AnswerMessage(IDOK).AnswerMessage(IDYES);
    std::string stile = "Moderno";
    EXPECT_TRUE(PreparaAnteprima(report_, formati_, stile, "FT"));
    // The style is passed by reference and rewritten, so the caller learns which one was really
    // used.
    EXPECT_EQ(stile, "Predefinito");
    EXPECT_EQ(Testo(), "predefinito");
    ASSERT_EQ(ui_.History().size(), 2u);
    // The fixed sentence is exactly 40 characters long; whatever follows it in the box is left
    // unchecked.
    EXPECT_EQ(ui_.History()[0].text.substr(0, 40), "Errore nella generazione dell'anteprima.");
    EXPECT_EQ(ui_.History()[1].text,
              "Si desidera provare a generare l'anteprima con il modulo predefinito?");
}

TEST_F(PreparaAnteprimaTest, DeclinedOfferOrMissingDefaultStops) {
    ui_.AnswerMessage(IDOK).AnswerMessage(IDNO);
    std::string stile = "Moderno";
    EXPECT_FALSE(PreparaAnteprima(report_, formati_, stile, "FT"));
    EXPECT_EQ(stile, "Moderno");
    // The default itself missing: one error box, no question.
    ui_.AnswerMessage(IDOK);
    stile = "Predefinito";
    EXPECT_FALSE(PreparaAnteprima(report_, formati_, stile, "FT"));
    // Error and question from the first call plus the single error from the second make three.
    EXPECT_EQ(ui_.History().size(), 3u);
    EXPECT_EQ(ui_.Pending(), 0);
}

TEST_F(PreparaAnteprimaTest, BlankTemplateComesFromTheSharedDefaultFolder) {
    Modello(dir_.File("Default/Empty.frf"), "vuoto");
    PreparaModelloVuoto(report_, dir_.Path());
    EXPECT_EQ(Testo(), "vuoto");
}

}  // namespace
