// A plain table behind the formats' table interface for the format tests and the fuzz target:
// rows of typed values in slots, an order over them, and a record of the switches the
// framework turned, so that tests can check what a save or load did around the format.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "datastore/engine/StreamFormat.h"
#include "datastore/engine/StreamFormatErrors.h"
#include "platform/base/DateTime.h"
#include "platform/base/Numbers.h"

// One value of any field type; the field's DataType decides which member counts. The setters and
// the helpers at the end of the file fill it by position as {null, i, d, s}, so the order of the
// members must not change.
struct FormatTestValue {
    bool null = true;
    std::int64_t i = 0;  // integers, booleans and currency (scaled by 10000)
    double d = 0;        // floats and date-times
    std::string s;       // text and bytes
};

struct FormatTestRow {
    int status = 0;
    std::vector<FormatTestValue> values;
    // Filled on the newest row of a chain; the versions in this list are not expected to carry
    // lists of their own, as VersionCount looks one level deep.
    std::vector<FormatTestRow> older;  // the previous versions, newest first
};

class FormatTestTable : public TvekFormatTable {
public:
    std::vector<TvekFormatField> fields;
    std::vector<TvekFormatIndexDef> indexDefs;
    // An empty optional is a slot without a row. It still counts in StoreRowCount and in a save
    // that does not follow the index, where SelectSaveRow then skips it.
    std::vector<std::optional<FormatTestRow>> slots;
    // The current index: slot numbers in order.
    std::vector<int> order;
    // Consulted just while `filtered` is on; an unset function lets all rows through.
    std::function<bool(const FormatTestRow&)> rowFilter;     // the table's record filter
    std::function<bool(const FormatTestRow&)> onSaveRecord;  // OnSaveRecord
    // Returning false drops the finished row before it gets a slot.
    std::function<bool(const FormatTestRow&)> onLoadRecord;  // OnLoadRecord
    bool open = true;
    bool filtered = false, rangeActive = false, masterDetail = false;
    bool persistent = false, enableIndexes = true, autoReposition = false;
    bool internalCopying = false, ignoreAutoInc = false;
    // The counts start at -1 so that a test can tell "never reported" from a reported zero.
    int saveLimit = -1, loadLimit = -1, saveCount = -1, loadCount = -1;
    bool savedCompletely = false, loadedCompletely = false;
    // The first two go up and down in pairs and are back at 0 after a balanced save or load. The
    // other two only grow: indexRebuilds counts both kinds of rebuild, firstCalls counts First and
    // the return to a remembered row.
    int locks = 0, controlsDisabled = 0, indexRebuilds = 0, firstCalls = 0;
    State state = State::Browse;
    // Raised by SetInteger on an AutoInc field. Rows added with AppendRow do not touch it.
    std::int32_t autoIncMax = -1;
    std::vector<int> progress;
    // What the filter, range and master link looked like while rows were being written.
    std::vector<std::string> log;

