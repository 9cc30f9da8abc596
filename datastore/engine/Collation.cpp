#include "datastore/engine/Collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datastore/engine/MemTableCore.h"
#include "platform/base/Codec.h"

namespace {

// Windows-1252 to UTF-16, byte by byte.
std::array<char16_t, 256> BuildCp1252Table() {
    std::array<char16_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<char16_t>(i);
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int i = 0; i < 32; ++i) t[static_cast<std::size_t>(0x80 + i)] = high[i];
    return t;
}
const std::array<char16_t, 256> kCp1252 = BuildCp1252Table();

struct Collator {
    UCollator* exact = nullptr;   // tertiary strength
    UCollator* noCase = nullptr;  // secondary strength
    // Fast path: primary rank of each printable ASCII character (0 = not covered) and whether
    // it is upper case (upper sorts after lower at the tertiary level).
    std::array<std::uint16_t, 128> primary{};
    std::array<std::uint8_t, 128> tertiary{};
    bool fast = false;
    ~Collator() {
        if (exact) ucol_close(exact);
        if (noCase) ucol_close(noCase);
    }
};

const char* LocaleName(int localeId, bool& known) {
    known = true;
    int lang = localeId & 0x3FF;
    switch (lang) {
        case 0x00:  // neutral: the user's default, which is Italian for this program
        case 0x10:
            return "it";
        case 0x09:
            return "en";
        case 0x07:
            return "de";
        case 0x0C:
            return "fr";
        case 0x0A:
            return "es";
        case 0x16:
            return "pt";
        case 0x13:
            return "nl";
        default:
            known = false;
            return "";
    }
}

std::u16string ToU16(std::string_view s) {
    std::u16string out;
    out.resize(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = kCp1252[static_cast<unsigned char>(s[i])];
    return out;
}

int Compare(UCollator* c, std::string_view a, std::string_view b) {
    char16_t abuf[256], bbuf[256];
    std::u16string along, blong;
    const char16_t* ap = abuf;
    const char16_t* bp = bbuf;
    if (a.size() <= 256) {
        for (std::size_t i = 0; i < a.size(); ++i)
            abuf[i] = kCp1252[static_cast<unsigned char>(a[i])];
    } else {
        along = ToU16(a);
        ap = along.data();
    }
    if (b.size() <= 256) {
        for (std::size_t i = 0; i < b.size(); ++i)
            bbuf[i] = kCp1252[static_cast<unsigned char>(b[i])];
    } else {
        blong = ToU16(b);
        bp = blong.data();
    }
    UCollationResult r =
        ucol_strcoll(c, reinterpret_cast<const UChar*>(ap), static_cast<int32_t>(a.size()),
                     reinterpret_cast<const UChar*>(bp), static_cast<int32_t>(b.size()));
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

void BuildFastPath(Collator& col) {
    // Rank the printable ASCII characters by the collator at primary strength. The fast path is
    // only taken when every character has one primary weight of its own and lower/upper pairs
    // differ at the tertiary level alone, which is what the collator does for ASCII; should a
    // collator ever differ, the path stays off.
    UErrorCode err = U_ZERO_ERROR;
    UCollator* prim = ucol_clone(col.exact, &err);
    if (U_FAILURE(err)) return;
    ucol_setStrength(prim, UCOL_PRIMARY);
    std::vector<char> chars;
    for (int c = 0x20; c < 0x7F; ++c) chars.push_back(static_cast<char>(c));
    std::stable_sort(chars.begin(), chars.end(), [&](char x, char y) {
        return Compare(prim, std::string_view(&x, 1), std::string_view(&y, 1)) < 0;
    });
    std::uint16_t rank = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 ||
            Compare(prim, std::string_view(&chars[i - 1], 1), std::string_view(&chars[i], 1)) != 0)
            ++rank;
        col.primary[static_cast<unsigned char>(chars[i])] = rank;
    }
    // Characters that are ignorable at primary level (none expected) switch the path off.
    bool ok = true;
    for (char c : chars) {
        if (Compare(prim, std::string_view(&c, 1), std::string_view()) == 0) ok = false;
        // Only case pairs may share a primary weight.
        for (char d : chars) {
            if (c != d && col.primary[static_cast<unsigned char>(c)] ==
                              col.primary[static_cast<unsigned char>(d)]) {
                char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                char ld = static_cast<char>(std::tolower(static_cast<unsigned char>(d)));
                if (lc != ld) ok = false;
            }
        }
    }
    ucol_close(prim);
    for (int c = 0x20; c < 0x7F; ++c)
        col.tertiary[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') ? 1 : 0;
    // Lower case must sort before upper case at full strength.
    if (Compare(col.exact, "a", "A") >= 0) ok = false;
    col.fast = ok;
}

Collator* GetCollatorLocked(int localeId) {
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<Collator>> cache;
    std::lock_guard<std::mutex> guard(mutex);
    auto it = cache.find(localeId);
    if (it != cache.end()) return it->second.get();
    bool known = false;
    const char* name = LocaleName(localeId, known);
    if (!known) throw EMemTableError("Invalid locale. " + std::to_string(localeId));
    auto col = std::make_unique<Collator>();
    UErrorCode err = U_ZERO_ERROR;
    col->exact = ucol_open(name, &err);
    if (U_FAILURE(err)) throw EMemTableError("Invalid locale. " + std::to_string(localeId));
    ucol_setStrength(col->exact, UCOL_TERTIARY);
    col->noCase = ucol_clone(col->exact, &err);
    if (U_FAILURE(err)) throw EMemTableError("Invalid locale. " + std::to_string(localeId));
    ucol_setStrength(col->noCase, UCOL_SECONDARY);
    BuildFastPath(*col);
    Collator* p = col.get();
    cache.emplace(localeId, std::move(col));
    return p;
}

// Comparisons run millions of times during a sort: each thread remembers its last collator.
Collator* GetCollator(int localeId) {
    thread_local int lastId = -1;
    thread_local Collator* last = nullptr;
    if (last && lastId == localeId) return last;
    Collator* c = GetCollatorLocked(localeId);
    lastId = localeId;
    last = c;
    return c;
}

bool AllPrintableAscii(std::string_view s) {
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) return false;
    }
    return true;
}

}  // namespace

