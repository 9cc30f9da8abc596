// The question about a server certificate that the mail library could not verify: the
// certificate's name, dates and serial in a hint box, a link that opens the certificate file
// the library wrote, "Non chiedermelo più", and Conferma / Annulla ("Annulla" is the default
// button, so Enter refuses). The dialog stores nothing: remembering is the library's business.
//
// Answers: Conferma with the box ticked -> accept and remember (2), Conferma -> accept this
// time (1), Annulla or closing -> refuse (0). The text builder is shared with the
// support-contact program's own dialog.
#pragma once

#include <string>

#include "Support/ModalForm.h"
#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"
#include "platform/dynlib/VmimeExports.h"

class THintBox;
class TLabel;
class TCheckBox;
class TBitBtn;

// The hint box lines describing `certificato` at the time `ora`: the name, an empty line, the
// issue date and time, the expiry, the serial bytes in upper-case hexadecimal joined by " - ",
// an empty line, the warning and an empty line when `ora` is past the expiry, the instruction.
TStringList TestoCertificato(const StructCertificate& certificato, TDateTime ora);

// The answer of the dialog as the library reads it.
TVerifyChoice SceltaCertificato(bool accettato, bool ricorda);

class TFormConfermaCertificato : public TModalForm {
    Q_OBJECT
public:
    explicit TFormConfermaCertificato(QWidget* owner = nullptr);
    ~TFormConfermaCertificato() override;

    // Fills the hint box, shows the dialog modally and frees it afterwards; true when closed
    // with Conferma, `ricorda` then says whether the box was ticked (false otherwise).
    bool MostraCertificato(const StructCertificate& certificato, bool& ricorda);
    // The same without showing or freeing: the hint box's lines (tests, renders).
    void Prepara(const StructCertificate& certificato, TDateTime ora);

    void FormCreate();
    void BtnConfermaClick();
    void BtnAnnullaClick();
    // Opens the certificate file (TempCertPath) with the desktop's opener; an error box with
    // its path when there is none.
    void LblVisualizzaCertificatoClick();

    // The file the link opens; TempCertPath unless set.
    std::string FileCertificato;
    bool Ricorda = false;

    THintBox* HintBox;
    TLabel* LblVisualizzaCertificato;
    TCheckBox* CheckRicorda;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;
};

namespace ConfermaCertificato {
// A new dialog; nullptr after the error report when it cannot be made.
TFormConfermaCertificato* Create();
}  // namespace ConfermaCertificato
