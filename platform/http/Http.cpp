/*
 * Fetches one document by a blocking GET through libcurl and stores the body as a file.
 * HttpGetToFile checks the scheme, configures a curl handle and runs it; the callbacks meanwhile
 * fill a Ricezione on its stack with the status line, headers and body. The body stays in memory
 * until the outcome is known, and is written out only after a 2xx answer; other outcomes become a
 * reason text. Requests share just the authority file path, guarded by a mutex, and curl's
 * one-time global initialisation.
 */
#include "platform/http/Http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"

namespace {

std::mutex& MutexAutorita() {
    static std::mutex m;
    return m;
}
// The reference is protected only while the caller holds MutexAutorita, so lock before reading or
// assigning through it.
std::string& FileAutorita() {
    static std::string f;
    return f;
}

// Requests may start on several threads at once, and curl's global set-up is not thread-safe in
// every libcurl; call_once makes latecomers wait until it is complete.
void InizializzaCurl() {
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the curl callbacks collect during one transfer. Curl holds a bare pointer to it, so it must
// outlive curl_easy_perform.
struct Ricezione {
    // A document larger than this is refused rather than held in memory.
    std::size_t massimo = 0;
    // Owned by the caller and must outlive the request; null means the request cannot be
    // interrupted.
    const std::atomic<bool>* interrompi = nullptr;
    std::string corpo;
    std::vector<std::string> intestazioni;
    int stato = 0;
    std::string motivo;
    bool troppoGrande = false;
};

// The ignored size argument is always 1 in libcurl, so n is the byte count. Returning anything but
// n makes curl stop with CURLE_WRITE_ERROR. With massimo 10 and 8 bytes held, a chunk of 2 still
// fits, while a chunk of 3 is refused.
std::size_t Scrivi(char* dati, std::size_t, std::size_t n, void* utente) {
    auto* r = static_cast<Ricezione*>(utente);
    if (r->corpo.size() + n > r->massimo) {
        r->troppoGrande = true;
        return 0;
    }
    r->corpo.append(dati, n);
    return n;
}

// A non-zero answer makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK, which TestoErrore
// turns into "Richiesta interrotta".
int Avanzamento(void* utente, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* r = static_cast<const Ricezione*>(utente);
    return r->interrompi && r->interrompi->load() ? 1 : 0;
}

// Each answer of a redirect chain starts with its status line: only the last one is kept.
std::size_t Intestazione(char* dati, std::size_t, std::size_t n, void* utente) {
    auto* r = static_cast<Ricezione*>(utente);
    std::string riga(dati, n);
    while (!riga.empty() && (riga.back() == '\n' || riga.back() == '\r')) riga.pop_back();
    // For "HTTP/1.1 404 Not Found" the first blank is at 8, so atoi reads 404 and stops at the
    // next blank, at 12; motivo becomes "Not Found". An HTTP/2 status line has no reason text and
    // leaves motivo empty.
    if (riga.rfind("HTTP/", 0) == 0) {
        r->intestazioni.clear();
        r->corpo.clear();
        r->stato = 0;
        r->motivo.clear();
        const std::size_t a = riga.find(' ');
        if (a != std::string::npos) {
            r->stato = std::atoi(riga.c_str() + a + 1);
            const std::size_t b = riga.find(' ', a + 1);
            if (b != std::string::npos) r->motivo = riga.substr(b + 1);
        }
    }
    // The status line is kept as the first entry; the blank line that closes the headers is empty
    // by now and is dropped.
    if (!riga.empty()) r->intestazioni.push_back(riga);
    // The full n, line end included: a smaller count would make curl abort the transfer.
    return n;
}

std::string TestoErrore(CURLcode codice, const char* dettaglio) {
    const char* testo;
    switch (codice) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            testo = "Server non trovato";
            break;
        case CURLE_COULDNT_CONNECT:
            testo = "Connessione al server non riuscita";
            break;
        case CURLE_OPERATION_TIMEDOUT:
            testo = "Tempo di attesa scaduto";
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            testo = "Certificato del server non valido";
            break;
        case CURLE_SSL_CONNECT_ERROR:
            testo = "Connessione sicura non riuscita";
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            testo = "Troppi reindirizzamenti";
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            testo = "Protocollo non consentito";
            break;
        case CURLE_URL_MALFORMAT:
            testo = "Indirizzo non valido";
            break;
        case CURLE_WRITE_ERROR:
            testo = "Documento troppo grande";
            break;
        case CURLE_ABORTED_BY_CALLBACK:
            testo = "Richiesta interrotta";
            break;
        default:
            testo = "Richiesta non riuscita";
            break;
    }
    std::string r = testo;
    // Curl's error buffer is the more specific text, but it can stay empty; the generic
    // description of the code then takes its place.
    const std::string d = dettaglio && *dettaglio ? dettaglio : curl_easy_strerror(codice);
    if (!d.empty()) r += " (" + d + ")";
    return r;
}

// Whether `url` starts with `prefisso` (lower case) without regard to case.
bool IniziaSenzaCaso(std::string_view url, std::string_view prefisso) {
    // Only `url` is folded to lower case, so a prefix holding a capital would never match.
    if (url.size() < prefisso.size()) return false;
    for (std::size_t i = 0; i < prefisso.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefisso[i]) return false;
    }
    return true;
}

