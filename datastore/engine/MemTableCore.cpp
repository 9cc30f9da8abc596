/*
 * Keeps rows in a store that several tables can share and orders them through lists of references.
 * LayoutRecord fixes the offsets first; rows then come from the arena, are filled from work
 * buffers, get a slot in AppendRecord and are put in place by ReflectToIndexes. Long values live
 * in separate blocks, each owned by one row's slot. Where the first indexed field allows it, a
 * reference carries a 16-byte key, so sorting and searching compare the rows themselves just when
 * keys cannot decide. Tables that read a stored row in place must let go of it before it is
 * changed or freed.
 */
#include "datastore/engine/MemTableCore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "datastore/engine/Collation.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Format.h"
#include "platform/base/SysUtils.h"

namespace {
int CompareKeys(const TvekRef& a, const TvekRef& b, bool descending);
constexpr int kSlotPointer = static_cast<int>(sizeof(void*));
// One flag byte followed by an unaligned pointer, 9 bytes on a 64-bit platform; the pointer is
// therefore read and written with memcpy.
constexpr int kVarSlotSize = 1 + kSlotPointer;
constexpr int kUniqueIdLimit = 0x7FFFFFCF;

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
int Align8(int n) {
    return (n + 7) & ~7;
}
}  // namespace

TvekMemTableCompareOptions IndexOptions2CompareOptions(TIndexOptions options) {
    TvekMemTableCompareOptions r = 0;
    if (options & ixUnique) r |= mtcoUnique;
    if (options & ixCaseInsensitive) r |= mtcoCaseInsensitive;
    if (options & ixDescending) r |= mtcoDescending;
    return r;
}

// Options that have no counterpart here, such as mtcoPartialKey or mtcoIgnoreLocale, are dropped,
// so a round trip through the two conversions can lose them.
TIndexOptions CompareOptions2IndexOptions(TvekMemTableCompareOptions options) {
    TIndexOptions r = 0;
    if (options & mtcoUnique) r |= ixUnique;
    if (options & mtcoCaseInsensitive) r |= ixCaseInsensitive;
    if (options & mtcoDescending) r |= ixDescending;
    return r;
}

// A block starts with its length in 4 bytes and the value follows at offset 4; a null block counts
// as length 0.
std::uint32_t BlockSize(const TvekBlock* block) {
    std::uint32_t n = 0;
    if (block) std::memcpy(&n, block, 4);
    return n;
}

// Adds to the pointer without a test, so unlike BlockSize it needs a real block.
const std::uint8_t* BlockBytes(const TvekBlock* block) {
    return block + 4;
}

// The size is widened before 4 is added, so a length near the 32-bit limit does not wrap on a
// 64-bit platform. bytes may be null when size is 0, and the block has to go back through
// std::free.
TvekBlock* NewBlock(const void* bytes, std::uint32_t size) {
    auto* b = static_cast<TvekBlock*>(std::malloc(4 + static_cast<std::size_t>(size)));
    if (!b) throw std::bad_alloc();
    std::memcpy(b, &size, 4);
    if (size) std::memcpy(b + 4, bytes, size);
    return b;
}

// ---------------------------------------------------------------------------------------------
// The store

TvekCommon::TvekCommon(TvekCustomMemTable* owner) : owner_(owner) {
    attached_.assign(static_cast<std::size_t>(attachMaxCount_), nullptr);
    dataId_ = GetUniqueDataID();
}

// Rows go before the members are destroyed: the arena's destructor returns its chunks only if no
// slot is still in use.
TvekCommon::~TvekCommon() {
    FreeAllRecords();
}

// The length of the slot list counts as well as the tables in it: a list once widened to two
// refuses the change even after the second table has left.
void TvekCommon::SetStandalone(bool value) {
    if (value == standalone_) return;
    if (GetAttachCount() > 1 || attached_.size() > 1)
        throw EMemTableError("Children are attached to this table.");
    standalone_ = value;
}

TvekBlock* TvekCommon::GetSlotBlock(const std::uint8_t* slot) {
    TvekBlock* b = nullptr;
    std::memcpy(&b, slot + 1, sizeof(b));
    return b;
}

// Overwrites the pointer without freeing the block it held and leaves the flag byte alone; the
// caller settles both.
void TvekCommon::SetSlotBlock(std::uint8_t* slot, TvekBlock* block) {
    std::memcpy(slot + 1, &block, sizeof(block));
}

// The pointer is cleared afterwards, so a second call does nothing. The flag byte keeps its value.
void TvekCommon::FreeSlotBlock(std::uint8_t* slot) {
    TvekBlock* b = GetSlotBlock(slot);
    if (b) std::free(b);
    SetSlotBlock(slot, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Row arena

namespace {
constexpr std::size_t kFirstChunkSlots = 64;
// Growing chunks stop at 2 MB, so the unused end of the last one stays small.
constexpr std::size_t kMaxGrownChunk = std::size_t(2) << 20;
// A reserve (a load that knows its row count) takes one chunk up to this size.
constexpr std::size_t kMaxReservedChunk = std::size_t(256) << 20;

#if defined(__SANITIZE_ADDRESS__)
// Freed slots are poisoned, so the sanitiser still sees a row used after it was freed.
void PoisonSlot(const void* p, std::size_t n) {
    __asan_poison_memory_region(p, n);
}
void UnpoisonSlot(const void* p, std::size_t n) {
    __asan_unpoison_memory_region(p, n);
}
#else
void PoisonSlot(const void*, std::size_t) {}
void UnpoisonSlot(const void*, std::size_t) {}
#endif
}  // namespace

TvekRowArena::~TvekRowArena() {
    // A slot still in use belongs to a row someone holds: leave its memory alone.
    if (live_ == 0) Release();
}

// Chunks double from 64 slots up to 2 MB: slots of 200 bytes get 12,800 bytes, then 25,600, and so
// on. Room left in the previous chunk is given up, since next_ and limit_ move to the new one.
void TvekRowArena::NewChunk(std::size_t size) {
    std::size_t bytes =
        lastChunk_ == 0 ? size * kFirstChunkSlots : std::min(lastChunk_ * 2, kMaxGrownChunk);
    // A reserve applies to one chunk and is then used up. Dividing the limit by size, rather than
    // multiplying first, avoids an overflow: with slots of 1,024 bytes, a reserve above 262,144
    // slots is cut to 256 MB.
    if (reserveSlots_ > 0) {
        const std::size_t wanted =
            reserveSlots_ <= kMaxReservedChunk / size ? reserveSlots_ * size : kMaxReservedChunk;
        bytes = std::max(bytes, wanted);
        reserveSlots_ = 0;
    }
    bytes = std::max(bytes, size);
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    auto* begin = static_cast<std::uint8_t*>(p);
    const Chunk chunk{begin, begin + bytes, size};
    // Chunks stay sorted by start address because Owns and Free find the chunk of a pointer by
    // binary search.
    chunks_.insert(
        std::upper_bound(chunks_.begin(), chunks_.end(), chunk,
                         [](const Chunk& a, const Chunk& b) { return a.begin < b.begin; }),
        chunk);
    PoisonSlot(begin, bytes);
    next_ = begin;
    limit_ = begin + bytes;
    // After a large reserved chunk the next one falls back to 2 MB, as the doubling is capped
    // there.
    lastChunk_ = bytes;
}

// Sizes are rounded up to 8, so 100 takes a slot of 104. The rounding keeps rows aligned and
// leaves room in the smallest slot for the link of the free list.
void* TvekRowArena::Alloc(std::size_t size) {
    size = (size + 7) / 8 * 8;
    if (size != slot_) {
        // Another layout: its rows start a fresh chunk; the old free slots wait for Release.
        slot_ = size;
        free_ = nullptr;
        next_ = limit_ = nullptr;
    }
    void* p;
    // Freed slots are chained through their own first bytes. The slot has to be unpoisoned before
    // the link in it is read.
    if (free_) {
        p = free_;
        UnpoisonSlot(p, size);
        std::memcpy(&free_, p, sizeof free_);
    } else {
        if (static_cast<std::size_t>(limit_ - next_) < size) NewChunk(size);
        p = next_;
        next_ += size;
        UnpoisonSlot(p, size);
    }
    ++live_;
    return p;
}

// upper_bound finds the first chunk that starts after the pointer, so only the one before it can
// hold it. Null, or a row that came from malloc, gives false.
bool TvekRowArena::Owns(const void* p) const {
    const auto* q = static_cast<const std::uint8_t*>(p);
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), q,
                               [](const std::uint8_t* v, const Chunk& c) { return v < c.begin; });
    if (it == chunks_.begin()) return false;
    --it;
    return q < it->end;
}

// The pointer must come from this arena: the step back to its chunk is not checked, which is why
// FreeRowMemory asks Owns first.
void TvekRowArena::Free(void* p) {
    const auto* q = static_cast<const std::uint8_t*>(p);
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), q,
                               [](const std::uint8_t* v, const Chunk& c) { return v < c.begin; });
    --it;
    --live_;
    // A slot of another layout has the wrong size for the free list, so it stays idle until
    // Release; the live count drops all the same.
    if (it->slot != slot_) {
        PoisonSlot(p, it->slot);
        return;
    }
    // The link is written before the slot is poisoned; the other way round the sanitizer would
    // report this write.
    std::memcpy(p, &free_, sizeof free_);
    free_ = p;
    PoisonSlot(p, slot_);
}

