/*
 * Turns paths in the program's text into the spelling and bytes the file system expects.
 * Separators are unified first, then ResolvePath checks the disk for the real case of the
 * components, and only the finished result is converted to UTF-8. The containment test works on
 * path text alone and does not look up case. No state is kept between calls.
 */
#include "platform/base/Paths.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"

namespace fs = std::filesystem;

std::string NormalizePath(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

std::string PathJoin(std::string_view folder, std::string_view name) {
    if (folder.empty()) return NormalizePath(name);
    std::string out = IncludeTrailingPathDelimiter(NormalizePath(folder));
    // Leading separators go, so a name such as "\a.dat" still lands under the folder; with an
    // empty folder it keeps them.
    std::string_view rest = name;
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    return out + NormalizePath(rest);
}

namespace {

// Any failure of stat counts as absent, a refused permission as well as a missing entry.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(Cp1252::ToUtf8(path).c_str(), &st) == 0;
}

// Relative paths are taken from the current folder, in the program's text.
fs::path Absolute(std::string_view path) {
    fs::path p(NormalizePath(path));
    if (p.is_relative()) p = fs::path(GetCurrentDir()) / p;
    return p.lexically_normal();
}

}  // namespace

std::string SystemPath(std::string_view path) {
    return Cp1252::ToUtf8(ResolvePath(path));
}

std::string EncodeSystemPath(std::string_view path) {
    return Cp1252::ToUtf8(NormalizePath(path));
}

std::string ProgramPath(std::string_view systemPath) {
    return Cp1252::FromUtf8(systemPath);
}

std::string ResolvePath(std::string_view input) {
    std::string path = NormalizePath(input);
    // An exact match wins, even where another entry differs only in case.
    if (path.empty() || Exists(path)) return path;

    // Walk the components; at the first one that is not there as spelled, look for it
    // without regard to case.
    std::string done;
    std::size_t i = 0;
    if (path[0] == '/') {
        done = "/";
        i = 1;
    }
    bool lost = false;  // once a component is missing, the rest is kept as given
    // With "libs/a.dat" on disk, "Libs/A.DAT" first yields "libs/", and the second pass then
    // searches that corrected folder.
    while (i <= path.size()) {
        std::size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(i, slash - i);
        std::string base = done.empty() ? std::string(".") : done;
        std::string candidate = done + part;
        if (!part.empty() && !lost && !Exists(candidate)) {
            std::error_code ec;
            bool found = false;
            // A folder that cannot be opened gives an empty listing, so the component counts as
            // lost.
            for (const auto& entry : fs::directory_iterator(Cp1252::ToUtf8(base), ec)) {
                std::string name = ProgramPath(entry.path().filename().string());
                if (AnsiSameText(name, part)) {
                    candidate = done + name;
                    found = true;
                    break;
                }
            }
            if (!found) lost = true;
        }
        done = candidate;
        if (slash < path.size()) done += '/';
        i = slash + 1;
    }
    return done;
}

bool IsPathInside(std::string_view path, std::string_view folder) {
    const fs::path p = Absolute(path);
    const fs::path f = Absolute(ExcludeTrailingPathDelimiter(folder));
    auto pi = p.begin();
    // Whole components are compared, so "/data/libs2" is not inside "/data/libs".
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}