int LocaleCompareSlow(int localeId, std::string_view a, std::string_view b, bool caseInsensitive) {
    Collator* col = GetCollator(localeId);
    return Compare(caseInsensitive ? col->noCase : col->exact, a, b);
}

int LocaleCompare(int localeId, std::string_view a, std::string_view b, bool caseInsensitive) {
    Collator* col = GetCollator(localeId);
    if (col->fast && AllPrintableAscii(a) && AllPrintableAscii(b)) {
        const std::size_t n = std::min(a.size(), b.size());
        int tert = 0;
        for (std::size_t i = 0; i < n; ++i) {
            auto ca = static_cast<unsigned char>(a[i]);
            auto cb = static_cast<unsigned char>(b[i]);
            if (ca == cb) continue;
            std::uint16_t pa = col->primary[ca], pb = col->primary[cb];
            if (pa != pb) return pa < pb ? -1 : 1;
            if (tert == 0) tert = col->tertiary[ca] < col->tertiary[cb] ? -1 : 1;
        }
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return caseInsensitive ? 0 : tert;
    }
    return Compare(caseInsensitive ? col->noCase : col->exact, a, b);
}

int OrdinalCompare(std::string_view a, std::string_view b, bool caseInsensitive) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (caseInsensitive) {
            if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
            if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

bool LocalePrimaryPrefix(int localeId, std::string_view s, std::uint64_t prefix[2]) {
    Collator* col = GetCollator(localeId);
    if (!col->fast) return false;
    std::uint64_t key[2] = {0, 0};
    // One pass over the first 16 characters checks and ranks them; the characters past the
    // text's end rank 0 and add nothing to the key.
    const std::size_t n = std::min<std::size_t>(s.size(), 16);
    for (std::size_t i = 0; i < n; ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u < 0x20 || u >= 0x7F) return false;
        const std::uint64_t rank = col->primary[u];
        key[i / 8] |= rank << (8 * (7 - i % 8));
    }
    if (!AllPrintableAscii(s.substr(n))) return false;
    prefix[0] = key[0];
    prefix[1] = key[1];
    return true;
}
