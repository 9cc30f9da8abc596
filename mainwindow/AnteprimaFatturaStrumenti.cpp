// The "Strumenti" menu of plug-in tools and "Importa da XML". A tool run asks its two answers,
// runs the tool ("java" found on PATH, started from an argument vector in the "Plugins" folder)
// while the window keeps working, then takes over the registry data the tool left as CSV files
// and stores every document of its XML files as a new document. The registry data comes first,
// since the documents find their items' VAT data by the Id the tool gave them. The imports use the
// current-document tables, so the shown document is loaded again afterwards (or closed when it
// is gone).
#include <QMenu>

#include <cstring>

#include "Support/Aspetto.h"
#include "Support/Cartelle.h"
#include "Support/Configurazione.h"
#include "Support/ErrorReport.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/StandardPrompt.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/ImportazioneXml.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/ServizioArchivio.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/SelezioneData.h"
#include "mainwindow/Strumenti.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/system/Processes.h"
#include "platform/ui/UiService.h"

#define ZV_TRACCIA() TraceLog("AnteprimaFatturaStrumenti", __LINE__, "", 1)

namespace {

TArchivioDocumenti& ArchivioStrumenti() {
    auto* archivio = dynamic_cast<TArchivioDocumenti*>(ArchivioRegistrato());
    if (archivio == nullptr) throw EInvalidOperation("Archivio dei documenti non disponibile");
    return *archivio;
}

void Comando(const char* nome, const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), nome, 1);
    }
}

int MostraEsitoImportazione(int salvati) {
    return ShowInfoBoxTitled("Documenti importati: " + IntToStr(salvati) + ".",
                             "Importazione documenti");
}

}  // namespace

void TFormAnteprimaFattura::CostruisciMenuStrumenti() {
    if (PopStrumenti == nullptr) {
        PopStrumenti = AddMenuItem(this, MainMenu, "PopStrumenti", "&Strumenti", nullptr, 0);
        MainMenu->insertAction(PopHelp, PopStrumenti);
    }
    QMenu* menu = PopStrumenti->SubItems();
    const std::string cartella = SharedSubDir("Plugins");
    ForceDirectories(cartella);
    FillMenuWithFiles(*menu, ConSeparatore(cartella) + "*.zvp", 3, [this](QAction* voce) {
        const std::string strumento = S(voce->text());
        Comando("PopStrumentoClick", [this, &strumento] { PopStrumentoClick(strumento); });
    });
    PopStrumenti->setEnabled(!menu->actions().isEmpty());
}

void TFormAnteprimaFattura::PopStrumentoClick(const std::string& strumento) {
    ZV_TRACCIA();
    // The window keeps working while a tool runs: one run at a time.
    if (strumentoInCorso_) return;
    const bool mensile = strumento == kStrumentoMensile;
    TFormStandardPrompt* prompt = StandardPrompt::Create();
    if (prompt == nullptr) return;
    const std::string risposta =
        mensile ? prompt->PromptMaxLength("Inserire mese e anno di fatturazione", "mm/aaaa", 7)
                : prompt->PromptMaxLength("Inserire ordine di riferimento", "Ordine", 500);
    if (risposta.empty()) return;
    TFormSelezioneData* finestra = SelezioneData::Create();
    if (finestra == nullptr) return;
    const TDateTime data = finestra->ScegliData("Selezionare data fattura");
    finestra->close();
    if (data == 0) return;
    const std::string testoData = DateToStr(data);

    const std::string plugins = ConSeparatore(SharedSubDir("Plugins"));
    const std::string descrizione = plugins + strumento + ".zvp";
    if (!IsPathInside(descrizione, plugins))
        throw EFOpenError("Strumento non valido: " + strumento);
    const TDescrizioneStrumento d = LeggiStrumento(ResolvePath(descrizione), plugins);
    // Nothing is imported for a tool that cannot run.
    if (!sysprocess::IsProgram("java")) {
        MsgErrorParams("MsgErr.JavaNotFound",
                       "Impossibile avviare lo strumento \"{0}\": il programma \"java\" non è "
                       "stato trovato.",
                       {strumento});
        return;
    }
    strumentoInCorso_ = true;
    struct Fine {
        bool& inCorso;
        ~Fine() { inCorso = false; }
    } fine{strumentoInCorso_};

    TConfigurazione* cfg = GetConfigurazione();
    const std::string classe =
        cfg ? cfg->ReadString("Plugins", "ClassePrincipale", kClasseStrumentoPredefinita)
            : std::string(kClasseStrumentoPredefinita);
    int errore = 0;
    const pid_t pid = sysprocess::Start(ArgomentiStrumento(strumento, risposta, testoData, classe),
                                        ResolvePath(plugins), errore);
    if (pid == 0) {
        MsgErrorParams("MsgErr.ToolNotStarted", "Impossibile avviare lo strumento \"{0}\": {1}",
                       {strumento, std::string(std::strerror(errore))});
        return;
    }
    sysprocess::Wait(pid);
    int salvati = 0;
    try {
        ImportaDatiStrumento(d.CartellaDati);
        for (const std::string& nome : ListFolder(ResolvePath(d.CartellaDocumenti), "*.xml"))
            salvati += ImportaDocumentoXML(PathJoin(ResolvePath(d.CartellaDocumenti), nome));
    } catch (...) {
        RipristinaDocumentoMostrato();
        throw;
    }
    RipristinaDocumentoMostrato();
    MostraEsitoImportazione(salvati);
}

void TFormAnteprimaFattura::ImportaDatiStrumento(const std::string& cartella) {
    ZV_TRACCIA();
    if (!DC) return;
    const std::string interfacce = ConSeparatore(SharedSubDir("plugins/zvlink"));
    auto importa = [&](TvekMemTable& tabella, bool articoli, const char* interfaccia,
                       const char* file) {
        const std::string csv = ResolvePath(PathJoin(cartella, file));
        // Before a tool's first run it has left nothing to take over.
        if (!FileExists(csv)) return;
        ImportaTabellaCSV(tabella, articoli, ResolvePath(interfacce + interfaccia), csv);
    };
    importa(DC->TabellaArticoli, true, "materieprime.hdr", "Exp_MateriePrime.csv");
    importa(DC->TabellaArticoli, true, "materialiconsumo.hdr", "Exp_MaterialiConsumo.csv");
    DC->SalvaTabellaAuto(&DC->TabellaArticoli, "Data", "Articoli", 1);
    importa(DC->TabellaClienti, false, "clienti.hdr", "Exp_PuntoVendita.csv");
    DC->SalvaTabellaAuto(&DC->TabellaClienti, "Data", "Clienti", 1);
}

int TFormAnteprimaFattura::ImportaDocumentoXML(const std::string& percorso) {
    ZV_TRACCIA();
    return ImportazioneXml::ImportaDocumentoXML(ArchivioStrumenti(), percorso).Salvati;
}

void TFormAnteprimaFattura::PopImportadaXMLClick() {
    ZV_TRACCIA();
    FileDialogRequest richiesta;
    richiesta.title = "Importa da XML";
    richiesta.filter = "File XML (*.xml)|*.XML|Tutti i file (*.*)|*.*";
    const std::optional<std::string> scelto = Ui().OpenFile(richiesta);
    if (!scelto || scelto->empty()) return;
    int salvati = 0;
    try {
        salvati = ImportaDocumentoXML(*scelto);
    } catch (...) {
        RipristinaDocumentoMostrato();
        throw;
    }
    RipristinaDocumentoMostrato();
    MostraEsitoImportazione(salvati);
}
