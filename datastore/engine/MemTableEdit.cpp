// Editing the in-memory table: writing field values and blobs into the edited buffer, posting,
// deleting and cancelling, the auto-increment draw, and versions and transactions.
#include "datastore/engine/MemTable.h"

#include <algorithm>
#include <cstring>

#include "datastore/engine/MemTableValues.h"
#include "platform/base/Format.h"
#include "platform/base/SysUtils.h"

// Writes values into the buffer being edited and turns that buffer into a stored row. Field writes
// and blob streams first detach the buffer from the stored row it may be viewing, so the stored
// values stay as they were until InternalPost. The post commits the open blob streams, checks
// uniqueness, updates the indexes and then moves the values over. With versioning on, earlier
// values hang from a row through PrevRecordVersion, which the version readers walk. Open blob
// streams are listed in blobStreams_, so that the table can commit or detach them before their
// buffer goes.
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
    // Without a row the stream is not listed, and its null buffer_ makes the destructor do
    // nothing.
    if (!buffer_) return;
    // Opening for write empties the field at once, before any byte is written; the other modes
    // start from the bytes it holds.
    if (mode == TBlobStreamMode::bmWrite)
        Truncate();
    else
        ReadBlobData();
    table_->blobStreams_.push_back(this);
}

TvekBlobStream::~TvekBlobStream() {
    // A null buffer_ means the stream was never attached, or was already committed or detached.
    if (!buffer_) return;
    auto& open = table_->blobStreams_;
    // Leaves the list before writing, so that a handler reached through ValueWritten cannot come
    // upon a stream that is being destroyed.
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    if (!modified_) return;
    try {
        WriteBlobData();
    } catch (const std::exception& e) {
        // A destructor must not throw: the failed commit goes to the application's handler.
        HandleApplicationException(e);
    }
}

// Only the memory changes here; the bytes reach the row at Commit or in the destructor. A read
// stream is not marked, so what is written to it is never stored.
std::int64_t TvekBlobStream::Write(const void* buffer, std::int64_t count) {
    if (mode_ != TBlobStreamMode::bmRead) modified_ = true;
    return TMemoryStream::Write(buffer, count);
}

void TvekBlobStream::SetSize(std::int64_t size) {
    // Shrinking to nothing clears the field in the buffer right away, while other sizes wait for
    // the commit.
    if (size <= 0 && mode_ != TBlobStreamMode::bmRead) {
        Truncate();
        return;
    }
    TMemoryStream::SetSize(size);
    if (mode_ != TBlobStreamMode::bmRead) modified_ = true;
}

void TvekBlobStream::Truncate() {
    Clear();
    // Detaching comes before the slot is looked up: the slot found afterwards is the buffer's own,
    // and freeing its block leaves the stored row's value alone.
    table_->Common()->DetachView(buffer_);
    if (buffer_)
        if (std::uint8_t* slot = table_->Common()->GetFieldPointer(buffer_, field_)) {
            TvekCommon::FreeSlotBlock(slot);
            slot[0] = 0;
        }
    // An emptied stream still counts as modified, so that the commit reports the change through
    // ValueWritten.
    modified_ = true;
}

// The stream is cut off afterwards, so its destructor does not write a second time and later
// writes no longer reach the table.
void TvekBlobStream::Commit() {
    if (modified_ && buffer_) WriteBlobData();
    Detach();
}

// Bytes not yet committed are dropped, not written.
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
    // A row not yet stored has no stored value to fall back on, so without a block of its own
    // there is nothing to load.
    if (buffer_->RecordID < 0 && !TvekCommon::GetSlotBlock(slot)) return;
    c->OutOfLineValue(buffer_, field_, bytes, size);
    // The base class's Write is called by name: the stream's own would mark it modified just for
    // loading.
    if (bytes && size) TMemoryStream::Write(bytes, size);
    SetPosition(0);
}

void TvekBlobStream::WriteBlobData() {
    TvekCommon* c = table_->Common();
    TvekLockGuard guard(c);
    // The slot pointer must be taken after this, or the write would land in the stored row being
    // viewed.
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
        // An empty stream is stored as null; there is no blob value of zero length.
        slot[0] = 0;
    }
    // Cleared before the notice, so that a handler that leads back to a commit does not write the
    // same bytes twice.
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

