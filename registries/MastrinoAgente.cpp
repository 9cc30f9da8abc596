/*
 * Splits one agent's movements into two in-memory tables, one per side, and shows them in paired
 * grids with running totals. Showing the form fills the agent list and the period; from there
 * AggiornaMastrino reads the filters and CalcolaMastrino rebuilds both sides from the movements
 * table. Adding and deleting act on the movements table, never on the side tables, then save and
 * refresh through the same path. Printing makes its own pass over the movements into a third
 * table. agente_ holds the agent of the last refresh, and a negative value means none.
 */
#include "registries/MastrinoAgente.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QSplitter>
#include <QStyle>

#include "Support/AnteprimaStampa.h"
#include "Support/Aspetto.h"
#include "Support/Binding.h"
#include "Support/Cartelle.h"
#include "Support/DataSetModel.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/StringHelpers.h"
#include "Support/SupportDB.h"
#include "Support/UserPlacement.h"
#include "datastore/DcVantix.h"
#include "documents/Agenti.h"
#include "documents/Arrotonda.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/report/DataSetCursor.h"
#include "platform/ui/UiService.h"
#include "registries/PannelliRegistro.h"

namespace {

// Every access to the data module goes through here, so a module that was not created raises a
// readable error instead of dereferencing a null pointer.
TDcVantix& Vantix() {
    if (!DcVantix) throw Exception("Il modulo dati degli agenti non è stato creato.");
    return *DcVantix;
}

// The date type's whole range, the period shown until the user narrows it.
const TDateTime kPrimoGiorno = EncodeDate(100, 1, 1);
// These two bounds also stand in for a blank date field, so an empty "Dal:" or "Al:" leaves that
// end of the period open.
const TDateTime kUltimoGiorno = EncodeDate(9999, 12, 31);

using F = TFormMastrinoAgente;
// Rows refer to their container by name, and a container is listed ahead of its contents. Rows
// without a parent (the filters, the splitter, the summary) belong to the form itself and stack in
// its column layout. Field rows correspond to a member of the form, while Widget rows have none,
// so the constructor has to look those up by name: renaming such a label here means changing its
// findChild call too.
const TComponent<F> kComponents[] = {
    {.name = "PnlFiltri", .kind = Field<&F::PnlFiltri>, .layout = TLayout::Row},
    {.name = "LblAgente", .kind = Widget<TLabel>, .parent = "PnlFiltri", .caption = "Agente"},
    {.name = "Edit_IdAgente",
     .kind = Field<&F::Edit_IdAgente>,
     .parent = "PnlFiltri",
     .stretch = 1},
    {.name = "LblDataInizio", .kind = Widget<TLabel>, .parent = "PnlFiltri", .caption = "Dal:"},
    {.name = "EditS_DataInizio", .kind = Field<&F::EditS_DataInizio>, .parent = "PnlFiltri"},
    {.name = "LblDataFine", .kind = Widget<TLabel>, .parent = "PnlFiltri", .caption = "Al:"},
    {.name = "EditS_DataFine", .kind = Field<&F::EditS_DataFine>, .parent = "PnlFiltri"},
    {.name = "BtnFiltra",
     .kind = Field<&F::BtnFiltra>,
     .parent = "PnlFiltri",
     .caption = "Filtra",
     .handler = &F::BtnFiltraClick},
    {.name = "Splitter", .kind = Field<&F::Splitter>, .stretch = 1},
    {.name = "PnlGridDare",
     .kind = Field<&F::PnlGridDare>,
     .parent = "Splitter",
     .layout = TLayout::Column},
    {.name = "LblTitoloDare", .kind = Widget<TLabel>, .parent = "PnlGridDare", .caption = "Dare"},
    {.name = "GridDare", .kind = Field<&F::GridDare>, .parent = "PnlGridDare", .stretch = 1},
    {.name = "RigaDescrizioneDare",
     .kind = Widget<QWidget>,
     .parent = "PnlGridDare",
     .layout = TLayout::Row},
    {.name = "LblDescrizioneDare",
     .kind = Widget<TLabel>,
     .parent = "RigaDescrizioneDare",
     .caption = "Descrizione"},
    {.name = "EditS_DescrizioneDare",
     .kind = Field<&F::EditS_DescrizioneDare>,
     .parent = "RigaDescrizioneDare",
     .stretch = 1},
    {.name = "RigaImportoDare",
     .kind = Widget<QWidget>,
     .parent = "PnlGridDare",
     .layout = TLayout::Row},
    {.name = "LblDataDare", .kind = Widget<TLabel>, .parent = "RigaImportoDare", .caption = "Data"},
    {.name = "EditS_DataDare",
     .kind = Field<&F::EditS_DataDare>,
     .parent = "RigaImportoDare",
     .stretch = 1},
    {.name = "LblImportoDare",
     .kind = Widget<TLabel>,
     .parent = "RigaImportoDare",
     .caption = "Importo"},
    {.name = "EditS_ImportoDare",
     .kind = Field<&F::EditS_ImportoDare>,
     .parent = "RigaImportoDare",
     .stretch = 1},
    {.name = "RigaPulsantiDare",
     .kind = Widget<QWidget>,
     .parent = "PnlGridDare",
     .layout = TLayout::Row},
    {.kind = Stretch, .parent = "RigaPulsantiDare"},
    {.name = "BtnAggiungiDare",
     .kind = Field<&F::BtnAggiungiDare>,
     .parent = "RigaPulsantiDare",
     .caption = "Aggiungi",
     .handler = &F::BtnAggiungiDareClick,
     .picture = "BtnAggiungi"},
    {.name = "BtnEliminaDare",
     .kind = Field<&F::BtnEliminaDare>,
     .parent = "RigaPulsantiDare",
     .caption = "Elimina",
     .handler = &F::BtnEliminaDareClick,
     .picture = "BtnElimina"},
    {.name = "PnlGridAvere",
     .kind = Field<&F::PnlGridAvere>,
     .parent = "Splitter",
     .layout = TLayout::Column},
    {.name = "LblTitoloAvere",
     .kind = Widget<TLabel>,
     .parent = "PnlGridAvere",
     .caption = "Avere"},
    {.name = "GridAvere", .kind = Field<&F::GridAvere>, .parent = "PnlGridAvere", .stretch = 1},
    {.name = "RigaDescrizioneAvere",
     .kind = Widget<QWidget>,
     .parent = "PnlGridAvere",
     .layout = TLayout::Row},
    {.name = "LblDescrizioneAvere",
     .kind = Widget<TLabel>,
     .parent = "RigaDescrizioneAvere",
     .caption = "Descrizione"},
    {.name = "EditS_DescrizioneAvere",
     .kind = Field<&F::EditS_DescrizioneAvere>,
     .parent = "RigaDescrizioneAvere",
     .stretch = 1},
    {.name = "RigaImportoAvere",
     .kind = Widget<QWidget>,
     .parent = "PnlGridAvere",
     .layout = TLayout::Row},
    {.name = "LblDataAvere",
     .kind = Widget<TLabel>,
     .parent = "RigaImportoAvere",
     .caption = "Data"},
    {.name = "EditS_DataAvere",
     .kind = Field<&F::EditS_DataAvere>,
     .parent = "RigaImportoAvere",
     .stretch = 1},
    {.name = "LblImportoAvere",
     .kind = Widget<TLabel>,
     .parent = "RigaImportoAvere",
     .caption = "Importo"},
    {.name = "EditS_ImportoAvere",
     .kind = Field<&F::EditS_ImportoAvere>,
     .parent = "RigaImportoAvere",
     .stretch = 1},
    {.name = "RigaPulsantiAvere",
     .kind = Widget<QWidget>,
     .parent = "PnlGridAvere",
     .layout = TLayout::Row},
    {.kind = Stretch, .parent = "RigaPulsantiAvere"},
    {.name = "BtnAggiungiAvere",
     .kind = Field<&F::BtnAggiungiAvere>,
     .parent = "RigaPulsantiAvere",
     .caption = "Aggiungi",
     .handler = &F::BtnAggiungiAvereClick,
     .picture = "BtnAggiungi"},
    {.name = "BtnEliminaAvere",
     .kind = Field<&F::BtnEliminaAvere>,
     .parent = "RigaPulsantiAvere",
     .caption = "Elimina",
     .handler = &F::BtnEliminaAvereClick,
     .picture = "BtnElimina"},
    {.name = "PnlRiepilogo", .kind = Field<&F::PnlRiepilogo>, .layout = TLayout::Row},
    {.name = "LblTotaleDare", .kind = Widget<TLabel>, .parent = "PnlRiepilogo", .caption = "Dare:"},
    {.name = "Pnl_TotaleDare", .kind = Field<&F::Pnl_TotaleDare>, .parent = "PnlRiepilogo"},
    {.name = "LblTotaleAvere",
     .kind = Widget<TLabel>,
     .parent = "PnlRiepilogo",
     .caption = "Avere:"},
    {.name = "Pnl_TotaleAvere", .kind = Field<&F::Pnl_TotaleAvere>, .parent = "PnlRiepilogo"},
    {.name = "LblTotale", .kind = Widget<TLabel>, .parent = "PnlRiepilogo", .caption = "Saldo:"},
    {.name = "Pnl_Totale", .kind = Field<&F::Pnl_Totale>, .parent = "PnlRiepilogo"},
    {.kind = Stretch, .parent = "PnlRiepilogo"},
    {.name = "BtnStampa",
     .kind = Field<&F::BtnStampa>,
     .parent = "PnlRiepilogo",
     .caption = "Stampa",
     .handler = &F::BtnStampaClick},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PnlRiepilogo",
     .caption = "Conferma"},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "PnlRiepilogo",
     .caption = "Annulla"},
};

