/*
 * Builds and runs the program's main window, from its menus, tool bars and preview to the status
 * bar and tray icon. The constructor creates the widgets first, then reads settings and branding,
 * then fills the menus that depend on data. The first show queues the command-line requests and
 * after them OnAfterShow, which runs the start-up steps and opens a company. ApriAzienda reloads
 * tables, colours, notes and print formats for the chosen company. Outside services are reached
 * through callbacks in ServiziAnteprima that may be unset. Closing asks the user, stops the
 * threads and saves, and FormDestroy then releases what is left.
 */
#include "mainwindow/AnteprimaFattura.h"

#include <sys/stat.h>

#include "Support/Help.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPrinter>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <tuple>

#include "Support/Cartelle.h"
#include "Support/DateHelpers.h"
#include "Support/ErrorReport.h"
#include "Support/InstallationId.h"
#include "Support/Lingua.h"
#include "Support/Log.h"
#include "Support/Messaggi.h"
#include "Support/ModalForm.h"
#include "Support/RigaAcapo.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "Support/StringHelpers.h"
#include "Support/Traduzione.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "documents/ChiaveDocumento.h"
#include "mail/Comunicazioni.h"
#include "mail/Salvoria.h"
#include "mail/ZipThread.h"
#include "mainwindow/AboutBox.h"
#include "mainwindow/ComandiDocumento.h"
#include "mainwindow/DocumentoMostrato.h"
#include "mainwindow/Personalizzazione.h"
#include "mainwindow/RigaDiComando.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/UiService.h"
#include "registries/DatiDitta.h"

// Set at the start of the constructor, so the building steps can already reach the window through
// it. As a QPointer it turns null by itself when the window is deleted.
QPointer<TFormAnteprimaFattura> FormAnteprimaFattura;

// The object is created at the first call, so code in other source files can use it whatever the
// order of static initialisation. Its callbacks may be unset, and each use in this file tests the
// callback before calling it.
TServiziAnteprima& ServiziAnteprima() {
    static TServiziAnteprima servizi;
    return servizi;
}

// A macro and not a function, so that __LINE__ is the line of the method being traced.
#define ZV_TRACCIA() TraceLog("AnteprimaFattura", __LINE__, "", 1)

namespace {

constexpr const char* kSorgente = "AnteprimaFattura";

// The key serves twice: IndirizzoWeb looks the entry up by it and reads the setting of the same
// name in the "Web" section. The second text applies when there is no store or the store has no
// such setting.
struct VoceWeb {
    const char* chiave;
    const char* predefinito;
};
// The maker's addresses; the start store may replace each.
constexpr VoceWeb kIndirizzi[] = {
    {"SitoWeb", "https://www.brumelta.it"},
    {"PaginaProdotto", "https://www.brumelta.it/zelvano"},
    {"Forum", "https://forum.brumelta.it"},
    {"Facebook", "https://www.facebook.com/zelvano"},
    // The web service of the update list, the notices and the report formats; none is set
    // until the installation names one.
    {"Servizio", ""},
    {"MailContatto", "info@brumelta.it"},
    // The maker's support address comes only from the installation's start settings.
    {"MailAssistenza", ""},
};

// Runs one step of the deferred start-up on its own: a failing step is reported and the next
// ones still run.
template <class F>
void Passo(const char* nome, F&& passo) {
    // An exception must not leave a slot or queued call, because Qt does not support exceptions
    // passing through its event loop. One that does not derive from std::exception carries no text
    // to show, so the second handler can only name the step.
    try {
        passo();
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), nome, 1);
    } catch (...) {
        ShowErrorBox(std::string("Errore sconosciuto in ") + nome);
    }
}

}  // namespace

// The settings are read at each call, so a changed address applies from the next call on. A key
// that is not in the table gives an empty string.
std::string IndirizzoWeb(const char* chiave) {
    for (const VoceWeb& v : kIndirizzi) {
        // Going through string_view compares the texts; comparing the two pointers would fail for
        // equal keys stored in different places.
        if (std::string_view(v.chiave) != chiave) continue;
        if (TConfigurazione* avvio = GetConfigurazioneAvvio())
            return avvio->ReadString("Web", v.chiave, v.predefinito);
        return v.predefinito;
    }
    return {};
}

// Joins the base address and a path with exactly one slash added where it is missing: base "B" and
// path "p" give "B/p", and so does base "B/". Without a base the result is empty, not the bare
// path, so callers can tell that no service is set.
std::string IndirizzoServizio(const std::string& percorso) {
    std::string base = Trim(IndirizzoWeb("Servizio"));
    if (base.empty()) return {};
    if (base.back() != '/') base += '/';
    return base + percorso;
}

// Reads the row the company cursor stands on, so the result follows every move of that cursor. The
// function itself is handed to TExMailSend, not its result, because no company is open yet when
// the window creates its mailer.
std::string IndirizzoMailDitta() {
    if (!DC || !DC->TabellaDitta.Active() || DC->TabellaDitta.IsEmpty()) return {};
    return DC->TabellaDitta.FieldByName("IndirizzoMail")->AsString();
}

// Accepts by prefix, so whatever is not listed, such as a file path or a program name, is refused.
// Blanks around the address are ignored by the test, which is why callers must trim the address
// before opening it.
bool IndirizzoApribile(const std::string& indirizzo) {
    const std::string t = Trim(indirizzo);
    return StartsText("http://", t) || StartsText("https://", t) || StartsText("mailto:", t);
}

// --- construction

TFormAnteprimaFattura::TFormAnteprimaFattura(std::vector<std::string> argomenti, QWidget* owner)
    : QMainWindow(owner), argomenti_(std::move(argomenti)) {
    setObjectName("FormAnteprimaFattura");
    setWindowTitle(Q(TitoloApplicazione));
    FormAnteprimaFattura = this;
    // The form's layout first: every component exists before the steps below.
    CostruisciMenu();
    auto* centro = new QWidget(this);
    centro->setObjectName("PnlCentrale");
    auto* colonna = new QVBoxLayout(centro);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(0);
    CostruisciBarre();
    // The two tool bars wrap onto more rows where the window is narrower than they are, so
    // every control stays in reach from 1280 pixels down.
    auto* barre = new TRigaAcapo;
    barre->setContentsMargins(2, 2, 2, 2);
    barre->addWidget(BarraPulsantiFattura);
    barre->addWidget(BarraPulsantiStampa);
    colonna->addLayout(barre);

    SplitterPrincipale = new QSplitter(Qt::Horizontal, centro);
    SplitterPrincipale->setObjectName("SplitterAppunti");
    PnlAnteprima = MakeControl<TPanel>(SplitterPrincipale, "PnlAnteprima");
    auto* anteprima = new QVBoxLayout(PnlAnteprima);
    anteprima->setContentsMargins(0, 0, 0, 0);
    PnlAvviso = MakeControl<TPanel>(PnlAnteprima, "PnlAvviso");
    auto* avviso = new QHBoxLayout(PnlAvviso);
    LblAvviso = MakeControl<TLabel>(PnlAvviso, "LblAvviso");
    avviso->addWidget(LblAvviso);
    CostruisciAnteprima();
    // The alert strip is docked below the preview.
    anteprima->addWidget(ReportPreview, 1);
    anteprima->addWidget(PnlAvviso);
    PannelloAppunti = MakeControl<TPanel>(SplitterPrincipale, "PannelloAppunti");
    PannelloAppunti->setMinimumWidth(260);
    SplitterPrincipale->addWidget(PnlAnteprima);
    SplitterPrincipale->addWidget(PannelloAppunti);
    // Only the preview takes up extra width when the window grows; the notes panel keeps its own.
    SplitterPrincipale->setStretchFactor(0, 1);
    colonna->addWidget(SplitterPrincipale, 1);
    CostruisciBarraStato();
    colonna->addWidget(BarraStato);
    CostruisciAppunti();
    CostruisciMenuDocumenti();
    CostruisciComandi();
    CostruisciFormati();
    setCentralWidget(centro);

    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setObjectName("TrayIcon");
    TrayIcon->setIcon(windowIcon().isNull()
                          ? QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView)
                          : windowIcon());
    TrayIcon->setToolTip(Q(TitoloApplicazione));
    PopupTray = new QMenu(this);
    PopupTray->setObjectName("PopupTray");
    PopTrayVisualizza = PopupTray->addAction(Q("Visualizza Zelvano"));
    PopTrayVisualizza->setObjectName("PopTrayVisualizza");
    PopupTray->addSeparator();
    PopTrayEsci = PopupTray->addAction(Q("Esci"));
    PopTrayEsci->setObjectName("PopTrayEsci");
    connect(PopTrayVisualizza, &QAction::triggered, this, [this] { PopTrayVisualizzaClick(); });
    connect(PopTrayEsci, &QAction::triggered, this, [this] { PopEsciClick(); });
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                // The activation signal carries a reason but no position, so the menu opens where
                // the mouse pointer is.
                if (r == QSystemTrayIcon::DoubleClick)
                    TrayIconDblClick();
                else if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::Context)
                    TrayIconClick(QCursor::pos());
            });
    connect(TrayIcon, &QSystemTrayIcon::messageClicked, this,
            [this] { TrayIconBalloonHintHide(); });

    // 1.-4.
    mailerEccezioni_ = std::make_unique<TExMailSend>(IndirizzoMailDitta);
    // The window keeps ownership and registers a plain pointer. FormDestroy therefore has to take
    // the registration back before it frees the object.
    SetExceptionMailer(mailerEccezioni_.get());
    DocumentoCorrente = std::make_unique<TChiaveDocumento>();
    setProperty("HintPause", 1500);
    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    if (TConfigurazione* cfg = GetConfigurazione()) SetupFormPlacement(*cfg, *FormPlacement, *this);
    ValoriReport = std::make_unique<TStringList>();
    // Arms the one-time part of FormShow; later shows, for instance from the tray, skip it.
    PrimaVisualizzazione = true;
    // 6.-10. Backup-only mode comes after the menus built from data, so that it leaves
    // exactly its three items enabled.
    TraduciFinestra();
    // Has to come before the web and assistance menus, which read the branding's entries. The
    // translation has already run by now, so company names and branded captions, added from here
    // on, do not pass through it.
    CaricaPersonalizzazione();
    CostruisciMenuAziende();
    CostruisciMenuWeb();
    CostruisciMenuAssistenza();
    if (DC && DC->ModalitaSoloBackup) ModalitaSoloBackup();
    // 11.
    FormCreate();

    // The background backup is checked once, five seconds after the window is made.
    TimerBackupAuto = new QTimer(this);
    TimerBackupAuto->setObjectName("TimerBackupAuto");
    TimerBackupAuto->setSingleShot(true);
    TimerBackupAuto->setInterval(5000);
    connect(TimerBackupAuto, &QTimer::timeout, this, [this] { TimerBackupAutoTimer(); });
    TimerBackupAuto->start();
}

