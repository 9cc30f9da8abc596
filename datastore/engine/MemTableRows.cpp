// The record store: the row arena, the rows' memory and layout, the tables attached to one
// store, its transactions and out-of-line values.
#include "datastore/engine/MemTableCore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "datastore/engine/Collation.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Format.h"
#include "platform/base/SysUtils.h"

namespace {
constexpr int kSlotPointer = static_cast<int>(sizeof(void*));
// An out-of-line value takes a status byte and a pointer in the row, 9 bytes where pointers have
// 8. The pointer is therefore often unaligned and is read and written with memcpy.
constexpr int kVarSlotSize = 1 + kSlotPointer;
constexpr int kUniqueIdLimit = 0x7FFFFFCF;

// Rounds up to a multiple of 8: 17 becomes 24, and 24 stays 24. The mask works because 8 is a
// power of two.
int Align8(int n) {
    return (n + 7) & ~7;
}
}  // namespace

// A block is a 4-byte length followed by the bytes. Null counts as length 0.
std::uint32_t BlockSize(const TvekBlock* block) {
    std::uint32_t n = 0;
    if (block) std::memcpy(&n, block, 4);
    return n;
}

// Unlike BlockSize this does not test for null, so callers check the block first.
const std::uint8_t* BlockBytes(const TvekBlock* block) {
    return block + 4;
}

// The caller owns the block, and it has to go back through std::free, as FreeSlotBlock does. Size
// 0 still gives a real block, which keeps an empty value apart from a slot without one; bytes may
// then be null.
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
    // The list has one entry for each attach slot, and null marks a free one.
    attached_.assign(static_cast<std::size_t>(attachMaxCount_), nullptr);
    dataId_ = GetUniqueDataID();
}

TvekCommon::~TvekCommon() {
    FreeAllRecords();
}

void TvekCommon::SetStandalone(bool value) {
    if (value == standalone_) return;
    // A slot list longer than one blocks the change even when its other slots are free. Setting
    // the present value again returns before this test.
    if (GetAttachCount() > 1 || attached_.size() > 1)
        throw EMemTableError("Children are attached to this table.");
    standalone_ = value;
}

TvekBlock* TvekCommon::GetSlotBlock(const std::uint8_t* slot) {
    TvekBlock* b = nullptr;
    std::memcpy(&b, slot + 1, sizeof(b));
    return b;
}

void TvekCommon::SetSlotBlock(std::uint8_t* slot, TvekBlock* block) {
    std::memcpy(slot + 1, &block, sizeof(block));
}

// The pointer is cleared after the free, so a second call does nothing. The status byte is left
// alone; callers set it where the value's state changes.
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
// Without the sanitiser these do nothing, so callers need no conditions of their own.
void PoisonSlot(const void*, std::size_t) {}
void UnpoisonSlot(const void*, std::size_t) {}
#endif

// The last large chunk a store gave back, kept for the next store that needs about as much: a
// table emptied and loaded again (a year's index at each look at the archive), or closed and
// another of its size loaded, then fills pages the process has touched already instead of
// faulting in fresh ones and unmapping them at every load, as a file save keeps its memory for
// the next save. Chunks below kKeptChunkMin are not worth keeping; one more than twice the
// need is left for a store that needs it.
constexpr std::size_t kKeptChunkMin = std::size_t(1) << 20;

