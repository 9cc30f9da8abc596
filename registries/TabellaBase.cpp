/*
 * Runs the common window for editing one table: a grid, a panel of editors, buttons to add, change
 * and delete a row, and menus for import, export and print. Costruisci binds a constructed form to
 * its table, hooks the editors and search buttons, and runs the steps left open for a derived
 * form. After that the table's cursor is the shared state: choosing a grid row moves it, a cursor
 * move highlights the grid row, and MostraRecord copies the current record into the editors. Edits
 * travel the other way, through Modifica and ApplicaModifica, and are then saved by the data
 * module. Custom-field windows and a list of linked files are optional and stay inactive until
 * docked.
 */
#include "registries/TabellaBase.h"

#include <algorithm>
#include <cctype>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <new>

#include "Support/Binding.h"
#include "Support/Cartelle.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/DataSetExport.h"
#include "Support/DataSetModel.h"
#include "Support/ErrorReport.h"
#include "Support/EtichetteStato.h"
#include "Support/FormBuilder.h"
#include "Support/Help.h"
#include "Support/ImmaginiSistema.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "Support/Suggerimenti.h"
#include "Support/SupportDB.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "registries/CampiAggiuntivi.h"
#include "registries/FileLister.h"
#include "registries/RicercaInTabella.h"
#include "reports/CsvForms.h"
#include "reports/FormatoSorgenteCSV.h"
#include "reports/ImportCSV.h"
#include "reports/StampaGriglia.h"

namespace {

using F = TFormTabellaBase;
// A row names its parent by string, and the parent's row stands before it; keep that order when
// adding rows. The print, import and export buttons have no handler because the constructor gives
// them menus, and BtnEspandiHelper has none because eventFilter turns its mouse release into a
// click. PnlCampi is left empty here: it is the place for the editors of the single registry.
const TComponent<F> kComponents[] = {
    {.name = "PnlFastHint", .kind = Field<&F::PnlFastHint>, .layout = TLayout::Row, .height = 21},
    {.kind = Stretch, .parent = "PnlFastHint"},
    {.name = "PnlAllineaFastHint",
     .kind = Field<&F::PnlAllineaFastHint>,
     .parent = "PnlFastHint",
     .layout = TLayout::Row},
    {.name = "BtnFastHint",
     .kind = Field<&F::BtnFastHint>,
     .parent = "PnlAllineaFastHint",
     .caption = "H",
     .hint = "Suggerimenti rapidi",
     .handler = &F::BtnFastHintClick},
    {.name = "PnlLavoro", .kind = Field<&F::PnlLavoro>, .layout = TLayout::Column, .stretch = 1},
    {.name = "BarraPulsanti",
     .kind = Field<&F::BarraPulsanti>,
     .parent = "PnlLavoro",
     .layout = TLayout::Row},
    {.name = "BtnRicercaLibera",
     .kind = Field<&F::BtnRicercaLibera>,
     .parent = "BarraPulsanti",
     .caption = "Cerca",
     .hint = "Effettua una ricerca all'interno della tabella",
     .handler = &F::BtnRicercaLiberaClick,
     .picture = "BtnCercaRiga"},
    {.name = "BtnStampa",
     .kind = Field<&F::BtnStampa>,
     .parent = "BarraPulsanti",
     .caption = "Stampa",
     .hint = "Stampa la tabella",
     .picture = "BtnStampaDoc"},
    {.name = "BtnImportaTabella",
     .kind = Field<&F::BtnImportaTabella>,
     .parent = "BarraPulsanti",
     .caption = "Importa",
     .hint = "Consente di importare gli articoli da un file CSV",
     .picture = "BtnImportaCSV"},
    {.name = "BtnEsportaTabella",
     .kind = Field<&F::BtnEsportaTabella>,
     .parent = "BarraPulsanti",
     .caption = "Esporta",
     .hint = "Consente di esportare gli articoli in un file esterno"},
    {.kind = Stretch, .parent = "BarraPulsanti"},
    {.name = "Grid", .kind = Field<&F::Grid>, .parent = "PnlLavoro", .stretch = 1},
    {.name = "PnlCampi",
     .kind = Field<&F::PnlCampi>,
     .parent = "PnlLavoro",
     .layout = TLayout::Column},
    {.name = "PnlPulsanti", .kind = Field<&F::PnlPulsanti>, .layout = TLayout::Row},
    {.name = "PnlHelper",
     .kind = Field<&F::PnlHelper>,
     .parent = "PnlPulsanti",
     .layout = TLayout::Column,
     .stretch = 1},
    {.name = "PnlInfo", .kind = Field<&F::PnlInfo>, .parent = "PnlHelper", .layout = TLayout::Row},
    {.name = "LabelInfo", .kind = Field<&F::LabelInfo>, .parent = "PnlInfo", .stretch = 1},
    {.name = "BtnEspandiHelper",
     .kind = Field<&F::BtnEspandiHelper>,
     .parent = "PnlInfo",
     .caption = "..."},
    {.name = "BtnElimina",
     .kind = Field<&F::BtnElimina>,
     .parent = "PnlPulsanti",
     .caption = "Elimina",
     .hint = "Elimina la riga attualmente selezionata.",
     .handler = &F::BtnEliminaClick},
    {.name = "BtnAggiorna",
     .kind = Field<&F::BtnAggiorna>,
     .parent = "PnlPulsanti",
     .caption = "Modifica",
     .hint = "Modifica i dati della riga selezionata, inserendo quelli specificati nei campi "
             "sopra.",
     .handler = &F::BtnAggiornaClick},
    {.name = "BtnAggiungi",
     .kind = Field<&F::BtnAggiungi>,
     .parent = "PnlPulsanti",
     .caption = "Aggiungi",
     .hint = "Aggiunge una nuova riga con i dati specificati sopra.",
     .handler = &F::BtnAggiungiClick},
};

// A null handler leaves the item unconnected, for a slot with another signature:
// PopDefinisciInterfacciaCSVClick returns bool, so the constructor connects it through a lambda.
// The form is the context object of the connection, which therefore ends with the form even if the
// item is still alive.
TMenuItem* AddItem(QMenu* menu, const char* name, const char* caption,
                   void (TFormTabellaBase::*handler)(), TFormTabellaBase* form) {
    auto* item = new TMenuItem(menu);
    item->setObjectName(name);
    item->setText(Q(caption));
    if (handler)
        QObject::connect(item, &QAction::triggered, form, [form, handler] { (form->*handler)(); });
    menu->addAction(item);
    return item;
}

const char* const kFiltroCSV = "File CSV (*.CSV)|*.CSV|All files (*.*)|*.*";

}  // namespace

