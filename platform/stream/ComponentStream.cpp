/*
 * Turns typed values into tagged bytes and back, with a bit-level converter between double and the
 * 80-bit float layout underneath both directions. The writer gathers encoded values in one buffer
 * and hands it to the stream when the next bytes don't fit, on an explicit flush or on
 * destruction. The reader keeps a window of unread bytes between pos_ and end_; value methods
 * first make enough bytes available, then decode and advance pos_. streamPos_ must follow each
 * read from the stream, because the logical position, the length checks and the final
 * repositioning are computed from it.
 */
#include "platform/stream/ComponentStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/base/Exception.h"

namespace {

// The extended format stores its integer bit explicitly here, whereas a double only implies it.
constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kDoubleFraction = (std::uint64_t{1} << 52) - 1;

// Shifting instead of copying memory makes the byte order independent of the machine. The caller
// keeps bytes at 8 or below.
void PutLe(std::uint8_t* out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLe(const std::uint8_t* in, int bytes) {
    std::uint64_t value = 0;
    // The byte is widened to 64 bits before the shift; as a plain int it could not be shifted by
    // up to 56.
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{in[i]} << (8 * i);
    return value;
}

}  // namespace

// Splits the double into sign, exponent and fraction, then rebuilds them with the wider exponent
// bias. For 1.0 the exponent field is 1023 and the fraction 0, so the significand is the top bit
// alone and the new exponent 16383, stored as seven 00 bytes, then 80 FF 3F.
void DoubleToExtended(double value, std::uint8_t out[10]) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const unsigned sign = static_cast<unsigned>(bits >> 63);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & kDoubleFraction;
    std::uint64_t significand = 0;
    unsigned biased = 0;
    if (exponent == 0x7FF) {
        // Infinity keeps a zero fraction, a NaN its payload (and so its quiet bit).
        biased = 0x7FFF;
        significand = kTopBit | (fraction << 11);
    } else if (exponent == 0) {
        // Zero skips this branch and keeps significand and exponent at 0, while its sign is still
        // written below, so -0.0 survives.
        if (fraction != 0) {
            // A subnormal double is a normal extended: fraction * 2^-1074, normalised.
            const int shift = std::countl_zero(fraction);
            significand = fraction << shift;
            // For the smallest subnormal, fraction 1, shift is 63 and the exponent becomes 15309,
            // which is 16383 - 1074.
            biased = static_cast<unsigned>(16383 + 63 - 1074 - shift);
        }
    } else {
        // The 52 fraction bits move up by 11 to sit directly below the integer bit, so nothing is
        // rounded.
        significand = kTopBit | (fraction << 11);
        biased = static_cast<unsigned>(exponent - 1023 + 16383);
    }
    PutLe(out, significand, 8);
    PutLe(out + 8, biased | (sign << 15), 2);
}

