/*
 * Asks the user for one line of text in a modal window and returns it, or an empty string when the
 * window ends in anything but a confirmation. The constructor builds the controls from
 * kComponents. Prompt, PromptMaxLength and PromptPassword all go through Execute, which shows
 * either the edit or the combo box, runs the window and then schedules its deletion. A form object
 * therefore serves one prompt only and must be created on the heap.
 */
#include "Support/StandardPrompt.h"

#include <QSpinBox>

#include "Support/Controlli.h"
#include "Support/FormBuilder.h"
#include "Support/Lingua.h"
#include "Support/Messaggi.h"
#include "Support/Traduzione.h"
#include "platform/base/Codec.h"
#include "platform/ui/UiService.h"

namespace {

using F = TFormStandardPrompt;
const TComponent<F> kComponents[] = {
    {.name = "LblCampo", .kind = Field<&F::LblCampo>},
    {.name = "EditCampo", .kind = Field<&F::EditCampo>},
    {.name = "EditCombo", .kind = Field<&F::EditCombo>},
    {.name = "EditIntero", .kind = Field<&F::EditIntero>},
    {.kind = Stretch},
    {.name = "PnlPulsanti", .kind = Widget<QWidget>, .layout = TLayout::Row},
    {.kind = Stretch, .parent = "PnlPulsanti"},
    {.name = "BtnConferma",
     .kind = Field<&F::BtnConferma>,
     .parent = "PnlPulsanti",
     .caption = "Conferma",
     .handler = &F::BtnConfermaClick},
    {.name = "BtnAnnulla",
     .kind = Field<&F::BtnAnnulla>,
     .parent = "PnlPulsanti",
     .caption = "Annulla",
     .handler = &F::BtnAnnullaClick},
};

}  // namespace

TFormStandardPrompt::TFormStandardPrompt(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormStandardPrompt");
    setWindowTitle(Q("Inserimento"));
    BuildForm(*this, kComponents, TLayout::Column);
    // Execute relies on this: QComboBox::lineEdit() is null unless the box is editable. NoInsert
    // keeps text typed by the user out of the choice list.
    EditCombo->setEditable(true);
    EditCombo->setInsertPolicy(QComboBox::NoInsert);
    EditIntero->hide();
    BtnConferma->setDefault(true);
    resize(340, 120);
}

void TFormStandardPrompt::showEvent(QShowEvent* event) {
    if (!CurrentLanguage().empty()) ApplyLanguage(this, CurrentLanguage());
    TModalForm::showEvent(event);
}

std::string TFormStandardPrompt::Prompt(std::string_view caption, std::string_view label) {
    return Execute(caption, label, 0, 0, nullptr);
}

std::string TFormStandardPrompt::PromptMaxLength(std::string_view caption, std::string_view label,
                                                 int maxLength) {
    return Execute(caption, label, maxLength, 0, nullptr);
}

std::string TFormStandardPrompt::PromptPassword(std::string_view caption, std::string_view label,
                                                int maxLength, char passwordChar) {
    return Execute(caption, label, maxLength, passwordChar, nullptr);
}

std::string TFormStandardPrompt::Execute(std::string_view caption, std::string_view label,
                                         int maxLength, char passwordChar,
                                         const TStringList* choices) {
    setWindowTitle(Q(caption));
    LblCampo->setText(Q(label));
    EditIntero->hide();
    if (choices != nullptr) {
        EditCampo->hide();
        EditCombo->show();
        EditCombo->clear();
        for (int i = 0; i < choices->Count(); ++i) EditCombo->addItem(Q((*choices)[i]));
        // QComboBox makes the first item added to an empty box the current one. These two calls
        // undo that, so confirming without a choice gives an empty answer.
        EditCombo->setCurrentIndex(-1);
        EditCombo->setEditText(QString());
        if (maxLength > 0) EditCombo->lineEdit()->setMaxLength(maxLength);
    } else {
        EditCampo->show();
        EditCombo->hide();
        if (passwordChar != 0) {
            // Password mode alone would show the style's own mask. The style sheet sets another
            // one by its character code: '*' becomes 42.
            EditCampo->setEchoMode(QLineEdit::Password);
            // One mask character per typed character, the one asked for.
            EditCampo->setStyleSheet(
                QString("lineedit-password-character: %1")
                    .arg(static_cast<int>(Q(std::string(1, passwordChar)).at(0).unicode())));
        } else {
            EditCampo->setEchoMode(QLineEdit::Normal);
        }
        if (maxLength > 0) EditCampo->setMaxLength(maxLength);
    }
    const int result = ShowModal(*this);
    std::string answer;
    // The window is already closed here, so isVisible() would be false for both fields.
    // isVisibleTo(this) still tells which of them was left shown inside the form.
    if (result == mrOk)
        answer = S(EditCombo->isVisibleTo(this) ? EditCombo->currentText() : EditCampo->text());
    // The form is freed once control is back in the event loop, so the caller must not use it
    // again. The answer has been copied out before.
    deleteLater();
    return answer;
}

void TFormStandardPrompt::BtnConfermaClick() {
    done(mrOk);
}

void TFormStandardPrompt::BtnAnnullaClick() {
    done(mrCancel);
}

TFormStandardPrompt* StandardPrompt::Create() {
    return SafeCreateForm<TFormStandardPrompt, TCreateFailure::ExceptionBox>();
}
