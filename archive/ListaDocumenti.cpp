/*
 * Lets the user pick documents from the index of one type and year, then copies their rows,
 * prints, exports or sends them, or makes Ri.Ba. from them. Tab and year choose the file read into
 * TabellaDocumenti, and Filtro decides which rows reach TabellaDocumentiFiltrati, the table the
 * grid shows and the ticks live in. The ticked count and amount are kept in step with those ticks.
 * The entry points set the mode and go through Mostra, which shows one button panel, loads the
 * list and runs the window; the ListaDocumenti functions create and delete the window around one
 * such call.
 */
#include "archive/ListaDocumenti.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <set>
#include <tuple>

#include "Support/AnteprimaStampa.h"
#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/ErrorReport.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Suggerimenti.h"
#include "Support/UserPlacement.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/DettaglioDocumento.h"
#include "archive/FiltriArchivio.h"
#include "archive/ImmaginiElenco.h"
#include "archive/InvioFeArchivio.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/ChiaveDocumento.h"
#include "documents/TipologieDocumento.h"
#include "fiscal/EseguiRiba.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/report/DataSetCursor.h"
#include "platform/ui/UiService.h"
#include "registries/RicercaInTabella.h"

namespace {

constexpr const char* kNonDisponibile =
    "Funzione non ancora attiva: sarà disponibile in una versione successiva.";
// The part before the semicolon formats zero and positive amounts, the part after it negative
// ones; both give two decimals.
constexpr const char* kFormatoImporti = " ,0.00;- ,0.00";

// --- the aggregation dialog

using S_ = TFormSceltaSommaArticoli;
// BuildForm creates the controls from these rows and stores those with a Field in the form's
// members. A parent is given by name and is listed before its children; rows without a parent sit
// directly in the form's column.
const TComponent<S_> kComponentiScelta[] = {
    {.name = "Modalita",
     .kind = Field<&S_::Modalita>,
     .caption = "Seleziona modalità",
     .layout = TLayout::Column},
    {.name = "GrpOpzioni",
     .kind = Field<&S_::GrpOpzioni>,
     .caption = "Opzioni",
     .layout = TLayout::Column},
    {.name = "ChkRiferimenti",
     .kind = Field<&S_::ChkRiferimenti>,
     .parent = "GrpOpzioni",
     .caption = "Riporta i riferimenti originali come righe descrittive"},
    {.name = "ChkIgnoraDescrittive",
     .kind = Field<&S_::ChkIgnoraDescrittive>,
     .parent = "GrpOpzioni",
     .caption = "Ignora righe descrittive del documento originale"},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "PnlFastHint",
     .kind = Widget<QWidget>,
     .parent = "PnlPulsanti",
     .layout = TLayout::Row},
    {.name = "BtnFastHint",
     .kind = Field<&S_::BtnFastHint>,
     .parent = "PnlFastHint",
     .caption = "H",
     .hint = "Suggerimenti rapidi",
     .handler = &S_::BtnFastHintClick},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnConferma",
     .kind = Field<&S_::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .handler = &S_::BtnConfermaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&S_::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &S_::BtnAnnullaClick},
};

// The position of a text is the id of its radio button, and so the value of Modalita handed to the
// copy. Position 0 is the one ModalitaClick treats as distinct rows, so reordering the texts
// changes behaviour. The constructor's loop counts these five entries by hand.
constexpr const char* kModalita[] = {
    "Lascia tutti gli articoli distinti (un articolo potrà comparire più di una volta)",
    "Somma gli articoli con lo stesso codice, solo se hanno lo stesso prezzo.",
    "Somma gli articoli con lo stesso codice, e applica il prezzo maggiore.",
    "Somma gli articoli con lo stesso codice, e applica il prezzo minore.",
    "Somma gli articoli con lo stesso codice, e applica il prezzo medio.",
};

// --- the list window

