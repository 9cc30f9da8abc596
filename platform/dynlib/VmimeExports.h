// The one function of the outside mail library "vmime.dll" (libs/vmime), as the program and the
// support-contact program look it up by name (DynamicLibrary::Function). It is a C++ function in
// the global namespace, so its export name is the mangled one below; everything it takes is a
// plain type with the native widths.
//
// StructSendMail, word by word (the words are the fields in this order):
//    0  Server          SMTP server host name
//    1  Porta           the "EMail"/"PortaSMTP" text: a number or a service name ("smtp" 25,
//                       "submission" 587, "smtps" 465, others from the system's services);
//                       465 and "smtps" are TLS from the start, every other port must offer
//                       STARTTLS. Empty or null means "smtp".
//    2  FileMessaggio   path of the message file (TStrutturaMail::ScriviIntestazione)
//    3  (not used)
//    4  Utente          user name of the SMTP authentication
//    5  (not used)
//    6  Password        its password; never logged nor put in an error text
//    7  (not used)
//    8  Riservato       always -1
//    9  (not used)
//   10  Timeout         seconds without any progress before the time-out callback is asked
//   11  Allegati        the attachment records (null when there are none)
//   12  NumeroAllegati  their count
// Every text is Windows-1252 and NUL-terminated; the caller owns every text and keeps it alive
// for the call.
//
// Certificates: the server's chain is verified against the system's roots and the host name;
// a verified server is never asked about. Otherwise a certificate equal (same DER bytes) to
// the one remembered at the first certificate path and within its dates is accepted; any
// other is written (DER) to the second path and the certificate callback decides: 0 ends the
// send with an error, 1 goes on, 2 goes on and remembers it at the first path (written to a
// temporary name and renamed). A null callback refuses.
//
// Callbacks run on the calling thread, inside the call, with the context given:
//   certificate (StructCertificate*, context) -> TVerifyChoice; the record lives for the call;
//   progress (bytes sent, bytes in all, context) while the message goes out;
//   time-out (bool* retry, context) after Timeout seconds without progress: set *retry to
//   true to wait again, leave it false to end the send.
//
// The result is the error text in Windows-1252 (Italian), empty on success. It points into a
// buffer of the calling thread, valid until that thread calls SendMail again.
#pragma once

enum TVerifyChoice : int {
    vcRifiuta = 0,
    vcAccettaUnaVolta = 1,
    vcAccettaRicorda = 2,
};

struct StructAttachment {
    char* Percorso;  // full path
    char* Vuoto;     // always an empty text
    char* Nome;      // the file name without folder, as the receiver sees it
};

struct StructSendMail {
    char* Server;
    char* Porta;
    char* FileMessaggio;
    char* Riservato3;
    char* Utente;
    char* Riservato5;
    char* Password;
    char* Riservato7;
    int Riservato;  // -1
    int Riservato9;
    int Timeout;  // seconds
    StructAttachment* Allegati;
    int NumeroAllegati;
};

// Dates in the local time of the machine.
struct StructCertificate {
    int AnnoRilascio, MeseRilascio, GiornoRilascio, OraRilascio, MinutoRilascio, SecondoRilascio;
    int AnnoScadenza, MeseScadenza, GiornoScadenza, OraScadenza, MinutoScadenza, SecondoScadenza;
    unsigned char* Seriale;
    int LunghezzaSeriale;
    char* Nome;  // the subject's common name (else its whole name), Windows-1252
};

using TVerificaCertificatoFn = TVerifyChoice (*)(StructCertificate* certificato, void* contesto);
using TAvanzamentoFn = void (*)(int inviati, int totali, void* contesto);
using TTimeoutFn = void (*)(bool* riprova, void* contesto);

char* SendMail(StructSendMail mail, char* certificatoRicordato, char* certificatoTemporaneo,
               TVerificaCertificatoFn verifica, TAvanzamentoFn avanzamento, TTimeoutFn timeout,
               void* contesto);

using TSendMailFn = decltype(&SendMail);

namespace vmimemail {
inline constexpr const char* kLibraryName = "vmime.dll";
inline constexpr const char* kSendMail =
    "_Z8SendMail14StructSendMailPcS0_PF13TVerifyChoiceP17StructCertificatePvEPFviiS4_EPFvPbS4_"
    "ES4_";
}  // namespace vmimemail
