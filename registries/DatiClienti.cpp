/*
 * Builds and runs the customers window: tables of component rows become its pages and editors, and
 * the base class moves between them and the customers table of the shared DC. Bank details live in
 * a second table tied to the customer by `Denominazione`, so showing, saving, deleting and
 * renaming handle both. Beside the editors a card lists the customer's documents for the archive
 * and year picked there; the year is read back from its button's caption, so the caption is set
 * before a load. The window runs modally, either to pick a customer, left as the table's current
 * record, or to hand back a request for a new document.
 */
#include "registries/DatiClienti.h"

#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <set>

#include "Support/AnteprimaStampa.h"
#include "Support/Aspetto.h"
#include "Support/Binding.h"
#include "Support/Cartelle.h"
#include "Support/CodiceFiscale.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/DateHelpers.h"
#include "Support/EtichetteStato.h"
#include "Support/Lingua.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "Support/StringHelpers.h"
#include "Support/SupportDB.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/Arrotonda.h"
#include "documents/Importi.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Html.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "registries/DataWrapper.h"
#include "registries/PagineAnagrafica.h"
#include "registries/TabelleMinori.h"

namespace {

using F = TFormDatiClienti;

// The names double as object names: Righe makes a sheet for each entry, its rows use the names as
// parents, and the constructor looks the sheets up by them. A name changed here has to change in
// those places too.
const TPaginaRegistro kPagine[] = {{"PageDestinatario", "Destinatario"},
                                   {"PageDestinazione", "Destinazione e commenti"},
                                   {"PageFiscali", "Dati Fiscali"},
                                   {"PageFatturaElettronica", "Fattura Elettronica"},
                                   {"PageCollegamenti", "Collegamenti"}};

// Maps each editor to the column that holds it and to its label. The part after "EditS_" or
// "EditKS_" is the field name, which is how one form can feed both the customers table and the
// bank table. The columns are made by Righe, and the search buttons there count on a panel called
// "Pnl" plus the editor's name, for example "PnlEditS_Fax".
const TCampoPagina kCampi[] = {
    {"EditS_Denominazione", &CreaControllo<TEdit>, "ColDest1", "Destinatario"},
    {"EditS_PartitaIVA", &CreaControllo<TEdit>, "ColDest1", "Partita IVA"},
    {"EditS_CodiceFiscale", &CreaControllo<TEdit>, "ColDest1", "Codice Fiscale"},
    {"EditS_Indirizzo", &CreaControllo<TEdit>, "ColDest1", "Indirizzo"},
    {"EditS_Citta", &CreaControllo<TEdit>, "ColDest1", "Città"},
    {"EditS_Provincia", &CreaControllo<TEdit>, "ColDest1", "Provincia"},
    {"EditS_CAP", &CreaControllo<TEdit>, "ColDest1", "CAP"},
    {"EditS_Stato", &CreaControllo<TEdit>, "ColDest1", "Stato"},
    {"EditS_CodiceStato", &CreaControllo<TEdit>, "ColDest1", "Codice Stato"},
    {"EditS_Telefono", &CreaControllo<TEdit>, "ColDest2", "Telefono"},
    {"EditS_TelefonoAlternativo", &CreaControllo<TEdit>, "ColDest2", "Telefono alternativo"},
    {"EditS_Fax", &CreaControllo<TEdit>, "ColDest2", "Fax"},
    {"EditS_IndirizzoMail", &CreaControllo<TEdit>, "ColDest2", "E-Mail"},
    {"EditS_ModalitaPagamento", &CreaControllo<TEdit>, "ColDest2",
     "Banca Appoggio/Modalita Pagamento Abituali"},
    {"EditKS_CodiceIva", &CreaControllo<TComboBox>, "ColDest2", "Aliquota Iva Cliente"},
    {"EditS_Listino", &CreaControllo<TComboBox>, "ColDest2", "Listino"},
    {"EditKS_Modalita", &CreaControllo<TComboBox>, "ColFiscali", "Tipologia"},
    {"EditS_Abi", &CreaControllo<TEdit>, "ColFiscali", "Abi"},
    {"EditS_Cab", &CreaControllo<TEdit>, "ColFiscali", "Cab"},
    {"EditS_Conto", &CreaControllo<TEdit>, "ColFiscali", "Conto corrente"},
    {"EditS_Banca", &CreaControllo<TEdit>, "ColFiscali", "Banca"},
    {"EditS_Filiale", &CreaControllo<TEdit>, "ColFiscali", "Filiale"},
    {"EditS_CodiceDestinatario", &CreaControllo<TEdit>, "ColFe", "Codice destinatario"},
    {"EditKS_TipoFatturaElettronica", &CreaControllo<TComboBox>, "ColFe", "Tipo fattura"},
    {"EditS_PecDestinatario", &CreaControllo<TEdit>, "ColFe", "PEC destinatario"},
};

// The search buttons of the base's field search, beside their editors.
const char* const kRicerche[] = {"Denominazione",       "CodiceFiscale", "PartitaIVA", "Telefono",
                                 "TelefonoAlternativo", "IndirizzoMail", "Fax"};
// The bank fields live in TabellaFiscaleClienti: their buttons find the customer through it.
const char* const kRicercheBanca[] = {"Abi", "Cab", "Conto"};

// The order matches the array `nomi` in the constructor, which pairs the two by index. The text is
// both the menu caption and the document type handed to RichiediNuovoDocumento, so rewording an
// entry also changes the request.
const char* const kTipiDocumento[] = {"Fattura", "Nota d'accredito", "Fattura accompagnatoria",
                                      "Documento di trasporto", "Preventivo"};

// The editors MostraRecord empties when the customer has no bank row. A bank field added to kCampi
// belongs here as well, or it would go on showing the previous customer's value.
const char* const kCampiBanca[] = {"EditS_Abi", "EditS_Cab", "EditS_Conto", "EditS_Banca",
                                   "EditS_Filiale"};

// Shortens the rows for tool buttons. A button left without a handler gets its action from the
// constructor, as a menu or a connection, or from the base when it is one of the "BtnSrc_" buttons
// in Righe.
TComponentRow Pulsante(const char* nome, const char* padre, const char* didascalia,
                       const char* suggerimento, std::function<void()> gestore = {},
                       const char* immagine = "") {
    return {.name = nome,
            .make = &CreaControllo<TSpeedButton>,
            .parent = padre,
            .caption = didascalia,
            .hint = suggerimento,
            .handler = std::move(gestore),
            .picture = immagine};
}

// Lists the controls of the work area, with parents ahead of the rows that name them. The handlers
// keep a reference to the form, which is valid because the buttons belong to that same form and go
// away with it.
std::vector<TComponentRow> Righe(F& f) {
    std::vector<TComponentRow> r;
    // Adds a plain container row. The default stretch of 1 suits pages and columns; the button
    // bars and the custom fields' panel pass 0.
    auto contenitore = [&r](const char* nome, const char* padre, TLayout layout,
                            QWidget* (*crea)(QWidget*) = &CreaControllo<TPanel>, int stretch = 1) {
        r.push_back(
            {.name = nome, .make = crea, .parent = padre, .layout = layout, .stretch = stretch});
    };
    contenitore("Pages", "", TLayout::None, &CreaControllo<TPageControl>);
    // The first page is laid out as a row because it holds two columns of editors side by side;
    // the other pages stack their content.
    for (const TPaginaRegistro& p : kPagine)
        contenitore(p.nome, "Pages",
                    std::string_view(p.nome) == "PageDestinatario" ? TLayout::Row : TLayout::Column,
                    &CreaControllo<TTabSheet>);
    contenitore("ColDest1", "PageDestinatario", TLayout::Column);
    contenitore("ColDest2", "PageDestinatario", TLayout::Column);
    r.push_back({.name = "LblDestinazione",
                 .make = &CreaControllo<TLabel>,
                 .parent = "PageDestinazione",
                 .caption = "Destinazione e commenti"});
    r.push_back({.name = "EditS_Destinazione",
                 .make = &CreaControllo<TMemo>,
                 .parent = "PageDestinazione",
                 .stretch = 1});
    contenitore("PnlAutomatico", "PageDestinazione", TLayout::Row, &CreaControllo<TPanel>, 0);
    r.push_back({.name = "BtnDestinazioneAutomatica",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlAutomatico",
                 .caption = "Automatico",
                 .hint = "Compila la destinazione con nome e indirizzo del cliente",
                 .handler = [&f] { f.BtnDestinazioneAutomaticaClick(); },
                 .picture = "IcoDocumentoCliente"});
    r.push_back({.make = nullptr, .parent = "PnlAutomatico"});
    r.push_back({.name = "LblCommenti",
                 .make = &CreaControllo<TLabel>,
                 .parent = "PageDestinazione",
                 .caption = "Commenti"});
    r.push_back({.name = "EditS_Commenti",
                 .make = &CreaControllo<TMemo>,
                 .parent = "PageDestinazione",
                 .stretch = 1});
    contenitore("ColFiscali", "PageFiscali", TLayout::Column);
    contenitore("ColFe", "PageFatturaElettronica", TLayout::Column);
    contenitore("BarraPulsanteCollegamenti", "PageCollegamenti", TLayout::Row,
                &CreaControllo<TPanel>, 0);
    r.push_back(Pulsante("BtnAggiungiCollegamento", "BarraPulsanteCollegamenti", "Aggiungi",
                         "Collega un file al cliente", {}, "BtnSomma"));
    r.push_back(Pulsante("BtnEliminaCollegamento", "BarraPulsanteCollegamenti", "Elimina",
                         "Elimina il collegamento selezionato", {}, "BtnSottrai"));
    r.push_back(Pulsante("BtnSceltaIcone", "BarraPulsanteCollegamenti", "Visualizza",
                         "Sceglie come mostrare i file collegati"));
    r.push_back({.make = nullptr, .parent = "BarraPulsanteCollegamenti"});
    r.push_back({.name = "ElencoCollegamenti",
                 .make = &CreaControllo<TListView>,
                 .parent = "PageCollegamenti",
                 .stretch = 1});
    // Has to come before the buttons below: they name as parents the "PnlEditS_" and "PnlEditKS_"
    // panels that belong to these fields.
    AggiungiCampiRegistro(r, kCampi);
    // For "Fax" this gives a button "BtnSrc_Fax" inside "PnlEditS_Fax". No handler is set, since
    // the base class binds the buttons with this prefix.
    for (const char* campo : kRicerche) {
        const std::string pannello = "PnlEditS_" + std::string(campo);
        TComponentRow b =
            Pulsante("", "", "Cerca", "Cerca il valore nella tabella", {}, "IcoLente");
        // Name and parent are composed at run time, while Pulsante takes plain character pointers,
        // so they are put on the row after it is made.
        b.name = "BtnSrc_" + std::string(campo);
        b.parent = pannello;
        r.push_back(std::move(b));
    }
    r.push_back(Pulsante(
        "BtnSendMail", "PnlEditS_IndirizzoMail", "Mail", "Scrive una mail al cliente",
        [&f] { f.BtnSendMailClick(); }, "IcoMail"));
    r.push_back(Pulsante(
        "BtnGestioneIva", "PnlEditKS_CodiceIva", "Iva", "Gestione delle aliquote Iva",
        [&f] { f.BtnGestioneIvaClick(); }, "IcoAliquota"));
    r.push_back({.make = nullptr, .parent = "ColDest1"});
    r.push_back({.make = nullptr, .parent = "ColDest2"});
    r.push_back({.make = nullptr, .parent = "ColFiscali"});
    r.push_back({.make = nullptr, .parent = "ColFe"});
    // The custom fields dock here once the form shows them.
    contenitore("PnlCompilaAggiuntivi", "", TLayout::Column, &CreaControllo<TPanel>, 0);
    return r;
}

// Lists the card panel from top to bottom: title bar, page, button for new documents. The
// constructor later inserts the archive tabs at position 1, right under the title, so a row added
// above the title would shift them. The year button and the new-document button have no handler
// because they open menus.
std::vector<TComponentRow> RigheScheda(F& f) {
    std::vector<TComponentRow> r;
    r.push_back({.name = "TitoloHtml",
                 .make = &CreaControllo<TPanel>,
                 .layout = TLayout::Row,
                 .height = 30});
    r.push_back({.name = "LblTitoloHtml",
                 .make = &CreaControllo<TLabel>,
                 .parent = "TitoloHtml",
                 .caption = " Documenti Cliente",
                 .stretch = 1});
    r.push_back(Pulsante("BtnAnno", "TitoloHtml", "", "Anno dei documenti mostrati"));
    r.push_back(Pulsante("BtnNascondiSchedaClienteZ", "TitoloHtml", ">",
                         "Nasconde la scheda del cliente",
                         [&f] { f.BtnNascondiSchedaClienteClick(); }));
    r.push_back({.name = "SchedaCliente", .make = &CreaControllo<QTextBrowser>, .stretch = 1});
    r.push_back(Pulsante("BtnCreaDocumento", "", "Nuovo documento",
                         "Crea un nuovo documento per il cliente", {}, "IcoFattura"));
    return r;
}

std::string Testo(const QLineEdit* e) {
    return S(e->text());
}

std::string Html(const std::string& testo) {
    return HtmlEscape(testo);
}

// A link target inside an attribute quoted with apostrophes: "%" and "'" percent-encoded, which
// the view decodes back when the link is clicked ("Dell'Orto").
std::string HtmlLink(const std::string& testo) {
    std::string out;
    // "%" has to be encoded along with the apostrophe, or a name that really contains "%27" would
    // come back from the click as an apostrophe. For example "50% d'olio" becomes "50%25
    // d%27olio", and decoding restores it exactly.
    for (char c : testo) out += c == '%' ? "%25" : c == '\'' ? "%27" : std::string(1, c);
    return HtmlEscape(out);
}

// A missing field and a null date both give an empty text, so the card and the link are still
// built for a document without a date.
std::string DataBreve(TDataSet& t, const char* campo) {
    TField* f = t.FindField(campo);
    if (!f || f->IsNull()) return {};
    return DateToStr(f->AsDateTime());
}

// The two names are separate because a table can be saved under the sharing rule of another: the
// bank data goes to the file "FiscaleClienti" but follows the rule of "Clienti", so it is kept
// wherever the customers are.
void SalvaFile(TDataSet& tabella, const char* nome, const char* regola) {
    DC->SalvaTabella(DC->VerificaTabellaCondivisa(regola), &tabella, "Data", nome, 1);
}

}  // namespace

