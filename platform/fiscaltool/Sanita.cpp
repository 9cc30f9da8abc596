/*
 * Runs one function of a health-expense service, chosen by a number in the properties: encrypting
 * tax codes in an XML file, sending that file, checking or registering the service's certificate,
 * or asking for outcomes, receipts and error details. EseguiSanita builds a Contesto that the
 * functions share, and each reports through its scrivi callback. Requests go from Contesto::Chiama
 * to Busta for the envelope, Esegui for the HTTPS call and LeggiRispostaSoap for the reply.
 * Failures are thrown as Errore. Property texts are converted from Cp1252 to UTF-8 on the way out,
 * and reply texts back.
 */
#include "platform/fiscaltool/Sanita.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "platform/base/Codec.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"

namespace fiscaltool {
namespace {

constexpr long SecondiConnessione = 20;
constexpr long SecondiTotali = 300;
// The largest reply body kept in memory; Ricevi aborts the transfer beyond it.
constexpr std::size_t RispostaMassima = 64u * 1024 * 1024;
constexpr const char* NomeFiducia = "SistemaTS_Certificati.pem";
constexpr const char* NomeImpostazioni = "Calvora.conf";

// The namespace goes both into the envelope and, followed by the operation's name, into the
// SOAPAction header, so it must keep its final slash.
constexpr const char* NsInvio = "http://ejb.invioTelematicoSS730p.sanita.finanze.it/";
constexpr const char* NsServizi = "http://ejb.servizi730p.sanita.finanze.it/";

// Trims blanks, tabs and line ends at both sides only. Text made of nothing else gives an empty
// string.
std::string Pulito(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r\n");
    std::size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A missing key and a blank value look the same to callers: both give an empty string. Use
// Richiesto where that must stop the run.
std::string Valore(const Proprieta& p, const char* chiave) {
    auto i = p.find(chiave);
    return i == p.end() ? std::string() : Pulito(i->second);
}

std::string Richiesto(const Proprieta& p, const char* chiave) {
    std::string v = Valore(p, chiave);
    if (v.empty())
        throw Errore{DatiErrati,
                     std::string("Manca il valore di ") + chiave + " nel file delle proprietà."};
    return v;
}

std::string NomeFile(const std::string& percorso) {
    std::size_t s = percorso.rfind('/');
    return s == std::string::npos ? percorso : percorso.substr(s + 1);
}

// Turns an exception of the file layer into an Errore that names the file; cosa is the wording for
// the user.
std::string Leggi(const std::string& percorso, const char* cosa) {
    try {
        return ReadFileBytes(percorso);
    } catch (const std::exception&) {
        throw Errore{DatiErrati, std::string("Impossibile leggere ") + cosa + " " + percorso + "."};
    }
}

void Scrivi(const std::string& percorso, const std::string& dati) {
    try {
        WriteFileAtomically(percorso, dati);
    } catch (const std::exception&) {
        throw Errore{DatiErrati, "Impossibile scrivere il file " + percorso + "."};
    }
}

// Meant for element content. It works byte by byte, which suits UTF-8 because bytes of multi-byte
// characters never equal these ASCII signs.
std::string EscapeXml(const std::string& s) {
    std::string r;
    for (char c : s) {
        switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '"':
                r += "&quot;";
                break;
            default:
                r += c;
        }
    }
    return r;
}

std::string SenzaEntita(const std::string& s) {
    std::string r = s;
    // The ampersand comes last so that one level of escaping is removed: "&amp;lt;" becomes
    // "&lt;", where the opposite order would go on to "<".
    const std::pair<const char*, const char*> entita[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [da, a] : entita) {
        std::size_t at = 0;
        while ((at = r.find(da, at)) != std::string::npos) {
            r.replace(at, std::strlen(da), a);
            // Skips what was just inserted, so "&amp;amp;" ends as "&amp;" and is not reduced a
            // second time.
            at += std::strlen(a);
        }
    }
    return r;
}

// A service outcome as the program reads it: a number without its leading zeros ("000" is 0),
// anything else as it came.
std::string Esito(const std::string& codice) {
    const std::string c = Pulito(codice);
    // Up to 9 digits fit an int, so stoi cannot overflow; a longer number is returned as text.
    // "0012" becomes "12".
    if (c.empty() || c.size() > 9 ||
        !std::all_of(c.begin(), c.end(), [](char x) { return x >= '0' && x <= '9'; }))
        return c;
    return std::to_string(std::stoi(c));
}

// "dd-mm-yyyy hh:nn:ss" from the forms a service gives (the same, or ISO 8601).
std::string DataAccoglienza(const std::string& testo) {
    const std::string t = Pulito(testo);
    // The length test comes first because the following ones index up to position 16. Day, month
    // and year are taken from offsets 8, 5 and 0 and the time from 11; fractions and a zone after
    // the seconds are dropped without conversion.
    if (t.size() >= 19 && t[4] == '-' && t[7] == '-' && (t[10] == 'T' || t[10] == ' ') &&
        t[13] == ':' && t[16] == ':')
        return t.substr(8, 2) + "-" + t.substr(5, 2) + "-" + t.substr(0, 4) + " " + t.substr(11, 8);
    return t;
}

// --- HTTPS ---------------------------------------------------------------------------------

struct Chiamata {
    std::string url;
    std::string azione;
    std::string corpo;
    std::string utente;
    std::string password;
    std::string fiducia;
    // Turned off only by Certificato, to read a certificate that is not trusted yet.
    bool verifica = true;
    // Makes the request a bodiless probe that collects the server certificate; azione, corpo and
    // the login are then ignored.
    bool soloConnessione = false;
};

// What came of a request: codice speaks for the transfer and http for the server, with 0 when no
// HTTP reply arrived. certificato is filled only by a probe.
struct Esito_ {
    CURLcode codice = CURLE_OK;
    long http = 0;
    std::string corpo;
    std::string errore;
    std::string certificato;
};

// curl's write callback: a return of 0 for a non-empty piece stops the transfer once the reply
// would pass the bound.
size_t Ricevi(char* dati, size_t dimensione, size_t n, void* destinazione) {
    auto* r = static_cast<std::string*>(destinazione);
    if (r->size() + dimensione * n > RispostaMassima) return 0;
    r->append(dati, dimensione * n);
    return dimensione * n;
}

// Adds the registered certificates to the trust of the connection; a registered server
// certificate is trusted by itself, without its issuers.
CURLcode ContestoSsl(CURL*, void* contesto, void* dati) {
    const auto* file = static_cast<const std::string*>(dati);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(contesto));
    if (BIO* bio = BIO_new_file(SystemPath(*file).c_str(), "r")) {
        while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            X509_STORE_add_cert(store, x);
            // The store holds its own reference to the certificate, so this one must be released.
            X509_free(x);
        }
        BIO_free(bio);
    }
    // The reading loop ends by failing to find another certificate, which leaves an entry in
    // OpenSSL's error queue. It is removed so that later TLS calls do not take it for their own
    // error.
    ERR_clear_error();
    // Lets a chain end at any certificate in the store, not just at a self-signed root. The host
    // name is still checked separately by curl.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    return CURLE_OK;
}