class KeptChunk {
public:
    // A chunk of `bytes` to `2 * bytes`, or null.
    std::uint8_t* Take(std::size_t bytes, std::size_t& size) {
        std::lock_guard lock(mutex_);
        // The upper bound keeps a small store from tying up a big chunk: a kept 4 MB chunk serves
        // a need of 2 MB but not one of 1.5 MB.
        if (!begin_ || size_ < bytes || size_ / 2 > bytes) return nullptr;
        size = size_;
        size_ = 0;
        // Ownership passes to the caller, and the holder is empty again. The chunk is still
        // poisoned; Alloc opens it slot by slot.
        return std::exchange(begin_, nullptr);
    }
    // False when the chunk is not kept (the caller frees it).
    bool Keep(std::uint8_t* begin, std::size_t size) {
        if (size < kKeptChunkMin || size > kMaxReservedChunk) return false;
        std::lock_guard lock(mutex_);
        // There is room for one chunk, and the larger wins. One of equal size is turned down, so
        // the caller frees it.
        if (begin_ && size_ >= size) return false;
        Free();
        PoisonSlot(begin, size);
        begin_ = begin;
        size_ = size;
        return true;
    }

private:
    void Free() {
        if (!begin_) return;
        // The region must be opened again before it goes back to the allocator, which may hand it
        // to code that knows nothing of the poisoning.
        UnpoisonSlot(begin_, size_);
        std::free(begin_);
        begin_ = nullptr;
        size_ = 0;
    }
    std::mutex mutex_;
    std::uint8_t* begin_ = nullptr;
    std::size_t size_ = 0;
};

KeptChunk& Kept() {
    // Never destroyed: a table destroyed while the program exits may still give a chunk back.
    static KeptChunk* const kept = new KeptChunk;
    return *kept;
}
}  // namespace

TvekRowArena::~TvekRowArena() {
    // A slot still in use belongs to a row someone holds: leave its memory alone.
    if (live_ == 0) Release();
}

// The first chunk holds 64 slots and later ones double up to 2 MB: slots of 128 bytes give 8 KB,
// 16 KB, 32 KB and so on. After a large reserved chunk, growth falls back to 2 MB.
void TvekRowArena::NewChunk(std::size_t size) {
    std::size_t bytes =
        lastChunk_ == 0 ? size * kFirstChunkSlots : std::min(lastChunk_ * 2, kMaxGrownChunk);
    if (reserveSlots_ > 0) {
        // Dividing instead of multiplying keeps a huge reserve from overflowing before it is cut
        // to the maximum.
        const std::size_t wanted =
            reserveSlots_ <= kMaxReservedChunk / size ? reserveSlots_ * size : kMaxReservedChunk;
        bytes = std::max(bytes, wanted);
        // A reserve is good for one chunk; if the rows outnumber it, ordinary growth takes over.
        reserveSlots_ = 0;
    }
    // A single slot larger than the growth limit must still fit.
    bytes = std::max(bytes, size);
    std::size_t kept = 0;
    std::uint8_t* begin = bytes >= kKeptChunkMin ? Kept().Take(bytes, kept) : nullptr;
    // A kept chunk may be larger than asked for. Its true size is taken over, so the extra room is
    // used and Release reports the right size later.
    if (begin) bytes = kept;
    if (!begin) {
        begin = static_cast<std::uint8_t*>(std::malloc(bytes));
        if (!begin) throw std::bad_alloc();
    }
    const Chunk chunk{begin, begin + bytes, size};
    // Chunks stay sorted by address, because Owns and Free find theirs by binary search. The slot
    // size is stored with the chunk, so Free can recognise a row of an earlier layout.
    chunks_.insert(
        std::upper_bound(chunks_.begin(), chunks_.end(), chunk,
                         [](const Chunk& a, const Chunk& b) { return a.begin < b.begin; }),
        chunk);
    PoisonSlot(begin, bytes);
    next_ = begin;
    limit_ = begin + bytes;
    lastChunk_ = bytes;
}

void* TvekRowArena::Alloc(std::size_t size) {
    // Rounding to 8 keeps the slots aligned and leaves room in a freed one for the link of the
    // free list: 20 bytes become 24.
    size = (size + 7) / 8 * 8;
    if (size != slot_) {
        // Another layout: its rows start a fresh chunk; the old free slots wait for Release.
        slot_ = size;
        free_ = nullptr;
        // With both pointers null the room left is 0, so the next request that finds no free slot
        // opens a new chunk.
        next_ = limit_ = nullptr;
    }
    void* p;
    if (free_) {
        p = free_;
        // The link to the next free slot lies inside the slot itself, so it has to be opened
        // before the link is read.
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

// Looks for the last chunk that starts at or below the address and then checks its end. Only
// addresses are compared; the memory behind p is not read.
bool TvekRowArena::Owns(const void* p) const {
    const auto* q = static_cast<const std::uint8_t*>(p);
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), q,
                               [](const std::uint8_t* v, const Chunk& c) { return v < c.begin; });
    if (it == chunks_.begin()) return false;
    --it;
    return q < it->end;
}

