// The shown document in the main window, through its widgets: a document loaded into the data
// module's tables is shown through its template at page width, closed to the blank template,
// printed through the print dialog, exported from the export menu, and the missing template
// falls back to the default style.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "documents/Arrotonda.h"
#include "documents/ChiaveDocumento.h"
#include "documents/CollegamentoDati.h"
#include "documents/TipologieDocumento.h"
#include "mainwindow/stampa/CreaNuovoReport.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "mainwindow/stampa/OpzioniEsportazione.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/Numbers.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "registries/DicitureStampa.h"
#include "tests/mainwindow/Finestra.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/Strumenti.h"

namespace {

// Fixture for the tests below: it starts the window on one company, loads invoices straight into
// the data module's tables and asks the window to show them. The tests then drive the window's own
// widgets, while a ScriptedUi on the stack holds the queued answers to the dialogs and records
// which ones were asked for. Answers therefore have to be queued before the click or trigger that
// needs them.
class DocumentoMostrato : public FinestraTest {
protected:
    // The company row gets a name and a city that occur nowhere else in the test data, so a test
    // can tell from the exported text whether the company's heading was printed. The accented city
    // also takes a non-ASCII letter through the export.
    void SetUp() override {
        FinestraTest::SetUp();
        // A fatal failure here ends SetUp at once, and gtest then skips the test body, so no test
        // runs on a window that did not start.
        ASSERT_TRUE(AvviaSuDitta("Alfa"));
        dc->TabellaDitta.Edit();
        dc->TabellaDitta.FieldByName("Denominazione")->SetAsString("Bianchi Forniture S.n.c.");
        dc->TabellaDitta.FieldByName("Citta")->SetAsString("Forlì");
        dc->TabellaDitta.Post();
    }
    // The window is destroyed first, before the default wordings are released and before the base
    // class takes down what it set up.
    void TearDown() override {
        finestra.reset();
        LiberaDicitureDefault();
        FinestraTest::TearDown();
    }

    // Loads a document into the document tables, as the archive does, and shows it.
    void Mostra(const std::string& tipo, int numero, int righe = 3, double scostamento = 0,
                const std::string& cliente = "Rossi Mario Impianti") {
        // Both tables are emptied on each call, so a second Mostra in the same test replaces the
        // document instead of adding a second header and more rows to it.
        for (TvekMemTable* t : {&dc->TabellaClienteInFattura, &dc->TabellaArticoliInFattura}) {
            if (!t->Active()) t->Open();
            t->EmptyTable();
        }
        TDataSet& testata = dc->TabellaClienteInFattura;
        testata.Append();
        testata.FieldByName("Denominazione")->SetAsString(cliente);
        testata.FieldByName("Tipologia")->SetAsString(tipo);
        testata.FieldByName("Numero")->SetAsInteger(numero);
        // The date is fixed because titles and proposed file names contain it, written without
        // leading zeros as 5-3-2024.
        testata.FieldByName("Data")->SetAsDateTime(EncodeDate(2024, 3, 5));
        // A deviation other than zero is what brings up the alert panel; the default of 0 keeps it
        // hidden.
        testata.FieldByName("ScostamentoScorporoPositivo")->SetAsFloat(scostamento);
        testata.Post();
        TDataSet& articoli = dc->TabellaArticoliInFattura;
        // Row i has quantity i, so every row has a different amount and its own searchable
        // description. With righe = 1 the net is 100.50 and the VAT at 22% is 22.11, which makes
        // 122.61.
        for (int i = 1; i <= righe; ++i) {
            articoli.Append();
            articoli.FieldByName("Descrizione")->SetAsString("Consulenza fiscale " + IntToStr(i));
            articoli.FieldByName("Quantita")->SetAsFloat(i);
            articoli.FieldByName("Prezzo")->SetAsFloat(100.5);
            articoli.FieldByName("IVA")->SetAsFloat(22);
            articoli.FieldByName("CodiceIva")->SetAsString("22");
            articoli.Post();
        }
        // Number, customer and date repeat what was just posted in the header, so the key that the
        // window keeps agrees with the row in the table. Change them together.
        finestra->VisualizzaDocumento(numero, "", cliente, EncodeDate(2024, 3, 5));
    }
    // The reference is valid only while finestra exists, so it must not be kept past TearDown.
    TfrPreview& Anteprima() { return *finestra->ReportPreview; }
    // The zoom at which a page fills the preview's width, found by the preview itself.
    double ZoomLarghezza() {
        // The previous zoom is put back before returning. Callers compare Zoom() with this result
        // inside one EXPECT_EQ, whose arguments may be evaluated in either order, so a zoom left
        // changed here could make that check pass by itself.
        const double prima = Anteprima().Zoom();
        Anteprima().FitPageWidth();
        const double larghezza = Anteprima().Zoom();
        Anteprima().SetZoom(prima);
        return larghezza;
    }
    // Folder of the styles that belong to the company opened in SetUp. It ends with a slash, so a
    // file name can be appended directly.
    std::string CartellaAzienda() { return Shared() + "Alfa/Report/"; }

