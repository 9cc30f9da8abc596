/*
 * Remembers how files and tables stood before an operation, so that Annulla can put them back or
 * Conferma can let the changes stand. A table enters the list through Tabella, which copies its
 * contents, or through Righe, after which the operation must report each row it touches. Whichever
 * of the two comes first for a table decides how it is restored. Salvata marks the tables whose
 * file must be written again after the restore. Both endings empty the lists, so the object can
 * serve another operation.
 */
#include "documents/GiornaleModifiche.h"

#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/Streams.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Fields.h"

namespace {

// The values of a row as the fields give them, null kept apart.
struct Valore {
    // The field is remembered by name and looked up again by name when the row is written back.
    std::string campo;
    bool nullo = false;
    Variant valore;
};

// Calculated and lookup fields hold no data of their own, and an auto-increment value is the
// table's to assign, so neither is written back.
bool Ripristinabile(const TField* f) {
    return f->FieldKind() == fkData && f->DataType() != ftAutoInc;
}

std::vector<Valore> LeggiRiga(TDataSet& t) {
    std::vector<Valore> valori;
    for (int i = 0; i < t.FieldCount(); ++i) {
        TField* f = t.Fields()[i];
        if (!Ripristinabile(f)) continue;
        // Null is recorded separately so that the undo clears the field instead of writing an
        // empty text or a zero into it.
        Valore v{f->FieldName(), f->IsNull(), {}};
        if (!v.nullo) v.valore = f->IsBlob() ? Variant(f->AsString()) : f->AsVariant();
        valori.push_back(std::move(v));
    }
    return valori;
}

// The row must already be in edit or insert state; posting is left to ScriviEConferma.
void ScriviRiga(TDataSet& t, const std::vector<Valore>& valori) {
    for (const Valore& v : valori) {
        TField* f = t.FieldByName(v.campo);
        if (v.nullo)
            f->Clear();
        else if (f->IsBlob())
            f->SetAsString(v.valore.ToString());
        else
            f->SetAsVariant(v.valore);
    }
}

// The row in edit or insert state gets the values and is posted, or cancelled on a failure.
void ScriviEConferma(TDataSet& t, const std::vector<Valore>& valori) {
    try {
        ScriviRiga(t, valori);
        t.Post();
    } catch (...) {
        // Leaves no half-written row pending in the table before the error goes on to the caller.
        t.Cancel();
        throw;
    }
}

}  // namespace

// What is remembered of one table. With `perRighe` set, `righe` and `corrente` drive the undo;
// otherwise `byte` holds the whole contents, provided the table was open. The table is not owned
// and must outlive the entry.
struct TGiornaleModifiche::Voce {
    // A row of a table remembered by rows, by its bookmark: added by the operation, or edited
    // with the values it had before.
    struct Riga {
        TBookmark segno;
        bool aggiunta = false;
        std::vector<Valore> valori;
        // The row is gone, so the undo appends `valori` as a new row and does not use the
        // bookmark.
        bool eliminata = false;
    };
    TvekMemTable* tabella;
    std::function<void()> salva;
    bool salvata = false;
    bool attiva = false;
    std::string byte;
    bool perRighe = false;
    TBookmark corrente;
    std::vector<Riga> righe;
};

// Constructor and destructor are defined here because the list owns Voce objects, whose full type
// is known only in this file.
TGiornaleModifiche::TGiornaleModifiche() = default;
TGiornaleModifiche::~TGiornaleModifiche() = default;

bool TGiornaleModifiche::Sposta(const std::string& da, const std::string& a) {
    const std::string sorgente = ResolvePath(da);
    const std::string destinazione = ResolvePath(a);
    if (!FileExists(sorgente) || FileExists(destinazione)) return false;
    if (!RenameFile(sorgente, destinazione)) return false;
    // The resolved names are kept, so the undo renames exactly the files that were moved.
    spostamenti_.emplace_back(sorgente, destinazione);
    return true;
}

void TGiornaleModifiche::Creato(const std::string& percorso) {
    creati_.push_back(percorso);
}

// Tables are told apart by address. The entries are held by pointer, so the result stays valid
// when the list grows.
TGiornaleModifiche::Voce* TGiornaleModifiche::Trova(const TvekMemTable& t) const {
    for (const auto& voce : tabelle_)
        if (voce->tabella == &t) return voce.get();
    return nullptr;
}

TGiornaleModifiche::Voce& TGiornaleModifiche::Registra(TvekMemTable& t,
                                                       std::function<void()> salva) {
    auto voce = std::make_unique<Voce>();
    voce->tabella = &t;
    voce->salva = std::move(salva);
    voce->attiva = t.Active();
    tabelle_.push_back(std::move(voce));
    return *tabelle_.back();
}

