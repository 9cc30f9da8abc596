// The requests the program's own command line carries. An argument that, trimmed, begins with
// exactly "ZELVANO_OPEN_THIS_FATTURA:" (letter case included) asks to import a document; the
// text after the prefix is trimmed and, when it begins with a double quote, unquoted (a
// doubled quote inside stands for one, what follows the closing quote is dropped). Every
// other argument is left to the data module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view PrefissoApertura = "ZELVANO_OPEN_THIS_FATTURA:";

// The texts of the import requests, in argument order.
std::vector<std::string> RichiesteApertura(const std::vector<std::string>& argomenti);
// A request text trimmed and unquoted.
std::string TestoRichiesta(std::string_view testo);