// Starts a backup only with a configuration, outside backup-only mode and when the check finds one
// due for today's date. A missing data module counts as normal mode here, so it does not prevent
// the backup.
void TFormAnteprimaFattura::TimerBackupAutoTimer() {
    ZV_TRACCIA();
    TConfigurazione* cfg = GetConfigurazione();
    if (cfg && !(DC && DC->ModalitaSoloBackup) && VerificaBackupBackground(*cfg, Date()))
        AvviaBackupBackground();
}

TFormAnteprimaFattura::~TFormAnteprimaFattura() {
    // The preview shows pages of the report, which goes first.
    ReportPreview->SetPrepared(nullptr);
    FormDestroy();
    // The test keeps the pointer intact if another window has registered itself in the meantime.
    if (FormAnteprimaFattura == this) FormAnteprimaFattura = nullptr;
}

// Adds an entry without a click handler. Entries that need one get it afterwards through
// SetOnClick.
TMenuItem* TFormAnteprimaFattura::Voce(QWidget* menu, const char* nome, const char* caption) {
    return AddMenuItem(this, menu, nome, caption, nullptr, 0);
}

// Each parent entry must exist before its children, because they are added to the menu that
// SubItems returns. The objects are named as well as captioned, and both are passed to
// AddMenuItem.
void TFormAnteprimaFattura::CostruisciMenu() {
    MainMenu = new TRxMainMenu(this);
    MainMenu->setObjectName("MainMenu");
    setMenuBar(MainMenu);
    PopupDocumenti = Voce(MainMenu, "PopupDocumenti", "&Documenti");
    PopEsci = Voce(PopupDocumenti->SubItems(), "PopEsci", "&Esci...");
    PopEsci->SetOnClick([this](TMenuItem*) { PopEsciClick(); });
    PopAziende = Voce(MainMenu, "PopAziende", "&Aziende");
    // The same menu hangs in the menu bar and opens from the status bar through PnlAziendeClick,
    // so filling it once in CostruisciMenuAziende serves both places.
    PopMenuAziende = PopAziende->SubItems();
    PopTabelle = Voce(MainMenu, "PopTabelle", "&Tabelle");
    PopClienti = Voce(MainMenu, "PopClienti", "&Clienti");
    PopArticoli = Voce(MainMenu, "PopArticoli", "&Articoli");
    CostruisciMenuImportazione();
    PopImpostazioni = Voce(MainMenu, "PopImpostazioni", "&Impostazioni");
    PopVisualizza = Voce(MainMenu, "PopVisualizza", "&Visualizza");
    PopAppuntiNote = Voce(PopVisualizza->SubItems(), "PopAppuntiNote", "Appunti e note");
    PopupBackup = Voce(MainMenu, "PopupBackup", "&Backup");
    PopupEsportaArchivio =
        Voce(PopupBackup->SubItems(), "PopupEsportaArchivio", "Esporta Archivio");
    PopupEsportaArchivio->SetOnClick([this](TMenuItem*) { CreaBackup(); });
    PopupImportaArchivio =
        Voce(PopupBackup->SubItems(), "PopupImportaArchivio", "Importa Archivio");
    Gestionebackup1 = Voce(PopupBackup->SubItems(), "Gestionebackup1", "Gestione backup");
    PopHelp = Voce(MainMenu, "PopHelp", "&Help");
    GuidadiZelvanoBrevo1 = Voce(PopHelp->SubItems(), "GuidadiZelvanoBrevo1", "Guida di Zelvano");
    GuidadiZelvanoBrevo1->SetOnClick([this](TMenuItem*) { ShowFormHelp(this); });
    PopWeb = Voce(PopHelp->SubItems(), "PopWeb", "Sul web...");
    PopAssistenza = Voce(PopHelp->SubItems(), "PopAssistenza", "Assistenza...");
    PopHintOfTheDay = Voce(PopHelp->SubItems(), "PopHintOfTheDay", "Suggerimenti del giorno");
    PopHintOfTheDay->SetOnClick([this](TMenuItem*) { ProcessHints(false); });
    PopAutore = Voce(PopHelp->SubItems(), "PopAutore", "Autore");
    PopDonazioni = Voce(PopHelp->SubItems(), "PopDonazioni", "Donazioni");
    for (TMenuItem* v : {PopAutore, PopDonazioni})
        v->SetOnClick([this](TMenuItem*) { MostraAboutBox(); });
}

// The bar must already have its layout, since the button is added to barra->layout(). Buttons
// appear in the order of the calls.
TFlatButton* TFormAnteprimaFattura::Pulsante(TPanel* barra, const char* nome, const char* caption,
                                             const char* hint) {
    auto* b = MakeControl<TFlatButton>(barra, nome, caption, hint);
    b->setFlat(true);
    barra->layout()->addWidget(b);
    return b;
}

