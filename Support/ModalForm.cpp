/*
 * Keeps a registry of the program's dialogs to decide which one is in front, and supplies control
 * helpers and the saving of form placement. Each TModalForm enters the registry when built, takes
 * a new number each time it is shown and leaves the registry when destroyed; WindowEnabled
 * compares those numbers to find dialogs covered by a later modal one. TFormPlacement watches its
 * form's show and hide events and reads or writes the geometry through a TPlacementStore, which
 * must be set before the form is first shown. The registry and the show counter have no lock and
 * belong to the main thread, like the widgets.
 */
#include "Support/ModalForm.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "Support/Help.h"
#include "Support/HintBox.h"
#include "Support/Messaggi.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

namespace {

// The open dialogs in creation order, as the application lists its components.
std::vector<TModalForm*>& Dialogs() {
    // The pointers are not owned. The constructor and destructor of TModalForm keep the list free
    // of dead dialogs.
    static std::vector<TModalForm*> dialogs;
    return dialogs;
}
// Numbers the showings from 1, which leaves 0 in shownAt_ to mean never shown.
unsigned long showCounter = 0;

void BringBack(QWidget* window) {
    window->raise();
    window->activateWindow();
}

}  // namespace

TModalForm::TModalForm(QWidget* owner) : QDialog(owner) {
    // The minimise button lets the user start the minimising that changeEvent passes on to the
    // main windows.
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    Dialogs().push_back(this);
    // Passing this as the context ends the connection with the dialog, so the lambda cannot run on
    // a destroyed one. The application object must exist before any dialog is built.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) MinModalActivateApp();
            });
}

TModalForm::~TModalForm() {
    auto& dialogs = Dialogs();
    // Without this, WindowEnabled and FindActiveModalForm would read a destroyed dialog.
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
}

void TModalForm::MinModalRestore() {
    // Clears only the minimised bit, so a dialog that was also maximised stays maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
}

void TModalForm::MinModalMinimize() {}

void TModalForm::MinModalActivateApp() {
    // Every open dialog gets the activation signal; those hidden, disabled or covered stop here,
    // so they do not compete for the front.
    if (!isVisible() || !WindowEnabled()) return;
    // The dialog may be destroyed before the timers fire. The QPointer then turns null, and the
    // timers' context object also cancels the calls.
    QPointer<TModalForm> self(this);
    QTimer::singleShot(75, this, [self] {
        if (self) BringBack(self);
    });
    QTimer::singleShot(150, this, [self] {
        if (self) self->activateWindow();
    });
}

// Only a visible modal dialog with a higher show number covers this one. If A is shown as 1 and
// then modal B as 2, A gives false and B true; once B is hidden, A gives true again.
bool TModalForm::WindowEnabled() const {
    if (!isEnabled()) return false;
    for (const TModalForm* other : Dialogs())
        if (other != this && other->isVisible() && other->isModal() && other->shownAt_ > shownAt_)
            return false;
    return true;
}

void TModalForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // The event carries the old state and the widget already has the new one. Comparing the
        // two picks out real changes of the minimised bit, so maximising alone takes neither
        // branch.
        auto* change = static_cast<QWindowStateChangeEvent*>(event);
        bool wasMinimized = change->oldState() & Qt::WindowMinimized;
        if (isMinimized() && !wasMinimized) {
            MinModalMinimize();
            // The whole application goes to the task bar with its dialog.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<QMainWindow*>(top) && top->isVisible()) top->showMinimized();
        } else if (!isMinimized() && wasMinimized) {
            MinModalRestore();
        }
    }
    QDialog::changeEvent(event);
}

void TModalForm::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        // Exceptions are reported here because they must not travel through Qt's event dispatch.
        try {
            ShowFormHelp(this);
        } catch (const std::exception& e) {
            ReportCaught(e, "", "FormKeyUp", 1);
        }
        // Accepting the event keeps the key from being passed on to a parent widget.
        event->accept();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

// The help key is installed at the first showing, not in the constructor, because derived
// constructors build their controls after the base constructor has run.
void TModalForm::showEvent(QShowEvent* event) {
    // The controls that keep F1 for themselves (edits do) hand it to the dialog's help.
    if (shownAt_ == 0) InstallFormHelpKey(this);
    // A new number at each showing makes a reopened dialog count as the latest, whatever its place
    // in the creation order.
    shownAt_ = ++showCounter;
    QDialog::showEvent(event);
}

void TModalForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
}

TModalForm* FindActiveModalForm() {
    for (TModalForm* dialog : Dialogs())
        if (dialog->isVisible() && dialog->WindowEnabled()) return dialog;
    return nullptr;
}

