/*
 * Builds five windows that edit tables of the data module, all to one pattern: a static table
 * describes the fields, CostruisciGruppoCampi makes them, the constructor fetches each by name and
 * Costruisci completes the window. The price list window holds most of the logic:
 * ModificaConsentita refuses or asks, Modifica writes the row, and RinominaListinoInUso then moves
 * items, groups and customers to the new name. Combos that offer values of other tables are filled
 * in AllaVisualizzazione.
 */
#include "registries/TabelleListini.h"

#include <memory>

#include <QBoxLayout>
#include <vector>

#include "Support/Aspetto.h"
#include "Support/Binding.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/EtichetteStato.h"
#include "Support/FormBuilder.h"
#include "Support/Messaggi.h"
#include "Support/ModalForm.h"
#include "Support/SupportDB.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "registries/CampiRegistro.h"

namespace {

void ErroreStandard() {
    MsgErrorTitled("MsgErr.ListinoDefaultNonModificabile", "Il listino standard non è modificabile",
                   "Errore");
}

// Every row of `tabella` whose `campo` is `valore`, whatever list the items table shows: the
// bookmarks, taken before any row changes (a change may move rows in the sort order).
std::vector<TBookmark> RigheCon(TDataSet& tabella, const char* campo, const std::string& valore) {
    std::vector<TBookmark> righe;
    // A closed table, or one without the field, gives no rows, which callers take as a count of 0
    // or nothing to rename.
    if (!tabella.Active() || !FieldExists(tabella, campo)) return righe;
    // The scan leaves the cursor at the end, so a caller that needs the old position must restore
    // it. The match is exact: case and spaces count.
    for (tabella.First(); !tabella.Eof(); tabella.Next())
        if (tabella.FieldByName(campo)->AsString() == valore)
            righe.push_back(tabella.GetBookmark());
    return righe;
}

// The items table shows one list at a time; these look at every row.
class TTuttiGliArticoli {
public:
    // Notes whether the master link was on before turning it off, so a scan meets the items of all
    // the lists for as long as this object lives.
    explicit TTuttiGliArticoli(TvekMemTable& t) : t_(t), prima_(t.MasterDetailEnabled()) {
        t_.SetMasterDetailEnabled(false);
        if (t_.Active()) t_.First();
    }
    // Puts the link back as it was found, also when the block is left by an exception. The cursor
    // goes to the first row, since the earlier position isn't kept.
    ~TTuttiGliArticoli() {
        t_.SetMasterDetailEnabled(prima_);
        if (t_.Active()) t_.First();
    }
    TTuttiGliArticoli(const TTuttiGliArticoli&) = delete;
    TTuttiGliArticoli& operator=(const TTuttiGliArticoli&) = delete;

private:
    TvekMemTable& t_;
    bool prima_;
};

// Collects the rows first and edits them second. If three rows hold `vecchio`, three bookmarks are
// visited and posted and 3 is returned; callers save the table only when the result is above 0.
int Rinomina(TDataSet& tabella, const char* campo, const std::string& vecchio,
             const std::string& nuovo) {
    const std::vector<TBookmark> righe = RigheCon(tabella, campo, vecchio);
    for (const TBookmark& b : righe) {
        // In a table sorted by this field, renaming A to Z sends the row to the end; a First/Next
        // loop would go on from there and miss the other A rows.
        tabella.GotoBookmark(b);
        tabella.Edit();
        tabella.FieldByName(campo)->SetAsString(nuovo);
        tabella.Post();
    }
    return static_cast<int>(righe.size());
}

std::string DescriviUso(const std::string& listino, const TUsoListino& uso) {
    return "Il listino '" + listino + "' è utilizzato da " + std::to_string(uso.articoli) +
           " articoli, " + std::to_string(uso.gruppi) + " gruppi e " + std::to_string(uso.clienti) +
           " clienti.";
}

}  // namespace

