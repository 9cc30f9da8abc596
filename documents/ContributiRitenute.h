// The withholding and welfare-fund lists of the electronic invoice, as the document-data page
// of the wizard and the contributions registry offer them: the fund types and withholding
// types as code, " - " and the standard's wording, and the payment reason codes (the single
// letters A to Z without J, K and O).
#pragma once

#include <string>
#include <vector>

const std::vector<std::string>& VociTipoCassa();
const std::vector<std::string>& VociTipoRitenuta();
const std::vector<std::string>& VociCausalePagamento();
