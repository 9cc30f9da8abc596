/*
 * Builds the folder paths the program works with, lists, copies, backs up and searches files below
 * them, and describes the running system. A folder getter resolves a base folder, appends the
 * separator and, for folders under the program's own name or a caller's sub-folder, passes through
 * MakeFolder, so asking for the path also creates it. FolderEntries feeds listing, tree copy and
 * tree search; the backup numbering reads existing copies through ListFiles. Shared state is two
 * folder overrides behind one mutex and the cached system description behind another. An override
 * affects only later calls, so it has to be set before paths are fetched and kept.
 */
#include "Support/Cartelle.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "Support/Messaggi.h"
#include "platform/base/Codec.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/system/Folders.h"

namespace fs = std::filesystem;

namespace {

// Guards both override texts below. Readers copy the text out under the lock and work on the copy,
// so the lock is not held during file system calls.
std::mutex overridesLock;
std::string appDirOverride;
std::string commonAppDataOverride;

// An empty folder becomes "/", the root. Callers for whom empty means "unknown" or "not set" must
// test for it first, as SetAppDir and SpecialFolderPath do; ConSeparatore is the variant that
// keeps empty as empty.
std::string WithSeparator(std::string folder) {
    if (folder.empty() || folder.back() != PathDelim) folder += PathDelim;
    return folder;
}

// getenv returns null for an unset variable, which must not reach a string constructor; it becomes
// "" here so the caller can go on to its next choice.
std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? ProgramPath(value) : std::string();
}

// The real path of a special folder without its trailing separator, "" when unknown.
std::string ResolveSpecialFolder(int csidl) {
    switch (csidl) {
        case CSIDL_APPDATA:
        case CSIDL_LOCAL_APPDATA:
            return sysfolders::UserData();
        case CSIDL_COMMON_APPDATA: {
            // The first non-empty source wins: the override, then the environment variable, then
            // the fixed folder. This branch therefore never reports "unknown".
            std::string chosen;
            {
                std::lock_guard lock(overridesLock);
                chosen = commonAppDataOverride;
            }
            if (chosen.empty()) chosen = EnvText("ZV_COMMON_APPDATA");
            if (chosen.empty()) chosen = "/var/lib";
            return ExcludeTrailingPathDelimiter(chosen);
        }
        case CSIDL_PERSONAL:
            return sysfolders::Documents();
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY:
            return sysfolders::Desktop();
        default:
            return {};
    }
}

// The result of ForceDirectories is not looked at: the path comes back whether or not the folder
// could be made, and the caller's first file operation shows the failure.
std::string MakeFolder(std::string folder) {
    folder = WithSeparator(std::move(folder));
    if (!DirectoryExists(folder)) ForceDirectories(folder);
    return folder;
}

// ListFiles joins entry names straight onto this text, so it relies on the folder part keeping its
// trailing separator. A mask without a folder, such as "*.csv", gives plain names.
std::string MaskFolder(std::string_view mask) {
    return ExtractFilePath(NormalizePath(mask));
}

// The error_code overload keeps an unreadable entry from throwing; it counts as not a folder.
// Links are followed, so a link to a folder is a folder and a broken link is treated as a file.
bool IsDirectory(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_directory(ec);
}

// The entries of a folder sorted by name; an unreadable folder has none.
std::vector<fs::directory_entry> FolderEntries(const std::string& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // An empty folder text means the current folder. An error on opening or on a later step ends
    // the loop without an exception, and the entries read up to then are kept.
    for (fs::directory_iterator it(folder.empty() ? "." : SystemPath(folder), ec), end;
         !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // The file system hands out entries in no defined order; sorting makes lists, copies and
    // searches repeatable.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    return entries;
}

}  // namespace

// UserAppDir and CommonAppDir are built on this name, so renaming the executable moves the program
// to other data folders. When the executable is unknown a fixed name stands in, whereas AppDir
// raises an exception.
std::string ProgramName() {
    std::string exe = sysfolders::Executable();
    if (exe.empty()) return "ZelvanoVantix3";
    return FileNameWithoutExt(exe);
}

void SetAppDir(std::string_view folder) {
    std::lock_guard lock(overridesLock);
    // Empty has to stay empty, since AppDir reads it as "no override"; WithSeparator would turn it
    // into "/".
    appDirOverride = folder.empty() ? std::string() : WithSeparator(NormalizePath(folder));
}

void SetCommonAppDataDir(std::string_view folder) {
    std::lock_guard lock(overridesLock);
    commonAppDataOverride = NormalizePath(folder);
}

