// The customer ledger "Mastrino Cliente": for one customer and a period inside one year, a
// debit line for every document of the invoice archive (invoices, credit notes, accompanying
// invoices) and a credit line, on its payment date, for every one of them flagged as paid; the
// totals of both sides and the balance (debits less credits), and the print through
// "Mastrino Cliente.frf" of the shared "Default" folder over TabellaMastrino.
//
// A line shows its amount rounded to the totals' decimals; the totals add the unrounded
// amounts. Computing leaves the archive with the invoice type current and the ledger year's
// index loaded.
#pragma once

#include <string>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/ModalForm.h"
#include "platform/base/DateTime.h"

class TDataSetModel;

class TFormMastrinoCliente : public TModalForm {
    Q_OBJECT
public:
    explicit TFormMastrinoCliente(QWidget* owner = nullptr);
    ~TFormMastrinoCliente() override;
    // The window, or nullptr after its creation failure was reported.
    static TFormMastrinoCliente* Create(QWidget* owner = nullptr);

    // The ledger of `cliente` over the current year, computed before it is shown modally.
    int MostraMastrino(const std::string& cliente);
    void CalcolaMastrino(const std::string& cliente, TDateTime dal, TDateTime al);
    bool VerificaFiltro();
    // The template: the shared "Default" folder's "Mastrino Cliente.frf".
    static std::string FileReport();

    double TotaleDare() const { return totaleDare_; }
    double TotaleAvere() const { return totaleAvere_; }

    void FormShow();
    void BtnFiltraClick();
    void BtnStampaClick();
    void BtnConfermaClick();
    void BtnAnnullaClick();
    void BtnFastHintClick();

    TComboBox* EditS_Denominazione = nullptr;
    TDateEdit* EditS_DataDal = nullptr;
    TDateEdit* EditS_DataAl = nullptr;
    TBitBtn* BtnFiltra = nullptr;
    TDBGrid* Griglia = nullptr;
    TLabel* LblDare = nullptr;
    TLabel* LblAvere = nullptr;
    TLabel* LblSaldo = nullptr;
    TBitBtn* BtnStampa = nullptr;
    TBitBtn* BtnConferma = nullptr;
    TBitBtn* BtnAnnulla = nullptr;
    TBitBtn* BtnFastHint = nullptr;
    TLabel* LabelInfo = nullptr;
    TDataSetModel* Model = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDateTime Data(const TDateEdit* edit) const;
    void MostraTotali();
    double totaleDare_ = 0;
    double totaleAvere_ = 0;
    bool calcolato_ = false;
    QObject* aiuti_ = nullptr;
};

// The main window's "Mastrino Cliente" (empty until the user filters) and the customers
// registry's ledger of a customer.
void MostraMastrinoCliente(QWidget* owner);
void MostraMastrinoDelCliente(QWidget* owner, const std::string& cliente);
