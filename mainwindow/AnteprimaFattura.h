// The main window TFormAnteprimaFattura: the frame of the program. It is built
// at start-up by the entry after the two data modules, runs the deferred
// start-up once it is on screen (the command-line requests first, then the
// version record, the online checks, the hint of the day, the first company and
// the backup reminder), makes backups on request and closes the program in
// order. The preview, the wizard driver, the notes and most menu commands are
// filled in by their own units; their controls stand here under their design
// names.
//
// Everything runs on the main thread. Requests that the program's own command
// line carries are the only ones it accepts: no other process can hand it
// anything.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>

#include "Support/Allarme.h"
#include "Support/Aspetto.h"
#include "Support/Controlli.h"
#include "mail/ExMailSend.h"
#include "mail/MailThread.h"
#include "mainwindow/SchemaColori.h"
#include "mainwindow/Servizi.h"
#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"

class TFormatiStampa;
class QListWidget;
class QSplitter;
class QToolButton;
class QAction;
class QPainter;
class QRect;
struct TComandiDocumento;

class QTimer;
class TChiaveDocumento;
class TSalvoria;
class TDwCliente;
class TFormPlacement;
class TfrPreview;
class TfrReport;
class TDocumentoMostrato;
class TFormExportOptions;
class QPrinter;
class TZipThread;

class TFormAnteprimaFattura : public QMainWindow, public IMailHost {
    Q_OBJECT
public:
    static constexpr const char* NomeProgramma = "ZelvanoVantix";
    static constexpr const char* VersioneProgramma = "3.8.0";
    static constexpr const char* TitoloApplicazione = "Zelvano Vantix";
    // The message the window posts to itself once it is shown.
    static constexpr int WM_AFTERSHOW = 1805;

    // `argomenti`: the program's command-line arguments without the program path.
    explicit TFormAnteprimaFattura(std::vector<std::string> argomenti = {},
                                   QWidget* owner = nullptr);
    ~TFormAnteprimaFattura() override;

    // --- state of the start-up
    bool PrimaVisualizzazione = true;
    // The branding list (name=value); null without branding.
    std::unique_ptr<TStringList> Personalizzazione;
    // The notice lines of the last download that held an unread notice.
    std::unique_ptr<TStringList> ComunicazioniScaricate;
    std::unique_ptr<TChiaveDocumento> DocumentoCorrente;
    std::unique_ptr<TStringList> ValoriReport;
    // Set by the restore of a backup right before it closes the window: no
    // question then.
    bool UscitaForzata = false;
    // The short name of the open company, "" before the first is opened. Only ApriAzienda
    // changes it.
    std::string AziendaAperta;

    // --- construction (Algorithm 2 of the start-up) and the creation handler
    void ModalitaSoloBackup();
    void TraduciFinestra();
    void CaricaPersonalizzazione();
    void MostraPersonalizzazione();
    void CostruisciMenuAziende();
    void CostruisciMenuWeb();
    void CostruisciMenuAssistenza();
    bool AggiungiVoceWeb(const std::string& testo);
    bool AggiungiVoceAssistenza(const std::string& testo);
    // A support request to the item's hint: an address, ";" and a subject ("Richiesta
    // assistenza" when the hint has no ";").
    void PopAssistClick(TMenuItem* voce);
    void FormCreate();

    // --- first show and deferred start-up
    void FormShow();
    void OnAfterShow();
    void AggiornaVersioneRegistrata();
    void AvviaVerificaVersione();
    void EsitoVerificaVersione(int esito);
    void AvviaControlloComunicazioni();
    void EsitoComunicazioni(const TStringList* righe);
    // The notices panel's click: the unread notices shown, then the panel's text set again.
    void MostraComunicazioniPendenti();
    // "Scarica formati": the download viewer, waited for; its exit code (-1: not started).
    void PopScaricaFormatiClick();
    int AvviaTrillo();
    void ProcessHints(bool avvio);
    void PromemoriaBackup();
    void CreaBackup();
    void LblCustomClick();
    void LblAggiornamentiClick();
    // Runs when the deferred start-up has finished (tests and the entry's test
    // hook).
    std::function<void()> OnAvvioCompletato;

