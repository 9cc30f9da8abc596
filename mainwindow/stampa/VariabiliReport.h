// The report variables of the document templates and the decimals of their number fields.
//
// A template asks the main window for every variable it names beyond its data sets: four
// flags on the company and the customer ("CFDitta", "PIVADitta", "PIVACliente", "CFCliente",
// compared exactly) and every name of the print tables' ValoriReport (ignoring letter case).
// A name with no value is left as the engine passed it.
#pragma once

#include <string>

#include "platform/base/StringList.h"

class TDataSet;
class TfrReport;
class TfrValue;

// `ditta`: the current company row (TabellaDitta); `testata`: the document header
// (TabellaClienteInFattura); `valori`: ValoriReport.
void ReportGetValue(const std::string& nome, TfrValue& valore, TDataSet& ditta, TDataSet& testata,
                    const TStringList& valori);

// Gives the tagged number fields of the template's first page (memo objects with the display
// format code 17039916) the user's decimals, chosen by the first letters of the object's name
// (exact case): "Prz" prices, "Sco" discounts, "Qta" quantities (shown only when present),
// "Tot" row totals, any other the totals. The other pages keep their designed formats.
void ImpostaDecimaliReport(TfrReport& report);
