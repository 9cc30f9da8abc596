/*
 * Builds the agents window from a component table and ties its second grid, buttons and handlers
 * to the tables of one shared data module. Control arrives through the base form's overridden
 * hooks or through the button, click and key handlers connected in the constructor. They all reach
 * the data through Vantix() and work on the current row of the agents table. The detail tables for
 * bands and prices follow that row, so code that deletes an agent has to empty them while the row
 * is still current. Changes to the bands are saved as soon as they are made, without waiting for
 * the agent's own record.
 */
#include "registries/TblAgenti.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <vector>

#include "Support/Aspetto.h"
#include "Support/Binding.h"
#include "Support/DataSetModel.h"
#include "Support/EtichetteStato.h"
#include "Support/Messaggi.h"
#include "Support/ModalForm.h"
#include "Support/Sistema.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/ui/UiService.h"
#include "registries/MastrinoAgente.h"
#include "registries/PannelliRegistro.h"
#include "registries/TblArticoliAgente.h"

namespace {

// Looks the module up at each call instead of caching a reference, and throws a readable error if
// it has not been created. Every handler that touches the tables goes through here, so none has to
// test the pointer itself.
TDcVantix& Vantix() {
    if (!DcVantix) throw Exception("Il modulo dati degli agenti non è stato creato.");
    return *DcVantix;
}

using F = TFormTabellaAgenti;
// The commission type beside the name.
const TComponent<F> kPrimaRiga[] = {
    {.name = "LblTipologiaProvvigione",
     .kind = Widget<TLabel>,
     .parent = "RigaDenominazione",
     .caption = "Tipo provvigione"},
    {.name = "EditKS_TipologiaProvvigione",
     .kind = Field<&F::EditKS_TipologiaProvvigione>,
     .parent = "RigaDenominazione",
     .stretch = 2},
};

// The free space under the contact rows and the commission bands' page.
const TComponent<F> kPaginaCondizioni[] = {
    {.kind = Stretch, .parent = "PageAgente"},
    {.name = "PageCondizioni",
     .kind = Field<&F::PageCondizioni>,
     .parent = "Pages",
     .layout = TLayout::Column},
    {.name = "GridCondizioni",
     .kind = Field<&F::GridCondizioni>,
     .parent = "PageCondizioni",
     .stretch = 1},
    {.name = "GrpCondizione",
     .kind = Field<&F::GrpCondizione>,
     .parent = "PageCondizioni",
     .caption = "Condizione",
     .layout = TLayout::Row},
    {.name = "LblLimiteInferiore",
     .kind = Widget<TLabel>,
     .parent = "GrpCondizione",
     .caption = "Limite inferiore"},
    {.name = "EditS_LimiteInferiore",
     .kind = Field<&F::EditS_LimiteInferiore>,
     .parent = "GrpCondizione",
     .stretch = 1},
    {.name = "LblLimiteSuperiore",
     .kind = Widget<TLabel>,
     .parent = "GrpCondizione",
     .caption = "Limite superiore"},
    {.name = "EditS_LimiteSuperiore",
     .kind = Field<&F::EditS_LimiteSuperiore>,
     .parent = "GrpCondizione",
     .stretch = 1},
    {.name = "LblProvvigione",
     .kind = Widget<TLabel>,
     .parent = "GrpCondizione",
     .caption = "Provvigione (%)"},
    {.name = "EditS_Provvigione",
     .kind = Field<&F::EditS_Provvigione>,
     .parent = "GrpCondizione",
     .stretch = 1},
    {.name = "BtnAggiungiCondizione",
     .kind = Field<&F::BtnAggiungiCondizione>,
     .parent = "GrpCondizione",
     .caption = "Aggiungi",
     .handler = &F::BtnAggiungiCondizioneClick,
     .picture = "BtnAggiungi"},
    {.name = "BtnEliminaCondizione",
     .kind = Field<&F::BtnEliminaCondizione>,
     .parent = "GrpCondizione",
     .caption = "Elimina",
     .handler = &F::BtnEliminaCondizioneClick,
     .picture = "BtnElimina"},
};

// The agent's page (the name and contact rows) and the commission bands' page.
std::vector<TComponent<F>> Componenti() {
    std::vector<TComponent<F>> c = {
        {.name = "Pages", .kind = Field<&F::Pages>, .stretch = 1},
        {.name = "PageAgente",
         .kind = Field<&F::PageAgente>,
         .parent = "Pages",
         .layout = TLayout::Column},
    };
    const std::vector<TComponent<F>> contatti =
        RigheContatti<F>("PageAgente", "Denominazione Agente", kPrimaRiga);
    // The order matters: the first entry of kPaginaCondizioni is the stretch of PageAgente, and it
    // ends up below the contact rows only because those are appended before it.
    c.insert(c.end(), contatti.begin(), contatti.end());
    c.insert(c.end(), std::begin(kPaginaCondizioni), std::end(kPaginaCondizioni));
    return c;
}

const char* const kTitoliCondizioni[][2] = {{"LimiteInferiore", "Limite inferiore"},
                                            {"LimiteSuperiore", "Limite superiore"},
                                            {"Provvigione", "Provvigione (%)"}};

const char* const kColonneAgenti[] = {"IdAgente",      "Denominazione",       "CodiceFiscale",
                                      "PartitaIVA",    "Indirizzo",           "Citta",
                                      "CAP",           "Provincia",           "Stato",
                                      "Telefono",      "TelefonoAlternativo", "Fax",
                                      "IndirizzoMail", "BancaAppoggio",       "ModalitaPagamento",
                                      "Destinazione",  "TipologiaProvvigione"};

// Deletes every row the detail table shows for its master's current row.
void SvuotaDettaglio(TDataSet& dettaglio) {
    // Goes back to the first row after every deletion, so the loop does not depend on where Delete
    // leaves the cursor. With three rows it deletes three times, and the fourth First finds Eof;
    // an empty table deletes nothing.
    for (dettaglio.First(); !dettaglio.Eof(); dettaglio.First()) dettaglio.Delete();
}

}  // namespace