// Pairs of field name and column title, used for both grids. The order matters: the description
// must stay first because FormResize stretches section 0.
const char* const kColonne[][2] = {
    {"Descrizione", "Descrizione"}, {"Data", "Data"}, {"Importo", "Importo"}};

// Prepares one side's grid: columns first, then the chain from table to source to model, and last
// the colours. The view itself receives the model later, in CollegaGriglia. The source is held by
// reference, so it must stay alive for as long as the model points to it.
void PreparaGriglia(TDBGrid* grid, TDataSetModel* model, TDataSource& source, TDataSet& table,
                    const QColor& sfondo) {
    // Each pair becomes a column whose third value, 0, is the same for all; the vector is then
    // moved into the model.
    std::vector<TDataSetModel::Column> colonne;
    for (const auto& [campo, titolo] : kColonne) colonne.push_back({campo, titolo, 0});
    model->SetColumns(std::move(colonne));
    source.SetDataSet(&table);
    model->SetDataSource(&source);
    grid->verticalHeader()->hide();
    QPalette p = grid->palette();
    p.setColor(QPalette::Base, sfondo);
    // The selected row stays marked when the grid has no focus.
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    // The text colour has to follow the highlight colour, otherwise an unfocused grid could draw
    // its inactive text colour on the active background.
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    grid->setPalette(p);
}

}  // namespace

