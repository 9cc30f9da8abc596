// The XLS export of prepared pages: a BIFF2 worksheet stream (the oldest binary Excel layout,
// a plain sequence of records, no compound container), which every spreadsheet still opens.
//
// Record layout (little-endian): type u16, length u16, then the data.
//   0x0009 BOF        version u16 = 2, kind u16 = 0x0010 (worksheet)
//   0x0042 CODEPAGE   u16 = 1252: texts are Windows-1252 bytes
//   0x0000 DIMENSIONS first row, last row + 1, first column, last column + 1 (u16 each)
//   0x0024 COLWIDTH   first column u8, last column u8, width u16 in 1/256 of a character
//   0x0004 LABEL      row u16, column u16, 3 attribute bytes (0), length u8, text bytes
//   0x0003 NUMBER     row u16, column u16, 3 attribute bytes (0), IEEE double
//   0x000A EOF        empty
// Rows follow the visual rows of the pages one after the other; columns are the distinct left
// edges of the texts. A text longer than 255 bytes is cut there (the layout's limit), and rows
// past the layout's 16384 are left out.
//
// When the program's XLS writer library ("Foglix.dll" in the "libs" folder) is there, the
// export goes through it instead and gets a BIFF8 workbook with fonts and borders; the BIFF2
// stream above is what the export writes without it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/report/Exports.h"

namespace {

class Biff {
public:
    void Record(std::uint16_t type, const std::string& data) {
        U16(out_, type);
        U16(out_, static_cast<std::uint16_t>(data.size()));
        out_ += data;
    }
    static void U16(std::string& s, std::uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    const std::string& Bytes() const { return out_; }

private:
    std::string out_;
};

// A printed amount ("1.234,50", "-3", "12,5") as a number; false for any other text.
bool AsNumber(const std::string& text, double& value) {
    std::string t = Trim(text);
    if (t.empty() || t.size() > 30) return false;
    std::string plain;
    for (char c : t) {
        if (c == FormatSettings.ThousandSeparator) continue;
        plain += c;
    }
    for (char c : plain)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' ||
              c == FormatSettings.DecimalSeparator))
            return false;
    return TryStrToFloat(plain, value);
}

// The writer library's exports, looked up by name (rows and columns from 1).
extern "C" {
using XlsInitFn = int (*)(const char* fileName);
using AddStringCellFn = int (*)(int row, int column, const char* borders, const char* font,
                                int format, const char* text);
using AddDoubleCellFn = int (*)(int row, int column, const char* borders, const char* font,
                                int format, double value);
using SetColumnWidthFn = int (*)(int column, int width);
using SaveToFileFn = int (*)(const char* fileName);
using XlsDeinitFn = int (*)();
}

std::string FontText(const TfrFont& font) {
    std::string text = font.name + "," + IntToStr(static_cast<int>(std::lround(font.size))) + ",";
    if (font.style & fsBold) text += "Bold,";
    if (font.style & fsItalic) text += "Italic,";
    if (font.style & fsUnderline) text += "Underline,";
    return text;
}

std::string BorderText(const TfrPrimitive& p) {
    std::string text;
    auto add = [&](const char* name) { text += text.empty() ? name : std::string(",") + name; };
    if (p.frame.sides & frLeft) add("BorderLeft");
    if (p.frame.sides & frRight) add("BorderRight");
    if (p.frame.sides & frTop) add("BorderTop");
    if (p.frame.sides & frBottom) add("BorderBottom");
    if (p.fillColor != frclNone && p.fillColor != frclWhite) add("Shaded");
    return text;
}

struct Grid {
    struct Cell {
        std::uint16_t row, column;
        const TfrTextCell* cell;
    };
    std::vector<std::vector<TfrTextCell>> rows;
    std::vector<double> columns;
    std::vector<Cell> cells;
};

}  // namespace

