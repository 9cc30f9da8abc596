// The widgets' answers to the sinks of the core library, registered as the program starts: the
// message boxes go to the platform's UiService and the error reports to the error report
// dialog with the registered mail sender. The build makes every program that links the widgets
// library take this unit (its symbol is asked of the linker), so no start-up code can forget it.
#include "Support/ErrorReport.h"
#include "Support/ErrorReportDialog.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "platform/ui/UiService.h"

extern "C" {
extern const int zv_support_widgets_sinks;
const int zv_support_widgets_sinks = 1;
}

namespace {

const bool registered = [] {
    SetMessageBoxSink([](const MessageBoxRequest& request) { return ShowMessageBox(request); });
    SetErrorReportSink([](const TErrorInfo& error) { ReportError(error, GetExceptionMailer()); });
    return true;
}();

}  // namespace
