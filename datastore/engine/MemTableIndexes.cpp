// Comparing values and rows, the field lists and the indexes that keep a table's rows in
// order: the store's indexes and the table's side of making, switching and sorting them.
#include "datastore/engine/MemTableCore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "datastore/engine/Collation.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Format.h"
#include "platform/base/SysUtils.h"

namespace {
// Declared early because BinarySearch uses it, while its definition stands next to the code that
// makes the keys.
int CompareKeys(const TvekRef& a, const TvekRef& b, bool descending);
}  // namespace

// Carries over three options. The partial-key, null-skipping and locale options have no
// counterpart in TIndexOptions, so a round trip through both functions loses them.
TvekMemTableCompareOptions IndexOptions2CompareOptions(TIndexOptions options) {
    TvekMemTableCompareOptions r = 0;
    if (options & ixUnique) r |= mtcoUnique;
    if (options & ixCaseInsensitive) r |= mtcoCaseInsensitive;
    if (options & ixDescending) r |= mtcoDescending;
    return r;
}

TIndexOptions CompareOptions2IndexOptions(TvekMemTableCompareOptions options) {
    TIndexOptions r = 0;
    if (options & mtcoUnique) r |= ixUnique;
    if (options & mtcoCaseInsensitive) r |= ixCaseInsensitive;
    if (options & mtcoDescending) r |= ixDescending;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Comparison

int CompareFieldValues(const void* key, std::size_t keySize, const void* other,
                       std::size_t otherSize, TFieldType type, TvekMemTableCompareOptions options,
                       int localeId, bool& fullCompare) {
    // Gives the sign of `key` against `other`. The sizes matter for text alone; other types read
    // their fixed width, through memcpy because a value follows a flag byte and may be unaligned.
    // `fullCompare` becomes false when a partial text comparison did not cover the whole value.
    fullCompare = true;
    int r = 0;
    switch (type) {
        case ftString:
        case ftFixedChar: {
            auto* k = static_cast<const char*>(key);
            auto* o = static_cast<const char*>(other);
            std::string_view ks(k, strnlen(k, keySize));
            std::string_view os(o, strnlen(o, otherSize));
            // The stored text is cut to the key's length, so the key "Sm" equals "Smith" and
            // `fullCompare` is false because the lengths differ. Against "Sm" itself the result is
            // equal and full.
            if (options & mtcoPartialKey) {
                if (os.size() > ks.size()) os = os.substr(0, ks.size());
                fullCompare = os.size() == ks.size() && strnlen(o, otherSize) == ks.size();
            }
            if (options & mtcoIgnoreLocale)
                r = OrdinalCompare(ks, os, options & mtcoCaseInsensitive);
            else
                r = LocaleCompare(localeId, ks, os, options & mtcoCaseInsensitive);
            break;
        }
        case ftSmallint: {
            std::int16_t a, b;
            std::memcpy(&a, key, 2);
            std::memcpy(&b, other, 2);
            r = (a > b) - (a < b);
            break;
        }
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime: {
            std::int32_t a, b;
            std::memcpy(&a, key, 4);
            std::memcpy(&b, other, 4);
            // Built from two comparisons because a subtraction could overflow for values far
            // apart, such as -2000000000 and 2000000000.
            r = (a > b) - (a < b);
            break;
        }
        case ftWord: {
            std::uint16_t a, b;
            std::memcpy(&a, key, 2);
            std::memcpy(&b, other, 2);
            r = (a > b) - (a < b);
            break;
        }
        case ftBoolean: {
            std::int16_t a, b;
            std::memcpy(&a, key, 2);
            std::memcpy(&b, other, 2);
            // Reduced to true or false first, so that -1 and 1 count as the same value.
            bool x = a != 0, y = b != 0;
            r = (x > y) - (x < y);
            break;
        }
        case ftFloat:
        case ftCurrency:
        case ftDateTime: {
            double a, b;
            std::memcpy(&a, key, 8);
            std::memcpy(&b, other, 8);
            r = (a > b) - (a < b);
            break;
        }
        case ftBCD: {
            std::int64_t a, b;  // the amounts x 10000
            std::memcpy(&a, key, 8);
            std::memcpy(&b, other, 8);
            r = (a > b) - (a < b);
            break;
        }
        default:
            // Types without an order here compare as equal, which leaves the decision to the next
            // field.
            r = 0;
            break;
    }
    // Reverses the sign alone; `fullCompare` means the same in both directions.
    if (options & mtcoDescending) r = -r;
    return r;
}

int TvekCommon::_InternalCompareRecords(const TvekFieldList& list, int maxFields,
                                        const TvekRecord* key, const TvekRecord* other,
                                        bool ignoreNulls, bool partial, TvekCompareHow how) {
    // Compares field by field, and `how` decides which result ends the walk. If none does, the
    // result of the last field compared is returned. A missing row counts as equal, and a
    // `maxFields` of 0 means the whole list.
    if (!key || !other) return 0;
    int n = list.GetCount();
    if (maxFields > 0 && maxFields < n) n = maxFields;
    int result = 0;
    for (int i = 0; i < n; ++i) {
        TField* field = list.Get(i);
        TvekMemTableCompareOptions opts = list.GetVal(i);
        // The four modes other than chBreakNE ask whether a value is really smaller or larger, so
        // the index's direction must not turn the sign round.
        if (how != TvekCompareHow::chBreakNE) opts &= ~static_cast<unsigned>(mtcoDescending);
        if (partial) opts |= mtcoPartialKey;
        bool ign = ignoreNulls || (opts & mtcoIgnoreNullKey);
        const std::uint8_t* ks = GetFieldPointer(key, field);
        const std::uint8_t* os = GetFieldPointer(other, field);
        if (!ks || !os) continue;
        bool kNull = ks[0] == 0, oNull = os[0] == 0;
        // A null in the key then means "any value": the field is passed over and the following
        // ones decide.
        if (ign && kNull) continue;
        bool full = true;
        if (!kNull && !oNull) {
            const void* kv = ks + 1;
            const void* ov = os + 1;
            std::size_t kn = static_cast<std::size_t>(field->DataSize());
            std::size_t on = kn;
            if (FieldIsVarLength(field)) {
                const std::uint8_t* kb = nullptr;
                const std::uint8_t* ob = nullptr;
                std::uint32_t kz = 0, oz = 0;
                OutOfLineValue(key, field, kb, kz);
                OutOfLineValue(other, field, ob, oz);
                // A value with no bytes to show is compared as empty text of size 0, which still
                // gives the comparison a valid pointer to read from.
                static const std::uint8_t empty[1] = {0};
                kv = kb ? kb : empty;
                ov = ob ? ob : empty;
                kn = kb ? kz : 0;
                on = ob ? oz : 0;
            }
            // The handler replaces the built-in comparison just for pairs where both values are
            // present. Nulls are settled below without it.
            if (owner_->OnCompareFields)
                result = owner_->OnCompareFields(*owner_, kv, ov, field->DataType(), opts, full);
            else
                result =
                    CompareFieldValues(kv, kn, ov, on, field->DataType(), opts, localeId_, full);
        } else if (!kNull) {
            // A null ranks below any value, and this result is not reversed for descending fields,
            // so nulls come first in both directions. CompareKeys has to keep to the same rule.
            result = 1;
        } else if (!oNull) {
            result = -1;
        } else {
            result = 0;
        }
        switch (how) {
            case TvekCompareHow::chBreakNE:
                // A field that matched only in part also ends the walk: once "Sm" has matched
                // "Smith", the fields after it say nothing about the key.
                if (result != 0 || !full) return result;
                break;
            case TvekCompareHow::chBreakLT:
                if (result < 0) return result;
                break;
            case TvekCompareHow::chBreakGT:
                if (result > 0) return result;
                break;
            case TvekCompareHow::chBreakLTE:
                if (result <= 0) return result;
                break;
            case TvekCompareHow::chBreakGTE:
                if (result >= 0) return result;
                break;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Field lists

int TvekFieldList::Add(TField* field, TvekMemTableCompareOptions options) {
    // The two vectors run in parallel, the options at a position belonging to the field at the
    // same position. Whatever changes one must change the other.
    fields_.push_back(field);
    options_.push_back(options);
    return GetCount() - 1;
}

void TvekFieldList::Clear() {
    fields_.clear();
    options_.clear();
}

int TvekFieldList::IndexOf(const TField* field) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i] == field) return static_cast<int>(i);
    return -1;
}

void TvekFieldList::AssignTo(TvekFieldList& other) const {
    other.fields_ = fields_;
    other.options_ = options_;
}

// ---------------------------------------------------------------------------------------------
// Indexes

TvekIndex::TvekIndex(std::string name, TvekCustomMemTable* table, std::string fieldNames,
                     TvekMemTableCompareOptions options, TvekIndexType type, bool internal)
    : name_(std::move(name)),
      table_(table),
      fieldNames_(std::move(fieldNames)),
      options_(options),
      type_(type),
      internal_(internal) {
    // Each index made in the process gets its own number, from any thread, so a new index at a
    // deleted one's address can still be told apart.
    static std::atomic<std::uint64_t> made{0};
    serial_ = ++made;
    BuildFields();
    // With no rows there is nothing to sort, so the index counts as ordered from the start. Over
    // existing rows it begins stale and waits for a Rebuild.
    ordered_ = table_->Common()->RecordCount() == 0;
}

void TvekIndex::BuildFields() {
    fields_.Clear();
    if (fieldNames_.empty()) return;
    table_->BuildFieldList(table_, fields_, fieldNames_);
    // Options given for the whole index are added to each field's own. With a descending index on
    // "Name" and "Age:C", both fields run descending and Age also ignores case.
    const unsigned perField = options_ & kFieldCompareOptions;
    if (perField)
        for (int i = 0; i < fields_.GetCount(); ++i)
            fields_.PutVal(i, fields_.GetVal(i) | perField);
    const TField* first = fields_.GetCount() > 0 ? fields_.Get(0) : nullptr;
    // Sort keys are made from the first field alone and read straight from the row. The field
    // therefore has to be a stored one kept in line, and its comparison must not skip nulls or
    // match prefixes, which a fixed key cannot express.
    keyable_ = first && first->FieldNo() > 0 && first->FieldKind() == fkData &&
               !table_->Common()->FieldIsVarLength(first) &&
               !(fields_.GetVal(0) & (mtcoIgnoreNullKey | mtcoPartialKey));
}

void TvekIndex::SetEnabled(bool value) {
    bool wasEnabled = enabled_;
    enabled_ = value;
    // Changes made while the index was off marked it stale, so it catches up here. If nothing
    // changed meanwhile it is still ordered and needs no sort.
    if (value && !wasEnabled && !ordered_) Rebuild();
}

int TvekIndex::CompareRecords(const TvekFieldList& list, const TvekRecord* key,
                              const TvekRecord* other, bool respectRecordId, bool partial) const {
    int r = table_->Common()->_InternalCompareRecords(list, 0, key, other, false, partial,
                                                      TvekCompareHow::chBreakNE);
    if (r == 0 && respectRecordId) {
        // Breaks ties between equal keys. Two rows with negative positions go by RecordID, so 5
        // comes before 9; a single negative one goes first; two rows with places stay equal. A
        // descending first field reverses this too.
        bool kn = key->Position < 0, on = other->Position < 0;
        if (kn && on)
            r = (key->RecordID > other->RecordID) - (key->RecordID < other->RecordID);
        else if (kn)
            r = -1;
        else if (on)
            r = 1;
        else
            r = 0;
        if (list.GetCount() > 0 && (list.GetVal(0) & mtcoDescending)) r = -r;
    }
    return r;
}

int TvekIndex::Search(const TvekFieldList* list, const TvekRecord* key, bool nearest,
                      bool respectFilter, int& position, bool& found) {
    // A null list means the index's own fields. The lock is taken here because neither of the two
    // searches takes it.
    const TvekFieldList& l = list ? *list : fields_;
    table_->Progress(0, mtpcSearch);
    TvekState oldState = table_->TableState();
    table_->SetTableState(TvekState::mtstSearch);
    int r = 0;
    try {
        TvekLockGuard guard(table_->Common());
        // Halving needs an order by these fields, which a stale index and the row order do not
        // have. Up to 20 rows, a plain walk is used as well.
        if (!ordered_ || rowOrder_ || Count() <= 20)
            r = SequentialSearch(l, 0, Count() - 1, key, nearest, respectFilter, position, found);
        else
            r = BinarySearch(l, 0, Count() - 1, key, nearest, respectFilter, true, position, found);
    } catch (...) {
        table_->SetTableState(oldState);
        throw;
    }
    table_->Progress(100, mtpcSearch);
    table_->SetTableState(TvekState::mtstBrowse);
    return r;
}

int TvekIndex::SequentialSearch(const TvekFieldList& list, int first, int last,
                                const TvekRecord* key, bool nearest, bool respectFilter,
                                int& position, bool& found) {
    // Reports the first row that matches, or -1. With `nearest` the comparison is also a partial
    // one.
    position = -1;
    found = false;
    int r = 0;
    const int span = std::max(1, last - first + 1);
    for (int i = first; i <= last; ++i) {
        if ((i - first) % 100 == 0 && i > first)
            table_->Progress((i - first) * 100 / span, mtpcSearch);
        TvekRecord* row = Get(i);
        // Calculated values have to be brought up to date before they are compared, as the
        // compared fields may be among them.
        if (table_->RecalcOnIndex) table_->RecalcRow(row);
        r = CompareRecords(list, key, row, false, nearest);
        // A negative result means the row lies after the key. With rows 10, 20, 30 and the key 15,
        // a nearest search stops at 20. A match that the filter hides is passed over and the walk
        // goes on.
        if (r == 0 || (nearest && r < 0)) {
            if (respectFilter && !table_->FilterRecord(row, false)) continue;
            position = i;
            found = true;
            return r;
        }
    }
    return r;
}

int TvekIndex::BinarySearch(const TvekFieldList& list, int first, int last, const TvekRecord* key,
                            bool nearest, bool respectFilter, bool firstMatch, int& position,
                            bool& found) {
    // Requires rows ordered by the same comparison as `list`. Without a match, `position` is the
    // place where the key would go, which may be one past the last row; InsertionPoint depends on
    // that.
    int lo = first, hi = last, r = 0;
    found = false;
    position = -1;
    int match = -1;
    // The references' keys decide where they can: same first field, same options, exact.
    const bool useKeys = !nearest && list.GetCount() > 0 && fields_.GetCount() > 0 &&
                         list.Get(0) == fields_.Get(0) && list.GetVal(0) == fields_.GetVal(0) &&
                         Keyed();
    // The const_cast merely lets the reference hold the key's address; the search does not write
    // through it.
    const TvekRef keyRef = useKeys ? MakeRef(const_cast<TvekRecord*>(key), key) : TvekRef{};
    const bool descending = fields_.GetCount() > 0 && (fields_.GetVal(0) & mtcoDescending);
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        // A key held in the reference settles most steps without reading the row it points to.
        // Zero means undecided, and then the rows themselves are compared.
        r = useKeys ? CompareKeys(keyRef, refs_.GetRef(mid), descending) : 0;
        if (r == 0) r = CompareRecords(list, key, Get(mid), false, nearest);
        if (r < 0) {
            hi = mid - 1;
        } else if (r > 0) {
            lo = mid + 1;
        } else {
            // With 10, 20, 20, 20, 30 and the key 20, the first hit is position 2. The search
            // continues to the left, finds position 1 and stops there, at the first of the equal
            // rows.
            match = mid;
            if (!firstMatch) break;
            hi = mid - 1;  // keep halving for the first of the equal rows
        }
    }
    if (match >= 0) {
        position = match;
        found = true;
        // The last step after a match may have compared unequal, so the result is set back to
        // equal.
        r = 0;
    } else {
        // For 10, 20, 30 and the key 25 the halving ends with `lo` at 2, the first row beyond the
        // key.
        position = lo;
        found = nearest;
    }
    // Steps forward from the place found to the first row the filter lets through. That row has to
    // be compared again, because it may already lie beyond the equal ones; then it counts for a
    // nearest search but not for an exact one.
    if (respectFilter && table_->IsFiltered()) {
        int p = position;
        while (p >= 0 && p < Count() && !table_->FilterRecord(Get(p), false)) ++p;
        if (p >= Count()) {
            found = false;
            position = -1;
            return r;
        }
        if (p != position) {
            int c = CompareRecords(list, key, Get(p), false, nearest);
            if (c == 0 || (nearest && c < 0)) {
                position = p;
                found = true;
                r = c;
            } else {
                found = false;
                position = -1;
            }
        }
    }
    if (found && position >= Count() && !nearest) found = false;
    return r;
}

