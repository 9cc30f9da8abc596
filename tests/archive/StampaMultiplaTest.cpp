// The document list's multi-print through its widgets, over recording report steps: the ticked
// documents in the order shown, each loaded into the current-document tables before its report
// is prepared, printed or exported under its own name; a cancelled save dialog skips one
// document, a document that cannot be loaded ends the run; the style list of the tab's archive;
// the archive's type and loaded index given back afterwards.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "archive/ListaDocumenti.h"
#include "documents/ChiaveDocumento.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "tests/archive/Elenchi.h"
#include "tests/testkit/FormRender.h"

namespace {

// The report steps handed to the window are replaced by lambdas that only record their arguments,
// so no printer or save dialog is involved. Each test compares the records with what it ticked.
class StampaMultipla : public ElenchiTest {
protected:
    void SetUp() override {
        ElenchiTest::SetUp();
        // Records the archive type for which the styles were requested; the tab test reads this
        // list.
        passi.ElencoFormatiStampa = [this](const std::string& tipo) {
            codiciStili.push_back(tipo);
            return std::vector<std::string>{"Aziendale", "Sobrio"};
        };
        // Picks the last entry, which makes Sobrio the preset style seen in the expected strings.
        passi.IndiceFormatoPredefinito = [](const std::string&,
                                            const std::vector<std::string>& voci) {
            return static_cast<int>(voci.size()) - 1;
        };
        passi.PreparaReport = [this](const std::string& stile, const TChiaveDocumento& chiave,
                                     const std::string& titolo) {
            // The customer name is read from the current-document table and not from the
            // arguments. A wrong name in the record therefore shows that the document was not
            // loaded before its report was prepared.
            TvekMemTable& t = dc->TabellaClienteInFattura;
            t.First();
            // What the report reads: the document the list has just loaded.
            preparati.push_back(stile + "|" + chiave.Tipologia + "|" + titolo + "|" +
                                t.FieldByName("Denominazione")->AsString());
            return true;
        };
        passi.StampaReport = [this] { ++stampati; };
        passi.EsportaReport = [this](const std::string& modo, const std::string& nome) {
            esportati.push_back(modo + "|" + nome);
            // The push above comes first, so size() - 1 is the index of this very export: the
            // second one reads risposteDialogo[1]. An empty list accepts every export, while a
            // filled one needs an entry for each export the test makes.
            return risposteDialogo.empty() ? true : risposteDialogo[esportati.size() - 1];
        };
    }

    // The window's script: listing 2018, the rows `spunte` ticked, then `azione`.
    // `avvisi`: the boxes the run shows, answered OK.
    void Esegui(std::vector<int> spunte, std::function<void(TFormListaDocumenti&)> azione,
                int avvisi = 0) {
        // The script is only queued here and runs once StampaMultipla opens its dialog. It holds
        // copies of the rows and of the action.
        ui.AnswerModal([spunte, azione](QDialog& d) {
            auto& f = dynamic_cast<TFormListaDocumenti&>(d);
            f.EditAnno->setCurrentText("2018");
            for (int riga : spunte) {
                // Record numbers start at one and the tests' rows at zero, so {3, 0, 2} ticks
                // records 4, 1 and 3.
                f.Elenco().SetRecNo(riga + 1);
                f.InvertiSelezioneRiga();
            }
            azione(f);
            return static_cast<int>(mrCancel);
        });
        // The boxes appear while the window is still open, inside the call below, so their answers
        // must be waiting beforehand.
        for (int i = 0; i < avvisi; ++i) ui.AnswerMessage(IDOK);
        // The script closes the window with mrCancel, so the call is expected to return false even
        // when documents were printed.
        EXPECT_FALSE(ListaDocumenti::StampaMultipla(nullptr, *archivio, &passi));
    }
    static void Esporta(TFormListaDocumenti& f) {
        f.PopupEsportaStampa->findChild<QAction*>("PopupPdfStandard")->trigger();
    }

