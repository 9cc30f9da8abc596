// The print preview window and its print context.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include "Support/AnteprimaStampa.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "platform/report/ReportPreview.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// Keys are compared without regard to letter case. Setting "valuta" after "Valuta" replaces the
// entry, takes the new spelling and moves it behind "Anno".
TEST(Contesto, KeysOnceInTheOrderLastSet) {
    TContesto c("ContestoStampa");
    c.ImpostaValore("Valuta", "€");
    c.ImpostaValore("Anno", "2023");
    c.ImpostaValore("valuta", "EUR");
    EXPECT_EQ(c.Lines(), (std::vector<std::string>{"Anno=2023", "valuta=EUR"}));
    EXPECT_EQ(c.LeggiValore("VALUTA"), "EUR");
    // Only the first "=" separates key and value, so the value may hold more of them. A key never
    // set reads as an empty text.
    c.ImpostaValore("Filtro", "a=b=c");
    EXPECT_EQ(c.LeggiValore("Filtro"), "a=b=c");
    EXPECT_EQ(c.LeggiValore("Cliente"), "");
    EXPECT_EQ(c.Name(), "ContestoStampa");
}

// A three-page report whose footer shows context variables.
class Anteprima : public ::testing::Test {
protected:
    Anteprima() : righe_({"Descrizione"}) {
        for (int i = 1; i <= 150; ++i) righe_.AddRow({TfrValue::Text("Riga " + std::to_string(i))});
        form_ = AnteprimaStampa::CreateDefault();
        // The destructor deletes the form, so closing the window must not delete it first.
        form_->setAttribute(Qt::WA_DeleteOnClose, false);
        form_->resize(900, 700);
        TfrReport& r = form_->Report;
        // The report gets the address of righe_, which therefore has to outlive the form: the
        // destructor body deletes the form before the members go.
        r.RegisterDataset("Righe", &righe_);
        TfrPage& page = r.Template().AddPage();
        auto band = std::make_unique<TfrBand>(TfrBandType::MasterData, "Dati", 18);
        // Has to be the name given to RegisterDataset, as this is what ties the band to the rows.
        band->dataset = "Righe";
        band->AddObject(Memo("D", "[Righe.\"Descrizione\"]"));
        page.AddBand(std::move(band));
        auto summary = std::make_unique<TfrBand>(TfrBandType::ReportSummary, "Fine", 18);
        // The angle brackets are plain text around each variable. They make an empty answer
        // visible as "<>", which differs from a memo that was not printed at all.
        summary->AddObject(Memo("V", "<[ContestoStampa.Valuta]>"));
        summary->AddObject(Memo("A", "<[ContestoStampa.Anno]>"));
        summary->AddObject(Memo("L", "<[contestostampa.Valuta]>"));
        summary->AddObject(Memo("P", "<[ContestoStampa.Cliente.Nome]>"));
        page.AddBand(std::move(summary));
    }
    // Runs before righe_ is destroyed, so the report never outlives its rows.
    ~Anteprima() override { delete form_; }

    static std::unique_ptr<TfrMemoView> Memo(const char* name, const char* text) {
        auto m = std::make_unique<TfrMemoView>();
        m->name = name;
        m->width = 300;
        m->height = 18;
        m->SetText(text);
        return m;
    }

    // Returns the first object of that name over all prepared pages; "<absent>" tells a missing
    // object from one that printed an empty value.
    std::string Printed(const char* name) {
        for (const auto& page : form_->Report.Prepared().pages)
            for (const auto& p : page.items)
                if (p.objectName == name) return p.PlainText();
        return "<absent>";
    }

    // Context values have to be set before this call, because the memos get their text while the
    // report is prepared. FormShow comes last, when the pages to be counted exist.
    void Prepare() {
        form_->Report.PrepareReport();
        form_->ShowPreparedReport();
        form_->FormShow();
    }

    TfrMemoryCursor righe_;
    TFormAnteprimaStampa* form_ = nullptr;
};

TEST_F(Anteprima, AnswersContextVariablesOnly) {
    form_->Contesto.ImpostaValore("Valuta", "€");
    // The key itself contains a dot: all that follows the "ContestoStampa." prefix is looked up as
    // one key.
    form_->Contesto.ImpostaValore("Cliente.Nome", "Rossi");
    Prepare();
    EXPECT_EQ(Printed("V"), "<€>");
    EXPECT_EQ(Printed("A"), "<>");
    EXPECT_EQ(Printed("L"), "<>");  // the lower-case prefix is not answered
    EXPECT_EQ(Printed("P"), "<Rossi>");
}

TEST_F(Anteprima, PageLabelAfterShowAndPaging) {
    Prepare();
    // As many pages as the layout made of the rows (the fonts decide), at least three.
    const int pagine = form_->Report.Prepared().PageCount();
    ASSERT_GE(pagine, 3);
    ASSERT_EQ(form_->Anteprima->PageCount(), pagine);
    const std::string di = "/" + std::to_string(pagine);
    EXPECT_EQ(S(form_->EditPagina->text()), "1" + di);
    // Goes from page 1 to the last one. With three pages, two clicks show "3/3", the extra click
    // below changes nothing, and one click back gives "2/3".
    for (int i = 1; i < pagine; ++i) form_->BtnPageRightClick();
    EXPECT_EQ(S(form_->EditPagina->text()), std::to_string(pagine) + di);
    form_->BtnPageRightClick();
    EXPECT_EQ(S(form_->EditPagina->text()), std::to_string(pagine) + di);
    form_->BtnPageLeftClick();
    EXPECT_EQ(S(form_->EditPagina->text()), std::to_string(pagine - 1) + di);
}