int TvekIndex::SearchRecord(const TvekRecord* row) {
    if (!row) return -1;
    if (ordered_ && Count() > 20) {
        if (rowOrder_) return SearchRecordID(row->RecordID);
        int pos = -1;
        bool found = false;
        BinarySearch(fields_, 0, Count() - 1, row, false, false, true, pos, found);
        if (found) {
            // The halving gives the first row with an equal key. The row wanted is one of that
            // group, so the walk checks RecordIDs until the key changes.
            for (int i = pos; i < Count(); ++i) {
                TvekRecord* r = Get(i);
                if (r->RecordID == row->RecordID) return i;
                if (CompareRecords(fields_, row, r, false, false) != 0) break;
            }
        }
    }
    // Also reached when the halving misses the row, for instance because its values no longer fit
    // the place it holds. RecordIDs are then checked from the start.
    return SequentialSearchRecordID(row->RecordID);
}

int TvekIndex::SearchRecordID(int recordId) {
    // The halving assumes rising RecordIDs. An insert at a given place can break that rise in the
    // row order, so a miss is followed by a full walk before the row is declared absent.
    if (ordered_ && rowOrder_) {
        int p = BinarySearchRecordID(recordId);
        if (p >= 0) return p;
    }
    return SequentialSearchRecordID(recordId);
}

