/*
 * Saves a table to a binary stream and loads it back, as a signature, a layout version, a list of
 * field definitions, a list of index definitions and a list of rows. Saving runs BeforeSave,
 * SaveDef, SaveData and AfterSave over one shared writer; loading runs the matching four over one
 * shared reader, and the version found at the start decides which parts the later steps expect.
 * Rows travel by one of two routes that agree on the bytes: a general one, value by value through
 * the table's accessors, and a quicker one that copies between the row's memory and the stream's
 * buffer. Whatever the quick route cannot handle falls back to the general one, so a change to the
 * encoding must be made in both.
 */
#include "datastore/engine/BinaryFormat.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "datastore/engine/StreamFormatErrors.h"
#include "platform/base/Format.h"
#include "platform/db/Fields.h"
#include "platform/stream/ComponentStream.h"

namespace {

// A name's position is its field type number, and the name itself is what goes into the stream.
// Reordering the list would give saved definitions another type, and renaming an entry would make
// existing files unreadable.
const char* const kTypeNames[] = {"Unknown",  "String",      "SmallInt", "Integer",  "Word",
                                  "Boolean",  "Float",       "Currency", "BCD",      "Date",
                                  "Time",     "DateTime",    "Bytes",    "VarBytes", "AutoInc",
                                  "Blob",     "Memo",        "Graphic",  "FmtMemo",  "ParadoxOle",
                                  "dBaseOle", "TypedBinary", "Cursor"};
// Positions are the field kind numbers and the text is stored in the stream, under the same
// constraint as the type names.
const char* const kKindNames[] = {"Data", "Calculated", "Lookup", "InternalCalc", "Aggregate"};

// The date-time numbers of 1 January 0001 and 31 December 9999 (inclusive of the day).
constexpr double kMinDateTime = -693594.0;
constexpr double kMaxDateTime = 2958466.0;

// Raised for a value that decodes properly but lies outside what a field, a status or a definition
// may hold.
[[noreturn]] void InvalidValue() {
    throw EReadError("Invalid property value");
}

bool IsIntegerType(int t) {
    return t == FieldTypeNo::SmallInt || t == FieldTypeNo::Integer || t == FieldTypeNo::Word ||
           t == FieldTypeNo::AutoInc;
}
// The three types share one stream form, a floating-point day count with the time as its fraction.
bool IsDateType(int t) {
    return t == FieldTypeNo::Date || t == FieldTypeNo::Time || t == FieldTypeNo::DateTime;
}

using DirectKind = TvekFormatTable::DirectKind;
// Turns a time kept as milliseconds into a fraction of a day: 43200000 / 86400000 = 0.5, which is
// noon.
constexpr double kMSecsPerDay = 86400000.0;
// The rows a load reads before it makes room for the rest.
constexpr std::int64_t kSampleRows = 64;

// Copies the bytes instead of casting the pointer, because values sit right after a one-byte flag
// or tag and need not be aligned. The bytes are taken in the machine's own order.
template <typename T>
T ReadAs(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
void WriteAs(std::uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// The most bytes a field in place takes on file (its null flag included).
std::size_t MaxEncodedSize(const TvekFormatTable::DirectField& d) {
    switch (d.Kind) {
        case DirectKind::Int32:
        case DirectKind::Int16:
        case DirectKind::UInt16:
            return 1 + StreamValue::kMaxInteger;
        case DirectKind::Bool16:
            return 1 + StreamValue::kMaxBoolean;
        case DirectKind::String:
            // Width counts the closing zero, so a width of 21 means at most 20 characters, plus
            // the string's head and the null flag.
            return 1 + StreamValue::StringSize(static_cast<std::size_t>(d.Width - 1));
        default:
            return 1 + StreamValue::kMaxFloat;
    }
}

// Writes the value of a field in place with its null flag, as the general writer would.
[[gnu::always_inline]] inline std::uint8_t* PutDirect(std::uint8_t* out,
                                                      const TvekFormatTable::DirectField& d,
                                                      const std::uint8_t* data) {
    const std::uint8_t* slot = data + d.Offset;
    // A slot is one state byte followed by the value. The meaning turns round on the way out: a
    // zero state byte means null in memory, while the stream holds true for null and then no value
    // at all.
    if (slot[0] == 0) return StreamValue::PutBoolean(out, true);
    out = StreamValue::PutBoolean(out, false);
    const std::uint8_t* v = slot + 1;
    switch (d.Kind) {
        case DirectKind::Int32:
            return StreamValue::PutInteger(out, ReadAs<std::int32_t>(v));
        case DirectKind::Int16:
            return StreamValue::PutInteger(out, ReadAs<std::int16_t>(v));
        case DirectKind::UInt16:
            return StreamValue::PutInteger(out, ReadAs<std::uint16_t>(v));
        case DirectKind::Bool16:
            return StreamValue::PutBoolean(out, ReadAs<std::uint16_t>(v) != 0);
        case DirectKind::Float64:
        case DirectKind::Currency64:
            return StreamValue::PutFloat(out, ReadAs<double>(v));
        case DirectKind::Date32:
            // The slot counts days from the time stamp's origin and the stream counts them from
            // the date-time's, so DateDelta is taken off: 730120 - 693594 = 36526, which is 1
            // January 2000.
            return StreamValue::PutFloat(out,
                                         static_cast<double>(ReadAs<std::int32_t>(v) - DateDelta));
        case DirectKind::Time32:
            return StreamValue::PutFloat(out, ReadAs<std::int32_t>(v) / kMSecsPerDay);
        case DirectKind::DateTime64:
            return StreamValue::PutFloat(out,
                                         TimeStampToDateTime(MSecsToTimeStamp(ReadAs<double>(v))));
        case DirectKind::String: {
            // The search for the closing zero stops at Width - 1, so a text that fills its slot is
            // not read past its end. It also keeps the output within the room MaxEncodedSize
            // counted.
            const std::size_t n =
                strnlen(reinterpret_cast<const char*>(v), static_cast<std::size_t>(d.Width - 1));
            out = StreamValue::PutStringHead(out, n);
            std::memcpy(out, v, n);
            return out + n;
        }
        // Both callers keep this kind away from here; it would leave a null flag with no value
        // behind it.
        case DirectKind::None:
            break;
    }
    return out;
}

}  // namespace

const char* BinaryFieldTypeName(int type) {
    // A number outside the list gives "Unknown", so a bad type never indexes past the array.
    return type >= 0 && type <= FieldTypeNo::Cursor ? kTypeNames[type] : kTypeNames[0];
}

const char* BinaryFieldKindName(int kind) {
    return kind >= 0 && kind <= FieldKindNo::Aggregate ? kKindNames[kind] : kKindNames[0];
}

int BinaryFieldTypeByName(std::string_view name) {
    for (int i = 0; i <= FieldTypeNo::Cursor; ++i) {
        if (name == kTypeNames[i]) return i;
    }
    // No type has this number; LoadDef puts the result through IsSupported before a field is
    // added.
    return -1;
}

TvekCustomBinaryStreamFormat::TvekCustomBinaryStreamFormat() = default;
TvekCustomBinaryStreamFormat::~TvekCustomBinaryStreamFormat() = default;

// ---------------------------------------------------------------------------------------------
// Save

void TvekCustomBinaryStreamFormat::BeforeSave(TvekFormatTable& table) {
    TvekCustomStreamFormat::BeforeSave(table);
    writer_ = std::make_unique<TWriter>(Work(), bufferSize_);
    // BeforeLoad takes the signature and then the version in this same order, before either side
    // touches a definition.
    writer_->WriteSignature();
    writer_->WriteInteger(kLayoutVersion);
}

void TvekCustomBinaryStreamFormat::SaveDef(TvekFormatTable& table) {
    TWriter& w = *writer_;
    // Both lists are written even when their option is off; they are then simply empty. The loader
    // reads by position, so a list left out would make it take the rows for definitions.
    w.WriteListBegin();
    if (sfDef.Contains(sfSaveDef)) {
        for (int i : saveMap_) {
            // SaveData drops the negative entries of the map in the same way. The definitions and
            // the values of a row must keep the same fields in the same order, because values
            // carry no field name.
            if (i < 0) continue;
            const TvekFormatField f = table.Field(i);
            w.WriteString(f.Name);
            w.WriteString(BinaryFieldTypeName(f.DataType));
            w.WriteInteger(f.Size);
            w.WriteString(f.DisplayLabel.empty() ? f.Name : f.DisplayLabel);
            w.WriteString(f.EditMask);
            w.WriteInteger(f.DisplayWidth);
            w.WriteBoolean(f.Required);
            w.WriteBoolean(f.ReadOnly);
            w.WriteString(sfFieldKind.Contains(sfSaveFieldKind) ? BinaryFieldKindName(f.Kind)
                                                                : "Data");
            // A reserved place that LoadDef reads and drops from version 251 on.
            w.WriteString("");
        }
    }
    w.WriteListEnd();
    w.WriteListBegin();
    if (sfIndexDef.Contains(sfSaveIndexDef)) {
        const int count = table.IndexDefCount();
        for (int i = 0; i < count; ++i) {
            const TvekFormatIndexDef d = table.IndexDef(i);
            w.WriteString(d.Name);
            w.WriteString(d.Fields);
            // The name goes out a second time to fill a place in the layout; LoadDef skips it.
            w.WriteString(d.Name);
            w.WriteBoolean(d.Descending);
            w.WriteBoolean(d.CaseInsensitive);
            w.WriteBoolean(false);
            w.WriteBoolean(d.Unique);
        }
    }
    w.WriteListEnd();
}

void TvekCustomBinaryStreamFormat::WriteVersionValues(TvekFormatTable& table,
                                                      const std::vector<int>& fields,
                                                      const std::vector<int>& types,
                                                      const std::vector<DirectField>& direct) {
    TWriter& w = *writer_;
    // When direct is not empty it runs parallel to fields, both indexed by k. The row's bytes are
    // fetched anew for each version, since the caller selects another one between calls.
    const std::uint8_t* data = direct.empty() ? nullptr : table.VersionData();
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const int f = fields[k];
        if (data != nullptr && direct[k].Kind != DirectKind::None) {
            // Reserve asks for the largest form of the value and Commit receives the real end, so
            // the unused rest of the room is not part of the stream.
            std::uint8_t* out = w.Reserve(MaxEncodedSize(direct[k]));
            w.Commit(PutDirect(out, direct[k], data));
            continue;
        }
        const bool isNull = table.IsNull(f);
        w.WriteBoolean(isNull);
        // A null has its flag and nothing more, so the reader must look at the flag before it
        // expects a value.
        if (isNull) continue;
        const int type = types[k];
        if (IsIntegerType(type)) {
            w.WriteInteger(table.GetInteger(f));
        } else if (type == FieldTypeNo::Boolean) {
            w.WriteBoolean(table.GetBoolean(f));
        } else if (type == FieldTypeNo::Float || type == FieldTypeNo::Currency ||
                   type == FieldTypeNo::BCD || IsDateType(type)) {
            w.WriteFloat(table.GetFloat(f));
        } else {
            // All remaining types travel as text, through a member buffer that is reused from
            // value to value.
            table.GetString(f, text_);
            w.WriteString(text_);
        }
    }
}

void TvekCustomBinaryStreamFormat::SaveData(TvekFormatTable& table) {
    TWriter& w = *writer_;
    table.SetSaveCount(0);
    // Assumed complete from the start; reaching the row limit below is what takes it back.
    table.SetSavedCompletely(true);
    w.WriteListBegin();
    std::vector<int> fields;
    std::vector<int> types;
    for (int i : saveMap_) {
        if (i >= 0) {
            fields.push_back(i);
            types.push_back(table.Field(i).DataType);
        }
    }
    // The values the table keeps in place are encoded from the row's bytes, by the field's
    // position in the saved list; a value too long for the buffer goes the general way.
    std::vector<DirectField> direct;
    {
        const std::vector<DirectField> all = table.DirectFields();
        if (!all.empty()) {
            direct.resize(fields.size());
            for (std::size_t k = 0; k < fields.size(); ++k) {
                // The table's list is indexed by field number and direct by place in the saved
                // list. If fields 0, 2 and 5 are saved, direct[1] describes field 2.
                const auto f = static_cast<std::size_t>(fields[k]);
                if (f < all.size() && MaxEncodedSize(all[f]) <= writer_->Capacity())
                    direct[k] = all[f];
            }
        }
    }
    const bool fireSaveField = table.HasSaveFieldEvent();
    const bool usingIndex = sfUsingIndex.Contains(sfSaveUsingIndex);
    const bool deltas = sfDeltas.Contains(sfSaveDeltas);
    // A row whose every value is kept in place is written in one piece: its list, status,
    // values and list end into room taken once (the bytes are those of the general writer).
    std::size_t wholeRow = 1 + StreamValue::kMaxInteger + 1;
    for (const DirectField& d : direct) {
        if (d.Kind == DirectKind::None) {
            wholeRow = 0;
            break;
        }
        wholeRow += MaxEncodedSize(d);
    }
    // An empty direct leaves the loop above with its starting sum, hence the separate test. A
    // save-field event also rules this route out, because the handlers must run before the values
    // are read.
    if (direct.empty() || fireSaveField || wholeRow > w.Capacity()) wholeRow = 0;
    const int count = table.SaveRowCount(usingIndex);
    if (auto* memory = dynamic_cast<TMemoryStream*>(&Work())) {
        // Room for the rows up front, so that the bytes written are never copied to grow it
        // (a row takes at most this much unless a value is out of line).
        std::int64_t rowBytes = 8;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            rowBytes += !direct.empty() && direct[k].Kind != DirectKind::None
                            ? static_cast<std::int64_t>(MaxEncodedSize(direct[k]))
                            : 16;
        }
        // Twenty fields outside direct give 8 + 20 * 16 = 328 bytes a row, so 1000 rows ask for
        // 328000 bytes beyond the present size. The request stops at 1 GiB; a larger save grows
        // the stream as it goes.
        memory->Reserve(std::min<std::int64_t>(memory->Size() + rowBytes * count, 1 << 30));
    }
    const int limit = table.SaveLimit();
    int saved = 0;
    for (int i = 0; i < count; ++i) {
        // Zero or less means no limit. The test comes before row i is filtered, so an incomplete
        // save means that rows were left unexamined, not that one of them would have been written.
        if (limit > 0 && saved >= limit) {
            table.SetSavedCompletely(false);
            break;
        }
        // Multiplied in 64 bits because i * 100 would overflow an int beyond about 21 million
        // rows.
        if (i % 100 == 0) table.Progress(static_cast<int>(std::int64_t{i} * 100 / count), false);
        if (!table.SelectSaveRow(i, usingIndex)) continue;
        if (!table.FilterSelectedRow()) continue;
        if (!table.FireSaveRecord()) continue;
        const int status = table.UpdateStatus();
        // With plain data switched off, unchanged rows (status 0) are left out and those with a
        // pending change are still written.
        if (!sfData.Contains(sfSaveData) && status == 0) continue;
        const int versions = table.VersionCount();
        // The last version is the oldest. A row that is now deleted (3) but began as an insertion
        // (2) amounts to no change, so it is dropped unless the option asks for it. Version 0 must
        // be selected again first, since the code after this reads the current values.
        if (!sfDontFilterDeltas.Contains(sfSaveDontFilterDeltas) && status == 3 && versions > 1) {
            table.SelectVersion(versions - 1);
            const bool insertedThenDeleted = table.UpdateStatus() == 2;
            table.SelectVersion(0);
            if (insertedThenDeleted) continue;
        }
        // Older versions belong inside the same row list, so a row that has them takes the general
        // route when deltas are being saved. Without deltas just the current version counts.
        if (wholeRow > 0 && (!deltas || versions == 1)) {
            std::uint8_t* out = w.Reserve(wholeRow);
            *out++ = static_cast<std::uint8_t>(TValueType::vaList);
            out = StreamValue::PutInteger(out, status);
            const std::uint8_t* data = table.VersionData();
            for (const DirectField& d : direct) out = PutDirect(out, d, data);
            *out++ = static_cast<std::uint8_t>(TValueType::vaNull);
            w.Commit(out);
            table.SetSaveCount(++saved);
            continue;
        }
        w.WriteListBegin();
        const int written = deltas ? versions : 1;
        // Newest first: the loader fills the new row from the first version and adds the others as
        // older ones. Each version starts with its own status.
        for (int v = 0; v < written; ++v) {
            table.SelectVersion(v);
            w.WriteInteger(table.UpdateStatus());
            if (v == 0 && fireSaveField) {
                // OnSaveField sees each field before its value is written.
                for (int f : fields) table.FireSaveField(f);
            }
            WriteVersionValues(table, fields, types, direct);
        }
        // Leaves the row on its current version after the walk through the older ones.
        table.SelectVersion(0);
        w.WriteListEnd();
        table.SetSaveCount(++saved);
    }
    w.WriteListEnd();
}

