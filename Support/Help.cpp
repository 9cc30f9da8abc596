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
    explicit THelpKeyFilter(QWidget* form) : QObject(form), form_(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            try {
                ShowFormHelp(form_);
            } catch (const std::exception& e) {
                ReportCaught(e, "", "FormKeyUp", 1);
            }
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
        auto* control = static_cast<QWidget*>(watched);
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

void AttachEnterExitHandlers(QWidget* form, TControlHandler onExit, TControlHandler onEnter) {
    if (!form) return;
    auto* filter = new TFocusFilter(form, std::move(onExit), std::move(onEnter));
    for (QWidget* child : form->findChildren<QWidget*>())
        for (const char* cls :
             {"TEdit", "TDateEdit", "TCheckBox", "TDBGrid", "TBitBtn", "TComboBox"})
            if (child->inherits(cls)) {
                child->installEventFilter(filter);
                break;
            }
}

std::string FastHintText(QWidget* form, QWidget* control, QLabel* label) {
    std::string text;
    try {
        TIniFile hints(ResolvePath(AppSubDir("Helper") + "Helper.ini"), false);
        text = hints.ReadString(FormName(form), FormName(control), "");
    } catch (const Exception&) {
    }
    if (!text.empty() && label) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        label->setPalette(palette);
        SetCaption(label, text);
    }
    return text;
}

int VersionToNumber(std::string_view version, int width) {
    std::string number, group;
    for (std::size_t i = 0; i < version.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(version[i]);
        if (c >= '0' && c <= '9')
            group += static_cast<char>(c);
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            group += IntToStr(int(c) - 97);
        if ((c < 0x80 && std::ispunct(c)) || i + 1 == version.size()) {
            number += PadLeft(group, width, "0");
            group.clear();
        }
    }
    if (number.empty() || number.size() > 10) return -1;
    for (char c : number)
        if (c < '0' || c > '9') return -1;
    long long value = std::stoll(number);
    return value > std::numeric_limits<int>::max() ? -1 : static_cast<int>(value);
}

int CompareVersions(std::string_view a, std::string_view b) {
    // Groups of digits, each optionally followed by letters that order after the bare number.
    struct TGroup {
        long long number = 0;
        std::string letters;
    };
    auto groups = [](std::string_view v) {
        std::vector<TGroup> out;
        TGroup current;
        bool any = false;
        for (char ch : v) {
            unsigned char c = static_cast<unsigned char>(ch);
            if (c >= '0' && c <= '9') {
                current.number = std::min(current.number * 10 + (c - '0'), 1000000000000LL);
                any = true;
            } else if (std::isalpha(c) && c < 0x80) {
                current.letters += static_cast<char>(std::tolower(c));
                any = true;
            } else if (c == '.' || c == '-' || c == '_') {
                out.push_back(current);
                current = {};
                any = false;
            }
        }
        if (any || out.empty()) out.push_back(current);
        return out;
    };
    std::vector<TGroup> x = groups(a), y = groups(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        TGroup gx = i < x.size() ? x[i] : TGroup{}, gy = i < y.size() ? y[i] : TGroup{};
        if (gx.number != gy.number) return gx.number < gy.number ? -1 : 1;
        if (gx.letters != gy.letters) return gx.letters < gy.letters ? -1 : 1;
    }
    return 0;
}

void SetNameValue(TStringList& list, std::string_view name, std::string_view value) {
    if (list.Values(name).empty()) {
        list.Add(std::string(name) + "=" + std::string(value));
        return;
    }
    int at = list.IndexOfName(name);
    if (value.empty())
        list.Delete(at);
    else
        list.SetString(at, std::string(name) + "=" + std::string(value));
}

std::string CleanFileName(std::string_view name) {
    const std::string_view forbidden = "\\/:*?\"<>";
    std::string cleaned;
    for (char c : name)
        if (forbidden.find(c) == std::string_view::npos) cleaned += c;
    if (cleaned.size() != name.size())
        ShowMessageBox("I caratteri " + std::string(forbidden) + " non sono ammessi.",
                       "Carattere non valido", MB_ICONERROR | MB_OK);
    return cleaned;
}

bool CheckCsvInterfaceFile(std::string_view path) {
    if (FileExists(path)) return true;
    MsgError("MsgErr.NoCsvInterface",
             "Nessuna interfaccia per CSV definita. Prima di procedere all'importazione è "
             "necessario impostare l'interfaccia CSV.");
    return false;
}

std::string UserAppTempDir() {
    return UserAppSubDir("Temp");
}

namespace {

void ReportHelperFailure(const std::exception& e, const char* function) {
    TErrorInfo error;
    error.message = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message()
                                                       : Cp1252::FromUtf8(e.what());
    error.functionName = function;
    error.sourceFile = "Supporto";
    error.object = &e;
    error.level = 1;
    ReportException(error);
}

}  // namespace

bool EstraiFiles(std::string_view archive, const TStringList& files, std::string_view folder,
                 bool showErrorBox) {
    try {
        for (int i = 0; i < files.Count(); ++i) DeleteFile(files[i]);
        TUnZip unzip;
        unzip.Overwrite = true;
        unzip.Open(archive);
        const std::string target = IncludeTrailingPathDelimiter(NormalizePath(folder));
        ForceDirectories(target);
        for (const TZipEntry& entry : unzip.Entries()) {
            // Only the files asked for, and only plain names: nothing may land elsewhere.
            if (!IsSafeMemberName(entry.Name) ||
                entry.Name.find_first_of("/\\") != std::string::npos)
                continue;
            bool expected = false;
            for (int i = 0; i < files.Count() && !expected; ++i)
                expected = SameText(ExtractFileName(NormalizePath(files[i])), entry.Name);
            if (expected) unzip.ExtractToFolder(entry.Name, target);
        }
        return true;
    } catch (const std::exception& e) {
        ReportHelperFailure(e, "EstraiFiles");
        if (showErrorBox)
            MsgError("MsgErr.CantUnzip", "Errore estrazione: impossibile estrarre il file.");
        return false;
    }
}

bool ComprimiFiles(std::string_view archive, const TStringList& files, std::string_view,
                   bool deleteFiles, bool showErrorBox) {
    try {
        TZip zip;
        zip.FileName = std::string(archive);
        zip.Overwrite = true;
        for (int i = 0; i < files.Count(); ++i) zip.AddFile(files[i]);
        zip.Save();
        if (deleteFiles)
            for (int i = 0; i < files.Count(); ++i) DeleteFile(files[i]);
        return true;
    } catch (const std::exception& e) {
        ReportHelperFailure(e, "ComprimiFiles");
        if (showErrorBox)
            MsgError("MsgErr.CantZip", "Errore compressione: impossibile comprimere il file.");
        return false;
    }
}

bool ScriviPercorsoInstallazione() {
    return true;
}
