/*
 * Lets a registry table carry extra fields beside its standard ones, told apart by a name prefix
 * that the labels and lists leave out. The dialog changes the set of fields by building a second
 * table with the new definitions, copying the rows into it, saving it and then reloading the
 * edited table from the saved file. The docked grid shows the extra fields as columns, and the
 * fill-in panel makes one editor for each, named after its field. Both docked windows work on a
 * data set they hold only by pointer, so it must outlive their use of it, and both need Aggancia
 * before they show anything.
 */
#include "registries/CampiAggiuntivi.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "Support/Binding.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "Support/ErrorReport.h"
#include "Support/FormBuilder.h"
#include "Support/Help.h"
#include "Support/Messaggi.h"
#include "Support/StringHelpers.h"
#include "Support/Suggerimenti.h"
#include "datastore/AggiornaTabelle.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

const std::string CaratteriEsclusiNomeCampo = "\\/:*?\"<> ;.()&%$£!|^çò@à°#§ù-";

// Drops every excluded character instead of replacing it, so "Data nascita (1)" becomes
// "Datanascita1" while an underscore stays. The result can be empty, which callers have to check
// for.
std::string PulisciNomeCampo(std::string_view nome) {
    return RemoveChars(nome, CaratteriEsclusiNomeCampo);
}

namespace {

// Three conditions make a field additional: it starts with the prefix, something follows the
// prefix, and the standard list does not name it. The strict size comparison keeps out a field
// named by the bare prefix, whose displayed name would be empty. The last test lets a standard
// field begin with the prefix without being offered for removal.
bool Aggiuntivo(const std::string& nome, const TStringList& campiStandard) {
    return nome.size() > kPrefissoCampoAggiuntivo.size() &&
           nome.compare(0, kPrefissoCampoAggiuntivo.size(), kPrefissoCampoAggiuntivo) == 0 &&
           campiStandard.IndexOf(nome) < 0;
}

// A name without the prefix comes back unchanged, so this can be called on field names and on
// displayed names alike. The comparison is case-sensitive, as in Aggiuntivo.
std::string SenzaPrefisso(const std::string& nome) {
    return nome.compare(0, kPrefissoCampoAggiuntivo.size(), kPrefissoCampoAggiuntivo) == 0
               ? nome.substr(kPrefissoCampoAggiuntivo.size())
               : nome;
}

// A docked window belongs to the window it sits in: only its owner's end closes it.
void Agganciato(QWidget& form, QWidget& owner) {
    // Passing Qt::Widget clears the window flags, so the form becomes a plain child and loses its
    // own frame. Changing the parent also hides a widget, which is why show() has to follow.
    form.setParent(&owner, Qt::Widget);
    if (owner.layout() == nullptr) {
        auto* layout = new QVBoxLayout(&owner);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Docking may be repeated for the same owner; the index test keeps the form from being added
    // to the layout a second time.
    if (owner.layout()->indexOf(&form) < 0) owner.layout()->addWidget(&form);
    form.show();
}

}  // namespace

// Returns the full names, prefix included, in the data set's own field order. Code that looks
// fields up needs this form; code that shows them passes each name through SenzaPrefisso.
std::vector<std::string> CampiAggiuntiviDi(const TDataSet& dataSet,
                                           const TStringList& campiStandard) {
    std::vector<std::string> campi;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const std::string& nome = dataSet.Fields()[i]->FieldName();
        if (Aggiuntivo(nome, campiStandard)) campi.push_back(nome);
    }
    return campi;
}

// The same fields as CampiAggiuntiviDi, but by displayed name. The caller owns the list, which is
// empty rather than null when there are no additional fields.
std::unique_ptr<TStringList> NomiCampiAggiuntivi(const TDataSet& dataSet,
                                                 const TStringList& campiStandard) {
    auto nomi = std::make_unique<TStringList>();
    for (const std::string& campo : CampiAggiuntiviDi(dataSet, campiStandard))
        nomi->Add(SenzaPrefisso(campo));
    return nomi;
}

// ---------------------------------------------------------------------------------------------
// The definition dialog

