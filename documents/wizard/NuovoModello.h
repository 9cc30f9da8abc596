// "Nuovo Modello": saves the current document as a document model (see ModelliDocumento.h).
// The item page opens it once the document itself is saved.
#pragma once

#include "Support/ModalForm.h"

class TBitBtn;
class TDC;
class TEdit;
class TMemo;

class TFormNuovoModello : public TModalForm {
    Q_OBJECT
public:
    explicit TFormNuovoModello(TDC& dc, QWidget* owner = nullptr);
    // Saves the model and ends with OK; a name that cannot name a file, or a replacement the
    // user declines, keeps the dialog open with the focus on the name.
    void BtnConfermaClick();
    void BtnAnnullaClick();

    TEdit* EditNome = nullptr;
    TMemo* EditDescrizione = nullptr;
    TBitBtn* BtnConferma = nullptr;
    TBitBtn* BtnAnnulla = nullptr;

private:
    TDC& dc_;
};

namespace NuovoModello {
TFormNuovoModello* Create(TDC& dc);
}  // namespace NuovoModello
