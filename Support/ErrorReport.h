// The one entry every catch block reports through. By level it shows the error report dialog
// (0 or below, for uncaught exceptions), a plain error box with the displayed text (1, for
// command handlers and window creation) or nothing (2 and above, for background work).
//
// The dialog writes "ExcpText.txt" and the screen picture "ExcpScreen.bmp"/".png" into the
// per-user "Debug" folder, appends the report to that folder's daily log, and offers to save
// the ZIP archive "Excp.exc" or to send it through the registered mail sender.
//
// A catch block of the program reads:
//     catch (const std::exception& e) { ReportCaught(e, "", "CaricaTabella", 1); }
#pragma once

#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include <QImage>

#include "Support/Controlli.h"
#include "Support/ExceptSender.h"
#include "Support/ModalForm.h"
#include "platform/base/StringList.h"

class THintBox;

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

void ReportError(const TErrorInfo& error, IExceptSender* mailer);
// ReportError with the registered mail sender.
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

// What takes the screen picture; an empty picture means the platform refused, and the report
// goes on without one. Tests install their own; nullptr restores the screen grab.
void SetScreenGrabber(std::function<QImage()> grabber);

class TFormExceptMessage : public TModalForm {
    Q_OBJECT
public:
    explicit TFormExceptMessage(QWidget* owner = nullptr);

    void SetMailer(IExceptSender* mailer) { mailer_ = mailer; }
    // Prepares the files and shows the dialog modally.
    int ShowReport(const TErrorInfo& error, std::string_view extendedMessage);
    void PrepareReport(const TErrorInfo& error, std::string_view extendedMessage);
    bool AppendToDebugLog(const TStringList& lines);
    std::string SaveScreenshot();
    std::string BuildReportArchive();
    void DeleteReportFiles();
    static std::string DebugFolder();
    const std::string& ScreenshotPath() const { return screenshot_; }

    void BtnInviaClick();
    void BtnSalvaClick();
    void BtnChiudiClick();
    void BtnMostraImmagineClick();
    // Double-click on the picture's path: the same as the "..." button.
    void EditS_FileImmagineDblClick();

    THintBox* Aiuto;
    TGroupBox* GroupInfo;
    TMemo* MemoErrore;
    TPanel* PnlImmagine;
    TEdit* EditS_FileImmagine;
    TBitBtn* BtnMostraImmagine;
    TCheckBox* ChkAllegaImmagine;
    TBitBtn* BtnInvia;
    TBitBtn* BtnSalva;
    TBitBtn* BtnChiudi;

private:
    std::string screenshot_;
    IExceptSender* mailer_ = nullptr;
};
