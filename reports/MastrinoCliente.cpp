/*
 * Shows one customer's ledger in a modal window, and prints it. Filtering checks the two dates and
 * then computes: the index of the starting year is loaded into TabellaFatture, its rows are
 * scanned, and the matching ones become debit and credit rows of TabellaMastrino, which the grid
 * shows through SourceMastrino. The window opens either blank, waiting for the filter button, or
 * already computed for a given customer, in which case the computation comes before the show event
 * and must survive it. Both tables live in the shared data module, so the code brackets its
 * changes with DisableControls and EnableControls. Printing runs over the same TabellaMastrino
 * rows, not over a new computation.
 */
#include "reports/MastrinoCliente.h"

#include <QHeaderView>
#include <QPointer>

#include "Support/AnteprimaStampa.h"
#include "Support/Cartelle.h"
#include "Support/DataSetModel.h"
#include "Support/DateHelpers.h"
#include "Support/FormBuilder.h"
#include "Support/Help.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Suggerimenti.h"
#include "Support/UserPlacement.h"
#include "archive/ArchivioDocumenti.h"
#include "datastore/DataModule.h"
#include "documents/Arrotonda.h"
#include "documents/Importi.h"
#include "documents/ServizioArchivio.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/report/DataSetCursor.h"
#include "platform/report/Report.h"
#include "platform/ui/UiService.h"
#include "reports/ServiziRiepiloghi.h"

namespace {

using Riepiloghi::Archivio;
using Riepiloghi::Dati;

using F = TFormMastrinoCliente;
// Each entry with a Field kind names the member that receives the control; those members start as
// null, so the constructor can use them only after BuildForm has run. A parent stands above its
// children in the list.
const TComponent<F> kComponents[] = {
    {.name = "PnlFiltri", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "LblCliente", .kind = Widget<TLabel>, .parent = "PnlFiltri", .caption = "Cliente:"},
    {.name = "EditS_Denominazione",
     .kind = Field<&F::EditS_Denominazione>,
     .parent = "PnlFiltri",
     .stretch = 1},
    {.name = "LblDal", .kind = Widget<TLabel>, .parent = "PnlFiltri", .caption = "Dal:"},
    {.name = "EditS_DataDal", .kind = Field<&F::EditS_DataDal>, .parent = "PnlFiltri"},
    {.name = "LblAl", .kind = Widget<TLabel>, .parent = "PnlFiltri", .caption = "Al:"},
    {.name = "EditS_DataAl", .kind = Field<&F::EditS_DataAl>, .parent = "PnlFiltri"},
    {.name = "BtnFiltra",
     .kind = Field<&F::BtnFiltra>,
     .parent = "PnlFiltri",
     .caption = "Filtra",
     .handler = &F::BtnFiltraClick},
    {.name = "Griglia", .kind = Field<&F::Griglia>, .stretch = 1},
    {.name = "PnlTotali", .kind = Widget<TPanel>, .layout = TLayout::Row},
    {.name = "LblTitoloDare",
     .kind = Widget<TLabel>,
     .parent = "PnlTotali",
     .caption = "Totale Dare:"},
    {.name = "LblDare", .kind = Field<&F::LblDare>, .parent = "PnlTotali", .caption = "0,00"},
    {.name = "LblTitoloAvere",
     .kind = Widget<TLabel>,
     .parent = "PnlTotali",
     .caption = "Totale Avere:"},
    {.name = "LblAvere", .kind = Field<&F::LblAvere>, .parent = "PnlTotali", .caption = "0,00"},
    {.name = "LblTitoloSaldo", .kind = Widget<TLabel>, .parent = "PnlTotali", .caption = "Saldo:"},
    {.name = "LblSaldo", .kind = Field<&F::LblSaldo>, .parent = "PnlTotali", .caption = "0,00"},
    {.kind = Stretch, .parent = "PnlTotali"},
    {.name = "LabelInfo", .kind = Field<&F::LabelInfo>},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "BtnFastHint",
     .kind = Field<&F::BtnFastHint>,
     .parent = "PnlPulsanti",
     .caption = "?",
     .handler = &F::BtnFastHintClick},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnStampa",
     .kind = Field<&F::BtnStampa>,
     .parent = "PnlPulsanti",
     .caption = "Stampa",
     .handler = &F::BtnStampaClick},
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

