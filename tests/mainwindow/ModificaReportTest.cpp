// The print formats from the real main window: "Formato" opens the quick layout editor on the
// chosen style (or offers the report template editor for a template it does not know), whose
// widgets change the elements with the preview, save without leaving a selector, make the
// preferred format, restore the template as it was loaded and hand it over; the hand-over runs
// the real report template editor too.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontDialog>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "Support/Cartelle.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/Settings.h"
#include "Support/StringHelpers.h"
#include "documents/Arrotonda.h"
#include "documents/CollegamentoDati.h"
#include "documents/TipologieDocumento.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "mainwindow/stampa/ModificaReport.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportValue.h"
#include "platform/report/TemplateFile.h"
#include "registries/DicitureStampa.h"
#include "tests/mainwindow/Finestra.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/Strumenti.h"

namespace {

using F = TFormModificaReport;

// Runs the layout editor against a company's own copy of the Essenziale template, opened from the
// real main window with a document on show. SetUp keeps the template's bytes in originale_, and
// the tests compare the file with them after saving, cancelling, restoring or failing. Apri does
// the opening: it queues the test's steps as the answer to the modal dialog, then clicks the
// button.
class ModificaReport : public FinestraTest {
protected:
    void SetUp() override {
        FinestraTest::SetUp();
        ASSERT_TRUE(AvviaSuDitta("Alfa"));
        // The formats are imported once the company is open, because the tests edit the copy in
        // that company's Report folder and not the common one.
        ASSERT_EQ(TFormatiStampa(Shared(), "Alfa").ImportaFormatiComuni(), 0);
        // The template as the engine writes it, so that a save without edits must give it back.
        TfrTemplate modello;
        LoadTemplateFromFile(modello, Modello());
        SaveTemplateToFile(modello, Modello());
        originale_ = ReadFileBytes(Modello());
        Mostra();
    }
    void TearDown() override {
        finestra.reset();
        LiberaDicitureDefault();
        FinestraTest::TearDown();
    }
    void Mostra() {
        // The document tables belong to the shared data module, so they are opened if needed and
        // emptied first; rows left in them would be printed as part of this document.
        for (TvekMemTable* t : {&dc->TabellaClienteInFattura, &dc->TabellaArticoliInFattura}) {
            if (!t->Active()) t->Open();
            t->EmptyTable();
        }
        TDataSet& testata = dc->TabellaClienteInFattura;
        testata.Append();
        testata.FieldByName("Denominazione")->SetAsString("Rossi Mario Impianti");
        testata.FieldByName("Tipologia")->SetAsString("FT");
        testata.FieldByName("Numero")->SetAsInteger(7);
        testata.FieldByName("Data")->SetAsDateTime(EncodeDate(2024, 3, 5));
        testata.FieldByName("Commenti")->SetAsString("Consegna al piano");
        testata.Post();
        TDataSet& articoli = dc->TabellaArticoliInFattura;
        articoli.Append();
        articoli.FieldByName("Descrizione")->SetAsString("Consulenza fiscale");
        articoli.FieldByName("Quantita")->SetAsFloat(1);
        articoli.FieldByName("Prezzo")->SetAsFloat(100);
        articoli.FieldByName("IVA")->SetAsFloat(22);
        articoli.FieldByName("CodiceIva")->SetAsString("22");
        articoli.Post();
        finestra->VisualizzaDocumento(7, "", "Rossi Mario Impianti", EncodeDate(2024, 3, 5));
    }
    std::string CartellaAzienda() { return Shared() + "Alfa/Report/"; }
    std::string Modello() { return CartellaAzienda() + "FT.Essenziale.frf"; }
    // The editor's backup sits beside the template under the same name, with $T$ in place of frf.
    std::string Backup() { return CartellaAzienda() + "FT.Essenziale.$T$"; }
    // "Formato" on Essenziale; `azione` runs in the editor's modal show.
    void Apri(std::function<void(F&)> azione) {
        finestra->EditStile->setCurrentIndex(finestra->EditStile->findText("Essenziale"));
        // Queued before the click, because the click does not return until the dialog has closed.
        // `azione` must therefore close the form itself, by saving or with done(), and the result
        // it leaves is handed back as the dialog's answer.
        ui.AnswerModal([azione](QDialog& d) {
            auto& form = static_cast<F&>(d);
            EXPECT_EQ(d.objectName(), "FormModificaReport");
            azione(form);
            return d.result();
        });
        QTest::mouseClick(finestra->BtnModificaReport, Qt::LeftButton);
    }
    // Elements are chosen by the object name stored as item data, not by the visible caption. An
    // unknown name gives index -1, which leaves nothing selected.
    static void Scegli(F& f, const char* oggetto) {
        f.EditModifica->setCurrentIndex(f.EditModifica->findData(Q(oggetto)));
    }
    // The frames of the seven elements in a template.
    static std::vector<TfrFrame> Cornici(const TfrTemplate& t) {
        std::vector<TfrFrame> cornici;
        // Elements missing from the template are skipped, so the result can hold fewer than seven
        // frames. Two lists match only when the same number of elements is present with equal
        // frames in the same order.
        for (const F::TElemento& e : F::Elementi())
            if (TfrView* v = t.FindObject(e.Oggetto)) cornici.push_back(v->frame);
        return cornici;
    }
    // Parsed from the bytes kept by SetUp and not from disk, since the file may already have been
    // overwritten when this is called.
    std::vector<TfrFrame> CorniciOriginali() {
        TfrTemplate t;
        LoadTemplateFromString(t, originale_, "originale");
        return Cornici(t);
    }
    // A template of the style without the named object.
    void TogliOggetto(const char* nome) {
        TfrTemplate t;
        LoadTemplateFromFile(t, Modello());
        TfrBand* banda = nullptr;
        // The search also returns the band that holds the object, because removal goes through the
        // band and not through the template.
        TfrView* v = t.FindObject(nome, &banda);
        ASSERT_NE(v, nullptr);
        banda->RemoveObject(v);
        SaveTemplateToFile(t, Modello());
    }
    // A stand-in editor in the program folder's "libs": records its arguments and runs
    // `comando` in the shell.
    void EditoreFinto(const std::string& comando = "") {
        // The script writes one argument per line, so a test can compare the whole list and its
        // order. `comando` runs afterwards and can use "$1", the template path, to act like an
        // editor that saves.
        WriteFileAtomically(dir_.File("app/libs/Moduvia"),
                            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                dir_.File("argomenti") + "\"\n" + comando + "\n");
        ::chmod(dir_.File("app/libs/Moduvia").c_str(), 0755);
        WriteFileAtomically(dir_.File("app/Moduvia/DataModules.lst"), "DC\r\nDcVantix\r\n");
    }