using F = TFormListaDocumenti;
// PnlStampaMultipla, PnlFE and PnlAllineaPulsanti share the bottom row, and Mostra leaves one of
// them visible. BtnConferma uses the same handler as the menu entry that leaves the comment
// unchanged.
const TComponent<F> kComponenti[] = {
    {.name = "Panel1", .kind = Field<&F::Panel1>, .layout = TLayout::Row},
    {.name = "LblAnno", .kind = Widget<TLabel>, .parent = "Panel1", .caption = "Anno"},
    {.name = "EditAnno", .kind = Field<&F::EditAnno>, .parent = "Panel1"},
    {.name = "BtnFiltraPeriodo",
     .kind = Field<&F::BtnFiltraPeriodo>,
     .parent = "Panel1",
     .caption = "Periodo",
     .hint = "Filtra per periodo",
     .handler = &F::BtnFiltraPeriodoClick},
    {.name = "BtnFiltraCliente",
     .kind = Field<&F::BtnFiltraCliente>,
     .parent = "Panel1",
     .caption = "Cliente",
     .hint = "Filtra per cliente",
     .handler = &F::BtnFiltraClienteClick},
    {.name = "BtnFiltraPagato",
     .kind = Field<&F::BtnFiltraPagato>,
     .parent = "Panel1",
     .caption = "Pagato",
     .hint = "Filtra per pagamento",
     .handler = &F::BtnFiltraPagatoClick},
    {.name = "BtnRicercaLibera",
     .kind = Field<&F::BtnRicercaLibera>,
     .parent = "Panel1",
     .caption = "Cerca",
     .hint = "Cerca un fattura all'interno della tabella",
     .handler = &F::BtnRicercaLiberaClick},
    {.name = "BtnFiltraElettronica",
     .kind = Field<&F::BtnFiltraElettronica>,
     .parent = "Panel1",
     .caption = "FE",
     .hint = "Filtra per fattura elettronica"},
    {.name = "BtnRipristinaOrdinamento",
     .kind = Field<&F::BtnRipristinaOrdinamento>,
     .parent = "Panel1",
     .caption = "Ordinamento Standard",
     .handler = &F::BtnFiltraPeriodoClick},
    {.kind = Stretch, .parent = "Panel1"},
    {.name = "Tabs", .kind = Field<&F::Tabs>},
    {.name = "Griglia", .kind = Field<&F::Griglia>, .stretch = 1},
    {.name = "PnlInfoSel", .kind = Field<&F::PnlInfoSel>, .layout = TLayout::Row},
    {.name = "LblSelezionati",
     .kind = Widget<TLabel>,
     .parent = "PnlInfoSel",
     .caption = "Selezionati"},
    {.name = "EditS_NumSelezionati",
     .kind = Field<&F::EditS_NumSelezionati>,
     .parent = "PnlInfoSel"},
    {.name = "EditS_ImportoSelezionati",
     .kind = Field<&F::EditS_ImportoSelezionati>,
     .parent = "PnlInfoSel"},
    {.name = "LblNonSelezionati",
     .kind = Widget<TLabel>,
     .parent = "PnlInfoSel",
     .caption = "Non selezionati"},
    {.name = "EditS_NumNonSelezionati",
     .kind = Field<&F::EditS_NumNonSelezionati>,
     .parent = "PnlInfoSel"},
    {.name = "EditS_ImportoNonSelezionati",
     .kind = Field<&F::EditS_ImportoNonSelezionati>,
     .parent = "PnlInfoSel"},
    {.name = "LblTotale", .kind = Widget<TLabel>, .parent = "PnlInfoSel", .caption = "Totale"},
    {.name = "EditS_NumTotale", .kind = Field<&F::EditS_NumTotale>, .parent = "PnlInfoSel"},
    {.name = "EditS_ImportoTotale", .kind = Field<&F::EditS_ImportoTotale>, .parent = "PnlInfoSel"},
    {.kind = Stretch, .parent = "PnlInfoSel"},
    {.name = "BtnSelezionaTutto",
     .kind = Field<&F::BtnSelezionaTutto>,
     .parent = "PnlInfoSel",
     .caption = "Tutte",
     .hint = "Seleziona tutte le righe correntemente visualizzate",
     .handler = &F::BtnSelezionaTuttoClick,
     .picture = "BtnSelezionaTutti"},
    {.name = "BtnInvertiSelezione",
     .kind = Field<&F::BtnInvertiSelezione>,
     .parent = "PnlInfoSel",
     .caption = "Inverti",
     .hint = "Inverte le righe correntemente selezionate",
     .handler = &F::BtnInvertiSelezioneClick},
    {.name = "PnlBasso", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "PnlFastHint",
     .kind = Field<&F::PnlFastHint>,
     .parent = "PnlBasso",
     .layout = TLayout::Row},
    {.name = "BtnFastHint",
     .kind = Field<&F::BtnFastHint>,
     .parent = "PnlFastHint",
     .caption = "H",
     .hint = "Suggerimenti rapidi",
     .handler = &F::BtnFastHintClick},
    {.kind = Stretch, .parent = "PnlBasso"},
    {.name = "PnlStampaMultipla",
     .kind = Field<&F::PnlStampaMultipla>,
     .parent = "PnlBasso",
     .layout = TLayout::Row},
    {.name = "LblStile",
     .kind = Widget<TLabel>,
     .parent = "PnlStampaMultipla",
     .caption = "Modello di stampa"},
    {.name = "EditStile", .kind = Field<&F::EditStile>, .parent = "PnlStampaMultipla"},
    {.name = "BtnStampa",
     .kind = Field<&F::BtnStampa>,
     .parent = "PnlStampaMultipla",
     .caption = "Stampa",
     .handler = &F::BtnStampaClick,
     .picture = "BtnStampaMultipla"},
    {.name = "BtnStampaMultiplaDD",
     .kind = Field<&F::BtnStampaMultiplaDD>,
     .parent = "PnlStampaMultipla",
     .caption = "...",
     .hint = "Visualizza alcune opzioni di stampa dei documenti selezionati"},
    {.name = "PnlFE", .kind = Field<&F::PnlFE>, .parent = "PnlBasso", .layout = TLayout::Row},
    {.name = "LblFE",
     .kind = Widget<TLabel>,
     .parent = "PnlFE",
     .caption = "Fatture elettroniche:"},
    {.name = "BtnInviaFE",
     .kind = Field<&F::BtnInviaFE>,
     .parent = "PnlFE",
     .caption = "Invia",
     .hint = "Invia la fattura in base alla modalità scelta per la ditta",
     .handler = &F::BtnInviaFEClick,
     .picture = "BtnInviaSdi"},
    {.name = "PopDownFe", .kind = Field<&F::PopDownFe>, .parent = "PnlFE", .caption = "..."},
    {.name = "BtnDettaglioFE",
     .kind = Field<&F::BtnDettaglioFE>,
     .parent = "PnlFE",
     .caption = "Dettaglio Esito",
     .handler = &F::BtnDettaglioFEClick,
     .picture = "BtnDettaglioSdi"},
    {.name = "BtnVerificaFE",
     .kind = Field<&F::BtnVerificaFE>,
     .parent = "PnlFE",
     .caption = "Verifica Esiti",
     .handler = &F::BtnVerificaFEClick,
     .picture = "BtnVerificaSdi"},
    {.name = "PnlAllineaPulsanti",
     .kind = Field<&F::PnlAllineaPulsanti>,
     .parent = "PnlBasso",
     .layout = TLayout::Row},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "PnlAllineaPulsanti",
     .caption = "Annulla",
     .handler = &F::BtnAnnullaClick},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PnlAllineaPulsanti",
     .caption = "Conferma",
     .handler = &F::PopupCommentoInvariatoClick},
    {.name = "BtnConfermaDD",
     .kind = Field<&F::BtnConfermaDD>,
     .parent = "PnlAllineaPulsanti",
     .caption = "...",
     .hint = "Visualizza le opzioni di chiusura della fattura"},
};

struct Colonna {
    const char* campo;
    const char* titolo;
    int larghezza;
};
// Selezione must stay first, because a click in column 0 toggles the tick. The field names also
// serve as sort keys when a column title is clicked.
const Colonna kColonne[] = {
    {"Selezione", " ", 22},
    {"Elettronica", "FE", 28},
    {"Fattura", "Numero", 60},
    {"Data", "Data", 86},
    {"Denominazione", "Denominazione", 280},
    {"Pagato", "Pagato", 48},
    {"DataScadenza", "Scad.pagam.", 86},
    {"DataPagamento", "In data", 86},
    {"Tipologia", "Tipologia", 64},
    {"ImportoPagare", "Imp. a pagare", 100},
    {"TotaleDocumento", "Imp. totale", 100},
    {"Esportazione", "Exp", 44},
};

// The menu is both the parent of the entry and the context of the connection, so entry and
// callback go away with it. An empty callback gives an entry that does nothing by itself.
QAction* Voce(QMenu* menu, const char* nome, const char* testo, std::function<void()> azione) {
    auto* voce = new TMenuItem(menu);
    voce->setObjectName(nome);
    voce->setText(Q(testo));
    if (azione) QObject::connect(voce, &QAction::triggered, menu, [azione] { azione(); });
    menu->addAction(voce);
    return voce;
}

// Wait cursor for the lifetime of the object, also when an exception leaves the scope. Qt keeps
// override cursors on a stack, so one set needs exactly one restore; a copy would restore twice,
// hence the deleted copy operations.
class Clessidra {
public:
    Clessidra() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Clessidra() { QApplication::restoreOverrideCursor(); }
    Clessidra(const Clessidra&) = delete;
    Clessidra& operator=(const Clessidra&) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The aggregation dialog

TFormSceltaSommaArticoli::TFormSceltaSommaArticoli(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormSceltaSommaArticoli");
    setWindowTitle(Q("Modalità di aggregazione"));
    BuildForm(*this, kComponentiScelta, TLayout::Column);
    Voci = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        auto* voce = new QRadioButton(Q(kModalita[i]), Modalita);
        voce->setObjectName(Q("Modalita" + IntToStr(i)));
        Modalita->layout()->addWidget(voce);
        // The loop index becomes the button's id, which Indice returns and ImpostaIndice looks up.
        Voci->addButton(voce, i);
    }
    // The group goes above the options.
    Voci->button(0)->setChecked(true);
    // idClicked comes from user clicks and not from setChecked, so code that changes the mode
    // itself has to call ModalitaClick.
    connect(Voci, &QButtonGroup::idClicked, this, [this] { ModalitaClick(); });
    BtnFastHint->setFixedWidth(28);
    BtnConferma->setDefault(true);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormSceltaSommaArticoli::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    FormShow();
}

// Brings the references box in line with the checked mode at each showing, since checking the
// first button in the constructor does not run ModalitaClick.
void TFormSceltaSommaArticoli::FormShow() {
    ModalitaClick();
}

int TFormSceltaSommaArticoli::Indice() const {
    return Voci->checkedId();
}

// An index without a button leaves the current mode as it is. The explicit ModalitaClick is needed
// because setChecked raises no idClicked.
void TFormSceltaSommaArticoli::ImpostaIndice(int indice) {
    if (QAbstractButton* b = Voci->button(indice)) b->setChecked(true);
    ModalitaClick();
}

// References to the original documents go only with distinct rows. Mode 0 enables and ticks the
// box; modes 1 to 4 disable and clear it, so a disabled box never hands a true value to the copy.
// Going back to mode 0 ticks it again, whatever the user had chosen before.
void TFormSceltaSommaArticoli::ModalitaClick() {
    const bool distinti = Indice() == 0;
    ChkRiferimenti->setEnabled(distinti);
    ChkRiferimenti->setChecked(distinti);
}

