/*
 * Turns prepared primitives into canvas calls and implements the QPainter canvas. PaintPage walks
 * a page's items in list order, so later items cover earlier ones; within an item the fill comes
 * first, then the content, then the frame. The helpers in the unnamed namespace work out text,
 * picture and frame positions in design units, and the canvas only draws at them. TfrPainterCanvas
 * puts its scale on the painter for its whole lifetime, and RenderPageImage uses it to draw a page
 * into a picture.
 */
#include "platform/report/PageCanvas.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include "platform/base/Codec.h"
#include "platform/report/ReportText.h"

namespace {

// The lowest byte is red and the third is blue, the reverse of the usual RGB order: 0x0000FF is
// red and 0xFF0000 is blue.
QColor ToQColor(int color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

Qt::PenStyle ToPenStyle(int style) {
    switch (style) {
        case psDash:
            return Qt::DashLine;
        case psDot:
            return Qt::DotLine;
        case psDashDot:
            return Qt::DashDotLine;
        case psDashDotDot:
            return Qt::DashDotDotLine;
        default:
            return Qt::SolidLine;
    }
}

void DrawFrame(const TfrPrimitive& p, TfrCanvas& canvas) {
    const TfrFrame& f = p.frame;
    // A colour of frclNone or a width of zero hides the frame even when sides are set.
    if (f.sides == 0 || f.color == frclNone || f.width <= 0) return;
    double l = p.x, t = p.y, r = p.x + p.width, b = p.y + p.height;
    if (f.sides & frLeft) canvas.DrawLine(l, t, l, b, f);
    if (f.sides & frTop) canvas.DrawLine(l, t, r, t, f);
    if (f.sides & frRight) canvas.DrawLine(r, t, r, b, f);
    if (f.sides & frBottom) canvas.DrawLine(l, b, r, b, f);
}

void DrawText(const TfrPrimitive& p, TfrCanvas& canvas) {
    if (p.lines.empty() || p.lineHeight <= 0) return;
    // Vertical placement works on the height left inside the padding. With a height of 40 and two
    // lines of 14, inner is 38 and used is 28, so Middle moves the text down by 5 and Bottom by
    // 10.
    double inner = p.height - 2 * TextPaddingY;
    double used = static_cast<double>(p.lines.size()) * p.lineHeight;
    double top = p.y + TextPaddingY;
    switch (VAlignOf(p.alignment)) {
        case TfrVAlign::Middle:
            // The limit at zero keeps text that is too tall starting at the top padding instead of
            // rising above the object.
            top += std::max(0.0, (inner - used) / 2);
            break;
        case TfrVAlign::Bottom:
            top += std::max(0.0, inner - used);
            break;
        case TfrVAlign::Top:
            break;
    }
    double ascent = TfrTextMeasure::Ascent(p.font);
    // Half a unit of tolerance keeps a last line that misses the edge only by rounding. The first
    // line is exempt from the test in the loop, so an object lower than one line still shows its
    // text.
    double bottom = p.y + p.height + 0.5;
    TfrHAlign h = HAlignOf(p.alignment);
    for (const auto& line : p.lines) {
        // Lines that do not fit a fixed-size object are cut off, as the object clips them.
        if (top + p.lineHeight > bottom && &line != &p.lines.front()) break;
        double x = p.x + TextPaddingX;
        if (h == TfrHAlign::Right || h == TfrHAlign::Center) {
            double room = p.width - 2 * TextPaddingX - TfrTextMeasure::TextWidth(p.font, line);
            x += h == TfrHAlign::Right ? room : room / 2;
        }
        // An empty line draws nothing but still takes its height below.
        if (!line.empty()) canvas.DrawTextLine(x, top + ascent, line, p.font);
        top += p.lineHeight;
    }
}

void DrawPicture(const TfrPrimitive& p, TfrCanvas& canvas) {
    if (!p.image || p.image->isNull() || p.width <= 0 || p.height <= 0) return;
    double w = p.width, h = p.height;
    if (p.keepAspect) {
        // The smaller ratio makes the whole picture fit. A 200 by 100 picture in a 100 by 100
        // object gets 0.5 and is drawn 100 by 50; centring then moves it down by 25.
        double ratio = std::min(p.width / p.image->width(), p.height / p.image->height());
        w = p.image->width() * ratio;
        h = p.image->height() * ratio;
    }
    double x = p.x, y = p.y;
    if (p.centered) {
        x += (p.width - w) / 2;
        y += (p.height - h) / 2;
    }
    canvas.DrawImage(x, y, w, h, *p.image);
}

}  // namespace

// Fallback for canvases that do not override it: the markup is reduced to plain text, wrapped to
// the object's width and drawn in the primitive's one font.
void TfrCanvas::DrawRichText(const TfrPrimitive& primitive) {
    TfrPrimitive plain = primitive;
    plain.kind = TfrPrimitive::Kind::Text;
    plain.lineHeight = TfrTextMeasure::LineHeight(plain.font);
    plain.lines.clear();
    // The text is taken from the original, because PlainText goes by the kind and the copy is
    // already marked as Text with its lines cleared.
    std::string text = primitive.PlainText();
    std::size_t start = 0;
    while (true) {
        // Each piece between line breaks is wrapped on its own, and the last piece runs to the end
        // of the text, so a text without breaks goes through once.
        std::size_t nl = text.find('\n', start);
        TfrTextMeasure::Wrap(text.substr(start, nl == std::string::npos ? nl : nl - start),
                             plain.font, plain.width - 2 * TextPaddingX, true, plain.lines);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    DrawText(plain, *this);
}

void PaintPage(const TfrPreparedPage& page, TfrCanvas& canvas) {
    for (const auto& p : page.items) {
        switch (p.kind) {
            case TfrPrimitive::Kind::Text:
                if (p.fillColor != frclNone)
                    canvas.FillRect(p.x, p.y, p.width, p.height, p.fillColor);
                // The clip applies to the text alone; the fill before it and the frame after it
                // are drawn whole.
                if (p.clipWidth > 0) {
                    canvas.PushClip(p.clipX, p.clipY, p.clipWidth, p.clipHeight);
                    DrawText(p, canvas);
                    canvas.PopClip();
                } else {
                    DrawText(p, canvas);
                }
                DrawFrame(p, canvas);
                break;
            case TfrPrimitive::Kind::RichText:
                if (p.fillColor != frclNone)
                    canvas.FillRect(p.x, p.y, p.width, p.height, p.fillColor);
                canvas.DrawRichText(p);
                DrawFrame(p, canvas);
                break;
            case TfrPrimitive::Kind::Picture:
                if (p.fillColor != frclNone)
                    canvas.FillRect(p.x, p.y, p.width, p.height, p.fillColor);
                DrawPicture(p, canvas);
                DrawFrame(p, canvas);
                break;
            case TfrPrimitive::Kind::Line: {
                TfrFrame pen = p.frame;
                if (pen.color == frclNone) break;
                // The line runs from the top-left to the bottom-right corner of its box, so a
                // height of zero gives a horizontal line and a width of zero a vertical one. The
                // frame's sides play no part.
                canvas.DrawLine(p.x, p.y, p.x + p.width, p.y + p.height, pen);
                break;
            }
            case TfrPrimitive::Kind::Shape:
                if (p.shape == TfrShapeView::Rectangle) {
                    if (p.fillColor != frclNone)
                        canvas.FillRect(p.x, p.y, p.width, p.height, p.fillColor);
                    // A rectangle without chosen sides gets all four, set on a copy because the
                    // page is const. DrawFrame still leaves the outline out when the colour or
                    // width says so.
                    TfrPrimitive outline = p;
                    if (outline.frame.sides == 0) outline.frame.sides = frAllSides;
                    DrawFrame(outline, canvas);
                } else {
                    canvas.DrawShape(p.shape, p.x, p.y, p.width, p.height, p.fillColor,
                                     p.frame.color == frclNone ? nullptr : &p.frame);
                }
                break;
            case TfrPrimitive::Kind::CheckBox: {
                if (p.fillColor != frclNone)
                    canvas.FillRect(p.x, p.y, p.width, p.height, p.fillColor);
                TfrPrimitive box = p;
                // The box has all four sides whatever the object's frame says, and is black when
                // the frame has no colour.
                box.frame.sides = frAllSides;
                if (box.frame.color == frclNone) box.frame.color = frclBlack;
                DrawFrame(box, canvas);
                if (p.checked) {
                    TfrFrame pen{box.frame.color, std::max(1.0, box.frame.width), psSolid, 0};
                    // The mark is a cross inset by a fifth of the shorter side. In a 10 by 10 box
                    // m is 2, so the strokes run between 2 and 8 in both directions.
                    double m = std::min(p.width, p.height) * 0.2;
                    canvas.DrawLine(p.x + m, p.y + m, p.x + p.width - m, p.y + p.height - m, pen);
                    canvas.DrawLine(p.x + p.width - m, p.y + m, p.x + m, p.y + p.height - m, pen);
                }
                break;
            }
        }
    }
}

// Saves the painter's state here and restores it in the destructor, so the painter must stay
// active for as long as the canvas lives.
TfrPainterCanvas::TfrPainterCanvas(QPainter& painter, double scale) : painter_(painter) {
    painter_.save();
    painter_.scale(scale, scale);
    int dpi = painter_.device() ? painter_.device()->logicalDpiY() : 96;
    // Qt turns points into pixels with the device's resolution, which would enlarge text a second
    // time on top of the scale. At 600 dpi the factor is 0.16: 12 points become 1.92, which is 16
    // units, the same as 12 points at 96 dpi.
    pointScale_ = dpi > 0 ? 96.0 / dpi : 1.0;
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

TfrPainterCanvas::~TfrPainterCanvas() {
    painter_.restore();
}

void TfrPainterCanvas::FillRect(double x, double y, double w, double h, int color) {
    painter_.fillRect(QRectF(x, y, w, h), ToQColor(color));
}

void TfrPainterCanvas::DrawLine(double x1, double y1, double x2, double y2, const TfrFrame& pen) {
    QPen qpen(ToQColor(pen.color));
    qpen.setWidthF(pen.width);
    qpen.setStyle(ToPenStyle(pen.style));
    // A square cap reaches half the pen's width past each end, so frame sides drawn as separate
    // lines fill their corners.
    qpen.setCapStyle(Qt::SquareCap);
    painter_.setPen(qpen);
    painter_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void TfrPainterCanvas::DrawShape(int shape, double x, double y, double w, double h, int fill,
                                 const TfrFrame* pen) {
    if (pen) {
        QPen qpen(ToQColor(pen->color));
        qpen.setWidthF(pen->width);
        qpen.setStyle(ToPenStyle(pen->style));
        painter_.setPen(qpen);
    } else {
        painter_.setPen(Qt::NoPen);
    }
    // Without a fill the brush must be cleared explicitly, or the shape would be filled with
    // whatever brush the painter still holds.
    painter_.setBrush(fill == frclNone ? QBrush(Qt::NoBrush) : QBrush(ToQColor(fill)));
    QRectF r(x, y, w, h);
    if (shape == TfrShapeView::Ellipse)
        painter_.drawEllipse(r);
    else if (shape == TfrShapeView::RoundRect)
        painter_.drawRoundedRect(r, 8, 8);
    else
        painter_.drawRect(r);
    painter_.setBrush(Qt::NoBrush);
}

void TfrPainterCanvas::DrawTextLine(double x, double baseline, const std::string& text,
                                    const TfrFont& font) {
    painter_.setFont(MakeQFont(font, pointScale_));
    painter_.setPen(ToQColor(font.color));
    painter_.drawText(QPointF(x, baseline), Q(text));
}

void TfrPainterCanvas::DrawImage(double x, double y, double w, double h, const QImage& image) {
    painter_.drawImage(QRectF(x, y, w, h), image);
}

void TfrPainterCanvas::DrawRichText(const TfrPrimitive& primitive) {
    // A text document lays out at 96 dots per inch whatever the device, so its font keeps
    // its plain size and the painter's scale does the rest.
    QTextDocument doc;
    doc.setDefaultFont(MakeQFont(primitive.font));
    doc.setHtml(Q(primitive.richText));
    doc.setTextWidth(primitive.width);
    // The save and restore pair confines the translation and the clip to this object. Intersecting
    // keeps a clip that is already set on the painter in force.
    painter_.save();
    painter_.translate(primitive.x, primitive.y);
    QRectF clip(0, 0, primitive.width, primitive.height);
    painter_.setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    doc.documentLayout()->draw(&painter_, context);
    painter_.restore();
}

QImage RenderPageImage(const TfrPreparedPage& page, double dpi) {
    double scale = dpi / 96.0;
    // Sizes are rounded to whole pixels and kept at one or more, so a page of no size still gives
    // a valid image. At 300 dpi the scale is 3.125 and a width of 800 units becomes 2500 pixels.
    QImage image(std::max(1, static_cast<int>(std::lround(page.width * scale))),
                 std::max(1, static_cast<int>(std::lround(page.height * scale))),
                 QImage::Format_RGB32);
    // The resolution must be set before the canvas is made, because its constructor reads the
    // device's dpi for the font scale. 96 dpi gives 3780 dots per metre.
    int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A new QImage holds undefined pixels, so the sheet is filled before anything is drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    {
        // The inner block destroys the canvas, which restores the painter, before the painter is
        // ended.
        TfrPainterCanvas canvas(painter, scale);
        PaintPage(page, canvas);
    }
    painter.end();
    return image;
}

void TfrPainterCanvas::PushClip(double x, double y, double w, double h) {
    // Pushes nest through the painter's own state stack, so each needs its PopClip. The restore
    // also brings back the earlier pen and font, which does no harm as the drawing calls set what
    // they use.
    painter_.save();
    painter_.setClipRect(QRectF(x, y, w, h), Qt::IntersectClip);
}

void TfrPainterCanvas::PopClip() {
    painter_.restore();
}
