#include "mainwindow/Avvio.h"

#include <memory>

#include <QApplication>
#include <QScreen>

#include "Support/Cartelle.h"
#include "Support/ErrorReport.h"
#include "Support/Lingua.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/ImportazioneDocumenti.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/VersioneDati.h"
#include "documents/CollegamentoDati.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "fiscal/StrumentiFiscali.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/Applicazione.h"
#include "mainwindow/CopioneDiProva.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/NamedMutex.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "registries/DatiArticoli.h"
#include "registries/DatiClienti.h"
#include "registries/DicitureStampa.h"
#include "registries/ServiziRegistri.h"
#include "registries/TabelleListini.h"
#include "registries/TabelleMinori.h"
#include "reports/MastrinoCliente.h"

namespace {

// The shipped templates go into the shared data folder at the first start of this version (or
// when the blank template is missing), never replacing a file already there.
void InstallaFormati() {
    TConfigurazione* cfg = GetConfigurazione();
    const bool primoAvvio = !cfg || cfg->ReadString("Generale", "Versione", "") !=
                                        TFormAnteprimaFattura::VersioneProgramma;
    if (primoAvvio || !FileExists(SharedSubDir("Default") + "/Empty.frf"))
        InstallaFormatiDistribuiti(AppDir(), SharedDir());
}

}  // namespace

std::string NomeMutex(const std::string& percorsoEseguibile) {
    return "Brumelta." + ExtractFileName(percorsoEseguibile);
}

std::string TestoInUso(int errore) {
    return "L'applicativo risulta già in uso (" + std::to_string(errore) + ")";
}

void TControlliWeb::Collega() {
    ServiziAnteprima().AvviaVerificaVersione = [this](const std::string& chiave,
                                                      const std::string& versione,
                                                      std::function<void(int)> esito) {
        if (VerificaVersione) return;
        VerificaVersione = std::make_unique<TVersionCheckerThread>(
            IndirizzoServizio("updates/updates.txt"), UserAppTempDir());
        VerificaVersione->ImpostaParametri(chiave, versione, std::move(esito));
        VerificaVersione->Resume();
    };
    ServiziAnteprima().AvviaControlloComunicazioni =
        [this](const std::string& indirizzo, const std::string& identificativo,
               std::function<void(const TStringList*)> esito) {
            if (ControlloComunicazioni) return;
            ControlloComunicazioni = std::make_unique<TCheckComunicazioniThread>(UserAppTempDir());
            ControlloComunicazioni->ImpostaParametri(indirizzo, identificativo, std::move(esito));
            ControlloComunicazioni->Resume();
        };
}

void TControlliWeb::Termina() {
    VerificaVersione.reset();
    ControlloComunicazioni.reset();
}

TControlliWeb::~TControlliWeb() {
    Termina();
}

TOpzioniDC OpzioniModuloDati(const std::vector<std::string>& argomenti) {
    TOpzioniDC opzioni;
    opzioni.Argomenti = argomenti;
    VersioneDati::InstallaAggiornamento(opzioni);
    // The upgrade converts the archives the document types name: they exist before the data
    // module checks the data version.
    opzioni.ControlloVersioneDati = [controllo = opzioni.ControlloVersioneDati](TDC& d) {
        ImpostaTabellaTipologie(&d.TabellaTipologieDocumenti);
        InizializzaTipologieDocumenti();
        return controllo(d);
    };
    return opzioni;
}

void CollegaServiziRegistri(TServiziRegistri& servizi) {
    // Over the modal window that asks (a wizard page), so that it stays in front.
    servizi.SelezionaClienteFn = [] {
        return SelezionaClienteDaRegistro(QApplication::activeModalWidget());
    };
    servizi.SelezionaArticoloFn = &TFormDatiArticoli::SelezionaArticolo;
    servizi.MostraAliquoteIvaFn = &MostraAliquoteIva;
    servizi.MostraTrasportoFn = &MostraTrasporto;
    MostraMastrinoClienteFn = &MostraMastrinoDelCliente;
}

