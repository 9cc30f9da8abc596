/*
 * Follows an error from the moment it is reported to what the user, the disk and the support
 * sender receive. The level decides the route: 0 opens the report dialog, then a message box, and
 * writes a log; 1 shows a box if there is text to show; 2 stays silent. Other tests work on the
 * dialog directly, preparing a report first and then saving, archiving or sending it. The data
 * folder, screen grabber, mailer and report sink are process-wide settings, so the tests that
 * replace them also reset them.
 */
#include "Support/ErrorReportDialog.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>

#include "Support/Cartelle.h"
#include "Support/Log.h"
#include "Support/Settings.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// Stands in for the mail sender. Only the support call is recorded; the other two do nothing, so a
// report sent through them would leave both vectors empty. The lists are copied because the test
// reads them after the call has returned.
class RecordingSender : public IExceptSender {
public:
    void Invia(std::string_view, std::string_view, const TStringList*,
               const TStringList*) override {}
    void InviaErrore(std::string_view, const TStringList&, const TStringList&) override {}
    void InviaErroreAssistenza(const TStringList& lines, const TStringList& attachments) override {
        sentLines = lines.ToVector();
        sentAttachments = attachments.ToVector();
    }
    std::vector<std::string> sentLines, sentAttachments;
};

// A per-user folder of the test's own, and a screen picture of a known size.
class ErrorReports : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the per-user data folder into this test's temporary directory. It has to come
        // before any report is made, or the files would land in the real user's folder.
        setenv("XDG_DATA_HOME", tmp_.File("data").c_str(), 1);
        // A generated picture replaces the real screen, so the tests need no desktop to capture.
        SetScreenGrabber([] {
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            return picture;
        });
    }
    void TearDown() override {
        SetScreenGrabber(nullptr);
        unsetenv("XDG_DATA_HOME");
    }
    // Ends with a slash, so the tests can append a file name directly.
    std::string Debug() { return tmp_.File("data/" + ProgramName() + "/Debug/"); }
    // Gives each text field its own value, so a report line that picks the wrong field is noticed.
    // The address and exception object stay unset; tests that need them fill them in.
    TErrorInfo Error(int level) {
        TErrorInfo e;
        e.displayText = "Impossibile salvare";
        e.message = "Disco pieno";
        e.functionName = "SalvaTabella";
        e.line = 321;
        e.sourceFile = "/src/datastore/DataModule.cpp";
        e.thrownClass = "EWriteError";
        e.throwFile = "/src/platform/base/Streams.cpp";
        e.throwLine = "88";
        e.level = level;
        return e;
    }
    TempDir tmp_;
};

TEST_F(ErrorReports, LevelOneShowsTheTextOnlyWhenThereIsOne) {
    ScriptedUi ui;
    TErrorInfo e = Error(1);
    e.displayText = "";
    ReportError(e, nullptr);
    // With no text to show, level 1 must not open a box; no answer has been queued for one either.
    EXPECT_TRUE(ui.History().empty());
    ui.AnswerMessage(IDOK);
    ReportError(Error(1), nullptr);
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Errore");
    EXPECT_EQ(ui.Last().text, "Impossibile salvare");
    // Level 1 must not even create the debug folder.
    EXPECT_FALSE(std::filesystem::exists(Debug()));
}

TEST_F(ErrorReports, LevelTwoShowsAndWritesNothing) {
    ScriptedUi ui;
    ReportError(Error(2), nullptr);
    EXPECT_TRUE(ui.History().empty());
    EXPECT_FALSE(std::filesystem::exists(Debug() + "ExcpText.txt"));
}