int TvekIndex::BinarySearchRecordID(int recordId) {
    int lo = 0, hi = Count() - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int id = Get(mid)->RecordID;
        if (id == recordId) return mid;
        if (id < recordId)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int TvekIndex::SequentialSearchRecordID(int recordId) {
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        if (i % 100 == 0 && i > 0) table_->Progress(i * 100 / n, mtpcSearch);
        if (Get(i)->RecordID == recordId) return i;
    }
    return -1;
}

void TvekIndex::LoadAll() {
    refs_.Clear();
    // Set before the rows are collected: if that raises, the emptied index is already marked
    // stale. The rows come in unsorted, so it stays stale until a Rebuild.
    ordered_ = false;
    refs_.Assign(CollectRows());
}

// Makes the list of references in store order, leaving out freed slots, which are null, and rows
// the filter handler refuses. Sorting is the caller's job.
std::vector<TvekRef> TvekIndex::CollectRows() {
    TvekCommon* c = table_->Common();
    std::vector<TvekRef> rows;
    rows.reserve(filtered_ ? 100 : static_cast<std::size_t>(c->RecordCount()));
    const std::vector<TvekRecord*>& records = c->Records();
    const std::size_t n = records.size();
    const bool keyed = Keyed();
    if (!keyed && !table_->OnFilterIndex) {
        // Every row, as it is, without a look at it.
        for (TvekRecord* r : records)
            if (r) rows.emplace_back(r);
        return rows;
    }
    // The keys a load made of the rows it stored, in the order it stored them; a row they do
    // not reach (stored before the load, or in a freed slot) is keyed here.
    TvekLoadKeys* loadKeys = keyed ? table_->LoadKeys() : nullptr;
    std::vector<TvekRef>* made =
        loadKeys ? loadKeys->Find(fields_.Get(0), fields_.GetVal(0)) : nullptr;
    // A column comes back empty once another index has taken its references, and this one then
    // makes its own keys.
    if (made && made->empty()) made = nullptr;
    if (made && made->size() == n && !table_->OnFilterIndex &&
        std::equal(records.begin(), records.end(), made->begin(),
                   [](const TvekRecord* r, const TvekRef& k) { return r == k.Row(); })) {
        // Every row of the store is the load's, in the order it stored them: its keys are the
        // list (and no other index takes them).
        return std::move(*made);
    }
    // Walks the load's references in step with the records, both being in store order. When the
    // next one is for a different row, the current row is keyed here and the mark stays where it
    // is.
    std::size_t next = 0;
    // Rows lie wherever the allocator put them: asking for the row a few steps ahead hides
    // most of the wait for each one, when there is a reason to read it.
    const bool readsRows = (keyed && !made) || static_cast<bool>(table_->OnFilterIndex);
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < n; ++i) {
        // Freed slots need no test here, since prefetching a bad address does not fault.
        if (readsRows && i + kAhead < n) {
            const char* ahead = reinterpret_cast<const char*>(records[i + kAhead]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        TvekRecord* r = records[i];
        if (!r) continue;
        const TvekRef* key = nullptr;
        // Moves on before the filter is asked, so a refused row does not hold up the keys of the
        // rows behind it.
        if (made && next < made->size() && (*made)[next].Row() == r) key = &(*made)[next++];
        if (Filter(r)) rows.push_back(key ? *key : MakeRef(r, r));
    }
    return rows;
}

namespace {
// Maps doubles to unsigned integers of the same order: negatives have all bits inverted, the
// others get the top bit set. So -2.0 becomes 3FFFFFFFFFFFFFFF, -1.0 becomes 400FFFFFFFFFFFFF and
// 1.0 becomes BFF0000000000000, in hexadecimal, rising as the values do.
std::uint64_t OrderedBits(double v) {
    if (v == 0) v = 0;  // -0.0 compares equal to 0.0 and must key the same
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    return (u & 0x8000000000000000ull) ? ~u : (u | 0x8000000000000000ull);
}

// Fills the reference's key from `values`; false when the value has no key form.
bool MakeSortKey(TvekCommon* c, const TField* field, TvekMemTableCompareOptions opts,
                 const TvekRecord* values, TvekRef& e) {
    const std::uint8_t* slot = c->GetFieldPointer(values, field);
    if (!slot) return false;
    // Types that fill just the first word leave the second at zero, so it cannot tell two of their
    // keys apart.
    e.Key[0] = e.Key[1] = 0;
    // A null has a key form of its own, the flag, because a zero key can also belong to a real
    // value.
    if (slot[0] == 0) {
        e.SetFlags(e.Flags() | kRefNull);
        return true;
    }
    const std::uint8_t* v = slot + 1;
    switch (field->DataType()) {
        case ftString: {
            const char* text = reinterpret_cast<const char*>(v);
            std::string_view sv(text, strnlen(text, static_cast<std::size_t>(field->DataSize())));
            if (opts & mtcoIgnoreLocale) {
                // The first 16 bytes are packed with the earliest in the highest place, so
                // comparing two integers compares the text byte by byte. "AB" gives
                // 4142000000000000 in hexadecimal. Longer texts that agree so far have equal keys
                // and are compared in full.
                for (std::size_t i = 0; i < 16; ++i) {
                    std::uint64_t b = i < sv.size() ? static_cast<unsigned char>(sv[i]) : 0;
                    // Has to fold letters the way the case-insensitive ordinal comparison does, or
                    // keys and rows would order differently.
                    if ((opts & mtcoCaseInsensitive) && b >= 'a' && b <= 'z') b -= 32;
                    e.Key[i / 8] |= b << (8 * (7 - i % 8));
                }
                return true;
            }
            // Under a locale the collation supplies the prefix, and it may decline. The reference
            // then stays without a key.
            return LocalePrimaryPrefix(c->LocaleID(), sv, e.Key);
        }
        case ftSmallint: {
            std::int16_t x;
            std::memcpy(&x, v, 2);
            e.Key[0] = static_cast<std::uint64_t>(static_cast<std::int64_t>(x) + 0x80000000ll);
            return true;
        }
        case ftWord: {
            std::uint16_t x;
            std::memcpy(&x, v, 2);
            e.Key[0] = x;
            return true;
        }
        case ftBoolean: {
            std::int16_t x;
            std::memcpy(&x, v, 2);
            e.Key[0] = x != 0;
            return true;
        }
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime: {
            std::int32_t x;
            std::memcpy(&x, v, 4);
            // The offset moves signed values into unsigned order: -5 becomes 7FFFFFFB and 5
            // becomes 80000005, in hexadecimal. It is added in 64 bits, so the largest values do
            // not overflow.
            e.Key[0] = static_cast<std::uint64_t>(static_cast<std::int64_t>(x) + 0x80000000ll);
            return true;
        }
        case ftFloat:
        case ftCurrency:
        case ftDateTime: {
            double x;
            std::memcpy(&x, v, 8);
            // NaN has no place in the order of the bits, so such a row goes without a key and is
            // compared by value.
            if (x != x) return false;
            e.Key[0] = OrderedBits(x);
            return true;
        }
        case ftBCD: {
            std::int64_t x;
            std::memcpy(&x, v, 8);
            // Flipping the sign bit orders signed 64-bit values as unsigned ones, with no addition
            // that could overflow: -1 lands just below 0.
            e.Key[0] = static_cast<std::uint64_t>(x) ^ 0x8000000000000000ull;
            return true;
        }
        default:
            return false;
    }
}

// -1, 1, or 0 when the keys cannot decide (then the rows are compared).
int CompareKeys(const TvekRef& a, const TvekRef& b, bool descending) {
    // A single reference without a key is enough to leave the decision to the rows.
    if (!(a.Flags() & kRefKeyed) || !(b.Flags() & kRefKeyed)) return 0;
    const bool an = a.Flags() & kRefNull, bn = b.Flags() & kRefNull;
    // Nulls first in both directions.
    if (an != bn) return an ? -1 : 1;
    // Equal keys settle nothing: they may be prefixes of longer texts, and the index may have
    // further fields. Two nulls are left to those fields as well.
    if (an || (a.Key[0] == b.Key[0] && a.Key[1] == b.Key[1])) return 0;
    const bool less = a.Key[0] != b.Key[0] ? a.Key[0] < b.Key[0] : a.Key[1] < b.Key[1];
    // The direction applies to values alone; nulls have already been answered above.
    return (less ? -1 : 1) * (descending ? -1 : 1);
}
}  // namespace

bool TvekIndex::Keyed() const {
    // A comparison handler may order values differently from the keys, and calculated fields can
    // change after a key was made, so either one turns keys off. Asked at each use, because both
    // can be set after the index was built.
    return keyable_ && !table_->OnCompareFields && !table_->RecalcOnIndex;
}

TvekRef TvekIndex::MakeRef(TvekRecord* row, const TvekRecord* values) const {
    // The reference points to `row` but takes its key from `values`. They differ during an edit,
    // when the stored row still holds the old values and the new ones are in a separate record.
    if (!Keyed()) return TvekRef(row);
    TvekRef r(row);
    SetKey(table_->Common(), fields_.Get(0), fields_.GetVal(0), values, r);
    return r;
}

void TvekIndex::SetKey(TvekCommon* store, const TField* field, TvekMemTableCompareOptions options,
                       const TvekRecord* values, TvekRef& ref) {
    if (MakeSortKey(store, field, options, values, ref))
        ref.SetFlags(ref.Flags() | kRefKeyed);
    else
        ref.SetFlags(0);
}

void TvekIndex::FastQuickSort(std::vector<TvekRef>& refs) {
    const bool descending = fields_.GetCount() > 0 && (fields_.GetVal(0) & mtcoDescending);
    // Keys decide where they can, otherwise the rows do, with the RecordID as tiebreak. This has
    // to agree with CompareRecords, since later searches halve the list by that order.
    auto less = [&](const TvekRef& a, const TvekRef& b) {
        int k = CompareKeys(a, b, descending);
        if (k != 0) return k < 0;
        return CompareRecords(fields_, a.Row(), b.Row(), true, false) < 0;
    };
    // A table loaded from a file saved in this index's order is in order already; a stable
    // sort would leave such rows exactly as they are, so one pass that finds them so suffices.
    if (std::is_sorted(refs.begin(), refs.end(), less)) return;
    std::stable_sort(refs.begin(), refs.end(), less);
}

// Sorts the rows into the list; only for a sorted index.
void TvekIndex::Sort(std::vector<TvekRef> rows) {
    table_->Progress(0, mtpcSort);
    TvekState oldState = table_->TableState();
    table_->SetTableState(TvekState::mtstSort);
    try {
        TvekLockGuard guard(table_->Common());
        // Done for the whole list before sorting, because a value that changed between two
        // comparisons would upset the order.
        if (table_->RecalcOnIndex)
            for (TvekRef& r : rows) table_->RecalcRow(r.Row());
        FastQuickSort(rows);
        // After the sort, duplicates are neighbours, so one pass over adjacent pairs finds them:
        // in 3, 5, 5 the last pair raises. The RecordID is left out here, as it would make equal
        // keys look different.
        if (options_ & mtcoUnique)
            for (std::size_t i = 1; i < rows.size(); ++i)
                if (CompareRecords(fields_, rows[i - 1].Row(), rows[i].Row(), false, false) == 0)
                    throw EMemTableError("Duplicate index value. Operation aborted.");
    } catch (...) {
        // A failed sort leaves the index holding every row it takes, unordered.
        refs_.Assign(std::move(rows));
        ordered_ = false;
        table_->SetTableState(oldState);
        throw;
    }
    refs_.Assign(std::move(rows));
    ordered_ = true;
    table_->Progress(100, mtpcSort);
    table_->SetTableState(TvekState::mtstBrowse);
}

void TvekIndex::Rebuild() {
    if (table_->Active() || table_->IsCursorOpen()) {
        std::vector<TvekRef> rows = CollectRows();
        // An unsorted index, or one with no rows, takes the rows in store order and is finished.
        // Only a sorted index with rows goes through Sort, with its progress calls and duplicate
        // check.
        if (!rows.empty() && type_ == TvekIndexType::mtitSorted) {
            // Where no handler can look at the index while it sorts, the rows go into the list
            // once, sorted; otherwise the handlers see every row in it meanwhile, as ever.
            const bool watched =
                table_->OnProgress || table_->OnCompareFields || table_->RecalcOnIndex;
            if (watched)
                refs_.Assign(rows);
            else
                refs_.Clear();
            // A search made by a handler during the sort must walk the list, not halve it.
            ordered_ = false;
            Sort(std::move(rows));
        } else {
            refs_.Assign(std::move(rows));
            ordered_ = true;
        }
    } else {
        // A closed table has no rows to collect, so the index just counts as up to date.
        ordered_ = true;
    }
    // The list may have become shorter. The current place is drawn back to the last row, which is
    // -1 for an empty index.
    if (table_->CurrentIndex() == this && table_->curRec_ >= Count()) table_->curRec_ = Count() - 1;
}

void TvekLoadKeys::AddColumn(const TvekIndex& index) {
    // Indexes that are not sorted or cannot use keys have nothing to gain from keys made during
    // the load.
    if (index.IndexType() != TvekIndexType::mtitSorted || !index.Keyed()) return;
    const TField* field = index.IndexFields().Get(0);
    const TvekMemTableCompareOptions options = index.IndexFields().GetVal(0);
    // Indexes that begin with the same field and options share one column. Indexes on "Name" and
    // on "Name" with "Age" need their first keys made just once.
    for (const Column& c : columns_)
        if (c.field == field && c.options == options) return;
    columns_.push_back(Column{field, options, {}});
}

void TvekLoadKeys::Reserve(std::size_t rows) {
    for (Column& c : columns_) c.refs.reserve(c.refs.size() + rows);
}

// Rows have to be added in the order they are stored, because CollectRows reads a column in step
// with the records. An entry out of step can make it key the remaining rows itself.
void TvekLoadKeys::Add(TvekRecord* row) {
    // Keyed where it lies: a reference handed back and copied costs a stall on every row.
    for (Column& c : columns_)
        TvekIndex::SetKey(store_, c.field, c.options, row, c.refs.emplace_back(row));
}

std::vector<TvekRef>* TvekLoadKeys::Find(const TField* field, TvekMemTableCompareOptions options) {
    for (Column& c : columns_)
        if (c.field == field && c.options == options) return &c.refs;
    return nullptr;
}

void TvekIndex::Clear() {
    refs_.Clear();
    // Marked stale, so that UpdateIndexes fills it again from the store.
    ordered_ = false;
}

bool TvekIndex::Filter(TvekRecord* row) {
    if (!filtered_ && !table_->OnFilterIndex) return true;
    // Without a handler every row is taken, even by an index marked as filtered.
    if (!table_->OnFilterIndex) return true;
    // A handler that gives no answer keeps the row.
    bool accept = true;
    TvekRecord* old = table_->overrideRow_;
    // Field values read by the handler come from the row in question instead of the current
    // record. The old setting returns on both ways out.
    table_->overrideRow_ = row;
    try {
        table_->OnFilterIndex(*table_, this, accept);
    } catch (...) {
        table_->overrideRow_ = old;
        throw;
    }
    table_->overrideRow_ = old;
    return accept;
}

TvekIndexes::TvekIndexes(TvekCustomMemTable* table) : table_(table) {
    // The row order is an index like the others but without fields, and it is the first in the
    // list. The rest of the code falls back to it whenever the current index goes away, so it
    // lives as long as this object.
    rowOrder_ = new TvekIndex(kRowOrderIndexName, table, "", 0, TvekIndexType::mtitNonSorted, true);
    rowOrder_->SetRowOrder(true);
    AddIndex(rowOrder_);
}

TvekIndexes::~TvekIndexes() {
    // The list owns its indexes, the row order among them. An index taken out by DeleteIndex
    // belongs to the caller from then on.
    for (TvekIndex* i : list_) delete i;
}

TvekIndex* TvekIndexes::GetIndex(int i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return list_[static_cast<std::size_t>(i)];
}

TvekIndex* TvekIndexes::Get(std::string_view name) const {
    for (TvekIndex* i : list_)
        if (SameText(i->Name(), name)) return i;
    return nullptr;
}

TvekIndex* TvekIndexes::GetByFieldNames(std::string_view names) const {
    // Names are compared as one text, ignoring case, so the order of the fields and any options
    // written after a colon have to match too. The row order is left out because it has no field
    // names.
    for (TvekIndex* i : list_)
        if (!i->IsRowOrder() && SameText(i->IndexFieldNames(), names)) return i;
    return nullptr;
}

TvekIndex* TvekIndexes::Add(const TIndexDef& def) {
    if (def.Fields.empty()) throw EMemTableError("Missing Name or FieldNames in IndexDef!");
    // The index is added without its rows being collected. On a table that has rows it is stale
    // until UpdateIndexes or a Rebuild fills it.
    auto* index =
        new TvekIndex(def.Name, table_, def.Fields, IndexOptions2CompareOptions(def.Options),
                      TvekIndexType::mtitSorted, false);
    AddIndex(index);
    return index;
}

void TvekIndexes::AddIndex(TvekIndex* index) {
    index->SetIndexOfs(Count());
    list_.push_back(index);
}

void TvekIndexes::DeleteIndex(TvekIndex* index) {
    // Takes the index out of the list without freeing it; the caller deletes it afterwards. The
    // row order cannot be removed.
    if (!index || index == rowOrder_) return;
    auto it = std::find(list_.begin(), list_.end(), index);
    if (it == list_.end()) return;
    // The table's pointers to this index are redirected before it goes, as the caller will
    // normally delete it next.
    if (table_->CurrentIndex() == index) table_->SetCurrentIndexRaw(rowOrder_);
    if (table_->DefaultSortIndex() == index) table_->ForgetDefaultSortIndex();
    list_.erase(it);
    // Stored offsets follow the list: when the index at 1 of three goes, the one at 2 becomes 1.
    for (std::size_t i = 0; i < list_.size(); ++i) list_[i]->SetIndexOfs(static_cast<int>(i));
}

void TvekIndexes::Delete(std::string_view name) {
    TvekIndex* i = Get(name);
    if (!i || i == rowOrder_) return;
    DeleteIndex(i);
    delete i;
}

void TvekIndexes::Clear() {
    // Runs backwards because DeleteIndex erases from the list being walked. The row order stays
    // and is just emptied.
    for (std::size_t k = list_.size(); k-- > 0;) {
        TvekIndex* i = list_[k];
        if (i == rowOrder_) continue;
        DeleteIndex(i);
        delete i;
    }
    rowOrder_->Clear();
}

void TvekIndexes::Empty(std::string_view name) {
    if (TvekIndex* i = Get(name)) i->Clear();
}

void TvekIndexes::EmptyAll() {
    for (TvekIndex* i : list_) i->Clear();
}

void TvekIndexes::ReBuild(std::string_view name) {
    if (!table_->Active()) return;
    if (TvekIndex* i = Get(name)) i->Rebuild();
}

void TvekIndexes::ReBuildAll() {
    for (TvekIndex* i : list_) i->Rebuild();
}

void TvekIndexes::MarkAllDirty() {
    // The references stay in place, but searches walk the list until the index is rebuilt.
    for (TvekIndex* i : list_) i->SetOrdered(false);
}

namespace {
// A search may halve the current index only where it compares as the index orders: the same
// fields with the same options (a descending or case-insensitive index read with an ascending,
// case-sensitive comparison sends the halving the wrong way). Otherwise it walks the rows.
bool ComparesAsIndexOrders(const TvekFieldList& list, const TvekFieldList& index) {
    // An empty list does not qualify: it compares all rows as equal, so halving by it would mean
    // nothing.
    if (list.GetCount() == 0 || !TvekCustomMemTable::IsFieldListsEqual(list, index)) return false;
    for (int i = 0; i < list.GetCount(); ++i)
        if ((list.GetVal(i) & kFieldCompareOptions) != (index.GetVal(i) & kFieldCompareOptions))
            return false;
    return true;
}
}  // namespace

int TvekIndexes::Search(const TvekFieldList& list, const TvekRecord* key, bool nearest,
                        bool respectFilter, int& position, bool& found) {
    TvekIndex* cur = table_->CurrentIndex();
    if (ComparesAsIndexOrders(list, cur->IndexFields()))
        return cur->Search(&list, key, nearest, respectFilter, position, found);
    // SequentialSearch takes no lock of its own, whereas the index's Search used above does.
    TvekLockGuard guard(table_->Common());
    return cur->SequentialSearch(list, 0, cur->Count() - 1, key, nearest, respectFilter, position,
                                 found);
}

void TvekIndexes::CheckRecordUniqueness(const TvekRecord* row, const TvekRecord* storedRow) {
    for (TvekIndex* i : list_) {
        if (!i->Enabled() || !(i->IndexOptions() & mtcoUnique)) continue;
        int pos = -1;
        bool found = false;
        // The filter is ignored, so a row hidden from view still counts as a duplicate.
        i->Search(nullptr, row, false, false, pos, found);
        if (!found) continue;
        // Looks at the whole group of equal keys, because the first one may be the row being
        // edited. Saving row 7 with its key unchanged finds row 7 itself and passes; another row
        // with that key raises. Without a stored row, as for an insert, any match raises.
        for (int p = pos; p >= 0 && p < i->Count(); ++p) {
            TvekRecord* r = i->Get(p);
            if (i->CompareRecords(i->IndexFields(), row, r, false, false) != 0) break;
            if (!storedRow || r->RecordID != storedRow->RecordID)
                throw EMemTableError("Duplicate index value. Operation aborted.");
            if (!i->IsOrdered()) break;
        }
    }
}

namespace {
// Where a changed row's reference sits: the given place when it holds the row, else a search.
int FindRow(TvekIndex* index, TvekRecord* row, int position) {
    // The RecordID is checked because the place passed in may be out of date.
    if (position >= 0 && position < index->Count() &&
        index->Get(position)->RecordID == row->RecordID)
        return position;
    if (index->IsRowOrder()) return index->SearchRecordID(row->RecordID);
    return index->SearchRecord(row);
}

// Before the first row whose key is equal or larger. The comparison is the full one: a prefix
// comparison under the locale's collation can disagree with the full order (lower and upper
// case differ only after the whole text), which would leave a row out of place.
int InsertionPoint(TvekIndex* index, TvekRecord* key) {
    // For 10, 20, 30 the key 20 gives 0-based place 1, 25 gives 2 and 40 gives 3, one past the
    // end. Both the halving and the walk lead to the same place, so the 20-row limit affects speed
    // alone.
    const int n = index->Count();
    if (n == 0) return 0;
    if (index->IsOrdered() && n > 20) {
        int pos = -1;
        bool found = false;
        index->BinarySearch(index->IndexFields(), 0, n - 1, key, false, false, true, pos, found);
        return std::clamp(pos, 0, n);
    }
    for (int i = 0; i < n; ++i)
        if (index->CompareRecords(index->IndexFields(), key, index->Get(i), false, false) <= 0)
            return i;
    return n;
}
}  // namespace

void TvekIndexes::ReflectToIndexes(TvekIndexUpdateHow how, TvekRecord* row, int position,
                                   TvekRecord* changed) {
    // For an edit, `row` must still hold the old values and `changed` the new ones, since the row
    // is looked up by the old key and placed by the new. `position` refers to the current index,
    // or is negative when the place is not known.
    for (TvekIndex* index : list_) {
        const bool current = table_->CurrentIndex() == index;
        // Skipped indexes are marked stale and rebuilt later. Deletes still go through when
        // EnableIndexes is off, so that an enabled index does not keep a reference to a row that
        // is gone.
        if (!index->Enabled() ||
            (!table_->EnableIndexes && how != TvekIndexUpdateHow::mtiuhDelete)) {
            index->SetOrdered(false);
            if (current) table_->NoteRowChange(0, TRowChange{});
            continue;
        }
        if (!index->IsOrdered()) {
            if (current) table_->NoteRowChange(0, TRowChange{});
            // A stale index is rebuilt after the change; only a deleted row must leave it now.
            if (how == TvekIndexUpdateHow::mtiuhDelete) {
                // Looked up by the row itself and not by its key, because a stale index has no
                // order to search by.
                int p = index->References().IndexOf(row);
                if (p >= 0) index->References().Delete(p);
            }
            continue;
        }
        // Read before the list changes, so that the note about the change carries the version it
        // started from.
        const std::uint64_t before = index->References().Version();
        switch (how) {
            case TvekIndexUpdateHow::mtiuhInsert: {
                if (!index->Filter(row)) break;
                int place;
                if (index->IsRowOrder()) {
                    // A given position of 3 puts the row at place 2, and the result is kept within
                    // the list. Without a position, or in an index that is not current, the row
                    // goes to the end.
                    place = (current && position >= 0) ? std::clamp(position - 1, 0, index->Count())
                                                       : index->Count();
                } else {
                    place = InsertionPoint(index, row);
                }
                index->References().Insert(place, index->MakeRef(row, row));
                if (current) {
                    table_->SetRepositionPlace(place);
                    row->Position = place;
                    table_->NoteRowChange(before, {TRowChange::Inserted, -1, place});
                }
                break;
            }
            case TvekIndexUpdateHow::mtiuhEdit: {
                // The row order has no key, so an edit does not move the row there; its place is
                // merely reported.
                if (index->IsRowOrder()) {
                    if (current) {
                        const int p = FindRow(index, row, position);
                        table_->SetRepositionPlace(p);
                        table_->NoteRowChange(before, {TRowChange::Changed, p, p});
                    }
                    break;
                }
                // With an unchanged key the row stays where it is and the list is left alone.
                if (index->CompareRecords(index->IndexFields(), changed, row, false, false) == 0) {
                    if (current) {
                        table_->SetRepositionPlace(changed->Position);
                        // Another table's edit leaves this table's place to be found.
                        if (position >= 0 || table_->RowAccessInUse()) {
                            const int p = FindRow(index, row, position);
                            table_->NoteRowChange(before, {TRowChange::Changed, p, p});
                        }
                    }
                    break;
                }
                int p = FindRow(index, row, current ? position : -1);
                // The old reference goes first, so that the new place is counted without it. In
                // 10, 20, 30, changing 10 to 25 leaves 20, 30 and inserts at 1, which gives 20,
                // 25, 30.
                if (p >= 0) index->References().Delete(p);
                if (index->Filter(changed)) {
                    int place = InsertionPoint(index, changed);
                    // Keyed from the new values but still pointing at the stored row, which is the
                    // record that stays in the table.
                    index->References().Insert(place, index->MakeRef(row, changed));
                    if (current) {
                        table_->SetRepositionPlace(place);
                        changed->Position = place;
                        table_->NoteRowChange(before,
                                              p >= 0 ? TRowChange{TRowChange::Moved, p, place}
                                                     : TRowChange{TRowChange::Inserted, -1, place});
                    }
                } else if (current) {
                    // The edit took the row out of the index, so there is no place to return to.
                    table_->SetRepositionPlace(-1);
                    if (p >= 0) table_->NoteRowChange(before, {TRowChange::Removed, p, -1});
                }
                break;
            }
            case TvekIndexUpdateHow::mtiuhDelete: {
                if (index->Count() == 0) break;
                int p = FindRow(index, row, current ? position : -1);
                if (p >= 0) {
                    index->References().Delete(p);
                    if (current) {
                        // After the removal this is the place of the row that followed, which
                        // becomes the one to show.
                        table_->SetRepositionPlace(p);
                        table_->NoteRowChange(before, {TRowChange::Removed, p, -1});
                    }
                }
                break;
            }
        }
    }
}

namespace {
bool IsIndexableType(TFieldType t) {
    // The range test relies on the order of the type constants. Bytes and blob types lie inside
    // the range and are taken out separately.
    if (t < ftString || t > ftTypedBinary) return false;
    if (t == ftBytes || t == ftVarBytes || IsBlobType(t)) return false;
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Field lists

void TvekCustomMemTable::BuildFieldList(TDataSet* dataSet, TvekFieldList& list,
                                        std::string_view text) {
    // Each part is a field name, optionally followed by a colon and option letters in either case:
    // "Name:cd" means Name, ignoring case and descending. Unknown letters and empty parts are
    // skipped, while a field that cannot be indexed raises.
    list.Clear();
    for (const std::string& part : SplitFieldNames(text)) {
        if (part.empty()) continue;
        auto colon = part.find(':');
        std::string name = Trim(part.substr(0, colon));
        TvekMemTableCompareOptions opts = 0;
        if (colon != std::string::npos) {
            for (char c : UpperCase(part.substr(colon + 1))) {
                switch (c) {
                    case 'C':
                        opts |= mtcoCaseInsensitive;
                        break;
                    case 'D':
                        opts |= mtcoDescending;
                        break;
                    case 'N':
                        opts |= mtcoIgnoreNullKey;
                        break;
                    case 'P':
                        opts |= mtcoPartialKey;
                        break;
                    case 'L':
                        opts |= mtcoIgnoreLocale;
                        break;
                    default:
                        break;
                }
            }
        }
        TField* f = dataSet->FieldByName(name);
        if (f->FieldKind() == fkAggregate || !IsIndexableType(f->DataType()))
            DatabaseErrorFmt(DBText::CantIndex, {f->DisplayName()});
        // Calculated fields have to be worked out before rows are compared. The switch affects the
        // whole table, and Keyed then answers false for all its indexes. It is not switched off
        // again here.
        if (f->IsCalculatedKind() && dataSet == this) RecalcOnIndex = true;
        list.Add(f, opts);
    }
}

void TvekCustomMemTable::SetFieldListOptions(TvekFieldList& list, TvekMemTableCompareOptions option,
                                             std::string_view text) {
    std::vector<std::string> names;
    for (const std::string& part : SplitFieldNames(text))
        names.push_back(Trim(part.substr(0, part.find(':'))));
    // Sets the option on the named fields and clears it on all the others. For a list of Name and
    // Age with the text "Age", a descending option ends up on Age alone, even if Name had it
    // before.
    for (int i = 0; i < list.GetCount(); ++i) {
        bool named = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return SameText(n, list.Get(i)->FieldName());
        });
        list.PutVal(i, named ? (list.GetVal(i) | option) : (list.GetVal(i) & ~option));
    }
}

bool TvekCustomMemTable::IsFieldListsEqual(const TvekFieldList& a, const TvekFieldList& b) {
    // The same fields in the same order; options are not compared, so a caller that depends on
    // them has to check them itself.
    if (a.GetCount() != b.GetCount()) return false;
    for (int i = 0; i < a.GetCount(); ++i)
        if (a.Get(i) != b.Get(i)) return false;
    return true;
}

TField* TvekCustomMemTable::FindFieldInList(const TvekFieldList& list, std::string_view name) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.Get(i)->FieldName() == name) return list.Get(i);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Indexes

