// The agent ledger: one agent's movements in a period, debits ("Dare") on the left and credits
// ("Avere") on the right with their totals and the balance (debits less credits), movements
// added by hand to either side or deleted, and the print through the templates
// "Mastrino Agente.Vrt.frf" and "Mastrino Agente.Orz.frf" of the shared "Default" folder.
//
// The debit, credit and print tables of the second data module are rebuilt from the movements
// at every computation; each movement added or deleted is saved at once.
#pragma once

#include <string>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/ModalForm.h"
#include "platform/base/DateTime.h"
#include "platform/db/DataSet.h"

class QSplitter;
class TDataSetModel;

class TFormMastrinoAgente : public TModalForm {
    Q_OBJECT
public:
    explicit TFormMastrinoAgente(QWidget* owner = nullptr);
    ~TFormMastrinoAgente() override;
    // The window, or nullptr after its creation failure was reported.
    static TFormMastrinoAgente* Create(QWidget* owner = nullptr);

    // Shows the ledger of `agente` modally (a negative agent: no agent chosen yet).
    int MostraMastrino(int agente);
    void AggiornaMastrino();
    void CalcolaMastrino(int agente, TDateTime dal, TDateTime al);
    // "Vrt" or "Orz".
    void StampaMastrino(const std::string& orientamento);
    // The template of an orientation: the shared "Default" folder's "Mastrino Agente.<o>.frf".
    static std::string FileReport(const std::string& orientamento);

    int Agente() const { return agente_; }
    double TotaleDare() const { return totaleDare_; }
    double TotaleAvere() const { return totaleAvere_; }

    void FormShow();
    void FormResize();
    void BtnFiltraClick();
    void GridDareCellClick();
    void GridDareKeyUp();
    void GridAvereCellClick();
    void GridAvereKeyUp();
    void BtnAggiungiDareClick();
    void BtnAggiungiAvereClick();
    void BtnEliminaDareClick();
    void BtnEliminaAvereClick();
    void BtnStampaClick();
    void PopStampaVerticaleClick();
    void PopStampaOrizzontaleClick();

    TPanel* PnlFiltri = nullptr;
    TComboBox* Edit_IdAgente = nullptr;
    TDateEdit* EditS_DataInizio = nullptr;
    TDateEdit* EditS_DataFine = nullptr;
    TBitBtn* BtnFiltra = nullptr;
    QSplitter* Splitter = nullptr;
    TPanel* PnlGridDare = nullptr;
    TDBGrid* GridDare = nullptr;
    TEdit* EditS_DescrizioneDare = nullptr;
    TDateEdit* EditS_DataDare = nullptr;
    TRxCalcEdit* EditS_ImportoDare = nullptr;
    TBitBtn* BtnAggiungiDare = nullptr;
    TBitBtn* BtnEliminaDare = nullptr;
    TPanel* PnlGridAvere = nullptr;
    TDBGrid* GridAvere = nullptr;
    TEdit* EditS_DescrizioneAvere = nullptr;
    TDateEdit* EditS_DataAvere = nullptr;
    TRxCalcEdit* EditS_ImportoAvere = nullptr;
    TBitBtn* BtnAggiungiAvere = nullptr;
    TBitBtn* BtnEliminaAvere = nullptr;
    TPanel* PnlRiepilogo = nullptr;
    TPanel* Pnl_TotaleDare = nullptr;
    TPanel* Pnl_TotaleAvere = nullptr;
    TPanel* Pnl_Totale = nullptr;
    TBitBtn* BtnStampa = nullptr;
    TBitBtn* BtnConferma = nullptr;
    TBitBtn* BtnAnnulla = nullptr;
    TRxPopupMenu* PopupStampa = nullptr;
    TMenuItem* PopStampaVerticale = nullptr;
    TMenuItem* PopStampaOrizzontale = nullptr;
    TFormPlacement* FormPlacement = nullptr;
    TDataSource SrcDare;
    TDataSource SrvAvere;
    TDataSetModel* ModelDare = nullptr;
    TDataSetModel* ModelAvere = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Adds a movement of kind "D" or "A" from one side's editors.
    void Aggiungi(const char* tipo, TEdit* descrizione, TDateEdit* data, TRxCalcEdit* importo);
    // Deletes the movement of one side's current row, after asking.
    void Elimina(TDataSet& lato);
    void MostraRiga(TDataSet& lato, TEdit* descrizione, TDateEdit* data, TRxCalcEdit* importo);
    TDateTime DataDa(const TDateEdit* edit, TDateTime vuota) const;

    int agente_ = -1;
    double totaleDare_ = 0;
    double totaleAvere_ = 0;
};
