/*
 * Lets the user pick an export mode, an operation type and a target file in a modal dialog, and
 * returns the three as one value or nothing. The constructor builds the controls from a static
 * table and wires their events, then each showing reloads the remembered folder and resets the
 * operation. The selected mode decides the extension that is added to the file name when the edit
 * is left, after the file dialog and again on confirmation. Confirming stores the folder for the
 * next run and closes the dialog only if the name passes the checks.
 */
#include "fiscal/SceltaEsportazioneSistemaTS.h"

#include <memory>

#include <QButtonGroup>
#include <QLayout>
#include <QRadioButton>

#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/FormBuilder.h"
#include "Support/Help.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

// Only the folder is kept under this key, never the file name, so each export asks for a name
// again.
constexpr const char* kSezione = "Persistence";
constexpr const char* kChiave = "PercorsoXmlSistemaTS";

// The position in this array is the mode number that Modalita returns. Entry 3 is the XLS choice
// tested in RadioSceltaClick, so reordering the texts changes what callers receive.
const char* const kModi[] = {"Esporta solo XML (non cifrato)", "Esporta XML (cifrato)",
                             "Esporta ed invia a SistemaTS", "Esporta XLS (solo totali fattura)"};
// The text before " - " is the code handed to the caller, so that separator must stay in each
// entry.
const char* const kOperazioni[] = {"I - Inserimento (Nuovo record)", "V - Variazione",
                                   "R - Rimborso", "C - Cancellazione"};

