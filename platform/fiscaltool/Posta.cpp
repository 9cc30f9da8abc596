/*
 * Sends one mail by SMTP and reads a mailbox by POP3 or IMAP, through libcurl easy handles. A
 * setting is first turned into a URL by Base, Comuni puts the shared time-outs, TLS rules and
 * login on the handle, and the caller adds the options of its own transfer. Bytes move through two
 * callbacks whose state sits on the caller's stack, so the pointers must be set again before a
 * handle is reused. A curl failure ends in Fallito, which turns the code into an Errore. InviaSmtp
 * uses a handle per call, while Casella keeps one handle for listing and fetching.
 */
#include "platform/fiscaltool/Posta.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>

#include "platform/fiscaltool/Strumento.h"

namespace fiscaltool {
namespace {

constexpr long SecondiConnessione = 30;
// A transfer slower than one byte a second for this long is given up.
constexpr long SecondiStallo = 60;
// Bounds the whole transfer in seconds, connection included, even when data keeps moving fast
// enough to pass the stall test.
constexpr long SecondiTotali = 600;

// Collects what a transfer delivers. The default limit is the mail bound plus 64 KB of slack,
// 20971520 + 65536 = 21037056 bytes; Elenco sets a smaller one.
struct Ricezione {
    std::string dati;
    std::size_t limite = DimensioneMassimaMail + 64 * 1024;
    // Tells a transfer stopped for size from one that failed, since curl reports only a write
    // error in the first case.
    bool troppo = false;
};

// curl's write callback. The size is tested before the append, so dati never grows past limite.
// Returning fewer bytes than were offered makes curl abort the transfer.
size_t Ricevi(char* p, size_t s, size_t n, void* u) {
    auto* r = static_cast<Ricezione*>(u);
    if (r->dati.size() + s * n > r->limite) {
        r->troppo = true;
        return 0;
    }
    r->dati.append(p, s * n);
    return s * n;
}

// The read position in a message that is borrowed, not copied: the string must outlive the
// transfer.
struct Invio {
    const std::string* dati;
    std::size_t fatto = 0;
};

// curl's read callback: hands over the next piece, at most s * n bytes. Once fatto reaches the
// size, k is 0, and returning 0 is how curl learns that the upload is complete.
size_t Leggi(char* p, size_t s, size_t n, void* u) {
    auto* i = static_cast<Invio*>(u);
    std::size_t k = std::min(s * n, i->dati->size() - i->fatto);
    std::memcpy(p, i->dati->data() + i->fatto, k);
    i->fatto += k;
    return k;
}

// "scheme://host:port" from the setting: a bare host takes the scheme of its port.
std::string Base(const Server& s, const char* sicuro, const char* semplice, const char* portaSicura,
                 bool& starttls) {
    std::string a = s.indirizzo;
    starttls = false;
    std::size_t sep = a.find("://");
    std::string schema = sep == std::string::npos ? std::string() : a.substr(0, sep);
    std::string resto = sep == std::string::npos ? a : a.substr(sep + 3);
    while (!resto.empty() && resto.back() == '/') resto.pop_back();
    if (schema.empty()) schema = s.porta == portaSicura || s.porta.empty() ? sicuro : semplice;
    if (schema != sicuro && schema != semplice)
        throw Errore{DatiErrati, "Indirizzo del server non valido: " + a + "."};
    if (schema == semplice) starttls = true;
    // A port already written in the address wins over the separate port setting.
    if (!s.porta.empty() && resto.find(':') == std::string::npos) resto += ":" + s.porta;
    return schema + "://" + resto;
}

// The connection's wait: the setting's, or a shorter one the tests give.
long AttesaConnessione() {
    if (const char* t = std::getenv("ZV_FISCALTOOL_ATTESA_CONNESSIONE"); t && *t) {
        const long secondi = std::atol(t);
        if (secondi > 0 && secondi < SecondiConnessione) return secondi;
    }
    return SecondiConnessione;
}

// Sets what sending and reading have in common. libcurl copies string options, so the Server need
// not outlive this call.
void Comuni(CURL* c, const Server& s, bool starttls) {
    // Keeps libcurl from using signals for its time-outs, which matters in a process with more
    // than one thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, AttesaConnessione());
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, SecondiStallo);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, SecondiTotali);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps,pop3,pop3s,imap,imaps");
    // Plain text is never an option: on a port without TLS from the start, STARTTLS or nothing.
    (void)starttls;
    // When the server offers no STARTTLS, curl stops with CURLE_USE_SSL_FAILED before the login is
    // sent; Fallito has a message for that code.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // Replaces curl's default CA bundle for this handle; an unset or empty variable leaves the
    // default in place.
    if (const char* ca = std::getenv("ZV_FISCALTOOL_CAFILE"); ca && *ca)
        curl_easy_setopt(c, CURLOPT_CAINFO, ca);
    curl_easy_setopt(c, CURLOPT_USERNAME, s.utente.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, s.password.c_str());
}