    // Adds a field to a table that has no rows yet.
    FormatTestTable& Add(std::string name, int type, int size = 0) {
        TvekFormatField f;
        f.Name = std::move(name);
        f.DataType = type;
        f.Size = size;
        fields.push_back(f);
        return *this;
    }
    // Appends a row of values given as texts ("" for null).
    void AppendRow(const std::vector<FormatTestValue>& values, int status = 0) {
        // Goes straight into the slots without the load event or the string length limit, so a
        // test can set up rows that a load would have refused or cut.
        FormatTestRow row;
        row.status = status;
        row.values = values;
        // Missing trailing values become null and surplus ones are cut, which keeps one value for
        // each field.
        row.values.resize(fields.size());
        // Must come before the slot is added, because the current size is the number the new slot
        // will get.
        order.push_back(static_cast<int>(slots.size()));
        slots.push_back(row);
    }
    // Counts filled slots and not index entries, so it can differ from order.size().
    int RowCount() const {
        return static_cast<int>(
            std::count_if(slots.begin(), slots.end(), [](const auto& s) { return s.has_value(); }));
    }
    // `i` is a position in the index order, not a slot number, and the slot it leads to must hold
    // a row.
    const FormatTestRow& Row(int i) const {
        return *slots[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
    }

    void DisableControls() override { ++controlsDisabled; }
    void EnableControls() override { --controlsDisabled; }
    void LockStore() override { ++locks; }
    void UnlockStore() override { --locks; }
    void SetTableState(State s) override { state = s; }
    void Progress(int percent, bool) override { progress.push_back(percent); }
    bool Filtered() override { return filtered; }
    void SetFiltered(bool on) override { filtered = on; }
    bool RangeActive() override { return rangeActive; }
    void SetRangeActive(bool on) override { rangeActive = on; }
    bool MasterDetailFiltering() override { return masterDetail; }
    void SetMasterDetailFiltering(bool on) override { masterDetail = on; }
    bool Persistent() override { return persistent; }
    void SetPersistent(bool on) override { persistent = on; }
    bool EnableIndexes() override { return enableIndexes; }
    void SetEnableIndexes(bool on) override { enableIndexes = on; }
    void SetInternalCopying(bool on) override { internalCopying = on; }
    void SetIgnoreAutoIncPopulation(bool on) override { ignoreAutoInc = on; }
    bool AutoReposition() override { return autoReposition; }
    void RememberCurrentRow() override {}
    void GoToRememberedRowOrFirst() override { ++firstCalls; }
    void First() override { ++firstCalls; }
    void RebuildAllIndexes() override { ++indexRebuilds; }
    void AfterLoadRefresh() override {}

    int FieldCount() override { return static_cast<int>(fields.size()); }
    TvekFormatField Field(int f) override { return fields.at(static_cast<std::size_t>(f)); }
    bool IsOpen() override { return open; }
    void Close() override { open = false; }
    // Fails on a table without fields, as after ClearStructure with no AddField since. Close keeps
    // fields and rows, so reopening shows them again.
    void Open() override {
        if (fields.empty()) throw EMemTableError("There must be at least one field");
        open = true;
    }
    // Index definitions stay; they have their own ClearIndexDefs.
    void ClearStructure() override {
        fields.clear();
        slots.clear();
        order.clear();
    }
    void AddField(const TvekFormatField& f) override {
        // The comparison is exact, so "A" and "a" may both exist here.
        for (const auto& g : fields) {
            if (g.Name == f.Name) throw EDatabaseError("Duplicate field name '" + f.Name + "'");
        }
        fields.push_back(f);
    }
    int IndexDefCount() override { return static_cast<int>(indexDefs.size()); }
    TvekFormatIndexDef IndexDef(int i) override {
        return indexDefs.at(static_cast<std::size_t>(i));
    }
    void ClearIndexDefs() override { indexDefs.clear(); }
    void AddIndexDef(const TvekFormatIndexDef& d) override { indexDefs.push_back(d); }
    void RebuildIndexesFromDefs() override { ++indexRebuilds; }

    // The same usingIndex value must go to SelectSaveRow, since it decides whether a row number is
    // an index position or a slot number.
    int SaveRowCount(bool usingIndex) override {
        return static_cast<int>(usingIndex ? order.size() : slots.size());
    }
    bool SelectSaveRow(int i, bool usingIndex) override {
        const int slot = usingIndex ? order[static_cast<std::size_t>(i)] : i;
        if (!slots[static_cast<std::size_t>(slot)]) return false;
        // Points into the slots, so it holds until the slots are cleared or grow. On an empty slot
        // the method has already returned and the earlier selection is unchanged.
        selected_ = &*slots[static_cast<std::size_t>(slot)];
        version_ = selected_;
        // Recorded for the first row selected while the log is empty, so a second save adds
        // nothing unless the test clears the log. With a range on and no filter the entry reads
        // "unfiltered ranged".
        if (log.empty()) {
            log.push_back(std::string(filtered ? "filtered" : "unfiltered") +
                          (rangeActive ? " ranged" : "") + (masterDetail ? " linked" : ""));
        }
        return true;
    }
    bool FilterSelectedRow() override {
        // Rows with this status are refused before the filter is looked at, even when filtering is
        // off.
        if (selected_->status == 3) return false;
        return !filtered || !rowFilter || rowFilter(*selected_);
    }
    bool FireSaveRecord() override { return !onSaveRecord || onSaveRecord(*selected_); }
    int VersionCount() override { return 1 + static_cast<int>(selected_->older.size()); }
    // Version 0 is the row itself and version 1 is older[0], the newest of the previous ones. The
    // getters and UpdateStatus follow this choice, while the filter and the save event keep
    // looking at the selected row.
    void SelectVersion(int v) override {
        version_ = v == 0 ? selected_ : &selected_->older[static_cast<std::size_t>(v - 1)];
    }
    int UpdateStatus() override { return version_->status; }
    void FireSaveField(int) override {}
    bool IsNull(int f) override { return Value(f).null; }
    std::int32_t GetInteger(int f) override { return static_cast<std::int32_t>(Value(f).i); }
    bool GetBoolean(int f) override { return Value(f).i != 0; }
    double GetFloat(int f) override {
        const int t = fields[static_cast<std::size_t>(f)].DataType;
        // These two types are held as scaled integers: 12345 is returned as 1.2345.
        if (t == FieldTypeNo::Currency || t == FieldTypeNo::BCD)
            return static_cast<double>(Value(f).i) / 10000.0;
        return Value(f).d;
    }
    void GetString(int f, std::string& out) override { out = Value(f).s; }
    // After this the getters have no row to read until a row is selected again.
    void ClearOverrideRow() override { selected_ = version_ = nullptr; }
    int SaveLimit() override { return saveLimit; }
    void SetSaveCount(int n) override { saveCount = n; }
    void SetSavedCompletely(bool c) override { savedCompletely = c; }

    std::int64_t DataRecordSize() override {
        std::int64_t size = 0;
        // A field takes one byte plus at least eight: a String of 20 counts 1 + 21 = 22 and an
        // Integer with size 0 counts 1 + 8 = 9, so a table of both reports 31.
        for (const auto& f : fields) size += 1 + std::max(f.Size + 1, 8);
        return size;
    }
    int StoreRowCount() override { return static_cast<int>(slots.size()); }
    void SetCapacity(std::int64_t rows) override { capacity = rows; }
    int LoadLimit() override { return loadLimit; }
    void SetLoadCount(int n) override { loadCount = n; }
    void SetLoadedCompletely(bool c) override { loadedCompletely = c; }
    void BeginLoadRows() override {}
    void EndLoadRows() override {}
    // Starts a row of nulls outside the slots and aims the setters at it. It becomes visible to
    // RowCount and to saves when CommitRow stores it.
    void NewRow() override {
        pending_ = FormatTestRow();
        pending_->values.resize(fields.size());
        version_ = &*pending_;
    }
    void NewOlderVersion() override {
        pending_->older.emplace_back();
        pending_->older.back().values.resize(fields.size());
        // Set again after each addition because a growing list may move its elements. From here on
        // the setters write to the older version, so the newest values have to be filled in first,
        // and versions must arrive from newest to oldest.
        version_ = &pending_->older.back();
    }
    void SetUpdateStatus(int status) override { version_->status = status; }
    void SetNull(int f) override { Slot(f) = FormatTestValue(); }
    void SetInteger(int f, std::int32_t v) override {
        Slot(f) = {false, v, 0, {}};
        if (fields[static_cast<std::size_t>(f)].DataType == FieldTypeNo::AutoInc && v > autoIncMax)
            autoIncMax = v;
    }
    void SetBoolean(int f, bool v) override { Slot(f) = {false, v ? 1 : 0, 0, {}}; }
    void SetFloat(int f, double v) override { Slot(f) = {false, 0, v, {}}; }
    // Takes the value already multiplied by 10000, so 1.2345 arrives as 12345.
    void SetCurrencyScaled(int f, std::int64_t v) override { Slot(f) = {false, v, 0, {}}; }
    void SetString(int f, std::string_view v) override {
        const auto& def = fields[static_cast<std::size_t>(f)];
        // Cuts at the declared size in bytes: "abcdef" in a String of 5 is stored as "abcde".
        // Other types keep the full text.
        if (def.DataType == FieldTypeNo::String && v.size() > static_cast<std::size_t>(def.Size))
            v = v.substr(0, static_cast<std::size_t>(def.Size));
        Slot(f) = {false, 0, 0, std::string(v)};
    }
    // The conversion functions throw on text they cannot read, and the field then keeps its former
    // value. Integers pass through SetInteger so that autoIncMax follows values loaded as text
    // too.
    void SetText(int f, std::string_view text, const TFormatSettings& fs) override {
        const int t = fields[static_cast<std::size_t>(f)].DataType;
        if (t == FieldTypeNo::Integer || t == FieldTypeNo::SmallInt || t == FieldTypeNo::AutoInc) {
            SetInteger(f, StrToInt(text));
        } else if (t == FieldTypeNo::Float) {
            SetFloat(f, StrToFloat(text, fs));
        } else if (t == FieldTypeNo::Date) {
            SetFloat(f, StrToDate(text, fs));
        } else {
            SetString(f, text);
        }
    }
    // Does not report null: a null Float comes out as the text of zero, so callers ask IsNull
    // first.
    std::string GetText(int f, const TFormatSettings& fs) override {
        const int t = fields[static_cast<std::size_t>(f)].DataType;
        if (t == FieldTypeNo::Float) return FloatToStr(GetFloat(f), fs);
        if (t == FieldTypeNo::Date) return DateToStr(GetFloat(f), fs);
        if (t == FieldTypeNo::Integer || t == FieldTypeNo::SmallInt || t == FieldTypeNo::AutoInc) {
            return IntToStr(GetInteger(f));
        }
        return Value(f).s;
    }
    void FireLoadField(int) override {}
    bool CommitRow() override {
        // The row is taken out and the pending state cleared before the load event runs, so a
        // refused row leaves the table just as DiscardRow would. NewRow must have been called
        // before.
        FormatTestRow row = std::move(*pending_);
        pending_.reset();
        version_ = nullptr;
        if (onLoadRecord && !onLoadRecord(row)) return false;
        order.push_back(static_cast<int>(slots.size()));
        slots.push_back(std::move(row));
        return true;
    }
    void DiscardRow() override {
        pending_.reset();
        version_ = nullptr;
    }

    std::int64_t capacity = 0;

private:
    // Used by the setters. It needs a row started with NewRow or selected for saving; an index
    // outside the fields throws instead of writing elsewhere.
    FormatTestValue& Slot(int f) { return version_->values.at(static_cast<std::size_t>(f)); }
    const FormatTestValue& Value(int f) { return version_->values.at(static_cast<std::size_t>(f)); }

    FormatTestRow* selected_ = nullptr;
    // Shared by both directions: a save aims it into the slots, a load at the pending row.
    // Starting a row therefore ends the reading of a selected one.
    FormatTestRow* version_ = nullptr;
    std::optional<FormatTestRow> pending_;
};

// Also used for booleans and for scaled currency, which live in the same member.
inline FormatTestValue Int(std::int64_t v) {
    return {false, v, 0, {}};
}
inline FormatTestValue Flt(double v) {
    return {false, 0, v, {}};
}
inline FormatTestValue Str(std::string v) {
    return {false, 0, 0, std::move(v)};
}
// The default member values already describe a null.
inline FormatTestValue Null() {
    return {};
}
