/*
 * Text, path and file helpers that work on single bytes and fold case by arithmetic on character
 * codes, without a locale. File calls first turn the program's path into a system path through
 * Native, and names read back from the system pass through ProgramPath before a caller sees them.
 * A missing file gives false or -1, while ReadFileBytes throws. The comparison, prefix and mask
 * functions share AnsiUpperChar as their idea of equal letters, except the plain CompareText and
 * SameText.
 */
#include "platform/base/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Paths.h"

namespace fs = std::filesystem;

namespace {

// The cast matters where char is signed: à (0xE0) would be negative there and be trimmed as a
// blank. Control characters and the zero byte do count as blanks.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string Native(std::string_view path) {
    return SystemPath(path);
}

}  // namespace

std::string Trim(std::string_view s) {
    return TrimLeft(TrimRight(s));
}

std::string TrimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

// Letters from 0xE0 to 0xFE sit 32 above their capitals, as in ASCII: à 0xE0 becomes À 0xC0. The
// sign 0xF7 is left out because the subtraction would turn ÷ into ×. The four letters in the
// switch have no common distance to their capitals.
char AnsiUpperChar(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    // Windows-1252 letters: à..þ except ÷, and š œ ž ÿ.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 32);
    switch (c) {
        case 0x9A:
            return '\x8A';
        case 0x9C:
            return '\x8C';
        case 0x9E:
            return '\x8E';
        case 0xFF:
            return '\x9F';
        default:
            return ch;
    }
}

// The mirror of AnsiUpperChar; here × (0xD7) is the code that must not be shifted. Codes without a
// partner, such as ß (0xDF), come back unchanged.
char AnsiLowerChar(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char>(c + 32);
    switch (c) {
        case 0x8A:
            return '\x9A';
        case 0x8C:
            return '\x9C';
        case 0x8E:
            return '\x9E';
        case 0x9F:
            return '\xFF';
        default:
            return ch;
    }
}

std::string AnsiUpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AnsiUpperChar(c);
    return r;
}

std::string AnsiLowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = AnsiLowerChar(c);
    return r;
}

// Brings the result of compare, whose size is unspecified, down to -1, 0 or 1. Bytes compare as
// unsigned, so accented letters come after ASCII.
int CompareStr(std::string_view a, std::string_view b) {
    int r = a.compare(b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Folding to capitals also fixes the order: "_" (0x5F) sorts after all letters, where folding to
// small letters would put it before them. If the common part is equal the shorter text comes
// first, so "AB" precedes "abc".
int CompareText(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The order is that of the capital's code, not of a dictionary: "à" counts as 0xC0 and so comes
// after "z", which counts as 0x5A.
int AnsiCompareText(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(AnsiUpperChar(a[i]));
        auto y = static_cast<unsigned char>(AnsiUpperChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Folding replaces byte for byte, so texts of different length cannot be equal and the loop is
// spared.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}
bool AnsiSameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}
bool StartsText(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && AnsiSameText(s.substr(0, prefix.size()), prefix);
}
// The size test comes first because s.size() - suffix.size() is unsigned and would wrap round for
// a suffix longer than the text. An empty suffix matches.
bool EndsText(std::string_view suffix, std::string_view s) {
    return s.size() >= suffix.size() && AnsiSameText(s.substr(s.size() - suffix.size()), suffix);
}

int Pos(std::string_view sub, std::string_view s) {
    // find would report an empty text at offset 0, which would come out as position 1.
    if (sub.empty()) return 0;
    std::size_t p = s.find(sub);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// Copy("abcdef", 3, 2) starts at offset 2 and gives "cd". A start below 1 moves to 1 without
// shortening the count, and substr cuts a count that runs past the end.
std::string Copy(std::string_view s, int index, int count) {
    if (index < 1) index = 1;
    // Besides answering empty, this keeps substr from throwing on a start beyond the text.
    if (count <= 0 || index > static_cast<int>(s.size())) return {};
    return std::string(
        s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count)));
}

// Searches in folded copies but takes the kept pieces from the original, so their case survives.
// This works because folding leaves the length, and so each offset, unchanged.
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          unsigned flags) {
    // An empty search text would be found at each start without moving it on, and rfReplaceAll
    // would loop for ever.
    if (from.empty()) return std::string(s);
    std::string hay = (flags & rfIgnoreCase) ? AnsiUpperCase(s) : std::string(s);
    std::string needle = (flags & rfIgnoreCase) ? AnsiUpperCase(from) : std::string(from);
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t p = hay.find(needle, start);
        if (p == std::string::npos) break;
        out.append(s.substr(start, p - start));
        out.append(to);
        // The search goes on behind the match in the source, so inserted text is not searched
        // again: "a" replaced by "aa" in "aba" gives "aabaa".
        start = p + from.size();
        if (!(flags & rfReplaceAll)) break;
    }
    out.append(s.substr(start));
    return out;
}

std::string QuotedStr(std::string_view s) {
    return AnsiQuotedStr(s, '\'');
}

// Quotes inside the text are doubled, which AnsiDequotedStr undoes: it's becomes 'it''s' with the
// single quote.
std::string AnsiQuotedStr(std::string_view s, char quote) {
    std::string out(1, quote);
    for (char c : s) {
        out += c;
        if (c == quote) out += c;
    }
    out += quote;
    return out;
}

std::string AnsiDequotedStr(std::string_view s, char quote) {
    if (s.empty() || s[0] != quote) return std::string(s);
    std::string out;
    std::size_t i = 1;
    while (i < s.size()) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                out += quote;
                i += 2;
                continue;
            }
            // Whatever follows the closing quote is dropped: 'ab'cd gives ab.
            return out;  // closing quote
        }
        out += s[i++];
    }
    return std::string(s);  // no closing quote: the text stays as it was
}

