/*
 * Turns the pages of a prepared report into PDF, bitmap, JPEG, text, CSV, RTF and HTML. The two
 * PDF exports share one writer that takes a painting callback, the image exports render page by
 * page, and the text, CSV and RTF exports walk the rows that TextRows builds from a page. HTML
 * places the page items directly by their coordinates. The bytes of a file are complete in memory
 * before WriteFileAtomically gets them, so a failure while building them leaves that file
 * untouched.
 */
#include "platform/report/Exports.h"
#include "platform/base/Html.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/report/PageCanvas.h"
#include "platform/report/ReportText.h"

namespace {

// Dots per inch of the PDF. Page units count 96 to the inch, so drawing scales by 600 / 96 = 6.25.
constexpr double kPdfResolution = 600;

// Applies the options before painting, so that the painting code need not know them. With options,
// only the size and the accepted items are carried over; a further page property that painting
// needs would have to be copied here too.
TfrPreparedPage Filtered(const TfrPreparedPage& page, const TfrExportOptions* options) {
    if (!options) return page;
    TfrPreparedPage out;
    out.width = page.width;
    out.height = page.height;
    for (const auto& p : page.items) {
        if (!options->Exports(p.band)) continue;
        if (!options->exportPictures && p.kind == TfrPrimitive::Kind::Picture) continue;
        out.items.push_back(p);
    }
    return out;
}

// The short side goes first and the orientation is given apart, since a landscape layout swaps the
// sides itself. A page of 297 by 210 mm becomes the size 210 by 297 with Landscape; a square page
// is Portrait.
QPageLayout LayoutOf(const TfrPreparedPage& page) {
    double w = page.width / DesignUnitsPerMm, h = page.height / DesignUnitsPerMm;
    QPageSize size(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter);
    return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

std::string Bytes(const QByteArray& a) {
    return std::string(a.constData(), static_cast<std::size_t>(a.size()));
}

// Draws every page into a PDF written to memory; `draw` paints one page.
template <typename Draw>
std::string WritePdf(const TfrPreparedReport& report, const std::string& path, Draw draw) {
    QByteArray bytes;
    {
        // This block ends before the bytes are read, because the PDF is complete only once
        // painting has ended.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(static_cast<int>(kPdfResolution));
        writer.setTitle(Q(report.title));
        writer.setCreator(QStringLiteral("Zelvano Vantix"));
        // The first page opens when the painter begins, so its layout must be set before that.
        if (!report.pages.empty()) writer.setPageLayout(LayoutOf(report.pages.front()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EFCreateError(Format("Cannot create file \"%s\". %s", {path, "PDF"}));
        for (std::size_t i = 0; i < report.pages.size(); ++i) {
            if (i > 0) {
                // A new layout takes effect with the next page started, hence the order. It lets
                // portrait and landscape pages mix in one document.
                writer.setPageLayout(LayoutOf(report.pages[i]));
                writer.newPage();
            }
            draw(painter, report.pages[i]);
        }
        painter.end();
    }
    return Bytes(bytes);
}

// Encodes in memory first, so a picture that cannot be encoded raises before the file is touched.
// A quality of -1 asks Qt for the format's default.
void SaveImage(const QImage& image, const char* format, int quality, const std::string& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        throw EFCreateError(Format("Cannot create file \"%s\". %s", {path, format}));
    WriteFileAtomically(path, Bytes(bytes));
}

// Bytes outside plain ASCII become a backslash, an apostrophe and two hex digits: 0xE8 is written
// as \'e8. The reader decodes them by the code page named in ExportRtf's header, so the two must
// agree.
std::string RtfEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += c;
        } else if (u >= 0x80 || u < 0x20) {
            out += "\\'" + LowerCase(IntToHex(u, 2));
        } else {
            out += c;
        }
    }
    return out;
}

// Quotes inside a quoted field are doubled, so a"b becomes "a""b".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The number keeps red in its lowest byte, the reverse of the CSS order: 0x0080FF has red FF,
// green 80 and blue 00 and becomes #FF8000.
std::string CssColour(int color) {
    return "#" + IntToHex(color & 0xFF, 2) + IntToHex((color >> 8) & 0xFF, 2) +
           IntToHex((color >> 16) & 0xFF, 2);
}

// Invariant settings keep the decimal separator a point, as CSS needs, whatever the user's locale.
std::string Px(double value) {
    return FloatToStrF(value, TFloatFormat::ffFixed, 15, 1, TFormatSettings::Invariant()) + "px";
}

}  // namespace

std::vector<std::string> PageFileNames(const std::string& path, int pages) {
    // Zero pages also give one name, so callers have to treat an empty report apart.
    if (pages <= 1) return {path};
    std::string ext = ExtractFileExt(path);
    std::string base = path.substr(0, path.size() - ext.size());
    std::vector<std::string> names;
    for (int i = 1; i <= pages; ++i) names.push_back(base + "_" + IntToStr(i) + ext);
    return names;
}

