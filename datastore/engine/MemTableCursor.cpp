// The cursor of the in-memory table: record buffers, fetching rows in index order, reading
// field values from the row the buffer shows, and bookmarks.
#include "datastore/engine/MemTable.h"

#include <algorithm>
#include <cstring>

#include "datastore/engine/MemTableValues.h"
#include "platform/base/Format.h"
#include "platform/base/SysUtils.h"

namespace {
// Moves a cursor over the current index and fills record buffers from the rows it stands on.
// curRec_ is a place in currentIndex_, with -1 before the first row and Count() past the last;
// GetRecord steps it past hidden rows and then lets the buffer view the stored row or copies the
// row into it. The buffer remembers its place and row ids, which lets InternalSetToRecord bring
// the cursor back to it. Field reads go through a row chosen by dataset state, and bookmarks carry
// row ids that are checked again whenever they are used.
void PackBookmark(TBookmark& b, std::int32_t id, std::int32_t unique, std::uint32_t dataId) {
    b.resize(kBookmarkBytes);
    std::memcpy(b.data(), &id, 4);
    std::memcpy(b.data() + 4, &unique, 4);
    std::memcpy(b.data() + 8, &dataId, 4);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Buffers and fetching

TRecordBuffer TvekCustomMemTable::AllocRecordBuffer() {
    TvekRecord* buffer = common_->_InternalAllocRecord();
    try {
        // The list is how DetachViewsOf reaches a buffer that reads a stored row in place. If the
        // listing throws, the caller never gets the buffer, so it is freed here.
        recordBuffers_.push_back(buffer);
    } catch (...) {
        common_->_InternalFreeRecord(buffer, true, false);
        throw;
    }
    return buffer;
}

void TvekCustomMemTable::FreeRecordBuffer(TRecordBuffer buffer) {
    auto* r = static_cast<TvekRecord*>(buffer);
    // Streams go first, since they hold a pointer to this buffer. The view is dropped before the
    // free, so that the free deals with the buffer's own storage and not with the stored row's.
    DetachBlobStreams(r);
    std::erase(recordBuffers_, r);
    TvekCommon::DropView(r);
    common_->_InternalFreeRecord(r, true, false);
}

// A view shares its Data pointer with the row it shows, which is how the match is made; a null row
// detaches every viewing buffer.
void TvekCustomMemTable::DetachViewsOf(const TvekRecord* stored) {
    for (TvekRecord* b : recordBuffers_)
        if (TvekCommon::IsView(b) && (!stored || b->Data == stored->Data)) common_->DetachView(b);
}

void TvekCustomMemTable::InternalInitRecord(TRecordBuffer buffer) {
    auto* r = static_cast<TvekRecord*>(buffer);
    // Clearing the fields of a row being edited keeps which row it is, or its post would find
    // no row to write.
    const bool editing = State() == TDataSetState::dsEdit;
    // Copied out before _InternalClearRecord wipes it. A new row leaves at the editing test below
    // and keeps the cleared identity.
    const TvekRecord identity = *r;
    TvekBookmarkEntry* entry = common_->BookmarkEntry(r, attachSlot_);
    const TvekBookmarkEntry mark = entry ? *entry : TvekBookmarkEntry{};
    // A new row's values are the buffer's own from the start.
    TvekCommon::DropView(r);
    common_->_InternalFreeRecordVarLengths(r);
    common_->_InternalClearRecord(r);
    if (!editing) return;
    r->Position = identity.Position;
    r->RecordID = identity.RecordID;
    r->UniqueRecordID = identity.UniqueRecordID;
    r->UpdateStatus = identity.UpdateStatus;
    r->TransactionLevel = identity.TransactionLevel;
    r->Tag = identity.Tag;
    r->PrevRecordVersion = identity.PrevRecordVersion;
    if (entry) *entry = mark;
}

void TvekCustomMemTable::_InternalLast() {
    curRec_ = currentIndex_->Count();
}

// Steps forward over rows the filter hides. With three rows, the cursor at -1 and row 0 hidden, it
// tries 0, stops on 1 and returns true. With nothing left it parks at Count(), from where
// _InternalPrior starts with the last row.
bool TvekCustomMemTable::_InternalNext(bool forceUseFilter) {
    const int n = currentIndex_->Count();
    if (curRec_ < -1) curRec_ = -1;
    while (curRec_ < n - 1) {
        ++curRec_;
        if (FilterRecord(currentIndex_->Get(curRec_), forceUseFilter)) return true;
    }
    curRec_ = n;
    return false;
}

// The mirror of _InternalNext: from Count() it first tries the last row, and with nothing left it
// parks at -1. A cursor beyond the end is pulled back to Count() first.
bool TvekCustomMemTable::_InternalPrior(bool forceUseFilter) {
    const int n = currentIndex_->Count();
    if (curRec_ > n) curRec_ = n;
    while (curRec_ > 0) {
        --curRec_;
        if (FilterRecord(currentIndex_->Get(curRec_), forceUseFilter)) return true;
    }
    curRec_ = -1;
    return false;
}

namespace {
// A walk in index order finds each row elsewhere in memory: asking for the row a few steps
// ahead hides most of the wait for it.
void PrefetchRow(const TvekRecord* row, int dataSize) {
    if (!row) return;
    // Every cache line the row lies on: a row seldom starts on a line's first byte.
    constexpr std::uintptr_t kLine = 64;
    // Rounded down to the start of a line. A row at 0x1030 that takes 0x60 bytes ends at 0x108F,
    // so the loop asks for the lines at 0x1000, 0x1040 and 0x1080.
    const auto first = reinterpret_cast<std::uintptr_t>(row) & ~(kLine - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(row) + sizeof(TvekRecord) +
                      static_cast<unsigned>(dataSize) - 1;
    for (std::uintptr_t at = first; at <= last; at += kLine)
        __builtin_prefetch(reinterpret_cast<const void*>(at));
}
constexpr int kRowsAhead = 6;
}  // namespace

// Moves or checks the cursor by mode, then fills the buffer from the row under it. On grBOF or
// grEOF the buffer is left as it was.
TGetResult TvekCustomMemTable::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
    (void)doCheck;
    TvekLockGuard guard(common_);
    const int n = currentIndex_->Count();
    switch (mode) {
        case TGetMode::gmNext:
            if (!_InternalNext(false)) return TGetResult::grEOF;
            // With ten rows, the cursor at 3 asks for row 9; at 4 it asks for nothing, as there is
            // no place 10.
            if (curRec_ + kRowsAhead < n)
                PrefetchRow(currentIndex_->Get(curRec_ + kRowsAhead), common_->StoredDataSize());
            break;
        case TGetMode::gmPrior:
            if (!_InternalPrior(false)) return TGetResult::grBOF;
            if (curRec_ >= kRowsAhead)
                PrefetchRow(currentIndex_->Get(curRec_ - kRowsAhead), common_->StoredDataSize());
            break;
        case TGetMode::gmCurrent:
            if (curRec_ < 0) return TGetResult::grBOF;
            if (curRec_ >= n) return TGetResult::grEOF;
            // A row the filter hides counts as no row: the cursor stays on it and the caller gets
            // grEOF.
            if (!FilterRecord(currentIndex_->Get(curRec_), false)) return TGetResult::grEOF;
            break;
    }
    TvekRecord* stored = currentIndex_->Get(curRec_);
    auto* buf = static_cast<TvekRecord*>(buffer);
    // The buffer's own out-of-line slots are emptied (a view's are empty already).
    if (!common_->VarLengthFieldNos().empty()) common_->_InternalFreeRecordVarLengths(buf);
    if (ReadsInPlace()) {
        // The buffer reads the stored row's values in place until something writes into it.
        buf->UpdateStatus = stored->UpdateStatus;
        buf->PrevRecordVersion = stored->PrevRecordVersion;
        buf->TransactionLevel = stored->TransactionLevel;
        buf->Tag = stored->Tag;
        TvekCommon::ViewRow(buf, stored);
        // Calculated values are the buffer's own; without a recalculation they are the ones
        // the row was posted with, as a copy of the row would show.
        const int calc = common_->CalcRecordSize();
        // The calculated part follows the fixed part: with 40 fixed bytes and 8 calculated ones,
        // bytes 40 to 47 are copied.
        if (calc > 0 && !(RecalcOnFetch && CalcFieldsSize() > 0))
            std::memcpy(TvekCommon::OwnData(buf) + common_->FixedRecordSize(),
                        TvekCommon::OwnData(stored) + common_->FixedRecordSize(),
                        static_cast<std::size_t>(calc));
    } else {
        // Every part of the buffer is overwritten but its out-of-line slots.
        common_->_InternalMoveRecord(stored, buf);
    }
    buf->Position = curRec_;
    buf->RecordID = stored->RecordID;
    buf->UniqueRecordID = stored->UniqueRecordID;
    // Stored rows carry kRecordStored in their flags, and a copied row would bring it into the
    // buffer.
    buf->Flags = 0;
    // These two stamps tell which index, in which state, gave the place in Position; the shortcut
    // in InternalSetToRecord holds only while they still match.
    fetchedIndex_ = currentIndex_->Serial();
    fetchedVersion_ = currentIndex_->References().Version();
    if (TvekBookmarkEntry* e = common_->BookmarkEntry(buf, attachSlot_)) {
        e->Row = stored;
        e->Flag = static_cast<std::uint8_t>(TBookmarkFlag::bfCurrent);
    }
    // Runs last, because a calculation may read the row's other values from this buffer.
    if (RecalcOnFetch && CalcFieldsSize() > 0) GetCalcFields(buf);
    return TGetResult::grOK;
}

void TvekCustomMemTable::InternalSetToRecord(TRecordBuffer buffer) {
    auto* buf = static_cast<TvekRecord*>(buffer);
    if (!buf || buf->RecordID < 0) return;
    // Every step of a scan asks this of the row it just fetched: the cursor still stands on it
    // while the index has not changed since.
    if (buf->Position == curRec_ && FetchedIndexUnchanged()) return;
    TvekLockGuard guard(common_);
    int p = buf->Position;
    // The remembered place is tried before a search. The record id must match as well, since
    // inserts and deletes shift rows to other places.
    if (p >= 0 && p < currentIndex_->Count() && currentIndex_->Get(p)->RecordID == buf->RecordID) {
        curRec_ = p;
        return;
    }
    TvekRecord* stored =
        buf->RecordID < common_->RecordCount() ? common_->Record(buf->RecordID) : nullptr;
    // If the row is gone, or the current index does not hold it, the cursor stays where it is.
    if (!stored) return;
    int found = currentIndex_->SearchRecord(stored);
    if (found >= 0) curRec_ = found;
}

// Zero bytes turn the calculated fields null, since a slot's first byte tells whether it holds a
// value. OwnData is used so that a viewed stored row is not touched.
void TvekCustomMemTable::ClearCalcFields(TRecordBuffer buffer) {
    auto* r = static_cast<TvekRecord*>(buffer);
    if (r && common_->CalcRecordSize() > 0)
        std::memset(TvekCommon::OwnData(r) + common_->FixedRecordSize(), 0,
                    static_cast<std::size_t>(common_->CalcRecordSize()));
}

void TvekCustomMemTable::RecalcRow(TvekRecord* row) {
    if (CalcFieldsSize() > 0 || OnCalcFields) GetCalcFields(row);
}

int TvekCustomMemTable::GetRecordCount() {
    CheckActive();
    if (!IsFiltered()) return currentIndex_->Count();
    TvekLockGuard guard(common_);
    // Under a filter the count is a walk over the whole index, so its cost grows with the table.
    // The walk borrows curRec_ and runs in dsBrowse; both are put back on either way out, or
    // counting would move the cursor.
    int saved = curRec_;
    int count = 0;
    curRec_ = -1;
    TDataSetState old = SetTempState(TDataSetState::dsBrowse);
    try {
        while (_InternalNext(false)) ++count;
    } catch (...) {
        RestoreState(old);
        curRec_ = saved;
        throw;
    }
    RestoreState(old);
    curRec_ = saved;
    return count;
}

// One-based, and taken from the active buffer rather than from curRec_, which may stand elsewhere.
// The number is the place in the index, so rows hidden by a filter are counted too; -1 means no
// row.
int TvekCustomMemTable::GetRecNo() {
    if (!Active() || !HasActiveRecord()) return -1;
    auto* buf = static_cast<TvekRecord*>(ActiveBuffer());
    if (currentIndex_->Count() == 0 || buf->Position < 0) return -1;
    return buf->Position + 1;
}

void TvekCustomMemTable::SetRecNoImpl(int value) {
    CheckActive();
    // Numbers outside 1 to Count() are ignored rather than reported, and asking for the current
    // number fires no scroll events.
    if (value < 1 || value > currentIndex_->Count() || value == GetRecNo()) return;
    if (IsFiltered()) {
        MoveBy(value - GetRecNo());
        return;
    }
    CheckBrowseMode();
    DoBeforeScroll();
    curRec_ = value - 1;
    ResyncBuffers(true);
    SetBofEof(false, false);
    DoAfterScroll();
}

bool TvekCustomMemTable::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    // The search starts from the active row, so the cursor is first brought back to it; fetching
    // may have left it on another row.
    UpdateCursorPos();
    bool found;
    if (goForward) {
        if (restart) curRec_ = -1;
        found = _InternalNext(true);
    } else {
        if (restart) curRec_ = currentIndex_->Count();
        found = _InternalPrior(true);
    }
    if (found) {
        ResyncBuffers(true);
        SetBofEof(false, false);
        SetFound(true);
        DoAfterScroll();
    } else {
        // The failed walk parked the cursor at one end, so it is put back on the row still shown.
        UpdateCursorPos();
    }
    return found;
}

void TvekCustomMemTable::SetFilteredImpl(bool value) {
    if (value == Filtered()) return;
    TDataSet::SetFilteredImpl(value);
    // The row shown may not pass the new filter setting, so the table starts again from the first
    // row that does.
    if (Active()) First();
}

// ---------------------------------------------------------------------------------------------
// Field values

TvekRecord* TvekCustomMemTable::GetActiveRecord() const {
    // An override row wins over every state, for reads and writes alike. Otherwise the state picks
    // the row, and null means there is none to read.
    if (overrideRow_) return overrideRow_;
    auto* active = static_cast<TvekRecord*>(ActiveBuffer());
    switch (State()) {
        case TDataSetState::dsBrowse:
            return HasActiveRecord() ? active : nullptr;
        case TDataSetState::dsEdit:
        case TDataSetState::dsInsert:
        case TDataSetState::dsNewValue:
        case TDataSetState::dsCurValue:
            return active;
        case TDataSetState::dsSetKey:
            return currentKeyBuffer_;
        case TDataSetState::dsCalcFields:
            return static_cast<TvekRecord*>(CalcBuffer());
        case TDataSetState::dsFilter:
            return filterRow_;
        // The old value is the oldest version kept: in a chain of stored row, A, B the walk ends
        // on B. A row not yet stored has no chain, so its own buffer answers.
        case TDataSetState::dsOldValue: {
            if (!active) return nullptr;
            if (active->RecordID < 0 || active->RecordID >= common_->RecordCount()) return active;
            TvekRecord* r = common_->Record(active->RecordID);
            if (!r) return active;
            while (r->PrevRecordVersion) r = r->PrevRecordVersion;
            return r;
        }
        default:
            return nullptr;
    }
}

// Returns 1 with a pointer straight into the slot, 0 for a null value or a closed cursor, and -1
// when the field cannot be read this way. The pointer is good only while the slot stays in place.
int TvekCustomMemTable::PeekFieldData(const TField* field, const void*& value) {
    if (!cursorOpen_) return 0;
    const std::uint8_t* slot = UnlockedSlot(field);
    if (!slot) return -1;
    if (slot[0] == 0) return 0;
    value = slot + 1;
    return 1;
}

// Returns false for a null value. With a null buffer it only tells whether there is a value.
bool TvekCustomMemTable::GetFieldData(const TField* field, void* buffer) {
    if (!cursorOpen_) return false;
    if (const std::uint8_t* slot = UnlockedSlot(field)) {
        if (slot[0] == 0) return false;
        if (buffer) CopyFieldValue(buffer, slot + 1, field->DataSize());
        return true;
    }
    TvekLockGuard guard(common_);
    TvekRecord* row = GetActiveRecord();
    const std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot || slot[0] == 0) return false;
    if (!common_->FieldIsVarLength(field)) {
        if (buffer) std::memcpy(buffer, slot + 1, static_cast<std::size_t>(field->DataSize()));
        return true;
    }
    // A blob's bytes are not copied here, as its length is not bound by DataSize(); they are read
    // through a blob stream.
    if (field->IsBlob() || !buffer) return true;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    common_->OutOfLineValue(row, field, bytes, size);
    const std::size_t width = static_cast<std::size_t>(field->DataSize());
    // Out-of-line values may be stored shorter than the field. With a width of 21 and 6 bytes
    // stored, the other 15 are zero, so the caller sees no leftovers.
    std::memset(buffer, 0, width);
    if (bytes) std::memcpy(buffer, bytes, std::min<std::size_t>(width, size));
    return true;
}

