/*
 * Checks the spreadsheet writer from the inside out. The first tests compare its workbook stream
 * and the compound file around it byte by byte; later ones parse the output again with xlsread and
 * look at cells, fonts and formats. The last group loads the built library by name and drives it
 * through its C functions: init, then cells and widths, then save. Workbook counts rows and
 * columns from 0, while the exported functions count from 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "libs/foglix/CompoundFile.h"
#include "libs/foglix/XlsWorkbook.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/dynlib/FoglixExports.h"
#include "tests/libs/foglix/XlsReader.h"
#include "tests/testkit/TempDir.h"

namespace {

using foglix::CellStyle;
using foglix::ParseCellStyle;

constexpr const char* kHeadBorders = "BorderLeft,BorderRight,BorderTop,BorderBottom,Shaded";
constexpr const char* kCellBorders = "BorderLeft,BorderRight,BorderTop,BorderBottom";

std::string Hex(std::string_view bytes) {
    std::ostringstream out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        static const char* digits = "0123456789ABCDEF";
        // The cast keeps bytes from 0x80 up from turning into negative indexes where char is
        // signed.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (i > 0) out << ' ';
        out << digits[b >> 4] << digits[b & 15];
    }
    return out.str();
}

// "0809" + "00 06 ..." -> the record with its header, as spaced hex.
std::string RecordHex(const char* id, const std::string& body) {
    // A body of n bytes takes 3n - 1 characters as spaced hex, so "B0 04" with its 5 characters
    // gives 2.
    const std::size_t size = body.empty() ? 0 : (body.size() + 1) / 3;
    char header[16];
    // Identifier and length are both written low byte first: "0042" with a body of two bytes
    // starts with 42 00 02 00.
    std::snprintf(header, sizeof header, "%c%c %c%c %02X %02X", id[2], id[3], id[0], id[1],
                  static_cast<unsigned>(size & 0xFF), static_cast<unsigned>(size >> 8));
    return body.empty() ? std::string(header) : std::string(header) + " " + body;
}

TEST(XlsWorkbook, TinySheetHasTheExactRecords) {
    foglix::Workbook book;
    book.AddText(0, 0, ParseCellStyle(kHeadBorders, "MS Sans Serif,8,Bold,"), "Nome");
    book.AddNumber(1, 0, ParseCellStyle(kCellBorders, "MS Sans Serif,8,"), 1.5);
    // The literal is split because \x801 would be read as one escape. Byte 0x80 is the euro sign
    // in Windows-1252. This cell has the same style as the number before it, and both are expected
    // to share XF 17.
    book.AddText(1, 1, ParseCellStyle(kCellBorders, "MS Sans Serif,8,"),
                 "\x80"
                 "1");
    book.SetColumnWidth(0, 20);

    // C8 00 is 200 twips, or 10 points, and 90 01 is the normal weight 400. The fonts used by the
    // cells have A0 00, which is 8 * 20 = 160 twips, and the bold one has weight BC 02 = 700.
    const std::string arial = "C8 00 00 00 FF 7F 90 01 00 00 00 00 00 00 05 00 41 72 69 61 6C";
    const std::string sans = "4D 53 20 53 61 6E 73 20 53 65 72 69 66";
    const std::string styleXf = "00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20";
    // BIFF skips font index 4, so the record after the four Arial ones is font 5. That is why XF
    // 16 below starts with 05 00.
    std::vector<std::string> expected = {
        RecordHex("0809", "00 06 05 00 BB 0D CC 07 00 00 00 00 06 00 00 00"),
        RecordHex("0042", "B0 04"),
        RecordHex("003D", "E0 01 5A 00 CF 3F 4E 2A 38 00 00 00 00 00 01 00 58 02"),
        RecordHex("0031", arial),
        RecordHex("0031", arial),
        RecordHex("0031", arial),
        RecordHex("0031", arial),
        // font 5: the heading's bold font; font 6: the data font
        RecordHex("0031", "A0 00 00 00 FF 7F BC 02 00 00 00 00 00 00 0D 00 " + sans),
        RecordHex("0031", "A0 00 00 00 FF 7F 90 01 00 00 00 00 00 00 0D 00 " + sans),
    };
    // Fifteen style formats and one default cell format take the indexes 0 to 15, which makes 16
    // the first one free for a cell's own style.
    for (int i = 0; i < 15; ++i) expected.push_back(RecordHex("00E0", styleXf));
    expected.push_back(
        RecordHex("00E0", "00 00 00 00 01 00 20 00 00 00 00 00 00 00 00 00 00 00 C0 20"));
    // XF 16: four thin black borders, solid silver fill; XF 17: the borders only
    expected.push_back(
        RecordHex("00E0", "05 00 00 00 01 00 20 00 00 F8 11 11 08 04 08 04 00 04 96 20"));
    expected.push_back(
        RecordHex("00E0", "06 00 00 00 01 00 20 00 00 F8 11 11 08 04 08 04 00 00 C0 20"));
    expected.push_back(RecordHex("0293", "00 80 00 FF"));
    // the sheet starts at byte 677 = 0x2A5
    expected.push_back(RecordHex("0085", "A5 02 00 00 00 00 07 00 46 6F 67 6C 69 6F 31"));
    // The records before this one take 673 bytes, and its bare header of four bytes brings the
    // start of the sheet to 677. Any change in the size of an earlier record, such as a longer
    // font name, moves that offset too.
    expected.push_back(RecordHex("000A", ""));
    expected.push_back(RecordHex("0809", "00 06 10 00 BB 0D CC 07 00 00 00 00 06 00 00 00"));
    // Widths are stored in 1/256 of a character: 20 * 256 = 5120 = 0x1400, written as 00 14. The
    // 0F 00 after it is the default cell format 15.
    expected.push_back(RecordHex("007D", "00 00 00 00 00 14 0F 00 00 00 00 00"));
    // The ends of the range are one past the last used row and column, so cells up to (1, 1) give
    // 2 and 2.
    expected.push_back(RecordHex("0200", "00 00 00 00 02 00 00 00 00 00 02 00 00 00"));
    expected.push_back(RecordHex("0204", "00 00 00 00 10 00 04 00 00 4E 6F 6D 65"));
    // The last eight bytes are the double 1.5, 0x3FF8000000000000, low byte first.
    expected.push_back(RecordHex("0203", "01 00 00 00 11 00 00 00 00 00 00 00 F8 3F"));
    // the euro sign needs two-byte characters
    expected.push_back(RecordHex("0204", "01 00 01 00 11 00 02 00 01 AC 20 31 00"));
    expected.push_back(RecordHex("023E", "B6 06 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00"));
    expected.push_back(RecordHex("000A", ""));

    std::string all;
    for (const std::string& r : expected) all += (all.empty() ? "" : " ") + r;
    EXPECT_EQ(Hex(book.WorkbookStream()), all);
}

TEST(CompoundFile, SmallStreamIsPaddedIntoOrdinarySectors) {
    const std::string stream = "\x09\x08\x10\x00 a short stream";
    const std::string file = foglix::CompoundFileWithStream("Workbook", stream);
    // header + 8 stream sectors + directory + FAT
    ASSERT_EQ(file.size(), 512u + 10u * 512u);
    // Read low byte first, the header gives sectors of 2^9 = 512 bytes, one FAT sector, the
    // directory at sector 8 and a limit of 0x1000 = 4096 bytes. Shorter streams would belong in
    // the mini stream, and padding to 4096 avoids that, so the mini FAT is empty.
    EXPECT_EQ(Hex(file.substr(0, 76)),
              "D0 CF 11 E0 A1 B1 1A E1 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "3E 00 03 00 FE FF 09 00 06 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 "
              "08 00 00 00 00 00 00 00 00 10 00 00 FE FF FF FF 00 00 00 00 FE FF FF FF "
              "00 00 00 00");
    // The list of FAT sectors starts at byte 76. It names sector 9, after the stream in 0 to 7 and
    // the directory in 8, and its next entry is free.
    EXPECT_EQ(Hex(file.substr(76, 8)), "09 00 00 00 FF FF FF FF");
    // FAT: the stream's chain 0..7, the directory's end, the FAT sector itself, then free
    const std::string fat = file.substr(512 + 9 * 512, 48);
    // Entry n names the sector that follows sector n, and the 48 bytes compared are entries 0 to
    // 11. FE FF FF FF ends a chain and FD FF FF FF marks a FAT sector.
    EXPECT_EQ(Hex(fat),
              "01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00 "
              "07 00 00 00 FE FF FF FF FE FF FF FF FD FF FF FF FF FF FF FF FF FF FF FF");
    // Directory entry 1: "Workbook", a stream of 4096 bytes starting at sector 0
    const std::string entry = file.substr(512 + 8 * 512 + 128, 128);
    EXPECT_EQ(Hex(entry.substr(0, 18)), "57 00 6F 00 72 00 6B 00 62 00 6F 00 6F 00 6B 00 00 00");
    // The name length counts bytes with the terminator: 8 * 2 + 2 = 18 = 0x12. After the type and
    // colour bytes come the two siblings and the child, all absent.
    EXPECT_EQ(Hex(entry.substr(64, 16)), "12 00 02 01 FF FF FF FF FF FF FF FF FF FF FF FF");
    EXPECT_EQ(Hex(entry.substr(116, 12)), "00 00 00 00 00 10 00 00 00 00 00 00");

    const std::string back = xlsread::ReadStream(file, u"Workbook");
    ASSERT_EQ(back.size(), 4096u);
    EXPECT_EQ(back.substr(0, stream.size()), stream);
    // The padding counts as part of the stream's size, so a reader gets it back, and it must be
    // zeros throughout.
    EXPECT_EQ(back.find_first_not_of('\0', stream.size()), std::string::npos);
}

TEST(CompoundFile, LargeStreamNeedsDifatSectorsAndReadsBack) {
    // More than 109 FAT sectors: 109 * 128 sectors of 512 bytes is about 7 MB.
    std::string stream(8u << 20, '\0');
    // The step of 4093 shares no factor with 512, so the marks fall at shifting offsets within
    // their sectors and a marked sector read from the wrong place shows up.
    for (std::size_t i = 0; i < stream.size(); i += 4093) stream[i] = static_cast<char>(i / 4093);
    const std::string file = foglix::CompoundFileWithStream("Workbook", stream);
    std::uint32_t difatSectors;
    std::memcpy(&difatSectors, file.data() + 72, 4);
    // The stream fills 16384 sectors, which alone need 16384 / 128 = 128 FAT sectors. The header
    // has room for 109, and a single DIFAT sector lists up to 127 more.
    EXPECT_EQ(difatSectors, 1u);
    EXPECT_EQ(xlsread::ReadStream(file, u"Workbook"), stream);
}

struct StyleCase {
    const char* label;
    const char* borders;
    const char* font;
    CellStyle expected;
};

CellStyle Style(std::string name, int twips, bool bold, bool italic, bool underline, bool frame,
                bool shaded) {
    CellStyle s;
    s.fontName = std::move(name);
    s.heightTwips = twips;
    s.bold = bold;
    s.italic = italic;
    s.underline = underline;
    // One flag sets all four sides, so a case with a single border has to set its field by hand.
    s.borderLeft = s.borderRight = s.borderTop = s.borderBottom = frame;
    s.shaded = shaded;
    return s;
}

class StyleTexts : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleTexts, Parse) {
    const StyleCase& c = GetParam();
    EXPECT_EQ(ParseCellStyle(c.borders, c.font), c.expected);
}

// Font sizes are turned into twips, 12 * 20 = 240. An empty font text gives Arial at 200 twips,
// and a size that is not a number falls back to 200 while the font name is kept. Border words
// match in any case, as bordertop shows, and unknown words are ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyleTexts,
    ::testing::Values(StyleCase{"Heading", kHeadBorders, "MS Sans Serif,8,Bold,",
                                Style("MS Sans Serif", 160, true, false, false, true, true)},
                      StyleCase{"Data", kCellBorders, "MS Sans Serif,8,",
                                Style("MS Sans Serif", 160, false, false, false, true, false)},
                      StyleCase{"AllFontStyles", "", "Tahoma,12,Bold,Italic,Underline,",
                                Style("Tahoma", 240, true, true, true, false, false)},
                      StyleCase{"Empty", "", "",
                                Style("Arial", 200, false, false, false, false, false)},
                      StyleCase{"BadSize", "bordertop,UNKNOWN", "Verdana,big,",
                                [] {
                                    CellStyle s =
                                        Style("Verdana", 200, false, false, false, false, false);
                                    s.borderTop = true;
                                    return s;
                                }()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(XlsWorkbook, Cp1252TextBecomesUnicode) {
    // Bytes 0x80 to 0x9F need a lookup, as 0x80 becomes U+20AC, while 0xE0 and 0xE8 keep their
    // values.
    EXPECT_EQ(foglix::Cp1252ToUtf16("\x80\x84\x93\x96\x9F"
                                    "\xE0\xE8"),
              u"\u20AC\u201E\u201C\u2013\u0178\u00E0\u00E8");
}

TEST(XlsWorkbook, RefusesCellsOutsideTheSheetAndNumbersItCannotHold) {
    foglix::Workbook book;
    const CellStyle s;
    // A sheet has 65536 rows and 256 columns, so this is its last cell and the next two calls each
    // go one step too far.
    EXPECT_TRUE(book.AddText(65535, 255, s, "last"));
    EXPECT_FALSE(book.AddText(65536, 0, s, "x"));
    EXPECT_FALSE(book.AddText(0, 256, s, "x"));
    EXPECT_FALSE(book.AddNumber(-1, 0, s, 1));
    EXPECT_FALSE(book.AddNumber(0, 0, s, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(book.AddNumber(0, 0, s, std::numeric_limits<double>::quiet_NaN()));
    // Refused calls store nothing; only the first one counts.
    EXPECT_EQ(book.CellCount(), 1);
}

TEST(XlsWorkbook, LongTextIsCutToWhatOneRecordHolds) {
    foglix::Workbook book;
    const CellStyle s;
    book.AddText(0, 0, s, std::string(10000, 'a'));
    book.AddText(1, 0, s, "\x80" + std::string(10000, 'b'));
    const xlsread::Workbook back = xlsread::ParseWorkbookStream(book.WorkbookStream());
    // A record body holds at most 8224 bytes, and row, column, format, length and the width flag
    // take 9, leaving 8215. One euro sign makes the whole text two bytes per character, so 8215 /
    // 2 = 4107 characters fit.
    EXPECT_EQ(back.cells.at({0, 0}).text.size(), 8215u);
    EXPECT_EQ(back.cells.at({1, 0}).text.size(), 4107u);
    EXPECT_EQ(back.cells.at({1, 0}).text[0], u'\u20AC');
}

TEST(XlsWorkbook, LaterCellAtTheSamePlaceReplacesAndOrderIsRowMajor) {
    foglix::Workbook book;
    const CellStyle s;
    book.AddNumber(2, 0, s, 3);
    book.AddText(0, 1, s, "b");
    book.AddText(0, 0, s, "a");
    book.AddText(2, 0, s, "c");
    const xlsread::Workbook back = xlsread::ParseWorkbookStream(book.WorkbookStream());
    ASSERT_EQ(back.cells.size(), 3u);
    // The text replaces the number 3 written first, so four calls leave three cells.
    EXPECT_EQ(back.cells.at({2, 0}).text, u"c");
    EXPECT_EQ(back.firstRow, 0u);
    EXPECT_EQ(back.lastRowPlusOne, 3u);
    EXPECT_EQ(back.lastColumnPlusOne, 2);
}

// The library as the program uses it: loaded by name, driven through its C exports.
class FoglixLibrary : public ::testing::Test {
protected:
    // The library stays loaded as long as lib_ lives, and the function pointers are valid only for
    // that time. A missing export stops the test here, before a null pointer could be called.
    void SetUp() override {
        lib_ = DynamicLibrary::LoadFrom(ZV_LIBS_DIR, foglix::kLibraryName);
        ASSERT_TRUE(lib_.IsLoaded()) << lib_.Error();
        init = lib_.Function<FoglixXlsInitFn>(foglix::kXlsInit);
        text = lib_.Function<FoglixAddStringCellFn>(foglix::kAddStringCell);
        integer = lib_.Function<FoglixAddIntegerCellFn>(foglix::kAddIntegerCell);
        real = lib_.Function<FoglixAddDoubleCellFn>(foglix::kAddDoubleCell);
        width = lib_.Function<FoglixSetColumnWidthFn>(foglix::kSetColumnWidth);
        save = lib_.Function<FoglixSaveToFileFn>(foglix::kSaveToFile);
        deinit = lib_.Function<FoglixXlsDeinitFn>(foglix::kXlsDeinit);
        ASSERT_TRUE(init && text && integer && real && width && save && deinit);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a failed SetUp, when this pointer may still be null.
        // The exports take no handle and work on a workbook kept inside the library, which has to
        // be released before lib_ is destroyed.
        if (deinit) deinit();
    }

    DynamicLibrary lib_;
    FoglixXlsInitFn init = nullptr;
    FoglixAddStringCellFn text = nullptr;
    FoglixAddIntegerCellFn integer = nullptr;
    FoglixAddDoubleCellFn real = nullptr;
    FoglixSetColumnWidthFn width = nullptr;
    FoglixSaveToFileFn save = nullptr;
    FoglixXlsDeinitFn deinit = nullptr;
    TempDir dir_;
};

TEST_F(FoglixLibrary, WritesAHeadingRowAndDataThatReadBack) {
    const std::string path = dir_.File("Export.xls");
    ASSERT_EQ(init(path.c_str()), 1);
    text(1, 1, kHeadBorders, "MS Sans Serif,8,Bold,", 0, "Codice");
    text(1, 2, kHeadBorders, "MS Sans Serif,8,Bold,", 0, "Prezzo");
    text(1, 3, kHeadBorders, "MS Sans Serif,8,Bold,", 0, "Pezzi");
    text(2, 1, kCellBorders, "MS Sans Serif,8,", 0, "Caffè, \x80 1");
    real(2, 2, kCellBorders, "MS Sans Serif,8,", -1, 1234.5678);
    // Written as a subtraction because 2147483648 does not fit an int. The smallest int must
    // survive being stored as a double.
    integer(2, 3, kCellBorders, "MS Sans Serif,8,", 0, -2147483647 - 1);
    width(1, 30);
    ASSERT_EQ(save(path.c_str()), 1);

    const xlsread::Workbook book = xlsread::ReadWorkbook(ReadFileBytes(path));
    EXPECT_EQ(book.sheetName, u"Foglio1");
    // Row 1, column 1 of the export is cell (0, 0) here, and width(1, 30) likewise comes back for
    // column 0 as 30 * 256.
    EXPECT_EQ(book.cells.at({0, 0}).text, u"Codice");
    EXPECT_EQ(book.cells.at({1, 0}).text, u"Caff\u00E8, \u20AC 1");
    EXPECT_EQ(book.cells.at({1, 1}).number, 1234.5678);
    EXPECT_EQ(book.cells.at({1, 2}).number, -2147483648.0);
    EXPECT_EQ(book.columnWidths.at(0), 30 * 256);

    for (int column = 0; column < 3; ++column) {
        const xlsread::Format& head = book.formats.at(book.cells.at({0, column}).xf);
        EXPECT_TRUE(book.fonts.at(head.font).bold);
        EXPECT_EQ(book.fonts.at(head.font).name, u"MS Sans Serif");
        EXPECT_EQ(book.fonts.at(head.font).heightTwips, 160);
        // A thin line has style 1, so four thin sides add up to 4. Pattern 1 is the solid fill
        // asked for by Shaded, which the data cells lack.
        EXPECT_EQ(head.left + head.right + head.top + head.bottom, 4);
        EXPECT_EQ(head.fillPattern, 1);
    }
    const xlsread::Format& data = book.formats.at(book.cells.at({1, 1}).xf);
    EXPECT_FALSE(book.fonts.at(data.font).bold);
    EXPECT_EQ(data.left + data.right + data.top + data.bottom, 4);
    EXPECT_EQ(data.fillPattern, 0);
}

TEST_F(FoglixLibrary, ExportsRefuseWorkWithoutAWorkbookAndBadTargetsLeaveNoFile) {
    // Without an init call there is no workbook, so cells and saving are refused with 0.
    EXPECT_EQ(text(1, 1, "", "", 0, "x"), 0);
    EXPECT_EQ(save(dir_.File("none.xls").c_str()), 0);
    EXPECT_FALSE(FileExists(dir_.File("none.xls")));

    // An empty path is accepted here, since save is given its own target.
    ASSERT_EQ(init(""), 1);
    EXPECT_EQ(text(0, 1, "", "", 0, "row 0 does not exist"), 0);
    EXPECT_EQ(integer(1, 257, "", "", 0, 1), 0);
    // Null border, font and text pointers are accepted and still give a cell.
    EXPECT_EQ(text(1, 1, nullptr, nullptr, 0, nullptr), 1);
    EXPECT_EQ(save(dir_.File("missing/folder.xls").c_str()), 0);
    // A failed save must leave nothing in the test folder, neither the target nor a temporary
    // file.
    EXPECT_EQ(ListFolder(dir_.Path(), "*", true).size(), 0u);
}

TEST_F(FoglixLibrary, SavingReplacesAnOlderFileWhole) {
    const std::string path = dir_.File("Export.xls");
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the library starts.
    std::ofstream(path) << "an older file of another kind";
    ASSERT_EQ(init(path.c_str()), 1);
    text(1, 1, "", "", 0, "nuovo");
    ASSERT_EQ(save(path.c_str()), 1);
    EXPECT_EQ(xlsread::ReadWorkbook(ReadFileBytes(path)).cells.at({0, 0}).text, u"nuovo");
    // A single entry shows that the old file was replaced and that no temporary file stayed beside
    // it.
    EXPECT_EQ(ListFolder(dir_.Path(), "*", true).size(), 1u);
}

}  // namespace
