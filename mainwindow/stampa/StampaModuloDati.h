// The print side of the current document over the data module's own tables: the print tables
// with the data module's copy of custom fields, and report cursors over every report data set
// of the data module, which a report registers by name.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mainwindow/stampa/TabelleStampa.h"

class TDC;
class TfrDataSetCursor;
class TfrReport;

// The print tables of `dc`.
TTabelleStampa TabelleStampaModuloDati(TDC& dc);
// Gives `stampa` the data module's copy of the item rows' custom fields.
void CollegaCampiAggiuntivi(TStampaDocumento& stampa, TDC& dc);

// One cursor per report data set of the data module ("ReportArticoliInFattura", "ReportDitta",
// "ReportRiepilogoIva", ...), owned; lives as long as the reports that registered it.
class TCursoriReport {
public:
    explicit TCursoriReport(TDC& dc);
    ~TCursoriReport();
    TCursoriReport(const TCursoriReport&) = delete;
    TCursoriReport& operator=(const TCursoriReport&) = delete;

    void Registra(TfrReport& report) const;

private:
    std::vector<std::pair<std::string, std::unique_ptr<TfrDataSetCursor>>> cursori_;
};
