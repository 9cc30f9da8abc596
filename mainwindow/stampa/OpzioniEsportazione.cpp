/*
 * Builds the export option dialogs and turns a confirmed one into an options record. The base form
 * lays out the shared controls from a component table; the HTML and XLS forms append their own
 * controls to the same group once the base constructor has finished. MostraOpzioni drives the
 * whole exchange: it restores the defaults, runs the dialog, then has the virtual CreaOpzioni make
 * a record and LeggiOpzioni fill it. Each override of LeggiOpzioni and ImpostaDefault calls the
 * base one first, so a derived dialog adds to the shared settings or overrides them.
 */
#include "mainwindow/stampa/OpzioniEsportazione.h"

#include <QFontDialog>
#include <QLayout>
#include <QLocale>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/FormBuilder.h"
#include "platform/base/Codec.h"
#include "platform/report/ReportText.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormExportOptions;
// The form's layout as data: an entry names its parent by string, and one bound with Field<> is
// tied to the member of the form that the rest of the code uses. Renaming a parent means changing
// the entries that refer to it as well.
const TComponent<F> kComponents[] = {
    {.name = "GrpOpzioni",
     .kind = Field<&F::GrpOpzioni>,
     .caption = "Opzioni",
     .layout = TLayout::Column},
    {.name = "LblScalaX",
     .kind = Field<&F::LblScalaX>,
     .parent = "GrpOpzioni",
     .caption = "Scala X"},
    {.name = "EditScalaX",
     .kind = Field<&F::EditScalaX>,
     .parent = "GrpOpzioni",
     .hint = "Fattore di scala orizzontale (1 = dimensione originale)"},
    {.name = "LblScalaY",
     .kind = Field<&F::LblScalaY>,
     .parent = "GrpOpzioni",
     .caption = "Scala Y"},
    {.name = "EditScalaY",
     .kind = Field<&F::EditScalaY>,
     .parent = "GrpOpzioni",
     .hint = "Fattore di scala verticale (1 = dimensione originale)"},
    {.name = "ChkEsportaImmagini",
     .kind = Field<&F::ChkEsportaImmagini>,
     .parent = "GrpOpzioni",
     .caption = "Esporta immagini"},
    {.name = "ChkEliminaRigheVuote",
     .kind = Field<&F::ChkEliminaRigheVuote>,
     .parent = "GrpOpzioni",
     .caption = "Elimina righe vuote"},
    {.name = "LblElementiEsportazione",
     .kind = Field<&F::LblElementiEsportazione>,
     .parent = "GrpOpzioni",
     .caption = "Esporta:"},
    {.name = "EditElementiEsportazione",
     .kind = Field<&F::EditElementiEsportazione>,
     .parent = "GrpOpzioni",
     .hint = "Le parti del documento da esportare"},
    {.kind = Stretch},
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

// The bands "Tutti i dettagli e titoli" exports: the data levels with their headers and
// footers, and the groups.
constexpr TfrBandType kDettagliETitoli[] = {
    TfrBandType::MasterHeader,    TfrBandType::MasterData,    TfrBandType::MasterFooter,
    TfrBandType::DetailHeader,    TfrBandType::DetailData,    TfrBandType::DetailFooter,
    TfrBandType::SubDetailHeader, TfrBandType::SubDetailData, TfrBandType::SubDetailFooter,
    TfrBandType::GroupHeader,     TfrBandType::GroupFooter};
constexpr TfrBandType kDettagliSenzaTitoli[] = {TfrBandType::MasterHeader, TfrBandType::MasterData,
                                                TfrBandType::MasterFooter};

// Limits and look shared by both scale editors. The range starts at 0.01, so a scale of zero or
// below cannot be chosen, and that minimum needs the two decimals set here to be shown.
void Scala(TRxSpinEdit* edit) {
    edit->setDecimals(2);
    edit->setRange(0.01, 100);
    edit->setSingleStep(0.1);
    // The program's numbers are written with the decimal comma.
    edit->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    edit->setValue(1);
}

// A check box of a derived dialog, added at the end of the options group.
TCheckBox* Casella(TGroupBox* gruppo, const char* nome, const char* caption) {
    // The group must already have its layout, which BuildForm makes in the base constructor, so
    // this works only from a derived constructor's body or later.
    auto* casella = MakeControl<TCheckBox>(gruppo, nome, caption);
    gruppo->layout()->addWidget(casella);
    return casella;
}

}  // namespace

