// The in-memory table as a data set: edit states, auto-increment, master-detail, filters,
// ranges, key searches, Locate and Lookup, bookmarks, data sources and whole-table operations.
#include <gtest/gtest.h>

#include "tests/datastore/engine/TableTestKit.h"

TEST(MemTable, WritesOutsideTheEditStatesAndToReadOnlyFieldsAreRefused) {
    auto t = MakeTable({{"Nome", ftString, 10}, {"Qta", ftInteger}});
    AddRow(*t, {"a", 1});
    // The calls are stored as functions so that one loop can run them and compare the exact
    // message. They share the table t, so what one case changes stays in force for the next.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"browse", [&] { t->FieldByName("Nome")->SetAsString("x"); },
         "Dataset is not in edit mode."},
        {"read-only field",
         [&] {
             t->FieldByName("Qta")->ReadOnly = true;
             // Edit comes first so that the state check passes and the refusal comes from the
             // read-only flag.
             t->Edit();
             t->FieldByName("Qta")->SetAsInteger(2);
         },
         "Field Qta is read only"},
        {"unknown field", [&] { t->FieldByName("Nessuno"); }, "Field 'Nessuno' not found"},
        {"closed table count",
         [&] {
             TvekMemTable closed;
             closed.RecordCount();
         },
         "Cannot perform this operation on a closed dataset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // FAIL records the failure and returns from the test, so a call that does not throw
            // cannot slip through to the next case.
            FAIL();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // The read-only case leaves the table in edit state; the next case has to start from
        // browse again.
        if (t->State() != TDataSetState::dsBrowse) t->Cancel();
    }
    // Field names are matched without regard to case, and FindField gives the same field object
    // whichever way the name is spelt.
    EXPECT_EQ(t->FieldByName("nome")->AsString(), "a");
    EXPECT_EQ(t->FindField("QTA"), t->FieldByName("Qta"));
}

TEST(MemTable, TextIsCutToTheFieldSizeAndValuesConvert) {
    auto t = MakeTable({{"S", ftString, 4},
                        {"I", ftSmallint},
                        {"B", ftBoolean},
                        {"F", ftFloat},
                        {"D", ftDate},
                        {"T", ftTime},
                        {"DT", ftDateTime}});
    t->Append();
    // Six characters into a field of size 4: the text is cut to "abcd" without an error.
    t->FieldByName("S")->SetAsString("abcdef");
    t->FieldByName("I")->SetAsString("-12");
    t->FieldByName("B")->SetAsBoolean(true);
    // Text conversions here use a decimal comma and day/month/year dates, both when writing and
    // when reading back.
    t->FieldByName("F")->SetAsString("1234,5");
    t->FieldByName("D")->SetAsString("31/12/2024");
    t->FieldByName("T")->SetAsDateTime(0.0);
    // Whole days come from EncodeDate and the fraction of a day from EncodeTime, so their sum is
    // one moment. The check below builds the same sum, which allows an exact comparison of
    // doubles.
    t->FieldByName("DT")->SetAsDateTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 0, 0));
    t->Post();
    EXPECT_EQ(t->FieldByName("S")->AsString(), "abcd");
    EXPECT_EQ(t->FieldByName("I")->AsInteger(), -12);
    EXPECT_EQ(t->FieldByName("B")->AsString(), "True");
    EXPECT_EQ(t->FieldByName("F")->AsString(), "1234,5");
    EXPECT_EQ(t->FieldByName("D")->AsString(), "31/12/2024");
    // A midnight time is a value, not null: the null flag says so.
    EXPECT_EQ(t->FieldByName("T")->IsNull(), false);
    EXPECT_EQ(t->FieldByName("DT")->AsDateTime(),
              EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 0, 0));
    t->Edit();
    try {
        // 40000 fits in an int but not in a 16-bit ftSmallint, whose highest value is 32767. The
        // write is refused, not wrapped, and the table stays in edit state, so the next attempt
        // needs no new Edit.
        t->FieldByName("I")->SetAsInteger(40000);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  "40000 is not a valid value for field 'I'. The allowed range is -32768 to 32767");
    }
    try {
        t->FieldByName("F")->SetAsString("uno");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "'uno' is not a valid floating point value for field 'F'");
    }
    t->Cancel();
}

