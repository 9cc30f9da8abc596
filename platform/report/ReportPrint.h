// Printing prepared pages through Qt's printer. The print dialog is shown through the UI
// service (Ui().ShowModal), so tests answer it; silent printing goes to the system's default
// printer. Failures raise EReportError with the printer's reason; callers report them.
#pragma once

#include "platform/report/PreparedReport.h"

class QPrinter;
class QWidget;

// Prints pages `fromPage`..`toPage` (1-based, 0 for all) on a printer that is set up.
void PrintPrepared(const TfrPreparedReport& report, QPrinter& printer, int fromPage = 0,
                   int toPage = 0);
// Shows the print dialog for `printer`; true when the user confirmed and the pages printed.
bool PrintWithDialog(const TfrPreparedReport& report, QPrinter& printer, QWidget* parent = nullptr);
// Prints every page on the default printer without asking; raises EReportError when the
// system has no printer.
void PrintSilently(const TfrPreparedReport& report);
// The printer set-up dialog (paper, orientation); true when confirmed.
bool ShowPrinterSetup(QPrinter& printer, QWidget* parent = nullptr);