TFormExportOptions::TFormExportOptions(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormExportOptions");
    setWindowTitle(Q("Opzioni esportazione"));
    // Creates the controls, so it has to come before the lines below that use the members.
    BuildForm(*this, kComponents, TLayout::Column);
    Scala(EditScalaX);
    Scala(EditScalaY);
    // The entries are added in the order of TElementi, because LeggiOpzioni reads the choice back
    // by index: a new entry in the middle would shift the meaning of the ones after it.
    for (const char* voce :
         {"Tutti gli elementi", "Tutti i dettagli e titoli", "Tutti i dettagli, senza titoli"})
        EditElementiEsportazione->addItem(Q(voce));
    // During construction a virtual call stays in this class, so a derived form's own defaults are
    // not applied here; each derived constructor calls ImpostaDefault again once its controls
    // exist.
    ImpostaDefault();
    BtnConferma->setDefault(true);
}

// Works on any of the dialogs through the virtual methods and does not delete the one it is given.
// A scale of 0.5 left from an earlier showing is back to 1 before the user sees the dialog.
std::unique_ptr<TfrExportOptions> TFormExportOptions::MostraOpzioni(TFormExportOptions* dialogo) {
    if (!dialogo) return nullptr;
    dialogo->ImpostaDefault();
    if (ShowModal(*dialogo) != mrOk) return nullptr;
    // The record is made only after a confirmation, and its dynamic type is the one the derived
    // LeggiOpzioni looks for.
    std::unique_ptr<TfrExportOptions> opzioni = dialogo->CreaOpzioni();
    dialogo->LeggiOpzioni(*opzioni);
    return opzioni;
}

std::unique_ptr<TfrExportOptions> TFormExportOptions::CreaOpzioni() const {
    return std::make_unique<TfrExportOptions>();
}

// Expects a new record: the band lists are inserted into the set, so bands already there would
// stay in it.
void TFormExportOptions::LeggiOpzioni(TfrExportOptions& opzioni) const {
    opzioni.removeEmptyLines = ChkEliminaRigheVuote->isChecked();
    opzioni.exportPictures = ChkEsportaImmagini->isChecked();
    opzioni.scaleX = EditScalaX->value();
    opzioni.scaleY = EditScalaY->value();
    // The index follows TElementi. Entry 1, for example, sets onlyListedBands and inserts the
    // eleven kinds of kDettagliETitoli, while entry 0 clears the flag and leaves the set as it
    // was. No selection (index -1) also takes the default branch and exports every band.
    switch (EditElementiEsportazione->currentIndex()) {
        case DettagliETitoli:
            opzioni.onlyListedBands = true;
            opzioni.bands.insert(std::begin(kDettagliETitoli), std::end(kDettagliETitoli));
            break;
        case DettagliSenzaTitoli:
            opzioni.onlyListedBands = true;
            opzioni.bands.insert(std::begin(kDettagliSenzaTitoli), std::end(kDettagliSenzaTitoli));
            break;
        default:
            opzioni.onlyListedBands = false;
            break;
    }
}

void TFormExportOptions::ImpostaDefault() {
    EditScalaX->setValue(1);
    EditScalaY->setValue(1);
    EditElementiEsportazione->setCurrentIndex(TuttiGliElementi);
    // A disabled box is skipped, so whoever disabled it decides whether it is checked.
    if (ChkEsportaImmagini->isEnabled()) ChkEsportaImmagini->setChecked(true);
}

// The result given to done is what MostraOpzioni compares with mrOk; any other way of closing
// yields no record.
void TFormExportOptions::BtnConfermaClick() {
    done(mrOk);
}

void TFormExportOptions::BtnAnnullaClick() {
    done(mrCancel);
}

// The base constructor has built the form by the time this body runs, so the new box lands below
// the shared controls. ImpostaDefault then runs again, now reaching this class's version.
TFormHtmlExportOptions::TFormHtmlExportOptions(QWidget* owner) : TFormExportOptions(owner) {
    setObjectName("FormHtmlExportOptions");
    setWindowTitle(Q("Esporta HTML"));
    ChkRiempiPagina = Casella(GrpOpzioni, "ChkRiempiPagina", "Riempi pagina");
    ImpostaDefault();
}

