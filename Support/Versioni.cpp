/*
 * Turns version texts into something that can be ordered, in two independent ways. One packs the
 * groups into a single int by padding each to a fixed width; the other compares two texts group by
 * group and needs no width.
 */
#include "Support/Versioni.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <vector>

#include "Support/StringHelpers.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"

// With width 2, "1.2.3" gives "01", "02", "03" and so 10203. Results compare sensibly only between
// versions with the same number of groups and the same width: "1.2" gives just 102.
int VersionToNumber(std::string_view version, int width) {
    std::string number, group;
    for (std::size_t i = 0; i < version.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(version[i]);
        if (c >= '0' && c <= '9')
            group += static_cast<char>(c);
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            group += IntToStr(int(c) - 97);
        // A group ends at punctuation or at the last character, which is added to the group first
        // when it is a letter or digit.
        if ((c < 0x80 && std::ispunct(c)) || i + 1 == version.size()) {
            number += PadLeft(group, width, "0");
            group.clear();
        }
    }
    // Ten digits is the length of the largest int, and the bound also keeps stoll from
    // overflowing; a ten-digit value above that int still gives -1 below.
    if (number.empty() || number.size() > 10) return -1;
    for (char c : number)
        if (c < '0' || c > '9') return -1;
    long long value = std::stoll(number);
    return value > std::numeric_limits<int>::max() ? -1 : static_cast<int>(value);
}

int CompareVersions(std::string_view a, std::string_view b) {
    // Groups of digits, each optionally followed by letters that order after the bare number.
    struct TGroup {
        long long number = 0;
        std::string letters;
    };
    auto groups = [](std::string_view v) {
        std::vector<TGroup> out;
        TGroup current;
        bool any = false;
        for (char ch : v) {
            unsigned char c = static_cast<unsigned char>(ch);
            if (c >= '0' && c <= '9') {
                // The cap keeps a very long run of digits from overflowing; numbers beyond it
                // compare as equal.
                current.number = std::min(current.number * 10 + (c - '0'), 1000000000000LL);
                any = true;
            } else if (std::isalpha(c) && c < 0x80) {
                current.letters += static_cast<char>(std::tolower(c));
                any = true;
            } else if (c == '.' || c == '-' || c == '_') {
                out.push_back(current);
                current = {};
                any = false;
            }
        }
        // A trailing separator adds no group, while an empty text still yields one group of 0.
        if (any || out.empty()) out.push_back(current);
        return out;
    };
    std::vector<TGroup> x = groups(a), y = groups(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        // The shorter version is filled with empty groups, so "1.2" equals "1.2.0" but comes
        // before "1.2.0a".
        TGroup gx = i < x.size() ? x[i] : TGroup{}, gy = i < y.size() ? y[i] : TGroup{};
        if (gx.number != gy.number) return gx.number < gy.number ? -1 : 1;
        if (gx.letters != gy.letters) return gx.letters < gy.letters ? -1 : 1;
    }
    return 0;
}
