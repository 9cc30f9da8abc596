#include "datastore/engine/MemTable.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Format.h"
#include "platform/base/SysUtils.h"

namespace {
constexpr std::size_t kBookmarkBytes = 12;

bool IsIndexableType(TFieldType t) {
    if (t < ftString || t > ftTypedBinary) return false;
    if (t == ftBytes || t == ftVarBytes || IsBlobType(t)) return false;
    return true;
}

void PackBookmark(TBookmark& b, std::int32_t id, std::int32_t unique, std::uint32_t dataId) {
    b.resize(kBookmarkBytes);
    std::memcpy(b.data(), &id, 4);
    std::memcpy(b.data() + 4, &unique, 4);
    std::memcpy(b.data() + 8, &dataId, 4);
}
}  // namespace

TvekBlobStream::TvekBlobStream(TvekCustomMemTable* table, TField* field, TBlobStreamMode mode)
    : table_(table), field_(field), mode_(mode) {
    TvekLockGuard guard(table->Common());
    if (mode != TBlobStreamMode::bmRead) {
        if (field->ReadOnly && !table->InternalCopying)
            DatabaseErrorFmt(DBText::FieldReadOnly, {field->DisplayName()});
        if (table->State() != TDataSetState::dsEdit && table->State() != TDataSetState::dsInsert &&
            table->State() != TDataSetState::dsSetKey)
            DatabaseError(DBText::NotEditing);
    }
    buffer_ = table->GetActiveRecord();
    if (!buffer_) return;
    if (mode == TBlobStreamMode::bmWrite)
        Truncate();
    else
        ReadBlobData();
    table_->blobStreams_.push_back(this);
}

TvekBlobStream::~TvekBlobStream() {
    if (!buffer_) return;
    auto& open = table_->blobStreams_;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    if (!modified_) return;
    try {
        WriteBlobData();
    } catch (const std::exception& e) {
        // A destructor must not throw: the failed commit goes to the application's handler.
        HandleApplicationException(e);
    }
}

std::int64_t TvekBlobStream::Write(const void* buffer, std::int64_t count) {
    if (mode_ != TBlobStreamMode::bmRead) modified_ = true;
    return TMemoryStream::Write(buffer, count);
}

void TvekBlobStream::SetSize(std::int64_t size) {
    if (size <= 0 && mode_ != TBlobStreamMode::bmRead) {
        Truncate();
        return;
    }
    TMemoryStream::SetSize(size);
    if (mode_ != TBlobStreamMode::bmRead) modified_ = true;
}

void TvekBlobStream::Truncate() {
    Clear();
    table_->Common()->DetachView(buffer_);
    if (buffer_)
        if (std::uint8_t* slot = table_->Common()->GetFieldPointer(buffer_, field_)) {
            TvekCommon::FreeSlotBlock(slot);
            slot[0] = 0;
        }
    modified_ = true;
}

void TvekBlobStream::Commit() {
    if (modified_ && buffer_) WriteBlobData();
    Detach();
}

void TvekBlobStream::Detach() {
    buffer_ = nullptr;
    modified_ = false;
}

void TvekBlobStream::ReadBlobData() {
    TvekCommon* c = table_->Common();
    const std::uint8_t* slot = c->GetFieldPointer(buffer_, field_);
    if (!slot || slot[0] == 0) return;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    if (buffer_->RecordID < 0 && !TvekCommon::GetSlotBlock(slot)) return;
    c->OutOfLineValue(buffer_, field_, bytes, size);
    if (bytes && size) TMemoryStream::Write(bytes, size);
    SetPosition(0);
}