// A virtual call made here would not reach the derived class, so whatever needs the table or the
// form's own name waits for Costruisci. Until then the grid has a model without a data source.
TFormTabellaBase::TFormTabellaBase(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormTabellaBase");
    setSizeGripEnabled(true);
    // Fills the member pointers named in the component table, so it has to run before the first
    // use of PnlCampi, LabelInfo, the buttons or the grid.
    BuildForm(*this, kComponents, TLayout::Column);
    PnlCampi->setMinimumHeight(172);
    LabelInfo->setWordWrap(true);
    QFont bold = LabelInfo->font();
    bold.setBold(true);
    LabelInfo->setFont(bold);
    for (TBitBtn* b : {BtnElimina, BtnAggiorna, BtnAggiungi}) {
        b->setFont(bold);
        b->setMinimumSize(98, 32);
    }

    PopupImportaTabella = new TRxPopupMenu(this);
    PopupImportaTabella->setObjectName("PopupImportaTabella");
    PopupImportaDaZero = AddItem(PopupImportaTabella, "PopupImportaDaZero", "Importa da zero",
                                 &F::PopupImportaDaZeroClick, this);
    PopupAggiungiInCoda = AddItem(PopupImportaTabella, "PopupAggiungiInCoda", "Aggiungi in coda",
                                  &F::PopupAggiungiInCodaClick, this);
    PopupImportaTabella->addSeparator()->setObjectName("SepDCSV");
    PopDefinisciInterfacciaCSV = AddItem(PopupImportaTabella, "PopDefinisciInterfacciaCSV",
                                         "Definisci interfaccia CSV", nullptr, this);
    connect(PopDefinisciInterfacciaCSV, &QAction::triggered, this,
            [this] { PopDefinisciInterfacciaCSVClick(); });
    BtnImportaTabella->setMenu(PopupImportaTabella);
    // With InstantPopup a press opens the menu at once and the button has no action of its own.
    // The export and print buttons work the same way.
    BtnImportaTabella->setPopupMode(QToolButton::InstantPopup);
    PopupEsportaTabella = new TRxPopupMenu(this);
    PopupEsportaTabella->setObjectName("PopupEsportaTabella");
    PopEsportaCSV = AddItem(PopupEsportaTabella, "PopEsportaCSV", "Esporta in formato CSV",
                            &F::PopEsportaCSVClick, this);
    PopEsportaXLS = AddItem(PopupEsportaTabella, "PopEsportaXLS", "Esporta in formato XLS",
                            &F::PopEsportaXLSClick, this);
    PopEsportaHTML = AddItem(PopupEsportaTabella, "PopEsportaHTML", "Esporta in formato HTML",
                             &F::PopEsportaHTMLClick, this);
    BtnEsportaTabella->setMenu(PopupEsportaTabella);
    BtnEsportaTabella->setPopupMode(QToolButton::InstantPopup);
    PopupStampa = new TRxPopupMenu(this);
    PopupStampa->setObjectName("PopupStampa");
    PopInviaStampante = AddItem(PopupStampa, "PopInviaStampante", "Invia a stampante",
                                &F::PopInviaStampanteClick, this);
    PopStampaTXT = AddItem(PopupStampa, "PopStampaTXT", "Stampa su file di testo",
                           &F::PopStampaTXTClick, this);
    PopStampaRTF =
        AddItem(PopupStampa, "PopStampaRTF", "Stampa su file RTF", &F::PopStampaRTFClick, this);
    PopStampaCSV =
        AddItem(PopupStampa, "PopStampaCSV", "Stampa su file CSV", &F::PopStampaCSVClick, this);
    PopStampaHTML =
        AddItem(PopupStampa, "PopStampaHTML", "Stampa su file HTML", &F::PopStampaHTMLClick, this);
    BtnStampa->setMenu(PopupStampa);
    BtnStampa->setPopupMode(QToolButton::InstantPopup);
    for (TSpeedButton* b : {BtnRicercaLibera, BtnStampa, BtnImportaTabella, BtnEsportaTabella})
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BtnEspandiHelper->setFixedWidth(28);
    BtnEspandiHelper->setFrameShape(QFrame::StyledPanel);
    BtnEspandiHelper->installEventFilter(this);
    PnlInfo->setFrameShape(QFrame::StyledPanel);
    PnlInfo->setFrameShadow(QFrame::Sunken);
    Grid->installEventFilter(this);
    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");

    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not editable in place: a change has to pass through the editors and Modifica,
    // where required fields are checked and the table is saved.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Model = new TDataSetModel(this);
    Model->setObjectName("Model");
    Grid->setModel(Model);
    resize(667, 486);

    // The grid follows the table's cursor and choosing a row moves it and shows the record:
    // the highlighted row, the editors and the row the buttons act on are one row.
    connect(Model, &TDataSetModel::currentRowChanged, this, [this] {
        // following_ is raised while grid and table are being brought into line, so that a move
        // made by one side is not answered by the other without end.
        if (!following_) SeguiCursore();
    });
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Row changes that are not the user's choice are left out: those made by
                // SeguiCursore or by this handler, those that come while the model is changing its
                // rows, and the invalid index of a grid left without a current row.
                if (following_ || Model->ChangingRows() || !current.isValid() ||
                    tabella_ == nullptr || !tabella_->Active())
                    return;
                following_ = true;
                // Grid rows count the records the table shows; a record number counts every
                // record of the index, which differs when a master list or a filter hides some.
                tabella_->First();
                // If a filter shows only the second, fifth and ninth records, grid row 2 means
                // First, which lands on the second, then MoveBy(2), which lands on the ninth. Row
                // 0 needs no further move.
                if (current.row() > 0) tabella_->MoveBy(current.row());
                following_ = false;
                // Moving the cursor may have reset the model, and with it the grid's highlight.
                SeguiCursore();
                // Runs after the flag is lowered and the highlight is back, so the editors are
                // filled from the record the grid shows as chosen.
                GridCellClick();
            });
}

