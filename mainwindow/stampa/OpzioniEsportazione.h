// The options dialogs of the exports ("Opzioni avanzate" in the save dialog): scales, pictures,
// empty lines and which bands go out for every export, plus the fill-page flag for HTML and
// the sheet's font and number formats for XLS.
//
// The defaults come back every time a dialog is shown (ImpostaDefault); a confirmed dialog
// gives a new options record (CreaOpzioni, then LeggiOpzioni) that the caller owns, its font
// held by value, so nothing of the dialog is needed once it has given its record.
#pragma once

#include <memory>

#include "Support/ModalForm.h"
#include "platform/report/ExportOptions.h"

class QFontDialog;
class TBitBtn;
class TCheckBox;
class TComboBox;
class TGroupBox;
class TLabel;
class TRxSpinEdit;

class TFormExportOptions : public TModalForm {
    Q_OBJECT
public:
    explicit TFormExportOptions(QWidget* owner = nullptr);

    // The entries of "Esporta:", in list order.
    enum TElementi { TuttiGliElementi = 0, DettagliETitoli = 1, DettagliSenzaTitoli = 2 };

    // Shows `dialogo` through the modal service, with its defaults set first; the options when
    // it ends with "Conferma", null when it ends otherwise (or there is no dialog).
    static std::unique_ptr<TfrExportOptions> MostraOpzioni(TFormExportOptions* dialogo);

    // A new, empty record of this dialog's filter kind.
    virtual std::unique_ptr<TfrExportOptions> CreaOpzioni() const;
    // The controls into the record (made by CreaOpzioni).
    virtual void LeggiOpzioni(TfrExportOptions& opzioni) const;
    // The controls back to their defaults; the enabled states are the caller's, except where a
    // derived dialog says otherwise. A disabled "Esporta immagini" keeps what its caller set.
    virtual void ImpostaDefault();

    void BtnConfermaClick();
    void BtnAnnullaClick();

    TGroupBox* GrpOpzioni;
    TLabel* LblScalaX;
    TRxSpinEdit* EditScalaX;
    TLabel* LblScalaY;
    TRxSpinEdit* EditScalaY;
    TCheckBox* ChkEsportaImmagini;
    TCheckBox* ChkEliminaRigheVuote;
    TLabel* LblElementiEsportazione;
    TComboBox* EditElementiEsportazione;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;
};

class TFormHtmlExportOptions : public TFormExportOptions {
    Q_OBJECT
public:
    explicit TFormHtmlExportOptions(QWidget* owner = nullptr);
    std::unique_ptr<TfrExportOptions> CreaOpzioni() const override;
    void LeggiOpzioni(TfrExportOptions& opzioni) const override;
    void ImpostaDefault() override;

    TCheckBox* ChkRiempiPagina = nullptr;
};

class TFormXlsExportOptions : public TFormExportOptions {
    Q_OBJECT
public:
    explicit TFormXlsExportOptions(QWidget* owner = nullptr);
    std::unique_ptr<TfrExportOptions> CreaOpzioni() const override;
    void LeggiOpzioni(TfrExportOptions& opzioni) const override;
    void ImpostaDefault() override;
    // The font dialog, started on the dialog's font; a confirmed choice stays in the dialog.
    void BtnSceltaFontClick();

    TCheckBox* ChkApplicaFormati = nullptr;
    TCheckBox* ChkStessoFont = nullptr;
    TBitBtn* BtnSceltaFont = nullptr;
    QFontDialog* FontDialog = nullptr;
    // The font the record gets: "MS Sans Serif", 8 points, regular, until one is chosen.
    TfrFont Carattere{"MS Sans Serif", 8, 0, frclBlack};
};
