// The data set of the data-access layer: a cursor over rows with the class library's states,
// navigation, editing, bookmarks, filters, events and data sources. A concrete data set (the
// table engine) supplies the storage through the protected Internal... hooks; this class runs
// the protocol around them (state changes, events, notices to bound controls).
//
// The data set keeps one active row buffer (the row the fields show), not a window of buffers:
// bound grids read other rows by moving the cursor or through bookmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Streams.h"
#include "platform/base/StringList.h"
#include "platform/db/DBErrors.h"
#include "platform/db/Fields.h"
#include "platform/db/RowAccess.h"
#include "platform/db/Variant.h"

enum class TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};
enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
enum class TBookmarkFlag : std::uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum class TUpdateStatus : std::uint8_t { usUnmodified, usModified, usInserted, usDeleted };
enum class TDataAction { daFail, daAbort, daRetry };
enum class TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl
};
enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;
enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

// A bookmark: opaque bytes given by the data set (empty = none).
using TBookmark = std::string;
// A row buffer of the concrete data set.
using TRecordBuffer = void*;

class TDataSet;
class TDataSource;

// A link from a control (or another data set) to a data source; override what you need.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const { return active_; }
    bool Editing() const { return editing_; }
    bool ReadOnly = false;
    bool Edit();  // puts the data set into edit mode when the source allows it

protected:
    friend class TDataSource;
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) {
        (void)distance;
        DataSetChanged();
    }
    virtual void RecordChanged(TField* field) { (void)field; }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}
    virtual void FocusControl(TField* field) { (void)field; }
    void DataEvent(TDataEvent event, TField* field);
    void UpdateState();

private:
    TDataSource* dataSource_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
};

// The link of a detail data set to its master: the master fields of a field-name list.
class TMasterDataLink : public TDataLink {
public:
    explicit TMasterDataLink(TDataSet* owner) : owner_(owner) {}
    const std::string& FieldNames() const { return fieldNames_; }
    void SetFieldNames(std::string names);
    // The master's fields named by FieldNames (empty while the master is closed).
    const std::vector<TField*>& Fields() const { return fields_; }
    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;
    TDataSet* Owner() const { return owner_; }

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* field) override;
    void LayoutChanged() override;
    void CheckBrowseMode() override;

private:
    void RebuildFields();
    TDataSet* owner_;
    std::string fieldNames_;
    std::vector<TField*> fields_;
};

// Connects a data set to the controls bound to it and forwards its notices.
class TDataSource {
public:
    TDataSource() = default;
    explicit TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool AutoEdit = true;
    TDataSetState State() const;
    bool IsLinkedTo(const TDataSet* dataSet) const;

    std::function<void(TDataSource&, TField*)> OnDataChange;
    std::function<void(TDataSource&)> OnStateChange;
    std::function<void(TDataSource&)> OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, TField* field);
    void NotifyLinks(TDataEvent event, TField* field);
    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    TDataSetState state_ = TDataSetState::dsInactive;
    std::vector<TDataLink*> links_;
};

class TDataSet : public TObject {
public:
    TDataSet();
    // A concrete data set closes itself in its own destructor (its hooks are gone here).
    ~TDataSet() override;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    std::string Name;

    // Structure.
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    const TFieldDefs& FieldDefs() const { return fieldDefs_; }
    TFields& Fields() { return fields_; }
    const TFields& Fields() const { return fields_; }
    int FieldCount() const { return fields_.Count(); }
    TField* FindField(std::string_view name) const { return fields_.FindField(name); }
    TField* FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
    // Adds a persistent field, owned by the data set (closed data sets only).
    TField* AddField(std::unique_ptr<TField> field);
    // A persistent field of the class for `type`, named and sized.
    TField* CreateField(std::string name, TFieldType type, int size = 0, TFieldKind kind = fkData);
    // Whether the fields were made from the definitions at open (and go at close).
    bool DefaultFields() const { return defaultFields_; }
    // Collects the listed fields (";"-separated); "Field '%s' not found" for a missing one.
    void GetFieldList(std::vector<TField*>& list, std::string_view names) const;
    int CalcFieldsSize() const { return calcFieldsSize_; }
    // Lets a closed data set rebuild its definitions from what it knows (its fields).
    void UpdateFieldDefs() {
        if (!Active()) InternalInitFieldDefs();
        fieldDefs_.Updated = true;
    }

    // Opening and closing.
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Active() const {
        return state_ != TDataSetState::dsInactive && state_ != TDataSetState::dsOpening;
    }
    void SetActive(bool value);
    TDataSetState State() const { return state_; }
    void CheckActive() const;
    void CheckInactive() const;

