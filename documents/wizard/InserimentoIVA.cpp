/*
 * Builds and runs the page with the document's number, date, contributions, withholdings, payment
 * data and notes. FormShow loads the header row and then proposes a date and number according to
 * whether the document is new, converted, made from a model or being modified. The number depends
 * on the year of the date shown, so the date is set first; annoProposta_ and numeroProposto_
 * remember the last proposal. Choosing a contribution copies its table row over the form, and
 * saved texts pass between TabellaCommenti and the two memos. Going forward checks the number and
 * posts the header row before the next page is made.
 */
#include "documents/wizard/InserimentoIVA.h"

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

#include "Support/Binding.h"
#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/EtichetteStato.h"
#include "Support/Messaggi.h"
#include "Support/ModalForm.h"
#include "Support/Settings.h"
#include "Support/StandardPrompt.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/ChiaveDocumento.h"
#include "documents/ContributiRitenute.h"
#include "documents/ServizioArchivio.h"
#include "documents/wizard/InserimentoCliente.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormInserimentoIVA;

// The names are also the lookup keys of the constructor, so they must match the members named in
// the ZV_CAMPO lines. The third column is the panel that holds the field and must name one of the
// panels made in Righe.
const TCampoPagina kCampi[] = {
    {"EditS_Numero", &CreaControllo<TRxSpinEdit>, "PnlDocumento", "Nr."},
    {"EditS_Modificatore", &CreaControllo<TEdit>, "PnlDocumento", "Mod."},
    {"EditS_Data", &CreaControllo<TDateEdit>, "PnlDocumento", "Data"},
    {"EditIdContributo", &CreaControllo<TComboBox>, "PnlContributi",
     "Contributi/Ritenute predefinite"},
    {"CheckContributoPredefinito", &CreaControllo<TCheckBox>, "PnlContributi",
     "Usa come predefinita"},
    {"EditS_Aliquota", &CreaControllo<TRxCalcEdit>, "PnlContributi", "Contributo (%)"},
    {"EditS_Dicitura", &CreaControllo<TComboBox>, "PnlContributi", "Dicitura"},
    {"EditB_RitenutaSuContributi", &CreaControllo<TCheckBox>, "PnlContributi", "Applica Ritenuta"},
    {"EditB_IvaSuContributi", &CreaControllo<TCheckBox>, "PnlContributi", "Applica Iva"},
    {"EditB_ContributiCorpoFattura", &CreaControllo<TCheckBox>, "PnlContributi",
     "Riporta in corpo fattura"},
    {"EditB_RitenutaEnasarcoSuContributi", &CreaControllo<TCheckBox>, "PnlContributi",
     "Applica Enasarco"},
    {"EditKS_TipoCassa", &CreaControllo<TComboBox>, "PnlContributi", "Tipo cassa"},
    {"EditS_Ritenuta", &CreaControllo<TRxCalcEdit>, "PnlRitenute", "Ritenuta (%)"},
    {"EditS_RitenutaSul", &CreaControllo<TRxCalcEdit>, "PnlRitenute",
     "% sul ... % dell'imponibile"},
    {"EditS_RitenutaEnasarco", &CreaControllo<TRxCalcEdit>, "PnlRitenute", "Enasarco (%)"},
    {"EditS_RitenutaEnasarcoSul", &CreaControllo<TRxCalcEdit>, "PnlRitenute",
     "% sul ... % dell'imponibile"},
    {"EditKS_TipoRitenuta", &CreaControllo<TComboBox>, "PnlRitenute", "Tipo"},
    {"EditS_CausalePagamento", &CreaControllo<TComboBox>, "PnlRitenute", "Causale"},
    {"EditKS_Modalita", &CreaControllo<TComboBox>, "PnlPagamento", "Tipologia"},
    {"EditKS_CodiceModalitaPagamento", &CreaControllo<TComboBox>, "PnlPagamento", "Modalità"},
    {"EditKS_CodiceCondizioniPagamento", &CreaControllo<TComboBox>, "PnlPagamento", "Condizioni"},
    {"EditS_DataScadenza", &CreaControllo<TDateEdit>, "PnlPagamento", "Scadenza pagamento"},
    {"EditB_Pagato", &CreaControllo<TCheckBox>, "PnlPagamento", "Già pagato il"},
    {"EditS_DataPagamento", &CreaControllo<TDateEdit>, "PnlPagamento", "Data pagamento"},
    {"EditB_CorreggiScorporo", &CreaControllo<TCheckBox>, "PnlPagamento",
     "Applica correzione importi in caso di scorporo"},
    {"EditS_ModalitaPagamento", &CreaControllo<TMemo>, "PnlTesti", "Modalità di pagamento"},
    {"EditS_Commenti", &CreaControllo<TMemo>, "PnlTesti", "Commenti/note"},
};

