/*
 * Checks where the advice window is placed, where its text comes from and when it is modal. The
 * fixture turns a temporary folder into the program's folder and names the form, because the text
 * is read from the Helper folder there, from a file named after the form. A window opened from a
 * button comes back to the caller and is deleted some time after it closes, so the tests hold it
 * in a QPointer.
 */
#include "Support/Suggerimenti.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/HintBox.h"
#include "platform/base/Codec.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

TEST(AdvicePlacement, BesideTheButtonUnlessTheScreenEnds) {
    const QSize window(422, 179), screen(1024, 768);
    struct Case {
        const char* what;
        QPoint anchor, expected;
    } cases[] = {
        {"room to spare", {100, 100}, {100, 100}},
        {"near the right edge", {900, 100}, {478, 100}},
        {"near the bottom", {100, 700}, {100, 521}},
        {"exactly fitting", {602, 589}, {602, 589}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SuggerimentiPosition(c.anchor, window, screen), c.expected) << c.what;
}

class Advice : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDir(tmp_.Path());
        form_.setObjectName("FormInserimentoCliente");
        // The form is the parent and deletes the button.
        button_ = new TBitBtn("H", &form_);
        button_->setObjectName("BtnFastHint");
        form_.show();
    }
    void TearDown() override { SetAppDir(""); }
    TempDir tmp_;
    QWidget form_;
    TBitBtn* button_;
};

TEST_F(Advice, AMissingHelpFileShowsNothing) {
    EXPECT_EQ(BtnFastHintClick(&form_, button_), nullptr);
    // The call creates the Helper folder even when there is no file to show.
    EXPECT_TRUE(std::filesystem::is_directory(tmp_.File("Helper")));
}

TEST_F(Advice, TheHelpFileLinesGoIntoTheHintBoxUnchanged) {
    std::filesystem::create_directories(tmp_.File("Helper"));
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read.
    std::ofstream(tmp_.File("Helper/FormInserimentoCliente.hpr"), std::ios::binary)
        << "<b>Attenzione!</b>\r\nSeconda riga\r\n";
    QPointer<TFormSuggerimenti> window = BtnFastHintClick(&form_, button_);
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(S(window->windowTitle()), "Suggerimenti");
    EXPECT_EQ(window->HintBox->Lines().ToVector(),
              (std::vector<std::string>{"<b>Attenzione!</b>", "Seconda riga"}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    window->close();
    // Closing only schedules the deletion; without a running event loop it has to be delivered by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(Advice, TheExpandButtonShowsTheLabelOrNothing) {
    TLabel label;
    EXPECT_EQ(BtnEspandiHelperClick(&label, button_, false), nullptr);
    // The last argument opens the window even for an empty label.
    QPointer<TFormSuggerimenti> empty = BtnEspandiHelperClick(&label, button_, true);
    ASSERT_FALSE(empty.isNull());
    empty->close();
    label.setText(Q("Nome o ragione sociale"));
    QPointer<TFormSuggerimenti> shown = BtnEspandiHelperClick(&label, button_, false);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown->HintBox->Lines().ToVector(),
              std::vector<std::string>{"Nome o ragione sociale"});
    shown->close();
}

TEST_F(Advice, WithoutAButtonTheWindowIsModal) {
    std::filesystem::create_directories(tmp_.File("Helper"));
    std::ofstream(tmp_.File("Helper/Guida.hpr")) << "riga\r\n";
    ScriptedUi ui;
    ui.AnswerModal([](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QString("FormSuggerimenti"));
        return mrCancel;
    });
    // By the time the call returns, the modal window has been answered, so there is none to hand
    // back.
    EXPECT_EQ(ShowHintFile(tmp_.File("Helper/Guida.hpr"), nullptr), nullptr);
}

}  // namespace
