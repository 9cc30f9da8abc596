// The exception family of the program. Failures are exceptions carrying their message; the
// throw site is kept so that error reports can name it.
#pragma once

#include <exception>
#include <functional>
#include <source_location>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message,
                       std::source_location where = std::source_location::current());

    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    const std::source_location& Where() const noexcept { return where_; }
    const char* what() const noexcept override { return message_.c_str(); }
    // The class name as the class library reports it ("EConvertError"), for error reports.
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
    std::source_location where_;
};

#define ZV_DECLARE_EXCEPTION(Name, Base)                                            \
    class Name : public Base {                                                      \
    public:                                                                         \
        explicit Name(std::string message,                                          \
                      std::source_location where = std::source_location::current()) \
            : Base(std::move(message), where) {}                                    \
        const char* ClassName() const noexcept override { return #Name; }           \
    }

ZV_DECLARE_EXCEPTION(EConvertError, Exception);
ZV_DECLARE_EXCEPTION(EDatabaseError, Exception);
ZV_DECLARE_EXCEPTION(EStreamError, Exception);
ZV_DECLARE_EXCEPTION(EFOpenError, EStreamError);
ZV_DECLARE_EXCEPTION(EFCreateError, EStreamError);
ZV_DECLARE_EXCEPTION(EReadError, EStreamError);
ZV_DECLARE_EXCEPTION(EWriteError, EStreamError);
ZV_DECLARE_EXCEPTION(EInOutError, Exception);
ZV_DECLARE_EXCEPTION(ERangeError, Exception);
ZV_DECLARE_EXCEPTION(EListError, Exception);
ZV_DECLARE_EXCEPTION(EInvalidOperation, Exception);

// The text of any exception for a box or a log line: ours as raised, another library's (UTF-8)
// converted to the program's code page.
std::string ExceptionMessage(const std::exception& e);

// The application's exception handler: where an exception goes that nothing may pass on (a
// commit in a destructor). The program registers its error report at start-up; until then,
// and after SetApplicationExceptionHandler({}), the message goes to standard error.
void SetApplicationExceptionHandler(std::function<void(const std::exception&)> handler);
void HandleApplicationException(const std::exception& caught) noexcept;

// The silent exception: it unwinds a command without any message.
ZV_DECLARE_EXCEPTION(EAbort, Exception);
[[noreturn]] void Abort();