// Packs what identifies a document into five pieces joined by "?": type, number, modifier,
// customer, date. ApriDocumentoScheda reads them by position, so the order is fixed and a piece
// must not contain "?" itself. Type T, number 12, modifier A, customer "Bar Centrale" and no date
// give "T?12?A?Bar Centrale?", with an empty last piece.
std::string LinkDocumento(TDataSet& d) {
    return d.FieldByName("Tipologia")->AsString() + "?" + d.FieldByName("Fattura")->AsString() +
           "?" + d.FieldByName("Modificatore")->AsString() + "?" +
           d.FieldByName("Denominazione")->AsString() + "?" + DataBreve(d, "Data");
}

// Builds the card's page from the document index `d`, which holds the documents of one archive and
// year for different customers. A closed index gives just the heading, which is what is shown when
// no file was loaded. Free text is escaped before it enters the page, so a name with "&" or "<"
// doesn't break the markup.
std::string CreaSchedaCliente(const std::string& denominazione, TDataSet& d) {
    TStringList righe;
    righe.Add("<HEAD></HEAD>");
    righe.Add("<BODY>");
    righe.Add("<STRONG>Cliente:</STRONG> " + Html(denominazione) + "<P>");
    if (d.Active()) {
        // Walks the index with its own cursor and leaves it at the end, so a caller can't count on
        // the current record afterwards.
        for (d.First(); !d.Eof(); d.Next()) {
            // The name is compared exactly, so documents stored under a different spelling of the
            // customer don't appear.
            if (d.FieldByName("Denominazione")->AsString() != denominazione) continue;
            righe.Add("<HR/>");
            righe.Add("<STRONG>" +
                      Html(DescrizioneTipologia(d.FieldByName("Tipologia")->AsString())) +
                      " n. </STRONG> " + d.FieldByName("Fattura")->AsString() +
                      Html(d.FieldByName("Modificatore")->AsString()) + "<STRONG> del </STRONG>" +
                      DataBreve(d, "Data") + "<BR/>");
            if (d.FieldByName("Pagato")->AsBoolean())
                righe.Add("<STRONG>Stato:</STRONG> Pagato il " +
                          d.FieldByName("DataPagamento")->AsString() + "<BR/>");
            else
                righe.Add("<STRONG>Stato:</STRONG> Non pagato <BR/>");
            // The total printed on the document: the index's overall total adds the line
            // discounts back.
            righe.Add("<STRONG>Importo:</STRONG> " + FormattaNumero(TotaleDocumentoElenco(d), 2) +
                      "<P>");
            // The link is percent-encoded and escaped as a whole because it sits between
            // apostrophes; SchedaClienteHotSpotClick receives it decoded.
            righe.Add("<A HREF='" + HtmlLink(LinkDocumento(d)) + "'>Apri</A>");
        }
    }
    righe.Add("<HR/>");
    righe.Add("</BODY>");
    return righe.Text();
}

