/*
 * Lets a stream format read and write the fields, index definitions and rows of an in-memory table
 * without knowing its record layout. A save picks a row with SelectSaveRow, can step to an older
 * version with SelectVersion, and reads values through the getters. A load calls BeginLoadRows,
 * then for each row NewRow, the setters and CommitRow, with NewOlderVersion in between for a row
 * that has a history. Getters and setters both work on version_, while pending_ owns the row being
 * built until the store takes it. SaveTable and LoadTable wrap a table in this adapter for one run
 * of a format.
 */
#include "datastore/engine/StreamFormatTable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "datastore/engine/StreamFormatIO.h"
#include "platform/base/DateTime.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DBErrors.h"

namespace {

constexpr double kMSecsPerDay = 86400000.0;

std::int32_t ReadI32(const std::uint8_t* p) {
    std::int32_t v;
    // A value in a row follows a one-byte flag, so its address need not be aligned; memcpy reads
    // it correctly anyway.
    std::memcpy(&v, p, 4);
    return v;
}

double ReadF64(const std::uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// Shows `row` to the table's fields for the life of the object: an event of a save or a load
// reads (and may change) the row being written or read, not the cursor's row.
class ShownRow {
public:
    ShownRow(TvekCustomMemTable& table, TvekRecord* row)
        : table_(table), old_(table.SetOverrideRow(row)) {}
    // Restores the row shown before rather than none, so nested uses unwind in order, and does so
    // even when an event handler throws.
    ~ShownRow() { table_.SetOverrideRow(old_); }
    ShownRow(const ShownRow&) = delete;
    ShownRow& operator=(const ShownRow&) = delete;

private:
    TvekCustomMemTable& table_;
    TvekRecord* old_;
};

}  // namespace

// A load that stopped in mid-row still owns that row, so it is freed here. The table holds a
// pointer to loadKeys_, which dies with this object, so the pointer has to be withdrawn first.
TvekMemTableFormatAccess::~TvekMemTableFormatAccess() {
    DiscardRow();
    if (loadKeys_) t_.SetLoadKeys(nullptr);
}

void TvekMemTableFormatAccess::SetTableState(State state) {
    switch (state) {
        case State::Browse:
            t_.SetTableState(TvekState::mtstBrowse);
            break;
        case State::Load:
            t_.SetTableState(TvekState::mtstLoad);
            break;
        case State::Save:
            t_.SetTableState(TvekState::mtstSave);
            break;
    }
}

void TvekMemTableFormatAccess::RememberCurrentRow() {
    // With no current row the flag stays false, and GoToRememberedRowOrFirst then goes to the
    // first row.
    haveBookmark_ = false;
    if (t_.Active() && !t_.IsEmpty()) {
        bookmark_ = t_.GetBookmark();
        haveBookmark_ = true;
    }
}

void TvekMemTableFormatAccess::GoToRememberedRowOrFirst() {
    // A load may have removed the bookmarked row, so the bookmark is checked before use. It serves
    // once: the flag is cleared either way.
    if (haveBookmark_ && t_.BookmarkValid(bookmark_)) {
        t_.GotoBookmark(bookmark_);
    } else {
        t_.First();
    }
    haveBookmark_ = false;
}

void TvekMemTableFormatAccess::RebuildAllIndexes() {
    // A table alone in its store whose indexes were just rebuilt from the file's definitions
    // needs no second sort.
    if (indexesFresh_ && t_.GetAttachCount() <= 1) return;
    // RebuildIndexesFromDefs sorts only this table's indexes, so when other tables share the
    // store, the whole store is marked and sorted here even after that call.
    t_.Common()->MarkIndexesDirty();
    t_.Common()->RebuildIndexes();
}

void TvekMemTableFormatAccess::AfterLoadRefresh() {
    if (t_.AutoUpdateFieldVariables()) t_.UpdateFieldVariables();
    t_.RefreshBuffers();
}

// Type and kind leave as plain integers and AddField casts them back, so the numeric values of
// both enumerations are part of what a format sees.
TvekFormatField TvekMemTableFormatAccess::Field(int field) {
    const TField* f = F(field);
    TvekFormatField out;
    out.Name = f->FieldName();
    out.DataType = static_cast<int>(f->DataType());
    out.Size = f->Size();
    out.DisplayLabel = f->DisplayLabelRaw();
    out.EditMask = f->EditMask;
    out.DisplayWidth = f->DisplayWidth();
    out.Required = f->Required;
    out.ReadOnly = f->ReadOnly;
    out.Visible = f->Visible;
    out.Kind = static_cast<int>(f->FieldKind());
    return out;
}

void TvekMemTableFormatAccess::ClearStructure() {
    t_.Close();
    t_.FieldDefs().Clear();
    t_.DeleteTable();
    // Makes the next Open drop the index definitions that do not fit the new fields.
    structureReplaced_ = true;
}

void TvekMemTableFormatAccess::Open() {
    if (structureReplaced_) {
        // The table's own index definitions may name fields the file's structure lacks; they
        // cannot be built on it (the file's index definitions, when it has any, replace them
        // all afterwards), so they go before the table opens on the new fields.
        TIndexDefs& defs = t_.IndexDefs();
        // Runs backwards because Delete moves later definitions down; those have been examined
        // already.
        for (int i = defs.Count() - 1; i >= 0; --i) {
            for (const std::string& part : SplitFieldNames(defs[i].Fields)) {
                // A part may carry a suffix after a colon: "City:x" is looked up as "City".
                // Without a colon, find returns npos and substr keeps the whole part.
                const std::string name = Trim(part.substr(0, part.find(':')));
                if (!name.empty() && t_.FieldDefs().Find(name) == nullptr) {
                    defs.Delete(i);
                    // The definition is gone and i may now name another one, so its remaining
                    // parts must not be tested.
                    break;
                }
            }
        }
        structureReplaced_ = false;
    }
    t_.Open();
}

void TvekMemTableFormatAccess::AddField(const TvekFormatField& field) {
    // Tested before anything is added, so a duplicate name leaves the definitions unchanged.
    if (t_.FieldDefs().Find(field.Name) != nullptr) {
        DatabaseErrorFmt(DBText::DuplicateFieldName, {field.Name});
    }
    TFieldDef& def = t_.FieldDefs().Add(field.Name, static_cast<TFieldType>(field.DataType),
                                        field.Size, field.Required);
    // The definition takes only name, type, size and the required flag; everything else has to be
    // set on the field made from it.
    TField* f = def.CreateField(t_);
    f->SetFieldKind(static_cast<TFieldKind>(field.Kind));
    f->SetDisplayLabel(field.DisplayLabel);
    f->EditMask = field.EditMask;
    f->ReadOnly = field.ReadOnly;
    f->SetDisplayWidth(field.DisplayWidth);
    f->Visible = field.Visible;
}

TvekFormatIndexDef TvekMemTableFormatAccess::IndexDef(int index) {
    const TIndexDef& d = t_.IndexDefs()[index];
    TvekFormatIndexDef out;
    out.Name = d.Name;
    out.Fields = d.Fields;
    // Three option bits are unpacked into flags here, and AddIndexDef packs the same three again.
    out.Descending = (d.Options & ixDescending) != 0;
    out.CaseInsensitive = (d.Options & ixCaseInsensitive) != 0;
    out.Unique = (d.Options & ixUnique) != 0;
    return out;
}

void TvekMemTableFormatAccess::ClearIndexDefs() {
    // Drops the built indexes along with their definitions, so what is built later comes from the
    // definitions added after this call.
    t_.DestroyIndexes();
    t_.IndexDefs().Clear();
}

void TvekMemTableFormatAccess::AddIndexDef(const TvekFormatIndexDef& def) {
    TIndexOptions options = 0;
    if (def.Descending) options |= ixDescending;
    if (def.CaseInsensitive) options |= ixCaseInsensitive;
    if (def.Unique) options |= ixUnique;
    t_.IndexDefs().Add(def.Name, def.Fields, options);
}

void TvekMemTableFormatAccess::RebuildIndexesFromDefs() {
    if (!t_.Active()) return;  // opening builds them
    // Every index of the table sorted once over the rows that arrived.
    t_.GetIndexes()->MarkAllDirty();
    t_.UpdateIndexes();
    // Set only after the sort has returned: if UpdateIndexes throws, RebuildAllIndexes will still
    // do its full work.
    indexesFresh_ = true;
}

// Pass the same usingIndex here and to SelectSaveRow, because i counts in index order in one case
// and in store order in the other. Without a current index both fall back to the store.
int TvekMemTableFormatAccess::SaveRowCount(bool usingIndex) {
    if (usingIndex && t_.CurrentIndex() != nullptr) return t_.CurrentIndex()->Count();
    return t_.Common()->RecordCount();
}

// Returns false when position i yields no row; version_ is then null, and neither the getters nor
// the version methods may be called.
bool TvekMemTableFormatAccess::SelectSaveRow(int i, bool usingIndex) {
    if (usingIndex && t_.CurrentIndex() != nullptr) {
        TvekIndex* index = t_.CurrentIndex();
        selected_ = index->Get(i);
        // In index order each row is elsewhere in memory: asking for one a few rows ahead
        // hides most of the wait for it. Only the lines the save reads are asked for: a row
        // may hold kilobytes of mostly empty text (an index's note of 2,048 characters).
        constexpr int kAhead = 24;
        // For the last 24 rows this position lies past the end; the loop counts on Get answering
        // null there and then asks for nothing.
        if (const TvekRecord* ahead = index->Get(i + kAhead)) {
            // Planned once, at the first row that needs it, and reused for the rows after it, so
            // the field layout must stay the same during the save.
            if (saveLines_.empty()) PlanSaveLines();
            __builtin_prefetch(ahead);
            for (const auto& [from, to] : saveLines_) {
                for (int at = from; at < to; at += 64) __builtin_prefetch(ahead->Data + at);
                // Steps of 64 can miss the last line of a range that does not start on a line
                // boundary: for 60 to 130 the loop asks for 60 and 124, and this adds 129.
                __builtin_prefetch(ahead->Data + to - 1);
            }
        }
    } else {
        selected_ = t_.Common()->Record(i);
    }
    // The getters start on the row itself; SelectVersion moves them to an older version.
    version_ = selected_;
    return selected_ != nullptr;
}

void TvekMemTableFormatAccess::PlanSaveLines() {
    // A value's slot: its null flag and its first bytes (a text rarely fills its width).
    constexpr int kRead = 1 + 64;
    std::vector<std::pair<int, int>> slots;
    for (const DirectField& d : DirectFields())
        if (d.Kind != DirectKind::None)
            slots.emplace_back(d.Offset, d.Offset + std::min(1 + d.Width, kRead));
    // Fields kept out of line (or no field in place at all): the whole data area.
    if (slots.size() != static_cast<std::size_t>(t_.Fields().Count()))
        slots.emplace_back(0, std::max(1, t_.Common()->StoredDataSize()));
    std::sort(slots.begin(), slots.end());
    for (const auto& s : slots) {
        // Ranges at most 64 bytes apart are joined: 10 to 15 and 70 to 135 become 10 to 135, since
        // 70 is not above 79. This needs the sorted order. The max keeps a long range from
        // shrinking when a shorter one lies inside it.
        if (!saveLines_.empty() && s.first <= saveLines_.back().second + 64)
            saveLines_.back().second = std::max(saveLines_.back().second, s.second);
        else
            saveLines_.push_back(s);
    }
}

// The event sees the newest version of the row, whatever version_ points to. Without a handler the
// row is accepted.
bool TvekMemTableFormatAccess::FireSaveRecord() {
    bool accept = true;
    if (t_.OnSaveRecord) {
        ShownRow shown(t_, selected_);
        t_.OnSaveRecord(t_, accept);
    }
    return accept;
}

int TvekMemTableFormatAccess::VersionCount() {
    // The row itself counts, so a row without history gives 1 and valid version numbers run from 0
    // to the result minus 1.
    int n = 1;
    for (const TvekRecord* r = selected_->PrevRecordVersion; r != nullptr; r = r->PrevRecordVersion)
        ++n;
    return n;
}

void TvekMemTableFormatAccess::SelectVersion(int version) {
    // Starts again from the row at each call: 0 is the row itself, 2 follows two links, and a
    // number beyond the chain stops at the oldest version.
    version_ = selected_;
    for (int v = 0; v < version && version_->PrevRecordVersion != nullptr; ++v) {
        version_ = version_->PrevRecordVersion;
    }
}

void TvekMemTableFormatAccess::FireSaveField(int field) {
    if (!t_.OnSaveField) return;
    // Shows the version being written, so the handler's view of the fields matches what the
    // getters return.
    ShownRow shown(t_, version_);
    t_.OnSaveField(t_, field, F(field));
}

std::int32_t TvekMemTableFormatAccess::GetInteger(int field) {
    const TField* f = F(field);
    const std::uint8_t* p = t_.RowFieldValue(version_, f);
    switch (f->DataType()) {
        // Sixteen-bit values are read as two bytes, since four would reach into what follows in
        // the row. Each type is widened by its own sign rule: the bytes FF FF give -1 here and
        // 65535 for ftWord.
        case ftSmallint: {
            std::int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case ftWord: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default:
            return ReadI32(p);
    }
}

bool TvekMemTableFormatAccess::GetBoolean(int field) {
    std::uint16_t v;
    std::memcpy(&v, t_.RowFieldValue(version_, F(field)), 2);
    return v != 0;
}

double TvekMemTableFormatAccess::GetFloat(int field) {
    const TField* f = F(field);
    const std::uint8_t* p = t_.RowFieldValue(version_, f);
    switch (f->DataType()) {
        case ftDate:
            // The row stores the day number of a time stamp; taking off DateDelta gives the
            // TDateTime day, so a stored DateDelta + 2 reads as 2.0.
            return static_cast<double>(ReadI32(p) - DateDelta);
        case ftTime:
            // Milliseconds since midnight become a fraction of a day: 43,200,000 gives 0.5, which
            // is noon.
            return ReadI32(p) / kMSecsPerDay;
        case ftDateTime:
            return TimeStampToDateTime(MSecsToTimeStamp(ReadF64(p)));
        case ftBCD:
            return t_.RowFieldAsVariant(version_, f).ToDouble();
        default:
            return ReadF64(p);
    }
}

void TvekMemTableFormatAccess::GetString(int field, std::string& out) {
    const TField* f = F(field);
    const std::uint8_t* p = f->IsBlob() ? nullptr : t_.RowFieldValue(version_, f);
    if (p == nullptr) {
        // Blobs, and strings or bytes the store keeps out of line.
        out = t_.RowFieldBytes(version_, f);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(std::max(0, f->Size()));
    switch (f->DataType()) {
        case ftString:
            out.assign(reinterpret_cast<const char*>(p),
                       strnlen(reinterpret_cast<const char*>(p), size));
            return;
        // A two-byte length comes before the data; a length above the field's size is cut to that
        // size.
        case ftVarBytes: {
            std::uint16_t n;
            std::memcpy(&n, p, 2);
            out.assign(reinterpret_cast<const char*>(p + 2), std::min<std::size_t>(n, size));
            return;
        }
        default:
            // Fixed-size bytes come back at full size, including the zeros SetString added to a
            // shorter value.
            out.assign(reinterpret_cast<const char*>(p), size);
    }
}

void TvekMemTableFormatAccess::SetCapacity(std::int64_t rows) {
    // Limited before the cast to int: a request for 3,000,000,000 rows becomes 1,073,741,823
    // instead of overflowing.
    t_.SetCapacity(static_cast<int>(std::min<std::int64_t>(rows, INT_MAX / 2)));
    // The argument is the total, while the keys cover only arriving rows: 1000 with 400 already
    // stored reserves 600. The test also keeps a negative difference from turning into a huge
    // unsigned number. BeginLoadRows must have run first for the keys to exist.
    if (loadKeys_ && rows > StoreRowCount())
        loadKeys_->Reserve(static_cast<std::size_t>(rows - StoreRowCount()));
}

void TvekMemTableFormatAccess::BeginLoadRows() {
    t_.ResetAutoInc();
    TvekCommon* c = t_.Common();
    plan_.assign(static_cast<std::size_t>(t_.Fields().Count()), LoadSlot{});
    for (int i = 0; i < t_.Fields().Count(); ++i) {
        const TField* f = F(i);
        const int no = f->FieldNo();
        // A field without a fixed place in the record keeps an empty slot entry; its values take
        // the setters' slower way through the table.
        if (no <= 0 || no > c->FieldCount() || c->FieldIsVarLength(f)) continue;
        LoadSlot& s = plan_[static_cast<std::size_t>(i)];
        s.offset = c->FieldOffset(no);
        s.width = f->DataSize();
        s.type = f->DataType();
    }

    // An event handler can act on the table between rows, so the key columns and the saving on
    // index notices in CommitRow are kept for loads without these events.
    quietLoad_ = !t_.OnProgress && !t_.OnLoadRecord && !t_.OnLoadField;
    alone_ = t_.GetAttachCount() <= 1;
    indexesTold_ = false;
    // The table must let go of the old keys before reset destroys them.
    if (loadKeys_) t_.SetLoadKeys(nullptr);
    loadKeys_.reset();
    if (!quietLoad_) return;
    // A column of keys for the first field of every index the rebuild after the load sorts:
    // the table's indexes and those its definitions (perhaps just read from the file) make.
    TvekLoadKeys keys(c);
    TvekIndexes* indexes = t_.GetIndexes();
    for (int i = 0; i < indexes->Count(); ++i) keys.AddColumn(*indexes->GetIndex(i));
    const TIndexDefs& defs = t_.IndexDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        const TIndexDef& def = defs[i];
        // Indexes that already exist had their column added by the loop above, and a definition
        // without fields has nothing to take a key from.
        if (def.Fields.empty() || indexes->Get(def.Name) != nullptr) continue;
        try {
            // This index lives only inside the try block and serves to describe the sort order to
            // AddColumn.
            const TvekIndex planned(def.Name, &t_, def.Fields,
                                    IndexOptions2CompareOptions(def.Options),
                                    TvekIndexType::mtitSorted, false);
            keys.AddColumn(planned);
        } catch (...) {
            // A definition that makes no index is the rebuild's to report.
        }
    }
    if (keys.Empty()) return;
    // Moved to its final place before the table gets the address, which stays in use until
    // SetLoadKeys(nullptr).
    loadKeys_.emplace(std::move(keys));
    t_.SetLoadKeys(&*loadKeys_);
}

std::vector<TvekFormatTable::DirectField> TvekMemTableFormatAccess::DirectFields() {
    TvekCommon* c = t_.Common();
    // One entry per table field, in field order. An entry left at its default tells the caller to
    // use the getters and setters for that field.
    std::vector<DirectField> out(static_cast<std::size_t>(t_.Fields().Count()));
    for (int i = 0; i < t_.Fields().Count(); ++i) {
        const TField* f = F(i);
        const int no = f->FieldNo();
        if (no <= 0 || no > c->FieldCount() || c->FieldIsVarLength(f)) continue;
        const int width = f->DataSize();
        DirectKind kind = DirectKind::None;
        int expected = width;
        switch (f->DataType()) {
            case ftInteger:
            case ftAutoInc:
                kind = DirectKind::Int32;
                expected = 4;
                break;
            case ftSmallint:
                kind = DirectKind::Int16;
                expected = 2;
                break;
            case ftWord:
                kind = DirectKind::UInt16;
                expected = 2;
                break;
            case ftBoolean:
                kind = DirectKind::Bool16;
                expected = 2;
                break;
            case ftFloat:
                kind = DirectKind::Float64;
                expected = 8;
                break;
            case ftCurrency:
                kind = DirectKind::Currency64;
                expected = 8;
                break;
            case ftDate:
                kind = DirectKind::Date32;
                expected = 4;
                break;
            case ftTime:
                kind = DirectKind::Time32;
                expected = 4;
                break;
            case ftDateTime:
                kind = DirectKind::DateTime64;
                expected = 8;
                break;
            case ftString:
                // The text's limit is the field's size, one below the width.
                if (width > 0 && f->Size() == width - 1) kind = DirectKind::String;
                break;
            default:
                break;
        }
        // A direct kind promises an exact byte width, so a field whose stored width differs is
        // left to the getters and setters, as are types without a kind, such as ftBCD.
        if (kind == DirectKind::None || width != expected) continue;
        out[static_cast<std::size_t>(i)] = DirectField{kind, c->FieldOffset(no), width};
    }
    return out;
}

void TvekMemTableFormatAccess::NewRow() {
    // A row begun but not committed is dropped here, so at most one row is pending at a time.
    DiscardRow();
    pending_ = t_.NewLoadRow();
    version_ = pending_;
}

void TvekMemTableFormatAccess::NewOlderVersion() {
    // The version read last is the chain's end: no walk from the row per version.
    TvekRecord* last = version_ != nullptr ? version_ : pending_;
    while (last->PrevRecordVersion != nullptr) last = last->PrevRecordVersion;
    TvekRecord* older = t_.NewLoadRow();
    // Linked at once, so DiscardRow frees it together with the pending row. Versions must arrive
    // from newest to oldest, after NewRow, and the setters now write to this one.
    last->PrevRecordVersion = older;
    version_ = older;
}

void TvekMemTableFormatAccess::SetInteger(int field, std::int32_t value) {
    TFieldType type;
    int width;
    if (std::uint8_t* slot = DirectSlot(field, type, width)) {
        if (type == ftInteger || type == ftAutoInc) {
            std::memcpy(slot + 1, &value, 4);
            // Nothing else writes the flag byte on the direct path, so it has to be set together
            // with the value.
            slot[0] = 2;
            return;
        }
    }
    const TField* f = F(field);
    switch (f->DataType()) {
        case ftSmallint: {
            const auto v = static_cast<std::int16_t>(value);
            t_.SetRowFieldValue(version_, f, &v);
            return;
        }
        case ftWord: {
            // Only the low 16 bits are kept, so 70000 is stored as 4464.
            const auto v = static_cast<std::uint16_t>(value);
            t_.SetRowFieldValue(version_, f, &v);
            return;
        }
        default:
            t_.SetRowFieldValue(version_, f, &value);
    }
}

void TvekMemTableFormatAccess::SetBoolean(int field, bool value) {
    const std::uint16_t v = value ? 1 : 0;
    TFieldType type;
    int width;
    if (std::uint8_t* slot = DirectSlot(field, type, width)) {
        // The direct write is used only where the slot is exactly as wide as the 16-bit value;
        // otherwise the table places it.
        if (width == 2) {
            std::memcpy(slot + 1, &v, 2);
            slot[0] = 2;
            return;
        }
    }
    t_.SetRowFieldValue(version_, F(field), &v);
}

void TvekMemTableFormatAccess::SetFloat(int field, double value) {
    TFieldType type;
    int width;
    if (std::uint8_t* slot = DirectSlot(field, type, width)) {
        if (type == ftFloat || type == ftCurrency) {
            std::memcpy(slot + 1, &value, 8);
            slot[0] = 2;
            return;
        }
        if (type == ftDate) {
            // The time of day is dropped: 45000.75 is stored as day 45000 + DateDelta, which
            // GetFloat returns as 45000.0.
            const std::int32_t day = DateTimeToTimeStamp(value).Date;
            std::memcpy(slot + 1, &day, 4);
            slot[0] = 2;
            return;
        }
    }
    const TField* f = F(field);
    switch (f->DataType()) {
        case ftDate: {
            const std::int32_t day = DateTimeToTimeStamp(value).Date;
            t_.SetRowFieldValue(version_, f, &day);
            return;
        }
        case ftTime: {
            // Only the time of day is kept: 1.25 is stored as 21,600,000 milliseconds, which is
            // six o'clock.
            const std::int32_t ms = DateTimeToTimeStamp(value).Time;
            t_.SetRowFieldValue(version_, f, &ms);
            return;
        }
        case ftDateTime: {
            // Date and time together become one count of milliseconds, which GetFloat turns back
            // through the reverse pair of calls.
            const double ms = TimeStampToMSecs(DateTimeToTimeStamp(value));
            t_.SetRowFieldValue(version_, f, &ms);
            return;
        }
        case ftBCD:
            t_.PopulateField(version_, F(field), Variant(value));
            return;
        default:
            t_.SetRowFieldValue(version_, f, &value);
    }
}

void TvekMemTableFormatAccess::SetCurrencyScaled(int field, std::int64_t scaled) {
    const TField* f = F(field);
    if (f->DataType() == ftBCD) {
        // The scaled amount is the stored value: no second rounding.
        std::uint8_t value[34] = {};
        // The scaled integer fills the first eight bytes of the value and the rest stays zero.
        std::memcpy(value, &scaled, 8);
        t_.SetRowFieldValue(version_, f, value);
        return;
    }
    // The amount arrives multiplied by 10,000, so 123456 stands for 12.3456.
    SetFloat(field, static_cast<double>(scaled) / 10000.0);
}

void TvekMemTableFormatAccess::SetString(int field, std::string_view value) {
    TFieldType type;
    int width;
    if (std::uint8_t* slot = DirectSlot(field, type, width)) {
        if (type == ftString && width > 0) {
            // Flag, text cut to the size, zeros after it (the width counts the closing zero).
            const std::size_t size = static_cast<std::size_t>(width) - 1;
            const std::size_t n = std::min(size, value.size());
            std::memcpy(slot + 1, value.data(), n);
            // With a width of 11 the size is 10: a text of 3 bytes is followed by 8 zeros, one of
            // 14 is cut to 10 and followed by 1. Clearing the whole rest leaves no old bytes
            // behind a shorter text.
            std::memset(slot + 1 + n, 0, size + 1 - n);
            slot[0] = 2;
            return;
        }
    }
    const TField* f = F(field);
    const std::size_t size = static_cast<std::size_t>(std::max(0, f->Size()));
    switch (f->DataType()) {
        case ftString:
            if (!t_.Common()->FieldIsVarLength(f)) {
                // Straight into the row's slot: flag, text cut to the size, zeros after it.
                std::uint8_t* slot = t_.Common()->GetFieldPointer(version_, f);
                // Without a place for the field in this row, the value is dropped and no error is
                // raised.
                if (slot == nullptr) return;
                const std::size_t n = std::min(size, value.size());
                std::memcpy(slot + 1, value.data(), n);
                std::memset(slot + 1 + n, 0, size + 1 - n);
                slot[0] = 2;
                return;
            }
            // One byte more than the size, filled with zeros, so that even a text cut to the full
            // size ends in a zero.
            scratch_.assign(size + 1, '\0');
            std::memcpy(scratch_.data(), value.data(), std::min(size, value.size()));
            t_.SetRowFieldValue(version_, f, scratch_.data());
            return;
        case ftBytes:
            scratch_.assign(size, '\0');
            std::memcpy(scratch_.data(), value.data(), std::min(size, value.size()));
            t_.SetRowFieldValue(version_, f, scratch_.data());
            return;
        case ftVarBytes: {
            const auto n =
                static_cast<std::uint16_t>(std::min<std::size_t>({size, value.size(), 65535}));
            scratch_.assign(size + 2, '\0');
            std::memcpy(scratch_.data(), &n, 2);
            std::memcpy(scratch_.data() + 2, value.data(), n);
            t_.SetRowFieldValue(version_, f, scratch_.data());
            return;
        }
        default:
            t_.SetRowFieldBytes(version_, f, value);
    }
}

void TvekMemTableFormatAccess::SetText(int field, std::string_view text,
                                       const TFormatSettings& fs) {
    const TField* f = F(field);
    const std::string shown(text);
    switch (f->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc: {
            int v = 0;
            // Spaces around a number are ignored, but the error shows the text as it came. A
            // failed conversion throws before the field is touched.
            if (!TryStrToInt(Trim(shown), v)) {
                throw EConvertError(Format(DBText::InvalidIntegerValue, {shown, f->DisplayName()}));
            }
            SetInteger(field, v);
            return;
        }
        case ftFloat:
        case ftCurrency:
        case ftBCD: {
            double v = 0;
            if (!TryStrToFloat(Trim(shown), v, fs)) {
                throw EConvertError(Format(DBText::InvalidFloatValue, {shown, f->DisplayName()}));
            }
            SetFloat(field, v);
            return;
        }
        case ftDate:
        case ftTime:
        case ftDateTime: {
            TDateTime v = 0;
            // Each of the three types has its own parser; the result goes through SetFloat, which
            // keeps only the part the type stores.
            const bool ok = f->DataType() == ftDate   ? TryStrToDate(shown, v, fs)
                            : f->DataType() == ftTime ? TryStrToTime(shown, v, fs)
                                                      : TryStrToDateTime(shown, v, fs);
            if (!ok)
                throw EConvertError(Format(DBText::InvalidDateValue, {shown, f->DisplayName()}));
            SetFloat(field, v);
            return;
        }
        case ftBoolean:
            // Any text but "True", in whatever case, is taken as false without an error; GetText
            // writes exactly "True" or "False".
            SetBoolean(field, SameText(shown, "True"));
            return;
        default:
            SetString(field, text);
    }
}

// The counterpart of SetText: use the same format settings in both directions, or separators and
// date order may not be read back.
std::string TvekMemTableFormatAccess::GetText(int field, const TFormatSettings& fs) {
    const TField* f = F(field);
    switch (f->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            return IntToStr(GetInteger(field));
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            return FloatToStr(GetFloat(field), fs);
        case ftDate:
            return DateToStr(GetFloat(field), fs);
        case ftTime:
            return TimeToStr(GetFloat(field), fs);
        case ftDateTime:
            return DateTimeToStr(GetFloat(field), fs);
        case ftBoolean:
            return GetBoolean(field) ? "True" : "False";
        default:
            GetString(field, scratch_);
            return scratch_;
    }
}

bool TvekMemTableFormatAccess::HasLoadFieldEvent() const {
    return static_cast<bool>(t_.OnLoadField);
}

void TvekMemTableFormatAccess::FireLoadField(int field) {
    if (!t_.OnLoadField) return;
    // The handler sees the version being filled, which the store does not hold yet, so this
    // belongs between NewRow and CommitRow.
    ShownRow shown(t_, version_);
    t_.OnLoadField(t_, field, F(field));
}

bool TvekMemTableFormatAccess::CommitRow() {
    TvekRecord* row = pending_;
    // Given up before the row is handed over, so that a later DiscardRow cannot free a row the
    // store owns.
    pending_ = nullptr;
    version_ = nullptr;
    bool accept = true;
    try {
        if (t_.OnLoadRecord) {
            ShownRow shown(t_, row);
            t_.OnLoadRecord(t_, accept);
        }
    } catch (...) {
        // The row is still ours when the handler throws; putting it back lets DiscardRow free it
        // with all its older versions.
        pending_ = row;
        DiscardRow();
        throw;
    }
    if (!accept) {
        pending_ = row;
        DiscardRow();
        // Tells the caller that OnLoadRecord refused the row, which has been freed and not stored.
        return false;
    }
    // The first row tells the indexes they are stale; while they are off, that stays so to
    // the end of a quiet load, unless another table's indexes take each row.
    const bool tell = !indexesTold_ || !quietLoad_ || !alone_ || t_.EnableIndexes;
    t_.StoreLoadedRow(row, static_cast<TUpdateStatus>(row->UpdateStatus), tell);
    // Set after the store call, so if that throws, the next row still brings the notice.
    indexesTold_ = true;
    // Refused rows have returned above, so the key columns hold entries only for rows that were
    // stored.
    if (loadKeys_) loadKeys_->Add(row);
    return true;
}

void TvekMemTableFormatAccess::DiscardRow() {
    // A row that never reached the store owns its chain of older versions.
    for (TvekRecord* row = pending_; row != nullptr;) {
        TvekRecord* older = row->PrevRecordVersion;
        // The link is read first and then cut, so each record is freed on its own while the loop
        // still knows the next one.
        row->PrevRecordVersion = nullptr;
        t_.FreeLoadRow(row);
        row = older;
    }
    pending_ = nullptr;
    version_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The table drives its formats through these.

void TvekCustomStreamFormat::SaveTable(TvekCustomMemTable& table, TStream& stream) {
    TvekMemTableFormatAccess access(table);
    // This entry point does not check that the table is open, unlike SaveToStreamViaFormat.
    InternalSaveToStreamViaFormat(access, stream, this);
}

void TvekCustomStreamFormat::LoadTable(TvekCustomMemTable& table, TStream& stream) {
    // Lives for this one load: when it ends, even by an exception, the destructor frees a
    // half-read row and takes the key columns from the table.
    TvekMemTableFormatAccess access(table);
    InternalLoadFromStreamViaFormat(access, stream, this);
}