void TFormSceltaSommaArticoli::BtnConfermaClick() {
    done(mrOk);
}

void TFormSceltaSommaArticoli::BtnAnnullaClick() {
    done(mrCancel);
}

void TFormSceltaSommaArticoli::BtnFastHintClick() {
    // The help file is found by the form's object name, here FormSceltaSommaArticoli.hpr, so the
    // object name must change together with the file.
    ShowHintFile(AppSubDir("Helper") + S(objectName()) + ".hpr", BtnFastHint);
}

// None stands both for a cancelled dialog and for a form that could not be created. The choices
// are read before the form is deleted.
std::optional<TSceltaAggregazione> ScegliAggregazione() {
    QPointer<TFormSceltaSommaArticoli> form = SafeCreateForm<TFormSceltaSommaArticoli>();
    if (!form) return std::nullopt;
    std::optional<TSceltaAggregazione> scelta;
    if (ShowModal(*form) == mrOk && form)
        scelta = TSceltaAggregazione{form->Indice(), form->ChkRiferimenti->isChecked(),
                                     form->ChkIgnoraDescrittive->isChecked()};
    delete form.data();
    return scelta;
}

// ---------------------------------------------------------------------------------------------
// The list window

TFormListaDocumenti::TFormListaDocumenti(TArchivioDocumenti& archivio, QWidget* owner)
    : TModalForm(owner), archivio_(archivio) {
    setObjectName("FormListaDocumenti");
    setWindowTitle(Q("Elenco documenti"));
    setSizeGripEnabled(true);
    BuildForm(*this, kComponenti, TLayout::Column);
    // These buttons look pressed while their filter is in force; EditAnnoChange releases the first
    // three when the year changes.
    for (TSpeedButton* b :
         {BtnFiltraPeriodo, BtnFiltraCliente, BtnFiltraPagato, BtnFiltraElettronica}) {
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    BtnRicercaLibera->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    EditAnno->setMinimumWidth(80);
    BtnFastHint->setFixedWidth(28);
    for (TEdit* e : {EditS_NumSelezionati, EditS_NumNonSelezionati, EditS_NumTotale}) {
        e->setReadOnly(true);
        e->setFixedWidth(48);
        e->setAlignment(Qt::AlignRight);
    }
    for (TEdit* e : {EditS_ImportoSelezionati, EditS_ImportoNonSelezionati, EditS_ImportoTotale}) {
        e->setReadOnly(true);
        e->setFixedWidth(96);
        e->setAlignment(Qt::AlignRight);
    }

    PopupFE = new TRxPopupMenu(this);
    PopupFE->setObjectName("PopupFE");
    // The menu supplies the chosen entry, which is why this filter button has no handler in the
    // component table.
    CreaMenuElettronica(*PopupFE, [this](int voce) { BtnFiltraElettronicaClick(voce); });
    BtnFiltraElettronica->setMenu(PopupFE);
    BtnFiltraElettronica->setPopupMode(QToolButton::InstantPopup);

    PopupConferma = new TRxPopupMenu(this);
    PopupConferma->setObjectName("PopupConferma");
    Voce(PopupConferma, "PopupRiferimentiInCommento", "Riporta i riferimenti in commento",
         [this] { PopupRiferimentiInCommentoClick(); });
    Voce(PopupConferma, "PopupCommentoInvariato", "Lascia commento invariato",
         [this] { PopupCommentoInvariatoClick(); });
    BtnConfermaDD->setMenu(PopupConferma);
    BtnConfermaDD->setPopupMode(QToolButton::InstantPopup);

    PopupEsportaStampa = new TRxPopupMenu(this);
    PopupEsportaStampa->setObjectName("PopupEsportaStampa");
    static constexpr const char* kVociEsporta[] = {
        "Esporta come PDF (Standard, *.PDF)", "Esporta come PDF (Immagine, *.PDF)",
        "Esporta come BMP (*.BMP)",           "Esporta come JPEG (*.JPG)",
        "Esporta come CSV (*.CSV)",           "Esporta come TXT (*.TXT)",
        "Esporta come RTF (*.RTF)",           "Esporta come HTML (*.HTM)",
        "Esporta come EMF (*.EMF)",           "Esporta come WMF (*.WMF)"};
    // Texts and modes are paired by position, so the two arrays must have the same length and
    // order; the compiler can check only the length.
    static_assert(std::size(kVociEsporta) == std::size(kModiEsportazione));
    Voce(PopupEsportaStampa, "PopupPdfStandard", kVociEsporta[0],
         [this] { PopupPdfStandardClick(); });
    for (std::size_t i = 1; i < std::size(kVociEsporta); ++i) {
        // Copied into a string that the callback captures by value, because the callback runs long
        // after the loop has ended.
        const std::string modo = kModiEsportazione[i];
        Voce(PopupEsportaStampa, "", kVociEsporta[i], [this, modo] { StampaSelezionati(modo); });
    }
    BtnStampaMultiplaDD->setMenu(PopupEsportaStampa);
    BtnStampaMultiplaDD->setPopupMode(QToolButton::InstantPopup);

    PopupInviaFE = new TRxPopupMenu(this);
    PopupInviaFE->setObjectName("PopupInviaFE");
    Voce(PopupInviaFE, "PopInviaSDI", "Invia a SDI", [this] { BtnInviaFEClick(); });
    Voce(PopupInviaFE, "PopProduciFile", "Produci file", [this] { PopProduciFileClick(); });
    Voce(PopupInviaFE, "PopProduciFileNoCif", "Produci file senza firma",
         [this] { PopProduciFileNoCifClick(); });
    PopDownFe->setMenu(PopupInviaFE);
    PopDownFe->setPopupMode(QToolButton::InstantPopup);
    // Stays off until AggiornaDettaglioRiga finds an electronic invoice on the current row.
    BtnDettaglioFE->setEnabled(false);

    PopupDettaglio = new TRxPopupMenu(this);
    PopupDettaglio->setObjectName("PopupDettaglio");
    Voce(PopupDettaglio, "PopDettaglioDocumento", "Dettaglio documento",
         [this] { PopDettaglioDocumentoClick(); });

    Model = new TDataSetModel(this);
    Model->setObjectName("Model");
    std::vector<TDataSetModel::Column> colonne;
    for (const Colonna& c : kColonne) colonne.push_back({c.campo, c.titolo, c.larghezza});
    Model->SetColumns(std::move(colonne));
    Griglia->setModel(Model);
    Griglia->setItemDelegate(new TDelegatoElenco(*Model, Griglia));
    Griglia->setSelectionBehavior(QAbstractItemView::SelectRows);
    Griglia->setSelectionMode(QAbstractItemView::SingleSelection);
    Griglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Griglia->setContextMenuPolicy(Qt::CustomContextMenu);
    Griglia->verticalHeader()->setDefaultSectionSize(20);
    // Key releases of the grid arrive in eventFilter, which turns them into GrigliaKeyUp.
    Griglia->installEventFilter(this);
    // The header can lose its section widths when the model is reset, so they are applied at each
    // reset and once by hand below.
    auto larghezze = [this] {
        const auto& colonne = Model->Columns();
        for (std::size_t c = 0; c < colonne.size(); ++c)
            Griglia->setColumnWidth(static_cast<int>(c), colonne[c].width);
    };
    connect(Model, &QAbstractItemModel::modelReset, this, larghezze);
    // The grid shows the filtered table, not TabellaDocumenti, into which the index file is read.
    Model->SetDataSource(&archivio_.Dc().SourceDocumentiFiltrati);
    larghezze();

    // caricando_ is true while code fills the tabs or the years, so that those changes do not load
    // a list for each step.
    connect(Tabs, &QTabBar::currentChanged, this, [this] {
        if (!caricando_) TabsChange();
    });
    connect(EditAnno, &QComboBox::currentIndexChanged, this, [this] {
        if (!caricando_) EditAnnoChange();
    });
    connect(Griglia->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int colonna) { GrigliaTitleClick(colonna); });
    connect(Griglia, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { GrigliaCellClick(i.column()); });
    connect(Griglia, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupDettaglio->popup(Griglia->viewport()->mapToGlobal(p));
    });
    // Table and grid follow each other: a move in the table selects the grid row, and a selection
    // in the grid moves the table. seguendo_ marks the move in progress, so the answering signal
    // is ignored and the two do not chase each other.
    connect(Model, &TDataSetModel::currentRowChanged, this, [this](int riga) {
        if (seguendo_) return;
        seguendo_ = true;
        if (riga >= 0)
            Griglia->selectionModel()->setCurrentIndex(
                Model->index(riga, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        seguendo_ = false;
    });
    // The connection must come after setModel, which gives the grid a new selection model.
    connect(Griglia->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& corrente) {
                TDataSet& t = Elenco();
                if (seguendo_ || !corrente.isValid() || !t.Active()) return;
                seguendo_ = true;
                // Model rows count from 0 and record numbers from 1: the top row, 0, is record 1.
                t.SetRecNo(corrente.row() + 1);
                seguendo_ = false;
            });

    CreaSchede();
    // The default size comes first, so that a placement stored for the user can replace it.
    resize(940, 560);
    auto* placement = new TFormPlacement(this);
    placement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*placement, *this);
}