void TFormAnteprimaFattura::CostruisciBarre() {
    BarraPulsantiFattura = MakeControl<TPanel>(this, "BarraPulsantiFattura");
    // A Qt layout constructed with a widget installs itself on that widget and is owned by it, so
    // the pointer need not be kept. It must be there before the first call to Pulsante.
    new TRigaAcapo(BarraPulsantiFattura);
    BarraPulsantiFattura->layout()->setContentsMargins(2, 2, 2, 2);
    BtnNuovo = Pulsante(BarraPulsantiFattura, "BtnNuovo", "Nuovo", "Crea un nuovo documento");
    BtnModifica = Pulsante(BarraPulsantiFattura, "BtnModifica", "Modifica",
                           "Modifica il documento visualizzato");
    BtnCarica = Pulsante(BarraPulsantiFattura, "BtnCarica", "Carica", "Apre l'archivio documenti");
    BtnDitta = Pulsante(BarraPulsantiFattura, "BtnDitta", "Ditta", "Dati delle aziende");
    BtnAliquoteIva = Pulsante(BarraPulsantiFattura, "BtnAliquoteIva", "IVA", "Aliquote IVA");
    BtnContributi = Pulsante(BarraPulsantiFattura, "BtnContributi", "Contributi", "Contributi");
    BtnClienti = Pulsante(BarraPulsantiFattura, "BtnClienti", "Clienti", "Anagrafica clienti");
    BtnArticoli = Pulsante(BarraPulsantiFattura, "BtnArticoli", "Articoli", "Anagrafica articoli");
    BtnStatistiche = Pulsante(BarraPulsantiFattura, "BtnStatistiche", "Statistiche", "Statistiche");
    BtnRiepilogo = Pulsante(BarraPulsantiFattura, "BtnRiepilogo", "Riepiloghi", "Riepiloghi");
    BtnImpostazioni = Pulsante(BarraPulsantiFattura, "BtnImpostazioni", "Impostazioni",
                               "Impostazioni del programma");
    BtnModificaReport = Pulsante(BarraPulsantiFattura, "BtnModificaReport", "Report",
                                 "Modifica il formato di stampa");
    BtnFatturaPA = Pulsante(BarraPulsantiFattura, "BtnFatturaPA", "XML",
                            "Esporta XML per fattura elettronica");
    // No document is shown yet, so there is nothing to edit.
    BtnModifica->setEnabled(false);

    BarraPulsantiStampa = MakeControl<TPanel>(this, "BarraPulsantiStampa");
    new TRigaAcapo(BarraPulsantiStampa);
    BarraPulsantiStampa->layout()->setContentsMargins(2, 2, 2, 2);
    // The buttons of this bar have empty captions, so the hint is the only text given here that
    // says what each one does.
    BtnStampa = Pulsante(BarraPulsantiStampa, "BtnStampa", "", "Stampa");
    BtnImpostaStampa = Pulsante(BarraPulsantiStampa, "BtnImpostaStampa", "", "Imposta stampante");
    BtnEsportaPdf = Pulsante(BarraPulsantiStampa, "BtnEsportaPdf", "", "Esporta come PDF");
    BtnNormalZoom = Pulsante(BarraPulsantiStampa, "BtnNormalZoom", "", "Zoom normale");
    BtnZoomIn = Pulsante(BarraPulsantiStampa, "BtnZoomIn", "", "Ingrandisci");
    BtnZoomOut = Pulsante(BarraPulsantiStampa, "BtnZoomOut", "", "Riduci");
    BtnPageLeft = Pulsante(BarraPulsantiStampa, "BtnPageLeft", "", "Pagina precedente");
    BtnPageRight = Pulsante(BarraPulsantiStampa, "BtnPageRight", "", "Pagina successiva");
    BtnRicerca = Pulsante(BarraPulsantiStampa, "BtnRicerca", "", "Cerca testo");
}

void TFormAnteprimaFattura::CostruisciBarraStato() {
    BarraStato = MakeControl<TPanel>(this, "BarraStato");
    auto* riga = new QHBoxLayout(BarraStato);
    riga->setContentsMargins(2, 2, 2, 2);
    // Makes a panel holding one label. It returns the panel and hands the label back through the
    // reference, so that both members are set in one statement.
    auto pannello = [&](const char* nome, const char* nomeLabel, const char* caption,
                        TLabel*& label) {
        auto* p = MakeControl<TFlatPanel>(BarraStato, nome);
        auto* l = new QHBoxLayout(p);
        l->setContentsMargins(6, 2, 6, 2);
        label = MakeControl<TLabel>(p, nomeLabel, caption);
        l->addWidget(label);
        return p;
    };
    PnlAziende = pannello("PnlAziende", "LblAzienda", "Nessuna azienda", LblAzienda);
    PnlAziende->installEventFilter(this);
    PnlCustomContainer = MakeControl<TPanel>(BarraStato, "PnlCustomContainer");
    auto* contenitore = new QHBoxLayout(PnlCustomContainer);
    contenitore->setContentsMargins(0, 0, 0, 0);
    PnlCustom = MakeControl<TFlatPanel>(PnlCustomContainer, "PnlCustom");
    auto* custom = new QHBoxLayout(PnlCustom);
    custom->setContentsMargins(6, 2, 6, 2);
    LblCustom = MakeControl<TLabel>(PnlCustom, "LblCustom", "Custom");
    custom->addWidget(LblCustom);
    contenitore->addWidget(PnlCustom);
    BtnAggiornamenti =
        pannello("BtnAggiornamenti", "LblAggiornamenti", VersioneProgramma, LblAggiornamenti);
    PnlContainerComunicazioni = MakeControl<TPanel>(BarraStato, "PnlContainerComunicazioni");
    auto* com = new QHBoxLayout(PnlContainerComunicazioni);
    com->setContentsMargins(0, 0, 0, 0);
    PnlComunicazioni = MakeControl<TFlatPanel>(PnlContainerComunicazioni, "PnlComunicazioni");
    auto* pc = new QHBoxLayout(PnlComunicazioni);
    pc->setContentsMargins(6, 2, 6, 2);
    LblComunicazioni =
        MakeControl<TLabel>(PnlComunicazioni, "LblComunicazioni", "Nessun nuovo messaggio");
    pc->addWidget(LblComunicazioni);
    com->addWidget(PnlComunicazioni);
    // Stays hidden until EsitoComunicazioni finds an unread message.
    PnlContainerComunicazioni->hide();
    PnlStato = MakeControl<TPanel>(BarraStato, "PnlStato");
    auto* stato = new QHBoxLayout(PnlStato);
    stato->setContentsMargins(6, 2, 6, 2);
    // The three lights stand on one spot, at most one shown; the text's panel follows the
    // text's width.
    for (auto [led, nome, colore] :
         {std::tuple{&LedYellow, "LedYellow", 0xFFFFu}, std::tuple{&LedRed, "LedRed", 255u},
          std::tuple{&LedGreen, "LedGreen", 0x8000u}}) {
        *led = MakeControl<TLabel>(PnlStato, nome);
        (*led)->setFixedSize(12, 12);
        (*led)->setStyleSheet(
            QString("background-color: %1; border-radius: 6px;").arg(ToQColor(colore).name()));
        (*led)->hide();
        (*led)->installEventFilter(this);
        stato->addWidget(*led);
    }
    PnlResizeStatusMessage = MakeControl<TPanel>(PnlStato, "PnlResizeStatusMessage");
    auto* messaggio = new QHBoxLayout(PnlResizeStatusMessage);
    messaggio->setContentsMargins(0, 0, 0, 0);
    StatusMessage =
        MakeControl<TLabel>(PnlResizeStatusMessage, "StatusMessage", "Nessuna mail inviata");
    messaggio->addWidget(StatusMessage);
    stato->addWidget(PnlResizeStatusMessage);
    stato->addStretch(1);
    riga->addWidget(PnlAziende);
    riga->addWidget(PnlCustomContainer);
    riga->addWidget(BtnAggiornamenti);
    riga->addWidget(PnlContainerComunicazioni);
    riga->addWidget(PnlStato, 1);
    // The labels get no click handlers of their own here. The window's eventFilter receives their
    // mouse events and turns them into clicks and hover effects, so a label left out of this list
    // would not react.
    for (TLabel* l : {LblAzienda, LblCustom, LblAggiornamenti, LblComunicazioni})
        l->installEventFilter(this);
    LblCustom->setCursor(Qt::PointingHandCursor);
    LblAggiornamenti->setCursor(Qt::PointingHandCursor);
    PnlComunicazioni->installEventFilter(this);
    PnlCustom->installEventFilter(this);
    for (QWidget* w :
         {static_cast<QWidget*>(PnlComunicazioni), static_cast<QWidget*>(LblComunicazioni)})
        w->setCursor(Qt::PointingHandCursor);
}

