// The record store: layout limits, slot reuse, packing, emptying, locale numbers, row sizes,
// out-of-line values and transactions.
#include <gtest/gtest.h>

#include "tests/datastore/engine/TableTestKit.h"

// The 256 names run from F0 to F255, so F255 is the last field the limit admits and F256 is the
// first one refused.
TEST(RecordStore, TwoHundredFiftySixFieldsOpenAndOneMoreIsRefusedLeavingTheTableClosed) {
    TvekMemTable t;
    for (int i = 0; i < 256; ++i) t.FieldDefs().Add("F" + std::to_string(i), ftInteger);
    t.CreateTable();
    t.Open();
    EXPECT_EQ(t.FieldCount(), 256);
    // One value is given for 256 fields. The rest stay null, and checking F255 reaches the far end
    // of the row.
    AddRow(t, {1});
    EXPECT_EQ(t.FieldByName("F255")->IsNull(), true);
    t.Close();

    t.FieldDefs().Add("F256", ftInteger);
    try {
        t.CreateTable();
        FAIL() << "a 257th field was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Too many fielddefs. Please raise VEK_MAX_FIELDS value.");
    }
    // The refusal comes from CreateTable after the table was closed, so a failed layout must not
    // leave it open.
    EXPECT_EQ(t.Active(), false);
}

// Open is called here without CreateTable, so a layout error has to surface from Open itself and
// leave the table inactive.
TEST(RecordStore, NoFieldsOrAnUnsupportedTypeStopTheLayout) {
    TvekMemTable empty;
    try {
        empty.Open();
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), "There must be at least one field");
    }
    EXPECT_EQ(empty.Active(), false);

    TvekMemTable wide;
    wide.FieldDefs().Add("Big", ftLargeint);
    try {
        wide.Open();
        FAIL();
    } catch (const EMemTableError& e) {
        // The message carries the field type as a number, 25 for ftLargeint, so renumbering the
        // field types would change this text.
        EXPECT_EQ(e.Message(), "Fielddef Big Datatype 25 not supported.");
    }
    EXPECT_EQ(wide.Active(), false);
}

// Ten rows added to a new table get RecordID equal to their N. Deleting 3 and then 7 frees two
// slots, and the next two rows take 7 first and 3 second.
TEST(RecordStore, DeletedSlotsAreReusedLastInFirstOutWithNewUniqueIds) {
    auto t = MakeTable({{"N", ftInteger}});
    for (int i = 0; i < 10; ++i) AddRow(*t, {i});
    TvekCommon* c = t->Common();
    // The id is copied out as a number because slot 3 will hold a different row by the time the
    // two are compared.
    int unique3 = c->Record(3)->UniqueRecordID;
    for (int id : {3, 7}) {
        // Delete acts on the current row, so each row must be located first.
        ASSERT_EQ(t->Locate("N", id, 0), true);
        t->Delete();
    }
    EXPECT_EQ(c->DeletedRecordCount(), 2);
    AddRow(*t, {100});
    AddRow(*t, {101});
    EXPECT_EQ(c->Record(7)->Data != nullptr, true);
    ASSERT_EQ(t->Locate("N", 100, 0), true);
    EXPECT_EQ(c->Record(7), c->Record(7));
    EXPECT_EQ(static_cast<TvekRecord*>(t->ActiveBuffer())->RecordID, 7);
    ASSERT_EQ(t->Locate("N", 101, 0), true);
    EXPECT_EQ(static_cast<TvekRecord*>(t->ActiveBuffer())->RecordID, 3);
    // A reused slot keeps its RecordID but gets a higher unique id, which is how the new row can
    // be told from the deleted one.
    EXPECT_EQ(c->Record(3)->UniqueRecordID > unique3, true);
    EXPECT_EQ(c->Record(3)->UniqueRecordID != c->Record(7)->UniqueRecordID, true);
    EXPECT_EQ(c->DeletedRecordCount(), 0);
}

// With rows 1 and 4 deleted, the survivors 0, 2, 3 and 5 move to slots 0 to 3. RecordID must match
// the new slot while the values keep their order.
TEST(RecordStore, PackRenumbersDenselyInTheOldOrder) {
    auto t = MakeTable({{"N", ftInteger}});
    for (int i = 0; i < 6; ++i) AddRow(*t, {i});
    for (int id : {1, 4}) {
        ASSERT_EQ(t->Locate("N", id, 0), true);
        t->Delete();
    }
    t->PackTable();
    TvekCommon* c = t->Common();
    ASSERT_EQ(c->RecordCount(), 4);
    const int expected[] = {0, 2, 3, 5};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(c->Record(slot)->RecordID, slot);
        EXPECT_EQ(t->RowFieldAsVariant(c->Record(slot), t->FieldByName("N")).ToInt(),
                  expected[slot]);
    }
    EXPECT_EQ(Column(*t, "N"), (std::vector<std::string>{"0", "2", "3", "5"}));
    // After packing, the next row gets slot 4, directly behind the four survivors, so numbering
    // continues from the packed count rather than from the old six.
    AddRow(*t, {9});
    EXPECT_EQ(c->Record(4)->RecordID, 4);
}

