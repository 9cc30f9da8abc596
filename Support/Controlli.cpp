/*
 * Gives the controls their pictures, painting, pages and sub-menus, and lets a caller read or set
 * caption, hint and tag on a plain QObject pointer. The property functions probe the object's type
 * with qobject_cast, so one call serves labels, buttons, edits, actions and windows alike. Texts
 * that may span lines pass through two converters, since widgets break lines with "\n" and the
 * program's texts with "\r\n". Hints of actions and tags of objects other than TMenuItem are kept
 * as dynamic properties on the object itself.
 */
#include "Support/Controlli.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStackedWidget>

#include "platform/base/Codec.h"

namespace {

QString ToWidgetText(std::string_view text) {
    QString q = Q(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return q;
}

// Reverses ToWidgetText: "a\nb" from a label, panel or memo comes back as "a\r\nb".
std::string FromWidgetText(const QString& text) {
    QString q = text;
    q.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return S(q);
}

}  // namespace

// A null picture leaves the icon as it is, so a button without pictures keeps its text-only look.
// The icon size follows the picture, which would otherwise be scaled down to the style's default.
void TPNGButton::Show(const QPixmap& image) {
    if (image.isNull()) return;
    setIcon(QIcon(image));
    setIconSize(image.size());
}

void TPNGButton::SetImageNormal(const QPixmap& image) {
    normal_ = image;
    Show(normal_);
}
void TPNGButton::SetImageOver(const QPixmap& image) {
    // Only stored: it appears the next time the mouse enters the button, or is released over it.
    over_ = image;
}
void TPNGButton::SetImageDown(const QPixmap& image) {
    down_ = image;
}

void TPNGButton::enterEvent(QEnterEvent* event) {
    Show(over_.isNull() ? normal_ : over_);
    QPushButton::enterEvent(event);
}
void TPNGButton::leaveEvent(QEvent* event) {
    Show(normal_);
    QPushButton::leaveEvent(event);
}
void TPNGButton::mousePressEvent(QMouseEvent* event) {
    Show(down_.isNull() ? normal_ : down_);
    QPushButton::mousePressEvent(event);
}
void TPNGButton::mouseReleaseEvent(QMouseEvent* event) {
    // The release may happen after the pointer was dragged off the button, so underMouse decides
    // between the two pictures. The picture changes before the base call, because that call emits
    // clicked and the slot may run for long.
    Show(underMouse() && !over_.isNull() ? over_ : normal_);
    QPushButton::mouseReleaseEvent(event);
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
}

void TPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (caption_.isEmpty()) return;
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

void TFlatPanel::SetColors(const QColor& color, const QColor& highlight, const QColor& shadow) {
    color_ = color;
    highlight_ = highlight;
    shadow_ = shadow;
    update();
}

// Replaces the inherited painting entirely, so neither the styled frame nor a second caption is
// drawn beneath this one.
void TFlatPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect r = rect();
    painter.fillRect(r, color_);
    painter.setPen(highlight_);
    painter.drawLine(r.left(), r.bottom(), r.left(), r.top());
    painter.drawLine(r.left(), r.top(), r.right(), r.top());
    // Drawn after the highlight, so the top right and bottom left corners, which both pens touch,
    // end in the shadow colour.
    painter.setPen(shadow_);
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
    if (!Caption().isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignCenter, Caption());
    }
}

void TSecretPanel::SetLines(const QStringList& lines) {
    lines_ = lines;
    SetCaption(lines.join(QLatin1Char('\n')));
}

void TTabSheet::AddTo(TPageControl& pages, const QString& caption) {
    // addTab moves the page into the tab widget's inner stack, the parent chain that PageControl
    // climbs.
    pages.addTab(this, caption);
}

TPageControl* TTabSheet::PageControl() const {
    // A page lives in the tab widget's stack.
    QWidget* stack = parentWidget();
    return stack ? qobject_cast<TPageControl*>(stack->parentWidget()) : nullptr;
}

TMenuItem::TMenuItem(QObject* owner) : QAction(owner) {
    // The handler is looked up at each trigger, so SetOnClick may be called or changed long after
    // construction.
    connect(this, &QAction::triggered, this, [this] {
        if (onClick_) onClick_(this);
    });
}

QMenu* TMenuItem::SubItems() {
    if (!menu<QMenu*>()) {
        auto* sub = new TRxPopupMenu();
        sub->setObjectName(objectName());
        // The item owns its sub-menu; a QAction does not take ownership of it.
        connect(this, &QObject::destroyed, sub, &QObject::deleteLater);
        setMenu(sub);
    }
    return menu<QMenu*>();
}

