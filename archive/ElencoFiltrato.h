// The filtered list of an archive window: which rows of a loaded index pass the period,
// customer, payment and e-invoice filters, and the copy of those rows into the window's list
// table. Widget-free; both list windows use it.
//
// An absent customer, payment or e-invoice filter is an empty optional, never a sentinel
// text, so a customer named as the "all customers" entry is filtered like any other.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"

class TArchivioDocumenti;
class TDataSet;
class TvekMemTable;

// The customer list's first entry: no customer filter.
inline constexpr const char* TUTTI_I_CLIENTI = "Tutti i clienti";

struct TFiltroDocumenti {
    // Both ends included, compared as days.
    TDateTime DataInizio = 0;
    TDateTime DataFine = 0;
    // Exact match (case counts).
    std::optional<std::string> Cliente;
    std::optional<bool> Pagato;
    std::optional<bool> Elettronica;

    // 1 January to 31 December of `anno`.
    void AnnoIntero(int anno);
    bool Passa(TDateTime data, const std::string& denominazione, bool pagato,
               bool elettronica) const;
};

struct TTotaleElenco {
    int Righe = 0;
    // Sum of ImportoPagare.
    double Importo = 0;
};

// Empties `elenco`, drops its sort and appends, in the index's order, every row of `indice` that
// passes, copying the fields both tables have by name; `Selezione` (when the list has it) starts
// false and `TotaleDocumento` (when the list has it) is the total printed on the document
// (TotaleDocumentoStampato of the row's ImportoTotale, AliquotaTotale and IVATotale). The list's
// controls are disabled while it fills.
TTotaleElenco FiltraElenco(TDataSet& indice, TvekMemTable& elenco, const TFiltroDocumenti& filtro);

// The years the year lists offer, in order: 2005 to 2099, `corrente` and any other year with an
// index file of an archive of the open company. A year whose index is lost stays listed, so it
// can be chosen and rebuilt.
std::vector<int> AnniArchivio(TArchivioDocumenti& archivio, int corrente);