void TvekCustomBinaryStreamFormat::AfterSave(TvekFormatTable& table) {
    // A failed flush is held back so that the writer is released, the override row cleared and the
    // base class's step run all the same. The first error is the one that reaches the caller; a
    // later one is dropped.
    std::exception_ptr failure;
    try {
        if (writer_) writer_->FlushBuffer();
    } catch (...) {
        failure = std::current_exception();
    }
    writer_.reset();
    table.ClearOverrideRow();
    try {
        TvekCustomStreamFormat::AfterSave(table);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------------------------
// Load

void TvekCustomBinaryStreamFormat::BeforeLoad(TvekFormatTable& table) {
    TvekCustomStreamFormat::BeforeLoad(table);
    streamSize_ = Work().Size();
    table.SetLoadCount(0);
    // A file is read in larger pieces than a stream in memory: fewer reads of the system.
    constexpr int kFileBufferSize = 256 * 1024;
    const bool file = dynamic_cast<TFileStream*>(&Work()) != nullptr;
    reader_ = std::make_unique<TReader>(
        Work(), file ? std::max(bufferSize_, kFileBufferSize) : bufferSize_);
    reader_->ReadSignature();
    // The oldest layout has no version number and its first list follows the signature at once; it
    // is taken as 100. At that value the loader expects no field kinds, no index list, no row
    // status and no null flags.
    version_ = reader_->NextValue() == TValueType::vaList ? 100 : reader_->ReadInteger();
}

void TvekCustomBinaryStreamFormat::LoadDef(TvekFormatTable& table) {
    indexDefsRead_ = false;
    if (streamSize_ == 0 || !reader_) return;
    TReader& r = *reader_;
    const bool loadDef = sfDef.Contains(sfLoadDef);
    int entries = 0;
    try {
        r.ReadListBegin();
        while (!r.EndOfList()) {
            // The table's structure is cleared at the first entry and not before, so a file with
            // an empty definition list leaves the existing structure alone.
            if (entries == 0 && loadDef) {
                table.Close();
                table.ClearStructure();
            }
            if (++entries > kMaxFields) {
                throw Exception("Too many fielddefs. Please raise VEK_MAX_FIELDS value.");
            }
            TvekFormatField f;
            f.Name = r.ReadString();
            const std::string typeName = r.ReadString();
            f.Size = r.ReadInteger();
            f.DisplayLabel = r.ReadString();
            f.EditMask = r.ReadString();
            f.DisplayWidth = r.ReadInteger();
            f.Required = r.ReadBoolean();
            f.ReadOnly = r.ReadBoolean();
            f.Kind = FieldKindNo::Data;
            if (version_ >= 250) {
                const std::string kind = r.ReadString();
                for (int k = 0; k <= FieldKindNo::Aggregate; ++k) {
                    // A kind name that matches nothing leaves the field as plain data, the value
                    // set before the loop.
                    if (kind == kKindNames[k]) f.Kind = k;
                }
            }
            if (version_ >= 251) r.ReadString(text_);  // reserved
            f.DataType = BinaryFieldTypeByName(typeName);
            // Entries are read and checked even when definitions are not being loaded, because the
            // reader has to get past them to reach the rows. A bad entry therefore stops either
            // sort of load.
            if (!FieldTypeNo::IsSupported(f.DataType)) {
                throw EMemTableError(Format("Unknown field type (%s)", {typeName}));
            }
            if (f.Size < 0 || f.Size > kMaxFieldSize) {
                InvalidValue();
            }
            if (f.Name.empty() || f.DisplayWidth < 0) InvalidValue();
            if (loadDef) table.AddField(f);
        }
        r.ReadListEnd();
    } catch (...) {
        // An error midway may come after the table was closed above, so it is opened again on
        // whatever structure was built before the error goes on.
        if (entries > 0 && !table.IsOpen()) {
            try {
                table.Open();
            } catch (...) {
                // The structure read so far cannot be opened; the first error is the one to
                // report.
            }
        }
        throw;
    }
    if (!table.IsOpen()) {
        // With definitions the new structure opens; without, a closed table opens on its own
        // structure (and a table without one is refused by the load map).
        try {
            table.Open();
        } catch (...) {
            if (entries > 0) throw;
        }
    }

    if (version_ >= 200) {
        r.ReadListBegin();
        BeginIndexDefs();
        while (!r.EndOfList()) {
            // As with the fields, the first entry clears the old definitions, and a file without
            // any keeps them. The flag also tells AfterLoad that indexes have to be rebuilt.
            if (!indexDefsRead_ && loadDef) {
                table.ClearIndexDefs();
                indexDefsRead_ = true;
            }
            TvekFormatIndexDef d;
            d.Name = r.ReadString();
            d.Fields = r.ReadString();
            r.SkipValue();  // the name again
            d.Descending = r.ReadBoolean();
            d.CaseInsensitive = r.ReadBoolean();
            r.ReadBoolean();  // reserved
            d.Unique = r.ReadBoolean();
            if (loadDef && AcceptIndexDef(d)) table.AddIndexDef(d);
        }
        r.ReadListEnd();
    }
    if (!loadDef) indexDefsRead_ = false;
}

void TvekCustomBinaryStreamFormat::ReadRowVersion(TvekFormatTable& table, bool first,
                                                  const std::vector<int>& types) {
    TReader& r = *reader_;
    const bool nullFlags = version_ >= 249;
    const int count = static_cast<int>(types.size());
    // No handler runs between the fields of a row, so the answer holds for the whole row.
    const bool fire = first && table.HasLoadFieldEvent();
    for (int f = 0; f < count; ++f) {
        const int type = types[static_cast<std::size_t>(f)];
        // The order of the test matters: in files below version 249 there is no flag, and reading
        // one would consume the value itself.
        if (nullFlags && r.ReadBoolean()) {
            table.SetNull(f);
        } else if (IsIntegerType(type)) {
            table.SetInteger(f, r.ReadInteger());
        } else if (type == FieldTypeNo::Boolean) {
            table.SetBoolean(f, r.ReadBoolean());
        } else if (type == FieldTypeNo::Float) {
            table.SetFloat(f, r.ReadFloat());
        } else if (type == FieldTypeNo::Currency || type == FieldTypeNo::BCD) {
            const double scaled = r.ReadFloat() * 10000.0;
            // Written as a negated comparison so that a NaN is refused too. The bound is just
            // under the 64-bit limit, which keeps the cast below in range; 19.99 is then rounded
            // to 199900.
            if (!(std::fabs(scaled) < 9.2e18)) InvalidValue();
            table.SetCurrencyScaled(f, static_cast<std::int64_t>(std::nearbyint(scaled)));
        } else if (IsDateType(type)) {
            const double value = r.ReadFloat();
            // The negated form refuses a NaN here as well, before any date conversion sees it.
            if (!(value >= kMinDateTime && value <= kMaxDateTime)) InvalidValue();
            // Without null flags a zero date-time is how an empty one was stored.
            if (!nullFlags && value == 0.0) {
                table.SetNull(f);
            } else {
                table.SetFloat(f, value);
            }
        } else {
            table.SetString(f, r.ReadStringView());
        }
        if (fire) table.FireLoadField(f);
    }
}

namespace {

// Decoders of one value at `p` (not past `end`); null when the bytes are not the plain form
// that the general reader accepts without question there, or run past `end`.
const std::uint8_t* GetInteger(const std::uint8_t* p, const std::uint8_t* end, std::int32_t& v) {
    // Takes a tag byte and one, two or four value bytes, widened with their sign. The tag vaInt16
    // followed by 2C 01 gives 300 on a little-endian machine, and the result points three bytes
    // on.
    if (p >= end) return nullptr;
    switch (static_cast<TValueType>(*p)) {
        case TValueType::vaInt8:
            if (end - p < 2) return nullptr;
            v = static_cast<std::int8_t>(p[1]);
            return p + 2;
        case TValueType::vaInt16:
            if (end - p < 3) return nullptr;
            v = ReadAs<std::int16_t>(p + 1);
            return p + 3;
        case TValueType::vaInt32:
            if (end - p < 5) return nullptr;
            v = ReadAs<std::int32_t>(p + 1);
            return p + 5;
        default:
            return nullptr;
    }
}

// An extended float widened from a double (what writers of these files store) narrows back
// without rounding: that case here, inline, to the same bits; any other the full conversion.
[[gnu::always_inline]] inline double NarrowExtended(const std::uint8_t* p) {
    const auto significand = ReadAs<std::uint64_t>(p);
    const auto signExponent = ReadAs<std::uint16_t>(p + 8);
    const std::uint64_t sign = std::uint64_t{signExponent} >> 15 << 63;
    const int biased = signExponent & 0x7FFF;
    constexpr int kBias = 16383;
    // A double has 53 significant bits against 64 here, so the low 11 must be zero and the
    // exponent must be that of a normal double. For 1.5 the significand C000000000000000 shifted
    // right by 11, without its leading bit, is 0008000000000000; with exponent 1023 the bits are
    // 3FF8000000000000.
    if (significand >> 63 && (significand & 0x7FF) == 0 && biased >= kBias - 1022 &&
        biased <= kBias + 1023) {
        const auto exponent = static_cast<std::uint64_t>(biased - kBias + 1023);
        return std::bit_cast<double>(sign | exponent << 52 |
                                     (significand >> 11 & ((std::uint64_t{1} << 52) - 1)));
    }
    // Zero has no leading bit and fails the test above; its sign is kept.
    if (significand == 0 && biased != 0x7FFF) return std::bit_cast<double>(sign);
    return ExtendedToDouble(p);
}

[[gnu::always_inline]] inline const std::uint8_t* GetFloat(const std::uint8_t* p,
                                                           const std::uint8_t* end, double& v) {
    if (p < end && static_cast<TValueType>(*p) == TValueType::vaExtended) {
        if (end - p < 11) return nullptr;
        v = NarrowExtended(p + 1);
        return p + 11;
    }
    // A number in a float's place may also be stored as an integer, and it is accepted as such. On
    // failure v is 0, so the caller has to test the returned pointer first.
    std::int32_t i = 0;
    p = GetInteger(p, end, i);
    v = i;
    return p;
}

}  // namespace

void TvekCustomBinaryStreamFormat::ReadRow(TvekFormatTable& table, const std::vector<int>& types,
                                           std::int64_t& records, std::int64_t maxRecords) {
    TReader& r = *reader_;
    // Before version 230 a row is bare values, with no list around it, no status and no older
    // versions.
    if (version_ >= 230) {
        r.ReadListBegin();
        const int status = r.ReadInteger();
        if (status < 0 || status > 3) InvalidValue();
        table.SetUpdateStatus(status);
    }
    ReadRowVersion(table, true, types);
    if (version_ < 230) return;
    while (!r.EndOfList()) {
        // The counter belongs to LoadData, so older versions use up the same allowance as rows do.
        // Otherwise one row with a very long history could pass the limit.
        if (++records > maxRecords) LoadBudgetExceeded();
        table.NewOlderVersion();
        const int status = r.ReadInteger();
        if (status < 0 || status > 3) InvalidValue();
        table.SetUpdateStatus(status);
        ReadRowVersion(table, false, types);
    }
    r.ReadListEnd();
}

bool TvekCustomBinaryStreamFormat::ReadRowInPlace(TvekFormatTable& table,
                                                  const std::vector<DirectField>& direct,
                                                  std::size_t maxBytes, bool listed) {
    const std::uint8_t* p = nullptr;
    // The bytes are looked at without being consumed; the reader moves at the single Skip at the
    // end. Any return of false thus leaves it at the row's start, and ReadRow decodes the same
    // bytes again and sets every field anew, including those already filled here.
    const std::size_t have = reader_->Peek(maxBytes, p);
    const std::uint8_t* const start = p;
    const std::uint8_t* const end = p + have;
    std::uint8_t* data = table.VersionData();
    if (data == nullptr) return false;
    std::int32_t status = 0;
    if (listed) {
        // The row's list and its update status.
        if (p >= end || static_cast<TValueType>(*p) != TValueType::vaList) return false;
        // The status is checked now but given to the table at the end, once the whole row has
        // proved readable.
        if (!(p = GetInteger(p + 1, end, status)) || status < 0 || status > 3) return false;
    }
    for (const DirectField& d : direct) {
        if (p >= end) return false;
        std::uint8_t* slot = data + d.Offset;
        // The row is fresh, all zeros: a null field is left as it is.
        const auto flag = static_cast<TValueType>(*p++);
        if (flag == TValueType::vaTrue) continue;
        if (flag != TValueType::vaFalse) return false;
        std::uint8_t* v = slot + 1;
        switch (d.Kind) {
            case DirectKind::Int32:
            case DirectKind::Int16:
            case DirectKind::UInt16: {
                std::int32_t i = 0;
                if (!(p = GetInteger(p, end, i))) return false;
                if (d.Kind == DirectKind::Int32)
                    WriteAs(v, i);
                else if (d.Kind == DirectKind::Int16)
                    WriteAs(v, static_cast<std::int16_t>(i));
                else
                    WriteAs(v, static_cast<std::uint16_t>(i));
                break;
            }
            case DirectKind::Bool16: {
                if (p >= end) return false;
                const auto tag = static_cast<TValueType>(*p++);
                if (tag != TValueType::vaTrue && tag != TValueType::vaFalse) return false;
                WriteAs<std::uint16_t>(v, tag == TValueType::vaTrue ? 1 : 0);
                break;
            }
            case DirectKind::Float64: {
                double x = 0;
                if (!(p = GetFloat(p, end, x))) return false;
                WriteAs(v, x);
                break;
            }
            case DirectKind::Currency64: {
                double x = 0;
                if (!(p = GetFloat(p, end, x))) return false;
                const double scaled = x * 10000.0;
                // Out of range gives up instead of raising: the general route meets the same value
                // and reports the error. The same goes for the date check below.
                if (!(std::fabs(scaled) < 9.2e18)) return false;
                // The round trip through an integer leaves four decimals: 1.23456 becomes 12345.6,
                // then 12346, and is stored as 1.2346.
                WriteAs(v, static_cast<double>(static_cast<std::int64_t>(std::nearbyint(scaled))) /
                               10000.0);
                break;
            }
            case DirectKind::Date32:
            case DirectKind::Time32:
            case DirectKind::DateTime64: {
                double x = 0;
                if (!(p = GetFloat(p, end, x))) return false;
                if (!(x >= kMinDateTime && x <= kMaxDateTime)) return false;
                // The range check above makes this cast fit. The cast drops the fraction, so
                // equality with x means a whole day: 36526.0 is stored as 693594 + 36526 = 730120.
                const auto days = static_cast<std::int32_t>(x);
                if (d.Kind == DirectKind::Date32 && days == x) {
                    // A whole day, as a date field saves: the time stamp's day, no rounding.
                    WriteAs<std::int32_t>(v, DateDelta + days);
                    break;
                }
                const TTimeStamp ts = DateTimeToTimeStamp(x);
                if (d.Kind == DirectKind::Date32)
                    WriteAs<std::int32_t>(v, ts.Date);
                else if (d.Kind == DirectKind::Time32)
                    WriteAs<std::int32_t>(v, ts.Time);
                else
                    WriteAs(v, TimeStampToMSecs(ts));
                break;
            }
            case DirectKind::String: {
                if (p >= end) return false;
                std::size_t n = 0;
                if (static_cast<TValueType>(*p) == TValueType::vaString) {
                    if (end - p < 2) return false;
                    n = p[1];
                    p += 2;
                } else if (static_cast<TValueType>(*p) == TValueType::vaLString) {
                    if (end - p < 5) return false;
                    n = ReadAs<std::uint32_t>(p + 1);
                    p += 5;
                } else {
                    return false;
                }
                // The length comes from the file, so it is compared with the bytes at hand before
                // anything is copied. A text that runs past them sends the row to the general
                // reader.
                if (n > static_cast<std::size_t>(end - p)) return false;
                // The text cut to the size; the zeros after it are the fresh row's (the width
                // counts the closing zero).
                const std::size_t size = static_cast<std::size_t>(d.Width) - 1;
                std::memcpy(v, p, std::min(size, n));
                // Moves by the full stored length, not by what was copied, or the next field would
                // start inside the rest of a cut text.
                p += n;
                break;
            }
            case DirectKind::None:
                return false;
        }
        // Marks the field as holding a value, after the value is in place; PutDirect treats any
        // nonzero state byte this way.
        slot[0] = 2;
    }
    if (listed) {
        // The list's end: a row with older versions goes the general way.
        if (p >= end || static_cast<TValueType>(*p) != TValueType::vaNull) return false;
        ++p;
        table.SetUpdateStatus(status);
    }
    reader_->Skip(static_cast<std::size_t>(p - start));
    return true;
}

void TvekCustomBinaryStreamFormat::LoadData(TvekFormatTable& table) {
    if (streamSize_ == 0 || !reader_) return;
    TReader& r = *reader_;
    const int fieldCount = table.FieldCount();
    std::vector<int> types(static_cast<std::size_t>(fieldCount));
    for (int f = 0; f < fieldCount; ++f)
        types[static_cast<std::size_t>(f)] = table.Field(f).DataType;

    table.BeginLoadRows();
    // Rows whose fields are all in place are decoded straight into the row, unless a load
    // event must see each field or the file has no null flags.
    std::vector<DirectField> direct;
    std::size_t maxRowBytes = 0;
    if (version_ >= 249 && !table.HasLoadFieldEvent()) {
        direct = table.DirectFields();
        // ReadRowInPlace pairs the list with the row's fields by position, so a list of another
        // length cannot be used.
        if (direct.size() != types.size()) direct.clear();
        for (const DirectField& d : direct) {
            if (d.Kind == DirectKind::None) {
                direct.clear();
                break;
            }
            maxRowBytes += MaxEncodedSize(d);
        }
        maxRowBytes += 2 + StreamValue::kMaxInteger;  // the row's list, its status, its end
        // A row has to be visible in the buffer as one piece. With a file buffer of 262144 bytes,
        // rows that may need more than 131072 take the general route.
        if (maxRowBytes > r.BufferSize() / 2) direct.clear();
    }
    try {
        const std::int64_t recordSize = table.DataRecordSize();
        // Limits the memory a small file can claim, since a row of nulls takes few bytes on file
        // but a full record in memory. A budget of 1000000 bytes with records of 300 allows 3333;
        // at least one is allowed.
        const std::int64_t maxRecords =
            recordSize > 0 ? std::max<std::int64_t>(1, LoadBudget(streamSize_) / recordSize)
                           : INT32_MAX;
        std::int64_t records = 0;
        int loaded = 0;
        table.SetLoadCount(0);
        table.SetLoadedCompletely(true);
        const int limit = table.LoadLimit();
        int counter = 0;
        bool cut = false;
        r.ReadListBegin();
        const std::int64_t rowsStart = r.Position();
        while (!r.EndOfList()) {
            if (records == kSampleRows && recordSize > 0) {
                // Room for the rows still to come, once the first ones show what a row takes
                // in the file (a little more, never beyond the load's budget): the store's
                // lists then never grow by copying, nor its memory by small steps.
                const std::int64_t used = r.Position() - rowsStart;
                const std::int64_t left = std::max<std::int64_t>(0, streamSize_ - r.Position());
                if (used > 0) {
                    // If the first 64 rows took 6400 bytes and 640000 are left, that is 100 * 64 +
                    // 64 = 6464 rows, and with the extra 1/32 room for 6666. Older versions also
                    // count as records, so the count can jump past 64; the rows then load without
                    // this step.
                    const std::int64_t rows = left / used * kSampleRows + kSampleRows;
                    table.SetCapacity(table.StoreRowCount() +
                                      std::min(rows + rows / 32, maxRecords - records));
                }
            }
            counter = (counter + 1) % 100;
            if (counter == 0 && streamSize_ > 0) {
                table.Progress(static_cast<int>(r.Position() * 100 / streamSize_), true);
            }
            if (limit > 0 && loaded >= limit) {
                table.SetLoadedCompletely(false);
                cut = true;
                break;
            }
            if (++records > maxRecords) LoadBudgetExceeded();
            table.NewRow();
            // The second call runs when there is no direct list or when the first one declined the
            // row.
            if (direct.empty() || !ReadRowInPlace(table, direct, maxRowBytes, version_ >= 230))
                ReadRow(table, types, records, maxRecords);
            // A row the table does not keep is not counted as loaded and does not use up the load
            // limit, though it has already counted against maxRecords.
            if (table.CommitRow()) table.SetLoadCount(++loaded);
        }
        // After a cut the reader stands before an unread row, not at the list's end, so the end
        // mark must not be asked for.
        if (!cut) r.ReadListEnd();
    } catch (...) {
        // The unfinished row goes first, then the loading state opened by BeginLoadRows is closed,
        // as on the normal way out.
        table.DiscardRow();
        table.EndLoadRows();
        throw;
    }
    table.EndLoadRows();
}

void TvekCustomBinaryStreamFormat::AfterLoad(TvekFormatTable& table) {
    reader_.reset();
    std::exception_ptr failure;
    try {
        // Runs once the rows are in, and just when index definitions came from the file. An error
        // here is held like those in AfterSave, so the remaining clean-up still happens.
        if (indexDefsRead_ && table.IsOpen()) table.RebuildIndexesFromDefs();
    } catch (...) {
        failure = std::current_exception();
    }
    indexDefsRead_ = false;
    table.ClearOverrideRow();
    try {
        TvekCustomStreamFormat::AfterLoad(table);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}
