#include "registries/TblAgenti.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>

#include "Support/Aspetto.h"
#include "Support/Binding.h"
#include "Support/DataSetModel.h"
#include "Support/EtichetteStato.h"
#include "Support/Messaggi.h"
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

TDcVantix& Vantix() {
    if (!DcVantix) throw Exception("Il modulo dati degli agenti non è stato creato.");
    return *DcVantix;
}

using F = TFormTabellaAgenti;
const TComponent<F> kComponents[] = {
    {.name = "Pages", .kind = Field<&F::Pages>, .stretch = 1},
    {.name = "PageAgente",
     .kind = Field<&F::PageAgente>,
     .parent = "Pages",
     .layout = TLayout::Column},
    {.name = "RigaDenominazione",
     .kind = Widget<QWidget>,
     .parent = "PageAgente",
     .layout = TLayout::Row},
    {.name = "LblDenominazione",
     .kind = Widget<TLabel>,
     .parent = "RigaDenominazione",
     .caption = "Denominazione Agente"},
    {.name = "EditS_Denominazione",
     .kind = Field<&F::EditS_Denominazione>,
     .parent = "RigaDenominazione",
     .stretch = 3},
    {.name = "BtnSrc_Denominazione",
     .kind = Field<&F::BtnSrc_Denominazione>,
     .parent = "RigaDenominazione",
     .hint = "Cerca il testo indicato nella colonna",
     .picture = "IcoLente"},
    {.name = "LblTipologiaProvvigione",
     .kind = Widget<TLabel>,
     .parent = "RigaDenominazione",
     .caption = "Tipo provvigione"},
    {.name = "EditKS_TipologiaProvvigione",
     .kind = Field<&F::EditKS_TipologiaProvvigione>,
     .parent = "RigaDenominazione",
     .stretch = 2},
    {.name = "RigaFiscale",
     .kind = Widget<QWidget>,
     .parent = "PageAgente",
     .layout = TLayout::Row},
    {.name = "LblPartitaIVA",
     .kind = Widget<TLabel>,
     .parent = "RigaFiscale",
     .caption = "Partita IVA"},
    {.name = "EditS_PartitaIVA",
     .kind = Field<&F::EditS_PartitaIVA>,
     .parent = "RigaFiscale",
     .stretch = 1},
    {.name = "BtnSrc_PartitaIVA",
     .kind = Field<&F::BtnSrc_PartitaIVA>,
     .parent = "RigaFiscale",
     .hint = "Cerca il testo indicato nella colonna",
     .picture = "IcoLente"},
    {.name = "LblCodiceFiscale",
     .kind = Widget<TLabel>,
     .parent = "RigaFiscale",
     .caption = "Codice Fiscale"},
    {.name = "EditS_CodiceFiscale",
     .kind = Field<&F::EditS_CodiceFiscale>,
     .parent = "RigaFiscale",
     .stretch = 1},
    {.name = "BtnSrc_CodiceFiscale",
     .kind = Field<&F::BtnSrc_CodiceFiscale>,
     .parent = "RigaFiscale",
     .hint = "Cerca il testo indicato nella colonna",
     .picture = "IcoLente"},
    {.name = "RigaIndirizzo",
     .kind = Widget<QWidget>,
     .parent = "PageAgente",
     .layout = TLayout::Row},
    {.name = "LblIndirizzo",
     .kind = Widget<TLabel>,
     .parent = "RigaIndirizzo",
     .caption = "Indirizzo"},
    {.name = "EditS_Indirizzo",
     .kind = Field<&F::EditS_Indirizzo>,
     .parent = "RigaIndirizzo",
     .stretch = 3},
    {.name = "LblCitta", .kind = Widget<TLabel>, .parent = "RigaIndirizzo", .caption = "Città"},
    {.name = "EditS_Citta",
     .kind = Field<&F::EditS_Citta>,
     .parent = "RigaIndirizzo",
     .stretch = 2},
    {.name = "LblProvincia",
     .kind = Widget<TLabel>,
     .parent = "RigaIndirizzo",
     .caption = "Provincia"},
    {.name = "EditS_Provincia", .kind = Field<&F::EditS_Provincia>, .parent = "RigaIndirizzo"},
    {.name = "LblCAP", .kind = Widget<TLabel>, .parent = "RigaIndirizzo", .caption = "C.A.P."},
    {.name = "EditS_CAP", .kind = Field<&F::EditS_CAP>, .parent = "RigaIndirizzo"},
    {.name = "RigaTelefoni",
     .kind = Widget<QWidget>,
     .parent = "PageAgente",
     .layout = TLayout::Row},
    {.name = "LblTelefono",
     .kind = Widget<TLabel>,
     .parent = "RigaTelefoni",
     .caption = "Telefono"},
    {.name = "EditS_Telefono",
     .kind = Field<&F::EditS_Telefono>,
     .parent = "RigaTelefoni",
     .stretch = 1},
    {.name = "BtnSrc_Telefono",
     .kind = Field<&F::BtnSrc_Telefono>,
     .parent = "RigaTelefoni",
     .hint = "Cerca il testo indicato nella colonna",
     .picture = "IcoLente"},
    {.name = "LblTelefonoAlternativo",
     .kind = Widget<TLabel>,
     .parent = "RigaTelefoni",
     .caption = "Telefono Alternativo"},
    {.name = "EditS_TelefonoAlternativo",
     .kind = Field<&F::EditS_TelefonoAlternativo>,
     .parent = "RigaTelefoni",
     .stretch = 1},
    {.name = "BtnSrc_TelefonoAlternativo",
     .kind = Field<&F::BtnSrc_TelefonoAlternativo>,
     .parent = "RigaTelefoni",
     .hint = "Cerca il testo indicato nella colonna",
     .picture = "IcoLente"},
    {.name = "LblFax", .kind = Widget<TLabel>, .parent = "RigaTelefoni", .caption = "Fax"},
    {.name = "EditS_Fax", .kind = Field<&F::EditS_Fax>, .parent = "RigaTelefoni", .stretch = 1},
    {.name = "BtnSrc_Fax",
     .kind = Field<&F::BtnSrc_Fax>,
     .parent = "RigaTelefoni",
     .hint = "Cerca il testo indicato nella colonna",
     .picture = "IcoLente"},
    {.name = "RigaMail", .kind = Widget<QWidget>, .parent = "PageAgente", .layout = TLayout::Row},
    {.name = "LblIndirizzoMail",
     .kind = Widget<TLabel>,
     .parent = "RigaMail",
     .caption = "Indirizzo E-Mail"},
    {.name = "EditS_IndirizzoMail",
     .kind = Field<&F::EditS_IndirizzoMail>,
     .parent = "RigaMail",
     .stretch = 3},
    {.name = "BtnSrc_IndirizzoMail",
     .kind = Field<&F::BtnSrc_IndirizzoMail>,
     .parent = "RigaMail",
     .hint = "Cerca il testo indicato nella colonna",
     .picture = "IcoLente"},
    {.name = "BtnSendMail",
     .kind = Field<&F::BtnSendMail>,
     .parent = "RigaMail",
     .hint = "Invia una mail all'indirizzo a fianco indicato",
     .handler = &F::BtnSendMailClick,
     .picture = "IcoMail"},
    {.name = "LblStato", .kind = Widget<TLabel>, .parent = "RigaMail", .caption = "Stato"},
    {.name = "EditS_Stato", .kind = Field<&F::EditS_Stato>, .parent = "RigaMail", .stretch = 1},
    {.name = "RigaPagamento",
     .kind = Widget<QWidget>,
     .parent = "PageAgente",
     .layout = TLayout::Row},
    {.name = "LblModalitaPagamento",
     .kind = Widget<TLabel>,
     .parent = "RigaPagamento",
     .caption = "Banca Appoggio/Modalita Pagamento Abituali"},
    {.name = "EditS_ModalitaPagamento",
     .kind = Field<&F::EditS_ModalitaPagamento>,
     .parent = "RigaPagamento",
     .stretch = 1},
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
    for (dettaglio.First(); !dettaglio.Eof(); dettaglio.First()) dettaglio.Delete();
}

}  // namespace

