/*
 * Groups file writes, moves and removals below a base folder into one change that happens whole or
 * not at all. Write and Move put the new contents under temporary names in the record folder, and
 * Remove notes what is to go. Commit lists the steps in a record and renames it into place: from
 * then on the change counts as made. Recover carries out a record, deletes it and sweeps leftover
 * temporary files. It must not run while another transaction is staging in the same record folder,
 * because it would delete that transaction's files.
 */
#include "platform/base/FileTransaction.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

namespace {

constexpr const char* kRecordName = "Archivio.int";
// Recover deletes a record with any other first line without carrying it out, so changing this
// text drops changes still pending under the old one.
constexpr const char* kHeader = "ZV-INTENTO 1";
constexpr const char* kEnd = "FINE";

std::string WithSlash(std::string folder) {
    // The closing slash makes the prefix test in Relative exact: "/dati/" does not match
    // "/dati2/x". An empty folder stays empty rather than becoming the root.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Gives "inode:size", such as "4711:2048", or an empty string when the file cannot be examined.
// Remove stores it and Recover compares it.
std::string Identity(const std::string& path) {
    struct stat st {};
    if (::stat(SystemPath(path).c_str(), &st) != 0) return "";
    // The folder may be reached from another workstation: the device number is the client's
    // own, the inode and size are the server's.
    return std::to_string(static_cast<unsigned long long>(st.st_ino)) + ":" +
           std::to_string(static_cast<long long>(st.st_size));
}

// A relative path of the record: no absolute path and no "..", so a damaged or crafted record
// never reaches outside the base folder.
bool SafeRelative(const std::string& rel) {
    if (rel.empty() || rel.front() == '/') return false;
    std::size_t start = 0;
    // The <= lets the last part be examined too: in "a/.." the second pass starts at 2 and finds
    // "..".
    while (start <= rel.size()) {
        const std::size_t end = std::min(rel.find('/', start), rel.size());
        const std::string part = rel.substr(start, end - start);
        if (part == ".." || part == ".") return false;
        start = end + 1;
    }
    return true;
}

// NewStagedName must produce exactly this form, or Recover rejects the whole record. The hex
// digits leave no room for a slash in the name.
bool StagedName(const std::string& name) {
    const std::string prefix = std::string(kRecordName) + ".~";
    if (name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Empty fields are kept, so a line with two tabs always gives three fields, the count Recover
// demands.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

}  // namespace

FileTransaction::FileTransaction(std::string base, std::string recordFolder)
    : base_(WithSlash(ResolvePath(base))), folder_(WithSlash(ResolvePath(recordFolder))) {
    // The record folder may be the base folder itself or lie below it; anywhere else is refused
    // before a file is written.
    if (Relative(folder_ + kRecordName).empty())
        throw EInvalidOperation("Cartella del registro fuori dai dati: " + folder_);
}

FileTransaction::~FileTransaction() {
    // After a commit the staged files belong to the record, and Recover may still need them.
    if (committed_) return;
    FileLayer& layer = CurrentFileLayer();
    for (const Step& s : steps_)
        if (!s.staged.empty()) layer.Remove(folder_ + s.staged);
}

std::string FileTransaction::RecordPath(const std::string& recordFolder) {
    return WithSlash(ResolvePath(recordFolder)) + kRecordName;
}

std::string FileTransaction::Relative(const std::string& path) const {
    // The folder found without regard to case; the name as the caller found it, since a look
    // for a new file's name in another case reads its whole folder (a year of documents).
    const std::string p = WithSlash(ResolvePath(ExtractFilePath(path))) + ExtractFileName(path);
    // The base folder itself is refused along with paths outside it; callers read the empty string
    // as "not allowed".
    if (p.size() <= base_.size() || p.compare(0, base_.size(), base_) != 0) return "";
    const std::string rel = p.substr(base_.size());
    return SafeRelative(rel) ? rel : "";
}

std::string FileTransaction::NewStagedName() const {
    return std::string(kRecordName) + ".~" + UniqueSuffix();
}

// The target stays untouched until Commit; the bytes go to a staged file first.
void FileTransaction::Write(const std::string& target, std::string_view bytes) {
    const std::string rel = Relative(target);
    if (rel.empty()) throw EInvalidOperation("File fuori dalla cartella dei dati: " + target);
    ForceDirectories(folder_);
    Step s{'S', NewStagedName(), rel, {}};
    std::string error;
    SyncGroup::Deferring later(unsynced_);
    if (!CurrentFileLayer().WriteNew(folder_ + s.staged, bytes, error)) {
        // A partly written file is removed and no step is added, so the transaction holds just its
        // earlier steps.
        CurrentFileLayer().Remove(folder_ + s.staged);
        throw EFCreateError("Cannot create file \"" + target + "\". " + error);
    }
    steps_.push_back(std::move(s));
}

void FileTransaction::Move(const std::string& from, const std::string& to) {
    const std::string relFrom = Relative(from);
    const std::string relTo = Relative(to);
    if (relFrom.empty() || relTo.empty())
        throw EInvalidOperation("File fuori dalla cartella dei dati: " + from);
    ForceDirectories(folder_);
    Step s{'S', NewStagedName(), relTo, {}};
    std::string error;
    FileLayer& layer = CurrentFileLayer();
    SyncGroup::Deferring later(unsynced_);
    // A second name costs nothing; where the file system has none, a copy.
    if (!layer.Link(base_ + relFrom, folder_ + s.staged, error) &&
        !layer.WriteNew(folder_ + s.staged, ReadFileBytes(base_ + relFrom), error)) {
        layer.Remove(folder_ + s.staged);
        throw EFCreateError("Cannot create file \"" + to + "\". " + error);
    }
    steps_.push_back(std::move(s));
    // The old name goes in a step of its own, after the new one is staged, so the contents have a
    // name throughout.
    Remove(from);
}

void FileTransaction::Remove(const std::string& path) {
    const std::string rel = Relative(path);
    if (rel.empty()) throw EInvalidOperation("File fuori dalla cartella dei dati: " + path);
    const std::string identity = Identity(base_ + rel);
    // A file that is not there needs no step, and removing it is not an error.
    if (identity.empty()) return;
    steps_.push_back({'D', {}, rel, identity});
}

void FileTransaction::Commit() {
    // A removal of a path another step writes is that step's replacement, not a removal.
    std::set<std::string> written;
    // Without this set, moving or removing a path and then writing it anew could record a removal
    // for the new file's path.
    for (const Step& s : steps_)
        if (s.kind == 'S') written.insert(s.target);
    std::string text = std::string(kHeader) + "\n";
    for (const Step& s : steps_) {
        if (s.kind == 'S')
            text += "S\t" + s.staged + "\t" + s.target + "\n";
        else if (!written.count(s.target))
            text += "D\t" + s.target + "\t" + s.identity + "\n";
    }
    // The end line lets Recover tell a complete record from one that was cut short.
    text += std::string(kEnd) + "\n";
    FileLayer& layer = CurrentFileLayer();
    const std::string record = folder_ + kRecordName;
    // The record is first written under a staged name, so a crash before the rename leaves a file
    // that Recover sweeps away.
    const std::string temp = folder_ + NewStagedName();
    std::string error;
    bool recorded;
    {
        SyncGroup::Deferring later(unsynced_);
        recorded = layer.WriteNew(temp, text, error);
    }
    // Every staged file and the record are on disk before the record has its name.
    if (!recorded || !unsynced_.Sync(error) || !layer.Rename(temp, record, error)) {
        // committed_ is still false here, so the destructor removes the staged files as well.
        layer.Remove(temp);
        throw EFCreateError("Cannot create file \"" + record + "\". " + error);
    }
    // Set straight after the rename, before anything else can throw; otherwise the destructor
    // could delete files the record names.
    committed_ = true;
    layer.SyncFolder(folder_);
    try {
        Recover(base_, folder_);
    } catch (const std::exception&) {
        // The record stays: the next holder of the lock completes the change.
    }
}

// Returns true when a complete record was carried out. It can be repeated after an interruption,
// since steps already done are recognised and passed over.
bool FileTransaction::Recover(const std::string& baseFolder, const std::string& recordFolder) {
    const std::string base = WithSlash(ResolvePath(baseFolder));
    const std::string folder = WithSlash(ResolvePath(recordFolder));
    const std::string record = folder + kRecordName;
    FileLayer& layer = CurrentFileLayer();
    bool completed = false;
    std::set<std::string> named;
    if (FileExists(record)) {
        const std::string bytes = ReadFileBytes(record);
        const std::string header = std::string(kHeader) + "\n";
        std::vector<std::vector<std::string>> steps;
        bool whole = false, valid = bytes.rfind(header, 0) == 0;
        std::size_t start = header.size();
        while (valid && start < bytes.size()) {
            const std::size_t end = bytes.find('\n', start);
            // A last line without its newline was cut off, so the record does not count as whole.
            if (end == std::string::npos) break;
            const std::string line = bytes.substr(start, end - start);
            start = end + 1;
            if (line == kEnd) {
                whole = true;
                break;
            }
            std::vector<std::string> f = Fields(line);
            const bool staged =
                f.size() == 3 && f[0] == "S" && StagedName(f[1]) && SafeRelative(f[2]);
            const bool removal = f.size() == 3 && f[0] == "D" && SafeRelative(f[1]);
            if (!staged && !removal) valid = false;
            steps.push_back(std::move(f));
        }
        // A record that is not whole was never renamed into place by a commit: nothing of it
        // happened.
        if (valid && whole) {
            std::string error;
            for (const auto& f : steps) {
                if (f[0] == "S") {
                    named.insert(f[1]);
                    const std::string staged = folder + f[1];
                    // An earlier, interrupted run has already renamed this file to its target.
                    if (!FileExists(staged)) continue;
                    const std::string target = base + f[2];
                    ForceDirectories(ExtractFilePath(target));
                    // On failure the exception leaves the record and the remaining staged files in
                    // place, so a later call can try again.
                    if (!layer.Rename(staged, target, error))
                        throw EInOutError("Impossibile completare il salvataggio di " + f[2] +
                                          ": " + error);
                } else if (Identity(base + f[1]) == f[2]) {
                    layer.Remove(base + f[1]);
                }
            }
            completed = true;
        }
        // Deleted after the last step, because an interruption before this must find the record
        // again.
        layer.Remove(record);
    }
    // Staged files no record names belong to a change that never happened.
    namespace fs = std::filesystem;
    std::error_code ec;
    // With the error code, a record folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(SystemPath(folder)), ec)) {
        const std::string name = ProgramPath(e.path().filename().string());
        if (name.rfind(std::string(kRecordName) + ".~", 0) == 0 && !named.count(name))
            layer.Remove(folder + name);
    }
    return completed;
}
