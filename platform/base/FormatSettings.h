// The program's format settings: the separators, date and time formats and the month and day
// names used by every conversion between numbers, dates and text. The defaults are Italian; the
// program takes them once at start-up. Conversions take the settings explicitly where a caller
// needs fixed ones (file formats), and the global `FormatSettings` otherwise.
#pragma once

#include <array>
#include <string>

struct TFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ';';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongDateFormat = "dddd d mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "";
    std::string TimePMString = "";
    std::string CurrencyString = "€";
    // 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €" as the class library numbers them.
    int CurrencyFormat = 3;
    // 8 "-1 €" as the class library numbers negative currency formats.
    int NegCurrFormat = 8;
    int CurrencyDecimals = 2;
    // Two-digit years are taken within 50 years of the current year.
    int TwoDigitYearCenturyWindow = 50;
    std::array<std::string, 12> ShortMonthNames{"gen", "feb", "mar", "apr", "mag", "giu",
                                                "lug", "ago", "set", "ott", "nov", "dic"};
    std::array<std::string, 12> LongMonthNames{
        "gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
        "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};
    // Sunday first, as DayOfWeek counts.
    std::array<std::string, 7> ShortDayNames{"dom", "lun", "mar", "mer", "gio", "ven", "sab"};
    std::array<std::string, 7> LongDayNames{"domenica",  "lunedì", "martedì", "mercoledì",
                                            "giovedì", "venerdì", "sabato"};

    // Settings with "." as decimal separator and no thousands separator: for file formats.
    static TFormatSettings Invariant();
    static TFormatSettings Italian() { return {}; }
};

// The program's format settings (Italian unless start-up sets others). Main thread only.
extern TFormatSettings FormatSettings;
