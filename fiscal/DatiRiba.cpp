/*
 * Asks the user for the data of a Ri.Ba. file: the creation date, the name of the medium and the
 * optional stamp duty authorisation. ChiediDatiRiba runs the whole exchange: it creates the
 * dialog, fills it through FormShow, shows it, reads it through DatiRiba and deletes it. DatiRiba
 * also serves as the check behind the confirm button, so the dialog closes with mrOk only when
 * both dates can be read. The authorisation is kept in the settings on confirmation and proposed
 * again next time.
 */
#include "fiscal/DatiRiba.h"

#include <cmath>

#include <QCloseEvent>
#include <QEvent>
#include <QPointer>

#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

// FormShow reads from this section what ChiediDatiRiba writes to it; the key names have to match
// in both places, or the values are not proposed again.
constexpr const char* kSezione = "Riba";
// Builds the proposed medium name and also tells a proposed name from one the user typed, so both
// uses must keep the same text.
constexpr const char* kProposta = "INVIO DEL ";

using F = TFormDatiRiba;
// Containers stand above the rows that name them as parent. The constructor uses the members bound
// with Field right after BuildForm, so each control it touches needs its row here.
const TComponent<F> kComponenti[] = {
    {.name = "GrpCreazione",
     .kind = Field<&F::GrpCreazione>,
     .caption = "Dati creazione",
     .layout = TLayout::Column},
    {.name = "PnlNomeSupporto",
     .kind = Widget<QWidget>,
     .parent = "GrpCreazione",
     .layout = TLayout::Row},
    {.name = "LblNomeSupporto",
     .kind = Widget<TLabel>,
     .parent = "PnlNomeSupporto",
     .caption = "Nome supporto",
     .stretch = 1},
    {.name = "EditS_NomeSupporto",
     .kind = Field<&F::EditS_NomeSupporto>,
     .parent = "PnlNomeSupporto",
     .stretch = 2},
    {.name = "PnlDataCreazione",
     .kind = Widget<QWidget>,
     .parent = "GrpCreazione",
     .layout = TLayout::Row},
    {.name = "LblDataCreazione",
     .kind = Widget<TLabel>,
     .parent = "PnlDataCreazione",
     .caption = "Data creazione",
     .stretch = 1},
    {.name = "EditS_DataCreazione",
     .kind = Field<&F::EditS_DataCreazione>,
     .parent = "PnlDataCreazione",
     .stretch = 2},
    {.name = "GrpBollo",
     .kind = Field<&F::GrpBollo>,
     .caption = "Bollo virtuale (facoltativo)",
     .layout = TLayout::Column},
    {.name = "PnlAutorizzazione",
     .kind = Widget<QWidget>,
     .parent = "GrpBollo",
     .layout = TLayout::Row},
    {.name = "LblNumeroAutorizzazione",
     .kind = Widget<TLabel>,
     .parent = "PnlAutorizzazione",
     .caption = "Autorizzazione",
     .stretch = 1},
    {.name = "EditS_NumeroAutorizzazione",
     .kind = Field<&F::EditS_NumeroAutorizzazione>,
     .parent = "PnlAutorizzazione",
     .stretch = 2},
    {.name = "PnlDataAutorizzazione",
     .kind = Widget<QWidget>,
     .parent = "GrpBollo",
     .layout = TLayout::Row},
    {.name = "LblDataAutorizzazione",
     .kind = Widget<TLabel>,
     .parent = "PnlDataAutorizzazione",
     .caption = "Data autorizzazione",
     .stretch = 1},
    {.name = "EditS_DataAutorizzazione",
     .kind = Field<&F::EditS_DataAutorizzazione>,
     .parent = "PnlDataAutorizzazione",
     .stretch = 2},
    {.name = "PnlProvinciaFinanza",
     .kind = Widget<QWidget>,
     .parent = "GrpBollo",
     .layout = TLayout::Row},
    {.name = "LblProvinciaFinanza",
     .kind = Widget<TLabel>,
     .parent = "PnlProvinciaFinanza",
     .caption = "Provincia intendenza finanza",
     .stretch = 1},
    {.name = "EditS_ProvinciaFinanza",
     .kind = Field<&F::EditS_ProvinciaFinanza>,
     .parent = "PnlProvinciaFinanza",
     .stretch = 2},
    {.name = "Chk_SalvaInTabella",
     .kind = Field<&F::Chk_SalvaInTabella>,
     .caption = "Salva in tabella riba"},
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

// The date an edit shows; false when its text is neither empty nor a date.
bool LeggiData(const TDateEdit* edit, TDateTime& data) {
    const std::string testo = Trim(S(edit->text()));
    // Empty text leaves the date at 0 and still counts as readable; a caller that needs a real
    // date has to test for 0 itself.
    data = 0;
    return testo.empty() || TryStrToDate(testo, data);
}

std::string Proposta(TDateTime data) {
    return kProposta + DateToStr(data);
}

}  // namespace

