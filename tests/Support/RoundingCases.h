// The one table of cases of the rounding rule: every layer that rounds (Support's
// RoundToDecimals, the documents' Arrotonda) is checked against it.
#pragma once

#include <string>
#include <vector>

struct RoundingCase {
    const char* name;
    long double value;
    int decimals;
    double expected;
};

// Stored values just below a half (2.675 is 2.67499999999999982...) still round up; a fraction
// that is clearly below a half after the snap does not. Above about 32,768 at 2 decimals a sum
// of amounts that stands for an exact half is a few units in the last place away from it and
// still rounds up.
inline const std::vector<RoundingCase>& RoundingCases() {
    static const std::vector<RoundingCase> cases = {
        {"TwoSixSevenFive", 2.675, 2, 2.68},
        {"MinusTwoSixSevenFive", -2.675, 2, -2.68},
        {"Half", 0.5, 0, 1},
        {"MinusHalf", -0.5, 0, -1},
        {"OnePointZeroZeroFive", 1.005, 2, 1.01},
        {"TwoSixSevenFour", 2.674, 2, 2.67},
        {"OneDecimal", 1234.5678, 1, 1234.6},
        {"OneEighth", 0.125, 2, 0.13},
        {"MinusOneEighth", -0.125, 2, -0.13},
        {"FractionThatSnapsToAHalf", 1.0049999999996, 2, 1.01},
        {"FractionBelowTheHalf", 1.004999999, 2, 1.0},
        {"TwelveAndAHalfNoDecimals", 12.5, 0, 13},
        {"AlreadyRounded", 2.68, 2, 2.68},
        {"Zero", 0.0, 2, 0.0},
        {"ThreeDecimals", 0.0125, 3, 0.013},
        {"LargeAmount", 99999.995, 2, 100000.0},
        {"FractionThatSnapsToOne", 0.9999999999999, 0, 1},
        {"HugeWholeNumber", 123456789012345678.0, 2, 123456789012345678.0},
        {"Enormous", -1e300, 2, -1e300},
        {"FullCentsBelowTheBillion", 9999999.994, 2, 9999999.99},
        // A double product of the scaled value (3108252.5 exactly) would round this up; in
        // extended precision it is 1.6 units below the half, outside the snap.
        {"BelowTheHalfInExtendedPrecision", 31082.524999999994, 2, 31082.52},
        {"BelowTheHalfInExtendedPrecisionThreeDecimals", 2393.0434999999993, 3, 2393.043},
        // 36,703.20 + 22.25 + 4.895 added as doubles: the exact tie 36,730.345.
        {"TieAboveTheOldLimit", 36703.20 + (22.25 + 22.25 * 0.22), 2, 36730.35},
        {"MinusTieAboveTheOldLimit", -(36703.20 + (22.25 + 22.25 * 0.22)), 2, -36730.35},
        {"TieOfAMillion", 1000000.0 + 0.10 + 0.005, 2, 1000000.11},
        {"TieOfTenBillion", 9999999999.99 + 0.005, 2, 10000000000.0},
        {"TieOfAHundredBillion", 99999999999.0 + 0.12 + 0.005, 2, 99999999999.13},
        {"BelowTieOfAHundredBillion", 99999999999.0 + 0.12 + 0.004, 2, 99999999999.12},
    };
    return cases;
}

inline std::string RoundingCaseName(const RoundingCase& c) {
    return c.name;
}
