// Windows metafile exports (EMF and WMF) through Debian's libuemf, one file per page. Both use
// a reference device of 960 dots per inch, ten device units per design unit, so that positions
// keep a tenth of a design unit; text is written with the engine's own character advances, and
// a clipped text between a saved and a restored device context with the clip intersected.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QImage>
#include <QTemporaryDir>

#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/report/Exports.h"
#include "platform/report/PageCanvas.h"
#include "platform/report/ReportText.h"

extern "C" {
#include <uemf.h>
#include <uemf_utf.h>
#include <uwmf.h>
}

namespace {

// Everything is multiplied by this before it is rounded. It ties in with the 960 in FontHeight and
// in the WMF header: 96 design units per inch times 10 is 960 device units per inch. Changing one
// without the others would scale text and geometry differently.
constexpr double kUnits = 10;  // device units per design unit

// Rounds to the nearest device unit instead of truncating, so 12.34 becomes 123 and 12.36 becomes
// 124. EMF records take 32-bit coordinates, hence no clamping here.
int32_t D(double v) {
    return static_cast<int32_t>(std::lround(v * kUnits));
}
int16_t D16(double v) {
    long r = std::lround(v * kUnits);
    return static_cast<int16_t>(std::clamp(r, -32768L, 32767L));
}

// The colour integer holds red in the lowest byte, then green, then blue. 0x0000FF is therefore
// pure red and 0xFF0000 pure blue, the reverse of the usual web notation.
U_COLORREF Colour(int c) {
    return colorref3_set(static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                         static_cast<uint8_t>((c >> 16) & 0xFF));
}

// Any style without a case of its own, psSolid included, falls back to a solid line. The WMF
// canvas uses the same values, narrowed to 16 bits.
uint32_t PenStyle(int style) {
    switch (style) {
        case psDash:
            return U_PS_DASH;
        case psDot:
            return U_PS_DOT;
        case psDashDot:
            return U_PS_DASHDOT;
        case psDashDotDot:
            return U_PS_DASHDOTDOT;
        default:
            return U_PS_SOLID;
    }
}

// Points are 1/72 inch, so a 12 point font gives 12 * 960 / 72 = 160 and the result is -160. A
// positive value would make GDI treat it as the cell height, leading included, and the glyphs
// would come out smaller. DrawTextLine in the EMF canvas also relies on the negative sign.
int32_t FontHeight(const TfrFont& font) {
    // Negative: the character height in device units, as GDI takes it.
    return -static_cast<int32_t>(std::lround(font.size * 960.0 / 72.0));
}

// The per-character advances of a line, in device units, from the engine's metrics.
std::vector<double> Advances(const std::string& text, const TfrFont& font) {
    // Each advance is the difference between the widths of two successive prefixes, not the width
    // of a lone character, so the advances add up to the measured width of the whole line. Prefix
    // widths of 5.56 and 11.12 give 55.6 and 55.6. The values stay unrounded because callers round
    // the running position. The result has one entry per byte of the text, and none for an empty
    // text.
    std::vector<double> out;
    double previous = 0;
    for (std::size_t i = 1; i <= text.size(); ++i) {
        double w = TfrTextMeasure::TextWidth(font, text.substr(0, i));
        out.push_back((w - previous) * kUnits);
        previous = w;
    }
    return out;
}

// 24-bit bottom-up DIB pixels of an image.
std::string DibPixels(const QImage& source, int& width, int& height) {
    // The conversion fixes the layout at three bytes per pixel, whatever the source format, and
    // drops any alpha channel. The loops below depend on that layout.
    QImage image = source.convertToFormat(QImage::Format_RGB888);
    width = image.width();
    height = image.height();
    // DIB rows must start on a multiple of four bytes. A width of 5 needs 15 bytes and gets a
    // stride of 16; the spare byte stays zero from the string's initialisation.
    int stride = (width * 3 + 3) & ~3;
    std::string px(static_cast<std::size_t>(stride) * height, '\0');
    for (int y = 0; y < height; ++y) {
        // The first row of a bottom-up DIB is the lowest one of the picture, so output row 0 reads
        // image row height - 1.
        const uchar* line = image.constScanLine(height - 1 - y);
        char* out = px.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // QImage stores red, green, blue, while a 24-bit DIB wants blue, green, red, so the
            // outer two bytes change places.
            out[x * 3] = static_cast<char>(line[x * 3 + 2]);
            out[x * 3 + 1] = static_cast<char>(line[x * 3 + 1]);
            out[x * 3 + 2] = static_cast<char>(line[x * 3]);
        }
    }
    return px;
}

