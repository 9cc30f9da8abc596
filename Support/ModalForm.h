// The base of the program's dialogs and the helpers every form leans on.
//
// TModalForm keeps a dialog usable when the user leaves the program and comes back: minimising
// a dialog minimises the whole application, restoring gives the dialog back its normal state,
// and when the application becomes active again the innermost open dialog is brought to the
// front twice, 75 and 150 milliseconds later (timers on the main thread). A dialog that has
// opened a modal dialog counts as disabled while the inner one is open, as on the desktop the
// program was designed for, so only the innermost one is brought back or found.
//
// A form is a class deriving from TModalForm whose constructor builds its controls (each with
// its design name as objectName) and whose handlers are public member functions; a small
// entry function makes the form, shows it through ShowModal (platform/ui) and reads it back.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>

#include "platform/ui/UiRequests.h"
#include "platform/ui/UiService.h"

class QComboBox;
class QObject;
class TConfigurazione;

class TModalForm : public QDialog {
    Q_OBJECT
public:
    explicit TModalForm(QWidget* owner = nullptr);
    ~TModalForm() override;

    void MinModalRestore();
    void MinModalMinimize();
    void MinModalActivateApp();
    // Enabled and not covered by a modal dialog opened after it.
    bool WindowEnabled() const;

protected:
    void changeEvent(QEvent* event) override;
    // F1 released anywhere on the dialog opens its help page.
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    unsigned long shownAt_ = 0;
};

// The first open dialog (in creation order) that is visible and enabled; nullptr when none.
TModalForm* FindActiveModalForm();

// Form and control helpers.
void FocusControlOnPage(QWidget* control);
void FreeChildControls(QWidget* control, bool freeItself);
QWidget* FindControlByName(std::string_view name, QWidget* parent);
void SetAllControlsEnabled(QObject* owner, bool enabled);
int ShowErrorBoxCaptioned(std::string_view text, std::string_view caption);
std::string ControlCaption(const QObject* control);
void ClearEditControls(QWidget* parent);
// Returns the width given to the drop-down list (0 leaves it as wide as the combo box).
int SetComboDropDownWidth(QComboBox* combo, int width, bool measure);
// Appends the entries (CP1252 texts) to the combo's list.
void AggiungiVoci(QComboBox& combo, const std::vector<std::string>& voci);
void AlignComboDropDown(QComboBox* combo, QWidget* dropDown);

// Where the size and position of forms are kept: the user settings store.
class TPlacementStore {
public:
    virtual ~TPlacementStore() = default;
    virtual int ReadInteger(std::string_view section, std::string_view key, int fallback) = 0;
    virtual void WriteInteger(std::string_view section, std::string_view key, int value) = 0;
};

// Restores a form's placement when it is first shown and saves it when it is hidden, in the
// store's section named after the form (its name up to the first "_", so every instance of a
// form shares it), keys "Left", "Top", "Width", "Height" and "Maximized".
class TFormPlacement : public QObject {
    Q_OBJECT
public:
    explicit TFormPlacement(QWidget* form);
    void SetStore(TPlacementStore* store, std::string section);
    const std::string& Section() const { return section_; }
    void RestorePlacement();
    void SavePlacement();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend void SetupFormPlacement(TConfigurazione&, TFormPlacement&, QWidget&);
    QWidget* form_;
    TPlacementStore* store_ = nullptr;
    std::unique_ptr<TPlacementStore> ownStore_;
    std::string section_;
    bool restored_ = false;
};
void SetupFormPlacement(TPlacementStore& store, TFormPlacement& placement, QWidget& form);
// The same over the program's settings store (the user settings, GetConfigurazione()).
void SetupFormPlacement(TConfigurazione& store, TFormPlacement& placement, QWidget& form);

// The entry functions' last step: shows the form its create function made modally and frees
// it. The modal result; mrCancel when the create function gave nullptr (it reported why).
template <class TForm>
int MostraELibera(TForm* form) {
    std::unique_ptr<TForm> owned(form);
    return owned ? ShowModal(*owned) : mrCancel;
}
