/*
 * Lets the user choose document type, year, period, customer and layout, and turns the choice into
 * a previewed or exported summary. The first show fills the lists; a new year or type resets the
 * period. The run button checks the input, then the standard route copies the year's matching
 * index rows into an in-memory table, while the others export the archive to a database and run a
 * named SQL statement there. Each route yields a template path for the preview, or an empty one
 * when there is nothing to preview. The chosen special summary lives in customRiep_, where null
 * means none.
 */
#include "reports/SceltaRiepilogo.h"

#include <QFormLayout>
#include <QPointer>

#include <memory>

#include "Support/AnteprimaStampa.h"
#include "Support/Cartelle.h"
#include "Support/DataSetExport.h"
#include "Support/DateHelpers.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Suggerimenti.h"
#include "Support/SupportDB.h"
#include "Support/UserPlacement.h"
#include "archive/ArchivioDocumenti.h"
#include "datastore/DataModule.h"
#include "documents/Importi.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/report/DataSetCursor.h"
#include "platform/ui/UiService.h"
#include "registries/DatiClienti.h"
#include "reports/CsvForms.h"
#include "reports/OdbcExport.h"
#include "reports/ServiziRiepiloghi.h"
#include "reports/TabellaPivot.h"

namespace {

using Riepiloghi::Archivio;
using Riepiloghi::Dati;
using Riepiloghi::kTuttiIClienti;

int AnnoOggi() {
    return YearOf(Date());
}

// The row test of the standard summary: the customer (none or "Tutti i clienti" takes every
// one, a name only rows spelt exactly so) and the period, both ends included.
bool NelRiepilogo(const std::string& denominazione, TDateTime data, TDateTime dal, TDateTime al,
                  const std::string& cliente) {
    if (!cliente.empty() && cliente != kTuttiIClienti && denominazione != cliente) return false;
    return data >= dal && data <= al;
}

// Closes the summaries' database however the run ends.
struct ChiusuraOdbc {
    // Set once the database has been initialised, so a run that ends before that point closes
    // nothing.
    bool aperta = false;
    ~ChiusuraOdbc() {
        if (aperta) ChiudiODBC();
    }
};

using F = TFormSceltaRiepilogo;
// Each parent is listed before its children. Type and year share one handler, so changing either
// also puts both dates back to the whole year.
const TComponent<F> kComponents[] = {
    {.name = "PnlParametri", .kind = Widget<TPanel>, .layout = TLayout::Column},
    {.name = "LblTipologia",
     .kind = Widget<TLabel>,
     .parent = "PnlParametri",
     .caption = "Tipologia documento"},
    {.name = "EditTipologia",
     .kind = Field<&F::EditTipologia>,
     .parent = "PnlParametri",
     .handler = &F::EditAnnoChange},
    {.name = "RigaPeriodo",
     .kind = Widget<QWidget>,
     .parent = "PnlParametri",
     .layout = TLayout::Row},
    {.name = "LblAnno", .kind = Widget<TLabel>, .parent = "RigaPeriodo", .caption = "Anno"},
    {.name = "EditAnno",
     .kind = Field<&F::EditAnno>,
     .parent = "RigaPeriodo",
     .handler = &F::EditAnnoChange},
    {.name = "LblDataDa", .kind = Widget<TLabel>, .parent = "RigaPeriodo", .caption = "Dal"},
    {.name = "EditS_DataDa", .kind = Field<&F::EditS_DataDa>, .parent = "RigaPeriodo"},
    {.name = "LblDataA", .kind = Widget<TLabel>, .parent = "RigaPeriodo", .caption = "Al"},
    {.name = "EditS_DataA", .kind = Field<&F::EditS_DataA>, .parent = "RigaPeriodo"},
    {.name = "LblCliente", .kind = Widget<TLabel>, .parent = "PnlParametri", .caption = "Cliente"},
    {.name = "RigaCliente",
     .kind = Widget<QWidget>,
     .parent = "PnlParametri",
     .layout = TLayout::Row},
    {.name = "EditDenominazione",
     .kind = Field<&F::EditDenominazione>,
     .parent = "RigaCliente",
     .stretch = 1},
    {.name = "BtnSrc_Cliente",
     .kind = Field<&F::BtnSrc_Cliente>,
     .parent = "RigaCliente",
     .caption = "Cerca",
     .hint = "Sceglie il cliente dall'anagrafica",
     .handler = &F::BtnSrc_ClienteClick,
     .picture = "IcoLente"},
    {.name = "Pages", .kind = Field<&F::Pages>, .stretch = 1},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "BtnFastHint",
     .kind = Field<&F::BtnFastHint>,
     .parent = "PnlPulsanti",
     .caption = "?",
     .handler = &F::BtnFastHintClick},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnRiepilogo",
     .kind = Field<&F::BtnRiepilogo>,
     .parent = "PnlPulsanti",
     .caption = "Riepilogo",
     .handler = &F::BtnRiepilogoClick,
     .picture = "BtnStampa"},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &F::BtnAnnullaClick},
};