// Highlights the grid row of the table's current record; the table itself is not moved. A negative
// row means there is nothing to highlight.
void TFormTabellaBase::SeguiCursore() {
    const int row = Model->CurrentRow();
    if (row < 0) return;
    QItemSelectionModel* selection = Grid->selectionModel();
    // The current index alone is not enough: Qt keeps it apart from the selection, so a row can be
    // current without being highlighted. Only when both agree is there nothing to do.
    if (selection->currentIndex().row() == row && selection->selectedRows().size() == 1 &&
        selection->isRowSelected(row))
        return;
    // Without the flag, setCurrentIndex would trigger the row handler, which would send the table
    // to its first record and walk it forward again.
    following_ = true;
    selection->setCurrentIndex(Model->index(row, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    following_ = false;
}

TFormTabellaBase::~TFormTabellaBase() {
    // The controls lose the focus as they go: their handlers must not reach this form then.
    delete filtroFocus_;
    // The model is a child object of the form and is deleted by the QObject destructor, after
    // GridSource, a member, is already gone. Detaching it here keeps it from holding a pointer to
    // a destroyed source.
    Model->SetDataSource(nullptr);
}

// Turns events of watched widgets into calls of this form. It only observes: whatever it
// recognises still goes on to the base class, whose answer decides whether the widget receives the
// event.
bool TFormTabellaBase::eventFilter(QObject* watched, QEvent* event) {
    // The release is used, not the press: by then the grid has already moved its current row, so
    // GridKeyUp works on the new record.
    if (watched == Grid && event->type() == QEvent::KeyRelease)
        GridKeyUp(static_cast<QKeyEvent*>(event)->key());
    else if (watched == BtnEspandiHelper && event->type() == QEvent::MouseButtonRelease)
        BtnEspandiHelperClick();
    else if (ElencoCollegamenti != nullptr && watched == ElencoCollegamenti &&
             event->type() == QEvent::Show)
        // Shown after the current event, when the page that holds it is visible.
        QMetaObject::invokeMethod(
            this, [this] { AggiornaCollegamenti(); }, Qt::QueuedConnection);
    return TModalForm::eventFilter(watched, event);
}

// Second stage of construction, to run when the derived form has its name and its editors. Field
// lengths, required-field colours, focus handlers and search buttons are all applied to the
// widgets that exist at this moment; one added later misses them.
void TFormTabellaBase::Costruisci() {
    // The store's section is the form's name, which the derived form has given by now.
    if (TConfigurazione* cfg = GetConfigurazione()) SetupFormPlacement(*cfg, *FormPlacement, *this);
    // Tabella must give an existing table: it is dereferenced just below, and by many methods
    // later, without a check.
    tabella_ = Tabella();
    GridSource.SetDataSet(tabella_);
    std::vector<TDataSetModel::Column> columns;
    for (int i = 0; i < tabella_->FieldCount(); ++i)
        columns.push_back({tabella_->Fields()[i]->FieldName(), {}, 0});
    // Remembers the default column names, so that DefinisciCampiAggiuntivi can later tell whether
    // the grid still has them or the form has chosen its own. It has to happen before the vector
    // is moved away in the next step.
    for (const TDataSetModel::Column& c : columns) colonneBase_.push_back(c.fieldName);
    ColonneGriglia(std::move(columns));
    Model->SetDataSource(&GridSource);
    SetMaxLengthFromFields(*tabella_, this);
    ColoraCampiObbligatori();
    filtroFocus_ = AttachEnterExitHandlers(
        this, [this](QWidget* c) { Edit_Exit(c); }, [this](QWidget* c) { Edit_Enter(c); });
    for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
        // rfind with position 0 is a test for a prefix: "BtnSrc_Citta" passes, a name with
        // "BtnSrc_" further on does not. What follows the underscore is the field that
        // BtnRicercaCampoClick searches.
        if (S(b->objectName()).rfind("BtnSrc_", 0) == 0)
            connect(b, &QAbstractButton::clicked, this, [this, b] { BtnRicercaCampoClick(b); });
    }
    // Comes after binding and hooking, so the form's own step finds a working grid, and before the
    // heights are measured, so what it adds to PnlCampi still counts.
    Inizializza();
    ImpostaPulsanti();
    // The fields are never squeezed below what their editors need: a registry with many
    // fields opens taller instead, its grid taking what is left.
    if (QLayout* campi = PnlCampi->layout())
        PnlCampi->setMinimumHeight(
            std::max(PnlCampi->minimumHeight(), campi->minimumSize().height()));
    // Each side grows to the larger value and never shrinks: 667 by 486 with a minimum hint of 700
    // by 450 becomes 700 by 486.
    resize(size().expandedTo(minimumSizeHint()));
}

// Gives a readable title to columns that have none. A title set by the caller stays, and a field
// whose display label differs from its name keeps an empty title here. The rest, including columns
// whose field is not in the table, get one made from the field name.
void TFormTabellaBase::ColonneGriglia(std::vector<TDataSetModel::Column> colonne) {
    for (TDataSetModel::Column& c : colonne) {
        if (!c.title.empty()) continue;
        const TField* campo = tabella_ ? tabella_->FindField(c.fieldName) : nullptr;
        if (campo == nullptr || campo->DisplayLabel() == campo->FieldName())
            c.title = TitoloColonna(c.fieldName);
    }
    Model->SetColumns(std::move(colonne));
}

// Splits a field name into words, replaces the known ones and joins them with blanks. "IdCliente"
// splits into "Id" and "Cliente" and becomes "Cod. cliente"; "PartitaIVA" becomes "Partita IVA";
// "ScontoPerc" becomes "Sconto %".
std::string TFormTabellaBase::TitoloColonna(std::string_view campo) {
    // Words that Italian writes otherwise than a field name can.
    static constexpr std::pair<std::string_view, std::string_view> kParole[] = {
        {"Id", "Cod."},           {"Citta", "Città"},       {"Quantita", "Quantità"},
        {"Modalita", "Modalità"}, {"Localita", "Località"}, {"Perc", "%"},
        {"Iva", "Iva"},           {"Mail", "e-mail"},
    };
    // A custom field keeps the name the user gave it, after its prefix.
    if (campo.rfind(kPrefissoCampoAggiuntivo, 0) == 0)
        return std::string(campo.substr(kPrefissoCampoAggiuntivo.size()));
    std::vector<std::string> parole;
    for (std::size_t i = 0; i < campo.size(); ++i) {
        const auto c = static_cast<unsigned char>(campo[i]);
        const bool maiuscola = std::isupper(c) != 0;
        // A digit counts like a small letter, so a capital after it opens a new word: "Prezzo2Iva"
        // gives "Prezzo2" and "Iva". The digit itself stays with the word before it.
        const bool dopoMinuscola =
            i > 0 && (std::islower(static_cast<unsigned char>(campo[i - 1])) ||
                      std::isdigit(static_cast<unsigned char>(campo[i - 1])));
        // "PartitaIVA": a capital after a capital stays in the acronym.
        if (parole.empty() || (maiuscola && dopoMinuscola) || campo[i] == '_')
            parole.emplace_back();
        // An underscore opens a word but is not copied. The capital after it opens no second one,
        // since the character before it is not a small letter.
        if (campo[i] != '_') parole.back() += campo[i];
    }
    std::string titolo;
    for (std::size_t n = 0; n < parole.size(); ++n) {
        std::string parola = parole[n];
        // Two underscores in a row leave an empty word; skipping it avoids a double blank and
        // keeps parola[0] below valid.
        if (parola.empty()) continue;
        bool trovata = false;
        for (const auto& [nome, italiano] : kParole)
            if (parola == nome) {
                // The loop goes on after a match and compares the replaced text with the remaining
                // names, so a replacement added to the table must not equal a later name.
                parola = std::string(italiano);
                trovata = true;
            }
        // An acronym needs at least two characters, all capitals. "IVA" therefore keeps its form,
        // while a single capital letter after the first word is lowered.
        const bool sigla =
            parola.size() > 1 && std::all_of(parola.begin(), parola.end(), [](char ch) {
                return std::isupper(static_cast<unsigned char>(ch)) != 0;
            });
        // Only words after the first are lowered, as in an Italian sentence. Words from the table
        // keep the case written there, so "Iva" stays "Iva" in any position.
        if (n > 0 && !trovata && !sigla)
            parola[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(parola[0])));
        if (!titolo.empty()) titolo += ' ';
        titolo += parola;
    }
    return titolo;
}