std::unique_ptr<TfrExportOptions> TFormHtmlExportOptions::CreaOpzioni() const {
    return std::make_unique<TfrHtmlExportOptions>();
}

void TFormHtmlExportOptions::LeggiOpzioni(TfrExportOptions& opzioni) const {
    TFormExportOptions::LeggiOpzioni(opzioni);
    // A record of another kind gets the common settings only; the cast gives null and the flag is
    // left out.
    if (auto* html = dynamic_cast<TfrHtmlExportOptions*>(&opzioni))
        html->fillPage = ChkRiempiPagina->isChecked();
}

void TFormHtmlExportOptions::ImpostaDefault() {
    TFormExportOptions::ImpostaDefault();
    // The base constructor runs this before the box exists.
    if (ChkRiempiPagina) ChkRiempiPagina->setChecked(true);
}

// Adds the format and font controls. The check box and the font button share one row, a plain
// widget with its own horizontal layout, because the group itself stacks its children in a column.
TFormXlsExportOptions::TFormXlsExportOptions(QWidget* owner) : TFormExportOptions(owner) {
    setObjectName("FormXlsExportOptions");
    setWindowTitle(Q("Esporta XLS"));
    ChkApplicaFormati = Casella(GrpOpzioni, "ChkApplicaFormati", "Applica formati");
    auto* riga = new QWidget(GrpOpzioni);
    riga->setObjectName("PnlFont");
    auto* righe = new QHBoxLayout(riga);
    // Without margins the row lines up with the controls above it.
    righe->setContentsMargins(0, 0, 0, 0);
    ChkStessoFont = MakeControl<TCheckBox>(riga, "ChkStessoFont", "Utilizza stesso font");
    BtnSceltaFont = MakeControl<TBitBtn>(riga, "BtnSceltaFont", "F", "Scegli il font delle celle");
    righe->addWidget(ChkStessoFont);
    righe->addStretch();
    righe->addWidget(BtnSceltaFont);
    GrpOpzioni->layout()->addWidget(riga);
    connect(BtnSceltaFont, &QPushButton::clicked, this, [this] { BtnSceltaFontClick(); });
    // Owned by the form as its Qt parent, so it is kept between clicks and destroyed with the
    // form.
    FontDialog = new QFontDialog(this);
    FontDialog->setObjectName("FontDialog");
    ImpostaDefault();
}

std::unique_ptr<TfrExportOptions> TFormXlsExportOptions::CreaOpzioni() const {
    return std::make_unique<TfrXlsExportOptions>();
}

// The font comes from Carattere and not from the font dialog, so a cancelled font choice never
// reaches the record.
void TFormXlsExportOptions::LeggiOpzioni(TfrExportOptions& opzioni) const {
    TFormExportOptions::LeggiOpzioni(opzioni);
    if (auto* xls = dynamic_cast<TfrXlsExportOptions*>(&opzioni)) {
        xls->applyFormats = ChkApplicaFormati->isChecked();
        xls->sameFont = ChkStessoFont->isChecked();
        xls->font = Carattere;
    }
}

// The base call first puts the scales at 1, and disabling the editors then fixes them there, so
// the record carries 1 for both. Pictures are cleared after the base call because on the first run
// the box is still enabled and the base checks it; on later runs it is disabled and the base
// leaves it alone.
void TFormXlsExportOptions::ImpostaDefault() {
    TFormExportOptions::ImpostaDefault();
    EditScalaX->setEnabled(false);
    EditScalaY->setEnabled(false);
    ChkEsportaImmagini->setChecked(false);
    ChkEsportaImmagini->setEnabled(false);
}

// The dialog is reloaded from Carattere at each click, which discards a selection cancelled
// earlier. A QFont has no colour, so the current one is passed along and survives the change of
// font.
void TFormXlsExportOptions::BtnSceltaFontClick() {
    FontDialog->setCurrentFont(NamedQFont(Carattere));
    if (ShowModal(*FontDialog) == mrOk)
        Carattere = FontFromQFont(FontDialog->currentFont(), Carattere.color);
}
