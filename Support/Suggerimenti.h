// The advice window: a small tool window "Suggerimenti" with a hint box (formatting on) that
// opens next to the button that asked for it and closes as soon as the user clicks elsewhere,
// or, without a button, opens centred and modal. The "H" button of a window shows the window's
// help file "Helper/<form name>.hpr"; the "..." button shows the information label's text.
#pragma once

#include <string>
#include <string_view>

#include <QDialog>
#include <QPoint>
#include <QSize>

#include "platform/base/StringList.h"

class QLabel;
class THintBox;

class TFormSuggerimenti : public QDialog {
    Q_OBJECT
public:
    explicit TFormSuggerimenti(QWidget* owner = nullptr);
    // With an anchor the window shows beside it and frees itself when it closes; without one
    // it is shown centred and modally, and the caller frees it.
    void ShowLines(std::string_view caption, const TStringList& lines, QWidget* anchor);
    void ShowText(std::string_view caption, std::string_view text, QWidget* anchor);

    THintBox* HintBox;

protected:
    void changeEvent(QEvent* event) override;
};

// Where the window goes for an anchor whose top-left corner is at `anchor` on a screen of
// `screen`: beside it, moved left or up by its own size when it would leave the screen.
QPoint SuggerimentiPosition(QPoint anchor, QSize window, QSize screen);

// Shows the file's lines when the file exists; returns the window shown beside the anchor
// (nullptr when nothing was shown or the window was modal).
TFormSuggerimenti* ShowHintFile(std::string_view path, QWidget* anchor);
// The two buttons' handlers. The "..." button shows nothing for an empty label unless asked.
TFormSuggerimenti* BtnFastHintClick(QWidget* form, QWidget* button);
TFormSuggerimenti* BtnEspandiHelperClick(QLabel* labelInfo, QWidget* button, bool evenWhenEmpty);
