/*
 * Resizes and shows the form, runs the pending events by hand, saves a picture, then walks the
 * form's descendant widgets and gathers a line of text for each finding. IsInternal decides which
 * widgets are passed over, and Name says how one is called in a line. The checks read geometry, so
 * they must follow the event passes. The form is still shown on return.
 */
#include "tests/testkit/FormRender.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWidget>

namespace {

// An unnamed widget goes by its class, as in "QLabel cuts its text".
std::string Name(const QWidget* w) {
    const QString name =
        w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
    return name.toStdString();
}

// Controls that Qt itself places inside composite controls and scroll areas (their viewports
// scroll on purpose) are not the form's to check; what a form puts on a scrolled page is.
bool IsInternal(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    // A widget without a parent counts as internal, so the tests below can use `parent` freely.
    if (w->objectName().startsWith("qt_") || parent == nullptr) return true;
    if (parent->objectName().startsWith("qt_")) return true;
    // Just the direct parent counts: the page of a QScrollArea is skipped, being a child of Qt's
    // "qt_scrollarea_viewport", while the controls on that page are checked.
    return qobject_cast<const QAbstractScrollArea*>(parent) != nullptr ||
           qobject_cast<const QComboBox*>(parent) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(parent) != nullptr;
}

}  // namespace

std::vector<std::string> RenderProblems(QWidget& form, QSize size, const std::string& png) {
    std::vector<std::string> problems;
    form.resize(size);
    form.show();
    // Handling one layout or show event can post others, so several passes are made before
    // anything is measured.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // Saving a pixmap does not create the folder.
    QDir().mkpath("renders");
    form.grab().save(QString::fromStdString("renders/" + png + ".png"));

    if (form.windowTitle().trimmed().isEmpty()) problems.push_back("no window title");
    for (QWidget* w : form.findChildren<QWidget*>()) {
        // A child window has its geometry in screen coordinates, which cannot be compared with its
        // parent's rectangle.
        if (!w->isVisible() || w->isWindow() || IsInternal(w)) continue;
        const QWidget* parent = w->parentWidget();
        // Geometry is in the parent's coordinates: a control at x 90, 20 wide, in a parent 100
        // wide ends at 110 and is reported.
        if (parent != nullptr && !parent->rect().contains(w->geometry()) &&
            !w->geometry().isEmpty()) {
            problems.push_back(Name(w) + " lies outside " + Name(parent));
        }
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (button != nullptr && (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w))) {
            const auto* tool = qobject_cast<QToolButton*>(w);
            const bool arrow = tool != nullptr && tool->arrowType() != Qt::NoArrow;
            if (button->icon().isNull() && button->text().trimmed().isEmpty() && !arrow)
                problems.push_back(Name(w) + " has neither picture nor text");
        }
        // heightForWidth gives -1 when height does not depend on width, so a box of height 0 needs
        // the test of its own.
        if (w->inherits("THintBox") &&
            (w->height() <= 0 || w->height() < w->heightForWidth(w->width())))
            problems.push_back(Name(w) + " cuts its hint");
        // A page that only fits with a horizontal scroll bar hides its right-hand controls.
        if (auto* scroll = qobject_cast<QScrollArea*>(w);
            scroll != nullptr && scroll->horizontalScrollBar()->isVisible())
            problems.push_back(Name(w) + " needs a horizontal scroll bar");
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A wrapping label can break its lines to fit a narrow width, so it is left out.
            if (!label->wordWrap() && !label->text().isEmpty() &&
                label->width() < label->minimumSizeHint().width())
                problems.push_back(Name(w) + " cuts its text");
        }
    }
    return problems;
}
