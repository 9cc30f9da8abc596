/*
 * Drives a cursor over records through opening, moving, editing, posting and closing, and reaches
 * the storage through GetRecord and the Internal calls. The shown record lives in activeBuffer_;
 * MoveBy reads ahead into scratchBuffer_, and savedBuffer_ keeps the record that an insert
 * displaces. state_ decides what a call may do, and CheckBrowseMode settles a pending edit before
 * the cursor moves or a new edit begins. Events run from the data set to its data sources and on
 * to their links, which work out from them whether they are active and editing. Master links use
 * the same route to make a detail set follow its master.
 */
#include "platform/db/DataSet.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/base/SysUtils.h"

// ---------------------------------------------------------------------------------------------
// Data links and data sources

TDataLink::~TDataLink() {
    // Takes the link out of the source's list, which would otherwise keep a pointer to a destroyed
    // object. The derived part is already gone, so its ActiveChanged is not reached from here.
    SetDataSource(nullptr);
}

// The pointer here and the entry in the source's links_ change together, and the early return
// keeps a link from being entered twice.
void TDataLink::SetDataSource(TDataSource* source) {
    if (dataSource_ == source) return;
    if (dataSource_) {
        auto& v = dataSource_->links_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    dataSource_ = source;
    if (dataSource_) dataSource_->links_.push_back(this);
    UpdateState();
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

bool TDataLink::Edit() {
    if (!ReadOnly && dataSource_ && dataSource_->State() == TDataSetState::dsBrowse &&
        dataSource_->AutoEdit && DataSet()) {
        DataSet()->Edit();
    }
    // The answer is up to date already: the data set's Edit changes its state, and that event has
    // run UpdateState on this link before Edit returns.
    return editing_;
}

// Active is settled before editing, because a link can only be editing while it is active. Each
// notification goes out on a change alone, so repeated calls are quiet.
void TDataLink::UpdateState() {
    bool active = dataSource_ && dataSource_->Enabled() && dataSource_->DataSet() &&
                  dataSource_->DataSet()->Active();
    if (active != active_) {
        active_ = active;
        ActiveChanged();
    }
    TDataSetState st = active_ ? dataSource_->DataSet()->State() : TDataSetState::dsInactive;
    // A read-only link does not count as editing even while its data set is being edited through
    // another link.
    bool editing = active_ && !ReadOnly &&
                   (st == TDataSetState::dsEdit || st == TDataSetState::dsInsert ||
                    st == TDataSetState::dsSetKey);
    if (editing != editing_) {
        editing_ = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent event, TField* field) {
    // Going active or inactive does not come through here but through UpdateState, so an inactive
    // link misses nothing it needs to wake up.
    if (!active_) return;
    switch (event) {
        case TDataEvent::deFieldChange:
            RecordChanged(field);
            break;
        case TDataEvent::deRecordChange:
            // Null stands for the whole record, as opposed to the single field of a field change.
            RecordChanged(nullptr);
            break;
        case TDataEvent::deDataSetChange:
            DataSetChanged();
            break;
        case TDataEvent::deDataSetScroll:
            DataSetScrolled(0);
            break;
        case TDataEvent::deLayoutChange:
            LayoutChanged();
            break;
        case TDataEvent::deUpdateRecord:
            UpdateData();
            break;
        case TDataEvent::deCheckBrowseMode:
            CheckBrowseMode();
            break;
        case TDataEvent::deFocusControl:
            FocusControl(field);
            break;
        default:
            break;
    }
}

void TMasterDataLink::SetFieldNames(std::string names) {
    if (fieldNames_ == names) return;
    fieldNames_ = std::move(names);
    ActiveChanged();
}

// Leaves either the complete list or an empty one: if a name cannot be resolved, the fields found
// so far are dropped before the error goes on.
void TMasterDataLink::RebuildFields() {
    fields_.clear();
    if (Active() && DataSet() && !fieldNames_.empty()) {
        try {
            DataSet()->GetFieldList(fields_, fieldNames_);
        } catch (...) {
            fields_.clear();
            throw;
        }
    }
}

// The field list is rebuilt even while the owner is closed; the callbacks wait until it is open.
void TMasterDataLink::ActiveChanged() {
    RebuildFields();
    if (!owner_ || !owner_->Active()) return;
    if (Active()) {
        if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::LayoutChanged() {
    ActiveChanged();
}

void TMasterDataLink::RecordChanged(TField* field) {
    // In dsSetKey the fields hold search values and not a record, so the detail must not follow
    // them.
    if (!DataSource() || DataSource()->State() == TDataSetState::dsSetKey) return;
    if (!owner_ || !owner_->Active() || fields_.empty()) return;
    // A change to a single field matters only if the detail is linked by it; a null field means
    // the record changed and always passes.
    if (field && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
    if (OnMasterChange) OnMasterChange();
}

// A master sends this event before it leaves a record, so the detail's pending edit is posted or
// cancelled while the master still stands on the record it belongs to.
void TMasterDataLink::CheckBrowseMode() {
    if (owner_ && owner_->Active()) owner_->CheckBrowseMode();
}

// Leaving the data set first lets the links go inactive in the normal way. The list is copied
// because each SetDataSource(nullptr) erases its link from links_.
TDataSource::~TDataSource() {
    SetDataSet(nullptr);
    auto links = links_;
    for (TDataLink* l : links) l->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet_ == dataSet) return;
    // Tested before anything is changed, so after the error the source still has its former data
    // set.
    if (dataSet && dataSet->IsLinkedTo(this)) DatabaseError(DBText::CircularDataLink);
    if (dataSet_) {
        auto& v = dataSet_->sources_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->sources_.push_back(this);
    DataEvent(TDataEvent::deUpdateState, nullptr);
}

void TDataSource::SetEnabled(bool enabled) {
    enabled_ = enabled;
    DataEvent(TDataEvent::deUpdateState, nullptr);
}

TDataSetState TDataSource::State() const {
    return dataSet_ && enabled_ ? dataSet_->State() : TDataSetState::dsInactive;
}

// Follows the chain from source to data set to that set's master source. The limit of 64 steps
// ends the walk if the chain closes on itself.
bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    const TDataSource* source = this;
    int guard = 0;
    while (source && source->dataSet_ && guard++ < 64) {
        if (source->dataSet_ == dataSet) return true;
        source = source->dataSet_->GetDataSource();
    }
    return false;
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field) {
    auto links = links_;  // a link may leave while it is told
    // Besides walking a copy, each link is looked up again, because an earlier one may have
    // removed it, and perhaps destroyed it, in its own handler.
    for (TDataLink* l : links)
        if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->DataEvent(event, field);
}

void TDataSource::DataEvent(TDataEvent event, TField* field) {
    // State updates pass even when the source is disabled, since that is how the links learn of
    // the disabling; the other events stop below.
    if (event == TDataEvent::deUpdateState) {
        TDataSetState st = State();
        auto links = links_;
        for (TDataLink* l : links)
            if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->UpdateState();
        // The handler runs after the links have been updated, and only if the state seen through
        // this source differs from the last one.
        if (st != state_) {
            state_ = st;
            if (OnStateChange) OnStateChange(*this);
        }
        return;
    }
    if (!enabled_) return;
    NotifyLinks(event, field);
    switch (event) {
        case TDataEvent::deFieldChange:
        case TDataEvent::deRecordChange:
        case TDataEvent::deDataSetChange:
        case TDataEvent::deDataSetScroll:
        case TDataEvent::deLayoutChange:
            // The handler gets a field for a single field change and null where more may have
            // changed.
            if (OnDataChange)
                OnDataChange(*this, event == TDataEvent::deFieldChange ? field : nullptr);
            break;
        case TDataEvent::deUpdateRecord:
            if (OnUpdateData) OnUpdateData(*this);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Data set

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
    // Copied because each SetDataSet(nullptr) erases its source from sources_.
    auto sources = sources_;
    for (TDataSource* s : sources) s->SetDataSet(nullptr);
}

// Takes ownership and returns a plain pointer that lives as long as fields_ keeps the field. Names
// must be unique, but several fields without a name are accepted.
TField* TDataSet::AddField(std::unique_ptr<TField> field) {
    if (!field) return nullptr;
    if (!field->FieldName().empty() && fields_.FindField(field->FieldName()))
        DatabaseErrorFmt(DBText::DuplicateFieldName, {field->FieldName()});
    TField* f = field.get();
    fields_.Add(std::move(field));
    f->SetDataSet(this);
    return f;
}

TField* TDataSet::CreateField(std::string name, TFieldType type, int size, TFieldKind kind) {
    auto f = NewField(type, size);
    // Checked before the name is moved away below, so the message can still show it.
    if (!f) DatabaseErrorFmt(DBText::FieldTypeNotSupported, {name});
    f->SetFieldName(std::move(name));
    f->SetFieldKind(kind);
    return AddField(std::move(f));
}

// Adds to the list without clearing it first, and skips empty names.
void TDataSet::GetFieldList(std::vector<TField*>& list, std::string_view names) const {
    for (const std::string& n : SplitFieldNames(names)) {
        if (n.empty()) continue;
        list.push_back(FieldByName(n));
    }
}

void TDataSet::CheckActive() const {
    if (state_ == TDataSetState::dsInactive) DatabaseError(DBText::DataSetClosed);
}

void TDataSet::CheckInactive() const {
    if (state_ != TDataSetState::dsInactive) DatabaseError(DBText::DataSetOpen);
}

void TDataSet::SetActive(bool value) {
    if (value == Active()) return;
    if (value) {
        DoBeforeOpen();
        // Set without an event: the links hear nothing until the set is really open.
        SetTempState(TDataSetState::dsOpening);
        try {
            OpenCursor();
        } catch (...) {
            // An error while cleaning up is swallowed so that the caller gets the one that made
            // the opening fail.
            try {
                if (IsCursorOpen()) InternalClose();
            } catch (...) {
            }
            FreeBuffers();
            if (defaultFields_) DestroyFields();
            // Assigned directly, as no link was told of the opening and there is nothing to take
            // back.
            state_ = TDataSetState::dsInactive;
            throw;
        }
        state_ = TDataSetState::dsInactive;
        // The links become active here, before a record is loaded; the deDataSetChange below tells
        // them that there is something to show.
        SetState(TDataSetState::dsBrowse);
        ActivateBuffers();
        DataEvent(TDataEvent::deDataSetChange);
        DoAfterOpen();
        if (hasRecord_) DoAfterScroll();
    } else {
        DoBeforeClose();
        // The links go inactive first, while the buffers and fields that CloseCursor takes away
        // still exist.
        SetState(TDataSetState::dsInactive);
        CloseCursor();
        DoAfterClose();
    }
}

void TDataSet::OpenCursor() {
    InternalOpen();
    activeBuffer_ = AllocRecordBuffer();
    scratchBuffer_ = AllocRecordBuffer();
    savedBuffer_ = AllocRecordBuffer();
}

// Can be called after a partly failed opening and more than once, since missing buffers are
// skipped and freed ones set to null. bof_ and eof_ both true stand for an empty set.
void TDataSet::FreeBuffers() {
    for (TRecordBuffer* b : {&activeBuffer_, &scratchBuffer_, &savedBuffer_}) {
        if (*b) FreeRecordBuffer(*b);
        *b = nullptr;
    }
    hasRecord_ = false;
    bof_ = eof_ = true;
}

void TDataSet::CloseCursor() {
    FreeBuffers();
    InternalClose();
    BindFields(false);
    // Only fields made by CreateFields go with the cursor; those added by hand stay for the next
    // opening.
    if (defaultFields_) DestroyFields();
}

void TDataSet::ActivateBuffers() {
    hasRecord_ = false;
    InternalFirst();
    // InternalFirst followed by a read with gmNext fetches the first record; if that fails the set
    // is empty and both bof_ and eof_ are true.
    hasRecord_ = GetRecord(activeBuffer_, TGetMode::gmNext, true) == TGetResult::grOK;
    bof_ = true;
    eof_ = !hasRecord_;
    cursorPosValid_ = true;
}

void TDataSet::CreateFields() {
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef& d = fieldDefs_[i];
        if (d.DataType == ftUnknown) continue;
        auto f = NewField(d.DataType, d.Size);
        // A definition without a matching field class is skipped, so fields_ can be shorter than
        // fieldDefs_. BindFields therefore matches by name and not by position.
        if (!f) continue;
        f->SetFieldName(d.Name);
        f->Required = d.Required;
        f->ReadOnly = d.ReadOnly;
        AddField(std::move(f));
    }
    defaultFields_ = true;
}

void TDataSet::DestroyFields() {
    while (fields_.Count() > 0) {
        TField* f = fields_[fields_.Count() - 1];
        fields_.Remove(f);
    }
    defaultFields_ = false;
}

// Stored fields get the position of their definition, counted from 1; calculated and aggregate
// ones get -1, -2 and so on, with an offset into the calculated part of the record. Each takes one
// byte more than its data: sizes 4 and 8 give offsets 0 and 5 and a total of 14. Unbinding only
// resets that total.
void TDataSet::BindFields(bool binding) {
    calcFieldsSize_ = 0;
    int calcNo = 0;
    for (int i = 0; i < fields_.Count(); ++i) {
        TField* f = fields_[i];
        if (!binding) continue;
        if (f->IsCalculatedKind() || f->FieldKind() == fkAggregate) {
            f->SetFieldNo(--calcNo);
            f->SetOffset(calcFieldsSize_);
            calcFieldsSize_ += 1 + f->DataSize();
        } else {
            int d = fieldDefs_.IndexOf(f->FieldName());
            if (d < 0) DatabaseErrorFmt(DBText::FieldNotFound, {f->FieldName()});
            f->SetFieldNo(d + 1);
        }
    }
}

void TDataSet::DataEventImpl(TDataEvent event, TField* field) {
    if (event == TDataEvent::deFieldChange && field) {
        // This flag is what makes CheckBrowseMode post an edit instead of cancelling it; changes
        // to calculated or lookup fields do not set it.
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) modified_ = true;
        if (state_ != TDataSetState::dsSetKey) {
            // Calculated values are refreshed before Change runs, so what it triggers sees them up
            // to date. A calculated field does not start this, or the calculation would set itself
            // off again.
            if (calcFieldsSize_ > 0 && AutoCalcFields && !field->IsCalculatedKind() &&
                (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert))
                GetCalcFields(activeBuffer_);
            field->Change();
        }
    }
    if (disableCount_ > 0) {
        // While controls are disabled, events shrink to one flag that EnableControls turns into a
        // single deDataSetChange. State updates still pass, because links must not believe a
        // closed set to be open.
        if (event != TDataEvent::deUpdateState)
            pendingChange_ = true;
        else
            NotifySources(event, field);
        return;
    }
    NotifySources(event, field);
}

void TDataSet::NotifySources(TDataEvent event, TField* field) {
    if (sources_.empty()) return;
    auto sources = sources_;
    for (TDataSource* s : sources)
        if (std::find(sources_.begin(), sources_.end(), s) != sources_.end())
            s->DataEvent(event, field);
}

void TDataSet::DisableControls() {
    ++disableCount_;
}

// Calls nest, and only the one that brings the count to 0 reports. A call too many is ignored.
void TDataSet::EnableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        DataEvent(TDataEvent::deDataSetChange);
    }
}

// The counterpart of TDataSource::IsLinkedTo, which starts from the master source of this set;
// SetDataSet uses it to refuse a circle.
bool TDataSet::IsLinkedTo(const TDataSource* source) const {
    const TDataSet* ds = this;
    int guard = 0;
    while (ds && guard++ < 64) {
        TDataSource* s = ds->GetDataSource();
        if (!s) return false;
        if (s == source) return true;
        ds = s->DataSet();
    }
    return false;
}

// Changes the state without telling anyone and returns the old one, which the caller must give
// back through RestoreState, on errors too.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
    TDataSetState old = state_;
    state_ = state;
    return old;
}

void TDataSet::RestoreState(TDataSetState state) {
    state_ = state;
}

void TDataSet::SetState(TDataSetState state) {
    if (state_ == state) return;
    state_ = state;
    // Each new state begins unmodified, so an edit counts as changed only by what happens after
    // this point.
    modified_ = false;
    DataEvent(TDataEvent::deUpdateState);
}

// Frees nothing; the buffers stay allocated and are merely marked as holding no record.
void TDataSet::ClearBuffers() {
    hasRecord_ = false;
    cursorPosValid_ = false;
}

// Reads move the storage cursor, so it can stand elsewhere than on the shown record. Operations
// relative to that record call this first.
void TDataSet::UpdateCursorPos() {
    if (hasRecord_ && activeBuffer_) InternalSetToRecord(activeBuffer_);
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    if (!buffer || (calcFieldsSize_ == 0 && !OnCalcFields)) return;
    TDataSetState old = SetTempState(TDataSetState::dsCalcFields);
    // The former buffer is kept and put back on both ways out, so a calculation started inside
    // another one does not lose its place.
    TRecordBuffer oldCalc = calcBuffer_;
    calcBuffer_ = buffer;
    try {
        ClearCalcFields(buffer);
        // Lookups come before OnCalcFields, so the handler can use their results.
        CalculateLookups();
        if (OnCalcFields) OnCalcFields(*this);
    } catch (...) {
        calcBuffer_ = oldCalc;
        RestoreState(old);
        throw;
    }
    calcBuffer_ = oldCalc;
    RestoreState(old);
}

void TDataSet::CalculateLookups() {
    for (int i = 0; i < fields_.Count(); ++i) {
        TField* f = fields_[i];
        if (f->FieldKind() != fkLookup || !f->LookupDataSet || !f->LookupDataSet->Active())
            continue;
        std::vector<TField*> keys;
        GetFieldList(keys, f->KeyFields);
        if (keys.empty()) continue;
        Variant key;
        // One key field is passed as a plain value, several as an array in the order of KeyFields,
        // which must therefore match the order of LookupKeyFields.
        if (keys.size() == 1) {
            key = keys[0]->AsVariant();
        } else {
            std::vector<Variant> items;
            for (TField* k : keys) items.push_back(k->AsVariant());
            key = Variant::Array(std::move(items));
        }
        Variant v = f->LookupDataSet->Lookup(f->LookupKeyFields, key, f->LookupResultField);
        f->SetAsVariant(v);
    }
}

// With exact the current record must still be there, or an error is raised. Otherwise the current,
// next and previous record are tried in turn, so after deleting the last record the one before it
// is shown.
void TDataSet::ResyncBuffers(bool exact) {
    if (!IsCursorOpen()) return;
    if (exact) {
        if (GetRecord(activeBuffer_, TGetMode::gmCurrent, true) != TGetResult::grOK)
            DatabaseError(DBText::RecordNotFound);
        hasRecord_ = true;
    } else if (GetRecord(activeBuffer_, TGetMode::gmCurrent, false) == TGetResult::grOK ||
               GetRecord(activeBuffer_, TGetMode::gmNext, false) == TGetResult::grOK ||
               GetRecord(activeBuffer_, TGetMode::gmPrior, false) == TGetResult::grOK) {
        hasRecord_ = true;
    } else {
        hasRecord_ = false;
        bof_ = eof_ = true;
        cursorPosValid_ = false;
        DataEvent(TDataEvent::deDataSetChange);
        return;
    }
    cursorPosValid_ = true;
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Resync() {
    CheckActive();
    ResyncBuffers(false);
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    if (BeforeRefresh) BeforeRefresh(*this);
    // Puts the cursor on the shown record so that the reading after the refresh begins from the
    // same place.
    UpdateCursorPos();
    InternalRefresh();
    ResyncBuffers(false);
    if (AfterRefresh) AfterRefresh(*this);
}

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    InternalFirst();
    hasRecord_ = GetRecord(activeBuffer_, TGetMode::gmNext, true) == TGetResult::grOK;
    cursorPosValid_ = hasRecord_;
    bof_ = true;
    // bof_ is set although a record is shown; eof_ joins it only if the set is empty. Last does
    // the same the other way round.
    eof_ = !hasRecord_;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    InternalLast();
    hasRecord_ = GetRecord(activeBuffer_, TGetMode::gmPrior, true) == TGetResult::grOK;
    cursorPosValid_ = hasRecord_;
    eof_ = true;
    bof_ = !hasRecord_;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterScroll();
}

// Returns the steps really made, negative when going back. On record 8 of 10, MoveBy(5) reaches 9
// and 10, fails on the next read, sets eof_ and returns 2.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int result = 0;
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        DoBeforeScroll();
        bof_ = eof_ = false;
        while (distance != 0) {
            UpdateCursorPos();
            TGetMode mode = distance > 0 ? TGetMode::gmNext : TGetMode::gmPrior;
            // Reading into the scratch buffer leaves the shown record untouched if there is no
            // further one; on success the two buffers change places without copying.
            if (GetRecord(scratchBuffer_, mode, true) != TGetResult::grOK) {
                if (distance > 0)
                    eof_ = true;
                else
                    bof_ = true;
                if (hasRecord_) UpdateCursorPos();
                break;
            }
            std::swap(activeBuffer_, scratchBuffer_);
            hasRecord_ = true;
            cursorPosValid_ = true;
            if (distance > 0) {
                --distance;
                ++result;
            } else {
                ++distance;
                --result;
            }
        }
        if (!hasRecord_) bof_ = eof_ = true;
        // With no step made the record is the same but bof_ or eof_ has changed, so the links are
        // still told.
        DataEvent(result != 0 ? TDataEvent::deDataSetScroll : TDataEvent::deDataSetChange);
        DoAfterScroll();
    }
    return result;
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(TDataEvent::deCheckBrowseMode);
    switch (state_) {
        case TDataSetState::dsEdit:
        case TDataSetState::dsInsert:
            // Must come before modified_ is tested: here the links hand over what they hold, and
            // the field changes that causes set the flag. An edit without changes is then
            // cancelled, which also makes an untouched new record vanish.
            UpdateRecord();
            if (modified_)
                Post();
            else
                Cancel();
            break;
        case TDataSetState::dsSetKey:
            Post();
            break;
        default:
            break;
    }
}

