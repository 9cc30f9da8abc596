// Value comparison, field-list texts, sorted indexes, their upkeep and the unique check.
#include <gtest/gtest.h>

#include <random>

#include "datastore/engine/Collation.h"
#include "tests/datastore/engine/TableTestKit.h"

namespace {
// N receives 0, 1, 2 and so on in insertion order. Taking Variant rather than string lets a test
// put a null key among the letters.
std::unique_ptr<TvekMemTable> Letters(const std::vector<Variant>& values) {
    auto t = MakeTable({{"K", ftString, 10}, {"N", ftInteger}});
    int n = 0;
    for (const auto& v : values) AddRow(*t, {v, n++});
    return t;
}
}  // namespace

TEST(Compare, LettersSortByLocaleOrByCharacterCode) {
    struct Case {
        const char* name;
        const char* fields;
        TvekMemTableCompareOptions options;
        std::vector<std::string> expected;
    };
    // Character code puts "A" (65) before "a" (97), while the locale puts "a" first. The same
    // choice can be made through an option flag or a letter after the field name, so both routes
    // appear here.
    const Case cases[] = {
        {"locale", "K", 0, {"a", "A", "b"}},
        {"character code by option", "K", mtcoIgnoreLocale, {"A", "a", "b"}},
        {"character code by letter", "K:L", 0, {"A", "a", "b"}},
        {"descending by lower-case letter", "K:d", 0, {"b", "A", "a"}},
        {"descending by option", "K", mtcoDescending, {"b", "A", "a"}},
    };
    // Each case gets a new table, so no sort starts from the order left by the previous one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = Letters({"b", "A", "a"});
        t->SortOn(c.fields, c.options);
        EXPECT_EQ(Column(*t, "K"), c.expected);
    }
}

TEST(Compare, AccentsAndCaseFollowTheItalianCollation) {
    auto t = Letters({"f", "è", "E", "e", "é", "d"});
    // Accent outweighs case: both plain letters come before both accented ones. The input has "E"
    // before "e" and "è" before "é", so a compare that called either pair equal and kept insertion
    // order would fail.
    t->SortOn("K", 0);
    EXPECT_EQ(Column(*t, "K"), (std::vector<std::string>{"d", "e", "E", "é", "è", "f"}));
}

TEST(Compare, NullKeysComeFirstInBothDirections) {
    // Descending reverses the values but not the place of nulls. The null is inserted in the
    // middle, so it reaches the front only through the sort.
    for (TvekMemTableCompareOptions o : {0u, static_cast<unsigned>(mtcoDescending)}) {
        auto t = Letters({"b", Variant::Null(), "a"});
        t->SortOn("K", o);
        EXPECT_EQ(Column(*t, "K").front(), "<null>");
    }
}

TEST(Compare, FastPathGivesTheCollatorsAnswer) {
    // The fixed seed gives the same pairs on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    const std::string alphabet = "aAbBzZ09 -'.,;/_~!";
    for (int i = 0; i < 5000; ++i) {
        std::string a, b;
        // Lengths run from 0 to 5, which makes empty, equal and prefix pairs turn up as well as
        // ordinary ones.
        int la = static_cast<int>(rng() % 6), lb = static_cast<int>(rng() % 6);
        for (int k = 0; k < la; ++k) a += alphabet[rng() % alphabet.size()];
        for (int k = 0; k < lb; ++k) b += alphabet[rng() % alphabet.size()];
        for (bool ci : {false, true}) {
            // The returned numbers must match, not just their signs, so both functions have to use
            // the same result values. The first mismatch ends the test and prints the pair.
            ASSERT_EQ(LocaleCompare(1024, a, b, ci), LocaleCompareSlow(1024, a, b, ci))
                << "'" << a << "' vs '" << b << "' ci=" << ci;
        }
    }
}

TEST(Compare, OrdinalIgnoresCaseOfAsciiLettersOnly) {
    EXPECT_EQ(OrdinalCompare("abc", "ABC", true), 0);
    // Lower-case "a" has the higher code, so the result is 1. Folding case removes that difference
    // above, but leaves "è" and "È" distinct below.
    EXPECT_EQ(OrdinalCompare("abc", "ABC", false), 1);
    EXPECT_EQ(OrdinalCompare("è", "È", true) != 0, true);
    // A text that is a prefix of the other sorts first.
    EXPECT_EQ(OrdinalCompare("ab", "abc", false), -1);
}

TEST(Compare, UnknownLocaleIsRefused) {
    try {
        LocaleCompare(0x7F, "a", "b", false);
        FAIL();
    } catch (const EMemTableError& e) {
        // 0x7F is 127, and the message gives the locale in decimal.
        EXPECT_EQ(e.Message(), "Invalid locale. 127");
    }
}

