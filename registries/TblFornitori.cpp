#include "registries/TblFornitori.h"

#include <memory>

#include "Support/Binding.h"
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
constexpr std::string_view kHintRicerca = "Cerca il testo indicato nella colonna";
const TComponent<F> kComponents[] = {
    {.name = "RigaDenominazione", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblDenominazione",
     .kind = Widget<TLabel>,
     .parent = "RigaDenominazione",
     .caption = "Denominazione Fornitore"},
    {.name = "EditS_Denominazione",
     .kind = Field<&F::EditS_Denominazione>,
     .parent = "RigaDenominazione",
     .stretch = 3},
    {.name = "BtnSrc_Denominazione",
     .kind = Field<&F::BtnSrc_Denominazione>,
     .parent = "RigaDenominazione",
     .hint = kHintRicerca,
     .picture = "IcoLente"},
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
    {.name = "RigaFiscale", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblPartitaIVA",
     .kind = Widget<TLabel>,
     .parent = "RigaFiscale",
     .caption = "Partita IVA"},
    {.name = "EditS_PartitaIVA",
     .kind = Field<&F::EditS_PartitaIVA>,
     .parent = "RigaFiscale",
     .stretch = 1},
    {.name = "BtnSrc_PartitaIVA",
     .kind = Field<&F::BtnSrc_PartitaIVA>,
     .parent = "RigaFiscale",
     .hint = kHintRicerca,
     .picture = "IcoLente"},
    {.name = "LblCodiceFiscale",
     .kind = Widget<TLabel>,
     .parent = "RigaFiscale",
     .caption = "Codice Fiscale"},
    {.name = "EditS_CodiceFiscale",
     .kind = Field<&F::EditS_CodiceFiscale>,
     .parent = "RigaFiscale",
     .stretch = 1},
    {.name = "BtnSrc_CodiceFiscale",
     .kind = Field<&F::BtnSrc_CodiceFiscale>,
     .parent = "RigaFiscale",
     .hint = kHintRicerca,
     .picture = "IcoLente"},
    {.name = "RigaIndirizzo", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblIndirizzo",
     .kind = Widget<TLabel>,
     .parent = "RigaIndirizzo",
     .caption = "Indirizzo"},
    {.name = "EditS_Indirizzo",
     .kind = Field<&F::EditS_Indirizzo>,
     .parent = "RigaIndirizzo",
     .stretch = 3},
    {.name = "LblCitta", .kind = Widget<TLabel>, .parent = "RigaIndirizzo", .caption = "Città"},
    {.name = "EditS_Citta",
     .kind = Field<&F::EditS_Citta>,
     .parent = "RigaIndirizzo",
     .stretch = 2},
    {.name = "LblProvincia",
     .kind = Widget<TLabel>,
     .parent = "RigaIndirizzo",
     .caption = "Provincia"},
    {.name = "EditS_Provincia", .kind = Field<&F::EditS_Provincia>, .parent = "RigaIndirizzo"},
    {.name = "LblCAP", .kind = Widget<TLabel>, .parent = "RigaIndirizzo", .caption = "C.A.P."},
    {.name = "EditS_CAP", .kind = Field<&F::EditS_CAP>, .parent = "RigaIndirizzo"},
    {.name = "RigaTelefoni", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblTelefono",
     .kind = Widget<TLabel>,
     .parent = "RigaTelefoni",
     .caption = "Telefono"},
    {.name = "EditS_Telefono",
     .kind = Field<&F::EditS_Telefono>,
     .parent = "RigaTelefoni",
     .stretch = 1},
    {.name = "BtnSrc_Telefono",
     .kind = Field<&F::BtnSrc_Telefono>,
     .parent = "RigaTelefoni",
     .hint = kHintRicerca,
     .picture = "IcoLente"},
    {.name = "LblTelefonoAlternativo",
     .kind = Widget<TLabel>,
     .parent = "RigaTelefoni",
     .caption = "Telefono Alternativo"},
    {.name = "EditS_TelefonoAlternativo",
     .kind = Field<&F::EditS_TelefonoAlternativo>,
     .parent = "RigaTelefoni",
     .stretch = 1},
    {.name = "BtnSrc_TelefonoAlternativo",
     .kind = Field<&F::BtnSrc_TelefonoAlternativo>,
     .parent = "RigaTelefoni",
     .hint = kHintRicerca,
     .picture = "IcoLente"},
    {.name = "LblFax", .kind = Widget<TLabel>, .parent = "RigaTelefoni", .caption = "Fax"},
    {.name = "EditS_Fax", .kind = Field<&F::EditS_Fax>, .parent = "RigaTelefoni", .stretch = 1},
    {.name = "BtnSrc_Fax",
     .kind = Field<&F::BtnSrc_Fax>,
     .parent = "RigaTelefoni",
     .hint = kHintRicerca,
     .picture = "IcoLente"},
    {.name = "RigaMail", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblIndirizzoMail",
     .kind = Widget<TLabel>,
     .parent = "RigaMail",
     .caption = "Indirizzo E-Mail"},
    {.name = "EditS_IndirizzoMail",
     .kind = Field<&F::EditS_IndirizzoMail>,
     .parent = "RigaMail",
     .stretch = 3},
    {.name = "BtnSrc_IndirizzoMail",
     .kind = Field<&F::BtnSrc_IndirizzoMail>,
     .parent = "RigaMail",
     .hint = kHintRicerca,
     .picture = "IcoLente"},
    {.name = "BtnSendMail",
     .kind = Field<&F::BtnSendMail>,
     .parent = "RigaMail",
     .hint = "Invia una mail all'indirizzo a fianco indicato",
     .handler = &F::BtnSendMailClick,
     .picture = "IcoMail"},
    {.name = "LblStato", .kind = Widget<TLabel>, .parent = "RigaMail", .caption = "Stato"},
    {.name = "EditS_Stato", .kind = Field<&F::EditS_Stato>, .parent = "RigaMail", .stretch = 1},
    {.name = "RigaPagamento", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.name = "LblModalitaPagamento",
     .kind = Widget<TLabel>,
     .parent = "RigaPagamento",
     .caption = "Banca Appoggio/Modalita Pagamento Abituali"},
    {.name = "EditS_ModalitaPagamento",
     .kind = Field<&F::EditS_ModalitaPagamento>,
     .parent = "RigaPagamento",
     .stretch = 1},
    {.kind = Stretch},
};

}  // namespace

