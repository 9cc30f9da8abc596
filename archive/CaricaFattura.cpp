/*
 * Shows the stored documents in a modal window, with one tab per archive type, a year box,
 * filters, and commands that load, delete, print, export, mark as paid or send the selected
 * document. The tab's text and the year tell the archive which index to load; AggiornaElenco then
 * passes that index through Filtro into the filtered table, which the grid shows and whose current
 * row the commands work on. Commands that may change the index therefore load or filter it again,
 * then refresh the payment boxes. Two flags, caricando_ and seguendo_, keep changes made by the
 * code from being taken for the user's. The window is kept between openings, and each show reads
 * years and index afresh.
 */
#include "archive/CaricaFattura.h"

#include <algorithm>
#include <cctype>
#include <set>

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTabBar>

#include "Support/AnteprimaStampa.h"
#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/DataSetExport.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "Support/ErrorReport.h"
#include "Support/FormBuilder.h"
#include "Support/Help.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Suggerimenti.h"
#include "Support/UserPlacement.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/ComandiSistemaTS.h"
#include "archive/DettaglioDocumento.h"
#include "archive/FiltriArchivio.h"
#include "archive/ImmaginiElenco.h"
#include "archive/InvioFeArchivio.h"
#include "archive/ModificaNumerazione.h"
#include "archive/PagamentoDocumento.h"
#include "datastore/DataModule.h"
#include "documents/ChiaveDocumento.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/report/DataSetCursor.h"
#include "platform/ui/UiService.h"
#include "registries/RicercaInTabella.h"
#include "reports/CsvForms.h"
#include "reports/StampaGriglia.h"

// A QPointer turns null by itself when the window is destroyed, for instance with its owner, and
// MostraArchivioDocumenti takes null as the sign to build a new one.
QPointer<TFormCaricaFattura> FormCaricaFattura;

