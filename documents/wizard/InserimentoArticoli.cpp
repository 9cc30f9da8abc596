/*
 * Enters the lines of a document one at a time. The current row of TabellaArticoliInFattura is the
 * line on the page: MostraRiga copies it into the controls, ConfermaRiga checks them and writes
 * them back, and the buttons move between rows, swap or delete them. Item, agent and customer
 * tables supply defaults, while electronic invoice references live in their own table, tied to a
 * line by its IdLinea. Finishing first runs ConcludiInserimento, which may show the transport page
 * and confirms the current line, then SalvaDocumentoInserito, which saves the document and links
 * those its lines came from.
 */
#include "documents/wizard/InserimentoArticoli.h"

#include <QHeaderView>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>

#include "Support/Binding.h"
#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "Support/EtichetteStato.h"
#include "Support/Messaggi.h"
#include "Support/ModalForm.h"
#include "Support/Settings.h"
#include "datastore/Anagrafiche.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/engine/MemTable.h"
#include "documents/CalcolaImporti.h"
#include "documents/ChiaveDocumento.h"
#include "documents/DettagliFe.h"
#include "documents/NatureIva.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "documents/wizard/CalcolaSconto.h"
#include "documents/wizard/InserimentoAccompagnatoria.h"
#include "documents/wizard/InserimentoIVA.h"
#include "documents/wizard/NuovoModello.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormInserimentoArticoli;

// EditImporto and CheckArchivia stand apart from the other entries: the first is worked out by
// ImportoChange, the second is a choice about the item archive that ConfermaRiga reads.
const TCampoPagina kCampi[] = {
    {"EditS_Listino", &CreaControllo<TComboBox>, "PnlFattura", "Listino"},
    {"EditS_Nome", &CreaControllo<TComboBox>, "PnlFattura", "Nome Articolo"},
    {"EditS_Descrizione", &CreaControllo<TMemo>, "PnlFattura", "Descrizione Articolo"},
    {"EditB_Descrittivo", &CreaControllo<TCheckBox>, "PnlFattura", "Descrittivo"},
    {"EditS_Quantita", &CreaControllo<TRxCalcEdit>, "PnlFattura", "Quantità"},
    {"EditS_Misura", &CreaControllo<TComboBox>, "PnlFattura", "Unità di misura"},
    {"EditS_Prezzo", &CreaControllo<TRxCalcEdit>, "PnlFattura", "Prezzo"},
    {"EditS_Sconto", &CreaControllo<TRxCalcEdit>, "PnlFattura", "Sconto"},
    {"EditImporto", &CreaControllo<TRxCalcEdit>, "PnlFattura", "Importo"},
    {"EditS_CodiceIva", &CreaControllo<TComboBox>, "PnlFattura", "Codice Iva"},
    {"EditS_IVA", &CreaControllo<TRxCalcEdit>, "PnlFattura", "Iva"},
    {"EditS_DicituraIva", &CreaControllo<TEdit>, "PnlFattura", "Dicitura Iva"},
    {"EditB_Ivato", &CreaControllo<TCheckBox>, "PnlFattura", "Già ivato (Scorpora)"},
    {"EditB_NoContributi", &CreaControllo<TCheckBox>, "PnlFattura", "Non contributi"},
    {"EditB_NoRitenuta", &CreaControllo<TCheckBox>, "PnlFattura", "No ritenuta d'acconto"},
    {"EditB_NoRitenutaEnasarco", &CreaControllo<TCheckBox>, "PnlFattura", "No ritenuta Enasarco"},
    {"EditB_ScaricaMagazzino", &CreaControllo<TCheckBox>, "PnlFattura", "Scarica magazzino"},
    {"EditKS_Natura", &CreaControllo<TComboBox>, "PnlFattura", "Natura"},
    {"EditKS_EsigibilitaIva", &CreaControllo<TComboBox>, "PnlFattura", "Esigibilità"},
    {"CheckArchivia", &CreaControllo<TCheckBox>, "PnlFattura", "Inserisci in archivio articoli"},
};

const char* const kGruppiFe[GruppiFe] = {"Dati Ordine Acquisto", "Dati Contratto",
                                         "Dati Convenzione", "Dati Ricezione",
                                         "Dati Fatture Collegate"};
// Labels and lengths run parallel to CampiFe and are read with the same index, so a field added or
// moved there must be added or moved in both. A length of 0 sets no limit, as for the date at
// index 1.
const char* const kEtichetteFe[] = {
    "ID documento", "Data", "NumItem", "Codice commessa/convenzione", "Codice CUP", "Codice CIG"};
const int kLunghezzeFe[] = {20, 0, 20, 100, 15, 15};

// Gives the name under which a reference field is created, limited, read and filled, so the
// pattern is kept in this one place. A field X in group 2 is called "EditS_X_2".
std::string NomeFe(size_t campo, int gruppo) {
    return "EditS_" + std::string(CampiFe[campo]) + "_" + std::to_string(gruppo);
}

