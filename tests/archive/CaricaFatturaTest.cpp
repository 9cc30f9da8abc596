// The archive window through its widgets: tabs and years, the filters and their toggle rule,
// sorting by a column title, loading, deleting, recording a payment, rebuilding and
// renumbering, the list print and the exports, and its rendering.
#include "archive/CaricaFattura.h"
#include "tests/testkit/SuggerimentiRapidi.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTabBar>
#include <QTest>

#include <QProcess>
#include "Support/AnteprimaStampa.h"
#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "archive/FiltriArchivio.h"
#include "archive/ModificaNumerazione.h"
#include "documents/FileDocumento.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "tests/archive/Elenchi.h"
#include "tests/testkit/FormRender.h"

namespace {

// Fixture for the tests below: it opens the archive window on the documents set up by ElenchiTest,
// with the year 2018 chosen. Tests press the real buttons, tabs and menus, queue the answers to
// dialogs and messages in a ScriptedUi beforehand, then read the result from the window's list,
// the index tables or the files on disk.
class FinestraArchivio : public ElenchiTest {
protected:
    void SetUp() override {
        ElenchiTest::SetUp();
        // Taken before the window exists, so a later comparison with Mostrato() covers building
        // and showing it as well as what the test does.
        prima = Mostrato();
        form = new TFormCaricaFattura(*archivio);
        // Called directly, so the window goes through its opening steps without being run as a
        // modal dialog.
        form->FormShow();
        Anno(2018);
    }
    void TearDown() override {
        // The window was built on *archivio, so it goes before the base fixture is torn down. If
        // it has already been destroyed the QPointer is null, and deleting null does nothing.
        delete form.data();
        ElenchiTest::TearDown();
    }
    // Hides the base class's Anno, which stores documents instead of choosing a year; tests that
    // need that one must write ElenchiTest::Anno.
    void Anno(int anno) { form->EditAnno->setCurrentText(Q(IntToStr(anno))); }
    std::vector<std::string> Numeri() { return Valori(form->Elenco(), "Fattura"); }
    // Moves to the listed row of number `n` through the grid.
    void Seleziona(int n) {
        // The position of the number in the list is used as the grid row, so this relies on both
        // having the same order, also after a sort or a filter.
        const auto numeri = Numeri();
        const auto at = std::find(numeri.begin(), numeri.end(), IntToStr(n));
        // A failed assertion leaves this helper but not the calling test, which would carry on
        // with whatever row was selected before.
        ASSERT_NE(at, numeri.end()) << n;
        form->Grid->selectRow(static_cast<int>(at - numeri.begin()));
    }
    std::string prima;
    QPointer<TFormCaricaFattura> form;
};

TEST_F(FinestraArchivio, EveryControlHasItsQuickHintAndTheWindowItsAdvice) {
    // Reports each control by name as a failure of its own, so one run shows the whole set of
    // missing hints. The path is built by joining string literals, so ZV_HELPER_DIR must end with
    // a separator.
    for (const std::string& mancante : SuggerimentiMancanti(form, ZV_HELPER_DIR "Helper.ini"))
        ADD_FAILURE() << "no quick hint for " << mancante;
    EXPECT_TRUE(FileExists(ZV_HELPER_DIR "FormCaricaFattura.hpr"));
}

TEST_F(FinestraArchivio, TabsPerArchiveAndTheYearsThatHaveAnIndex) {
    std::vector<std::string> schede;
    for (int i = 0; i < form->Tabs->count(); ++i) schede.push_back(S(form->Tabs->tabText(i)));
    // The order matters beyond this test: other tests pick tabs by index, 0 for invoices and 1 for
    // quotes.
    EXPECT_EQ(schede, (std::vector<std::string>{"Fatture", "Preventivi", "Documenti di trasporto",
                                                "Fatture pro forma"}));
    int oggi = 0, m = 0, g = 0;
    DecodeDate(Date(), oggi, m, g);
    std::vector<std::string> anni;
    for (int i = 0; i < form->EditAnno->count(); ++i)
        anni.push_back(S(form->EditAnno->itemText(i)));
    // A year whose index is lost is offered too, so that it can be rebuilt.
    std::vector<std::string> attesi;
    // The range is fixed, 95 years from 2005 to 2099, and does not depend on which years hold
    // documents.
    for (int a = 2005; a <= 2099; ++a) attesi.push_back(IntToStr(a));
    EXPECT_EQ(anni, attesi);
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"1", "2", "3", "4"}));
    // Changing tab keeps the year: the quotes are looked up in 2018, where there are none, and the
    // one for Delta appears once 2017 is chosen.
    form->Tabs->setCurrentIndex(1);
    EXPECT_EQ(Numeri(), std::vector<std::string>{});
    Anno(2017);
    EXPECT_EQ(Valori(form->Elenco(), "Denominazione"), std::vector<std::string>{"Delta"});
    form->Tabs->setCurrentIndex(0);
    Anno(2019);
    EXPECT_EQ(Valori(form->Elenco(), "Denominazione"), std::vector<std::string>{"Gamma"});
    // A year without an index lists nothing and warns of nothing.
    if (oggi > 2019) {
        // No answer is queued, and the empty history below proves that no message was raised. The
        // guard on the year keeps the check away from years for which the fixture has documents.
        ScriptedUi ui;
        Anno(oggi);
        EXPECT_EQ(Numeri(), std::vector<std::string>{});
        EXPECT_EQ(ui.History().size(), 0u);
    }
    EXPECT_EQ(Mostrato(), prima);
}

