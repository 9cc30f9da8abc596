// The in-memory table's side of file reading and writing: the raw row access that the stream
// formats read rows through and fill new rows with, and the file and stream entry points that
// drive a format.
#include "datastore/engine/MemTable.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "platform/base/Format.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

namespace {
// The memory of the last file save on this thread, kept for the next one: a large table's
// save then writes into pages the process has touched already, instead of faulting in fresh
// ones and unmapping them again at every save. A save that wrote more than this lets its
// memory go.
constexpr std::size_t kKeptSaveBytes = std::size_t{64} << 20;
// Empty while a save is running, because SaveToFileViaFormat moves the memory out first. An OnSave
// handler that saves another table on the same thread therefore starts with its own buffer and
// cannot write over this one.
thread_local std::string keptSaveMemory;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Filling rows from values

void TvekCustomMemTable::PopulateField(TvekRecord* row, TField* field, const Variant& value) {
    // Converts the value to the field's native bytes in a local buffer first and changes the slot
    // last, so a conversion that raises leaves the row's old value in place.
    TvekLockGuard guard(common_);
    // A slot is one flag byte (0 for null, 2 for a value set here) followed by either the value's
    // bytes or, for a variable-length field, a separately allocated block. Flag and contents have
    // to change together.
    std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot) return;
    const bool var = common_->FieldIsVarLength(field);
    const std::size_t width = static_cast<std::size_t>(field->DataSize());
    if (value.IsNullOrEmpty()) {
        // The block has to be released before the flag says null, or its memory would be lost.
        // In-line bytes are zeroed so that no old value stays behind the null flag.
        if (var)
            TvekCommon::FreeSlotBlock(slot);
        else
            std::memset(slot + 1, 0, width);
        slot[0] = 0;
        return;
    }
    // The numeric and date cases fill between 2 and 8 bytes, while the copy at the end takes the
    // field's full width from here. The zeroes cover whatever a case does not write.
    std::uint8_t tmp[64] = {};
    std::string text;
    const void* src = tmp;
    std::size_t size = width;
    switch (field->DataType()) {
        case ftString: {
            text = value.ToString();
            // Text is cut to the declared size and then padded with zeroes to the storage width.
            // With Size 5 and DataSize 6, "ABCDEFG" is stored as "ABCDE" and one zero byte.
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
            // True is stored as a 16-bit -1. Comparison and key making test for non-zero, so a row
            // loaded with 1 still equals one filled here.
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
            // Amounts are kept as whole numbers of ten-thousandths, so 12.5 is stored as 125000.
            // An amount that cannot be scaled raises here, before the slot has been touched.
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
            // Numbers and dates convert directly. Every other kind of value goes through its text,
            // so it has to be readable by StrToDateTime.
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
            // A date field keeps the day number and a time field the milliseconds since midnight,
            // both as 32-bit integers: 01:00:00.500 becomes 3600500. A combined field keeps day
            // and time as one count of milliseconds in a double.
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
        // A compressed string stores its text and terminator instead of the full width: "abc" in a
        // field 256 bytes wide takes 4 bytes. The extra byte is readable even when the text fills
        // the width, since std::string keeps a zero after its last character.
        if (field->DataType() == ftString &&
            (common_->FieldFlags(field->FieldNo()) & kFieldCompressed))
            size = strnlen(static_cast<const char*>(src), width) + 1;
        TvekCommon::SetSlotBlock(slot, NewBlock(src, static_cast<std::uint32_t>(size)));
    } else {
        std::memcpy(slot + 1, src, width);
    }
    slot[0] = 2;
    // Field numbers start at 1 and the bits at 0. A field numbered 0 or below has no bit to set.
    if (field->FieldNo() > 0) modifiedFields_.set(static_cast<std::size_t>(field->FieldNo() - 1));
}

void TvekCustomMemTable::PopulateVarLength(TvekRecord* row, TField* field, const void* bytes,
                                           int size) {
    // Takes the bytes as they are, with no conversion. A field stored in line is left unchanged,
    // and a size of 0 or less makes the field null.
    TvekLockGuard guard(common_);
    std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot || !common_->FieldIsVarLength(field)) return;
    // Released in both cases: a new block would otherwise leak the old one, and a null slot must
    // not keep one.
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
    // Pairs the named fields with the values by position and lets PopulateField convert each pair.
    // The names are resolved by BuildFieldList, so an aggregate, bytes or blob field among them
    // raises just as it would in an index.
    TvekFieldList list;
    BuildFieldList(this, list, fieldNames);
    if (values.IsArray() && values.ArrayDimCount() > 1)
        throw EMemTableError("Values variant array has invalid dimension count");
    if (!values.IsArray() && list.GetCount() > 1) throw EMemTableError("More fields than values");
    if (list.GetCount() == 0) throw EMemTableError("There must be at least one field");
    for (int i = 0; i < list.GetCount(); ++i) {
        // An array that is too short fills the remaining fields with null: two values for three
        // fields leave the third one null. Surplus values are ignored.
        Variant v =
            values.IsArray() ? (i < values.ArrayCount() ? values[i] : Variant::Null()) : values;
        PopulateField(row, list.Get(i), v);
    }
}

