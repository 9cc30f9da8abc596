/*
 * Runs the small modal dialogs behind an archive's filter buttons and writes the answers into a
 * TFiltroDocumenti. For period, customer and payment the sequence is the same: clear that part of
 * the filter, stop if the button is unchecked, otherwise ask, and uncheck the button if the user
 * cancels. Each dialog builds its own controls and then calls Completa for the shared buttons,
 * while Chiedi creates, runs, reads and frees it. The e-invoice choice comes from a checkable menu
 * instead. Only the filter and the controls change here, so the caller has to rebuild the list
 * afterwards.
 */
#include "archive/FiltriArchivio.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QLayout>
#include <QMenu>
#include <QPointer>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/FormBuilder.h"
#include "Support/UserPlacement.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/db/DataSet.h"
#include "platform/ui/UiService.h"

namespace {

using B = TFormFiltroBase;
// Typed on the base class so that every dialog shares the same buttons and handlers. The stretch
// stands before them in the row and pushes them to the far end.
const TComponent<B> kPulsanti[] = {
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnConferma",
     .kind = Field<&B::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .hint = "Visualizza il riepilogo in base ai parametri selezionati",
     .handler = &B::BtnConfermaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&B::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .hint = "Chiude la finestra senza ulteriori elaborazioni",
     .handler = &B::BtnAnnullaClick},
};

// Runs the dialog; true on OK.
template <class TForm, class... TArgs>
bool Chiedi(const std::function<void(TForm&)>& prepara, const std::function<void(TForm&)>& leggi,
            TArgs&&... args) {
    // The form may be destroyed while the modal loop runs, for instance along with its owner. The
    // QPointer is then null, the read is skipped and the delete does nothing.
    QPointer<TForm> form = SafeCreateForm<TForm>(std::forward<TArgs>(args)...);
    if (!form) return false;
    // Must run before the dialog is shown, because showing it fills the controls from values set
    // here, such as AnnoProposto.
    if (prepara) prepara(*form);
    const bool ok = ShowModal(*form) == mrOk;
    // Read before the form is freed, and only on OK; after a cancel the caller's variables keep
    // their initial values.
    if (ok && form && leggi) leggi(*form);
    delete form.data();
    return ok;
}

// The position is the meaning: 0 electronic, 1 standard, 2 all. The names below, the initial tick
// and FiltraElettronica rely on this order.
constexpr const char* kVociElettronica[] = {"Fatture elettroniche", "Fatture standard",
                                            "Tutte le fatture"};
constexpr const char* kNomiElettronica[] = {"PopFatturaElettronica", "PopFatturaStandard",
                                            "PopTutteLeFatture"};

}  // namespace

// Call it last in a derived constructor: it needs the layout that the dialog's own BuildForm
// creates, and the buttons land below the controls already there.
void TFormFiltroBase::Completa() {
    // Below the dialog's own controls, in its column.
    BuildForm(*this, kPulsanti, TLayout::None);
    BtnConferma->setDefault(true);
    // The dialog keeps the size its contents ask for, and the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    auto* placement = new TFormPlacement(this);
    placement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*placement, *this);
}

void TFormFiltroBase::BtnConfermaClick() {
    done(mrOk);
}

void TFormFiltroBase::BtnAnnullaClick() {
    done(mrCancel);
}

// --- period

TFormFiltraPeriodo::TFormFiltraPeriodo(QWidget* owner) : TFormFiltroBase(owner) {
    using F = TFormFiltraPeriodo;
    static const TComponent<F> kComponents[] = {
        {.name = "GrpPeriodo",
         .kind = Field<&F::GrpPeriodo>,
         .caption = "Scelta periodo",
         .layout = TLayout::Row},
        {.name = "LblDa", .kind = Widget<TLabel>, .parent = "GrpPeriodo", .caption = "Da:"},
        {.name = "EditDataStart", .kind = Field<&F::EditDataStart>, .parent = "GrpPeriodo"},
        {.name = "LblA", .kind = Widget<TLabel>, .parent = "GrpPeriodo", .caption = "A:"},
        {.name = "EditDataStop", .kind = Field<&F::EditDataStop>, .parent = "GrpPeriodo"},
    };
    setObjectName("FormFiltraPeriodo");
    setWindowTitle(Q("Filtra per periodo"));
    BuildForm(*this, kComponents, TLayout::Column);
    Completa();
}