std::string AppDir() {
    {
        std::lock_guard lock(overridesLock);
        if (!appDirOverride.empty()) return appDirOverride;
    }
    std::string exe = sysfolders::Executable();
    if (exe.empty()) throw EFolderError("Impossibile determinare la cartella del programma.");
    return WithSeparator(ExtractFileDir(exe));
}

std::string AppSubDir(std::string_view name) {
    return MakeFolder(AppDir() + std::string(name));
}

std::string SpecialFolderPath(int csidl) {
    std::string path = ResolveSpecialFolder(csidl);
    // The test comes before WithSeparator, which would turn an unknown folder into the root.
    if (path.empty())
        throw EFolderError(Format("Impossibile determinare la cartella di sistema %d.", {csidl}));
    return WithSeparator(path);
}

std::string AppDataDir() {
    return SpecialFolderPath(CSIDL_APPDATA);
}

std::string UserAppDir() {
    return MakeFolder(AppDataDir() + ProgramName());
}

std::string UserAppSubDir(std::string_view name) {
    return MakeFolder(UserAppDir() + std::string(name));
}

std::string CommonAppDataDir() {
    return SpecialFolderPath(CSIDL_COMMON_APPDATA);
}

std::string CommonAppDir() {
    return MakeFolder(CommonAppDataDir() + ProgramName());
}

std::string DocumentsDir() {
    return SpecialFolderPath(CSIDL_PERSONAL);
}

std::string SystemTempDir() {
    return WithSeparator(sysfolders::Temp());
}

std::string CurrentDir() {
    std::string dir = GetCurrentDir();
    return dir.size() > 1 ? ExcludeTrailingPathDelimiter(dir) : dir;
}

TStringList ListFiles(std::string_view mask, bool foldersOnly, bool fullPaths) {
    std::string folder = MaskFolder(mask);
    std::string pattern = ExtractFileName(NormalizePath(mask));
    TStringList list;
    for (const auto& entry : FolderEntries(ResolvePath(folder))) {
        if (foldersOnly && !IsDirectory(entry)) continue;
        // The name is converted to the program's text form before matching, so mask and name are
        // compared in the same form.
        std::string name = ProgramPath(entry.path().filename().string());
        if (!MatchesMask(name, pattern)) continue;
        // The full path uses the folder as written in the mask, not the resolved one that was
        // read.
        list.Add(fullPaths ? folder + name : name);
    }
    return list;
}

TStringList ListFilePaths(std::string_view mask) {
    return ListFiles(mask, false, true);
}

void AddFileNamesWithoutExt(TStringList& list, std::string_view mask) {
    if (!DirectoryExists(MaskFolder(mask))) return;
    TStringList names = ListFiles(mask, false, false);
    for (int i = 0; i < names.Count(); ++i) {
        const std::string& name = names[i];
        // Four characters go whatever they are: "rete.csv" adds "rete". A name of four characters
        // or fewer adds an empty string, so one entry is added per match.
        list.Add(name.substr(0, name.size() > 4 ? name.size() - 4 : 0));
    }
}

