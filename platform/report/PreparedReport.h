// Prepared pages: what preparing a report gives, a list of positioned primitives per page.
// Every back-end (screen, printer, PDF, pictures, metafiles) and every export reads these, so
// the preview, the print-out and the files agree. Coordinates are design units (1/96 inch)
// from the top-left corner of the sheet; text is already broken into the lines to draw.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/report/ReportModel.h"

class QImage;

struct TfrPrimitive {
    enum class Kind { Text, Shape, Line, Picture, RichText, CheckBox };
    Kind kind = Kind::Text;
    double x = 0, y = 0, width = 0, height = 0;
    // The band and object it came from (exports select by band kind).
    TfrBandType band = TfrBandType::MasterData;
    std::string objectName;
    TfrFrame frame;
    int fillColor = frclNone;

    // Text: the lines to draw, in this font and alignment, one line every `lineHeight`.
    std::vector<std::string> lines;
    TfrFont font;
    int alignment = 24;
    double lineHeight = 0;
    // Shape kind (TfrShapeView::Shape).
    int shape = 0;
    // Picture.
    std::shared_ptr<const QImage> image;
    bool keepAspect = true;
    bool centered = true;
    // Rich text as HTML, with its expressions already replaced.
    std::string richText;
    bool checked = false;
    // A text drawn only inside this rectangle (plain print-outs clip a cell to its column);
    // clipWidth 0 means no clip.
    double clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;

    // The text of a text, rich text (plain) or check box primitive, lines joined by "\n".
    std::string PlainText() const;
};

// Inner spacing between a text object's frame and its text, in design units.
constexpr double TextPaddingX = 2;
constexpr double TextPaddingY = 1;

struct TfrPreparedPage {
    double width = 0;
    double height = 0;
    std::vector<TfrPrimitive> items;
};

struct TfrPreparedReport {
    std::string title;
    std::vector<TfrPreparedPage> pages;
    int PageCount() const { return static_cast<int>(pages.size()); }
};