// The order of the steps matters. The rows are built first because the members are then found by
// object name; the extra buttons and the card follow; Costruisci runs when the customer editors
// and their search buttons exist; the bank search buttons come after it; ImpostaPulsanti comes
// last among these, so that it finds them too. The year and model menus stay empty until
// AllaVisualizzazione.
TFormDatiClienti::TFormDatiClienti(QWidget* owner) : TFormTabellaBase(owner) {
    setObjectName("FormDatiClienti");
    setWindowTitle(Q("Elenco Clienti"));
    BuildComponents(*PnlCampi, Righe(*this), TLayout::None);
    Pages = TrovaControllo<TPageControl>(*this, "Pages");
    AggiungiPagine(*this, *Pages, kPagine);
    PageDestinatario = TrovaControllo<TTabSheet>(*this, "PageDestinatario");
    PageDestinazione = TrovaControllo<TTabSheet>(*this, "PageDestinazione");
    PageFiscali = TrovaControllo<TTabSheet>(*this, "PageFiscali");
    PageFatturaElettronica = TrovaControllo<TTabSheet>(*this, "PageFatturaElettronica");
    PageCollegamenti = TrovaControllo<TTabSheet>(*this, "PageCollegamenti");
    EditS_Denominazione = TrovaControllo<TEdit>(*this, "EditS_Denominazione");
    EditS_PartitaIVA = TrovaControllo<TEdit>(*this, "EditS_PartitaIVA");
    EditS_CodiceFiscale = TrovaControllo<TEdit>(*this, "EditS_CodiceFiscale");
    EditS_Indirizzo = TrovaControllo<TEdit>(*this, "EditS_Indirizzo");
    EditS_Citta = TrovaControllo<TEdit>(*this, "EditS_Citta");
    EditS_Provincia = TrovaControllo<TEdit>(*this, "EditS_Provincia");
    EditS_CAP = TrovaControllo<TEdit>(*this, "EditS_CAP");
    EditS_IndirizzoMail = TrovaControllo<TEdit>(*this, "EditS_IndirizzoMail");
    EditKS_CodiceIva = TrovaControllo<TComboBox>(*this, "EditKS_CodiceIva");
    EditS_Listino = TrovaControllo<TComboBox>(*this, "EditS_Listino");
    EditS_Destinazione = TrovaControllo<TMemo>(*this, "EditS_Destinazione");
    EditS_Abi = TrovaControllo<TEdit>(*this, "EditS_Abi");
    EditS_Cab = TrovaControllo<TEdit>(*this, "EditS_Cab");
    EditS_Conto = TrovaControllo<TEdit>(*this, "EditS_Conto");
    EditS_Banca = TrovaControllo<TEdit>(*this, "EditS_Banca");
    EditS_Filiale = TrovaControllo<TEdit>(*this, "EditS_Filiale");
    BtnDestinazioneAutomatica = TrovaControllo<TBitBtn>(*this, "BtnDestinazioneAutomatica");
    BtnSendMail = TrovaControllo<TSpeedButton>(*this, "BtnSendMail");
    BtnGestioneIva = TrovaControllo<TSpeedButton>(*this, "BtnGestioneIva");
    BarraPulsanteCollegamenti = TrovaControllo<TPanel>(*this, "BarraPulsanteCollegamenti");
    BtnAggiungiCollegamento = TrovaControllo<TSpeedButton>(*this, "BtnAggiungiCollegamento");
    BtnEliminaCollegamento = TrovaControllo<TSpeedButton>(*this, "BtnEliminaCollegamento");
    BtnSceltaIcone = TrovaControllo<TSpeedButton>(*this, "BtnSceltaIcone");
    listaCollegamenti_ = TrovaControllo<TListView>(*this, "ElencoCollegamenti");
    PnlCompilaAggiuntivi = TrovaControllo<TPanel>(*this, "PnlCompilaAggiuntivi");
    PnlCompilaAggiuntivi->hide();
    EditS_Destinazione->setPlainText(Q("Idem"));
    EditS_Provincia->setMaxLength(4);
    // Turns the province to upper case while it is typed. textEdited is not sent for setText, so
    // the correction doesn't call this handler again and a stored value is not altered by being
    // shown. setText moves the cursor to the end, which is why its position is saved and put back.
    connect(EditS_Provincia, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t == t.toUpper()) return;
        const int at = EditS_Provincia->cursorPosition();
        EditS_Provincia->setText(t.toUpper());
        EditS_Provincia->setCursorPosition(at);
    });
    // Only what the user types is cleaned: a stored name is shown as it is.
    connect(EditS_Denominazione, &QLineEdit::textEdited, this,
            [this] { EditS_DenominazioneChange(); });
    // The empty first entry lets the user leave the value unset; the same holds for the invoice
    // type below.
    for (const char* voce : {"", "SP - Split Payment"})
        TrovaControllo<TComboBox>(*this, "EditKS_Modalita")->addItem(Q(voce));
    for (const char* voce : {"", "FPA12 - Fattura verso PA", "FPR12 - Fattura verso privati"})
        TrovaControllo<TComboBox>(*this, "EditKS_TipoFatturaElettronica")->addItem(Q(voce));
    // These boxes hold long entries made of a code and a description. Without this policy the
    // longest one would dictate the width of the whole column.
    for (QComboBox* c :
         {static_cast<QComboBox*>(EditKS_CodiceIva), static_cast<QComboBox*>(EditS_Listino)})
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    listaCollegamenti_->setHeaderLabels({Q("Nome")});
    listaCollegamenti_->setRootIsDecorated(false);

    // The ticks that let a wrong number through, for this window only.
    BtnIgnoraControlli = new TSpeedButton(PnlPulsanti);
    BtnIgnoraControlli->setObjectName("BtnIgnoraControlli");
    BtnIgnoraControlli->setText(Q("Controlli"));
    BtnIgnoraControlli->setToolTip(Q("Controlli sui dati del cliente"));
    auto* popupIgnora = new TRxPopupMenu(this);
    popupIgnora->setObjectName("PopupIgnoraControlli");
    PopupIgnoraPIVA = new TMenuItem(popupIgnora);
    PopupIgnoraPIVA->setObjectName("PopupIgnoraPIVA");
    PopupIgnoraPIVA->setText(Q("Ignora controlli Partita IVA"));
    PopupIgnoraCF = new TMenuItem(popupIgnora);
    PopupIgnoraCF->setObjectName("PopupIgnoraCF");
    PopupIgnoraCF->setText(Q("Ignora controlli Codice Fiscale"));
    for (TMenuItem* v : {PopupIgnoraPIVA, PopupIgnoraCF}) {
        v->setCheckable(true);
        popupIgnora->addAction(v);
    }
    BtnIgnoraControlli->setMenu(popupIgnora);
    BtnIgnoraControlli->setPopupMode(QToolButton::InstantPopup);
    if (auto* riga = qobject_cast<QBoxLayout*>(PnlPulsanti->layout()))
        riga->insertWidget(1, BtnIgnoraControlli);

    // The tool bar's own buttons.
    auto* barra = qobject_cast<QBoxLayout*>(BarraPulsanti->layout());
    // Inserts before the last item of the bar, so the new buttons keep their order of creation and
    // the closing item stays last. With 4 items the first button goes to index 3 and the next, now
    // with 5 items, to index 4.
    auto pulsanteBarra = [this, barra](const char* nome, const char* didascalia,
                                       const char* suggerimento) {
        auto* b = new TSpeedButton(BarraPulsanti);
        b->setObjectName(nome);
        b->setText(Q(didascalia));
        b->setToolTip(Q(suggerimento));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        if (barra) barra->insertWidget(barra->count() - 1, b);
        return b;
    };
    BtnSempreAggiuntivi =
        pulsanteBarra("BtnSempreAggiuntivi", "Aggiuntivi", "Mostra sempre i campi aggiuntivi");
    auto* popupAggiuntivi = new TRxPopupMenu(this);
    popupAggiuntivi->setObjectName("PopupAggiuntivi");
    PopSempreAggiuntivi = new TMenuItem(popupAggiuntivi);
    PopSempreAggiuntivi->setObjectName("PopSempreAggiuntivi");
    PopSempreAggiuntivi->setText(Q("Mostra sempre campi aggiuntivi"));
    PopSempreAggiuntivi->setCheckable(true);
    popupAggiuntivi->addAction(PopSempreAggiuntivi);
    BtnSempreAggiuntivi->setMenu(popupAggiuntivi);
    BtnSempreAggiuntivi->setPopupMode(QToolButton::InstantPopup);
    BtnMastrino = pulsanteBarra("BtnMastrino", "Mastrino",
                                "Mostra il mastrino del cliente nell'anno in corso");
    // The hook is tested when the window is created, so whoever provides it has to set it earlier
    // or the button stays disabled.
    BtnMastrino->setEnabled(static_cast<bool>(MostraMastrinoClienteFn));
    BtnCampiAggiuntivi = pulsanteBarra("BtnCampiAggiuntivi", "Campi aggiuntivi",
                                       "Definisce i campi aggiuntivi dei clienti");
    BtnVisualizzaAggiuntivi = pulsanteBarra("BtnVisualizzaAggiuntivi", "Visualizza aggiuntivi",
                                            "Mostra o nasconde i campi aggiuntivi");
    BtnVisualizzaAggiuntivi->setCheckable(true);

    // The card of the customer's documents beside the work area.
    PnlDestro = new TPanel(this);
    PnlDestro->setObjectName("PnlDestro");
    BuildComponents(*PnlDestro, RigheScheda(*this), TLayout::Column);
    TitoloHtml = TrovaControllo<TPanel>(*PnlDestro, "TitoloHtml");
    BtnAnno = TrovaControllo<TSpeedButton>(*PnlDestro, "BtnAnno");
    BtnNascondiSchedaClienteZ =
        TrovaControllo<TSpeedButton>(*PnlDestro, "BtnNascondiSchedaClienteZ");
    SchedaCliente = TrovaControllo<QTextBrowser>(*PnlDestro, "SchedaCliente");
    BtnCreaDocumento = TrovaControllo<TSpeedButton>(*PnlDestro, "BtnCreaDocumento");
    SelezioneDocumenti = new QTabBar(PnlDestro);
    SelezioneDocumenti->setObjectName("SelezioneDocumenti");
    // Index 1 puts the tabs between the title bar and the page, following the order of
    // RigheScheda.
    static_cast<QBoxLayout*>(PnlDestro->layout())->insertWidget(1, SelezioneDocumenti);
    // The links are not real addresses but the pieces made by LinkDocumento. With link opening off
    // the browser doesn't try to load them and just reports the click.
    SchedaCliente->setOpenLinks(false);
    SchedaCliente->setOpenExternalLinks(false);
    QFont arial(QStringLiteral("Arial"), 8);
    SchedaCliente->document()->setDefaultFont(arial);
    // Since the pieces are joined by "?", the URL class sees the first as a path and the rest as a
    // query. Encoding the whole URL and then decoding it gives back the full text, with the "%25"
    // and "%27" written by HtmlLink turned into their characters again.
    connect(SchedaCliente, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        SchedaClienteHotSpotClick(S(QUrl::fromPercentEncoding(url.toEncoded())));
    });
    MenuAnno = new QMenu(BtnAnno);
    MenuAnno->setObjectName("MenuAnno");
    BtnAnno->setMenu(MenuAnno);
    BtnAnno->setPopupMode(QToolButton::InstantPopup);
    BtnCreaDocumento->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    PopupNuovoDocumento = new QMenu(BtnCreaDocumento);
    PopupNuovoDocumento->setObjectName("PopupNuovoDocumento");
    const char* const nomi[] = {"PopupNuovaFattura", "PopupNotaDaAccredito",
                                "PopupFatturaAccompagnatoria", "PopupDocumentoTrasporto",
                                "PopupPreventivo"};
    // Pairs names and types by index, so both arrays need the same five entries in the same order:
    // index 4 is "PopupPreventivo" with "Preventivo". The type is copied into the handler, which
    // passes it with an empty model name; the entries of the model menu do the reverse.
    for (int i = 0; i < 5; ++i) {
        auto* voce = new TMenuItem(PopupNuovoDocumento);
        voce->setObjectName(nomi[i]);
        voce->setText(Q(kTipiDocumento[i]));
        const std::string tipo = kTipiDocumento[i];
        connect(voce, &QAction::triggered, this,
                [this, tipo] { RichiediNuovoDocumento(tipo, ""); });
        PopupNuovoDocumento->addAction(voce);
    }
    PopupNuovoDocumento->addSeparator();
    PopupFatturaDaModello = new TMenuItem(PopupNuovoDocumento);
    PopupFatturaDaModello->setObjectName("PopupFatturaDaModello");
    PopupFatturaDaModello->setText(Q("Da modello"));
    PopupFatturaDaModello->setMenu(new QMenu(PopupNuovoDocumento));
    PopupNuovoDocumento->addAction(PopupFatturaDaModello);
    BtnCreaDocumento->setMenu(PopupNuovoDocumento);
    BtnCreaDocumento->setPopupMode(QToolButton::InstantPopup);
    connect(SelezioneDocumenti, &QTabBar::currentChanged, this,
            [this](int scheda) { SelezioneDocumentiChange(scheda); });

    // The work area and the card share the window through the splitter.
    if (auto* colonna = qobject_cast<QBoxLayout*>(layout())) {
        // The position is read before the work area leaves the layout, so the splitter lands in
        // exactly its place and the rest of the column keeps its order. Adding the two panels to
        // the splitter also makes it their parent.
        const int at = colonna->indexOf(PnlLavoro);
        auto* splitter = new QSplitter(Qt::Horizontal, this);
        splitter->setObjectName("RxSplitter");
        colonna->removeWidget(PnlLavoro);
        splitter->addWidget(PnlLavoro);
        splitter->addWidget(PnlDestro);
        // Extra width is shared about three to one: of 400 more pixels some 300 go to the work
        // area and 100 to the card.
        splitter->setStretchFactor(0, 3);
        splitter->setStretchFactor(1, 1);
        colonna->insertWidget(at, splitter, 1);
    }

    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { GridDblClick(); });
    resize(1100, 720);
    // The base binds the "BtnSrc_" buttons that exist at this point, so those of the customers
    // table must be made above this call and the bank ones below it.
    Costruisci();
    // Made after the base bound the "BtnSrc_" buttons: the bank fields are not the table's.
    for (const char* campo : kRicercheBanca) {
        auto* b = new TSpeedButton(this);
        b->setObjectName(Q("BtnSrc_" + std::string(campo)));
        b->setToolTip(Q("Cerca il valore nei dati bancari"));
        b->setText(Q("Cerca"));
        if (auto* riga = qobject_cast<QBoxLayout*>(
                TrovaControllo<TPanel>(*this, ("PnlEditS_" + std::string(campo)).c_str())
                    ->layout()))
            riga->addWidget(b);
        // A copy for the handler, which runs long after the loop has moved on.
        const std::string nome = campo;
        connect(b, &QAbstractButton::clicked, this, [this, nome] {
            TDataSet& banche = DC->TabellaFiscaleClienti;
            const std::string valore =
                Testo(TrovaControllo<TEdit>(*this, ("EditS_" + nome).c_str()));
            // The search takes two steps: find a bank row like the typed value, then move the
            // customers table to the name in that row. The second is tried when the first
            // succeeds, and the message appears if either finds nothing.
            if (!LocateFieldLike(banche, nome, valore) ||
                !LocateField(DC->TabellaClienti, "Denominazione",
                             banche.FieldByName("Denominazione")->AsString()))
                MsgError("MsgErr.NoResultFind",
                         "Nessuna elemento soddisfa il criterio di ricerca.");
            // Runs after a failed search too, so the editors go back to the current record instead
            // of keeping the text that was searched.
            MostraRecord();
        });
    }
    // Comes after the bank search buttons are made, because their image is assigned by looking for
    // the prefix of their name.
    ImpostaPulsanti();
    // Fills the archive codes as well as the tabs; the menu of years, built when the window is
    // shown, relies on them.
    CaricaSchedeDocumenti();
    // The files linked to the customer, one folder per name shared by all companies.
    AgganciaCollegamenti(listaCollegamenti_, "Clienti", "Denominazione");
    AgganciaVisualizzaCollegamenti(BtnSceltaIcone);
    auto* popupCollegamento = new TRxPopupMenu(this);
    popupCollegamento->setObjectName("PopupCollegamento");
    auto* crea = new TMenuItem(popupCollegamento);
    crea->setObjectName("PopCreaCollegamento");
    crea->setText(Q("Crea collegamento"));
    connect(crea, &QAction::triggered, this, [this] { PopCreaCollegamentoClick(); });
    auto* duplica = new TMenuItem(popupCollegamento);
    duplica->setObjectName("PopDuplicaFile");
    duplica->setText(Q("Duplica file"));
    connect(duplica, &QAction::triggered, this, [this] { PopDuplicaFileClick(); });
    popupCollegamento->addAction(crea);
    popupCollegamento->addAction(duplica);
    BtnAggiungiCollegamento->setMenu(popupCollegamento);
    BtnAggiungiCollegamento->setPopupMode(QToolButton::InstantPopup);
    connect(BtnEliminaCollegamento, &QAbstractButton::clicked, this,
            [this] { BtnEliminaCollegamentoClick(); });
    connect(Pages, &QTabWidget::currentChanged, this, [this] { AggiornaCollegamenti(); });
    connect(BtnCampiAggiuntivi, &QAbstractButton::clicked, this,
            [this] { DefinisciCampiAggiuntivi(); });
    connect(BtnMastrino, &QAbstractButton::clicked, this, [this] {
        // Checked again at the click: the registry may have become empty since the button was
        // enabled, and then there is no name to pass.
        if (MostraMastrinoClienteFn && DC && !DC->TabellaClienti.IsEmpty())
            MostraMastrinoClienteFn(this,
                                    DC->TabellaClienti.FieldByName("Denominazione")->AsString());
    });
    connect(BtnVisualizzaAggiuntivi, &QAbstractButton::clicked, this,
            [this] { BtnVisualizzaAggiuntiviClick(); });
    connect(PopSempreAggiuntivi, &QAction::triggered, this, [this] { PopSempreAggiuntiviClick(); });
}