// Performs the request and returns the outcome without judging it; only a failure to create the
// handle throws. The guards release the handle and the headers on each way out.
Esito_ Esegui(const Chiamata& c) {
    Esito_ e;
    CURL* curl = curl_easy_init();
    if (!curl) throw Errore{ErroreInterno, "Impossibile inizializzare la connessione."};
    std::unique_ptr<CURL, void (*)(CURL*)> guardia(curl, curl_easy_cleanup);
    char errore[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errore);
    curl_easy_setopt(curl, CURLOPT_URL, c.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, SecondiConnessione);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, SecondiTotali);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, c.verifica ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, c.verifica ? 2L : 0L);
    if (const char* ca = std::getenv("ZV_FISCALTOOL_CAFILE"); ca && *ca)
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &ContestoSsl);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &c.fiducia);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Ricevi);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &e.corpo);
    curl_slist* intestazioni = nullptr;
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> guardiaIntestazioni(nullptr,
                                                                           curl_slist_free_all);
    if (c.soloConnessione) {
        // No body is wanted: the probe is after the TLS handshake, and CERTINFO asks curl to keep
        // the certificates the server presented.
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_CERTINFO, 1L);
    } else {
        intestazioni = curl_slist_append(intestazioni, "Content-Type: text/xml; charset=utf-8");
        intestazioni =
            curl_slist_append(intestazioni, ("SOAPAction: \"" + c.azione + "\"").c_str());
        guardiaIntestazioni.reset(intestazioni);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, intestazioni);
        // curl does not copy the body, it reads it from c during the transfer. The explicit size
        // spares it from looking for a terminating zero.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, c.corpo.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(c.corpo.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        // The login is set only in this branch, so a probe, with or without verification, carries
        // no credentials.
        curl_easy_setopt(curl, CURLOPT_USERNAME, c.utente.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, c.password.c_str());
    }
    e.codice = curl_easy_perform(curl);
    // The error buffer holds more detail than the general text, but curl may leave it empty.
    e.errore = errore[0] ? errore : curl_easy_strerror(e.codice);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &e.http);
    if (c.soloConnessione) {
        curl_certinfo* info = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CERTINFO, &info) == CURLE_OK && info &&
            info->num_of_certs > 0) {
            // Entry 0 is the server's own certificate, followed by its issuers. The list holds
            // "name:value" lines, and the PEM text starts after the 5 characters of "Cert:".
            for (curl_slist* s = info->certinfo[0]; s; s = s->next)
                if (std::strncmp(s->data, "Cert:", 5) == 0) e.certificato = s->data + 5;
        }
    }
    return e;
}

