/*
 * Draws a panel of wrapped, optionally styled text. Setters store a value and schedule a repaint;
 * the paint asks Layout for positioned pieces and draws them. Formatted text takes two steps, a
 * parse kept in rows_ and a layout redone at each paint, while plain lines go straight to layout.
 * Height queries run the same layout against a nearly bottomless rectangle, so measuring and
 * painting break rows by the same rules.
 */
#include "Support/HintBox.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <memory>

#include "platform/base/Codec.h"

namespace {

QFont StyledFont(QFont font, unsigned style) {
    font.setBold((style & hsBold) != 0);
    font.setItalic((style & hsItalic) != 0);
    font.setUnderline((style & hsUnderline) != 0);
    font.setStrikeOut((style & hsStrikeOut) != 0);
    return font;
}

// Measures with the widget's font in each of the 16 style sets.
class FontMeasure : public TTextMeasure {
public:
    explicit FontMeasure(const QFont& font) : font_(font) {}
    int Width(std::string_view text, unsigned style) override {
        return Metrics(style).horizontalAdvance(Q(text));
    }
    // The plain style sets the height of each row, so bold or italic pieces don't change the row
    // spacing.
    int Height() override { return Metrics(0).height(); }
    QFont Font(unsigned style) const { return StyledFont(font_, style); }
    int Ascent(unsigned style) { return Metrics(style).ascent(); }

private:
    QFontMetrics& Metrics(unsigned style) {
        // The mask keeps the index within the 16 slots. Each slot is filled on first use, because
        // wrapping measures a row again for each added character.
        auto& slot = metrics_[style & 0x0F];
        if (!slot) slot = std::make_unique<QFontMetrics>(StyledFont(font_, style));
        return *slot;
    }
    QFont font_;
    std::array<std::unique_ptr<QFontMetrics>, 16> metrics_;
};

}  // namespace

THintBox::THintBox(QWidget* parent) : QWidget(parent) {
    color_ = palette().color(QPalette::ToolTipBase);
    resize(200, 200);
}

void THintBox::SetColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void THintBox::SetShadowColor(const QColor& color) {
    if (color == shadowColor_) return;
    shadowColor_ = color;
    update();
}

void THintBox::SetShadowSize(int size) {
    if (size == shadowSize_ || size < 0) return;
    // With the shadow going from 4 to 10, a 200 pixel wide control becomes 206, and the box itself
    // stays 196 wide.
    int grow = size - shadowSize_;
    resize(width() + grow, height() + grow);
    shadowSize_ = size;
    update();
}

void THintBox::SetHTMLFormatting(bool on) {
    if (on == formatting_) return;
    formatting_ = on;
    // Lines set while formatting was off were not parsed, so rows_ may be out of date here.
    if (on) Parse();
    update();
}

void THintBox::SetHintBox(bool on) {
    if (on == drawBox_) return;
    drawBox_ = on;
    update();
}

void THintBox::SetLines(const TStringList& lines) {
    lines_.Assign(lines);
    if (formatting_) Parse();
    // The preferred height depends on the lines, so a surrounding layout has to ask for it again.
    updateGeometry();
    update();
}

QStringList THintBox::LinesText() const {
    QStringList lines;
    for (int i = 0; i < lines_.Count(); ++i) lines.append(Q(lines_[i]));
    return lines;
}

void THintBox::SetLinesText(const QStringList& lines) {
    TStringList copy;
    for (const QString& line : lines) copy.Add(S(line));
    SetLines(copy);
}

void THintBox::Update() {
    if (formatting_) Parse();
    updateGeometry();
    update();
}

void THintBox::Parse() {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(lines_.Count()));
    for (int i = 0; i < lines_.Count(); ++i) lines.push_back(lines_[i]);
    rows_ = ParseHintLines(lines);
    parsed_ = true;
}

THintRect THintBox::TextRect() const {
    if (!drawBox_) return {0, 0, width(), height()};
    // A 200 by 200 control with a shadow of 4 gives {4, 4, 196, 196}, a rectangle 192 wide.
    return {4, 4, width() - shadowSize_, height() - shadowSize_};
}

std::vector<THintTextOut> THintBox::Layout() {
    FontMeasure measure(font());
    if (formatting_) {
        if (!parsed_) Parse();
        return LayoutHintRows(rows_, true, TextRect(), shadowSize_, measure);
    }
    std::vector<THintRow> typed;
    for (int i = 0; i < lines_.Count(); ++i) typed.push_back({lines_[i], haLeft});
    return LayoutHintRows(typed, false, TextRect(), shadowSize_, measure);
}

int THintBox::heightForWidth(int width) const {
    FontMeasure measure(font());
    const int inset = drawBox_ ? 4 : 0;
    // Laid out without a bottom, the last row tells the height the text needs.
    const THintRect open{inset, inset, width - (drawBox_ ? shadowSize_ : 0), 1 << 24};
    // This const method can't call Parse, so it parses the current lines into a local copy and
    // leaves rows_ as it is.
    std::vector<THintRow> rows;
    if (formatting_) {
        std::vector<std::string> lines;
        for (int i = 0; i < lines_.Count(); ++i) lines.push_back(lines_[i]);
        rows = ParseHintLines(lines);
    } else {
        for (int i = 0; i < lines_.Count(); ++i) rows.push_back({lines_[i], haLeft});
    }
    const std::vector<THintTextOut> out =
        LayoutHintRows(rows, formatting_, open, shadowSize_, measure);
    // Starts at one row, so a box without text still gets a height.
    int bottom = inset + measure.Height();
    for (const THintTextOut& piece : out) bottom = std::max(bottom, piece.Y + measure.Height());
    // With the box on, a row height of 15 and a shadow of 4, one row ends at 19 and the result is
    // 27. TextRect then ends at 23, which leaves the row clear of the bottom as LayoutHintRows
    // demands.
    return bottom + inset + (drawBox_ ? shadowSize_ : 0);
}

QSize THintBox::sizeHint() const {
    return {200, heightForWidth(200)};
}

QSize THintBox::minimumSizeHint() const {
    // The height follows the current width, so narrowing the control raises its minimum height
    // when rows wrap.
    return {40, heightForWidth(std::max(width(), 40))};
}

void THintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = rect();
    if (drawBox_) {
        // The shadow is painted first and the box over it, leaving a strip visible at the right
        // and bottom.
        painter.fillRect(QRect(QPoint(shadowSize_, shadowSize_), client.bottomRight()),
                         shadowColor_);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setBrush(color_);
        // An outline drawn with a one pixel pen covers one pixel more than the given size, hence
        // the extra -1.
        painter.drawRect(0, 0, client.width() - shadowSize_ - 1, client.height() - shadowSize_ - 1);
    } else {
        const QWidget* owner = parentWidget() ? parentWidget() : this;
        painter.fillRect(client, owner->palette().color(QPalette::Window));
    }
    painter.setPen(palette().color(QPalette::WindowText));
    FontMeasure measure(font());
    for (const THintTextOut& out : Layout()) {
        painter.setFont(measure.Font(out.Piece.Style));
        // Y is the top of the row but drawText wants the baseline, so the ascent of the piece's
        // own font is added.
        painter.drawText(out.X, out.Y + measure.Ascent(out.Piece.Style), Q(out.Piece.Text));
    }
}
