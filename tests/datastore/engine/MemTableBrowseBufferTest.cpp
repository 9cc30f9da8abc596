// Browse buffers that read their stored row in place: writes through the buffer never reach the
// stored row before a post, the row's own operations that free or rewrite it leave every buffer
// readable (AddressSanitizer catches a read of freed memory), and a store shared with another
// table falls back to copies.
#include <gtest/gtest.h>

#include <functional>

#include "tests/datastore/engine/TableTestKit.h"

namespace {

// The stored row at `position` of the current index, read raw (never through a buffer).
std::string StoredText(TvekCustomMemTable& t, int position, const char* field) {
    return t.RowFieldBytes(t.CurrentIndex()->Get(position), t.FieldByName(field));
}

const TvekRecord* Active(const TvekCustomMemTable& t) {
    return static_cast<const TvekRecord*>(t.ActiveBuffer());
}

bool ReadsStoredRow(const TvekCustomMemTable& t) {
    return Active(t)->Data == t.CurrentIndex()->Get(t.CursorPosition())->Data;
}

std::unique_ptr<TvekMemTable> Rows() {
    auto t = MakeTable({{"N", ftInteger}, {"S", ftString, 20}, {"Note", ftMemo}});
    AddRow(*t, {1, "one", "memo one"});
    AddRow(*t, {2, "two", "memo two"});
    AddRow(*t, {3, "three", "memo three"});
    return t;
}

}  // namespace

TEST(BrowseBuffer, ATableAloneShowsTheStoredRowInPlaceAndEditsACopy) {
    auto t = Rows();
    t->First();
    t->Next();
    EXPECT_EQ(ReadsStoredRow(*t), true);
    EXPECT_EQ(t->FieldByName("S")->AsString(), "two");
    EXPECT_EQ(t->FieldByName("Note")->AsString(), "memo two");
    t->Edit();
    EXPECT_EQ(ReadsStoredRow(*t), false);
    EXPECT_EQ(t->FieldByName("S")->AsString(), "two");  // the copy starts with the row's values
    EXPECT_EQ(t->FieldByName("Note")->AsString(), "memo two");
    t->Post();
    EXPECT_EQ(ReadsStoredRow(*t), true);  // reading in place again after the post
}

// Every way of writing into the buffer of a stored row: the stored row keeps its values until
// the post, a cancel shows them again, and a post stores exactly the new ones.
TEST(BrowseBuffer, WritesReachTheStoredRowOnlyThroughAPost) {
    struct Case {
        const char* name;
        std::function<void(TvekCustomMemTable&)> write;
        const char* field;
        const char* written;
    };
    const Case cases[] = {
        {"field set", [](TvekCustomMemTable& t) { t.FieldByName("S")->SetAsString("due"); }, "S",
         "due"},
        {"field cleared", [](TvekCustomMemTable& t) { t.FieldByName("S")->Clear(); }, "S", ""},
        {"all fields cleared", [](TvekCustomMemTable& t) { t.ClearFields(); }, "S", ""},
        {"memo set", [](TvekCustomMemTable& t) { t.FieldByName("Note")->SetAsString("nuova"); },
         "Note", "nuova"},
        {"memo stream written",
         [](TvekCustomMemTable& t) {
             auto s = t.CreateBlobStream(t.FieldByName("Note"), TBlobStreamMode::bmWrite);
             s->Write("flusso", 6);
         },
         "Note", "flusso"},
        {"memo stream truncated",
         [](TvekCustomMemTable& t) {
             auto s = t.CreateBlobStream(t.FieldByName("Note"), TBlobStreamMode::bmReadWrite);
             s->SetSize(0);
         },
         "Note", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool post : {false, true}) {
            auto t = Rows();
            t->First();
            t->Next();
            const std::string before = StoredText(*t, 1, c.field);
            t->Edit();
            c.write(*t);
            EXPECT_EQ(StoredText(*t, 1, c.field), before);
            EXPECT_EQ(t->FieldByName(c.field)->AsString(), c.written);
            if (post)
                t->Post();
            else
                t->Cancel();
            EXPECT_EQ(StoredText(*t, 1, c.field), post ? c.written : before);
            EXPECT_EQ(t->FieldByName(c.field)->AsString(), post ? c.written : before);
            // The neighbours never change.
            EXPECT_EQ(StoredText(*t, 0, "S"), "one");
            EXPECT_EQ(StoredText(*t, 2, "Note"), "memo three");
        }
    }
}

