/*
 * Pulls one named stream out of a compound document and decodes its BIFF8 records into a Workbook,
 * throwing as soon as a check fails. ReadStream rebuilds the sector table from the header, follows
 * it through the directory and then through the stream's own sectors, and hands back the bytes cut
 * to their recorded size. ParseWorkbookStream takes those bytes in a single forward pass, globals
 * first and the sheet second. That order matters, because formats are checked against the fonts
 * already read and cells against the formats already read.
 */
#include "tests/libs/foglix/XlsReader.h"

#include <cstring>
#include <stdexcept>

namespace xlsread {
namespace {

// Reads two bytes, low byte first: 34 12 gives 0x1234. The casts to unsigned char keep bytes of
// 0x80 and above from being sign-extended into the high half.
std::uint16_t U16(const std::string& s, std::size_t at) {
    if (at + 2 > s.size()) throw std::runtime_error("read past the end");
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                      static_cast<unsigned char>(s[at + 1]) << 8);
}

std::uint32_t U32(const std::string& s, std::size_t at) {
    // The upper half is widened before the shift; left as a 16-bit value it would be promoted to
    // int, and a set top bit would be shifted into the sign.
    return U16(s, at) | static_cast<std::uint32_t>(U16(s, at + 2)) << 16;
}

constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;

// Characters of a BIFF8 string body: high-byte flag, then `count` characters.
std::u16string Chars(const std::string& s, std::size_t at, std::size_t count) {
    // `at` is the flag byte itself, so characters start at at + 1, two bytes each when bit 0 is
    // set and one otherwise. A count larger than the body throws instead of reading on.
    const bool wide = (static_cast<unsigned char>(s.at(at)) & 1) != 0;
    std::u16string out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(wide ? U16(s, at + 1 + 2 * i)
                           : static_cast<char16_t>(static_cast<unsigned char>(s.at(at + 1 + i))));
    }
    return out;
}

}  // namespace

