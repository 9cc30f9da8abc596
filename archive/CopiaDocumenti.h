// Copying the rows (and, for a new document, the header) of saved documents into a document
// being composed. Each document is read from its own file into scratch tables; the tables of
// the shown document are touched only when they are the target the caller passes.
//
// Rules:
// - The copied rows never unload stock again (ScaricaMagazzino false).
// - Summing modes merge rows of the same item code with the same VAT rate, VAT code and
//   discount (and price, in mode 1); text-only rows are never merged. The average of mode 4
//   is weighted by quantity, so the merged row keeps the total of the rows it replaces.
// - Rows already in the target stay; the copied rows come after them. The header target, when
//   given, is replaced by the first document's header with an empty date.
// - A document file that cannot be unpacked is reported by the unpack and adds no rows; its
//   reference row, when asked, is still added.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "documents/ChiaveDocumento.h"

class TArchivioDocumenti;
class TDataSet;
class TvekMemTable;

// The aggregation dialog's answer.
struct TSceltaAggregazione {
    // 0 rows distinct, 1 same code and price, 2 higher price, 3 lower price, 4 mean price.
    int Modalita = 0;
    // A reference row before the rows of each document.
    bool Riferimenti = false;
    // Leave out each document's text-only rows.
    bool IgnoraDescrittive = false;
};

// Deletes the rows whose Descrittivo is true; the number deleted.
int EliminaRigheDescrittive(TDataSet& righe);
void AzzeraScaricoMagazzino(TDataSet& righe);
// Merges the rows of `righe` by the mode (see the header comment); mode 0 or below keeps them.
void AggregaRighe(TvekMemTable& righe, int modalita);
// Appends the reference row "Riferimento FATTURA n.12 del 03/02/2018" of the key.
void RigaRiferimento(TDataSet& righe, const TChiaveDocumento& chiave);

// Copies every row of `elenco` whose Selezione is true, in the list's order, from the archive
// `archivio` (its code: "FT", "PV", ...). The keys of the copied documents are appended to
// `chiavi` when given. Returns the reference text "Rif. FT 3, 5".
std::string ImportaSelezionati(TArchivioDocumenti& archivioDocumenti, TDataSet& elenco,
                               std::string_view archivio, TDataSet& righe, TDataSet* testata,
                               const TSceltaAggregazione& scelta,
                               std::vector<TChiaveDocumento>* chiavi);
// Appends `testo` to the Commenti of the header's first row (on a line of its own when the
// comment is not empty).
void AggiungiRiferimentiCommento(TDataSet& testata, const std::string& testo);