// ---------------------------------------------------------------------------------------------
// Raw row access

bool TvekCustomMemTable::RowFieldIsNull(const TvekRecord* row, const TField* field) const {
    // A field without a slot in the row counts as null, so callers need no separate test for it.
    const std::uint8_t* slot = common_->GetFieldPointer(row, field);
    return !slot || slot[0] == 0;
}

const std::uint8_t* TvekCustomMemTable::RowFieldValue(const TvekRecord* row,
                                                      const TField* field) const {
    // Points straight into the row, so the result lasts no longer than the row's memory. The null
    // flag is not looked at here; ask RowFieldIsNull first. Variable-length fields return null
    // because their bytes lie elsewhere, and RowFieldBytes reads those.
    const std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot || common_->FieldIsVarLength(field)) return nullptr;
    return slot + 1;
}

std::string TvekCustomMemTable::RowFieldBytes(const TvekRecord* row, const TField* field) {
    // Turns the native layout back into plain bytes: padding is dropped from strings and the
    // length prefix from ftVarBytes. Null fields and missing values both give an empty result.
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
        // The first two bytes hold the length. With a length of 3 followed by "abc" and padding,
        // the result is "abc". The length is capped by what the block really holds.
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
            // The bound matters when the text fills the whole field and no terminator follows
            // within Size.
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
    // Reuses the field's own conversion by making this row the override row for the length of the
    // call. The previous one is put back on both ways out, so calls may nest and an exception does
    // not leave later reads on the wrong row.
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
    // A row obtained here ends either in StoreLoadedRow, which puts it in the table, or in
    // FreeLoadRow when the load gives it up.
    return common_->_InternalAllocStoredRecord();
}

void TvekCustomMemTable::FreeLoadRow(TvekRecord* row) {
    common_->_InternalFreeRecord(row, true, false);
}

void TvekCustomMemTable::SetRowFieldValue(TvekRecord* row, const TField* field, const void* value) {
    // Expects the native layout and reads exactly DataSize bytes from `value`, which must
    // therefore be that long. It marks no field as modified, unlike PopulateField.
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
    // The counterpart of RowFieldBytes. An empty blob becomes null, while empty bytes for a string
    // field are stored as a value of length zero and stay distinct from null.
    std::uint8_t* slot = common_->GetFieldPointer(row, field);
    if (!slot) return;
    if (common_->FieldIsVarLength(field)) {
        // Long strings and bytes go on to SetRowFieldValue, which frees the slot's block once
        // more, so this relies on a freed slot no longer referring to a block.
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
    // The length goes into the first two bytes and the data after it. Three bytes in a field of
    // Size 10 give the length 3, the three bytes and seven zeroes.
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
        // Keeps the counter at or above the highest number loaded, so that the next generated
        // number does not repeat one. With a maximum of 12, loading 40 raises it to 40 and loading
        // 7 changes nothing.
        const std::uint8_t* slot = common_->GetFieldPointer(row, autoIncField_);
        if (slot && slot[0]) {
            std::int32_t v = 0;
            std::memcpy(&v, slot + 1, 4);
            if (v > common_->AutoIncMax()) common_->SetAutoIncMax(v);
        }
    }
    // A caller that passes false leaves the indexes unaware of the row, and has to rebuild them
    // once the load is done.
    if (tellIndexes)
        common_->ReflectToIndexes(this, TvekIndexUpdateHow::mtiuhInsert, -1, row, nullptr);
    common_->SetIsDataModified(true);
}