// Called from the constructor, so the message appears before the main window does. It must run
// after the menus built from data, and the disabling must come before the entries that are
// switched on again below.
void TFormAnteprimaFattura::ModalitaSoloBackup() {
    ZV_TRACCIA();
    MsgInfoTitled("MsgInfo.OnlyBackupMode",
                  "Per utilizzare il programma è necessario aggiornare le tabelle. Fino "
                  "all'aggiornamento il programma consentirà esclusivamente di eseguire il backup "
                  "degli archivi.",
                  "Modalita provvisoria");
    SetAllControlsEnabled(this, false);
    // The menu bar and the two menus that lead to the archive export stay usable.
    MainMenu->setEnabled(true);
    // An entry can be reached only when the whole path to it is enabled: the menu bar, the top
    // entry and the drop-down menu it opens. That is why the entry and its menu are both switched
    // on, and why PopupBackup is in the list beside its export entry.
    for (TMenuItem* voce : {PopupDocumenti, PopupBackup, PopupEsportaArchivio}) {
        voce->setEnabled(true);
        if (QMenu* menu = voce->menu()) menu->setEnabled(true);
    }
}

void TFormAnteprimaFattura::TraduciFinestra() {
    ZV_TRACCIA();
    ApplyLanguage(this, CurrentLanguage());
}

// Without a branding list the custom panel is hidden. With one, the panel is branded only if
// CustomId is not empty and equals the text returned in primaRiga. The list is kept in either
// case, and the web and assistance menus and the about box read it later.
void TFormAnteprimaFattura::CaricaPersonalizzazione() {
    ZV_TRACCIA();
    std::string primaRiga;
    Personalizzazione = LeggiPersonalizzazione(AppDir() + "Config/Custom.dat", &primaRiga);
    if (!Personalizzazione) {
        PnlCustomContainer->hide();
        return;
    }
    const std::string id = Personalizzazione->Values("CustomId");
    if (!id.empty() && id == primaRiga) MostraPersonalizzazione();
}

void TFormAnteprimaFattura::MostraPersonalizzazione() {
    ZV_TRACCIA();
    if (!Personalizzazione) return;
    SetCaption(LblCustom, Personalizzazione->Values("CustomId"));
    SetHint(LblCustom, Personalizzazione->Values("CustomHint"));
    const std::string colore = Trim(Personalizzazione->Values("CustomColor"));
    // An empty CustomColor leaves the panel's colour alone, while a text that is not a number
    // counts as colour 0.
    if (!colore.empty()) SetFlatPanelColor(PnlCustom, static_cast<TColor>(StrToIntDef(colore, 0)));
}

// Clears the menu first, so it can be called again after the companies have changed. In
// backup-only mode, or without an open company table, the menu stays empty.
void TFormAnteprimaFattura::CostruisciMenuAziende() {
    ZV_TRACCIA();
    PopMenuAziende->clear();
    if (!DC || DC->ModalitaSoloBackup || !DC->TabellaDitta.Active()) return;
    TDataSet& ditte = DC->TabellaDitta;
    // The loop runs over the shared company table, whose current row other code relies on,
    // IndirizzoMailDitta among it. The bookmark puts the cursor back when the loop is done.
    const TBookmark segno = ditte.GetBookmark();
    int n = 0;
    for (ditte.First(); !ditte.Eof(); ditte.Next()) {
        const std::string nome = ditte.FieldByName("DenominazioneBreve")->AsString();
        AddMenuItem(
            this, PopMenuAziende, "PopMenuAziendeItem_" + std::to_string(++n), nome,
            [this](TMenuItem* voce) { ApriAzienda(S(voce->text().remove('&'))); }, 3);
    }
    ditte.GotoBookmark(segno);
}

// Expects "caption;address" and adds nothing, returning false, when there is no semicolon.
// "Listino;X" becomes an entry captioned "Listino" with "X" as its hint. The hint is the only
// place where the address is stored, so changing the hint changes where the entry leads. The
// object name takes the number of entries already present, starting from 0.
bool TFormAnteprimaFattura::AggiungiVoceWeb(const std::string& testo) {
    if (testo.find(';') == std::string::npos) return false;
    TMenuItem* voce = AddMenuItem(
        this, PopWeb->SubItems(),
        "PopWebItem_" + std::to_string(PopWeb->SubItems()->actions().size()),
        TextBefore(testo, ";"),
        [this](TMenuItem* v) {
            // Tested at the click because the entry may come from the branding list, which can
            // hold any text. An address that is not accepted makes the click do nothing.
            const std::string indirizzo = GetHint(v);
            if (IndirizzoApribile(indirizzo)) OpenUrlInBrowser(this, Trim(indirizzo));
        },
        38);
    SetHint(voce, TextAfter(testo, ";"));
    return true;
}

// Expects "caption;address" with an optional ";subject" after it. Only the caption is cut off
// here; address and subject stay together in the hint, and PopAssistClick separates them.
bool TFormAnteprimaFattura::AggiungiVoceAssistenza(const std::string& testo) {
    if (testo.find(';') == std::string::npos) return false;
    TMenuItem* voce = AddMenuItem(
        this, PopAssistenza->SubItems(),
        "PopAssistenzaItem_" + std::to_string(PopAssistenza->SubItems()->actions().size()),
        TextBefore(testo, ";"), [this](TMenuItem* v) { PopAssistClick(v); }, 37);
    SetHint(voce, TextAfter(testo, ";"));
    return true;
}

// Takes the hint apart: "X;Guasto" gives the address "X" and the subject "Guasto". A hint without
// a semicolon is the address alone and goes out with the standard subject.
void TFormAnteprimaFattura::PopAssistClick(TMenuItem* voce) {
    ZV_TRACCIA();
    try {
        const std::string hint = GetHint(voce);
        std::string indirizzo = hint, oggetto = "Richiesta assistenza";
        if (hint.find(';') != std::string::npos) {
            indirizzo = TextBefore(hint, ";");
            oggetto = TextAfter(hint, ";");
        }
        TExMailSend mittente(IndirizzoMailDitta);
        mittente.Invia(indirizzo, oggetto, nullptr, nullptr);
    } catch (const std::exception& e) {
        ReportCaught(e, "", "PopAssistClick", 1);
    }
}

void TFormAnteprimaFattura::CostruisciMenuWeb() {
    ZV_TRACCIA();
    // Any name that starts with WEBLINK counts, so the branding can add several links, and they
    // keep the order of the list. They come before the two fixed links added below.
    if (Personalizzazione)
        for (int i = 0; i < Personalizzazione->Count(); ++i)
            if (StartsText("WEBLINK", Personalizzazione->Names(i)))
                AggiungiVoceWeb(Personalizzazione->ValueFromIndex(i));
    AggiungiVoceWeb("Zelvano sul web;" + IndirizzoWeb("PaginaProdotto"));
    AggiungiVoceWeb("Consulta il forum;" + IndirizzoWeb("Forum"));
}

void TFormAnteprimaFattura::CostruisciMenuAssistenza() {
    ZV_TRACCIA();
    if (Personalizzazione)
        for (int i = 0; i < Personalizzazione->Count(); ++i)
            if (StartsText("ASSIST", Personalizzazione->Names(i)))
                AggiungiVoceAssistenza(Personalizzazione->ValueFromIndex(i));
    // The text is split twice. The caption ends at the first semicolon and the address at the
    // second; the rest is the subject, which names the program, its version and the installation
    // identifier. None of the parts before the subject may contain a semicolon, or the split would
    // shift.
    AggiungiVoceAssistenza(std::string("Contatta assistenza Brumelta;") +
                           IndirizzoWeb("MailAssistenza") + ";Richiesta assistenza " +
                           NomeProgramma + " (" + VersioneProgramma + ", " + InstallationId() +
                           ")");
}

// Runs once from the constructor, after the widgets, the branding and the menus built above are in
// place. It relies on the notes panel's controls, so it cannot be moved ahead of
// CostruisciAppunti.
void TFormAnteprimaFattura::FormCreate() {
    ZV_TRACCIA();
    ImpostaImmaginiPulsanti();
    AggiornaElencoAppunti();
    EditI_Priorita->setCurrentIndex(0);
    ImpostaVisibilitaTray();
    CostruisciMenuDinamici();
}

// --- first show and deferred start-up