// The order of the entries carries meaning, because the form tests the choices by position: entry
// 0 stands for no aggregation, for number order and for landscape.
TComboBox* Lista(QWidget* parent, std::initializer_list<const char*> voci) {
    auto* c = new TComboBox(parent);
    for (const char* v : voci) c->addItem(Q(v));
    return c;
}

}  // namespace

TFormSceltaRiepilogo::TFormSceltaRiepilogo(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormSceltaRiepilogo");
    setWindowTitle(Q("Parametri riepilogo"));
    // Closing the form also deletes it, which is why MostraSceltaRiepilogo holds it through a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    BuildForm(*this, kComponents, TLayout::Column);

    // The years run without gaps from kPrimoAnno at position 0 to next year, which lets
    // InizializzaParametri find a year's position by subtraction.
    for (int anno = kPrimoAnno; anno <= AnnoOggi() + 1; ++anno)
        EditAnno->addItem(Q(IntToStr(anno)));
    // No year chosen yet: the first show picks the current one.
    EditAnno->setCurrentIndex(-1);
    // A name that is not in the list can be typed; the row test then wants it spelt exactly as in
    // the document.
    EditDenominazione->setEditable(true);

    // The page control's pages are laid out here: the table builder does not fill pages.
    PageStandard = new TTabSheet(Pages);
    PageStandard->setObjectName("PageStandard");
    auto* standard = new QFormLayout(PageStandard);
    // The text of an aggregation is more than a label: it becomes part of the SQL statement's name
    // and of the template's file name, so a change here must be made there too.
    EditS_Aggregazione = Lista(PageStandard, {"Nessuna aggregazione", "Articoli"});
    EditS_Aggregazione->setObjectName("EditS_Aggregazione");
    EditS_Ordinamento = Lista(PageStandard, {"Per numero documento", "Per cliente"});
    EditS_Ordinamento->setObjectName("EditS_Ordinamento");
    EditS_Orientamento = Lista(PageStandard, {"Orizzontale", "Verticale"});
    EditS_Orientamento->setObjectName("EditS_Orientamento");
    standard->addRow(Q("Aggregazione"), EditS_Aggregazione);
    standard->addRow(Q("Ordinamento"), EditS_Ordinamento);
    standard->addRow(Q("Orientamento"), EditS_Orientamento);
    PageStandard->AddTo(*Pages, Q("Standard"));

    PageSpeciali = new TTabSheet(Pages);
    PageSpeciali->setObjectName("PageSpeciali");
    auto* speciali = new QFormLayout(PageSpeciali);
    EditS_ReportSpeciale = new TComboBox(PageSpeciali);
    EditS_ReportSpeciale->setObjectName("EditS_ReportSpeciale");
    speciali->addRow(Q("Riepilogo"), EditS_ReportSpeciale);
    EditB_CSV = new TCheckBox(Q("Esporta in formato CSV"), PageSpeciali);
    EditB_CSV->setObjectName("EditB_CSV");
    EditB_CSV->setChecked(true);
    EditB_XLS = new TCheckBox(Q("Esporta in formato Excel (XLS)"), PageSpeciali);
    EditB_XLS->setObjectName("EditB_XLS");
    EditB_HTML = new TCheckBox(Q("Esporta in formato HTML"), PageSpeciali);
    EditB_HTML->setObjectName("EditB_HTML");
    for (TCheckBox* c : {EditB_CSV, EditB_XLS, EditB_HTML}) {
        speciali->addRow(c);
        // Qt emits clicked for a click but not for setChecked, so ticking a box from code does not
        // start the handler.
        connect(c, &QAbstractButton::clicked, this, [this, c] { EditB_ExpFormatClick(c); });
    }
    connect(EditS_ReportSpeciale, &QComboBox::currentIndexChanged, this,
            [this] { EditS_ReportSpecialeChange(); });
    PageSpeciali->AddTo(*Pages, Q("Speciali"));

    BtnRiepilogo->setDefault(true);
    BtnFastHint->setFixedWidth(28);
    setFixedSize(520, 400);
    FormPlacement = new TFormPlacement(this);
    FormPlacement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*FormPlacement, *this);
}

