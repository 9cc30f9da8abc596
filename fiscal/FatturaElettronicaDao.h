// The electronic-invoice line references in `TabellaFeDettaglio`: the key of a document's
// records and the lookup the template engine makes for a line and a kind of reference.
//
// The key carries the date as "dd/mm/yyyy" whatever the user's date format, the form that the
// files of earlier installations carry, so that a change of the locale orphans no record.
#pragma once

#include <string>

#include "platform/base/DateTime.h"

class TDataSet;

// Tipologia ";" Numero ";" Modificatore ";" date as dd/mm/yyyy.
std::string IdDocFe(const std::string& tipologia, int numero, const std::string& modificatore,
                    TDateTime data);
// The key of the document whose header row is current in `testata` (the fields "Tipologia",
// "Numero", "Modificatore" and "Data").
std::string IdDocFe(const TDataSet& testata);

class TFatturaElettronicaDao {
public:
    TFatturaElettronicaDao(TDataSet& dettaglio, const TDataSet& testata)
        : dettaglio_(dettaglio), testata_(testata) {}

    // True when the current document holds a record for the line and the kind; that record is
    // then the current one.
    bool TrovaDettaglioFe(int idLinea, int tipo);

private:
    TDataSet& dettaglio_;
    const TDataSet& testata_;
};