// The blank first entry means that no method is chosen. The others keep the "code - description"
// form, with the code in front.
const char* const kModalitaPagamento[] = {
    "",
    "MP01 - contanti",
    "MP02 - assegno",
    "MP03 - assegno circolare",
    "MP04 - contanti presso Tesoreria",
    "MP05 - bonifico",
    "MP06 - vaglia cambiario",
    "MP07 - bollettino bancario",
    "MP08 - carta di pagamento",
    "MP09 - RID",
    "MP10 - RID utenze",
    "MP11 - RID veloce",
    "MP12 - RIBA",
    "MP13 - MAV",
    "MP14 - quietanza erario",
    "MP15 - giroconto su conti di contabilità speciale",
    "MP16 - domiciliazione bancaria",
    "MP17 - domiciliazione postale",
    "MP18 - bollettino di c/c postale",
    "MP19 - SEPA Direct Debit",
    "MP20 - SEPA Direct Debit CORE",
    "MP21 - SEPA Direct Debit B2B",
};

// The saved texts of one kind: the menu, the memo it fills and the prompt's caption.
struct TTipoTesto {
    // The value stored in IdTipologia, which lets one table hold both kinds of text.
    const char* tipo;
    // Pointers to members, so the static table can be applied to whichever form is running.
    QMenu* F::*menu;
    TMemo* F::*memo;
    const char* salva;
    const char* titolo;
};
// The order matters: SalvaCommento takes entry 0 for "CM" and entry 1 for any other kind.
const TTipoTesto kTipiTesto[] = {
    {"CM", &F::PopupCommenti, &F::EditS_Commenti, "Salva note/commenti", "Salva commenti/note"},
    {"PM", &F::PopupPagamenti, &F::EditS_ModalitaPagamento, "Salva modalità pagamento",
     "Salva modalità di pagamento"},
};

// The click handlers hold f by reference, so the form must outlive the controls built from these
// rows.
std::vector<TComponentRow> Righe(F& f) {
    std::vector<TComponentRow> r;
    // The data scroll when the screen leaves the page less than their height.
    r.push_back({.name = "ScrollDati", .make = &CreaControllo<QScrollArea>, .stretch = 1});
    r.push_back({.name = "PnlDati",
                 .make = &CreaControllo<TPanel>,
                 .parent = "ScrollDati",
                 .layout = TLayout::Column});
    for (const char* p : {"PnlDocumento", "PnlContributi", "PnlRitenute", "PnlPagamento"})
        r.push_back({.name = p,
                     .make = &CreaControllo<TGroupBox>,
                     .parent = "PnlDati",
                     .layout = TLayout::Column});
    r.push_back({.name = "PnlTesti",
                 .make = &CreaControllo<TPanel>,
                 .parent = "PnlDati",
                 .layout = TLayout::Column,
                 .stretch = 1});
    AggiungiCampi(r, kCampi);
    r.push_back({.name = "PnlMenuTesti",
                 .make = &CreaControllo<TPanel>,
                 .parent = "PnlTesti",
                 .layout = TLayout::Row});
    // This button and the next have no handler: the constructor gives each a menu, which opens on
    // the click.
    r.push_back({.name = "BtnModalitaPagamento",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlMenuTesti",
                 .caption = "Modalità di pagamento",
                 .picture = "BtnDettaglioLista"});
    r.push_back({.name = "BtnCommenti",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlMenuTesti",
                 .caption = "Commenti",
                 .picture = "BtnDettaglioLista"});
    r.push_back({.make = nullptr, .parent = "PnlMenuTesti"});
    AggiungiRigaInformazioni(r);
    AggiungiRigaPulsanti(r);
    r.push_back({.make = nullptr, .parent = "PnlPulsanti"});
    r.push_back(PulsanteRiga("BtnIndietro", "Indietro", [&f] { f.BtnIndietroClick(); }));
    r.push_back(PulsanteRiga("BtnAvanti", "Avanti", [&f] { f.BtnAvantiClick(); }));
    return r;
}

