/*
 * Runs the export as a chain in which each step can end it early: the user's choice of mode, file
 * and operation, the selection of the documents, the check that some are left, and the collection.
 * What is collected depends on the list's current row, which fixes both document type and year.
 */
#include "mainwindow/EsportaSistemaTS.h"

#include "Support/DateHelpers.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/ComandiSistemaTS.h"
#include "archive/ListaDocumenti.h"
#include "datastore/DataModule.h"
#include "fiscal/SceltaEsportazioneSistemaTS.h"
#include "fiscal/SistemaTS.h"
#include "platform/base/DateTime.h"
#include "platform/db/DataSet.h"

void EsportaSistemaTS(QWidget* owner, TArchivioDocumenti& archivio,
                      const std::function<void()>& chiudiDocumento) {
    const std::optional<TSceltaEsportazioneTS> scelta = ScegliEsportazioneSistemaTS(owner);
    if (!scelta) return;
    if (!ListaDocumenti::SelezionaDocumentiSistemaTS(owner, archivio)) return;
    TDC& dc = archivio.Dc();
    TDataSet& lista = dc.TabellaDocumentiFiltrati;
    if (!lista.Active() || lista.IsEmpty()) return;
    // With the current row dated 3-5-2023, the collection below runs from 1-1-2023 to 31-12-2023.
    const int anno = YearOf(lista.FieldByName("Data")->AsDateTime());
    const std::string tipologia = lista.FieldByName("Tipologia")->AsString();
    // Year and type are already copied out of the list, so closing the document cannot change
    // them.
    if (chiudiDocumento) chiudiDocumento();
    TSistemaTS ts(dc, ComandiSistemaTS::Ambiente());
    // A stopped collection holds only some of the documents: nothing is written from it.
    if (!ts.RaccogliDati(lista, EncodeDate(anno, 1, 1), EncodeDate(anno, 12, 31), "", tipologia,
                         scelta->tipoOperazione))
        return;
    ts.Esporta(scelta->file, true, scelta->modo);
}