std::vector<TComponentRow> Righe(F& f) {
    std::vector<TComponentRow> r;
    // The line panel above, the list of lines below, the user sets their share.
    r.push_back({.name = "SplitterRighe", .make = &CreaControllo<QSplitter>, .stretch = 1});
    r.push_back({.name = "Pages", .make = &CreaControllo<TPageControl>, .parent = "SplitterRighe"});
    r.push_back({.name = "PnlRighe",
                 .make = &CreaControllo<TPanel>,
                 .parent = "SplitterRighe",
                 .layout = TLayout::Column});
    r.push_back({.name = "TabFattura",
                 .make = &CreaControllo<TTabSheet>,
                 .parent = "Pages",
                 .layout = TLayout::Column});
    // The line's fields scroll when the splitter leaves them little height.
    r.push_back({.name = "ScrollFattura",
                 .make = &CreaControllo<QScrollArea>,
                 .parent = "TabFattura",
                 .stretch = 1});
    r.push_back({.name = "PnlFattura",
                 .make = &CreaControllo<TPanel>,
                 .parent = "ScrollFattura",
                 .layout = TLayout::Column});
    r.push_back({.name = "TabFatturaElettronica",
                 .make = &CreaControllo<TTabSheet>,
                 .parent = "Pages",
                 .layout = TLayout::Column});
    r.push_back({.name = "ScrollFe",
                 .make = &CreaControllo<QScrollArea>,
                 .parent = "TabFatturaElettronica",
                 .stretch = 1});
    r.push_back({.name = "PnlFe",
                 .make = &CreaControllo<TPanel>,
                 .parent = "ScrollFe",
                 .layout = TLayout::Column});
    AggiungiCampi(r, kCampi);
    r.push_back({.name = "BtnSearchArticolo",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlEditS_Nome",
                 .caption = "...",
                 .hint = "Cerca nell'archivio articoli",
                 .handler = [&f] { f.BtnSearchArticoloClick(); }});
    r.push_back({.name = "BtnTipoSconto",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlEditS_Sconto",
                 .caption = "%"});
    // The five groups of references, six rows each.
    static std::vector<std::string> nomi;
    // Static because a TCampoPagina holds views of its names, not copies: the strings in nomi have
    // to outlive this call. Both lists are filled for the first page and used again by later ones.
    static std::vector<TCampoPagina> campiFe;
    if (campiFe.empty()) {
        // One group name plus its fields for each group: five groups of six fields make 5 * (6 +
        // 1) = 35 strings.
        nomi.reserve(GruppiFe * (CampiFe.size() + 1));
        for (int g = 0; g < GruppiFe; ++g) {
            nomi.push_back("GrpFe_" + std::to_string(g));
            for (size_t c = 0; c < CampiFe.size(); ++c) nomi.push_back(NomeFe(c, g));
        }
        // The views are taken in this second pass, when nomi has its final size; a vector that
        // grew afterwards would move the strings away from under them. The index follows the order
        // of the first pass, a group name and then its fields, so with six fields group 1 starts
        // at nomi[7].
        size_t i = 0;
        for (int g = 0; g < GruppiFe; ++g) {
            const std::string_view gruppo = nomi[i++];
            for (size_t c = 0; c < CampiFe.size(); ++c)
                campiFe.push_back({nomi[i++],
                                   c == 1 ? &CreaControllo<TDateEdit> : &CreaControllo<TEdit>,
                                   gruppo, kEtichetteFe[c]});
        }
    }
    // The group boxes go in before the fields that name them as parents.
    for (int g = 0; g < GruppiFe; ++g)
        r.push_back({.name = "GrpFe_" + std::to_string(g),
                     .make = &CreaControllo<TGroupBox>,
                     .parent = "PnlFe",
                     .caption = kGruppiFe[g],
                     .layout = TLayout::Column});
    AggiungiCampi(r, campiFe);
    r.push_back(
        {.name = "TtlArticoliInseriti", .make = &CreaControllo<TLabel>, .parent = "PnlRighe"});
    r.push_back({.name = "GrigliaDB",
                 .make = &CreaControllo<QTableView>,
                 .parent = "PnlRighe",
                 .stretch = 1});
    // The custom fields of the lines: their grid and the current line's editors.
    r.push_back({.name = "PnlCampiAggiuntivi",
                 .make = &CreaControllo<TPanel>,
                 .parent = "PnlRighe",
                 .layout = TLayout::Row});
    r.push_back({.name = "PnlGrigliaAggiuntivi",
                 .make = &CreaControllo<TPanel>,
                 .parent = "PnlCampiAggiuntivi",
                 .layout = TLayout::Column,
                 .stretch = 1});
    r.push_back({.name = "PnlCompilaAggiuntivi",
                 .make = &CreaControllo<TPanel>,
                 .parent = "PnlCampiAggiuntivi",
                 .layout = TLayout::Column,
                 .stretch = 1});
    r.push_back({.name = "PnlLista",
                 .make = &CreaControllo<TPanel>,
                 .parent = "PnlRighe",
                 .layout = TLayout::Row});
    r.push_back({.name = "BtnImporta",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlLista",
                 .caption = "Importa",
                 .hint = "Importa le righe di altri documenti",
                 .handler = [&f] { f.BtnImportaClick(); }});
    r.push_back({.name = "BtnSpostaUp",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlLista",
                 .caption = "Su",
                 .handler = [&f] { f.BtnSpostaUpClick(); }});
    r.push_back({.name = "BtnSpostaDown",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlLista",
                 .caption = "Giù",
                 .handler = [&f] { f.BtnSpostaDownClick(); }});
    r.push_back({.name = "BtnElimina",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlLista",
                 .caption = "Elimina",
                 .handler = [&f] { f.BtnEliminaClick(); }});
    r.push_back({.make = nullptr, .parent = "PnlLista"});
    AggiungiRigaInformazioni(r);
    AggiungiRigaPulsanti(r);
    r.push_back(PulsanteAggiuntivi([&f] { f.BtnCampiAggiuntiviClick(); }));
    r.push_back({.name = "CbFatturaProtetta",
                 .make = &CreaControllo<TCheckBox>,
                 .parent = "PnlPulsanti",
                 .caption = "Proteggi"});
    r.push_back({.make = nullptr, .parent = "PnlPulsanti"});
    r.push_back(PulsanteRiga("BtnIndietro", "Indietro", [&f] { f.BtnIndietroClick(); }));
    r.push_back(PulsanteRiga("BtnAvanti", "Avanti", [&f] { f.AvantiClick(); }));
    r.push_back(PulsanteRiga(
        "BtnFatto", "Fatto", [&f] { f.FattoClick(); }, "Conferma l'immissione della fattura",
        "BtnConferma"));
    r.push_back(PulsanteRiga("BtnFattoAlternativo", "...", {},
                             "Visualizza le opzioni di chiusura della fattura"));
    return r;
}

// Positions the items table on the item of the list; the cursor stays on the match (a step past
// the last row leaves it there, so stepping back would land on the row before).
bool CercaArticolo(TvekMemTable& articoli, const std::string& listino, const std::string& nome) {
    // Both texts are compared exactly, so case and spaces count. The table must be open; the
    // callers see to that.
    for (articoli.First(); !articoli.Eof(); articoli.Next())
        if (articoli.FieldByName("Listino")->AsString() == listino &&
            articoli.FieldByName("Nome")->AsString() == nome)
            return true;
    return false;
}

double Valore(const TRxCalcEdit* e) {
    return e->Value();
}

}  // namespace

