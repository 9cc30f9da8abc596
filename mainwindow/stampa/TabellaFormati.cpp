/*
 * Edits the default print style of each document type on top of the generic table form. The
 * constructor adds the two combos and hands over to the base through Costruisci; showing the form
 * fills the type list, and showing a record refreshes the styles offered for its type. Both paths
 * end in EditKS_TipologiaChange, which asks elencoFormati_ for the styles of the selected code.
 */
#include "mainwindow/stampa/TabellaFormati.h"

#include <QHBoxLayout>
#include <QTableView>
#include <QVBoxLayout>

#include "Support/Binding.h"
#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "documents/TipologieDocumento.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/Codec.h"
#include "platform/ui/UiService.h"

namespace {

// The styles of one type among the current company's templates, found through its short name; with
// the company table closed or empty there are none.
std::vector<std::string> FormatiAzienda(TDC& dc, const std::string& tipo) {
    TDataSet& ditta = dc.TabellaDitta;
    if (!ditta.Active() || ditta.IsEmpty()) return {};
    const std::string azienda = ditta.FieldByName("DenominazioneBreve")->AsString();
    try {
        return TFormatiStampa(SharedDir(), azienda).ElencoFormatiStampa(tipo);
    } catch (const ENomeFileNonValido&) {
        // A company whose name cannot be a folder has no templates of its own.
        return {};
    }
}

}  // namespace

TFormTabellaFormati::TFormTabellaFormati(
    TDC& dc, std::function<std::vector<std::string>(const std::string&)> elencoFormati,
    QWidget* owner)
    : TFormTabellaBase(owner), dc_(dc), elencoFormati_(std::move(elencoFormati)) {
    setObjectName("FormTabellaFormati");
    // Calling an empty std::function throws, so the default is put in place before any control can
    // ask for styles.
    if (!elencoFormati_)
        elencoFormati_ = [this](const std::string& tipo) { return FormatiAzienda(dc_, tipo); };
    GrpCampiFormato = MakeControl<TGroupBox>(PnlCampi, "GrpCampiFormato", "Campi formato");
    auto* righe = new QVBoxLayout(GrpCampiFormato);
    auto riga = [&](const char* etichetta, QWidget* editor) {
        auto* r = new QHBoxLayout;
        auto* label = new TLabel(GrpCampiFormato);
        SetCaption(label, etichetta);
        label->setMinimumWidth(80);
        r->addWidget(label);
        r->addWidget(editor, 1);
        righe->addLayout(r);
    };
    EditKS_Tipologia = MakeControl<TComboBox>(GrpCampiFormato, "EditKS_Tipologia");
    EditKS_Tipologia->setEnabled(false);
    riga("Tipologia", EditKS_Tipologia);
    EditS_Formato = MakeControl<TComboBox>(GrpCampiFormato, "EditS_Formato");
    EditS_Formato->setEditable(true);
    riga("Formato", EditS_Formato);
    PnlCampi->layout()->addWidget(GrpCampiFormato);
    connect(EditKS_Tipologia, &QComboBox::currentIndexChanged, this,
            [this](int) { EditKS_TipologiaChange(); });
    Costruisci();
    Grid->setColumnWidth(0, 60);
    Grid->setColumnWidth(1, 380);
}

TDataSet* TFormTabellaFormati::Tabella() {
    return &dc_.TabellaFormati;
}

std::string TFormTabellaFormati::Titolo() {
    return "Formati di stampa predefiniti";
}

void TFormTabellaFormati::AllaVisualizzazione() {
    // One row per type, made by the data module: rows are only modified.
    BtnAggiungi->setEnabled(false);
    BtnElimina->setEnabled(false);
    // Clearing and filling the combo would signal index changes and look up the styles each time.
    // With signals blocked, the direct call at the end does it once.
    const QSignalBlocker blocco(EditKS_Tipologia);
    EditKS_Tipologia->clear();
    const std::unique_ptr<TStringList> tipi = ElencoTipiDocumento();
    for (int i = 0; i < tipi->Count(); ++i) {
        const std::string codice = tipi->Strings(i);
        const TTipologiaDocumento* tipo = TrovaTipologia(codice);
        // An unknown type still gets the separator after its code, because EditKS_TipologiaChange
        // cuts the code out at that point.
        EditKS_Tipologia->addItem(
            Q(codice + DefaultKeySeparator + (tipo ? tipo->DescrizionePlurale : std::string())));
    }
    if (EditKS_Tipologia->count() > 0) EditKS_Tipologia->setCurrentIndex(0);
    EditKS_TipologiaChange();
}

// The base runs first, so the style entries are rebuilt for the record now shown even when the
// type's index did not change.
void TFormTabellaFormati::MostraRecord() {
    TFormTabellaBase::MostraRecord();
    EditKS_TipologiaChange();
}

// The code is the text before the first separator; without one it is empty and no styles are
// offered.
void TFormTabellaFormati::EditKS_TipologiaChange() {
    const std::string voce = S(EditKS_Tipologia->currentText());
    const std::size_t separatore = voce.find(DefaultKeySeparator);
    const std::string codice =
        separatore == std::string::npos ? std::string() : voce.substr(0, separatore);
    // Replacing the entries keeps the style the record shows.
    const QString testo = EditS_Formato->currentText();
    // Clearing also empties the edit text, and the first entry added to an empty combo becomes
    // current, hence the text saved above and put back at the end.
    EditS_Formato->clear();
    if (!codice.empty())
        for (const std::string& stile : elencoFormati_(codice)) EditS_Formato->addItem(Q(stile));
    EditS_Formato->setCurrentText(testo);
}

// The form has no owner, so it is deleted here once the modal run ends; if it could not be made,
// nothing is shown.
void TabellaFormati::Mostra(TDC& dc) {
    if (TFormTabellaFormati* form = SafeCreateForm<TFormTabellaFormati>(dc)) {
        ShowModal(*form);
        delete form;
    }
}
