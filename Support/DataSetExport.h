// The two exports the shared table viewer offers on whatever data set it shows: a worksheet
// written through the outside XLS library ("Foglix.dll" in the program's "libs" folder, a bold,
// bordered and shaded heading row with the field names, then one row per record), and an HTML
// page holding one table. Both ask for the target in a save dialog and return the file
// written, or "" when the user cancels.
#pragma once

#include <functional>
#include <string>

#include "platform/base/StringList.h"
#include "platform/db/DataSet.h"

// Save dialog, then EsportaDatasetXLS. Errors reach the caller.
std::string EsportaXLS(TDataSet& dataSet);
// EsportaDatasetXLS into `fileName`; when it is empty, the save dialog (XLS) asks for it first.
// The file used, or "" when the dialog was cancelled. Errors reach the caller.
std::string EsportaXLSSuFile(TDataSet& dataSet, const std::string& fileName);
// As EsportaXLS: the flag asks for the fields' display names as headings, and those are the
// field names already.
std::string EsportaXLSEtichette(TDataSet& dataSet, bool etichette);
// Save dialog, then a TKDataSetToHTML page. Errors reach the caller.
std::string EsportaHTML(TDataSet& dataSet);

// Writes the data set through the XLS library: row 1 the field definitions' names, then one
// row per record from the first (texts, dates and booleans as text cells, integers and
// floats as numbers, other kinds left empty). Returns to the record it started on and gives the
// number of records written. A missing library or export raises an error naming it, before
// anything is written for the library, at the first cell of its kind for the cell exports. A
// data set with more rows or fields than one sheet holds is refused before anything is written,
// and a file the library could not write raises EFCreateError.
int EsportaDatasetXLS(TDataSet& dataSet, const std::string& fileName);

// One HTML page with a single table: a heading row with the visible fields' display labels and
// one row per record. Labels and cell texts are escaped (&, <, >, ") before OnFormatCell
// sees them; what it returns is written as it stands, so callers add markup there. An empty
// value is "&nbsp". The data set is left after its last record.
class TKDataSetToHTML {
public:
    // (component, row from 1 with the heading as 1, column from 1 among visible fields, field
    // name, extra attributes of the cell (in and out, empty on entry), cell text (in and out))
    using TKHTMLFormatCellEvent = std::function<void(TKDataSetToHTML&, int, int, const std::string&,
                                                     std::string&, std::string&)>;

    TDataSet* DataSet = nullptr;
    // Lines in place of the default page opening and closing.
    TStringList Header;
    TStringList Footer;
    TKHTMLFormatCellEvent OnFormatCell;

    // Builds the page and writes it (CR LF after every line), replacing the file; a file that
    // cannot be written raises EFCreateError and leaves any old file as it was.
    void SaveToFile(const std::string& fileName);
};