// A click at 790 still makes its full step of 20 to 810, and the next one changes nothing.
// Downwards, 30 goes to 10 and stays there.
TEST_F(Anteprima, ZoomStepsStopAtTheirLimits) {
    Prepare();
    form_->Anteprima->SetZoom(790);
    form_->BtnZoomInClick();
    EXPECT_EQ(form_->Anteprima->Zoom(), 810);
    form_->BtnZoomInClick();
    EXPECT_EQ(form_->Anteprima->Zoom(), 810);
    form_->Anteprima->SetZoom(30);
    form_->BtnZoomOutClick();
    EXPECT_EQ(form_->Anteprima->Zoom(), 10);
    form_->BtnZoomOutClick();
    EXPECT_EQ(form_->Anteprima->Zoom(), 10);
}

TEST_F(Anteprima, ChangingTheExportKindClearsTheProposedName) {
    TempDir dir;
    Prepare();
    ScriptedUi ui;
    // The answers are used in the order of the exports below, one for each file dialog; the last
    // one stands for a cancelled dialog.
    ui.AnswerFile(dir.File("Riepilogo.pdf"))
        .AnswerFile(dir.File("Riepilogo2.pdf"))
        .AnswerFile(dir.File("Riepilogo.bmp"))
        .AnswerFile(std::nullopt);
    form_->Esporta(TFormAnteprimaStampa::PdfStandard);
    EXPECT_TRUE(FileExists(dir.File("Riepilogo.pdf")));
    EXPECT_EQ(form_->DialogoEsporta.fileName, dir.File("Riepilogo.pdf"));
    form_->Esporta(TFormAnteprimaStampa::PdfImmagine);  // same extension: the name stays
    EXPECT_EQ(form_->DialogoEsporta.fileName, dir.File("Riepilogo2.pdf"));
    form_->Esporta(TFormAnteprimaStampa::Bmp);
    // The bitmap export writes a file for a page and puts the page number before the extension, so
    // the name chosen in the dialog is not the file's name.
    EXPECT_TRUE(FileExists(dir.File("Riepilogo_1.bmp")));
    EXPECT_EQ(form_->DialogoEsporta.defaultExt, ".bmp");
    EXPECT_EQ(form_->DialogoEsporta.filter, "File BMP (*.bmp)|*.BMP");
    form_->Esporta(TFormAnteprimaStampa::Txt);
    // The change from bitmap to text emptied the name, and the cancelled dialog put none in its
    // place. The folder of the earlier exports is kept.
    EXPECT_EQ(form_->DialogoEsporta.fileName, "");
    EXPECT_EQ(form_->DialogoEsporta.initialDir, dir.Path());
    form_->Esporta(TFormAnteprimaStampa::Rtf);  // no action, no dialog
    // All four answers are used up, so each export before Rtf did ask for a file.
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(Anteprima, PrintFailureIsReportedAndTheWindowStays) {
    Prepare();
    ScriptedUi ui;
    ui.AnswerModal([](QDialog& dialog) {
          auto& print = dynamic_cast<QPrintDialog&>(dialog);
          // Printing to a PDF file in a folder that does not exist makes the job fail without
          // needing a real printer.
          print.printer()->setOutputFormat(QPrinter::PdfFormat);
          print.printer()->setOutputFileName("/nessuna/cartella/stampa.pdf");
          return static_cast<int>(mrOk);
      }).AnswerMessage(IDOK);
    form_->BtnStampaClick();
    // The first entry is the print dialog, the second the message. ASSERT stops the test here if
    // the second is missing, before it is read.
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(ui.History()[1].text, "Impossibile stampare il report");
}

// A template file previewed through the one call: loaded, prepared, shown modally, freed.
TEST(ReportPreview, ATemplateFileIsPreparedShownAndFreed) {
    TempDir dir;
    TfrReport design;
    TfrPage& page = design.Template().AddPage();
    auto band = std::make_unique<TfrBand>(TfrBandType::ReportTitle, "Titolo", 30);
    auto memo = std::make_unique<TfrMemoView>();
    memo->name = "Intestazione";
    memo->width = 300;
    memo->height = 20;
    memo->SetText("Listino prezzi");
    band->AddObject(std::move(memo));
    page.AddBand(std::move(band));
    design.SaveToFile(dir.File("Listino.frf"));

    ScriptedUi ui;
    // A QPointer turns null when its object is destroyed, which lets the test see after the call
    // whether the window was freed.
    QPointer<TFormAnteprimaStampa> shown;
    ui.AnswerModal([&shown](QDialog& d) {
        auto& f = static_cast<TFormAnteprimaStampa&>(d);
        shown = &f;
        // Checked inside the answer because the window exists only while the call is running.
        EXPECT_EQ(f.Anteprima->PageCount(), 1);
        EXPECT_EQ(f.Report.Prepared().pages[0].items[0].PlainText(), "Listino prezzi");
        return static_cast<int>(mrCancel);
    });
    ShowReportPreview(dir.File("Listino.frf"));
    // deleteLater is carried out only by an event loop, and none runs here, so the pending
    // deletions are delivered by hand before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(ui.Pending(), 0);

    // A template that does not load raises to the caller and leaves no window behind.
    EXPECT_ANY_THROW(ShowReportPreview(dir.File("Manca.frf")));
    // The global pointer to the window has to be null again even though the call ended with an
    // exception.
    EXPECT_EQ(FormAnteprimaStampa, nullptr);
}

}  // namespace