// Ends every slot at once, whatever live_ says, so blocks that hang on the rows must be gone
// already. The memory is unpoisoned before it returns to the allocator, and slot_ 0 makes the next
// Alloc start over with its own size.
void TvekRowArena::Release() {
    for (const Chunk& c : chunks_) {
        UnpoisonSlot(c.begin, static_cast<std::size_t>(c.end - c.begin));
        std::free(c.begin);
    }
    chunks_.clear();
    next_ = limit_ = nullptr;
    free_ = nullptr;
    slot_ = 0;
    live_ = 0;
    lastChunk_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Rows

TvekRecord* TvekCommon::_InternalAllocStoredRecord(bool clear) {
    // Header and data are one allocation, with Data pointing just behind the header. It ends at
    // bookmarkStart_, since stored rows carry no bookmarks, and the flag set here tells
    // _InternalClearRecord and _InternalMoveRecord to stay inside that length.
    auto* r = static_cast<TvekRecord*>(
        arena_.Alloc(sizeof(TvekRecord) + static_cast<std::size_t>(bookmarkStart_)));
    r->Data = reinterpret_cast<std::uint8_t*>(r + 1);
    r->Flags = kRecordNoBookmarks;
    // Without a full clear the out-of-line slots are still zeroed: copying a value first frees the
    // block in the slot, which would otherwise be a leftover pointer.
    if (clear)
        _InternalClearRecord(r);
    else if (bookmarkStart_ > varStart_)
        std::memset(r->Data + varStart_, 0, static_cast<std::size_t>(bookmarkStart_ - varStart_));
    return r;
}

// Takes either kind of row, from the arena or from malloc. Blocks and older versions are not
// looked at, so they have to be freed before.
void TvekCommon::FreeRowMemory(TvekRecord* row) {
    if (arena_.Owns(row))
        arena_.Free(row);
    else
        std::free(row);
}

// A work buffer comes from malloc and has the full dataSize_, bookmarks included. Flags is set
// before the clear because the clear reads it to choose the length.
TvekRecord* TvekCommon::_InternalAllocRecord() {
    auto* r = static_cast<TvekRecord*>(
        std::malloc(sizeof(TvekRecord) + static_cast<std::size_t>(dataSize_)));
    if (!r) throw std::bad_alloc();
    r->Data = reinterpret_cast<std::uint8_t*>(r + 1);
    r->Flags = 0;
    _InternalClearRecord(r);
    return r;
}

// Block pointers are zeroed, not freed, so a row that owns blocks needs
// _InternalFreeRecordVarLengths first. Of the flags only kRecordNoBookmarks survives, because it
// describes the size of the allocation.
void TvekCommon::_InternalClearRecord(TvekRecord* row) {
    const bool noBookmarks = row->Flags & kRecordNoBookmarks;
    row->Position = -1;
    row->RecordID = -1;
    row->UniqueRecordID = -1;
    row->TransactionLevel = -1;
    row->Tag = 0;
    row->PrevRecordVersion = nullptr;
    row->UpdateStatus = 0;
    row->Flags = noBookmarks ? kRecordNoBookmarks : 0;
    std::memset(row->Data, 0, static_cast<std::size_t>(noBookmarks ? bookmarkStart_ : dataSize_));
}

// Flags and blocks stay behind, so the target remains a stored row or a work buffer as it was.
// PrevRecordVersion is copied as a plain pointer; the chain still belongs to the stored row. Null
// or identical rows make this a no-op.
void TvekCommon::_InternalMoveRecord(const TvekRecord* from, TvekRecord* to) {
    if (!from || !to || from == to) return;
    to->Position = from->Position;
    to->RecordID = from->RecordID;
    to->UniqueRecordID = from->UniqueRecordID;
    to->UpdateStatus = from->UpdateStatus;
    to->PrevRecordVersion = from->PrevRecordVersion;
    to->TransactionLevel = from->TransactionLevel;
    to->Tag = from->Tag;
    // The copy lands in `to`'s own memory (a view being overwritten stops being one); the
    // calculated and bookmark parts of a view are its own, not its stored row's.
    std::uint8_t* dst = OwnData(to);
    to->Data = dst;
    std::memcpy(dst, from->Data, static_cast<std::size_t>(fixedSize_));
    std::memcpy(dst + fixedSize_, OwnData(from) + fixedSize_,
                static_cast<std::size_t>(varStart_ - fixedSize_));
    // Just the null flag of an out-of-line field is copied. With the pointer too, two rows would
    // own one block and free it twice.
    for (int no : varFieldNos_) {
        int off = fieldOffsets_[no - 1];
        dst[off] = from->Data[off];
    }
    // Between work buffers the bookmarks go along; a stored row has none to give or take.
    if (!((from->Flags | to->Flags) & kRecordNoBookmarks) && bookmarkSize_ > 0)
        std::memcpy(dst + bookmarkStart_, OwnData(from) + bookmarkStart_,
                    static_cast<std::size_t>(bookmarkSize_));
}

// Without copyBlocks the copy has the null flags but empty slots, and OutOfLineValue then fetches
// long values from the stored row with the same RecordID.
TvekRecord* TvekCommon::_InternalCopyRecord(const TvekRecord* row, bool copyBlocks, bool stored) {
    // A stored copy is written once: the move below fills every byte of it.
    TvekRecord* r = stored ? _InternalAllocStoredRecord(false) : _InternalAllocRecord();
    _InternalMoveRecord(row, r);
    if (copyBlocks) {
        try {
            _InternalCopyVarLengths(row, r);
        } catch (...) {
            // Frees the blocks copied so far but not the versions, which the source row still has.
            _InternalFreeRecord(r, true, false);
            throw;
        }
    }
    return r;
}

// Gives the target its own copy of one long value. If the source slot holds no block, the target
// loses its block and keeps its flag as it is.
void TvekCommon::_InternalCopyVarLength(const TvekRecord* from, TvekRecord* to,
                                        const TField* field) {
    std::uint8_t* ts = GetFieldPointer(to, field);
    const std::uint8_t* fs = GetFieldPointer(from, field);
    if (!ts || !fs) return;
    FreeSlotBlock(ts);
    TvekBlock* b = GetSlotBlock(fs);
    if (!b) return;
    SetSlotBlock(ts, NewBlock(BlockBytes(b), BlockSize(b)));
    ts[0] = 2;
}

void TvekCommon::_InternalCopyVarLengths(const TvekRecord* from, TvekRecord* to) {
    for (int no : varFieldNos_) {
        const std::uint8_t* fs = from->Data + fieldOffsets_[no - 1];
        std::uint8_t* ts = to->Data + fieldOffsets_[no - 1];
        // The slot is emptied before the new block is made, so an allocation that throws leaves a
        // null pointer there and the row can still be freed.
        FreeSlotBlock(ts);
        TvekBlock* b = GetSlotBlock(fs);
        if (!b) continue;
        SetSlotBlock(ts, NewBlock(BlockBytes(b), BlockSize(b)));
        ts[0] = 2;
    }
}

void TvekCommon::_InternalTransferRecord(TvekRecord* from, TvekRecord* to) {
    // Blocks move out of `from`'s own slots, so it must hold its own values; whoever reads `to`
    // in place keeps what it showed.
    DetachView(from);
    ReleaseViews(to);
    for (int no : varFieldNos_) {
        std::uint8_t* fs = from->Data + fieldOffsets_[no - 1];
        std::uint8_t* ts = to->Data + fieldOffsets_[no - 1];
        // There are three cases. A block moves over and the source slot is emptied. No block with
        // flag 0 means null, so the target's block goes. No block with another flag leaves the
        // target's block alone, as the buffer says there is a value but brings no new one.
        TvekBlock* b = GetSlotBlock(fs);
        if (b) {
            FreeSlotBlock(ts);
            SetSlotBlock(ts, b);
            SetSlotBlock(fs, nullptr);
        } else if (fs[0] == 0) {
            FreeSlotBlock(ts);
        }
    }
    _InternalMoveRecord(from, to);
}

void TvekCommon::_InternalFreeRecordVarLengths(TvekRecord* row) {
    if (!row) return;
    // A view's blocks are its stored row's: only the row's own slots are freed.
    std::uint8_t* data = OwnData(row);
    for (int no : varFieldNos_) {
        std::uint8_t* s = data + fieldOffsets_[no - 1];
        // The flag goes to 0 together with the block, so comparisons see a null and not a value
        // that has to be fetched from the stored row.
        FreeSlotBlock(s);
        s[0] = 0;
    }
}

// A work copy carries the same PrevRecordVersion as its stored row, so the chain is freed only for
// a row flagged kRecordStored. The next link is read before a version is freed.
void TvekCommon::_InternalFreeRecord(TvekRecord* row, bool freeBlocks, bool freeVersions) {
    if (!row) return;
    if (freeVersions && (row->Flags & kRecordStored)) {
        TvekRecord* v = row->PrevRecordVersion;
        while (v) {
            TvekRecord* older = v->PrevRecordVersion;
            _InternalFreeRecordVarLengths(v);
            FreeRowMemory(v);
            v = older;
        }
    }
    if (freeBlocks) _InternalFreeRecordVarLengths(row);
    FreeRowMemory(row);
}

// Field numbers start at 1. A missing row or a number outside the layout gives null, and the
// comparisons pass over such a field.
std::uint8_t* TvekCommon::GetFieldPointerByNo(const TvekRecord* row, int fieldNo) const {
    if (!row || !row->Data || fieldNo < 1 || fieldNo > fieldCount_) return nullptr;
    return row->Data + fieldOffsets_[fieldNo - 1];
}

// A calculated field needs its flag byte plus its data: with calcSize_ 10 and offset 5, data of 4
// bytes just fits and 5 bytes give null. OwnData is used because a view shares its stored row's
// values but not the calculated ones.
std::uint8_t* TvekCommon::CalcFieldPointer(const TvekRecord* row, const TField* field) const {
    if (field->Offset() + 1 + field->DataSize() > calcSize_) return nullptr;
    return OwnData(row) + fixedSize_ + field->Offset();
}

// Sizes inside the row without the flag byte, which LayoutRecord adds. Blobs, which live out of
// line, fall to 0.
int TvekCommon::GetFieldSize(TFieldType type, int size) {
    switch (type) {
        case ftString:
            return size + 1;
        case ftSmallint:
        case ftWord:
        case ftBoolean:
            return 2;
        case ftInteger:
        case ftAutoInc:
            return 4;
        case ftFloat:
        case ftCurrency:
        case ftDate:
        case ftTime:
        case ftDateTime:
            return 8;
        case ftBCD:
            return 34;
        case ftBytes:
            return size;
        case ftVarBytes:
            return size + 2;
        default:
            return 0;
    }
}

// Strings and byte fields up to 12 stay in the row. Longer ones go into blocks, except under
// mtpfFast: a string of 20 is inline there and out of line otherwise.
bool TvekCommon::GetFieldIsVarLength(TFieldType type, int size) const {
    if (IsBlobType(type)) return true;
    if (type == ftString || type == ftBytes || type == ftVarBytes)
        return size > 12 && performance_ != TvekPerformance::mtpfFast;
    return false;
}

// Entries are indexed by attach slot, one for each table that can share the store. The row must be
// a work buffer, as a stored row's allocation ends where this area begins.
TvekBookmarkEntry* TvekCommon::BookmarkEntry(const TvekRecord* row, int attachSlot) const {
    if (!row || attachSlot < 0 || attachSlot >= attachMaxCount_) return nullptr;
    return reinterpret_cast<TvekBookmarkEntry*>(
        OwnData(row) + bookmarkStart_ + attachSlot * static_cast<int>(sizeof(TvekBookmarkEntry)));
}

// Turns a row that reads its stored row in place into one with values of its own. Blocks are not
// copied: the flag goes along, and a long value is still found through RecordID.
void TvekCommon::DetachView(TvekRecord* row) const {
    if (!row || !IsView(row)) return;
    std::uint8_t* own = OwnData(row);
    std::memcpy(own, row->Data, static_cast<std::size_t>(fixedSize_));
    for (int no : varFieldNos_) {
        const int off = fieldOffsets_[no - 1];
        own[off] = row->Data[off];
    }
    row->Data = own;
}

// Has to run before a stored row is changed or freed, or a table could go on reading memory that
// is gone. Callers that may touch any row pass null.
void TvekCommon::ReleaseViews(const TvekRecord* row) {
    for (TvekCustomMemTable* t : attached_)
        if (t) t->DetachViewsOf(row);
}

// A row holds fixed fields, calculated fields, out-of-line slots and bookmarks, the last two areas
// starting at multiples of 8. On a 64-bit platform an integer, an out-of-line string of 20 and a
// float, with no calculated fields, get offsets 0, 16 and 5: fixedSize_ is 14, varStart_ 16, and
// the 9-byte slot puts bookmarkStart_ at 32. Rows allocated under an earlier layout do not fit the
// new offsets.
void TvekCommon::LayoutRecord() {
    TvekLockGuard guard(this);
    TvekCustomMemTable* t = owner_;
    const TFieldDefs& defs = t->FieldDefs();
    if (defs.Count() == 0) throw EMemTableError("There must be at least one field");
    if (defs.Count() > VEK_MAX_FIELDS)
        throw Exception("Too many fielddefs. Please raise VEK_MAX_FIELDS value.");
    // Offsets and flags are built in locals, so an exception in the loop, including one from the
    // handler, leaves the present layout as it was.
    std::int32_t offsets[VEK_MAX_FIELDS]{};
    std::uint8_t flags[VEK_MAX_FIELDS]{};
    std::vector<int> varNos;
    int fixed = 0;
    for (int i = 0; i < defs.Count(); ++i) {
        const TFieldDef& d = defs[i];
        if (d.DataType < ftString || d.DataType > ftTypedBinary)
            throw EMemTableError(
                "Fielddef " + d.Name +
                Format(" Datatype %d not supported.", {static_cast<int>(d.DataType)}));
        std::uint8_t f = 0;
        TField* field = t->FindField(d.Name);
        bool dataField =
            !field || field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc;
        if (dataField && GetFieldIsVarLength(d.DataType, d.Size)) f |= kFieldVarLength;
        // The handler may move a field in or out of line through f. Blobs are not offered to it,
        // and the next line forces them out of line because they have no inline size.
        if (t->OnSetupField && field && !IsBlobType(d.DataType)) t->OnSetupField(*t, field, f);
        if (IsBlobType(d.DataType)) f |= kFieldVarLength;
        flags[i] = f;
        // Out-of-line fields wait for a second pass, since their area starts behind all the fixed
        // ones. varNos holds 1-based field numbers, as GetFieldPointerByNo takes them.
        if (f & kFieldVarLength) {
            varNos.push_back(i + 1);
        } else {
            offsets[i] = fixed;
            fixed += 1 + GetFieldSize(d.DataType, d.Size);
        }
    }
    fixedSize_ = fixed;
    calcSize_ = t->CalcFieldsSize();
    varStart_ = Align8(fixedSize_ + calcSize_);
    for (std::size_t k = 0; k < varNos.size(); ++k) {
        offsets[varNos[k] - 1] = varStart_ + kVarSlotSize * static_cast<int>(k);
        if (performance_ == TvekPerformance::mtpfSmall) flags[varNos[k] - 1] |= kFieldCompressed;
    }
    varCount_ = static_cast<int>(varNos.size());
    varSize_ = kVarSlotSize * varCount_;
    bookmarkStart_ = Align8(varStart_ + varSize_);
    bookmarkSize_ = static_cast<int>(sizeof(TvekBookmarkEntry)) * attachMaxCount_;
    dataSize_ = bookmarkStart_ + bookmarkSize_;
    allocSize_ = static_cast<int>(sizeof(TvekRecord)) + dataSize_;
    std::memcpy(fieldOffsets_, offsets, sizeof(offsets));
    std::memcpy(fieldFlags_, flags, sizeof(flags));
    fieldCount_ = defs.Count();
    varFieldNos_ = std::move(varNos);
    dataModified_ = false;
}

// RecordID is the row's index in records_ and is reused; UniqueRecordID keeps counting until the
// store is emptied. After rows 0, 1 and 2, deleting 1 and appending gives RecordID 1 with
// UniqueRecordID 3. The limit is tested before anything changes.
void TvekCommon::AppendRecord(TvekRecord* row) {
    TvekLockGuard guard(this);
    if (uniqueId_ + 1 > kUniqueIdLimit)
        throw EMemTableError("Bookmark counter is out of range. Please close and reopen table.");
    if (freeSlots_.empty()) {
        row->RecordID = nextRecordId_;
        row->UniqueRecordID = uniqueId_;
        records_.push_back(row);
        ++nextRecordId_;
        ++uniqueId_;
    } else {
        int id = freeSlots_.back();
        freeSlots_.pop_back();
        row->RecordID = id;
        row->UniqueRecordID = uniqueId_++;
        records_[static_cast<std::size_t>(id)] = row;
    }
    // From here on the row counts as the owner of its older versions when it is freed.
    row->Flags |= kRecordStored;
    if (enableVersioning_) row->UpdateStatus = static_cast<std::uint8_t>(TUpdateStatus::usInserted);
}

// Takes the row out of its slot without freeing it. The slot stays as a hole, so the RecordIDs of
// the others hold. A row that is not the one in its slot, such as a work copy, is ignored.
void TvekCommon::DeleteRecord(TvekRecord* row) {
    TvekLockGuard guard(this);
    int id = row->RecordID;
    if (id < 0 || id >= RecordCount() || records_[static_cast<std::size_t>(id)] != row) return;
    records_[static_cast<std::size_t>(id)] = nullptr;
    freeSlots_.push_back(id);
}

// Views let go first, then the slot, then the memory; freeing earlier would leave a pointer to a
// row that is gone. Index references are not removed here.
void TvekCommon::_InternalDeleteRecord(TvekRecord* row) {
    ReleaseViews(row);
    DeleteRecord(row);
    _InternalFreeRecord(row, true, true);
}

// Closes the holes and keeps the order: A, hole, B becomes A, B with B's RecordID now 1. A
// RecordID remembered across this call may be out of date, while UniqueRecordID holds.
void TvekCommon::PackRecords() {
    TvekLockGuard guard(this);
    std::vector<TvekRecord*> packed;
    packed.reserve(records_.size());
    for (TvekRecord* r : records_)
        if (r) {
            r->RecordID = static_cast<int>(packed.size());
            packed.push_back(r);
        }
    records_ = std::move(packed);
    freeSlots_.clear();
    nextRecordId_ = RecordCount();
}

void TvekCommon::FreeAllRecords() {
    // Older versions are rows of the arena too: when every slot in use is a stored row and no
    // field is out of line, no row holds anything of its own and the chunks go without a look
    // at the rows.
    if (varFieldNos_.empty()) {
        std::size_t rows = 0;
        bool allInArena = true;
        for (const TvekRecord* r : records_) {
            if (!r) continue;
            ++rows;
            if (!arena_.Owns(r)) {
                allInArena = false;
                break;
            }
        }
        // An older version also takes a slot, so such a row, or one held elsewhere, makes the live
        // count larger and sends the work to the slower path below.
        if (allInArena && rows == arena_.Live()) {
            arena_.Release();
            records_.clear();
            return;
        }
    }
    // Otherwise what a row holds outside itself goes row by row (its blocks, its older
    // versions); the rows of the arena then go with its chunks at once, unless a slot is held
    // elsewhere (a load's row not stored yet): only then is each given back on its own.
    const bool blocks = !varFieldNos_.empty();
    std::size_t inArena = 0;
    const std::size_t n = records_.size();
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(records_[i + kAhead]);
        TvekRecord* r = records_[i];
        if (!r) continue;
        // Versions are freed on their own first, so that the live count then covers the rows
        // themselves and can be compared with inArena.
        if (r->PrevRecordVersion != nullptr && (r->Flags & kRecordStored)) {
            for (TvekRecord* v = r->PrevRecordVersion; v != nullptr;) {
                TvekRecord* older = v->PrevRecordVersion;
                _InternalFreeRecordVarLengths(v);
                FreeRowMemory(v);
                v = older;
            }
        }
        if (blocks) _InternalFreeRecordVarLengths(r);
        if (arena_.Owns(r))
            ++inArena;
        else
            std::free(r);
    }
    if (inArena == arena_.Live()) {
        arena_.Release();
    } else {
        for (TvekRecord* r : records_)
            if (r && arena_.Owns(r)) arena_.Free(r);
    }
    records_.clear();
}

