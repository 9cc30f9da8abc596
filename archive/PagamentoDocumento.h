// Recording the payment state of a listed document: the list row, the loaded index (saved)
// and the document file's header. The file is rewritten through scratch tables, so the tables
// of the document shown in the main window are never touched.
#pragma once

#include <optional>

#include "platform/base/DateTime.h"

class TArchivioDocumenti;
class TDataSet;

struct TStatoPagamento {
    bool Pagato = false;
    // None: the payment date is cleared.
    std::optional<TDateTime> DataPagamento;
};

// Applies the state to the current row of `elenco` (index layout) and, when the loaded index
// holds the document, to the index, saved as the loaded year's index, and to the document file.
// A document the index no longer holds gives "MsgErr.CantSaveDoc" and false.
bool RegistraPagamento(TArchivioDocumenti& archivio, TDataSet& elenco,
                       const TStatoPagamento& stato);
