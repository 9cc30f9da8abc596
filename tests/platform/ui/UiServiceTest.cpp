/*
 * Tests ScriptedUi, which answers message boxes, file dialogs and modal forms in place of a user.
 * Each test queues its answers first, then makes the ordinary UI calls that consume them and looks
 * at the recorded history. The last test covers the conversion of file filters to Qt's syntax.
 */
#include <QDialog>
#include <QLineEdit>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/base/Codec.h"
#include "platform/ui/UiService.h"
#include "tests/testkit/ScriptedUi.h"

TEST(ScriptedUi, AnswersInOrderAndRecordsWhatWasAsked) {
    ScriptedUi ui;
    ui.AnswerMessage(IDYES).AnswerFile("/tmp/x.csv");
    EXPECT_EQ(ShowMessageBox({TMessageKind::Question, "Zelvano Vantix - Conferma", "Continuare?",
                              TMessageButtons::YesNo, 0}),
              IDYES);
    EXPECT_EQ(Ui().SaveFile({"Esporta", "CSV|*.csv", "", "", "csv"}), std::optional<std::string>("/tmp/x.csv"));
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(ui.History()[0].text, "Continuare?");
    EXPECT_EQ(ui.History()[1].what, "save");
}

TEST(ScriptedUi, AModalAnswerDrivesTheDialog) {
    ScriptedUi ui;
    QDialog dialog;
    // No window title is set, so the history's caption has to come from this object name.
    dialog.setObjectName("TFormPrompt");
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("EditValore");
    ui.AnswerModal([](QDialog& d) {
        d.findChild<QLineEdit*>("EditValore")->setText("42");
        return mrOk;
    });
    EXPECT_EQ(ShowModal(dialog), mrOk);
    EXPECT_EQ(edit->text(), "42");
    EXPECT_EQ(ui.Last().caption, "TFormPrompt");
}

TEST(ScriptedUi, AnUnscriptedBoxFailsTheTestInsteadOfWaiting) {
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUi ui;
            EXPECT_EQ(ShowMessageBox({TMessageKind::Error, "c", "boom", TMessageButtons::Ok, 0}), IDCANCEL);
        },
        "unscripted message");
    // The unused answer can only be noticed when ui goes out of scope, so the object must live
    // inside this block.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUi ui;
            ui.AnswerMessage(IDOK);
        },
        "never asked for");
}

TEST(UiService, FiltersOfTheClassLibraryBecomeQtFilters) {
    EXPECT_EQ(QtFilterFromVcl("File CSV|*.csv|Tutti i file|*.*"), "File CSV (*.csv);;Tutti i file (*.*)");
    // A description that already ends with its mask in parentheses does not get a second one.
    EXPECT_EQ(QtFilterFromVcl("Tabelle (*.dat;*.DAT)|*.dat;*.DAT"), "Tabelle (*.dat;*.DAT)");
}