void TvekBlobStream::WriteBlobData() {
    TvekCommon* c = table_->Common();
    TvekLockGuard guard(c);
    c->DetachView(buffer_);
    std::uint8_t* slot = c->GetFieldPointer(buffer_, field_);
    if (!slot) return;
    TvekCommon::FreeSlotBlock(slot);
    const std::string& bytes = Bytes();
    if (!bytes.empty()) {
        TvekCommon::SetSlotBlock(slot,
                                 NewBlock(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        slot[0] = 2;
    } else {
        slot[0] = 0;
    }
    modified_ = false;
    table_->ValueWritten(field_);
}

void TvekCustomMemTable::CommitBlobStreams() {
    // Committing sends field-change notices, whose handlers may free other streams: each leaves
    // the list before it commits.
    while (!blobStreams_.empty()) {
        TvekBlobStream* stream = blobStreams_.front();
        blobStreams_.erase(blobStreams_.begin());
        stream->Commit();
    }
}

void TvekCustomMemTable::DetachBlobStreams(const TvekRecord* buffer) {
    if (blobStreams_.empty()) return;
    std::erase_if(blobStreams_, [buffer](TvekBlobStream* s) {
        if (buffer && s->buffer_ != buffer) return false;
        s->Detach();
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Construction

TvekCustomMemTable::TvekCustomMemTable() {
    common_ = new TvekCommon(this);
    common_->AttachTable(this);
    indexes_ = std::make_unique<TvekIndexes>(this);
    currentIndex_ = indexes_->RowOrderIndex();
    masterLink_.OnMasterChange = [this] { MasterChanged(); };
    masterLink_.OnMasterDisable = [this] { MasterDisabled(); };
}

TvekCustomMemTable::~TvekCustomMemTable() {
    try {
        Close();
    } catch (...) {
    }
    masterLink_.SetDataSource(nullptr);
    if (attachedTo_) {
        common_->DeAttachTable(this);
    } else {
        // Tables sharing this store get stores of their own.
        for (TvekCustomMemTable* t : std::vector<TvekCustomMemTable*>(common_->AttachedTables())) {
            if (!t || t == this) continue;
            try {
                t->Close();
            } catch (...) {
            }
            common_->DeAttachTable(t);
            t->attachedTo_ = nullptr;
            t->common_ = new TvekCommon(t);
            t->common_->AttachTable(t);
            t->indexes_ = std::make_unique<TvekIndexes>(t);
            t->currentIndex_ = t->indexes_->RowOrderIndex();
            t->defaultSortIndex_ = nullptr;
        }
        indexes_.reset();
        delete common_;
    }
    common_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Structure

void TvekCustomMemTable::CreateTable() {
    if (common_->IsAnyTableActive()) common_->CloseTables(nullptr);
    if (FieldDefs().Count() > VEK_MAX_FIELDS)
        throw Exception("Too many fielddefs. Please raise VEK_MAX_FIELDS value.");
    if (FieldDefs().Count() == 0) CreateFieldDefs();
    indexes_->Clear();
    currentIndex_ = indexes_->RowOrderIndex();
    defaultSortIndex_ = nullptr;
    DestroyFields();
    CreateFields();
    // Persistent once made here: they stay when the table closes.
    SetDefaultFields(false);
    ResetAutoInc();
}

void TvekCustomMemTable::CreateFieldDefs() {
    FieldDefs().Clear();
    for (int i = 0; i < Fields().Count(); ++i) {
        TField* f = Fields()[i];
        if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc) continue;
        auto& d = FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required);
        d.ReadOnly = false;
    }
}

void TvekCustomMemTable::InternalInitFieldDefs() {
    if (attachedTo_) {
        FieldDefs().Assign(attachedTo_->FieldDefs());
        return;
    }
    if (Fields().Count() > 0 && !DefaultFields()) CreateFieldDefs();
}

TField* TvekCustomMemTable::CreateFieldAs(TField* source) {
    if (!source || source->DataType() < ftString || source->DataType() > ftTypedBinary)
        return nullptr;
    auto f = NewField(source->DataType(), source->Size());
    if (!f) return nullptr;
    f->SetFieldName(source->FieldName());
    f->SetFieldKind(source->FieldKind());
    f->KeyFields = source->KeyFields;
    f->LookupDataSet = source->LookupDataSet;
    f->LookupKeyFields = source->LookupKeyFields;
    f->LookupResultField = source->LookupResultField;
    return AddField(std::move(f));
}

void TvekCustomMemTable::CreateTableAs(TDataSet* source, TvekMemTableCopyTableOptions options) {
    common_->CloseTables(nullptr);
    if (Active()) Close();
    if (!source) return;
    if (!source->Active()) source->UpdateFieldDefs();
    if (source->FieldDefs().Count() > VEK_MAX_FIELDS)
        throw Exception("Too many fielddefs. Please raise VEK_MAX_FIELDS value.");
    FieldDefs().Assign(source->FieldDefs());
    for (int i = FieldDefs().Count() - 1; i >= 0; --i) {
        const TFieldDef& d = FieldDefs()[i];
        bool unsupported = d.DataType < ftString || d.DataType > ftTypedBinary;
        bool inactive = (options & mtcpoOnlyActiveFields) && !source->FindField(d.Name);
        if (unsupported || inactive) FieldDefs().Delete(i);
    }
    DestroyFields();
    if (source->FieldCount() > 0 && !source->DefaultFields()) {
        CreateFields();
        SetDefaultFields(false);
    }
    for (int i = 0; i < source->FieldCount(); ++i) {
        TField* sf = source->Fields()[i];
        bool copy = (sf->FieldKind() == fkLookup && (options & mtcpoLookup)) ||
                    (sf->FieldKind() == fkCalculated && (options & mtcpoCalculated));
        if (!copy) continue;
        TField* nf = CreateFieldAs(sf);
        if (nf && (options & mtcpoFieldIndex)) Fields().Move(nf->Index(), i);
    }
    if (options & mtcpoProperties) CopyFieldsProperties(source, this);
    ResetAutoInc();
}

void TvekCustomMemTable::DeleteTable() {
    common_->CloseTables(nullptr);
    if (Active()) Close();
    DestroyFields();
}

void TvekCustomMemTable::Reset() {
    Close();
    indexName_.clear();
    masterLink_.SetFieldNames("");
    indexFieldNames_.clear();
    SetMasterSource(nullptr);
    indexes_->Clear();
    currentIndex_ = indexes_->RowOrderIndex();
    indexDefs_.Clear();
    FieldDefs().Clear();
    ClearModified();
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void TvekCustomMemTable::InternalOpen() {
    TvekLockGuard guard(common_);
    if (attachedTo_ && !attachedTo_->Active()) attachedTo_->Open();
    if (attachedTo_) {
        FieldDefs().Assign(attachedTo_->FieldDefs());
    } else if (Fields().Count() > 0 && !DefaultFields()) {
        CreateFieldDefs();
    }
    if (FieldDefs().Count() > VEK_MAX_FIELDS)
        throw Exception("Too many fielddefs. Please raise VEK_MAX_FIELDS value.");
    if (Fields().Count() == 0) {
        if (FieldDefs().Count() == 0) throw EMemTableError("There must be at least one field");
        CreateFields();
    }
    BindFields(true);
    SetBookmarkSize(static_cast<int>(kBookmarkBytes));
    if (common_->OwnerTable() == this) common_->LayoutRecord();
    ResetAutoInc();
    if (attachedTo_)
        autoIncField_ = attachedTo_->autoIncField_
                            ? FindField(attachedTo_->autoIncField_->FieldName())
                            : nullptr;
    curRec_ = -1;
    modifiedFields_.reset();
    cursorOpen_ = true;
    try {
        CreateIndexes();
        currentIndex_ = indexes_->RowOrderIndex();
        masterFieldList_.Clear();
        if (!masterLink_.FieldNames().empty() && masterLink_.DataSource() &&
            masterLink_.DataSet() && masterLink_.DataSet()->Active())
            BuildFieldList(masterLink_.DataSet(), masterFieldList_, masterLink_.FieldNames());
        detailFieldList_.Clear();
        if (!detailFieldsText_.empty()) BuildFieldList(this, detailFieldList_, detailFieldsText_);
    } catch (...) {
        cursorOpen_ = false;
        indexes_->Clear();
        currentIndex_ = indexes_->RowOrderIndex();
        throw;
    }
}

void TvekCustomMemTable::DoAfterOpen() {
    if (inAfterOpen_) return;
    inAfterOpen_ = true;
    try {
        indexes_->MarkAllDirty();
        UpdateIndexes();
        if (!indexFieldNames_.empty()) {
            std::string names = indexFieldNames_;
            indexFieldNames_.clear();
            SetIndexFieldNames(names);
        } else if (!indexName_.empty()) {
            std::string name = indexName_;
            indexName_.clear();
            SetIndexName(name);
        }
        if (masterLink_.Active()) MasterChanged();
        LoadPersistent();
        TDataSet::DoAfterOpen();
    } catch (...) {
        inAfterOpen_ = false;
        throw;
    }
    inAfterOpen_ = false;
}

void TvekCustomMemTable::DoBeforeScroll() {
    // The buffers are about to hold another row: streams opened on this one let go of it.
    DetachBlobStreams(nullptr);
    TDataSet::DoBeforeScroll();
}

void TvekCustomMemTable::DoBeforeClose() {
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Cancel();
    TDataSet::DoBeforeClose();
    SavePersistent();
}

void TvekCustomMemTable::InternalClose() {
    TvekLockGuard guard(common_);
    if (rowAccess_) rowAccess_->Forget();
    if (common_->OwnerTable() == this) {
        common_->CloseTables(this);
        indexes_->EmptyAll();
        common_->_InternalEmpty();
    }
    indexes_->Clear();
    currentIndex_ = indexes_->RowOrderIndex();
    defaultSortIndex_ = nullptr;
    rangeActive_ = false;
    cursorOpen_ = false;
    curRec_ = -1;
    overrideRow_ = nullptr;
    for (auto& k : keyBuffers_) {
        if (k) common_->_InternalFreeRecord(k, true, false);
        k = nullptr;
    }
    currentKeyBuffer_ = nullptr;
    DetachBlobStreams(nullptr);
    masterFieldList_.Clear();
    detailFieldList_.Clear();
    indexFieldList_.Clear();
}

// ---------------------------------------------------------------------------------------------
// Buffers and fetching

TRecordBuffer TvekCustomMemTable::AllocRecordBuffer() {
    TvekRecord* buffer = common_->_InternalAllocRecord();
    try {
        recordBuffers_.push_back(buffer);
    } catch (...) {
        common_->_InternalFreeRecord(buffer, true, false);
        throw;
    }
    return buffer;
}

void TvekCustomMemTable::FreeRecordBuffer(TRecordBuffer buffer) {
    auto* r = static_cast<TvekRecord*>(buffer);
    DetachBlobStreams(r);
    std::erase(recordBuffers_, r);
    TvekCommon::DropView(r);
    common_->_InternalFreeRecord(r, true, false);
}

void TvekCustomMemTable::DetachViewsOf(const TvekRecord* stored) {
    for (TvekRecord* b : recordBuffers_)
        if (TvekCommon::IsView(b) && (!stored || b->Data == stored->Data)) common_->DetachView(b);
}

void TvekCustomMemTable::InternalInitRecord(TRecordBuffer buffer) {
    auto* r = static_cast<TvekRecord*>(buffer);
    // Clearing the fields of a row being edited keeps which row it is, or its post would find
    // no row to write.
    const bool editing = State() == TDataSetState::dsEdit;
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
    const char* p = reinterpret_cast<const char*>(row);
    const int bytes = static_cast<int>(sizeof(TvekRecord)) + dataSize;
    for (int at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
}
constexpr int kRowsAhead = 6;
}  // namespace

TGetResult TvekCustomMemTable::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
    (void)doCheck;
    TvekLockGuard guard(common_);
    const int n = currentIndex_->Count();
    switch (mode) {
        case TGetMode::gmNext:
            if (!_InternalNext(false)) return TGetResult::grEOF;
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
    buf->Flags = 0;
    fetchedIndex_ = currentIndex_->Serial();
    fetchedVersion_ = currentIndex_->References().Version();
    if (TvekBookmarkEntry* e = common_->BookmarkEntry(buf, attachSlot_)) {
        e->Row = stored;
        e->Flag = static_cast<std::uint8_t>(TBookmarkFlag::bfCurrent);
    }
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
    if (p >= 0 && p < currentIndex_->Count() && currentIndex_->Get(p)->RecordID == buf->RecordID) {
        curRec_ = p;
        return;
    }
    TvekRecord* stored =
        buf->RecordID < common_->RecordCount() ? common_->Record(buf->RecordID) : nullptr;
    if (!stored) return;
    int found = currentIndex_->SearchRecord(stored);
    if (found >= 0) curRec_ = found;
}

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

int TvekCustomMemTable::GetRecNo() {
    if (!Active() || !HasActiveRecord()) return -1;
    auto* buf = static_cast<TvekRecord*>(ActiveBuffer());
    if (currentIndex_->Count() == 0 || buf->Position < 0) return -1;
    return buf->Position + 1;
}

void TvekCustomMemTable::SetRecNoImpl(int value) {
    CheckActive();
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
        UpdateCursorPos();
    }
    return found;
}

void TvekCustomMemTable::SetFilteredImpl(bool value) {
    if (value == Filtered()) return;
    TDataSet::SetFilteredImpl(value);
    if (Active()) First();
}

// ---------------------------------------------------------------------------------------------
// Field values

TvekRecord* TvekCustomMemTable::GetActiveRecord() const {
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

namespace {
// Most values are 2, 4 or 8 bytes: copied in line rather than through a call.
void CopyValue(void* to, const std::uint8_t* from, int size) {
    switch (size) {
        case 2:
            std::memcpy(to, from, 2);
            break;
        case 4:
            std::memcpy(to, from, 4);
            break;
        case 8:
            std::memcpy(to, from, 8);
            break;
        default:
            std::memcpy(to, from, static_cast<std::size_t>(size));
            break;
    }
}
}  // namespace

int TvekCustomMemTable::PeekFieldData(const TField* field, const void*& value) {
    if (!cursorOpen_) return 0;
    const std::uint8_t* slot = UnlockedSlot(field);
    if (!slot) return -1;
    if (slot[0] == 0) return 0;
    value = slot + 1;
    return 1;
}

bool TvekCustomMemTable::GetFieldData(const TField* field, void* buffer) {
    if (!cursorOpen_) return false;
    if (const std::uint8_t* slot = UnlockedSlot(field)) {
        if (slot[0] == 0) return false;
        if (buffer) CopyValue(buffer, slot + 1, field->DataSize());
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
    if (field->IsBlob() || !buffer) return true;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    common_->OutOfLineValue(row, field, bytes, size);
    const std::size_t width = static_cast<std::size_t>(field->DataSize());
    std::memset(buffer, 0, width);
    if (bytes) std::memcpy(buffer, bytes, std::min<std::size_t>(width, size));
    return true;
}

void TvekCustomMemTable::FieldReadOnlyError(const TField* field) {
    DatabaseErrorFmt(DBText::FieldReadOnly, {field->DisplayName()});
}

bool TvekCustomMemTable::GetModifiedFlags(int fieldIndex) const {
    if (fieldIndex < 0 || fieldIndex >= common_->FieldCount())
        throw ERangeError(Format("Out of range (%d)", {fieldIndex}));
    return modifiedFields_.test(static_cast<std::size_t>(fieldIndex));
}

void TvekCustomMemTable::SetFieldData(TField* field, const void* buffer) {
    std::uint8_t* slot = EditedSlot(field);
    if (!slot) {
        WriteFieldData(field, buffer);
        return;
    }
    field->Validate(buffer);
    slot[0] = buffer ? 2 : 0;
    if (buffer) CopyValue(slot + 1, static_cast<const std::uint8_t*>(buffer), field->DataSize());
    ValueWritten(field);
}

void TvekCustomMemTable::WriteFieldData(TField* field, const void* buffer) {
    if (!cursorOpen_) DatabaseError(DBText::DataSetClosed);
    TvekLockGuard guard(common_);
    const TDataSetState st = State();
    if (!overrideRow_ && st != TDataSetState::dsEdit && st != TDataSetState::dsInsert &&
        st != TDataSetState::dsSetKey && st != TDataSetState::dsCalcFields &&
        st != TDataSetState::dsFilter && st != TDataSetState::dsNewValue)
        DatabaseError(DBText::NotEditing);
    if (!InternalCopying && st != TDataSetState::dsCalcFields &&
        (ReadOnly || (field->ReadOnly && st != TDataSetState::dsSetKey)))
        DatabaseErrorFmt(DBText::FieldReadOnly, {field->DisplayName()});
    TvekRecord* row = GetActiveRecord();
    // A write never reaches a stored row through a buffer reading it in place; calculated
    // values are the buffer's own.
    if (field->FieldNo() > 0) common_->DetachView(row);
    std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot) return;
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc ||
        field->FieldKind() == fkCalculated)
        if (st != TDataSetState::dsSetKey) field->Validate(buffer);
    const std::size_t width = static_cast<std::size_t>(field->DataSize());
    if (common_->FieldIsVarLength(field)) {
        TvekCommon::FreeSlotBlock(slot);
        if (buffer) {
            std::uint32_t size = static_cast<std::uint32_t>(width);
            if (field->DataType() == ftString &&
                (common_->FieldFlags(field->FieldNo()) & kFieldCompressed))
                size = static_cast<std::uint32_t>(strnlen(static_cast<const char*>(buffer), width) +
                                                  1);
            TvekCommon::SetSlotBlock(slot, NewBlock(buffer, size));
        }
        slot[0] = buffer ? 2 : 0;
    } else {
        slot[0] = buffer ? 2 : 0;
        if (buffer) std::memcpy(slot + 1, buffer, width);
    }
    if (st != TDataSetState::dsCalcFields && st != TDataSetState::dsFilter &&
        st != TDataSetState::dsNewValue)
        ValueWritten(field);
    else if (field->FieldNo() > 0)
        modifiedFields_.set(static_cast<std::size_t>(field->FieldNo() - 1));
}

void TvekCustomMemTable::SetFieldDataPadded(TField* field, const void* bytes, std::size_t size) {
    // A validation handler reads the whole value: it takes the general path with it.
    std::uint8_t* slot = field->OnValidate ? nullptr : EditedSlot(field);
    if (!slot) {
        TDataSet::SetFieldDataPadded(field, bytes, size);
        return;
    }
    const std::size_t width = static_cast<std::size_t>(field->DataSize());
    size = std::min(size, width);
    slot[0] = 2;
    if (size) std::memcpy(slot + 1, bytes, size);
    std::memset(slot + 1 + size, 0, width - size);
    ValueWritten(field);
}

void TvekCustomMemTable::PopulateField(TvekRecord* row, TField* field, const Variant& value) {
    TvekLockGuard guard(common_);
    std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot) return;
    const bool var = common_->FieldIsVarLength(field);
    const std::size_t width = static_cast<std::size_t>(field->DataSize());
    if (value.IsNullOrEmpty()) {
        if (var)
            TvekCommon::FreeSlotBlock(slot);
        else
            std::memset(slot + 1, 0, width);
        slot[0] = 0;
        return;
    }
    std::uint8_t tmp[64] = {};
    std::string text;
    const void* src = tmp;
    std::size_t size = width;
    switch (field->DataType()) {
        case ftString: {
            text = value.ToString();
            if (text.size() > static_cast<std::size_t>(field->Size()))
                text.resize(static_cast<std::size_t>(field->Size()));
            text.resize(width, '\0');
            src = text.data();
            break;
        }
        case ftSmallint: {
            auto v = static_cast<std::int16_t>(value.ToInt64());
            std::memcpy(tmp, &v, 2);
            break;
        }
        case ftWord: {
            auto v = static_cast<std::uint16_t>(value.ToInt64());
            std::memcpy(tmp, &v, 2);
            break;
        }
        case ftInteger:
        case ftAutoInc: {
            auto v = static_cast<std::int32_t>(value.ToInt64());
            std::memcpy(tmp, &v, 4);
            break;
        }
        case ftBoolean: {
            std::int16_t v = value.ToBool() ? -1 : 0;
            std::memcpy(tmp, &v, 2);
            break;
        }
        case ftFloat:
        case ftCurrency: {
            double v = value.ToDouble();
            std::memcpy(tmp, &v, 8);
            break;
        }
        case ftBCD: {
            std::int64_t v = 0;
            if (!TBCDField::ScaleAmount(value.ToDouble(), v))
                DatabaseErrorFmt(DBText::InvalidFloatValue,
                                 {value.ToString(), field->DisplayName()});
            std::memcpy(tmp, &v, 8);
            break;
        }
        case ftDate:
        case ftTime:
        case ftDateTime: {
            TDateTime dt;
            switch (value.Type()) {
                case TVarType::varInteger:
                case TVarType::varDouble:
                case TVarType::varDate:
                    dt = value.ToDateTime();
                    break;
                default:
                    dt = StrToDateTime(value.ToString());
                    break;
            }
            TTimeStamp ts = DateTimeToTimeStamp(dt);
            if (field->DataType() == ftDate) {
                std::int32_t v = ts.Date;
                std::memcpy(tmp, &v, 4);
            } else if (field->DataType() == ftTime) {
                std::int32_t v = ts.Time;
                std::memcpy(tmp, &v, 4);
            } else {
                double v = TimeStampToMSecs(ts);
                std::memcpy(tmp, &v, 8);
            }
            break;
        }
        default:
            slot[0] = 2;
            return;
    }
    if (var) {
        TvekCommon::FreeSlotBlock(slot);
        if (field->DataType() == ftString &&
            (common_->FieldFlags(field->FieldNo()) & kFieldCompressed))
            size = strnlen(static_cast<const char*>(src), width) + 1;
        TvekCommon::SetSlotBlock(slot, NewBlock(src, static_cast<std::uint32_t>(size)));
    } else {
        std::memcpy(slot + 1, src, width);
    }
    slot[0] = 2;
    if (field->FieldNo() > 0) modifiedFields_.set(static_cast<std::size_t>(field->FieldNo() - 1));
}

void TvekCustomMemTable::PopulateVarLength(TvekRecord* row, TField* field, const void* bytes,
                                           int size) {
    TvekLockGuard guard(common_);
    std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot || !common_->FieldIsVarLength(field)) return;
    TvekCommon::FreeSlotBlock(slot);
    if (size > 0) {
        TvekCommon::SetSlotBlock(slot, NewBlock(bytes, static_cast<std::uint32_t>(size)));
        slot[0] = 2;
    } else {
        slot[0] = 0;
    }
    if (field->FieldNo() > 0) modifiedFields_.set(static_cast<std::size_t>(field->FieldNo() - 1));
}

void TvekCustomMemTable::PopulateRecord(TvekRecord* row, std::string_view fieldNames,
                                        const Variant& values) {
    TvekFieldList list;
    BuildFieldList(this, list, fieldNames);
    if (values.IsArray() && values.ArrayDimCount() > 1)
        throw EMemTableError("Values variant array has invalid dimension count");
    if (!values.IsArray() && list.GetCount() > 1) throw EMemTableError("More fields than values");
    if (list.GetCount() == 0) throw EMemTableError("There must be at least one field");
    for (int i = 0; i < list.GetCount(); ++i) {
        Variant v =
            values.IsArray() ? (i < values.ArrayCount() ? values[i] : Variant::Null()) : values;
        PopulateField(row, list.Get(i), v);
    }
}

std::unique_ptr<TStream> TvekCustomMemTable::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    return std::make_unique<TvekBlobStream>(this, field, mode);
}

void TvekCustomMemTable::CloseBlob(TField* field) {
    auto* buf = static_cast<TvekRecord*>(ActiveBuffer());
    if (!buf || !common_->FieldIsVarLength(field)) return;
    bool onStored = buf->RecordID >= 0 &&
                    (State() == TDataSetState::dsBrowse || State() == TDataSetState::dsEdit);
    if (onStored) return;
    common_->DetachView(buf);
    if (std::uint8_t* slot = common_->GetFieldPointer(buf, field)) {
        TvekCommon::FreeSlotBlock(slot);
        slot[0] = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Raw row access

bool TvekCustomMemTable::RowFieldIsNull(const TvekRecord* row, const TField* field) const {
    const std::uint8_t* slot = common_->GetFieldPointer(row, field);
    return !slot || slot[0] == 0;
}

const std::uint8_t* TvekCustomMemTable::RowFieldValue(const TvekRecord* row,
                                                      const TField* field) const {
    const std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot || common_->FieldIsVarLength(field)) return nullptr;
    return slot + 1;
}

std::string TvekCustomMemTable::RowFieldBytes(const TvekRecord* row, const TField* field) {
    TvekLockGuard guard(common_);
    const std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot || slot[0] == 0) return {};
    if (common_->FieldIsVarLength(field)) {
        const std::uint8_t* bytes = nullptr;
        std::uint32_t size = 0;
        common_->OutOfLineValue(row, field, bytes, size);
        if (!bytes) return {};
        std::string s(reinterpret_cast<const char*>(bytes), size);
        if (field->DataType() == ftString) s.resize(strnlen(s.c_str(), s.size()));
        if (field->DataType() == ftVarBytes && s.size() >= 2) {
            std::uint16_t n = 0;
            std::memcpy(&n, s.data(), 2);
            return s.substr(2, std::min<std::size_t>(n, s.size() - 2));
        }
        return s;
    }
    const char* v = reinterpret_cast<const char*>(slot + 1);
    switch (field->DataType()) {
        case ftString:
            return std::string(v, strnlen(v, static_cast<std::size_t>(field->Size())));
        case ftVarBytes: {
            std::uint16_t n = 0;
            std::memcpy(&n, v, 2);
            return std::string(v + 2, std::min<int>(n, field->Size()));
        }
        default:
            return std::string(v, static_cast<std::size_t>(field->DataSize()));
    }
}

Variant TvekCustomMemTable::RowFieldAsVariant(const TvekRecord* row, const TField* field) {
    TvekRecord* old = overrideRow_;
    overrideRow_ = const_cast<TvekRecord*>(row);
    Variant v;
    try {
        v = field->AsVariant();
    } catch (...) {
        overrideRow_ = old;
        throw;
    }
    overrideRow_ = old;
    return v;
}

TvekRecord* TvekCustomMemTable::NewLoadRow() {
    return common_->_InternalAllocStoredRecord();
}

void TvekCustomMemTable::FreeLoadRow(TvekRecord* row) {
    common_->_InternalFreeRecord(row, true, false);
}

void TvekCustomMemTable::SetRowFieldValue(TvekRecord* row, const TField* field, const void* value) {
    std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot) return;
    const std::size_t width = static_cast<std::size_t>(field->DataSize());
    if (common_->FieldIsVarLength(field)) {
        TvekCommon::FreeSlotBlock(slot);
        TvekCommon::SetSlotBlock(slot, NewBlock(value, static_cast<std::uint32_t>(width)));
    } else {
        std::memcpy(slot + 1, value, width);
    }
    slot[0] = 2;
}