    // --- command-line requests
    void ElaboraRigaDiComando();
    // The receiver of the requests (the application-events handler of the
    // design).
    void AppEventsMessage(unsigned messaggio, const std::string& testo);

    // --- the company
    void ApriPrimaAzienda();
    void ApriAzienda(const std::string& nome);
    void NessunaAzienda();
    // "Ditta": the companies registry; afterwards the company chosen in it is opened, else the
    // open one again (the registry moves the companies table's cursor as rows are clicked or
    // added, and every per-company path follows that cursor).
    void BtnDittaClick();
    void PnlAziendeClick();
    // Downloaded report templates into the opened company's report folder, asking first.
    void InstallaAggiornamentiReport();
    // Archives the company's report folder into the shared "ReportBackups" folder.
    void BackupReport();
    TDateTime DataFile(const std::string& percorso) const;
    // "Importa Archivio": restores a backup chosen by the user; after a restore the program
    // ends without saving anything over the restored files.
    void RipristinaBackup();
    // "Gestione backup": the backup library's own window; a restore made there ends the
    // program as above.
    void GestioneBackup();
    // After a restore: the user is told and the program ends without saving.
    void ChiudiDopoRipristino();
    // Only the program's own backups, whose members all stay inside the folder they restore.
    bool VerificaArchivioBackup(const std::string& percorso);
    // "Autore" and "Donazioni" of the help menu.
    void MostraAboutBox();

    // --- the shown document (AnteprimaFatturaDocumento.cpp)
    // The document tables hold a loaded document: shows it through the template of the
    // chosen style (the archive calls this after loading, and after a save).
    void VisualizzaDocumento(int numero, const std::string& modificatore,
                             const std::string& denominazione, TDateTime data);
    // Loads the chosen style's template, sets its decimals, prepares and shows it at page
    // width, with the alert on rounding deviations; a missing template offers "Predefinito".
    void AggiornaAnteprima();
    // Empties the document tables and shows the blank template.
    void ChiudiDocumento();
    // For the archive's commands that load other documents into the document tables: fills
    // the print tables of the loaded one, and afterwards shows the window's own document again
    // (AnteprimaFatturaFe.cpp).
    void PreparaTabelleStampa();
    void RipristinaDocumentoMostrato();
    void MostraAvviso(const std::string& testo);
    void NascondiAvviso();
    void AggiornaNumeroPagina();
    void AttivaBarraScorrimento();
    static void ImpostaChiaveDocumento(TChiaveDocumento& chiave, const std::string& tipo,
                                       int numero, const std::string& modificatore,
                                       const std::string& denominazione, TDateTime data);
    // The header's Tipologia, "FT" when empty or when no document is loaded.
    std::string TipologiaCorrente() const;
    void RicaricaAnteprima();
    // A document is shown exactly while BtnModifica is enabled.
    bool DocumentoAperto() const;
    // The template of a style for the current company (no check that it exists).
    std::string FileFormatoStampa(const std::string& stile, const std::string& tipo) const;
    // The templates of the open company ("_" without one).
    TFormatiStampa FormatiAzienda() const;
    // Refills EditStile for TipologiaCorrente: "Predefinito", the styles, "Crea nuovo".
    void AggiornaElencoStili();
    int IndiceFormatoPredefinito(const std::string& tipo) const;
    void EditStileChange();
    void BtnModificaReportClick();
    void PopRipristinaFormatiClick();
    void PopupFormatiDiStampaClick();
    // The report of the shown document; its pages are what ReportPreview shows.
    TfrReport& Report();
    std::string NomeFileDocumento;
    std::string TipologiaFormati;
    bool CambioStileInCorso = false;
    // Opens the new-style dialog; the seam stays empty until that dialog exists (then
    // "Crea nuovo" says it comes later). Returns the new style's name, "" when cancelled.
    std::function<std::string(const std::string& tipo)> CreaNuovoFormato;
    // Opens the layout editor on a style; empty until the editor exists.
    std::function<void(const std::string& stile)> ModificaFormato;
    // Reopens the shown document through the archive (after a style change); when unset the
    // document tables are shown again as they are.
    std::function<void(const TChiaveDocumento& chiave)> RiapriDocumento;

