// The report engine's exceptions. A template file that is missing raises the file layer's
// EFOpenError; a file that is there but is not one of our templates raises EReportOpenError,
// which derives from it, so callers that offer another template on "cannot open" catch both.
#pragma once

#include "platform/base/Exception.h"

ZV_DECLARE_EXCEPTION(EReportError, Exception);
ZV_DECLARE_EXCEPTION(EReportOpenError, EFOpenError);
