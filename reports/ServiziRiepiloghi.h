// What the summary windows (chooser, customer ledger, statistics) find at start-up: the
// document archive and the data module. Opened without them they fail with a clear error
// rather than reaching a null object.
#pragma once

class TArchivioDocumenti;
class TDC;

namespace Riepiloghi {

// The customer choice that takes every customer.
inline constexpr const char* kTuttiIClienti = "Tutti i clienti";

TArchivioDocumenti& Archivio();
TDC& Dati();

}  // namespace Riepiloghi
