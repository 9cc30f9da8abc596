/*
 * Checks how the installation identifier is made: a volume's serial number becomes eight
 * hexadecimal digits behind a fixed prefix, or the whole identifier becomes NO_ID when the volume
 * cannot be read. Called without a path, GetInstallationIdText works from the program folder, a
 * process-wide setting that a test must put back. TDiskInfo is compared with statvfs and then
 * driven through a failed query.
 */
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <regex>
#include <string>

#include "Support/Cartelle.h"
#include "Support/InstallationId.h"
#include "tests/testkit/TempDir.h"

TEST(SerialNumber, IsEightUpperCaseDigitsWithLeadingZeros) {
    EXPECT_EQ(FormatSerialNumber(0x1A2B), "00001A2B");
    EXPECT_EQ(FormatSerialNumber(0xDEADBEEF), "DEADBEEF");
    EXPECT_EQ(FormatSerialNumber(0), "00000000");
}

TEST(InstallationId, NamesTheVolumeOfTheProgramFolderOnceForTheRun) {
    std::string id = InstallationId();
    // Both forms are accepted because the machine running the tests decides whether its volume
    // yields a serial number.
    EXPECT_TRUE(id == "NO_ID" || std::regex_match(id, std::regex("ZV_VANTIX_[0-9A-F]{8}"))) << id;
    EXPECT_EQ(InstallationId(), id);
    EXPECT_EQ(GetInstallationIdText(), id);
}

TEST(InstallationId, SameVolumeGivesTheSameIdentifier) {
    TempDir dir;
    EXPECT_EQ(GetInstallationIdText(dir.Path()), GetInstallationIdText(dir.Path() + "."));
}

TEST(InstallationId, UnreadableVolumeGivesNoId) {
    TempDir dir;
    EXPECT_EQ(GetInstallationIdText(dir.File("missing/folder")), "NO_ID");
    EXPECT_EQ(GetInstallationIdText(""), "NO_ID");
}

TEST(DiskInfo, SizesAreSixtyFourBitProductsOfTheGeometry) {
    TempDir dir;
    TDiskInfo info;
    info.SetDrive(dir.Path());
    // The struct keyword is required: the function statvfs hides the type of the same name.
    struct statvfs expected {};
    ASSERT_EQ(::statvfs(dir.Path().c_str(), &expected), 0);
    EXPECT_EQ(info.Drive(), dir.Path());
    EXPECT_EQ(info.Clusters(), expected.f_blocks);
    EXPECT_EQ(info.TotalDiskSpace(),
              info.SectorsPerCluster() * info.BytesPerSector() * info.Clusters());
    // Free space is checked only against the object's own factors, since the volume's free count
    // can change between two queries.
    EXPECT_EQ(info.DiskFreeSpace(),
              info.SectorsPerCluster() * info.BytesPerSector() * info.FreeClusters());
    EXPECT_GT(info.TotalDiskSpace(), 0u);
    EXPECT_FALSE(info.FileSystemType().empty());
}

// After a failed SetDrive the total still belongs to the previous folder, so a nonzero size does
// not prove that the last query worked.
TEST(DiskInfo, FailedQueryKeepsTheSizesAndEmptiesTheVolumeTexts) {
    TempDir dir;
    TDiskInfo info;
    info.SetDrive(dir.Path());
    std::uint64_t total = info.TotalDiskSpace();
    info.SetDrive(dir.File("missing"));
    EXPECT_EQ(info.TotalDiskSpace(), total);
    EXPECT_EQ(info.SerialNumber(), "");
    EXPECT_EQ(info.VolumeName(), "");
    EXPECT_EQ(info.FileSystemType(), "");
}

TEST(InstallationId, ProgramFolderOnAnUnreadableVolumeGivesNoId) {
    TempDir dir;
    SetAppDir(dir.File("missing/"));
    std::string id = GetInstallationIdText();
    SetAppDir("");
    EXPECT_EQ(id, "NO_ID");
}
