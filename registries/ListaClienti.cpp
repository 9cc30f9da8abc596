/*
 * Shows the customers with a tick each and returns the ticked ones. FiltraClienti copies the
 * customers, all or one group's, into the memory table behind the grid; clicks and the two bulk
 * buttons change the "Selezione" field there, and SelezionaClienti reads it back after the dialog
 * closes. Mostrati and Selezionati are running counts of that table's rows and ticks, so code that
 * changes either must update them and call AggiornaContatori. Refilling the table clears the
 * ticks.
 */
#include "registries/ListaClienti.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include "Support/Binding.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/FormBuilder.h"
#include "Support/Settings.h"
#include "Support/StandardPrompt.h"
#include "Support/SupportDB.h"
#include "datastore/DataModule.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/ui/UiService.h"
#include "registries/DataWrapper.h"
#include "registries/RicercaInTabella.h"

namespace {

using F = TFormListaClienti;

// The window's layout as data: each panel stands before the rows that name it as parent, and rows
// without a parent go into the form's own column. Field ties a row to the form's member, through
// which the constructor then reaches the widget; Widget makes a label the form keeps no pointer
// to.
const TComponent<F> kComponents[] = {
    {.name = "PnlTop", .kind = Field<&F::PnlTop>, .layout = TLayout::Row},
    {.name = "BtnFiltraGruppo",
     .kind = Field<&F::BtnFiltraGruppo>,
     .parent = "PnlTop",
     .caption = "Gruppo",
     .hint = "Filtra per gruppo",
     .handler = &F::BtnFiltraGruppoClick},
    {.name = "BtnRicercaLibera",
     .kind = Field<&F::BtnRicercaLibera>,
     .parent = "PnlTop",
     .caption = "Cerca",
     .hint = "Cerca un fattura all'interno della tabella",
     .handler = &F::BtnRicercaLiberaClick,
     .picture = "BtnCercaRiga"},
    {.name = "BtnRipristinaOrdinamento",
     .kind = Field<&F::BtnRipristinaOrdinamento>,
     .parent = "PnlTop",
     .caption = "Ordinamento Standard",
     .handler = &F::BtnRipristinaOrdinamentoClick},
    {.kind = Stretch, .parent = "PnlTop"},
    {.name = "Griglia", .kind = Field<&F::Griglia>, .stretch = 1},
    {.name = "PnlRiepilogo", .kind = Field<&F::PnlRiepilogo>, .layout = TLayout::Row},
    {.name = "LblNumSelezionati",
     .kind = Widget<TLabel>,
     .parent = "PnlRiepilogo",
     .caption = "Selezionati"},
    {.name = "EditS_NumSelezionati",
     .kind = Field<&F::EditS_NumSelezionati>,
     .parent = "PnlRiepilogo"},
    {.name = "LblNumNonSelezionati",
     .kind = Widget<TLabel>,
     .parent = "PnlRiepilogo",
     .caption = "Non selezionati"},
    {.name = "EditS_NumNonSelezionati",
     .kind = Field<&F::EditS_NumNonSelezionati>,
     .parent = "PnlRiepilogo"},
    {.name = "LblNumTotale", .kind = Widget<TLabel>, .parent = "PnlRiepilogo", .caption = "Totale"},
    {.name = "EditS_NumTotale", .kind = Field<&F::EditS_NumTotale>, .parent = "PnlRiepilogo"},
    {.name = "LblTotaleNonFiltrato",
     .kind = Widget<TLabel>,
     .parent = "PnlRiepilogo",
     .caption = "Disponibili"},
    {.name = "EditS_TotaleNonFiltrato",
     .kind = Field<&F::EditS_TotaleNonFiltrato>,
     .parent = "PnlRiepilogo"},
    {.kind = Stretch, .parent = "PnlRiepilogo"},
    {.name = "BtnSelezionaTutto",
     .kind = Field<&F::BtnSelezionaTutto>,
     .parent = "PnlRiepilogo",
     .caption = "Seleziona tutto",
     .hint = "Seleziona tutte le righe correntemente visualizzate",
     .handler = &F::BtnSelezionaTuttoClick,
     .picture = "BtnSelezionaTutti"},
    {.name = "BtnInvertiSelezione",
     .kind = Field<&F::BtnInvertiSelezione>,
     .parent = "PnlRiepilogo",
     .caption = "Inverti selezione",
     .hint = "Inverte le righe correntemente selezionate",
     .handler = &F::BtnInvertiSelezioneClick},
    {.name = "PnlPulsanti", .kind = Field<&F::PnlPulsanti>, .layout = TLayout::Row},
    {.name = "EditB_ApplicaStessaModalitaPagamento",
     .kind = Field<&F::EditB_ApplicaStessaModalitaPagamento>,
     .parent = "PnlPulsanti",
     .caption = "Applica a tutti la stessa modalità di pagamento"},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnConfermaDD",
     .kind = Field<&F::BtnConfermaDD>,
     .parent = "PnlPulsanti",
     .caption = "..."},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .handler = &F::BtnConfermaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &F::BtnAnnullaClick},
};

