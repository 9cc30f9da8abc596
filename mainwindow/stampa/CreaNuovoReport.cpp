/*
 * A modal window that makes a new print style by copying the template of an existing one.
 * ChiediNuovoFormato stores the type, refills the list of base styles and runs the window; the
 * confirm handler checks the entries, copies the file and leaves the name in nomeCreato_, which
 * goes back to the caller. An empty result means that no style is to be opened. The controls and
 * their handlers are tied together by a table.
 */
#include "mainwindow/stampa/CreaNuovoReport.h"

#include <fcntl.h>
#include <stdio.h>

#include <QSignalBlocker>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "Support/Suggerimenti.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormCreaNuovoReport;
// Entries follow the order on screen. Those with PnlPulsanti as parent go into the button row,
// where the stretch keeps the help button apart from Conferma and Annulla.
const TComponent<F> kComponents[] = {
    {.name = "LblFormatoFatture", .kind = Field<&F::LblFormatoFatture>, .caption = "Formato base"},
    {.name = "EditFormatoFatture",
     .kind = Field<&F::EditFormatoFatture>,
     .hint = "Il formato da cui copiare il nuovo"},
    {.name = "LblNomeFormato", .kind = Field<&F::LblNomeFormato>, .caption = "Nome nuovo formato"},
    {.name = "EditNomeFormato",
     .kind = Field<&F::EditNomeFormato>,
     .hint = "Il nome con cui il nuovo formato compare nell'elenco",
     .handler = &F::EditNomeFormatoChange},
    {.kind = Stretch},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "BtnFastHint",
     .kind = Field<&F::BtnFastHint>,
     .parent = "PnlPulsanti",
     .caption = "?",
     .hint = "Suggerimenti",
     .handler = &F::BtnFastHintClick},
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

// True only when the copy was made under the new name. The bytes go to a temporary file beside the
// target and are then renamed, so the target never appears half written; an existing target is
// left untouched.
bool CopiaSenzaSovrascrivere(const std::string& sorgente, const std::string& destinazione) {
    if (FileExists(destinazione) || !FileExists(sorgente)) return false;
    std::string byte;
    try {
        byte = ReadFileBytes(sorgente);
    } catch (const std::exception&) {
        return false;
    }
    FileLayer& file = CurrentFileLayer();
    // In the target's own folder, since a rename cannot cross file systems: "Blu.frf" is written
    // as "Blu.frf.~nuovo".
    const std::string temporaneo = destinazione + ".~nuovo";
    std::string errore;
    // Clears what an interrupted copy may have left under this name.
    file.Remove(temporaneo);
    if (!file.WriteNew(temporaneo, byte, errore)) {
        file.Remove(temporaneo);
        return false;
    }
    // The rename refuses a target that appeared meanwhile.
    const bool ok = ::renameat2(AT_FDCWD, temporaneo.c_str(), AT_FDCWD, destinazione.c_str(),
                                RENAME_NOREPLACE) == 0;
    // Also reached when the file system does not support RENAME_NOREPLACE: the call fails and no
    // style is made.
    if (!ok) file.Remove(temporaneo);
    return ok;
}

TFormCreaNuovoReport::TFormCreaNuovoReport(TFormatiStampa formati, QWidget* owner)
    : TModalForm(owner), formati_(std::move(formati)) {
    setObjectName("FormCreaNuovoReport");
    setWindowTitle(Q("Crea nuovo formato"));
    // Creates the controls and fills the member pointers, so it must come before the lines that
    // use the buttons.
    BuildForm(*this, kComponents, TLayout::Column);
    BtnConferma->setDefault(true);
    BtnFastHint->setFixedWidth(28);
    setMinimumWidth(320);
}

void TFormCreaNuovoReport::BtnFastHintClick() {
    ::BtnFastHintClick(this, BtnFastHint);
}

TFormCreaNuovoReport* TFormCreaNuovoReport::Create(TFormatiStampa formati, QWidget* owner) {
    return SafeCreateForm<TFormCreaNuovoReport>(std::move(formati), owner);
}

std::string TFormCreaNuovoReport::ChiediNuovoFormato(const std::string& tipo) {
    tipo_ = tipo;
    // Cleared so that a cancelled run cannot return the name of an earlier one.
    nomeCreato_.clear();
    FormShow();
    if (ShowModal(*this) != mrOk) return {};
    return nomeCreato_;
}

void TFormCreaNuovoReport::FormShow() {
    EditFormatoFatture->clear();
    for (const std::string& stile : formati_.ElencoFormatiStampa(tipo_))
        EditFormatoFatture->addItem(Q(stile));
    // Qt selects the first item added to an empty combo box; undoing that makes the user choose a
    // base, which VerificaDati insists on.
    EditFormatoFatture->setCurrentIndex(-1);
}

void TFormCreaNuovoReport::EditNomeFormatoChange() {
    const std::string nome = S(EditNomeFormato->text());
    // Returning here leaves a valid name alone; setText on each keystroke would send the cursor to
    // the end.
    if (HasInvalidFileChars(nome) == 0) return;
    const std::string pulito = CleanFileName(nome);
    // Without the blocker setText would signal a change and call this handler again.
    const QSignalBlocker blocco(EditNomeFormato);
    EditNomeFormato->setText(Q(pulito));
}

bool TFormCreaNuovoReport::VerificaDati() {
    if (EditFormatoFatture->currentIndex() < 0) {
        MsgErrorTitled("MsgErr.SelectBaseFormat", "Selezionare un formato base", "Errore");
        return false;
    }
    const std::string nome = Trim(S(EditNomeFormato->text()));
    if (nome.empty()) {
        MsgErrorTitled("MsgErr.NameFormat", "Indicare un nome per il nuovo formato", "Errore");
        return false;
    }
    // A dot would make the type's style list read another name back from the file.
    if (!StileValido(nome)) {
        MsgErrorTitled("MsgErr.InvalidFormatName",
                       "Il nome del formato non può contenere il punto né essere \"" +
                           std::string(StilePredefinito) + "\" o \"" + VoceCreaNuovo + "\".",
                       "Errore");
        return false;
    }
    return true;
}

void TFormCreaNuovoReport::BtnConfermaClick() {
    nomeCreato_.clear();
    if (!VerificaDati()) return;
    // Trimmed as in VerificaDati, so the name checked, the file's name and the name returned
    // agree: " Blu " becomes "Blu".
    const std::string nome = Trim(S(EditNomeFormato->text()));
    const std::string base = S(EditFormatoFatture->currentText());
    const std::string destinazione = formati_.FileFormatoStampa(nome, tipo_);
    if (!CopiaSenzaSovrascrivere(formati_.FileFormatoStampa(base, tipo_), destinazione)) {
        MsgError("MsgErr.CantCreateFormat", "Non è stato possibile creare il formato indicato");
        // An existing style of that name opens as it is; with none there is nothing to open.
        if (!FileExists(destinazione)) {
            // Closes with nomeCreato_ still empty, so the caller opens nothing.
            done(mrCancel);
            return;
        }
    }
    // Set only here, just before mrOk, for a new copy and for an existing style alike.
    nomeCreato_ = nome;
    done(mrOk);
}

void TFormCreaNuovoReport::BtnAnnullaClick() {
    done(mrCancel);
}
