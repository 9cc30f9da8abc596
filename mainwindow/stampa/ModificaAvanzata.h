// The hand-over of a report template to the report template editor: for every data module
// named in the installed list ("Moduvia/DataModules.lst" of the program folder) each table of
// the module is written as "<name>.dst" in the XML datapacket layout and each report data set
// as an empty "<name>.dsr", in "<user data>/Temp/DataSets/<module>/"; the editor
// (AppSubDir("libs") + "Moduvia") is started on the template with the three paths as an
// argument vector, in the template's folder, and waited for with the event loop running and
// the calling window disabled; then every file written is deleted. See moduvia/ModuviaModules.h
// for the reading side.
//
// The exchange files hold customer data in clear: the dataset folder and the module folders
// are made with mode 0700 and the files with 0600. The calling window is enabled again and the
// written files go on every path: a missing list, a failed write, an editor that cannot start.
// Main thread only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;
class TDataSet;
class TStringList;

// What one data module hands over: its tables (in component order, each with its name) and
// the names of its report data sets.
struct TModuloScambio {
    std::vector<std::pair<std::string, TDataSet*>> DataSet;
    std::vector<std::string> ReportDataSet;
};

// A data module of the application by its exact component name; nothing when there is none.
using TTrovaModulo = std::function<std::optional<TModuloScambio>(const std::string& nome)>;

// The program's two modules, "DC" and "DcVantix", over the running instances.
std::optional<TModuloScambio> ModuloApplicazione(const std::string& nome);

class TScambioModuvia {
public:
    TScambioModuvia();

    // Finds the modules; the program's own unless a test sets another.
    TTrovaModulo TrovaModulo;
    // Told the editor's process id once it runs (tests end a real editor through it).
    std::function<void(pid_t)> Avviato;
    // The editor program: AppSubDir("libs") + "Moduvia" unless set.
    std::string Programma;

    // Runs the whole hand-over of `modello`; errors of the list or of a file write raise after
    // the clean-up. An editor that cannot start is reported with the warning of the shell's
    // run-and-wait ("Trying to open ", the program, the system's message).
    void EseguiEditorReport(const std::string& modello, const std::string& lista,
                            QWidget* controllo);

    // The ".dst" files of one module, their paths added to `file`. A name that names no
    // module still gets its folder; a name that could lead outside the dataset folder gets
    // nothing.
    void ScriviDataSet(const std::string& cartella, const std::string& modulo, TStringList& file);
    // The ".dsr" placeholders of one module, their paths added to `file`.
    void ScriviDataSetReport(const std::string& cartella, const std::string& modulo,
                             TStringList& file);

private:
    // The module folder (made, 0700), or "" for a name that cannot be a folder of its own.
    static std::string CartellaModulo(const std::string& cartella, const std::string& modulo);
};