// Walks up from the control to its form and turns every page control on the way to the page that
// holds it, so nested page controls work too. Focus is set last, when those pages are current.
void FocusControlOnPage(QWidget* control) {
    if (!control) return;
    // The last two widgets passed are remembered. Going up from control to page, stack and tab
    // widget, below is the stack and belowThat the page when the tab widget is reached.
    QWidget* below = control;
    QWidget* belowThat = nullptr;
    for (QWidget* p = control->parentWidget(); p && !IsForm(p); p = p->parentWidget()) {
        if (ClassNameOf(p) == "TPageControl") {
            // A page sits in the tab widget's stack: the page is two steps below.
            QWidget* page = qobject_cast<QStackedWidget*>(below) ? belowThat : below;
            if (page) static_cast<QTabWidget*>(p)->setCurrentWidget(page);
        }
        belowThat = below;
        below = p;
    }
    control->setFocus();
}

// Frees the deepest controls first and siblings from last to first. With freeItself false the
// container survives, emptied. Deletion is immediate, so pointers to these controls dangle
// afterwards, and none of them may be in the middle of handling an event.
void FreeChildControls(QWidget* control, bool freeItself) {
    if (!control) return;
    // This list is a copy of the children, so deleting them does not disturb the loop.
    const auto children = control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (auto it = children.rbegin(); it != children.rend(); ++it) FreeChildControls(*it, true);
    if (freeItself) delete control;
}

// Searches direct children only and compares case-sensitively; with duplicate names the first
// match wins.
QWidget* FindControlByName(std::string_view name, QWidget* parent) {
    if (!parent) return nullptr;
    const QString wanted = Q(name);
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->objectName() == wanted) return child;
    return nullptr;
}

void SetAllControlsEnabled(QObject* owner, bool enabled) {
    if (!owner) return;
    // Reaches widgets at any depth but not the owner itself. Actions are not widgets and need
    // their own loop.
    for (QWidget* w : owner->findChildren<QWidget*>()) w->setEnabled(enabled);
    for (QAction* a : owner->findChildren<QAction*>()) a->setEnabled(enabled);
}

// The caption is used as given, without the application title that ShowErrorBoxTitled puts in
// front.
int ShowErrorBoxCaptioned(std::string_view text, std::string_view caption) {
    return ShowMessageBox(text, caption, MB_ICONERROR | MB_OK);
}

std::string ControlCaption(const QObject* control) {
    if (!control) return {};
    // Compared as an exact name, so a class derived from a listed one but reporting its own name
    // does not match.
    const std::string cls = ClassNameOf(control);
    for (const char* name : {"TSpeedItem", "TLabel", "TBitBtn", "TSpeedButton", "TRxSpeedButton",
                             "TGroupBox", "TPanel", "TCheckBox", "TComboBox", "TMenuItem"})
        if (cls == name) return GetCaption(control);
    if (auto* box = qobject_cast<const THintBox*>(control); box && cls == "THintBox")
        return const_cast<THintBox*>(box)->Lines().Text();
    if (IsForm(control) || IsCustomEdit(control)) return GetCaption(control);
    return {};
}

// Looks at direct children only: fields inside a nested panel or group box keep their contents and
// need a call with that container.
void ClearEditControls(QWidget* parent) {
    if (!parent) return;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* memo = qobject_cast<QPlainTextEdit*>(child))
            memo->clear();
        else if (auto* combo = qobject_cast<QComboBox*>(child)) {
            // An editable combo loses its typed text, a fixed one its selection; the list entries
            // remain in both.
            if (combo->isEditable())
                combo->setEditText(QString());
            else
                combo->setCurrentIndex(-1);
        } else if (auto* edit = qobject_cast<QLineEdit*>(child))
            edit->clear();
    }
}

// When measuring, the width passed in is ignored. A longest entry of 120 pixels gives 128; in a
// combo 100 wide that exceeds the combo, so the scroll bar's width is added too. An empty list
// measures 0.
int SetComboDropDownWidth(QComboBox* combo, int width, bool measure) {
    if (!combo) return 0;
    if (measure) {
        width = 0;
        const QFontMetrics metrics(combo->font());
        for (int i = 0; i < combo->count(); ++i)
            width = std::max(width, metrics.horizontalAdvance(combo->itemText(i)) + 8);
        if (width > combo->width())
            width += combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo);
    }
    // This is a minimum, so the list may still open wider.
    combo->view()->setMinimumWidth(width);
    return width;
}

