/*
 * Copies a mail record in depth and turns it into the text of a message file. The copy constructor
 * goes through the assignment, which duplicates both lists so that no two records share one.
 * TestoIntestazione builds the text and ScriviIntestazione writes exactly that, so the bytes can
 * be examined without touching the disk.
 */
#include "mail/StrutturaMail.h"

#include "platform/base/SafeFile.h"

namespace {

// Null stays null, so "no list" and "an empty list" remain distinct in the copy.
std::unique_ptr<TStringList> Copia(const std::unique_ptr<TStringList>& lista) {
    if (!lista) return nullptr;
    auto copia = std::make_unique<TStringList>();
    for (int i = 0; i < lista->Count(); ++i) copia->Add((*lista)[i]);
    return copia;
}

// A header value on one line, whatever was typed into it.
std::string UnaRiga(std::string valore) {
    // Each character is replaced on its own: "a", CR, LF, "b" becomes "a", two blanks, "b".
    for (char& c : valore)
        if (c == '\r' || c == '\n') c = ' ';
    return valore;
}

}  // namespace

TStrutturaMail::TStrutturaMail(const TStrutturaMail& altra) {
    *this = altra;
}

// A field added to the record must be added here too, or both kinds of copy lose it.
TStrutturaMail& TStrutturaMail::operator=(const TStrutturaMail& altra) {
    if (this == &altra) return *this;
    Mittente = altra.Mittente;
    Denominazione = altra.Denominazione;
    Destinatario = altra.Destinatario;
    BCC = altra.BCC;
    CC = altra.CC;
    Documento = altra.Documento;
    FileAllegato = altra.FileAllegato;
    Numero = altra.Numero;
    Tipologia = altra.Tipologia;
    Modificatore = altra.Modificatore;
    Data = altra.Data;
    Oggetto = altra.Oggetto;
    Stato = altra.Stato;
    StatoInvio = altra.StatoInvio;
    Allegati = Copia(altra.Allegati);
    Testo = Copia(altra.Testo);
    return *this;
}

std::string TStrutturaMail::TestoIntestazione() const {
    std::string file;
    const std::pair<const char*, const std::string*> righe[] = {
        {"From: ", &Mittente}, {"Reply-To: ", &Mittente}, {"To: ", &Destinatario},
        {"Cc: ", &CC},         {"Bcc: ", &BCC},           {"Subject: ", &Oggetto},
    };
    for (const auto& [nome, valore] : righe) file += nome + UnaRiga(*valore) + "\r\n";
    file += "\r\n";
    if (Testo)
        for (int i = 0; i < Testo->Count(); ++i) file += (*Testo)[i] + "\r\n";
    return file;
}

bool TStrutturaMail::ScriviIntestazione(const std::string& percorso) const {
    WriteFileAtomically(percorso, TestoIntestazione());
    return true;
}
