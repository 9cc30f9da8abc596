/*
 * Starts programs, opens files and web addresses with the desktop, and offers small services
 * around that: known folders, icon lists, switches, shortcuts and a dialog for copying an address.
 * A launch request becomes an argument vector for sysprocess::Start, which gives a process id, or
 * 0 with an error code that ShowSystemErrorBox can turn into a message. A started process is then
 * either waited for or released. ShellOpenDocument and OpenUrlInBrowser first consult one shared
 * hook, desktopOpener, and take their default route only while it is empty. An address that no
 * browser takes ends in TFormUrlLauncher, by way of OpenUrlOrOfferCopy.
 */
#include "Support/Sistema.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QStyle>
#include <QUrl>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/HintBox.h"
#include "Support/Messaggi.h"
#include "platform/base/Codec.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/system/Processes.h"
#include "platform/ui/UiService.h"

namespace {

// Guards desktopOpener. Readers copy the function under the lock and call the copy after releasing
// it, so an opener may itself call SetDesktopOpener without a deadlock on this non-recursive
// mutex.
std::mutex openerLock;
std::function<bool(const std::string&)> desktopOpener;

// A "://" anywhere marks an address. A mail link has none, so its scheme is tested by itself, in
// lower case; rfind with position 0 can match only at the start of the text.
bool LooksLikeAddress(const std::string& target) {
    return target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
}

// Builds text for the error box only; the program itself receives the separate arguments. Quotes
// show where an argument with blanks begins and ends.
std::string JoinForDisplay(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) {
        if (!text.empty()) text += ' ';
        text += a.find(' ') == std::string::npos ? a : "\"" + a + "\"";
    }
    return text;
}

}  // namespace

void ShowSystemErrorBox(QWidget*, const std::string& caption, const std::string& target,
                        int errorCode) {
    MessageBoxRequest request;
    request.kind = TMessageKind::Warning;
    request.caption = caption;
    request.text =
        "Trying to open \"" + target + "\"\r\n" + Cp1252::FromUtf8(std::strerror(errorCode));
    ShowMessageBox(request);
}

pid_t ShellExecuteProcess(QWidget* owner, const std::string&, const std::string& file,
                          const std::vector<std::string>& arguments, const std::string& folder,
                          const std::string& errorCaption) {
    std::vector<std::string> argv;
    struct stat info {};
    bool address = LooksLikeAddress(file);
    // Three kinds of name get past this test: an address, which is no file at all; a program,
    // which may be a bare name found on PATH and so unknown to stat; and a path that exists.
    if (!address && !sysprocess::IsProgram(file) && stat(SystemPath(file).c_str(), &info) != 0) {
        // Nothing of that name: a missing program must not reach the opener, whose own exit
        // code would pass for the program's.
        ShowSystemErrorBox(owner, errorCaption, file, ENOENT);
        return 0;
    }
    if (!address && sysprocess::IsProgram(file)) {
        argv.push_back(file);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
    } else {
        // The process id is then the opener's, so a later wait returns the exit code of xdg-open
        // and not that of the application showing the file. The arguments are dropped.
        argv = {"xdg-open", file};
    }
    int error = 0;
    pid_t pid = sysprocess::Start(argv, folder, error);
    if (pid == 0) ShowSystemErrorBox(owner, errorCaption, file, error);
    return pid;
}

bool ShellOpenDocument(QWidget* owner, const std::string& file, const std::string& errorCaption) {
    struct stat info {};
    if (file.empty() || stat(SystemPath(file).c_str(), &info) != 0) {
        ShowSystemErrorBox(owner, errorCaption, file, ENOENT);
        return false;
    }
    // Absolute, so that no name can pass for one of the opener's options.
    const std::string path = ExpandFileName(file);
    std::function<bool(const std::string&)> opener;
    {
        std::lock_guard lock(openerLock);
        opener = desktopOpener;
    }
    // An installed opener's answer is final: no box is shown when it returns false, and xdg-open
    // is not tried.
    if (opener) return opener(path);
    int error = 0;
    const pid_t pid = sysprocess::Start({"xdg-open", path}, "", error);
    if (pid == 0) {
        ShowSystemErrorBox(owner, errorCaption, file, error);
        return false;
    }
    sysprocess::Release(pid);
    return true;
}

