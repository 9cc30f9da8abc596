// What the main window does to show the current document that needs no widget: the current
// type, the alert on rounding deviations, and preparing the template of the chosen style with
// the offer to fall back to the default style. The window shows the prepared pages.
#pragma once

#include <string>

class TDataSet;
class TfrReport;
class TFormatiStampa;

// The header's Tipologia, "FT" when it is empty.
std::string TipologiaCorrente(TDataSet& testata);

// "ATTENZIONE: Importi fattura rettificati per scorporo e arrotondamenti!" when the header has
// a rounding deviation of VAT-included prices, else "".
std::string AvvisoScorporo(TDataSet& testata);

// Loads the template of `stile` and `tipo`, gives its number fields the user's decimals and
// prepares it; true when prepared. A template that cannot be opened is reported as a plain
// error box ("Errore nella generazione dell'anteprima." and the error's text); for a style
// other than "Predefinito" the user is then asked whether to try the default style, and on Yes
// `stile` becomes "Predefinito" and the default template is tried. Other errors reach the
// caller.
bool PreparaAnteprima(TfrReport& report, const TFormatiStampa& formati, std::string& stile,
                      const std::string& tipo);

// The blank template shown while no document is open: "Empty.frf" of the shared data folder's
// "Default/", prepared. Its errors reach the caller.
void PreparaModelloVuoto(TfrReport& report, const std::string& cartellaCondivisa);