void TGiornaleModifiche::Tabella(TvekMemTable& t, std::function<void()> salva) {
    // The first rows remembered are the ones to go back to.
    if (Trova(t)) return;
    Voce& voce = Registra(t, std::move(salva));
    // A closed table has no rows to copy; the undo then leaves its contents alone.
    if (voce.attiva) {
        TvekBinaryStreamFormat formato;
        TMemoryStream s;
        t.SaveToStreamViaFormat(s, &formato);
        voce.byte = s.TakeBytes();
    }
}

void TGiornaleModifiche::Righe(TvekMemTable& t, std::function<void()> salva) {
    if (Trova(t)) return;
    Voce& voce = Registra(t, std::move(salva));
    voce.perRighe = true;
    if (voce.attiva && !t.IsEmpty()) voce.corrente = t.GetBookmark();
}

void TGiornaleModifiche::PrimaDiModificare(TvekMemTable& t) {
    Voce* voce = Trova(t);
    if (!voce || !voce->perRighe) return;
    const TBookmark segno = t.GetBookmark();
    // A row already listed needs nothing more: an earlier edit holds the older values, and an
    // added row will be deleted anyway.
    for (const Voce::Riga& r : voce->righe)
        if (r.segno == segno) return;
    voce->righe.push_back({segno, false, LeggiRiga(t)});
}

void TGiornaleModifiche::Aggiunta(TvekMemTable& t) {
    Voce* voce = Trova(t);
    if (!voce || !voce->perRighe) return;
    voce->righe.push_back({t.GetBookmark(), true, {}});
}

void TGiornaleModifiche::PrimaDiEliminare(TvekMemTable& t) {
    Voce* voce = Trova(t);
    if (!voce || !voce->perRighe) return;
    const TBookmark segno = t.GetBookmark();
    for (const Voce::Riga& r : voce->righe)
        if (r.segno == segno && r.aggiunta) return;
    voce->righe.push_back({segno, false, LeggiRiga(t), true});
}

void TGiornaleModifiche::RipristinaRighe(Voce& voce) {
    TvekMemTable& t = *voce.tabella;
    if (!t.Active()) return;
    // An edit still pending would get in the way of moving to the remembered rows, so it is
    // dropped first.
    if (t.State() == TDataSetState::dsEdit || t.State() == TDataSetState::dsInsert) t.Cancel();
    // Newest first, so each step finds the table as it was right after the change it reverses.
    for (auto r = voce.righe.rbegin(); r != voce.righe.rend(); ++r) {
        if (r->eliminata) {
            t.Append();
            ScriviEConferma(t, r->valori);
            continue;
        }
        const bool presente = t.BookmarkValid(r->segno);
        if (r->aggiunta && !presente) continue;
        if (presente) t.GotoBookmark(r->segno);
        // The bookmark must lead back to the very same row; otherwise the undo stops with an
        // exception instead of overwriting or deleting another row.
        if (!presente || t.GetBookmark() != r->segno)
            throw EInvalidOperation("Riga da ripristinare non trovata in " + t.Name);
        if (r->aggiunta) {
            t.Delete();
            continue;
        }
        t.Edit();
        ScriviEConferma(t, r->valori);
    }
    if (!voce.corrente.empty() && t.BookmarkValid(voce.corrente))
        t.GotoBookmark(voce.corrente);
    else
        t.First();
}

void TGiornaleModifiche::Salvata(TvekMemTable& t) {
    for (auto& voce : tabelle_)
        if (voce->tabella == &t) voce->salvata = true;
}

// Created files go first, since one may stand where a moved file has to return. Moves are then
// reversed from the last: after A to B and C to A, A must go back to C before B can become A
// again.
void TGiornaleModifiche::Annulla() {
    for (auto it = creati_.rbegin(); it != creati_.rend(); ++it)
        if (FileExists(*it)) DeleteFile(ResolvePath(*it));
    creati_.clear();
    for (auto it = spostamenti_.rbegin(); it != spostamenti_.rend(); ++it)
        RenameFile(it->second, it->first);
    spostamenti_.clear();
    for (auto& voce : tabelle_) {
        if (voce->perRighe) {
            RipristinaRighe(*voce);
        } else if (voce->attiva) {
            TvekBinaryStreamFormat formato;
            TBytesReadStream s(voce->byte);
            voce->tabella->LoadFromStreamViaFormat(s, &formato);
            if (!voce->tabella->Active()) voce->tabella->Open();
        }
        // Runs after the rows are back, so the file receives the old contents; tables never
        // reported as saved are not written.
        if (voce->salvata && voce->salva) voce->salva();
    }
    tabelle_.clear();
}

void TGiornaleModifiche::Conferma() {
    creati_.clear();
    spostamenti_.clear();
    tabelle_.clear();
}