// Index references are not cleared here, so the indexes have to drop the rows on their own. The id
// counters start again at 0, and the new dataId_ tells the coming content from the last.
void TvekCommon::_InternalEmpty() {
    TvekLockGuard guard(this);
    ReleaseViews(nullptr);
    FreeAllRecords();
    freeSlots_.clear();
    nextRecordId_ = 0;
    uniqueId_ = 0;
    deletedVersions_ = 0;
    dataId_ = GetUniqueDataID();
}

// Draws until the number differs from the current one; it is not checked against older ones. The
// range keeps it non-negative as a signed 32-bit value.
std::uint32_t TvekCommon::GetUniqueDataID() {
    std::uniform_int_distribution<std::uint32_t> dist(0, 0x7FFFFFFF);
    std::uint32_t v;
    do v = dist(random_);
    while (v == dataId_);
    return v;
}

int TvekCommon::AttachTable(TvekCustomMemTable* table) {
    TvekLockGuard guard(this);
    // A shared store's rows may be freed by another table: nobody reads them in place.
    ReleaseViews(nullptr);
    for (std::size_t i = 0; i < attached_.size(); ++i)
        if (!attached_[i]) {
            attached_[i] = table;
            table->SetAttachSlot(static_cast<int>(i));
            return static_cast<int>(i);
        }
    // No free slot is left, so the bookmark area has to grow by one entry. That changes the size
    // of the work buffers, which is why no attached table may be active.
    if (IsAnyTableActive()) throw EMemTableError("Table must be closed for this operation.");
    attached_.push_back(table);
    attachMaxCount_ = static_cast<int>(attached_.size());
    table->SetAttachSlot(attachMaxCount_ - 1);
    return attachMaxCount_ - 1;
}

