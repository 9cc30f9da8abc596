#include "platform/base/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

namespace {

FileLayer& DefaultLayer() {
    static FileLayer layer;
    return layer;
}

FileLayer* g_layer = nullptr;
thread_local SyncGroup* g_deferring = nullptr;

}  // namespace

std::string UniqueSuffix() {
    // Seeded again in a child of fork, which would otherwise draw the parent's names.
    static thread_local std::mt19937_64 rng;
    static thread_local pid_t seededFor = 0;
    if (seededFor != ::getpid()) {
        seededFor = ::getpid();
        rng.seed(std::random_device{}() ^ (static_cast<std::uint64_t>(seededFor) << 32));
    }
    return IntToHex(rng(), 16);
}

bool FileLayer::WriteNew(const std::string& path, std::string_view bytes, std::string& error) {
    int fd = ::open(EncodeSystemPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Readable by its owner only, before any byte is in it: the program's files hold customer
    // data and enciphered passwords.
    (void)::fchmod(fd, 0600);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (g_deferring != nullptr) {
#ifdef SYNC_FILE_RANGE_WRITE
        // Its writing out starts now, alongside whatever the caller does before the sync.
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        if (::close(fd) != 0) {
            error = std::strerror(errno);
            return false;
        }
        g_deferring->Add(path);
        return true;
    }
    // The file's name is made durable by the folder sync that follows its rename; its size
    // goes with the data.
    if (::fdatasync(fd) != 0 || ::close(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool FileLayer::SyncData(const std::vector<std::string>& paths, std::string& error) {
    std::vector<int> open;
    bool ok = true;
    for (const std::string& path : paths) {
        const int fd = ::open(EncodeSystemPath(path).c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            error = std::strerror(errno);
            ok = false;
            break;
        }
#ifdef SYNC_FILE_RANGE_WRITE
        // Started now, so that the waits below overlap and the journal takes every file's
        // blocks in the commit the first wait makes.
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        open.push_back(fd);
    }
    for (const int fd : open) {
        if (ok && ::fdatasync(fd) != 0) {
            error = std::strerror(errno);
            ok = false;
        }
        ::close(fd);
    }
    return ok;
}

SyncGroup::Deferring::Deferring(SyncGroup& group) : previous_(g_deferring) {
    g_deferring = &group;
}

SyncGroup::Deferring::~Deferring() {
    g_deferring = previous_;
}

bool SyncGroup::Sync(std::string& error) {
    if (paths_.empty()) return true;
    std::vector<std::string> paths;
    paths.swap(paths_);
    return CurrentFileLayer().SyncData(paths, error);
}

bool FileLayer::Rename(const std::string& from, const std::string& to, std::string& error) {
    if (::rename(EncodeSystemPath(from).c_str(), EncodeSystemPath(to).c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool FileLayer::Link(const std::string& from, const std::string& to, std::string& error) {
    if (::link(EncodeSystemPath(from).c_str(), EncodeSystemPath(to).c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool FileLayer::Remove(const std::string& path) {
    return ::unlink(EncodeSystemPath(path).c_str()) == 0;
}

void FileLayer::SyncFolder(const std::string& folder) {
    // The rename is durable once the folder's entry is on disk. A file system that cannot sync
    // a folder has nothing more to offer; the file itself is synced already.
    const int fd = ::open(SystemPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

bool FileLayer::CanWrite(const std::string& folder) {
    // A file made and removed again answers for every mount, permission and quota at once.
    const std::string probe =
        (folder.empty() || folder.back() == '/' ? folder : folder + "/") + ".~" + UniqueSuffix();
    const int fd = ::open(SystemPath(probe).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno != EROFS && errno != EACCES && errno != EPERM;
    ::close(fd);
    ::unlink(SystemPath(probe).c_str());
    return true;
}

FileLayer& CurrentFileLayer() {
    return g_layer ? *g_layer : DefaultLayer();
}

ScopedFileLayer::ScopedFileLayer(FileLayer& layer) : previous_(g_layer) {
    g_layer = &layer;
}
ScopedFileLayer::~ScopedFileLayer() {
    g_layer = previous_;
}

bool FailingFileLayer::WriteNew(const std::string& path, std::string_view bytes,
                                std::string& error) {
    if (++writes_ == failingWrite_) {
        // Leave a partial file behind, as a full disk would.
        FileLayer::WriteNew(path, bytes.substr(0, bytes.size() / 2), error);
        error = "No space left on device";
        return false;
    }
    return FileLayer::WriteNew(path, bytes, error);
}

bool FailingFileLayer::Rename(const std::string& from, const std::string& to, std::string& error) {
    if (++renames_ == failingRename_) {
        error = "Input/output error";
        return false;
    }
    return FileLayer::Rename(from, to, error);
}

void WriteFileAtomically(std::string_view path, std::string_view bytes) {
    std::string target = ResolvePath(path);
    std::string folder = ExtractFilePath(target);
    if (!folder.empty()) ForceDirectories(folder);
    FileLayer& layer = CurrentFileLayer();
    std::string temp = target + ".~" + UniqueSuffix();
    std::string error;
    if (!layer.WriteNew(temp, bytes, error) || !layer.Rename(temp, target, error)) {
        layer.Remove(temp);
        throw EFCreateError(Format("Cannot create file \"%s\". %s", {path, error}));
    }
    SyncFolder(folder.empty() ? std::string(".") : folder);
}

void SyncFolder(const std::string& folder) {
    CurrentFileLayer().SyncFolder(folder);
}

int RemoveStaleTemporaryFiles(std::string_view path, int staleAfterSeconds) {
    namespace fs = std::filesystem;
    const std::string target = ResolvePath(path);
    const std::string folder = ExtractFilePath(target);
    const std::string prefix = ExtractFileName(target) + ".~";
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(SystemPath(folder)), ec);
    if (ec) return 0;
    const auto limit = fs::file_time_type::clock::now() - std::chrono::seconds(staleAfterSeconds);
    int removed = 0;
    for (const fs::directory_entry& entry : it) {
        const std::string name = ProgramPath(entry.path().filename().string());
        if (name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            continue;
        if (!entry.is_regular_file(ec) || entry.last_write_time(ec) > limit || ec) continue;
        if (CurrentFileLayer().Remove(folder + name)) ++removed;
    }
    return removed;
}