namespace {

constexpr const char* kNonDisponibile = "disponibile in una versione successiva";

using F = TFormCaricaFattura;
// BuildForm reads these rows in the constructor and stores each created widget in the member given
// by `.kind`. A row names its parent by text, so renaming a panel means changing its children too;
// here each panel stands above its children. The buttons without a handler (FE, Stampa, Esporta,
// Invia) get a menu in the constructor instead. The payment box and date have none either, since
// they are read only when Applica is pressed.
const TComponent<F> kComponents[] = {
    {.name = "PnlFiltri", .kind = Field<&F::PnlFiltri>, .layout = TLayout::Row},
    {.name = "LblAnno", .kind = Widget<TLabel>, .parent = "PnlFiltri", .caption = "Anno"},
    {.name = "EditAnno", .kind = Field<&F::EditAnno>, .parent = "PnlFiltri"},
    {.name = "BtnFiltraPeriodo",
     .kind = Field<&F::BtnFiltraPeriodo>,
     .parent = "PnlFiltri",
     .caption = "Periodo",
     .hint = "Filtra per periodo",
     .handler = &F::BtnFiltraPeriodoClick},
    {.name = "BtnFiltraCliente",
     .kind = Field<&F::BtnFiltraCliente>,
     .parent = "PnlFiltri",
     .caption = "Cliente",
     .hint = "Filtra per cliente",
     .handler = &F::BtnFiltraClienteClick},
    {.name = "BtnFiltraPagato",
     .kind = Field<&F::BtnFiltraPagato>,
     .parent = "PnlFiltri",
     .caption = "Pagato",
     .hint = "Filtra per pagamento",
     .handler = &F::BtnFiltraPagatoClick},
    {.name = "BtnFiltraElettronica",
     .kind = Field<&F::BtnFiltraElettronica>,
     .parent = "PnlFiltri",
     .caption = "FE",
     .hint = "Filtra per fattura elettronica"},
    {.name = "BtnRicercaLibera",
     .kind = Field<&F::BtnRicercaLibera>,
     .parent = "PnlFiltri",
     .caption = "Cerca",
     .hint = "Cerca un fattura all'interno della tabella",
     .handler = &F::BtnRicercaLiberaClick},
    {.name = "BtnRipristinaOrdinamento",
     .kind = Field<&F::BtnRipristinaOrdinamento>,
     .parent = "PnlFiltri",
     .caption = "Ordinamento Standard",
     .hint = "Reimposta le condizioni di ordinamento standard (ordina per denominazione e "
             "fattura)",
     .handler = &F::BtnRipristinaOrdinamentoClick},
    {.kind = Stretch, .parent = "PnlFiltri"},
    {.name = "BtnStampa",
     .kind = Field<&F::BtnStampa>,
     .parent = "PnlFiltri",
     .caption = "Stampa",
     .hint = "Stampa l'elenco di documenti correntemente visualizzato",
     .picture = "BtnStampaDoc"},
    {.name = "BtnEsportaTabella",
     .kind = Field<&F::BtnEsportaTabella>,
     .parent = "PnlFiltri",
     .caption = "Esporta",
     .hint = "Esporta l'elenco correntemente visualizzato in un file CSV"},
    {.name = "BtnRicostruisciArchivio",
     .kind = Field<&F::BtnRicostruisciArchivio>,
     .parent = "PnlFiltri",
     .caption = "Ripristina",
     .hint = "Effettua il ripristino dell'elenco documenti",
     .handler = &F::BtnRicostruisciArchivioClick},
    {.name = "BtnRinumerazione",
     .kind = Field<&F::BtnRinumerazione>,
     .parent = "PnlFiltri",
     .caption = "Numerazione",
     .hint = "Consente di modificare la numerazione dei documenti.  Utilizzare con cautela!",
     .handler = &F::BtnRinumerazioneClick},
    {.name = "Tabs", .kind = Field<&F::Tabs>},
    {.name = "Grid", .kind = Field<&F::Grid>, .stretch = 1},
    {.name = "PnlPagamento", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "CbPagato",
     .kind = Field<&F::CbPagato>,
     .parent = "PnlPagamento",
     .caption = "Pagato"},
    {.name = "LblInData", .kind = Widget<TLabel>, .parent = "PnlPagamento", .caption = "In data"},
    {.name = "EditDataPagamento", .kind = Field<&F::EditDataPagamento>, .parent = "PnlPagamento"},
    {.name = "BtnApplica",
     .kind = Field<&F::BtnApplica>,
     .parent = "PnlPagamento",
     .caption = "Applica",
     .hint = "Applica le stato di pagamento nei campi a fianco alla fattura correntemente "
             "selezionata",
     .handler = &F::BtnApplicaClick,
     .picture = "BtnConferma"},
    {.kind = Stretch, .parent = "PnlPagamento"},
    {.name = "LblFE",
     .kind = Widget<TLabel>,
     .parent = "PnlPagamento",
     .caption = "Fatture elettroniche:"},
    {.name = "BtnInviaFE",
     .kind = Field<&F::BtnInviaFE>,
     .parent = "PnlPagamento",
     .caption = "Invia",
     .hint = "Invia la fattura in base alla modalità scelta per la ditta",
     .picture = "BtnInviaSdi"},
    {.name = "BtnVerificaFE",
     .kind = Field<&F::BtnVerificaFE>,
     .parent = "PnlPagamento",
     .caption = "Verifica Esiti",
     .hint = "Verifica gli esiti di invio al sistema SDI delle fatture elettroniche",
     .handler = &F::BtnVerificaFEClick,
     .picture = "BtnVerificaSdi"},
    {.name = "BtnDettaglioFE",
     .kind = Field<&F::BtnDettaglioFE>,
     .parent = "PnlPagamento",
     .caption = "Dettaglio Esito",
     .hint = "Visualizza i dettagli dell'esito invio fattura elettronica per la fattura "
             "selezionata",
     .handler = &F::BtnDettaglioFEClick,
     .picture = "BtnDettaglioSdi"},
    {.name = "PnlInfo", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LabelInfo", .kind = Field<&F::LabelInfo>, .parent = "PnlInfo", .stretch = 1},
    {.name = "BtnEspandiHelper",
     .kind = Field<&F::BtnEspandiHelper>,
     .parent = "PnlInfo",
     .caption = "...",
     .handler = &F::BtnEspandiHelperClick},
    {.name = "BtnFastHint",
     .kind = Field<&F::BtnFastHint>,
     .parent = "PnlInfo",
     .caption = "H",
     .hint = "Suggerimenti rapidi",
     .handler = &F::BtnFastHintClick},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnCarica",
     .kind = Field<&F::BtnCarica>,
     .parent = "PnlPulsanti",
     .caption = "Carica",
     .hint = "Carica la fattura correntemente selezionata",
     .handler = &F::BtnCaricaClick},
    {.name = "BtnElimina",
     .kind = Field<&F::BtnElimina>,
     .parent = "PnlPulsanti",
     .caption = "Elimina",
     .hint = "Elimina la fattura correntemente selezionata",
     .handler = &F::BtnEliminaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .hint = "Torna alla finestra precedente",
     .handler = &F::BtnAnnullaClick},
};

// One grid column: the dataset field it shows, its heading and its width in pixels.
struct Colonna {
    const char* campo;
    const char* titolo;
    int larghezza;
};
// The order here is the order on screen. The position of a row is also the column index used when
// widths are set and, through Model->Columns(), when a clicked heading is turned into a sort
// field, so columns can be moved or added here alone.
const Colonna kColonne[] = {
    {"Elettronica", "FE", 28},
    {"Fattura", "Numero", 60},
    {"Modificatore", "Mod.", 40},
    {"Data", "", 86},
    {"Denominazione", "", 240},
    {"DataScadenza", "Scad. pagam.", 96},
    {"Pagato", "", 56},
    {"DataPagamento", "In data", 86},
    {"Tipologia", "", 64},
    {"ImportoPagare", "Imp. a pagare", 104},
    {"TotaleDocumento", "Imp. totale", 90},
    {"ScontoTotale", "Sconto", 70},
    {"IvaSeparata", "Iva non a carico", 100},
    {"Esportazione", "Exp", 40},
    {"IdAgente", "", 60},
};

// Makes a menu item owned by `menu`. The menu is also the context of the connection, so the action
// cannot run once the menu is gone. An empty `azione` is for items that only open a sub-menu; the
// object name is what VoceMenu searches for.
TMenuItem* Voce(QMenu* menu, const char* nome, const char* testo, std::function<void()> azione) {
    auto* voce = new TMenuItem(menu);
    voce->setObjectName(nome);
    voce->setText(Q(testo));
    if (azione) QObject::connect(voce, &QAction::triggered, menu, [azione] { azione(); });
    menu->addAction(voce);
    return voce;
}

// The item named `nome` of a menu or of its sub-menus, which are no children of the window.
QAction* VoceMenu(QMenu* menu, const char* nome) {
    // Depth first, testing an item's own name before going into its sub-menu: "PopVerificaEsito"
    // is found by passing "PopSistemaTS" and then searching the menu attached to it. Separators
    // have an empty name and no menu, so they are passed over.
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String(nome)) return a;
        if (a->menu())
            if (QAction* dentro = VoceMenu(a->menu(), nome)) return dentro;
    }
    // Null tells the caller that no item has that name at any depth.
    return nullptr;
}

// A command of a later version: shown, off, saying so.
[[maybe_unused]] void Disattiva(QWidget* w) {
    w->setEnabled(false);
    // Keeps the existing hint and puts the notice in brackets after it: "Esporta" becomes "Esporta
    // (disponibile in una versione successiva)". Without a hint the notice stands alone.
    w->setToolTip(w->toolTip().isEmpty() ? Q(kNonDisponibile)
                                         : w->toolTip() + Q(" (") + Q(kNonDisponibile) + ")");
}

