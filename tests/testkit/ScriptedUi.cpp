/*
 * Stands in as the current UiService from construction to destruction, so instances must be
 * destroyed in reverse order of creation. The Answer functions queue steps, and each question
 * passes through Next, which records it and hands over the front step if its kind matches. The
 * overrides turn that step into their return value, or into a cancelled answer when there is none.
 */
#include "tests/testkit/ScriptedUi.h"

#include <gtest/gtest.h>
#include <QDialog>

#include "platform/base/Codec.h"

namespace {
// Indexed by Step::Kind, so the entries must keep the order of that enum.
const char* KindName(int kind) {
    static const char* names[] = {"message", "modal dialog", "file choice", "file choice"};
    return names[kind];
}
}  // namespace

ScriptedUi::ScriptedUi() : previous_(SetUiService(this)) {}

ScriptedUi::~ScriptedUi() {
    SetUiService(previous_);
    if (!script_.empty())
        ADD_FAILURE() << script_.size() << " scripted answer(s) never asked for, the first a "
                      << KindName(script_.front().kind);
}

ScriptedUi& ScriptedUi::AnswerMessage(int result) {
    script_.push_back({Step::Message, result, {}, {}, {}});
    return *this;
}
// An empty action is accepted: ShowModal then answers mrOk.
ScriptedUi& ScriptedUi::AnswerModal(std::function<int(QDialog&)> action) {
    script_.push_back({Step::Modal, 0, std::move(action), {}, {}});
    return *this;
}
// The filter number travels in the step's `result`, where SaveFile picks it up.
ScriptedUi& ScriptedUi::AnswerFile(std::optional<std::string> path, int filter) {
    script_.push_back({Step::File, filter, {}, std::move(path), {}});
    return *this;
}
ScriptedUi& ScriptedUi::AnswerFiles(std::optional<std::vector<std::string>> paths) {
    script_.push_back({Step::Files, 0, {}, {}, std::move(paths)});
    return *this;
}

// The reference points into history_, so a later question can invalidate it.
const ScriptedUi::Asked& ScriptedUi::Last() const {
    static const Asked none;
    if (history_.empty()) {
        ADD_FAILURE() << "nothing was asked";
        return none;
    }
    return history_.back();
}

std::optional<ScriptedUi::Step> ScriptedUi::Next(Step::Kind kind, const Asked& asked) {
    // Recorded before the script is checked, so an unscripted question shows in History too.
    history_.push_back(asked);
    // A step of another kind stays queued: with a modal answer in front, a message box fails the
    // test and the modal answer still waits for its dialog.
    if (script_.empty() || script_.front().kind != kind) {
        ADD_FAILURE() << "unscripted " << KindName(kind) << ": \"" << Cp1252::ToUtf8(asked.caption)
                      << "\" \"" << Cp1252::ToUtf8(asked.text) << "\""
                      << (script_.empty() ? "" : " (a different answer was scripted next)");
        return std::nullopt;
    }
    // The step leaves the queue before its action runs, so a question raised inside a modal action
    // meets the following step.
    Step step = std::move(script_.front());
    script_.pop_front();
    return step;
}

int ScriptedUi::MessageBox(const MessageBoxRequest& request) {
    auto step = Next(Step::Message, {"message", request.caption, request.text, request});
    return step ? step->result : IDCANCEL;
}

int ScriptedUi::ShowModal(QDialog& dialog) {
    // The dialog is not shown here; the action works on the object directly.
    auto step = Next(Step::Modal, {"modal", S(dialog.objectName()), {}, {}});
    if (!step) return mrCancel;
    return step->action ? step->action(dialog) : mrOk;
}

std::optional<std::string> ScriptedUi::OpenFile(const FileDialogRequest& request) {
    auto step = Next(Step::File, {"open", request.title, request.filter, {}});
    return step ? step->path : std::nullopt;
}

std::optional<std::vector<std::string>> ScriptedUi::OpenFiles(const FileDialogRequest& request) {
    auto step = Next(Step::Files, {"open", request.title, request.filter, {}});
    return step ? step->paths : std::nullopt;
}

std::optional<std::string> ScriptedUi::SaveFile(const FileDialogRequest& request) {
    auto step = Next(Step::File, {"save", request.title, request.filter, {}});
    // Written even when the scripted path is nullopt, but left untouched for an unscripted
    // question.
    if (step && request.chosenFilter) *request.chosenFilter = step->result;
    return step ? step->path : std::nullopt;
}

std::optional<std::string> ScriptedUi::ChooseFolder(const std::string& title, const std::string&) {
    // Folder choices draw on the same steps as AnswerFile.
    auto step = Next(Step::File, {"folder", title, {}, {}});
    return step ? step->path : std::nullopt;
}
