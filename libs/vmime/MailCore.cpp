#include "libs/vmime/MailCore.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netdb.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/security/sasl/defaultSASLAuthenticator.hpp>
#include <vmime/vmime.hpp>

#include "platform/base/Codec.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"

namespace vmimemail {

namespace {

std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string(text.substr(begin, end - begin));
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string Text(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// `percorso` in the program's text, as every path the program hands over.
std::string LeggiFile(const std::string& percorso, bool& letto) {
    std::ifstream file(SystemPath(percorso), std::ios::binary);
    letto = static_cast<bool>(file);
    if (!letto) return {};
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The attempt's own failures, already in their final Italian words.
struct ErroreInvio : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- certificates through GnuTLS ------------------------------------------------------------

struct Certificato {
    gnutls_x509_crt_t crt = nullptr;
    Certificato() { gnutls_x509_crt_init(&crt); }
    ~Certificato() { gnutls_x509_crt_deinit(crt); }
    Certificato(const Certificato&) = delete;
    Certificato& operator=(const Certificato&) = delete;
    bool Importa(const std::string& bytes, gnutls_x509_crt_fmt_t formato) {
        gnutls_datum_t dato{reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                            static_cast<unsigned>(bytes.size())};
        return gnutls_x509_crt_import(crt, &dato, formato) == GNUTLS_E_SUCCESS;
    }
    std::string Der() const {
        gnutls_datum_t out{nullptr, 0};
        if (gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_DER, &out) != GNUTLS_E_SUCCESS) return {};
        std::string der(reinterpret_cast<const char*>(out.data), out.size);
        gnutls_free(out.data);
        return der;
    }
    bool NeiTermini(time_t ora) const {
        return gnutls_x509_crt_get_activation_time(crt) <= ora &&
               ora <= gnutls_x509_crt_get_expiration_time(crt);
    }
};

// The remembered certificate as DER, whether the file holds DER or PEM; empty when none.
std::string DerRicordato(const std::string& percorso) {
    if (percorso.empty()) return {};
    bool letto = false;
    const std::string bytes = LeggiFile(percorso, letto);
    if (!letto || bytes.empty()) return {};
    Certificato cert;
    if (cert.Importa(bytes, GNUTLS_X509_FMT_DER) || cert.Importa(bytes, GNUTLS_X509_FMT_PEM))
        return cert.Der();
    return {};
}

void DataLocale(time_t quando, int* campi) {
    std::tm tm{};
    localtime_r(&quando, &tm);
    campi[0] = tm.tm_year + 1900;
    campi[1] = tm.tm_mon + 1;
    campi[2] = tm.tm_mday;
    campi[3] = tm.tm_hour;
    campi[4] = tm.tm_min;
    campi[5] = tm.tm_sec;
}

std::string NomeCertificato(gnutls_x509_crt_t crt) {
    char buffer[1024];
    size_t size = sizeof buffer;
    if (gnutls_x509_crt_get_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, 0, buffer, &size) ==
            GNUTLS_E_SUCCESS &&
        size > 0)
        return Cp1252::FromUtf8(std::string(buffer, size));
    size = sizeof buffer;
    if (gnutls_x509_crt_get_dn(crt, buffer, &size) == GNUTLS_E_SUCCESS)
        return Cp1252::FromUtf8(std::string(buffer, size));
    return {};
}

class TVerificatore : public vmime::security::cert::certificateVerifier {
public:
    TVerificatore(const TOpzioniCore& opzioni, std::string ricordato, std::string temporaneo,
                  TVerificaCertificatoFn verifica, void* contesto)
        : opzioni_(opzioni),
          ricordato_(std::move(ricordato)),
          temporaneo_(std::move(temporaneo)),
          verifica_(verifica),
          contesto_(contesto) {}