void TvekCommon::DeAttachTable(TvekCustomMemTable* table) {
    TvekLockGuard guard(this);
    // The entry is blanked, not erased, so the attach slots of the other tables still match their
    // bookmark entries.
    for (auto& t : attached_)
        if (t == table) t = nullptr;
}

int TvekCommon::GetAttachCount() const {
    int n = 0;
    for (auto* t : attached_)
        if (t) ++n;
    return n;
}

void TvekCommon::SetAttachMaxCount(int n) {
    TvekLockGuard guard(this);
    if (n == attachMaxCount_) return;
    if (n <= 0) throw EMemTableError("Invalid argument.");
    // The count sets the size of the bookmark area in a work buffer, so it must not change while
    // an open table has buffers of the old size.
    if (IsAnyTableActive()) throw EMemTableError("Table must be closed for this operation.");
    attached_.resize(static_cast<std::size_t>(n), nullptr);
    attachMaxCount_ = n;
}

bool TvekCommon::IsAnyTableActive() const {
    for (auto* t : attached_)
        if (t && t->Active()) return true;
    return false;
}

void TvekCommon::CloseTables(TvekCustomMemTable* except) {
    for (std::size_t i = attached_.size(); i-- > 0;) {
        TvekCustomMemTable* t = attached_[i];
        if (t && t != except && t->Active()) t->Close();
    }
}

void TvekCommon::RefreshTables(TvekCustomMemTable* except) {
    // Nearly every store has one table: a post then has nobody else to tell.
    if (std::none_of(attached_.begin(), attached_.end(),
                     [except](const TvekCustomMemTable* t) { return t && t != except; }))
        return;
    // The walk uses a copy of the list, which stays valid if a refresh attaches or detaches a
    // table. Tables that are editing or inserting are passed over, so their pending input is not
    // touched.
    for (auto* t : std::vector<TvekCustomMemTable*>(attached_))
        if (t && t != except && t->Active() && t->State() == TDataSetState::dsBrowse)
            t->RefreshBuffers();
}

// Unlike RefreshTables, this takes in tables that are not browsing.
void TvekCommon::ResyncTables() {
    for (auto* t : std::vector<TvekCustomMemTable*>(attached_))
        if (t && t->Active()) t->RefreshBuffers();
}

// Active tables empty themselves while the rows still exist; the store frees the rows after that.
void TvekCommon::EmptyTables() {
    TvekLockGuard guard(this);
    for (auto* t : std::vector<TvekCustomMemTable*>(attached_))
        if (t && t->Active()) t->InternalEmptyTable();
    _InternalEmpty();
}

void TvekCommon::RebuildIndexes() {
    for (auto* t : attached_)
        if (t && t->Active()) t->GetIndexes()->ReBuildAll();
}

// Nothing is sorted here: an unordered index is searched row by row until it is rebuilt.
void TvekCommon::MarkIndexesDirty() {
    for (auto* t : attached_)
        if (t && t->Active()) t->GetIndexes()->MarkAllDirty();
}

void TvekCommon::ClearIndexes() {
    for (auto* t : attached_)
        if (t && t->Active()) t->GetIndexes()->EmptyAll();
}

void TvekCommon::UpdateIndexes() {
    for (auto* t : std::vector<TvekCustomMemTable*>(attached_))
        if (t && t->Active()) t->UpdateIndexes();
}

// position is a place in the calling table's current index and means nothing to the other tables,
// so they get -1 and have to find the row themselves.
void TvekCommon::ReflectToIndexes(TvekCustomMemTable* table, TvekIndexUpdateHow how, int position,
                                  TvekRecord* row, TvekRecord* changed) {
    for (auto* t : attached_)
        if (t && t->Active())
            t->GetIndexes()->ReflectToIndexes(how, row, t == table ? position : -1, changed);
}

// When autoIncMax_ lies below the new minimum it is set to one less than it: a minimum of 100 over
// a maximum of 0 gives 99, so that one more is 100. A higher maximum is kept.
void TvekCommon::SetAutoIncMin(int m) {
    TvekLockGuard guard(this);
    autoIncMin_ = m;
    if (autoIncMax_ < m) autoIncMax_ = m - 1;
}

// The low 8 bits are the language, the 6 bits from bit 10 the sublanguage and the 4 bits from bit
// 16 the sort order: 1033 gives 9, 1 and 0.
void TvekCommon::SetLocaleID(int v) {
    localeId_ = v;
    languageId_ = v & 255;
    subLanguageId_ = (v >> 10) & 63;
    sortId_ = (v >> 16) & 15;
}

// The setters for the parts put localeId_ together again at the same places: 1 * 1024 + 9 gives
// 1033. A part must fit its bits, or it runs into the next one.
void TvekCommon::SetLanguageID(int v) {
    languageId_ = v;
    localeId_ = subLanguageId_ * 1024 + languageId_ + sortId_ * 65536;
}

void TvekCommon::SetSubLanguageID(int v) {
    subLanguageId_ = v;
    localeId_ = subLanguageId_ * 1024 + languageId_ + sortId_ * 65536;
}

void TvekCommon::SetSortID(int v) {
    sortId_ = v;
    localeId_ = subLanguageId_ * 1024 + languageId_ + sortId_ * 65536;
}

// Takes the slots back to the newest version from below the current level. A row of level 0 edited
// twice at level 1 loses both newer versions, and the one of level 0 moves into the slot. The
// indexes and transactionLevel_ are not changed here.
void TvekCommon::RollBack() {
    TvekLockGuard guard(this);
    // Rows of this level go back to their older versions, which live elsewhere.
    ReleaseViews(nullptr);
    const int level = transactionLevel_;
    dataModified_ = false;
    for (std::size_t slot = 0; slot < records_.size(); ++slot) {
        TvekRecord* r = records_[slot];
        while (r && r->TransactionLevel == level) {
            auto status = static_cast<TUpdateStatus>(r->UpdateStatus);
            if (status == TUpdateStatus::usUnmodified) break;
            // A row inserted before this level and changed in it goes back to its older
            // version; only a row inserted at this level (no older version) disappears.
            if (status == TUpdateStatus::usInserted && !r->PrevRecordVersion) {
                _InternalFreeRecord(r, true, true);
                records_[slot] = nullptr;
                freeSlots_.push_back(static_cast<int>(slot));
                r = nullptr;
                break;
            }
            TvekRecord* prev = r->PrevRecordVersion;
            if (status == TUpdateStatus::usDeleted && deletedVersions_ > 0) --deletedVersions_;
            if (!prev) break;
            // The older version takes over the identity and the stored flag, so lookups by
            // RecordID still reach the row and it owns the rest of the chain.
            prev->Flags |= kRecordStored;
            prev->RecordID = r->RecordID;
            prev->UniqueRecordID = r->UniqueRecordID;
            records_[slot] = prev;
            // The versions are not freed along with r, because prev is the first of them and now
            // in use.
            _InternalFreeRecord(r, true, false);
            r = prev;
        }
        // dataModified_ is worked out afresh: a change that survives from an outer level sets it
        // again.
        if (r && r->UpdateStatus != 0) dataModified_ = true;
    }
}

void TvekCommon::Commit() {
    TvekLockGuard guard(this);
    const int level = transactionLevel_;
    for (TvekRecord* r : records_) {
        if (!r) continue;
        TvekRecord* keep = r;
        TvekRecord* v = r->PrevRecordVersion;
        // A previous version from an outer level is kept, as rolling back that level still needs
        // it.
        if (v && v->TransactionLevel == level) {
            // Drop the versions of this level and everything older than them.
            while (v && v->TransactionLevel == level) v = v->PrevRecordVersion;
            TvekRecord* drop = keep->PrevRecordVersion;
            keep->PrevRecordVersion = nullptr;
            while (drop) {
                TvekRecord* older = drop->PrevRecordVersion;
                _InternalFreeRecordVarLengths(drop);
                FreeRowMemory(drop);
                drop = older;
            }
        }
        // The change now belongs to the enclosing level: committed at level 2 it becomes 1, so a
        // rollback of level 1 still undoes it.
        if (r->TransactionLevel == level && level > 0) r->TransactionLevel = level - 1;
    }
}

