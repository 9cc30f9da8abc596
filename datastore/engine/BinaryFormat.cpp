#include "datastore/engine/BinaryFormat.h"

#include <cmath>
#include <cstring>

#include "datastore/engine/StreamFormatErrors.h"
#include "platform/base/Format.h"
#include "platform/stream/ComponentStream.h"

namespace {

const char* const kTypeNames[] = {"Unknown",  "String",      "SmallInt", "Integer",  "Word",
                                  "Boolean",  "Float",       "Currency", "BCD",      "Date",
                                  "Time",     "DateTime",    "Bytes",    "VarBytes", "AutoInc",
                                  "Blob",     "Memo",        "Graphic",  "FmtMemo",  "ParadoxOle",
                                  "dBaseOle", "TypedBinary", "Cursor"};
const char* const kKindNames[] = {"Data", "Calculated", "Lookup", "InternalCalc", "Aggregate"};

// The date-time numbers of 1 January 0001 and 31 December 9999 (inclusive of the day).
constexpr double kMinDateTime = -693594.0;
constexpr double kMaxDateTime = 2958466.0;

[[noreturn]] void InvalidValue() {
    throw EReadError("Invalid property value");
}

bool IsIntegerType(int t) {
    return t == FieldTypeNo::SmallInt || t == FieldTypeNo::Integer || t == FieldTypeNo::Word ||
           t == FieldTypeNo::AutoInc;
}
bool IsDateType(int t) {
    return t == FieldTypeNo::Date || t == FieldTypeNo::Time || t == FieldTypeNo::DateTime;
}

}  // namespace

const char* BinaryFieldTypeName(int type) {
    return type >= 0 && type <= FieldTypeNo::Cursor ? kTypeNames[type] : kTypeNames[0];
}

const char* BinaryFieldKindName(int kind) {
    return kind >= 0 && kind <= FieldKindNo::Aggregate ? kKindNames[kind] : kKindNames[0];
}

int BinaryFieldTypeByName(std::string_view name) {
    for (int i = 0; i <= FieldTypeNo::Cursor; ++i) {
        if (name == kTypeNames[i]) return i;
    }
    return -1;
}

TvekCustomBinaryStreamFormat::TvekCustomBinaryStreamFormat() = default;
TvekCustomBinaryStreamFormat::~TvekCustomBinaryStreamFormat() = default;

// ---------------------------------------------------------------------------------------------
// Save

void TvekCustomBinaryStreamFormat::BeforeSave(TvekFormatTable& table) {
    TvekCustomStreamFormat::BeforeSave(table);
    writer_ = std::make_unique<TWriter>(Work(), bufferSize_);
    writer_->WriteSignature();
    writer_->WriteInteger(kLayoutVersion);
}

void TvekCustomBinaryStreamFormat::SaveDef(TvekFormatTable& table) {
    TWriter& w = *writer_;
    w.WriteListBegin();
    if (sfDef.Contains(sfSaveDef)) {
        for (int i : saveMap_) {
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
                                                      const std::vector<int>& types) {
    TWriter& w = *writer_;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const int f = fields[k];
        const bool isNull = table.IsNull(f);
        w.WriteBoolean(isNull);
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
            table.GetString(f, text_);
            w.WriteString(text_);
        }
    }
}

void TvekCustomBinaryStreamFormat::SaveData(TvekFormatTable& table) {
    TWriter& w = *writer_;
    table.SetSaveCount(0);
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
    const bool usingIndex = sfUsingIndex.Contains(sfSaveUsingIndex);
    const bool deltas = sfDeltas.Contains(sfSaveDeltas);
    const int count = table.SaveRowCount(usingIndex);
    const int limit = table.SaveLimit();
    int saved = 0;
    for (int i = 0; i < count; ++i) {
        if (limit > 0 && saved >= limit) {
            table.SetSavedCompletely(false);
            break;
        }
        if (i % 100 == 0) table.Progress(static_cast<int>(std::int64_t{i} * 100 / count), false);
        if (!table.SelectSaveRow(i, usingIndex)) continue;
        if (!table.FilterSelectedRow()) continue;
        if (!table.FireSaveRecord()) continue;
        const int status = table.UpdateStatus();
        if (!sfData.Contains(sfSaveData) && status == 0) continue;
        const int versions = table.VersionCount();
        if (!sfDontFilterDeltas.Contains(sfSaveDontFilterDeltas) && status == 3 && versions > 1) {
            table.SelectVersion(versions - 1);
            const bool insertedThenDeleted = table.UpdateStatus() == 2;
            table.SelectVersion(0);
            if (insertedThenDeleted) continue;
        }
        w.WriteListBegin();
        const int written = deltas ? versions : 1;
        for (int v = 0; v < written; ++v) {
            table.SelectVersion(v);
            w.WriteInteger(table.UpdateStatus());
            if (v == 0) {
                // OnSaveField sees each field before its value is written.
                for (int f : fields) table.FireSaveField(f);
            }
            WriteVersionValues(table, fields, types);
        }
        table.SelectVersion(0);
        w.WriteListEnd();
        table.SetSaveCount(++saved);
    }
    w.WriteListEnd();
}

void TvekCustomBinaryStreamFormat::AfterSave(TvekFormatTable& table) {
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
    reader_ = std::make_unique<TReader>(Work(), bufferSize_);
    reader_->ReadSignature();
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
                    if (kind == kKindNames[k]) f.Kind = k;
                }
            }
            if (version_ >= 251) r.ReadString(text_);  // reserved
            f.DataType = BinaryFieldTypeByName(typeName);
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
            if (!(std::fabs(scaled) < 9.2e18)) InvalidValue();
            table.SetCurrencyScaled(f, static_cast<std::int64_t>(std::nearbyint(scaled)));
        } else if (IsDateType(type)) {
            const double value = r.ReadFloat();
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

void TvekCustomBinaryStreamFormat::LoadData(TvekFormatTable& table) {
    if (streamSize_ == 0 || !reader_) return;
    TReader& r = *reader_;
    const int fieldCount = table.FieldCount();
    std::vector<int> types(static_cast<std::size_t>(fieldCount));
    for (int f = 0; f < fieldCount; ++f)
        types[static_cast<std::size_t>(f)] = table.Field(f).DataType;

    table.BeginLoadRows();
    try {
        const std::int64_t recordSize = table.DataRecordSize();
        if (recordSize > 0) {
            const std::int64_t n = streamSize_ / recordSize;
            table.SetCapacity(table.StoreRowCount() + n + n / 50);
        }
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
        while (!r.EndOfList()) {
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
            if (version_ >= 230) {
                r.ReadListBegin();
                const int status = r.ReadInteger();
                if (status < 0 || status > 3) InvalidValue();
                table.SetUpdateStatus(status);
            }
            ReadRowVersion(table, true, types);
            if (version_ >= 230) {
                while (!r.EndOfList()) {
                    if (++records > maxRecords) LoadBudgetExceeded();
                    table.NewOlderVersion();
                    const int status = r.ReadInteger();
                    if (status < 0 || status > 3) InvalidValue();
                    table.SetUpdateStatus(status);
                    ReadRowVersion(table, false, types);
                }
                r.ReadListEnd();
            }
            if (table.CommitRow()) table.SetLoadCount(++loaded);
        }
        if (!cut) r.ReadListEnd();
    } catch (...) {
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
