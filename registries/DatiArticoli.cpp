/*
 * Shows and edits the items of one price list at a time, in a window that also serves as a modal
 * item picker. The lists table is the master: moving it to a list makes the items table show that
 * list's items, and the import, the copy and the list combo all work by moving it. MostraRecord
 * then brings the editors back in step with the current record, which is why sorting, printing,
 * copying and export end with it. The constructor builds the controls from tables of rows and
 * binds them by name; AllaVisualizzazione fills the lists, and AllaChiusura frees the docked
 * panels.
 */
#include "registries/DatiArticoli.h"

#include <memory>

#include <QBoxLayout>
#include <vector>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTreeWidget>

#include "Support/AnteprimaStampa.h"
#include "Support/Aspetto.h"
#include "Support/Binding.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/EtichetteStato.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "Support/ModalForm.h"
#include "Support/Rounding.h"
#include "Support/Settings.h"
#include "Support/StringHelpers.h"
#include "Support/SupportDB.h"
#include "datastore/AggiornaTabelle.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/engine/MemTable.h"
#include "documents/Arrotonda.h"
#include "documents/NatureIva.h"
#include "documents/wizard/CalcolaSconto.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/report/DataSetCursor.h"
#include "platform/ui/UiService.h"
#include "registries/CampiAggiuntivi.h"
#include "registries/CampiRegistro.h"
#include "registries/TabelleMinori.h"
#include "reports/CsvForms.h"

namespace {

// Each entry gives the editor's name, its factory, the parent it stands in and its label. The
// constructor looks the editors up by these names, so a name changed here must change there too,
// or the window fails to build.
const TCampoPagina kCampiSinistra[] = {
    {"EditS_Nome", &CreaControllo<TEdit>, "ColSinistra", "Nome Articolo"},
    {"EditS_Descrizione", &CreaControllo<TMemo>, "ColSinistra", "Descrizione Articolo"},
    {"EditB_Descrittivo", &CreaControllo<TCheckBox>, "ColSinistra", "Descrittivo"},
    {"EditS_Misura", &CreaControllo<TComboBox>, "ColSinistra", "Unità di misura"},
    {"EditS_Prezzo", &CreaControllo<TRxCalcEdit>, "ColSinistra", "Prezzo"},
    {"EditS_Sconto", &CreaControllo<TRxCalcEdit>, "ColSinistra", "Sconto"},
};
// EditIvaPresets is only a shortcut: choosing an entry puts its code into EditS_CodiceIva, and the
// lookup by code fills the rest.
const TCampoPagina kCampiDestra[] = {
    {"EditIvaPresets", &CreaControllo<TComboBox>, "ColDestra", "Aliquote Iva Predefinite"},
    {"EditS_CodiceIva", &CreaControllo<TComboBox>, "ColDestra", "Codice Iva"},
    {"EditS_IVA", &CreaControllo<TRxCalcEdit>, "ColDestra", "Aliquota Iva"},
    {"EditS_DicituraIva", &CreaControllo<TEdit>, "ColDestra", "Dicitura aliquota Iva"},
    {"EditB_Ivato", &CreaControllo<TCheckBox>, "ColDestra", "Prezzo già ivato (Scorpora)"},
    {"EditB_NoContributi", &CreaControllo<TCheckBox>, "ColDestra", "Non sogg. a contributi"},
    {"EditB_NoRitenuta", &CreaControllo<TCheckBox>, "ColDestra", "Non sogg. a ritenuta"},
    {"EditB_NoRitenutaEnasarco", &CreaControllo<TCheckBox>, "ColDestra",
     "Non sogg. a rit. Enasarco"},
};
const TCampoPagina kCampiFe[] = {
    {"EditKS_Natura", &CreaControllo<TComboBox>, "Panel4", "Natura"},
    {"EditKS_EsigibilitaIva", &CreaControllo<TComboBox>, "Panel4", "Esigibilità"},
    {"EditKS_TipoSpesa", &CreaControllo<TComboBox>, "Panel4", "Tipo spesa"},
    {"EditS_FlagTipoSpesa", &CreaControllo<TComboBox>, "Panel4", "Flag spesa"},
};
const TCampoPagina kCampiMagazzino[] = {
    {"EditS_Giacenza", &CreaControllo<TEdit>, "PageMagazzino", "Giacenza"},
};

// Trailing blanks as the health-expense list has them.
const char* const kTipoSpesa[] = {
    "",
    "TK - Ticket",
    "FC - Farmaco, anche omeopatico. ",
    "FV - Farmaco per uso veterinario ",
    "AD - Acquisto o affitto di dispositivo medico CE ",
    "AS - Spese sanitarie relative ad ECG, spirometria,...",
    "SR - Spese prestazioni assistenza specialistica ambulatoriale ",
    "SV - Spese veterinarie ",
    "CT - Cure Termali  ",
    "PI - Protesica e integrativa  ",
    "IC - Intervento di chirurgia estetica ambulatoriale o ospedaliero   ",
    "SP - Prestazioni Sanitarie",
    "AA - Altre spese"};

// The array's length is deduced, so an entry added to the table appears without any count to
// maintain.
template <std::size_t N>
void Riempi(QComboBox* combo, const char* const (&voci)[N]) {
    combo->clear();
    for (const char* v : voci) combo->addItem(Q(v));
}

// The page rows: the item's editors in two columns with the four electronic-invoice and
// health-expense combos below the VAT data, the links page and the stock page.
std::vector<TComponentRow> Righe() {
    // Containers are listed before the rows that name them as parent; keep that order when adding
    // a page or a panel.
    std::vector<TComponentRow> r;
    r.push_back({.name = "Pages", .make = &CreaControllo<TPageControl>, .stretch = 1});
    r.push_back({.name = "PageArticolo",
                 .make = &CreaControllo<TTabSheet>,
                 .parent = "Pages",
                 .layout = TLayout::Row});
    r.push_back({.name = "PageCollegamenti",
                 .make = &CreaControllo<TTabSheet>,
                 .parent = "Pages",
                 .layout = TLayout::Column});
    r.push_back({.name = "PageMagazzino",
                 .make = &CreaControllo<TTabSheet>,
                 .parent = "Pages",
                 .layout = TLayout::Column});
    // Equal stretch gives the two columns equal shares of the page's spare width.
    for (const char* colonna : {"ColSinistra", "ColDestra"})
        r.push_back({.name = colonna,
                     .make = &CreaControllo<QWidget>,
                     .parent = "PageArticolo",
                     .layout = TLayout::Column,
                     .stretch = 1});
    AggiungiCampi(r, kCampiSinistra);
    AggiungiCampi(r, kCampiDestra);
    r.push_back({.name = "Panel4",
                 .make = &CreaControllo<TPanel>,
                 .parent = "ColDestra",
                 .layout = TLayout::Column});
    AggiungiCampi(r, kCampiFe);
    r.push_back({.name = "BarraPulsanteCollegamenti",
                 .make = &CreaControllo<TPanel>,
                 .parent = "PageCollegamenti",
                 .layout = TLayout::Row});
    r.push_back({.name = "BtnAggiungiCollegamento",
                 .make = &CreaControllo<TSpeedButton>,
                 .parent = "BarraPulsanteCollegamenti",
                 .caption = "Aggiungi",
                 .hint = "Collega un file all'articolo",
                 .picture = "BtnSomma"});
    r.push_back({.name = "BtnEliminaCollegamento",
                 .make = &CreaControllo<TSpeedButton>,
                 .parent = "BarraPulsanteCollegamenti",
                 .caption = "Elimina",
                 .hint = "Elimina il collegamento selezionato",
                 .picture = "BtnSottrai"});
    r.push_back({.name = "BtnSceltaIcone",
                 .make = &CreaControllo<TSpeedButton>,
                 .parent = "BarraPulsanteCollegamenti",
                 .caption = "Visualizza",
                 .hint = "Sceglie come mostrare i file collegati"});
    // A row with no name and no control only takes up free space: it keeps the buttons together at
    // the start of the bar.
    r.push_back({.parent = "BarraPulsanteCollegamenti", .stretch = 1});
    r.push_back({.name = "ElencoCollegamenti",
                 .make = &CreaControllo<TListView>,
                 .parent = "PageCollegamenti",
                 .stretch = 1});
    AggiungiCampi(r, kCampiMagazzino);
    // Takes the height left over, so that the stock row stays at the top of the page.
    r.push_back({.parent = "PageMagazzino", .stretch = 1});
    // The buttons beside their editors.
    for (const char* campo : {"Nome", "Descrizione", "CodiceIva", "DicituraIva"})
        r.push_back({.name = std::string("BtnSrc_") + campo,
                     .make = &CreaControllo<TSpeedButton>,
                     .parent = std::string("PnlEditS_") + campo,
                     .caption = "Cerca",
                     .picture = "IcoLente"});
    // The caption is more than decoration: it holds the kind of discount. "%" means a percentage
    // and any other text an amount; Modifica, ImpostaFormatoSconto and the discount calculator all
    // read it from here.
    r.push_back({.name = "BtnTipoSconto",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlEditS_Sconto",
                 .caption = "%"});
    r.push_back({.name = "BtnGestioneIva",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlEditIvaPresets",
                 .caption = "...",
                 .hint = "Permette di gestire le aliquote IVA"});
    return r;
}

// The tool bar's own rows: the list shown and the custom-field buttons.
std::vector<TComponentRow> RigheBarra() {
    // These rows are kept apart from Righe because they are built into a container of their own,
    // which the constructor inserts into the base window's tool bar.
    std::vector<TComponentRow> r;
    r.push_back({.name = "PnlListino", .make = &CreaControllo<TPanel>, .layout = TLayout::Row});
    r.push_back({.name = "LblListino",
                 .make = &CreaControllo<TLabel>,
                 .parent = "PnlListino",
                 .caption = "Listino"});
    r.push_back(
        {.name = "EditS_Listino", .make = &CreaControllo<TComboBox>, .parent = "PnlListino"});
    r.push_back({.name = "BtnSempreAggiuntivi",
                 .make = &CreaControllo<TSpeedButton>,
                 .caption = "Opzioni",
                 .hint = "Opzioni dei campi aggiuntivi"});
    r.push_back({.name = "BtnCampiAggiuntivi",
                 .make = &CreaControllo<TSpeedButton>,
                 .caption = "Campi aggiuntivi",
                 .hint = "Definisce i campi aggiuntivi degli articoli"});
    r.push_back({.name = "BtnVisualizzaAggiuntivi",
                 .make = &CreaControllo<TSpeedButton>,
                 .caption = "Mostra aggiuntivi",
                 .hint = "Mostra o nasconde i campi aggiuntivi",
                 .picture = "BtnVisAggiuntivi"});
    return r;
}

// The entry is a child of the owner, which deletes it; the object name lets it be found by design
// name like the other controls.
TMenuItem* Voce(QObject* owner, const char* nome, const char* testo) {
    auto* v = new TMenuItem(owner);
    v->setObjectName(nome);
    v->setText(Q(testo));
    return v;
}

// QMenu::clear deletes only the actions the menu itself owns, so entries owned by another object
// would pile up at each refill. They are noted before the clearing and deleted after it. No entry
// may be owned by the submenu itself, since clear would already have deleted it.
void SvuotaSottomenu(TMenuItem* voce) {
    QMenu* sub = voce->SubItems();
    const QList<QAction*> vecchie = sub->actions();
    sub->clear();
    for (QAction* a : vecchie) delete a;
}

// The temporary tables of the list operations: the items table's fields, no index.
std::unique_ptr<TvekMemTable> TabellaComeArticoli(TDataSet& articoli) {
    // Returned already open, ready for Append. The stock export does not use this helper, because
    // it has to add a field before its table is created and opened.
    std::unique_ptr<TvekMemTable> t = CreateTableLike(articoli);
    t->Open();
    return t;
}

}  // namespace