double ExtendedToDouble(const std::uint8_t in[10]) {
    std::uint64_t significand = GetLe(in, 8);
    const unsigned signExponent = static_cast<unsigned>(GetLe(in + 8, 2));
    const std::uint64_t sign = std::uint64_t{signExponent >> 15} << 63;
    const int biased = static_cast<int>(signExponent & 0x7FFF);
    if (biased == 0x7FFF) {
        if (significand == kTopBit)
            return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
        // Every other pattern with the top exponent is not a number; keep what fits of the
        // payload and make it quiet.
        const std::uint64_t payload = (significand >> 11) & kDoubleFraction;
        // Setting bit 51 also keeps the fraction nonzero; with a zero payload the pattern would
        // otherwise read as infinity.
        return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52) | payload |
                                     (std::uint64_t{1} << 51));
    }
    // A zero significand is a signed zero whatever the exponent says. It must leave here, since
    // the normalising shift below would be by 64 bits.
    if (significand == 0) return std::bit_cast<double>(sign);

    // value = significand * 2^power; exponent 0 (denormal) counts as 1, and an unnormal
    // (integer bit clear) is normalised like any other.
    int power = (biased == 0 ? 1 : biased) - 16383 - 63;
    const int lead = std::countl_zero(significand);
    // Moves the leading one to bit 63 and lowers the power by the same amount, so the value is
    // unchanged and the later steps can rely on that bit being set.
    significand <<= lead;
    power -= lead;
    const int top = power + 63;  // exponent of the leading bit
    if (top > 1023) return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
    if (top >= -1022) {
        // The upper 53 bits are kept and the lower 11 decide the rounding. 0x400 is exactly half a
        // unit, and a tie goes up only when the kept mantissa is odd.
        std::uint64_t mantissa = significand >> 11;
        const std::uint64_t rest = significand & 0x7FF;
        int exponent = top;
        if (rest > 0x400 || (rest == 0x400 && (mantissa & 1) != 0)) {
            // Rounding up 53 one bits carries into a 54th. Halving restores the width and raises
            // the exponent by one, which can itself overflow to infinity.
            if (++mantissa == (std::uint64_t{1} << 53)) {
                mantissa >>= 1;
                if (++exponent > 1023) {
                    return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52));
                }
            }
        }
        // The mask drops the leading one, which a normal double implies.
        return std::bit_cast<double>(sign | (std::uint64_t(exponent + 1023) << 52) |
                                     (mantissa & kDoubleFraction));
    }
    // Subnormal result: units of 2^-1074.
    const int shift = -(power + 1074);  // at least 12 here
    // Beyond 64 the value is less than half of the smallest subnormal, so it rounds to a signed
    // zero.
    if (shift > 64) return std::bit_cast<double>(sign);
    // A shift by 64 is undefined for a 64-bit type, so that case is written out: no whole units,
    // and the entire significand is the remainder. A significand of exactly 2^63 is then a tie
    // with even 0 and gives zero; a larger one rounds up to one unit.
    std::uint64_t units = shift == 64 ? 0 : significand >> shift;
    const std::uint64_t rest =
        shift == 64 ? significand : significand & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (units & 1) != 0)) ++units;  // may become the least normal
    return std::bit_cast<double>(sign | units);
}

// ---------------------------------------------------------------------------------------------
// Writer

TWriter::TWriter(TStream& stream, int bufferSize)
    : stream_(stream),
      capacity_(static_cast<std::size_t>(std::max(bufferSize, kMinBufferSize))),
      buffer_(capacity_) {}

TWriter::~TWriter() {
    try {
        FlushBuffer();
    } catch (...) {
        // A destructor must not throw; callers that need the error flush explicitly.
    }
}

// used_ is cleared after the write returns, so if the stream raises, the bytes stay buffered and a
// later flush, including the destructor's, tries them again.
void TWriter::FlushBuffer() {
    if (used_ == 0) return;
    stream_.WriteBuffer(buffer_.data(), static_cast<std::int64_t>(used_));
    used_ = 0;
}

// Keeps the byte order by flushing what is buffered before a block too large for the buffer goes
// straight to the stream. With a capacity of 16384, a 20000-byte string takes that direct route.
void TWriter::PutBytes(const void* data, std::size_t count) {
    if (count > capacity_ - used_) {
        FlushBuffer();
        if (count > capacity_) {
            stream_.WriteBuffer(data, static_cast<std::int64_t>(count));
            return;
        }
    }
    std::memcpy(buffer_.data() + used_, data, count);
    used_ += count;
}

void TWriter::WriteSignature() {
    PutBytes("TPF0", 4);
}

void TWriter::WriteInteger(std::int32_t value) {
    std::uint8_t bytes[StreamValue::kMaxInteger];
    // The encoder returns the end of what it wrote, so the difference is the length. 300 gives
    // three bytes, 03 2C 01.
    PutBytes(bytes, static_cast<std::size_t>(StreamValue::PutInteger(bytes, value) - bytes));
}

void TWriter::WriteFloat(double value) {
    std::uint8_t bytes[StreamValue::kMaxFloat];
    StreamValue::PutFloat(bytes, value);
    PutBytes(bytes, sizeof bytes);
}

void TWriter::WriteString(std::string_view value) {
    // Checked before the head is written, so a refused string leaves no partial value behind.
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw EWriteError("Stream write error");
    }
    std::uint8_t head[5];
    PutBytes(head, static_cast<std::size_t>(StreamValue::PutStringHead(head, value.size()) - head));
    PutBytes(value.data(), value.size());
}

// ---------------------------------------------------------------------------------------------
// Reader

TReader::TReader(TStream& stream, int bufferSize)
    : stream_(stream), buffer_(static_cast<std::size_t>(std::max(bufferSize, kMinBufferSize))) {
    streamPos_ = stream_.Position();
    // The size is taken once, here, and is never less than the starting position, so Remaining()
    // does not start out negative.
    streamSize_ = std::max(stream_.Size(), streamPos_);
    pos_ = end_ = buffer_.data();
}