void TvekCustomMemTable::FieldReadOnlyError(const TField* field) {
    DatabaseErrorFmt(DBText::FieldReadOnly, {field->DisplayName()});
}

bool TvekCustomMemTable::GetModifiedFlags(int fieldIndex) const {
    // Zero-based: the field numbered 1 has index 0, matching the bit WriteFieldData sets.
    if (fieldIndex < 0 || fieldIndex >= common_->FieldCount())
        throw ERangeError(Format("Out of range (%d)", {fieldIndex}));
    return modifiedFields_.test(static_cast<std::size_t>(fieldIndex));
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

void TvekCustomMemTable::GetBookmarkData(TRecordBuffer buffer, TBookmark& bookmark) {
    auto* buf = static_cast<TvekRecord*>(buffer);
    // A buffer whose record id is negative gives a bookmark that RowFromBookmark turns down.
    PackBookmark(bookmark, buf->RecordID, buf->UniqueRecordID, common_->DataID());
}

void TvekCustomMemTable::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
    auto* buf = static_cast<TvekRecord*>(buffer);
    TvekRecord* row = RowFromBookmark(bookmark);
    // A bookmark that finds no row clears the entry's row but leaves the ids in the buffer.
    if (TvekBookmarkEntry* e = common_->BookmarkEntry(buf, attachSlot_)) e->Row = row;
    if (row) {
        buf->RecordID = row->RecordID;
        buf->UniqueRecordID = row->UniqueRecordID;
    }
}