TFormInserimentoArticoli::TFormInserimentoArticoli(TContestoWizard& contesto, QWidget* owner)
    : TPaginaWizard(contesto, owner) {
    setObjectName("FormInserimentoArticoli");
    setWindowTitle(Q("Passo 3: Inserire Articoli"));
    BuildComponents(*this, Righe(*this), TLayout::Column);
    auto* pages = TrovaControllo<TPageControl>(*this, "Pages");
    // The tabs appear in the order in which the sheets are attached.
    TrovaControllo<TTabSheet>(*this, "TabFattura")->AddTo(*pages, Q("Fattura"));
    TrovaControllo<TTabSheet>(*this, "TabFatturaElettronica")
        ->AddTo(*pages, Q("Fattura Elettronica"));
// The member's name doubles as the name of the control looked up, so the two have to change
// together.
#define ZV_CAMPO(T, n) n = TrovaControllo<T>(*this, #n)
    ZV_CAMPO(TComboBox, EditS_Nome);
    ZV_CAMPO(TMemo, EditS_Descrizione);
    ZV_CAMPO(TCheckBox, EditB_Descrittivo);
    ZV_CAMPO(TRxCalcEdit, EditS_Quantita);
    ZV_CAMPO(TComboBox, EditS_Misura);
    ZV_CAMPO(TRxCalcEdit, EditS_Prezzo);
    ZV_CAMPO(TRxCalcEdit, EditS_Sconto);
    ZV_CAMPO(TRxCalcEdit, EditS_IVA);
    ZV_CAMPO(TCheckBox, EditB_Ivato);
    ZV_CAMPO(TComboBox, EditS_CodiceIva);
    ZV_CAMPO(TEdit, EditS_DicituraIva);
    ZV_CAMPO(TCheckBox, EditB_NoContributi);
    ZV_CAMPO(TCheckBox, EditB_NoRitenuta);
    ZV_CAMPO(TCheckBox, EditB_NoRitenutaEnasarco);
    ZV_CAMPO(TCheckBox, EditB_ScaricaMagazzino);
    ZV_CAMPO(TComboBox, EditKS_Natura);
    ZV_CAMPO(TComboBox, EditKS_EsigibilitaIva);
    ZV_CAMPO(TComboBox, EditS_Listino);
    ZV_CAMPO(TRxCalcEdit, EditImporto);
    ZV_CAMPO(TBitBtn, BtnTipoSconto);
    ZV_CAMPO(TCheckBox, CheckArchivia);
    ZV_CAMPO(TCheckBox, CbFatturaProtetta);
    ZV_CAMPO(QTableView, GrigliaDB);
    ZV_CAMPO(TBitBtn, BtnSpostaUp);
    ZV_CAMPO(TBitBtn, BtnSpostaDown);
    ZV_CAMPO(TBitBtn, BtnElimina);
    ZV_CAMPO(TBitBtn, BtnIndietro);
    ZV_CAMPO(TBitBtn, BtnAvanti);
    ZV_CAMPO(TBitBtn, BtnFatto);
    ZV_CAMPO(TBitBtn, BtnFattoAlternativo);
    ZV_CAMPO(TBitBtn, BtnImporta);
    ZV_CAMPO(TBitBtn, BtnSearchArticolo);
    ZV_CAMPO(QSplitter, SplitterRighe);
    ZV_CAMPO(TLabel, TtlArticoliInseriti);
    ZV_CAMPO(TLabel, LabelInfo);
    ZV_CAMPO(TSpeedButton, BtnCampiAggiuntivi);
    ZV_CAMPO(TPanel, PnlCampiAggiuntivi);
#undef ZV_CAMPO
    PnlCampiAggiuntivi->hide();
    // The lines' grid keeps most of the list's height.
    PnlCampiAggiuntivi->setMaximumHeight(160);
    PopSempreAggiuntivi = PreparaPulsanteAggiuntivi(*this, BtnCampiAggiuntivi);
    connect(PopSempreAggiuntivi, &QAction::triggered, this, [this] { PopSempreAggiuntiviClick(); });
    EditS_Nome->setEditable(true);
    // A name typed by hand stays in the edit text and is not added to the list when Enter is
    // pressed.
    EditS_Nome->setInsertPolicy(QComboBox::NoInsert);
    EditS_Misura->setEditable(true);
    EditS_CodiceIva->setEditable(true);
    // Rate, legend and amount follow from the VAT code and the other fields, so the user cannot
    // type into them.
    EditS_IVA->setEnabled(false);
    EditS_DicituraIva->setEnabled(false);
    EditImporto->setEnabled(false);
    AggiungiVoci(*EditKS_Natura, VociNaturaIva());
    AggiungiVoci(*EditKS_EsigibilitaIva, VociEsigibilitaIva());
    for (QComboBox* c : {EditKS_Natura, EditKS_EsigibilitaIva})
        SetComboDropDownWidth(c, 260, false);
    // Limits the reference texts. A date has length 0 in the table and keeps no limit, and a name
    // that gives no TEdit is passed over.
    for (int g = 0; g < GruppiFe; ++g)
        for (size_t c = 0; c < CampiFe.size(); ++c)
            if (auto* e = TrovaControllo<TEdit>(*this, NomeFe(c, g));
                e != nullptr && kLunghezzeFe[c] > 0)
                e->setMaxLength(kLunghezzeFe[c]);
    auto* menu = new QMenu(this);
    menu->setObjectName("MenuSconto");
    menu->addAction(Q("Sconto percentuale"), this, [this] { PopScontoPercentualeClick(); });
    menu->addAction(Q("Sconto importo"), this, [this] { PopScontoImportoClick(); });
    menu->addSeparator();
    menu->addAction(Q("Calcola sconto cumulativo"), this, [this] { PopCalcoloScontoClick(); });
    BtnTipoSconto->setMenu(menu);

    auto* chiusura = new QMenu(this);
    chiusura->setObjectName("MenuChiusura");
    // The handler is captured by value because it is a parameter of voce, and that call is long
    // over when the action is triggered.
    const auto voce = [&](const char* nome, const char* testo, const char* suggerimento,
                          void (F::*gestore)()) {
        QAction* a = chiusura->addAction(Q(testo), this, [this, gestore] { (this->*gestore)(); });
        a->setObjectName(nome);
        a->setToolTip(Q(suggerimento));
        return a;
    };
    PopupChiudiNormale = voce("PopupChiudiNormale", "Chiudi &normale",
                              "Conferma l'immissione della fattura", &F::PopupChiudiNormaleClick);
    PopupChiudiSconto = voce("PopupChiudiSconto", "Chiudi con &sconto",
                             "Conferma l'immissione della fattura e consente di applicare uno "
                             "sconto complessivo a tutti gli articoli/servizi",
                             &F::PopupChiudiScontoClick);
    PopupChiudiModello = voce("PopupChiudiModello", "Chiudi e salva come &modello",
                              "Conferma l'immissione della fattura e consente di impostarla come "
                              "modello riutilizzabile",
                              &F::PopupChiudiModelloClick);
    chiusura->setToolTipsVisible(true);
    BtnFattoAlternativo->setMenu(chiusura);
    // The context's callbacks are looked at once, here, so they must be set before the page is
    // made or these buttons stay disabled.
    BtnImporta->setEnabled(static_cast<bool>(ctx_.importaRighe));
    BtnSearchArticolo->setEnabled(static_cast<bool>(ctx_.selezionaArticolo));
    BtnSearchArticolo->setFixedWidth(32);
    SplitterRighe->setOrientation(Qt::Vertical);
    SplitterRighe->setChildrenCollapsible(false);
    SplitterRighe->setStretchFactor(0, 3);
    SplitterRighe->setStretchFactor(1, 2);
    GrigliaDB->setMinimumHeight(120);
    EditS_Descrizione->setMaximumHeight(90);
    // Tab moves on, as in every other field: a tab typed into a description would be printed.
    EditS_Descrizione->setTabChangesFocus(true);

    modello_ = new TDataSetModel(this);
    modello_->SetDataSource(&ctx_.dc.SourceArticoliInFattura);
    modello_->SetColumns({{"Nome", "Nome"},
                          {"Descrizione", "Descrizione"},
                          {"CodiceIva", "Cod.Iva"},
                          {"Quantita", "Quantità"},
                          {"Prezzo", "Prezzo"}});
    GrigliaDB->setModel(modello_);
    GrigliaDB->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrigliaDB->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrigliaDB->horizontalHeader()->setStretchLastSection(true);
    connect(GrigliaDB, &QTableView::clicked, this, [this](const QModelIndex& i) {
        TvekMemTable& t = ctx_.dc.TabellaArticoliInFattura;
        // View rows count from 0 and record numbers from 1: the third row on screen, index 2, is
        // record 3.
        t.SetRecNo(i.row() + 1);
        MostraRiga();
    });
    // textChanged is also sent when code sets a new value, so loading a line or an item brings the
    // amount up to date as typing does. EditImporto is not in the list, being the result.
    for (TRxCalcEdit* e : {EditS_Prezzo, EditS_Quantita, EditS_Sconto, EditS_IVA})
        connect(e, &QLineEdit::textChanged, this, [this] { ImportoChange(); });
    // activated reports a choice made by the user, not a change made by code. Filling these lists
    // or setting their text therefore starts no reload, and code that wants the reaction calls the
    // method itself.
    connect(EditS_CodiceIva, &QComboBox::activated, this, [this] { EditS_CodiceIvaChange(); });
    connect(EditB_Descrittivo, &QCheckBox::clicked, this, [this] { EditB_DescrittivoClick(); });
    connect(EditS_Listino, &QComboBox::activated, this, [this] { EditS_ListinoChange(); });
    connect(EditS_Nome, &QComboBox::activated, this, [this] {
        // Recorded before loading, so that EditS_NomeExit finds no difference when the field is
        // left.
        ultimoCaricato_ = S(EditS_Nome->currentText());
        CaricaArticolo();
    });
    BtnAvanti->setDefault(true);
    SetMaxLengthFromFields(ctx_.dc.TabellaArticoliInFattura, this);
    resize(760, 720);
    InstallaAiuti();
}

// Shows or hides the custom fields of the lines. Their two widgets are made at the first request
// and then reused. Either may be missing; with both missing the panel stays hidden even when it is
// asked for.
void TFormInserimentoArticoli::MostraCampiAggiuntivi(bool mostra) {
    TDC& dc = ctx_.dc;
    if (mostra && !GrigliaCampiAggiuntivi && !CampiAggiuntivi) {
        TServiziAnagrafiche& servizi = ServiziAnagrafiche();
        GrigliaCampiAggiuntivi =
            servizi.AgganciaCampiAggiuntivi(TrovaControllo<TPanel>(*this, "PnlGrigliaAggiuntivi"),
                                            dc.TabellaArticoliInFattura, dc.CampiArticoliInFattura);
        CampiAggiuntivi = servizi.AgganciaCompilaCampiAggiuntivi(
            TrovaControllo<TPanel>(*this, "PnlCompilaAggiuntivi"), dc.TabellaArticoliInFattura,
            dc.CampiArticoliInFattura);
    }
    for (QWidget* w : {GrigliaCampiAggiuntivi.data(), CampiAggiuntivi.data()})
        if (w) w->setVisible(mostra);
    PnlCampiAggiuntivi->setVisible(mostra && (GrigliaCampiAggiuntivi || CampiAggiuntivi));
    // The editors show the current line, as the line panel does.
    if (mostra && CampiAggiuntivi)
        ServiziAnagrafiche().MostraRecordCampiAggiuntivi(CampiAggiuntivi);
    // The button has to follow calls that did not come from it, such as the one in FormShow. The
    // blocker keeps that adjustment silent.
    const QSignalBlocker blocca(BtnCampiAggiuntivi);
    BtnCampiAggiuntivi->setChecked(mostra);
}