// Wait cursor for the length of a scope. Qt keeps override cursors on a stack, so each set needs
// exactly one restore; the destructor gives it even when an exception leaves the scope, and
// copying is forbidden because a copy would restore twice.
class Clessidra {
public:
    Clessidra() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Clessidra() { QApplication::restoreOverrideCursor(); }
    Clessidra(const Clessidra&) = delete;
    Clessidra& operator=(const Clessidra&) = delete;
};

}  // namespace

// Builds the widgets, menus, model and connections and fills the tabs, but loads no index: that
// waits for FormShow, so creating the window stays cheap and a load failure is reported there.
TFormCaricaFattura::TFormCaricaFattura(TArchivioDocumenti& archivio, QWidget* owner)
    : TModalForm(owner), archivio_(archivio) {
    setObjectName("FormCaricaFattura");
    setWindowTitle(Q("Archivio Fatture"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setSizeGripEnabled(true);
    // The widget members are set by this call, so everything below that touches a button, the grid
    // or the tabs has to come after it.
    BuildForm(*this, kComponents, TLayout::Column);
    for (TSpeedButton* b :
         {BtnFiltraPeriodo, BtnFiltraCliente, BtnFiltraPagato, BtnFiltraElettronica}) {
        // The checked look marks a filter in force; EditAnnoChange clears it on all four when the
        // year resets the filter.
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    for (TSpeedButton* b : {BtnRicercaLibera, BtnStampa, BtnEsportaTabella, BtnRicostruisciArchivio,
                            BtnRinumerazione})
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    LabelInfo->setWordWrap(true);
    EditAnno->setMinimumWidth(80);
    for (TBitBtn* b : {BtnEspandiHelper, BtnFastHint}) b->setFixedWidth(28);

    PopupFE = new TRxPopupMenu(this);
    PopupFE->setObjectName("PopupFE");
    // The callback receives which entry was chosen as a number, and FiltroElettronicaClick hands
    // it on together with the menu and the button.
    CreaMenuElettronica(*PopupFE, [this](int voce) { FiltroElettronicaClick(voce); });
    BtnFiltraElettronica->setMenu(PopupFE);
    // With InstantPopup a press opens the menu at once and the button has no click action of its
    // own, which is why its row in kComponents has no handler. The print and export buttons work
    // the same way.
    BtnFiltraElettronica->setPopupMode(QToolButton::InstantPopup);

    PopupStampa = new TRxPopupMenu(this);
    PopupStampa->setObjectName("PopupStampa");
    Voce(PopupStampa, "PopInviaStampante", "Invia a stampante",
         [this] { PopInviaStampanteClick(); });
    Voce(PopupStampa, "PopStampaTXT", "Stampa su file di testo", [this] { StampaSuFile("TXT"); });
    Voce(PopupStampa, "PopStampaRTF", "Stampa su file RTF", [this] { StampaSuFile("RTF"); });
    Voce(PopupStampa, "PopStampaCSV", "Stampa su file CSV", [this] { StampaSuFile("CSV"); });
    Voce(PopupStampa, "PopStampaHTML", "Stampa su file HTML", [this] { StampaSuFile("HTML"); });
    BtnStampa->setMenu(PopupStampa);
    BtnStampa->setPopupMode(QToolButton::InstantPopup);

    PopupEsportaTabella = new TRxPopupMenu(this);
    PopupEsportaTabella->setObjectName("PopupEsportaTabella");
    Voce(PopupEsportaTabella, "PopEsportaCSV", "Esporta in formato CSV",
         [this] { PopEsportaCSVClick(); });
    Voce(PopupEsportaTabella, "PopEsportaXLS", "Esporta in formato XLS",
         [this] { PopEsportaXLSClick(); });
    Voce(PopupEsportaTabella, "PopEsportaHTML", "Esporta in formato HTML",
         [this] { PopEsportaHTMLClick(); });
    BtnEsportaTabella->setMenu(PopupEsportaTabella);
    BtnEsportaTabella->setPopupMode(QToolButton::InstantPopup);

    PopupInviaFE = new TRxPopupMenu(this);
    PopupInviaFE->setObjectName("PopupInviaFE");
    Voce(PopupInviaFE, "PopInviaSDI", "Invia a SDI", [this] { BtnInviaFEClick(); });
    Voce(PopupInviaFE, "PopProduciFile", "Produci file", [this] { PopProduciFileClick(); });
    Voce(PopupInviaFE, "PopProduciFileNoCif", "Produci file senza firma",
         [this] { PopProduciFileNoCifClick(); });
    BtnInviaFE->setMenu(PopupInviaFE);

    PopupDettaglio = new TRxPopupMenu(this);
    PopupDettaglio->setObjectName("PopupDettaglio");
    Voce(PopupDettaglio, "PopCaricaDocumento", "Carica documento", [this] { BtnCaricaClick(); });
    PopupDettaglio->addSeparator();
    Voce(PopupDettaglio, "PopDettaglioDocumento", "Dettaglio documento",
         [this] { PopDettaglioDocumentoClick(); });
    // No action of its own: the item only carries the sub-menu filled through SubItems() and
    // attached further down.
    auto* sistemaTS = Voce(PopupDettaglio, "PopSistemaTS", "SistemaTS", nullptr);
    Voce(sistemaTS->SubItems(), "PopVerificaEsito", "Verifica esito invio",
         [this] { PopVerificaEsitoClick(); });
    Voce(sistemaTS->SubItems(), "PopRicevutaPDF", "Scarica ricevuta PDF",
         [this] { PopRicevutaPDFClick(); });
    Voce(sistemaTS->SubItems(), "PopDettaglioCSV", "Scarica dettaglio CSV",
         [this] { PopDettaglioCSVClick(); });
    // The state of the SistemaTS items depends on the current row, so it is worked out at each
    // opening of the menu and not when the selection moves.
    connect(PopupDettaglio, &QMenu::aboutToShow, this, [this] { PopupDettaglioPopup(); });
    auto* fe = Voce(PopupDettaglio, "PopFatturaElettronica", "Fattura Elettronica", nullptr);
    Voce(fe->SubItems(), "PopInviaSDIDettaglio", "Invia a SDI", [this] { BtnInviaFEClick(); });
    Voce(fe->SubItems(), "PopProduciFileDettaglio", "Produci file",
         [this] { PopProduciFileClick(); });
    fe->SubItems()->addSeparator();
    Voce(fe->SubItems(), "PopModificaEsitoFE", "Esita manualmente",
         [this] { PopModificaEsitoFEClick(); });
    // Attaching the sub-menus is also what lets VoceMenu reach their items, since it descends
    // through QAction::menu().
    sistemaTS->setMenu(sistemaTS->SubItems());
    fe->setMenu(fe->SubItems());

    Model = new TDataSetModel(this);
    Model->setObjectName("Model");
    std::vector<TDataSetModel::Column> colonne;
    for (const Colonna& c : kColonne) colonne.push_back({c.campo, c.titolo, c.larghezza});
    Model->SetColumns(std::move(colonne));
    Grid->setModel(Model);
    // The widths are set once below and again after each model reset, because a header lays out
    // its sections anew at a reset and would lose them. The lambda is connected before the data
    // source is set, so a reset caused by that is covered too.
    auto larghezze = [this] {
        for (int c = 0; c < static_cast<int>(std::size(kColonne)); ++c)
            Grid->setColumnWidth(c, kColonne[c].larghezza);
    };
    connect(Model, &QAbstractItemModel::modelReset, this, larghezze);
    Grid->setItemDelegate(new TDelegatoElenco(*Model, Grid));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    Grid->verticalHeader()->setDefaultSectionSize(20);
    Grid->horizontalHeader()->setSectionsClickable(true);
    Model->SetDataSource(&archivio_.Dc().SourceFattureFiltrate);
    larghezze();

    // Adding the first tab already makes Qt emit currentChanged; caricando_ keeps CaricaTabs from
    // starting a load of the index in the middle of filling the bar.
    connect(Tabs, &QTabBar::currentChanged, this, [this] {
        if (!caricando_) TabsChange();
    });
    // Clearing and refilling the box changes its index several times. Without the guard,
    // CaricaAnni would load an index for each passing value.
    connect(EditAnno, &QComboBox::currentIndexChanged, this, [this] {
        if (!caricando_) EditAnnoChange();
    });
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int colonna) { GridTitleClick(colonna); });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { BtnCaricaClick(); });
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupDettaglio->popup(Grid->viewport()->mapToGlobal(p)); });
    // Dataset to grid: when the table's cursor moves, the matching grid row is selected. seguendo_
    // breaks the loop, as the selection would otherwise move the cursor again. A negative row,
    // meaning no current record, leaves the selection alone.
    connect(Model, &TDataSetModel::currentRowChanged, this, [this](int riga) {
        if (seguendo_) return;
        seguendo_ = true;
        if (riga >= 0)
            Grid->selectionModel()->setCurrentIndex(
                Model->index(riga, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        seguendo_ = false;
    });
    // Grid to dataset, the opposite way. The connection has to follow setModel, which gives the
    // view a new selection model. Moves that began in the dataset return early here and so do not
    // refresh the payment boxes, which is why code that moves the table's cursor calls
    // UpdateEditBox itself.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& corrente) {
                TDataSet& t = Elenco();
                if (seguendo_ || !corrente.isValid() || !t.Active()) return;
                seguendo_ = true;
                // Record numbers start at 1 and grid rows at 0: grid row 0 is record 1.
                t.SetRecNo(corrente.row() + 1);
                seguendo_ = false;
                UpdateEditBox();
            });

    // The focus also moves while the window is being destroyed: the handlers hold no `this`.
    QPointer<TLabel> info = LabelInfo;
    QWidget* finestra = this;
    AttachEnterExitHandlers(
        this,
        [info](QWidget*) {
            if (info) info->clear();
        },
        [info, finestra](QWidget* controllo) {
            if (info) FastHintText(finestra, controllo, info);
        });
    CaricaTabs();
    resize(980, 600);
    auto* placement = new TFormPlacement(this);
    placement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*placement, *this);
}

