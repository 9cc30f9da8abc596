// The SHA-1 digest of a file (FIPS 180-1), computed by Qt's hash. The per-user key of every
// enciphered value is built from the digest of the user's key file, so the digest must be the
// standard one for any length; it is handed out as the five words H0..H4.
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
    TSha1Digest h_{};
};
