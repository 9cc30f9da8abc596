/*
 * Checks message boxes from the language entry to the answer. A keyed function looks up its text,
 * splits off a title, fills in parameters where it takes them and shows the box through the
 * installed sink, which normally leads to the UI service that ScriptedUi stands in for. Answers
 * are queued before the call that uses them, and the last box is then inspected. The language
 * table, program folder and sink are shared by the process and must be restored.
 */
#include "Support/EtichetteStato.h"
#include "Support/Messaggi.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/Lingua.h"
#include "platform/base/Codec.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// Keyed boxes over a language file of the test's own.
class KeyedBoxes : public ::testing::Test {
protected:
    // The file has to be written and closed before it is loaded. The stream is a temporary, so it
    // closes at the end of its statement.
    void SetUp() override {
        SetAppDir(tmp_.Path());
        std::filesystem::create_directories(tmp_.File("Langs"));
        std::ofstream(tmp_.File("Langs/Prova.lng"), std::ios::binary)
            << "*MsgErr.NoTitle=Only text\r\n"
               "*MsgErr.LeadingSep=\xA7Testo dopo\r\n"
               "*MsgErr.TwoSeps=Titolo\xA7uno\xA7"
               "due\r\n"
               "*MsgErr.Ordered=Ordine\xA7{1} prima di {0}, {2} resta\r\n"
               "*MsgInfo.Params=Info\xA7Valore {0}\r\n";
        LoadLanguageMessages(tmp_.File("Langs/Prova.lng"));
    }
    void TearDown() override {
        FreeLanguageMessages();
        SetAppDir("");
    }
    TempDir tmp_;
    ScriptedUi ui_;
};

// With no entry to supply a title, each kind of box adds its own default after the program name,
// and MsgInfoTitled lets the caller replace that default. Three boxes open, so three answers are
// queued.
TEST(PlainKeyedBoxes, WithoutALanguageTheDefaultTitleMakesTheCaption) {
    FreeLanguageMessages();
    ScriptedUi ui;
    ui.AnswerMessage(IDOK).AnswerMessage(IDOK).AnswerMessage(IDOK);
    EXPECT_EQ(MsgError("MsgErr.X", "Qualcosa non va"), IDOK);
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Errore");
    EXPECT_EQ(ui.Last().text, "Qualcosa non va");
    EXPECT_EQ(ui.Last().message.kind, TMessageKind::Error);
    MsgWarning("MsgWng.X", "Attento");
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Avviso");
    MsgInfoTitled("MsgInfo.X", "Fatto", "Esportazione");
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Esportazione");
    EXPECT_EQ(ui.Last().message.kind, TMessageKind::Information);
}

// The "For" boxes open over the window they are given; the others over the application.
TEST(OwnedBoxes, TheOwnerWindowReachesTheUiService) {
    FreeLanguageMessages();
    ScriptedUi ui;
    QWidget owner;
    // The lambdas capture the owner by reference and run within this test. Each entry is named so
    // that a failure tells which function lost its owner.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"ShowMessageBoxFor", [&] { ShowMessageBoxFor(&owner, "Testo", "Titolo", MB_OK); }},
        {"ShowQuestionBoxFor", [&] { ShowQuestionBoxFor(&owner, "Procedere?"); }},
        {"ShowQuestionBoxTitledFor",
         [&] { ShowQuestionBoxTitledFor(&owner, "Procedere?", "Archivio"); }},
        {"MsgQuestionFor", [&] { MsgQuestionFor(&owner, "MsgQst.X", "Procedere?"); }},
    };
    for (const auto& [name, call] : calls) {
        ui.AnswerMessage(IDYES);
        call();
        EXPECT_EQ(ui.Last().message.owner, &owner) << name;
    }
    ui.AnswerMessage(IDOK);
    ShowErrorBox("Senza finestra");
    EXPECT_EQ(ui.Last().message.owner, nullptr);
}

// The text before the first \xA7 is the title and the rest is the message, so later separators
// stay in the message. An entry without a separator is all message, and an empty title, as in
// LeadingSep, falls back to the default one. A missing entry uses the caller's text with the
// default title.
TEST_F(KeyedBoxes, TitlesAndTextsComeFromTheEntry) {
    struct Case {
        const char* key;
        const char* caption;
        const char* text;
    } cases[] = {
        {"MsgErr.NoTitle", "Zelvano Vantix - Errore", "Only text"},
        {"MsgErr.LeadingSep", "Zelvano Vantix - Errore", "Testo dopo"},
        {"MsgErr.TwoSeps", "Zelvano Vantix - Titolo",
         "uno\xA7"
         "due"},
        {"MsgErr.Missing", "Zelvano Vantix - Errore", "Predefinito"},
    };
    for (const Case& c : cases) {
        ui_.AnswerMessage(IDOK);
        MsgError(c.key, "Predefinito");
        EXPECT_EQ(ui_.Last().caption, c.caption) << c.key;
        EXPECT_EQ(ui_.Last().text, c.text) << c.key;
    }
}

// Placeholders are matched by number, not by position, and one without a parameter stays visible.
// Inserted values are not scanned again: replacing {0} and then {1} in separate passes would turn
// the second case into "Rossi prima di Rossi".
TEST_F(KeyedBoxes, ParametersGoInPlaceInOnePass) {
    ui_.AnswerMessage(IDOK);
    MsgErrorParams("MsgErr.Ordered", "", {"A", "B"});
    EXPECT_EQ(ui_.Last().text, "B prima di A, {2} resta");
    // A customer called "{1}" stays as written.
    ui_.AnswerMessage(IDOK);
    MsgErrorParams("MsgErr.Ordered", "", {"{1}", "Rossi"});
    EXPECT_EQ(ui_.Last().text, "Rossi prima di {1}, {2} resta");
}

