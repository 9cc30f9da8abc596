/*
 * Converts between calendar dates, clock times, text and a double that counts days from 30
 * December 1899. Decoding, formatting and the weekday go through ToTimeStamp, which rounds to
 * whole milliseconds, so date and time parts agree near midnight. Formatting walks a format string
 * and calls itself for formats held in the settings. Parsing moves a Scanner over the text and
 * leaves the range checks to TryEncodeDate and TryEncodeTime. The Try functions return false and
 * leave the result alone on bad input; EncodeDate, EncodeTime and the StrTo functions without a
 * fallback throw EConvertError.
 */
#include "platform/base/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/base/Exception.h"
#include "platform/base/Format.h"

namespace {

// Days from 1 January of year 1 to 30 December 1899.
constexpr int kDateDelta = 693594;

// Row 0 holds common years and row 1 leap years; they differ in February alone.
constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

struct TimeStamp {
    long long date;  // days since 1 January of year 1, plus one
    long long time;  // milliseconds into the day
};

// The fraction is taken without its sign, since the sign belongs to the day: -1.25 gives day -1
// and 0.25 * 86400000 = 21600000 ms.
TimeStamp ToTimeStamp(TDateTime value) {
    double whole = std::trunc(value);
    long long ms = static_cast<long long>(std::nearbyint(std::fabs(value - whole) * MSecsPerDay));
    long long day = static_cast<long long>(whole);
    if (ms >= static_cast<long long>(MSecsPerDay)) {
        // Rounding reached the next midnight: it belongs to the next day in the value's direction.
        ms = 0;
        day += value < 0 ? -1 : 1;
    }
    return {kDateDelta + day, ms};
}

// Fills with zeros on the left but never cuts: 7 in three digits is "007", 123 in one digit stays
// "123".
void Pad(std::string& out, long long n, int digits) {
    std::string s = std::to_string(n);
    if (static_cast<int>(s.size()) < digits)
        out.append(static_cast<std::size_t>(digits) - s.size(), '0');
    out += s;
}

// Changes ASCII letters alone, so the result does not depend on the locale and accented bytes pass
// through unchanged.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// The caller must keep at <= s.size(), because the unsigned subtraction below would otherwise wrap
// round.
bool StartsNoCase(std::string_view s, std::size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Upper(s[at + i]) != Upper(word[i])) return false;
    return true;
}