// Separates a server that was reached but is not trusted from one that could not be reached; the
// user can cure the first by registering the certificate.
bool ErroreDiFiducia(CURLcode c) {
    return c == CURLE_PEER_FAILED_VERIFICATION || c == CURLE_SSL_CACERT_BADFILE ||
           c == CURLE_SSL_ISSUER_ERROR;
}

// The content is inserted as it stands, so callers must have escaped their values. Only the
// operation element carries the ns prefix, its children are unqualified.
std::string Busta(const char* ns, const std::string& operazione, const std::string& contenuto) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:ns=\"" +
           std::string(ns) + "\"><soapenv:Header/><soapenv:Body><ns:" + operazione + ">" +
           contenuto + "</ns:" + operazione + "></soapenv:Body></soapenv:Envelope>";
}

// --- the run's context ---------------------------------------------------------------------

struct Contesto {
    const Proprieta& p;
    std::map<std::string, std::string> indirizzi;
    std::string fiducia;
    const std::function<void(const std::vector<std::string>&)>& scrivi;

    // A missing address is reported only when a service is needed, so encrypting alone works
    // without any address set.
    std::string Indirizzo(const char* servizio) const {
        auto i = indirizzi.find(servizio);
        if (i == indirizzi.end() || i->second.empty())
            throw Errore{DatiErrati, std::string("L'indirizzo del servizio ") + servizio +
                                         " non è impostato nel file " + NomeImpostazioni + "."};
        return i->second;
    }

    // Calls one operation and returns the parsed reply, or throws. The checks go from the outside
    // in: transfer, HTTP status, XML, then SOAP fault. With blocco, the leaves inside each element
    // of that name are grouped apart from the other fields.
    RispostaSoap Chiama(const char* servizio, const char* ns, const std::string& operazione,
                        const std::string& contenuto, const std::string& blocco = {}) const {
        Chiamata c;
        c.url = Indirizzo(servizio);
        c.azione = std::string(ns) + operazione;
        c.corpo = Busta(ns, operazione, contenuto);
        // The user is required, while a blank password is sent as it is.
        c.utente = Cp1252::ToUtf8(Richiesto(p, "SISTEMATS_UTENTE"));
        c.password = Cp1252::ToUtf8(Valore(p, "SISTEMATS_PASSWORD"));
        c.fiducia = fiducia;
        Esito_ e = Esegui(c);
        if (e.codice != CURLE_OK) {
            if (ErroreDiFiducia(e.codice))
                throw Errore{ErroreRete,
                             "Il certificato del servizio non è attendibile: verificarlo e "
                             "registrarlo (" +
                                 e.errore + ")."};
            throw Errore{ErroreRete, "Impossibile contattare il servizio: " + e.errore + "."};
        }
        if (e.http == 401 || e.http == 403)
            throw Errore{RifiutoServer, "Il servizio ha rifiutato le credenziali (HTTP " +
                                            std::to_string(e.http) + ")."};
        // Status 500 is let through because SOAP faults arrive with it, and their text is worth
        // showing to the user.
        if (e.http != 200 && e.http != 500)
            throw Errore{RifiutoServer,
                         "Risposta inattesa del servizio (HTTP " + std::to_string(e.http) + ")."};
        RispostaSoap r = LeggiRispostaSoap(e.corpo, blocco);
        // A fault is recognised by its text or by the status alone; in the latter case operator[]
        // supplies an empty text.
        if (r.campi.count("faultstring") > 0 || e.http == 500)
            throw Errore{RifiutoServer, "Il servizio ha risposto con un errore: " +
                                            Cp1252::FromUtf8(r.campi["faultstring"]) + "."};
        return r;
    }

