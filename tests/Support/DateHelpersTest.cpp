/*
 * Exercises the calendar and clock helpers: month bounds, splitting a date into parts, the
 * supported date range, recognising typed dates and times, and the timestamp text. Most checks are
 * table driven: a struct row is one case, the fixture hands it to the test body, and the lambda at
 * the end of the table turns its name into the test's suffix. Expected dates are built with
 * EncodeDate and EncodeTime, so the helpers are measured against those two functions.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/DateHelpers.h"

// The name ends up in the gtest test name, so it must be unique in its suite and hold only
// letters, digits or underscores.
struct MonthCase {
    const char* name;
    int month;
    int year;
    int lastDay;
};

class MonthBounds : public testing::TestWithParam<MonthCase> {};

TEST_P(MonthBounds, FirstAndLastDayAtMidnight) {
    const MonthCase& c = GetParam();
    // The helpers take the month first while EncodeDate takes the year first. Equality is exact,
    // so a month end carrying a time such as 23:59 would fail.
    EXPECT_EQ(EndOfMonthDate(c.month, c.year), EncodeDate(c.year, c.month, c.lastDay));
    EXPECT_EQ(StartOfMonthDate(c.month, c.year), EncodeDate(c.year, c.month, 1));
}

// 1900 divides by 100 but not by 400, so February has 28 days; 2000 divides by 400 and has 29.
// December catches arithmetic that steps into the next month without moving the year.
INSTANTIATE_TEST_SUITE_P(Cases, MonthBounds,
                         testing::Values(MonthCase{"February2024IsLeap", 2, 2024, 29},
                                         MonthCase{"February2023", 2, 2023, 28},
                                         MonthCase{"February1900IsNotLeap", 2, 1900, 28},
                                         MonthCase{"February2000IsLeap", 2, 2000, 29},
                                         MonthCase{"April", 4, 2024, 30},
                                         MonthCase{"December", 12, 2023, 31}),
                         [](const auto& info) { return info.param.name; });

TEST(DateParts, OfADateWithTime) {
    // The five parts read back are all different numbers, so a helper returning the wrong part
    // cannot pass.
    TDateTime value = EncodeDate(2024, 3, 5) + EncodeTime(21, 7, 3, 45);
    EXPECT_EQ(YearOf(value), 2024);
    EXPECT_EQ(MonthOf(value), 3);
    EXPECT_EQ(DayOf(value), 5);
    EXPECT_EQ(HourOf(value), 21);
    EXPECT_EQ(MinuteOf(value), 7);
}

TEST(DateBounds, CoverYear100ToYear9999) {
    EXPECT_EQ(DataMinima, EncodeDate(100, 1, 1));
    EXPECT_EQ(YearOf(DataMassima), 9999);
    EXPECT_EQ(MonthOf(DataMassima), 12);
    EXPECT_EQ(DayOf(DataMassima), 31);
    EXPECT_EQ(HourOf(DataMassima), 23);
    EXPECT_EQ(MinuteOf(DataMassima), 59);
    EXPECT_EQ(SeparatoreOre, ".");
}

struct TextCase {
    const char* name;
    std::string text;
    bool accepted;
};

class TimeTexts : public testing::TestWithParam<TextCase> {};

TEST_P(TimeTexts, AcceptColonOrPoint) {
    EXPECT_EQ(IsTimeText(GetParam().text), GetParam().accepted);
}

// "25.00" has the right shape but no such hour, so matching the pattern alone is not enough.
INSTANTIATE_TEST_SUITE_P(Cases, TimeTexts,
                         testing::Values(TextCase{"Colon", "10:30", true},
                                         TextCase{"Point", "10.30", true},
                                         TextCase{"PointWithSeconds", "10.30.15", true},
                                         TextCase{"Comma", "10,30", false},
                                         TextCase{"Empty", "", false},
                                         TextCase{"Letters", "dieci", false},
                                         TextCase{"HourOutOfRange", "25.00", false}),
                         [](const auto& info) { return info.param.name; });

class DateTexts : public testing::TestWithParam<TextCase> {};

TEST_P(DateTexts, FollowTheShortDateFormat) {
    EXPECT_EQ(IsDateText(GetParam().text), GetParam().accepted);
}

// "01/13/2024" would be valid with the month first; its refusal pins the day-month-year order.
INSTANTIATE_TEST_SUITE_P(Cases, DateTexts,
                         testing::Values(TextCase{"Italian", "29/02/2024", true},
                                         TextCase{"NotALeapYear", "29/02/2023", false},
                                         TextCase{"MonthOutOfRange", "01/13/2024", false},
                                         TextCase{"Empty", "", false},
                                         TextCase{"Words", "ieri", false}),
                         [](const auto& info) { return info.param.name; });

TEST(TextToTime, ReadsColonOrPointAndGivesMidnightOtherwise) {
    EXPECT_EQ(TextToTime("10:30"), EncodeTime(10, 30, 0, 0));
    EXPECT_EQ(TextToTime("10.30"), EncodeTime(10, 30, 0, 0));
    // Unreadable text gives 0.0, the value of midnight, so the result alone does not tell a caller
    // that the text was bad.
    EXPECT_EQ(TextToTime("nessuna"), 0.0);
}

struct StampCase {
    const char* name;
    TDateTime value;
    std::string stamp;
};

class Timestamp : public testing::TestWithParam<StampCase> {};

TEST_P(Timestamp, IsSeventeenDigits) {
    EXPECT_EQ(TimestampText(GetParam().value), GetParam().stamp);
    // Seventeen is 4 for the year, 2 each for month, day, hour, minute and second, and 3 for
    // milliseconds: 20240305 090703 045.
    EXPECT_EQ(TimestampText(GetParam().value).size(), 17u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Timestamp,
    testing::Values(StampCase{"LeadingZeros", EncodeDate(2024, 3, 5) + EncodeTime(9, 7, 3, 45),
                              "20240305090703045"},
                    StampCase{"LastMillisecondOfTheYear",
                              EncodeDate(2023, 12, 31) + EncodeTime(23, 59, 59, 999),
                              "20231231235959999"},
                    StampCase{"Midnight", EncodeDate(2024, 1, 1), "20240101000000000"}),
    [](const auto& info) { return info.param.name; });

TEST(TimestampDays, SameTimeOnTwoDaysOfOneMonthDiffers) {
    TDateTime time = EncodeTime(12, 0, 0, 0);
    EXPECT_NE(TimestampText(EncodeDate(2024, 5, 1) + time),
              TimestampText(EncodeDate(2024, 5, 2) + time));
}