// The tick column: a flat check box inside the cell, ticked with the row.
class TDelegatoSpunta : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Replaces the default painting entirely, so a ticked cell shows neither its raw value as text
    // nor the row's selection colour.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->fillRect(option.rect, option.palette.base());
        QStyleOptionButton box;
        box.rect = option.rect.adjusted(3, 2, -2, -2);
        // The box is square, at most 14 pixels a side: a cell 20 high leaves 16 after the margins
        // and gets 14, one 16 high leaves 12 and gets 12. The next line centres it vertically.
        const int lato = std::min(box.rect.height(), 14);
        box.rect = QRect(box.rect.left(), box.rect.center().y() - lato / 2, lato, lato);
        box.state = QStyle::State_Enabled |
                    (index.data(TDataSetModel::RawValueRole).toBool() ? QStyle::State_On
                                                                      : QStyle::State_Off);
        box.features = QStyleOptionButton::Flat;
        // The parent is the grid given to the constructor; the box is drawn in its style, and
        // without a parent only the background is painted.
        QWidget* vista = qobject_cast<QWidget*>(parent());
        QStyle* stile = vista ? vista->style() : nullptr;
        if (stile) stile->drawControl(QStyle::CE_CheckBox, &box, painter, vista);
    }
};

// The rows and ticks live in the data module, not in the form, so they can still be read after the
// dialog has closed.
TDataSet& Filtrati() {
    return DC->TabellaClientiFiltrati;
}

}  // namespace

TFormListaClienti::TFormListaClienti(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormListaClienti");
    setWindowTitle(Q("Lista Clienti"));
    // Comes before any use of the widgets, because the member pointers have no value until the
    // form is built.
    BuildForm(*this, kComponents, TLayout::Column);
    BtnFiltraGruppo->setCheckable(true);
    BtnConfermaDD->setEnabled(false);
    for (TEdit* e : {EditS_NumSelezionati, EditS_NumNonSelezionati, EditS_NumTotale,
                     EditS_TotaleNonFiltrato}) {
        e->setEnabled(false);
        e->setMaximumWidth(70);
    }
    Griglia->setSelectionBehavior(QAbstractItemView::SelectRows);
    Griglia->setSelectionMode(QAbstractItemView::SingleSelection);
    Griglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Griglia->verticalHeader()->hide();
    Model = new TDataSetModel(this);
    Model->setObjectName("Model");
    // "Selezione" has to stay first: the tick delegate, the fixed width and GrigliaCellClick all
    // rely on column 0. GrigliaTitleClick also takes its sort field from this list, so order here
    // decides what a heading sorts by.
    Model->SetColumns({{"Selezione", " ", 28},
                       {"Denominazione", "Denominazione", 0},
                       {"CodiceFiscale", "Codice Fiscale", 0},
                       {"PartitaIVA", "Partita IVA", 0},
                       {"Indirizzo", "Indirizzo", 0},
                       {"Citta", "Città", 0},
                       {"CAP", "CAP", 0},
                       {"Provincia", "PV", 0}});
    // Without a data module the window is still built, with no data source behind the grid.
    if (DC) {
        if (!Filtrati().Active()) Filtrati().Open();
        Model->SetDataSource(&DC->SourceClientiFiltrati);
    }
    Griglia->setModel(Model);
    Griglia->setItemDelegateForColumn(0, new TDelegatoSpunta(Griglia));
    Griglia->setColumnWidth(0, 28);
    connect(Griglia, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (!i.isValid()) return;
        // Grid rows count from 0 and records from 1, so the first row is record 1. The record must
        // be made current before GrigliaCellClick, which flips the tick of whichever record is
        // current.
        Filtrati().SetRecNo(i.row() + 1);
        GrigliaCellClick(i.column());
    });
    connect(Griglia->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int colonna) { GrigliaTitleClick(colonna); });
    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    if (TConfigurazione* cfg = GetConfigurazione()) SetupFormPlacement(*cfg, *FormPlacement, *this);
    resize(760, 480);
}

TFormListaClienti::~TFormListaClienti() {
    // The data source belongs to the data module, not to the form. The model lets go of it here,
    // before QObject's destructor frees the model as a child.
    Model->SetDataSource(nullptr);
}

