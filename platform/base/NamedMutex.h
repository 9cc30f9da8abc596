// The named mutex of the system, as a lock file: one holder at a time per name and user. The
// lock is a file named after the mutex in the per-user runtime folder ($XDG_RUNTIME_DIR, else
// the temporary folder), held by the process while the object lives; a lock left behind by a
// process that died is taken over, since the holder's process id is checked.
//
// Errors are the system's error numbers, so the caller can show them as the program always
// did: 0 when the mutex was made and is ours, 183 (already exists) when another process
// holds it, 5 (access denied) when the lock file cannot be written, 31 otherwise.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class QLockFile;

class TNamedMutex {
public:
    enum : int {
        ERROR_SUCCESS = 0,
        ERROR_ACCESS_DENIED = 5,
        ERROR_GEN_FAILURE = 31,
        ERROR_ALREADY_EXISTS = 183
    };

    // Tries to take the mutex at once; LastError() tells how it went.
    explicit TNamedMutex(std::string_view name);
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    bool Owned() const { return lastError_ == ERROR_SUCCESS; }
    int LastError() const { return lastError_; }
    const std::string& FileName() const { return fileName_; }
    // Releases the mutex (the destructor does it too).
    void Close();

private:
    std::unique_ptr<QLockFile> lock_;
    std::string fileName_;
    int lastError_ = ERROR_GEN_FAILURE;
};

// The lock file's folder: the per-user runtime folder, created when missing.
std::string NamedMutexFolder();
