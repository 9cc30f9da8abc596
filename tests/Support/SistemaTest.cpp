/*
 * Exercises the helpers that reach outside the program: starting processes, opening documents and
 * web addresses, choosing folders and writing desktop link files. Real commands run through
 * /bin/sh and leave their evidence in temporary folders, while other tests swap the desktop opener
 * through SetDesktopOpener and answer dialogs through ScriptedUi. An answer is queued before the
 * call that shows the dialog, and Last() then tells what was shown. The opener, PATH and HOME
 * belong to the whole process, so a test that changes one sets it back for those that follow.
 */
#include "Support/Sistema.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "Support/Controlli.h"
#include "platform/base/Codec.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

TEST(StartAndWait, TheExitCodeOfTheProgramIsReturned) {
    EXPECT_EQ(ShellExecuteWait(nullptr, "open", "/bin/sh", {"-c", "exit 7"}, "", "Errore"), 7);
    // A bare name has no folder, so this start also depends on the lookup along PATH.
    EXPECT_EQ(ShellExecuteWait(nullptr, "open", "sh", {"-c", "exit 0"}, "", "Errore"), 0);
}

// Whole and in the system's UTF-8, in a working folder with an accented name.
TEST(StartAndWait, ArgumentsReachTheProgramWhole) {
    TempDir tmp("città");
    const std::string tricky = "a b; rm -rf \"x\" $(y) 'z' è";
    // With -c, sh takes the word after the script as $0, so the tricky text arrives as $1. Were
    // the arguments joined into one command line, its blanks, quotes and $(y) would be split or
    // run instead of printed.
    EXPECT_EQ(ShellExecuteWait(nullptr, "open", "/bin/sh",
                               {"-c", "printf %s \"$1\" > out.txt", "sh", tricky}, tmp.Path(), ""),
              0);
    EXPECT_EQ(ReadFileBytes(tmp.File("out.txt")), Cp1252::ToUtf8(tricky));
}

// A data file marked executable holding a script: it goes to the desktop's opener (here a
// stand-in "xdg-open" first on PATH), which gets its absolute path; the script never runs.
TEST(OpenDocument, AnExecutableDataFileGoesToTheOpenerAndNeverRuns) {
    TempDir dati("Società Caffè");
    TempDir apritore;
    const std::string segno = dati.File("eseguito");
    const std::string documento = dati.File("fattura cliente.pdf");
    // The path inside the script has accented letters and the shell takes its bytes literally, so
    // it is converted to the UTF-8 used for file names.
    WriteFileAtomically(documento, "#!/bin/sh\necho eseguito > '" + Cp1252::ToUtf8(segno) + "'\n");
    WriteFileAtomically(apritore.File("xdg-open"), "#!/bin/sh\nprintf %s \"$1\" > '" +
                                                       apritore.File("aperto.tmp") + "'\nmv '" +
                                                       apritore.File("aperto.tmp") + "' '" +
                                                       apritore.File("aperto") + "'\n");
    // Without the executable bit the script could not run anyway, and the check on "eseguito"
    // would prove nothing.
    std::filesystem::permissions(SystemPath(documento), std::filesystem::perms(0755));
    std::filesystem::permissions(apritore.File("xdg-open"), std::filesystem::perms(0755));
    const std::string percorso = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (apritore.Path() + ":" + percorso).c_str(), 1);

    const bool aperto = ShellOpenDocument(nullptr, documento, "Errore");
    // The opener runs as a separate process and may finish after the call returns: allow it up to
    // 500 times 10 ms, 5 seconds, with Qt events still served.
    for (int i = 0; i < 500 && !FileExists(apritore.File("aperto")); ++i) QTest::qWait(10);
    setenv("PATH", percorso.c_str(), 1);

    EXPECT_TRUE(aperto);
    EXPECT_EQ(ReadFileBytes(apritore.File("aperto")), Cp1252::ToUtf8(documento));
    EXPECT_FALSE(FileExists(segno));
}

TEST(OpenDocument, AMissingFileShowsTheSystemErrorAndReachesNoOpener) {
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    bool chiamato = false;
    // Records the call and would report success, so the false result below has to come from the
    // missing file and not from the opener.
    SetDesktopOpener([&](const std::string&) { return chiamato = true; });
    EXPECT_FALSE(ShellOpenDocument(nullptr, "/nonexistent/fattura.pdf", "Errore apertura"));
    SetDesktopOpener(nullptr);
    EXPECT_FALSE(chiamato);
    EXPECT_EQ(ui.Last().text,
              "Trying to open \"/nonexistent/fattura.pdf\"\r\nNo such file or directory");
}

