/*
 * Keeps an exclusive lock as a file on disk and counts nested takers in a map shared by the whole
 * process. The constructor first looks in that map, and a path found there just gains one taker.
 * Otherwise it tries to create the file until it succeeds, the wait runs out or an error other
 * than "exists" comes back, moving stale locks aside on the way. Unlock counts down, and the last
 * taker deletes the file if it still names this process.
 */
#include "platform/base/FolderLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

namespace {

std::string HostName() {
    // The last byte stays zero whatever gethostname writes, because a truncated name may come back
    // without its terminator.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "?";
    return name;
}

// Locks this process holds, with how many takers nest in each.
std::mutex g_mutex;
// Callers hold g_mutex. The map is built on first use, so a lock taken during static
// initialisation finds it ready.
std::map<std::string, int>& Held() {
    static std::map<std::string, int> held;
    return held;
}

struct Content {
    std::string host;
    long pid = 0;
    ino_t inode = 0;
    bool read = false;
};

Content ReadLock(const std::string& path) {
    Content c;
    const int fd = ::open(EncodeSystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return c;
    struct stat st {};
    char buffer[512] = {};
    const ssize_t n = ::fstat(fd, &st) == 0 ? ::read(fd, buffer, sizeof buffer - 1) : -1;
    ::close(fd);
    if (n < 0) return c;
    const std::string text(buffer, static_cast<std::size_t>(n));
    const auto first = text.find('\n');
    const auto second = first == std::string::npos ? first : text.find('\n', first + 1);
    c.host = text.substr(0, first);
    // A lock caught between its creation and its write has no second line yet; pid stays 0 and
    // Stale can then judge it by age alone.
    if (second != std::string::npos)
        c.pid = StrToIntDef(text.substr(first + 1, second - first - 1), 0);
    c.inode = st.st_ino;
    c.read = true;
    return c;
}

bool Stale(const std::string& path, const Content& c, int staleMs) {
    struct stat st {};
    if (::stat(EncodeSystemPath(path).c_str(), &st) != 0) return false;
    // Another inode means the file read earlier has been replaced since, so that verdict would
    // fall on someone else's new lock.
    if (st.st_ino != c.inode) return false;
    // Signal 0 delivers nothing and just tests for the process. ESRCH alone proves it gone, since
    // EPERM means it runs under another user; a pid of 0 or less would address process groups.
    if (c.read && c.host == HostName() && c.pid > 0 && ::kill(static_cast<pid_t>(c.pid), 0) != 0 &&
        errno == ESRCH)
        return true;
    const auto age = std::chrono::system_clock::now() -
                     std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
    return age > std::chrono::milliseconds(staleMs);
}

// Moves a stale lock aside and removes it; a lock another taker made in the meantime is put
// back.
void TakeOver(const std::string& path, const Content& stale) {
    const std::string aside = path + ".~" + UniqueSuffix();
    // Of several takers renaming the same file one succeeds; for the others the name is gone and
    // they return to try again.
    if (::rename(EncodeSystemPath(path).c_str(), EncodeSystemPath(aside).c_str()) != 0) return;
    struct stat st {};
    if (::stat(EncodeSystemPath(aside).c_str(), &st) == 0 && st.st_ino != stale.inode)
        (void)::link(EncodeSystemPath(aside).c_str(), EncodeSystemPath(path).c_str());
    ::unlink(EncodeSystemPath(aside).c_str());
}

}  // namespace

FolderLock::FolderLock(const std::string& path, int waitMs, int staleMs) {
    path_ = ResolvePath(path);
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        auto it = Held().find(path_);
        if (it != Held().end()) {
            ++it->second;
            locked_ = true;
            return;
        }
    }
    ForceDirectories(ExtractFilePath(path_));
    // The deadline is tested after an attempt, so a wait of 0 still tries once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const int fd =
            ::open(EncodeSystemPath(path_).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const std::string text = HostName() + "\n" + IntToStr(static_cast<int>(::getpid())) +
                                     "\n" + IntToStr(static_cast<int>(std::time(nullptr))) + "\n";
            const ssize_t n = ::write(fd, text.data(), text.size());
            ::close(fd);
            // A partly written lock would not name its holder properly, so it is removed and the
            // object stays unlocked.
            if (n != static_cast<ssize_t>(text.size())) {
                ::unlink(EncodeSystemPath(path_).c_str());
                return;
            }
            std::lock_guard<std::mutex> guard(g_mutex);
            Held()[path_] = 1;
            locked_ = true;
            return;
        }
        if (errno != EEXIST) return;  // a read-only or unreachable folder
        const Content c = ReadLock(path_);
        if (c.inode != 0 && Stale(path_, c, staleMs)) {
            TakeOver(path_, c);
            continue;
        }
        holder_ = c.host;
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

FolderLock::~FolderLock() {
    Unlock();
}

void FolderLock::Unlock() {
    if (!locked_) return;
    locked_ = false;
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = Held().find(path_);
    if (it == Held().end() || --it->second > 0) return;
    Held().erase(it);
    // The file may have been taken over as stale meanwhile, so its content is checked before
    // deleting.
    const Content c = ReadLock(path_);
    if (c.read && c.pid == static_cast<long>(::getpid()) && c.host == HostName())
        ::unlink(EncodeSystemPath(path_).c_str());
}