// The null flag is not looked at; false means that no block was found. bytes points into the block
// itself, so it holds only until that value is changed or freed.
bool TvekCommon::OutOfLineValue(const TvekRecord* row, const TField* field,
                                const std::uint8_t*& bytes, std::uint32_t& size) {
    const std::uint8_t* slot = GetFieldPointer(row, field);
    bytes = nullptr;
    size = 0;
    if (!slot) return false;
    TvekBlock* b = GetSlotBlock(slot);
    if (!b) {
        // A buffer without a block of its own may stand for a value that was not loaded, so the
        // stored row under the same RecordID is asked. With a negative RecordID there is no stored
        // row to ask, which is an error and not an empty value.
        if (row->RecordID < 0) throw EMemTableError("Invalid record ");
        if (row->RecordID >= RecordCount()) return false;
        const TvekRecord* stored = records_[static_cast<std::size_t>(row->RecordID)];
        if (!stored || stored == row) return false;
        b = GetSlotBlock(GetFieldPointer(stored, field));
        if (!b) return false;
    }
    bytes = BlockBytes(b);
    size = BlockSize(b);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Comparison

int CompareFieldValues(const void* key, std::size_t keySize, const void* other,
                       std::size_t otherSize, TFieldType type, TvekMemTableCompareOptions options,
                       int localeId, bool& fullCompare) {
    fullCompare = true;
    int r = 0;
    switch (type) {
        case ftString:
        case ftFixedChar: {
            auto* k = static_cast<const char*>(key);
            auto* o = static_cast<const char*>(other);
            // strnlen stops at the terminator or at the given size, so a value that fills its
            // space without a terminator is read no further.
            std::string_view ks(k, strnlen(k, keySize));
            std::string_view os(o, strnlen(o, otherSize));
            // The other text is cut to the key's length: key Sm against Smith compares as equal
            // with fullCompare false, which ends a comparison over several fields there. A key
            // longer than the text gives false as well.
            if (options & mtcoPartialKey) {
                if (os.size() > ks.size()) os = os.substr(0, ks.size());
                fullCompare = os.size() == ks.size() && strnlen(o, otherSize) == ks.size();
            }
            if (options & mtcoIgnoreLocale)
                r = OrdinalCompare(ks, os, options & mtcoCaseInsensitive);
            else
                r = LocaleCompare(localeId, ks, os, options & mtcoCaseInsensitive);
            break;
        }
        case ftSmallint: {
            std::int16_t a, b;
            std::memcpy(&a, key, 2);
            std::memcpy(&b, other, 2);
            // Yields -1, 0 or 1 without a subtraction, which could overflow in the wider types
            // below.
            r = (a > b) - (a < b);
            break;
        }
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime: {
            std::int32_t a, b;
            std::memcpy(&a, key, 4);
            std::memcpy(&b, other, 4);
            r = (a > b) - (a < b);
            break;
        }
        case ftWord: {
            std::uint16_t a, b;
            std::memcpy(&a, key, 2);
            std::memcpy(&b, other, 2);
            r = (a > b) - (a < b);
            break;
        }
        case ftBoolean: {
            std::int16_t a, b;
            std::memcpy(&a, key, 2);
            std::memcpy(&b, other, 2);
            bool x = a != 0, y = b != 0;
            r = (x > y) - (x < y);
            break;
        }
        // A NaN is neither larger nor smaller, so it compares as equal to anything; MakeSortKey
        // gives it no key.
        case ftFloat:
        case ftCurrency:
        case ftDateTime: {
            double a, b;
            std::memcpy(&a, key, 8);
            std::memcpy(&b, other, 8);
            r = (a > b) - (a < b);
            break;
        }
        case ftBCD: {
            std::int64_t a, b;  // the amounts x 10000
            std::memcpy(&a, key, 8);
            std::memcpy(&b, other, 8);
            r = (a > b) - (a < b);
            break;
        }
        // Types without a case above, blobs among them, count as equal.
        default:
            r = 0;
            break;
    }
    if (options & mtcoDescending) r = -r;
    return r;
}

int TvekCommon::_InternalCompareRecords(const TvekFieldList& list, int maxFields,
                                        const TvekRecord* key, const TvekRecord* other,
                                        bool ignoreNulls, bool partial, TvekCompareHow how) {
    if (!key || !other) return 0;
    int n = list.GetCount();
    // A maxFields of 0 means all fields of the list, and so does a number beyond its length.
    if (maxFields > 0 && maxFields < n) n = maxFields;
    int result = 0;
    for (int i = 0; i < n; ++i) {
        TField* field = list.Get(i);
        TvekMemTableCompareOptions opts = list.GetVal(i);
        // The one-sided modes ask about the values themselves, so the direction of the index must
        // not flip their sign.
        if (how != TvekCompareHow::chBreakNE) opts &= ~static_cast<unsigned>(mtcoDescending);
        if (partial) opts |= mtcoPartialKey;
        bool ign = ignoreNulls || (opts & mtcoIgnoreNullKey);
        const std::uint8_t* ks = GetFieldPointer(key, field);
        const std::uint8_t* os = GetFieldPointer(other, field);
        if (!ks || !os) continue;
        bool kNull = ks[0] == 0, oNull = os[0] == 0;
        // An ignored null in the key matches whatever the other row has; the field leaves result
        // as it was.
        if (ign && kNull) continue;
        bool full = true;
        if (!kNull && !oNull) {
            const void* kv = ks + 1;
            const void* ov = os + 1;
            std::size_t kn = static_cast<std::size_t>(field->DataSize());
            std::size_t on = kn;
            if (FieldIsVarLength(field)) {
                const std::uint8_t* kb = nullptr;
                const std::uint8_t* ob = nullptr;
                std::uint32_t kz = 0, oz = 0;
                // A work buffer may hold just the flag of a long value, hence the lookup that can
                // go to the stored row. A value with no block is compared as one of zero length,
                // with a real pointer for the comparison to receive.
                OutOfLineValue(key, field, kb, kz);
                OutOfLineValue(other, field, ob, oz);
                static const std::uint8_t empty[1] = {0};
                kv = kb ? kb : empty;
                ov = ob ? ob : empty;
                kn = kb ? kz : 0;
                on = ob ? oz : 0;
            }
            if (owner_->OnCompareFields)
                result = owner_->OnCompareFields(*owner_, kv, ov, field->DataType(), opts, full);
            else
                result =
                    CompareFieldValues(kv, kn, ov, on, field->DataType(), opts, localeId_, full);
        } else if (!kNull) {
            // Null sorts before any value. The descending flip is done with the value comparison,
            // which is not called here, so nulls stay first in both directions, just as in
            // CompareKeys.
            result = 1;
        } else if (!oNull) {
            result = -1;
        } else {
            result = 0;
        }
        // chBreakNE returns at the first difference, and also after a partial match, as fields
        // behind a partial key do not count. The other modes return at the first field that meets
        // their condition; otherwise the result of the last field compared stands.
        switch (how) {
            case TvekCompareHow::chBreakNE:
                if (result != 0 || !full) return result;
                break;
            case TvekCompareHow::chBreakLT:
                if (result < 0) return result;
                break;
            case TvekCompareHow::chBreakGT:
                if (result > 0) return result;
                break;
            case TvekCompareHow::chBreakLTE:
                if (result <= 0) return result;
                break;
            case TvekCompareHow::chBreakGTE:
                if (result >= 0) return result;
                break;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Field lists

int TvekFieldList::Add(TField* field, TvekMemTableCompareOptions options) {
    // Fields and options are parallel lists: entry i of one belongs to entry i of the other, so
    // they have to grow and shrink together.
    fields_.push_back(field);
    options_.push_back(options);
    return GetCount() - 1;
}

void TvekFieldList::Clear() {
    fields_.clear();
    options_.clear();
}

int TvekFieldList::IndexOf(const TField* field) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i] == field) return static_cast<int>(i);
    return -1;
}

void TvekFieldList::AssignTo(TvekFieldList& other) const {
    other.fields_ = fields_;
    other.options_ = options_;
}

// ---------------------------------------------------------------------------------------------
// Indexes

TvekIndex::TvekIndex(std::string name, TvekCustomMemTable* table, std::string fieldNames,
                     TvekMemTableCompareOptions options, TvekIndexType type, bool internal)
    : name_(std::move(name)),
      table_(table),
      fieldNames_(std::move(fieldNames)),
      options_(options),
      type_(type),
      internal_(internal) {
    // The counter is shared by all indexes of the process and is atomic, so two indexes made on
    // different threads get different serials. The first one is 1.
    static std::atomic<std::uint64_t> made{0};
    serial_ = ++made;
    BuildFields();
    // An empty store needs no sort. With rows present the index counts as unordered until it is
    // rebuilt.
    ordered_ = table_->Common()->RecordCount() == 0;
}

void TvekIndex::BuildFields() {
    fields_.Clear();
    if (fieldNames_.empty()) return;
    table_->BuildFieldList(table_, fields_, fieldNames_);
    // Options given to the index as a whole are added to each field, since the comparisons read
    // them per field.
    const unsigned perField = options_ & kFieldCompareOptions;
    if (perField)
        for (int i = 0; i < fields_.GetCount(); ++i)
            fields_.PutVal(i, fields_.GetVal(i) | perField);
    // A key is made from the first field alone. That field has to be stored data held inside the
    // row, and it has to be compared whole and with nulls counted; otherwise the key could
    // contradict the comparison.
    const TField* first = fields_.GetCount() > 0 ? fields_.Get(0) : nullptr;
    keyable_ = first && first->FieldNo() > 0 && first->FieldKind() == fkData &&
               !table_->Common()->FieldIsVarLength(first) &&
               !(fields_.GetVal(0) & (mtcoIgnoreNullKey | mtcoPartialKey));
}

void TvekIndex::SetEnabled(bool value) {
    bool wasEnabled = enabled_;
    enabled_ = value;
    // A disabled index misses updates and is marked unordered by ReflectToIndexes, so it is
    // rebuilt when it is switched back on. One that is still in order is left alone.
    if (value && !wasEnabled && !ordered_) Rebuild();
}

int TvekIndex::CompareRecords(const TvekFieldList& list, const TvekRecord* key,
                              const TvekRecord* other, bool respectRecordId, bool partial) const {
    int r = table_->Common()->_InternalCompareRecords(list, 0, key, other, false, partial,
                                                      TvekCompareHow::chBreakNE);
    if (r == 0 && respectRecordId) {
        // Breaks ties for the sort. Rows without a position go by RecordID and come before those
        // with one; two rows with positions stay equal, which leaves them in input order under a
        // stable sort.
        bool kn = key->Position < 0, on = other->Position < 0;
        if (kn && on)
            r = (key->RecordID > other->RecordID) - (key->RecordID < other->RecordID);
        else if (kn)
            r = -1;
        else if (on)
            r = 1;
        else
            r = 0;
        // A descending first field reverses the tie break as well.
        if (list.GetCount() > 0 && (list.GetVal(0) & mtcoDescending)) r = -r;
    }
    return r;
}

int TvekIndex::Search(const TvekFieldList* list, const TvekRecord* key, bool nearest,
                      bool respectFilter, int& position, bool& found) {
    const TvekFieldList& l = list ? *list : fields_;
    table_->Progress(0, mtpcSearch);
    TvekState oldState = table_->TableState();
    table_->SetTableState(TvekState::mtstSearch);
    int r = 0;
    try {
        TvekLockGuard guard(table_->Common());
        // Halving needs an order by fields, which an unordered index and the row order index lack.
        // Up to 20 rows are simply walked.
        if (!ordered_ || rowOrder_ || Count() <= 20)
            r = SequentialSearch(l, 0, Count() - 1, key, nearest, respectFilter, position, found);
        else
            r = BinarySearch(l, 0, Count() - 1, key, nearest, respectFilter, true, position, found);
    } catch (...) {
        table_->SetTableState(oldState);
        throw;
    }
    table_->Progress(100, mtpcSearch);
    table_->SetTableState(TvekState::mtstBrowse);
    return r;
}

int TvekIndex::SequentialSearch(const TvekFieldList& list, int first, int last,
                                const TvekRecord* key, bool nearest, bool respectFilter,
                                int& position, bool& found) {
    // Walks the rows in list order and takes the first that matches, or with nearest the first
    // that is equal or larger. Without a hit position stays -1 and the result is that of the last
    // comparison, or 0 for an empty range.
    position = -1;
    found = false;
    int r = 0;
    const int span = std::max(1, last - first + 1);
    for (int i = first; i <= last; ++i) {
        if ((i - first) % 100 == 0 && i > first)
            table_->Progress((i - first) * 100 / span, mtpcSearch);
        TvekRecord* row = Get(i);
        // Calculated values are refreshed before the row is compared, as the comparison may read
        // them.
        if (table_->RecalcOnIndex) table_->RecalcRow(row);
        r = CompareRecords(list, key, row, false, nearest);
        if (r == 0 || (nearest && r < 0)) {
            // A hidden row does not end the search, because a later one that fits may be visible.
            if (respectFilter && !table_->FilterRecord(row, false)) continue;
            position = i;
            found = true;
            return r;
        }
    }
    return r;
}

int TvekIndex::BinarySearch(const TvekFieldList& list, int first, int last, const TvekRecord* key,
                            bool nearest, bool respectFilter, bool firstMatch, int& position,
                            bool& found) {
    int lo = first, hi = last, r = 0;
    found = false;
    position = -1;
    int match = -1;
    // The references' keys decide where they can: same first field, same options, exact.
    const bool useKeys = !nearest && list.GetCount() > 0 && fields_.GetCount() > 0 &&
                         list.Get(0) == fields_.Get(0) && list.GetVal(0) == fields_.GetVal(0) &&
                         Keyed();
    // The const_cast only fits the type of the reference: CompareKeys reads the key and flags in
    // it and does not touch the row.
    const TvekRef keyRef = useKeys ? MakeRef(const_cast<TvekRecord*>(key), key) : TvekRef{};
    const bool descending = fields_.GetCount() > 0 && (fields_.GetVal(0) & mtcoDescending);
    // Rows before lo sort below the key, and rows after hi at or above it. For 20 in 10, 20, 20,
    // 30, mid 1 matches and hi becomes 0, mid 0 is too small, and the match stays 1, the first of
    // the equals. For 25, lo ends at 3, which is the place to insert it.
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        // A result of 0 from the keys means undecided, so the rows themselves are compared.
        r = useKeys ? CompareKeys(keyRef, refs_.GetRef(mid), descending) : 0;
        if (r == 0) r = CompareRecords(list, key, Get(mid), false, nearest);
        if (r < 0) {
            hi = mid - 1;
        } else if (r > 0) {
            lo = mid + 1;
        } else {
            match = mid;
            if (!firstMatch) break;
            hi = mid - 1;  // keep halving for the first of the equal rows
        }
    }
    if (match >= 0) {
        position = match;
        found = true;
        r = 0;
    } else {
        // Even when nothing is found, position tells where the key belongs, and InsertionPoint
        // relies on this. It can be one past the last row when all rows are smaller.
        position = lo;
        found = nearest;
    }
    // Moves on to the first visible row and compares again if that is another one: an exact search
    // takes it only if it is still equal, while nearest also takes a larger one. Running past the
    // end means not found.
    if (respectFilter && table_->IsFiltered()) {
        int p = position;
        while (p >= 0 && p < Count() && !table_->FilterRecord(Get(p), false)) ++p;
        if (p >= Count()) {
            found = false;
            position = -1;
            return r;
        }
        if (p != position) {
            int c = CompareRecords(list, key, Get(p), false, nearest);
            if (c == 0 || (nearest && c < 0)) {
                position = p;
                found = true;
                r = c;
            } else {
                found = false;
                position = -1;
            }
        }
    }
    if (found && position >= Count() && !nearest) found = false;
    return r;
}

