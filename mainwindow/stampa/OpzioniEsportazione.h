// The options dialogs of the exports ("Opzioni avanzate" in the save dialog): scales, pictures and
// empty lines for every export, plus the sheet's font and number formats for XLS and the page
// width for HTML. Each dialog gives a new options record when it ends with "Conferma".
#pragma once

#include <memory>

#include "Support/ModalForm.h"
#include "platform/report/ExportOptions.h"

class TBitBtn;
class TCheckBox;
class TEdit;
class TGroupBox;
class TLabel;

class TFormExportOptions : public TModalForm {
    Q_OBJECT
public:
    explicit TFormExportOptions(QWidget* owner = nullptr);

    // Shows the dialog through the modal service; the options when confirmed, null when not.
    std::unique_ptr<TfrExportOptions> MostraOpzioni();
    // The options as the controls hold them (a scale that is no positive number counts as 1).
    virtual std::unique_ptr<TfrExportOptions> CreaOpzioni() const;

    void BtnConfermaClick();
    void BtnAnnullaClick();

    TGroupBox* GrpOpzioni;
    TLabel* LblScalaX;
    TEdit* EditScalaX;
    TLabel* LblScalaY;
    TEdit* EditScalaY;
    TCheckBox* ChkEsportaImmagini;
    TCheckBox* ChkRimuoviRigheVuote;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;

protected:
    void CompilaOpzioni(TfrExportOptions& opzioni) const;
};

class TFormXlsExportOptions : public TFormExportOptions {
    Q_OBJECT
public:
    explicit TFormXlsExportOptions(QWidget* owner = nullptr);
    std::unique_ptr<TfrExportOptions> CreaOpzioni() const override;

    TCheckBox* ChkStessoCarattere;
    TCheckBox* ChkApplicaFormati;
};

class TFormHtmlExportOptions : public TFormExportOptions {
    Q_OBJECT
public:
    explicit TFormHtmlExportOptions(QWidget* owner = nullptr);
    std::unique_ptr<TfrExportOptions> CreaOpzioni() const override;

    TCheckBox* ChkRiempiPagina;
};
