/*
 * Lets the user keep the supplier invoices of the open company together with the VAT summary rows
 * that belong to each one. The invoice goes through the base form's editing cycle, and the
 * overrides here supply its table, its number, its save target and the clean-up before a delete.
 * The summary rows bypass that cycle: two buttons append and delete them directly in a second
 * table and save it themselves. The two tables are tied by the invoice's Id, which is assigned
 * here and copied into each summary row added. Both tables belong to the supplier data module,
 * which must exist before the form is built.
 */
#include "registries/TabellaFattureFornitori.h"

#include <QHeaderView>
#include <algorithm>
#include <memory>

#include "Support/Binding.h"
#include "Support/DataSetModel.h"
#include "Support/Messaggi.h"
#include "Support/ModalForm.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "documents/NatureIva.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/StringList.h"
#include "platform/ui/UiService.h"
#include "registries/PannelliRegistro.h"

namespace {

// Turns a data module that was not created into an exception with a readable message, where a
// plain dereference would crash. Callers can therefore use the reference without a check of their
// own.
TDcVantix& Vantix() {
    if (!DcVantix) throw Exception("Il modulo dati dei fornitori non è stato creato.");
    return *DcVantix;
}

TDC& Dc() {
    if (!DC) throw Exception("Il modulo dati principale non è stato creato.");
    return *DC;
}

// The document types of the electronic invoice, the four-character codes the field holds.
const char* const kTipiDocumento[] = {
    "TD01 - Fattura",
    "TD02 - Acconto/anticipo su fattura",
    "TD03 - Acconto/anticipo su parcella",
    "TD04 - Nota di credito",
    "TD05 - Nota di debito",
    "TD06 - Parcella",
    "TD07 - Fattura semplificata",
    "TD08 - Nota di credito semplificata",
    "TD09 - Nota di debito semplificata",
    "TD16 - Integrazione fattura reverse charge interno",
    "TD17 - Integrazione/autofattura per acquisto servizi dall'estero",
    "TD18 - Integrazione per acquisto di beni intracomunitari",
    "TD19 - Integrazione/autofattura per acquisto di beni ex art.17 c.2 DPR 633/72",
    "TD20 - Autofattura per regolarizzazione e integrazione delle fatture",
    "TD21 - Autofattura per splafonamento",
    "TD22 - Estrazione beni da Deposito IVA",
    "TD23 - Estrazione beni da Deposito IVA con versamento dell'IVA",
    "TD24 - Fattura differita di cui all'art.21, comma 4, lett. a)",
    "TD25 - Fattura differita di cui all'art.21, comma 4, terzo periodo lett. b)",
    "TD26 - Cessione di beni ammortizzabili e per passaggi interni",
    "TD27 - Fattura per autoconsumo o per cessioni gratuite senza rivalsa",
    "TD28 - Acquisti da San Marino con IVA",
};

using F = TFormTabellaFattureFornitori;
// The form's layout as data: an entry without a parent goes into the panel given to BuildInto, the
// others into the entry they name, which stands earlier in the list. Invoice editors fill the left
// column, the summary grid with its editors and buttons the right one. The Field entries set the
// form's member pointers. The names matter too, because the constructor finds the labels to align
// by these strings.
const TComponent<F> kComponents[] = {
    {.name = "RigaFattura", .kind = Widget<QWidget>, .layout = TLayout::Row, .stretch = 1},
    {.name = "GrpFattura",
     .kind = Field<&F::GrpFattura>,
     .parent = "RigaFattura",
     .caption = "Fattura",
     .layout = TLayout::Column,
     .stretch = 1},
    {.name = "RigaFornitore",
     .kind = Widget<QWidget>,
     .parent = "GrpFattura",
     .layout = TLayout::Row},
    {.name = "LblIdFornitore",
     .kind = Widget<TLabel>,
     .parent = "RigaFornitore",
     .caption = "Fornitore"},
    {.name = "EditKS_IdFornitore",
     .kind = Field<&F::EditKS_IdFornitore>,
     .parent = "RigaFornitore",
     .stretch = 1},
    {.name = "RigaDenominazione",
     .kind = Widget<QWidget>,
     .parent = "GrpFattura",
     .layout = TLayout::Row},
    {.name = "LblDenominazione",
     .kind = Widget<TLabel>,
     .parent = "RigaDenominazione",
     .caption = "Denominazione"},
    {.name = "EditS_Denominazione",
     .kind = Field<&F::EditS_Denominazione>,
     .parent = "RigaDenominazione",
     .stretch = 1},
    {.name = "RigaTipo", .kind = Widget<QWidget>, .parent = "GrpFattura", .layout = TLayout::Row},
    {.name = "LblTipoDocumento",
     .kind = Widget<TLabel>,
     .parent = "RigaTipo",
     .caption = "Tipo documento"},
    {.name = "EditKS_TipoDocumento",
     .kind = Field<&F::EditKS_TipoDocumento>,
     .parent = "RigaTipo",
     .stretch = 1},
    {.name = "RigaRiferimento",
     .kind = Widget<QWidget>,
     .parent = "GrpFattura",
     .layout = TLayout::Row},
    {.name = "LblRiferimento",
     .kind = Widget<TLabel>,
     .parent = "RigaRiferimento",
     .caption = "Riferimento"},
    {.name = "EditS_Riferimento",
     .kind = Field<&F::EditS_Riferimento>,
     .parent = "RigaRiferimento",
     .stretch = 1},
    {.name = "LblData", .kind = Widget<TLabel>, .parent = "RigaRiferimento", .caption = "Data"},
    {.name = "EditS_Data",
     .kind = Field<&F::EditS_Data>,
     .parent = "RigaRiferimento",
     .stretch = 1},
    {.name = "RigaCausale",
     .kind = Widget<QWidget>,
     .parent = "GrpFattura",
     .layout = TLayout::Row},
    {.name = "LblCausale", .kind = Widget<TLabel>, .parent = "RigaCausale", .caption = "Causale"},
    {.name = "EditS_Causale",
     .kind = Field<&F::EditS_Causale>,
     .parent = "RigaCausale",
     .stretch = 1},
    {.name = "RigaImporto",
     .kind = Widget<QWidget>,
     .parent = "GrpFattura",
     .layout = TLayout::Row},
    {.name = "LblDivisa", .kind = Widget<TLabel>, .parent = "RigaImporto", .caption = "Divisa"},
    {.name = "EditS_Divisa", .kind = Field<&F::EditS_Divisa>, .parent = "RigaImporto"},
    {.name = "LblImportoPagamento",
     .kind = Widget<TLabel>,
     .parent = "RigaImporto",
     .caption = "Importo pagamento"},
    {.name = "EditS_ImportoPagamento",
     .kind = Field<&F::EditS_ImportoPagamento>,
     .parent = "RigaImporto",
     .stretch = 1},
    {.name = "LblId", .kind = Widget<TLabel>, .parent = "RigaImporto", .caption = "N."},
    {.name = "EditS_Id", .kind = Field<&F::EditS_Id>, .parent = "RigaImporto"},
    {.kind = Stretch, .parent = "GrpFattura"},
    {.name = "PnlRiepilogo",
     .kind = Field<&F::PnlRiepilogo>,
     .parent = "RigaFattura",
     .caption = "Riepilogo",
     .layout = TLayout::Column,
     .stretch = 1},
    {.name = "EventDBGrid1",
     .kind = Field<&F::EventDBGrid1>,
     .parent = "PnlRiepilogo",
     .stretch = 1},
    {.name = "RigaImponibile",
     .kind = Widget<QWidget>,
     .parent = "PnlRiepilogo",
     .layout = TLayout::Row},
    {.name = "LblImponibile",
     .kind = Widget<TLabel>,
     .parent = "RigaImponibile",
     .caption = "Imponibile"},
    {.name = "EditS_Imponibile",
     .kind = Field<&F::EditS_Imponibile>,
     .parent = "RigaImponibile",
     .stretch = 1},
    {.name = "LblAliquotaIva",
     .kind = Widget<TLabel>,
     .parent = "RigaImponibile",
     .caption = "Aliquota IVA"},
    {.name = "EditS_AliquotaIva",
     .kind = Field<&F::EditS_AliquotaIva>,
     .parent = "RigaImponibile",
     .stretch = 1},
    {.name = "RigaEsigibilita",
     .kind = Widget<QWidget>,
     .parent = "PnlRiepilogo",
     .layout = TLayout::Row},
    {.name = "LblEsigibilita",
     .kind = Widget<TLabel>,
     .parent = "RigaEsigibilita",
     .caption = "Esigibilità"},
    {.name = "EditKS_Esigibilita",
     .kind = Field<&F::EditKS_Esigibilita>,
     .parent = "RigaEsigibilita",
     .stretch = 1},
    {.name = "RigaPulsantiRiepilogo",
     .kind = Widget<QWidget>,
     .parent = "PnlRiepilogo",
     .layout = TLayout::Row},
    {.kind = Stretch, .parent = "RigaPulsantiRiepilogo"},
    {.name = "BtnAggiungiRiep",
     .kind = Field<&F::BtnAggiungiRiep>,
     .parent = "RigaPulsantiRiepilogo",
     .caption = " Aggiungi riepilogo",
     .handler = &F::BtnAggiungiRiepClick,
     .picture = "BtnSomma"},
    {.name = "BtnEliminaRiep",
     .kind = Field<&F::BtnEliminaRiep>,
     .parent = "RigaPulsantiRiepilogo",
     .caption = " Elimina riepilogo",
     .handler = &F::BtnEliminaRiepClick,
     .picture = "BtnSottrai"},
};

}  // namespace