TFormMastrinoCliente::TFormMastrinoCliente(QWidget* owner) : TModalForm(owner) {
    // The name also selects the help text: BtnFastHintClick builds "FormMastrinoCliente.hpr" from
    // it, so renaming the object means renaming that file.
    setObjectName("FormMastrinoCliente");
    setWindowTitle(Q("Mastrino Cliente"));
    setSizeGripEnabled(true);
    BuildForm(*this, kComponents, TLayout::Column);
    // An editable box accepts a name that is not in its list. Without this, setCurrentText would
    // do nothing for a customer missing from the items, and CalcolaMastrino and FormShow both rely
    // on it.
    EditS_Denominazione->setEditable(true);
    BtnFastHint->setFixedWidth(28);
    BtnFiltra->setDefault(true);
    for (TLabel* l : {LblDare, LblAvere, LblSaldo}) {
        l->setMinimumWidth(100);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }

    TDC& dc = Dati();
    // The table belongs to the data module and may already be open from an earlier use, so it is
    // opened only when needed.
    if (!dc.TabellaMastrino.Active()) dc.TabellaMastrino.Open();
    Model = new TDataSetModel(this);
    Model->setObjectName("Model");
    Model->SetColumns({{"Data", "Data", 0},
                       {"Descrizione", "Descrizione", 0},
                       {"Dare", "Dare", 0},
                       {"Avere", "Avere", 0}});
    dc.SourceMastrino.SetDataSet(&dc.TabellaMastrino);
    Model->SetDataSource(&dc.SourceMastrino);
    Griglia->setModel(Model);
    Griglia->verticalHeader()->hide();
    // Section 1 is "Descrizione", the second entry given to SetColumns; moving the columns means
    // changing this index too.
    Griglia->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    // The focus also moves while the window is being destroyed: the handlers hold no `this`.
    QPointer<TLabel> info = LabelInfo;
    QWidget* finestra = this;
    aiuti_ = AttachEnterExitHandlers(
        this,
        [info](QWidget*) {
            if (info) info->clear();
        },
        [info, finestra](QWidget* controllo) {
            if (info) FastHintText(finestra, controllo, info);
        });
    resize(720, 480);
    auto* placement = new TFormPlacement(this);
    placement->setObjectName("FormPlacement");
    PlaceWithUserSettings(*placement, *this);
}

TFormMastrinoCliente::~TFormMastrinoCliente() {
    // The destructor body runs before the base class destroys the child controls, so the focus
    // handlers are detached while the controls still exist. The model is then cut from
    // SourceMastrino, which belongs to the data module and not to this window.
    delete aiuti_;
    Model->SetDataSource(nullptr);
}

TFormMastrinoCliente* TFormMastrinoCliente::Create(QWidget* owner) {
    return SafeCreateForm<TFormMastrinoCliente>(owner);
}

void MostraMastrinoCliente(QWidget* owner) {
    std::unique_ptr<TFormMastrinoCliente> form(TFormMastrinoCliente::Create(owner));
    // A failed creation has been reported already and gives a null pointer, so nothing more is
    // shown.
    if (form) ShowModal(*form);
}

void MostraMastrinoDelCliente(QWidget* owner, const std::string& cliente) {
    std::unique_ptr<TFormMastrinoCliente> form(TFormMastrinoCliente::Create(owner));
    if (form) form->MostraMastrino(cliente);
}

std::string TFormMastrinoCliente::FileReport() {
    return SharedSubDir("Default") + "Mastrino Cliente.frf";
}

// Runs at each show of the window, after the base class has handled the event, so the customer
// list is read afresh every time.
void TFormMastrinoCliente::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    FormShow();
}

void TFormMastrinoCliente::FormShow() {
    // Clearing the box also drops the text being edited. It is saved here and put back after the
    // refill, so a customer set by MostraMastrino before the window appears is kept.
    const std::string scritto = S(EditS_Denominazione->currentText());
    EditS_Denominazione->clear();
    TDataSet& clienti = Dati().TabellaClienti;
    if (clienti.Active()) {
        // The customers table is shared with the rest of the program: the bookmark returns its
        // cursor to the row it was on before the scan.
        const TBookmark posizione = clienti.GetBookmark();
        for (clienti.First(); !clienti.Eof(); clienti.Next())
            EditS_Denominazione->addItem(Q(clienti.FieldByName("Denominazione")->AsString()));
        clienti.GotoBookmark(posizione);
    }
    EditS_Denominazione->setCurrentText(Q(scritto));
    // Once a ledger has been computed the date fields hold its period, and filling in the current
    // year would make them disagree with the rows. Otherwise the proposal is 1 January to 31
    // December of the current year.
    if (calcolato_) return;
    const int anno = YearOf(Date());
    EditS_DataDal->setText(Q(DateToStr(EncodeDate(anno, 1, 1))));
    EditS_DataAl->setText(Q(DateToStr(EncodeDate(anno, 12, 31))));
}