// Drops what the streams have not written, where CommitBlobStreams would store it. A null buffer
// detaches every stream.
void TvekCustomMemTable::DetachBlobStreams(const TvekRecord* buffer) {
    if (blobStreams_.empty()) return;
    std::erase_if(blobStreams_, [buffer](TvekBlobStream* s) {
        if (buffer && s->buffer_ != buffer) return false;
        s->Detach();
        return true;
    });
}

void TvekCustomMemTable::SetFieldData(TField* field, const void* buffer) {
    // EditedSlot gives a slot only when the value can be written directly; everything else, errors
    // included, is left to WriteFieldData.
    std::uint8_t* slot = EditedSlot(field);
    if (!slot) {
        WriteFieldData(field, buffer);
        return;
    }
    // Validated before the slot changes, so that a handler that throws leaves the old value in
    // place.
    field->Validate(buffer);
    slot[0] = buffer ? 2 : 0;
    if (buffer)
        CopyFieldValue(slot + 1, static_cast<const std::uint8_t*>(buffer), field->DataSize());
    ValueWritten(field);
}

void TvekCustomMemTable::WriteFieldData(TField* field, const void* buffer) {
    if (!cursorOpen_) DatabaseError(DBText::DataSetClosed);
    TvekLockGuard guard(common_);
    const TDataSetState st = State();
    // An override row may be written in any state; otherwise the state must be one whose row
    // GetActiveRecord hands out for writing.
    if (!overrideRow_ && st != TDataSetState::dsEdit && st != TDataSetState::dsInsert &&
        st != TDataSetState::dsSetKey && st != TDataSetState::dsCalcFields &&
        st != TDataSetState::dsFilter && st != TDataSetState::dsNewValue)
        DatabaseError(DBText::NotEditing);
    // Internal copying and calculation pass over read-only marks. A key buffer may take a
    // read-only field, as it only describes a search, but a table that is itself ReadOnly still
    // refuses.
    if (!InternalCopying && st != TDataSetState::dsCalcFields &&
        (ReadOnly || (field->ReadOnly && st != TDataSetState::dsSetKey)))
        DatabaseErrorFmt(DBText::FieldReadOnly, {field->DisplayName()});
    TvekRecord* row = GetActiveRecord();
    // A write never reaches a stored row through a buffer reading it in place; calculated
    // values are the buffer's own.
    if (field->FieldNo() > 0) common_->DetachView(row);
    // Looked up after the detach, which gives the row other storage; an earlier pointer would
    // still lead into the stored row.
    std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot) return;
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc ||
        field->FieldKind() == fkCalculated)
        if (st != TDataSetState::dsSetKey) field->Validate(buffer);
    const std::size_t width = static_cast<std::size_t>(field->DataSize());
    if (common_->FieldIsVarLength(field)) {
        // The slot owns its block, so the old one is freed before the slot is pointed at a new one
        // or made null.
        TvekCommon::FreeSlotBlock(slot);
        if (buffer) {
            std::uint32_t size = static_cast<std::uint32_t>(width);
            // A compressed string keeps only its text and the terminator: "abc" in a field 101
            // bytes wide takes 4 bytes, and GetFieldData fills the rest with zeros when reading.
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
    // Calculation, filter and new-value writes send no change notice; they only set the modified
    // bit. Field number 1 has bit 0, and fields without a positive number have no bit.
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
    // Longer input is cut to the field's width, which also keeps width - size below from wrapping
    // around.
    size = std::min(size, width);
    slot[0] = 2;
    if (size) std::memcpy(slot + 1, bytes, size);
    // With a width of 10 and 4 bytes given, the last 6 become zero, so that nothing of a longer
    // old value remains.
    std::memset(slot + 1 + size, 0, width - size);
    ValueWritten(field);
}

std::unique_ptr<TStream> TvekCustomMemTable::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    return std::make_unique<TvekBlobStream>(this, field, mode);
}

