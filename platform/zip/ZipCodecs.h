// The member encodings of the ZIP layer, each a function from bytes to bytes. The decoders take
// the member's declared size and trust nothing else they read: a code that refers outside the
// tables, output beyond the declared size, or input that ends before the output is complete
// raises EZipError. Bits are taken least significant first from each byte (all three old
// methods), so the shared bit readers below serve every decoder.
//
// Shrink (method 1): LZW with codes of 9 to 13 bits. Codes 0-255 are the bytes, 257-8191 the
// strings learnt so far; code 256 is followed by one control code: 1 widens the codes by one
// bit, 2 frees every learnt string that no other learnt string extends (a partial clear), after
// which new strings take the lowest free codes again. The reader learns one string per data
// code after the first (the previous string plus the first byte of the current one); the writer
// keeps an exact copy of the reader's table, so whatever a reader of this method learns, the
// writer learnt too.
//
// Reduce (methods 2-5, factor 1-4): 256 follower sets first (for byte 255 down to 0: a 6-bit
// count, then that many 8-bit bytes); then each byte is either 8 literal bits (no followers, or
// a 1 flag bit) or a 0 flag bit and an index into the followers of the previous byte. The bytes
// so obtained run through the expander: 0x90 0x00 is a literal 0x90, 0x90 V [L] D copies
// (V & mask) (+ L when the mask is full) + 3 bytes from ((V >> (8 - factor)) * 256 + D + 1) back.
//
// Implode (method 6): general-purpose flag bit 1 chooses the 8K dictionary (7 low distance bits,
// else 4K with 6), bit 2 the third Shannon-Fano tree for literals (minimum match 3, else raw
// literal bytes and minimum match 2). The trees lead the data, literal tree first: one byte
// holding the count of the following bytes minus one, each of them a run of (high nibble + 1)
// values of bit length (low nibble + 1).
//
// Copies that reach before the first byte of the member read zeros, as the old readers did.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Exception.h"

ZV_DECLARE_EXCEPTION(EZipError, EStreamError);

namespace zipcodec {

std::uint32_t Crc32(std::string_view bytes);

std::string Shrink(std::string_view data);
std::string Unshrink(std::string_view packed, std::uint64_t size);

// `factor` 1-4 (methods 2-5).
std::string Unreduce(std::string_view packed, std::uint64_t size, int factor);

// `flags` is the member's general-purpose bit field.
std::string Explode(std::string_view packed, std::uint64_t size, std::uint16_t flags);

// Raw deflate streams (method 8) through zlib.
std::string Deflate(std::string_view data);
std::string Inflate(std::string_view packed, std::uint64_t size);

}  // namespace zipcodec
