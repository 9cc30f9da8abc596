#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <QTimer>

#include "platform/base/SysUtils.h"
#include "platform/system/Folders.h"
#include "platform/system/Processes.h"
#include "tests/testkit/TempDir.h"

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SystemFolders, TheXdgAndTemporaryFolderRules) {
    ScopedEnv home("HOME", "/home/anna");
    struct Case {
        const char* variable;
        std::optional<std::string> value;
        std::string (*folder)();
        std::string expected;
    } cases[] = {
        {"XDG_DATA_HOME", "/srv/dati", sysfolders::UserData, "/srv/dati"},
        {"XDG_DATA_HOME", "/srv/dati/", sysfolders::UserData, "/srv/dati"},
        {"XDG_DATA_HOME", "dati/relativi", sysfolders::UserData, "/home/anna/.local/share"},
        {"XDG_DATA_HOME", std::nullopt, sysfolders::UserData, "/home/anna/.local/share"},
        {"TMPDIR", "/var/tmp/", sysfolders::Temp, "/var/tmp/"},
        {"TMPDIR", "tmp", sysfolders::Temp, "/tmp"},
        {"TMPDIR", std::nullopt, sysfolders::Temp, "/tmp"},
        // The environment holds the system's UTF-8; the folders come in the program's text.
        {"XDG_DATA_HOME", "/srv/citt\xc3\xa0", sysfolders::UserData, "/srv/città"},
        {"TMPDIR", "/var/Societ\xc3\xa0 Caff\xc3\xa8/", sysfolders::Temp, "/var/Società Caffè/"},
    };
    for (const Case& c : cases) {
        ScopedEnv set(c.variable, c.value);
        EXPECT_EQ(c.folder(), c.expected) << c.variable << "=" << c.value.value_or("(none)");
    }
    EXPECT_EQ(sysfolders::Home(), "/home/anna");
    ScopedEnv accentata("HOME", "/home/citt\xc3\xa0");
    EXPECT_EQ(sysfolders::Home(), "/home/città");
    EXPECT_EQ(std::filesystem::path(sysfolders::Executable()).filename(), "test_platform_system");
}

TEST(Processes, TheExitCodeAndTheArgumentsWholeInTheFolder) {
    TempDir tmp;
    int error = -1;
    const std::string tricky = "a b; rm -rf \"x\" $(y) 'z'";
    pid_t pid = sysprocess::Start({"sh", "-c", "printf %s \"$1\" > out.txt; exit 7", "sh", tricky},
                                  tmp.Path(), error);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(sysprocess::Wait(pid), 7);
    EXPECT_EQ(ReadFileBytes(tmp.File("out.txt")), tricky);
}

TEST(Processes, WhatCannotStartGivesTheSystemsError) {
    int error = 0;
    EXPECT_EQ(sysprocess::Start({"/nonexistent/Trillo"}, "", error), 0);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(sysprocess::Start({}, "", error), 0);
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(sysprocess::Wait(0), -1);
}

TEST(Processes, ProgramsAreExecutableFilesOrNamesOnThePath) {
    TempDir tmp;
    std::ofstream(tmp.File("dati.txt")) << "non eseguibile";
    EXPECT_TRUE(sysprocess::IsProgram("sh"));
    EXPECT_TRUE(sysprocess::IsProgram("/bin/sh"));
    EXPECT_FALSE(sysprocess::IsProgram(tmp.File("dati.txt")));
    EXPECT_FALSE(sysprocess::IsProgram(tmp.Path()));
    EXPECT_FALSE(sysprocess::IsProgram("zv-nessun-programma"));
}

TEST(Processes, TheEventLoopKeepsRunningWhileWaiting) {
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    int error = 0;
    EXPECT_EQ(sysprocess::Wait(sysprocess::Start({"sh", "-c", "sleep 0.3; exit 3"}, "", error)), 3);
    EXPECT_TRUE(ticked);
}

TEST(Processes, TheCallerCanStopWaiting) {
    bool stop = false;
    QTimer::singleShot(50, [&] { stop = true; });
    int error = 0;
    pid_t pid = sysprocess::Start({"sh", "-c", "sleep 3"}, "", error);
    EXPECT_EQ(sysprocess::Wait(pid, [&] { return stop; }), -1);
    kill(pid, SIGTERM);
}

}  // namespace
