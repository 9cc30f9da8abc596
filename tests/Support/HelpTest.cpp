/*
 * Follows a form's F1 help from the key to the page, inside a temporary program folder. The form's
 * object name gives the page its file name and the window title gives the placeholder its text. A
 * missing page is written first; once it exists, the viewer in the same Help folder is started
 * with it. The remaining tests read short hints from the ini section named after the form and
 * check which controls get focus handlers.
 */
#include "Support/Help.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// A program folder of the test's own.
class FormHelp : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDir(tmp_.Path());
        form_.setObjectName("FormInserimentoCliente");
        form_.setWindowTitle("Inserimento cliente");
    }
    void TearDown() override { SetAppDir(""); }
    TempDir tmp_;
    QDialog form_;
};

TEST(HelpPlaceholder, TheExactBytes) {
    const std::string bar =
        "<table bgcolor=#73731E cellpadding=0 cellspacing=1 width=\"100%\">\r\n"
        "\t<tr>\r\n"
        "\t\t<td>\r\n"
        "\t\t<table bgcolor=#FFFFAA cellpadding=0 cellspacing=1  width=\"100%\">\r\n"
        "\t\t\t<tr>\r\n";
    const std::string barEnd =
        "\t\t\t\t</td>\r\n\t\t\t</tr>\r\n\t\t</table>\r\n\t\t</td>\r\n\t</tr>\r\n</table>\r\n";
    const std::string expected =
        "<html>\r\n<head>\r\n<title>Clienti è </title>\r\n</head>\r\n<body>\r\n" + bar +
        "\t\t\t\t<td>\r\n\t\t\t\t<b><font size=+1> &nbsp Clienti è </font></b>\r\n" + barEnd +
        "<p>\r\nHelp In Costruzione.\r\n</p>\r\n" + bar +
        "\t\t\t\t<td align=right>\r\n\t\t\t\t<font size=-1> Clienti è </font>\r\n" + barEnd +
        "</body>\r\n</html>\r\n";
    EXPECT_EQ(HelpPlaceholderText("Clienti è"), expected);
    int lines = 0;
    // The parts add up: 5 lines of head, two bars of 5 + 2 + 6 lines, 3 for the paragraph and 2 at
    // the end, so 5 + 26 + 3 + 2 = 36.
    for (char c : expected) lines += c == '\n';
    EXPECT_EQ(lines, 36);
}

TEST_F(FormHelp, FirstF1WritesThePlaceholderThenTheViewerIsStarted) {
    ShowFormHelp(&form_);
    const std::string page = tmp_.File("Help/FormInserimentoCliente.htm");
    EXPECT_EQ(ReadFileBytes(page), HelpPlaceholderText("Inserimento cliente"));
    // Until the viewer is installed, starting it fails with the system's error box.
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    ShowFormHelp(&form_);
    EXPECT_EQ(ui.Last().caption, "Error executing command");
    EXPECT_NE(ui.Last().text.find("Lumetto"), std::string::npos);
    // An installed viewer gets the page as its one argument.
    std::ofstream(tmp_.File("Help/Lumetto"))
        << "#!/bin/sh\nprintf %s \"$1\" > \"$(dirname \"$0\")/asked\"\n";
    // The temporary stream closed the script at the end of its statement; a file still open for
    // writing can be refused for execution. The stream does not set the execute bit, so it is
    // added here.
    std::filesystem::permissions(tmp_.File("Help/Lumetto"), std::filesystem::perms::owner_all);
    ShowFormHelp(&form_);
    // The viewer is a separate process, so the test polls for its output, for up to 300 x 10 ms =
    // 3 seconds.
    for (int i = 0; i < 300 && !FileExists(tmp_.File("Help/asked")); ++i) usleep(10000);
    // The shell creates the file before printf fills it, so its existence does not yet mean that
    // the content is there.
    usleep(20000);
    EXPECT_EQ(ReadFileBytes(tmp_.File("Help/asked")), page);
}

TEST_F(FormHelp, F1OnAControlOfTheWindowAsksForItsHelp) {
    auto* edit = new TEdit(&form_);
    InstallFormHelpKey(&form_);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    // Sent to the edit, not to the dialog: the help key has to work from a child control, and it
    // acts on the release.
    QApplication::sendEvent(edit, &release);
    EXPECT_TRUE(FileExists(tmp_.File("Help/FormInserimentoCliente.htm")));
}

TEST_F(FormHelp, QuickHintsComeFromHelperIniInBlue) {
    std::filesystem::create_directories(tmp_.File("Helper"));
    std::ofstream(tmp_.File("Helper/Helper.ini"), std::ios::binary)
        << "[FormInserimentoCliente]\r\nEditS_Denominazione=Nome o ragione sociale\r\n";
    auto* edit = new TEdit(&form_);
    edit->setObjectName("EditS_Denominazione");
    auto* other = new TEdit(&form_);
    other->setObjectName("EditS_Altro");
    TLabel label;
    // Checked while the label is still empty: a control without an entry gives no text and leaves
    // the label as it was.
    EXPECT_EQ(FastHintText(&form_, other, &label), "");
    EXPECT_EQ(label.text(), QString());
    EXPECT_EQ(FastHintText(&form_, edit, &label), "Nome o ragione sociale");
    EXPECT_EQ(S(label.text()), "Nome o ragione sociale");
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::blue));
    QDialog unknown;
    unknown.setObjectName("FormSenzaSezione");
    EXPECT_EQ(FastHintText(&unknown, edit, &label), "");
}

TEST(EnterExit, OnlyTheNamedKindsOfControlGetTheHandlers) {
    QDialog form;
    auto* edit = new TEdit(&form);
    auto* memo = new TMemo(&form);
    auto* check = new TCheckBox(&form);
    auto* grid = new TDBGrid(&form);
    std::vector<QWidget*> entered;
    AttachEnterExitHandlers(&form, nullptr, [&](QWidget* w) { entered.push_back(w); });
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(memo),
                       static_cast<QWidget*>(check), static_cast<QWidget*>(grid)}) {
        // Sent by hand, since the form is not shown and its controls cannot take the real focus.
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(w, &in);
    }
    // The memo had its focus event as well; its absence shows that its kind is left out.
    EXPECT_EQ(entered, (std::vector<QWidget*>{edit, check, grid}));
}

}  // namespace