    ScriptedUi ui;
    TStampaDocumenti passi;
    std::vector<std::string> codiciStili, preparati, esportati;
    std::vector<bool> risposteDialogo;
    int stampati = 0;
};

TEST_F(StampaMultipla, NothingTickedDoesNothingAndShowsNothing) {
    Esegui({}, [](TFormListaDocumenti& f) {
        QTest::mouseClick(f.BtnStampa, Qt::LeftButton);
        Esporta(f);
    });
    EXPECT_TRUE(preparati.empty());
    EXPECT_TRUE(esportati.empty());
    EXPECT_EQ(stampati, 0);
    // Nothing is left in the queue, so the scripted window really did open.
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(StampaMultipla, PrintsEveryTickedDocumentInTheOrderShownEachLoadedFirst) {
    // The rows are ticked as 3, 0, 2 but must come out as 0, 2, 3, which gives FT1, FT3, FT4: the
    // list's order counts, not the order of ticking.
    Esegui({3, 0, 2},
           [](TFormListaDocumenti& f) { QTest::mouseClick(f.BtnStampa, Qt::LeftButton); });
    EXPECT_EQ(preparati,
              (std::vector<std::string>{
                  "Sobrio|FT|FT1 - Alfa (1-1-2018)|Alfa", "Sobrio|FT|FT3 - Beta (1-6-2018)|Beta",
                  "Sobrio|FT|FT4 - Tutti i clienti (31-12-2018)|Tutti i clienti"}));
    EXPECT_EQ(stampati, 3);
    EXPECT_TRUE(esportati.empty());
}

TEST_F(StampaMultipla, ACancelledSaveDialogSkipsItsDocumentOnly) {
    // The second export is refused and the third must still take place, so three attempts are
    // recorded.
    risposteDialogo = {true, false, true};
    Esegui({0, 1, 2}, [](TFormListaDocumenti& f) {
        // Entry 0 is Predefinito, chosen over the preset Sobrio to show that the window's choice
        // reaches the preparation.
        f.EditStile->setCurrentIndex(0);
        Esporta(f);
    });
    EXPECT_EQ(esportati,
              (std::vector<std::string>{"PDF|FT1 - Alfa (1-1-2018)", "PDF|FT2 - alfa (10-3-2018)",
                                        "PDF|FT3 - Beta (1-6-2018)"}));
    EXPECT_EQ(preparati.size(), 3u);
    // "Predefinito" has 11 characters. Comparing 12 includes the separator, so a longer style name
    // would not match.
    EXPECT_EQ(preparati[0].substr(0, 12), "Predefinito|");
}

TEST_F(StampaMultipla, EveryExportItemRunsWithItsModeWord) {
    std::vector<std::string> voci;
    Esegui({1}, [&voci](TFormListaDocumenti& f) {
        for (QAction* a : f.PopupEsportaStampa->actions()) {
            voci.push_back(S(a->text()));
            a->trigger();
        }
    });
    // Both lengths must agree with the table before the loop uses one index for all three.
    ASSERT_EQ(voci.size(), std::size(kModiEsportazione));
    ASSERT_EQ(esportati.size(), std::size(kModiEsportazione));
    // The menu's order has to follow kModiEsportazione, since entry i is compared with the mode at
    // i.
    for (std::size_t i = 0; i < esportati.size(); ++i)
        EXPECT_EQ(esportati[i], std::string(kModiEsportazione[i]) + "|FT2 - alfa (10-3-2018)")
            << voci[i];
}

TEST_F(StampaMultipla, ADocumentThatCannotBeLoadedEndsTheRun) {
    // The second document's file is gone.
    archivio->ImpostaTipologia("FT");
    // If the deletion failed, all three documents would load and the test would prove nothing, so
    // it stops here.
    ASSERT_TRUE(DeleteFile(archivio->PercorsoDocumento(2, "", "alfa", EncodeDate(2018, 3, 10))));
    Esegui(
        {0, 1, 2}, [](TFormListaDocumenti& f) { QTest::mouseClick(f.BtnStampa, Qt::LeftButton); },
        1);
    // Row 0 is printed and row 1 fails to load. Row 2 has its file but must not be reached.
    EXPECT_EQ(stampati, 1);
    EXPECT_EQ(ui.Pending(), 0);
    ASSERT_FALSE(ui.History().empty());
    EXPECT_EQ(ui.History().back().text, "Impossibile caricare i dati della fattura.");
}

TEST_F(StampaMultipla, ACreditNoteOfTheInvoicesTabIsPreparedForItsOwnType) {
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    Documento(5, "", "Rossi", EncodeDate(2018, 7, 7), {{"N1"}}, "NA");
    // The type is put to FATTURA before the index is saved, so the credit note is listed among the
    // invoices while its own type stays NA.
    archivio->TipoCorrente = "FATTURA";
    archivio->SalvaElencoCorrente(2018);
    // Row 4 is the fifth entry, after the four invoices that the other tests list.
    Esegui({4}, [](TFormListaDocumenti& f) { QTest::mouseClick(f.BtnStampa, Qt::LeftButton); });
    EXPECT_EQ(preparati, (std::vector<std::string>{"Sobrio|NA|NA5 - Rossi (7-7-2018)|Rossi"}));
}

TEST_F(StampaMultipla, TheStylesAreThoseOfTheTabsArchive) {
    std::vector<std::string> stili;
    Esegui({}, [&stili](TFormListaDocumenti& f) {
        for (int i = 0; i < f.EditStile->count(); ++i) stili.push_back(S(f.EditStile->itemText(i)));
        // The equals sign marks the selected style, so one comparison covers both the entries and
        // the selection.
        stili.push_back("=" + S(f.EditStile->currentText()));
        // Moving to the last tab must ask for the styles again, this time with a code other than
        // FT.
        f.Tabs->setCurrentIndex(f.Tabs->count() - 1);
    });
    EXPECT_EQ(stili, (std::vector<std::string>{"Predefinito", "Aziendale", "Sobrio", "=Sobrio"}));
    ASSERT_GE(codiciStili.size(), 2u);
    EXPECT_EQ(codiciStili.front(), "FT");
    EXPECT_NE(codiciStili.back(), "FT");
}

TEST_F(StampaMultipla, TheArchivesTypeAndLoadedIndexComeBackAfterTheRun) {
    // The script switches the window to 2018. Starting from 2019 makes a missing restore visible
    // in the type, the year and the loaded rows.
    archivio->ImpostaTipologiaAnno("FATTURA", 2019);
    Esegui({0, 1}, [](TFormListaDocumenti& f) { QTest::mouseClick(f.BtnStampa, Qt::LeftButton); });
    EXPECT_EQ(stampati, 2);
    EXPECT_EQ(archivio->TipoCorrente, "FATTURA");
    EXPECT_EQ(archivio->AnnoCorrente, 2019);
    EXPECT_EQ(archivio->AnnoElenco(), 2019);
    // The table itself is checked too: Gamma belongs to the 2019 list, so the rows came back and
    // not just the year.
    EXPECT_EQ(Valori(dc->TabellaFatture, "Denominazione"), (std::vector<std::string>{"Gamma"}));
}

TEST_F(StampaMultipla, AFailingPreparationIsReportedAndEndsTheRun) {
    // The return type is written out because a body that only throws would deduce void, which
    // cannot serve as a bool result.
    passi.PreparaReport = [this](const std::string&, const TChiaveDocumento&,
                                 const std::string&) -> bool {
        preparati.push_back("x");
        throw EFOpenError("modello mancante");
    };
    Esegui(
        {0, 1, 2}, [](TFormListaDocumenti& f) { QTest::mouseClick(f.BtnStampa, Qt::LeftButton); },
        1);
    // One attempt is recorded: the exception ends the run before rows 1 and 2, and before anything
    // is printed.
    EXPECT_EQ(preparati.size(), 1u);
    EXPECT_EQ(stampati, 0);
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(archivio->TipoCorrente, "FATTURA");
}

TEST_F(StampaMultipla, TheMultiPrintPanelRendersWithItsStyles) {
    // The form is built directly so that its panels can be hidden and a row ticked before the
    // multi-print mode starts.
    QPointer<TFormListaDocumenti> form = new TFormListaDocumenti(*archivio);
    form->FormShow();
    form->EditAnno->setCurrentText("2018");
    form->PnlAllineaPulsanti->hide();
    form->PnlFE->hide();
    form->InvertiSelezioneRiga();
    // As the mode opens it, with the main window's steps.
    ui.AnswerModal([](QDialog& d) {
        for (const std::string& p : RenderProblems(d, QSize(940, 560), "lista_stampa_multipla"))
            ADD_FAILURE() << p;
        return static_cast<int>(mrCancel);
    });
    form->StampaMultipla(&passi);
    EXPECT_EQ(S(form->EditStile->currentText()), "Sobrio");
    delete form.data();
}

}  // namespace
