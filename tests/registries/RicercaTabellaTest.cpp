// The table search rules: words, the standard search over all, chosen or boolean-only fields in
// any-word and all-words mode, case, the restart of the walk, and the multiple search.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datastore/engine/MemTable.h"
#include "registries/RicercaTabella.h"

namespace {

// Walks a four-record table with the table searcher and checks on which record each search stops.
// Record numbers follow the order of insertion, so the expected values 1 to 4 refer to the rows
// built here. A searcher remembers between calls whether it has already walked: its first search
// starts from the first record, later ones after the current record, until Riparti is set.
// Searches move the table's own cursor, so a table and its searcher have to be used as a pair.
std::unique_ptr<TvekMemTable> Persone() {
    auto t = std::make_unique<TvekMemTable>();
    t->FieldDefs().Add("Cognome", ftString, 30);
    t->FieldDefs().Add("Nome", ftString, 30);
    t->FieldDefs().Add("Attivo", ftBoolean);
    t->CreateTable();
    t->Open();
    // ROSSI and Rossi differ only in case, and Marco and Mario share "mar", which lets a record
    // number tell the search modes apart.
    const std::pair<const char*, const char*> righe[] = {
        {"Bianchi", "Marco"}, {"ROSSI", "Luca"}, {"Rossi", "Mario"}, {"Verdi", "Anna"}};
    for (auto [c, n] : righe) {
        t->Append();
        t->FieldByName("Cognome")->SetAsString(c);
        t->FieldByName("Nome")->SetAsString(n);
        t->FieldByName("Attivo")->SetAsBoolean(true);
        t->Post();
    }
    return t;
}

}  // namespace

TEST(RicercaTabella, WordsAreTheNonEmptyPiecesBetweenBlanks) {
    EXPECT_EQ(EstraiParole("  ross   mar "), (std::vector<std::string>{"ross", "mar"}));
    EXPECT_EQ(EstraiParole("   "), std::vector<std::string>{});
}

TEST(RicercaTabella, StandardSearchFindsTheNextMatchingRecord) {
    struct Case {
        const char* name;
        const char* testo;
        bool tutte;
        bool maiuscole;
        const char* campo;  // null: every field
        int recNo;          // 0: not found
    };
    // With any word, "ross mar" stops on record 1 because Marco holds "mar". With all words,
    // "rossi mario" passes record 2, whose name is Luca, and stops on 3, each word being found in
    // a different column.
    const Case cases[] = {
        {"any word, first with either", "ross mar", false, false, nullptr, 1},
        {"all words across columns", "rossi mario", true, false, nullptr, 3},
        {"case folded", "rossi", true, false, nullptr, 2},
        {"case kept", "ROSSI", true, true, nullptr, 2},
        {"case kept skips other case", "Rossi", true, true, nullptr, 3},
        {"substring, not prefix", "ssi", true, false, nullptr, 2},
        {"only the chosen field", "mar", true, false, "Cognome", 0},
        {"a boolean column never matches", "True", true, false, "Attivo", 0},
        {"no match", "neri", true, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since a search leaves both the cursor and the searcher's state
        // changed.
        auto t = Persone();
        TRicercaTabella r;
        std::vector<TField*> campi;
        if (c.campo) campi.push_back(t->FieldByName(c.campo));
        EXPECT_EQ(r.CercaStandard(*t, c.testo, c.tutte, c.maiuscole, campi), c.recNo != 0)
            << c.name;
        // Not found: the walk ends on the last record.
        EXPECT_EQ(t->RecNo(), c.recNo != 0 ? c.recNo : 4) << c.name;
    }
}

TEST(RicercaTabella, FirstWalkExaminesTheFirstRecordLaterOnesStartAfterTheCurrent) {
    auto t = Persone();
    // Starting from record 4 shows that the first walk ignores the cursor: it still finds Bianchi
    // at 1.
    t->Last();
    TRicercaTabella r;
    EXPECT_TRUE(r.CercaStandard(*t, "a", true, false, {}));
    EXPECT_EQ(t->RecNo(), 1);
    EXPECT_TRUE(r.CercaStandard(*t, "a", true, false, {}));
    EXPECT_EQ(t->RecNo(), 2);
    // An empty text finds without moving.
    EXPECT_TRUE(r.CercaStandard(*t, "  ", true, false, {}));
    EXPECT_EQ(t->RecNo(), 2);
    // The walk goes on from record 2, so Bianchi at 1 is out of reach until Riparti sends it back
    // to the top.
    EXPECT_FALSE(r.CercaStandard(*t, "bianchi", true, false, {}));
    r.Riparti = true;
    EXPECT_TRUE(r.CercaStandard(*t, "bianchi", true, false, {}));
    EXPECT_EQ(t->RecNo(), 1);
}

TEST(RicercaTabella, MultipleSearchNeedsEveryCondition) {
    auto t = Persone();
    TRicercaTabella r;
    // Marco on record 1 meets the second condition but not the first; Luca and Mario meet both.
    // The condition with an empty text excludes no record.
    const std::vector<TCondizioneRicerca> condizioni = {
        {t->FieldByName("Cognome"), "rossi", true, false},
        {t->FieldByName("Nome"), "mar luc", false, false},
        {t->FieldByName("Nome"), "", true, false},
    };
    EXPECT_TRUE(r.CercaMultipla(*t, condizioni));
    EXPECT_EQ(t->RecNo(), 2);
    EXPECT_TRUE(r.CercaMultipla(*t, condizioni));
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_FALSE(r.CercaMultipla(*t, condizioni));
    r.Riparti = true;
    // With no conditions the first record examined matches, which after the restart is record 1.
    EXPECT_TRUE(r.CercaMultipla(*t, {}));
    EXPECT_EQ(t->RecNo(), 1);
}