// Through the writer library; false when it is not there or lacks an export.
static bool ExportThroughLibrary(const Grid& grid, const std::string& path,
                                 const TfrXlsExportOptions* options) {
    DynamicLibrary lib = DynamicLibrary::Load("Foglix.dll");
    if (!lib.IsLoaded()) return false;
    auto init = lib.Function<XlsInitFn>("_XlsInit");
    auto text = lib.Function<AddStringCellFn>("_AddStringCell");
    auto real = lib.Function<AddDoubleCellFn>("_AddDoubleCell");
    auto width = lib.Function<SetColumnWidthFn>("_SetColumnWidth");
    auto save = lib.Function<SaveToFileFn>("_SaveToFile");
    auto deinit = lib.Function<XlsDeinitFn>("_XlsDeinit");
    if (!init || !text || !real || !width || !save || !deinit) return false;
    bool formats = options && options->applyFormats;
    bool sameFont = options && options->sameFont;
    init(path.c_str());
    for (std::size_t c = 0; c < grid.columns.size(); ++c) {
        double next = c + 1 < grid.columns.size() ? grid.columns[c + 1] : grid.columns[c] + 100;
        width(static_cast<int>(c) + 1,
              std::clamp(static_cast<int>((next - grid.columns[c]) / 7), 2, 255));
    }
    for (const auto& cell : grid.cells) {
        const TfrPrimitive& p = *cell.cell->primitive;
        std::string font = FontText(sameFont ? options->font : p.font);
        std::string borders = formats ? BorderText(p) : std::string();
        double value = 0;
        if (formats && AsNumber(cell.cell->text, value))
            real(cell.row + 1, cell.column + 1, borders.c_str(), font.c_str(), -1, value);
        else
            text(cell.row + 1, cell.column + 1, borders.c_str(), font.c_str(), 0,
                 cell.cell->text.c_str());
    }
    int saved = save(path.c_str());
    deinit();
    if (!saved) throw EFCreateError(Format("Cannot create file \"%s\". %s", {path, "XLS"}));
    return true;
}

void ExportXls(const TfrPreparedReport& report, const std::string& path,
               const TfrXlsExportOptions* options) {
    constexpr std::size_t kMaxRows = 16384;
    Grid grid;
    for (const auto& page : report.pages)
        for (auto& row : TextRows(page, options)) grid.rows.push_back(std::move(row));
    if (grid.rows.size() > kMaxRows) grid.rows.resize(kMaxRows);

    // Columns: the left edges of the texts, near ones (within 4 units) taken as one.
    std::vector<double> edges;
    for (const auto& row : grid.rows)
        for (const auto& cell : row) edges.push_back(cell.x);
    std::sort(edges.begin(), edges.end());
    for (double x : edges)
        if (grid.columns.empty() || x - grid.columns.back() > 4) grid.columns.push_back(x);
    if (grid.columns.size() > 255) grid.columns.resize(255);
    auto columnOf = [&](double x) {
        auto it = std::upper_bound(grid.columns.begin(), grid.columns.end(), x + 4);
        return static_cast<std::uint16_t>(
            it == grid.columns.begin() ? 0 : (it - grid.columns.begin()) - 1);
    };
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        std::uint16_t lastColumn = 0xFFFF;
        for (const auto& cell : grid.rows[r]) {
            std::uint16_t col = columnOf(cell.x);
            // Two texts in one column of a row: the second goes to the next free column.
            if (lastColumn != 0xFFFF && col <= lastColumn)
                col = static_cast<std::uint16_t>(lastColumn + 1);
            if (col > 255) break;
            lastColumn = col;
            grid.cells.push_back({static_cast<std::uint16_t>(r), col, &cell});
        }
    }
    if (ExportThroughLibrary(grid, path, options)) return;

    Biff biff;
    std::string data;
    Biff::U16(data, 2);
    Biff::U16(data, 0x0010);
    biff.Record(0x0009, data);
    data.clear();
    Biff::U16(data, 1252);
    biff.Record(0x0042, data);
    data.clear();
    Biff::U16(data, 0);
    Biff::U16(data, static_cast<std::uint16_t>(grid.rows.size()));
    Biff::U16(data, 0);
    Biff::U16(data, static_cast<std::uint16_t>(grid.columns.size()));
    biff.Record(0x0000, data);
    for (std::size_t c = 0; c < grid.columns.size(); ++c) {
        double next = c + 1 < grid.columns.size() ? grid.columns[c + 1] : grid.columns[c] + 100;
        // About 7 design units to a character.
        auto width = static_cast<std::uint16_t>(
            std::clamp((next - grid.columns[c]) / 7 * 256, 512.0, 65535.0));
        data.clear();
        data += static_cast<char>(c);
        data += static_cast<char>(c);
        Biff::U16(data, width);
        biff.Record(0x0024, data);
    }
    bool numbers = options && options->applyFormats;
    for (const auto& cell : grid.cells) {
        data.clear();
        Biff::U16(data, cell.row);
        Biff::U16(data, cell.column);
        data.append(3, '\0');
        double value = 0;
        if (numbers && AsNumber(cell.cell->text, value)) {
            char raw[8];
            std::memcpy(raw, &value, 8);
            data.append(raw, 8);
            biff.Record(0x0003, data);
        } else {
            std::string text = cell.cell->text.substr(0, 255);
            for (char& ch : text)
                if (ch == '\n') ch = ' ';
            data += static_cast<char>(text.size());
            data += text;
            biff.Record(0x0004, data);
        }
    }
    biff.Record(0x000A, {});
    WriteFileAtomically(path, biff.Bytes());
}
