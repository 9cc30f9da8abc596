/*
 * Shows the transport data of the document being written and stores them in the header row it
 * shares with the rest of the wizard. FormShow fills the presets list and copies the header row
 * into the controls; a preset can then overwrite part of them, and confirming writes the controls
 * back and ends the dialog with mrOk. The other ways out pass through FormCloseQuery, which may
 * ask questions, change the document type and choose the modal result. ChiediChiusura decides
 * whether that query asks at all, and mostrata_ tells showEvent that the page has been loaded.
 */
#include "documents/wizard/InserimentoAccompagnatoria.h"

#include <QAbstractButton>
#include <QCloseEvent>

#include "Support/Binding.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/EtichetteStato.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "Support/Suggerimenti.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/wizard/PaginaWizard.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiRequests.h"

namespace {

using F = TFormInserimentoAccompagnatoria;

const TCampoPagina kCampi[] = {
    {"EditS_NumeroColli", &CreaControllo<TRxSpinEdit>, "GrpMerce", "Numero colli"},
    {"EditS_Peso", &CreaControllo<TEdit>, "GrpMerce", "Peso"},
    {"EditS_AspettoEsteriore", &CreaControllo<TMemo>, "GrpMerce", "Aspetto esteriore dei beni"},
    {"EditS_CausaleTrasporto", &CreaControllo<TEdit>, "GrpMerce", "Causale traporto"},
    {"EditS_Vettore", &CreaControllo<TEdit>, "GrpTrasporto", "Vettore"},
    {"EditS_AnagraficaVettore", &CreaControllo<TEdit>, "GrpTrasporto", "Anagrafica vettore"},
    {"EditS_CuratoreTrasporto", &CreaControllo<TComboBox>, "GrpTrasporto", "Trasporto a cura del"},
    {"EditS_DataTrasporto", &CreaControllo<TDateEdit>, "GrpTrasporto", "Data trasporto"},
    {"EditS_OraTrasporto", &CreaControllo<TEdit>, "GrpTrasporto", "Ora trasporto"},
    {"EditS_DataRitiro", &CreaControllo<TDateEdit>, "GrpTrasporto", "Data ritiro"},
    {"EditS_OraRitiro", &CreaControllo<TEdit>, "GrpTrasporto", "Ora ritiro"},
};

// The fields of the presets table that fill the page.
const char* const kCampiPredefiniti[] = {
    "Vettore", "CausaleTrasporto", "AspettoEsteriore", "CuratoreTrasporto", "NumeroColli",
    "Peso",    "UnitaPeso"};

// The rows name their parent by text, and a panel stands before the controls placed in it. The
// handlers keep a reference to the form, so they must not outlive it.
std::vector<TComponentRow> Righe(F& f) {
    std::vector<TComponentRow> r;
    // The page's caption heads it; the title bar carries its own text.
    r.push_back({.name = "LblTitolo",
                 .make = &CreaControllo<TLabel>,
                 .caption = "Passo 4: Dati trasporto"});
    r.push_back({.name = "PnlPredefiniti", .make = &CreaControllo<TPanel>, .layout = TLayout::Row});
    r.push_back({.name = "LblPredefiniti",
                 .make = &CreaControllo<TLabel>,
                 .parent = "PnlPredefiniti",
                 .caption = "Predefiniti"});
    r.push_back({.name = "Edit_Predefiniti",
                 .make = &CreaControllo<TComboBox>,
                 .parent = "PnlPredefiniti",
                 .handler = [&f] { f.Edit_PredefinitiChange(); },
                 .stretch = 1});
    r.push_back({.name = "BtnDatiTrasporto",
                 .make = &CreaControllo<TBitBtn>,
                 .parent = "PnlPredefiniti",
                 .caption = "...",
                 .hint = "Dati di trasporto predefiniti",
                 .handler = [&f] { f.BtnDatiTrasportoClick(); }});
    r.push_back({.name = "PnlDati", .make = &CreaControllo<TPanel>, .layout = TLayout::Row});
    r.push_back({.name = "GrpMerce",
                 .make = &CreaControllo<TGroupBox>,
                 .parent = "PnlDati",
                 .caption = "Merce",
                 .layout = TLayout::Column,
                 .stretch = 1});
    r.push_back({.name = "GrpTrasporto",
                 .make = &CreaControllo<TGroupBox>,
                 .parent = "PnlDati",
                 .caption = "Trasporto",
                 .layout = TLayout::Column,
                 .stretch = 1});
    // PnlEditS_Peso, the parent of the unit below, has no row of its own: it comes with the weight
    // field added here, so this call has to stay before that one.
    AggiungiCampi(r, kCampi);
    // The weight unit stands beside the weight.
    r.push_back(
        {.name = "EditS_UnitaPeso", .make = &CreaControllo<TComboBox>, .parent = "PnlEditS_Peso"});
    r.push_back({.make = nullptr});
    AggiungiRigaInformazioni(r);
    AggiungiRigaPulsanti(r);
    r.push_back({.make = nullptr, .parent = "PnlPulsanti"});
    r.push_back(PulsanteRiga("BtnConferma", "Conferma", [&f] { f.BtnConfermaClick(); }));
    r.push_back(PulsanteRiga("BtnAnnulla", "Annulla", [&f] { f.BtnAnnullaClick(); }));
    return r;
}

}  // namespace