TFormDatiRiba::TFormDatiRiba(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormDatiRiba");
    setWindowTitle(Q("Generazione Ri.Ba."));
    // Fixed dialog border, centred over the program.
    setSizeGripEnabled(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Creates the controls, so every line below that sets one up has to follow it.
    BuildForm(*this, kComponenti, TLayout::Column);
    // The proposal's fixed part takes 10 characters, which leaves exactly 10 for the date.
    EditS_NomeSupporto->setMaxLength(20);
    EditS_ProvinciaFinanza->setMaxLength(15);
    EditS_NumeroAutorizzazione->setDecimals(0);
    // The upper limit is the largest 32-bit int, because DatiRiba casts the value to int.
    EditS_NumeroAutorizzazione->setRange(0, 2147483647.0);
    EditS_NumeroAutorizzazione->setAlignment(Qt::AlignRight);
    Chk_SalvaInTabella->setChecked(false);
    BtnConferma->setDefault(true);
    // Leaving the date edit renames a proposed medium name; Return in it does the same.
    EditS_DataCreazione->installEventFilter(this);
    // Leaving the edit can reach the handler twice, through the event filter and through this
    // signal; the second call only sets the same name again.
    connect(EditS_DataCreazione, &QLineEdit::editingFinished, this,
            [this] { EditS_DataCreazioneExit(); });
    FormCreate();
    // Measured last, when all controls are there: as tall as the content needs and at least 380
    // pixels wide.
    setFixedSize(sizeHint().expandedTo(QSize(380, 0)));
}

void TFormDatiRiba::FormCreate() {
    // The button pictures come by the form builder's one rule.
}

void TFormDatiRiba::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    // ChiediDatiRiba has already filled the dialog by the time it is shown, so the flag prevents a
    // second fill; a dialog shown directly is filled here.
    if (!mostrata_) FormShow();
}

void TFormDatiRiba::closeEvent(QCloseEvent* event) {
    FormClose();
    TModalForm::closeEvent(event);
}

bool TFormDatiRiba::eventFilter(QObject* watched, QEvent* event) {
    // Only watches: the event still goes on to the base class and the edit handles the loss of
    // focus as usual.
    if (watched == EditS_DataCreazione && event->type() == QEvent::FocusOut)
        EditS_DataCreazioneExit();
    return TModalForm::eventFilter(watched, event);
}

void TFormDatiRiba::FormShow() {
    mostrata_ = true;
    // Today's date has to be in place before the next call, which builds the medium name from it.
    EditS_DataCreazione->setText(Q(DateToStr(Now())));
    EditS_DataCreazioneExit();
    // Without a settings store the authorisation fields start empty and the number at 0.
    TConfigurazione* c = GetConfigurazione();
    EditS_ProvinciaFinanza->setText(c ? Q(c->ReadString(kSezione, "ProvinciaFinanza", "")) : "");
    const TDateTime data = c ? c->ReadDate(kSezione, "DataAutorizzazioneFinanza", 0) : 0;
    // A stored 0 means no date and leaves the edit empty; truncating ignores a time of day.
    EditS_DataAutorizzazione->setText(std::trunc(data) == 0 ? QString() : Q(DateToStr(data)));
    EditS_NumeroAutorizzazione->setValue(
        c ? c->ReadInteger(kSezione, "NumeroAutorizzazioneFinanza", 0) : 0);
}

void TFormDatiRiba::FormClose() {
    // Only hidden: the caller reads the controls and frees the dialog.
}