TEST_F(KeyedBoxes, InformationAndMsgBoxNeverExpand) {
    ui_.AnswerMessage(IDOK).AnswerMessage(IDOK);
    MsgInfo("MsgInfo.Params", "");
    EXPECT_EQ(ui_.Last().text, "Valore {0}");
    EXPECT_EQ(ui_.Last().caption, "Zelvano Vantix - Info");
    // The key has no entry and the title is empty, so the caption is the program name alone,
    // without a dash. The flags combine icon and buttons, and the buttons must still be
    // recognised.
    MsgBox("MsgBox.None", "Testo {0}", "", MB_ICONWARNING | MB_OKCANCEL);
    EXPECT_EQ(ui_.Last().caption, "Zelvano Vantix");
    EXPECT_EQ(ui_.Last().text, "Testo {0}");
    EXPECT_EQ(ui_.Last().message.buttons, TMessageButtons::OkCancel);
}

// Neither key is in the test's language file, so the default texts and title are used, and
// parameters are expanded in a default text as well. Button 0 is the first one, Yes.
TEST_F(KeyedBoxes, QuestionsAnswerSixOrSevenWithYesAsDefault) {
    ui_.AnswerMessage(IDYES).AnswerMessage(IDNO);
    EXPECT_EQ(MsgQuestion("MsgQst.ExitZV", "Uscire?"), IDYES);
    EXPECT_EQ(ui_.Last().caption, "Zelvano Vantix - Conferma");
    EXPECT_EQ(ui_.Last().message.buttons, TMessageButtons::YesNo);
    EXPECT_EQ(ui_.Last().message.defaultButton, 0);
    EXPECT_EQ(ui_.Last().message.kind, TMessageKind::Question);
    EXPECT_EQ(MsgQuestionParams("MsgQst.X", "Cancellare {0}?", {"Rossi"}), IDNO);
    EXPECT_EQ(ui_.Last().text, "Cancellare Rossi?");
}

// A placeholder is replaced only when it is closed, holds a plain index without sign or leading
// zero, and has a matching parameter. So {01} stays although parameter 1 exists, and the
// eleven-digit index, too large for 32 bits, must stay as written instead of wrapping round to a
// valid one. A null parameter list leaves the text unchanged.
TEST(MessageParams, PlaceholderForms) {
    const TMessageParams two{"x", "y"};
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{0}{0}{1}", "xxy"}, {"{01}", "{01}"},
        {"{", "{"},           {"{0", "{0"},
        {"{}", "{}"},         {"{-1}", "{-1}"},
        {"a{9}b", "a{9}b"},   {"{99999999999}", "{99999999999}"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceMessageParams(c.text, &two), c.expected) << c.text;
    EXPECT_EQ(ReplaceMessageParams("{0}", nullptr), "{0}");
}

TEST(StatusLabels, ErrorTextsAreRedAndEmptyTextLeavesTheFocus) {
    TLabel label;
    EXPECT_EQ(ShowFieldFormatError(&label), "Il campo specificato non è nel formato corretto");
    EXPECT_EQ(label.text(), Q("Il campo specificato non è nel formato corretto"));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));
    // The text is returned even when there is no label to show it on.
    EXPECT_EQ(SetErrorLabel(nullptr, "x"), "x");
    QWidget form;
    auto* edit = new TEdit(&form);
    // An empty text clears the message left by the earlier call.
    EXPECT_EQ(SetErrorLabelAndFocus(&label, "", edit), "");
    EXPECT_EQ(label.text(), QString());
}

// Without a sink nobody sees the box: it is written to standard error and gets the answer of
// its default button, so code without widgets never blocks on a question.
TEST(MessageBoxSink, WithoutASinkTheDefaultButtonAnswers) {
    // Setting a sink returns the previous one. It is kept and put back below, otherwise later
    // boxes in this process would be answered without reaching the UI service.
    TMessageBoxSink widgets = SetMessageBoxSink(nullptr);
    ScriptedUi ui;  // no box may reach the UI service
    // The default-button flag picks the answer: the second of Yes and No is No, the third of Yes,
    // No and Cancel is Cancel. Retry and Cancel have no third button, so that case falls back to
    // the first, Retry.
    struct Case {
        unsigned flags;
        int answer;
    } cases[] = {{MB_OK, IDOK},
                 {MB_YESNO, IDYES},
                 {MB_YESNO | MB_DEFBUTTON2, IDNO},
                 {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                 {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY}};
    for (const Case& c : cases) {
        // Captured afresh for each case, so the comparison sees the output of one box only.
        testing::internal::CaptureStderr();
        const int answer = ShowMessageBox("Salvare?", "Conferma", c.flags);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer) << c.flags;
        EXPECT_EQ(written, "Conferma: Salvare?\n");
    }
    SetMessageBoxSink(widgets);
    // Checked before the next question, which does go through the restored sink and would add to
    // the history.
    EXPECT_TRUE(ui.History().empty());
    ui.AnswerMessage(IDNO);
    EXPECT_EQ(MsgQuestion("Msg.Salva", "Salvare?"), IDNO);
}

}  // namespace