namespace {

using A = TFormAggiungiCampo;
// Entries with no parent go straight into the form's column: the hint row, the splitter that takes
// the spare height, and the button row. The others name their parent, so renaming a panel means
// changing the parent of its children too. Each Field pointer ties an entry to the form member
// that the rest of the class uses, so those members are usable only after BuildForm has run.
const TComponent<A> kAggiungiCampo[] = {
    {.name = "PnlFastHint", .kind = Field<&A::PnlFastHint>, .layout = TLayout::Row, .height = 21},
    {.kind = Stretch, .parent = "PnlFastHint"},
    {.name = "BtnFastHint",
     .kind = Field<&A::BtnFastHint>,
     .parent = "PnlFastHint",
     .caption = "H",
     .hint = "Suggerimenti rapidi",
     .handler = &A::BtnFastHintClick},
    {.name = "RxSplitter1", .kind = Field<&A::RxSplitter1>, .stretch = 1},
    {.name = "PannelloListaCampi",
     .kind = Field<&A::PannelloListaCampi>,
     .parent = "RxSplitter1",
     .layout = TLayout::Column},
    {.name = "Panel3",
     .kind = Field<&A::Panel3>,
     .parent = "PannelloListaCampi",
     .caption = " Campi",
     .height = 21},
    {.name = "ListaCampi",
     .kind = Field<&A::ListaCampi>,
     .parent = "PannelloListaCampi",
     .handler = &A::ListaCampiClick,
     .stretch = 1},
    {.name = "PannelloDatiCampo",
     .kind = Field<&A::PannelloDatiCampo>,
     .parent = "RxSplitter1",
     .layout = TLayout::Column},
    {.name = "Panel8",
     .kind = Field<&A::Panel8>,
     .parent = "PannelloDatiCampo",
     .caption = " Definizione Campo",
     .height = 21},
    {.name = "Label1",
     .kind = Field<&A::Label1>,
     .parent = "PannelloDatiCampo",
     .caption = "Nome campo"},
    {.name = "EditNomeCampo",
     .kind = Field<&A::EditNomeCampo>,
     .parent = "PannelloDatiCampo",
     .hint = "Specificare il nome da assegnare al campo. Un nome non può comparire più di una "
             "volta e non può contenere i caratteri di separazione e punteggiatura ad esclusione "
             "del carattere '_'."},
    {.name = "Label2",
     .kind = Field<&A::Label2>,
     .parent = "PannelloDatiCampo",
     .caption = "Dimensione campo"},
    {.name = "EditDimensione",
     .kind = Field<&A::EditDimensione>,
     .parent = "PannelloDatiCampo",
     .hint = "La dimensione massima del campo. Il valore ha senso solo per i tipi di campo "
             "'Stringa' e 'Memo'."},
    {.name = "CbRichiesto",
     .kind = Field<&A::CbRichiesto>,
     .parent = "PannelloDatiCampo",
     .caption = "Richiesto",
     .hint = "Indica che il campo dovrà essere necessariamente compilato"},
    {.name = "CbFloat",
     .kind = Field<&A::CbFloat>,
     .parent = "PannelloDatiCampo",
     .caption = "Numerico (es: '12,33')",
     .hint = "Se selezionato, indica che il campo potrà essere un numero con decimali."},
    {.name = "CbString",
     .kind = Field<&A::CbString>,
     .parent = "PannelloDatiCampo",
     .caption = "Stringa (es: 'rossi')",
     .hint = "Se selezionato, indica che il campo potrà essere una stringa di caratteri di "
             "lunghezza massima specificata nel campo 'Dimensione campo'."},
    {.name = "CbInteger",
     .kind = Field<&A::CbInteger>,
     .parent = "PannelloDatiCampo",
     .caption = "Numerico intero (es: '500.000')",
     .hint = "Se selezionato, indica che il campo potrà essere un numero senza decimali compreso "
             "tra -2147483648 e 2147483647."},
    {.name = "CbDateTime",
     .kind = Field<&A::CbDateTime>,
     .parent = "PannelloDatiCampo",
     .caption = "Data (es: '14/10/2006')",
     .hint = "Se selezionato, indica che il campo potrà essere una data."},
    {.name = "CbMemo",
     .kind = Field<&A::CbMemo>,
     .parent = "PannelloDatiCampo",
     .caption = "Memo (es: 'Questo è un testo su",
     .hint = "Se selezionato, indica che il campo potrà essere un campo di testo generico "
             "(eventualmente su più righe) di lunghezza massima pari a 'Dimensione campo'."},
    {.name = "LabelMemo",
     .kind = Field<&A::LabelMemo>,
     .parent = "PannelloDatiCampo",
     .caption = "più righe.')"},
    {.name = "CbBoolean",
     .kind = Field<&A::CbBoolean>,
     .parent = "PannelloDatiCampo",
     .caption = "Booleano (Si/No) (es: 'True')",
     .hint = "Se selezionato, indica che il campo potrà assumere valori booleani ('True' o "
             "'False' rispettivamente per 'Vero' e 'Falso')."},
    {.name = "CbSmallint",
     .kind = Field<&A::CbSmallint>,
     .parent = "PannelloDatiCampo",
     .caption = "Numerico intero piccolo (es: '12')",
     .hint = "Se selezionato, indica che il campo potrà essere un numero senza decimali compreso "
             "tra -32768 e 32767."},
    {.kind = Stretch, .parent = "PannelloDatiCampo"},
    {.name = "Panel5", .kind = Field<&A::Panel5>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "Panel5"},
    {.name = "BtnAggiungi",
     .kind = Field<&A::BtnAggiungi>,
     .parent = "Panel5",
     .caption = "Aggiungi",
     .handler = &A::BtnAggiungiClick},
    {.name = "BtnElimina",
     .kind = Field<&A::BtnElimina>,
     .parent = "Panel5",
     .caption = "  Elimina",
     .handler = &A::BtnEliminaClick},
};

// The radio buttons in the order the dialog tests them, with the type each gives.
struct TTipoCampo {
    // A pointer to member, so that one constant table serves any instance of the dialog; it is
    // read as this->*t.radio.
    QRadioButton* TFormAggiungiCampo::*radio;
    TFieldType tipo;
};
// Both directions go through this table: UpdateEditBox turns a field's type into a radio button,
// BtnAggiungiClick turns the checked button into a type. The string entry must stay at index 1,
// because BtnAggiungiClick falls back on kTipi[1] when no button is checked.
constexpr TTipoCampo kTipi[] = {
    {&A::CbFloat, ftFloat},       {&A::CbString, ftString}, {&A::CbInteger, ftInteger},
    {&A::CbDateTime, ftDateTime}, {&A::CbMemo, ftMemo},     {&A::CbBoolean, ftBoolean},
    {&A::CbSmallint, ftSmallint},
};

}  // namespace