    void verify(std::shared_ptr<vmime::security::cert::certificateChain> catena,
                const vmime::string& host) override {
        std::vector<std::unique_ptr<Certificato>> certificati;
        for (size_t i = 0; i < catena->getCount(); ++i) {
            const vmime::byteArray der = catena->getAt(i)->getEncoded();
            auto cert = std::make_unique<Certificato>();
            if (!cert->Importa(std::string(der.begin(), der.end()), GNUTLS_X509_FMT_DER))
                Rifiuta("Il server ha inviato un certificato non leggibile.");
            certificati.push_back(std::move(cert));
        }
        if (certificati.empty()) Rifiuta("Il server non ha inviato alcun certificato.");
        if (Verificata(certificati, host)) return;

        const Certificato& server = *certificati.front();
        const std::string der = server.Der();
        if (!der.empty() && der == DerRicordato(ricordato_) &&
            server.NeiTermini(std::time(nullptr)))
            return;

        if (!temporaneo_.empty()) {
            try {
                WriteFileAtomically(temporaneo_, der);
            } catch (const std::exception&) {
                // The question can still be asked; only the file to look at is missing.
            }
        }
        if (verifica_ == nullptr) Rifiuta(kRifiutato);

        StructCertificate descrizione{};
        int rilascio[6], scadenza[6];
        DataLocale(gnutls_x509_crt_get_activation_time(server.crt), rilascio);
        DataLocale(gnutls_x509_crt_get_expiration_time(server.crt), scadenza);
        descrizione.AnnoRilascio = rilascio[0];
        descrizione.MeseRilascio = rilascio[1];
        descrizione.GiornoRilascio = rilascio[2];
        descrizione.OraRilascio = rilascio[3];
        descrizione.MinutoRilascio = rilascio[4];
        descrizione.SecondoRilascio = rilascio[5];
        descrizione.AnnoScadenza = scadenza[0];
        descrizione.MeseScadenza = scadenza[1];
        descrizione.GiornoScadenza = scadenza[2];
        descrizione.OraScadenza = scadenza[3];
        descrizione.MinutoScadenza = scadenza[4];
        descrizione.SecondoScadenza = scadenza[5];
        unsigned char seriale[64];
        size_t lunghezza = sizeof seriale;
        if (gnutls_x509_crt_get_serial(server.crt, seriale, &lunghezza) != GNUTLS_E_SUCCESS)
            lunghezza = 0;
        descrizione.Seriale = seriale;
        descrizione.LunghezzaSeriale = static_cast<int>(lunghezza);
        std::string nome = NomeCertificato(server.crt);
        descrizione.Nome = nome.data();

        // Only the low byte of the answer counts, as callers may set no more.
        const int scelta = static_cast<int>(verifica_(&descrizione, contesto_)) & 0xFF;
        if (scelta == vcAccettaUnaVolta) return;
        if (scelta == vcAccettaRicorda) {
            if (!ricordato_.empty()) {
                try {
                    WriteFileAtomically(ricordato_, der);
                } catch (const std::exception& e) {
                    Rifiuta(std::string("Impossibile memorizzare il certificato del server: ") +
                            e.what());
                }
            }
            return;
        }
        Rifiuta(kRifiutato);
    }

    // The text of a certificate that ended the send, empty when none did.
    const std::string& Errore() const { return errore_; }

private:
    static constexpr const char* kRifiutato =
        "Il certificato del server non è stato accettato: la mail non è stata inviata.";

    [[noreturn]] void Rifiuta(std::string testo) {
        errore_ = std::move(testo);
        throw vmime::security::cert::certificateNotTrustedException();
    }

    bool Verificata(const std::vector<std::unique_ptr<Certificato>>& certificati,
                    const std::string& host) const {
        gnutls_x509_trust_list_t radici = nullptr;
        if (gnutls_x509_trust_list_init(&radici, 0) != GNUTLS_E_SUCCESS) return false;
        if (opzioni_.RadiciSistema) gnutls_x509_trust_list_add_system_trust(radici, 0, 0);
        for (const std::string& file : opzioni_.RadiciAggiunte)
            gnutls_x509_trust_list_add_trust_file(radici, SystemPath(file).c_str(), nullptr,
                                                  GNUTLS_X509_FMT_PEM, 0, 0);
        std::vector<gnutls_x509_crt_t> catena;
        for (const auto& c : certificati) catena.push_back(c->crt);
        gnutls_typed_vdata_st dati{};
        dati.type = GNUTLS_DT_DNS_HOSTNAME;
        dati.data = reinterpret_cast<unsigned char*>(const_cast<char*>(host.c_str()));
        dati.size = 0;
        unsigned esito = 1;
        const int rc = gnutls_x509_trust_list_verify_crt2(radici, catena.data(),
                                                          static_cast<unsigned>(catena.size()),
                                                          &dati, 1, 0, &esito, nullptr);
        gnutls_x509_trust_list_deinit(radici, 1);
        return rc == GNUTLS_E_SUCCESS && esito == 0;
    }