    // Gives a reply field trimmed and in Cp1252. An absent field is an empty string, so callers
    // cannot tell it from an empty one.
    std::string Campo(const RispostaSoap& r, const char* nome) const {
        auto i = r.campi.find(nome);
        return i == r.campi.end() ? std::string() : Cp1252::FromUtf8(Pulito(i->second));
    }
};

// The input shared by the three queries about a sent file. The PIN travels encrypted and in
// Base64, whose characters need no XML escaping; the protocol number does.
std::string DatiRichiesta(const Contesto& c) {
    const std::string pin =
        CifraRsa(Cp1252::ToUtf8(Valore(c.p, "SISTEMATS_PINCODE")), Richiesto(c.p, "CERT_PATH"));
    return "<DatiInputRichiesta><pinCode>" + pin + "</pinCode><protocollo>" +
           EscapeXml(Cp1252::ToUtf8(Richiesto(c.p, "PROTOCOLLO"))) +
           "</protocollo></DatiInputRichiesta>";
}

void Cifra(const Contesto& c) {
    const std::string ingresso = Richiesto(c.p, "XML_PATH_INPUT");
    const std::string uscita = Richiesto(c.p, "XML_PATH_OUTPUT");
    int quanti = 0;
    // The result is complete in memory before anything is written, so a malformed element or an
    // unreadable certificate leaves the output file as it was.
    const std::string cifrato =
        CifraCodiciFiscali(Leggi(ingresso, "il file"), Richiesto(c.p, "CERT_PATH"), &quanti);
    Scrivi(uscita, cifrato);
    c.scrivi(
        {"OK: Codici cifrati: " + std::to_string(quanti), "OK: File cifrato: " + NomeFile(uscita)});
}

// Encrypts, zips and sends in one run. The output of Cifra is the input of the archive, so the
// order matters, and both files stay on disk afterwards.
void Invia(const Contesto& c) {
    Cifra(c);
    const std::string cifrato = Richiesto(c.p, "XML_PATH_OUTPUT");
    const std::string archivio = Richiesto(c.p, "ZIP_PATH");
    TZip zip;
    zip.FileName = archivio;
    zip.Overwrite = true;
    zip.Compression = TZipCompression::zcDeflateOrStore;
    // The member gets the bare file name, without the folders of this machine.
    zip.AddBytes(NomeFile(cifrato), Leggi(cifrato, "il file"));
    try {
        zip.Save();
    } catch (const std::exception&) {
        throw Errore{DatiErrati, "Impossibile scrivere l'archivio " + archivio + "."};
    }
    c.scrivi({"OK: Archivio: " + NomeFile(archivio)});
    // The archive is read back from disk, so what is sent is exactly the file that was saved.
    const std::string documento =
        QByteArray::fromStdString(Leggi(archivio, "l'archivio")).toBase64().toStdString();
    const std::string pin =
        CifraRsa(Cp1252::ToUtf8(Valore(c.p, "SISTEMATS_PINCODE")), Richiesto(c.p, "CERT_PATH"));
    auto x = [](const std::string& s) { return EscapeXml(Cp1252::ToUtf8(s)); };
    const std::string contenuto =
        "<nomeFileAllegato>" + x(NomeFile(archivio)) + "</nomeFileAllegato>" +
        "<pincodeInvianteCifrato>" + pin + "</pincodeInvianteCifrato>" +
        "<datiProprietario><cfProprietario>" + x(Valore(c.p, "CF_PROPRIETARIO")) +
        "</cfProprietario><codiceRegione>" + x(Valore(c.p, "CODICE_REGIONE")) +
        "</codiceRegione><codiceAsl>" + x(Valore(c.p, "CODICE_ASL")) + "</codiceAsl><codiceSSA>" +
        x(Valore(c.p, "CODICE_SSA")) + "</codiceSSA></datiProprietario><documento>" + documento +
        "</documento>";
    const RispostaSoap r = c.Chiama("INVIO", NsInvio, "inviaFileMtom", contenuto);
    std::vector<std::string> righe = {
        "OK: Esito Webservice: " + Esito(c.Campo(r, "codiceEsito")),
        "OK: Descrizione esito webservice: " + c.Campo(r, "descrizioneEsito"),
        "OK: IdErrore: " + c.Campo(r, "idErrore")};
    // These two lines appear only when the service gave a value, so a refused file normally shows
    // just the outcome lines.
    if (!c.Campo(r, "protocollo").empty())
        righe.push_back("OK: Protocollo: " + c.Campo(r, "protocollo"));
    if (!c.Campo(r, "dataAccoglienza").empty())
        righe.push_back("OK: Data accoglienza: " + DataAccoglienza(c.Campo(r, "dataAccoglienza")));
    c.scrivi(righe);
}

