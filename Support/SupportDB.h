// Helpers over data sets and memory tables: locating records, probing fields, copying records
// and tables between layouts that differ (by field name), scratch tables, and bringing stored
// table files, and the tables inside document files, to a new table design without losing a
// field or a value.
//
// Every helper that walks a data set remembers its current record and returns to it, unless
// its comment says otherwise. Helpers that return a new list or table hand it to the caller.
// Failures are exceptions, except where a comment says the helper reports and goes on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/StringList.h"
#include "platform/db/DataSet.h"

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

// Tables.
class TvekCustomMemTable;
class TvekMemTable;
class TvekStreamFormatInterface;
class TMenuItem;

// Empties the target first when asked (its own empty operation), then appends every source
// record and copies it by name. Gives the number of records copied.
int CopyTable(TDataSet& source, TDataSet& target, bool emptyFirst);
// Empties the target and copies every source record into it by name; when the source has no
// record the target gets one empty record, so a converted table is never without one.
bool CopyTableByFieldName(TDataSet& source, TvekCustomMemTable& target);

// A new memory table (created, not opened) with the data set's field definitions, less the
// ones whose names are in `leaveOut` (may be null; its own case-insensitive lookup).
std::unique_ptr<TvekMemTable> CreateTableLikeExcept(const TDataSet& dataSet,
                                                    const TStringList* leaveOut);
std::unique_ptr<TvekMemTable> CreateTableLike(const TDataSet& dataSet);
// Adds to the table's definitions every definition of the old data set whose name it lacks, in
// the old order. A definition that cannot be added is reported (plain error box) and skipped.
// Gives the number added.
int IntegraCampiVecchi(const TDataSet& oldDataSet, TvekCustomMemTable& table);

// Replaces the parent's sub-items by one item per record: caption the field's text, the same
// tag for all, the click handler when given.
void FillMenuWithFieldValues(TMenuItem* parent, TDataSet& dataSet, std::string_view fieldName,
                             int tag, std::function<void(TMenuItem*)> onClick);

// Brings a stored table file to the table's design. The file is read into a scratch table;
// the table gains the old fields it lacks and is created anew. When every field of the design
// is in the file with the same type and size and nothing was added, the file is left as it is
// and the result is false. Otherwise the records move into the new design by field name (an
// empty table stays empty) and the table is written over the file (safely: the old file stays
// until the new one is complete); the result is true. Any failure of the copy leaves the file as
// it was and reaches the caller; a duplicate index value first shows
// "MsgErr.ImportOldDuplicateIndex" with the file's name. `unused` has no effect.
bool UpgradeTableFile(TvekCustomMemTable& table, const std::string& path,
                      TvekStreamFormatInterface& format, bool unused = false);
void UpgradeTableFiles(const std::string& mask, TvekCustomMemTable& table,
                       TvekStreamFormatInterface& format, bool unused = false);

// One table file inside the document archives and the table holding its design.
struct TArchiveTable {
    // The file's path inside the unpacking folder; its name is the archive member's name.
    std::string path;
    TvekCustomMemTable* table = nullptr;
};
// For every archive matching `mask`: takes out just the listed members into `folder`, brings
// each to its table's design (for the first archive, also writes the empty table into
// `sampleFolder` when that is not empty), then writes a new archive holding the listed files
// and renames it over the old one. Failures never stop the run: each becomes a line of
// "import.err" in the per-user "logs" folder (rewritten every run, empty when nothing failed).
// Gives the number of archives that could be opened.
int UpgradeArchiveTables(const std::string& mask, const std::string& folder,
                         const std::vector<TArchiveTable>& tables,
                         TvekStreamFormatInterface& format, bool unused,
                         const std::string& sampleFolder);