int TFormMastrinoCliente::MostraMastrino(const std::string& cliente) {
    const int anno = YearOf(Date());
    try {
        CalcolaMastrino(cliente, EncodeDate(anno, 1, 1), EncodeDate(anno, 12, 31));
    } catch (const std::exception& e) {
        // A failure is reported and the window still opens, so the user can change the filter and
        // try again.
        ReportCaught(e, e.what(), "MostraMastrino", 1);
    }
    return ShowModal(*this);
}

TDateTime TFormMastrinoCliente::Data(const TDateEdit* edit) const {
    TDateTime data;
    // Minus one stands for a text that is not a date; VerificaFiltro takes any negative value as
    // missing.
    if (!TryStrToDate(Trim(S(edit->text())), data)) return -1;
    return data;
}

bool TFormMastrinoCliente::VerificaFiltro() {
    const TDateTime dal = Data(EditS_DataDal);
    const TDateTime al = Data(EditS_DataAl);
    // The computation loads the index of a single year, that of the starting date, so a period
    // across two years would lose the documents of the second. From 01/02/2024 to 30/11/2024
    // passes; from 01/12/2023 to 31/01/2024 is refused, as is an unreadable date.
    if (dal >= 0 && al >= 0 && YearOf(dal) == YearOf(al)) return true;
    LabelInfo->setStyleSheet(QStringLiteral("color: red"));
    LabelInfo->setText(Q("E' possibile selezionare solo intervalli nello stesso anno."));
    EditS_DataAl->setFocus();
    return false;
}

void TFormMastrinoCliente::BtnFiltraClick() {
    // A refused filter leaves the rows and totals of the previous ledger in place.
    if (!VerificaFiltro()) return;
    try {
        CalcolaMastrino(S(EditS_Denominazione->currentText()), Data(EditS_DataDal),
                        Data(EditS_DataAl));
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "BtnFiltraClick", 1);
    }
}

void TFormMastrinoCliente::CalcolaMastrino(const std::string& cliente, TDateTime dal,
                                           TDateTime al) {
    // The fields are rewritten from the arguments, so they agree with the ledger also when the
    // caller is MostraMastrino and not the filter button.
    EditS_Denominazione->setCurrentText(Q(cliente));
    EditS_DataDal->setText(Q(DateToStr(dal)));
    EditS_DataAl->setText(Q(DateToStr(al)));
    // Set before the work starts: even if the computation fails, FormShow then leaves the
    // requested period in the fields.
    calcolato_ = true;
    totaleDare_ = 0;
    totaleAvere_ = 0;

    TArchivioDocumenti& archivio = Archivio();
    archivio.ArchivioTipologia("FATTURA");
    // Loads the index that the loop below reads through TabellaFatture. The type has to be made
    // current first, since the list is loaded for the current type.
    archivio.CaricaElencoDocumenti(YearOf(dal));
    TDC& dc = Dati();
    TvekMemTable& mastrino = dc.TabellaMastrino;
    if (!mastrino.Active()) mastrino.Open();
    // Keeps the grid from following every appended row. From here each exit of the loop, normal or
    // by exception, has to reach an EnableControls.
    mastrino.DisableControls();
    mastrino.SortOn("Data", mastrino.SortOptions);
    mastrino.EmptyTable();
    const std::string valuta = ImpostazioniGlobali().Valuta;
    TvekMemTable& elenco = dc.TabellaFatture;
    // Appends one ledger row. "Cliente" and "Valuta" are stored in every row although the grid has
    // no column for them.
    auto riga = [&](TDateTime data, const std::string& descrizione, double dare, double avere) {
        mastrino.Append();
        mastrino.FieldByName("Data")->SetAsDateTime(data);
        mastrino.FieldByName("Descrizione")->SetAsString(descrizione);
        mastrino.FieldByName("Dare")->SetAsFloat(dare);
        mastrino.FieldByName("Avere")->SetAsFloat(avere);
        mastrino.FieldByName("Cliente")->SetAsString(cliente);
        mastrino.FieldByName("Valuta")->SetAsString(valuta);
        mastrino.Post();
    };
    TField* denominazione = elenco.FieldByName("Denominazione");
    TField* campoData = elenco.FieldByName("Data");
    try {
        for (elenco.First(); !elenco.Eof(); elenco.Next()) {
            // The amounts are read only for the customer's documents of the period.
            if (denominazione->AsString() != cliente) continue;
            const TDateTime data = campoData->AsDateTime();
            // Both ends belong to the period: with a range from 01/03 to 31/03, a document dated
            // 31/03 is kept.
            if (data < dal || data > al) continue;
            TAggregazioneImporti importi;
            archivio.LeggiImportiElenco(elenco, importi);
            // The reader gives the lines before their discount, and the complete amount adds
            // the discount back once more: taken as it is, less the discount once, a discounted
            // document would be debited its discount on top. The lines after their discount
            // are what the index keeps.
            importi.ImportoTotale -= importi.ScontoTotale;
            // The separate VAT is taken off as well, so it appears in neither the debit nor the
            // credit of the document.
            const double importo = static_cast<double>(importi.GetImportoComplessivo()) -
                                   importi.IvaSeparata - importi.ScontoTotale;
            // The line shows what the totals setting rounds it to.
            const double mostrato = ArrotondaTotale(importo);
            const std::string numero = elenco.FieldByName("Fattura")->AsString();
            riga(data, "Fattura n." + numero, mostrato, 0);
            totaleDare_ += importo;
            // A paid document adds the same amount to both sides, so it leaves the balance
            // unchanged: 100 debited and 100 credited give 0. The period has selected the document
            // by its own date; the payment row takes the payment date as it is.
            if (elenco.FieldByName("Pagato")->AsBoolean()) {
                riga(elenco.FieldByName("DataPagamento")->AsDateTime(), "Saldo fattura n." + numero,
                     0, mostrato);
                totaleAvere_ += importo;
            }
        }
    } catch (...) {
        // Without this the grid would stay frozen after an error. The totals are shown for the
        // documents handled so far, and the exception goes on to the caller, which reports it.
        mastrino.EnableControls();
        MostraTotali();
        throw;
    }
    // Lines appended after the sort are put in its order again.
    mastrino.SortOn("Data", mastrino.SortOptions);
    mastrino.First();
    mastrino.EnableControls();
    MostraTotali();
}

