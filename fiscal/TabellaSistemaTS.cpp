/*
 * Edits the single row of health-expense settings on top of the general table form. The
 * constructor builds the editors into the base's field panel, fills the lists and only then lets
 * the base finish with Costruisci; showing the form opens the table, makes sure that a row exists
 * and displays it. Changes pass through ModificaConsentita before they are accepted, and
 * SalvaTabella and RipristinaTabella write and reload the table through DC. The table itself
 * belongs to the data module DcVantix, so the form works on shared data and must not outlive it.
 */
#include "fiscal/TabellaSistemaTS.h"

#include <algorithm>
#include <memory>

#include <QApplication>

#include "Support/Binding.h"
#include "Support/Cartelle.h"
#include "Support/ConfermaLista.h"
#include "Support/DataSetModel.h"
#include "Support/EtichetteStato.h"
#include "Support/FormBuilder.h"
#include "Support/Sistema.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "fiscal/SistemaTS.h"
#include "fiscal/StrumentiFiscali.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "registries/PannelliRegistro.h"

namespace {

// The three codes identify a structure; a health professional leaves them empty.
constexpr std::string_view kSoloStrutture =
    "Solo per farmacie e strutture sanitarie accreditate o autorizzate: un professionista "
    "sanitario lo lascia vuoto";

// Turns a missing data module into an exception with a readable text instead of a null
// dereference. Tabella goes through here, so it never answers null, and the constructor fails with
// this text when the module is absent.
TDcVantix& Vantix() {
    if (!DcVantix) throw Exception("Il modulo dati del magazzino non è stato creato.");
    return *DcVantix;
}

// The code is the two letters before " - "; the first entry is no default at all.
const char* const kTipiSpesa[] = {
    "",
    "TK - Ticket",
    "FC - Farmaco, anche omeopatico. ",
    "FV - Farmaco per uso veterinario ",
    "AD - Acquisto o affitto di dispositivo medico CE ",
    "AS - Spese sanitarie relative ad ECG, spirometria,...",
    "SR - Spese prestazioni assistenza specialistica ambulatoriale ",
    "SV - Spese veterinarie ",
    "CT - Cure Termali  ",
    "PI - Protesica e integrativa  ",
    "IC - Intervento di chirurgia estetica ambulatoriale o ospedaliero   ",
    "SP - Prestazioni Sanitarie",
    "AA - Altre spese"};

// Field names of the secrets, used in two places: the constructor leaves these columns out of the
// grid, and MostraRecord adds "EditPW_" to find the editor, "Pincode" giving "EditPW_Pincode". A
// new secret field must be listed here, or the grid shows its stored value.
const char* const kSegreti[] = {"Password", "Pincode", "CertPassphrase"};

using F = TFormTabellaSistemaTS;
// Some names are looked up at run time: the constructor finds five labels by name and uses the
// result without a null check, and MostraRecord finds the "EditPW_" editors the same way. Renaming
// an entry therefore means changing those texts too; the compiler does not notice a mismatch.
const TComponent<F> kComponents[] = {
    {.name = "GrpDatiListino",
     .kind = Field<&F::GrpDatiListino>,
     .caption = "Dati listino",
     .layout = TLayout::Column},
    {.name = "RigaSpesa",
     .kind = Widget<QWidget>,
     .parent = "GrpDatiListino",
     .layout = TLayout::Row},
    {.name = "LblTipoSpesa",
     .kind = Widget<TLabel>,
     .parent = "RigaSpesa",
     .caption = "Tipo spesa predefinito"},
    {.name = "EditKS_TipoSpesa",
     .kind = Field<&F::EditKS_TipoSpesa>,
     .parent = "RigaSpesa",
     .stretch = 3},
    {.name = "LblFlagTipoSpesa",
     .kind = Widget<TLabel>,
     .parent = "RigaSpesa",
     .caption = "Flag tipo spesa predefinito"},
    {.name = "EditKS_FlagTipoSpesa",
     .kind = Field<&F::EditKS_FlagTipoSpesa>,
     .parent = "RigaSpesa",
     .stretch = 1},
    {.name = "RigaTotali",
     .kind = Widget<QWidget>,
     .parent = "GrpDatiListino",
     .layout = TLayout::Row},
    {.name = "EditB_EsportaTotale",
     .kind = Field<&F::EditB_EsportaTotale>,
     .parent = "RigaTotali",
     .caption = "Esporta i totali fattura (omette il dettaglio)",
     .handler = &F::EditB_EsportaTotaleClick},
    {.name = "EditB_IncludiContributi",
     .kind = Field<&F::EditB_IncludiContributi>,
     .parent = "RigaTotali",
     .caption = "Includi contributi"},
    {.name = "EditB_IncludiIva",
     .kind = Field<&F::EditB_IncludiIva>,
     .parent = "RigaTotali",
     .caption = "Includi IVA"},
    {.kind = Stretch, .parent = "RigaTotali"},
    {.name = "RigaUtente",
     .kind = Widget<QWidget>,
     .parent = "GrpDatiListino",
     .layout = TLayout::Row},
    {.name = "LblUtente", .kind = Widget<TLabel>, .parent = "RigaUtente", .caption = "Utente"},
    {.name = "EditS_Utente", .kind = Field<&F::EditS_Utente>, .parent = "RigaUtente", .stretch = 1},
    {.name = "LblPassword", .kind = Widget<TLabel>, .parent = "RigaUtente", .caption = "Password"},
    {.name = "EditPW_Password",
     .kind = Field<&F::EditPW_Password>,
     .parent = "RigaUtente",
     .stretch = 1},
    {.name = "LblPincode", .kind = Widget<TLabel>, .parent = "RigaUtente", .caption = "Pincode"},
    {.name = "EditPW_Pincode",
     .kind = Field<&F::EditPW_Pincode>,
     .parent = "RigaUtente",
     .stretch = 1},
    {.name = "RigaCodici",
     .kind = Widget<QWidget>,
     .parent = "GrpDatiListino",
     .layout = TLayout::Row},
    {.name = "LblCodiceRegione",
     .kind = Widget<TLabel>,
     .parent = "RigaCodici",
     .caption = "Codice regione"},
    {.name = "EditS_CodiceRegione",
     .kind = Field<&F::EditS_CodiceRegione>,
     .parent = "RigaCodici",
     .hint = kSoloStrutture,
     .stretch = 1},
    {.name = "LblCodiceAsl",
     .kind = Widget<TLabel>,
     .parent = "RigaCodici",
     .caption = "Codice ASL"},
    {.name = "EditS_CodiceAsl",
     .kind = Field<&F::EditS_CodiceAsl>,
     .parent = "RigaCodici",
     .hint = kSoloStrutture,
     .stretch = 1},
    {.name = "LblCodiceSsa",
     .kind = Widget<TLabel>,
     .parent = "RigaCodici",
     .caption = "Codice SSA"},
    {.name = "EditS_CodiceSsa",
     .kind = Field<&F::EditS_CodiceSsa>,
     .parent = "RigaCodici",
     .hint = kSoloStrutture,
     .stretch = 1},
    {.name = "RigaJava",
     .kind = Widget<QWidget>,
     .parent = "GrpDatiListino",
     .layout = TLayout::Row},
    {.name = "LblPathJava",
     .kind = Widget<TLabel>,
     .parent = "RigaJava",
     .caption = "Percorso Java"},
    {.name = "EditS_PathJava",
     .kind = Field<&F::EditS_PathJava>,
     .parent = "RigaJava",
     .hint = "Indicare il percorso che contiene il file 'java.exe'",
     .stretch = 1},
    {.name = "BtnCercaJava",
     .kind = Field<&F::BtnCercaJava>,
     .parent = "RigaJava",
     .caption = "Cerca Java",
     .hint = "Cerca le installazioni di Java in una cartella e nelle sue sottocartelle",
     .handler = &F::BtnCercaJavaClick},
    {.name = "RigaAmbiente",
     .kind = Widget<QWidget>,
     .parent = "GrpDatiListino",
     .layout = TLayout::Row},
    {.name = "LblCertPassphrase",
     .kind = Widget<TLabel>,
     .parent = "RigaAmbiente",
     .caption = "Password certificato"},
    {.name = "EditPW_CertPassphrase",
     .kind = Field<&F::EditPW_CertPassphrase>,
     .parent = "RigaAmbiente",
     .stretch = 1},
    {.name = "LblAmbiente",
     .kind = Widget<TLabel>,
     .parent = "RigaAmbiente",
     .caption = "Ambiente"},
    {.name = "EditKS_Ambiente",
     .kind = Field<&F::EditKS_Ambiente>,
     .parent = "RigaAmbiente",
     .stretch = 1},
    {.name = "BtnResistraCerificato",
     .kind = Field<&F::BtnResistraCerificato>,
     .parent = "RigaAmbiente",
     .caption = "Verifica certificato",
     .hint = "Verifica il certificato del servizio SistemaTS e lo registra se manca",
     .handler = &F::BtnResistraCerificatoClick},
    {.kind = Stretch},
};

// Shows the wait cursor for the life of the object, so it is taken back on every way out of the
// block, an exception included. Qt keeps override cursors on a stack; a copy would restore twice
// for one set, hence no copying.
class Clessidra {
public:
    Clessidra() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Clessidra() { QApplication::restoreOverrideCursor(); }
    Clessidra(const Clessidra&) = delete;
    Clessidra& operator=(const Clessidra&) = delete;
};

}  // namespace

