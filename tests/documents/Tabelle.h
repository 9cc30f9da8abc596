// Tables for the tests: the program's own designs, open and empty, or small tables made from a
// list of fields where a test needs a table the program does not have.
#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>

#include "datastore/TableDesigns.h"
#include "datastore/engine/MemTable.h"
#include "platform/db/DataSet.h"

struct Campo {
    const char* nome;
    TFieldType tipo;
    int dimensione = 0;
};

// A table as the data modules have it, open and empty, without its master link.
inline std::unique_ptr<TvekMemTable> TabellaProgettata(std::string_view nome) {
    auto t = CreateDesignedTable(nome);
    if (!t->Active()) t->Open();
    return t;
}

// Open and empty.
inline std::unique_ptr<TvekMemTable> CreaTabella(std::initializer_list<Campo> campi) {
    auto t = std::make_unique<TvekMemTable>();
    for (const auto& c : campi) t->FieldDefs().Add(c.nome, c.tipo, c.dimensione);
    t->CreateTable();
    t->Open();
    return t;
}

inline void Aggiungi(TDataSet& t, std::initializer_list<std::pair<const char*, Variant>> valori) {
    t.Append();
    for (const auto& [nome, valore] : valori) t.FieldByName(nome)->SetAsVariant(valore);
    t.Post();
}