int WinMain(int argc, char** argv) {
    TZelvanoApplication app(argc, argv);
    // Qt's own texts (the boxes' buttons) are Italian from the first box on; the language the
    // settings choose replaces them once the settings are read.
    CaricaTraduzioniQt("Italiano");
    auto risponditore = InstallaCopioneDiProva();
    DisableWindowsGhosting();

    std::vector<std::string> argomenti;
    for (int i = 1; i < argc; ++i) argomenti.push_back(ProgramPath(argv[i]));

    TNamedMutex mutex(NomeMutex(QCoreApplication::applicationFilePath().toStdString()));
    if (!mutex.Owned()) {
        MsgError("MsgErr.InUse", TestoInUso(mutex.LastError()));
        SetUiService(nullptr);
        return 0;
    }

    FormatSettings = TFormatSettings::Italian();
    SetApplicationTitle(TFormAnteprimaFattura::TitoloApplicazione);
    app.setApplicationDisplayName(QString::fromUtf8("Zelvano Vantix"));
    app.setQuitOnLastWindowClosed(false);
    {
        std::unique_ptr<TDcVantix> vantix;
        std::unique_ptr<TDC> dc;
        std::unique_ptr<TFormAnteprimaFattura> finestra;
        std::unique_ptr<TArchivioDocumenti> archivio;
        TControlliWeb controlliWeb;
        // The registries' custom-field dialogue and docked windows, for the data modules.
        TServiziRegistri serviziRegistri;
        CollegaServiziRegistri(serviziRegistri);
        ImpostaServiziAnagrafiche(&serviziRegistri);
        try {
            vantix = std::make_unique<TDcVantix>();
            // The built-in print wordings follow the document types, rebuilt when they are.
            ImpostaCaricaDicitureDefault([] { CaricaDicitureDefault(); });
            dc = std::make_unique<TDC>(*vantix, OpzioniModuloDati(argomenti));
            CollegaModuloDati(*dc);
            // A fresh installation finds the fiscal tool installed with the program.
            ImpostaJavaPredefinito();
            EliminaProprietaTsResidue();
            // The types exist before the first company is opened, which completes its print
            // formats table from them.
            InizializzaTipologieDocumenti();
            InstallaFormati();
            CaricaTraduzioniQt(ImpostazioniGlobali().Lingua);
            finestra = std::make_unique<TFormAnteprimaFattura>(argomenti);
            // The archive, which every other unit reaches through its registration.
            archivio = std::make_unique<TArchivioDocumenti>(*dc);
            RegistraArchivio(archivio.get());
            TArchivioDocumenti* a = archivio.get();
            TFormAnteprimaFattura* f = finestra.get();
            archivio->ChiudiDocumento = [f] { f->ChiudiDocumento(); };
            archivio->PreparaTabelleStampa = [f] { f->PreparaTabelleStampa(); };
            archivio->RipristinaDocumentoMostrato = [f] { f->RipristinaDocumentoMostrato(); };
            archivio->VisualizzaDocumento = [f](int numero, const std::string& modificatore,
                                                const std::string& denominazione, TDateTime data) {
                f->VisualizzaDocumento(numero, modificatore, denominazione, data);
            };
            ServiziAnteprima().ModificaRigaElenco =
                [a](int numero, const std::string& modificatore,
                    const std::function<void(TDataSet&)>& cambia) {
                    return a->ModificaRigaDocumento(numero, modificatore, cambia);
                };
            // A document handed over on the command line is stored whole (totals, index row,
            // file and stock) and shown; nothing is left for a second save.
            ServiziAnteprima().ImportaDocumento = [a](const std::string& testo) {
                return ImportaDocumento(*a, testo, QApplication::activeModalWidget() == nullptr);
            };
            controlliWeb.Collega();
            if (risponditore) {
                UiService* copione = risponditore.get();
                finestra->OnAvvioCompletato = [copione, f] { EseguiCopioneDopoAvvio(copione, f); };
            }
            // Without a window manager nobody maximises the window: it takes the screen's
            // free area itself, and a window manager maximises it as well.
            if (QScreen* schermo = QGuiApplication::primaryScreen())
                finestra->setGeometry(schermo->availableGeometry());
            finestra->showMaximized();
            app.exec();
        } catch (const std::exception& e) {
            ShowErrorBox(e.what());
        }
        // The window, then the archive, then the data modules (the second one last), the mutex
        // after all.
        finestra.reset();
        ServiziAnteprima() = {};
        controlliWeb.Termina();
        RegistraArchivio(nullptr);
        archivio.reset();
        dc.reset();
        vantix.reset();
        ImpostaCaricaDicitureDefault(nullptr);
        LiberaDicitureDefault();
        ImpostaServiziAnagrafiche(nullptr);
    }
    SetUiService(nullptr);
    mutex.Close();
    return 0;
}
