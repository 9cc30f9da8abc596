// The agents registry: the agents table on the base table form, with a second page for the
// selected agent's commission bands (read by the commission rule), and the openers of the
// agent's price list and ledger. The agents table's current row is the agent every page and
// window opened from here works on.
//
// An agent with movements is never deleted (its ledger would point at nobody); deleting one
// without movements takes its bands and prices with it, so no table keeps orphans.
#pragma once

#include <memory>
#include <string>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "registries/TabellaBase.h"

class TDataSetModel;

class TFormTabellaAgenti : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormTabellaAgenti(QWidget* owner = nullptr);
    ~TFormTabellaAgenti() override;
    // The window, or nullptr after its creation failure was reported.
    static TFormTabellaAgenti* Create(QWidget* owner = nullptr);

    TDataSet* Tabella() override;
    std::string Titolo() override;
    bool ModificaConsentita(unsigned char tipo) override;
    bool CancellaRecord(TDataSet& tabella) override;
    void ImpostaPulsanti() override;
    void AllaVisualizzazione() override;

    void BtnAggiungiCondizioneClick();
    void BtnEliminaCondizioneClick();
    void GridCondizioniCellClick();
    void GridCondizioniKeyUp();
    void GridDblClick();
    void BtnListinoAgenteClick();
    void BtnMastrinoClick();
    void BtnSendMailClick();

    TPageControl* Pages = nullptr;
    TTabSheet* PageAgente = nullptr;
    TTabSheet* PageCondizioni = nullptr;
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
    TComboBox* EditKS_TipologiaProvvigione = nullptr;
    TSpeedButton* BtnSrc_Denominazione = nullptr;
    TSpeedButton* BtnSrc_CodiceFiscale = nullptr;
    TSpeedButton* BtnSrc_PartitaIVA = nullptr;
    TSpeedButton* BtnSrc_Telefono = nullptr;
    TSpeedButton* BtnSrc_TelefonoAlternativo = nullptr;
    TSpeedButton* BtnSrc_IndirizzoMail = nullptr;
    TSpeedButton* BtnSrc_Fax = nullptr;
    TSpeedButton* BtnSendMail = nullptr;
    TGroupBox* GrpCondizione = nullptr;
    TDBGrid* GridCondizioni = nullptr;
    TRxCalcEdit* EditS_LimiteInferiore = nullptr;
    TRxCalcEdit* EditS_LimiteSuperiore = nullptr;
    TRxCalcEdit* EditS_Provvigione = nullptr;
    TBitBtn* BtnAggiungiCondizione = nullptr;
    TBitBtn* BtnEliminaCondizione = nullptr;
    TSpeedButton* BtnListinoAgente = nullptr;
    TSpeedButton* BtnMastrino = nullptr;
    TDataSource SrcCondizioniAgente;
    TDataSetModel* ModelCondizioni = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Opens the agents window modally over `owner`.
void ApriTabellaAgenti(QWidget* owner);