// The base form's save covers only the invoices, so each place that changes summary rows calls
// this afterwards; without it the change would stay in memory.
void SalvaRiepiloghiFornitori() {
    // Loaded from the company's folder, so written there under the same name.
    Dc().SalvaTabella(false, &Vantix().TabellaFattFornRiep, "Data", "FattureFornitoriRiep", 1);
}

// The order matters: BuildInto sets the editor pointers used by the lines after it, and Costruisci
// comes once the editors exist because it runs the base steps that call this class's overrides.
TFormTabellaFattureFornitori::TFormTabellaFattureFornitori(QWidget* owner)
    : TFormTabellaBase(owner) {
    setObjectName("FormTabellaFattureFornitori");
    TDcVantix& v = Vantix();
    BuildInto(*this, *PnlCampi, kComponents);
    AllineaEtichette(
        {findChild<QWidget*>("LblIdFornitore"), findChild<QWidget*>("LblDenominazione"),
         findChild<QWidget*>("LblTipoDocumento"), findChild<QWidget*>("LblRiferimento"),
         findChild<QWidget*>("LblCausale"), findChild<QWidget*>("LblDivisa")});
    // The columns are aligned separately, each with the labels that begin its rows; labels in the
    // middle of a row, such as the one for the date, are left out.
    AllineaEtichette({findChild<QWidget*>("LblImponibile"), findChild<QWidget*>("LblEsigibilita")});
    EditS_ImportoPagamento->setEnabled(false);
    // The number is assigned by ProssimoId and ties the summary rows to the invoice, so the user
    // can read it but not type over it.
    EditS_Id->setReadOnly(true);
    EditS_Id->setMaximumWidth(70);
    EditS_Divisa->setMaximumWidth(60);
    for (const char* tipo : kTipiDocumento) EditKS_TipoDocumento->addItem(Q(tipo));
    // A combo box selects its first entry as soon as it gets one. Clearing the selection keeps a
    // new invoice from silently becoming a TD01.
    EditKS_TipoDocumento->setCurrentIndex(-1);
    AggiungiVoci(*EditKS_Esigibilita, VociEsigibilitaIva());

    // The summary rows reach the grid through a chain: table, data source, model, grid view. The
    // model is a child of the form and so is deleted with it.
    DetailGridSource.SetDataSet(&v.TabellaFattFornRiep);
    ModelRiepilogo = new TDataSetModel(this);
    ModelRiepilogo->setObjectName("ModelRiepilogo");
    ModelRiepilogo->SetDataSource(&DetailGridSource);
    CollegaGriglia(*EventDBGrid1, *ModelRiepilogo, v.TabellaFattFornRiep,
                   [this] { MostraRecord(); });
    // A click on a summary row shows the record again, which brings that row's values into the
    // editors under the grid.
    connect(EventDBGrid1, &QAbstractItemView::clicked, this, [this] { MostraRecord(); });
    EventDBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    PnlCampi->setMinimumHeight(250);
    resize(980, 640);
    Costruisci();
    // Run here as well, so the supplier list and a default date are in place as soon as the form
    // exists.
    AllaVisualizzazione();
}

