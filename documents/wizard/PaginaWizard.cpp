#include "documents/wizard/PaginaWizard.h"

#include <QCloseEvent>

#include "Support/Controlli.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "platform/base/DateTime.h"
#include "platform/ui/UiService.h"

TPaginaWizard::TPaginaWizard(TContestoWizard& contesto, QWidget* owner)
    : TModalForm(owner), ctx_(contesto) {
    setAttribute(Qt::WA_DeleteOnClose);
}

IPassoWizard* TPaginaWizard::EseguiPasso() {
    MostraUnaVolta();
    ChiediChiusura = true;
    ShowModal(*this);
    return prossima_.data();
}

bool TPaginaWizard::FormCloseQuery() {
    if (!ChiediChiusura) return true;
    if (MsgQuestionTitled("MsgQst.ConfirmAbortDoc",
                          "Questa operazione annullerà l'autocomposizione della fattura.\n"
                          "Annullare l'autocomposizione?",
                          "Annullo autocomposizione") != IDYES)
        return false;
    prossima_ = nullptr;
    ChiediChiusura = false;
    return true;
}

void TPaginaWizard::Edit_Enter() {}

void TPaginaWizard::Edit_Exit() {
    if (LabelInfo != nullptr) LabelInfo->clear();
}

void TPaginaWizard::Avanza(TPaginaWizard* prossima) {
    prossima_ = prossima;
    ChiediChiusura = false;
    close();
}

void TPaginaWizard::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TPaginaWizard::MostraUnaVolta() {
    if (mostrata_) return;
    mostrata_ = true;
    FormShow();
}

void TPaginaWizard::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    MostraUnaVolta();
}

void TPaginaWizard::reject() {
    // Escape closes the page as the close box does, question included.
    close();
}

void AggiungiCampi(std::vector<TComponentRow>& righe, std::span<const TCampoPagina> campi) {
    for (const TCampoPagina& c : campi) {
        const std::string pannello = "Pnl" + std::string(c.nome);
        righe.push_back({.name = pannello,
                         .make = &CreaControllo<TPanel>,
                         .parent = std::string(c.contenitore),
                         .layout = TLayout::Row});
        const bool spunta = c.crea == &CreaControllo<TCheckBox>;
        if (!spunta) {
            TComponentRow etichetta{.name = "Lbl" + std::string(c.nome),
                                    .make = &CreaControllo<TLabel>,
                                    .parent = pannello,
                                    .caption = std::string(c.didascalia)};
            etichetta.store = [](QWidget* w) { w->setMinimumWidth(150); };
            righe.push_back(std::move(etichetta));
        }
        righe.push_back({.name = std::string(c.nome),
                         .make = c.crea,
                         .parent = pannello,
                         .caption = spunta ? std::string(c.didascalia) : std::string(),
                         .stretch = 1});
    }
}

bool LeggiImpostazione(std::string_view sezione, std::string_view chiave, bool predefinito) {
    TConfigurazione* c = GetConfigurazione();
    return c != nullptr ? c->ReadBool(sezione, chiave, predefinito) : predefinito;
}

std::string LeggiImpostazioneTesto(std::string_view sezione, std::string_view chiave,
                                   std::string_view predefinito) {
    TConfigurazione* c = GetConfigurazione();
    return c != nullptr ? c->ReadString(sezione, chiave, predefinito) : std::string(predefinito);
}

void ScriviImpostazione(std::string_view sezione, std::string_view chiave, bool valore) {
    if (TConfigurazione* c = GetConfigurazione()) c->WriteBool(sezione, chiave, valore);
}

void ScriviImpostazioneTesto(std::string_view sezione, std::string_view chiave,
                             std::string_view valore) {
    if (TConfigurazione* c = GetConfigurazione()) c->WriteString(sezione, chiave, valore);
}

int AnnoDi(double data) {
    if (data == 0) return 0;
    int a = 0, m = 0, g = 0;
    DecodeDate(data, a, m, g);
    return a;
}
