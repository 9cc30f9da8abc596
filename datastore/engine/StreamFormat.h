// The stream-format framework: a format writes an in-memory table to a stream and reads it
// back through a fixed sequence of overridable steps. A save runs BeforeSave, Save (SaveDef,
// SaveData) and, whatever happens, AfterSave; a load runs BeforeLoad, Load (LoadDef, the load
// map, LoadData) and, whatever happens, AfterLoad. The table's driver (the file and stream
// entry points) guarantees the After step; the format holds no table between operations, so
// one format object serves any number of tables, one operation at a time.
//
// A format reaches the table only through TvekFormatTable, the small set of table operations
// the formats need (structure, the row walk of a save, the row building of a load and the
// switches a save or load suspends). The engine's table provides it; the formats never touch
// the table's rows or indexes directly.
//
// Around its own work the framework:
//   save: disables controls, locks the store, state "save", progress 0; suspends the filter,
//         the master/detail filtering and the range as the flags say (by default all rows are
//         written); chooses the work stream (a memory stream when OnCompress is set) and
//         positions it (append, insert or truncate); chooses the saved fields.
//   load: disables controls, locks the store, state "load"; turns persistence and index upkeep
//         off and lets loaded values reach read-only and auto-increment fields; remembers the
//         current row when AutoReposition is on; progress 0; chooses the work stream (a memory
//         stream filled by OnDeCompress when set) and builds a first load map. Afterwards it
//         restores all of that, rebuilds every index once and goes back to the remembered row
//         or the first row.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datastore/engine/MemTable.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/Streams.h"

// A set over a small enumeration, as the class library's sets of enumerations are.
template <typename E>
class TvekFlagSet {
public:
    constexpr TvekFlagSet() = default;
    constexpr TvekFlagSet(std::initializer_list<E> items) {
        for (E e : items) bits_ |= Bit(e);
    }
    constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr void Include(E e) { bits_ |= Bit(e); }
    constexpr void Exclude(E e) { bits_ &= ~Bit(e); }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool operator==(const TvekFlagSet&) const = default;

private:
    static constexpr std::uint32_t Bit(E e) { return std::uint32_t{1} << static_cast<int>(e); }
    std::uint32_t bits_ = 0;
};

enum TvekStreamFlagData { sfSaveData, sfLoadData };
enum TvekStreamFlagCalculated { sfSaveCalculated, sfLoadCalculated };
enum TvekStreamFlagLookup { sfSaveLookup, sfLoadLookup };
enum TvekStreamFlagNonVisible { sfSaveNonVisible, sfLoadNonVisible };
enum TvekStreamFlagBlobs { sfSaveBlobs, sfLoadBlobs };
enum TvekStreamFlagDef { sfSaveDef, sfLoadDef };
enum TvekStreamFlagIndexDef { sfSaveIndexDef, sfLoadIndexDef };
enum TvekStreamFlagFiltered { sfSaveFiltered };
enum TvekStreamFlagIgnoreRange { sfSaveIgnoreRange };
enum TvekStreamFlagIgnoreMasterDetail { sfSaveIgnoreMasterDetail };
enum TvekStreamFlagDeltas { sfSaveDeltas, sfLoadDeltas };
enum TvekStreamFlagDontFilterDeltas { sfSaveDontFilterDeltas };
enum TvekStreamFlagAppend { sfSaveAppend, sfSaveInsert };
enum TvekStreamFlagFieldKind { sfSaveFieldKind, sfLoadFieldKind };
enum TvekStreamFlagFromStart { sfLoadFromStart };