// The pointer must come from this arena: the chunk is looked up without a check for a miss.
// FreeRowMemory asks Owns first for that reason.
void TvekRowArena::Free(void* p) {
    const auto* q = static_cast<const std::uint8_t*>(p);
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), q,
                               [](const std::uint8_t* v, const Chunk& c) { return v < c.begin; });
    --it;
    --live_;
    // A slot of another layout has the wrong size for the free list, so it stays unused until
    // Release.
    if (it->slot != slot_) {
        PoisonSlot(p, it->slot);
        return;
    }
    // The link is written before the slot is poisoned; the other way round the sanitiser would
    // object.
    std::memcpy(p, &free_, sizeof free_);
    free_ = p;
    PoisonSlot(p, slot_);
}

// Gives up the chunks without looking at rows, so pointers into them are dead afterwards and
// blocks held by rows must be freed before. A reserve not yet used stays in force.
void TvekRowArena::Release() {
    for (const Chunk& c : chunks_) {
        const auto bytes = static_cast<std::size_t>(c.end - c.begin);
        // A chunk that is accepted now belongs to the keeper and must not be freed here.
        if (Kept().Keep(c.begin, bytes)) continue;
        UnpoisonSlot(c.begin, bytes);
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
    // A stored row gets no bookmark part: its memory ends at bookmarkStart_, while a work buffer
    // has the full dataSize_.
    auto* r = static_cast<TvekRecord*>(
        arena_.Alloc(sizeof(TvekRecord) + static_cast<std::size_t>(bookmarkStart_)));
    r->Data = reinterpret_cast<std::uint8_t*>(r + 1);
    // The flag has to be set before the clearing, which reads it to know how far the row's memory
    // reaches.
    r->Flags = kRecordNoBookmarks;
    if (clear)
        _InternalClearRecord(r);
    else if (bookmarkStart_ > varStart_)
        std::memset(r->Data + varStart_, 0, static_cast<std::size_t>(bookmarkStart_ - varStart_));
    return r;
}

// Stored rows come from the arena and work buffers from malloc; the address tells which way the
// memory goes back.
void TvekCommon::FreeRowMemory(TvekRecord* row) {
    if (arena_.Owns(row))
        arena_.Free(row);
    else
        std::free(row);
}

// Makes a work buffer with room for bookmarks, one header and data part in a single allocation, so
// one free releases both.
TvekRecord* TvekCommon::_InternalAllocRecord() {
    auto* r = static_cast<TvekRecord*>(
        std::malloc(sizeof(TvekRecord) + static_cast<std::size_t>(dataSize_)));
    if (!r) throw std::bad_alloc();
    r->Data = reinterpret_cast<std::uint8_t*>(r + 1);
    r->Flags = 0;
    _InternalClearRecord(r);
    return r;
}

// Blocks are not freed here, so a row that holds some must give them up first or they leak. The
// zeroing follows Data, so the row must not be a view at that point.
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

// Copies header and values but not the blocks of out-of-line fields, nor the flags, which describe
// the target's own memory. Both rows then point to the same older versions, and the stored one is
// in charge of them.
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
    // Only the status byte of a slot is copied. Copying the pointer too would give one block two
    // owners and free it twice.
    for (int no : varFieldNos_) {
        int off = fieldOffsets_[no - 1];
        dst[off] = from->Data[off];
    }
    // Between work buffers the bookmarks go along; a stored row has none to give or take.
    if (!((from->Flags | to->Flags) & kRecordNoBookmarks) && bookmarkSize_ > 0)
        std::memcpy(dst + bookmarkStart_, OwnData(from) + bookmarkStart_,
                    static_cast<std::size_t>(bookmarkSize_));
}

