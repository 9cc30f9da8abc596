/*
 * Builds the recipient page from tables of rows, fills it and, on the way forward, writes it to
 * the header row. Showing the page fills the lists first and then copies TabellaClienteInFattura
 * into the controls. After that, a name picked, typed or chosen in the registry goes through
 * CaricaCliente, which copies the matching row of TabellaClienti over the form. ultimoCaricato_
 * holds the name last handled and digitando_ tells typing from selecting, which keeps a load from
 * running twice or in the middle of a word. AvantiClick runs the checks, the optional registry
 * update and the header write in that order, and opens the next page when none of them stops it.
 */
#include "documents/wizard/InserimentoCliente.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include "Support/Binding.h"
#include "Support/Cartelle.h"
#include "Support/CodiceFiscale.h"
#include "Support/Controlli.h"
#include "Support/EtichetteStato.h"
#include "Support/Help.h"
#include "Support/Memo.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "datastore/Anagrafiche.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/engine/MemTable.h"
#include "documents/wizard/InserimentoIVA.h"
#include "platform/base/Codec.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormInserimentoCliente;

// Each row gives the control's name, its factory, the sheet that holds it and its caption. The
// constructor finds the controls again by these names, so a name changed here must also change in
// the member and its ZV_CAMPO line.
const TCampoPagina kCampi[] = {
    {"EditS_Denominazione", &CreaControllo<TComboBox>, "PageDestinatario", "Denominazione Cliente"},
    {"EditS_PartitaIVA", &CreaControllo<TEdit>, "PageDestinatario", "Partita IVA"},
    {"EditS_CodiceFiscale", &CreaControllo<TEdit>, "PageDestinatario", "Codice Fiscale"},
    {"EditS_Indirizzo", &CreaControllo<TEdit>, "PageDestinatario", "Indirizzo"},
    {"EditS_Citta", &CreaControllo<TEdit>, "PageDestinatario", "Città"},
    {"EditS_Provincia", &CreaControllo<TEdit>, "PageDestinatario", "Provincia"},
    {"EditS_CAP", &CreaControllo<TEdit>, "PageDestinatario", "C.A.P."},
    {"EditS_IndirizzoMail", &CreaControllo<TEdit>, "PageDestinatario", "E-Mail"},
    {"EditS_Telefono", &CreaControllo<TEdit>, "PageDestinatario", "Telefono"},
    {"EditS_TelefonoAlternativo", &CreaControllo<TEdit>, "PageDestinatario",
     "Telefono alternativo"},
    {"EditS_ModalitaPagamento", &CreaControllo<TEdit>, "PageDestinatario",
     "Banca Appoggio/Modalita Pagamento Abituali"},
    {"EditS_Fax", &CreaControllo<TEdit>, "PageDestinatario", "Fax"},
    {"EditS_Stato", &CreaControllo<TEdit>, "PageDestinatario", "Stato"},
    {"EditS_CodiceStato", &CreaControllo<TEdit>, "PageDestinatario", "Codice Stato"},
    {"EditKS_CodiceIva", &CreaControllo<TComboBox>, "PageDestinatario", "Aliquota Iva Cliente"},
    {"EditB_Elettronica", &CreaControllo<TCheckBox>, "PageDestinatario", "Fattura elettronica"},
    {"EditS_Destinazione", &CreaControllo<TMemo>, "PageDestinazione", "Intestazione destinazione"},
    {"EditS_CodiceDestinatario", &CreaControllo<TEdit>, "PageFatturaElettronica",
     "Codice destinatario"},
    {"EditKS_TipoFatturaElettronica", &CreaControllo<TComboBox>, "PageFatturaElettronica",
     "Tipo fattura elettronica"},
    {"EditS_PecDestinatario", &CreaControllo<TEdit>, "PageFatturaElettronica", "PEC destinatario"},
    {"EditKS_IdAgente", &CreaControllo<TComboBox>, "PageAgente", "Agente"},
    {"EditB_CaricoAgente", &CreaControllo<TCheckBox>, "PageAgente", "A carico agente"},
};

struct TFoglio {
    const char* nome;
    const char* didascalia;
};
// The constructor adds the sheets to Pages in this order, which makes it the order of the tabs.
const TFoglio kFogli[] = {{"PageDestinatario", "Destinatario"},
                          {"PageDestinazione", "Destinazione"},
                          {"PageFatturaElettronica", "Fattura Elettronica"},
                          {"PageAgente", "Agente"}};

