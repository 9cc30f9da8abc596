#include "Support/Rounding.h"

#include <array>
#include <cfloat>
#include <cmath>

// The rule is defined on the scaled value in x87 extended precision: a double product rounds a
// second time (2.675 x 100 is exactly 267.5 in double) and near the snap boundary the two can
// decide a cent differently.
static_assert(LDBL_MANT_DIG == 64 && sizeof(long double) >= 10,
              "amount rounding needs the 80-bit extended long double");

namespace {

long double PowerOfTen(int n) {
    // Exact in the extended type up to 10^18.
    static constexpr std::array<long double, 19> powers = {
        1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L, 1e9L,
        1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L};
    if (n >= 0 && n < static_cast<int>(powers.size())) return powers[static_cast<std::size_t>(n)];
    long double p = 1.0L;
    for (int i = 0; i < (n < 0 ? -n : n); ++i) p *= 10.0L;
    return n < 0 ? 1.0L / p : p;
}

// Adding and taking away 2^63 leaves a non-negative extended value below 2^63 rounded to a
// whole number with ties to even (the default rounding mode), with no change of the x87
// control word that a conversion to an integer costs on every amount.
constexpr long double kTwo63 = 9223372036854775808.0L;

long double NearestWhole(long double v) {
    return (v + kTwo63) - kTwo63;
}

// Whole part of a non-negative value.
long double WholePart(long double y) {
    if (y >= kTwo63) return std::truncl(y);
    const long double k = NearestWhole(y);
    return k > y ? k - 1.0L : k;
}

// Half of the snap to 9 decimals: the error the billionths absorb.
constexpr long double kHalfBillionth = 0.5e-9L;
// Units in the last place a computed amount may be away from the decimal value it stands for.
constexpr long double kUnitsAbsorbed = 4.0L;
// Past this the amount holds no digits at the requested place that an error could hide.
constexpr long double kLargestTolerance = 0.125L;

// One unit in the last place of the value as a stored 64-bit amount, in units of the last
// requested decimal.
long double ScaledUnit(long double value, long double scale) {
    int exponent = 0;
    std::frexp(static_cast<double>(value), &exponent);
    return std::ldexp(1.0L, exponent - DBL_MANT_DIG) * scale;
}

}  // namespace

double RoundToDecimals(long double x, int n) {
    if (!std::isfinite(x)) return static_cast<double>(x);
    if (x < 0) return -RoundToDecimals(-x, n);
    const long double scale = PowerOfTen(n);
    const long double y = x * scale;
    const long double whole = WholePart(y);
    const long double fraction = y - whole;
    long double r = whole;
    const long double unit = ScaledUnit(x, scale);
    if (unit <= kHalfBillionth) {
        // The fraction in units of 1e-9, rounded to the nearest with ties to even.
        const long double billionths = NearestWhole(fraction * 1e9L);
        if (billionths >= 500000000.0L) r += 1.0L;  // covers a fraction that snapped to 1 too
    } else {
        long double tolerance = kUnitsAbsorbed * unit;
        if (tolerance > kLargestTolerance) tolerance = kLargestTolerance;
        if (fraction >= 0.5L - tolerance) r += 1.0L;
    }
    return static_cast<double>(r / scale);
}
