// The in-memory table TvekMemTable: a TDataSet whose rows live in a record store (TvekCommon)
// and are read in the order of an index (TvekIndex). Every table of the program is one.
//
// What the stream formats and other bulk users call:
// - Structure: FieldDefs().Add(name, type, size, required) and IndexDefs().Add(name, fields,
//   options) on a closed table, then CreateTable() and Open(); or set the definitions and Open().
//   CreateTable() makes default fields from the definitions; persistent fields made with
//   CreateField() before opening are kept. Fields()[i] in field order; FieldByName ignores case.
// - Rows in store order: Common()->RecordCount() slots, Common()->Record(slot) (null for a freed
//   slot). Rows in the current index's order: CurrentIndex()->Count(), CurrentIndex()->Get(i).
//   Both give stored rows (TvekRecord*), valid until the next change of the table.
// - Raw values of a row: RowFieldIsNull(row, field); RowFieldValue(row, field) is the value part
//   in the native layout of platform/db/Fields.h (zero-terminated text of at most Size bytes for
//   strings; int32 day number for dates; int32 ms for times; double time-stamp ms for date-times);
//   RowFieldBytes(row, field) gives the bytes of a blob or out-of-line value. RowFieldAsVariant
//   gives the value as the fields would. Raw values never go through the edit states.
// - Fast append during a load: with EnableIndexes off (the formats switch it off in BeforeLoad),
//   row = NewLoadRow(); fill it with PopulateField(row, field, value) (any field type; the value
//   is converted as the field type needs), SetRowFieldValue(row, field, bytes) for a value part
//   in native layout, SetRowFieldBytes(row, field, bytes) for blobs; then StoreLoadedRow(row,
//   updateStatus) hands it to the store (it raises the auto-increment maximum like a post).
//   Afterwards UpdateIndexes() (or Common()->RebuildIndexes()) sorts every index once.
// - File and stream entry points (SaveToFileViaFormat, LoadFromFileViaFormat, the stream forms,
//   the comma text, the persistent file, GetAllData/SetAllData) are implemented by the table;
//   they drive a format through TvekStreamFormatInterface (below), which the stream-format
//   unit's TvekCustomStreamFormat implements. The blob stream (CreateBlobStream) is the table's.
#pragma once

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/engine/MemTableCore.h"

// What the table needs of a stream format. The stream-format unit's TvekCustomStreamFormat
// derives from it; the table's file and stream entry points (SaveToFileViaFormat ...) are
// implemented here and call these.
class TvekStreamFormatInterface {
public:
    virtual ~TvekStreamFormatInterface() = default;
    // Sets the format's target stream, clears its work stream, runs BeforeSave, Save and, in
    // every case, AfterSave on `table`, and clears both stream references in every case.
    virtual void SaveTable(TvekCustomMemTable& table, TStream& stream) = 0;
    // The same with BeforeLoad, Load and AfterLoad.
    virtual void LoadTable(TvekCustomMemTable& table, TStream& stream) = 0;
    // Whether sfSaveAppend is set: a save to an existing file appends to it.
    virtual bool SaveAppends() const = 0;
};

enum class TvekState {
    mtstBrowse,
    mtstLoad,
    mtstSave,
    mtstEmpty,
    mtstPack,
    mtstCheckPoint,
    mtstSearch,
    mtstUpdate,
    mtstSort
};
enum TvekProgressCode : unsigned {
    mtpcLoad,
    mtpcSave,
    mtpcEmpty,
    mtpcPack,
    mtpcCheckPoint,
    mtpcSearch,
    mtpcCopy,
    mtpcUpdate,
    mtpcSort
};
using TvekProgressCodes = unsigned;  // bit (1 << code)
enum class TvekMemTableStorageType {
    mtstDataSet,
    mtstStream,
    mtstBinaryStream,
    mtstFile,
    mtstBinaryFile
};
enum TvekMemTableCopyTableOption : unsigned {
    mtcpoStructure = 1,
    mtcpoOnlyActiveFields = 2,
    mtcpoProperties = 4,
    mtcpoLookup = 8,
    mtcpoCalculated = 16,
    mtcpoAppend = 32,
    mtcpoFieldIndex = 64
};
using TvekMemTableCopyTableOptions = unsigned;
enum TvekMemTableUpdateFlag : unsigned { mtufEdit = 1, mtufAppend = 2 };
using TvekMemTableUpdateFlags = unsigned;