// The data source belongs to the archive's data module and outlives the window, so the model is
// detached from it before the window's parts are destroyed.
TFormListaDocumenti::~TFormListaDocumenti() {
    Model->SetDataSource(nullptr);
}

// The table belongs to the shared data module, not to this window. Ticks, sorting and the current
// row are therefore state that the archive's other code can reach too.
TDataSet& TFormListaDocumenti::Elenco() {
    return archivio_.Dc().TabellaDocumentiFiltrati;
}

// Text that is not a number, such as that of a combo with nothing selected, gives 1900 instead of
// raising.
int TFormListaDocumenti::Anno() const {
    return StrToIntDef(S(EditAnno->currentText()), 1900);
}

// The tab text is more than a label: ArchivioCorrente works back from it to the archive code. A
// type without a registered description shows its code.
void TFormListaDocumenti::CreaSchede() {
    caricando_ = true;
    while (Tabs->count() > 0) Tabs->removeTab(0);
    const std::unique_ptr<TStringList> archivi = ElencoTipiArchivio();
    for (int i = 0; i < archivi->Count(); ++i) {
        const TTipologiaDocumento* tipo = TrovaTipologia((*archivi)[i]);
        Tabs->addTab(Q(tipo ? tipo->DescrizionePlurale : (*archivi)[i]));
    }
    caricando_ = false;
}

// Selects the current year. If the year is not among the entries, findText returns -1 and nothing
// is selected, which Anno reads as 1900.
void TFormListaDocumenti::CaricaAnni() {
    int anno = 0, m = 0, g = 0;
    DecodeDate(Date(), anno, m, g);
    caricando_ = true;
    EditAnno->clear();
    for (int a : AnniArchivio(archivio_, anno)) EditAnno->addItem(Q(IntToStr(a)));
    EditAnno->setCurrentIndex(EditAnno->findText(Q(IntToStr(anno))));
    caricando_ = false;
}

// Goes from the tab's text in upper case to the type key and from there to the archive code.
// Without a selected tab the result is empty, and CaricaElenco then leaves the list empty.
std::string TFormListaDocumenti::ArchivioCorrente() const {
    if (Tabs->currentIndex() < 0) return {};
    return ArchivioDaChiave(ChiaveTipologia(UpperCase(S(Tabs->tabText(Tabs->currentIndex())))));
}

void TFormListaDocumenti::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    // Mostra may already have run FormShow before the window appeared; the flag prevents a second
    // load, and also a reload when the window is shown again.
    if (!mostrata_) FormShow();
}

void TFormListaDocumenti::FormShow() {
    // Set before the loading, so a load that fails is reported once and not repeated by the show
    // event.
    mostrata_ = true;
    try {
        CaricaAnni();
        TabsChange();
        // This call fixes AnnoElenco and the filter and loads the list again, so the window ends
        // on the year selected in the combo whatever TabsChange loaded before it.
        EditAnnoChange();
        PreparaDettaglioDocumento(archivio_, this);
    } catch (const std::exception& e) {
        ReportCaught(e, std::string("Problema nel caricamento dell'elenco documenti.\n") + e.what(),
                     "FormShow", 1);
    }
}

// QDialog brings confirming, cancelling and closing through done, so the detail window is closed
// here whichever way the list ends.
void TFormListaDocumenti::done(int result) {
    FormClose();
    TModalForm::done(result);
}

void TFormListaDocumenti::FormClose() {
    ChiudiDettaglioDocumento();
}

// A new year starts a fresh filter over the whole year: period, customer and payment are dropped
// and their buttons released, while the electronic-invoice choice is carried over. The filter must
// be ready before FiltraDocumenti applies it.
void TFormListaDocumenti::EditAnnoChange() {
    AnnoElenco = Anno();
    const std::optional<bool> elettronica = Filtro.Elettronica;
    Filtro = TFiltroDocumenti{};
    Filtro.AnnoIntero(AnnoElenco);
    Filtro.Elettronica = elettronica;
    for (TSpeedButton* b : {BtnFiltraPeriodo, BtnFiltraCliente, BtnFiltraPagato})
        b->setChecked(false);
    CaricaElenco(AnnoElenco);
    FiltraDocumenti();
}

// Changing type reads another index file but keeps the filter as it is.
void TFormListaDocumenti::TabsChange() {
    CaricaElenco(AnnoElenco);
    FiltraDocumenti();
    // isHidden reports what Mostra set on the panel itself. isVisible would be false while the
    // window is not yet on screen, and the first FormShow, run by Mostra, would skip the print
    // formats.
    if (!PnlStampaMultipla->isHidden()) CaricaFormatiStampa();
}

// Reads the index file of the selected type and year. The table is emptied before the checks, so a
// missing tab, a year of 0 or less or a missing file gives an empty list and not the rows of the
// previous choice. The filtered table is not touched; callers follow with FiltraDocumenti.
void TFormListaDocumenti::CaricaElenco(int anno) {
    TDC& dc = archivio_.Dc();
    TvekMemTable& t = dc.TabellaDocumenti;
    if (!t.Active()) t.Open();
    t.EmptyTable();
    const std::string codice = ArchivioCorrente();
    if (codice.empty() || anno <= 0) return;
    const std::string percorso = archivio_.NomeFileElenco(anno, codice);
    if (!FileExists(percorso)) return;
    dc.CaricaTabellaConBackup(&t, percorso, &dc.SaveFormat);
    if (!t.Active()) t.Open();
    // Number order is the starting order of the list; the table has to be open at this point.
    t.SortOn("Fattura", t.SortOptions);
}

// Rebuilds the shown table from the loaded one without reading the file. The ticked totals restart
// from zero, so a caller that wants to keep ticks has to set and count them again afterwards, as
// RicaricaElenco does.
void TFormListaDocumenti::FiltraDocumenti() {
    TDC& dc = archivio_.Dc();
    // The lambda limits the wait cursor to the filtering; it is gone before the totals and the row
    // detail are refreshed.
    const TTotaleElenco totale = [&] {
        Clessidra clessidra;
        return FiltraElenco(dc.TabellaDocumenti, dc.TabellaDocumentiFiltrati, Filtro);
    }();
    NumElencati = totale.Righe;
    ImportoElencati = totale.Importo;
    NumSelezionati = 0;
    ImportoSelezionati = 0;
    AggiornaTotaliSelezione();
    AggiornaDettaglioRiga();
}

