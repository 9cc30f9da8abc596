// Whole tables copied by field name, scratch tables made like another table, and bringing
// stored table files, and the tables inside document archives, to a new table design without
// losing a field or a value: the first stage of the data version upgrade builds on these.
//
// Helpers that walk a data set return to its current record. Helpers that return a new table
// hand it to the caller. Failures are exceptions, except where a comment says the helper
// reports and goes on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/StringList.h"
#include "platform/db/DataSet.h"

class TvekCustomMemTable;
class TvekMemTable;
class TvekStreamFormatInterface;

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

// Brings a stored table file to the table's design. The file is read into a scratch table;
// the table gains the old fields it lacks and is created anew. When every field of the design
// is in the file with the same type and size and nothing was added, the file is left as it is
// and the result is false. Otherwise the records move into the new design by field name, null
// values staying null (an empty table stays empty), and the table is written over the file
// (safely: the old file stays until the new one is complete); the result is true. Any failure of
// the copy leaves the file as it was and reaches the caller; a duplicate index value first shows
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