// The service's own certificate as the program asks about it.
void Certificato(const Contesto& c, bool registra) {
    Chiamata prova;
    prova.url = c.Indirizzo("INVIO");
    prova.fiducia = c.fiducia;
    prova.soloConnessione = true;
    // Registering takes two steps: a probe without verification reads the certificate the server
    // shows and stores it, then the normal verified probe below reports whether the connection is
    // now accepted.
    if (registra) {
        Chiamata senzaVerifica = prova;
        senzaVerifica.verifica = false;
        const Esito_ e = Esegui(senzaVerifica);
        if (e.codice != CURLE_OK || e.certificato.empty()) {
            c.scrivi({"OK: EsitoCert: 1 - Impossibile contattare il servizio: " + e.errore});
            return;
        }
        std::string presenti;
        if (FileExists(c.fiducia)) presenti = Leggi(c.fiducia, "il file");
        // Compares the PEM text as a whole, so registering the same certificate again does not add
        // a second copy. Certificates already in the file are kept.
        if (presenti.find(e.certificato) == std::string::npos) {
            std::string pem = e.certificato;
            // Keeps the next certificate's opening line from being joined to the closing line of
            // this one.
            if (!pem.empty() && pem.back() != '\n') pem += '\n';
            Scrivi(c.fiducia, presenti + pem);
            ::chmod(SystemPath(c.fiducia).c_str(), 0600);
        }
        c.scrivi({"OK: Certificato registrato: " + NomeFile(c.fiducia)});
    }
    // The result is the number after "EsitoCert": 0 trusted, 2 reached but not trusted, 1 not
    // reachable. The HTTP status plays no part, because a completed handshake is enough.
    const Esito_ e = Esegui(prova);
    if (e.codice == CURLE_OK)
        c.scrivi({"OK: EsitoCert: 0 - Il certificato del servizio è attendibile"});
    else if (ErroreDiFiducia(e.codice))
        c.scrivi(
            {"OK: EsitoCert: 2 - Il certificato del servizio non è registrato (" + e.errore + ")"});
    else
        c.scrivi({"OK: EsitoCert: 1 - Impossibile contattare il servizio: " + e.errore});
}

std::string Etichetta(const std::string& nome) {
    static const std::map<std::string, std::string> etichette = {
        {"protocollo", "Protocollo"},
        {"dataInvio", "Data invio"},
        {"dataAccoglienza", "Data accoglienza"},
        {"stato", "Stato"},
        {"descrizioneEsito", "Descrizione"},
        {"nomeFileAllegato", "File"},
        {"nInviati", "Documenti inviati"},
        {"nAccolti", "Documenti accolti"},
        {"nWarnings", "Documenti con avvisi"},
        {"nErrori", "Documenti scartati"}};
    auto i = etichette.find(nome);
    // A field without a label is shown under its own element name, so nothing the service adds is
    // lost.
    return i == etichette.end() ? nome : i->second;
}

// Prints the outcome, the number of blocks and then each block between an opening and a closing
// line. Blocks count from 0, so two of them are numbered 0 and 1.
void EsitoInvio(const Contesto& c) {
    const RispostaSoap r =
        c.Chiama("ESITO", NsServizi, "EsitoInvii", DatiRichiesta(c), "dettagliEsito");
    std::vector<std::string> righe = {"OK: Esito Webservice: " + Esito(c.Campo(r, "esitoChiamata")),
                                      "OK: Esiti Positivi: " + std::to_string(r.blocchi.size())};
    for (std::size_t i = 0; i < r.blocchi.size(); ++i) {
        righe.push_back("OK: Esito Positivo " + std::to_string(i));
        for (const auto& [nome, testo] : r.blocchi[i])
            righe.push_back("OK: " + Etichetta(nome) + ": " + Cp1252::FromUtf8(Pulito(testo)));
        righe.push_back("OK: Fine Esito Positivo " + std::to_string(i));
    }
    c.scrivi(righe);
}