// Builds the window in dependency order: the widgets from the table, then the models and their
// sources, then the links between grids and tables, and finally the print menu. No movement is
// read here; the data arrives when the form is shown.
TFormMastrinoAgente::TFormMastrinoAgente(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormMastrinoAgente");
    setWindowTitle(Q("Mastrino agente"));
    setSizeGripEnabled(true);
    // Asked for before anything is built, so a missing data module stops the construction at once.
    TDcVantix& v = Vantix();
    BuildForm(*this, kComponents, TLayout::Column);
    // The summary panels start from a formatted zero, which stays on view if the form opens with
    // no agent chosen.
    for (TPanel* p : {Pnl_TotaleDare, Pnl_TotaleAvere, Pnl_Totale}) {
        p->SetCaption(Q("0,00"));
        p->setMinimumSize(120, 24);
        p->setFrameShape(QFrame::StyledPanel);
    }
    // These headings have no member of their own, so they are fetched by the names given in the
    // component table; a name missing there would give a null pointer here.
    for (const char* nome : {"LblTitoloDare", "LblTitoloAvere"}) {
        auto* titolo = findChild<QLabel*>(nome);
        QFont f = titolo->font();
        f.setBold(true);
        titolo->setFont(f);
        titolo->setAlignment(Qt::AlignCenter);
    }
    // Within each side the labels of the two editor rows get one width, so that the description
    // and date editors start at the same position.
    AllineaEtichette(
        {findChild<QWidget*>("LblDescrizioneDare"), findChild<QWidget*>("LblDataDare")});
    AllineaEtichette(
        {findChild<QWidget*>("LblDescrizioneAvere"), findChild<QWidget*>("LblDataAvere")});
    // Pressing Enter in the dialog therefore applies the filter.
    BtnFiltra->setDefault(true);

    ModelDare = new TDataSetModel(this);
    ModelDare->setObjectName("ModelDare");
    ModelAvere = new TDataSetModel(this);
    ModelAvere->setObjectName("ModelAvere");
    PreparaGriglia(GridDare, ModelDare, SrcDare, v.TabellaDareAgente, QColor(0xE6, 0xF5, 0xE6));
    PreparaGriglia(GridAvere, ModelAvere, SrvAvere, v.TabellaAvereAgente, QColor(0xFB, 0xE6, 0xEA));
    // Must follow PreparaGriglia, which sets up the models being linked. The callback refills the
    // side's editors when the selected row changes.
    CollegaGriglia(*GridDare, *ModelDare, v.TabellaDareAgente, [this] { GridDareCellClick(); });
    CollegaGriglia(*GridAvere, *ModelAvere, v.TabellaAvereAgente, [this] { GridAvereCellClick(); });
    // A click on the row that is already current changes no selection and so would not reach the
    // callback above. Handling the click as well lets the user bring a row's values back after
    // typing over them.
    connect(GridDare, &QAbstractItemView::clicked, this, [this] { GridDareCellClick(); });
    connect(GridAvere, &QAbstractItemView::clicked, this, [this] { GridAvereCellClick(); });
    // Key releases in the grids are caught in eventFilter, which recognises each grid by its
    // pointer.
    GridDare->installEventFilter(this);
    GridAvere->installEventFilter(this);

    PopupStampa = new TRxPopupMenu(this);
    PopupStampa->setObjectName("PopupStampa");
    PopStampaVerticale = new TMenuItem(PopupStampa);
    PopStampaVerticale->setObjectName("PopStampaVerticale");
    PopStampaVerticale->setText(Q("Stampa verticale"));
    PopStampaVerticale->SetOnClick([this](TMenuItem*) { PopStampaVerticaleClick(); });
    PopupStampa->addAction(PopStampaVerticale);
    PopStampaOrizzontale = new TMenuItem(PopupStampa);
    PopStampaOrizzontale->setObjectName("PopStampaOrizzontale");
    PopStampaOrizzontale->setText(Q("Stampa orizzontale"));
    PopStampaOrizzontale->SetOnClick([this](TMenuItem*) { PopStampaOrizzontaleClick(); });
    PopupStampa->addAction(PopStampaOrizzontale);

    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*FormPlacement, *this);
    resize(900, 560);
}