// Answers the customer dialog with the last entry reading `nome` (nullptr: confirm untouched,
// "": cancel).
std::function<int(QDialog&)> Cliente(const char* nome) {
    // The returned handler stands in for the user: it receives the dialog, fills it in and returns
    // its modal result. The cast to a reference throws if a different dialog was opened, so a
    // wrong button cannot pass unnoticed. Only the pointer is captured, so `nome` must outlive the
    // handler, as string literals do.
    return [nome](QDialog& d) {
        auto& f = dynamic_cast<TFormFiltraCliente&>(d);
        f.FormShow();
        if (nome != nullptr && *nome == 0) return static_cast<int>(mrCancel);
        if (nome != nullptr) {
            // The loop does not stop at a match, so the last one wins. This is what reaches a
            // customer called "Tutti i clienti", whose name also stands at index 0 as the entry
            // for all customers. The check for an index above 0 rejects both that entry and a name
            // not found, which leaves -1.
            int voce = -1;
            for (int i = 0; i < f.EditDenominazione->count(); ++i)
                if (S(f.EditDenominazione->itemText(i)) == nome) voce = i;
            EXPECT_GT(voce, 0) << nome;
            f.EditDenominazione->setCurrentIndex(voce);
        }
        f.BtnConfermaClick();
        return f.result();
    };
}

