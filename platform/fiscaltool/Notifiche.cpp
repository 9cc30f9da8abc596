// The exchange system's notices as they arrive by PEC: the provider's envelope (a multipart
// message with the text, "daticert.xml" and the original message "postacert.eml"), inside it
// the exchange system's message with the notice as an XML attachment. The walk is bounded in
// depth and in parts; the XML is read with no DTD and no entity allowed.
#include <QByteArray>
#include <QXmlStreamReader>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "platform/base/Codec.h"
#include "platform/fiscaltool/Strumento.h"

namespace fiscaltool {
namespace {

// Depth counts from 0 and 8 is still walked, so nine levels are read. Cammina and CercaBusta share
// this limit.
constexpr int ProfonditaMassima = 8;
// Used twice: for all parts visited in one Cammina walk and for the parts cut from a single
// multipart body.
constexpr int PartiMassime = 200;

std::string Minuscolo(std::string s) {
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 0x7F can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Pulisci(std::string s) {
    std::size_t a = s.find_first_not_of(" \t\r\n");
    std::size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// One message or body part, split into headers and a body that is still transfer-encoded. Headers
// keep their order and their duplicates.
struct Parte {
    std::vector<std::pair<std::string, std::string>> intestazioni;  // name lower case
    std::string corpo;

    // Returns the first header of that name, or an empty text. The name must be passed in lower
    // case, as Dividi stores it.
    std::string Intestazione(const std::string& nome) const {
        for (const auto& [n, v] : intestazioni)
            if (n == nome) return v;
        return {};
    }
};

// Splits at the first blank line and unfolds the headers. Without a blank line the whole text
// counts as headers and the body is empty.
Parte Dividi(const std::string& testo) {
    Parte p;
    std::size_t fine = testo.find("\r\n\r\n");
    std::size_t salto = 4;
    std::size_t lf = testo.find("\n\n");
    // Accepts both line-end styles, whichever blank line comes first. In "A: 1\n\nx\r\n\r\ny" the
    // positions are 4 and 7, so the body starts at 6 with "x" and the later blank line stays in
    // it.
    if (lf != std::string::npos && (fine == std::string::npos || lf < fine)) {
        fine = lf;
        salto = 2;
    }
    std::string testa = fine == std::string::npos ? testo : testo.substr(0, fine);
    p.corpo = fine == std::string::npos ? std::string() : testo.substr(fine + salto);
    std::string riga, nome, valore;
    // Stores the header being collected. It runs at the next header line and once after the loop,
    // because a header is complete only when no continuation follows.
    auto chiudi = [&] {
        if (!nome.empty()) p.intestazioni.emplace_back(Minuscolo(nome), Pulisci(valore));
        nome.clear();
        valore.clear();
    };
    std::size_t i = 0;
    // After a final newline i equals the size; that pass sees an empty line and moves i past the
    // end.
    while (i <= testa.size()) {
        std::size_t e = testa.find('\n', i);
        if (e == std::string::npos) e = testa.size();
        riga = testa.substr(i, e - i);
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        i = e + 1;
        if (riga.empty()) continue;
        // A line starting with a blank or tab continues the previous header and is joined with a
        // single space.
        if (riga[0] == ' ' || riga[0] == '\t') {
            valore += " " + Pulisci(riga);
            continue;
        }
        chiudi();
        std::size_t due = riga.find(':');
        // A line without a colon is skipped. Its continuations gather in valore, but chiudi drops
        // them because nome is empty.
        if (due == std::string::npos) continue;
        nome = riga.substr(0, due);
        valore = riga.substr(due + 1);
    }
    chiudi();
    return p;
}

// The value of a parameter of a structured header ("boundary", "name", "filename").
std::string Parametro(const std::string& valore, const std::string& nome) {
    // The search runs on a lower-case copy, while the value is cut from the original, since a
    // boundary is case-sensitive. Lowering works byte by byte, so positions agree in both. The
    // parameter name must be given in lower case.
    std::string basso = Minuscolo(valore);
    std::size_t i = 0;
    while ((i = basso.find(nome, i)) != std::string::npos) {
        // A separator must stand before the name, so asking for "name" does not match the end of
        // "filename".
        bool inizio = i == 0 || basso[i - 1] == ';' || basso[i - 1] == ' ' || basso[i - 1] == '\t';
        std::size_t j = i + nome.size();
        while (j < basso.size() && basso[j] == ' ') ++j;
        if (inizio && j < basso.size() && basso[j] == '=') {
            ++j;
            while (j < valore.size() && valore[j] == ' ') ++j;
            // A quoted value runs to the next quote and may contain semicolons; without a closing
            // quote it takes the rest. Backslash escapes are not interpreted.
            if (j < valore.size() && valore[j] == '"') {
                std::size_t k = valore.find('"', j + 1);
                return valore.substr(j + 1, k == std::string::npos ? std::string::npos : k - j - 1);
            }
            std::size_t k = valore.find(';', j);
            return Pulisci(valore.substr(j, k == std::string::npos ? std::string::npos : k - j));
        }
        // A rejected hit is passed over and the search resumes behind it.
        i = j;
    }
    return {};
}

// Undoes base64 or quoted-printable; a body with any other encoding, or none, is returned as it
// stands.
std::string Decodifica(const Parte& p) {
    std::string cte = Minuscolo(p.Intestazione("content-transfer-encoding"));
    if (cte == "base64") {
        // Qt skips characters outside the base64 alphabet by default, so the line breaks in the
        // body do no harm.
        QByteArray b = QByteArray::fromBase64(QByteArray::fromStdString(p.corpo));
        return b.toStdString();
    }
    if (cte == "quoted-printable") {
        std::string out;
        const std::string& s = p.corpo;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '=') {
                out += s[i];
            } else if (i + 1 < s.size() && (s[i + 1] == '\r' || s[i + 1] == '\n')) {
                // A "=" at the end of a line is a soft break: it vanishes with the line end. The
                // loop's own increment steps over the last skipped character.
                i += (s[i + 1] == '\r' && i + 2 < s.size() && s[i + 2] == '\n') ? 2 : 1;
            } else if (i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
                // Two hex digits make one byte: "=E8" becomes 0xE8. The digits were tested above,
                // so stoi cannot throw.
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                // A "=" that starts no valid sequence is kept literally.
                out += s[i];
            }
        }
        return out;
    }
    return p.corpo;
}

struct Allegato {
    std::string nome;
    std::string dati;
};

// Shared by the whole recursion of Cammina: the count of visited parts, the candidate XML
// attachments and the sender addresses, both in the order met.
struct Visita {
    int parti = 0;
    std::vector<Allegato> xml;
    std::vector<std::string> mittenti;
};

// The file name of the disposition wins over the name in the content type.
std::string NomeParte(const Parte& p) {
    std::string nome = Parametro(p.Intestazione("content-disposition"), "filename");
    return nome.empty() ? Parametro(p.Intestazione("content-type"), "name") : nome;
}

// The parts of a multipart body, in order; none for any other part.
std::vector<std::string> Sottoparti(const Parte& p) {
    std::vector<std::string> parti;
    if (Minuscolo(p.Intestazione("content-type")).rfind("multipart/", 0) != 0) return parti;
    std::string confine = Parametro(p.Intestazione("content-type"), "boundary");
    if (confine.empty()) return parti;
    std::string segno = "--" + confine;
    std::size_t i = p.corpo.find(segno);
    // At the top of each pass i stands on the delimiter that opens the next part.
    while (i != std::string::npos && parti.size() < PartiMassime) {
        std::size_t inizio = p.corpo.find('\n', i);
        if (inizio == std::string::npos) break;
        // Two more hyphens after the delimiter mark the end of the multipart; what follows is
        // ignored.
        if (p.corpo.compare(i + segno.size(), 2, "--") == 0) break;
        // Looking for the newline too accepts a delimiter only at the start of a line.
        std::size_t j = p.corpo.find("\n" + segno, inizio);
        std::string parte =
            p.corpo.substr(inizio + 1, j == std::string::npos ? std::string::npos : j - inizio - 1);
        // The line end before a delimiter belongs to the delimiter, so its carriage return is
        // removed from the part.
        if (!parte.empty() && parte.back() == '\r') parte.pop_back();
        parti.push_back(std::move(parte));
        // Skips the newline so that i points at the delimiter itself; with no further delimiter,
        // npos ends the loop.
        i = j == std::string::npos ? j : j + 1;
    }
    return parti;
}

// Walks a message depth first. With messaggio set, the text is a whole message and its From and
// Reply-To addresses are collected; the parts of a multipart are walked without it, so their
// headers add no senders.
void Cammina(const std::string& testo, int profondita, Visita& v, bool messaggio) {
    // Beyond either limit a part is silently left out. One that is too deep is not counted, as the
    // first test ends the condition.
    if (profondita > ProfonditaMassima || ++v.parti > PartiMassime) return;
    Parte p = Dividi(testo);
    if (messaggio) {
        for (const char* h : {"from", "reply-to"}) {
            std::string a = Indirizzo(p.Intestazione(h));
            if (!a.empty()) v.mittenti.push_back(a);
        }
    }
    std::string tipo = Minuscolo(p.Intestazione("content-type"));
    std::string nome = NomeParte(p);
    if (tipo.rfind("multipart/", 0) == 0) {
        for (const std::string& parte : Sottoparti(p)) Cammina(parte, profondita + 1, v, false);
        return;
    }
    // An attachment named "postacert.eml" is opened as a message whatever type it declares. It is
    // decoded first, because the inner message may itself be transfer-encoded.
    if (tipo.rfind("message/rfc822", 0) == 0 || Minuscolo(nome) == "postacert.eml") {
        Cammina(Decodifica(p), profondita + 1, v, true);
        return;
    }
    std::string basso = Minuscolo(nome);
    // The comparison ignores case, but the name is stored as written. A bare ".xml" is excluded,
    // and so is "daticert.xml", which is the provider's envelope and not a notice.
    if (basso.size() > 4 && basso.ends_with(".xml") && basso != "daticert.xml")
        v.xml.push_back({nome, Decodifica(p)});
}

// Text of a notice as a line of the result file: the ANSI code page, no line breaks.
std::string Riga(const QString& testo) {
    // simplified() already folds line breaks and runs of blanks into single spaces; the loop
    // replaces the control characters that remain.
    std::string s = Cp1252::FromQString(testo.simplified());
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return s;
}

// The root element's name selects the notice's description; a root not listed here makes LeggiXml
// refuse the XML.
const std::pair<const char*, const char*> Tipi[] = {
    {"RicevutaConsegna", "Ricevuta di consegna"},
    {"NotificaScarto", "Notifica di scarto"},
    {"NotificaMancataConsegna", "Notifica di mancata consegna"},
    {"NotificaEsito", "Notifica di esito committente"},
    {"NotificaDecorrenzaTermini", "Notifica di decorrenza termini"},
    {"AttestazioneTrasmissioneFattura",
     "Attestazione di avvenuta trasmissione della fattura con impossibilità di recapito"},
};

// Reads one notice; false when the XML is not one of the exchange system's notices.
bool LeggiXml(const std::string& xml, BloccoEsito& b) {
    QXmlStreamReader r(QByteArray::fromStdString(xml));
    // Names of the open elements, root first. It lets the same leaf name, such as "Descrizione",
    // be told apart by its parent.
    std::vector<QString> percorso;
    QString esito, descrizioneEsito;
    BloccoEsito::Err errore;
    bool trovato = false;
    while (!r.atEnd()) {
        QXmlStreamReader::TokenType t = r.readNext();
        // Entities predefined by XML arrive as ordinary characters and are not affected by this
        // refusal.
        if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference) return false;
        if (t == QXmlStreamReader::StartElement) {
            QString nome = r.name().toString();
            percorso.push_back(nome);
            // The name carries no namespace prefix, so the prefix a notice uses does not matter.
            if (percorso.size() == 1) {
                for (const auto& [radice, descrizione] : Tipi)
                    if (nome == QLatin1String(radice)) {
                        b.descrizione = descrizione;
                        trovato = true;
                    }
                if (!trovato) return false;
                continue;
            }
            // Each new error starts blank, or a missing field would keep the text of the error
            // before it.
            if (nome == u"Errore" && percorso.size() >= 2 &&
                percorso[percorso.size() - 2] == u"ListaErrori")
                errore = {};
            bool foglia = nome == u"NomeFile" || nome == u"Codice" || nome == u"Descrizione" ||
                          nome == u"Suggerimento" || nome == u"Esito";
            if (!foglia) continue;
            // Reads through the leaf's end tag, so the loop never sees that tag.
            QString testo = r.readElementText(QXmlStreamReader::IncludeChildElements);
            if (r.hasError()) return false;
            // The root was dealt with above, so the path holds at least two names here.
            const QString& padre = percorso[percorso.size() - 2];
            // Only a "NomeFile" directly below the root counts.
            if (nome == u"NomeFile" && percorso.size() == 2)
                b.riferimento = Riga(testo);
            else if (padre == u"Errore" && nome == u"Codice")
                errore.codice = Riga(testo);
            else if (padre == u"Errore" && nome == u"Descrizione")
                errore.descrizione = Riga(testo);
            else if (padre == u"Errore" && nome == u"Suggerimento")
                errore.suggerimento = Riga(testo);
            else if (padre == u"EsitoCommittente" && nome == u"Esito")
                esito = testo.trimmed();
            else if (padre == u"EsitoCommittente" && nome == u"Descrizione")
                descrizioneEsito = testo;
            // Stands in for the end tag that readElementText consumed; without it every later
            // parent would be wrong.
            percorso.pop_back();
        } else if (t == QXmlStreamReader::EndElement) {
            // An error is stored at its end tag, when all its fields have been read. This must
            // precede the pop, since the test needs the path.
            if (percorso.size() >= 2 && percorso.back() == u"Errore" &&
                percorso[percorso.size() - 2] == u"ListaErrori")
                b.errori.push_back(errore);
            if (!percorso.empty()) percorso.pop_back();
        }
    }
    // A fault late in the XML rejects the whole notice. The block may then be partly filled, so
    // the caller must discard it.
    if (r.hasError() || !trovato) return false;
    // The customer's refusal is no entry of "ListaErrori", so it is added as an error of its own,
    // with a standard text when the notice gives none. Any other outcome adds nothing.
    if (esito == u"EC02") {
        std::string d = Riga(descrizioneEsito);
        b.errori.push_back({"EC02", d.empty() ? "Fattura rifiutata dal committente" : d, ""});
    }
    return true;
}

// The content an S/MIME signature covers, when the signature verifies against the trust store
// (ZV_FISCALTOOL_CAFILE when set, else the system's) and its signer may sign mail.
bool ContenutoFirmato(const std::string& mail, std::string& contenuto) {
    using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
    Bio in(BIO_new_mem_buf(mail.data(), static_cast<int>(mail.size())), BIO_free);
    if (!in) return false;
    // Receives the separate content of a multipart/signed mail; it stays null when the signature
    // structure encloses its content.
    BIO* dati = nullptr;
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(SMIME_read_PKCS7(in.get(), &dati), PKCS7_free);
    Bio separati(dati, BIO_free);
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> fiducia(X509_STORE_new(),
                                                                    X509_STORE_free);
    Bio uscita(BIO_new(BIO_s_mem()), BIO_free);
    bool valida = p7 && fiducia && uscita;
    if (valida) {
        // An empty variable counts as unset. When set, the file replaces the system's store rather
        // than adding to it.
        const char* ca = std::getenv("ZV_FISCALTOOL_CAFILE");
        valida = ca && *ca ? X509_STORE_load_locations(fiducia.get(), ca, nullptr) == 1
                           : X509_STORE_set_default_paths(fiducia.get()) == 1;
    }
    // With no flags the signer's chain is checked as well as the signature, and the covered
    // content is written to uscita.
    valida = valida && PKCS7_verify(p7.get(), nullptr, fiducia.get(), dati, uscita.get(), 0) == 1;
    // A mail that does not verify is an ordinary outcome, so its errors must not linger in the
    // queue.
    ERR_clear_error();
    if (!valida) return false;
    char* byte = nullptr;
    const long n = BIO_get_mem_data(uscita.get(), &byte);
    // Copies the bytes while the BIO that owns them still lives.
    contenuto.assign(byte, static_cast<std::size_t>(n));
    return true;
}

// The transport envelope of the provider ("daticert.xml" beside the original message): its type
// and the certified sender.
struct Busta {
    // True only when the envelope was read without an XML error and names a sender.
    bool trovata = false;
    std::string tipo;
    std::string mittente;
};

void CercaBusta(const std::string& testo, int profondita, Busta& b) {
    // Once the envelope is found, the remaining parts are passed over.
    if (profondita > ProfonditaMassima || b.trovata) return;
    const Parte p = Dividi(testo);
    // The original message is the sender's: a "daticert.xml" inside it proves nothing.
    if (Minuscolo(p.Intestazione("content-type")).rfind("message/", 0) == 0) return;
    if (Minuscolo(NomeParte(p)) == "daticert.xml") {
        QXmlStreamReader r(QByteArray::fromStdString(Decodifica(p)));
        // True between the start and end of "intestazione"; a "mittente" elsewhere in the XML is
        // ignored.
        bool intestazione = false;
        while (!r.atEnd() && !r.hasError()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"postacert")
                b.tipo = r.attributes().value("tipo").toString().toStdString();
            else if (r.isStartElement() && r.name() == u"intestazione")
                intestazione = true;
            else if (r.isEndElement() && r.name() == u"intestazione")
                intestazione = false;
            else if (intestazione && r.isStartElement() && r.name() == u"mittente")
                b.mittente = Indirizzo(r.readElementText().toStdString());
        }
        // A broken envelope, or one without a sender, leaves this false, so the search goes on in
        // the parts that follow.
        b.trovata = !r.hasError() && !b.mittente.empty();
        return;
    }
    for (const std::string& parte : Sottoparti(p)) CercaBusta(parte, profondita + 1, b);
}

}  // namespace