// Takes what follows "Tabella" in the table's name: "TabellaClienti" gives "Clienti". A name
// without that word is returned whole, and no table gives an empty text. The result names the
// saved data and the CSV interface file, and selects the cases for "Clienti" and "Articoli", so
// renaming a table changes all of these.
std::string TFormTabellaBase::NomeTabella() const {
    // One branch is a temporary, so the expression yields a new string and the reference extends
    // its life to the end of the method.
    const std::string& name = tabella_ ? tabella_->Name : std::string();
    const std::size_t at = name.find("Tabella");
    return at == std::string::npos ? name : name.substr(at + 7);
}

// For customers this is "Clienti.hdr" in the shared "Interfacce" folder.
// PopDefinisciInterfacciaCSVClick passes the same folder and name when it creates the file; change
// both together.
std::string TFormTabellaBase::FileInterfaccia() const {
    return PathJoin(SharedSubDir("Interfacce"), NomeTabella() + ".hdr");
}

void TFormTabellaBase::ColoraCampiObbligatori() {
    for (const TCampoObbligatorio& campo : CampiObbligatori()) {
        QWidget* w = findChild<QWidget*>(Q(campo.testo));
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w)) continue;
        QPalette p = w->palette();
        // The colour constant holds red in its lowest byte, then green, then blue. A value of
        // 0x00C0FFFF would give red 255, green 255 and blue 192.
        p.setColor(QPalette::Base,
                   QColor(kColoreObbligatorio & 0xFF, (kColoreObbligatorio >> 8) & 0xFF,
                          (kColoreObbligatorio >> 16) & 0xFF));
        w->setPalette(p);
    }
}

// Returns the message for the first empty required field in list order, or an empty text when none
// is missing. The text is not trimmed, so only a truly empty one fails. An editor that is neither
// a line edit nor a combo box is skipped.
std::string TFormTabellaBase::VerificaCampiObbligatori() {
    for (const TCampoObbligatorio& campo : CampiObbligatori()) {
        QString text;
        if (auto* e = qobject_cast<QLineEdit*>(campo.editor))
            text = e->text();
        else if (auto* c = qobject_cast<QComboBox*>(campo.editor))
            text = c->currentText();
        else
            continue;
        if (text.isEmpty()) return "Il campo '" + campo.testo + "' è obbligatorio";
    }
    return {};
}

// The label is shared with the field hints, so an error stays only until focus enters or leaves an
// editor.
void TFormTabellaBase::MostraErrore(const std::string& testo) {
    SetErrorLabel(LabelInfo, testo);
}

// The codes are 0 to add, 1 to change and 2 to delete; a deletion asked for this way requires
// confirmation.
bool TFormTabellaBase::Modifica(unsigned char tipo) {
    return ApplicaModifica(*tabella_, tipo, true);
}

// Applies one operation to the given data set and tells whether it took place. For an addition or
// a change the record is opened, filled from the editors and posted; a refusal by FormToRecord or
// a failed Post cancels it, so the data set is not left in the middle of an edit.
bool TFormTabellaBase::ApplicaModifica(TDataSet& tabella, unsigned char tipo, bool conferma) {
    // Asked before anything is opened, so a refusal leaves the data set as it was and nothing is
    // saved.
    if (!ModificaConsentita(tipo)) return false;
    bool result = false;
    if (tipo == 2) {
        result = EliminaRiga(tabella, conferma);
    } else {
        if (tipo == 0)
            tabella.Append();
        else
            tabella.Edit();
        // A text that is not empty means the editors' values were refused. LabelInfo is passed
        // along for the message, and the open record is dropped.
        if (!FormToRecord(tabella, this, LabelInfo).empty()) {
            tabella.Cancel();
        } else {
            try {
                tabella.Post();
                result = true;
            } catch (const Exception&) {
                tabella.Cancel();
                // Rethrown after the cancel, so the caller learns of the failure and the save
                // below is skipped.
                throw;
            }
        }
    }
    SalvaTabella(tabella);
    return result;
}

// With conferma false the row goes without a question, for callers that have already asked or need
// no answer.
bool TFormTabellaBase::EliminaRiga(TDataSet& tabella, bool conferma) {
    if (conferma &&
        MsgQuestion("MsgQst.DeleteRow", "Eliminare la riga correntemente selezionata?") != IDYES)
        return false;
    return CancellaRecord(tabella);
}

// A failed deletion becomes a message on the form and a false result. This differs from a failed
// Post in ApplicaModifica, which is passed on as an exception.
bool TFormTabellaBase::CancellaRecord(TDataSet& tabella) {
    try {
        tabella.Delete();
        return true;
    } catch (const Exception& e) {
        MostraErrore(e.Message());
        return false;
    }
}

// The default allows every operation. The argument is the same code that Modifica takes: 0 add, 1
// change, 2 delete.
bool TFormTabellaBase::ModificaConsentita(unsigned char) {
    return true;
}

// The one way from the record to the editors, called after moves, edits, searches and imports. It
// overwrites what the editors hold, so typed values that were not posted are lost. With the table
// closed the editors stay as they are.
void TFormTabellaBase::MostraRecord() {
    // The docked fill-in panel's editors are the form's own too: this fills them as well.
    if (tabella_ && tabella_->Active()) RecordToFormAll(*tabella_, this);
    if (ElencoCollegamenti) AggiornaCollegamenti();
}

// The pictures follow the form builder's rule (the names given in the component table).
void TFormTabellaBase::ImpostaPulsanti() {}
// Called once by Costruisci, with the table bound and the handlers attached.
void TFormTabellaBase::Inizializza() {}
// Called at every showing, right after the title is set and before the record is put into the
// editors.
void TFormTabellaBase::AllaVisualizzazione() {}
// Called through the event queue after the showing. A form that replaces this step has to call
// MostraRecord itself if its editors are to start filled.
void TFormTabellaBase::DopoVisualizzazione() {
    MostraRecord();
}
void TFormTabellaBase::AllaChiusura() {}
void TFormTabellaBase::Salva() {
    SalvaTabella(*tabella_);
}

// The stored name is that of the form's own table, whichever data set is passed, so the argument
// must hold the rows of this same registry. Without a data module nothing is written and changes
// stay in memory.
void TFormTabellaBase::SalvaTabella(TDataSet& tabella) {
    if (DC) DC->SalvaTabellaAuto(&tabella, "Data", NomeTabella(), 1);
}

