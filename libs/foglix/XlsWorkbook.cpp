/*
 * Collects cells, column widths and styles in memory and encodes them as an .xls only when the
 * bytes are asked for. Adding a cell registers its style and keeps just the resulting format
 * index, so the order of the style list must not change afterwards. WorkbookStream derives the
 * fonts from that list, writes the workbook-wide records, then the sheet, and FileBytes wraps the
 * result in a compound file. Record bodies are composed with Writer and framed by Record.
 */
#include "libs/foglix/XlsWorkbook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "libs/foglix/CompoundFile.h"

namespace foglix {
namespace {

// Counts the body alone, without the four bytes of id and size that Record puts in front.
constexpr std::size_t kMaxRecordData = 8224;
constexpr std::uint16_t kBuild = 0x0DBB;
constexpr std::uint16_t kYear = 0x07CC;
// Must equal the number of style formats that WorkbookStream writes before the default cell
// format.
constexpr std::uint16_t kDefaultCellXf = 15;
// Palette indexes: black for borders, silver for the shading.
constexpr std::uint32_t kBlack = 8;
constexpr std::uint32_t kSilver = 22;
constexpr std::uint32_t kAutoFore = 64;
constexpr std::uint32_t kAutoBack = 65;

// Covers only the bytes 0x80 to 0x9F, indexed by byte minus 0x80; the other bytes have the same
// value in Unicode and need no table.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Wider values are built from narrower writes, low part first, so the output is little-endian
// whatever the host's byte order.
class Writer {
public:
    // Keeps the low eight bits, which lets U16 pass its whole value and then the shifted one:
    // 0x0204 comes out as 04 02.
    void U8(unsigned v) { data_.push_back(static_cast<char>(v & 0xFF)); }
    void U16(unsigned v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // The bits are copied with memcpy because reading a double through an integer pointer is
    // undefined behaviour.
    void F64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(static_cast<std::uint32_t>(bits));
        U32(static_cast<std::uint32_t>(bits >> 32));
    }
    // A string body: the high-byte flag and the characters, one byte each when all fit.
    void Chars(const std::u16string& s) {
        // One character above 0xFF widens the whole string. The character count is left to the
        // caller, since fonts and sheet names store it in one byte and cell texts in two.
        const bool wide = std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0xFF; });
        U8(wide ? 1 : 0);
        for (char16_t c : s) wide ? U16(c) : U8(c);
    }
    std::string& Data() { return data_; }

private:
    std::string data_;
};

// The body is written as one piece, so it has to stay within kMaxRecordData; FitText sees to this
// for cell texts.
void Record(std::string& out, std::uint16_t id, const std::string& body) {
    Writer w;
    w.U16(id);
    w.U16(static_cast<unsigned>(body.size()));
    out += w.Data();
    out += body;
}

std::string Bof(std::uint16_t type) {
    Writer w;
    w.U16(0x0600);
    w.U16(type);
    w.U16(kBuild);
    w.U16(kYear);
    w.U32(0);
    w.U32(6);
    return w.Data();
}

// The characters that fit in a record after `overhead` bytes.
std::u16string FitText(std::u16string text, std::size_t overhead) {
    // Must be the same test as in Writer::Chars, or the room would be worked out for the wrong
    // character width. If the cut drops the only wide character, Chars writes single bytes and the
    // record is merely shorter.
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
    const std::size_t room = (kMaxRecordData - overhead) / (wide ? 2 : 1);
    if (text.size() > room) text.resize(room);
    return text;
}

// The part of a style that its font record depends on. Styles that differ only in borders or
// shading give equal keys and share one font.
struct FontKey {
    std::string name;
    int height;
    bool bold, italic, underline;
    bool operator<(const FontKey& o) const {
        return std::tie(name, height, bold, italic, underline) <
               std::tie(o.name, o.height, o.bold, o.italic, o.underline);
    }
};

std::string FontRecord(const FontKey& f) {
    Writer w;
    w.U16(static_cast<unsigned>(f.height));
    w.U16(f.italic ? 0x0002 : 0);
    w.U16(0x7FFF);
    w.U16(f.bold ? 700 : 400);
    w.U16(0);
    w.U8(f.underline ? 1 : 0);
    w.U8(0);
    w.U8(0);
    w.U8(0);
    std::u16string name = Cp1252ToUtf16(f.name);
    // The length is stored in one byte, so a longer name is cut before the count could wrap
    // around.
    if (name.size() > 255) name.resize(255);
    w.U8(static_cast<unsigned>(name.size()));
    w.Chars(name);
    return w.Data();
}