void AggiungiVoci(QComboBox& combo, const std::vector<std::string>& voci) {
    for (const std::string& voce : voci) combo.addItem(Q(voce));
}

// Moves the list sideways until its right edge meets the combo's. With the combo ending at 500 and
// a list 250 wide at 300, the list moves to 250. The combo's edge is in screen coordinates, so
// dropDown must be a top-level window for its geometry to be comparable.
void AlignComboDropDown(QComboBox* combo, QWidget* dropDown) {
    if (!combo || !dropDown) return;
    int comboRight = combo->mapToGlobal(QPoint(combo->width(), 0)).x();
    QRect list = dropDown->geometry();
    if (list.x() + list.width() != comboRight) {
        dropDown->move(comboRight - list.width(), list.y());
        dropDown->update();
    }
}

// The form becomes the parent and so deletes this object; it must not be deleted by a second
// owner.
TFormPlacement::TFormPlacement(QWidget* form) : QObject(form), form_(form) {
    if (form_) form_->installEventFilter(this);
}

// Keeps only the pointer, so the store must outlive its use here.
void TFormPlacement::SetStore(TPlacementStore* store, std::string section) {
    store_ = store;
    section_ = std::move(section);
}

void TFormPlacement::RestorePlacement() {
    // Set before the checks, so the first showing uses up the automatic restore even when there is
    // no store or no saved size. It also allows saving from then on.
    restored_ = true;
    if (!store_ || !form_) return;
    int width = store_->ReadInteger(section_, "Width", -1);
    int height = store_->ReadInteger(section_, "Height", -1);
    // A missing size reads as -1, and the form then keeps the geometry it was built with.
    if (width <= 0 || height <= 0) return;
    QRect wanted(store_->ReadInteger(section_, "Left", form_->x()),
                 store_->ReadInteger(section_, "Top", form_->y()), width, height);
    // A placement saved on a screen that is gone would leave the form out of sight.
    if (QScreen* screen = QGuiApplication::screenAt(wanted.center()); !screen)
        wanted.moveTopLeft(form_->pos());
    // The normal geometry goes in before the maximised state, so the form has a size to return to.
    form_->setGeometry(wanted);
    if (store_->ReadInteger(section_, "Maximized", 0)) form_->setWindowState(Qt::WindowMaximized);
}

void TFormPlacement::SavePlacement() {
    if (!store_ || !form_) return;
    // For a maximised form the normal geometry is saved, otherwise the full-screen size would
    // replace the user's own.
    const QRect r = form_->isMaximized() ? form_->normalGeometry() : form_->geometry();
    store_->WriteInteger(section_, "Left", r.x());
    store_->WriteInteger(section_, "Top", r.y());
    store_->WriteInteger(section_, "Width", r.width());
    store_->WriteInteger(section_, "Height", r.height());
    store_->WriteInteger(section_, "Maximized", form_->isMaximized() ? 1 : 0);
}

bool TFormPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_) {
        // Hiding a form that was never restored saves nothing, so stored values are not
        // overwritten by the initial geometry.
        if (event->type() == QEvent::Show && !restored_)
            RestorePlacement();
        else if (event->type() == QEvent::Hide && restored_)
            SavePlacement();
    }
    // The base filter returns false, so the form still receives the event.
    return QObject::eventFilter(watched, event);
}

void SetupFormPlacement(TPlacementStore& store, TFormPlacement& placement, QWidget& form) {
    // The object name must be set before this call. "FormMemo_2" gives the section "FormMemo";
    // without "_" find returns npos and substr keeps the whole name.
    std::string name = S(form.objectName());
    placement.SetStore(&store, name.substr(0, name.find('_')));
}

namespace {

// Adapts the settings store to the placement interface. It holds a reference, so the
// TConfigurazione must outlive it.
class TConfigPlacementStore : public TPlacementStore {
public:
    explicit TConfigPlacementStore(TConfigurazione& store) : store_(store) {}
    int ReadInteger(std::string_view section, std::string_view key, int fallback) override {
        return store_.ReadInteger(section, key, fallback);
    }
    void WriteInteger(std::string_view section, std::string_view key, int value) override {
        store_.WriteInteger(section, key, value);
    }

private:
    TConfigurazione& store_;
};

}  // namespace

void SetupFormPlacement(TConfigurazione& store, TFormPlacement& placement, QWidget& form) {
    // SetStore keeps a bare pointer, so the placement itself owns the adapter. A second call frees
    // the previous adapter, and the next line at once points store_ to the new one.
    placement.ownStore_ = std::make_unique<TConfigPlacementStore>(store);
    SetupFormPlacement(*placement.ownStore_, placement, form);
}