void TFormAnteprimaFattura::showEvent(QShowEvent* event) {
    // Qt sends this event at every show, also when the window returns from the tray. The
    // correction of a minimised state is therefore repeated each time, while FormShow guards
    // itself with its flag.
    QMainWindow::showEvent(event);
    FormPlacementRestorePlacement();
    FormShow();
}

void TFormAnteprimaFattura::FormShow() {
    if (!PrimaVisualizzazione) return;
    ZV_TRACCIA();
    // Cleared before the work starts, so that a further show event during the steps below does not
    // run them again.
    PrimaVisualizzazione = false;
    // F1 on the window or any of its controls opens the window's help page, as on every form.
    InstallFormHelpKey(this);
    // Only queues the requests. They run once control is back in the event loop, and the order of
    // queuing decides the order of running.
    ElaboraRigaDiComando();
    // Message 1805: queued after the command-line requests, so those run first.
    QMetaObject::invokeMethod(
        this, [this] { OnAfterShow(); }, Qt::QueuedConnection);
}

// Each step runs inside Passo, so the order matters but no step depends on the success of the one
// before. The document is closed before a company is opened, which gives the window a defined
// empty state in backup-only mode too, where no company is opened at all.
void TFormAnteprimaFattura::OnAfterShow() {
    ZV_TRACCIA();
    Passo("NascondiAvviso", [this] { NascondiAvviso(); });
    Passo("AggiornaVersioneRegistrata", [this] { AggiornaVersioneRegistrata(); });
    Passo("ChiudiDocumento", [this] { ChiudiDocumento(); });
    Passo("AvviaVerificaVersione", [this] { AvviaVerificaVersione(); });
    Passo("AvviaControlloComunicazioni", [this] { AvviaControlloComunicazioni(); });
    Passo("ProcessHints", [this] { ProcessHints(true); });
    if (!DC || !DC->ModalitaSoloBackup)
        Passo("ApriPrimaAzienda", [this] {
            // The first by order: loading the sorted table leaves its cursor where it was.
            if (DC) DC->TabellaDitta.First();
            ApriPrimaAzienda();
        });
    Passo("RiprendiCodaMail", [this] { RiprendiCodaMail(); });
    // Last of the steps because it may wait for the user's answer and then run a whole backup; by
    // now the company is open and the mail queue has been resumed.
    Passo("PromemoriaBackup", [this] { PromemoriaBackup(); });
    // Reached even when steps have failed, since Passo catches their exceptions.
    if (OnAvvioCompletato) OnAvvioCompletato();
}

void TFormAnteprimaFattura::AggiornaVersioneRegistrata() {
    ZV_TRACCIA();
    TConfigurazione* cfg = GetConfigurazione();
    if (!cfg) return;
    // Writes only when the stored version differs, so an ordinary start leaves the setting
    // untouched.
    if (cfg->ReadString("Generale", "Versione", "") != VersioneProgramma)
        cfg->WriteString("Generale", "Versione", VersioneProgramma);
}

// Shows the "no connection" state first, and that state remains if no service is set or no answer
// comes.
void TFormAnteprimaFattura::AvviaVerificaVersione() {
    ZV_TRACCIA();
    EsitoVerificaVersione(-1);
    if (auto& avvia = ServiziAnteprima().AvviaVerificaVersione) {
        // The answer may arrive after the window is gone. The QPointer is then null and the answer
        // is dropped; a captured plain pointer would be used after its object was deleted.
        QPointer<TFormAnteprimaFattura> io(this);
        avvia("Zelvano 3", VersioneProgramma, [io](int esito) {
            if (io) io->EsitoVerificaVersione(esito);
        });
    }
}

// Takes 0 for an up-to-date program, 1 for a newer version and -1 for no connection; any other
// code leaves the display as it was. Only code 1 replaces the version number in the label with
// "Aggiorna". The colours hold red in the lowest byte, so 0x0000FF is red and 0x0080FF orange.
void TFormAnteprimaFattura::EsitoVerificaVersione(int esito) {
    std::string testo, caption = VersioneProgramma;
    TColor colore;
    switch (esito) {
        case 0:
            testo = "Il programma risulta essere aggiornato.";
            colore = 0x008000;
            break;
        case 1:
            testo = "E' disponibile una versione più recente del programma.";
            colore = 0x0000FF;
            caption = "Aggiorna";
            break;
        case -1:
            testo =
                "Non è stato possibile connettersi al server degli aggiornamenti. Per determinare "
                "se esiste una nuova versione del programma collegarsi a " +
                IndirizzoWeb("SitoWeb") + ".";
            colore = 0x0080FF;
            break;
        default:
            return;
    }
    SetHint(BtnAggiornamenti, testo);
    // The label needs the hint as well as the panel around it, because LblAggiornamentiClick shows
    // the label's hint as its message.
    SetHint(LblAggiornamenti, testo);
    SetCaption(LblAggiornamenti, caption);
    SetFlatPanelColor(BtnAggiornamenti, colore);
}

void TFormAnteprimaFattura::LblAggiornamentiClick() {
    ZV_TRACCIA();
    ShowInfoBoxTitled(GetHint(LblAggiornamenti), "Stato versione");
}

void TFormAnteprimaFattura::AvviaControlloComunicazioni() {
    ZV_TRACCIA();
    if (auto& avvia = ServiziAnteprima().AvviaControlloComunicazioni) {
        QPointer<TFormAnteprimaFattura> io(this);
        // When no service address is configured, IndirizzoServizio returns an empty string, and
        // that is what the service receives. The answer goes through a QPointer for the same
        // reason as in the version check.
        avvia(IndirizzoServizio("zv_comunicazioni.aspx?settore=Zelvano"), InstallationId(),
              [io](const TStringList* righe) {
                  if (io) io->EsitoComunicazioni(righe);
              });
    }
}

// A null list means there is nothing to evaluate, and the display stays as it is. The index starts
// at -1 and is still negative after the search if no message is unread.
void TFormAnteprimaFattura::EsitoComunicazioni(const TStringList* righe) {
    if (!righe) return;
    int nonLetta = -1;
    TrovaComunicazioneNonLetta(*righe, 0, nonLetta);
    if (nonLetta < 0) {
        SetCaption(LblComunicazioni, "Nessun nuovo messaggio");
        return;
    }
    SetCaption(LblComunicazioni, "Sono presenti nuovi messaggi!");
    PnlContainerComunicazioni->show();
    ComunicazioniScaricate = std::make_unique<TStringList>();
    // The lines are copied, because the user may click long after this call and the caller's list
    // need not exist by then.
    ComunicazioniScaricate->Assign(*righe);
}

void TFormAnteprimaFattura::MostraComunicazioniPendenti() {
    ZV_TRACCIA();
    if (!ComunicazioniScaricate) return;
    MostraComunicazioni(*ComunicazioniScaricate);
    // Searches the same list again after showing it. The panel disappears only when no unread
    // message remains; otherwise it stays for another click.
    int trovata = -1;
    TrovaComunicazioneNonLetta(*ComunicazioniScaricate, 0, trovata);
    if (trovata < 0) {
        SetCaption(LblComunicazioni, "Nessun nuovo messaggio");
        PnlContainerComunicazioni->hide();
    } else {
        SetCaption(LblComunicazioni, "Sono presenti nuovi messaggi!");
    }
}

// The library is optional: if it or its function is missing, nothing is shown and no error is
// raised. The flag tells the library whether the call comes from the start-up (1) or from the menu
// entry (0).
void TFormAnteprimaFattura::ProcessHints(bool avvio) {
    ZV_TRACCIA();
    try {
        DynamicLibrary libreria = DynamicLibrary::Load("Suggeria.dll");
        if (!libreria.IsLoaded()) return;
        using TMostraHintCasuale = void (*)(void* finestra, const char* cartella, int avvio);
        if (auto mostra = libreria.Function<TMostraHintCasuale>("MostraHintCasuale")) {
            // Held in a variable so that the character pointer stays valid for the whole call.
            const std::string cartella = AppSubDir("Hints");
            mostra(reinterpret_cast<void*>(winId()), cartella.c_str(), avvio ? 1 : 0);
        }
    } catch (const std::exception& e) {
        ReportCaught(e, "", "ProcessHints", 2);
    }
}