// The unticked figures are derived, not counted: with 10 rows for 1000 listed and 3 for 250
// ticked, they show 7 and 750. They are right only while the ticked totals match the ticks in the
// table.
void TFormListaDocumenti::AggiornaTotaliSelezione() {
    EditS_NumSelezionati->setText(Q(IntToStr(NumSelezionati)));
    EditS_NumNonSelezionati->setText(Q(IntToStr(NumElencati - NumSelezionati)));
    EditS_NumTotale->setText(Q(IntToStr(NumElencati)));
    EditS_ImportoSelezionati->setText(Q(FormatFloat(kFormatoImporti, ImportoSelezionati)));
    EditS_ImportoNonSelezionati->setText(
        Q(FormatFloat(kFormatoImporti, ImportoElencati - ImportoSelezionati)));
    EditS_ImportoTotale->setText(Q(FormatFloat(kFormatoImporti, ImportoElencati)));
}

// Like the other filter commands, it changes its own part of Filtro and applies the whole of it
// again to the loaded rows, so the filters combine and no file is read.
void TFormListaDocumenti::BtnFiltraPeriodoClick() {
    FiltraPeriodo(*BtnFiltraPeriodo, Anno(), Filtro);
    FiltraDocumenti();
}

void TFormListaDocumenti::BtnFiltraClienteClick() {
    FiltraCliente(*BtnFiltraCliente, archivio_.Dc().TabellaClienti, Filtro);
    FiltraDocumenti();
}

void TFormListaDocumenti::BtnFiltraPagatoClick() {
    FiltraPagato(*BtnFiltraPagato, Filtro);
    FiltraDocumenti();
}

void TFormListaDocumenti::BtnFiltraElettronicaClick(int voce) {
    FiltraElettronica(*BtnFiltraElettronica, *PopupFE, voce, Filtro);
    FiltraDocumenti();
}

// The search window is created at the first use and then kept as a child of this one, so its
// signal is connected once. A search can move the current row, hence the refresh of the detail.
void TFormListaDocumenti::BtnRicercaLiberaClick() {
    if (!ricerca_) {
        ricerca_ = new TFormRicercaInTabella(this);
        connect(ricerca_, &TFormRicercaInTabella::Cercato, this,
                [this] { AggiornaDettaglioRiga(); });
    }
    ricerca_->RicercaInGriglia(Griglia);
}

// Sorts only the filtered table, with the options of the loaded one. TabellaDocumenti keeps its
// number order, and the list is put on its first row after the sort.
void TFormListaDocumenti::GrigliaTitleClick(int colonna) {
    if (colonna < 0 || colonna >= static_cast<int>(Model->Columns().size())) return;
    TvekMemTable& t = archivio_.Dc().TabellaDocumentiFiltrati;
    if (!t.Active()) return;
    t.SortOn(Model->Columns()[static_cast<std::size_t>(colonna)].fieldName,
             archivio_.Dc().TabellaDocumenti.SortOptions);
    t.First();
}

// By the time the click arrives, the grid has moved the current row and the table has followed, so
// the edits fall on the clicked row. The two TS columns are recognised by field name, because they
// are present only after SelezionaDocumentiSistemaTS has added them.
void TFormListaDocumenti::GrigliaCellClick(int colonna) {
    if (colonna == 0) InvertiSelezioneRiga();
    const auto& colonne = Model->Columns();
    TDataSet& t = Elenco();
    if (colonna > 0 && colonna < static_cast<int>(colonne.size()) && t.Active() && !t.IsEmpty()) {
        const std::string& campo = colonne[static_cast<std::size_t>(colonna)].fieldName;
        if (campo == "OpposizioneTS") {
            t.Edit();
            t.FieldByName(campo)->SetAsBoolean(!t.FieldByName(campo)->AsBoolean());
            t.Post();
        } else if (campo == "PagamentoTracciatoTS") {
            // Successive clicks go from empty to SI, from SI to NO and from NO back to empty; any
            // other text also becomes empty.
            const std::string ora = t.FieldByName(campo)->AsString();
            t.Edit();
            t.FieldByName(campo)->SetAsString(ora.empty() ? "SI" : ora == "SI" ? "NO" : "");
            t.Post();
        }
    }
    AggiornaDettaglioRiga();
}

// The detail is refreshed for whatever key was released, since arrows and paging keys may have
// changed the row.
void TFormListaDocumenti::GrigliaKeyUp(int tasto) {
    if (tasto == Qt::Key_Space) InvertiSelezioneRiga();
    AggiornaDettaglioRiga();
}

bool TFormListaDocumenti::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Griglia && event->type() == QEvent::KeyRelease) {
        auto* tasto = static_cast<QKeyEvent*>(event);
        // Repeats from a key held down are ignored, so holding the space bar toggles the tick
        // once. The event still goes on to the base class.
        if (!tasto->isAutoRepeat()) GrigliaKeyUp(tasto->key());
    }
    return TModalForm::eventFilter(watched, event);
}

// Toggles the current row and adjusts the totals by that row alone: with 2 rows for 300 ticked,
// ticking one of 120 gives 3 and 420, and unticking it returns to 2 and 300. Code that changes
// Selezione without touching the totals would make them drift.
void TFormListaDocumenti::InvertiSelezioneRiga() {
    TDataSet& t = Elenco();
    if (!t.Active() || t.IsEmpty()) return;
    const bool spuntata = !t.FieldByName("Selezione")->AsBoolean();
    t.Edit();
    t.FieldByName("Selezione")->SetAsBoolean(spuntata);
    t.Post();
    const double importo = t.FieldByName("ImportoPagare")->AsFloat();
    NumSelezionati += spuntata ? 1 : -1;
    ImportoSelezionati += spuntata ? importo : -importo;
    AggiornaTotaliSelezione();
}

// Ticks all shown rows or inverts them, and counts the totals afresh during the walk. With rows of
// 100, 50 and 30 and only the first ticked, inverting leaves 2 rows for 80. Rows the filter has
// left out are not in this table and stay as they are.
void TFormListaDocumenti::ImpostaSelezione(bool inverti) {
    TDataSet& t = Elenco();
    if (!t.Active()) return;
    NumSelezionati = 0;
    ImportoSelezionati = 0;
    // The walk changes a field but adds no rows, so the record number is enough to come back. An
    // empty table has no row to return to.
    const int riga = t.IsEmpty() ? 0 : t.RecNo();
    // Without this the grid would follow the walk row by row.
    t.DisableControls();
    for (t.First(); !t.Eof(); t.Next()) {
        const bool spuntata = inverti ? !t.FieldByName("Selezione")->AsBoolean() : true;
        t.Edit();
        t.FieldByName("Selezione")->SetAsBoolean(spuntata);
        t.Post();
        if (spuntata) {
            ++NumSelezionati;
            ImportoSelezionati += t.FieldByName("ImportoPagare")->AsFloat();
        }
    }
    if (riga > 0) t.SetRecNo(riga);
    t.EnableControls();
    AggiornaTotaliSelezione();
}

void TFormListaDocumenti::BtnSelezionaTuttoClick() {
    ImpostaSelezione(false);
}

void TFormListaDocumenti::BtnInvertiSelezioneClick() {
    ImpostaSelezione(true);
}

// An empty or closed list turns the outcome button off before any field is read, and leaves the
// detail window as it was.
void TFormListaDocumenti::AggiornaDettaglioRiga() {
    TDataSet& t = Elenco();
    const bool vuoto = !t.Active() || t.IsEmpty();
    BtnDettaglioFE->setEnabled(!vuoto && t.FieldByName("Elettronica")->AsBoolean());
    if (!vuoto) MostraDettaglioDocumento(t, true);
}

