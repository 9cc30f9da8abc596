/*
 * Runs outside programs as child processes with their output sent to log files: openssl to make
 * the certificates, python3 to serve. Avvia starts a process and Esegui also waits for it. The
 * server and the test talk through files in dir_: the port is read from "porta" once at start, and
 * the requested paths are read from "richieste" at each call of Requests. The destructor ends the
 * server.
 */
#include "tests/testkit/ServerWeb.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace testweb {

namespace {

// Returns in the parent alone, with the child's pid or -1 if fork failed.
pid_t Avvia(const std::vector<std::string>& argomenti, const std::string& uscita) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(uscita.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : argomenti) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached when the program could not be run. _exit skips the destructors and exit handlers
        // copied from the parent, which would otherwise remove its temporary folders.
        _exit(127);
    }
    return pid;
}

// Gives the exit code, or -1 when the process did not start or was ended by a signal.
int Esegui(const std::vector<std::string>& argomenti, const std::string& uscita) {
    const pid_t pid = Avvia(argomenti, uscita);
    if (pid < 0) return -1;
    int stato = 0;
    // A signal can interrupt the wait, which is then taken up again.
    while (waitpid(pid, &stato, 0) < 0) {
    }
    return WIFEXITED(stato) ? WEXITSTATUS(stato) : -1;
}

// A file that does not exist reads as empty text, which the wait for the port relies on.
std::string Leggi(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

const std::string& Certificates() {
    // Static, so the folder lasts until the test program exits and the returned reference stays
    // valid.
    static TempDir dir;
    static bool fatti = false;
    const std::string& d = dir.Path();
    if (fatti) return d;
    // Set before the commands run, so a failed openssl is not tried again by later calls.
    fatti = true;
    auto o = [&](std::vector<std::string> a) {
        a.insert(a.begin(), "openssl");
        EXPECT_EQ(Esegui(a, d + "openssl.log"), 0) << a[1] << ": " << Leggi(d + "openssl.log");
    };
    for (const char* ca : {"ca", "altra-ca"})
        o({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
           "-keyout", d + ca + ".key", "-out", d + ca + ".pem", "-days", "30", "-subj",
           std::string("/CN=Prova ") + ca, "-addext", "basicConstraints=critical,CA:TRUE",
           "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // openssl reads it.
    std::ofstream(d + "server.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    o({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       d + "server.key", "-out", d + "server.csr", "-subj", "/CN=localhost"});
    // The names come from the extension file; the IP entry is needed because Url addresses the
    // server as 127.0.0.1.
    o({"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
       "-CAcreateserial", "-out", d + "server.pem", "-days", "30", "-extfile", d + "server.ext"});
    return d;
}

ServerWeb::ServerWeb(const std::string& root, bool https) : https_(https) {
    std::vector<std::string> a = {"python3", ZV_SOURCE_DIR "/tests/testkit/web_server.py", root,
                                  dir_.File("porta"), dir_.File("richieste")};
    if (https) {
        const std::string& c = Certificates();
        a.push_back(c + "server.pem");
        a.push_back(c + "server.key");
    }
    pid_ = Avvia(a, dir_.File("server.log"));
    // Waits up to 400 x 25 ms = 10 seconds; a missing or empty "porta" gives 0 and keeps the loop
    // going.
    for (int i = 0; i < 400 && port_ == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        port_ = std::atoi(Leggi(dir_.File("porta")).c_str());
    }
    EXPECT_NE(port_, 0) << "the test web server did not start: " << Leggi(dir_.File("server.log"));
}

ServerWeb::~ServerWeb() {
    // kill with 0 or -1 would signal a whole group of processes instead of the server.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int stato = 0;
        // Waiting reaps the child and lets it end before dir_ is removed, as members are destroyed
        // after this body.
        waitpid(pid_, &stato, 0);
    }
}

std::string ServerWeb::Url(const std::string& path) const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ServerWeb::Requests() const {
    std::vector<std::string> righe;
    std::ifstream f(dir_.File("richieste"));
    for (std::string r; std::getline(f, r);) righe.push_back(r);
    return righe;
}

}  // namespace testweb
