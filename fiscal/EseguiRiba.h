// The two RiBa runs over the open company: the generator of the ticked documents of a list,
// the run dialog, then the CBI lines or the paper receipts' print tables, the receipts stored
// in the company's RiBa table (TabellaRiba) when the run asks, and that table saved.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "fiscal/RibaCBI.h"

class TDC;
class TDataSet;

namespace Riba {

// Positions TabellaRiba on the row of a document (number, modifier, type code, year); true
// when it has one. The archive's lookup.
using TTrovaRiba = std::function<bool(int numero, std::string_view modificatore,
                                      std::string_view tipologia, int anno)>;
// Asks the run data; none when cancelled. The dialog, unless a caller gives another.
using TChiediDati = std::function<std::unique_ptr<TDatiRibaCBI>()>;

// The creditor from the current row of TabellaDitta and one disposition per row of `elenco`
// whose "Selezione" is true, in list order. The list's cursor is put back.
std::unique_ptr<TRibaGenerator> GeneratoreSelezionati(TDC& dc, TDataSet& elenco);

// The file run: the lines, or the refusal in the outcome; no line and no refusal when the
// dialog was cancelled. The RiBa table is saved after a confirmed run that was not refused.
TEsitoRiba GeneraTracciato(TRibaGenerator& generatore, TDC& dc, const TTrovaRiba& trova,
                           const TChiediDati& chiedi = {});

// The paper run into TabellaRibaDebitore and TabellaRibaCreditore; false when the dialog was
// cancelled or the run refused (its box shown): the tables then stay as they were and no
// preview is to be shown.
bool PreparaStampa(TRibaGenerator& generatore, TDC& dc, const TTrovaRiba& trova,
                   const TChiediDati& chiedi = {});

// The keyed error box of a refused run.
void MostraRifiuto(const TEsitoRiba& esito);

}  // namespace Riba
