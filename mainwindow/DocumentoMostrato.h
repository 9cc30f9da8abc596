// What the main window keeps for the shown document: its report, the report cursors over the
// data module's report data sets and the print tables of the document. Made on first use; the
// cursors and print tables only with a data module.
#pragma once

#include <memory>

#include "mainwindow/stampa/StampaModuloDati.h"
#include "mainwindow/stampa/TabelleStampa.h"
#include "platform/report/Report.h"

class TDC;

class TDocumentoMostrato {
public:
    explicit TDocumentoMostrato(TDC* dc);
    TDocumentoMostrato(const TDocumentoMostrato&) = delete;
    TDocumentoMostrato& operator=(const TDocumentoMostrato&) = delete;

    TfrReport Report;
    // Null without a data module.
    std::unique_ptr<TCursoriReport> Cursori;
    std::unique_ptr<TStampaDocumento> Stampa;
};