    // As a member it is built before SetUp and destroyed after TearDown, so it is in force for the
    // whole life of the window.
    TDecimaliTemporanei decimali_{2, 2, 2};
};

TEST_F(DocumentoMostrato, LoadedInvoiceIsShownAtPageWidthAndRendered) {
    ScriptedUi ui;
    // A zoom that is not the page width is set first; otherwise the later checks could not tell a
    // fitted page from a zoom that was never touched.
    Anteprima().SetZoom(30);
    Mostra("FT", 127);
    EXPECT_EQ(S(finestra->windowTitle()),
              "Zelvano Vantix  - Doc127 - Rossi Mario Impianti (5-3-2024)");
    EXPECT_TRUE(finestra->BtnModifica->isEnabled());
    EXPECT_EQ(S(finestra->EditStile->currentText()), "Predefinito");
    ASSERT_GT(Anteprima().PageCount(), 0);
    EXPECT_EQ(Anteprima().Zoom(), ZoomLarghezza());
    EXPECT_NE(Anteprima().Zoom(), 30);
    // The three default rows fit on one page; the caption reads current page, slash, page count.
    EXPECT_EQ(S(finestra->EditPagina->Caption()), "1/1");
    EXPECT_FALSE(finestra->PnlAvviso->isVisible());
    EXPECT_EQ(finestra->DocumentoCorrente->Numero, 127);
    EXPECT_EQ(finestra->DocumentoCorrente->Tipologia, "FT");
    // Template files are named type, style, then .frf, so this one check covers both the type and
    // the style in use.
    EXPECT_TRUE(EndsText("FT.Predefinito.frf", finestra->Report().FileName()));
    finestra->resize(1200, 800);
    // Lets the pending resize and layout events run before the window is captured, so the picture
    // shows the new size.
    QCoreApplication::processEvents();
    const QImage immagine = finestra->grab().toImage();
    // QImage::save does not create folders and returns false when the folder is absent, so the
    // folder has to exist first.
    ForceDirectories(ZV_RENDER_DIR);
    ASSERT_TRUE(immagine.save(QString(ZV_RENDER_DIR) + "/FormAnteprimaFatturaDocumento.png"));
    // The search finds the customer on the page.
    finestra->EditRicerca->setText(Q("Rossi Mario"));
    QTest::mouseClick(finestra->BtnRicerca, Qt::LeftButton);
    // Found pages are counted from 1, so 1 is the first page.
    EXPECT_EQ(Anteprima().FoundPage(), 1);
}

// The header is stored with no type at all; the window must report FT as the current type and also
// pick the FT template, not just one of the two.
TEST_F(DocumentoMostrato, EmptyTypeIsShownAsAnInvoice) {
    ScriptedUi ui;
    Mostra("", 3);
    EXPECT_EQ(finestra->TipologiaCorrente(), "FT");
    EXPECT_TRUE(EndsText("FT.Predefinito.frf", finestra->Report().FileName()));
}

// The same window shows two invoices in a row, the first with a deviation of 0.01 and the second
// with none, so the test also proves that the alert is taken down again and does not outlive its
// document.
TEST_F(DocumentoMostrato, RoundingDeviationShowsTheAlertUntilADocumentWithout) {
    ScriptedUi ui;
    Mostra("FT", 1, 1, 0.01);
    EXPECT_TRUE(finestra->PnlAvviso->isVisible());
    EXPECT_EQ(GetCaption(finestra->LblAvviso),
              "ATTENZIONE: Importi fattura rettificati per scorporo e arrotondamenti!");
    EXPECT_EQ(finestra->LblAvviso->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_EQ(finestra->PnlAvviso->palette().color(QPalette::Window), QColor(255, 234, 234));
    Mostra("FT", 2);
    EXPECT_FALSE(finestra->PnlAvviso->isVisible());
}

// Closing empties both document tables and loads Empty.frf, but DocumentoCorrente still holds
// number 127. Code that needs to know whether a document is open therefore cannot judge by the
// key.
TEST_F(DocumentoMostrato, ClosingShowsTheBlankTemplateAndKeepsTheKey) {
    ScriptedUi ui;
    Mostra("FT", 127);
    finestra->ChiudiDocumento();
    EXPECT_EQ(S(finestra->windowTitle()), "Zelvano Vantix");
    EXPECT_FALSE(finestra->BtnModifica->isEnabled());
    EXPECT_TRUE(dc->TabellaClienteInFattura.IsEmpty());
    EXPECT_TRUE(dc->TabellaArticoliInFattura.IsEmpty());
    EXPECT_TRUE(EndsText("Empty.frf", finestra->Report().FileName()));
    EXPECT_EQ(finestra->DocumentoCorrente->Numero, 127);
    // Nothing to export nor restyle while no document is open.
    finestra->PopupEsportaStampa->actions()[0]->trigger();
    // Neither this call nor the export above has an answer queued, and the history must stay
    // empty: both have to return before they open a dialog.
    finestra->EditStileChange();
    EXPECT_TRUE(EndsText("Empty.frf", finestra->Report().FileName()));
    EXPECT_TRUE(ui.History().empty());
}

TEST_F(DocumentoMostrato, LongDocumentPagesForwardAndBack) {
    ScriptedUi ui;
    // Eighty rows are enough to spill over one page. The exact page count depends on the template,
    // so it is read from the preview and not written into the test.
    Mostra("FT", 9, 80);
    const int pagine = Anteprima().PageCount();
    ASSERT_GT(pagine, 1);
    const std::string totale = "/" + IntToStr(pagine);
    EXPECT_EQ(S(finestra->EditPagina->Caption()), "1" + totale);
    QTest::mouseClick(finestra->BtnPageRight, Qt::LeftButton);
    EXPECT_EQ(S(finestra->EditPagina->Caption()), "2" + totale);
    QTest::mouseClick(finestra->BtnPageLeft, Qt::LeftButton);
    // The second click is made on page 1 already and must leave the caption at 1, not go below it.
    QTest::mouseClick(finestra->BtnPageLeft, Qt::LeftButton);
    EXPECT_EQ(S(finestra->EditPagina->Caption()), "1" + totale);
    // Only the last row contains this text, so the search has to go through to the last page. It
    // is started with Return here, where the first test uses the button.
    finestra->EditRicerca->setText(Q("Consulenza fiscale 80"));
    QTest::keyClick(finestra->EditRicerca, Qt::Key_Return);
    EXPECT_EQ(Anteprima().FoundPage(), pagine);
    EXPECT_EQ(S(finestra->EditPagina->Caption()), IntToStr(pagine) + totale);
}

TEST_F(DocumentoMostrato, ZoomStepsStopAtTheirBoundsAndPresetsSetTheZoom) {
    ScriptedUi ui;
    Mostra("FT", 1);
    // One step is 20 points: 790 goes to 810, and the next click must stay at 810 instead of
    // reaching 830. In the other direction 25 goes to 5, and the next click stays at 5.
    Anteprima().SetZoom(790);
    QTest::mouseClick(finestra->BtnZoomIn, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Anteprima().Zoom(), 810);
    QTest::mouseClick(finestra->BtnZoomIn, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Anteprima().Zoom(), 810);
    Anteprima().SetZoom(25);
    QTest::mouseClick(finestra->BtnZoomOut, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Anteprima().Zoom(), 5);
    QTest::mouseClick(finestra->BtnZoomOut, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Anteprima().Zoom(), 5);
    struct Preset {
        const char* voce;
        double zoom;
    };
    for (const Preset& p : {Preset{"N101", 10}, Preset{"N1001", 100}, Preset{"N1401", 500}}) {
        // The entries are looked up by object name, not by their visible text, so renaming an
        // action in the window breaks this lookup.
        finestra->PopupPercentuale->findChild<QAction*>(p.voce)->trigger();
        EXPECT_DOUBLE_EQ(Anteprima().Zoom(), p.zoom) << p.voce;
    }
    // This button returns to the page-width zoom, the same one a newly shown document gets, and
    // not to 100.
    QTest::mouseClick(finestra->BtnNormalZoom, Qt::LeftButton);
    EXPECT_EQ(Anteprima().Zoom(), ZoomLarghezza());
}

TEST_F(DocumentoMostrato, PdfExportFromTheMenuReadsBackThroughPdftotext) {
    ScriptedUi ui;
    Mostra("FT", 42);
    const std::string file = dir_.File("esportati/Fattura42.pdf");
    ForceDirectories(ExtractFilePath(file));
    // The standard PDF proposes the type's name, the picture PDF the document's file name.
    ui.AnswerFile(file).AnswerFile(dir_.File("esportati/immagine"));
    // Exports are addressed by their position in the menu; the check on the text below confirms
    // that position 0 is still the standard PDF.
    QAction* standard = finestra->PopupEsportaStampa->actions()[0];
    EXPECT_EQ(S(standard->text()), "Esporta come PDF (Standard, *.PDF)");
    standard->trigger();
    // One entry means that the save dialog was the only thing shown: no options dialog and no
    // message box.
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.History()[0].what, "save");
    const std::string testo = TestoPdf(file);
    // 100.50 x (1 + 2 + 3) = 603.00, VAT 132.66, to pay 735.66.
    for (const char* atteso :
         {"Rossi Mario Impianti", "Bianchi Forniture S.n.c.", "n. 42", "Consulenza fiscale 1",
          "Consulenza fiscale 2", "Consulenza fiscale 3", "Totale a Pagare", "735,66"})
        EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
    // This takes the second queued answer, which has no extension, so the export has to add .pdf
    // itself.
    finestra->PopupEsportaStampa->actions()[1]->trigger();
    EXPECT_TRUE(FileExists(dir_.File("esportati/immagine.pdf")));
    // The window remembers the folder of the last export with its closing slash.
    EXPECT_EQ(finestra->CartellaEsportazione, dir_.File("esportati/"));
}

TEST_F(DocumentoMostrato, ExportOfANameWithDotsGetsItsExtension) {
    ScriptedUi ui;
    Mostra("FT", 1, 1, 0, "Bianchi Costruzioni S.r.l.");
    const std::string cartella = dir_.File("esportati/");
    ForceDirectories(cartella);
    // The user keeps the proposed names: the document's and the picture export's.
    const std::string proposto = finestra->NomeDocumentoCorrente();
    // The test is worth something only if text follows the last dot of the name. Code that took
    // everything after that dot for an extension would think the name complete and not add .pdf.
    ASSERT_NE(proposto.find("S.r.l. ("), std::string::npos) << proposto;
    // The three answers are used in the order queued: standard PDF, picture PDF, then the standard
    // PDF again.
    ui.AnswerFile(cartella + proposto)
        .AnswerFile(cartella + finestra->NomeFileDocumento)
        .AnswerFile(cartella + "copia.pdf.PDF");
    const QList<QAction*> voci = finestra->PopupEsportaStampa->actions();
    voci[0]->trigger();
    EXPECT_NE(TestoPdf(cartella + proposto + ".pdf").find("Bianchi Costruzioni S.r.l."),
              std::string::npos);
    voci[1]->trigger();
    EXPECT_TRUE(FileExists(cartella + finestra->NomeFileDocumento + ".pdf"));
    // A name that already ends in the extension, in any case, is kept.
    voci[0]->trigger();
    EXPECT_TRUE(FileExists(cartella + "copia.pdf.PDF"));
    EXPECT_FALSE(FileExists(cartella + "copia.pdf.PDF.pdf"));
}

TEST_F(DocumentoMostrato, ThePictureExportsOfBothMenusWriteEachKindOfPicture) {
    struct Caso {
        const char* voce;
        const char* estensione;
        // The first bytes of each kind: BMP, JPEG, placeable WMF, EMF header record.
        std::string firma;
        // Offset of the signature in the file. It is 0 for three of the formats; in an EMF the
        // record type, size, bounds and frame come first, 4 + 4 + 16 + 16 = 40 bytes.
        std::size_t dove;
    };
    const Caso casi[] = {{"Esporta come BMP (*.BMP)", ".bmp", "BM", 0},
                         {"Esporta come JPEG (*.JPG)", ".jpg", "\xFF\xD8\xFF", 0},
                         {"Esporta come WMF (*.WMF)", ".wmf", "\xD7\xCD\xC6\x9A", 0},
                         {"Esporta come EMF (*.EMF)", ".emf", " EMF", 40}};
    ScriptedUi ui;
    Mostra("FT", 7);
    QMenu* documento = finestra->PopupEsportaDocumento->menu();
    // The same four exports are reached from the preview's menu and from the document's menu, so
    // both sets of actions are exercised, eight exports in all.
    for (QMenu* menu : {finestra->PopupEsportaStampa, documento}) {
        for (const Caso& c : casi) {
            QAction* voce = nullptr;
            // Entries are matched by their visible text once the & that marks the keyboard
            // shortcut in Qt is removed. The ASSERT that follows stops the test before a null
            // action is triggered.
            for (QAction* a : menu->actions())
                if (S(a->text().remove('&')) == c.voce) voce = a;
            ASSERT_NE(voce, nullptr) << c.voce;
            // The file name differs for each menu, so a file written from the first cannot satisfy
            // the check for the second. The accented folder also tests paths outside ASCII.
            const std::string base = dir_.File(
                std::string("città/") + (menu == documento ? "menu" : "anteprima") + c.estensione);
            ForceDirectories(ExtractFilePath(base));
            ui.AnswerFile(base);
            voce->trigger();
            // One page: the file keeps its name, or takes the page number.
            std::string scritto = base;
            // For example, anteprima.bmp is looked for first and then anteprima_1.bmp.
            if (!FileExists(scritto)) scritto = ChangeFileExt(base, "") + "_1" + c.estensione;
            ASSERT_TRUE(FileExists(scritto)) << c.voce;
            EXPECT_EQ(ReadFileBytes(scritto).substr(c.dove, c.firma.size()), c.firma) << c.voce;
        }
    }
    // Every queued file name must have been used, so no export finished without asking for one.
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(DocumentoMostrato, AdvancedOptionsOpenTheFiltersDialogOrExportWithTheDefaults) {
    ScriptedUi ui;
    Mostra("FT", 42);
    const QList<QAction*> voci = finestra->PopupEsportaStampa->actions();
    // The PDF: the scales are disabled; confirmed, the file is written with the options.
    ui.AnswerFile(dir_.File("opzioni.pdf"), 2).AnswerModal([](QDialog& d) {
        // The 2 passed to AnswerFile picks the second filter of the save dialog, the one with
        // advanced options, and that is what opens this form. The cast relies on the form being of
        // this type; the object name checked next identifies it.
        auto& form = static_cast<TFormExportOptions&>(d);
        EXPECT_EQ(form.objectName(), "FormExportOptions");
        EXPECT_FALSE(form.EditScalaX->isEnabled());
        EXPECT_FALSE(form.EditScalaY->isEnabled());
        EXPECT_TRUE(form.ChkEsportaImmagini->isEnabled());
        return static_cast<int>(mrOk);
    });
    voci[0]->trigger();
    EXPECT_NE(TestoPdf(dir_.File("opzioni.pdf")).find("Rossi Mario Impianti"), std::string::npos);
    // The text: no pictures either; cancelling the options still exports with the defaults.
    ui.AnswerFile(dir_.File("opzioni.txt"), 2).AnswerModal([](QDialog& d) {
        auto& form = static_cast<TFormExportOptions&>(d);
        EXPECT_FALSE(form.ChkEsportaImmagini->isChecked());
        EXPECT_FALSE(form.ChkEsportaImmagini->isEnabled());
        return static_cast<int>(mrCancel);
    });
    voci[4]->trigger();
    EXPECT_NE(ReadFileBytes(dir_.File("opzioni.txt")).find("Rossi Mario Impianti"),
              std::string::npos);
    // The text-only RTF has no options dialog: the defaults, and no dialog shown.
    ui.AnswerFile(dir_.File("opzioni.rtf"), 2);
    voci[7]->trigger();
    EXPECT_TRUE(FileExists(dir_.File("opzioni.rtf")));
    // Five entries: a save dialog and an options dialog for the PDF, the same two for the text,
    // and a save dialog alone for the RTF.
    EXPECT_EQ(ui.History().size(), 5u);
    // The sheet and the page have dialogs of their own.
    EXPECT_EQ(finestra->FormOpzioniEsportazione("TfrXLSExportFilter")->objectName(),
              "FormXlsExportOptions");
    EXPECT_EQ(finestra->FormOpzioniEsportazione("TfrIHTMExport")->objectName(),
              "FormHtmlExportOptions");
    EXPECT_EQ(finestra->FormOpzioniEsportazione("TfrHTMExportFilter"), nullptr);
}

TEST_F(DocumentoMostrato, DetailsWithoutTitlesExportOnlyTheRows) {
    ScriptedUi ui;
    Mostra("FT", 42);
    const QList<QAction*> voci = finestra->PopupEsportaStampa->actions();
    auto senzaTitoli = [](QDialog& d) {
        auto& form = static_cast<TFormExportOptions&>(d);
        form.EditElementiEsportazione->setCurrentIndex(
            form.EditElementiEsportazione->findText(Q("Tutti i dettagli, senza titoli")));
        // The form's own button is clicked and its own result returned, so the choice goes through
        // the code that a user's confirmation would run.
        QTest::mouseClick(form.BtnConferma, Qt::LeftButton);
        return d.result();
    };
    ui.AnswerFile(dir_.File("righe.txt"), 2).AnswerModal(senzaTitoli);
    voci[4]->trigger();
    ui.AnswerFile(dir_.File("righe.pdf"), 2).AnswerModal(senzaTitoli);
    voci[0]->trigger();
    // Both outputs go through the same checks as plain text. The column heading "Descrizione" is
    // expected too, so column headings count as details and not as titles.
    for (const std::string& testo :
         {ReadFileBytes(dir_.File("righe.txt")), TestoPdf(dir_.File("righe.pdf"))}) {
        for (const char* riga : {"Consulenza fiscale 1", "Consulenza fiscale 3", "Descrizione"})
            EXPECT_NE(testo.find(riga), std::string::npos) << riga << "\n" << testo;
        // The title band with the company and the customer, and the page footer, stay out.
        for (const char* titolo : {"Rossi Mario Impianti", "Bianchi Forniture S.n.c.", "Forlì"})
            EXPECT_EQ(testo.find(titolo), std::string::npos) << titolo << "\n" << testo;
    }
}

// The dialog's own proposals, recorded by a responder that cancels.
class RisponditoreSalvataggio : public ScriptedUi {
public:
    // Returning no file name stands for Cancel, so the request is recorded and no file is written.
    std::optional<std::string> SaveFile(const FileDialogRequest& richiesta) override {
        richieste.push_back(richiesta);
        return std::nullopt;
    }
    std::vector<FileDialogRequest> richieste;
};

TEST_F(DocumentoMostrato, ExportsProposeTheirNamesFiltersAndTheLastFolder) {
    RisponditoreSalvataggio ui;
    Mostra("FT", 12);
    finestra->CartellaEsportazione = dir_.File("ultima/");
    const QList<QAction*> voci = finestra->PopupEsportaStampa->actions();
    // The thirteen exports of the preview, then a separator and the three XML exports.
    ASSERT_EQ(voci.size(), 17);
    voci[0]->trigger();
    voci[1]->trigger();
    voci[4]->trigger();
    // Checked as fatal because the lines below index the three requests, which are in the order of
    // the triggers above.
    ASSERT_EQ(ui.richieste.size(), 3u);
    EXPECT_EQ(ui.richieste[0].fileName, "Fattura12 - Rossi Mario Impianti (5-3-2024)");
    EXPECT_EQ(ui.richieste[0].filter,
              "File PDF (*.pdf)|*.PDF|File PDF (Opzioni avanzate) (*.pdf)|*.PDF");
    EXPECT_EQ(ui.richieste[1].fileName, "Doc12 - Rossi Mario Impianti (5-3-2024)");
    EXPECT_EQ(ui.richieste[1].filter, "File PDF (*.pdf)|*.PDF");
    EXPECT_EQ(ui.richieste[2].defaultExt, "txt");
    // Cancelling must not change the remembered folder: the second and third requests still start
    // from it.
    for (const FileDialogRequest& r : ui.richieste) EXPECT_EQ(r.initialDir, dir_.File("ultima/"));
}

TEST_F(DocumentoMostrato, PrintGoesThroughTheScriptedPrintDialog) {
    ScriptedUi ui;
    Mostra("FT", 42);
    const std::string file = dir_.File("stampa.pdf");
    // The answer works on the printer inside the dialog: it redirects the output to a PDF file and
    // then confirms, so the real printing path runs without a device and its text can be read
    // back.
    ui.AnswerModal([&](QDialog& dialogo) {
        QPrinter* stampante = static_cast<QPrintDialog&>(dialogo).printer();
        stampante->setOutputFormat(QPrinter::PdfFormat);
        stampante->setOutputFileName(Q(file));
        return static_cast<int>(mrOk);
    });
    QTest::mouseClick(finestra->BtnStampa, Qt::LeftButton);
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.History()[0].caption, "PrintDialog");
    const std::string testo = TestoPdf(file);
    EXPECT_NE(testo.find("Rossi Mario Impianti"), std::string::npos) << testo;
    EXPECT_NE(testo.find("735,66"), std::string::npos) << testo;
    // Cancelled: nothing printed, nothing reported.
    ui.AnswerModal([](QDialog&) { return static_cast<int>(mrCancel); });
    QTest::mouseClick(finestra->BtnStampa, Qt::LeftButton);
    // The count grows by one, for the second print dialog; a message after the cancel would make
    // it three.
    EXPECT_EQ(ui.History().size(), 2u);
}

// A company style whose file goes missing before the preview is rebuilt.
class StileMancante : public DocumentoMostrato {
protected:
    // Leaves the combo on a style whose file is gone. The file is copied before Mostra, so that
    // the style is listed, and deleted after it is chosen, so that the next rebuild fails.
    void ScegliStileMancante() {
        ForceDirectories(CartellaAzienda());
        CopyFile(Shared() + "Report/FT.Essenziale.frf", CartellaAzienda() + "FT.Essenziale.frf",
                 false);
        // A separate script for the preparation, gone when this method returns, so its history is
        // not counted in the tests that follow.
        ScriptedUi nessuno;
        Mostra("FT", 5);
        const int indice = finestra->EditStile->findText("Essenziale");
        ASSERT_EQ(indice, 1);
        // Setting the index alone does not rebuild the preview; the tests do that later with
        // AggiornaAnteprima, when the file no longer exists.
        finestra->EditStile->setCurrentIndex(indice);
        DeleteFile(CartellaAzienda() + "FT.Essenziale.frf");
    }
};

TEST_F(StileMancante, YesShowsTheDocumentWithTheDefaultStyle) {
    ScegliStileMancante();
    ScriptedUi ui;
    // The first answer closes the error box and the second replies to the question about the
    // default style, in the order they appear.
    ui.AnswerMessage(IDOK).AnswerMessage(IDYES);
    finestra->AggiornaAnteprima();
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_NE(ui.History()[0].text.find("Errore nella generazione dell'anteprima."),
              std::string::npos);
    EXPECT_TRUE(EndsText("Errore in generazione anteprima", ui.History()[1].caption));
    EXPECT_EQ(ui.History()[1].text,
              "Si desidera provare a generare l'anteprima con il modulo predefinito?");
    EXPECT_EQ(S(finestra->EditStile->currentText()), "Predefinito");
    EXPECT_TRUE(EndsText("FT.Predefinito.frf", finestra->Report().FileName()));
    EXPECT_GT(Anteprima().PageCount(), 0);
}

// After a No the combo still shows the chosen style, although its file cannot be loaded.
TEST_F(StileMancante, NoKeepsTheChosenStyle) {
    ScegliStileMancante();
    ScriptedUi ui;
    ui.AnswerMessage(IDOK).AnswerMessage(IDNO);
    finestra->AggiornaAnteprima();
    EXPECT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(S(finestra->EditStile->currentText()), "Essenziale");
}

TEST_F(DocumentoMostrato, MissingDefaultTemplateGivesOneErrorBoxAndNoQuestion) {
    ScriptedUi ui;
    // The default style itself is missing here, so offering it as a fallback would be pointless:
    // one answer is queued and exactly one box is expected.
    DeleteFile(Shared() + "Default/FT.Predefinito.frf");
    ui.AnswerMessage(IDOK);
    Mostra("FT", 5);
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_NE(ui.History()[0].text.find("Errore nella generazione dell'anteprima."),
              std::string::npos);
}

TEST_F(DocumentoMostrato, StyleComboFollowsTheTypeAndTheUsersChoice) {
    ScriptedUi ui;
    // After this import the style "Essenziale" is available to the company, both in the combo and
    // as a file in its folder, which the later steps rely on.
    ASSERT_EQ(TFormatiStampa(Shared(), "Alfa").ImportaFormatiComuni(), 0);
    Mostra("FT", 1);
    std::vector<std::string> voci;
    for (int i = 0; i < finestra->EditStile->count(); ++i)
        voci.push_back(S(finestra->EditStile->itemText(i)));
    EXPECT_EQ(voci, (std::vector<std::string>{"Predefinito", "Essenziale", "Crea nuovo"}));
    // The user's choice reloads the shown document with that style.
    finestra->EditStile->setCurrentIndex(1);
    // Choosing from code takes two steps: the index is set, then EditStileChange is called to act
    // on it.
    finestra->EditStileChange();
    EXPECT_TRUE(EndsText("FT.Essenziale.frf", finestra->Report().FileName()));
    EXPECT_GT(Anteprima().PageCount(), 0);
    // Another invoice keeps it; a credit note takes its type's preferred style.
    Mostra("FT", 2);
    EXPECT_EQ(S(finestra->EditStile->currentText()), "Essenziale");
    Mostra("NA", 3);
    EXPECT_EQ(S(finestra->EditStile->currentText()), "Predefinito");
    EXPECT_TRUE(EndsText("NA.Predefinito.frf", finestra->Report().FileName()));
    // "Crea nuovo" asks for the new style of the type: cancelled, the combo stays there.
    const int creaNuovo = finestra->EditStile->count() - 1;
    finestra->EditStile->setCurrentIndex(creaNuovo);
    ui.AnswerModal([](QDialog& d) {
        EXPECT_EQ(d.objectName(), "FormCreaNuovoReport");
        return static_cast<int>(mrCancel);
    });
    // After the cancel the index remains on "Crea nuovo", so the same call can be made again below
    // without choosing the entry a second time.
    finestra->EditStileChange();
    EXPECT_EQ(finestra->EditStile->currentIndex(), creaNuovo);
    // Confirmed, the copy of the base style is listed and chosen.
    ui.AnswerModal([](QDialog& d) {
        auto& form = static_cast<TFormCreaNuovoReport&>(d);
        EXPECT_EQ(form.EditFormatoFatture->count(), 1);
        form.EditFormatoFatture->setCurrentIndex(0);
        form.EditNomeFormato->setText("Mio");
        QTest::mouseClick(form.BtnConferma, Qt::LeftButton);
        return d.result();
    });
    // The layout editor opens on it, and is closed.
    ui.AnswerModal([](QDialog& d) {
        EXPECT_EQ(d.objectName(), "FormModificaReport");
        return static_cast<int>(mrCancel);
    });
    // This one call uses both queued answers: the form for the new style, then the layout editor.
    finestra->EditStileChange();
    EXPECT_EQ(S(finestra->EditStile->currentText()), "Mio");
    // A byte-for-byte comparison: closing the editor with Cancel must leave the new style an exact
    // copy of its base.
    EXPECT_EQ(ReadFileBytes(CartellaAzienda() + "NA.Mio.frf"),
              ReadFileBytes(CartellaAzienda() + "NA.Essenziale.frf"));
    // Index 0 is the default style, which the edit button must refuse with a message instead of
    // opening the editor.
    finestra->EditStile->setCurrentIndex(0);
    ui.AnswerMessage(IDOK);
    QTest::mouseClick(finestra->BtnModificaReport, Qt::LeftButton);
    EXPECT_NE(ui.Last().text.find("Il report predefinito non è modificabile."), std::string::npos);
}

TEST_F(DocumentoMostrato, EditedPreferredFormatsAreChosenAgainForTheSameType) {
    ScriptedUi ui;
    ASSERT_EQ(TFormatiStampa(Shared(), "Alfa").ImportaFormatiComuni(), 0);
    // Locate puts the table on the FT row and the Edit that follows works on the current row.
    // Without a match the test has to stop, or another type's preference would be changed.
    ASSERT_TRUE(dc->TabellaFormati.Locate("Tipologia", Variant("FT"), 0));
    dc->TabellaFormati.Edit();
    dc->TabellaFormati.FieldByName("Formato")->SetAsString("Essenziale");
    dc->TabellaFormati.Post();
    // Called after the change is posted, so that the window takes the new preference into account
    // for the next document.
    finestra->AggiornaElencoStili();
    Mostra("FT", 1);
    EXPECT_EQ(S(finestra->EditStile->currentText()), "Essenziale");
    EXPECT_TRUE(EndsText("FT.Essenziale.frf", finestra->Report().FileName()));
    // A style chosen by hand wins over the preference for as long as the type stays the same, so
    // the next FT invoice is still shown with the default.
    finestra->EditStile->setCurrentIndex(0);
    Mostra("FT", 2);
    EXPECT_EQ(S(finestra->EditStile->currentText()), "Predefinito");
    // After the formats table (closed unchanged here) the type's preference holds again.
    ui.AnswerModal([](QDialog& form) {
        EXPECT_EQ(form.objectName(), "FormTabellaFormati");
        return static_cast<int>(mrCancel);
    });
    // Going through the formats table drops the choice made by hand, even when the form is
    // cancelled.
    finestra->PopupFormatiDiStampa->trigger();
    Mostra("FT", 3);
    EXPECT_EQ(S(finestra->EditStile->currentText()), "Essenziale");
}

TEST_F(DocumentoMostrato, RestoreAllFormatsReplacesTheShippedTemplatesOnYes) {
    ScriptedUi ui;
    // The program folder here is the test's; its shipped copies come from the build.
    ASSERT_EQ(CopyFolder(std::string(ZV_PROGRAM_DIR) + "/Default", AppSubDir("Default"), false), 0);
    // The shared template is overwritten with text that is no template, so the final comparison
    // can succeed only if the restore really replaced the file.
    WriteFileAtomically(Shared() + "Default/FT.Predefinito.frf", "rovinato");
    ui.AnswerMessage(IDYES);
    finestra->PopRipristinaFormati->trigger();
    EXPECT_TRUE(EndsText("Conferma ripristino", ui.Last().caption)) << ui.Last().caption;
    // Compared with the build's own copy, not with the one made above, so the first copy into the
    // program folder is checked as well.
    EXPECT_EQ(ReadFileBytes(Shared() + "Default/FT.Predefinito.frf"),
              ReadFileBytes(std::string(ZV_PROGRAM_DIR) + "/Default/FT.Predefinito.frf"));
}

}  // namespace
