// The data modules of the report template editor, rebuilt from the exchange files the main
// program writes before it starts the editor and deletes after it:
//
//   Moduvia "<template.frf>" "<Moduvia/DataModules.lst>" "<user data>/Temp/DataSets/"
//
//   argument 1  the template to edit; a path that does not exist starts an empty template that
//               is saved to that path
//   argument 2  the data-module list: one data module's component name per line ("DC",
//               "DcVantix"), Windows-1252, CR LF or LF
//   argument 3  the dataset folder, ending with a separator ("/" or the main program's "\");
//               it holds one folder per listed module, named as the line:
//                 <folder>/<module>/<table>.dst   a table in the XML datapacket layout
//                                                 (reports/Xmldataset.h): structure and rows
//                 <folder>/<module>/<name>.dsr    an empty file naming a report data set
//
// Fewer than three arguments leave the modules DC1 to DC5 unnamed and empty. Blank lines are
// skipped; the i-th other line of the list renames module i (first "DC" + i, made when the list
// has more than five lines) and fills it with an open memory table per ".dst" and an unbound
// report data set per ".dsr", each named after its file without extension, in name order. A list
// line that could lead outside the dataset folder (a separator, "." or "..") names its module but
// reads no files. The exit code is always 0: the main program does not read it.
//
// What the main program does for a hand-over: for every line of the list, make the module
// folder, write each table of that data module with TXMLDataset(&table).SaveToFile(folder +
// module + "/" + table name + ".dst") and an empty "<name>.dsr" per report data set; start
// AppSubDir("libs") + "Moduvia" with the three arguments as an argument vector (no shell, no
// quoting), the template's folder as working folder; wait for it to end; delete the files it
// wrote. The editor only reads the exchange files and writes the template in place.
//
// The report data sets carry no table; the pairing the field picker shows comes from the data
// modules' own report data-set designs (datastore/TableDesigns.h). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datastore/engine/MemTable.h"

class TDataModuleModuvia {
public:
    explicit TDataModuleModuvia(std::string name) : Name(std::move(name)) {}
    std::string Name;
    std::vector<std::unique_ptr<TvekMemTable>> Tables;
    std::vector<std::string> ReportDataSets;

    TvekMemTable* FindTable(const std::string& name) const;
    // The table a report data set of this module reads, from the designs of the main program's
    // modules; nullptr when the design is unknown or the table was not handed over.
    TvekMemTable* TableOfReportDataSet(const std::string& reportDataSet) const;
};

// A file of the exchange that could not be read: the path and the reader's text.
class EModuviaFile : public std::exception {
public:
    EModuviaFile(std::string path, std::string message)
        : Path(std::move(path)), Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Path;
    std::string Message;
};

class TModuviaModules {
public:
    // DC1 to DC5, empty.
    TModuviaModules();
    std::vector<std::unique_ptr<TDataModuleModuvia>> Modules;

    // Reads the list and the module folders. Raises EModuviaFile for a list or ".dst" file that
    // cannot be read; the modules filled until then stay.
    void CaricaDataModules(const std::string& listPath, const std::string& folder);
    TDataModuleModuvia* FindModule(const std::string& name) const;
};

// The command line as the editor takes it.
struct TModuviaArguments {
    std::string TemplatePath;
    std::string ListPath;
    std::string DataSetFolder;
    bool HasModules = false;
};
TModuviaArguments ParseModuviaArguments(const std::vector<std::string>& arguments);
