/*
 * Drives the notes pane of the main window the way a user would: a test fills the edit fields or
 * appends rows to the notes table, calls the window's click handlers, then compares the table, the
 * list rows and the image indexes. Tests that select a row or read the alarms first call
 * AggiornaElencoAppunti, which rebuilds both from the table. Time comes from a member variable, so
 * alarms are checked by moving it and ticking them by hand instead of waiting. Dialogs and
 * messages are answered by a ScriptedUi, whose answers must be queued before the call that opens
 * them. The document tests add one invoice record whose own note joins the list.
 */
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QListWidget>
#include <cmath>

#include "Support/Settings.h"
#include "documents/ChiaveDocumento.h"
#include "mainwindow/Promemoria.h"
#include "mainwindow/SelezioneData.h"
#include "platform/base/DateTime.h"
#include "tests/mainwindow/Finestra.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// The notes pane on a window with a fixed clock: today is 15/05/2024, 10:00.
class AppuntiTest : public FinestraTest {
protected:
    // The order matters: the data side is created before the window, and the clock can be replaced
    // only once the window exists, so a time read while it is being built does not come from
    // adesso.
    void SetUp() override {
        FinestraTest::SetUp();
        Crea();
        // A date counts whole days and a time is a fraction of a day, so the two add up to one
        // moment: 10:00 adds 10/24, about 0.4167.
        adesso = EncodeDate(2024, 5, 15) + EncodeTime(10, 0, 0, 0);
        CreaFinestra();
        // The lambda reads adesso at each call, so a test moves the window's clock by assigning
        // the member.
        finestra->Orologio = [this] { return adesso; };
    }
    // Writes the row straight to the table, past the pane's button and its format checks, so a
    // test can store dates already gone or any lead time. The memo is built from the title, so two
    // notes of one title also share their memo and differ just in the other fields.
    void Nota(const char* titolo, TDateTime data, TDateTime ora, bool allarme, int ore = 0,
              int minuti = 0, int priorita = 0) {
        TDataSet& t = dc->TabellaAppunti;
        t.Append();
        t.FieldByName("Appunto")->SetAsString(titolo);
        t.FieldByName("MemoAppunto")->SetAsString(std::string("Testo di ") + titolo);
        t.FieldByName("Priorita")->SetAsInteger(priorita);
        t.FieldByName("DataScadenza")->SetAsDateTime(data);
        t.FieldByName("OraScadenza")->SetAsDateTime(ora);
        t.FieldByName("Allarme")->SetAsBoolean(allarme);
        t.FieldByName("OrePreavviso")->SetAsInteger(ore);
        t.FieldByName("MinutiPreavviso")->SetAsInteger(minuti);
        t.Post();
    }
    // Reads the list widget in display order, so a comparison checks the sorting as well as the
    // content.
    std::vector<std::string> Righe() {
        std::vector<std::string> r;
        for (int i = 0; i < finestra->ElencoAppunti->count(); ++i)
            r.push_back(S(finestra->ElencoAppunti->item(i)->text()));
        return r;
    }
    // Moving the current row from code is not a click in Qt, so the click handler is called here
    // to load the note into the edit fields.
    void Seleziona(int riga) {
        finestra->ElencoAppunti->setCurrentRow(riga);
        finestra->ElencoAppuntiClick();
    }
    TDateTime adesso = 0;
};

// With the alarm box left off, the due date and time come from the clock and both lead fields are
// stored as zero.
TEST_F(AppuntiTest, NoteWithoutAlarmTakesTodayAndTheCurrentTime) {
    finestra->EditS_Appunto->setText("Telefonare");
    finestra->EditS_MemoAppunto->setPlainText("Al commercialista");
    // The combo index itself is what gets stored, and the same 2 comes back below as the row's
    // image index.
    finestra->EditI_Priorita->setCurrentIndex(2);
    finestra->BtnAggiungiAppuntoClick();
    TDataSet& t = dc->TabellaAppunti;
    ASSERT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_EQ(t.FieldByName("DataScadenza")->AsDateTime(), EncodeDate(2024, 5, 15));
    // A time held as a fraction beside a day number can lose its last bits, so it is compared with
    // a tolerance: 1e-9 of a day is under a tenth of a millisecond.
    EXPECT_NEAR(t.FieldByName("OraScadenza")->AsDateTime(), EncodeTime(10, 0, 0, 0), 1e-9);
    EXPECT_EQ(t.FieldByName("OrePreavviso")->AsInteger(), 0);
    EXPECT_EQ(t.FieldByName("MinutiPreavviso")->AsInteger(), 0);
    EXPECT_EQ(t.FieldByName("Priorita")->AsInteger(), 2);
    EXPECT_EQ(Righe(), std::vector<std::string>{"Telefonare"});
    EXPECT_EQ(finestra->IndiciImmagini(), std::vector<int>{2});
    // Saved at once, under the table's own name.
    EXPECT_TRUE(FileExists(Shared() + "Data/Appunti.DAT"));
}