void TFormListaClienti::showEvent(QShowEvent* event) {
    // Showing the window refills the list, so ticks from an earlier showing do not carry over.
    TModalForm::showEvent(event);
    FormShow();
}

void TFormListaClienti::FormShow() {
    FiltraClienti();
}

bool TFormListaClienti::InGruppo(const std::string& denominazione) {
    // No group chosen means every customer passes, and the group table is not consulted.
    if (FiltroGruppo.empty()) return true;
    TDataSet& gruppi = DC->TabellaGruppiClienti;
    // Membership is a row pairing the customer's name with the group. If that table is closed
    // nobody belongs, and a filtered list comes out empty.
    return gruppi.Active() && LocateFields(gruppi, "Denominazione;Gruppo",
                                           {Variant(denominazione), Variant(FiltroGruppo)}, 2);
}

void TFormListaClienti::FiltraClienti() {
    TDataSet& filtrati = Filtrati();
    TDataSet& clienti = DC->TabellaClienti;
    // Keeps the grid from following each of the many inserts; the matching EnableControls comes
    // after the cursor is back on the first row.
    filtrati.DisableControls();
    if (auto* t = dynamic_cast<TvekMemTable*>(&filtrati)) t->EmptyTable();
    Mostrati = 0;
    if (clienti.Active()) {
        // The scan walks the data module's own customers table, so its current record is
        // remembered here and put back after the loop.
        TKeepPosition posizione(clienti);
        for (clienti.First(); !clienti.Eof(); clienti.Next()) {
            if (!InGruppo(clienti.FieldByName("Denominazione")->AsString())) continue;
            try {
                // A customer that could not be copied is left out and not counted; the scan goes
                // on with the next one.
                if (!AppendRecordByFieldName(clienti, filtrati)) continue;
            } catch (const std::exception&) {
                // A failed copy can leave the new row half entered. Cancelling it returns the
                // table to browsing, ready for the next customer.
                if (filtrati.State() != TDataSetState::dsBrowse) filtrati.Cancel();
                continue;
            }
            // The tick is set explicitly so that each row starts with a definite false, which the
            // counters below assume.
            filtrati.Edit();
            filtrati.FieldByName("Selezione")->SetAsBoolean(false);
            filtrati.Post();
            // Counted only after the post, so Mostrati equals the rows really in the list.
            ++Mostrati;
        }
        posizione.Restore();
    }
    filtrati.First();
    filtrati.EnableControls();
    Selezionati = 0;
    AggiornaContatori();
}

// With 120 customers, 30 of them in the chosen group and 4 ticked, the boxes read 4, 26, 30 and
// 120.
void TFormListaClienti::AggiornaContatori() {
    EditS_NumSelezionati->setText(Q(IntToStr(Selezionati)));
    EditS_NumNonSelezionati->setText(Q(IntToStr(Mostrati - Selezionati)));
    EditS_NumTotale->setText(Q(IntToStr(Mostrati)));
    // Counts the whole customers table, whatever group is chosen; a closed table counts as 0.
    const int tutti = DC->TabellaClienti.Active() ? DC->TabellaClienti.RecordCount() : 0;
    EditS_TotaleNonFiltrato->setText(Q(IntToStr(tutti)));
}

void TFormListaClienti::GrigliaCellClick(int colonna) {
    TDataSet& filtrati = Filtrati();
    // Clicks outside the tick column only move the current record.
    if (colonna != 0 || filtrati.IsEmpty()) return;
    filtrati.Edit();
    const bool spunta = !filtrati.FieldByName("Selezione")->AsBoolean();
    filtrati.FieldByName("Selezione")->SetAsBoolean(spunta);
    filtrati.Post();
    // Adjusts the count by one instead of rescanning: with 3 of 10 ticked, a new tick gives 4 and
    // 6, and removing it gives 3 and 7 again.
    Selezionati += spunta ? 1 : -1;
    AggiornaContatori();
}

void TFormListaClienti::GrigliaTitleClick(int colonna) {
    const auto& colonne = Model->Columns();
    // The heading's number is used as an index into the model's columns, so it is checked against
    // their count first.
    if (colonna < 0 || colonna >= static_cast<int>(colonne.size())) return;
    auto* t = dynamic_cast<TvekMemTable*>(&Filtrati());
    // Sorts the shown rows only, with the same options the customers table uses.
    if (t) t->SortOn(colonne[colonna].fieldName, DC->TabellaClienti.SortOptions);
}

void TFormListaClienti::BtnRipristinaOrdinamentoClick() {
    if (auto* t = dynamic_cast<TvekMemTable*>(&Filtrati()))
        t->SortOn("Denominazione", DC->TabellaClienti.SortOptions);
}