// "host:porta" of the URL a transfer used.
std::string HostPorta(CURL* c) {
    char* url = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &url);
    std::string testo = url ? url : "";
    const std::size_t sep = testo.find("://");
    if (sep != std::string::npos) testo.erase(0, sep + 3);
    return testo.substr(0, testo.find('/'));
}

// Whether the transfer spoke in clear first (STARTTLS), as a bare host on a port other than
// the protocol's TLS one does.
bool InChiaro(CURL* c) {
    char* url = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &url);
    const std::string testo = url ? url : "";
    for (const char* schema : {"smtp://", "pop3://", "imap://"})
        if (testo.rfind(schema, 0) == 0) return true;
    return false;
}

// Turns a failed transfer into an Errore. It reads the URL, the reply code and the connection time
// from the handle, so the handle must still be open when this is called.
[[noreturn]] void Fallito(CURL* c, CURLcode e, const char* cosa) {
    long risposta = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &risposta);
    std::string dettaglio = curl_easy_strerror(e);
    const std::string prefisso = std::string(cosa) + ": ";
    switch (e) {
        case CURLE_LOGIN_DENIED:
        case CURLE_REMOTE_ACCESS_DENIED:
            throw Errore{RifiutoServer,
                         std::string(cosa) + ": accesso rifiutato dal server (" + dettaglio + ")."};
        case CURLE_PEER_FAILED_VERIFICATION:
            throw Errore{ErroreRete, std::string(cosa) +
                                         ": il certificato del server non è attendibile (" +
                                         dettaglio + ")."};
        case CURLE_USE_SSL_FAILED:
            throw Errore{ErroreRete, std::string(cosa) +
                                         ": il server non offre una connessione protetta (TLS)."};
        // A time-out covers several cases. A connection time above 0 shows that the server was
        // reached, and a reply code of 0 that it never answered; together with a scheme that
        // starts in clear, they select the more specific hint.
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connesso = 0;
            curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connesso);
            // Connected, and not a word from the server: it waits for TLS while the tool waits
            // for its greeting in clear.
            if (connesso > 0 && risposta == 0 && InChiaro(c))
                throw Errore{ErroreRete,
                             prefisso + "il server " + HostPorta(c) +
                                 " ha accettato la connessione ma non ha inviato il saluto in "
                                 "chiaro: la porta sembra usare TLS fin dall'inizio. Indicare il "
                                 "server come pop3s://, imaps:// o smtps:// seguito dal nome."};
            throw Errore{ErroreRete,
                         prefisso + "il server " + HostPorta(c) + " non ha risposto in tempo."};
        }
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            throw Errore{ErroreRete, prefisso + "la connessione con il server " + HostPorta(c) +
                                         " si è interrotta."};
        case CURLE_COULDNT_CONNECT:
            throw Errore{ErroreRete,
                         prefisso + "impossibile collegarsi al server " + HostPorta(c) + "."};
        case CURLE_COULDNT_RESOLVE_HOST:
            throw Errore{ErroreRete, prefisso + "server " + HostPorta(c) + " non trovato."};
        case CURLE_SSL_CONNECT_ERROR:
            throw Errore{ErroreRete, prefisso + "connessione protetta con il server " +
                                         HostPorta(c) + " non riuscita."};
        default:
            break;
    }
    // Reached only by curl codes without a case above. A reply such as 550 counts as a refusal by
    // the server; with no such reply the failure is reported as a network error with curl's own
    // text.
    if (risposta >= 400)
        throw Errore{RifiutoServer, std::string(cosa) + ": il server ha rifiutato l'operazione (" +
                                        std::to_string(risposta) + ")."};
    throw Errore{ErroreRete, std::string(cosa) + ": errore di comunicazione con il server (" +
                                 dettaglio + ")."};
}

struct Globale {
    Globale() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~Globale() { curl_global_cleanup(); }
};

// The static local runs curl_global_init once, at the first use and even with concurrent callers,
// and its destructor runs the cleanup at program exit.
void Inizializza() {
    static Globale g;
}

}  // namespace

void InviaSmtp(const Server& s, const std::string& da, const std::vector<std::string>& destinatari,
               const std::string& messaggio) {
    Inizializza();
    bool starttls = false;
    std::string url = Base(s, "smtps", "smtp", "465", starttls);
    CURL* c = curl_easy_init();
    if (!c) throw Errore{ErroreInterno, "Impossibile preparare l'invio della mail."};
    curl_slist* rcpt = nullptr;
    // Addresses go in angle brackets, the form of an SMTP envelope. curl does not copy this list,
    // so it may be freed only after the transfer.
    for (const std::string& d : destinatari)
        rcpt = curl_slist_append(rcpt, ("<" + d + ">").c_str());
    std::string from = "<" + da + ">";
    Invio invio{&messaggio};
    Comuni(c, s, starttls);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &Leggi);
    curl_easy_setopt(c, CURLOPT_READDATA, &invio);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    CURLcode e = curl_easy_perform(c);
    curl_slist_free_all(rcpt);
    if (e != CURLE_OK) {
        // Fallito always throws and still needs the handle, so the handle is released on the way
        // out and the same error goes on to the caller.
        try {
            Fallito(c, e, "Invio PEC");
        } catch (...) {
            curl_easy_cleanup(c);
            throw;
        }
    }
    curl_easy_cleanup(c);
}

