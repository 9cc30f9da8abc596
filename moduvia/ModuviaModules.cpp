/*
 * Rebuilds the editor's modules from the list and folders named on the command line.
 * ParseModuviaArguments splits the arguments, CaricaDataModules turns each list line into a named
 * module with its tables and report data set names, and TableOfReportDataSet later joins those
 * names to tables through the compiled-in designs. Modules own their tables; the lookups return
 * plain pointers that live only as long as the module keeps the table.
 */
#include "moduvia/ModuviaModules.h"

#include "Support/Cartelle.h"
#include "datastore/TableDesigns.h"
#include "platform/base/Exception.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "reports/Xmldataset.h"

namespace {

// A module name is a folder name inside the dataset folder, never a way out of it.
bool StaysInside(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

// "Temp/DataSets//" becomes "Temp/DataSets", so the caller can add one separator of its own; a
// lone "/" is kept.
std::string WithoutTrailingSeparators(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

}  // namespace

TvekMemTable* TDataModuleModuvia::FindTable(const std::string& name) const {
    for (const auto& t : Tables)
        if (SameText(t->Name, name)) return t.get();
    return nullptr;
}

// Goes from data set name to table name in the design, then to the loaded table. The module name
// must match the design exactly, whereas data set and table names ignore case.
TvekMemTable* TDataModuleModuvia::TableOfReportDataSet(const std::string& reportDataSet) const {
    for (const TModuleDesign* design : {&DesignDC(), &DesignDcVantix()}) {
        if (Name != design->Name) continue;
        for (const TReportDataSetDesign& r : design->ReportDataSets)
            if (SameText(r.Name, reportDataSet)) return FindTable(r.Table);
    }
    return nullptr;
}

TModuviaModules::TModuviaModules() {
    for (int i = 1; i <= 5; ++i)
        Modules.push_back(std::make_unique<TDataModuleModuvia>("DC" + std::to_string(i)));
}

TDataModuleModuvia* TModuviaModules::FindModule(const std::string& name) const {
    for (const auto& m : Modules)
        if (m->Name == name) return m.get();
    return nullptr;
}

void TModuviaModules::CaricaDataModules(const std::string& listPath, const std::string& folder) {
    TStringList lines;
    try {
        lines.LoadFromFile(listPath);
    } catch (const std::exception& e) {
        throw EModuviaFile(listPath, ExceptionMessage(e));
    }
    const std::string root = WithoutTrailingSeparators(folder);
    int index = 0;
    for (int l = 0; l < lines.Count(); ++l) {
        const std::string name = TrimRight(lines[l]);
        if (Trim(name).empty()) continue;
        // Only non-blank lines count: with "DC3", "" and "X", the first module becomes "DC3" and
        // the second "X". The index grows by one at a time, so adding a single module below is
        // always enough.
        ++index;
        // By position: a line may give an earlier module the name "DC" + a later number.
        if (index > static_cast<int>(Modules.size()))
            Modules.push_back(std::make_unique<TDataModuleModuvia>("DC" + std::to_string(index)));
        TDataModuleModuvia* module = Modules[static_cast<std::size_t>(index - 1)].get();
        module->Name = name;
        // The check comes after the renaming, so a refused line still uses up its position and
        // later lines keep theirs.
        if (!StaysInside(name)) continue;
        const std::string moduleFolder = root + "/" + name + "/";
        const TStringList tables = ListFilePaths(moduleFolder + "*.dst");
        for (int i = 0; i < tables.Count(); ++i) {
            auto table = std::make_unique<TvekMemTable>();
            table->Name = FileNameWithoutExt(tables[i]);
            try {
                TXMLDataset reader(table.get());
                reader.LoadFromFile(tables[i]);
                table->Open();
            } catch (const std::exception& e) {
                throw EModuviaFile(tables[i], ExceptionMessage(e));
            }
            // A table joins the module only once it is loaded and open; if reading fails, the
            // unique_ptr frees it and the earlier tables stay.
            module->Tables.push_back(std::move(table));
        }
        const TStringList reports = ListFilePaths(moduleFolder + "*.dsr");
        // The file name is all that is used; the ".dsr" file is not opened.
        for (int i = 0; i < reports.Count(); ++i)
            module->ReportDataSets.push_back(FileNameWithoutExt(reports[i]));
    }
}

TModuviaArguments ParseModuviaArguments(const std::vector<std::string>& arguments) {
    TModuviaArguments a;
    if (!arguments.empty()) a.TemplatePath = arguments[0];
    // The list and the folder are taken only together: with two arguments the second is ignored,
    // as is anything after the third.
    if (arguments.size() >= 3) {
        a.ListPath = arguments[1];
        a.DataSetFolder = arguments[2];
        a.HasModules = true;
    }
    return a;
}
