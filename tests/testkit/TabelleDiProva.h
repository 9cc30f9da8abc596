// Tables for the tests above the engine: an open table made field by field, rows appended as
// texts in field order.
#pragma once

#include <initializer_list>
#include <memory>

#include "datastore/engine/MemTable.h"

struct FieldSpec {
    const char* name;
    TFieldType type;
    int size = 0;
};

// An open table of the given fields, optionally with a unique index on `uniqueKey`.
inline std::unique_ptr<TvekMemTable> MakeTable(std::initializer_list<FieldSpec> fields,
                                               const char* uniqueKey = nullptr) {
    auto t = std::make_unique<TvekMemTable>();
    for (const FieldSpec& f : fields) t->FieldDefs().Add(f.name, f.type, f.size);
    if (uniqueKey != nullptr) t->IndexDefs().Add("ByKey", uniqueKey, ixUnique);
    t->CreateTable();
    t->Open();
    return t;
}

// Appends one record; values given as texts in field order ("" leaves the field null).
inline void AddRow(TDataSet& t, std::initializer_list<const char*> values) {
    t.Append();
    int i = 0;
    for (const char* v : values) {
        if (*v != '\0') t.Fields()[i]->SetAsString(v);
        ++i;
    }
    t.Post();
}
