// A kill at a chosen file step: the work runs in a child process whose file layer ends it,
// as SIGKILL would (no destructor, no flush), just before or just after its N-th write,
// rename, link, removal, data sync or folder sync. The parent then finds on disk what a kill at
// that moment leaves.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"

// The file steps without waiting for the disk: a kill is not a power cut (what a killed
// process wrote stays in the page cache), so a test of hundreds of kills and restarts may
// leave the data and folder syncs out; the kills still come before and after each sync.
class UnsyncedFileLayer : public FileLayer {
public:
    bool WriteNew(const std::string& path, std::string_view bytes, std::string& error) override {
        const int fd =
            ::open(EncodeSystemPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        bool ok = fd >= 0;
        for (std::size_t fatto = 0; ok && fatto < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + fatto, bytes.size() - fatto);
            ok = n >= 0 || errno == EINTR;
            if (n > 0) fatto += static_cast<std::size_t>(n);
        }
        if (!ok) error = std::strerror(errno);
        if (fd >= 0 && ::close(fd) != 0) ok = false;
        return ok;
    }
    bool SyncData(const std::vector<std::string>&, std::string&) override { return true; }
    void SyncFolder(const std::string&) override {}
};

class KillingFileLayer : public FileLayer {
public:
    static constexpr int kUcciso = 77;
    // `strato`: the layer that does the steps (none: the real one, syncs included).
    KillingFileLayer(int passo, bool dopo, FileLayer* strato = nullptr)
        : passo_(passo), dopo_(dopo), strato_(strato) {}

    bool WriteNew(const std::string& path, std::string_view bytes, std::string& error) override {
        Prima();
        const bool r = strato_ ? strato_->WriteNew(path, bytes, error)
                               : FileLayer::WriteNew(path, bytes, error);
        Dopo();
        return r;
    }
    bool Rename(const std::string& from, const std::string& to, std::string& error) override {
        Prima();
        const bool r = FileLayer::Rename(from, to, error);
        Dopo();
        return r;
    }
    bool Link(const std::string& from, const std::string& to, std::string& error) override {
        Prima();
        const bool r = FileLayer::Link(from, to, error);
        Dopo();
        return r;
    }
    bool Remove(const std::string& path) override {
        Prima();
        const bool r = FileLayer::Remove(path);
        Dopo();
        return r;
    }
    bool SyncData(const std::vector<std::string>& paths, std::string& error) override {
        Prima();
        const bool r =
            strato_ ? strato_->SyncData(paths, error) : FileLayer::SyncData(paths, error);
        Dopo();
        return r;
    }
    void SyncFolder(const std::string& folder) override {
        Prima();
        if (strato_)
            strato_->SyncFolder(folder);
        else
            FileLayer::SyncFolder(folder);
        Dopo();
    }

private:
    void Prima() {
        ++passi_;
        if (!dopo_ && passi_ == passo_) ::_exit(kUcciso);
    }
    void Dopo() {
        if (dopo_ && passi_ == passo_) ::_exit(kUcciso);
    }
    int passo_;
    bool dopo_;
    FileLayer* strato_;
    int passi_ = 0;
};

// Runs `lavoro` in a child killed at step `passo` (before it, or after it when `dopo`), the
// work installing the killing layer it is handed where the steps to count begin; `strato`
// does the steps (none: the real file layer). True when the kill came; false when the work
// ended first (there is no such step).
inline bool UccisoAlPassoDi(int passo, bool dopo, FileLayer* strato,
                            const std::function<void(KillingFileLayer&)>& lavoro) {
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        KillingFileLayer uccisore(passo, dopo, strato);
        lavoro(uccisore);
        ::_exit(0);
    }
    int stato = 0;
    ::waitpid(figlio, &stato, 0);
    EXPECT_TRUE(WIFEXITED(stato)) << "the child crashed";
    const int codice = WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
    EXPECT_TRUE(codice == 0 || codice == KillingFileLayer::kUcciso) << "exit code " << codice;
    return codice == KillingFileLayer::kUcciso;
}

// The same with every step of `lavoro` counted.
inline bool UccisoAlPasso(int passo, bool dopo, const std::function<void()>& lavoro) {
    return UccisoAlPassoDi(passo, dopo, nullptr, [&](KillingFileLayer& uccisore) {
        ScopedFileLayer attivo(uccisore);
        lavoro();
    });
}

// Runs `lavoro` (given its index) in `quanti` processes at once, as as many workstations on
// one shared folder; true when every one ended and answered true.
inline bool InProcessiParalleli(int quanti, const std::function<bool(int)>& lavoro) {
    std::vector<pid_t> figli;
    for (int p = 0; p < quanti; ++p) {
        const pid_t figlio = ::fork();
        if (figlio == 0) ::_exit(lavoro(p) ? 0 : 1);
        figli.push_back(figlio);
    }
    bool riusciti = true;
    for (pid_t f : figli) {
        int stato = 0;
        ::waitpid(f, &stato, 0);
        riusciti &= WIFEXITED(stato) && WEXITSTATUS(stato) == 0;
    }
    return riusciti;
}