    // --- printing, zoom, pages, search and export of the preview
    void BtnZoomInClick();
    void BtnZoomOutClick();
    void BtnNormalZoomClick();
    void ImpostaZoom(double percentuale);
    void BtnStampaClick();
    void BtnImpostaStampaClick();
    void PopupPaginaPrecedenteClick();
    void PopupPaginaSuccessivaClick();
    void BtnRicercaClick();
    void BtnEsportaDocumentoClick();
    // The handler of one entry of the export menu (`indice` in VociEsportazione()).
    void EsportaVoce(int indice);
    // The options dialog of an export filter, set up for it; null for the filters without one.
    std::unique_ptr<TFormExportOptions> FormOpzioniEsportazione(const std::string& filtro);
    // The proposed export name: the type's description, number, modifier, customer and date.
    std::string NomeDocumentoCorrente() const;
    // "Replica documento": the shown document for the customers chosen, at a chosen date.
    void PopReplicaDocumentoClick();
    // "Esporta XML": the target file, the documents ticked in the list, then their dump.
    void PopupEsportaXMLClick();
    // "Esporta per ZelvanoWeb": the ".pod" archive of the web-edition files.
    void EsportaperZelvanoWeb1Click();
    // "Esporta XML per fattura elettronica" and the tool bar's "XML": the shown document as an
    // electronic invoice, into a file the user chooses.
    void PopupEsportaXmlPAClick();
    // The electronic-invoice header of the shown document for its print-out (empty when the
    // loaded index does not hold it).
    void CompilaTabellaFeAnteprima();
    // The folder the export dialogs start in; empty until the first export.
    std::string CartellaEsportazione;
    // The status text with its light: 255 red, 0x8000 green, 0xFFFF yellow, else
    // none. While failed mails wait to be seen, their count follows the text, in red.
    void MostraStato(const std::string& testo, unsigned colore) override;

    // --- mail sending (the steps the mail thread calls, on the main thread)
    // Stores now as "DataInvioMail" of the mailed document in TabellaAltroFatture (the row
    // added when absent) and saves the table; after every attempt, sent or failed.
    void RegistraInvioMail(TStrutturaMail& mail) override;
    // Works the queue: drops the sent mails (deleting their PDFs), counts the rest into
    // StatusMessage with its light and starts the first waiting mail when none is sent.
    void ElaboraCodaMail() override;
    // Starts the mail thread for `mail` (state 1 at once) with the program's mail settings;
    // `password` stands in for an empty stored one; without either the user is asked once
    // ("Autenticazione") and the answer kept in memory only. Refused (false) while a mail is
    // sent.
    bool AvviaInvioMail(TStrutturaMail& mail, const std::string& password = "");
    bool InvioMailInCorso() const { return mailThread_ && mailThread_->isRunning(); }
    // "Invia Documento": the shown document as a PDF in a mail completed in the compose form.
    void PopupInviaDocumentoClick();
    // A new mail for the shown document, its attachment path in the "MailSend" folder.
    std::unique_ptr<TStrutturaMail> PreparaMailDocumento();
    // Appends to the queue (its record written as waiting), then works it.
    void AccodaMail(std::unique_ptr<TStrutturaMail> mail);
    // Writes the mail's record of the queue; a failure is reported and the mail stays queued.
    void SalvaMailInCoda(const TStrutturaMail& mail);
    // Takes back the queue the "MailSend" folder holds from an earlier run, then works it.
    void RiprendiCodaMail();
    // The queued mails whose sending failed and that were not yet seen.
    int MailFallite() const;
    // The light of MostraStato alone, and its width step alone.
    void MostraLed(unsigned colore);
    void AdattaBarraStato();
    // Drops the queue from memory (the close sequence, after the mail thread was stopped); its
    // records and PDFs stay on disk for the next start.
    void LasciaCodaMail();
    // The queued mails with their states in the log viewer; the failed ones, seen, then leave
    // the queue with their files.
    void LedDblClick();
    // The lines LedDblClick shows: status text, "=", icon 2 failed, 1 waiting or sending,
    // 0 sent.
    TStringList RigheCodaMail() const;
    const std::vector<std::unique_ptr<TStrutturaMail>>& CodaMail() const { return codaMail_; }
    // Reloads the settings (the stored mail password replaces a typed one) and the tray icon.
    void RicaricaImpostazioni();