TEST_F(FinestraArchivio, TheCustomerFilterMatchesExactlyAndCancellingClearsOnlyIt) {
    ScriptedUi ui;
    // Document 2 belongs to "alfa", so getting only number 1 shows that the comparison respects
    // case.
    ui.AnswerModal(Cliente("Alfa"));
    QTest::mouseClick(form->BtnFiltraCliente, Qt::LeftButton);
    EXPECT_EQ(Numeri(), std::vector<std::string>{"1"});
    EXPECT_TRUE(form->BtnFiltraCliente->isChecked());

    // A customer named like the first entry is a customer like any other.
    QTest::mouseClick(form->BtnFiltraCliente, Qt::LeftButton);  // raised: all
    EXPECT_EQ(Numeri().size(), 4u);
    ui.AnswerModal(Cliente("Tutti i clienti"));
    QTest::mouseClick(form->BtnFiltraCliente, Qt::LeftButton);
    EXPECT_EQ(Numeri(), std::vector<std::string>{"4"});

    // Confirming untouched keeps every customer with the button pressed.
    QTest::mouseClick(form->BtnFiltraCliente, Qt::LeftButton);
    ui.AnswerModal(Cliente(nullptr));
    QTest::mouseClick(form->BtnFiltraCliente, Qt::LeftButton);
    EXPECT_EQ(Numeri().size(), 4u);
    EXPECT_TRUE(form->BtnFiltraCliente->isChecked());

    // Period set, then a cancelled customer dialog: its button rises, the period stays.
    QTest::mouseClick(form->BtnFiltraCliente, Qt::LeftButton);
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormFiltraPeriodo&>(d);
        f.FormShow();
        // The dialog proposes the whole of the chosen year. With 1 February to 30 June entered
        // instead, document 1 of 1 January drops out, while 2 of 10 March and 3 of 1 June stay.
        EXPECT_EQ(S(f.EditDataStart->text()), "01/01/2018");
        EXPECT_EQ(S(f.EditDataStop->text()), "31/12/2018");
        f.EditDataStart->setText("01/02/2018");
        f.EditDataStop->setText("30/06/2018");
        f.BtnConfermaClick();
        return f.result();
    });
    QTest::mouseClick(form->BtnFiltraPeriodo, Qt::LeftButton);
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"2", "3"}));
    ui.AnswerModal(Cliente(""));
    QTest::mouseClick(form->BtnFiltraCliente, Qt::LeftButton);
    EXPECT_FALSE(form->BtnFiltraCliente->isChecked());
    EXPECT_TRUE(form->BtnFiltraPeriodo->isChecked());
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"2", "3"}));
    // Five dialogs were scripted and none is left over, so each press that should open one did so.
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(FinestraArchivio, APeriodEndingBeforeItStartsListsNothing) {
    ScriptedUi ui;
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormFiltraPeriodo&>(d);
        f.FormShow();
        // The limits are taken as typed and not swapped. In the right order the same two dates
        // would have listed documents 2 and 3.
        f.EditDataStart->setText("01/07/2018");
        f.EditDataStop->setText("01/02/2018");
        f.BtnConfermaClick();
        return f.result();
    });
    QTest::mouseClick(form->BtnFiltraPeriodo, Qt::LeftButton);
    EXPECT_TRUE(form->BtnFiltraPeriodo->isChecked());
    EXPECT_EQ(Numeri(), std::vector<std::string>{});
}

TEST_F(FinestraArchivio, WithoutCustomersTheCustomerListHoldsOnlyItsFirstEntry) {
    // Emptied before the dialog fills its list, so what remains is the entry the dialog adds by
    // itself.
    dc->TabellaClienti.EmptyTable();
    TFormFiltraCliente dialogo(dc->TabellaClienti);
    dialogo.FormShow();
    ASSERT_EQ(dialogo.EditDenominazione->count(), 1);
    EXPECT_EQ(S(dialogo.EditDenominazione->itemText(0)), "Tutti i clienti");
    // The first entry means no filter and gives an empty optional, not its caption as a customer
    // name.
    EXPECT_FALSE(dialogo.Cliente().has_value());
    // A name typed by hand is a customer filter.
    dialogo.EditDenominazione->setEditText("Omega");
    EXPECT_EQ(dialogo.Cliente(), std::optional<std::string>("Omega"));
}

