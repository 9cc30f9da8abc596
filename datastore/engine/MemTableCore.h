// The record store and the indexes of the in-memory table engine.
//
// A row (TvekRecord) is one allocation: the header below, then the data area. The data area is
//   fixed part      one slot per field definition stored in line: a null-flag byte (0 = null,
//                   2 written for a value, any non-zero reads as a value) and the value part in
//                   the native layout of platform/db/Fields.h
//   calculated part the slots of calculated and lookup fields (TField::Offset)
//   out-of-line part per blob field (and, outside mtpfFast, per long string or byte field): a
//                   null-flag byte and a pointer to a block (32-bit byte count, then the bytes)
//   bookmark part   work buffers only, per attach slot: the stored row the buffer was copied
//                   from and its bookmark flag. Stored rows end before it (StoredDataSize):
//                   nothing reads a stored row's bookmarks, and a load makes every byte it
//                   saves fresh memory the kernel has to fault in.
// Every field's slot is a constant offset from the start of the data area.
//
// A row's Data points at its own data area, right after the header, with one exception: a
// table's browse buffer reads its stored row in place. Its Data then points at the stored row's
// data area, so the fixed and out-of-line parts it shows are the stored row's; its calculated
// and bookmark parts stay in its own memory (OwnData), and its own out-of-line slots hold no
// blocks. Anything about to write into such a buffer first takes a copy (DetachView); a table
// reads in place only while it is the one table of its store, and the store has every such
// buffer take a copy before it frees or rewrites the row (ReleaseViews).
//
// The store (TvekCommon) owns its stored rows with their blocks and older versions. Work
// buffers (the table's record and key buffers) are rows of the same layout owned by a table.
// Indexes hold references to stored rows in their order (TvekRefList).
//
// Locking: the store has one re-entrant lock; record-list, index and field operations take it
// through TvekLockGuard unless the store is Standalone. A table reads the fixed-width values of
// its own row buffers without it: no other table writes them, and a buffer reads its stored row
// in place only while no other table shares the store.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "datastore/engine/RefList.h"
#include "platform/db/DataSet.h"

ZV_DECLARE_EXCEPTION(EMemTableError, EDatabaseError);

constexpr int VEK_MAX_FIELDS = 256;

class TvekCustomMemTable;
class TvekIndex;

enum TvekMemTableCompareOption : unsigned {
    mtcoDescending = 1,
    mtcoCaseInsensitive = 2,
    mtcoPartialKey = 4,
    mtcoIgnoreNullKey = 8,
    mtcoIgnoreLocale = 16,
    mtcoUnique = 32,
    mtcoNonMaintained = 64
};
using TvekMemTableCompareOptions = unsigned;
constexpr unsigned kFieldCompareOptions =
    mtcoDescending | mtcoCaseInsensitive | mtcoPartialKey | mtcoIgnoreNullKey | mtcoIgnoreLocale;

TvekMemTableCompareOptions IndexOptions2CompareOptions(TIndexOptions options);
TIndexOptions CompareOptions2IndexOptions(TvekMemTableCompareOptions options);

enum class TvekCompareHow { chBreakNE, chBreakLT, chBreakGT, chBreakLTE, chBreakGTE };
enum class TvekIndexType { mtitNonSorted, mtitSorted };
enum class TvekIndexUpdateHow { mtiuhInsert, mtiuhEdit, mtiuhDelete };
enum class TvekPerformance { mtpfFast, mtpfBalanced, mtpfSmall };
enum class TvekVersioningMode { mtvm1SinceCheckPoint, mtvmAllSinceCheckPoint };

// Per-field layout flags.
constexpr std::uint8_t kFieldVarLength = 1;
constexpr std::uint8_t kFieldCompressed = 2;

struct TvekRecord {
    std::int32_t Position;          // place in the current index of the table that placed it
    std::int32_t RecordID;          // store slot; -1 for rows never stored
    std::int32_t UniqueRecordID;    // running counter when stored; -1 when not stored
    std::uint8_t Flags;             // kRecordStored, kRecordNoBookmarks
    std::uint8_t UpdateStatus;      // TUpdateStatus
    std::int32_t TransactionLevel;  // store level when last written; -1 when new
    std::int32_t Tag;               // user value
    TvekRecord* PrevRecordVersion;  // older version (full row) or null
    std::uint8_t* Data;             // the data area, right after the header
};
constexpr std::uint8_t kRecordStored = 1;
// Bit 1: a row of the store's arena, whose data area ends before the bookmark part.
constexpr std::uint8_t kRecordNoBookmarks = 2;
// Index references keep their flags in the low bits of a row's address (TvekRef).
static_assert(alignof(TvekRecord) >= 8);

