// The in-memory table behind the stream formats' table interface: rows are read straight from
// the store (in the current index's order or by slot) and loaded rows are built outside the
// edit machinery and handed to the store, so a load costs one pass and one index rebuild.
//
// One object serves one save or load of one table; the table's file and stream entry points
// (SaveToFileViaFormat, LoadFromStreamViaFormat, ...) make it.
#pragma once

#include <optional>

#include "datastore/engine/MemTable.h"
#include "datastore/engine/StreamFormat.h"

class TvekMemTableFormatAccess : public TvekFormatTable {
public:
    explicit TvekMemTableFormatAccess(TvekCustomMemTable& table) : t_(table) {}
    ~TvekMemTableFormatAccess() override;

    void DisableControls() override { t_.DisableControls(); }
    void EnableControls() override { t_.EnableControls(); }
    void LockStore() override { t_.Common()->Lock(); }
    void UnlockStore() override { t_.Common()->Unlock(); }
    void SetTableState(State state) override;
    void Progress(int percent, bool load) override {
        t_.Progress(percent, load ? mtpcLoad : mtpcSave);
    }
    bool Filtered() override { return t_.Filtered(); }
    void SetFiltered(bool on) override { t_.SetFilteredKeepingCursor(on); }
    bool RangeActive() override { return t_.RangeActive(); }
    void SetRangeActive(bool on) override { t_.SetRangeActive(on); }
    bool MasterDetailFiltering() override { return t_.MasterDetailEnabled(); }
    void SetMasterDetailFiltering(bool on) override { t_.SetMasterDetailEnabled(on); }
    bool Persistent() override { return t_.Persistent; }
    void SetPersistent(bool on) override { t_.Persistent = on; }
    bool EnableIndexes() override { return t_.EnableIndexes; }
    void SetEnableIndexes(bool on) override { t_.EnableIndexes = on; }
    void SetInternalCopying(bool on) override { t_.InternalCopying = on; }
    void SetIgnoreAutoIncPopulation(bool on) override { t_.IgnoreAutoIncPopulation = on; }
    bool AutoReposition() override { return t_.AutoReposition; }
    void RememberCurrentRow() override;
    void GoToRememberedRowOrFirst() override;
    void First() override { t_.First(); }
    void RebuildAllIndexes() override;
    void AfterLoadRefresh() override;

    int FieldCount() override { return t_.Fields().Count(); }
    TvekFormatField Field(int field) override;
    bool IsOpen() override { return t_.Active(); }
    void Close() override { t_.Close(); }
    void Open() override;
    void ClearStructure() override;
    void AddField(const TvekFormatField& field) override;
    int IndexDefCount() override { return t_.IndexDefs().Count(); }
    TvekFormatIndexDef IndexDef(int index) override;
    void ClearIndexDefs() override;
    void AddIndexDef(const TvekFormatIndexDef& def) override;
    void RebuildIndexesFromDefs() override;

    int SaveRowCount(bool usingIndex) override;
    bool SelectSaveRow(int i, bool usingIndex) override;
    bool FilterSelectedRow() override { return t_.FilterRecord(selected_, false); }
    bool FireSaveRecord() override;
    int VersionCount() override;
    void SelectVersion(int version) override;
    int UpdateStatus() override { return version_->UpdateStatus; }
    void FireSaveField(int field) override;
    bool IsNull(int field) override { return t_.RowFieldIsNull(version_, F(field)); }
    std::int32_t GetInteger(int field) override;
    bool GetBoolean(int field) override;
    double GetFloat(int field) override;
    void GetString(int field, std::string& out) override;
    void ClearOverrideRow() override { selected_ = version_ = nullptr; }
    int SaveLimit() override { return t_.SaveLimit; }
    void SetSaveCount(int count) override { t_.SetSaveCount(count); }
    void SetSavedCompletely(bool complete) override { t_.SetSavedCompletely(complete); }

    std::int64_t DataRecordSize() override { return t_.Common()->DataSize(); }
    int StoreRowCount() override { return t_.Common()->RecordCount(); }
    void SetCapacity(std::int64_t rows) override;
    int LoadLimit() override { return t_.LoadLimit; }
    void SetLoadCount(int count) override { t_.SetLoadCount(count); }
    void SetLoadedCompletely(bool complete) override { t_.SetLoadedCompletely(complete); }
    void BeginLoadRows() override;
    void EndLoadRows() override { plan_.clear(); }
    void NewRow() override;
    void NewOlderVersion() override;
    void SetUpdateStatus(int status) override {
        version_->UpdateStatus = static_cast<std::uint8_t>(status);
    }
    void SetNull(int field) override { t_.SetRowFieldNull(version_, F(field)); }
    void SetInteger(int field, std::int32_t value) override;
    void SetBoolean(int field, bool value) override;
    void SetFloat(int field, double value) override;
    void SetCurrencyScaled(int field, std::int64_t scaled) override;
    void SetString(int field, std::string_view value) override;
    void SetText(int field, std::string_view text, const TFormatSettings& fs) override;
    std::string GetText(int field, const TFormatSettings& fs) override;
    void FireLoadField(int field) override;
    bool HasLoadFieldEvent() const override;
    bool CommitRow() override;
    void DiscardRow() override;
    std::vector<DirectField> DirectFields() override;
    std::uint8_t* VersionData() override { return version_ != nullptr ? version_->Data : nullptr; }
    bool HasSaveFieldEvent() const override { return static_cast<bool>(t_.OnSaveField); }

private:
    TField* F(int field) { return t_.Fields()[field]; }
    // The byte ranges of a row's data that a save reads, merged where they lie close.
    void PlanSaveLines();
    std::vector<std::pair<int, int>> saveLines_;
    // Where each field's value goes in a loaded row, worked out once per load: the setters then
    // write the row's slot directly. Fields out of line (or without a slot) take the general way.
    struct LoadSlot {
        int offset = -1;  // of the slot in the row's data, -1 for the general way
        int width = 0;
        TFieldType type = ftUnknown;
    };
    std::uint8_t* DirectSlot(int field, TFieldType& type, int& width) {
        if (static_cast<std::size_t>(field) >= plan_.size()) return nullptr;
        const LoadSlot& s = plan_[static_cast<std::size_t>(field)];
        if (s.offset < 0) return nullptr;
        type = s.type;
        width = s.width;
        return version_->Data + s.offset;
    }
    std::vector<LoadSlot> plan_;
    // Set for a load during which no handler runs between two rows: nothing then changes a
    // stored row or an index behind the load's back, so the indexes hear once that they are
    // stale and the rows' keys are made as each row is stored.
    bool quietLoad_ = false;
    bool alone_ = false;  // no other table on the store
    bool indexesTold_ = false;
    std::optional<TvekLoadKeys> loadKeys_;

    TvekCustomMemTable& t_;
    TvekRecord* selected_ = nullptr;
    TvekRecord* version_ = nullptr;
    TvekRecord* pending_ = nullptr;
    TBookmark bookmark_;
    bool haveBookmark_ = false;
    bool indexesFresh_ = false;
    // Set when a file's field definitions replaced the table's structure.
    bool structureReplaced_ = false;
    std::string scratch_;
};