// Decodes strictly: a character outside the alphabet makes the reply unreadable instead of being
// skipped, which would give a damaged file. Empty text decodes to empty data without an error.
std::string Base64(const std::string& testo, const char* cosa) {
    const auto r = QByteArray::fromBase64Encoding(QByteArray::fromStdString(Pulito(testo)),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        throw Errore{DatiErrati, std::string("Il servizio ha inviato ") + cosa + " illeggibile."};
    return r.decoded.toStdString();
}

void Ricevuta(const Contesto& c) {
    // Read before the call, so a missing path stops the run without troubling the service.
    const std::string uscita = Richiesto(c.p, "OUTPUT_PATH");
    const RispostaSoap r = c.Chiama("RICEVUTA", NsServizi, "RicevutaPdf", DatiRichiesta(c));
    const std::string esito = Esito(c.Campo(r, "esitoChiamata"));
    c.scrivi({"OK: Esito Webservice: " + esito});
    // Any outcome other than 0 is a regular answer: it has been reported above, and no file is
    // written.
    if (esito != "0") return;
    const std::string pdf = Base64(r.campi.count("pdf") ? r.campi.at("pdf") : "", "una ricevuta");
    // An absent field and an empty one both end here, so an empty receipt is never written.
    if (pdf.empty()) throw Errore{DatiErrati, "Il servizio non ha inviato la ricevuta."};
    Scrivi(uscita, pdf);
    c.scrivi({"OK: Ricevuta: " + NomeFile(uscita)});
}

// Saves the error details as CSV, whether the service sends them plain or inside a zip archive.
void Dettaglio(const Contesto& c) {
    const std::string uscita = Richiesto(c.p, "OUTPUT_PATH");
    const RispostaSoap r = c.Chiama("DETTAGLIO", NsServizi, "DettaglioErrori", DatiRichiesta(c));
    const std::string esito = Esito(c.Campo(r, "esitoChiamata"));
    c.scrivi({"OK: Esito Webservice: " + esito});
    if (esito != "0") return;
    const std::string dati = Base64(r.campi.count("csv") ? r.campi.at("csv") : "", "un dettaglio");
    std::string csv = dati;
    // The local header signature of a zip file; data that does not begin with it is taken as the
    // CSV itself.
    if (dati.rfind("PK\x03\x04", 0) == 0) {
        // The archive's members go into a folder of their own; only a sound name is written.
        const std::string cartella = uscita + ".unzip/";
        if (!ForceDirectories(cartella))
            throw Errore{DatiErrati, "Impossibile creare la cartella " + cartella + "."};
        TUnZip unzip;
        unzip.AcceptDeflate = true;
        unzip.Overwrite = true;
        csv.clear();
        try {
            unzip.OpenBytes(dati);
            for (const TZipEntry& voce : unzip.Entries()) {
                // Names ending in a slash are folders and have no content to extract.
                if (voce.Name.empty() || voce.Name.back() == '/') continue;
                unzip.ExtractToFolder(voce.Name, cartella);
                std::string minuscolo = voce.Name;
                for (char& ch : minuscolo)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                // All members are extracted, but only the first non-empty one whose name ends in
                // ".csv", in any letter case, becomes the output. A name of just ".csv" does not
                // count.
                if (csv.empty() && minuscolo.size() > 4 &&
                    minuscolo.compare(minuscolo.size() - 4, 4, ".csv") == 0)
                    csv = unzip.ExtractBytes(voce.Name);
            }
        } catch (const std::exception&) {
            throw Errore{DatiErrati,
                         "Il servizio ha inviato un archivio del dettaglio danneggiato."};
        }
        if (csv.empty())
            throw Errore{DatiErrati, "L'archivio del dettaglio non contiene un file CSV."};
    }
    Scrivi(uscita, csv);
    c.scrivi({"OK: Dettaglio: " + NomeFile(uscita)});
}

}  // namespace

namespace {

using Chiave = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;

// Loads the RSA public key from a certificate file in PEM or DER form. The caller owns the key;
// the certificate itself is freed here.
Chiave CaricaChiave(const std::string& certificato) {
    const std::string testo = Leggi(certificato, "il certificato");
    // The BIO reads straight from testo without a copy, so the string must live until the BIO is
    // freed.
    BIO* bio = BIO_new_mem_buf(testo.data(), static_cast<int>(testo.size()));
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!x) {
        // d2i_X509 moves the pointer it is given, hence a separate variable.
        const auto* p = reinterpret_cast<const unsigned char*>(testo.data());
        x = d2i_X509(nullptr, &p, static_cast<long>(testo.size()));
    }
    // The attempt at PEM leaves errors in the queue when the file is DER, and they must not
    // outlast this call.
    ERR_clear_error();
    if (!x) throw Errore{CertificatoOPin, "Il certificato " + certificato + " non è leggibile."};
    Chiave chiave(X509_get_pubkey(x), EVP_PKEY_free);
    X509_free(x);
    if (!chiave || EVP_PKEY_base_id(chiave.get()) != EVP_PKEY_RSA)
        throw Errore{CertificatoOPin, "Il certificato " + certificato + " non ha una chiave RSA."};
    return chiave;
}

