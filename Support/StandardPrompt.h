// The one-field prompt: a caption, a label and either a text edit (optionally a password
// field or limited in length) or a combo box with a choice list that also takes free text.
// The window is new for every prompt and frees itself afterwards. A cancelled prompt and a
// confirmed empty text both give "": callers treat an empty answer as no answer.
#pragma once

#include <string>
#include <string_view>

#include "Support/ModalForm.h"
#include "platform/base/StringList.h"

class QSpinBox;
class TBitBtn;
class TComboBox;
class TEdit;
class TLabel;

class TFormStandardPrompt : public TModalForm {
    Q_OBJECT
public:
    explicit TFormStandardPrompt(QWidget* owner = nullptr);

    std::string Prompt(std::string_view caption, std::string_view label);
    std::string PromptMaxLength(std::string_view caption, std::string_view label, int maxLength);
    std::string PromptPassword(std::string_view caption, std::string_view label, int maxLength,
                               char passwordChar);
    // maxLength 0: no limit; passwordChar 0: the text is shown; choices null: a plain edit.
    // The window is shown modally and freed afterwards.
    std::string Execute(std::string_view caption, std::string_view label, int maxLength,
                        char passwordChar, const TStringList* choices);

    void BtnConfermaClick();
    void BtnAnnullaClick();

    TLabel* LblCampo;
    TEdit* EditCampo;
    TComboBox* EditCombo;
    QSpinBox* EditIntero;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;

protected:
    void showEvent(QShowEvent* event) override;
};

namespace StandardPrompt {
// A new prompt; a failure is shown in an error box and gives nullptr.
TFormStandardPrompt* Create();
}  // namespace StandardPrompt
