// A kill at a chosen file step: the work runs in a child process whose file layer ends it,
// as SIGKILL would (no destructor, no flush), just before or just after its N-th write,
// rename, link, removal, data sync or folder sync. The parent then finds on disk what a kill at
// that moment leaves.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "platform/base/SafeFile.h"

class KillingFileLayer : public FileLayer {
public:
    static constexpr int kUcciso = 77;
    KillingFileLayer(int passo, bool dopo) : passo_(passo), dopo_(dopo) {}

    bool WriteNew(const std::string& path, std::string_view bytes, std::string& error) override {
        Prima();
        const bool r = FileLayer::WriteNew(path, bytes, error);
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
        const bool r = FileLayer::SyncData(paths, error);
        Dopo();
        return r;
    }
    void SyncFolder(const std::string& folder) override {
        Prima();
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
    int passi_ = 0;
};

// Runs `lavoro` in a child killed at step `passo` (before it, or after it when `dopo`).
// True when the kill came; false when the work ended first (there is no such step).
inline bool UccisoAlPasso(int passo, bool dopo, const std::function<void()>& lavoro) {
    const pid_t figlio = ::fork();
    if (figlio == 0) {
        KillingFileLayer strato(passo, dopo);
        ScopedFileLayer attivo(strato);
        lavoro();
        ::_exit(0);
    }
    int stato = 0;
    ::waitpid(figlio, &stato, 0);
    EXPECT_TRUE(WIFEXITED(stato)) << "the child crashed";
    const int codice = WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
    EXPECT_TRUE(codice == 0 || codice == KillingFileLayer::kUcciso) << "exit code " << codice;
    return codice == KillingFileLayer::kUcciso;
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