std::string ClassNameOf(const QObject* object) {
    return object ? std::string(object->metaObject()->className()) : std::string();
}

bool IsForm(const QObject* object) {
    auto* widget = qobject_cast<const QWidget*>(object);
    // A popup menu is a window to Qt as well, hence the explicit exclusion. A null object fails
    // the cast and gives false.
    return widget && widget->isWindow() && !qobject_cast<const QMenu*>(widget);
}

bool IsCustomEdit(const QObject* object) {
    // An editable combo box itself gives false; the line edit inside it gives true.
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object);
}

// The first matching type wins, and the window test comes last: a parentless panel yields its own
// caption, not a window title. A tab sheet outside a page control falls through to that test. Null
// or an unlisted type gives "".
std::string GetCaption(const QObject* c) {
    if (!c) return {};
    if (auto* p = qobject_cast<const TPanel*>(c)) return FromWidgetText(p->Caption());
    if (auto* l = qobject_cast<const QLabel*>(c)) return FromWidgetText(l->text());
    if (auto* b = qobject_cast<const QAbstractButton*>(c)) return S(b->text());
    if (auto* g = qobject_cast<const QGroupBox*>(c)) return S(g->title());
    if (auto* a = qobject_cast<const QAction*>(c)) return S(a->text());
    if (auto* e = qobject_cast<const QLineEdit*>(c)) return S(e->text());
    if (auto* m = qobject_cast<const QPlainTextEdit*>(c)) return FromWidgetText(m->toPlainText());
    if (auto* cb = qobject_cast<const QComboBox*>(c)) return S(cb->currentText());
    if (auto* t = qobject_cast<const TTabSheet*>(c))
        if (TPageControl* pages = t->PageControl())
            return S(pages->tabText(pages->indexOf(const_cast<TTabSheet*>(t))));
    if (IsForm(c)) return S(static_cast<const QWidget*>(c)->windowTitle());
    return {};
}

void SetCaption(QObject* c, std::string_view caption) {
    if (!c) return;
    if (auto* p = qobject_cast<TPanel*>(c)) return p->SetCaption(ToWidgetText(caption));
    if (auto* l = qobject_cast<QLabel*>(c)) return l->setText(ToWidgetText(caption));
    if (auto* b = qobject_cast<QAbstractButton*>(c)) return b->setText(Q(caption));
    if (auto* g = qobject_cast<QGroupBox*>(c)) return g->setTitle(Q(caption));
    if (auto* a = qobject_cast<QAction*>(c)) return a->setText(Q(caption));
    if (auto* e = qobject_cast<QLineEdit*>(c)) return e->setText(Q(caption));
    if (auto* m = qobject_cast<QPlainTextEdit*>(c)) return m->setPlainText(ToWidgetText(caption));
    // A fixed list can only show one of its items: a text it lacks makes findText return -1, which
    // clears the selection, and GetCaption then reads "".
    if (auto* cb = qobject_cast<QComboBox*>(c)) {
        if (cb->isEditable())
            cb->setEditText(Q(caption));
        else
            cb->setCurrentIndex(cb->findText(Q(caption)));
        return;
    }
    if (auto* t = qobject_cast<TTabSheet*>(c))
        if (TPageControl* pages = t->PageControl())
            return pages->setTabText(pages->indexOf(t), Q(caption));
    if (IsForm(c)) static_cast<QWidget*>(c)->setWindowTitle(Q(caption));
}

std::string GetHint(const QObject* c) {
    if (auto* w = qobject_cast<const QWidget*>(c)) return S(w->toolTip());
    // An action's tool tip defaults to its text: only a hint that was set counts.
    if (auto* a = qobject_cast<const QAction*>(c)) return S(a->property("Hint").toString());
    return {};
}

void SetHint(QObject* c, std::string_view hint) {
    if (auto* w = qobject_cast<QWidget*>(c)) return w->setToolTip(Q(hint));
    if (auto* a = qobject_cast<QAction*>(c)) {
        // The property is what GetHint reads back; the tool tip is what the user sees. Both must
        // be set together.
        a->setProperty("Hint", Q(hint));
        a->setToolTip(Q(hint));
    }
}

int GetTag(const QObject* c) {
    if (auto* m = qobject_cast<const TMenuItem*>(c)) return m->Tag();
    // An object that never got a tag has no such property, and the invalid variant converts to 0.
    return c ? c->property("Tag").toInt() : 0;
}

void SetTag(QObject* c, int tag) {
    if (auto* m = qobject_cast<TMenuItem*>(c)) return m->SetTag(tag);
    if (c) c->setProperty("Tag", tag);
}