void TvekCustomMemTable::CreateIndexes() {
    // This deletes all indexes but the row order, so the two pointers to indexes have to be reset
    // before anything uses them.
    indexes_->Clear();
    currentIndex_ = indexes_->RowOrderIndex();
    defaultSortIndex_ = nullptr;
    for (int i = 0; i < indexDefs_.Count(); ++i) indexes_->Add(indexDefs_[i]);
}

void TvekCustomMemTable::DestroyIndexes() {
    indexes_->Clear();
    currentIndex_ = indexes_->RowOrderIndex();
}

void TvekCustomMemTable::UpdateIndexes() {
    // Works in three steps: drop indexes whose definition is gone, add those that are missing,
    // then rebuild the stale ones. A unique index that meets duplicates raises in the last step,
    // before the buffers are refreshed.
    bool refresh = false;
    for (int i = indexes_->Count() - 1; i >= 0; --i) {
        TvekIndex* index = indexes_->GetIndex(i);
        // The index made by SortOn has no definition and would otherwise be dropped here.
        if (index->IsRowOrder() || index == defaultSortIndex_ || indexDefs_.Find(index->Name()))
            continue;
        // Has to be read first, because DeleteIndex already moves the table back to the row order.
        bool wasCurrent = index == currentIndex_;
        indexes_->DeleteIndex(index);
        delete index;
        if (wasCurrent) {
            currentIndex_ = indexes_->RowOrderIndex();
            indexFieldNames_.clear();
            indexName_.clear();
            currentIndex_->IndexFields().AssignTo(indexFieldList_);
            refresh = true;
        }
    }
    if (cursorOpen_)
        for (int i = 0; i < indexDefs_.Count(); ++i)
            if (!indexes_->Get(indexDefs_[i].Name)) indexes_->Add(indexDefs_[i]);
    for (int i = 0; i < indexes_->Count(); ++i) {
        TvekIndex* index = indexes_->GetIndex(i);
        // Indexes still in order are left alone, so a call with nothing to do costs little.
        if (index->IsOrdered()) continue;
        index->Rebuild();
        if (index == currentIndex_ && Active()) refresh = true;
    }
    if (refresh && Active()) RefreshBuffers();
}