// Serves three kinds of format: a style format, the default cell format (no style, null cell) and
// a cell's own format. Borders and shading are read only for the last.
std::string XfRecord(std::uint16_t font, bool style, const CellStyle* cell) {
    Writer w;
    w.U16(font);
    w.U16(0);
    w.U16(style ? 0xFFF5 : 0x0001);
    w.U8(0x20);
    w.U8(0);
    w.U8(0);
    w.U8(style ? 0xF4 : (cell != nullptr ? 0xF8 : 0x00));
    std::uint32_t lines = 0;
    std::uint32_t colours = 0;
    // Pattern colour in the low seven bits, background in the next seven: 64 | 65 << 7 = 8384 for
    // an unshaded cell.
    std::uint32_t pattern = kAutoFore | (kAutoBack << 7);
    if (cell != nullptr) {
        // A side's line style and colour are set together. Left and right colours share this word
        // with the styles, so both sides give 0x04080011; the top and bottom colours go into the
        // second word.
        if (cell->borderLeft) lines |= 0x1 | (kBlack << 16);
        if (cell->borderRight) lines |= 0x10 | (kBlack << 23);
        if (cell->borderTop) {
            lines |= 0x100;
            colours |= kBlack;
        }
        if (cell->borderBottom) {
            lines |= 0x1000;
            colours |= kBlack << 7;
        }
        if (cell->shaded) {
            colours |= 1u << 26;  // solid fill
            // In a solid fill the visible colour is the pattern colour, so silver goes into the
            // low field and not into the background.
            pattern = kSilver | (kAutoBack << 7);
        }
    }
    w.U32(lines);
    w.U32(colours);
    w.U16(pattern);
    return w.Data();
}

}  // namespace

// Orders the keys of styleIndex_, so every field must take part: two styles that differ only in a
// field left out would share one format.
bool CellStyle::operator<(const CellStyle& o) const {
    return std::tie(fontName, heightTwips, bold, italic, underline, borderLeft, borderRight,
                    borderTop, borderBottom, shaded) <
           std::tie(o.fontName, o.heightTwips, o.bold, o.italic, o.underline, o.borderLeft,
                    o.borderRight, o.borderTop, o.borderBottom, o.shaded);
}

// Returns at least one part, because the loop still runs when start equals the size. "A,8," gives
// "A", "8" and an empty third part, which ParseCellStyle ignores.
static std::vector<std::string> SplitCommas(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        std::string part(text.substr(start, comma - start));
        while (!part.empty() && part.front() == ' ') part.erase(part.begin());
        while (!part.empty() && part.back() == ' ') part.pop_back();
        parts.push_back(part);
        start = comma + 1;
    }
    return parts;
}

// Folds only A to Z, so the result does not depend on the locale. The sizes are compared first
// because std::equal is given no end for b.
static bool SameAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return low(x) == low(y);
           });
}

// Unknown words and unusable sizes are passed over and leave the defaults of CellStyle in place.
CellStyle ParseCellStyle(std::string_view borders, std::string_view font) {
    CellStyle style;
    for (const std::string& token : SplitCommas(borders)) {
        if (SameAscii(token, "BorderLeft"))
            style.borderLeft = true;
        else if (SameAscii(token, "BorderRight"))
            style.borderRight = true;
        else if (SameAscii(token, "BorderTop"))
            style.borderTop = true;
        else if (SameAscii(token, "BorderBottom"))
            style.borderBottom = true;
        else if (SameAscii(token, "Shaded"))
            style.shaded = true;
    }
    const std::vector<std::string> parts = SplitCommas(font);
    if (!parts.empty() && !parts[0].empty()) style.fontName = parts[0];
    if (parts.size() > 1 && !parts[1].empty()) {
        char* end = nullptr;
        const double points = std::strtod(parts[1].c_str(), &end);
        // The end pointer tells a text without a number from one that has it, and the comparisons
        // also reject NaN. A size of 8 becomes 160 twips, and the limit of 409 gives 8180, well
        // within the 16-bit field.
        if (end != parts[1].c_str() && points > 0 && points <= 409) {
            style.heightTwips = static_cast<int>(std::lround(points * 20));
        }
    }
    // Starts after the name and the size, so a font whose name is "Bold" does not make the text
    // bold.
    for (std::size_t i = 2; i < parts.size(); ++i) {
        if (SameAscii(parts[i], "Bold"))
            style.bold = true;
        else if (SameAscii(parts[i], "Italic"))
            style.italic = true;
        else if (SameAscii(parts[i], "Underline"))
            style.underline = true;
    }
    return style;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and miss the range test
        // below.
        const auto b = static_cast<unsigned char>(ch);
        out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t{b});
    }
    return out;
}

