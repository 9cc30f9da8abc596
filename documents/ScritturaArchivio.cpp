/*
 * Ties a folder lock to a file transaction for one change of the archive. The constructor leaves
 * the transaction open, the staging methods pass their files to it, and Conferma commits it and
 * then records the signatures of the tables it wrote.
 */
#include "documents/ScritturaArchivio.h"

#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

TScritturaArchivio::TScritturaArchivio(TDC& dc) : dc_(dc) {
    if (dc.SolaLettura) throw Exception(TDC::TestoSolaLettura);
    cartella_ = dc.CartellaBloccoArchivio();
    blocco_ = std::make_unique<FolderLock>(cartella_ + TDC::FileBloccoArchivio);
    if (!blocco_->Locked())
        throw Exception(
            "Archivio in uso da " +
            (blocco_->Holder().empty() ? std::string("un'altra postazione") : blocco_->Holder()) +
            ": riprovare");
    // Recovery needs the lock, since without it the unfinished change could belong to a writer
    // still at work. It comes before the reread so that tables are loaded from completed files.
    FileTransaction::Recover(dc.ComponiCartellaDati(true, "Data"), cartella_);
    dc_.DcVantix().RileggiTabelleCambiate();
    transazione_ =
        std::make_unique<FileTransaction>(dc.ComponiCartellaDati(true, "Data"), cartella_);
}

// Members are destroyed in reverse order of declaration, so the transaction goes while the lock is
// still held.
TScritturaArchivio::~TScritturaArchivio() = default;

void TScritturaArchivio::Scrivi(const std::string& percorso, std::string_view byte) {
    transazione_->Write(percorso, byte);
}

void TScritturaArchivio::Tabella(TDataSet& tabella, const std::string& percorso, bool tiene) {
    transazione_->Write(percorso, dc_.ByteTabellaInPosto(tabella));
    // Only the address is kept, so the table must live until Conferma.
    if (tiene) tabelle_.emplace_back(&tabella, percorso);
}

void TScritturaArchivio::Sposta(const std::string& da, const std::string& a) {
    transazione_->Move(da, a);
}

void TScritturaArchivio::Rimuovi(const std::string& percorso) {
    transazione_->Remove(percorso);
}

void TScritturaArchivio::Conferma() {
    transazione_->Commit();
    // Reached only when Commit did not throw, so a failed change records no signature.
    for (const auto& [tabella, percorso] : tabelle_) dc_.RegistraFirma(*tabella, percorso);
    tabelle_.clear();
}
