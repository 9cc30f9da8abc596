// Checks of the Italian VAT number (partita IVA) and fiscal code (codice fiscale) as typed on the
// customer page and in the customer registry. Each returns the Italian message to show next to
// the field, or an empty text when the value is acceptable (an empty value is acceptable).
#pragma once

#include <string>
#include <string_view>

std::string ControllaPartitaIva(std::string_view text);
// An 11-character text is taken for a company's VAT number used as its fiscal code. Only the
// characters and the check letter of a 16-character code are checked, not which positions hold
// letters, so codes with substituted digits (omocodia) pass.
std::string ControllaCodiceFiscale(std::string_view text);
