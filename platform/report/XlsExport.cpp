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
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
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

}  // namespace

void ExportXls(const TfrPreparedReport& report, const std::string& path,
               const TfrXlsExportOptions* options) {
    constexpr std::size_t kMaxRows = 16384;
    std::vector<std::vector<TfrTextCell>> rows;
    for (const auto& page : report.pages)
        for (auto& row : TextRows(page, options)) rows.push_back(std::move(row));
    if (rows.size() > kMaxRows) rows.resize(kMaxRows);

    // Columns: the left edges of the texts, near ones (within 4 units) taken as one.
    std::vector<double> edges;
    for (const auto& row : rows)
        for (const auto& cell : row) edges.push_back(cell.x);
    std::sort(edges.begin(), edges.end());
    std::vector<double> columns;
    for (double x : edges)
        if (columns.empty() || x - columns.back() > 4) columns.push_back(x);
    if (columns.size() > 255) columns.resize(255);
    auto columnOf = [&](double x) {
        auto it = std::upper_bound(columns.begin(), columns.end(), x + 4);
        return static_cast<std::uint16_t>(it == columns.begin() ? 0 : (it - columns.begin()) - 1);
    };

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
    Biff::U16(data, static_cast<std::uint16_t>(rows.size()));
    Biff::U16(data, 0);
    Biff::U16(data, static_cast<std::uint16_t>(columns.size()));
    biff.Record(0x0000, data);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        double next = c + 1 < columns.size() ? columns[c + 1] : columns[c] + 100;
        // About 7 design units to a character.
        auto width =
            static_cast<std::uint16_t>(std::clamp((next - columns[c]) / 7 * 256, 512.0, 65535.0));
        data.clear();
        data += static_cast<char>(c);
        data += static_cast<char>(c);
        Biff::U16(data, width);
        biff.Record(0x0024, data);
    }
    bool numbers = options && options->applyFormats;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::uint16_t lastColumn = 0xFFFF;
        for (const auto& cell : rows[r]) {
            std::uint16_t col = columnOf(cell.x);
            // Two texts in one column of a row: the second goes to the next free column.
            if (lastColumn != 0xFFFF && col <= lastColumn)
                col = static_cast<std::uint16_t>(lastColumn + 1);
            if (col > 255) break;
            lastColumn = col;
            data.clear();
            Biff::U16(data, static_cast<std::uint16_t>(r));
            Biff::U16(data, col);
            data.append(3, '\0');
            double value = 0;
            if (numbers && AsNumber(cell.text, value)) {
                char raw[8];
                std::memcpy(raw, &value, 8);
                data.append(raw, 8);
                biff.Record(0x0003, data);
            } else {
                std::string text = cell.text.substr(0, 255);
                for (char& ch : text)
                    if (ch == '\n') ch = ' ';
                data += static_cast<char>(text.size());
                data += text;
                biff.Record(0x0004, data);
            }
        }
    }
    biff.Record(0x000A, {});
    WriteFileAtomically(path, biff.Bytes());
}