TFormSceltaRiepilogo::~TFormSceltaRiepilogo() = default;

TFormSceltaRiepilogo* TFormSceltaRiepilogo::Create(QWidget* owner) {
    return SafeCreateForm<TFormSceltaRiepilogo>(owner);
}

// A closed form may already have deleted itself, and the QPointer is then null. If it is hidden
// but still alive it is deleted here; Qt drops a deferred delete still pending for it, so it is
// not deleted twice.
void MostraSceltaRiepilogo(QWidget* owner) {
    QPointer<TFormSceltaRiepilogo> form = TFormSceltaRiepilogo::Create(owner);
    if (form.isNull()) return;
    ShowModal(*form);
    if (!form.isNull() && !form->isVisible()) delete form.data();
}

// The code is a piece of the template file names and of the statement names, like that of
// CodiceOrdinamento; a new spelling would no longer find them.
std::string TFormSceltaRiepilogo::CodiceOrientamento() const {
    return EditS_Orientamento->currentIndex() == 0 ? "Orz" : "Vrt";
}

std::string TFormSceltaRiepilogo::CodiceOrdinamento() const {
    return EditS_Ordinamento->currentIndex() == 0 ? "Fat" : "Cli";
}

// Cuts the entry at the first " - ", the separator FormShow puts after the code: "AB - Some -
// thing" gives "AB". A separator inside the description does no harm, one inside a code would
// shorten it. Text without a separator is taken whole.
std::string TFormSceltaRiepilogo::CodiceArchivio() const {
    const std::string testo = S(EditTipologia->currentText());
    const std::size_t p = testo.find(" - ");
    return p == std::string::npos ? testo : testo.substr(0, p);
}

// With no year selected the text is empty and does not convert, so the current year stands in.
int TFormSceltaRiepilogo::Anno() const {
    return StrToIntDef(S(EditAnno->currentText()), AnnoOggi());
}

// The two codes follow each other without a blank: "Cli" and "Orz" give "Riepilogo CliOrz.frf" in
// the shared Default folder.
std::string TFormSceltaRiepilogo::FileRiepilogoStandard(const std::string& ordinamento,
                                                        const std::string& orientamento) {
    return SharedSubDir("Default") + "Riepilogo " + ordinamento + orientamento + ".frf";
}

// For "Articoli", "Fat" and "Vrt" the name is "Riepilogo.Aggregazione.Articoli.Fat.Vrt".
// EseguiRiepilogo uses it twice, as the statement to run and as the template's file name.
std::string TFormSceltaRiepilogo::NomeStatementAggregazione(const std::string& aggregazione,
                                                            const std::string& ordinamento,
                                                            const std::string& orientamento) {
    return "Riepilogo.Aggregazione." + aggregazione + "." + ordinamento + "." + orientamento;
}

// Qt sends a show event each time the form appears, but the lists and defaults are set up at the
// first one alone, so later shows keep the user's choices. The flag is raised before FormShow, so
// a show event arriving during the setup does not start it again.
void TFormSceltaRiepilogo::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    if (mostrato_) return;
    mostrato_ = true;
    FormShow();
}

