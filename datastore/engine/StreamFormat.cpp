/*
 * Frames a save or a load of a table and decides which fields take part. A save chooses its work
 * stream and builds saveMap_ from the flags, lets SaveDef and SaveData write, and leaves
 * compression and the table's restoration to AfterSave. A load decompresses first, then builds
 * loadMap_ once before LoadDef and again after it, since a definition read from the stream can
 * change the fields. The Before steps keep the table's settings in members that the After steps
 * put back, so both must get the same table, with a target stream set beforehand. The last
 * functions limit what a load may consume.
 */
#include "datastore/engine/StreamFormat.h"

#include <algorithm>

#include "datastore/engine/StreamFormatErrors.h"
#include "platform/base/Format.h"
#include "platform/base/SysUtils.h"

// Only the flags travel: the event handlers, the target stream, the field maps and the state of a
// running operation stay as they are in this object.
void TvekCustomStreamFormat::Assign(const TvekCustomStreamFormat& source) {
    sfData = source.sfData;
    sfCalculated = source.sfCalculated;
    sfLookup = source.sfLookup;
    sfNonVisible = source.sfNonVisible;
    sfBlobs = source.sfBlobs;
    sfDef = source.sfDef;
    sfIndexDef = source.sfIndexDef;
    sfFiltered = source.sfFiltered;
    sfIgnoreRange = source.sfIgnoreRange;
    sfIgnoreMasterDetail = source.sfIgnoreMasterDetail;
    sfDeltas = source.sfDeltas;
    sfDontFilterDeltas = source.sfDontFilterDeltas;
    sfAppend = source.sfAppend;
    sfFieldKind = source.sfFieldKind;
    sfFromStart = source.sfFromStart;
}

// The map has one entry per table field, holding the field's own number when it is saved and -1
// when it is left out, so entries stay aligned with field numbers.
void TvekCustomStreamFormat::DetermineSaveFields(TvekFormatTable& table) {
    const int count = table.FieldCount();
    saveMap_.assign(static_cast<std::size_t>(count), -1);
    for (int i = 0; i < count; ++i) {
        const TvekFormatField f = table.Field(i);
        int& entry = saveMap_[static_cast<std::size_t>(i)];
        if (FieldTypeNo::IsBlob(f.DataType)) {
            if (!sfBlobs.Contains(sfSaveBlobs)) continue;
            entry = i;
        }
        switch (f.Kind) {
            case FieldKindNo::Data:
            case FieldKindNo::InternalCalc:
                if (sfData.Contains(sfSaveData)) entry = i;
                break;
            case FieldKindNo::Calculated:
                if (sfCalculated.Contains(sfSaveCalculated)) entry = i;
                break;
            case FieldKindNo::Lookup:
                if (sfLookup.Contains(sfSaveLookup)) entry = i;
                break;
            default:
                entry = -1;
        }
        // Tested after the kind, so a hidden field is dropped even when the flag for its kind
        // would save it.
        if (!f.Visible && !sfNonVisible.Contains(sfSaveNonVisible)) entry = -1;
    }
}

void TvekCustomStreamFormat::BeforeSave(TvekFormatTable& table) {
    // Set before the table is touched, so that AfterSave still does its work when a later line
    // here raises.
    saving_ = true;
    table.DisableControls();
    table.LockStore();
    table.SetTableState(TvekFormatTable::State::Save);
    table.Progress(0, false);

    // The three settings are read before any of them is switched off, because AfterSave turns back
    // on exactly those that were on here.
    wasFiltered_ = table.Filtered();
    wasRangeActive_ = table.RangeActive();
    wasMasterDetail_ = table.MasterDetailFiltering();
    if (wasFiltered_ && sfFiltered.Contains(sfSaveFiltered)) table.SetFiltered(false);
    if (wasMasterDetail_ && sfIgnoreMasterDetail.Contains(sfSaveIgnoreMasterDetail)) {
        table.SetMasterDetailFiltering(false);
    }
    if (wasRangeActive_ && sfIgnoreRange.Contains(sfSaveIgnoreRange)) table.SetRangeActive(false);

    if (OnCompress) {
        ownedWork_ = std::make_unique<TMemoryStream>();
        work_ = ownedWork_.get();
    } else {
        work_ = target_;
    }
    // Append wins when both flags are set. Insert alone keeps the stream's current position and
    // contents; with neither flag the old contents are discarded.
    if (sfAppend.Contains(sfSaveAppend)) {
        work_->Seek(0, TSeekOrigin::soEnd);
    } else if (!sfAppend.Contains(sfSaveInsert)) {
        work_->SetSize(0);
        work_->SetPosition(0);
    }
    DetermineSaveFields(table);
}

