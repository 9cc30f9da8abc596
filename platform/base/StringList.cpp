/*
 * Keeps an ordered list of texts, each with an optional object pointer, and converts it to and
 * from lines, delimited items and name-value pairs. SetText, SetDelimitedText and AddStrings feed
 * their items through AddObject, so the sort order and the duplicate rule apply to them, while
 * Insert and SetString refuse a sorted list. Find, Sort and the lookups by text share
 * CompareStrings, and the binary search works only while the items stand in that order. A list
 * that owns its objects deletes them when items are deleted, cleared or given another object, and
 * when the list dies.
 */
#include "platform/base/StringList.h"

#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

namespace {
[[noreturn]] void OutOfBounds(int index) {
    throw EListError(Format("List index out of bounds (%d)", {index}));
}
}  // namespace

TStringList::TStringList(std::initializer_list<std::string> items) {
    for (const std::string& s : items) items_.push_back({s, nullptr});
}

TStringList::~TStringList() { Clear(); }

TStringList::TStringList(TStringList&& other) noexcept
    : NameValueSeparator(other.NameValueSeparator),
      Delimiter(other.Delimiter),
      QuoteChar(other.QuoteChar),
      StrictDelimiter(other.StrictDelimiter),
      Duplicates(other.Duplicates),
      items_(std::move(other.items_)),
      sorted_(other.sorted_),
      caseSensitive_(other.caseSensitive_),
      ownsObjects_(other.ownsObjects_) {
    // The objects now belong to the new list, so the source must hold no items when its destructor
    // runs Clear. It keeps its own settings.
    other.items_.clear();
}

TStringList& TStringList::operator=(TStringList&& other) noexcept {
    if (this != &other) {
        // Must come before ownsObjects_ is taken over: the old objects are freed, or not, by this
        // list's own flag.
        Clear();
        items_ = std::move(other.items_);
        other.items_.clear();
        sorted_ = other.sorted_;
        caseSensitive_ = other.caseSensitive_;
        ownsObjects_ = other.ownsObjects_;
        NameValueSeparator = other.NameValueSeparator;
        Delimiter = other.Delimiter;
        QuoteChar = other.QuoteChar;
        StrictDelimiter = other.StrictDelimiter;
        Duplicates = other.Duplicates;
    }
    return *this;
}

const std::string& TStringList::operator[](int index) const {
    if (index < 0 || index >= Count()) OutOfBounds(index);
    return items_[static_cast<std::size_t>(index)].text;
}

void TStringList::SetString(int index, std::string value) {
    if (index < 0 || index >= Count()) OutOfBounds(index);
    // A new text could belong at another place, which would break the order Find depends on.
    if (sorted_) throw EListError("Operation not allowed on sorted list");
    items_[static_cast<std::size_t>(index)].text = std::move(value);
}

TObject* TStringList::Objects(int index) const {
    if (index < 0 || index >= Count()) OutOfBounds(index);
    return items_[static_cast<std::size_t>(index)].object;
}

void TStringList::SetObject(int index, TObject* object) {
    if (index < 0 || index >= Count()) OutOfBounds(index);
    TObject*& slot = items_[static_cast<std::size_t>(index)].object;
    // Setting the same pointer again must not free it, since the slot goes on holding it.
    if (slot != object) FreeObject(slot);
    slot = object;
}

void TStringList::FreeObject(TObject* object) {
    if (ownsObjects_) delete object;
}

// The one ordering for sorting, binary search and lookups by text or name; a lookup that compared
// differently could miss items in a sorted list.
int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    return caseSensitive_ ? CompareStr(a, b) : AnsiCompareText(a, b);
}

int TStringList::Add(std::string s) { return AddObject(std::move(s), nullptr); }

