// The in-memory table's life: making it from definitions, opening and closing it, and its
// settings and the store it is attached to.
#include "datastore/engine/MemTable.h"

#include <algorithm>
#include <cstring>

#include "datastore/engine/MemTableValues.h"
#include "platform/base/Format.h"
#include "platform/base/SysUtils.h"

// ---------------------------------------------------------------------------------------------
// Construction

TvekCustomMemTable::TvekCustomMemTable() {
    // A new table owns its store; a null attachedTo_ marks that state, and the destructor relies
    // on it to decide who deletes common_.
    common_ = new TvekCommon(this);
    common_->AttachTable(this);
    indexes_ = std::make_unique<TvekIndexes>(this);
    currentIndex_ = indexes_->RowOrderIndex();
    masterLink_.OnMasterChange = [this] { MasterChanged(); };
    masterLink_.OnMasterDisable = [this] { MasterDisabled(); };
}

TvekCustomMemTable::~TvekCustomMemTable() {
    // An exception leaving a destructor would end the program, so a failing Close is swallowed and
    // the teardown goes on.
    try {
        Close();
    } catch (...) {
    }
    // The link's callbacks capture `this`, so it is cut off from its source before the table goes
    // away.
    masterLink_.SetDataSource(nullptr);
    // An attached table just leaves the shared store; deleting it is up to the table that owns it.
    if (attachedTo_) {
        common_->DeAttachTable(this);
    } else {
        // Tables sharing this store get stores of their own.
        for (TvekCustomMemTable* t : std::vector<TvekCustomMemTable*>(common_->AttachedTables())) {
            // The loop walks a copy of the list because DeAttachTable is called on the same store
            // below.
            if (!t || t == this) continue;
            try {
                t->Close();
            } catch (...) {
            }
            common_->DeAttachTable(t);
            // From here `t` counts as an owner, so its own destructor will delete the new store
            // and not reach for this one.
            t->attachedTo_ = nullptr;
            t->common_ = new TvekCommon(t);
            t->common_->AttachTable(t);
            // Replacing the index set leaves the old index pointers dangling, so both are set
            // again at once.
            t->indexes_ = std::make_unique<TvekIndexes>(t);
            t->currentIndex_ = t->indexes_->RowOrderIndex();
            t->defaultSortIndex_ = nullptr;
        }
        // Released by hand because members are destroyed after the destructor's body, when the
        // store would already be gone.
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
    // Existing definitions win; the fields serve as the source just when there are none. This has
    // to happen before DestroyFields removes them.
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

// Rebuilds the definitions from the field objects. Lookup and calculated fields are passed over,
// and each definition is made writable whatever its field says.
void TvekCustomMemTable::CreateFieldDefs() {
    FieldDefs().Clear();
    for (int i = 0; i < Fields().Count(); ++i) {
        TField* f = Fields()[i];
        if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc) continue;
        auto& d = FieldDefs().Add(f->FieldName(), f->DataType(), f->Size(), f->Required);
        d.ReadOnly = false;
    }
}

// An attached table takes its source's definitions. Otherwise persistent fields decide, and
// without them the present definitions stay as they are.
void TvekCustomMemTable::InternalInitFieldDefs() {
    if (attachedTo_) {
        FieldDefs().Assign(attachedTo_->FieldDefs());
        return;
    }
    if (Fields().Count() > 0 && !DefaultFields()) CreateFieldDefs();
}

// Makes a field of the same type, kind and lookup settings in this table, which takes ownership of
// it. Returns null for a null source, an unsupported type or when NewField makes nothing, so
// callers must check.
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

// Takes over the structure of another dataset, not its rows. A null source still closes the tables
// but leaves the definitions alone.
void TvekCustomMemTable::CreateTableAs(TDataSet* source, TvekMemTableCopyTableOptions options) {
    common_->CloseTables(nullptr);
    if (Active()) Close();
    if (!source) return;
    if (!source->Active()) source->UpdateFieldDefs();
    if (source->FieldDefs().Count() > VEK_MAX_FIELDS)
        throw Exception("Too many fielddefs. Please raise VEK_MAX_FIELDS value.");
    FieldDefs().Assign(source->FieldDefs());
    // Runs backwards because Delete shifts the later entries down, and a forward loop would skip
    // the one after each deletion.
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
        // Going upwards keeps the earlier positions settled. For a source of A, Calc, B the table
        // first has A, B, Calc; moving Calc to 1 restores the source's order.
        if (nf && (options & mtcpoFieldIndex)) Fields().Move(nf->Index(), i);
    }
    if (options & mtcpoProperties) CopyFieldsProperties(source, this);
    ResetAutoInc();
}