// Makes one cell per text line, sorts the cells by top edge, cuts them into rows and sorts each
// row by left edge. The cells point into page.items, so the page must stay alive and unchanged
// while the rows are in use.
std::vector<std::vector<TfrTextCell>> TextRows(const TfrPreparedPage& page,
                                               const TfrExportOptions* options) {
    std::vector<TfrTextCell> cells;
    for (const auto& p : page.items) {
        if (options && !options->Exports(p.band)) continue;
        if (p.kind == TfrPrimitive::Kind::Text) {
            double y = p.y + TextPaddingY;
            for (const auto& line : p.lines) {
                // An empty line gives no cell, yet y still moves on, so the lines after it keep
                // their place.
                if (!line.empty()) cells.push_back({p.x, y, p.width, line, &p});
                y += p.lineHeight;
            }
        } else if (p.kind == TfrPrimitive::Kind::RichText ||
                   p.kind == TfrPrimitive::Kind::CheckBox) {
            std::string text = p.PlainText();
            if (!text.empty()) cells.push_back({p.x, p.y, p.width, text, &p});
        }
    }
    // Stable sorting leaves cells with equal positions in the order of the page's items.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const TfrTextCell& a, const TfrTextCell& b) { return a.y < b.y; });
    std::vector<std::vector<TfrTextCell>> rows;
    double rowY = -1e9;
    for (auto& c : cells) {
        // Texts whose top lines lie within a few units belong to one visual row.
        if (rows.empty() || c.y - rowY > 4) {
            rows.emplace_back();
            // The row is measured from its first cell, so it cannot creep downwards: tops at 100,
            // 103 and 105 give one row for the first two and a new one for 105, as 105 - 100
            // exceeds 4.
            rowY = c.y;
        }
        rows.back().push_back(std::move(c));
    }
    for (auto& row : rows)
        std::stable_sort(row.begin(), row.end(),
                         [](const TfrTextCell& a, const TfrTextCell& b) { return a.x < b.x; });
    return rows;
}

void ExportPdf(const TfrPreparedReport& report, const std::string& path,
               const TfrExportOptions* options) {
    WriteFileAtomically(path,
                        WritePdf(report, path, [&](QPainter& painter, const TfrPreparedPage& page) {
                            TfrPainterCanvas canvas(painter, kPdfResolution / 96.0);
                            PaintPage(Filtered(page, options), canvas);
                        }));
}

void ExportPdfImages(const TfrPreparedReport& report, const std::string& path, double dpi) {
    WriteFileAtomically(path,
                        WritePdf(report, path, [&](QPainter& painter, const TfrPreparedPage& page) {
                            QImage image = RenderPageImage(page, dpi);
                            double s = kPdfResolution / 96.0;
                            // The picture is stretched over the whole page, so dpi changes its
                            // sharpness and not its printed size. At 150 dpi one pixel covers 600
                            // / 150 = 4 dots.
                            painter.drawImage(QRectF(0, 0, page.width * s, page.height * s), image);
                        }));
}

std::vector<std::string> ExportBmp(const TfrPreparedReport& report, const std::string& path,
                                   double dpi) {
    std::vector<std::string> names = PageFileNames(path, report.PageCount());
    for (int i = 0; i < report.PageCount(); ++i) {
        // Eight bits per pixel, as the page pictures of the program always were.
        QImage image = RenderPageImage(report.pages[i], dpi)
                           .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        // Each page is a write of its own; when a later page raises, the files of the earlier ones
        // are already in place.
        SaveImage(image, "BMP", -1, names[i]);
    }
    return report.PageCount() ? names : std::vector<std::string>{};
}

std::vector<std::string> ExportJpeg(const TfrPreparedReport& report, const std::string& path,
                                    double dpi, int quality) {
    std::vector<std::string> names = PageFileNames(path, report.PageCount());
    for (int i = 0; i < report.PageCount(); ++i)
        SaveImage(RenderPageImage(report.pages[i], dpi), "JPG", quality, names[i]);
    return report.PageCount() ? names : std::vector<std::string>{};
}

void ExportText(const TfrPreparedReport& report, const std::string& path,
                const TfrExportOptions* options) {
    // One character cell is about the width of an average 10-point character.
    const double cellX = 7 * (options ? options->scaleX : 1);
    // A larger scale lets one cell cover more page units and so draws the texts together: x = 140
    // is column 20 at scaleX 1 and column 10 at scaleX 2.
    const double cellY = 16 * (options ? options->scaleY : 1);
    std::string out;
    for (std::size_t pageIndex = 0; pageIndex < report.pages.size(); ++pageIndex) {
        if (pageIndex) out += "\x0C";
        // Negative until the page has its first row, so the space above that row gives no blank
        // lines.
        double lastY = -1;
        for (const auto& row : TextRows(report.pages[pageIndex], options)) {
            if (lastY >= 0 && !(options && options->removeEmptyLines)) {
                // Neighbouring rows need no blank line, hence the - 1. At scale 1, tops at 100 and
                // 148 are three cells apart and give two blank lines.
                int blanks = static_cast<int>(std::lround((row.front().y - lastY) / cellY)) - 1;
                for (int i = 0; i < blanks; ++i) out += "\r\n";
            }
            lastY = row.front().y;
            std::string line;
            for (const auto& cell : row) {
                // Pads up to the text's column. Where earlier text already reaches that column, a
                // single blank keeps the two apart and the later text shifts right. The max keeps
                // a negative x from being converted to an unsigned column.
                std::size_t col =
                    static_cast<std::size_t>(std::max(0.0, std::round(cell.x / cellX)));
                if (line.size() < col)
                    line.append(col - line.size(), ' ');
                else if (!line.empty())
                    line += ' ';
                line += cell.text;
            }
            out += line + "\r\n";
        }
    }
    WriteFileAtomically(path, out);
}

