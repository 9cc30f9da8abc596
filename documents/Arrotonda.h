// The one rounding rule of every amount, price and quantity, the decimals it is applied with,
// and the texts amounts are shown as.
//
// Decimals are program-wide values read at start-up and again when the settings dialog closes;
// every function below reads the current values at each call.
#pragma once

#include <string>

// The program's one rounding rule (RoundToDecimals): half away from zero, with binary
// representation error absorbed at every size; 2.675 gives 2.68. The argument is extended so
// that intermediate products reach the rule unrounded; the result is the stored 64-bit amount.
double Arrotonda(long double x, int decimali);

// The decimals of the program: totals, line totals, prices, quantities, and discounts (shown
// only). Line totals follow the totals and discounts follow the prices unless set on their own.
struct TDecimali {
    int Totali = 2;
    int TotaliRiga = 2;
    int Prezzi = 2;
    int Articoli = 2;
    int Sconti = 2;
};

// The decimals currently in force.
const TDecimali& Decimali();
// Sets them as the settings loader does: a negative value for line totals or discounts means
// "not in the settings" and follows totals or prices.
void ImpostaDecimali(int totali, int prezzi, int articoli, int totaliRiga = -1, int sconti = -1);

// Puts other decimals in force for the lifetime of the object, then the previous ones back.
class TDecimaliTemporanei {
public:
    TDecimaliTemporanei(int totali, int prezzi, int articoli, int totaliRiga = -1, int sconti = -1);
    ~TDecimaliTemporanei();
    TDecimaliTemporanei(const TDecimaliTemporanei&) = delete;
    TDecimaliTemporanei& operator=(const TDecimaliTemporanei&) = delete;

private:
    TDecimali previous_;
};

double ArrotondaTotale(long double x);
double ArrotondaTotaleRiga(long double x);
double ArrotondaPrezzo(long double x);
double ArrotondaQuantita(long double x);
// Always two decimals: VAT of a summary row, contribution of a line.
double ArrotondaCentesimi(long double x);

// Arrotonda(x, n) as fixed point with thousands grouping and exactly n decimals, with the
// program's separators.
std::string FormattaNumero(double x, int decimali);
std::string FormattaTotale(double x);
std::string FormattaTotaleRiga(double x);
std::string FormattaQuantita(double x);
std::string FormattaPrezzo(double x);

// Display format of numeric fields and report views: ",0." followed by n copies of c.
std::string ComponiFormatoNumero(int decimali, char c);
std::string ComponiFormatoDecimali(int decimali);