// Looks for the pair of name and kind, since the same name may be used once for a comment and once
// for a payment text. On success the found row stays current, and callers read, edit or delete
// that row; on failure the table is left past its end.
bool TrovaTesto(TDataSet& t, std::string_view nome, std::string_view tipo) {
    if (!t.Active()) t.Open();
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName("IdCommento")->AsString() == nome &&
            t.FieldByName("IdTipologia")->AsString() == tipo)
            return true;
    return false;
}

}  // namespace

// Creates the controls, then the fixed lists and menus. The contribution list and the saved texts
// come from tables and are filled in FormShow.
TFormInserimentoIVA::TFormInserimentoIVA(TContestoWizard& contesto, QWidget* owner)
    : TPaginaWizard(contesto, owner) {
    setObjectName("FormInserimentoIVA");
    setWindowTitle(Q("Passo 2: Informazioni generali"));
    BuildComponents(*this, Righe(*this), TLayout::Column);
// The member's name doubles as the text to look up, so it must be spelled as in kCampi.
#define ZV_CAMPO(T, n) n = TrovaControllo<T>(*this, #n)
    ZV_CAMPO(TRxSpinEdit, EditS_Numero);
    ZV_CAMPO(TEdit, EditS_Modificatore);
    ZV_CAMPO(TDateEdit, EditS_Data);
    ZV_CAMPO(TComboBox, EditIdContributo);
    ZV_CAMPO(TCheckBox, CheckContributoPredefinito);
    ZV_CAMPO(TRxCalcEdit, EditS_Aliquota);
    ZV_CAMPO(TComboBox, EditS_Dicitura);
    ZV_CAMPO(TCheckBox, EditB_RitenutaSuContributi);
    ZV_CAMPO(TCheckBox, EditB_IvaSuContributi);
    ZV_CAMPO(TCheckBox, EditB_ContributiCorpoFattura);
    ZV_CAMPO(TCheckBox, EditB_RitenutaEnasarcoSuContributi);
    ZV_CAMPO(TComboBox, EditKS_TipoCassa);
    ZV_CAMPO(TRxCalcEdit, EditS_Ritenuta);
    ZV_CAMPO(TRxCalcEdit, EditS_RitenutaSul);
    ZV_CAMPO(TRxCalcEdit, EditS_RitenutaEnasarco);
    ZV_CAMPO(TRxCalcEdit, EditS_RitenutaEnasarcoSul);
    ZV_CAMPO(TComboBox, EditKS_TipoRitenuta);
    ZV_CAMPO(TComboBox, EditS_CausalePagamento);
    ZV_CAMPO(TComboBox, EditKS_Modalita);
    ZV_CAMPO(TMemo, EditS_ModalitaPagamento);
    ZV_CAMPO(TMemo, EditS_Commenti);
    ZV_CAMPO(TCheckBox, EditB_CorreggiScorporo);
    ZV_CAMPO(TComboBox, EditKS_CodiceModalitaPagamento);
    ZV_CAMPO(TComboBox, EditKS_CodiceCondizioniPagamento);
    ZV_CAMPO(TDateEdit, EditS_DataScadenza);
    ZV_CAMPO(TCheckBox, EditB_Pagato);
    ZV_CAMPO(TDateEdit, EditS_DataPagamento);
    ZV_CAMPO(TBitBtn, BtnAvanti);
    ZV_CAMPO(TBitBtn, BtnIndietro);
    ZV_CAMPO(TBitBtn, BtnCommenti);
    ZV_CAMPO(TBitBtn, BtnModalitaPagamento);
    ZV_CAMPO(TLabel, LabelInfo);
#undef ZV_CAMPO
    // Hides the panel named after the field and not just its check box. The user cannot change the
    // value, so the code keeps it ticked: here, after each load and again before posting.
    TrovaControllo<QWidget>(*this, "PnlEditB_ContributiCorpoFattura")->hide();
    EditB_ContributiCorpoFattura->setChecked(true);
    LabelInfo->setWordWrap(true);
    EditS_Numero->setDecimals(0);
    // Zero is allowed in the box and is treated as no number; ControllaNumero replaces it with the
    // proposal.
    EditS_Numero->setRange(0, 999999999);
    // Editable, so the three entries are suggestions and other wording can be typed.
    EditS_Dicitura->setEditable(true);
    EditS_Dicitura->addItems(
        {Q("Nessun contributo"), Q("Contributo INPS"), Q("Enasarco Carico Agente")});
    AggiungiVoci(*EditKS_TipoCassa, VociTipoCassa());
    AggiungiVoci(*EditKS_TipoRitenuta, VociTipoRitenuta());
    AggiungiVoci(*EditS_CausalePagamento, VociCausalePagamento());
    EditKS_Modalita->addItems({"", Q("SP - Split Payment")});
    for (const char* c : kModalitaPagamento) EditKS_CodiceModalitaPagamento->addItem(Q(c));
    EditKS_CodiceCondizioniPagamento->addItems(
        {"", Q("TP01 - Pagamento a rate"), Q("TP02 - Pagamento completo"), Q("TP03 - Anticipo ")});
    for (QComboBox* c : {EditKS_TipoCassa, EditKS_TipoRitenuta})
        SetComboDropDownWidth(c, 260, false);
    BtnAvanti->setDefault(true);

    PopupCommenti = new QMenu(this);
    PopupCommenti->setObjectName("PopupCommenti");
    PopupPagamenti = new QMenu(this);
    PopupPagamenti->setObjectName("PopupPagamenti");
    BtnCommenti->setMenu(PopupCommenti);
    BtnModalitaPagamento->setMenu(PopupPagamenti);

    // editingFinished comes on Enter or when the field is left, so a half-typed date is not
    // judged. The handler looks only at EditS_Data; for the other two dates it normally finds the
    // year unchanged and returns.
    for (TDateEdit* d : {EditS_Data, EditS_DataScadenza, EditS_DataPagamento})
        connect(d, &QLineEdit::editingFinished, this, [this] { EditS_DataChange(); });
    connect(EditIdContributo, &QComboBox::currentIndexChanged, this,
            [this] { EditIdContributoChange(); });
    SetMaxLengthFromFields(ctx_.dc.TabellaClienteInFattura, this);
    // Only the height scrolls: the page is never narrower than its fields.
    auto* scorri = TrovaControllo<QScrollArea>(*this, "ScrollDati");
    scorri->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width of the content plus the vertical bar and both frame edges: 600 for the fields, 16
    // for the bar and a frame of 1 make 618. Without the bar's share it would cover the right end
    // of the fields, and there is no horizontal bar to reach them.
    scorri->setMinimumWidth(TrovaControllo<QWidget>(*this, "PnlDati")->minimumSizeHint().width() +
                            scorri->verticalScrollBar()->sizeHint().width() +
                            2 * scorri->frameWidth());
    resize(720, 640);
    InstallaAiuti();
}

