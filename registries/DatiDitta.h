// The companies registry "Elenco Aziende": the window on the companies table, one row per
// company the installation keeps. Besides the base's cycle it keeps the short name usable as
// the company's folder name and unique, copies the company's folder when the short name
// changes (the old folder stays), moves table files between the shared "Data" folder and the
// company's own when a "Cnd" flag changes, and keeps the company's electronic-invoice and PEC
// row in TabellaFeDitta under the same short name.
//
// Main thread only. The form reads the data modules through the program's `DC`.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "registries/TabellaBase.h"

class QGroupBox;
class TBitBtn;
class TCheckBox;
class TComboBox;
class TDateEdit;
class TEdit;
class TPageControl;
class TRxSpinEdit;
class TTabSheet;

// The colour a company shows when its colour text is not a number (red 6, green 83, blue 159).
inline constexpr int ColoreDittaPredefinito = 10441478;

// "" when the short name can name the company's folder; otherwise the message to show. Only
// letters, digits, inner blanks and - _ . , & ' ( ) + are taken, and never a name of dots only.
std::string VerificaDenominazioneBreve(std::string_view nome);

// The nine tables a company may keep in its own folder, in the order their flags are handled.
inline constexpr const char* TabelleCondivisibili[] = {"Articoli",   "Clienti",     "Appunti",
                                                       "Contributi", "AliquoteIva", "UnitaMisura",
                                                       "Commenti",   "Diciture",    "Formati"};

class TFormDatiDitta : public TFormTabellaBase {
    Q_OBJECT
public:
    explicit TFormDatiDitta(QWidget* owner = nullptr);

    bool Modifica(unsigned char tipo) override;
    bool ModificaConsentita(unsigned char tipo) override;
    void MostraRecord() override;
    void AllaVisualizzazione() override;
    std::vector<TCampoObbligatorio> CampiObbligatori() override;
    TDataSet* Tabella() override;
    std::string Titolo() override;
    // The electronic-invoice rows go to their own file.
    void SalvaTabella(TDataSet& tabella) override;

    // What a change of one "Cnd" box does to the table files; a copy that fails puts the box
    // back, so the flag keeps what the files hold.
    void GestisciCondivisione(const std::string& nome, unsigned char tipo);

    void BtnColoreClick();
    void EditS_ColoreChange();
    // A double click on a company's row chooses it to be opened and closes the registry.
    void GridDblClick();
    // The short name `nome` has now: followed through the renames made in this window.
    std::string NomeAttuale(std::string nome) const;

    bool VerificheSospese = false;
    // The company chosen to be opened, "" when none was; clicking a row only moves the cursor.
    std::string AziendaScelta;

    TPageControl* Pages;
    TTabSheet* PageDitta;
    TTabSheet* PageFiscale;
    TTabSheet* TabFatturaElettronica;
    TTabSheet* TabPec;
    TTabSheet* PageCondivisione;
    TEdit* EditS_DenominazioneBreve;
    TEdit* EditS_Colore;
    TBitBtn* BtnColore;
    TRxSpinEdit* EditS_Ordine;
    TEdit* EditS_Provincia;
    TComboBox* EditKS_FeSoggettoEmittente;
    TComboBox* EditKS_RegimeFiscale;
    TEdit* EditS_ProvinciaAlbo;
    TEdit* EditPW_Pop3Password;
    TEdit* EditPW_SmtpPassword;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Old and new short names, in the order the renames were made.
    std::vector<std::pair<std::string, std::string>> rinomine_;
};

namespace DatiDitta {
// The registry window; a failure goes to the error report entry and gives nullptr.
TFormDatiDitta* Create(QWidget* owner = nullptr);
}  // namespace DatiDitta

// Shows the companies registry modally over `owner` and frees it when it closes. Returns the
// company to open afterwards: the one chosen in it, else `aperta` under the short name it has
// now when it is still there, else "" (the caller then opens the current row's company).
std::string ApriRegistroAziende(QWidget* owner, const std::string& aperta = {});
