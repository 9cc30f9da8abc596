/*
 * Takes dates and times apart, finds the ends of a month and reads times typed by the user.
 * IsTimeText and TextToTime share TryTextToTime, so a text that passes the test also converts.
 */
#include "Support/DateHelpers.h"

#include <cstdio>

TDateTime EndOfMonthDate(int month, int year) {
    // The day comes from the month's length in that year: February 2024 gives the 29th.
    return EncodeDate(year, month, DaysInAMonth(year, month));
}

TDateTime StartOfMonthDate(int month, int year) {
    return EncodeDate(year, month, 1);
}

int YearOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return y;
}

int MonthOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return m;
}

int DayOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return d;
}

int HourOf(TDateTime value) {
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    return h;
}

int MinuteOf(TDateTime value) {
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    return n;
}

bool IsDateText(std::string_view text) {
    TDateTime value;
    return TryStrToDate(text, value);
}

namespace {

bool TryTextToTime(std::string_view text, TDateTime& value) {
    // The text is tried as typed first; only if that fails does "14.30" become "14:30" for a
    // second try.
    if (TryStrToTime(text, value)) return true;
    std::string dotted(text);
    for (char& c : dotted)
        if (c == '.') c = ':';
    return TryStrToTime(dotted, value);
}

}  // namespace

bool IsTimeText(std::string_view text) {
    TDateTime value;
    return TryTextToTime(text, value);
}

TDateTime TextToTime(std::string_view text) {
    TDateTime value;
    // A typed midnight gives 0.0 too, so only IsTimeText tells it from unreadable text.
    return TryTextToTime(text, value) ? value : 0.0;
}

std::string TimestampText(TDateTime value) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    char text[64];
    // 5 March 2024 at 09:07:02.015 gives 20240305090702015.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", y, mo, d, h, mi, s, ms);
    return std::string(text).substr(0, 17);
}