    // Navigation.
    void First();
    void Last();
    void Next() {
        if (!eof_) MoveBy(1);
    }
    void Prior() {
        if (!bof_) MoveBy(-1);
    }
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return !hasRecord_; }
    int RecordCount() { return GetRecordCount(); }
    int RecNo() { return GetRecNo(); }
    void SetRecNo(int value) { SetRecNoImpl(value); }
    void Refresh();
    void Resync();
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool Found() const { return found_; }

    // Editing.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();
    void UpdateRecord();
    // One-call inserts: the values go into the fields in order (empty variants are skipped).
    void InsertRecord(const std::vector<Variant>& values);
    void AppendRecord(const std::vector<Variant>& values);
    void SetFields(const std::vector<Variant>& values);
    void ClearFields();
    bool Modified() const { return modified_; }
    virtual bool CanModify() { return !ReadOnlyDataSet(); }

    // Bookmarks.
    TBookmark GetBookmark();
    TBookmark Bookmark() { return GetBookmark(); }
    void GotoBookmark(const TBookmark& bookmark);
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
    virtual bool BookmarkValid(const TBookmark& bookmark) {
        (void)bookmark;
        return false;
    }
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) {
        (void)a;
        (void)b;
        return 0;
    }
    int BookmarkSize() const { return bookmarkSize_; }

    // Controls.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Searching.
    virtual bool Locate(std::string_view keyFields, const Variant& keyValues,
                        TLocateOptions options);
    virtual Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                           std::string_view resultFields);

    // Filters.
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool value) { SetFilteredImpl(value); }
    const std::string& Filter() const { return filterText_; }
    void SetFilter(std::string text) { SetFilterText(std::move(text)); }
    TFilterOptions FilterOptions = 0;

    bool AutoCalcFields = true;

    // Blobs: a stream over the field's value in the active row; write modes commit when the
    // stream is destroyed.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);

    // The data source this data set follows as a detail (none by default).
    virtual TDataSource* GetDataSource() const { return nullptr; }

    // Random access to the rows for views that read on demand; null when the data set has none
    // (it is then read by walking the cursor).
    virtual TRowAccess* RowAccess() { return nullptr; }
    bool IsLinkedTo(const TDataSource* source) const;

    // Field data in native layout (see Fields.h); the active row decides which row.
    virtual bool GetFieldData(const TField* field, void* buffer) = 0;
    virtual void SetFieldData(TField* field, const void* buffer) = 0;
    // The field's value in native layout where the data set keeps it, for a read that needs no
    // copy: 1 with `value` set (valid until the data set moves or changes), 0 for a null value,
    // -1 when the data set can only copy it out (GetFieldData).
    virtual int PeekFieldData(const TField* field, const void*& value) {
        (void)field;
        (void)value;
        return -1;
    }
    // Writes a value given by its first `size` bytes (at most the native width), the rest of
    // the native value being zeros, as text is: the data set may write it in place without
    // building the whole width first. By default the padded value goes to SetFieldData.
    virtual void SetFieldDataPadded(TField* field, const void* bytes, std::size_t size);

    // Notices to data sources and fields.
    // A notice that nobody would receive (no data source, controls enabled) costs nothing;
    // a field change always sets the modified flag, and runs the calculated fields, the field's
    // OnChange and the notice whenever there is one of them.
    void DataEvent(TDataEvent event, TField* field = nullptr) {
        if (event == TDataEvent::deFieldChange) {
            FieldChanged(field);
            return;
        }
        if (disableCount_ == 0 && sources_.empty()) return;
        DataEventImpl(event, field);
    }
    // The field-change notice of a written value (what DataEvent(deFieldChange) does): a data
    // set writes each value of every appended row, so the usual case, with nobody listening,
    // is the one flag.
    void FieldChanged(TField* field) {
        if (field && !field->OnChange && calcFieldsSize_ == 0 && sources_.empty() &&
            disableCount_ == 0) {
            if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)
                modified_ = true;
            return;
        }
        DataEventImpl(TDataEvent::deFieldChange, field);
    }

    // Events.
    using TDataSetNotify = std::function<void(TDataSet&)>;
    using TDataSetError = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;
    TDataSetNotify BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
        BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
        AfterDelete, BeforeScroll, AfterScroll, OnCalcFields, OnNewRecord, BeforeRefresh,
        AfterRefresh;
    std::function<void(TDataSet&, bool&)> OnFilterRecord;
    TDataSetError OnPostError, OnEditError, OnDeleteError;

    // The active row buffer (null when the data set shows no row) and the calculation buffer.
    TRecordBuffer ActiveBuffer() const { return activeBuffer_; }
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }
    bool HasActiveRecord() const { return hasRecord_; }

