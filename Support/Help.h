// Form help.
//
// F1 released on a window opens its page "Help/<form name>.htm" in the help viewer "Lumetto"
// (started from an argument vector, not waited for); a missing page is replaced by a generated
// placeholder, which the next F1 opens. The focused control's quick hint comes from
// "Helper/Helper.ini" (section: the form's name, key: the control's name) into the window's
// information label.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Support/ErrorReport.h"
#include "Support/Rounding.h"
#include "platform/base/StringList.h"

class QLabel;
class QObject;
class QWidget;

// The folder of the help pages and of the viewer.
std::string HelpDir();
// The placeholder page of a window with this caption, every line ended by CR LF.
std::string HelpPlaceholderText(std::string_view caption);
void WriteHelpPlaceholder(QWidget* form, std::string_view helpFolder);
void ShowFormHelp(QWidget* form);
// Makes F1 released on the form (or any of its controls) call ShowFormHelp; a failure is
// reported at level 1 and never leaves the key handler.
void InstallFormHelpKey(QWidget* form);

// The controls of the form that show a quick hint when they get the focus: every edit, date
// edit, check box, grid, bit button and combo box (calculator and spin edits, memos and radio
// buttons are none of these).
std::vector<QWidget*> QuickHintControls(QWidget* form);

using TControlHandler = std::function<void(QWidget* control)>;
// Gives every edit, check box, combo box, grid and bit button of the form the handlers for
// losing and getting the focus. Gives the filter that calls them (owned by the form), which a
// form deletes first in its destructor when the handlers use its own members.
QObject* AttachEnterExitHandlers(QWidget* form, TControlHandler onExit, TControlHandler onEnter);
// The control's quick hint; when there is one the label shows it in blue.
std::string FastHintText(QWidget* form, QWidget* control, QLabel* label);

// Kept for the main window's start-up: nothing to record here.
bool ScriviPercorsoInstallazione();
