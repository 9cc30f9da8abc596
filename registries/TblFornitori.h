// The suppliers registry on the base table form: unique names compared exactly, the field
// search beside the fields, the mail button and the supplier's VAT code chosen among the VAT
// rates.
#pragma once

#include <string>

#include "Support/Controlli.h"
#include "registries/TabellaBase.h"

class TFormTabellaFornitori : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormTabellaFornitori(QWidget* owner = nullptr);
    static TFormTabellaFornitori* Create(QWidget* owner = nullptr);

    TDataSet* Tabella() override;
    std::string Titolo() override;
    bool ModificaConsentita(unsigned char tipo) override;
    void ImpostaPulsanti() override;
    void AllaVisualizzazione() override;

    void BtnSendMailClick();

    TEdit* EditS_Denominazione = nullptr;
    TEdit* EditS_PartitaIVA = nullptr;
    TEdit* EditS_CodiceFiscale = nullptr;
    TEdit* EditS_Indirizzo = nullptr;
    TEdit* EditS_Citta = nullptr;
    TEdit* EditS_Provincia = nullptr;
    TEdit* EditS_CAP = nullptr;
    TEdit* EditS_Telefono = nullptr;
    TEdit* EditS_TelefonoAlternativo = nullptr;
    TEdit* EditS_Fax = nullptr;
    TEdit* EditS_IndirizzoMail = nullptr;
    TEdit* EditS_ModalitaPagamento = nullptr;
    TEdit* EditS_Stato = nullptr;
    TComboBox* EditKS_CodiceIva = nullptr;
    TSpeedButton* BtnSrc_Denominazione = nullptr;
    TSpeedButton* BtnSrc_CodiceFiscale = nullptr;
    TSpeedButton* BtnSrc_PartitaIVA = nullptr;
    TSpeedButton* BtnSrc_Telefono = nullptr;
    TSpeedButton* BtnSrc_TelefonoAlternativo = nullptr;
    TSpeedButton* BtnSrc_IndirizzoMail = nullptr;
    TSpeedButton* BtnSrc_Fax = nullptr;
    TSpeedButton* BtnSendMail = nullptr;
    TSpeedButton* BtnGestioneIva = nullptr;
};

// Opens the suppliers window modally over `owner`.
void ApriTabellaFornitori(QWidget* owner);
