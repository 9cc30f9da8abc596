/*
 * Runs one wizard page as a modal step and gives back the page that follows, or null when the user
 * abandons the wizard. EseguiPasso shows the page; then either Avanza names the next page, or the
 * user closes the window and is asked to confirm. Both ways meet in closeEvent, where
 * FormCloseQuery decides from ChiediChiusura, and prossima_ carries the outcome back. The free
 * functions help pages append component rows, wire hints and placement, choose the first focus and
 * use the settings.
 */
#include "documents/wizard/PaginaWizard.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <algorithm>

#include "Support/Controlli.h"
#include "Support/Help.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Suggerimenti.h"
#include "Support/UserPlacement.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/ui/UiService.h"

TPaginaWizard::TPaginaWizard(TContestoWizard& contesto, QWidget* owner)
    : TModalForm(owner), ctx_(contesto) {
    setAttribute(Qt::WA_DeleteOnClose);
}

// FormShow runs here, before the page is on screen, so the later showEvent finds it done. The flag
// is raised before ShowModal, so closing the window from then on asks for confirmation.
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
    // Drops any chosen next page so that EseguiPasso returns null, and clears the flag so that a
    // second close request does not ask again.
    prossima_ = nullptr;
    ChiediChiusura = false;
    return true;
}

void TPaginaWizard::Edit_Enter(QWidget* controllo) {
    if (LabelInfo != nullptr) FastHintText(this, controllo, LabelInfo);
}

void TPaginaWizard::Edit_Exit() {
    if (LabelInfo != nullptr) LabelInfo->clear();
}

void TPaginaWizard::BtnEspandiHelperClick() {
    ::BtnEspandiHelperClick(LabelInfo, BtnEspandiHelper, false);
}

void TPaginaWizard::BtnFastHintClick() {
    ::BtnFastHintClick(this, BtnFastHint);
}

// Call it once the controls exist, since the buttons are found by object name, and with LabelInfo
// already set, since the hint handlers keep the label passed at this moment.
void TPaginaWizard::InstallaAiuti() {
    BtnEspandiHelper = findChild<TSpeedButton*>("BtnEspandiHelper");
    BtnFastHint = findChild<TSpeedButton*>("BtnFastHint");
    if (BtnEspandiHelper != nullptr)
        connect(BtnEspandiHelper, &QAbstractButton::clicked, this,
                [this] { BtnEspandiHelperClick(); });
    if (BtnFastHint != nullptr)
        connect(BtnFastHint, &QAbstractButton::clicked, this, [this] { BtnFastHintClick(); });
    FormPlacement = InstallaAiutiPagina(*this, LabelInfo);
}

void TPaginaWizard::Avanza(TPaginaWizard* prossima) {
    // Both fields must be set before close, which runs closeEvent at once: with the flag still
    // true the user would be asked to abandon the wizard, and a yes would reset prossima_.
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
    // Set before the call, so a FormShow that makes the page visible does not start itself again
    // through showEvent.
    mostrata_ = true;
    FormShow();
}

void TPaginaWizard::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    MostraUnaVolta();
    FuocoSulPrimoCampo(*this, PrimoCampo());
}

namespace {

// Buttons, check boxes and labels do not count as fields. QPlainTextEdit and QTextEdit are tested
// separately because neither derives from the other.
bool Campo(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w);
}

}  // namespace

