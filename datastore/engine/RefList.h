// The ordered list of row references behind every index: position access, insertion and
// removal in O(log n) (plus a short move inside one chunk), so that keeping a sorted index up
// to date on every post never moves the whole list. References live in chunks of at most
// kChunkMax entries; a Fenwick tree over the chunk sizes finds the chunk of a position. Walking
// positions in order hits a cached chunk and costs O(1) a step.
#pragma once

#include <cstdint>
#include <vector>

struct TvekRecord;

// One reference. A sorted index also keeps an order-preserving key of the row's first index
// field (Flags() & kRefKeyed), so that searches and sorts mostly decide without touching rows;
// an entry without a key is always compared on the row itself. The flags live in the low bits
// of the row's address (rows are 8-aligned), so a reference takes 24 bytes.
struct TvekRef {
    TvekRef() = default;
    explicit TvekRef(TvekRecord* row) : bits_(reinterpret_cast<std::uintptr_t>(row)) {}
    TvekRecord* Row() const { return reinterpret_cast<TvekRecord*>(bits_ & ~kFlagBits); }
    std::uint8_t Flags() const { return static_cast<std::uint8_t>(bits_ & kFlagBits); }
    void SetFlags(std::uint8_t flags) { bits_ = (bits_ & ~kFlagBits) | (flags & kFlagBits); }

    std::uint64_t Key[2] = {0, 0};

private:
    static constexpr std::uintptr_t kFlagBits = 7;
    std::uintptr_t bits_ = 0;
};
constexpr std::uint8_t kRefKeyed = 1;
constexpr std::uint8_t kRefNull = 2;

class TvekRefList {
public:
    TvekRefList();
    // A number that changes with every change of the list and is never shared by two lists, so
    // a reader can tell whether the list it saw is still the same.
    std::uint64_t Version() const { return version_; }
    int Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    TvekRecord* Get(int index) const {
        // A walk in order stays in the cached chunk: answer it here, the rest in GetSlow.
        if (cacheChunk_ >= 0 && index >= cacheStart_) {
            const auto& chunk = chunks_[static_cast<std::size_t>(cacheChunk_)];
            const int offset = index - cacheStart_;
            if (offset < static_cast<int>(chunk.size()) && index < count_)
                return chunk[static_cast<std::size_t>(offset)].Row();
        }
        return GetSlow(index);
    }
    const TvekRef& GetRef(int index) const;
    void Set(int index, TvekRecord* row);
    void Insert(int index, TvekRecord* row) { Insert(index, TvekRef(row)); }
    void Insert(int index, const TvekRef& ref);
    void Add(TvekRecord* row) { Insert(count_, row); }
    void Delete(int index);
    void Clear();
    // Replaces the contents (bulk build after a sort or a load).
    void Assign(const std::vector<TvekRecord*>& rows);
    void Assign(std::vector<TvekRef> refs);
    std::vector<TvekRecord*> ToVector() const;
    std::vector<TvekRef> ToRefs() const;
    // Position of this exact reference, or -1 (a scan).
    int IndexOf(const TvekRecord* row) const;
    void Reserve(int capacity) { (void)capacity; }

private:
    static constexpr int kChunkMax = 512;
    TvekRecord* GetSlow(int index) const;
    void Locate(int index, int& chunk, int& offset) const;
    void RebuildTree();
    void TreeAdd(int chunk, int delta);
    void Touch() { ++version_; }

    std::vector<std::vector<TvekRef>> chunks_;
    std::vector<int> tree_;  // Fenwick tree over chunk sizes, 1-based
    int count_ = 0;
    mutable int cacheChunk_ = -1;
    mutable int cacheStart_ = 0;
    std::uint64_t version_ = 0;
};
