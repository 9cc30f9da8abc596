/*
 * Runs one job described by a properties file and turns its outcome into a result file, an error
 * file and an exit code. Esegui picks the role by the jar's file name and, for the archive and
 * mail role, the job by TIPO_FUNZIONE; the health-expense role is handed to EseguiSanita. Progress
 * goes through one Scambio object, and failures travel as exceptions up to Esegui. Sending and
 * reading are separate runs tied by a list file beside the result file: Invia appends which files
 * an archive carried and LeggiEsiti looks them up later, so both runs need FILE_SCAMBIO in the
 * same folder.
 */
#include "platform/fiscaltool/Strumento.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/fiscaltool/Posta.h"
#include "platform/fiscaltool/Sanita.h"
#include "platform/zip/Zip.h"

namespace fiscaltool {
namespace {

std::string Minuscolo(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // accented letters give where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Trims spaces and tabs only, so callers that read lines strip the carriage return themselves.
// Text made only of blanks gives an empty string.
std::string Pulisci(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t");
    std::size_t b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Splits at commas and semicolons alike, trims each piece and drops empty ones: "a; b,,c" gives a,
// b, c.
std::vector<std::string> Elenco(const std::string& testo) {
    std::vector<std::string> voci;
    std::size_t i = 0;
    // The bound includes size() so that text ending in a separator still gets its last, empty
    // piece, which is then dropped; substr at size() is valid. The loop ends because f becomes
    // size() and i moves one past it.
    while (i <= testo.size()) {
        std::size_t f = testo.find_first_of(",;", i);
        if (f == std::string::npos) f = testo.size();
        std::string v = Pulisci(testo.substr(i, f - i));
        if (!v.empty()) voci.push_back(v);
        i = f + 1;
    }
    return voci;
}

// Keeps the final slash, so a file name can be appended directly. A path without a slash gives an
// empty string, and the appended name is then relative to the current directory.
std::string Cartella(const std::string& percorso) {
    std::size_t s = percorso.rfind('/');
    return s == std::string::npos ? std::string() : percorso.substr(0, s + 1);
}

std::string NomeFile(const std::string& percorso) {
    std::size_t s = percorso.rfind('/');
    return s == std::string::npos ? percorso : percorso.substr(s + 1);
}

// The result file, written line by line and flushed to disk after each block, so what a
// failed run reported stays reported.
class Scambio {
public:
    explicit Scambio(const std::string& percorso) {
        if (percorso.empty()) return;
        // Opening truncates what an earlier run left, and mode 0600 lets only the owner read a
        // newly created file. A failed open does not throw; Esegui asks Aperto and raises the
        // error itself.
        fd_ = ::open(SystemPath(percorso).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ~Scambio() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would share the descriptor and close it twice.
    Scambio(const Scambio&) = delete;
    Scambio& operator=(const Scambio&) = delete;
    bool Aperto() const { return fd_ >= 0; }
    // The lines are joined before writing, so a block costs one flush however many lines it has.
    void Righe(const std::vector<std::string>& righe) {
        std::string testo;
        for (const std::string& r : righe) testo += r + "\r\n";
        Scrivi(testo);
    }
    void Riga(const std::string& r) { Righe({r}); }

private:
    void Scrivi(const std::string& testo) {
        if (fd_ < 0) return;
        std::size_t fatto = 0;
        // write may take fewer bytes than asked, so the loop resumes from the count already
        // written.
        while (fatto < testo.size()) {
            ssize_t n = ::write(fd_, testo.data() + fatto, testo.size() - fatto);
            if (n <= 0) throw Errore{ErroreInterno, "Impossibile scrivere il file dei risultati."};
            fatto += static_cast<std::size_t>(n);
        }
        ::fsync(fd_);
    }
    int fd_ = -1;
};

// Turns any write failure into an Errore that names the path; otherwise Esegui would report it as
// an internal error with another exit code.
void ScriviFile(const std::string& percorso, const std::string& dati) {
    try {
        WriteFileAtomically(percorso, dati);
    } catch (const std::exception& e) {
        throw Errore{DatiErrati, "Impossibile scrivere il file " + percorso + "."};
    }
}

// A value made only of blanks counts as missing. The returned value is trimmed.
std::string Richiesto(const Proprieta& p, const char* chiave) {
    auto i = p.find(chiave);
    if (i == p.end() || Pulisci(i->second).empty())
        throw Errore{DatiErrati,
                     std::string("Manca il valore di ") + chiave + " nel file delle proprietà."};
    return Pulisci(i->second);
}

// A missing key and a blank value both give an empty string, so callers cannot tell them apart.
std::string Facoltativo(const Proprieta& p, const char* chiave) {
    auto i = p.find(chiave);
    return i == p.end() ? std::string() : Pulisci(i->second);
}

// The archive lists that function 4 keeps beside the result file.
std::string FileArchivi(const std::string& scambio) {
    return Cartella(scambio) + "FatturaFe_Archivi.txt";
}

std::vector<std::string> FileDellArchivio(const std::string& scambio, const std::string& archivio) {
    std::string testo = FileExists(FileArchivi(scambio)) ? ReadFileBytes(FileArchivi(scambio)) : "";
    std::vector<std::string> file;
    std::size_t i = 0;
    while (i < testo.size()) {
        std::size_t f = testo.find('\n', i);
        if (f == std::string::npos) f = testo.size();
        std::string riga = testo.substr(i, f - i);
        i = f + 1;
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        std::size_t uguale = riga.find('=');
        // There is no break on a match, so the last line for a name wins: after "a.zip=1.xml" and
        // "a.zip=2.xml" the answer is 2.xml, the latest sending. An empty result means the archive
        // is unknown.
        if (uguale != std::string::npos && Minuscolo(riga.substr(0, uguale)) == Minuscolo(archivio))
            file = Elenco(riga.substr(uguale + 1));
    }
    return file;
}

void RegistraArchivio(const std::string& scambio, const std::string& archivio,
                      const std::vector<std::string>& file) {
    // The whole list is read, extended and written back through the atomic write. A line looks
    // like "a.zip=1.xml.p7m,2.xml.p7m", the form FileDellArchivio splits again.
    std::string testo = FileExists(FileArchivi(scambio)) ? ReadFileBytes(FileArchivi(scambio)) : "";
    testo += archivio + "=";
    for (std::size_t i = 0; i < file.size(); ++i) testo += (i ? "," : "") + file[i];
    testo += "\r\n";
    ScriviFile(FileArchivi(scambio), testo);
}

// Functions 4 to 6: the files of the archive, signed or not, then the archive.
std::vector<std::string> Archivia(const Proprieta& p, const std::string& pin, bool firma,
                                  Scambio& scambio) {
    std::string ingresso = Richiesto(p, "FILE_INPUT");
    std::string uscita = Richiesto(p, "FILE_OUTPUT");
    std::vector<std::string> xml = FileXml(ingresso);
    if (xml.empty()) throw Errore{DatiErrati, "Nessun file XML da elaborare in " + ingresso + "."};
    // The certificate is required only when signing, so function 6 runs without LIBRARY_PATH.
    std::string certificato = firma ? Richiesto(p, "LIBRARY_PATH") : std::string();
    TZip zip;
    zip.FileName = uscita;
    zip.Overwrite = true;
    zip.Compression = TZipCompression::zcDeflateOrStore;
    std::vector<std::string> membri;
    for (const std::string& f : xml) {
        std::string dati;
        try {
            dati = ReadFileBytes(f);
        } catch (const std::exception&) {
            throw Errore{DatiErrati, "Impossibile leggere il file " + f + "."};
        }
        std::string nome = NomeFile(f);
        if (firma) {
            std::string firmato = FirmaCades(dati, certificato, pin);
            // The signed copy is also left beside its source, apart from the one that goes into
            // the archive.
            ScriviFile(f + ".p7m", firmato);
            nome += ".p7m";
            // From here dati holds what the archive must carry, signed or not, so the AddBytes
            // call below serves both cases. It must follow ScriviFile, because the move gives up
            // the content of firmato.
            dati = std::move(firmato);
            scambio.Riga("OK: File firmato: " + nome);
        }
        zip.AddBytes(nome, std::move(dati));
        membri.push_back(nome);
    }
    try {
        zip.Save();
    } catch (const std::exception&) {
        throw Errore{DatiErrati, "Impossibile scrivere l'archivio " + uscita + "."};
    }
    scambio.Riga("OK: Archivio: " + NomeFile(uscita));
    // These are the names as stored in the archive, with ".p7m" when signed; Invia records them
    // for the later lookup.
    return membri;
}

std::string DataRfc() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // UTC is used because the format ends in a fixed +0000. Time zero would give "Thu, 01 Jan 1970
    // 00:00:00 +0000".
    gmtime_r(&t, &tm);
    char testo[64];
    std::strftime(testo, sizeof testo, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return testo;
}

void Invia(const Proprieta& p, const std::string& password, const std::vector<std::string>& membri,
           Scambio& scambio) {
    Messaggio m;
    m.da = Richiesto(p, "FROM");
    m.a = Richiesto(p, "TO");
    m.cc = Facoltativo(p, "CC");
    m.oggetto = Facoltativo(p, "SUBJECT");
    m.corpo = Facoltativo(p, "BODY");
    // What is mailed comes from ATTACHMENTS alone; FILE_OUTPUT serves only to name the archive in
    // the list. The files are checked before InviaSmtp is called, so a missing one stops the run
    // with nothing sent.
    m.allegati = Elenco(Richiesto(p, "ATTACHMENTS"));
    for (const std::string& a : m.allegati)
        if (!FileExists(a)) throw Errore{DatiErrati, "L'allegato " + a + " non esiste."};
    Server s{Richiesto(p, "SERVER"), Facoltativo(p, "PORT"), Richiesto(p, "USERNAME"), password};
    std::vector<std::string> destinatari = {m.a};
    // A Cc entry equal to the To address, ignoring case, is left out of the delivery list so it is
    // not named twice. It still appears in the Cc header.
    for (const std::string& c : Elenco(m.cc))
        if (Minuscolo(c) != Minuscolo(m.a)) destinatari.push_back(c);
    // The right-hand side of the identifier is the sender's domain. Without an @, npos + 1 wraps
    // to 0 and the whole sender text is used.
    std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + "@" +
                     m.da.substr(m.da.find('@') + 1);
    InviaSmtp(s, m.da, destinatari, ComponiMessaggio(m, DataRfc(), id));
    scambio.Riga("OK: Mail inviata a: " + m.a);
    // Recorded after the sending, so an exception from InviaSmtp leaves no line for an archive
    // that did not go out.
    RegistraArchivio(Facoltativo(p, "FILE_SCAMBIO"), NomeFile(Richiesto(p, "FILE_OUTPUT")), membri);
}

std::string Esadecimale(const unsigned char* p, unsigned n) {
    static const char cifre[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        // High half first: byte 0x3f becomes "3f".
        s += cifre[p[i] >> 4];
        s += cifre[p[i] & 15];
    }
    return s;
}

// The file name of a kept mail: never anything the mailbox chose.
std::string NomeMail(const std::string& casella, const std::string& id) {
    // The mailbox name is part of the hash, so equal ids in two mailboxes get different files. The
    // result is 64 hexadecimal digits. Changing this formula would make mails already handled look
    // new.
    std::string chiave = casella + "\n" + id;
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(chiave.data(), chiave.size(), d, &n, EVP_sha256(), nullptr);
    return Esadecimale(d, n);
}

// Function 3.
void LeggiEsiti(const Proprieta& p, const std::string& password, Scambio& scambio) {
    std::string esiti = Richiesto(p, "DIR_ESITI");
    if (esiti.back() != '/') esiti += '/';
    std::vector<std::string> mittenti;
    for (const std::string& m : Elenco(Facoltativo(p, "SENDERS"))) mittenti.push_back(Minuscolo(m));
    // Without a sender list no mail could be accepted, so the run stops before the mailbox is
    // opened.
    if (mittenti.empty())
        throw Errore{DatiErrati,
                     "Non sono indicati i mittenti PEC del sistema di interscambio "
                     "(SENDERS)."};
    if (!ForceDirectories(esiti))
        throw Errore{DatiErrati, "Impossibile creare la cartella " + esiti + "."};
    std::string fileScambio = Facoltativo(p, "FILE_SCAMBIO");
    Server s{Richiesto(p, "SERVER"), Facoltativo(p, "PORT"), Richiesto(p, "USERNAME"), password};
    Casella casella(s);
    int lette = 0, nuove = 0;
    for (const Casella::Voce& v : casella.Elenco()) {
        std::string base = esiti + NomeMail(casella.Nome(), v.id);
        // Either file marks the mail as dealt with: ".eml" for one that was kept, ".ign" for one
        // that was skipped. This is what makes repeated runs pick up only new mail.
        if (FileExists(base + ".eml") || FileExists(base + ".ign")) continue;
        std::string mail;
        try {
            mail = casella.Scarica(v);
        } catch (const Errore& e) {
            // Only DatiErrati is treated as a problem of this single mail. Any other code ends the
            // run and leaves the mail unmarked, so the next run tries it again.
            if (e.codice != DatiErrati) throw;
            // Reported once: the mark keeps it from being fetched again.
            scambio.Riga("OK: Avviso: mail " + v.id + " della casella non letta: " + e.dettaglio);
            ScriviFile(base + ".ign", "");
            continue;
        }
        // Counts each downloaded mail, including those VerificaPec then refuses.
        ++lette;
        std::string contenuto, motivo;
        if (!VerificaPec(mail, mittenti, contenuto, motivo)) {
            // Not the exchange system's certified mail: listed with the reason, never
            // downloaded again, never kept.
            scambio.Riga("OK: Avviso: Mail ignorata \"" + OggettoMail(mail) + "\": " + motivo);
            ScriviFile(base + ".ign", "");
            continue;
        }
        // Only what the provider's signature covers is read.
        BloccoEsito blocco;
        std::vector<std::string> visti;
        bool notifica = LeggiNotifica(contenuto, blocco, visti);
        // A mail that passed the check but gives no notification or no reference adds nothing to
        // the results, yet it is still kept as ".eml" below.
        if (notifica && !blocco.riferimento.empty()) {
            std::vector<std::string> file = {blocco.riferimento};
            if (Minuscolo(blocco.riferimento).ends_with(".zip")) {
                // The archive's number is no file number: one report per file it carried.
                file = FileDellArchivio(fileScambio, blocco.riferimento);
                if (file.empty())
                    scambio.Riga("OK: Avviso: archivio sconosciuto " + blocco.riferimento);
            }
            // Each file gets its own copy of the block with only the reference replaced: an
            // archive recorded with two files yields two reports with the same outcome. They are
            // written in one call, while nuove grows by one per notification, not per file.
            std::vector<std::string> righe;
            for (const std::string& f : file) {
                BloccoEsito b = blocco;
                b.riferimento = f;
                std::vector<std::string> r = RigheBlocco(b);
                righe.insert(righe.end(), r.begin(), r.end());
            }
            scambio.Righe(righe);
            ++nuove;
        }
        // Kept only once its report is in the result file: a run that stops here loses none.
        ScriviFile(base + ".eml", mail);
    }
    scambio.Riga("OK: Mail lette: " + std::to_string(lette));
    scambio.Riga("OK: Notifiche: " + std::to_string(nuove));
}

// A failure to write here is swallowed, so it cannot replace the original error, whose code Esegui
// still returns.
void ScriviErrore(const std::string& percorso, const std::string& testo) {
    if (percorso.empty()) return;
    try {
        WriteFileAtomically(percorso, testo + "\r\n");
    } catch (const std::exception&) {
    }
}

}  // namespace

// Reads key=value lines. The key is trimmed but the value is kept as written, and Richiesto and
// Facoltativo trim it on reading. The split is at the first "=", so "A=b=c" gives the value "b=c";
// a repeated key keeps its last value.
Proprieta LeggiProprieta(const std::string& testo) {
    Proprieta p;
    std::size_t i = 0;
    while (i < testo.size()) {
        std::size_t f = testo.find('\n', i);
        if (f == std::string::npos) f = testo.size();
        std::string riga = testo.substr(i, f - i);
        i = f + 1;
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        std::size_t uguale = riga.find('=');
        // Lines without "=" are skipped silently, and "#" marks a comment only in the first
        // column.
        if (uguale == std::string::npos || riga[0] == '#') continue;
        p[Pulisci(riga.substr(0, uguale))] = riga.substr(uguale + 1);
    }
    return p;
}

// Accepts a single file or a folder. A missing path or another extension gives an empty list
// rather than an error; Archivia raises the error.
std::vector<std::string> FileXml(const std::string& ingresso) {
    std::vector<std::string> file;
    if (!DirectoryExists(ingresso)) {
        if (FileExists(ingresso) && Minuscolo(ingresso).ends_with(".xml")) file.push_back(ingresso);
        return file;
    }
    std::string cartella = ingresso.back() == '/' ? ingresso : ingresso + "/";
    for (const std::string& nome : ListFolder(cartella, "*")) {
        // Reduced to the bare name, so the path built below is right whether or not the listing
        // includes the folder.
        std::string n = NomeFile(nome);
        if (Minuscolo(n).ends_with(".xml") && FileExists(cartella + n))
            file.push_back(cartella + n);
    }
    // Sorting fixes the order of the archive members whatever order the folder is listed in. It
    // compares bytes, so "B.xml" comes before "a.xml".
    std::sort(file.begin(), file.end());
    return file;
}

std::string ComponiMessaggio(const Messaggio& m, const std::string& dataRfc,
                             const std::string& id) {
    // A line break inside a value would end the header and let the rest be read as another header,
    // so each CR or LF becomes a space.
    auto senzaA_capo = [](std::string s) {
        for (char& c : s)
            if (c == '\r' || c == '\n') c = ' ';
        return s;
    };
    auto intestazione = [&](const std::string& testo) {
        bool ascii = std::all_of(testo.begin(), testo.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) return senzaA_capo(testo);
        // The bytes are labelled windows-1252 without conversion, so the text must already be in
        // that charset: byte E8 alone becomes "=?windows-1252?B?6A==?=". Base64 leaves no line
        // breaks, so senzaA_capo is not needed here.
        return "=?windows-1252?B?" + QByteArray::fromStdString(testo).toBase64().toStdString() +
               "?=";
    };
    auto base64 = [](const std::string& dati) {
        std::string b = QByteArray::fromStdString(dati).toBase64().toStdString(), out;
        // Mail limits encoded lines to 76 characters. 100 bytes become 136 characters, written as
        // lines of 76 and 60; empty data gives no line.
        for (std::size_t i = 0; i < b.size(); i += 76) out += b.substr(i, 76) + "\r\n";
        return out;
    };
    // The underscore is not in the Base64 alphabet, and the body and all attachments are Base64,
    // so the boundary cannot occur inside a part.
    std::string confine = "=_zv_" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    std::string t;
    t += "From: <" + senzaA_capo(m.da) + ">\r\n";
    t += "To: <" + senzaA_capo(m.a) + ">\r\n";
    if (!m.cc.empty()) t += "Cc: <" + senzaA_capo(m.cc) + ">\r\n";
    t += "Subject: " + intestazione(m.oggetto) + "\r\n";
    t += "Date: " + dataRfc + "\r\n";
    t += "Message-ID: <" + id + ">\r\n";
    t += "MIME-Version: 1.0\r\n";
    t += "Content-Type: multipart/mixed; boundary=\"" + confine + "\"\r\n\r\n";
    t += "--" + confine + "\r\n";
    t += "Content-Type: text/plain; charset=windows-1252\r\n";
    t += "Content-Transfer-Encoding: base64\r\n\r\n";
    t += base64(m.corpo);
    for (const std::string& a : m.allegati) {
        // Only the bare name goes into the mail, so the sender's folders are not disclosed.
        std::string nome = intestazione(NomeFile(a));
        t += "--" + confine + "\r\n";
        t += "Content-Type: application/octet-stream; name=\"" + nome + "\"\r\n";
        t += "Content-Transfer-Encoding: base64\r\n";
        t += "Content-Disposition: attachment; filename=\"" + nome + "\"\r\n\r\n";
        t += base64(ReadFileBytes(a));
    }
    t += "--" + confine + "--\r\n";
    return t;
}

int Esegui(const Avvio& avvio) {
    std::string errore;
    Proprieta p;
    try {
        // FILE_ERRORE is itself a property, so if this read fails there is no error file to write
        // and the message goes to stderr only.
        p = LeggiProprieta(ReadFileBytes(avvio.proprieta));
    } catch (const std::exception&) {
        std::fprintf(stderr, "Impossibile leggere il file delle proprietà %s\n",
                     avvio.proprieta.c_str());
        return DatiErrati;
    }
    std::string fileErrore = Facoltativo(p, "FILE_ERRORE");
    // A detail left by an earlier run must never pass for this one's.
    if (!fileErrore.empty()) DeleteFile(fileErrore);
    try {
        // Built inside the try so that it is closed on every way out. A failed open is raised
        // further down, where the message can still reach the error file.
        Scambio scambio(Facoltativo(p, "FILE_SCAMBIO"));
        std::string jar = Minuscolo(NomeFile(avvio.jar));
        if (jar == "calvora.jar") {
            if (!scambio.Aperto())
                throw Errore{DatiErrati,
                             "Impossibile scrivere il file dei risultati (FILE_SCAMBIO)."};
            scambio.Riga("OK: Funzione: " + Facoltativo(p, "TIPO_FUNZIONE"));
            scambio.Riga("OK: Ambiente: " + Facoltativo(p, "AMBIENTE"));
            // The inner handler adds the failure to the result file and rethrows, so the outer one
            // still writes the error file and returns the code. The other role has no such step:
            // its failures appear only in the error file and on stderr.
            try {
                EseguiSanita(p, Cartella(avvio.jar), Cartella(avvio.proprieta),
                             [&scambio](const std::vector<std::string>& r) { scambio.Righe(r); });
            } catch (const Errore& e) {
                // The result file is the log the program offers: the failure is read there.
                scambio.Riga("ERRORE: " + e.dettaglio);
                throw;
            }
            scambio.Riga("OK: Esito: operazione completata");
            return Successo;
        }
        if (jar != "brixel.jar")
            throw Errore{DatiErrati, "Strumento sconosciuto: " + NomeFile(avvio.jar) + "."};
        if (!scambio.Aperto())
            throw Errore{DatiErrati, "Impossibile scrivere il file dei risultati (FILE_SCAMBIO)."};
        std::string funzione = Facoltativo(p, "TIPO_FUNZIONE");
        scambio.Riga("OK: Funzione: " + funzione);
        scambio.Riga("OK: Ambiente: " + Facoltativo(p, "AMBIENTE"));
        if (funzione == "3") {
            LeggiEsiti(p, avvio.password, scambio);
        } else if (funzione == "4") {
            // Archivia is an argument, so it finishes before Invia starts: ATTACHMENTS may name
            // the archive just written, and a failed signature means nothing is sent.
            Invia(p, avvio.password, Archivia(p, avvio.pin, true, scambio), scambio);
        } else if (funzione == "5") {
            Archivia(p, avvio.pin, true, scambio);
        } else if (funzione == "6") {
            Archivia(p, avvio.pin, false, scambio);
        } else {
            throw Errore{DatiErrati, "Funzione non prevista: " + funzione + "."};
        }
        scambio.Riga("OK: Esito: operazione completata");
        return Successo;
    } catch (const Errore& e) {
        ScriviErrore(fileErrore, e.dettaglio);
        std::fprintf(stderr, "%s\n", e.dettaglio.c_str());
        // The code carried by the Errore becomes the result of the run; any other exception is
        // reported as ErroreInterno below.
        return e.codice;
    } catch (const std::exception& e) {
        ScriviErrore(fileErrore, std::string("Errore interno: ") + e.what());
        return ErroreInterno;
    }
}

}  // namespace fiscaltool
