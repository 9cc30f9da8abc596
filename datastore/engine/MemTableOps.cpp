// Whole-table operations of the in-memory table: emptying, packing, checkpoints, moving rows,
// copying rows and structure between data sets, and the file and stream entry points that
// drive a stream format.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "datastore/engine/MemTable.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

namespace {
// Restores a table's engine state on every path out of a whole-table operation.
class StateScope {
public:
    // The scope does not remember the state it found. Leaving it sets mtstBrowse, so an inner
    // scope also ends the state of an outer one.
    StateScope(TvekCustomMemTable& t, TvekState s) : t_(t) { t_.SetTableState(s); }
    ~StateScope() { t_.SetTableState(TvekState::mtstBrowse); }

private:
    TvekCustomMemTable& t_;
};

// DisableControls and EnableControls have to come in pairs; the destructor makes the second call
// even when an exception leaves the block.
class ControlsScope {
public:
    explicit ControlsScope(TDataSet& d) : d_(d) { d_.DisableControls(); }
    ~ControlsScope() { d_.EnableControls(); }

private:
    TDataSet& d_;
};

// PairFields asks this of both fields, so a field of another kind takes no part in a copy on
// either side.
bool CopyableKind(const TField* f) {
    return f->FieldKind() == fkData || f->FieldKind() == fkCalculated ||
           f->FieldKind() == fkInternalCalc;
}

// The pointers are borrowed from the two data sets, so a pair is good only while both keep their
// field objects. sourceIndex is kept for OnSaveField, which is given the position in the source.
struct FieldPair {
    TField* source;
    TField* destination;
    int sourceIndex;
};

// The destination decides which fields take part: its fields are looked up by name in the source,
// and one without a partner is skipped, not reported. Source fields that the destination lacks are
// ignored.
std::vector<FieldPair> PairFields(TDataSet* source, TDataSet* destination, bool withAutoInc) {
    std::vector<FieldPair> pairs;
    for (int i = 0; i < destination->FieldCount(); ++i) {
        TField* d = destination->Fields()[i];
        TField* s = source->FindField(d->FieldName());
        if (!s || !CopyableKind(d) || !CopyableKind(s)) continue;
        // This relies on the order of the field type enumeration, where the accepted types run
        // from ftString to ftTypedBinary.
        if (d->DataType() < ftString || d->DataType() > ftTypedBinary) continue;
        // The destination's type decides: an auto-increment source can still fill a plain integer
        // field.
        if (d->DataType() == ftAutoInc && !withAutoInc) continue;
        pairs.push_back({s, d, s->Index()});
    }
    return pairs;
}

// Null is tested first, so it arrives as null and not as an empty text or a zero.
void CopyValue(TField* s, TField* d) {
    if (s->IsNull()) {
        d->Clear();
    } else if (s->DataType() == d->DataType()) {
        // Blobs and byte fields go as strings even between equal types; other equal types go as
        // variants. Fields of different types also meet as text, which the destination then has to
        // convert.
        if (s->IsBlob() || s->DataType() == ftBytes || s->DataType() == ftVarBytes)
            d->SetAsString(s->AsString());
        else
            d->SetAsVariant(s->AsVariant());
    } else {
        d->SetAsString(s->AsString());
    }
}
}  // namespace

// Resets this table's own view of the rows: buffers, cursor and indexes. The rows themselves stay;
// TvekCommon::EmptyTables calls this for the open tables of a store and frees the rows afterwards.
void TvekCustomMemTable::InternalEmptyTable() {
    SetTableState(TvekState::mtstEmpty);
    try {
        // A pending edit works in the buffers cleared next, so it is cancelled while they still
        // hold its row.
        if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Cancel();
        ClearBuffers();
        SetBofEof(true, true);
        // The indexes refer to rows that are about to be freed, so they have to let go of them
        // here. An index with no entries counts as sorted, hence the ordered mark below.
        indexes_->EmptyAll();
        for (int i = 0; i < indexes_->Count(); ++i) indexes_->GetIndex(i)->SetOrdered(true);
        curRec_ = -1;
        DataEvent(TDataEvent::deDataSetChange);
    } catch (...) {
        SetTableState(TvekState::mtstBrowse);
        throw;
    }
    SetTableState(TvekState::mtstBrowse);
}