void AppendDateTime(std::string& out, std::string_view fmt, TDateTime value,
                    const TFormatSettings& fs, int nesting) {
    // Levels 0 to 2 are expanded: enough for "c", the short date format it names, and one more
    // format named inside that.
    if (nesting > 2) return;  // a date format naming itself
    int year, month, day, hour, min, sec, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
    char lastToken = ' ';
    std::size_t i = 0;
    while (i < fmt.size()) {
        char starter = fmt[i];
        char token = Upper(starter);
        ++i;
        // Consumes the rest of a run of the same letter, in either case, and returns its length; i
        // already stands past the first letter.
        auto count = [&] {
            int n = 1;
            while (i < fmt.size() && Upper(fmt[i]) == Upper(starter)) ++i, ++n;
            return n;
        };
        if (token >= 'A' && token <= 'Z') {
            // lastToken remembers letters only, so the colon in "hh:mm" does not hide the hour and
            // "mm" becomes minutes. Once it has become N, a further "m" means the month again.
            if (token == 'M' && lastToken == 'H') token = 'N';
            lastToken = token;
        }
        switch (token) {
            case 'Y': {
                int n = count();
                // For 2024, "y" and "yy" give "24"; three or more letters give "2024".
                if (n <= 2)
                    Pad(out, year % 100, 2);
                else
                    Pad(out, year, 4);
                break;
            }
            case 'M': {
                int n = count();
                if (n <= 2)
                    Pad(out, month, n);
                else if (n == 3)
                    out += fs.ShortMonthNames[static_cast<std::size_t>(month - 1)];
                else
                    out += fs.LongMonthNames[static_cast<std::size_t>(month - 1)];
                break;
            }
            case 'D': {
                int n = count();
                // DayOfWeek starts at 1 for Sunday, the name arrays at index 0.
                int dow = DayOfWeek(value) - 1;
                if (n <= 2)
                    Pad(out, day, n);
                else if (n == 3)
                    out += fs.ShortDayNames[static_cast<std::size_t>(dow)];
                else if (n == 4)
                    out += fs.LongDayNames[static_cast<std::size_t>(dow)];
                else if (n == 5)
                    AppendDateTime(out, fs.ShortDateFormat, value, fs, nesting + 1);
                else
                    AppendDateTime(out, fs.LongDateFormat, value, fs, nesting + 1);
                break;
            }
            case 'H': {
                int n = count();
                // A 12-hour clock when an am/pm marker follows before the next hour.
                bool twelve = false;
                bool quoted = false;
                // Looks ahead without moving i. Quoted text is skipped so that an "a" in a literal
                // is not taken for a marker, and the first unquoted "a" or next hour ends the
                // search.
                for (std::size_t p = i; p < fmt.size(); ++p) {
                    char c = fmt[p];
                    if (c == '\'' || c == '"') quoted = !quoted;
                    if (quoted) continue;
                    if (Upper(c) == 'H') break;
                    if (Upper(c) == 'A') {
                        twelve = StartsNoCase(fmt, p, "AM/PM") || StartsNoCase(fmt, p, "A/P") ||
                                 StartsNoCase(fmt, p, "AMPM");
                        break;
                    }
                }
                int h = hour;
                // Midnight shows as 12, noon stays 12 and 15 becomes 3.
                if (twelve) h = h == 0 ? 12 : h > 12 ? h - 12 : h;
                Pad(out, h, n > 2 ? 2 : n);
                break;
            }
            case 'N': {
                int n = count();
                Pad(out, min, n > 2 ? 2 : n);
                break;
            }
            case 'S': {
                int n = count();
                Pad(out, sec, n > 2 ? 2 : n);
                break;
            }
            case 'Z': {
                int n = count();
                Pad(out, msec, n > 3 ? 3 : n);
                break;
            }
            case 'T': {
                int n = count();
                AppendDateTime(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, fs,
                               nesting + 1);
                break;
            }
            case 'C':
                count();
                AppendDateTime(out, fs.ShortDateFormat, value, fs, nesting + 1);
                // At exact midnight the date stands alone, without " 00:00:00" or its like.
                if (TimeOf(value) != 0) {
                    out += ' ';
                    AppendDateTime(out, fs.LongTimeFormat, value, fs, nesting + 1);
                }
                break;
            case 'A': {
                // i has already passed the "a", so the comparison starts one back.
                std::size_t at = i - 1;
                bool pm = hour >= 12;
                if (StartsNoCase(fmt, at, "AM/PM")) {
                    // The marker is copied from the format, which keeps its case: "am/pm" at 15:00
                    // gives "pm", the two characters from offset 3.
                    std::string_view w = fmt.substr(at + (pm ? 3 : 0), 2);
                    out += w;
                    i = at + 5;
                } else if (StartsNoCase(fmt, at, "A/P")) {
                    out += fmt[at + (pm ? 2 : 0)];
                    i = at + 3;
                } else if (StartsNoCase(fmt, at, "AMPM")) {
                    out += pm ? fs.TimePMString : fs.TimeAMString;
                    i = at + 4;
                } else {
                    // Without a marker this one letter is plain text; the letters after it are
                    // still read as specifiers.
                    out += starter;
                }
                break;
            }
            case '/':
                out += fs.DateSeparator;
                break;
            case ':':
                out += fs.TimeSeparator;
                break;
            case '\'':
            case '"': {
                while (i < fmt.size() && fmt[i] != starter) out += fmt[i++];
                // Steps over the closing quote; a literal left open runs to the end of the format.
                if (i < fmt.size()) ++i;
                break;
            }
            default:
                out += starter;
                break;
        }
    }
}

// The parsing side: a small scanner over the text.
struct Scanner {
    std::string_view s;
    // Moves forward only and never passes s.size(). A failed read may already have skipped blanks,
    // so a second attempt at the text needs a new Scanner.
    std::size_t pos = 0;

    void Blanks() {
        while (pos < s.size() && s[pos] == ' ') ++pos;
    }
    // Takes at most four digits, which rules out overflow; in "12345" the 5 is left over and makes
    // the next step fail. The digit count tells ScanDate whether a year was written short.
    bool Number(int& value, int& digits) {
        Blanks();
        std::size_t start = pos;
        long long v = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 4)
            v = v * 10 + (s[pos++] - '0');
        digits = static_cast<int>(pos - start);
        value = static_cast<int>(v);
        return digits > 0;
    }
    bool Char(char c) {
        Blanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool Word(std::string_view w) {
        Blanks();
        // An empty word would match anywhere, so it is refused.
        if (!w.empty() && StartsNoCase(s, pos, w)) {
            pos += w.size();
            return true;
        }
        return false;
    }
    bool AtEnd() {
        Blanks();
        return pos >= s.size();
    }
};

enum class DateOrder { DMY, MDY, YMD };

// The first d, m or y in the format settles the whole order; a format with none of them is read as
// day, month, year.
DateOrder OrderOf(std::string_view format) {
    for (char c : format) {
        switch (Upper(c)) {
            case 'D':
                return DateOrder::DMY;
            case 'M':
                return DateOrder::MDY;
            case 'Y':
                return DateOrder::YMD;
            default:
                break;
        }
    }
    return DateOrder::DMY;
}

