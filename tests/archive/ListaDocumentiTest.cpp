// The document list window through its widgets: its six modes, the ticks with their counts and
// sums, the filters, the mandatory selection, the copy of rows after the aggregation dialog,
// the ticked rows left in TabellaDocumentiFiltrati, and the rendering of the window and of its
// dialogs.
#include "archive/ListaDocumenti.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QDir>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "archive/FiltriArchivio.h"
#include "platform/base/Codec.h"
#include "tests/archive/Elenchi.h"
#include "tests/testkit/FormRender.h"

namespace {

// Drives the document list window by queueing scripts in a ScriptedUi and then calling the
// ListaDocumenti entry points, which open the window and so run the scripts. Each script works on
// the real widgets and returns the modal result, so what it expects is checked while the window is
// open, and what the window leaves in the tables of `dc` is checked after the call returns.
// Answers have to be queued before the action that opens the dialog or box they belong to. The
// helpers below turn window and table state into short strings, so one comparison covers several
// values.
class Lista : public ElenchiTest {
protected:
    using Azione = std::function<int(TFormListaDocumenti&)>;
    // The window's script: shown, listing 2018, then `azione`.
    static std::function<int(QDialog&)> Finestra(Azione azione) {
        // `azione` is captured by copy because the script runs later, after Finestra has returned.
        // The cast to a reference throws if the queued answer meets a different dialog, so a wrong
        // order of dialogs can't pass unnoticed.
        return [azione](QDialog& d) {
            auto& f = dynamic_cast<TFormListaDocumenti&>(d);
            f.FormShow();
            f.EditAnno->setCurrentText("2018");
            return azione(f);
        };
    }
    // Reads the ticks from the table and not from the grid, so it serves both the open window's
    // list and the filtered table left afterwards. It moves the table's cursor and leaves it at
    // the end.
    static std::vector<std::string> Spuntati(TDataSet& t) {
        std::vector<std::string> n;
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("Selezione")->AsBoolean())
                n.push_back(t.FieldByName("Fattura")->AsString());
        return n;
    }
    // Joins ticked, unticked and total as "count amount | count amount | count amount". Only one
    // space is added between a count and its amount, so the second space in the expected strings
    // comes from the texts of the fields themselves.
    static std::string Totali(TFormListaDocumenti& f) {
        return S(f.EditS_NumSelezionati->text() + " " + f.EditS_ImportoSelezionati->text() + " | " +
                 f.EditS_NumNonSelezionati->text() + " " + f.EditS_ImportoNonSelezionati->text() +
                 " | " + f.EditS_NumTotale->text() + " " + f.EditS_ImportoTotale->text());
    }
    // Clicks the cell of the listed row `riga` in the column `colonna`.
    static void Clic(TFormListaDocumenti& f, int riga, int colonna) {
        // visualRect gives viewport coordinates, so the click has to go to the viewport and not to
        // the grid itself. Rows count from zero in the order shown: with 2018 unfiltered and
        // unsorted, row 0 is document 1.
        const QRect r = f.Griglia->visualRect(f.Model->index(riga, colonna));
        QTest::mouseClick(f.Griglia->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Returns the window's result after the press. When the window refuses to close, the result
    // isn't mrOk and the script can carry on with the same window.
    static int Conferma(TFormListaDocumenti& f) {
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        return f.result();
    }
    // Gives each invoice row as "name quantity@price; " in table order, so both the order and any
    // duplicate rows show in the comparison.
    std::string Righe() {
        std::string testo;
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        for (r.First(); !r.Eof(); r.Next())
            testo += r.FieldByName("Nome")->AsString() + " " +
                     r.FieldByName("Quantita")->AsString() + "@" +
                     r.FieldByName("Prezzo")->AsString() + "; ";
        return testo;
    }
};

// One row of the mode table. `nome` is more than a label: it becomes the test's name, so it must
// stay alphanumeric, and the test body compares it to decide whether the aggregation dialog is
// expected. `avviso` comes last with a default, so the cases that show no box can leave it out.
struct CasoModo {
    const char* nome;
    std::function<bool(TArchivioDocumenti&, TDC&)> apri;
    const char* pannello;
    bool opzioniConferma;
    // Pressed in the window: the action button of the mode, or Conferma.
    const char* pulsante;
    // Boxes the run shows (the "not available yet" of the actions).
    int avvisi;
    bool esito;
    // What each box says.
    const char* avviso = "versione successiva";
};
class Modi : public Lista, public testing::WithParamInterface<CasoModo> {};

TEST_P(Modi, ShowTheirPanelAndAct) {
    const CasoModo& c = GetParam();
    ScriptedUi ui;
    std::string visibile;
    bool opzioni = false;
    // The script can capture locals by reference because it runs inside the `apri` call further
    // down, while they are still alive.
    ui.AnswerModal(Finestra([&](TFormListaDocumenti& f) {
        // isHidden reports an explicit hide, whether or not the window itself is on screen. The
        // names of all panels not hidden are joined, so a second visible panel would make the
        // string differ from the expected one.
        for (TPanel* p : {f.PnlAllineaPulsanti, f.PnlStampaMultipla, f.PnlFE})
            if (!p->isHidden()) visibile += S(p->objectName());
        opzioni = f.BtnConfermaDD->isEnabled();
        QTest::mouseClick(f.findChild<QAbstractButton*>(c.pulsante), Qt::LeftButton);
        // An action button may leave the window open with no result of its own, yet the script
        // must end the modal run. Anything but mrOk therefore counts as a cancel.
        return f.result() == mrOk ? static_cast<int>(mrOk) : static_cast<int>(mrCancel);
    }));
    // Only the two import modes go on to the aggregation dialog. Queueing this answer for the
    // others would leave it unused and fail the Pending check.
    if (std::string(c.nome) == "Rows" || std::string(c.nome) == "Documents")
        ui.AnswerModal([](QDialog& d) {
            dynamic_cast<TFormSceltaSommaArticoli&>(d).BtnConfermaClick();
            return static_cast<int>(mrOk);
        });
    for (int i = 0; i < c.avvisi; ++i) ui.AnswerMessage(IDOK);
    EXPECT_EQ(c.apri(*archivio, *dc), c.esito);
    EXPECT_EQ(visibile, c.pannello);
    EXPECT_EQ(opzioni, c.opzioniConferma);
    // Zero pending answers proves that each expected dialog and box really appeared.
    EXPECT_EQ(ui.Pending(), 0);
    for (const auto& a : ui.History()) {
        // The history also records the modal windows, so only the message entries are compared
        // with `avviso`.
        if (a.what == "message") {
            EXPECT_NE(a.text.find(c.avviso), std::string::npos) << a.text;
        }
    }
}

// The entry points take different arguments, so each case wraps its own in a lambda of one common
// shape. An argument a mode has no use for is left unnamed.
INSTANTIATE_TEST_SUITE_P(
    Casi, Modi,
    testing::Values(CasoModo{"Rows",
                             [](TArchivioDocumenti& a, TDC& dc) {
                                 return ListaDocumenti::ImportaRighe(
                                     nullptr, a, dc.TabellaArticoliInFattura, nullptr);
                             },
                             "PnlAllineaPulsanti", true, "BtnConferma", 0, true},
                    CasoModo{"Documents",
                             [](TArchivioDocumenti& a, TDC& dc) {
                                 return ListaDocumenti::ImportaDocumenti(
                                     nullptr, a, dc.TabellaClienteInFattura,
                                     dc.TabellaArticoliInFattura, nullptr);
                             },
                             "PnlAllineaPulsanti", true, "BtnConferma", 0, true},
                    CasoModo{"MultiPrint",
                             [](TArchivioDocumenti& a, TDC&) {
                                 return ListaDocumenti::StampaMultipla(nullptr, a);
                             },
                             // Nothing ticked: the print does nothing.
                             "PnlStampaMultipla", true, "BtnStampa", 0, false},
                    CasoModo{"EInvoices",
                             [](TArchivioDocumenti& a, TDC&) {
                                 return ListaDocumenti::InviaFattureElettroniche(nullptr, a);
                             },
                             "PnlFE", true, "BtnInviaFE", 1, false, "inviare a SDI"},
                    CasoModo{"Selection",
                             [](TArchivioDocumenti& a, TDC&) {
                                 return ListaDocumenti::SelezionaDocumenti(nullptr, a, false);
                             },
                             "PnlAllineaPulsanti", false, "BtnConferma", 0, true}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(Lista, TicksCountAndSumAndTheTickedRowsOutliveTheWindow) {
    ScriptedUi ui;
    ui.AnswerModal(Finestra([](TFormListaDocumenti& f) {
        EXPECT_EQ(Totali(f), "0  0,00 | 4  465,00 | 4  465,00");
        // Document 1 is worth 100,00, so the unticked side drops from 465,00 to 365,00 while the
        // total stays put.
        Clic(f, 0, 0);
        EXPECT_EQ(Totali(f), "1  100,00 | 3  365,00 | 4  465,00");
        // A click elsewhere on a row only moves to it; the space bar ticks it.
        Clic(f, 1, 4);
        EXPECT_EQ(f.NumSelezionati, 1);
        // The space bar acts on the current row, which the click in column 4 has just set to row
        // 1. Document 2 adds 250,00, giving 350,00 ticked and 115,00 left.
        QTest::keyClick(f.Griglia, Qt::Key_Space);
        EXPECT_EQ(Totali(f), "2  350,00 | 2  115,00 | 4  465,00");
        QTest::mouseClick(f.BtnSelezionaTutto, Qt::LeftButton);
        EXPECT_EQ(f.NumSelezionati, 4);
        // Inverting after a full selection must come back to zero, both in the counts and in the
        // sums.
        QTest::mouseClick(f.BtnInvertiSelezione, Qt::LeftButton);
        EXPECT_EQ(Totali(f), "0  0,00 | 4  465,00 | 4  465,00");
        Clic(f, 2, 0);
        Clic(f, 3, 0);
        return Conferma(f);
    }));
    ASSERT_TRUE(ListaDocumenti::SelezionaDocumenti(nullptr, *archivio, true));
    // The window is gone by now. Rows 2 and 3 were the last ones ticked, which are documents 3 and
    // 4.
    EXPECT_EQ(Spuntati(dc->TabellaDocumentiFiltrati), (std::vector<std::string>{"3", "4"}));
}

TEST_F(Lista, TheHealthExpenseSelectionMarksOppositionAndTracedPaymentPerDocument) {
    ScriptedUi ui;
    ui.AnswerModal(Finestra([](TFormListaDocumenti& f) {
        const auto& colonne = f.Model->Columns();
        const int n = static_cast<int>(colonne.size());
        // The two extra columns are found from the end of the list, so columns added before them
        // don't disturb the clicks below.
        EXPECT_EQ(colonne[static_cast<std::size_t>(n - 2)].fieldName, "OpposizioneTS");
        EXPECT_EQ(colonne[static_cast<std::size_t>(n - 1)].fieldName, "PagamentoTracciatoTS");
        EXPECT_EQ(S(f.Model->headerData(n - 2, Qt::Horizontal).toString()), "Opp.");
        EXPECT_EQ(S(f.Model->headerData(n - 1, Qt::Horizontal).toString()), "Tracciato");
        Clic(f, 0, 0);
        Clic(f, 0, n - 2);
        Clic(f, 1, 0);
        // Empty (as the document says), then "SI", then "NO".
        Clic(f, 1, n - 1);
        EXPECT_EQ(S(f.Model->data(f.Model->index(1, n - 1)).toString()), "SI");
        // The second click on this cell moves it from "SI" to "NO", the value expected for
        // document 2 at the end.
        Clic(f, 1, n - 1);
        Clic(f, 2, n - 1);
        Clic(f, 2, n - 1);
        // The third click completes the cycle and brings the cell back to empty, so document 3
        // must end as "[]".
        Clic(f, 2, n - 1);
        // A click on the new columns ticks nothing.
        EXPECT_EQ(f.NumSelezionati, 2);
        // The folder is relative to the working directory and is created before the window is
        // rendered.
        QDir().mkpath("renders");
        std::string tutti;
        for (const std::string& p : RenderProblems(f, QSize(1240, 560), "lista_ts"))
            tutti += p + "\n";
        EXPECT_EQ(tutti, "");
        return Conferma(f);
    }));
    ASSERT_TRUE(ListaDocumenti::SelezionaDocumentiSistemaTS(nullptr, *archivio));
    TDataSet& t = dc->TabellaDocumentiFiltrati;
    std::vector<std::string> righe;
    // The filtered table keeps the unticked rows as well, so whoever reads it must test Selezione
    // on each row.
    for (t.First(); !t.Eof(); t.Next())
        righe.push_back(t.FieldByName("Fattura")->AsString() + " " +
                        (t.FieldByName("Selezione")->AsBoolean() ? "1 " : "0 ") +
                        (t.FieldByName("OpposizioneTS")->AsBoolean() ? "1 [" : "0 [") +
                        t.FieldByName("PagamentoTracciatoTS")->AsString() + "]");
    // Each entry reads number, tick, opposition, then traced payment in brackets: "2 1 0 [NO]" is
    // document 2, ticked, not opposed, with "NO" set by hand.
    EXPECT_EQ(righe, (std::vector<std::string>{"1 1 1 []", "2 1 0 [NO]", "3 0 0 []", "4 0 0 []"}));
}

TEST_F(Lista, TheOtherSelectionsShowNoHealthExpenseColumns) {
    ScriptedUi ui;
    ui.AnswerModal(Finestra([](TFormListaDocumenti& f) {
        // Looks for "TS" anywhere in the field name, with case, so it would also catch a new
        // column with those letters.
        for (const auto& c : f.Model->Columns())
            EXPECT_EQ(c.fieldName.find("TS"), std::string::npos);
        return Conferma(f);
    }));
    ASSERT_TRUE(ListaDocumenti::SelezionaDocumenti(nullptr, *archivio, false));
}

TEST_F(Lista, AMandatorySelectionKeepsTheWindowOpenUntilARowIsTicked) {
    ScriptedUi ui;
    ui.AnswerModal(Finestra([](TFormListaDocumenti& f) {
        // With nothing ticked, this press brings up the box answered below and leaves the window
        // open, so the same script can tick a row and confirm again.
        EXPECT_NE(Conferma(f), static_cast<int>(mrOk));
        Clic(f, 1, 0);
        return Conferma(f);
    }));
    ui.AnswerMessage(IDOK);
    EXPECT_TRUE(ListaDocumenti::SelezionaDocumenti(nullptr, *archivio, true));
    // Entry 0 is the window itself and entry 1 the box raised by the first confirmation.
    EXPECT_EQ(ui.History().at(1).text, "E' necessario selezionare almeno un documento.");
    EXPECT_EQ(ui.History().at(1).caption, "Zelvano Vantix - Selezione obbligatoria");
}

TEST_F(Lista, FiltersClearTheTicksAndTheYearKeepsOnlyTheEInvoiceFilter) {
    ScriptedUi ui;
    // `ui` is captured because the script queues further dialogs itself, each just before the
    // click that opens it.
    ui.AnswerModal(Finestra([&ui](TFormListaDocumenti& f) {
        Clic(f, 0, 0);
        f.PopupFE->actions()[1]->trigger();  // "Fatture standard"
        EXPECT_EQ(Valori(f.Elenco(), "Fattura"), (std::vector<std::string>{"1", "2", "4"}));
        // Document 1 was ticked and is still listed, yet its tick is gone: changing a filter
        // clears ticks even on rows that stay.
        EXPECT_EQ(Spuntati(f.Elenco()), std::vector<std::string>{});
        EXPECT_EQ(f.NumSelezionati, 0);
        ui.AnswerModal([](QDialog& d) {
            auto& p = dynamic_cast<TFormFiltraPagato&>(d);
            p.BtnConfermaClick();
            return p.result();
        });
        QTest::mouseClick(f.BtnFiltraPagato, Qt::LeftButton);
        // The filters add up: document 3 stays out because of the first one, and the paid filter
        // now removes document 1 too.
        EXPECT_EQ(Valori(f.Elenco(), "Fattura"), (std::vector<std::string>{"2", "4"}));
        // Going to another year and back is needed, since setting the year already shown would be
        // no change.
        f.EditAnno->setCurrentText("2019");
        f.EditAnno->setCurrentText("2018");
        EXPECT_FALSE(f.BtnFiltraPagato->isChecked());
        EXPECT_TRUE(f.BtnFiltraElettronica->isChecked());
        EXPECT_EQ(Valori(f.Elenco(), "Fattura"), (std::vector<std::string>{"1", "2", "4"}));

        // A sort lasts until "Ordinamento Standard" rebuilds the list in number order.
        ClickTitolo(*f.Griglia, "ImportoPagare");
        // The sort reorders the filtered rows only; document 3 doesn't come back.
        EXPECT_EQ(Valori(f.Elenco(), "Fattura"), (std::vector<std::string>{"4", "1", "2"}));
        QTest::mouseClick(f.BtnRipristinaOrdinamento, Qt::LeftButton);
        EXPECT_EQ(Valori(f.Elenco(), "Fattura"), (std::vector<std::string>{"1", "2", "4"}));
        // With the period filter on, it asks for the period again.
        f.BtnFiltraPeriodo->setChecked(true);
        // The cancel must be queued before the press, because the period dialog opens during it.
        ui.AnswerModal([](QDialog&) { return static_cast<int>(mrCancel); });
        QTest::mouseClick(f.BtnRipristinaOrdinamento, Qt::LeftButton);
        // Cancelling the period dialog releases the button, so it doesn't claim a filter that has
        // no period.
        EXPECT_FALSE(f.BtnFiltraPeriodo->isChecked());
        return static_cast<int>(mrCancel);
    }));
    EXPECT_FALSE(ListaDocumenti::SelezionaDocumenti(nullptr, *archivio, false));
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(Lista, RowsModeAppendsTheCopiedRowsAsTheDialogAsks) {
    ScriptedUi ui;
    // Kept in a variable because both imports below tick the same documents, 1 and 2, and differ
    // only in how the aggregation dialog is answered.
    auto spunta12 = Finestra([](TFormListaDocumenti& f) {
        Clic(f, 0, 0);
        Clic(f, 1, 0);
        return Conferma(f);
    });
    // The row already in the invoice shows that this mode appends and doesn't replace.
    const std::string prima = Righe();
    EXPECT_EQ(prima, "Z9 2@10; ");
    // A cancelled aggregation dialog still copies the rows: distinct, without references.
    ui.AnswerModal(spunta12).AnswerModal([](QDialog&) { return static_cast<int>(mrCancel); });
    std::vector<TChiaveDocumento> chiavi;
    EXPECT_TRUE(
        ListaDocumenti::ImportaRighe(nullptr, *archivio, dc->TabellaArticoliInFattura, &chiavi));
    // Each document holds one A1 row of quantity 1, and the two stay separate.
    EXPECT_EQ(Righe(), "Z9 2@10; A1 1@10; A1 1@10; ");
    EXPECT_EQ(chiavi.size(), 2u);
    // Emptied so that the size checked after the second import counts that run's keys alone.
    chiavi.clear();

    ui.AnswerModal(spunta12).AnswerModal([](QDialog& d) {
        auto& s = dynamic_cast<TFormSceltaSommaArticoli&>(d);
        // The scripted run doesn't show the dialog, so its show step is called by hand before the
        // initial state is checked.
        s.FormShow();
        EXPECT_TRUE(s.ChkRiferimenti->isChecked());
        // This choice merges equal articles, so references to single documents no longer apply and
        // their box is both cleared and disabled.
        QTest::mouseClick(s.Voci->button(1), Qt::LeftButton);
        EXPECT_FALSE(s.ChkRiferimenti->isEnabled());
        EXPECT_FALSE(s.ChkRiferimenti->isChecked());
        s.BtnConfermaClick();
        return s.result();
    });
    EXPECT_TRUE(
        ListaDocumenti::ImportaRighe(nullptr, *archivio, dc->TabellaArticoliInFattura, &chiavi));
    // The rows of the first import remain, and the new one sums the two documents: 1 + 1 gives "A1
    // 2@10".
    EXPECT_EQ(Righe(), "Z9 2@10; A1 1@10; A1 1@10; A1 2@10; ");
    // An assertion and not an expectation, because the next line indexes the vector.
    ASSERT_EQ(chiavi.size(), 2u);
    EXPECT_EQ(chiavi[0].Denominazione, "Alfa");
}

TEST_F(Lista, TheWizardsImportGivesTheKeysOrNothing) {
    // The importer is a reusable callable: the same object is run twice, first cancelled and then
    // confirmed.
    const ListaDocumenti::TImportaRighe importa =
        ListaDocumenti::ImportatoreRighe(nullptr, *archivio);
    ScriptedUi ui;
    ui.AnswerModal(Finestra([](TFormListaDocumenti&) { return static_cast<int>(mrCancel); }));
    // Cancelling gives an empty optional, which a caller can tell apart from a list of keys.
    EXPECT_FALSE(importa(dc->TabellaArticoliInFattura).has_value());
    ui.AnswerModal(Finestra([](TFormListaDocumenti& f) {
          Clic(f, 2, 0);
          return Conferma(f);
      }))
        .AnswerModal([](QDialog& d) {
            dynamic_cast<TFormSceltaSommaArticoli&>(d).BtnConfermaClick();
            return static_cast<int>(mrOk);
        });
    const auto chiavi = importa(dc->TabellaArticoliInFattura);
    ASSERT_TRUE(chiavi.has_value());
    ASSERT_EQ(chiavi->size(), 1u);
    EXPECT_EQ((*chiavi)[0].Numero, 3);
    // Just one A1 row follows Z9, so the cancelled run added nothing.
    EXPECT_EQ(Righe(), "Z9 2@10; A1 1@10; ");
}

TEST_F(Lista, DocumentsModeWithReferencesInTheComment) {
    ScriptedUi ui;
    ui.AnswerModal(Finestra([](TFormListaDocumenti& f) {
          Clic(f, 1, 0);
          Clic(f, 3, 0);
          // Confirms through the first entry of the confirm button's menu, which asks for the
          // references; a plain press isn't used here.
          f.PopupConferma->actions()[0]->trigger();
          return f.result();
      }))
        .AnswerModal([](QDialog& d) {
            dynamic_cast<TFormSceltaSommaArticoli&>(d).BtnConfermaClick();
            return static_cast<int>(mrOk);
        });
    ASSERT_TRUE(ListaDocumenti::ImportaDocumenti(nullptr, *archivio, dc->TabellaClienteInFattura,
                                                 dc->TabellaArticoliInFattura, nullptr));
    TvekMemTable& t = dc->TabellaClienteInFattura;
    t.First();
    EXPECT_EQ(t.FieldByName("Denominazione")->AsString(), "alfa");
    // The date isn't carried over from the source documents, so it stays null in the new invoice.
    EXPECT_TRUE(t.FieldByName("Data")->IsNull());
    // The comment lists the numbers of the ticked documents, rows 1 and 3, in list order.
    EXPECT_EQ(t.FieldByName("Commenti")->AsString(), "Rif. FT 2, 4");
    // Z9 is gone: this mode replaces the invoice's rows, where the rows mode appends to them.
    EXPECT_EQ(Righe(), "A1 1@10; A1 1@10; ");
}

TEST_F(Lista, TheWindowIsLoadedBeforeItRunsSoAHeadlessRunListsTheDocuments) {
    ScriptedUi ui;
    // Nothing shows the window here: its lists must be there all the same.
    ui.AnswerModal([](QDialog& d) {
          auto& f = dynamic_cast<TFormListaDocumenti&>(d);
          // findText returns -1 when the text is missing, so zero or more means the year is
          // offered.
          EXPECT_GE(f.EditAnno->findText("2018"), 0);
          // Every year of the archive's range, with an index or not.
          EXPECT_EQ(S(f.EditAnno->itemText(0)), "2005");
          EXPECT_EQ(S(f.EditAnno->itemText(f.EditAnno->count() - 1)), "2099");
          f.EditAnno->setCurrentText("2018");
          EXPECT_EQ(f.NumElencati, 4);
          QTest::mouseClick(f.BtnSelezionaTutto, Qt::LeftButton);
          return Conferma(f);
      }).AnswerModal([](QDialog& d) {
        dynamic_cast<TFormSceltaSommaArticoli&>(d).BtnConfermaClick();
        return static_cast<int>(mrOk);
    });
    std::vector<TChiaveDocumento> chiavi;
    ASSERT_TRUE(ListaDocumenti::ImportaDocumenti(nullptr, *archivio, dc->TabellaClienteInFattura,
                                                 dc->TabellaArticoliInFattura, &chiavi));
    EXPECT_EQ(chiavi.size(), 4u);
}

TEST_F(Lista, RendersWithoutProblems) {
    // QPointer turns null if the form is destroyed elsewhere, so the delete at the end can't free
    // it twice.
    QPointer<TFormListaDocumenti> form = new TFormListaDocumenti(*archivio);
    form->FormShow();
    form->EditAnno->setCurrentText("2018");
    // The form is built directly and not through a mode's entry point, so the panels of the other
    // modes are hidden by hand.
    for (TPanel* p : {form->PnlStampaMultipla, form->PnlFE}) p->hide();
    form->InvertiSelezioneRiga();
    std::vector<std::pair<QWidget*, std::string>> forme = {{form, "lista"}};
    auto* scelta = new TFormSceltaSommaArticoli;
    auto* periodo = new TFormFiltraPeriodo;
    periodo->AnnoProposto = 2018;
    auto* cliente = new TFormFiltraCliente(dc->TabellaClienti);
    auto* pagato = new TFormFiltraPagato;
    forme.push_back({scelta, "aggregazione"});
    forme.push_back({periodo, "filtro_periodo"});
    forme.push_back({cliente, "filtro_cliente"});
    forme.push_back({pagato, "filtro_pagato"});
    for (auto& [finestra, nome] : forme) {
        // The list is tried at 1100x650 and 760x480, while the dialogs use their size hint for
        // both, so their narrow and wide renders have the same size.
        const QSize grande = nome == "lista" ? QSize(1100, 650) : finestra->sizeHint();
        const QSize stretta = nome == "lista" ? QSize(760, 480) : finestra->sizeHint();
        for (const auto& [size, png] :
             {std::pair{stretta, nome + "_narrow"}, std::pair{grande, nome + "_wide"}}) {
            // Problems are gathered into one string so that a failure prints them all at once,
            // with the render's name.
            std::string tutti;
            for (const std::string& p : RenderProblems(*finestra, size, png)) tutti += p + "\n";
            EXPECT_EQ(tutti, "") << png;
        }
    }
    // The casts give the braced list a single element type. The dialogs were created without a
    // parent, so nothing else deletes them.
    for (QWidget* w : {static_cast<QWidget*>(scelta), static_cast<QWidget*>(periodo),
                       static_cast<QWidget*>(cliente), static_cast<QWidget*>(pagato)})
        delete w;
    delete form.data();
}

}  // namespace
