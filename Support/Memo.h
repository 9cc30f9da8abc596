// The text window: an editable memo filling the window with "Conferma" (OK) and "Annulla".
// The caller fills EditS_Memo, shows the window modally and reads the text after OK, in the
// same turn of the event loop: the window frees itself once it has closed.
#pragma once

#include <string>
#include <string_view>

#include "Support/ModalForm.h"

class TBitBtn;
class TMemo;

class TFormMemo : public TModalForm {
    Q_OBJECT
public:
    explicit TFormMemo(QWidget* owner = nullptr);

    // The memo's lines joined with CR LF.
    std::string Text() const;
    void SetText(std::string_view text);

    void BtnConfermaClick();
    void BtnAnnullaClick();

    TMemo* EditS_Memo;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;
    TFormPlacement* FormPlacement;
};

namespace Memo {
// A new text window; a failure goes to the error report entry and gives nullptr.
TFormMemo* Create();
}  // namespace Memo