// Refills the type and customer lists, then applies the defaults. The type list's signals stay
// blocked throughout, otherwise filling it would already run EditAnnoChange; InizializzaParametri
// calls that once at the end. A type without a known description still gets the separator, so its
// code can be read back.
void TFormSceltaRiepilogo::FormShow() {
    Pages->setCurrentWidget(PageStandard);
    const QSignalBlocker blocco(EditTipologia);
    EditTipologia->clear();
    const std::unique_ptr<TStringList> codici = ElencoTipiArchivio();
    for (int i = 0; i < codici->Count(); ++i) {
        const std::string codice = codici->Strings(i);
        const TTipologiaDocumento* tipo = TrovaTipologia(codice);
        EditTipologia->addItem(Q(codice + " - " + (tipo ? tipo->DescrizionePlurale : "")));
    }
    EditDenominazione->clear();
    TDataSet& clienti = Dati().TabellaClienti;
    if (clienti.Active()) {
        // The customer table is shared with the rest of the program, so its current row is noted
        // before the loop moves it and restored afterwards.
        const TBookmark posizione = clienti.GetBookmark();
        for (clienti.First(); !clienti.Eof(); clienti.Next())
            EditDenominazione->addItem(Q(clienti.FieldByName("Denominazione")->AsString()));
        clienti.GotoBookmark(posizione);
    }
    InizializzaParametri();
}

// Expects a customer list just filled by FormShow: the entry for all customers is inserted at the
// top, and a second call without clearing the list would insert it again. The type and year are
// set with signals blocked, so the period is computed once, when both are in place.
void TFormSceltaRiepilogo::InizializzaParametri() {
    EditDenominazione->insertItem(0, Q(kTuttiIClienti));
    EditDenominazione->setCurrentIndex(0);
    for (QComboBox* c : {EditS_Orientamento, EditS_Ordinamento, EditS_Aggregazione})
        c->setCurrentIndex(0);
    {
        const QSignalBlocker blocco(EditTipologia);
        EditTipologia->setCurrentIndex(EditTipologia->count() > 0 ? 0 : -1);
    }
    if (EditAnno->currentIndex() < 0) {
        const QSignalBlocker blocco(EditAnno);
        // The position is the distance from the first year: if the list began at 2000, the year
        // 2024 would be at 24.
        EditAnno->setCurrentIndex(AnnoOggi() - kPrimoAnno);
    }
    EditAnnoChange();
    ElencaRiepiloghiPersonalizzati();
}

void TFormSceltaRiepilogo::ElencaRiepiloghiPersonalizzati() {
    TStringList nomi;
    AddFileNamesWithoutExt(nomi, SharedSubDir("CustomRieps") + "*.rpg");
    // Filling the list chooses nothing: the user picks a summary.
    const QSignalBlocker blocco(EditS_ReportSpeciale);
    EditS_ReportSpeciale->clear();
    for (int i = 0; i < nomi.Count(); ++i) EditS_ReportSpeciale->addItem(Q(nomi[i]));
    // Qt selects the first item added to an empty combo box, so the selection is removed again.
    // From -1, picking even the first entry counts as a change and loads its file.
    EditS_ReportSpeciale->setCurrentIndex(-1);
}

// Loads the chosen summary's settings from its .rpg file. The old choice is dropped first and the
// new one is stored after all keys have been read, so an empty name, a missing file or a read
// error leaves customRiep_ null and not half filled. Keys missing from the file take the defaults
// given here, the name that of the file.
void TFormSceltaRiepilogo::EditS_ReportSpecialeChange() {
    customRiep_.reset();
    const std::string nome = S(EditS_ReportSpeciale->currentText());
    const std::string file = SharedSubDir("CustomRieps") + nome + ".rpg";
    if (nome.empty() || !FileExists(file)) return;
    std::unique_ptr<TCustomRiep> riep;
    try {
        const TIniFile ini(file, false);
        riep = std::make_unique<TCustomRiep>();
        riep->Name = ini.ReadString("General", "Name", nome);
        riep->HasReport = ini.ReadBool("General", "HasReport", false);
        riep->Type = ini.ReadString("General", "Type", "Default");
        riep->RowField = ini.ReadString("General", "RowField", "");
        riep->ColField = ini.ReadString("General", "ColField", "");
        riep->CellField = ini.ReadString("General", "CellField", "");
    } catch (const std::exception& e) {
        // An unreadable file chooses nothing; the run then asks for a summary.
        ReportCaught(e, e.what(), "EditS_ReportSpecialeChange", 1);
        return;
    }
    customRiep_ = std::move(riep);
    // A summary with its own report goes to the preview instead of an export file, so the formats
    // cannot be chosen for it.
    for (TCheckBox* c : {EditB_CSV, EditB_XLS, EditB_HTML}) c->setEnabled(!customRiep_->HasReport);
}