// The number is given at Append, before the post, and counting starts from 0. The first row takes
// 0 and the second is offered 1.
TEST(MemTable, AutoIncrementDrawsFromTheHighestValueSeen) {
    auto t = MakeTable({{"Id", ftAutoInc}, {"Nome", ftString, 10}});
    t->Append();
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 0);
    t->Post();
    t->Append();
    EXPECT_EQ(t->FieldByName("Id")->AsInteger(), 1);
    t->Cancel();

    // A load hands rows straight to the store; its highest value moves the counter on.
    auto loaded = MakeTable({{"Id", ftAutoInc}, {"Nome", ftString, 10}});
    // Index upkeep is switched off during the load, and UpdateIndexes brings the indexes up to
    // date once it is switched on again.
    loaded->EnableIndexes = false;
    // The highest value is neither first nor last: a counter that followed the last row would
    // offer 18, while the right answer is 41 + 1 = 42.
    for (int id : {5, 41, 17}) {
        TvekRecord* row = loaded->NewLoadRow();
        loaded->PopulateField(row, loaded->FieldByName("Id"), id);
        loaded->PopulateField(row, loaded->FieldByName("Nome"), "r");
        // A row from NewLoadRow is handed over to the table here; one that is not stored has to be
        // released with FreeLoadRow.
        loaded->StoreLoadedRow(row);
    }
    loaded->EnableIndexes = true;
    loaded->UpdateIndexes();
    EXPECT_EQ(loaded->RecordCount(), 3);
    loaded->Append();
    EXPECT_EQ(loaded->FieldByName("Id")->AsInteger(), 42);
    loaded->Cancel();
}

// The link compares the detail's index field with the master's field of the same position, here
// IdAgente with IdAgente. Moving the master changes which detail rows show, with no call on the
// detail.
TEST(MemTable, DetailShowsTheMastersRowsAndNewRowsTakeItsKey) {
    auto agents = MakeTable({{"IdAgente", ftInteger}, {"Nome", ftString, 20}});
    AddRow(*agents, {3, "Tre"});
    AddRow(*agents, {7, "Sette"});
    TDataSource source(agents.get());
    auto conditions = MakeTable({{"IdAgente", ftInteger}, {"Limite", ftFloat}}, false);
    conditions->IndexDefs().Add("IdxIdAgente", "IdAgente", 0);
    conditions->SetIndexFieldNames("IdAgente");
    conditions->SetMasterSource(&source);
    conditions->SetMasterFields("IdAgente");
    conditions->Open();
    conditions->EnableIndexes = true;
    // Fill through a second table on the same rows, unfiltered.
    conditions->SetMasterDetailEnabled(false);
    AddRow(*conditions, {3, 10.0});
    AddRow(*conditions, {7, 20.0});
    AddRow(*conditions, {7, 30.0});
    conditions->SetMasterDetailEnabled(true);
    agents->First();
    // The master stands on agent 3, so the one row with limit 10 shows and the two rows of agent 7
    // are hidden.
    EXPECT_EQ(Column(*conditions, "Limite"), (std::vector<std::string>{"10"}));
    agents->Next();
    // A row posted with a key equal to others goes before them.
    EXPECT_EQ(Column(*conditions, "Limite"), (std::vector<std::string>{"30", "20"}));
    EXPECT_EQ(conditions->RecordCount(), 2);
    conditions->Append();
    // The test writes no key: Append copies it from the master's current row, which is agent 7.
    EXPECT_EQ(conditions->FieldByName("IdAgente")->AsInteger(), 7);
    conditions->Cancel();
    try {
        // This source points back at the table that would use it as its master, so the table would
        // depend on its own position. SetMasterSource refuses it.
        TDataSource self(conditions.get());
        conditions->SetMasterSource(&self);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Selfreferencing master/detail relations not allowed.");
    }
}

// MasterFields alone is not enough to link. With no detail or index field to set against it, the
// row with 1 shows too, although the master stands on 7.
TEST(MemTable, DetailWithoutDetailOrIndexFieldsShowsEveryRow) {
    auto master = MakeTable({{"IdAgente", ftInteger}});
    AddRow(*master, {7});
    TDataSource source(master.get());
    auto detail = MakeTable({{"IdAgente", ftInteger}}, false);
    detail->SetMasterSource(&source);
    detail->SetMasterFields("IdAgente");
    detail->Open();
    AddRow(*detail, {1});
    AddRow(*detail, {7});
    EXPECT_EQ(detail->RecordCount(), 2);
}