// Qt deletes child objects in the base destructor, after this class's own members are gone.
// Detaching the model first keeps it from reaching a data source that no longer exists.
TFormTabellaFattureFornitori::~TFormTabellaFattureFornitori() {
    ModelRiepilogo->SetDataSource(nullptr);
}

TFormTabellaFattureFornitori* TFormTabellaFattureFornitori::Create(QWidget* owner) {
    return SafeCreateForm<TFormTabellaFattureFornitori>(owner);
}

TDataSet* TFormTabellaFattureFornitori::Tabella() {
    return &Vantix().TabellaFattureFornitori;
}

std::string TFormTabellaFattureFornitori::Titolo() {
    return "Fatture Fornitori";
}

void TFormTabellaFattureFornitori::SalvaTabella(TDataSet& tabella) {
    // The register belongs to the open company: saved where it is loaded from.
    Dc().SalvaTabella(false, &tabella, "Data", "FattureFornitori", 1);
}

// Returns the highest Id in the register plus one: Ids 3, 7 and 5 give 8, and an empty register
// gives 1. After the highest invoice is deleted its number is given out again, which is one more
// reason why CancellaRecord must take the summary rows along: a later invoice would otherwise
// inherit them.
int TFormTabellaFattureFornitori::ProssimoId() {
    TDataSet& fatture = Vantix().TabellaFattureFornitori;
    int massimo = 0;
    // The scan moves the table's cursor, so the current row is remembered and restored before the
    // controls are enabled again; the grid then doesn't run through the rows. An empty table has
    // no row to remember, and the empty bookmark skips the restore.
    const TBookmark qui = fatture.IsEmpty() ? TBookmark() : fatture.GetBookmark();
    fatture.DisableControls();
    for (fatture.First(); !fatture.Eof(); fatture.Next())
        massimo = std::max(massimo, fatture.FieldByName("Id")->AsInteger());
    if (!qui.empty()) fatture.GotoBookmark(qui);
    fatture.EnableControls();
    return massimo + 1;
}