TFormTabellaAgenti::TFormTabellaAgenti(QWidget* owner) : TFormTabellaBase(owner) {
    setObjectName("FormTabellaAgenti");
    TDcVantix& v = Vantix();
    BuildInto(*this, *PnlCampi, kComponents);
    PageAgente->AddTo(*Pages, Q("Agente"));
    PageCondizioni->AddTo(*Pages, Q("Condizioni"));
    AllineaEtichette({findChild<QWidget*>("LblDenominazione"), findChild<QWidget*>("LblPartitaIVA"),
                      findChild<QWidget*>("LblIndirizzo"), findChild<QWidget*>("LblTelefono"),
                      findChild<QWidget*>("LblIndirizzoMail")});
    EditS_Provincia->setMaximumWidth(60);
    EditS_CAP->setMaximumWidth(70);
    connect(EditS_Provincia, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int at = EditS_Provincia->cursorPosition();
        EditS_Provincia->setText(text.toUpper());
        EditS_Provincia->setCursorPosition(at);
    });
    EditKS_TipologiaProvvigione->addItem(Q("PV - Provvigione percentuale"));
    EditKS_TipologiaProvvigione->addItem(Q("DP - Delta Prezzo"));
    EditKS_TipologiaProvvigione->setCurrentIndex(-1);

    auto* barra = static_cast<QBoxLayout*>(BarraPulsanti->layout());
    BtnListinoAgente = MakeControl<TSpeedButton>(BarraPulsanti, "BtnListinoAgente", "Listino",
                                                 "Listino prezzi dell'agente selezionato");
    BtnMastrino = MakeControl<TSpeedButton>(BarraPulsanti, "BtnMastrino", "Mastrino",
                                            "Mastrino dell'agente selezionato");
    for (TSpeedButton* b : {BtnListinoAgente, BtnMastrino}) {
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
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
    connect(GridCondizioni, &QAbstractItemView::clicked, this,
            [this] { GridCondizioniCellClick(); });
    GridCondizioni->installEventFilter(this);
    GridCondizioni->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    PnlCampi->setMinimumHeight(250);
    resize(900, 620);
    Costruisci();
    std::vector<TDataSetModel::Column> colonneAgenti;
    for (const char* campo : kColonneAgenti)
        colonneAgenti.push_back({campo, std::string_view(campo) == "Provincia" ? "PV" : "", 0});
    Model->SetColumns(std::move(colonneAgenti));
}