// Makes the three check boxes act as a single choice: all are cleared, then the clicked one is
// ticked. Clicking the box that was already ticked therefore leaves it ticked. The guard ends any
// nested call that the changes might cause.
void TFormSceltaRiepilogo::EditB_ExpFormatClick(TCheckBox* box) {
    if (guardiaFormati_) return;
    guardiaFormati_ = true;
    for (TCheckBox* c : {EditB_CSV, EditB_XLS, EditB_HTML}) c->setChecked(false);
    box->setChecked(true);
    guardiaFormati_ = false;
}

// The leading :: picks the free function of the same name. Without it the call would find this
// method again and recurse without end.
std::unique_ptr<TvekMemTable> TFormSceltaRiepilogo::CreaTabellaPivot(
    TDataSet& dataset, const std::string& campoRiga, const std::string& campoColonna,
    const std::string& campoCella) {
    return ::CreaTabellaPivot(dataset, campoRiga, campoColonna, campoCella);
}

// One format is written per run. With no box ticked nothing is written, a case
// VerificaRiepilogoSpeciale turns away beforehand.
void TFormSceltaRiepilogo::EsportaRiepilogo(TDataSet& dataset) {
    if (EditB_XLS->isChecked())
        EsportaXLSEtichette(dataset, true);
    else if (EditB_CSV->isChecked())
        // The columns of a pivot are the values it found (the months, say): the heading names
        // them.
        EsportaCSV(dataset, true);
    else if (EditB_HTML->isChecked())
        EsportaHTML(dataset);
}

// Needs a loaded customRiep_ and an initialised database. The statement runs first, whatever the
// summary's form. A summary with its own report returns the path of the template named after it; a
// pivot, its type compared without regard to case, is exported right here and returns an empty
// path, which tells EseguiRiepilogo to skip the preview.
std::string TFormSceltaRiepilogo::EseguiRiepilogoPersonalizzato(const std::string& nome) {
    EseguiStatementSQL(nome, DC_ODBC->ZvQueryReport);
    if (customRiep_->HasReport) return SharedSubDir("Default") + nome + ".frf";
    if (UpperCase(customRiep_->Type) == "PIVOT") {
        const std::unique_ptr<TvekMemTable> pivot =
            CreaTabellaPivot(DC_ODBC->ReportOdbc(), customRiep_->RowField, customRiep_->ColField,
                             customRiep_->CellField);
        EsportaRiepilogo(*pivot);
    }
    return {};
}

void TFormSceltaRiepilogo::ImpostaPeriodo(int anno) {
    EditS_DataDa->setText(Q(DateToStr(EncodeDate(anno, 1, 1))));
    EditS_DataA->setText(Q(DateToStr(EncodeDate(anno, 12, 31))));
}

// Overwrites dates the user may have typed: 2024 gives 1 January to 31 December 2024. A failure in
// the archive is reported and does not stop the period from following the year.
void TFormSceltaRiepilogo::EditAnnoChange() {
    const int anno = Anno();
    try {
        Archivio().ProssimoNumero(anno);
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "EditAnnoChange", 1);
    }
    ImpostaPeriodo(anno);
}

// Accepts a date that can be read and lies in the chosen year. Otherwise the field receives the
// substitute, but the answer is still false, so the user sees the new date before starting again.
// With 2024 chosen, an end date in March 2023 becomes 31 December 2024.
bool TFormSceltaRiepilogo::VerificaDataAnno(TDateEdit* edit, TDateTime sostituta) {
    TDateTime data;
    if (TryStrToDate(Trim(S(edit->text())), data) && YearOf(data) == Anno()) return true;
    MsgError("MsgErr.DateNotInYear", "Selezionare una data compatibile con l'anno di riferimento");
    edit->setText(Q(DateToStr(sostituta)));
    return false;
}

