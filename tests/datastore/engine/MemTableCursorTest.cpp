// The table's cursor, searches, keys and blob streams where a wrong answer loses or hides rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/datastore/engine/TableTestKit.h"

namespace {

// N = 1..count in a shuffled order, so that no index matches the row order.
std::unique_ptr<TvekMemTable> NumberedTable(int count, TIndexOptions options) {
    // The false argument leaves opening to the caller, so both index definitions are in place
    // before Open.
    auto t = MakeTable({{"N", ftInteger}, {"Nome", ftString, 16}}, false);
    t->IndexDefs().Add("IdxN", "N", options);
    t->IndexDefs().Add("IdxNome", "Nome", options);
    t->Open();
    std::vector<int> numbers(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) numbers[static_cast<std::size_t>(i)] = i + 1;
    // The constant seed repeats the same order from run to run with one standard library.
    // std::shuffle may order differently in another, so callers must not count on a particular
    // order.
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    for (int n : numbers) AddRow(*t, {n, "Riga" + std::to_string(n)});
    return t;
}

}  // namespace

// The sort set by SortOn supplies the fields that the link compares with the master's. With "Nome"
// in that place the names b, a and c are held against "Base" and nothing matches; with the sort
// removed there is no field left to compare.
TEST(MemTableCursor, SortOnBlankDropsTheSortFieldsFromTheMasterLink) {
    auto lists = MakeTable({{"Listino", ftString, 16}});
    AddRow(*lists, {"Base"});
    TDataSource source(lists.get());
    auto items = MakeTable({{"Nome", ftString, 64}, {"Listino", ftString, 16}}, false);
    items->SetMasterSource(&source);
    items->SetMasterFields("Listino");
    items->Open();
    // The link is off while the rows go in, so that neither the master's key nor its row selection
    // takes part in the filling.
    items->SetMasterDetailEnabled(false);
    for (auto [n, l] : std::vector<std::pair<const char*, const char*>>{
             {"b", "Extra"}, {"a", "Base"}, {"c", "Base"}})
        AddRow(*items, {n, l});
    items->SetMasterDetailEnabled(true);
    items->SortOn("Nome", 0);
    // The link compares the sort's first field with the master's: no name is "Base".
    EXPECT_EQ(items->RecordCount(), 0);
    items->SortOn("", 0);
    // With no index field the link selects nothing: the "Extra" row shows beside the "Base" ones,
    // in the order the rows were added.
    EXPECT_EQ(items->IndexFieldCount(), 0);
    EXPECT_EQ(Column(*items, "Nome"), (std::vector<std::string>{"b", "a", "c"}));
}

// The name becomes the suffix of the generated test name, so it must be unique and made of letters
// and digits.
struct IndexSearchCase {
    const char* name;
    TIndexOptions options;
};

class SearchOnCurrentIndex : public ::testing::TestWithParam<IndexSearchCase> {};

// Beyond a handful of rows the search halves the current index; it must find every row
// whatever the index's order.
TEST_P(SearchOnCurrentIndex, LocateAndLookupFindEveryRow) {
    auto t = NumberedTable(64, GetParam().options);
    for (const char* index : {"IdxN", "IdxNome"}) {
        t->SetIndexName(index);
        // Text order differs from number order ("Riga10" sorts before "Riga2"), so under either
        // index one of the two searched fields is not the one the index is sorted by.
        for (int n = 1; n <= 64; ++n) {
            ASSERT_EQ(t->Locate("N", n, 0), true) << index << " N=" << n;
            EXPECT_EQ(t->FieldByName("N")->AsInteger(), n);
            const std::string name = "Riga" + std::to_string(n);
            ASSERT_EQ(t->Locate("Nome", name, 0), true) << index << " " << name;
            EXPECT_EQ(t->FieldByName("N")->AsInteger(), n);
            EXPECT_EQ(t->Lookup("Nome", name, "N").ToInt(), n) << index << " " << name;
        }
        // Two misses at the ends of the order: 65 lies just past the highest number, and "Riga0"
        // sorts just before "Riga1".
        EXPECT_EQ(t->Locate("N", 65, 0), false);
        EXPECT_EQ(t->Lookup("Nome", "Riga0", "N").IsNull(), true);
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, SearchOnCurrentIndex,
                         ::testing::Values(IndexSearchCase{"Ascending", 0},
                                           IndexSearchCase{"Descending", ixDescending},
                                           IndexSearchCase{"CaseInsensitive", ixCaseInsensitive},
                                           IndexSearchCase{"DescendingCaseInsensitive",
                                                           ixDescending | ixCaseInsensitive}),
                         [](const auto& info) { return std::string(info.param.name); });

// A case-sensitive Locate on a case-insensitive index finds the row spelt as asked.
TEST(MemTableCursor, CaseSensitiveLocateOnACaseInsensitiveIndex) {
    auto t = MakeTable({{"Nome", ftString, 16}, {"N", ftInteger}}, false);
    t->IndexDefs().Add("IdxNome", "Nome", ixCaseInsensitive);
    t->Open();
    // Each pass adds two rows whose keys are equal under the index, for example "RIGA105" with N =
    // 5 and "riga105" with N = 105. The halving can land on either of them, and N tells which one
    // Locate settled on. Numbers from 100 to 139 keep the digits at one length.
    for (int i = 0; i < 40; ++i) {
        AddRow(*t, {"RIGA" + std::to_string(100 + i), i});
        AddRow(*t, {"riga" + std::to_string(100 + i), 100 + i});
    }
    t->SetIndexName("IdxNome");
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(t->Locate("Nome", "riga" + std::to_string(100 + i), 0), true);
        EXPECT_EQ(t->FieldByName("N")->AsInteger(), 100 + i);
        ASSERT_EQ(t->Locate("Nome", "RIGA" + std::to_string(100 + i), 0), true);
        EXPECT_EQ(t->FieldByName("N")->AsInteger(), i);
    }
}

