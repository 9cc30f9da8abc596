/*
 * Builds and shows a small advice window whose lines come from a help file or from a label's
 * caption. Both button handlers end in one helper that creates the window and hands it the lines.
 * With an anchor the window is modeless, closes when it loses activation and deletes itself, so
 * the returned pointer is good only until then. Without an anchor the call shows it modally,
 * deletes it and returns nullptr.
 */
#include "Support/Suggerimenti.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "Support/HintBox.h"
#include "platform/base/Codec.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "platform/ui/UiService.h"

TFormSuggerimenti::TFormSuggerimenti(QWidget* owner) : QDialog(owner) {
    setObjectName("FormSuggerimenti");
    setWindowFlags(Qt::Tool);
    SetCaption(this, "Suggerimenti");
    resize(422, 179);
    auto* outer = new TPanel(this);
    outer->setObjectName("PnlEsterno");
    auto* inner = new TPanel(outer);
    inner->setObjectName("PnlInterno");
    auto* outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addWidget(outer);
    auto* middle = new QVBoxLayout(outer);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(inner);
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(5, 5, 5, 5);
    HintBox = new THintBox(inner);
    HintBox->setObjectName("HintBox");
    innerLayout->addWidget(HintBox);
}

// Each axis is tested separately against the screen's far edge. With x 900, width 422 and a screen
// 1024 wide, 1322 exceeds 1024, so x becomes 478; an x of 602 ends exactly at 1024 and stays.
QPoint SuggerimentiPosition(QPoint anchor, QSize window, QSize screen) {
    int x = anchor.x(), y = anchor.y();
    if (x + window.width() > screen.width()) x -= window.width();
    if (y + window.height() > screen.height()) y -= window.height();
    return {x, y};
}

void TFormSuggerimenti::ShowLines(std::string_view caption, const TStringList& lines,
                                  QWidget* anchor) {
    SetCaption(this, caption);
    HintBox->SetLines(lines);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
    if (anchor) {
        // A widget's pos() is relative to its parent, so the parent maps it to screen coordinates;
        // a top-level anchor's pos() already is one.
        QPoint corner = anchor->parentWidget() ? anchor->parentWidget()->mapToGlobal(anchor->pos())
                                               : anchor->pos();
        move(SuggerimentiPosition(corner, size(), screenSize));
        // Set before showing, because nobody else frees a modeless window. Activating it matters
        // too: the close in changeEvent depends on the window losing activation later.
        setAttribute(Qt::WA_DeleteOnClose);
        show();
        activateWindow();
    } else {
        move((screenSize.width() - width()) / 2, (screenSize.height() - height()) / 2);
        ShowModal(*this);
    }
}

void TFormSuggerimenti::ShowText(std::string_view caption, std::string_view text, QWidget* anchor) {
    ShowLines(caption, TStringList{std::string(text)}, anchor);
}

void TFormSuggerimenti::changeEvent(QEvent* event) {
    // A click anywhere else closes the advice.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !isModal())
        close();
    // Still runs after close(), since Qt defers the deletion asked for by WA_DeleteOnClose.
    QDialog::changeEvent(event);
}

namespace {

TFormSuggerimenti* Show(const TStringList& lines, QWidget* anchor) {
    try {
        auto* window = new TFormSuggerimenti();
        window->ShowLines("Suggerimenti", lines, anchor);
        if (anchor) return window;
        delete window;
    } catch (const std::exception& e) {
        ReportCaught(e, "Errore nella creazione della finestra.", "Create", 1);
    }
    return nullptr;
}

}  // namespace

// A missing or unreadable file is not reported: the caller just gets nullptr.
TFormSuggerimenti* ShowHintFile(std::string_view path, QWidget* anchor) {
    const std::string file = ResolvePath(NormalizePath(path));
    if (!FileExists(file)) return nullptr;
    TStringList lines;
    try {
        lines.LoadFromFile(file);
    } catch (const Exception&) {
        return nullptr;
    }
    return Show(lines, anchor);
}

TFormSuggerimenti* BtnFastHintClick(QWidget* form, QWidget* button) {
    return ShowHintFile(
        AppSubDir("Helper") + (form ? S(form->objectName()) : std::string()) + ".hpr", button);
}

TFormSuggerimenti* BtnEspandiHelperClick(QLabel* labelInfo, QWidget* button, bool evenWhenEmpty) {
    // A null label counts as an empty text; with evenWhenEmpty the window then opens on one empty
    // line.
    const std::string text = labelInfo ? GetCaption(labelInfo) : std::string();
    if (text.empty() && !evenWhenEmpty) return nullptr;
    return Show(TStringList{text}, button);
}
