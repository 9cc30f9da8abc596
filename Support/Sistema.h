// Starting other programs and talking to the desktop: programs started with or without waiting
// for their exit code, files and web addresses opened with the desktop's default application,
// the command-line switch test, special-folder lookups, image lists, the folder choice.
//
// Every program is started from an argument vector, never from a shell command line, so that
// no path, address or name can change what runs (the platform's process starts of
// platform/system/Processes.h; here the program's rules and boxes around them). Everything here
// belongs to the main thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QSize>

class QWidget;

// A warning box "Trying to open "<target>"" followed by the system's message for the error.
void ShowSystemErrorBox(QWidget* owner, const std::string& caption, const std::string& target,
                        int errorCode);

// Starts `file` with `arguments` in `folder` (empty: the current one). A program (a path with
// execute permission, or a bare name found on PATH) is run itself; anything else (a document,
// a folder, an address) is handed to the desktop's opener ("xdg-open") with the arguments
// ignored. Returns the process id, 0 when nothing could be started (after the error box with
// `errorCaption`). The process is reaped by the caller (WaitForProgram) or a reaper thread.
pid_t ShellExecuteProcess(QWidget* owner, const std::string& verb, const std::string& file,
                          const std::vector<std::string>& arguments, const std::string& folder,
                          const std::string& errorCaption);

// Opens a data file (a document, a picture, a certificate, a log) with the desktop's default
// application: always through the desktop's opener (the one SetDesktopOpener installs, else
// "xdg-open" with the absolute path), never run itself, whatever its mode says. False, after the
// error box with `errorCaption`, when the file is missing or the opener cannot start.
bool ShellOpenDocument(QWidget* owner, const std::string& file, const std::string& errorCaption);

// Lets the caller of ShellExecuteWait stop waiting (a Cancel button, a closing window).
class TStopWaiting {
public:
    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_; }

private:
    std::atomic<bool> stopped_{false};
};

// As ShellExecuteProcess, then waits for the program to end while the event loop keeps
// running, and returns its exit code: -1 when nothing was started, the program died of a
// signal, or `stop` was set (the program then goes on by itself).
int ShellExecuteWait(QWidget* owner, const std::string& verb, const std::string& file,
                     const std::vector<std::string>& arguments, const std::string& folder,
                     const std::string& errorCaption, const TStopWaiting* stop = nullptr);

// Lets a process started by ShellExecuteProcess run on without anyone waiting for it.
void ReleaseProcess(pid_t pid);

// Waits as above for a process started by ShellExecuteProcess.
int WaitForProgram(pid_t pid, const TStopWaiting* stop = nullptr);

// Starts a program without waiting; false (after the error box "Error executing command")
// when it cannot be started.
bool RunCommand(const std::vector<std::string>& arguments);

// Opens a web address in the default browser: the desktop's opener first, then "xdg-open"
// started directly with the address as its one argument. Never raises; false when neither
// could start, in which case the caller shows MostraUrlLauncher so the user can copy it.
bool OpenUrlInBrowser(QWidget* owner, const std::string& url);
// Replaces the desktop's opener (tests); nullptr restores the default.
void SetDesktopOpener(std::function<bool(const std::string& target)> opener);

// A special folder as the system knows it: the path without its trailing separator (empty
// when unknown) and its icons in SystemImageList.
struct StructSysPathInfo {
    std::string path;
    std::string name;
    int iconIndex = -1;
    int openIconIndex = -1;
};
StructSysPathInfo GetSysPathInfo(int csidl);

// A list of pictures of one size, addressed by index.
class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QSize size, QObject* owner = nullptr) : QObject(owner), size_(size) {}
    int Add(const QIcon& icon) {
        icons_.append(icon);
        return static_cast<int>(icons_.size()) - 1;
    }
    int Count() const { return static_cast<int>(icons_.size()); }
    QIcon Icon(int index) const { return index >= 0 && index < Count() ? icons_[index] : QIcon(); }
    QSize Size() const { return size_; }
    int Width() const { return size_.width(); }

private:
    QSize size_;
    QList<QIcon> icons_;
};

// The desktop's folder and file pictures for "LARGE" (32 pixels) or "SMALL" (16), exact
// letters; anything else gives nullptr. Index 0 is a folder, 1 an open folder, 2 a file.
TImageList* SystemImageList(const std::string& size, QObject* owner);

// True when an argument of the program (its own path being argument 0) equals `text` exactly,
// letter case included.
bool HasCmdLineSwitch(const std::string& text);
bool HasCmdLineSwitch(const std::string& text, const std::vector<std::string>& arguments);

// Windows that stop answering are never replaced by a faded copy here: nothing to switch off.
bool DisableWindowsGhosting();

// The folder choice: Directory is preselected and, after a choice, the chosen folder.
class TFolderBrowse {
public:
    std::string Directory;
    std::string Title;
    bool Execute(QWidget* owner = nullptr);
};

// A desktop link to a file: "<folder>/<link name>.desktop" (the user's desktop when the folder
// is empty), named after the file. A target without a file name does nothing; a failure shows
// "MsgErr.CantCreateShortcut". Returns whether the link was written.
bool CreateShortcut(const std::string& targetFile, const std::string& linkName,
                    const std::string& folder);

class TEdit;
class TBitBtn;
class THintBox;

// Shown when the browser could not be started, so the user can copy the address by hand.
class TFormUrlLauncher : public QDialog {
    Q_OBJECT
public:
    explicit TFormUrlLauncher(QWidget* owner = nullptr);
    int MostraUrl(const std::string& url);
    void BtnCopiaClick();

    THintBox* HintBoxUrl;
    TEdit* EditS_Url;
    TBitBtn* BtnCopia;
    TBitBtn* OKButton;
};

// Opens the address in the browser, or offers it for copying when no browser starts.
bool OpenUrlOrOfferCopy(QWidget* owner, const std::string& url);