void TvekCustomMemTable::CloseBlob(TField* field) {
    auto* buf = static_cast<TvekRecord*>(ActiveBuffer());
    if (!buf || !common_->FieldIsVarLength(field)) return;
    // A stored row being browsed or edited keeps its blob; in other cases, such as an insert, the
    // value is freed and made null.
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
// Editing

void TvekCustomMemTable::DoBeforeInsert() {
    // Taken while the current row is still the one the user stood on. The insert hands it to
    // ReflectToIndexes as the wanted place; -1, when there was no row, is also what an append
    // passes.
    insertRecNo_ = GetRecNo();
    TDataSet::DoBeforeInsert();
}

void TvekCustomMemTable::CopyMasterValuesToNewRow() {
    if (!masterLink_.Active() || masterLink_.Fields().empty()) return;
    const TvekFieldList& list =
        detailFieldList_.GetCount() > 0 ? detailFieldList_ : indexFieldList_;
    // Fields are paired by order up to the shorter list: three detail fields and two master fields
    // fill the first two.
    const int n = std::min<int>(list.GetCount(), static_cast<int>(masterLink_.Fields().size()));
    for (int i = 0; i < n; ++i)
        list.Get(i)->SetAsVariant(masterLink_.Fields()[static_cast<std::size_t>(i)]->AsVariant());
}

void TvekCustomMemTable::DoOnNewRecord() {
    // Master values go in before the base class's step, so that its new-record handler already
    // sees them; the auto-increment number is drawn last.
    CopyMasterValuesToNewRow();
    TDataSet::DoOnNewRecord();
    DrawAutoInc();
}

void TvekCustomMemTable::DoBeforePost() {
    TDataSet::DoBeforePost();
    // Comes after the base class's step, so that a number set by a before-post handler is counted
    // too.
    PostAutoInc();
}

void TvekCustomMemTable::CheckUniqueness(TvekRecord* row, TvekRecord* stored) {
    // The stored row is passed for an edit and is null for a new row. With EnableIndexes off
    // nothing is checked.
    if (EnableIndexes) indexes_->CheckRecordUniqueness(row, stored);
}

void TvekCustomMemTable::FollowPostedRow() {
    // Stale indexes (index upkeep was off for a while) are rebuilt now that upkeep is on.
    if (EnableIndexes)
        for (int i = 0; i < indexes_->Count(); ++i) {
            TvekIndex* index = indexes_->GetIndex(i);
            if (index->Enabled() && !index->IsOrdered()) {
                index->Rebuild();
                // The rebuild may have moved the row, so the remembered place is given up and the
                // caller searches again.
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
        // Checked before versions, indexes or the stored row change, so that a duplicate key
        // leaves them as they were.
        CheckUniqueness(buf, stored);
        if (modifiedFields_.any()) {
            // In mtvmAllSinceCheckPoint each changed post keeps a copy; otherwise only the first
            // change does. Three edits of an unmodified row then leave one copy, since the first
            // marks it usModified.
            if (common_->EnableVersioning() &&
                (common_->VersioningMode() == TvekVersioningMode::mtvmAllSinceCheckPoint ||
                 buf->UpdateStatus == static_cast<std::uint8_t>(TUpdateStatus::usUnmodified))) {
                TvekRecord* copy = common_->_InternalCopyRecord(stored, true, true);
                copy->Flags |= kRecordStored;
                // The copy goes between the row and its older versions: the buffer points to the
                // copy, and the copy to what the stored row pointed to.
                copy->PrevRecordVersion = stored->PrevRecordVersion;
                buf->PrevRecordVersion = copy;
                if (buf->UpdateStatus == static_cast<std::uint8_t>(TUpdateStatus::usUnmodified))
                    buf->UpdateStatus = static_cast<std::uint8_t>(TUpdateStatus::usModified);
            }
            common_->SetIsDataModified(true);
        }
        buf->Position = curRec_;
        // The indexes are updated while the stored row still has its old values, as they need
        // those to find the entry and the buffer's to place it anew.
        common_->ReflectToIndexes(this, TvekIndexUpdateHow::mtiuhEdit, curRec_, stored, buf);
        // The place noted during the index update is held over the transfer and put back after it.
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
            // The table did not take the row, so it is still owned here and must be freed.
            common_->_InternalFreeRecord(row, true, false);
            throw;
        }
        // The stored row has its own copies of these values by now.
        common_->_InternalFreeRecordVarLengths(buf);
        row->TransactionLevel = common_->GetTransactionLevel();
        row->PrevRecordVersion = nullptr;
        // A buffer flagged bfEOF came from an append and goes to the end, written as -1.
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
        // The noted place is used only if the row really stands there; otherwise it is searched
        // for. A row missing from the index leaves the cursor alone, except that it may not stand
        // beyond Count().
        if (place < 0 || place >= currentIndex_->Count() || currentIndex_->Get(place) != placed)
            place = currentIndex_->Count() > 0 ? currentIndex_->SearchRecord(placed) : -1;
        if (place >= 0)
            curRec_ = place;
        else if (curRec_ >= currentIndex_->Count())
            curRec_ = currentIndex_->Count();
    }
}

// Follows the insert branch of InternalPost, but takes the caller's buffer, leaves its values in
// it and lets append choose the place.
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
    // The row leaves the indexes first, while it still has the values they filed it under.
    common_->ReflectToIndexes(this, TvekIndexUpdateHow::mtiuhDelete, curRec_, stored, nullptr);
    // With versioning on, the row keeps its slot, marked usDeleted, and its state before the
    // delete becomes the newest entry in its chain. Without versioning it is removed for good.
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
    // The buffer's edits are being given up, so streams still open on it must not write later.
    DetachBlobStreams(nullptr);
    modifiedFields_.reset();
}