void TFormInserimentoArticoli::BtnCampiAggiuntiviClick() {
    MostraCampiAggiuntivi(BtnCampiAggiuntivi->isChecked());
}

// Applies the choice at once and stores it under a key of this page, where FormShow reads it at
// the next opening.
void TFormInserimentoArticoli::PopSempreAggiuntiviClick() {
    const bool sempre = PopSempreAggiuntivi->isChecked();
    MostraCampiAggiuntivi(sempre);
    ScriviImpostazione("Status", ChiaveSempreAggiuntivi(*this), sempre);
}

// The lists are filled before a line is shown, since emptying them later would wipe the text the
// line had put there. The price list is chosen before the item names are read, because they are
// filtered by it.
void TFormInserimentoArticoli::FormShow() {
    ChiediChiusura = true;
    TDC& dc = ctx_.dc;
    EditS_Misura->clear();
    if (dc.TabellaUnitaMisura.Active())
        for (dc.TabellaUnitaMisura.First(); !dc.TabellaUnitaMisura.Eof();
             dc.TabellaUnitaMisura.Next())
            EditS_Misura->addItem(Q(dc.TabellaUnitaMisura.FieldByName("Unita")->AsString()));
    TvekMemTable& testata = dc.TabellaClienteInFattura;
    testata.First();
    EditS_Listino->clear();
    if (dc.TabellaListini.Active())
        for (dc.TabellaListini.First(); !dc.TabellaListini.Eof(); dc.TabellaListini.Next())
            EditS_Listino->addItem(Q(dc.TabellaListini.FieldByName("Listino")->AsString()));
    try {
        const std::string listino = TCalcolaImporti::Istanza().ListinoCliente(
            testata.FieldByName("Denominazione")->AsString());
        const int i = EditS_Listino->findText(Q(listino));
        // If the customer's list is not among the entries, the one already current remains.
        if (i >= 0) EditS_Listino->setCurrentIndex(i);
    } catch (const Exception&) {
        // No price lists yet: the lines are typed by hand.
    }
    // The items table shows the chosen list's items; the line itself is shown below.
    if (dc.TabellaListini.Active())
        dc.TabellaListini.Locate("Listino", Variant(S(EditS_Listino->currentText())), 0);
    RiempiNomi();
    // A credit note has no alternative endings; it is closed with BtnFatto.
    BtnFattoAlternativo->setEnabled(UpperCase(testata.FieldByName("Tipologia")->AsString()) !=
                                    TIPO_NOTA_ACCREDITO);
    EditS_CodiceIva->clear();
    // The empty first entry lets the user take a code off the line again.
    EditS_CodiceIva->addItem("");
    if (dc.TabellaAliquoteIva.Active())
        for (dc.TabellaAliquoteIva.First(); !dc.TabellaAliquoteIva.Eof();
             dc.TabellaAliquoteIva.Next())
            EditS_CodiceIva->addItem(Q(dc.TabellaAliquoteIva.FieldByName("CodiceIva")->AsString()));

    TvekMemTable& righe = dc.TabellaArticoliInFattura;
    if (!righe.Active()) righe.Open();
    // righe_ is the number shown in the title. A document without lines gets a blank row to type
    // into, which is not counted, while rows found here are.
    righe_ = 0;
    righe.First();
    if (righe.IsEmpty()) {
        righe.Append();
        righe.Post();
    } else {
        righe_ = righe.RecordCount();
    }
    righe.First();
    MostraRiga();
    // A single blank line has no stock setting of its own yet, so it takes the default of the
    // document type, when that type is known.
    if (righe.RecordCount() == 1 && RigaVuota()) {
        const TTipologiaDocumento* t =
            TrovaTipologia(UpperCase(testata.FieldByName("Tipologia")->AsString()));
        if (t != nullptr) EditB_ScaricaMagazzino->setChecked(t->DefaultMagazzino);
    }
    // Read after the type's default has been applied, because NuovaRiga gives this value to the
    // rows it adds. In a document that already has lines it is the setting of the first one.
    scaricaPredefinito_ = EditB_ScaricaMagazzino->isChecked();
    const bool sempre = LeggiImpostazione("Status", ChiaveSempreAggiuntivi(*this), false);
    PopSempreAggiuntivi->setChecked(sempre);
    if (sempre) MostraCampiAggiuntivi(true);
}

bool TFormInserimentoArticoli::ScontoPercentuale() const {
    return percentuale_;
}

// Keeps three things in step: the flag that ConfermaRiga writes to the row, the unit on the button
// and the amount. PopScontoImportoClick does the same for a discount given as a sum.
void TFormInserimentoArticoli::PopScontoPercentualeClick() {
    percentuale_ = true;
    BtnTipoSconto->setText("%");
    ImportoChange();
}

void TFormInserimentoArticoli::PopScontoImportoClick() {
    percentuale_ = false;
    BtnTipoSconto->setText(Q(ImpostazioniGlobali().Valuta));
    ImportoChange();
}

void TFormInserimentoArticoli::PopCalcoloScontoClick() {
    TFormCalcolaSconto* calcolo = CalcolaSconto::Create();
    if (calcolo == nullptr) return;
    // The button's text tells the dialog how to read the present discount: "%" for a percentage,
    // the currency for a sum.
    const std::unique_ptr<TRisultatoSconto> r =
        calcolo->ChiediSconto(Valore(EditS_Prezzo), Valore(EditS_Sconto), S(BtnTipoSconto->text()));
    // No result means no change: discount and kind stay as they were.
    if (!r) return;
    if (r->Percentuale)
        PopScontoPercentualeClick();
    else
        PopScontoImportoClick();
    EditS_Sconto->SetValue(r->Valore);
    ImportoChange();
}

// Brings the page to the current row. ImpostaCodiceIva needs the VAT code and the descriptive flag
// just loaded. AggiornaDescrittivo must come after it, because the customer's code can be put on a
// descriptive line too and is taken off there.
void TFormInserimentoArticoli::MostraRiga() {
    TvekMemTable& righe = ctx_.dc.TabellaArticoliInFattura;
    RecordToFormAll(righe, this);
    // The values of the row stand: with its name noted as loaded, leaving the field does not fetch
    // the item again.
    ultimoCaricato_ = S(EditS_Nome->currentText());
    // A row with no discount kind yet is taken as a percentage.
    const bool percento = righe.FieldByName("ScontoPercentuale")->IsNull() ||
                          righe.FieldByName("ScontoPercentuale")->AsBoolean();
    if (percento)
        PopScontoPercentualeClick();
    else
        PopScontoImportoClick();
    // Archiving is asked for line by line, so the tick does not pass to the next one.
    CheckArchivia->setChecked(false);
    ImpostaCodiceIva();
    AggiornaDescrittivo();
    AggiornaTitolo();
    LeggiRiferimentiFe();
    ImportoChange();
}

void TFormInserimentoArticoli::AggiornaTitolo() {
    TtlArticoliInseriti->setText(Q("Articoli inseriti (" + std::to_string(righe_) + ")"));
}