void TvekCustomMemTable::AddIndex(const std::string& name, const std::string& fields,
                                  TIndexOptions options) {
    indexDefs_.Add(name, fields, options);
    indexDefs_.Updated = false;
    try {
        UpdateIndexes();
    } catch (...) {
        // The definition goes first, or the second UpdateIndexes would build the failed index
        // again.
        int i = indexDefs_.IndexOf(name);
        if (i >= 0) indexDefs_.Delete(i);
        if (TvekIndex* idx = indexes_->Get(name)) {
            if (idx != indexes_->RowOrderIndex() && idx != defaultSortIndex_) {
                bool wasCurrent = idx == currentIndex_;
                indexes_->DeleteIndex(idx);
                delete idx;
                if (wasCurrent) currentIndex_ = indexes_->RowOrderIndex();
            }
        }
        // A second failure is swallowed so that the caller receives the first one, which tells why
        // the index could not be made.
        try {
            UpdateIndexes();
        } catch (...) {
        }
        throw;
    }
}

void TvekCustomMemTable::AddFilteredIndex(const std::string& name, const std::string& fields,
                                          TIndexOptions options) {
    indexDefs_.Add(name, fields, options);
    try {
        // Made by hand before UpdateIndexes, which would otherwise find the name missing and add
        // an index without the filtered mark. Setting it stale gets it built even when the table
        // is empty.
        if (cursorOpen_) {
            auto* index = new TvekIndex(name, this, fields, IndexOptions2CompareOptions(options),
                                        TvekIndexType::mtitSorted, false);
            index->SetFiltered(true);
            index->SetOrdered(false);
            indexes_->AddIndex(index);
        }
        UpdateIndexes();
    } catch (...) {
        // With its definition gone, the index itself is dropped by the UpdateIndexes call that
        // follows.
        int i = indexDefs_.IndexOf(name);
        if (i >= 0) indexDefs_.Delete(i);
        try {
            UpdateIndexes();
        } catch (...) {
        }
        throw;
    }
}

