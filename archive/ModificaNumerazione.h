// The renumbering dialog "Modifica Numerazione": shifts the numbers of a range of saved
// documents of the archive's current type and year by a fixed amount, with a live preview of
// the effect. The renumbering itself, its checks and its undo are the archive's.
#pragma once

#include <string>

#include <QDialog>

class TArchivioDocumenti;
class TBitBtn;
class TEdit;
class THintBox;
class TLabel;
class TRxSpinEdit;

class TFormModificaNumerazione : public QDialog {
    Q_OBJECT
public:
    explicit TFormModificaNumerazione(TArchivioDocumenti& archivio, QWidget* owner = nullptr);

    // The preview of the four fields, or why nothing will happen.
    static std::string Anteprima(int inizio, int fine, int rettifica,
                                 const std::string& modificatore);

    void FormShow();
    void EditS_Change();
    void BtnConfermaClick();
    void BtnAnnullaClick();

    int NumeroInizio() const;
    int NumeroFine() const;
    int Rettifica() const;
    std::string Modificatore() const;

    TRxSpinEdit* EditS_NumeroInizio;
    TRxSpinEdit* EditS_NumeroFine;
    TRxSpinEdit* EditS_Rettifica;
    TEdit* EditS_Modificatore;
    TLabel* LblResult;
    THintBox* HintBox;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TArchivioDocumenti& archivio_;
};

namespace ModificaNumerazione {
// A new dialog; a failure goes to the error report entry and gives nullptr.
TFormModificaNumerazione* Create(TArchivioDocumenti& archivio);
// Shows the dialog modally; true when documents were renumbered.
bool Esegui(TArchivioDocumenti& archivio);
}  // namespace ModificaNumerazione
