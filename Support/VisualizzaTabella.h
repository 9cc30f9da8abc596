// The read-only table viewer: a hint over a grid of a data set (whole-row selection, resizable
// columns, no editing) with "Esporta XLS" and "Esporta HTML" and "Chiudi". The grid reads the
// data set through TDataSetModel and follows its cursor both ways. The window is new for every
// use and frees itself afterwards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Support/Controlli.h"
#include "Support/ModalForm.h"
#include "platform/db/DataSet.h"

class QToolBar;
class TBitBtn;
class TDataSetModel;
class THintBox;
class TPanel;
class TSpeedButton;

class TFormVisualizzaTabella : public TModalForm {
    Q_OBJECT
public:
    explicit TFormVisualizzaTabella(QWidget* owner = nullptr);
    ~TFormVisualizzaTabella() override;

    // Shows the data set with the first `count` columns described by the three lists (count 0:
    // every visible field); returns the modal result. The window is freed afterwards.
    int MostraTabella(std::string_view hint, TDataSet& dataSet,
                      const std::vector<std::string>& fieldNames,
                      const std::vector<std::string>& titles, const std::vector<int>& widths,
                      int count);

    void BtnEsportaXlsClick();
    void BtnEsportaHtmlClick();
    void BtnConfermaClick();

    QToolBar* Toolbar;
    TSpeedButton* BtnEsportaXls;
    TSpeedButton* BtnEsportaHtml;
    TPanel* PnlHint;
    THintBox* HintBox;
    TDBGrid* Grid;
    TDataSource DataSource;
    TDataSetModel* Model;
    TBitBtn* BtnConferma;
    TFormPlacement* FormPlacement;

private:
    bool following_ = false;
};

namespace VisualizzaTabella {
// A new table viewer; a failure goes to the error report entry and gives nullptr.
TFormVisualizzaTabella* Create();
}  // namespace VisualizzaTabella