// Buffering reads ahead of the values consumed, so the stream is moved back to the logical
// position. With the stream at 16384 and 100 bytes unread, it goes to 16284. An empty window needs
// no seek.
TReader::~TReader() {
    if (pos_ == end_) return;
    try {
        stream_.SetPosition(Position());
    } catch (...) {
        // Only the position after the last value is lost; nothing to report from here.
    }
}

void TReader::ReadError() {
    throw EReadError("Stream read error");
}
void TReader::PropertyError() {
    throw EReadError("Invalid property value");
}

// Moves the unread bytes to the front of the buffer and reads behind them, asking for all the free
// room and not just count. This overwrites buffered data, so earlier string views and Peek
// pointers become invalid.
void TReader::Fill(std::size_t count) {
    const std::size_t kept = static_cast<std::size_t>(end_ - pos_);
    if (count > buffer_.size()) ReadError();  // callers ask for a few bytes only
    std::memmove(buffer_.data(), pos_, kept);
    std::size_t have = kept;
    // A stream may deliver fewer bytes than asked for, hence the loop; zero or less ends it.
    while (have < count) {
        const std::int64_t got =
            stream_.Read(buffer_.data() + have, static_cast<std::int64_t>(buffer_.size() - have));
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
        streamPos_ += got;
    }
    // The window is updated before the length check, so it is consistent even when the error is
    // raised.
    pos_ = buffer_.data();
    end_ = pos_ + have;
    if (have < count) ReadError();
}

// Copies from the window when it holds enough. Otherwise it takes what is buffered and fetches the
// rest, directly into the target when that is at least half the buffer, or through a refill when
// it is smaller.
void TReader::GetBytes(void* out, std::size_t count) {
    const std::size_t buffered = static_cast<std::size_t>(end_ - pos_);
    if (count <= buffered) {
        std::memcpy(out, pos_, count);
        pos_ += count;
        return;
    }
    if (count > static_cast<std::size_t>(Remaining())) ReadError();
    std::memcpy(out, pos_, buffered);
    pos_ = end_;
    const std::size_t rest = count - buffered;
    if (rest >= buffer_.size() / 2) {
        stream_.ReadBuffer(static_cast<std::uint8_t*>(out) + buffered,
                           static_cast<std::int64_t>(rest));
        streamPos_ += static_cast<std::int64_t>(rest);
    } else {
        Fill(rest);
        std::memcpy(static_cast<std::uint8_t*>(out) + buffered, pos_, rest);
        pos_ += rest;
    }
}

void TReader::ReadSignature() {
    Need(4);
    if (std::memcmp(pos_, "TPF0", 4) != 0) throw EReadError("Invalid stream format");
    pos_ += 4;
}

// The byte is cast without a check, so unknown tags reach the callers, whose switches and
// comparisons reject them.
TValueType TReader::ReadValue() {
    Need(1);
    return static_cast<TValueType>(*pos_++);
}

TValueType TReader::NextValue() {
    Need(1);
    return static_cast<TValueType>(*pos_);
}

void TReader::CheckValue(TValueType expected) {
    if (ReadValue() != expected) PropertyError();
}

std::int32_t TReader::ReadInteger() {
    switch (ReadValue()) {
        case TValueType::vaInt8:
            Need(1);
            // The cast to a signed type restores the sign: byte FF becomes -1, and FE FF in the
            // 16-bit case becomes -2.
            return static_cast<std::int8_t>(*pos_++);
        case TValueType::vaInt16: {
            Need(2);
            const auto value = static_cast<std::int16_t>(GetLe(pos_, 2));
            pos_ += 2;
            return value;
        }
        case TValueType::vaInt32: {
            Need(4);
            const auto value =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLe(pos_, 4)));
            pos_ += 4;
            return value;
        }
        default:
            PropertyError();
    }
}

bool TReader::ReadBoolean() {
    switch (ReadValue()) {
        case TValueType::vaTrue:
            return true;
        case TValueType::vaFalse:
            return false;
        default:
            PropertyError();
    }
}

