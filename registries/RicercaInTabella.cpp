/*
 * Builds a search window over a grid's data set and turns its controls into calls on Ricerca,
 * which moves the data set's cursor. RicercaInGriglia has to run first: it sets dataSet_, fills
 * the field lists and sets Ricerca.Riparti so that the next search begins at the first record.
 * BtnCercaProssimoClick then runs the search of the current tab, Trovato handles a miss, and
 * Cercato is emitted. The lists carry raw TField pointers as item data, so the data set and its
 * fields must stay alive while the window targets them.
 */
#include "registries/RicercaInTabella.h"

#include <QLayout>
#include <QListWidget>
#include <QTableView>

#include "Support/Binding.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "Support/FormBuilder.h"
#include "Support/EtichetteStato.h"
#include "Support/Messaggi.h"
#include "platform/base/Codec.h"
#include "platform/db/DataSet.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormRicercaInTabella;
// Entries without a parent, Tabs and PannelloPulsanti, sit directly in the form's column.
// GroupBox2 has a layout but no children here, because the constructor adds the four condition
// panels to it.
const TComponent<F> kComponents[] = {
    {.name = "Tabs", .kind = Field<&F::Tabs>, .stretch = 1},
    {.name = "TabRicercaStandard",
     .kind = Field<&F::TabRicercaStandard>,
     .parent = "Tabs",
     .layout = TLayout::Column},
    {.name = "GroupBox1",
     .kind = Widget<TGroupBox>,
     .parent = "TabRicercaStandard",
     .caption = "Condizioni ricerca globale",
     .layout = TLayout::Column},
    {.name = "Label1", .kind = Widget<TLabel>, .parent = "GroupBox1", .caption = "Chiavi ricerca"},
    {.name = "EditChiaviRicerca", .kind = Field<&F::EditChiaviRicerca>, .parent = "GroupBox1"},
    {.name = "PnlOpzioni", .kind = Widget<TPanel>, .parent = "GroupBox1", .layout = TLayout::Row},
    {.name = "CheckAlmenoUnaParola",
     .kind = Field<&F::CheckAlmenoUnaParola>,
     .parent = "PnlOpzioni",
     .caption = "Almeno una parola",
     .handler = &F::CheckAlmenoUnaParolaClick},
    {.name = "CheckTutteLeParole",
     .kind = Field<&F::CheckTutteLeParole>,
     .parent = "PnlOpzioni",
     .caption = "Tutte le parole",
     .handler = &F::CheckTutteLeParoleClick},
    {.name = "CheckCaseSensitive",
     .kind = Field<&F::CheckCaseSensitive>,
     .parent = "PnlOpzioni",
     .caption = "Differenzia maiuscole/minuscole"},
    {.name = "GrpCampiRicerca",
     .kind = Field<&F::GrpCampiRicerca>,
     .parent = "TabRicercaStandard",
     .caption = "Campi ricerca",
     .layout = TLayout::Row,
     .stretch = 1},
    {.name = "PnlDisponibili",
     .kind = Widget<TPanel>,
     .parent = "GrpCampiRicerca",
     .layout = TLayout::Column,
     .stretch = 1},
    {.name = "Label3",
     .kind = Widget<TLabel>,
     .parent = "PnlDisponibili",
     .caption = "Campi disponibili"},
    {.name = "ListaCampi", .kind = Field<&F::ListaCampi>, .parent = "PnlDisponibili"},
    {.name = "PnlSposta",
     .kind = Widget<TPanel>,
     .parent = "GrpCampiRicerca",
     .layout = TLayout::Column},
    {.kind = Stretch, .parent = "PnlSposta"},
    {.name = "BtnAggiungiCampo",
     .kind = Field<&F::BtnAggiungiCampo>,
     .parent = "PnlSposta",
     .caption = ">",
     .hint = "Aggiunge il campo selezionat alla lista dei campi su cui effettuare la ricerca.",
     .handler = &F::BtnAggiungiCampoClick},
    {.name = "BtnTogliCampo",
     .kind = Field<&F::BtnTogliCampo>,
     .parent = "PnlSposta",
     .caption = "<",
     .hint = "Toglie il campo selezionato dalla lista dei campi su cui effettuare la ricerca.",
     .handler = &F::BtnTogliCampoClick},
    {.kind = Stretch, .parent = "PnlSposta"},
    {.name = "PnlScelti",
     .kind = Widget<TPanel>,
     .parent = "GrpCampiRicerca",
     .layout = TLayout::Column,
     .stretch = 1},
    {.name = "Label2",
     .kind = Widget<TLabel>,
     .parent = "PnlScelti",
     .caption = "Limita ricerca a questi campi"},
    {.name = "ListaCampiRicerca", .kind = Field<&F::ListaCampiRicerca>, .parent = "PnlScelti"},
    {.name = "TabRicercaMultipla",
     .kind = Field<&F::TabRicercaMultipla>,
     .parent = "Tabs",
     .layout = TLayout::Column},
    {.name = "GroupBox2",
     .kind = Widget<TGroupBox>,
     .parent = "TabRicercaMultipla",
     .caption = "Condizioni ricerca globale",
     .layout = TLayout::Column,
     .stretch = 1},
    {.name = "PannelloPulsanti", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "LabelInfo", .kind = Field<&F::LabelInfo>, .parent = "PannelloPulsanti", .stretch = 1},
    {.name = "BtnCercaProssimo",
     .kind = Field<&F::BtnCercaProssimo>,
     .parent = "PannelloPulsanti",
     .caption = "Prossimo",
     .hint = "Cerca il prossimo record che soddisfa i criteri di ricerca.",
     .handler = &F::BtnCercaProssimoClick,
     .picture = "BtnCercaTesto"},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PannelloPulsanti",
     .caption = "Conferma",
     .hint = "Chiude la finestra di ricerca.",
     .handler = &F::BtnConfermaClick},
};

