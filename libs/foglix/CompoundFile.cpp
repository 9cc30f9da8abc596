/*
 * Builds the whole container in memory and returns it as one string. The sector counts are settled
 * first, since the FAT has to describe itself and the DIFAT as well as the stream; from them
 * follow the number of each region's first sector and the size of the buffer. Header, stream,
 * directory, FAT and DIFAT are then written in place at offsets computed from those numbers,
 * through helpers that store little-endian values into the already sized buffer.
 */
#include "libs/foglix/CompoundFile.h"

#include <cstdint>
#include <vector>

namespace foglix {
namespace {

constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// 512 / 4 = 128 sector numbers in one FAT sector.
constexpr int kEntriesPerFatSector = kSectorSize / 4;
constexpr int kHeaderFatEntries = 109;

// Bytes are stored one by one, so the result is little-endian on any host. The buffer must already
// reach past the last byte written, as nothing here grows it.
void Put16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Writes one 128-byte entry at `at`. The fields it skips, including the name's terminator, count
// on the buffer being zero there. The name must keep to 31 characters, or it takes the
// terminator's place and then runs into the size field. The stored name size counts the
// terminator: "Root Entry" has 10 characters, so (10 + 1) * 2 = 22.
void PutEntry(std::string& out, std::size_t at, std::string_view name, std::uint8_t type,
              std::uint32_t child, std::uint32_t start, std::uint32_t size) {
    for (std::size_t i = 0; i < name.size(); ++i)
        Put16(out, at + 2 * i, static_cast<unsigned char>(name[i]));
    Put16(out, at + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
    out[at + 66] = static_cast<char>(type);
    out[at + 67] = 1;  // black
    Put32(out, at + 68, kNoStream);
    Put32(out, at + 72, kNoStream);
    Put32(out, at + 76, child);
    Put32(out, at + 116, start);
    Put32(out, at + 120, size);
}

}  // namespace

std::string CompoundFileWithStream(std::string_view name, std::string_view stream) {
    const std::size_t streamSize = stream.size() < static_cast<std::size_t>(kMiniStreamCutoff)
                                       ? kMiniStreamCutoff
                                       : stream.size();
    // Rounds up to whole sectors: a 100-byte stream counts as 4096 bytes and takes 8 sectors, one
    // of 4097 bytes takes 9.
    const std::uint32_t streamSectors =
        static_cast<std::uint32_t>((streamSize + kSectorSize - 1) / kSectorSize);

    std::uint32_t fatSectors = 1;
    std::uint32_t difatSectors = 0;
    // Each added FAT sector also needs an entry of its own, so the count grows until the table
    // covers everything. With 127 stream sectors, one FAT sector has 128 entries for 127 + 1 + 1 =
    // 129 sectors; two have 256 for 130, and the loop ends.
    for (;;) {
        // Rounds up over 127 numbers per DIFAT sector, the last slot being the link: 110 to 236
        // FAT sectors need one, 237 need two.
        difatSectors = fatSectors > kHeaderFatEntries
                           ? (fatSectors - kHeaderFatEntries + kEntriesPerFatSector - 2) /
                                 (kEntriesPerFatSector - 1)
                           : 0;
        // Summed in 64 bits so that the total cannot wrap.
        const std::uint64_t total = std::uint64_t{streamSectors} + 1 + fatSectors + difatSectors;
        if (std::uint64_t{fatSectors} * kEntriesPerFatSector >= total) break;
        ++fatSectors;
    }
    const std::uint32_t dirSector = streamSectors;
    const std::uint32_t firstFat = dirSector + 1;
    const std::uint32_t firstDifat = firstFat + fatSectors;
    const std::uint32_t totalSectors = firstDifat + difatSectors;

    // Zero filling matters: reserved fields, class ids, times and the stream's padding are never
    // written later.
    std::string out(kSectorSize + std::size_t{totalSectors} * kSectorSize, '\0');
    // Sector 0 starts right after the header, at byte 512; sector 8 is at 4608.
    auto sector = [](std::uint32_t s) { return kSectorSize + std::size_t{s} * kSectorSize; };

    // Header.
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(kSignature[i]);
    Put16(out, 24, 0x003E);
    Put16(out, 26, 0x0003);
    Put16(out, 28, 0xFFFE);
    Put16(out, 30, 9);
    Put16(out, 32, 6);
    Put32(out, 44, fatSectors);
    Put32(out, 48, dirSector);
    Put32(out, 56, kMiniStreamCutoff);
    Put32(out, 60, kEndOfChain);
    Put32(out, 68, difatSectors > 0 ? firstDifat : kEndOfChain);
    Put32(out, 72, difatSectors);
    for (int i = 0; i < kHeaderFatEntries; ++i) {
        Put32(out, 76 + 4 * i,
              static_cast<std::uint32_t>(i) < fatSectors ? firstFat + i : kFreeSect);
    }

    // The stream, padded with zeros.
    out.replace(sector(0), stream.size(), stream);

    // Directory: root, the stream, two unused entries.
    const std::size_t dir = sector(dirSector);
    PutEntry(out, dir, "Root Entry", 5, 1, kEndOfChain, 0);
    // The padded size is recorded, not the caller's. A size below the cut-off would send readers
    // to the mini stream, which does not exist here.
    PutEntry(out, dir + 128, name, 2, kNoStream, 0, static_cast<std::uint32_t>(streamSize));
    for (int e = 2; e < 4; ++e) {
        Put32(out, dir + 128 * e + 68, kNoStream);
        Put32(out, dir + 128 * e + 72, kNoStream);
        Put32(out, dir + 128 * e + 76, kNoStream);
    }

    // FAT.
    std::vector<std::uint32_t> fat(std::size_t{fatSectors} * kEntriesPerFatSector, kFreeSect);
    // The stream is one contiguous chain from sector 0: with 8 sectors, entries 0 to 6 point to
    // the following sector and entry 7 ends the chain.
    for (std::uint32_t s = 0; s < streamSectors; ++s)
        fat[s] = s + 1 < streamSectors ? s + 1 : kEndOfChain;
    fat[dirSector] = kEndOfChain;
    for (std::uint32_t s = 0; s < fatSectors; ++s) fat[firstFat + s] = kFatSect;
    for (std::uint32_t s = 0; s < difatSectors; ++s) fat[firstDifat + s] = kDifSect;
    // The FAT sectors are contiguous, so one running offset serves them all: entry 128 falls on
    // the first bytes of the second one.
    for (std::size_t i = 0; i < fat.size(); ++i) Put32(out, sector(firstFat) + 4 * i, fat[i]);

    // DIFAT sectors: the FAT sector numbers past the header's 109.
    std::uint32_t next = kHeaderFatEntries;
    for (std::uint32_t d = 0; d < difatSectors; ++d) {
        const std::size_t at = sector(firstDifat + d);
        // `next` runs on across the DIFAT sectors: the first takes FAT sectors 109 to 235, the
        // second starts at 236. Slots beyond the last FAT sector are marked free.
        for (int i = 0; i < kEntriesPerFatSector - 1; ++i, ++next) {
            Put32(out, at + 4 * i, next < fatSectors ? firstFat + next : kFreeSect);
        }
        Put32(out, at + 4 * (kEntriesPerFatSector - 1),
              d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
    }
    return out;
}

}  // namespace foglix