// The keys of the fast load and the controls they fill.
struct TChiaveVeloce {
    const char* chiave;
    TEdit* F::*edit;
};
// The customer's name, under the key "Ragione Sociale", is not listed because its control is a
// combo box and not a TEdit; CaricaTestoVeloce sets it separately.
const TChiaveVeloce kChiaviVeloci[] = {
    {"Codice Fiscale", &F::EditS_CodiceFiscale},
    {"Partita Iva", &F::EditS_PartitaIVA},
    {"Indirizzo", &F::EditS_Indirizzo},
    {"Comune", &F::EditS_Citta},
    {"Provincia", &F::EditS_Provincia},
    {"Cap", &F::EditS_CAP},
    {"Telefono", &F::EditS_Telefono},
    {"Fax", &F::EditS_Fax},
    {"E-Mail", &F::EditS_IndirizzoMail},
    {"Nazione", &F::EditS_Stato},
    {"CodiceNazione", &F::EditS_CodiceStato},
};

// The click handlers capture f by reference, so the form must outlive the controls made from these
// rows. The constructor passes *this, which meets that.
std::vector<TComponentRow> Righe(F& f) {
    std::vector<TComponentRow> r;
    r.push_back({.name = "Pages", .make = &CreaControllo<TPageControl>, .stretch = 1});
    for (const TFoglio& p : kFogli)
        r.push_back({.name = p.nome,
                     .make = &CreaControllo<TTabSheet>,
                     .parent = "Pages",
                     .layout = TLayout::Column});
    AggiungiCampi(r, kCampi);
    r.push_back({.name = "PnlCerca",
                 .make = &CreaControllo<TPanel>,
                 .parent = "PageDestinatario",
                 .layout = TLayout::Row});
    r.push_back({.name = "BtnSearchCliente",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlCerca",
                 .caption = "Archivio clienti",
                 .hint = "Apre l'archivio clienti",
                 .handler = [&f] { f.BtnSearchClienteClick(); }});
    r.push_back({.name = "BtnFastLoad",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlCerca",
                 .caption = "L",
                 .handler = [&f] { f.BtnFastLoadClick(); }});
    r.push_back({.make = nullptr, .parent = "PnlCerca"});
    r.push_back({.name = "BtnDestinazioneAutomatica",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PageDestinazione",
                 .caption = "Automatico",
                 .handler = [&f] { f.BtnDestinazioneAutomaticaClick(); },
                 .picture = "IcoDocumentoCliente"});
    for (const char* p :
         {"PageDestinatario", "PageDestinazione", "PageFatturaElettronica", "PageAgente"})
        r.push_back({.make = nullptr, .parent = p});
    // The custom fields' editors dock here, under the tabs.
    r.push_back(
        {.name = "PnlCampiAggiuntivi", .make = &CreaControllo<TPanel>, .layout = TLayout::Column});
    AggiungiRigaInformazioni(r);
    AggiungiRigaPulsanti(r);
    r.push_back(PulsanteAggiuntivi([&f] { f.BtnCampiAggiuntiviClick(); }));
    r.push_back({.name = "Archivia",
                 .make = &CreaControllo<TCheckBox>,
                 .parent = "PnlPulsanti",
                 .caption = "Inserisci in archivio clienti"});
    r.push_back({.make = nullptr, .parent = "PnlPulsanti"});
    r.push_back(PulsanteRiga("BtnOpzioni", "Controlli", {}, {}, "BtnDettaglioLista"));
    r.push_back(PulsanteRiga("BtnAvanti", "Avanti", [&f] { f.AvantiClick(); }));
    return r;
}

// The code before " - " of a "code - description" entry.
std::string Codice(const TComboBox* combo) {
    const std::string t = S(combo->currentText());
    const auto at = t.find(DefaultKeySeparator);
    // Text without the separator comes back whole, so the blank entry gives an empty code; "FPR12
    // - Fattura verso privati" gives "FPR12".
    return at == std::string::npos ? t : t.substr(0, at);
}

}  // namespace