    // --- shut-down, tray icon, application events
    void PopEsciClick();
    bool FormCloseQuery();
    // Returns false when a closing step failed (the window then stays open).
    bool FormClose();
    void FormDestroy();
    void FormActivate();
    void FormPlacementRestorePlacement();
    void ImpostaVisibilitaTray();
    void TrayIconClick(const QPoint& posizione);
    void TrayIconDblClick();
    void PopTrayVisualizzaClick();
    void TrayIconBalloonHintHide();

    // The background backup, started at most once per run by the timer.
    void TimerBackupAutoTimer();
    void AvviaBackupBackground();
    TZipThread* BackupBackground() const { return zipThread_.get(); }

    // --- appearance
    void ImpostaImmaginiPulsanti();
    void CalcolaSchemiColori();
    // Colours of the flat and picture buttons placed directly in the container.
    void ApplicaColori(QWidget* contenitore, TColor sfondo, TColor bordo, TColor fuoco,
                       TColor rilievo);
    // The main menu's style: owner-drawn with the current scheme when its flag is
    // set.
    void ImpostaStileMenu();
    void LblCustomMouseEnter(TLabel* label);
    void LblCustomMouseLeave(TLabel* label);
    int ColoreAzienda = 0;
    TSchemiColori Schemi;
    // Null until the first company is opened.
    const TSchemaColori* SchemaCorrente = nullptr;

    // --- notes and reminders
    void AggiornaElencoAppunti();
    void MostraAppuntoSelezionato();
    void ImpostaScadenzaAttuale();
    bool VerificaDatiAppunto();
    void SalvaAppunto(int modo);
    // The shown document's note written through the archive (ServiziAnteprima).
    void ModificaNotaDocumento(const std::function<void(TDataSet&)>& cambia);
    void SalvaTabellaAppunti();
    void OrdinaAppunti(const std::string& campi);
    void RiselezionaDocumentoCorrente();
    void BtnAggiungiAppuntoClick();
    void BtnModificaAppuntoClick();
    void BtnEliminaAppuntoClick();
    void ElencoAppuntiClick();
    void ElencoAppuntiDblClick();
    void EditB_AllarmeClick();
    void EditB_SpecificoClick();
    void BtnScegliDataClick();
    void BtnSvuotaAppuntiClick();
    void PopEliminaTuttiClick();
    void PopEliminaVecchiClick();
    void BtnChiudiNoteClick();
    void MostraPannelloAppunti(bool visibile);
    // The image index of each row of the list: the priority, +3 for the
    // document's note.
    const std::vector<int>& IndiciImmagini() const { return indiciImmagini_; }
    // The alarms armed by the last rebuild of the list.
    struct TAllarme {
        TDateTime Data = 0;
        TDateTime Ora = 0;
        int Priorita = -1;
        std::string Titolo, Testo;
        std::unique_ptr<TRealAlarm> Allarme;
    };
    const std::vector<std::unique_ptr<TAllarme>>& Allarmi() const { return allarmi_; }
    void AllarmeAppuntamento(TRealAlarm* sender);
    // The clock of the notes and their alarms (tests replace it).
    std::function<TDateTime()> Orologio;

