// The work of the mail library "vmime.so" without its export: reading the message file,
// composing the MIME message and sending it by SMTP over TLS through libvmime, with the
// certificate rule of VmimeExports.h. The export (Exports.cpp) is Invia with the system's
// roots; tests call Invia directly with roots of their own and short time-outs.
//
// Everything runs on the calling thread; no state is kept between calls. Texts in and out are
// Windows-1252. The password is only handed to the SMTP authentication: it is never traced,
// and every error text is cleaned of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dynlib/VmimeExports.h"

namespace vmimemail {

// What the library trusts besides the remembered certificate.
struct TOpzioniCore {
    // The system's roots (as GnuTLS finds them).
    bool RadiciSistema = true;
    // PEM files of further trusted roots.
    std::vector<std::string> RadiciAggiunte;
    // The ports that speak TLS from the first byte (tests add the port of their own server).
    std::vector<int> PorteTlsImplicito = {465};
    // Seconds without progress before the time-out callback; 0 or below: the record's word.
    int TimeoutSecondi = 0;
};

// The header lines of the message file and its body, as written (Windows-1252).
struct TMessaggioLetto {
    std::string From, ReplyTo, To, Cc, Bcc, Subject;
    // The lines after the first empty line, joined with CR LF.
    std::string Testo;
};

// Reads the message file: header lines "Name: value" up to the first empty line (names
// without regard to case; lines of other names are ignored), then the body. Raises
// std::runtime_error with an Italian text when the file cannot be read.
TMessaggioLetto LeggiFileMessaggio(const std::string& percorso);

// The addresses of a typed list, split at "," and ";", trimmed, empty pieces dropped.
std::vector<std::string> DividiIndirizzi(std::string_view testo);

// The port of the "PortaSMTP" text: a number from 1 to 65535, or a service name ("smtp" 25,
// "submission" 587, "smtps" 465, others from the system's services list); empty is "smtp".
// `tlsImplicito` is true for 465 (TLS from the start). False with an Italian `errore` for
// anything else.
bool RisolviPorta(std::string_view testo, int& porta, bool& tlsImplicito, std::string& errore);

// Sends the mail described by `mail` (see VmimeExports.h) and returns the error text, empty on
// success. Never raises.
std::string Invia(const StructSendMail& mail, const std::string& certificatoRicordato,
                  const std::string& certificatoTemporaneo, TVerificaCertificatoFn verifica,
                  TAvanzamentoFn avanzamento, TTimeoutFn timeout, void* contesto,
                  const TOpzioniCore& opzioni);

}  // namespace vmimemail