// BuildComponents must run before the lookups, since each TrovaControllo needs a control that
// already exists. No customer data is loaded here; that waits for FormShow.
TFormInserimentoCliente::TFormInserimentoCliente(TContestoWizard& contesto, QWidget* owner)
    : TPaginaWizard(contesto, owner) {
    setObjectName("FormInserimentoCliente");
    setWindowTitle(Q("Passo 1: Inserire Cliente"));
    BuildComponents(*this, Righe(*this), TLayout::Column);
    Pages = TrovaControllo<TPageControl>(*this, "Pages");
    for (const TFoglio& p : kFogli)
        TrovaControllo<TTabSheet>(*this, p.nome)->AddTo(*Pages, Q(p.didascalia));
    PageDestinatario = TrovaControllo<TTabSheet>(*this, "PageDestinatario");
    PageDestinazione = TrovaControllo<TTabSheet>(*this, "PageDestinazione");
    PageFatturaElettronica = TrovaControllo<TTabSheet>(*this, "PageFatturaElettronica");
    PageAgente = TrovaControllo<TTabSheet>(*this, "PageAgente");
    Pages->setCurrentWidget(PageDestinatario);
// Turns the member's name into the lookup text, so member and row must be spelled alike.
#define ZV_CAMPO(T, n) n = TrovaControllo<T>(*this, #n)
    ZV_CAMPO(TComboBox, EditS_Denominazione);
    ZV_CAMPO(TEdit, EditS_PartitaIVA);
    ZV_CAMPO(TEdit, EditS_CodiceFiscale);
    ZV_CAMPO(TEdit, EditS_Indirizzo);
    ZV_CAMPO(TEdit, EditS_Citta);
    ZV_CAMPO(TEdit, EditS_Provincia);
    ZV_CAMPO(TEdit, EditS_CAP);
    ZV_CAMPO(TEdit, EditS_IndirizzoMail);
    ZV_CAMPO(TEdit, EditS_Telefono);
    ZV_CAMPO(TEdit, EditS_TelefonoAlternativo);
    ZV_CAMPO(TEdit, EditS_ModalitaPagamento);
    ZV_CAMPO(TEdit, EditS_Fax);
    ZV_CAMPO(TEdit, EditS_Stato);
    ZV_CAMPO(TEdit, EditS_CodiceStato);
    ZV_CAMPO(TComboBox, EditKS_CodiceIva);
    ZV_CAMPO(TCheckBox, EditB_Elettronica);
    ZV_CAMPO(TMemo, EditS_Destinazione);
    ZV_CAMPO(TEdit, EditS_CodiceDestinatario);
    ZV_CAMPO(TComboBox, EditKS_TipoFatturaElettronica);
    ZV_CAMPO(TEdit, EditS_PecDestinatario);
    ZV_CAMPO(TComboBox, EditKS_IdAgente);
    ZV_CAMPO(TCheckBox, EditB_CaricoAgente);
    ZV_CAMPO(TCheckBox, Archivia);
    ZV_CAMPO(TBitBtn, BtnAvanti);
    ZV_CAMPO(TBitBtn, BtnSearchCliente);
    ZV_CAMPO(TBitBtn, BtnDestinazioneAutomatica);
    ZV_CAMPO(TBitBtn, BtnFastLoad);
    ZV_CAMPO(TBitBtn, BtnOpzioni);
    ZV_CAMPO(TSpeedButton, BtnCampiAggiuntivi);
    ZV_CAMPO(TPanel, PnlCampiAggiuntivi);
    ZV_CAMPO(TLabel, LabelInfo);
#undef ZV_CAMPO
    PnlCampiAggiuntivi->hide();
    PopSempreAggiuntivi = PreparaPulsanteAggiuntivi(*this, BtnCampiAggiuntivi);
    connect(PopSempreAggiuntivi, &QAction::triggered, this, [this] { PopSempreAggiuntiviClick(); });
    EditS_Denominazione->setEditable(true);
    EditS_Denominazione->setMaxVisibleItems(16);
    // Pressing Enter on a new name must not add it to the list, which mirrors the customers table.
    EditS_Denominazione->setInsertPolicy(QComboBox::NoInsert);
    EditS_Provincia->setValidator(nullptr);
    // textEdited fires for the user's edits and not for setText, so the handler does not call
    // itself. setText moves the cursor to the end, hence the saved position: typing "m" between
    // "R" and "A" leaves the cursor at 2, not 3.
    connect(EditS_Provincia, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int at = EditS_Provincia->cursorPosition();
        EditS_Provincia->setText(t.toUpper());
        EditS_Provincia->setCursorPosition(at);
    });
    // AvantiClick compares the code before the separator with "FPR12", so the entries must keep
    // the "code - description" form.
    EditKS_TipoFatturaElettronica->addItems(
        {"", Q("FPA12 - Fattura verso PA"), Q("FPR12 - Fattura verso privati")});
    BtnAvanti->setDefault(true);

    PopupControlli = new QMenu(this);
    PopupControlli->setObjectName("PopupControlli");
    PopupIgnoraPIVA = PopupControlli->addAction(Q("Ignora controlli Partita IVA"));
    PopupIgnoraPIVA->setObjectName("PopupIgnoraPIVA");
    PopupIgnoraCF = PopupControlli->addAction(Q("Ignora controlli Codice Fiscale"));
    PopupIgnoraCF->setObjectName("PopupIgnoraCF");
    for (QAction* a : {PopupIgnoraPIVA, PopupIgnoraCF}) a->setCheckable(true);
    BtnOpzioni->setMenu(PopupControlli);

    // Selecting with the mouse or the arrow keys loads at once; typing waits for the exit.
    connect(EditS_Denominazione, &QComboBox::currentIndexChanged, this,
            [this] { EditS_DenominazioneChange(); });
    // The combo box and its inner line edit are both watched, so key and focus events delivered to
    // either one reach eventFilter. The line edit exists only after setEditable(true) above.
    EditS_Denominazione->installEventFilter(this);
    if (EditS_Denominazione->lineEdit() != nullptr)
        EditS_Denominazione->lineEdit()->installEventFilter(this);

    // AvantiClick sends the user to this tab under the same setting, so it does not lead to a
    // hidden tab.
    if (!ImpostazioniGlobali().ModoAgenti) Pages->setTabVisible(Pages->indexOf(PageAgente), false);
    SetMaxLengthFromFields(ctx_.dc.TabellaClienteInFattura, this);
    resize(640, 520);
    InstallaAiuti();
}