TBookmarkFlag TvekCustomMemTable::GetBookmarkFlag(TRecordBuffer buffer) {
    TvekBookmarkEntry* e = common_->BookmarkEntry(static_cast<TvekRecord*>(buffer), attachSlot_);
    return e ? static_cast<TBookmarkFlag>(e->Flag) : TBookmarkFlag::bfCurrent;
}

void TvekCustomMemTable::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    if (TvekBookmarkEntry* e =
            common_->BookmarkEntry(static_cast<TvekRecord*>(buffer), attachSlot_))
        e->Flag = static_cast<std::uint8_t>(flag);
}

TvekRecord* TvekCustomMemTable::RowFromBookmark(const TBookmark& bookmark) const {
    // A bookmark names its row by slot and unique identifier, never by address, so that one
    // taken before a delete or an empty can be checked without touching freed memory.
    if (bookmark.size() != kBookmarkBytes) return nullptr;
    std::int32_t id, unique;
    std::uint32_t dataId;
    std::memcpy(&id, bookmark.data(), 4);
    std::memcpy(&unique, bookmark.data() + 4, 4);
    std::memcpy(&dataId, bookmark.data() + 8, 4);
    if (dataId != common_->DataID() || id < 0 || id >= common_->RecordCount()) return nullptr;
    TvekRecord* r = common_->Record(id);
    // Slots are reused, so the slot number alone proves nothing. If slot 5 held the row with
    // unique id 12 and now holds 30, a bookmark of 5 and 12 is refused.
    if (!r || r->UniqueRecordID != unique || !r->Data) return nullptr;
    return r;
}