double TReader::ReadFloat() {
    // The tag is only looked at here because ReadInteger consumes it itself. A 32-bit integer
    // converts to double exactly.
    if (NextValue() != TValueType::vaExtended) {
        switch (NextValue()) {
            case TValueType::vaInt8:
            case TValueType::vaInt16:
            case TValueType::vaInt32:
                return ReadInteger();
            default:
                PropertyError();
        }
    }
    // Tag and ten payload bytes are requested together, so a truncated float raises before pos_
    // moves.
    Need(11);
    const double value = ExtendedToDouble(pos_ + 1);
    pos_ += 11;
    return value;
}

// Expects the tag to be consumed already and leaves pos_ at the first byte of the text.
std::uint32_t TReader::StringLength(TValueType type) {
    std::uint32_t length;
    if (type == TValueType::vaString) {
        Need(1);
        length = *pos_++;
    } else if (type == TValueType::vaLString) {
        Need(4);
        length = static_cast<std::uint32_t>(GetLe(pos_, 4));
        pos_ += 4;
    } else {
        PropertyError();
    }
    // A length beyond the stream's end is a truncated (or forged) file: refuse it before
    // anything is allocated.
    if (length > static_cast<std::uint64_t>(Remaining())) ReadError();
    return length;
}

void TReader::ReadString(std::string& out) {
    const std::uint32_t length = StringLength(ReadValue());
    if (length <= static_cast<std::size_t>(end_ - pos_)) {
        out.assign(reinterpret_cast<const char*>(pos_), length);
        pos_ += length;
        return;
    }
    out.resize(length);
    GetBytes(out.data(), length);
}

// The view points into the buffer, or into scratch_ when the string is not fully buffered; a later
// refill or long string overwrites that memory.
std::string_view TReader::ReadStringView() {
    const std::uint32_t length = StringLength(ReadValue());
    if (length <= static_cast<std::size_t>(end_ - pos_)) {
        const std::string_view view(reinterpret_cast<const char*>(pos_), length);
        pos_ += length;
        return view;
    }
    scratch_.resize(length);
    GetBytes(scratch_.data(), length);
    return scratch_;
}

std::string TReader::ReadString() {
    std::string value;
    ReadString(value);
    return value;
}

void TReader::SkipValue() {
    SkipValueAt(0);
}

std::size_t TReader::Peek(std::size_t count, const std::uint8_t*& bytes) {
    std::size_t have = static_cast<std::size_t>(end_ - pos_);
    // More than the buffer holds can't be shown, so a larger request is cut down.
    count = std::min(count, buffer_.size());
    if (have < count && Remaining() > static_cast<std::int64_t>(have)) {
        std::memmove(buffer_.data(), pos_, have);
        try {
            while (have < count) {
                const std::int64_t got = stream_.Read(
                    buffer_.data() + have, static_cast<std::int64_t>(buffer_.size() - have));
                if (got <= 0) break;
                have += static_cast<std::size_t>(got);
                streamPos_ += got;
            }
        } catch (...) {
            // The value readers meet the failure again where it matters.
        }
        // Runs after a failed read too, because the unread bytes have already been moved to the
        // front.
        pos_ = buffer_.data();
        end_ = pos_ + have;
    }
    bytes = pos_;
    return have;
}

void TReader::SkipValueAt(int depth) {
    const TValueType type = NextValue();
    switch (type) {
        case TValueType::vaList:
            // The outermost list has depth 0, so 64 nested lists pass and the 65th is refused,
            // which bounds the recursion.
            if (depth >= kMaxNesting) PropertyError();
            ++pos_;
            while (!EndOfList()) SkipValueAt(depth + 1);
            // EndOfList only looks at the closing tag, so it is stepped over here.
            ++pos_;
            return;
        case TValueType::vaInt8:
        case TValueType::vaInt16:
        case TValueType::vaInt32:
            ReadInteger();
            return;
        case TValueType::vaExtended:
            ReadFloat();
            return;
        case TValueType::vaFalse:
        case TValueType::vaTrue:
            ++pos_;
            return;
        case TValueType::vaString:
        case TValueType::vaLString: {
            ++pos_;
            std::uint32_t length = StringLength(type);
            // Skips in pieces of what is buffered, so a string longer than the buffer needs no
            // memory of its own. Need(1) ensures that each step advances by at least one byte.
            while (length > 0) {
                Need(1);
                const std::uint32_t step =
                    std::min<std::uint32_t>(length, static_cast<std::uint32_t>(end_ - pos_));
                pos_ += step;
                length -= step;
            }
            return;
        }
        default:
            // An end-of-list tag where a value should stand also ends up here.
            PropertyError();
    }
}
