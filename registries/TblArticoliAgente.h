// The price list of one agent: one row per item with the agent's price, beside the item's
// price in the standard list, and the copy of prices from the standard list or from another
// agent. It works on the agents table's current row, so it is opened only from the agents
// window with an agent selected.
//
// The items table shows the items of the price list selected in the price-list table; this
// window selects "Standard" itself for the item choices, the base price and the copy from the
// list, and puts the price-list table back where it stood.
#pragma once

#include <string>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "registries/TabellaBase.h"

class TFormTabellaArticoliAgente : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormTabellaArticoliAgente(QWidget* owner = nullptr);
    static TFormTabellaArticoliAgente* Create(QWidget* owner = nullptr);

    TDataSet* Tabella() override;
    std::string Titolo() override;
    bool ModificaConsentita(unsigned char tipo) override;
    void MostraRecord() override;
    void ImpostaPulsanti() override;
    void AllaVisualizzazione() override;
    void SalvaTabella(TDataSet& tabella) override;

    // The item's price in the list "Standard"; 0 when the list does not hold it.
    double PrezzoBase(const std::string& nome);
    // Replaces the current agent's prices of the items the source prices: the standard list
    // (agente -1) or another agent's list. Prices of items the source lacks stay.
    void CopiaPrezzi(TDataSet& sorgente, int agente);

    void EditKS_NomeChange();
    void PopCopiaListinoClick();
    void CopiaDaAgente(TMenuItem* voce);

    TComboBox* EditKS_IdAgente = nullptr;
    TComboBox* EditKS_Nome = nullptr;
    TRxCalcEdit* EditS_Prezzo = nullptr;
    TRxCalcEdit* Edit_PrezzoBase = nullptr;
    TSpeedButton* BtnSrc_Nome = nullptr;
    TSpeedButton* BtnImportaListino = nullptr;
    TRxPopupMenu* PopupImportaListino = nullptr;
    TMenuItem* PopCopiaListino = nullptr;
    TMenuItem* PopCopiaAgente = nullptr;

private:
    void MostraPrezzoBase(const std::string& nome);
};

// Saves the agents' price table where the agent tables are loaded from.
void SalvaArticoliAgente();
