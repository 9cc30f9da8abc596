// The two discount dialogs of the item page: TFormSconto asks for one percentage applied to
// every line when the document is closed with a discount; TFormCalcolaSconto composes a
// discount from up to nine successive discounts (percentages compounded or amounts added)
// and gives the result through ChiediSconto.
#pragma once

#include <memory>
#include <string>

#include "Support/ModalForm.h"

class QTableWidget;
class TBitBtn;
class TComboBox;
class TLabel;
class TPanel;
class TRxCalcEdit;

class TFormSconto : public TModalForm {
    Q_OBJECT
public:
    explicit TFormSconto(QWidget* owner = nullptr);
    void BtnConfermaClick();
    void BtnAnnullaClick();
    // The confirmed percentage.
    double Sconto = 0;

    TRxCalcEdit* EditSconto = nullptr;
    TBitBtn* BtnConferma = nullptr;
    TBitBtn* BtnAnnulla = nullptr;
};

// The result of ChiediSconto.
struct TRisultatoSconto {
    bool Percentuale = true;
    double Valore = 0;
};

class TFormCalcolaSconto : public TModalForm {
    Q_OBJECT
public:
    explicit TFormCalcolaSconto(QWidget* owner = nullptr);

    // Shows the dialog modally with the line's price, its discount and the discount mode's
    // text ("%" or the currency); the result on OK, null on Cancel.
    std::unique_ptr<TRisultatoSconto> ChiediSconto(double importo, double valore,
                                                   const std::string& modalita);
    // Fills the dialog as ChiediSconto does, without showing it.
    void Prepara(double importo, double valore, const std::string& modalita);
    void Ricalcola();
    void GridScontiUserChanged(int riga, int colonna);
    void EditS_ModalitaChange();
    void BtnConfermaClick();
    void BtnAnnullaClick();
    double Risultato() const { return risultato_; }

    TComboBox* EditS_Modalita = nullptr;
    TRxCalcEdit* EditS_ImportoIniziale = nullptr;
    TRxCalcEdit* EditS_ImportoScontato = nullptr;
    TPanel* FlatSconto = nullptr;
    TLabel* LblSconto = nullptr;
    QTableWidget* GridSconti = nullptr;
    TBitBtn* BtnConferma = nullptr;
    TBitBtn* BtnAnnulla = nullptr;

private:
    double risultato_ = 0;
};

namespace CalcolaSconto {
TFormCalcolaSconto* Create();
}  // namespace CalcolaSconto
namespace Sconto {
TFormSconto* Create();
}  // namespace Sconto