TFormInserimentoAccompagnatoria::TFormInserimentoAccompagnatoria(TDC& dc, QWidget* owner)
    : TModalForm(owner), dc_(dc) {
    setObjectName("FormInserimentoAccompagnatoria");
    setWindowTitle(Q(" Dati relativi il trasporto"));
    BuildComponents(*this, Righe(*this), TLayout::Column);
// The macro uses the member's own name as the name of the control to find, so a member and its row
// above must be renamed together.
#define ZV_CAMPO(T, n) n = TrovaControllo<T>(*this, #n)
    ZV_CAMPO(TRxSpinEdit, EditS_NumeroColli);
    ZV_CAMPO(TEdit, EditS_Peso);
    ZV_CAMPO(TComboBox, EditS_UnitaPeso);
    ZV_CAMPO(TMemo, EditS_AspettoEsteriore);
    ZV_CAMPO(TEdit, EditS_Vettore);
    ZV_CAMPO(TEdit, EditS_AnagraficaVettore);
    ZV_CAMPO(TComboBox, EditS_CuratoreTrasporto);
    ZV_CAMPO(TEdit, EditS_CausaleTrasporto);
    ZV_CAMPO(TDateEdit, EditS_DataTrasporto);
    ZV_CAMPO(TEdit, EditS_OraTrasporto);
    ZV_CAMPO(TDateEdit, EditS_DataRitiro);
    ZV_CAMPO(TEdit, EditS_OraRitiro);
    ZV_CAMPO(TComboBox, Edit_Predefiniti);
    ZV_CAMPO(TBitBtn, BtnDatiTrasporto);
    ZV_CAMPO(TBitBtn, BtnConferma);
    ZV_CAMPO(TBitBtn, BtnAnnulla);
    ZV_CAMPO(TLabel, LabelInfo);
    ZV_CAMPO(TSpeedButton, BtnEspandiHelper);
    ZV_CAMPO(TSpeedButton, BtnFastHint);
#undef ZV_CAMPO
    auto* titolo = TrovaControllo<TLabel>(*this, "LblTitolo");
    QFont grassetto = titolo->font();
    grassetto.setBold(true);
    titolo->setFont(grassetto);
    LabelInfo->setWordWrap(true);
    EditS_NumeroColli->setDecimals(0);
    EditS_NumeroColli->setMaximum(999999);
    // The units and, below, the parties in charge of transport are suggestions: an editable list
    // also takes a text that is not among its entries.
    EditS_UnitaPeso->setEditable(true);
    EditS_UnitaPeso->addItems({Q("Kg."), Q("ht."), Q("g."), Q("q.")});
    EditS_CuratoreTrasporto->setEditable(true);
    EditS_CuratoreTrasporto->addItems({Q("Mittente"), Q("Destinatario"), Q("Vettore"),
                                       Q("Porto franco"), Q("Porto assegnato"),
                                       Q("Franco addebito fattura")});
    EditS_AspettoEsteriore->setMaximumHeight(70);
    BtnDatiTrasporto->setFixedWidth(32);
    BtnConferma->setDefault(true);
    SetMaxLengthFromFields(dc_.TabellaClienteInFattura, this);
    resize(640, 420);
    // Made anew for every attempt to finish a document: the placement carries its size over.
    FormPlacement = InstallaAiutiPagina(*this, LabelInfo);
    connect(BtnEspandiHelper, &QAbstractButton::clicked, this, [this] { BtnEspandiHelperClick(); });
    connect(BtnFastHint, &QAbstractButton::clicked, this, [this] { BtnFastHintClick(); });
}