void TvekCustomMemTable::DeleteIndex(const std::string& name) {
    // Copies the definitions except the named one. The index itself stays in use until the next
    // UpdateIndexes finds it without a definition.
    TIndexDefs copy;
    for (int i = 0; i < indexDefs_.Count(); ++i)
        if (indexDefs_[i].Name != name)
            copy.Add(indexDefs_[i].Name, indexDefs_[i].Fields, indexDefs_[i].Options);
    indexDefs_.Assign(copy);
    indexDefs_.Updated = false;
}

void TvekCustomMemTable::SwitchToIndex(TvekIndex* index) {
    if (!index) index = indexes_->RowOrderIndex();
    if (index == currentIndex_) return;
    // The same row has different places in different indexes, so it is remembered by RecordID and
    // looked up again after the switch.
    int rememberedId = -1;
    if (Active()) {
        CheckBrowseMode();
        if (HasActiveRecord()) rememberedId = static_cast<TvekRecord*>(ActiveBuffer())->RecordID;
    }
    // A range is expressed in the old index's fields and would mean nothing in the new one.
    rangeActive_ = false;
    if (Active()) UpdateCursorPos();
    if (index->IsInternal()) {
        indexFieldNames_.clear();
        indexName_.clear();
    } else {
        indexFieldNames_ = index->IndexFieldNames();
        indexName_ = index->Name();
    }
    currentIndex_ = index;
    // Must come before FillMasterKey, which works with the fields of the index now in use.
    index->IndexFields().AssignTo(indexFieldList_);
    if (cursorOpen_ && !masterLink_.Fields().empty()) FillMasterKey();
    // A filtered index can hold fewer rows than the one before it.
    if (curRec_ >= index->Count()) curRec_ = index->Count() - 1;
    if (Active() && cursorOpen_) {
        int p = rememberedId >= 0 ? index->SearchRecordID(rememberedId) : -1;
        // The row may be absent from the new index or hidden by the filter. In either case the
        // table goes to its first row.
        if (p >= 0 && FilterRecord(index->Get(p), false)) {
            curRec_ = p;
            ResyncBuffers(false);
        } else {
            First();
        }
    }
}