TEST_F(AppuntiTest, EmptyTitleStoresNothing) {
    // Three blanks, not an empty field: a title made of white space counts as no title.
    finestra->EditS_Appunto->setText("   ");
    finestra->BtnAggiungiAppuntoClick();
    EXPECT_EQ(dc->TabellaAppunti.RecordCount(), 0);
}

TEST_F(AppuntiTest, PriorityLeftEmptyIsStoredAsMinusOneWithoutImage) {
    finestra->EditS_Appunto->setText("Senza priorità");
    // Index -1 is how Qt says that nothing is chosen. It must be stored as it is, because 0 is a
    // real priority with an image of its own.
    finestra->EditI_Priorita->setCurrentIndex(-1);
    finestra->BtnAggiungiAppuntoClick();
    dc->TabellaAppunti.First();
    EXPECT_EQ(dc->TabellaAppunti.FieldByName("Priorita")->AsInteger(), -1);
    EXPECT_EQ(finestra->IndiciImmagini(), std::vector<int>{-1});
}

// One refused input: the three texts typed into the due fields and the message expected for them.
// The name becomes the suffix of the test's name, so it must be unique and made of letters and
// digits.
struct FormatoCase {
    const char* name;
    const char* data;
    const char* ora;
    const char* preavviso;
    const char* errore;
};

// Takes the fixture from AppuntiTest and only the parameter access from WithParamInterface, which
// avoids a second testing::Test base.
class VerificaAppuntoTest : public AppuntiTest, public testing::WithParamInterface<FormatoCase> {};

TEST_P(VerificaAppuntoTest, BadDueFieldsAreRefused) {
    const FormatoCase& c = GetParam();
    finestra->EditS_Appunto->setText("Scadenza");
    finestra->EditB_Allarme->setChecked(true);
    // Setting the box from code does not run its click handler, which is what enables the due
    // fields.
    finestra->EditB_AllarmeClick();
    finestra->EditS_DataScadenza->setText(c.data);
    finestra->EditS_OraScadenza->setText(c.ora);
    finestra->EditS_Preavviso->setText(c.preavviso);
    ScriptedUi ui;
    // Queued before the click because the message opens inside the handler.
    ui.AnswerMessage(IDOK);
    finestra->BtnAggiungiAppuntoClick();
    EXPECT_EQ(ui.Last().text, c.errore);
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Errore formato");
    // The check must come before the write: a refused note leaves no half-filled record behind.
    EXPECT_EQ(dc->TabellaAppunti.RecordCount(), 0);
}

// Each case spoils one field and leaves the other two valid, so the message proves which check
// refused it: day 32 and month 13 for the date, hour 25 and minute 99 for the time, 99 minutes for
// the lead. Times are typed with a dot, as in 10.30.
INSTANTIATE_TEST_SUITE_P(Casi, VerificaAppuntoTest,
                         testing::Values(FormatoCase{"Date", "32/13/2024", "10.30", "00.30",
                                                     "La data indicata non è in un formato valido"},
                                         FormatoCase{"Time", "15/05/2024", "25.99", "00.30",
                                                     "L'ora indicata non è in un formato valido"},
                                         FormatoCase{
                                             "Lead", "15/05/2024", "10.30", "99.99",
                                             "Il preavviso indicato non è in un formato valido"}),
                         [](const testing::TestParamInfo<FormatoCase>& i) { return i.param.name; });

