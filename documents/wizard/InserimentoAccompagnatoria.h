// The transport data of an accompanying invoice or a transport document, asked for when the
// item page finishes such a document. Not a step of the wizard loop: the item page shows it
// modally and goes on only when it ends with OK. "Conferma" writes the transport fields of the
// header row; closing it otherwise asks whether to finish the document as a normal one.
//
// Finishing without the data: an accompanying invoice may then be saved as a plain invoice
// (same archive and number series), which the page asks; a transport document has no plain
// type in its archive, so it cannot be finished without them.
#pragma once

#include <functional>

#include "Support/ModalForm.h"

class TBitBtn;
class TComboBox;
class TDC;
class TDateEdit;
class TFormPlacement;
class TEdit;
class TLabel;
class TMemo;
class TRxSpinEdit;
class TSpeedButton;

class TFormInserimentoAccompagnatoria : public TModalForm {
    Q_OBJECT
public:
    explicit TFormInserimentoAccompagnatoria(TDC& dc, QWidget* owner = nullptr);

    void FormShow();
    void BtnConfermaClick();
    void BtnAnnullaClick();
    void Edit_PredefinitiChange();
    void BtnDatiTrasportoClick();
    void BtnEspandiHelperClick();
    void BtnFastHintClick();
    // True when the page may close; sets the modal result the close gives.
    bool FormCloseQuery();
    void CaricaPredefiniti();

    // The transport presets registry, shown modally; unset: the button does nothing.
    std::function<void()> ApriRegistroTrasporti;
    // Set when the page is shown, cleared by "Conferma".
    bool ChiediChiusura = false;

    TRxSpinEdit* EditS_NumeroColli = nullptr;
    TEdit* EditS_Peso = nullptr;
    TComboBox* EditS_UnitaPeso = nullptr;
    TMemo* EditS_AspettoEsteriore = nullptr;
    TEdit* EditS_Vettore = nullptr;
    TEdit* EditS_AnagraficaVettore = nullptr;
    TComboBox* EditS_CuratoreTrasporto = nullptr;
    TEdit* EditS_CausaleTrasporto = nullptr;
    TDateEdit* EditS_DataTrasporto = nullptr;
    TEdit* EditS_OraTrasporto = nullptr;
    TDateEdit* EditS_DataRitiro = nullptr;
    TEdit* EditS_OraRitiro = nullptr;
    TComboBox* Edit_Predefiniti = nullptr;
    TBitBtn* BtnDatiTrasporto = nullptr;
    TBitBtn* BtnConferma = nullptr;
    TBitBtn* BtnAnnulla = nullptr;
    TLabel* LabelInfo = nullptr;
    TSpeedButton* BtnEspandiHelper = nullptr;
    TSpeedButton* BtnFastHint = nullptr;
    TFormPlacement* FormPlacement = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    TDC& dc_;
    bool mostrata_ = false;
};

namespace InserimentoAccompagnatoria {
// A new transport page; a failure goes to the error report entry and gives nullptr.
TFormInserimentoAccompagnatoria* Create(TDC& dc);
}  // namespace InserimentoAccompagnatoria

// True when the current header row holds any transport datum.
class TDataSet;
bool HaDatiTrasporto(TDataSet& testata);