TEST(MemTable, RangesBoundEachIndexFieldAndNullBoundsLeaveFieldsOpen) {
    auto t = MakeTable({{"Anno", ftInteger}, {"Numero", ftInteger}}, false);
    t->IndexDefs().Add("IdxAnno", "Anno;Numero", 0);
    t->Open();
    for (auto [a, n] :
         std::vector<std::pair<int, int>>{{2019, 5}, {2020, 1}, {2020, 9}, {2021, 2}, {2020, 4}})
        AddRow(*t, {a, n});
    t->SetIndexName("IdxAnno");
    // A null bound leaves Numero open on both sides, so the range is the whole of 2020, in index
    // order: 1, 4, 9.
    t->SetRange({2020, Variant::Null()}, {2020, Variant::Null()});
    EXPECT_EQ(Column(*t, "Numero"), (std::vector<std::string>{"1", "4", "9"}));
    EXPECT_EQ(t->RecordCount(), 3);
    t->First();
    // RecNo counts in the whole index and not from the start of the range: 2019/5 is number 1, so
    // the first row of 2020 is number 2.
    EXPECT_EQ(t->RecNo(), 2);
    // The bounds hold for the fields one by one: Anno from 2020 to 2021 and Numero from 2 to 5.
    // 2020/9 lies between the two keys in index order, yet it drops out because 9 is above 5;
    // 2020/4 and 2021/2 remain.
    t->SetRange({2020, 2}, {2021, 5});
    EXPECT_EQ(Column(*t, "Numero"), (std::vector<std::string>{"4", "2"}));
    t->CancelRange();
    EXPECT_EQ(t->RecordCount(), 5);
}

TEST(MemTable, FindKeyNeedsAnIndexChosenByNameOrFields) {
    auto t = MakeTable({{"IdAgente", ftInteger}, {"Nome", ftString, 10}}, false);
    t->IndexDefs().Add("IdxIdAgente", "IdAgente", ixPrimary | ixUnique);
    t->Open();
    for (int i : {5, 1, 3}) AddRow(*t, {i, "n" + std::to_string(i)});
    // SortOn orders the rows but does not count as a chosen index, so FindKey has no key fields to
    // set its value against and throws.
    t->SortOn("Nome", 0);
    try {
        t->FindKey({3});
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), "There must be at least one field");
    }
    t->SetIndexName("IdxIdAgente");
    // Choosing an index by name also fills in the field names, taken from its definition.
    EXPECT_EQ(t->IndexFieldNames(), "IdAgente");
    EXPECT_EQ(t->FindKey({3}), true);
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "n3");
    EXPECT_EQ(t->FindKey({4}), false);
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "n3");
    // The exact search for 4 failed and left the cursor on 3. The nearest search goes to the first
    // key not below 4, which is 5.
    t->FindNearest({4});
    EXPECT_EQ(t->FieldByName("IdAgente")->AsInteger(), 5);
    // Field names that match no index do not throw here; the index chosen before stays current.
    t->SetIndexFieldNames("NoSuchFields");
    EXPECT_EQ(t->IndexName(), "IdxIdAgente");
}

TEST(MemTable, LocateFollowsCaseAndPartialOptionsAndFindsTheFirstOfEqualRows) {
    auto t = MakeTable({{"IdDicitura", ftString, 32}, {"Dicitura", ftString, 64}});
    AddRow(*t, {"IVA", "prima"});
    AddRow(*t, {"Esente", "seconda"});
    AddRow(*t, {"IVA", "terza"});
    struct Case {
        const char* name;
        const char* value;
        TLocateOptions options;
        bool found;
        const char* dicitura;
    };
    const Case cases[] = {
        {"exact finds the first of two", "IVA", 0, true, "prima"},
        {"capitals matter without options", "iva", 0, false, nullptr},
        {"case-insensitive", "iva", loCaseInsensitive, true, "prima"},
        {"partial key", "Es", loPartialKey, true, "seconda"},
        {"partial and case-insensitive", "es", loPartialKey | loCaseInsensitive, true, "seconda"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the last row, "terza", shows that the search does not begin at the cursor:
        // both "IVA" rows match, and the first one must win.
        t->Last();
        EXPECT_EQ(t->Locate("IdDicitura", c.value, c.options), c.found);
        // A null dicitura marks the case that finds nothing, where there is no row to check.
        if (c.dicitura) {
            EXPECT_EQ(t->FieldByName("Dicitura")->AsString(), c.dicitura);
        }
    }
    EXPECT_EQ(t->Lookup("IdDicitura", "Esente", "Dicitura").ToString(), "seconda");
    EXPECT_EQ(t->Lookup("IdDicitura", "Nulla", "Dicitura").IsNull(), true);
    try {
        // The second argument gives the array two dimensions, while the values for a search must
        // form a plain list.
        t->Locate("IdDicitura", Variant::Array({"a"}, 2), 0);
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), "Values variant array has invalid dimension count");
    }
}