TFormTabellaAgenti::TFormTabellaAgenti(QWidget* owner) : TFormTabellaBase(owner) {
    setObjectName("FormTabellaAgenti");
    // Taken before any control of this class is built, so a missing data module stops the
    // constructor here.
    TDcVantix& v = Vantix();
    // This fills the members named through Field in the component table. Until it has run they are
    // null, so the pages, edits and combo box can only be used from here on.
    BuildInto<F>(*this, *PnlCampi, Componenti());
    PageAgente->AddTo(*Pages, Q("Agente"));
    PageCondizioni->AddTo(*Pages, Q("Condizioni"));
    PreparaRigheContatti(*this, *EditS_Provincia, *EditS_CAP);
    EditKS_TipologiaProvvigione->addItem(Q("PV - Provvigione percentuale"));
    EditKS_TipologiaProvvigione->addItem(Q("DP - Delta Prezzo"));
    // Starts with no commission type selected, so the first entry is not taken for a choice made
    // by the user.
    EditKS_TipologiaProvvigione->setCurrentIndex(-1);

    auto* barra = static_cast<QBoxLayout*>(BarraPulsanti->layout());
    BtnListinoAgente = MakeControl<TSpeedButton>(BarraPulsanti, "BtnListinoAgente", "Listino",
                                                 "Listino prezzi dell'agente selezionato");
    BtnMastrino = MakeControl<TSpeedButton>(BarraPulsanti, "BtnMastrino", "Mastrino",
                                            "Mastrino dell'agente selezionato");
    for (TSpeedButton* b : {BtnListinoAgente, BtnMastrino}) {
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Inserts before the bar's last item, and count() is read again for each button, which
        // keeps their order. With five items Listino goes to index 4; the count is then six, so
        // Mastrino goes to index 5 and the old last item stays last.
        barra->insertWidget(barra->count() - 1, b);
    }
    connect(BtnListinoAgente, &QAbstractButton::clicked, this, [this] { BtnListinoAgenteClick(); });
    connect(BtnMastrino, &QAbstractButton::clicked, this, [this] { BtnMastrinoClick(); });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { GridDblClick(); });

    SrcCondizioniAgente.SetDataSet(&v.TabellaCondizioniAgente);
    ModelCondizioni = new TDataSetModel(this);
    ModelCondizioni->setObjectName("ModelCondizioni");
    std::vector<TDataSetModel::Column> colonne;
    for (const auto& [campo, titolo] : kTitoliCondizioni) colonne.push_back({campo, titolo, 0});
    ModelCondizioni->SetColumns(std::move(colonne));
    ModelCondizioni->SetDataSource(&SrcCondizioniAgente);
    CollegaGriglia(*GridCondizioni, *ModelCondizioni, v.TabellaCondizioniAgente,
                   [this] { GridCondizioniCellClick(); });
    // The clicked signal also comes for a row that is already current, so clicking it again puts
    // its values back over whatever was typed in the edits.
    connect(GridCondizioni, &QAbstractItemView::clicked, this,
            [this] { GridCondizioniCellClick(); });
    GridCondizioni->installEventFilter(this);
    GridCondizioni->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    PnlCampi->setMinimumHeight(250);
    resize(900, 620);
    // Called from this constructor's body because virtual calls made while the base constructor
    // runs would not reach this class's overrides, such as Tabella and Titolo. The extra buttons
    // exist by now, which ImpostaPulsanti relies on.
    Costruisci();
    std::vector<TDataSetModel::Column> colonneAgenti;
    for (const char* campo : kColonneAgenti)
        colonneAgenti.push_back({campo, std::string_view(campo) == "Provincia" ? "PV" : "", 0});
    ColonneGriglia(std::move(colonneAgenti));
}

