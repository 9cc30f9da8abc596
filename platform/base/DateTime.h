// Dates and times as the class library keeps them: a double counting whole days since
// 30 December 1899, plus the fraction of the day. A negative value carries its sign on the day
// part only: -1.25 is 29 December 1899 at 06:00.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/FormatSettings.h"

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr int MinYear = 1;
constexpr int MaxYear = 9999;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Raises EConvertError "Invalid argument to date encode" for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
// Raises EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
// Joins a date and a time of day, keeping the sign rule of negative dates.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

TDateTime Date();
TDateTime Time();
TDateTime Now();

// 1 for Sunday ... 7 for Saturday.
int DayOfWeek(TDateTime value);
// Adds months, keeping the time of day; a day past the new month's end becomes its last day.
TDateTime IncMonth(TDateTime value, int months = 1);

// Format specifiers of the class library: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz t tt am/pm a/p ampm / : and quoted literals; "m" after an hour is minutes.
std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& fs = FormatSettings);
std::string DateToStr(TDateTime value, const TFormatSettings& fs = FormatSettings);
std::string TimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings);
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings);

// Dates are read in the order of the short date format (day, month, year here) with the date
// separator; a missing year is the current one and two-digit years follow the century window.
bool TryStrToDate(std::string_view text, TDateTime& result,
                  const TFormatSettings& fs = FormatSettings);
bool TryStrToTime(std::string_view text, TDateTime& result,
                  const TFormatSettings& fs = FormatSettings);
bool TryStrToDateTime(std::string_view text, TDateTime& result,
                      const TFormatSettings& fs = FormatSettings);
// Raise EConvertError "'%s' is not a valid date" (time, date and time).
TDateTime StrToDate(std::string_view text, const TFormatSettings& fs = FormatSettings);
TDateTime StrToTime(std::string_view text, const TFormatSettings& fs = FormatSettings);
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs = FormatSettings);
TDateTime StrToDateDef(std::string_view text, TDateTime fallback,
                       const TFormatSettings& fs = FormatSettings);
