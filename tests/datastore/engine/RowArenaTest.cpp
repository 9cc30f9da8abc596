// The arena that stored rows are cut from, and the cursor's reads of its own row buffer: rows
// keep their address and bookmarks while the arena grows, freed slots go to new rows, emptying
// frees the chunks, versions and blobs live on arena rows, and a table's buffer keeps the values
// it was read with while another table changes the stored row, and stored rows leave the
// bookmarks to the buffers of each table sharing the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/datastore/engine/TableTestKit.h"

namespace {

std::string Name(int i) {
    return "riga " + std::to_string(i);
}

// Rows N = 0..count-1 with S = Name(N).
std::unique_ptr<TvekMemTable> NumberedTable(int count) {
    auto t = MakeTable({{"N", ftInteger}, {"S", ftString, 20}});
    for (int i = 0; i < count; ++i) AddRow(*t, {i, Name(i)});
    return t;
}

}  // namespace

TEST(RowArena, FreedSlotsAreReusedBySlotSizeAndReleaseFreesEverything) {
    TvekRowArena arena;
    void* a = arena.Alloc(40);
    void* b = arena.Alloc(40);
    int outside = 0;
    EXPECT_EQ(arena.Owns(a), true);
    EXPECT_EQ(arena.Owns(b), true);
    EXPECT_EQ(arena.Owns(&outside), false);
    EXPECT_EQ(arena.Live(), 2u);
    arena.Free(a);
    EXPECT_EQ(arena.Alloc(40), a);
    // Another size (a new layout) takes fresh memory and never hands out the old slots.
    arena.Free(b);
    void* c = arena.Alloc(64);
    EXPECT_NE(c, b);
    EXPECT_EQ(arena.Owns(c), true);
    EXPECT_EQ(arena.Live(), 2u);
    arena.Free(a);
    arena.Free(c);
    EXPECT_EQ(arena.Live(), 0u);
    arena.Release();
    EXPECT_EQ(arena.ChunkCount(), 0u);
    EXPECT_EQ(arena.Owns(a), false);
}

// A large chunk given back is kept for the next store that needs about as much (a table loaded
// again); a need much smaller or larger takes memory of its own.
TEST(RowArena, AReleasedLargeChunkTakesTheNextStoresRows) {
    constexpr int kRows = 40000;  // 3.8 MB of 96-byte rows
    void* first = nullptr;
    {
        TvekRowArena arena;
        arena.Reserve(kRows);
        std::vector<void*> slots;
        for (int i = 0; i < kRows; ++i) slots.push_back(arena.Alloc(96));
        first = slots.front();
        for (void* p : slots) arena.Free(p);
        arena.Release();
        EXPECT_EQ(arena.ChunkCount(), 0u);
        EXPECT_EQ(arena.Owns(first), false);
    }
    TvekRowArena small;
    small.Reserve(kRows / 10);
    void* elsewhere = small.Alloc(96);
    EXPECT_NE(elsewhere, first);
    TvekRowArena again;
    again.Reserve(kRows - 100);
    void* reused = again.Alloc(96);
    EXPECT_EQ(reused, first);
    EXPECT_EQ(again.Owns(first), true);
    small.Free(elsewhere);
    again.Free(reused);
}

// A table emptied and filled again into the memory it gave back holds only its new rows.
TEST(RowArena, ATableFilledIntoReleasedMemoryHoldsOnlyItsRows) {
    auto t = MakeTable({{"N", ftInteger}, {"S", ftString, 20}});
    t->Common()->SetCapacity(20000);
    for (int i = 0; i < 20000; ++i) AddRow(*t, {i, Name(i)});
    t->EmptyTable();
    t->Common()->SetCapacity(19000);
    t->Append();
    t->FieldByName("N")->SetAsInteger(7);
    t->Post();
    t->Append();
    t->FieldByName("S")->SetAsString("città");
    t->Post();
    ASSERT_EQ(t->RecordCount(), 2);
    t->First();
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 7);
    EXPECT_TRUE(t->FieldByName("S")->IsNull());
    t->Next();
    EXPECT_TRUE(t->FieldByName("N")->IsNull());
    EXPECT_EQ(t->FieldByName("S")->AsString(), "città");
}