// The discount comes off the unit price before the quantity is applied. Quantity 3, price 40 and
// discount 5 give 3 * (40 - 2) = 114 as a percentage and 3 * (40 - 5) = 105 as a sum. No rounding
// is done here.
void TFormInserimentoArticoli::ImportoChange() {
    const double prezzo = Valore(EditS_Prezzo);
    const double sconto = Valore(EditS_Sconto);
    const double netto = percentuale_ ? prezzo - prezzo * sconto * 0.01 : prezzo - sconto;
    const QSignalBlocker blocca(EditImporto);
    EditImporto->SetValue(Valore(EditS_Quantita) * netto);
}

// Lays the defaults on the line from the general to the particular: the item's data, then the
// agent's price over the item's, then the customer's discount over the item's. Changing that order
// changes which one wins. A name not found in the chosen list is accepted as typed, and the
// archive defaults are not applied.
void TFormInserimentoArticoli::CaricaArticolo() {
    TvekMemTable& articoli = ctx_.dc.TabellaArticoli;
    const std::string nome = S(EditS_Nome->currentText());
    const std::string listino = S(EditS_Listino->currentText());
    if (!nome.empty() && articoli.Active() && CercaArticolo(articoli, listino, nome)) {
        // Both lists go back to their first entry before the item's data arrive, so that the
        // choice made for the previous item does not linger if this one brings none.
        EditKS_Natura->setCurrentIndex(0);
        EditKS_EsigibilitaIva->setCurrentIndex(0);
        RecordToFormAll(articoli, this);
        PrezzoAgente();
        if (articoli.FieldByName("ScontoPercentuale")->AsBoolean() ||
            articoli.FieldByName("ScontoPercentuale")->IsNull())
            PopScontoPercentualeClick();
        else
            PopScontoImportoClick();
        // Comes after the item's own code is on the page, since that code decides whether the
        // customer's is needed.
        ImpostaCodiceIva();
        ScontoCliente();
    }
    AggiornaDescrittivo();
}

// Offers the names of the chosen price list. Clearing the combo box would lose the text in it, so
// it is kept aside and put back at the end, whether the new list has it or not.
void TFormInserimentoArticoli::RiempiNomi() {
    const QString testo = EditS_Nome->currentText();
    const QSignalBlocker blocca(EditS_Nome);
    EditS_Nome->clear();
    TvekMemTable& articoli = ctx_.dc.TabellaArticoli;
    const std::string listino = S(EditS_Listino->currentText());
    if (articoli.Active())
        for (articoli.First(); !articoli.Eof(); articoli.Next())
            if (articoli.FieldByName("Listino")->AsString() == listino)
                EditS_Nome->addItem(Q(articoli.FieldByName("Nome")->AsString()));
    EditS_Nome->setEditText(testo);
}

// If the new price list has the same item, its data are loaded again from there. If not, the
// texts, figures and choices of the line are emptied, while the check boxes keep their state.
void TFormInserimentoArticoli::EditS_ListinoChange() {
    TDC& dc = ctx_.dc;
    const std::string listino = S(EditS_Listino->currentText());
    if (dc.TabellaListini.Active()) dc.TabellaListini.Locate("Listino", Variant(listino), 0);
    RiempiNomi();
    const std::string nome = S(EditS_Nome->currentText());
    if (!nome.empty() && EditS_Nome->findText(Q(nome), Qt::MatchExactly) >= 0) {
        ultimoCaricato_ = nome;
        CaricaArticolo();
        return;
    }
    // The line's item is not in this list: its data would belong to another list.
    QWidget* pannello = findChild<QWidget*>("TabFattura");
    for (QWidget* w : pannello->findChildren<QWidget*>()) {
        // An editable combo box contains a line edit as its child. That child is skipped because
        // the combo box is dealt with as a whole, and the price list just chosen is kept.
        if (w == EditS_Listino || qobject_cast<QComboBox*>(w->parent()) != nullptr) continue;
        if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            memo->clear();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->isEditable())
                combo->setEditText(QString());
            else
                combo->setCurrentIndex(0);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->clear();
        }
    }
    // With nothing noted as loaded, a name typed next differs from it and is looked up.
    ultimoCaricato_.clear();
    ImportoChange();
}

// Puts the agent's own price in place of the item's when the header names an agent, the agents
// table knows it and it has a row for this item. The match is on agent and item name, not on the
// price list, and the first row found is used. In the other cases the price on the page stands.
void TFormInserimentoArticoli::PrezzoAgente() {
    TDC& dc = ctx_.dc;
    TField* campo = dc.TabellaClienteInFattura.FieldByName("IdAgente");
    if (campo->IsNull() || Trim(campo->AsString()).empty()) return;
    const int agente = campo->AsInteger();
    TvekMemTable& agenti = dc.DcVantix().TabellaAgenti;
    TvekMemTable& prezzi = dc.DcVantix().TabellaArticoliAgente;
    if (!agenti.Active() || !prezzi.Active() || !agenti.Locate("IdAgente", Variant(agente), 0))
        return;
    const std::string nome = S(EditS_Nome->currentText());
    for (prezzi.First(); !prezzi.Eof(); prezzi.Next())
        if (prezzi.FieldByName("IdAgente")->AsInteger() == agente &&
            prezzi.FieldByName("Nome")->AsString() == nome) {
            EditS_Prezzo->SetValue(prezzi.FieldByName("Prezzo")->AsFloat());
            return;
        }
}

// Looks for a discount granted to this customer on this item, both matched by exact name. The
// first row found replaces the kind and the value of the discount; without one, those on the page
// remain. The kind is set first, so the value is read in the right unit.
void TFormInserimentoArticoli::ScontoCliente() {
    TDC& dc = ctx_.dc;
    TvekMemTable& sconti = dc.TabellaScontiCliente;
    if (!sconti.Active()) return;
    const std::string cliente = dc.TabellaClienteInFattura.FieldByName("Denominazione")->AsString();
    const std::string nome = S(EditS_Nome->currentText());
    for (sconti.First(); !sconti.Eof(); sconti.Next())
        if (sconti.FieldByName("DenominazioneCliente")->AsString() == cliente &&
            sconti.FieldByName("NomeArticolo")->AsString() == nome) {
            if (sconti.FieldByName("ScontoPercentuale")->AsBoolean())
                PopScontoPercentualeClick();
            else
                PopScontoImportoClick();
            EditS_Sconto->SetValue(sconti.FieldByName("Sconto")->AsFloat());
            ImportoChange();
            return;
        }
}

// Loads the item when the name differs from the last one loaded. Without this test, merely passing
// through the field would put the archive price back over one corrected by hand.
void TFormInserimentoArticoli::EditS_NomeExit() {
    if (S(EditS_Nome->currentText()) == ultimoCaricato_) return;
    ultimoCaricato_ = S(EditS_Nome->currentText());
    CaricaArticolo();
}

// Puts the customer's VAT code on the line in two cases: the line has none and is not descriptive,
// or PrevaleIvaCliente is on and the codes differ. With customer code A and line code B, the line
// keeps B while the setting is off and gets A when it is on. A customer without a code changes
// nothing.
void TFormInserimentoArticoli::ImpostaCodiceIva() {
    TvekMemTable& testata = ctx_.dc.TabellaClienteInFattura;
    const std::string cliente = testata.FieldByName("CodiceIva")->AsString();
    const std::string riga = S(EditS_CodiceIva->currentText());
    const bool prevale = LeggiImpostazione("Fatture", "PrevaleIvaCliente", false);
    if ((riga.empty() && !EditB_Descrittivo->isChecked() && !cliente.empty()) ||
        (prevale && !cliente.empty() && cliente != riga)) {
        EditS_CodiceIva->setEditText(Q(cliente));
        // Setting the text from code does not send activated, so rate and legend are fetched by
        // this call.
        EditS_CodiceIvaChange();
    }
}