// ---------------------------------------------------------------------------------------------
// Files and streams

void TvekCustomMemTable::InternalSaveToStreamViaFormat(TStream& stream,
                                                       TvekStreamFormatInterface* format) {
    // Calls no event and reserves no room; the file and stream entry points do both before they
    // come here.
    if (!format) throw EMemTableError("No format specified.");
    format->SaveTable(*this, stream);
}

void TvekCustomMemTable::InternalLoadFromStreamViaFormat(TStream& stream,
                                                         TvekStreamFormatInterface* format) {
    if (!format) throw EMemTableError("No format specified.");
    format->LoadTable(*this, stream);
}

void TvekCustomMemTable::SaveToFileViaFormat(const std::string& fileName,
                                             TvekStreamFormatInterface* format) {
    CheckActive();
    if (!format) throw EMemTableError("No format specified.");
    // The table is written to memory first and the file replaced in one step, so a failed or
    // interrupted save never leaves the old file truncated; appending works on a copy likewise.
    TMemoryStream stream(std::exchange(keptSaveMemory, {}));
    // The reused memory still holds the bytes of the previous save, which would otherwise end up
    // in this file.
    stream.Clear();
    // For a format that appends, the old contents are read in first and the new data goes after
    // them. The whole is then written back as one file.
    if (format->SaveAppends() && FileExists(fileName)) {
        stream.LoadFromFile(fileName);
        stream.Seek(0, TSeekOrigin::soEnd);
    }
    // The handler runs after any old contents are in and before the table is written, so anything
    // it writes comes ahead of the table's data.
    if (OnSave) OnSave(*this, TvekMemTableStorageType::mtstFile, &stream);
    ReserveForSave(stream);
    InternalSaveToStreamViaFormat(stream, format);
    stream.SaveToFile(fileName);
    // Decided by the size written: a 10 MB save keeps its memory, and a 100 MB one releases it
    // when the stream goes. A save that raises also gives its memory up, and the next one starts
    // afresh.
    if (stream.Size() <= static_cast<std::int64_t>(kKeptSaveBytes))
        keptSaveMemory = stream.TakeBytes();
    // A save killed halfway left its temporary file beside the table.
    RemoveStaleTemporaryFiles(fileName);
}

// Affects memory streams and leaves others alone. For 1000 rows of 200 bytes and an empty stream
// it asks for 204096 bytes. The product is worked out in 64 bits, so large tables do not overflow
// it.
void TvekCustomMemTable::ReserveForSave(TStream& stream) {
    // A saved row takes about its stored size; room made at once spares the copies of a
    // growing buffer (which cost as much as the save itself on large tables).
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream))
        memory->Reserve(memory->Size() +
                        static_cast<std::int64_t>(common_->RecordCount()) * common_->DataSize() +
                        4096);
}

// Writes from the stream's present position and does not consult SaveAppends, so the caller
// decides what comes before the table.
void TvekCustomMemTable::SaveToStreamViaFormat(TStream& stream, TvekStreamFormatInterface* format) {
    CheckActive();
    if (OnSave) OnSave(*this, TvekMemTableStorageType::mtstStream, &stream);
    ReserveForSave(stream);
    InternalSaveToStreamViaFormat(stream, format);
}

