/*
 * Makes test certificates by running the openssl tool, and starts a Python SMTP server as a child
 * process. Data moves through files in a folder whose name must end in a slash, because file names
 * are appended to it directly. The server object waits for the child to write its port, reads back
 * the commands and messages saved there, and kills the child when destroyed. Each server needs a
 * fresh folder, since a leftover port file would be read as its own.
 */
#include "tests/libs/vmime/ServerSmtp.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/system/Processes.h"

std::string LeggiTutto(const std::string& percorso) {
    std::ifstream file(percorso, std::ios::binary);
    std::ostringstream bytes;
    // An empty or unreadable file only sets the output stream's fail bit here, so the result is
    // still "".
    bytes << file.rdbuf();
    return bytes.str();
}

// Waits for the program to end; -1 means that it could not be started.
int Esegui(const std::vector<std::string>& argomenti, const std::string& cartella) {
    int errore = 0;
    const pid_t pid = sysprocess::Start(argomenti, cartella, errore);
    if (pid == 0) return -1;
    return sysprocess::Wait(pid);
}

namespace {

// A host given as an IPv4 address: the certificate names it as an address, which is what a
// client connecting to the address checks.
bool IndirizzoIp(const std::string& host) {
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

void Scrivi(const std::string& percorso, const std::string& testo) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // openssl reads it.
    std::ofstream(percorso, std::ios::binary) << testo;
}

}  // namespace

TCertificatiProva::TCertificatiProva(std::string cartella) : cartella_(std::move(cartella)) {
    Scrivi(cartella_ + "index.txt", "");
    Scrivi(cartella_ + "serial", "1000\n");
    // The relative paths work because openssl runs inside this folder. copy_extensions carries the
    // subjectAltName from request to certificate, and unique_subject=no allows several
    // certificates for one host.
    Scrivi(cartella_ + "ca.cnf",
           "[ca]\ndefault_ca=c\n[c]\ndatabase=index.txt\nnew_certs_dir=.\nserial=serial\n"
           "default_md=sha256\npolicy=p\ncopy_extensions=copy\nunique_subject=no\n"
           "[p]\ncommonName=supplied\n");
    ca_ = {cartella_ + "ca.pem", cartella_ + "ca.key"};
    // -nodes leaves the key unencrypted, so openssl does not stop to ask for a passphrase.
    Esegui({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", ca_.Key, "-out", ca_.Cert, "-days", "30", "-subj",
            "/CN=Autorita di prova"},
           cartella_);
}

TCertificatoProva TCertificatiProva::Crea(const std::string& nome, const std::string& host,
                                          bool firmatoDaCa, bool scaduto) {
    TCertificatoProva c{cartella_ + nome + ".pem", cartella_ + nome + ".key"};
    const std::string richiesta = cartella_ + nome + ".csr";
    Esegui({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
            "-nodes", "-keyout", c.Key, "-out", richiesta, "-subj", "/CN=" + host, "-addext",
            "subjectAltName=" + std::string(IndirizzoIp(host) ? "IP:" : "DNS:") + host},
           cartella_);
    std::vector<std::string> firma = {"openssl", "ca",  "-batch",  "-notext", "-config",
                                      "ca.cnf",  "-in", richiesta, "-out",    c.Cert};
    if (firmatoDaCa) {
        firma.insert(firma.end(), {"-cert", ca_.Cert, "-keyfile", ca_.Key});
    } else {
        firma.insert(firma.end(), {"-selfsign", "-keyfile", c.Key});
    }
    if (scaduto) {
        // Both dates are explicit because -days counts from the start date, which defaults to now,
        // and could not place the whole validity in the past.
        firma.insert(firma.end(), {"-startdate", "20200101000000Z", "-enddate", "20200201120000Z"});
    } else {
        firma.insert(firma.end(), {"-days", "30"});
    }
    Esegui(firma, cartella_);
    return c;
}

TServerSmtp::TServerSmtp(const std::string& modo, const std::string& cartella,
                         const TCertificatoProva& certificato, const std::string& utente,
                         const std::string& password)
    : modo_(modo), cartella_(cartella) {
    std::vector<std::string> argomenti = {ZV_PYTHON3, ZV_SOURCE_DIR "/tests/mail/smtp_server.py",
                                          modo, cartella};
    // Without a certificate the script gets only the mode and folder; user name and password are
    // left out too.
    if (!certificato.Cert.empty())
        argomenti.insert(argomenti.end(), {certificato.Cert, certificato.Key, utente, password});
    int errore = 0;
    pid_ = sysprocess::Start(argomenti, "", errore);
    if (pid_ == 0) return;
    // Waits up to about 10 seconds (200 times 50 ms); on timeout the port stays 0 and Avviato() is
    // false.
    for (int i = 0; i < 200 && porta_ == 0; ++i) {
        const std::string testo = LeggiTutto(cartella_ + "port");
        if (!testo.empty()) {
            porta_ = std::stoi(testo);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

TServerSmtp::~TServerSmtp() {
    // The guard matters: kill with pid 0 would signal the test's own process group.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::vector<std::string> TServerSmtp::Comandi() const {
    std::vector<std::string> comandi;
    std::istringstream righe(LeggiTutto(cartella_ + "commands"));
    for (std::string riga; std::getline(righe, riga);) comandi.push_back(riga);
    return comandi;
}

std::vector<TServerSmtp::Ricevuto> TServerSmtp::Ricevuti() const {
    std::vector<Ricevuto> ricevuti;
    // Messages are numbered from 1 without gaps, so the first missing .env ends the list. Its
    // first line is the sender, the others are recipients.
    for (int n = 1;; ++n) {
        const std::string base = cartella_ + std::to_string(n);
        std::ifstream busta(base + ".env");
        if (!busta) break;
        Ricevuto r;
        std::getline(busta, r.Mittente);
        for (std::string riga; std::getline(busta, riga);) r.Destinatari.push_back(riga);
        r.Messaggio = LeggiTutto(base + ".eml");
        ricevuti.push_back(std::move(r));
    }
    return ricevuti;
}
