// The XLS export of prepared pages, written through the program's XLS writer library
// (TXlsLibrary, "Foglix.dll" in the "libs" folder), which every XLS file of the program goes
// through. Without the library the export raises the library's missing-library error before
// anything is written.
//
// Rows follow the visual rows of the pages one after the other; columns are the distinct left
// edges of the texts, and a second text in one column of a row takes the next column. Pages
// whose rows or columns do not fit one sheet are refused before anything is written: no row or
// column is ever left out.
#include <algorithm>
#include <cmath>

#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/XlsLibrary.h"
#include "platform/report/Exports.h"

namespace {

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
        int row, column;
        const TfrTextCell* cell;
    };
    std::vector<std::vector<TfrTextCell>> rows;
    std::vector<double> columns;
    std::vector<Cell> cells;
};

}  // namespace

// The cells through the writer library.
static void ExportThroughLibrary(const Grid& grid, const std::string& path,
                                 const TfrXlsExportOptions* options) {
    TXlsLibrary xls;
    bool formats = options && options->applyFormats;
    bool sameFont = options && options->sameFont;
    xls.XlsInit(path);
    for (std::size_t c = 0; c < grid.columns.size(); ++c) {
        double next = c + 1 < grid.columns.size() ? grid.columns[c + 1] : grid.columns[c] + 100;
        // About 7 design units to a character.
        xls.SetColumnWidth(static_cast<int>(c) + 1,
                           std::clamp(static_cast<int>((next - grid.columns[c]) / 7), 2, 255));
    }
    for (const auto& cell : grid.cells) {
        const TfrPrimitive& p = *cell.cell->primitive;
        std::string font = FontText(sameFont ? options->font : p.font);
        std::string borders = formats ? BorderText(p) : std::string();
        double value = 0;
        if (formats && AsNumber(cell.cell->text, value))
            xls.AddDoubleCell(cell.row + 1, cell.column + 1, borders.c_str(), font.c_str(), value);
        else
            xls.AddStringCell(cell.row + 1, cell.column + 1, borders.c_str(), font.c_str(),
                              cell.cell->text);
    }
    xls.SaveToFile(path);
    xls.XlsDeinit();
}

void ExportXls(const TfrPreparedReport& report, const std::string& path,
               const TfrXlsExportOptions* options) {
    Grid grid;
    for (const auto& page : report.pages)
        for (auto& row : TextRows(page, options)) grid.rows.push_back(std::move(row));

    // Columns: the left edges of the texts, near ones (within 4 units) taken as one.
    std::vector<double> edges;
    for (const auto& row : grid.rows)
        for (const auto& cell : row) edges.push_back(cell.x);
    std::sort(edges.begin(), edges.end());
    for (double x : edges)
        if (grid.columns.empty() || x - grid.columns.back() > 4) grid.columns.push_back(x);
    auto columnOf = [&](double x) {
        auto it = std::upper_bound(grid.columns.begin(), grid.columns.end(), x + 4);
        return static_cast<std::size_t>(
            it == grid.columns.begin() ? 0 : (it - grid.columns.begin()) - 1);
    };
    std::size_t columns = grid.columns.size();
    for (std::size_t r = 0; r < grid.rows.size(); ++r) {
        std::size_t next = 0;
        for (const auto& cell : grid.rows[r]) {
            // Two texts in one column of a row: the second goes to the next free column.
            std::size_t col = std::max(columnOf(cell.x), next);
            next = col + 1;
            columns = std::max(columns, next);
            grid.cells.push_back({static_cast<int>(r), static_cast<int>(col), &cell});
        }
    }
    TXlsLibrary::CheckSheetSize(static_cast<long long>(grid.rows.size()),
                                static_cast<long long>(columns));
    ExportThroughLibrary(grid, path, options);
}