void TvekCustomMemTable::SetIndexFieldNames(const std::string& text) {
    // On a closed table the text is merely noted for later. An index is chosen by fields or by
    // name, so setting one clears the other.
    if (!cursorOpen_) {
        indexFieldNames_ = text;
        if (!text.empty()) indexName_.clear();
        return;
    }
    if (Trim(text).empty()) {
        SwitchToIndex(indexes_->RowOrderIndex());
        return;
    }
    // If no index has these fields, the current one stays in use and nothing is reported.
    if (TvekIndex* index = indexes_->GetByFieldNames(text)) SwitchToIndex(index);
}

void TvekCustomMemTable::SetIndexName(const std::string& name) {
    if (!cursorOpen_) {
        indexName_ = name;
        if (!name.empty()) indexFieldNames_.clear();
        return;
    }
    if (Trim(name).empty()) {
        SwitchToIndex(indexes_->RowOrderIndex());
        return;
    }
    // As with the field names, an unknown name leaves the current index in use.
    if (TvekIndex* index = indexes_->Get(name)) SwitchToIndex(index);
}

int TvekCustomMemTable::IndexFieldCount() const {
    return currentIndex_->IndexFields().GetCount();
}

TField* TvekCustomMemTable::GetIndexField(int i) const {
    if (i < 0 || i >= IndexFieldCount()) return nullptr;
    return currentIndex_->IndexFields().Get(i);
}

