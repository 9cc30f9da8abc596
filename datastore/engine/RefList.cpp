/*
 * Keeps an ordered sequence of row references in chunks of at most kChunkMax, so an insert or
 * delete shifts entries within one chunk rather than the whole list. A binary indexed tree over
 * the chunk sizes turns a position into a chunk and an offset, and the chunk found last is cached
 * for nearby lookups. Changes within a chunk adjust the tree, while adding or removing a chunk
 * rebuilds it. Calls that change the list go through Touch first.
 */
#include "datastore/engine/RefList.h"

#include <atomic>
#include <stdexcept>

TvekRefList::TvekRefList() {
    // Each list counts in a range of its own, so two lists never show the same version.
    static std::atomic<std::uint64_t> lists{0};
    // The first list starts at 1 << 32, the second at 2 << 32. Relaxed order is enough, as the
    // numbers only need to differ.
    version_ = (lists.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
}

// Builds the tree in one pass, each entry passing its sum to its parent. Chunk sizes 3, 5, 2, 4
// give entries 3, 8, 2, 14 from index 1; entry 0 is unused. The cache is dropped because chunk
// numbers may have shifted.
void TvekRefList::RebuildTree() {
    const int n = static_cast<int>(chunks_.size());
    tree_.assign(static_cast<std::size_t>(n + 1), 0);
    for (int i = 1; i <= n; ++i) {
        tree_[static_cast<std::size_t>(i)] +=
            static_cast<int>(chunks_[static_cast<std::size_t>(i - 1)].size());
        int parent = i + (i & -i);
        if (parent <= n)
            tree_[static_cast<std::size_t>(parent)] += tree_[static_cast<std::size_t>(i)];
    }
    cacheChunk_ = -1;
}

void TvekRefList::TreeAdd(int chunk, int delta) {
    const int n = static_cast<int>(chunks_.size());
    // Chunks count from 0 and the tree from 1. With four chunks, a change in chunk 2 updates
    // entries 3 and 4.
    for (int i = chunk + 1; i <= n; i += i & -i) tree_[static_cast<std::size_t>(i)] += delta;
}

// Expects 0 <= index < count_, which callers check. Although const, it updates the cache.
void TvekRefList::Locate(int index, int& chunk, int& offset) const {
    if (cacheChunk_ >= 0 && index >= cacheStart_ &&
        index <
            cacheStart_ + static_cast<int>(chunks_[static_cast<std::size_t>(cacheChunk_)].size())) {
        chunk = cacheChunk_;
        offset = index - cacheStart_;
        return;
    }
    const int n = static_cast<int>(chunks_.size());
    int pos = 0;
    int remaining = index;
    int step = 1;
    while (step * 2 <= n) step *= 2;
    // With sizes 3, 5, 2, 4 and index 9, step 4 fails (14 > 9), step 2 takes 8 and leaves 1, and
    // step 1 fails (2 > 1): chunk 2, offset 1. The <= sends index 8 to the start of chunk 2, not
    // past the end of chunk 1.
    for (; step > 0; step /= 2) {
        int next = pos + step;
        if (next <= n && tree_[static_cast<std::size_t>(next)] <= remaining) {
            pos = next;
            remaining -= tree_[static_cast<std::size_t>(next)];
        }
    }
    chunk = pos;  // 0-based chunk holding the position
    offset = remaining;
    cacheChunk_ = chunk;
    cacheStart_ = index - remaining;
}

// A position out of range gives null here, whereas GetRef throws.
TvekRecord* TvekRefList::GetSlow(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    int c = 0, o = 0;
    Locate(index, c, o);
    return chunks_[static_cast<std::size_t>(c)][static_cast<std::size_t>(o)].Row();
}

const TvekRef& TvekRefList::GetRef(int index) const {
    if (index < 0 || index >= count_) throw std::out_of_range("TvekRefList::GetRef");
    int c = 0, o = 0;
    Locate(index, c, o);
    return chunks_[static_cast<std::size_t>(c)][static_cast<std::size_t>(o)];
}

void TvekRefList::Set(int index, TvekRecord* row) {
    Touch();
    if (index < 0 || index >= count_) throw std::out_of_range("TvekRefList::Set");
    int c = 0, o = 0;
    Locate(index, c, o);
    // No chunk changes size, so tree and cache stay valid.
    chunks_[static_cast<std::size_t>(c)][static_cast<std::size_t>(o)] = TvekRef(row);
}

void TvekRefList::Insert(int index, const TvekRef& row) {
    Touch();
    if (index < 0 || index > count_) throw std::out_of_range("TvekRefList::Insert");
    if (index == count_ && !chunks_.empty() &&
        static_cast<int>(chunks_.back().size()) < kChunkMax) {
        // The usual append: into the room of the last chunk, which starts no later position.
        chunks_.back().push_back(row);
        ++count_;
        TreeAdd(static_cast<int>(chunks_.size()) - 1, 1);
        return;
    }
    if (chunks_.empty()) {
        chunks_.emplace_back();
        chunks_.back().reserve(kChunkMax);
        // Gives the new chunk its tree entry, which TreeAdd below needs.
        RebuildTree();
    }
    // A chunk never grows past the room it reserved: appending fills the last chunk and then
    // starts a new one (the chunks behind stay full); an insert into a full chunk splits it
    // in halves first.
    int c = 0, o = 0;
    if (index == count_) {
        if (static_cast<int>(chunks_.back().size()) >= kChunkMax) {
            chunks_.emplace_back();
            chunks_.back().reserve(kChunkMax);
            RebuildTree();
        }
        c = static_cast<int>(chunks_.size()) - 1;
        o = static_cast<int>(chunks_.back().size());
    } else {
        Locate(index, c, o);
        auto& full = chunks_[static_cast<std::size_t>(c)];
        if (static_cast<int>(full.size()) >= kChunkMax) {
            // If kChunkMax were 8, a full chunk would split 4 and 4: offset 6 becomes offset 2 of
            // the new chunk, while offset 4 appends to the first half.
            const int keep = static_cast<int>(full.size()) / 2;
            std::vector<TvekRef> tail;
            tail.reserve(kChunkMax);
            tail.assign(full.begin() + keep, full.end());
            full.resize(static_cast<std::size_t>(keep));
            // This can move the chunks in memory, so the reference full must not be used
            // afterwards.
            chunks_.insert(chunks_.begin() + c + 1, std::move(tail));
            RebuildTree();
            if (o > keep) {
                ++c;
                o -= keep;
            }
        }
    }
    auto& chunk = chunks_[static_cast<std::size_t>(c)];
    chunk.insert(chunk.begin() + o, row);
    ++count_;
    TreeAdd(c, 1);
    // A cached chunk c keeps its start, and its size is read afresh; the start of a later chunk
    // has moved.
    if (cacheChunk_ >= 0 && cacheChunk_ != c) cacheChunk_ = -1;
}

void TvekRefList::Delete(int index) {
    Touch();
    if (index < 0 || index >= count_) throw std::out_of_range("TvekRefList::Delete");
    int c = 0, o = 0;
    Locate(index, c, o);
    auto& chunk = chunks_[static_cast<std::size_t>(c)];
    chunk.erase(chunk.begin() + o);
    --count_;
    if (chunk.empty()) {
        // Empty chunks are not kept. Erasing renumbers those behind, hence the rebuild.
        chunks_.erase(chunks_.begin() + c);
        RebuildTree();
    } else {
        TreeAdd(c, -1);
        if (cacheChunk_ >= 0 && cacheChunk_ != c) cacheChunk_ = -1;
    }
}

void TvekRefList::Clear() {
    Touch();
    chunks_.clear();
    tree_.clear();
    count_ = 0;
    cacheChunk_ = -1;
}

void TvekRefList::Assign(const std::vector<TvekRecord*>& rows) {
    std::vector<TvekRef> refs(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) refs[i] = TvekRef(rows[i]);
    Assign(std::move(refs));
}

void TvekRefList::Assign(std::vector<TvekRef> rows) {
    Clear();
    const std::size_t n = rows.size();
    // With a kChunkMax of 8, 20 rows would give chunks of 8, 8 and 4. No rows give no chunks.
    for (std::size_t start = 0; start < n; start += kChunkMax) {
        std::size_t end = std::min(n, start + kChunkMax);
        std::vector<TvekRef> chunk;
        chunk.reserve(kChunkMax);
        chunk.assign(rows.begin() + static_cast<std::ptrdiff_t>(start),
                     rows.begin() + static_cast<std::ptrdiff_t>(end));
        chunks_.push_back(std::move(chunk));
    }
    count_ = static_cast<int>(n);
    RebuildTree();
}

std::vector<TvekRecord*> TvekRefList::ToVector() const {
    std::vector<TvekRecord*> out;
    out.reserve(static_cast<std::size_t>(count_));
    for (const auto& c : chunks_)
        for (const auto& r : c) out.push_back(r.Row());
    return out;
}

std::vector<TvekRef> TvekRefList::ToRefs() const {
    std::vector<TvekRef> out;
    out.reserve(static_cast<std::size_t>(count_));
    for (const auto& c : chunks_) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Scans from the front, as the tree finds positions and not rows. A row listed twice gives its
// first position; an absent one gives -1.
int TvekRefList::IndexOf(const TvekRecord* row) const {
    int base = 0;
    for (const auto& c : chunks_) {
        for (std::size_t i = 0; i < c.size(); ++i)
            if (c[i].Row() == row) return base + static_cast<int>(i);
        base += static_cast<int>(c.size());
    }
    return -1;
}
