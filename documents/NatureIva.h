// The VAT natures the electronic invoice accepts, as the choice lists of the item page, the
// items registry and the VAT-rates registry offer them: code, " - " and the short official
// wording. The bare N2, N3 and N6 are refused by the exchange system; they stay at the end of
// the list, marked, so that a stored one still loads and shows until the user changes it.
#pragma once

#include <string>
#include <vector>

// The list entries, the empty entry first.
const std::vector<std::string>& VociNaturaIva();
