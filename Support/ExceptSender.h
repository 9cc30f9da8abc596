// The seam through which error reports reach the program's mail sender. The mail functions
// implement it and register their sender with SetExceptionMailer (Settings.h) when the main
// window is made; until then there is none and error reports offer no sending.
#pragma once

#include <string_view>

class TStringList;

class IExceptSender {
public:
    virtual ~IExceptSender() = default;
    // A message to `address` with `subject`; the text lines and the attachment paths may be
    // none. The caller keeps and frees the lists.
    virtual void Invia(std::string_view address, std::string_view subject, const TStringList* lines,
                       const TStringList* attachments) = 0;
    // A runtime-error report to `address`.
    virtual void InviaErrore(std::string_view address, const TStringList& lines,
                             const TStringList& attachments) = 0;
    // A runtime-error report to the support address.
    virtual void InviaErroreAssistenza(const TStringList& lines,
                                       const TStringList& attachments) = 0;
};