TvekRecord* TvekCommon::_InternalCopyRecord(const TvekRecord* row, bool copyBlocks, bool stored) {
    // A stored copy is written once: the move below fills every byte of it.
    TvekRecord* r = stored ? _InternalAllocStoredRecord(false) : _InternalAllocRecord();
    _InternalMoveRecord(row, r);
    // Without its own blocks the copy has the status bytes but empty slots; OutOfLineValue then
    // finds the values through the RecordID in the stored row.
    if (copyBlocks) {
        try {
            _InternalCopyVarLengths(row, r);
        } catch (...) {
            // The older versions are shared with the source row, so only the blocks copied so far
            // and the row itself go.
            _InternalFreeRecord(r, true, false);
            throw;
        }
    }
    return r;
}

void TvekCommon::_InternalCopyVarLength(const TvekRecord* from, TvekRecord* to,
                                        const TField* field) {
    std::uint8_t* ts = GetFieldPointer(to, field);
    const std::uint8_t* fs = GetFieldPointer(from, field);
    if (!ts || !fs) return;
    // The old block goes first and leaves the slot null, so the slot is still valid if NewBlock
    // runs out of memory. A source without a block leaves the target without one.
    FreeSlotBlock(ts);
    TvekBlock* b = GetSlotBlock(fs);
    if (!b) return;
    SetSlotBlock(ts, NewBlock(BlockBytes(b), BlockSize(b)));
    ts[0] = 2;
}

// The target ends up with blocks of its own, independent of the source. It must hold its own data,
// as the slots are reached through Data and their old blocks are freed.
void TvekCommon::_InternalCopyVarLengths(const TvekRecord* from, TvekRecord* to) {
    for (int no : varFieldNos_) {
        const std::uint8_t* fs = from->Data + fieldOffsets_[no - 1];
        std::uint8_t* ts = to->Data + fieldOffsets_[no - 1];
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
        // A block changes owner without being copied, and the source slot is cleared so that it is
        // not freed twice. No block and status 0 drops the target's value. No block with another
        // status means the source never carried the value, so the target keeps its block.
        TvekBlock* b = GetSlotBlock(fs);
        if (b) {
            FreeSlotBlock(ts);
            SetSlotBlock(ts, b);
            SetSlotBlock(fs, nullptr);
        } else if (fs[0] == 0) {
            FreeSlotBlock(ts);
        }
    }
    // This comes last: it brings over the status bytes and fixed values but leaves the block
    // pointers as the loop set them.
    _InternalMoveRecord(from, to);
}

// Slots end up null with status 0, so the row can be used again, and a second call finds nothing
// to free.
void TvekCommon::_InternalFreeRecordVarLengths(TvekRecord* row) {
    if (!row) return;
    // A view's blocks are its stored row's: only the row's own slots are freed.
    std::uint8_t* data = OwnData(row);
    for (int no : varFieldNos_) {
        std::uint8_t* s = data + fieldOffsets_[no - 1];
        FreeSlotBlock(s);
        s[0] = 0;
    }
}