void ReleaseProcess(pid_t pid) {
    sysprocess::Release(pid);
}

int WaitForProgram(pid_t pid, const TStopWaiting* stop) {
    if (stop == nullptr) return sysprocess::Wait(pid);
    // The callback keeps only the pointer, so the TStopWaiting object must live until this call
    // returns.
    return sysprocess::Wait(pid, [stop] { return stop->Stopped(); });
}

int ShellExecuteWait(QWidget* owner, const std::string& verb, const std::string& file,
                     const std::vector<std::string>& arguments, const std::string& folder,
                     const std::string& errorCaption, const TStopWaiting* stop) {
    pid_t pid = ShellExecuteProcess(owner, verb, file, arguments, folder, errorCaption);
    return pid ? WaitForProgram(pid, stop) : -1;
}

bool RunCommand(const std::vector<std::string>& arguments) {
    // Preset for an empty command: Start is then not called, and the box reports EINVAL.
    int error = EINVAL;
    pid_t pid = arguments.empty() ? 0 : sysprocess::Start(arguments, "", error);
    if (pid == 0) {
        ShowSystemErrorBox(nullptr, "Error executing command", JoinForDisplay(arguments), error);
        return false;
    }
    sysprocess::Release(pid);
    return true;
}

void SetDesktopOpener(std::function<bool(const std::string&)> opener) {
    std::lock_guard lock(openerLock);
    desktopOpener = std::move(opener);
}

bool OpenUrlInBrowser(QWidget*, const std::string& url) {
    std::function<bool(const std::string&)> opener;
    {
        std::lock_guard lock(openerLock);
        opener = desktopOpener;
    }
    try {
        // With an opener installed, its answer is returned as it is. Otherwise Qt is asked first,
        // and xdg-open is started directly only when Qt refuses.
        if (opener) return opener(url);
        if (QDesktopServices::openUrl(QUrl(Q(url)))) return true;
        int error = 0;
        pid_t pid = sysprocess::Start({"xdg-open", url}, "", error);
        if (pid == 0) return false;
        sysprocess::Release(pid);
        return true;
    } catch (...) {
        return false;
    }
}

StructSysPathInfo GetSysPathInfo(int csidl) {
    StructSysPathInfo info;
    try {
        std::string path = SpecialFolderPath(csidl);
        // The last character is cut without a test, which relies on SpecialFolderPath ending in a
        // separator: "/data/docs/" gives "/data/docs". A lone "/" stays, since cutting it would
        // leave nothing.
        info.path = path.size() > 1 ? path.substr(0, path.size() - 1) : path;
        // Positions in SystemImageList. They are set after the lookup, so when that raises, the
        // path stays empty and both indexes stay -1.
        info.iconIndex = 0;
        info.openIconIndex = 1;
    } catch (const Exception&) {
    }
    return info;
}

TImageList* SystemImageList(const std::string& size, QObject* owner) {
    int pixels = size == "LARGE" ? 32 : size == "SMALL" ? 16 : 0;
    if (pixels == 0) return nullptr;
    // The owner, as QObject parent, deletes the list; with a null owner that falls to the caller.
    auto* list = new TImageList(QSize(pixels, pixels), owner);
    QFileIconProvider icons;
    // GetSysPathInfo depends on this order, handing out 0 and 1 for a folder closed and open.
    // QFileIconProvider has no open-folder picture, so the same one fills both places.
    list->Add(icons.icon(QFileIconProvider::Folder));
    list->Add(icons.icon(QFileIconProvider::Folder));
    list->Add(icons.icon(QFileIconProvider::File));
    return list;
}

bool HasCmdLineSwitch(const std::string& text, const std::vector<std::string>& arguments) {
    for (const std::string& a : arguments)
        if (a == text) return true;
    return false;
}

bool HasCmdLineSwitch(const std::string& text) {
    std::vector<std::string> arguments;
    for (const QString& a : QCoreApplication::arguments()) arguments.push_back(S(a));
    return HasCmdLineSwitch(text, arguments);
}

bool DisableWindowsGhosting() {
    return false;
}

