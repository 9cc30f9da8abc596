// Several files replaced, created or removed as one change, through an intent record that a
// kill at any moment leaves either absent (nothing changed: the staged files are strays) or
// whole (the change is completed by the next Recover).
//
// The new contents are staged first as temporary files in the record's folder; the record,
// naming every rename and removal, is written under a temporary name; the data of all of them
// is synced together; the record is renamed into place and its folder synced: that one sync
// makes the staged files' names and the record durable together, and the record's rename is
// the moment the change happens. The
// renames and removals follow, then the record goes. Replaying a record is harmless any
// number of times: a staged file is renamed only while it exists (its name is unique) and a
// file is removed only while it is still the file the record saw.
//
// Every path lies inside `base`; the record keeps them relative to it, so two workstations
// that reach the shared folder under different paths read each other's records. Only the
// holder of the folder's lock (FolderLock) may stage, commit or recover.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/SafeFile.h"

class FileTransaction {
public:
    FileTransaction(std::string base, std::string recordFolder);
    ~FileTransaction();
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // `target` gets `bytes` at the commit (created with its folder when missing).
    void Write(const std::string& target, std::string_view bytes);
    // `from` is found at `to` after the commit and no longer at `from` (unless another step
    // writes there); staged as a second name of the same file, so nothing moves before.
    void Move(const std::string& from, const std::string& to);
    // `path` is removed at the commit (nothing when it is missing then).
    void Remove(const std::string& path);
    bool Empty() const { return steps_.empty(); }
    // Makes the change. Raises, with nothing changed, when the record cannot be written; once
    // the record stands the change is made, and a step that fails then is completed by the
    // next Recover.
    void Commit();

    // The record's path in a folder.
    static std::string RecordPath(const std::string& recordFolder);
    // Completes the change a record left in `recordFolder` describes, removes it and removes
    // every staged file no record names. True when a record was completed.
    static bool Recover(const std::string& base, const std::string& recordFolder);

private:
    struct Step {
        char kind;  // 'S' a staged file renamed over its target, 'D' a removal
        std::string staged;
        std::string target;
        std::string identity;  // of the file to remove, as it was staged
    };
    std::string Relative(const std::string& path) const;
    std::string NewStagedName() const;
    std::string base_;
    std::string folder_;
    std::vector<Step> steps_;
    SyncGroup unsynced_;  // the staged files, flushed together by the commit
    bool committed_ = false;
};
