/*
 * Covers three ways of logging and showing entries. TLog appends stamped lines to one file per
 * day, and the trace log is a process-wide TLog that exists only after it has been switched on and
 * that filters entries by level. The viewer takes its lines as text and image number joined by an
 * equals sign. Files are read back through Lines, and ExpectStamped takes each entry apart.
 */
#include "Support/Log.h"
#include "Support/LogViewer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "Support/Cartelle.h"
#include "Support/Sistema.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
    TStringList lines;
    lines.LoadFromFile(path);
    return lines.ToVector();
}

// "dd/mm/yyyy hh:nn:ss: " followed by the text.
void ExpectStamped(const std::string& line, const std::string& text) {
    // Date and time take 19 characters and the colon and blank two more, so the text starts at 21.
    // A shorter line ends this helper here, before substr could throw.
    ASSERT_GE(line.size(), 21u) << line;
    TDateTime stamp;
    EXPECT_TRUE(TryStrToDateTime(line.substr(0, 19), stamp)) << line;
    EXPECT_EQ(line.substr(19, 2), ": ");
    EXPECT_EQ(line.substr(21), text);
}

TEST(DailyLog, TheFileIsNamedByTheDayAndEntriesAreAppended) {
    TempDir tmp;
    TLog log(tmp.File("Debug"));
    EXPECT_EQ(log.FileName(), tmp.File("Debug/Log_" + DateToFileNameText(Date()) + ".log"));
    EXPECT_TRUE(log.Write("primo"));
    // The trailing slash must lead to the same file, and a second object must append to it rather
    // than start it again.
    TLog again(tmp.File("Debug/"));
    EXPECT_TRUE(again.Write("secondo \xE8"));
    std::vector<std::string> lines = Lines(log.FileName());
    ASSERT_EQ(lines.size(), 2u);
    ExpectStamped(lines[0], "primo");
    ExpectStamped(lines[1], "secondo \xE8");
    // Reads the raw bytes because loading the file as lines hides which line end was written.
    EXPECT_EQ(ReadFileBytes(log.FileName()).substr(ReadFileBytes(log.FileName()).size() - 2),
              "\r\n");
}

TEST(DailyLog, AListSharesOneStamp) {
    TempDir tmp;
    TLog log(tmp.Path());
    EXPECT_TRUE(log.WriteList(TStringList{"a", "b", "c"}));
    std::vector<std::string> lines = Lines(log.FileName());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 21), lines[2].substr(0, 21));
    EXPECT_EQ(lines[2].substr(21), "c");
}

TEST(DailyLog, AFolderThatCannotBeMadeDropsTheEntry) {
    TempDir tmp;
    // A plain file named Debug stands where a folder is needed, so Debug/sub cannot be created
    // whatever rights the test runs with.
    std::FILE* blocker = std::fopen(tmp.File("Debug").c_str(), "wb");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    TLog log(tmp.File("Debug/sub"));
    EXPECT_FALSE(log.Write("perso"));
}

// The per-user folder inside the test's own folder; no trace log before or after.
class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The trace log outlives a single test, so one left open would keep its old folder.
        // XDG_DATA_HOME has to be set before the log is opened, because the folder is derived from
        // it.
        FreeTraceLog();
        setenv("XDG_DATA_HOME", tmp_.File("data").c_str(), 1);
    }
    void TearDown() override {
        FreeTraceLog();
        unsetenv("XDG_DATA_HOME");
    }
    std::string Folder() { return tmp_.File("data/" + ProgramName() + "/app_logs"); }
    TempDir tmp_;
};

// The switch is case-sensitive, so -LOG does not count. TraceLog may still be called without a
// log: it does nothing and creates no folder.
TEST_F(TraceLogTest, WithoutTheExactSwitchNothingIsWritten) {
    EXPECT_FALSE(InitTraceLogFromCommandLine({"/opt/zv/ZelvanoVantix3", "-LOG"}));
    TraceLog("DataModule.cpp", 12, "x", 0);
    EXPECT_EQ(TraceLogFile(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Folder()));
}

// The switch starts the log at level 0, so the level 1 entry is dropped and two of three calls are
// written; an empty text still makes a line. Initialising again with level 1 keeps the open file
// and ignores the new folder, so the next level 1 entry becomes its third line.
TEST_F(TraceLogTest, WithTheSwitchLevelZeroEntriesAreWritten) {
    EXPECT_TRUE(InitTraceLogFromCommandLine({"/opt/zv/ZelvanoVantix3", "-log"}));
    ASSERT_NE(TraceLogFile(), nullptr);
    TraceLog("DataModule.cpp", 120, "CaricaTabella", 0);
    TraceLog("DataModule.cpp", 121, "dettaglio", 1);
    TraceLog("Supporto.cpp", 7, "", 0);
    EXPECT_EQ(TraceLogFile()->FileName(), Folder() + "/Log_" + DateToFileNameText(Date()) + ".log");
    std::vector<std::string> lines = Lines(TraceLogFile()->FileName());
    ASSERT_EQ(lines.size(), 2u);
    ExpectStamped(lines[0], "Entering 'DataModule.cpp at line 120->CaricaTabella");
    ExpectStamped(lines[1], "Entering 'Supporto.cpp at line 7->");
    // A later start only changes the level.
    InitTraceLog(tmp_.File("altrove"), 1);
    TraceLog("DataModule.cpp", 122, "ora", 1);
    EXPECT_EQ(Lines(TraceLogFile()->FileName()).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(tmp_.File("altrove")));
}

// The image is looked up by a row's text, without regard to case, and the first match wins. Row 2
// carries 1 but shows 2, because row 0 has the same text. A row without an equals sign shows no
// text, and that row and the one with the non-numeric "x" get image 0.
TEST(LogViewer, LinesShowTheirTextAndTheFirstImageOfTheirText) {
    TStringList lines{"Mail a Rossi=2", "senza uguale", "mail a rossi=1", "Bianchi=x"};
    ScriptedUi ui;
    // The handler runs while ShowLogViewer is waiting on the dialog. Clicking the button sets the
    // result that the handler returns and ShowLogViewer passes on.
    ui.AnswerModal([](QDialog& dialog) {
        auto& viewer = static_cast<TFormLogViewer&>(dialog);
        EXPECT_EQ(S(viewer.windowTitle()), "Mail non inviate");
        EXPECT_EQ(viewer.size(), QSize(400, 300));
        EXPECT_EQ(viewer.Log->count(), 4);
        EXPECT_EQ(S(viewer.Log->item(0)->text()), "Mail a Rossi");
        EXPECT_EQ(S(viewer.Log->item(1)->text()), "");
        EXPECT_EQ(viewer.LogGetImageIndex(0), 2);
        EXPECT_EQ(viewer.LogGetImageIndex(1), 0);
        EXPECT_EQ(viewer.LogGetImageIndex(2), 2);
        EXPECT_EQ(viewer.LogGetImageIndex(3), 0);
        viewer.BtnConfermaClick();
        return viewer.result();
    });
    EXPECT_EQ(ShowLogViewer("Mail non inviate", lines, 400, 300), mrOk);
}

}  // namespace
