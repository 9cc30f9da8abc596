// The SHA-1 digest of a file (FIPS 180-1). The per-user key of every enciphered value is built
// from the digest of the user's key file, so the digest must be the standard one for any length.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/Exception.h"

// Raised when the file cannot be opened: "File not found !".
ZV_DECLARE_EXCEPTION(ESecHashException, Exception);

using TSha1Digest = std::array<std::uint32_t, 5>;

class TSecHash {
public:
    // Reads the whole file and returns H0..H4. A file that cannot be opened raises
    // ESecHashException; a read error raises EInOutError. While it works the hourglass cursor is
    // shown when called on the GUI thread.
    TSha1Digest ComputeFile(std::string_view path);
    // The digest of bytes in memory, by the same rules.
    TSha1Digest ComputeBytes(std::string_view bytes);

    const TSha1Digest& Digest() const { return h_; }

private:
    void Start();
    void Block(const unsigned char* block);
    void Update(const unsigned char* data, std::size_t size);
    void Finish();

    TSha1Digest h_{};
    unsigned char buffer_[64] = {};
    std::size_t buffered_ = 0;
    // Counted in 64 bits so that files of 512 MiB and more get the standard digest.
    std::uint64_t totalBytes_ = 0;
};
