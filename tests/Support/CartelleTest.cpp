/*
 * Runs the folder, file name, listing, copying, backup, tree search, menu and message helpers
 * against real files and compares both what they return and what they leave on disk. Tests that
 * need files build their own tree in a TempDir, call the helper, then read the disk back.
 * FoldersTest also redirects process-wide folder settings, so its SetUp and TearDown must stay
 * paired. Where a message box is expected, the answer is queued in ScriptedUi before the call and
 * the recorded box is read after it.
 */
#include "Support/Aspetto.h"
#include "Support/Cartelle.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <QMenu>

#include "platform/base/SysUtils.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// Parent folders are made first because an ofstream creates none and would merely end up in a
// failed state. Binary mode keeps the bytes as given, and an existing file is replaced.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    return ReadFileBytes(path);
}

// Points the per-user, all-users and program folders into a temporary folder for one test.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a std::string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable changes.
        const char* old = std::getenv("XDG_DATA_HOME");
        oldXdg_ = old ? old : "";
        hadXdg_ = old != nullptr;
        // The folder is named without a final separator and is not created, so the tests can see a
        // helper add the separator and leave the disk alone.
        setenv("XDG_DATA_HOME", (tmp_.Path() + "data").c_str(), 1);
        SetAppDir(tmp_.Path() + "app/");
        SetCommonAppDataDir(tmp_.Path() + "common");
    }
    // An unset variable and an empty one are different states, so the flag decides between setenv
    // and unsetenv. This also undoes the relative path that one test puts into the variable.
    void TearDown() override {
        if (hadXdg_)
            setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        SetAppDir("");
        SetCommonAppDataDir("");
    }
    // Path() ends with a separator, which is why names are appended to it directly throughout.
    TempDir tmp_;
    std::string oldXdg_;
    bool hadXdg_ = false;
};

