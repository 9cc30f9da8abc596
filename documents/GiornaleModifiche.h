// The undo list of an operation that changes several stores at once (saving or deleting a
// document, renumbering): tables whose rows are put back in memory, and, for an operation
// that writes as it goes, document files moved (put back in reverse order) and tables written
// again when they were saved meanwhile. The archive's saves, deletions and renumberings write
// nothing before their one change on disk (TScritturaArchivio), so for them the list only
// puts the tables in memory back.
//
// A table is remembered whole (Tabella), or, when the operation edits, adds or deletes a few
// rows of a large table such as a year's index, row by row as the operation reports them
// (Righe): the undo then puts back the edited rows' values, deletes the added rows, appends
// the deleted ones again and returns to the row that was current, leaving every other row as
// it was without copying it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TvekMemTable;

class TGiornaleModifiche {
public:
    TGiornaleModifiche();
    ~TGiornaleModifiche();
    TGiornaleModifiche(const TGiornaleModifiche&) = delete;
    TGiornaleModifiche& operator=(const TGiornaleModifiche&) = delete;

    // Moves a file (found without regard to case); false, nothing moved, when the source is
    // missing or the target exists.
    bool Sposta(const std::string& da, const std::string& a);
    // A file the operation created: an undo deletes it.
    void Creato(const std::string& percorso);
    // Remembers the table's rows now; `salva` writes the table to its file. A table already
    // remembered keeps its earlier rows.
    void Tabella(TvekMemTable& t, std::function<void()> salva = {});
    // Remembers of the table only the rows reported below (an operation that deletes rows of
    // it remembers it whole instead). A table already remembered keeps its earlier rows.
    void Righe(TvekMemTable& t, std::function<void()> salva = {});
    // The current row of a table remembered by rows is about to be edited: its values now are
    // the ones to go back to (a row reported twice, or added by the operation, keeps the
    // first).
    void PrimaDiModificare(TvekMemTable& t);
    // The current row of a table remembered by rows was just added: an undo deletes it.
    void Aggiunta(TvekMemTable& t);
    // The current row of a table remembered by rows is about to be deleted: an undo appends
    // it again with its values now (a row the operation added is not one to put back).
    void PrimaDiEliminare(TvekMemTable& t);
    // The table's file now holds its new rows: an undo writes the old ones again.
    void Salvata(TvekMemTable& t);
    // Puts everything back, newest first.
    void Annulla();
    // Forgets the list: the operation stands.
    void Conferma();

private:
    struct Voce;
    Voce* Trova(const TvekMemTable& t) const;
    Voce& Registra(TvekMemTable& t, std::function<void()> salva);
    static void RipristinaRighe(Voce& voce);
    std::vector<std::pair<std::string, std::string>> spostamenti_;
    std::vector<std::string> creati_;
    std::vector<std::unique_ptr<Voce>> tabelle_;
};
