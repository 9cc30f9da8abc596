/*
 * Records stock loads and moves the stock of the items they name, keeping the two tables in step.
 * Modifica notes the old row, lets the base form change it with saving held back, and works out
 * from old and new values how much each item's stock moves. RegistraCarico then applies those
 * movements and writes loads and stock together, or undoes both. The flag differita_ links the two
 * halves: while it is set, the base form's request to save does nothing.
 */
#include "registries/TblCarichi.h"

#include <map>
#include <memory>
#include <set>

#include "Support/Binding.h"
#include "Support/ErrorReport.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "documents/GiornaleModifiche.h"
#include "documents/ScritturaArchivio.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/StringList.h"
#include "platform/ui/UiService.h"
#include "registries/PannelliRegistro.h"

namespace {

TDcVantix& Vantix() {
    if (!DcVantix) throw Exception("Il modulo dati del magazzino non è stato creato.");
    return *DcVantix;
}

using F = TFormTabellaCarichi;
const TComponent<F> kComponents[] = {
    {.name = "RigaArticolo", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblNome", .kind = Widget<TLabel>, .parent = "RigaArticolo", .caption = "Nome"},
    {.name = "EditKS_Nome", .kind = Field<&F::EditKS_Nome>, .parent = "RigaArticolo", .stretch = 3},
    {.name = "LblQuantita",
     .kind = Widget<TLabel>,
     .parent = "RigaArticolo",
     .caption = "Quantità"},
    {.name = "EditS_Quantita",
     .kind = Field<&F::EditS_Quantita>,
     .parent = "RigaArticolo",
     .stretch = 1},
    {.name = "RigaRiferimento", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblIdFornitore",
     .kind = Widget<TLabel>,
     .parent = "RigaRiferimento",
     .caption = "Fornitore"},
    {.name = "EditKS_IdFornitore",
     .kind = Field<&F::EditKS_IdFornitore>,
     .parent = "RigaRiferimento",
     .stretch = 3},
    {.name = "LblRiferimento",
     .kind = Widget<TLabel>,
     .parent = "RigaRiferimento",
     .caption = "Riferimento"},
    {.name = "EditS_Riferimento",
     .kind = Field<&F::EditS_Riferimento>,
     .parent = "RigaRiferimento",
     .stretch = 1},
    {.name = "LblData", .kind = Widget<TLabel>, .parent = "RigaRiferimento", .caption = "Data"},
    {.name = "EditS_Data",
     .kind = Field<&F::EditS_Data>,
     .parent = "RigaRiferimento",
     .stretch = 1},
    {.kind = Stretch},
};

}  // namespace

// Works on the stock table in memory and posts one row. With 10 in stock, -4 leaves 6; an item
// without a row starts from 0, so 5 gives 5. No lower limit applies, and the result may go below
// zero.
void MuoviScorta(const std::string& nome, double quantita) {
    TDataSet& magazzino = Vantix().TabellaMagazzino;
    double scorta = 0;
    if (magazzino.Locate("Nome", Variant(nome), 0)) {
        scorta = magazzino.FieldByName("Quantita")->AsFloat();
        magazzino.Edit();
    } else {
        magazzino.Append();
        magazzino.FieldByName("Nome")->SetAsString(nome);
    }
    magazzino.FieldByName("Quantita")->SetAsFloat(scorta + quantita);
    magazzino.Post();
}

TFormTabellaCarichi::TFormTabellaCarichi(QWidget* owner) : TFormTabellaBase(owner) {
    setObjectName("FormTabellaCarichi");
    BuildInto(*this, *PnlCampi, kComponents);
    AllineaEtichette({findChild<QWidget*>("LblNome"), findChild<QWidget*>("LblIdFornitore")});
    resize(760, 520);
    Costruisci();
    AllaVisualizzazione();
}

TFormTabellaCarichi* TFormTabellaCarichi::Create(QWidget* owner) {
    return SafeCreateForm<TFormTabellaCarichi>(owner);
}

TDataSet* TFormTabellaCarichi::Tabella() {
    return &Vantix().TabellaCarichi;
}

std::string TFormTabellaCarichi::Titolo() {
    return "Carichi magazzino";
}

std::vector<TCampoObbligatorio> TFormTabellaCarichi::CampiObbligatori() {
    // A load without an item would give stock to nobody.
    return {{"Nome", EditKS_Nome}};
}

void TFormTabellaCarichi::AllaVisualizzazione() {
    TFormTabellaBase::AllaVisualizzazione();
    TStringList fornitori;
    FillListFromFields(fornitori, Vantix().TabellaFornitori, "IdFornitore", "Denominazione");
    RiempiCombo(*EditKS_IdFornitore, fornitori);
    // An item is listed once even when several price lists hold it.
    TStringList articoli;
    // Without an open items table the item list is simply left empty.
    if (DC && DC->TabellaArticoli.Active()) {
        TDataSet& a = DC->TabellaArticoli;
        std::set<std::string> visti;
        const TBookmark qui = a.IsEmpty() ? TBookmark() : a.GetBookmark();
        for (a.First(); !a.Eof(); a.Next()) {
            const std::string nome = a.FieldByName("Nome")->AsString();
            // insert reports true only for a name not met before, so the first row of an item
            // supplies the description shown.
            if (visti.insert(nome).second)
                articoli.Add(nome + DefaultKeySeparator + a.FieldByName("Descrizione")->AsString());
        }
        if (!qui.empty()) a.GotoBookmark(qui);
    }
    RiempiCombo(*EditKS_Nome, articoli);
    MostraRecord();
}

bool TFormTabellaCarichi::Modifica(unsigned char tipo) {
    TDataSet& carichi = Vantix().TabellaCarichi;
    std::string vecchioNome;
    double vecchia = 0;
    // The old item and quantity must be read before the base form changes or deletes the row. An
    // add (tipo 0) has no old values and takes nothing off.
    if (tipo != 0 && !carichi.IsEmpty()) {
        vecchioNome = carichi.FieldByName("Nome")->AsString();
        vecchia = carichi.FieldByName("Quantita")->AsFloat();
    }
    const bool eliminando = tipo == 2;
    // The row is written below, with the stock it moves, as one change.
    differita_ = true;
    bool fatto = false;
    try {
        fatto = TFormTabellaBase::Modifica(tipo);
    } catch (...) {
        // The flag is cleared on this path too; left set, it would make later saves of the loads
        // do nothing.
        differita_ = false;
        throw;
    }
    differita_ = false;
    if (!fatto) return false;
    // What the row holds now, as posted, names the item and the quantity loaded.
    std::map<std::string, double> movimenti;
    // Summing by item covers each case: 10 changed to 12 on one item gives -10 + 12 = 2, while
    // moving the load from A to B gives A -10 and B +12. Deleting a load of 10 gives just -10.
    if (tipo != 0 && !vecchioNome.empty()) movimenti[vecchioNome] -= vecchia;
    // After a delete the cursor may stand on another load, whose quantity must not be counted.
    if (!eliminando && !carichi.IsEmpty())
        movimenti[carichi.FieldByName("Nome")->AsString()] +=
            carichi.FieldByName("Quantita")->AsFloat();
    try {
        RegistraCarico(movimenti);
    } catch (const std::exception& e) {
        // By now RegistraCarico has put both tables back, so the error is shown here and the
        // caller only learns that the change did not happen.
        ReportCaught(e, ExceptionMessage(e), "Modifica", 1);
        return false;
    }
    return true;
}

void TFormTabellaCarichi::SalvaTabella(TDataSet& tabella) {
    if (!differita_) TFormTabellaBase::SalvaTabella(tabella);
}

void TFormTabellaCarichi::RegistraCarico(const std::map<std::string, double>& movimenti) {
    TDC& dc = *DC;
    TDcVantix& vantix = Vantix();
    const std::string percorso =
        dc.PercorsoSalvataggio(dc.VerificaTabellaCondivisa("Carichi"), "Data", "Carichi");
    // Declared outside the try so that the handler can still undo the stock; the archive write is
    // inside, and is already destroyed when the handler runs.
    TGiornaleModifiche giornale;
    try {
        // Under the archive's lock, which document saves take to move the stock as well: the
        // stock is read again when another workstation wrote it, and the loads must be the
        // ones this window shows, or their stock would be counted twice or lost.
        TScritturaArchivio scrittura(dc);
        // Checked before any stock moves. The exception discards this change and reloads the
        // table, so the user can repeat it on current rows.
        if (dc.FileCambiato(vantix.TabellaCarichi, percorso)) throw Exception(kCarichiCambiati);
        // The stock table is put in the journal before MuoviScorta touches it, otherwise Annulla
        // would have no earlier state to return to.
        giornale.Tabella(vantix.TabellaMagazzino);
        for (const auto& [nome, quantita] : movimenti) MuoviScorta(nome, quantita);
        scrittura.Tabella(vantix.TabellaCarichi, percorso);
        scrittura.Tabella(vantix.TabellaMagazzino, vantix.PercorsoMagazzino());
        scrittura.Conferma();
        // The journal is confirmed last: if confirming the files throws, the stock rows in memory
        // can still be undone.
        giornale.Conferma();
    } catch (...) {
        // Neither the load nor its stock stands: both go back to what the files hold.
        giornale.Annulla();
        // The journal covers only the stock table, so the loads need this separate restore.
        RipristinaTabella();
        throw;
    }
}

void ApriTabellaCarichi(QWidget* owner) {
    std::unique_ptr<TFormTabellaCarichi> form(TFormTabellaCarichi::Create(owner));
    if (form) ShowModal(*form);
}