TFormAggiungiCampo::TFormAggiungiCampo(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormAggiungiCampo");
    setWindowTitle(Q("Aggiungi Campo"));
    BuildForm(*this, kAggiungiCampo, TLayout::Column);
    CbRichiesto->setVisible(false);
    CbString->setChecked(true);
    EditDimensione->setRange(0, 32767);
    // The memo example is one sentence split between the caption of CbMemo and this label; the
    // indent moves the second half in from the radio button's edge.
    LabelMemo->setIndent(20);
    // Enter adds a field and must not delete one. Auto-default is switched off on BtnElimina
    // because a dialog's auto-default button becomes the default while it has the focus.
    BtnAggiungi->setDefault(true);
    BtnAggiungi->setAutoDefault(true);
    BtnElimina->setAutoDefault(false);
    RxSplitter1->setStretchFactor(0, 1);
    RxSplitter1->setChildrenCollapsible(false);
    // The two event filters feed eventFilter: leaving the name box cleans the name, and a key
    // released in the list refreshes the definition. Mouse selection comes through itemClicked
    // instead.
    EditNomeCampo->installEventFilter(this);
    connect(ListaCampi, &QListWidget::itemClicked, this, [this] { ListaCampiClick(); });
    ListaCampi->installEventFilter(this);
    resize(420, 330);
}

bool TFormAggiungiCampo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditNomeCampo && event->type() == QEvent::FocusOut) EditNomeCampoExit();
    // Key release is used rather than key press because by then the list has already moved its
    // current item, which is what UpdateEditBox reads.
    if (watched == ListaCampi && event->type() == QEvent::KeyRelease) UpdateEditBox();
    // The event is passed on in both cases, so the box and the list still handle their own focus
    // and keys.
    return TModalForm::eventFilter(watched, event);
}

