// The second page of the new-document wizard: number, modifier and date (the number proposed
// from the year's index of the document's archive and checked against it), the contribution
// and withholding data with their presets, the payment data and the comments of the header
// row. It keeps two small libraries of reusable texts in TabellaCommenti ("CM" comments and
// notes, "PM" payment modes) and copies a customer's saved comment.
#pragma once

#include <string>

#include "documents/wizard/PaginaWizard.h"
#include "platform/base/DateTime.h"

class QMenu;
class TBitBtn;
class TCheckBox;
class TComboBox;
class TDateEdit;
class TEdit;
class TMemo;
class TRxCalcEdit;
class TRxSpinEdit;

class TFormInserimentoIVA : public TPaginaWizard {
    Q_OBJECT
public:
    explicit TFormInserimentoIVA(TContestoWizard& contesto, QWidget* owner = nullptr);

    std::string_view NomeClasse() const override { return "TFormInserimentoIVA"; }

    void FormShow() override;
    void BtnAvantiClick();
    void BtnIndietroClick();
    void EditS_DataChange();
    void EditIdContributoChange();
    void CaricaCampi();
    void CampiNuovaFattura();
    void ProponiNumero();
    // True when the number may be used.
    bool ControllaNumero();
    bool SelezionaContributo(std::string_view descrizione);
    void ImpostaPerContributo();
    void SalvaContributoPredefinito();
    // Saved texts of a kind ("CM" or "PM").
    void SalvaCommento(std::string_view tipo);
    void LeggiCommento(std::string_view nome, std::string_view tipo);
    void EliminaCommento(std::string_view nome, std::string_view tipo);
    void AggiornaMenuCommenti();
    // The customer's own comment: 0 load, 1 save, 2 delete.
    void CommentoCliente(int azione);
    int AnnoProposta() const { return annoProposta_; }

    TRxSpinEdit* EditS_Numero = nullptr;
    TEdit* EditS_Modificatore = nullptr;
    TDateEdit* EditS_Data = nullptr;
    TComboBox* EditIdContributo = nullptr;
    TCheckBox* CheckContributoPredefinito = nullptr;
    TRxCalcEdit* EditS_Aliquota = nullptr;
    TComboBox* EditS_Dicitura = nullptr;
    TCheckBox* EditB_RitenutaSuContributi = nullptr;
    TCheckBox* EditB_IvaSuContributi = nullptr;
    TCheckBox* EditB_ContributiCorpoFattura = nullptr;
    TCheckBox* EditB_RitenutaEnasarcoSuContributi = nullptr;
    TComboBox* EditKS_TipoCassa = nullptr;
    TRxCalcEdit* EditS_Ritenuta = nullptr;
    TRxCalcEdit* EditS_RitenutaSul = nullptr;
    TRxCalcEdit* EditS_RitenutaEnasarco = nullptr;
    TRxCalcEdit* EditS_RitenutaEnasarcoSul = nullptr;
    TComboBox* EditKS_TipoRitenuta = nullptr;
    TComboBox* EditS_CausalePagamento = nullptr;
    TComboBox* EditKS_Modalita = nullptr;
    TMemo* EditS_ModalitaPagamento = nullptr;
    TMemo* EditS_Commenti = nullptr;
    TCheckBox* EditB_CorreggiScorporo = nullptr;
    TComboBox* EditKS_CodiceModalitaPagamento = nullptr;
    TComboBox* EditKS_CodiceCondizioniPagamento = nullptr;
    TDateEdit* EditS_DataScadenza = nullptr;
    TCheckBox* EditB_Pagato = nullptr;
    TDateEdit* EditS_DataPagamento = nullptr;
    TBitBtn* BtnAvanti = nullptr;
    TBitBtn* BtnIndietro = nullptr;
    TBitBtn* BtnCommenti = nullptr;
    TBitBtn* BtnModalitaPagamento = nullptr;
    QMenu* PopupCommenti = nullptr;
    QMenu* PopupPagamenti = nullptr;

private:
    int NumeroMostrato() const;
    TDateTime DataMostrata() const;

    int annoProposta_ = 0;
    int numeroProposto_ = 0;
    bool caricando_ = false;
};

namespace InserimentoIVA {
// A new document-data page; a failure goes to the error report entry and gives nullptr.
TFormInserimentoIVA* Create(TContestoWizard& contesto);
}  // namespace InserimentoIVA
