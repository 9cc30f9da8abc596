#include "mainwindow/Avvio.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>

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
#include "registries/DatiArticoli.h"
#include "registries/TabelleListini.h"
#include "registries/TabelleMinori.h"
#include "registries/ServiziRegistri.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/Applicazione.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/NamedMutex.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "registries/DatiArticoli.h"
#include "registries/DatiClienti.h"
#include "registries/DicitureStampa.h"
#include "registries/ServiziRegistri.h"

namespace {

// The test hook's stand-in for the user (see the header).
class TRisponditoreDiProva : public UiService {
public:
    TRisponditoreDiProva(std::string file, const char* risposte) : file_(std::move(file)) {
        std::string r = risposte ? risposte : "";
        std::size_t at = 0;
        while (at <= r.size() && !r.empty()) {
            std::size_t fine = r.find(',', at);
            if (fine == std::string::npos) fine = r.size();
            const std::string voce = Trim(r.substr(at, fine - at));
            if (!voce.empty()) risposte_.push_back(StrToIntDef(voce, IDCANCEL));
            at = fine + 1;
        }
    }
    int MessageBox(const MessageBoxRequest& r) override {
        Registra(r.caption + "|" + r.text);
        if (!risposte_.empty()) {
            const int risposta = risposte_.front();
            risposte_.pop_front();
            return risposta;
        }
        switch (r.buttons) {
            case TMessageButtons::YesNo:
            case TMessageButtons::YesNoCancel:
                return IDNO;
            case TMessageButtons::OkCancel:
            case TMessageButtons::RetryCancel:
                return IDCANCEL;
            default:
                return IDOK;
        }
    }
    int ShowModal(QDialog& dialog) override {
        const std::string nome = dialog.objectName().toStdString();
        Registra("modal|" + nome);
        if (modali_.empty() || modali_.front().first != nome) return mrCancel;
        // The scripted user fills the edits and clicks the buttons in order.
        const std::vector<std::string> passi = std::move(modali_.front().second);
        modali_.pop_front();
        for (const std::string& passo : passi) {
            if (!passo.empty() && passo[0] == '!') {
                if (auto* b =
                        dialog.findChild<QAbstractButton*>(QString::fromLatin1(passo.substr(1))))
                    b->click();
                continue;
            }
            const std::size_t uguale = passo.find('=');
            if (uguale == std::string::npos) continue;
            if (auto* e =
                    dialog.findChild<QLineEdit*>(QString::fromLatin1(passo.substr(0, uguale))))
                e->setText(QString::fromLatin1(passo.substr(uguale + 1)));
        }
        return mrOk;
    }
    // "Form:Edit=text,!Button;Form:..." one entry per modal dialog, in order.
    void ScriviModali(const char* testo) {
        std::string t = testo ? testo : "";
        std::size_t at = 0;
        while (at < t.size()) {
            std::size_t fine = t.find(';', at);
            if (fine == std::string::npos) fine = t.size();
            const std::string voce = t.substr(at, fine - at);
            at = fine + 1;
            const std::size_t due = voce.find(':');
            if (due == std::string::npos) continue;
            std::vector<std::string> passi;
            std::size_t p = due + 1;
            while (p <= voce.size()) {
                std::size_t f = voce.find(',', p);
                if (f == std::string::npos) f = voce.size();
                passi.push_back(voce.substr(p, f - p));
                p = f + 1;
            }
            modali_.emplace_back(voce.substr(0, due), std::move(passi));
        }
    }
    std::optional<std::string> OpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<std::vector<std::string>> OpenFiles(const FileDialogRequest&) override {
        return {};
    }
    std::optional<std::string> SaveFile(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> ChooseFolder(const std::string&, const std::string&) override {
        return {};
    }

private:
    void Registra(const std::string& riga) {
        if (FILE* f = std::fopen(file_.c_str(), "ab")) {
            std::fwrite(riga.data(), 1, riga.size(), f);
            std::fputc('\n', f);
            std::fclose(f);
        }
    }
    std::string file_;
    std::deque<int> risposte_;
    std::deque<std::pair<std::string, std::vector<std::string>>> modali_;
};

std::unique_ptr<TRisponditoreDiProva> InstallaRisponditoreDiProva() {
    const char* file = std::getenv("ZV_TEST_RISPONDITORE");
    if (!file || !*file) return nullptr;
    auto risponditore =
        std::make_unique<TRisponditoreDiProva>(file, std::getenv("ZV_TEST_RISPOSTE"));
    risponditore->ScriviModali(std::getenv("ZV_TEST_MODALI"));
    SetUiService(risponditore.get());
    return risponditore;
}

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

void CollegaServiziRegistri(TServiziRegistri& servizi) {
    // Over the modal window that asks (a wizard page), so that it stays in front.
    servizi.SelezionaClienteFn = [] {
        return SelezionaClienteDaRegistro(QApplication::activeModalWidget());
    };
    servizi.SelezionaArticoloFn = &TFormDatiArticoli::SelezionaArticolo;
    servizi.MostraAliquoteIvaFn = &MostraAliquoteIva;
    servizi.MostraTrasportoFn = &MostraTrasporto;
}

int WinMain(int argc, char** argv) {
    TZelvanoApplication app(argc, argv);
    auto risponditore = InstallaRisponditoreDiProva();
    DisableWindowsGhosting();

    std::vector<std::string> argomenti;
    for (int i = 1; i < argc; ++i) argomenti.emplace_back(argv[i]);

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
        // The registries' custom-field dialogue and docked windows, for the data modules.
        TServiziRegistri serviziRegistri;
        CollegaServiziRegistri(serviziRegistri);
        ImpostaServiziAnagrafiche(&serviziRegistri);
        try {
            vantix = std::make_unique<TDcVantix>();
            TOpzioniDC opzioni;
            opzioni.Argomenti = argomenti;
            VersioneDati::InstallaAggiornamento(opzioni);
            // The built-in print wordings follow the document types, rebuilt when they are.
            ImpostaCaricaDicitureDefault([] { CaricaDicitureDefault(); });
            dc = std::make_unique<TDC>(*vantix, std::move(opzioni));
            CollegaModuloDati(*dc);
            // A fresh installation finds the fiscal tool installed with the program.
            ImpostaJavaPredefinito();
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
            archivio->VisualizzaDocumento = [f](int numero, const std::string& modificatore,
                                                const std::string& denominazione, TDateTime data) {
                f->VisualizzaDocumento(numero, modificatore, denominazione, data);
            };
            ServiziAnteprima().SalvaElencoDocumenti = [a](int anno) {
                a->SalvaElencoCorrente(anno);
            };
            // A document handed over on the command line is stored whole (totals, index row,
            // file and stock) and shown; nothing is left for a second save.
            ServiziAnteprima().ImportaDocumento = [a](const std::string& testo) {
                return ImportaDocumento(*a, testo, QApplication::activeModalWidget() == nullptr);
            };
            if (const char* chiudi = std::getenv("ZV_TEST_CHIUDI"); chiudi && *chiudi == '1') {
                finestra->OnAvvioCompletato = [f] {
                    QMetaObject::invokeMethod(
                        f, [f] { f->close(); }, Qt::QueuedConnection);
                };
            }
            finestra->showMaximized();
            app.exec();
        } catch (const std::exception& e) {
            ShowErrorBox(e.what());
        }
        // The window, then the archive, then the data modules (the second one last), the mutex
        // after all.
        finestra.reset();
        ServiziAnteprima() = {};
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