// Records one page as EMF. Drawing calls append records to et_, and objects such as pens, brushes
// and fonts are numbered through eht_. Finish must be called once, after the last drawing call, to
// get a complete file; the destructor just releases libuemf's memory.
class EmfCanvas : public TfrCanvas {
public:
    EmfCanvas(const std::string& file, const TfrPreparedPage& page) {
        if (emf_start(EncodeSystemPath(file).c_str(), 1 << 20, 1 << 18, &et_) ||
            emf_htable_create(128, 128, &eht_))
            throw EFCreateError(Format("Cannot create file \"%s\". %s", {file, "EMF"}));
        // The header states the page size twice: bounds in device units and frame in hundredths of
        // a millimetre. A page 210 mm wide gets a frame width of 21000. Readers take the physical
        // size from the frame, so both must describe the same page.
        U_RECTL bounds = rectl_set(point32_set(0, 0), point32_set(D(page.width), D(page.height)));
        U_RECTL frame = rectl_set(
            point32_set(0, 0),
            point32_set(static_cast<int32_t>(std::lround(page.width / DesignUnitsPerMm * 100)),
                        static_cast<int32_t>(std::lround(page.height / DesignUnitsPerMm * 100))));
        // The reference device is declared to be exactly as large as the page, in pixels and in
        // millimetres. The ratio of the two gives readers the 960 dots per inch; the millimetres
        // are whole numbers, so the ratio is very slightly rounded.
        U_SIZEL device = sizel_set(D(page.width), D(page.height));
        U_SIZEL millimetres =
            sizel_set(static_cast<int32_t>(std::lround(page.width / DesignUnitsPerMm)),
                      static_cast<int32_t>(std::lround(page.height / DesignUnitsPerMm)));
        size_t len = 0;
        uint16_t* description = U_Utf8ToUtf16le("Zelvano Vantix", 0, &len);
        Add(U_EMRHEADER_set(bounds, frame, nullptr, static_cast<U_CBSTR>(len + 1), description,
                            device, millimetres, 0));
        std::free(description);
        // With MM_TEXT one logical unit is one device unit, so the values from D go into the
        // records without further scaling.
        Add(U_EMRSETMAPMODE_set(U_MM_TEXT));
        // An opaque background would paint a box behind each text and cover fills drawn earlier.
        Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
        // DrawTextLine passes the baseline as y. With GDI's default top alignment the text would
        // sit too low by its ascent.
        Add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE));
    }

    ~EmfCanvas() override {
        if (eht_) emf_htable_free(&eht_);
        if (et_) emf_free(&et_);
    }

    void Finish() {
        // The end record has to be the last one, and emf_finish needs it in place before it
        // completes the header and writes the file.
        Add(U_EMREOF_set(0, nullptr, et_));
        if (emf_finish(et_, eht_)) throw EFCreateError("Cannot write EMF");
    }

    // EMF output needs no correction; the function exists because ExportMetafiles calls MendFile
    // on whichever canvas type it is given.
    static void MendFile(std::string&) {}

    void FillRect(double x, double y, double w, double h, int color) override {
        uint32_t brush = 0;
        Add(createbrushindirect_set(&brush, eht_, logbrush_set(U_BS_SOLID, Colour(color), 0)));
        Add(selectobject_set(brush, eht_));
        // The null pen suppresses the outline that GDI's Rectangle otherwise draws with the
        // current pen.
        Add(selectobject_set(U_NULL_PEN, eht_));
        // The right and bottom edges are rounded from the sum, not from a rounded width, so that
        // neighbouring boxes share an edge. With x 1.23 and w 2.34 the right edge is D(3.57) = 36,
        // while 12 + 23 would give 35.
        Add(U_EMRRECTANGLE_set(
            rectl_set(point32_set(D(x), D(y)), point32_set(D(x + w), D(y + h)))));
        // The brush is deselected before its deletion, since GDI does not delete an object that is
        // still selected.
        Add(selectobject_set(U_NULL_BRUSH, eht_));
        Add(deleteobject_set(&brush, eht_));
    }

    void DrawLine(double x1, double y1, double x2, double y2, const TfrFrame& pen) override {
        uint32_t ih = SelectPen(pen);
        Add(U_EMRMOVETOEX_set(point32_set(D(x1), D(y1))));
        Add(U_EMRLINETO_set(point32_set(D(x2), D(y2))));
        Add(deleteobject_set(&ih, eht_));
    }

    void DrawShape(int shape, double x, double y, double w, double h, int fill,
                   const TfrFrame* pen) override {
        // Zero means that no object was created. The deletions at the end test for it, because the
        // stock null brush and null pen have no entry in the handle table to delete.
        uint32_t brush = 0, ihPen = 0;
        if (fill != frclNone) {
            Add(createbrushindirect_set(&brush, eht_, logbrush_set(U_BS_SOLID, Colour(fill), 0)));
            Add(selectobject_set(brush, eht_));
        } else {
            // Without a fill the null brush must be selected explicitly, or the shape would be
            // filled with whatever brush the device context holds.
            Add(selectobject_set(U_NULL_BRUSH, eht_));
        }
        if (pen)
            ihPen = SelectPen(*pen);
        else
            Add(selectobject_set(U_NULL_PEN, eht_));
        U_RECTL r = rectl_set(point32_set(D(x), D(y)), point32_set(D(x + w), D(y + h)));
        // The size given for a round rectangle is that of the whole corner ellipse, so D(8) = 80
        // device units means a corner radius of 4 design units. Any shape value other than these
        // two is drawn as a rectangle.
        if (shape == TfrShapeView::Ellipse)
            Add(U_EMRELLIPSE_set(r));
        else if (shape == TfrShapeView::RoundRect)
            Add(U_EMRROUNDRECT_set(r, sizel_set(D(8), D(8))));
        else
            Add(U_EMRRECTANGLE_set(r));
        Add(selectobject_set(U_NULL_BRUSH, eht_));
        if (brush) Add(deleteobject_set(&brush, eht_));
        if (ihPen) Add(deleteobject_set(&ihPen, eht_));
    }

    void DrawTextLine(double x, double baseline, const std::string& text,
                      const TfrFont& font) override {
        SelectFont(font);
        // A colour record is written just when the colour changes; textColour_ has to match what
        // the device context holds at this point of the record stream.
        if (font.color != textColour_) {
            Add(U_EMRSETTEXTCOLOR_set(Colour(font.color)));
            textColour_ = font.color;
        }
        // The text arrives as single-byte CP1252 and EMF wants UTF-16. The measuring below still
        // uses the CP1252 text, whose bytes correspond one to one to the UTF-16 characters.
        std::string utf8 = Cp1252::ToUtf8(text);
        size_t chars = 0;
        uint16_t* wide = U_Utf8ToUtf16le(utf8.c_str(), 0, &chars);
        std::vector<double> advances = Advances(text, font);
        std::vector<uint32_t> dx(chars, 0);
        // The running position is rounded, not each advance, so errors do not add up along the
        // line. Three advances of 55.6 reach 55.6, 111.2 and 166.8, rounded to 56, 111 and 167,
        // which gives steps of 56, 55 and 56. Rounding each one alone would end at 168.
        double pos = 0, placed = 0;
        for (std::size_t i = 0; i < chars && i < advances.size(); ++i) {
            pos += advances[i];
            auto next = static_cast<uint32_t>(std::lround(pos));
            dx[i] = next - static_cast<uint32_t>(placed);
            placed = next;
        }
        // FontHeight is negative, so adding it goes up from the baseline and subtracting a quarter
        // of it goes down. For 12 points the box reaches from 160 above to 40 below, an estimate
        // that needs no font metrics.
        U_RECTL bounds = rectl_set(
            point32_set(D(x), D(baseline) + FontHeight(font)),
            point32_set(D(x) + static_cast<int32_t>(placed), D(baseline) - FontHeight(font) / 4));
        // The empty rectangle goes with U_ETO_NONE: the record neither clips nor paints a
        // background. Clipping is left to PushClip.
        char* emrtext =
            emrtext_set(point32_set(D(x), D(baseline)), static_cast<U_NUM_STR>(chars), 2, wide,
                        U_ETO_NONE, rectl_set(point32_set(0, 0), point32_set(-1, -1)), dx.data());
        Add(U_EMREXTTEXTOUTW_set(bounds, U_GM_COMPATIBLE, 1.0f, 1.0f,
                                 reinterpret_cast<PU_EMRTEXT>(emrtext)));
        // The record holds its own copy of the text and advances, so these two buffers are
        // released here; the record itself belongs to Add.
        std::free(emrtext);
        std::free(wide);
    }

    void DrawImage(double x, double y, double w, double h, const QImage& image) override {
        int width = 0, height = 0;
        std::string px = DibPixels(image, width, height);
        // A positive height marks the pixels as bottom-up, matching DibPixels. 3780 pixels per
        // metre is about 96 dots per inch, and it does not affect the drawn size, which comes from
        // the destination extent below.
        U_BITMAPINFOHEADER header = bitmapinfoheader_set(
            width, height, 1, 24, U_BI_RGB, static_cast<uint32_t>(px.size()), 3780, 3780, 0, 0);
        PU_BITMAPINFO bmi = bitmapinfo_set(header, nullptr);
        U_RECTL bounds = rectl_set(point32_set(D(x), D(y)), point32_set(D(x + w), D(y + h)));
        Add(U_EMRSTRETCHDIBITS_set(bounds, point32_set(D(x), D(y)), point32_set(D(w), D(h)),
                                   point32_set(0, 0), point32_set(width, height), U_DIB_RGB_COLORS,
                                   U_SRCCOPY, bmi, static_cast<uint32_t>(px.size()), px.data()));
        std::free(bmi);
    }

    // The device context is saved and the clip intersected; restoring it also brings back the
    // font and text colour selected before, which the caches must follow.
    void PushClip(double x, double y, double w, double h) override {
        Add(U_EMRSAVEDC_set());
        Add(U_EMRINTERSECTCLIPRECT_set(
            rectl_set(point32_set(D(x), D(y)), point32_set(D(x + w), D(y + h)))));
        // Pushed together with the save record, so that saved_ has one entry per saved device
        // context and nested clips unwind in order.
        saved_.push_back({fontHandle_, textColour_});
    }
    void PopClip() override {
        // An unmatched call writes nothing, since a restore record without a save before it would
        // be invalid.
        if (saved_.empty()) return;
        Add(U_EMRRESTOREDC_set(-1));
        const Selezione before = saved_.back();
        saved_.pop_back();
        // The colour cache goes back with the device context: if red was set inside a clip entered
        // with black, the next red text must write its colour record again. The font cache stays
        // on the newest font instead, because SelectFont deletes the one it replaces.
        textColour_ = before.textColour;
        // The font selected before the clip may have been deleted inside it.
        if (fontHandle_ && fontHandle_ != before.font) Add(selectobject_set(fontHandle_, eht_));
    }