// Fills the contribution list, loads the header row and picks the starting values for the kind of
// document. It relies on the header row being current.
void TFormInserimentoIVA::FormShow() {
    ChiediChiusura = true;
    caricando_ = true;
    {
        // Qt selects the first item added to an empty list. Without the block that would run
        // EditIdContributoChange and copy a contribution nobody chose into the form.
        const QSignalBlocker blocca(EditIdContributo);
        EditIdContributo->clear();
        TvekMemTable& c = ctx_.dc.TabellaContributi;
        if (c.Active())
            for (c.First(); !c.Eof(); c.Next())
                EditIdContributo->addItem(Q(c.FieldByName("DescContributo")->AsString()));
        EditIdContributo->setCurrentIndex(-1);
    }
    TvekMemTable& testata = ctx_.dc.TabellaClienteInFattura;
    // A converted document keeps the loaded data but takes today's date and a new number. The date
    // goes in first because ProponiNumero reads the year from it.
    if (ctx_.stato.Conversione) {
        CaricaCampi();
        EditS_Data->setText(Q(DateToStr(Date())));
        ProponiNumero();
    } else if (testata.FieldByName("Data")->IsNull() ||
               testata.FieldByName("Data")->AsDateTime() == 0) {
        CaricaCampi();
        CampiNuovaFattura();
    } else {
        CaricaCampi();
    }
    // A document made from a model may carry a date and so skip the branches that propose a
    // number; it gets one here for the year of that date.
    if (ctx_.stato.DaModello) ProponiNumero();
    // An empty payment text is taken from the header row, except when modifying a document, where
    // a text left empty stays empty.
    if (Trim(S(EditS_ModalitaPagamento->toPlainText())).empty() && !ctx_.stato.Modifica)
        EditS_ModalitaPagamento->setPlainText(
            Q(testata.FieldByName("ModalitaPagamento")->AsString()));
    AggiornaMenuCommenti();
    caricando_ = false;
}