// OnBeforeSave fires after BeforeSave has built the save map, so changing field flags in it does
// not alter that map. OnAfterSave is skipped when a step raises, and with OnCompress set it fires
// before the target has received the compressed bytes.
void TvekCustomStreamFormat::Save(TvekFormatTable& table) {
    if (OnBeforeSave) OnBeforeSave(*this);
    SaveDef(table);
    SaveData(table);
    if (OnAfterSave) OnAfterSave(*this);
}

void TvekCustomStreamFormat::AfterSave(TvekFormatTable& table) {
    if (!saving_) return;
    saving_ = false;
    // Everything below runs even when the compression handler fails; its error then passes on.
    std::exception_ptr failure;
    if (OnCompress && work_ != nullptr && work_ != target_) {
        try {
            // Writing left the memory stream at its end; the handler has to read from the start.
            work_->SetPosition(0);
            OnCompress(table, *work_, *target_);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    ownedWork_.reset();
    work_ = nullptr;
    if (wasMasterDetail_) table.SetMasterDetailFiltering(true);
    if (wasRangeActive_) table.SetRangeActive(true);
    if (wasFiltered_) table.SetFiltered(true);
    table.SetTableState(TvekFormatTable::State::Browse);
    table.Progress(100, false);
    table.UnlockStore();
    table.EnableControls();
    if (failure) std::rethrow_exception(failure);
}

// Names the stream's columns by display label, or by field name where the label is empty. It
// appends to the list, which the caller passes in empty.
void TvekCustomStreamFormat::DetermineLoadFieldIDs(TvekFormatTable& table,
                                                   std::vector<std::string>& ids,
                                                   TvekDetermineLoadFieldsSituation) {
    const int count = table.FieldCount();
    for (int i = 0; i < count; ++i) {
        TvekFormatField f = table.Field(i);
        ids.push_back(f.DisplayLabel.empty() ? f.Name : f.DisplayLabel);
    }
}

// Leaves the entry at the -1 it came with, so without an override no column is matched to a field.
void TvekCustomStreamFormat::DetermineLoadFieldIndex(TvekFormatTable&, const std::string&,
                                                     TvekDetermineLoadFieldsSituation, int&, int,
                                                     int) {}

// Entry i stands for column i of the stream and holds the table field that receives it, or -1 when
// the column has no destination. With ids A, B, C and overridden matches 2, -1, 7 on a table of
// five fields, the map becomes 2, -1, -1, as 7 is out of range.
void TvekCustomStreamFormat::DetermineLoadFields(TvekFormatTable& table,
                                                 TvekDetermineLoadFieldsSituation situation) {
    std::vector<std::string> ids;
    DetermineLoadFieldIDs(table, ids, situation);
    const int count = static_cast<int>(ids.size());
    loadMap_.assign(ids.size(), -1);
    const int fieldCount = table.FieldCount();
    for (int i = 0; i < count; ++i) {
        int entry = -1;
        DetermineLoadFieldIndex(table, ids[static_cast<std::size_t>(i)], situation, entry, i,
                                count);
        if (entry >= 0) {
            if (entry >= fieldCount) {
                entry = -1;
            } else {
                const TvekFormatField f = table.Field(entry);
                bool ok;
                switch (f.Kind) {
                    case FieldKindNo::Data:
                    case FieldKindNo::InternalCalc:
                        ok = sfData.Contains(sfLoadData);
                        break;
                    case FieldKindNo::Calculated:
                        ok = sfCalculated.Contains(sfLoadCalculated);
                        break;
                    case FieldKindNo::Lookup:
                        ok = sfLookup.Contains(sfLoadLookup);
                        break;
                    default:
                        ok = false;
                }
                // The kind decides first and these two tests can only withdraw permission: a
                // hidden lookup blob needs the lookup, blob and non-visible load flags together.
                if (FieldTypeNo::IsBlob(f.DataType) && !sfBlobs.Contains(sfLoadBlobs)) ok = false;
                if (!f.Visible && !sfNonVisible.Contains(sfLoadNonVisible)) ok = false;
                if (!ok) entry = -1;
            }
        }
        loadMap_[static_cast<std::size_t>(i)] = entry;
    }
}

void TvekCustomStreamFormat::BeforeLoad(TvekFormatTable& table) {
    loading_ = true;
    table.DisableControls();
    table.LockStore();
    table.SetTableState(TvekFormatTable::State::Load);
    // Both settings must be read before they are switched off below, or AfterLoad would restore
    // the suspended values.
    wasPersistent_ = table.Persistent();
    wasEnableIndexes_ = table.EnableIndexes();
    table.SetPersistent(false);
    table.SetEnableIndexes(false);
    table.SetInternalCopying(true);
    table.SetIgnoreAutoIncPopulation(true);
    rememberedRow_ = false;
    if (table.AutoReposition() && table.IsOpen()) {
        table.RememberCurrentRow();
        rememberedRow_ = true;
    }
    table.Progress(0, true);
    if (OnDeCompress) {
        ownedWork_ = std::make_unique<TMemoryStream>();
        work_ = ownedWork_.get();
        if (sfFromStart.Contains(sfLoadFromStart)) target_->SetPosition(0);
        OnDeCompress(table, *target_, *work_);
        // The handler leaves the memory stream at the end of what it wrote, so it is rewound
        // whatever sfFromStart says.
        work_->SetPosition(0);
    } else {
        work_ = target_;
        if (sfFromStart.Contains(sfLoadFromStart)) work_->SetPosition(0);
    }
    DetermineLoadFields(table, TvekDetermineLoadFieldsSituation::dlfBeforeLoad);
}

void TvekCustomStreamFormat::Load(TvekFormatTable& table) {
    if (OnBeforeLoad) OnBeforeLoad(*this);
    LoadDef(table);
    // Repeated against the fields as LoadDef left them. Flags changed in OnBeforeLoad therefore
    // count for the map that LoadData uses.
    DetermineLoadFields(table, TvekDetermineLoadFieldsSituation::dlfAfterLoadDef);
    // Raised only when there are no columns at all; a map filled with -1 passes.
    if (loadMap_.empty()) throw EMemTableError("Couldnt determine field count for load.");
    LoadData(table);
    if (OnAfterLoad) OnAfterLoad(*this);
}

void TvekCustomStreamFormat::AfterLoad(TvekFormatTable& table) {
    if (!loading_) return;
    loading_ = false;
    table.SetPersistent(wasPersistent_);
    // Has to precede the rebuild below, which should run with the caller's own index setting.
    table.SetEnableIndexes(wasEnableIndexes_);
    table.SetInternalCopying(false);
    table.SetIgnoreAutoIncPopulation(false);
    ownedWork_.reset();
    work_ = nullptr;
    std::exception_ptr failure;
    // The error is held back so that the store is unlocked and the controls come back on before it
    // is passed to the caller.
    try {
        if (table.IsOpen()) table.RebuildAllIndexes();
    } catch (...) {
        failure = std::current_exception();  // a unique index refusing the rows that arrived
    }
    table.UnlockStore();
    if (table.IsOpen()) {
        if (rememberedRow_) {
            table.GoToRememberedRowOrFirst();
        } else {
            table.First();
        }
    }
    rememberedRow_ = false;
    table.EnableControls();
    table.Progress(100, true);
    table.SetTableState(TvekFormatTable::State::Browse);
    if (table.IsOpen()) table.AfterLoadRefresh();
    if (failure) std::rethrow_exception(failure);
}

std::int64_t TvekCustomStreamFormat::LoadBudget(std::int64_t streamSize) {
    constexpr std::int64_t kFloor = std::int64_t{16} << 20;
    constexpr std::int64_t kCeiling = std::int64_t{1} << 30;
    // Comparing before multiplying keeps the product from overflowing. A stream of 10,000 bytes
    // gives 10,240,000, which is raised to the floor of 16,777,216; 100,000 bytes give
    // 102,400,000; anything above 1,048,576 bytes gets the ceiling.
    if (streamSize > kCeiling / 1024) return kCeiling;
    return std::max(kFloor, streamSize * 1024);
}

void TvekCustomStreamFormat::LoadBudgetExceeded() {
    throw EReadError("The table's rows need more memory than the size of its file allows");
}

// BeginIndexDefs must run before each load's first call, or names from the previous load would be
// taken for repeats. The field limit is checked first, so even a repeated name raises when its
// list is too long: 255 separators, meaning 256 fields, pass and 256 separators do not.
bool TvekCustomStreamFormat::AcceptIndexDef(const TvekFormatIndexDef& def) {
    // Counted before the list is split: a list repeating one field 200,000 times costs only
    // this scan.
    if (std::count(def.Fields.begin(), def.Fields.end(), ';') >= kMaxIndexFields)
        throw EReadError(Format("Index %s names too many fields", {def.Name}));
    // Names are compared in upper case, so ByName and BYNAME are one index. Repeats return here
    // and do not count towards the limit, which the 257th distinct name exceeds.
    if (!indexNames_.insert(UpperCase(def.Name)).second) return false;
    if (static_cast<int>(indexNames_.size()) > kMaxIndexDefs)
        throw EReadError("Too many index definitions");
    return true;
}