// Makes rate and legend agree with the code. An empty code clears them and a known one takes them
// from its row. A code that is not found, also because the rates table is closed, is reported and
// removed together with them.
void TFormInserimentoArticoli::EditS_CodiceIvaChange() {
    const std::string codice = Trim(S(EditS_CodiceIva->currentText()));
    TvekMemTable& iva = ctx_.dc.TabellaAliquoteIva;
    if (codice.empty()) {
        EditS_CodiceIva->setEditText("");
        EditS_IVA->SetValue(0);
        EditS_DicituraIva->clear();
    } else if (iva.Active() && iva.Locate("CodiceIva", Variant(codice), 0)) {
        LabelInfo->clear();
        RecordToFormAll(iva, this);
    } else {
        MsgErrorTitled("MsgErr.CantFindRate",
                       "Impossibile trovare l'aliquota corrispondente al codice Iva indicato",
                       "Codice errato");
        EditS_CodiceIva->setEditText("");
        EditS_IVA->SetValue(0);
        EditS_DicituraIva->clear();
    }
    // With Modalita "SP" in the header, the first entry beginning with S is chosen, whatever
    // happened to the code above. It comes last because the row of the rate may have touched this
    // list too.
    if (ctx_.dc.TabellaClienteInFattura.FieldByName("Modalita")->AsString() == "SP")
        for (int i = 0; i < EditKS_EsigibilitaIva->count(); ++i)
            if (EditKS_EsigibilitaIva->itemText(i).startsWith("S")) {
                EditKS_EsigibilitaIva->setCurrentIndex(i);
                break;
            }
}

void TFormInserimentoArticoli::EditB_DescrittivoClick() {
    AggiornaDescrittivo();
}

// A descriptive line carries text without figures. Ticking the box wipes quantity, price,
// discount, VAT data and tax flags and locks their controls; unticking it unlocks them but does
// not bring the old values back.
void TFormInserimentoArticoli::AggiornaDescrittivo() {
    const bool descrittivo = EditB_Descrittivo->isChecked();
    if (descrittivo) {
        EditS_Quantita->SetValue(0);
        EditS_Prezzo->SetValue(0);
        EditS_Sconto->SetValue(0);
        EditS_Misura->setEditText("");
        EditS_CodiceIva->setEditText("");
        EditS_IVA->SetValue(0);
        EditS_DicituraIva->clear();
        for (TCheckBox* c :
             {EditB_Ivato, EditB_NoContributi, EditB_NoRitenuta, EditB_NoRitenutaEnasarco})
            c->setChecked(false);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             EditS_Quantita, EditS_Prezzo, EditS_Misura, EditS_Sconto, EditS_CodiceIva, EditB_Ivato,
             EditB_NoContributi, EditB_NoRitenuta, EditB_NoRitenutaEnasarco})
        w->setEnabled(!descrittivo);
}

// Judges the controls, not the row. A discount, a VAT code or a tick alone does not make a line:
// with no name, text, quantity or price it still counts as empty.
bool TFormInserimentoArticoli::RigaVuota() const {
    return EditS_Nome->currentText().isEmpty() && EditS_Descrizione->toPlainText().isEmpty() &&
           Valore(EditS_Quantita) == 0 && Valore(EditS_Prezzo) == 0;
}

// False covers two cases: an empty line, with no message, and a broken rule, explained in
// LabelInfo. Callers that accept an empty line therefore ask RigaVuota first.
bool TFormInserimentoArticoli::ControllaRiga() {
    if (RigaVuota()) return false;
    // An amount of 50 needs a VAT code; an amount of 0, as on a descriptive line, does not.
    if (Valore(EditImporto) != 0 && Trim(S(EditS_CodiceIva->currentText())).empty()) {
        SetErrorLabel(LabelInfo,
                      "Se è specificato un importo il campo  'Codice Iva' è obbligatorio");
        return false;
    }
    // Entry 0 counts as no choice. A nature from entry 1 on passes with a rate of 0 and is refused
    // with a rate of 10.
    if (EditKS_Natura->currentIndex() > 0 && Valore(EditS_IVA) != 0) {
        SetErrorLabel(LabelInfo, "La natura è specificabile solo in caso di aliquota nulla");
        return false;
    }
    return true;
}

// Writes the page into the current row and, if asked, into the item archive. The checks and the
// question about an item already archived come before the first write, so a No leaves both tables
// untouched. The references are stored last, because they need the IdLinea of the posted row.
bool TFormInserimentoArticoli::ConfermaRiga() {
    if (!ControllaRiga()) return false;
    TDC& dc = ctx_.dc;
    TvekMemTable& articoli = dc.TabellaArticoli;
    const std::string listino = S(EditS_Listino->currentText());
    const std::string nome = S(EditS_Nome->currentText());
    bool inArchivio = false;
    if (CheckArchivia->isChecked()) {
        if (!articoli.Active()) articoli.Open();
        // A match leaves the items table on that very row, and EditAndPost later overwrites the
        // row it stands on. Nothing in between may move that cursor.
        inArchivio = CercaArticolo(articoli, listino, nome);
        if (inArchivio) {
            if (MsgQuestionTitled(
                    "MsgQst.DuplicateItem",
                    "L'articolo indicato è già presente nell'archivio articoli. Premendo 'Si' i "
                    "dati di quest'ultimo verranno aggiornati. Premendo 'No' non verrà applicata "
                    "alcuna modifica e si potrà togliere il simbolo di spunta da 'Inserisci in "
                    "archivio articoli'.",
                    "Conferma sovrascrittura dati articolo") != IDYES)
                return false;
        }
    }
    TvekMemTable& righe = dc.TabellaArticoliInFattura;
    // Taken before the edit: finding it walks the lines.
    const int nuovoId = righe.FieldByName("IdLinea")->AsInteger() != 0
                            ? 0
                            : ProssimoIdLinea(righe, dc.DcVantix().TabellaFeDettaglio,
                                              IdDocFe(dc.TabellaClienteInFattura));
    righe.Edit();
    if (!FormToRecord(righe, this, LabelInfo).empty()) {
        righe.Cancel();
        return false;
    }
    // Discount kind and currency have no control of their own on the page, so they are set by hand
    // within the same edit.
    righe.FieldByName("ScontoPercentuale")->SetAsBoolean(percentuale_);
    righe.FieldByName("Valuta")->SetAsString(ImpostazioniGlobali().Valuta);
    // 0 means the line already had its number. It must keep it, since its references are stored
    // under that number.
    if (nuovoId != 0) righe.FieldByName("IdLinea")->SetAsInteger(nuovoId);
    righe.Post();
    if (CheckArchivia->isChecked()) {
        const bool fatto = inArchivio ? EditAndPost(articoli, this, LabelInfo)
                                      : AppendAndPost(articoli, this, LabelInfo);
        if (fatto) {
            // Price list and discount kind go in with a second edit, after the page's fields have
            // been posted. The table is saved once both edits are done.
            articoli.Edit();
            articoli.FieldByName("Listino")->SetAsString(listino);
            articoli.FieldByName("ScontoPercentuale")->SetAsBoolean(percentuale_);
            articoli.Post();
            dc.SalvaTabellaAuto(&articoli, "Data", "Articoli", 1);
        }
    }
    ScriviRiferimentiFe();
    return true;
}

// Collects the reference fields by group and position and stores them under the document and the
// line's IdLinea, then saves the table. The row must have its number by now, which is why
// ConfermaRiga calls this after posting it.
void TFormInserimentoArticoli::ScriviRiferimentiFe() {
    TDC& dc = ctx_.dc;
    TGruppiFe gruppi;
    for (int g = 0; g < GruppiFe; ++g)
        for (size_t c = 0; c < CampiFe.size(); ++c)
            if (auto* e = TrovaControllo<QLineEdit>(*this, NomeFe(c, g)))
                gruppi[static_cast<size_t>(g)][c] = S(e->text());
    TvekMemTable& dettaglio = dc.DcVantix().TabellaFeDettaglio;
    SalvaDettagliFe(dettaglio, IdDocFe(dc.TabellaClienteInFattura),
                    dc.TabellaArticoliInFattura.FieldByName("IdLinea")->AsInteger(), gruppi);
    dc.DcVantix().SalvaFeDettaglio();
}