    // --- new-document commands (AnteprimaFatturaDocumenti.cpp)
    void CostruisciMenuDinamici();
    void CostruisciMenuNuovoDocumento();
    void AggiornaMenuModelli();
    void BtnNuovoClick();
    void BtnModificaClick();
    void PopupNuovaDocClick(TMenuItem* voce);
    void MenuCreaDocFromDocsClick(TMenuItem* voce);
    void PopupModificaClick();
    void PopupChiudiClick();
    void NuovoDocumentoVuoto(const std::string& descrizione);
    void NuovoDocumentoConDatiCorrenti(const std::string& descrizione);
    void DocumentoDaDocumenti(const std::string& descrizione);
    // A new document from a model; with `cliente`, that customer replaces the model's.
    void NuovoDocumentoDaModello(const std::string& nome, const TDwCliente* cliente = nullptr);
    void EliminaModello(const std::string& nome);
    void ModificaDocumento();
    // The wizard driver and its pages' context, made on first use; raises without the data
    // module or the archive.
    TComandiDocumento& ComandiDocumento();
    // Draws one entry of the new-document and edit drop-downs, as their style does.
    void DisegnaVoceMenu(QMenu* menu, QAction* voce, QPainter& tela, const QRect& rettangolo,
                         bool scelta);
    QMenu* PopupNuovoDocumento = nullptr;
    TMenuItem* PopupFatturaDaModello = nullptr;
    TMenuItem* PopupDaAltriDocumenti = nullptr;
    TMenuItem* PopupReplicaDocumento = nullptr;
    QMenu* PopupModificaDocumento = nullptr;
    TMenuItem* PopupModifica = nullptr;
    TMenuItem* PopupSproteggi = nullptr;
    TMenuItem* PopupChiudi = nullptr;
    TMenuItem* PopupAutocomposizioneDocumento = nullptr;
    TMenuItem* PopupEsportaDocumento = nullptr;

    // --- multi-print from the document list (AnteprimaFatturaStampaMultipla.cpp)
    // "Stampe Multiple": the list in multi-print mode over this window's report steps; the
    // shown document is loaded again afterwards (or closed when it is gone), since the run
    // leaves the last printed document in the current-document tables.
    void PopupStampaMultiplaClick();
    // The e-invoice header of a document for its print-out (empty when the loaded index does
    // not hold it).
    void CompilaTabellaFeStampa(const TChiaveDocumento& chiave);

    // --- plug-in tools and the XML document import (AnteprimaFatturaStrumenti.cpp)
    // "Strumenti": one item per "*.zvp" file of the shared "Plugins" folder (made when missing).
    void CostruisciMenuStrumenti();
    // Runs a tool: its two answers, the tool itself (waited for with the window working), then
    // the registry data and the documents it left. A tool that cannot be started imports
    // nothing.
    void PopStrumentoClick(const std::string& strumento);
    // The items and customers the tool left as CSV files in `cartella`, then both registries
    // saved.
    void ImportaDatiStrumento(const std::string& cartella);
    // Every document of a tag-per-line file as a new document; the number stored.
    int ImportaDocumentoXML(const std::string& percorso);
    // "Importa da XML": the chosen file through ImportaDocumentoXML.
    void PopImportadaXMLClick();
    TMenuItem* PopStrumenti = nullptr;

    // --- commands that open other units' windows (AnteprimaFatturaComandi.cpp)
    // The hint of the commands whose unit comes later; they stay disabled.
    static constexpr const char* HintVersioneSuccessiva = "Disponibile in una versione successiva";
    void CostruisciComandi();
    // The print formats' dialogs behind "Crea nuovo" and "Formato".
    void CostruisciFormati();
    // The layout editor on a style of the current type (the non-standard question first).
    void ApriModificaReport(const std::string& stile);
    // "Gestisci formati": the type's print formats in a check list; the unticked ones go.
    void GestisciFormati();
    // Disables those commands again after a blanket enable of the window's controls.
    void DisabilitaComandiFuturi();
    // The settings dialog on one section ("" the first), then the settings read again.
    void ApriImpostazioni(const std::string& sezione);
    // The customers registry; a new-document request it returns starts the wizard for that
    // customer, of the chosen type or from the chosen model.
    void PopAnagraficaClientiClick();