// Frees a request nobody collected. Esegui clears the pointer when it hands the request over, so
// the caller's object is not deleted here.
TFormDatiClienti::~TFormDatiClienti() {
    delete RichiestaDocumento;
}

TDataSet* TFormDatiClienti::Tabella() {
    return &DC->TabellaClienti;
}

std::string TFormDatiClienti::Titolo() {
    return "Elenco Clienti";
}

// Sets the two ticks from the program's configuration. Without a configuration both stay off,
// which means the VAT number and the tax code are checked.
void TFormDatiClienti::Inizializza() {
    TConfigurazione* cfg = GetConfigurazione();
    PopupIgnoraPIVA->setChecked(cfg && cfg->ReadBool("Fatture", "IgnoraPartitaIva", false));
    PopupIgnoraCF->setChecked(cfg && cfg->ReadBool("Fatture", "IgnoraCodiceFiscale", false));
}

// Adds the images after the base has set up its own buttons. Entries whose button is null are
// skipped.
void TFormDatiClienti::ImpostaPulsanti() {
    TFormTabellaBase::ImpostaPulsanti();
    // Going by the prefix covers both the buttons the base searches with and the bank ones added
    // by the constructor, so a new search button gets its lens without being listed.
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (S(b->objectName()).rfind("BtnSrc_", 0) == 0) SetButtonGlyph(b, "IcoLente", 2);
    const struct {
        QAbstractButton* pulsante;
        const char* immagine;
        int glifi;
    } immagini[] = {{BtnCreaDocumento, "IcoFattura", 1},
                    {BtnAggiungiCollegamento, "BtnSomma", 2},
                    {BtnEliminaCollegamento, "BtnSottrai", 2},
                    {BtnSceltaIcone, "BtnSceltaIcone", 2},
                    {BtnSendMail, "IcoMail", 2},
                    {BtnMastrino, "IcoMastrino", 1},
                    {BtnDestinazioneAutomatica, "IcoDocumentoCliente", 1},
                    {BtnGestioneIva, "IcoAliquota", 1},
                    {BtnCampiAggiuntivi, "BtnCampiAggiuntivi", 2},
                    {BtnVisualizzaAggiuntivi, "BtnVisAggiuntivi", 2}};
    for (const auto& i : immagini)
        if (i.pulsante) SetButtonGlyph(i.pulsante, i.immagine, i.glifi);
}