TEST_F(FinestraArchivio, PaymentAndEInvoiceFiltersAndTheYearResetsThem) {
    ScriptedUi ui;
    // Builds a handler for the paid filter with the box ticked or not. Both states are real
    // filters: unticked lists the unpaid documents 2, 3 and 4, ticked lists the paid document 1.
    auto pagato = [](bool spunta) {
        return [spunta](QDialog& d) {
            auto& f = dynamic_cast<TFormFiltraPagato&>(d);
            f.CbPagato->setChecked(spunta);
            f.BtnConfermaClick();
            return f.result();
        };
    };
    ui.AnswerModal(pagato(false));
    QTest::mouseClick(form->BtnFiltraPagato, Qt::LeftButton);
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"2", "3", "4"}));
    // Releases the button so that the next click presses it again and opens the dialog; without
    // this the second answer would not be used where intended.
    QTest::mouseClick(form->BtnFiltraPagato, Qt::LeftButton);
    ui.AnswerModal(pagato(true));
    QTest::mouseClick(form->BtnFiltraPagato, Qt::LeftButton);
    EXPECT_EQ(Numeri(), std::vector<std::string>{"1"});
    QTest::mouseClick(form->BtnFiltraPagato, Qt::LeftButton);
    // Cancelling must leave no trace: the button comes up again and the full list of four returns.
    ui.AnswerModal([](QDialog&) { return static_cast<int>(mrCancel); });
    QTest::mouseClick(form->BtnFiltraPagato, Qt::LeftButton);
    EXPECT_FALSE(form->BtnFiltraPagato->isChecked());
    EXPECT_EQ(Numeri().size(), 4u);

    // The menu entries set this filter without a click on its button, yet the button must show as
    // pressed. Picking the other entry replaces the choice instead of adding to it: first 1, 2 and
    // 4, then 3 alone, with one entry checked.
    form->PopupFE->actions()[1]->trigger();  // "Fatture standard"
    EXPECT_TRUE(form->BtnFiltraElettronica->isChecked());
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"1", "2", "4"}));
    form->PopupFE->actions()[0]->trigger();
    EXPECT_EQ(Numeri(), std::vector<std::string>{"3"});
    EXPECT_TRUE(form->PopupFE->actions()[0]->isChecked());
    EXPECT_FALSE(form->PopupFE->actions()[1]->isChecked());
    EXPECT_FALSE(form->BtnFiltraPeriodo->isChecked());

    // Goes to another year and back, because choosing the year already shown would change nothing
    // and so reset nothing.
    Anno(2019);
    Anno(2018);
    EXPECT_FALSE(form->BtnFiltraElettronica->isChecked());
    EXPECT_EQ(Numeri().size(), 4u);
}

TEST_F(FinestraArchivio, ATitleClickSortsAndLaterRefreshesKeepTheOrder) {
    ClickTitolo(*form->Grid, "TotaleDocumento");
    EXPECT_EQ(form->CampoOrdinamento, "TotaleDocumento");
    // Differs from number order, so a sort that was lost later would show up in the next lists.
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"3", "4", "1", "2"}));
    ScriptedUi ui;
    // Confirms without touching the box, which gives the unpaid documents. Number 1 leaves the
    // sorted list 3, 4, 1, 2 and the rest keep their places as 3, 4, 2.
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormFiltraPagato&>(d);
        f.BtnConfermaClick();
        return f.result();
    });
    QTest::mouseClick(form->BtnFiltraPagato, Qt::LeftButton);
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"3", "4", "2"}));
    // "Ordinamento Standard" with the period button up: the whole year, in number order again,
    // and later refreshes keep that order.
    QTest::mouseClick(form->BtnRipristinaOrdinamento, Qt::LeftButton);
    // Resetting the order leaves the paid filter pressed, so number 1 is still absent here. It
    // comes back after the change of year below, which lifts the filters.
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(form->CampoOrdinamento, "");
    Anno(2019);
    Anno(2018);
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"1", "2", "3", "4"}));
    // Upper and lower case sort together here. A plain byte order would put "alfa" last, behind
    // "Tutti i clienti".
    ClickTitolo(*form->Grid, "Denominazione");
    EXPECT_EQ(Valori(form->Elenco(), "Denominazione"),
              (std::vector<std::string>{"alfa", "Alfa", "Beta", "Tutti i clienti"}));
}

TEST_F(FinestraArchivio, LoadingShowsTheDocumentAndClosesTheWindow) {
    std::vector<std::string> mostrati;
    // The archive reports the loaded document through this callback. Number and suffix are joined
    // without a space, so an empty suffix gives "2 alfa ..." and a filled one would show straight
    // after the 2.
    archivio->VisualizzaDocumento = [&](int n, const std::string& m, const std::string& d,
                                        TDateTime data) {
        mostrati.push_back(IntToStr(n) + m + " " + d + " " + DateToStr(data));
    };
    Seleziona(2);
    // Document 2 is unpaid, and its missing payment date must appear as an empty field, not as a
    // zero date.
    EXPECT_EQ(S(form->EditDataPagamento->text()), "");
    QTest::mouseClick(form->BtnCarica, Qt::LeftButton);
    EXPECT_EQ(mostrati, std::vector<std::string>{"2 alfa 10/03/2018"});
    EXPECT_EQ(form->result(), static_cast<int>(mrOk));
    // The callback alone would not prove a load; the header table must also hold the customer of
    // the chosen document.
    EXPECT_EQ(dc->TabellaClienteInFattura.FieldByName("Denominazione")->AsString(), "alfa");
}

