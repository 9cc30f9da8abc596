/*
 * Keeps one plain pointer without owning it; a later registration replaces it.
 */
#include "documents/ServizioArchivio.h"

namespace {
IArchivioDocumenti* registrato = nullptr;
}

IArchivioDocumenti* ArchivioRegistrato() {
    return registrato;
}
void RegistraArchivio(IArchivioDocumenti* archivio) {
    registrato = archivio;
}