// Runs the dialog on one table and returns the displayed names of the additional fields left when
// it closes. Changes are made and saved as each button is pressed, so closing the dialog does not
// cancel them. The table is kept by pointer and reloaded in place, so the caller's reference stays
// good but its fields may differ afterwards.
std::unique_ptr<TStringList> TFormAggiungiCampo::GestisciCampiAggiuntivi(
    TFormAggiungiCampo& dialog, TvekMemTable& tabella, std::string_view nomeTabella,
    std::string_view campiOrdinamento, const TStringList& campiStandard) {
    // These members must be set before ShowModal, because showing the dialog runs FormShow, which
    // lists the fields from tabella_ and campiStandard_.
    dialog.tabella_ = &tabella;
    dialog.nomeTabella_ = nomeTabella;
    dialog.campiOrdinamento_ = campiOrdinamento;
    dialog.campiStandard_.Assign(campiStandard);
    ShowModal(dialog);
    auto campi = std::make_unique<TStringList>();
    // The names come from the list widget, which AggiornaListaCampiAggiuntivi refills after each
    // change, so they follow the table's fields as last listed.
    for (int i = 0; i < dialog.ListaCampi->count(); ++i)
        campi->Add(S(dialog.ListaCampi->item(i)->text()));
    return campi;
}

void TFormAggiungiCampo::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    FormShow();
}

// Runs from showEvent, so the backup warning comes before the list is filled and before a button
// can be used.
void TFormAggiungiCampo::FormShow() {
    VerificaBackup();
    AggiornaListaCampiAggiuntivi();
}

void TFormAggiungiCampo::VerificaBackup() {
    MsgWarning("MsgWng.AdditionalFields",
               "L'aggiunta o l'eliminazione di campi aggiuntivi è potenzialmente pericolosa. Si "
               "consiglia di eseguire un backup prima di procedere.");
}

void TFormAggiungiCampo::AggiornaListaCampiAggiuntivi() {
    ListaCampi->clear();
    if (tabella_ == nullptr) return;
    for (const std::string& campo : CampiAggiuntiviDi(*tabella_, campiStandard_))
        ListaCampi->addItem(Q(SenzaPrefisso(campo)));
}

void TFormAggiungiCampo::ListaCampiClick() {
    UpdateEditBox();
}

// Loads the selected field's definition into the edit controls, where it can serve as a pattern
// for a new field. It changes nothing in the table. With no selection, no table, or a name the
// table no longer has, the controls stay as they were.
void TFormAggiungiCampo::UpdateEditBox() {
    QListWidgetItem* item = ListaCampi->currentItem();
    if (item == nullptr || tabella_ == nullptr) return;
    const std::string nome = S(item->text());
    // The list shows names without the prefix, so it is put back before the lookup.
    const TField* campo = tabella_->FindField(std::string(kPrefissoCampoAggiuntivo) + nome);
    if (campo == nullptr) return;
    EditNomeCampo->setText(Q(nome));
    CbRichiesto->setChecked(campo->Required);
    for (const TTipoCampo& t : kTipi) (this->*t.radio)->setChecked(false);
    for (const TTipoCampo& t : kTipi) {
        // The dialog offers a single date button, which creates ftDateTime; a field of type ftDate
        // is shown under that button as well.
        const bool data = campo->DataType() == ftDate && t.tipo == ftDateTime;
        if (campo->DataType() == t.tipo || data) (this->*t.radio)->setChecked(true);
    }
    EditDimensione->setValue(campo->Size());
}

void TFormAggiungiCampo::EditNomeCampoExit() {
    const std::string pulito = PulisciNomeCampo(S(EditNomeCampo->text()));
    // The text is set again only when cleaning changed it, so a valid name keeps its cursor
    // position.
    if (pulito != S(EditNomeCampo->text())) EditNomeCampo->setText(Q(pulito));
}

void TFormAggiungiCampo::BtnFastHintClick() {
    ::BtnFastHintClick(this, BtnFastHint);
}

