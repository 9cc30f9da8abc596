/*
 * Drives the support dialogs (progress, prompt, check list and memo) without a user. A test first
 * queues answers in the scripted UI, then calls the dialog; the queued lambda receives the open
 * dialog, inspects its widgets, calls the button handlers directly and returns the modal result.
 * The dialogs free themselves through Qt's deferred deletion, so tests that check this hold the
 * form in a QPointer and flush the pending deletions before expecting null.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QSpinBox>

#include "Support/Avanzamento.h"
#include "Support/ConfermaLista.h"
#include "Support/Controlli.h"
#include "Support/Lingua.h"
#include "Support/Memo.h"
#include "Support/StandardPrompt.h"
#include "platform/base/Codec.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// Runs the deletions the windows asked for when they closed.
void FlushDeletes() {
    // A null receiver covers all objects. Deferred deletions normally wait for an event loop to
    // regain control, so without this call a closed form would still exist when a test checks its
    // pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The current language is shared by the whole process, so it is set before each test and put back
// to Italian afterwards. Pending windows are deleted first, while the test's own language is still
// in force.
class Dialoghi : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentLanguage(""); }
    void TearDown() override {
        FlushDeletes();
        SetCurrentLanguage("Italiano");
    }
    ScriptedUi ui_;
};

// --- Progress window ------------------------------------------------------------------------

TEST_F(Dialoghi, ProgressWithoutStopHasADisabledButtonAndNeverStops) {
    QPointer<TFormAvanzamento> form = Avanzamento::Create();
    ASSERT_FALSE(form.isNull());
    form->Avvia("Esporta ODBC", "In attesa", false);
    EXPECT_EQ(S(form->windowTitle()), "Esporta ODBC");
    EXPECT_EQ(S(form->LblAvanzamento->text()), "In attesa");
    EXPECT_FALSE(form->BtnInterrompi->isEnabled());
    EXPECT_FALSE(form->Interrotto());
    form->close();
    FlushDeletes();
    EXPECT_TRUE(form.isNull());
}

TEST_F(Dialoghi, ProgressStopQuestionSetsAndResetsTheRequest) {
    TFormAvanzamento* form = Avanzamento::Create();
    form->Avvia("Ricostruzione", "Avvio", true);
    EXPECT_TRUE(form->BtnInterrompi->isEnabled());
    // Answers are used in the order they are queued: Yes to the first click raises the stop
    // request, No to the second withdraws it.
    ui_.AnswerMessage(IDYES).AnswerMessage(IDNO);
    form->BtnInterrompiClick();
    EXPECT_TRUE(form->Interrotto());
    EXPECT_NE(ui_.Last().text.find("Si desidera interrompere il processo?"), std::string::npos);
    form->BtnInterrompiClick();
    EXPECT_FALSE(form->Interrotto());
    form->close();
}

TEST_F(Dialoghi, ProgressSetsTheMaximumBeforeThePosition) {
    TFormAvanzamento* form = Avanzamento::Create();
    form->Avvia("Prova", "", false);
    form->Aggiorna("passo 1", 50, 100);
    // QProgressBar ignores a value outside its range. With the range still ending at 100, setting
    // 150 first would be dropped and the bar would stay at 50, so the maximum must be raised to
    // 200 beforehand.
    form->Aggiorna("passo 2", 150, 200);
    EXPECT_EQ(form->Avanzamento->maximum(), 200);
    EXPECT_EQ(form->Avanzamento->value(), 150);
    EXPECT_EQ(S(form->LblAvanzamento->text()), "passo 2");
    form->close();
}

// --- Prompt ----------------------------------------------------------------------------------

TEST_F(Dialoghi, PromptReturnsTheTextOnConfirmAndNothingOnCancel) {
    // The lambda must be queued before the modal call, because it runs while that call is in
    // progress.
    ui_.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormStandardPrompt&>(d);
        EXPECT_EQ(S(f.windowTitle()), "Inserire ordine di riferimento");
        EXPECT_EQ(S(f.LblCampo->text()), "Ordine");
        // isVisibleTo asks whether the widget would show if the form did, so the check does not
        // depend on the form being on screen.
        EXPECT_TRUE(f.EditCampo->isVisibleTo(&f));
        EXPECT_FALSE(f.EditCombo->isVisibleTo(&f));
        EXPECT_FALSE(f.EditIntero->isVisibleTo(&f));
        EXPECT_EQ(f.EditCampo->maxLength(), 500);
        f.EditCampo->setText(Q("Ordine n° 7"));
        f.BtnConfermaClick();
        return f.result();
    });
    QPointer<TFormStandardPrompt> form = StandardPrompt::Create();
    EXPECT_EQ(form->PromptMaxLength("Inserire ordine di riferimento", "Ordine", 500),
              "Ordine n° 7");
    FlushDeletes();
    EXPECT_TRUE(form.isNull());

    ui_.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormStandardPrompt&>(d);
        f.EditCampo->setText("scritto e poi annullato");
        f.BtnAnnullaClick();
        return f.result();
    });
    // Cancel yields an empty string even though text had been typed into the field.
    EXPECT_EQ(StandardPrompt::Create()->Prompt("Specificare anno da importare", "Anno"), "");
}

TEST_F(Dialoghi, PromptWithAChoiceListTakesFreeTextUpToTheLimit) {
    TStringList groups{"Clienti esteri", "Rivenditori"};
    ui_.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormStandardPrompt&>(d);
        EXPECT_FALSE(f.EditCampo->isVisibleTo(&f));
        EXPECT_TRUE(f.EditCombo->isVisibleTo(&f));
        EXPECT_EQ(f.EditCombo->count(), 2);
        EXPECT_EQ(f.EditCombo->lineEdit()->maxLength(), 64);
        f.EditCombo->setEditText("Nuovo gruppo");
        f.BtnConfermaClick();
        return f.result();
    });
    // Passing a list swaps the plain edit for the combo box. The answer is not among the two
    // entries, which shows that the list only suggests values, and the length limit of 64 moves to
    // the combo's inner line edit.
    EXPECT_EQ(StandardPrompt::Create()->Execute("Gruppo", "Gruppo", 64, 0, &groups),
              "Nuovo gruppo");
}

TEST_F(Dialoghi, PasswordPromptHidesTheTextWithoutALimit) {
    ui_.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormStandardPrompt&>(d);
        EXPECT_EQ(f.EditCampo->echoMode(), QLineEdit::Password);
        // 32767 is QLineEdit's own default maximum, so a limit of 0 leaves the field as Qt made
        // it. Masking affects only the display; the typed characters come back unchanged.
        EXPECT_EQ(f.EditCampo->maxLength(), 32767);
        f.EditCampo->setText(QString(100, 'x'));
        f.BtnConfermaClick();
        return f.result();
    });
    EXPECT_EQ(StandardPrompt::Create()->PromptPassword("PIN", "PIN", 0, '*'),
              std::string(100, 'x'));
}

// --- Check-list confirmation -----------------------------------------------------------------

struct Item : TObject {
    explicit Item(int n) : n(n) {}
    int n;
};

class ConfermaListaTest : public Dialoghi {
protected:
    // The list is built as owner of its objects, so the items allocated here are released with it
    // and must not be deleted elsewhere.
    ConfermaListaTest() : items_(true) {
        for (int i = 0; i < 4; ++i) items_.AddObject("Voce " + std::to_string(i), new Item(i));
    }
    // Clicks the item's check box as the user does.
    static void Toggle(TFormConfermaLista& f, int row) {
        QListWidgetItem* item = f.Lista->item(row);
        // Changing the state through the item makes QListWidget emit itemChanged, so the form's
        // reaction to a click runs here too.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    static std::vector<int> Numbers(const TStringList* list) {
        std::vector<int> out;
        for (int i = 0; i < list->Count(); ++i)
            out.push_back(static_cast<Item*>(list->Objects(i))->n);
        return out;
    }
    TStringList items_;
};

TEST_F(ConfermaListaTest, LockedListReturnsEveryItemWhateverTheUserClicked) {
    ui_.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormConfermaLista&>(d);
        EXPECT_FALSE(f.BtnSelezionaTutti->isEnabled());
        EXPECT_FALSE(f.BtnInvertiSelezione->isEnabled());
        EXPECT_EQ(f.PnlHint->height(), 90);
        Toggle(f, 1);
        Toggle(f, 3);
        f.BtnConfermaClick();
        return f.result();
    });
    // The last argument is the hint panel's height, the 90 checked inside the lambda.
    std::unique_ptr<TStringList> kept = ConfermaLista::Create()->Execute(
        "Replica documenti", "Premere <b>Conferma</b> per procedere", items_, true, true, false,
        320, 460, 90);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Numbers(kept.get()), (std::vector<int>{0, 1, 2, 3}));
    // The result shares its objects with items_, which owns them. If it owned them too, each item
    // would be deleted twice when the test ends.
    EXPECT_FALSE(kept->OwnsObjects());
}

TEST_F(ConfermaListaTest, SingleChoiceKeepsTheItemCheckedLast) {
    ui_.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormConfermaLista&>(d);
        Toggle(f, 2);
        // Checking item 0 clears the check on item 2, so one item is left.
        Toggle(f, 0);
        f.BtnConfermaClick();
        return f.result();
    });
    std::unique_ptr<TStringList> kept =
        ConfermaLista::Create()->Execute("Java", "", items_, false, false, true, 320, 460, 90);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Numbers(kept.get()), (std::vector<int>{0}));

    ui_.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormConfermaLista&>(d);
        f.BtnConfermaClick();
        return f.result();
    });
    kept = ConfermaLista::Create()->Execute("Java", "", items_, false, false, true, 320, 460, 90);
    ASSERT_NE(kept, nullptr);
    // Confirming with nothing checked gives an empty list, whereas cancelling gives null; callers
    // must tell the two apart.
    EXPECT_EQ(kept->Count(), 0);
}

TEST_F(ConfermaListaTest, InvertTwiceRestoresAndCancelGivesNothing) {
    ui_.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormConfermaLista&>(d);
        Toggle(f, 1);
        // The items start unchecked, so after the toggle only item 1 is checked. Inverting leaves
        // 0, 2 and 3 checked, and inverting again brings back item 1 alone.
        f.BtnInvertiSelezioneClick();
        EXPECT_EQ(f.Lista->item(1)->checkState(), Qt::Unchecked);
        EXPECT_EQ(f.Lista->item(0)->checkState(), Qt::Checked);
        f.BtnInvertiSelezioneClick();
        EXPECT_EQ(f.Lista->item(1)->checkState(), Qt::Checked);
        EXPECT_EQ(f.Lista->item(0)->checkState(), Qt::Unchecked);
        // Starts from a mixed state, with only item 1 checked, and must end with all four.
        f.BtnSelezionaTuttiClick();
        f.BtnConfermaClick();
        return f.result();
    });
    std::unique_ptr<TStringList> kept =
        ConfermaLista::Create()->Execute("Lista", "", items_, false, false, false, 320, 460, 90);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Numbers(kept.get()), (std::vector<int>{0, 1, 2, 3}));

    ui_.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormConfermaLista&>(d);
        f.BtnAnnullaClick();
        return f.result();
    });
    EXPECT_EQ(
        ConfermaLista::Create()->Execute("Lista", "", items_, true, false, false, 320, 460, 90),
        nullptr);
}

// --- Memo window -----------------------------------------------------------------------------

TEST_F(Dialoghi, MemoWindowIsFreedOnceClosed) {
    QPointer<TFormMemo> form = Memo::Create();
    ASSERT_FALSE(form.isNull());
    form->SetText("prima riga\r\nseconda riga");
    ui_.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormMemo&>(d);
        f.EditS_Memo->appendPlainText("terza riga");
        f.BtnConfermaClick();
        return f.result();
    });
    ASSERT_EQ(ShowModal(*form), mrOk);
    // The text is read after the window has closed but before the flush; once the deletions run,
    // the form is gone. The appended line must come back joined with the same CR LF as the lines
    // set at the start.
    EXPECT_EQ(form->Text(), "prima riga\r\nseconda riga\r\nterza riga");
    FlushDeletes();
    EXPECT_TRUE(form.isNull());
}

}  // namespace
