// One page of the new-document wizard as its driver sees it: the driver shows a page, takes the
// page it names as next and stops when there is none. Widget-free, so the driver is too.
#pragma once

#include <string_view>

class IPassoWizard {
public:
    virtual ~IPassoWizard() = default;
    // Shows the page modally; the page to show next, null when the composition ends. The page
    // frees itself once closed, so the caller keeps only the result.
    virtual IPassoWizard* EseguiPasso() = 0;
    // The page's class name, by which the driver recognises the wizard's pages.
    virtual std::string_view NomeClasse() const = 0;
};
