/*
 * Packs chosen files of a folder tree into an archive and unpacks whole archives. SelectedFiles
 * walks the root and applies the include and exclude masks, SelectedSources merges in the extra
 * folders as sorted pairs of member name and source path, and Add writes those through TZip,
 * keeping other members of an existing archive if asked. ExtractAll goes the other way through
 * TUnZip. Names are compared with forward slashes throughout.
 */
#include "platform/zip/ZipBuilder.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"

namespace fs = std::filesystem;

namespace {

std::string Slashes(std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

}  // namespace

bool ZipMaskMatches(std::string_view relativePath, std::string_view mask) {
    const std::string path = Slashes(relativePath);
    const std::string m = Slashes(mask);
    if (m.find('/') == std::string::npos) return MatchesMask(ExtractFileName(path), m);
    return MatchesMask(path, m);
}

bool ZipIncludeMatches(std::string_view relativePath, std::string_view include) {
    std::string inc = Slashes(include);
    if (inc == "." || inc == "./" || inc.empty()) return true;
    // A bare "./" has already returned, so something is left after the erase and `back()` is
    // valid.
    if (inc.rfind("./", 0) == 0) inc.erase(0, 2);
    // A trailing slash names a folder with everything below it: "docs/" takes "docs/a/b.txt" but
    // not "docs2/a.txt".
    if (inc.back() == '/') return StartsText(inc, Slashes(relativePath));
    return ZipMaskMatches(relativePath, inc);
}

// A root that is not a directory gives an empty list, not an error, and so does an empty
// FSpecArgs. An exclusion wins over any include. Exclusions are plain masks, without the special
// "." and trailing-slash forms.
std::vector<std::string> TZipBuilder::SelectedFiles() const {
    std::vector<std::string> files;
    const fs::path root(SystemPath(ExcludeTrailingPathDelimiter(RootDir)));
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return files;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file(ec)) continue;
        const std::string rel = ProgramPath(fs::relative(it->path(), root, ec).generic_string());
        if (ec || rel.empty()) continue;
        bool taken = std::any_of(FSpecArgs.begin(), FSpecArgs.end(),
                                 [&](const std::string& i) { return ZipIncludeMatches(rel, i); });
        if (!taken) continue;
        bool excluded = std::any_of(FSpecArgsExcl.begin(), FSpecArgsExcl.end(),
                                    [&](const std::string& x) { return ZipMaskMatches(rel, x); });
        if (!excluded) files.push_back(rel);
    }
    // The order of a directory walk is unspecified; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::pair<std::string, std::string>> TZipBuilder::SelectedSources() const {
    std::vector<std::pair<std::string, std::string>> sources;
    for (const std::string& rel : SelectedFiles()) {
        // An extra folder owns its prefix: with prefix "data", the root's own "data/x" is left out
        // even if the extra folder has no "x". This keeps the two from supplying the same member
        // name.
        const bool altrove = std::any_of(
            ExtraFolders.begin(), ExtraFolders.end(),
            [&](const TZipFolder& f) { return StartsText(Slashes(f.prefix) + "/", rel); });
        if (!altrove) sources.emplace_back(rel, PathJoin(RootDir, rel));
    }
    // An extra folder is taken whole, as ".\\" takes the root, with the same exclusions.
    for (const TZipFolder& folder : ExtraFolders) {
        TZipBuilder extra;
        extra.RootDir = folder.dir;
        extra.FSpecArgs = {"./"};
        extra.FSpecArgsExcl = FSpecArgsExcl;
        for (const std::string& rel : extra.SelectedFiles())
            sources.emplace_back(Slashes(folder.prefix) + "/" + rel, PathJoin(folder.dir, rel));
    }
    // Pairs sort by member name first, and the binary search in Add depends on that order.
    std::sort(sources.begin(), sources.end());
    return sources;
}

int TZipBuilder::Add() {
    if (ZipFileName.empty()) throw EZipError("No archive name");
    const std::vector<std::pair<std::string, std::string>> sources = SelectedSources();
    std::vector<std::string> files;
    for (const auto& [member, source] : sources) files.push_back(member);
    TZip zip;
    zip.FileName = ZipFileName;
    zip.Overwrite = true;
    zip.Compression = TZipCompression::zcDeflateOrStore;
    zip.Comment = ZipComment;
    // Members of an existing archive that no file of this run replaces.
    if (AddToExisting && FileExists(ZipFileName)) {
        TUnZip old;
        // Needed because Add itself writes deflated members, which TUnZip refuses by default.
        old.AcceptDeflate = true;
        old.Open(ZipFileName);
        for (const TZipEntry& entry : old.Entries()) {
            if (std::binary_search(files.begin(), files.end(), Slashes(entry.Name))) continue;
            // Old members are unpacked into memory here, before Save replaces the file they came
            // from, and keep their dates.
            zip.AddBytes(entry.Name, old.ExtractBytes(entry.Name), entry.Modified);
        }
    }
    for (const auto& [member, source] : sources) zip.AddFile(source, member);
    zip.Save();
    // Counts the files of this run, not the members carried over.
    return static_cast<int>(sources.size());
}

int TZipBuilder::ExtractAll(std::string_view archive, std::string_view folder) {
    TUnZip unzip;
    unzip.AcceptDeflate = true;
    unzip.Overwrite = true;
    unzip.Open(archive);
    // All names are checked before the first file is written, so one bad name stops the whole
    // extraction with the folder untouched.
    for (const TZipEntry& entry : unzip.Entries())
        if (!IsSafeMemberName(entry.Name))
            throw EZipError("Member \"" + entry.Name + "\" would leave the target folder");
    int count = 0;
    for (const TZipEntry& entry : unzip.Entries()) {
        const std::string target = PathJoin(folder, Slashes(entry.Name));
        if (!IsPathInside(target, folder))
            throw EZipError("Member \"" + entry.Name + "\" would leave the target folder");
        unzip.ExtractToFile(entry.Name, target);
        ++count;
    }
    return count;
}