TFormTabellaSistemaTS::TFormTabellaSistemaTS(QWidget* owner) : TFormTabellaBase(owner) {
    setObjectName("FormTabellaSistemaTS");
    // The editors exist only after this call; everything below uses their pointers or looks them
    // up by name.
    BuildInto(*this, *PnlCampi, kComponents);
    // The first labels of the rows share one width, so the editors start in one column.
    int larghezza = 0;
    const char* const etichette[] = {"LblTipoSpesa", "LblUtente", "LblCodiceRegione", "LblPathJava",
                                     "LblCertPassphrase"};
    // Two passes: the first finds the widest hint, the second gives it to all five. With hints of
    // 140, 50, 90, 80 and 120 pixels each label gets at least 140.
    for (const char* e : etichette)
        larghezza = std::max(larghezza, findChild<QWidget*>(e)->sizeHint().width());
    for (const char* e : etichette) findChild<QWidget*>(e)->setMinimumWidth(larghezza);
    for (const char* t : kTipiSpesa) EditKS_TipoSpesa->addItem(Q(t));
    for (const char* t : {"", "1", "2"}) EditKS_FlagTipoSpesa->addItem(Q(t));
    // The position in the list equals the digit in front: 0 is test, 1 is production. There is no
    // empty entry, so a missing choice shows as index -1, which ModificaConsentita refuses.
    for (const char* t : {"0 - Test", "1 - Produzione"}) EditKS_Ambiente->addItem(Q(t));
    for (QComboBox* c :
         {static_cast<QComboBox*>(EditKS_TipoSpesa), static_cast<QComboBox*>(EditKS_FlagTipoSpesa),
          static_cast<QComboBox*>(EditKS_Ambiente)})
        c->setEditable(false);
    for (TEdit* pw : {EditPW_Password, EditPW_Pincode, EditPW_CertPassphrase})
        pw->setEchoMode(QLineEdit::Password);
    EditKS_FlagTipoSpesa->setMinimumWidth(60);
    resize(760, 560);
    Costruisci();
    // The grid shows no secret, not even enciphered.
    std::vector<TDataSetModel::Column> colonne;
    // A virtual call from this constructor's body reaches the override of this class, so the table
    // is already the right one here.
    TDataSet& t = *Tabella();
    for (int i = 0; i < t.FieldCount(); ++i) {
        const std::string nome = t.Fields()[i]->FieldName();
        // The filter excludes by name, so a field added to the table later appears in the grid
        // unless it is listed in kSegreti.
        if (std::find(std::begin(kSegreti), std::end(kSegreti), nome) == std::end(kSegreti))
            colonne.push_back({nome, {}, 0});
    }
    Model->SetColumns(std::move(colonne));
}