TEST(BrowseBuffer, ACalculationThatWritesADataFieldLeavesTheStoredRowAlone) {
    TvekMemTable t;
    t.FieldDefs().Add("Qta", ftFloat);
    t.FieldDefs().Add("Prezzo", ftFloat);
    t.CreateTable();
    t.CreateField("Totale", ftFloat, 0, fkCalculated);
    bool overwrite = false;
    t.OnCalcFields = [&overwrite](TDataSet& d) {
        d.FieldByName("Totale")->SetAsFloat(d.FieldByName("Qta")->AsFloat() *
                                            d.FieldByName("Prezzo")->AsFloat());
        if (overwrite) d.FieldByName("Qta")->SetAsFloat(99);
    };
    t.Open();
    AddRow(t, {2.0, 5.0});
    AddRow(t, {4.0, 4.0});
    overwrite = true;
    t.First();
    EXPECT_EQ(t.FieldByName("Totale")->AsFloat(), 10.0);
    EXPECT_EQ(t.FieldByName("Qta")->AsFloat(), 99.0);  // the buffer's own copy
    overwrite = false;
    EXPECT_EQ(Column(t, "Qta"), (std::vector<std::string>{"2", "4"}));
}

// Calculated values live in each buffer: moving back and forth through the data set's buffers
// (the shown row, the one fetched next, the one kept during an insert) shows each row's own.
TEST(BrowseBuffer, CalculatedValuesFollowTheirRowAcrossTheBuffers) {
    for (bool recalc : {true, false}) {
        SCOPED_TRACE(recalc ? "recalculated on fetch" : "as posted");
        TvekMemTable t;
        t.FieldDefs().Add("Qta", ftInteger);
        t.CreateTable();
        t.CreateField("Doppio", ftInteger, 0, fkCalculated);
        t.OnCalcFields = [](TDataSet& d) {
            d.FieldByName("Doppio")->SetAsInteger(2 * d.FieldByName("Qta")->AsInteger());
        };
        t.Open();
        for (int q : {1, 2, 3}) AddRow(t, {q});
        t.RecalcOnFetch = recalc;
        EXPECT_EQ(Column(t, "Doppio"), (std::vector<std::string>{"2", "4", "6"}));
        t.Last();
        t.Prior();
        EXPECT_EQ(t.FieldByName("Doppio")->AsInteger(), 4);
        EXPECT_EQ(ReadsStoredRow(t), true);  // computing calculated values copies nothing
        t.Insert();
        t.FieldByName("Qta")->SetAsInteger(7);
        t.Cancel();
        EXPECT_EQ(t.FieldByName("Qta")->AsInteger(), 2);
        EXPECT_EQ(t.FieldByName("Doppio")->AsInteger(), 4);
        t.Next();
        EXPECT_EQ(t.FieldByName("Doppio")->AsInteger(), 6);
    }
}