    ScriptedUi ui;
    std::string originale_;
    TDecimaliTemporanei decimali_{2, 2, 2};
};

TEST_F(ModificaReport, ChangedHeaderIsSavedAsThePreferredFormatAndPrinted) {
    Apri([this](F& f) {
        EXPECT_EQ(f.EditModifica->count(), 7);
        EXPECT_EQ(S(f.EditStile->currentText()), "Essenziale");
        EXPECT_TRUE(f.VerificaFormato());
        // The backup is the template as it was loaded.
        EXPECT_EQ(ReadFileBytes(Backup()), originale_);
        // Every element carries the selector, the chosen one highlighted.
        for (const F::TElemento& e : F::Elementi()) {
            // The selector is drawn by changing the frames of the loaded template itself, not by
            // an overlay. A save therefore has to put the real frames back first, which is what
            // the comparison with CorniciOriginali() checks further down.
            const TfrView* v = f.Report.FindObject(e.Oggetto);
            ASSERT_NE(v, nullptr) << e.Oggetto;
            EXPECT_EQ(v->frame.color, 255) << e.Oggetto;
            EXPECT_EQ(v->frame.style, 2) << e.Oggetto;
            EXPECT_EQ(v->frame.width, std::string(e.Oggetto) == "MemoIntestazione" ? 2 : 1);
        }
        // The preview shows the document at page width, found on "Commenti".
        EXPECT_GT(f.Anteprima->PageCount(), 0);
        EXPECT_EQ(f.Anteprima->FoundObject(), "MemoCommenti");
        // The memo shows the lines; the template keeps them with CR LF.
        EXPECT_EQ(ReplaceAllText(f.ReadMemo("MemoIntestazione"), "\r\n", "\n"),
                  S(f.EditMemo->toPlainText()));
        EXPECT_EQ(f.EditX->value(), f.ReadX("MemoIntestazione"));
        // Only the logo takes a picture.
        EXPECT_FALSE(f.EditImg->isEnabled());
        Scegli(f, "ImgLogo");
        EXPECT_TRUE(f.EditImg->isEnabled());
        // Text left in the picture box must not carry over to the next element: choosing
        // MemoFondoPagina clears the box and disables it. The thick frame moves too, so the new
        // choice has width 2 and the header is back to 1.
        f.EditImg->setText("qualcosa");
        Scegli(f, "MemoFondoPagina");
        EXPECT_FALSE(f.EditImg->isEnabled());
        EXPECT_TRUE(f.EditImg->text().isEmpty());
        EXPECT_EQ(f.Report.FindObject("MemoFondoPagina")->frame.width, 2);
        EXPECT_EQ(f.Report.FindObject("MemoIntestazione")->frame.width, 1);
        EXPECT_EQ(RenderProblems(f, QSize(1100, 720), "FormModificaReport"),
                  std::vector<std::string>{});

        Scegli(f, "MemoIntestazione");
        f.EditMemo->setPlainText(Q("Via dei Mille 12\r\nIntestazione rinnovata"));
        // Setting the text alone does not count as leaving the field, so the exit handler is
        // called directly to pass the text to the template.
        f.EditMemoExit();
        // Yes saves, makes the format the preferred one and closes the form. No also saves and
        // closes but leaves the preference alone, while Cancel saves and stays open; the tests
        // below cover those two.
        ui.AnswerMessage(IDYES);
        QTest::mouseClick(f.BtnSalvaReport, Qt::LeftButton);
        EXPECT_TRUE(f.Chiusa());
        EXPECT_EQ(ui.Last().caption, "Imposta come preferito");
        EXPECT_EQ(ui.Last().message.buttons, TMessageButtons::YesNoCancel);
    });
    // Read again from disk, so the check covers what was written and not the form's copy in
    // memory.
    TfrTemplate salvato;
    LoadTemplateFromFile(salvato, Modello());
    EXPECT_EQ(Cornici(salvato), CorniciOriginali());
    EXPECT_EQ(dynamic_cast<TfrMemoView*>(salvato.FindObject("MemoIntestazione"))->Text(),
              "Via dei Mille 12\r\nIntestazione rinnovata");
    // The preferred format: the setting and the table, saved at once.
    EXPECT_EQ(GetConfigurazione()->ReadString("FormatiStampa", "FormatoStampaFT", ""),
              "Essenziale");
    ASSERT_TRUE(dc->TabellaFormati.Locate("Tipologia", Variant("FT"), 0));
    EXPECT_EQ(dc->TabellaFormati.FieldByName("Formato")->AsString(), "Essenziale");
    EXPECT_EQ(S(finestra->EditStile->currentText()), "Essenziale");
    // The shown document prints the new header.
    ui.AnswerFile(dir_.File("stampa.pdf"), 1);
    // Exporting after the editor has closed shows that the main window prints the saved template
    // and not the one it had loaded earlier.
    finestra->PopupEsportaStampa->actions()[0]->trigger();
    const std::string testo = TestoPdf(dir_.File("stampa.pdf"));
    EXPECT_NE(testo.find("Intestazione rinnovata"), std::string::npos) << testo;
    EXPECT_NE(testo.find("Consegna al piano"), std::string::npos) << testo;
}

TEST_F(ModificaReport, SaveWithoutEditsGivesTheTemplateBackByteForByte) {
    Apri([this](F& f) {
        // Moving the selector first means that two elements have had their frames changed, and the
        // save must undo both to give identical bytes. SetUp wrote the template with the same
        // engine, so formatting differences cannot hide or cause a mismatch.
        Scegli(f, "MemoCompetenze");
        ui.AnswerMessage(IDNO);
        QTest::mouseClick(f.BtnSalvaReport, Qt::LeftButton);
        EXPECT_EQ(f.result(), static_cast<int>(mrOk));
    });
    EXPECT_EQ(ReadFileBytes(Modello()), originale_);
    // The empty default comes back because answering No writes no preferred format.
    EXPECT_EQ(GetConfigurazione()->ReadString("FormatiStampa", "FormatoStampaFT", ""), "");
}

TEST_F(ModificaReport, SaveAnsweredCancelStaysOpenWithoutSelectorsUntilTheNextChoice) {
    Apri([this](F& f) {
        ui.AnswerMessage(IDCANCEL);
        QTest::mouseClick(f.BtnSalvaReport, Qt::LeftButton);
        EXPECT_FALSE(f.Chiusa());
        EXPECT_EQ(f.result(), 0);
        // The save took the selectors off the template in memory as well, and the form stays open
        // without them. The next choice draws them again on every element, including the header
        // that is not chosen.
        EXPECT_EQ(Cornici(f.Report.Template()), CorniciOriginali());
        Scegli(f, "MemoCommenti");
        EXPECT_EQ(f.Report.FindObject("MemoIntestazione")->frame.color, 255);
        // The form is still open here, so it has to be closed by hand or the modal show would
        // never end.
        f.done(mrCancel);
    });
}

struct CasoSpin {
    double valore;
    int atteso;
};

TEST_F(ModificaReport, PositionAndSizeTakeTheSpinValuesTruncated) {
    Apri([](F& f) {
        Scegli(f, "MemoDicituraFattura");
        // Fractions are cut towards zero, neither rounded nor floored: 40.99 gives 40 and not 41,
        // and -3.2 gives -3 and not -4.
        const CasoSpin casi[] = {{12.7, 12}, {-3.2, -3}, {40.99, 40}, {5, 5}};
        for (const CasoSpin& c : casi) {
            for (TRxSpinEdit* e : {f.EditX, f.EditY, f.EditW, f.EditH}) e->setValue(c.valore);
            // One signal from the X box is enough: its handler applies all four values, so they
            // are all set before it is sent.
            emit f.EditX->editingFinished();
            EXPECT_EQ(f.ReadX("MemoDicituraFattura"), c.atteso) << c.valore;
            EXPECT_EQ(f.ReadY("MemoDicituraFattura"), c.atteso) << c.valore;
            EXPECT_EQ(f.ReadW("MemoDicituraFattura"), c.atteso) << c.valore;
            EXPECT_EQ(f.ReadH("MemoDicituraFattura"), c.atteso) << c.valore;
        }
        f.done(mrCancel);
    });
    // Closed without a save: the file is as it was.
    EXPECT_EQ(ReadFileBytes(Modello()), originale_);
}

struct CasoAllineamento {
    const char* nome;
    // Pointers to members let the table name buttons before any form exists; they are bound to the
    // real form with `f.*` inside the dialog.
    TSpeedButton* F::*orizzontale;
    TSpeedButton* F::*verticale;  // null: the vertical group all up
    int atteso;                   // -1: unchanged
};

TEST_F(ModificaReport, AlignmentButtonsFollowTheTable) {
    // The expected numbers are sums of one value per group: left 0, right 1, centre 2, justify 3,
    // plus middle 8, bottom 16, top 24. Right with bottom is 1 + 16 = 17, and justify with bottom
    // is 3 + 16 = 19.
    const CasoAllineamento casi[] = {
        {"RightBottom", &F::BtnAlignRight, &F::BtnAlignBottom, 17},
        {"LeftTop", &F::BtnAlignLeft, &F::BtnAlignTop, 24},
        {"CenterMiddle", &F::BtnAlignCenter, &F::BtnAlignMiddle, 10},
        {"JustifyBottom", &F::BtnAlignJustify, &F::BtnAlignBottom, 19},
        {"RightTop", &F::BtnAlignRight, &F::BtnAlignTop, 25},
        {"NoVertical", &F::BtnAlignCenter, nullptr, -1},
    };
    Apri([&](F& f) {
        Scegli(f, "MemoFondoPagina");
        TfrObjectAccess oggetti(f.Report.Template());
        for (const CasoAllineamento& c : casi) {
            // Read before any button is touched, so the last case covers both releasing the
            // vertical button and clicking the horizontal one. It follows RightTop, so 25 must
            // still be 25 afterwards.
            const int prima = oggetti.ReadAlignment("MemoFondoPagina");
            if (c.verticale) {
                // Clicking a button that is already down would release it, since the vertical
                // group may be all up. Only a button that is up gets a click.
                if (!(f.*c.verticale)->isChecked())
                    QTest::mouseClick(f.*c.verticale, Qt::LeftButton);
            } else {
                for (TSpeedButton* b : {f.BtnAlignTop, f.BtnAlignMiddle, f.BtnAlignBottom})
                    if (b->isChecked()) QTest::mouseClick(b, Qt::LeftButton);
            }
            QTest::mouseClick(f.*c.orizzontale, Qt::LeftButton);
            EXPECT_EQ(oggetti.ReadAlignment("MemoFondoPagina"), c.atteso < 0 ? prima : c.atteso)
                << c.nome;
        }
        f.done(mrCancel);
    });
}

TEST_F(ModificaReport, FontAndLogoPicture) {
    // The picture is 40 pixels wide so that it can be recognised by its width once the saved
    // template is loaded again.
    QImage immagine(40, 20, QImage::Format_RGB32);
    immagine.fill(Qt::blue);
    ASSERT_TRUE(immagine.save(Q(dir_.File("logo.bmp")), "BMP"));
    Apri([this](F& f) {
        Scegli(f, "MemoDicituraFattura");
        // The dialog offers only the styles a family has: one of this machine's families with
        // an italic face (the program installs some).
        QString famiglia;
        for (const QString& nome : QFontDatabase::families())
            for (const QString& stile : QFontDatabase::styles(nome))
                if (famiglia.isEmpty() && QFontDatabase::italic(nome, stile)) famiglia = nome;
        ASSERT_FALSE(famiglia.isEmpty());
        // This answer is queued while the editor's own modal answer is still running, so the font
        // dialog is handled as a second dialog nested inside the first.
        ui.AnswerModal([famiglia](QDialog& d) {
            EXPECT_EQ(d.objectName(), "FontDialog");
            QFont scelto(famiglia);
            scelto.setPointSizeF(18);
            scelto.setItalic(true);
            static_cast<QFontDialog&>(d).setCurrentFont(scelto);
            return static_cast<int>(mrOk);
        });
        QTest::mouseClick(f.BtnFont, Qt::LeftButton);
        const auto* memo = dynamic_cast<TfrMemoView*>(f.Report.FindObject("MemoDicituraFattura"));
        EXPECT_EQ(memo->font.size, 18);
        EXPECT_EQ(memo->font.style, fsItalic);
        // The logo is no text: the font dialog does not open for it.
        Scegli(f, "ImgLogo");
        QTest::mouseClick(f.BtnFont, Qt::LeftButton);
        ui.AnswerFile(dir_.File("logo.bmp"));
        // The handler is called directly and takes the scripted file name. The picture must then
        // show in the form and also be in the template, which are two separate copies.
        f.EditImgButtonClick();
        EXPECT_EQ(ui.Last().text, "Bitmaps (*.bmp)|*.bmp");
        EXPECT_EQ(S(f.EditImg->text()), dir_.File("logo.bmp"));
        EXPECT_FALSE(f.AnteprimaImmagine->pixmap().isNull());
        EXPECT_FALSE(TfrObjectAccess(f.Report.Template()).ReadPicture("ImgLogo").isNull());
        ui.AnswerMessage(IDNO);
        QTest::mouseClick(f.BtnSalvaReport, Qt::LeftButton);
    });
    TfrTemplate salvato;
    LoadTemplateFromFile(salvato, Modello());
    EXPECT_EQ(TfrObjectAccess(salvato).ReadPicture("ImgLogo").width(), 40);
}

TEST_F(ModificaReport, RestoreGivesBackTheTemplateAsLoadedAfterEditsAndASave) {
    Apri([this](F& f) {
        f.ChangeMemo("MemoFondoPagina", "Primo");
        // Cancel still writes the file, so the disk holds "Primo" when the restore is asked for.
        // The backup dates from the load and not from the last save, which is why restoring gives
        // back the original bytes and neither "Primo" nor "Secondo".
        ui.AnswerMessage(IDCANCEL);
        QTest::mouseClick(f.BtnSalvaReport, Qt::LeftButton);
        EXPECT_NE(ReadFileBytes(Modello()), originale_);
        f.ChangeMemo("MemoFondoPagina", "Secondo");
        ui.AnswerMessage(IDYES);
        QTest::mouseClick(f.BtnRipristina, Qt::LeftButton);
        EXPECT_EQ(ui.Last().text, "Ripristinare il formato precedente?");
        EXPECT_EQ(ReadFileBytes(Modello()), originale_);
        EXPECT_NE(f.ReadMemo("MemoFondoPagina"), "Secondo");
        // Restoring loads the template again, and the fresh copy must get its selectors back.
        EXPECT_EQ(f.Report.FindObject("MemoFondoPagina")->frame.color, 255);
        f.done(mrCancel);
    });
}

TEST_F(ModificaReport, NoRestoreWithoutABackupOfThisLoad) {
    // The backup cannot be written (its name is taken by a folder holding a stale copy).
    ForceDirectories(Backup());
    Apri([this](F& f) {
        f.ChangeMemo("MemoFondoPagina", "Modificato");
        // Two answers are needed: Yes to the restore question, then OK to the message saying that
        // it cannot be done.
        ui.AnswerMessage(IDYES).AnswerMessage(IDOK);
        QTest::mouseClick(f.BtnRipristina, Qt::LeftButton);
        EXPECT_NE(ui.Last().text.find("non può essere ripristinato"), std::string::npos);
        // A save that fails cannot restore either; the template stays as it was.
        FailingFileLayer guasto(1, 0);
        // The failing layer stays in place until the end of this lambda, so it affects the save
        // below but not the loading of the editor.
        ScopedFileLayer strato(guasto);
        ui.AnswerMessage(IDYES).AnswerMessage(IDOK);
        QTest::mouseClick(f.BtnSalvaReport, Qt::LeftButton);
        EXPECT_TRUE(f.Chiusa());
    });
    // The restore and the failed save each show a question and a message, so at least four boxes
    // are recorded. The last is the OK message, which puts the question about the failed save
    // second from the end.
    ASSERT_GE(ui.History().size(), 4u);
    EXPECT_EQ(ui.History()[ui.History().size() - 2].text,
              "Operazione di salvataggio non riuscita.\nRipristinare il formato precedente?");
    EXPECT_EQ(ReadFileBytes(Modello()), originale_);
}

TEST_F(ModificaReport, FailedSaveOffersTheBackup) {
    Apri([this](F& f) {
        // Installed after the editor has opened, so the backup of the load is already on disk and
        // is not among the writes counted here.
        FailingFileLayer guasto(1, 0);
        ScopedFileLayer strato(guasto);
        f.ChangeMemo("MemoFondoPagina", "Modificato");
        ui.AnswerMessage(IDYES);
        QTest::mouseClick(f.BtnSalvaReport, Qt::LeftButton);
        EXPECT_EQ(ui.Last().caption, "Errore");
        EXPECT_EQ(ui.Last().message.kind, TMessageKind::Error);
        EXPECT_TRUE(f.Chiusa());
        // A second write means that the form went on to put the backup back after the save had
        // failed.
        EXPECT_GE(guasto.Writes(), 2);
    });
    EXPECT_EQ(ReadFileBytes(Modello()), originale_);
}

TEST_F(ModificaReport, TemplateWithoutPaymentTitleHasSixElements) {
    TogliOggetto("MemoModalitaPagamento");
    Apri([](F& f) {
        EXPECT_TRUE(f.VerificaFormato());
        // The payment title is optional: without it the format is still accepted and the element
        // is just left out of the list. A template without MemoCommenti is refused instead, as the
        // next test shows.
        EXPECT_EQ(f.EditModifica->count(), 6);
        EXPECT_EQ(f.EditModifica->findData(Q("MemoModalitaPagamento")), -1);
        f.done(mrCancel);
    });
}

TEST_F(ModificaReport, NonStandardTemplateIsOfferedToTheTemplateEditor) {
    TogliOggetto("MemoCommenti");
    EditoreFinto();
    finestra->EditStile->setCurrentIndex(finestra->EditStile->findText("Essenziale"));
    // No answer for the layout editor is queued, because a template it does not accept goes from
    // the question straight to the external editor, or nowhere if the answer is No.
    ui.AnswerMessage(IDNO);
    QTest::mouseClick(finestra->BtnModificaReport, Qt::LeftButton);
    EXPECT_NE(ui.Last().caption.find("Formato non standard"), std::string::npos);
    EXPECT_FALSE(FileExists(dir_.File("argomenti")));
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(finestra->BtnModificaReport, Qt::LeftButton);
    const std::string argomenti = ReadFileBytes(dir_.File("argomenti"));
    // The editor gets three arguments in this order: the template, the list of data modules and
    // the folder of the exchange files. Swapping any two breaks the comparison.
    EXPECT_EQ(argomenti, Modello() + "\n" + dir_.File("app/Moduvia/DataModules.lst") + "\n" +
                             UserDataTempSubDir("DataSets") + "\n");
    EXPECT_TRUE(finestra->isEnabled());
}

TEST_F(ModificaReport, AdvancedEditReloadsWhatTheEditorSaved) {
    // The editor saves a template whose header says so.
    TfrTemplate cambiato;
    LoadTemplateFromFile(cambiato, Modello());
    dynamic_cast<TfrMemoView*>(cambiato.FindObject("MemoIntestazione"))->SetText("Dall'editor");
    SaveTemplateToFile(cambiato, dir_.File("cambiato.frf"));
    EditoreFinto("cp \"" + dir_.File("cambiato.frf") + "\" \"$1\"");
    Apri([this](F& f) {
        ui.AnswerMessage(IDNO);
        QTest::mouseClick(f.BtnModificaIntegrale, Qt::LeftButton);
        EXPECT_FALSE(FileExists(dir_.File("argomenti")));
        ui.AnswerMessage(IDYES);
        QTest::mouseClick(f.BtnModificaIntegrale, Qt::LeftButton);
        EXPECT_EQ(ui.Last().caption, "Attenzione!");
        EXPECT_TRUE(FileExists(dir_.File("argomenti")));
        EXPECT_TRUE(f.isEnabled());
        EXPECT_EQ(f.ReadMemo("MemoIntestazione"), "Dall'editor");
        // The reload makes a new backup, so a later restore goes back to what the external editor
        // saved and not to the template as first opened.
        EXPECT_EQ(ReadFileBytes(Backup()), ReadFileBytes(dir_.File("cambiato.frf")));
        f.done(mrCancel);
    });
}

TEST_F(ModificaReport, ReportValuesOfCompanyAndCustomer) {
    // Company and customer get four different codes, so a value read from the wrong table or the
    // wrong field cannot match by chance.
    dc->TabellaDitta.Edit();
    dc->TabellaDitta.FieldByName("CodiceFiscale")->SetAsString("CFDITTA");
    dc->TabellaDitta.FieldByName("PartitaIVA")->SetAsString("01234567890");
    dc->TabellaDitta.Post();
    dc->TabellaClienteInFattura.Edit();
    dc->TabellaClienteInFattura.FieldByName("CodiceFiscale")->SetAsString("RSSMRA");
    dc->TabellaClienteInFattura.FieldByName("PartitaIVA")->SetAsString("09876543210");
    dc->TabellaClienteInFattura.Post();
    Apri([](F& f) {
        const std::pair<const char*, const char*> casi[] = {{"CFDitta", "CFDITTA"},
                                                            {"PIVADitta", "01234567890"},
                                                            {"PIVACliente", "09876543210"},
                                                            {"CFCliente", "RSSMRA"}};
        for (const auto& [nome, atteso] : casi) {
            TfrValue valore;
            f.ReportGetValue(nome, valore);
            EXPECT_EQ(valore.AsText(), atteso) << nome;
        }
        TfrValue altro;
        // A name the handler does not know must leave the value null.
        f.ReportGetValue("NessunNome", altro);
        EXPECT_TRUE(altro.IsNull());
        f.done(mrCancel);
    });
}

TEST_F(ModificaReport, RealEditorRunsOnTheExchangeFilesThatGoWhenItEnds) {
    TScambioModuvia scambio;
    scambio.Programma = ZV_PROGRAM_DIR "/libs/Moduvia";
    const std::string cartella = UserDataTempSubDir("DataSets");
    bool presenti = false;
    pid_t editore = 0;
    std::unique_ptr<QTimer> controllo;
    QElapsedTimer tempo;
    scambio.Avviato = [&](pid_t pid) {
        // The pid is kept so that the timer can end this very process. It stays 0 if the editor
        // never starts, which is checked at the end.
        editore = pid;
        EXPECT_FALSE(finestra->isEnabled());
        // The editor runs while the wait keeps the event loop turning; the test ends it.
        controllo = std::make_unique<QTimer>();
        tempo.start();
        QObject::connect(controllo.get(), &QTimer::timeout, [&] {
            // The files are looked for while the editor runs, since they are deleted when it ends.
            // The subfolders DC and DcVantix carry the names listed in DataModules.lst.
            presenti = FileExists(cartella + "DC/TabellaClienteInFattura.dst") &&
                       FileExists(cartella + "DC/ReportDitta.dsr") &&
                       FileExists(cartella + "DcVantix/TabellaAgenti.dst");
            // The editor is ended as soon as the files are seen, or after 20 seconds without them.
            // In the second case `presenti` stays false and the test fails instead of hanging.
            if (presenti || tempo.elapsed() > 20000) {
                controllo->stop();
                ::kill(editore, SIGTERM);
            }
        });
        controllo->start(50);
    };
    // Returns only when the editor has ended, so everything that happens while it runs has to be
    // driven from the callback above.
    scambio.EseguiEditorReport(Modello(), ZV_PROGRAM_DIR "/Moduvia/DataModules.lst",
                               finestra.get());
    controllo.reset();
    EXPECT_NE(editore, 0);
    EXPECT_TRUE(presenti);
    EXPECT_TRUE(finestra->isEnabled());
    EXPECT_FALSE(FileExists(cartella + "DC/TabellaClienteInFattura.dst"));
    EXPECT_FALSE(FileExists(cartella + "DC/ReportDitta.dsr"));
    // The whole DC folder must be empty, not just the two files named above, while the program's
    // own list of modules stays unchanged.
    EXPECT_EQ(ListFiles(cartella + "DC/*", false, false).Count(), 0);
    EXPECT_EQ(ReadFileBytes(ZV_PROGRAM_DIR "/Moduvia/DataModules.lst"), "DC\r\nDcVantix\r\n");
}

}  // namespace