bool IsHttpsUrl(std::string_view url) {
    return IniziaSenzaCaso(url, "https://");
}

// Where a redirect answer points: its "Location" header's value; empty when none.
std::string Destinazione(const std::vector<std::string>& intestazioni) {
    for (const std::string& riga : intestazioni) {
        if (!IniziaSenzaCaso(riga, "location:")) continue;
        std::string valore = riga.substr(9);
        while (!valore.empty() && (valore.front() == ' ' || valore.front() == '\t'))
            valore.erase(0, 1);
        return valore;
    }
    return {};
}

}  // namespace

bool IsHttpUrl(std::string_view url) {
    return IniziaSenzaCaso(url, "http://") || IniziaSenzaCaso(url, "https://");
}

// "%" passes unchanged, so a URL that is already escaped is not escaped twice. A blank becomes
// "%20" and byte 0xE0 becomes "%E0". The unsigned cast keeps bytes above 127 from giving a
// negative index into cifre.
std::string EscapeUrlBytes(std::string_view url) {
    static const char cifre[] = "0123456789ABCDEF";
    std::string r;
    r.reserve(url.size());
    for (char c : url) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) {
            r += '%';
            r += cifre[b >> 4];
            r += cifre[b & 15];
        } else {
            r += c;
        }
    }
    return r;
}

std::string SafeLocalName(std::string_view name, std::string_view fallback) {
    const std::size_t taglio = name.find_last_of("/\\");
    if (taglio != std::string_view::npos) name.remove_prefix(taglio + 1);
    std::string r;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) r += c;
    // Tested after the control characters are gone, since removing one can create "..": a dot,
    // byte 1 and a dot end up as "..", which gives the fallback.
    if (r.empty() || r == "." || r == "..") return std::string(fallback);
    return r;
}

std::string HttpDocumentName(std::string_view url) {
    const std::size_t fine = url.find_first_of("?#");
    if (fine != std::string_view::npos) url = url.substr(0, fine);
    const std::size_t schema = url.find("://");
    if (schema != std::string_view::npos) {
        url.remove_prefix(schema + 3);
        // The host alone names no document.
        const std::size_t barra = url.find('/');
        url = barra == std::string_view::npos ? std::string_view{} : url.substr(barra);
    }
    return SafeLocalName(url, "index.htm");
}

// Applies to requests that start afterwards; a running one already works on its own copy of the
// path.
void SetHttpAuthorityFile(const std::string& path) {
    std::lock_guard<std::mutex> l(MutexAutorita());
    FileAutorita() = path;
}

