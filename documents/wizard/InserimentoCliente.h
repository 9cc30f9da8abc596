// The first page of the new-document wizard: the recipient of the document. It picks a customer
// from the registry by name, lets the user edit or paste the data, checks the VAT number and
// the fiscal code, can add or update the customer in the registry, and writes everything into
// the one header row of TabellaClienteInFattura, which must be the current row when the page
// is shown.
#pragma once

#include <string>

#include "documents/wizard/PaginaWizard.h"

class QAction;
class QMenu;
class TBitBtn;
class TCheckBox;
class TComboBox;
class TEdit;
class TMemo;
class TPageControl;
class TPanel;
class TTabSheet;

class TFormInserimentoCliente : public TPaginaWizard {
    Q_OBJECT
public:
    explicit TFormInserimentoCliente(TContestoWizard& contesto, QWidget* owner = nullptr);

    std::string_view NomeClasse() const override { return "TFormInserimentoCliente"; }

    void FormShow() override;
    void AvantiClick();
    void BtnSearchClienteClick();
    void BtnDestinazioneAutomaticaClick();
    void BtnFastLoadClick();
    // "Campi aggiuntivi" shows the custom-field editors while it is down; "Mostra sempre campi
    // aggiuntivi" shows them at every page and keeps its tick in the settings.
    void BtnCampiAggiuntiviClick();
    void PopSempreAggiuntiviClick();
    void MostraCampiAggiuntivi(bool mostra);
    void EditS_DenominazioneChange();
    void EditS_DenominazioneExit();
    // Field checks; true when they pass.
    bool ControlloCampi();
    void CaricaCliente();
    // The pasted "Key: value" text of the fast load applied to the controls.
    void CaricaTestoVeloce(std::string_view testo);

    TPageControl* Pages = nullptr;
    TTabSheet* PageDestinatario = nullptr;
    TTabSheet* PageDestinazione = nullptr;
    TTabSheet* PageFatturaElettronica = nullptr;
    TTabSheet* PageAgente = nullptr;
    TComboBox* EditS_Denominazione = nullptr;
    TEdit* EditS_PartitaIVA = nullptr;
    TEdit* EditS_CodiceFiscale = nullptr;
    TEdit* EditS_Indirizzo = nullptr;
    TEdit* EditS_Citta = nullptr;
    TEdit* EditS_Provincia = nullptr;
    TEdit* EditS_CAP = nullptr;
    TEdit* EditS_IndirizzoMail = nullptr;
    TEdit* EditS_Telefono = nullptr;
    TEdit* EditS_TelefonoAlternativo = nullptr;
    TEdit* EditS_ModalitaPagamento = nullptr;
    TEdit* EditS_Fax = nullptr;
    TEdit* EditS_Stato = nullptr;
    TEdit* EditS_CodiceStato = nullptr;
    TComboBox* EditKS_CodiceIva = nullptr;
    TCheckBox* EditB_Elettronica = nullptr;
    TMemo* EditS_Destinazione = nullptr;
    TEdit* EditS_CodiceDestinatario = nullptr;
    TComboBox* EditKS_TipoFatturaElettronica = nullptr;
    TEdit* EditS_PecDestinatario = nullptr;
    TComboBox* EditKS_IdAgente = nullptr;
    TCheckBox* EditB_CaricoAgente = nullptr;
    TCheckBox* Archivia = nullptr;
    TBitBtn* BtnAvanti = nullptr;
    TBitBtn* BtnSearchCliente = nullptr;
    TBitBtn* BtnDestinazioneAutomatica = nullptr;
    TBitBtn* BtnFastLoad = nullptr;
    TBitBtn* BtnOpzioni = nullptr;
    QMenu* PopupControlli = nullptr;
    QAction* PopupIgnoraPIVA = nullptr;
    QAction* PopupIgnoraCF = nullptr;
    TSpeedButton* BtnCampiAggiuntivi = nullptr;
    QAction* PopSempreAggiuntivi = nullptr;
    TPanel* PnlCampiAggiuntivi = nullptr;
    // The custom-field editors over the header row, docked in PnlCampiAggiuntivi; none until
    // the page is shown, or when no registry services are installed.
    QPointer<QWidget> CampiAggiuntivi;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreaCampiAggiuntivi();
    void RiempiElenchi();
    // Copies the controls into the current row of the customers table; false after an error.
    bool AggiornaArchivioClienti();

    std::string ultimoCaricato_;
    bool digitando_ = false;
};

namespace InserimentoCliente {
// A new customer page; a failure goes to the error report entry and gives nullptr.
TFormInserimentoCliente* Create(TContestoWizard& contesto);
}  // namespace InserimentoCliente