    TOpzioniCore opzioni_;
    std::string ricordato_, temporaneo_;
    TVerificaCertificatoFn verifica_;
    void* contesto_;
    std::string errore_;
};

// --- time-out and progress --------------------------------------------------------------------

struct StatoTimeout {
    int secondi = 30;
    TTimeoutFn chiedi = nullptr;
    void* contesto = nullptr;
    bool scaduto = false;
};

class TTimeout : public vmime::net::timeoutHandler {
public:
    explicit TTimeout(std::shared_ptr<StatoTimeout> stato) : stato_(std::move(stato)) {
        resetTimeOut();
    }
    bool isTimeOut() override {
        return std::chrono::steady_clock::now() - inizio_ >= std::chrono::seconds(stato_->secondi);
    }
    void resetTimeOut() override { inizio_ = std::chrono::steady_clock::now(); }
    bool handleTimeOut() override {
        bool riprova = false;
        if (stato_->chiedi != nullptr) stato_->chiedi(&riprova, stato_->contesto);
        if (!riprova) stato_->scaduto = true;
        return riprova;
    }

private:
    std::shared_ptr<StatoTimeout> stato_;
    std::chrono::steady_clock::time_point inizio_;
};

class TFabbricaTimeout : public vmime::net::timeoutHandlerFactory {
public:
    explicit TFabbricaTimeout(std::shared_ptr<StatoTimeout> stato) : stato_(std::move(stato)) {}
    std::shared_ptr<vmime::net::timeoutHandler> create() override {
        return std::make_shared<TTimeout>(stato_);
    }

private:
    std::shared_ptr<StatoTimeout> stato_;
};

class TAvanzamento : public vmime::utility::progressListener {
public:
    TAvanzamento(TAvanzamentoFn avanzamento, void* contesto)
        : avanzamento_(avanzamento), contesto_(contesto) {}
    void start(const size_t totale) override { Segnala(0, totale); }
    void progress(const size_t inviati, const size_t totale) override { Segnala(inviati, totale); }
    void stop(const size_t totale) override { Segnala(totale, totale); }

private:
    void Segnala(size_t inviati, size_t totale) {
        if (avanzamento_ != nullptr)
            avanzamento_(static_cast<int>(inviati), static_cast<int>(totale), contesto_);
    }
    TAvanzamentoFn avanzamento_;
    void* contesto_;
};

// Keeps the server's last reply line, for error texts that libvmime words on its own. What the
// client sends is not kept: it holds the credentials.
class TUltimaRisposta : public vmime::net::tracer {
public:
    explicit TUltimaRisposta(std::shared_ptr<std::string> ultima) : ultima_(std::move(ultima)) {}
    void traceSend(const vmime::string&) override {}
    void traceReceive(const vmime::string& riga) override { *ultima_ = riga; }

private:
    std::shared_ptr<std::string> ultima_;
};

class TFabbricaTracce : public vmime::net::tracerFactory {
public:
    explicit TFabbricaTracce(std::shared_ptr<std::string> ultima) : ultima_(std::move(ultima)) {}
    std::shared_ptr<vmime::net::tracer> create(std::shared_ptr<vmime::net::service>,
                                               const int) override {
        return std::make_shared<TUltimaRisposta>(ultima_);
    }

private:
    std::shared_ptr<std::string> ultima_;
};

// --- the message ------------------------------------------------------------------------------

std::string NomeFile(const std::string& percorso) {
    const size_t slash = percorso.find_last_of("/\\");
    return slash == std::string::npos ? percorso : percorso.substr(slash + 1);
}

const vmime::charset& Utf8() {
    static const vmime::charset utf8(vmime::charsets::UTF_8);
    return utf8;
}

// A header text (a display name, the subject) as one word in its charset: UTF-8 when it holds
// letters beyond ASCII, so that libvmime writes it as RFC 2047 encoded words, folded between
// words that readers join without adding or losing a blank. Split into pieces of their own
// charsets, as libvmime splits a text, the pieces lose the blank between them.
vmime::text TestoIntestazione(const std::string& utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return vmime::text(
        vmime::word(utf8, ascii ? vmime::charset(vmime::charsets::US_ASCII) : Utf8()));
}

vmime::mailbox Indirizzo(const std::string& testo) {
    vmime::mailbox casella;
    casella.parse(Cp1252::ToUtf8(testo));
    if (casella.getEmail().isEmpty())
        throw ErroreInvio("L'indirizzo '" + testo + "' non è valido.");
    // libvmime takes a name typed without encoding as US-ASCII and would send "à" as "??":
    // the typed part is UTF-8, an encoded part is converted from its own charset.
    if (!casella.getName().isEmpty()) {
        std::string nome;
        for (const auto& parola : casella.getName().getWordList())
            nome += parola->getCharset() == vmime::charset(vmime::charsets::US_ASCII)
                        ? parola->getBuffer()
                        : parola->getConvertedText(Utf8());
        casella.setName(TestoIntestazione(nome));
    }
    return casella;
}

void AggiungiIndirizzi(const std::string& elenco, vmime::addressList* intestazione,
                       vmime::mailboxList& busta) {
    for (const std::string& testo : DividiIndirizzi(elenco)) {
        auto casella = std::make_shared<vmime::mailbox>(Indirizzo(testo));
        if (intestazione != nullptr) intestazione->appendAddress(casella);
        busta.appendMailbox(std::make_shared<vmime::mailbox>(*casella));
    }
}

std::string Componi(const TMessaggioLetto& letto, const StructSendMail& mail,
                    vmime::mailbox& mittente, vmime::mailboxList& destinatari) {
    if (Trim(letto.From).empty()) throw ErroreInvio("Manca l'indirizzo del mittente.");
    mittente = Indirizzo(Trim(letto.From));

    vmime::messageBuilder builder;
    builder.setExpeditor(mittente);
    AggiungiIndirizzi(letto.To, &builder.getRecipients(), destinatari);
    AggiungiIndirizzi(letto.Cc, &builder.getCopyRecipients(), destinatari);
    // Blind copies reach the envelope only: the message carries no Bcc header.
    AggiungiIndirizzi(letto.Bcc, nullptr, destinatari);
    if (destinatari.isEmpty()) throw ErroreInvio("Non è stato indicato alcun destinatario.");

    builder.setSubject(TestoIntestazione(Cp1252::ToUtf8(letto.Subject)));
    builder.getTextPart()->setCharset(Utf8());
    builder.getTextPart()->setText(
        std::make_shared<vmime::stringContentHandler>(Cp1252::ToUtf8(letto.Testo)));

    for (int i = 0; i < mail.NumeroAllegati && mail.Allegati != nullptr; ++i) {
        const StructAttachment& allegato = mail.Allegati[i];
        const std::string percorso = Text(allegato.Percorso);
        bool leggibile = false;
        std::string bytes = LeggiFile(percorso, leggibile);
        if (!leggibile) throw ErroreInvio("Impossibile leggere l'allegato '" + percorso + "'.");
        std::string nome = Text(allegato.Nome);
        if (nome.empty()) nome = NomeFile(percorso);
        auto contenuto = std::make_shared<vmime::stringContentHandler>(std::move(bytes));
        builder.appendAttachment(std::make_shared<vmime::fileAttachment>(
            contenuto, vmime::word(Cp1252::ToUtf8(nome), Utf8()),
            vmime::mediaType("application/octet-stream")));
    }

    std::shared_ptr<vmime::message> messaggio = builder.construct();
    auto intestazione = messaggio->getHeader();
    if (!Trim(letto.ReplyTo).empty())
        intestazione->ReplyTo()->setValue(Indirizzo(Trim(letto.ReplyTo)));
    intestazione->Date()->setValue(vmime::datetime::now());
    intestazione->MessageId()->setValue(vmime::messageId::generateId());

    std::string testo;
    vmime::utility::outputStreamStringAdapter uscita(testo);
    messaggio->generate(uscita);
    return testo;
}

void Sostituisci(std::string& testo, const std::string& cerca, const std::string& con) {
    if (cerca.empty()) return;
    for (size_t at = testo.find(cerca); at != std::string::npos;
         at = testo.find(cerca, at + con.size()))
        testo.replace(at, cerca.size(), con);
}

std::string Risposta(const std::string& risposta) {
    std::string testo = Cp1252::FromUtf8(risposta);
    while (!testo.empty() && (testo.back() == '\r' || testo.back() == '\n')) testo.pop_back();
    return testo;
}

void InizializzaVmime() {
    static std::once_flag fatto;
    std::call_once(fatto,
                   [] { vmime::platform::setHandler<vmime::platforms::posix::posixHandler>(); });
}

}  // namespace

TMessaggioLetto LeggiFileMessaggio(const std::string& percorso) {
    bool letto = false;
    const std::string bytes = LeggiFile(percorso, letto);
    if (!letto) throw ErroreInvio("Impossibile leggere il file del messaggio '" + percorso + "'.");
    TMessaggioLetto messaggio;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t fine = bytes.find('\n', at);
        const size_t dopo = fine == std::string::npos ? bytes.size() : fine + 1;
        if (fine == std::string::npos) fine = bytes.size();
        std::string riga = bytes.substr(at, fine - at);
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        at = dopo;
        if (riga.empty()) {
            messaggio.Testo = bytes.substr(at);
            return messaggio;
        }
        const size_t duePunti = riga.find(':');
        if (duePunti == std::string::npos) continue;
        const std::string nome = Trim(riga.substr(0, duePunti));
        std::string valore = riga.substr(duePunti + 1);
        if (!valore.empty() && valore.front() == ' ') valore.erase(0, 1);
        struct Campo {
            const char* nome;
            std::string TMessaggioLetto::*campo;
        };
        static const Campo kCampi[] = {
            {"From", &TMessaggioLetto::From}, {"Reply-To", &TMessaggioLetto::ReplyTo},
            {"To", &TMessaggioLetto::To},     {"Cc", &TMessaggioLetto::Cc},
            {"Bcc", &TMessaggioLetto::Bcc},   {"Subject", &TMessaggioLetto::Subject},
        };
        for (const Campo& campo : kCampi)
            if (SameText(nome, campo.nome)) messaggio.*campo.campo = valore;
    }
    return messaggio;
}