// Throws away the rows in memory and loads the stored ones again; ImportaCSV uses it to undo an
// import.
void TFormTabellaBase::RipristinaTabella() {
    if (!DC) return;
    // The sort order the user had comes back with the rows.
    auto* table = dynamic_cast<TvekMemTable*>(tabella_);
    // Both forms of sort order are read before the load, which may replace them. Afterwards a
    // named index has precedence over a list of fields, and it is set again only if the load
    // changed it. A data set of another type is reloaded without this step.
    const std::string indexName = table ? table->IndexName() : std::string();
    const std::string indexFields = table ? table->IndexFieldNames() : std::string();
    DC->CaricaTabellaAuto(tabella_, "Data", NomeTabella());
    if (table && !indexName.empty() && table->IndexName() != indexName)
        table->SetIndexName(indexName);
    else if (table && !indexFields.empty() && table->IndexFieldNames() != indexFields)
        table->SetIndexFieldNames(indexFields);
}

// With the default empty list no editor is coloured and the check before adding or changing passes
// at once.
std::vector<TCampoObbligatorio> TFormTabellaBase::CampiObbligatori() {
    return {};
}

void TFormTabellaBase::FormShow() {
    setWindowTitle(Q(Titolo()));
    AllaVisualizzazione();
    // Queued so that it runs when control is back in the event loop, after the show event is
    // finished. Since the form is the receiver, the call is dropped if the form is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this] { DopoVisualizzazione(); }, Qt::QueuedConnection);
}

void TFormTabellaBase::FormClose() {
    AllaChiusura();
}

void TFormTabellaBase::showEvent(QShowEvent* event) {
    // No button of the form is the dialog's default: the edit buttons act only when clicked,
    // so Return in an editor or the grid can never delete or overwrite a record. Done at every
    // show because the docked custom-field windows bring buttons of their own.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    TModalForm::showEvent(event);
    FormShow();
}

void TFormTabellaBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the key ends its path here, before QDialog could press a button with it. Other
        // keys, Escape among them, keep the behaviour of the base class.
        event->accept();
        return;
    }
    TModalForm::keyPressEvent(event);
}

void TFormTabellaBase::closeEvent(QCloseEvent* event) {
    // The closing step runs first, while the window is still open and its table and editors are
    // intact.
    FormClose();
    TModalForm::closeEvent(event);
}

void TFormTabellaBase::BtnAggiungiClick() {
    const std::string errore = VerificaCampiObbligatori();
    // Returns before MostraRecord, so the values already typed remain in the editors and the user
    // only has to fill in the missing one.
    if (!errore.empty()) return MostraErrore(errore);
    Modifica(0);
    MostraRecord();
}

void TFormTabellaBase::BtnAggiornaClick() {
    const std::string errore = VerificaCampiObbligatori();
    if (!errore.empty()) return MostraErrore(errore);
    Modifica(1);
    MostraRecord();
}

// No check of required fields: a deletion takes nothing from the editors.
void TFormTabellaBase::BtnEliminaClick() {
    Modifica(2);
    MostraRecord();
}

void TFormTabellaBase::GridCellClick() {
    MostraRecord();
}

void TFormTabellaBase::BtnRicercaLiberaClick() {
    // The search dialog is made at the first use and then kept as a child of the form, so the
    // signal is connected only once. A search moves the table's cursor, and Cercato is the moment
    // to refill the editors.
    if (!FormRicerca) {
        FormRicerca = new TFormRicercaInTabella(this);
        connect(FormRicerca, &TFormRicercaInTabella::Cercato, this, [this] { MostraRecord(); });
    }
    FormRicerca->RicercaInGriglia(Grid);
}

void TFormTabellaBase::BtnRicercaCampoClick(QObject* sender) {
    const std::string name = S(sender->objectName());
    // The cut is at the first underscore only: "BtnSrc_Citta" gives "Citta", and "BtnSrc_Cod_Zona"
    // keeps "Cod_Zona" whole. The editor with the text to find is then "EditS_" or, failing that,
    // "EditKS_" plus the field name; with neither there is nothing to search for.
    const std::string field = name.substr(name.find('_') + 1);
    QWidget* editor = findChild<QWidget*>(Q("EditS_" + field));
    if (!editor) editor = findChild<QWidget*>(Q("EditKS_" + field));
    if (!editor) return;
    if (!LocateFieldLike(*tabella_, field, ControlCaption(editor)))
        MsgError("MsgErr.NoResultFind", "Nessuna elemento soddisfa il criterio di ricerca.");
    MostraRecord();
}

// Makes sure an interface file exists, asks for the CSV file and a confirmation, then imports into
// the table in memory. The stored data changes only at the final Salva, which is why declining the
// result, an import without rows and an exception can all be undone by loading the table again.
// The argument is 0 to import from scratch and 1 to append.
void TFormTabellaBase::ImportaCSV(int accoda) {
    const std::string interfaccia = FileInterfaccia();
    if (!CheckCsvInterfaceFile(interfaccia)) {
        if (MsgQuestion("MsgQst.ConfirmImportCSV",
                        "Si desidera procedere alla definizione dell'interfaccia CSV?") != IDYES)
            return;
        // A definition cancelled leaves no file: stop rather than ask again.
        if (!PopDefinisciInterfacciaCSVClick() || !FileExists(interfaccia)) return;
    }
    FileDialogRequest request;
    request.filter = kFiltroCSV;
    const std::optional<std::string> csv = Ui().OpenFile(request);
    if (!csv) return;
    if (MsgQuestion("MsgQst.ConfirmImportCSV",
                    "L'operazione provvederà ad importare tutti i dati presenti nel file CSV. "
                    "Confermi l'operazione?") != IDYES)
        return;
    // Saving and reloading at the end apply only to an in-memory table. For another kind of data
    // set the rows stay as the import left them, whatever the final answer.
    const bool memTable = dynamic_cast<TvekMemTable*>(tabella_) != nullptr;
    // Every failure, an allocation's included, brings back the registry as it is on disk.
    const auto ripristina = [this, memTable] {
        if (!memTable) return;
        // Reloading can fail too, and this also runs inside the catch block below. The failure is
        // reported here and goes no further, so the user still gets the message about the import.
        try {
            RipristinaTabella();
        } catch (const std::exception& e) {
            ReportCaught(e, "", "ImportaCSV", 2);
        }
    };
    try {
        ::ImportCSV importa;
        const int importate =
            importa.Importa(*tabella_, interfaccia, *csv, accoda != 0, CampiUnivociImportazione());
        // Refused rows do not stop the import: their number is shown, the details are offered, and
        // the good rows can still be confirmed.
        const int errori = static_cast<int>(importa.GetErrori().size());
        if (errori > 0 &&
            ShowMessageBox("Sono stati rilevati errori su " + std::to_string(errori) +
                               " righe. Si desidera visualizzare il dettaglio degli errori in "
                               "importazione?",
                           "Visualizza dettagli", MB_YESNO | MB_ICONQUESTION) == IDYES)
            MostraErroriImportazione(importa.GetErrori());
        if (importate == 0) {
            // Nothing to confirm: an empty or wholly refused file never empties the registry.
            ripristina();
            MsgWarning("MsgWarn.ImportCSVVuota",
                       "Nessuna riga del file CSV è stata importata: l'archivio è rimasto "
                       "com'era.");
        } else {
            const bool conferma =
                ShowQuestionBox("Sono state importate " + std::to_string(importate) +
                                " righe. Sono stati rilevati errori su " + std::to_string(errori) +
                                " righe. Vuoi confermare l'importazione?") == IDYES;
            if (memTable) {
                // Yes writes the imported rows to the store; any other answer reloads the stored
                // rows over them.
                if (conferma)
                    Salva();
                else
                    RipristinaTabella();
            }
        }
    } catch (const std::exception& e) {
        ReportCaught(e, "", "ImportaCSV", 2);
        // Comes before the message, which tells the user that the archive is as it was.
        ripristina();
        // The program's own exceptions carry their text in Message. Exhausted memory gets a plain
        // wording, and other standard exceptions show what().
        const auto* ex = dynamic_cast<const Exception*>(&e);
        const std::string dettaglio = ex ? ex->Message()
                                      : dynamic_cast<const std::bad_alloc*>(&e)
                                          ? std::string("memoria insufficiente")
                                          : std::string(e.what());
        MsgErrorParams("MsgErr.ImportCSVFallita",
                       "L'importazione dal file CSV non è riuscita e l'archivio è rimasto "
                       "com'era.\n\nDettaglio: {0}",
                       {dettaglio});
    }
    // The import may have replaced the rows and moved the cursor, so the editors are filled again
    // whatever the outcome.
    MostraRecord();
}