void TFormInserimentoAccompagnatoria::BtnEspandiHelperClick() {
    ::BtnEspandiHelperClick(LabelInfo, BtnEspandiHelper, false);
}

void TFormInserimentoAccompagnatoria::BtnFastHintClick() {
    ::BtnFastHintClick(this, BtnFastHint);
}

// Loads the page at the first show, unless the caller has already run FormShow as the item page
// does. Later shows keep what was typed and just put the focus back on the first field.
void TFormInserimentoAccompagnatoria::showEvent(QShowEvent* event) {
    TModalForm::showEvent(event);
    if (!mostrata_) FormShow();
    FuocoSulPrimoCampo(*this);
}

void TFormInserimentoAccompagnatoria::CaricaPredefiniti() {
    // The first entry added to an empty combo box becomes current by itself. Without the blocker
    // that could run Edit_PredefinitiChange and fill the page with a preset nobody chose.
    const QSignalBlocker blocca(Edit_Predefiniti);
    Edit_Predefiniti->clear();
    TvekMemTable& t = dc_.TabellaTrasporto;
    if (!t.Active()) return;
    for (t.First(); !t.Eof(); t.Next())
        Edit_Predefiniti->addItem(Q(t.FieldByName("Identificativo")->AsString()));
    // With no entry current, picking the first preset is a change like any other.
    Edit_Predefiniti->setCurrentIndex(-1);
}

void TFormInserimentoAccompagnatoria::FormShow() {
    mostrata_ = true;
    CaricaPredefiniti();
    TvekMemTable& testata = dc_.TabellaClienteInFattura;
    testata.First();
    RecordToFormAll(testata, this);
    // An unset package count or weight shows as empty, not as 0.
    if (testata.FieldByName("Peso")->IsNull()) EditS_Peso->clear();
    // Entry 0 is "Kg.", the unit given to a document that has none.
    if (EditS_UnitaPeso->currentText().isEmpty()) EditS_UnitaPeso->setCurrentIndex(0);
    ChiediChiusura = true;
}

// Copies the preset's fields into the controls of the same name: "Vettore" goes to EditS_Vettore.
// Dates, times and the carrier's details are not among them and keep what the page shows. An empty
// choice, a closed table or a preset that is not found leaves the page as it is.
void TFormInserimentoAccompagnatoria::Edit_PredefinitiChange() {
    const std::string scelto = S(Edit_Predefiniti->currentText());
    TvekMemTable& t = dc_.TabellaTrasporto;
    if (scelto.empty() || !t.Active() || !t.Locate("Identificativo", Variant(scelto), 0)) return;
    for (const char* campo : kCampiPredefiniti)
        if (QObject* c = findChild<QObject*>(Q(std::string("EditS_") + campo))) RecordToForm(t, c);
    // Zero or less in a preset means no value: a count of -1 shows as 0, a weight of -1 as an
    // empty field.
    if (t.FieldByName("NumeroColli")->AsInteger() <= 0) EditS_NumeroColli->setValue(0);
    if (t.FieldByName("Peso")->AsFloat() <= 0) EditS_Peso->clear();
}

void TFormInserimentoAccompagnatoria::BtnDatiTrasportoClick() {
    if (!ApriRegistroTrasporti) return;
    ApriRegistroTrasporti();
    // The presets may have changed while the registry was open, so the list is read again.
    CaricaPredefiniti();
}

// Writes the page into the header row as a single edit. If FormToRecord reports a field, Cancel
// drops the whole edit and the dialog stays open with the row as it was.
void TFormInserimentoAccompagnatoria::BtnConfermaClick() {
    TvekMemTable& testata = dc_.TabellaClienteInFattura;
    testata.First();
    testata.Edit();
    if (!FormToRecord(testata, this, LabelInfo).empty()) {
        testata.Cancel();
        return;
    }
    // A package count of 0 is no count.
    if (testata.FieldByName("NumeroColli")->AsInteger() == 0)
        testata.FieldByName("NumeroColli")->Clear();
    testata.Post();
    // Lowered before done(), so that a close event raised while the dialog ends finds nothing to
    // ask.
    ChiediChiusura = false;
    done(mrOk);
}