TEST_F(FinestraArchivio, DeletingAsksAndTakesTheDocumentOutOfListIndexAndFolder) {
    ScriptedUi ui;
    // The answer is queued before the click, since the question is asked and answered while the
    // click is being handled.
    ui.AnswerMessage(IDYES);
    Seleziona(3);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_EQ(ui.History().at(0).text, "Si desidera eliminare il documento selezionato?");
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_FALSE(FileExists(CartellaFT() + "Doc3 - Beta (1-6-2018).zvt"));
    // Loads the year again, so that the check covers the stored index and not just the list in the
    // window, which was already right above.
    archivio->CaricaElencoDocumenti(2018);
    EXPECT_EQ(Colonna(dc->TabellaFatture, "Fattura"), (std::vector<std::string>{"1", "2", "4"}));
    // Refusing must change nothing: the three documents left by the first deletion are still
    // there.
    ui.AnswerMessage(IDNO);
    Seleziona(1);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_EQ(Numeri().size(), 3u);
}

// One answer to the question and its outcome. `nome` becomes part of the test name, so it must be
// unique and made of letters and digits.
struct CasoApplica {
    const char* nome;
    int risposta;      // to "MsgQst.ResetPaymentDate"
    const char* data;  // the payment date afterwards, everywhere
};
// FinestraArchivio already descends from the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class Applica : public FinestraArchivio, public testing::WithParamInterface<CasoApplica> {};

TEST_P(Applica, UntickingAPaidRowAsksAboutTheDateAndReachesIndexAndFile) {
    const CasoApplica& c = GetParam();
    ScriptedUi ui;
    ui.AnswerMessage(c.risposta);
    Seleziona(1);
    // Makes sure the row starts out paid and dated; on an unpaid row the steps below would prove
    // nothing.
    EXPECT_TRUE(form->CbPagato->isChecked());
    EXPECT_EQ(S(form->EditDataPagamento->text()), "11/01/2018");
    form->CbPagato->setChecked(false);
    QTest::mouseClick(form->BtnApplica, Qt::LeftButton);
    // Unticking and applying together raise exactly one question. The flag is cleared whatever the
    // answer, which decides only about the date.
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().text, "Si desidera azzerare anche la data di pagamento?");
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Conferma azzeramento data");
    EXPECT_FALSE(form->Elenco().FieldByName("Pagato")->AsBoolean());
    EXPECT_EQ(form->Elenco().FieldByName("DataPagamento")->AsString(), c.data);

    archivio->CaricaElencoDocumenti(2018);
    // Also moves TabellaFatture to the row of document 1, which the field reads below depend on.
    ASSERT_TRUE(archivio->TrovaDocumento(1, ""));
    EXPECT_FALSE(dc->TabellaFatture.FieldByName("Pagato")->AsBoolean());
    EXPECT_EQ(dc->TabellaFatture.FieldByName("DataPagamento")->AsString(), c.data);

    // The saved file is unpacked into a folder of its own and read into local tables. Loading it
    // through the archive would overwrite the shown document and spoil the comparison at the end.
    const std::string cartella = CartellaTempDocumenti() + "Verifica/";
    ASSERT_TRUE(EstraiFileFattura(CartellaFT() + "Doc1 - Alfa (1-1-2018).zvt", cartella));
    TvekMemTable testata;
    testata.LoadFromFileViaFormat(cartella + MEMBRO_CLIENTE, &dc->SaveFormat);
    // Opened only when loading has left the table closed, so the rows just read are not disturbed.
    if (!testata.Active()) testata.Open();
    testata.First();
    EXPECT_FALSE(testata.FieldByName("Pagato")->AsBoolean());
    EXPECT_EQ(testata.FieldByName("DataPagamento")->AsString(), c.data);
    TvekMemTable righe;
    righe.LoadFromFileViaFormat(cartella + MEMBRO_ARTICOLI, &dc->SaveFormat);
    if (!righe.Active()) righe.Open();
    // Applying rewrites the stored document for the sake of its header, so its item rows must
    // still be there afterwards.
    EXPECT_EQ(Colonna(righe, "Nome"), std::vector<std::string>{"A1"});
    // The shown document was never loaded over.
    EXPECT_EQ(Mostrato(), prima);
}

