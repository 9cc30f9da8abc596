/*
 * Opens a window's help page on F1 and looks up quick hints for its controls. Two event filters,
 * both owned by the form, carry the flow: one turns a key release into a ShowFormHelp call, the
 * other hands focus changes to the caller's functions. Object names tie the parts together, since
 * the form's name picks both the page file and the ini section. The install functions walk the
 * child widgets once, so they must run after the controls exist.
 */
#include "Support/Help.h"

#include <cctype>
#include <limits>

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "Support/Sistema.h"
#include "Support/StringHelpers.h"
#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/ini/IniFile.h"
#include "platform/zip/Zip.h"

namespace {

class THelpKeyFilter : public QObject {
public:
    // The form is the QObject parent and deletes the filter with itself, so nobody else has to
    // free it.
    explicit THelpKeyFilter(QWidget* form) : QObject(form), form_(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            // An exception must not travel through Qt's event delivery, so a failed page write or
            // viewer start ends here as a report.
            try {
                ShowFormHelp(form_);
            } catch (const std::exception& e) {
                ReportCaught(e, "", "FormKeyUp", 1);
            }
            // Consumes the release. If it went on, a parent widget carrying the same filter could
            // open the page a second time.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* form_;
};

class TFocusFilter : public QObject {
public:
    TFocusFilter(QObject* owner, TControlHandler onExit, TControlHandler onEnter)
        : QObject(owner), onExit_(std::move(onExit)), onEnter_(std::move(onEnter)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The cast is unchecked, so this filter may be installed on widgets only.
        auto* control = static_cast<QWidget*>(watched);
        // Calling an empty std::function throws, so these tests let a caller supply just one of
        // the two handlers.
        if (event->type() == QEvent::FocusIn && onEnter_)
            onEnter_(control);
        else if (event->type() == QEvent::FocusOut && onExit_)
            onExit_(control);
        return QObject::eventFilter(watched, event);
    }

private:
    TControlHandler onExit_, onEnter_;
};

std::string FormName(const QWidget* form) {
    return form ? S(form->objectName()) : std::string();
}

}  // namespace

std::string HelpDir() {
    return AppSubDir("Help");
}

std::string HelpPlaceholderText(std::string_view caption) {
    const std::string c(caption);
    const std::string tab = "\t";
    auto t = [&](int n) { return std::string(static_cast<std::size_t>(n), '\t'); };
    // The bar stops just before a cell and barEnd begins with that cell's closing tag, so each use
    // must put one opened td between them.
    const std::vector<std::string> bar = {
        "<table bgcolor=#73731E cellpadding=0 cellspacing=1 width=\"100%\">",
        t(1) + "<tr>",
        t(2) + "<td>",
        t(2) + "<table bgcolor=#FFFFAA cellpadding=0 cellspacing=1  width=\"100%\">",
        t(3) + "<tr>",
    };
    const std::vector<std::string> barEnd = {t(4) + "</td>", t(3) + "</tr>", t(2) + "</table>",
                                             t(2) + "</td>", t(1) + "</tr>", "</table>"};
    std::vector<std::string> lines = {"<html>", "<head>", "<title>" + c + " </title>", "</head>",
                                      "<body>"};
    lines.insert(lines.end(), bar.begin(), bar.end());
    lines.push_back(t(4) + "<td>");
    lines.push_back(t(4) + "<b><font size=+1> &nbsp " + c + " </font></b>");
    lines.insert(lines.end(), barEnd.begin(), barEnd.end());
    lines.insert(lines.end(), {"<p>", "Help In Costruzione.", "</p>"});
    lines.insert(lines.end(), bar.begin(), bar.end());
    lines.push_back(t(4) + "<td align=right>");
    lines.push_back(t(4) + "<font size=-1> " + c + " </font>");
    lines.insert(lines.end(), barEnd.begin(), barEnd.end());
    lines.insert(lines.end(), {"</body>", "</html>"});
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

void WriteHelpPlaceholder(QWidget* form, std::string_view helpFolder) {
    const std::string folder = IncludeTrailingPathDelimiter(NormalizePath(helpFolder));
    // The file name must be built exactly as in ShowFormHelp, or the next F1 would miss the page
    // and write it again.
    WriteFileAtomically(folder + FormName(form) + ".htm", HelpPlaceholderText(GetCaption(form)));
}

void ShowFormHelp(QWidget* form) {
    const std::string folder = HelpDir();
    const std::string page = ResolvePath(folder + FormName(form) + ".htm");
    if (!FileExists(page)) {
        WriteHelpPlaceholder(form, folder);
        return;
    }
    RunCommand({ResolvePath(folder + "Lumetto"), page});
}

void InstallFormHelpKey(QWidget* form) {
    if (!form) return;
    auto* filter = new THelpKeyFilter(form);
    form->installEventFilter(filter);
    for (QWidget* child : form->findChildren<QWidget*>()) child->installEventFilter(filter);
}

std::vector<QWidget*> QuickHintControls(QWidget* form) {
    std::vector<QWidget*> controls;
    if (!form) return controls;
    // The search is recursive, so controls inside panels count too. inherits() follows the Qt
    // class names up the base chain, so subclasses of the listed classes match.
    for (QWidget* child : form->findChildren<QWidget*>())
        for (const char* cls :
             {"TEdit", "TDateEdit", "TCheckBox", "TDBGrid", "TBitBtn", "TComboBox"})
            if (child->inherits(cls)) {
                controls.push_back(child);
                // Without this, a class matching two of the names would be listed twice.
                break;
            }
    return controls;
}

QObject* AttachEnterExitHandlers(QWidget* form, TControlHandler onExit, TControlHandler onEnter) {
    if (!form) return nullptr;
    auto* filter = new TFocusFilter(form, std::move(onExit), std::move(onEnter));
    for (QWidget* control : QuickHintControls(form)) control->installEventFilter(filter);
    return filter;
}

std::string FastHintText(QWidget* form, QWidget* control, QLabel* label) {
    std::string text;
    // A failed read counts as "no hint", so an Exception from the ini file doesn't disturb a focus
    // change.
    try {
        TIniFile hints(ResolvePath(AppSubDir("Helper") + "Helper.ini"), false);
        text = hints.ReadString(FormName(form), FormName(control), "");
    } catch (const Exception&) {
    }
    // With no hint the label is left alone and keeps whatever it showed before.
    if (!text.empty() && label) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        label->setPalette(palette);
        SetCaption(label, text);
    }
    return text;
}

bool ScriviPercorsoInstallazione() {
    return true;
}