// The table holds lambdas rather than results, so each helper runs inside the loop, under the
// trace that names its case.
TEST_F(FoldersTest, HelpersThatNameASubFolderCreateItAndEndWithTheSeparator) {
    const std::string user = tmp_.Path() + "data/" + ProgramName() + "/";
    struct Case {
        const char* name;
        std::function<std::string()> helper;
        std::string expected;
    } cases[] = {
        {"UserAppDir", [] { return UserAppDir(); }, user},
        {"UserAppSubDir Debug", [] { return UserAppSubDir("Debug"); }, user + "Debug/"},
        {"UserAppSubDir nested", [] { return UserAppSubDir("Temp/Csv"); }, user + "Temp/Csv/"},
        {"AppSubDir", [] { return AppSubDir("Config"); }, tmp_.Path() + "app/Config/"},
        {"CommonAppDir", [] { return CommonAppDir(); },
         tmp_.Path() + "common/" + ProgramName() + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This call has to come before the folder check, since it is the call that creates the
        // folder.
        EXPECT_EQ(c.helper(), c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
    }
}

TEST_F(FoldersTest, PlainFoldersEndWithTheSeparatorAndAreNotCreated) {
    EXPECT_EQ(AppDataDir(), tmp_.Path() + "data/");
    EXPECT_EQ(CommonAppDataDir(), tmp_.Path() + "common/");
    EXPECT_EQ(AppDir(), tmp_.Path() + "app/");
    // Checked after AppDataDir() has returned this very path: asking for the plain folder must not
    // create it.
    EXPECT_FALSE(std::filesystem::exists(tmp_.Path() + "data"));
    EXPECT_EQ(SystemTempDir().back(), '/');
    EXPECT_EQ(DocumentsDir().back(), '/');
}

TEST_F(FoldersTest, PerUserFolderFallsBackToLocalShareAndIgnoresARelativeSetting) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // A relative path in the variable must be passed over in favour of the home folder. TearDown
    // puts the earlier value back.
    setenv("XDG_DATA_HOME", "relative/path", 1);
    // The separator is left out when the home folder is the root, so "/" gives "/.local/share/"
    // and not a doubled slash, while "/home/x" gives "/home/x/.local/share/".
    EXPECT_EQ(AppDataDir(),
              std::string(home) + (std::string(home) == "/" ? "" : "/") + ".local/share/");
}

TEST(SpecialFolders, AnUnknownFolderFailsWithAClearError) {
    try {
        // FAIL is reached only if the call returns. An exception of another type is not caught
        // here and is reported by the test framework. Only one word of the message is compared, so
        // the rest may be reworded.
        SpecialFolderPath(0x7777);
        FAIL() << "no error";
    } catch (const EFolderError& e) {
        EXPECT_NE(e.Message().find("cartella"), std::string::npos);
    }
}

TEST(SpecialFolders, TheProgramFolderIsTheExecutablesFolder) {
    SetAppDir("");
    std::string dir = AppDir();
    EXPECT_EQ(dir.back(), '/');
    // Looks for the running test program itself, so its file name and ProgramName() must agree.
    EXPECT_TRUE(std::filesystem::exists(dir + ProgramName()));
}

// Date parts are not padded (7 March gives 3_7) but time parts have two digits (9:05:03 gives
// 09_05_03). Milliseconds are dropped, not rounded: 999 of them leave 23_59_59 as it is.
TEST(FileNames, DateAndTimeTexts) {
    EXPECT_EQ(DateToFileNameText(EncodeDate(2018, 3, 7)), "2018_3_7");
    EXPECT_EQ(DateToFileNameText(EncodeDate(2026, 12, 21)), "2026_12_21");
    EXPECT_EQ(TimeToFileNameText(EncodeTime(9, 5, 3, 0)), "09_05_03");
    EXPECT_EQ(TimeToFileNameText(EncodeTime(23, 59, 59, 999)), "23_59_59");
}

// Only a dot after the last separator starts an extension, so the one in "/a.b/Nome" cuts nothing.
// A backslash counts as a separator as well as a slash.
TEST(FileNames, NameWithoutExtensionDropsOnlyTheLastOne) {
    EXPECT_EQ(FileNameWithoutExt("/a/b/Fattura.2024.zvt"), "Fattura.2024");
    EXPECT_EQ(FileNameWithoutExt("/a.b/Nome"), "Nome");
    EXPECT_EQ(FileNameWithoutExt("Langs\\English.lng"), "English");
}

// The result is the one-based position of the first character of the forbidden set that occurs in
// the text, or 0 for none. The set's order decides, not the text's: "?ab/" gives 4 because the
// slash is tried before the question mark, though that stands at 1. The vertical bar is not in the
// set.
TEST(FileNames, InvalidCharactersArePositionsInTheSetsOrder) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"Rossi e figli", 0}, {"a|b", 0},  {"a/b", 2},  {"a\\b", 2},
        {"x:y", 2},           {"ab*?", 3}, {"?ab/", 4}, {"<>\"", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(HasInvalidFileChars(c.text), c.expected) << c.text;
}

TEST(FileLists, ListsMatchTheMaskWithoutDotEntries) {
    TempDir tmp;
    WriteText(tmp.File("Uno.lng"), "");
    WriteText(tmp.File("due.LNG"), "");
    WriteText(tmp.File("Tre.txt"), "");
    // A folder whose name matches the mask, to show that the plain listing returns folders along
    // with files.
    std::filesystem::create_directories(tmp.File("Cartella.lng"));
    // The mask ignores case, so due.LNG matches, but the result is sorted by byte value, which
    // puts capital U before small d.
    EXPECT_EQ(ListFiles(tmp.Path() + "*.lng", false, false).ToVector(),
              (std::vector<std::string>{"Cartella.lng", "Uno.lng", "due.LNG"}));
    // With the second argument true only folders remain, and the "." and ".." entries must not
    // show up among them.
    EXPECT_EQ(ListFiles(tmp.Path() + "*", true, false).ToVector(),
              (std::vector<std::string>{"Cartella.lng"}));
    EXPECT_EQ(ListFilePaths(tmp.Path() + "*.txt").ToVector(),
              (std::vector<std::string>{tmp.File("Tre.txt")}));
    TStringList names;
    AddFileNamesWithoutExt(names, tmp.Path() + "*.txt");
    // A folder that does not exist adds nothing, raises nothing and leaves the names already
    // collected in place.
    AddFileNamesWithoutExt(names, tmp.Path() + "missing/*.txt");
    EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"Tre"}));
}

