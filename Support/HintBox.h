// THintBox: a text panel for explanations on dialogs. It shows its Lines in a filled box with a
// drop shadow along the right and bottom, wraps long rows at blanks and, with HTMLFormatting on
// (the default), understands the markup of HintBoxLayout.h. The parse is made when the lines
// are set, when formatting is turned on, by Update and by the first formatted paint; changing
// Lines() in place shows only after Update (or on a box never parsed yet).
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Support/HintBoxLayout.h"
#include "platform/base/StringList.h"

class THintBox : public QWidget {
    Q_OBJECT
    // The lines as the language files set them (one QString per line).
    Q_PROPERTY(QStringList Lines READ LinesText WRITE SetLinesText)

public:
    explicit THintBox(QWidget* parent = nullptr);

    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    QColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(const QColor& color);
    // The depth of the shadow in pixels; the control grows or shrinks by the difference. A
    // negative size is ignored.
    int ShadowSize() const { return shadowSize_; }
    void SetShadowSize(int size);
    bool HTMLFormatting() const { return formatting_; }
    void SetHTMLFormatting(bool on);
    // Box and shadow, or only the text on the parent's background.
    bool DrawHintBox() const { return drawBox_; }
    void SetHintBox(bool on);

    TStringList& Lines() { return lines_; }
    void SetLines(const TStringList& lines);
    QStringList LinesText() const;
    void SetLinesText(const QStringList& lines);
    // Re-parses (with formatting on) and repaints.
    void Update();

    // The rows of the last parse (empty before the first).
    const std::vector<THintRow>& Rows() const { return rows_; }
    // The rectangle the text is laid out in.
    THintRect TextRect() const;
    // What a paint draws now, parsing first when the box was never parsed.
    std::vector<THintTextOut> Layout();

    // In a layout the box is as high as its text needs at the width it is given, so a hint
    // panel neither cuts its text nor stays without height.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Parse();

    QColor color_;
    QColor shadowColor_{0x80, 0x80, 0x80};
    TStringList lines_;
    int shadowSize_ = 4;
    bool formatting_ = true;
    bool drawBox_ = true;
    std::vector<THintRow> rows_;
    bool parsed_ = false;
};