INSTANTIATE_TEST_SUITE_P(Casi, Applica,
                         testing::Values(CasoApplica{"NoKeepsTheDate", IDNO, "11/01/2018"},
                                         CasoApplica{"YesClearsIt", IDYES, ""}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(FinestraArchivio, ApplyingToARowTheIndexNoLongerHoldsSaysSo) {
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    // The row is selected first and then removed from the index alone. The window's own list still
    // shows it, so the change is applied to a document the index cannot find.
    Seleziona(2);
    ASSERT_TRUE(archivio->TrovaDocumento(2, ""));
    dc->TabellaFatture.Delete();
    form->CbPagato->setChecked(true);
    form->EditDataPagamento->setText("05/04/2018");
    QTest::mouseClick(form->BtnApplica, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text, "Non è stato possibile salvare i dati del documento indicato");
}

TEST_F(FinestraArchivio, RebuildAndRenumberingRefreshTheList) {
    ScriptedUi ui;
    // The index loses a row; the rebuild finds it again in the folder.
    ASSERT_TRUE(archivio->TrovaDocumento(2, ""));
    // Deletes the current row, which TrovaDocumento has just set. The index must then be saved, or
    // the refresh could bring the row back from disk and the rebuild would have nothing to
    // recover.
    dc->TabellaFatture.Delete();
    archivio->SalvaElencoCorrente(2018);
    form->TabsChange();
    EXPECT_EQ(Numeri().size(), 3u);
    // Two messages come in turn and the answers are used in this order: yes to the question, then
    // OK to the notice that follows.
    ui.AnswerMessage(IDYES).AnswerMessage(IDOK);
    QTest::mouseClick(form->BtnRicostruisciArchivio, Qt::LeftButton);
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"1", "2", "3", "4"}));

    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormModificaNumerazione&>(d);
        // Numbers 3 to 4 are raised by 10 and become 13 and 14; 1 and 2 lie outside the range and
        // stay.
        f.EditS_NumeroInizio->setValue(3);
        f.EditS_NumeroFine->setValue(4);
        f.EditS_Rettifica->setValue(10);
        f.BtnConfermaClick();
        return f.result();
    });
    QTest::mouseClick(form->BtnRinumerazione, Qt::LeftButton);
    EXPECT_EQ(Numeri(), (std::vector<std::string>{"1", "2", "13", "14"}));
}

TEST_F(FinestraArchivio, TheListPrintsThroughItsTemplate) {
    // Puts the print template in the shared folder before the print is started.
    CopyFile(AppDir() + "Default/Documenti.frf", SharedSubDir("Default") + "Documenti.frf", false);
    const std::string pdf = dir_.File("elenco.pdf");
    ScriptedUi ui;
    // Acts inside the preview, exporting from it to PDF. The export asks for a file name, which is
    // the answer queued below, so both must be in place before the menu entry is triggered.
    ui.AnswerModal([](QDialog& d) {
        dynamic_cast<TFormAnteprimaStampa&>(d).Esporta(TFormAnteprimaStampa::PdfStandard);
        return static_cast<int>(mrOk);
    });
    ui.AnswerFile(pdf);
    form->PopupStampa->actions()[0]->trigger();
    ASSERT_TRUE(FileExists(pdf));
    // Needs the pdftotext program on the search path; if it cannot start, the wait fails and so
    // does the test. The final "-" sends the text to standard output, where it is read back.
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", QString::fromUtf8(pdf.c_str()), "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    ASSERT_EQ(pdftotext.exitCode(), 0);
    const std::string testo = pdftotext.readAllStandardOutput().toStdString();
    // Samples of the title, a column heading, the rows, a date and an amount with a decimal comma.
    // On failure the whole extracted text is printed, to show what the page did contain.
    for (const char* atteso :
         {"Archivio Fatture", "Denominazione", "Tutti i clienti", "Beta", "10/03/2018", "465,00"})
        EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
}