void TvekCommon::_InternalFreeRecord(TvekRecord* row, bool freeBlocks, bool freeVersions) {
    if (!row) return;
    // A work copy points to the same older versions as its stored row, so only a row flagged as
    // stored may free them.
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

// Field numbers start at 1. The pointer is to the status byte, with the value or the block pointer
// behind it, and null answers a number outside the layout.
std::uint8_t* TvekCommon::GetFieldPointerByNo(const TvekRecord* row, int fieldNo) const {
    if (!row || !row->Data || fieldNo < 1 || fieldNo > fieldCount_) return nullptr;
    return row->Data + fieldOffsets_[fieldNo - 1];
}

// Calculated values lie in the row's own memory even when it is a view. A field that does not fit
// gives null: with a calcSize_ of 10, offset 4 and size 8 need 13.
std::uint8_t* TvekCommon::CalcFieldPointer(const TvekRecord* row, const TField* field) const {
    if (field->Offset() + 1 + field->DataSize() > calcSize_) return nullptr;
    return OwnData(row) + fixedSize_ + field->Offset();
}

// The size is that of the value alone; LayoutRecord adds the status byte. Blob types end at 0, as
// they get no inline room.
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

bool TvekCommon::GetFieldIsVarLength(TFieldType type, int size) const {
    if (IsBlobType(type)) return true;
    // With the other performance settings a 12-byte string stays in the row, and one of 13 bytes
    // moves out and costs a slot instead.
    if (type == ftString || type == ftBytes || type == ftVarBytes)
        return size > 12 && performance_ != TvekPerformance::mtpfFast;
    return false;
}

// A view reads a stored row in place through Data. Detaching copies the fixed part and the status
// bytes, but the blocks stay with the stored row. Data is switched last, since it is the source of
// the copy.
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

// Must run before a row is freed or overwritten, or a table would go on reading it through a view.
// Operations that touch the whole store pass null instead of a row.
void TvekCommon::ReleaseViews(const TvekRecord* row) {
    for (TvekCustomMemTable* t : attached_)
        if (t) t->DetachViewsOf(row);
}

// A row is laid out as fixed fields, calculated fields, out-of-line slots and bookmarks, the last
// two starting at multiples of 8. Rows already stored are not converted, so they must not outlive
// a change of layout.
void TvekCommon::LayoutRecord() {
    TvekLockGuard guard(this);
    TvekCustomMemTable* t = owner_;
    const TFieldDefs& defs = t->FieldDefs();
    if (defs.Count() == 0) throw EMemTableError("There must be at least one field");
    if (defs.Count() > VEK_MAX_FIELDS)
        throw Exception("Too many fielddefs. Please raise VEK_MAX_FIELDS value.");
    // Offsets and flags are built in locals first, so a definition that is refused leaves the
    // former layout untouched.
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
        if (t->OnSetupField && field && !IsBlobType(d.DataType)) t->OnSetupField(*t, field, f);
        // Blobs go out of line whatever their field kind; the test above only covers data and
        // internally calculated fields.
        if (IsBlobType(d.DataType)) f |= kFieldVarLength;
        flags[i] = f;
        if (f & kFieldVarLength) {
            varNos.push_back(i + 1);
        } else {
            // Each inline field starts with its status byte: an integer followed by a string of 10
            // gives offsets 0 and 5 and a fixed part of 17 bytes.
            offsets[i] = fixed;
            fixed += 1 + GetFieldSize(d.DataType, d.Size);
        }
    }
    fixedSize_ = fixed;
    calcSize_ = t->CalcFieldsSize();
    varStart_ = Align8(fixedSize_ + calcSize_);
    for (std::size_t k = 0; k < varNos.size(); ++k) {
        // Continuing with a fixed part of 17 and no calculated fields, varStart_ is 24. Two slots
        // of 9 bytes then lie at 24 and 33, and the bookmarks start at 48.
        offsets[varNos[k] - 1] = varStart_ + kVarSlotSize * static_cast<int>(k);
        if (performance_ == TvekPerformance::mtpfSmall) flags[varNos[k] - 1] |= kFieldCompressed;
    }
    varCount_ = static_cast<int>(varNos.size());
    varSize_ = kVarSlotSize * varCount_;
    bookmarkStart_ = Align8(varStart_ + varSize_);
    // There is one bookmark entry for each attach slot, so the length of a work buffer depends on
    // attachMaxCount_. That is why the number may not change while a table is open.
    bookmarkSize_ = static_cast<int>(sizeof(TvekBookmarkEntry)) * attachMaxCount_;
    dataSize_ = bookmarkStart_ + bookmarkSize_;
    allocSize_ = static_cast<int>(sizeof(TvekRecord)) + dataSize_;
    std::memcpy(fieldOffsets_, offsets, sizeof(offsets));
    std::memcpy(fieldFlags_, flags, sizeof(flags));
    fieldCount_ = defs.Count();
    varFieldNos_ = std::move(varNos);
    dataModified_ = false;
}

