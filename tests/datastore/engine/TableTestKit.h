// Small helpers for the engine tests: tables defined field by field, rows appended by values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datastore/engine/MemTable.h"

struct FieldSpec {
    const char* name;
    TFieldType type;
    int size = 0;
};

inline std::unique_ptr<TvekMemTable> MakeTable(const std::vector<FieldSpec>& fields,
                                               bool open = true) {
    auto t = std::make_unique<TvekMemTable>();
    for (const auto& f : fields) t->FieldDefs().Add(f.name, f.type, f.size);
    if (open) {
        t->CreateTable();
        t->Open();
    }
    return t;
}

inline void AddRow(TvekCustomMemTable& t, const std::vector<Variant>& values) {
    t.Append();
    for (std::size_t i = 0; i < values.size(); ++i)
        t.Fields()[static_cast<int>(i)]->SetAsVariant(values[i]);
    t.Post();
}

// The values of one field in the table's current order.
inline std::vector<std::string> Column(TvekCustomMemTable& t, const char* field) {
    std::vector<std::string> out;
    t.First();
    while (!t.Eof()) {
        out.push_back(t.FieldByName(field)->IsNull() ? "<null>" : t.FieldByName(field)->AsString());
        t.Next();
    }
    return out;
}