TFormTabellaAgenti::~TFormTabellaAgenti() {
    // The data source is a member and is destroyed right after this body, while the model is a
    // child object deleted later by the QObject destructor. Without this detachment the model
    // would outlive the source it points to.
    ModelCondizioni->SetDataSource(nullptr);
}

TFormTabellaAgenti* TFormTabellaAgenti::Create(QWidget* owner) {
    return SafeCreateForm<TFormTabellaAgenti>(owner);
}

TDataSet* TFormTabellaAgenti::Tabella() {
    return &Vantix().TabellaAgenti;
}

std::string TFormTabellaAgenti::Titolo() {
    return "Elenco Agenti";
}

// A tipo of 2 is a deletion, refused while the ledger table holds a movement of the current agent.
// Any other tipo is decided by the uniqueness check on the name, which takes the text in the edit
// and not the stored value.
bool TFormTabellaAgenti::ModificaConsentita(unsigned char tipo) {
    TDcVantix& v = Vantix();
    TDataSet& agenti = v.TabellaAgenti;
    if (tipo == 2) {
        // An empty table has no current agent, so there is no id to look for among the movements.
        if (agenti.IsEmpty()) return true;
        const int id = agenti.FieldByName("IdAgente")->AsInteger();
        // A ledger without its agent could be neither opened nor printed.
        if (v.TabellaMovimentiAgente.Locate("IdAgente", Variant(id), 0)) {
            MsgError("MsgErr.AgenteConMovimenti",
                     "Impossibile eliminare l'agente: esistono movimenti a lui intestati nel "
                     "mastrino. Eliminare prima i movimenti.");
            return false;
        }
        return true;
    }
    return ValoreUnico(agenti, "Denominazione", "Denominazione", S(EditS_Denominazione->text()),
                       tipo, LabelInfo);
}

bool TFormTabellaAgenti::CancellaRecord(TDataSet& tabella) {
    TDcVantix& v = Vantix();
    // The bands and prices show the agent's rows only while the agents table stands on it.
    SvuotaDettaglio(v.TabellaCondizioniAgente);
    SvuotaDettaglio(v.TabellaArticoliAgente);
    // The agent goes last. Were it deleted first, its row would no longer be current, and the two
    // loops above would work on the rows of whichever agent came next.
    const bool eliminato = TFormTabellaBase::CancellaRecord(tabella);
    // Each detail table is saved once, after all the deletions, and not row by row.
    v.SalvaCondizioniAgente();
    SalvaArticoliAgente();
    return eliminato;
}

void TFormTabellaAgenti::ImpostaPulsanti() {
    TFormTabellaBase::ImpostaPulsanti();
    SetButtonGlyph(BtnMastrino, "IcoMastrino", 1);
    SetButtonGlyph(BtnListinoAgente, "IcoListino", 1);
}

