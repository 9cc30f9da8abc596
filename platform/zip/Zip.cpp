/*
 * Writes and reads ZIP archives held whole in memory. TZip gathers members through its Add
 * methods, and SaveToBytes encodes them and lays out local headers, data, directory and end
 * record; Save and SaveToStream pass on that result. TUnZip works the other way: OpenBytes finds
 * the end record, checks the directory and fills entries_, and extraction relies on those checks
 * when it reads bytes_. Both sides raise EZipError for an archive they cannot handle, and
 * extraction hands on a member's bytes once their length and CRC-32 agree with the directory.
 */
#include "platform/zip/Zip.h"

#include <algorithm>
#include <limits>

#include "platform/base/Format.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::uint16_t kMadeBy = 20;
constexpr std::uint32_t kArchiveAttribute = 0x20;

// Appends the low 16 bits, low byte first, so 0x4B50 becomes 50 4B. Higher bits are dropped
// without an error, which is why SaveToBytes checks its counts and lengths before they get here.
void Put16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The casts to unsigned char keep a byte of 0x80 or more from being sign-extended into the other
// half. There is no bounds check: the caller must know that `at + 1` lies inside `bytes`.
std::uint16_t Get16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t Get32(std::string_view bytes, std::size_t at) {
    return Get16(bytes, at) | static_cast<std::uint32_t>(Get16(bytes, at + 2)) << 16;
}

// Packs a date into two 16-bit words with a resolution of two seconds. 2024-03-15 13:45:31 gives
// date 44 << 9 | 3 << 5 | 15 = 0x586F and time 13 << 11 | 45 << 5 | 15 = 0x6DAF, which reads back
// as 13:45:30.
void DosDateTime(TDateTime value, std::uint16_t& date, std::uint16_t& time) {
    int year, month, day, hour, minute, second, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    // The year has seven bits, 0 to 127 counted from 1980. Years outside 1980-2107 are moved to
    // the nearest end of that range, since they would otherwise spill into or corrupt the packed
    // word.
    if (year < 1980) {  // the earliest the form can hold
        year = 1980;
        month = 1;
        day = 1;
        hour = minute = second = 0;
    } else if (year > 2107) {
        year = 2107;
        month = 12;
        day = 31;
        hour = 23;
        minute = 59;
        second = 58;
    }
    date = static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
    time = static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// Reverses DosDateTime for words from a foreign archive, which may hold impossible values. A
// refused date makes the whole result 0; a refused time keeps the date and falls back to a zero
// clock.
TDateTime FromDos(std::uint16_t date, std::uint16_t time) {
    TDateTime day = 0;
    TDateTime clock = 0;
    if (!TryEncodeDate(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, day)) return 0;
    if (!TryEncodeTime(time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2, 0, clock)) clock = 0;
    return ComposeDateTime(day, clock);
}

// The method number and the data it describes travel together, because SaveToBytes writes the
// number into both headers and a reader picks its decoder by it.
struct Encoded {
    std::uint16_t method;
    std::string data;
};

// The "OrStore" forms pack first and compare afterwards. The gain must be real: 100 bytes that
// pack to 100 are stored, and so is an empty member. Breaking out of the switch means "store".
Encoded Encode(const std::string& bytes, TZipCompression compression) {
    switch (compression) {
        case TZipCompression::zcStore:
            break;
        case TZipCompression::zcShrink:
            return {1, zipcodec::Shrink(bytes)};
        case TZipCompression::zcShrinkOrStore: {
            std::string shrunk = zipcodec::Shrink(bytes);
            if (shrunk.size() < bytes.size()) return {1, std::move(shrunk)};
            break;
        }
        case TZipCompression::zcDeflateOrStore: {
            std::string deflated = zipcodec::Deflate(bytes);
            if (deflated.size() < bytes.size()) return {8, std::move(deflated)};
            break;
        }
    }
    return {0, bytes};
}

// Each Add method calls this before it touches its source, so a refused name leaves the member
// list unchanged and the file or stream unread.
void CheckMemberName(std::string_view name) {
    if (!IsSafeMemberName(name))
        throw EZipError(Format("Invalid member name \"%s\"", {std::string(name)}));
}

}  // namespace

bool IsSafeMemberName(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.back() == '/' || name.back() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    std::size_t start = 0;
    // `<=` lets the part after the last separator be checked too. For "a/b" the parts are "a"
    // (start 0) and "b" (start 2), then start becomes 4, past the size of 3, and the loop ends.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        // Whole parts are compared, so "a..b" passes while "a/../b" fails. The empty part also
        // refuses doubled separators, as in "a//b".
        if (part == ".." || part.empty()) return false;
        start = end + 1;
    }
    return true;
}

