/*
 * Asks for a name and a description and stores the current document as a reusable model. A
 * component table builds the dialog, and the confirm handler checks in order: the name first, then
 * a replacement question if that model exists, then the save. The modal result is mrOk after a
 * successful save and mrCancel from the cancel button.
 */
#include "documents/wizard/NuovoModello.h"

#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "documents/ModelliDocumento.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiRequests.h"

namespace {

using F = TFormNuovoModello;
const TComponent<F> kComponenti[] = {
    {.name = "LblNome", .kind = Widget<TLabel>, .caption = "Nome"},
    {.name = "EditNome", .kind = Field<&F::EditNome>},
    {.name = "LblDescrizione", .kind = Widget<TLabel>, .caption = "Descrizione"},
    {.name = "EditDescrizione", .kind = Field<&F::EditDescrizione>, .stretch = 1},
    {.name = "PnlPulsanti", .kind = Widget<TPanel>, .layout = TLayout::Row},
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

TFormNuovoModello::TFormNuovoModello(TDC& dc, QWidget* owner) : TModalForm(owner), dc_(dc) {
    setObjectName("FormNuovoModello");
    setWindowTitle(Q("Nuovo Modello"));
    // BuildForm fills the control fields bound in the table, so BtnConferma cannot be used before
    // this call.
    BuildForm(*this, kComponenti, TLayout::Column);
    BtnConferma->setDefault(true);
    resize(420, 300);
}

void TFormNuovoModello::BtnConfermaClick() {
    const std::string nome = S(EditNome->text());
    if (Trim(nome).empty() || NomeModelloValido(nome).empty()) {
        if (Trim(nome).empty())
            MsgErrorTitled("MsgErr.EmptyModelName", "Indicare il nome del modello.",
                           "Nome mancante");
        EditNome->setFocus();
        return;
    }
    // The question is asked only when EsisteModello finds the name; a new name goes straight to
    // the save.
    if (EsisteModello(nome) &&
        MsgQuestionTitled("MsgQst.ReplaceModel",
                          "Esiste già un modello con questo nome.\nSostituirlo con il documento "
                          "corrente?",
                          "Sostituire il modello?") != IDYES) {
        EditNome->setFocus();
        return;
    }
    // A failed save returns before done, so the dialog stays open with the typed text still in
    // place.
    if (!SalvaModello(dc_, nome, S(EditDescrizione->toPlainText()))) return;
    done(mrOk);
}

void TFormNuovoModello::BtnAnnullaClick() {
    done(mrCancel);
}

TFormNuovoModello* NuovoModello::Create(TDC& dc) {
    return SafeCreateForm<TFormNuovoModello>(dc);
}