// Checks in turn the transport header, the signature, the envelope's type and its sender; the
// first failure sets motivo and returns false. Callers must go by the result, because contenuto is
// already filled when a check after the signature fails.
bool VerificaPec(const std::string& mail, const std::vector<std::string>& mittenti,
                 std::string& contenuto, std::string& motivo) {
    if (Minuscolo(Dividi(mail).Intestazione("x-trasporto")) != "posta-certificata") {
        motivo = "non è posta certificata (manca X-Trasporto: posta-certificata)";
        return false;
    }
    if (!ContenutoFirmato(mail, contenuto)) {
        motivo =
            "la firma S/MIME del gestore manca, non è valida o non è di un'autorità "
            "fidata";
        return false;
    }
    Busta b;
    // Searches the content the signature covers and not the mail as received, so nothing outside
    // the signature can supply the envelope.
    CercaBusta(contenuto, 0, b);
    if (!b.trovata) {
        motivo = "manca la busta di trasporto (daticert.xml)";
        return false;
    }
    if (b.tipo != "posta-certificata") {
        motivo = "la busta di trasporto è di tipo \"" + b.tipo + "\", non un messaggio";
        return false;
    }
    // The comparison is exact and Indirizzo has lowered the certified sender, so the addresses in
    // mittenti must be lower case.
    if (std::find(mittenti.begin(), mittenti.end(), b.mittente) == mittenti.end()) {
        motivo = "il mittente certificato " + b.mittente + " non è tra i mittenti PEC dello SdI";
        return false;
    }
    return true;
}

