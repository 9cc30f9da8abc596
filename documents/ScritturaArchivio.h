// A change of the archive (a save, a deletion, a renumbering) as one step on disk, safe from
// a kill at any moment and from another workstation writing the same shared folder.
//
// Made at the start of the change, it takes the archive's lock (the company's, or the shared
// data folder's when the company shares its stock or agents with others), completes the
// change a killed holder left half made, and reads again the stock, agent movement and line
// reference tables when another program wrote them since; the caller does the same for the
// index it holds. The change's files are then staged (Scrivi, Tabella, Sposta, Rimuovi) and
// made together by Conferma; until then nothing on disk has changed, and an object that goes
// without Conferma leaves nothing behind. The lock is held until the object goes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/FileTransaction.h"
#include "platform/base/FolderLock.h"

class TDC;
class TDataSet;

class TScritturaArchivio {
public:
    // Raises Exception "Archivio in uso da <host>: riprovare" when the lock cannot be taken
    // in a few seconds.
    explicit TScritturaArchivio(TDC& dc);
    ~TScritturaArchivio();
    TScritturaArchivio(const TScritturaArchivio&) = delete;
    TScritturaArchivio& operator=(const TScritturaArchivio&) = delete;

    TDC& Dc() { return dc_; }
    void Scrivi(const std::string& percorso, std::string_view byte);
    // The table's bytes as its save writes them. A table of the data module (`tiene`) is
    // known to hold the file's content once the change stands.
    void Tabella(TDataSet& tabella, const std::string& percorso, bool tiene = true);
    void Sposta(const std::string& da, const std::string& a);
    void Rimuovi(const std::string& percorso);
    void Conferma();

private:
    TDC& dc_;
    std::string cartella_;
    std::unique_ptr<FolderLock> blocco_;
    std::unique_ptr<FileTransaction> transazione_;
    std::vector<std::pair<TDataSet*, std::string>> tabelle_;
};
