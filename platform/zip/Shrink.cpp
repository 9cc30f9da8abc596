// Shrink and its reader. Both sides share one code table so that the writer can never emit a
// code the reader would understand differently: the writer replays every step the reader takes
// (what it learns, when it frees, which code it hands out next).

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/zip/BitReader.h"
#include "platform/zip/ZipCodecs.h"

namespace zipcodec {
namespace {

constexpr int kTableSize = 8192;  // 13-bit codes
constexpr int kMaxBits = 13;
constexpr std::uint16_t kControl = 256;  // also the root: the parent of the byte codes
constexpr std::uint16_t kCodeMask = 0x1FFF;
constexpr std::uint16_t kFree = 0x2000;
constexpr std::uint16_t kHasChild = 0x4000;

// The reader's table. Parent words carry two flag bits above the 13-bit code: a free slot and,
// during a partial clear only, "some learnt string extends this one".
struct ShrinkTable {
    std::array<std::uint16_t, kTableSize> parent;
    std::array<std::uint8_t, kTableSize> value;
    // The highest code handed out since the start or the last partial clear; the search for
    // the next free code starts above it.
    int lastAssigned = kControl;

    ShrinkTable() {
        for (int code = 0; code < kControl; ++code) {
            parent[code] = kControl;
            value[code] = static_cast<std::uint8_t>(code);
        }
        parent[kControl] = kFree;
        value[kControl] = 0;
        for (int code = kControl + 1; code < kTableSize; ++code) {
            parent[code] = kFree;
            value[code] = 0;
        }
    }

    bool IsFree(int code) const { return (parent[code] & kFree) != 0; }

    // The next code to hand out, or -1 when every code above the last one is taken.
    int NextFree() const {
        for (int code = lastAssigned + 1; code < kTableSize; ++code)
            if (IsFree(code)) return code;
        return -1;
    }

    void Assign(int code, int parentCode, std::uint8_t byte) {
        parent[code] = static_cast<std::uint16_t>(parentCode);
        value[code] = byte;
        lastAssigned = code;
    }

    // Frees the strings that no other string extends, among the codes handed out up to the
    // last one (codes kept from before an earlier clear and lying above it are left alone, as
    // the reader of this method does). `onFree` sees each code before it is freed.
    template <typename OnFree>
    void PartialClear(OnFree onFree) {
        for (int code = kControl + 1; code <= lastAssigned; ++code) {
            int up = parent[code] & kCodeMask;
            if (up > kControl) parent[up] |= kHasChild;
        }
        for (int code = kControl + 1; code <= lastAssigned; ++code) {
            if (parent[code] & kHasChild) {
                parent[code] &= static_cast<std::uint16_t>(~kHasChild);
            } else {
                if (!IsFree(code)) onFree(code);
                parent[code] = kFree;
            }
        }
        lastAssigned = kControl;
    }
};

class LsbBitWriter {
public:
    void Put(std::uint32_t value, int count) {
        buffer_ |= static_cast<std::uint64_t>(value) << bits_;
        bits_ += count;
        while (bits_ >= 8) {
            out_.push_back(static_cast<char>(buffer_ & 0xFF));
            buffer_ >>= 8;
            bits_ -= 8;
        }
    }
    std::string Finish() {
        if (bits_ > 0) out_.push_back(static_cast<char>(buffer_ & 0xFF));
        bits_ = 0;
        buffer_ = 0;
        return std::move(out_);
    }

private:
    std::string out_;
    std::uint64_t buffer_ = 0;
    int bits_ = 0;
};

// (parent code, byte) -> learnt code, by open addressing over twice the codes there can be.
// Freed codes are not removed one by one: after a partial clear the index is rebuilt from the
// live codes, which happens at most once every 7935 codes.
class ChildIndex {
public:
    ChildIndex() : keys_(kSlots, kEmpty), codes_(kSlots) {}

    int Find(int parentCode, std::uint8_t byte) const {
        const std::uint32_t key = Key(parentCode, byte);
        for (std::uint32_t slot = Hash(key);; slot = (slot + 1) & (kSlots - 1)) {
            if (keys_[slot] == key) return codes_[slot];
            if (keys_[slot] == kEmpty) return -1;
        }
    }

    // A later code for the same string replaces the earlier one: both read back the same.
    void Insert(int parentCode, std::uint8_t byte, int code) {
        const std::uint32_t key = Key(parentCode, byte);
        std::uint32_t slot = Hash(key);
        while (keys_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) & (kSlots - 1);
        keys_[slot] = key;
        codes_[slot] = static_cast<std::uint16_t>(code);
    }