using TvekStreamFlagsData = TvekFlagSet<TvekStreamFlagData>;
using TvekStreamFlagsCalculated = TvekFlagSet<TvekStreamFlagCalculated>;
using TvekStreamFlagsLookup = TvekFlagSet<TvekStreamFlagLookup>;
using TvekStreamFlagsNonVisible = TvekFlagSet<TvekStreamFlagNonVisible>;
using TvekStreamFlagsBlobs = TvekFlagSet<TvekStreamFlagBlobs>;
using TvekStreamFlagsDef = TvekFlagSet<TvekStreamFlagDef>;
using TvekStreamFlagsIndexDef = TvekFlagSet<TvekStreamFlagIndexDef>;
using TvekStreamFlagsFiltered = TvekFlagSet<TvekStreamFlagFiltered>;
using TvekStreamFlagsIgnoreRange = TvekFlagSet<TvekStreamFlagIgnoreRange>;
using TvekStreamFlagsIgnoreMasterDetail = TvekFlagSet<TvekStreamFlagIgnoreMasterDetail>;
using TvekStreamFlagsDeltas = TvekFlagSet<TvekStreamFlagDeltas>;
using TvekStreamFlagsDontFilterDeltas = TvekFlagSet<TvekStreamFlagDontFilterDeltas>;
using TvekStreamFlagsAppend = TvekFlagSet<TvekStreamFlagAppend>;
using TvekStreamFlagsFieldKind = TvekFlagSet<TvekStreamFlagFieldKind>;
using TvekStreamFlagsFromStart = TvekFlagSet<TvekStreamFlagFromStart>;

enum class TvekDetermineLoadFieldsSituation { dlfBeforeLoad, dlfAfterLoadDef };

// The class library's field-type numbers as the table files name them (0-22) and the field
// kinds (0-4).
namespace FieldTypeNo {
constexpr int Unknown = 0, String = 1, SmallInt = 2, Integer = 3, Word = 4, Boolean = 5, Float = 6,
              Currency = 7, BCD = 8, Date = 9, Time = 10, DateTime = 11, Bytes = 12, VarBytes = 13,
              AutoInc = 14, Blob = 15, Memo = 16, Graphic = 17, FmtMemo = 18, ParadoxOle = 19,
              DBaseOle = 20, TypedBinary = 21, Cursor = 22;
inline bool IsSupported(int t) {
    return t >= String && t <= TypedBinary;
}
inline bool IsBlob(int t) {
    return t >= Blob && t <= TypedBinary;
}
inline bool IsString(int t) {
    return t == String || t == Memo || t == FmtMemo;
}
inline bool IsBinary(int t) {
    return t == Bytes || t == VarBytes || IsBlob(t);
}
}  // namespace FieldTypeNo

namespace FieldKindNo {
constexpr int Data = 0, Calculated = 1, Lookup = 2, InternalCalc = 3, Aggregate = 4;
}

// One field as the formats write and read its definition.
struct TvekFormatField {
    std::string Name;
    int DataType = FieldTypeNo::String;
    int Size = 0;
    std::string DisplayLabel;  // empty: the field name is shown
    std::string EditMask;
    int DisplayWidth = 0;
    bool Required = false;
    bool ReadOnly = false;
    bool Visible = true;
    int Kind = FieldKindNo::Data;
};

struct TvekFormatIndexDef {
    std::string Name;
    std::string Fields;  // field names separated by ";"
    bool Descending = false;
    bool CaseInsensitive = false;
    bool Unique = false;
};

// The table as the stream formats see it. Field numbers are 0-based positions in the
// table's field order. Row values are read from the row chosen by SelectSaveRow (the table's
// override row) and written into the row begun by NewRow.
class TvekFormatTable {
public:
    virtual ~TvekFormatTable() = default;

    // --- Framing of one operation.
    virtual void DisableControls() = 0;
    virtual void EnableControls() = 0;
    virtual void LockStore() = 0;
    virtual void UnlockStore() = 0;
    enum class State { Browse, Load, Save };
    virtual void SetTableState(State state) = 0;
    // Progress of a save (`load` false) or a load, 0-100.
    virtual void Progress(int percent, bool load) = 0;
    virtual bool Filtered() = 0;
    virtual void SetFiltered(bool on) = 0;
    virtual bool RangeActive() = 0;
    virtual void SetRangeActive(bool on) = 0;
    virtual bool MasterDetailFiltering() = 0;
    virtual void SetMasterDetailFiltering(bool on) = 0;
    virtual bool Persistent() = 0;
    virtual void SetPersistent(bool on) = 0;
    virtual bool EnableIndexes() = 0;
    virtual void SetEnableIndexes(bool on) = 0;
    // Lets loaded values reach read-only fields.
    virtual void SetInternalCopying(bool on) = 0;
    virtual void SetIgnoreAutoIncPopulation(bool on) = 0;
    virtual bool AutoReposition() = 0;
    virtual void RememberCurrentRow() = 0;
    // Back to the remembered row when it is still valid, else to the first row.
    virtual void GoToRememberedRowOrFirst() = 0;
    virtual void First() = 0;
    // Every index of the store's open tables marked unordered and rebuilt.
    virtual void RebuildAllIndexes() = 0;
    virtual void AfterLoadRefresh() = 0;  // field variables when asked for, then a refresh