TEST_F(ErrorReports, LevelZeroOpensTheDialogThenTheCaptionedBox) {
    ScriptedUi ui;
    // Two answers are queued, first for the report dialog and then for the message box, matching
    // the order in which level 0 opens them.
    ui.AnswerModal([&](QDialog& dialog) {
        auto& report = static_cast<TFormExceptMessage&>(dialog);
        EXPECT_EQ(S(report.windowTitle()), "Errore nell'applicazione");
        EXPECT_EQ(report.ScreenshotPath(), Debug() + "ExcpScreen.png");
        // The screen picture is left in two formats: the path the form reports is the PNG, but the
        // bitmap must exist as well.
        EXPECT_TRUE(FileExists(Debug() + "ExcpScreen.bmp"));
        EXPECT_NE(
            GetCaption(report.MemoErrore).find("Errore livello 0 in Zelvano Vantix(ZelvanoVantix)"),
            std::string::npos);
        report.BtnChiudiClick();
        return report.result();
    });
    ui.AnswerMessage(IDOK);
    ReportError(Error(0), nullptr);
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(ui.Last().caption, "Errore nell'applicazione - (/src/datastore/DataModule.cpp,321)");
    EXPECT_EQ(ui.Last().text, "Impossibile salvare");
    EXPECT_EQ(ui.Last().message.kind, TMessageKind::Error);
    // The report went into the day's debug log, closed by a rule.
    TLog log(Debug());
    TStringList logged;
    logged.LoadFromFile(log.FileName());
    // Ten report lines plus the closing rule. Only the last 80 characters of the rule's line are
    // compared, so text in front of the dashes does not matter.
    ASSERT_EQ(logged.Count(), 11);
    EXPECT_EQ(logged[10].substr(logged[10].size() - 80), std::string(80, '-'));
}

// Double-clicking the picture's path opens it as the "..." button does (here the picture is
// gone, so the opener's error box shows which file it tried).
TEST_F(ErrorReports, DoubleClickOnThePicturePathOpensThePicture) {
    ScriptedUi ui;
    TFormExceptMessage report;
    ui.AnswerModal([&](QDialog&) {
        std::filesystem::remove(report.ScreenshotPath());
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once, so the double-click handler, including its error box, has
        // finished before the lambda returns.
        QApplication::sendEvent(report.EditS_FileImmagine, &click);
        return static_cast<int>(mrCancel);
    });
    ui.AnswerMessage(IDOK);
    report.ShowReport(Error(0), "");
    // One entry is the dialog itself, the other the error box raised by the missing picture.
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_NE(ui.Last().text.find(report.ScreenshotPath()), std::string::npos) << ui.Last().text;
}

TEST_F(ErrorReports, TheReportLinesInTheirOrder) {
    TErrorInfo e = Error(0);
    TStringList lines = BuildReportLines(e, ExtendedMessage(e));
    // Without a code address there is no module line, which leaves ten.
    ASSERT_EQ(lines.Count(), 10);
    EXPECT_EQ(lines[0], "Errore livello 0 in Zelvano Vantix(ZelvanoVantix)");
    // Only the fixed parts of this line are compared: its last 16 characters, and the separator
    // that follows the first ten.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 16), ": 'Disco pieno'.");
    EXPECT_EQ(lines[1].substr(10, 3), " - ");
    EXPECT_EQ(lines[2], "Messaggio visualizzato: 'Impossibile salvare'.");
    EXPECT_EQ(lines[3], "Eccezione: 'Disco pieno'.");
    EXPECT_EQ(lines[4], "Indirizzo: '00000000'.");
    EXPECT_EQ(lines[5], "Eccezione estesa: 'No message'.");
    EXPECT_EQ(lines[6], "Throw: EWriteError, modulo /src/platform/base/Streams.cpp, riga 88.");
    EXPECT_EQ(lines[7],
              "Catch: Modulo /src/datastore/DataModule.cpp, riga 321, funzione SalvaTabella.");
    EXPECT_EQ(lines[8], "AppUserDir: '" + tmp_.File("data/" + ProgramName() + "/") + "'");
    // The comparison stops after "OS:", at 24 characters, because the rest depends on the machine.
    EXPECT_EQ(lines[9].substr(0, 24), "App: 3.8.0 Arc:3.8.9 OS:");
}

// Exists only for its address, which lies inside the test executable.
void SomeFunctionOfThisProgram() {}

