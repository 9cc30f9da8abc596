// Filters, key searches, ranges, master-detail links and searching by value of the in-memory
// table.
#include <algorithm>

#include "datastore/engine/MemTable.h"
#include "platform/base/SysUtils.h"

namespace {
// The link narrows the table when it is enabled, has a source and master field names, and the
// detail side has a list to compare: either detail fields or, failing those, index fields.
bool MasterDetailInForce(bool enabled, TDataSource* master, const std::string& masterFields,
                         const TvekFieldList& detail, const TvekFieldList& index) {
    return enabled && master && !masterFields.empty() &&
           (detail.GetCount() > 0 || index.GetCount() > 0);
}
}  // namespace

bool TvekCustomMemTable::IsFilteredSlow() const {
    if (statusFilter_ != 0) return true;
    // With no status filter set, FilterRecordSlow hides deleted rows, so deleted versions held by
    // the store already make the table count as filtered.
    if (common_->DeletedVersions() > 0 &&
        !(statusFilter_ & (1u << static_cast<unsigned>(TUpdateStatus::usDeleted))))
        return true;
    if (Filtered() && OnFilterRecord) return true;
    if (rangeActive_) return true;
    return MasterDetailInForce(masterDetailEnabled_, masterLink_.DataSource(),
                               masterLink_.FieldNames(), detailFieldList_, indexFieldList_);
}

// Runs the tests from cheap to costly and stops at the first refusal: status, range, master link,
// then the handler. With forced set, the tests run even on an unfiltered table, and OnFilterRecord
// is called even when Filtered() is false.
bool TvekCustomMemTable::FilterRecordSlow(TvekRecord* row, bool forced) {
    if (!forced && !IsFiltered()) return true;
    const unsigned status = row->UpdateStatus;
    if (statusFilter_ != 0) {
        // The filter holds one bit per status value: status 2 passes when bit 4 (1 << 2) is set. A
        // deleted row can thus be shown by asking for its bit.
        if (!(statusFilter_ & (1u << status))) return false;
    } else if (status == static_cast<unsigned>(TUpdateStatus::usDeleted)) {
        return false;
    }
    TDataSetState old = SetTempState(TDataSetState::dsFilter);
    // The previous row is saved rather than assumed null, so a filter call nested in another gives
    // the outer one its row back. State and row are restored on the exception path too.
    TvekRecord* oldRow = filterRow_;
    filterRow_ = row;
    bool accept = true;
    try {
        if (RecalcOnIndex) RecalcRow(row);
        if (rangeActive_ && !FilterRange(row)) accept = false;
        if (accept &&
            MasterDetailInForce(masterDetailEnabled_, masterLink_.DataSource(),
                                masterLink_.FieldNames(), detailFieldList_, indexFieldList_) &&
            !FilterMasterDetail(row))
            accept = false;
        // The handler starts from accept = true, so a row it does not object to stays in. It isn't
        // called for rows already refused.
        if (accept && (forced || Filtered()) && OnFilterRecord) OnFilterRecord(*this, accept);
    } catch (...) {
        filterRow_ = oldRow;
        RestoreState(old);
        throw;
    }
    filterRow_ = oldRow;
    RestoreState(old);
    return accept;
}

// Both bounds are inclusive, because a comparison result of 0 passes. With a range of 10 to 20,
// row 10 stays, while row 21 is refused since the end compares below it. A missing buffer leaves
// its side open.
bool TvekCustomMemTable::FilterRange(TvekRecord* row) {
    TvekRecord* start = keyBuffers_[kKeyRangeStart];
    TvekRecord* end = keyBuffers_[kKeyRangeEnd];
    if (start && common_->_InternalCompareRecords(indexFieldList_, 0, start, row, true, false,
                                                  TvekCompareHow::chBreakGT) > 0)
        return false;
    if (end && common_->_InternalCompareRecords(indexFieldList_, 0, end, row, true, false,
                                                TvekCompareHow::chBreakLT) < 0)
        return false;
    return true;
}

// Compares the row with the key that FillMasterKey stored. Both methods must choose the same list,
// or values would be compared against the wrong fields. Without master fields or a key, the row
// passes.
bool TvekCustomMemTable::FilterMasterDetail(TvekRecord* row) {
    const TvekFieldList& list =
        detailFieldList_.GetCount() > 0 ? detailFieldList_ : indexFieldList_;
    const int n = static_cast<int>(masterLink_.Fields().size());
    TvekRecord* key = keyBuffers_[kKeyMaster];
    if (n == 0 || !key) return true;
    return common_->_InternalCompareRecords(list, n, key, row, false, false,
                                            TvekCompareHow::chBreakNE) == 0;
}

