// The user's own fields of the customers and items tables: fields named "CstZv_" followed by the
// user's name that are not among the table's base fields. Three windows: the definition dialog,
// which adds and removes a field by rewriting the table file at once (there is no cancel); the
// read-only grid and the generated fill-in panel, which dock inside an owner window and show
// its table's current record. The panel's editors are named after the fields ("EditS_CstZv_..",
// "EditB_CstZv_.." for Booleans), so the owner's record binding reads and writes them.
//
// Main thread only. The docked windows belong to their owner and refuse to be closed by the user.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "Support/ModalForm.h"
#include "platform/base/StringList.h"
#include "platform/db/DataSet.h"

class QListWidget;
class QRadioButton;
class QScrollArea;
class QSplitter;
class TBitBtn;
class TCheckBox;
class TDBGrid;
class TDataSetModel;
class TEdit;
class TLabel;
class TPanel;
class TRxSpinEdit;
class TSpeedButton;
class TvekMemTable;

inline constexpr std::string_view kPrefissoCampoAggiuntivo = "CstZv_";
// The characters a custom field's name never holds; letters, digits and "_" stay.
extern const std::string CaratteriEsclusiNomeCampo;

// The name with every excluded character removed wherever it occurs.
std::string PulisciNomeCampo(std::string_view nome);
// The data set's custom fields, in field order: not in `campiStandard`, beginning with the
// prefix and with a name after it.
std::vector<std::string> CampiAggiuntiviDi(const TDataSet& dataSet,
                                           const TStringList& campiStandard);
// The same without the prefix, as the dialog lists them.
std::unique_ptr<TStringList> NomiCampiAggiuntivi(const TDataSet& dataSet,
                                                 const TStringList& campiStandard);

class TFormAggiungiCampo : public TModalForm {
    Q_OBJECT
public:
    explicit TFormAggiungiCampo(QWidget* owner = nullptr);

    // Shows the dialog modally on `tabella` ("Articoli" sorted on "Nome", "Clienti" on
    // "Denominazione") and gives the custom fields' names, without the prefix, as its list
    // shows them when it closes.
    static std::unique_ptr<TStringList> GestisciCampiAggiuntivi(TFormAggiungiCampo& dialog,
                                                                TvekMemTable& tabella,
                                                                std::string_view nomeTabella,
                                                                std::string_view campiOrdinamento,
                                                                const TStringList& campiStandard);

    void FormShow();
    void BtnAggiungiClick();
    void BtnEliminaClick();
    void ListaCampiClick();
    void EditNomeCampoExit();
    void BtnFastHintClick();
    void RicaricaTabella();
    void UpdateEditBox();
    void AggiornaListaCampiAggiuntivi();
    void VerificaBackup();

    TPanel* PnlFastHint;
    TSpeedButton* BtnFastHint;
    QSplitter* RxSplitter1;
    TPanel* PannelloListaCampi;
    TPanel* Panel3;
    QListWidget* ListaCampi;
    TPanel* PannelloDatiCampo;
    TPanel* Panel8;
    TLabel* Label1;
    TEdit* EditNomeCampo;
    TLabel* Label2;
    TRxSpinEdit* EditDimensione;
    TCheckBox* CbRichiesto;
    QRadioButton* CbFloat;
    QRadioButton* CbString;
    QRadioButton* CbInteger;
    QRadioButton* CbDateTime;
    QRadioButton* CbMemo;
    TLabel* LabelMemo;
    QRadioButton* CbBoolean;
    QRadioButton* CbSmallint;
    TPanel* Panel5;
    TBitBtn* BtnAggiungi;
    TBitBtn* BtnElimina;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Writes a new table (made by `crea`) filled from the edited one under its name, then
    // loads it back into the edited table.
    void Riscrivi(std::unique_ptr<TvekMemTable> nuova);

    TvekMemTable* tabella_ = nullptr;
    std::string nomeTabella_;
    std::string campiOrdinamento_;
    TStringList campiStandard_;
};

// The read-only grid of the owner's custom fields.
class TFormCampiAggiuntivi : public QWidget {
    Q_OBJECT
public:
    explicit TFormCampiAggiuntivi(QWidget* owner = nullptr);
    ~TFormCampiAggiuntivi() override;

    // Docks `form` into `owner` (inside the owner's layout when it has one) over `dataSet`.
    static void Aggancia(TFormCampiAggiuntivi& form, TDataSet& dataSet,
                         const TStringList& campiStandard, QWidget& owner);
    // Adds a column for every custom field without one; unbinds the grid when none has one.
    void SelezionaCampiAggiuntivi();
    // The column showing the field, -1 when none.
    int CercaColonna(std::string_view campo) const;

    TDBGrid* GrigliaDb;
    TDataSetModel* Model;
    TDataSource DataSource;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TDataSet* dataSet_ = nullptr;
    TStringList campiStandard_;
    std::vector<std::string> colonne_;
};

// The generated editors of the owner's custom fields, in two columns.
class TFormCompilaCampiAggiuntivi : public QWidget {
    Q_OBJECT
public:
    // The row height and the width the editors' column adds to the longest name.
    static constexpr int kAltezzaRiga = 32;
    static constexpr int kMargineColonna = 136;

    explicit TFormCompilaCampiAggiuntivi(QWidget* owner = nullptr);

    static void Aggancia(TFormCompilaCampiAggiuntivi& form, TDataSet& dataSet,
                         const TStringList& campiStandard, QWidget& owner);
    // Copies the remembered data set's current record into the editors.
    void MostraRecord();
    // The editor takes the focus when clicked.
    void EditClick(QWidget* editor);
    TDataSet* DataSet() const { return dataSet_; }

    TPanel* Panel1;
    QScrollArea* ScrollBox;
    TPanel* PannelloSinistro;
    TPanel* PannelloDestro;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDataSet* dataSet_ = nullptr;
};
