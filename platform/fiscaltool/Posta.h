// The mail transfers of the stand-in tool over libcurl: one SMTP delivery, and the reading of
// a mailbox by POP3 or IMAP. TLS always, peers always verified, time-outs on every step, no
// redirection to another protocol. Failures raise Errore with ErroreRete (no connection, TLS,
// time-out, untrusted certificate) or RifiutoServer (login or recipient refused).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace fiscaltool {

struct Server {
    // "host", or a URL "smtps://", "smtp://", "pop3s://", "pop3://", "imaps://".
    std::string indirizzo;
    std::string porta;
    std::string utente;
    std::string password;
};

// Sends the message to every recipient.
void InviaSmtp(const Server& s, const std::string& da, const std::vector<std::string>& destinatari,
               const std::string& messaggio);

// A mailbox read one message at a time: the identifiers first, then each message on demand,
// over one connection.
class Casella {
public:
    explicit Casella(const Server& s);
    ~Casella();
    Casella(const Casella&) = delete;
    Casella& operator=(const Casella&) = delete;

    // The mailbox's unique ids, in the server's order (POP3 UIDL, IMAP UID).
    struct Voce {
        std::string id;
        std::string numero;  // what retrieves it: the POP3 message number or the IMAP UID
    };
    std::vector<Voce> Elenco();
    // The raw message; Errore DatiErrati when it is larger than the bound.
    std::string Scarica(const Voce& v);
    // "pop3:" or "imap:", user and host: keys the saved mails of this mailbox.
    std::string Nome() const { return nome_; }

private:
    void* curl_;
    bool imap_;
    std::string base_;
    std::string nome_;
};

// The most a message may hold.
inline constexpr std::size_t DimensioneMassimaMail = 20u * 1024 * 1024;

}  // namespace fiscaltool