// Slot of one bookmark entry in the bookmark part.
struct TvekBookmarkEntry {
    TvekRecord* Row;
    std::uint8_t Flag;  // TBookmarkFlag
    std::uint8_t Pad[7];
};

// An out-of-line block: 32-bit byte count, then the bytes.
using TvekBlock = std::uint8_t;
std::uint32_t BlockSize(const TvekBlock* block);
const std::uint8_t* BlockBytes(const TvekBlock* block);
TvekBlock* NewBlock(const void* bytes, std::uint32_t size);

// The memory of a store's rows: large chunks that rows are cut from in turn, so that rows made
// one after another (a load, a run of appends) lie side by side and a store that empties frees
// its chunks at once. A freed row's slot goes to the next row of the same size. Chunks never
// move: a row keeps its address while the arena grows. Work buffers are not cut from it.
class TvekRowArena {
public:
    TvekRowArena() = default;
    ~TvekRowArena();
    TvekRowArena(const TvekRowArena&) = delete;
    TvekRowArena& operator=(const TvekRowArena&) = delete;

    // `size` bytes, 8-aligned; throws std::bad_alloc.
    void* Alloc(std::size_t size);
    bool Owns(const void* p) const;
    // Gives back a slot that Alloc returned.
    void Free(void* p);
    // Frees every chunk; only while no slot is in use.
    void Release();
    // Slots in use.
    std::size_t Live() const { return live_; }
    // The next chunk makes room for this many more slots at once.
    void Reserve(std::size_t count) { reserveSlots_ = count; }
    std::size_t ChunkCount() const { return chunks_.size(); }

private:
    struct Chunk {
        std::uint8_t* begin;
        std::uint8_t* end;
        std::size_t slot;  // the size of its slots
    };
    void NewChunk(std::size_t size);
    std::vector<Chunk> chunks_;  // by address
    std::uint8_t* next_ = nullptr;
    std::uint8_t* limit_ = nullptr;
    std::size_t slot_ = 0;
    void* free_ = nullptr;  // freed slots of size slot_, linked through their first bytes
    std::size_t live_ = 0;
    std::size_t lastChunk_ = 0;
    std::size_t reserveSlots_ = 0;
};

class TvekCommon {
public:
    explicit TvekCommon(TvekCustomMemTable* owner);
    ~TvekCommon();
    TvekCommon(const TvekCommon&) = delete;
    TvekCommon& operator=(const TvekCommon&) = delete;