// Gives equal styles one index and adds a new style at its first use. The index is taken before
// push_back, so the first style gets 16 and the second 17. A style stays listed even when the cell
// that brought it is replaced.
std::uint16_t Workbook::XfFor(const CellStyle& style) {
    auto found = styleIndex_.find(style);
    if (found != styleIndex_.end()) return found->second;
    const auto xf = static_cast<std::uint16_t>(kFirstXf + styles_.size());
    styles_.push_back(style);
    styleIndex_.emplace(style, xf);
    return xf;
}

bool Workbook::AddText(int row, int column, const CellStyle& style, std::string_view cp1252) {
    // Has to come before operator[], which would create the cell.
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) return false;
    Cell& cell = cells_[{row, column}];
    // The place may already hold a number, so every field is set again. The text is kept whole
    // here; conversion and cutting wait until the stream is written.
    cell.isText = true;
    cell.xf = XfFor(style);
    cell.text.assign(cp1252);
    cell.number = 0;
    return true;
}

bool Workbook::AddNumber(int row, int column, const CellStyle& style, double value) {
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) return false;
    if (!std::isfinite(value)) return false;  // the format has no such numbers
    Cell& cell = cells_[{row, column}];
    cell.isText = false;
    cell.xf = XfFor(style);
    cell.text.clear();
    cell.number = value;
    return true;
}

// The limit of 255 keeps the stored width, 255 * 256 = 65280, within 16 bits. A later call for the
// same column replaces the earlier width.
bool Workbook::SetColumnWidth(int column, int characters) {
    if (column < 0 || column >= kMaxColumns || characters < 0 || characters > 255) return false;
    columnWidths_[column] = characters;
    return true;
}