    // --- components (design names)
    TRxMainMenu* MainMenu;
    TMenuItem* PopupDocumenti;
    TMenuItem* PopEsci;
    TMenuItem* PopAziende;
    QMenu* PopMenuAziende;
    TMenuItem* PopTabelle;
    TMenuItem* PopClienti;
    TMenuItem* PopArticoli;
    TMenuItem* PopImpostazioni;
    TMenuItem* PopVisualizza;
    TMenuItem* PopAppuntiNote;
    TMenuItem* PopupBackup;
    TMenuItem* PopupEsportaArchivio;
    TMenuItem* PopupImportaArchivio;
    TMenuItem* Gestionebackup1;
    TMenuItem* PopHelp;
    // "Guida di Zelvano": the window's help page, as F1 opens it.
    TMenuItem* GuidadiZelvanoBrevo1;
    TMenuItem* PopWeb;
    TMenuItem* PopAssistenza;
    TMenuItem* PopHintOfTheDay;
    TMenuItem* PopAutore;
    TMenuItem* PopDonazioni;

    TPanel* BarraPulsantiFattura;
    TFlatButton* BtnNuovo;
    TFlatButton* BtnModifica;
    TFlatButton* BtnCarica;
    TFlatButton* BtnDitta;
    TFlatButton* BtnAliquoteIva;
    TFlatButton* BtnContributi;
    TFlatButton* BtnClienti;
    TFlatButton* BtnArticoli;
    TFlatButton* BtnStatistiche;
    TFlatButton* BtnRiepilogo;
    TFlatButton* BtnImpostazioni;
    TFlatButton* BtnModificaReport;
    TFlatButton* BtnFatturaPA;
    TPanel* BarraPulsantiStampa;
    TFlatButton* BtnStampa;
    TFlatButton* BtnImpostaStampa;
    TFlatButton* BtnEsportaPdf;
    TFlatButton* BtnNormalZoom;
    TFlatButton* BtnZoomIn;
    TFlatButton* BtnZoomOut;
    TFlatButton* BtnPageLeft;
    TFlatButton* BtnPageRight;
    TFlatButton* BtnRicerca;

    QSplitter* SplitterPrincipale;
    TPanel* PnlAnteprima;
    TPanel* PnlAvviso;
    TLabel* LblAvviso;
    TfrPreview* ReportPreview;
    TPanel* PnlStile;
    TComboBox* EditStile;
    TFlatButton* BtnEsportaDocumento;
    QMenu* PopupEsportaStampa;
    QMenu* PopupPercentuale;
    TPanel* EditPagina;
    TEdit* EditRicerca;
    TMenuItem* PopupFormatiDiStampa;
    TMenuItem* PopRipristinaFormati;
    TPanel* PannelloAppunti;
    TPanel* PnlTitoloAppunti;
    TSpeedButton* BtnOrdinaAppunti;
    QMenu* PopupOrdinaAppunti;
    TSpeedButton* BtnChiudiNote;
    QListWidget* ElencoAppunti;
    TPanel* PnlAppunti;
    TEdit* EditS_Appunto;
    TComboBox* EditI_Priorita;
    TMemo* EditS_MemoAppunto;
    TCheckBox* EditB_Allarme;
    TEdit* EditS_DataScadenza;
    TFlatButton* BtnScegliData;
    TEdit* EditS_OraScadenza;
    TEdit* EditS_Preavviso;
    TCheckBox* EditB_Specifico;
    TFlatButton* BtnAggiungiAppunto;
    TFlatButton* BtnModificaAppunto;
    TFlatButton* BtnEliminaAppunto;
    TFlatButton* BtnSvuotaAppunti;
    QMenu* PopupSvuotaAppunti;

