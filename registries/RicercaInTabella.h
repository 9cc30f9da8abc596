// The program's one search dialog for any data grid: "Ricerca standard" (words in all or chosen
// columns) and "Ricerca multipla" (up to four per-field conditions). Each "Prossimo" moves the
// grid's data set to the next matching record; then Cercato is emitted so that the grid's owner
// refreshes its bound controls. The dialog is not modal and only hides when closed; one
// instance serves the whole run, re-targeted by RicercaInGriglia. The rules are in
// RicercaTabella.h.
#pragma once

#include <array>

#include "Support/ModalForm.h"
#include "registries/RicercaTabella.h"

class QComboBox;
class QListWidget;
class QTableView;
class TBitBtn;
class TCheckBox;
class TComboBox;
class TDataSetModel;
class TDateEdit;
class TEdit;
class TGroupBox;
class TLabel;
class TPageControl;
class TPanel;
class TRxCalcEdit;
class TRxSpinEdit;
class TSpeedButton;
class TTabSheet;

class TFormRicercaInTabella : public TModalForm {
    Q_OBJECT
public:
    explicit TFormRicercaInTabella(QWidget* owner = nullptr);

    // One panel of the multiple search (N = 1..4 in the design's names).
    struct TPannello {
        TPanel* Pannello = nullptr;
        TComboBox* EditCampo = nullptr;
        TSpeedButton* BtnAbilitaRicerca = nullptr;
        TCheckBox* CheckOneWord = nullptr;
        TCheckBox* CheckAllWords = nullptr;
        TCheckBox* CheckCaseSensitive = nullptr;
        TEdit* EditChiaveStr = nullptr;
        TComboBox* EditChiaveBool = nullptr;
        TRxCalcEdit* EditChiaveFloat = nullptr;
        TRxSpinEdit* EditChiaveInt = nullptr;
        TDateEdit* EditChiaveDate = nullptr;
    };

    // Targets the grid (a view over a TDataSetModel), fills the field lists from its columns
    // and shows the dialog; the next search starts at the first record.
    void RicercaInGriglia(QTableView* grid);

    void BtnCercaProssimoClick();
    void BtnConfermaClick();
    void BtnAggiungiCampoClick();
    void BtnTogliCampoClick();
    void CheckTutteLeParoleClick();
    void CheckAlmenoUnaParolaClick();
    bool RicercaStandard();
    bool RicercaMultipla();
    // The text of the first visible key editor of the panel; empty when none is visible.
    std::string LeggiEditChiave(const TPannello& pannello) const;
    void BtnAbilitaRicercaClick(int pannello);
    void EditCampoChange(int pannello);

    TPageControl* Tabs;
    TTabSheet* TabRicercaStandard;
    TTabSheet* TabRicercaMultipla;
    TEdit* EditChiaviRicerca;
    TCheckBox* CheckAlmenoUnaParola;
    TCheckBox* CheckTutteLeParole;
    TCheckBox* CheckCaseSensitive;
    TGroupBox* GrpCampiRicerca;
    QListWidget* ListaCampi;
    QListWidget* ListaCampiRicerca;
    TBitBtn* BtnAggiungiCampo;
    TBitBtn* BtnTogliCampo;
    TBitBtn* BtnCercaProssimo;
    TBitBtn* BtnConferma;
    TLabel* LabelInfo;
    std::array<TPannello, 4> Pannelli;
    TRicercaTabella Ricerca;

signals:
    // After every search, found or not: the grid's owner shows the current record.
    void Cercato();

private:
    void Trovato(bool trovato);
    TDataSet* dataSet_ = nullptr;
};
