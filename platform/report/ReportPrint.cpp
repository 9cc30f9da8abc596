/*
 * Sends the pages of a prepared report to a Qt printer. Both the dialog route and the silent one
 * end in PrintPrepared, which counts pages from 1 and paints the chosen ones with a single
 * painter. Each page has its own size, so the printer's layout is set anew ahead of the page it
 * applies to.
 */
#include "platform/report/ReportPrint.h"

#include <algorithm>

#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/base/Codec.h"
#include "platform/report/PageCanvas.h"
#include "platform/report/ReportErrors.h"
#include "platform/ui/UiService.h"

namespace {

// The size goes in upright, shorter side first, and the orientation turns it: a page of 297 x 210
// mm becomes 210 x 297 with Landscape. A square page counts as Portrait.
QPageLayout LayoutOf(const TfrPreparedPage& page) {
    double w = page.width / DesignUnitsPerMm, h = page.height / DesignUnitsPerMm;
    QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter);
    return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

}  // namespace

void PrintPrepared(const TfrPreparedReport& report, QPrinter& printer, int fromPage, int toPage) {
    if (report.pages.empty()) return;
    int first = std::max(1, fromPage);
    int last = toPage > 0 ? std::min(toPage, report.PageCount()) : report.PageCount();
    // Asking for pages 5 to 9 of a report of 3 gives first 5 and last 3, and nothing is printed.
    if (first > last) return;
    printer.setDocName(Q(report.title));
    printer.setFullPage(true);
    printer.setPageLayout(LayoutOf(report.pages[first - 1]));
    QPainter painter;
    if (!painter.begin(&printer))
        throw EReportError("Impossibile avviare la stampa su \"" + S(printer.printerName()) + "\"");
    for (int i = first; i <= last; ++i) {
        const TfrPreparedPage& page = report.pages[i - 1];
        if (i > first) {
            // The layout has to change before newPage, which starts the sheet that takes it.
            printer.setPageLayout(LayoutOf(page));
            if (!printer.newPage()) {
                painter.end();
                throw EReportError("La stampante ha interrotto la stampa");
            }
        }
        // Design units are 96 to the inch, so a printer at 600 dpi gets a scale of 6.25.
        TfrPainterCanvas canvas(painter, printer.resolution() / 96.0);
        PaintPage(page, canvas);
    }
    if (!painter.end()) throw EReportError("La stampa non è stata completata");
}

bool PrintWithDialog(const TfrPreparedReport& report, QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName("PrintDialog");
    dialog.setMinMax(1, std::max(1, report.PageCount()));
    dialog.setFromTo(1, std::max(1, report.PageCount()));
    if (Ui().ShowModal(dialog) != mrOk) return false;
    // Both stay 0, which prints every page, unless the user chose a page range.
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    PrintPrepared(report, printer, from, to);
    return true;
}

void PrintSilently(const TfrPreparedReport& report) {
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) throw EReportError("Nessuna stampante predefinita installata");
    QPrinter printer(info, QPrinter::HighResolution);
    PrintPrepared(report, printer);
}

bool ShowPrinterSetup(QPrinter& printer, QWidget* parent) {
    QPageSetupDialog dialog(&printer, parent);
    dialog.setObjectName("PageSetupDialog");
    return Ui().ShowModal(dialog) == mrOk;
}