// Decides whether the change `tipo` may go ahead: 2 deletes, 1 edits the current record, other
// values are treated as a new customer. The VAT number comes first, then the tax code, then the
// name; the first failure leaves its message in the label and stops. The name has to be unique
// because the bank data, groups, discounts and documents are tied to the customer by it.
bool TFormDatiClienti::ModificaConsentita(unsigned char tipo) {
    // A customer is deleted whatever its numbers say.
    if (tipo == 2) return true;
    if (!PopupIgnoraPIVA->isChecked()) {
        const std::string errore = ControllaPartitaIva(Testo(EditS_PartitaIVA));
        // Set even when the result is empty, so the text of an earlier failed attempt doesn't stay
        // beside a number that is now accepted.
        SetErrorLabel(LabelInfo, errore);
        if (!errore.empty()) return false;
    }
    if (!PopupIgnoraCF->isChecked()) {
        const std::string errore = ControllaCodiceFiscale(Testo(EditS_CodiceFiscale));
        SetErrorLabel(LabelInfo, errore);
        if (!errore.empty()) return false;
    }
    TDataSet& clienti = DC->TabellaClienti;
    const std::string nome = Testo(EditS_Denominazione);
    // An edit that keeps the name must leave here: the search below would find the record being
    // edited and report it as a duplicate of itself.
    if (tipo == 1 && !clienti.IsEmpty() && clienti.FieldByName("Denominazione")->AsString() == nome)
        return true;
    if (LocateField(clienti, "Denominazione", nome)) {
        SetErrorLabel(
            LabelInfo,
            "Esiste già un record con campo 'Denominazione Cliente' valorizzato a '" + nome + "'");
        return false;
    }
    return true;
}

