/*
 * Makes the invoice lines and the search keys on first use and keeps them until the row count
 * changes. Fixed seeds give every side of the comparison the same rows and keys. A change of the
 * count replaces the contents behind references handed out earlier, at the next call.
 */
#include "bench/table_engine/InvoiceLines.h"

#include <algorithm>
#include <random>

namespace {
int g_rows = 100000;
}

int Rows() {
    return g_rows;
}

void SetRows(int rows) {
    g_rows = rows;
}

const std::vector<InvoiceLine>& InvoiceLines() {
    static int madeFor = 0;
    static std::vector<InvoiceLine> rows;
    if (madeFor == g_rows) return rows;
    madeFor = g_rows;
    rows = [] {
        const int count = g_rows;
        std::mt19937 random(42);
        std::vector<int> order(count);
        for (int i = 0; i < count; ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        static const char* const words[] = {"Vite",     "Bullone",  "Dado",   "Rondella",
                                            "Staffa",   "Tassello", "Chiodo", "Cerniera",
                                            "Maniglia", "Serratura"};
        static const char* const units[] = {"pz", "kg", "m", "conf", "lt"};
        std::vector<InvoiceLine> out(count);
        for (int i = 0; i < count; ++i) {
            InvoiceLine& r = out[i];
            const int n = order[i];
            // Starting from 1000000 keeps the numbers at seven digits for the sizes used, so the
            // order of the texts is also the order of n.
            r.Codice = "ART" + std::to_string(1000000 + n);
            r.Descrizione = std::string(words[n % 10]) + " zincata " + std::to_string(n % 97) +
                            " mm, confezione da " + std::to_string(n % 50 + 1);
            // All values follow from n. For n = 34: "Staffa zincata 34 mm, confezione da 35",
            // quantity 35, price 0.84, Iva 10, Omaggio true, unit "lt".
            r.Quantita = 1 + n % 40;
            r.Prezzo = (n % 10000) / 100.0 + 0.5;
            r.Iva = n % 3 == 0 ? 22 : 10;
            r.Omaggio = n % 17 == 0;
            r.Data = 45292 + n % 365;
            r.Unita = units[n % 5];
        }
        return out;
    }();
    return rows;
}

const std::vector<std::string>& SearchKeys() {
    static int madeFor = 0;
    static std::vector<std::string> keys;
    if (madeFor == g_rows) return keys;
    madeFor = g_rows;
    keys = [] {
        const int count = g_rows;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pick(0, count - 1);
        std::vector<std::string> out;
        out.reserve(kSearches);
        // Rows are drawn with repetition, so a key may come twice, but each one exists.
        for (int i = 0; i < kSearches; ++i) out.push_back(InvoiceLines()[pick(random)].Codice);
        return out;
    }();
    return keys;
}