void TvekCustomMemTable::SetStatusFilter(unsigned statuses) {
    if (Active()) CheckBrowseMode();
    statusFilter_ = statuses;
    // The current row may not pass the new filter, so the cursor returns to the first row that
    // does.
    if (Active()) First();
}

// ---------------------------------------------------------------------------------------------
// Key buffers, keys and ranges

TvekRecord* TvekCustomMemTable::KeyBuffer(int which, bool clear) {
    // A reference to the slot, so that a newly allocated record stays in keyBuffers_ for later
    // calls.
    TvekRecord*& k = keyBuffers_[static_cast<std::size_t>(which)];
    if (!k) {
        k = common_->_InternalAllocRecord();
    } else if (clear) {
        // Variable-length values are released while the record still refers to them, hence before
        // it is cleared.
        common_->_InternalFreeRecordVarLengths(k);
        common_->_InternalClearRecord(k);
    }
    return k;
}

void TvekCustomMemTable::PrepareKeyRecord(int which, bool clear) {
    // AssignKeyValues names no buffer, so the buffer to be filled has to be prepared just before
    // it is called.
    currentKeyBuffer_ = KeyBuffer(which, clear);
}

void TvekCustomMemTable::SetKey() {
    CheckBrowseMode();
    PrepareKeyRecord(kKeySearch, true);
    SetState(TDataSetState::dsSetKey);
    DataEvent(TDataEvent::deDataSetChange);
}

// Unlike SetKey, keeps the values of the last search key so that part of it can be changed.
void TvekCustomMemTable::EditKey() {
    CheckBrowseMode();
    PrepareKeyRecord(kKeySearch, false);
    SetState(TDataSetState::dsSetKey);
    DataEvent(TDataEvent::deDataSetChange);
}

// Pairs values with the current index's fields by position. Surplus values are ignored: three
// values on a two-field index set two fields. With fewer values, the remaining fields keep what
// the buffer holds.
void TvekCustomMemTable::AssignKeyValues(const std::vector<Variant>& values) {
    TvekFieldList& fields = currentIndex_->IndexFields();
    const int n = std::min<int>(static_cast<int>(values.size()), fields.GetCount());
    TDataSetState old = SetTempState(TDataSetState::dsSetKey);
    try {
        for (int i = 0; i < n; ++i)
            fields.Get(i)->SetAsVariant(values[static_cast<std::size_t>(i)]);
    } catch (...) {
        RestoreState(old);
        throw;
    }
    RestoreState(old);
}

// Searches with whatever the search buffer holds, and returns false if none was ever prepared. On
// a miss the position stays and no scroll events are raised.
bool TvekCustomMemTable::GotoKey() {
    CheckBrowseMode();
    TvekRecord* key = keyBuffers_[kKeySearch];
    if (!key) return false;
    CursorPosChanged();
    currentIndex_->IndexFields().AssignTo(indexFieldList_);
    int pos = -1;
    bool found = false;
    currentIndex_->Search(nullptr, key, false, true, pos, found);
    if (found && pos >= 0 && pos < currentIndex_->Count()) {
        DoBeforeScroll();
        curRec_ = pos;
        ResyncBuffers(true);
        SetBofEof(false, false);
        DoAfterScroll();
        return true;
    }
    return false;
}

bool TvekCustomMemTable::FindKey(const std::vector<Variant>& values) {
    CheckBrowseMode();
    if (Trim(indexFieldNames_).empty()) throw EMemTableError("There must be at least one field");
    // Uses the same buffer as SetKey, so a key entered there is replaced.
    PrepareKeyRecord(kKeySearch, true);
    AssignKeyValues(values);
    return GotoKey();
}

void TvekCustomMemTable::FindNearest(const std::vector<Variant>& values) {
    CheckBrowseMode();
    PrepareKeyRecord(kKeySearch, true);
    AssignKeyValues(values);
    currentIndex_->IndexFields().AssignTo(indexFieldList_);
    int pos = -1;
    bool found = false;
    currentIndex_->Search(&indexFieldList_, keyBuffers_[kKeySearch], true, true, pos, found);
    if (found && pos >= 0) {
        DoBeforeScroll();
        curRec_ = pos;
        ResyncBuffers(false);
        // The nearest position can lie just past the last row. With 5 rows, position 5 sets Eof,
        // while position 4 is the last row and does not.
        SetBofEof(false, pos >= currentIndex_->Count());
        DoAfterScroll();
    }
}

void TvekCustomMemTable::SetRangeStart() {
    CheckBrowseMode();
    // FilterRange compares by indexFieldList_, so it has to match the index whose fields the bound
    // is entered for.
    currentIndex_->IndexFields().AssignTo(indexFieldList_);
    PrepareKeyRecord(kKeyRangeStart, true);
    SetState(TDataSetState::dsSetKey);
}