// The table's own operations that free or rewrite the row a buffer reads in place: afterwards
// every buffer shows a live row with its right values.
TEST(BrowseBuffer, FreeingTheShownRowLeavesEveryBufferReadable) {
    struct Case {
        const char* name;
        std::function<void(TvekCustomMemTable&)> change;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"delete", [](TvekCustomMemTable& t) { t.Delete(); }, {"one", "three"}},
        {"empty", [](TvekCustomMemTable& t) { t.EmptyTable(); }, {}},
        {"edit of the row",
         [](TvekCustomMemTable& t) {
             t.Edit();
             t.FieldByName("S")->SetAsString("due");
             t.FieldByName("Note")->SetAsString("altra");
             t.Post();
         },
         {"one", "due", "three"}},
        {"rollback of its insert",
         [](TvekCustomMemTable& t) {
             t.SetEnableVersioning(true);
             t.SetVersioningMode(TvekVersioningMode::mtvmAllSinceCheckPoint);
             t.StartTransaction();
             AddRow(t, {4, "four", "memo four"});
             ASSERT_EQ(t.FieldByName("S")->AsString(), "four");
             t.Rollback();
         },
         {"one", "two", "three"}},
        {"rollback of its edit",
         [](TvekCustomMemTable& t) {
             t.SetEnableVersioning(true);
             t.SetVersioningMode(TvekVersioningMode::mtvmAllSinceCheckPoint);
             t.StartTransaction();
             t.Edit();
             t.FieldByName("S")->SetAsString("due");
             t.Post();
             t.Rollback();
         },
         {"one", "two", "three"}},
        {"checkpoint of its delete",
         [](TvekCustomMemTable& t) {
             t.SetEnableVersioning(true);
             t.Delete();
             t.CheckPoint();
         },
         {"one", "three"}},
        {"pack after a delete",
         [](TvekCustomMemTable& t) {
             t.Delete();
             t.PackTable();
         },
         {"one", "three"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = Rows();
        // The previous row stays in the fetch buffer, the shown one in the active buffer.
        t->First();
        t->Next();
        c.change(*t);
        if (!t->IsEmpty()) {
            EXPECT_EQ(t->FieldByName("N")->IsNull(), false);
            EXPECT_EQ(t->FieldByName("Note")->AsString().empty(), false);
        }
        EXPECT_EQ(Column(*t, "S"), c.left);
        if (c.left.empty()) continue;
        t->Last();
        EXPECT_EQ(t->FieldByName("S")->AsString(), c.left.back());
        t->Prior();
        t->First();
        EXPECT_EQ(t->FieldByName("S")->AsString(), c.left.front());
    }
}

TEST(BrowseBuffer, VersionsAndTheOldValueReadTheRightRowWhileBrowsing) {
    auto t = Rows();
    t->SetEnableVersioning(true);
    t->SetVersioningMode(TvekVersioningMode::mtvmAllSinceCheckPoint);
    t->First();
    t->Edit();
    t->FieldByName("S")->SetAsString("uno");
    t->Post();
    t->Next();
    t->Prior();
    EXPECT_EQ(t->FieldByName("S")->AsString(), "uno");
    EXPECT_EQ(t->GetVersionCount(), 2);
    EXPECT_EQ(t->GetVersionFieldData(t->FieldByName("S"), 0).ToString(), "uno");
    EXPECT_EQ(t->GetVersionFieldData(t->FieldByName("S"), 1).ToString(), "one");
    EXPECT_EQ(t->GetVersionStatus(0), TUpdateStatus::usModified);
}

// Another table attached to the store may free the rows: every table on a shared store copies
// what it shows, including a table that was reading in place when the other one attached.
TEST(BrowseBuffer, ASharedStoreFallsBackToCopies) {
    struct Case {
        const char* name;
        std::function<void(TvekCustomMemTable&)> change;
        // Emptying the store clears every table's buffers; edits and deletes leave them.
        bool ownerKeepsItsRow;
    };
    const Case cases[] = {
        {"edits",
         [](TvekCustomMemTable& other) {
             other.Edit();
             other.FieldByName("S")->SetAsString("due");
             other.FieldByName("Note")->SetAsString("altra");
             other.Post();
         },
         true},
        {"deletes", [](TvekCustomMemTable& other) { other.Delete(); }, true},
        {"empties", [](TvekCustomMemTable& other) { other.EmptyTable(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = MakeTable({{"N", ftInteger}, {"S", ftString, 20}, {"Note", ftMemo}}, false);
        owner->SetAttachMaxCount(2);
        owner->CreateTable();
        owner->Open();
        AddRow(*owner, {1, "one", "memo one"});
        AddRow(*owner, {2, "two", "memo two"});
        owner->Last();
        ASSERT_EQ(ReadsStoredRow(*owner), true);

        TvekMemTable other;
        other.SetAttachedTo(owner.get());
        other.Open();
        other.AttachedAutoRefresh = false;  // the owner keeps what it showed
        EXPECT_EQ(ReadsStoredRow(*owner), false);
        other.Last();
        EXPECT_EQ(ReadsStoredRow(other), false);
        c.change(other);
        // The owner's buffer still holds its copy of the row, wherever the row went.
        EXPECT_EQ(owner->IsEmpty(), !c.ownerKeepsItsRow);
        if (c.ownerKeepsItsRow) {
            EXPECT_EQ(owner->FieldByName("N")->AsInteger(), 2);
            EXPECT_EQ(owner->FieldByName("S")->AsString(), "two");
        }
        owner->First();
        owner->Next();
        owner->Prior();
        EXPECT_EQ(owner->FieldByName("N")->IsNull(), owner->IsEmpty());
    }
}

TEST(BrowseBuffer, ATableLeftAloneOnItsStoreReadsInPlaceAgain) {
    auto owner = MakeTable({{"N", ftInteger}}, false);
    owner->SetAttachMaxCount(2);
    owner->CreateTable();
    owner->Open();
    AddRow(*owner, {1});
    {
        TvekMemTable other;
        other.SetAttachedTo(owner.get());
        other.Open();
        owner->First();
        EXPECT_EQ(ReadsStoredRow(*owner), false);
    }
    owner->First();
    EXPECT_EQ(ReadsStoredRow(*owner), true);
    EXPECT_EQ(owner->FieldByName("N")->AsInteger(), 1);
}

TEST(BrowseBuffer, ABookmarkTakenWhileReadingInPlaceFindsItsRowAfterEdits) {
    auto t = Rows();
    t->First();
    t->Next();
    const TBookmark two = t->GetBookmark();
    t->Last();
    t->Edit();
    t->FieldByName("S")->SetAsString("tre");
    t->Post();
    t->First();
    t->Delete();
    t->GotoBookmark(two);
    EXPECT_EQ(t->FieldByName("S")->AsString(), "two");
    EXPECT_EQ(t->FieldByName("Note")->AsString(), "memo two");
    t->Next();
    EXPECT_EQ(t->FieldByName("S")->AsString(), "tre");
}

// A grid reads the other rows through the random access while the cursor shows one: the row
// being edited shows its stored values there until the post, and the cursor's own buffer keeps
// reading its row in place around those reads.
TEST(BrowseBuffer, AGridReadingRowsAroundTheCursorSeesStoredValuesUntilThePost) {
    auto t = Rows();
    TRowAccess* grid = t->RowAccess();
    auto shown = [&t, grid](int position) {
        std::string s;
        EXPECT_EQ(grid->ReadRow(position, [&] { s = t->FieldByName("S")->AsString(); }), true);
        return s;
    };
    t->First();
    t->Next();
    EXPECT_EQ(shown(0), "one");
    EXPECT_EQ(t->FieldByName("S")->AsString(), "two");
    t->Edit();
    t->FieldByName("S")->SetAsString("due");
    EXPECT_EQ(shown(1), "two");
    EXPECT_EQ(t->FieldByName("S")->AsString(), "due");
    t->Post();
    EXPECT_EQ(shown(1), "due");
    t->Next();
    EXPECT_EQ(shown(1), "due");
    EXPECT_EQ(t->FieldByName("S")->AsString(), "three");
    EXPECT_EQ(grid->CursorRow(), 2);
}

// A text read without a copy shows what AsString shows on every road a value takes: the stored
// row read in place, the edited copy, the copies of a shared store, an out-of-line string, a
// null, a full-width value, and fields that are no strings.
TEST(BrowseBuffer, TextViewsShowWhatAsStringShows) {
    struct Case {
        const char* name;
        TvekPerformance mode;
        bool shared;
        bool editing;
    };
    const Case cases[] = {
        {"in place", TvekPerformance::mtpfFast, false, false},
        {"edited copy", TvekPerformance::mtpfFast, false, true},
        {"shared store", TvekPerformance::mtpfFast, true, false},
        {"out of line", TvekPerformance::mtpfBalanced, false, false},
        {"out of line, edited", TvekPerformance::mtpfBalanced, false, true},
    };
    const std::string full(40, 'x');
    const std::vector<std::vector<Variant>> rows = {
        {1, "Società Caffè", "memo di città", 2.5},
        {2, Variant::Null(), Variant::Null(), Variant::Null()},
        {3, full, "", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = MakeTable(
            {{"N", ftInteger}, {"S", ftString, 40}, {"Note", ftMemo}, {"Prezzo", ftFloat}}, false);
        t->SetPerformance(c.mode);
        t->SetAttachMaxCount(2);
        t->CreateTable();
        t->Open();
        for (const auto& r : rows) AddRow(*t, r);
        TvekMemTable other;
        if (c.shared) {
            other.SetAttachedTo(t.get());
            other.Open();
        }
        int n = 0;
        for (t->First(); !t->Eof(); t->Next(), ++n) {
            SCOPED_TRACE(n);
            if (c.editing) t->Edit();
            for (const char* name : {"N", "S", "Note", "Prezzo"}) {
                const TField* f = t->FieldByName(name);
                const std::string view(f->AsStringView());
                EXPECT_EQ(view, f->AsString()) << name;
                // A second read gives the same text (the field's own buffer is reused).
                EXPECT_EQ(std::string(f->AsStringView()), view) << name;
            }
            if (c.editing) t->Cancel();
        }
        EXPECT_EQ(n, 3);
        t->First();
        EXPECT_EQ(t->FieldByName("S")->AsStringView(), "Società Caffè");
        t->Last();
        EXPECT_EQ(t->FieldByName("S")->AsStringView(), full);
    }
}
