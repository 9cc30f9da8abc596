/*
 * Looks the services up anew on each call, so callers get a reference or an exception.
 */
#include "reports/ServiziRiepiloghi.h"

#include "archive/ArchivioDocumenti.h"
#include "datastore/DataModule.h"
#include "documents/ServizioArchivio.h"
#include "platform/base/Exception.h"

namespace Riepiloghi {

TArchivioDocumenti& Archivio() {
    // A null cast covers both no registered archive and one of another type.
    auto* archivio = dynamic_cast<TArchivioDocumenti*>(ArchivioRegistrato());
    if (archivio == nullptr) throw EInvalidOperation("Archivio dei documenti non disponibile");
    return *archivio;
}

TDC& Dati() {
    if (DC == nullptr) throw Exception("Il modulo dati non è stato creato.");
    return *DC;
}

}  // namespace Riepiloghi
