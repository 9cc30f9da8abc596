// What the stand-in tool's tests share: a certificate authority, a server certificate and a
// PKCS#12 signing certificate made once by the openssl program, the tool run as the program
// runs it, outside programs run with their exit code, and the fake PEC servers.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/testkit/TempDir.h"

namespace toolkit {

// Runs a program from its argument vector; its exit code, -1 when it did not start. Standard
// output and error go to `uscita` when given.
int Esegui(const std::vector<std::string>& argomenti, const std::string& uscita = {});

// The certificates, made at the first call: "ca.pem", "server.pem" + "server.key" (for
// "localhost"), "altra-ca.pem" (a CA nobody trusts), "firma.p12" (PIN "1234"), the PEC
// providers' mail-signing pairs "gestore" (by "ca.pem") and "gestore-altro" (by "altra-ca.pem"),
// and the
// health-expense service's certificate "sanitel.pem" with its 1024-bit RSA key "sanitel.key".
const std::string& Certificati();

// The mails of the folder `sorgente` (file name order) copied into `destinazione`, each
// S/MIME-signed again by a PEC provider's certificate: "gestore" (issued by "ca.pem") or
// "gestore-altro" (issued by "altra-ca.pem"). A mail that is not multipart/signed is copied as
// it is; `cambia` may alter each signed mail (its name, its bytes).
void FirmaCasella(const std::string& sorgente, const std::string& destinazione,
                  const std::string& firmatario = "gestore",
                  const std::function<void(const std::string&, std::string&)>& cambia = {});

// The tool with the properties lines, password and PIN; the exit code.
int Strumento(const std::string& cartella, const std::vector<std::string>& proprieta,
              const std::string& password, const std::string& pin,
              const std::string& jar = "Brixel.jar");

// The fake PEC servers (SMTP, POP3, IMAP over TLS) of fake_pec.py, run for one test.
class ServerFinto {
public:
    // `modo`: "smtps", "smtp-starttls", "pop3s", "imaps"; `casella`: the folder of the mails a
    // mailbox offers (file name order) or where SMTP deliveries go; `certificato`: "server" or
    // another pair made in Certificati(); extra arguments for the script.
    ServerFinto(const std::string& modo, const std::string& casella,
                const std::vector<std::string>& extra = {},
                const std::string& script = "fake_pec.py");
    ~ServerFinto();
    ServerFinto(const ServerFinto&) = delete;
    ServerFinto& operator=(const ServerFinto&) = delete;
    int Porta() const { return porta_; }

private:
    pid_t pid_ = 0;
    int porta_ = 0;
    TempDir dir_;
};

std::vector<std::string> Righe(const std::string& testo);

}  // namespace toolkit
