// The compound-document container (version 3, 512-byte sectors) holding one stream, as .xls
// files need. Only what one stream needs is written: no mini stream (a stream shorter than the
// 4096-byte cut-off is padded with zeros to it, which BIFF readers ignore after the last EOF
// record), one directory sector, the FAT, and DIFAT sectors when the FAT outgrows the header.
//
// File layout: header (512 bytes), then sectors numbered from 0: the stream's sectors, the
// directory sector, the FAT sectors, the DIFAT sectors.
//
// Header (little-endian):
//   0   8  signature D0 CF 11 E0 A1 B1 1A E1
//   8  16  class id, zero
//   24  2  minor version 0x003E          26  2  major version 3
//   28  2  byte order 0xFFFE             30  2  sector shift 9 (512 bytes)
//   32  2  mini sector shift 6           34  6  reserved, zero
//   40  4  directory sectors, 0 (v3)     44  4  FAT sectors
//   48  4  first directory sector        52  4  transaction signature 0
//   56  4  mini stream cut-off 4096      60  4  first mini FAT sector, 0xFFFFFFFE (none)
//   64  4  mini FAT sectors 0            68  4  first DIFAT sector (0xFFFFFFFE when none)
//   72  4  DIFAT sectors                 76 436 the first 109 FAT sector numbers, unused ones
//                                                 0xFFFFFFFF
// FAT entries: next sector of a chain, 0xFFFFFFFE end of chain, 0xFFFFFFFD a FAT sector,
// 0xFFFFFFFC a DIFAT sector, 0xFFFFFFFF free. A DIFAT sector holds 127 FAT sector numbers and
// the number of the next DIFAT sector (0xFFFFFFFE at the end).
// Directory entry (128 bytes): name UTF-16 with its terminator (64 bytes), name size in bytes
// with the terminator u16, type u8 (5 root, 2 stream), colour u8 (1 black), left, right, child
// u32 (0xFFFFFFFF none), class id 16, state u32, two FILETIMEs (zero), first sector u32, size
// u64. Entry 0 is the root (child 1, no sector, size 0), entry 1 the stream, 2 and 3 unused.
#pragma once

#include <string>
#include <string_view>

namespace foglix {

constexpr int kSectorSize = 512;
constexpr int kMiniStreamCutoff = 4096;

// The container bytes for one stream named `name` (ASCII, at most 31 characters).
std::string CompoundFileWithStream(std::string_view name, std::string_view stream);

}  // namespace foglix