bool ScanDate(Scanner& sc, TDateTime& result, const TFormatSettings& fs) {
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) return false;
    bool three = false;
    // A second separator commits the text to a third number, so "12/05/" is refused rather than
    // read as day and month.
    if (sc.Char(fs.DateSeparator)) {
        if (!sc.Number(n3, l3)) return false;
        three = true;
    }
    int y, m, d, yearDigits;
    DateOrder order = OrderOf(fs.ShortDateFormat);
    int currentYear, cm, cd;
    DecodeDate(Date(), currentYear, cm, cd);
    if (!three) {
        y = currentYear;
        // Four digits keep the current year out of the century adjustment, which applies to typed
        // years.
        yearDigits = 4;
        if (order == DateOrder::DMY)
            d = n1, m = n2;
        else
            m = n1, d = n2;
    } else {
        switch (order) {
            case DateOrder::MDY:
                m = n1, d = n2, y = n3, yearDigits = l3;
                break;
            case DateOrder::YMD:
                y = n1, m = n2, d = n3, yearDigits = l1;
                break;
            default:
                d = n1, m = n2, y = n3, yearDigits = l3;
                break;
        }
        if (yearDigits <= 2) {
            // With 2024 as the current year and a window of 50, the base is 1974: 80 becomes 1980,
            // while 30 becomes 1930, falls below the base and moves to 2030.
            int centuryBase = currentYear - fs.TwoDigitYearCenturyWindow;
            y += centuryBase / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < centuryBase) y += 100;
        }
    }
    return TryEncodeDate(y, m, d, result);
}

bool ScanTime(Scanner& sc, TDateTime& result, const TFormatSettings& fs) {
    int hour, min = 0, sec = 0, msec = 0, l;
    // An hour alone is that hour; milliseconds follow the decimal separator only.
    if (!sc.Number(hour, l)) return false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(min, l)) return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(sec, l)) return false;
            // The digits are a whole count of milliseconds, so 5 after the separator means 5 ms.
            if (sc.Char(fs.DecimalSeparator) && !sc.Number(msec, l)) return false;
        }
    }
    // -1 means no marker, so the hour stays on the 24-hour clock; 0 is morning and 1 afternoon.
    int ampm = -1;
    if (sc.Word("AM") || (!fs.TimeAMString.empty() && sc.Word(fs.TimeAMString)))
        ampm = 0;
    else if (sc.Word("PM") || (!fs.TimePMString.empty() && sc.Word(fs.TimePMString)))
        ampm = 1;
    if (ampm >= 0) {
        if (hour == 0 || hour > 12) return false;
        // 12 counts as 0 before the afternoon's 12 is added: 12 AM is 0, 12 PM is 12 and 3 PM is
        // 15.
        if (hour == 12) hour = 0;
        if (ampm == 1) hour += 12;
    }
    return TryEncodeTime(hour, min, sec, msec, result);
}

}  // namespace

// 1900 is a common year, 2000 a leap year.
bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month) {
    // Zero for an impossible month means that no day can fit in it.
    if (month < 1 || month > 12) return 0;
    return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < MinYear || year > MaxYear || month < 1 || month > 12 || day < 1 ||
        day > DaysInAMonth(year, month))
        return false;
    long long dayOfYear = day;
    for (int m = 1; m < month; ++m) dayOfYear += DaysInAMonth(year, m);
    long long y = year - 1;
    // Whole years before this one contribute 365 days each plus their leap days. For 30 December
    // 1899 that is 692770 + 474 - 18 + 4 = 693230, plus day 364 of the year, minus 693594: 0.
    result = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - kDateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError("Invalid argument to date encode");
    return result;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    long long t = ToTimeStamp(value).date;
    // Days before 1 January of year 1 have no calendar date here and come back as three zeros.
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    // Days in 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097. The division peels them off
    // from the largest down, on a day count that starts at zero.
    constexpr long long D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    --t;
    long long y = 1;
    y += (t / D400) * 400;
    t %= D400;
    long long i = t / D100, d = t % D100;
    // The last day of a 400-year cycle divides into a fifth century; it is put back as the final
    // day of the fourth.
    if (i == 4) --i, d += D100;
    y += i * 100;
    i = d / D4;
    d %= D4;
    y += i * 4;
    i = d / D1;
    d %= D1;
    // The same for 31 December of a leap year: day 1460 of a four-year block gives 4, and is
    // corrected to year 3, day 365.
    if (i == 4) --i, d += D1;
    y += i;
    int m = 1;
    while (d >= DaysInAMonth(static_cast<int>(y), m)) d -= DaysInAMonth(static_cast<int>(y), m++);
    year = static_cast<int>(y);
    month = m;
    day = static_cast<int>(d) + 1;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 ||
        msec >= 1000)
        return false;
    // 06:00 is 21600000 / 86400000 = 0.25.
    result = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime result;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw EConvertError("Invalid argument to time encode");
    return result;
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    // Splitting the rounded milliseconds keeps each part in range: a value just short of midnight
    // gives 0:00:00.000, never 60 seconds, and DecodeDate moves to the adjoining day with it.
    long long ms = ToTimeStamp(value).time;
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    double d = std::trunc(date);
    double t = std::fabs(time - std::trunc(time));
    // Adding to a negative date would move it towards zero: day -1 with 0.25 must be -1.25, not
    // -0.75.
    return d < 0 ? d - t : d + t;
}

