#include "documents/Arrotonda.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/base/Numbers.h"

// The rule is defined on the scaled value in x87 extended precision: a double product rounds a
// second time (2.675 x 100 is exactly 267.5 in double) and near the snap boundary the two can
// decide a cent differently.
static_assert(LDBL_MANT_DIG == 64 && sizeof(long double) >= 10,
              "amount rounding needs the 80-bit extended long double");

namespace {

TDecimali decimali;

long double PotenzaDieci(int n) {
    // Exact in the extended type up to 10^18.
    static constexpr std::array<long double, 19> potenze = {
        1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L, 1e9L,
        1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L};
    if (n >= 0 && n < static_cast<int>(potenze.size())) return potenze[static_cast<std::size_t>(n)];
    long double p = 1.0L;
    for (int i = 0; i < (n < 0 ? -n : n); ++i) p *= 10.0L;
    return n < 0 ? 1.0L / p : p;
}

int Segue(int value, int fallback) {
    return value < 0 ? fallback : value;
}

// Adding and taking away 2^63 leaves a non-negative extended value below 2^63 rounded to a
// whole number with ties to even (the default rounding mode), with no change of the x87
// control word that a conversion to an integer costs on every amount.
constexpr long double kDue63 = 9223372036854775808.0L;

long double InteroPiuVicino(long double v) {
    return (v + kDue63) - kDue63;
}

// Whole part of a non-negative value.
long double Intera(long double y) {
    if (y >= kDue63) return std::truncl(y);
    const long double k = InteroPiuVicino(y);
    return k > y ? k - 1.0L : k;
}

}  // namespace

double Arrotonda(long double x, int n) {
    if (!std::isfinite(x)) return static_cast<double>(x);
    if (x < 0) return -Arrotonda(-x, n);
    const long double scala = PotenzaDieci(n);
    const long double y = x * scala;
    const long double intera = Intera(y);
    // The fraction in units of 1e-9, rounded to the nearest with ties to even.
    const long double nanesimi = InteroPiuVicino((y - intera) * 1e9L);
    long double r = intera;
    if (nanesimi >= 500000000.0L) r += 1.0L;  // covers a fraction that snapped to 1 too
    return static_cast<double>(r / scala);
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
    return ",0." + std::string(static_cast<std::size_t>(n < 0 ? 0 : n), c);
}

std::string ComponiFormatoDecimali(int n) {
    return ComponiFormatoNumero(n, '0');
}
