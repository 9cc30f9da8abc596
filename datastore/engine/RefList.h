// The ordered list of row references behind every index: position access, insertion and
// removal in O(log n) (plus a short move inside one chunk), so that keeping a sorted index up
// to date on every post never moves the whole list. References live in chunks of at most
// kChunkMax entries; a Fenwick tree over the chunk sizes finds the chunk of a position. Walking
// positions in order hits a cached chunk and costs O(1) a step.
#pragma once

#include <cstdint>
#include <vector>

struct TvekRecord;

class TvekRefList {
public:
    int Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    TvekRecord* Get(int index) const;
    void Set(int index, TvekRecord* row);
    void Insert(int index, TvekRecord* row);
    void Add(TvekRecord* row) { Insert(count_, row); }
    void Delete(int index);
    void Clear();
    // Replaces the contents (bulk build after a sort or a load).
    void Assign(std::vector<TvekRecord*> rows);
    std::vector<TvekRecord*> ToVector() const;
    // Position of this exact reference, or -1 (a scan).
    int IndexOf(const TvekRecord* row) const;
    void Reserve(int capacity) { (void)capacity; }

private:
    static constexpr int kChunkMax = 512;
    void Locate(int index, int& chunk, int& offset) const;
    void RebuildTree();
    void TreeAdd(int chunk, int delta);

    std::vector<std::vector<TvekRecord*>> chunks_;
    std::vector<int> tree_;  // Fenwick tree over chunk sizes, 1-based
    int count_ = 0;
    mutable int cacheChunk_ = -1;
    mutable int cacheStart_ = 0;
};