void TFormListaDocumenti::PopDettaglioDocumentoClick() {
    TDataSet& t = Elenco();
    if (!t.Active() || t.IsEmpty()) return;
    // Prepared again because FormShow does not reach its own call when loading the list fails.
    PreparaDettaglioDocumento(archivio_, this);
    MostraDettaglioDocumento(t, false);
}

// Serves both the Conferma button and its menu entry. With a mandatory selection and nothing
// ticked, the window stays open; otherwise the modal run ends with mrOk and the entry point goes
// on from there.
void TFormListaDocumenti::PopupCommentoInvariatoClick() {
    if (SelezioneObbligatoria && NumSelezionati == 0) {
        MsgInfoTitled("MsgError.SelezioneObbligatoria",
                      "E' necessario selezionare almeno un documento.", "Selezione obbligatoria");
        return;
    }
    done(mrOk);
}

void TFormListaDocumenti::PopupRiferimentiInCommentoClick() {
    // Set before the confirmation, because Importa reads it once the window has closed. If the
    // confirmation is refused the window is still open, and the flag is withdrawn so that a later
    // plain confirmation does not add references.
    RiferimentiInCommento = true;
    PopupCommentoInvariatoClick();
    if (result() != mrOk) RiferimentiInCommento = false;
}

void TFormListaDocumenti::BtnAnnullaClick() {
    done(mrCancel);
}

void TFormListaDocumenti::BtnFastHintClick() {
    ShowHintFile(AppSubDir("Helper") + S(objectName()) + ".hpr", BtnFastHint);
}

void TFormListaDocumenti::BtnInviaFEClick() {
    // An empty path with a signature is what makes the writer mail the files instead of saving
    // them.
    if (MsgQuestion("MsgQst.SendFE", "Si desidera inviare a SDI i documenti selezionati?") == IDYES)
        InviaSelezionate("", true);
}

void TFormListaDocumenti::PopProduciFileClick() {
    const std::string percorso = InvioFeArchivio::ChiediFileArchivio();
    // A cancelled dialog must stop here, since an empty path with a signature would send the
    // invoices.
    if (!percorso.empty()) InviaSelezionate(percorso, true);
}

void TFormListaDocumenti::PopProduciFileNoCifClick() {
    const std::string percorso = InvioFeArchivio::ChiediFileArchivio();
    if (!percorso.empty()) InviaSelezionate(percorso, false);
}

// The keys are gathered first and the sending starts afterwards, because it loads other documents
// into the archive. An exception is reported and gives false. With nothing ticked the writer still
// receives the empty list, but the index is not reloaded.
bool TFormListaDocumenti::InviaSelezionate(const std::string& percorso, bool firma) {
    TDataSet& t = Elenco();
    std::vector<TChiaveDocumento> chiavi;
    // The maximum keeps a negative count from turning into a huge unsigned size.
    chiavi.reserve(static_cast<std::size_t>(std::max(NumSelezionati, 0)));
    bool inviate = false;
    try {
        if (t.Active()) {
            const int riga = t.RecNo();
            t.DisableControls();
            for (t.First(); !t.Eof(); t.Next())
                if (t.FieldByName("Selezione")->AsBoolean())
                    chiavi.push_back(*CreaChiaveDocumentoElenco(t));
            if (riga > 0) t.SetRecNo(riga);
            t.EnableControls();
        }
        inviate = InvioFeArchivio::InviaFatture(archivio_, chiavi, percorso, firma);
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "InviaSelezionate", 1);
    }
    // The sending is recorded in the index files before the tool runs, so the rows show the
    // stored state again even when the tool then fails.
    if (!chiavi.empty()) RicaricaElenco();
    return inviate;
}

void TFormListaDocumenti::BtnVerificaFEClick() {
    InvioFeArchivio::BtnVerificaFEClick(archivio_);
    // The outcomes were stored in the index files of their own archives and years.
    RicaricaElenco();
}

void TFormListaDocumenti::BtnDettaglioFEClick() {
    InvioFeArchivio::BtnDettaglioFEClick(archivio_, Elenco());
}

// Reads the index again while keeping the user's place: ticked rows are remembered by number,
// modifier and type, the current row by its key, and both are looked up in the new rows. Row
// positions would not do, because the reload restores number order and the filter may drop rows. A
// ticked document that no longer passes the filter loses its tick.
void TFormListaDocumenti::RicaricaElenco() {
    TDataSet& t = Elenco();
    using TRiga = std::tuple<int, std::string, std::string>;
    auto riga = [&t] {
        return TRiga{static_cast<int>(t.FieldByName("Fattura")->AsInteger()),
                     t.FieldByName("Modificatore")->AsString(),
                     t.FieldByName("Tipologia")->AsString()};
    };
    const std::optional<TChiaveDocumento> corrente = InvioFeArchivio::ChiaveRigaCorrente(t);
    std::set<TRiga> spuntate;
    // A current key also proves that the table is open and has rows, so the walk needs no further
    // check.
    if (corrente) {
        t.DisableControls();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("Selezione")->AsBoolean()) spuntate.insert(riga());
        t.EnableControls();
    }
    // True while the controls are disabled by the block below, so that the handler enables them
    // again only if that is still owed.
    bool fermo = false;
    try {
        CaricaElenco(AnnoElenco);
        FiltraDocumenti();
        // FiltraDocumenti has already refreshed totals and detail, so an empty list needs nothing
        // more.
        if (!t.Active() || t.IsEmpty()) return;
        t.DisableControls();
        fermo = true;
        for (t.First(); !t.Eof(); t.Next()) {
            if (!spuntate.contains(riga())) continue;
            t.Edit();
            t.FieldByName("Selezione")->SetAsBoolean(true);
            t.Post();
            // Counting starts from the zero that FiltraDocumenti left.
            ++NumSelezionati;
            ImportoSelezionati += t.FieldByName("ImportoPagare")->AsFloat();
        }
        InvioFeArchivio::TornaSuDocumento(archivio_, t, corrente);
        // Cleared before the call, so a failure inside EnableControls does not lead the handler to
        // enable a second time.
        fermo = false;
        t.EnableControls();
    } catch (const std::exception& e) {
        if (fermo) t.EnableControls();
        ReportCaught(e, std::string("Problema nel caricamento dell'elenco documenti.\n") + e.what(),
                     "RicaricaElenco", 1);
    }
    AggiornaTotaliSelezione();
    AggiornaDettaglioRiga();
}

void TFormListaDocumenti::NonDisponibile() {
    ShowInfoBox(kNonDisponibile);
}

// Predefinito holds position 0, so the list is never empty. The other names and the preferred
// index come from optional callbacks, which are skipped when there is no print interface or no
// archive code.
void TFormListaDocumenti::CaricaFormatiStampa() {
    const std::string codice = ArchivioCorrente();
    std::vector<std::string> voci{"Predefinito"};
    if (stampa_ && stampa_->ElencoFormatiStampa && !codice.empty())
        for (std::string& stile : stampa_->ElencoFormatiStampa(codice))
            voci.push_back(std::move(stile));
    const int scelta = stampa_ && stampa_->IndiceFormatoPredefinito && !codice.empty()
                           ? stampa_->IndiceFormatoPredefinito(codice, voci)
                           : 0;
    const QSignalBlocker blocco(EditStile);
    EditStile->clear();
    for (const std::string& v : voci) EditStile->addItem(Q(v));
    // An index outside the list falls back to Predefinito: with 3 entries, both -1 and 3 select 0.
    EditStile->setCurrentIndex(scelta >= 0 && scelta < EditStile->count() ? scelta : 0);
}

void TFormListaDocumenti::BtnStampaClick() {
    StampaSelezionati(kModoStampante);
}