TFormTabellaFornitori::TFormTabellaFornitori(QWidget* owner) : TFormTabellaBase(owner) {
    setObjectName("FormTabellaFornitori");
    BuildInto(*this, *PnlCampi, kComponents);
    AllineaEtichette({findChild<QWidget*>("LblDenominazione"), findChild<QWidget*>("LblPartitaIVA"),
                      findChild<QWidget*>("LblIndirizzo"), findChild<QWidget*>("LblTelefono"),
                      findChild<QWidget*>("LblIndirizzoMail")});
    EditS_Provincia->setMaximumWidth(60);
    EditS_CAP->setMaximumWidth(70);
    connect(EditS_Provincia, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int at = EditS_Provincia->cursorPosition();
        EditS_Provincia->setText(text.toUpper());
        EditS_Provincia->setCursorPosition(at);
    });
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
    if (DC && DC->TabellaAliquoteIva.Active())
        FillListFromFields(aliquote, DC->TabellaAliquoteIva, "CodiceIva", "DicituraIva");
    aliquote.Insert(0, "");
    const std::string scelto = CodiceCombo(*EditKS_CodiceIva);
    RiempiCombo(*EditKS_CodiceIva, aliquote);
    SelezionaCodice(*EditKS_CodiceIva, scelto);
}

void TFormTabellaFornitori::BtnSendMailClick() {
    OpenUrlOrOfferCopy(this, "mailto:" + S(EditS_IndirizzoMail->text()));
}

void ApriTabellaFornitori(QWidget* owner) {
    std::unique_ptr<TFormTabellaFornitori> form(TFormTabellaFornitori::Create(owner));
    if (form) ShowModal(*form);
}