TFormCaricaFattura::~TFormCaricaFattura() {
    // The data source belongs to the data module and not to this window. The model, a child
    // object, is destroyed only after this body, so it is detached first and cannot react to the
    // table while the window is coming apart.
    Model->SetDataSource(nullptr);
}

// The filtered table, not the whole index: archivio_.Elenco() is the unfiltered one. Commands,
// exports and prints go through this method, so they see just the rows the user sees.
TDataSet& TFormCaricaFattura::Elenco() {
    return archivio_.Dc().TabellaFattureFiltrate;
}

// 0 when the box is empty or its text is not a number; CaricaAnni reads that as "no year chosen
// yet".
int TFormCaricaFattura::Anno() const {
    return StrToIntDef(S(EditAnno->currentText()), 0);
}

void TFormCaricaFattura::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    FormShow();
}

// Overridden so that the detail view is closed before the dialog ends, with whatever result it
// ends.
void TFormCaricaFattura::done(int result) {
    FormClose();
    TModalForm::done(result);
}

// The text put on a tab is more than a label: it is later assigned to the archive's TipoCorrente,
// which accepts a type's descriptions. Changing how tabs are captioned would change which index is
// loaded.
void TFormCaricaFattura::CaricaTabs() {
    caricando_ = true;
    while (Tabs->count() > 0) Tabs->removeTab(0);
    const std::unique_ptr<TStringList> archivi = ElencoTipiArchivio();
    for (int i = 0; i < archivi->Count(); ++i) {
        const TTipologiaDocumento* tipo = TrovaTipologia((*archivi)[i]);
        // A type that TrovaTipologia does not know keeps the list's own text, so its tab still
        // appears.
        Tabs->addTab(Q(tipo ? tipo->DescrizionePlurale : (*archivi)[i]));
    }
    caricando_ = false;
}

