// Small builders for report tests: templates made in code and cursors over rows in memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/report/Report.h"

TfrBand& AddBand(TfrPage& page, TfrBandType type, const std::string& name, double height,
                 const std::string& dataset = {});
TfrMemoView& AddMemo(TfrBand& band, const std::string& name, const std::string& text, double x = 0,
                     double y = 0, double width = 200, double height = 18);
// The texts of every text primitive of a page, in drawing order.
std::vector<std::string> PageTexts(const TfrPreparedPage& page);
// The texts of the text primitives of one object name over all pages.
std::vector<std::string> ObjectTexts(const TfrPreparedReport& report, const std::string& name);

// An invoice-like report: company header, column titles repeated on each page (a master
// header), one row per
// item with description, quantity and amount, "Pagina n di N" footer and a summary total.
// The cursor's fields are Descrizione, Quantita, Importo.
struct InvoiceReport {
    explicit InvoiceReport(int rows);
    TfrMemoryCursor righe;
    TfrMemoryCursor ditta;
    TfrReport report;
    static std::string Description(int row);
    static double Amount(int row);
};