void TFormInserimentoCliente::FormShow() {
    // Made before the controls are filled, so the header's custom fields reach its editors.
    CreaCampiAggiuntivi();
    ChiediChiusura = true;
    digitando_ = false;
    // Must come before the header row is copied in: it clears the agent and VAT lists, and a
    // selection made earlier would be lost.
    RiempiElenchi();
    // Read again at each show, so the stored settings replace whatever was ticked on the page
    // before.
    PopupIgnoraPIVA->setChecked(LeggiImpostazione("Fatture", "IgnoraPartitaIva", false));
    PopupIgnoraCF->setChecked(LeggiImpostazione("Fatture", "IgnoraCodiceFiscale", false));
    {
        // Without the block, setting the name could count as a selection, and CaricaCliente would
        // overwrite the document's own data with those of the registry.
        const QSignalBlocker blocca(EditS_Denominazione);
        RecordToFormAll(ctx_.dc.TabellaClienteInFattura, this);
    }
    // The name now shown counts as already loaded, so merely passing through the field does not
    // fetch the customer again.
    ultimoCaricato_ = S(EditS_Denominazione->currentText());
    const bool sempre = LeggiImpostazione("Status", ChiaveSempreAggiuntivi(*this), false);
    // setChecked does not emit triggered, so PopSempreAggiuntiviClick does not run and the setting
    // is not written back.
    PopSempreAggiuntivi->setChecked(sempre);
    if (sempre) MostraCampiAggiuntivi(true);
}

void TFormInserimentoCliente::CreaCampiAggiuntivi() {
    // The editors are made once and then reused. The pointer is a QPointer, so it turns null if
    // the widget is destroyed, and the next call makes a new one.
    if (CampiAggiuntivi) return;
    CampiAggiuntivi = ServiziAnagrafiche().AgganciaCompilaCampiAggiuntivi(
        PnlCampiAggiuntivi, ctx_.dc.TabellaClienteInFattura, ctx_.dc.CampiClienteInFattura);
}

void TFormInserimentoCliente::MostraCampiAggiuntivi(bool mostra) {
    // The editors keep what was loaded or typed: the header row fills them once, when made.
    CreaCampiAggiuntivi();
    if (CampiAggiuntivi) CampiAggiuntivi->setVisible(mostra);
    // When no editors could be made, the panel stays hidden instead of showing an empty strip.
    PnlCampiAggiuntivi->setVisible(mostra && !CampiAggiuntivi.isNull());
    const QSignalBlocker blocca(BtnCampiAggiuntivi);
    BtnCampiAggiuntivi->setChecked(mostra);
}