// --- TZip

void TZip::AddFile(std::string_view path, std::string_view memberName) {
    std::string name = memberName.empty() ? ExtractFileName(path) : std::string(memberName);
    CheckMemberName(name);
    std::string bytes = ReadFileBytes(path);
    TDateTime age = FileAge(path);
    // A negative age stands for a file without a usable date; the member is then dated with the
    // current time.
    members_.push_back({std::move(name), std::move(bytes), age < 0 ? Now() : age});
}

void TZip::AddStream(std::string_view memberName, TStream& source, TDateTime modified) {
    CheckMemberName(memberName);
    std::int64_t left = source.Remaining();
    // A negative remainder is raised to 0 first; cast straight to size_t it would ask for an
    // enormous string.
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(0, left)), '\0');
    source.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    members_.push_back({std::string(memberName), std::move(bytes), modified});
}

void TZip::AddBytes(std::string_view memberName, std::string bytes, TDateTime modified) {
    CheckMemberName(memberName);
    members_.push_back({std::string(memberName), std::move(bytes), modified});
}

// Builds the local part and the directory side by side in one pass, so both list the members in
// the same order. One stored member "a.txt" of 10 bytes takes 30 + 5 + 10 = 45 bytes, its
// directory entry 46 + 5 = 51, and the end record starts at 96. Members are encoded anew on each
// call, using the current Compression.
std::string TZip::SaveToBytes() const {
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (members_.size() > 0xFFFF) throw EZipError("Too many members for one archive");
    std::string out;
    std::string central;
    for (const Member& member : members_) {
        if (member.bytes.size() > kLimit || member.name.size() > 0xFFFF)
            throw EZipError(Format("Member \"%s\" too large", {member.name}));
        Encoded encoded = Encode(member.bytes, Compression);
        std::uint16_t date, time;
        DosDateTime(member.modified, date, time);
        if (out.size() > kLimit) throw EZipError("Archive too large");
        // Must be taken before the header is appended: the directory entry points at the
        // signature, not at the data.
        std::uint32_t offset = static_cast<std::uint32_t>(out.size());

        // Bytes 4-29 of the local header; the central entry repeats 4-27.
        std::string common;
        Put16(common, encoded.method == 8 ? 20 : 10);
        Put16(common, 0);
        Put16(common, encoded.method);
        Put16(common, time);
        Put16(common, date);
        // The CRC covers the member's original bytes, not the encoded ones, as ExtractBytes checks
        // it after decoding.
        Put32(common, zipcodec::Crc32(member.bytes));
        Put32(common, static_cast<std::uint32_t>(encoded.data.size()));
        Put32(common, static_cast<std::uint32_t>(member.bytes.size()));
        Put16(common, static_cast<unsigned>(member.name.size()));

        Put32(out, kLocalSignature);
        out += common;
        // The extra length is kept out of `common`, since the directory entry writes its own among
        // the fields that follow.
        Put16(out, 0);
        out += member.name;
        out += encoded.data;

        Put32(central, kCentralSignature);
        Put16(central, kMadeBy);
        central += common;
        Put16(central, 0);  // extra
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, kArchiveAttribute);
        Put32(central, offset);
        central += member.name;
    }
    // The sum is checked before the casts below, so the directory's size and its offset both fit
    // their 32-bit fields.
    if (out.size() + central.size() > kLimit) throw EZipError("Archive too large");
    std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    Put32(out, kEndSignature);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(members_.size()));
    Put16(out, static_cast<unsigned>(members_.size()));
    Put32(out, static_cast<std::uint32_t>(central.size()));
    Put32(out, centralOffset);
    if (Comment.size() > 0xFFFF) throw EZipError("Archive comment too long");
    Put16(out, static_cast<unsigned>(Comment.size()));
    out += Comment;
    return out;
}

void TZip::SaveToStream(TStream& target) const {
    target.WriteString(SaveToBytes());
}

// The existence check comes first to spare the encoding work. SaveToBytes then finishes before
// WriteFileAtomically is called, so a member or archive that is too large leaves the old file as
// it was.
void TZip::Save() {
    if (FileName.empty()) throw EZipError("No archive name");
    if (!Overwrite && FileExists(FileName))
        throw EFCreateError(Format("Cannot create file \"%s\". %s", {FileName, "File exists"}));
    WriteFileAtomically(FileName, SaveToBytes());
}

// --- TUnZip

void TUnZip::Open(std::string_view path) {
    Close();
    std::string bytes = ReadFileBytes(path);
    // Only errors about the archive's content get the path added; a failure to read the file
    // passes through unchanged. The exception is changed by reference, so the bare `throw` carries
    // the new message.
    try {
        OpenBytes(std::move(bytes));
    } catch (EZipError& e) {
        e.SetMessage(Format("%s: \"%s\"", {e.Message(), std::string(path)}));
        throw;
    }
    // Set last because OpenBytes calls Close, which would clear it.
    fileName_ = std::string(path);
}

