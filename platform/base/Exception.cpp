#include "platform/base/Exception.h"

Exception::Exception(std::string message, std::source_location where)
    : message_(std::move(message)), where_(where) {}

void Abort() { throw EAbort("Operation aborted"); }