    // --- Structure.
    virtual int FieldCount() = 0;
    virtual TvekFormatField Field(int field) = 0;
    virtual bool IsOpen() = 0;
    virtual void Close() = 0;
    virtual void Open() = 0;
    // Clears the field definitions and destroys every field (the table is closed).
    virtual void ClearStructure() = 0;
    // A field definition and its field.
    virtual void AddField(const TvekFormatField& field) = 0;
    virtual int IndexDefCount() = 0;
    virtual TvekFormatIndexDef IndexDef(int index) = 0;
    // Destroys the indexes and clears the index definitions.
    virtual void ClearIndexDefs() = 0;
    virtual void AddIndexDef(const TvekFormatIndexDef& def) = 0;
    // Rebuilds the indexes from the index definitions.
    virtual void RebuildIndexesFromDefs() = 0;

    // --- The rows of a save.
    // Rows in the current index's order (`usingIndex`) or in the store's slot order.
    virtual int SaveRowCount(bool usingIndex) = 0;
    // Makes entry `i` the override row (calculated fields computed); false for an empty slot.
    virtual bool SelectSaveRow(int i, bool usingIndex) = 0;
    // Whether the table's record filter and OnSaveRecord accept the selected row.
    virtual bool FilterSelectedRow() = 0;
    virtual bool FireSaveRecord() = 0;
    // Versions of the selected row: 1 + its older versions; SelectVersion(0) is the row.
    virtual int VersionCount() = 0;
    virtual void SelectVersion(int version) = 0;
    virtual int UpdateStatus() = 0;  // of the selected version: 0-3
    virtual void FireSaveField(int field) = 0;
    virtual bool IsNull(int field) = 0;
    virtual std::int32_t GetInteger(int field) = 0;
    virtual bool GetBoolean(int field) = 0;
    // Floats, currency and BCD amounts, date-time numbers.
    virtual double GetFloat(int field) = 0;
    // Text, or the raw bytes of binary and blob fields.
    virtual void GetString(int field, std::string& out) = 0;
    virtual void ClearOverrideRow() = 0;
    virtual int SaveLimit() = 0;
    virtual void SetSaveCount(int count) = 0;
    virtual void SetSavedCompletely(bool complete) = 0;

    // --- The rows of a load.
    // The store's data-record size (0 when the table has none) and its row count.
    virtual std::int64_t DataRecordSize() = 0;
    virtual int StoreRowCount() = 0;
    virtual void SetCapacity(std::int64_t rows) = 0;
    virtual int LoadLimit() = 0;
    virtual void SetLoadCount(int count) = 0;
    virtual void SetLoadedCompletely(bool complete) = 0;
    // The temporary insert state of a load, with the auto-increment counter reset.
    virtual void BeginLoadRows() = 0;
    virtual void EndLoadRows() = 0;
    // A new row, made the override row; then an older version chained behind the last one.
    virtual void NewRow() = 0;
    virtual void NewOlderVersion() = 0;
    virtual void SetUpdateStatus(int status) = 0;
    virtual void SetNull(int field) = 0;
    // AutoInc values also raise the store's highest auto-increment value.
    virtual void SetInteger(int field, std::int32_t value) = 0;
    virtual void SetBoolean(int field, bool value) = 0;
    virtual void SetFloat(int field, double value) = 0;
    // Currency and BCD: the amount times 10000.
    virtual void SetCurrencyScaled(int field, std::int64_t scaled) = 0;
    virtual void SetString(int field, std::string_view value) = 0;
    // The field's text form under `fs`, and its text setter (conversion errors raise).
    virtual void SetText(int field, std::string_view text, const TFormatSettings& fs) = 0;
    virtual std::string GetText(int field, const TFormatSettings& fs) = 0;
    virtual void FireLoadField(int field) = 0;
    // Whether FireLoadField has a handler to run; a reader asks once per row.
    virtual bool HasLoadFieldEvent() const { return true; }
    // OnLoadRecord decides; an accepted row is stored (record and unique IDs, deleted status
    // counted) and true returned, a refused one freed with its versions.
    virtual bool CommitRow() = 0;
    // A row begun and not committed (a failure midway) is freed.
    virtual void DiscardRow() = 0;