// The models are children of the form and are deleted by the QObject base, after the members
// SrcDare and SrvAvere are already gone. Detaching them first keeps a model from reaching a
// destroyed source.
TFormMastrinoAgente::~TFormMastrinoAgente() {
    ModelDare->SetDataSource(nullptr);
    ModelAvere->SetDataSource(nullptr);
}

TFormMastrinoAgente* TFormMastrinoAgente::Create(QWidget* owner) {
    return SafeCreateForm<TFormMastrinoAgente>(owner);
}

// The agent has to be stored before the window opens, because FormShow reads agente_ while the
// form is being shown.
int TFormMastrinoAgente::MostraMastrino(int agente) {
    agente_ = agente;
    return ShowModal(*this);
}

// The base class handles the event first, then the form loads its data. This happens at each show
// event, so the agent list and the period are set afresh each time.
void TFormMastrinoAgente::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    FormShow();
}

void TFormMastrinoAgente::resizeEvent(QResizeEvent* event) {
    TModalForm::resizeEvent(event);
    FormResize();
}

// Only observes the key releases: the event still goes on to the base class, so the grid's own
// keyboard handling is unaffected. By the time a key is released, the press has already moved the
// row.
bool TFormMastrinoAgente::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        if (watched == GridDare) GridDareKeyUp();
        if (watched == GridAvere) GridAvereKeyUp();
    }
    return TModalForm::eventFilter(watched, event);
}