void TFormTabellaAgenti::AllaVisualizzazione() {
    TFormTabellaBase::AllaVisualizzazione();
    // Each showing starts from the agent's page, whichever page was open before.
    Pages->setCurrentWidget(PageAgente);
}

// Always appends a new row from the three edits and never changes the selected one. For example,
// clicking the band 0 to 1000 at 5% copies it into the edits; typing 1000, 2000 and 4 and pressing
// the button adds a second band and leaves the first as it was.
void TFormTabellaAgenti::BtnAggiungiCondizioneClick() {
    TDcVantix& v = Vantix();
    // A band belongs to the agent shown; with no agent it would belong to nobody.
    if (v.TabellaAgenti.IsEmpty()) return;
    TDataSet& bande = v.TabellaCondizioniAgente;
    bande.Append();
    bande.FieldByName("IdAgente")
        ->SetAsInteger(v.TabellaAgenti.FieldByName("IdAgente")->AsInteger());
    bande.FieldByName("LimiteInferiore")->SetAsFloat(EditS_LimiteInferiore->Value());
    bande.FieldByName("LimiteSuperiore")->SetAsFloat(EditS_LimiteSuperiore->Value());
    bande.FieldByName("Provvigione")->SetAsFloat(EditS_Provvigione->Value());
    bande.Post();
    v.SalvaCondizioniAgente();
}

void TFormTabellaAgenti::BtnEliminaCondizioneClick() {
    TDcVantix& v = Vantix();
    TDataSet& bande = v.TabellaCondizioniAgente;
    // Checked before asking, so the user is not asked to confirm a deletion when there is no band.
    if (bande.IsEmpty()) return;
    if (MsgQuestion("MsgQst.DeleteRow", "Eliminare la riga correntemente selezionata?") != IDYES)
        return;
    bande.Delete();
    v.SalvaCondizioniAgente();
}

void TFormTabellaAgenti::GridCondizioniCellClick() {
    TDataSet& bande = Vantix().TabellaCondizioniAgente;
    // With no bands the edits keep what they hold, so values typed for an agent's first band are
    // not lost.
    if (!bande.IsEmpty()) RecordToFormAll(bande, this);
}

void TFormTabellaAgenti::GridCondizioniKeyUp() {
    GridCondizioniCellClick();
}

bool TFormTabellaAgenti::eventFilter(QObject* watched, QEvent* event) {
    // Reacts to the release because the grid has by then handled the press and moved to the new
    // row. The event is still passed to the base, so the grid's own key handling goes on as usual.
    if (watched == GridCondizioni && event->type() == QEvent::KeyRelease) GridCondizioniKeyUp();
    return TFormTabellaBase::eventFilter(watched, event);
}

void TFormTabellaAgenti::GridDblClick() {
    BtnMastrinoClick();
}

void TFormTabellaAgenti::BtnListinoAgenteClick() {
    if (Vantix().TabellaAgenti.IsEmpty()) return;
    // The pointer frees the window when this handler ends; otherwise, having this form as owner,
    // each opened list would stay in memory until the form closed.
    std::unique_ptr<TFormTabellaArticoliAgente> listino(TFormTabellaArticoliAgente::Create(this));
    if (listino) ShowModal(*listino);
}

void TFormTabellaAgenti::BtnMastrinoClick() {
    TDataSet& agenti = Vantix().TabellaAgenti;
    std::unique_ptr<TFormMastrinoAgente> mastrino(TFormMastrinoAgente::Create(this));
    if (!mastrino) return;
    // Unlike the price list, the ledger opens even when there are no agents; -1 then stands for no
    // agent.
    mastrino->MostraMastrino(agenti.IsEmpty() ? -1 : agenti.FieldByName("IdAgente")->AsInteger());
}

void TFormTabellaAgenti::BtnSendMailClick() {
    // Uses the address shown in the edit, so one just typed and not yet saved can already be
    // written to.
    OpenUrlOrOfferCopy(this, "mailto:" + S(EditS_IndirizzoMail->text()));
}

void ApriTabellaAgenti(QWidget* owner) {
    MostraELibera(TFormTabellaAgenti::Create(owner));
}
