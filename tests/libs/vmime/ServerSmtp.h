// What the mail tests need of the outside world, made locally: throw-away certificates (a CA,
// certificates it signs, self-signed and expired ones) written by the "openssl" tool, and a
// local SMTP server (tests/mail/smtp_server.py on Debian's aiosmtpd) that keeps every envelope
// and message it receives. Nothing reaches the network.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A certificate and its key, PEM files.
struct TCertificatoProva {
    std::string Cert, Key;
};

class TCertificatiProva {
public:
    // Makes the CA in `cartella` (its own folder, kept by the caller).
    explicit TCertificatiProva(std::string cartella);
    const std::string& CaPem() const { return ca_.Cert; }
    // A certificate for `host`: signed by the CA, or self-signed; `scaduto` dates it in 2020.
    TCertificatoProva Crea(const std::string& nome, const std::string& host, bool firmatoDaCa,
                           bool scaduto);

private:
    std::string cartella_;
    TCertificatoProva ca_;
};

class TServerSmtp {
public:
    // "starttls", "smtps", "plain" or "stall"; the user name and password it accepts.
    TServerSmtp(const std::string& modo, const std::string& cartella,
                const TCertificatoProva& certificato = {}, const std::string& utente = "utente",
                const std::string& password = "segreta");
    ~TServerSmtp();
    TServerSmtp(const TServerSmtp&) = delete;
    TServerSmtp& operator=(const TServerSmtp&) = delete;

    const std::string& Modo() const { return modo_; }
    bool Avviato() const { return porta_ > 0; }
    int Porta() const { return porta_; }
    std::string PortaTesto() const { return std::to_string(porta_); }
    // The command names seen, in order ("CONNECT", "EHLO", "STARTTLS", "AUTH", "MAIL").
    std::vector<std::string> Comandi() const;

    struct Ricevuto {
        std::string Mittente;
        std::vector<std::string> Destinatari;
        std::string Messaggio;  // the bytes received
    };
    std::vector<Ricevuto> Ricevuti() const;

private:
    std::string modo_, cartella_;
    pid_t pid_ = 0;
    int porta_ = 0;
};

// The file's bytes ("" when it cannot be read).
std::string LeggiTutto(const std::string& percorso);
// Runs a program with its arguments in `cartella`; its exit code.
int Esegui(const std::vector<std::string>& argomenti, const std::string& cartella);
