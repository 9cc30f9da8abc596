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

private:
    void PutByte(std::uint8_t byte) {
        if (buffer_.size() >= capacity_) FlushBuffer();
        buffer_.push_back(static_cast<char>(byte));
    }
    void PutBytes(const void* data, std::size_t count);

    TStream& stream_;
    std::size_t capacity_;
    std::string buffer_;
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