// By default no field is named as unique for the import; the text is handed to Importa as it is.
std::string TFormTabellaBase::CampiUnivociImportazione() {
    return {};
}

// True only when the definition dialog is closed with OK; a dialog that could not be made counts
// as cancelled. ImportaCSV also checks that the file exists, since the result alone does not prove
// it.
bool TFormTabellaBase::PopDefinisciInterfacciaCSVClick() {
    std::unique_ptr<TFormFormatoSorgenteCSV> form(
        SafeCreateForm<TFormFormatoSorgenteCSV, TCreateFailure::ErrorReport>());
    if (!form) return false;
    return form->CreaInterfacciaCSV(*tabella_, SharedSubDir("Interfacce"),
                                    "Archivio " + NomeTabella(), NomeTabella() + ".hdr") == mrOk;
}

void TFormTabellaBase::PopupImportaDaZeroClick() {
    ImportaCSV(0);
}
void TFormTabellaBase::PopupAggiungiInCodaClick() {
    ImportaCSV(1);
}

// An export error is reported here and does not leave the click handler; the editors are refreshed
// after success and failure alike. The XLS and HTML exports follow the same pattern.
void TFormTabellaBase::PopEsportaCSVClick() {
    try {
        EsportaCSVConInterfaccia(*tabella_, FileInterfaccia());
    } catch (const Exception& e) {
        ReportCaught(e, e.Message(), "PopEsportaCSVClick", 1);
    }
    MostraRecord();
}

void TFormTabellaBase::PopEsportaXLSClick() {
    try {
        EsportaXLS(*tabella_);
    } catch (const Exception& e) {
        ReportCaught(e, e.Message(), "PopEsportaXLSClick", 1);
    }
    MostraRecord();
}

void TFormTabellaBase::PopEsportaHTMLClick() {
    try {
        EsportaHTML(*tabella_);
    } catch (const Exception& e) {
        ReportCaught(e, e.Message(), "PopEsportaHTMLClick", 1);
    }
    MostraRecord();
}

// ---------------------------------------------------------------------------------------------
// Print, hints

void TFormTabellaBase::Stampa() {
    // The source is the grid, whereas the exports start from the table. "PRINTER" takes the place
    // of the file type that StampaSuFile passes.
    try {
        StampaGriglia(*Grid, Titolo(), "PRINTER");
    } catch (const Exception& e) {
        ReportCaught(e, e.Message(), "Stampa", 1);
    }
}

void TFormTabellaBase::StampaSuFile(const char* tipo) {
    try {
        StampaGriglia(*Grid, Titolo(), tipo);
    } catch (const Exception& e) {
        ReportCaught(e, e.Message(), "StampaSuFile", 1);
    }
}

void TFormTabellaBase::PopInviaStampanteClick() {
    Stampa();
}
void TFormTabellaBase::PopStampaTXTClick() {
    StampaSuFile("TXT");
}
void TFormTabellaBase::PopStampaRTFClick() {
    StampaSuFile("RTF");
}
void TFormTabellaBase::PopStampaCSVClick() {
    StampaSuFile("CSV");
}
void TFormTabellaBase::PopStampaHTMLClick() {
    StampaSuFile("HTML");
}

// Delete asks for confirmation through Modifica, as the button does. Any other key, such as an
// arrow, just refills the editors from the current record.
void TFormTabellaBase::GridKeyUp(int key) {
    if (key == Qt::Key_Delete) BtnEliminaClick();
    MostraRecord();
}

// Writes the hint of the entered editor into the same label that shows errors; Edit_Exit empties
// it again.
void TFormTabellaBase::Edit_Enter(QWidget* control) {
    FastHintText(this, control, LabelInfo);
}

void TFormTabellaBase::Edit_Exit(QWidget*) {
    LabelInfo->clear();
}

// The leading :: reaches the shared free function. Without it the name would find this member,
// which takes no arguments, and the call would not compile. BtnFastHintClick does the same.
void TFormTabellaBase::BtnEspandiHelperClick() {
    ::BtnEspandiHelperClick(LabelInfo, BtnEspandiHelper, false);
}

void TFormTabellaBase::BtnFastHintClick() {
    ::BtnFastHintClick(this, BtnFastHint);
}

// ---------------------------------------------------------------------------------------------
// Custom fields

const TStringList& TFormTabellaBase::CampiStandard() {
    // A list given explicitly at docking has precedence. Otherwise the list is built again at each
    // call, and the reference returned is to a member whose content changes with the next call.
    if (campiStandard_) return *campiStandard_;
    // The table's designed fields are its base, whether or not the document tables carry them:
    // the panel then never doubles an editor the form has for one of them.
    campiCorrenti_.Clear();
    // For customers and items the list starts with the fields the documents carry. The loop then
    // adds the table's other fields, leaving out those with the custom prefix and those already
    // present, so no name is doubled.
    if (DC && NomeTabella() == "Clienti") campiCorrenti_.Assign(DC->CampiClienteInFattura);
    if (DC && NomeTabella() == "Articoli") campiCorrenti_.Assign(DC->CampiArticoliInFattura);
    for (int i = 0; i < tabella_->FieldCount(); ++i) {
        const std::string& nome = tabella_->Fields()[i]->FieldName();
        if (nome.rfind(std::string(kPrefissoCampoAggiuntivo), 0) != 0 &&
            campiCorrenti_.IndexOf(nome) < 0)
            campiCorrenti_.Add(nome);
    }
    return campiCorrenti_;
}

