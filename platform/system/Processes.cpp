/*
 * Looks programs up, starts them with posix_spawnp and collects their end with waitpid. A pid from
 * Start has to go to Wait or to Release, or the ended child stays a zombie. Wait hands the pid on
 * to Release when it stops waiting before the end, so the caller must not release it again.
 */
#include "platform/system/Processes.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "platform/base/Codec.h"
#include "platform/base/Paths.h"

extern char** environ;

namespace {

// `path` in the system's bytes.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

int ExitCodeOf(int status) {
    // The exit status has a meaning only after a normal exit: exit(3) gives 3, death by a signal
    // gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

namespace sysprocess {

bool IsProgram(const std::string& file) {
    if (file.find('/') != std::string::npos) return IsExecutableFile(SystemPath(file));
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    // For "/usr/bin:/bin" (13 characters) `at` takes the values 0 and 9, then 14 ends the loop.
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        if (!dir.empty() && IsExecutableFile(dir + "/" + EncodeSystemPath(file))) return true;
        at = end + 1;
    }
    return false;
}

pid_t Start(const std::vector<std::string>& arguments, const std::string& folder, int& error) {
    if (arguments.empty()) {
        error = EINVAL;
        return 0;
    }
    // The program's text becomes the system's: a path as the file system names it, every other
    // argument in UTF-8, as a program started from a terminal would receive it.
    std::vector<std::string> native;
    native.reserve(arguments.size());
    for (const std::string& a : arguments) native.push_back(Cp1252::ToUtf8(a));
    if (arguments[0].find('/') != std::string::npos) native[0] = SystemPath(arguments[0]);
    // These pointers lead into the strings of `native`, which must not change until the spawn
    // returns.
    std::vector<char*> argv;
    for (std::string& a : native) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string nativeFolder = SystemPath(folder);
    // Only the child changes folder. It does so before the program is loaded, so a relative
    // arguments[0] with a "/" is resolved against `folder`.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, nativeFolder.c_str());
    pid_t pid = 0;
    // The error number is the return value here; errno is not used.
    error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

void Release(pid_t pid) {
    if (pid <= 0) return;
    // The pid is captured by value because the detached thread outlives this call.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int Wait(pid_t pid, const std::function<bool()>& stop) {
    if (pid <= 0) return -1;
    int status = 0;
    // Without an application there is no event loop to keep alive, so this blocks and does not ask
    // `stop`.
    if (!QCoreApplication::instance()) {
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return -1;
        return ExitCodeOf(status);
    }
    int result = -1;
    bool ended = false;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(15);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        pid_t done = waitpid(pid, &status, WNOHANG);
        // waitpid gives 0 while the child runs. An error other than EINTR also counts as ended,
        // with -1 as the result, because there is nothing left to collect.
        if (done == pid || (done < 0 && errno != EINTR)) {
            ended = true;
            if (done == pid) result = ExitCodeOf(status);
            loop.quit();
        } else if (stop && stop()) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    if (!ended) Release(pid);
    return result;
}

}  // namespace sysprocess