// Both counters restart at 0, so rows added later can repeat ids used before the emptying. The
// changed DataID still tells the old contents from the new, and the old bookmark stays invalid
// even once a row exists again.
TEST(RecordStore, EmptyingResetsCountersAndDrawsANewDataId) {
    auto t = MakeTable({{"N", ftInteger}});
    AddRow(*t, {1});
    AddRow(*t, {2});
    TBookmark mark = t->GetBookmark();
    ASSERT_EQ(t->BookmarkValid(mark), true);
    std::uint32_t before = t->Common()->DataID();
    t->EmptyTable();
    EXPECT_EQ(t->Common()->UniqueIDCounter(), 0);
    EXPECT_EQ(t->Common()->NextRecordID(), 0);
    EXPECT_EQ(t->Common()->DataID() != before, true);
    EXPECT_EQ(t->BookmarkValid(mark), false);
    AddRow(*t, {3});
    EXPECT_EQ(t->BookmarkValid(mark), false);
    // A result of 0 does not prove that two bookmarks name the same row: the stale one also
    // compares as 0. Check BookmarkValid before relying on the comparison.
    EXPECT_EQ(t->CompareBookmarks(mark, t->GetBookmark()), 0);
    EXPECT_EQ(t->RecordCount(), 1);
}

// The language is the low ten bits and the sublanguage the bits above: 1040 = 1 * 1024 + 16.
// Setting language 9 keeps sublanguage 1, giving 1024 + 9 = 1033, and the default 1024 is language
// 0 with sublanguage 1.
TEST(RecordStore, LocaleIdSplitsIntoItsParts) {
    TvekMemTable t;
    t.SetLocaleID(1040);
    EXPECT_EQ(t.LanguageID(), 16);
    EXPECT_EQ(t.SubLanguageID(), 1);
    EXPECT_EQ(t.SortID(), 0);
    t.SetLanguageID(9);
    EXPECT_EQ(t.LocaleID(), 1033);
    TvekMemTable d;
    EXPECT_EQ(d.LocaleID(), 1024);
    EXPECT_EQ(d.LanguageID(), 0);
    EXPECT_EQ(d.SubLanguageID(), 1);
}

