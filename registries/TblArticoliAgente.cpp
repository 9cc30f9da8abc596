/*
 * Edits the prices one agent charges for items and copies prices in from the standard list or from
 * another agent. The constructor builds the editors from a component table, adds the import button
 * with its menu and fills the choices; after that, showing a row or choosing an item looks up the
 * base price beside it. The work rests on cursors shared with the rest of the program: the agents
 * table's row decides whose prices are visible, the price-list table's row which items are. Code
 * that moves one of them returns it afterwards, and a copy writes its rows only once the target
 * agent is current again.
 */
#include "registries/TblArticoliAgente.h"

#include <QBoxLayout>

#include "Support/Aspetto.h"
#include "Support/Binding.h"
#include "Support/DataSetModel.h"
#include "Support/EtichetteStato.h"
#include "Support/SupportDB.h"
#include "datastore/AggiornaTabelle.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/StringList.h"
#include "registries/PannelliRegistro.h"

namespace {

// Turns a module that was never created into a readable exception, so callers can use the
// reference without a null test of their own.
TDcVantix& Vantix() {
    if (!DcVantix) throw Exception("Il modulo dati degli agenti non è stato creato.");
    return *DcVantix;
}

TDC& Dc() {
    if (!DC) throw Exception("Il modulo dati principale non è stato creato.");
    return *DC;
}

const char* const kListinoStandard = "Standard";

// Puts the price-list table on "Standard" while it lives, so that the items table shows that
// list's items, and back on the list it stood on afterwards.
class TListinoStandard {
public:
    explicit TListinoStandard(TDataSet& listini) : listini_(listini) {
        // The bookmark stays empty when the table is closed or has no rows, and the destructor
        // takes an empty bookmark to mean there is nothing to restore.
        if (listini_.Active() && !listini_.IsEmpty()) segnalibro_ = listini_.GetBookmark();
        trovato_ = listini_.Active() &&
                   listini_.Locate("Listino", Variant(std::string(kListinoStandard)), 0);
    }
    // A destructor is noexcept by default, so an Exception leaving it would end the program; that
    // is why a failed return to the bookmark is caught here.
    ~TListinoStandard() {
        if (segnalibro_.empty()) return;
        try {
            listini_.GotoBookmark(segnalibro_);
        } catch (const Exception&) {
            // The list it stood on is gone: nothing to go back to.
        }
    }
    // A copy would hold the same bookmark and move the cursor a second time when it was destroyed.
    TListinoStandard(const TListinoStandard&) = delete;
    TListinoStandard& operator=(const TListinoStandard&) = delete;
    bool Trovato() const { return trovato_; }

private:
    TDataSet& listini_;
    TBookmark segnalibro_;
    bool trovato_ = false;
};

// Visits the items of the standard list, first to last, whatever list the user selected.
void ArticoliStandard(TDC& dc, const std::function<void(TDataSet&)>& visita) {
    // The guard lives until the function returns, so the whole walk runs with the standard list
    // selected, and the earlier list comes back even if `visita` throws.
    TListinoStandard standard(dc.TabellaListini);
    if (!standard.Trovato()) return;
    TDataSet& articoli = dc.TabellaArticoli;
    TField* listino = articoli.FieldByName("Listino");
    for (articoli.First(); !articoli.Eof(); articoli.Next())
        if (listino->AsString() == kListinoStandard) visita(articoli);
}

// Builds the combo entry as code, separator, name: IdAgente 7 with Denominazione "Nord" gives "7",
// DefaultKeySeparator, "Nord". With no agent the text is empty.
std::string VoceAgente(TDataSet& agenti) {
    if (agenti.IsEmpty()) return {};
    return agenti.FieldByName("IdAgente")->AsString() + DefaultKeySeparator +
           agenti.FieldByName("Denominazione")->AsString();
}

using F = TFormTabellaArticoliAgente;
// Each row widget stands before the controls that name it as parent. Entries of kind Field tie a
// control to the form member of that type, and EditKS_Nome also gets its change handler here.
const TComponent<F> kComponents[] = {
    {.name = "RigaAgente", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblIdAgente", .kind = Widget<TLabel>, .parent = "RigaAgente", .caption = "Agente"},
    {.name = "EditKS_IdAgente",
     .kind = Field<&F::EditKS_IdAgente>,
     .parent = "RigaAgente",
     .stretch = 1},
    {.name = "RigaNome", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblNome", .kind = Widget<TLabel>, .parent = "RigaNome", .caption = "Nome Articolo"},
    {.name = "EditKS_Nome",
     .kind = Field<&F::EditKS_Nome>,
     .parent = "RigaNome",
     .handler = &F::EditKS_NomeChange,
     .stretch = 1},
    {.name = "BtnSrc_Nome",
     .kind = Field<&F::BtnSrc_Nome>,
     .parent = "RigaNome",
     .hint = "Cerca il testo indicato nella colonna",
     .picture = "IcoLente"},
    {.name = "RigaPrezzi", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblPrezzo",
     .kind = Widget<TLabel>,
     .parent = "RigaPrezzi",
     .caption = "Prezzo agente"},
    {.name = "EditS_Prezzo", .kind = Field<&F::EditS_Prezzo>, .parent = "RigaPrezzi", .stretch = 1},
    {.name = "LblPrezzoBase",
     .kind = Widget<TLabel>,
     .parent = "RigaPrezzi",
     .caption = "Prezzo base"},
    {.name = "Edit_PrezzoBase",
     .kind = Field<&F::Edit_PrezzoBase>,
     .parent = "RigaPrezzi",
     .stretch = 1},
    {.kind = Stretch},
};

}  // namespace

void SalvaArticoliAgente() {
    TDC& dc = Dc();
    // Loaded under the agents' rule with the other agent tables, so saved under it too.
    dc.SalvaTabella(dc.VerificaTabellaCondivisa(TDcVantix::NomeRegolaAgenti),
                    &Vantix().TabellaArticoliAgente, "Data", "ArticoliAgente", 1);
}

TFormTabellaArticoliAgente::TFormTabellaArticoliAgente(QWidget* owner) : TFormTabellaBase(owner) {
    setObjectName("FormTabellaArticoliAgente");
    // This has to come first: the lines below dereference members that it fills and find the
    // labels by the names given in kComponents.
    BuildInto(*this, *PnlCampi, kComponents);
    AllineaEtichette({findChild<QWidget*>("LblIdAgente"), findChild<QWidget*>("LblNome"),
                      findChild<QWidget*>("LblPrezzo")});
    // The agent is fixed by the row of the agents table and the base price is only looked up, so
    // neither editor takes input.
    EditKS_IdAgente->setEnabled(false);
    Edit_PrezzoBase->setEnabled(false);

    BtnImportaListino =
        MakeControl<TSpeedButton>(BarraPulsanti, "BtnImportaListino", "Importa listino",
                                  "Consente di importare gli articoli dal listino principale o "
                                  "da un agente");
    BtnImportaListino->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* barra = static_cast<QBoxLayout*>(BarraPulsanti->layout());
    // Inserting at count - 1 puts the button just before the bar's last item: with 6 items it goes
    // to index 5 and the last one moves to 6. The cast above is unchecked, so the bar's layout
    // must be a QBoxLayout.
    barra->insertWidget(barra->count() - 1, BtnImportaListino);
    PopupImportaListino = new TRxPopupMenu(this);
    PopupImportaListino->setObjectName("PopupImportaListino");
    PopCopiaListino = new TMenuItem(PopupImportaListino);
    PopCopiaListino->setObjectName("PopCopiaListino");
    PopCopiaListino->setText(Q("Copia da listino"));
    PopCopiaListino->SetOnClick([this](TMenuItem*) { PopCopiaListinoClick(); });
    PopupImportaListino->addAction(PopCopiaListino);
    PopCopiaAgente = new TMenuItem(PopupImportaListino);
    PopCopiaAgente->setObjectName("PopCopiaAgente");
    PopCopiaAgente->setText(Q("Copia da agente"));
    PopCopiaAgente->SubItems();
    PopupImportaListino->addAction(PopCopiaAgente);
    BtnImportaListino->setMenu(PopupImportaListino);
    // A click opens the menu at once; the button has no action of its own.
    BtnImportaListino->setPopupMode(QToolButton::InstantPopup);
    resize(700, 500);
    Costruisci();
    ColonneGriglia({{"IdAgente", {}, 0}, {"Nome", "Nome Articolo", 0}, {"Prezzo", {}, 0}});
    // The agent's entry is what an add stores, so it is there before the window shows.
    AllaVisualizzazione();
}

TFormTabellaArticoliAgente* TFormTabellaArticoliAgente::Create(QWidget* owner) {
    return SafeCreateForm<TFormTabellaArticoliAgente>(owner);
}

TDataSet* TFormTabellaArticoliAgente::Tabella() {
    return &Vantix().TabellaArticoliAgente;
}

std::string TFormTabellaArticoliAgente::Titolo() {
    TDataSet& agenti = Vantix().TabellaAgenti;
    return "Listino agente - " +
           (agenti.IsEmpty() ? std::string() : agenti.FieldByName("Denominazione")->AsString());
}

// The argument is ignored because this form edits a single table, which SalvaArticoliAgente names
// itself along with the sharing rule it is stored under.
void TFormTabellaArticoliAgente::SalvaTabella(TDataSet&) {
    SalvaArticoliAgente();
}

double TFormTabellaArticoliAgente::PrezzoBase(const std::string& nome) {
    TDC& dc = Dc();
    TListinoStandard standard(dc.TabellaListini);
    if (!standard.Trovato()) return 0;
    TDataSet& articoli = dc.TabellaArticoli;
    // The values follow the order of the fields in "Listino;Nome". Having the list name in the key
    // means that a row of another list with the same item name cannot match.
    const Variant chiave = Variant::Array({Variant(std::string(kListinoStandard)), Variant(nome)});
    if (!articoli.Locate("Listino;Nome", chiave, 0)) return 0;
    return articoli.FieldByName("Prezzo")->AsFloat();
}

void TFormTabellaArticoliAgente::MostraPrezzoBase(const std::string& nome) {
    // The format groups thousands and shows up to five decimals without trailing zeros: 2.50
    // appears with one decimal and a missing price as 0.
    Edit_PrezzoBase->setText(Q(FormatFloat(",0.#####", PrezzoBase(nome))));
}

void TFormTabellaArticoliAgente::MostraRecord() {
    TFormTabellaBase::MostraRecord();
    // The agent is the one entry of its list whatever the row shows (an empty list shows none).
    if (EditKS_IdAgente->count() > 0) EditKS_IdAgente->setCurrentIndex(0);
    TDataSet& prezzi = Vantix().TabellaArticoliAgente;
    MostraPrezzoBase(prezzi.IsEmpty() ? std::string() : prezzi.FieldByName("Nome")->AsString());
}

// Runs when the item editor changes, so the base price follows the choice before the row is
// posted.
void TFormTabellaArticoliAgente::EditKS_NomeChange() {
    MostraPrezzoBase(CodiceCombo(*EditKS_Nome));
}

bool TFormTabellaArticoliAgente::ModificaConsentita(unsigned char tipo) {
    // The table shows the current agent's rows only, so this looks in this agent's list.
    return ValoreUnico(Vantix().TabellaArticoliAgente, "Nome", "Nome Articolo",
                       CodiceCombo(*EditKS_Nome), tipo, LabelInfo);
}

void TFormTabellaArticoliAgente::ImpostaPulsanti() {
    TFormTabellaBase::ImpostaPulsanti();
    SetButtonGlyph(BtnImportaListino, "BtnImporta", 1);
}

// Fills the agent entry, the item choices and the submenu of agents from the tables as they stand
// now. It can run again on the same form, which is why the old submenu entries are cleared first.
void TFormTabellaArticoliAgente::AllaVisualizzazione() {
    TFormTabellaBase::AllaVisualizzazione();
    TDcVantix& v = Vantix();
    TDC& dc = Dc();
    TStringList agente;
    if (!v.TabellaAgenti.IsEmpty()) agente.Add(VoceAgente(v.TabellaAgenti));
    RiempiCombo(*EditKS_IdAgente, agente);
    if (EditKS_IdAgente->count() > 0) EditKS_IdAgente->setCurrentIndex(0);
    {
        TStringList articoli;
        ArticoliStandard(dc, [&articoli](TDataSet& a) {
            articoli.Add(a.FieldByName("Nome")->AsString() + DefaultKeySeparator +
                         a.FieldByName("Descrizione")->AsString());
        });
        RiempiCombo(*EditKS_Nome, articoli);
    }
    QMenu* sotto = PopCopiaAgente->SubItems();
    // actions() returns a list of its own, so removing entries does not disturb the loop.
    // deleteLater leaves an action alive until control returns to the event loop, in case its own
    // handler is still running.
    for (QAction* a : sotto->actions()) {
        sotto->removeAction(a);
        a->deleteLater();
    }
    // Entries show the agent's name but carry IdAgente as their tag, which CopiaDaAgente passes on
    // as the agent to copy from.
    MenuFromTableTagged(
        this, PopCopiaAgente, v.TabellaAgenti, "Denominazione",
        [this](TMenuItem* voce) { CopiaDaAgente(voce); }, "IdAgente");
}

void TFormTabellaArticoliAgente::PopCopiaListinoClick() {
    CopiaPrezzi(Dc().TabellaArticoli, -1);
    MostraRecord();
}

void TFormTabellaArticoliAgente::CopiaDaAgente(TMenuItem* voce) {
    if (!voce) return;
    // Source and target are the same table here, seen through different agents; CopiaPrezzi
    // separates them by collecting the rows first.
    CopiaPrezzi(Vantix().TabellaArticoliAgente, voce->Tag());
    MostraRecord();
}

void TFormTabellaArticoliAgente::CopiaPrezzi(TDataSet& sorgente, int agente) {
    TDcVantix& v = Vantix();
    TDataSet& prezzi = v.TabellaArticoliAgente;
    TDataSet& agenti = v.TabellaAgenti;
    if (agenti.IsEmpty()) return;
    // Rows are gathered in a table in memory before anything is written, because moving to the
    // source agent hides the target's rows and the source may be the very table being changed.
    std::unique_ptr<TvekMemTable> copia = CreateTableLike(prezzi);
    if (!copia->Active()) copia->Open();
    // Read before the agents cursor moves; afterwards the current row would give the source
    // agent's number.
    const int destinatario = agenti.FieldByName("IdAgente")->AsInteger();
    const TBookmark qui = agenti.GetBookmark();
    if (agente >= 0) {
        // If the agent is no longer in the table, nothing is gathered and the target's prices stay
        // as they are.
        if (agenti.Locate("IdAgente", Variant(agente), 0))
            for (sorgente.First(); !sorgente.Eof(); sorgente.Next())
                CopyRecordByFieldName(sorgente, *copia);
    } else {
        ArticoliStandard(Dc(), [&copia](TDataSet& a) { CopyRecordByFieldName(a, *copia); });
    }
    // The target must be current again before the loop below, since its Locate and Delete act on
    // the rows of whichever agent is selected.
    agenti.GotoBookmark(qui);
    for (copia->First(); !copia->Eof(); copia->Next()) {
        const std::string nome = copia->FieldByName("Nome")->AsString();
        // Deleting and appending replaces the price: if the target has A at 1.00 and B at 0.50 and
        // the source has A at 1.20, the result is A at 1.20 and B at 0.50. When the source repeats
        // a name, its last row wins.
        if (prezzi.Locate("Nome", Variant(nome), 0)) prezzi.Delete();
        prezzi.Append();
        // Rows gathered from another agent carry that agent's number, so the target's is written
        // instead.
        prezzi.FieldByName("IdAgente")->SetAsInteger(destinatario);
        prezzi.FieldByName("Nome")->SetAsString(nome);
        prezzi.FieldByName("Prezzo")->SetAsFloat(copia->FieldByName("Prezzo")->AsFloat());
        prezzi.Post();
    }
    SalvaTabella(prezzi);
}
