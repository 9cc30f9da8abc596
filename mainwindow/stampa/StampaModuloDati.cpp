/*
 * Connects the data module's tables to the printing code by collecting their addresses, forwarding
 * the custom field copy and wrapping its report data sets in cursors.
 */
#include "mainwindow/stampa/StampaModuloDati.h"

#include "datastore/DataModule.h"
#include "datastore/TableDesigns.h"
#include "platform/report/DataSetCursor.h"
#include "platform/report/Report.h"

TTabelleStampa TabelleStampaModuloDati(TDC& dc) {
    return TTabelleStampa{&dc.TabellaClienteInFattura, &dc.TabellaArticoliInFattura,
                          &dc.TabellaStampaArticoli,   &dc.TabellaStampaContributi,
                          &dc.TabellaRiepilogoIva,     &dc.TabellaDettaglioCalcolo,
                          &dc.TabellaRiepilogo,        &dc.TabellaDiciture};
}

// The stored function holds `dc` by reference, so the data module must outlive `stampa`.
void CollegaCampiAggiuntivi(TStampaDocumento& stampa, TDC& dc) {
    stampa.CopiaCampiAggiuntivi = [&dc](TDataSet& riga, TDataSet& stampato) {
        dc.CopiaCampiAggiuntivi(riga, stampato);
    };
}

TCursoriReport::TCursoriReport(TDC& dc) {
    // A design whose name gives no table is skipped and gets no cursor.
    for (const TReportDataSetDesign& r : DesignDC().ReportDataSets)
        if (TDataSet* tabella = dc.ReportDataSet(r.Name))
            cursori_.emplace_back(r.Name, std::make_unique<TfrDataSetCursor>(*tabella));
}

// Defined here because destroying the cursors needs their complete type, which the header only
// declares.
TCursoriReport::~TCursoriReport() = default;

// The report receives plain pointers; ownership stays here.
void TCursoriReport::Registra(TfrReport& report) const {
    for (const auto& [nome, cursore] : cursori_) report.RegisterDataset(nome, cursore.get());
}
