// The undo list of an operation that changes several stores at once (saving or deleting a
// document, renumbering): document files moved (put back in reverse order) and tables whose
// rows are put back, and written again when they were saved meanwhile. The record users see,
// the document index, is saved last, so an undo before it leaves everything as it was.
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
    // The table's file now holds its new rows: an undo writes the old ones again.
    void Salvata(TvekMemTable& t);
    // Puts everything back, newest first.
    void Annulla();
    // Forgets the list: the operation stands.
    void Conferma();

private:
    struct Voce;
    std::vector<std::pair<std::string, std::string>> spostamenti_;
    std::vector<std::string> creati_;
    std::vector<std::unique_ptr<Voce>> tabelle_;
};