// Encrypts with PKCS#1 v1.5 padding and returns Base64. The padding takes 11 bytes, so a 2048-bit
// key accepts at most 256 - 11 = 245 bytes and gives 256, or 344 characters in Base64. It is also
// random, so equal values give different results.
std::string CifraConChiave(EVP_PKEY* chiave, const std::string& dati) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(chiave, nullptr);
    std::string cifrato;
    size_t n = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(dati.data());
    // The first call has no output buffer and only asks for the size needed; the second one
    // encrypts and sets n to the size used.
    bool fatto = ctx && EVP_PKEY_encrypt_init(ctx) > 0 &&
                 EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
                 EVP_PKEY_encrypt(ctx, nullptr, &n, in, dati.size()) > 0;
    if (fatto) {
        cifrato.resize(n);
        fatto = EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(cifrato.data()), &n, in,
                                 dati.size()) > 0;
        cifrato.resize(n);
    }
    EVP_PKEY_CTX_free(ctx);
    ERR_clear_error();
    if (!fatto) throw Errore{DatiErrati, "Impossibile cifrare un valore con il certificato."};
    return QByteArray::fromStdString(cifrato).toBase64().toStdString();
}

}  // namespace

std::string CifraRsa(const std::string& dati, const std::string& certificato) {
    // The temporary key lives until the end of the full expression, which is long enough for the
    // call that borrows it.
    return CifraConChiave(CaricaChiave(certificato).get(), dati);
}

// Replaces the text of the two elements with its encrypted form and copies all the rest byte for
// byte, so layout and declaration stay as they were. Tags are matched literally, without prefix or
// attributes. quanti may be null.
std::string CifraCodiciFiscali(const std::string& xml, const std::string& certificato,
                               int* quanti) {
    // The service reads both the owner's and the citizens' codes encrypted.
    static const std::string elementi[] = {"cfProprietario", "cfCittadino"};
    const Chiave chiave = CaricaChiave(certificato);
    std::string r;
    r.reserve(xml.size() + 1024);
    int n = 0;
    std::size_t da = 0;
    for (;;) {
        // The next of either element, in file order.
        std::size_t a = std::string::npos;
        const std::string* nome = nullptr;
        for (const std::string& e : elementi) {
            const std::size_t p = xml.find("<" + e + ">", da);
            // An element that is not found gives npos, which is never below a, so the nearest hit
            // wins and a stays npos when neither is left.
            if (p < a) {
                a = p;
                nome = &e;
            }
        }
        if (a == std::string::npos) break;
        // The 2 stands for the angle brackets: "<cfCittadino>" has 11 + 2 = 13 characters, so
        // inizio is the first one of the value.
        const std::size_t inizio = a + nome->size() + 2;
        const std::size_t b = xml.find("</" + *nome + ">", inizio);
        // The next "<" must be that of the closing tag; otherwise the element is unclosed or holds
        // other markup, and encrypting it would destroy that.
        if (b == std::string::npos || xml.find('<', inizio) != b)
            throw Errore{DatiErrati, "Il file contiene un elemento " + *nome + " non valido."};
        r.append(xml, da, inizio - da);
        // The service should get the code itself, so entities are resolved and outer blanks
        // removed before encryption.
        const std::string valore = Pulito(SenzaEntita(xml.substr(inizio, b - inizio)));
        // An empty element stays empty and is not counted.
        if (!valore.empty()) {
            r += CifraConChiave(chiave.get(), valore);
            ++n;
        }
        // The search resumes at the closing tag, which is copied with the next stretch. In
        // "<cfCittadino>X</cfCittadino>" inizio is 13 and da becomes 14.
        da = b;
    }
    r.append(xml, da, std::string::npos);
    if (quanti) *quanti = n;
    return r;
}

