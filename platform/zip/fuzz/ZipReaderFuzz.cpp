// libFuzzer entry for the ZIP reader: whole archives, the decoders on their own so that the
// fuzzer reaches them without first having to build sound headers, and the writers' output read
// back. Every input must end in a result or an EZipError (or another stream or list error),
// never in a crash, a hang or an allocation beyond what the input can justify.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/zip/Zip.h"
#include "platform/zip/ZipCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        if (size >= 2 && bytes[0] == 'P' && bytes[1] == 'K') {
            TUnZip unzip;
            unzip.AcceptDeflate = true;
            unzip.OpenBytes(bytes);
            for (int i = 0; i < unzip.Count(); ++i) {
                IsSafeMemberName(unzip.Entries()[static_cast<std::size_t>(i)].Name);
                try {
                    unzip.ExtractBytes(i);
                } catch (const EZipError&) {
                }
            }
            return 0;
        }
        if (size < 3) return 0;
        // One byte picks the decoder, two give the declared size (up to 64K).
        const std::uint64_t declared =
            static_cast<std::uint8_t>(bytes[1]) |
            static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[2])) << 8;
        const std::string_view packed = std::string_view(bytes).substr(3);
        switch (static_cast<std::uint8_t>(bytes[0]) % 8) {
            case 0:
                zipcodec::Unshrink(packed, declared);
                break;
            case 1:
            case 2:
            case 3:
            case 4:
                zipcodec::Unreduce(packed, declared, static_cast<std::uint8_t>(bytes[0]) % 8);
                break;
            case 5:
                zipcodec::Explode(packed, declared, 0x06 & bytes[0]);
                break;
            case 6:
                zipcodec::Explode(packed, declared, 0x06 & (bytes[0] >> 3));
                break;
            default:
                if (bytes[0] & 0x80) {
                    // The writers: what they write reads back as it was.
                    if (zipcodec::Unshrink(zipcodec::Shrink(packed), packed.size()) != packed ||
                        zipcodec::Inflate(zipcodec::Deflate(packed), packed.size()) != packed)
                        __builtin_trap();
                } else {
                    zipcodec::Inflate(packed, declared);
                }
                break;
        }
    } catch (const EStreamError&) {
    } catch (const EListError&) {
    }
    return 0;
}