    void Rebuild(const ShrinkTable& table) {
        std::fill(keys_.begin(), keys_.end(), kEmpty);
        for (int code = kControl + 1; code < kTableSize; ++code)
            if (!table.IsFree(code))
                Insert(table.parent[code] & kCodeMask, table.value[code], code);
    }

private:
    static constexpr std::uint32_t kSlots = 2 * kTableSize;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    static std::uint32_t Key(int parentCode, std::uint8_t byte) {
        return static_cast<std::uint32_t>(parentCode) << 8 | byte;
    }
    static std::uint32_t Hash(std::uint32_t key) {
        return (key * 2654435761u >> 10) & (kSlots - 1);
    }

    std::vector<std::uint32_t> keys_;
    std::vector<std::uint16_t> codes_;
};

}  // namespace

std::string Shrink(std::string_view data) {
    LsbBitWriter out;
    if (data.empty()) return out.Finish();
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();

    auto table = std::make_unique<ShrinkTable>();
    ChildIndex children;
    int codeBits = 9;
    auto emit = [&](int code) {
        while (code >= (1 << codeBits)) {
            out.Put(kControl, codeBits);
            out.Put(1, codeBits);
            ++codeBits;
        }
        out.Put(static_cast<std::uint32_t>(code), codeBits);
    };

    int previous = in[0];
    emit(previous);
    std::size_t pos = 1;
    while (pos < n) {
        // The reader learns (previous string + this string's first byte) after reading the
        // next code; when it would find no free code, clear first.
        int slot = table->NextFree();
        if (slot < 0) {
            out.Put(kControl, codeBits);
            out.Put(2, codeBits);
            table->PartialClear([](int) {});
            children.Rebuild(*table);
            slot = table->NextFree();
            if (slot < 0) throw EZipError("Shrink table cannot be cleared");
        }
        // Learning it now lets the longest match use it (the string-plus-its-own-first-byte
        // case, which the reader resolves from its previous string).
        table->Assign(slot, previous, in[pos]);
        children.Insert(previous, in[pos], slot);

        // The reader decodes this code before it learns `slot`, so a match may end at `slot`
        // (it reads that as the previous string plus its first byte) but never run through
        // it: a code kept from an earlier round may still name `slot` as its parent after a
        // partial clear freed it, and the reader cannot know the new string yet.
        int code = in[pos];
        std::size_t length = 1;
        while (pos + length < n && code != slot) {
            int next = children.Find(code, in[pos + length]);
            if (next < 0) break;
            code = next;
            ++length;
        }
        emit(code);
        previous = code;
        pos += length;
    }
    return out.Finish();
}

std::string Unshrink(std::string_view packed, std::uint64_t size) {
    std::string out;
    if (size == 0) return out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, packed.size() * 64 + 64)));
    LsbBitReader bits(packed);
    auto table = std::make_unique<ShrinkTable>();
    std::vector<std::uint8_t> stack(kTableSize);
    int codeBits = 9;

    int previous = static_cast<int>(bits.Get(codeBits));
    if (previous >= kControl) throw EZipError("Shrink data does not start with a byte");
    std::uint8_t firstByte = static_cast<std::uint8_t>(previous);
    out.push_back(static_cast<char>(firstByte));

    while (out.size() < size) {
        int code = static_cast<int>(bits.Get(codeBits));
        if (code == kControl) {
            int control = static_cast<int>(bits.Get(codeBits));
            if (control == 1) {
                if (++codeBits > kMaxBits) throw EZipError("Shrink code size beyond 13 bits");
            } else if (control == 2) {
                table->PartialClear([](int) {});
            } else {
                throw EZipError("Unknown Shrink control code");
            }
            continue;
        }
        const int current = code;
        std::size_t top = stack.size();
        if (table->IsFree(code)) {
            // Not learnt yet: the previous string followed by its own first byte.
            stack[--top] = firstByte;
            code = previous;
        }
        while (code != kControl) {
            if (top == 0 || table->IsFree(code)) throw EZipError("Invalid Shrink code");
            stack[--top] = table->value[code];
            code = table->parent[code] & kCodeMask;
        }
        std::size_t length = stack.size() - top;
        if (length > size - out.size()) throw EZipError("Shrink data longer than the member");
        out.append(reinterpret_cast<const char*>(stack.data() + top), length);
        firstByte = stack[top];

        int slot = table->NextFree();
        if (slot < 0) throw EZipError("Shrink table overflow");
        table->Assign(slot, previous, firstByte);
        previous = current;
    }
    return out;
}

}  // namespace zipcodec
