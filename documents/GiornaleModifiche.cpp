#include "documents/GiornaleModifiche.h"

#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Paths.h"
#include "platform/base/Streams.h"
#include "platform/base/SysUtils.h"

struct TGiornaleModifiche::Voce {
    TvekMemTable* tabella;
    std::function<void()> salva;
    bool salvata = false;
    bool attiva = false;
    std::string byte;
};

TGiornaleModifiche::TGiornaleModifiche() = default;
TGiornaleModifiche::~TGiornaleModifiche() = default;

bool TGiornaleModifiche::Sposta(const std::string& da, const std::string& a) {
    const std::string sorgente = ResolvePath(da);
    const std::string destinazione = ResolvePath(a);
    if (!FileExists(sorgente) || FileExists(destinazione)) return false;
    if (!RenameFile(sorgente, destinazione)) return false;
    spostamenti_.emplace_back(sorgente, destinazione);
    return true;
}

void TGiornaleModifiche::Creato(const std::string& percorso) {
    creati_.push_back(percorso);
}

void TGiornaleModifiche::Tabella(TvekMemTable& t, std::function<void()> salva) {
    // The first rows remembered are the ones to go back to.
    for (const auto& voce : tabelle_)
        if (voce->tabella == &t) return;
    auto voce = std::make_unique<Voce>();
    voce->tabella = &t;
    voce->salva = std::move(salva);
    if (t.Active()) {
        voce->attiva = true;
        TvekBinaryStreamFormat formato;
        TMemoryStream s;
        t.SaveToStreamViaFormat(s, &formato);
        voce->byte = s.TakeBytes();
    }
    tabelle_.push_back(std::move(voce));
}

void TGiornaleModifiche::Salvata(TvekMemTable& t) {
    for (auto& voce : tabelle_)
        if (voce->tabella == &t) voce->salvata = true;
}

void TGiornaleModifiche::Annulla() {
    for (auto it = creati_.rbegin(); it != creati_.rend(); ++it)
        if (FileExists(*it)) DeleteFile(ResolvePath(*it));
    creati_.clear();
    for (auto it = spostamenti_.rbegin(); it != spostamenti_.rend(); ++it)
        RenameFile(it->second, it->first);
    spostamenti_.clear();
    for (auto& voce : tabelle_) {
        if (voce->attiva) {
            TvekBinaryStreamFormat formato;
            TBytesReadStream s(voce->byte);
            voce->tabella->LoadFromStreamViaFormat(s, &formato);
            if (!voce->tabella->Active()) voce->tabella->Open();
        }
        if (voce->salvata && voce->salva) voce->salva();
    }
    tabelle_.clear();
}

void TGiornaleModifiche::Conferma() {
    creati_.clear();
    spostamenti_.clear();
    tabelle_.clear();
}