// Writes the fields of every group again, whatever they held, so the references of the line shown
// before do not stay on the page.
void TFormInserimentoArticoli::LeggiRiferimentiFe() {
    TDC& dc = ctx_.dc;
    TvekMemTable& dettaglio = dc.DcVantix().TabellaFeDettaglio;
    const std::string idDoc = IdDocFe(dc.TabellaClienteInFattura);
    const int idLinea = dc.TabellaArticoliInFattura.FieldByName("IdLinea")->AsInteger();
    for (int g = 0; g < GruppiFe; ++g) {
        const TRiferimentiFe testi = CaricaDettagliFe(dettaglio, idDoc, idLinea, g);
        for (size_t c = 0; c < CampiFe.size(); ++c)
            if (auto* e = TrovaControllo<QLineEdit>(*this, NomeFe(c, g))) e->setText(Q(testi[c]));
    }
}

// Goes to the following line or, after the last, adds a blank one. The blank row is left out of
// the count: with three lines entered the table has 4 rows and righe_ becomes 3. In the middle of
// the list no row is added and the count stands.
void TFormInserimentoArticoli::NuovaRiga() {
    TvekMemTable& righe = ctx_.dc.TabellaArticoliInFattura;
    // Moving on from the last row raises Eof, the sign that a new row is needed.
    righe.Next();
    const bool nuova = righe.Eof();
    if (nuova) {
        righe.Append();
        righe.Post();
        righe_ = righe.RecordCount() - 1;
    }
    MostraRiga();
    // Has to follow MostraRiga, which has just set the box from the blank row.
    if (nuova) EditB_ScaricaMagazzino->setChecked(scaricaPredefinito_);
    EditS_Nome->setFocus();
}

QWidget* TFormInserimentoArticoli::PrimoCampo() {
    return EditS_Nome;
}

// A line that is empty or refused stays on the page, and no row is added for it.
void TFormInserimentoArticoli::AvantiClick() {
    if (ConfermaRiga()) NuovaRiga();
    AggiornaTitolo();
}

// An empty line can be left as it is; any other must be accepted first, and a refused one keeps
// the user here. From the first line the way back leads to the VAT page, from a later one to the
// line before.
void TFormInserimentoArticoli::BtnIndietroClick() {
    TvekMemTable& righe = ctx_.dc.TabellaArticoliInFattura;
    if (!RigaVuota() && !ConfermaRiga()) return;
    if (righe.RecNo() <= 1) {
        Avanza(InserimentoIVA::Create(ctx_));
        return;
    }
    righe.Prior();
    MostraRiga();
    EditS_Nome->setFocus();
}

// Removes the references before the row, because the IdLinea that leads to them goes away with it.
// If that was the last row, a blank one takes its place, so the page still has a current row to
// show and write.
void TFormInserimentoArticoli::BtnEliminaClick() {
    TDC& dc = ctx_.dc;
    TvekMemTable& righe = dc.TabellaArticoliInFattura;
    const int idLinea = righe.FieldByName("IdLinea")->AsInteger();
    if (idLinea != 0) {
        EliminaDettagliFe(dc.DcVantix().TabellaFeDettaglio, IdDocFe(dc.TabellaClienteInFattura),
                          idLinea);
        dc.DcVantix().SalvaFeDettaglio();
    }
    // A row whose fields are all null is the blank one the title leaves out, so deleting it must
    // not lower righe_. The test needs the row and therefore comes before Delete.
    bool vuota = true;
    for (int i = 0; i < righe.Fields().Count(); ++i) vuota = vuota && righe.Fields()[i]->IsNull();
    righe.Delete();
    if (!vuota && righe_ > 0) --righe_;
    if (righe.IsEmpty()) {
        righe.Append();
        righe.Post();
    }
    MostraRiga();
}

namespace {

// Swaps every field of the current row with the row `verso` places away, and moves there.
void Scambia(TvekMemTable& t, int verso) {
    // From row 3 with verso -1: rows 3 and 2 are read, row 2 gets the values of 3, row 3 those of
    // 2, and the cursor ends on 2, so the moved line stays current. Both are read before the first
    // write, or one would be lost. IdLinea travels with the other fields, which keeps the
    // references with their line. The caller makes sure that the other row exists.
    std::vector<Variant> qui, la;
    const int n = t.Fields().Count();
    for (int i = 0; i < n; ++i) qui.push_back(t.Fields()[i]->AsVariant());
    t.MoveBy(verso);
    for (int i = 0; i < n; ++i) la.push_back(t.Fields()[i]->AsVariant());
    t.Edit();
    for (int i = 0; i < n; ++i) t.Fields()[i]->SetAsVariant(qui[static_cast<size_t>(i)]);
    t.Post();
    t.MoveBy(-verso);
    t.Edit();
    for (int i = 0; i < n; ++i) t.Fields()[i]->SetAsVariant(la[static_cast<size_t>(i)]);
    t.Post();
    t.MoveBy(verso);
}

}  // namespace

void TFormInserimentoArticoli::BtnSpostaUpClick() {
    TvekMemTable& righe = ctx_.dc.TabellaArticoliInFattura;
    // Scambia needs a neighbour on that side, and the first row has none above it.
    if (righe.RecNo() <= 1) return;
    Scambia(righe, -1);
    MostraRiga();
}

void TFormInserimentoArticoli::BtnSpostaDownClick() {
    TvekMemTable& righe = ctx_.dc.TabellaArticoliInFattura;
    if (righe.RecNo() >= righe.RecordCount()) return;
    Scambia(righe, 1);
    MostraRiga();
}

// Brings the document to the point where it can be saved: first the transport page, for the types
// that ask for it, then the current line. False at any step leaves the user on this page with the
// document unsaved. An empty current line is no obstacle.
bool TFormInserimentoArticoli::ConcludiInserimento() {
    TvekMemTable& testata = ctx_.dc.TabellaClienteInFattura;
    testata.First();
    const TTipologiaDocumento* tipo =
        TrovaTipologia(UpperCase(testata.FieldByName("Tipologia")->AsString()));
    if (tipo != nullptr && tipo->DatiTrasporto) {
        std::unique_ptr<TFormInserimentoAccompagnatoria> trasporto(
            InserimentoAccompagnatoria::Create(ctx_.dc));
        if (!trasporto) return false;
        trasporto->ApriRegistroTrasporti = ctx_.apriRegistroTrasporti;
        // A new page has ChiediChiusura down, so FormShow runs here, before the dialog appears;
        // its showEvent then finds the page already loaded and does not read the row a second
        // time.
        if (!trasporto->ChiediChiusura) trasporto->FormShow();
        // By now the transport page may have changed the type in the header to "FT"; tipo still
        // describes the type found before.
        if (ShowModal(*trasporto) != mrOk) return false;
    }
    if (RigaVuota()) return true;
    if (!ConfermaRiga()) return false;
    // Moves past the line just confirmed, so if the save fails another attempt starts from the
    // following line.
    NuovaRiga();
    return true;
}

