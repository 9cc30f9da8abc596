// A small reader of the files the XLS library writes, for the tests: it walks the compound
// document by its FAT (DIFAT sectors included), takes the "Workbook" stream, and reads the
// BIFF8 records back into fonts, cell formats and cells. Anything it does not understand or
// that breaks the format's rules (a chain that runs off the file, a record over 8224 bytes, a
// sheet offset that does not point at a BOF) is thrown as std::runtime_error, so a test fails
// with the reason.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace xlsread {

struct Font {
    std::u16string name;
    int heightTwips = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

struct Format {
    int font = 0;
    bool isStyle = false;
    // Line styles of the left, right, top and bottom borders (0 none, 1 thin).
    int left = 0, right = 0, top = 0, bottom = 0;
    int fillPattern = 0;  // 1 solid
    int fillColour = 0;   // palette index
};

struct Cell {
    bool isText = false;
    std::u16string text;
    double number = 0;
    int xf = 0;
};

struct Record {
    std::uint16_t id;
    std::string body;
};

struct Workbook {
    std::vector<Record> records;  // every record of the stream up to the sheet's EOF
    std::map<int, Font> fonts;    // by BIFF font index (there is no index 4)
    std::vector<Format> formats;
    std::u16string sheetName;
    std::uint32_t firstRow = 0, lastRowPlusOne = 0;
    int firstColumn = 0, lastColumnPlusOne = 0;
    std::map<int, int> columnWidths;            // column -> width in 1/256 character
    std::map<std::pair<int, int>, Cell> cells;  // (row, column) from 0
};

// The named stream of a compound document.
std::string ReadStream(const std::string& file, const std::u16string& name);
// The whole workbook of an .xls file.
Workbook ReadWorkbook(const std::string& file);
// The workbook of a bare BIFF8 stream.
Workbook ParseWorkbookStream(const std::string& stream);

}  // namespace xlsread
