// The dialog "Imposta esito manualmente": the user marks the outcome of an electronic invoice
// as positive or negative and adds a message. The caller records it on the document's latest
// sending after OK; "Annulla" and closing the window record nothing.
#pragma once

#include <string>

#include "Support/ModalForm.h"

class QRadioButton;
class TBitBtn;
class TEdit;
class TPanel;

class TFormEsitaFe : public TModalForm {
    Q_OBJECT
public:
    explicit TFormEsitaFe(QWidget* owner = nullptr);

    // Each choice sets the other to its opposite.
    void EditB_PositivoClick();
    void EditB_NegativoClick();
    // Keeps the message and the choice (neither chosen counts as negative) and closes with OK.
    void BtnConfermaClick();
    void BtnAnnullaClick();

    // Read by the caller after OK.
    std::string Messaggio;
    bool Positivo = false;

    TPanel* PnlLavoro;
    QRadioButton* EditB_Positivo;
    QRadioButton* EditB_Negativo;
    TEdit* EditS_MessaggioEsito;
    TPanel* PannelloPulsanti;
    TPanel* Panel2;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;
};

namespace EsitaFe {
// A new dialog; a failure goes to the error report entry and gives nullptr.
TFormEsitaFe* Create(QWidget* owner = nullptr);
}  // namespace EsitaFe