void TvekCustomMemTable::SetRowFieldNull(TvekRecord* row, const TField* field) {
    std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot) return;
    if (common_->FieldIsVarLength(field))
        TvekCommon::FreeSlotBlock(slot);
    else
        std::memset(slot + 1, 0, static_cast<std::size_t>(field->DataSize()));
    slot[0] = 0;
}

void TvekCustomMemTable::SetRowFieldBytes(TvekRecord* row, const TField* field,
                                          std::string_view bytes) {
    std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot) return;
    if (common_->FieldIsVarLength(field)) {
        TvekCommon::FreeSlotBlock(slot);
        if (field->IsBlob()) {
            if (bytes.empty()) {
                slot[0] = 0;
                return;
            }
            TvekCommon::SetSlotBlock(
                slot, NewBlock(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
            slot[0] = 2;
            return;
        }
    }
    // In-line forms (and long strings or bytes kept out of line) take the native layout.
    std::string native(static_cast<std::size_t>(field->DataSize()), '\0');
    std::size_t n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(field->Size()));
    if (field->DataType() == ftVarBytes) {
        auto len = static_cast<std::uint16_t>(n);
        std::memcpy(native.data(), &len, 2);
        std::memcpy(native.data() + 2, bytes.data(), n);
    } else {
        std::memcpy(native.data(), bytes.data(), n);
    }
    SetRowFieldValue(row, field, native.data());
}

