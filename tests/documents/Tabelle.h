// Small tables for the tests, made from a list of the designed fields the code under test
// reads, so that the same tests run on the data modules' tables.
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>

#include "datastore/engine/MemTable.h"
#include "platform/db/DataSet.h"

struct Campo {
    const char* nome;
    TFieldType tipo;
    int dimensione = 0;
};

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