// Reads the keys of one environment, such as "TEST.INVIO". A missing file or key gives an empty
// address, which Contesto::Indirizzo reports when it is used.
std::map<std::string, std::string> IndirizziServizio(const std::string& file, bool produzione) {
    Proprieta imp;
    if (FileExists(file)) imp = LeggiProprieta(Leggi(file, "il file"));
    const std::string ambiente = produzione ? "PRODUZIONE." : "TEST.";
    std::map<std::string, std::string> r;
    for (const char* servizio : {"INVIO", "ESITO", "RICEVUTA", "DETTAGLIO"})
        r[servizio] = Valore(imp, (ambiente + servizio).c_str());
    return r;
}

// Flattens a reply into its leaf elements, keyed by local name so that the server's choice of
// prefixes does not matter. Leaves inside a block go to that block, in order and with repetitions;
// elsewhere the first one of a name is kept.
RispostaSoap LeggiRispostaSoap(const std::string& xml, const std::string& blocco) {
    RispostaSoap r;
    QXmlStreamReader x(QByteArray::fromStdString(xml));
    // The open elements: name and whether a child element was seen.
    std::vector<std::pair<std::string, bool>> aperti;
    std::string testo;
    // The depth of the block now open, or 0 outside one. An element of the same name nested in a
    // block therefore does not start another.
    std::size_t livelloBlocco = 0;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        // SOAP messages carry no DTD; stopping at one keeps entity declarations from being used at
        // all.
        if (t == QXmlStreamReader::DTD)
            throw Errore{DatiErrati, "La risposta del servizio contiene una DTD."};
        if (t == QXmlStreamReader::EntityReference)
            throw Errore{DatiErrati, "La risposta del servizio contiene entità non previste."};
        if (t == QXmlStreamReader::StartElement) {
            // Marks the parent as not a leaf, so its own text, usually just indentation, is not
            // stored as a value.
            if (!aperti.empty()) aperti.back().second = true;
            const std::string nome = x.name().toString().toStdString();
            aperti.emplace_back(nome, false);
            testo.clear();
            if (!blocco.empty() && nome == blocco && livelloBlocco == 0) {
                livelloBlocco = aperti.size();
                r.blocchi.emplace_back();
            }
        } else if (t == QXmlStreamReader::Characters) {
            // The reader may deliver one text in several pieces, for instance around a CDATA
            // section, so they are joined.
            testo += x.text().toString().toStdString();
        } else if (t == QXmlStreamReader::EndElement) {
            if (aperti.empty()) break;
            const auto [nome, conFigli] = aperti.back();
            if (!conFigli) {
                // With the block at depth 2, a leaf at depth 3 or more belongs to it, while a
                // block without children is itself at depth 2 and is treated as a plain field.
                if (livelloBlocco > 0 && aperti.size() > livelloBlocco)
                    r.blocchi.back().emplace_back(nome, testo);
                else if (r.campi.count(nome) == 0)
                    r.campi[nome] = testo;
            }
            if (livelloBlocco == aperti.size()) livelloBlocco = 0;
            aperti.pop_back();
            testo.clear();
        }
    }
    // The loop also ends on a syntax error or a truncated document, so what was gathered counts
    // only after this check.
    if (x.hasError())
        throw Errore{DatiErrati, "La risposta del servizio non è un XML valido: " +
                                     x.errorString().toStdString() + "."};
    return r;
}

// Entry point: prepares the context and runs the function named by TIPO_FUNZIONE. Both folders are
// joined to file names directly, so they must end with a separator.
void EseguiSanita(const Proprieta& p, const std::string& cartellaJar,
                  const std::string& cartellaPrivata,
                  const std::function<void(const std::vector<std::string>&)>& scrivi) {
    // Only the exact value "PRODUZIONE" selects the production addresses; anything else, a missing
    // value included, uses the test ones.
    Contesto c{
        p, IndirizziServizio(cartellaJar + NomeImpostazioni, Valore(p, "AMBIENTE") == "PRODUZIONE"),
        cartellaPrivata + NomeFiducia, scrivi};
    const std::string funzione = Valore(p, "TIPO_FUNZIONE");
    if (funzione == "1")
        Cifra(c);
    else if (funzione == "2")
        Invia(c);
    else if (funzione == "3")
        Certificato(c, false);
    else if (funzione == "4")
        Certificato(c, true);
    else if (funzione == "5")
        EsitoInvio(c);
    else if (funzione == "6")
        Ricevuta(c);
    else if (funzione == "7")
        Dettaglio(c);
    else
        throw Errore{DatiErrati, "Funzione non prevista: " + funzione + "."};
}

}  // namespace fiscaltool