// A string of size 40 is 41 bytes wide with its closing zero, and the in-line record takes one
// byte more, 42. Out of line, the fixed part drops to 0 and the field is counted as variable
// length instead.
TEST(RecordStore, RowSizesFollowThePerformanceMode) {
    struct Case {
        const char* name;
        TvekPerformance mode;
        int fixed;
        int outOfLine;
    };
    const Case cases[] = {
        {"fast keeps the string in line", TvekPerformance::mtpfFast, 42, 0},
        {"balanced moves it out of line", TvekPerformance::mtpfBalanced, 0, 1},
        {"small moves it out of line too", TvekPerformance::mtpfSmall, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TvekMemTable t;
        // The mode is set before Open so that the layout is built with it.
        t.SetPerformance(c.mode);
        t.FieldDefs().Add("S", ftString, 40);
        t.Open();
        EXPECT_EQ(t.Common()->FixedRecordSize(), c.fixed);
        EXPECT_EQ(t.Common()->VarLengthFieldCount(), c.outOfLine);
        AddRow(t, {"abc"});
        EXPECT_EQ(t.FieldByName("S")->AsString(), "abc");
        t.Edit();
        t.FieldByName("S")->SetAsString("abcdef");
        t.Post();
        EXPECT_EQ(t.FieldByName("S")->AsString(), "abcdef");
        if (c.outOfLine) {
            const std::uint8_t* slot =
                t.Common()->GetFieldPointer(t.Common()->Record(0), t.FieldByName("S"));
            // Small mode allocates just the text and its zero, 6 + 1 = 7 for "abcdef", while
            // balanced mode allocates the full width of 41. The block is measured after the edit,
            // so it must fit the second value and not the shorter "abc".
            std::uint32_t expected = c.mode == TvekPerformance::mtpfSmall ? 7 : 41;
            EXPECT_EQ(BlockSize(TvekCommon::GetSlotBlock(slot)), expected);
        }
    }
}

// An empty memo reads back as null, whereas an empty value in a string field does not.
TEST(RecordStore, MemoOfNoBytesIsNullAndLongMemosRoundTrip) {
    auto t = MakeTable({{"Id", ftInteger}, {"Note", ftMemo}});
    AddRow(*t, {1, ""});
    EXPECT_EQ(t->FieldByName("Note")->IsNull(), true);
    std::string big(100000, 'x');
    // A zero byte inside the memo must survive, so its length cannot be found by looking for a
    // terminator as with string fields.
    big[500] = '\0';
    t->Edit();
    t->FieldByName("Note")->SetAsString(big);
    t->Post();
    EXPECT_EQ(t->FieldByName("Note")->AsString(), big);
    t->Edit();
    t->FieldByName("Note")->Clear();
    t->Post();
    EXPECT_EQ(t->FieldByName("Note")->IsNull(), true);
}

// The transaction makes one change of each kind: an edit, a delete and an append. Rollback must
// restore "one", bring "two" back between its neighbours and drop "four", while the three rows
// added before StartTransaction stay.
TEST(RecordStore, RollbackUndoesOnlyTheTransactionsChanges) {
    auto t = MakeTable({{"N", ftInteger}, {"S", ftString, 10}});
    // This mode must be set before StartTransaction, which throws on a table without multiversion
    // versioning.
    t->SetEnableVersioning(true);
    t->SetVersioningMode(TvekVersioningMode::mtvmAllSinceCheckPoint);
    AddRow(*t, {1, "one"});
    AddRow(*t, {2, "two"});
    AddRow(*t, {3, "three"});
    t->StartTransaction();
    ASSERT_EQ(t->Locate("N", 1, 0), true);
    t->Edit();
    t->FieldByName("S")->SetAsString("uno");
    t->Post();
    ASSERT_EQ(t->Locate("N", 2, 0), true);
    t->Delete();
    AddRow(*t, {4, "four"});
    EXPECT_EQ(Column(*t, "S"), (std::vector<std::string>{"uno", "three", "four"}));
    t->Rollback();
    EXPECT_EQ(t->TransactionLevel(), 0);
    EXPECT_EQ(Column(*t, "S"), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(RecordStore, StartTransactionNeedsMultiversionVersioning) {
    auto t = MakeTable({{"N", ftInteger}});
    try {
        t->StartTransaction();
        FAIL();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), "Transactioning requires multiversion versioning.");
    }
}

// The row goes 1, 2, 3. Keeping all versions gives 3, 2, 1, so the count is 3 and version 1 is 2.
// Keeping one gives 3 and 1, so the count is 2 and version 1 is 1. The count includes the current
// value, and versions are numbered back from the newest.
TEST(RecordStore, VersionCountFollowsTheVersioningMode) {
    struct Case {
        TvekVersioningMode mode;
        int versions;
    };
    for (const Case& c : {Case{TvekVersioningMode::mtvmAllSinceCheckPoint, 3},
                          Case{TvekVersioningMode::mtvm1SinceCheckPoint, 2}}) {
        auto t = MakeTable({{"N", ftInteger}});
        AddRow(*t, {1});
        // Versioning is turned on after the row is added, so the value 1 is the starting point
        // that both modes keep.
        t->SetEnableVersioning(true);
        t->SetVersioningMode(c.mode);
        for (int v : {2, 3}) {
            t->Edit();
            t->FieldByName("N")->SetAsInteger(v);
            t->Post();
        }
        EXPECT_EQ(t->GetVersionCount(), c.versions);
        EXPECT_EQ(t->GetVersionFieldData(t->FieldByName("N"), 1).ToInt(), c.versions == 3 ? 2 : 1);
    }
}

TEST(RecordStore, AttachCountAndStandaloneSettingsRefuseBadValues) {
    TvekMemTable t;
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    t.FieldDefs().Add("N", ftInteger);
    TvekMemTable other;
    // This attachment stays in place for the whole loop. The standalone case and the attachment to
    // an attachment both depend on it.
    other.SetAttachedTo(&t);
    const Case cases[] = {
        {"attach count zero", [&] { t.SetAttachMaxCount(0); }, "Invalid argument."},
        {"attach to itself", [&] { t.SetAttachedTo(&t); }, "Cant attach memorytable to it self."},
        {"standalone while attached", [&] { other.SetStandalone(true); },
         "Table is attached to another table."},
        {"attach to an attachment",
         [&] {
             TvekMemTable third;
             third.SetAttachedTo(&other);
         },
         "Cant attach to another table which itself is an attachment."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // FAIL returns from the test, so a case that does not throw also stops the cases after
            // it.
            FAIL();
        } catch (const EMemTableError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST(RecordStore, ClosingTheOwnerClosesAttachedTablesAndDropsTheRows) {
    auto owner = MakeTable({{"N", ftInteger}}, false);
    // Being declared after the owner, the view is destroyed first, while the table it is attached
    // to still exists.
    TvekMemTable view;
    // Attach slots are added only while every table of the store is closed.
    view.SetAttachedTo(owner.get());
    owner->Open();
    AddRow(*owner, {1});
    AddRow(*owner, {2});
    view.Open();
    EXPECT_EQ(view.RecordCount(), 2);
    // Moving to the last row shows that the view can read the rows the owner added before the view
    // was opened.
    view.Last();
    EXPECT_EQ(view.FieldByName("N")->AsInteger(), 2);
    owner->Close();
    EXPECT_EQ(view.Active(), false);
    owner->Open();
    // Reopening finds no rows, so closing the owner discards the data and a caller that needs them
    // must save them first.
    EXPECT_EQ(owner->RecordCount(), 0);
}