// The rows of panel N of the multiple search, stored in Pannelli[N - 1].
std::vector<TComponentRow> RigheDelPannello(F& form, int n) {
    // The number is both name suffix and array position: n = 3 gives "EditCampo3" and fills
    // Pannelli[2].
    const std::string N = std::to_string(n);
    F::TPannello& p = form.Pannelli[static_cast<std::size_t>(n - 1)];
    // Makes a row whose widget is also kept in a member of the panel. The address of that member
    // is captured by value and written when the row is built, so the form must outlive the
    // building.
    auto row = [&](std::string name, auto make, auto** field, std::string parent,
                   std::string caption = {}, TLayout layout = TLayout::None) {
        TComponentRow r;
        r.name = std::move(name);
        r.make = make;
        // The target type comes from the member itself, so &p.EditCampo casts to TComboBox*. The
        // cast is unchecked: `make` must create the same type as the member.
        r.store = [field](QWidget* w) {
            *field = static_cast<std::remove_reference_t<decltype(**field)>*>(w);
        };
        r.parent = std::move(parent);
        r.caption = std::move(caption);
        r.layout = layout;
        return r;
    };
    const std::string pannello = "PannelloRicerca" + N;
    const std::string riga1 = "PnlCampo" + N, riga2 = "PnlChiave" + N;
    std::vector<TComponentRow> rows;
    // The empty parent puts the panel at the top level of whatever root the rows are built into.
    rows.push_back(
        row(pannello, &form_builder_detail::Make<TPanel>, &p.Pannello, {}, {}, TLayout::Column));
    // This row only groups widgets and is not needed later, so it has no store function.
    TComponentRow r1{.name = riga1,
                     .make = &form_builder_detail::Make<TPanel>,
                     .parent = pannello,
                     .layout = TLayout::Row};
    rows.push_back(r1);
    rows.push_back({.name = "LblCampo" + N,
                    .make = &form_builder_detail::Make<TLabel>,
                    .parent = riga1,
                    .caption = "Campo ricerca"});
    rows.push_back(
        row("EditCampo" + N, &form_builder_detail::Make<TComboBox>, &p.EditCampo, riga1));
    rows.back().stretch = 1;
    rows.push_back(row("BtnAbilitaRicerca" + N, &form_builder_detail::Make<TSpeedButton>,
                       &p.BtnAbilitaRicerca, riga1, n == 1 ? "Abilitata" : "Disabilitata"));
    TComponentRow r2{.name = riga2,
                     .make = &form_builder_detail::Make<TPanel>,
                     .parent = pannello,
                     .layout = TLayout::Row};
    rows.push_back(r2);
    rows.push_back({.name = "LblChiave" + N,
                    .make = &form_builder_detail::Make<TLabel>,
                    .parent = riga2,
                    .caption = "Chiavi ricerca"});
    // Five key editors, one per kind of value, share the line; EditCampoChange shows at most one
    // of them.
    rows.push_back(
        row("EditChiaveStr" + N, &form_builder_detail::Make<TEdit>, &p.EditChiaveStr, riga2));
    rows.push_back(
        row("EditChiaveBool" + N, &form_builder_detail::Make<TComboBox>, &p.EditChiaveBool, riga2));
    rows.push_back(row("EditChiaveFloat" + N, &form_builder_detail::Make<TRxCalcEdit>,
                       &p.EditChiaveFloat, riga2));
    rows.push_back(
        row("EditChiaveInt" + N, &form_builder_detail::Make<TRxSpinEdit>, &p.EditChiaveInt, riga2));
    rows.push_back(
        row("EditChiaveDate" + N, &form_builder_detail::Make<TDateEdit>, &p.EditChiaveDate, riga2));
    // Relies on the five editors being the last rows pushed: at this point there are 12 rows and
    // indices 7 to 11 get the stretch. A row added between the editors and this loop would shift
    // it onto the wrong widgets.
    for (auto it = rows.end() - 5; it != rows.end(); ++it) it->stretch = 1;
    rows.push_back(row("CheckOneWord" + N, &form_builder_detail::Make<TCheckBox>, &p.CheckOneWord,
                       riga2, "Almeno una parola"));
    rows.push_back(row("CheckAllWords" + N, &form_builder_detail::Make<TCheckBox>, &p.CheckAllWords,
                       riga2, "Tutte le parole"));
    rows.push_back(row("CheckCaseSensitive" + N, &form_builder_detail::Make<TCheckBox>,
                       &p.CheckCaseSensitive, riga2, "Differenzia maiuscole/minuscole"));
    return rows;
}