// Saves, adds or deletes the customer through the base, then brings along what is tied to it by
// name: the bank row, and on a rename also the groups, the discounts and the folder of linked
// files. If the base refuses, nothing else is touched.
bool TFormDatiClienti::Modifica(unsigned char tipo) {
    TDataSet& clienti = DC->TabellaClienti;
    TDataSet& banche = DC->TabellaFiscaleClienti;
    const std::string nome = Testo(EditS_Denominazione);
    // The old name has to be read before the base runs, because afterwards the record already
    // holds the new one and a rename could no longer be recognised.
    const std::string vecchio =
        clienti.IsEmpty() ? std::string() : clienti.FieldByName("Denominazione")->AsString();
    const bool result = TFormTabellaBase::Modifica(tipo);
    if (!result) return false;
    // True for an edit that really changes the name: "Bar Centrale" to "Bar Roma" is a rename,
    // while a new phone number for "Bar Centrale" is not, and neither is a new customer.
    const bool rinomina = tipo == 1 && !vecchio.empty() && vecchio != nome;

    if (!banche.Active()) banche.Open();
    if (tipo == 2) {
        // A customer without bank details may have no row here, so nothing found is a normal case.
        if (LocateField(banche, "Denominazione", nome)) banche.Delete();
    } else {
        // A renamed customer takes its bank row along, unless the new name already has one.
        if (LocateField(banche, "Denominazione", nome) ||
            (rinomina && LocateField(banche, "Denominazione", vecchio)))
            banche.Edit();
        else
            banche.Append();
        // The same form feeds this table through the names of its editors. An empty result means
        // the values were accepted; otherwise Cancel takes the table out of editing and drops the
        // bank changes, while the customer's own change, already made by the base, stands.
        if (FormToRecord(banche, this, LabelInfo).empty())
            banche.Post();
        else
            banche.Cancel();
    }
    SalvaFile(banche, "FiscaleClienti", "Clienti");

    if (rinomina) {
        // The groups and discounts follow the name they are kept under.
        TDataSet& gruppi = DC->TabellaGruppiClienti;
        bool cambiati = false;
        // Goes through the whole table instead of stopping at the first match, since a customer
        // can belong to several groups. The file is written afterwards, and just if some row
        // changed.
        for (gruppi.First(); !gruppi.Eof(); gruppi.Next())
            if (gruppi.FieldByName("Denominazione")->AsString() == vecchio) {
                gruppi.Edit();
                gruppi.FieldByName("Denominazione")->SetAsString(nome);
                gruppi.Post();
                cambiati = true;
            }
        if (cambiati) SalvaFile(gruppi, "GruppiClienti", "GruppiClienti");
        TDataSet& sconti = DC->TabellaScontiCliente;
        cambiati = false;
        // The same update for the discounts, where the field holding the name is called
        // differently.
        for (sconti.First(); !sconti.Eof(); sconti.Next())
            if (sconti.FieldByName("DenominazioneCliente")->AsString() == vecchio) {
                sconti.Edit();
                sconti.FieldByName("DenominazioneCliente")->SetAsString(nome);
                sconti.Post();
                cambiati = true;
            }
        if (cambiati) SalvaFile(sconti, "ScontiCliente", "ScontiCliente");
        // The old folder stays: a customer of that name may live in another company.
        try {
            // Copies the linked files to the folder of the new name. Both names are turned into
            // valid folder names and checked to lie inside the links folder before anything is
            // copied. By this point the rename is done, so a name that can't become a folder skips
            // the copy without undoing it.
            const std::string radice = SharedSubDir("Links/Clienti");
            const std::string da = PathJoin(radice, NomeSicuroPerFile(vecchio, "cliente"));
            const std::string a = PathJoin(radice, NomeSicuroPerFile(nome, "cliente"));
            if (IsPathInside(da, radice) && IsPathInside(a, radice) && DirectoryExists(da))
                CopyFolder(da, a, true);
        } catch (const ENomeFileNonValido&) {
        }
    }

    // Goes back to the customer by name, since the steps above may have left the table elsewhere,
    // and saves when it is there. After a deletion the name is normally no longer found and this
    // save is skipped.
    if (LocateField(clienti, "Denominazione", nome)) TFormTabellaBase::Salva();
    // Searched once more after saving, so that the customer just edited or added is the current
    // record whatever the save did to the cursor.
    if (tipo != 2) LocateField(clienti, "Denominazione", nome);
    return result;
}

// Shows the record in two passes, the customer by the base and the bank details from their own
// table, then refreshes the card. The bank table has to follow the customer here because its
// cursor doesn't move along by itself.
void TFormDatiClienti::MostraRecord() {
    TFormTabellaBase::MostraRecord();
    TDataSet& clienti = DC->TabellaClienti;
    TDataSet& banche = DC->TabellaFiscaleClienti;
    if (!clienti.IsEmpty() && banche.Active() &&
        LocateField(banche, "Denominazione", clienti.FieldByName("Denominazione")->AsString())) {
        RecordToFormAll(banche, this);
    } else {
        // Without this the bank details of the customer shown before would stay in the editors,
        // and the next save would store them under this one.
        for (const char* nome : kCampiBanca)
            if (auto* e = TrovaControllo<TEdit>(*this, nome)) e->clear();
    }
    AggiornaSchedaCliente();
}

namespace {

// The code of a "code - description" entry.
std::string CodiceVoce(const QString& voce) {
    const std::string testo = S(voce);
    // "SP - Split Payment" gives "SP". When the separator is missing, find returns npos and the
    // whole text counts as the code; an empty entry gives an empty code.
    return testo.substr(0, testo.find(DefaultKeySeparator));
}

}  // namespace

// Rebuilds the VAT and price-list boxes from their tables. Index 0 is an empty entry in both, and
// a closed table leaves just that one. Clearing a box loses its choice, so the VAT code is taken
// first and selected again at the end.
void TFormDatiClienti::RiempiListe() {
    // The shown code stays shown while its rate is still in the table.
    const std::string iva = CodiceVoce(EditKS_CodiceIva->currentText());
    EditKS_CodiceIva->clear();
    EditKS_CodiceIva->addItem(QString());
    TStringList aliquote;
    if (DC->TabellaAliquoteIva.Active())
        FillListFromFields(aliquote, DC->TabellaAliquoteIva, "CodiceIva", "DicituraIva");
    for (int i = 0; i < aliquote.Count(); ++i) EditKS_CodiceIva->addItem(Q(aliquote[i]));
    EditS_Listino->clear();
    EditS_Listino->addItem(QString());
    TStringList listini;
    if (DC->TabellaListini.Active()) FillListFromField(listini, DC->TabellaListini, "Listino");
    for (int i = 0; i < listini.Count(); ++i) EditS_Listino->addItem(Q(listini[i]));
    SelezionaCodiceIva(iva);
}

// Selects the entry with the given code, falling back to the empty one at index 0 when the code is
// empty or no longer listed. The search starts at 1 for that reason. With the entries empty, "10 -
// ..." and "22 - ...", code 22 selects index 2 and code 4 selects index 0.
void TFormDatiClienti::SelezionaCodiceIva(const std::string& codice) {
    int scelta = 0;
    for (int i = 1; i < EditKS_CodiceIva->count() && !codice.empty(); ++i)
        if (CodiceVoce(EditKS_CodiceIva->itemText(i)) == codice) scelta = i;
    EditKS_CodiceIva->setCurrentIndex(scelta);
}

