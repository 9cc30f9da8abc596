/*
 * Defines the global settings, which start from the struct's Italian defaults, and builds a
 * separate set with English names and a point as decimal separator, leaving the global untouched.
 */
#include "platform/base/FormatSettings.h"

TFormatSettings FormatSettings;

TFormatSettings TFormatSettings::Invariant() {
    // Members not assigned below keep the struct's defaults, such as ';' between list items and
    // two currency decimals.
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
    fs.DateSeparator = '/';
    fs.TimeSeparator = ':';
    fs.ShortDateFormat = "mm/dd/yyyy";
    fs.LongDateFormat = "dddd, dd mmmm yyyy";
    fs.CurrencyString = "\xA4";
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 0;
    fs.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    fs.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                         "July",    "August",   "September", "October", "November", "December"};
    fs.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    fs.LongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                       "Thursday", "Friday", "Saturday"};
    fs.TimeAMString = "AM";
    fs.TimePMString = "PM";
    return fs;
}