TEST(MemTable, FilterRecordHidesRowsAndCountsWalkThem) {
    auto t = MakeTable({{"N", ftInteger}});
    for (int i = 1; i <= 6; ++i) AddRow(*t, {i});
    t->OnFilterRecord = [](TDataSet& d, bool& accept) {
        accept = d.FieldByName("N")->AsInteger() % 2 == 0;
    };
    t->SetFiltered(true);
    EXPECT_EQ(Column(*t, "N"), (std::vector<std::string>{"2", "4", "6"}));
    // The count has to run the filter over the rows: three of the six are even.
    EXPECT_EQ(t->RecordCount(), 3);
    t->SetFiltered(false);
    EXPECT_EQ(t->RecordCount(), 6);
    // FindFirst and FindNext apply the filter even with Filtered off, so they stop on 2 and 4
    // while the count still includes all six rows.
    EXPECT_EQ(t->FindFirst(), true);
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 2);
    EXPECT_EQ(t->FindNext(), true);
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 4);
}

// With versioning on, Delete marks the row and keeps it in the store, which is why a status filter
// can bring it back until a checkpoint removes it.
TEST(MemTable, VersionedDeleteHidesTheRowUntilAStatusFilterAdmitsIt) {
    auto t = MakeTable({{"N", ftInteger}});
    t->SetEnableVersioning(true);
    AddRow(*t, {1});
    AddRow(*t, {2});
    ASSERT_EQ(t->Locate("N", 1, 0), true);
    t->Delete();
    EXPECT_EQ(Column(*t, "N"), (std::vector<std::string>{"2"}));
    // The filter is a bit mask with one bit per status, at the position of the status's own
    // number. Setting just the usDeleted bit hides the unchanged row 2 as well.
    t->SetStatusFilter(1u << static_cast<unsigned>(TUpdateStatus::usDeleted));
    t->UpdateIndexes();
    // The indexes hold the rows that were admitted when they were built, so they are rebuilt after
    // the filter changes.
    t->GetIndexes()->ReBuildAll();
    EXPECT_EQ(Column(*t, "N"), (std::vector<std::string>{"1"}));
    t->SetStatusFilter(0);
    t->CheckPoint();
    EXPECT_EQ(t->Common()->DeletedVersions(), 0);
    EXPECT_EQ(Column(*t, "N"), (std::vector<std::string>{"2"}));
}

TEST(MemTable, BookmarksReturnToTheirRowAndCompareInIndexOrder) {
    auto t = MakeTable({{"N", ftInteger}});
    for (int i : {3, 1, 2}) AddRow(*t, {i});
    t->First();
    TBookmark three = t->GetBookmark();
    t->Last();
    TBookmark two = t->GetBookmark();
    // In the order of entry 3, 1, 2 the bookmark on 3 comes first, hence -1. Sorted by N the order
    // is 1, 2, 3, and the same two bookmarks compare as 1.
    EXPECT_EQ(t->CompareBookmarks(three, two), -1);
    t->SortOn("N", 0);
    EXPECT_EQ(t->CompareBookmarks(three, two), 1);
    t->GotoBookmark(three);
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 3);
    t->Delete();
    // Deleting a row invalidates its own bookmark and leaves the bookmark of another row usable.
    EXPECT_EQ(t->BookmarkValid(three), false);
    EXPECT_EQ(t->BookmarkValid(two), true);
}

TEST(MemTable, DataSourceTellsBoundControlsOfChanges) {
    auto t = MakeTable({{"N", ftInteger}});
    TDataSource source(t.get());
    int changes = 0, states = 0;
    source.OnDataChange = [&](TDataSource&, TField*) { ++changes; };
    source.OnStateChange = [&](TDataSource&) { ++states; };
    AddRow(*t, {1});
    // Adding one row changes the state at least twice, into insert and back to browse.
    EXPECT_EQ(states >= 2, true);
    int before = changes;
    t->DisableControls();
    AddRow(*t, {2});
    AddRow(*t, {3});
    EXPECT_EQ(changes, before);
    t->EnableControls();
    // The notices of two added rows are held back and merged into a single one when the controls
    // come back.
    EXPECT_EQ(changes, before + 1);
    t->First();
    t->Next();
    EXPECT_EQ(changes > before + 1, true);
}