std::vector<std::string> DividiIndirizzi(std::string_view testo) {
    std::vector<std::string> indirizzi;
    size_t inizio = 0;
    for (size_t i = 0; i <= testo.size(); ++i) {
        if (i == testo.size() || testo[i] == ',' || testo[i] == ';') {
            std::string pezzo = Trim(testo.substr(inizio, i - inizio));
            if (!pezzo.empty()) indirizzi.push_back(std::move(pezzo));
            inizio = i + 1;
        }
    }
    return indirizzi;
}

bool RisolviPorta(std::string_view testo, int& porta, bool& tlsImplicito, std::string& errore) {
    const std::string nome = Trim(testo);
    porta = 0;
    if (nome.empty() || SameText(nome, "smtp")) {
        porta = 25;
    } else if (SameText(nome, "submission")) {
        porta = 587;
    } else if (SameText(nome, "smtps")) {
        porta = 465;
    } else if (nome.find_first_not_of("0123456789") == std::string::npos) {
        if (nome.size() <= 5) porta = std::stoi(nome);
        if (porta < 1 || porta > 65535) porta = 0;
    } else {
        servent voce{}, *trovata = nullptr;
        char buffer[1024];
        if (getservbyname_r(nome.c_str(), "tcp", &voce, buffer, sizeof buffer, &trovata) == 0 &&
            trovata != nullptr)
            porta = ntohs(static_cast<uint16_t>(trovata->s_port));
    }
    if (porta == 0) {
        errore = "La porta SMTP '" + nome +
                 "' non è valida: indicare un numero o un servizio (smtp, submission, smtps).";
        return false;
    }
    tlsImplicito = porta == 465;
    return true;
}

