/*
 * Sends each message box, modal dialog and file choice to the installed service, or to the Qt one
 * when none is installed, and implements the Qt one. Texts pass through Q on their way to Qt and
 * through S on their way back. A box request becomes a list of button and result pairs, which
 * builds the box, finds the default button and translates the button pressed. File requests have
 * their filter rewritten for Qt, and a cancelled choice comes back as nullopt.
 */
#include "platform/ui/UiService.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/base/Codec.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"

namespace {

// Null stands for QtService(). Only the pointer is kept, so whoever installs a service must put
// the previous one back before destroying it.
UiService* g_service = nullptr;

// Built at the first call that finds no service installed.
QtUiService& QtService() {
    static QtUiService service;
    return service;
}

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int result;
};

// The order matters: defaultButton is an index into this list, MessageBoxButtonTexts follows it,
// and its last entry answers for a closed box without Cancel. For YesNoCancel, index 1 is No.
std::vector<ButtonSpec> ButtonsOf(TMessageButtons buttons) {
    switch (buttons) {
        case TMessageButtons::Ok:
            return {{QMessageBox::Ok, IDOK}};
        case TMessageButtons::OkCancel:
            return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        case TMessageButtons::YesNo:
            return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        case TMessageButtons::YesNoCancel:
            return {{QMessageBox::Yes, IDYES},
                    {QMessageBox::No, IDNO},
                    {QMessageBox::Cancel, IDCANCEL}};
        case TMessageButtons::RetryCancel:
            return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        case TMessageButtons::AbortRetryIgnore:
            return {{QMessageBox::Abort, IDABORT},
                    {QMessageBox::Retry, IDRETRY},
                    {QMessageBox::Ignore, IDIGNORE}};
    }
    // Reached only with a value outside the enumeration; it keeps the list from being empty, which
    // specs.back() in MessageBox relies on.
    return {{QMessageBox::Ok, IDOK}};
}

}  // namespace

UiService& Ui() {
    return g_service ? *g_service : QtService();
}

UiService* SetUiService(UiService* service) {
    UiService* previous = g_service;
    g_service = service;
    return previous;
}

int ShowMessageBox(const MessageBoxRequest& request) {
    return Ui().MessageBox(request);
}
int ShowModal(QDialog& dialog) {
    return Ui().ShowModal(dialog);
}

int QtUiService::MessageBox(const MessageBoxRequest& request) {
    QMessageBox box(request.owner);
    switch (request.kind) {
        case TMessageKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case TMessageKind::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case TMessageKind::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case TMessageKind::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case TMessageKind::Plain:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    box.setWindowTitle(Q(request.caption));
    box.setText(Q(request.text));
    std::vector<ButtonSpec> specs = ButtonsOf(request.buttons);
    // The combined flags carry no order. Qt arranges the buttons by the platform's conventions, so
    // their places on screen can differ from the list.
    QMessageBox::StandardButtons all;
    for (const ButtonSpec& s : specs) all |= s.button;
    box.setStandardButtons(all);
    // A negative index turns into a huge number here, so the one comparison below rejects it as
    // well as one too large; Qt then picks the default itself.
    std::size_t def = static_cast<std::size_t>(request.defaultButton);
    if (def < specs.size()) box.setDefaultButton(specs[def].button);
    // The value returned is Qt's own button code, not an IDOK or IDYES, hence the way back through
    // the list.
    int pressed = box.exec();
    for (const ButtonSpec& s : specs)
        if (s.button == pressed) return s.result;
    // The close box answers Cancel where there is one, else the last button (No, OK).
    for (const ButtonSpec& s : specs)
        if (s.result == IDCANCEL) return IDCANCEL;
    return specs.back().result;
}

std::vector<std::string> MessageBoxButtonTexts(TMessageButtons buttons) {
    // This box is never shown; it only makes Qt create the buttons with their texts. As a widget
    // it still needs the application object. A text may contain the "&" that marks a shortcut key.
    QMessageBox box;
    const std::vector<ButtonSpec> specs = ButtonsOf(buttons);
    QMessageBox::StandardButtons all;
    for (const ButtonSpec& s : specs) all |= s.button;
    box.setStandardButtons(all);
    std::vector<std::string> texts;
    for (const ButtonSpec& s : specs) texts.push_back(S(box.button(s.button)->text()));
    return texts;
}

int QtUiService::ShowModal(QDialog& dialog) {
    return dialog.exec();
}

std::string QtFilterFromVcl(const std::string& filter) {
    TStringList parts;
    parts.Delimiter = '|';
    parts.StrictDelimiter = true;
    parts.SetDelimitedText(filter);
    std::string out;
    for (int i = 0; i + 1 < parts.Count(); i += 2) {
        if (!out.empty()) out += ";;";
        std::string patterns = parts[i + 1];
        for (char& c : patterns)
            if (c == ';') c = ' ';
        std::string label = parts[i];
        // A label that already has a "(" stays as it is, so "Text (*.txt)|*.txt" gives "Text
        // (*.txt)" without the patterns twice.
        out += label.find('(') == std::string::npos ? label + " (" + patterns + ")" : label;
    }
    return out;
}

namespace {
// Qt's static open dialogs take the folder and the name to preselect as one path.
QString InitialPath(const FileDialogRequest& r) {
    if (r.fileName.empty()) return Q(r.initialDir);
    if (r.initialDir.empty()) return Q(r.fileName);
    return Q(r.initialDir) + "/" + Q(r.fileName);
}
}  // namespace

std::optional<std::string> QtUiService::OpenFile(const FileDialogRequest& r) {
    QString path = QFileDialog::getOpenFileName(nullptr, Q(r.title), InitialPath(r),
                                                Q(QtFilterFromVcl(r.filter)));
    if (path.isEmpty()) return std::nullopt;
    return S(path);
}

std::optional<std::vector<std::string>> QtUiService::OpenFiles(const FileDialogRequest& r) {
    QStringList paths = QFileDialog::getOpenFileNames(nullptr, Q(r.title), InitialPath(r),
                                                      Q(QtFilterFromVcl(r.filter)));
    if (paths.isEmpty()) return std::nullopt;
    std::vector<std::string> out;
    for (const QString& p : paths) out.push_back(S(p));
    return out;
}

std::optional<std::string> QtUiService::SaveFile(const FileDialogRequest& r) {
    // A dialog object is used because the default suffix has to be set before it opens and the
    // selected filter read after it closes.
    QFileDialog dialog(nullptr, Q(r.title), Q(r.initialDir), Q(QtFilterFromVcl(r.filter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!r.defaultExt.empty()) dialog.setDefaultSuffix(Q(r.defaultExt));
    if (!r.fileName.empty()) dialog.selectFile(Q(r.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // indexOf counts from 0 and gives -1 when nothing matches, so the second filter is stored as 2
    // and an unknown one as 0. After a cancelled choice the caller's value is left untouched.
    if (r.chosenFilter)
        *r.chosenFilter =
            static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
    // Qt adds the suffix only to a name without any dot; a customer's "S.r.l." is no extension.
    return WithDefaultExt(S(dialog.selectedFiles().front()), r.defaultExt);
}

std::optional<std::string> QtUiService::ChooseFolder(const std::string& title,
                                                     const std::string& initialDir) {
    QString path = QFileDialog::getExistingDirectory(nullptr, Q(title), Q(initialDir));
    if (path.isEmpty()) return std::nullopt;
    return S(path);
}
