// One-sheet workbook written as a BIFF8 "Workbook" stream (the .xls of spreadsheet programs
// since 1997) inside a compound-document container (CompoundFile.h). BIFF8 is the first
// version whose cell formats carry per-side borders, fill patterns and bold fonts the way every
// reader shows them, which the program's header row needs.
//
// Cells are kept in a sorted map, so rows and columns come out in order whatever the order of
// the calls, and a second value at the same place replaces the first. Texts arrive in
// Windows-1252 and are stored as UTF-16 (one byte per character when every character is in
// Latin-1, as the format allows).
//
// Records (all little-endian; each record is id u16, size u16, then `size` bytes):
//
//   globals   BOF(0x0809)       vers u16 = 0x0600, dt u16 = 0x0005, build u16, year u16,
//                               history u32 = 0, lowest version u32 = 6           (16 bytes)
//             CODEPAGE(0x0042)  u16 = 1200 (texts are UTF-16)
//             WINDOW1(0x003D)   x, y, width, height, flags 0x0038, active tab 0, first tab 0,
//                               selected tabs 1, tab ratio 600                     (18 bytes)
//             FONT(0x0031) x 4  the default font (fonts 0-3; index 4 does not exist in BIFF)
//             FONT x n          the cells' fonts, indexes 5, 6, ...:
//                               height u16 (twips), flags u16 (0x0002 italic), colour u16 =
//                               0x7FFF, weight u16 (400/700), escapement u16 = 0, underline u8
//                               (0/1), family u8 = 0, charset u8 = 0, reserved u8 = 0,
//                               name: cch u8, high-byte flag u8, characters
//             XF(0x00E0) x 16   the 15 style formats and the default cell format 15
//             XF x n            the cells' formats, indexes 16, 17, ... (20 bytes each):
//                               font u16, number format u16 = 0 (General), type u16 = 0x0001,
//                               align u8 = 0x20, rotation u8, indent u8, used u8 = 0xF8,
//                               borders u32 (left bits 0-3, right 4-7, top 8-11, bottom 12-15
//                               line styles, 1 = thin; left colour bits 16-22, right 23-29),
//                               u32 (top colour bits 0-6, bottom 7-13, fill pattern 26-31),
//                               u16 (pattern colour bits 0-6, background bits 7-13)
//             STYLE(0x0293)     0x8000 (built-in, XF 0), 0 (Normal), 0xFF
//             BOUNDSHEET(0x0085) stream offset of the sheet's BOF u32, visible u8 = 0,
//                               worksheet u8 = 0, name: cch u8, high-byte flag u8, characters
//             EOF(0x000A)
//   sheet     BOF               as above with dt = 0x0010
//             COLINFO(0x007D) x n  first col u16, last col u16, width u16 (1/256 of a
//                               character), XF u16 = 15, options u16 = 0, reserved u16 = 0
//             DIMENSIONS(0x0200) first row u32, last row + 1 u32, first col u16,
//                               last col + 1 u16, reserved u16 (all 0 for an empty sheet)
//             LABEL(0x0204)     row u16, col u16, XF u16, cch u16, high-byte flag u8, chars
//             NUMBER(0x0203)    row u16, col u16, XF u16, IEEE double
//             WINDOW2(0x023E)   flags 0x06B6, top row 0, left col 0, grid colour u32 = 64,
//                               zoom u16 0, zoom u16 0, reserved u32 0             (18 bytes)
//             EOF
//
// Limits of the format: 65536 rows, 256 columns (a cell outside is refused); a record holds at
// most 8224 bytes, so a text cell keeps its first 8215 characters (4107 when it needs
// two-byte characters).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foglix {

// How a cell looks, parsed from the border and font texts of the exports.
struct CellStyle {
    std::string fontName = "Arial";  // Windows-1252
    int heightTwips = 200;           // points x 20
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool borderLeft = false;
    bool borderRight = false;
    bool borderTop = false;
    bool borderBottom = false;
    // A grey fill behind the text.
    bool shaded = false;

    bool operator<(const CellStyle& o) const;
    bool operator==(const CellStyle& o) const = default;
};

// "BorderLeft,BorderRight,BorderTop,BorderBottom,Shaded" (any subset, any order, any case) and
// "Name,size,Bold,Italic,Underline," (size in points; an empty text keeps the default font).
CellStyle ParseCellStyle(std::string_view borders, std::string_view font);

// Windows-1252 to UTF-16 code units (the undefined bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to
// the control characters of the same value, as the system conversion does).
std::u16string Cp1252ToUtf16(std::string_view text);

class Workbook {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    // The format indexes of the cells' fonts and formats start after the built-in ones.
    static constexpr int kFirstFont = 5;
    static constexpr int kFirstXf = 16;

    // Rows and columns from 0. False (and nothing stored) for a cell outside the sheet or a
    // number that is not finite.
    bool AddText(int row, int column, const CellStyle& style, std::string_view cp1252);
    bool AddNumber(int row, int column, const CellStyle& style, double value);
    // Width in characters (0-255) of one column from 0.
    bool SetColumnWidth(int column, int characters);

    int CellCount() const { return static_cast<int>(cells_.size()); }

    // The BIFF8 "Workbook" stream.
    std::string WorkbookStream() const;
    // The whole .xls file: the stream inside a compound document.
    std::string FileBytes() const;

private:
    struct Cell {
        bool isText = false;
        std::uint16_t xf = 0;
        double number = 0;
        std::string text;
    };
    std::uint16_t XfFor(const CellStyle& style);

    // Row-major order of the keys keeps the cell records sorted.
    std::map<std::pair<int, int>, Cell> cells_;
    std::map<int, int> columnWidths_;
    // Distinct styles in first-use order; a style's XF index is kFirstXf + its position.
    std::vector<CellStyle> styles_;
    std::map<CellStyle, std::uint16_t> styleIndex_;
};

}  // namespace foglix
