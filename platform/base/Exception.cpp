/*
 * Keeps the application's exception handler and passes caught exceptions to it, or to standard
 * error when none is set or the handler throws.
 */
#include "platform/base/Exception.h"

#include <cstdio>
#include <utility>

#include "platform/base/Codec.h"

namespace {
// Created on first use, so a handler can be registered even during static initialisation.
std::function<void(const std::exception&)>& ApplicationHandler() {
    static std::function<void(const std::exception&)> handler;
    return handler;
}
}  // namespace

Exception::Exception(std::string message, std::source_location where)
    : message_(std::move(message)), where_(where) {}

void Abort() {
    throw EAbort("Operation aborted");
}

void SetApplicationExceptionHandler(std::function<void(const std::exception&)> handler) {
    ApplicationHandler() = std::move(handler);
}

void HandleApplicationException(const std::exception& caught) noexcept {
    try {
        if (ApplicationHandler()) {
            ApplicationHandler()(caught);
            return;
        }
    } catch (...) {
        // The handler itself failed: fall back to standard error rather than lose the error.
    }
    std::fprintf(stderr, "%s\n", caught.what());
}

// Text from our own family is already Windows-1252; converting it again would damage accented
// letters.
std::string ExceptionMessage(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
    return Cp1252::FromUtf8(e.what());
}
