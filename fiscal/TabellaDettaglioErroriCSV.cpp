/*
 * Shows the error detail of a sending in a read-only grid and copies the CSV it came from.
 * MostraDettaglioErroriCSV builds the form, hands it both paths and runs it modally; the show
 * event then imports the CSV into an in-memory table, which reaches the grid through DataSource
 * and Model. The paths must be set before the form is shown, because the import reads them from
 * the members. Saving works on the file and not on the table, so a row left out by the import is
 * still in the copy.
 */
#include "fiscal/TabellaDettaglioErroriCSV.h"

#include <QHeaderView>

#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/FormBuilder.h"
#include "Support/Help.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "reports/ImportCSV.h"

namespace {

// One field of the in-memory table: its name and its string size. The constructor makes both the
// table's fields and the grid's columns from kCampi, so an entry added there appears in both, in
// the same order.
struct Campo {
    const char* nome;
    int dimensione;
};
// The service's SSA code has 5 or 6 characters.
const Campo kCampi[] = {{"CF_PROPRIETARIO", 16},
                        {"COD_REGIONE", 3},
                        {"COD_ASL", 3},
                        {"COD_SSA", 6},
                        {"PARTITA_IVA", 16},
                        {"DATA_EMISSIONE", 16},
                        {"DOCUMENTO_FISCALE_DISPOSITIVO", 4},
                        {"DOCUMENTO_FISCALE_NUMERO", 12},
                        {"TIPO_SPESA", 2},
                        {"CODICE_ERRORE", 8},
                        {"DESCRIZIONE_ERRORE", 512}};

using F = TFormTabellaDettaglioErroriCSV;
// In the form's column the grid alone has a stretch, so it takes the height that the button bar
// leaves.
const TComponent<F> kComponents[] = {
    {.name = "BarraPulsanti",
     .kind = Field<&F::BarraPulsanti>,
     .layout = TLayout::Row,
     .height = 40},
    {.name = "BtnSalvaCSV",
     .kind = Field<&F::BtnSalvaCSV>,
     .parent = "BarraPulsanti",
     .caption = "Salva CSV",
     .hint = "Salva una copia del file CSV del dettaglio errori",
     .handler = &F::BtnSalvaCSVClick},
    {.kind = Stretch, .parent = "BarraPulsanti"},
    {.name = "DbGriglia", .kind = Field<&F::DbGriglia>, .stretch = 1},
};

}  // namespace

TFormTabellaDettaglioErroriCSV::TFormTabellaDettaglioErroriCSV(QWidget* owner)
    : TModalForm(owner), TabellaCSV(std::make_unique<TvekMemTable>()) {
    setObjectName("FormTabellaDettaglioErroriCSV");
    setWindowTitle(Q("Dettaglio errori SistemaTS"));
    BuildForm(*this, kComponents, TLayout::Column);
    TabellaCSV->Name = "TabellaCSV";
    // Every field is a string, the date included, so the table holds text throughout. The
    // definitions must be complete before CreateTable builds the table from them.
    for (const Campo& c : kCampi) TabellaCSV->FieldDefs().Add(c.nome, ftString, c.dimensione);
    TabellaCSV->CreateTable();
    TabellaCSV->Open();
    DataSource.SetDataSet(TabellaCSV.get());
    Model = new TDataSetModel(this);
    Model->setObjectName("Model");
    std::vector<TDataSetModel::Column> colonne;
    for (const Campo& c : kCampi) colonne.push_back({c.nome, {}, 0});
    Model->SetColumns(std::move(colonne));
    Model->SetDataSource(&DataSource);
    DbGriglia->setModel(Model);
    DbGriglia->setSelectionBehavior(QAbstractItemView::SelectRows);
    DbGriglia->setSelectionMode(QAbstractItemView::SingleSelection);
    DbGriglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DbGriglia->horizontalHeader()->setStretchLastSection(true);
    FormPlacement = new TFormPlacement(this);
    if (TConfigurazione* cfg = GetConfigurazione()) SetupFormPlacement(*cfg, *FormPlacement, *this);
    InstallFormHelpKey(this);
    resize(900, 480);
}

TFormTabellaDettaglioErroriCSV::~TFormTabellaDettaglioErroriCSV() {
    // The model is a child of the form, and Qt deletes children in the base destructor, after this
    // class's members are gone. Cutting the links from the grid back to the table keeps the model
    // from reaching a destroyed DataSource or table.
    DbGriglia->setModel(nullptr);
    Model->SetDataSource(nullptr);
    DataSource.SetDataSet(nullptr);
}

TFormTabellaDettaglioErroriCSV* TFormTabellaDettaglioErroriCSV::Create(QWidget* owner) {
    return SafeCreateForm<TFormTabellaDettaglioErroriCSV>(owner);
}

int TFormTabellaDettaglioErroriCSV::MostraDettaglioErrori(const std::string& interfaccia,
                                                          const std::string& csv) {
    FileInterfaccia = interfaccia;
    FileCSV = csv;
    return ShowModal(*this);
}

void TFormTabellaDettaglioErroriCSV::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    FormShow();
}

// A failed import is reported and stops here, since an exception must not leave a Qt event
// handler; the form stays open with whatever rows the table holds by then.
void TFormTabellaDettaglioErroriCSV::FormShow() {
    try {
        ImportCSV import;
        import.Importa(*TabellaCSV, FileInterfaccia, FileCSV, false);
    } catch (const std::exception& e) {
        MsgErrorParams("MsgErr.DettaglioErroriCSV",
                       "Non è stato possibile leggere il dettaglio errori ({0}).",
                       TMessageParams{ExceptionMessage(e)});
    }
    TabellaCSV->First();
    // The widths are measured after the import, when the cells have their text.
    DbGriglia->resizeColumnsToContents();
}

void TFormTabellaDettaglioErroriCSV::BtnSalvaCSVClick() {
    FileDialogRequest richiesta;
    richiesta.title = "Salva CSV";
    richiesta.filter = "File CSV (*.csv)|*.CSV|Tutti i file (*.*)|*.*";
    richiesta.defaultExt = "CSV";
    richiesta.fileName = ExtractFileName(FileCSV);
    const std::optional<std::string> scelto = Ui().SaveFile(richiesta);
    if (!scelto || scelto->empty()) return;
    bool copiato = false;
    try {
        // Written aside and renamed, so a failed copy leaves the chosen file as it was.
        WriteFileAtomically(*scelto, ReadFileBytes(FileCSV));
        copiato = true;
    } catch (const std::exception&) {
    }
    // A source that cannot be read and a target that cannot be written give the same box.
    if (!copiato)
        MsgErrorTitled("MsgErr.CantCopyFile",
                       "Non è stato possibile copiare il file indicato. Potrebbe essere in uso o "
                       "protetto.",
                       "Errore copia file");
}

void MostraDettaglioErroriCSV(QWidget* owner, const std::string& interfaccia,
                              const std::string& csv) {
    // The pointer frees the form as soon as the dialog ends, instead of leaving it to `owner` for
    // as long as that lives.
    std::unique_ptr<TFormTabellaDettaglioErroriCSV> form(
        TFormTabellaDettaglioErroriCSV::Create(owner));
    if (form) form->MostraDettaglioErrori(interfaccia, csv);
}
