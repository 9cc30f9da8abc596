/*
 * Checks a mutex known by name and backed by a lock file in the folder that XDG_RUNTIME_DIR names.
 * The fixture points that variable at a temporary folder before each test and restores it
 * afterwards. The tests then take, close and retake names, and check the error given when a name
 * is held or its file can't be made.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/NamedMutex.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/TempDir.h"

namespace {

// Each test takes its locks in a runtime folder of its own.
class NamedMutexTest : public testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        saved_ = old ? old : "";
        // Kept apart from the text so that TearDown can tell an unset variable from an empty one.
        hadOld_ = old != nullptr;
        setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_)
            setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    TempDir dir_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(NamedMutexTest, SecondHolderOfTheSameNameGetsAlreadyExists) {
    TNamedMutex first("Brumelta.ZelvanoVantix3");
    ASSERT_TRUE(first.Owned());
    EXPECT_EQ(first.LastError(), 0);
    TNamedMutex second("Brumelta.ZelvanoVantix3");
    EXPECT_FALSE(second.Owned());
    EXPECT_EQ(second.LastError(), 183);
    // Another executable name is another mutex.
    TNamedMutex other("Brumelta.ZelvanoVantix3Copia");
    EXPECT_TRUE(other.Owned());
}

TEST_F(NamedMutexTest, ClosedMutexCanBeTakenAgain) {
    {
        TNamedMutex first("Brumelta.Prova");
        ASSERT_TRUE(first.Owned());
        first.Close();
        // The first object still exists here, so it is Close that released the name; the third
        // mutex below relies on the destructors.
        TNamedMutex second("Brumelta.Prova");
        EXPECT_TRUE(second.Owned());
    }
    TNamedMutex third("Brumelta.Prova");
    EXPECT_TRUE(third.Owned());
}

TEST_F(NamedMutexTest, LockFileThatCannotBeMadeGivesItsOwnError) {
    // A folder stands where the lock file should be made.
    TNamedMutex probe("Brumelta.Prova");
    const std::string lockFile = probe.FileName();
    probe.Close();
    // This succeeds only if closing the probe left no file at that path.
    ASSERT_TRUE(ForceDirectories(lockFile + "/dentro"));
    TNamedMutex mutex("Brumelta.Prova");
    EXPECT_FALSE(mutex.Owned());
    EXPECT_NE(mutex.LastError(), 0);
    // Callers can thus tell a name already held, 183, from a lock that couldn't be made.
    EXPECT_NE(mutex.LastError(), 183);
}

TEST_F(NamedMutexTest, SeparatorsInTheNameStayInsideTheFolder) {
    TNamedMutex mutex("Brumelta/../fuori");
    ASSERT_TRUE(mutex.Owned());
    EXPECT_EQ(mutex.FileName().rfind(dir_.Path(), 0), 0u) << mutex.FileName();
    // The search starts just after the folder's path, so any further slash would mean a subfolder.
    EXPECT_EQ(mutex.FileName().find('/', dir_.Path().size()), std::string::npos);
}

}  // namespace
