// Readers for the two old methods that are only read, never written: Reduce and Implode.

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/zip/BitReader.h"
#include "platform/zip/ZipCodecs.h"

namespace zipcodec {
namespace {

// Appends `length` bytes copied from `distance` bytes back; before the start they are zeros.
void CopyBack(std::string& out, std::size_t distance, std::size_t length) {
    // Copies byte by byte because source and target may overlap: distance 1 with length 4 repeats
    // the last byte four times. With 2 bytes in `out`, distance 5 and length 4 append three zeros
    // and then out[0].
    std::size_t start = out.size();
    for (std::size_t i = 0; i < length; ++i) {
        std::size_t at = start + i;
        out.push_back(at >= distance ? out[at - distance] : '\0');
    }
}

void CheckRoom(const std::string& out, std::uint64_t size, std::size_t more) {
    // The callers' loops run only while out.size() < size, so the subtraction cannot wrap.
    if (more > size - out.size()) throw EZipError("Compressed data longer than the member");
}

// Bits needed for an index below `count` (1-63) into a follower set.
int FollowerBits(int count) {
    // Starts at 1, so even a set of one follower costs a bit: counts 1 and 2 give 1, 3 and 4 give
    // 2, 5 gives 3.
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    return bits;
}

// A Shannon-Fano code: for each bit length, its codes form one run of consecutive values.
class ShannonFanoTree {
public:
    // Reads the tree of `symbols` (64 or 256) values from the stream head.
    ShannonFanoTree(LsbBitReader& bits, int symbols) : lengths_(symbols) {
        // The tree is stored as runs of equal lengths, with each number kept one lower than it is.
        // A byte 0x35 means that the next 4 values have codes of 6 bits.
        int runs = static_cast<int>(bits.Get(8)) + 1;
        int filled = 0;
        for (int r = 0; r < runs; ++r) {
            int byte = static_cast<int>(bits.Get(8));
            int length = (byte & 0x0F) + 1;
            int count = (byte >> 4) + 1;
            if (filled + count > symbols) throw EZipError("Invalid Implode tree");
            for (int i = 0; i < count; ++i) lengths_[filled++] = static_cast<std::uint8_t>(length);
        }
        if (filled != symbols) throw EZipError("Invalid Implode tree");
        Build();
    }

    // Adds one bit at a time and tests the code against the run of that length. As a run's codes
    // are consecutive, the distance from `first` is the index of the symbol.
    int Decode(LsbBitReader& bits) const {
        std::uint32_t code = 0;
        for (int length = 1; length <= 16; ++length) {
            code = code << 1 | bits.Get(1);
            const Run& run = runs_[length];
            if (run.count > 0 && code >= run.first && code - run.first < run.count)
                return run.symbols[code - run.first];
        }
        throw EZipError("Invalid Implode code");
    }

private:
    struct Run {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        // Symbols in code order.
        std::vector<int> symbols;
    };

    // Values sorted by length (stable), then codes handed out from the last value backwards,
    // starting at 0 in a 16-bit space and stepping by 2^(16 - length); the code of a value is
    // the top `length` bits, sent most significant first.
    void Build() {
        // With 64 values all of length 6 the step is 1024: value 63 gets code 0, value 62 code 1
        // and value 0 code 63.
        std::vector<int> order(lengths_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return lengths_[a] < lengths_[b]; });
        std::uint32_t code = 0;
        std::uint32_t step = 0;
        int lastLength = 0;
        for (int i = static_cast<int>(order.size()) - 1; i >= 0; --i) {
            // The step added here still belongs to the value handled before; it changes only
            // afterwards, when the length does.
            code += step;
            int symbol = order[i];
            int length = lengths_[symbol];
            if (length != lastLength) {
                lastLength = length;
                step = 1u << (16 - length);
            }
            // The lengths ask for more codes than the 16-bit space holds.
            if (code > 0xFFFF) throw EZipError("Invalid Implode tree");
            std::uint32_t shortCode = code >> (16 - length);
            Run& run = runs_[length];
            if (run.count == 0) run.first = shortCode;
            // Decode indexes `symbols` by the distance from `first`, so a gap within a run would
            // return the wrong value.
            if (shortCode != run.first + run.count) throw EZipError("Invalid Implode tree");
            run.symbols.push_back(symbol);
            ++run.count;
        }
    }

    std::vector<std::uint8_t> lengths_;
    // Indexed by code length, 1 to 16; entry 0 stays empty.
    std::array<Run, 17> runs_;
};

}  // namespace