TEST(RowArena, ReserveMakesOneChunkForTheRowsToCome) {
    TvekRowArena arena;
    arena.Reserve(10000);
    std::vector<void*> slots;
    for (int i = 0; i < 10000; ++i) slots.push_back(arena.Alloc(100));
    EXPECT_EQ(arena.ChunkCount(), 1u);
    for (void* p : slots) arena.Free(p);
}

TEST(RowArena, RowsKeepTheirAddressAndBookmarksWhileTheArenaGrows) {
    auto t = NumberedTable(10);
    TvekIndex* order = t->CurrentIndex();
    std::vector<TvekRecord*> early;
    for (int i = 0; i < 10; ++i) early.push_back(order->Get(i));
    ASSERT_EQ(t->Locate("N", 3, 0), true);
    const TBookmark third = t->GetBookmark();
    ASSERT_EQ(t->Locate("N", 7, 0), true);
    const TBookmark seventh = t->GetBookmark();
    const std::size_t chunksBefore = t->Common()->Arena().ChunkCount();

    for (int i = 10; i < 5000; ++i) AddRow(*t, {i, Name(i)});
    EXPECT_GT(t->Common()->Arena().ChunkCount(), chunksBefore);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(order->Get(i), early[static_cast<std::size_t>(i)]);
    t->GotoBookmark(third);
    EXPECT_EQ(t->FieldByName("S")->AsString(), Name(3));
    t->GotoBookmark(seventh);
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 7);
    t->Last();
    EXPECT_EQ(t->FieldByName("S")->AsString(), Name(4999));
}

TEST(RowArena, DeletedRowsGiveTheirSlotsToNewRowsAndEmptyingFreesTheChunks) {
    auto t = NumberedTable(100);
    const TvekRowArena& arena = t->Common()->Arena();
    EXPECT_EQ(arena.Live(), 100u);
    ASSERT_EQ(t->Locate("N", 50, 0), true);
    const TBookmark deleted = t->GetBookmark();
    ASSERT_EQ(t->Locate("N", 51, 0), true);
    const TBookmark kept = t->GetBookmark();
    for (int n = 40; n <= 50; ++n) {
        ASSERT_EQ(t->Locate("N", n, 0), true);
        t->Delete();
    }
    EXPECT_EQ(arena.Live(), 89u);
    const std::size_t chunks = arena.ChunkCount();
    for (int i = 100; i < 111; ++i) AddRow(*t, {i, Name(i)});
    EXPECT_EQ(arena.Live(), 100u);
    EXPECT_EQ(arena.ChunkCount(), chunks);
    EXPECT_EQ(t->BookmarkValid(deleted), false);
    EXPECT_EQ(t->BookmarkValid(kept), true);
    t->GotoBookmark(kept);
    EXPECT_EQ(t->FieldByName("S")->AsString(), Name(51));
    std::vector<std::string> names = Column(*t, "S");
    EXPECT_EQ(names.size(), 100u);
    EXPECT_EQ(names.back(), Name(110));

    t->EmptyTable();
    EXPECT_EQ(arena.Live(), 0u);
    EXPECT_EQ(arena.ChunkCount(), 0u);
    AddRow(*t, {1, "dopo"});
    EXPECT_EQ(Column(*t, "S"), (std::vector<std::string>{"dopo"}));
}

TEST(RowArena, OlderVersionsLiveInTheArenaUntilRollbackOrCommitDropsThem) {
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        auto t = MakeTable({{"N", ftInteger}, {"S", ftString, 20}}, false);
        t->SetVersioningMode(TvekVersioningMode::mtvmAllSinceCheckPoint);
        t->SetEnableVersioning(true);
        t->CreateTable();
        t->Open();
        for (int i = 0; i < 5; ++i) AddRow(*t, {i, Name(i)});
        t->CheckPoint();
        const TvekRowArena& arena = t->Common()->Arena();
        EXPECT_EQ(arena.Live(), 5u);
        t->StartTransaction();
        t->First();
        for (int v = 0; v < 3; ++v) {
            t->Edit();
            t->FieldByName("S")->SetAsString("nuovo " + std::to_string(v));
            t->Post();
        }
        EXPECT_EQ(arena.Live(), 8u);
        if (commit)
            t->Commit();
        else
            t->Rollback();
        EXPECT_EQ(arena.Live(), 5u);
        t->First();
        EXPECT_EQ(t->FieldByName("S")->AsString(), commit ? "nuovo 2" : Name(0));
    }
}