// Prepares what may have changed since the form was built: years, models, VAT rates, price lists
// and the documents of the first archive.
void TFormDatiClienti::AllaVisualizzazione() {
    TFormTabellaBase::AllaVisualizzazione();
    // Has to precede the loading of documents below, which takes the year from this caption.
    SetCaption(BtnAnno, IntToStr(YearOf(Date())));
    CaricaMenuAnni();
    CaricaMenuModelli();
    Pages->setCurrentWidget(PageDestinatario);
    if (SelezioneDocumenti->count() > 0) {
        // With signals on, changing tab would load the documents through SelezioneDocumentiChange
        // and the call below would load them again. The explicit call is needed because no signal
        // comes when tab 0 is already the current one.
        SelezioneDocumenti->blockSignals(true);
        SelezioneDocumenti->setCurrentIndex(0);
        SelezioneDocumenti->blockSignals(false);
        CaricaDocumentiCliente(0);
    }
    RiempiListe();
    // The custom fields' fill-in panel, shown when the user keeps it shown.
    if (!ModoSelezione && !PannelloCampiAggiuntivi)
        AgganciaCampiAggiuntivi(nullptr, PnlCompilaAggiuntivi);
    TConfigurazione* cfg = GetConfigurazione();
    // The key is made from the form's object name, "Aggiuntivi.FormDatiClienti", and must match
    // the one PopSempreAggiuntiviClick writes. Renaming the form would lose the user's choice.
    const bool sempre = cfg && cfg->ReadBool("Status", "Aggiuntivi." + S(objectName()), false);
    PopSempreAggiuntivi->setChecked(sempre);
    if (sempre && !ModoSelezione) MostraCampiAggiuntivi(true);
}

// Drops the loaded document index. The methods that use it create a new one when it is missing, so
// the window can be shown again.
void TFormDatiClienti::AllaChiusura() {
    TFormTabellaBase::AllaChiusura();
    TabellaDocs.reset();
}

void TFormDatiClienti::Stampa() {
    ShowReportPreview(PathJoin(SharedSubDir("Default"), "Clienti.frf"));
    // Brings the editors and the card back in step with whatever record the table is on after the
    // preview.
    MostraRecord();
}

// Runs the window and passes the request to the caller, who then owns it; the pointer is cleared
// so the destructor doesn't free it. Null means no new document was asked for, not that the user
// cancelled: a click on a document in the card also closes with mrOk and leaves no request.
TSimpleDictionary* TFormDatiClienti::Esegui() {
    ShowModal(*this);
    TSimpleDictionary* richiesta = RichiestaDocumento;
    RichiestaDocumento = nullptr;
    return richiesta;
}

// Runs the window as a plain picker. The mode has to be set before the window is shown, because
// AllaVisualizzazione and the card test it. On true the chosen customer is the current record of
// the customers table. The mode and the hidden panels are not restored, so the form is meant for a
// single use.
bool TFormDatiClienti::SelezionaCliente() {
    ModoSelezione = true;
    PnlPulsanti->hide();
    BarraPulsanti->hide();
    PnlDestro->hide();
    return ShowModal(*this) == mrOk;
}

void TFormDatiClienti::GridDblClick() {
    // Outside selection mode a double click does nothing; here it confirms the row under the
    // cursor.
    if (ModoSelezione) done(mrOk);
}

// Cleans the name while it is typed, because it also becomes the name of the folder of linked
// files. A name that is already clean leaves at once and the cursor is not disturbed.
void TFormDatiClienti::EditS_DenominazioneChange() {
    const std::string testo = Testo(EditS_Denominazione);
    const std::string pulito = CleanFileName(testo);
    if (pulito == testo) return;
    const int at = EditS_Denominazione->cursorPosition();
    EditS_Denominazione->setText(Q(pulito));
    // The cleaned text can be shorter than the old position: with the cursor at 8 and 7 characters
    // left, it goes to 7.
    EditS_Denominazione->setCursorPosition(std::min<int>(at, EditS_Denominazione->text().size()));
}

void TFormDatiClienti::BtnSendMailClick() {
    OpenUrlInBrowser(this, "mailto:" + Testo(EditS_IndirizzoMail));
}

// Opens the VAT registry and refills the boxes, since rates may have been added, changed or
// removed there. A code chosen before is kept if it still exists, otherwise the box goes empty;
// the rate the registry was left on is taken just when no code was chosen at the start.
void TFormDatiClienti::BtnGestioneIvaClick() {
    const std::string prima = CodiceVoce(EditKS_CodiceIva->currentText());
    MostraAliquoteIva(this);
    RiempiListe();
    // An empty box takes the rate the registry was left on: the one just added or looked up.
    TDataSet& aliquote = DC->TabellaAliquoteIva;
    if (prima.empty() && aliquote.Active() && !aliquote.IsEmpty())
        SelezionaCodiceIva(aliquote.FieldByName("CodiceIva")->AsString());
}

// Composes the destination from what the editors show, so changes not yet saved count, and
// replaces the text that was there. The name goes on the first line; the second has the form
// "address, CAP city (province)", with fixed punctuation even around empty fields.
void TFormDatiClienti::BtnDestinazioneAutomaticaClick() {
    EditS_Destinazione->setPlainText(Q(Testo(EditS_Denominazione) + "\n" + Testo(EditS_Indirizzo) +
                                       ", " + Testo(EditS_CAP) + " " + Testo(EditS_Citta) + " (" +
                                       Testo(EditS_Provincia) + ")"));
}

void TFormDatiClienti::BtnNascondiSchedaClienteClick() {
    // The flag also makes AggiornaSchedaCliente return early, so moving through the customers
    // doesn't rebuild a page nobody sees.
    schedaNascosta_ = true;
    PnlDestro->hide();
}

// Fills the tabs and archivi_ in step: the tab at index i shows the archive archivi_[i], and
// CaricaDocumentiCliente relies on it. Signals are blocked because adding the first tab makes it
// current and would start a load.
void TFormDatiClienti::CaricaSchedeDocumenti() {
    while (SelezioneDocumenti->count() > 0) SelezioneDocumenti->removeTab(0);
    archivi_.clear();
    SelezioneDocumenti->blockSignals(true);
    if (auto codici = ElencoTipiArchivio()) {
        for (int i = 0; i < codici->Count(); ++i) {
            TTipologiaDocumento* tipo = TrovaTipologia((*codici)[i]);
            // An unknown code is left out of both lists, which keeps the indexes aligned: with
            // codes A, B and C and B unknown, archivi_ is A, C and tab 1 is C.
            if (!tipo) continue;
            archivi_.push_back((*codici)[i]);
            SelezioneDocumenti->addTab(Q(tipo->DescrizioneBreve));
        }
    }
    SelezioneDocumenti->blockSignals(false);
}

// Collects the years that have a document file for some archive, plus the current one, so the menu
// is never empty. The set removes the duplicates between archives and puts the years in rising
// order.
std::vector<int> TFormDatiClienti::AnniDisponibili() const {
    std::set<int> anni{YearOf(Date())};
    try {
        const std::string cartella = DC->ComponiCartellaDati(false, "Data");
        for (const std::string& archivio : archivi_)
            for (const std::string& nome : ListFolder(cartella, archivio + "????.DAT")) {
                int anno = 0;
                // The year is the four characters after the archive code: with code "AB", the file
                // "AB2015.DAT" gives substr(2, 4), that is 2015. The pattern accepts any four
                // characters, so names such as "ABcopy.DAT" are dropped by the conversion and
                // numbers up to 1900 by the comparison.
                if (TryStrToInt(nome.substr(archivio.size(), 4), anno) && anno > 1900)
                    anni.insert(anno);
            }
    } catch (const ENomeFileNonValido&) {
    }
    return {anni.begin(), anni.end()};
}

void TFormDatiClienti::CaricaMenuAnni() {
    MenuAnno->clear();
    for (int anno : AnniDisponibili()) {
        QAction* voce = MenuAnno->addAction(Q(IntToStr(anno)));
        voce->setObjectName(Q("PopAnno" + IntToStr(anno)));
        // Copied into the handler, which needs the text after this loop has ended.
        const std::string testo = IntToStr(anno);
        connect(voce, &QAction::triggered, this, [this, testo] { PopAnnoClick(testo); });
    }
}

// Rebuilds the submenu from the template files, so models added since the last showing appear.
// Each entry asks for a document with an empty type and the model's name.
void TFormDatiClienti::CaricaMenuModelli() {
    QMenu* modelli = PopupFatturaDaModello->menu();
    modelli->clear();
    for (const std::string& file : ListFolder(SharedSubDir("Templates"), "*.zvt")) {
        const std::string nome = FileNameWithoutExt(file);
        QAction* voce = modelli->addAction(Q(nome));
        connect(voce, &QAction::triggered, this,
                [this, nome] { RichiediNuovoDocumento("", nome); });
    }
}