// Only an IMAP scheme in the address selects IMAP; a bare host is read by POP3. The choice comes
// first because it decides which schemes Base accepts, so an SMTP address is refused here.
Casella::Casella(const Server& s) {
    Inizializza();
    imap_ = s.indirizzo.rfind("imaps://", 0) == 0 || s.indirizzo.rfind("imap://", 0) == 0;
    bool starttls = false;
    base_ = imap_ ? Base(s, "imaps", "imap", "993", starttls)
                  : Base(s, "pop3s", "pop3", "995", starttls);
    // The host without scheme and port: the same mailbox whichever way it is reached.
    std::string host = base_.substr(base_.find("://") + 3);
    host = host.substr(0, host.find_first_of(":/"));
    nome_ = (imap_ ? "imap:" : "pop3:") + s.utente + "@" + host;
    curl_ = curl_easy_init();
    if (!curl_) throw Errore{ErroreInterno, "Impossibile preparare la lettura della casella."};
    Comuni(static_cast<CURL*>(curl_), s, starttls);
}

// The handle has a single owner, since copying is deleted. Its cleanup also closes the connection
// kept open between calls.
Casella::~Casella() {
    curl_easy_cleanup(static_cast<CURL*>(curl_));
}

// Asks for the list with a custom command and parses the text reply line by line. An empty mailbox
// gives an empty vector. Lines that do not have the expected shape are skipped.
std::vector<Casella::Voce> Casella::Elenco() {
    CURL* c = static_cast<CURL*>(curl_);
    Ricezione r;
    r.limite = 16u * 1024 * 1024;
    std::string url = base_ + (imap_ ? "/INBOX" : "/");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, imap_ ? "UID SEARCH ALL" : "UIDL");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Ricevi);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
    CURLcode e = curl_easy_perform(c);
    // The handle is reused by Scarica, which would otherwise send the list command instead of a
    // retrieval. The reset comes before the error check, so a failed listing does not leave the
    // command behind.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    if (e != CURLE_OK) Fallito(c, e, "Lettura della casella PEC");
    std::vector<Voce> voci;
    std::size_t i = 0;
    while (i < r.dati.size()) {
        std::size_t f = r.dati.find('\n', i);
        // The last line may lack its newline; its end is then the end of the data, and i moves
        // past it to end the loop.
        if (f == std::string::npos) f = r.dati.size();
        std::string riga = r.dati.substr(i, f - i);
        i = f + 1;
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        std::vector<std::string> parole;
        std::size_t a = 0;
        while (a < riga.size()) {
            std::size_t b = riga.find(' ', a);
            if (b == std::string::npos) b = riga.size();
            if (b > a) parole.push_back(riga.substr(a, b - a));
            a = b + 1;
        }
        // Accepts 1 to 11 digits and nothing else, so the value can go into the URL of Scarica as
        // it is.
        auto numero = [](const std::string& t) {
            return !t.empty() && t.size() < 12 &&
                   t.find_first_not_of("0123456789") == std::string::npos;
        };
        if (imap_) {
            // The IMAP reply "* SEARCH 4 7" yields two entries, and for each the UID serves as
            // both id and numero.
            if (parole.size() < 2 || parole[0] != "*" || parole[1] != "SEARCH") continue;
            for (std::size_t k = 2; k < parole.size(); ++k)
                if (numero(parole[k])) voci.push_back({parole[k], parole[k]});
        } else if (parole.size() == 2 && numero(parole[0]) && parole[1].size() <= 70) {
            // The POP3 line "3 abc" gives id "abc" and numero "3". The number holds only for the
            // session, so the id is what identifies the message later.
            voci.push_back({parole[1], parole[0]});
        }
    }
    return voci;
}

// Fetches one message over the handle that listed it. The POP3 URL ends in the message number, the
// IMAP one names the UID within INBOX.
std::string Casella::Scarica(const Voce& v) {
    CURL* c = static_cast<CURL*>(curl_);
    Ricezione r;
    std::string url = base_ + (imap_ ? "/INBOX;UID=" + v.numero : "/" + v.numero);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Ricevi);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
    CURLcode e = curl_easy_perform(c);
    // Must come before the test of e: an oversized message also fails as a write error, and
    // Fallito would report that as a communication problem.
    if (r.troppo)
        throw Errore{DatiErrati, "supera la dimensione ammessa di " +
                                     std::to_string(DimensioneMassimaMail / (1024 * 1024)) + " MB"};
    if (e != CURLE_OK) Fallito(c, e, "Lettura della casella PEC");
    return r.dati;
}

}  // namespace fiscaltool
