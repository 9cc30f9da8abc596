#include "Support/Avanzamento.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/ui/UiService.h"

QPointer<TFormAvanzamento> FormAvanzamento;

TFormAvanzamento::TFormAvanzamento(QWidget* owner) : QDialog(owner) {
    setObjectName("FormAvanzamento");
    setWindowTitle("Avanzamento");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    LblAvanzamento = new TLabel(this);
    LblAvanzamento->setObjectName("LblAvanzamento");
    Avanzamento = new QProgressBar(this);
    Avanzamento->setObjectName("Avanzamento");
    Avanzamento->setRange(0, 100);
    Avanzamento->setValue(0);
    BtnInterrompi = new TBitBtn(Q("Annulla"), this);
    BtnInterrompi->setObjectName("BtnInterrompi");
    layout->addWidget(LblAvanzamento);
    layout->addWidget(Avanzamento);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnInterrompi);
    layout->addLayout(buttons);
    resize(360, 110);
    QObject::connect(BtnInterrompi, &QPushButton::clicked, this, [this] { BtnInterrompiClick(); });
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
    Avanzamento->setMaximum(maximum);
    Avanzamento->setValue(position);
    LblAvanzamento->setText(Q(status));
    repaint();
}

void TFormAvanzamento::BtnInterrompiClick() {
    stopRequested_ = MsgQuestion("MsgQst.FormAvanzamento.StopProcessing",
                                 "Si desidera interrompere il processo?") == IDYES;
}

TFormAvanzamento* Avanzamento::Create() {
    try {
        FormAvanzamento = new TFormAvanzamento();
        return FormAvanzamento;
    } catch (const Exception& e) {
        ReportCaught(e, "Errore nella creazione della finestra.", "Create", 1);
        return nullptr;
    }
}
