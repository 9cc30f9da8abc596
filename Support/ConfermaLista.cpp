/*
 * Shows a modal list with check boxes and returns the ticked rows. Execute fills the list and
 * blocks in ShowModal; the Conferma button collects the ticked rows into result_ and closes the
 * window, after which Execute hands result_ to the caller. objects_ runs parallel to the rows, so
 * a row number finds the caller's object. Changing a check mark in code raises the same signal as
 * a click, and adjusting_ keeps ListaClickCheck from reacting to it.
 */
#include "Support/ConfermaLista.h"

#include <QListWidget>

#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/HintBox.h"
#include "Support/Messaggi.h"
#include "platform/base/Codec.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormConfermaLista;
// A child names its parent by the text in .name, so renaming a panel means changing its children
// too. The stretch entries take up the free space beside the buttons.
const TComponent<F> kComponents[] = {
    {.name = "PnlHint", .kind = Field<&F::PnlHint>, .layout = TLayout::Column},
    {.name = "HintBox", .kind = Field<&F::HintBox>, .parent = "PnlHint"},
    {.name = "Lista", .kind = Field<&F::Lista>, .stretch = 1},
    {.name = "PnlSelezione", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "BtnSelezionaTutti",
     .kind = Field<&F::BtnSelezionaTutti>,
     .parent = "PnlSelezione",
     .caption = "Seleziona tutti",
     .handler = &F::BtnSelezionaTuttiClick},
    {.name = "BtnInvertiSelezione",
     .kind = Field<&F::BtnInvertiSelezione>,
     .parent = "PnlSelezione",
     .caption = "Inverti selezione",
     .handler = &F::BtnInvertiSelezioneClick},
    {.kind = Stretch, .parent = "PnlSelezione"},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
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

}  // namespace

TFormConfermaLista::TFormConfermaLista(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormConfermaLista");
    setWindowTitle(Q("Conferma"));
    setSizeGripEnabled(true);
    // The widget pointers have no initial value, so nothing may use them before this call.
    BuildForm(*this, kComponents, TLayout::Column);
    BtnConferma->setDefault(true);
    QObject::connect(Lista, &QListWidget::itemChanged, this,
                     [this](QListWidgetItem* item) { ListaClickCheck(item); });
}

std::unique_ptr<TStringList> TFormConfermaLista::Execute(std::string_view caption,
                                                         std::string_view hint,
                                                         const TStringList& items, bool allChecked,
                                                         bool locked, bool singleChoice, int width,
                                                         int height, int hintHeight) {
    HintBox->Lines().Clear();
    HintBox->Lines().Add(std::string(hint));
    HintBox->Update();
    PnlHint->setFixedHeight(hintHeight);
    locked_ = locked;
    singleChoice_ = singleChoice;
    BtnSelezionaTutti->setEnabled(!locked);
    BtnInvertiSelezione->setEnabled(!locked);
    setWindowTitle(Q(caption));
    resize(width, height);
    // Created before the window is shown because BtnConfermaClick adds to it without a null test.
    result_ = std::make_unique<TStringList>();

    // Setting flags and check states raises itemChanged, which would otherwise apply the locked or
    // single-choice rule to half-filled rows.
    adjusting_ = true;
    Lista->clear();
    objects_.clear();
    for (int i = 0; i < items.Count(); ++i) {
        // Passing Lista as parent appends the item and gives the list ownership; clear() deletes
        // it.
        auto* item = new QListWidgetItem(Q(items[i]), Lista);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(allChecked ? Qt::Checked : Qt::Unchecked);
        objects_.push_back(items.Objects(i));
    }
    adjusting_ = false;

    const int answer = ShowModal(*this);
    std::unique_ptr<TStringList> result;
    // Confirming with nothing ticked gives an empty list; any answer other than mrOk gives
    // nullptr.
    if (answer == mrOk) result = std::move(result_);
    result_.reset();
    // Deletion waits for the event loop, so this method can still return normally. The caller must
    // not use the form again after Execute.
    deleteLater();
    return result;
}

void TFormConfermaLista::ListaClickCheck(QListWidgetItem* item) {
    if (adjusting_ || item == nullptr) return;
    adjusting_ = true;
    // A click on a locked row has already changed its mark, so the tick is put back.
    if (locked_) {
        item->setCheckState(Qt::Checked);
    } else if (singleChoice_) {
        // Clears every row, then ticks the clicked one: with row 0 ticked, a click on row 2 leaves
        // only row 2. Clicking the ticked row itself leaves it ticked.
        for (int i = 0; i < Lista->count(); ++i) Lista->item(i)->setCheckState(Qt::Unchecked);
        item->setCheckState(Qt::Checked);
    }
    adjusting_ = false;
}

void TFormConfermaLista::SetAll(bool invert) {
    adjusting_ = true;
    for (int i = 0; i < Lista->count(); ++i) {
        QListWidgetItem* item = Lista->item(i);
        // Without invert every row is ticked; with it, a row is ticked only if it was not.
        const bool checked = invert ? item->checkState() != Qt::Checked : true;
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    adjusting_ = false;
}

void TFormConfermaLista::BtnSelezionaTuttiClick() {
    SetAll(false);
}

void TFormConfermaLista::BtnInvertiSelezioneClick() {
    SetAll(true);
}

void TFormConfermaLista::BtnConfermaClick() {
    for (int i = 0; i < Lista->count(); ++i) {
        if (Lista->item(i)->checkState() == Qt::Checked) {
            // The row number is the index into objects_, so the rows must stay in the order in
            // which Execute added them.
            result_->AddObject(S(Lista->item(i)->text()), objects_[static_cast<std::size_t>(i)]);
        }
    }
    done(mrOk);
}

void TFormConfermaLista::BtnAnnullaClick() {
    done(mrCancel);
}

TFormConfermaLista* ConfermaLista::Create() {
    return SafeCreateForm<TFormConfermaLista, TCreateFailure::ExceptionBox>();
}