void TFormInserimentoCliente::BtnCampiAggiuntiviClick() {
    MostraCampiAggiuntivi(BtnCampiAggiuntivi->isChecked());
}

void TFormInserimentoCliente::PopSempreAggiuntiviClick() {
    const bool sempre = PopSempreAggiuntivi->isChecked();
    MostraCampiAggiuntivi(sempre);
    ScriviImpostazione("Status", ChiaveSempreAggiuntivi(*this), sempre);
}

// Rebuilds the three lists while keeping the name in the edit box. The loops leave the tables past
// their last row, so code that needs a given customer must locate it again, as CaricaCliente does.
void TFormInserimentoCliente::RiempiElenchi() {
    const QSignalBlocker blocca(EditS_Denominazione);
    const QString testo = EditS_Denominazione->currentText();
    EditS_Denominazione->clear();
    TvekMemTable& clienti = ctx_.dc.TabellaClienti;
    if (!clienti.Active()) clienti.Open();
    for (clienti.First(); !clienti.Eof(); clienti.Next())
        EditS_Denominazione->addItem(Q(clienti.FieldByName("Denominazione")->AsString()));
    // Qt selects the first item added to an empty combo box, so the selection is dropped here.
    // This also empties the edit text, which is why the saved text is put back afterwards.
    EditS_Denominazione->setCurrentIndex(-1);
    EditS_Denominazione->setEditText(testo);

    EditKS_IdAgente->clear();
    TvekMemTable& agenti = ctx_.dc.DcVantix().TabellaAgenti;
    if (agenti.Active())
        for (agenti.First(); !agenti.Eof(); agenti.Next())
            EditKS_IdAgente->addItem(Q(agenti.FieldByName("IdAgente")->AsString() +
                                       DefaultKeySeparator +
                                       agenti.FieldByName("Denominazione")->AsString()));
    EditKS_CodiceIva->clear();
    // The blank entry stands for a customer with no VAT code of its own.
    EditKS_CodiceIva->addItem("");
    TvekMemTable& iva = ctx_.dc.TabellaAliquoteIva;
    if (iva.Active())
        for (iva.First(); !iva.Eof(); iva.Next())
            EditKS_CodiceIva->addItem(Q(iva.FieldByName("CodiceIva")->AsString() +
                                        DefaultKeySeparator +
                                        iva.FieldByName("DicituraIva")->AsString()));
}

// Keeps digitando_ up to date and starts the load when the name box is left. The events are only
// observed: they go on to the base class in every case.
bool TFormInserimentoCliente::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            const int k = static_cast<QKeyEvent*>(event)->key();
            // These keys move through the list, so the index change they cause must load the
            // customer. Other keys set the flag, and an index change that comes with them is
            // ignored.
            if (k != Qt::Key_Up && k != Qt::Key_Down && k != Qt::Key_PageUp &&
                k != Qt::Key_PageDown)
                digitando_ = true;
            break;
        }
        case QEvent::KeyRelease:
            digitando_ = false;
            break;
        case QEvent::FocusOut:
            // Leaving the field may be reported by both watched widgets; the second call finds the
            // text equal to ultimoCaricato_ and returns.
            EditS_DenominazioneExit();
            break;
        default:
            break;
    }
    return TPaginaWizard::eventFilter(watched, event);
}

void TFormInserimentoCliente::EditS_DenominazioneChange() {
    // Index -1 means no entry is selected, as after a cancelled search, so there is nothing to
    // load.
    if (digitando_ || EditS_Denominazione->currentIndex() < 0) return;
    ultimoCaricato_ = S(EditS_Denominazione->currentText());
    CaricaCliente();
}

void TFormInserimentoCliente::EditS_DenominazioneExit() {
    if (S(EditS_Denominazione->currentText()) == ultimoCaricato_) return;
    ultimoCaricato_ = S(EditS_Denominazione->currentText());
    CaricaCliente();
}

