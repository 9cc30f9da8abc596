// The program's controls: thin Qt widgets named after the class library's controls, so that
// what depends on a control's class (the language files' translation table, button pictures,
// the captions a table search reads) can ask for it by name. Each class carries Q_OBJECT, so
// metaObject()->className() is its own name ("TLabel") and inherits("TEdit") follows
// derivation; a form's own subclass of one of them answers with its own name.
//
// Every form builds its controls from these classes, with the design's name as objectName:
//     auto* BtnConferma = new TBitBtn("&Conferma", this);
//     BtnConferma->setObjectName("BtnConferma");
// The free functions at the end read and write the class library's properties (Caption, Hint,
// Tag) of any control, whatever Qt widget it is made of.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include "platform/base/Codec.h"

// Labels.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    TLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}
};
class TantLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};
class TantAngleLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// Buttons. A glyph picture of N glyphs holds the normal image and, when N is 2, the disabled
// image to its right (SetGlyph splits it).
class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent = nullptr) : QPushButton(parent) {}
    TBitBtn(const QString& text, QWidget* parent) : QPushButton(text, parent) {}
};
class TFlatButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
};
class TRxSpeedButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
};
class TFlatSpeedButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
};
class TLbSpeedButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
};
// A button of a speed bar.
class TSpeedItem : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
};
// A button drawn from three pictures: normal (its disabled look derived from it), under the
// mouse and pressed.
class TPNGButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    void SetImageNormal(const QPixmap& image);
    void SetImageOver(const QPixmap& image);
    void SetImageDown(const QPixmap& image);
    const QPixmap& ImageNormal() const { return normal_; }
    const QPixmap& ImageOver() const { return over_; }
    const QPixmap& ImageDown() const { return down_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Show(const QPixmap& image);
    QPixmap normal_, over_, down_;
};

// Containers.
class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
};
class TFlatGroupBox : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
};
// A panel: a frame that may show a caption in its middle, behind its child controls.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};
// A flat panel with its own colour and the two colours of its border.
class TFlatPanel : public TPanel {
    Q_OBJECT
public:
    explicit TFlatPanel(QWidget* parent = nullptr) : TPanel(parent) {}
    QColor Color() const { return color_; }
    QColor ColorHighLight() const { return highlight_; }
    QColor ColorShadow() const { return shadow_; }
    void SetColors(const QColor& color, const QColor& highlight, const QColor& shadow);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_{Qt::lightGray}, highlight_{Qt::white}, shadow_{Qt::darkGray};
};
class TFlatTitlebar : public TPanel {
    Q_OBJECT
public:
    using TPanel::TPanel;
};
// A panel whose lines scroll by; here it shows them as text.
class TSecretPanel : public TPanel {
    Q_OBJECT
public:
    using TPanel::TPanel;
    QStringList Lines() const { return lines_; }
    void SetLines(const QStringList& lines);

private:
    QStringList lines_;
};

// Choices and edits.
class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
};
class TFlatCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
};
class TComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};
class TFlatComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    // The class library's OnDblClick of an edit.
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QLineEdit::mouseDoubleClickEvent(event);
        emit DblClick();
    }
};
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
};
// A grid over a data source (the table model of DataSetModel.h); the focus hints find it by
// this name.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
};
class TListView : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;
};

// Pages. A TTabSheet is a page of the TPageControl it was added to (AddPage).
class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    using QTabWidget::QTabWidget;
};
class TTabSheet : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Adds the page to the control with the caption as its tab text.
    void AddTo(TPageControl& pages, const QString& caption);
    TPageControl* PageControl() const;
};

// A row of tabs without pages; the form redraws what the chosen tab shows.
class TTabSet : public QTabBar {
    Q_OBJECT
public:
    using QTabBar::QTabBar;
};

// A menu item: an action that may hold sub-items, with the class library's tag and a click
// handler that receives the item (so copies of an item share its handler).
class TMenuItem : public QAction {
    Q_OBJECT
public:
    explicit TMenuItem(QObject* owner = nullptr);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    using ClickHandler = std::function<void(TMenuItem*)>;
    const ClickHandler& OnClick() const { return onClick_; }
    void SetOnClick(ClickHandler handler) { onClick_ = std::move(handler); }
    // The sub-items' menu, made on first use and named after the item.
    QMenu* SubItems();

private:
    int tag_ = 0;
    ClickHandler onClick_;
};
// Menus whose items are drawn by DrawOwnerMenuItem.
class TRxMainMenu : public QMenuBar {
    Q_OBJECT
public:
    using QMenuBar::QMenuBar;
};
class TRxPopupMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;
};

// The class name of a control as the class library would report it ("TLabel").
std::string ClassNameOf(const QObject* object);
// True when the object is a window (a form).
bool IsForm(const QObject* object);
// True for the class library's edit family: single-line edits, memos, combo boxes' edits.
bool IsCustomEdit(const QObject* object);

// Caption: a window's title, a label's or button's text, a group's title, a panel's caption,
// a page's tab text, an edit's text, a menu item's text. Line breaks are "\r\n" in our texts.
std::string GetCaption(const QObject* control);
void SetCaption(QObject* control, std::string_view caption);
// Hint: the tool tip.
std::string GetHint(const QObject* control);
void SetHint(QObject* control, std::string_view hint);
// Tag: an integer every control can carry.
int GetTag(const QObject* control);
void SetTag(QObject* control, int tag);

// Makes a control of the form with its design name, caption and hint:
//     auto* BtnConferma = MakeControl<TBitBtn>(this, "BtnConferma", "&Conferma", "Conferma i
//     dati");
template <class T>
T* MakeControl(QWidget* parent, std::string_view name, std::string_view caption = {},
               std::string_view hint = {}) {
    auto* control = new T(parent);
    control->setObjectName(Q(name));
    if (!caption.empty()) SetCaption(control, caption);
    if (!hint.empty()) SetHint(control, hint);
    return control;
}
