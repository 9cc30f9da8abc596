// Recording the payment state of a listed document: the loaded index (saved), the document
// file's header and the list row. The file is rewritten through scratch tables, so the tables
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

// Applies the state, as one change under the archive's lock, to the loaded index's row of the
// document (the index read again first when another workstation wrote it) and to the document
// file's header, then to the current row of `elenco` (index layout). A document the index no
// longer holds gives "MsgErr.CantSaveDoc" and false, nothing written; a document file that
// cannot be read is reported and gives false, the index row written. Raises when the archive
// is in use, read-only or cannot be written.
bool RegistraPagamento(TArchivioDocumenti& archivio, TDataSet& elenco,
                       const TStatoPagamento& stato);
