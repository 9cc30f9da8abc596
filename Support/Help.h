// Form help and the general helpers kept with it.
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

using TControlHandler = std::function<void(QWidget* control)>;
// Gives every edit, check box, combo box, grid and bit button of the form the handlers for
// losing and getting the focus.
void AttachEnterExitHandlers(QWidget* form, TControlHandler onExit, TControlHandler onEnter);
// The control's quick hint; when there is one the label shows it in blue.
std::string FastHintText(QWidget* form, QWidget* control, QLabel* label);

// The version as a number, each group of digits padded to `width`: "3.8.8" gives 3008008 with
// width 3; -1 when it does not fit. Only for the forms the data version takes: to order
// versions use CompareVersions.
int VersionToNumber(std::string_view version, int width);
// Versions compared group by group ("3.10" after "3.8.8"); a trailing letter counts after the
// digits ("3.8.0b" after "3.8.0"). <0, 0, >0.
int CompareVersions(std::string_view a, std::string_view b);

void SetNameValue(TStringList& list, std::string_view name, std::string_view value);
// The name without \ / : * ? " < >; when any was removed an error box says so.
std::string CleanFileName(std::string_view name);
bool CheckCsvInterfaceFile(std::string_view path);
std::string UserAppTempDir();
// Unpacks from the archive the members named as the listed files (and no others) into the
// folder, after deleting the listed files; a member whose name holds a path is refused. Never
// raises: false after the error report (and the keyed box when asked).
bool EstraiFiles(std::string_view archive, const TStringList& files, std::string_view folder,
                 bool showErrorBox);
// Packs the listed files into the archive, replacing it; optionally deletes them afterwards.
bool ComprimiFiles(std::string_view archive, const TStringList& files, std::string_view folder,
                   bool deleteFiles, bool showErrorBox);
// Kept for the main window's start-up: nothing to record here.
bool ScriviPercorsoInstallazione();
