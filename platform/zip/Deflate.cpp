// CRC-32 and raw deflate streams through zlib.

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "platform/zip/ZipCodecs.h"

namespace zipcodec {

std::uint32_t Crc32(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        // zlib takes its lengths as uInt, which can be narrower than size_t, so the data goes in
        // pieces of at most 1 GiB. Each call continues from the CRC so far: 2.5 GiB take three
        // rounds.
        uInt chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        crc = crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

std::string Deflate(std::string_view data) {
    z_stream z{};
    // Negative window bits mean a raw stream, without zlib's header and checksum, as ZIP members
    // are stored.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZipError("Deflate cannot start");
    // deflateBound gives the worst case, so a single deflate call with Z_FINISH can complete the
    // stream.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&z, Z_FINISH);
    std::size_t written = z.total_out;
    // Comes before the throw, so that a failure does not leak zlib's state.
    deflateEnd(&z);
    if (result != Z_STREAM_END) throw EZipError("Deflate failed");
    out.resize(written);
    return out;
}

std::string Inflate(std::string_view packed, std::uint64_t size) {
    // With both sizes within uInt, the casts below lose nothing.
    if (size > std::numeric_limits<uInt>::max() || packed.size() > std::numeric_limits<uInt>::max())
        throw EZipError("Member too large");
    // Deflate cannot expand more than 1032 to 1: a larger declared size is a damaged header,
    // and believing it would only allocate memory for nothing.
    if (size > packed.size() * 1032 + 64) throw EZipError("Invalid deflate data");
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw EZipError("Inflate cannot start");
    std::string out(static_cast<std::size_t>(size), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int result = inflate(&z, Z_FINISH);
    std::size_t written = z.total_out;
    inflateEnd(&z);
    // Both tests are needed: a stream can end properly and still yield fewer bytes than declared.
    if (result != Z_STREAM_END || written != size) throw EZipError("Invalid deflate data");
    return out;
}

}  // namespace zipcodec