// The title is no key: the selected row must lead to its own record. Row 1 is the note of 2 May,
// so the change goes to the second record and the delete leaves the one of 1 May.
TEST_F(AppuntiTest, TwoNotesOfOneTitleAreKeptApart) {
    Nota("Doppio", EncodeDate(2024, 5, 1), 0, false);
    Nota("Doppio", EncodeDate(2024, 5, 2), 0, false);
    finestra->AggiornaElencoAppunti();
    Seleziona(1);
    EXPECT_EQ(S(finestra->EditS_MemoAppunto->toPlainText()), "Testo di Doppio");
    // Both memos read the same, so the date is what shows that the second note was loaded.
    EXPECT_EQ(S(finestra->EditS_DataScadenza->text()), "02/05/2024");
    finestra->EditS_MemoAppunto->setPlainText("Cambiato");
    finestra->BtnModificaAppuntoClick();
    dc->TabellaAppunti.First();
    EXPECT_EQ(dc->TabellaAppunti.FieldByName("MemoAppunto")->AsString(), "Testo di Doppio");
    dc->TabellaAppunti.Next();
    EXPECT_EQ(dc->TabellaAppunti.FieldByName("MemoAppunto")->AsString(), "Cambiato");
    // Selected again, so that the delete does not depend on whether the change kept the current
    // row.
    Seleziona(1);
    finestra->BtnEliminaAppuntoClick();
    ASSERT_EQ(dc->TabellaAppunti.RecordCount(), 1);
    dc->TabellaAppunti.First();
    EXPECT_EQ(dc->TabellaAppunti.FieldByName("DataScadenza")->AsDateTime(), EncodeDate(2024, 5, 1));
}

TEST_F(AppuntiTest, ModifyOrDeleteWithNothingSelectedDoesNothing) {
    Nota("Unica", EncodeDate(2024, 5, 1), 0, false);
    finestra->AggiornaElencoAppunti();
    finestra->ElencoAppunti->setCurrentRow(-1);
    // A valid title is typed, so the missing selection is the one thing left that can stop the
    // change.
    finestra->EditS_Appunto->setText("Altro");
    finestra->BtnModificaAppuntoClick();
    finestra->BtnEliminaAppuntoClick();
    ASSERT_EQ(dc->TabellaAppunti.RecordCount(), 1);
    dc->TabellaAppunti.First();
    EXPECT_EQ(dc->TabellaAppunti.FieldByName("Appunto")->AsString(), "Unica");
}

// The comparison is strict: with 10 May chosen, the note of the 9th goes while those of the 10th
// and 11th stay.
TEST_F(AppuntiTest, DeleteOlderKeepsTheChosenDay) {
    Nota("Nove", EncodeDate(2024, 5, 9), 0, false);
    Nota("Dieci", EncodeDate(2024, 5, 10), 0, false);
    Nota("Undici", EncodeDate(2024, 5, 11), 0, false);
    finestra->AggiornaElencoAppunti();
    ScriptedUi ui;
    // Runs in place of the user while the date window is open: it picks the day, presses the
    // confirm button and hands back the result that the button set. The question about deleting
    // follows, so its answer is queued second.
    ui.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormSelezioneData&>(d);
        f.GrigliaCalendario->setSelectedDate(QDate(2024, 5, 10));
        f.BtnConfermaClick();
        return f.result();
    });
    ui.AnswerMessage(IDYES);
    finestra->PopEliminaVecchiClick();
    EXPECT_EQ(ui.Last().text,
              "Sicuri di voler eliminare tutti gli appunti precedenti il 10/05/2024?");
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(Righe(), (std::vector<std::string>{"Dieci", "Undici"}));
}

TEST_F(AppuntiTest, DeleteOlderWithTheDateWindowCancelledAsksNothing) {
    Nota("Nove", EncodeDate(2024, 5, 9), 0, false);
    ScriptedUi ui;
    // No message answer is queued, because cancelling the date window must end the command before
    // the question.
    ui.AnswerModal([](QDialog& d) {
        static_cast<TFormSelezioneData&>(d).BtnAnnullaClick();
        return d.result();
    });
    finestra->PopEliminaVecchiClick();
    EXPECT_EQ(dc->TabellaAppunti.RecordCount(), 1);
}

TEST_F(AppuntiTest, DeleteAllAsksFirst) {
    Nota("Uno", EncodeDate(2024, 5, 9), 0, false);
    Nota("Due", EncodeDate(2024, 5, 9), 0, false);
    ScriptedUi ui;
    // Answers are used in the order queued: No for the first call, which must leave both notes,
    // then Yes for the second.
    ui.AnswerMessage(IDNO).AnswerMessage(IDYES);
    finestra->PopEliminaTuttiClick();
    EXPECT_EQ(dc->TabellaAppunti.RecordCount(), 2);
    finestra->PopEliminaTuttiClick();
    EXPECT_EQ(dc->TabellaAppunti.RecordCount(), 0);
    EXPECT_EQ(ui.Last().text, "Sicuri di voler eliminare tutti gli appunti?");
}