TEST(FileLists, DeleteFilesCountsWhatWasDeleted) {
    TempDir tmp;
    WriteText(tmp.File("a"), "1");
    WriteText(tmp.File("b"), "2");
    TStringList paths{tmp.File("a"), tmp.File("missing"), tmp.File("b")};
    // The missing path in the middle is not counted and does not stop the loop: two of three are
    // deleted.
    EXPECT_EQ(DeleteFiles(paths), 2);
    EXPECT_FALSE(std::filesystem::exists(tmp.File("a")));
}

TEST(FileDates, MissingFileGivesEmptyTextAndSecondsAreEven) {
    TempDir tmp;
    EXPECT_EQ(FileDateTimeText(tmp.File("none")), "");
    WriteText(tmp.File("f"), "x");
    std::string text = FileDateTimeText(tmp.File("f"));
    // The length is asserted first because back() and substr() below need a text of the full 19
    // characters.
    ASSERT_EQ(text.size(), std::string("21/12/2026 14:05:02").size()) << text;
    // The parity of the last digit is the parity of the seconds, since the tens digit adds a
    // multiple of ten.
    EXPECT_EQ((text.back() - '0') % 2, 0) << text;
    EXPECT_EQ(text.substr(0, 10), DateToStr(Date()));
}

// The same pattern is used twice in a row. The first call already leaves a file behind, so the
// second has to settle on another name instead of returning the same one.
TEST(TempFiles, UniqueNamesAreCreatedAtOnceAndDiffer) {
    std::string a = UniqueTempFileName("PgCsv_CsvErrors%d.txt");
    std::string b = UniqueTempFileName("PgCsv_CsvErrors%d.txt");
    EXPECT_NE(a, b);
    for (const std::string& path : {a, b}) {
        EXPECT_EQ(ExtractFilePath(path), SystemTempDir());
        EXPECT_EQ(ExtractFileName(path).substr(0, 15), "PgCsv_CsvErrors");
        EXPECT_EQ(ExtractFileExt(path), ".txt");
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // The mask picks the permission bits of group and others, which must all be clear: mode
        // 0600 passes, 0644 would leave 044.
        EXPECT_EQ(info.st_mode & 077, 0u);
        // These files lie in the system's temporary folder, outside any TempDir, so the test
        // removes them itself.
        std::filesystem::remove(path);
    }
}

TEST(CopyFolders, NestedFoldersAreRecreatedAndFailuresCounted) {
    TempDir tmp;
    WriteText(tmp.File("src/a.txt"), "A");
    WriteText(tmp.File("src/uno/due/b.txt"), "B");
    // The return value is the number of files that failed, so 0 means that everything was copied.
    // The missing dst folder and its nested folders are made on the way.
    EXPECT_EQ(CopyFolder(tmp.File("src/"), tmp.File("dst/"), false), 0);
    EXPECT_EQ(ReadText(tmp.File("dst/a.txt")), "A");
    EXPECT_EQ(ReadText(tmp.File("dst/uno/due/b.txt")), "B");
    // A second copy that may not overwrite fails once per file.
    EXPECT_EQ(CopyFolder(tmp.File("src/"), tmp.File("dst/"), true), 2);
}

// Sets up a target holding "current", a replacement holding "new" and an empty backup folder.
// After a run, "new" belongs in the target and "current" in the newest numbered copy, so the
// contents tell which file went where.
class BackupCopies : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(tmp_.File("bkp"));
        WriteText(tmp_.File("new.DAT"), "new");
        WriteText(tmp_.File("Clienti.DAT"), "current");
    }
    // Copy(3) is bkp/Clienti.DAT~bkp.3. The tests use it both to plant earlier copies and to look
    // for the result, so it must match the naming of CopyFileWithBackup.
    std::string Copy(int n) { return tmp_.File("bkp/Clienti.DAT~bkp." + std::to_string(n)); }
    // The false argument allows an existing target to be replaced, and limit is the number of
    // copies to keep.
    bool Run(int limit) {
        return CopyFileWithBackup(tmp_.File("new.DAT"), tmp_.File("Clienti.DAT"), false,
                                  tmp_.File("bkp"), limit);
    }
    TempDir tmp_;
};

