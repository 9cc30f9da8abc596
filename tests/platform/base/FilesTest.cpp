/*
 * Exercises paths, atomic saves, streams, text helpers and multi-file transactions against real
 * files in temporary folders. Paths enter as Windows-1252 text and SystemPath gives the UTF-8 name
 * on disk, which the tests use when they go to std::filesystem directly. File steps pass through a
 * replaceable FileLayer: a test installs its own with ScopedFileLayer to make a step fail or to
 * record the order, then checks the contents and the folder listing. A failed save or commit must
 * leave the old contents and no temporary files.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/FileTransaction.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/Streams.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/TempDir.h"

TEST(Paths, JoinKeepsOneSeparatorAndFoldersEndWithIt) {
    EXPECT_EQ(PathJoin("/a/b", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(PathJoin("/a/b/", "/c"), "/a/b/c");
    // A backslash inside a part is turned into a slash, so stored Windows-style names work here.
    EXPECT_EQ(PathJoin("Data", "Ditta\\Clienti.DAT"), "Data/Ditta/Clienti.DAT");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/x"), "/x/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/x/"), "/x/");
    EXPECT_EQ(ExtractFilePath("/a/b.c"), "/a/");
    // The dot belongs to the folder a.b, so the file c has no extension.
    EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
    EXPECT_EQ(ChangeFileExt("/a/b.DAT", ".bak"), "/a/b.bak");
}

TEST(Paths, DefaultExtensionIsAddedUnlessTheNameEndsInIt) {
    struct Caso {
        const char* nome;
        const char* estensione;
        const char* atteso;
    };
    // Only the wanted extension at the very end counts, in either case and given with or without
    // its dot. Dots elsewhere, as in "S.r.l." or "note.txt", don't stop it from being added, and
    // an empty extension leaves the name alone.
    const Caso casi[] = {
        {"/doc/Fattura1 - Bianchi S.r.l. (27-12-2026)", "pdf",
         "/doc/Fattura1 - Bianchi S.r.l. (27-12-2026).pdf"},
        {"/doc/Fattura1", ".pdf", "/doc/Fattura1.pdf"},
        {"/doc/Fattura1.PDF", "pdf", "/doc/Fattura1.PDF"},
        {"/doc/Fattura1.pdf", ".pdf", "/doc/Fattura1.pdf"},
        {"/doc/note.txt", "pdf", "/doc/note.txt.pdf"},
        {"/città.v2/Società Caffè", "xml", "/città.v2/Società Caffè.xml"},
        {"/doc/fattura", "", "/doc/fattura"},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(WithDefaultExt(c.nome, c.estensione), c.atteso) << c.nome << " " << c.estensione;
}

TEST(Paths, ExistingEntriesAreFoundWithoutRegardToCase) {
    TempDir dir;
    ASSERT_TRUE(ForceDirectories(dir.File("Libs/Sub")));
    WriteFileAtomically(dir.File("Libs/Sub/Clienti.DAT"), "x");
    // Each part of the path takes the spelling found on disk, folders as well as the file.
    EXPECT_EQ(ResolvePath(dir.File("libs/SUB/clienti.dat")), dir.File("Libs/Sub/Clienti.DAT"));
    EXPECT_TRUE(FileExists(dir.File("LIBS/sub/CLIENTI.dat")));
    // A new entry below an existing folder keeps the caller's spelling.
    EXPECT_EQ(ResolvePath(dir.File("libs/New/File.txt")), dir.File("Libs/New/File.txt"));
}

// The program's paths are Windows-1252 text, the file system's names UTF-8: a folder and a file
// named from a customer are created under their UTF-8 names, read, listed, renamed and removed
// by the same text, and an entry the system made (a file picked in a dialog) is found by it.
TEST(Paths, AccentedNamesAreTheFileSystemsUtf8Names) {
    namespace fs = std::filesystem;
    TempDir dir;
    // The names below are appended directly to this, so the folder's path has to end with a
    // separator.
    const std::string base = SystemPath(dir.Path());
    const std::string cartella = dir.File("città");
    const std::string documento = cartella + "/Doc12 - Società Caffè (3-2-2024).zvt";
    WriteFileAtomically(documento, "contenuto");
    EXPECT_TRUE(fs::is_regular_file(
        base + "citt\xc3\xa0/Doc12 - Societ\xc3\xa0 Caff\xc3\xa8 (3-2-2024).zvt"));
    EXPECT_EQ(SystemPath(documento),
              base + "citt\xc3\xa0/Doc12 - Societ\xc3\xa0 Caff\xc3\xa8 (3-2-2024).zvt");
    EXPECT_TRUE(FileExists(documento));
    EXPECT_TRUE(DirectoryExists(cartella));
    EXPECT_EQ(ReadFileBytes(documento), "contenuto");
    // The nine letters of "contenuto" are nine bytes; the accents in the file's name have no part
    // in its size.
    EXPECT_EQ(FileSize(documento), 9);
    EXPECT_EQ(ListFolder(cartella, "*.zvt"),
              std::vector<std::string>{"Doc12 - Società Caffè (3-2-2024).zvt"});
    // With these flags the listing gives the subfolder, and its name comes back in the program's
    // text, not in UTF-8.
    EXPECT_EQ(ListFolder(dir.Path(), "*", false, true), std::vector<std::string>{"città"});
    // Case goes without regard to it for accented letters too.
    EXPECT_EQ(ResolvePath(dir.File("CITTÀ/doc12 - SOCIETÀ caffè (3-2-2024).ZVT")), documento);
    {
        // The inner block closes the stream before the file is renamed further down.
        TFileStream stream(documento, fmOpenRead);
        char letti[9];
        EXPECT_EQ(stream.Read(letti, 9), 9);
    }

    {
        // Made with the standard library under a UTF-8 name, so the program's own path functions
        // have no part in creating it.
        std::ofstream scelto(base + "citt\xc3\xa0/Offerta attivit\xc3\xa0.pdf", std::ios::binary);
        scelto << "%PDF";
    }
    EXPECT_EQ(ReadFileBytes(cartella + "/Offerta attività.pdf"), "%PDF");

    const std::string rinominato = cartella + "/Doc12 - Società Caffè (4-2-2024).zvt";
    EXPECT_TRUE(RenameFile(documento, rinominato));
    // The rename freed the first name, so the copy goes back to it. Once the renamed file is
    // deleted, the listing below holds the first name and the PDF.
    EXPECT_TRUE(CopyFile(rinominato, documento, true));
    EXPECT_TRUE(DeleteFile(rinominato));
    EXPECT_EQ(
        ListFolder(cartella, "*"),
        (std::vector<std::string>{"Doc12 - Società Caffè (3-2-2024).zvt", "Offerta attività.pdf"}));
    // Relative paths are taken from the current folder, in the program's text too.
    const std::string prima = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(cartella));
    EXPECT_EQ(GetCurrentDir(), ExcludeTrailingPathDelimiter(cartella));
    EXPECT_EQ(ExpandFileName("Offerta attività.pdf"), cartella + "/Offerta attività.pdf");
    EXPECT_TRUE(IsPathInside("Offerta attività.pdf", cartella));
    // The current folder belongs to the whole process, so it is put back for the tests that run
    // after this one.
    SetCurrentDir(prima);
}

// A copy is data whatever the source's mode: no execute bit is handed on.
TEST(Paths, ACopyCarriesNoExecuteBit) {
    namespace fs = std::filesystem;
    TempDir dir("città");
    struct Caso {
        fs::perms origine, copia;
    };
    // Each pair gives the source's mode and the mode expected of its copy. Only the execute bits
    // go: 0755 is rwxr-xr-x and becomes rw-r--r--, 0644, while read and write bits stay as they
    // were.
    const Caso casi[] = {{fs::perms(0755), fs::perms(0644)},
                         {fs::perms(0700), fs::perms(0600)},
                         {fs::perms(0600), fs::perms(0600)}};
    for (const Caso& caso : casi) {
        const std::string da = dir.File("fattura cliente.pdf");
        const std::string a = dir.File("copia attività.pdf");
        WriteFileAtomically(da, "#!/bin/sh\n");
        // The mode is set after the write, because a file made by WriteFileAtomically starts as
        // 0600.
        fs::permissions(SystemPath(da), caso.origine);
        ASSERT_TRUE(CopyFile(da, a, false));
        EXPECT_EQ(fs::status(SystemPath(a)).permissions(), caso.copia)
            << std::oct << static_cast<int>(caso.origine);
        // Removed so that the next pass creates its copy afresh instead of writing over one that
        // already has a mode.
        DeleteFile(a);
    }
}

TEST(Paths, InsideChecksSeeThroughDotDot) {
    EXPECT_TRUE(IsPathInside("/data/a/b.txt", "/data/"));
    EXPECT_TRUE(IsPathInside("/data", "/data"));
    // As plain text this path starts with /data, but resolving the dots leads to /etc/passwd.
    EXPECT_FALSE(IsPathInside("/data/../etc/passwd", "/data"));
    // A shared beginning isn't enough: the match has to end at a separator, or /database would
    // count as part of /data.
    EXPECT_FALSE(IsPathInside("/database/x", "/data"));
}

TEST(SafeFile, AFailedWriteOrRenameLeavesTheOldFile) {
    TempDir dir;
    std::string path = dir.File("table.DAT");
    WriteFileAtomically(path, "old content");
    // The first pass makes the write fail and the second the rename, the two steps after which a
    // half-done save could show.
    for (auto [write, rename] : {std::pair{1, 0}, std::pair{0, 1}}) {
        FailingFileLayer failing(write, rename);
        // Declared after the layer it installs, so it is destroyed first and the layer outlives
        // its use. The save after the loop runs without the failing layer.
        ScopedFileLayer scope(failing);
        EXPECT_THROW(WriteFileAtomically(path, "new content"), EFCreateError);
        EXPECT_EQ(ReadFileBytes(path), "old content");
        EXPECT_EQ(ListFolder(dir.Path(), "*").size(), 1u);  // no temporary file left behind
    }
    WriteFileAtomically(path, "new content");
    EXPECT_EQ(ReadFileBytes(path), "new content");
}

TEST(Streams, ShortReadsRaiseAndMemoryStreamsSaveSafely) {
    TMemoryStream m;
    m.WriteString("abc");
    m.SetPosition(1);
    char buf[4] = {};
    // From position 1 only two of the three bytes are left, so asking for three raises instead of
    // returning a short count.
    EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
    TempDir dir;
    // Saving writes the whole stream whatever its position: the file has three bytes although
    // reading had moved past the first.
    m.SaveToFile(dir.File("m.bin"));
    TFileStream f(dir.File("m.bin"), fmOpenRead);
    EXPECT_EQ(f.Size(), 3);
    f.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_THROW(TFileStream(dir.File("missing"), fmOpenRead), EFOpenError);
}

// A memory stream appends at its end, overwrites in its middle and fills a gap left by a
// seek past its end with zeros.
TEST(Streams, MemoryStreamWritesAppendOverwriteAndFillGaps) {
    TMemoryStream m;
    m.WriteString("abcdef");
    m.SetPosition(2);
    m.WriteString("XY");
    EXPECT_EQ(m.Bytes(), "abXYef");
    // Writing goes on from position 4: "12" replaces "ef" and "34" is appended, so the size grows
    // from 6 to 8.
    m.WriteString("1234");
    EXPECT_EQ(m.Bytes(), "abXY1234");
    // Two past the end of 8 bytes is position 10, so bytes 8 and 9 become zeros and "z" makes the
    // size 11.
    m.Seek(2, TSeekOrigin::soEnd);
    m.WriteString("z");
    // The length is given because a string built from the bare literal would stop at the first
    // zero byte.
    EXPECT_EQ(m.Bytes(), std::string("abXY1234\0\0z", 11));
    // Clearing must also move the position back to the start; otherwise "q" would land after a run
    // of zeros.
    m.Clear();
    m.WriteString("q");
    EXPECT_EQ(m.Bytes(), "q");
}

TEST(SysUtils, AnsiCaseFoldsWindowsLetters) {
    EXPECT_EQ(AnsiUpperCase("perché œ"), "PERCHÉ Œ");
    EXPECT_TRUE(AnsiSameText("Città", "CITTÀ"));
    EXPECT_FALSE(SameText("Città", "CITTÀ"));  // the plain form folds ASCII only
    EXPECT_EQ(StringReplace("a.b.c", ".", "::", rfReplaceAll), "a::b::c");
    EXPECT_EQ(StringReplace("aXbx", "x", "-", rfReplaceAll | rfIgnoreCase), "a-b-");
    EXPECT_EQ(AnsiDequotedStr("'it''s'", '\''), "it's");
    // Positions count from 1, in Copy as in Pos below: the second character is "b".
    EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Pos("cd", "abcdef"), 3);
    EXPECT_TRUE(MatchesMask("Doc12.ZVT", "*.zvt"));
    // The mask has to cover the whole name, so text after the extension prevents a match.
    EXPECT_FALSE(MatchesMask("Doc12.zvt.bak", "*.zvt"));
}

namespace {
// Moves a file's modification time back by the given seconds, so that a test needn't wait for it
// to grow old.
void Age(const std::string& path, int seconds) {
    namespace fs = std::filesystem;
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}
}  // namespace

TEST(SafeFile, OnlyStaleTemporaryFilesOfThatFileAreRemoved) {
    TempDir dir;
    const std::string target = dir.File("Clienti.DAT");
    WriteFileAtomically(target, "dati");
    struct Entry {
        const char* name;
        int age;
        bool removed;
    };
    // A file goes only if its name is the target's plus ".~" and 16 hexadecimal digits, and it is
    // old enough. The ages used put the limit somewhere between 5 seconds and an hour.
    const Entry entries[] = {
        {"Clienti.DAT.~0123456789ABCDEF", 3600, true},    // a killed save
        {"Clienti.DAT.~FEDCBA9876543210", 5, false},      // maybe a save still running
        {"Clienti.DAT.~0123", 3600, false},               // not our pattern
        {"Clienti.DAT.~0123456789ABCDEG", 3600, false},   // not hexadecimal
        {"Articoli.DAT.~0123456789ABCDEF", 3600, false},  // another table's
        {"Clienti.DAT.bak", 3600, false},
    };
    for (const Entry& e : entries) {
        WriteFileAtomically(dir.File(e.name), "x");
        // Has to follow the write, which would set the time to now again.
        Age(dir.File(e.name), e.age);
    }
    EXPECT_EQ(RemoveStaleTemporaryFiles(target), 1);
    for (const Entry& e : entries) EXPECT_EQ(FileExists(dir.File(e.name)), !e.removed) << e.name;
    EXPECT_EQ(FileExists(target), true);
}

TEST(SafeFile, FilesAndFoldersTheProgramMakesAreItsOwnersOnly) {
    TempDir dir;
    namespace fs = std::filesystem;
    // Keeps only the permission bits, as a number that can be compared with an octal mode.
    auto modo = [](const std::string& p) {
        return static_cast<int>(fs::status(SystemPath(p)).permissions() & fs::perms::all);
    };
    // An existing folder keeps its mode; the ones made below it are private.
    fs::permissions(dir.File(""), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    // The save creates both missing folders on its way to the file.
    WriteFileAtomically(dir.File("città/Società Caffè/Clienti.DAT"), "clienti");
    EXPECT_EQ(modo(dir.File("città/Società Caffè/Clienti.DAT")), 0600);
    EXPECT_EQ(modo(dir.File("città/Società Caffè")), 0700);
    EXPECT_EQ(modo(dir.File("città")), 0700);
    EXPECT_EQ(modo(dir.File("")), 0755);
    ASSERT_TRUE(ForceDirectories(dir.File("a/b/c/")));
    EXPECT_EQ(modo(dir.File("a/b/c")), 0700);
    { TFileStream stream(dir.File("a/flusso.dat"), fmCreate); }
    EXPECT_EQ(modo(dir.File("a/flusso.dat")), 0600);
}

namespace {

// Records the order of a change's file steps; its data syncs can be made to fail.
class RecordingLayer : public FileLayer {
public:
    // A step is recorded before it is carried out, so an attempt that fails is listed too. Bare
    // file names keep the records independent of the temporary folder's path.
    bool WriteNew(const std::string& path, std::string_view bytes, std::string& error) override {
        steps.push_back("write " + ExtractFileName(path));
        return FileLayer::WriteNew(path, bytes, error);
    }
    bool SyncData(const std::vector<std::string>& paths, std::string& error) override {
        std::string step = "sync";
        for (const std::string& p : paths) step += " " + ExtractFileName(p);
        steps.push_back(step);
        // Returns without calling the base class, so the caller sees a disk error although the
        // files were written.
        if (failSync) {
            error = "Input/output error";
            return false;
        }
        return FileLayer::SyncData(paths, error);
    }
    bool Rename(const std::string& from, const std::string& to, std::string& error) override {
        steps.push_back("rename " + ExtractFileName(from) + " " + ExtractFileName(to));
        return FileLayer::Rename(from, to, error);
    }
    void SyncFolder(const std::string& folder) override {
        steps.push_back("sync folder");
        FileLayer::SyncFolder(folder);
    }
    std::vector<std::string> steps;
    bool failSync = false;
};

}  // namespace

// The staged files and the record reach the disk in one sync, before the record is named
// (the moment of the change) and the folder synced; a sync that fails changes nothing.
TEST(FileTransaction, StagedFilesAndTheRecordAreSyncedTogetherBeforeTheRecordIsNamed) {
    TempDir dir("città");
    for (const bool failSync : {false, true}) {
        SCOPED_TRACE(failSync ? "failing sync" : "sync");
        // The second pass reuses the folder, where the first has left Doc1.zvt. Without this the
        // failing pass couldn't show that no new document appears.
        DeleteFile(dir.File("Doc1.zvt"));
        WriteFileAtomically(dir.File("Società Caffè.DAT"), "old");
        RecordingLayer layer;
        layer.failSync = failSync;
        // Installed after the old file is written, so that the preparation doesn't show up among
        // the recorded steps.
        ScopedFileLayer scope(layer);
        {
            // The inner block ends the transaction's life before the checks, so they see the
            // folder as it is left after any cleanup.
            FileTransaction change(dir.Path(), dir.Path());
            change.Write(dir.File("Società Caffè.DAT"), "new");
            change.Write(dir.File("Doc1.zvt"), "document");
            if (failSync) {
                EXPECT_THROW(change.Commit(), EFCreateError);
            } else {
                change.Commit();
            }
        }
        // Stops the test here if steps are missing, as the lines below index the first four.
        ASSERT_GE(layer.steps.size(), 4u);
        std::vector<std::string> staged;
        // Three writes are expected, one for each of the two changed files and one for the record.
        // They all go to temporary names starting with "Archivio.int.~", not to the final names.
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(layer.steps[i].rfind("write Archivio.int.~", 0), 0u) << layer.steps[i];
            // Drops the six characters of "write " and keeps the temporary name for the
            // comparisons below.
            staged.push_back(layer.steps[i].substr(6));
        }
        EXPECT_EQ(layer.steps[3], "sync " + staged[0] + " " + staged[1] + " " + staged[2]);
        const std::vector<std::string> files = ListFolder(dir.Path(), "*");
        if (failSync) {
            // Nothing may follow the failed sync: a rename of the record would already have made
            // the change count.
            EXPECT_EQ(layer.steps.size(), 4u);
            EXPECT_EQ(ReadFileBytes(dir.File("Società Caffè.DAT")), "old");
            EXPECT_EQ(files, std::vector<std::string>{"Società Caffè.DAT"});
        } else {
            // The record is the last of the three written, and giving it its final name commits
            // the change.
            EXPECT_EQ(layer.steps[4], "rename " + staged[2] + " Archivio.int");
            EXPECT_EQ(layer.steps[5], "sync folder");
            EXPECT_EQ(ReadFileBytes(dir.File("Società Caffè.DAT")), "new");
            EXPECT_EQ(ReadFileBytes(dir.File("Doc1.zvt")), "document");
            // Only the two target files remain: the record and the temporary files are gone once
            // the change is applied.
            EXPECT_EQ(files.size(), 2u);
        }
    }
}