bool TvekCustomMemTable::GetIsIndexField(const TField* field) const {
    return currentIndex_->IndexFields().IndexOf(field) >= 0;
}

void TvekCustomMemTable::SortOn(const std::string& fieldNames, TvekMemTableCompareOptions options) {
    if (!Active()) return;
    CheckBrowseMode();
    const bool range = rangeActive_;
    // The range is set aside while the old sort index is removed and the new one built, and put
    // back afterwards, also when the sort fails.
    rangeActive_ = false;
    int rememberedId = HasActiveRecord() ? static_cast<TvekRecord*>(ActiveBuffer())->RecordID : -1;
    TvekIndex* previousCurrent = currentIndex_;
    // With no index current, Rebuild leaves the table's current place alone while the new index is
    // being built.
    currentIndex_ = nullptr;
    try {
        if (defaultSortIndex_) {
            TvekIndex* old = defaultSortIndex_;
            indexes_->DeleteIndex(old);
            defaultSortIndex_ = nullptr;
            // Cleared before the deletion, so that the index about to be freed is not made current
            // again below.
            if (previousCurrent == old) previousCurrent = nullptr;
            delete old;
        }
        TvekIndex* target = indexes_->RowOrderIndex();
        // Blank field names just drop the earlier sort and return the table to row order.
        if (!Trim(fieldNames).empty()) {
            auto* index = new TvekIndex(kDefaultSortIndexName, this, fieldNames, options,
                                        TvekIndexType::mtitSorted, true);
            indexes_->AddIndex(index);
            // Recorded before the rebuild: if that raises, the index is still known, and the next
            // SortOn removes it.
            defaultSortIndex_ = index;
            index->Rebuild();
            target = index;
        }
        currentIndex_ = previousCurrent ? previousCurrent : indexes_->RowOrderIndex();
        rangeActive_ = range;
        // Switch as SwitchToIndex does, keeping the current row when it still shows.
        if (target != currentIndex_) {
            indexFieldNames_.clear();
            indexName_.clear();
            currentIndex_ = target;
        }
        // Also when the dropped sort falls back to row order: a master link or a range must
        // not go on comparing the dropped sort's fields.
        currentIndex_->IndexFields().AssignTo(indexFieldList_);
        if (!masterLink_.Fields().empty()) FillMasterKey();
        // The sort has moved the rows, so the remembered one is found by its RecordID. If it is
        // not there or the filter hides it, the table goes to the first row.
        int p = rememberedId >= 0 ? target->SearchRecordID(rememberedId) : -1;
        if (p >= 0 && FilterRecord(target->Get(p), false)) {
            curRec_ = p;
            ResyncBuffers(false);
        } else {
            First();
        }
    } catch (...) {
        // The rest of the class uses the current index without testing it for null, so a failure
        // before the switch falls back to the row order.
        if (!currentIndex_) currentIndex_ = indexes_->RowOrderIndex();
        rangeActive_ = range;
        throw;
    }
}

void TvekCustomMemTable::Sort(TvekMemTableCompareOptions options) {
    // Options apply to all the listed fields, in addition to any letters written after the
    // individual names.
    SortOn(SortFields, options);
}