int TvekIndex::SearchRecord(const TvekRecord* row) {
    if (!row) return -1;
    if (ordered_ && Count() > 20) {
        if (rowOrder_) return SearchRecordID(row->RecordID);
        int pos = -1;
        bool found = false;
        BinarySearch(fields_, 0, Count() - 1, row, false, false, true, pos, found);
        if (found) {
            // Several rows may share the key, so the run of equals is walked until the RecordID
            // fits.
            for (int i = pos; i < Count(); ++i) {
                TvekRecord* r = Get(i);
                if (r->RecordID == row->RecordID) return i;
                if (CompareRecords(fields_, row, r, false, false) != 0) break;
            }
        }
    }
    // Reached for small or unordered lists, and when the halving missed, for example because the
    // row's values no longer match its place.
    return SequentialSearchRecordID(row->RecordID);
}

int TvekIndex::SearchRecordID(int recordId) {
    if (ordered_ && rowOrder_) {
        int p = BinarySearchRecordID(recordId);
        // A reused RecordID can stand out of sequence in this index, so a miss here is not final
        // and the whole list is walked.
        if (p >= 0) return p;
    }
    return SequentialSearchRecordID(recordId);
}

// Expects RecordIDs to rise along the list; only then does -1 prove that the row is absent.
int TvekIndex::BinarySearchRecordID(int recordId) {
    int lo = 0, hi = Count() - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int id = Get(mid)->RecordID;
        if (id == recordId) return mid;
        if (id < recordId)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int TvekIndex::SequentialSearchRecordID(int recordId) {
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        if (i % 100 == 0 && i > 0) table_->Progress(i * 100 / n, mtpcSearch);
        if (Get(i)->RecordID == recordId) return i;
    }
    return -1;
}

// Lists the rows in slot order without sorting them, so the index stays unordered until a rebuild.
void TvekIndex::LoadAll() {
    refs_.Clear();
    ordered_ = false;
    refs_.Assign(CollectRows());
}