// The index is loaded before the card is drawn, because the card shows whatever TabellaDocs holds
// at that moment.
void TFormDatiClienti::SelezioneDocumentiChange(int scheda) {
    CaricaDocumentiCliente(scheda);
    AggiornaSchedaCliente();
}

void TFormDatiClienti::PopAnnoClick(const std::string& anno) {
    // The caption is where the chosen year is kept: the load below and ApriDocumentoScheda both
    // read it from the button.
    SetCaption(BtnAnno, anno);
    CaricaDocumentiCliente(SelezioneDocumenti->currentIndex());
    AggiornaSchedaCliente();
}

// Loads into TabellaDocs the index of one archive for the year on the button. The table is emptied
// first, so a tab out of range or a missing file leaves no documents of the previous choice
// behind.
void TFormDatiClienti::CaricaDocumentiCliente(int scheda) {
    SharedSubDir("Data");
    if (!TabellaDocs) TabellaDocs = std::make_unique<TvekMemTable>();
    if (TabellaDocs->Active()) TabellaDocs->EmptyTable();
    // The tab bar reports -1 when it has no tabs, and that must not reach archivi_.
    if (scheda < 0 || scheda >= static_cast<int>(archivi_.size())) return;
    // The "&" is removed because a button's text may carry a shortcut mark, which would make the
    // conversion fail. A caption that is not a number falls back to the current year.
    const int anno = StrToIntDef(S(BtnAnno->text().remove('&')), YearOf(Date()));
    try {
        const std::string file =
            DC->ComponiCartellaDati(false, "Data") +
            NomeSicuroPerFile(archivi_[scheda] + IntToStr(anno), "elenco dei documenti") + ".DAT";
        // The file name is the archive code followed by the year, as in "AB2015.DAT". Having no
        // file is a normal case, a year without documents, and gives no message.
        if (FileExists(file)) DC->CaricaTabellaConBackup(TabellaDocs.get(), file, &DC->SaveFormat);
    } catch (const Exception& e) {
        // A file that can't be loaded is reported in the label and the window stays usable, with
        // the customer's data still editable.
        SetErrorLabel(LabelInfo, e.Message());
    }
}

// Redraws the card for the current customer, and does nothing when the card isn't on show. The
// index may have been dropped on closing; a new, closed one is then made and the card has just its
// heading. An empty registry gives a heading without a name.
void TFormDatiClienti::AggiornaSchedaCliente() {
    if (ModoSelezione || schedaNascosta_ || PnlDestro->isHidden()) return;
    TDataSet& clienti = DC->TabellaClienti;
    if (!TabellaDocs) TabellaDocs = std::make_unique<TvekMemTable>();
    const std::string nome =
        clienti.IsEmpty() ? std::string() : clienti.FieldByName("Denominazione")->AsString();
    SchedaCliente->setHtml(Q(CreaSchedaCliente(nome, *TabellaDocs)));
}

void TFormDatiClienti::SchedaClienteHotSpotClick(const std::string& link) {
    // The document is opened before the window closes, while the year can still be read from the
    // card's button.
    ApriDocumentoScheda(link);
    done(mrOk);
}

// Opens the document described by a link of the card. The archive is first put on the link's type
// and the card's year, then asked for the document. For "T?12?A?Bar Centrale?" it gets type T,
// number 12, modifier A, that customer and date 0. Without a registered archive nothing happens.
void TFormDatiClienti::ApriDocumentoScheda(const std::string& link) {
    IArchivioDocumenti* archivio = ArchivioRegistrato();
    if (!archivio) return;
    archivio->ImpostaTipologia(GetSplitField(link, '?', 0));
    archivio->CaricaElencoDocumenti(StrToIntDef(S(BtnAnno->text().remove('&')), YearOf(Date())));
    // Stays 0 when the last piece is empty, as for a document without a date; the result of the
    // conversion is ignored on purpose of that case.
    TDateTime data = 0;
    TryStrToDate(GetSplitField(link, '?', 4), data);
    archivio->ApriDocumento(StrToIntDef(GetSplitField(link, '?', 1), 0),
                            GetSplitField(link, '?', 2), GetSplitField(link, '?', 3), data);
}

// Records which document the user wants and closes the window; the document itself is made by
// whoever receives the request from Esegui. The three keys are the agreement with that caller. The
// menus fill either the type or the model and leave the other empty. With no customers there is
// nothing to base a document on, and the window stays open.
void TFormDatiClienti::RichiediNuovoDocumento(const std::string& tipologia,
                                              const std::string& modello) {
    if (DC->TabellaClienti.IsEmpty()) return;
    auto* cliente = new TDwCliente(DC->TabellaClienti);
    if (!RichiestaDocumento) RichiestaDocumento = new TSimpleDictionary;
    RichiestaDocumento->AddObject("ClienteSelezionato", cliente);
    RichiestaDocumento->Add("TipologiaDocumento", tipologia);
    RichiestaDocumento->Add("Modello", modello);
    // Ends the modal loop started in Esegui, which then picks up the request.
    done(mrOk);
}

void TFormDatiClienti::PopCreaCollegamentoClick() {
    FileDialogRequest richiesta;
    richiesta.filter = "Tutti i file (*.*)|*.*";
    // A cancelled dialog returns no value, and no link is made.
    if (const std::optional<std::string> file = Ui().OpenFile(richiesta)) CreaCollegamento(*file);
}

void TFormDatiClienti::PopDuplicaFileClick() {
    FileDialogRequest richiesta;
    richiesta.filter = "Tutti i file (*.*)|*.*";
    if (const std::optional<std::string> file = Ui().OpenFile(richiesta)) CopiaFileCollegato(*file);
}

void TFormDatiClienti::BtnEliminaCollegamentoClick() {
    // Null when no row is selected, in which case nothing is deleted. The text of column 0 is what
    // identifies the link.
    if (QTreeWidgetItem* voce = listaCollegamenti_->currentItem())
        EliminaCollegamento(S(voce->text(0)));
}

void TFormDatiClienti::BtnVisualizzaAggiuntiviClick() {
    // The button is checkable and has already changed state when the click arrives, so this is the
    // new state.
    MostraCampiAggiuntivi(BtnVisualizzaAggiuntivi->isChecked());
}

// Applies the choice at once and stores it under the key AllaVisualizzazione reads at the next
// showing. Without a configuration it holds just for this window.
void TFormDatiClienti::PopSempreAggiuntiviClick() {
    const bool sempre = PopSempreAggiuntivi->isChecked();
    MostraCampiAggiuntivi(sempre);
    if (TConfigurazione* cfg = GetConfigurazione())
        cfg->WriteBool("Status", "Aggiuntivi." + S(objectName()), sempre);
}

TFormDatiClienti* DatiClienti::Create(QWidget* owner) {
    return SafeCreateForm<TFormDatiClienti>(owner);
}

// Opens the registry and returns the request for a new document, if there is one. The request
// outlives the form because Esegui has detached it. Null covers both a form that could not be
// created and a window closed without a request.
std::unique_ptr<TSimpleDictionary> ApriRegistroClienti(QWidget* owner) {
    std::unique_ptr<TFormDatiClienti> form(DatiClienti::Create(owner));
    if (!form) return nullptr;
    return std::unique_ptr<TSimpleDictionary>(form->Esegui());
}

// Hook that shows a customer's ledger, given the window and the customer's name. It is empty until
// some part of the program sets it, and while empty the ledger button is disabled.
std::function<void(QWidget* owner, const std::string& cliente)> MostraMastrinoClienteFn;

// True when the user picked a customer. The choice is not returned but left as the current record
// of the shared customers table, which outlives the form, so the caller should read it before
// moving that table.
bool SelezionaClienteDaRegistro(QWidget* owner) {
    std::unique_ptr<TFormDatiClienti> form(DatiClienti::Create(owner));
    return form && form->SelezionaCliente();
}