// The values are chosen so that title, priority and date each give a different order, and none of
// them is the order of insertion (Beta, Alfa, Gamma). A sort that did nothing or used the wrong
// field would show.
TEST_F(AppuntiTest, SortsByTheChosenFields) {
    Nota("Beta", EncodeDate(2024, 5, 9), 0, false, 0, 0, 2);
    Nota("Alfa", EncodeDate(2024, 5, 11), 0, false, 0, 0, 0);
    Nota("Gamma", EncodeDate(2024, 5, 10), 0, false, 0, 0, 1);
    finestra->OrdinaAppunti("Appunto");
    EXPECT_EQ(Righe(), (std::vector<std::string>{"Alfa", "Beta", "Gamma"}));
    finestra->OrdinaAppunti("Priorita");
    EXPECT_EQ(Righe(), (std::vector<std::string>{"Alfa", "Gamma", "Beta"}));
    finestra->OrdinaAppunti("DataScadenza");
    EXPECT_EQ(Righe(), (std::vector<std::string>{"Beta", "Gamma", "Alfa"}));
}

TEST_F(AppuntiTest, LeadTimeArmsTwoAlarmsThatShowTheDueTimeAndRebuildsFireOnce) {
    GetConfigurazione()->WriteBool("Interfaccia", "AvvisoAllarmi", true);
    // The flag written above takes effect in the program's settings through this reload.
    LoadSettings();
    // Due at 10:30 with a lead of 30 minutes gives a warning at 10:00, exactly the current time: a
    // moment equal to now is still armed.
    Nota("Riunione", EncodeDate(2024, 5, 15), EncodeTime(10, 30, 0, 0), true, 0, 30, 1);
    finestra->AggiornaElencoAppunti();
    finestra->AggiornaElencoAppunti();
    finestra->AggiornaElencoAppunti();
    // Three rebuilds leave two alarms, not six: each rebuild replaces the earlier ones.
    ASSERT_EQ(finestra->Allarmi().size(), 2u);
    for (const auto& a : finestra->Allarmi()) {
        // Ora is the due time on the warning too, so both windows say 10:30 although one opens at
        // 10:00.
        EXPECT_NEAR(a->Ora, EncodeTime(10, 30, 0, 0), 1e-9);
        EXPECT_TRUE(a->Allarme->Active());
    }
    ScriptedUi ui;
    std::vector<std::string> ore;
    // Shared by both windows. It records the time shown, so the length of ore also counts the
    // windows, and checks that priority 1 shows the yellow image and hides the green one.
    auto risposta = [&](QDialog& d) {
        auto& p = static_cast<TFormPromemoria&>(d);
        ore.push_back(S(p.LabelOra->text()));
        EXPECT_FALSE(p.ImmagineGiallo->isHidden());
        EXPECT_TRUE(p.ImmagineVerde->isHidden());
        EXPECT_EQ(S(p.Testo->toPlainText()), "Riunione - Testo di Riunione");
        return int(mrOk);
    };
    // 10:00, the warning; 10:30, the due moment.
    ui.AnswerModal(risposta);
    // Every alarm is ticked but a single answer is queued: at 10:00 the warning alone may fire.
    for (const auto& a : finestra->Allarmi()) a->Allarme->TimerTick();
    adesso = EncodeDate(2024, 5, 15) + EncodeTime(10, 30, 0, 0);
    ui.AnswerModal(risposta);
    for (const auto& a : finestra->Allarmi()) a->Allarme->TimerTick();
    // At 10:35 both alarms have fired, so another tick must open nothing and ore must stay at two
    // entries.
    adesso += EncodeTime(0, 5, 0, 0);
    for (const auto& a : finestra->Allarmi()) a->Allarme->TimerTick();
    EXPECT_EQ(ore, (std::vector<std::string>{TimeToStr(EncodeTime(10, 30, 0, 0)),
                                             TimeToStr(EncodeTime(10, 30, 0, 0))}));
}