void TFormListaDocumenti::PopupPdfStandardClick() {
    StampaSelezionati("PDF");
}

// Prints or exports the ticked documents one after another, after copying their keys. The run
// stops at the first document that cannot be loaded or prepared. Nothing ticked ends quietly,
// before the check that printing is available.
void TFormListaDocumenti::StampaSelezionati(const std::string& modo) {
    TDataSet& t = Elenco();
    if (!t.Active() || t.IsEmpty()) return;
    // The keys first: loading documents must not move the list under the walk.
    std::vector<TChiaveDocumento> chiavi;
    const int riga = t.RecNo();
    t.DisableControls();
    for (t.First(); !t.Eof(); t.Next()) {
        if (!t.FieldByName("Selezione")->AsBoolean()) continue;
        TChiaveDocumento& c = chiavi.emplace_back();
        c.Tipologia = t.FieldByName("Tipologia")->AsString();
        c.Numero = t.FieldByName("Fattura")->AsInteger();
        c.Modificatore = t.FieldByName("Modificatore")->AsString();
        c.Denominazione = t.FieldByName("Denominazione")->AsString();
        c.Data = t.FieldByName("Data")->AsDateTime();
    }
    if (riga > 0) t.SetRecNo(riga);
    t.EnableControls();
    if (chiavi.empty()) return;
    if (!stampa_ || !stampa_->PreparaReport) {
        NonDisponibile();
        return;
    }
    // The archive's current type, year and loaded index, which each document changes.
    const std::string tipo = archivio_.TipoCorrente;
    const int anno = archivio_.AnnoCorrente;
    const int annoElenco = archivio_.AnnoElenco();
    try {
        for (const TChiaveDocumento& chiave : chiavi) {
            const bool preparato =
                modo == kModoStampante ? StampaDocumento(chiave) : EsportaDocumento(chiave, modo);
            if (!preparato) break;
        }
    } catch (const std::exception& e) {
        ReportCaught(e,
                     std::string("Problema nella stampa dei documenti selezionati.\n") + e.what(),
                     "StampaSelezionati", 1);
    }
    // Runs after a complete, stopped or failed run alike, and in its own try, so a problem in
    // printing does not prevent the restoration. Type and year go back before the index is loaded.
    try {
        archivio_.TipoCorrente = tipo;
        archivio_.AnnoCorrente = anno;
        archivio_.CaricaElencoDocumenti(annoElenco);
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "StampaSelezionati", 1);
    }
}

// Loads the document and prepares its report with the style chosen in EditStile. The index is that
// of the list's year, from which the listed rows came. stampa_ and its PreparaReport must be set;
// StampaSelezionati checks both before the first document.
bool TFormListaDocumenti::PreparaStampaDocumento(const TChiaveDocumento& chiave) {
    archivio_.ImpostaTipologia(chiave.Tipologia);
    archivio_.CaricaElencoDocumenti(AnnoElenco);
    // The load reports its own failure.
    if (!archivio_.LeggiDocumento(chiave.Numero, chiave.Modificatore, chiave.Denominazione,
                                  chiave.Data))
        return false;
    const std::string titolo = TDC::ComponiNomeDocumento(
        chiave.Tipologia, chiave.Numero, chiave.Modificatore, chiave.Denominazione, chiave.Data);
    return stampa_->PreparaReport(S(EditStile->currentText()), chiave, titolo);
}

// The result tells whether the document was prepared, which decides if the run goes on to the next
// one.
bool TFormListaDocumenti::StampaDocumento(const TChiaveDocumento& chiave) {
    if (!PreparaStampaDocumento(chiave)) return false;
    if (stampa_->StampaReport) stampa_->StampaReport();
    return true;
}

bool TFormListaDocumenti::EsportaDocumento(const TChiaveDocumento& chiave,
                                           const std::string& modo) {
    if (!PreparaStampaDocumento(chiave)) return false;
    const std::string nome = TDC::ComponiNomeDocumento(
        chiave.Tipologia, chiave.Numero, chiave.Modificatore, chiave.Denominazione, chiave.Data);
    // A cancelled dialog skips this document only.
    if (stampa_->EsportaReport) stampa_->EsportaReport(modo, nome);
    return true;
}

// Common route of the entry points. The panel is chosen before FormShow, because TabsChange loads
// the print formats only when the print panel is not hidden.
int TFormListaDocumenti::Mostra(TPanel* pannello) {
    for (TPanel* p : {PnlAllineaPulsanti, PnlStampaMultipla, PnlFE}) p->setVisible(p == pannello);
    // Loaded before the window runs, so that a run without a screen lists the documents too.
    if (!mostrata_) FormShow();
    return ShowModal(*this);
}

// Shared by both copies: a null testata adds rows to an existing document, while a given one means
// a new document, whose row table is emptied first. False means that the list was not confirmed or
// that the copy failed, and a failure has already been reported.
bool TFormListaDocumenti::Importa(TDataSet* testata, TDataSet& righe,
                                  std::vector<TChiaveDocumento>* chiavi) {
    if (Mostra(PnlAllineaPulsanti) != mrOk) return false;
    // A cancelled aggregation dialog does not stop the copy: the rows come distinct, without
    // references and with their text rows.
    const TSceltaAggregazione scelta =
        ScegliAggregazione().value_or(TSceltaAggregazione{-1, false, false});
    ModalitaAggregazione = scelta.Modalita;
    RiportaRiferimenti = scelta.Riferimenti;
    IgnoraDescrittive = scelta.IgnoraDescrittive;
    try {
        if (testata) {
            // A new document from documents: its rows are the copied ones only.
            if (!righe.Active()) righe.Open();
            // Only a TvekMemTable can be emptied this way; another kind of data set keeps its
            // rows.
            if (auto* m = dynamic_cast<TvekMemTable*>(&righe)) m->EmptyTable();
        }
        const std::string riferimenti = ImportaSelezionati(archivio_, Elenco(), ArchivioCorrente(),
                                                           righe, testata, scelta, chiavi);
        // The references can go into the comment only when there is a header to hold it, so
        // ImportaRighe drops the text.
        if (RiferimentiInCommento && testata) AggiungiRiferimentiCommento(*testata, riferimenti);
    } catch (const std::exception& e) {
        ReportCaught(e, "Problema nella copia delle righe dai documenti.", "ImportaSelezionati", 1);
        return false;
    }
    return true;
}

bool TFormListaDocumenti::ImportaRighe(TDataSet& righe, std::vector<TChiaveDocumento>* chiavi) {
    return Importa(nullptr, righe, chiavi);
}

bool TFormListaDocumenti::ImportaDocumenti(TDataSet& testata, TDataSet& righe,
                                           std::vector<TChiaveDocumento>* chiavi) {
    return Importa(&testata, righe, chiavi);
}

bool TFormListaDocumenti::StampaMultipla(const TStampaDocumenti* stampa) {
    // The pointer is kept, not copied, so the object must live as long as the window is in use.
    // Null is accepted: the list opens with the default format, and printing then reports that it
    // is not available.
    stampa_ = stampa;
    CaricaFormatiStampa();
    return Mostra(PnlStampaMultipla) == mrOk;
}

bool TFormListaDocumenti::InviaFattureElettroniche() {
    return Mostra(PnlFE) == mrOk;
}

bool TFormListaDocumenti::SelezionaDocumenti(bool obbligatoria) {
    SelezioneObbligatoria = obbligatoria;
    // The menu offers the references in the comment, which has no meaning when no document
    // receives the selection.
    BtnConfermaDD->setEnabled(false);
    return Mostra(PnlAllineaPulsanti) == mrOk;
}