// Only the last extension goes: "a.tar.gz" gives "a.tar", and a name whose only dot comes first
// gives "".
std::string FileNameWithoutExt(std::string_view path) {
    std::string name = ExtractFileName(NormalizePath(path));
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The outer loop runs over the forbidden characters, not the text, so the result need not be the
// leftmost one: in "a?b:c" the colon is tried before the question mark and 4 is returned, not 2.
int HasInvalidFileChars(std::string_view text) {
    for (char c : std::string_view("\\/:*?\"<>")) {
        std::size_t at = text.find(c);
        if (at != std::string_view::npos) return static_cast<int>(at) + 1;
    }
    return 0;
}

std::string FileDateTimeText(std::string_view path) {
    std::string native = ResolvePath(NormalizePath(path));
    std::ifstream probe(EncodeSystemPath(native), std::ios::binary);
    struct stat info {};
    // Opening tests readability, which stat alone does not; the folder test is needed because a
    // folder can pass the open.
    if (!probe || stat(EncodeSystemPath(native).c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return "";
    // The file dates the program shows have the two-second steps of the old file systems.
    TDateTime age = FileAge(native);
    if (age < 0) return "";
    int h, m, s, ms;
    DecodeTime(age, h, m, s, ms);
    // Seconds are rounded down to even and milliseconds dropped: 10:20:37 shows as 10:20:36. Code
    // comparing these texts must round the same way.
    TDateTime shown = ComposeDateTime(DateOf(age), EncodeTime(h, m, s - s % 2, 0));
    return DateToStr(shown) + " " + FormatDateTime(FormatSettings.LongTimeFormat, shown);
}

// Month and day are not padded: 5 March 2024 gives "2024_3_5", while TimeToFileNameText pads to
// two digits, as in "09_05_07".
std::string DateToFileNameText(TDateTime date) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    return IntToStr(y) + "_" + IntToStr(m) + "_" + IntToStr(d);
}

std::string TimeToFileNameText(TDateTime time) {
    int h, m, s, ms;
    DecodeTime(time, h, m, s, ms);
    return Format("%.2d_%.2d_%.2d", {h, m, s});
}

std::string UniqueTempFileName(std::string_view pattern) {
    std::string name(ExtractFileName(NormalizePath(pattern)));
    std::size_t at = name.find("%d");
    std::string prefix = at == std::string::npos ? name : name.substr(0, at);
    std::string suffix = at == std::string::npos ? std::string() : name.substr(at + 2);
    // "zv%d.csv" becomes "zvXXXXXX.csv" in the temporary folder. Without "%d" the random part goes
    // at the end, and a second "%d" stays as text.
    std::string path = SystemTempDir() + prefix + "XXXXXX" + suffix;
    // mkstemps overwrites the six X in place, so it needs a writable buffer and the suffix length,
    // 4 for ".csv", to find them.
    int fd = mkstemps(path.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        throw EFCreateError(Format("Impossibile creare un file temporaneo in \"%s\". %s",
                                   {SystemTempDir(), Cp1252::FromUtf8(std::strerror(errno))}));
    // Only the descriptor is closed; the empty file stays to hold the name, and deleting it is up
    // to the caller.
    close(fd);
    return path;
}

// A file that cannot be deleted is skipped and the rest are still tried; fewer than paths.Count()
// means some remain.
int DeleteFiles(const TStringList& paths) {
    int deleted = 0;
    for (int i = 0; i < paths.Count(); ++i)
        if (DeleteFile(paths[i])) ++deleted;
    return deleted;
}

// Goes on after a failed file and adds up the failures of sub-folders. With `failIfExists`, a file
// already in the target counts as a failure. A source without readable entries returns 0.
int CopyFolder(std::string_view source, std::string_view target, bool failIfExists) {
    std::string from = WithSeparator(NormalizePath(source));
    std::string to = WithSeparator(NormalizePath(target));
    int failures = 0;
    for (const auto& entry : FolderEntries(ResolvePath(from))) {
        std::string name = ProgramPath(entry.path().filename().string());
        if (IsDirectory(entry)) {
            failures += CopyFolder(from + name, to + name, failIfExists);
            continue;
        }
        // The target folder is made when its first file arrives, so a folder holding no files is
        // not recreated.
        if (!DirectoryExists(to)) ForceDirectories(to);
        if (!CopyFile(from + name, to + name, failIfExists)) ++failures;
    }
    return failures;
}

bool CopyFileWithBackup(std::string_view source, std::string_view target, bool failIfExists,
                        std::string_view backupFolder, int highestBackup) {
    if (FileExists(target) && highestBackup > 0) {
        std::string folder = WithSeparator(NormalizePath(backupFolder));
        std::string stem = ExtractFileName(NormalizePath(target)) + "~bkp.";
        std::vector<int> numbers;
        TStringList copies = ListFiles(folder + stem + "*", false, false);
        for (int i = 0; i < copies.Count(); ++i) {
            // The number is the text after the last dot; a copy whose ending is not a positive
            // number gives 0 or less and is left alone.
            int n = StrToIntDef(copies[i].substr(copies[i].rfind('.') + 1), 0);
            if (n > 0) numbers.push_back(n);
        }
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        auto copyName = [&](int n) { return folder + stem + IntToStr(n); };
        // Full by count or by number. With a limit of 3, copies 1, 2, 3 lose 1, then 2 and 3
        // become 1 and 2, and the new copy is 3. A lone copy 5 loses nothing, becomes 1, and the
        // new copy is 2.
        if (static_cast<int>(numbers.size()) >= highestBackup ||
            (!numbers.empty() && numbers.back() >= highestBackup)) {
            // Full: the oldest copies go and the rest move down, so the newest one fits.
            while (static_cast<int>(numbers.size()) >= highestBackup) {
                DeleteFile(copyName(numbers.front()));
                numbers.erase(numbers.begin());
            }
            // Ascending order matters: the numbers are distinct and sorted, so each wanted name is
            // either already right or freed by an earlier step.
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                int wanted = static_cast<int>(i) + 1;
                if (numbers[i] != wanted) RenameFile(copyName(numbers[i]), copyName(wanted));
                numbers[i] = wanted;
            }
        }
        int next = numbers.empty() ? 1 : numbers.back() + 1;
        // Must run before the final copy, which replaces the contents being saved.
        CopyFile(target, copyName(next), true);
    }
    return CopyFile(source, target, failIfExists);
}

// Files of a folder are checked before its sub-folders are entered. With `firstOnly`, a match
// stops this folder and those below it, but sibling folders are still searched: matches in a/ and
// b/ are both added.
void FindFileInTree(std::string_view fileName, std::string_view startFolder, bool subFolders,
                    bool firstOnly, TStringList& result) {
    std::string folder = WithSeparator(NormalizePath(startFolder));
    std::vector<std::string> below;
    bool found = false;
    for (const auto& entry : FolderEntries(folder)) {
        std::string name = entry.path().filename().string();
        if (IsDirectory(entry)) {
            if (subFolders) below.push_back(folder + name);
            continue;
        }
        if (name == fileName) {
            result.Add(folder + name);
            found = true;
            // Leaving early may cut the list of sub-folders short, which does no harm because the
            // return below skips them.
            if (firstOnly) break;
        }
    }
    if (found && firstOnly) return;
    for (const std::string& sub : below)
        FindFileInTree(fileName, sub, subFolders, firstOnly, result);
}

namespace {

// `read` tells a filled record from the initial one, so InitWindowsVersionInfo does the work once.
struct OsVersionInfo {
    bool read = false;
    std::string name;
    std::string kernel;
};

std::mutex osLock;
OsVersionInfo osInfo;

// Returns the value of the first line starting with key and "=", without its matching outer
// quotes, or "". Comparing from the line start keeps "NAME" from matching a "PRETTY_NAME=" line.
std::string OsReleaseValue(const std::string& text, const std::string& key) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        if (line.substr(0, key.size() + 1) == key + "=") {
            std::string value(line.substr(key.size() + 1));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
        at = end + 1;
    }
    return {};
}

}  // namespace

// Reads the system anew on each call and replaces the cached record. The first release file that
// opens is used; the name then falls back from PRETTY_NAME to NAME, to uname's system name, to a
// fixed text, so it is never empty.
void ReadWindowsVersionInfo() {
    OsVersionInfo info;
    std::string release;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        release.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        break;
    }
    info.name = Cp1252::FromUtf8(OsReleaseValue(release, "PRETTY_NAME"));
    if (info.name.empty()) info.name = Cp1252::FromUtf8(OsReleaseValue(release, "NAME"));
    utsname uts{};
    if (uname(&uts) == 0) {
        if (info.name.empty()) info.name = Cp1252::FromUtf8(uts.sysname);
        info.kernel = Cp1252::FromUtf8(std::string(uts.sysname) + " " + uts.release);
    }
    if (info.name.empty()) info.name = "unknown Windows version";
    info.read = true;
    // The record is filled locally and locked only for the move, so readers never see it half
    // filled.
    std::lock_guard lock(osLock);
    osInfo = std::move(info);
}