TEST(FieldList, OptionLettersAndErrors) {
    auto t = MakeTable({{"A", ftString, 5}, {"B", ftInteger}, {"M", ftMemo}, {"Y", ftBytes, 4}});
    TvekFieldList list;
    // Entries are split at semicolons, and option letters follow a colon in either case, as the
    // mixed "nPl" shows. The trailing semicolon adds no third entry.
    t->BuildFieldList(t.get(), list, "a:cd;B:nPl;");
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetVal(0), static_cast<unsigned>(mtcoCaseInsensitive | mtcoDescending));
    EXPECT_EQ(list.GetVal(1),
              static_cast<unsigned>(mtcoIgnoreNullKey | mtcoPartialKey | mtcoIgnoreLocale));
    struct Case {
        const char* text;
        const char* message;
    };
    // Memo and bytes fields exist but can't serve as keys, so they get a different message from a
    // field that isn't found.
    for (const Case& c : {Case{"M", "Can't index on field M"}, Case{"Y", "Can't index on field Y"},
                          Case{"Nope", "Field 'Nope' not found"}}) {
        try {
            t->BuildFieldList(t.get(), list, c.text);
            FAIL() << c.text;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(Index, PartialKeyFindsTheFirstRowWithThePrefix) {
    auto t = MakeTable({{"Denominazione", ftString, 40}, {"Citta", ftString, 20}});
    for (const char* n : {"Rossi", "Bianchi", "Bini", "Verdi", "Bianco"}) AddRow(*t, {n, "Roma"});
    t->IndexDefs().Add("IdxDen", "Denominazione;Citta", 0);
    // The definition is added when the table already holds rows, so the index is built here before
    // it is selected by name.
    t->UpdateIndexes();
    t->SetIndexName("IdxDen");
    // One value is given for a two-field index, so only Denominazione is matched. The order is
    // Bianchi, Bianco, Bini, Rossi, Verdi, and "Bi" stops at the first of the three that begin
    // with it.
    t->FindNearest({"Bi"});
    EXPECT_EQ(t->FieldByName("Denominazione")->AsString(), "Bianchi");
    EXPECT_EQ(t->Locate("Denominazione", "Bin", loPartialKey), true);
    EXPECT_EQ(t->FieldByName("Denominazione")->AsString(), "Bini");
}

// Starts each test with two rows that share Nome and differ in Listino, so only the pair of fields
// is unique. The table is created closed so that the index is defined before Open and is in force
// from the first row.
class UniqueIndex : public ::testing::Test {
protected:
    void SetUp() override {
        t = MakeTable({{"Nome", ftString, 64}, {"Listino", ftString, 16}, {"Prezzo", ftFloat}},
                      false);
        t->IndexDefs().Add("ArticoliKey", "Nome;Listino", ixPrimary | ixUnique);
        t->Open();
        AddRow(*t, {"Vite", "Base", 1.0});
        AddRow(*t, {"Vite", "Extra", 2.0});
    }
    // Runs a call that must fail on a duplicate key, then checks that the table still holds just
    // the two starting rows. Use it only while those rows have prices 1 and 2. FAIL leaves this
    // helper only, so the calling test continues.
    void ExpectDuplicate(const std::function<void()>& call) {
        try {
            call();
            FAIL() << "a duplicate key was stored";
        } catch (const EMemTableError& e) {
            EXPECT_EQ(e.Message(), "Duplicate index value. Operation aborted.");
        }
        // A refused Post leaves the insert or edit open. It has to be cancelled before the rows
        // are counted and read.
        if (t->State() != TDataSetState::dsBrowse) t->Cancel();
        EXPECT_EQ(t->RecordCount(), 2);
        EXPECT_EQ(Column(*t, "Prezzo"), (std::vector<std::string>{"1", "2"}));
    }
    std::unique_ptr<TvekMemTable> t;
};

TEST_F(UniqueIndex, PostingASecondRowWithTheSameKeyStoresNothing) {
    ExpectDuplicate([&] { AddRow(*t, {"Vite", "Base", 3.0}); });
}

TEST_F(UniqueIndex, PostFailureKeepsTheInsertOpen) {
    t->Append();
    t->FieldByName("Nome")->SetAsString("Vite");
    t->FieldByName("Listino")->SetAsString("Base");
    // The refused record stays in insert state with its values, so changing Listino alone is
    // enough for the second Post to succeed.
    EXPECT_THROW(t->Post(), EMemTableError);
    EXPECT_EQ(t->State(), TDataSetState::dsInsert);
    EXPECT_EQ(t->FieldByName("Listino")->AsString(), "Base");
    t->FieldByName("Listino")->SetAsString("Terzo");
    t->Post();
    EXPECT_EQ(t->RecordCount(), 3);
}

TEST_F(UniqueIndex, OneCallInsertsAreCheckedToo) {
    ExpectDuplicate([&] { t->InsertRecord({"Vite", "Extra", 3.0}); });
    ExpectDuplicate([&] { t->AppendRecord({"Vite", "Base", 3.0}); });
    // Sharing only Listino with an existing row is no duplicate, and the cursor ends on the
    // appended row.
    t->AppendRecord({"Dado", "Base", 3.0});
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "Dado");
}

TEST_F(UniqueIndex, EditingTheKeyIntoAnotherRowsKeyIsRefusedButOtherEditsPost) {
    ASSERT_EQ(t->Locate("Listino", "Extra", 0), true);
    t->Edit();
    // The key is unchanged here, so the unique check must not count the edited row as a duplicate
    // of itself.
    t->FieldByName("Prezzo")->SetAsFloat(2.5);
    t->Post();
    EXPECT_EQ(t->FieldByName("Prezzo")->AsFloat(), 2.5);
    t->Edit();
    // The price goes back to 2 because ExpectDuplicate compares the prices with 1 and 2.
    t->FieldByName("Prezzo")->SetAsFloat(2);
    t->Post();
    ExpectDuplicate([&] {
        t->Edit();
        t->FieldByName("Prezzo")->SetAsFloat(2);
        t->FieldByName("Listino")->SetAsString("Base");
        t->Post();
    });
}

TEST(Index, SortedTableStaysSortedAndLastIsTheHighest) {
    auto t = MakeTable({{"Fattura", ftInteger}});
    for (int n : {10, 30, 20, 50}) AddRow(*t, {n});
    t->SortOn("Fattura", 0);
    // The row added last takes its place between 30 and 50, with the cursor on it. Last must
    // therefore go to 50, the highest key, and not to the newest row.
    AddRow(*t, {40});
    EXPECT_EQ(t->FieldByName("Fattura")->AsInteger(), 40);
    t->Last();
    EXPECT_EQ(t->FieldByName("Fattura")->AsInteger(), 50);
    EXPECT_EQ(Column(*t, "Fattura"), (std::vector<std::string>{"10", "20", "30", "40", "50"}));
    ASSERT_EQ(t->Locate("Fattura", 20, 0), true);
    t->Delete();
    EXPECT_EQ(Column(*t, "Fattura"), (std::vector<std::string>{"10", "30", "40", "50"}));
}

TEST(Index, AnEditThatMovesTheRowTakesTheCursorWithIt) {
    auto t = MakeTable({{"Fattura", ftInteger}, {"Nota", ftString, 10}});
    for (int n : {1, 2, 3, 4}) AddRow(*t, {n, "n" + std::to_string(n)});
    t->SortOn("Fattura", 0);
    ASSERT_EQ(t->Locate("Fattura", 2, 0), true);
    t->Edit();
    t->FieldByName("Fattura")->SetAsInteger(9);
    t->Post();
    // Nota shows that the cursor is still on the edited row, which moved from position 2 to
    // position 4 when its key became 9.
    EXPECT_EQ(t->FieldByName("Nota")->AsString(), "n2");
    EXPECT_EQ(t->RecNo(), 4);
    EXPECT_EQ(Column(*t, "Fattura"), (std::vector<std::string>{"1", "3", "4", "9"}));
}

TEST(Index, WithUpkeepOffPostedRowsWaitForTheRebuildButDeletesAreSeen) {
    auto t = MakeTable({{"N", ftInteger}});
    AddRow(*t, {1});
    AddRow(*t, {2});
    t->EnableIndexes = false;
    AddRow(*t, {3});
    // The third row is posted but not yet counted, because the index was not updated for it. The
    // delete below lowers the count at once, and the rebuild then brings in 3 without bringing
    // back 1.
    EXPECT_EQ(t->RecordCount(), 2);
    ASSERT_EQ(t->Locate("N", 1, 0), true);
    t->Delete();
    EXPECT_EQ(t->RecordCount(), 1);
    t->EnableIndexes = true;
    t->UpdateIndexes();
    EXPECT_EQ(Column(*t, "N"), (std::vector<std::string>{"2", "3"}));
}

TEST(Index, InsertOnRowThreeInRowOrderBecomesTheNewRowThree) {
    auto t = MakeTable({{"N", ftInteger}});
    for (int n : {1, 2, 3, 4}) AddRow(*t, {n});
    // No sort is active, so position is row order. The insert takes position 3 and pushes the old
    // third row to 4.
    t->SetRecNo(3);
    ASSERT_EQ(t->FieldByName("N")->AsInteger(), 3);
    t->Insert();
    t->FieldByName("N")->SetAsInteger(99);
    t->Post();
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_EQ(Column(*t, "N"), (std::vector<std::string>{"1", "2", "99", "3", "4"}));
}

TEST(Index, LargeTablesSearchByHalvingAndKeepOrderUnderManyChanges) {
    auto t = MakeTable({{"K", ftInteger}, {"S", ftString, 12}});
    std::mt19937 rng(3);
    // Model of the keys the table should hold, changed in step with it and compared at the end.
    std::vector<int> keys;
    for (int i = 0; i < 3000; ++i) {
        int k = static_cast<int>(rng() % 100000);
        keys.push_back(k);
        AddRow(*t, {k, "r" + std::to_string(i)});
    }
    t->SortOn("K", 0);
    for (int i = 0; i < 500; ++i) {
        int k = static_cast<int>(rng() % 100000);
        AddRow(*t, {k, "x"});
        keys.push_back(k);
        // The index reaches at most 1497, so it stays within the first 3000 keys. If a key occurs
        // twice, Locate may land on either row. That does no harm, since the model tracks only
        // which values exist and how often.
        ASSERT_EQ(t->Locate("K", keys[static_cast<std::size_t>(i * 3)], 0), true);
        if (i % 2) {
            int nk = static_cast<int>(rng() % 100000);
            keys[static_cast<std::size_t>(i * 3)] = nk;
            t->Edit();
            t->FieldByName("K")->SetAsInteger(nk);
            t->Post();
            EXPECT_EQ(t->FieldByName("K")->AsInteger(), nk);
        }
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> expected;
    for (int k : keys) expected.push_back(std::to_string(k));
    EXPECT_EQ(Column(*t, "K"), expected);
}

TEST(Index, KeyedSearchesAgreeWithTheCollatorOnMixedTexts) {
    struct Case {
        const char* name;
        TIndexOptions options;
        // Repeats the direction held in options, for the expected sort below.
        bool descending;
    };
    const Case cases[] = {{"ascending", 0, false},
                          {"descending", ixDescending, true},
                          {"case-insensitive", ixCaseInsensitive, false}};
    const std::vector<std::string> pieces = {"a", "A", "è", "e", "E", "b", "z",
                                             " ", "-", "0", "9", "ß", "Ab"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = MakeTable({{"K", ftString, 30}, {"N", ftInteger}}, false);
        t->IndexDefs().Add("IdxK", "K", c.options);
        t->Open();
        std::mt19937 rng(11);
        std::vector<std::string> keys;
        for (int i = 0; i < 400; ++i) {
            std::string k;
            int len = 1 + static_cast<int>(rng() % 20);
            for (int j = 0; j < len; ++j) k += pieces[rng() % pieces.size()];
            // Twenty two-byte pieces would make 40 bytes. Cutting to the field's size keeps the
            // model's text equal to the stored one.
            if (k.size() > 30) k.resize(30);
            keys.push_back(k);
            AddRow(*t, {k, i});
        }
        AddRow(*t, {Variant::Null(), -1});
        t->SetIndexName("IdxK");
        const bool ci = c.options & ixCaseInsensitive;
        std::vector<std::string> expected = keys;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const std::string& a, const std::string& b) {
                             int r = LocaleCompareSlow(1024, a, b, ci);
                             // Descending swaps the test instead of negating it, so equal keys
                             // still compare as not less, which the sort requires.
                             return c.descending ? r > 0 : r < 0;
                         });
        std::vector<std::string> got = Column(*t, "K");
        // The null row leads in descending order too. It is removed so that the remaining
        // positions line up with the expected list, which has no null.
        ASSERT_EQ(got.front(), "<null>");
        got.erase(got.begin());
        // Keys the collator calls equal, such as "a" and "A" without case, may stand in either
        // order, so positions are compared through the collator and not as raw text.
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(LocaleCompareSlow(1024, got[i], expected[i], ci), 0) << i << ": " << got[i];
        // Each stored key must be found, though the row reached may hold a different text that
        // collates as equal.
        for (const std::string& k : keys) {
            ASSERT_EQ(t->FindKey({k}), true) << k;
            EXPECT_EQ(LocaleCompareSlow(1024, t->FieldByName("K")->AsString(), k, ci), 0);
        }
    }
}
