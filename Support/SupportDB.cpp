/*
 * Finds records, probes fields and copies the current record of one data set into another. The
 * by-name copies share one rule for a single value, applied either by looking the fields up for
 * each record or through pairs found once for many. The posting helpers put the target into insert
 * or edit state first, then copy, then post, because fields take values in those states. Copying
 * by position instead demands equal layouts, and its posting helper cancels the pending change
 * when they differ.
 */
#include "Support/SupportDB.h"

#include "Support/Aspetto.h"
#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "platform/base/Exception.h"
#include "platform/base/SysUtils.h"

namespace {

bool IsIntegerType(TFieldType t) {
    // Five integer kinds count as one here, so copying between, say, a word and a large integer
    // stays typed; IsIntegerField accepts just two of them.
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}
bool IsFloatType(TFieldType t) {
    return t == ftFloat || t == ftCurrency;
}
bool IsDateTimeType(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime;
}

// One value from a source field into a target field. Same kind: the typed value, so a double
// keeps every digit and a time its milliseconds; otherwise the text form, which the target
// parses (and refuses with its own error when it cannot).
void CopyValue(const TField& from, TField& to) {
    const TFieldType a = from.DataType();
    const TFieldType b = to.DataType();
    if (from.IsNull()) {
        // The null test comes before the typed branches, whose getters would turn a null into an
        // ordinary value such as 0.
        to.SetAsString("");
        return;
    }
    if (IsDateTimeType(a) && IsDateTimeType(b)) {
        to.SetAsDateTime(from.AsDateTime());
    } else if (IsFloatType(a) && IsFloatType(b)) {
        to.SetAsFloat(from.AsFloat());
    } else if (IsIntegerType(a) && IsIntegerType(b)) {
        // Read as a large integer so that a 64-bit value is not cut to 32 bits on the way.
        to.SetAsInteger(from.AsLargeInt());
    } else if (a == ftBoolean && b == ftBoolean) {
        to.SetAsBoolean(from.AsBoolean());
    } else {
        to.SetAsString(from.AsString());
    }
}

// The target's fields drive the loop, so source fields without a counterpart are ignored and
// target fields unknown to the source keep their values. A name can be defined without a field
// object existing for it, hence the second lookup and its null test.
void CopyByName(const TDataSet& source, TDataSet& target, bool skipNulls) {
    const TFields& fields = target.Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        TField* to = fields[i];
        if (source.FieldDefs().IndexOf(to->FieldName()) < 0) continue;
        TField* from = source.FindField(to->FieldName());
        if (from == nullptr) continue;
        if (skipNulls && from->IsNull()) continue;
        CopyValue(*from, *to);
    }
}

}  // namespace

bool LocateField(TDataSet& dataSet, std::string_view fieldName, std::string_view value) {
    // No options: the whole value must match, case included.
    return dataSet.Locate(fieldName, Variant(value), 0);
}

bool LocateFieldLike(TDataSet& dataSet, std::string_view fieldName, std::string_view value) {
    return dataSet.Locate(fieldName, Variant(value), loCaseInsensitive | loPartialKey);
}

bool LocateFields(TDataSet& dataSet, std::string_view fieldNames,
                  const std::vector<Variant>& values, int count) {
    std::vector<Variant> keys;
    // A count beyond the vector's size is cut to that size, so three values with a count of 5 give
    // three keys. The keys pair with the field names by order.
    for (int i = 0; i < count && i < static_cast<int>(values.size()); ++i)
        keys.push_back(values[i]);
    return dataSet.Locate(fieldNames, Variant::Array(std::move(keys)), 0);
}

bool FieldExists(const TDataSet& dataSet, std::string_view name) {
    return dataSet.FieldDefs().IndexOf(name) >= 0;
}

TFieldType FieldDataType(const TDataSet& dataSet, std::string_view name) {
    return dataSet.FieldDefs().FieldDefByName(name).DataType;
}

bool IsIntegerField(const TDataSet& dataSet, std::string_view name) {
    const TFieldDef* def = dataSet.FieldDefs().Find(name);
    return def != nullptr && (def->DataType == ftSmallint || def->DataType == ftInteger);
}

std::string FieldText(const TDataSet& dataSet, std::string_view name) {
    if (!FieldExists(dataSet, name)) return "";
    return dataSet.FieldByName(name)->AsString();
}

// A result of -1 is ambiguous: the field may be missing, its value may not convert, or it may
// really hold -1.
int FieldAsInteger(const TDataSet& dataSet, std::string_view name) {
    if (!FieldExists(dataSet, name)) return -1;
    try {
        return dataSet.FieldByName(name)->AsInteger();
    } catch (const Exception&) {
        return -1;
    }
}

std::unique_ptr<TStringList> FieldNames(const TDataSet& table) {
    auto names = std::make_unique<TStringList>();
    for (int i = 0; i < table.FieldDefs().Count(); ++i) names->Add(table.FieldDefs()[i].Name);
    return names;
}