bool TFormInserimentoArticoli::SalvaDocumentoInserito() {
    TvekMemTable& vecchio = ctx_.dc.TabellaVecchioClienteInFattura;
    // Number and modifier of the document being replaced are handed to the save; -1 with an empty
    // modifier stands for none.
    int numero = -1;
    std::string modificatore;
    if (vecchio.Active() && !vecchio.IsEmpty()) {
        vecchio.First();
        if (!vecchio.FieldByName("Numero")->IsNull()) {
            numero = vecchio.FieldByName("Numero")->AsInteger();
            modificatore = vecchio.FieldByName("Modificatore")->AsString();
        }
    }
    if (!TCalcolaImporti::Istanza().SalvaDocumento(numero, modificatore,
                                                   CbFatturaProtetta->isChecked(), true))
        return false;
    // Linking waits for the save, because it looks the new document up in the archive. The list is
    // emptied afterwards, so that the same sources are not linked and counted twice.
    if (!ctx_.stato.DocumentiOrigine.empty()) {
        CollegaDocumentiImportati();
        ctx_.stato.DocumentiOrigine.clear();
    }
    Avanza(nullptr);
    return true;
}

// For each source still in the archive, adds a row that ties it to the new document and raises the
// export count in the index of the source's year. A source that is gone gets neither. The links
// are saved together after the loop.
void TFormInserimentoArticoli::CollegaDocumentiImportati() {
    TDC& dc = ctx_.dc;
    const std::unique_ptr<TChiaveDocumento> nuovo = CreaChiaveDocumento(dc.TabellaClienteInFattura);
    TvekMemTable& link = dc.TabellaDocumentiImportati;
    if (!link.Active()) link.Open();
    for (const TChiaveDocumento& origine : ctx_.stato.DocumentiOrigine) {
        if (!ctx_.archivio.EsisteDocumento(origine)) continue;
        link.Append();
        // The plain field names take the key of the new document, those ending in Exp the key of
        // the source.
        link.FieldByName("Fattura")->SetAsInteger(nuovo->Numero);
        link.FieldByName("Modificatore")->SetAsString(nuovo->Modificatore);
        link.FieldByName("Data")->SetAsDateTime(nuovo->Data);
        link.FieldByName("Tipologia")->SetAsString(nuovo->Tipologia);
        link.FieldByName("FatturaExp")->SetAsInteger(origine.Numero);
        link.FieldByName("ModificatoreExp")->SetAsString(origine.Modificatore);
        link.FieldByName("DataExp")->SetAsDateTime(origine.Data);
        link.FieldByName("TipologiaExp")->SetAsString(origine.Tipologia);
        link.Post();
        // Counted under the archive's lock, on the index as it is on disk: another
        // workstation's rows written since stay.
        ctx_.archivio.ModificaElenco(
            AnnoDi(origine.Data), [&](TDataSet& elenco, TScritturaArchivio&) {
                // Asked again inside the change, because the source may have gone since the first
                // check and the edit below works on the row found here. Returning false leaves the
                // index without an edit.
                if (!ctx_.archivio.EsisteDocumento(origine)) return false;
                TField* esportazione = elenco.FieldByName("Esportazione");
                // A source that was not exported before has null here, which counts as 0: the
                // first import writes 1, the next one 2.
                const int volte = esportazione->IsNull() ? 0 : esportazione->AsInteger();
                elenco.Edit();
                esportazione->SetAsInteger(volte + 1);
                elenco.Post();
                return true;
            });
    }
    dc.SalvaTabellaAuto(&link, "Data", "DocumentiImportati", 1);
    // The loop has looked up other documents in the archive, so the new one is looked up again. If
    // it cannot be found, the program is ended rather than left to go on.
    if (!ctx_.archivio.EsisteDocumento(*nuovo)) {
        MsgErrorTitled("MsgErr.CannotReselect",
                       "Aggiornamento documenti importati fallito. L'applicazione verrà "
                       "terminata per evitare ulteriori anomalie.",
                       "Errore riselezione fattura");
        ctx_.archivio.TerminaProgramma();
    }
}

void TFormInserimentoArticoli::FattoClick() {
    if (ConcludiInserimento()) SalvaDocumentoInserito();
}

void TFormInserimentoArticoli::PopupChiudiNormaleClick() {
    FattoClick();
}

// The discount is asked for first, so giving up there changes nothing. It is applied after
// ConcludiInserimento, which puts the last line into the table where the discount can reach it,
// and before the save, so that it goes into the document.
void TFormInserimentoArticoli::PopupChiudiScontoClick() {
    std::unique_ptr<TFormSconto> sconto(Sconto::Create());
    if (!sconto || ShowModal(*sconto) != mrOk) return;
    ScontoInSospeso = sconto->Sconto;
    if (!ConcludiInserimento()) return;
    ApplicaScontoGlobale(ScontoInSospeso);
    SalvaDocumentoInserito();
}

// Sets the same percentage on the lines with content, in place of their own discount: a line at 5
// with 10 given here ends at 10, not at the two combined. Blank rows, such as the one waiting for
// the next entry, are removed on the way.
void TFormInserimentoArticoli::ApplicaScontoGlobale(double sconto) {
    TvekMemTable& righe = ctx_.dc.TabellaArticoliInFattura;
    righe.First();
    while (!righe.Eof()) {
        bool vuota = true;
        for (const char* campo : {"Nome", "Descrizione", "Quantita", "Misura", "Prezzo"})
            vuota = vuota && righe.FieldByName(campo)->IsNull();
        if (vuota) {
            // Deleting already changes the current row, so the loop goes round without Next, which
            // would jump over a line.
            righe.Delete();
            continue;
        }
        righe.Edit();
        righe.FieldByName("Sconto")->SetAsFloat(sconto);
        righe.FieldByName("ScontoPercentuale")->SetAsBoolean(true);
        righe.Post();
        righe.Next();
    }
}

void TFormInserimentoArticoli::PopupChiudiModelloClick() {
    // A model is made of a document that could be saved, never of one that failed.
    if (!ConcludiInserimento() || !SalvaDocumentoInserito()) return;
    // The models menu is refreshed when the model has been confirmed and the context offers the
    // callback; the document itself is saved by then either way.
    std::unique_ptr<TFormNuovoModello> modello(NuovoModello::Create(ctx_.dc));
    if (modello && ShowModal(*modello) == mrOk && ctx_.aggiornaMenuModelli)
        ctx_.aggiornaMenuModelli();
}

void TFormInserimentoArticoli::BtnSearchArticoloClick() {
    if (!ctx_.selezionaArticolo) return;
    const std::optional<std::string> scelto =
        ctx_.selezionaArticolo(S(EditS_Listino->currentText()));
    if (!scelto) {
        // No choice empties the name: index -1 clears the text of an editable combo box.
        EditS_Nome->setCurrentIndex(-1);
        return;
    }
    // The registry may list another price list than the page's: the name is taken as typed.
    ultimoCaricato_.clear();
    // Neither the index nor the text set from code sends activated, so the item is loaded by the
    // call at the end. The index is moved for a name in the list; the text alone serves for one
    // that is not.
    const int i = EditS_Nome->findText(Q(*scelto), Qt::MatchExactly);
    if (i >= 0) EditS_Nome->setCurrentIndex(i);
    EditS_Nome->setEditText(Q(*scelto));
    ultimoCaricato_ = *scelto;
    CaricaArticolo();
}

// The callback works directly on the table of lines and returns the keys of the documents they
// came from. The keys are added to those of earlier imports in the wizard's state, where the save
// finds them. A null result leaves page and state as they are.
void TFormInserimentoArticoli::BtnImportaClick() {
    if (!ctx_.importaRighe) return;
    TvekMemTable& righe = ctx_.dc.TabellaArticoliInFattura;
    const auto chiavi = ctx_.importaRighe(righe);
    if (!chiavi) return;
    for (const TChiaveDocumento& c : *chiavi) ctx_.stato.DocumentiOrigine.push_back(c);
    // Counted from the table again, since rows may have been added to it outside this page's own
    // methods.
    righe_ = righe.RecordCount();
    righe.First();
    MostraRiga();
}

TFormInserimentoArticoli* InserimentoArticoli::Create(TContestoWizard& contesto) {
    return SafeCreateForm<TFormInserimentoArticoli>(contesto);
}