TEST(RowArena, BlobStreamsWriteAndReadArenaRowsAcrossGrowth) {
    auto t = MakeTable({{"N", ftInteger}, {"Note", ftMemo}});
    auto note = [](int i) { return "nota " + std::string(static_cast<std::size_t>(i % 7), 'x'); };
    for (int i = 0; i < 300; ++i) {
        t->Append();
        t->FieldByName("N")->SetAsInteger(i);
        {
            auto stream = t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmWrite);
            const std::string text = note(i);
            stream->Write(text.data(), static_cast<std::int64_t>(text.size()));
        }
        t->Post();
    }
    ASSERT_EQ(t->Locate("N", 5, 0), true);
    t->Edit();
    {
        auto stream = t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmWrite);
        stream->Write("cambiata", 8);
        // Posted while the stream is still open: the stored row gets its bytes.
        t->Post();
    }
    ASSERT_EQ(t->Locate("N", 6, 0), true);
    t->Edit();
    {
        auto stream = t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmWrite);
        stream->Write("persa", 5);
    }
    t->Cancel();
    for (int i = 300; i < 1500; ++i) AddRow(*t, {i, note(i)});

    for (int i : {0, 5, 6, 299, 1499}) {
        SCOPED_TRACE(i);
        ASSERT_EQ(t->Locate("N", i, 0), true);
        auto stream = t->CreateBlobStream(t->FieldByName("Note"), TBlobStreamMode::bmRead);
        std::string text(static_cast<std::size_t>(stream->Size()), '\0');
        stream->Read(text.data(), stream->Size());
        EXPECT_EQ(text, i == 5 ? "cambiata" : note(i));
    }
}

TEST(RowArena, ATablesBufferKeepsItsValuesWhileAnotherTableChangesTheStoredRow) {
    auto owner = MakeTable({{"N", ftInteger}, {"S", ftString, 20}}, false);
    TvekMemTable view;
    view.SetAttachedTo(owner.get());
    owner->Open();
    view.Open();
    owner->AttachedAutoRefresh = false;
    AddRow(*owner, {1, "uno"});
    AddRow(*owner, {2, "due"});
    view.First();
    ASSERT_EQ(view.FieldByName("S")->AsString(), "uno");

    // The owner's edit in progress lives in the owner's buffer only.
    owner->First();
    owner->Edit();
    owner->FieldByName("S")->SetAsString("modificato");
    EXPECT_EQ(owner->FieldByName("S")->AsString(), "modificato");
    EXPECT_EQ(view.FieldByName("S")->AsString(), "uno");
    owner->Post();
    // Posted without a refresh: the view shows the row as it read it until it reads again.
    EXPECT_EQ(view.FieldByName("S")->AsString(), "uno");
    EXPECT_EQ(view.FieldByName("N")->AsInteger(), 1);
    view.Refresh();
    EXPECT_EQ(view.FieldByName("S")->AsString(), "modificato");

    // The view's own edit reads its buffer; a cancel reads the stored row again.
    view.Edit();
    view.FieldByName("N")->SetAsInteger(100);
    EXPECT_EQ(view.FieldByName("N")->AsInteger(), 100);
    EXPECT_EQ(owner->FieldByName("N")->AsInteger(), 1);
    view.Cancel();
    EXPECT_EQ(view.FieldByName("N")->AsInteger(), 1);
    view.Edit();
    view.FieldByName("N")->Clear();
    EXPECT_EQ(view.FieldByName("N")->IsNull(), true);
    view.Post();
    owner->Refresh();
    EXPECT_EQ(owner->FieldByName("N")->IsNull(), true);
}

