// Text comparison of the table engine. Locale-aware comparison follows the user's language
// (Italian by default) through an ICU collator; texts of printable ASCII only take a fast path
// that gives the collator's own answer from per-character weights drawn from that collator, so
// sorting and searching large tables does not pay a conversion per comparison. Ordinal
// comparison is by character code, case-insensitive for ASCII letters only.
#pragma once

#include <cstdint>
#include <string_view>

// -1, 0 or 1. Raises EMemTableError "Invalid locale. <n>" for a locale the system cannot serve.
int LocaleCompare(int localeId, std::string_view a, std::string_view b, bool caseInsensitive);
// The collator's answer without the fast path (for checks of the fast path itself).
int LocaleCompareSlow(int localeId, std::string_view a, std::string_view b, bool caseInsensitive);
// An order-preserving key of the first 16 characters at the collator's primary level (what
// decides first): two texts whose keys differ compare as their keys do. False for a text the
// fast path does not cover.
bool LocalePrimaryPrefix(int localeId, std::string_view s, std::uint64_t prefix[2]);
int OrdinalCompare(std::string_view a, std::string_view b, bool caseInsensitive);