// Both user mistakes, a string of length zero and an empty name, return before a new table is
// made. From there on the work is done on a separate table, and an exception is reported and the
// list filled again from tabella_.
void TFormAggiungiCampo::BtnAggiungiClick() {
    // Enter presses the default button while the name box keeps the focus: clean it here too.
    EditNomeCampoExit();
    try {
        if (tabella_ == nullptr) throw Exception("Nessuna tabella da modificare.");
        const TTipoCampo* scelto = nullptr;
        // The first checked button in table order decides; with none checked the field becomes a
        // string.
        for (const TTipoCampo& t : kTipi) {
            if ((this->*t.radio)->isChecked()) {
                scelto = &t;
                break;
            }
        }
        if (scelto == nullptr) scelto = &kTipi[1];
        const int dimensione = static_cast<int>(EditDimensione->value());
        if (scelto->tipo == ftString && dimensione <= 0) {
            MsgError("MsgErr.FieldLengthGreater0",
                     "La dimensione del campo deve essere maggiore di 0");
            return;
        }
        // A name cleaned down to nothing would make a field no list shows nor can remove.
        const std::string nome = S(EditNomeCampo->text());
        if (nome.empty()) {
            MsgError("MsgErr.FieldNameEmpty", "Specificare il nome del campo.");
            return;
        }
        // The new field is added to a table made like the edited one, so tabella_ keeps its
        // present definitions until the reload inside Riscrivi.
        std::unique_ptr<TvekMemTable> nuova = CreateTableLike(*tabella_);
        // Only a string passes its dimension on. With 30 in the box, a string field gets size 30
        // and an integer field gets 0.
        nuova->FieldDefs().Add(std::string(kPrefissoCampoAggiuntivo) + nome, scelto->tipo,
                               scelto->tipo == ftString ? dimensione : 0, CbRichiesto->isChecked());
        Riscrivi(std::move(nuova));
    } catch (const std::exception& e) {
        ReportCaught(e, "Errore nell'inserimento\nException: '" + std::string(e.what()) + "'",
                     "ButtonAggiungiClick", 1);
        AggiornaListaCampiAggiuntivi();
    }
}

// Removing a field drops its values in every row, since the rows are copied into a table that
// lacks it; hence the question first. Anything but IDYES leaves the table alone.
void TFormAggiungiCampo::BtnEliminaClick() {
    QListWidgetItem* item = ListaCampi->currentItem();
    if (item == nullptr || tabella_ == nullptr) return;
    const std::string nome = SenzaPrefisso(S(item->text()));
    if (ShowQuestionBox("Eliminare il campo '" + nome + "'?") != IDYES) return;
    try {
        TStringList escluso;
        escluso.Add(std::string(kPrefissoCampoAggiuntivo) + nome);
        // CreateTableLikeExcept takes full field names, so the excluded list holds the name with
        // its prefix.
        Riscrivi(CreateTableLikeExcept(*tabella_, &escluso));
    } catch (const std::exception& e) {
        ReportCaught(e, "", "BtnEliminaClick", 1);
        AggiornaListaCampiAggiuntivi();
    }
}

// Takes ownership of a table that has its field definitions but is not yet created, and makes it
// the stored version. The order matters: indexes are defined before CreateTable, the rows are
// copied before the save, and only then is tabella_ reloaded. An exception along the way reaches
// the button handlers, which report it.
void TFormAggiungiCampo::Riscrivi(std::unique_ptr<TvekMemTable> nuova) {
    if (DC == nullptr) throw Exception("Il modulo dati non è stato creato.");
    // Made again with the definitions as they now are, and the edited table's indexes (but
    // those on a field that went): a registry's keys and its price-list link live on them.
    for (int i = 0; i < tabella_->IndexDefs().Count(); ++i) {
        const TIndexDef& d = tabella_->IndexDefs()[i];
        // An index is kept whole or left out whole. One on "CODICE;COLORE" goes when COLORE is
        // removed, even though CODICE is still there, because a shortened key would sort and match
        // differently.
        bool tutti = true;
        const std::unique_ptr<TStringList> campi = SplitText(d.Fields, ';');
        for (int c = 0; c < campi->Count(); ++c)
            tutti = tutti && nuova->FieldDefs().IndexOf(Trim((*campi)[c])) >= 0;
        // The name test avoids defining an index twice when the new table already brought it
        // along. Assigning d to the added entry carries over whatever else the definition holds
        // besides name, fields and options.
        if (tutti && nuova->IndexDefs().IndexOf(d.Name) < 0)
            nuova->IndexDefs().Add(d.Name, d.Fields, d.Options) = d;
    }
    nuova->CreateTable();
    nuova->Open();
    CopyTable(*tabella_, *nuova, false);
    DC->SalvaTabellaAuto(nuova.get(), "Data", nomeTabella_, 1);
    nuova.reset();
    RicaricaTabella();
    AggiornaListaCampiAggiuntivi();
}