TEST_F(BackupCopies, TheNextNumberFollowsTheHighest) {
    WriteText(Copy(1), "one");
    WriteText(Copy(3), "three");
    // A suffix that is not a number takes no part in the numbering. With 1 and 3 present the next
    // copy is 4, and the gap at 2 is not filled.
    WriteText(tmp_.File("bkp/Clienti.DAT~bkp.old"), "ignored");
    EXPECT_TRUE(Run(10));
    EXPECT_EQ(ReadText(Copy(4)), "current");
    EXPECT_EQ(ReadText(Copy(1)), "one");
    EXPECT_EQ(ReadText(tmp_.File("Clienti.DAT")), "new");
}

TEST_F(BackupCopies, FirstCopyIsNumberOne) {
    EXPECT_TRUE(Run(10));
    EXPECT_EQ(ReadText(Copy(1)), "current");
}

// Three copies already fill the limit of 3. Copy 1 is dropped, 2 and 3 move down to 1 and 2, and
// the current file becomes 3, so the number does not grow past the limit.
TEST_F(BackupCopies, AtTheLimitTheOldestIsRotatedOut) {
    for (int n = 1; n <= 3; ++n) WriteText(Copy(n), "state " + std::to_string(n));
    EXPECT_TRUE(Run(3));
    EXPECT_EQ(ReadText(Copy(1)), "state 2");
    EXPECT_EQ(ReadText(Copy(2)), "state 3");
    EXPECT_EQ(ReadText(Copy(3)), "current");
    EXPECT_FALSE(std::filesystem::exists(Copy(4)));
}

// Only two copies exist, but the next number after 10 would be 11, above the limit. They are
// renumbered 1 and 2 in their old order and the new copy becomes 3, with neither lost.
TEST_F(BackupCopies, AHighNumberBelowTheCountIsCompacted) {
    WriteText(Copy(2), "two");
    WriteText(Copy(10), "ten");
    EXPECT_TRUE(Run(10));
    EXPECT_EQ(ReadText(Copy(1)), "two");
    EXPECT_EQ(ReadText(Copy(2)), "ten");
    EXPECT_EQ(ReadText(Copy(3)), "current");
    EXPECT_FALSE(std::filesystem::exists(Copy(10)));
}

TEST_F(BackupCopies, NoTargetNoCopyAndFailIfExistsRefuses) {
    std::filesystem::remove(tmp_.File("Clienti.DAT"));
    // Without a target there is nothing to back up, yet the copy succeeds. It also creates the
    // target, which the refusal checked below depends on.
    EXPECT_TRUE(Run(10));
    EXPECT_FALSE(std::filesystem::exists(Copy(1)));
    EXPECT_FALSE(CopyFileWithBackup(tmp_.File("new.DAT"), tmp_.File("Clienti.DAT"), true,
                                    tmp_.File("bkp"), 10));
}

// The tree has a match with a second one below it, a name differing only in case, and a match in a
// separate branch. Each search rule therefore changes the result.
class TreeSearch : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(tmp_.File("jre/bin/java.exe"), "");
        WriteText(tmp_.File("jre/bin/sub/java.exe"), "");
        WriteText(tmp_.File("other/JAVA.EXE"), "");
        WriteText(tmp_.File("zeta/deep/java.exe"), "");
    }
    std::vector<std::string> Find(bool subFolders, bool firstOnly) {
        TStringList found;
        // The start folder is passed without its final separator, hence the cut of the last
        // character.
        FindFileInTree("java.exe", tmp_.Path().substr(0, tmp_.Path().size() - 1), subFolders,
                       firstOnly, found);
        return found.ToVector();
    }
    TempDir tmp_;
};