bool TFormSceltaRiepilogo::VerificaRiepilogoSpeciale() {
    if (customRiep_ == nullptr) {
        MsgError("MsgErr.SelectAReport", "Selezionare una tipologia di report");
        return false;
    }
    if (!EditB_CSV->isChecked() && !EditB_XLS->isChecked() && !EditB_HTML->isChecked()) {
        MsgError("MsgErr.SelectExportFormat", "Selezionare un formato di esportazione");
        return false;
    }
    return true;
}

// Stops at the first failed check, so one message appears at a time. Both dates must lie in the
// chosen year because the standard summary loads the document index of that single year; rows of
// another year would not be there to find.
bool TFormSceltaRiepilogo::VerificaParametri() {
    const int anno = Anno();
    if (!VerificaDataAnno(EditS_DataA, EncodeDate(anno, 12, 31))) return false;
    if (!VerificaDataAnno(EditS_DataDa, EncodeDate(anno, 1, 1))) return false;
    if (Pages->currentWidget() == PageSpeciali && !VerificaRiepilogoSpeciale()) return false;
    return true;
}

void TFormSceltaRiepilogo::BtnRiepilogoClick() {
    if (!VerificaParametri()) return;
    std::string cliente = S(EditDenominazione->currentText());
    // Empty means no customer filter in the row test, so the entry for all customers is not passed
    // on as if it were a name.
    if (cliente == kTuttiIClienti) cliente.clear();
    if (EseguiRiepilogo(S(EditS_DataDa->text()), S(EditS_DataA->text()), cliente, CodiceArchivio(),
                        CodiceOrientamento(), CodiceOrdinamento(),
                        S(EditS_Aggregazione->currentText())))
        close();
}

void TFormSceltaRiepilogo::BtnAnnullaClick() {
    setResult(mrCancel);
    close();
}

void TFormSceltaRiepilogo::BtnFastHintClick() {
    // The form's object name is also the name of its hint file, so renaming the object means
    // renaming the file.
    ShowHintFile(AppSubDir("Helper") + S(objectName()) + ".hpr", BtnFastHint);
}

// A cancelled selection keeps the customer already entered. Otherwise the name is read from the
// customer table's current row, so the selection must leave the table on the chosen customer. As
// the box is editable, the name is accepted even if the list does not hold it.
void TFormSceltaRiepilogo::BtnSrc_ClienteClick() {
    if (!SelezionaClienteDaRegistro(this)) return;
    EditDenominazione->setCurrentText(
        Q(Dati().TabellaClienti.FieldByName("Denominazione")->AsString()));
}

// The result tells BtnRiepilogoClick whether to close the form: false keeps it open, after a
// missing special summary or a failed preview, and true closes it. The special page takes
// precedence over the aggregation of the standard page, whose setting is then ignored.
bool TFormSceltaRiepilogo::EseguiRiepilogo(const std::string& inizio, const std::string& fine,
                                           const std::string& cliente, const std::string& archivio,
                                           const std::string& orientamento,
                                           const std::string& ordinamento,
                                           const std::string& aggregazione) {
    std::string modello;
    bool standard = false;
    // Stands outside the try block so that it lives until the method returns: the preview still
    // reads the query's rows from this database.
    ChiusuraOdbc odbc;
    try {
        const bool speciale = Pages->currentWidget() == PageSpeciali;
        // The button's checks cover this case too, but a direct call of this method does not pass
        // through them.
        if (speciale && customRiep_ == nullptr) {
            MsgError("MsgErr.SelectAReport", "Selezionare una tipologia di report");
            return false;
        }
        // Without an aggregation the data comes straight from the archive's index, and the
        // database is not opened.
        if (!speciale && EditS_Aggregazione->currentIndex() == 0) {
            const TTipologiaDocumento* tipo = TrovaTipologia(archivio);
            const std::string descrizione = UpperCase(tipo ? tipo->DescrizionePlurale : "");
            modello = PreparaRiepilogoStandard(inizio, fine, cliente, descrizione, orientamento,
                                               ordinamento);
            standard = true;
        } else {
            InizializzaODBC();
            odbc.aperta = true;
            if (DC_ODBC == nullptr) return true;
            // When the export answers false the run ends here without a preview, and the guard
            // closes the database. A date that cannot be converted raises and lands in the catch
            // below.
            if (!EsportaArchivioODBC(StrToDate(inizio), StrToDate(fine), cliente, archivio))
                return true;
            if (speciale) {
                modello = EseguiRiepilogoPersonalizzato(S(EditS_ReportSpeciale->currentText()));
            } else {
                const std::string nome =
                    NomeStatementAggregazione(aggregazione, ordinamento, orientamento);
                EseguiStatementSQL(nome, DC_ODBC->ZvQueryReport);
                modello = SharedSubDir("Default") + nome + ".frf";
            }
        }
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "EseguiRiepilogo", 1);
        return true;
    }
    // No template means the work ended with an export, or that there was no output to show.
    if (modello.empty()) return true;
    try {
        MostraModello(modello, standard);
    } catch (const std::exception& e) {
        const auto* proprio = dynamic_cast<const Exception*>(&e);
        ShowErrorBox(proprio ? proprio->Message() : std::string(e.what()));
        return false;
    }
    return true;
}