void TvekCustomMemTable::StoreLoadedRow(TvekRecord* row, TUpdateStatus status, bool tellIndexes) {
    TvekLockGuard guard(common_);
    common_->AppendRecord(row);
    row->UpdateStatus = static_cast<std::uint8_t>(status);
    row->TransactionLevel = common_->GetTransactionLevel();
    if (autoIncField_) {
        const std::uint8_t* slot = common_->GetFieldPointer(row, autoIncField_);
        if (slot && slot[0]) {
            std::int32_t v = 0;
            std::memcpy(&v, slot + 1, 4);
            if (v > common_->AutoIncMax()) common_->SetAutoIncMax(v);
        }
    }
    if (tellIndexes)
        common_->ReflectToIndexes(this, TvekIndexUpdateHow::mtiuhInsert, -1, row, nullptr);
    common_->SetIsDataModified(true);
}

// ---------------------------------------------------------------------------------------------
// Editing

void TvekCustomMemTable::DoBeforeInsert() {
    insertRecNo_ = GetRecNo();
    TDataSet::DoBeforeInsert();
}

void TvekCustomMemTable::CopyMasterValuesToNewRow() {
    if (!masterLink_.Active() || masterLink_.Fields().empty()) return;
    const TvekFieldList& list =
        detailFieldList_.GetCount() > 0 ? detailFieldList_ : indexFieldList_;
    const int n = std::min<int>(list.GetCount(), static_cast<int>(masterLink_.Fields().size()));
    for (int i = 0; i < n; ++i)
        list.Get(i)->SetAsVariant(masterLink_.Fields()[static_cast<std::size_t>(i)]->AsVariant());
}