TFormTabellaAgenti::~TFormTabellaAgenti() {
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

bool TFormTabellaAgenti::ModificaConsentita(unsigned char tipo) {
    TDcVantix& v = Vantix();
    TDataSet& agenti = v.TabellaAgenti;
    if (tipo == 2) {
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
    const bool eliminato = TFormTabellaBase::CancellaRecord(tabella);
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
    Pages->setCurrentWidget(PageAgente);
}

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
    if (bande.IsEmpty()) return;
    if (MsgQuestion("MsgQst.DeleteRow", "Eliminare la riga correntemente selezionata?") != IDYES)
        return;
    bande.Delete();
    v.SalvaCondizioniAgente();
}

void TFormTabellaAgenti::GridCondizioniCellClick() {
    TDataSet& bande = Vantix().TabellaCondizioniAgente;
    if (!bande.IsEmpty()) RecordToFormAll(bande, this);
}

void TFormTabellaAgenti::GridCondizioniKeyUp() {
    GridCondizioniCellClick();
}

bool TFormTabellaAgenti::eventFilter(QObject* watched, QEvent* event) {
    if (watched == GridCondizioni && event->type() == QEvent::KeyRelease) GridCondizioniKeyUp();
    return TFormTabellaBase::eventFilter(watched, event);
}

void TFormTabellaAgenti::GridDblClick() {
    BtnMastrinoClick();
}

void TFormTabellaAgenti::BtnListinoAgenteClick() {
    if (Vantix().TabellaAgenti.IsEmpty()) return;
    std::unique_ptr<TFormTabellaArticoliAgente> listino(TFormTabellaArticoliAgente::Create(this));
    if (listino) ShowModal(*listino);
}

void TFormTabellaAgenti::BtnMastrinoClick() {
    TDataSet& agenti = Vantix().TabellaAgenti;
    std::unique_ptr<TFormMastrinoAgente> mastrino(TFormMastrinoAgente::Create(this));
    if (!mastrino) return;
    mastrino->MostraMastrino(agenti.IsEmpty() ? -1 : agenti.FieldByName("IdAgente")->AsInteger());
}

void TFormTabellaAgenti::BtnSendMailClick() {
    OpenUrlOrOfferCopy(this, "mailto:" + S(EditS_IndirizzoMail->text()));
}

void ApriTabellaAgenti(QWidget* owner) {
    std::unique_ptr<TFormTabellaAgenti> form(TFormTabellaAgenti::Create(owner));
    if (form) ShowModal(*form);
}
