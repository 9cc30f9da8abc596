/*
 * Builds the windows for VAT rates, contributions, units of measure, print wordings and comments,
 * each over one table of the data module. Rates and contributions pass their key through
 * ChiaveUnivoca before a change is written. Contributions also get a numeric id that the user
 * doesn't enter, worked out from the table and from a counter kept in the configuration. The
 * wordings window offers no add or delete and instead fills in missing defaults when it is shown.
 */
#include "registries/TabelleMinori.h"

#include <algorithm>
#include <memory>

#include <QBoxLayout>

#include "Support/Binding.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/EtichetteStato.h"
#include "Support/FormBuilder.h"
#include "Support/ModalForm.h"
#include "Support/Settings.h"
#include "Support/SupportDB.h"
#include "datastore/DataModule.h"
#include "documents/ContributiRitenute.h"
#include "documents/NatureIva.h"
#include "platform/ui/UiService.h"
#include "registries/CampiRegistro.h"
#include "registries/DicitureStampa.h"

namespace {

// An add, or a modify that changes the key, may not take a value another row holds.
bool ChiaveUnivoca(TFormTabellaBase& form, TDataSet& tabella, unsigned char tipo, const char* campo,
                   const std::string& valore, const std::string& etichetta) {
    // A delete brings no new key, so there is nothing to compare.
    if (tipo == 2) return true;
    // Without this test the lookup below would find the row being modified and refuse it. With
    // codes 22 and 10 in the table and the cursor on 22, keeping 22 passes here, changing to 4
    // passes the lookup, and changing to 10 is refused.
    if (tipo == 1 && tabella.Active() && !tabella.IsEmpty() &&
        tabella.FieldByName(campo)->AsString() == valore)
        return true;
    if (!LocateField(tabella, campo, valore)) return true;
    // The message names the field by its caption on screen, `etichetta`, not by the table's field
    // name `campo`.
    SetErrorLabel(form.LabelInfo, "Il campo '" + etichetta +
                                      "' deve essere univoco. Esiste già un campo valorizzato a '" +
                                      valore + "'");
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// VAT rates

TFormAliquoteIva::TFormAliquoteIva(TDC& dc, QWidget* owner) : TFormTabellaBase(owner), dc_(dc) {
    setObjectName("FormAliquoteIva");
    static const TCampoPagina campi[] = {
        {"EditS_CodiceIva", &CreaControllo<TEdit>, "GrpCampi", "Cod. Aliquota"},
        {"EditS_IVA", &CreaControllo<TRxCalcEdit>, "GrpCampi", "Aliquota"},
        {"EditS_DicituraIva", &CreaControllo<TEdit>, "GrpCampi", "Dicitura"},
        {"EditKS_EsigibilitaIva", &CreaControllo<TComboBox>, "GrpCampi", "Esigibilità"},
        {"EditKS_Natura", &CreaControllo<TComboBox>, "GrpCampi", "Natura"},
        {"EditS_RiferimentoNormativo", &CreaControllo<TEdit>, "GrpCampi", "Riferimento Normativo"},
        {"EditS_Ordine", &CreaControllo<TRxSpinEdit>, "GrpCampi", "Ordine"},
    };
    CostruisciGruppoCampi(*this, "GrpCampi", "Campi aliquota", campi);
    EditS_CodiceIva = Controllo<TEdit>(*this, "EditS_CodiceIva");
    EditS_IVA = Controllo<TRxCalcEdit>(*this, "EditS_IVA");
    EditS_DicituraIva = Controllo<TEdit>(*this, "EditS_DicituraIva");
    EditKS_EsigibilitaIva = Controllo<TComboBox>(*this, "EditKS_EsigibilitaIva");
    EditKS_Natura = Controllo<TComboBox>(*this, "EditKS_Natura");
    EditS_RiferimentoNormativo = Controllo<TEdit>(*this, "EditS_RiferimentoNormativo");
    EditS_Ordine = Controllo<TRxSpinEdit>(*this, "EditS_Ordine");
    // Emptied first, so the combo holds nothing but the entries of the shared list. The Natura
    // combo is treated the same way.
    EditKS_EsigibilitaIva->clear();
    AggiungiVoci(*EditKS_EsigibilitaIva, VociEsigibilitaIva());
    EditKS_Natura->clear();
    AggiungiVoci(*EditKS_Natura, VociNaturaIva());
    Costruisci();
    // The grid's captions and order are set apart from the fields: Ordine is the last field but
    // the first column, and Natura has a field but no entry here.
    ImpostaColonne(*this, {{"Ordine", "Ordine"},
                           {"CodiceIva", "Codice Iva"},
                           {"IVA", "Aliquota Iva"},
                           {"DicituraIva", "Dicitura Iva"},
                           {"EsigibilitaIva", "Esigibilita"},
                           {"RiferimentoNormativo", "Rif.Normativo"}});
}

TDataSet* TFormAliquoteIva::Tabella() {
    return &dc_.TabellaAliquoteIva;
}

// The code is the key of a rate. The text is compared as typed, without trimming, and a clash is
// reported under the caption of the edit box.
bool TFormAliquoteIva::ModificaConsentita(unsigned char tipo) {
    return ChiaveUnivoca(*this, dc_.TabellaAliquoteIva, tipo, "CodiceIva",
                         S(EditS_CodiceIva->text()), "Cod. Aliquota");
}

// ---------------------------------------------------------------------------------------------
// Contributions

TFormContributi::TFormContributi(TDC& dc, QWidget* owner) : TFormTabellaBase(owner), dc_(dc) {
    setObjectName("FormContributi");
    static const TCampoPagina campi[] = {
        {"EditS_DescContributo", &CreaControllo<TEdit>, "GrpCampi", "Descrizione"},
        {"EditS_LabelContributo", &CreaControllo<TEdit>, "GrpCampi", "Dicitura in finestra"},
        {"EditS_Dicitura", &CreaControllo<TEdit>, "GrpCampi", "Dicitura in stampa"},
        {"EditS_Aliquota", &CreaControllo<TRxCalcEdit>, "GrpCampi", "Aliquota"},
        {"EditKS_TipoCassa", &CreaControllo<TComboBox>, "GrpCampi", "Tipo cassa"},
        {"EditB_IvaSuContributi", &CreaControllo<TCheckBox>, "GrpCampi", "Applica IVA"},
        {"EditB_RitenutaSuContributi", &CreaControllo<TCheckBox>, "GrpCampi",
         "Applica Ritenuta d'Acconto"},
        {"EditB_RitenutaEnasarcoSuContributi", &CreaControllo<TCheckBox>, "GrpCampi",
         "Applica Ritenuta Enasarco"},
        {"EditB_ContributiCorpoFattura", &CreaControllo<TCheckBox>, "GrpCampi",
         "Riporta in corpo fattura"},
        {"EditS_Ritenuta", &CreaControllo<TRxCalcEdit>, "GrpCampi", "Ritenuta"},
        {"EditS_RitenutaSul", &CreaControllo<TRxCalcEdit>, "GrpCampi", "% sul"},
        {"EditKS_TipoRitenuta", &CreaControllo<TComboBox>, "GrpCampi", "Tipo"},
        {"EditS_CausalePagamento", &CreaControllo<TComboBox>, "GrpCampi", "Causale"},
        {"EditS_RitenutaEnasarco", &CreaControllo<TRxCalcEdit>, "GrpCampi", "Enasarco"},
        {"EditS_RitenutaEnasarcoSul", &CreaControllo<TRxCalcEdit>, "GrpCampi", "% sul"},
    };
    CostruisciGruppoCampi(*this, "GrpCampi", "Dati Contributo", campi);
    EditS_DescContributo = Controllo<TEdit>(*this, "EditS_DescContributo");
    EditS_LabelContributo = Controllo<TEdit>(*this, "EditS_LabelContributo");
    EditS_Dicitura = Controllo<TEdit>(*this, "EditS_Dicitura");
    EditS_Aliquota = Controllo<TRxCalcEdit>(*this, "EditS_Aliquota");
    EditKS_TipoCassa = Controllo<TComboBox>(*this, "EditKS_TipoCassa");
    EditB_IvaSuContributi = Controllo<TCheckBox>(*this, "EditB_IvaSuContributi");
    EditB_RitenutaSuContributi = Controllo<TCheckBox>(*this, "EditB_RitenutaSuContributi");
    EditB_RitenutaEnasarcoSuContributi =
        Controllo<TCheckBox>(*this, "EditB_RitenutaEnasarcoSuContributi");
    EditB_ContributiCorpoFattura = Controllo<TCheckBox>(*this, "EditB_ContributiCorpoFattura");
    EditS_Ritenuta = Controllo<TRxCalcEdit>(*this, "EditS_Ritenuta");
    EditS_RitenutaSul = Controllo<TRxCalcEdit>(*this, "EditS_RitenutaSul");
    EditKS_TipoRitenuta = Controllo<TComboBox>(*this, "EditKS_TipoRitenuta");
    EditS_CausalePagamento = Controllo<TComboBox>(*this, "EditS_CausalePagamento");
    EditS_RitenutaEnasarco = Controllo<TRxCalcEdit>(*this, "EditS_RitenutaEnasarco");
    EditS_RitenutaEnasarcoSul = Controllo<TRxCalcEdit>(*this, "EditS_RitenutaEnasarcoSul");
    // Pairs each combo with the address of its list, so one loop fills all three and the entries
    // are not copied.
    for (auto [combo, voci] : {std::pair{EditKS_TipoCassa, &VociTipoCassa()},
                               {EditKS_TipoRitenuta, &VociTipoRitenuta()},
                               {EditS_CausalePagamento, &VociCausalePagamento()}}) {
        combo->clear();
        AggiungiVoci(*combo, *voci);
    }
    // The wording after each "% sul" rate.
    for (const char* nome : {"EditS_RitenutaSul", "EditS_RitenutaEnasarcoSul"}) {
        // The row panel of a field is found under 'Pnl' plus the field's name, so renaming a field
        // in the table above means renaming it here too.
        QWidget* riga = Controllo<QWidget>(*this, (std::string("Pnl") + nome).c_str());
        auto* fine = new TLabel(Q("% dell'imponibile"), riga);
        // `nome + 6` skips the six characters of 'EditS_': 'EditS_RitenutaSul' gives the label the
        // name 'LblFineRitenutaSul'. A name with a prefix of another length would be cut in the
        // wrong place.
        fine->setObjectName(Q(std::string("LblFine") + (nome + 6)));
        riga->layout()->addWidget(fine);
    }
    // Hides the whole row, caption included. The check box still exists and is still written to
    // the record, which is why Modifica and MostraRecord can set it without the user seeing it.
    Controllo<QWidget>(*this, "PnlEditB_ContributiCorpoFattura")->setVisible(false);
    Costruisci();
    ImpostaColonne(*this, {{"DescContributo", "Descrizione"},
                           {"Aliquota", "Aliquota"},
                           {"IvaSuContributi", "Appl. Iva"},
                           {"RitenutaSuContributi", "Appl. Rit."},
                           {"RitenutaEnasarcoSuContributi", "Appl. ena."},
                           {"Ritenuta", "Ritenuta"},
                           {"RitenutaSul", "Ritenuta su"},
                           {"RitenutaEnasarco", "Enasarco"},
                           {"RitenutaEnasarcoSul", "Enasarco su"}});
}

TDataSet* TFormContributi::Tabella() {
    return &dc_.TabellaContributi;
}

// The description is the key that the user sees, while IdContributo is the one assigned by
// Modifica. This check covers the description only.
bool TFormContributi::ModificaConsentita(unsigned char tipo) {
    return ChiaveUnivoca(*this, dc_.TabellaContributi, tipo, "DescContributo",
                         S(EditS_DescContributo->text()), "Descrizione");
}

// Gives one more than the larger of two numbers: the highest id in the table and the last id noted
// in the configuration. With ids 0, 1 and 2, deleting 2 leaves a highest id of 1, but the
// configuration still says 2, so the next is 3 and the deleted id is not given out again.
int TFormContributi::ProssimoIdContributo() {
    // Starting from -1 makes 0 the first id when both the table and the configuration have none.
    int massimo = -1;
    TDataSet& t = dc_.TabellaContributi;
    if (t.Active()) {
        // The scan moves the cursor, and Modifica goes on to edit the current row, so the position
        // has to be put back.
        TKeepPosition qui(t);
        for (t.First(); !t.Eof(); t.Next())
            massimo = std::max(massimo, t.FieldByName("IdContributo")->AsInteger());
        qui.Restore();
    }
    // Without a configuration the table alone decides, and the id of a deleted last row can then
    // come up again.
    if (TConfigurazione* c = GetConfigurazione())
        massimo = std::max(massimo, c->ReadInteger("Contributi", "UltimoIdContributo", -1));
    return massimo + 1;
}

// Writes one contribution and its id. A refused change skips the write and the save; a change that
// FormToRecord rejects is cancelled, yet the table is still saved. MostraRecord runs in every
// case.
bool TFormContributi::Modifica(unsigned char tipo) {
    bool result = false;
    if (ModificaConsentita(tipo)) {
        TDataSet& t = dc_.TabellaContributi;
        if (tipo == 2) {
            result = EliminaRiga(t, true);
        } else {
            // A modify on an empty table adds, so it takes a new id too.
            const bool nuovo = tipo == 0 || t.IsEmpty();
            // Settled before Append or Edit, because the search for a new id walks through the
            // table and must not do so with a row pending. A plain modify keeps the id that the
            // row has.
            const int id =
                nuovo ? ProssimoIdContributo() : t.FieldByName("IdContributo")->AsInteger();
            if (tipo == 0)
                t.Append();
            else
                t.Edit();
            // The document body always carries the contribution.
            EditB_ContributiCorpoFattura->setChecked(true);
            // Copies the controls to the record, so the hidden box has to be checked before this
            // call to be stored as true. A result that isn't empty means a field was rejected.
            if (FormToRecord(t, this, LabelInfo).empty()) {
                // No control of this window holds the id, so it is set by hand before the Post.
                t.FieldByName("IdContributo")->SetAsInteger(id);
                t.Post();
                result = true;
                // Noted only after the Post and only for a new row: a cancelled add uses up no id,
                // and modifying an old row can't set the counter back.
                if (nuovo)
                    if (TConfigurazione* c = GetConfigurazione())
                        c->WriteInteger("Contributi", "UltimoIdContributo", id);
            } else {
                t.Cancel();
            }
        }
        Salva();
    }
    MostraRecord();
    return result;
}

// The base call comes first because it may load the hidden box from the current row; checking it
// afterwards makes it true whatever the row holds, and also when there is no row.
void TFormContributi::MostraRecord() {
    TFormTabellaBase::MostraRecord();
    EditB_ContributiCorpoFattura->setChecked(true);
}

void TFormContributi::AllaVisualizzazione() {
    SetComboDropDownWidth(EditKS_TipoCassa, 0, true);
    SetComboDropDownWidth(EditKS_TipoRitenuta, 0, true);
}

// ---------------------------------------------------------------------------------------------
// Units of measure

TFormUnitaMisura::TFormUnitaMisura(TDC& dc, QWidget* owner) : TFormTabellaBase(owner), dc_(dc) {
    setObjectName("FormUnitaMisura");
    static const TCampoPagina campi[] = {
        {"EditS_Unita", &CreaControllo<TEdit>, "GrpCampi", "Unità"},
        {"EditS_Descrizione", &CreaControllo<TEdit>, "GrpCampi", "Descrizione"},
    };
    CostruisciGruppoCampi(*this, "GrpCampi", "Unità di misura", campi);
    EditS_Unita = Controllo<TEdit>(*this, "EditS_Unita");
    EditS_Descrizione = Controllo<TEdit>(*this, "EditS_Descrizione");
    Costruisci();
}

TDataSet* TFormUnitaMisura::Tabella() {
    return &dc_.TabellaUnitaMisura;
}

// ---------------------------------------------------------------------------------------------
// Print wordings

TFormDiciture::TFormDiciture(TDC& dc, QWidget* owner) : TFormTabellaBase(owner), dc_(dc) {
    setObjectName("FormDiciture");
    static const TCampoPagina campi[] = {
        {"EditS_IdDicitura", &CreaControllo<TEdit>, "GrpCampi", "Codice dicitura"},
        {"EditS_Dicitura", &CreaControllo<TEdit>, "GrpCampi", "Dicitura"},
    };
    CostruisciGruppoCampi(*this, "GrpCampi", "Campi dicitura", campi);
    EditS_IdDicitura = Controllo<TEdit>(*this, "EditS_IdDicitura");
    EditS_Dicitura = Controllo<TEdit>(*this, "EditS_Dicitura");
    // The code can be read but not typed over: AllaVisualizzazione finds a wording by it, and a
    // changed code would make the default come back as a second row.
    EditS_IdDicitura->setEnabled(false);
    Costruisci();
    ImpostaColonne(*this, {{"IdDicitura", "Id"}, {"Dicitura", "Dicitura"}});
}

TDataSet* TFormDiciture::Tabella() {
    return &dc_.TabellaDiciture;
}

// Turns off adding and deleting, then completes the table with each default wording whose code it
// lacks. The buttons are set before the test for a closed table, so they are off in that case too.
void TFormDiciture::AllaVisualizzazione() {
    BtnAggiungi->setEnabled(false);
    BtnElimina->setEnabled(false);
    TDataSet& t = dc_.TabellaDiciture;
    if (!t.Active()) return;
    const TStringList& predefinite = CaricaDicitureDefault();
    bool aggiunte = false;
    for (int i = 0; i < predefinite.Count(); ++i) {
        const std::string id = predefinite.Names(i);
        // Entries without a code are skipped, and so are codes already in the table, whose wording
        // stays as the user left it. With defaults A, B and C and only an edited B in the table, A
        // and C are added and B isn't touched.
        if (id.empty() || LocateField(t, "IdDicitura", id)) continue;
        t.Append();
        t.FieldByName("IdDicitura")->SetAsString(id);
        t.FieldByName("Dicitura")->SetAsString(predefinite.ValueFromIndex(i));
        t.Post();
        aggiunte = true;
    }
    // The table is saved only when something was added. The appends leave the cursor on the last
    // new row, so it is brought back to the top.
    if (aggiunte) {
        Salva();
        t.First();
    }
}

// ---------------------------------------------------------------------------------------------
// Comments and payment terms

TFormCommenti::TFormCommenti(TDC& dc, QWidget* owner) : TFormTabellaBase(owner), dc_(dc) {
    setObjectName("FormCommenti");
    static const TCampoPagina campi[] = {
        {"EditS_IdCommento", &CreaControllo<TEdit>, "GrpCampi", "Codice commento"},
        {"EditKS_IdTipologia", &CreaControllo<TComboBox>, "GrpCampi", "Tipologia commento"},
        {"EditS_Commento", &CreaControllo<TMemo>, "GrpCampi", "Commento"},
    };
    CostruisciGruppoCampi(*this, "GrpCampi", "Campi commento", campi);
    EditS_IdCommento = Controllo<TEdit>(*this, "EditS_IdCommento");
    EditKS_IdTipologia = Controllo<TComboBox>(*this, "EditKS_IdTipologia");
    EditS_Commento = Controllo<TMemo>(*this, "EditS_Commento");
    // Each comment is of one of two kinds, so general comments and payment terms can share a
    // single table.
    RiempiCombo(EditKS_IdTipologia, {"CM - Commenti", "PM - Modalità di pagamento"});
    Costruisci();
}

TDataSet* TFormCommenti::Tabella() {
    return &dc_.TabellaCommenti;
}

// ---------------------------------------------------------------------------------------------
// Create functions and openers

TFormAliquoteIva* AliquoteIva::Create(QWidget* owner) {
    // Takes the global DC by reference, as the other Create functions below do, so the data module
    // must be there first and must outlive the window.
    return SafeCreateForm<TFormAliquoteIva>(*DC, owner);
}
TFormContributi* Contributi::Create(QWidget* owner) {
    return SafeCreateForm<TFormContributi>(*DC, owner);
}
TFormUnitaMisura* UnitaMisura::Create(QWidget* owner) {
    return SafeCreateForm<TFormUnitaMisura>(*DC, owner);
}
TFormDiciture* Diciture::Create(QWidget* owner) {
    return SafeCreateForm<TFormDiciture>(*DC, owner);
}
TFormCommenti* Commenti::Create(QWidget* owner) {
    return SafeCreateForm<TFormCommenti>(*DC, owner);
}

int MostraAliquoteIva(QWidget* owner) {
    return MostraELibera(AliquoteIva::Create(owner));
}
int MostraContributi(QWidget* owner) {
    return MostraELibera(Contributi::Create(owner));
}
int MostraUnitaMisura(QWidget* owner) {
    const int result = MostraELibera(UnitaMisura::Create(owner));
    // Brings the data module's list of units up to date once the window has closed. It runs
    // whatever the modal result is, and the result is kept first so that it can still be returned.
    if (DC) DC->AggiornaElencoUnitaMisura();
    return result;
}
int MostraDiciture(QWidget* owner) {
    return MostraELibera(Diciture::Create(owner));
}
int MostraCommenti(QWidget* owner) {
    return MostraELibera(Commenti::Create(owner));
}