void TFormInserimentoIVA::CaricaCampi() {
    RecordToFormAll(ctx_.dc.TabellaClienteInFattura, this);
    // Must follow the load, which may have unticked the hidden box.
    EditB_ContributiCorpoFattura->setChecked(true);
}

void TFormInserimentoIVA::CampiNuovaFattura() {
    EditS_Data->setText(Q(DateToStr(Date())));
    ProponiNumero();
    EditB_CorreggiScorporo->setChecked(ImpostazioniGlobali().CorreggiScorporo);
    // The default is stored as the contribution's description and not as a position, so reordering
    // the table does not change it.
    const std::string predefinito =
        LeggiImpostazioneTesto("Predefiniti", "ContributoPredefinito", "");
    if (!predefinito.empty()) {
        const int i = EditIdContributo->findText(Q(predefinito));
        // A default that is no longer in the table gives -1, and the page then starts with no
        // contribution selected.
        if (i >= 0) {
            // The fields are filled by the direct call below; with signals on, the index change
            // would fill them a first time.
            const QSignalBlocker blocca(EditIdContributo);
            EditIdContributo->setCurrentIndex(i);
            ImpostaPerContributo();
        }
    }
}

TDateTime TFormInserimentoIVA::DataMostrata() const {
    TDateTime d = 0;
    // Text that is not a date gives 0, so callers need no error handling of their own.
    return TryStrToDate(S(EditS_Data->text()), d) ? d : 0;
}

int TFormInserimentoIVA::NumeroMostrato() const {
    return static_cast<int>(EditS_Numero->value());
}