// The number has to be in its editor before the base runs, since the base copies the editors into
// the record. With Ids 1, 2 and 4, an add writes 5, while a modify on invoice 4 writes 4 back, so
// a leftover number in the editor cannot renumber the row.
bool TFormTabellaFattureFornitori::Modifica(unsigned char tipo) {
    TDataSet& fatture = Vantix().TabellaFattureFornitori;
    // A modify on an empty register adds, so it numbers like an add.
    const bool nuova = tipo == 0 || fatture.IsEmpty();
    EditS_Id->setText(Q(nuova ? IntToStr(ProssimoId()) : fatture.FieldByName("Id")->AsString()));
    return TFormTabellaBase::Modifica(tipo);
}

bool TFormTabellaFattureFornitori::CancellaRecord(TDataSet& tabella) {
    // The summary shows the invoice's rows only while the register stands on it.
    TDataSet& riepilogo = Vantix().TabellaFattFornRiep;
    // Deleting a row already brings another one under the cursor, so stepping with Next would skip
    // rows. Going back to the first row each time ends only when none is left.
    for (riepilogo.First(); !riepilogo.Eof(); riepilogo.First()) riepilogo.Delete();
    SalvaRiepiloghiFornitori();
    return TFormTabellaBase::CancellaRecord(tabella);
}