int TStringList::AddObject(std::string s, TObject* object) {
    // An unsorted list appends. In a sorted one Find replaces this index with the place where the
    // text is or belongs.
    int index = Count();
    if (sorted_) {
        if (Find(s, index)) {
            if (Duplicates == TDuplicates::dupIgnore) {
                // The item is dropped, and an owning list deletes the object passed in, so the
                // caller must not use it afterwards. The returned index is that of the item
                // already there.
                FreeObject(object);
                return index;
            }
            // Raised before anything is inserted, so the list is unchanged and the passed object
            // is not freed.
            if (Duplicates == TDuplicates::dupError)
                throw EListError("String list does not allow duplicates");
        }
    }
    // With dupAccept, Find gives the first equal item, so a new duplicate goes in front of the
    // older ones.
    items_.insert(items_.begin() + index, Item{std::move(s), object});
    return index;
}

void TStringList::Insert(int index, std::string s, TObject* object) {
    if (sorted_) throw EListError("Operation not allowed on sorted list");
    // An index equal to Count() is allowed and appends.
    if (index < 0 || index > Count()) OutOfBounds(index);
    items_.insert(items_.begin() + index, Item{std::move(s), object});
}

void TStringList::Delete(int index) {
    if (index < 0 || index >= Count()) OutOfBounds(index);
    FreeObject(items_[static_cast<std::size_t>(index)].object);
    items_.erase(items_.begin() + index);
}

void TStringList::Clear() {
    // Only the pointers are deleted here; the items themselves go with the clear below, which also
    // leaves the settings untouched.
    if (ownsObjects_)
        for (Item& item : items_) delete item.object;
    items_.clear();
}

void TStringList::Exchange(int a, int b) {
    if (a < 0 || a >= Count()) OutOfBounds(a);
    if (b < 0 || b >= Count()) OutOfBounds(b);
    // Text and object travel together, and nothing is freed.
    std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
}

void TStringList::Move(int from, int to) {
    if (from == to) return;
    if (from < 0 || from >= Count()) OutOfBounds(from);
    if (to < 0 || to >= Count()) OutOfBounds(to);
    Item item = items_[static_cast<std::size_t>(from)];
    items_.erase(items_.begin() + from);
    // `to` counts positions after the removal, so the item ends up exactly at that index: moving 0
    // to 2 in a, b, c, d gives b, c, a, d.
    items_.insert(items_.begin() + to, item);
}

void TStringList::Assign(const TStringList& other) {
    // Without this test, Clear would empty the source before it is copied.
    if (this == &other) return;
    Clear();
    items_ = other.items_;
    NameValueSeparator = other.NameValueSeparator;
    Delimiter = other.Delimiter;
    QuoteChar = other.QuoteChar;
    StrictDelimiter = other.StrictDelimiter;
    // This list keeps its own sorted flag, case rule, duplicate rule and ownership, so the copied
    // items may need reordering. Duplicates among them stay, as the copy bypasses AddObject.
    if (sorted_) Sort();
}

void TStringList::AddStrings(const TStringList& other) {
    for (const Item& item : other.items_) AddObject(item.text, item.object);
}

int TStringList::IndexOf(std::string_view s) const {
    if (sorted_) {
        int index;
        // If equal texts are present and Duplicates is not dupAccept, this may be any one of them;
        // the scan below gives the first.
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(items_[static_cast<std::size_t>(i)].text, s) == 0) return i;
    return -1;
}

// Scans from the start even in a sorted list, and the first match wins. Items without a separator
// have no name and are passed over.
int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& t = items_[static_cast<std::size_t>(i)].text;
        std::size_t p = t.find(NameValueSeparator);
        if (p != std::string::npos && CompareStrings(std::string_view(t).substr(0, p), name) == 0)
            return i;
    }
    return -1;
}

int TStringList::IndexOfObject(const TObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)].object == object) return i;
    return -1;
}