// Puts into the box the next number for the year shown, or the document's own number when
// modifying. The year and the number are remembered: EditS_DataChange uses the first to see
// whether a new proposal is due, ControllaNumero the second to replace a missing number.
void TFormInserimentoIVA::ProponiNumero() {
    const int anno = AnnoDi(DataMostrata());
    int numero = ctx_.archivio.ProssimoNumero(anno);
    if (ctx_.stato.Modifica)
        numero = ctx_.dc.TabellaClienteInFattura.FieldByName("Numero")->AsInteger();
    annoProposta_ = anno;
    numeroProposto_ = numero;
    EditS_Numero->setValue(numero);
}

void TFormInserimentoIVA::EditS_DataChange() {
    const int anno = AnnoDi(DataMostrata());
    TvekMemTable& testata = ctx_.dc.TabellaClienteInFattura;
    if (ctx_.stato.Modifica) {
        const TDateTime originale = testata.FieldByName("Data")->AsDateTime();
        const int annoOriginale = AnnoDi(originale);
        // A document being modified must stay in its year. With an original date in 2023 and 2024
        // typed, the message appears and the 2023 date returns.
        if (anno != annoOriginale) {
            ShowErrorBox("L'anno di riferimento della fattura è " + IntToStr(annoOriginale) +
                         ".\nNon è possibile cambiare l'anno di riferimento di una fattura "
                         "caricata.");
            EditS_Data->setText(Q(DateToStr(originale)));
        }
    }
    // Within the same year a number typed by the user is kept: moving from May to June 2024
    // changes nothing, moving to 2025 brings a new proposal. After a refused year, anno still
    // holds the typed one, so the proposal normally runs again and puts the document's own number
    // back.
    if (anno == annoProposta_) return;
    ProponiNumero();
}

void TFormInserimentoIVA::EditIdContributoChange() {
    // The text is empty when nothing is selected, so clearing the selection leaves the fields as
    // they are and shows no error.
    if (EditIdContributo->currentText().isEmpty()) return;
    if (!SelezionaContributo(S(EditIdContributo->currentText()))) {
        MsgError("MsgErr.CantFindContrib",
                 "Non è stato possibile individuare il contributo o il carico indicato. La "
                 "tabella 'Contributi' potrebbe essere corrotta.");
        return;
    }
    ImpostaPerContributo();
}

// Besides answering, it makes the found row current, which ImpostaPerContributo needs for its
// copy. A closed table counts as not found.
bool TFormInserimentoIVA::SelezionaContributo(std::string_view descrizione) {
    TvekMemTable& c = ctx_.dc.TabellaContributi;
    return c.Active() && c.Locate("DescContributo", Variant(std::string(descrizione)), 0);
}

void TFormInserimentoIVA::ImpostaPerContributo() {
    // Repeats the search because CampiNuovaFattura calls this method directly, without the check
    // and message of EditIdContributoChange.
    if (!SelezionaContributo(S(EditIdContributo->currentText()))) return;
    RecordToFormAll(ctx_.dc.TabellaContributi, this);
}

void TFormInserimentoIVA::SalvaContributoPredefinito() {
    // Leaving the box unticked keeps the default already stored. Ticking it with nothing selected
    // stores an empty text, which CampiNuovaFattura reads as no default.
    if (CheckContributoPredefinito->isChecked())
        ScriviImpostazioneTesto("Predefiniti", "ContributoPredefinito",
                                S(EditIdContributo->currentText()));
}

