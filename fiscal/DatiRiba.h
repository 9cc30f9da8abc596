// The run dialog "Generazione Ri.Ba." that every RiBa run opens first: the medium name and the
// creation date of the file, the optional stamp-duty authorisation, which the main
// configuration remembers (section "Riba"), and whether the receipts go into the RiBa table.
// The dialog itself checks nothing but the dates it must read; the writer refuses what the
// bank would.
#pragma once

#include <memory>

#include "Support/ModalForm.h"
#include "fiscal/RibaCBI.h"

class TBitBtn;
class TCheckBox;
class TDateEdit;
class TEdit;
class TGroupBox;
class TRxSpinEdit;

class TFormDatiRiba : public TModalForm {
    Q_OBJECT
public:
    explicit TFormDatiRiba(QWidget* owner = nullptr);

    void FormCreate();
    // The creation date now, the medium name proposed for it, the remembered authorisation.
    void FormShow();
    void FormClose();
    // A medium name left empty or still proposed ("INVIO DEL ...") follows the creation date;
    // one the user typed stays.
    void EditS_DataCreazioneExit();
    void BtnConfermaClick();
    void BtnAnnullaClick();

    // The run data of what the dialog shows; none when a date cannot be read (its box shown).
    std::unique_ptr<TDatiRibaCBI> DatiRiba();

    TGroupBox* GrpCreazione;
    TEdit* EditS_NomeSupporto;
    TDateEdit* EditS_DataCreazione;
    TGroupBox* GrpBollo;
    TRxSpinEdit* EditS_NumeroAutorizzazione;
    TDateEdit* EditS_DataAutorizzazione;
    TEdit* EditS_ProvinciaFinanza;
    TCheckBox* Chk_SalvaInTabella;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mostrata_ = false;
};

namespace DatiRiba {
// A new dialog; a failure goes to the error report entry ("DatiRiba") and gives nullptr.
TFormDatiRiba* Create();
// Shows the dialog: the run data on "Conferma", after the three "Riba" settings were written;
// none on "Annulla", when the window was closed or could not be created.
std::unique_ptr<TDatiRibaCBI> ChiediDatiRiba();
}  // namespace DatiRiba
