/*
 * Lends the program's data to an external report editor for as long as it runs. EseguiEditorReport
 * reads the module names and passes each to the two writers, which look up the module, write its
 * files and add their paths to one shared list. A guard object holds that list and the calling
 * window, so leaving the function by a return or an exception deletes the files and enables the
 * window. The wait for the editor therefore has to be the last step.
 */
#include "mainwindow/stampa/ModificaAvanzata.h"

#include <sys/stat.h>

#include <cstring>

#include <QCoreApplication>
#include <QWidget>

#include "Support/Cartelle.h"
#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/TableDesigns.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/system/Processes.h"
#include "platform/ui/UiService.h"
#include "reports/Xmldataset.h"

namespace {

TModuloScambio Modulo(const TModuleDesign& design,
                      const std::function<TDataSet*(const char*)>& tabella) {
    TModuloScambio modulo;
    // A table the module does not have is left out. The pointers are borrowed from the module,
    // which must outlive the result.
    for (const TTableDesign& t : design.Tables)
        if (TDataSet* d = tabella(t.Name)) modulo.DataSet.emplace_back(t.Name, d);
    for (const TReportDataSetDesign& r : design.ReportDataSets)
        modulo.ReportDataSet.push_back(r.Name);
    return modulo;
}

void SoloUtente(const std::string& percorso, mode_t modo) {
    ::chmod(SystemPath(percorso).c_str(), modo);
}

// Puts the caller back on every path: enabled again, the written files deleted.
class TRipristino {
public:
    // The list is held by reference, so paths added after this point are deleted too; it has to
    // outlive this object.
    TRipristino(QWidget* controllo, TStringList& file) : controllo_(controllo), file_(file) {
        if (controllo_) controllo_->setEnabled(false);
    }
    ~TRipristino() {
        DeleteFiles(file_);
        if (controllo_) controllo_->setEnabled(true);
    }
    // A copy would delete the files and enable the window a first time while the export is still
    // going on.
    TRipristino(const TRipristino&) = delete;
    TRipristino& operator=(const TRipristino&) = delete;

private:
    QWidget* controllo_;
    TStringList& file_;
};

}  // namespace

std::optional<TModuloScambio> ModuloApplicazione(const std::string& nome) {
    if (!DC) return std::nullopt;
    if (nome == "DC")
        return Modulo(DesignDC(), [](const char* t) -> TDataSet* { return DC->Tabella(t); });
    if (nome == "DcVantix") {
        TDcVantix* vantix = nullptr;
        // Getting this module can throw; that counts as a module that is not there, so the
        // hand-over goes on with the others.
        try {
            vantix = &DC->DcVantix();
        } catch (const std::exception&) {
            return std::nullopt;
        }
        return Modulo(DesignDcVantix(),
                      [vantix](const char* t) -> TDataSet* { return vantix->Tabella(t); });
    }
    return std::nullopt;
}

TScambioModuvia::TScambioModuvia() : TrovaModulo(&ModuloApplicazione) {}

std::string TScambioModuvia::CartellaModulo(const std::string& cartella,
                                            const std::string& modulo) {
    // The name becomes a folder, so a blank one, a dot name or one with a separator is refused:
    // ".." would put the files in the parent folder.
    if (Trim(modulo).empty() || modulo == "." || modulo == ".." ||
        modulo.find_first_of("/\\") != std::string::npos)
        return {};
    const std::string percorso = cartella + modulo + "/";
    ForceDirectories(percorso);
    // Set on each call, so a folder left from an earlier run gets the same mode.
    SoloUtente(percorso, 0700);
    return percorso;
}

void TScambioModuvia::ScriviDataSet(const std::string& cartella, const std::string& modulo,
                                    TStringList& file) {
    const std::string percorso = CartellaModulo(cartella, modulo);
    if (percorso.empty()) return;
    // The lookup comes after the folder is made, which is why an unknown module still leaves one.
    // An unset TrovaModulo acts like an unknown name.
    const std::optional<TModuloScambio> trovato = TrovaModulo ? TrovaModulo(modulo) : std::nullopt;
    if (!trovato) return;
    for (const auto& [nome, dataSet] : trovato->DataSet) {
        if (Trim(nome).empty() || !dataSet) continue;
        const std::string nomeFile = percorso + nome + ".dst";
        // Listed before it is written, so that a file left half done by a failed save is deleted
        // as well.
        file.Add(nomeFile);
        TXMLDataset xml(dataSet);
        xml.SaveToFile(nomeFile);
        SoloUtente(nomeFile, 0600);
    }
}

void TScambioModuvia::ScriviDataSetReport(const std::string& cartella, const std::string& modulo,
                                          TStringList& file) {
    const std::string percorso = CartellaModulo(cartella, modulo);
    if (percorso.empty()) return;
    const std::optional<TModuloScambio> trovato = TrovaModulo ? TrovaModulo(modulo) : std::nullopt;
    if (!trovato) return;
    for (const std::string& nome : trovato->ReportDataSet) {
        if (Trim(nome).empty()) continue;
        const std::string nomeFile = percorso + Trim(nome) + ".dsr";
        // Listed before the write, as for the tables.
        file.Add(nomeFile);
        WriteFileAtomically(nomeFile, "");
        SoloUtente(nomeFile, 0600);
    }
}

void TScambioModuvia::EseguiEditorReport(const std::string& modello, const std::string& lista,
                                         QWidget* controllo) {
    TStringList scritti;
    // Declared after `scritti`, so it is destroyed first, while the list still exists, and before
    // the module list is loaded, so that a missing file also enables the window again.
    const TRipristino ripristino(controllo, scritti);
    TStringList moduli;
    moduli.LoadFromFile(lista);
    const std::string cartella = UserDataTempSubDir("DataSets");
    SoloUtente(cartella, 0700);
    for (int i = 0; i < moduli.Count(); ++i) {
        // A list written on Windows keeps its CR.
        std::string modulo = moduli[i];
        // With the CR left on, "DC" would match no module and its folder name would end in a
        // control character.
        if (!modulo.empty() && modulo.back() == '\r') modulo.pop_back();
        ScriviDataSet(cartella, modulo, scritti);
        ScriviDataSetReport(cartella, modulo, scritti);
    }
    const std::string programma = Programma.empty() ? AppSubDir("libs") + "Moduvia" : Programma;
    int errore = 0;
    const pid_t pid =
        sysprocess::Start({programma, modello, lista, cartella}, ExtractFilePath(modello), errore);
    // A process id of 0 means the start failed, and `errore` then holds the system's error number
    // for the message.
    if (pid == 0) {
        MessageBoxRequest avviso;
        avviso.kind = TMessageKind::Warning;
        avviso.caption = "Modifica avanzata";
        avviso.text = "Trying to open \"" + programma + "\"\r\n" + std::strerror(errore);
        avviso.owner = controllo;
        ShowMessageBox(avviso);
        return;
    }
    // Called before the wait, since the next call returns only when the wait is over.
    if (Avviato) Avviato(pid);
    // Leaving the function deletes the files the editor reads, so it must not return earlier. The
    // function passed in turns true once the application object is being destroyed.
    sysprocess::Wait(pid, [] { return QCoreApplication::closingDown(); });
}