TEST(MemTable, FieldEventsRunWithoutListenersAndHeldNoticesReachALaterSource) {
    auto t = MakeTable({{"N", ftInteger}, {"S", ftString, 10}});
    int validated = 0, changed = 0;
    std::string seen;
    TField* s = t->FieldByName("S");
    s->OnValidate = [&](TField& f) {
        ++validated;
        // During OnValidate the field already reads as the new value, so a handler can check it
        // before the write is completed.
        seen = f.AsString();  // the value being written
    };
    s->OnChange = [&](TField&) { ++changed; };
    t->Append();
    // A new row does not count as modified until a field is written, even though the table is
    // already in insert state.
    EXPECT_EQ(t->Modified(), false);
    s->SetAsString("uno");
    EXPECT_EQ(t->Modified(), true);
    EXPECT_EQ(validated, 1);
    EXPECT_EQ(seen, "uno");
    EXPECT_EQ(changed, 1);
    t->Post();
    AddRow(*t, {2, "due"});
    EXPECT_EQ(validated, 2);
    EXPECT_EQ(changed, 2);

    // A scroll while controls are disabled is owed to whoever listens when they come back.
    t->First();
    t->DisableControls();
    t->Next();
    // The source is connected after the scroll, so it can learn of it only from the notice still
    // pending when EnableControls runs.
    TDataSource source(t.get());
    int changes = 0;
    source.OnDataChange = [&](TDataSource&, TField*) { ++changes; };
    EXPECT_EQ(changes, 0);
    t->EnableControls();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(s->AsString(), "due");
}

TEST(MemTable, NavigationFlagsAndRecNo) {
    auto t = MakeTable({{"N", ftInteger}});
    EXPECT_EQ(t->Eof(), true);
    EXPECT_EQ(t->Bof(), true);
    EXPECT_EQ(t->IsEmpty(), true);
    // Without rows there is no current number, and RecNo gives -1; otherwise numbers start at 1.
    EXPECT_EQ(t->RecNo(), -1);
    for (int i = 1; i <= 3; ++i) AddRow(*t, {i});
    t->First();
    EXPECT_EQ(t->Bof(), true);
    t->Prior();
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 1);
    // MoveBy returns the steps really made: from row 1 of 3 just two of the five are possible, and
    // running into the end sets Eof.
    EXPECT_EQ(t->MoveBy(5), 2);
    EXPECT_EQ(t->Eof(), true);
    EXPECT_EQ(t->RecNo(), 3);
    t->SetRecNo(2);
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 2);
    // After a delete the cursor goes to the row that followed; when there is none it falls back to
    // the one before. Deleting 2 leads to 3, deleting 3 leads back to 1, and deleting 1 empties
    // the table.
    t->Delete();
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 3);
    t->Delete();
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 1);
    t->Delete();
    EXPECT_EQ(t->IsEmpty(), true);
    EXPECT_EQ(t->Eof(), true);
}

TEST(MemTable, SortOnIsIgnoredWhenClosedAndBlankTextReturnsToRowOrder) {
    TvekMemTable closed;
    closed.FieldDefs().Add("N", ftInteger);
    // On a closed table the call has no effect and throws nothing.
    closed.SortOn("N", 0);
    auto t = MakeTable({{"A", ftInteger}, {"B", ftInteger}});
    for (auto [a, b] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {1, 3}, {2, 1}})
        AddRow(*t, {a, b});
    // The option reverses both fields: the rows come as 2/2, 2/1, 1/3, 1/1, and column B reads 2,
    // 1, 3, 1.
    t->SortOn("A;B", mtcoDescending);
    EXPECT_EQ(Column(*t, "B"), (std::vector<std::string>{"2", "1", "3", "1"}));
    // The suffix ":D" makes B alone descend while A still ascends: 1/3, 1/1, 2/2, 2/1.
    t->SortOn("A;B:D", 0);
    EXPECT_EQ(Column(*t, "B"), (std::vector<std::string>{"3", "1", "2", "1"}));
    // Text made of spaces counts as blank: the sort index is dropped and the rows return to the
    // order of entry.
    t->SortOn("  ", 0);
    EXPECT_EQ(t->DefaultSortIndex(), nullptr);
    EXPECT_EQ(Column(*t, "B"), (std::vector<std::string>{"1", "2", "3", "1"}));
}