bool TFolderBrowse::Execute(QWidget*) {
    std::optional<std::string> chosen = Ui().ChooseFolder(Title, Directory);
    // After a cancelled or empty choice Directory keeps its old value.
    if (!chosen || chosen->empty()) return false;
    Directory = *chosen;
    return true;
}

namespace {

// A value of a desktop entry: one line, backslash and control characters escaped.
std::string DesktopValue(const std::string& text) {
    std::string out;
    // Works byte by byte on the UTF-8 text. Bytes of a multi-byte letter are 0x80 or above, so
    // none can be mistaken for an escaped character. A raw line break would end the value and
    // start a new line of the entry.
    for (char c : Cp1252::ToUtf8(text)) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

bool CreateShortcut(const std::string& targetFile, const std::string& linkName,
                    const std::string& folder) {
    const std::string fileName = ExtractFileName(NormalizePath(targetFile));
    if (fileName.empty()) return false;
    try {
        // The link's name comes from a record: it may not reach outside the folder.
        if (linkName.empty() || HasInvalidFileChars(linkName) || linkName == "." ||
            linkName == "..")
            throw EFCreateError("Nome del collegamento non valido: " + linkName);
        std::string dir = folder.empty() ? SpecialFolderPath(CSIDL_DESKTOPDIRECTORY)
                                         : IncludeTrailingPathDelimiter(NormalizePath(folder));
        const std::string url =
            S(QUrl::fromLocalFile(Q(NormalizePath(targetFile))).toString(QUrl::FullyEncoded));
        const std::string entry = "[Desktop Entry]\nType=Link\nName=" + DesktopValue(fileName) +
                                  "\nURL=" + DesktopValue(url) + "\n";
        // linkName names the .desktop file, while the entry's Name is the target's file name. The
        // slash is added only when the resolved folder does not already end in one.
        WriteFileAtomically(
            ResolvePath(dir) + (ResolvePath(dir).back() == '/' ? "" : "/") + linkName + ".desktop",
            entry);
        return true;
    } catch (const Exception&) {
        MsgError("MsgErr.CantCreateShortcut", "Could not create shortcut");
        return false;
    }
}

TFormUrlLauncher::TFormUrlLauncher(QWidget* owner) : QDialog(owner) {
    setObjectName("FormUrlLauncher");
    SetCaption(this, "Errore esecuzione browser");
    auto* grid = new QGridLayout(this);
    HintBoxUrl = new THintBox(this);
    HintBoxUrl->setObjectName("HintBoxUrl");
    HintBoxUrl->SetLines(TStringList{
        "Si è verificato un errore in fase di apertura del browser di default. ", "",
        "Aprire il browser e incollare l'indirizzo sotto indicato (URL) nella barra degli "
        "indirizzi."});
    HintBoxUrl->setMinimumHeight(80);
    grid->addWidget(HintBoxUrl, 0, 0, 1, 3);
    auto* label = new TLabel(Q("URL"), this);
    label->setObjectName("LabelUrl");
    EditS_Url = new TEdit(this);
    EditS_Url->setObjectName("EditS_Url");
    BtnCopia = new TBitBtn(Q("copia"), this);
    BtnCopia->setObjectName("BtnCopia");
    grid->addWidget(label, 1, 0);
    grid->addWidget(EditS_Url, 1, 1);
    grid->addWidget(BtnCopia, 1, 2);
    OKButton = new TBitBtn(Q("OK"), this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    grid->addWidget(OKButton, 2, 2);
    resize(460, 200);
    connect(BtnCopia, &QPushButton::clicked, this, &TFormUrlLauncher::BtnCopiaClick);
    connect(OKButton, &QPushButton::clicked, this, [this] { done(mrOk); });
}

int TFormUrlLauncher::MostraUrl(const std::string& url) {
    SetCaption(EditS_Url, url);
    return ShowModal(*this);
}

void TFormUrlLauncher::BtnCopiaClick() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(EditS_Url->text());
}

bool OpenUrlOrOfferCopy(QWidget* owner, const std::string& url) {
    if (OpenUrlInBrowser(owner, url)) return true;
    TFormUrlLauncher launcher(owner);
    // The dialog can live on the stack because MostraUrl shows it modally. Its result is ignored:
    // false tells the caller that no browser started, whether or not the address was copied.
    launcher.MostraUrl(url);
    return false;
}