// Reads the edited table back from its file, so the object that callers and windows hold takes on
// the new fields. If the file is not where the table is expected, the table in memory is left as
// it is.
void TFormAggiungiCampo::RicaricaTabella() {
    if (DC == nullptr || tabella_ == nullptr) return;
    // The same answer picks the folder for the existence test and is passed to CaricaTabella, so
    // both refer to the same copy of the table, shared or not.
    const bool condivisa = DC->VerificaTabellaCondivisa(nomeTabella_);
    const std::string file =
        ResolvePath(DC->ComponiCartellaDati(condivisa, "Data") + nomeTabella_ + ".DAT");
    if (!FileExists(file)) return;
    // A table shown under a master (the items under their price list) filters its rows on the
    // leading fields of its sort: the link fields come first, or no row would show.
    std::string ordinamento = campiOrdinamento_;
    const std::string link = tabella_->MasterSource() ? tabella_->MasterFields() : std::string();
    // With link "LISTINO" and sort "CODICE" the result is "LISTINO;CODICE"; with an empty sort it
    // is just "LISTINO". A sort that already starts with the link, in upper or lower case, is used
    // unchanged.
    if (!link.empty() && UpperCase(ordinamento).rfind(UpperCase(link), 0) != 0)
        ordinamento = link + (ordinamento.empty() ? "" : ";" + ordinamento);
    DC->CaricaTabella(condivisa, tabella_, "Data", nomeTabella_, ordinamento);
}

// ---------------------------------------------------------------------------------------------
// The docked grid