void TFormFiltraPeriodo::showEvent(QShowEvent* event) {
    TFormFiltroBase::showEvent(event);
    FormShow();
}

// Runs at each show and overwrites whatever the boxes held. An AnnoProposto of 2024 gives
// 01/01/2024 and 31/12/2024.
void TFormFiltraPeriodo::FormShow() {
    EditDataStart->setText(Q("01/01/" + IntToStr(AnnoProposto)));
    EditDataStop->setText(Q("31/12/" + IntToStr(AnnoProposto)));
}

// True only when both texts are dates. If the first fails the second is not even tried, so use the
// two results only on true.
bool TFormFiltraPeriodo::Periodo(TDateTime& inizio, TDateTime& fine) const {
    return TryStrToDate(S(EditDataStart->text()), inizio) &&
           TryStrToDate(S(EditDataStop->text()), fine);
}

// --- customer

TFormFiltraCliente::TFormFiltraCliente(TDataSet& clienti, QWidget* owner)
    : TFormFiltroBase(owner), clienti_(clienti) {
    using F = TFormFiltraCliente;
    static const TComponent<F> kComponents[] = {
        {.name = "GrpCliente",
         .kind = Field<&F::GrpCliente>,
         .caption = "Scelta cliente",
         .layout = TLayout::Row},
        {.name = "LblCliente",
         .kind = Widget<TLabel>,
         .parent = "GrpCliente",
         .caption = "Cliente:"},
        {.name = "EditDenominazione",
         .kind = Field<&F::EditDenominazione>,
         .parent = "GrpCliente",
         .stretch = 1},
    };
    setObjectName("FormFiltraCliente");
    setWindowTitle(Q("Filtra per cliente"));
    BuildForm(*this, kComponents, TLayout::Column);
    EditDenominazione->setEditable(true);
    // Typed text must not become an entry, since Cliente() relies on the entries being exactly
    // those FormShow added.
    EditDenominazione->setInsertPolicy(QComboBox::NoInsert);
    EditDenominazione->setMinimumWidth(280);
    Completa();
}

void TFormFiltraCliente::showEvent(QShowEvent* event) {
    TFormFiltroBase::showEvent(event);
    FormShow();
}

void TFormFiltraCliente::FormShow() {
    EditDenominazione->clear();
    // Has to be the first entry: Cliente() recognises the absence of a filter by index 0.
    EditDenominazione->addItem(Q(TUTTI_I_CLIENTI));
    if (clienti_.Active()) {
        // The table's position is the registry's; the list leaves it where it was.
        const int riga = clienti_.IsEmpty() ? 0 : clienti_.RecNo();
        clienti_.DisableControls();
        for (clienti_.First(); !clienti_.Eof(); clienti_.Next())
            EditDenominazione->addItem(Q(clienti_.FieldByName("Denominazione")->AsString()));
        if (riga > 0) clienti_.SetRecNo(riga);
        clienti_.EnableControls();
    }
    EditDenominazione->setCurrentIndex(0);
}

// Both index and text are tested because the box is editable: with index 0 still current, a typed
// "Alfa" is returned as a name. An emptied box likewise gives an empty name, not nullopt.
std::optional<std::string> TFormFiltraCliente::Cliente() const {
    // The first entry is a choice, not a name: a customer called the same sits further down.
    if (EditDenominazione->currentIndex() == 0 &&
        EditDenominazione->currentText() == EditDenominazione->itemText(0))
        return std::nullopt;
    return S(EditDenominazione->currentText());
}

// --- payment

