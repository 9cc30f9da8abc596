#include "mainwindow/stampa/OpzioniEsportazione.h"

#include <QVBoxLayout>

#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormExportOptions;
const TComponent<F> kComponents[] = {
    {.name = "GrpOpzioni",
     .kind = Field<&F::GrpOpzioni>,
     .caption = "Opzioni di esportazione",
     .layout = TLayout::Column},
    {.name = "LblScalaX",
     .kind = Field<&F::LblScalaX>,
     .parent = "GrpOpzioni",
     .caption = "Scala orizzontale"},
    {.name = "EditScalaX",
     .kind = Field<&F::EditScalaX>,
     .parent = "GrpOpzioni",
     .hint = "Fattore di scala orizzontale (1 = dimensione originale)"},
    {.name = "LblScalaY",
     .kind = Field<&F::LblScalaY>,
     .parent = "GrpOpzioni",
     .caption = "Scala verticale"},
    {.name = "EditScalaY",
     .kind = Field<&F::EditScalaY>,
     .parent = "GrpOpzioni",
     .hint = "Fattore di scala verticale (1 = dimensione originale)"},
    {.name = "ChkEsportaImmagini",
     .kind = Field<&F::ChkEsportaImmagini>,
     .parent = "GrpOpzioni",
     .caption = "Esporta immagini"},
    {.name = "ChkRimuoviRigheVuote",
     .kind = Field<&F::ChkRimuoviRigheVuote>,
     .parent = "GrpOpzioni",
     .caption = "Rimuovi righe vuote"},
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

double Scala(const TEdit* edit) {
    const double valore = StrToFloatDef(Trim(S(edit->text())), 1);
    return valore > 0 ? valore : 1;
}

// A check box of a derived dialog, added at the end of the options group.
TCheckBox* Casella(TGroupBox* gruppo, const char* nome, const char* caption) {
    auto* casella = MakeControl<TCheckBox>(gruppo, nome, caption);
    gruppo->layout()->addWidget(casella);
    return casella;
}

}  // namespace

TFormExportOptions::TFormExportOptions(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormExportOptions");
    setWindowTitle(Q("Opzioni di esportazione"));
    BuildForm(*this, kComponents, TLayout::Column);
    EditScalaX->setText("1");
    EditScalaY->setText("1");
    ChkEsportaImmagini->setChecked(true);
    BtnConferma->setDefault(true);
}

std::unique_ptr<TfrExportOptions> TFormExportOptions::MostraOpzioni() {
    if (ShowModal(*this) != mrOk) return nullptr;
    return CreaOpzioni();
}

void TFormExportOptions::CompilaOpzioni(TfrExportOptions& opzioni) const {
    opzioni.scaleX = Scala(EditScalaX);
    opzioni.scaleY = Scala(EditScalaY);
    opzioni.exportPictures = ChkEsportaImmagini->isChecked();
    opzioni.removeEmptyLines = ChkRimuoviRigheVuote->isChecked();
}

std::unique_ptr<TfrExportOptions> TFormExportOptions::CreaOpzioni() const {
    auto opzioni = std::make_unique<TfrExportOptions>();
    CompilaOpzioni(*opzioni);
    return opzioni;
}

void TFormExportOptions::BtnConfermaClick() {
    done(mrOk);
}

void TFormExportOptions::BtnAnnullaClick() {
    done(mrCancel);
}

TFormXlsExportOptions::TFormXlsExportOptions(QWidget* owner) : TFormExportOptions(owner) {
    setObjectName("FormXlsExportOptions");
    ChkStessoCarattere =
        Casella(GrpOpzioni, "ChkStessoCarattere", "Stesso carattere per tutte le celle");
    ChkApplicaFormati = Casella(GrpOpzioni, "ChkApplicaFormati", "Applica i formati numerici");
}

std::unique_ptr<TfrExportOptions> TFormXlsExportOptions::CreaOpzioni() const {
    auto opzioni = std::make_unique<TfrXlsExportOptions>();
    CompilaOpzioni(*opzioni);
    opzioni->sameFont = ChkStessoCarattere->isChecked();
    opzioni->applyFormats = ChkApplicaFormati->isChecked();
    return opzioni;
}

TFormHtmlExportOptions::TFormHtmlExportOptions(QWidget* owner) : TFormExportOptions(owner) {
    setObjectName("FormHtmlExportOptions");
    ChkRiempiPagina =
        Casella(GrpOpzioni, "ChkRiempiPagina", "Adatta alla larghezza della finestra");
}

std::unique_ptr<TfrExportOptions> TFormHtmlExportOptions::CreaOpzioni() const {
    auto opzioni = std::make_unique<TfrHtmlExportOptions>();
    CompilaOpzioni(*opzioni);
    opzioni->fillPage = ChkRiempiPagina->isChecked();
    return opzioni;
}