private:
    struct Selezione {
        uint32_t font;
        int textColour;
    };

    // Takes ownership of the record: the last argument tells libuemf to free it after appending. A
    // null record, which the libuemf builders return on failure, raises the same error, so callers
    // can pass a builder's result straight in.
    void Add(char* record) {
        if (!record || emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), et_, 1))
            throw EFCreateError("Cannot write EMF record");
    }

    // Creates and selects a pen and returns its handle, which the caller must delete after
    // drawing. The width is at least one device unit: 0.5 gives 5, and 0.04 would round to 0 but
    // becomes 1.
    uint32_t SelectPen(const TfrFrame& pen) {
        uint32_t ih = 0;
        Add(createpen_set(
            &ih, eht_,
            logpen_set(PenStyle(pen.style), point32_set(std::max<int32_t>(1, D(pen.width)), 0),
                       Colour(pen.color))));
        Add(selectobject_set(ih, eht_));
        return ih;
    }

    void SelectFont(const TfrFont& font) {
        // Consecutive lines in the same font reuse the selected object. Without this test each
        // line would add a create, a select and a delete record.
        if (fontHandle_ && font == font_) return;
        // The face name as a zero-padded array of 32 UTF-16 characters, as GDI keeps it.
        uint16_t face[U_LF_FACESIZE] = {};
        // Cutting at 31 characters leaves the last element zero, so the name is always terminated.
        std::string name = font.name.substr(0, U_LF_FACESIZE - 1);
        for (std::size_t i = 0; i < name.size(); ++i)
            face[i] = static_cast<uint16_t>(Cp1252::ToUnicode(static_cast<unsigned char>(name[i])));
        U_LOGFONT lf = logfont_set(
            FontHeight(font), 0, 0, 0, (font.style & fsBold) ? U_FW_BOLD : U_FW_NORMAL,
            (font.style & fsItalic) ? 1 : 0, (font.style & fsUnderline) ? 1 : 0,
            (font.style & fsStrikeOut) ? 1 : 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
            U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE, face);
        uint32_t ih = 0;
        Add(extcreatefontindirectw_set(&ih, eht_, reinterpret_cast<const char*>(&lf), nullptr));
        // The new font is selected first, which frees the old one for deletion. This order also
        // keeps at most one font of this canvas alive in the handle table between calls.
        Add(selectobject_set(ih, eht_));
        if (fontHandle_) Add(deleteobject_set(&fontHandle_, eht_));
        fontHandle_ = ih;
        font_ = font;
    }

    EMFTRACK* et_ = nullptr;
    EMFHANDLES* eht_ = nullptr;
    // Zero until the first text is drawn; font_ has a meaning once this is set, which is why
    // SelectFont tests both.
    uint32_t fontHandle_ = 0;
    TfrFont font_;
    // Black is also the initial text colour of a GDI device context, so black text at the start of
    // a page needs no colour record.
    int textColour_ = frclBlack;
    std::vector<Selezione> saved_;
};