void TvekCustomMemTable::DoOnNewRecord() {
    CopyMasterValuesToNewRow();
    TDataSet::DoOnNewRecord();
    DrawAutoInc();
}

void TvekCustomMemTable::DoBeforePost() {
    TDataSet::DoBeforePost();
    PostAutoInc();
}

void TvekCustomMemTable::CheckUniqueness(TvekRecord* row, TvekRecord* stored) {
    if (EnableIndexes) indexes_->CheckRecordUniqueness(row, stored);
}

void TvekCustomMemTable::FollowPostedRow() {
    // Stale indexes (index upkeep was off for a while) are rebuilt now that upkeep is on.
    if (EnableIndexes)
        for (int i = 0; i < indexes_->Count(); ++i) {
            TvekIndex* index = indexes_->GetIndex(i);
            if (index->Enabled() && !index->IsOrdered()) {
                index->Rebuild();
                if (index == currentIndex_) repositionPlace_ = -1;
            }
        }
}

void TvekCustomMemTable::InternalPost() {
    TvekLockGuard guard(common_);
    // A stream still open on the row gives its bytes to the row that is stored now.
    CommitBlobStreams();
    auto* buf = static_cast<TvekRecord*>(ActiveBuffer());
    TvekRecord* placed = nullptr;
    repositionPlace_ = -1;
    if (State() == TDataSetState::dsEdit) {
        TvekRecord* stored = (buf->RecordID >= 0 && buf->RecordID < common_->RecordCount())
                                 ? common_->Record(buf->RecordID)
                                 : nullptr;
        if (!stored) DatabaseError(DBText::RecordNotFound);
        CheckUniqueness(buf, stored);
        if (modifiedFields_.any()) {
            if (common_->EnableVersioning() &&
                (common_->VersioningMode() == TvekVersioningMode::mtvmAllSinceCheckPoint ||
                 buf->UpdateStatus == static_cast<std::uint8_t>(TUpdateStatus::usUnmodified))) {
                TvekRecord* copy = common_->_InternalCopyRecord(stored, true, true);
                copy->Flags |= kRecordStored;
                copy->PrevRecordVersion = stored->PrevRecordVersion;
                buf->PrevRecordVersion = copy;
                if (buf->UpdateStatus == static_cast<std::uint8_t>(TUpdateStatus::usUnmodified))
                    buf->UpdateStatus = static_cast<std::uint8_t>(TUpdateStatus::usModified);
            }
            common_->SetIsDataModified(true);
        }
        buf->Position = curRec_;
        common_->ReflectToIndexes(this, TvekIndexUpdateHow::mtiuhEdit, curRec_, stored, buf);
        int place = repositionPlace_;
        common_->_InternalTransferRecord(buf, stored);
        stored->Flags |= kRecordStored;
        stored->TransactionLevel = common_->GetTransactionLevel();
        repositionPlace_ = place;
        placed = stored;
    } else if (State() == TDataSetState::dsInsert) {
        CheckUniqueness(buf, nullptr);
        TvekRecord* row = common_->_InternalCopyRecord(buf, true, true);
        try {
            common_->AppendRecord(row);
        } catch (...) {
            common_->_InternalFreeRecord(row, true, false);
            throw;
        }
        common_->_InternalFreeRecordVarLengths(buf);
        row->TransactionLevel = common_->GetTransactionLevel();
        row->PrevRecordVersion = nullptr;
        const int pos = GetBookmarkFlag(buf) == TBookmarkFlag::bfEOF ? -1 : insertRecNo_;
        common_->ReflectToIndexes(this, TvekIndexUpdateHow::mtiuhInsert, pos, row, nullptr);
        common_->SetIsDataModified(true);
        placed = row;
    }
    modifiedFields_.reset();
    FollowPostedRow();
    // The cursor follows the posted row to its place in the current index.
    if (placed) {
        int place = repositionPlace_;
        if (place < 0 || place >= currentIndex_->Count() || currentIndex_->Get(place) != placed)
            place = currentIndex_->Count() > 0 ? currentIndex_->SearchRecord(placed) : -1;
        if (place >= 0)
            curRec_ = place;
        else if (curRec_ >= currentIndex_->Count())
            curRec_ = currentIndex_->Count();
    }
}

