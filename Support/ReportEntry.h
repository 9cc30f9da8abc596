// How the helpers of this library's data-set, binding and dialog units report a failure they
// catch: through the program's error report entry, with the displayed text, the exception,
// the function and the source names and the level (1: a plain error box when the text is not
// empty; 2 and above: nothing).
#pragma once

#include <string_view>

class Exception;

void ReportCaught(std::string_view text, const Exception& error, std::string_view function,
                  std::string_view source, int level);