TEST(RowArena, StoredRowsCarryNoBookmarksAndEachTableKeepsItsOwnAcrossEdits) {
    // Strings out of line and a memo put slots after the fixed part; three tables share the
    // store, each with its own bookmark slot in its buffers only.
    auto owner = MakeTable({{"N", ftInteger}, {"S", ftString, 20}, {"Note", ftMemo}}, false);
    owner->SetPerformance(TvekPerformance::mtpfBalanced);
    owner->SetAttachMaxCount(3);
    TvekMemTable first, second;
    first.SetAttachedTo(owner.get());
    second.SetAttachedTo(owner.get());
    owner->Open();
    first.Open();
    second.Open();
    TvekCommon* c = owner->Common();
    ASSERT_EQ(c->VarLengthFieldCount(), 2);
    EXPECT_LT(c->StoredDataSize(), c->DataSize());
    for (int i = 0; i < 300; ++i) AddRow(*owner, {i, Name(i), "nota " + std::to_string(i)});
    first.Refresh();
    second.Refresh();

    struct Case {
        TvekMemTable* table;
        int row;
    };
    const Case cases[] = {{owner.get(), 10}, {&first, 150}, {&second, 299}};
    std::vector<TBookmark> marks;
    for (const Case& k : cases) {
        ASSERT_EQ(k.table->Locate("N", k.row, 0), true);
        marks.push_back(k.table->GetBookmark());
    }
    // Each table edits the row another one marked, then every mark still finds its own row.
    for (std::size_t i = 0; i < 3; ++i) {
        TvekMemTable& t = *cases[i].table;
        const int row = cases[(i + 1) % 3].row;
        ASSERT_EQ(t.Locate("N", row, 0), true);
        t.Edit();
        t.FieldByName("S")->SetAsString("cambiata " + std::to_string(row));
        t.Post();
    }
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].row);
        TvekMemTable& t = *cases[i].table;
        t.Refresh();
        ASSERT_EQ(t.BookmarkValid(marks[i]), true);
        t.GotoBookmark(marks[i]);
        EXPECT_EQ(t.FieldByName("N")->AsInteger(), cases[i].row);
        EXPECT_EQ(t.FieldByName("S")->AsString(), "cambiata " + std::to_string(cases[i].row));
        EXPECT_EQ(t.FieldByName("Note")->AsString(), "nota " + std::to_string(cases[i].row));
    }
}

TEST(RowArena, EmptyingFreesVersionsAndBlocksAndKeepsTheChunksWhileASlotIsHeld) {
    for (TFieldType text : {ftMemo, ftString}) {
        SCOPED_TRACE(text == ftMemo ? "out of line" : "in line");
        auto t = MakeTable({{"N", ftInteger}, {"M", text, text == ftMemo ? 0 : 400}}, false);
        t->SetVersioningMode(TvekVersioningMode::mtvmAllSinceCheckPoint);
        t->SetEnableVersioning(true);
        t->CreateTable();
        t->Open();
        for (int i = 0; i < 40; ++i)
            AddRow(*t, {i, std::string(100, static_cast<char>('a' + i % 26))});
        t->CheckPoint();
        for (t->First(); !t->Eof(); t->Next()) {
            t->Edit();
            t->FieldByName("M")->SetAsString("nuovo " +
                                             std::to_string(t->FieldByName("N")->AsInteger()));
            t->Post();
        }
        TvekCommon* store = t->Common();
        const TvekRowArena& arena = store->Arena();
        EXPECT_EQ(arena.Live(), 80u);  // each row and its older version

        // A row made for the store but not in it yet (as a load holds one) keeps its chunk.
        TvekRecord* held = store->_InternalAllocStoredRecord();
        t->EmptyTable();
        EXPECT_EQ(arena.Live(), 1u);
        EXPECT_GT(arena.ChunkCount(), 0u);
        held->Tag = 7;  // still its memory
        store->_InternalFreeRecord(held, true, false);
        EXPECT_EQ(arena.Live(), 0u);

        // Without a held slot every row goes with the chunks; the blocks of the rows and of
        // their versions are freed (the leak checker sees any left), also when the table goes.
        for (int i = 0; i < 40; ++i) AddRow(*t, {i, std::string(300, 'x')});
        t->CheckPoint();
        t->First();
        t->Edit();
        t->FieldByName("M")->SetAsString("y");
        t->Post();
        t->EmptyTable();
        EXPECT_EQ(arena.Live(), 0u);
        EXPECT_EQ(arena.ChunkCount(), 0u);
        for (int i = 0; i < 10; ++i) AddRow(*t, {i, std::string(300, 'z')});
        t->First();
        t->Edit();
        t->FieldByName("M")->SetAsString("w");
        t->Post();
        EXPECT_EQ(Column(*t, "M").front(), "w");
        t.reset();
    }
}