TUsoListino ContaUsoListino(TDC& dc, const std::string& listino) {
    TUsoListino uso;
    {
        // Without the guard only the items of the list now shown would be counted. The inner block
        // ends it, and so restores the link, before the other tables are read.
        TTuttiGliArticoli tutti(dc.TabellaArticoli);
        uso.articoli = static_cast<int>(RigheCon(dc.TabellaArticoli, "Listino", listino).size());
    }
    for (auto [tabella, conta] :
         {std::pair{&dc.TabellaGruppi, &uso.gruppi}, std::pair{&dc.TabellaClienti, &uso.clienti}}) {
        TKeepPosition qui(*tabella);
        *conta = static_cast<int>(RigheCon(*tabella, "Listino", listino).size());
        // The scan has moved the cursor to the end; it goes back only where there is a row to go
        // back to.
        if (tabella->Active() && !tabella->IsEmpty()) qui.Restore();
    }
    return uso;
}

// Expects the list's own row to be renamed already and the two names to differ; Modifica sees to
// both. Each table is saved only if one of its rows changed, so a list used by 4 items and no
// group or customer causes one save.
void RinominaListinoInUso(TDC& dc, const std::string& vecchio, const std::string& nuovo) {
    // Declared outside the block because the save comes after the guard has put the master link
    // back.
    int articoli = 0;
    {
        TTuttiGliArticoli tutti(dc.TabellaArticoli);
        articoli = Rinomina(dc.TabellaArticoli, "Listino", vecchio, nuovo);
    }
    if (articoli > 0) dc.SalvaTabellaAuto(&dc.TabellaArticoli, "Data", "Articoli", 1);
    if (Rinomina(dc.TabellaGruppi, "Listino", vecchio, nuovo) > 0)
        dc.SalvaTabellaAuto(&dc.TabellaGruppi, "Data", "Gruppi", 1);
    if (Rinomina(dc.TabellaClienti, "Listino", vecchio, nuovo) > 0)
        dc.SalvaTabellaAuto(&dc.TabellaClienti, "Data", "Clienti", 1);
}

// ---------------------------------------------------------------------------------------------
// Price lists

TFormTabellaListini::TFormTabellaListini(TDC& dc, QWidget* owner)
    : TFormTabellaBase(owner), dc_(dc) {
    setObjectName("FormTabellaListini");
    // Each row gives the control's name, the function that creates it, its group and its caption.
    // The names must match those used in the lookups below.
    static const TCampoPagina campi[] = {
        {"EditS_Listino", &CreaControllo<TEdit>, "GrpCampi", "Nome listino"},
    };
    CostruisciGruppoCampi(*this, "GrpCampi", "Dati listino", campi);
    EditS_Listino = Controllo<TEdit>(*this, "EditS_Listino");
    Costruisci();
}

TDataSet* TFormTabellaListini::Tabella() {
    return &dc_.TabellaListini;
}

