// ZIP archives in the published PKWARE layout, without encryption, spanning or ZIP64: the
// document files, the error-report archive and the packed file lists. TZip writes members
// stored or shrunk (deflated on request); TUnZip lists members and extracts the ones asked for.
//
// Layout written (all numbers little-endian; names are the caller's Windows-1252 bytes):
//
//   local header, one per member, followed by the member's data
//     0  4  signature 0x04034B50
//     4  2  version needed: 10 (stored, Shrink), 20 (deflate)
//     6  2  general-purpose flags: 0
//     8  2  method: 0 stored, 1 Shrink, 8 deflate
//    10  2  time, MS-DOS form (hour << 11 | minute << 5 | second / 2)
//    12  2  date, MS-DOS form ((year - 1980) << 9 | month << 5 | day)
//    14  4  CRC-32 of the member's bytes
//    18  4  compressed size
//    22  4  size
//    26  2  name length n
//    28  2  extra length: 0
//    30  n  name
//   central directory entry, one per member in the same order
//     0  4  signature 0x02014B50
//     4  2  version made by: 20 (MS-DOS file system, 2.0)
//     6 24  bytes 4-27 of the local header (version needed to name length)
//    30  2  extra length: 0
//    32  2  comment length: 0
//    34  2  disk number: 0
//    36  2  internal attributes: 0
//    38  4  external attributes: 0x20 (archive)
//    42  4  offset of the local header
//    46  n  name
//   end of central directory
//     0  4  signature 0x06054B50
//     4  4  disk numbers: 0, 0
//     8  4  member count, twice
//    12  4  size of the central directory
//    16  4  offset of the central directory
//    20  2  comment length c (0 unless Comment is set)
//    22  c  comment
//
// The reader takes every size and offset from the central directory and checks each against
// the archive before it is used: an entry or a member that reaches beyond its space, a local
// header that does not match, an encrypted member, an unknown method or a CRC-32 that differs
// raises EZipError (a file that cannot be opened raises EFOpenError), and nothing is written.
// Extraction writes each target through WriteFileAtomically, so a failed member never leaves a
// half-written file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Streams.h"
#include "platform/zip/ZipCodecs.h"

enum class TZipMethod : std::uint16_t {
    zmStored = 0,
    zmShrunk = 1,
    zmReduced1 = 2,
    zmReduced2 = 3,
    zmReduced3 = 4,
    zmReduced4 = 5,
    zmImploded = 6,
    zmDeflated = 8,
};

// How TZip encodes its members.
enum class TZipCompression {
    zcShrinkOrStore,   // Shrink, or stored when shrinking does not make the member smaller
    zcStore,           // always stored
    zcShrink,          // always Shrink, even when it enlarges the member
    zcDeflateOrStore,  // deflate, or stored when deflating does not make the member smaller
};

struct TZipEntry {
    std::string Name;
    std::uint16_t Method = 0;
    std::uint16_t Flags = 0;
    std::uint32_t Crc32 = 0;
    std::uint64_t CompressedSize = 0;
    std::uint64_t Size = 0;
    TDateTime Modified = 0;
    // Where the member's local header starts in the archive.
    std::uint64_t HeaderOffset = 0;
};

// True for a name that can become a path inside a target folder: not empty, no ".." part, not
// absolute, no drive letter, no NUL byte and not a folder entry. "\" counts as a separator.
bool IsSafeMemberName(std::string_view name);

class TZip {
public:
    // The archive Save writes.
    std::string FileName;
    // Whether Save may replace an existing archive (otherwise it raises EFCreateError).
    bool Overwrite = false;
    TZipCompression Compression = TZipCompression::zcShrinkOrStore;
    // The archive's comment, written after the end record (at most 65535 bytes).
    std::string Comment;

    // Drops the members added so far.
    void Clear() { members_.clear(); }
    int Count() const { return static_cast<int>(members_.size()); }

    // Adds the file under `memberName` (its file name when empty), dated as the file. The file
    // is read now; EFOpenError when it cannot be.
    void AddFile(std::string_view path, std::string_view memberName = {});
    // Adds the rest of `source` from its position.
    void AddStream(std::string_view memberName, TStream& source, TDateTime modified = Now());
    void AddBytes(std::string_view memberName, std::string bytes, TDateTime modified = Now());

    // Writes the archive to FileName in one atomic replacement.
    void Save();
    // The archive's bytes.
    std::string SaveToBytes() const;
    void SaveToStream(TStream& target) const;

private:
    struct Member {
        std::string name;
        std::string bytes;
        TDateTime modified;
    };
    std::vector<Member> members_;
};

class TUnZip {
public:
    // Whether extraction may replace existing files (otherwise it raises EFCreateError).
    bool Overwrite = false;
    // Deflate members are read only where asked for (backups); the document files never hold
    // them, and their readers refuse them as an unknown method.
    bool AcceptDeflate = false;

    // Reads and checks the archive's directory. EFOpenError when the file cannot be read,
    // EZipError when it is not a sound archive.
    void Open(std::string_view path);
    void OpenBytes(std::string bytes);
    void Close();

    const std::string& FileName() const { return fileName_; }
    const std::vector<TZipEntry>& Entries() const { return entries_; }
    // The archive's comment.
    const std::string& Comment() const { return comment_; }
    int Count() const { return static_cast<int>(entries_.size()); }
    // The first member named `name`, compared exactly, else without regard to case; -1 when
    // there is none.
    int IndexOf(std::string_view name) const;

    // The member's bytes, CRC-32 checked. EZipError for a damaged member, EListError for an
    // index out of range.
    std::string ExtractBytes(int index) const;
    // By name; EZipError when the archive has no such member.
    std::string ExtractBytes(std::string_view name) const;
    void ExtractToStream(std::string_view name, TStream& target) const;
    // Writes the member to `path` (any member name; the caller chose the target).
    void ExtractToFile(std::string_view name, std::string_view path) const;
    // Writes the member under its own name inside `folder` and returns the path. A name that
    // could leave the folder (see IsSafeMemberName) raises EZipError and writes nothing.
    std::string ExtractToFolder(std::string_view name, std::string_view folder) const;

private:
    const TZipEntry& Find(std::string_view name) const;

    std::string fileName_;
    std::string bytes_;
    std::vector<TZipEntry> entries_;
    std::string comment_;
};
