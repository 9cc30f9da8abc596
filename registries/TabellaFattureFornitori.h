// The register of the invoices received from suppliers, each with its VAT summary rows (the
// summary table shows the rows of the current invoice through the data module's link on Id).
//
// An invoice's Id is the highest Id plus one, so no two invoices ever share summary rows, and
// deleting an invoice deletes its summary rows. Both tables belong to the open company and are
// saved in its folder, where they are loaded from.
#pragma once

#include <string>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "registries/TabellaBase.h"

class TDataSetModel;

class TFormTabellaFattureFornitori : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormTabellaFattureFornitori(QWidget* owner = nullptr);
    ~TFormTabellaFattureFornitori() override;
    static TFormTabellaFattureFornitori* Create(QWidget* owner = nullptr);

    TDataSet* Tabella() override;
    std::string Titolo() override;
    bool Modifica(unsigned char tipo) override;
    bool CancellaRecord(TDataSet& tabella) override;
    void MostraRecord() override;
    void ImpostaPulsanti() override;
    void AllaVisualizzazione() override;
    void SalvaTabella(TDataSet& tabella) override;

    // The Id the next invoice gets: the highest Id in the register plus one (1 when empty).
    int ProssimoId();

    void BtnAggiungiRiepClick();
    void BtnEliminaRiepClick();

    TGroupBox* GrpFattura = nullptr;
    TComboBox* EditKS_IdFornitore = nullptr;
    TComboBox* EditKS_TipoDocumento = nullptr;
    TRxCalcEdit* EditS_ImportoPagamento = nullptr;
    TEdit* EditS_Causale = nullptr;
    TEdit* EditS_Divisa = nullptr;
    TEdit* EditS_Riferimento = nullptr;
    TDateEdit* EditS_Data = nullptr;
    TEdit* EditS_Denominazione = nullptr;
    TEdit* EditS_Id = nullptr;
    TGroupBox* PnlRiepilogo = nullptr;
    TDBGrid* EventDBGrid1 = nullptr;
    TRxCalcEdit* EditS_Imponibile = nullptr;
    TRxCalcEdit* EditS_AliquotaIva = nullptr;
    TComboBox* EditKS_Esigibilita = nullptr;
    TBitBtn* BtnAggiungiRiep = nullptr;
    TBitBtn* BtnEliminaRiep = nullptr;
    TDataSource DetailGridSource;
    TDataSetModel* ModelRiepilogo = nullptr;
};

// Saves the VAT summary rows of the supplier invoices in the open company's folder.
void SalvaRiepiloghiFornitori();

// Opens the supplier invoices window modally over `owner`.
void ApriTabellaFattureFornitori(QWidget* owner);
