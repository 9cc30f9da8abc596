/*
 * Tests how TZipBuilder packs a folder tree, leaves files out by mask and unpacks the result. The
 * mask rules are checked on their own through a table of cases. The other tests share a fixture
 * that lays out a small tree in a temporary folder and hands out a configured builder; they run
 * Add or ExtractAll and then read the archive or the extracted files back. One test also has the
 * unzip program read the archive.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "platform/zip/ZipBuilder.h"
#include "tests/testkit/TempDir.h"

namespace {

struct MaskCase {
    // Becomes part of the test's name, so it must be unique in the list and free of spaces and
    // punctuation.
    const char* name;
    const char* path;
    const char* mask;
    bool matches;
};

class ZipMaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(ZipMaskTest, Matches) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(ZipMaskMatches(c.path, c.mask), c.matches) << c.path << " ~ " << c.mask;
}

// A mask without a folder applies to the file name at any depth. A mask with a folder starts at
// the root and covers everything below it: BkgBackups\*.* takes BkgBackups/a/b.txt, while
// Shared/BkgBackups/x and BkgBackupsOld/x stay outside. Case is ignored, and a backslash in the
// mask matches a slash in the path.
INSTANTIATE_TEST_SUITE_P(
    Masks, ZipMaskTest,
    testing::Values(MaskCase{"ExtensionAtTop", "old.bkp", "*.bkp", true},
                    MaskCase{"ExtensionInSubfolder", "Shared/Data/x.BKP", "*.bkp", true},
                    MaskCase{"OtherExtension", "Shared/Data/x.DAT", "*.bkp", false},
                    MaskCase{"FolderWithBackslash", "BkgBackups/Bkg_2024_3_7.bkp", "BkgBackups\\*",
                             true},
                    MaskCase{"FolderDeepFile", "BkgBackups/a/b.txt", "BkgBackups\\*.*", true},
                    MaskCase{"FolderCaseIgnored", "bkgbackups/x", "BkgBackups\\*", true},
                    MaskCase{"SameNameElsewhere", "Shared/BkgBackups/x", "BkgBackups\\*", false},
                    MaskCase{"FolderNamePrefix", "BkgBackupsOld/x", "BkgBackups\\*", false}),
    [](const testing::TestParamInfo<MaskCase>& info) { return info.param.name; });

class ZipBuilderTest : public testing::Test {
protected:
    // Two files belong in the backup and two must be left out, which is where the expected count
    // of 2 in the tests comes from. A file added here changes those counts.
    void SetUp() override {
        WriteFileAtomically(dir_.File("root/Config/Brumelta/ZelvanoVantix3.ini"), "[Backup]\r\n");
        WriteFileAtomically(dir_.File("root/Shared/Data/Ditta.DAT"), std::string(300, 'd'));
        WriteFileAtomically(dir_.File("root/vecchio.bkp"), "old backup");
        WriteFileAtomically(dir_.File("root/BkgBackups/Bkg_2024_3_7.bkp"), "background");
    }
    // Only sets the builder up; the archive is written when the caller runs Add. Of the fixture's
    // files, *.bkp drops vecchio.bkp, and both masks match the one in BkgBackups.
    TZipBuilder Builder(const std::string& archive) {
        TZipBuilder b;
        b.RootDir = dir_.File("root/");
        b.ZipFileName = archive;
        b.FSpecArgs = {".\\"};
        b.FSpecArgsExcl = {"*.bkp", "BkgBackups\\*.*"};
        b.ZipComment = "Zelvano Vantix_3.8.8";
        return b;
    }
    static std::vector<std::string> Names(const std::string& archive) {
        TUnZip unzip;
        unzip.AcceptDeflate = true;
        unzip.Open(archive);
        std::vector<std::string> names;
        for (const TZipEntry& e : unzip.Entries()) names.push_back(e.Name);
        // Sorted so that comparisons do not depend on the order of members in the archive.
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir dir_;
};

TEST_F(ZipBuilderTest, TakesTheFolderWithoutBackupsAndWritesTheComment) {
    const std::string archive = dir_.File("out/Bkg.bkp");
    ForceDirectories(dir_.File("out"));
    EXPECT_EQ(Builder(archive).Add(), 2);
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"Config/Brumelta/ZelvanoVantix3.ini",
                                                        "Shared/Data/Ditta.DAT"}));
    TUnZip unzip;
    // Without this, extracting a deflated member raises EZipError.
    unzip.AcceptDeflate = true;
    unzip.Open(archive);
    EXPECT_EQ(unzip.Comment(), "Zelvano Vantix_3.8.8");
    EXPECT_EQ(unzip.ExtractBytes("Shared/Data/Ditta.DAT"), std::string(300, 'd'));

    // The outside tool reads the archive, its members and its comment.
    QProcess test;
    test.start("unzip", {"-tz", Q(archive)});
    // Also false when the program cannot be started, so this test needs unzip on the search path.
    ASSERT_TRUE(test.waitForFinished(10000));
    const QString out = QString::fromLocal8Bit(test.readAllStandardOutput());
    EXPECT_EQ(test.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("Zelvano Vantix_3.8.8")) << out.toStdString();
}

TEST_F(ZipBuilderTest, ArchiveInsideTheRootIsNotTakenIntoItself) {
    // The background backups live below the folder they back up.
    const std::string archive = dir_.File("root/BkgBackups/Bkg_2024_3_8.bkp");
    Builder(archive).Add();
    // By the second run the first archive is on disk below the root, where the folder scan could
    // pick it up.
    Builder(archive).Add();
    EXPECT_EQ(Names(archive).size(), 2u);
}

TEST_F(ZipBuilderTest, AddingToAnExistingArchiveKeepsItsOtherMembers) {
    const std::string archive = dir_.File("Bkg.bkp");
    TZip old;
    old.FileName = archive;
    old.AddBytes("Earlier/file.txt", "earlier");
    old.AddBytes("Shared/Data/Ditta.DAT", "stale");
    old.Save();
    Builder(archive).Add();
    TUnZip unzip;
    unzip.AcceptDeflate = true;
    unzip.Open(archive);
    EXPECT_EQ(unzip.ExtractBytes("Earlier/file.txt"), "earlier");
    EXPECT_EQ(unzip.ExtractBytes("Shared/Data/Ditta.DAT"), std::string(300, 'd'));
    // Three members: the earlier file, Ditta.DAT replaced rather than doubled, and the new ini
    // file.
    EXPECT_EQ(unzip.Count(), 3);

    TZipBuilder replace = Builder(archive);
    // Now the archive starts afresh, so Earlier/file.txt goes and only the two files from the tree
    // remain.
    replace.AddToExisting = false;
    replace.Add();
    EXPECT_EQ(Names(archive).size(), 2u);
}

TEST_F(ZipBuilderTest, ExtractionRefusesMembersLeavingTheFolderAndWritesNothing) {
    const std::string archive = dir_.File("evil.bkp");
    TZip zip;
    zip.AddBytes("Config/ok.ini", "fine");
    zip.AddBytes("xx/fuori.txt", "escaped");
    // The writer refuses such a name, so the bytes are changed afterwards (the name is in the
    // local header and in the directory; no check sum covers it).
    std::string bytes = zip.SaveToBytes();
    // Both names have the same length, so the sizes and offsets stored in the archive stay valid.
    // Each replacement removes a match, which ends the loop.
    for (std::size_t at; (at = bytes.find("xx/fuori.txt")) != std::string::npos;)
        bytes.replace(at, 2, "..");
    WriteFileAtomically(archive, bytes);
    // The harmless member comes first in the archive, so its absence afterwards shows that one bad
    // name stops the extraction before anything is written.
    EXPECT_THROW(TZipBuilder::ExtractAll(archive, dir_.File("target/")), EZipError);
    EXPECT_FALSE(FileExists(dir_.File("fuori.txt")));
    EXPECT_FALSE(FileExists(dir_.File("target/Config/ok.ini")));
}

TEST_F(ZipBuilderTest, ExtractionRestoresTheTree) {
    const std::string archive = dir_.File("Bkg.bkp");
    Builder(archive).Add();
    EXPECT_EQ(TZipBuilder::ExtractAll(archive, dir_.File("target/")), 2);
    EXPECT_EQ(ReadFileBytes(dir_.File("target/Shared/Data/Ditta.DAT")), std::string(300, 'd'));
}

}  // namespace
