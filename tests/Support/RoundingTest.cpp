#include "Support/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/Support/RoundingCases.h"

namespace {

class RoundingTable : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(RoundingTable, HalfAwayFromZero) {
    const RoundingCase& c = GetParam();
    EXPECT_EQ(RoundToDecimals(c.value, c.decimals), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundingTable, ::testing::ValuesIn(RoundingCases()),
                         [](const auto& info) { return RoundingCaseName(info.param); });

// The rule as first written for amounts, step by step: the scaled value's fraction snapped to
// 9 decimals (ties to even), a fraction of one carries, from 0.5 up rounds away from zero.
double SnappedRule(long double x, int n) {
    if (x < 0) return -SnappedRule(-x, n);
    const long double scale = std::pow(10.0L, n);
    const long double y = x * scale;
    const long double whole = std::truncl(y);
    const long double f = std::nearbyintl((y - whole) * 1e9L) / 1e9L;
    const long double r = f == 1.0L ? whole + 1 : whole + std::truncl(2 * f);
    return static_cast<double>(r / scale);
}

// Below the size where one unit in the last place, scaled, outgrows half a billionth, every
// value rounds as the snapped rule does.
double OldLimit(int n) {
    // Values from 2^k up have a unit in the last place of 2^(k - 52).
    int k = 0;
    while (std::ldexp(1.0, k - 52) * std::pow(10.0, n) <= 0.5e-9) ++k;
    return std::ldexp(1.0, k);
}

TEST(RoundingRule, BelowTheOldLimitEveryValueRoundsAsTheSnappedRule) {
    EXPECT_EQ(OldLimit(2), 32768.0);
    std::mt19937_64 random(1789);
    for (int n = 0; n <= 4; ++n) {
        const double limit = OldLimit(n);
        const double step = std::pow(10.0, -n);
        std::uniform_real_distribution<double> anywhere(0, limit);
        for (int i = 0; i < 200000; ++i) {
            // Values near a half of the last place, a few units in the last place either side,
            // and values anywhere.
            double x = (std::floor(anywhere(random) / step) + 0.5) * step;
            const int units = static_cast<int>(random() % 17) - 8;
            for (int u = 0; u < std::abs(units); ++u) x = std::nextafter(x, units > 0 ? limit : 0);
            if (i % 4 == 0) x = anywhere(random);
            if (x >= limit) continue;
            ASSERT_EQ(RoundToDecimals(x, n), SnappedRule(x, n)) << x << " to " << n;
            ASSERT_EQ(RoundToDecimals(-x, n), SnappedRule(-x, n)) << -x << " to " << n;
        }
    }
}

TEST(RoundingRule, TiesMadeOfAmountsRoundAwayFromZeroUpToAHundredBillion) {
    std::mt19937_64 random(1848);
    for (double top = 1e5; top <= 1e11; top *= 10) {
        std::uniform_int_distribution<long long> cents(3276800, static_cast<long long>(top * 100));
        std::uniform_int_distribution<long long> small(0, 99999);
        for (int i = 0; i < 20000; ++i) {
            const long long a = cents(random), b = small(random);
            const double tie = a / 100.0 + b / 100.0 + 0.005;
            const double below = a / 100.0 + b / 100.0 + 0.004;
            const double up = static_cast<double>(a + b + 1) / 100.0;
            const double down = static_cast<double>(a + b) / 100.0;
            ASSERT_EQ(RoundToDecimals(tie, 2), up) << tie;
            ASSERT_EQ(RoundToDecimals(-tie, 2), -up) << -tie;
            ASSERT_EQ(RoundToDecimals(static_cast<long double>(a / 100.0) + b / 100.0 + 0.005, 2),
                      up)
                << tie << " in extended precision";
            ASSERT_EQ(RoundToDecimals(below, 2), down) << below;
        }
    }
}

}  // namespace
