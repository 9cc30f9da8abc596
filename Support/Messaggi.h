// Message boxes, plain and keyed. A keyed box looks its key up in the language's messages with
// the default entry "<title>§<text>", shows the part before the first "§" as the box title
// (caption "<application title> - <title>", or the kind's fixed Italian suffix when there is
// no title part) and the rest as the text. Error, warning and question boxes put their
// parameters in place of "{0}", "{1}" ...; information boxes and MsgBox never do.
// Results are the button identifiers: 1 (OK), 6 (Yes), 7 (No).
//
// Nothing here needs a widget: every box is handed to the message-box sink. The widgets library
// registers the platform's UiService as the sink at start-up, so the program shows the boxes
// and tests answer them; without a sink a box is written to standard error and answered with
// its default button.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UiRequests.h"

class QWidget;

// The system's message-box flags.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};

using TMessageParams = std::vector<std::string>;

// The application's title, "Zelvano Vantix" unless the program sets another.
const std::string& ApplicationTitle();
void SetApplicationTitle(std::string title);

// Where every box goes; an empty sink brings back standard error. Gives the sink it replaces.
using TMessageBoxSink = std::function<int(const MessageBoxRequest& request)>;
TMessageBoxSink SetMessageBoxSink(TMessageBoxSink sink);
// A box through the sink.
int AskMessageBox(const MessageBoxRequest& request);

// Plain boxes.
int ShowMessageBox(std::string_view text, std::string_view caption, unsigned flags);
int ShowMessageBoxFor(QWidget* owner, std::string_view text, std::string_view caption,
                      unsigned flags);
int ShowErrorBox(std::string_view text);
int ShowErrorBoxTitled(std::string_view text, std::string_view title);
int ShowWarningBox(std::string_view text);
int ShowWarningBoxTitled(std::string_view text, std::string_view title);
int ShowInfoBox(std::string_view text);
int ShowInfoBoxTitled(std::string_view text, std::string_view title);
int ShowQuestionBox(std::string_view text);
int ShowQuestionBoxFor(QWidget* owner, std::string_view text);
int ShowQuestionBoxTitled(std::string_view text, std::string_view title);
int ShowQuestionBoxTitledFor(QWidget* owner, std::string_view text, std::string_view title);

// Keyed boxes.
int MsgError(std::string_view key, std::string_view text);
int MsgErrorTitled(std::string_view key, std::string_view text, std::string_view title);
int MsgErrorParams(std::string_view key, std::string_view text, const TMessageParams& params);
int MsgErrorFull(std::string_view key, std::string_view text, std::string_view title,
                 const TMessageParams* params);
int MsgWarning(std::string_view key, std::string_view text);
int MsgWarningTitled(std::string_view key, std::string_view text, std::string_view title);
int MsgWarningFull(std::string_view key, std::string_view text, std::string_view title,
                   const TMessageParams* params);
int MsgQuestion(std::string_view key, std::string_view text);
int MsgQuestionParams(std::string_view key, std::string_view text, const TMessageParams& params);
int MsgQuestionFor(QWidget* owner, std::string_view key, std::string_view text);
int MsgQuestionTitled(std::string_view key, std::string_view text, std::string_view title);
int MsgQuestionParamsFor(QWidget* owner, std::string_view key, std::string_view text,
                         const TMessageParams& params);
int MsgQuestionFull(QWidget* owner, std::string_view key, std::string_view text,
                    std::string_view title, const TMessageParams* params);
int MsgInfo(std::string_view key, std::string_view text);
int MsgInfoTitled(std::string_view key, std::string_view text, std::string_view title);
int MsgBox(std::string_view key, std::string_view text, std::string_view title, unsigned flags);

// Puts the parameters in place of "{0}", "{1}" ... in one pass over the text, so a parameter
// that itself holds "{1}" stays as it is; placeholders without a parameter stay as written.
std::string ReplaceMessageParams(std::string_view text, const TMessageParams* params);