protected:
    // Hooks of the concrete data set.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() {}
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer buffer) = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalCancel() {}
    virtual void InternalPost() = 0;
    virtual void InternalDelete() = 0;
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
    virtual void InternalRefresh() {}
    virtual void InternalHandleException() {}
    virtual void GetBookmarkData(TRecordBuffer buffer, TBookmark& bookmark) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
    virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
    virtual int GetRecordCount() { return -1; }
    virtual int GetRecNo() { return -1; }
    virtual void SetRecNoImpl(int value) { (void)value; }
    virtual bool IsSequenced() { return true; }
    virtual bool FindRecord(bool restart, bool goForward) {
        (void)restart;
        (void)goForward;
        return false;
    }
    virtual void ClearCalcFields(TRecordBuffer buffer) { (void)buffer; }
    virtual void SetFilteredImpl(bool value) { filtered_ = value; }
    virtual void SetFilterText(std::string text) { filterText_ = std::move(text); }
    virtual bool ReadOnlyDataSet() const { return false; }

    // Overridable steps around the events.
    virtual void DoBeforeOpen() {
        if (BeforeOpen) BeforeOpen(*this);
    }
    virtual void DoAfterOpen() {
        if (AfterOpen) AfterOpen(*this);
    }
    virtual void DoBeforeClose() {
        if (BeforeClose) BeforeClose(*this);
    }
    virtual void DoAfterClose() {
        if (AfterClose) AfterClose(*this);
    }
    virtual void DoBeforeInsert() {
        if (BeforeInsert) BeforeInsert(*this);
    }
    virtual void DoAfterInsert() {
        if (AfterInsert) AfterInsert(*this);
    }
    virtual void DoBeforeEdit() {
        if (BeforeEdit) BeforeEdit(*this);
    }
    virtual void DoAfterEdit() {
        if (AfterEdit) AfterEdit(*this);
    }
    virtual void DoBeforePost() {
        if (BeforePost) BeforePost(*this);
    }
    virtual void DoAfterPost() {
        if (AfterPost) AfterPost(*this);
    }
    virtual void DoBeforeCancel() {
        if (BeforeCancel) BeforeCancel(*this);
    }
    virtual void DoAfterCancel() {
        if (AfterCancel) AfterCancel(*this);
    }
    virtual void DoBeforeDelete() {
        if (BeforeDelete) BeforeDelete(*this);
    }
    virtual void DoAfterDelete() {
        if (AfterDelete) AfterDelete(*this);
    }
    virtual void DoBeforeScroll() {
        if (BeforeScroll) BeforeScroll(*this);
    }
    virtual void DoAfterScroll() {
        if (AfterScroll) AfterScroll(*this);
    }
    virtual void DoOnNewRecord() {
        if (OnNewRecord) OnNewRecord(*this);
    }

    // Helpers for the concrete data set.
    TDataSetState SetTempState(TDataSetState state);
    void RestoreState(TDataSetState state);
    void SetState(TDataSetState state);
    // Computes the calculated and lookup fields of `buffer` (OnCalcFields, lookups).
    void GetCalcFields(TRecordBuffer buffer);
    void CalculateLookups();
    // Re-reads the active buffer at the cursor (after the concrete data set moved it).
    // `exact` raises "Record not found" when the cursor's row cannot be read.
    void ResyncBuffers(bool exact);
    void ClearBuffers();
    void CursorPosChanged() { cursorPosValid_ = false; }
    void UpdateCursorPos();
    void SetFound(bool value) { found_ = value; }
    void SetBofEof(bool bof, bool eof) {
        bof_ = bof;
        eof_ = eof;
    }
    void SetBookmarkSize(int size) { bookmarkSize_ = size; }
    // Makes fields from the definitions (default fields), binds them and sizes the calculated
    // part. Called from InternalOpen.
    void CreateFields();
    void DestroyFields();
    void BindFields(bool binding);
    void SetDefaultFields(bool value) { defaultFields_ = value; }
    // Runs an operation with the error handler's retry/abort protocol.
    void CheckOperation(const std::function<void()>& operation, const TDataSetError& handler);
    bool InsertingAtEnd() const { return appending_; }

private:
    friend class TDataSource;
    void OpenCursor();
    void CloseCursor();
    void ActivateBuffers();
    void AddRecordImpl(const std::vector<Variant>& values, bool append);
    void FreeBuffers();
    void NotifySources(TDataEvent event, TField* field);
    void DataEventImpl(TDataEvent event, TField* field);

    TDataSetState state_ = TDataSetState::dsInactive;
    TFieldDefs fieldDefs_{this};
    TFields fields_;
    bool defaultFields_ = false;
    int calcFieldsSize_ = 0;
    TRecordBuffer activeBuffer_ = nullptr;
    TRecordBuffer scratchBuffer_ = nullptr;  // fetches land here first
    TRecordBuffer savedBuffer_ = nullptr;    // the row shown before an insert began
    TRecordBuffer calcBuffer_ = nullptr;
    bool hasRecord_ = false;
    bool savedHasRecord_ = false;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool found_ = false;
    bool filtered_ = false;
    bool appending_ = false;
    bool cursorPosValid_ = false;
    std::string filterText_;
    int bookmarkSize_ = 0;
    int disableCount_ = 0;
    bool pendingChange_ = false;
    std::vector<TDataSource*> sources_;
};

// Reads are the hot path of every scan, writes of every append: the common case goes straight
// to the data set.
inline int TField::PeekData(const void*& value) const {
    if (!validating_ && dataSet_) return dataSet_->PeekFieldData(this, value);
    return PeekDataSlow(value);
}
inline void TField::SetData(const void* buffer) {
    if (!dataSet_) NoDataSetError();
    dataSet_->SetFieldData(this, buffer);
}
inline void TField::SetDataPadded(const void* bytes, std::size_t size) {
    if (!dataSet_) NoDataSetError();
    dataSet_->SetFieldDataPadded(this, bytes, size);
}