// Completes the number if needed and decides whether the document may use it: false keeps the user
// on this page. The chronology check comes first, then the search for a document with the same
// number.
bool TFormInserimentoIVA::ControllaNumero() {
    // The text is tested as well as the value, because an emptied box can still report its last
    // number.
    if (NumeroMostrato() == 0 || EditS_Numero->text().trimmed().isEmpty()) {
        if (numeroProposto_ == 0) ProponiNumero();
        EditS_Numero->setValue(numeroProposto_);
    }
    const int numero = NumeroMostrato();
    const std::string modificatore = S(EditS_Modificatore->text());
    if (!ctx_.archivio.VerificaCronologia(numero, modificatore, DataMostrata())) return false;
    if (ctx_.stato.Modifica) {
        TvekMemTable& vecchio = ctx_.dc.TabellaVecchioClienteInFattura;
        if (vecchio.Active() && !vecchio.IsEmpty()) {
            vecchio.First();
            // Number and modifier are those the document had before, so a match in the archive
            // would be the document itself; no overwrite question is asked.
            if (vecchio.FieldByName("Numero")->AsInteger() == numero &&
                vecchio.FieldByName("Modificatore")->AsString() == modificatore)
                return true;
        }
    }
    // The number is taken, so going on means overwriting: an answer other than Yes returns false.
    if (ctx_.archivio.TrovaDocumento(numero, modificatore))
        return ShowMessageBox(
                   "Una fattura con la stessa numerazione è già stata compilata. La "
                   "fattura sovrascriverà la fattura precedente. Continuare?",
                   "Attenzione!", MB_YESNO | MB_ICONWARNING) == IDYES;
    return true;
}

void TFormInserimentoIVA::BtnAvantiClick() {
    EditB_ContributiCorpoFattura->setChecked(true);
    if (!ControllaNumero()) return;
    // Done after the number is accepted, so a refused number leaves the stored default unchanged.
    SalvaContributoPredefinito();
    // A header the row refuses would be lost on the next pages: the page stays.
    if (!EditAndPost(ctx_.dc.TabellaClienteInFattura, this, LabelInfo)) return;
    // The next page comes from a function held in the context; when none is set, Avanza receives
    // nullptr.
    Avanza(ctx_.creaArticoli ? ctx_.creaArticoli(ctx_) : nullptr);
}

// Goes back without checking the number or posting the form, unlike BtnAvantiClick.
void TFormInserimentoIVA::BtnIndietroClick() {
    Avanza(InserimentoCliente::Create(ctx_));
}

// Rebuilds both menus from the table, so it must run after each change to the saved texts;
// SalvaCommento and EliminaCommento end with it.
void TFormInserimentoIVA::AggiornaMenuCommenti() {
    for (const TTipoTesto& k : kTipiTesto) {
        QMenu* menu = this->*k.menu;
        menu->clear();
        const std::string tipo = k.tipo;
        TvekMemTable& t = ctx_.dc.TabellaCommenti;
        if (t.Active())
            for (t.First(); !t.Eof(); t.Next()) {
                if (t.FieldByName("IdTipologia")->AsString() != tipo) continue;
                const std::string nome = t.FieldByName("IdCommento")->AsString();
                QMenu* voce = new QMenu(Q(nome), menu);
                voce->setObjectName(Q("PopupTesto_" + tipo + "_" + nome));
                // The actions capture name and kind by value and not the table row, whose position
                // changes with each later search. The text is looked up again when the action is
                // used.
                voce->addAction(Q("Carica"), this,
                                [this, nome, tipo] { LeggiCommento(nome, tipo); });
                voce->addAction(Q("Elimina"), this,
                                [this, nome, tipo] { EliminaCommento(nome, tipo); });
                // Each saved text goes on top, so they show in reverse table order.
                QAction* primo = menu->actions().isEmpty() ? nullptr : menu->actions().first();
                menu->insertMenu(primo, voce);
            }
        menu->addSeparator();
        // Only the comments menu gets the customer's entries; the numbers passed are 0 to load, 1
        // to save and 2 to delete.
        if (tipo == "CM") {
            QMenu* cliente = menu->addMenu(Q("Commenti cliente"));
            cliente->addAction(Q("Carica"), this, [this] { CommentoCliente(0); });
            cliente->addAction(Q("Salva"), this, [this] { CommentoCliente(1); });
            cliente->addAction(Q("Elimina"), this, [this] { CommentoCliente(2); });
            menu->addSeparator();
        }
        menu->addAction(Q(k.salva), this, [this, tipo] { SalvaCommento(tipo); });
    }
}