// Fills the filters and, if an agent was passed in, computes its ledger. The list must be filled
// before SelezionaCodice can find the agent in it, and the dates must be set before
// AggiornaMastrino reads them.
void TFormMastrinoAgente::FormShow() {
    SetButtonGlyph(BtnStampa, "BtnStampa", 2);
    SetButtonGlyph(BtnConferma, "BtnConferma", 2);
    SetButtonGlyph(BtnAnnulla, "BtnAnnulla", 2);
    TStringList agenti;
    // Each entry joins the agent's id and name; the id at its start is what CodiceCombo and
    // SelezionaCodice later read back.
    FillListFromFields(agenti, Vantix().TabellaAgenti, "IdAgente", "Denominazione");
    RiempiCombo(*Edit_IdAgente, agenti);
    EditS_DataInizio->setText(Q(DateToStr(kPrimoGiorno)));
    EditS_DataFine->setText(Q(DateToStr(kUltimoGiorno)));
    // With no agent the combo stays unselected and nothing is computed until the user picks one
    // and filters.
    if (agente_ < 0) return;
    // If the code is not in the list the combo is left at no selection, and AggiornaMastrino then
    // returns without computing.
    SelezionaCodice(*Edit_IdAgente, IntToStr(agente_));
    AggiornaMastrino();
}

