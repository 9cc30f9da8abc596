// The viewer of a sending's error detail: the service's CSV file read through the installed
// interface "DettaglioErroriMapping.hdr" into the form's own table (the rows that do not import
// are left out), shown in a grid, and saved elsewhere on request as the file it is.
#pragma once

#include <memory>
#include <string>

#include "Support/ModalForm.h"
#include "platform/db/DataSet.h"

class TBitBtn;
class TDataSetModel;
class TDBGrid;
class TFormPlacement;
class TPanel;
class TvekMemTable;

class TFormTabellaDettaglioErroriCSV : public TModalForm {
    Q_OBJECT
public:
    explicit TFormTabellaDettaglioErroriCSV(QWidget* owner = nullptr);
    ~TFormTabellaDettaglioErroriCSV() override;
    static TFormTabellaDettaglioErroriCSV* Create(QWidget* owner = nullptr);

    // Keeps both paths and shows the form modally; its modal result.
    int MostraDettaglioErrori(const std::string& interfaccia, const std::string& csv);
    void FormShow();
    void BtnSalvaCSVClick();

    std::string FileInterfaccia;
    std::string FileCSV;

    TPanel* BarraPulsanti = nullptr;
    TBitBtn* BtnSalvaCSV = nullptr;
    TDBGrid* DbGriglia = nullptr;
    TDataSetModel* Model = nullptr;
    std::unique_ptr<TvekMemTable> TabellaCSV;
    TDataSource DataSource;
    TFormPlacement* FormPlacement = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the detail of `csv` through `interfaccia` modally over `owner` and frees the form.
void MostraDettaglioErroriCSV(QWidget* owner, const std::string& interfaccia,
                              const std::string& csv);
