// Every message box, modal dialog and file or folder choice of the program goes through this
// one service, so that it can run headless: the program installs the Qt service, tests install
// a scripted one (ScriptedUi) that answers in order and records what was asked.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UiRequests.h"

class QDialog;

class UiService {
public:
    virtual ~UiService() = default;
    // Returns the TMessageResult of the button pressed.
    virtual int MessageBox(const MessageBoxRequest& request) = 0;
    // Shows a dialog modally and returns its result (TModalResult or the dialog's own code).
    virtual int ShowModal(QDialog& dialog) = 0;
    virtual std::optional<std::string> OpenFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::vector<std::string>> OpenFiles(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> ChooseFolder(const std::string& title,
                                                    const std::string& initialDir) = 0;
};

// The service in use: the Qt one unless another was installed.
UiService& Ui();
// Installs `service` (not owned) and returns the previous one; nullptr restores the Qt one.
UiService* SetUiService(UiService* service);

// Short forms.
int ShowMessageBox(const MessageBoxRequest& request);
int ShowModal(QDialog& dialog);

// The Qt implementation: real QMessageBox, QDialog::exec and QFileDialog.
class QtUiService : public UiService {
public:
    int MessageBox(const MessageBoxRequest& request) override;
    int ShowModal(QDialog& dialog) override;
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
    std::optional<std::vector<std::string>> OpenFiles(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& initialDir) override;
};

// The texts of a box's buttons, in order, as the Qt box shows them: in the language of the Qt
// translations loaded at the time.
std::vector<std::string> MessageBoxButtonTexts(TMessageButtons buttons);

// Turns a filter of the class library ("Testo|*.txt|Tutti|*.*") into Qt's ("Testo (*.txt);;...").
std::string QtFilterFromVcl(const std::string& filter);