void TFormMastrinoCliente::MostraTotali() {
    LblDare->setText(Q(FormattaNumero(totaleDare_, 2)));
    LblAvere->setText(Q(FormattaNumero(totaleAvere_, 2)));
    // The balance is the difference of the unrounded sums, formatted afterwards, and not the
    // difference of the two labels: debits of 150 and credits of 100 show 50.
    LblSaldo->setText(Q(FormattaNumero(totaleDare_ - totaleAvere_, 2)));
}

void TFormMastrinoCliente::BtnStampaClick() {
    const std::string modello = FileReport();
    if (!FileExists(modello)) {
        ShowErrorBoxTitled(
            "Impossibile trovare il file di report.\n\nFile non trovato: '" + modello + "'",
            "Impossibile stampare");
        return;
    }
    QPointer<TFormAnteprimaStampa> anteprima = AnteprimaStampa::CreateDefault();
    if (anteprima.isNull()) return;
    TvekMemTable& mastrino = Dati().TabellaMastrino;
    // The report keeps the address of this cursor, so the preview must be gone before the function
    // returns; both ways out below delete it first.
    TfrDataSetCursor cursore(mastrino);
    try {
        anteprima->Contesto.ImpostaValore("Valuta", ImpostazioniGlobali().Valuta);
        anteprima->Contesto.ImpostaValore("Cliente", S(EditS_Denominazione->currentText()));
        anteprima->Contesto.ImpostaValore("DataInizio", S(EditS_DataDal->text()));
        anteprima->Contesto.ImpostaValore("DataFine", S(EditS_DataAl->text()));
        anteprima->Report.RegisterDataset("ReportMastrini", &cursore);
        // Preparing the report moves the table's cursor through the ledger, so the grid is kept
        // from following it. The inner catch turns the controls on again before the outer one
        // shows the error.
        mastrino.DisableControls();
        try {
            anteprima->Report.LoadFromFile(modello);
            anteprima->Report.PrepareReport();
        } catch (...) {
            mastrino.EnableControls();
            throw;
        }
        mastrino.EnableControls();
        mastrino.First();
        anteprima->ShowPreparedReport();
    } catch (const std::exception& e) {
        delete anteprima.data();
        // The program's own exceptions carry their text in Message(); others give it through
        // what().
        const auto* proprio = dynamic_cast<const Exception*>(&e);
        ShowErrorBoxTitled(proprio ? proprio->Message() : std::string(e.what()),
                           "Impossibile stampare");
        return;
    }
    ShowModal(*anteprima);
    // The preview may have been destroyed while it was shown. The QPointer is then null, which
    // prevents a second deletion.
    if (!anteprima.isNull()) delete anteprima.data();
}

void TFormMastrinoCliente::BtnConfermaClick() {
    done(mrOk);
}

void TFormMastrinoCliente::BtnAnnullaClick() {
    done(mrCancel);
}

void TFormMastrinoCliente::BtnFastHintClick() {
    ShowHintFile(AppSubDir("Helper") + S(objectName()) + ".hpr", BtnFastHint);
}