// Tries the given control, then the field that already has the focus, then the first usable field
// in tab order. If none fits, the focus stays as it is.
void FuocoSulPrimoCampo(QWidget& pagina, QWidget* primo) {
    // The line edit inside an editable list box stands for the list box.
    auto campoDi = [](QWidget* w) -> QWidget* {
        if (w && qobject_cast<QComboBox*>(w->parentWidget())) return w->parentWidget();
        return Campo(w) ? w : nullptr;
    };
    // isVisibleTo tells whether the control would show once the page does, so it works even while
    // the page is hidden.
    if (primo && primo->isVisibleTo(&pagina) && primo->isEnabled()) {
        primo->setFocus(Qt::TabFocusReason);
        return;
    }
    if (QWidget* attuale = pagina.focusWidget(); campoDi(attuale) && attuale->isVisible()) return;
    // The focus chain is a ring, so the walk ends on returning to the page. With a button, a
    // disabled edit and an enabled edit in the chain, the last one gets the focus.
    for (QWidget* w = pagina.nextInFocusChain(); w && w != &pagina; w = w->nextInFocusChain()) {
        if (!Campo(w) || !w->isVisibleTo(&pagina) || !w->isEnabled() ||
            !(w->focusPolicy() & Qt::TabFocus))
            continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

void TPaginaWizard::reject() {
    // Escape closes the page as the close box does, question included.
    close();
}

void AggiungiRigaInformazioni(std::vector<TComponentRow>& righe) {
    righe.push_back({.name = "PnlInfo", .make = &CreaControllo<TPanel>, .layout = TLayout::Row});
    righe.push_back(
        {.name = "LabelInfo", .make = &CreaControllo<TLabel>, .parent = "PnlInfo", .stretch = 1});
    righe.push_back({.name = "BtnEspandiHelper",
                     .make = &CreaControllo<TSpeedButton>,
                     .parent = "PnlInfo",
                     .caption = "..."});
    righe.push_back({.name = "BtnFastHint",
                     .make = &CreaControllo<TSpeedButton>,
                     .parent = "PnlInfo",
                     .caption = "H"});
}

// PulsanteRiga and PulsanteAggiuntivi name PnlPulsanti as their parent, so a page that uses them
// needs this row too.
void AggiungiRigaPulsanti(std::vector<TComponentRow>& righe) {
    righe.push_back(
        {.name = "PnlPulsanti", .make = &CreaControllo<TPanel>, .layout = TLayout::Row});
}

TComponentRow PulsanteRiga(std::string nome, std::string didascalia, std::function<void()> clic,
                           std::string hint, std::string picture) {
    return {.name = std::move(nome),
            .make = &CreaControllo<TBitBtn>,
            .parent = "PnlPulsanti",
            .caption = std::move(didascalia),
            .hint = std::move(hint),
            .handler = std::move(clic),
            .picture = std::move(picture)};
}

TComponentRow PulsanteAggiuntivi(std::function<void()> clic) {
    return {.name = "BtnCampiAggiuntivi",
            .make = &CreaControllo<TSpeedButton>,
            .parent = "PnlPulsanti",
            .caption = "Campi aggiuntivi",
            .handler = std::move(clic),
            .picture = "BtnAddCampi"};
}

TFormPlacement* InstallaAiutiPagina(QWidget& pagina, QLabel* labelInfo) {
    // The filter outlives neither: guarded, since the controls lose the focus as they go.
    QPointer<QWidget> p(&pagina);
    QPointer<QLabel> label(labelInfo);
    AttachEnterExitHandlers(
        &pagina,
        [label](QWidget*) {
            if (label) label->clear();
        },
        [p, label](QWidget* controllo) {
            if (p && label) FastHintText(p, controllo, label);
        });
    auto* espandi = pagina.findChild<QAbstractButton*>("BtnEspandiHelper");
    auto* suggerimenti = pagina.findChild<QAbstractButton*>("BtnFastHint");
    for (QAbstractButton* b : {espandi, suggerimenti})
        if (b != nullptr) b->setFixedWidth(28);
    if (labelInfo != nullptr) {
        // Wrapped text is limited to about three lines: with a line spacing of 16 the maximum
        // height is 3 * 16 + 4 = 52 pixels.
        labelInfo->setWordWrap(true);
        // Long texts are read whole through "...".
        labelInfo->setMaximumHeight(3 * labelInfo->fontMetrics().lineSpacing() + 4);
    }
    InstallFormHelpKey(&pagina);
    auto* placement = new TFormPlacement(&pagina);
    placement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*placement, pagina);
    return placement;
}

// MenuButtonPopup splits the button: the main part toggles the checked state and the arrow opens
// the menu. The menu is a child of the page because setMenu does not take ownership. Connecting
// the returned action and restoring its state are left to the caller.
QAction* PreparaPulsanteAggiuntivi(QWidget& pagina, TSpeedButton* pulsante) {
    pulsante->setCheckable(true);
    pulsante->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pulsante->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(&pagina);
    menu->setObjectName("PopupAggiuntivi");
    auto* sempre = new QAction(Q("Mostra sempre campi aggiuntivi"), menu);
    sempre->setObjectName("PopSempreAggiuntivi");
    sempre->setCheckable(true);
    menu->addAction(sempre);
    pulsante->setMenu(menu);
    return sempre;
}

// The key depends on the object name, so set that first: a page named FormX gives
// Aggiuntivi.FormX.
std::string ChiaveSempreAggiuntivi(const QWidget& pagina) {
    return "Aggiuntivi." + S(pagina.objectName());
}

void AggiungiCampi(std::vector<TComponentRow>& righe, std::span<const TCampoPagina> campi,
                   TLarghezzaEtichetta larghezza) {
    for (const TCampoPagina& c : campi) {
        const std::string pannello = "Pnl" + std::string(c.nome);
        righe.push_back({.name = pannello,
                         .make = &CreaControllo<TPanel>,
                         .parent = std::string(c.contenitore),
                         .layout = TLayout::Row});
        // A check box shows the caption itself, so it gets no label row. The test compares the
        // factory function, so a check box made by another factory would be laid out as an
        // ordinary field.
        const bool spunta = c.crea == &CreaControllo<TCheckBox>;
        if (!spunta) {
            TComponentRow etichetta{.name = "Lbl" + std::string(c.nome),
                                    .make = &CreaControllo<TLabel>,
                                    .parent = pannello,
                                    .caption = std::string(c.didascalia)};
            if (larghezza == TLarghezzaEtichetta::Minima)
                etichetta.store = [](QWidget* w) { w->setMinimumWidth(150); };
            else
                etichetta.store = [](QWidget* w) {
                    // A wide caption raises the minimum: a size hint of 210 gives 210, one of 90
                    // gives 150. With Minima it stays 150 whatever the caption.
                    w->setMinimumWidth(std::max(150, w->sizeHint().width()));
                };
            righe.push_back(std::move(etichetta));
        }
        righe.push_back({.name = std::string(c.nome),
                         .make = c.crea,
                         .parent = pannello,
                         .caption = spunta ? std::string(c.didascalia) : std::string(),
                         .stretch = 1});
    }
}

// Without a configuration object the read functions return the given default and the write
// functions do nothing, so callers need no check.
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

// Zero stands for no date and gives year 0. The comparison is exact, so 0.5 still goes through
// DecodeDate.
int AnnoDi(double data) {
    if (data == 0) return 0;
    int a = 0, m = 0, g = 0;
    DecodeDate(data, a, m, g);
    return a;
}
