/*
 * Shows two opposed radio buttons and a message box, and hands the user's choice back through two
 * public fields. A table describes the widgets, and BuildForm creates them from it and binds the
 * handlers it names. Confirming copies the widgets into the fields before the dialog closes, so
 * that the caller reads plain values; cancelling leaves the fields as they were.
 */
#include "fiscal/EsitaFe.h"

#include <QLayout>
#include <QRadioButton>

#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "platform/base/Codec.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormEsitaFe;
// Each parent stands above its children and is found by its text, so renaming a panel means
// changing the .parent of its children too.
const TComponent<F> kComponents[] = {
    {.name = "PnlLavoro", .kind = Field<&F::PnlLavoro>, .layout = TLayout::Column, .stretch = 1},
    {.name = "EditB_Positivo",
     .kind = Field<&F::EditB_Positivo>,
     .parent = "PnlLavoro",
     .caption = "Esito Positivo",
     .handler = &F::EditB_PositivoClick},
    {.name = "EditB_Negativo",
     .kind = Field<&F::EditB_Negativo>,
     .parent = "PnlLavoro",
     .caption = "Esito Negativo",
     .handler = &F::EditB_NegativoClick},
    {.name = "LblMessaggioEsito",
     .kind = Widget<TLabel>,
     .parent = "PnlLavoro",
     .caption = "Messaggio"},
    {.name = "EditS_MessaggioEsito",
     .kind = Field<&F::EditS_MessaggioEsito>,
     .parent = "PnlLavoro"},
    {.name = "PannelloPulsanti", .kind = Field<&F::PannelloPulsanti>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PannelloPulsanti"},
    {.name = "Panel2",
     .kind = Field<&F::Panel2>,
     .parent = "PannelloPulsanti",
     .layout = TLayout::Row},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "Panel2",
     .caption = "Conferma",
     .hint = "Visualizza il riepilogo in base ai parametri selezionati",
     .handler = &F::BtnConfermaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "Panel2",
     .caption = "Annulla",
     .hint = "Chiude la finestra senza ulteriori elaborazioni",
     .handler = &F::BtnAnnullaClick},
};

}  // namespace

TFormEsitaFe::TFormEsitaFe(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormEsitaFe");
    setWindowTitle(Q("Imposta esito manualmente"));
    // BuildForm must run first: it fills the widget pointers used below.
    BuildForm(*this, kComponents, TLayout::Column);
    // Each button sets the other itself, so that neither is chosen until the user chooses.
    EditB_Positivo->setAutoExclusive(false);
    EditB_Negativo->setAutoExclusive(false);
    BtnConferma->setDefault(true);
    EditS_MessaggioEsito->setMinimumWidth(360);
    // A dialog border, centred on its owner as a dialog is by default.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// With exclusion off, a click on the chosen button clears it and the other is set instead: after
// the first click exactly one of the two is chosen.
void TFormEsitaFe::EditB_PositivoClick() {
    EditB_Negativo->setChecked(!EditB_Positivo->isChecked());
}

void TFormEsitaFe::EditB_NegativoClick() {
    EditB_Positivo->setChecked(!EditB_Negativo->isChecked());
}

void TFormEsitaFe::BtnConfermaClick() {
    Messaggio = S(EditS_MessaggioEsito->text());
    Positivo = EditB_Positivo->isChecked();
    done(mrOk);
}

void TFormEsitaFe::BtnAnnullaClick() {
    done(mrCancel);
}

TFormEsitaFe* EsitaFe::Create(QWidget* owner) {
    return SafeCreateForm<TFormEsitaFe>(owner);
}