// Can be repeated: earlier windows are deleted and new ones are built on the table's present
// fields. The two containers are remembered so that MostraCampiAggiuntivi and
// DefinisciCampiAggiuntivi can dock again without them. A null container leaves out its window.
void TFormTabellaBase::AgganciaCampiAggiuntivi(QWidget* grigliaIn, QWidget* pannelloIn) {
    grigliaIn_ = grigliaIn;
    pannelloIn_ = pannelloIn;
    delete GrigliaCampiAggiuntivi;
    // Cleared at once because the new window may not be made, and other methods take a non-null
    // pointer as a live window.
    GrigliaCampiAggiuntivi = nullptr;
    delete PannelloCampiAggiuntivi;
    PannelloCampiAggiuntivi = nullptr;
    if (grigliaIn) {
        GrigliaCampiAggiuntivi = SafeCreateForm<TFormCampiAggiuntivi>(grigliaIn);
        if (GrigliaCampiAggiuntivi)
            TFormCampiAggiuntivi::Aggancia(*GrigliaCampiAggiuntivi, *tabella_, CampiStandard(),
                                           *grigliaIn);
    }
    if (pannelloIn) {
        PannelloCampiAggiuntivi = SafeCreateForm<TFormCompilaCampiAggiuntivi>(pannelloIn);
        if (PannelloCampiAggiuntivi) {
            TFormCompilaCampiAggiuntivi::Aggancia(*PannelloCampiAggiuntivi, *tabella_,
                                                  CampiStandard(), *pannelloIn);
            // The new panel starts empty; this puts the current record into it without waiting for
            // the next move.
            PannelloCampiAggiuntivi->MostraRecord();
        }
    }
}

void TFormTabellaBase::AgganciaCampiAggiuntivi(QWidget* grigliaIn, QWidget* pannelloIn,
                                               const TStringList& campiStandard) {
    // The form keeps its own copy, so the caller's list need not outlive the call. It has to be in
    // place before the other overload runs, since that one asks CampiStandard for it, and it stays
    // in force for later dockings.
    campiStandard_ = std::make_unique<TStringList>();
    campiStandard_->Assign(campiStandard);
    AgganciaCampiAggiuntivi(grigliaIn, pannelloIn);
}

void TFormTabellaBase::MostraCampiAggiuntivi(bool mostra) {
    // The windows can be built at the first request, in the containers remembered by an earlier
    // docking. Hiding does not delete them, so showing them again is only a change of visibility.
    if (mostra && !GrigliaCampiAggiuntivi && !PannelloCampiAggiuntivi)
        AgganciaCampiAggiuntivi(grigliaIn_, pannelloIn_);
    for (QWidget* w : {static_cast<QWidget*>(GrigliaCampiAggiuntivi),
                       static_cast<QWidget*>(PannelloCampiAggiuntivi)})
        if (w) w->setVisible(mostra);
    // Refilled at each showing, so that the panel has the values of the present record.
    if (mostra && PannelloCampiAggiuntivi) PannelloCampiAggiuntivi->MostraRecord();
}

// Only customers and items can have their custom fields defined here; for other tables the method
// returns at once. After the definition, the grid columns and the docked windows are brought into
// line with the table's fields.
void TFormTabellaBase::DefinisciCampiAggiuntivi() {
    if (!DC) return;
    try {
        if (NomeTabella() == "Clienti")
            DC->AggiungiCampiClienti();
        else if (NomeTabella() == "Articoli")
            DC->AggiungiCampiArticoli();
        else
            return;
    } catch (const std::exception& e) {
        // The method goes on after the report: some fields may have changed before the error, and
        // the grid has to match what the table has now.
        ReportCaught(e, "", "DefinisciCampiAggiuntivi", 1);
    }
    // The grid's columns follow the table's fields when they are still the base's own.
    std::vector<std::string> inUso;
    for (const TDataSetModel::Column& c : Model->Columns()) inUso.push_back(c.fieldName);
    // Names and order must both be equal. A form that set its own columns fails the comparison and
    // keeps them.
    if (inUso == colonneBase_) {
        std::vector<TDataSetModel::Column> columns;
        // The remembered names are renewed together with the columns; otherwise the next
        // definition would take the grid for one with columns of its own.
        colonneBase_.clear();
        for (int i = 0; i < tabella_->FieldCount(); ++i) {
            columns.push_back({tabella_->Fields()[i]->FieldName(), {}, 0});
            colonneBase_.push_back(columns.back().fieldName);
        }
        ColonneGriglia(std::move(columns));
    }
    // isHidden is true only for a widget hidden on its own account. A window on a page that is not
    // in front still counts as shown and is built again, which isVisible would miss.
    const bool visibili = (GrigliaCampiAggiuntivi && !GrigliaCampiAggiuntivi->isHidden()) ||
                          (PannelloCampiAggiuntivi && !PannelloCampiAggiuntivi->isHidden());
    if (visibili) AgganciaCampiAggiuntivi(grigliaIn_, pannelloIn_);
    MostraRecord();
}

// ---------------------------------------------------------------------------------------------
// Linked files

void TFormTabellaBase::AgganciaCollegamenti(TListView* lista, const std::string& sottocartella,
                                            const std::string& campoNome) {
    // Connects a list widget with the linked files of the current record. The folder comes from
    // the subfolder and from the value of the field named here. With a null list the feature is
    // off: refreshes do nothing and drops go to the base class.
    ElencoCollegamenti = lista;
    sottocartellaLink_ = sottocartella;
    campoLink_ = campoNome;
    if (!lista) return;
    InitSystemImageLists();
    // Lets eventFilter fill the list when it comes into view, because AggiornaCollegamenti skips a
    // list that is hidden.
    lista->installEventFilter(this);
    lista->setRootIsDecorated(false);
    setAcceptDrops(true);
    connect(lista, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { ApriCollegamento(S(item->text(0))); });
}

std::string TFormTabellaBase::CartellaCollegamenti() {
    // Without a current record or a naming field there is no folder, and the empty result tells
    // callers to do nothing. Otherwise the path ends with a slash, ready for a file name:
    // subfolder "Clienti" and a cleaned value "0042" give "Links/Clienti/0042/" under the shared
    // folder. The folder is created on the way.
    if (!tabella_ || !tabella_->Active() || tabella_->IsEmpty() || campoLink_.empty()) return {};
    const TField* campo = tabella_->FindField(campoLink_);
    if (!campo) return {};
    // The name comes from the user's data: cleaned by the one rule for names in paths, and the
    // folder must stay inside the links folder.
    std::string nome;
    try {
        nome = NomeSicuroPerFile(campo->AsString(), campoLink_);
    } catch (const std::exception&) {
        return {};
    }
    // A blank name would stand for the common folder itself, and the files of different records
    // would end up together.
    if (Trim(nome).empty()) return {};
    const std::string radice = SharedSubDir("Links/" + sottocartellaLink_);
    const std::string cartella = PathJoin(radice, nome) + "/";
    // Checked before ForceDirectories, so that no folder is created outside the common one.
    if (!IsPathInside(cartella, radice)) return {};
    ForceDirectories(cartella);
    return cartella;
}

