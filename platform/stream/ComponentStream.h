// The component-streaming value encoding that table files are written in: a sequence of tagged
// values, each one tag byte followed by its payload. Multi-byte numbers are little-endian.
//
//   tag   name            payload
//   0x00  end of list     none
//   0x01  list begin      none; the items follow up to the matching 0x00
//   0x02  8-bit integer   1 byte, signed
//   0x03  16-bit integer  2 bytes, signed
//   0x04  32-bit integer  4 bytes, signed
//   0x05  extended float  10 bytes: 64-bit significand with an explicit integer bit, then a
//                         15-bit exponent (bias 16383) with the sign in the top bit of byte 9
//   0x06  short string    1 length byte (0-255), then the bytes (Windows-1252, no terminator)
//   0x08  false           none
//   0x09  true            none
//   0x0C  long string     4-byte length, then the bytes
//
// A stream starts with the untagged signature "TPF0". Integers are written in the narrowest
// form, strings of up to 255 bytes as short strings, floats always as extended floats.
//
// The reader trusts nothing it reads: every length is checked against what remains of the
// stream before anything is allocated or copied, lists nest only up to kMaxNesting when values
// are skipped, and every failure is an EReadError with one of the messages below:
//   "Invalid stream format"   the signature is not "TPF0";
//   "Invalid property value"  a tag is not one the caller may accept at that place;
//   "Stream read error"       the stream ends before the value does.
//
// Both sides buffer their bytes; the writer must be flushed (or destroyed) before the target
// stream is used again, and the reader leaves the stream positioned after the last value it
// consumed when it is destroyed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Streams.h"

enum class TValueType : std::uint8_t {
    vaNull = 0x00,
    vaList = 0x01,
    vaInt8 = 0x02,
    vaInt16 = 0x03,
    vaInt32 = 0x04,
    vaExtended = 0x05,
    vaString = 0x06,
    vaFalse = 0x08,
    vaTrue = 0x09,
    vaLString = 0x0C,
};

// Exact conversions between double and the 80-bit extended layout, done bit by bit so that
// they do not depend on the machine's long double. A double always fits exactly; an extended
// value is rounded to the nearest double (ties to even), overflowing to infinity and
// underflowing through the subnormals to zero.
void DoubleToExtended(double value, std::uint8_t out[10]);
double ExtendedToDouble(const std::uint8_t in[10]);

// The encodings of single values, written at `out` (which has room for them); each returns the
// end of what it wrote. The writer below uses them, and so may a caller that encodes many
// values straight into the writer's buffer (TWriter::Reserve).
namespace StreamValue {
// The most bytes an integer, a float and a boolean take.
constexpr std::size_t kMaxInteger = 5, kMaxFloat = 11, kMaxBoolean = 1;
// The bytes a string of `size` bytes takes.
constexpr std::size_t StringSize(std::size_t size) {
    return (size <= 255 ? 2 : 5) + size;
}
inline std::uint8_t* PutInteger(std::uint8_t* out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    if (value >= -128 && value <= 127) {
        out[0] = static_cast<std::uint8_t>(TValueType::vaInt8);
        out[1] = static_cast<std::uint8_t>(u);
        return out + 2;
    }
    if (value >= -32768 && value <= 32767) {
        out[0] = static_cast<std::uint8_t>(TValueType::vaInt16);
        out[1] = static_cast<std::uint8_t>(u);
        out[2] = static_cast<std::uint8_t>(u >> 8);
        return out + 3;
    }
    out[0] = static_cast<std::uint8_t>(TValueType::vaInt32);
    for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<std::uint8_t>(u >> (8 * i));
    return out + 5;
}
inline std::uint8_t* PutBoolean(std::uint8_t* out, bool value) {
    *out = static_cast<std::uint8_t>(value ? TValueType::vaTrue : TValueType::vaFalse);
    return out + 1;
}
inline std::uint8_t* PutFloat(std::uint8_t* out, double value) {
    out[0] = static_cast<std::uint8_t>(TValueType::vaExtended);
    DoubleToExtended(value, out + 1);
    return out + 11;
}
// A string's tag and length; its bytes follow.
inline std::uint8_t* PutStringHead(std::uint8_t* out, std::size_t size) {
    if (size <= 255) {
        out[0] = static_cast<std::uint8_t>(TValueType::vaString);
        out[1] = static_cast<std::uint8_t>(size);
        return out + 2;
    }
    out[0] = static_cast<std::uint8_t>(TValueType::vaLString);
    for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return out + 5;
}
}  // namespace StreamValue

