/*
 * Builds the progress dialog from a component table and lets a long run drive it. Create makes the
 * window, Avvia sets its texts and shows it, and Aggiorna moves the bar between steps. A confirmed
 * click on the button only sets a flag, so the run goes on until its own code reads that flag and
 * stops.
 */
#include "Support/Avanzamento.h"

#include <QProgressBar>

#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "platform/base/Codec.h"
#include "platform/ui/UiService.h"

namespace {

const TComponent<TFormAvanzamento> kComponents[] = {
    {.name = "LblAvanzamento", .kind = Field<&TFormAvanzamento::LblAvanzamento>},
    {.name = "Avanzamento", .kind = Field<&TFormAvanzamento::Avanzamento>},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnInterrompi",
     .kind = Field<&TFormAvanzamento::BtnInterrompi>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &TFormAvanzamento::BtnInterrompiClick,
     .picture = "BtnAnnulla"},
};

}  // namespace

TFormAvanzamento::TFormAvanzamento(QWidget* owner) : QDialog(owner) {
    setObjectName("FormAvanzamento");
    setWindowTitle("Avanzamento");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // BuildForm fills the control pointers that the lines below dereference, so it has to come
    // first.
    BuildForm(*this, kComponents, TLayout::Column);
    // A long status wraps inside the window instead of widening it in the middle of a run.
    LblAvanzamento->setWordWrap(true);
    LblAvanzamento->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Avanzamento->setRange(0, 100);
    Avanzamento->setValue(0);
    resize(360, 110);
}

void TFormAvanzamento::Avvia(std::string_view caption, std::string_view status, bool canStop) {
    canStop_ = canStop;
    setWindowTitle(Q(caption));
    LblAvanzamento->setText(Q(status));
    BtnInterrompi->setEnabled(canStop_);
    show();
}

void TFormAvanzamento::showEvent(QShowEvent* event) {
    BtnInterrompi->setEnabled(canStop_);
    QDialog::showEvent(event);
}

void TFormAvanzamento::Aggiorna(std::string_view status, int position, int maximum) {
    // QProgressBar ignores a value beyond its maximum: going from 100 to 250 steps, position 180
    // would be lost if set first.
    Avanzamento->setMaximum(maximum);
    Avanzamento->setValue(position);
    LblAvanzamento->setText(Q(status));
    repaint();
}

void TFormAvanzamento::BtnInterrompiClick() {
    // Each answer replaces the last, so a later "no" withdraws an earlier "yes" the run has not
    // yet read.
    stopRequested_ = MsgQuestion("MsgQst.FormAvanzamento.StopProcessing",
                                 "Si desidera interrompere il processo?") == IDYES;
}

TFormAvanzamento* Avanzamento::Create() {
    return SafeCreateForm<TFormAvanzamento>();
}