void TFormTabellaBase::AggiornaCollegamenti() {
    if (!ElencoCollegamenti) return;
    const bool pieno = tabella_ && tabella_->Active() && !tabella_->IsEmpty();
    // Done even for a hidden list, so that the files of an earlier record are not there when it is
    // shown again.
    if (!pieno) ElencoCollegamenti->clear();
    // Reading a folder for a hidden list is put off until its Show event. isVisibleTo(this) looks
    // only at the widgets up to this form, so a list on the front page counts as visible even
    // before the window is.
    if (!pieno || !ElencoCollegamenti->isVisibleTo(this)) return;
    auto* lister = new FileLister;
    lister->Lista = ElencoCollegamenti;
    lister->Cartella = CartellaCollegamenti();
    lister->Maschera = "*.*";
    // Started last, when the list, the folder and the mask have been set.
    lister->Resume();
}

bool TFormTabellaBase::CreaCollegamento(const std::string& file) {
    const std::string cartella = CartellaCollegamenti();
    // The shortcut takes the full name of the file, extension included. Without a folder nothing
    // is created and the result is false; unlike a failed copy, this shows no message.
    const bool fatto = !cartella.empty() && CreateShortcut(file, ExtractFileName(file), cartella);
    AggiornaCollegamenti();
    return fatto;
}

bool TFormTabellaBase::CopiaFileCollegato(const std::string& file) {
    const std::string cartella = CartellaCollegamenti();
    const bool fatto = !cartella.empty() && CopyFile(file, cartella + ExtractFileName(file), true);
    // The same message covers a failed copy and a record without a folder, since both leave fatto
    // false.
    if (!fatto)
        MsgErrorTitled("MsgErr.CantCopyFile",
                       "Non è stato possibile copiare il file indicato. Potrebbe essere in uso o "
                       "protetto.",
                       "Errore copia file");
    AggiornaCollegamenti();
    return fatto;
}

bool TFormTabellaBase::EliminaCollegamento(const std::string& nome) {
    const std::string cartella = CartellaCollegamenti();
    // A name with a slash could lead out of the record's folder, so it is refused before any
    // question is asked.
    if (cartella.empty() || nome.empty() || nome.find('/') != std::string::npos) return false;
    // Upper-cased so that ".lnk" and ".LNK" are treated alike. The extension decides only the
    // wording of the question: a shortcut or the file itself.
    const std::string estensione = UpperCase(ExtractFileExt(nome));
    const bool link = estensione == ".LNK" || estensione == ".DESKTOP";
    const int risposta =
        link ? MsgQuestionTitled("MsgQst.DeleteShortcut", "Eliminare il collegamento indicato?",
                                 "Conferma eliminazione")
             : MsgQuestionTitled("MsgQst.DeleteFile", "Eliminare il file indicato?",
                                 "Conferma eliminazione");
    if (risposta != IDYES) return false;
    const bool fatto = DeleteFile(cartella + nome);
    if (!fatto)
        MsgErrorTitled("MsgErr.CantDeleteFile",
                       "Non è stato possibile eliminare il file indicato. Potrebbe essere in uso "
                       "o protetto.",
                       "Errore eliminazione file");
    // The list is read again after a failure too, so it shows what is really in the folder.
    AggiornaCollegamenti();
    return fatto;
}

std::array<TMenuItem*, 4> TFormTabellaBase::AgganciaVisualizzaCollegamenti(TSpeedButton* pulsante) {
    auto* menu = new TRxPopupMenu(this);
    menu->setObjectName("PopupVisualizzaCollegamenti");
    // The order matters: the position is the style number given to VisualizzaCollegamenti and also
    // the index in the returned array. 0 is the list, 1 large icons, 2 small icons, 3 details.
    const std::pair<const char*, const char*> voci[] = {{"PopVisLista", "Lista"},
                                                        {"PopVisIcone", "Icone grandi"},
                                                        {"PopVisIconePiccole", "Icone piccole"},
                                                        {"PopVisDettagli", "Dettagli"}};
    std::array<TMenuItem*, 4> fatte{};
    for (int stile = 0; stile < 4; ++stile) {
        auto* v = new TMenuItem(this);
        v->setObjectName(voci[stile].first);
        v->setText(Q(voci[stile].second));
        menu->addAction(v);
        // The style is captured by value, because the loop variable is gone by the time the item
        // is chosen.
        connect(v, &QAction::triggered, this, [this, stile] { VisualizzaCollegamenti(stile); });
        fatte[static_cast<std::size_t>(stile)] = v;
    }
    pulsante->setMenu(menu);
    pulsante->setPopupMode(QToolButton::InstantPopup);
    return fatte;
}

void TFormTabellaBase::VisualizzaCollegamenti(int stile) {
    if (!ElencoCollegamenti) return;
    // Only style 1 uses 32-pixel icons and only style 3 shows the header, so styles 0 and 2 look
    // the same: 16 pixels and no header.
    const int lato = stile == 1 ? 32 : 16;
    ElencoCollegamenti->setIconSize(QSize(lato, lato));
    ElencoCollegamenti->setHeaderHidden(stile != 3);
}

void TFormTabellaBase::ApriCollegamento(const std::string& nome) {
    const std::string cartella = CartellaCollegamenti();
    // The same rule as for a deletion: just a plain name inside the record's folder is opened.
    if (cartella.empty() || nome.empty() || nome.find('/') != std::string::npos) return;
    ShellOpenDocument(this, cartella + nome, "Errore");
}

void TFormTabellaBase::RiceviFileTrascinati(const std::vector<std::string>& file) {
    // Asked once for the whole group: Yes makes shortcuts, No copies the files, and Cancel or
    // closing the box does nothing.
    const int risposta = MsgBox("MsgQst.CreateShortcut", "Creare un collegamento ai file indicati?",
                                "Conferma creazione", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (risposta != IDYES && risposta != IDNO) return;
    for (const std::string& f : file) {
        if (risposta == IDYES)
            CreaCollegamento(f);
        else
            CopiaFileCollegato(f);
    }
}

void TFormTabellaBase::dragEnterEvent(QDragEnterEvent* event) {
    // Accepts anything that carries URLs while a list is docked; whether they are local files is
    // decided at the drop.
    if (ElencoCollegamenti && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        TModalForm::dragEnterEvent(event);
}

void TFormTabellaBase::dropEvent(QDropEvent* event) {
    if (!ElencoCollegamenti || !event->mimeData()->hasUrls()) return TModalForm::dropEvent(event);
    std::vector<std::string> file;
    // Web addresses are passed over, since only a local path can be linked or copied. Paths are
    // converted to the Cp1252 text used for file names here.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) file.push_back(Cp1252::FromQString(url.toLocalFile()));
    event->acceptProposedAction();
    // If no local file is left, the drop ends without the question.
    if (!file.empty()) RiceviFileTrascinati(file);
}