// A folder's own file comes before those of its subfolders, and branches follow in name order.
// JAVA.EXE is left out because the comparison respects case.
TEST_F(TreeSearch, FindsEveryExactNameDepthFirst) {
    EXPECT_EQ(Find(true, false), (std::vector<std::string>{tmp_.File("jre/bin/java.exe"),
                                                           tmp_.File("jre/bin/sub/java.exe"),
                                                           tmp_.File("zeta/deep/java.exe")}));
}

// The hit in jre/bin stops the search from going down into jre/bin/sub, but the sibling branch
// zeta is still searched, so two paths come back.
TEST_F(TreeSearch, FirstOnlyEndsTheDescentAlongItsBranchOnly) {
    EXPECT_EQ(Find(true, true), (std::vector<std::string>{tmp_.File("jre/bin/java.exe"),
                                                          tmp_.File("zeta/deep/java.exe")}));
}

TEST_F(TreeSearch, WithoutSubFoldersOnlyTheStartFolder) {
    EXPECT_EQ(Find(false, false), std::vector<std::string>{});
}

TEST(FileMenus, TheMenuIsRebuiltFromTheFiles) {
    TempDir tmp;
    // Written in the order Uno, Due, while the menu must show Due first: entries are sorted by
    // name.
    WriteText(tmp.File("Plugins/Uno.zvp"), "");
    WriteText(tmp.File("Plugins/Due.zvp"), "");
    QMenu menu;
    // An entry from before the call, which must be gone after it.
    menu.addAction("vecchio");
    int clicked = -1;
    // The number 42 travels as the data of each action, and the handler reads it back when an
    // entry is triggered.
    FillMenuWithFiles(menu, tmp.File("Plugins/*.zvp"), 42,
                      [&](QAction* a) { clicked = a->data().toInt(); });
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), QString("Due"));
    EXPECT_EQ(menu.actions()[1]->text(), QString("Uno"));
    menu.actions()[1]->trigger();
    EXPECT_EQ(clicked, 42);
    // Filling from a folder that does not exist creates it and still empties the menu. No handler
    // is needed when no entry results.
    FillMenuWithFiles(menu, tmp.File("Nuova/*.zvp"), 0, nullptr);
    EXPECT_TRUE(menu.actions().isEmpty());
    EXPECT_TRUE(std::filesystem::is_directory(tmp.File("Nuova")));
}

TEST(SystemVersion, NamesTheSystemAndItsKernel) {
    // The version data is loaded before the texts are read. The second text starts with "Linux "
    // and its remainder depends on the machine, so only the prefix is compared.
    InitWindowsVersionInfo();
    EXPECT_FALSE(WindowsVersionName().empty());
    EXPECT_EQ(WindowsServicePackText().substr(0, 6), "Linux ");
}

TEST(FileNameCleaning, ForbiddenCharactersGoWithOneBox) {
    ScriptedUi ui;
    EXPECT_EQ(CleanFileName("Rossi e figli.pdf"), "Rossi e figli.pdf");
    EXPECT_TRUE(ui.History().empty());
    // The answer must be queued before the call that opens the box. The earlier clean name needed
    // none because it opens no box.
    ui.AnswerMessage(IDOK);
    // Nine characters are dropped in one pass with a single box for all of them. The blank after
    // the colon is allowed and stays, giving "RossiBianchi sas".
    EXPECT_EQ(CleanFileName("Rossi/Bianchi: <\"sas\">?*\\"), "RossiBianchi sas");
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().caption, "Carattere non valido");
    EXPECT_EQ(ui.Last().text, "I caratteri \\/:*?\"<> non sono ammessi.");
}

TEST(CsvInterface, AMissingFileIsAKeyedError) {
    TempDir tmp;
    // One arbitrary byte is enough: the check accepts the file without objecting to its content.
    std::ofstream(tmp.File("Clienti.hdr")) << "x";
    EXPECT_TRUE(CheckCsvInterfaceFile(tmp.File("Clienti.hdr")));
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(CheckCsvInterfaceFile(tmp.File("Articoli.hdr")));
    // The first 36 characters are exactly the fixed part of the message, so what follows them is
    // left open.
    EXPECT_EQ(ui.Last().text.substr(0, 36), "Nessuna interfaccia per CSV definita");
}

}  // namespace