void TvekCustomMemTable::InternalAddRecord(TRecordBuffer buffer, bool append) {
    TvekLockGuard guard(common_);
    auto* buf = static_cast<TvekRecord*>(buffer);
    // A one-call insert is checked like any other insert.
    CheckUniqueness(buf, nullptr);
    TvekRecord* row = common_->_InternalCopyRecord(buf, true, true);
    try {
        common_->AppendRecord(row);
    } catch (...) {
        common_->_InternalFreeRecord(row, true, false);
        throw;
    }
    row->PrevRecordVersion = nullptr;
    row->TransactionLevel = common_->GetTransactionLevel();
    repositionPlace_ = -1;
    common_->ReflectToIndexes(this, TvekIndexUpdateHow::mtiuhInsert, append ? -1 : insertRecNo_,
                              row, nullptr);
    common_->SetIsDataModified(true);
    modifiedFields_.reset();
    FollowPostedRow();
    int place = repositionPlace_;
    if (place < 0 || place >= currentIndex_->Count() || currentIndex_->Get(place) != row)
        place = currentIndex_->SearchRecord(row);
    if (place >= 0) curRec_ = place;
}

void TvekCustomMemTable::InternalDelete() {
    TvekLockGuard guard(common_);
    auto* buf = static_cast<TvekRecord*>(ActiveBuffer());
    TvekRecord* stored = (buf && buf->RecordID >= 0 && buf->RecordID < common_->RecordCount())
                             ? common_->Record(buf->RecordID)
                             : nullptr;
    if (!stored) DatabaseError(DBText::RecordNotFound);
    common_->ReflectToIndexes(this, TvekIndexUpdateHow::mtiuhDelete, curRec_, stored, nullptr);
    if (common_->EnableVersioning()) {
        TvekRecord* copy = common_->_InternalCopyRecord(stored, true, true);
        copy->Flags |= kRecordStored;
        copy->PrevRecordVersion = stored->PrevRecordVersion;
        stored->PrevRecordVersion = copy;
        stored->UpdateStatus = static_cast<std::uint8_t>(TUpdateStatus::usDeleted);
        stored->TransactionLevel = common_->GetTransactionLevel();
        common_->SetDeletedVersions(common_->DeletedVersions() + 1);
    } else {
        common_->_InternalDeleteRecord(stored);
    }
    common_->SetIsDataModified(true);
    FollowPostedRow();
}

void TvekCustomMemTable::InternalEdit() {
    // The edit writes into a copy: the stored row keeps its values until the post.
    TvekLockGuard guard(common_);
    common_->DetachView(static_cast<TvekRecord*>(ActiveBuffer()));
}

void TvekCustomMemTable::InternalCancel() {
    DetachBlobStreams(nullptr);
    modifiedFields_.reset();
}

void TvekCustomMemTable::DoAfterPost() {
    if (AttachedAutoRefresh) common_->RefreshTables(this);
    repositionPlace_ = -1;
    TDataSet::DoAfterPost();
}

void TvekCustomMemTable::DoAfterDelete() {
    if (AttachedAutoRefresh) common_->RefreshTables(this);
    TDataSet::DoAfterDelete();
}

// ---------------------------------------------------------------------------------------------
// Auto-increment

void TvekCustomMemTable::SetAutoIncMinValue(int v) {
    autoIncMinValue_ = v;
    common_->SetAutoIncMin(v);
}

void TvekCustomMemTable::CheckAutoInc() {
    autoIncField_ = nullptr;
    for (int i = 0; i < Fields().Count(); ++i)
        if (Fields()[i]->DataType() == ftAutoInc && Fields()[i]->FieldKind() == fkData) {
            autoIncField_ = Fields()[i];
            break;
        }
}

void TvekCustomMemTable::ResetAutoInc() {
    common_->SetAutoIncMin(autoIncMinValue_);
    common_->SetAutoIncMax(autoIncMinValue_ - 1);
    CheckAutoInc();
}

void TvekCustomMemTable::DrawAutoInc() {
    if (IgnoreAutoIncPopulation || !autoIncField_) return;
    TvekRecord* row = GetActiveRecord();
    common_->DetachView(row);
    std::uint8_t* slot = common_->GetFieldPointer(row, autoIncField_);
    if (!slot) return;
    std::int32_t v = common_->AutoIncMax() + 1;
    std::memcpy(slot + 1, &v, 4);
    slot[0] = 2;
}

void TvekCustomMemTable::PostAutoInc() {
    if (!autoIncField_) return;
    TvekRecord* row = GetActiveRecord();
    const std::uint8_t* slot = common_->GetFieldPointer(row, autoIncField_);
    if (!slot || !slot[0]) return;
    std::int32_t v = 0;
    std::memcpy(&v, slot + 1, 4);
    if (v > common_->AutoIncMax()) common_->SetAutoIncMax(v);
}

// ---------------------------------------------------------------------------------------------
// Settings and attaching

void TvekCustomMemTable::SetPerformance(TvekPerformance p) {
    if (Active()) throw EMemTableError("Table must be closed for this operation.");
    common_->SetPerformance(p);
}

void TvekCustomMemTable::SetStandalone(bool v) {
    if (Active()) throw EMemTableError("Table must be closed for this operation.");
    if (attachedTo_) throw EMemTableError("Table is attached to another table.");
    common_->SetStandalone(v);
}

void TvekCustomMemTable::SetAttachedTo(TvekCustomMemTable* value) {
    if (value == attachedTo_) return;
    if (value == this) throw EMemTableError("Cant attach memorytable to it self.");
    Close();
    if (attachedTo_) {
        common_->DeAttachTable(this);
        attachedTo_ = nullptr;
        common_ = new TvekCommon(this);
        common_->AttachTable(this);
        indexes_ = std::make_unique<TvekIndexes>(this);
        currentIndex_ = indexes_->RowOrderIndex();
        defaultSortIndex_ = nullptr;
    }
    if (!value) return;
    if (value->attachedTo_)
        throw EMemTableError("Cant attach to another table which itself is an attachment.");
    if (defaultSortIndex_) {
        indexes_->DeleteIndex(defaultSortIndex_);
        delete defaultSortIndex_;
        defaultSortIndex_ = nullptr;
    }
    TvekCommon* own = common_;
    common_ = value->common_;
    try {
        common_->AttachTable(this);
    } catch (...) {
        common_ = own;
        throw;
    }
    if (own->GetAttachCount() <= 1)
        delete own;
    else
        own->DeAttachTable(this);
    attachedTo_ = value;
    indexes_ = std::make_unique<TvekIndexes>(this);
    currentIndex_ = indexes_->RowOrderIndex();
    FieldDefs().Assign(value->FieldDefs());
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

void TvekCustomMemTable::GetBookmarkData(TRecordBuffer buffer, TBookmark& bookmark) {
    auto* buf = static_cast<TvekRecord*>(buffer);
    PackBookmark(bookmark, buf->RecordID, buf->UniqueRecordID, common_->DataID());
}

void TvekCustomMemTable::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
    auto* buf = static_cast<TvekRecord*>(buffer);
    TvekRecord* row = RowFromBookmark(bookmark);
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
    if (!r || r->UniqueRecordID != unique || !r->Data) return nullptr;
    return r;
}

bool TvekCustomMemTable::BookmarkValid(const TBookmark& bookmark) {
    return RowFromBookmark(bookmark) != nullptr;
}