// Registers the data, fills in the report's values, prepares the pages and shows them in a modal
// window. The report receives a bare pointer to the cursor, so the cursor must outlive the
// preview; both ways out delete the form before the cursor leaves its scope.
void TFormSceltaRiepilogo::MostraModello(const std::string& modello, bool standard) {
    QPointer<TFormAnteprimaStampa> anteprima = AnteprimaStampa::CreateDefault();
    if (anteprima.isNull()) return;
    std::unique_ptr<TfrDataSetCursor> cursore;
    if (standard)
        cursore = std::make_unique<TfrDataSetCursor>(Dati().TabellaFattureReport);
    else if (DC_ODBC != nullptr)
        cursore = std::make_unique<TfrDataSetCursor>(DC_ODBC->ReportOdbc());
    try {
        TContesto& c = anteprima->Contesto;
        c.ImpostaValore("TipoDocumento", S(EditTipologia->currentText()));
        c.ImpostaValore("Cliente", S(EditDenominazione->currentText()));
        c.ImpostaValore("Anno", S(EditAnno->currentText()));
        c.ImpostaValore("Valuta", ImpostazioniGlobali().Valuta);
        // Converting to a date and back gives the report the program's usual date format, however
        // the user typed it, and raises if the text is not a date.
        c.ImpostaValore("DataInizio", DateToStr(StrToDate(S(EditS_DataDa->text()))));
        c.ImpostaValore("DataFine", DateToStr(StrToDate(S(EditS_DataA->text()))));
        if (cursore)
            anteprima->Report.RegisterDataset(standard ? "ReportDocumenti" : "ReportOdbc",
                                              cursore.get());
        anteprima->Report.LoadFromFile(modello);
        anteprima->Report.PrepareReport();
        anteprima->ShowPreparedReport();
    } catch (...) {
        // The preview has not been shown yet, so it must be deleted here. The exception then goes
        // on to EseguiRiepilogo, which shows its text and keeps this form open.
        delete anteprima.data();
        throw;
    }
    ShowModal(*anteprima);
    if (!anteprima.isNull()) delete anteprima.data();
}

// Applies the row test to the index's current row. Fields and dates are looked up at each call,
// which the copy loop in PreparaRiepilogoStandard avoids by calling NelRiepilogo directly.
bool TFormSceltaRiepilogo::DocumentoNelRiepilogo(const std::string& inizio, const std::string& fine,
                                                 const std::string& cliente) {
    TDataSet& t = Dati().TabellaFatture;
    return NelRiepilogo(t.FieldByName("Denominazione")->AsString(),
                        t.FieldByName("Data")->AsDateTime(), StrToDate(inizio), StrToDate(fine),
                        cliente);
}

