/*
 * Checks dates held as a double: whole days counted from 30 December 1899, with the time of day as
 * the fraction. A parameterized table runs the day numbers both ways, and the other tests cover
 * time rounding, month arithmetic, formatting and parsing. Text goes through the Italian settings
 * unless a test passes the invariant ones, which read the month first.
 */
#include <gtest/gtest.h>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"

namespace {
struct DateCase {
    const char* name;
    int y, m, d;
    double serial;
};
class DateSerial : public ::testing::TestWithParam<DateCase> {};
}  // namespace

TEST_P(DateSerial, EncodesAndDecodes) {
    const DateCase& c = GetParam();
    // Exact comparison is fine here, since a double holds these whole numbers without rounding.
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
    int y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
}

// The 1900 rows show that 1900 has no 29 February: day 60 is 28 February and day 61 is 1 March.
// The last argument names each case after its row, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Dates, DateSerial,
                         ::testing::Values(DateCase{"Epoch", 1899, 12, 30, 0},
                                           DateCase{"DayAfter", 1899, 12, 31, 1},
                                           DateCase{"DayBefore", 1899, 12, 29, -1},
                                           DateCase{"Feb28_1900", 1900, 2, 28, 60},
                                           DateCase{"Mar1_1900", 1900, 3, 1, 61},
                                           DateCase{"LeapDay2024", 2024, 2, 29, 45351},
                                           DateCase{"Y2K", 2000, 1, 1, 36526},
                                           DateCase{"Year1", 1, 1, 1, -693593},
                                           DateCase{"Year9999", 9999, 12, 31, 2958465}),
                         [](const auto& info) { return info.param.name; });

TEST(DateTime, NegativeDatesCarryTheSignOnTheDayOnly) {
    // -1.25 is 29 December 1899 at 06:00.
    int y, m, d, h, n, s, ms;
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
    // Below zero the time is subtracted from the day: -1 and 0.25 give -1.25, not -0.75.
    EXPECT_EQ(ComposeDateTime(-1, EncodeTime(6, 0, 0, 0)), -1.25);
    EXPECT_EQ(TimeOf(-1.25), 0.25);
}

TEST(DateTime, InvalidDatesAndTimesRaiseConvertErrors) {
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    try {
        StrToDate("31/02/2024");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'31/02/2024' is not a valid date");
    }
}

TEST(DateTime, TimeRoundsToTheMillisecondAndCarriesMidnight) {
    int h, n, s, ms;
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    // Packs the four parts into one number, hhmmsszzz, so that a single comparison covers them:
    // 23, 59, 59 and 999 give 235959999.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
    int y, m, d;
    // The fraction is less than a thousandth of a millisecond short of midnight, so rounding must
    // carry into the date as well as the time.
    DecodeDate(EncodeDate(2024, 3, 5) + 0.99999999999, y, m, d);
    EXPECT_EQ(d, 6);  // rounding reached midnight of the next day
}

TEST(DateTime, IncMonthClampsToTheMonthEndAndKeepsTheTime) {
    TDateTime jan31 = EncodeDate(2024, 1, 31) + 0.5;
    EXPECT_EQ(IncMonth(jan31, 1), EncodeDate(2024, 2, 29) + 0.5);
    EXPECT_EQ(IncMonth(EncodeDate(2023, 1, 31), 1), EncodeDate(2023, 2, 28));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 31), -1), EncodeDate(2024, 2, 29));
    // Month 12 plus 14 passes two year ends: one month reaches January 2025, and the other 13
    // reach February 2026.
    EXPECT_EQ(IncMonth(EncodeDate(2024, 12, 15), 14), EncodeDate(2026, 2, 15));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 15), -13), EncodeDate(2022, 12, 15));
}

TEST(DateTime, WeekdaysAndLeapYears) {
    // Days of the week run from 1 for Sunday to 7 for Saturday.
    EXPECT_EQ(DayOfWeek(0), 7);                       // 30/12/1899 was a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3);  // a Tuesday
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
}

TEST(DateTime, FormatsWithTheItalianSettings) {
    TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(9, 7, 3, 45);
    EXPECT_EQ(DateToStr(t), "05/03/2024");
    EXPECT_EQ(TimeToStr(t), "09:07:03");
    EXPECT_EQ(DateTimeToStr(t), "05/03/2024 09:07:03");
    // A time of exactly midnight is left out of the text.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "05/03/2024");
    EXPECT_EQ(FormatDateTime("yyyymmddhhnnsszzz", t), "20240305090703045");
    EXPECT_EQ(FormatDateTime("d-m-yyyy", t), "5-3-2024");
    EXPECT_EQ(FormatDateTime("hh:mm", t), "09:07");  // m after an hour is minutes
    EXPECT_EQ(FormatDateTime("dddd d mmmm yy", t), "martedì 5 marzo 24");
    // The first "mar" is martedì and the second marzo; quoted text is copied without its quotes.
    EXPECT_EQ(FormatDateTime("ddd mmm 'del' yyyy", t), "mar mar del 2024");
    EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(15, 4, 0, 0)), "3:04 pm");
}

TEST(DateTime, ParsesDatesAndTimes) {
    EXPECT_EQ(StrToDate("5/3/2024"), EncodeDate(2024, 3, 5));
    // Blanks around the date are ignored, and the two-digit year 24 is read as 2024.
    EXPECT_EQ(StrToDate(" 05/03/24 "), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToTime("09:07:03"), EncodeTime(9, 7, 3, 0));
    EXPECT_EQ(StrToTime("9:07"), EncodeTime(9, 7, 0, 0));
    EXPECT_EQ(StrToTime("10"), EncodeTime(10, 0, 0, 0));
    EXPECT_EQ(StrToDateTime("05/03/2024 10"), EncodeDate(2024, 3, 5) + EncodeTime(10, 0, 0, 0));
    // Milliseconds follow the decimal separator, "," here, and nothing else.
    EXPECT_EQ(StrToTime("10:30:15,500"), EncodeTime(10, 30, 15, 500));
    EXPECT_THROW(StrToTime("10:30:15.500"), EConvertError);
    EXPECT_EQ(StrToTime("10:30:15.500", TFormatSettings::Invariant()), EncodeTime(10, 30, 15, 500));
    EXPECT_THROW(StrToTime("10:"), EConvertError);
    EXPECT_EQ(StrToDateTime("05/03/2024 09:07"), EncodeDate(2024, 3, 5) + EncodeTime(9, 7, 0, 0));
    // A value that none of the parses below could produce shows whether a failed one wrote to it.
    TDateTime r = -5;
    EXPECT_FALSE(TryStrToDate("2024-03-05", r));
    EXPECT_FALSE(TryStrToDate("", r));
    EXPECT_FALSE(TryStrToTime("25:00", r));
    EXPECT_EQ(r, -5);  // a failed parse leaves the target alone
    EXPECT_EQ(StrToDateDef("x", 7), 7);
    TFormatSettings us = TFormatSettings::Invariant();
    EXPECT_EQ(StrToDate("3/5/2024", us), EncodeDate(2024, 3, 5));
}
