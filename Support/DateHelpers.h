// Date helpers shared by the whole program: first and last day of a month, date and time parts,
// tests of what the user typed (a "." accepted in place of ":" in times), and the 17-character
// stamp that identifies an electronic-invoice sending. Texts use the program's format settings.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/DateTime.h"

// 1 January 100: the lower bound of date filters and alarms that have none.
inline constexpr TDateTime DataMinima = -657434.0;
// 31 December 9999 at 23:59:59.136: the upper bound of date filters that have none.
inline constexpr TDateTime DataMassima = 2958465.99999;
// The separator between hours and minutes in the program's time fields.
inline constexpr std::string_view SeparatoreOre = ".";

// Month first, then year.
TDateTime EndOfMonthDate(int month, int year);
TDateTime StartOfMonthDate(int month, int year);

int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);
int HourOf(TDateTime value);
int MinuteOf(TDateTime value);

bool IsDateText(std::string_view text);
bool IsTimeText(std::string_view text);
// The time of the text, read directly or with every "." as ":"; midnight when neither reads.
TDateTime TextToTime(std::string_view text);

// yyyymmddhhnnsszzz, all with leading zeros.
std::string TimestampText(TDateTime value);
