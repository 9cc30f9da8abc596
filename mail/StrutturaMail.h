// TStrutturaMail: the record of one document mail, from the compose form through the main
// window's queue to the mail thread, and the message file it writes for the mail library.
//
// The message file (Windows-1252, every line ending with CR LF, the last one included):
//   "From: " Mittente / "Reply-To: " Mittente / "To: " Destinatario / "Cc: " CC /
//   "Bcc: " BCC / "Subject: " Oggetto / an empty line / each line of Testo unchanged.
// The six header lines are written also when empty; values are not folded nor encoded (the
// library encodes them). A CR or LF inside a value becomes a blank, so typed text cannot add a
// header line. Attachments are not in the file: the mail thread hands them over beside it.
//
// The record is owned by the main window's queue; the mail thread works on a copy of it and
// hands the outcome (StatoInvio, Stato) back on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"

// The sending states of StatoInvio.
inline constexpr uint8_t MailInAttesa = 0;
inline constexpr uint8_t MailInInvio = 1;
inline constexpr uint8_t MailInviata = 2;
inline constexpr uint8_t MailFallita = 3;

class TStrutturaMail {
public:
    TStrutturaMail() = default;
    // Deep copies: the lists are the record's own.
    TStrutturaMail(const TStrutturaMail& altra);
    TStrutturaMail& operator=(const TStrutturaMail& altra);

    std::string Mittente;       // also the reply address
    std::string Denominazione;  // the customer of the mailed document
    std::string Destinatario;   // as typed, "," or ";" between addresses
    std::string BCC;
    std::string CC;
    // The document file's name without extension: the mail's key in the queue, the prefix
    // of its status texts and the default subject.
    std::string Documento;
    // The PDF exported for this mail; deleted when the mail leaves the queue.
    std::string FileAllegato;
    int32_t Numero = 0;
    std::string Tipologia;
    std::string Modificatore;
    TDateTime Data = 0;
    std::string Oggetto;
    // The status text of the main window's list of mail errors.
    std::string Stato;
    uint8_t StatoInvio = MailInAttesa;
    // Full paths of the attachments, or none.
    std::unique_ptr<TStringList> Allegati;
    // Body lines, or none.
    std::unique_ptr<TStringList> Testo;

    // Writes the message file to `percorso`, replacing any file of that name through a
    // temporary file; raises EFCreateError (with the path) when it cannot be written, leaving
    // an old file as it was. Returns true.
    bool ScriviIntestazione(const std::string& percorso) const;
    // The message file's bytes.
    std::string TestoIntestazione() const;
};