// An open table goes through EmptyTables, which resets the open tables of the store before the
// rows go. A closed one has no cursor or buffers to reset, so the store is emptied directly.
void TvekCustomMemTable::EmptyTable() {
    Progress(0, mtpcEmpty);
    {
        ControlsScope controls(*this);
        if (Active()) {
            common_->EmptyTables();
        } else {
            common_->_InternalEmpty();
        }
    }
    Progress(100, mtpcEmpty);
}

// The order matters: the checkpoint drops old versions and deleted rows and so leaves free slots,
// which PackRecords then closes up. As CheckPoint throws for an attached table, such a table
// cannot be packed either.
void TvekCustomMemTable::PackTable() {
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Cancel();
    Commit();
    CheckPoint();
    Progress(0, mtpcPack);
    {
        // CheckPoint has a scope of its own that ends in mtstBrowse, so the pack state is set
        // after it. Being declared first, this scope ends last, after the controls are enabled
        // again.
        StateScope state(*this, TvekState::mtstPack);
        ControlsScope controls(*this);
        // PackRecords gives rows new RecordIDs, so buffers that carry the old numbers have to go
        // first.
        ClearBuffers();
        common_->PackRecords();
        if (Active()) First();
    }
    Progress(100, mtpcPack);
}

// Makes the current content of one slot the new baseline. Older versions are freed, a row marked
// deleted leaves the store for good, and another row becomes unmodified. A free slot is passed
// over.
void TvekCustomMemTable::CheckPointRecord(int slot) {
    TvekRecord* row = common_->Record(slot);
    if (!row) return;
    TvekRecord* v = row->PrevRecordVersion;
    // The chain is cut off before it is freed. Otherwise _InternalDeleteRecord below, which frees
    // older versions too, would free the same ones again.
    row->PrevRecordVersion = nullptr;
    while (v) {
        TvekRecord* older = v->PrevRecordVersion;
        common_->_InternalFreeRecord(v, true, false);
        v = older;
    }
    if (row->UpdateStatus == static_cast<std::uint8_t>(TUpdateStatus::usDeleted)) {
        // The indexes are told while the row can still be read; the next call frees it.
        common_->ReflectToIndexes(this, TvekIndexUpdateHow::mtiuhDelete, -1, row, nullptr);
        common_->_InternalDeleteRecord(row);
    } else {
        row->UpdateStatus = static_cast<std::uint8_t>(TUpdateStatus::usUnmodified);
    }
}

void TvekCustomMemTable::CheckPoint() {
    if (attachedTo_) throw EMemTableError("Cannot checkpoint attached table.");
    if (Active()) UpdateCursorPos();
    Progress(0, mtpcCheckPoint);
    {
        StateScope state(*this, TvekState::mtstCheckPoint);
        TvekLockGuard guard(common_);
        const bool versioning = common_->EnableVersioning();
        // Versioning is off for the walk, and both ways out put back the value found here.
        common_->SetEnableVersioning(false);
        try {
            ClearBuffers();
            const int n = common_->RecordCount();
            int visited = 0;
            for (int slot = n - 1; slot >= 0; --slot) {
                // Slots are visited from the top, so the reported figure falls: with 1000 slots
                // the hundredth visit is slot 900 and reports 90.
                if (++visited % 100 == 0 && n > 0) Progress(slot * 100 / n, mtpcCheckPoint);
                CheckPointRecord(slot);
            }
            // The rows marked deleted have left the store by now, so none is left to count.
            common_->SetDeletedVersions(0);
        } catch (...) {
            common_->SetEnableVersioning(versioning);
            throw;
        }
        common_->SetEnableVersioning(versioning);
    }
    if (Active()) First();
    Progress(100, mtpcCheckPoint);
}

// The field marks belong to this table, but the modified flag sits in the store and is cleared for
// the other attached tables too.
void TvekCustomMemTable::ClearModified() {
    modifiedFields_.reset();
    common_->SetIsDataModified(false);
}

