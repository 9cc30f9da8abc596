// The choice that opens the health-expense export: the mode (the four of TSistemaTS::Esporta),
// the file and the operation type. The file field starts from the folder of the last export
// ("PercorsoXmlSistemaTS" of section "Persistence") and is completed with the mode's extension;
// the dialog stays open on a missing or folder-only name.
#pragma once

#include <optional>
#include <string>

#include "Support/ModalForm.h"

class QButtonGroup;
class TBitBtn;
class TComboBox;
class TFileNameEdit;
class TGroupBox;
class TLabel;

class TFormSceltaEsportazioneSistemaTS : public TModalForm {
    Q_OBJECT
public:
    explicit TFormSceltaEsportazioneSistemaTS(QWidget* owner = nullptr);
    ~TFormSceltaEsportazioneSistemaTS() override;
    static TFormSceltaEsportazioneSistemaTS* Create(QWidget* owner = nullptr);

    void FormShow();
    void RadioSceltaClick();
    void EditS_FilenameAfterDialog();
    void EditS_FilenameExit();
    void BtnConfermaClick();
    void BtnAnnullaClick();
    void CompletaNomeFile();
    bool VerificaDati();

    // The results after OK: the chosen mode (-1 none), the operation code before " - ", the file.
    int Modalita() const;
    void ImpostaModalita(int modo);
    std::string TipoOperazione() const;
    std::string FileName() const;
    // ".xml" or ".xls", as the mode wants.
    std::string EstensionePredefinita = ".xml";

    TGroupBox* RadioScelta = nullptr;
    QButtonGroup* Voci = nullptr;
    TLabel* LblFilename = nullptr;
    TFileNameEdit* EditS_Filename = nullptr;
    TLabel* LblTipoOperazione = nullptr;
    TComboBox* EditKS_TipoOperazione = nullptr;
    TBitBtn* BtnConferma = nullptr;
    TBitBtn* BtnAnnulla = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// What the user chose.
struct TSceltaEsportazioneTS {
    int modo = 0;
    std::string tipoOperazione;
    std::string file;
};
// Shows the choice; none when it was cancelled.
std::optional<TSceltaEsportazioneTS> ScegliEsportazioneSistemaTS(QWidget* owner);