// Decides whether a change may go ahead; `tipo` is 0 for add, 1 for modify and 2 for delete. The
// base form's check comes first, then the standard list, then a name already taken, and last the
// use of the list, where the user is asked.
bool TFormTabellaListini::ModificaConsentita(unsigned char tipo) {
    // Cleared before the first return, so a Yes given for an earlier change can't silence the
    // question for this one.
    usoConfermato_ = false;
    if (!TFormTabellaBase::ModificaConsentita(tipo)) return false;
    TDataSet& t = dc_.TabellaListini;
    const std::string nuovo = S(EditS_Listino->text());
    const std::string attuale =
        t.Active() && !t.IsEmpty() ? t.FieldByName("Listino")->AsString() : std::string();
    // A modify on an empty table adds.
    const bool aggiunta = tipo == 0 || (tipo == 1 && t.IsEmpty());
    if (aggiunta) {
        // Trimmed, so the name with spaces around it is refused too.
        if (Trim(nuovo) == ListinoStandard) {
            ErroreStandard();
            return false;
        }
        return true;
    }
    // The first half covers a delete and any modify of the standard row, even one that leaves the
    // name as it is, because the unchanged-name test comes later. The second half stops another
    // list from taking the name.
    if (attuale == ListinoStandard || (tipo == 1 && Trim(nuovo) == ListinoStandard)) {
        ErroreStandard();
        return false;
    }
    if (tipo == 1 && nuovo == attuale) return true;
    if (tipo == 1) {
        // Two lists of one name would merge their items, which the unique item key refuses.
        TKeepPosition qui(t);
        const bool esiste = LocateField(t, "Listino", nuovo);
        // A hit has moved the cursor to the other list. Modifica edits the row under the cursor,
        // so without this step a later change would land on the wrong row.
        qui.Restore();
        if (esiste) {
            SetErrorLabel(LabelInfo, "Esiste già un listino '" + nuovo + "'");
            return false;
        }
    }
    const TUsoListino uso = ContaUsoListino(dc_, attuale);
    // An unused list passes with usoConfermato_ still false, so a delete is left to EliminaRiga to
    // confirm. With 3 items, 1 group and 2 customers Totale() is 6 and the question below is
    // asked.
    if (uso.Totale() == 0) return true;
    const std::string domanda =
        tipo == 2 ? DescriviUso(attuale, uso) +
                        " Eliminandolo, i loro dati restano associati a un listino non più "
                        "presente. Eliminare comunque il listino?"
                  : DescriviUso(attuale, uso) + " Rinominandolo in '" + nuovo +
                        "', anche questi passeranno al nuovo nome. Continuare?";
    if (MsgQuestion(tipo == 2 ? "MsgQst.ListinoInUsoElimina" : "MsgQst.ListinoInUsoRinomina",
                    domanda) != IDYES)
        return false;
    usoConfermato_ = true;
    return true;
}