// The WMF counterpart of EmfCanvas, with the same life cycle and caches. It differs in its 16-bit
// coordinates, single-byte text, and pens and brushes that must be created even when nothing is to
// be painted.
class WmfCanvas : public TfrCanvas {
public:
    WmfCanvas(const std::string& file, const TfrPreparedPage& page) {
        if (wmf_start(EncodeSystemPath(file).c_str(), 1 << 20, 1 << 18, &wt_) ||
            wmf_htable_create(128, 128, &wht_))
            throw EFCreateError(Format("Cannot create file \"%s\". %s", {file, "WMF"}));
        // The placeable header takes the page size in inches and the units per inch. A width of
        // 793.7 design units is 8.27 inches, and times 960 that is 7937, the same value D16 gives
        // for the window extent below.
        U_PAIRF* size = U_PAIRF_set(static_cast<float>(page.width / 96.0),
                                    static_cast<float>(page.height / 96.0));
        char* header = U_WMRHEADER_set(size, 960);
        std::free(size);
        // The header goes through its own append function and not through Add, as it is no
        // ordinary record. It must come before all others.
        if (!header || wmf_header_append(reinterpret_cast<U_METARECORD*>(header), wt_, 1))
            throw EFCreateError(Format("Cannot create file \"%s\". %s", {file, "WMF"}));
        // Origin and extent map the page onto the target area, so a reader can scale the drawing
        // to any size.
        Add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
        Add(U_WMRSETWINDOWEXT_set(point16_set(D16(page.width), D16(page.height))));
        Add(U_WMRSETBKMODE_set(U_TRANSPARENT));
        Add(U_WMRSETTEXTALIGN_set(U_TA_BASELINE));
    }