// The store takes over the row. RecordID is its index in records_ and may be reused;
// UniqueRecordID keeps counting until the store is emptied, so it can tell a new row from a
// deleted one that had the same slot.
void TvekCommon::AppendRecord(TvekRecord* row) {
    TvekLockGuard guard(this);
    if (uniqueId_ + 1 > kUniqueIdLimit)
        throw EMemTableError("Bookmark counter is out of range. Please close and reopen table.");
    if (freeSlots_.empty()) {
        row->RecordID = nextRecordId_;
        row->UniqueRecordID = uniqueId_;
        // The counters move only after push_back, so a failed allocation does not put them out of
        // step with the list.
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
    // From here on the row is in charge of its older versions, which _InternalFreeRecord checks by
    // this flag.
    row->Flags |= kRecordStored;
    if (enableVersioning_) row->UpdateStatus = static_cast<std::uint8_t>(TUpdateStatus::usInserted);
}

// Only vacates the slot; memory and indexes are left to the caller. The comparison with the stored
// pointer keeps a work copy with the same RecordID, or a second delete, from vacating it wrongly.
void TvekCommon::DeleteRecord(TvekRecord* row) {
    TvekLockGuard guard(this);
    int id = row->RecordID;
    if (id < 0 || id >= RecordCount() || records_[static_cast<std::size_t>(id)] != row) return;
    records_[static_cast<std::size_t>(id)] = nullptr;
    freeSlots_.push_back(id);
}

// Views must copy what they show while the row still exists, and the slot is found through its
// RecordID, so the free comes last. Index entries have to be removed before the call.
void TvekCommon::_InternalDeleteRecord(TvekRecord* row) {
    ReleaseViews(row);
    DeleteRecord(row);
    _InternalFreeRecord(row, true, true);
}

// Closes the gaps and renumbers: in slots A, free, C the row C goes from 2 to 1. UniqueRecordID
// stays the same, but a RecordID held elsewhere is out of date, and row memory is not moved.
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
        // Equal numbers prove that no older version and no unstored row occupies a slot, so
        // nothing else needs a look.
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
        // Rows may be scattered in memory, so one a few steps ahead is fetched early to shorten
        // the wait.
        if (i + kAhead < n) __builtin_prefetch(records_[i + kAhead]);
        TvekRecord* r = records_[i];
        if (!r) continue;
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
    // Older versions have given back their slots in the loop, so a surplus here means a slot held
    // outside records_.
    if (inArena == arena_.Live()) {
        arena_.Release();
    } else {
        for (TvekRecord* r : records_)
            if (r && arena_.Owns(r)) arena_.Free(r);
    }
    records_.clear();
}

// Deals with the store alone; open tables must have dropped their index entries first, as
// EmptyTables makes them do. Row numbers start at 0 again, and the new data id marks the contents
// as different.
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
    // With no free slot the list has to grow, which lengthens the bookmark part of the work
    // buffers, so no table may be open.
    if (IsAnyTableActive()) throw EMemTableError("Table must be closed for this operation.");
    attached_.push_back(table);
    attachMaxCount_ = static_cast<int>(attached_.size());
    table->SetAttachSlot(attachMaxCount_ - 1);
    return attachMaxCount_ - 1;
}

// The slot is emptied but not removed, so the other tables keep their slot numbers and the next
// table attached can take it.
void TvekCommon::DeAttachTable(TvekCustomMemTable* table) {
    TvekLockGuard guard(this);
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
    if (IsAnyTableActive()) throw EMemTableError("Table must be closed for this operation.");
    attached_.resize(static_cast<std::size_t>(n), nullptr);
    attachMaxCount_ = n;
}

bool TvekCommon::IsAnyTableActive() const {
    for (auto* t : attached_)
        if (t && t->Active()) return true;
    return false;
}