std::string Invia(const StructSendMail& mail, const std::string& certificatoRicordato,
                  const std::string& certificatoTemporaneo, TVerificaCertificatoFn verifica,
                  TAvanzamentoFn avanzamento, TTimeoutFn timeout, void* contesto,
                  const TOpzioniCore& opzioni) {
    const std::string server = Trim(Text(mail.Server));
    const std::string password = Text(mail.Password);
    auto stato = std::make_shared<StatoTimeout>();
    stato->secondi = opzioni.TimeoutSecondi > 0 ? opzioni.TimeoutSecondi
                     : mail.Timeout > 0         ? mail.Timeout
                                                : 30;
    stato->chiedi = timeout;
    stato->contesto = contesto;
    auto verificatore = std::make_shared<TVerificatore>(opzioni, certificatoRicordato,
                                                        certificatoTemporaneo, verifica, contesto);
    auto ultimaRisposta = std::make_shared<std::string>();
    int porta = 0;
    bool implicito = false;
    std::string errore;
    try {
        if (server.empty()) throw ErroreInvio("Non è stato indicato il server SMTP.");
        if (!RisolviPorta(Text(mail.Porta), porta, implicito, errore)) throw ErroreInvio(errore);
        implicito = std::find(opzioni.PorteTlsImplicito.begin(), opzioni.PorteTlsImplicito.end(),
                              porta) != opzioni.PorteTlsImplicito.end();
        const TMessaggioLetto letto = LeggiFileMessaggio(Text(mail.FileMessaggio));
        vmime::mailbox mittente;
        vmime::mailboxList destinatari;
        InizializzaVmime();
        const std::string dati = Componi(letto, mail, mittente, destinatari);

        auto sessione = vmime::net::session::create();
        const vmime::utility::url indirizzo(implicito ? "smtps" : "smtp", server,
                                            static_cast<vmime::port_t>(porta));
        auto trasporto = sessione->getTransport(
            indirizzo, std::make_shared<vmime::security::sasl::defaultSASLAuthenticator>());
        // TLS always: from the start on 465, else through STARTTLS, which must be offered.
        if (!implicito) {
            trasporto->setProperty("connection.tls", true);
            trasporto->setProperty("connection.tls.required", true);
        }
        const std::string utente = Text(mail.Utente);
        if (!utente.empty()) {
            trasporto->setProperty("options.need-authentication", true);
            trasporto->setProperty("options.sasl", true);
            trasporto->setProperty("options.sasl.fallback", false);
            trasporto->setProperty("auth.username", Cp1252::ToUtf8(utente));
            trasporto->setProperty("auth.password", Cp1252::ToUtf8(password));
        }
        trasporto->setCertificateVerifier(verificatore);
        trasporto->setTimeoutHandlerFactory(std::make_shared<TFabbricaTimeout>(stato));
        trasporto->setTracerFactory(std::make_shared<TFabbricaTracce>(ultimaRisposta));

        trasporto->connect();
        vmime::utility::inputStreamStringAdapter ingresso(dati);
        TAvanzamento progresso(avanzamento, contesto);
        trasporto->send(mittente, destinatari, ingresso, dati.size(), &progresso);
        try {
            trasporto->disconnect();
        } catch (const vmime::exception&) {
            // The message is with the server; a failed QUIT changes nothing.
        }
    } catch (const ErroreInvio& e) {
        errore = e.what();
    } catch (const vmime::exception& e) {
        // The first cause that says most: ours, then the protocol's.
        const vmime::exception* causa = &e;
        if (!verificatore->Errore().empty()) {
            errore = verificatore->Errore();
        } else if (stato->scaduto ||
                   dynamic_cast<const vmime::exceptions::operation_timed_out*>(causa)) {
            errore = "Il server SMTP non ha risposto in tempo: la mail non è stata inviata.";
        } else if (auto* comando = dynamic_cast<const vmime::exceptions::command_error*>(causa)) {
            const std::string nomeComando = Cp1252::FromUtf8(comando->command());
            if (SameText(nomeComando.substr(0, 8), "STARTTLS")) {
                errore =
                    "Il server SMTP non offre una connessione protetta (STARTTLS): la mail non è "
                    "stata inviata per non trasmettere la password in chiaro.";
            } else if (SameText(nomeComando.substr(0, 4), "AUTH")) {
                errore =
                    "Autenticazione sul server SMTP non riuscita: " + Risposta(comando->response());
            } else {
                errore = "Il server SMTP ha rifiutato la mail: " + Risposta(comando->response());
            }
        } else if (auto* accesso =
                       dynamic_cast<const vmime::exceptions::authentication_error*>(causa)) {
            // libvmime words a refused SASL login on its own: the server's reply says why.
            errore = "Autenticazione sul server SMTP non riuscita: " +
                     (!ultimaRisposta->empty()      ? Risposta(*ultimaRisposta)
                      : accesso->response().empty() ? Risposta(accesso->what())
                                                    : Risposta(accesso->response()));
        } else if (auto* saluto =
                       dynamic_cast<const vmime::exceptions::connection_greeting_error*>(causa)) {
            errore = "Il server SMTP ha rifiutato la connessione: " + Risposta(saluto->response());
        } else if (dynamic_cast<const vmime::exceptions::socket_exception*>(causa)) {
            errore = "Impossibile collegarsi al server SMTP '" + server + "' sulla porta " +
                     std::to_string(porta) + ": " + Risposta(e.what());
        } else if (dynamic_cast<const vmime::exceptions::tls_exception*>(causa)) {
            errore = "Errore nella connessione protetta con il server SMTP: " + Risposta(e.what());
        } else {
            errore = "Errore durante l'invio della mail: " + Risposta(e.what());
        }
    } catch (const std::exception& e) {
        errore = "Errore durante l'invio della mail: " + Risposta(e.what());
    } catch (...) {
        errore = "Errore sconosciuto durante l'invio della mail.";
    }
    // However a server or a library words its failure, the password stays out of it.
    if (password.size() >= 3) {
        Sostituisci(errore, password, "********");
        Sostituisci(errore, Cp1252::ToUtf8(password), "********");
    }
    return errore;
}

}  // namespace vmimemail
