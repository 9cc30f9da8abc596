/*
 * Shifts the numbers of a range of documents: the user fills four fields, sees the effect as text,
 * and the confirmed values go to the archive. A component table builds the form and fills the
 * member pointers. Edits of the fields lead to EditS_Change, which shows what Anteprima returns,
 * and the confirm button repeats the same two tests before it calls the archive. The dialog keeps
 * no copy of the values, since the getters read the widgets at each call. Esegui runs it modally
 * and reduces the outcome to a bool.
 */
#include "archive/ModificaNumerazione.h"

#include <QPointer>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/ErrorReport.h"
#include "Support/FormBuilder.h"
#include "Support/HintBox.h"
#include "Support/Messaggi.h"
#include "archive/ArchivioDocumenti.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormModificaNumerazione;
// Children name their parent by text, and each named parent stands earlier in the table than its
// children. The Field rows store the created widget in a member of the form, so renaming a member
// means changing its row too. The three number fields have no handler here because the constructor
// connects their signals.
const TComponent<F> kComponents[] = {
    {.name = "PnlCampi", .kind = Widget<TPanel>, .layout = TLayout::Column},
    {.name = "PnlInizio", .kind = Widget<TPanel>, .parent = "PnlCampi", .layout = TLayout::Row},
    {.name = "LblNumeroInizio",
     .kind = Widget<TLabel>,
     .parent = "PnlInizio",
     .caption = "Numero inizio",
     .stretch = 1},
    {.name = "EditS_NumeroInizio", .kind = Field<&F::EditS_NumeroInizio>, .parent = "PnlInizio"},
    {.name = "PnlFine", .kind = Widget<TPanel>, .parent = "PnlCampi", .layout = TLayout::Row},
    {.name = "LblNumeroFine",
     .kind = Widget<TLabel>,
     .parent = "PnlFine",
     .caption = "Numero fine",
     .stretch = 1},
    {.name = "EditS_NumeroFine", .kind = Field<&F::EditS_NumeroFine>, .parent = "PnlFine"},
    {.name = "PnlRettifica", .kind = Widget<TPanel>, .parent = "PnlCampi", .layout = TLayout::Row},
    {.name = "LblRettifica",
     .kind = Widget<TLabel>,
     .parent = "PnlRettifica",
     .caption = "Rettifica",
     .stretch = 1},
    {.name = "EditS_Rettifica", .kind = Field<&F::EditS_Rettifica>, .parent = "PnlRettifica"},
    {.name = "PnlModificatore",
     .kind = Widget<TPanel>,
     .parent = "PnlCampi",
     .layout = TLayout::Row},
    {.name = "LblModificatore",
     .kind = Widget<TLabel>,
     .parent = "PnlModificatore",
     .caption = "Modificatore",
     .stretch = 1},
    {.name = "EditS_Modificatore",
     .kind = Field<&F::EditS_Modificatore>,
     .parent = "PnlModificatore",
     .handler = &F::EditS_Change},
    {.name = "LblResult", .kind = Field<&F::LblResult>, .stretch = 1},
    {.name = "HintBox", .kind = Field<&F::HintBox>},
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

// The preview and the error box share these two texts, so both give the same reason for a refusal.
constexpr const char* kFineInizio = "'Numero Fine' deve essere superiore a 'Numero Inizio'";
constexpr const char* kRettificaZero =
    "'Rettifica' pari a 0. Non verrà apportata alcuna  modifica alla numerazione";

void ImpostaSpin(TRxSpinEdit* spin) {
    // Without decimals the getters' cast to int loses no fraction, and the range keeps each value
    // within an int, so the cast cannot overflow.
    spin->setDecimals(0);
    spin->setRange(-2147483647.0, 2147483647.0);
}

}  // namespace