std::string ReadStream(const std::string& file, const std::u16string& name) {
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (file.size() < 512 || std::memcmp(file.data(), kSignature, 8) != 0)
        throw std::runtime_error("not a compound document");
    if (U16(file, 26) != 3 || U16(file, 28) != 0xFFFE || U16(file, 30) != 9 || U16(file, 32) != 6)
        throw std::runtime_error("unexpected version, byte order or sector sizes");
    if ((file.size() - 512) % 512 != 0) throw std::runtime_error("file is not whole sectors");
    const std::size_t sectors = (file.size() - 512) / 512;
    // Sector 0 starts right after the 512-byte header, so sector 2 starts at 1536.
    auto sectorAt = [&](std::uint32_t s) {
        if (s >= sectors) throw std::runtime_error("sector number past the end");
        return 512 + std::size_t{s} * 512;
    };

    // FAT sector numbers: 109 in the header, then the DIFAT chain.
    const std::uint32_t fatCount = U32(file, 44);
    std::vector<std::uint32_t> fatSectors;
    // The 109 slots fill the header exactly, from offset 76 to 512. Stopping at fatCount keeps the
    // unused slots out.
    for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(U32(file, 76 + 4 * i));
    std::uint32_t difat = U32(file, 68);
    std::uint32_t difatSeen = 0;
    while (fatSectors.size() < fatCount) {
        // The header's own DIFAT count at offset 72 bounds the walk, so a chain that loops back on
        // itself ends in an exception.
        if (difat == kEnd || ++difatSeen > U32(file, 72))
            throw std::runtime_error("DIFAT too short");
        const std::size_t at = sectorAt(difat);
        // A DIFAT sector holds 127 sector numbers, and its last four bytes, at 508, link to the
        // next one.
        for (int i = 0; i < 127 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(U32(file, at + 4 * i));
        difat = U32(file, at + 508);
    }
    std::vector<std::uint32_t> fat;
    for (std::uint32_t s : fatSectors) {
        const std::size_t at = sectorAt(s);
        if (U32(file, at) == kFree && s == 0) throw std::runtime_error("bad FAT");
        // An entry's position in `fat` is the sector number it describes: sector 200 is entry 72
        // of the second FAT sector. The sectors must therefore be appended in list order.
        for (int i = 0; i < 128; ++i) fat.push_back(U32(file, at + 4 * i));
    }
    // Needs the whole table loaded first, since a FAT sector's own entry may lie in a different
    // FAT sector.
    for (std::uint32_t s : fatSectors) {
        if (s >= fat.size() || fat[s] != 0xFFFFFFFD)
            throw std::runtime_error("FAT sector not marked");
    }
    auto chain = [&](std::uint32_t start) {
        std::string out;
        std::size_t steps = 0;
        for (std::uint32_t s = start; s != kEnd; s = fat.at(s)) {
            // A chain without a loop cannot visit more sectors than the file has, so one step more
            // proves a loop.
            if (++steps > sectors) throw std::runtime_error("sector chain loops");
            out.append(file, sectorAt(s), 512);
        }
        return out;
    };

    const std::string dir = chain(U32(file, 48));
    for (std::size_t e = 0; e + 128 <= dir.size(); e += 128) {
        // The length is in bytes and counts the closing zero: "Workbook" is stored as 18, and 18 /
        // 2 - 1 gives 8 characters. Entries with a length outside 2 to 64 are skipped.
        const int nameBytes = U16(dir, e + 64);
        if (nameBytes < 2 || nameBytes > 64) continue;
        std::u16string entryName;
        for (int i = 0; i < nameBytes / 2 - 1; ++i) entryName.push_back(U16(dir, e + 2 * i));
        // Type 2 is a stream, so a storage of the same name does not match.
        if (entryName != name || dir[e + 66] != 2) continue;
        const std::uint32_t size = U32(dir, e + 120);
        if (U32(dir, e + 124) != 0) throw std::runtime_error("stream too large");
        // Streams below the cutoff at offset 56 are kept in the mini stream, which has its own
        // table that is not read here.
        if (size < U32(file, 56)) throw std::runtime_error("stream in the mini stream");
        std::string data = chain(U32(dir, e + 116));
        if (data.size() < size) throw std::runtime_error("stream chain shorter than its size");
        // The chain yields whole sectors: a 5000-byte stream arrives as 5120 bytes and loses the
        // last 120 here.
        data.resize(size);
        return data;
    }
    throw std::runtime_error("stream not found");
}

Workbook ParseWorkbookStream(const std::string& stream) {
    Workbook book;
    // Moves `at` past the four header bytes and the body, so a 16-byte body at 0 leaves it at 20.
    // Each record is also kept in book.records, including those the loops below ignore.
    auto readRecord = [&](std::size_t& at) {
        const std::uint16_t id = U16(stream, at);
        const std::uint16_t size = U16(stream, at + 2);
        if (size > 8224) throw std::runtime_error("record over 8224 bytes");
        if (at + 4 + size > stream.size()) throw std::runtime_error("record past the stream");
        Record r{id, stream.substr(at + 4, size)};
        at += 4 + size;
        book.records.push_back(r);
        return r;
    };

    std::size_t at = 0;
    Record bof = readRecord(at);
    if (bof.id != 0x0809 || U16(bof.body, 0) != 0x0600 || U16(bof.body, 2) != 0x0005)
        throw std::runtime_error("stream does not start with a BIFF8 globals BOF");
    std::uint32_t sheetOffset = 0;
    int nextFont = 0;
    for (;;) {
        Record r = readRecord(at);
        if (r.id == 0x000A) break;
        if (r.id == 0x0031) {
            Font f;
            f.heightTwips = U16(r.body, 0);
            f.italic = (U16(r.body, 2) & 0x0002) != 0;
            f.bold = U16(r.body, 6) >= 700;
            f.underline = r.body.at(10) != 0;
            f.name = Chars(r.body, 15, static_cast<unsigned char>(r.body.at(14)));
            // BIFF numbers fonts 0 to 3 and then 5, so the fifth FONT record gets index 5, the
            // number XF records use for it.
            if (nextFont == 4) ++nextFont;
            book.fonts[nextFont++] = f;
        } else if (r.id == 0x00E0) {
            if (r.body.size() != 20) throw std::runtime_error("XF record not 20 bytes");
            Format x;
            x.font = U16(r.body, 0);
            x.isStyle = (U16(r.body, 4) & 0x0004) != 0;
            const std::uint32_t lines = U32(r.body, 10);
            const std::uint32_t more = U32(r.body, 14);
            // Each border takes four bits, left lowest: 0x0021 means left 1, right 2, top and
            // bottom 0.
            x.left = lines & 0xF;
            x.right = (lines >> 4) & 0xF;
            x.top = (lines >> 8) & 0xF;
            x.bottom = (lines >> 12) & 0xF;
            x.fillPattern = static_cast<int>(more >> 26);
            x.fillColour = U16(r.body, 18) & 0x7F;
            // Looked up at once, so FONT records have to come before the XF records that use them.
            if (!book.fonts.count(x.font)) throw std::runtime_error("XF names a missing font");
            book.formats.push_back(x);
        } else if (r.id == 0x0085) {
            sheetOffset = U32(r.body, 0);
            book.sheetName = Chars(r.body, 7, static_cast<unsigned char>(r.body.at(6)));
        }
    }
    // Zero can stand for "none" because offset 0 is taken by the globals BOF.
    if (sheetOffset == 0) throw std::runtime_error("no BOUNDSHEET");
    // `at` is now just past the globals' EOF, and the sheet has to start exactly there.
    if (sheetOffset != at) throw std::runtime_error("sheet does not follow the globals");
    at = sheetOffset;
    Record sheetBof = readRecord(at);
    if (sheetBof.id != 0x0809 || U16(sheetBof.body, 2) != 0x0010)
        throw std::runtime_error("sheet offset does not point at a worksheet BOF");
    for (;;) {
        Record r = readRecord(at);
        if (r.id == 0x000A) break;
        if (r.id == 0x0200) {
            book.firstRow = U32(r.body, 0);
            book.lastRowPlusOne = U32(r.body, 4);
            book.firstColumn = U16(r.body, 8);
            book.lastColumnPlusOne = U16(r.body, 10);
        } else if (r.id == 0x007D) {
            // One record sets the same width for a range of columns, the last one included.
            for (int c = U16(r.body, 0); c <= U16(r.body, 2); ++c)
                book.columnWidths[c] = U16(r.body, 4);
        } else if (r.id == 0x0204 || r.id == 0x0203) {
            Cell cell;
            cell.xf = U16(r.body, 4);
            if (cell.xf >= static_cast<int>(book.formats.size()))
                throw std::runtime_error("cell names a missing XF");
            if (r.id == 0x0204) {
                cell.isText = true;
                cell.text = Chars(r.body, 8, U16(r.body, 6));
            } else {
                // The number is an IEEE double stored low half first; its bits are joined as an
                // integer and copied over unchanged.
                std::uint64_t bits = U32(r.body, 6) | static_cast<std::uint64_t>(U32(r.body, 10))
                                                          << 32;
                std::memcpy(&cell.number, &bits, sizeof bits);
            }
            const std::pair<int, int> place{U16(r.body, 0), U16(r.body, 2)};
            // Pairs compare by row and then column, so after (2, 5) a cell at (3, 0) passes, while
            // (2, 5) again or (2, 4) throws. Duplicates are caught here too.
            if (!book.cells.empty() && place <= book.cells.rbegin()->first)
                throw std::runtime_error("cells out of order");
            book.cells[place] = cell;
        }
    }
    // Checked after the sheet's EOF, so it does not matter where DIMENSIONS stood. The last row
    // and column are exclusive, and without the record all bounds are zero and any cell fails.
    for (const auto& [place, cell] : book.cells) {
        if (place.first < static_cast<int>(book.firstRow) ||
            place.first >= static_cast<int>(book.lastRowPlusOne) ||
            place.second < book.firstColumn || place.second >= book.lastColumnPlusOne)
            throw std::runtime_error("cell outside DIMENSIONS");
    }
    return book;
}

Workbook ReadWorkbook(const std::string& file) {
    return ParseWorkbookStream(ReadStream(file, u"Workbook"));
}

}  // namespace xlsread