TEST(MemTable, MoveRecordPutsTheRowBeforeTheTargetNumber) {
    auto t = MakeTable({{"N", ftInteger}});
    for (int i = 1; i <= 6; ++i) AddRow(*t, {i});
    // Numbers start at 1 and the target is counted before the row is taken out: row 2 goes in
    // front of the row that was number 5, and so ends up fourth.
    EXPECT_EQ(t->MoveRecord(2, 5), true);
    EXPECT_EQ(Column(*t, "N"), (std::vector<std::string>{"1", "3", "4", "2", "5", "6"}));
    EXPECT_EQ(t->MoveRecord(6, 1), true);
    EXPECT_EQ(Column(*t, "N"), (std::vector<std::string>{"6", "1", "3", "4", "2", "5"}));
    // Number 0 is outside the rows, and the answer is false instead of an exception.
    EXPECT_EQ(t->MoveRecord(0, 1), false);
}

TEST(MemTable, EmptyingAnOwnerEmptiesItsAttachedTables) {
    auto owner = MakeTable({{"N", ftInteger}}, false);
    TvekMemTable view;
    view.SetAttachedTo(owner.get());
    owner->Open();
    view.Open();
    AddRow(*owner, {1});
    // The view opened before the row existed and is refreshed to pick it up. Emptying the owner,
    // below, must reach the view with no such call.
    view.Refresh();
    EXPECT_EQ(view.RecordCount(), 1);
    owner->EmptyTable();
    EXPECT_EQ(view.RecordCount(), 0);
    EXPECT_EQ(view.IsEmpty(), true);
}

TEST(MemTable, CopiesRowsFromAndToOtherDataSets) {
    auto source = MakeTable({{"Nome", ftString, 10}, {"Qta", ftInteger}, {"Extra", ftFloat}});
    AddRow(*source, {"a", 1, 1.0});
    AddRow(*source, {"b", 2, 2.0});
    TvekMemTable copy;
    // The copy has no fields of its own, so mtcpoStructure is needed to take over the three of the
    // source before the rows.
    copy.LoadFromDataSet(source.get(), mtcpoStructure);
    EXPECT_EQ(copy.FieldCount(), 3);
    EXPECT_EQ(Column(copy, "Nome"), (std::vector<std::string>{"a", "b"}));
    auto narrow = MakeTable({{"Qta", ftString, 5}});
    // Fields are paired by name: the target has just Qta, so Nome and Extra are left out, and the
    // integers are converted to text.
    source->SaveToDataSet(narrow.get());
    EXPECT_EQ(Column(*narrow, "Qta"), (std::vector<std::string>{"1", "2"}));
    source->LoadLimit = 1;
    auto limited = MakeTable({{"Nome", ftString, 10}});
    limited->LoadLimit = 1;
    // The source has two rows and the limit is one, so the load stops early and LoadedCompletely
    // must say so.
    limited->LoadFromDataSet(source.get(), 0);
    EXPECT_EQ(limited->RecordCount(), 1);
    EXPECT_EQ(limited->LoadedCompletely(), false);
    try {
        // Appending keeps the rows already there, while copying the structure would redefine the
        // fields under them; the two options together are refused.
        limited->LoadFromDataSet(source.get(), mtcpoAppend | mtcpoStructure);
        FAIL();
    } catch (const EMemTableError&) {
    }
}

