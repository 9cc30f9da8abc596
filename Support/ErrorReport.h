// The one entry every catch block reports through. It hands the report to the error-report
// sink; the widgets library registers its dialog as the sink at start-up (ErrorReportDialog.h),
// which by level shows the error report dialog (0 or below, for uncaught exceptions), a plain
// error box with the displayed text (1, for command handlers and window creation) or nothing
// (2 and above, for background work). Without a sink, reports of level 1 and below are written
// to standard error.
//
// A catch block of the program reads:
//     catch (const std::exception& e) { ReportCaught(e, "", "CaricaTabella", 1); }
#pragma once

#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/base/StringList.h"

// What a catch block knows of an error.
struct TErrorInfo {
    std::string displayText;
    std::string message;
    std::string functionName;
    int line = 0;
    std::string sourceFile;
    // The caught exception, or none.
    const std::exception* object = nullptr;
    // Where the error was caught or raised; the report names its module and section.
    const void* address = nullptr;
    std::string thrownClass;
    std::string throwFile;
    std::string throwLine;
    int level = 1;
};

// Where every report goes; an empty sink brings back standard error. Gives the sink it replaces.
using TErrorReportSink = std::function<void(const TErrorInfo& error)>;
TErrorReportSink SetErrorReportSink(TErrorReportSink sink);
// Hands the report to the sink.
void ReportException(const TErrorInfo& error);
// Fills the report from a caught exception (our Exception gives its class and throw site) and
// from the catch site, then ReportException.
void ReportCaught(const std::exception& caught, std::string_view displayText,
                  std::string_view functionName, int level,
                  std::source_location where = std::source_location::current());
void ShowErrorBoxIfText(std::string_view text);

// The class library's standard text of an exception, or "No message" without one.
std::string ExtendedMessage(const TErrorInfo& error);
// The report's lines in their fixed order.
TStringList BuildReportLines(const TErrorInfo& error, std::string_view extendedMessage);

// The loaded module holding `address`, its load segment (from 1) and the offset in it.
struct TModuleSection {
    std::string modulePath;
    int section = 0;
    std::uintptr_t offset = 0;
};
bool FindModuleSection(const void* address, TModuleSection& found);