// Needs the items to be in CompareStrings order and does not check the sorted flag. On a miss,
// `index` is the insertion point: looking for d in a, c, e compares with c, then e, and ends with
// 2.
bool TStringList::Find(std::string_view s, int& index) const {
    int low = 0, high = Count() - 1;
    bool found = false;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = CompareStrings(items_[static_cast<std::size_t>(mid)].text, s);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // Makes low exceed high, which ends the search at this match. With dupAccept the
                // search goes on to the left instead: for b in a, b, b, c it hits 1, then rejects
                // 0 and ends with the first b, index 1.
                if (Duplicates != TDuplicates::dupAccept) low = mid;
            }
        }
    }
    index = low;
    return found;
}

std::string TStringList::Names(int index) const {
    const std::string& t = (*this)[index];
    std::size_t p = t.find(NameValueSeparator);
    // The first separator splits, so "a=b=c" has the name "a" and the value "b=c". Without one,
    // both the name and the value are empty.
    return p == std::string::npos ? std::string() : t.substr(0, p);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& t = (*this)[index];
    std::size_t p = t.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : t.substr(p + 1);
}

std::string TStringList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    // An absent name and an empty value look the same here; IndexOfName tells them apart.
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        // Goes through Delete, so an owned object on the item is freed as well.
        if (i >= 0) Delete(i);
        return;
    }
    // An existing item has its whole text replaced, including the spelling of the name, and keeps
    // its object and position; a new one is added without an object.
    std::string line = std::string(name) + NameValueSeparator + std::string(value);
    if (i < 0)
        Add(std::move(line));
    else
        items_[static_cast<std::size_t>(i)].text = std::move(line);
}

std::string TStringList::Text() const {
    std::string out;
    for (const Item& item : items_) {
        out += item.text;
        out += "\r\n";
    }
    return out;
}

// Splits at CR, LF or the pair. Since Add places each line, a sorted list ends up in its own
// order, not that of the text.
void TStringList::SetText(std::string_view text) {
    Clear();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of("\r\n", i);
        // Reached only when text follows the last line break, so a final break adds no empty item:
        // "a\r\n" gives one item, and "a\r\n\r\nb" gives three.
        if (end == std::string_view::npos) {
            Add(std::string(text.substr(i)));
            break;
        }
        Add(std::string(text.substr(i, end - i)));
        i = end + 1;
        // CR LF counts as one break; without this step the LF would add an empty line after each
        // CR LF pair.
        if (text[end] == '\r' && i < text.size() && text[i] == '\n') ++i;
    }
}

std::string TStringList::DelimitedText() const {
    // A single empty item is written as a pair of quotes, because an empty result already stands
    // for an empty list.
    if (Count() == 1 && items_[0].text.empty()) return std::string(2, QuoteChar);
    std::string out;
    for (std::size_t k = 0; k < items_.size(); ++k) {
        const std::string& s = items_[k].text;
        bool quote = false;
        for (char c : s) {
            bool blank = static_cast<unsigned char>(c) <= ' ';
            // The texts "a b" and "c" come out as "a b",c with the first one quoted. Under
            // StrictDelimiter the blank needs no quotes and the result is a b,c instead.
            if ((blank && !StrictDelimiter) || c == QuoteChar || c == Delimiter || c == '\0') {
                quote = true;
                break;
            }
        }
        if (k) out += Delimiter;
        out += quote ? AnsiQuotedStr(s, QuoteChar) : s;
    }
    return out;
}