// The order matters: rows are built first, then the members are bound to them, then the controls
// are set up and connected, and only at the end are the base window's Costruisci and the links
// list run, when the controls they may need exist.
TFormDatiArticoli::TFormDatiArticoli(TDC& dc, QWidget* owner) : TFormTabellaBase(owner), dc_(dc) {
    setObjectName("FormDatiArticoli");
    BuildComponents(*PnlCampi, Righe(), TLayout::None);
    {
        // The list choice and the custom-field button stand before the tool bar's free space.
        auto* barra = new QWidget(this);
        BuildComponents(*barra, RigheBarra(), TLayout::Row);
        barra->layout()->setContentsMargins(0, 0, 0, 0);
        // The new widget goes in front of the bar's last item: with 5 items it is inserted at
        // index 4. The cast is unchecked, so the bar must keep a box layout.
        auto* riga = static_cast<QBoxLayout*>(BarraPulsanti->layout());
        riga->insertWidget(riga->count() - 1, barra);
    }
// The member's name is also the design name: ZV_CONTROLLO(TEdit, EditS_Nome) becomes EditS_Nome =
// Controllo<TEdit>(*this, "EditS_Nome"). A control that is missing from the rows raises an
// exception here instead of leaving a null pointer for later.
#define ZV_CONTROLLO(tipo, nome) nome = Controllo<tipo>(*this, #nome)
    ZV_CONTROLLO(TPageControl, Pages);
    ZV_CONTROLLO(TTabSheet, PageArticolo);
    ZV_CONTROLLO(TTabSheet, PageCollegamenti);
    ZV_CONTROLLO(TTabSheet, PageMagazzino);
    ZV_CONTROLLO(TEdit, EditS_Nome);
    ZV_CONTROLLO(TMemo, EditS_Descrizione);
    ZV_CONTROLLO(TCheckBox, EditB_Descrittivo);
    ZV_CONTROLLO(TComboBox, EditS_Misura);
    ZV_CONTROLLO(TRxCalcEdit, EditS_Prezzo);
    ZV_CONTROLLO(TRxCalcEdit, EditS_Sconto);
    ZV_CONTROLLO(TBitBtn, BtnTipoSconto);
    ZV_CONTROLLO(TComboBox, EditIvaPresets);
    ZV_CONTROLLO(TBitBtn, BtnGestioneIva);
    ZV_CONTROLLO(TComboBox, EditS_CodiceIva);
    ZV_CONTROLLO(TRxCalcEdit, EditS_IVA);
    ZV_CONTROLLO(TEdit, EditS_DicituraIva);
    ZV_CONTROLLO(TCheckBox, EditB_Ivato);
    ZV_CONTROLLO(TCheckBox, EditB_NoContributi);
    ZV_CONTROLLO(TCheckBox, EditB_NoRitenuta);
    ZV_CONTROLLO(TCheckBox, EditB_NoRitenutaEnasarco);
    ZV_CONTROLLO(TComboBox, EditKS_Natura);
    ZV_CONTROLLO(TComboBox, EditKS_EsigibilitaIva);
    ZV_CONTROLLO(TComboBox, EditKS_TipoSpesa);
    ZV_CONTROLLO(TComboBox, EditS_FlagTipoSpesa);
    ZV_CONTROLLO(TEdit, EditS_Giacenza);
    ZV_CONTROLLO(TComboBox, EditS_Listino);
    ZV_CONTROLLO(TSpeedButton, BtnCampiAggiuntivi);
    ZV_CONTROLLO(TSpeedButton, BtnVisualizzaAggiuntivi);
    ZV_CONTROLLO(TSpeedButton, BtnSempreAggiuntivi);
    ZV_CONTROLLO(TPanel, BarraPulsanteCollegamenti);
    ZV_CONTROLLO(TSpeedButton, BtnAggiungiCollegamento);
    ZV_CONTROLLO(TSpeedButton, BtnEliminaCollegamento);
    ZV_CONTROLLO(TSpeedButton, BtnSceltaIcone);
#undef ZV_CONTROLLO
    // The custom fields' grid and fill-in panel, between the items grid and the editors.
    PnlAggiuntivi = new QWidget(PnlLavoro);
    PnlAggiuntivi->setObjectName("PnlAggiuntivi");
    auto* righeAggiuntivi = new QHBoxLayout(PnlAggiuntivi);
    righeAggiuntivi->setContentsMargins(0, 0, 0, 0);
    PnlGrigliaAggiuntivi = new QWidget(PnlAggiuntivi);
    PnlGrigliaAggiuntivi->setObjectName("PnlGrigliaAggiuntivi");
    PnlCompilaAggiuntivi = new QWidget(PnlAggiuntivi);
    PnlCompilaAggiuntivi->setObjectName("PnlCompilaAggiuntivi");
    righeAggiuntivi->addWidget(PnlGrigliaAggiuntivi, 1);
    righeAggiuntivi->addWidget(PnlCompilaAggiuntivi, 1);
    auto* lavoro = static_cast<QBoxLayout*>(PnlLavoro->layout());
    // Inserting at the position of PnlCampi pushes the editors down by one place and leaves
    // whatever precedes them where it was.
    lavoro->insertWidget(lavoro->indexOf(PnlCampi), PnlAggiuntivi);
    // Stays hidden until MostraAggiuntivi(true), by the button or by the remembered choice.
    PnlAggiuntivi->setVisible(false);
    // The order of these three calls is the order of the tabs.
    PageArticolo->AddTo(*Pages, Q("Dati articolo"));
    PageCollegamenti->AddTo(*Pages, Q("Collegamenti"));
    PageMagazzino->AddTo(*Pages, Q("Magazzino"));
    EditS_Descrizione->setMaximumHeight(64);
    // Tab moves on, as in every other field: a tab typed into a description would be printed.
    EditS_Descrizione->setTabChangesFocus(true);
    // Free text is accepted, but NoInsert keeps pressing Enter from adding it to the list of
    // units.
    EditS_Misura->setEditable(true);
    EditS_Misura->setInsertPolicy(QComboBox::NoInsert);
    // Must come before the connection to lineEdit() below: a combo box has a line edit only while
    // it is editable, and MostraRecord relies on it as well.
    EditS_CodiceIva->setEditable(true);
    EditS_CodiceIva->setInsertPolicy(QComboBox::NoInsert);
    // These three are results, not input: rate and wording follow from the VAT code, and the stock
    // comes from the warehouse table.
    EditS_IVA->setEnabled(false);
    EditS_DicituraIva->setEnabled(false);
    EditS_Giacenza->setEnabled(false);
    EditKS_Natura->clear();
    AggiungiVoci(*EditKS_Natura, VociNaturaIva());
    EditKS_EsigibilitaIva->clear();
    AggiungiVoci(*EditKS_EsigibilitaIva, VociEsigibilitaIva());
    Riempi(EditKS_TipoSpesa, kTipoSpesa);
    RiempiCombo(EditS_FlagTipoSpesa, {"", "1", "2"});
    EditS_Listino->setMinimumWidth(140);

    // One menu for the discount: two entries choose its kind, the third computes it and may change
    // the kind as well.
    MenuSconto = new TRxPopupMenu(this);
    MenuSconto->setObjectName("MenuSconto");
    PopScontoPercentuale = Voce(this, "PopScontoPercentuale", "Sconto percentuale");
    PopScontoImporto = Voce(this, "PopScontoImporto", "Sconto importo");
    PopCalcoloSconto = Voce(this, "PopCalcoloSconto", "Calcola sconto cumulativo");
    MenuSconto->addAction(PopScontoPercentuale);
    MenuSconto->addAction(PopScontoImporto);
    MenuSconto->addSeparator();
    MenuSconto->addAction(PopCalcoloSconto);
    BtnTipoSconto->setMenu(MenuSconto);
    connect(PopScontoPercentuale, &QAction::triggered, this,
            [this] { PopScontoPercentualeClick(); });
    connect(PopScontoImporto, &QAction::triggered, this, [this] { PopScontoImportoClick(); });
    connect(PopCalcoloSconto, &QAction::triggered, this, [this] { PopCalcoloScontoClick(); });

    PopupImportaTabella->addSeparator();
    // This submenu and the one of PopEsportaInAltroListino get their entries in RiempiMenuListini,
    // one for each price list, when the window is shown.
    PopImportaAltroListino = Voce(this, "PopImportaAltroListino", "Importa da altro listino");
    PopImportaAltroListino->SubItems();
    PopupImportaTabella->addAction(PopImportaAltroListino);
    PopupEsportaTabella->addSeparator();
    PopEsportazioneGiacenze = Voce(this, "PopEsportazioneGiacenze", "Esportazione giacenze");
    PopupEsportaTabella->addAction(PopEsportazioneGiacenze);
    connect(PopEsportazioneGiacenze, &QAction::triggered, this,
            [this] { PopEsportazioneGiacenzeClick(); });
    PopContestualeGriglia = new TRxPopupMenu(this);
    PopContestualeGriglia->setObjectName("PopContestualeGriglia");
    PopEsportaInAltroListino = Voce(this, "PopEsportaInAltroListino", "Copia in altro listino");
    PopEsportaInAltroListino->SubItems();
    PopContestualeGriglia->addAction(PopEsportaInAltroListino);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as the grid, Qt gives the position in viewport coordinates. Mapping
    // it from the grid itself would shift the menu by the size of the headers.
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopContestualeGriglia->popup(Grid->viewport()->mapToGlobal(p));
    });

    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { GridDblClick(); });
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int colonna) { GridTitleClick(colonna); });
    // activated is emitted only for a choice by the user. MostraRecord sets the index of this box
    // from code, and with currentIndexChanged that would lead back into EditS_ListinoChange and so
    // into MostraRecord again.
    connect(EditS_Listino, &QComboBox::activated, this, [this] { EditS_ListinoChange(); });
    // The code is looked up once it is chosen or the field is left, not at each keystroke.
    connect(EditS_CodiceIva, &QComboBox::activated, this, [this] { EditS_CodiceIvaChange(); });
    connect(EditS_CodiceIva->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the field is left untouched, so only typed text leads to
        // a lookup. The flag is cleared before the call because the error box takes the focus
        // away, which can emit the signal a second time for the same text.
        if (!EditS_CodiceIva->lineEdit()->isModified()) return;
        EditS_CodiceIva->lineEdit()->setModified(false);
        EditS_CodiceIvaChange();
    });
    connect(EditIvaPresets, &QComboBox::activated, this, [this] { EditIvaPresetsChange(); });
    // clicked does not fire for setChecked, so loading a record does not pass through this
    // handler; MostraRecord calls AggiornaDescrittivo itself.
    connect(EditB_Descrittivo, &QCheckBox::clicked, this, [this] { EditB_DescrittivoClick(); });
    connect(BtnGestioneIva, &QPushButton::clicked, this, [this] { BtnGestioneIvaClick(); });
    connect(BtnCampiAggiuntivi, &QToolButton::clicked, this, [this] { BtnCampiAggiuntiviClick(); });
    // A checkable button has already changed state when clicked is emitted, so the handler reads
    // the new state and applies it.
    BtnVisualizzaAggiuntivi->setCheckable(true);
    connect(BtnVisualizzaAggiuntivi, &QToolButton::clicked, this,
            [this] { BtnVisualizzaAggiuntiviClick(); });
    auto* popupAggiuntivi = new TRxPopupMenu(this);
    popupAggiuntivi->setObjectName("PopupAggiuntivi");
    // A remembered option, unlike the button beside it, which shows or hides the fields for the
    // moment only.
    PopSempreAggiuntivi = Voce(this, "PopSempreAggiuntivi", "Mostra sempre campi aggiuntivi");
    PopSempreAggiuntivi->setCheckable(true);
    popupAggiuntivi->addAction(PopSempreAggiuntivi);
    connect(PopSempreAggiuntivi, &QAction::triggered, this, [this] { PopSempreAggiuntiviClick(); });
    BtnSempreAggiuntivi->setMenu(popupAggiuntivi);
    BtnSempreAggiuntivi->setPopupMode(QToolButton::InstantPopup);

    // The links page: add (as a link or a copy), delete, list style.
    auto* popupCollegamento = new TRxPopupMenu(this);
    popupCollegamento->setObjectName("PopupCollegamento");
    PopCreaCollegamento = Voce(this, "PopCreaCollegamento", "Crea collegamento al file");
    PopDuplicaFile = Voce(this, "PopDuplicaFile", "Copia il file");
    popupCollegamento->addAction(PopCreaCollegamento);
    popupCollegamento->addAction(PopDuplicaFile);
    connect(PopCreaCollegamento, &QAction::triggered, this, [this] { PopCreaCollegamentoClick(); });
    connect(PopDuplicaFile, &QAction::triggered, this, [this] { PopDuplicaFileClick(); });
    BtnAggiungiCollegamento->setMenu(popupCollegamento);
    BtnAggiungiCollegamento->setPopupMode(QToolButton::InstantPopup);
    connect(BtnEliminaCollegamento, &QToolButton::clicked, this,
            [this] { BtnEliminaCollegamentoClick(); });
    // The entries are told apart by position alone, so these assignments must follow the order in
    // which the function returns them.
    const auto voci = AgganciaVisualizzaCollegamenti(BtnSceltaIcone);
    PopVisLista = voci[0];
    PopVisIcone = voci[1];
    PopVisIconePiccole = voci[2];
    PopVisDettagli = voci[3];
    // Connected after the pages were added: a tab widget also signals a change of page when it
    // gets its first tab, and at that point the links list is not yet set up.
    connect(Pages, &QTabWidget::currentChanged, this, [this] { PagesChange(); });
    Costruisci();
    // ElencoCollegamenti is not bound with the other controls above; it is used only after this
    // call has handed the list to the base window.
    AgganciaCollegamenti(Controllo<TListView>(*this, "ElencoCollegamenti"), "Articoli", "Nome");
    ElencoCollegamenti->setHeaderLabels({Q("Nome")});
    // GridTitleClick turns the index of a clicked header into a field by way of the model's
    // columns, so the columns may be reordered here without touching the sort.
    ImpostaColonne(*this, {{"Nome", ""}, {"Descrizione", ""}, {"Misura", ""}, {"Prezzo", ""}});
    resize(820, 640);
}