void InitWindowsVersionInfo() {
    {
        // The lock must be released before ReadWindowsVersionInfo, which takes the same
        // non-recursive mutex. Two threads arriving together may both read; the later result
        // stays.
        std::lock_guard lock(osLock);
        if (osInfo.read) return;
    }
    ReadWindowsVersionInfo();
}

std::string WindowsVersionName() {
    InitWindowsVersionInfo();
    std::lock_guard lock(osLock);
    return osInfo.name;
}

std::string WindowsServicePackText() {
    InitWindowsVersionInfo();
    std::lock_guard lock(osLock);
    return osInfo.kernel;
}

std::string UserAppTempDir() {
    return UserAppSubDir("Temp");
}

// The result can be empty when the name held only forbidden characters, so callers need to check
// it before building a path.
std::string CleanFileName(std::string_view name) {
    const std::string_view forbidden = "\\/:*?\"<>";
    std::string cleaned;
    for (char c : name)
        if (forbidden.find(c) == std::string_view::npos) cleaned += c;
    // Characters are only ever dropped, so a shorter text is proof that something was removed.
    if (cleaned.size() != name.size())
        ShowMessageBox("I caratteri " + std::string(forbidden) + " non sono ammessi.",
                       "Carattere non valido", MB_ICONERROR | MB_OK);
    return cleaned;
}

bool CheckCsvInterfaceFile(std::string_view path) {
    if (FileExists(path)) return true;
    MsgError("MsgErr.NoCsvInterface",
             "Nessuna interfaccia per CSV definita. Prima di procedere all'importazione è "
             "necessario impostare l'interfaccia CSV.");
    return false;
}

std::string ConSeparatore(std::string cartella) {
    if (!cartella.empty() && cartella.back() != '/') cartella += '/';
    return cartella;
}