// The random access of one table for views (see platform/db/RowAccess.h): positions in the
// table's current index, through a map of the visible positions while the table is filtered.
// It keeps the last row changes of the current index; a change of the index that the upkeep
// did not report (sort, rebuild, switch, load, empty) shows as a reset, found by the reference
// list's version.
class TvekRowAccess : public TRowAccess {
public:
    explicit TvekRowAccess(TvekCustomMemTable& table) : table_(table) {}
    ~TvekRowAccess() override;
    TvekRowAccess(const TvekRowAccess&) = delete;
    TvekRowAccess& operator=(const TvekRowAccess&) = delete;

    int RowCount() override;
    bool ReadRow(int position, const std::function<void()>& read) override;
    int CursorRow() override;
    std::uint64_t LastChange() const override;
    bool ChangesSince(std::uint64_t since, std::vector<TRowChange>& changes) const override;

    void Note(std::uint64_t versionBefore, TRowChange change);
    // Drops what refers to the table's rows (at close).
    void Forget();
    bool InUse() const { return inUse_; }

private:
    static constexpr std::size_t kKept = 64;
    // Notes a reset when the index changed in a way nobody reported.
    void Sync() const;
    void Push(TRowChange change) const;
    TvekRecord* RowAt(int position);
    void BuildVisible();

    TvekCustomMemTable& table_;
    mutable std::vector<TRowChange> log_;  // ring of the last kKept changes
    mutable std::uint64_t last_ = 0;
    mutable std::uint64_t seenVersion_ = 0;
    mutable bool seenFiltered_ = false;
    mutable bool inUse_ = false;
    std::vector<int> visible_;  // index positions of the visible rows while filtered
    std::uint64_t visibleVersion_ = 0;
    bool visibleValid_ = false;
    TvekRecord* scratch_ = nullptr;  // a row copy for tables with calculated fields
};

inline constexpr const char* kRowOrderIndexName = "__MT__ROWORDER";
inline constexpr const char* kDefaultSortIndexName = "__MT__DEFSORT";

class TvekCustomMemTable : public TDataSet {
public:
    TvekCustomMemTable();
    ~TvekCustomMemTable() override;

    // --- structure
    void CreateTable();
    void CreateTableAs(TDataSet* source, TvekMemTableCopyTableOptions options);
    TField* CreateFieldAs(TField* source);
    void DeleteTable();
    void CreateFieldDefs();
    void Reset();
    TIndexDefs& IndexDefs() { return indexDefs_; }
    const TIndexDefs& IndexDefs() const { return indexDefs_; }
    void SetIndexDefs(const TIndexDefs& defs) {
        indexDefs_.Assign(defs);
        indexDefs_.Updated = false;
    }

    // --- store and settings
    TvekCommon* Common() const { return common_; }
    int AttachSlot() const { return attachSlot_; }
    void SetAttachSlot(int s) { attachSlot_ = s; }
    TvekCustomMemTable* AttachedTo() const { return attachedTo_; }
    void SetAttachedTo(TvekCustomMemTable* value);
    int GetAttachCount() const { return common_->GetAttachCount(); }
    int AttachMaxCount() const { return common_->GetAttachMaxCount(); }
    void SetAttachMaxCount(int n) { common_->SetAttachMaxCount(n); }
    bool AttachedAutoRefresh = true;
    int AutoIncMinValue() const { return autoIncMinValue_; }
    void SetAutoIncMinValue(int v);
    int GetAutoIncValue() const { return common_->AutoIncMax(); }
    int GetAutoIncMin() const { return common_->AutoIncMin(); }
    TField* AutoIncField() const { return autoIncField_; }
    void ResetAutoInc();
    void CheckAutoInc();
    void DrawAutoInc();
    void PostAutoInc();
    bool IgnoreAutoIncPopulation = false;
    // Lets internal copying and loading write read-only fields.
    bool InternalCopying = false;