void TStringList::SetDelimitedText(std::string_view v) {
    // The list is emptied first, but its settings stay and steer the parsing: the delimiter, the
    // quote character and whether blanks separate items.
    Clear();
    auto isBlank = [&](char c) {
        return !StrictDelimiter && c != '\0' && static_cast<unsigned char>(c) <= ' ';
    };
    std::size_t p = 0;
    while (p < v.size() && isBlank(v[p])) ++p;
    while (p < v.size()) {
        std::string s;
        if (v[p] == QuoteChar) {
            // A quoted item: doubled quotes stand for one; it ends at the lone closing quote.
            ++p;
            while (p < v.size()) {
                if (v[p] == QuoteChar) {
                    // Inside quotes a doubled quote yields one character and the item goes on;
                    // delimiters and blanks are plain text there. If the closing quote is absent,
                    // the item runs to the end of the input.
                    if (p + 1 < v.size() && v[p + 1] == QuoteChar) {
                        s += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += v[p++];
            }
        } else {
            std::size_t start = p;
            while (p < v.size() && v[p] != Delimiter && !isBlank(v[p]) &&
                   (StrictDelimiter || static_cast<unsigned char>(v[p]) > ' '))
                ++p;
            s = std::string(v.substr(start, p - start));
        }
        Add(std::move(s));
        while (p < v.size() && isBlank(v[p])) ++p;
        if (p < v.size() && v[p] == Delimiter) {
            // A delimiter as the last character stands before one more, empty item: "a," gives "a"
            // and an empty text.
            if (p + 1 == v.size()) Add(std::string());
            ++p;
            while (p < v.size() && isBlank(v[p])) ++p;
        }
    }
}

std::string TStringList::CommaText() const {
    // DelimitedText reads the format from the public fields, so they are set to the comma format
    // for the call and then put back. The list is thus briefly changed although the method is
    // const.
    TStringList& self = const_cast<TStringList&>(*this);
    char d = self.Delimiter, q = self.QuoteChar;
    bool strict = self.StrictDelimiter;
    self.Delimiter = ',', self.QuoteChar = '"', self.StrictDelimiter = false;
    std::string out = DelimitedText();
    self.Delimiter = d, self.QuoteChar = q, self.StrictDelimiter = strict;
    return out;
}

void TStringList::SetCommaText(std::string_view text) {
    char d = Delimiter, q = QuoteChar;
    bool strict = StrictDelimiter;
    // The comma format must be in place before parsing, as SetDelimitedText reads these fields
    // while it splits.
    Delimiter = ',', QuoteChar = '"', StrictDelimiter = false;
    SetDelimitedText(text);
    Delimiter = d, QuoteChar = q, StrictDelimiter = strict;
}

void TStringList::SetSorted(bool sorted) {
    // Sorts only on the change from unsorted to sorted. Duplicates already in the list stay, and
    // switching the flag off leaves the order as it is.
    if (sorted && !sorted_) {
        sorted_ = true;
        Sort();
    }
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool value) {
    caseSensitive_ = value;
    // The stored order follows the comparison rule, so a changed rule needs a new sort before Find
    // can be used again.
    if (sorted_) Sort();
}

void TStringList::Sort() {
    // Equal texts keep their relative order. The sorted flag is not set, so after a direct call
    // later additions still go to the end.
    std::stable_sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
        return CompareStrings(a.text, b.text) < 0;
    });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
    // The comparison sees indexes into the list as it is, so sort a permutation first.
    std::vector<int> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Only the sign of the result matters, and items that compare equal keep their order. The
    // callback must leave the list unchanged, since the indexes it is given refer to the current
    // items.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    // Each entry names the old position of the item that comes next: an order of 2, 0, 1 puts the
    // former third item first, with its object.
    for (int i : order) sorted.push_back(items_[static_cast<std::size_t>(i)]);
    items_ = std::move(sorted);
}

// The file is read in full before SetText clears the list, so a failed read leaves the items as
// they were.
void TStringList::LoadFromFile(std::string_view path) { SetText(ReadFileBytes(path)); }

// Saves the CR LF form of Text(), so a file loaded with other line ends is written back with CR
// LF.
void TStringList::SaveToFile(std::string_view path) const { WriteFileAtomically(path, Text()); }

std::vector<std::string> TStringList::ToVector() const {
    std::vector<std::string> v;
    v.reserve(items_.size());
    for (const Item& item : items_) v.push_back(item.text);
    return v;
}