std::string Workbook::WorkbookStream() const {
    // Fonts: the default font four times, then one per distinct look of the cells.
    const CellStyle defaults;
    const FontKey defaultFont{defaults.fontName, defaults.heightTwips, false, false, false};
    std::map<FontKey, std::uint16_t> fontIndex;
    std::vector<FontKey> fonts;
    std::vector<std::uint16_t> xfFont;
    for (const CellStyle& s : styles_) {
        FontKey key{s.fontName, s.heightTwips, s.bold, s.italic, s.underline};
        // The index offered counts only if the font is new. A known font keeps its old index and
        // fonts does not grow, so the indexes stay consecutive.
        auto [it, added] =
            fontIndex.emplace(key, static_cast<std::uint16_t>(kFirstFont + fonts.size()));
        if (added) fonts.push_back(key);
        // Runs parallel to styles_: entry i is the font of style i.
        xfFont.push_back(it->second);
    }

    std::string globals;
    Record(globals, 0x0809, Bof(0x0005));
    {
        Writer w;
        w.U16(1200);
        Record(globals, 0x0042, w.Data());
    }
    {
        Writer w;
        for (unsigned v : {0x01E0u, 0x005Au, 0x3FCFu, 0x2A4Eu, 0x0038u, 0u, 0u, 1u, 0x0258u})
            w.U16(v);
        Record(globals, 0x003D, w.Data());
    }
    for (int i = 0; i < 4; ++i) Record(globals, 0x0031, FontRecord(defaultFont));
    for (const FontKey& f : fonts) Record(globals, 0x0031, FontRecord(f));
    Record(globals, 0x00E0, XfRecord(0, true, nullptr));
    for (int i = 1; i < 15; ++i) Record(globals, 0x00E0, XfRecord(0, true, nullptr));
    // Lands at index 15, so the cells' own formats that follow begin at kFirstXf.
    Record(globals, 0x00E0, XfRecord(0, false, nullptr));
    for (std::size_t i = 0; i < styles_.size(); ++i) {
        Record(globals, 0x00E0, XfRecord(xfFont[i], false, &styles_[i]));
    }
    {
        Writer w;
        w.U16(0x8000);
        w.U8(0);
        w.U8(0xFF);
        Record(globals, 0x0293, w.Data());
    }
    const std::u16string sheetName = u"Foglio1";
    // BOUNDSHEET's size is known before the sheet's offset is: 4 + 8 + name.
    const std::size_t boundSheetSize = 4 + 8 + sheetName.size();
    // Counts the two records still to come before the sheet: 4 + 8 + 7 = 19 bytes for BOUNDSHEET
    // and 4 for EOF. The name is taken at one byte per character, so a sheet name with a character
    // above 0xFF would make the offset wrong.
    const std::size_t sheetOffset = globals.size() + boundSheetSize + 4;  // + EOF
    {
        Writer w;
        w.U32(static_cast<std::uint32_t>(sheetOffset));
        w.U8(0);
        w.U8(0);
        w.U8(static_cast<unsigned>(sheetName.size()));
        w.Chars(sheetName);
        Record(globals, 0x0085, w.Data());
    }
    Record(globals, 0x000A, {});

    std::string sheet;
    Record(sheet, 0x0809, Bof(0x0010));
    for (const auto& [column, width] : columnWidths_) {
        Writer w;
        w.U16(static_cast<unsigned>(column));
        w.U16(static_cast<unsigned>(column));
        w.U16(static_cast<unsigned>(width * 256));
        w.U16(kDefaultCellXf);
        w.U16(0);
        w.U16(0);
        Record(sheet, 0x007D, w.Data());
    }
    {
        Writer w;
        // An empty map has no first or last key to read.
        if (cells_.empty()) {
            w.U32(0);
            w.U32(0);
            w.U16(0);
            w.U16(0);
        } else {
            // The map is sorted by row first, so its end keys give the rows but the columns must
            // be searched. Cells (2,3) and (5,1) give rows 2 to 6 and columns 1 to 4, the upper
            // bounds being exclusive.
            int firstColumn = kMaxColumns, lastColumn = 0;
            for (const auto& entry : cells_) {
                firstColumn = std::min(firstColumn, entry.first.second);
                lastColumn = std::max(lastColumn, entry.first.second);
            }
            w.U32(static_cast<std::uint32_t>(cells_.begin()->first.first));
            w.U32(static_cast<std::uint32_t>(cells_.rbegin()->first.first + 1));
            w.U16(static_cast<unsigned>(firstColumn));
            w.U16(static_cast<unsigned>(lastColumn + 1));
        }
        w.U16(0);
        Record(sheet, 0x0200, w.Data());
    }
    for (const auto& [place, cell] : cells_) {
        Writer w;
        w.U16(static_cast<unsigned>(place.first));
        w.U16(static_cast<unsigned>(place.second));
        w.U16(cell.xf);
        if (cell.isText) {
            // Row, column, format and count take two bytes each and the flag one, hence 9. The cut
            // comes before the count is written, so the two agree.
            const std::u16string text = FitText(Cp1252ToUtf16(cell.text), 9);
            w.U16(static_cast<unsigned>(text.size()));
            w.Chars(text);
            Record(sheet, 0x0204, w.Data());
        } else {
            w.F64(cell.number);
            Record(sheet, 0x0203, w.Data());
        }
    }
    {
        Writer w;
        w.U16(0x06B6);
        w.U16(0);
        w.U16(0);
        w.U32(64);
        w.U16(0);
        w.U16(0);
        w.U32(0);
        Record(sheet, 0x023E, w.Data());
    }
    Record(sheet, 0x000A, {});
    // The sheet has to follow at once, as its offset was worked out from the size of the globals.
    return globals + sheet;
}

std::string Workbook::FileBytes() const {
    return CompoundFileWithStream("Workbook", WorkbookStream());
}

}  // namespace foglix
