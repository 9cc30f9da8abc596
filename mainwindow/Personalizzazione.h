// The branding file "Config/Custom.dat" of the program folder, in a layout of our own:
//   line 1  the branding's identifier in clear (the branded label shows it only when the list's
//           "CustomId" entry equals it)
//   line 2  the branding list, its name=value lines joined by CR LF, enciphered with the
//           settings' text cipher under the installation's fixed key (letters "a" to "p")
// Lines end with CR LF or LF. A missing file means no branding.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/StringList.h"

// The list, or null when the file is missing or unreadable; `primaRiga` takes line 1.
std::unique_ptr<TStringList> LeggiPersonalizzazione(std::string_view percorso,
                                                    std::string* primaRiga);
void ScriviPersonalizzazione(std::string_view percorso, std::string_view identificativo,
                             const TStringList& voci);