// Reverses the quintptr stored by RicercaInGriglia. An invalid variant, as from a combo with
// nothing selected, converts to 0 and so gives null, as does a column without a field.
TField* CampoDi(const QVariant& v) {
    return reinterpret_cast<TField*>(v.value<quintptr>());
}

// takeItem releases the item from the first list and addItem gives it to the second, so the field
// pointer in its data travels along. The item goes to the end, and nothing happens when no row is
// current.
void Sposta(QListWidget* da, QListWidget* a) {
    const int row = da->currentRow();
    if (row < 0) return;
    a->addItem(da->takeItem(row));
}

}  // namespace

TFormRicercaInTabella::TFormRicercaInTabella(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormRicercaInTabella");
    setWindowTitle(Q("Ricerca"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Not modal, so the grid's window stays usable between one search and the next.
    setModal(false);
    // The widget pointers have no initial value in the class, so the form must be built before any
    // of them is used.
    BuildForm(*this, kComponents, TLayout::Column);
    std::vector<TComponentRow> rows;
    // The rows of all four panels are gathered first and built together below.
    for (int n = 1; n <= 4; ++n) {
        std::vector<TComponentRow> r = RigheDelPannello(*this, n);
        rows.insert(rows.end(), std::make_move_iterator(r.begin()),
                    std::make_move_iterator(r.end()));
    }
    auto* group = findChild<QWidget*>("GroupBox2");
    // The group is laid out already: build the panels into a holder of its own.
    auto* holder = new TPanel(group);
    holder->setObjectName("PnlPannelli");
    group->layout()->addWidget(holder);
    BuildComponents(*holder, rows, TLayout::Column);
    holder->layout()->setContentsMargins(0, 0, 0, 0);
    // The order of these two calls is the order of the tabs.
    TabRicercaStandard->AddTo(*Tabs, Q("Ricerca standard"));
    TabRicercaMultipla->AddTo(*Tabs, Q("Ricerca multipla"));
    // Its partner starts unchecked, and the click handlers keep the two opposite from here on.
    CheckTutteLeParole->setChecked(true);
    LabelInfo->setWordWrap(true);
    // Enter in the window starts the next search.
    BtnCercaProssimo->setDefault(true);
    for (int n = 1; n <= 4; ++n) {
        TPannello& p = Pannelli[static_cast<std::size_t>(n - 1)];
        p.CheckAllWords->setChecked(true);
        p.EditChiaveBool->addItems({Q("True"), Q("False")});
        // Hidden explicitly so that showing the window does not reveal them; no field is chosen
        // yet.
        for (QWidget* w :
             std::initializer_list<QWidget*>{p.EditChiaveStr, p.EditChiaveBool, p.EditChiaveFloat,
                                             p.EditChiaveInt, p.EditChiaveDate})
            w->hide();
        // Must come before setChecked, which has no effect on a button that is not checkable.
        p.BtnAbilitaRicerca->setCheckable(true);
        p.BtnAbilitaRicerca->setChecked(n == 1);
        connect(p.BtnAbilitaRicerca, &QAbstractButton::clicked, this,
                [this, n] { BtnAbilitaRicercaClick(n); });
        connect(p.EditCampo, &QComboBox::currentIndexChanged, this,
                [this, n] { EditCampoChange(n); });
        // clicked is not emitted by setChecked, so the two handlers cannot trigger each other. The
        // captured reference stays valid because Pannelli is a member array of the form.
        connect(p.CheckAllWords, &QAbstractButton::clicked, this,
                [&p] { p.CheckOneWord->setChecked(!p.CheckAllWords->isChecked()); });
        connect(p.CheckOneWord, &QAbstractButton::clicked, this,
                [&p] { p.CheckAllWords->setChecked(!p.CheckOneWord->isChecked()); });
        // setChecked above emits no clicked, so the handler is called by hand: panel 1 starts
        // enabled, 2 to 4 disabled.
        BtnAbilitaRicercaClick(n);
    }
    resize(458, 395);
}

// With a model of another kind dataSet_ becomes null, the lists stay empty and both searches
// return false. The grid itself must not be null.
void TFormRicercaInTabella::RicercaInGriglia(QTableView* grid) {
    auto* model = qobject_cast<TDataSetModel*>(grid->model());
    dataSet_ = model ? model->DataSet() : nullptr;
    ListaCampiRicerca->clear();
    ListaCampi->clear();
    for (TPannello& p : Pannelli) p.EditCampo->clear();
    if (model) {
        for (const auto& [title, field] : GetGridColumnFields(*model)) {
            // A null field is stored as 0 and still listed; the searches deal with it later.
            const QVariant v = QVariant::fromValue(reinterpret_cast<quintptr>(field));
            auto* item = new QListWidgetItem(Q(title));
            item->setData(Qt::UserRole, v);
            ListaCampi->addItem(item);
            for (TPannello& p : Pannelli) p.EditCampo->addItem(Q(title), v);
        }
    }
    // A combo can select its first entry by itself while being filled. Going back to -1 forces a
    // deliberate choice and, through EditCampoChange, hides the key editors again. Whether a panel
    // is enabled is left as it was for the previous grid.
    for (TPannello& p : Pannelli) p.EditCampo->setCurrentIndex(-1);
    Ricerca.Riparti = true;
    show();
}

void TFormRicercaInTabella::BtnConfermaClick() {
    hide();
}
// An empty right-hand list means that all searchable fields are searched. Moving a field does not
// set Riparti, so the next search goes on from the current record.
void TFormRicercaInTabella::BtnAggiungiCampoClick() {
    Sposta(ListaCampi, ListaCampiRicerca);
}
void TFormRicercaInTabella::BtnTogliCampoClick() {
    Sposta(ListaCampiRicerca, ListaCampi);
}
// The handler sees the state after the click: clearing this box checks the other one, so one of
// the two is on.
void TFormRicercaInTabella::CheckTutteLeParoleClick() {
    CheckAlmenoUnaParola->setChecked(!CheckTutteLeParole->isChecked());
}
void TFormRicercaInTabella::CheckAlmenoUnaParolaClick() {
    CheckTutteLeParole->setChecked(!CheckAlmenoUnaParola->isChecked());
}

void TFormRicercaInTabella::BtnCercaProssimoClick() {
    if (Tabs->currentWidget() == TabRicercaStandard)
        RicercaStandard();
    else
        RicercaMultipla();
    // Also emitted after a miss, since the cursor may have moved to the end of the data.
    emit Cercato();
}

// Answering yes only sets the flag; the search from the first record runs at the next press of the
// button.
void TFormRicercaInTabella::Trovato(bool trovato) {
    if (trovato) return;
    if (MsgQuestionTitled("MsgQst.RestartFromFirst",
                          "Nessuna altro record risponde ai criteri specificati. Riprendere la "
                          "ricerca dall'inizio?",
                          "Nessun record trovato") == IDYES)
        Ricerca.Riparti = true;
}

bool TFormRicercaInTabella::RicercaStandard() {
    if (!dataSet_) return false;
    std::vector<TField*> campi;
    for (int i = 0; i < ListaCampiRicerca->count(); ++i)
        campi.push_back(CampoDi(ListaCampiRicerca->item(i)->data(Qt::UserRole)));
    // A restriction to columns without a field searches nothing rather than everything.
    if (ListaCampiRicerca->count() > 0 && std::erase(campi, nullptr) > 0 && campi.empty()) {
        // CercaStandard takes an empty list as all fields, so the call is skipped. If one of two
        // chosen columns has no field, the condition above has already erased it and the search
        // goes on with the other.
        Trovato(false);
        return false;
    }
    const bool trovato = Ricerca.CercaStandard(*dataSet_, S(EditChiaviRicerca->text()),
                                               CheckTutteLeParole->isChecked(),
                                               CheckCaseSensitive->isChecked(), campi);
    Trovato(trovato);
    return trovato;
}

std::string TFormRicercaInTabella::LeggiEditChiave(const TPannello& p) const {
    // isHidden tells whether the editor itself was hidden, whatever the state of its tab or
    // window; isVisible would also be false when a parent is not shown.
    if (!p.EditChiaveStr->isHidden()) return S(p.EditChiaveStr->text());
    if (!p.EditChiaveBool->isHidden()) return S(p.EditChiaveBool->currentText());
    if (!p.EditChiaveFloat->isHidden()) return S(p.EditChiaveFloat->text());
    if (!p.EditChiaveInt->isHidden()) return S(p.EditChiaveInt->text());
    if (!p.EditChiaveDate->isHidden()) return S(p.EditChiaveDate->text());
    return {};
}

bool TFormRicercaInTabella::RicercaMultipla() {
    if (!dataSet_) return false;
    // All enabled panels are checked before any condition is built, so an incomplete one stops the
    // search without moving the cursor.
    for (TPannello& p : Pannelli) {
        if (p.BtnAbilitaRicerca->isChecked() && p.EditCampo->currentIndex() < 0) {
            SetErrorLabelAndFocus(LabelInfo,
                                  "Selezionare un campo o disabilitare il pannello di ricerca.",
                                  p.EditCampo);
            return false;
        }
    }
    std::vector<TCondizioneRicerca> condizioni;
    for (TPannello& p : Pannelli) {
        if (!p.BtnAbilitaRicerca->isChecked()) continue;
        // The field can still be null here, for a column without one; CercaMultipla then ignores
        // the condition. With all panels disabled the list is empty and the next record matches.
        condizioni.push_back({CampoDi(p.EditCampo->currentData()), LeggiEditChiave(p),
                              p.CheckAllWords->isChecked(), p.CheckCaseSensitive->isChecked()});
    }
    const bool trovato = Ricerca.CercaMultipla(*dataSet_, condizioni);
    Trovato(trovato);
    return trovato;
}

void TFormRicercaInTabella::BtnAbilitaRicercaClick(int n) {
    TPannello& p = Pannelli[static_cast<std::size_t>(n - 1)];
    const bool on = p.BtnAbilitaRicerca->isChecked();
    p.BtnAbilitaRicerca->setText(Q(on ? "Abilitata" : "Disabilitata"));
    // Nested panels are skipped because disabling one would also disable the button inside it, and
    // the panel could not be switched on again.
    for (QWidget* w : p.Pannello->findChildren<QWidget*>())
        if (w != p.BtnAbilitaRicerca && !qobject_cast<TPanel*>(w)) w->setEnabled(on);
}

void TFormRicercaInTabella::EditCampoChange(int n) {
    TPannello& p = Pannelli[static_cast<std::size_t>(n - 1)];
    QWidget* editors[] = {p.EditChiaveStr, p.EditChiaveBool, p.EditChiaveFloat, p.EditChiaveInt,
                          p.EditChiaveDate};
    for (QWidget* w : editors) w->hide();
    const TField* field = CampoDi(p.EditCampo->currentData());
    // No field chosen, or a column without one: all editors stay hidden.
    if (!field) return;
    switch (field->DataType()) {
        case ftString:
            p.EditChiaveStr->show();
            break;
        case ftBoolean:
            p.EditChiaveBool->show();
            break;
        case ftSmallint:
        case ftInteger:
        case ftWord:
            p.EditChiaveInt->show();
            break;
        case ftFloat:
        case ftCurrency:
            p.EditChiaveFloat->show();
            break;
        case ftDate:
        case ftDateTime:
            p.EditChiaveDate->show();
            break;
        // With no editor shown LeggiEditChiave returns an empty key, which has no words and so
        // matches any record.
        default:
            break;
    }
}
