// The random access of the in-memory table for views that read on demand.
#include <algorithm>

#include "datastore/engine/MemTable.h"

TvekRowAccess::~TvekRowAccess() {
    Forget();
}

// The scratch row is freed with its own blocks but not with its older versions: a move copies the
// stored row's PrevRecordVersion pointer, and that chain stays with the stored row.
void TvekRowAccess::Forget() {
    if (scratch_) table_.Common()->_InternalFreeRecord(scratch_, true, false);
    scratch_ = nullptr;
    visible_.clear();
    visibleValid_ = false;
}

// The log is a ring: change number k lies at k % kKept, so a push beyond kKept overwrites the
// oldest entry.
void TvekRowAccess::Push(TRowChange change) const {
    if (log_.size() < kKept) log_.resize(kKept);
    log_[static_cast<std::size_t>(last_ % kKept)] = change;
    ++last_;
}

void TvekRowAccess::Sync() const {
    inUse_ = true;
    const TvekIndex* index = table_.CurrentIndex();
    const std::uint64_t version = index ? index->References().Version() : 0;
    // While filtered, which rows show can change with no change of the index (the filter
    // handler reads whatever it likes), so every look reads everything again.
    const bool filtered = table_.Active() && table_.IsFiltered();
    // A version not seen yet means a change that nobody described, so a default TRowChange is
    // logged for it. The first look after a filter is switched off counts too, as the rows shown
    // last were the filtered ones.
    if (version != seenVersion_ || filtered || seenFiltered_) {
        Push(TRowChange{});
        seenVersion_ = version;
        seenFiltered_ = filtered;
    }
}

void TvekRowAccess::Note(std::uint64_t versionBefore, TRowChange change) {
    if (!inUse_) return;
    const bool filtered = table_.IsFiltered();
    // Positions mean something only to a reader who knew the list just before this change. If an
    // earlier change went unlogged, a filter is on or a place is missing, the default change takes
    // the entry's place.
    if (versionBefore != seenVersion_ || filtered || seenFiltered_ ||
        (change.kind != TRowChange::Inserted && change.from < 0) ||
        (change.kind != TRowChange::Removed && change.to < 0))
        change = TRowChange{};
    Push(change);
    const TvekIndex* index = table_.CurrentIndex();
    seenVersion_ = index ? index->References().Version() : 0;
    seenFiltered_ = filtered;
}

std::uint64_t TvekRowAccess::LastChange() const {
    Sync();
    return last_;
}

bool TvekRowAccess::ChangesSince(std::uint64_t since, std::vector<TRowChange>& changes) const {
    Sync();
    // Testing since > last_ first keeps the unsigned difference from wrapping. With last_ 10 and
    // since 7, entries 7, 8 and 9 are appended; on false nothing is appended and the caller has to
    // read everything.
    if (since > last_ || last_ - since > kKept) return false;
    for (std::uint64_t k = since; k < last_; ++k) changes.push_back(log_[k % kKept]);
    return true;
}

// Collects index positions in rising order, which CursorRow needs for its binary search. The table
// is in dsBrowse while the filter runs, and its state comes back on both paths.
void TvekRowAccess::BuildVisible() {
    visible_.clear();
    TvekIndex* index = table_.CurrentIndex();
    const int n = index->Count();
    const TDataSetState old = table_.SetTempState(TDataSetState::dsBrowse);
    try {
        for (int i = 0; i < n; ++i)
            if (table_.FilterRecord(index->Get(i), false)) visible_.push_back(i);
    } catch (...) {
        table_.RestoreState(old);
        visibleValid_ = false;
        throw;
    }
    table_.RestoreState(old);
    visibleVersion_ = index->References().Version();
    visibleValid_ = true;
}

int TvekRowAccess::RowCount() {
    inUse_ = true;
    if (!table_.Active()) return 0;
    TvekLockGuard guard(table_.Common());
    if (!table_.IsFiltered()) return table_.CurrentIndex()->Count();
    BuildVisible();
    return static_cast<int>(visible_.size());
}

TvekRecord* TvekRowAccess::RowAt(int position) {
    TvekIndex* index = table_.CurrentIndex();
    if (position < 0) return nullptr;
    if (!table_.IsFiltered()) return index->Get(position);
    // RowCount lists anew on each call while filtered; here the list is kept as long as the index
    // version stands, so reading row after row does not run the filter again.
    if (!visibleValid_ || visibleVersion_ != index->References().Version()) BuildVisible();
    if (position >= static_cast<int>(visible_.size())) return nullptr;
    return index->Get(visible_[static_cast<std::size_t>(position)]);
}

bool TvekRowAccess::ReadRow(int position, const std::function<void()>& read) {
    if (!table_.Active()) return false;
    TvekCommon* common = table_.Common();
    TvekLockGuard guard(common);
    TvekRecord* row = RowAt(position);
    if (!row) return false;
    if (table_.CalcFieldsSize() > 0) {
        // Calculated fields are computed on a copy, as a fetch computes them on the buffer.
        if (!scratch_) scratch_ = common->_InternalAllocRecord();
        // The move copies null flags but no blocks, so blocks left from the previous row go first;
        // the new row's out-of-line values are then found through its RecordID.
        common->_InternalFreeRecordVarLengths(scratch_);
        common->_InternalMoveRecord(row, scratch_);
        scratch_->Position = row->Position;
        scratch_->RecordID = row->RecordID;
        scratch_->UniqueRecordID = row->UniqueRecordID;
        scratch_->Flags = 0;
        if (table_.RecalcOnFetch) table_.GetCalcFields(scratch_);
        row = scratch_;
    }
    // The destructor puts the previous row back even when read throws, and nested reads unwind in
    // turn.
    struct Override {
        TvekCustomMemTable& table;
        TvekRecord* old;
        ~Override() { table.overrideRow_ = old; }
    } restore{table_, table_.overrideRow_};
    table_.overrideRow_ = row;
    read();
    return true;
}

int TvekRowAccess::CursorRow() {
    if (!table_.Active() || !table_.HasActiveRecord() || table_.State() == TDataSetState::dsInsert)
        return -1;
    TvekLockGuard guard(table_.Common());
    const auto* buffer = static_cast<const TvekRecord*>(table_.ActiveBuffer());
    TvekIndex* index = table_.CurrentIndex();
    const int p = buffer->Position;
    if (p < 0 || p >= index->Count()) return -1;
    if (!table_.IsFiltered()) return p;
    if (!visibleValid_ || visibleVersion_ != index->References().Version()) BuildVisible();
    // With visible_ {2, 5, 9}, position 5 gives row 1, while 6 lands on 9 and gives -1 because the
    // filter hides it.
    auto it = std::lower_bound(visible_.begin(), visible_.end(), p);
    if (it == visible_.end() || *it != p) return -1;
    return static_cast<int>(it - visible_.begin());
}

// ---------------------------------------------------------------------------------------------
// The table's side

TRowAccess* TvekCustomMemTable::RowAccess() {
    if (!rowAccess_) rowAccess_ = std::make_unique<TvekRowAccess>(*this);
    return rowAccess_.get();
}

bool TvekCustomMemTable::RowAccessInUse() const {
    return rowAccess_ && rowAccess_->InUse();
}

void TvekCustomMemTable::NoteRowChange(std::uint64_t versionBefore, TRowChange change) {
    if (rowAccess_) rowAccess_->Note(versionBefore, change);
}