int TvekCustomMemTable::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    TvekRecord* ra = RowFromBookmark(a);
    TvekRecord* rb = RowFromBookmark(b);
    if (!ra || !rb) return 0;
    long long r;
    if (currentIndex_->IsRowOrder()) {
        // A deleted row's slot is given to a later row, so slots do not follow the row order:
        // the rows' places in it do.
        r = static_cast<long long>(currentIndex_->SearchRecordID(ra->RecordID)) -
            currentIndex_->SearchRecordID(rb->RecordID);
    } else {
        r = currentIndex_->CompareRecords(currentIndex_->IndexFields(), ra, rb, true, false);
        if (r == 0) r = static_cast<long long>(ra->Position) - rb->Position;
        if (r == 0) r = static_cast<long long>(ra->RecordID) - rb->RecordID;
    }
    return (r > 0) - (r < 0);
}

void TvekCustomMemTable::InternalGotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) throw EMemTableError(Format("Bookmark %d not found.", {-200}));
    TvekLockGuard guard(common_);
    TvekRecord* row = RowFromBookmark(bookmark);
    if (!row) return;
    int p = currentIndex_->SearchRecord(row);
    if (p >= 0) curRec_ = p;
}

// ---------------------------------------------------------------------------------------------
// Versions and transactions

int TvekCustomMemTable::GetVersionCount() {
    TvekRecord* row = GetActiveRecord();
    if (!row) throw EMemTableError("No current record.");
    TvekRecord* stored = row->RecordID >= 0 && row->RecordID < common_->RecordCount()
                             ? common_->Record(row->RecordID)
                             : nullptr;
    TvekRecord* r = stored ? stored : row;
    int n = 1;
    for (TvekRecord* v = r->PrevRecordVersion; v; v = v->PrevRecordVersion) ++n;
    return n;
}

namespace {
TvekRecord* VersionOf(TvekCommon* c, TvekRecord* row, int n) {
    TvekRecord* stored =
        row->RecordID >= 0 && row->RecordID < c->RecordCount() ? c->Record(row->RecordID) : nullptr;
    TvekRecord* r = stored ? stored : row;
    if (n <= 0) return r;
    while (n-- > 0 && r->PrevRecordVersion) r = r->PrevRecordVersion;
    return r;
}
}  // namespace

TUpdateStatus TvekCustomMemTable::GetVersionStatus(int n) {
    TvekRecord* row = GetActiveRecord();
    if (!row) throw EMemTableError("No current record.");
    return static_cast<TUpdateStatus>(VersionOf(common_, row, n)->UpdateStatus);
}

Variant TvekCustomMemTable::GetVersionFieldData(TField* field, int n) {
    TvekRecord* row = GetActiveRecord();
    if (!row) throw EMemTableError("No current record.");
    TvekRecord* v = VersionOf(common_, row, n);
    if (n <= 0) v = row;
    return RowFieldAsVariant(v, field);
}

void TvekCustomMemTable::StartTransaction() {
    CheckActive();
    if (common_->EnableVersioning() &&
        common_->VersioningMode() == TvekVersioningMode::mtvmAllSinceCheckPoint)
        common_->IncTransactionLevel();
    else
        throw EMemTableError("Transactioning requires multiversion versioning.");
}

void TvekCustomMemTable::Commit() {
    if (!Active() || common_->GetTransactionLevel() <= 0) return;
    {
        TvekLockGuard guard(common_);
        common_->Commit();
        common_->DecTransactionLevel();
        common_->RebuildIndexes();
    }
    RefreshBuffers();
}

void TvekCustomMemTable::Rollback() {
    if (!Active() || common_->GetTransactionLevel() <= 0) return;
    {
        TvekLockGuard guard(common_);
        common_->RollBack();
        common_->DecTransactionLevel();
        common_->RebuildIndexes();
    }
    RefreshBuffers();
}

void TvekCustomMemTable::SetRecordTag(int value) {
    TvekRecord* row = GetActiveRecord();
    if (!row) throw EMemTableError("No current record.");
    row->Tag = value;
    if (row->RecordID >= 0 && row->RecordID < common_->RecordCount())
        if (TvekRecord* s = common_->Record(row->RecordID)) s->Tag = value;
}

int TvekCustomMemTable::GetRecordTag() {
    TvekRecord* row = GetActiveRecord();
    if (!row) throw EMemTableError("No current record.");
    return row->Tag;
}

void TvekCustomMemTable::Progress(int percent, TvekProgressCode code) {
    if (OnProgress && (ProgressFlags & (1u << code))) OnProgress(*this, percent, code);
}

// ---------------------------------------------------------------------------------------------
// Field lists

void TvekCustomMemTable::BuildFieldList(TDataSet* dataSet, TvekFieldList& list,
                                        std::string_view text) {
    list.Clear();
    for (const std::string& part : SplitFieldNames(text)) {
        if (part.empty()) continue;
        auto colon = part.find(':');
        std::string name = Trim(part.substr(0, colon));
        TvekMemTableCompareOptions opts = 0;
        if (colon != std::string::npos) {
            for (char c : UpperCase(part.substr(colon + 1))) {
                switch (c) {
                    case 'C':
                        opts |= mtcoCaseInsensitive;
                        break;
                    case 'D':
                        opts |= mtcoDescending;
                        break;
                    case 'N':
                        opts |= mtcoIgnoreNullKey;
                        break;
                    case 'P':
                        opts |= mtcoPartialKey;
                        break;
                    case 'L':
                        opts |= mtcoIgnoreLocale;
                        break;
                    default:
                        break;
                }
            }
        }
        TField* f = dataSet->FieldByName(name);
        if (f->FieldKind() == fkAggregate || !IsIndexableType(f->DataType()))
            DatabaseErrorFmt(DBText::CantIndex, {f->DisplayName()});
        if (f->IsCalculatedKind() && dataSet == this) RecalcOnIndex = true;
        list.Add(f, opts);
    }
}

void TvekCustomMemTable::SetFieldListOptions(TvekFieldList& list, TvekMemTableCompareOptions option,
                                             std::string_view text) {
    std::vector<std::string> names;
    for (const std::string& part : SplitFieldNames(text))
        names.push_back(Trim(part.substr(0, part.find(':'))));
    for (int i = 0; i < list.GetCount(); ++i) {
        bool named = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return SameText(n, list.Get(i)->FieldName());
        });
        list.PutVal(i, named ? (list.GetVal(i) | option) : (list.GetVal(i) & ~option));
    }
}

bool TvekCustomMemTable::IsFieldListsEqual(const TvekFieldList& a, const TvekFieldList& b) {
    if (a.GetCount() != b.GetCount()) return false;
    for (int i = 0; i < a.GetCount(); ++i)
        if (a.Get(i) != b.Get(i)) return false;
    return true;
}

TField* TvekCustomMemTable::FindFieldInList(const TvekFieldList& list, std::string_view name) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.Get(i)->FieldName() == name) return list.Get(i);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Indexes

void TvekCustomMemTable::CreateIndexes() {
    indexes_->Clear();
    currentIndex_ = indexes_->RowOrderIndex();
    defaultSortIndex_ = nullptr;
    for (int i = 0; i < indexDefs_.Count(); ++i) indexes_->Add(indexDefs_[i]);
}

void TvekCustomMemTable::DestroyIndexes() {
    indexes_->Clear();
    currentIndex_ = indexes_->RowOrderIndex();
}