void TFormInserimentoAccompagnatoria::BtnAnnullaClick() {
    // Goes through closeEvent, so this button asks the same questions as the close box.
    close();
}

// Cancel keeps the page open, No closes it with mrCancel so that the item page stops finishing the
// document, and Yes goes on to the checks on the type. Once it has agreed to close, ChiediChiusura
// is down: a second call made during the same close returns at once and keeps the result already
// set.
bool TFormInserimentoAccompagnatoria::FormCloseQuery() {
    if (!ChiediChiusura) return true;
    const int risposta =
        MsgBox("MsgQst.CloseAsNormalDoc",
               "Si desidera chiudere la fattura come se fosse una normale fattura (non "
               "accompagnatoria)?",
               "Chiudere fattura come non accompagnatoria?", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (risposta == IDCANCEL) return false;
    if (risposta == IDNO) {
        ChiediChiusura = false;
        setResult(mrCancel);
        return true;
    }
    TvekMemTable& testata = dc_.TabellaClienteInFattura;
    testata.First();
    const std::string tipo = UpperCase(testata.FieldByName("Tipologia")->AsString());
    if (tipo == "DT") {
        MsgErrorTitled("MsgErr.TransportDataRequired",
                       "Un documento di trasporto non può essere concluso senza i dati del "
                       "trasporto.",
                       "Dati trasporto obbligatori");
        return false;
    }
    // The row is examined, not the controls: data typed here but not confirmed do not count. No
    // keeps the type "AC" and still closes with mrOk, while Yes turns it into "FT".
    if (tipo == "AC" && !HaDatiTrasporto(testata)) {
        const int comeFattura = MsgBox(
            "MsgQst.SaveAsInvoice",
            "Il documento non ha dati di trasporto. Salvarlo come Fattura (stesso archivio e "
            "stessa numerazione)?",
            "Salvare come fattura?", MB_YESNOCANCEL | MB_ICONQUESTION);
        if (comeFattura == IDCANCEL) return false;
        if (comeFattura == IDYES) {
            testata.Edit();
            testata.FieldByName("Tipologia")->SetAsString("FT");
            testata.Post();
        }
    }
    ChiediChiusura = false;
    setResult(mrOk);
    return true;
}

// An accepted event closes the dialog with the result FormCloseQuery has set; an ignored one keeps
// it open.
void TFormInserimentoAccompagnatoria::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// The base done() gets the current result instead of a fixed rejection, since FormCloseQuery may
// have chosen mrOk.
void TFormInserimentoAccompagnatoria::reject() {
    // Escape asks as the close box does.
    if (FormCloseQuery()) QDialog::done(result());
}

TFormInserimentoAccompagnatoria* InserimentoAccompagnatoria::Create(TDC& dc) {
    return SafeCreateForm<TFormInserimentoAccompagnatoria>(dc);
}

// Reads the row the table stands on, so the caller places it first. The weight unit is not in the
// list, because the page fills it in by default and it proves nothing: a row with count 0, weight
// 0, unit "Kg." and the rest null gives false.
bool HaDatiTrasporto(TDataSet& testata) {
    static const char* const kCampi[] = {"NumeroColli",       "Peso",
                                         "AspettoEsteriore",  "Vettore",
                                         "AnagraficaVettore", "CuratoreTrasporto",
                                         "CausaleTrasporto",  "DataTrasporto",
                                         "OraTrasporto",      "DataRitiro",
                                         "OraRitiro"};
    for (const char* campo : kCampi) {
        TField* f = testata.FieldByName(campo);
        if (f->IsNull()) continue;
        // Through string_view the texts are compared; comparing two char pointers would depend on
        // whether equal literals share an address.
        if (campo == std::string_view("NumeroColli") && f->AsInteger() == 0) continue;
        if (campo == std::string_view("Peso") && f->AsFloat() == 0) continue;
        // Blanks alone are no datum: a carrier made of two spaces is passed over.
        if (!Trim(f->AsString()).empty()) return true;
    }
    return false;
}