// Takes the name from ultimoCaricato_, not from the control, so callers must set it first. The
// name is cleaned even when the registry does not hold it.
void TFormInserimentoCliente::CaricaCliente() {
    const std::string pulito = CleanFileName(ultimoCaricato_);
    {
        const QSignalBlocker blocca(EditS_Denominazione);
        EditS_Denominazione->setEditText(Q(pulito));
    }
    // Keeps the cleaned name, the one now in the box. With the uncleaned one, a name altered by
    // the cleaning would look new at the next exit and be loaded again over the user's edits.
    ultimoCaricato_ = pulito;
    TvekMemTable& clienti = ctx_.dc.TabellaClienti;
    // An unknown name leaves the other fields as they are, so the data of a new customer can be
    // typed before or after the name.
    if (!clienti.Active() || !clienti.Locate("Denominazione", Variant(pulito), 0)) return;
    const QSignalBlocker blocca(EditS_Denominazione);
    RecordToFormAll(clienti, this);
}

void TFormInserimentoCliente::BtnSearchClienteClick() {
    if (!ctx_.selezionaCliente) return;
    const std::optional<std::string> scelto = ctx_.selezionaCliente();
    if (!scelto) {
        // Cancelling drops the selected entry; the change handler ignores index -1, so the other
        // fields stay.
        EditS_Denominazione->setCurrentIndex(-1);
        return;
    }
    // A customer added in the registry during the selection must be in the list too.
    RiempiElenchi();
    ultimoCaricato_.clear();
    // The load is started once, by the explicit call below. If the name is not in the list,
    // findText gives -1 and CaricaCliente still writes it into the box.
    const QSignalBlocker blocca(EditS_Denominazione);
    EditS_Denominazione->setCurrentIndex(EditS_Denominazione->findText(Q(*scelto)));
    ultimoCaricato_ = *scelto;
    CaricaCliente();
}

// Replaces the whole destination text with the name on one line and the address on the next, for
// example "Via Roma 1, 00100 Roma (RM)". Empty fields leave their punctuation in place.
void TFormInserimentoCliente::BtnDestinazioneAutomaticaClick() {
    const std::string indirizzo = S(EditS_Indirizzo->text()) + ", " + S(EditS_CAP->text()) + " " +
                                  S(EditS_Citta->text()) + " (" + S(EditS_Provincia->text()) + ")";
    EditS_Destinazione->setPlainText(EditS_Denominazione->currentText() + "\n" + Q(indirizzo));
}

void TFormInserimentoCliente::BtnFastLoadClick() {
    TFormMemo* memo = Memo::Create();
    if (memo == nullptr) return;
    // The memo may be destroyed while its modal loop runs, so it is read and deleted only if the
    // guard still points to it.
    QPointer<TFormMemo> guardia(memo);
    if (ShowModal(*memo) == mrOk && guardia) CaricaTestoVeloce(memo->Text());
    if (guardia) delete guardia.data();
}

void TFormInserimentoCliente::CaricaTestoVeloce(std::string_view testo) {
    // Each line is split at its first ": " only, so a value holding ": " stays whole.
    std::vector<std::pair<std::string, std::string>> righe;
    std::string t(testo);
    size_t inizio = 0;
    // The <= lets the last line end without a line break: there fine is t.size(), and inizio
    // passes it and ends the loop. "Cap: 00100\r\nFax: 0" gives the lines "Cap: 00100", an empty
    // one between \r and \n, and "Fax: 0".
    while (inizio <= t.size()) {
        size_t fine = t.find_first_of("\r\n", inizio);
        if (fine == std::string::npos) fine = t.size();
        const std::string riga = t.substr(inizio, fine - inizio);
        const auto at = riga.find(": ");
        if (at != std::string::npos) righe.emplace_back(riga.substr(0, at), riga.substr(at + 2));
        inizio = fine + 1;
    }
    // The first line with the key wins. A value of exactly "0" counts as empty, so "Fax: 0" clears
    // the fax; a missing key gives an empty text too.
    auto valore = [&righe](std::string_view chiave) -> std::string {
        for (const auto& [nome, v] : righe)
            if (SameText(nome, chiave)) return v == "0" ? std::string() : Trim(v);
        return {};
    };
    // ultimoCaricato_ is not touched, so a name different from the last one loaded is looked up in
    // the registry when the box next loses focus.
    EditS_Denominazione->setEditText(Q(valore("Ragione Sociale")));
    // Each listed control is overwritten, and a key absent from the pasted text blanks its
    // control.
    for (const TChiaveVeloce& c : kChiaviVeloci) (this->*c.edit)->setText(Q(valore(c.chiave)));
}