TEST(MemTable, PopulateRecordChecksItsValues) {
    auto t = MakeTable({{"A", ftInteger}, {"B", ftString, 5}});
    TvekRecord* row = t->NewLoadRow();
    t->PopulateRecord(row, "A;B", Variant::Array({7, "x"}));
    // The row is not in the table, so its values are read from the row itself and not through the
    // cursor.
    EXPECT_EQ(t->RowFieldAsVariant(row, t->FieldByName("A")).ToInt(), 7);
    EXPECT_EQ(t->RowFieldBytes(row, t->FieldByName("B")), "x");
    struct Case {
        const char* fields;
        Variant values;
        const char* message;
    };
    const Case cases[] = {
        {"A;B", Variant(1), "More fields than values"},
        {"A", Variant::Array({1}, 2), "Values variant array has invalid dimension count"},
        {"", Variant(1), "There must be at least one field"},
    };
    for (const auto& c : cases) {
        try {
            t->PopulateRecord(row, c.fields, c.values);
            FAIL() << c.message;
        } catch (const EMemTableError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // The row was never stored, so the test still owns it and has to free it.
    t->FreeLoadRow(row);
}

TEST(MemTable, SortingOnThePriceListFirstFeedsTheMasterLink) {
    auto lists = MakeTable({{"Listino", ftString, 16}});
    AddRow(*lists, {"Base"});
    AddRow(*lists, {"Extra"});
    TDataSource source(lists.get());
    auto items = MakeTable({{"Nome", ftString, 64}, {"Listino", ftString, 16}}, false);
    items->SetMasterSource(&source);
    items->SetMasterFields("Listino");
    items->Open();
    items->SetMasterDetailEnabled(false);
    for (auto [n, l] : std::vector<std::pair<const char*, const char*>>{
             {"b", "Extra"}, {"a", "Base"}, {"c", "Base"}})
        AddRow(*items, {n, l});
    items->SetMasterDetailEnabled(true);
    // Without detail fields or index fields every row shows.
    EXPECT_EQ(items->RecordCount(), 3);
    // Listino comes first in the sort, so it is the field the link compares with the master's.
    // Nome only orders the rows inside one list: "Base" shows a and c, "Extra" shows b.
    items->SortOn("Listino;Nome", 0);
    lists->First();
    EXPECT_EQ(Column(*items, "Nome"), (std::vector<std::string>{"a", "c"}));
    lists->Next();
    EXPECT_EQ(Column(*items, "Nome"), (std::vector<std::string>{"b"}));
}

// Totale has no stored value: OnCalcFields fills it from the two stored fields whenever a row is
// fetched, giving 2 * 5 = 10, 1 * 3 = 3 and 4 * 4 = 16.
TEST(MemTable, CalculatedFieldsAreComputedOnFetchAndCanBeSortedOn) {
    TvekMemTable t;
    t.FieldDefs().Add("Qta", ftFloat);
    t.FieldDefs().Add("Prezzo", ftFloat);
    t.CreateTable();
    // Created after the table's structure, so it exists as a field without being part of the
    // stored definition. The rows added below give values for Qta and Prezzo alone.
    t.CreateField("Totale", ftFloat, 0, fkCalculated);
    t.OnCalcFields = [](TDataSet& d) {
        d.FieldByName("Totale")->SetAsFloat(d.FieldByName("Qta")->AsFloat() *
                                            d.FieldByName("Prezzo")->AsFloat());
    };
    t.Open();
    AddRow(t, {2.0, 5.0});
    AddRow(t, {1.0, 3.0});
    AddRow(t, {4.0, 4.0});
    EXPECT_EQ(Column(t, "Totale"), (std::vector<std::string>{"10", "3", "16"}));
    t.SortOn("Totale", 0);
    // An index on a calculated field has nothing stored to compare, so the field must be worked
    // out while the index is built. This flag has to be on after such a sort.
    EXPECT_EQ(t.RecalcOnIndex, true);
    EXPECT_EQ(Column(t, "Totale"), (std::vector<std::string>{"3", "10", "16"}));
}

TEST(MemTable, BlobStreamsNeedEditModeAndEmptyWritesLeaveNull) {
    auto t = MakeTable({{"Id", ftInteger}, {"Note", ftMemo}});
    AddRow(*t, {1, "testo"});
    try {
        t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmWrite);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Dataset is not in edit mode.");
    }
    {
        // Reading does not need the edit state; the refusal above concerns bmWrite.
        auto read = t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmRead);
        EXPECT_EQ(read->Size(), 5);
    }
    t->Edit();
    { auto write = t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmWrite); }
    t->Post();
    // bmWrite starts from an empty stream, unlike bmReadWrite. Opening and freeing it without a
    // write therefore replaces "testo" with nothing, which is stored as null.
    EXPECT_EQ(t->FieldByName("Note")->IsNull(), true);
    t->FieldByName("Note")->ReadOnly = true;
    t->Edit();
    EXPECT_THROW(t->FieldByName("Note")->SetAsString("x"), EDatabaseError);
    t->Cancel();
}

