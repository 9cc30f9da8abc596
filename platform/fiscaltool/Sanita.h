// The health-expense role of the stand-in tool ("Calvora.jar"), TIPO_FUNZIONE 1 to 7:
//   1  encrypts every cfProprietario and cfCittadino of XML_PATH_INPUT with the RSA key of the
//   service certificate
//      CERT_PATH (PKCS#1 v1.5, Base64 on one line) into XML_PATH_OUTPUT;
//   2  does the same, stores the encrypted file alone in the archive ZIP_PATH and sends it
//      with SISTEMATS_UTENTE, SISTEMATS_PASSWORD and the encrypted SISTEMATS_PINCODE; then
//      "Esito Webservice", "Descrizione esito webservice", "IdErrore", "Protocollo" and
//      "Data accoglienza" (dd-mm-yyyy hh:nn:ss);
//   3  checks whether the service's TLS certificate is trusted ("EsitoCert": 0 trusted,
//      1 not reachable, 2 not registered);
//   4  registers the certificate the service presents in the tool's own trust file, then
//      checks again;
//   5  the outcome of the sending PROTOCOLLO with its positive blocks ("Esiti Positivi",
//      "Esito Positivo <i>" ... "Fine Esito Positivo <i>");
//   6  the PDF receipt of PROTOCOLLO into OUTPUT_PATH;
//   7  the CSV error detail of PROTOCOLLO: the service's archive is unpacked into
//      OUTPUT_PATH + ".unzip" and its CSV copied to OUTPUT_PATH.
//
// The service speaks SOAP 1.1 over HTTPS with HTTP basic authentication. Its addresses are in
// the tool's own settings file "Calvora.conf" beside the jar: keys TEST.INVIO, TEST.ESITO,
// TEST.RICEVUTA, TEST.DETTAGLIO and the same with PRODUZIONE, which is used only when the run
// says AMBIENTE=PRODUZIONE. The peer is always verified, against the system's authorities (or
// ZV_FISCALTOOL_CAFILE) and the certificates registered by function 4; answers are bounded in
// size, parsed without DTD or entities, and no name from an answer becomes a path.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/fiscaltool/Strumento.h"

namespace fiscaltool {

// Runs one function; every result line goes through `scrivi` as soon as it is known. The
// properties file's folder holds the trust file. Raises Errore.
void EseguiSanita(const Proprieta& p, const std::string& cartellaJar,
                  const std::string& cartellaPrivata,
                  const std::function<void(const std::vector<std::string>&)>& scrivi);

// --- pieces, public for their tests ---

// The RSA encryption of the service (PKCS#1 v1.5 with the public key of the certificate, PEM
// or DER), in Base64 without line breaks. Raises Errore CertificatoOPin for an unreadable
// certificate.
std::string CifraRsa(const std::string& dati, const std::string& certificato);
// The XML text with every cfProprietario and cfCittadino value encrypted; the number of
// values in `quanti`.
std::string CifraCodiciFiscali(const std::string& xml, const std::string& certificato,
                               int* quanti = nullptr);

// The service addresses of the environment ("INVIO", "ESITO", "RICEVUTA", "DETTAGLIO").
std::map<std::string, std::string> IndirizziServizio(const std::string& fileImpostazioni,
                                                     bool produzione);

// The elements of an answer: the text of each leaf by its local name (the first wins), and the
// leaves of every repeated block named `blocco`, in order.
struct RispostaSoap {
    std::map<std::string, std::string> campi;
    std::vector<std::vector<std::pair<std::string, std::string>>> blocchi;
};
// Raises Errore DatiErrati for text that is not sound XML or holds a DTD.
RispostaSoap LeggiRispostaSoap(const std::string& xml, const std::string& blocco);

}  // namespace fiscaltool
