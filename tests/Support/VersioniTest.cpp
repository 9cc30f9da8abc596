/*
 * Runs version strings through VersionToNumber and CompareVersions and checks the number or the
 * sign that comes back.
 */
#include "Support/Versioni.h"

#include <gtest/gtest.h>

namespace {

// Three digits per part: 3.8.8 gives 3*1000000 + 8*1000 + 8 = 3008008, while 3.10 has two parts
// and gives 3*1000 + 10 = 3010.
TEST(Versions, NumbersOfThePartsForms) {
    struct Case {
        const char* version;
        int expected;
    } cases[] = {
        {"3.8.8", 3008008}, {"3.8.0b", 3008001}, {"3.8.8.1", -1},    {"3.10", 3010},
        {"", -1},           {"3.8.A", -1},       {"3-8-8", 3008008}, {"1.2.3.", 1002003},
    };
    for (const Case& c : cases) EXPECT_EQ(VersionToNumber(c.version, 3), c.expected) << c.version;
}

TEST(Versions, ComparedGroupByGroup) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"3.10", "3.8.8", 1},    {"3.8.8", "3.8.8", 0},    {"3.8", "3.8.0", 0},
        {"3.8.0b", "3.8.0", 1},  {"3.8.0a", "3.8.0b", -1}, {"2.9.9", "3.0", -1},
        {"3.8.8.1", "3.8.8", 1},
    };
    for (const Case& c : cases) {
        int r = CompareVersions(c.a, c.b);
        // Reduced to -1, 0 or 1, since the cases fix the sign of r and not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

}  // namespace