    TvekPerformance Performance() const { return common_->Performance(); }
    void SetPerformance(TvekPerformance p);
    TvekVersioningMode VersioningMode() const { return common_->VersioningMode(); }
    void SetVersioningMode(TvekVersioningMode m) { common_->SetVersioningMode(m); }
    bool EnableVersioning() const { return common_->EnableVersioning(); }
    void SetEnableVersioning(bool v) { common_->SetEnableVersioning(v); }
    bool GetIsVersioning() const { return EnableVersioning(); }
    bool Standalone() const { return common_->Standalone(); }
    void SetStandalone(bool v);
    int Capacity() const { return common_->GetCapacity(); }
    void SetCapacity(int c) { common_->SetCapacity(c); }
    bool IsDataModified() const { return common_->IsDataModified(); }
    void SetIsDataModified(bool v) { common_->SetIsDataModified(v); }
    int TransactionLevel() const { return common_->GetTransactionLevel(); }
    int DeletedRecordsCount() const { return common_->DeletedRecordCount(); }
    int LocaleID() const { return common_->LocaleID(); }
    void SetLocaleID(int v) { common_->SetLocaleID(v); }
    int LanguageID() const { return common_->LanguageID(); }
    void SetLanguageID(int v) { common_->SetLanguageID(v); }
    int SubLanguageID() const { return common_->SubLanguageID(); }
    void SetSubLanguageID(int v) { common_->SetSubLanguageID(v); }
    int SortID() const { return common_->SortID(); }
    void SetSortID(int v) { common_->SetSortID(v); }
    std::string Version() const { return "3.01"; }

    bool ReadOnly = false;
    bool AutoReposition = false;
    bool RecalcOnIndex = false;
    bool RecalcOnFetch = true;
    std::string SortFields;
    TvekMemTableCompareOptions SortOptions = 0;
    bool StoreDataOnForm = false;
    bool Persistent = false;
    std::string PersistentFile;
    bool PersistentBackup = false;
    std::string PersistentBackupExt = "bak";
    TvekProgressCodes ProgressFlags = (1u << mtpcLoad) | (1u << mtpcSave) | (1u << mtpcCopy);
    int LoadLimit = -1;
    int SaveLimit = -1;
    int LoadCount() const { return loadCount_; }
    int SaveCount() const { return saveCount_; }
    bool LoadedCompletely() const { return loadedCompletely_; }
    bool SavedCompletely() const { return savedCompletely_; }
    void SetLoadedCompletely(bool v) { loadedCompletely_ = v; }
    void SetLoadCount(int n) { loadCount_ = n; }
    void SetSaveCount(int n) { saveCount_ = n; }
    void SetSavedCompletely(bool v) { savedCompletely_ = v; }
    TvekState TableState() const { return tableState_; }
    void SetTableState(TvekState s) { tableState_ = s; }