using F = TFormSceltaEsportazioneSistemaTS;
// The group box is declared empty here; the constructor fills it with one radio button per entry
// of kModi.
const TComponent<F> kComponents[] = {
    {.name = "RadioScelta",
     .kind = Field<&F::RadioScelta>,
     .caption = "Tipo di esportazione",
     .layout = TLayout::Column},
    {.name = "RigaFile", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblFilename",
     .kind = Field<&F::LblFilename>,
     .parent = "RigaFile",
     .caption = "Percorso"},
    {.name = "EditS_Filename",
     .kind = Field<&F::EditS_Filename>,
     .parent = "RigaFile",
     .stretch = 1},
    {.name = "RigaOperazione", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblTipoOperazione",
     .kind = Field<&F::LblTipoOperazione>,
     .parent = "RigaOperazione",
     .caption = "Tipo operazione"},
    {.name = "EditKS_TipoOperazione",
     .kind = Field<&F::EditKS_TipoOperazione>,
     .parent = "RigaOperazione",
     .stretch = 1},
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

TFormSceltaEsportazioneSistemaTS::TFormSceltaEsportazioneSistemaTS(QWidget* owner)
    : TModalForm(owner) {
    setObjectName("FormSceltaEsportazioneSistemaTS");
    setWindowTitle(Q("Scelta esportazione SistemaTS"));
    BuildForm(*this, kComponents, TLayout::Column);
    Voci = new QButtonGroup(this);
    // The bound must match the size of kModi, and the index doubles as the button id.
    for (int i = 0; i < 4; ++i) {
        auto* voce = new QRadioButton(Q(kModi[i]), RadioScelta);
        voce->setObjectName(Q("RadioScelta" + IntToStr(i)));
        RadioScelta->layout()->addWidget(voce);
        Voci->addButton(voce, i);
    }
    // idClicked fires on user clicks only, not on setChecked, which is why ImpostaModalita calls
    // the handler itself.
    connect(Voci, &QButtonGroup::idClicked, this, [this] { RadioSceltaClick(); });
    for (const char* o : kOperazioni) EditKS_TipoOperazione->addItem(Q(o));
    // The text has to come from the list, because TipoOperazione cuts the code out of it.
    EditKS_TipoOperazione->setEditable(false);
    EditS_Filename->DialogoSalva = true;
    EditS_Filename->Filter = "File XML (*.xml)|*.XML|Tutti i file (*.*)|*.*";
    EditS_Filename->DefaultExt = "xml";
    EditS_Filename->AfterDialog = [this] { EditS_FilenameAfterDialog(); };
    connect(EditS_Filename, &QLineEdit::editingFinished, this, [this] { EditS_FilenameExit(); });
    EditS_Filename->setMinimumWidth(360);
    BtnConferma->setDefault(true);
    // No mode is selected at the start, so confirmation stays disabled until RadioSceltaClick sees
    // one.
    BtnConferma->setEnabled(false);
    InstallFormHelpKey(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TFormSceltaEsportazioneSistemaTS::~TFormSceltaEsportazioneSistemaTS() {
    // The edit loses the focus while the dialog goes: no completion on a half-gone form.
    EditS_Filename->disconnect(this);
}

TFormSceltaEsportazioneSistemaTS* TFormSceltaEsportazioneSistemaTS::Create(QWidget* owner) {
    return SafeCreateForm<TFormSceltaEsportazioneSistemaTS>(owner);
}

// Runs on every show, so a path or operation set beforehand is overwritten, while a mode set
// through ImpostaModalita survives.
void TFormSceltaEsportazioneSistemaTS::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    FormShow();
}

void TFormSceltaEsportazioneSistemaTS::FormShow() {
    EditKS_TipoOperazione->setCurrentIndex(0);
    TConfigurazione* cfg = GetConfigurazione();
    EditS_Filename->SetFileName(cfg ? cfg->ReadString(kSezione, kChiave, "") : std::string());
}

int TFormSceltaEsportazioneSistemaTS::Modalita() const {
    return Voci->checkedId();
}

// An unknown number finds no button and leaves the selection as it was; the refresh then follows
// whatever is checked.
void TFormSceltaEsportazioneSistemaTS::ImpostaModalita(int modo) {
    if (QAbstractButton* b = Voci->button(modo)) b->setChecked(true);
    RadioSceltaClick();
}

// For "V - Variazione" the separator is found at position 1, giving "V". A text without it is
// returned whole.
std::string TFormSceltaEsportazioneSistemaTS::TipoOperazione() const {
    const std::string testo = S(EditKS_TipoOperazione->currentText());
    const std::size_t trattino = testo.find(" - ");
    return trattino == std::string::npos ? testo : testo.substr(0, trattino);
}

std::string TFormSceltaEsportazioneSistemaTS::FileName() const {
    return EditS_Filename->FileName();
}

// With nothing checked the mode is -1: the button stays disabled and the XML settings apply.
void TFormSceltaEsportazioneSistemaTS::RadioSceltaClick() {
    const int modo = Modalita();
    BtnConferma->setEnabled(modo >= 0);
    if (modo == 3) {
        EditS_Filename->Filter = "File XLS (*.xls)|*.XLS|Tutti i file (*.*)|*.*";
        EditS_Filename->DefaultExt = "xls";
        EstensionePredefinita = ".xls";
    } else {
        EditS_Filename->Filter = "File XML (*.xml)|*.xml|Tutti i file (*.*)|*.*";
        EditS_Filename->DefaultExt = "xml";
        EstensionePredefinita = ".xml";
    }
}

void TFormSceltaEsportazioneSistemaTS::EditS_FilenameAfterDialog() {
    CompletaNomeFile();
}

void TFormSceltaEsportazioneSistemaTS::EditS_FilenameExit() {
    CompletaNomeFile();
}

// Running this repeatedly is harmless: in XML mode "spese" becomes "spese.xml", and the next call
// finds the extension and adds nothing.
void TFormSceltaEsportazioneSistemaTS::CompletaNomeFile() {
    std::string testo = EditS_Filename->FileName();
    if (testo.empty() || testo.back() == '\\' || testo.back() == '/') return;
    // The length test keeps a lone quote mark from counting as both the opening and the closing
    // one.
    if (testo.size() >= 2 && testo.front() == '"' && testo.back() == '"')
        testo = AnsiDequotedStr(testo, '"');
    // Only a name that already ends with the extension keeps its end: "spese.xml.bak" gets one.
    if (!EndsText(EstensionePredefinita, testo)) testo += EstensionePredefinita;
    EditS_Filename->SetFileName(testo);
}

bool TFormSceltaEsportazioneSistemaTS::VerificaDati() {
    const std::string testo = EditS_Filename->FileName();
    // This test must come first, since back() on an empty string is undefined.
    if (testo.empty()) {
        MsgErrorParams("MsgErr.CampoObbligatorio", "Il campo '{0}' è obbligatorio.",
                       TMessageParams{"Percorso"});
        return false;
    }
    if (testo.back() == '\\' || testo.back() == '/') {
        MsgError("MsgErr.PercorsoMancante",
                 "E' necessario indicare un percorso di esportazione del file");
        return false;
    }
    return true;
}

void TFormSceltaEsportazioneSistemaTS::BtnConfermaClick() {
    CompletaNomeFile();
    if (!VerificaDati()) return;
    // Reached only with an accepted name, so cancelling or a refused name leaves the remembered
    // folder unchanged. Without a configuration the export still goes ahead.
    if (TConfigurazione* cfg = GetConfigurazione())
        cfg->WriteString(kSezione, kChiave, ExtractFilePath(FileName()));
    done(QDialog::Accepted);
}

void TFormSceltaEsportazioneSistemaTS::BtnAnnullaClick() {
    done(QDialog::Rejected);
}

std::optional<TSceltaEsportazioneTS> ScegliEsportazioneSistemaTS(QWidget* owner) {
    std::unique_ptr<TFormSceltaEsportazioneSistemaTS> form(
        TFormSceltaEsportazioneSistemaTS::Create(owner));
    // The results are read while the form is alive; the unique_ptr destroys it on return, also
    // when the dialog was cancelled.
    if (!form || ShowModal(*form) != QDialog::Accepted || form->Modalita() < 0) return {};
    return TSceltaEsportazioneTS{form->Modalita(), form->TipoOperazione(), form->FileName()};
}
