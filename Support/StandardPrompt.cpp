#include "Support/StandardPrompt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSpinBox>

#include "Support/Aspetto.h"
#include "Support/Controlli.h"
#include "Support/Lingua.h"
#include "Support/Messaggi.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/ui/UiService.h"

QPointer<TFormStandardPrompt> FormStandardPrompt;

TFormStandardPrompt::TFormStandardPrompt(QWidget* owner) : TModalForm(owner) {
    setObjectName("FormStandardPrompt");
    auto* layout = new QGridLayout(this);
    LblCampo = new TLabel(this);
    LblCampo->setObjectName("LblCampo");
    EditCampo = new TEdit(this);
    EditCampo->setObjectName("EditCampo");
    EditCombo = new TComboBox(this);
    EditCombo->setObjectName("EditCombo");
    EditCombo->setEditable(true);
    EditCombo->setInsertPolicy(QComboBox::NoInsert);
    EditIntero = new QSpinBox(this);
    EditIntero->setObjectName("EditIntero");
    EditIntero->hide();
    BtnConferma = new TBitBtn(Q("Conferma"), this);
    BtnConferma->setObjectName("BtnConferma");
    BtnConferma->setDefault(true);
    BtnAnnulla = new TBitBtn(Q("Annulla"), this);
    BtnAnnulla->setObjectName("BtnAnnulla");
    layout->addWidget(LblCampo, 0, 0);
    layout->addWidget(EditCampo, 1, 0);
    layout->addWidget(EditCombo, 2, 0);
    layout->addWidget(EditIntero, 3, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnConferma);
    buttons->addWidget(BtnAnnulla);
    layout->addLayout(buttons, 4, 0);
    resize(340, 120);
    SetButtonGlyph(BtnConferma, "BtnConferma", 2);
    SetButtonGlyph(BtnAnnulla, "BtnAnnulla", 2);
    QObject::connect(BtnConferma, &QPushButton::clicked, this, [this] { BtnConfermaClick(); });
    QObject::connect(BtnAnnulla, &QPushButton::clicked, this, [this] { BtnAnnullaClick(); });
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
        EditCombo->setCurrentIndex(-1);
        EditCombo->setEditText(QString());
        if (maxLength > 0) EditCombo->lineEdit()->setMaxLength(maxLength);
    } else {
        EditCampo->show();
        EditCombo->hide();
        if (passwordChar != 0) {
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
    if (result == mrOk)
        answer = S(EditCombo->isVisibleTo(this) ? EditCombo->currentText() : EditCampo->text());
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
    try {
        FormStandardPrompt = new TFormStandardPrompt();
        return FormStandardPrompt;
    } catch (const Exception& e) {
        ShowErrorBox(e.Message());
        return nullptr;
    }
}