void TvekCustomMemTable::UpdateIndexes() {
    bool refresh = false;
    for (int i = indexes_->Count() - 1; i >= 0; --i) {
        TvekIndex* index = indexes_->GetIndex(i);
        if (index->IsRowOrder() || index == defaultSortIndex_ || indexDefs_.Find(index->Name()))
            continue;
        bool wasCurrent = index == currentIndex_;
        indexes_->DeleteIndex(index);
        delete index;
        if (wasCurrent) {
            currentIndex_ = indexes_->RowOrderIndex();
            indexFieldNames_.clear();
            indexName_.clear();
            currentIndex_->IndexFields().AssignTo(indexFieldList_);
            refresh = true;
        }
    }
    if (cursorOpen_)
        for (int i = 0; i < indexDefs_.Count(); ++i)
            if (!indexes_->Get(indexDefs_[i].Name)) indexes_->Add(indexDefs_[i]);
    for (int i = 0; i < indexes_->Count(); ++i) {
        TvekIndex* index = indexes_->GetIndex(i);
        if (index->IsOrdered()) continue;
        index->Rebuild();
        if (index == currentIndex_ && Active()) refresh = true;
    }
    if (refresh && Active()) RefreshBuffers();
}

void TvekCustomMemTable::AddIndex(const std::string& name, const std::string& fields,
                                  TIndexOptions options) {
    indexDefs_.Add(name, fields, options);
    indexDefs_.Updated = false;
    try {
        UpdateIndexes();
    } catch (...) {
        int i = indexDefs_.IndexOf(name);
        if (i >= 0) indexDefs_.Delete(i);
        if (TvekIndex* idx = indexes_->Get(name)) {
            if (idx != indexes_->RowOrderIndex() && idx != defaultSortIndex_) {
                bool wasCurrent = idx == currentIndex_;
                indexes_->DeleteIndex(idx);
                delete idx;
                if (wasCurrent) currentIndex_ = indexes_->RowOrderIndex();
            }
        }
        try {
            UpdateIndexes();
        } catch (...) {
        }
        throw;
    }
}

void TvekCustomMemTable::AddFilteredIndex(const std::string& name, const std::string& fields,
                                          TIndexOptions options) {
    indexDefs_.Add(name, fields, options);
    try {
        if (cursorOpen_) {
            auto* index = new TvekIndex(name, this, fields, IndexOptions2CompareOptions(options),
                                        TvekIndexType::mtitSorted, false);
            index->SetFiltered(true);
            index->SetOrdered(false);
            indexes_->AddIndex(index);
        }
        UpdateIndexes();
    } catch (...) {
        int i = indexDefs_.IndexOf(name);
        if (i >= 0) indexDefs_.Delete(i);
        try {
            UpdateIndexes();
        } catch (...) {
        }
        throw;
    }
}

void TvekCustomMemTable::DeleteIndex(const std::string& name) {
    TIndexDefs copy;
    for (int i = 0; i < indexDefs_.Count(); ++i)
        if (indexDefs_[i].Name != name)
            copy.Add(indexDefs_[i].Name, indexDefs_[i].Fields, indexDefs_[i].Options);
    indexDefs_.Assign(copy);
    indexDefs_.Updated = false;
}

void TvekCustomMemTable::SwitchToIndex(TvekIndex* index) {
    if (!index) index = indexes_->RowOrderIndex();
    if (index == currentIndex_) return;
    int rememberedId = -1;
    if (Active()) {
        CheckBrowseMode();
        if (HasActiveRecord()) rememberedId = static_cast<TvekRecord*>(ActiveBuffer())->RecordID;
    }
    rangeActive_ = false;
    if (Active()) UpdateCursorPos();
    if (index->IsInternal()) {
        indexFieldNames_.clear();
        indexName_.clear();
    } else {
        indexFieldNames_ = index->IndexFieldNames();
        indexName_ = index->Name();
    }
    currentIndex_ = index;
    index->IndexFields().AssignTo(indexFieldList_);
    if (cursorOpen_ && !masterLink_.Fields().empty()) FillMasterKey();
    if (curRec_ >= index->Count()) curRec_ = index->Count() - 1;
    if (Active() && cursorOpen_) {
        int p = rememberedId >= 0 ? index->SearchRecordID(rememberedId) : -1;
        if (p >= 0 && FilterRecord(index->Get(p), false)) {
            curRec_ = p;
            ResyncBuffers(false);
        } else {
            First();
        }
    }
}

void TvekCustomMemTable::SetIndexFieldNames(const std::string& text) {
    if (!cursorOpen_) {
        indexFieldNames_ = text;
        if (!text.empty()) indexName_.clear();
        return;
    }
    if (Trim(text).empty()) {
        SwitchToIndex(indexes_->RowOrderIndex());
        return;
    }
    if (TvekIndex* index = indexes_->GetByFieldNames(text)) SwitchToIndex(index);
}

void TvekCustomMemTable::SetIndexName(const std::string& name) {
    if (!cursorOpen_) {
        indexName_ = name;
        if (!name.empty()) indexFieldNames_.clear();
        return;
    }
    if (Trim(name).empty()) {
        SwitchToIndex(indexes_->RowOrderIndex());
        return;
    }
    if (TvekIndex* index = indexes_->Get(name)) SwitchToIndex(index);
}

int TvekCustomMemTable::IndexFieldCount() const {
    return currentIndex_->IndexFields().GetCount();
}

TField* TvekCustomMemTable::GetIndexField(int i) const {
    if (i < 0 || i >= IndexFieldCount()) return nullptr;
    return currentIndex_->IndexFields().Get(i);
}

bool TvekCustomMemTable::GetIsIndexField(const TField* field) const {
    return currentIndex_->IndexFields().IndexOf(field) >= 0;
}

void TvekCustomMemTable::SortOn(const std::string& fieldNames, TvekMemTableCompareOptions options) {
    if (!Active()) return;
    CheckBrowseMode();
    const bool range = rangeActive_;
    rangeActive_ = false;
    int rememberedId = HasActiveRecord() ? static_cast<TvekRecord*>(ActiveBuffer())->RecordID : -1;
    TvekIndex* previousCurrent = currentIndex_;
    currentIndex_ = nullptr;
    try {
        if (defaultSortIndex_) {
            TvekIndex* old = defaultSortIndex_;
            indexes_->DeleteIndex(old);
            defaultSortIndex_ = nullptr;
            if (previousCurrent == old) previousCurrent = nullptr;
            delete old;
        }
        TvekIndex* target = indexes_->RowOrderIndex();
        if (!Trim(fieldNames).empty()) {
            auto* index = new TvekIndex(kDefaultSortIndexName, this, fieldNames, options,
                                        TvekIndexType::mtitSorted, true);
            indexes_->AddIndex(index);
            defaultSortIndex_ = index;
            index->Rebuild();
            target = index;
        }
        currentIndex_ = previousCurrent ? previousCurrent : indexes_->RowOrderIndex();
        rangeActive_ = range;
        // Switch as SwitchToIndex does, keeping the current row when it still shows.
        if (target != currentIndex_) {
            indexFieldNames_.clear();
            indexName_.clear();
            currentIndex_ = target;
        }
        // Also when the dropped sort falls back to row order: a master link or a range must
        // not go on comparing the dropped sort's fields.
        currentIndex_->IndexFields().AssignTo(indexFieldList_);
        if (!masterLink_.Fields().empty()) FillMasterKey();
        int p = rememberedId >= 0 ? target->SearchRecordID(rememberedId) : -1;
        if (p >= 0 && FilterRecord(target->Get(p), false)) {
            curRec_ = p;
            ResyncBuffers(false);
        } else {
            First();
        }
    } catch (...) {
        if (!currentIndex_) currentIndex_ = indexes_->RowOrderIndex();
        rangeActive_ = range;
        throw;
    }
}

void TvekCustomMemTable::Sort(TvekMemTableCompareOptions options) {
    SortOn(SortFields, options);
}