// Drops the field objects but keeps the field definitions, whereas Reset clears the definitions
// and leaves persistent fields, from which InternalOpen derives them again.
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
    // The source has to be open first, since this table uses its definitions and its store.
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
    // The record layout belongs to the store, so its owner alone sets it; attached tables work
    // with what is there.
    if (common_->OwnerTable() == this) common_->LayoutRecord();
    ResetAutoInc();
    // Each table has its own field objects, so the source's auto-increment field is looked up here
    // by name.
    if (attachedTo_)
        autoIncField_ = attachedTo_->autoIncField_
                            ? FindField(attachedTo_->autoIncField_->FieldName())
                            : nullptr;
    curRec_ = -1;
    modifiedFields_.reset();
    // Set before the indexes and field lists are built; the handler below must therefore take it
    // back, or a failed open would leave the cursor marked open.
    cursorOpen_ = true;
    try {
        CreateIndexes();
        currentIndex_ = indexes_->RowOrderIndex();
        masterFieldList_.Clear();
        // The list stays empty while the master is closed or not set.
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

// Finishes an open in a fixed order: indexes, the chosen sort order, the master link, stored data,
// and last the inherited step, which thus runs with the data loaded. A nested call returns at
// once.
void TvekCustomMemTable::DoAfterOpen() {
    if (inAfterOpen_) return;
    inAfterOpen_ = true;
    try {
        // An attached table can open on a store that already holds rows, so the new indexes are
        // filled before one is selected.
        indexes_->MarkAllDirty();
        UpdateIndexes();
        if (!indexFieldNames_.empty()) {
            // The setting is copied and cleared so that the setter starts from an empty one and
            // applies it to the new indexes. Field names take precedence over an index name.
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
        // Left set, the flag would make each later open skip all these steps.
        inAfterOpen_ = false;
        throw;
    }
    inAfterOpen_ = false;
}

void TvekCustomMemTable::DoBeforeScroll() {
    // The buffers are about to hold another row: streams opened on this one let go of it.
    if (!blobStreams_.empty()) DetachBlobStreams(nullptr);
    TDataSet::DoBeforeScroll();
}

void TvekCustomMemTable::DoBeforeClose() {
    // An unfinished edit is dropped, not posted, before the data is saved. Saving belongs here
    // because InternalClose empties the owner's store.
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Cancel();
    TDataSet::DoBeforeClose();
    SavePersistent();
}

void TvekCustomMemTable::InternalClose() {
    TvekLockGuard guard(common_);
    if (rowAccess_) rowAccess_->Forget();
    // The owner's close ends the data for all: the other tables are closed first, then the indexes
    // are emptied, then the rows they refer to. An attached table leaves the rows alone.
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
        // Key buffers are records of the store and go back to it. Nulling each one keeps a second
        // close from freeing it again.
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
// Settings and attaching

void TvekCustomMemTable::SetPerformance(TvekPerformance p) {
    if (Active()) throw EMemTableError("Table must be closed for this operation.");
    common_->SetPerformance(p);
}

void TvekCustomMemTable::SetStandalone(bool v) {
    if (Active()) throw EMemTableError("Table must be closed for this operation.");
    // The setting lives in the store, so a table that merely shares one may not change it.
    if (attachedTo_) throw EMemTableError("Table is attached to another table.");
    common_->SetStandalone(v);
}

// Works in two steps: leave the present source for a fresh store of its own, then join the new
// one. Null stops after the first step, and setting the same value again does nothing, not even
// close the table.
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
    // Attachments are one level deep: the source must own its store.
    if (value->attachedTo_)
        throw EMemTableError("Cant attach to another table which itself is an attachment.");
    // Removed while the index set that lists it still exists; DeleteIndex does not free it, hence
    // the separate delete.
    if (defaultSortIndex_) {
        indexes_->DeleteIndex(defaultSortIndex_);
        delete defaultSortIndex_;
        defaultSortIndex_ = nullptr;
    }
    // The old store is kept until attaching has worked, so a failure can put it back.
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
    // InternalOpen copies the definitions again, so changes made to the source before then are
    // picked up.
    FieldDefs().Assign(value->FieldDefs());
}

void TvekCustomMemTable::Progress(int percent, TvekProgressCode code) {
    // Each code is a bit position in ProgressFlags: a code of 3 is reported when the bit worth 8
    // is set.
    if (OnProgress && (ProgressFlags & (1u << code))) OnProgress(*this, percent, code);
}