std::string OggettoMail(const std::string& mail) {
    // Limited to 200 bytes as they stand in the header; encoded words are not decoded.
    std::string s = Dividi(mail).Intestazione("subject").substr(0, 200);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return s;
}

// Takes what stands in the last pair of angle brackets, or the whole value when there is none,
// then trims and lowers it. Without an "@" the result is empty, which callers treat as no address.
std::string Indirizzo(const std::string& valore) {
    std::size_t a = valore.rfind('<');
    std::size_t b = a == std::string::npos ? std::string::npos : valore.find('>', a);
    std::string s =
        a != std::string::npos && b != std::string::npos ? valore.substr(a + 1, b - a - 1) : valore;
    s = Minuscolo(Pulisci(s));
    return s.find('@') == std::string::npos ? std::string() : s;
}

bool LeggiNotifica(const std::string& mail, BloccoEsito& blocco,
                   std::vector<std::string>& mittenti) {
    Visita v;
    Cammina(mail, 0, v, true);
    // Handed over even when no notice is found and the result is false.
    mittenti = v.mittenti;
    for (const Allegato& a : v.xml) {
        // A fresh block for each attachment keeps the remains of a refused XML out of the next.
        // The first notice that reads wins, and blocco stays untouched if none does.
        BloccoEsito b;
        if (LeggiXml(a.dati, b)) {
            blocco = b;
            return true;
        }
    }
    return false;
}

// Writes the block as lines with fixed prefixes. Without errors that makes four lines; an error
// with only a code adds three.
std::vector<std::string> RigheBlocco(const BloccoEsito& b) {
    std::vector<std::string> righe = {"OK: Inizio Verifica Esito: BEGIN",
                                      "OK: Riferimento File: " + b.riferimento,
                                      "OK: Descrizione: " + b.descrizione};
    for (const BloccoEsito::Err& e : b.errori) {
        righe.push_back("OK: Inizio Errore: BEGIN");
        // An empty value would leave the reader's previous text in place: leave the line out.
        if (!e.codice.empty()) righe.push_back("OK: Errore: " + e.codice);
        // The prefix is the same as for the notice's own description; only the position between
        // the error's BEGIN and END lines tells them apart.
        if (!e.descrizione.empty()) righe.push_back("OK: Descrizione: " + e.descrizione);
        if (!e.suggerimento.empty()) righe.push_back("OK: Suggerimento: " + e.suggerimento);
        righe.push_back("OK: Fine Errore: END");
    }
    righe.push_back("OK: Fine Verifica Esito: END");
    return righe;
}

}  // namespace fiscaltool