TEST(StartAndWait, TheCallerCanStopWaiting) {
    TStopWaiting stop;
    // The timer fires only while events are being processed, so the wait has to keep the event
    // loop turning. Stop() comes after 50 ms, and the result is -1 long before the 3-second sleep
    // could give 0.
    QTimer::singleShot(50, [&] { stop.Stop(); });
    EXPECT_EQ(
        ShellExecuteWait(nullptr, "open", "/bin/sh", {"-c", "sleep 3; exit 0"}, "", "", &stop), -1);
}

TEST(StartAndWait, AMissingProgramShowsTheSystemErrorAndGivesMinusOne) {
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    // A stopped wait gives -1 too, so the result alone does not tell a caller which of the two
    // happened; a failed start also shows a warning under the caller's caption.
    EXPECT_EQ(ShellExecuteWait(nullptr, "open", "/nonexistent/Trillo", {}, "", "Errore avvio"), -1);
    EXPECT_EQ(ui.Last().caption, "Errore avvio");
    EXPECT_EQ(ui.Last().text,
              "Trying to open \"/nonexistent/Trillo\"\r\nNo such file or directory");
    EXPECT_EQ(ui.Last().message.kind, TMessageKind::Warning);
}

TEST(RunWithoutWaiting, StartsAndReportsAMissingProgram) {
    TempDir tmp;
    EXPECT_TRUE(RunCommand({"/bin/sh", "-c", "echo fatto > \"$0\"", tmp.File("f")}));
    // RunCommand does not wait for the program. The loop looks at the size and not at mere
    // existence, because the redirection creates an empty file before echo writes to it; it gives
    // up after 200 times 10 ms, 2 seconds.
    for (int i = 0; i < 200 && FileSize(tmp.File("f")) <= 0; ++i) usleep(10000);
    EXPECT_EQ(ReadFileBytes(tmp.File("f")), "fatto\n");
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(RunCommand({"/nonexistent/Lumetto", "/a b/pagina.htm"}));
    EXPECT_EQ(ui.Last().caption, "Error executing command");
    // The whole command stands in quotes and the argument has its own pair inside them, hence the
    // two closing quotes in a row.
    EXPECT_EQ(
        ui.Last().text,
        "Trying to open \"/nonexistent/Lumetto \"/a b/pagina.htm\"\"\r\nNo such file or directory");
}

TEST(CommandLine, SwitchesMatchExactlyIncludingTheProgramPath) {
    const std::vector<std::string> args{"/opt/zv/ZelvanoVantix3", "-LOG", "FORCE_DATA_UPDATE:1"};
    struct Case {
        const char* text;
        // Case matters, and a switch with a value after the colon is not found by its beginning
        // alone.
        bool expected;
    } cases[] = {{"-log", false},
                 {"-LOG", true},
                 {"/opt/zv/ZelvanoVantix3", true},
                 {"FORCE_DATA_UPDATE:", false}};
    for (const Case& c : cases) EXPECT_EQ(HasCmdLineSwitch(c.text, args), c.expected) << c.text;
    EXPECT_FALSE(HasCmdLineSwitch("-log"));
}

TEST(Browser, TheOpenerIsAskedAndItsFailureReported) {
    std::string asked;
    SetDesktopOpener([&](const std::string& url) {
        asked = url;
        return false;
    });
    EXPECT_FALSE(OpenUrlInBrowser(nullptr, "https://example.invalid/a b"));
    EXPECT_EQ(asked, "https://example.invalid/a b");
    // An exception from the opener must come out as the same false as an ordinary refusal, not
    // travel on to the caller.
    SetDesktopOpener([](const std::string&) -> bool { throw std::runtime_error("x"); });
    EXPECT_FALSE(OpenUrlInBrowser(nullptr, "https://example.invalid/"));
    SetDesktopOpener(nullptr);
}