    // --- Values in place (optional). A table may say where its rows keep a field's value in
    // line: at Offset in the data of the version selected for a save or being built by a load
    // (VersionData), a flag byte (0 null, 2 a value; any other non-zero also reads as a value)
    // and then the value, laid out as its kind says. A format may read and write such values
    // there itself, with the same results as the getters and setters above; fields of kind
    // None always go through those. The data of a row NewRow has just begun is all zeros, as
    // its null fields and the zeros after a text are.
    enum class DirectKind : std::uint8_t {
        None,
        Int32,       // 4-byte integer (Integer, AutoInc)
        Int16,       // 2-byte integer (SmallInt)
        UInt16,      // 2-byte unsigned (Word)
        Bool16,      // 2 bytes, 0 or 1
        Float64,     // double (Float)
        Currency64,  // double; a loaded amount is rounded to 1/10000 as SetCurrencyScaled does
        Date32,      // 4-byte day number from 1 January 0001 (day 1)
        Time32,      // 4-byte milliseconds since midnight
        DateTime64,  // double: milliseconds since the start of day 0 of the day numbers
        String,      // Width bytes: the text (at most Width - 1 bytes), then zeros
    };
    struct DirectField {
        DirectKind Kind = DirectKind::None;
        int Offset = 0;
        int Width = 0;
    };
    // One entry per field; empty when the table describes none.
    virtual std::vector<DirectField> DirectFields() { return {}; }
    virtual std::uint8_t* VersionData() { return nullptr; }
    // Whether FireSaveField has a handler to run.
    virtual bool HasSaveFieldEvent() const { return true; }
};

class TvekCustomStreamFormat : public TvekStreamFormatInterface {
public:
    TvekCustomStreamFormat() = default;
    ~TvekCustomStreamFormat() override = default;
    TvekCustomStreamFormat(const TvekCustomStreamFormat&) = delete;
    TvekCustomStreamFormat& operator=(const TvekCustomStreamFormat&) = delete;

    TvekStreamFlagsData sfData{sfSaveData, sfLoadData};
    TvekStreamFlagsCalculated sfCalculated{};
    TvekStreamFlagsLookup sfLookup{};
    TvekStreamFlagsNonVisible sfNonVisible{sfSaveNonVisible, sfLoadNonVisible};
    TvekStreamFlagsBlobs sfBlobs{sfSaveBlobs, sfLoadBlobs};
    TvekStreamFlagsDef sfDef{sfSaveDef, sfLoadDef};
    TvekStreamFlagsIndexDef sfIndexDef{sfSaveIndexDef, sfLoadIndexDef};
    TvekStreamFlagsFiltered sfFiltered{sfSaveFiltered};
    TvekStreamFlagsIgnoreRange sfIgnoreRange{sfSaveIgnoreRange};
    TvekStreamFlagsIgnoreMasterDetail sfIgnoreMasterDetail{sfSaveIgnoreMasterDetail};
    TvekStreamFlagsDeltas sfDeltas{};
    TvekStreamFlagsDontFilterDeltas sfDontFilterDeltas{};
    TvekStreamFlagsAppend sfAppend{};
    TvekStreamFlagsFieldKind sfFieldKind{sfSaveFieldKind};
    TvekStreamFlagsFromStart sfFromStart{sfLoadFromStart};

