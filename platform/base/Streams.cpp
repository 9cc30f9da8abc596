/*
 * Moves bytes through one stream interface over memory, borrowed bytes and open file descriptors.
 * A derived stream supplies Read, Write and Seek, which may transfer less than asked; ReadBuffer,
 * WriteBuffer and CopyFrom are built on them and turn a short transfer into an exception. The two
 * in-memory streams keep their own position, which may lie past the end, while the file stream
 * leaves its position to the descriptor. Saving a memory stream to a file replaces the file
 * through WriteFileAtomically, whereas the file stream changes the file in place.
 */
#include "platform/base/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

// Finds the size by seeking to the end and back, so it moves the position for a moment.
// TFileStream relies on this version; the in-memory streams override it.
std::int64_t TStream::Size() {
    std::int64_t here = Position();
    std::int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream does not support size changes"); }

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // A count of 0 succeeds without calling Read. After a short read the bytes that did arrive are
    // in the buffer and the position has moved past them.
    if (count < 0 || (count > 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count < 0 || (count > 0 && Write(buffer, count) != count)) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // Only a count of 0 rewinds the source; any other count copies from where the source stands.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    char buffer[65536];
    std::int64_t left = count;
    while (left > 0) {
        // For 150000 bytes the chunks are 65536, 65536 and 18928. A source that ends early raises
        // EReadError, with the earlier chunks already written.
        std::int64_t n = std::min<std::int64_t>(left, sizeof buffer);
        source.ReadBuffer(buffer, n);
        WriteBuffer(buffer, n);
        left -= n;
    }
    return count;
}

// --- TMemoryStream

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    // Seek sets no upper limit, so the position can exceed the size; the lower bound of 0 makes
    // such a read return nothing. With 10 bytes and position 8, a request for 5 yields 2.
    std::int64_t available = std::max<std::int64_t>(0, Size() - position_);
    std::int64_t n = std::clamp<std::int64_t>(count, 0, available);
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    const auto n = static_cast<std::size_t>(count);
    const auto at = static_cast<std::size_t>(position_);
    if (at == data_.size()) {
        // Writing at the end (a save) copies the bytes once, without zeroing the room first.
        data_.append(static_cast<const char*>(buffer), n);
    } else {
        // Overwrites what is there and grows only by the overhang: 5 bytes written at position 8
        // of 10 give a size of 13. If the position lies past the end, the resize fills the gap
        // with zeros.
        if (at + n > data_.size()) data_.resize(at + n);
        std::memcpy(data_.data() + at, buffer, n);
    }
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case TSeekOrigin::soBeginning: position_ = offset; break;
        case TSeekOrigin::soCurrent: position_ += offset; break;
        case TSeekOrigin::soEnd: position_ = Size() + offset; break;
    }
    // A seek before the start stops at 0 rather than failing.
    if (position_ < 0) position_ = 0;
    return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
    // Shrinking pulls the position back to the new end; growing leaves it alone and adds zero
    // bytes.
    if (position_ > size) position_ = size;
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

std::string TMemoryStream::TakeBytes() {
    // The buffer is handed out by move, and the stream is left empty at position 0, ready for
    // reuse.
    position_ = 0;
    return std::exchange(data_, {});
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    std::int64_t n = source.Size();
    data_.resize(static_cast<std::size_t>(n));
    source.ReadBuffer(data_.data(), n);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& target) const {
    // Writes the whole content whatever this stream's position, starting at the target's current
    // position.
    target.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TMemoryStream::LoadFromFile(std::string_view path) {
    // The file is read before the assignment, so a read that throws leaves the old content and
    // position in place.
    data_ = ReadFileBytes(path);
    position_ = 0;
}

void TMemoryStream::SaveToFile(std::string_view path) const { WriteFileAtomically(path, data_); }

// --- TBytesReadStream

std::int64_t TBytesReadStream::Read(void* buffer, std::int64_t count) {
    // The stream holds only a view, so the owner must keep the bytes alive while it is read.
    std::int64_t available = std::max<std::int64_t>(0, Size() - position_);
    std::int64_t n = std::clamp<std::int64_t>(count, 0, available);
    if (n > 0) std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

// Accepting 0 bytes makes WriteBuffer raise EWriteError for any positive count.
std::int64_t TBytesReadStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TBytesReadStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case TSeekOrigin::soBeginning: position_ = offset; break;
        case TSeekOrigin::soCurrent: position_ += offset; break;
        case TSeekOrigin::soEnd: position_ = Size() + offset; break;
    }
    if (position_ < 0) position_ = 0;
    return position_;
}

// --- TFileStream

TFileStream::TFileStream(std::string_view path, unsigned mode) : path_(ResolvePath(path)) {
    // Compared as a whole value and before the access bits: the low two bits of fmCreate are 0, so
    // the test below would take it for read-only.
    if (mode == fmCreate) {
        // An existing file is emptied at once. The permission argument counts only for a file that
        // open creates, so the fchmod below also covers one that was there already.
        fd_ = ::open(EncodeSystemPath(path_).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw EFCreateError(Format("Cannot create file \"%s\". %s", {path, std::strerror(errno)}));
        // Owner only, as every file the program writes (see SafeFile).
        (void)::fchmod(fd_, 0600);
        return;
    }
    int flags = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    fd_ = ::open(EncodeSystemPath(path_).c_str(), flags | O_CLOEXEC);
    if (fd_ < 0)
        throw EFOpenError(Format("Cannot open file \"%s\". %s", {path, std::strerror(errno)}));
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t total = 0;
    char* p = static_cast<char*>(buffer);
    // The system may deliver less than asked, so reading goes on until the count is met. An
    // interrupted call is repeated; end of file and an error both end the loop and show only as a
    // short count.
    while (total < count) {
        ssize_t n = ::read(fd_, p + total, static_cast<std::size_t>(count - total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
    }
    return total;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    std::int64_t total = 0;
    const char* p = static_cast<const char*>(buffer);
    while (total < count) {
        ssize_t n = ::write(fd_, p + total, static_cast<std::size_t>(count - total));
        if (n < 0 && errno == EINTR) continue;
        // An error such as a full disk ends the loop, and the caller sees the bytes written so
        // far; WriteBuffer turns that into EWriteError.
        if (n <= 0) break;
        total += n;
    }
    return total;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                 : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                    : SEEK_END;
    // A target before the start fails with -1 and leaves the position as it was, unlike the
    // in-memory streams, which stop at 0. SetPosition drops this result.
    off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

void TFileStream::SetSize(std::int64_t size) {
    // ftruncate does not move the descriptor's position, so after shrinking it can lie past the
    // end.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw EWriteError("Stream write error");
}