// Callers must test Ok, not Status: a transfer cut short or a failed write can leave a 2xx status
// with Ok false. The document name comes from the URL asked for, not from a redirect's target.
THttpResult HttpGetToFile(const std::string& url, const std::string& folder,
                          const THttpOptions& options) {
    THttpResult esito;
    esito.DocumentName = HttpDocumentName(url);
    if (!IsHttpUrl(url)) {
        esito.Reason = "Protocollo non consentito (" + url.substr(0, url.find(':')) + ")";
        return esito;
    }
    InizializzaCurl();
    CURL* c = curl_easy_init();
    if (!c) {
        esito.Reason = "Richiesta non riuscita";
        return esito;
    }
    std::string autorita;
    {
        // Copied under the lock, so that the mutex is not held for the length of a transfer.
        std::lock_guard<std::mutex> l(MutexAutorita());
        autorita = FileAutorita();
    }
    Ricezione r;
    r.massimo = options.MaxBytes;
    r.interrompi = options.Interrompi;
    char errore[CURL_ERROR_SIZE] = {};
    const std::string indirizzo = EscapeUrlBytes(url);
    curl_easy_setopt(c, CURLOPT_URL, indirizzo.c_str());
    // Keeps curl from using signals for its time-outs, which is unsafe when requests run on
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errore);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request begun over https never goes on in clear: what a redirect to http would bring
    // (an update notice, a page) could have been changed on the way.
    const bool protetta = IsHttpsUrl(url);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protetta ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.TimeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.TimeoutMs);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host; VERIFYPEER alone checks only the
    // chain.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string autoritaSistema = SystemPath(autorita);
    if (!autorita.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, autoritaSistema.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, options.Agent.c_str());
    curl_slist* righe = nullptr;
    const std::string accetta = "Accept: " + options.Accept;
    righe = curl_slist_append(righe, accetta.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, righe);
    if (options.Http10)
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // An empty proxy also keeps the environment's proxy variables out.
    curl_easy_setopt(c, CURLOPT_PROXY, options.ProxyAddress.c_str());
    if (!options.ProxyAddress.empty()) {
        // An empty or non-numeric port gives 0 and is not set; a port written in ProxyAddress, or
        // else curl's default, then applies.
        const long porta = std::atol(options.ProxyPort.c_str());
        if (porta > 0) curl_easy_setopt(c, CURLOPT_PROXYPORT, porta);
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Scrivi);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Intestazione);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r);
    if (options.Interrompi) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Avanzamento);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &r);
        // Curl leaves progress reports off by default; without this line Avanzamento would never
        // be called.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode codice = curl_easy_perform(c);
    long stato = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &stato);
    // Curl does not copy the header list, so it can be freed only once the transfer is over; the
    // status likewise has to be read before the handle is cleaned up.
    curl_slist_free_all(righe);
    curl_easy_cleanup(c);

    esito.Status = r.stato ? r.stato : static_cast<int>(stato);
    esito.Headers = std::move(r.intestazioni);
    if (codice != CURLE_OK) {
        const std::string destinazione = Destinazione(esito.Headers);
        if (codice == CURLE_UNSUPPORTED_PROTOCOL && protetta && !destinazione.empty() &&
            !IsHttpsUrl(destinazione))
            esito.Reason =
                "Reindirizzamento a un indirizzo non protetto rifiutato (" + destinazione + ")";
        else
            esito.Reason = TestoErrore(r.troppoGrande ? CURLE_WRITE_ERROR : codice, errore);
        return esito;
    }
    esito.Reason = r.motivo;
    // Curl counts a 404 or 500 as a completed transfer, so the status is checked here; the
    // server's reason text stays in Reason and the body is discarded.
    if (esito.Status < 200 || esito.Status > 299) return esito;
    esito.File = PathJoin(folder, esito.DocumentName);
    try {
        WriteFileAtomically(esito.File, r.corpo);
    } catch (const std::exception& e) {
        // A failed write is reported through the result instead of an exception, with File emptied
        // so that it never names a document that was not stored.
        esito.Reason = e.what();
        esito.File.clear();
        return esito;
    }
    esito.Ok = true;
    return esito;
}