void TDataSet::UpdateRecord() {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert &&
        state_ != TDataSetState::dsSetKey)
        DatabaseError(DBText::NotEditing);
    DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::Edit() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    CheckBrowseMode();
    if (!CanModify()) DatabaseError(DBText::DataSetReadOnly);
    // There is nothing to edit in an empty set, so editing starts a new record instead.
    if (!hasRecord_) {
        Append();
        return;
    }
    DoBeforeEdit();
    UpdateCursorPos();
    // The state changes after this has succeeded, so a failed InternalEdit leaves the set in
    // browse state.
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    SetState(TDataSetState::dsEdit);
    DataEvent(TDataEvent::deRecordChange);
    DoAfterEdit();
}

void TDataSet::Insert() {
    CheckBrowseMode();
    if (!CanModify()) DatabaseError(DBText::DataSetReadOnly);
    DoBeforeInsert();
    DoBeforeScroll();
    UpdateCursorPos();
    // The shown record moves to savedBuffer_, from where Cancel or a failing OnNewRecord brings it
    // back; the new record is built in the other buffer.
    std::swap(activeBuffer_, savedBuffer_);
    savedHasRecord_ = hasRecord_;
    appending_ = false;
    InternalInsert();
    InternalInitRecord(activeBuffer_);
    SetBookmarkFlag(activeBuffer_,
                    savedHasRecord_ ? TBookmarkFlag::bfInserted : TBookmarkFlag::bfBOF);
    hasRecord_ = true;
    SetState(TDataSetState::dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // Undoes the insert when the new-record handler fails: buffers back, browse state, then
        // the cursor on the old record for a fresh read.
        std::swap(activeBuffer_, savedBuffer_);
        hasRecord_ = savedHasRecord_;
        SetState(TDataSetState::dsBrowse);
        UpdateCursorPos();
        ResyncBuffers(false);
        throw;
    }
    // Values set by OnNewRecord do not count as changes, so a record holding nothing but defaults
    // is dropped and not posted.
    modified_ = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Append() {
    CheckBrowseMode();
    if (!CanModify()) DatabaseError(DBText::DataSetReadOnly);
    DoBeforeInsert();
    DoBeforeScroll();
    std::swap(activeBuffer_, savedBuffer_);
    savedHasRecord_ = hasRecord_;
    // Tells Cancel to return to the end of the table and not to the displaced record.
    appending_ = true;
    InternalLast();
    InternalInsert();
    InternalInitRecord(activeBuffer_);
    SetBookmarkFlag(activeBuffer_, TBookmarkFlag::bfEOF);
    hasRecord_ = true;
    bof_ = false;
    eof_ = true;
    SetState(TDataSetState::dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        std::swap(activeBuffer_, savedBuffer_);
        hasRecord_ = savedHasRecord_;
        appending_ = false;
        SetState(TDataSetState::dsBrowse);
        ResyncBuffers(false);
        throw;
    }
    modified_ = false;
    DataEvent(TDataEvent::deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Post() {
    // Collects pending values from the links, and raises the error if the set is neither editing
    // nor inserting nor in dsSetKey.
    UpdateRecord();
    switch (state_) {
        case TDataSetState::dsEdit:
        case TDataSetState::dsInsert:
            // Lets linked detail sets settle their own edits before this record is written.
            DataEvent(TDataEvent::deCheckBrowseMode);
            DoBeforePost();
            // If this or the handler before it throws, the state is still edit or insert and the
            // values remain, so the caller can correct them and post again.
            CheckOperation([this] { InternalPost(); }, OnPostError);
            appending_ = false;
            SetState(TDataSetState::dsBrowse);
            ResyncBuffers(false);
            DoAfterPost();
            break;
        case TDataSetState::dsSetKey:
            // The fields held search values, so nothing is written; the set just returns to browse
            // state.
            SetState(TDataSetState::dsBrowse);
            DataEvent(TDataEvent::deDataSetChange);
            break;
        default:
            break;
    }
}

void TDataSet::Cancel() {
    switch (state_) {
        case TDataSetState::dsEdit:
        case TDataSetState::dsInsert: {
            DataEvent(TDataEvent::deCheckBrowseMode);
            DoBeforeCancel();
            if (state_ == TDataSetState::dsInsert) {
                // Brings the displaced record back from savedBuffer_; without this UpdateCursorPos
                // below would work with the abandoned new record.
                std::swap(activeBuffer_, savedBuffer_);
                hasRecord_ = savedHasRecord_;
                if (appending_)
                    InternalLast();
                else
                    UpdateCursorPos();
            } else {
                UpdateCursorPos();
            }
            InternalCancel();
            appending_ = false;
            SetState(TDataSetState::dsBrowse);
            ResyncBuffers(false);
            DoAfterCancel();
            break;
        }
        case TDataSetState::dsSetKey:
            SetState(TDataSetState::dsBrowse);
            UpdateCursorPos();
            ResyncBuffers(false);
            break;
        default:
            break;
    }
}

void TDataSet::Delete() {
    CheckActive();
    // A new record is not stored yet, so deleting it means giving it up.
    if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) {
        Cancel();
        return;
    }
    if (!hasRecord_) DatabaseError(DBText::DataSetEmpty);
    DataEvent(TDataEvent::deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    // InternalDelete takes no record and works at the cursor, which must first be put on the shown
    // one.
    UpdateCursorPos();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    SetState(TDataSetState::dsBrowse);
    // Shows a neighbour of the deleted record, or marks the set empty.
    ResyncBuffers(false);
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::SetFields(const std::vector<Variant>& values) {
    for (std::size_t i = 0; i < values.size() && static_cast<int>(i) < fields_.Count(); ++i) {
        // An empty variant leaves its field alone: values 1, empty, 3 set the first and third
        // field. Values beyond the last field are ignored.
        if (values[i].IsEmpty()) continue;
        fields_[static_cast<int>(i)]->SetAsVariant(values[i]);
    }
}

void TDataSet::ClearFields() {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        DatabaseError(DBText::NotEditing);
    InternalInitRecord(activeBuffer_);
    DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
    AddRecordImpl(values, false);
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
    AddRecordImpl(values, true);
}

// Adds a record in one go, without the state events of Insert and Post. Storage errors go straight
// to the caller, since CheckOperation and OnPostError take no part.
void TDataSet::AddRecordImpl(const std::vector<Variant>& values, bool append) {
    CheckBrowseMode();
    if (!CanModify()) DatabaseError(DBText::DataSetReadOnly);
    DoBeforeInsert();
    DoBeforeScroll();
    if (!append) UpdateCursorPos();
    DisableControls();
    std::swap(activeBuffer_, savedBuffer_);
    savedHasRecord_ = hasRecord_;
    bool posted = false;
    try {
        InternalInitRecord(activeBuffer_);
        SetBookmarkFlag(activeBuffer_, append ? TBookmarkFlag::bfEOF : TBookmarkFlag::bfInserted);
        hasRecord_ = true;
        appending_ = append;
        // Assigned directly so that links do not enter and leave editing for a record they never
        // get to show.
        state_ = TDataSetState::dsInsert;
        try {
            DoOnNewRecord();
            DoAfterInsert();
            // Comes after both handlers, so the given values override what these have filled in.
            SetFields(values);
            DoBeforePost();
            InternalAddRecord(activeBuffer_, append);
            posted = true;
        } catch (...) {
            // The state must be browse again before the outer handler restores the buffers and
            // EnableControls reports to the links.
            state_ = TDataSetState::dsBrowse;
            modified_ = false;
            appending_ = false;
            throw;
        }
        state_ = TDataSetState::dsBrowse;
        modified_ = false;
        appending_ = false;
    } catch (...) {
        std::swap(activeBuffer_, savedBuffer_);
        hasRecord_ = savedHasRecord_;
        if (hasRecord_) UpdateCursorPos();
        EnableControls();
        throw;
    }
    (void)posted;
    // Controls are still disabled, so this change is held back and reported once by
    // EnableControls.
    ResyncBuffers(false);
    DoAfterPost();
    EnableControls();
}

TBookmark TDataSet::GetBookmark() {
    if (!Active() || !hasRecord_ || state_ == TDataSetState::dsInsert) return {};
    // A record that is not stored has no place to return to, so it gives an empty bookmark, which
    // GotoBookmark ignores.
    if (GetBookmarkFlag(activeBuffer_) != TBookmarkFlag::bfCurrent) return {};
    TBookmark b;
    GetBookmarkData(activeBuffer_, b);
    return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    // The exact form raises an error if the marked record is gone, where the other would quietly
    // show a neighbour.
    ResyncBuffers(true);
    bof_ = eof_ = false;
    DoAfterScroll();
}

bool TDataSet::Locate(std::string_view, const Variant&, TLocateOptions) {
    return false;
}

Variant TDataSet::Lookup(std::string_view, const Variant&, std::string_view) {
    // The base set cannot search; a lookup field that points to such a set is given Null by
    // CalculateLookups.
    return Variant::Null();
}

// Hands SetFieldData a buffer of exactly the field's width, so it never reads past a short value.
// "ab" for a width of 5 becomes a, b and three zero bytes; longer input is cut off.
void TDataSet::SetFieldDataPadded(TField* field, const void* bytes, std::size_t size) {
    // Short values (nearly all) are padded on the stack.
    char local[256];
    std::string heap;
    const std::size_t width = static_cast<std::size_t>(field->DataSize());
    char* buffer = local;
    if (width > sizeof local) {
        heap.assign(width, '\0');
        buffer = heap.data();
    }
    size = std::min(size, width);
    // An empty value may come with a null pointer, which memcpy must not be given even for 0
    // bytes.
    if (size) std::memcpy(buffer, bytes, size);
    std::memset(buffer + size, 0, width - size);
    SetFieldData(field, buffer);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
    return nullptr;
}

// Runs the operation until it succeeds or the handler gives up. Only an EDatabaseError is put to
// the handler; other exceptions pass straight through.
void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetError& handler) {
    for (;;) {
        try {
            operation();
            return;
        } catch (EDatabaseError& e) {
            // Without a handler, or with one that leaves the action alone, the original error goes
            // on to the caller. An action other than daFail and daAbort runs the operation again,
            // so the handler should have removed the cause.
            TDataAction action = TDataAction::daFail;
            if (handler) handler(*this, e, action);
            if (action == TDataAction::daFail) throw;
            if (action == TDataAction::daAbort) Abort();
        }
    }
}
