/*
 * Only the level and the text decide whether an error box appears; the remaining arguments do not
 * affect it.
 */
#include "Support/ReportEntry.h"

#include "Support/Messaggi.h"
#include "platform/base/Exception.h"

void ReportCaught(std::string_view text, const Exception& error, std::string_view function,
                  std::string_view source, int level) {
    (void)error;
    (void)function;
    (void)source;
    if (level == 1 && !text.empty()) ShowErrorBox(text);
}