    ~WmfCanvas() override {
        if (wht_) wmf_htable_free(&wht_);
        if (wt_) wmf_free(&wt_);
    }

    void Finish() {
        Add(U_WMREOF_set());
        if (wmf_finish(wt_)) throw EFCreateError("Cannot write WMF");
    }

    // The metafile header's size (a u32 at byte 6 of the header, after the 22-byte placeable
    // header) counts the 16-bit words of the metafile proper; libuemf counts the placeable
    // header too, which readers that trust the field take as trailing garbage or a short read.
    static void MendFile(std::string& bytes) {
        constexpr std::size_t kPlaceable = 22, kSizeField = kPlaceable + 6;
        // A file too short to hold the size field is left as it is, which keeps the writes below
        // within the string.
        if (bytes.size() < kSizeField + 4) return;
        // The field is stored low byte first. A file of 1022 bytes has (1022 - 22) / 2 = 500
        // words, written as F4 01 00 00.
        auto words = static_cast<std::uint32_t>((bytes.size() - kPlaceable) / 2);
        for (std::size_t i = 0; i < 4; ++i)
            bytes[kSizeField + i] = static_cast<char>((words >> (8 * i)) & 0xFF);
    }

    void FillRect(double x, double y, double w, double h, int color) override {
        DrawShape(TfrShapeView::Rectangle, x, y, w, h, color, nullptr);
    }

