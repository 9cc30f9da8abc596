// The one paint interface of the engine. PaintPage turns a prepared page into a few drawing
// calls on a canvas; the back-ends are the canvases: QPainter (screen, printer, PDF, pictures)
// here, the Windows metafiles in Metafile.h. Positions are design units (1/96 inch) from the
// sheet's top-left corner; text positions are computed once, with the engine's own metrics,
// so every back-end puts each line in the same place.
#pragma once

#include <string>

#include "platform/report/PreparedReport.h"

class QImage;
class QPainter;

class TfrCanvas {
public:
    virtual ~TfrCanvas() = default;
    virtual void FillRect(double x, double y, double w, double h, int color) = 0;
    // A line with the frame's colour, width and style.
    virtual void DrawLine(double x1, double y1, double x2, double y2, const TfrFrame& pen) = 0;
    // An ellipse or rounded rectangle (TfrShapeView::Shape), filled when `fill` is not frclNone,
    // outlined when `pen` is given.
    virtual void DrawShape(int shape, double x, double y, double w, double h, int fill,
                           const TfrFrame* pen) = 0;
    // One line of text whose base line starts at (x, baseline).
    virtual void DrawTextLine(double x, double baseline, const std::string& text,
                              const TfrFont& font) = 0;
    virtual void DrawImage(double x, double y, double w, double h, const QImage& image) = 0;
    // Rich text; canvases without HTML layout draw its plain text.
    virtual void DrawRichText(const TfrPrimitive& primitive);
    // Drawing between PushClip and PopClip stays inside the rectangle; canvases that cannot
    // clip draw everything.
    virtual void PushClip(double /*x*/, double /*y*/, double /*w*/, double /*h*/) {}
    virtual void PopClip() {}
};

void PaintPage(const TfrPreparedPage& page, TfrCanvas& canvas);

// The QPainter back-end. `scale` is device pixels per design unit; the painter's own
// transformation is kept and the scale applied on top of it.
class TfrPainterCanvas : public TfrCanvas {
public:
    TfrPainterCanvas(QPainter& painter, double scale);
    ~TfrPainterCanvas() override;
    void FillRect(double x, double y, double w, double h, int color) override;
    void DrawLine(double x1, double y1, double x2, double y2, const TfrFrame& pen) override;
    void DrawShape(int shape, double x, double y, double w, double h, int fill,
                   const TfrFrame* pen) override;
    void DrawTextLine(double x, double baseline, const std::string& text,
                      const TfrFont& font) override;
    void DrawImage(double x, double y, double w, double h, const QImage& image) override;
    void DrawRichText(const TfrPrimitive& primitive) override;
    void PushClip(double x, double y, double w, double h) override;
    void PopClip() override;

private:
    QPainter& painter_;
    // Point sizes are scaled so that text keeps its size in design units on any device.
    double pointScale_;
};

// One page as a picture at `dpi` dots per inch on a white sheet.
QImage RenderPageImage(const TfrPreparedPage& page, double dpi);