// Stores the memo of the given kind under a name of at most 32 characters. An empty name ends the
// call with nothing written.
void TFormInserimentoIVA::SalvaCommento(std::string_view tipo) {
    const TTipoTesto& k = tipo == "CM" ? kTipiTesto[0] : kTipiTesto[1];
    TFormStandardPrompt* prompt = StandardPrompt::Create();
    if (prompt == nullptr) return;
    const std::string nome = prompt->PromptMaxLength(k.titolo, "Descrizione", 32);
    if (nome.empty()) return;
    TvekMemTable& t = ctx_.dc.TabellaCommenti;
    if (TrovaTesto(t, nome, tipo)) {
        if (ShowMessageBox("Descrizione già presente. Sovrascrivere?", "Inserimento duplicato",
                           MB_YESNO | MB_ICONERROR) != IDYES)
            return;
        // TrovaTesto left the existing row current, so the edit replaces that text; otherwise a
        // new row is added. Nothing that moves the table may come between the search and this
        // point.
        t.Edit();
    } else {
        t.Append();
    }
    t.FieldByName("IdCommento")->SetAsString(nome);
    t.FieldByName("IdTipologia")->SetAsString(std::string(tipo));
    t.FieldByName("Commento")->SetAsString(S((this->*k.memo)->toPlainText()));
    t.Post();
    ctx_.dc.SalvaTabellaAuto(&t, "Data", "Commenti", 1);
    AggiornaMenuCommenti();
}

void TFormInserimentoIVA::LeggiCommento(std::string_view nome, std::string_view tipo) {
    TvekMemTable& t = ctx_.dc.TabellaCommenti;
    // A text deleted meanwhile leaves the memo as it is.
    if (!TrovaTesto(t, nome, tipo)) return;
    // Loading replaces the whole memo; what was typed there is not kept.
    TMemo* memo = tipo == "CM" ? EditS_Commenti : EditS_ModalitaPagamento;
    memo->setPlainText(Q(t.FieldByName("Commento")->AsString()));
}

void TFormInserimentoIVA::EliminaCommento(std::string_view nome, std::string_view tipo) {
    TvekMemTable& t = ctx_.dc.TabellaCommenti;
    if (!TrovaTesto(t, nome, tipo)) return;
    if (MsgQuestionTitled("MsgQst.DeleteComment", "Eliminare la voce indicata?",
                          "Conferma eliminazione") != IDYES)
        return;
    // Removes the row that TrovaTesto made current, so the search must come first. The table is
    // then saved and the menus rebuilt, or the deleted text would still be offered.
    t.Delete();
    ctx_.dc.SalvaTabellaAuto(&t, "Data", "Commenti", 1);
    AggiornaMenuCommenti();
}

void TFormInserimentoIVA::CommentoCliente(int azione) {
    TvekMemTable& clienti = ctx_.dc.TabellaClienti;
    // Uses the name in the header row, which the previous page posted. If the registry has no such
    // customer, all three actions do nothing.
    const std::string nome =
        ctx_.dc.TabellaClienteInFattura.FieldByName("Denominazione")->AsString();
    if (!clienti.Active() || !clienti.Locate("Denominazione", Variant(nome), 0)) return;
    if (azione == 0) {
        EditS_Commenti->setPlainText(Q(clienti.FieldByName("Commenti")->AsString()));
        return;
    }
    clienti.Edit();
    // Action 1 stores the memo's text; deleting stores an empty text in the customer's row and
    // leaves the memo as it is.
    clienti.FieldByName("Commenti")
        ->SetAsString(azione == 1 ? S(EditS_Commenti->toPlainText()) : std::string());
    clienti.Post();
    // Saved at once, so the customer's comment is not lost when the composition is abandoned.
    ctx_.dc.SalvaTabellaAuto(&clienti, "Data", "Clienti", 1);
}

TFormInserimentoIVA* InserimentoIVA::Create(TContestoWizard& contesto) {
    return SafeCreateForm<TFormInserimentoIVA>(contesto);
}