TFormDatiArticoli::~TFormDatiArticoli() = default;

TDataSet* TFormDatiArticoli::Tabella() {
    return &dc_.TabellaArticoli;
}

// Read from the lists table and not from the combo box, so it names the list whose items are
// really shown. It is empty when the table is closed or has no records.
std::string TFormDatiArticoli::ListinoCorrente() {
    TDataSet& l = dc_.TabellaListini;
    return l.Active() && !l.IsEmpty() ? l.FieldByName("Listino")->AsString() : std::string();
}

// An item's name must be unique within its list, not across lists. If list "Base" holds "Vite" and
// "Dado", renaming "Dado" to "Vite" is refused there, while a "Vite" in another list does not
// matter. A tipo of 2 skips the check. On refusal the reason is written to LabelInfo and the
// result is false.
bool TFormDatiArticoli::ModificaConsentita(unsigned char tipo) {
    if (tipo == 2) return true;
    TDataSet& t = dc_.TabellaArticoli;
    const std::string nome = S(EditS_Nome->text());
    // With tipo 1 the current record would be found as its own duplicate, so an unchanged name
    // passes before the search.
    if (tipo == 1 && t.Active() && !t.IsEmpty() && t.FieldByName("Nome")->AsString() == nome)
        return true;
    if (!LocateFields(t, "Listino;Nome", {Variant(S(EditS_Listino->currentText())), Variant(nome)},
                      2))
        return true;
    SetErrorLabel(LabelInfo,
                  "Esiste già un record con campo 'Nome Articolo' valorizzato a '" + nome + "'");
    return false;
}