// Runs from the last slot to the first; the decrement inside the condition lets the unsigned index
// stop after 0. The table passed as except stays open.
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
    // The loop runs over a copy, so a table attached or detached during a refresh cannot upset it.
    // Tables in the middle of an edit are passed over.
    for (auto* t : std::vector<TvekCustomMemTable*>(attached_))
        if (t && t != except && t->Active() && t->State() == TDataSetState::dsBrowse)
            t->RefreshBuffers();
}

// Unlike RefreshTables this leaves nobody out: tables being edited are refreshed too.
void TvekCommon::ResyncTables() {
    for (auto* t : std::vector<TvekCustomMemTable*>(attached_))
        if (t && t->Active()) t->RefreshBuffers();
}

// Tables drop their cursors and index entries first, and only then are the rows freed.
// _InternalEmpty takes the same lock again, so the lock has to allow nesting.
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

// Only marks the indexes; the work is done by a later UpdateIndexes. Closed tables are passed
// over, as in the neighbouring methods.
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

void TvekCommon::ReflectToIndexes(TvekCustomMemTable* table, TvekIndexUpdateHow how, int position,
                                  TvekRecord* row, TvekRecord* changed) {
    for (auto* t : attached_)
        if (t && t->Active())
            t->GetIndexes()->ReflectToIndexes(how, row, t == table ? position : -1, changed);
}

void TvekCommon::SetAutoIncMin(int m) {
    TvekLockGuard guard(this);
    autoIncMin_ = m;
    // A maximum below the new minimum is set one under it: for a minimum of 100 it becomes 99,
    // while a maximum of 150 stays.
    if (autoIncMax_ < m) autoIncMax_ = m - 1;
}

// Splits the number into its parts: 1033 gives language 9, sublanguage 1 and sort 0. The three
// setters below put it together again, here 1 * 1024 + 9.
void TvekCommon::SetLocaleID(int v) {
    localeId_ = v;
    languageId_ = v & 255;
    subLanguageId_ = (v >> 10) & 63;
    sortId_ = (v >> 16) & 15;
}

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

// Takes each slot back to its newest version from outside the current level. A row changed twice
// in this level steps back twice. The level itself and the indexes are left to the caller.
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
            // The older version takes over the slot, so it needs the stored flag to be in charge
            // of its own chain, and the identity that slot and bookmarks know.
            prev->Flags |= kRecordStored;
            prev->RecordID = r->RecordID;
            prev->UniqueRecordID = r->UniqueRecordID;
            records_[slot] = prev;
            // Older versions are spared here, because the one just put in the slot is among them.
            _InternalFreeRecord(r, true, false);
            r = prev;
        }
        // The flag was cleared at the start and comes back if a surviving row still carries a
        // change.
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
        // If the nearest older version belongs to another level, the chain is kept, so that level
        // can still be rolled back.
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
        // The row now counts as a change of the level outside, which can still undo it. At level 0
        // there is none, so the number stays.
        if (r->TransactionLevel == level && level > 0) r->TransactionLevel = level - 1;
    }
}

// Hands out a pointer into the block, not a copy, so it is good only until that slot is changed or
// its row freed. An empty value gives true with size 0; false means there is no block.
bool TvekCommon::OutOfLineValue(const TvekRecord* row, const TField* field,
                                const std::uint8_t*& bytes, std::uint32_t& size) {
    const std::uint8_t* slot = GetFieldPointer(row, field);
    bytes = nullptr;
    size = 0;
    if (!slot) return false;
    TvekBlock* b = GetSlotBlock(slot);
    if (!b) {
        // An empty slot in a work copy means the value was not brought along, so it is looked up
        // in the stored row, which needs a RecordID.
        if (row->RecordID < 0) throw EMemTableError("Invalid record ");
        if (row->RecordID >= RecordCount()) return false;
        const TvekRecord* stored = records_[static_cast<std::size_t>(row->RecordID)];
        // If the row is the stored one itself, there is nowhere else to look.
        if (!stored || stored == row) return false;
        b = GetSlotBlock(GetFieldPointer(stored, field));
        if (!b) return false;
    }
    bytes = BlockBytes(b);
    size = BlockSize(b);
    return true;
}
