// Bits taken least significant first from a byte string, as the old ZIP methods pack them.
// Reading past the end raises EZipError: a member never ends in the middle of a code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/zip/ZipCodecs.h"

namespace zipcodec {

class LsbBitReader {
public:
    explicit LsbBitReader(std::string_view bytes) : bytes_(bytes) {}

    // True when at least `count` (1-25) more bits can be read.
    bool Has(int count) {
        Fill();
        return bits_ >= count;
    }

    std::uint32_t Get(int count) {
        if (!Has(count)) throw EZipError("Compressed data ends too early");
        std::uint32_t value = static_cast<std::uint32_t>(buffer_ & ((1u << count) - 1));
        buffer_ >>= count;
        bits_ -= count;
        return value;
    }

private:
    void Fill() {
        while (bits_ <= 56 && next_ < bytes_.size()) {
            buffer_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[next_++]))
                       << bits_;
            bits_ += 8;
        }
    }

    std::string_view bytes_;
    std::size_t next_ = 0;
    std::uint64_t buffer_ = 0;
    int bits_ = 0;
};

}  // namespace zipcodec
