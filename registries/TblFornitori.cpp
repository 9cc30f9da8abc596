/*
 * Maintains the list of suppliers on the shared table form, adding a VAT code choice to the usual
 * contact fields. The constructor builds the controls before anything uses them, then has the base
 * form set itself up and fills the VAT choices. Names are checked for duplicates through
 * ModificaConsentita, which reads the editor rather than the stored row.
 */
#include "registries/TblFornitori.h"

#include <vector>

#include "Support/Binding.h"
#include "Support/ModalForm.h"
#include "Support/Sistema.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/StringList.h"
#include "platform/ui/UiService.h"
#include "registries/PannelliRegistro.h"

namespace {

TDcVantix& Vantix() {
    if (!DcVantix) throw Exception("Il modulo dati dei fornitori non è stato creato.");
    return *DcVantix;
}

using F = TFormTabellaFornitori;

// The supplier's VAT code beside the name.
const TComponent<F> kPrimaRiga[] = {
    {.name = "LblCodiceIva",
     .kind = Widget<TLabel>,
     .parent = "RigaDenominazione",
     .caption = "Aliquota Iva Cliente"},
    {.name = "EditKS_CodiceIva",
     .kind = Field<&F::EditKS_CodiceIva>,
     .parent = "RigaDenominazione",
     .stretch = 2},
    {.name = "BtnGestioneIva",
     .kind = Field<&F::BtnGestioneIva>,
     .parent = "RigaDenominazione",
     .hint = "Le aliquote IVA si gestiscono dalla loro tabella",
     .picture = "IcoAliquota"},
};

// The name and contact rows and the free space under them.
std::vector<TComponent<F>> Componenti() {
    // The VAT controls are handed over as extras for the name row, which they join by naming
    // "RigaDenominazione" as parent. The stretch goes last so that spare height falls below the
    // rows.
    std::vector<TComponent<F>> c = RigheContatti<F>("", "Denominazione Fornitore", kPrimaRiga);
    c.push_back({.kind = Stretch});
    return c;
}

}  // namespace

TFormTabellaFornitori::TFormTabellaFornitori(QWidget* owner) : TFormTabellaBase(owner) {
    setObjectName("FormTabellaFornitori");
    BuildInto<F>(*this, *PnlCampi, Componenti());
    // Must follow BuildInto, since it dereferences two editors that are null until then.
    PreparaRigheContatti(*this, *EditS_Provincia, *EditS_CAP);
    // The VAT rates have their own window, opened from the main menu.
    BtnGestioneIva->setEnabled(false);
    PnlCampi->setMinimumHeight(220);
    resize(900, 600);
    Costruisci();
    AllaVisualizzazione();
}

TFormTabellaFornitori* TFormTabellaFornitori::Create(QWidget* owner) {
    return SafeCreateForm<TFormTabellaFornitori>(owner);
}

TDataSet* TFormTabellaFornitori::Tabella() {
    return &Vantix().TabellaFornitori;
}

std::string TFormTabellaFornitori::Titolo() {
    return "Elenco Fornitori";
}

bool TFormTabellaFornitori::ModificaConsentita(unsigned char tipo) {
    return ValoreUnico(Vantix().TabellaFornitori, "Denominazione", "Denominazione",
                       S(EditS_Denominazione->text()), tipo, LabelInfo);
}

void TFormTabellaFornitori::ImpostaPulsanti() {
    TFormTabellaBase::ImpostaPulsanti();
}

void TFormTabellaFornitori::AllaVisualizzazione() {
    TFormTabellaBase::AllaVisualizzazione();
    // The supplier's VAT code is one of the VAT rates, as a customer's is; an empty entry
    // leaves it unset.
    TStringList aliquote;
    // With no data module or a closed rates table, the list holds just the empty entry.
    if (DC && DC->TabellaAliquoteIva.Active())
        FillListFromFields(aliquote, DC->TabellaAliquoteIva, "CodiceIva", "DicituraIva");
    aliquote.Insert(0, "");
    // The chosen code is read before the list is refilled and selected again afterwards, so that
    // refreshing the choices does not lose it.
    const std::string scelto = CodiceCombo(*EditKS_CodiceIva);
    RiempiCombo(*EditKS_CodiceIva, aliquote);
    SelezionaCodice(*EditKS_CodiceIva, scelto);
}

// Uses the address now in the editor, even if it has not been saved.
void TFormTabellaFornitori::BtnSendMailClick() {
    OpenUrlOrOfferCopy(this, "mailto:" + S(EditS_IndirizzoMail->text()));
}

void ApriTabellaFornitori(QWidget* owner) {
    MostraELibera(TFormTabellaFornitori::Create(owner));
}
