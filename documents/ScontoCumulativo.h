// The cumulative discount of up to nine successive discounts: percentages are compounded one
// after the other (10 and 5 give 14.5), amounts are added (10 and 5 give 15). Widget-free.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TScontoCumulativo {
    // The cumulative percentage, or the total amount.
    double sconto = 0;
    // The starting amount less the discount.
    double scontato = 0;
};

// `valori` holds one entry per row; rows that are not numbers are nullopt and skipped.
TScontoCumulativo CalcolaScontoCumulativo(bool percentuale, double importo,
                                          const std::vector<std::optional<double>>& valori);
// An edited cell: empty stays empty; a number ("," or "." as decimal sign) becomes its
// two-decimal text; anything else "[Errore]".
std::string NormalizzaCellaSconto(std::string_view testo);
// The value of a cell; nullopt when it does not read as a number.
std::optional<double> ValoreCellaSconto(std::string_view testo);