void TFormAnteprimaFattura::PromemoriaBackup() {
    ZV_TRACCIA();
    TConfigurazione* cfg = GetConfigurazione();
    if (!cfg || !VerificaBackupScaduto(*cfg)) return;
    const TDateTime ultimo = LeggiUltimoBackup(*cfg);
    int risposta;
    // The zero date stands for "no backup yet", and there is then no date to put in the question.
    if (ultimo == 0)
        risposta = MsgQuestionTitled("MsgQst.CreateFirstBackup",
                                     "Non è ancora stato creato alcun backup. Creare un nuovo "
                                     "backup?",
                                     "Backup periodico");
    else
        risposta = MsgQuestionTitled(
            "MsgQst.CreateScheduledBackup",
            "L'ultimo backup risale al " + DateToStr(ultimo) + ". Creare un nuovo backup?",
            "Backup periodico");
    if (risposta == IDYES) CreaBackup();
}

// Serves the menu entry and the reminder at start-up. It blocks on the file dialog and compresses
// to the chosen file only after the user has confirmed.
void TFormAnteprimaFattura::CreaBackup() {
    ZV_TRACCIA();
    const std::unique_ptr<TSalvoria> binding = SalvoriaDatiUtente();
    TSalvoria& salvoria = *binding;
    if (!salvoria.Caricata()) {
        // Reported before any dialog: without the library no backup can be made.
        salvoria.ComprimiBackup("", 1);
        return;
    }
    FileDialogRequest richiesta;
    richiesta.title = "Salva backup";
    richiesta.filter = "File di backup (*.bkp)|*.BKP|Tutti i file (*.*)|*.*";
    richiesta.defaultExt = "bkp";
    richiesta.initialDir = salvoria.GetBackupPath();
    // The file dialog opens in the documents folder when no backup folder is known.
    if (richiesta.initialDir.empty()) richiesta.initialDir = DocumentsDir();
    std::optional<std::string> file = Ui().SaveFile(richiesta);
    // A cancelled dialog gives no value; an empty path is treated the same way, and nothing is
    // written.
    if (!file || file->empty()) return;
    salvoria.ComprimiBackupERegistra(GetConfigurazione(), *file, 1);
}

void TFormAnteprimaFattura::LblCustomClick() {
    ZV_TRACCIA();
    if (!Personalizzazione) return;
    const std::string indirizzo = Trim(Personalizzazione->Values("CustomUrl"));
    // Only web and mail addresses: the branding file must not start programs.
    if (IndirizzoApribile(indirizzo)) OpenUrlInBrowser(this, indirizzo);
}

// --- command-line requests

void TFormAnteprimaFattura::ElaboraRigaDiComando() {
    ZV_TRACCIA();
    // Without a data module the number is 0, which does no harm because AppEventsMessage returns
    // at once in that case.
    const unsigned numero = DC ? DC->MsgOpenThisFattura : 0;
    for (const std::string& testo : RichiesteApertura(argomenti_)) {
        // Queued so that the window has finished its show event before an import starts. The
        // lambda copies the text, since the loop variable is gone when it runs, and with the
        // window as context Qt drops the call if the window is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, numero, testo] { AppEventsMessage(numero, testo); }, Qt::QueuedConnection);
    }
}

// Handles the two message numbers held by the data module and ignores every other one. The text is
// the request itself for the first and names the table to reload for the second.
void TFormAnteprimaFattura::AppEventsMessage(unsigned messaggio, const std::string& testo) {
    if (!DC) return;
    if (messaggio == DC->MsgOpenThisFattura) {
        ZV_TRACCIA();
        if (isMinimized()) showNormal();
        auto& importa = ServiziAnteprima().ImportaDocumento;
        if (!importa) {
            MsgError("MsgErr.ImportNotAvailable",
                     "Impossibile importare il documento: l'importazione dei documenti non è "
                     "disponibile.");
            return;
        }
        // The imported document is saved only when the import reports success. The window comes to
        // the front either way, so the user sees the outcome.
        if (importa(testo) && ServiziAnteprima().SalvaDocumentoImportato)
            ServiziAnteprima().SalvaDocumentoImportato();
        raise();
        activateWindow();
    } else if (messaggio == DC->MsgUpdateTable) {
        // Only these two tables can be reloaded on request; another name has no effect.
        const std::string tabella = TestoRichiesta(testo);
        if (tabella == "Articoli")
            DC->LoadTabellaArticoli();
        else if (tabella == "Clienti")
            DC->LoadTabellaClienti();
    }
}

// --- the company

void TFormAnteprimaFattura::ApriPrimaAzienda() {
    ZV_TRACCIA();
    if (!DC) return;
    if (DC->TabellaDitta.IsEmpty()) {
        NessunaAzienda();
        return;
    }
    // Opens the company of the current row and does not move the cursor itself. Callers that want
    // the first company by order call TabellaDitta.First() beforehand, as OnAfterShow does.
    ApriAzienda(DC->TabellaDitta.FieldByName("DenominazioneBreve")->AsString());
}

// Switches the whole window to the named company. If the name is not found, the method stops
// before anything is changed, so the company open until then stays in use. The order below
// matters: tables first, then colours, then whatever is read from the new tables.
void TFormAnteprimaFattura::ApriAzienda(const std::string& nome) {
    ZV_TRACCIA();
    if (!DC) return;
    if (!DC->TabellaDitta.Locate("DenominazioneBreve", Variant(nome), 0)) {
        MsgError("MsgErr.CantFindCompany",
                 "Non è stato possibile recuperare i dati dell'azienda indicata");
        return;
    }
    SetCaption(LblAzienda, nome);
    AziendaAperta = nome;
    DC->CaricaTabelleAzienda();
    // Puts the cursor on the company again after the load, because code that needs the open
    // company's data reads the current row.
    DC->TabellaDitta.Locate("DenominazioneBreve", Variant(nome), 0);
    // After the load, which reads the electronic-invoice rows from their file again.
    TDataSet& fe = DC->DcVantix().TabellaFeDitta;
    if (!fe.Active()) fe.Open();
    // A company without a row in the electronic-invoice table gets one here, holding just its
    // name, so that a later lookup by name finds it.
    if (!fe.Locate("DenominazioneBreve", Variant(nome), 0)) {
        fe.Append();
        fe.FieldByName("DenominazioneBreve")->SetAsString(nome);
        fe.Post();
    }
    CalcolaSchemiColori();
    // A value of 0 means the company has no colour of its own, so the default colour is used.
    SetFlatPanelColor(PnlAziende, ColoreAzienda == 0 ? ColoreAziendaPredefinito
                                                     : static_cast<TColor>(ColoreAzienda));
    ImpostaStileMenu();
    if (SchemaCorrente)
        for (QWidget* c :
             {static_cast<QWidget*>(BarraPulsantiFattura),
              static_cast<QWidget*>(BarraPulsantiStampa), static_cast<QWidget*>(PnlAppunti)})
            ApplicaColori(c, SchemaCorrente->ColoreSfondo, SchemaCorrente->ColoreBordo,
                          SchemaCorrente->ColoreFuoco, SchemaCorrente->ColoreRilievo);
    // The document on show belongs to the company being left, so it is closed before the lists are
    // filled again.
    ChiudiDocumento();
    AggiornaElencoAppunti();
    // Only a name that cannot serve as a file name is handled here. It is reported and the company
    // stays open; other exceptions pass on to the caller.
    try {
        VerificaFormatiAzienda(TFormatiStampa(SharedDir(), NomeSicuroPerFile(nome, "azienda")));
    } catch (const ENomeFileNonValido& e) {
        ShowErrorBox(e.Message());
    }
    InstallaAggiornamentiReport();
    // The company's own styles.
    AggiornaElencoStili();
    // No type has this code: the next shown document selects its preferred format.
    TipologiaFormati = "0";
}

void TFormAnteprimaFattura::BtnDittaClick() {
    ZV_TRACCIA();
    // Noted before the registry opens, because the calls below change AziendaAperta. It is true
    // when the window has been running without a company and NessunaAzienda may have switched its
    // controls off.
    const bool nessunaAperta = AziendaAperta.empty();
    const std::string daAprire = ApriRegistroAziende(this, AziendaAperta);
    if (!DC) return;
    if (DC->TabellaDitta.IsEmpty()) {
        NessunaAzienda();
        return;
    }
    if (!daAprire.empty()) {
        ApriAzienda(daAprire);
    } else {
        // The open company is gone: the first by order, as at start-up.
        if (!nessunaAperta) DC->TabellaDitta.First();
        ApriPrimaAzienda();
    }
    // Needed only when going from no company to an open one. SetAllControlsEnabled switches
    // everything on, so DisabilitaComandiFuturi has to follow it to switch its commands off again.
    if (nessunaAperta && !AziendaAperta.empty()) {
        SetAllControlsEnabled(this, true);
        DisabilitaComandiFuturi();
    }
}