void TFormDatiRiba::EditS_DataCreazioneExit() {
    const std::string nome = S(EditS_NomeSupporto->text());
    // Only an empty name or one that starts with the proposal's text is replaced, so a name such
    // as "MARZO" survives a change of date. A typed name that starts the same way counts as
    // proposed.
    if (!nome.empty() && nome.rfind(kProposta, 0) != 0) return;
    TDateTime data = 0;
    // An empty or unreadable date leaves the name as it is and shows no message; DatiRiba reports
    // unreadable dates on confirmation.
    if (!LeggiData(EditS_DataCreazione, data) || std::trunc(data) == 0) return;
    EditS_NomeSupporto->setText(Q(Proposta(data)));
}

// Runs twice on a confirmed dialog, first as the button's check and then for the result, so it
// only reads the controls. The first unreadable date shows its message and gives null; an empty
// one passes as 0. The caller owns the object.
std::unique_ptr<TDatiRibaCBI> TFormDatiRiba::DatiRiba() {
    TDateTime creazione = 0, autorizzazione = 0;
    if (!LeggiData(EditS_DataCreazione, creazione)) {
        MsgErrorTitled("MsgErr.RibaDataCreazione", "La data di creazione non è una data valida.",
                       "Operazione non eseguita");
        return nullptr;
    }
    if (!LeggiData(EditS_DataAutorizzazione, autorizzazione)) {
        MsgErrorTitled("MsgErr.RibaDataAutorizzazione",
                       "La data dell'autorizzazione non è una data valida.",
                       "Operazione non eseguita");
        return nullptr;
    }
    auto dati = std::make_unique<TDatiRibaCBI>(
        S(EditS_ProvinciaFinanza->text()),
        static_cast<int>(std::trunc(EditS_NumeroAutorizzazione->value())), autorizzazione);
    dati->DataCreazione = creazione;
    const std::string nome = S(EditS_NomeSupporto->text());
    // A name the user cleared falls back to the proposal for the creation date, as the field
    // itself would show it.
    dati->NomeSupporto = nome.empty() ? Proposta(creazione) : nome;
    dati->Memorizza = Chk_SalvaInTabella->isChecked();
    return dati;
}

void TFormDatiRiba::BtnConfermaClick() {
    // A date that cannot be read would go into the file as blanks: the dialog stays open.
    if (!DatiRiba()) return;
    // Reached only when both dates could be read. The object built for the check is dropped, and
    // ChiediDatiRiba builds its own after the dialog closes.
    done(mrOk);
}

// Skips the check, so an unreadable date does not keep the user from leaving.
void TFormDatiRiba::BtnAnnullaClick() {
    done(mrCancel);
}

namespace DatiRiba {

TFormDatiRiba* Create() {
    return SafeCreateForm<TFormDatiRiba>();
}

// Gives null when the user cancels or the dialog cannot be created, and otherwise hands the data
// to the caller.
std::unique_ptr<TDatiRibaCBI> ChiediDatiRiba() {
    // The guarded pointer turns null if the dialog is destroyed while it runs; the test after
    // ShowModal and the delete at the end both rely on that.
    QPointer<TFormDatiRiba> form = Create();
    if (!form) return nullptr;
    std::unique_ptr<TDatiRibaCBI> dati;
    // Filled before it runs, so that a run without a screen proposes the same data.
    form->FormShow();
    if (ShowModal(*form) == mrOk && form) {
        dati = form->DatiRiba();
        if (dati) {
            // Only the three authorisation values are remembered, and only after a confirmation.
            // The medium name, creation date and tick box start afresh each time.
            if (TConfigurazione* c = GetConfigurazione()) {
                c->WriteString(kSezione, "ProvinciaFinanza", dati->ProvinciaFinanza);
                c->WriteDate(kSezione, "DataAutorizzazioneFinanza", dati->DataAutorizzazione);
                c->WriteInteger(kSezione, "NumeroAutorizzazioneFinanza",
                                dati->NumeroAutorizzazione);
            }
        }
    }
    // Comes after the data has been read, because the controls go with the dialog; if it is
    // already gone, deleting null does nothing.
    delete form.data();
    return dati;
}

}  // namespace DatiRiba
