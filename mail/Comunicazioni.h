// The maker's notices shown one at a time, and which of them the user has read.
//
// The read state is the table "Comunicazioni" of the data module (IdMessaggio, 32 characters;
// Letto), saved at once after each confirmation. A notice line is its identifier, "#", and the
// notice as one line of HTML; a line without "#" has no identifier and is never shown. An
// identifier is compared by its first 32 characters, as the table stores it, so a longer one
// confirmed as read stays read.
//
// A notice is shown as rich text that runs no script; its view loads no resource (no image,
// no local file) and follows no link, so showing a notice sends nothing anywhere.
#pragma once

#include <string>

#include <QTextBrowser>

#include "Support/ModalForm.h"
#include "platform/base/StringList.h"

class TCheckBox;
class TBitBtn;
class TFormPlacement;

// The identifier of a notice line: the text before its first "#" ("" without one), cut to
// the 32 characters the table keeps.
std::string IdComunicazione(const std::string& riga);
// The first unread notice line at or after `inizio`, with its index in `trovata` (-1 and ""
// when there is none). Reads the table of the data module in force.
std::string TrovaComunicazioneNonLetta(const TStringList& righe, int inizio, int& trovata);

// The notice view: a text browser that fetches nothing.
class TVistaComunicazione : public QTextBrowser {
    Q_OBJECT
public:
    explicit TVistaComunicazione(QWidget* owner = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    // The resources the notices asked for, refused (tests).
    int RisorseRifiutate = 0;
};

class TFormComunicazioni : public TModalForm {
    Q_OBJECT
public:
    // `righe` stays the caller's and must outlive the form.
    explicit TFormComunicazioni(const TStringList& righe, QWidget* owner = nullptr);
    ~TFormComunicazioni() override;

    // Shows the next unread notice from the kept index; false when none is left.
    bool MostraProssima();

    void FormCreate();
    void FormShow();
    void OnAfterShow();
    void BtnConfermaClick();
    void BtnAnnullaClick();

    // The line on screen and its index.
    std::string RigaCorrente;
    int Indice = 0;

    TVistaComunicazione* MessaggioHtml;
    TCheckBox* CheckConfermaLettura;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;
    TFormPlacement* FormPlacement;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const TStringList& righe_;
    bool mostrata_ = false;
};

namespace Comunicazioni {
TFormComunicazioni* Create(const TStringList& righe);
}  // namespace Comunicazioni

// Shows the unread notices of `righe` in the notices form, if there is one.
void MostraComunicazioni(const TStringList& righe);
