// The error report dialog, the sink of the error report entry (ErrorReport.h). It writes
// "ExcpText.txt" and the screen picture "ExcpScreen.bmp"/".png" into the per-user "Debug"
// folder, appends the report to that folder's daily log, and offers to save the ZIP archive
// "Excp.exc" or to send it through the registered mail sender.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QImage>

#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "Support/ExceptSender.h"
#include "Support/ModalForm.h"
#include "platform/base/StringList.h"

class THintBox;

// The report by its level: the dialog and then the captioned box (0 or below), the displayed
// text in an error box (1), nothing (2 and above). The sink registered at start-up calls it
// with the registered mail sender.
void ReportError(const TErrorInfo& error, IExceptSender* mailer);

// What takes the screen picture; an empty picture means the platform refused, and the report
// goes on without one. Tests install their own; nullptr restores the screen grab.
void SetScreenGrabber(std::function<QImage()> grabber);

class TFormExceptMessage : public TModalForm {
    Q_OBJECT
public:
    explicit TFormExceptMessage(QWidget* owner = nullptr);

    // "Invia" is offered only with a mailer.
    void SetMailer(IExceptSender* mailer);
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