// --- blob streams

namespace {
// Leaves the cursor on row 1, whose five-byte "testo" is the text the stream tests read, replace
// or shorten. Row 2 gives Last and Next somewhere to go.
std::unique_ptr<TvekMemTable> NoteTable() {
    auto t = MakeTable({{"Id", ftInteger}, {"Note", ftMemo}});
    AddRow(*t, {1, "testo"});
    AddRow(*t, {2, "altro"});
    t->First();
    return t;
}

// Writes the bare bytes, without a terminator or a length, so "nuovo" adds exactly five bytes.
void WriteText(TStream& stream, const std::string& text) {
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}
}  // namespace

// Post has to collect the bytes written so far from a stream that is still open. What is written
// later belongs to no edit and must be dropped, so the row ends as "nuovo" and not "nuovo dopo".
TEST(MemTableBlobStream, AStreamKeptOpenAcrossAPostStoresItsBytes) {
    auto t = NoteTable();
    t->Edit();
    auto stream = t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmWrite);
    WriteText(*stream, "nuovo");
    t->Post();
    // Written after the post: no row is being edited any more.
    WriteText(*stream, " dopo");
    stream.reset();
    // Leaving the row and coming back makes the check read the stored row rather than a buffer
    // left over from the edit.
    t->Last();
    t->First();
    EXPECT_EQ(t->FieldByName("Note")->AsString(), "nuovo");
}

TEST(MemTableBlobStream, CancelAndCloseDetachAStreamThatOutlivesThem) {
    auto t = NoteTable();
    t->Edit();
    auto stream = t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmWrite);
    WriteText(*stream, "scartato");
    t->Cancel();
    EXPECT_EQ(t->FieldByName("Note")->AsString(), "testo");
    t->Close();
    // Freed after the row buffers are gone: it must not touch them.
    stream.reset();
    t->Open();
    // The rows live only while the table is open: reopening it starts from an empty table.
    EXPECT_EQ(t->RecordCount(), 0);
}

// There is no value to compare. The test passes if the stream can be freed after the cursor has
// left its row and the table has closed, with no exception or crash.
TEST(MemTableBlobStream, AScrollDetachesAReadStream) {
    auto t = NoteTable();
    auto stream = t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmRead);
    t->Next();
    t->Close();
    stream.reset();
}

struct ShortenCase {
    const char* name;
    std::int64_t size;
    // Empty for a null field.
    std::string expected;
};