void TFormAnteprimaFattura::NessunaAzienda() {
    ZV_TRACCIA();
    const int risposta = ShowMessageBox(
        "Per utilizzare il programma è necessario inserire almeno una azienda. Inserire ora?",
        ApplicationTitle() + " - Nessuna azienda definita", MB_ICONWARNING | MB_YESNO);
    if (risposta == IDYES) ApriRegistroAziende(this);
    // Looks at the table and not at the answer, since the user may open the registry and leave it
    // without adding anything. ApriPrimaAzienda calls back into this method only when the table is
    // empty, which is excluded here, so the two cannot call each other endlessly.
    if (DC && !DC->TabellaDitta.IsEmpty()) {
        ApriPrimaAzienda();
        SetAllControlsEnabled(this, true);
        DisabilitaComandiFuturi();
        return;
    }
    // Still no company: everything is switched off, then just enough is switched on to leave the
    // program, handle backups or add a company.
    SetAllControlsEnabled(this, false);
    MainMenu->setEnabled(true);
    for (TMenuItem* voce : {PopupImportaArchivio, PopupEsportaArchivio, PopupDocumenti, PopupBackup,
                            PopAziende, PopEsci, PopTabelle}) {
        voce->setEnabled(true);
        if (QMenu* menu = voce->menu()) menu->setEnabled(true);
    }
    // BtnDitta works only if the widgets around it are enabled, so its bar and the central widget
    // are switched on with it. In Qt, enabling a parent also enables those children that were not
    // disabled themselves, which is why the two loops below switch the others off one by one.
    for (QWidget* w :
         {static_cast<QWidget*>(centralWidget()), static_cast<QWidget*>(BarraPulsantiFattura),
          static_cast<QWidget*>(BtnDitta)})
        w->setEnabled(true);
    for (QWidget* w : BarraPulsantiFattura->findChildren<QWidget*>())
        if (w != BtnDitta) w->setEnabled(false);
    for (QWidget* w : centralWidget()->findChildren<QWidget*>())
        if (w != BarraPulsantiFattura && w != BtnDitta && !BarraPulsantiFattura->isAncestorOf(w))
            w->setEnabled(false);
}

void TFormAnteprimaFattura::MostraAboutBox() {
    ZV_TRACCIA();
    // The box is given a pointer to the window's own branding list, or null without branding. The
    // list outlives it, as the call waits until the box has been closed.
    if (TFormAboutBox* about = AboutBox::Create(Personalizzazione.get())) {
        ShowModal(*about);
        about->close();
    }
}

void TFormAnteprimaFattura::PnlAziendeClick() {
    PopupBelowButton(PnlAziende, PopMenuAziende);
}

// --- the shown document

void TFormAnteprimaFattura::MostraStato(const std::string& testo, unsigned colore) {
    // A backup's or a later mail's news does not hide a failed mail nobody has seen yet.
    const int fallite = MailFallite();
    if (fallite > 0 && colore != ColoreStatoRosso) {
        // Example: with two failed mails the text "Backup creato." becomes "Backup creato. L'invio
        // di 2 mail è fallito", and the light is red whatever colour was asked for. News that is
        // already red is shown unchanged, without the added sentence.
        SetCaption(StatusMessage, testo + " L'invio di " + IntToStr(fallite) + " mail è fallito");
        MostraLed(ColoreStatoRosso);
        AdattaBarraStato();
        return;
    }
    SetCaption(StatusMessage, testo);
    MostraLed(colore);
    AdattaBarraStato();
}

// At most one light is on, and a value other than these three turns them all off.
void TFormAnteprimaFattura::MostraLed(unsigned colore) {
    LedRed->setVisible(colore == 255);
    LedGreen->setVisible(colore == 0x8000);
    LedYellow->setVisible(colore == 0xFFFF);
}

void TFormAnteprimaFattura::AdattaBarraStato() {
    // The width depends on the current text, so this has to be called after the caption is set. A
    // text 100 pixels wide gives a panel of 143.
    PnlResizeStatusMessage->setFixedWidth(StatusMessage->sizeHint().width() + 43);
}

// --- mail sending

void TFormAnteprimaFattura::RegistraInvioMail(TStrutturaMail& mail) {
    ZV_TRACCIA();
    // Stands outside the try block: if the mail cannot be stored in the queue, the caller gets the
    // exception. Trouble with the register below is only reported, and the mail remains queued.
    SalvaMailInCoda(mail);
    try {
        if (!DC || !DC->TabellaAltroFatture.Active()) return;
        TDataSet& t = DC->TabellaAltroFatture;
        const int anno = YearOf(mail.Data);
        bool trovato = false;
        for (t.First(); !t.Eof(); t.Next()) {
            // Type, number, modifier and year together identify the document. The full date is not
            // compared, so a row is still found if the day differs within the same year.
            if (t.FieldByName("Tipologia")->AsString() == mail.Tipologia &&
                t.FieldByName("Fattura")->AsInteger() == mail.Numero &&
                t.FieldByName("Modificatore")->AsString() == mail.Modificatore &&
                t.FieldByName("Anno")->AsInteger() == anno) {
                trovato = true;
                break;
            }
        }
        // A document already in the table keeps its row and only gets a new sending time;
        // otherwise a row with the full key is added. Sending the same document again therefore
        // creates no second row.
        if (trovato) {
            t.Edit();
        } else {
            t.Append();
            t.FieldByName("Tipologia")->SetAsString(mail.Tipologia);
            t.FieldByName("Fattura")->SetAsInteger(mail.Numero);
            t.FieldByName("Modificatore")->SetAsString(mail.Modificatore);
            t.FieldByName("Data")->SetAsDateTime(mail.Data);
            t.FieldByName("Anno")->SetAsInteger(anno);
        }
        t.FieldByName("DataInvioMail")->SetAsDateTime(Now());
        t.Post();
        DC->SalvaTabella(false, &DC->TabellaAltroFatture, "Data", "AltroFatture", 1);
    } catch (const std::exception& e) {
        ReportCaught(e, "", "RegistraInvioMail", 1);
    }
}

// --- shut-down

void TFormAnteprimaFattura::PopEsciClick() {
    ZV_TRACCIA();
    close();
}

bool TFormAnteprimaFattura::FormCloseQuery() {
    ZV_TRACCIA();
    // A forced exit asks nothing, not even while a dialog is open.
    if (UscitaForzata) return true;
    // The window cannot close under an open dialog. If it is minimised it is brought back, so that
    // the user can see what is holding up the exit.
    if (FindActiveModalForm()) {
        if (isMinimized()) showNormal();
        return false;
    }
    // Mails waiting and mails being sent are counted together, failed ones apart. With none of
    // either the short question is enough; with two waiting and one failed, the longer text says
    // that 2 are left to send and 1 has failed.
    int inCoda = 0;
    for (const auto& m : codaMail_)
        if (m->StatoInvio == MailInAttesa || m->StatoInvio == MailInInvio) ++inCoda;
    const int fallite = MailFallite();
    if (inCoda + fallite == 0)
        return MsgQuestion("MsgQst.ExitZV", "Sicuri di voler uscire dal programma?") == IDYES;
    // The mails stay on disk: the next start shows them again and sends those waiting.
    TMessageParams parametri{IntToStr(inCoda), IntToStr(fallite)};
    return MsgQuestionParams("MsgQst.ExitZVMail",
                             "Restano {0} mail da inviare e {1} mail il cui invio è fallito. "
                             "Alla prossima apertura del programma le mail in attesa saranno "
                             "inviate e quelle fallite mostrate di nuovo.\nSicuri di voler "
                             "uscire dal programma?",
                             parametri) == IDYES;
}

