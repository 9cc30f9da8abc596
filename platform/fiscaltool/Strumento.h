// Our stand-in for the two outside fiscal tools the program starts through "java -jar": it
// speaks the tools' side of the protocol. The program runs
//     java -jar <folder>/Brixel.jar <properties> <password> <PIN>
// and reads the exit code (100 success only), the result file FILE_SCAMBIO ("OK: " lines, the
// ANSI code page) and, after a failure, the Italian detail in FILE_ERRORE. The role comes from
// the jar's file name; the health-expense role ("Calvora.jar", run with the properties file
// alone) is described in Sanita.h, and writes a failure's detail into FILE_SCAMBIO as an
// "ERRORE: " line.
//
// Electronic-invoice functions ("TIPO_FUNZIONE"):
//   3  reads the exchange system's answers from the PEC mailbox (POP3 over TLS, or IMAP when
//      SERVER is an "imaps://" address) and writes their report blocks;
//   4  signs every XML file of FILE_INPUT (CAdES-BES, SHA-256, "<name>.xml.p7m" in DER, beside
//      the XML), archives the signed files into FILE_OUTPUT (ZIP) and mails the archive by SMTP
//      over TLS (TLS from the start on port 465, STARTTLS required on any other);
//   5  signs and archives;
//   6  archives the plain XML files.
// The signing certificate and key are the PKCS#12 file LIBRARY_PATH, opened with the PIN.
//
// Outside input is handled as such: TLS peers are always verified (ZV_FISCALTOOL_CAFILE may
// name the CA bundle to trust instead of the system's), network steps have time-outs, mails are
// size-bounded and saved under names of our own (a hash of the mailbox's message id), attachment
// names never become paths, and XML is parsed without DTD, entities or network. The PIN and the
// password never reach a file or the log.
//
// Files the tool keeps beside FILE_SCAMBIO: "FatturaFe_Archivi.txt", one line per archive sent
// by function 4, "<archive name>=<file>,<file>...", so that a notice naming an archive is
// reported once per invoice file it carried.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fiscaltool {

enum Codice : int {
    Successo = 100,
    ErroreInterno = 1,
    DatiErrati = 2,
    CertificatoOPin = 3,
    ErroreRete = 4,
    RifiutoServer = 5,
};

// A failure of a function: its exit code and the Italian detail for FILE_ERRORE.
struct Errore {
    int codice;
    std::string dettaglio;
};

// "key=value" lines (CR LF or LF); a key's last line wins; keys compared exactly.
using Proprieta = std::map<std::string, std::string>;
Proprieta LeggiProprieta(const std::string& testo);

// What the command line gave: the jar, the properties file, password and PIN.
struct Avvio {
    std::string jar;
    std::string proprieta;
    std::string password;
    std::string pin;
};

// Runs the tool for a parsed command line; returns the exit code. Never raises.
int Esegui(const Avvio& avvio);

// --- pieces, public for their tests ---

// The XML files of a folder (or the one file named), sorted by name.
std::vector<std::string> FileXml(const std::string& ingresso);

// Signs `contenuto` as an attached CAdES-BES signature with the key and certificate of the
// PKCS#12 file; answers the DER bytes. Raises Errore (CertificatoOPin for a wrong PIN or an
// unreadable certificate).
std::string FirmaCades(const std::string& contenuto, const std::string& p12,
                       const std::string& pin);

// The mail that carries the archive: headers, a text part and the attachments in base64.
struct Messaggio {
    std::string da, a, cc, oggetto, corpo;
    std::vector<std::string> allegati;
};
std::string ComponiMessaggio(const Messaggio& m, const std::string& dataRfc, const std::string& id);

// One report block of the result file.
struct BloccoEsito {
    std::string riferimento;
    std::string descrizione;
    struct Err {
        std::string codice, descrizione, suggerimento;
    };
    std::vector<Err> errori;
};
// The notice of the exchange system inside a PEC mail (the XML in "postacert.eml"), or none
// when the mail carries no notice. `mittente` gets the sender addresses seen (envelope From,
// Reply-To and the inner message's From), lower case.
bool LeggiNotifica(const std::string& mail, BloccoEsito& blocco,
                   std::vector<std::string>& mittenti);
// Whether a mail is certified mail from the exchange system: the provider's transport header,
// its S/MIME signature verifying against the trust store, and a "daticert.xml" of a certified
// message inside the signed content whose sender is one of `mittenti` (lower case). A From or
// Reply-To is never taken for the sender. `contenuto` gets the signed content, `motivo` what
// was wrong (ANSI text) when the answer is false.
bool VerificaPec(const std::string& mail, const std::vector<std::string>& mittenti,
                 std::string& contenuto, std::string& motivo);
// The mail's subject as a result-file text.
std::string OggettoMail(const std::string& mail);
// The result-file lines of a block.
std::vector<std::string> RigheBlocco(const BloccoEsito& b);

// The address inside a header value ("Nome <a@b>" or "a@b"), lower case.
std::string Indirizzo(const std::string& valore);

}  // namespace fiscaltool
