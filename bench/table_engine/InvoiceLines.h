// The benchmark's data: invoice lines of eight fields, made the same way in every run, and
// the figures collected from one run for the closing comparison.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct InvoiceLine {
    std::string Codice;       // string 30, the key
    std::string Descrizione;  // string 60
    double Quantita = 0;
    double Prezzo = 0;
    int Iva = 0;
    bool Omaggio = false;
    double Data = 0;    // a date, days since 30 December 1899
    std::string Unita;  // string 10
};

constexpr int kSearches = 10000;

// The number of rows of a run (100,000 unless set); the data below follows it.
int Rows();
void SetRows(int rows);

// The rows in insertion order, their keys unique and shuffled.
const std::vector<InvoiceLine>& InvoiceLines();
// The keys searched for: kSearches keys of existing rows, in a shuffled order.
const std::vector<std::string>& SearchKeys();