TEST(SystemLists, ImageListsOnlyForTheExactSizeNames) {
    QObject owner;
    // The size name is compared with its case, so "Large" gives no list.
    EXPECT_EQ(SystemImageList("Large", &owner), nullptr);
    TImageList* small = SystemImageList("SMALL", &owner);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->Width(), 16);
    // The list is a child of the owner, which deletes it: the caller must not delete it as well.
    EXPECT_EQ(small->parent(), &owner);
    EXPECT_EQ(SystemImageList("LARGE", &owner)->Width(), 32);
    EXPECT_EQ(GetSysPathInfo(0x7777).path, "");
}

TEST(FolderChoice, TheChosenFolderIsKeptAndCancelLeavesIt) {
    ScriptedUi ui;
    // Answers are used up in order: the first Execute gets the folder, the second gets nullopt,
    // which stands for Cancel.
    ui.AnswerFile(std::string("/home/u/jre/")).AnswerFile(std::nullopt);
    TFolderBrowse browse;
    browse.Title = "Seleziona la cartella contenente la JRE";
    browse.Directory = "/usr/lib/jvm/";
    EXPECT_TRUE(browse.Execute());
    EXPECT_EQ(ui.Last().caption, "Seleziona la cartella contenente la JRE");
    EXPECT_EQ(browse.Directory, "/home/u/jre/");
    EXPECT_FALSE(browse.Execute());
    EXPECT_EQ(browse.Directory, "/home/u/jre/");
}

TEST(Shortcuts, ADesktopLinkNamedAfterTheFile) {
    TempDir tmp;
    // The second argument names the link file, while the Name entry inside comes from the target's
    // own file name. The URL escapes the UTF-8 bytes, so a blank becomes %20 and è becomes %C3%A8.
    // The "links" folder is not made beforehand.
    EXPECT_TRUE(
        CreateShortcut("/home/u/Documenti/Contratto Rossi è.pdf", "Contratto", tmp.File("links")));
    EXPECT_EQ(ReadFileBytes(tmp.File("links/Contratto.desktop")),
              "[Desktop Entry]\nType=Link\nName=Contratto Rossi \xC3\xA8.pdf\n"
              "URL=file:///home/u/Documenti/Contratto%20Rossi%20%C3%A8.pdf\n");
    // A path that ends in a slash has no file name to give the link, and the result is false.
    EXPECT_FALSE(CreateShortcut("/home/u/Documenti/", "Cartella", tmp.Path()));
}

TEST(Shortcuts, AnEmptyFolderMeansTheDesktop) {
    TempDir tmp;
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because the text getenv points to may change with the setenv that follows.
    std::string saved = oldHome ? oldHome : "";
    setenv("HOME", tmp.Path().c_str(), 1);
    std::filesystem::create_directories(tmp.File("Desktop"));
    EXPECT_TRUE(CreateShortcut("/srv/listino.xls", "Listino", ""));
    setenv("HOME", saved.c_str(), 1);
    EXPECT_TRUE(FileExists(tmp.File("Desktop/Listino.desktop")));
}

TEST(Shortcuts, ALinkNameThatLeavesTheFolderIsRefused) {
    TempDir tmp;
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(CreateShortcut("/srv/a.pdf", "../fuori", tmp.File("links")));
    EXPECT_EQ(ui.Last().text, "Could not create shortcut");
    // From "links", the name "../fuori" would land one level up, directly in the temporary folder,
    // so that is the place to look.
    EXPECT_FALSE(std::filesystem::exists(tmp.File("fuori.desktop")));
}

TEST(UrlLauncher, AFailedBrowserOffersTheAddressForCopying) {
    SetDesktopOpener([](const std::string&) { return false; });
    ScriptedUi ui;
    // Runs while OpenUrlOrOfferCopy is held in its dialog. The final result is still false after
    // mrOk, since it tells whether the browser opened and not how the dialog was closed.
    ui.AnswerModal([](QDialog& dialog) {
        auto& launcher = static_cast<TFormUrlLauncher&>(dialog);
        EXPECT_EQ(S(launcher.windowTitle()), "Errore esecuzione browser");
        EXPECT_EQ(S(launcher.EditS_Url->text()), "https://example.invalid/modelli");
        launcher.BtnCopiaClick();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("https://example.invalid/modelli"));
        return mrOk;
    });
    EXPECT_FALSE(OpenUrlOrOfferCopy(nullptr, "https://example.invalid/modelli"));
    SetDesktopOpener([](const std::string&) { return true; });
    EXPECT_TRUE(OpenUrlOrOfferCopy(nullptr, "https://example.invalid/modelli"));
    SetDesktopOpener(nullptr);
}

}  // namespace