    void DrawLine(double x1, double y1, double x2, double y2, const TfrFrame& pen) override {
        uint32_t ih = SelectPen(pen);
        Add(U_WMRMOVETO_set(point16_set(D16(x1), D16(y1))));
        Add(U_WMRLINETO_set(point16_set(D16(x2), D16(y2))));
        Add(wdeleteobject_set(&ih, wht_));
    }

    void DrawShape(int shape, double x, double y, double w, double h, int fill,
                   const TfrFrame* pen) override {
        uint32_t brush = 0, ihPen = 0;
        // WMF has no stock objects to select, so an absent fill is a created brush of the null
        // style. The white passed with it has no effect.
        Add(wcreatebrushindirect_set(
            &brush, wht_,
            U_WLOGBRUSH_set(fill == frclNone ? U_BS_NULL : U_BS_SOLID,
                            Colour(fill == frclNone ? frclWhite : fill), 0)));
        Add(wselectobject_set(brush, wht_));
        // Fills the pen parameter when there is no outline; the second argument of SelectPen then
        // makes it a null pen whatever this frame says.
        TfrFrame none{frclWhite, 0, psSolid, 0};
        ihPen = SelectPen(pen ? *pen : none, pen == nullptr);
        U_RECT16 r = U_RECT16_set(point16_set(D16(x), D16(y)), point16_set(D16(x + w), D16(y + h)));
        // Round rectangles are drawn with square corners here, unlike in the EMF canvas.
        if (shape == TfrShapeView::Ellipse)
            Add(U_WMRELLIPSE_set(r));
        else
            Add(U_WMRRECTANGLE_set(r));
        Add(wdeleteobject_set(&brush, wht_));
        Add(wdeleteobject_set(&ihPen, wht_));
    }

    void DrawTextLine(double x, double baseline, const std::string& text,
                      const TfrFont& font) override {
        SelectFont(font);
        if (font.color != textColour_) {
            Add(U_WMRSETTEXTCOLOR_set(Colour(font.color)));
            textColour_ = font.color;
        }
        // The CP1252 bytes go into the record unconverted, matching the ANSI character set chosen
        // in SelectFont. Advances returns one entry per byte, so the loop needs no second bound.
        std::vector<double> advances = Advances(text, font);
        std::vector<int16_t> dx(text.size(), 0);
        double pos = 0;
        long placed = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The running position is rounded here too, as in the EMF canvas, so the line ends
            // within half a device unit of its measured width.
            pos += advances[i];
            long next = std::lround(pos);
            dx[i] = static_cast<int16_t>(next - placed);
            placed = next;
        }
        // With the options at 0 the rectangle is neither a clip nor a background, so its content
        // does not matter.
        U_RECT16 none{};
        Add(U_WMREXTTEXTOUT_set(point16_set(D16(x), D16(baseline)),
                                static_cast<int16_t>(text.size()), 0, text.c_str(), dx.data(),
                                none));
    }

    void DrawImage(double x, double y, double w, double h, const QImage& image) override {
        int width = 0, height = 0;
        std::string px = DibPixels(image, width, height);
        U_BITMAPINFOHEADER header = bitmapinfoheader_set(
            width, height, 1, 24, U_BI_RGB, static_cast<uint32_t>(px.size()), 3780, 3780, 0, 0);
        PU_BITMAPINFO bmi = bitmapinfo_set(header, nullptr);
        // The record takes the destination as a corner and an extent, so w and h are converted on
        // their own here and not as x + w and y + h.
        Add(U_WMRSTRETCHDIB_set(
            point16_set(D16(x), D16(y)), point16_set(D16(w), D16(h)), point16_set(0, 0),
            point16_set(static_cast<int16_t>(width), static_cast<int16_t>(height)),
            U_DIB_RGB_COLORS, U_SRCCOPY, bmi, static_cast<uint32_t>(px.size()), px.data()));
        std::free(bmi);
    }

    void PushClip(double x, double y, double w, double h) override {
        Add(U_WMRSAVEDC_set());
        Add(U_WMRINTERSECTCLIPRECT_set(
            U_RECT16_set(point16_set(D16(x), D16(y)), point16_set(D16(x + w), D16(y + h)))));
        saved_.push_back({fontHandle_, textColour_});
    }
    void PopClip() override {
        if (saved_.empty()) return;
        Add(U_WMRRESTOREDC_set(-1));
        const Selezione before = saved_.back();
        saved_.pop_back();
        textColour_ = before.textColour;
        // The restored context refers to the font of the time of PushClip, so the current one is
        // selected again. Without it, SelectFont would find its cache matching and the next text
        // would appear in the wrong font.
        if (fontHandle_ && fontHandle_ != before.font) Add(wselectobject_set(fontHandle_, wht_));
    }