void ExportCsv(const TfrPreparedReport& report, const std::string& path,
               const TfrExportOptions* options) {
    std::string out;
    for (const auto& page : report.pages) {
        for (const auto& row : TextRows(page, options)) {
            // A record has as many fields as its row has texts. An empty object adds no field, so
            // a field's number need not mean the same column in another record.
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (i) out += ';';
                out += CsvField(row[i].text);
            }
            out += "\r\n";
        }
    }
    WriteFileAtomically(path, out);
}

void ExportRtf(const TfrPreparedReport& report, const std::string& path,
               const TfrExportOptions* options) {
    // The size is in half points, so fs20 is 10-point type. The brace opened here is closed after
    // the last page.
    std::string out =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20\r\n";
    for (std::size_t pageIndex = 0; pageIndex < report.pages.size(); ++pageIndex) {
        if (pageIndex) out += "\\page\r\n";
        for (const auto& row : TextRows(report.pages[pageIndex], options)) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (i) out += "\\tab ";
                out += RtfEscape(row[i].text);
            }
            out += "\\par\r\n";
        }
    }
    out += "}\r\n";
    WriteFileAtomically(path, out);
}

void ExportHtml(const TfrPreparedReport& report, const std::string& path,
                const TfrExportOptions* options) {
    double sx = options ? options->scaleX : 1, sy = options ? options->scaleY : 1;
    bool fill = false;
    // Plain export options have no fillPage and keep the fixed page width.
    if (auto* html = dynamic_cast<const TfrHtmlExportOptions*>(options)) fill = html->fillPage;
    std::string out =
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"windows-1252\">\r\n<title>" +
        HtmlEscape(report.title) +
        "</title>\r\n<style>\r\n.page{position:relative;margin:8px auto;background:#fff;"
        "border:1px solid #ccc}\r\n.page div{position:absolute;white-space:pre;overflow:hidden}"
        "\r\n</style>\r\n</head>\r\n<body>\r\n";
    for (const auto& page : report.pages) {
        out += "<div class=\"page\" style=\"width:" +
               (fill ? std::string("100%") : Px(page.width * sx)) +
               ";height:" + Px(page.height * sy) + "\">\r\n";
        for (const auto& p : page.items) {
            if (options && !options->Exports(p.band)) continue;
            std::string box = "left:" + Px(p.x * sx) + ";top:" + Px(p.y * sy) +
                              ";width:" + Px(p.width * sx) + ";height:" + Px(p.height * sy);
            // The picture is embedded as base64 PNG, so the page needs no file beside it. A
            // picture without an image, or with pictures switched off, falls through to the kind
            // test below and is left out.
            if (p.kind == TfrPrimitive::Kind::Picture && p.image &&
                (!options || options->exportPictures)) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                p.image->save(&buffer, "PNG");
                out += "<div style=\"" + box +
                       "\"><img style=\"width:100%;height:100%\" src=\"data:image/png;base64," +
                       Bytes(png.toBase64()) + "\"></div>\r\n";
                continue;
            }
            if (p.kind != TfrPrimitive::Kind::Text && p.kind != TfrPrimitive::Kind::RichText &&
                p.kind != TfrPrimitive::Kind::CheckBox)
                continue;
            std::string text = p.PlainText();
            if (text.empty()) continue;
            std::string align = HAlignOf(p.alignment) == TfrHAlign::Right    ? "right"
                                : HAlignOf(p.alignment) == TfrHAlign::Center ? "center"
                                                                             : "left";
            // The font follows the vertical scale alone, as the box height does.
            std::string style =
                box + ";text-align:" + align + ";font-family:'" + HtmlEscape(p.font.name) +
                "';font-size:" + FloatToStr(p.font.size * sy, TFormatSettings::Invariant()) + "pt" +
                ";color:" + CssColour(p.font.color);
            if (p.font.style & fsBold) style += ";font-weight:bold";
            if (p.font.style & fsItalic) style += ";font-style:italic";
            if (p.fillColor != frclNone) style += ";background:" + CssColour(p.fillColor);
            // Escaping must come before the line breaks are replaced, or the inserted break tags
            // would be escaped and show as text.
            out += "<div style=\"" + style + "\">" +
                   StringReplace(HtmlEscape(text), "\n", "<br>", rfReplaceAll) + "</div>\r\n";
        }
        out += "</div>\r\n";
    }
    out += "</body>\r\n</html>\r\n";
    WriteFileAtomically(path, out);
}