TEST_F(ErrorReports, AnAddressInsideTheProgramGivesTheWholeModulePath) {
    TErrorInfo e = Error(0);
    e.address = reinterpret_cast<const void*>(&SomeFunctionOfThisProgram);
    TStringList lines = BuildReportLines(e, "x");
    ASSERT_EQ(lines.Count(), 11);
    char exe[4096];
    // readlink does not add a terminating zero, so the path is built from the returned length n.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string prefix = "Map: " + std::string(exe, static_cast<std::size_t>(n)) + " ";
    EXPECT_EQ(lines[10].substr(0, prefix.size()), prefix);
    EXPECT_NE(lines[10].find(" 0x"), std::string::npos);
    int x = 0;
    e.address = &x;  // the stack is in no module
    // An address that belongs to no module drops the extra line, giving ten again instead of
    // eleven.
    EXPECT_EQ(BuildReportLines(e, "x").Count(), 10);
}

TEST_F(ErrorReports, TheExtendedMessageNamesOurExceptionClass) {
    EConvertError error("'abc' non è un numero");
    TErrorInfo e = Error(0);
    // Only a pointer is stored, so the exception object has to outlive the error info that refers
    // to it.
    e.object = &error;
    EXPECT_EQ(ExtendedMessage(e).substr(0, 23), "Exception EConvertError");
    // The exception's own text has no full stop; the one expected here is added by
    // ExtendedMessage.
    EXPECT_NE(ExtendedMessage(e).find("'abc' non è un numero."), std::string::npos);
}

TEST_F(ErrorReports, SendingWithoutASenderBuildsTheArchiveOnly) {
    TFormExceptMessage report;
    report.PrepareReport(Error(0), "No message");
    report.BtnInviaClick();
    TUnZip unzip;
    unzip.Open(Debug() + "Excp.exc");
    // PrepareReport takes no screen picture, so the archive holds the text alone. A missing sender
    // does not prevent the archive from being built.
    ASSERT_EQ(unzip.Count(), 1);
    EXPECT_EQ(unzip.Entries()[0].Name, "ExcpText.txt");
}

TEST_F(ErrorReports, TheArchiveTakesThePictureUnlessRefusedAndGoesToTheSender) {
    RecordingSender sender;
    TFormExceptMessage report;
    report.SetMailer(&sender);
    report.PrepareReport(Error(0), "No message");
    // The picture must be saved before the archive is built, or there would be nothing to add
    // beside the text.
    EXPECT_EQ(report.SaveScreenshot(), Debug() + "ExcpScreen.png");
    report.BtnInviaClick();
    EXPECT_EQ(sender.sentAttachments, std::vector<std::string>{Debug() + "Excp.exc"});
    ASSERT_EQ(sender.sentLines.size(), 10u);
    EXPECT_EQ(sender.sentLines[3], "Eccezione: 'Disco pieno'.");
    TUnZip unzip;
    unzip.Open(Debug() + "Excp.exc");
    EXPECT_EQ(unzip.Count(), 2);
    EXPECT_EQ(unzip.ExtractBytes("ExcpText.txt"), ReadFileBytes(Debug() + "ExcpText.txt"));

    // Despite its name, checking this box leaves the picture out: the count falls from 2 to 1. It
    // also shows that rebuilding replaces the old archive instead of adding to it.
    report.ChkAllegaImmagine->setChecked(true);
    report.BuildReportArchive();
    unzip.Open(Debug() + "Excp.exc");
    EXPECT_EQ(unzip.Count(), 1);
}

TEST_F(ErrorReports, ARefusedScreenGrabLeavesTheReportWithoutAPicture) {
    // A null image stands for a grab the system refused; it must produce no path and no archive
    // entry, but the text report still goes in.
    SetScreenGrabber([] { return QImage(); });
    TFormExceptMessage report;
    EXPECT_EQ(report.SaveScreenshot(), "");
    EXPECT_EQ(GetCaption(report.EditS_FileImmagine), "");
    report.PrepareReport(Error(0), "No message");
    report.BuildReportArchive();
    TUnZip unzip;
    unzip.Open(Debug() + "Excp.exc");
    EXPECT_EQ(unzip.Count(), 1);
}