    // --- stream formats (owned elsewhere; the format unit implements the entry points)
    TvekStreamFormatInterface* DefaultFormat = nullptr;
    TvekStreamFormatInterface* CommaTextFormat = nullptr;
    TvekStreamFormatInterface* PersistentFormat = nullptr;
    TvekStreamFormatInterface* FormFormat = nullptr;
    TvekStreamFormatInterface* AllDataFormat = nullptr;
    // The whole data as bytes through AllDataFormat (empty on any error) and back.
    std::string GetAllData();
    void SetAllData(const std::string& bytes);
    void SaveToFileViaFormat(const std::string& fileName, TvekStreamFormatInterface* format);
    void SaveToFile(const std::string& fileName) { SaveToFileViaFormat(fileName, DefaultFormat); }
    void SaveToStreamViaFormat(TStream& stream, TvekStreamFormatInterface* format);
    void SaveToStream(TStream& stream) { SaveToStreamViaFormat(stream, DefaultFormat); }
    void LoadFromFileViaFormat(const std::string& fileName, TvekStreamFormatInterface* format);
    void LoadFromFile(const std::string& fileName) {
        LoadFromFileViaFormat(fileName, DefaultFormat);
    }
    void LoadFromStreamViaFormat(TStream& stream, TvekStreamFormatInterface* format);
    void LoadFromStream(TStream& stream) { LoadFromStreamViaFormat(stream, DefaultFormat); }
    virtual void InternalSaveToStreamViaFormat(TStream& stream, TvekStreamFormatInterface* format);
    // Makes room in a memory stream for the save of every row.
    void ReserveForSave(TStream& stream);
    virtual void InternalLoadFromStreamViaFormat(TStream& stream,
                                                 TvekStreamFormatInterface* format);
    std::string GetCommaText();
    void SetCommaText(const std::string& text);
    void SavePersistent();
    void LoadPersistent();
    bool Exists() const;

    // --- raw row access (see the header comment)
    bool RowFieldIsNull(const TvekRecord* row, const TField* field) const;
    const std::uint8_t* RowFieldValue(const TvekRecord* row, const TField* field) const;
    std::string RowFieldBytes(const TvekRecord* row, const TField* field);
    Variant RowFieldAsVariant(const TvekRecord* row, const TField* field);
    TvekRecord* NewLoadRow();
    void SetRowFieldValue(TvekRecord* row, const TField* field, const void* value);
    void SetRowFieldNull(TvekRecord* row, const TField* field);
    void SetRowFieldBytes(TvekRecord* row, const TField* field, std::string_view bytes);
    // `tellIndexes` false skips telling the indexes of the new row: for a load that told them
    // once already that they are stale, while they are off and no other table shares the store.
    void StoreLoadedRow(TvekRecord* row, TUpdateStatus status = TUpdateStatus::usUnmodified,
                        bool tellIndexes = true);
    void FreeLoadRow(TvekRecord* row);
    // The keys a load makes of the rows it stores, for the index rebuild after it; null outside
    // such a load.
    void SetLoadKeys(TvekLoadKeys* keys) { loadKeys_ = keys; }
    TvekLoadKeys* LoadKeys() const { return loadKeys_; }

    // --- field values
    bool GetFieldData(const TField* field, void* buffer) override;
    int PeekFieldData(const TField* field, const void*& value) override;
    void SetFieldData(TField* field, const void* buffer) override;
    void SetFieldDataPadded(TField* field, const void* bytes, std::size_t size) override;
    TvekRecord* GetActiveRecord() const;
    // The row that field reads and writes reach instead of the active buffer, while a save or a
    // load shows the row at hand to its events; null for none. Returns the one it replaces.
    TvekRecord* SetOverrideRow(TvekRecord* row) {
        TvekRecord* old = overrideRow_;
        overrideRow_ = row;
        return old;
    }
    void PopulateField(TvekRecord* row, TField* field, const Variant& value);
    void PopulateVarLength(TvekRecord* row, TField* field, const void* bytes, int size);
    void PopulateRecord(TvekRecord* row, std::string_view fieldNames, const Variant& values);
    // Whether the row being edited or inserted got a new value for the field (0-based number
    // among the definitions); cleared by a post or a cancel. Each table keeps its own: tables
    // attached to one store edit their own rows.
    bool GetModifiedFlags(int fieldIndex) const;
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    void CloseBlob(TField* field);

    // --- field lists and comparison
    void BuildFieldList(TDataSet* dataSet, TvekFieldList& list, std::string_view text);
    void SetFieldListOptions(TvekFieldList& list, TvekMemTableCompareOptions option,
                             std::string_view text);
    static bool IsFieldListsEqual(const TvekFieldList& a, const TvekFieldList& b);
    static TField* FindFieldInList(const TvekFieldList& list, std::string_view name);

