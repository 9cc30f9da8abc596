// Helpers over data sets: locating records, probing fields, and copying records between
// layouts that differ (by field name) or agree (by position). What needs the table engine
// (whole tables, scratch tables, table-file upgrades) is in datastore/AggiornaTabelle.h.
//
// Every helper that walks a data set remembers its current record and returns to it, unless
// its comment says otherwise. Helpers that return a new list or table hand it to the caller.
// Failures are exceptions, except where a comment says the helper reports and goes on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/StringList.h"
#include "platform/db/DataSet.h"

// Remembers a data set's current record; Restore goes back to it.
class TKeepPosition {
public:
    explicit TKeepPosition(TDataSet& dataSet);
    void Restore();

private:
    TDataSet& dataSet_;
    TBookmark here_;
};

// Searching.
bool LocateField(TDataSet& dataSet, std::string_view fieldName, std::string_view value);
// The field's value begins with `value`, whatever the case.
bool LocateFieldLike(TDataSet& dataSet, std::string_view fieldName, std::string_view value);
// `fieldNames` joined by ";"; the first `count` of `values`.
bool LocateFields(TDataSet& dataSet, std::string_view fieldNames,
                  const std::vector<Variant>& values, int count);

// Fields.
bool FieldExists(const TDataSet& dataSet, std::string_view name);
// The caller makes sure the definition exists.
TFieldType FieldDataType(const TDataSet& dataSet, std::string_view name);
// Small integer or integer (not word, automatic increment or large integer).
bool IsIntegerField(const TDataSet& dataSet, std::string_view name);
// "" when the data set has no such field.
std::string FieldText(const TDataSet& dataSet, std::string_view name);
// -1 when there is no such field or its value is not an integer.
int FieldAsInteger(const TDataSet& dataSet, std::string_view name);
std::unique_ptr<TStringList> FieldNames(const TDataSet& table);
// Every field empty once trimmed, a boolean, or a small integer, integer or float at 0.
bool IsRecordBlank(const TDataSet& dataSet);
// The current record's values, element i for field i.
Variant RecordValuesArray(const TDataSet& table);
bool AreDateTimeTypes(TFieldType a, TFieldType b);

// Copying records. Both data sets are positioned; the target is in edit or insert state.
// Every target field whose name the source defines takes the source's value: typed when both
// fields hold the same kind of value (so doubles and times survive whole), otherwise as text (a
// text that the target cannot read raises). A null source empties the target field.
bool CopyFieldsByName(const TDataSet& source, TDataSet& target);
// The same, leaving the target field alone where the source is null.
bool CopyFieldsByNameSkipNulls(const TDataSet& source, TDataSet& target);
// CopyFieldsByName over many rows of the same two data sets: the pairs of fields are found once,
// when it is made, and stay valid while neither data set changes its fields.
class TCopiaCampiPerNome {
public:
    TCopiaCampiPerNome(const TDataSet& source, TDataSet& target);
    // Copies the source's current row into the target's, as CopyFieldsByName does.
    void Copia() const;

private:
    std::vector<std::pair<const TField*, TField*>> coppie_;
};
// Appends (or edits the current record), copies by name and posts.
bool PostRecordByFieldName(const TDataSet& source, TDataSet& target, bool append);
bool AppendRecordByFieldName(const TDataSet& source, TDataSet& target);
// PostRecordByFieldName guarded: a failure goes to the error report entry (plain error box)
// and gives false, the target left as the failing step left it.
bool CopyRecordByFieldName(const TDataSet& source, TDataSet& target, bool append = true);
// Field counts and names (case-sensitive) equal, values copied field by field; false at the
// first difference, the fields before it already copied.
bool CopyFieldsByPosition(const TDataSet& source, TDataSet& target);
// Appends (or edits), copies by position, posts; cancels and gives false on a difference.
bool CopySameLayoutRecord(const TDataSet& source, TDataSet& target, bool append);
bool AppendSameLayoutRecord(const TDataSet& source, TDataSet& target);

// Menus.
class TMenuItem;

// Replaces the parent's sub-items by one item per record: caption the field's text, the same
// tag for all, the click handler when given.
void FillMenuWithFieldValues(TMenuItem* parent, TDataSet& dataSet, std::string_view fieldName,
                             int tag, std::function<void(TMenuItem*)> onClick);