TEST_F(AppuntiTest, MomentsAlreadyPastAreNeverArmed) {
    // Due at 9:00 today: gone. Due at 10:20 with a lead of one hour: only the due moment.
    Nota("Passata", EncodeDate(2024, 5, 15), EncodeTime(9, 0, 0, 0), true);
    Nota("Preavviso passato", EncodeDate(2024, 5, 15), EncodeTime(10, 20, 0, 0), true, 1, 0);
    // Tomorrow's note is not past, yet it gets no alarm today either.
    Nota("Domani", EncodeDate(2024, 5, 16), EncodeTime(11, 0, 0, 0), true);
    Nota("Senza allarme", EncodeDate(2024, 5, 15), EncodeTime(11, 0, 0, 0), false);
    finestra->AggiornaElencoAppunti();
    ASSERT_EQ(finestra->Allarmi().size(), 1u);
    EXPECT_EQ(finestra->Allarmi()[0]->Titolo, "Preavviso passato");
    // AlarmTime is compared with a bare time of day, without the date. The tolerance of 1e-6 of a
    // day is a little under a tenth of a second.
    EXPECT_NEAR(finestra->Allarmi()[0]->Allarme->AlarmTime(), EncodeTime(10, 20, 0, 0), 1e-6);
}

TEST_F(AppuntiTest, BalloonInsteadOfAWindowAndNothingWhenOff) {
    // Due exactly now and without lead: the warning and the due moment coincide, and still two
    // alarms are armed, one for each half of this test.
    Nota("Riunione", EncodeDate(2024, 5, 15), EncodeTime(10, 0, 0, 0), true);
    GetConfigurazione()->WriteBool("Interfaccia", "AvvisoAllarmi", true);
    GetConfigurazione()->WriteBool("Interfaccia", "AvvisoAllarmiBalloon", true);
    LoadSettings();
    finestra->AggiornaElencoAppunti();
    ASSERT_EQ(finestra->Allarmi().size(), 2u);
    ScriptedUi ui;  // no window may be shown
    // Calls the alarm's handler directly, so the test does not depend on a tick finding the alarm
    // due.
    finestra->AllarmeAppuntamento(finestra->Allarmi()[0]->Allarme.get());
    EXPECT_TRUE(finestra->TrayIcon->isVisible());
    GetConfigurazione()->WriteBool("Interfaccia", "AvvisoAllarmi", false);
    LoadSettings();
    // The balloon flag is still on, but AvvisoAllarmi is off. The empty history below covers both
    // calls, so neither opened a window.
    finestra->AllarmeAppuntamento(finestra->Allarmi()[1]->Allarme.get());
    EXPECT_TRUE(ui.History().empty());
}

// Adds an invoice that carries a note of its own and makes the window treat it as the shown
// document.
class NotaDocumentoTest : public AppuntiTest {
protected:
    // Imitates an open document without loading one: the record's number must match
    // DocumentoCorrente->Numero, here 7, and BtnModifica is enabled as well. The table's cursor
    // stays on the posted record, and the tests read its fields afterwards without searching for
    // it.
    void ApriDocumento(const char* nota) {
        TDataSet& f = dc->TabellaFatture;
        if (!f.Active()) f.Open();
        f.Append();
        f.FieldByName("Fattura")->SetAsInteger(7);
        f.FieldByName("Data")->SetAsDateTime(EncodeDate(2024, 5, 2));
        f.FieldByName("Tipologia")->SetAsString("FT");
        f.FieldByName("Appunto")->SetAsString(nota);
        f.FieldByName("MemoAppunto")->SetAsString("Sollecitare");
        f.FieldByName("Priorita")->SetAsInteger(1);
        f.Post();
        finestra->DocumentoCorrente->Numero = 7;
        finestra->BtnModifica->setEnabled(true);
    }
};