TFormTabellaSistemaTS* TFormTabellaSistemaTS::Create(QWidget* owner) {
    return SafeCreateForm<TFormTabellaSistemaTS>(owner);
}

TDataSet* TFormTabellaSistemaTS::Tabella() {
    return &Vantix().TabellaSistemaTS;
}

std::string TFormTabellaSistemaTS::Titolo() {
    return "Parametri SistemaTS";
}

// The order matters: the row must exist and be current before MostraRecord fills the editors, and
// the buttons are disabled after the base's own work, so that this state is the one that stays.
void TFormTabellaSistemaTS::AllaVisualizzazione() {
    TFormTabellaBase::AllaVisualizzazione();
    TDataSet& t = *Tabella();
    if (!t.Active()) t.Open();
    // The one row is only ever modified: a first start gets an empty one to fill in.
    if (t.IsEmpty()) {
        t.Append();
        t.Post();
    }
    t.First();
    BtnAggiungi->setEnabled(false);
    BtnElimina->setEnabled(false);
    MostraRecord();
}

// Checks run from the cheapest to the one that looks at the disk, and the first that fails sets
// the text and refuses, so one problem is shown at a time. A `tipo` of 2 passes without any check.
// The tests read the editors and not the table, because the new values are what must be judged.
bool TFormTabellaSistemaTS::ModificaConsentita(unsigned char tipo) {
    if (tipo == 2) return true;
    if (EditKS_Ambiente->currentIndex() < 0) {
        SetErrorLabel(LabelInfo,
                      "E' necessario indicare in quale ambiente verranno inviati i dati");
        return false;
    }
    const std::string percorso = Trim(S(EditS_PathJava->text()));
    if (percorso.empty()) {
        SetErrorLabel(LabelInfo, "E' necessario specificare un percorso Java");
        return false;
    }
    // Accepts what the later runs can start: with "/opt/jre" typed, an existing
    // "/opt/jre/bin/java" is enough.
    if (!CercaJava(percorso).Trovato) {
        SetErrorLabel(LabelInfo, "Il percorso Java non sembra essere valido");
        return false;
    }
    return true;
}