// Refills the years and keeps the user's choice across openings. With 2018 chosen and still
// listed, 2018 is selected again; if it is gone, or at the first show when Anno() gives 0, the
// current year is taken. If that is not listed either, findText gives -1 and nothing is selected.
void TFormCaricaFattura::CaricaAnni() {
    int anno = 0, m = 0, g = 0;
    DecodeDate(Date(), anno, m, g);
    // Read before clear(), which would empty the box and lose the choice.
    const int scelto = Anno();
    caricando_ = true;
    EditAnno->clear();
    for (int a : AnniArchivio(archivio_, anno)) EditAnno->addItem(Q(IntToStr(a)));
    const int trovato = EditAnno->findText(Q(IntToStr(scelto != 0 ? scelto : anno)));
    EditAnno->setCurrentIndex(trovato >= 0 ? trovato : EditAnno->findText(Q(IntToStr(anno))));
    caricando_ = false;
}

// Runs at each show. The years come first because the load needs one. A failure is reported and
// leaves the window open, so another tab or year can be tried.
void TFormCaricaFattura::FormShow() {
    try {
        CaricaAnni();
        // The tab's own load and list (TabsChange) would be made again at once by the year's:
        // the year's alone gives the same index and list in half the time.
        if (Tabs->currentIndex() >= 0)
            archivio_.TipoCorrente = S(Tabs->tabText(Tabs->currentIndex()));
        EditAnnoChange();
        PreparaDettaglioDocumento(archivio_, this);
        // Automatic updates of the detail pass true, here and in UpdateEditBox; the user's
        // explicit command in PopDettaglioDocumentoClick passes false.
        MostraDettaglioDocumento(Elenco(), true);
    } catch (const std::exception& e) {
        ReportCaught(e, std::string("Problema nel caricamento dell'archivio.\n") + e.what(),
                     "FormShow", 1);
    }
}

void TFormCaricaFattura::FormClose() {
    ChiudiDettaglioDocumento();
}

void TFormCaricaFattura::TabsChange() {
    CaricaTabCorrente();
}

// Type and year have to be set before the load, which works on the archive's current type. Filtro
// is left as it is, so changing tab keeps the period, customer and payment filters, while changing
// the year resets them.
void TFormCaricaFattura::CaricaTabCorrente() {
    // The bar has no current tab when it is empty, and tabText(-1) would give an empty type.
    if (Tabs->currentIndex() < 0) return;
    archivio_.TipoCorrente = S(Tabs->tabText(Tabs->currentIndex()));
    archivio_.AnnoCorrente = Anno();
    archivio_.CaricaElencoDocumenti(Anno());
    AggiornaElenco(true);
}

// A new year starts from a clean filter covering the whole year, since a period chosen inside the
// old year would match nothing in the new one. Buttons and menu are brought in line with it by
// hand, because they do not read Filtro. The chosen sort column is kept.
void TFormCaricaFattura::EditAnnoChange() {
    const int anno = Anno();
    // Called for the index it loads for the year; the number it returns is not used here.
    archivio_.ProssimoNumero(anno);
    Filtro = TFiltroDocumenti{};
    Filtro.AnnoIntero(anno);
    for (TSpeedButton* b :
         {BtnFiltraPeriodo, BtnFiltraCliente, BtnFiltraPagato, BtnFiltraElettronica})
        b->setChecked(false);
    const QList<QAction*> voci = PopupFE->actions();
    // The third entry, index 2, is the one that goes with a filter just reset.
    for (int i = 0; i < voci.size(); ++i) voci[i]->setChecked(i == 2);
    AggiornaElenco(true);
}

// Rebuilds the shown list from the loaded index and goes to its first row; a caller that wants
// another row has to move there afterwards. `conCronologia` is true only after a tab or year
// change, so the date warning does not come back at each filter click.
bool TFormCaricaFattura::AggiornaElenco(bool conCronologia) {
    // A number of -1 means that no document is out of order.
    std::pair<int, std::string> fuoriOrdine{-1, ""};
    {
        // The inner block ends before the warning below, so the normal cursor is back by the time
        // the user has to answer it.
        Clessidra clessidra;
        auto& elenco = archivio_.Dc().TabellaFattureFiltrate;
        FiltraElenco(archivio_.Elenco(), elenco, Filtro);
        // With no sort field the rows stay in the order FiltraElenco gave them. A chosen column
        // has to be applied again here, because the table has just been refilled.
        if (!CampoOrdinamento.empty()) elenco.SortOn(CampoOrdinamento, elenco.SortOptions);
        elenco.First();
        // Checks the whole loaded index, not the filtered rows, so it can report a document that
        // the current filter hides.
        if (conCronologia) fuoriOrdine = archivio_.PrimaRigaFuoriCronologia();
    }
    UpdateEditBox();
    if (fuoriOrdine.first >= 0)
        LabelInfo->setText(Q(archivio_.SegnalaCronologia(fuoriOrdine.first, fuoriOrdine.second)));
    return true;
}