// Positions count from 1 and refer to the current index, which must be the row order one; a sorted
// index takes its order from its keys. Only the reference list changes: the row keeps its slot and
// RecordID. A position out of range gives false and changes nothing.
bool TvekCustomMemTable::MoveRecord(int from, int to) {
    if (!currentIndex_->IsRowOrder() || from == to) return false;
    const int n = currentIndex_->Count();
    if (from < 1 || from > n || to < 1 || to > n) return false;
    TvekLockGuard guard(common_);
    TvekRefList& refs = currentIndex_->References();
    TvekRecord* row = refs.Get(from - 1);
    refs.Delete(from - 1);
    refs.Insert(from < to ? to - 2 : to - 1, row);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Copying

int TvekCustomMemTable::CopyRecords(TDataSet* source, TDataSet* destination, int limit) {
    // This is asked before the first append, since it decides whether auto-increment values are
    // copied. Into an empty destination they cannot clash with rows already there.
    const bool destinationEmpty = destination->IsEmpty();
    auto pairs = PairFields(source, destination, destinationEmpty);
    Progress(0, mtpcCopy);
    int total = -1;
    // The row count is asked for only when somebody listens. Without a usable count, 50 is
    // reported once and then nothing until the final 100.
    if (OnProgress) {
        total = source->RecordCount();
        if (total <= 0) Progress(50, mtpcCopy);
    }
    // The flag also serves saving: SaveToDataSet reads it as its own result and then puts the old
    // value back.
    loadedCompletely_ = true;
    int copied = 0;
    // The copy starts where the source stands, so callers that want the whole set call First
    // beforehand.
    while (!source->Eof()) {
        // A row declined here is not counted, so it uses up none of the limit.
        if (source == this && OnSaveRecord) {
            bool accept = true;
            OnSaveRecord(*this, accept);
            if (!accept) {
                source->Next();
                continue;
            }
        }
        destination->Append();
        try {
            for (const FieldPair& p : pairs) {
                // The save handler runs before the value is read and the load handler after it is
                // written, so each can still affect what ends up in the destination.
                if (source == this && OnSaveField) OnSaveField(*this, p.sourceIndex, p.source);
                CopyValue(p.source, p.destination);
                if (destination == this && OnLoadField)
                    OnLoadField(*this, p.destination->Index(), p.destination);
            }
            // A row the load handler declines is cancelled, but it still counts as copied and
            // towards the limit.
            bool accept = true;
            if (destination == this && OnLoadRecord) OnLoadRecord(*this, accept);
            if (accept)
                destination->Post();
            else
                destination->Cancel();
        } catch (...) {
            // A failing Post or handler may already have left insert mode, so the state is checked
            // before cancelling.
            if (destination->State() == TDataSetState::dsInsert) destination->Cancel();
            throw;
        }
        ++copied;
        source->Next();
        // The total was taken before the copy and may be too low, hence the cap. With 800 rows,
        // 200 copied give 25.
        if (total > 0 && copied % 100 == 0) Progress(std::min(100, copied * 100 / total), mtpcCopy);
        if (limit > 0 && copied >= limit) {
            // Next has already been called, so Eof tells whether the limit fell on the last row: a
            // limit of 10 is complete for 10 rows and incomplete for 11.
            loadedCompletely_ = source->Eof();
            break;
        }
    }
    Progress(100, mtpcCopy);
    return copied;
}

// Leaves the destination in edit mode, so the caller has to post or cancel. Values travel as text,
// and auto-increment fields keep what they have.
void TvekCustomMemTable::AssignRecord(TDataSet* source, TDataSet* destination) {
    auto pairs = PairFields(source, destination, false);
    destination->Edit();
    for (const FieldPair& p : pairs) {
        if (p.source->IsNull())
            p.destination->Clear();
        else
            p.destination->SetAsString(p.source->AsString());
    }
}

// Matches rows by key: a match is overwritten under mtufEdit, a missing row is appended under
// mtufAppend, and a row whose flag is not set is passed over uncounted. A limit of 0 or less means
// none.
int TvekCustomMemTable::UpdateRecords(TDataSet* source, TDataSet* destination,
                                      const std::string& keyFields, int limit,
                                      TvekMemTableUpdateFlags flags) {
    Progress(0, mtpcUpdate);
    StateScope state(*this, TvekState::mtstUpdate);
    auto pairs = PairFields(source, destination, false);
    std::vector<TField*> keys;
    source->GetFieldList(keys, keyFields);
    int copied = 0;
    source->First();
    try {
        while (!source->Eof()) {
            Variant key;
            // One key field is handed to Locate as a plain value, several as an array in the order
            // of keyFields. The names have to exist in both data sets.
            if (keys.size() == 1) {
                key = keys[0]->AsVariant();
            } else {
                std::vector<Variant> items;
                for (TField* k : keys) items.push_back(k->AsVariant());
                key = Variant::Array(std::move(items));
            }
            bool accept = true;
            if (source == this && OnSaveRecord) OnSaveRecord(*this, accept);
            bool write = false;
            if (accept) {
                if (destination->Locate(keyFields, key, 0)) {
                    if (flags & mtufEdit) {
                        destination->Edit();
                        write = true;
                    }
                } else if (flags & mtufAppend) {
                    destination->Append();
                    write = true;
                }
            }
            if (write) {
                for (const FieldPair& p : pairs) CopyValue(p.source, p.destination);
                bool keep = true;
                if (destination == this && OnLoadRecord) OnLoadRecord(*this, keep);
                if (keep)
                    destination->Post();
                else
                    destination->Cancel();
                // A row that OnLoadRecord turned down counts here as well, so the result is rows
                // tried, not rows posted.
                ++copied;
            }
            source->Next();
            if (limit > 0 && copied >= limit) break;
        }
    } catch (...) {
        if (destination->State() == TDataSetState::dsInsert ||
            destination->State() == TDataSetState::dsEdit)
            destination->Cancel();
        Progress(100, mtpcUpdate);
        throw;
    }
    Progress(100, mtpcUpdate);
    return copied;
}

void TvekCustomMemTable::UpdateToDataSet(TDataSet* destination, const std::string& keyFields,
                                         TvekMemTableUpdateFlags flags) {
    CheckBrowseMode();
    if (OnSave) OnSave(*this, TvekMemTableStorageType::mtstDataSet, nullptr);
    // A destination that was closed is opened for the call and closed again on both ways out; one
    // that was open stays open.
    const bool wasActive = destination->Active();
    if (!wasActive) destination->Open();
    try {
        First();
        destination->First();
        UpdateRecords(this, destination, keyFields, -1, flags);
    } catch (...) {
        if (!wasActive) destination->Close();
        throw;
    }
    if (!wasActive) destination->Close();
}

void TvekCustomMemTable::LoadFromDataSet(TDataSet* source, TvekMemTableCopyTableOptions options) {
    if (!source || source == this) return;
    // Appending keeps the rows already present, and those depend on the present structure.
    if ((options & mtcpoAppend) && (options & (mtcpoStructure | mtcpoProperties)))
        throw EMemTableError(
            "Appending cannot be combined with copying the structure or the field properties.");
    StateScope state(*this, TvekState::mtstLoad);
    if (OnLoad) OnLoad(*this, TvekMemTableStorageType::mtstDataSet, nullptr);
    if (options & mtcpoStructure)
        Close();
    else if (!(options & mtcpoAppend) && Active())
        EmptyTable();
    const bool wasFiltered = Filtered();
    TDataSource* master = MasterSource();
    const bool indexesWere = EnableIndexes;
    const bool copyingWas = InternalCopying;
    TDataSet::SetFilteredImpl(false);
    masterLink_.SetDataSource(nullptr);
    // Filter, master link and indexes are out of action during the load. New rows then cost no
    // index upkeep each, and the indexes are brought up to date once at the end.
    EnableIndexes = false;
    InternalCopying = true;
    source->DisableControls();
    const bool sourceWasActive = source->Active();
    // Shared by the normal and the failing way out. The source is closed only if this call opened
    // it.
    auto restore = [&] {
        EnableIndexes = indexesWere;
        InternalCopying = copyingWas;
        TDataSet::SetFilteredImpl(wasFiltered);
        masterLink_.SetDataSource(master);
        source->EnableControls();
        if (!sourceWasActive && source->Active()) source->Close();
    };
    try {
        if (!sourceWasActive) source->Open();
        // The scan moves the source's cursor; the bookmark lets it return to its old row if that
        // is still valid afterwards.
        TBookmark mark = source->GetBookmark();
        if (options & mtcpoStructure) CreateTableAs(source, options);
        if (!Active()) Open();
        if ((options & mtcpoProperties) && !(options & mtcpoAppend))
            CopyFieldsProperties(source, this);
        source->First();
        loadCount_ = CopyRecords(source, this, LoadLimit);
        // Indexes are switched on before the update instead of waiting for restore, and marked
        // dirty because the rows came in without them.
        EnableIndexes = indexesWere;
        common_->MarkIndexesDirty();
        common_->UpdateIndexes();
        First();
        if (!mark.empty() && source->BookmarkValid(mark)) source->GotoBookmark(mark);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TvekCustomMemTable::SaveToDataSet(TDataSet* destination) {
    if (!destination || destination == this) return;
    StateScope state(*this, TvekState::mtstSave);
    if (OnSave) OnSave(*this, TvekMemTableStorageType::mtstDataSet, nullptr);
    const bool wasActive = destination->Active();
    if (!wasActive) destination->Open();
    // CopyRecords reports through loadedCompletely_, which describes the last load. It is put
    // aside here, its new value goes to savedCompletely_, and the old one returns even after a
    // failure.
    const bool loaded = loadedCompletely_;
    try {
        CheckBrowseMode();
        destination->CheckBrowseMode();
        First();
        destination->First();
        saveCount_ = CopyRecords(this, destination, SaveLimit);
        savedCompletely_ = loadedCompletely_;
        loadedCompletely_ = loaded;
        destination->First();
    } catch (...) {
        loadedCompletely_ = loaded;
        if (!wasActive) destination->Close();
        throw;
    }
    if (!wasActive) destination->Close();
}

void TvekCustomMemTable::CopyFieldProperties(TField* source, TField* destination) {
    if (!source || !destination) return;
    destination->EditMask = source->EditMask;
    destination->SetDisplayWidth(source->DisplayWidth());
    destination->SetDisplayLabel(source->DisplayLabelRaw());
    destination->Required = source->Required;
    destination->ReadOnly = source->ReadOnly;
    destination->Visible = source->Visible;
    destination->DefaultExpression = source->DefaultExpression;
    destination->Alignment = source->Alignment;
    // The casts below are tested independently, so a field can pass several of them. A group of
    // properties is copied only when both sides have the type that carries it.
    if (auto* s = dynamic_cast<TNumericField*>(source))
        if (auto* d = dynamic_cast<TNumericField*>(destination)) {
            d->DisplayFormat = s->DisplayFormat;
            d->EditFormat = s->EditFormat;
        }
    if (auto* s = dynamic_cast<TIntegerField*>(source))
        if (auto* d = dynamic_cast<TIntegerField*>(destination)) {
            d->MaxValue = s->MaxValue;
            d->MinValue = s->MinValue;
        }
    if (auto* s = dynamic_cast<TDateTimeField*>(source))
        if (auto* d = dynamic_cast<TDateTimeField*>(destination))
            d->DisplayFormat = s->DisplayFormat;
    if (auto* s = dynamic_cast<TBooleanField*>(source))
        if (auto* d = dynamic_cast<TBooleanField*>(destination))
            d->DisplayValues = s->DisplayValues;
    if (dynamic_cast<TStringField*>(source) && dynamic_cast<TStringField*>(destination))
        destination->Transliterate = source->Transliterate;
    if (auto* s = dynamic_cast<TFloatField*>(source))
        if (auto* d = dynamic_cast<TFloatField*>(destination)) {
            d->MaxValue = s->MaxValue;
            d->MinValue = s->MinValue;
            d->Precision = s->Precision;
            d->Currency = s->Currency;
        }
    if (auto* s = dynamic_cast<TBCDField*>(source))
        if (auto* d = dynamic_cast<TBCDField*>(destination)) {
            d->MaxValue = s->MaxValue;
            d->MinValue = s->MinValue;
            d->Currency = s->Currency;
        }
    // The handler runs last and can therefore override what was copied. It is this table's
    // handler, even when the destination field belongs to another data set.
    if (OnSetupFieldProperties) OnSetupFieldProperties(*this, destination);
}

// Fields are matched by name alone, without the kind and type tests of PairFields; a field unknown
// to the source keeps its properties.
void TvekCustomMemTable::CopyFieldsProperties(TDataSet* source, TDataSet* destination) {
    for (int i = 0; i < destination->FieldCount(); ++i) {
        TField* d = destination->Fields()[i];
        if (TField* s = source->FindField(d->FieldName())) CopyFieldProperties(s, d);
    }
}
