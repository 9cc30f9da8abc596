// The scripted stand-in for the user in tests: it answers message boxes, modal dialogs and file
// choices in the order they were scripted, records what was asked, and fails the test on a
// question nobody scripted (answering Cancel so the code under test can unwind) and on script
// lines left unused when it goes out of scope.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UiService.h"

class ScriptedUi : public UiService {
public:
    // What a test saw: the kind of question and its texts.
    struct Asked {
        std::string what;     // "message", "modal", "open", "save", "folder"
        std::string caption;  // message caption, dialog objectName, file dialog title
        std::string text;     // message text
        MessageBoxRequest message;
    };

    ScriptedUi();
    ~ScriptedUi() override;
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    // The next message box is answered with `result` (IDYES, IDOK, ...).
    ScriptedUi& AnswerMessage(int result);
    // The next modal dialog runs `action`, which may fill its controls and call its handlers,
    // and returns the modal result.
    ScriptedUi& AnswerModal(std::function<int(QDialog&)> action);
    // The next file or folder choice returns `path` (nullopt: cancelled); a save dialog that
    // asks which filter entry was chosen is told `filter` (1-based).
    ScriptedUi& AnswerFile(std::optional<std::string> path, int filter = 1);
    ScriptedUi& AnswerFiles(std::optional<std::vector<std::string>> paths);

    const std::vector<Asked>& History() const { return history_; }
    const Asked& Last() const;
    int Pending() const { return static_cast<int>(script_.size()); }

    int MessageBox(const MessageBoxRequest& request) override;
    int ShowModal(QDialog& dialog) override;
    std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
    std::optional<std::vector<std::string>> OpenFiles(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> ChooseFolder(const std::string& title,
                                            const std::string& initialDir) override;

private:
    struct Step {
        enum Kind { Message, Modal, File, Files } kind;
        int result = 0;
        std::function<int(QDialog&)> action;
        std::optional<std::string> path;
        std::optional<std::vector<std::string>> paths;
    };
    std::optional<Step> Next(Step::Kind kind, const Asked& asked);

    std::deque<Step> script_;
    std::vector<Asked> history_;
    UiService* previous_;
};