// Runs the VAT number check and then the fiscal code check, stopping at the first failure with the
// focus on that field. A check returns an empty text when it passes, and its tick in
// PopupControlli skips it.
bool TFormInserimentoCliente::ControlloCampi() {
    struct TControllo {
        QAction* ignora;
        TEdit* campo;
        std::string (*verifica)(std::string_view);
    };
    for (const TControllo& c :
         {TControllo{PopupIgnoraPIVA, EditS_PartitaIVA, ControllaPartitaIva},
          TControllo{PopupIgnoraCF, EditS_CodiceFiscale, ControllaCodiceFiscale}}) {
        if (c.ignora->isChecked()) continue;
        const std::string errore = c.verifica(S(c.campo->text()));
        if (!errore.empty()) {
            SetErrorLabelAndFocus(LabelInfo, errore, c.campo);
            return false;
        }
    }
    return true;
}

bool TFormInserimentoCliente::AggiornaArchivioClienti() {
    TvekMemTable& clienti = ctx_.dc.TabellaClienti;
    if (!clienti.Active()) clienti.Open();
    const std::string nome = S(EditS_Denominazione->currentText());
    // Locate also makes the customer's row current, and that is the row EditAndPost changes below.
    if (clienti.Locate("Denominazione", Variant(nome), 0)) {
        const int r = MsgBox("",
                             "Un cliente con la denominazione specificata è già presente in "
                             "archivio.\nSi desidera aggiornare i dati relativi a tale cliente?",
                             "Cliente già presente", MB_YESNOCANCEL | MB_ICONQUESTION);
        // Cancel stops the page; No keeps the registry row and goes on.
        if (r == IDCANCEL) return false;
        if (r == IDYES && !EditAndPost(clienti, this, LabelInfo)) return false;
    } else if (!AppendAndPost(clienti, this, LabelInfo)) {
        return false;
    }
    // Reached after No as well, in which case the row was not edited here.
    ctx_.dc.SalvaTabellaAuto(&clienti, "Data", "Clienti", 1);
    return true;
}

void TFormInserimentoCliente::AvantiClick() {
    // A reminder, not a barrier: with no agent selected the first click opens the agent tab, and a
    // second click from that tab goes on without one.
    if (ImpostazioniGlobali().ModoAgenti && EditKS_IdAgente->currentIndex() < 0 &&
        Pages->currentWidget() != PageAgente) {
        Pages->setCurrentWidget(PageAgente);
        return;
    }
    // Fills in seven zeros when an FPR12 invoice has a PEC address but no recipient code; a typed
    // code is kept. It has to happen before the rows are written, so that they receive the value.
    if (Codice(EditKS_TipoFatturaElettronica) == "FPR12" &&
        EditS_CodiceDestinatario->text().isEmpty() && !EditS_PecDestinatario->text().isEmpty())
        EditS_CodiceDestinatario->setText("0000000");
    // The name names the document's file: one that cannot is refused here, not at the end.
    try {
        // Called only for the exception it raises; the result is not used.
        NomeSicuroPerFile(S(EditS_Denominazione->currentText()), "nome nel documento");
    } catch (const ENomeFileNonValido& e) {
        SetErrorLabelAndFocus(LabelInfo, e.Message(), EditS_Denominazione);
        return;
    }
    // Comes before the registry and header writes, so a refused field leaves both tables
    // unchanged.
    if (!ControlloCampi()) return;
    try {
        if (Archivia->isChecked() && !AggiornaArchivioClienti()) return;
    } catch (const Exception& e) {
        SetErrorLabel(LabelInfo, e.Message());
        return;
    }
    TvekMemTable& testata = ctx_.dc.TabellaClienteInFattura;
    if (testata.IsEmpty()) return;
    // The next page reads the header row when it is shown, so the row must be posted before moving
    // on; if that fails, this page stays open.
    if (!EditAndPost(testata, this, LabelInfo)) return;
    Avanza(InserimentoIVA::Create(ctx_));
}

TFormInserimentoCliente* InserimentoCliente::Create(TContestoWizard& contesto) {
    return SafeCreateForm<TFormInserimentoCliente>(contesto);
}