void TUnZip::Close() {
    fileName_.clear();
    bytes_.clear();
    entries_.clear();
    comment_.clear();
}

// Everything is parsed into locals and handed to the fields at the end, so a refused archive
// leaves the object closed rather than half filled.
void TUnZip::OpenBytes(std::string bytes) {
    Close();
    const std::string_view all(bytes);
    if (all.size() < kEndSize) throw EZipError("Not a ZIP archive");

    // The end record is the last one whose comment reaches exactly to the end of the file.
    std::size_t end = std::string_view::npos;
    // A comment has at most 65535 bytes, which bounds the search. In a file of 100000 bytes it
    // runs from 99978 down to 34443.
    std::size_t lowest = all.size() - kEndSize > 0xFFFF ? all.size() - kEndSize - 0xFFFF : 0;
    // Starting one too high and decrementing inside the test makes the body see both ends of the
    // range, and lets the unsigned index stop correctly when `lowest` is 0.
    for (std::size_t at = all.size() - kEndSize + 1; at-- > lowest;) {
        // The length test skips signature bytes that merely occur inside a comment, unless the
        // length read there happens to fit as well.
        if (Get32(all, at) == kEndSignature && at + kEndSize + Get16(all, at + 20) == all.size()) {
            end = at;
            break;
        }
    }
    if (end == std::string_view::npos) throw EZipError("Not a ZIP archive");
    const std::string comment(all.substr(end + kEndSize));
    const std::uint16_t disk = Get16(all, end + 4);
    const std::uint16_t centralDisk = Get16(all, end + 6);
    const std::uint16_t onDisk = Get16(all, end + 8);
    const std::uint16_t count = Get16(all, end + 10);
    const std::uint32_t centralSize = Get32(all, end + 12);
    const std::uint32_t centralOffset = Get32(all, end + 16);
    // In the ZIP format these maximum values say that the real number is in a ZIP64 record.
    if (count == 0xFFFF || centralSize == 0xFFFFFFFF || centralOffset == 0xFFFFFFFF)
        throw EZipError("ZIP64 archives are not supported");
    if (disk != 0 || centralDisk != 0 || onDisk != count)
        throw EZipError("Multi-volume archives are not supported");
    // The first test keeps the subtraction in the second from wrapping; adding offset and size in
    // 32 bits could overflow instead.
    if (centralOffset > end || centralSize > end - centralOffset)
        throw EZipError("Damaged ZIP directory");

    std::vector<TZipEntry> entries;
    entries.reserve(count);
    std::size_t at = centralOffset;
    const std::size_t centralEnd = centralOffset + static_cast<std::size_t>(centralSize);
    for (unsigned i = 0; i < count; ++i) {
        // `at` never passes centralEnd, because an entry's full length is checked before `at`
        // moves on. The subtraction therefore cannot wrap.
        if (centralEnd - at < kCentralSize || Get32(all, at) != kCentralSignature)
            throw EZipError("Damaged ZIP directory");
        std::size_t nameLength = Get16(all, at + 28);
        std::size_t extraLength = Get16(all, at + 30);
        std::size_t commentLength = Get16(all, at + 32);
        std::size_t length = kCentralSize + nameLength + extraLength + commentLength;
        if (centralEnd - at < length) throw EZipError("Damaged ZIP directory");
        TZipEntry entry;
        entry.Flags = Get16(all, at + 8);
        entry.Method = Get16(all, at + 10);
        entry.Modified = FromDos(Get16(all, at + 14), Get16(all, at + 12));
        entry.Crc32 = Get32(all, at + 16);
        entry.CompressedSize = Get32(all, at + 20);
        entry.Size = Get32(all, at + 24);
        entry.HeaderOffset = Get32(all, at + 42);
        entry.Name = std::string(all.substr(at + kCentralSize, nameLength));
        if (entry.CompressedSize == 0xFFFFFFFF || entry.Size == 0xFFFFFFFF ||
            entry.HeaderOffset == 0xFFFFFFFF)
            throw EZipError("ZIP64 archives are not supported");
        // Guarantees that the 30 fixed bytes of the local header lie before the directory, and
        // ExtractBytes reads them without a further check. With the directory at 45, offset 15 is
        // the highest accepted.
        if (entry.HeaderOffset > centralOffset || centralOffset - entry.HeaderOffset < kLocalSize)
            throw EZipError("Damaged ZIP directory");
        entries.push_back(std::move(entry));
        at += length;
    }
    // `all` looks into `bytes` and must not be used after this move; the comment was copied out
    // earlier for the same reason.
    bytes_ = std::move(bytes);
    entries_ = std::move(entries);
    comment_ = comment;
}