void TvekCustomMemTable::SetRangeEnd() {
    CheckBrowseMode();
    currentIndex_->IndexFields().AssignTo(indexFieldList_);
    PrepareKeyRecord(kKeyRangeEnd, true);
    SetState(TDataSetState::dsSetKey);
}

// Keeps the bound's earlier values, where SetRangeStart clears them. The range in force is not
// switched on or off until ApplyRange.
void TvekCustomMemTable::EditRangeStart() {
    CheckBrowseMode();
    currentIndex_->IndexFields().AssignTo(indexFieldList_);
    PrepareKeyRecord(kKeyRangeStart, false);
    SetState(TDataSetState::dsSetKey);
}

void TvekCustomMemTable::EditRangeEnd() {
    CheckBrowseMode();
    currentIndex_->IndexFields().AssignTo(indexFieldList_);
    PrepareKeyRecord(kKeyRangeEnd, false);
    SetState(TDataSetState::dsSetKey);
}

void TvekCustomMemTable::ApplyRange() {
    CheckBrowseMode();
    // A range only takes rows away: a table that showed no row shows none now and stays put.
    const bool showedRow = !IsEmpty();
    // Takes effect when both bounds have been prepared; otherwise a range in force is switched
    // off. CancelRange keeps the buffers, so calling this afterwards brings the same range back.
    rangeActive_ = keyBuffers_[kKeyRangeStart] && keyBuffers_[kKeyRangeEnd];
    if (showedRow) First();
}

void TvekCustomMemTable::CancelRange() {
    if (!rangeActive_) return;
    if (Active()) CheckBrowseMode();
    // The row is remembered by id, before the range is lifted, and looked up again afterwards to
    // find its position in the index.
    int id = HasActiveRecord() ? static_cast<TvekRecord*>(ActiveBuffer())->RecordID : -1;
    rangeActive_ = false;
    if (!Active()) return;
    int p = id >= 0 ? currentIndex_->SearchRecordID(id) : -1;
    // The row may still be refused by another filter, in which case the cursor goes to the first
    // row.
    if (p >= 0 && FilterRecord(currentIndex_->Get(p), false)) {
        curRec_ = p;
        ResyncBuffers(false);
    } else {
        First();
    }
}

void TvekCustomMemTable::SetRange(const std::vector<Variant>& startValues,
                                  const std::vector<Variant>& endValues) {
    CheckBrowseMode();
    // Each bound is prepared and filled before the next, because preparing the second one changes
    // the current key buffer.
    SetRangeStart();
    AssignKeyValues(startValues);
    SetRangeEnd();
    AssignKeyValues(endValues);
    ApplyRange();
}

// ---------------------------------------------------------------------------------------------
// Master-detail

void TvekCustomMemTable::SetMasterFields(const std::string& text) {
    masterLink_.SetFieldNames(text);
    masterFieldList_.Clear();
    // Fields can be resolved only against an open master. Until then just the text is kept and the
    // list stays empty.
    if (cursorOpen_ && masterLink_.DataSet() && masterLink_.DataSet()->Active() && !text.empty())
        BuildFieldList(masterLink_.DataSet(), masterFieldList_, text);
}

void TvekCustomMemTable::SetDetailFields(const std::string& text) {
    detailFieldsText_ = text;
    // While this list is empty, the master link compares by the index fields instead.
    detailFieldList_.Clear();
    if (cursorOpen_ && !text.empty()) BuildFieldList(this, detailFieldList_, text);
}

void TvekCustomMemTable::SetMasterSource(TDataSource* source) {
    // A table that followed itself, directly or through a chain of links, would be its own master.
    // A null source passes the test and detaches the table.
    if (source && (source->DataSet() == this || source->IsLinkedTo(this)))
        DatabaseError(DBText::SelfRefMasterDetail);
    masterLink_.SetDataSource(source);
}

void TvekCustomMemTable::FillMasterKey() {
    const TvekFieldList& list =
        detailFieldList_.GetCount() > 0 ? detailFieldList_ : indexFieldList_;
    // Pairs fields by position up to the shorter list: three detail fields and two master fields
    // fill two. If nothing pairs, the old key is left untouched.
    const int n = std::min<int>(list.GetCount(), static_cast<int>(masterLink_.Fields().size()));
    if (n > 0) {
        TvekRecord* key = KeyBuffer(kKeyMaster, true);
        for (int i = 0; i < n; ++i)
            PopulateField(key, list.Get(i),
                          masterLink_.Fields()[static_cast<std::size_t>(i)]->AsVariant());
    }
}

