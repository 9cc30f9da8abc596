// The main window's queue of document mails, kept on disk so that a restart (after a kill, a
// crash or a close with mails left) shows what is waiting or failed.
//
// One record file per mail, beside its PDF in the queue folder: the PDF's name with ".mail"
// for its extension, written through the safe write (temporary file, sync, rename). The record
// is written before the PDF exists and deleted after it, so every file of the folder belongs
// to a record; a restart removes what belongs to none.
//
// Record layout (Windows-1252 text, one "Key=Value" line each, CR LF): Postazione, Ordine,
// InComposizione (1 while the compose form is open), StatoInvio (0..3), Stato, Mittente,
// Denominazione, Destinatario, CC, BCC, Documento, FileAllegato (name without folder), Numero,
// Tipologia, Modificatore, Data (the TDateTime in shortest round-trip form), Oggetto,
// Allegati (their count) with Allegato1..N, Righe (their count) with Riga1..N. In a value "\"
// is written "\\", CR "\r" and LF "\n". A record of another workstation sharing the folder is
// left to it; an unreadable one is left alone.
//
// Only the main thread works the queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mail/StrutturaMail.h"

namespace codamail {

// This workstation and user, as records name who queued them ("host/user").
std::string PostazioneCorrente();

// The record file of the mail whose PDF is `fileAllegato`.
std::string FileRecord(const std::string& fileAllegato);

// The record's bytes, and back; false when `testo` is no record.
std::string Componi(const TStrutturaMail& mail, const std::string& postazione, bool inComposizione,
                    long long ordine);
struct TRecordLetto {
    std::unique_ptr<TStrutturaMail> Mail;
    std::string Postazione;
    bool InComposizione = false;
    long long Ordine = 0;
};
bool Leggi(const std::string& testo, const std::string& cartella, TRecordLetto& letto);

// Writes (replaces) the record of `mail`, keeping its place in the queue (Ordine, the time of
// its first record); raises EFCreateError when it cannot be written.
void Salva(const TStrutturaMail& mail, bool inComposizione = false);
// Deletes the mail's PDF, then its record.
void Elimina(const TStrutturaMail& mail);

// The queue of this workstation as the folder holds it, in queue order: mails waiting or
// failed. A mail that was being sent when the program ended becomes failed (it may or may not
// have reached the server, so it is not sent again); one sent or still in the compose form
// goes with its files; every file that belongs to no record goes, temporary files of a write
// once they are `staleAfterSeconds` old (a younger one may be a write still running).
std::vector<std::unique_ptr<TStrutturaMail>> Riprendi(const std::string& cartella,
                                                      int staleAfterSeconds = 600);

}  // namespace codamail