    TPanel* BarraStato;
    TFlatPanel* PnlAziende;
    TLabel* LblAzienda;
    TPanel* PnlCustomContainer;
    TFlatPanel* PnlCustom;
    TLabel* LblCustom;
    TFlatPanel* BtnAggiornamenti;
    TLabel* LblAggiornamenti;
    TPanel* PnlContainerComunicazioni;
    TFlatPanel* PnlComunicazioni;
    TLabel* LblComunicazioni;
    TPanel* PnlStato;
    TPanel* PnlResizeStatusMessage;
    TLabel* StatusMessage;
    TLabel* LedYellow;
    TLabel* LedRed;
    TLabel* LedGreen;
    TMenuItem* PopupInviaDocumento;

    QSystemTrayIcon* TrayIcon;
    QMenu* PopupTray;
    QAction* PopTrayVisualizza;
    QAction* PopTrayEsci;

    TFormPlacement* FormPlacement;
    QTimer* TimerBackupAuto;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* oggetto, QEvent* evento) override;

private:
    void CostruisciMenu();
    // "Importazione" of the tables menu: tables and documents of an older installation.
    void CostruisciMenuImportazione();
    void CostruisciBarre();
    void CostruisciBarraStato();
    void CostruisciAppunti();
    void CostruisciMenuDocumenti();
    TMenuItem* RicostruisciCopiaMenu(const char* nome, const char* testo, QMenu* sorgente,
                                     int scarto);
    void CreaAllarme(int ore, int minuti);
    TDateTime Adesso() const;
    // The document index row of the shown document's note, or null.
    bool DocumentoConNota() const;
    TMenuItem* Voce(QWidget* menu, const char* nome, const char* caption);
    TFlatButton* Pulsante(TPanel* barra, const char* nome, const char* caption, const char* hint);

    std::unique_ptr<TComandiDocumento> comandiDocumento_;
    std::vector<std::string> argomenti_;
    std::unique_ptr<TZipThread> zipThread_;
    QPointer<TMailThread> mailThread_;
    // The sender of the error reports, registered while the window exists.
    std::unique_ptr<TExMailSend> mailerEccezioni_;
    // In order of arrival; only the main thread touches it.
    std::vector<std::unique_ptr<TStrutturaMail>> codaMail_;
    // The mail last handed to a thread; null again once its send ended.
    TStrutturaMail* mailInAvvio_ = nullptr;
    // The password typed at the prompt for this run; never stored nor logged.
    std::string passwordMail_;
    std::vector<int> indiciImmagini_;
    std::vector<std::unique_ptr<TAllarme>> allarmi_;
    std::unique_ptr<QStyle> stileMenu_;
    // The shown document's report and print tables, and the printer of the print commands.
    void CostruisciAnteprima();
    TDocumentoMostrato& Mostrato();
    std::unique_ptr<TDocumentoMostrato> mostrato_;
    std::unique_ptr<QPrinter> stampante_;
    bool chiusuraInCorso_ = false;
    bool strumentoInCorso_ = false;
};

// The window of the run, set by the constructor.
extern QPointer<TFormAnteprimaFattura> FormAnteprimaFattura;

// The addresses of the maker (product page, forum, web site, notices page,
// support mailbox): settings of the installation, start store section "Web",
// with these defaults.
std::string IndirizzoWeb(const char* chiave);
// A path of the maker's web service (start store "Web", "Servizio", default empty); "" when
// no service is set, so that nothing is asked of any server.
std::string IndirizzoServizio(const std::string& percorso);
// True for the addresses branding and web items may open: http, https and
// mailto.
bool IndirizzoApribile(const std::string& indirizzo);
// The current company's mail address ("" without an open company).
std::string IndirizzoMailDitta();
// The backup library bound to the user data set that "Esporta Archivio", "Importa Archivio"
// and "Gestione backup" share: the user data folder with the shared data folder wherever it
// lies, the backups and the key file left out, the background backups listed and accepted.
std::unique_ptr<TSalvoria> SalvoriaDatiUtente();
// Whether an archive comment is one of the program's backups of the user data (the commands'
// or the background one's).
bool CommentoBackupDati(const std::string& commento);