    // --- indexes
    TvekIndexes* GetIndexes() const { return indexes_.get(); }
    TvekIndex* CurrentIndex() const { return currentIndex_; }
    TvekIndex* DefaultSortIndex() const { return defaultSortIndex_; }
    void ForgetDefaultSortIndex() { defaultSortIndex_ = nullptr; }
    void SetCurrentIndexRaw(TvekIndex* index) { currentIndex_ = index; }
    bool EnableIndexes = true;
    void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options);
    void AddFilteredIndex(const std::string& name, const std::string& fields,
                          TIndexOptions options);
    void DeleteIndex(const std::string& name);
    void UpdateIndexes();
    void CreateIndexes();
    void DestroyIndexes();
    void SwitchToIndex(TvekIndex* index);
    std::string IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& text);
    std::string IndexName() const { return indexName_; }
    void SetIndexName(const std::string& name);
    TvekIndex* GetIndexByName(std::string_view name) const { return indexes_->Get(name); }
    int IndexFieldCount() const;
    TField* GetIndexField(int i) const;
    bool GetIsIndexField(const TField* field) const;
    TvekFieldList& CurrentIndexFields() { return indexFieldList_; }
    // Called by the index upkeep for the current index: the row's new place.
    void SetRepositionPlace(int place) { repositionPlace_ = place; }

    // --- sorting and whole-table operations
    void SortOn(const std::string& fieldNames, TvekMemTableCompareOptions options);
    void Sort(TvekMemTableCompareOptions options);
    void SortDefault() { Sort(SortOptions); }
    void EmptyTable();
    void InternalEmptyTable();
    void PackTable();
    void CheckPoint();
    void CheckPointRecord(int slot);
    void ClearModified();
    bool MoveRecord(int from, int to);
    bool MoveCurRecord(int to) { return MoveRecord(RecNo(), to); }

    // --- copying
    virtual int CopyRecords(TDataSet* source, TDataSet* destination, int limit);
    void AssignRecord(TDataSet* source, TDataSet* destination);
    int UpdateRecords(TDataSet* source, TDataSet* destination, const std::string& keyFields,
                      int limit, TvekMemTableUpdateFlags flags);
    virtual void UpdateToDataSet(TDataSet* destination, const std::string& keyFields,
                                 TvekMemTableUpdateFlags flags);
    virtual void LoadFromDataSet(TDataSet* source, TvekMemTableCopyTableOptions options);
    virtual void SaveToDataSet(TDataSet* destination);
    void CopyFieldProperties(TField* source, TField* destination);
    void CopyFieldsProperties(TDataSet* source, TDataSet* destination);

    // --- filters, keys, ranges, master-detail
    // Most walks have nothing that filters: they pay a look at the table's own flags.
    bool IsFiltered() const {
        if (statusFilter_ == 0 && !rangeActive_ && common_->DeletedVersions() <= 0 &&
            !masterLink_.DataSource() && !(Filtered() && OnFilterRecord))
            return false;
        return IsFilteredSlow();
    }
    // Switches Filtered without going to the first row: a save that writes every row turns
    // the filter off and on around its work and leaves the cursor where it was, as it does for
    // a range or a master link.
    void SetFilteredKeepingCursor(bool value) { TDataSet::SetFilteredImpl(value); }
    bool FilterRecord(TvekRecord* row, bool forced) {
        if (!forced && !IsFiltered()) return true;
        return FilterRecordSlow(row, forced);
    }
    bool FilterRange(TvekRecord* row);
    bool FilterMasterDetail(TvekRecord* row);
    void SetStatusFilter(unsigned statuses);  // bits (1 << TUpdateStatus)
    unsigned StatusFilter() const { return statusFilter_; }
    bool RangeActive() const { return rangeActive_; }
    void SetRangeActive(bool v) { rangeActive_ = v; }
    bool MasterDetailEnabled() const { return masterDetailEnabled_; }
    void SetMasterDetailEnabled(bool v) { masterDetailEnabled_ = v; }
    void SetKey();
    void EditKey();
    bool GotoKey();
    bool FindKey(const std::vector<Variant>& values);
    void FindNearest(const std::vector<Variant>& values);
    void SetRangeStart();
    void SetRangeEnd();
    void EditRangeStart();
    void EditRangeEnd();
    void ApplyRange();
    void CancelRange();
    void SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues);
    std::string MasterFields() const { return masterLink_.FieldNames(); }
    void SetMasterFields(const std::string& text);
    std::string DetailFields() const { return detailFieldsText_; }
    void SetDetailFields(const std::string& text);
    TDataSource* MasterSource() const { return masterLink_.DataSource(); }
    void SetMasterSource(TDataSource* source);
    TDataSource* GetDataSource() const override { return masterLink_.DataSource(); }
    virtual void MasterChanged();
    virtual void MasterDisabled();
    bool Locate(std::string_view keyFields, const Variant& keyValues,
                TLocateOptions options) override;
    Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                   std::string_view resultFields) override;
    int LocateRecord(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);

    // --- bookmarks
    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;

    // --- versions and transactions
    int GetVersionCount();
    TUpdateStatus GetVersionStatus(int n);
    Variant GetVersionFieldData(TField* field, int n);
    virtual void StartTransaction();
    virtual void Commit();
    virtual void Rollback();
    void SetRecordTag(int value);
    int GetRecordTag();
    virtual void Lock() { common_->LockTable(); }
    virtual void Unlock() { common_->UnlockTable(); }
    virtual void Progress(int percent, TvekProgressCode code);
    void SetAutoUpdateFieldVariables(bool v) { autoUpdateFieldVariables_ = v; }
    bool AutoUpdateFieldVariables() const { return autoUpdateFieldVariables_; }
    void UpdateFieldVariables() {}

    // --- the cursor
    int CursorPosition() const { return curRec_; }
    void SetCursorPosition(int p) {
        curRec_ = p;
        CursorPosChanged();
    }
    // Re-reads the active buffer at the cursor (the class library's resynchronisation).
    void RefreshBuffers() {
        if (Active() && State() == TDataSetState::dsBrowse) ResyncBuffers(false);
    }

    // --- random access for views (positions in the current index, filters applied)
    TRowAccess* RowAccess() override;

    // --- events
    std::function<void(TDataSet&, int, TvekProgressCode)> OnProgress;
    std::function<void(TDataSet&, bool&)> OnLoadRecord, OnSaveRecord;
    std::function<void(TDataSet&, int, TField*)> OnLoadField, OnSaveField;
    std::function<void(TDataSet&, TField*, std::uint8_t&)> OnSetupField;
    std::function<void(TDataSet&, TField*)> OnSetupFieldProperties;
    std::function<void(TDataSet&, TvekMemTableStorageType, TStream*)> OnSave, OnLoad;
    std::function<int(TDataSet&, const void*, const void*, TFieldType, TvekMemTableCompareOptions,
                      bool&)>
        OnCompareFields;
    std::function<void(TDataSet&, TvekIndex*, bool&)> OnFilterIndex;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return cursorOpen_; }
    void InternalInitFieldDefs() override;
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer buffer) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    void InternalFirst() override { _InternalFirst(); }
    void InternalLast() override { _InternalLast(); }
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalEdit() override;
    void InternalCancel() override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void GetBookmarkData(TRecordBuffer buffer, TBookmark& bookmark) override;
    void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    int GetRecordCount() override;
    int GetRecNo() override;
    void SetRecNoImpl(int value) override;
    bool IsSequenced() override { return !Filtered(); }
    bool FindRecord(bool restart, bool goForward) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    void SetFilteredImpl(bool value) override;
    bool ReadOnlyDataSet() const override { return ReadOnly; }
    void DoAfterOpen() override;
    void DoBeforeScroll() override;
    void DoBeforeClose() override;
    void DoBeforeInsert() override;
    void DoOnNewRecord() override;
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoAfterDelete() override;

    virtual void _InternalFirst() { curRec_ = -1; }
    virtual void _InternalLast();
    virtual bool _InternalNext(bool forceUseFilter);
    virtual bool _InternalPrior(bool forceUseFilter);