void TvekCustomMemTable::MasterChanged() {
    if (masterLink_.Fields().empty() || !cursorOpen_) return;
    // The key must be refilled before First, which picks the row by filtering against it.
    FillMasterKey();
    if (Active()) {
        CheckBrowseMode();
        First();
    }
}

void TvekCustomMemTable::MasterDisabled() {
    if (Active()) First();
}

// ---------------------------------------------------------------------------------------------
// Searching by value

int TvekCustomMemTable::LocateRecord(std::string_view keyFields, const Variant& keyValues,
                                     TLocateOptions options) {
    // A single value or a one-dimensional array is accepted.
    if (keyValues.IsArray() && keyValues.ArrayDimCount() > 1)
        throw EMemTableError("Values variant array has invalid dimension count");
    CheckBrowseMode();
    CursorPosChanged();
    TvekFieldList list;
    BuildFieldList(this, list, keyFields);
    for (int i = 0; i < list.GetCount(); ++i) {
        // The search options are added to each field's own compare flags, not put in their place.
        TvekMemTableCompareOptions o = list.GetVal(i);
        if (options & loCaseInsensitive) o |= mtcoCaseInsensitive;
        if (options & loPartialKey) o |= mtcoPartialKey;
        list.PutVal(i, o);
    }
    TvekRecord* key = common_->_InternalAllocRecord();
    int pos = -1;
    bool found = false;
    try {
        if (!keyValues.IsArray() && list.GetCount() > 1)
            throw EMemTableError("More fields than values");
        if (list.GetCount() == 0) throw EMemTableError("There must be at least one field");
        for (int i = 0; i < list.GetCount(); ++i) {
            // An array shorter than the field list is padded with Null: values {1, 2} for three
            // fields look for Null in the third. Surplus values are ignored.
            Variant v = keyValues.IsArray()
                            ? (i < keyValues.ArrayCount() ? keyValues[i] : Variant::Null())
                            : keyValues;
            PopulateField(key, list.Get(i), v);
        }
        // The position returned must be one in the current index, since Locate stores it in
        // curRec_ and Lookup reads currentIndex_ with it.
        indexes_->Search(list, key, false, true, pos, found);
    } catch (...) {
        common_->_InternalFreeRecord(key, true, false);
        throw;
    }
    common_->_InternalFreeRecord(key, true, false);
    return found ? pos : -1;
}

bool TvekCustomMemTable::Locate(std::string_view keyFields, const Variant& keyValues,
                                TLocateOptions options) {
    CheckBrowseMode();
    // Raised before the search, so it also runs when nothing is found; DoAfterScroll follows only
    // a hit.
    DoBeforeScroll();
    int p = LocateRecord(keyFields, keyValues, options);
    SetFound(p >= 0);
    if (p < 0) {
        UpdateCursorPos();
        return false;
    }
    curRec_ = p;
    ResyncBuffers(true);
    SetBofEof(false, false);
    DoAfterScroll();
    return true;
}

Variant TvekCustomMemTable::Lookup(std::string_view keyFields, const Variant& keyValues,
                                   std::string_view resultFields) {
    Variant result = Variant::Null();
    // Lookup must not move the table, so the position is put back once the search is over.
    // SetFound still reports the outcome.
    const int saved = curRec_;
    int p = LocateRecord(keyFields, keyValues, 0);
    curRec_ = saved;
    UpdateCursorPos();
    SetFound(p >= 0);
    if (p < 0) return result;
    std::vector<TField*> fields;
    GetFieldList(fields, resultFields);
    TvekRecord* temp = common_->_InternalAllocRecord();
    try {
        // Works on a copy, so recalculating does not alter the stored row.
        common_->_InternalMoveRecord(currentIndex_->Get(p), temp);
        temp->Flags = 0;
        RecalcRow(temp);
        TvekRecord* old = overrideRow_;
        // Fields read from the copy while this is set. It is reset on both paths before the copy
        // is freed, or fields would read a released record.
        overrideRow_ = temp;
        try {
            // One result field gives its plain value; several give an array in the order of the
            // fields.
            if (fields.size() == 1) {
                result = fields[0]->AsVariant();
            } else {
                std::vector<Variant> items;
                for (TField* f : fields) items.push_back(f->AsVariant());
                result = Variant::Array(std::move(items));
            }
        } catch (...) {
            overrideRow_ = old;
            throw;
        }
        overrideRow_ = old;
    } catch (...) {
        common_->_InternalFreeRecord(temp, false, false);
        throw;
    }
    common_->_InternalFreeRecord(temp, false, false);
    return result;
}
