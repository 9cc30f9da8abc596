// The VAT natures the electronic invoice accepts and its VAT exigibility, as the choice lists
// of the item page, the items registry, the VAT-rates registry and the supplier invoices offer
// them: code, " - " and the short official wording. The bare N2, N3 and N6 are refused by the
// exchange system; they stay at the end of the list, marked, so that a stored one still loads and
// shows until the user changes it.
#pragma once

#include <string>
#include <vector>

// The list entries, the empty entry first.
const std::vector<std::string>& VociNaturaIva();
// Immediate, deferred or split payment; the empty entry first.
const std::vector<std::string>& VociEsigibilitaIva();
