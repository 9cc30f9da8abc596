// What the main window asks of the subsystems built above it or beside it,
// registered by the program entry before the window is made: the archive
// (document import, closing the archive form), the amounts (saving the imported
// document), the online checks and the mail queue. A
// service left empty is simply not there yet: the window then does the part it
// can (the import reports that the archive is missing, the update panel keeps
// its no-answer look, no notices are fetched).
#pragma once

#include <functional>
#include <memory>
#include <string>

class TDataSet;
class TStringList;

struct TServiziAnteprima {
    // TFormCaricaFattura::ImportaDocumento: loads the two table files named by
    // the text
    // ("<items>%$%<header>") and stores them whole as a new document (totals, index
    // row, file, stock), shown; true when it ran.
    std::function<bool(const std::string& testo)> ImportaDocumento;
    // TCalcolaImporti::SalvaDocumento(-1, "-1", not protected, shown) after an
    // import.
    std::function<void()> SalvaDocumentoImportato;
    // Changes the loaded index's row of a document (its note) as one change under the
    // archive's lock, on the index as it is on disk: the row is found again by number and
    // modifier and handed to `cambia`; false when the index no longer holds it.
    std::function<bool(int numero, const std::string& modificatore,
                       const std::function<void(TDataSet& riga)>& cambia)>
        ModificaRigaElenco;
    // Closes the archive form at shut-down.
    std::function<void()> ChiudiArchivio;
    // The version-check thread: (key, current version, callback with 1, 0 or -1
    // on the main thread).
    std::function<void(const std::string& chiave, const std::string& versione,
                       std::function<void(int)> esito)>
        AvviaVerificaVersione;
    // The notices thread: (page address, installation id, callback with the lines
    // or null on the main thread).
    std::function<void(const std::string& indirizzo, const std::string& identificativo,
                       std::function<void(const TStringList* righe)> esito)>
        AvviaControlloComunicazioni;
    // The mail queue: deletes the attachments of the mails still waiting, and
    // unloads the outside mail library once no mail is being sent.
    std::function<void()> EliminaAllegatiCoda;
    std::function<void()> ScaricaLibreriaMail;
};

// The services in force; the entry fills them before the main window is made.
TServiziAnteprima& ServiziAnteprima();
