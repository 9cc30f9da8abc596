// The lock a writer of a shared folder holds while it changes it, so that two workstations
// never interleave their changes: a lock file created exclusively, holding the holder's host,
// process id and the time it was taken. A lock whose holder is gone (same host, process
// ended) or that is older than the stale time is taken over. Readers never take it. A
// process taking a lock it holds already (a save inside a larger change) nests.
#pragma once

#include <string>

class FolderLock {
public:
    // Tries for up to `waitMs` to take the lock file `path` (its folder is created).
    FolderLock(const std::string& path, int waitMs = 5000, int staleMs = 120000);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Locked() const { return locked_; }
    // The host named by the lock file that kept it (empty when unknown).
    const std::string& Holder() const { return holder_; }
    void Unlock();

private:
    std::string path_;
    bool locked_ = false;
    std::string holder_;
};