// Extends the base operation with the kind of discount, which sits in a button's caption and not
// in an editor, and then makes the written item current again. When the base refuses, nothing more
// happens and the table is left as the base left it.
bool TFormDatiArticoli::Modifica(unsigned char tipo) {
    // Taken before the base call, because the editors may show another record once it returns.
    const std::string nome = S(EditS_Nome->text());
    const bool result = TFormTabellaBase::Modifica(tipo);
    if (!result) return result;
    TDataSet& t = dc_.TabellaArticoli;
    const std::vector<Variant> chiave{Variant(ListinoCorrente()), Variant(nome)};
    // The key is list and name together, since the same name can exist in several lists.
    if (LocateFields(t, "Listino;Nome", chiave, 2) && tipo != 2) {
        t.Edit();
        t.FieldByName("ScontoPercentuale")->SetAsBoolean(S(BtnTipoSconto->text()) == "%");
        t.Post();
        Salva();
    }
    // Posting and saving can leave the table on another record, so the item is searched for once
    // more with the same key.
    if (tipo != 2) LocateFields(t, "Listino;Nome", chiave, 2);
    return result;
}

// The base fills the editors bound to the record; what follows covers what depends on other tables
// or on those editors, so it has to run after it.
void TFormDatiArticoli::MostraRecord() {
    TFormTabellaBase::MostraRecord();
    // An empty list shows no record: the list choice keeps naming the list shown.
    const int indice =
        EditS_Listino->findText(Q(ListinoCorrente()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 when there is no current list or the box does not hold it; the choice is
    // then left as it is.
    if (indice >= 0) EditS_Listino->setCurrentIndex(indice);
    TDataSet& t = dc_.TabellaArticoli;
    // With no record to read, the discount counts as a percentage, so an empty list shows "%".
    const bool percentuale =
        !t.Active() || t.IsEmpty() || t.FieldByName("ScontoPercentuale")->AsBoolean();
    BtnTipoSconto->setText(percentuale ? Q("%") : Q(ImpostazioniGlobali().Valuta));
    // The text now comes from the record, not from typing; without this, just leaving the field
    // could start a lookup.
    EditS_CodiceIva->lineEdit()->setModified(false);
    // Needs the Descrittivo tick of the record just loaded to decide which editors are cleared and
    // disabled.
    AggiornaDescrittivo();
    MostraGiacenza();
}

// The search buttons have no member of their own, so they are found by design name each time; a
// renamed one raises an exception here.
void TFormDatiArticoli::ImpostaPulsanti() {
    TFormTabellaBase::ImpostaPulsanti();
    for (const char* nome :
         {"BtnSrc_Nome", "BtnSrc_Descrizione", "BtnSrc_CodiceIva", "BtnSrc_DicituraIva"})
        SetButtonGlyph(Controllo<QWidget>(*this, nome), "IcoLente", 2);
    SetButtonGlyph(BtnCampiAggiuntivi, "BtnCampiAggiuntivi", 2);
    SetButtonGlyph(BtnVisualizzaAggiuntivi, "BtnVisAggiuntivi", 2);
    SetButtonGlyph(BtnAggiungiCollegamento, "BtnSomma", 2);
    SetButtonGlyph(BtnEliminaCollegamento, "BtnSottrai", 2);
    SetButtonGlyph(BtnSceltaIcone, "BtnSceltaIcone", 2);
}

void TFormDatiArticoli::Inizializza() {
    EditS_Misura->clear();
    for (int i = 0; i < dc_.ElencoUnitaMisura.Count(); ++i)
        EditS_Misura->addItem(Q(dc_.ElencoUnitaMisura[i]));
    // Adding the first entry to an empty combo box selects it, so the first unit would appear as
    // if it had been chosen.
    EditS_Misura->setEditText("");
    for (QComboBox* c : {EditKS_Natura, EditKS_EsigibilitaIva, EditKS_TipoSpesa})
        SetComboDropDownWidth(c, 0, true);
}

// Filling the box from code does not emit activated, so the caller must choose an entry and call
// EditS_ListinoChange itself, as AllaVisualizzazione does.
void TFormDatiArticoli::RiempiListini() {
    EditS_Listino->clear();
    TStringList listini;
    FillListFromField(listini, dc_.TabellaListini, "Listino");
    for (int i = 0; i < listini.Count(); ++i) EditS_Listino->addItem(Q(listini[i]));
}

// Refills both VAT boxes from the same table. The other methods count on a preset reading "code -
// wording": EditIvaPresetsChange cuts it at " - ", and EditS_CodiceIvaChange puts it together
// again to find the entry.
void TFormDatiArticoli::RiempiListeIva() {
    TStringList presets;
    FillListFromFields(presets, dc_.TabellaAliquoteIva, "CodiceIva", "DicituraIva");
    EditIvaPresets->clear();
    // The blank entry lets the user take the VAT data away: its empty code clears the editors.
    EditIvaPresets->addItem("");
    for (int i = 0; i < presets.Count(); ++i) EditIvaPresets->addItem(Q(presets[i]));
    TStringList codici;
    FillListFromField(codici, dc_.TabellaAliquoteIva, "CodiceIva");
    // clear() also wipes the text in the field. It is kept aside and put back at the end, so
    // refreshing the list does not lose the code of the item shown.
    const QString testo = EditS_CodiceIva->currentText();
    EditS_CodiceIva->clear();
    EditS_CodiceIva->addItem("");
    for (int i = 0; i < codici.Count(); ++i) EditS_CodiceIva->addItem(Q(codici[i]));
    EditS_CodiceIva->setEditText(testo);
}

// Both submenus are emptied first, so that lists added, renamed or deleted since the last time are
// reflected and none appears twice. The text of an entry is the list's name and is passed on as it
// stands.
void TFormDatiArticoli::RiempiMenuListini() {
    SvuotaSottomenu(PopImportaAltroListino);
    SvuotaSottomenu(PopEsportaInAltroListino);
    MenuFromTable(this, PopImportaAltroListino, dc_.TabellaListini, "Listino",
                  [this](TMenuItem* v) { PopImportaAltroListinoClick(S(v->text())); });
    MenuFromTable(this, PopEsportaInAltroListino, dc_.TabellaListini, "Listino",
                  [this](TMenuItem* v) { PopEsportaInAltroListinoClick(S(v->text())); });
}

void TFormDatiArticoli::AllaVisualizzazione() {
    // The docked windows exist only outside selection mode, and the null checks keep a second
    // showing from docking them twice.
    if (!ModoSelezione && !GrigliaCampiAggiuntivi && !PannelloCampiAggiuntivi) {
        AgganciaCampiAggiuntivi(PnlGrigliaAggiuntivi, PnlCompilaAggiuntivi);
        MostraAggiuntivi(false);
    }
    Pages->setCurrentWidget(PageArticolo);
    RiempiListini();
    int indice = 0;
    // A requested list that is not found gives -1, which max turns into 0: the picker then opens
    // on the first list.
    if (ModoSelezione)
        indice = std::max(0, EditS_Listino->findText(Q(ListinoSelezione),
                                                     Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (EditS_Listino->count() > 0) EditS_Listino->setCurrentIndex(indice);
    // Setting the index above emits no activated signal, so the move of the lists table and the
    // display of the first record are started by hand.
    EditS_ListinoChange();
    RiempiMenuListini();
    // Runs after the record is shown and still keeps its VAT code, because RiempiListeIva puts the
    // text back.
    RiempiListeIva();
    CaricaStatoAggiuntivi();
}

// Undoes the docking of AllaVisualizzazione. The pointers must go back to null, since they are
// what tells the next showing to create the panels again. In selection mode nothing was docked.
void TFormDatiArticoli::AllaChiusura() {
    if (ModoSelezione) return;
    // Hidden while the two windows still exist, then deleted.
    MostraAggiuntivi(false);
    delete GrigliaCampiAggiuntivi;
    GrigliaCampiAggiuntivi = nullptr;
    delete PannelloCampiAggiuntivi;
    PannelloCampiAggiuntivi = nullptr;
}

// The single place that changes visibility, so the area, the button and the docked windows stay in
// step. setChecked emits no clicked signal and therefore does not call back into the button's
// handler.
void TFormDatiArticoli::MostraAggiuntivi(bool mostra) {
    PnlAggiuntivi->setVisible(mostra);
    BtnVisualizzaAggiuntivi->setChecked(mostra);
    MostraCampiAggiuntivi(mostra);
}

// The setting's name contains the window's object name, here "Aggiuntivi.FormDatiArticoli", so
// renaming the window would lose the stored choice. Without a configuration it counts as off. In
// selection mode the tick is set but nothing is shown, as there are no docked windows.
void TFormDatiArticoli::CaricaStatoAggiuntivi() {
    TConfigurazione* c = GetConfigurazione();
    const bool sempre =
        c != nullptr && c->ReadBool("Status", "Aggiuntivi." + S(objectName()), false);
    PopSempreAggiuntivi->setChecked(sempre);
    if (sempre && !ModoSelezione) MostraAggiuntivi(true);
}

void TFormDatiArticoli::BtnVisualizzaAggiuntiviClick() {
    MostraAggiuntivi(BtnVisualizzaAggiuntivi->isChecked());
}

void TFormDatiArticoli::PopSempreAggiuntiviClick() {
    // The action has already toggled its tick.
    const bool sempre = PopSempreAggiuntivi->isChecked();
    MostraAggiuntivi(sempre);
    // Written under the same name that CaricaStatoAggiuntivi reads. Without a configuration the
    // choice still takes effect, but is not remembered.
    if (TConfigurazione* c = GetConfigurazione())
        c->WriteBool("Status", "Aggiuntivi." + S(objectName()), sempre);
}

void TFormDatiArticoli::PagesChange() {
    AggiornaCollegamenti();
}

void TFormDatiArticoli::PopCreaCollegamentoClick() {
    FileDialogRequest request;
    request.filter = "Tutti i file (*.*)|*.*";
    // A cancelled dialog gives no file name and ends the action without a message.
    if (const std::optional<std::string> file = Ui().OpenFile(request)) {
        if (!CreaCollegamento(*file))
            MsgError("MsgErr.CantCreateShortcut", "Impossibile creare il collegamento al file.");
    }
}

void TFormDatiArticoli::PopDuplicaFileClick() {
    FileDialogRequest request;
    request.filter = "Tutti i file (*.*)|*.*";
    if (const std::optional<std::string> file = Ui().OpenFile(request)) CopiaFileCollegato(*file);
}

void TFormDatiArticoli::BtnEliminaCollegamentoClick() {
    // Nothing happens without a selected entry. The text of column 0 identifies the link to
    // delete.
    QTreeWidgetItem* voce = ElencoCollegamenti ? ElencoCollegamenti->currentItem() : nullptr;
    if (voce) EliminaCollegamento(S(voce->text(0)));
}

void TFormDatiArticoli::RipristinaTabella() {
    TFormTabellaBase::RipristinaTabella();
    // The list link compares on the sort's first field: a table reloaded unsorted would show
    // every list.
    TvekMemTable& t = dc_.TabellaArticoli;
    t.SortOn("Listino;Nome", t.SortOptions);
    // Applies the link to the lists table again on the new order, so that only the current list's
    // items remain visible.
    t.MasterChanged();
}

void TFormDatiArticoli::Stampa() {
    // The preview frees itself when the user closes it.
    QPointer<TFormAnteprimaStampa> anteprima = AnteprimaStampa::CreateDefault();
    if (!anteprima.isNull()) {
        // The template reads the items of the list shown.
        TfrDataSetCursor articoli(dc_.TabellaArticoli);
        // The report runs through the same table the window shows, so the current record is
        // remembered first and restored at the end.
        TKeepPosition qui(dc_.TabellaArticoli);
        // The template refers to its data by this name, so the name must match the one used in the
        // file.
        anteprima->Report.RegisterDataset("ReportArticoli", &articoli);
        try {
            anteprima->Report.LoadFromFile(PathJoin(SharedSubDir("Default"), "Articoli.frf"));
            anteprima->Report.PrepareReport();
            anteprima->ShowPreparedReport();
            ShowModal(*anteprima);
        } catch (const Exception& e) {
            ShowErrorBox(e.Message());
        }
        // Deleted while the cursor registered in its report still exists. If the preview has
        // already freed itself, the QPointer is null and the delete does nothing.
        delete anteprima.data();
        // An empty table has no position to go back to.
        if (!dc_.TabellaArticoli.IsEmpty()) qui.Restore();
    }
    MostraRecord();
}

void TFormDatiArticoli::GridDblClick() {
    // Ends the picker with the result SelezionaArticolo tests for; in the normal window a double
    // click does nothing.
    if (ModoSelezione) done(mrOk);
}

void TFormDatiArticoli::GridTitleClick(int colonna) {
    const std::vector<TDataSetModel::Column>& colonne = Model->Columns();
    // The column index comes from the header, so it is checked before it is used on the model's
    // columns.
    if (colonna < 0 || colonna >= static_cast<int>(colonne.size())) return;
    // Sorted within the list: the list's items stay together.
    TvekMemTable& t = dc_.TabellaArticoli;
    // A click on "Prezzo" sorts on "Listino;Prezzo". The list must stay the first sort field,
    // because the link to the lists table compares on it. The sort options in force are kept.
    t.SortOn("Listino;" + colonne[static_cast<std::size_t>(colonna)].fieldName, t.SortOptions);
    MostraRecord();
}

// Choosing a list moves the lists table, and the items table follows through its link. With an
// empty choice the table stays where it is and only the display is refreshed.
void TFormDatiArticoli::EditS_ListinoChange() {
    const std::string listino = S(EditS_Listino->currentText());
    if (!listino.empty()) LocateField(dc_.TabellaListini, "Listino", listino);
    MostraRecord();
}

// Takes the VAT data from the rates table by code. An empty code clears the editors without a
// message; an unknown one gives a message and then clears them too, so a wrong code is never left
// standing beside an old rate.
void TFormDatiArticoli::EditS_CodiceIvaChange() {
    const std::string codice = S(EditS_CodiceIva->currentText());
    auto azzera = [this] {
        EditS_CodiceIva->setCurrentIndex(-1);
        EditS_CodiceIva->setEditText("");
        EditS_DicituraIva->clear();
        EditS_IVA->SetValue(0);
    };
    if (codice.empty()) return azzera();
    TDataSet& iva = dc_.TabellaAliquoteIva;
    // The closed table is ruled out first; it leads to the same message as an unknown code.
    if (iva.Active() && LocateField(iva, "CodiceIva", codice)) {
        // The binding that normally loads an item is used here on the rates table: each editor
        // takes the field of its own name from the rate found. Editors not named here keep the
        // item's values.
        for (QWidget* c :
             std::initializer_list<QWidget*>{EditS_CodiceIva, EditS_IVA, EditS_DicituraIva,
                                             EditKS_Natura, EditKS_EsigibilitaIva})
            RecordToForm(iva, c);
        const std::string preset = codice + " - " + iva.FieldByName("DicituraIva")->AsString();
        // With code "10" and wording "Ridotta" the entry looked for is "10 - Ridotta". When it is
        // not in the list, the index becomes -1 and the preset box shows no choice.
        EditIvaPresets->setCurrentIndex(
            EditIvaPresets->findText(Q(preset), Qt::MatchExactly | Qt::MatchCaseSensitive));
        return;
    }
    MsgError("MsgErr.NoDocFind",
             "Impossibile trovare l'aliquota corrispondente al codice Iva indicato");
    azzera();
}

void TFormDatiArticoli::EditIvaPresetsChange() {
    // "10 - Ridotta" becomes "10", and the blank entry becomes an empty code. Setting the text
    // emits no signal that starts the lookup, hence the explicit call.
    EditS_CodiceIva->setEditText(Q(TextBeforeOrAll(S(EditIvaPresets->currentText()), " - ")));
    EditS_CodiceIvaChange();
}

void TFormDatiArticoli::EditB_DescrittivoClick() {
    AggiornaDescrittivo();
}

// EditS_IVA and EditS_DicituraIva are left out on purpose: the constructor disables them because
// they follow the code, and enabling them here would open them to typing.
void TFormDatiArticoli::AbilitaCampiPrezzo(bool abilita) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             EditS_Prezzo, EditS_Misura, EditIvaPresets, EditS_CodiceIva, EditB_Ivato,
             EditB_NoContributi, EditB_NoRitenuta, EditB_NoRitenutaEnasarco})
        w->setEnabled(abilita);
}

// An item that is only descriptive has no price, unit or VAT data. This runs on a click and for
// every record displayed, so it must give the same result when repeated. Only the editors are
// emptied here; the record changes when the user saves.
void TFormDatiArticoli::AggiornaDescrittivo() {
    if (!EditB_Descrittivo->isChecked()) return AbilitaCampiPrezzo(true);
    EditS_Prezzo->SetValue(0);
    EditS_Misura->setEditText("");
    // The preset goes along with the code, otherwise it would go on naming a rate the item no
    // longer has.
    EditIvaPresets->setCurrentIndex(-1);
    EditS_CodiceIva->setCurrentIndex(-1);
    EditS_CodiceIva->setEditText("");
    EditS_IVA->SetValue(0);
    EditS_DicituraIva->clear();
    for (TCheckBox* c :
         {EditB_Ivato, EditB_NoContributi, EditB_NoRitenuta, EditB_NoRitenutaEnasarco})
        c->setChecked(false);
    AbilitaCampiPrezzo(false);
}

void TFormDatiArticoli::BtnGestioneIvaClick() {
    // The rates may have been changed in that window, so both lists are read again; the code in
    // the editor stays.
    MostraAliquoteIva(this);
    RiempiListeIva();
}

// Fits decimals and display to the kind of discount and rounds the value already there. A value of
// 12.34567 becomes 12.35 as a percentage but stays whole as an amount; switching back to an amount
// does not recover the digits lost.
void TFormDatiArticoli::ImpostaFormatoSconto() {
    const bool percentuale = S(BtnTipoSconto->text()) == "%";
    const int decimali = percentuale ? 2 : 5;
    EditS_Sconto->setProperty("Decimali", decimali);
    EditS_Sconto->setProperty("FormatoVisualizzazione", percentuale ? ",0.##" : ",0.######");
    EditS_Sconto->SetValue(RoundToDecimals(EditS_Sconto->Value(), decimali));
}

void TFormDatiArticoli::PopScontoPercentualeClick() {
    // The caption is set first, since ImpostaFormatoSconto reads the kind of discount from it.
    BtnTipoSconto->setText("%");
    ImpostaFormatoSconto();
}

void TFormDatiArticoli::PopScontoImportoClick() {
    BtnTipoSconto->setText(Q(ImpostazioniGlobali().Valuta));
    ImpostaFormatoSconto();
}

// Passes price, discount and kind to the calculator. When the window cannot be created or gives no
// result, the discount stays as it was.
void TFormDatiArticoli::PopCalcoloScontoClick() {
    std::unique_ptr<TFormCalcolaSconto> calcolo(CalcolaSconto::Create());
    if (!calcolo) return;
    const std::unique_ptr<TRisultatoSconto> r = calcolo->ChiediSconto(
        EditS_Prezzo->Value(), EditS_Sconto->Value(), S(BtnTipoSconto->text()));
    if (!r) return;
    // Kind, value, format, in this order: the last call rounds the new value by the rule of the
    // new kind.
    BtnTipoSconto->setText(r->Percentuale ? Q("%") : Q(ImpostazioniGlobali().Valuta));
    EditS_Sconto->SetValue(r->Valore);
    ImpostaFormatoSconto();
}

void TFormDatiArticoli::PopImportaAltroListinoClick(const std::string& sorgente) {
    const std::string destinazione = S(EditS_Listino->currentText());
    if (ShowQuestionBox("Si desidera importare gli articoli del listino '" + sorgente +
                        "' nel listino '" + destinazione + "'?") != IDYES)
        return;
    // Any answer other than Yes leaves existing items alone; it does not cancel the import, which
    // then only adds the missing ones.
    const bool sovrascrivi =
        ShowQuestionBox(
            "Si desidera sovrascrivere eventuali articoli già presenti? "
            "Selezionando 'No' i dati degli articoli già presenti non subiranno "
            "variazioni.") == IDYES;
    ImportaDaListino(sorgente, destinazione, sovrascrivi);
    MostraRecord();
}

// Works in two passes, because the items table shows a single list at a time: the source's items
// are copied to a temporary table, then the lists table moves to the destination and the copies
// are written there. If the source is "Base" with A and B, and the destination already has B, then
// A is added and B is replaced only with sovrascrivi. A source that no longer exists ends the work
// before anything is changed or saved.
void TFormDatiArticoli::ImportaDaListino(const std::string& sorgente,
                                         const std::string& destinazione, bool sovrascrivi) {
    TDataSet& listini = dc_.TabellaListini;
    TDataSet& articoli = dc_.TabellaArticoli;
    if (!LocateField(listini, "Listino", sorgente)) return;
    std::unique_ptr<TvekMemTable> copia = TabellaComeArticoli(articoli);
    for (articoli.First(); !articoli.Eof(); articoli.Next()) {
        copia->Append();
        CopyFieldsByName(articoli, *copia);
        copia->Post();
    }
    if (LocateField(listini, "Listino", destinazione)) {
        for (copia->First(); !copia->Eof(); copia->Next()) {
            const std::vector<Variant> chiave{Variant(destinazione),
                                              Variant(copia->FieldByName("Nome")->AsString())};
            // Decides for each item: a new name is added, a known one is edited when overwriting
            // and otherwise skipped.
            if (!LocateFields(articoli, "Listino;Nome", chiave, 2))
                articoli.Append();
            else if (sovrascrivi)
                articoli.Edit();
            else
                continue;
            CopyFieldsByName(*copia, articoli);
            // The copy brought the source's list name along. It must be replaced before Post, or
            // the item would be stored under the source list.
            articoli.FieldByName("Listino")->SetAsString(destinazione);
            articoli.Post();
        }
    } else {
        // The list vanished meanwhile: back to the list the window shows.
        LocateField(listini, "Listino", S(EditS_Listino->currentText()));
    }
    // Saved once after the loop and not for each item.
    Salva();
}

void TFormDatiArticoli::PopEsportaInAltroListinoClick(const std::string& destinazione) {
    if (ShowQuestionBox("Copiare l'aricolo corrente nel listino '" + destinazione + "'?") != IDYES)
        return;
    // The question already names the destination, and an item of that name found there is
    // overwritten without asking again.
    CopiaArticoloInListino(destinazione, true);
    MostraRecord();
}

// The import's method for a single item: a temporary copy, the move to the destination, then add
// or edit. Unlike the import, it ends by returning to the list it started from, because the window
// goes on showing that one.
void TFormDatiArticoli::CopiaArticoloInListino(const std::string& destinazione, bool sovrascrivi) {
    TDataSet& listini = dc_.TabellaListini;
    TDataSet& articoli = dc_.TabellaArticoli;
    // Noted before the lists table is moved, as it is read from that table's current record.
    const std::string attuale = ListinoCorrente();
    if (!articoli.Active() || articoli.IsEmpty()) return;
    // The copy is needed because moving the lists table takes the items table away from the record
    // to be copied.
    std::unique_ptr<TvekMemTable> copia = TabellaComeArticoli(articoli);
    copia->Append();
    CopyFieldsByName(articoli, *copia);
    copia->Post();
    if (LocateField(listini, "Listino", destinazione)) {
        const std::vector<Variant> chiave{Variant(destinazione),
                                          Variant(copia->FieldByName("Nome")->AsString())};
        bool scrivi = true;
        if (!LocateFields(articoli, "Listino;Nome", chiave, 2))
            articoli.Append();
        else if (sovrascrivi)
            articoli.Edit();
        else
            scrivi = false;
        if (scrivi) {
            CopyFieldsByName(*copia, articoli);
            // Replaces the name of the original list, which came with the copied fields.
            articoli.FieldByName("Listino")->SetAsString(destinazione);
            articoli.Post();
            Salva();
        }
    }
    // Done whether or not something was written, so the lists table always matches the combo box
    // again.
    LocateField(listini, "Listino", attuale);
}

// Exports the items of the list shown with their stock quantity, by way of a temporary table and
// an interface file that describes the CSV. Failures raised as Exception are reported here and go
// no further.
void TFormDatiArticoli::PopEsportazioneGiacenzeClick() {
    try {
        const std::string interfaccia = PathJoin(SharedSubDir("Interfacce"), "Giacenze.hdr");
        TDataSet& articoli = dc_.TabellaArticoli;
        std::unique_ptr<TvekMemTable> giacenze = CreateTableLike(articoli);
        // The extra field has to be defined before CreateTable and Open, since the table takes its
        // fields from these definitions.
        giacenze->FieldDefs().Add("Giacenza", TFieldType::ftFloat, 0, false);
        giacenze->CreateTable();
        giacenze->Open();
        TDataSet& magazzino = dc_.DcVantix().TabellaMagazzino;
        TKeepPosition qui(articoli);
        for (articoli.First(); !articoli.Eof(); articoli.Next()) {
            giacenze->Append();
            CopyFieldsByName(articoli, *giacenze);
            const std::string nome = articoli.FieldByName("Nome")->AsString();
            // The warehouse is searched by item name. One with a quantity of 12 gets 12; an item
            // unknown to the warehouse, or a closed warehouse table, gives 0 and the row is
            // exported all the same.
            giacenze->FieldByName("Giacenza")
                ->SetAsFloat(magazzino.Active() && LocateField(magazzino, "Nome", nome)
                                 ? magazzino.FieldByName("Quantita")->AsFloat()
                                 : 0.0);
            giacenze->Post();
        }
        if (!articoli.IsEmpty()) qui.Restore();
        EsportaCSVConInterfaccia(*giacenze, interfaccia);
    } catch (const Exception& e) {
        ReportCaught(e, e.Message(), "PopEsportazioneGiacenzeClick", 1);
    }
    // The loop has also moved the warehouse table, so the display, stock included, is built again
    // from the current item.
    MostraRecord();
}

// Stock is kept by item name without regard to the list, so an item present in two lists shows the
// same quantity in both. The conditions are tested in this order so that no closed or empty table
// is read; if one of them fails, "0" is shown.
void TFormDatiArticoli::MostraGiacenza() {
    TDataSet& articoli = dc_.TabellaArticoli;
    TDataSet& magazzino = dc_.DcVantix().TabellaMagazzino;
    if (articoli.Active() && !articoli.IsEmpty() && magazzino.Active() &&
        LocateField(magazzino, "Nome", articoli.FieldByName("Nome")->AsString()))
        EditS_Giacenza->setText(Q(FormattaQuantita(magazzino.FieldByName("Quantita")->AsFloat())));
    else
        EditS_Giacenza->setText("0");
}

void TFormDatiArticoli::BtnCampiAggiuntiviClick() {
    DefinisciCampiAggiuntivi();
    // The set of fields may have changed, so the current item is shown again.
    MostraRecord();
}

// Returns true only when the user accepts. The chosen item is not handed back: the window works on
// the shared data module, so the choice is the current record of its items table. False also
// stands for a window that could not be created.
bool TFormDatiArticoli::SelezionaArticolo(const std::string& listino) {
    std::unique_ptr<TFormDatiArticoli> form(SafeCreateForm<TFormDatiArticoli>(*DC, nullptr));
    if (!form) return false;
    // Mode and list must be set before the window is shown, because AllaVisualizzazione reads both
    // to decide on docking and on the list to open.
    form->ModoSelezione = true;
    form->ListinoSelezione = listino;
    form->PnlPulsanti->setVisible(false);
    form->BarraPulsanti->setVisible(false);
    return ShowModal(*form) == mrOk;
}

// The window is tied to the program's one data module, so it shares tables and current records
// with whatever else uses that module.
TFormDatiArticoli* DatiArticoli::Create(QWidget* owner) {
    return SafeCreateForm<TFormDatiArticoli>(*DC, owner);
}

int MostraArticoli(QWidget* owner) {
    return MostraELibera(DatiArticoli::Create(owner));
}