// Copies the current row's payment state into the boxes and switches the electronic-invoice
// buttons. Edits not yet applied are overwritten. With a closed or empty table the boxes are
// cleared, the buttons go off and the detail view is not updated.
void TFormCaricaFattura::UpdateEditBox() {
    TDataSet& t = Elenco();
    const bool vuoto = !t.Active() || t.IsEmpty();
    CbPagato->setChecked(!vuoto && t.FieldByName("Pagato")->AsBoolean());
    std::string data;
    // A payment date can be missing in two ways, null or zero, and both show as an empty box; a
    // zero would otherwise be printed as a real date.
    if (!vuoto && !t.FieldByName("DataPagamento")->IsNull() &&
        t.FieldByName("DataPagamento")->AsDateTime() != 0)
        data = DateToStr(t.FieldByName("DataPagamento")->AsDateTime());
    EditDataPagamento->setText(Q(data));
    const bool elettronica = !vuoto && t.FieldByName("Elettronica")->AsBoolean();
    for (TBitBtn* b : {BtnInviaFE, BtnDettaglioFE, BtnVerificaFE}) b->setEnabled(elettronica);
    if (!vuoto) MostraDettaglioDocumento(t, true);
}

// The filter commands all work on the same Filtro, and AggiornaElenco applies it as a whole, so
// period, customer, payment and FE conditions add up. The index itself is not loaded again.
void TFormCaricaFattura::BtnFiltraPeriodoClick() {
    FiltraPeriodo(*BtnFiltraPeriodo, Anno(), Filtro);
    AggiornaElenco(false);
}

// Once the field is cleared, the AggiornaElenco reached through the period command skips SortOn
// and leaves the order FiltraElenco gives.
void TFormCaricaFattura::BtnRipristinaOrdinamentoClick() {
    CampoOrdinamento.clear();
    BtnFiltraPeriodoClick();
}

void TFormCaricaFattura::BtnFiltraClienteClick() {
    FiltraCliente(*BtnFiltraCliente, archivio_.Dc().TabellaClienti, Filtro);
    AggiornaElenco(false);
}

void TFormCaricaFattura::BtnFiltraPagatoClick() {
    FiltraPagato(*BtnFiltraPagato, Filtro);
    AggiornaElenco(false);
}

void TFormCaricaFattura::FiltroElettronicaClick(int voce) {
    FiltraElettronica(*BtnFiltraElettronica, *PopupFE, voce, Filtro);
    AggiornaElenco(false);
}

void TFormCaricaFattura::BtnRicercaLiberaClick() {
    // Made at the first search and then kept as a child of this window. A hit moves the current
    // row, so its signal refreshes the payment boxes.
    if (!ricerca_) {
        ricerca_ = new TFormRicercaInTabella(this);
        connect(ricerca_, &TFormRicercaInTabella::Cercato, this, [this] { UpdateEditBox(); });
    }
    ricerca_->RicercaInGriglia(Grid);
}

// Remembers the field as well as sorting by it, so the order survives the next filter or reload.
// When the table is closed only the field is kept, and the next AggiornaElenco applies it.
void TFormCaricaFattura::GridTitleClick(int colonna) {
    if (colonna < 0 || colonna >= static_cast<int>(Model->Columns().size())) return;
    CampoOrdinamento = Model->Columns()[static_cast<std::size_t>(colonna)].fieldName;
    auto& elenco = archivio_.Dc().TabellaFattureFiltrate;
    if (!elenco.Active()) return;
    elenco.SortOn(CampoOrdinamento, elenco.SortOptions);
    elenco.First();
    UpdateEditBox();
}

void TFormCaricaFattura::BtnCaricaClick() {
    TDataSet& t = Elenco();
    if (!t.Active() || t.IsEmpty()) return;
    try {
        // The key is copied out of the row first, so that the two archive calls below do not
        // depend on this row staying current while they change type and load files.
        const int numero = t.FieldByName("Fattura")->AsInteger();
        const std::string modificatore = t.FieldByName("Modificatore")->AsString();
        const std::string denominazione = t.FieldByName("Denominazione")->AsString();
        const TDateTime data = t.FieldByName("Data")->AsDateTime();
        // The row's own type, which may differ from the type the tab stands for, decides which
        // document file is opened.
        archivio_.ImpostaTipologia(t.FieldByName("Tipologia")->AsString());
        archivio_.ApriDocumento(numero, modificatore, denominazione, data);
    } catch (const std::exception& e) {
        ReportCaught(e, "Problema nel caricamento del documento.", "BtnCaricaClick", 1);
    }
    done(mrOk);
}

void TFormCaricaFattura::BtnEliminaClick() {
    TDataSet& t = Elenco();
    if (!t.Active() || t.IsEmpty()) return;
    try {
        archivio_.ImpostaTipologia(t.FieldByName("Tipologia")->AsString());
        // Asks its own questions and answers false when the document was not deleted; in that case
        // the list and the selected row stay as they are.
        const bool eliminato = archivio_.EliminaDocumentoConferma(
            t.FieldByName("Fattura")->AsInteger(), t.FieldByName("Modificatore")->AsString());
        // The tab's type again, whatever the document's own type was.
        archivio_.TipoCorrente = S(Tabs->tabText(Tabs->currentIndex()));
        if (eliminato) AggiornaElenco(false);
    } catch (const std::exception& e) {
        ReportCaught(e, "Problema nell'eliminazione del documento.", "BtnEliminaClick", 1);
    }
}

void TFormCaricaFattura::BtnApplicaClick() {
    TDataSet& t = Elenco();
    if (!t.Active() || t.IsEmpty()) return;
    try {
        ApplicaStatoPagamento();
    } catch (const std::exception& e) {
        ReportCaught(e, "Problema nel salvataggio dello stato di pagamento.", "BtnApplicaClick", 1);
    }
}