    std::function<void(TvekCustomStreamFormat&)> OnBeforeSave, OnAfterSave, OnBeforeLoad,
        OnAfterLoad;
    // The handler writes the compressed (decompressed) bytes into the second stream.
    std::function<void(TvekFormatTable&, TStream& unCompressed, TStream& compressed)> OnCompress;
    std::function<void(TvekFormatTable&, TStream& compressed, TStream& deCompressed)> OnDeCompress;

    // Copies the fifteen flag sets.
    virtual void Assign(const TvekCustomStreamFormat& source);
    std::string Version() const { return GetVersion(); }

    // The target stream of the next operation; the table's driver sets and clears it.
    void SetTargetStream(TStream* stream) {
        target_ = stream;
        ownedWork_.reset();
        work_ = nullptr;
    }

    // The table's file and stream entry points drive the format through these.
    void SaveTable(TvekCustomMemTable& table, TStream& stream) override;
    void LoadTable(TvekCustomMemTable& table, TStream& stream) override;
    bool SaveAppends() const override { return sfAppend.Contains(sfSaveAppend); }

    // What a file may ask of the engine while it is read, so that a small forged file cannot
    // make a load allocate or work without bound; going beyond raises EReadError.
    static constexpr int kMaxIndexDefs = 256;
    // An index names at most as many fields as a table can have.
    static constexpr int kMaxIndexFields = 256;
    // Rows may take 1024 bytes of the store per byte of the file (a row of empty fields is a
    // byte or two per field on file and the field's whole size in the store), at least 16 MiB
    // and at most 1 GiB.
    static std::int64_t LoadBudget(std::int64_t streamSize);
    static void LoadBudgetExceeded();

    virtual void BeforeSave(TvekFormatTable& table);
    virtual void Save(TvekFormatTable& table);
    virtual void AfterSave(TvekFormatTable& table);
    virtual void BeforeLoad(TvekFormatTable& table);
    // The index definitions of one load: false for a name read before (the first definition
    // stands); raises past kMaxIndexDefs definitions or kMaxIndexFields fields.
    void BeginIndexDefs() { indexNames_.clear(); }
    bool AcceptIndexDef(const TvekFormatIndexDef& def);
    virtual void Load(TvekFormatTable& table);
    virtual void AfterLoad(TvekFormatTable& table);

    const std::vector<int>& SaveMap() const { return saveMap_; }
    const std::vector<int>& LoadMap() const { return loadMap_; }

protected:
    virtual std::string GetVersion() const { return "1.00"; }
    virtual void DetermineSaveFields(TvekFormatTable& table);
    virtual void SaveDef(TvekFormatTable&) {}
    virtual void SaveData(TvekFormatTable&) {}
    virtual void DetermineLoadFieldIDs(TvekFormatTable& table, std::vector<std::string>& ids,
                                       TvekDetermineLoadFieldsSituation situation);
    virtual void DetermineLoadFields(TvekFormatTable& table,
                                     TvekDetermineLoadFieldsSituation situation);
    virtual void DetermineLoadFieldIndex(TvekFormatTable& table, const std::string& id,
                                         TvekDetermineLoadFieldsSituation situation, int& entry,
                                         int entryNo, int entryCount);
    virtual void LoadDef(TvekFormatTable&) {}
    virtual void LoadData(TvekFormatTable&) {}

    // The stream the steps read or write.
    TStream& Work() { return *work_; }
    TStream& Target() { return *target_; }

    std::vector<int> saveMap_;
    std::vector<int> loadMap_;

private:
    std::set<std::string> indexNames_;
    TStream* target_ = nullptr;
    TStream* work_ = nullptr;
    std::unique_ptr<TMemoryStream> ownedWork_;
    // Remembered by BeforeSave / BeforeLoad for the After step.
    bool wasFiltered_ = false;
    bool wasRangeActive_ = false;
    bool wasMasterDetail_ = false;
    bool wasPersistent_ = false;
    bool wasEnableIndexes_ = false;
    bool rememberedRow_ = false;
    // Set once a Before step has started, so that an After step undoes only what was done.
    bool saving_ = false;
    bool loading_ = false;
};

using TvekStreamFormat = TvekCustomStreamFormat;
