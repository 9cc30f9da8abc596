// "Crea nuovo formato": a new print style of a document type, made as a copy of one of the
// type's styles under a new name. The caller opens the layout editor on the name it returns.
#pragma once

#include <string>

#include "Support/ModalForm.h"
#include "mainwindow/stampa/FormatiStampa.h"

class TBitBtn;
class TComboBox;
class TEdit;
class TLabel;

class TFormCreaNuovoReport : public TModalForm {
    Q_OBJECT
public:
    // `formati`: the current company's templates.
    explicit TFormCreaNuovoReport(TFormatiStampa formati, QWidget* owner = nullptr);

    // Made through the one create template; null when it could not be made (reported).
    static TFormCreaNuovoReport* Create(TFormatiStampa formati, QWidget* owner = nullptr);

    // Shows the dialog for the type and returns the new style's name when confirmed, "" when
    // cancelled or when the copy failed while no style of that name exists.
    std::string ChiediNuovoFormato(const std::string& tipo);
    // A base style chosen and a usable name typed; otherwise says what is missing.
    bool VerificaDati();

    void FormShow();
    void EditNomeFormatoChange();
    void BtnConfermaClick();
    void BtnAnnullaClick();
    // The form's hint file ("Helper" folder) in the hint window.
    void BtnFastHintClick();

    TLabel* LblFormatoFatture;
    TComboBox* EditFormatoFatture;
    TLabel* LblNomeFormato;
    TEdit* EditNomeFormato;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;
    TBitBtn* BtnFastHint;

    const std::string& NomeCreato() const { return nomeCreato_; }

private:
    TFormatiStampa formati_;
    std::string tipo_;
    std::string nomeCreato_;
};

// Copies `sorgente` to `destinazione` through a temporary file in the target's folder and a
// rename that never replaces an existing file; false when the target exists or anything
// failed (no temporary file is left).
bool CopiaSenzaSovrascrivere(const std::string& sorgente, const std::string& destinazione);