// Two layers are undone in one loop: the follower sets turn bits into bytes, and the state machine
// turns those bytes into literals and back copies.
std::string Unreduce(std::string_view packed, std::uint64_t size, int factor) {
    if (factor < 1 || factor > 4) throw EZipError("Invalid Reduce factor");
    LsbBitReader bits(packed);
    std::array<std::array<std::uint8_t, 64>, 256> followers{};
    std::array<int, 256> counts{};
    // The sets are stored from byte 255 down to 0. A 6-bit count is at most 63, so it fits the
    // array.
    for (int byte = 255; byte >= 0; --byte) {
        counts[byte] = static_cast<int>(bits.Get(6));
        for (int i = 0; i < counts[byte]; ++i)
            followers[byte][i] = static_cast<std::uint8_t>(bits.Get(8));
    }

    // The low bits of `v` hold the length and its top `factor` bits the high part of the distance:
    // the mask is 0x7F for factor 1 and 0x0F for factor 4.
    const int lengthMask = 0xFF >> factor;
    std::string out;
    // Limits what a false `size` can reserve up front; the string still grows past this when the
    // data needs it.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, packed.size() * 16 + 64)));
    int last = 0;
    int state = 0;
    int v = 0;
    int length = 0;
    while (out.size() < size) {
        int c;
        // After a byte with no followers there is no flag bit in the stream, and the short circuit
        // avoids reading one.
        if (counts[last] == 0 || bits.Get(1) == 1) {
            c = static_cast<int>(bits.Get(8));
        } else {
            int index = static_cast<int>(bits.Get(FollowerBits(counts[last])));
            if (index >= counts[last]) throw EZipError("Invalid Reduce follower index");
            c = followers[last][index];
        }
        // The next follower set depends on the byte just decoded, even if it is a marker, length
        // or distance byte that never reaches the output.
        last = c;
        switch (state) {
            case 0:
                // 0x90 opens a back copy; followed by 0 it stands for a literal 0x90.
                if (c == 0x90) {
                    state = 1;
                } else {
                    out.push_back(static_cast<char>(c));
                }
                break;
            case 1:
                if (c == 0) {
                    out.push_back(static_cast<char>(0x90));
                    state = 0;
                } else {
                    v = c;
                    length = v & lengthMask;
                    // A length with all its bits set is continued in one more byte, read in state
                    // 2.
                    state = length == lengthMask ? 2 : 3;
                }
                break;
            case 2:
                length += c;
                state = 3;
                break;
            default: {
                // With factor 2, v = 0x45 and c = 9, the distance is 1 * 256 + 9 + 1 = 266 and the
                // count 5 + 3 = 8.
                std::size_t distance = static_cast<std::size_t>((v >> (8 - factor)) * 256 + c + 1);
                std::size_t count = static_cast<std::size_t>(length + 3);
                CheckRoom(out, size, count);
                CopyBack(out, distance, count);
                state = 0;
                break;
            }
        }
    }
    return out;
}

std::string Explode(std::string_view packed, std::uint64_t size, std::uint16_t flags) {
    const bool bigDictionary = (flags & 0x02) != 0;
    const bool literalTree = (flags & 0x04) != 0;
    LsbBitReader bits(packed);
    std::unique_ptr<ShannonFanoTree> literals;
    // The constructors read from the stream, so the trees must be built in this order: literals,
    // lengths, distances.
    if (literalTree) literals = std::make_unique<ShannonFanoTree>(bits, 256);
    ShannonFanoTree lengths(bits, 64);
    ShannonFanoTree distances(bits, 64);
    const int lowDistanceBits = bigDictionary ? 7 : 6;
    const int minimumMatch = literalTree ? 3 : 2;

    std::string out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, packed.size() * 16 + 64)));
    while (out.size() < size) {
        if (bits.Get(1) == 1) {
            int byte = literals ? literals->Decode(bits) : static_cast<int>(bits.Get(8));
            out.push_back(static_cast<char>(byte));
            continue;
        }
        std::size_t low = bits.Get(lowDistanceBits);
        std::size_t high = static_cast<std::size_t>(distances.Decode(bits));
        // With the big dictionary, high 2 and low 5 give 2 * 128 + 5 + 1 = 262; the largest
        // distance is 8192, or 4096 with the small one.
        std::size_t distance = (high << lowDistanceBits | low) + 1;
        std::size_t length = static_cast<std::size_t>(lengths.Decode(bits));
        // 63 announces 8 more bits: with 10 in them and a literal tree the length is 63 + 10 + 3 =
        // 76.
        if (length == 63) length += bits.Get(8);
        length += static_cast<std::size_t>(minimumMatch);
        CheckRoom(out, size, length);
        CopyBack(out, distance, length);
    }
    return out;
}

}  // namespace zipcodec
