/*
 * Opens shared objects by program-side name and keeps handle, status, loader text and path
 * together in one move-only object. Load takes its folder from ProgramLibsFolder, which answers
 * with the override kept under gFolderMutex or else with a path derived from the running
 * executable. LoadFrom turns the name into candidate file names, looks each up in the folder and
 * stops at the first file found, whether or not it loads.
 */
#include "platform/dynlib/DynamicLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

namespace {

std::mutex gFolderMutex;
std::optional<std::string> gLibsFolderOverride;

// The file names a request may stand for, in order of preference.
std::vector<std::string> CandidateNames(std::string_view name) {
    // One suffix at most is removed, whatever its case: "Foglix.dll" gives "Foglix.so", then
    // "libFoglix.so". A name that is nothing but ".dll" keeps it, so the base never becomes empty
    // here.
    std::string base(name);
    for (std::string_view suffix : {".dll", ".so"}) {
        if (base.size() > suffix.size() && EndsText(suffix, base)) {
            base.resize(base.size() - suffix.size());
            break;
        }
    }
    return {base + ".so", "lib" + base + ".so"};
}

bool IsPlainName(std::string_view name) {
    // The backslash is refused too, although Linux would accept it inside a file name.
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name != "." && name != "..";
}

// The entry of `folder` named like `wanted` without regard to case; the exact spelling wins.
std::string FindEntry(const std::string& folder, const std::string& wanted) {
    // With the error code, a folder that cannot be opened yields no entries instead of an
    // exception, so the caller sees Missing.
    std::error_code ec;
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(SystemPath(folder), ec)) {
        const std::string entryName = ProgramPath(entry.path().filename().string());
        if (entryName == wanted) return PathJoin(folder, entryName);
        // The first match that differs in case is only remembered; the scan goes on because an
        // exact spelling may still follow.
        if (found.empty() && AnsiSameText(entryName, wanted) && entry.is_regular_file(ec)) {
            found = PathJoin(folder, entryName);
        }
    }
    return found;
}

}  // namespace

DynamicLibrary::~DynamicLibrary() {
    Unload();
}

// The source is left with a null handle, so its destructor does not close the library a second
// time.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      status_(std::exchange(other.status_, LoadStatus::NotLoaded)),
      error_(std::move(other.error_)),
      path_(std::move(other.path_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        // The library held so far is closed first, or its handle would be lost. The
        // self-assignment test keeps this from closing the very handle being moved.
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        status_ = std::exchange(other.status_, LoadStatus::NotLoaded);
        error_ = std::move(other.error_);
        path_ = std::move(other.path_);
    }
    return *this;
}

DynamicLibrary DynamicLibrary::Load(std::string_view name) {
    return LoadFrom(ProgramLibsFolder(), name);
}

DynamicLibrary DynamicLibrary::LoadFrom(std::string_view folder, std::string_view name) {
    DynamicLibrary lib;
    // Set beforehand, so a refused name and a search without a match both report Missing.
    lib.status_ = LoadStatus::Missing;
    if (!IsPlainName(name)) return lib;
    const std::string dir = ResolvePath(NormalizePath(folder));
    for (const std::string& candidate : CandidateNames(name)) {
        std::string path = FindEntry(dir, candidate);
        if (path.empty()) continue;
        lib.path_ = path;
        // Clears any older loader message, so the text read after a failure belongs to this
        // dlopen.
        dlerror();
        // RTLD_NOW makes an unresolved function show up here as Failed rather than at its first
        // call; RTLD_LOCAL keeps the library's symbols out of the lookups of libraries loaded
        // later.
        lib.handle_ = dlopen(EncodeSystemPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (lib.handle_ == nullptr) {
            const char* text = dlerror();
            lib.status_ = LoadStatus::Failed;
            lib.error_ = text != nullptr ? text : "cannot load " + path;
        } else {
            lib.status_ = LoadStatus::Loaded;
        }
        // Returns after a failure as well: the second candidate is not tried, and the Failed
        // status and its text survive.
        return lib;
    }
    return lib;
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return dlsym(handle_, name);
}

void DynamicLibrary::Unload() {
    if (handle_ != nullptr) {
        // Addresses obtained from Symbol must not be used after this.
        dlclose(handle_);
        handle_ = nullptr;
    }
    status_ = LoadStatus::NotLoaded;
    error_.clear();
    path_.clear();
}

std::string ProgramFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return IncludeTrailingPathDelimiter(GetCurrentDir());
    return IncludeTrailingPathDelimiter(ProgramPath(exe.parent_path().string()));
}

std::string ProgramLibsFolder() {
    {
        // The inner block releases the mutex before the file system is consulted below.
        std::lock_guard<std::mutex> lock(gFolderMutex);
        if (gLibsFolderOverride) return IncludeTrailingPathDelimiter(*gLibsFolderOverride);
    }
    return IncludeTrailingPathDelimiter(ResolvePath(ProgramFolder() + "libs"));
}

ScopedLibsFolder::ScopedLibsFolder(std::string folder) {
    std::lock_guard<std::mutex> lock(gFolderMutex);
    // Remembers whether an override existed, so nested scopes destroyed in reverse order each
    // restore the one before.
    hadPrevious_ = gLibsFolderOverride.has_value();
    if (hadPrevious_) previous_ = *gLibsFolderOverride;
    gLibsFolderOverride = std::move(folder);
}

ScopedLibsFolder::~ScopedLibsFolder() {
    std::lock_guard<std::mutex> lock(gFolderMutex);
    if (hadPrevious_) {
        gLibsFolderOverride = previous_;
    } else {
        gLibsFolderOverride.reset();
    }
}