private:
    friend class TvekCommon;
    friend class TvekIndex;
    friend class TvekIndexes;
    friend class TvekBlobStream;
    // Streams open on the row buffers; a post commits them, a cancel or a freed buffer detaches
    // them (their later writes reach no row).
    std::vector<class TvekBlobStream*> blobStreams_;
    void CommitBlobStreams();
    // Those on `buffer`, or all of them for null.
    void DetachBlobStreams(const TvekRecord* buffer);
    friend class TvekRowAccess;
    // The row buffers of the data set (AllocRecordBuffer). While this table is its store's only
    // one, a fetch points a buffer at its stored row instead of copying it (see MemTableCore.h).
    std::vector<TvekRecord*> recordBuffers_;
    bool ReadsInPlace() const { return !common_->Shared(); }
    // The slot of a fixed-width field in the active buffer when a read may take it without the
    // store's lock (browsing, editing, inserting, no override row); null otherwise. The buffer
    // is a copy, or the stored row of a store no other table shares: no other table writes it.
    // Stored rows, out-of-line values and the other buffers are read under the lock.
    const std::uint8_t* UnlockedSlot(const TField* field) const {
        const int no = field->FieldNo();
        if (overrideRow_ || no <= 0 || no > common_->FieldCount() ||
            (common_->FieldFlags(no) & kFieldVarLength))
            return nullptr;
        const TDataSetState st = State();
        if (!((st == TDataSetState::dsBrowse && HasActiveRecord()) || st == TDataSetState::dsEdit ||
              st == TDataSetState::dsInsert))
            return nullptr;
        const auto* row = static_cast<const TvekRecord*>(ActiveBuffer());
        if (!row || !row->Data) return nullptr;
        return row->Data + common_->FieldOffset(no);
    }
    // Buffers reading `stored` in place (null: any row) take a copy of their values.
    void DetachViewsOf(const TvekRecord* stored);
    // The current index as the last fetch found it: whether the index is still the same one,
    // unchanged. In a store no other table shares, nothing else changes it.
    std::uint64_t fetchedIndex_ = 0;
    std::uint64_t fetchedVersion_ = 0;
    bool FetchedIndexUnchanged() const {
        return !common_->Shared() && currentIndex_->Serial() == fetchedIndex_ &&
               currentIndex_->References().Version() == fetchedVersion_;
    }
    // The index upkeep reports a change of the current index's rows (positions in the index);
    // `versionBefore` is the reference list's version before the change.
    void NoteRowChange(std::uint64_t versionBefore, TRowChange change);
    // Whether a view reads the rows through RowAccess (then in-place edits are located).
    bool RowAccessInUse() const;
    // The slot of a fixed-width value in the row this table edits or inserts, once the checks
    // of a write passed; null where the general path must run (other states, rows, layouts).
    // That row is this table's own buffer, which no other table writes: its fixed-width values
    // are written without the store's lock, as they are read.
    std::uint8_t* EditedSlot(const TField* field) {
        const TDataSetState st = State();
        if ((st != TDataSetState::dsEdit && st != TDataSetState::dsInsert) || overrideRow_)
            return nullptr;
        const int no = field->FieldNo();
        if (no <= 0 || no > common_->FieldCount() || (common_->FieldFlags(no) & kFieldVarLength))
            return nullptr;
        if ((ReadOnly || field->ReadOnly) && !InternalCopying) FieldReadOnlyError(field);
        // A buffer reading its stored row in place takes the general path, which gives it a
        // copy first.
        auto* row = static_cast<TvekRecord*>(ActiveBuffer());
        if (TvekCommon::IsView(row)) return nullptr;
        return row->Data + common_->FieldOffset(no);
    }
    [[noreturn]] static void FieldReadOnlyError(const TField* field);
    bool IsFilteredSlow() const;
    bool FilterRecordSlow(TvekRecord* row, bool forced);
    // The general path of SetFieldData: any state, row and layout, under the store's lock.
    void WriteFieldData(TField* field, const void* buffer);
    // What follows every written value: its modified flag and the field-change notice.
    void ValueWritten(TField* field) {
        if (field->FieldNo() > 0)
            modifiedFields_.set(static_cast<std::size_t>(field->FieldNo() - 1));
        FieldChanged(field);
    }
    TvekRecord* KeyBuffer(int which, bool clear);
    void PrepareKeyRecord(int which, bool clear);
    void CheckUniqueness(TvekRecord* row, TvekRecord* stored);
    void CopyMasterValuesToNewRow();
    // The master key in the fields the link compares now (detail fields or index fields).
    void FillMasterKey();
    void FollowPostedRow();
    void RecalcRow(TvekRecord* row);
    TvekRecord* RowFromBookmark(const TBookmark& bookmark) const;
    void AssignKeyValues(const std::vector<Variant>& values);

    TvekCommon* common_ = nullptr;
    int attachSlot_ = 0;
    TvekCustomMemTable* attachedTo_ = nullptr;
    std::unique_ptr<TvekIndexes> indexes_;
    TvekIndex* currentIndex_ = nullptr;
    TvekIndex* defaultSortIndex_ = nullptr;
    TIndexDefs indexDefs_;
    TvekState tableState_ = TvekState::mtstBrowse;
    TMasterDataLink masterLink_{this};
    bool masterDetailEnabled_ = true;
    TvekFieldList masterFieldList_;
    TvekFieldList detailFieldList_;
    TvekFieldList indexFieldList_;
    std::string detailFieldsText_;
    std::string indexFieldNames_;
    std::string indexName_;
    bool cursorOpen_ = false;
    int curRec_ = -1;
    int repositionPlace_ = -1;
    int insertRecNo_ = -1;
    int loadCount_ = -1, saveCount_ = -1;
    bool loadedCompletely_ = false, savedCompletely_ = false;
    TvekRecord* overrideRow_ = nullptr;
    TvekLoadKeys* loadKeys_ = nullptr;
    TvekRecord* filterRow_ = nullptr;
    std::bitset<VEK_MAX_FIELDS> modifiedFields_;
    unsigned statusFilter_ = 0;
    bool rangeActive_ = false;
    TField* autoIncField_ = nullptr;
    int autoIncMinValue_ = 0;
    bool autoUpdateFieldVariables_ = false;
    bool inAfterOpen_ = false;
    bool persistentSaved_ = false;
    // Key buffers: search key, range start, range end, master key.
    std::array<TvekRecord*, 4> keyBuffers_{};
    TvekRecord* currentKeyBuffer_ = nullptr;
    std::unique_ptr<class TvekRowAccess> rowAccess_;
    friend void InternalEmptyTableOf(TvekCustomMemTable* table);
};

