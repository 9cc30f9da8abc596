/*
 * Reads discount cells as numbers and folds those numbers into one discount and one discounted
 * amount, leaving the sums unrounded.
 */
#include "documents/ScontoCumulativo.h"

#include "Support/StringHelpers.h"
#include "documents/Arrotonda.h"
#include "platform/base/Exception.h"
#include "platform/base/SysUtils.h"

TScontoCumulativo CalcolaScontoCumulativo(bool percentuale, double importo,
                                          const std::vector<std::optional<double>>& valori) {
    TScontoCumulativo r;
    if (percentuale) {
        double p = 1;
        for (const auto& v : valori)
            if (v) p *= 1 - *v * 0.01;
        // With 10 and 5, p is 0.9 * 0.95 = 0.855, so the discount is 14.5 and an amount of 200
        // leaves 171. With no values p stays 1 and the discount is 0.
        r.sconto = (1 - p) * 100;
        r.scontato = importo - importo * r.sconto * 0.01;
    } else {
        for (const auto& v : valori)
            if (v) r.sconto += *v;
        r.scontato = importo - r.sconto;
    }
    return r;
}

std::optional<double> ValoreCellaSconto(std::string_view testo) {
    const std::string t = Trim(testo);
    if (t.empty()) return std::nullopt;
    try {
        return ParseFloatAnySeparator(t);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string NormalizzaCellaSconto(std::string_view testo) {
    if (Trim(testo).empty()) return {};
    // Blank text has already returned, so nullopt here means the text did not parse.
    const std::optional<double> v = ValoreCellaSconto(testo);
    return v ? FormattaNumero(*v, 2) : std::string("[Errore]");
}
