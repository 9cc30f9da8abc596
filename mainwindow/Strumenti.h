// What a plug-in tool run needs without a window: its description file, the argument vector of
// the Java run and the CSV import of the registry data the tool leaves.
//
// A tool is a file "<name>.zvp" in the shared data folder's "Plugins" folder: lines of
// "key=value"; "inputdir" names the folder of the tool's CSV files, "sourcedir" the folder of
// its documents ("*.xml"). Other lines are ignored. A relative folder is taken from "Plugins",
// where the tool runs.
#pragma once

#include <string>
#include <vector>

class TDataSet;

// The name of the monthly tool, whose first question is the billing period.
inline constexpr const char* kStrumentoMensile = "Importa Pramisco (Mensile)";
// The default of the tool's main class (setting "Plugins"/"ClassePrincipale").
inline constexpr const char* kClasseStrumentoPredefinita = "com.pramisco.zvlink.ZvPlugin";

struct TDescrizioneStrumento {
    std::string CartellaDati;
    std::string CartellaDocumenti;
};

// Raises EFOpenError when the file cannot be read.
TDescrizioneStrumento LeggiStrumento(const std::string& percorso, const std::string& cartella);

// "java", "-cp", "zvlink.jar", the main class and the four arguments: for the monthly tool the
// year and the month of "mm/aaaa" (both empty without "/"), "-1" and the date; for the others
// "0", "0", the order reference and the date.
std::vector<std::string> ArgomentiStrumento(const std::string& strumento,
                                            const std::string& risposta, const std::string& data,
                                            const std::string& classe);

// Reads the CSV file through the interface into a scratch table like `tabella`, then updates
// each row of `tabella` with the same Id, or appends one, copying only the values the file
// holds. `articoli`: the items registry, whose rows without Nome take their Id as Nome. A row
// without Id is always a new row. The importer's errors are not shown. Gives the rows read.
int ImportaTabellaCSV(TDataSet& tabella, bool articoli, const std::string& interfaccia,
                      const std::string& file);