// Mode 0 ticks every row, any other value flips each one. Only the rows now in the list are
// touched, so customers outside the chosen group are unaffected. Afterwards the first row is
// current.
void TFormListaClienti::ImpostaSelezione(int modo) {
    TDataSet& filtrati = Filtrati();
    filtrati.DisableControls();
    // The count is rebuilt from zero during the pass: inverting 10 rows with 3 ticked ends at 7.
    Selezionati = 0;
    for (filtrati.First(); !filtrati.Eof(); filtrati.Next()) {
        filtrati.Edit();
        TField* f = filtrati.FieldByName("Selezione");
        const bool spunta = modo == 0 ? true : !f->AsBoolean();
        f->SetAsBoolean(spunta);
        filtrati.Post();
        if (spunta) ++Selezionati;
    }
    filtrati.First();
    filtrati.EnableControls();
    AggiornaContatori();
}

void TFormListaClienti::BtnSelezionaTuttoClick() {
    ImpostaSelezione(0);
}

void TFormListaClienti::BtnInvertiSelezioneClick() {
    ImpostaSelezione(1);
}

void TFormListaClienti::BtnFiltraGruppoClick() {
    // The button is checkable, and by the time its click is handled it already has its new state:
    // checked means a group is being asked for, unchecked that the filter is being removed.
    if (BtnFiltraGruppo->isChecked()) {
        std::string scelta;
        if (TFormStandardPrompt* prompt = StandardPrompt::Create()) {
            TStringList gruppi;
            // The prompt offers the known group names; with the groups table closed it opens with
            // an empty list.
            if (DC->TabellaGruppi.Active()) FillListFromField(gruppi, DC->TabellaGruppi, "Gruppo");
            scelta = prompt->Execute("Filtra per gruppo", "Gruppo", 64, 0, &gruppi);
        }
        FiltroGruppo = scelta;
        // An empty answer leaves no filter, so the button is released to match; otherwise it would
        // look active over an unfiltered list.
        if (scelta.empty()) BtnFiltraGruppo->setChecked(false);
    } else {
        FiltroGruppo.clear();
    }
    // Runs on every path, an empty answer included, so using this button always clears the ticks.
    FiltraClienti();
    AggiornaContatori();
}

void TFormListaClienti::BtnRicercaLiberaClick() {
    // Created at the first search and reused for later ones in the same window.
    if (!ricerca_) ricerca_ = new TFormRicercaInTabella(this);
    ricerca_->RicercaInGriglia(Griglia);
}

void TFormListaClienti::BtnConfermaClick() {
    done(mrOk);
}

void TFormListaClienti::BtnAnnullaClick() {
    done(mrCancel);
}

std::vector<std::unique_ptr<TDwCliente>> TFormListaClienti::SelezionaClienti(bool& stessaModalita) {
    std::vector<std::unique_ptr<TDwCliente>> scelti;
    // Any result other than mrOk, the value BtnConfermaClick closes with, returns the empty list
    // before the flag is written.
    if (ShowModal(*this) != mrOk) return scelti;
    stessaModalita = EditB_ApplicaStessaModalitaPagamento->isChecked();
    TDataSet& filtrati = Filtrati();
    TDataSet& clienti = DC->TabellaClienti;
    // Customers come back in the order the grid was last sorted in. Each is looked up again by
    // name, which moves the customers table's current record; if the name is no longer there, the
    // wrapper is made from the shown row instead.
    for (filtrati.First(); !filtrati.Eof(); filtrati.Next()) {
        if (!filtrati.FieldByName("Selezione")->AsBoolean()) continue;
        // The whole record: the shown rows hold only some of the fields, and the payment terms
        // cut short.
        if (LocateField(clienti, "Denominazione",
                        filtrati.FieldByName("Denominazione")->AsString()))
            scelti.push_back(std::make_unique<TDwCliente>(clienti));
        else
            scelti.push_back(std::make_unique<TDwCliente>(filtrati));
    }
    return scelti;
}

TFormListaClienti* ListaClienti::Create(QWidget* owner) {
    return SafeCreateForm<TFormListaClienti>(owner);
}

std::vector<std::unique_ptr<TDwCliente>> SelezionaClientiMultipli(QWidget* owner,
                                                                  bool& stessaModalita) {
    // The smart pointer frees the form on either return. A form that could not be created gives
    // the same empty result as a cancelled one, with the flag left as it was.
    std::unique_ptr<TFormListaClienti> form(ListaClienti::Create(owner));
    if (!form) return {};
    return form->SelezionaClienti(stessaModalita);
}