class TWriter {
public:
    static constexpr int kMinBufferSize = 16384;

    TWriter(TStream& stream, int bufferSize);
    ~TWriter();
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    void WriteSignature();
    void WriteValue(TValueType type) { PutByte(static_cast<std::uint8_t>(type)); }
    void WriteListBegin() { WriteValue(TValueType::vaList); }
    void WriteListEnd() { WriteValue(TValueType::vaNull); }
    void WriteInteger(std::int32_t value);
    void WriteBoolean(bool value) { WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse); }
    void WriteFloat(double value);
    void WriteString(std::string_view value);
    // Writes the buffered bytes to the stream.
    void FlushBuffer();

    // Room for `count` bytes (at most Capacity()) in the buffer, flushing it first when it
    // lacks it; the caller writes there and then commits what it wrote.
    std::uint8_t* Reserve(std::size_t count) {
        if (count > capacity_ - used_) FlushBuffer();
        return buffer_.data() + used_;
    }
    void Commit(const std::uint8_t* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
    std::size_t Capacity() const { return capacity_; }

private:
    void PutByte(std::uint8_t byte) {
        if (used_ >= capacity_) FlushBuffer();
        buffer_[used_++] = byte;
    }
    void PutBytes(const void* data, std::size_t count);

    TStream& stream_;
    std::size_t capacity_;
    std::vector<std::uint8_t> buffer_;  // capacity_ bytes, used_ of them written
    std::size_t used_ = 0;
};

class TReader {
public:
    static constexpr int kMinBufferSize = 16384;
    // How deep SkipValue follows nested lists before it calls the stream bad.
    static constexpr int kMaxNesting = 64;

    TReader(TStream& stream, int bufferSize);
    ~TReader();
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    // Raises "Invalid stream format" unless the next four bytes are "TPF0".
    void ReadSignature();
    // The next tag, consumed or only looked at.
    TValueType ReadValue();
    TValueType NextValue();
    // Raises "Invalid property value" unless the next tag is `expected`, which is consumed.
    void CheckValue(TValueType expected);
    void ReadListBegin() { CheckValue(TValueType::vaList); }
    void ReadListEnd() { CheckValue(TValueType::vaNull); }
    // True (without consuming it) when the next tag ends a list.
    bool EndOfList() { return NextValue() == TValueType::vaNull; }

    // Accepts the three integer tags.
    std::int32_t ReadInteger();
    // Accepts the true and false tags; any other tag is "Invalid property value".
    bool ReadBoolean();
    // Accepts an extended float or any integer tag.
    double ReadFloat();
    // Accepts a short or a long string.
    std::string ReadString();
    // Reads the string into `out`, reusing its storage.
    void ReadString(std::string& out);
    // The string's bytes without a copy where they are buffered; valid until the next read.
    std::string_view ReadStringView();
    // Steps over one value of any known kind, lists included.
    void SkipValue();

    // The buffered bytes from the position on, after making at least `count` of them
    // available (at most the buffer's size) or all that the stream still holds; returns how
    // many there are. Never raises: a stream that ends early only shows fewer bytes. A caller
    // that decodes values in place consumes what it used with Skip.
    std::size_t Peek(std::size_t count, const std::uint8_t*& bytes);
    // Consumes `count` bytes that Peek showed.
    void Skip(std::size_t count) { pos_ += count; }
    std::size_t BufferSize() const { return buffer_.size(); }

    // The logical position in the stream (after the last byte consumed) and the stream's size.
    std::int64_t Position() const { return streamPos_ - static_cast<std::int64_t>(end_ - pos_); }
    std::int64_t Size() const { return streamSize_; }
    std::int64_t Remaining() const { return streamSize_ - Position(); }

private:
    [[noreturn]] static void ReadError();
    [[noreturn]] static void PropertyError();
    // Makes at least `count` bytes available in the buffer or raises "Stream read error".
    void Need(std::size_t count) {
        if (static_cast<std::size_t>(end_ - pos_) < count) Fill(count);
    }
    void Fill(std::size_t count);
    void GetBytes(void* out, std::size_t count);
    std::uint32_t StringLength(TValueType type);
    void SkipValueAt(int depth);

    TStream& stream_;
    std::vector<std::uint8_t> buffer_;
    const std::uint8_t* pos_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    // Where the stream stands (the end of the buffered bytes) and where it ends.
    std::int64_t streamPos_ = 0;
    std::int64_t streamSize_ = 0;
    std::string scratch_;  // long strings that do not fit in the buffer
};
