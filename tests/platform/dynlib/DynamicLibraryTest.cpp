/*
 * Loads a small probe library from temporary folders to check how a library name written in the
 * program's way leads to a file on disk, and what a handle reports when it does not. LoadFrom
 * takes its folder as an argument, while Load uses the program's libs folder, which
 * ScopedLibsFolder redirects for as long as it lives. The XLS tests depend on that redirection, so
 * their scope must exist before the TXlsLibrary is built. They place the same probe under the
 * writer's name to get a library that loads but lacks the writer's exports.
 */
#include "platform/dynlib/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/base/Exception.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/XlsLibrary.h"
#include "tests/testkit/TempDir.h"

namespace {

using Status = DynamicLibrary::LoadStatus;
using ProbeFn = int (*)();

// A libs folder holding the probe library under `fileName`.
void PlaceProbe(const TempDir& dir, const std::string& fileName) {
    // A failed assertion leaves only this helper; the calling test goes on and fails again at its
    // own load check.
    ASSERT_TRUE(CopyFile(ZV_PROBE_LIBRARY, dir.File(fileName), false));
}

struct NameCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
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
        // The path carries the name found on disk, not the one requested: asking for PROBE.DLL
        // reports probe.SO.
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
    // The unnamed stream is destroyed at the end of the statement, so the text is written and the
    // file closed before the load.
    std::ofstream(dir.File("Broken.so")) << "not a shared object";
    DynamicLibrary lib = DynamicLibrary::LoadFrom(dir.Path(), "Broken.dll");
    // Failed is kept apart from Missing: here the file was found, but the system could not load
    // it.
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
    // The moved-from handle is read on purpose: it must report that it holds nothing, so that only
    // one handle owns the library.
    EXPECT_FALSE(first.IsLoaded());
    ASSERT_TRUE(second.IsLoaded());
    EXPECT_EQ(second.Function<ProbeFn>("ProbeAnswer")(), 42);
    second.Unload();
    // A library given up is NotLoaded, not Missing, and lookups give null again.
    EXPECT_EQ(second.Status(), Status::NotLoaded);
    EXPECT_EQ(second.Symbol("ProbeAnswer"), nullptr);
}

TEST(DynamicLibrary, ProgramLibsFolderFollowsTheScopedFolder) {
    TempDir dir;
    PlaceProbe(dir, "Probe.so");
    const std::string before = ProgramLibsFolder();
    EXPECT_EQ(before, ProgramFolder() + "libs/");
    // The probe is not in the program's own folder, so the Loaded inside the block can only come
    // from the redirection.
    EXPECT_EQ(DynamicLibrary::Load("Probe.dll").Status(), Status::Missing);
    {
        // Its destructor puts the former folder back, which is what the last check after the block
        // confirms.
        ScopedLibsFolder scoped(dir.Path());
        EXPECT_EQ(ProgramLibsFolder(), dir.Path());
        EXPECT_EQ(DynamicLibrary::Load("Probe.dll").Status(), Status::Loaded);
    }
    EXPECT_EQ(ProgramLibsFolder(), before);
}

// A library named like the XLS writer that has none of its exports: each call names the export
// it misses, and the optional column width is skipped.
TEST(XlsLibrary, MissingExportsAreNamedAtTheirFirstUse) {
    TempDir dir;
    PlaceProbe(dir, "Foglix.so");
    ScopedLibsFolder scoped(dir.Path());
    // Construction succeeds because the library file is there; an absent export shows only when
    // its method is called.
    TXlsLibrary xls;
    EXPECT_FALSE(xls.SetColumnWidth(1, 10));
    // The lambdas hold xls and dir by reference and run while both are still alive.
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"XlsInit", [&] { xls.XlsInit(dir.File("a.xls")); }},
        {"AddStringCell", [&] { xls.AddStringCell(1, 1, "", "", "x"); }},
        {"AddIntegerCell", [&] { xls.AddIntegerCell(1, 1, "", "", 1); }},
        {"AddDoubleCell", [&] { xls.AddDoubleCell(1, 1, "", "", 1.5); }},
        {"SaveToFile", [&] { xls.SaveToFile(dir.File("a.xls")); }},
        {"XlsDeinit", [&] { xls.XlsDeinit(); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            // Does not leave the test, unlike FAIL, so the remaining exports are still tried.
            ADD_FAILURE() << name << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Impossibile trovare la funzione di esportazione.\nFunzione '" +
                                       name + "' non trovata");
        }
    }
}

TEST(XlsLibrary, MissingLibraryIsNamed) {
    TempDir dir;
    ScopedLibsFolder scoped(dir.Path());
    try {
        // The folder is empty, so the constructor itself throws, and the message gives the .dll
        // name, not the local one.
        TXlsLibrary xls;
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            "Impossibile trovare la libreria di esportazione.\nLibreria 'Foglix.dll' non trovata");
    }
}

}  // namespace