// The two columns go after the existing ones, so Selezione stays column 0 and keeps its click
// behaviour.
bool TFormListaDocumenti::SelezionaDocumentiSistemaTS() {
    std::vector<TDataSetModel::Column> colonne = Model->Columns();
    colonne.push_back({"OpposizioneTS", "Opp.", 36});
    colonne.push_back({"PagamentoTracciatoTS", "Tracciato", 64});
    Model->SetColumns(std::move(colonne));
    return SelezionaDocumenti(false);
}

// The result tells that the list was confirmed, not that anything was produced: a refusal, a
// cancelled file dialog or a reported error still gives true.
bool TFormListaDocumenti::GeneraRiba(bool elettronica) {
    BtnConfermaDD->setEnabled(false);
    if (Mostra(PnlAllineaPulsanti) != mrOk) return false;
    try {
        if (elettronica)
            GeneraRibaElettronica();
        else
            GeneraRibaCartacea();
    } catch (const std::exception& e) {
        ReportCaught(e, "Problema nella generazione delle Ri.Ba.",
                     elettronica ? "GeneraRibaElettronica" : "GeneraRibaCartacea", 1);
    }
    return true;
}

namespace {
// Wraps the archive's lookup as the callable the Ri.Ba. functions expect. It holds a reference, so
// the archive must outlive the callable.
Riba::TTrovaRiba TrovaRiba(TArchivioDocumenti& archivio) {
    return
        [&archivio](int numero, std::string_view modificatore, std::string_view tipologia,
                    int anno) { return archivio.TrovaRiba(numero, modificatore, tipologia, anno); };
}
}  // namespace

// The rows are generated in full before a file name is asked for, so a refused or empty result
// ends with its message and no file is written. Cancelling the dialog ends without one.
void TFormListaDocumenti::GeneraRibaElettronica() {
    std::unique_ptr<TRibaGenerator> g = Riba::GeneratoreSelezionati(archivio_.Dc(), Elenco());
    const TEsitoRiba esito = Riba::GeneraTracciato(*g, archivio_.Dc(), TrovaRiba(archivio_));
    if (!esito.Ok()) {
        Riba::MostraRifiuto(esito);
        return;
    }
    if (esito.Righe.empty()) {
        MsgErrorTitled("MsgErr.NoRowForRiba",
                       "Non è stata prodotta alcuna riga per il tracciato RI.BA.",
                       "Operazione non eseguita");
        return;
    }
    FileDialogRequest richiesta;
    richiesta.filter = "File di testo (*.txt)|*.TXT|Tutti i file (*.*)|*.*";
    richiesta.defaultExt = "TXT";
    const std::optional<std::string> scelto = Ui().SaveFile(richiesta);
    if (!scelto) return;
    std::string chiave, errore;
    if (!ScriviFileRiba(*scelto, esito.Righe, chiave, errore)) {
        const TMessageParams parametri{*scelto};
        MsgErrorFull(chiave, kRibaErroreScrittura, "Operazione non eseguita", &parametri);
        return;
    }
    MsgInfoTitled("MsgInfo.RibaOK", "Tracciato RI.BA. generato con successo.",
                  "Operazione conclusa");
}

void TFormListaDocumenti::GeneraRibaCartacea() {
    TDC& dc = archivio_.Dc();
    std::unique_ptr<TRibaGenerator> g = Riba::GeneratoreSelezionati(dc, Elenco());
    // A cancelled or refused run shows no preview: the print tables would be an older run's.
    if (!Riba::PreparaStampa(*g, dc, TrovaRiba(archivio_))) return;
    QPointer<TFormAnteprimaStampa> anteprima = AnteprimaStampa::CreateDefault();
    if (anteprima.isNull()) return;
    // The report is given pointers to these local cursors. The preview is therefore deleted before
    // the function ends, on the normal path and in the handler alike, so it never outlives them.
    TfrDataSetCursor debitori(dc.TabellaRibaDebitore);
    TfrDataSetCursor creditore(dc.TabellaRibaCreditore);
    anteprima->Report.RegisterDataset("SourceRibaDebitore", &debitori);
    anteprima->Report.RegisterDataset("SourceRibaCreditore", &creditore);
    try {
        anteprima->Report.LoadFromFile(PathJoin(SharedSubDir("Default"), "Riba Cartaceo.frf"));
        anteprima->Report.PrepareReport();
        anteprima->ShowPreparedReport();
        ShowModal(*anteprima);
    } catch (...) {
        // Deleted here before the exception goes on to GeneraRiba, which reports it.
        delete anteprima.data();
        throw;
    }
    delete anteprima.data();
}

namespace ListaDocumenti {

namespace {
// Creates the window, runs one action on it and deletes it. The result is taken before the
// deletion; the QPointer makes that deletion harmless if the window is already gone. A window that
// cannot be created gives false, the same as a cancelled one.
template <class Azione>
bool Esegui(QWidget* owner, TArchivioDocumenti& archivio, Azione azione) {
    QPointer<TFormListaDocumenti> form = SafeCreateForm<TFormListaDocumenti>(archivio, owner);
    if (!form) return false;
    const bool esito = azione(*form);
    delete form.data();
    return esito;
}
}  // namespace

bool ImportaRighe(QWidget* owner, TArchivioDocumenti& archivio, TDataSet& righe,
                  std::vector<TChiaveDocumento>* chiavi) {
    return Esegui(owner, archivio,
                  [&](TFormListaDocumenti& f) { return f.ImportaRighe(righe, chiavi); });
}
bool ImportaDocumenti(QWidget* owner, TArchivioDocumenti& archivio, TDataSet& testata,
                      TDataSet& righe, std::vector<TChiaveDocumento>* chiavi) {
    return Esegui(owner, archivio, [&](TFormListaDocumenti& f) {
        return f.ImportaDocumenti(testata, righe, chiavi);
    });
}
// The window is deleted before this returns, so `stampa` has to live only as long as the call.
bool StampaMultipla(QWidget* owner, TArchivioDocumenti& archivio, const TStampaDocumenti* stampa) {
    return Esegui(owner, archivio,
                  [stampa](TFormListaDocumenti& f) { return f.StampaMultipla(stampa); });
}
bool InviaFattureElettroniche(QWidget* owner, TArchivioDocumenti& archivio) {
    return Esegui(owner, archivio,
                  [](TFormListaDocumenti& f) { return f.InviaFattureElettroniche(); });
}
bool SelezionaDocumenti(QWidget* owner, TArchivioDocumenti& archivio, bool obbligatoria) {
    return Esegui(owner, archivio,
                  [&](TFormListaDocumenti& f) { return f.SelezionaDocumenti(obbligatoria); });
}
bool SelezionaDocumentiSistemaTS(QWidget* owner, TArchivioDocumenti& archivio) {
    return Esegui(owner, archivio,
                  [&](TFormListaDocumenti& f) { return f.SelezionaDocumentiSistemaTS(); });
}
bool GeneraRiba(QWidget* owner, TArchivioDocumenti& archivio, bool elettronica) {
    return Esegui(owner, archivio,
                  [&](TFormListaDocumenti& f) { return f.GeneraRiba(elettronica); });
}

TImportaRighe ImportatoreRighe(QWidget* owner, TArchivioDocumenti& archivio) {
    // The callable may run after the owner window has been destroyed; the QPointer then passes a
    // null owner instead of a dangling one. The archive is held by plain reference and must still
    // exist.
    QPointer<QWidget> finestra = owner;
    return [finestra, &archivio](TDataSet& righe) -> std::optional<std::vector<TChiaveDocumento>> {
        std::vector<TChiaveDocumento> chiavi;
        // None means that the list was cancelled or the copy failed; otherwise the caller receives
        // the keys collected by the copy.
        if (!ImportaRighe(finestra, archivio, righe, &chiavi)) return std::nullopt;
        return chiavi;
    };
}

}  // namespace ListaDocumenti