class BlobShortening : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(BlobShortening, SetSizeShortensOrEmptiesTheBlob) {
    auto t = NoteTable();
    t->Edit();
    {
        // bmReadWrite starts from the existing five bytes, so SetSize(2) leaves "te". The inner
        // block frees the stream before Post, so its content is handed over by the destructor and
        // not by the post.
        auto stream = t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmReadWrite);
        EXPECT_EQ(stream->Size(), 5);
        stream->SetSize(GetParam().size);
    }
    t->Post();
    // An empty expected text stands for null: size 0 must make the field null, while size 2 must
    // leave it with a value.
    EXPECT_EQ(t->FieldByName("Note")->IsNull(), GetParam().expected.empty());
    EXPECT_EQ(t->FieldByName("Note")->AsString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlobShortening,
                         ::testing::Values(ShortenCase{"ToTwo", 2, "te"},
                                           ShortenCase{"ToZero", 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemTableBlobStream, TruncateEmptiesTheBlob) {
    auto t = NoteTable();
    t->Edit();
    {
        auto stream = t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmReadWrite);
        // static_cast makes no check at run time; it relies on the table's CreateBlobStream
        // returning a TvekBlobStream.
        static_cast<TvekBlobStream&>(*stream).Truncate();
    }
    t->Post();
    EXPECT_EQ(t->FieldByName("Note")->IsNull(), true);
}

// Freeing the stream commits its text, which notifies the data source, whose handler throws. An
// exception leaving a destructor would normally end the program, so the error has to arrive at the
// application handler instead.
TEST(MemTableBlobStream, ACommitErrorInTheDestructorReachesTheApplicationHandler) {
    auto t = NoteTable();
    TDataSource source(t.get());
    source.OnDataChange = [](TDataSource&, TField* field) {
        // The field is null when a notice concerns no single field, so it is tested before its
        // name is read. Notices about the row as a whole pass without an error.
        if (field && field->FieldName() == "Note") throw EDatabaseError("controllo fallito");
    };
    std::vector<std::string> reported;
    SetApplicationExceptionHandler(
        [&reported](const std::exception& e) { reported.push_back(e.what()); });
    t->Edit();
    {
        auto stream = t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmWrite);
        WriteText(*stream, "nuovo");
    }
    // The handler holds a reference to the local vector, so it must be removed before the test
    // returns.
    SetApplicationExceptionHandler({});
    EXPECT_EQ(reported, (std::vector<std::string>{"controllo fallito"}));
    // The failed commit leaves the table in its edit state, which Cancel ends.
    t->Cancel();
}

// --- bookmarks and ranges

TEST(MemTableCursor, BookmarksCompareInTheShownRowOrderAfterASlotIsReused) {
    auto t = MakeTable({{"N", ftInteger}});
    for (int i : {1, 2, 3}) AddRow(*t, {i});
    t->First();
    t->Delete();
    AddRow(*t, {4});  // takes the slot the deleted row left
    EXPECT_EQ(Column(*t, "N"), (std::vector<std::string>{"2", "3", "4"}));
    ASSERT_EQ(t->Locate("N", 2, 0), true);
    const TBookmark two = t->GetBookmark();
    ASSERT_EQ(t->Locate("N", 4, 0), true);
    const TBookmark four = t->GetBookmark();
    // By slot the order would be 4, 2, 3, since 4 sits where 1 was, and four would compare as
    // lower than two. The shown order is 2, 3, 4, so two comes first and the result is -1.
    EXPECT_EQ(t->CompareBookmarks(two, four), -1);
    EXPECT_EQ(t->CompareBookmarks(four, two), 1);
    EXPECT_EQ(t->CompareBookmarks(four, four), 0);
}