// Checks, writes and saves the change, then carries a new name to the rows that use the list. The
// old name and the kind of change are read up front: after the Post the row holds the new name,
// and an empty table is no longer empty.
bool TFormTabellaListini::Modifica(unsigned char tipo) {
    TDataSet& t = dc_.TabellaListini;
    const std::string vecchio =
        t.Active() && !t.IsEmpty() ? t.FieldByName("Listino")->AsString() : std::string();
    const bool rinomina = tipo == 1 && !t.IsEmpty();
    // ApplicaModifica runs ModificaConsentita first, which may already have asked.
    usoConfermato_ = false;
    if (!ModificaConsentita(tipo)) {
        SalvaTabella(t);
        return false;
    }
    // False once the in-use question was answered Yes, so one delete brings one question, not two.
    const bool chiedi = !usoConfermato_;
    bool result = false;
    if (tipo == 2) {
        result = EliminaRiga(t, chiedi);
        SalvaTabella(t);
    } else {
        if (tipo == 0)
            t.Append();
        else
            t.Edit();
        // An empty result means the fields were accepted. Otherwise Cancel drops the pending row:
        // a failed add leaves no blank row and a failed modify keeps the old values.
        if (FormToRecord(t, this, LabelInfo).empty()) {
            t.Post();
            result = true;
        } else {
            t.Cancel();
        }
        SalvaTabella(t);
    }
    // Comes after the list's own row is posted, so a refused or failed rename leaves the other
    // tables on the old name.
    if (result && rinomina) {
        // Read from the posted row, not the edit box, so the other tables get exactly the text the
        // list now has. The cursor must still be on that row.
        const std::string nuovo = t.FieldByName("Listino")->AsString();
        if (nuovo != vecchio) RinominaListinoInUso(dc_, vecchio, nuovo);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Groups

TFormGruppi::TFormGruppi(TDC& dc, QWidget* owner) : TFormTabellaBase(owner), dc_(dc) {
    setObjectName("FormGruppi");
    static const TCampoPagina campi[] = {
        {"EditS_Gruppo", &CreaControllo<TEdit>, "GrpCampi", "Gruppo"},
        {"EditS_Listino", &CreaControllo<TComboBox>, "GrpCampi", "Listino"},
    };
    CostruisciGruppoCampi(*this, "GrpCampi", "Dati gruppo", campi);
    EditS_Gruppo = Controllo<TEdit>(*this, "EditS_Gruppo");
    EditS_Listino = Controllo<TComboBox>(*this, "EditS_Listino");
    Costruisci();
}

TDataSet* TFormGruppi::Tabella() {
    return &dc_.TabellaGruppi;
}

// Refills the combo whenever it runs, so clear() comes first to avoid doubled entries. The empty
// entry on top lets a group have no list.
void TFormGruppi::AllaVisualizzazione() {
    EditS_Listino->clear();
    EditS_Listino->addItem("");
    TStringList listini;
    FillListFromField(listini, dc_.TabellaListini, "Listino");
    for (int i = 0; i < listini.Count(); ++i) EditS_Listino->addItem(Q(listini[i]));
}

// ---------------------------------------------------------------------------------------------
// Customers in groups

TFormGruppiClienti::TFormGruppiClienti(TDC& dc, QWidget* owner) : TFormTabellaBase(owner), dc_(dc) {
    setObjectName("FormGruppiClienti");
    static const TCampoPagina campi[] = {
        {"EditS_Denominazione", &CreaControllo<TComboBox>, "GrpCampi", "Cliente"},
        {"EditS_Gruppo", &CreaControllo<TComboBox>, "GrpCampi", "Gruppo"},
    };
    CostruisciGruppoCampi(*this, "GrpCampi", "Associazione gruppo-cliente", campi);
    EditS_Denominazione = Controllo<TComboBox>(*this, "EditS_Denominazione");
    EditS_Gruppo = Controllo<TComboBox>(*this, "EditS_Gruppo");
    // Free text is allowed in both, but NoInsert keeps it out of the drop-down list, which offers
    // table values only.
    for (QComboBox* c : {EditS_Denominazione, EditS_Gruppo}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
    }
    // Made before Costruisci because ImpostaPulsanti uses it. It shares the row of the group
    // combo, and that row's panel owns it.
    BtnGruppi = new TSpeedButton(EditS_Gruppo->parentWidget());
    BtnGruppi->setObjectName("BtnGruppi");
    BtnGruppi->setText("...");
    BtnGruppi->setToolTip(Q("Gestione gruppi"));
    EditS_Gruppo->parentWidget()->layout()->addWidget(BtnGruppi);
    connect(BtnGruppi, &QToolButton::clicked, this, [this] { BtnGruppiClick(); });
    Costruisci();
    ImpostaColonne(*this, {{"Denominazione", ""}, {"Gruppo", ""}});
}

TDataSet* TFormGruppiClienti::Tabella() {
    return &dc_.TabellaGruppiClienti;
}

void TFormGruppiClienti::ImpostaPulsanti() {
    TFormTabellaBase::ImpostaPulsanti();
    SetButtonGlyph(BtnGruppi, "BtnSomma", 2);
}

// Reloads the group names without losing the user's entry: clear() empties the edit text too, so
// it is saved first and put back last, even if no group has that name any more.
void TFormGruppiClienti::RiempiGruppi() {
    const QString testo = EditS_Gruppo->currentText();
    EditS_Gruppo->clear();
    TStringList gruppi;
    FillListFromField(gruppi, dc_.TabellaGruppi, "Gruppo");
    for (int i = 0; i < gruppi.Count(); ++i) EditS_Gruppo->addItem(Q(gruppi[i]));
    EditS_Gruppo->setEditText(testo);
}

void TFormGruppiClienti::AllaVisualizzazione() {
    EditS_Denominazione->clear();
    TStringList clienti;
    FillListFromField(clienti, dc_.TabellaClienti, "Denominazione");
    for (int i = 0; i < clienti.Count(); ++i) EditS_Denominazione->addItem(Q(clienti[i]));
    RiempiGruppi();
}

void TFormGruppiClienti::BtnGruppiClick() {
    // Null when the window could not be created; the names are reloaded all the same. Otherwise
    // the pointer frees the window on return.
    std::unique_ptr<TFormGruppi> form(SafeCreateForm<TFormGruppi>(dc_, this));
    if (form) ShowModal(*form);
    RiempiGruppi();
}

// ---------------------------------------------------------------------------------------------
// Customer discounts

TFormTabellaScontiCliente::TFormTabellaScontiCliente(TDC& dc, QWidget* owner)
    : TFormTabellaBase(owner), dc_(dc) {
    setObjectName("FormTabellaScontiCliente");
    static const TCampoPagina campi[] = {
        {"EditS_DenominazioneCliente", &CreaControllo<TComboBox>, "GrpCampi", "Cliente"},
        {"EditS_NomeArticolo", &CreaControllo<TComboBox>, "GrpCampi", "Articolo"},
        {"EditS_Sconto", &CreaControllo<TRxCalcEdit>, "GrpCampi", "Sconto"},
        {"EditB_ScontoPercentuale", &CreaControllo<TCheckBox>, "GrpCampi", "Sconto percentuale"},
    };
    CostruisciGruppoCampi(*this, "GrpCampi", "Campi sconto", campi);
    EditS_DenominazioneCliente = Controllo<TComboBox>(*this, "EditS_DenominazioneCliente");
    EditS_NomeArticolo = Controllo<TComboBox>(*this, "EditS_NomeArticolo");
    EditS_Sconto = Controllo<TRxCalcEdit>(*this, "EditS_Sconto");
    EditB_ScontoPercentuale = Controllo<TCheckBox>(*this, "EditB_ScontoPercentuale");
    // Text confirmed with Enter joins the drop-down list in its alphabetical place, but is not
    // added to the customers or items table.
    for (QComboBox* c : {EditS_DenominazioneCliente, EditS_NomeArticolo}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::InsertAlphabetically);
    }
    EditB_ScontoPercentuale->setChecked(true);
    Costruisci();
}

TDataSet* TFormTabellaScontiCliente::Tabella() {
    return &dc_.TabellaScontiCliente;
}

void TFormTabellaScontiCliente::MostraRecord() {
    TFormTabellaBase::MostraRecord();
    // Comes after the base call, which may have changed the box. With a row present, what the base
    // call set stands.
    if (!dc_.TabellaScontiCliente.Active() || dc_.TabellaScontiCliente.IsEmpty())
        EditB_ScontoPercentuale->setChecked(true);
}

void TFormTabellaScontiCliente::AllaVisualizzazione() {
    for (auto [combo, tabella, campo] :
         {std::tuple{EditS_DenominazioneCliente, &dc_.TabellaClienti, "Denominazione"},
          std::tuple{EditS_NomeArticolo, &dc_.TabellaArticoli, "Nome"}}) {
        const QString testo = combo->currentText();
        combo->clear();
        TStringList voci;
        FillListFromField(voci, *tabella, campo);
        // Gathered apart so it can be sorted before it goes in. The default sort is case-sensitive
        // and puts capitals first: 'Zeta' comes before 'alfa'.
        QStringList elenco;
        for (int i = 0; i < voci.Count(); ++i) elenco << Q(voci[i]);
        elenco.sort();
        combo->addItems(elenco);
        combo->setEditText(testo);
    }
}

// ---------------------------------------------------------------------------------------------
// Transport presets

TFormTrasporto::TFormTrasporto(TDC& dc, QWidget* owner) : TFormTabellaBase(owner), dc_(dc) {
    setObjectName("FormTrasporto");
    static const TCampoPagina campi[] = {
        {"EditS_Identificativo", &CreaControllo<TEdit>, "GrpCampi", "Identificativo"},
        {"EditS_Vettore", &CreaControllo<TEdit>, "GrpCampi", "Vettore"},
        {"EditS_CausaleTrasporto", &CreaControllo<TEdit>, "GrpCampi", "Causale traporto"},
        {"EditS_AspettoEsteriore", &CreaControllo<TMemo>, "GrpCampi", "Aspetto esteriore dei beni"},
        {"EditS_CuratoreTrasporto", &CreaControllo<TComboBox>, "GrpCampi", "Trasporto a cura del"},
        {"EditS_NumeroColli", &CreaControllo<TRxSpinEdit>, "GrpCampi", "Numero colli"},
        {"EditS_Peso", &CreaControllo<TRxCalcEdit>, "GrpCampi", "Peso"},
        {"EditS_UnitaPeso", &CreaControllo<TComboBox>, "GrpCampi", "Unità"},
    };
    CostruisciGruppoCampi(*this, "GrpCampi", "Dati trasporto", campi);
    EditS_Identificativo = Controllo<TEdit>(*this, "EditS_Identificativo");
    EditS_Vettore = Controllo<TEdit>(*this, "EditS_Vettore");
    EditS_CausaleTrasporto = Controllo<TEdit>(*this, "EditS_CausaleTrasporto");
    EditS_AspettoEsteriore = Controllo<TMemo>(*this, "EditS_AspettoEsteriore");
    EditS_CuratoreTrasporto = Controllo<TComboBox>(*this, "EditS_CuratoreTrasporto");
    EditS_NumeroColli = Controllo<TRxSpinEdit>(*this, "EditS_NumeroColli");
    EditS_Peso = Controllo<TRxCalcEdit>(*this, "EditS_Peso");
    EditS_UnitaPeso = Controllo<TComboBox>(*this, "EditS_UnitaPeso");
    RiempiCombo(EditS_CuratoreTrasporto, {"Mittente", "Destinatario", "Vettore", "Porto franco",
                                          "Porto assegnato", "Franco addebito fattura"});
    RiempiCombo(EditS_UnitaPeso, {"Kg.", "ht.", "g.", "q."});
    // setEditText works only on an editable combo, so it comes last. Blanking the text keeps the
    // first entries, 'Mittente' and 'Kg.', from showing as if chosen.
    for (QComboBox* c : {EditS_CuratoreTrasporto, EditS_UnitaPeso}) {
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setEditText("");
    }
    EditS_AspettoEsteriore->setMaximumHeight(60);
    Costruisci();
    ImpostaColonne(*this, {{"Identificativo", "Identificativo"},
                           {"NumeroColli", "Colli"},
                           {"Peso", "Peso"},
                           {"UnitaPeso", "Unità"},
                           {"Vettore", "Vettore"},
                           {"CausaleTrasporto", "Causale"},
                           {"CuratoreTrasporto", "Curatore"},
                           {"AspettoEsteriore", "Aspetto esteriore"}});
}

TDataSet* TFormTrasporto::Tabella() {
    return &dc_.TabellaTrasporto;
}

// ---------------------------------------------------------------------------------------------
// Create functions and openers

TFormTabellaListini* TblListini::Create(QWidget* owner) {
    // DC is dereferenced here, so the data module must exist before the call; the other four
    // Create functions need the same.
    return SafeCreateForm<TFormTabellaListini>(*DC, owner);
}
TFormGruppi* Gruppi::Create(QWidget* owner) {
    return SafeCreateForm<TFormGruppi>(*DC, owner);
}
TFormGruppiClienti* GruppiClienti::Create(QWidget* owner) {
    return SafeCreateForm<TFormGruppiClienti>(*DC, owner);
}
TFormTabellaScontiCliente* TabellaScontiCliente::Create(QWidget* owner) {
    return SafeCreateForm<TFormTabellaScontiCliente>(*DC, owner);
}
TFormTrasporto* Trasporto::Create(QWidget* owner) {
    return SafeCreateForm<TFormTrasporto>(*DC, owner);
}

// MostraELibera takes over the window, so the caller gets the modal result and no pointer to free.
int MostraListini(QWidget* owner) {
    return MostraELibera(TblListini::Create(owner));
}
int MostraGruppi(QWidget* owner) {
    return MostraELibera(Gruppi::Create(owner));
}
int MostraGruppiClienti(QWidget* owner) {
    return MostraELibera(GruppiClienti::Create(owner));
}
int MostraScontiCliente(QWidget* owner) {
    return MostraELibera(TabellaScontiCliente::Create(owner));
}
int MostraTrasporto(QWidget* owner) {
    return MostraELibera(Trasporto::Create(owner));
}
