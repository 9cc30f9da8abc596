/*
 * Keeps one set of decimals for the whole program and applies it: the rounding functions for
 * totals, prices and quantities look up their own entry and pass it to Arrotonda, and the text
 * functions round the same way before formatting. Until ImpostaDecimali runs, the defaults of two
 * decimals apply.
 */
#include "documents/Arrotonda.h"

#include "Support/Rounding.h"
#include "platform/base/Numbers.h"

namespace {

TDecimali decimali;

// Zero is a real setting, so only a negative value falls back: ImpostaDecimali(2, 4, 3) gives line
// totals 2 and discounts 4.
int Segue(int value, int fallback) {
    return value < 0 ? fallback : value;
}

}  // namespace

double Arrotonda(long double x, int n) {
    return RoundToDecimals(x, n);
}

const TDecimali& Decimali() {
    return decimali;
}

void ImpostaDecimali(int totali, int prezzi, int articoli, int totaliRiga, int sconti) {
    decimali.Totali = totali;
    decimali.Prezzi = prezzi;
    decimali.Articoli = articoli;
    decimali.TotaliRiga = Segue(totaliRiga, totali);
    decimali.Sconti = Segue(sconti, prezzi);
}

TDecimaliTemporanei::TDecimaliTemporanei(int totali, int prezzi, int articoli, int totaliRiga,
                                         int sconti)
    : previous_(decimali) {
    ImpostaDecimali(totali, prezzi, articoli, totaliRiga, sconti);
}

// The whole set goes back, so nested objects must end in reverse order, and decimals set in the
// meantime are lost.
TDecimaliTemporanei::~TDecimaliTemporanei() {
    decimali = previous_;
}

double ArrotondaTotale(long double x) {
    return Arrotonda(x, Decimali().Totali);
}
double ArrotondaTotaleRiga(long double x) {
    return Arrotonda(x, Decimali().TotaliRiga);
}
double ArrotondaPrezzo(long double x) {
    return Arrotonda(x, Decimali().Prezzi);
}
double ArrotondaQuantita(long double x) {
    return Arrotonda(x, Decimali().Articoli);
}
double ArrotondaCentesimi(long double x) {
    return Arrotonda(x, 2);
}

std::string FormattaNumero(double x, int n) {
    return FloatToStrF(Arrotonda(x, n), TFloatFormat::ffNumber, 16, n);
}

std::string FormattaTotale(double x) {
    return FormattaNumero(x, Decimali().Totali);
}
std::string FormattaTotaleRiga(double x) {
    return FormattaNumero(x, Decimali().TotaliRiga);
}
std::string FormattaQuantita(double x) {
    return FormattaNumero(x, Decimali().Articoli);
}
std::string FormattaPrezzo(double x) {
    return FormattaNumero(x, Decimali().Prezzi);
}

std::string ComponiFormatoNumero(int n, char c) {
    // A negative count is taken as 0, since the cast would turn it into a huge length; 3 and '#'
    // give ",0.###".
    return ",0." + std::string(static_cast<std::size_t>(n < 0 ? 0 : n), c);
}

std::string ComponiFormatoDecimali(int n) {
    return ComponiFormatoNumero(n, '0');
}
