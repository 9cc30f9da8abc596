/*
 * Finds the user's folders and the running program's path on Linux from environment variables, the
 * password database, Qt and /proc. Lookups that fail give an empty string instead of raising,
 * except the temporary folder, which falls back to /tmp. Home() is the shared base for the
 * fallbacks of the other user folders.
 */
#include "platform/system/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <QStandardPaths>

#include "platform/base/Codec.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

namespace {

// An unset variable is a null pointer, which must not reach a string, so it becomes empty text.
std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? ProgramPath(value) : std::string();
}

// An XDG user folder without its trailing separator, or the fallback below the home folder.
std::string XdgUserFolder(QStandardPaths::StandardLocation location, const char* fallback) {
    std::string found = S(QStandardPaths::writableLocation(location));
    if (found.empty()) {
        const std::string home = sysfolders::Home();
        if (!home.empty()) found = PathJoin(home, fallback);
    }
    return ExcludeTrailingPathDelimiter(found);
}

}  // namespace

namespace sysfolders {

std::string Home() {
    std::string home = EnvText("HOME");
    if (!home.empty()) return home;
    // Without HOME, the account entry of the real user id supplies the folder.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return ProgramPath(pw->pw_dir);
    return {};
}

// XDG_DATA_HOME=/srv/data/ gives /srv/data; unset or relative, the result is .local/share below
// the home folder.
std::string UserData() {
    const std::string xdg = EnvText("XDG_DATA_HOME");
    // The XDG rules ignore a relative value.
    if (!xdg.empty() && xdg.front() == '/') return ExcludeTrailingPathDelimiter(xdg);
    const std::string home = Home();
    return home.empty() ? std::string() : PathJoin(home, ".local/share");
}

std::string Documents() {
    return XdgUserFolder(QStandardPaths::DocumentsLocation, "Documents");
}

std::string Desktop() {
    return XdgUserFolder(QStandardPaths::DesktopLocation, "Desktop");
}

std::string Executable() {
    std::error_code ec;
    // The overload with an error code reports a failed link read without throwing.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : ProgramPath(exe.string());
}

std::string Temp() {
    const std::string tmp = EnvText("TMPDIR");
    return tmp.empty() || tmp.front() != '/' ? std::string("/tmp") : tmp;
}

}  // namespace sysfolders