// Builds the new state from the boxes and compares it with the row still holding the old one, so
// the question below must come before RegistraPagamento.
void TFormCaricaFattura::ApplicaStatoPagamento() {
    TDataSet& t = Elenco();
    TStatoPagamento stato;
    stato.Pagato = CbPagato->isChecked();
    const std::string testo = Trim(S(EditDataPagamento->text()));
    TDateTime data = 0;
    // An empty masked date reads "  /  /    " and Trim turns it into "/  /", which counts as no
    // date. Text that cannot be read as a date also leaves DataPagamento unset.
    if (!testo.empty() && testo != "/  /" && TryStrToDate(testo, data)) stato.DataPagamento = data;
    // Asked only when a paid document becomes unpaid. Any answer but yes keeps the date typed in
    // the box.
    if (t.FieldByName("Pagato")->AsBoolean() && !stato.Pagato &&
        MsgQuestionTitled("MsgQst.ResetPaymentDate",
                          "Si desidera azzerare anche la data di pagamento?",
                          "Conferma azzeramento data") == IDYES)
        stato.DataPagamento.reset();
    RegistraPagamento(archivio_, t, stato);
    // Shows what the row holds now, which may differ from what was typed.
    UpdateEditBox();
}

void TFormCaricaFattura::BtnAnnullaClick() {
    done(mrCancel);
}

void TFormCaricaFattura::PopDettaglioDocumentoClick() {
    TDataSet& t = Elenco();
    if (!t.Active() || t.IsEmpty()) return;
    PreparaDettaglioDocumento(archivio_, this);
    MostraDettaglioDocumento(t, false);
}

// Empty when there is no current row, when the field is empty and also when the table has no such
// column: FindField gives null there, where the code tests for it. PopupDettaglioPopup takes empty
// as "not sent".
std::string TFormCaricaFattura::ProtocolloSelezionato() {
    TDataSet& t = Elenco();
    if (!t.Active() || t.IsEmpty() || t.Eof()) return {};
    TField* campo = t.FindField("Protocollo");
    return campo ? campo->AsString() : std::string();
}

void TFormCaricaFattura::PopupDettaglioPopup() {
    // Only a sent document has a protocol to ask about.
    const bool inviato = !ProtocolloSelezionato().empty();
    for (const char* nome : {"PopVerificaEsito", "PopRicevutaPDF", "PopDettaglioCSV"})
        if (QAction* voce = VoceMenu(PopupDettaglio, nome)) voce->setEnabled(inviato);
}

void TFormCaricaFattura::PopVerificaEsitoClick() {
    try {
        ComandiSistemaTS::VerificaEsito(archivio_.Dc(), ProtocolloSelezionato());
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "PopVerificaEsitoClick", 1);
    }
}

void TFormCaricaFattura::PopRicevutaPDFClick() {
    try {
        ComandiSistemaTS::RicevutaPDF(archivio_.Dc(), ProtocolloSelezionato());
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "PopRicevutaPDFClick", 1);
    }
}

void TFormCaricaFattura::PopDettaglioCSVClick() {
    try {
        ComandiSistemaTS::DettaglioCSV(archivio_.Dc(), ProtocolloSelezionato(), this);
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "PopDettaglioCSVClick", 1);
    }
}

void TFormCaricaFattura::BtnRicostruisciArchivioClick() {
    try {
        archivio_.RicostruisciConConferma(Anno());
    } catch (const std::exception& e) {
        ReportCaught(e, "Problema nel ripristino dell'elenco documenti.",
                     "BtnRicostruisciArchivioClick", 1);
    }
    // Outside the try, so the index is loaded again and the list redone after a success, a refusal
    // or a reported failure alike.
    TabsChange();
}

void TFormCaricaFattura::BtnRinumerazioneClick() {
    ModificaNumerazione::Esegui(archivio_);
    // The dialog can change numbers in the index, so the shown year is loaded and checked for
    // chronology again.
    TabsChange();
}

// Like the other two formats, it writes the filtered list. UpdateEditBox follows, even after a
// failure, because going through the rows may leave another one current.
void TFormCaricaFattura::PopEsportaCSVClick() {
    try {
        EsportaCSV(Elenco());
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "PopEsportaCSVClick", 1);
    }
    UpdateEditBox();
}

void TFormCaricaFattura::PopEsportaXLSClick() {
    try {
        EsportaXLS(Elenco());
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "PopEsportaXLSClick", 1);
    }
    UpdateEditBox();
}

void TFormCaricaFattura::PopEsportaHTMLClick() {
    try {
        EsportaHTML(Elenco());
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "PopEsportaHTMLClick", 1);
    }
    UpdateEditBox();
}

void TFormCaricaFattura::PopInviaStampanteClick() {
    StampaElenco();
}

// Prints the grid itself, with its columns, to a file of the given type; the printer command goes
// through the report and its preview in StampaElenco instead.
void TFormCaricaFattura::StampaSuFile(const char* tipo) {
    try {
        StampaGriglia(*Grid, TitoloStampa(), tipo);
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "StampaGriglia", 1);
    }
}

std::string TFormCaricaFattura::TitoloStampa() const {
    return "Archivio " + S(Tabs->tabText(Tabs->currentIndex()));
}

// Prints the filtered list through the Documenti.frf template of the shared folder. The preview is
// held by a QPointer because the window may already be gone after ShowModal; null at the start
// means it could not be made, and nothing is printed.
void TFormCaricaFattura::StampaElenco() {
    QPointer<TFormAnteprimaStampa> anteprima = AnteprimaStampa::CreateDefault();
    if (!anteprima) return;
    // Declared outside the try so that it outlives the preview, whose report holds its address:
    // the preview is deleted below while the cursor still exists.
    TfrDataSetCursor cursore(Elenco());
    try {
        anteprima->Report.RegisterDataset("ReportSourceDocumenti", &cursore);
        anteprima->Report.LoadFromFile(SharedSubDir("Default") + "Documenti.frf");
        anteprima->Report.title = TitoloStampa();
        // Preparing the report walks the whole table; with the controls disabled the grid does not
        // follow row by row.
        Elenco().DisableControls();
        try {
            anteprima->Report.PrepareReport();
        } catch (...) {
            // The controls have to be enabled again on this path too, or the grid would stay cut
            // off from the table after a failed print.
            Elenco().EnableControls();
            throw;
        }
        Elenco().EnableControls();
        // The walk leaves the table at its end, so the list goes back to its first row.
        Elenco().First();
        anteprima->ShowPreparedReport();
        ShowModal(*anteprima);
    } catch (const std::exception& e) {
        ReportCaught(e, std::string("Errore nella stampa dell'elenco.\n") + e.what(),
                     "StampaElenco", 1);
    }
    // Reached after a failure as well, so a preview that could not be filled is not left behind.
    if (anteprima) delete anteprima.data();
    UpdateEditBox();
}