// Does the work of closing in a fixed order: first the threads that use files and libraries end,
// then the data is saved, then the program is told to quit. An exception is reported and gives
// false, and closeEvent then keeps the window open.
bool TFormAnteprimaFattura::FormClose() {
    ZV_TRACCIA();
    try {
        // A mail being sent stops at its next callback; its PDF and the library go only
        // after it.
        TMailThread::Termina(mailThread_);
        LasciaCodaMail();
        if (ServiziAnteprima().EliminaAllegatiCoda) ServiziAnteprima().EliminaAllegatiCoda();
        // The background backup reads the user data folder: it ends before anything goes.
        if (zipThread_) zipThread_->Join();
        ScaricaLibreriaMail();
        // After a restore the files on disk are the restored ones: nothing is written over
        // them.
        if (UscitaForzata) {
            // Detaches the placement from its store, so the window's position is not written into
            // the restored settings.
            FormPlacement->SetStore(nullptr, "");
        } else {
            // In backup-only mode or without a company there is nothing of this table to save.
            // Saving comes before ChiudiArchivio.
            if (DC && !DC->ModalitaSoloBackup && !DC->TabellaDitta.IsEmpty())
                DC->SalvaTabella(false, &DC->TabellaAltroFatture, "Data", "AltroFatture", 1);
            if (ServiziAnteprima().ChiudiArchivio) ServiziAnteprima().ChiudiArchivio();
        }
        if (ServiziAnteprima().ScaricaLibreriaMail) ServiziAnteprima().ScaricaLibreriaMail();
    } catch (const std::exception& e) {
        ReportCaught(e, "", "FormClose", 0);
        return false;
    }
    // Queued so that closeEvent can finish and accept the event before the event loop ends.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

void TFormAnteprimaFattura::closeEvent(QCloseEvent* event) {
    // The tests run from left to right and stop at the first that refuses: a close already done,
    // then the user's answer, then the closing work. FormClose is therefore reached only after the
    // user has agreed.
    if (chiusuraInCorso_ || !FormCloseQuery() || !FormClose()) {
        event->ignore();
        return;
    }
    // Set only after FormClose has succeeded, so a failed attempt can be repeated, while a second
    // close event after a good one does not save or ask again.
    chiusuraInCorso_ = true;
    TrayIcon->hide();
    event->accept();
}

// Runs from the destructor, possibly without any preceding FormClose, so it waits for both threads
// itself. The backup thread must have ended before its object is released.
void TFormAnteprimaFattura::FormDestroy() {
    if (zipThread_) zipThread_->Join();
    // The thread calls back into this window: it must not outlive it.
    TMailThread::Termina(mailThread_);
    zipThread_.reset();
    ValoriReport.reset();
    Personalizzazione.reset();
    ComunicazioniScaricate.reset();
    allarmi_.clear();
    FreeGlyphCache();
    // Withdraws the mailer only if it is still the registered one, and before it is freed, so that
    // no pointer to a deleted object stays behind.
    if (GetExceptionMailer() == mailerEccezioni_.get()) SetExceptionMailer(nullptr);
    mailerEccezioni_.reset();
    // QWidget::setStyle does not take ownership, and the menu bar would go on using the style
    // after its deletion. It gets the application's style back before stileMenu_ is freed.
    if (MainMenu) MainMenu->setStyle(QApplication::style());
    stileMenu_.reset();
    SchemaCorrente = nullptr;
}

void TFormAnteprimaFattura::changeEvent(QEvent* event) {
    // Qt sends this event both when the window gains and when it loses activation; the second test
    // keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
    QMainWindow::changeEvent(event);
}

// Brings an open dialog back in front when the user activates the main window, which could
// otherwise cover the dialog that is blocking it. Forms that are hidden or disabled are left
// alone.
void TFormAnteprimaFattura::FormActivate() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<TModalForm*>(w);
        if (form && form->isVisible() && form->WindowEnabled()) {
            form->raise();
            form->activateWindow();
        }
    }
}

void TFormAnteprimaFattura::FormPlacementRestorePlacement() {
    if (windowState() & Qt::WindowMinimized)
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

// The icon is visible exactly when the setting for alarm balloons is on, so this must be called
// again after that setting changes.
void TFormAnteprimaFattura::ImpostaVisibilitaTray() {
    TrayIcon->setVisible(ImpostazioniGlobali().AvvisoAllarmiBalloon);
}

void TFormAnteprimaFattura::TrayIconClick(const QPoint& posizione) {
    PopupTray->popup(posizione);
}

void TFormAnteprimaFattura::TrayIconDblClick() {
    PopTrayVisualizzaClick();
}

// Covers the ways the window can be out of sight: minimised, hidden or behind other windows.
void TFormAnteprimaFattura::PopTrayVisualizzaClick() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

// Connected to the click on the balloon message; it brings the icon back to what the setting says.
void TFormAnteprimaFattura::TrayIconBalloonHintHide() {
    ImpostaVisibilitaTray();
}

void TFormAnteprimaFattura::AvviaBackupBackground() {
    ZV_TRACCIA();
    // While a thread object exists no second one is created. FormDestroy releases it after waiting
    // for its end.
    if (zipThread_) return;
    TStringList inclusioni;
    inclusioni.Add(".\\");
    const std::string cartella = UserDataSubDir("BkgBackups");
    // A folder made by an older version is tightened too: the backups hold every file.
    ::chmod(SystemPath(cartella).c_str(), 0700);
    zipThread_ = std::make_unique<TZipThread>(
        ProgramLibsFolder(), NomeBackupBackground(cartella, Date()), UserDataDir(), inclusioni,
        EsclusioniBackupDati(), ApplicationTitle() + "_" + TDC::VersioneDati);
    // CartellaCondivisaEsterna returns an empty path when there is no such folder to add. Its
    // files go in under their own prefix, which keeps them apart from those of the user data
    // folder.
    if (const std::string condivisa = CartellaCondivisaEsterna(); !condivisa.empty())
        zipThread_->AggiungiCartella(condivisa, PrefissoCondivisa);
    QPointer<TFormAnteprimaFattura> io(this);
    // The callback and the settings must be in place before Start, since the thread may finish at
    // any time after that. The QPointer makes the callback do nothing once the window is gone.
    zipThread_->Imposta(
        this,
        [io](const std::string& testo, unsigned colore) {
            if (io) io->MostraStato(testo, colore);
        },
        GetConfigurazione());
    zipThread_->Start();
}

// Receives the events of the panels, labels and lights that CostruisciBarraStato registered.
// Returning true ends the handling of an event; every other path passes it on to the base class,
// so hover events still reach the label itself.
bool TFormAnteprimaFattura::eventFilter(QObject* oggetto, QEvent* evento) {
    if (evento->type() == QEvent::Enter || evento->type() == QEvent::Leave) {
        for (TLabel* l : {LblAzienda, LblCustom, LblAggiornamenti, LblComunicazioni})
            if (oggetto == l) {
                if (evento->type() == QEvent::Enter)
                    LblCustomMouseEnter(l);
                else
                    LblCustomMouseLeave(l);
            }
    }
    if (evento->type() == QEvent::MouseButtonDblClick &&
        (oggetto == LedYellow || oggetto == LedRed || oggetto == LedGreen)) {
        LedDblClick();
        return true;
    }
    if (evento->type() == QEvent::MouseButtonRelease) {
        if (oggetto == LblCustom) {
            LblCustomClick();
            // Taken here: the branded panel under the label opens the companies menu.
            return true;
        }
        // LblAzienda has no case of its own here; a click on it counts when the mouse release
        // reaches PnlAziende beneath it. The messages click runs inside Passo, so that an error
        // while showing them is reported and does not escape into Qt's event handling.
        if (oggetto == PnlCustom)
            PnlAziendeClick();
        else if (oggetto == LblAggiornamenti)
            LblAggiornamentiClick();
        else if (oggetto == PnlAziende)
            PnlAziendeClick();
        else if ((oggetto == PnlComunicazioni || oggetto == LblComunicazioni) &&
                 PnlComunicazioni->isEnabled()) {
            // Taken here, so the label's click does not reach the panel a second time.
            Passo("PnlComunicazioniClick", [this] { MostraComunicazioniPendenti(); });
            return true;
        }
    }
    return QMainWindow::eventFilter(oggetto, evento);
}