TFormFiltraPagato::TFormFiltraPagato(QWidget* owner) : TFormFiltroBase(owner) {
    using F = TFormFiltraPagato;
    static const TComponent<F> kComponents[] = {
        {.name = "GrpPagato",
         .kind = Field<&F::GrpPagato>,
         .caption = "Scelta pagamento",
         .layout = TLayout::Row},
        {.name = "CbPagato",
         .kind = Field<&F::CbPagato>,
         .parent = "GrpPagato",
         .caption = "Pagato"},
    };
    setObjectName("FormFiltraPagato");
    setWindowTitle(Q("Filtra per pagamento"));
    BuildForm(*this, kComponents, TLayout::Column);
    // Puts the caption before the check box.
    CbPagato->setLayoutDirection(Qt::RightToLeft);
    Completa();
}

// --- the toggle rule

void FiltraPeriodo(QAbstractButton& pulsante, int anno, TFiltroDocumenti& filtro) {
    // The whole year is the fallback for an unchecked button, a cancel or an unreadable date; an
    // earlier custom period is not restored.
    filtro.AnnoIntero(anno);
    if (!pulsante.isChecked()) return;
    TDateTime inizio = 0, fine = 0;
    bool letto = false;
    const bool ok =
        Chiedi<TFormFiltraPeriodo>([anno](TFormFiltraPeriodo& f) { f.AnnoProposto = anno; },
                                   [&](TFormFiltraPeriodo& f) { letto = f.Periodo(inizio, fine); });
    // OK with a text that is not a date counts as a cancel.
    if (ok && letto) {
        filtro.DataInizio = inizio;
        filtro.DataFine = fine;
    } else {
        pulsante.setChecked(false);
    }
}

void FiltraCliente(QAbstractButton& pulsante, TDataSet& clienti, TFiltroDocumenti& filtro) {
    filtro.Cliente.reset();
    if (!pulsante.isChecked()) return;
    std::optional<std::string> scelto;
    const bool ok = Chiedi<TFormFiltraCliente>(
        nullptr, [&](TFormFiltraCliente& f) { scelto = f.Cliente(); }, clienti);
    // Confirming the first entry stores nullopt, so all customers pass.
    if (ok)
        filtro.Cliente = scelto;
    else
        pulsante.setChecked(false);
}

void FiltraPagato(QAbstractButton& pulsante, TFiltroDocumenti& filtro) {
    filtro.Pagato.reset();
    if (!pulsante.isChecked()) return;
    bool pagato = false;
    const bool ok = Chiedi<TFormFiltraPagato>(
        nullptr, [&](TFormFiltraPagato& f) { pagato = f.CbPagato->isChecked(); });
    // OK without the tick stores false, which selects the unpaid documents; paid and unpaid
    // together need an empty optional.
    if (ok)
        filtro.Pagato = pagato;
    else
        pulsante.setChecked(false);
}

void CreaMenuElettronica(QMenu& menu, std::function<void(int)> scelta) {
    // The group is exclusive by default, so choosing one entry unticks the others.
    auto* gruppo = new QActionGroup(&menu);
    for (int i = 0; i < 3; ++i) {
        auto* voce = new TMenuItem(&menu);
        voce->setObjectName(kNomiElettronica[i]);
        voce->setText(Q(kVociElettronica[i]));
        voce->setCheckable(true);
        voce->setChecked(i == 2);
        gruppo->addAction(voce);
        menu.addAction(voce);
        // The callback is copied into each connection, because the parameter is gone by the time
        // an entry is chosen. triggered does not fire on setChecked, so FiltraElettronica can move
        // the tick without calling back.
        QObject::connect(voce, &QAction::triggered, &menu, [scelta, i] { scelta(i); });
    }
}

void FiltraElettronica(QAbstractButton& pulsante, QMenu& menu, int voce, TFiltroDocumenti& filtro) {
    // Entries are matched by position, so the menu must hold only those made by
    // CreaMenuElettronica, in that order.
    const QList<QAction*> voci = menu.actions();
    for (int i = 0; i < voci.size(); ++i) voci[i]->setChecked(i == voce);
    pulsante.setChecked(voce != 2);
    // Entry 0 stores true, entry 1 stores false, and entry 2 removes the filter.
    if (voce == 2)
        filtro.Elettronica.reset();
    else
        filtro.Elettronica = voce == 0;
}
