// The main window of the report template editor: a small dialog-style window that only says
// "Chiusura in corso..." while the program ends. FormCreate does the work before it is shown:
// it loads the template named on the command line, rebuilds the data modules from the exchange
// files (ModuviaModules.h, where the command line and the files are described) and opens the
// designer maximised on the template; when the designer closes, the window shows itself and
// its closing timer ends the program about 100 ms later.
//
// Boxes are plain, with fixed Italian texts (the program loads no language files), and go
// through the platform's UI service, as does the designer. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "moduvia/ModuviaModules.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportModel.h"

class QLabel;
class QTimer;

class TFormModuviaMain : public QDialog {
    Q_OBJECT
public:
    explicit TFormModuviaMain(QWidget* parent = nullptr);
    ~TFormModuviaMain() override;

    QLabel* PnlBorder;
    QTimer* TimerChiusura;

    // The program's work before the window is shown. False when a file of the exchange or the
    // template could not be read: the error was shown and the program ends at once.
    bool FormCreate(const std::vector<std::string>& arguments);
    void TimerChiusuraTimer();

    TModuviaModules& Modules() { return modules_; }
    TfrTemplate& Report() { return report_; }
    // The data sets the designer's field picker lists: every report data set of every module,
    // with the fields of the table its design reads.
    std::vector<TfrDesignerDataSet> DesignerDataSets() const;

private:
    void ShowError(const std::string& text);

    TModuviaModules modules_;
    TfrTemplate report_;
};