// Fills the report table for the standard summary and returns its template's path. It switches the
// shared archive to the wanted type, loads the chosen year's index, copies the rows that pass the
// row test and completes their amounts. The archive's former type is restored on return, after the
// rows have been copied.
std::string TFormSceltaRiepilogo::PreparaRiepilogoStandard(const std::string& inizio,
                                                           const std::string& fine,
                                                           const std::string& cliente,
                                                           const std::string& descrizione,
                                                           const std::string& orientamento,
                                                           const std::string& ordinamento) {
    TArchivioDocumenti& archivio = Archivio();
    TDC& dc = Dati();
    // Taken as a copy, since switching the archive may change the original. It is declared before
    // the guard below, which keeps a reference to it, and so outlives it.
    const std::string ricordato = archivio.TipoCorrente;
    const int anno = Anno();
    // The archive gets its type back, with the chosen year's index, however the copy ends.
    struct Ripristino {
        TArchivioDocumenti& archivio;
        const std::string& tipo;
        int anno;
        // Errors are caught and reported here because an exception leaving a destructor would end
        // the program.
        ~Ripristino() {
            try {
                archivio.ArchivioTipologia(tipo);
                archivio.CaricaElencoDocumenti(anno);
            } catch (const std::exception& e) {
                ReportCaught(e, e.what(), "PreparaRiepilogoStandard", 1);
            }
        }
    } ripristino{archivio, ricordato, anno};

    archivio.ArchivioTipologia(descrizione);
    archivio.CaricaElencoDocumenti(anno);
    TvekMemTable& report = dc.TabellaFattureReport;
    if (!report.Active()) report.Open();
    // Ordering by customer uses the document number as second key, so the documents of one
    // customer stay in number order.
    const std::string ordine = ordinamento == "Cli" ? "Denominazione;Fattura" : "Fattura";
    report.SortOn(ordine, report.SortOptions);
    // The table is kept between runs, so the rows of the previous summary must go before new ones
    // are added.
    report.EmptyTable();
    TvekMemTable& elenco = dc.TabellaFatture;
    // The pairs of fields and the row test's dates are found once for the whole index.
    const TCopiaCampiPerNome copia(elenco, report);
    // Where the copy leaves one of these fields null the loop writes 0; a copied value is kept.
    TField* const azzerati[] = {report.FieldByName("ScostamentoScorporoNegativo"),
                                report.FieldByName("IvaSeparata")};
    // The summary's "Totale" is what was invoiced, the total printed on the document: the
    // index's overall amount adds the line discounts back. The table lives only for the print.
    TField* const totale = report.FieldByName("ImportoComplessivo");
    TField* const imponibile = report.FieldByName("ImportoTotale");
    TField* const contributi = report.FieldByName("AliquotaTotale");
    TField* const iva = report.FieldByName("IVATotale");
    TField* denominazione = elenco.FieldByName("Denominazione");
    TField* data = elenco.FieldByName("Data");
    const TDateTime dal = StrToDate(inizio);
    const TDateTime al = StrToDate(fine);
    report.DisableControls();
    try {
        for (elenco.First(); !elenco.Eof(); elenco.Next()) {
            // Tested before Append, so a rejected document leaves no half-made row in the report
            // table.
            if (!NelRiepilogo(denominazione->AsString(), data->AsDateTime(), dal, al, cliente))
                continue;
            report.Append();
            copia.Copia();
            for (TField* campo : azzerati)
                if (campo->IsNull()) campo->SetAsFloat(0);
            // The three amounts are fields of the report table, not of the index, so they hold
            // this document's figures after Copia has run and not before.
            totale->SetAsFloat(TotaleDocumentoStampato(imponibile->AsFloat(), contributi->AsFloat(),
                                                       iva->AsFloat()));
            report.Post();
        }
    } catch (...) {
        // An error between Append and Post leaves an unfinished row, which is dropped. The
        // controls are enabled again on this way out as on the normal one, as each disabling needs
        // its enabling.
        if (report.State() != TDataSetState::dsBrowse) report.Cancel();
        report.EnableControls();
        throw;
    }
    report.EnableControls();
    // Rows appended after the sort are put in its order again.
    report.SortOn(ordine, report.SortOptions);
    // Leaves the table at its first row in the final order, ready for the preview's cursor.
    report.First();
    return FileRiepilogoStandard(ordinamento, orientamento);
}
