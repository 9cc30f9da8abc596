// The designs of every table of the two data modules, declared once: fields in order with
// their types, sizes, labels, display widths, kinds and required flags, the index definitions,
// the master links, and the data sources and report data sets that stand next to the tables.
// The data modules build their tables from here, the tests of other folders build tables with
// the same structure from here, and the data upgrade takes its target structures from here.
//
// Display widths are written into every table file, so they are fixed here once and never
// left to the field classes: a width given by the design stands; otherwise a string field is
// as wide as its size, an integer or auto-increment field 11, a float 10, a boolean 5, a date
// or a time 10 and a date-time 18 (the widths the class library gives its field classes).
//
// A table is built closed with persistent fields; the data module links the master sources
// and opens it (a table whose design says so stays closed until code opens it).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Fields.h"

class TvekMemTable;

struct TFieldDesign {
    const char* Name = "";
    TFieldType Type = ftUnknown;
    // Characters for strings, 0 otherwise.
    int Size = 0;
    // Empty: the field name is shown.
    const char* Label = "";
    // 0: the rule of the header comment.
    int Width = 0;
    TFieldKind Kind = fkData;
    bool IsRequired = false;
    const char* DisplayFormat = "";

    constexpr TFieldDesign WithLabel(const char* label) const {
        TFieldDesign d = *this;
        d.Label = label;
        return d;
    }
    constexpr TFieldDesign WithWidth(int width) const {
        TFieldDesign d = *this;
        d.Width = width;
        return d;
    }
    constexpr TFieldDesign Required() const {
        TFieldDesign d = *this;
        d.IsRequired = true;
        return d;
    }
    // Not written to files.
    constexpr TFieldDesign Calculated() const {
        TFieldDesign d = *this;
        d.Kind = fkCalculated;
        return d;
    }
    // Written to files like a data field.
    constexpr TFieldDesign InternalCalc() const {
        TFieldDesign d = *this;
        d.Kind = fkInternalCalc;
        return d;
    }
    constexpr TFieldDesign WithFormat(const char* format) const {
        TFieldDesign d = *this;
        d.DisplayFormat = format;
        return d;
    }
};

struct TIndexDesign {
    const char* Name;
    const char* Fields;
    TIndexOptions Options;
};

struct TTableDesign {
    const char* Name;
    std::vector<TFieldDesign> Fields;
    std::vector<TIndexDesign> Indexes;
    // The data source over the master table and the master fields; empty when none.
    struct {
        const char* Source = nullptr;
        const char* Fields = nullptr;
    } Master;
    // The current index chosen by a field list at creation; null when none.
    const char* IndexFieldNames = nullptr;
    // Created closed, opened by code.
    bool CreatedClosed = false;
};

// A data source of a module and the table it stands over.
struct TSourceDesign {
    std::string Name;
    const char* Table;
};

// A report data set: the name the report templates use and the table it reads.
struct TReportDataSetDesign {
    const char* Name;
    const char* Table;
    // The data source it reads through; null when it reads the table directly.
    const char* Source;
};

struct TModuleDesign {
    const char* Name;
    const std::vector<TTableDesign>& Tables;
    const std::vector<TSourceDesign>& Sources;
    const std::vector<TReportDataSetDesign>& ReportDataSets;
};

// The main data module's tables and the second module's, each in design order.
const TModuleDesign& DesignDC();
const TModuleDesign& DesignDcVantix();

// The design of a table of either module by its name ("TabellaClienti"); null when unknown.
const TTableDesign* FindTableDesign(std::string_view tableName);

// The display width a field of the design gets (see the header comment).
int DesignDisplayWidth(const TFieldDesign& field);

// The short name of a table: its name without "Tabella".
std::string_view TableShortName(std::string_view tableName);

// Gives a closed, empty table the design's fields, index definitions and current index
// fields. The master link and opening are the caller's.
void ApplyTableDesign(TvekMemTable& table, const TTableDesign& design);

// A new table with the design of `tableName`, opened unless the design keeps it closed, with
// no master link. Raises Exception for an unknown name.
std::unique_ptr<TvekMemTable> CreateDesignedTable(std::string_view tableName);

// The field names of the design in order, leaving out calculated fields when asked.
std::vector<std::string> DesignFieldNames(const TTableDesign& design, bool withCalculated);