std::vector<TvekRef> TvekIndex::CollectRows() {
    TvekCommon* c = table_->Common();
    std::vector<TvekRef> rows;
    // With a filter the number of rows to come is unknown, so the list starts with room for 100
    // and grows; without one the record count is the upper bound.
    rows.reserve(filtered_ ? 100 : static_cast<std::size_t>(c->RecordCount()));
    const std::vector<TvekRecord*>& records = c->Records();
    const std::size_t n = records.size();
    const bool keyed = Keyed();
    if (!keyed && !table_->OnFilterIndex) {
        // Every row, as it is, without a look at it.
        for (TvekRecord* r : records)
            if (r) rows.emplace_back(r);
        return rows;
    }
    // The keys a load made of the rows it stored, in the order it stored them; a row they do
    // not reach (stored before the load, or in a freed slot) is keyed here.
    TvekLoadKeys* loadKeys = keyed ? table_->LoadKeys() : nullptr;
    // Looked up by the first field and its options, so an index that compares this field in
    // another way gets no keys from here.
    std::vector<TvekRef>* made =
        loadKeys ? loadKeys->Find(fields_.Get(0), fields_.GetVal(0)) : nullptr;
    if (made && made->empty()) made = nullptr;
    if (made && made->size() == n && !table_->OnFilterIndex &&
        std::equal(records.begin(), records.end(), made->begin(),
                   [](const TvekRecord* r, const TvekRef& k) { return r == k.Row(); })) {
        // Every row of the store is the load's, in the order it stored them: its keys are the
        // list (and no other index takes them).
        return std::move(*made);
    }
    // next moves on only when its key belongs to the row at hand, so rows and keys are matched in
    // one pass while both stand in the same order. A row without a match gets its key from
    // MakeRef.
    std::size_t next = 0;
    // Rows lie wherever the allocator put them: asking for the row a few steps ahead hides
    // most of the wait for each one, when there is a reason to read it.
    const bool readsRows = (keyed && !made) || static_cast<bool>(table_->OnFilterIndex);
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < n; ++i) {
        if (readsRows && i + kAhead < n) {
            const char* ahead = reinterpret_cast<const char*>(records[i + kAhead]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        TvekRecord* r = records[i];
        if (!r) continue;
        const TvekRef* key = nullptr;
        if (made && next < made->size() && (*made)[next].Row() == r) key = &(*made)[next++];
        if (Filter(r)) rows.push_back(key ? *key : MakeRef(r, r));
    }
    return rows;
}

namespace {
// Maps doubles to integers that sort the same way when compared unsigned. Setting the sign bit
// lifts positives above negatives, and inverting negatives reverses their order: the top 16 bits
// are 0x3FFF for -2, 0x400F for -1 and 0xBFF0 for 1.
std::uint64_t OrderedBits(double v) {
    if (v == 0) v = 0;  // -0.0 compares equal to 0.0 and must key the same
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    return (u & 0x8000000000000000ull) ? ~u : (u | 0x8000000000000000ull);
}

// Fills the reference's key from `values`; false when the value has no key form.
bool MakeSortKey(TvekCommon* c, const TField* field, TvekMemTableCompareOptions opts,
                 const TvekRecord* values, TvekRef& e) {
    const std::uint8_t* slot = c->GetFieldPointer(values, field);
    if (!slot) return false;
    e.Key[0] = e.Key[1] = 0;
    // A null counts as keyed, with a flag of its own and a zero key, so it is told apart from a
    // real value whose key is 0.
    if (slot[0] == 0) {
        e.SetFlags(e.Flags() | kRefNull);
        return true;
    }
    const std::uint8_t* v = slot + 1;
    switch (field->DataType()) {
        case ftString: {
            const char* text = reinterpret_cast<const char*>(v);
            std::string_view sv(text, strnlen(text, static_cast<std::size_t>(field->DataSize())));
            if (opts & mtcoIgnoreLocale) {
                // The first 16 bytes are packed with the earliest in the highest place, so
                // comparing the integers compares the text: AB starts with 0x4142. Shorter texts
                // are filled up with zeros. Texts alike in all 16 bytes tie, and the rows are then
                // compared in full.
                for (std::size_t i = 0; i < 16; ++i) {
                    std::uint64_t b = i < sv.size() ? static_cast<unsigned char>(sv[i]) : 0;
                    if ((opts & mtcoCaseInsensitive) && b >= 'a' && b <= 'z') b -= 32;
                    e.Key[i / 8] |= b << (8 * (7 - i % 8));
                }
                return true;
            }
            return LocalePrimaryPrefix(c->LocaleID(), sv, e.Key);
        }
        case ftSmallint: {
            std::int16_t x;
            std::memcpy(&x, v, 2);
            // Shifts the signed range so that it can be compared unsigned: -1 becomes 0x7FFFFFFF
            // and 0 becomes 0x80000000.
            e.Key[0] = static_cast<std::uint64_t>(static_cast<std::int64_t>(x) + 0x80000000ll);
            return true;
        }
        case ftWord: {
            std::uint16_t x;
            std::memcpy(&x, v, 2);
            e.Key[0] = x;
            return true;
        }
        case ftBoolean: {
            std::int16_t x;
            std::memcpy(&x, v, 2);
            e.Key[0] = x != 0;
            return true;
        }
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime: {
            std::int32_t x;
            std::memcpy(&x, v, 4);
            e.Key[0] = static_cast<std::uint64_t>(static_cast<std::int64_t>(x) + 0x80000000ll);
            return true;
        }
        case ftFloat:
        case ftCurrency:
        case ftDateTime: {
            double x;
            std::memcpy(&x, v, 8);
            // A NaN has no place in the order of the bits, so the reference stays unkeyed and the
            // rows are compared.
            if (x != x) return false;
            e.Key[0] = OrderedBits(x);
            return true;
        }
        case ftBCD: {
            std::int64_t x;
            std::memcpy(&x, v, 8);
            // Flipping the top bit puts negative amounts below positive ones when compared
            // unsigned, as the added offset does for the 32-bit types.
            e.Key[0] = static_cast<std::uint64_t>(x) ^ 0x8000000000000000ull;
            return true;
        }
        default:
            return false;
    }
}

// -1, 1, or 0 when the keys cannot decide (then the rows are compared).
int CompareKeys(const TvekRef& a, const TvekRef& b, bool descending) {
    if (!(a.Flags() & kRefKeyed) || !(b.Flags() & kRefKeyed)) return 0;
    const bool an = a.Flags() & kRefNull, bn = b.Flags() & kRefNull;
    // Nulls first in both directions.
    if (an != bn) return an ? -1 : 1;
    // Equal keys prove nothing, since a key may cover just a prefix of the first field and says
    // nothing about the other fields. Two nulls are undecided for the same reason.
    if (an || (a.Key[0] == b.Key[0] && a.Key[1] == b.Key[1])) return 0;
    const bool less = a.Key[0] != b.Key[0] ? a.Key[0] < b.Key[0] : a.Key[1] < b.Key[1];
    return (less ? -1 : 1) * (descending ? -1 : 1);
}
}  // namespace

// A compare handler can define another order than the keys do, and recalculation can change values
// after a key was made, so either of them turns keys off.
bool TvekIndex::Keyed() const {
    return keyable_ && !table_->OnCompareFields && !table_->RecalcOnIndex;
}

// row is what the reference points to, and values is what its key is made from. They differ in an
// edit, where the stored row still has its old values.
TvekRef TvekIndex::MakeRef(TvekRecord* row, const TvekRecord* values) const {
    if (!Keyed()) return TvekRef(row);
    TvekRef r(row);
    SetKey(table_->Common(), fields_.Get(0), fields_.GetVal(0), values, r);
    return r;
}

void TvekIndex::SetKey(TvekCommon* store, const TField* field, TvekMemTableCompareOptions options,
                       const TvekRecord* values, TvekRef& ref) {
    // A value without a key form clears all flags, so that CompareKeys leaves the decision to the
    // rows.
    if (MakeSortKey(store, field, options, values, ref))
        ref.SetFlags(ref.Flags() | kRefKeyed);
    else
        ref.SetFlags(0);
}

void TvekIndex::FastQuickSort(std::vector<TvekRef>& refs) {
    const bool descending = fields_.GetCount() > 0 && (fields_.GetVal(0) & mtcoDescending);
    // The keys lie in the references themselves, so the rows are visited only when the keys tie.
    // CompareRecords then goes through all fields and, if these are equal too, on to its tie
    // break.
    auto less = [&](const TvekRef& a, const TvekRef& b) {
        int k = CompareKeys(a, b, descending);
        if (k != 0) return k < 0;
        return CompareRecords(fields_, a.Row(), b.Row(), true, false) < 0;
    };
    // A table loaded from a file saved in this index's order is in order already; a stable
    // sort would leave such rows exactly as they are, so one pass that finds them so suffices.
    if (std::is_sorted(refs.begin(), refs.end(), less)) return;
    std::stable_sort(refs.begin(), refs.end(), less);
}

// Sorts the rows into the list; only for a sorted index.
void TvekIndex::Sort(std::vector<TvekRef> rows) {
    table_->Progress(0, mtpcSort);
    TvekState oldState = table_->TableState();
    table_->SetTableState(TvekState::mtstSort);
    try {
        TvekLockGuard guard(table_->Common());
        // Done before sorting, since the comparison reads the recalculated values.
        if (table_->RecalcOnIndex)
            for (TvekRef& r : rows) table_->RecalcRow(r.Row());
        FastQuickSort(rows);
        // After sorting, equal rows are neighbours, so one pass over adjacent pairs finds a
        // duplicate. The tie break is left out of this comparison, as it would make equal rows
        // differ.
        if (options_ & mtcoUnique)
            for (std::size_t i = 1; i < rows.size(); ++i)
                if (CompareRecords(fields_, rows[i - 1].Row(), rows[i].Row(), false, false) == 0)
                    throw EMemTableError("Duplicate index value. Operation aborted.");
    } catch (...) {
        // A failed sort leaves the index holding every row it takes, unordered.
        refs_.Assign(std::move(rows));
        ordered_ = false;
        table_->SetTableState(oldState);
        throw;
    }
    refs_.Assign(std::move(rows));
    ordered_ = true;
    table_->Progress(100, mtpcSort);
    table_->SetTableState(TvekState::mtstBrowse);
}

void TvekIndex::Rebuild() {
    // For a closed table nothing is collected, and its index simply counts as ordered.
    if (table_->Active() || table_->IsCursorOpen()) {
        std::vector<TvekRef> rows = CollectRows();
        if (!rows.empty() && type_ == TvekIndexType::mtitSorted) {
            // Where no handler can look at the index while it sorts, the rows go into the list
            // once, sorted; otherwise the handlers see every row in it meanwhile, as ever.
            const bool watched =
                table_->OnProgress || table_->OnCompareFields || table_->RecalcOnIndex;
            // In the watched case the list is copied, because the same rows are handed to Sort
            // below and the index has to show them in the meantime.
            if (watched)
                refs_.Assign(rows);
            else
                refs_.Clear();
            ordered_ = false;
            Sort(std::move(rows));
        } else {
            // A non-sorted index takes the rows in slot order, and that counts as its order.
            refs_.Assign(std::move(rows));
            ordered_ = true;
        }
    } else {
        ordered_ = true;
    }
    // The list may have become shorter, so curRec_ is brought back to the last row, or to -1 when
    // none is left.
    if (table_->CurrentIndex() == this && table_->curRec_ >= Count()) table_->curRec_ = Count() - 1;
}

void TvekLoadKeys::AddColumn(const TvekIndex& index) {
    // Only sorted indexes that can use keys get a column, and those with the same first field and
    // options share one. The first index to take a complete column moves it away, so the next
    // finds it empty and makes its own keys.
    if (index.IndexType() != TvekIndexType::mtitSorted || !index.Keyed()) return;
    const TField* field = index.IndexFields().Get(0);
    const TvekMemTableCompareOptions options = index.IndexFields().GetVal(0);
    for (const Column& c : columns_)
        if (c.field == field && c.options == options) return;
    columns_.push_back(Column{field, options, {}});
}

void TvekLoadKeys::Reserve(std::size_t rows) {
    for (Column& c : columns_) c.refs.reserve(c.refs.size() + rows);
}

// The row must already have its final values and its final address, as the reference keeps a key
// made from the first and a pointer to the second.
void TvekLoadKeys::Add(TvekRecord* row) {
    // Keyed where it lies: a reference handed back and copied costs a stall on every row.
    for (Column& c : columns_)
        TvekIndex::SetKey(store_, c.field, c.options, row, c.refs.emplace_back(row));
}

// The result points into columns_, so it holds only until another column is added.
std::vector<TvekRef>* TvekLoadKeys::Find(const TField* field, TvekMemTableCompareOptions options) {
    for (Column& c : columns_)
        if (c.field == field && c.options == options) return &c.refs;
    return nullptr;
}

// An emptied index counts as unordered, so ReflectToIndexes adds no rows to it until it is
// rebuilt.
void TvekIndex::Clear() {
    refs_.Clear();
    ordered_ = false;
}

// Without a handler every row is taken, even by an index marked as filtered.
bool TvekIndex::Filter(TvekRecord* row) {
    if (!filtered_ && !table_->OnFilterIndex) return true;
    if (!table_->OnFilterIndex) return true;
    bool accept = true;
    // overrideRow_ makes this row the one the table's fields are read from while the handler runs.
    // The old value returns also when the handler throws, and keeping it lets such calls nest.
    TvekRecord* old = table_->overrideRow_;
    table_->overrideRow_ = row;
    try {
        table_->OnFilterIndex(*table_, this, accept);
    } catch (...) {
        table_->overrideRow_ = old;
        throw;
    }
    table_->overrideRow_ = old;
    return accept;
}

TvekIndexes::TvekIndexes(TvekCustomMemTable* table) : table_(table) {
    // Entry 0 is the row order index. It has no fields and is not sorted; it stays for the life of
    // the list, so DeleteIndex has something to fall back on.
    rowOrder_ = new TvekIndex(kRowOrderIndexName, table, "", 0, TvekIndexType::mtitNonSorted, true);
    rowOrder_->SetRowOrder(true);
    AddIndex(rowOrder_);
}

TvekIndexes::~TvekIndexes() {
    for (TvekIndex* i : list_) delete i;
}

TvekIndex* TvekIndexes::GetIndex(int i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return list_[static_cast<std::size_t>(i)];
}

TvekIndex* TvekIndexes::Get(std::string_view name) const {
    for (TvekIndex* i : list_)
        if (SameText(i->Name(), name)) return i;
    return nullptr;
}

// The row order index has no field names and would otherwise match an empty string.
TvekIndex* TvekIndexes::GetByFieldNames(std::string_view names) const {
    for (TvekIndex* i : list_)
        if (!i->IsRowOrder() && SameText(i->IndexFieldNames(), names)) return i;
    return nullptr;
}

// The new index is not filled here: if the store has rows, it stays unordered until it is rebuilt.
TvekIndex* TvekIndexes::Add(const TIndexDef& def) {
    if (def.Fields.empty()) throw EMemTableError("Missing Name or FieldNames in IndexDef!");
    auto* index =
        new TvekIndex(def.Name, table_, def.Fields, IndexOptions2CompareOptions(def.Options),
                      TvekIndexType::mtitSorted, false);
    AddIndex(index);
    return index;
}

// The list takes ownership and deletes the index in its destructor, unless DeleteIndex unlinks it
// before.
void TvekIndexes::AddIndex(TvekIndex* index) {
    index->SetIndexOfs(Count());
    list_.push_back(index);
}

// Unlinks without freeing, so the object then belongs to the caller. The current index and the
// default sort index are redirected before the entry goes, and the entries left are numbered again
// without a gap.
void TvekIndexes::DeleteIndex(TvekIndex* index) {
    if (!index || index == rowOrder_) return;
    auto it = std::find(list_.begin(), list_.end(), index);
    if (it == list_.end()) return;
    if (table_->CurrentIndex() == index) table_->SetCurrentIndexRaw(rowOrder_);
    if (table_->DefaultSortIndex() == index) table_->ForgetDefaultSortIndex();
    list_.erase(it);
    for (std::size_t i = 0; i < list_.size(); ++i) list_[i]->SetIndexOfs(static_cast<int>(i));
}

void TvekIndexes::Delete(std::string_view name) {
    TvekIndex* i = Get(name);
    if (!i || i == rowOrder_) return;
    DeleteIndex(i);
    delete i;
}

void TvekIndexes::Clear() {
    // Runs backwards because DeleteIndex erases from the list being walked. The row order index
    // stays and is just emptied.
    for (std::size_t k = list_.size(); k-- > 0;) {
        TvekIndex* i = list_[k];
        if (i == rowOrder_) continue;
        DeleteIndex(i);
        delete i;
    }
    rowOrder_->Clear();
}

void TvekIndexes::Empty(std::string_view name) {
    if (TvekIndex* i = Get(name)) i->Clear();
}

void TvekIndexes::EmptyAll() {
    for (TvekIndex* i : list_) i->Clear();
}

void TvekIndexes::ReBuild(std::string_view name) {
    if (!table_->Active()) return;
    if (TvekIndex* i = Get(name)) i->Rebuild();
}

void TvekIndexes::ReBuildAll() {
    for (TvekIndex* i : list_) i->Rebuild();
}

void TvekIndexes::MarkAllDirty() {
    for (TvekIndex* i : list_) i->SetOrdered(false);
}

namespace {
// A search may halve the current index only where it compares as the index orders: the same
// fields with the same options (a descending or case-insensitive index read with an ascending,
// case-sensitive comparison sends the halving the wrong way). Otherwise it walks the rows.
bool ComparesAsIndexOrders(const TvekFieldList& list, const TvekFieldList& index) {
    if (list.GetCount() == 0 || !TvekCustomMemTable::IsFieldListsEqual(list, index)) return false;
    for (int i = 0; i < list.GetCount(); ++i)
        if ((list.GetVal(i) & kFieldCompareOptions) != (index.GetVal(i) & kFieldCompareOptions))
            return false;
    return true;
}
}  // namespace

int TvekIndexes::Search(const TvekFieldList& list, const TvekRecord* key, bool nearest,
                        bool respectFilter, int& position, bool& found) {
    TvekIndex* cur = table_->CurrentIndex();
    if (ComparesAsIndexOrders(list, cur->IndexFields()))
        return cur->Search(&list, key, nearest, respectFilter, position, found);
    // TvekIndex::Search takes the lock itself; the direct walk has to take it here.
    TvekLockGuard guard(table_->Common());
    return cur->SequentialSearch(list, 0, cur->Count() - 1, key, nearest, respectFilter, position,
                                 found);
}

// Has to run before the row is stored. storedRow is the row being edited, or null for an insert,
// and does not count as a duplicate of itself.
void TvekIndexes::CheckRecordUniqueness(const TvekRecord* row, const TvekRecord* storedRow) {
    for (TvekIndex* i : list_) {
        if (!i->Enabled() || !(i->IndexOptions() & mtcoUnique)) continue;
        int pos = -1;
        bool found = false;
        i->Search(nullptr, row, false, false, pos, found);
        if (!found) continue;
        // In an ordered index the search gives the first of the equal rows, and those behind it
        // are checked up to the first that differs. If storedRow comes first and another equal row
        // follows, the second one raises the error.
        for (int p = pos; p >= 0 && p < i->Count(); ++p) {
            TvekRecord* r = i->Get(p);
            if (i->CompareRecords(i->IndexFields(), row, r, false, false) != 0) break;
            if (!storedRow || r->RecordID != storedRow->RecordID)
                throw EMemTableError("Duplicate index value. Operation aborted.");
            if (!i->IsOrdered()) break;
        }
    }
}

namespace {
// Where a changed row's reference sits: the given place when it holds the row, else a search.
int FindRow(TvekIndex* index, TvekRecord* row, int position) {
    // RecordIDs are compared and not pointers, so a work copy of the row will do as well.
    if (position >= 0 && position < index->Count() &&
        index->Get(position)->RecordID == row->RecordID)
        return position;
    if (index->IsRowOrder()) return index->SearchRecordID(row->RecordID);
    return index->SearchRecord(row);
}

// Before the first row whose key is equal or larger. The comparison is the full one: a prefix
// comparison under the locale's collation can disagree with the full order (lower and upper
// case differ only after the whole text), which would leave a row out of place.
int InsertionPoint(TvekIndex* index, TvekRecord* key) {
    const int n = index->Count();
    if (n == 0) return 0;
    if (index->IsOrdered() && n > 20) {
        int pos = -1;
        bool found = false;
        // found is not needed: whether or not an equal row exists, pos is the place before which
        // the key belongs.
        index->BinarySearch(index->IndexFields(), 0, n - 1, key, false, false, true, pos, found);
        return std::clamp(pos, 0, n);
    }
    for (int i = 0; i < n; ++i)
        if (index->CompareRecords(index->IndexFields(), key, index->Get(i), false, false) <= 0)
            return i;
    return n;
}
}  // namespace

// For an edit, row is the stored row with the values it is still indexed under and changed holds
// the new ones. The edit therefore has to be reported before the new values reach the stored row,
// or its old place could not be found by value.
void TvekIndexes::ReflectToIndexes(TvekIndexUpdateHow how, TvekRecord* row, int position,
                                   TvekRecord* changed) {
    for (TvekIndex* index : list_) {
        const bool current = table_->CurrentIndex() == index;
        if (!index->Enabled() ||
            (!table_->EnableIndexes && how != TvekIndexUpdateHow::mtiuhDelete)) {
            // The index misses this change, so it may no longer count as ordered. In an enabled
            // index a delete is carried out even while EnableIndexes is off, as a reference to the
            // deleted row would otherwise remain.
            index->SetOrdered(false);
            // No place can be named here, so readers on demand get the default change instead of a
            // position.
            if (current) table_->NoteRowChange(0, TRowChange{});
            continue;
        }
        if (!index->IsOrdered()) {
            if (current) table_->NoteRowChange(0, TRowChange{});
            // A stale index is rebuilt after the change; only a deleted row must leave it now.
            if (how == TvekIndexUpdateHow::mtiuhDelete) {
                int p = index->References().IndexOf(row);
                if (p >= 0) index->References().Delete(p);
            }
            continue;
        }
        // Taken before the list changes, so that Note can tell whether the readers' log was up to
        // date until this change.
        const std::uint64_t before = index->References().Version();
        switch (how) {
            case TvekIndexUpdateHow::mtiuhInsert: {
                if (!index->Filter(row)) break;
                int place;
                if (index->IsRowOrder()) {
                    // In the calling table's row order the row goes one place before position, so
                    // 5 gives 4, and 0 is held at 0. Without a position, as in the other tables,
                    // it goes to the end.
                    place = (current && position >= 0) ? std::clamp(position - 1, 0, index->Count())
                                                       : index->Count();
                } else {
                    place = InsertionPoint(index, row);
                }
                index->References().Insert(place, index->MakeRef(row, row));
                if (current) {
                    table_->SetRepositionPlace(place);
                    row->Position = place;
                    table_->NoteRowChange(before, {TRowChange::Inserted, -1, place});
                }
                break;
            }
            case TvekIndexUpdateHow::mtiuhEdit: {
                // An edit does not move a row in the row order, so only the change itself is
                // noted, with the same place before and after.
                if (index->IsRowOrder()) {
                    if (current) {
                        const int p = FindRow(index, row, position);
                        table_->SetRepositionPlace(p);
                        table_->NoteRowChange(before, {TRowChange::Changed, p, p});
                    }
                    break;
                }
                // No indexed field differs, so the reference and its key stay valid where they
                // are.
                if (index->CompareRecords(index->IndexFields(), changed, row, false, false) == 0) {
                    if (current) {
                        table_->SetRepositionPlace(changed->Position);
                        // Another table's edit leaves this table's place to be found.
                        if (position >= 0 || table_->RowAccessInUse()) {
                            const int p = FindRow(index, row, position);
                            table_->NoteRowChange(before, {TRowChange::Changed, p, p});
                        }
                    }
                    break;
                }
                // The old place is found with the old values, and the reference is removed before
                // the new place is worked out. In 10, 20, 30, editing 10 to 25 removes place 0,
                // finds place 1 in the remaining 20, 30 and notes a move from 0 to 1.
                int p = FindRow(index, row, current ? position : -1);
                if (p >= 0) index->References().Delete(p);
                if (index->Filter(changed)) {
                    int place = InsertionPoint(index, changed);
                    // The reference points to the stored row but is keyed by the changed values,
                    // which that row does not have yet.
                    index->References().Insert(place, index->MakeRef(row, changed));
                    if (current) {
                        table_->SetRepositionPlace(place);
                        changed->Position = place;
                        // When p is -1 the row was not in this index before, for example because
                        // the index filter kept it out, so to a reader it appears as new.
                        table_->NoteRowChange(before,
                                              p >= 0 ? TRowChange{TRowChange::Moved, p, place}
                                                     : TRowChange{TRowChange::Inserted, -1, place});
                    }
                } else if (current) {
                    // The changed row no longer passes the index filter, so it has no place to
                    // return to.
                    table_->SetRepositionPlace(-1);
                    if (p >= 0) table_->NoteRowChange(before, {TRowChange::Removed, p, -1});
                }
                break;
            }
            case TvekIndexUpdateHow::mtiuhDelete: {
                if (index->Count() == 0) break;
                // After the removal p is the place of the row that followed, and the table is sent
                // there. The deleted row must still be readable at this point, as the search
                // compares its values.
                int p = FindRow(index, row, current ? position : -1);
                if (p >= 0) {
                    index->References().Delete(p);
                    if (current) {
                        table_->SetRepositionPlace(p);
                        table_->NoteRowChange(before, {TRowChange::Removed, p, -1});
                    }
                }
                break;
            }
        }
    }
}