    // Re-entrant: the thread holding the lock only counts deeper, without touching the mutex.
    void Lock() {
        if (standalone_) return;
        const std::thread::id me = std::this_thread::get_id();
        if (lockOwner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        mutex_.lock();
        lockOwner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
    }
    void Unlock() {
        if (standalone_) return;
        if (--depth_ > 0) return;
        lockOwner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    bool Standalone() const { return standalone_; }
    void SetStandalone(bool value);

    TvekCustomMemTable* OwnerTable() const { return owner_; }

    // Rows.
    // A work buffer (from the heap).
    TvekRecord* _InternalAllocRecord();
    // A row for the store (from its arena): stored rows, their older versions, loaded rows.
    // Without `clear` only its data pointer, flags and out-of-line slots are set: for a copy
    // that writes every other byte.
    TvekRecord* _InternalAllocStoredRecord(bool clear = true);
    void _InternalClearRecord(TvekRecord* row);
    void _InternalMoveRecord(const TvekRecord* from, TvekRecord* to);
    TvekRecord* _InternalCopyRecord(const TvekRecord* row, bool copyBlocks, bool stored = false);
    void _InternalCopyVarLength(const TvekRecord* from, TvekRecord* to, const TField* field);
    void _InternalCopyVarLengths(const TvekRecord* from, TvekRecord* to);
    void _InternalTransferRecord(TvekRecord* from, TvekRecord* to);
    void _InternalFreeRecordVarLengths(TvekRecord* row);
    void _InternalFreeRecord(TvekRecord* row, bool freeBlocks, bool freeVersions);
    const TvekRowArena& Arena() const { return arena_; }

    // Buffers reading their stored row in place (see the header comment).
    static std::uint8_t* OwnData(const TvekRecord* row) {
        return reinterpret_cast<std::uint8_t*>(const_cast<TvekRecord*>(row) + 1);
    }
    static bool IsView(const TvekRecord* row) { return row->Data != OwnData(row); }
    // Points `buffer` at `stored`'s values; its own out-of-line slots must hold no blocks.
    static void ViewRow(TvekRecord* buffer, const TvekRecord* stored) {
        buffer->Data = stored->Data;
    }
    // Gives a view its own copy of the values it shows (the blocks stay the stored row's, as
    // for any fetched buffer); a no-op for a row that is no view.
    void DetachView(TvekRecord* row) const;
    // Turns a view back to its own memory without copying: for a buffer about to be cleared.
    static void DropView(TvekRecord* row) { row->Data = OwnData(row); }
    // Before `row` is freed or rewritten (null: any row), every attached table's buffers that
    // read it in place take a copy.
    void ReleaseViews(const TvekRecord* row);
    // The field's slot in the row (null flag byte, then the value or block pointer).
    std::uint8_t* GetFieldPointer(const TvekRecord* row, const TField* field) const {
        if (!row || !row->Data || !field) return nullptr;
        const int no = field->FieldNo();
        if (no > 0) return no <= fieldCount_ ? row->Data + fieldOffsets_[no - 1] : nullptr;
        return CalcFieldPointer(row, field);
    }
    std::uint8_t* CalcFieldPointer(const TvekRecord* row, const TField* field) const;
    std::uint8_t* GetFieldPointerByNo(const TvekRecord* row, int fieldNo) const;
    static int GetFieldSize(TFieldType type, int size);
    bool GetFieldIsVarLength(TFieldType type, int size) const;
    bool FieldIsVarLength(const TField* field) const {
        const int no = field->FieldNo();
        return no > 0 && no <= fieldCount_ && (fieldFlags_[no - 1] & kFieldVarLength);
    }
    // The out-of-line block pointer of a slot (kept unaligned after the null flag).
    static TvekBlock* GetSlotBlock(const std::uint8_t* slot);
    static void SetSlotBlock(std::uint8_t* slot, TvekBlock* block);
    static void FreeSlotBlock(std::uint8_t* slot);
    TvekBookmarkEntry* BookmarkEntry(const TvekRecord* row, int attachSlot) const {
        if (!row || attachSlot < 0 || attachSlot >= attachMaxCount_) return nullptr;
        return reinterpret_cast<TvekBookmarkEntry*>(
            OwnData(row) + bookmarkStart_ +
            attachSlot * static_cast<int>(sizeof(TvekBookmarkEntry)));
    }

    // The record list.
    int RecordCount() const { return static_cast<int>(records_.size()); }
    TvekRecord* Record(int slot) const { return records_[static_cast<std::size_t>(slot)]; }
    const std::vector<TvekRecord*>& Records() const { return records_; }
    void AppendRecord(TvekRecord* row);
    void _InternalAppendRecord(TvekRecord* row) { AppendRecord(row); }
    void DeleteRecord(TvekRecord* row);
    void _InternalDeleteRecord(TvekRecord* row);
    void PackRecords();
    void _InternalPackRecords() { PackRecords(); }
    void _InternalEmpty();
    int DeletedRecordCount() const { return static_cast<int>(freeSlots_.size()); }
    int GetDeletedRecordsCount() const { return DeletedRecordCount(); }
    void SetCapacity(int capacity) {
        records_.reserve(static_cast<std::size_t>(std::max(0, capacity)));
        if (capacity > RecordCount())
            arena_.Reserve(static_cast<std::size_t>(capacity - RecordCount()));
    }
    int GetCapacity() const { return static_cast<int>(records_.capacity()); }
    std::uint32_t DataID() const { return dataId_; }
    std::uint32_t GetUniqueDataID();
    int UniqueIDCounter() const { return uniqueId_; }
    int NextRecordID() const { return nextRecordId_; }
    int DeletedVersions() const { return deletedVersions_; }
    void SetDeletedVersions(int n) { deletedVersions_ = n; }

    // Layout.
    void LayoutRecord();
    int FieldOffset(int fieldNo) const {
        return fieldOffsets_[static_cast<std::size_t>(fieldNo - 1)];
    }
    std::uint8_t FieldFlags(int fieldNo) const {
        return fieldFlags_[static_cast<std::size_t>(fieldNo - 1)];
    }
    int FixedRecordSize() const { return fixedSize_; }
    int FieldCount() const { return fieldCount_; }
    const std::vector<int>& VarLengthFieldNos() const { return varFieldNos_; }
    int CalcRecordSize() const { return calcSize_; }
    int BookmarkArraySize() const { return bookmarkSize_; }
    int VarLengthRecordSize() const { return varSize_; }
    int DataSize() const { return dataSize_; }
    // The data area of a stored row: the work buffer's without the bookmark part.
    int StoredDataSize() const { return bookmarkStart_; }
    int AllocSize() const { return allocSize_; }
    int VarLengthFieldCount() const { return varCount_; }
    bool IsDataModified() const { return dataModified_; }
    void SetIsDataModified(bool value) { dataModified_ = value; }

    // Attach list.
    int AttachTable(TvekCustomMemTable* table);
    void DeAttachTable(TvekCustomMemTable* table);
    int GetAttachCount() const;
    // Whether more than one table is attached.
    bool Shared() const { return attached_.size() > 1 && GetAttachCount() > 1; }
    int GetAttachMaxCount() const { return attachMaxCount_; }
    void SetAttachMaxCount(int n);
    const std::vector<TvekCustomMemTable*>& AttachedTables() const { return attached_; }
    bool IsAnyTableActive() const;
    void CloseTables(TvekCustomMemTable* except);
    void RefreshTables(TvekCustomMemTable* except);
    void ResyncTables();
    void EmptyTables();
    void RebuildIndexes();
    void MarkIndexesDirty();
    void ClearIndexes();
    void UpdateIndexes();
    void ReflectToIndexes(TvekCustomMemTable* table, TvekIndexUpdateHow how, int position,
                          TvekRecord* row, TvekRecord* changed);

    // Settings.
    int AutoIncMin() const { return autoIncMin_; }
    void SetAutoIncMin(int m);
    int AutoIncMax() const { return autoIncMax_; }
    void SetAutoIncMax(int m) { autoIncMax_ = m; }
    TvekPerformance Performance() const { return performance_; }
    void SetPerformance(TvekPerformance p) { performance_ = p; }
    TvekVersioningMode VersioningMode() const { return versioningMode_; }
    void SetVersioningMode(TvekVersioningMode m) { versioningMode_ = m; }
    bool EnableVersioning() const { return enableVersioning_; }
    void SetEnableVersioning(bool v) { enableVersioning_ = v; }
    int LocaleID() const { return localeId_; }
    void SetLocaleID(int v);
    int LanguageID() const { return languageId_; }
    void SetLanguageID(int v);
    int SubLanguageID() const { return subLanguageId_; }
    void SetSubLanguageID(int v);
    int SortID() const { return sortId_; }
    void SetSortID(int v);
    int GetTransactionLevel() const { return transactionLevel_; }
    void IncTransactionLevel() { ++transactionLevel_; }
    void DecTransactionLevel() {
        if (transactionLevel_ > 0) --transactionLevel_;
    }
    void LockTable() {
        Lock();
        tableLock_ = 1;
    }
    void UnlockTable() {
        tableLock_ = 0;
        Unlock();
    }

    void RollBack();
    void Commit();

    // Row comparison on a field list (see TvekIndex for the index form).
    int _InternalCompareRecords(const class TvekFieldList& list, int maxFields,
                                const TvekRecord* key, const TvekRecord* other, bool ignoreNulls,
                                bool partial, TvekCompareHow how);
    // The bytes of an out-of-line value: the row's block, or the stored row's for a work buffer.
    bool OutOfLineValue(const TvekRecord* row, const TField* field, const std::uint8_t*& bytes,
                        std::uint32_t& size);

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> lockOwner_{};
    int depth_ = 0;  // re-entries of the owner
    bool standalone_ = false;
    // The row memory; freed after the rows (the destructor's body runs first).
    TvekRowArena arena_;
    std::vector<TvekRecord*> records_;
    TvekCustomMemTable* owner_;
    void FreeRowMemory(TvekRecord* row);
    void FreeAllRecords();
    std::int32_t fieldOffsets_[VEK_MAX_FIELDS]{};
    std::uint8_t fieldFlags_[VEK_MAX_FIELDS]{};
    int fieldCount_ = 0;
    int languageId_ = 0, subLanguageId_ = 1, sortId_ = 0, localeId_ = 1024;
    std::uint32_t dataId_ = 0;
    int fixedSize_ = 0, calcSize_ = 0, bookmarkStart_ = 0, varStart_ = 0, bookmarkSize_ = 0,
        varSize_ = 0, dataSize_ = 0, allocSize_ = 0, varCount_ = 0;
    bool dataModified_ = false;
    int autoIncMin_ = 0, autoIncMax_ = 0;
    int deletedVersions_ = 0;
    int uniqueId_ = 0, nextRecordId_ = 0;
    TvekPerformance performance_ = TvekPerformance::mtpfFast;
    int attachMaxCount_ = 1;
    std::vector<TvekCustomMemTable*> attached_;
    std::vector<int> freeSlots_;
    TvekVersioningMode versioningMode_ = TvekVersioningMode::mtvm1SinceCheckPoint;
    bool enableVersioning_ = false;
    int transactionLevel_ = 0;
    std::uint8_t tableLock_ = 0;
    std::vector<int> varFieldNos_;  // field numbers stored out of line
    std::mt19937 random_{std::random_device{}()};
};

class TvekLockGuard {
public:
    explicit TvekLockGuard(TvekCommon* store) : store_(store) { store_->Lock(); }
    ~TvekLockGuard() { store_->Unlock(); }
    TvekLockGuard(const TvekLockGuard&) = delete;
    TvekLockGuard& operator=(const TvekLockGuard&) = delete;

private:
    TvekCommon* store_;
};

class TvekFieldList : public TObject {
public:
    int Add(TField* field, TvekMemTableCompareOptions options);
    TField* Get(int i) const { return fields_[static_cast<std::size_t>(i)]; }
    void Put(int i, TField* field) { fields_[static_cast<std::size_t>(i)] = field; }
    TvekMemTableCompareOptions GetVal(int i) const { return options_[static_cast<std::size_t>(i)]; }
    void PutVal(int i, TvekMemTableCompareOptions o) { options_[static_cast<std::size_t>(i)] = o; }
    int GetCount() const { return static_cast<int>(fields_.size()); }
    int Count() const { return GetCount(); }
    virtual void Clear();
    int IndexOf(const TField* field) const;
    void AssignTo(TvekFieldList& other) const;

private:
    std::vector<TField*> fields_;
    std::vector<TvekMemTableCompareOptions> options_;
};

// Compares two field values (value parts, not slots) -> negative, 0 or positive; `fullCompare`
// turns false when a partial key compared only a prefix.
int CompareFieldValues(const void* key, std::size_t keySize, const void* other,
                       std::size_t otherSize, TFieldType type, TvekMemTableCompareOptions options,
                       int localeId, bool& fullCompare);

class TvekIndex : public TObject {
public:
    TvekIndex(std::string name, TvekCustomMemTable* table, std::string fieldNames,
              TvekMemTableCompareOptions options, TvekIndexType type, bool internal);

    const std::string& Name() const { return name_; }
    // Unique among every index made while the program runs (an address can be reused).
    std::uint64_t Serial() const { return serial_; }
    TvekRefList& References() { return refs_; }
    const TvekRefList& References() const { return refs_; }
    int Count() const { return refs_.Count(); }
    TvekRecord* Get(int i) const { return refs_.Get(i); }
    TvekCustomMemTable* Table() const { return table_; }
    const std::string& IndexFieldNames() const { return fieldNames_; }
    TvekFieldList& IndexFields() { return fields_; }
    const TvekFieldList& IndexFields() const { return fields_; }
    TvekMemTableCompareOptions IndexOptions() const { return options_; }
    bool IsOrdered() const { return ordered_; }
    void SetOrdered(bool v) { ordered_ = v; }
    TvekIndexType IndexType() const { return type_; }
    bool IsRowOrder() const { return rowOrder_; }
    void SetRowOrder(bool v) { rowOrder_ = v; }
    bool IsInternal() const { return internal_; }
    int IndexOfs() const { return position_; }
    void SetIndexOfs(int p) { position_ = p; }
    bool IsFiltered() const { return filtered_; }
    void SetFiltered(bool v) { filtered_ = v; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Rebuilds the field list from the names (when the table's fields change).
    void BuildFields();

    int CompareRecords(const TvekFieldList& list, const TvekRecord* key, const TvekRecord* other,
                       bool respectRecordId, bool partial) const;
    // Returns the last comparison result; `position` and `found` as the search ended.
    int Search(const TvekFieldList* list, const TvekRecord* key, bool nearest, bool respectFilter,
               int& position, bool& found);
    int BinarySearch(const TvekFieldList& list, int first, int last, const TvekRecord* key,
                     bool nearest, bool respectFilter, bool firstMatch, int& position, bool& found);
    int SequentialSearch(const TvekFieldList& list, int first, int last, const TvekRecord* key,
                         bool nearest, bool respectFilter, int& position, bool& found);
    int SearchRecord(const TvekRecord* row);
    int SearchRecordID(int recordId);
    int BinarySearchRecordID(int recordId);
    int SequentialSearchRecordID(int recordId);
    int FindRecordNumber(const TvekRecord* row) const { return refs_.IndexOf(row); }

    void LoadAll();
    void Rebuild();
    void Clear();
    bool Filter(TvekRecord* row);
    void FastQuickSort(std::vector<TvekRef>& refs);
    // Whether references carry a key of the first index field (see TvekRef).
    bool Keyed() const;
    // A reference to `row` keyed on the values of `values` (the row itself, or the buffer
    // holding its new values during an edit).
    TvekRef MakeRef(TvekRecord* row, const TvekRecord* values) const;
    // The key and its flags MakeRef gives `ref` for an index that keys its references, whose
    // first field and its options are these.
    static void SetKey(TvekCommon* store, const TField* field, TvekMemTableCompareOptions options,
                       const TvekRecord* values, TvekRef& ref);

private:
    // The references of the rows the index takes, in store order.
    std::vector<TvekRef> CollectRows();
    void Sort(std::vector<TvekRef> rows);

    std::string name_;
    TvekRefList refs_;
    TvekCustomMemTable* table_;
    std::string fieldNames_;
    TvekFieldList fields_;
    TvekMemTableCompareOptions options_;
    bool ordered_ = false;
    TvekIndexType type_;
    bool rowOrder_ = false;
    bool internal_;
    int position_ = -1;
    bool filtered_ = false;
    bool enabled_ = true;
    bool keyable_ = false;
    std::uint64_t serial_;
};

// The first-field keys of the rows a load stores, made as each row is stored, while it is still
// in the cache: the index rebuild after the load takes them instead of reading every row again.
// One column per first field and its options, the rows in the order they were stored.
class TvekLoadKeys {
public:
    explicit TvekLoadKeys(TvekCommon* store) : store_(store) {}
    // A column for the index's first field, when the index keys its references and no column
    // has that field with those options yet.
    void AddColumn(const TvekIndex& index);
    bool Empty() const { return columns_.empty(); }
    // Room for this many more rows.
    void Reserve(std::size_t rows);
    // Each column's reference to the stored row.
    void Add(TvekRecord* row);
    // The references of the column for this field and options (an index rebuild may take
    // them); null when there is none.
    std::vector<TvekRef>* Find(const TField* field, TvekMemTableCompareOptions options);

private:
    struct Column {
        const TField* field;
        TvekMemTableCompareOptions options;
        std::vector<TvekRef> refs;
    };
    TvekCommon* store_;
    std::vector<Column> columns_;
};

class TvekIndexes : public TObject {
public:
    explicit TvekIndexes(TvekCustomMemTable* table);
    ~TvekIndexes() override;

    int Count() const { return static_cast<int>(list_.size()); }
    TvekIndex* GetIndex(int i) const;
    TvekIndex* Get(std::string_view name) const;
    TvekIndex* GetByFieldNames(std::string_view names) const;
    TvekIndex* RowOrderIndex() const { return rowOrder_; }
    TvekIndex* Add(const TIndexDef& def);
    void AddIndex(TvekIndex* index);  // takes ownership
    // Takes the index out of the list (never the row-order index); the caller frees it.
    void DeleteIndex(TvekIndex* index);
    void Delete(std::string_view name);
    void Clear();
    void Empty(std::string_view name);
    void EmptyAll();
    void ReBuild(std::string_view name);
    void ReBuildAll();
    void MarkAllDirty();
    int Search(const TvekFieldList& list, const TvekRecord* key, bool nearest, bool respectFilter,
               int& position, bool& found);
    void CheckRecordUniqueness(const TvekRecord* row, const TvekRecord* storedRow);
    void ReflectToIndexes(TvekIndexUpdateHow how, TvekRecord* row, int position,
                          TvekRecord* changed);

private:
    TvekCustomMemTable* table_;
    TvekIndex* rowOrder_;
    std::vector<TvekIndex*> list_;
};