TFormCampiAggiuntivi::TFormCampiAggiuntivi(QWidget* owner) : QWidget(owner) {
    setObjectName("FormCampiAggiuntivi");
    setWindowTitle(Q("Campi Aggiuntivi"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GrigliaDb = new TDBGrid(this);
    GrigliaDb->setObjectName("GrigliaDb");
    GrigliaDb->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrigliaDb->setSelectionMode(QAbstractItemView::SingleSelection);
    GrigliaDb->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrigliaDb->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    layout->addWidget(GrigliaDb);
    Model = new TDataSetModel(this);
    Model->setObjectName("DataSource");
    InstallFormHelpKey(this);
    resize(279, 284);
}

// DataSource is a member and is destroyed before the base class deletes the child widgets. The
// grid is therefore taken off the model and the model off the source first, so neither is left
// pointing at something already gone.
TFormCampiAggiuntivi::~TFormCampiAggiuntivi() {
    GrigliaDb->setModel(nullptr);
    Model->SetDataSource(nullptr);
}

// Refusing the close keeps the docked grid in place; it goes away when its owner is destroyed. The
// fill-in panel does the same.
void TFormCampiAggiuntivi::closeEvent(QCloseEvent* event) {
    event->ignore();
}

// Can be called again, for the same data set or another one. The columns are worked out from
// dataSet_ before DataSource is connected, so dataSet_ and campiStandard_ have to be set first.
void TFormCampiAggiuntivi::Aggancia(TFormCampiAggiuntivi& form, TDataSet& dataSet,
                                    const TStringList& campiStandard, QWidget& owner) {
    Agganciato(form, owner);
    form.dataSet_ = &dataSet;
    form.campiStandard_.Assign(campiStandard);
    form.SelezionaCampiAggiuntivi();
    form.DataSource.SetDataSet(&dataSet);
    form.show();
}

// Compares without regard to case and returns -1 when the field has no column yet.
int TFormCampiAggiuntivi::CercaColonna(std::string_view campo) const {
    for (std::size_t i = 0; i < colonne_.size(); ++i)
        if (SameText(colonne_[i], campo)) return static_cast<int>(i);
    return -1;
}

// Brings the columns into line with the data set while keeping the order they already had. With
// columns A, B, C, after B is removed and D added, the result is A, C, D. Call it again after the
// fields have changed.
void TFormCampiAggiuntivi::SelezionaCampiAggiuntivi() {
    if (dataSet_ == nullptr) return;
    // A column whose field went away (a field removed meanwhile) goes with it.
    std::erase_if(colonne_,
                  [this](const std::string& c) { return dataSet_->FindField(c) == nullptr; });
    for (const std::string& campo : CampiAggiuntiviDi(*dataSet_, campiStandard_))
        if (CercaColonna(campo) < 0) colonne_.push_back(campo);
    std::vector<TDataSetModel::Column> columns;
    for (const std::string& c : colonne_) columns.push_back({c, SenzaPrefisso(c), 0});
    Model->SetColumns(std::move(columns));
    // With no additional fields the grid is detached altogether and stays blank; otherwise the
    // model gets its source before the grid gets the model.
    if (colonne_.empty()) {
        GrigliaDb->setModel(nullptr);
        Model->SetDataSource(nullptr);
    } else {
        Model->SetDataSource(&DataSource);
        GrigliaDb->setModel(Model);
    }
}

// ---------------------------------------------------------------------------------------------
// The fill-in panel

namespace {

// What CreaEditore hands back: the editor, owned by its row, and whether it is a check box, which
// keeps its natural width while the other editors get a fixed one.
struct TEditorCampo {
    QWidget* editor;
    bool casella;
};

// One editor kind per field type, named so that the record binding finds it.
TEditorCampo CreaEditore(const TField& campo, QWidget* riga) {
    const std::string& nome = campo.FieldName();
    // Booleans are named "EditB_" and all other types "EditS_", followed by the full field name.
    // Aggancia searches for both names to see whether a field already has its editor, so a new
    // prefix here has to be added there too.
    switch (campo.DataType()) {
        case ftBoolean: {
            auto* c = new TCheckBox(riga);
            c->setObjectName(Q("EditB_" + nome));
            return {c, true};
        }
        case ftFloat:
        case ftCurrency:
        case ftBCD: {
            auto* e = new TRxCalcEdit(riga);
            e->setObjectName(Q("EditS_" + nome));
            e->SetValue(0);
            return {e, false};
        }
        case ftInteger:
        case ftSmallint:
        case ftWord: {
            auto* e = new TRxSpinEdit(riga);
            e->setObjectName(Q("EditS_" + nome));
            // Only the small integer narrows the range, to what 16 signed bits hold; the other
            // integer types keep the spin box's own limits.
            if (campo.DataType() == ftSmallint) e->setRange(-32768, 32767);
            e->setValue(0);
            return {e, false};
        }
        case ftDate:
        case ftDateTime: {
            auto* e = new TDateEdit(riga);
            e->setObjectName(Q("EditS_" + nome));
            return {e, false};
        }
        case ftMemo: {
            auto* e = new TMemo(riga);
            e->setObjectName(Q("EditS_" + nome));
            e->setFixedHeight(24);
            return {e, false};
        }
        default: {
            auto* e = new TEdit(riga);
            e->setObjectName(Q("EditS_" + nome));
            // A field without a size keeps the editor's default limit; passing 0 on would leave no
            // room for text.
            if (campo.Size() > 0) e->setMaxLength(campo.Size());
            return {e, false};
        }
    }
}

}  // namespace

TFormCompilaCampiAggiuntivi::TFormCompilaCampiAggiuntivi(QWidget* owner) : QWidget(owner) {
    setObjectName("FormCompilaCampiAggiuntivi");
    setWindowTitle(Q("Compila Campi Aggiuntivi"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new TPanel(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShadow(QFrame::Sunken);
    layout->addWidget(Panel1);
    auto* interno = new QVBoxLayout(Panel1);
    interno->setContentsMargins(1, 1, 1, 1);
    ScrollBox = new QScrollArea(Panel1);
    ScrollBox->setObjectName("ScrollBox");
    ScrollBox->setFrameShape(QFrame::NoFrame);
    interno->addWidget(ScrollBox);
    auto* contenuto = new QWidget;
    contenuto->setObjectName("ScrollBoxContenuto");
    auto* colonne = new QHBoxLayout(contenuto);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    for (TPanel** p : {&PannelloSinistro, &PannelloDestro}) {
        *p = new TPanel(contenuto);
        (*p)->setFrameShape(QFrame::NoFrame);
        auto* righe = new QVBoxLayout(*p);
        righe->setContentsMargins(0, 0, 0, 0);
        righe->setSpacing(0);
        // Each column ends in a stretch that keeps its rows at the top. Aggancia inserts new rows
        // just before it and relies on it being the last item.
        righe->addStretch();
        colonne->addWidget(*p, 0, Qt::AlignTop);
    }
    PannelloSinistro->setObjectName("PannelloSinistro");
    PannelloDestro->setObjectName("PannelloDestro");
    colonne->addStretch();
    // The content widget is made without a parent because the scroll area takes ownership here.
    // Its layout is already set by then, as QScrollArea requires for the content to be shown.
    ScrollBox->setWidget(contenuto);
    ScrollBox->setWidgetResizable(true);
    InstallFormHelpKey(this);
    resize(420, 236);
}

void TFormCompilaCampiAggiuntivi::closeEvent(QCloseEvent* event) {
    event->ignore();
}

bool TFormCompilaCampiAggiuntivi::eventFilter(QObject* watched, QEvent* event) {
    // The filter only adds the focus change; the click still reaches the editor afterwards.
    if (event->type() == QEvent::MouseButtonPress)
        if (auto* w = qobject_cast<QWidget*>(watched)) EditClick(w);
    return QWidget::eventFilter(watched, event);
}

void TFormCompilaCampiAggiuntivi::EditClick(QWidget* editor) {
    if (editor != nullptr) editor->setFocus(Qt::MouseFocusReason);
}

// Builds the rows for a data set, and may be called again when fields have been added: editors
// already there are kept and only the missing ones are made. It creates the controls but does not
// fill them; MostraRecord does that.
void TFormCompilaCampiAggiuntivi::Aggancia(TFormCompilaCampiAggiuntivi& form, TDataSet& dataSet,
                                           const TStringList& campiStandard, QWidget& owner) {
    Agganciato(form, owner);
    form.dataSet_ = &dataSet;

    std::vector<const TField*> campi;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField* f = dataSet.Fields()[i];
        // The test here is only that the field is not standard. Unlike CampiAggiuntiviDi it does
        // not ask for the prefix, so a non-standard field without it gets an editor too.
        if (campiStandard.IndexOf(f->FieldName()) < 0) campi.push_back(f);
    }
    // Both columns get one width, taken from the widest displayed label plus a margin for the
    // editor, so that the editors line up.
    const QFontMetrics metriche(QFont{});
    int larghezza = 0;
    for (const TField* f : campi)
        larghezza =
            std::max(larghezza, metriche.horizontalAdvance(Q(SenzaPrefisso(f->FieldName()))));
    larghezza += kMargineColonna;

    int conta = 0;
    for (const TField* f : campi) {
        // Counted before the check for an existing editor, so a field's side depends on its place
        // among the fields and not on how many rows are new. The first, third and fifth go left,
        // the second and fourth right.
        ++conta;
        const std::string& nome = f->FieldName();
        if (form.findChild<QWidget*>(Q("EditS_" + nome)) ||
            form.findChild<QWidget*>(Q("EditB_" + nome)))
            continue;
        TPanel* colonna = conta % 2 == 1 ? form.PannelloSinistro : form.PannelloDestro;
        auto* riga = new TPanel(colonna);
        riga->setObjectName(Q("PnlRiga_" + nome));
        riga->setFrameShape(QFrame::NoFrame);
        riga->setFixedHeight(kAltezzaRiga);
        auto* linea = new QHBoxLayout(riga);
        linea->setContentsMargins(5, 0, 5, 0);
        auto* etichetta = new TLabel(riga);
        etichetta->setObjectName(Q("Label_" + nome));
        etichetta->setText(Q(SenzaPrefisso(nome)));
        linea->addWidget(etichetta);
        linea->addStretch();
        const TEditorCampo e = CreaEditore(*f, riga);
        if (!e.casella) e.editor->setFixedWidth(121);
        // The form watches each editor so that a mouse press gives it the focus through EditClick.
        e.editor->installEventFilter(&form);
        linea->addWidget(e.editor);
        auto* righe = static_cast<QVBoxLayout*>(colonna->layout());
        // The position before the last item is the one just above the closing stretch, so rows
        // stay in field order.
        righe->insertWidget(righe->count() - 1, riga);
    }
    // Rounds up to the number of rows in the fuller column: five fields need three rows, four need
    // two. Both panels get that height, so the right one may end with an empty row.
    const int altezza = kAltezzaRiga * ((static_cast<int>(campi.size()) + 1) / 2);
    for (TPanel* p : {form.PannelloSinistro, form.PannelloDestro})
        p->setFixedSize(larghezza, altezza);
    form.setMinimumWidth(2 * larghezza + 32);
    form.show();
}

// Copies the current record into the editors, which are found by their object names. Call it after
// Aggancia and again when the record changes; without an open data set it does nothing and the
// editors keep their contents.
void TFormCompilaCampiAggiuntivi::MostraRecord() {
    if (dataSet_ != nullptr && dataSet_->Active()) RecordToFormAll(*dataSet_, this);
}