TEST(MemTableCursor, ARangeThatShowsNoRowLeavesTheTableEmptyUntilCancelled) {
    auto t = MakeTable({{"N", ftInteger}}, false);
    t->IndexDefs().Add("IdxN", "N", 0);
    t->Open();
    for (int i : {3, 1, 2}) AddRow(*t, {i});
    t->SetIndexName("IdxN");
    t->SetRange({10}, {20});
    // Bof and Eof both true at once is how the cursor reports that there is no row to stand on.
    EXPECT_EQ(t->Eof(), true);
    EXPECT_EQ(t->Bof(), true);
    EXPECT_EQ(t->RecordCount(), 0);
    t->CancelRange();
    EXPECT_EQ(Column(*t, "N"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(MemTableCursor, ApplyRangeOnATableShowingNoRowDoesNotScroll) {
    auto t = MakeTable({{"N", ftInteger}}, false);
    t->IndexDefs().Add("IdxN", "N", 0);
    t->Open();
    t->SetIndexName("IdxN");
    int scrolls = 0;
    // Attached after the index is chosen, so that the counter sees nothing but what SetRange
    // causes.
    t->AfterScroll = [&scrolls](TDataSet&) { ++scrolls; };
    t->SetRange({1}, {2});
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(t->RangeActive(), true);
    EXPECT_EQ(t->IsEmpty(), true);
}

// --- keys, attached tables, checkpoints

TEST(MemTableKeys, SetKeyEditKeyAndGotoKeySearchTheCurrentIndex) {
    auto t = MakeTable({{"Anno", ftInteger}, {"Numero", ftInteger}, {"Nome", ftString, 8}}, false);
    t->IndexDefs().Add("IdxDoc", "Anno;Numero", 0);
    t->Open();
    // Enough rows for the search to halve the index.
    for (int i = 0; i < 40; ++i) AddRow(*t, {2000 + i % 4, i, "r" + std::to_string(i)});
    t->SetIndexName("IdxDoc");
    EXPECT_EQ(t->GotoKey(), false);  // no key set yet

    t->SetKey();
    EXPECT_EQ(t->State(), TDataSetState::dsSetKey);
    // Row i has Anno 2000 + i % 4 and Numero i. 27 % 4 and 7 % 4 are both 3, so 2003 goes with 27
    // and with 7; 8 % 4 is 0, so the later key 2003 with 8 matches no row.
    t->FieldByName("Anno")->SetAsInteger(2003);
    t->FieldByName("Numero")->SetAsInteger(27);
    EXPECT_EQ(t->GotoKey(), true);
    EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "r27");

    // EditKey keeps the key's values; only the number changes.
    t->EditKey();
    EXPECT_EQ(t->FieldByName("Anno")->AsInteger(), 2003);
    t->FieldByName("Numero")->SetAsInteger(7);
    EXPECT_EQ(t->GotoKey(), true);
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "r7");

    // SetKey starts from an empty key; a key no row has leaves the cursor where it was.
    t->SetKey();
    EXPECT_EQ(t->FieldByName("Anno")->IsNull(), true);
    t->FieldByName("Anno")->SetAsInteger(2003);
    t->FieldByName("Numero")->SetAsInteger(8);
    EXPECT_EQ(t->GotoKey(), false);
    EXPECT_EQ(t->FieldByName("Nome")->AsString(), "r7");
    // Writing the key never touched the rows.
    EXPECT_EQ(t->Locate("Numero", 8, 0), true);
    // Row 8 still has its own year, 2000; a key written through to the rows would have shown up
    // here as 2003.
    EXPECT_EQ(t->FieldByName("Anno")->AsInteger(), 2000);
}

TEST(MemTableAttached, AttachedTablesSeeTheOwnersPostsAndDeletes) {
    auto owner = MakeTable({{"N", ftInteger}}, false);
    // Declared after the owner and so destroyed before it, while the table it is attached to still
    // exists. It defines no fields of its own: they come from the owner, which is opened first.
    TvekMemTable view;
    view.SetAttachedTo(owner.get());
    owner->Open();
    view.Open();
    AddRow(*owner, {1});
    AddRow(*owner, {2});
    view.First();
    ASSERT_EQ(view.FieldByName("N")->AsInteger(), 1);
    owner->First();
    owner->Edit();
    owner->FieldByName("N")->SetAsInteger(10);
    owner->Post();
    // The view's current row shows the posted value without moving.
    EXPECT_EQ(view.FieldByName("N")->AsInteger(), 10);
    owner->Last();
    owner->Delete();
    EXPECT_EQ(view.RecordCount(), 1);
    EXPECT_EQ(Column(view, "N"), (std::vector<std::string>{"10"}));

    // With automatic refresh off, a post by the owner is no longer pushed to the view, so the view
    // is moved before its value is checked.
    owner->AttachedAutoRefresh = false;
    owner->First();
    owner->Edit();
    owner->FieldByName("N")->SetAsInteger(20);
    owner->Post();
    view.First();
    EXPECT_EQ(view.FieldByName("N")->AsInteger(), 20);  // read again when it moves
}

TEST(MemTableVersions, CheckPointFreesOlderVersionsAndDeletedRows) {
    auto t = MakeTable({{"N", ftInteger}});
    t->SetVersioningMode(TvekVersioningMode::mtvmAllSinceCheckPoint);
    t->SetEnableVersioning(true);
    AddRow(*t, {1});
    AddRow(*t, {2});
    t->First();
    for (int v : {11, 12}) {
        t->Edit();
        t->FieldByName("N")->SetAsInteger(v);
        t->Post();
    }
    EXPECT_EQ(t->GetVersionCount(), 3);
    // Version 0 is the newest. The row went through 1, 11 and 12, which makes three versions, and
    // number 2 is the value first posted.
    EXPECT_EQ(t->GetVersionFieldData(t->FieldByName("N"), 2).ToInt(), 1);
    t->Last();
    t->Delete();
    // Counts the slots that hold a record. A slot can be empty, so the store's own RecordCount
    // would not tell whether the checkpoint freed anything.
    auto storedRows = [&t] {
        int n = 0;
        for (int slot = 0; slot < t->Common()->RecordCount(); ++slot)
            if (t->Common()->Record(slot)) ++n;
        return n;
    };
    EXPECT_EQ(storedRows(), 2);  // the deleted row stays as a version until the checkpoint
    t->CheckPoint();
    EXPECT_EQ(storedRows(), 1);
    ASSERT_EQ(t->RecordCount(), 1);
    t->First();
    // Of 1, 11 and 12 just the last is left, and it now counts as unmodified: the checkpoint makes
    // the current state the new starting point.
    EXPECT_EQ(t->GetVersionCount(), 1);
    EXPECT_EQ(t->GetVersionStatus(0), TUpdateStatus::usUnmodified);
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 12);
}
