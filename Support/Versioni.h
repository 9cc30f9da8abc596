// Program and data versions compared and turned into numbers.
#pragma once

#include <string_view>

// The version as a number, each group of digits padded to `width`: "3.8.8" gives 3008008 with
// width 3; -1 when it does not fit. Only for the forms the data version takes: to order
// versions use CompareVersions.
int VersionToNumber(std::string_view version, int width);
// Versions compared group by group ("3.10" after "3.8.8"); a trailing letter counts after the
// digits ("3.8.0b" after "3.8.0"). <0, 0, >0.
int CompareVersions(std::string_view a, std::string_view b);
