// "Formato sorgente CSV": describes how the CSV files of an outside source map onto one table
// and writes that description as an interface file. The user picks a sample file, sets the
// separator, delimiter, date format, heading lines and the texts of true and false, links each
// column of the sample to a table field (by hand or by name), may try an import of the sample
// into an empty copy of the table, and confirms.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Support/ModalForm.h"
#include "datastore/engine/MemTable.h"
#include "platform/db/DataSet.h"

class QListWidget;
class QTableView;
class TBitBtn;
class TComboBox;
class TDataSetModel;
class TEdit;
class TFileNameEdit;
class TPanel;
class TRxSpinEdit;
class TSpeedButton;

// The column names of a sample line: split at each separator and trimmed; an empty piece is
// an empty name, a trailing separator adds none, delimiters stay.
std::vector<std::string> EstraiCampiCSV(std::string_view line, char separator);

class TFormRisultatoImportazione : public TModalForm {
    Q_OBJECT
public:
    explicit TFormRisultatoImportazione(QWidget* owner = nullptr);
    ~TFormRisultatoImportazione() override;
    void BtnConfermaClick();
    void BtnAnnullaClick();

    QTableView* DbGriglia;
    TBitBtn* BtnConferma;
    TBitBtn* BtnAnnulla;
    TDataSetModel* Model;
    TDataSource Source;
};

class TFormFormatoSorgenteCSV : public TModalForm {
    Q_OBJECT
public:
    static constexpr int kMaxCollegamenti = 128;

    explicit TFormFormatoSorgenteCSV(QWidget* owner = nullptr);
    ~TFormFormatoSorgenteCSV() override;

    // Sets the title, remembers the table, folder and file name, shows the form modally and
    // returns the modal result.
    int CreaInterfacciaCSV(TDataSet& tabella, const std::string& cartella,
                           const std::string& titolo, const std::string& nomeFile);
    // The interface text the form describes (the eight lines of an interface file).
    std::string TestoInterfaccia() const;
    // Writes TestoInterfaccia to `path`, its folder made when missing.
    void CreaInterfaccia(const std::string& path) const;

    void FormShow();
    void EditFileCSVChange();
    void EditSeparatoreChange();
    void LstCampiCSVClick();
    void LstCampiTblClick();
    void BtnAutomaticoClick();
    void BtnConfermaClick();
    void BtnAnnullaClick();
    void BtnTestClick();
    // The form's hint file ("Helper" folder) in the hint window.
    void BtnFastHintClick();

    // The field linked to each column of the sample (-1: none).
    const std::vector<int>& Collegamenti() const { return collegamenti_; }

    TPanel* TitoloFormato;
    TFileNameEdit* EditFileCSV;
    TSpeedButton* BtnAutomatico;
    TSpeedButton* BtnFastHint;
    TEdit* EditSeparatore;
    TComboBox* EditFormatoData;
    TEdit* EditDelimitatoreCampo;
    TRxSpinEdit* EditRigheHeader;
    TEdit* EditStringaVero;
    TEdit* EditStringaFalso;
    QListWidget* LstCampiCSV;
    QListWidget* LstCampiTbl;
    TBitBtn* BtnTest;
    TBitBtn* BtnAnnulla;
    TBitBtn* BtnConferma;
    // The target of the trial import, made afresh for every trial.
    std::unique_ptr<TvekMemTable> TabellaTest;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDataSet* tabella_ = nullptr;
    std::string cartella_;
    std::string nomeFile_;
    char separatore_ = ',';
    std::vector<int> collegamenti_;
};