private:
    struct Selezione {
        uint32_t font;
        int textColour;
    };

    void Add(char* record) {
        if (!record || wmf_append(reinterpret_cast<U_METARECORD*>(record), wt_, 1))
            throw EFCreateError("Cannot write WMF record");
    }

    // The caller deletes the returned handle, as with the EMF pen. nullPen replaces the style
    // alone; width and colour are still written but not used for drawing.
    uint32_t SelectPen(const TfrFrame& pen, bool nullPen = false) {
        uint32_t ih = 0;
        U_PEN p =
            U_PEN_set(nullPen ? U_PS_NULL : static_cast<uint16_t>(PenStyle(pen.style)),
                      static_cast<uint16_t>(std::max<long>(1, std::lround(pen.width * kUnits))),
                      Colour(pen.color));
        Add(wcreatepenindirect_set(&ih, wht_, p));
        Add(wselectobject_set(ih, wht_));
        return ih;
    }

    void SelectFont(const TfrFont& font) {
        if (fontHandle_ && font == font_) return;
        // WMF keeps the face name in at most 32 bytes including the terminator, hence the cut at
        // 31. The name stays in its single-byte form.
        std::string face = font.name.substr(0, 31);
        U_FONT* uf = U_FONT_set(
            static_cast<int16_t>(FontHeight(font)), 0, 0, 0,
            static_cast<int16_t>((font.style & fsBold) ? U_FW_BOLD : U_FW_NORMAL),
            (font.style & fsItalic) ? 1 : 0, (font.style & fsUnderline) ? 1 : 0,
            (font.style & fsStrikeOut) ? 1 : 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
            U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE, face.data());
        uint32_t ih = 0;
        Add(wcreatefontindirect_set(&ih, wht_, uf));
        // The font description is copied into the record, so it can be released at once.
        std::free(uf);
        Add(wselectobject_set(ih, wht_));
        if (fontHandle_) Add(wdeleteobject_set(&fontHandle_, wht_));
        fontHandle_ = ih;
        font_ = font;
    }

    WMFTRACK* wt_ = nullptr;
    WMFHANDLES* wht_ = nullptr;
    uint32_t fontHandle_ = 0;
    TfrFont font_;
    int textColour_ = frclBlack;
    std::vector<Selezione> saved_;
};

// libuemf writes to a named file; the page goes to a private temporary folder first and then
// replaces the target atomically.
template <typename Canvas>
std::vector<std::string> ExportMetafiles(const TfrPreparedReport& report, const std::string& path) {
    std::vector<std::string> names = PageFileNames(path, report.PageCount());
    QTemporaryDir temp;
    if (!temp.isValid())
        throw EFCreateError(Format("Cannot create file \"%s\". %s", {path, "temp"}));
    std::string scratch = S(temp.path()) + "/page.tmp";
    for (int i = 0; i < report.PageCount(); ++i) {
        {
            // The inner block destroys the canvas before the file is read back, so libuemf's
            // buffers for one page are gone before the next begins. All pages reuse the same
            // scratch name.
            Canvas canvas(scratch, report.pages[i]);
            PaintPage(report.pages[i], canvas);
            canvas.Finish();
        }
        std::string bytes = ReadFileBytes(scratch);
        Canvas::MendFile(bytes);
        WriteFileAtomically(names[i], bytes);
    }
    // A report without pages writes no file, so the result is empty whatever names PageFileNames
    // proposed.
    return report.PageCount() ? names : std::vector<std::string>{};
}

}  // namespace

std::vector<std::string> ExportEmf(const TfrPreparedReport& report, const std::string& path) {
    return ExportMetafiles<EmfCanvas>(report, path);
}

std::vector<std::string> ExportWmf(const TfrPreparedReport& report, const std::string& path) {
    return ExportMetafiles<WmfCanvas>(report, path);
}
