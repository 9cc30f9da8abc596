// The about box: the program's name, version and data version, the user data location, the
// program file's date, the credits (with the branding's own), the installation identifier,
// the contact and donation texts and the three buttons that open the maker's pages. Branded
// values replace the texts; links open only web and mail addresses.
#pragma once

#include <QPointer>

#include "Support/Controlli.h"
#include "Support/ModalForm.h"
#include "platform/base/StringList.h"

class THintBox;

class TFormAboutBox : public TModalForm {
    Q_OBJECT
public:
    // `personalizzazione`: the main window's branding list, or null; not owned.
    explicit TFormAboutBox(const TStringList* personalizzazione = nullptr,
                           QWidget* owner = nullptr);

    void FormShow();
    void ApplicaPersonalizzazioneAbout();
    void BtnWWWClick();
    void BtnForumClick();
    void BtnFacebookClick();
    void OKButtonClick();
    // A link label was clicked.
    void ApriCollegamento(const QString& indirizzo);

    TLabel* Logo;
    TSecretPanel* Crediti;
    TLabel* LblSegnalazioni;
    TLabel* LblMail;
    TLabel* LblDonazioni;
    TLabel* LblIndirizzo;
    TBitBtn* OKButton;
    THintBox* HintBox;
    TEdit* EditS_Identificativo;
    TBitBtn* BtnWWW;
    TBitBtn* BtnForum;
    TBitBtn* BtnFacebook;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ImpostaCollegamento(TLabel* label, const std::string& testo, const std::string& url);
    const TStringList* personalizzazione_;
};

// The credits lines in their order; the branding's "Credits" entries (name exactly "Credits")
// after the program file's date.
TStringList CreditiAbout(const TStringList* personalizzazione, const std::string& dataProgramma);

extern QPointer<TFormAboutBox> FormAboutBox;

namespace AboutBox {
TFormAboutBox* Create(const TStringList* personalizzazione);
}  // namespace AboutBox