// --- electronic invoices

std::optional<TChiaveDocumento> TFormCaricaFattura::ChiaveSelezionata() {
    // An empty result means there is no document to act on, and the callers that need one stop
    // there.
    return InvioFeArchivio::ChiaveRigaCorrente(Elenco());
}

// Serves both the button's menu and the row's context menu. An empty path passed to InviaFattura
// means sending, while a path means writing the file there.
void TFormCaricaFattura::BtnInviaFEClick() {
    if (!ChiaveSelezionata()) return;
    if (MsgQuestion("MsgQst.SendFE", "Si desidera inviare a SDI il documento selezionato?") !=
        IDYES)
        return;
    InviaFattura("", true);
}

void TFormCaricaFattura::PopProduciFileClick() {
    if (!ChiaveSelezionata()) return;
    const std::string percorso = InvioFeArchivio::ChiediFileArchivio();
    // An empty path means that no file was chosen, and nothing is produced. The second argument
    // asks for the signature; the variant below passes false.
    if (!percorso.empty()) InviaFattura(percorso, true);
}

void TFormCaricaFattura::PopProduciFileNoCifClick() {
    if (!ChiaveSelezionata()) return;
    const std::string percorso = InvioFeArchivio::ChiediFileArchivio();
    if (!percorso.empty()) InviaFattura(percorso, false);
}

void TFormCaricaFattura::InviaFattura(const std::string& percorso, bool firma) {
    // The key is a copy taken before sending, since that can load other documents and move the
    // row; it is used afterwards to find the document again.
    const std::optional<TChiaveDocumento> chiave = ChiaveSelezionata();
    if (!chiave) return;
    try {
        InvioFeArchivio::InviaFatture(archivio_, {*chiave}, percorso, firma);
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "InviaFattura", 1);
    }
    // Runs after a reported error too, as the state of the document may have changed before the
    // failure.
    RicaricaElencoFe(*chiave);
}

void TFormCaricaFattura::BtnVerificaFEClick() {
    // The check is not limited to the selected document, so an empty key does not stop it; the key
    // only serves to return to the same row.
    const std::optional<TChiaveDocumento> chiave = ChiaveSelezionata();
    InvioFeArchivio::BtnVerificaFEClick(archivio_);
    RicaricaElencoFe(chiave);
}

void TFormCaricaFattura::BtnDettaglioFEClick() {
    InvioFeArchivio::BtnDettaglioFEClick(archivio_, Elenco());
}

void TFormCaricaFattura::PopModificaEsitoFEClick() {
    const std::optional<TChiaveDocumento> chiave = ChiaveSelezionata();
    if (!chiave) return;
    try {
        InvioFeArchivio::EsitaManualmente(archivio_, *chiave, this);
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "PopModificaEsitoFEClick", 1);
    }
    RicaricaElencoFe(chiave);
}

void TFormCaricaFattura::RicaricaElencoFe(const std::optional<TChiaveDocumento>& chiave) {
    // Each changed index was saved under its own archive and year; the one shown is read again
    // so that the grid shows the new states, on the row that was selected.
    if (Tabs->currentIndex() < 0) return;
    // Type and year are set again because the operation just ended may have left the archive on
    // those of another document.
    archivio_.TipoCorrente = S(Tabs->tabText(Tabs->currentIndex()));
    archivio_.AnnoCorrente = Anno();
    archivio_.CaricaElencoDocumenti(Anno());
    AggiornaElenco(false);
    // Has to follow AggiornaElenco, which goes to the first row. The payment boxes are refreshed
    // after it, because a move that starts in the table does not update them.
    InvioFeArchivio::TornaSuDocumento(archivio_, Elenco(), chiave);
    UpdateEditBox();
}

void TFormCaricaFattura::BtnFastHintClick() {
    // The file is found by the window's object name, here "FormCaricaFattura.hpr" in the Helper
    // folder, so renaming the object in the constructor would lose it.
    ShowHintFile(AppSubDir("Helper") + S(objectName()) + ".hpr", BtnFastHint);
}

// Opens the text of the information line, a control's hint or the chronology warning, in a window
// of its own; with an empty line there is nothing to show.
void TFormCaricaFattura::BtnEspandiHelperClick() {
    if (LabelInfo->text().isEmpty()) return;
    auto* finestra = new TFormSuggerimenti(this);
    finestra->ShowText("Messaggio", S(LabelInfo->text()), BtnEspandiHelper);
}

void TFormCaricaFattura::NonDisponibile() {
    ShowInfoBox(std::string("Funzione non ancora attiva: ") + kNonDisponibile + ".");
}

// The window is built at the first call and reused, so `owner` and `archivio` count only when it
// is being created. If creation fails the pointer stays null, nothing is shown and the next call
// tries again.
void MostraArchivioDocumenti(QWidget* owner, TArchivioDocumenti& archivio) {
    if (!FormCaricaFattura) {
        FormCaricaFattura = SafeCreateForm<TFormCaricaFattura>(archivio, owner);
        if (!FormCaricaFattura) return;
    }
    ShowModal(*FormCaricaFattura);
}