// The base fills the editors first; the secrets are set after it, so that their readable text is
// what remains. With a closed or empty table there is no field to read and that step is skipped.
void TFormTabellaSistemaTS::MostraRecord() {
    TFormTabellaBase::MostraRecord();
    TDataSet& t = *Tabella();
    if (t.Active() && !t.IsEmpty()) {
        // A secret an earlier file kept in clear is shown as it is, not as deciphered noise.
        for (const char* campo : kSegreti)
            if (auto* edit = findChild<TEdit*>(Q(std::string("EditPW_") + campo)))
                edit->setText(Q(LeggiSegretoTs(t.FieldByName(campo)->AsString())));
    }
    // Called directly, so that the two dependent boxes follow the record just shown and not only a
    // click of the user.
    EditB_EsportaTotaleClick();
}

void TFormTabellaSistemaTS::SalvaTabella(TDataSet& tabella) {
    // One settings row for every company.
    if (DC) DC->SalvaTabella(true, &tabella, "Data", "SistemaTS", 1);
}

// Reads back with the same "Data" and "SistemaTS" that SalvaTabella writes with; the two calls
// must keep the same names. Without DC both do nothing and say nothing.
void TFormTabellaSistemaTS::RipristinaTabella() {
    if (DC) DC->CaricaTabella(true, Tabella(), "Data", "SistemaTS");
}

// The two options have a meaning only when totals are exported. Unticking the total disables them
// and clears them as well, so ticking it again starts with both off. A row with totals off but
// "Includi IVA" on is thus shown with both off.
void TFormTabellaSistemaTS::EditB_EsportaTotaleClick() {
    const bool totali = EditB_EsportaTotale->isChecked();
    for (TCheckBox* c : {EditB_IncludiContributi, EditB_IncludiIva}) {
        c->setEnabled(totali);
        if (!totali) c->setChecked(false);
    }
}

void TFormTabellaSistemaTS::BtnResistraCerificatoClick() {
    if (!DC) return;
    TDataSet& t = *Tabella();
    // The environment comes from the table's row and not from the list on screen. Without a row it
    // is 0, the test environment.
    const int ambiente =
        t.Active() && !t.IsEmpty() ? static_cast<int>(t.FieldByName("Ambiente")->AsInteger()) : 0;
    TSistemaTS ts(*DC, ambiente);
    ts.VerificaCertificato(false);
}

void TFormTabellaSistemaTS::BtnCercaJavaClick() {
    TFolderBrowse SceltaDir;
    SceltaDir.Title = "Seleziona la cartella contenente la JRE";
    // The search starts from the folder already typed. A cancelled or empty choice leaves the
    // editor as it was.
    SceltaDir.Directory = Trim(S(EditS_PathJava->text()));
    if (!SceltaDir.Execute(this) || SceltaDir.Directory.empty()) return;
    TStringList trovati;
    {
        Clessidra clessidra;
        // The search blocks the main thread; pending events are handled first, so the closed
        // folder dialog can disappear from the screen. The block ends before the list opens, which
        // gives the user the normal cursor back.
        QCoreApplication::processEvents();
        FindFileInTree("java", SceltaDir.Directory, true, false, trovati);
    }
    std::unique_ptr<TFormConfermaLista> lista(ConfermaLista::Create());
    if (!lista) return;
    const std::unique_ptr<TStringList> scelti = lista->Execute(
        "Seleziona percorso JRE",
        "Selezionare il percorso della JRE che si desidera utilizzare. Pereme <b>Conferma</b> per "
        "procedere o <b>Annulla</b> per annullare l'operazione.",
        trovati, false, false, true, 320, 460, 90);
    if (!scelti) return;
    // Each chosen entry overwrites the one before, so the last would win; an empty choice changes
    // nothing. The path is not tested here: ModificaConsentita does that.
    for (int i = 0; i < scelti->Count(); ++i) EditS_PathJava->setText(Q((*scelti)[i]));
}

// The form is freed when the dialog ends. If none could be created, nothing is opened.
void ApriParametriSistemaTS(QWidget* owner) {
    std::unique_ptr<TFormTabellaSistemaTS> form(TFormTabellaSistemaTS::Create(owner));
    if (form) ShowModal(*form);
}
