// The identity of one saved document and how the document being composed came about.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"

class TChiaveDocumento {
public:
    TChiaveDocumento() = default;

    // Number and modifier run together: 12 with "bis" gives "12bis".
    std::string GetNumeroCompleto() const;
    // Number;modifier;type;four-digit year ("12;;FT;2023"): links a document to its rows in
    // the electronic-invoice tables.
    std::string GetIdFattura() const;

    int Numero = -1;  // -1: no document
    std::string Modificatore;
    std::string Denominazione;
    TDateTime Data = 0;
    std::string Tipologia;
};

class TDataSet;

// A new key from the current row of a table with the fields "Numero", "Modificatore",
// "Denominazione", "Data" and "Tipologia" (a document header); owned by the caller.
std::unique_ptr<TChiaveDocumento> CreaChiaveDocumento(TDataSet& dataset);

// Renewed by the main window at every start of the wizard.
struct TStatoDocumento {
    // The header and item tables were pre-filled from other documents (a conversion, or a new
    // document from a selection): the document-data page fills only the fields of a new one.
    bool Conversione = false;
    // Keys of the source documents whose items went into this document; linked to the new
    // document after the save, then dropped.
    std::vector<TChiaveDocumento> DocumentiOrigine;
    // An existing document reopened: its year may not change and its number stays.
    bool Modifica = false;
    // Created from a document model: a fresh number is proposed.
    bool DaModello = false;
};