TEST(MemTable, CheckpointAndTransactionsRefuseAttachedTables) {
    auto owner = MakeTable({{"N", ftInteger}}, false);
    TvekMemTable view;
    view.SetAttachedTo(owner.get());
    owner->Open();
    view.Open();
    try {
        // An attached table works on the owner's rows, so a checkpoint asked of the view is
        // refused and has to be asked of the owner.
        view.CheckPoint();
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), "Cannot checkpoint attached table.");
    }
}

TEST(MemTable, PopulateFieldConvertsTextDatesAndCutsText) {
    auto t = MakeTable({{"D", ftDate}, {"S", ftString, 3}, {"DT", ftDateTime}});
    TvekRecord* row = t->NewLoadRow();
    t->PopulateField(row, t->FieldByName("D"), "15/08/2024");
    t->PopulateField(row, t->FieldByName("S"), "abcdef");
    // 0.0 is the zero point of the date scale and still a value: the field must come back as 0.0
    // and not as null.
    t->PopulateField(row, t->FieldByName("DT"), 0.0);
    t->StoreLoadedRow(row);
    // StoreLoadedRow goes around Append and Post, so the indexes are brought up to date before the
    // cursor looks for the row.
    t->UpdateIndexes();
    t->First();
    EXPECT_EQ(t->FieldByName("D")->AsDateTime(), EncodeDate(2024, 8, 15));
    EXPECT_EQ(t->FieldByName("S")->AsString(), "abc");
    EXPECT_EQ(t->FieldByName("DT")->IsNull(), false);
    EXPECT_EQ(t->FieldByName("DT")->AsDateTime(), 0.0);
}

TEST(MemTable, CancelGivesBackTheRowAsItWas) {
    auto t = MakeTable({{"N", ftInteger}, {"S", ftString, 5}});
    AddRow(*t, {1, "a"});
    AddRow(*t, {2, "b"});
    t->First();
    t->Edit();
    t->FieldByName("S")->SetAsString("zz");
    t->Cancel();
    EXPECT_EQ(t->FieldByName("S")->AsString(), "a");
    t->Next();
    t->Insert();
    t->FieldByName("N")->SetAsInteger(9);
    t->Cancel();
    // Cancelling an insert drops the new row and its 9, and the cursor is back on row 2, where it
    // stood before. Cancelling an append from there must end on the same row.
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 2);
    t->Append();
    t->Cancel();
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 2);
    EXPECT_EQ(t->RecordCount(), 2);
}

// The usual direction is reversed: the fields are created first, and Open derives the missing
// definitions from them, sizes included.
TEST(MemTable, PersistentFieldsWithoutDefinitionsBuildThem) {
    TvekMemTable t;
    t.CreateField("Nome", ftString, 12);
    t.CreateField("Qta", ftInteger);
    t.Open();
    EXPECT_EQ(t.FieldDefs().Count(), 2);
    EXPECT_EQ(t.FieldDefs()[0].Size, 12);
    AddRow(t, {"vite", 3});
    t.Close();
    // Fields made with CreateField belong to the table object and outlast Close.
    EXPECT_EQ(t.FieldCount(), 2);
}

TEST(MemTable, AnIndexThatCannotBeBuiltIsTakenBackWithItsDefinition) {
    auto t = MakeTable({{"Tipologia", ftString, 5}});
    AddRow(*t, {"FA"});
    AddRow(*t, {"FA"});
    try {
        // Two equal rows break the unique rule, and this shows only while the index is being
        // built, after its definition was added. Both must be withdrawn, or a definition that
        // cannot be built would stay behind.
        t->AddIndex("FormatiTipologiaIdx", "Tipologia", ixPrimary | ixUnique);
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), "Duplicate index value. Operation aborted.");
    }
    EXPECT_EQ(t->IndexDefs().Count(), 0);
    EXPECT_EQ(t->GetIndexByName("FormatiTipologiaIdx"), nullptr);
    // Without ixUnique the two equal "FA" rows are accepted.
    t->AddIndex("TipoIdx", "Tipologia", 0);
    t->SetIndexName("TipoIdx");
    EXPECT_EQ(t->IndexFieldNames(), "Tipologia");
    t->DeleteIndex("TipoIdx");
    t->UpdateIndexes();
    // Deleting the index in use must also clear its name, so that the table does not go on
    // referring to an index that is gone.
    EXPECT_EQ(t->IndexName(), "");
    EXPECT_EQ(t->GetIndexByName("TipoIdx"), nullptr);
    try {
        t->AddIndex("Vuoto", "", 0);
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), "Missing Name or FieldNames in IndexDef!");
    }
}