// Shares the width equally between the two sides, leaving out the handle and a 16 pixel allowance.
// With a width of 900 and a handle of 4, the left side gets (900 - 4 - 16) / 2 = 440 and the right
// side is given 460. The limits at zero keep a very narrow window from producing negative sizes.
void TFormMastrinoAgente::FormResize() {
    const int larghezza = std::max(0, (width() - Splitter->handleWidth() - 16) / 2);
    Splitter->setSizes({larghezza, std::max(0, width() - larghezza)});
    for (TDBGrid* grid : {GridDare, GridAvere})
        grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Reads a period bound. A field that is empty or holds only spaces yields `vuota`, so each caller
// decides which end of the range a blank stands for.
TDateTime TFormMastrinoAgente::DataDa(const TDateEdit* edit, TDateTime vuota) const {
    const std::string testo = Trim(S(edit->text()));
    if (testo.empty()) return vuota;
    return StrToDate(testo);
}

// Common refresh for the filter button, the first show and each addition or deletion. Without a
// selected agent it returns early and leaves the tables and totals as they are.
void TFormMastrinoAgente::AggiornaMastrino() {
    if (Edit_IdAgente->currentIndex() < 0) return;
    // An entry whose code is not a number gives -1, the value for no agent, and Aggiungi then
    // refuses to add movements.
    agente_ = StrToIntDef(CodiceCombo(*Edit_IdAgente), -1);
    CalcolaMastrino(agente_, DataDa(EditS_DataInizio, kPrimoGiorno),
                    DataDa(EditS_DataFine, kUltimoGiorno));
}

// Rebuilds both side tables and the totals for one agent, with both ends of the period included.
// The sums are kept as plain doubles and formatted only for display. Debits of 100 and 50 with a
// credit of 30 give 150, 30 and a balance of 120.
void TFormMastrinoAgente::CalcolaMastrino(int agente, TDateTime dal, TDateTime al) {
    TDcVantix& v = Vantix();
    TDataSet& movimenti = v.TabellaMovimentiAgente;
    TDataSet& dare = v.TabellaDareAgente;
    TDataSet& avere = v.TabellaAvereAgente;
    // The grids stop following the tables while these are emptied and refilled; each call here
    // needs its EnableControls below.
    dare.DisableControls();
    avere.DisableControls();
    v.TabellaDareAgente.EmptyTable();
    v.TabellaAvereAgente.EmptyTable();
    totaleDare_ = 0;
    totaleAvere_ = 0;
    // The agent's movements follow one another in date order only on this index.
    v.TabellaMovimentiAgente.SetIndexFieldNames("IdAgente;Data");
    movimenti.First();
    // The index keeps an agent's movements together, so it is enough to find the first one and
    // walk on until the agent changes or the table ends. An agent without movements skips the loop
    // and ends with empty sides and zero totals.
    if (movimenti.Locate("IdAgente", Variant(agente), 0)) {
        while (!movimenti.Eof() && movimenti.FieldByName("IdAgente")->AsInteger() == agente) {
            const TDateTime data = movimenti.FieldByName("Data")->AsDateTime();
            const std::string tipo = movimenti.FieldByName("TipoMovimento")->AsString();
            // A movement of any other kind belongs to neither side and counts in no total.
            TDataSet* lato = tipo == "D" ? &dare : tipo == "A" ? &avere : nullptr;
            if (lato && dal <= data && data <= al) {
                lato->Append();
                // Copying by name also brings along IdMovimento, when both tables have it, and
                // Elimina relies on it to get from a side's row back to the original movement.
                CopyFieldsByName(movimenti, *lato);
                lato->Post();
                (lato == &dare ? totaleDare_ : totaleAvere_) +=
                    movimenti.FieldByName("Importo")->AsFloat();
            }
            movimenti.Next();
        }
    }
    // Both cursors go back to the first row before the grids are switched on again, so the editors
    // filled just below show that same row.
    dare.First();
    avere.First();
    dare.EnableControls();
    avere.EnableControls();
    GridDareCellClick();
    GridAvereCellClick();
    Pnl_TotaleDare->SetCaption(Q(FormattaTotale(totaleDare_)));
    Pnl_TotaleAvere->SetCaption(Q(FormattaTotale(totaleAvere_)));
    Pnl_Totale->SetCaption(Q(FormattaTotale(totaleDare_ - totaleAvere_)));
}

// Copies the current row of one side into its editors. An empty side leaves the editors untouched,
// so whatever was typed for a new movement stays there.
void TFormMastrinoAgente::MostraRiga(TDataSet& lato, TEdit* descrizione, TDateEdit* data,
                                     TRxCalcEdit* importo) {
    if (lato.IsEmpty()) return;
    descrizione->setText(Q(lato.FieldByName("Descrizione")->AsString()));
    data->setText(Q(DateToStr(lato.FieldByName("Data")->AsDateTime())));
    importo->SetValue(lato.FieldByName("Importo")->AsFloat());
}

void TFormMastrinoAgente::BtnFiltraClick() {
    AggiornaMastrino();
}

void TFormMastrinoAgente::GridDareCellClick() {
    MostraRiga(Vantix().TabellaDareAgente, EditS_DescrizioneDare, EditS_DataDare,
               EditS_ImportoDare);
}
void TFormMastrinoAgente::GridDareKeyUp() {
    GridDareCellClick();
}
void TFormMastrinoAgente::GridAvereCellClick() {
    MostraRiga(Vantix().TabellaAvereAgente, EditS_DescrizioneAvere, EditS_DataAvere,
               EditS_ImportoAvere);
}
void TFormMastrinoAgente::GridAvereKeyUp() {
    GridAvereCellClick();
}

// Appends a movement to the source table, saves it and rebuilds the ledger. The amount is stored
// as typed and the side is carried by `tipo` alone. A movement dated outside the period is saved
// too, but appears only once the filter includes its date.
void TFormMastrinoAgente::Aggiungi(const char* tipo, TEdit* descrizione, TDateEdit* data,
                                   TRxCalcEdit* importo) {
    // A movement belongs to the agent shown; before one is chosen it would belong to nobody.
    if (agente_ < 0) return;
    // The date is checked before Append, so a bad one leaves no half-filled record open in the
    // table.
    TDateTime quando = 0;
    if (!TryStrToDate(Trim(S(data->text())), quando)) {
        MsgError("MsgErr.DataMovimentoNonValida",
                 "La data del movimento non è valida: indicarla nel formato gg/mm/aaaa.");
        return;
    }
    TDcVantix& v = Vantix();
    TDataSet& movimenti = v.TabellaMovimentiAgente;
    // The year is stored in a field of its own, taken from the movement's date: 15/03/2024 is
    // saved with Anno 2024.
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(quando, anno, mese, giorno);
    movimenti.Append();
    movimenti.FieldByName("IdAgente")->SetAsInteger(agente_);
    movimenti.FieldByName("Descrizione")->SetAsString(S(descrizione->text()));
    movimenti.FieldByName("Data")->SetAsDateTime(quando);
    movimenti.FieldByName("Anno")->SetAsInteger(anno);
    movimenti.FieldByName("Importo")->SetAsFloat(importo->Value());
    movimenti.FieldByName("TipoMovimento")->SetAsString(tipo);
    movimenti.Post();
    v.SalvaMovimentiAgente();
    AggiornaMastrino();
}

void TFormMastrinoAgente::BtnAggiungiDareClick() {
    Aggiungi("D", EditS_DescrizioneDare, EditS_DataDare, EditS_ImportoDare);
}

void TFormMastrinoAgente::BtnAggiungiAvereClick() {
    Aggiungi("A", EditS_DescrizioneAvere, EditS_DataAvere, EditS_ImportoAvere);
}

// The side's row is only a copy, so the deletion is made on the movement with the same
// IdMovimento, and the refresh then drops the copy. The movement is located before the question is
// asked: if it no longer exists the user is not asked, and on a yes the cursor already stands on
// the record to delete.
void TFormMastrinoAgente::Elimina(TDataSet& lato) {
    if (lato.IsEmpty()) return;
    TDcVantix& v = Vantix();
    TDataSet& movimenti = v.TabellaMovimentiAgente;
    const int id = lato.FieldByName("IdMovimento")->AsInteger();
    if (!movimenti.Locate("IdMovimento", Variant(id), 0)) return;
    if (MsgQuestion("MsgQst.DeleteRow", "Eliminare la riga correntemente selezionata?") != IDYES)
        return;
    movimenti.Delete();
    v.SalvaMovimentiAgente();
    AggiornaMastrino();
}

void TFormMastrinoAgente::BtnEliminaDareClick() {
    Elimina(Vantix().TabellaDareAgente);
}

void TFormMastrinoAgente::BtnEliminaAvereClick() {
    Elimina(Vantix().TabellaAvereAgente);
}

// Only opens the menu; printing starts from the entry chosen there, which decides the orientation.
void TFormMastrinoAgente::BtnStampaClick() {
    PopupStampa->popup(PopupBelowButton(BtnStampa, PopupStampa));
}

void TFormMastrinoAgente::PopStampaVerticaleClick() {
    StampaMastrino("Vrt");
}

void TFormMastrinoAgente::PopStampaOrizzontaleClick() {
    StampaMastrino("Orz");
}

// The pieces are joined without a separator, so the folder must come back with its trailing one.
std::string TFormMastrinoAgente::FileReport(const std::string& orientamento) {
    return SharedSubDir("Default") + "Mastrino Agente." + orientamento + ".frf";
}

// Fills the print table with the agent's movements in the period, sorts it, and hands it to the
// chosen template in a preview. Unlike the grids, the print holds both sides in one list. The
// period is read from the fields at this moment.
void TFormMastrinoAgente::StampaMastrino(const std::string& orientamento) {
    const TDateTime dal = DataDa(EditS_DataInizio, kPrimoGiorno);
    const TDateTime al = DataDa(EditS_DataFine, kUltimoGiorno);
    TDcVantix& v = Vantix();
    TvekMemTable& stampa = v.TabellaStampaMovAgente;
    TvekMemTable& movimenti = v.TabellaMovimentiAgente;
    // The agent's movements follow one another in date order only on this index.
    movimenti.SetIndexFieldNames("IdAgente;Data");
    stampa.EmptyTable();
    movimenti.First();
    if (movimenti.Locate("IdAgente", Variant(agente_), 0)) {
        while (!movimenti.Eof() && movimenti.FieldByName("IdAgente")->AsInteger() == agente_) {
            const TDateTime data = movimenti.FieldByName("Data")->AsDateTime();
            if (dal <= data && data <= al) {
                const std::string tipo = movimenti.FieldByName("TipoMovimento")->AsString();
                const double importo = movimenti.FieldByName("Importo")->AsFloat();
                stampa.Append();
                CopyFieldsByName(movimenti, stampa);
                // Both sides share one table, so the amount goes into the column of its side: a
                // debit of 80 sets ImportoDare to 80 and this code leaves ImportoAvere alone.
                if (tipo == "D") stampa.FieldByName("ImportoDare")->SetAsFloat(importo);
                if (tipo == "A") stampa.FieldByName("ImportoAvere")->SetAsFloat(importo);
                stampa.FieldByName("Ordine")->SetAsString(ChiaveOrdinamentoMovimento(
                    movimenti.FieldByName("Identificativo")->AsString()));
                stampa.Post();
            }
            movimenti.Next();
        }
    }
    // By date and, within a date, by document year, number, modifier and type; movements
    // entered by hand (key "." ...) come first within their date.
    stampa.SortOn("IdAgente;Data;Ordine", movimenti.SortOptions);
    stampa.First();

    const std::string modello = FileReport(orientamento);
    if (!FileExists(modello)) {
        ShowErrorBoxTitled(
            "Impossibile trovare il file di report.\n\nFile non trovato: '" + modello + "'",
            "Impossibile stampare");
        return;
    }
    // The guarded pointer turns null if the preview is destroyed elsewhere, for instance while
    // closing, which is what the check after ShowModal relies on to avoid deleting it twice.
    QPointer<TFormAnteprimaStampa> anteprima = AnteprimaStampa::CreateDefault();
    if (anteprima.isNull()) return;
    // The report keeps the address of this cursor, so it is declared outside the try block and
    // outlives the preview on both the error path and the normal one.
    TfrDataSetCursor cursore(stampa);
    try {
        anteprima->Contesto.ImpostaValore("Valuta", ImpostazioniGlobali().Valuta);
        // The heading names the agent shown, as the list of agents spells it.
        anteprima->Contesto.ImpostaValore("Agente", S(Edit_IdAgente->currentText()));
        anteprima->Report.RegisterDataset("ReporMovimentiAgente", &cursore);
        anteprima->Report.LoadFromFile(modello);
        anteprima->Report.PrepareReport();
        anteprima->ShowPreparedReport();
    } catch (const std::exception& e) {
        // The preview is removed before the message appears, so no half-prepared window remains.
        delete anteprima;
        // The program's own exceptions carry their text in Message(); for other standard ones
        // what() is used.
        const auto* proprio = dynamic_cast<const Exception*>(&e);
        ShowErrorBoxTitled(proprio ? proprio->Message() : std::string(e.what()),
                           "Impossibile stampare");
        return;
    }
    ShowModal(*anteprima);
    if (!anteprima.isNull()) delete anteprima;
}