void TvekCustomMemTable::DoAfterPost() {
    // The other tables are refreshed before the after-post handlers run, so that these find them
    // up to date.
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
    // Remembered for ResetAutoInc; the highest number used so far is not touched.
    autoIncMinValue_ = v;
    common_->SetAutoIncMin(v);
}

// Only the first auto-increment data field is served. Without one the pointer stays null, which
// turns off both DrawAutoInc and PostAutoInc.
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
    // One below the minimum, because a draw takes the maximum plus one: a minimum of 1 sets 0, and
    // the first row gets 1.
    common_->SetAutoIncMax(autoIncMinValue_ - 1);
    CheckAutoInc();
}

void TvekCustomMemTable::DrawAutoInc() {
    if (IgnoreAutoIncPopulation || !autoIncField_) return;
    TvekRecord* row = GetActiveRecord();
    common_->DetachView(row);
    std::uint8_t* slot = common_->GetFieldPointer(row, autoIncField_);
    if (!slot) return;
    // The maximum is not raised until the post, so a cancelled insert uses up no number: with a
    // maximum of 7, the next new row is offered 8 again.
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
    // Only a higher number moves the maximum. From 7, a typed 20 makes the next draw 21, while a
    // typed 5 changes nothing.
    if (v > common_->AutoIncMax()) common_->SetAutoIncMax(v);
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
    // The current row counts as a version, so a row without a chain gives 1.
    int n = 1;
    for (TvekRecord* v = r->PrevRecordVersion; v; v = v->PrevRecordVersion) ++n;
    return n;
}

namespace {
// Counts back from the stored row: 0 is the current version and 1 the one before it. Asking beyond
// the chain gives the oldest, so with two earlier versions 5 means the same as 2.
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
    // For the current version the active row is read instead of the stored one, so values not yet
    // posted show.
    if (n <= 0) v = row;
    return RowFieldAsVariant(v, field);
}

void TvekCustomMemTable::StartTransaction() {
    CheckActive();
    // Only this mode keeps a copy for every changed post, which a rollback to an earlier level
    // needs.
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
        // Runs before the level is lowered, as it deals with the versions of the level that is
        // ending.
        common_->Commit();
        common_->DecTransactionLevel();
        common_->RebuildIndexes();
    }
    // Called once the lock's scope has closed, since refreshing fetches rows again and may run
    // handlers.
    RefreshBuffers();
}

void TvekCustomMemTable::Rollback() {
    if (!Active() || common_->GetTransactionLevel() <= 0) return;
    {
        TvekLockGuard guard(common_);
        common_->RollBack();
        common_->DecTransactionLevel();
        // Rows may have returned to earlier values, so their places in the indexes are worked out
        // anew.
        common_->RebuildIndexes();
    }
    RefreshBuffers();
}

void TvekCustomMemTable::SetRecordTag(int value) {
    TvekRecord* row = GetActiveRecord();
    if (!row) throw EMemTableError("No current record.");
    // Written to the buffer and the stored row at once: no edit or post is needed, no version is
    // kept and the data is not marked modified.
    row->Tag = value;
    if (row->RecordID >= 0 && row->RecordID < common_->RecordCount())
        if (TvekRecord* s = common_->Record(row->RecordID)) s->Tag = value;
}

int TvekCustomMemTable::GetRecordTag() {
    TvekRecord* row = GetActiveRecord();
    if (!row) throw EMemTableError("No current record.");
    // Read from the active row, so a tag set elsewhere since the fetch shows only when the row is
    // fetched again.
    return row->Tag;
}