// The base fills the invoice's editors first, then the current summary row fills its own. An
// invoice without summary rows skips the second step.
void TFormTabellaFattureFornitori::MostraRecord() {
    TFormTabellaBase::MostraRecord();
    TDataSet& riepilogo = Vantix().TabellaFattFornRiep;
    if (!riepilogo.IsEmpty()) RecordToFormAll(riepilogo, this);
}

void TFormTabellaFattureFornitori::ImpostaPulsanti() {
    TFormTabellaBase::ImpostaPulsanti();
}

void TFormTabellaFattureFornitori::AllaVisualizzazione() {
    TFormTabellaBase::AllaVisualizzazione();
    TStringList fornitori;
    FillListFromFields(fornitori, Vantix().TabellaFornitori, "IdFornitore", "Denominazione");
    // Refilling the combo replaces its entries, so the chosen supplier's code is read beforehand
    // and selected again afterwards. This lets the method run repeatedly without losing the
    // choice.
    const std::string scelto = CodiceCombo(*EditKS_IdFornitore);
    RiempiCombo(*EditKS_IdFornitore, fornitori);
    if (!scelto.empty()) SelezionaCodice(*EditKS_IdFornitore, scelto);
    // Only an empty date becomes today's; the date of an invoice already shown stays.
    if (S(EditS_Data->text()).empty()) EditS_Data->setText(Q(DateToStr(Date())));
}

void TFormTabellaFattureFornitori::BtnAggiungiRiepClick() {
    TDcVantix& v = Vantix();
    TDataSet& fatture = v.TabellaFattureFornitori;
    // A summary row belongs to the invoice shown; with none it would belong to nobody.
    if (fatture.IsEmpty()) return;
    TDataSet& riepilogo = v.TabellaFattFornRiep;
    riepilogo.Append();
    // This copy is what ties the row to its invoice. With invoice 4 current, a taxable amount of
    // 100 and a rate of 22, the new row holds Id 4, 100 and 22.
    riepilogo.FieldByName("Id")->SetAsInteger(fatture.FieldByName("Id")->AsInteger());
    riepilogo.FieldByName("ImponibileImporto")->SetAsFloat(EditS_Imponibile->Value());
    riepilogo.FieldByName("AliquotaIva")->SetAsFloat(EditS_AliquotaIva->Value());
    riepilogo.FieldByName("EsigibilitaIva")->SetAsString(CodiceCombo(*EditKS_Esigibilita));
    riepilogo.Post();
    SalvaRiepiloghiFornitori();
}

// Deletes only the current summary row and leaves the invoice alone. Any answer other than Yes
// changes nothing, and neither does an empty summary.
void TFormTabellaFattureFornitori::BtnEliminaRiepClick() {
    TDataSet& riepilogo = Vantix().TabellaFattFornRiep;
    if (riepilogo.IsEmpty()) return;
    if (MsgQuestionTitled("MsgQst.ClearFatForRiep", "Sicuri di voler eliminare il riepilogo?",
                          "Conferma eliminazione") != IDYES)
        return;
    riepilogo.Delete();
    SalvaRiepiloghiFornitori();
}

// The form lives only for this call: the pointer deletes it once the modal window closes. Deleting
// a Qt object also removes it from its owner, so the owner won't delete it a second time. If
// creation yields no form, nothing is opened.
void ApriTabellaFattureFornitori(QWidget* owner) {
    std::unique_ptr<TFormTabellaFattureFornitori> form(TFormTabellaFattureFornitori::Create(owner));
    if (form) ShowModal(*form);
}
