/*
 * Checks that a date-time splits into day number and milliseconds and comes back unchanged,
 * directly and through a single millisecond count.
 */
#include <gtest/gtest.h>

#include "platform/db/DataSet.h"

TEST(TimeStamp, DateTimeRoundTrip) {
    struct Case {
        const char* name;
        double value;
        int date;
        int time;
    };
    // The fraction counts forward from midnight even below zero: -1.25 is day 693594 - 1 at 0.25 x
    // 86400000 = 21600000 ms.
    const Case cases[] = {
        {"zero is 30 December 1899", 0.0, 693594, 0},
        {"noon of day one", 1.5, 693595, 43200000},
        {"negative keeps its time", -1.25, 693593, 21600000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTimeStamp ts = DateTimeToTimeStamp(c.value);
        EXPECT_EQ(ts.Date, c.date);
        EXPECT_EQ(ts.Time, c.time);
        EXPECT_EQ(TimeStampToDateTime(ts), c.value);
        EXPECT_EQ(TimeStampToDateTime(MSecsToTimeStamp(TimeStampToMSecs(ts))), c.value);
    }
}
