#include "platform/dynlib/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/SysUtils.h"
#include "tests/testkit/TempDir.h"

namespace {

using Status = DynamicLibrary::LoadStatus;
using ProbeFn = int (*)();

// A libs folder holding the probe library under `fileName`.
void PlaceProbe(const TempDir& dir, const std::string& fileName) {
    ASSERT_TRUE(CopyFile(ZV_PROBE_LIBRARY, dir.File(fileName), false));
}

struct NameCase {
    const char* label;
    const char* fileOnDisk;  // nullptr: the folder stays empty
    const char* requested;
    Status expected;
};

class LoadByName : public ::testing::TestWithParam<NameCase> {};

TEST_P(LoadByName, FindsTheFileAsTheProgramNamesIt) {
    const NameCase& c = GetParam();
    TempDir dir;
    if (c.fileOnDisk != nullptr) PlaceProbe(dir, c.fileOnDisk);
    DynamicLibrary lib = DynamicLibrary::LoadFrom(dir.Path(), c.requested);
    EXPECT_EQ(lib.Status(), c.expected);
    if (c.expected == Status::Loaded) {
        ProbeFn answer = lib.Function<ProbeFn>("ProbeAnswer");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        EXPECT_EQ(ExtractFileName(lib.Path()), c.fileOnDisk);
    } else {
        EXPECT_FALSE(lib.IsLoaded());
        EXPECT_EQ(lib.Symbol("ProbeAnswer"), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, LoadByName,
    ::testing::Values(NameCase{"WindowsName", "Probe.so", "Probe.dll", Status::Loaded},
                      NameCase{"OtherCase", "probe.SO", "PROBE.DLL", Status::Loaded},
                      NameCase{"LibPrefix", "libprobe.so", "Probe.dll", Status::Loaded},
                      NameCase{"BareName", "Probe.so", "Probe", Status::Loaded},
                      NameCase{"LocalName", "Probe.so", "Probe.so", Status::Loaded},
                      NameCase{"Absent", nullptr, "Probe.dll", Status::Missing},
                      NameCase{"OtherLibrary", "Probe.so", "Suggeria.dll", Status::Missing},
                      NameCase{"PathInName", "Probe.so", "../Probe.dll", Status::Missing},
                      NameCase{"BackslashInName", "Probe.so", "x\\Probe.dll", Status::Missing},
                      NameCase{"EmptyName", "Probe.so", "", Status::Missing}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DynamicLibrary, FileThatIsNoLibraryFailsWithTheLoadersText) {
    TempDir dir;
    std::ofstream(dir.File("Broken.so")) << "not a shared object";
    DynamicLibrary lib = DynamicLibrary::LoadFrom(dir.Path(), "Broken.dll");
    EXPECT_EQ(lib.Status(), Status::Failed);
    EXPECT_FALSE(lib.IsLoaded());
    EXPECT_FALSE(lib.Error().empty());
    EXPECT_EQ(lib.Symbol("anything"), nullptr);
}

TEST(DynamicLibrary, FolderFoundWithoutRegardToCase) {
    TempDir dir;
    ASSERT_TRUE(ForceDirectories(dir.File("Libs")));
    ASSERT_TRUE(CopyFile(ZV_PROBE_LIBRARY, dir.File("Libs/Probe.so"), false));
    EXPECT_EQ(DynamicLibrary::LoadFrom(dir.File("libs"), "Probe.dll").Status(), Status::Loaded);
}

TEST(DynamicLibrary, MissingExportGivesNull) {
    TempDir dir;
    PlaceProbe(dir, "Probe.so");
    DynamicLibrary lib = DynamicLibrary::LoadFrom(dir.Path(), "Probe.dll");
    ASSERT_TRUE(lib.IsLoaded());
    EXPECT_EQ(lib.Symbol("_XlsInit"), nullptr);
    EXPECT_EQ(lib.Symbol(nullptr), nullptr);
}

TEST(DynamicLibrary, MovedHandleKeepsTheLibraryAndUnloadForgetsIt) {
    TempDir dir;
    PlaceProbe(dir, "Probe.so");
    DynamicLibrary first = DynamicLibrary::LoadFrom(dir.Path(), "Probe.dll");
    DynamicLibrary second = std::move(first);
    EXPECT_FALSE(first.IsLoaded());
    ASSERT_TRUE(second.IsLoaded());
    EXPECT_EQ(second.Function<ProbeFn>("ProbeAnswer")(), 42);
    second.Unload();
    EXPECT_EQ(second.Status(), Status::NotLoaded);
    EXPECT_EQ(second.Symbol("ProbeAnswer"), nullptr);
}

TEST(DynamicLibrary, ProgramLibsFolderFollowsTheScopedFolder) {
    TempDir dir;
    PlaceProbe(dir, "Probe.so");
    const std::string before = ProgramLibsFolder();
    EXPECT_EQ(before, ProgramFolder() + "libs/");
    EXPECT_EQ(DynamicLibrary::Load("Probe.dll").Status(), Status::Missing);
    {
        ScopedLibsFolder scoped(dir.Path());
        EXPECT_EQ(ProgramLibsFolder(), dir.Path());
        EXPECT_EQ(DynamicLibrary::Load("Probe.dll").Status(), Status::Loaded);
    }
    EXPECT_EQ(ProgramLibsFolder(), before);
}

}  // namespace