void TvekCustomMemTable::LoadFromFileViaFormat(const std::string& fileName,
                                               TvekStreamFormatInterface* format) {
    // Opened first (a missing file fails here, before the table is touched), then read piece
    // by piece as the format asks: the bytes go from the system's cache straight to the
    // decoder, never whole into memory beside the rows. A save replaces the file by renaming,
    // so the open file stays the one that was opened to the end.
    TFileStream stream(fileName, fmOpenRead);
    RemoveStaleTemporaryFiles(fileName);
    if (OnLoad) OnLoad(*this, TvekMemTableStorageType::mtstFile, &stream);
    InternalLoadFromStreamViaFormat(stream, format);
}

void TvekCustomMemTable::LoadFromStreamViaFormat(TStream& stream,
                                                 TvekStreamFormatInterface* format) {
    // The handler sees the stream first and can read its own data off the front. The format
    // continues from wherever it leaves the position.
    if (OnLoad) OnLoad(*this, TvekMemTableStorageType::mtstStream, &stream);
    InternalLoadFromStreamViaFormat(stream, format);
}

std::string TvekCustomMemTable::GetCommaText() {
    // Goes through the public stream save, so a closed table raises and OnSave is called as for
    // any other stream.
    TMemoryStream stream;
    SaveToStreamViaFormat(stream, CommaTextFormat);
    return stream.Bytes();
}

void TvekCustomMemTable::SetCommaText(const std::string& text) {
    // The rows are dropped before the text is read, so text that fails to load does not bring the
    // old rows back.
    EmptyTable();
    TMemoryStream stream(text);
    LoadFromStreamViaFormat(stream, CommaTextFormat);
}

std::string TvekCustomMemTable::GetAllData() {
    // Any failure, a closed table included, gives an empty result. SetAllData ignores empty input,
    // so passing such a result on leaves the receiving table unchanged.
    try {
        TMemoryStream stream;
        SaveToStreamViaFormat(stream, AllDataFormat);
        return stream.Bytes();
    } catch (...) {
        return {};
    }
}

void TvekCustomMemTable::SetAllData(const std::string& bytes) {
    if (bytes.empty()) return;
    EmptyTable();
    TMemoryStream stream(bytes);
    LoadFromStreamViaFormat(stream, AllDataFormat);
}

void TvekCustomMemTable::SavePersistent() {
    // Saves once per load: after a successful save the flag makes further calls do nothing until
    // LoadPersistent clears it.
    if (persistentSaved_ || !Persistent || PersistentFile.empty() || !PersistentFormat || !Active())
        return;
    if (PersistentBackup && FileExists(PersistentFile)) {
        // The extension may be given with or without its dot: "bak" and ".bak" both turn
        // orders.dat into orders.bak. The backup is taken before the save, since afterwards the
        // old contents are gone.
        std::string ext = PersistentBackupExt;
        if (!ext.empty() && ext[0] != '.') ext = "." + ext;
        const std::string backup = ChangeFileExt(PersistentFile, ext);
        DeleteFile(backup);
        CopyFile(PersistentFile, backup, false);
    }
    // The save replaces the file in one step (temporary file and rename), so the previous
    // file survives a failed save.
    SaveToFileViaFormat(PersistentFile, PersistentFormat);
    // Reached only when the save did not raise, so a failed one can be tried again.
    persistentSaved_ = true;
}

void TvekCustomMemTable::LoadPersistent() {
    if (Persistent && !PersistentFile.empty() && FileExists(PersistentFile)) {
        LoadFromFileViaFormat(PersistentFile, PersistentFormat);
        if (Active()) First();
    }
    // Cleared even when there was no file to load, so that a new table gets written by the next
    // SavePersistent.
    persistentSaved_ = false;
}

bool TvekCustomMemTable::Exists() const {
    // Answers for the file on disk, whether or not the table is open or marked persistent.
    return !PersistentFile.empty() && FileExists(PersistentFile);
}