// Two passes let an exact match win over an earlier one that differs in case. With "A.TXT" and
// "a.txt", "a.txt" gives 1 and "A.txt" gives 0.
int TUnZip::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Name == name) return static_cast<int>(i);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (SameText(entries_[i].Name, name)) return static_cast<int>(i);
    return -1;
}

// The reference points into entries_ and lasts until the archive is closed or another is opened.
// The by-name ExtractBytes subtracts addresses to turn it back into an index.
const TZipEntry& TUnZip::Find(std::string_view name) const {
    int index = IndexOf(name);
    if (index < 0) throw EZipError(Format("Member \"%s\" not found", {std::string(name)}));
    return entries_[static_cast<std::size_t>(index)];
}

std::string TUnZip::ExtractBytes(int index) const {
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    const TZipEntry& entry = entries_[static_cast<std::size_t>(index)];
    const std::string_view all(bytes_);
    auto damaged = [&](const char* why) {
        return EZipError(Format("%s: member \"%s\"", {why, entry.Name}));
    };

    // The local header repeats the name and may carry a different extra field; the sizes come
    // from the directory (a member written as a stream keeps them after its data).
    const std::size_t at = static_cast<std::size_t>(entry.HeaderOffset);
    if (Get32(all, at) != kLocalSignature) throw damaged("Damaged ZIP member header");
    // Name and extra lengths come from the local header, as its extra field may be longer or
    // shorter than the directory's. A header at 0 with a 5-byte name and no extra field puts the
    // data at 35.
    const std::size_t dataStart = at + kLocalSize + Get16(all, at + 26) + Get16(all, at + 28);
    // Testing dataStart first keeps the subtraction from wrapping.
    if (dataStart > all.size() || entry.CompressedSize > all.size() - dataStart)
        throw damaged("Damaged ZIP member");
    if (entry.Flags & 0x0001) throw damaged("Encrypted ZIP members are not supported");
    const std::string_view packed = all.substr(dataStart, entry.CompressedSize);

    std::string bytes;
    switch (entry.Method) {
        case 0:
            if (entry.CompressedSize != entry.Size) throw damaged("Damaged ZIP member");
            bytes = std::string(packed);
            break;
        case 1:
            bytes = zipcodec::Unshrink(packed, entry.Size);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            // Methods 2 to 5 are passed on as 1 to 4.
            bytes = zipcodec::Unreduce(packed, entry.Size, entry.Method - 1);
            break;
        case 6:
            bytes = zipcodec::Explode(packed, entry.Size, entry.Flags);
            break;
        case 8:
            if (!AcceptDeflate) throw damaged("Unsupported compression method");
            bytes = zipcodec::Inflate(packed, entry.Size);
            break;
        default:
            throw damaged("Unsupported compression method");
    }
    // The directory's size is checked against what the decoder returned before the CRC is
    // computed.
    if (bytes.size() != entry.Size) throw damaged("Damaged ZIP member");
    if (zipcodec::Crc32(bytes) != entry.Crc32) throw damaged("CRC error");
    return bytes;
}

std::string TUnZip::ExtractBytes(std::string_view name) const {
    return ExtractBytes(static_cast<int>(&Find(name) - entries_.data()));
}

void TUnZip::ExtractToStream(std::string_view name, TStream& target) const {
    target.WriteString(ExtractBytes(name));
}

// The member is extracted and checked before the target is looked at, so a damaged member is
// reported even when the file already exists.
void TUnZip::ExtractToFile(std::string_view name, std::string_view path) const {
    std::string bytes = ExtractBytes(name);
    if (!Overwrite && FileExists(path))
        throw EFCreateError(
            Format("Cannot create file \"%s\". %s", {std::string(path), "File exists"}));
    WriteFileAtomically(path, bytes);
}

// The stored name is used from here on, not the caller's, which may differ in case. It is checked
// as text first, and the joined path is then tested against the folder as well.
std::string TUnZip::ExtractToFolder(std::string_view name, std::string_view folder) const {
    const TZipEntry& entry = Find(name);
    if (!IsSafeMemberName(entry.Name))
        throw EZipError(Format("Invalid member name \"%s\"", {entry.Name}));
    std::string path = PathJoin(folder, NormalizePath(entry.Name));
    if (!IsPathInside(path, folder))
        throw EZipError(Format("Invalid member name \"%s\"", {entry.Name}));
    ExtractToFile(entry.Name, path);
    return path;
}