// A blob field's value as a memory stream (CreateBlobStream gives one). Write and read-write
// modes commit into the row buffer when the stream is destroyed, or when the row is posted
// while it is still open; a cancel, a scroll that frees the buffer or closing the table
// detaches the stream, and whatever is written afterwards reaches no row. Truncate, or a size
// of 0, empties the blob (null).
class TvekBlobStream : public TMemoryStream {
public:
    TvekBlobStream(TvekCustomMemTable* table, TField* field, TBlobStreamMode mode);
    ~TvekBlobStream() override;
    TvekBlobStream(const TvekBlobStream&) = delete;
    TvekBlobStream& operator=(const TvekBlobStream&) = delete;

    std::int64_t Write(const void* buffer, std::int64_t count) override;
    void SetSize(std::int64_t size) override;
    void Truncate();

private:
    friend class TvekCustomMemTable;
    void ReadBlobData();
    void WriteBlobData();
    void Commit();
    void Detach();

    TvekCustomMemTable* table_;
    TField* field_;
    TBlobStreamMode mode_;
    TvekRecord* buffer_ = nullptr;
    bool modified_ = false;
};

enum { kKeySearch = 0, kKeyRangeStart = 1, kKeyRangeEnd = 2, kKeyMaster = 3 };

class TvekMemTable : public TvekCustomMemTable {
public:
    TvekMemTable() = default;
};