TEST_F(FinestraArchivio, TheCsvExportWritesTheListedRows) {
    ScriptedUi ui;
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormFiltraPagato&>(d);
        // The paid filter leaves document 1 alone, so the whole file can be compared with a single
        // line.
        f.CbPagato->setChecked(true);
        f.BtnConfermaClick();
        return f.result();
    });
    QTest::mouseClick(form->BtnFiltraPagato, Qt::LeftButton);
    const std::string csv = dir_.File("elenco.csv");
    ui.AnswerFile(csv);
    form->PopupEsportaTabella->actions()[0]->trigger();
    ASSERT_TRUE(FileExists(csv));
    // Read as raw bytes so that the line ending counts too. The file has no heading line; values
    // are quoted even when empty, and the row ends with a carriage return and a line feed.
    const std::string byte = ReadFileBytes(csv);
    // The list's fields in order, the total as printed last.
    EXPECT_EQ(
        byte,
        "\"1\",\"\",\"01/01/2018\",\"Alfa\",\"\",\"\",\"\",\"100\",\"\",\"\",\"\",\"\",\"\",\"\","
        "\"True\",\"11/01/2018\",\"FT\",\"False\",\"False\",\"100\",\"\",\"\",\"\",\"\","
        "\"100\",\"\",\"\",\"\",\"False\",\"\",\"100\"\r\n");
}

TEST_F(FinestraArchivio, OpeningWithTheShownDocumentLeavesItsTablesAlone) {
    ScriptedUi ui;
    ui.AnswerModal(Cliente("Alfa"));
    QTest::mouseClick(form->BtnFiltraCliente, Qt::LeftButton);
    // Filtering, sorting and changing tab each refresh the list, and none of them may touch the
    // document being edited.
    ClickTitolo(*form->Grid, "Data");
    form->Tabs->setCurrentIndex(1);
    form->Tabs->setCurrentIndex(0);
    EXPECT_EQ(Mostrato(), prima);
}

TEST_F(FinestraArchivio, ADocumentOutOfDateOrderIsReportedOnLoadingNotOnFiltering) {
    // Number 5 is dated 1 May, earlier than number 3 of 1 June, which breaks the rule that dates
    // do not go back as numbers rise.
    ElenchiTest::Anno(2018, "FATTURA", {{5, "Beta", EncodeDate(2018, 5, 1), 1}});
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    form->TabsChange();
    ASSERT_EQ(ui.History().size(), 1u);
    const std::string avviso =
        "Esistono documenti che non rispettano la sequenza cronologica di emissione (5)";
    EXPECT_EQ(ui.Last().text, avviso);
    // The warning also stays readable in the window once the message has been closed.
    EXPECT_EQ(S(form->LabelInfo->text()), avviso);
    // A filter refreshes the list as well, but the count stays at one: the warning belongs to
    // loading and must not return with each filter.
    form->PopupFE->actions()[1]->trigger();
    EXPECT_EQ(ui.History().size(), 1u);
}

TEST_F(FinestraArchivio, RendersWithoutProblems) {
    // A selected row fills the payment fields, so they are drawn with content.
    Seleziona(3);
    for (const auto& [size, png] : {std::pair{QSize(760, 480), std::string("archivio_narrow")},
                                    std::pair{QSize(1200, 700), std::string("archivio_wide")}}) {
        std::string tutti;
        // Problems are gathered into one text for each size, so a failure lists them together
        // under the name of its picture.
        for (const std::string& p : RenderProblems(*form, size, png)) tutti += p + "\n";
        EXPECT_EQ(tutti, "") << png;
    }
}

}  // namespace