std::string StringOfChar(char c, int count) {
    return count > 0 ? std::string(static_cast<std::size_t>(count), c) : std::string();
}

// A backslash at the end counts as a separator too and is kept. An empty path becomes "/", which
// is the root and not the current folder.
std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string p(path);
    if (p.empty() || (p.back() != '/' && p.back() != '\\')) p += PathDelim;
    return p;
}

// Stops at one character so that the root "/" does not become an empty path.
std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string p(path);
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    return p;
}

namespace {
std::size_t LastDelimiter(std::string_view path) {
    return path.find_last_of("/\\");
}
}  // namespace

std::string ExtractFilePath(std::string_view path) {
    std::size_t p = LastDelimiter(path);
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string ExtractFileDir(std::string_view path) {
    std::size_t p = LastDelimiter(path);
    if (p == std::string_view::npos) return {};
    // The text before the separator is empty here, and an empty result means that the path names
    // no folder.
    if (p == 0) return "/";
    return std::string(path.substr(0, p));
}

std::string ExtractFileName(std::string_view path) {
    std::size_t p = LastDelimiter(path);
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

// Looks at the name alone, so a dot in a folder ("v1.2/data") is no extension. A name such as
// ".profile" is extension as a whole.
std::string ExtractFileExt(std::string_view path) {
    std::string name = ExtractFileName(path);
    std::size_t p = name.rfind('.');
    return p == std::string::npos ? std::string() : name.substr(p);
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    std::size_t slash = LastDelimiter(path);
    std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder, so "v1.2/data" with ".txt" becomes
    // "v1.2/data.txt". The extension must bring its own dot.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(path) + std::string(ext);
    return std::string(path.substr(0, dot)) + std::string(ext);
}

std::string WithDefaultExt(std::string_view path, std::string_view ext) {
    if (ext.empty() || path.empty()) return std::string(path);
    const std::string dotted = ext.front() == '.' ? std::string(ext) : "." + std::string(ext);
    if (EndsText(dotted, ExtractFileName(path))) return std::string(path);
    return std::string(path) + dotted;
}

// Works on the text alone: "../c" in "/a/b" gives "/a/c", the file need not exist and links are
// not followed. If the current folder cannot be told, the path comes back as given.
std::string ExpandFileName(std::string_view path) {
    fs::path p(NormalizePath(path));
    if (p.is_relative()) {
        const std::string current = GetCurrentDir();
        if (current.empty()) return std::string(path);
        p = fs::path(current) / p;
    }
    return p.lexically_normal().string();
}

bool FileExists(std::string_view path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(Native(path), ec);
}

bool DirectoryExists(std::string_view path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(Native(ExcludeTrailingPathDelimiter(path)), ec);
}

// Climbs from the wanted folder to the nearest one that exists, then makes the missing ones. The
// results of mkdir are not looked at; the last test decides, so a folder another process made
// meanwhile counts as success.
bool ForceDirectories(std::string_view path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::string p = Native(ExcludeTrailingPathDelimiter(path));
    // The folders made are their owner's only (0700), as the files in them (SafeFile).
    std::vector<fs::path> mancanti;
    // symlink_status does not follow links, so a dangling link counts as existing and ends the
    // climb. For a relative path the climb ends when the parent is empty.
    for (fs::path q(p); !q.empty() && !fs::exists(fs::symlink_status(q, ec)); q = q.parent_path()) {
        mancanti.push_back(q);
        if (q == q.parent_path()) break;
    }
    // The list runs from the innermost folder outwards, and a parent must exist before its child.
    for (auto it = mancanti.rbegin(); it != mancanti.rend(); ++it) ::mkdir(it->c_str(), 0700);
    return fs::is_directory(p, ec);
}

// True means the folder was made now; one that already existed gives false, unlike
// ForceDirectories.
bool CreateDir(std::string_view path) {
    std::error_code ec;
    return fs::create_directory(Native(ExcludeTrailingPathDelimiter(path)), ec);
}

// rmdir takes away empty folders only; one with entries stays and gives false.
bool RemoveDir(std::string_view path) {
    return ::rmdir(Native(ExcludeTrailingPathDelimiter(path)).c_str()) == 0;
}

bool DeleteFile(std::string_view path) {
    return ::unlink(Native(path).c_str()) == 0;
}

bool RenameFile(std::string_view from, std::string_view to) {
    std::string target = Native(to);
    // The class library's rename refuses to replace an existing file.
    if (fs::exists(target)) return false;
    // The system's rename replaces an existing target without asking, hence the test before it.
    return ::rename(Native(from).c_str(), target.c_str()) == 0;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
    std::error_code ec;
    auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    const std::string target = Native(to);
    if (!fs::copy_file(Native(from), target, options, ec) || ec) return false;
    // A copy is data: an execute bit the source carried is not handed on.
    fs::permissions(target, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::remove, ec);
    // If the bits cannot be removed the result is false although the copy is already in place.
    return !ec;
}

std::int64_t FileSize(std::string_view path) {
    struct stat st {};
    if (::stat(Native(path).c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

TDateTime FileAge(std::string_view path) {
    struct stat st {};
    if (::stat(Native(path).c_str(), &st) != 0) return -1;
    std::tm local{};
    time_t t = st.st_mtime;
    localtime_r(&t, &local);
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted. The time has whole seconds,
    // with the milliseconds set to 0.
    return ComposeDateTime(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0));
}

std::string GetCurrentDir() {
    std::error_code ec;
    const fs::path current = fs::current_path(ec);
    return ec ? std::string() : ProgramPath(current.string());
}

bool SetCurrentDir(std::string_view path) {
    return ::chdir(Native(path).c_str()) == 0;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    // Iterative wildcard match without regard to case; "*.*" matches names without a dot too.
    if (mask == "*.*" || mask == "*") return true;
    // star remembers the last "*" in the mask and mark the place in the name from which the text
    // after it is being tried. Earlier stars need no memory, since a later one can take up
    // whatever they would.
    std::size_t n = 0, m = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() &&
            (mask[m] == '?' || AnsiUpperChar(mask[m]) == AnsiUpperChar(name[n]))) {
            ++n, ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the star swallows one more character and the rest of the mask starts
            // again. With "abcbd" and "a*bd" the "b" at offset 1 fails at "c", the "c" fails at
            // once, and "bd" at offset 3 fits.
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // The name is used up, so what is left of the mask may be stars alone: "a*" matches "a", "a?"
    // does not.
    return m == mask.size();
}

// A folder that cannot be opened gives an empty list. Whatever is not a folder counts as a file,
// and a link to a folder counts as a folder, since is_directory follows links.
std::vector<std::string> ListFolder(std::string_view folder, std::string_view mask, bool files,
                                    bool folders) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry :
         fs::directory_iterator(Native(ExcludeTrailingPathDelimiter(folder)), ec)) {
        bool isDir = entry.is_directory(ec);
        if ((isDir && !folders) || (!isDir && !files)) continue;
        std::string name = ProgramPath(entry.path().filename().string());
        if (MatchesMask(name, mask)) names.push_back(std::move(name));
    }
    // The sort is by byte, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFileBytes(std::string_view path) {
    std::string native = Native(path);
    std::ifstream in(native, std::ios::binary);
    if (!in) throw EFOpenError(Format("Cannot open file \"%s\". %s", {path, std::strerror(errno)}));
    // One read of the whole file where its size is known (table files are read whole on every
    // load); byte by byte only for streams whose size cannot be told.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size >= 0) {
        in.seekg(0, std::ios::beg);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        in.read(bytes.data(), size);
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        // A short read, as when the file shrank in between, is not returned but falls through to
        // the slow way, which reads again from the start.
        if (in.gcount() == size) return bytes;
    }
    // Running into the end sets the stream's fail state, and seekg would do nothing until it is
    // cleared.
    in.clear();
    in.seekg(0, std::ios::beg);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