TFormModificaNumerazione::TFormModificaNumerazione(TArchivioDocumenti& archivio, QWidget* owner)
    : QDialog(owner), archivio_(archivio) {
    setObjectName("FormModificaNumerazione");
    setWindowTitle(Q("Modifica Numerazione"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Has to come before the lines below, which dereference the widget pointers that it sets.
    BuildForm(*this, kComponents, TLayout::Column);
    for (TRxSpinEdit* spin : {EditS_NumeroInizio, EditS_NumeroFine, EditS_Rettifica}) {
        ImpostaSpin(spin);
        // The lambda ignores the new value carried by the signal, because EditS_Change reads all
        // the fields again.
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { EditS_Change(); });
    }
    LblResult->setWordWrap(true);
    TStringList righe;
    righe.Add("<b>Attenzione!</b>");
    righe.Add("");
    righe.Add(
        "La modifica della numerazione deve essere eseguita con estrema cautela e solo in "
        "caso di effettiva necessità");
    righe.Add("");
    righe.Add("<i>Si consiglia vivamente di creare una copia di backup prima di procedere</i>");
    HintBox->SetLines(righe);
    BtnConferma->setDefault(true);
    resize(420, 380);
}

void TFormModificaNumerazione::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormModificaNumerazione::FormShow() {
    // Leaves the label blank when the dialog appears, so no message about untouched fields greets
    // the user; the first edit fills it.
    LblResult->setText(QString());
}

int TFormModificaNumerazione::NumeroInizio() const {
    return static_cast<int>(EditS_NumeroInizio->value());
}
int TFormModificaNumerazione::NumeroFine() const {
    return static_cast<int>(EditS_NumeroFine->value());
}
int TFormModificaNumerazione::Rettifica() const {
    return static_cast<int>(EditS_Rettifica->value());
}
std::string TFormModificaNumerazione::Modificatore() const {
    return S(EditS_Modificatore->text());
}

// Static and free of widgets: the result depends on the arguments alone. The range is tested
// before the shift, so 10 to 5 with a shift of 0 gives the message about the range.
std::string TFormModificaNumerazione::Anteprima(int i, int f, int r, const std::string& m) {
    // A range of one document (start = end) is a range.
    if (i > f) return kFineInizio;
    if (r == 0) return kRettificaZero;
    std::string testo =
        "Saranno rinumerate le fatture dalla " + IntToStr(i) + m + " alla " + IntToStr(f) + m + ".";
    // At most three examples are listed. From 10 to 14 with a shift of 5, the lines show 10 to 15,
    // 11 to 16 and 12 to 17, then "Etc..." because 14 - 10 is more than 2; from 10 to 12 all three
    // fit and "Etc..." is left out. The long long counter and differences keep the sums from
    // overflowing near the limits of int.
    for (long long k = 0; k <= 2 && k <= static_cast<long long>(f) - i; ++k)
        testo += "\nLa fattura " + IntToStr(i + k) + m + " diventerà " + IntToStr(i + k + r) + m;
    if (static_cast<long long>(f) - i > 2) testo += "\nEtc...";
    return testo;
}

void TFormModificaNumerazione::EditS_Change() {
    LblResult->setText(Q(Anteprima(NumeroInizio(), NumeroFine(), Rettifica(), Modificatore())));
}

void TFormModificaNumerazione::BtnConfermaClick() {
    try {
        const int i = NumeroInizio(), f = NumeroFine(), r = Rettifica();
        // Tests in the same order as Anteprima, so the box repeats what the preview says.
        // Returning without accept() keeps the dialog open for a correction.
        if (i > f || r == 0) {
            ShowErrorBox(i > f ? kFineInizio : kRettificaZero);
            return;
        }
        // When the archive answers false, the dialog stays open with its values. accept() is
        // reached only after true, and that is what makes Esegui report success.
        if (!archivio_.RinumeraDocumentiESalva(i, f, Modificatore(), r)) return;
        accept();
    } catch (const std::exception& e) {
        // Qt does not support exceptions that leave a slot, so they end here and the dialog stays
        // open.
        ReportCaught(e, "Problema nella rinumerazione dei documenti.", "BtnConfermaClick", 1);
    }
}

void TFormModificaNumerazione::BtnAnnullaClick() {
    reject();
}

namespace ModificaNumerazione {

TFormModificaNumerazione* Create(TArchivioDocumenti& archivio) {
    return SafeCreateForm<TFormModificaNumerazione>(archivio);
}

bool Esegui(TArchivioDocumenti& archivio) {
    // The form deletes itself on close, so it may be gone when ShowModal returns. QPointer then
    // reads as null, and deleteLater is called only on a form that still exists.
    QPointer<TFormModificaNumerazione> form = Create(archivio);
    if (!form) return false;
    const int esito = ShowModal(*form);
    if (form) form->deleteLater();
    return esito == mrOk;
}

}  // namespace ModificaNumerazione