bool TvekCustomMemTable::BookmarkValid(const TBookmark& bookmark) {
    return RowFromBookmark(bookmark) != nullptr;
}

int TvekCustomMemTable::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    TvekRecord* ra = RowFromBookmark(a);
    TvekRecord* rb = RowFromBookmark(b);
    // Zero also stands for a bookmark that finds no row, so it does not prove that both name the
    // same row.
    if (!ra || !rb) return 0;
    long long r;
    if (currentIndex_->IsRowOrder()) {
        // A deleted row's slot is given to a later row, so slots do not follow the row order:
        // the rows' places in it do.
        r = static_cast<long long>(currentIndex_->SearchRecordID(ra->RecordID)) -
            currentIndex_->SearchRecordID(rb->RecordID);
    } else {
        r = currentIndex_->CompareRecords(currentIndex_->IndexFields(), ra, rb, true, false);
        // Rows with equal keys are told apart by place and then by slot, so that two different
        // rows do not compare as equal. The differences are taken in long long, where they cannot
        // overflow.
        if (r == 0) r = static_cast<long long>(ra->Position) - rb->Position;
        if (r == 0) r = static_cast<long long>(ra->RecordID) - rb->RecordID;
    }
    // Reduced to a sign: -7 gives 0 - 1 = -1.
    return (r > 0) - (r < 0);
}

void TvekCustomMemTable::InternalGotoBookmark(const TBookmark& bookmark) {
    // An empty bookmark is an error, while one whose row is gone, or is not in the current index,
    // silently leaves the cursor alone.
    if (bookmark.empty()) throw EMemTableError(Format("Bookmark %d not found.", {-200}));
    TvekLockGuard guard(common_);
    TvekRecord* row = RowFromBookmark(bookmark);
    if (!row) return;
    int p = currentIndex_->SearchRecord(row);
    if (p >= 0) curRec_ = p;
}