// Looks for the first field that holds something and stops there. An integer at 0 still counts as
// blank, but a word, large integer or currency field at 0 makes the record not blank, because its
// text "0" is not empty and its type is not among those tested for zero.
bool IsRecordBlank(const TDataSet& dataSet) {
    const TFieldDefs& defs = dataSet.FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        const TField* field = dataSet.FindField(defs[i].Name);
        if (field == nullptr) continue;
        const TFieldType type = defs[i].DataType;
        if (type == ftBoolean) continue;
        if (Trim(field->AsString()).empty()) continue;
        if ((type == ftSmallint || type == ftInteger || type == ftFloat) && field->AsFloat() == 0)
            continue;
        return false;
    }
    return true;
}

Variant RecordValuesArray(const TDataSet& table) {
    std::vector<Variant> values;
    values.reserve(static_cast<std::size_t>(table.FieldCount()));
    for (int i = 0; i < table.FieldCount(); ++i) values.push_back(table.Fields()[i]->AsVariant());
    return Variant::Array(std::move(values));
}

bool AreDateTimeTypes(TFieldType a, TFieldType b) {
    return IsDateTimeType(a) && IsDateTimeType(b);
}

bool CopyFieldsByName(const TDataSet& source, TDataSet& target) {
    CopyByName(source, target, false);
    return true;
}

// Pairs fields by the same tests as CopyByName. The stored pointers belong to the two data sets,
// so this object must not outlive them.
TCopiaCampiPerNome::TCopiaCampiPerNome(const TDataSet& source, TDataSet& target) {
    const TFields& fields = target.Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        TField* to = fields[i];
        if (source.FieldDefs().IndexOf(to->FieldName()) < 0) continue;
        if (const TField* from = source.FindField(to->FieldName())) coppie_.emplace_back(from, to);
    }
}

void TCopiaCampiPerNome::Copia() const {
    // Field objects give the value of whatever record is current, so the same pairs serve after
    // each move of the source. The caller puts the target into edit or insert state and posts.
    for (const auto& [from, to] : coppie_) CopyValue(*from, *to);
}

bool CopyFieldsByNameSkipNulls(const TDataSet& source, TDataSet& target) {
    CopyByName(source, target, true);
    return true;
}

// An exception while copying or posting passes through without a Cancel, so the target may stay in
// edit or insert state.
bool PostRecordByFieldName(const TDataSet& source, TDataSet& target, bool append) {
    if (append) {
        target.Append();
    } else {
        target.Edit();
    }
    CopyFieldsByName(source, target);
    target.Post();
    return true;
}

bool AppendRecordByFieldName(const TDataSet& source, TDataSet& target) {
    return PostRecordByFieldName(source, target, true);
}

// The counts are compared before anything is written, but names are compared as the loop goes:
// with a mismatch at field 2, fields 0 and 1 are already overwritten. A caller that gets false has
// to discard the pending record, as CopySameLayoutRecord does.
bool CopyFieldsByPosition(const TDataSet& source, TDataSet& target) {
    if (source.FieldCount() != target.FieldCount()) return false;
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField* from = source.Fields()[i];
        TField* to = target.Fields()[i];
        if (from->FieldName() != to->FieldName()) return false;
        to->SetAsVariant(from->AsVariant());
    }
    return true;
}

bool CopySameLayoutRecord(const TDataSet& source, TDataSet& target, bool append) {
    if (append) {
        target.Append();
    } else {
        target.Edit();
    }
    if (CopyFieldsByPosition(source, target)) {
        target.Post();
        return true;
    }
    // Drops the values copied before the mismatch, and the new record if one was being appended.
    target.Cancel();
    return false;
}

bool AppendSameLayoutRecord(const TDataSet& source, TDataSet& target) {
    return CopySameLayoutRecord(source, target, true);
}

bool CopyRecordByFieldName(const TDataSet& source, TDataSet& target, bool append) {
    try {
        return PostRecordByFieldName(source, target, append);
    } catch (const Exception& e) {
        ReportCaught(e, "", "CopyRecordByFieldName", 1);
        return false;
    }
}

void FillMenuWithFieldValues(TMenuItem* parent, TDataSet& dataSet, std::string_view fieldName,
                             int tag, std::function<void(TMenuItem*)> onClick) {
    ClearMenuItems(parent->SubItems());
    // One lookup serves the whole walk, as the field follows the current record. The old items are
    // already gone by now, so a failure here leaves the menu empty.
    TField* field = dataSet.FieldByName(fieldName);
    TKeepPosition position(dataSet);
    dataSet.First();
    while (!dataSet.Eof()) {
        AddMenuItem(parent, parent->SubItems(), "", field->AsString(), onClick, tag, -1);
        dataSet.Next();
    }
    position.Restore();
}

TKeepPosition::TKeepPosition(TDataSet& dataSet) : dataSet_(dataSet) {
    // An empty data set has no record to mark; the bookmark then stays empty and Restore does
    // nothing. There is no restore on destruction, so the user of this class has to call Restore.
    if (!dataSet_.IsEmpty()) here_ = dataSet_.GetBookmark();
}

void TKeepPosition::Restore() {
    if (!here_.empty()) dataSet_.GotoBookmark(here_);
}
