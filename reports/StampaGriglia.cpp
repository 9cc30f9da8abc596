/*
 * Lays out the title and the grid in a print engine, then sends the result to a printer or a
 * chosen file. The dialog comes first in both branches, so a cancelled request returns before any
 * engine exists.
 */
#include "reports/StampaGriglia.h"

#include <QPrintDialog>
#include <QPrinter>

#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"
#include "reports/PrintGrid.h"

std::string StampaGriglia(const TDBGrid& grid, const std::string& title, const std::string& kind) {
    const std::string upper = UpperCase(kind);
    if (upper == "PRINTER") {
        QPrinter printer;
        QPrintDialog dialog(&printer);
        dialog.setObjectName("PrintDialog");
        if (Ui().ShowModal(dialog) != mrOk) return "";
        TPrintEngine engine;
        engine.PrintHeader(title);
        PrintDBGrid(engine, grid, title);
        // The dialog's page range is not applied: every page prints.
        engine.OutputToPrinter(printer);
        return "PRINTER";
    }
    // The kind goes into the dialog as the caller spelled it: "csv" gives the filter "File csv
    // (*.csv)", while the output method is chosen by the upper-case copy.
    FileDialogRequest request;
    request.defaultExt = kind;
    request.filter = "File " + kind + " (*." + kind + ")|*." + kind + ";|Tutti i file (*.*)|*.*";
    std::optional<std::string> file = Ui().SaveFile(request);
    if (!file) return "";
    TPrintEngine engine;
    engine.PrintHeader(title);
    PrintDBGrid(engine, grid, title);
    engine.OutputFileName = *file;
    if (upper == "TXT")
        engine.OutputToText();
    else if (upper == "HTML")
        engine.OutputToHtml();
    else if (upper == "RTF")
        engine.OutputToRtf();
    else if (upper == "CSV")
        engine.OutputToCsv();
    return *file;
}