TEST_F(NotaDocumentoTest, DocumentNoteIsTheLastRowOnlyWhileADocumentIsShown) {
    Nota("Mia", EncodeDate(2024, 5, 1), 0, false, 0, 0, 0);
    ApriDocumento("Nota fattura");
    finestra->AggiornaElencoAppunti();
    EXPECT_EQ(Righe(), (std::vector<std::string>{"Mia", "Nota fattura"}));
    // The document's note shows image 4 although its priority is 1, so it does not share the image
    // of a table note with the same priority.
    EXPECT_EQ(finestra->IndiciImmagini(), (std::vector<int>{0, 4}));
    finestra->resize(1100, 700);
    finestra->PrimaVisualizzazione = false;  // only the picture, no start-up
    finestra->show();
    QCoreApplication::processEvents();
    ForceDirectories(ZV_RENDER_DIR);
    EXPECT_TRUE(
        finestra->grab().save(QString(ZV_RENDER_DIR) + "/FormAnteprimaFattura-Appunti.png"));
    finestra->ChiudiDocumento();
    // Closing the document alone is not what the test relies on: the list is rebuilt before it is
    // read.
    finestra->AggiornaElencoAppunti();
    EXPECT_EQ(Righe(), std::vector<std::string>{"Mia"});
}

// Row 1 is the document's note, row 0 the one in the table. Going back to row 0 must clear the
// box, since otherwise the change would be written to the invoice; its memo is checked to be still
// the old one.
TEST_F(NotaDocumentoTest, SelectingATableNoteUnchecksTheDocumentBox) {
    Nota("Mia", EncodeDate(2024, 5, 1), 0, false);
    ApriDocumento("Nota fattura");
    finestra->AggiornaElencoAppunti();
    Seleziona(1);
    EXPECT_TRUE(finestra->EditB_Specifico->isChecked());
    EXPECT_FALSE(finestra->EditB_Allarme->isEnabled());
    Seleziona(0);
    EXPECT_FALSE(finestra->EditB_Specifico->isChecked());
    finestra->EditS_MemoAppunto->setPlainText("Nella tabella");
    finestra->BtnModificaAppuntoClick();
    EXPECT_EQ(dc->TabellaFatture.FieldByName("MemoAppunto")->AsString(), "Sollecitare");
    dc->TabellaAppunti.First();
    EXPECT_EQ(dc->TabellaAppunti.FieldByName("MemoAppunto")->AsString(), "Nella tabella");
}

TEST_F(NotaDocumentoTest, DeletingTheDocumentNoteClearsItsFieldsWithoutAsking) {
    ApriDocumento("Nota fattura");
    int salvati = 0;
    // Replaces the service that edits the invoice's row: it applies the pane's change to the table
    // in memory, counts the calls and reports success.
    ServiziAnteprima().ModificaRigaElenco = [&](int numero, const std::string& modificatore,
                                                const std::function<void(TDataSet&)>& cambia) {
        EXPECT_EQ(numero, 7);
        EXPECT_EQ(modificatore, "");
        cambia(dc->TabellaFatture);
        ++salvati;
        return true;
    };
    finestra->AggiornaElencoAppunti();
    Seleziona(0);
    finestra->BtnEliminaAppuntoClick();
    // A cleared field may be null or hold an empty text; both count as no note.
    EXPECT_TRUE(dc->TabellaFatture.FieldByName("Appunto")->IsNull() ||
                dc->TabellaFatture.FieldByName("Appunto")->AsString().empty());
    EXPECT_TRUE(dc->TabellaFatture.FieldByName("MemoAppunto")->AsString().empty());
    EXPECT_EQ(salvati, 1);
    EXPECT_TRUE(Righe().empty());
}

TEST_F(AppuntiTest, DocumentBoxWithoutADocumentIsRefused) {
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    finestra->EditB_Specifico->setChecked(true);
    finestra->EditB_SpecificoClick();
    // The handler must take the tick back after its message, or the pane would go on as if a
    // document were there.
    EXPECT_FALSE(finestra->EditB_Specifico->isChecked());
    EXPECT_EQ(ui.Last().text, "E' necessario creare o caricare una fattura");
}

TEST_F(AppuntiTest, AlarmBoxEnablesTheDueFields) {
    EXPECT_FALSE(finestra->EditS_DataScadenza->isEnabled());
    finestra->EditB_Allarme->setChecked(true);
    finestra->EditB_AllarmeClick();
    // The casts give the list one element type, as the four widgets are of different classes. A
    // failure prints the name of the widget concerned.
    for (QWidget* w : {static_cast<QWidget*>(finestra->EditS_DataScadenza),
                       static_cast<QWidget*>(finestra->EditS_OraScadenza),
                       static_cast<QWidget*>(finestra->EditS_Preavviso),
                       static_cast<QWidget*>(finestra->BtnScegliData)})
        EXPECT_TRUE(w->isEnabled()) << S(w->objectName());
}

}  // namespace