TEST_F(ErrorReports, SavingCopiesTheArchiveWhereTheUserChose) {
    TFormExceptMessage report;
    report.PrepareReport(Error(0), "No message");
    ScriptedUi ui;
    // The first answer is a chosen path; the second, nullopt, is a cancelled file dialog, which
    // the second click has to cope with.
    ui.AnswerFile(tmp_.File("copia.zip")).AnswerFile(std::nullopt);
    report.BtnSalvaClick();
    EXPECT_EQ(ReadFileBytes(tmp_.File("copia.zip")), ReadFileBytes(Debug() + "Excp.exc"));
    report.BtnSalvaClick();
}

TEST_F(ErrorReports, ACaughtExceptionCarriesItsThrowSite) {
    RecordingSender sender;
    // The dialog is created inside the reporting call, so the sender is handed over through the
    // global setting, not through SetMailer on a form.
    SetExceptionMailer(&sender);
    ScriptedUi ui;
    ui.AnswerModal([&](QDialog& dialog) {
        auto& report = static_cast<TFormExceptMessage&>(dialog);
        report.BtnInviaClick();
        return mrCancel;
    });
    try {
        throw EReadError("Stream read error");
    } catch (const std::exception& e) {
        // The display text is empty, so no message box follows the dialog and only the modal
        // answer is queued.
        ReportCaught(e, "", "CaricaTabella", 0);
    }
    // The setting points at a local object and must be cleared before that object goes out of
    // scope.
    SetExceptionMailer(nullptr);
    ASSERT_GE(sender.sentLines.size(), 10u);
    EXPECT_EQ(sender.sentLines[6].substr(0, 19), "Throw: EReadError, ");
    // The call to ReportCaught names no source file; the throw site comes from the exception
    // object itself.
    EXPECT_NE(sender.sentLines[6].find("ErrorReportTest.cpp"), std::string::npos);
    EXPECT_NE(sender.sentLines[7].find("funzione CaricaTabella."), std::string::npos);
}

// The entry hands every report to one sink; the widgets library's own is in place from the
// start, so a level-1 report is the error box without anyone installing it.
TEST(ErrorReportSink, TheWidgetsSinkIsRegisteredAtStartUp) {
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    ReportCaught(EInvalidOperation("tabella chiusa"), "Impossibile aprire la tabella.", "Apri", 1);
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().text, "Impossibile aprire la tabella.");
}

TEST(ErrorReportSink, AnotherSinkGetsTheReportAndWithoutOneItGoesToStandardError) {
    std::vector<TErrorInfo> got;
    // The previous sink is returned and kept so it can be put back. The replacement refers to the
    // local vector, so it must not stay installed after the test.
    TErrorReportSink widgets =
        SetErrorReportSink([&got](const TErrorInfo& error) { got.push_back(error); });
    ReportCaught(EInvalidOperation("tabella chiusa"), "Testo", "Apri", 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, "tabella chiusa");
    EXPECT_EQ(got[0].functionName, "Apri");
    // A level 2 report still reaches the sink, so deciding to stay silent is the sink's job and
    // not the entry's.
    EXPECT_EQ(got[0].level, 2);

    SetErrorReportSink(nullptr);
    ScriptedUi ui;  // no box may come
    testing::internal::CaptureStderr();
    ReportCaught(EInvalidOperation("tabella chiusa"), "Testo", "Apri", 2);
    // With no sink, standard error follows the same rule as the widgets: level 2 prints nothing,
    // while level 1 below prints the report.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    ReportCaught(EInvalidOperation("tabella chiusa"), "Testo", "Apri", 1);
    const std::string written = testing::internal::GetCapturedStderr();
    SetErrorReportSink(widgets);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(written.rfind("Errore livello 1 in ", 0), 0u) << written;
    EXPECT_NE(written.find("Messaggio visualizzato: 'Testo'."), std::string::npos);
    EXPECT_NE(written.find("funzione Apri."), std::string::npos);
    EXPECT_TRUE(ui.History().empty());
}

}  // namespace