TDateTime DateOf(TDateTime value) {
    return std::trunc(value);
}
TDateTime TimeOf(TDateTime value) {
    return std::fabs(value - std::trunc(value));
}

TDateTime Now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // std::tm stops at seconds, so the milliseconds come from the same clock reading.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return ComposeDateTime(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, ms));
}

// Reads the clock anew; a caller that needs date and time of one moment should split a single
// Now(), as midnight may fall between two calls.
TDateTime Date() {
    return DateOf(Now());
}
TDateTime Time() {
    return TimeOf(Now());
}

int DayOfWeek(TDateTime value) {
    // Day 1 of the count is a Monday, so the remainder is 0 for Sunday. Days before the count
    // leave a negative remainder, shifted up by 7.
    long long d = ToTimeStamp(value).date % 7;
    if (d < 0) d += 7;
    return static_cast<int>(d) + 1;
}

TDateTime IncMonth(TDateTime value, int months) {
    int year, month, day;
    DecodeDate(value, year, month, day);
    // Months counted from year 0 let the year carry by division: January 2024 minus one is 24287,
    // which gives 2023 and remainder 11, December. A result outside years 1 to 9999 makes
    // EncodeDate throw.
    int total = year * 12 + (month - 1) + months;
    year = total / 12;
    month = total % 12 + 1;
    int last = DaysInAMonth(year, month);
    // 31 January 2024 plus one month is 29 February; going back a month then gives 29 January, not
    // the 31st.
    if (day > last) day = last;
    TDateTime date = EncodeDate(year, month, day);
    return ComposeDateTime(date, TimeOf(value));
}

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& fs) {
    std::string out;
    AppendDateTime(out, format.empty() ? std::string_view("c") : format, value, fs, 0);
    return out;
}

std::string DateToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}
std::string TimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.LongTimeFormat, value, fs);
}
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime("c", value, fs);
}

bool TryStrToDate(std::string_view text, TDateTime& result, const TFormatSettings& fs) {
    Scanner sc{text};
    TDateTime d;
    // Text left after the date is a failure, not ignored.
    if (!ScanDate(sc, d, fs) || !sc.AtEnd()) return false;
    result = d;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& result, const TFormatSettings& fs) {
    Scanner sc{text};
    TDateTime t;
    if (!ScanTime(sc, t, fs) || !sc.AtEnd()) return false;
    result = t;
    return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& result, const TFormatSettings& fs) {
    Scanner sc{text};
    TDateTime d, t = 0;
    if (ScanDate(sc, d, fs)) {
        // Once a date has been read, what follows must be a valid time; a date alone means
        // midnight.
        if (!sc.AtEnd() && !ScanTime(sc, t, fs)) return false;
        if (!sc.AtEnd()) return false;
        result = ComposeDateTime(d, t);
        return true;
    }
    // The first scanner has moved, so a text such as "10:30" is read again from its start; the
    // result is a time on day 0.
    Scanner st{text};
    if (!ScanTime(st, t, fs) || !st.AtEnd()) return false;
    result = t;
    return true;
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& fs) {
    TDateTime r;
    if (!TryStrToDate(text, r, fs)) throw EConvertError(Format("'%s' is not a valid date", {text}));
    return r;
}
TDateTime StrToTime(std::string_view text, const TFormatSettings& fs) {
    TDateTime r;
    if (!TryStrToTime(text, r, fs)) throw EConvertError(Format("'%s' is not a valid time", {text}));
    return r;
}
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs) {
    TDateTime r;
    if (!TryStrToDateTime(text, r, fs))
        throw EConvertError(Format("'%s' is not a valid date and time", {text}));
    return r;
}
TDateTime StrToDateDef(std::string_view text, TDateTime fallback, const TFormatSettings& fs) {
    TDateTime r;
    // The fallback is returned unchecked, so it may be a value that is no real date.
    return TryStrToDate(text, r, fs) ? r : fallback;
}
