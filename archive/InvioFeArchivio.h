// The archive's electronic-invoice commands over the writer: each document is loaded by its
// own type and year with its print tables filled before its file is written, the outcomes are
// read or set by hand, and the outcome rows of one document are shown. The windows that call
// these reload the index they show afterwards: every index a sending or an outcome changes has
// been saved under its own archive and year, and the loaded index is then another one.
//
// Main thread only; the tool run blocks it. Loading a document replaces the current-document
// tables, so the main window's own document is shown again at the end.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;
class TArchivioDocumenti;
class TChiaveDocumento;
class TDataSet;

namespace InvioFeArchivio {

// Loads the document into the current-document tables from its own type's index of its year,
// fills its print tables and leaves the loaded index on its row; false when it does not load.
bool CaricaDocumento(TArchivioDocumenti& archivio, const TChiaveDocumento& chiave);
// The sending of the writer (no signature: unsigned archive to `destinazione`; signed without
// a destination: mailed to the exchange system; signed with one: signed archive copied there).
bool InviaFatture(TArchivioDocumenti& archivio, const std::vector<TChiaveDocumento>& chiavi,
                  const std::string& destinazione, bool firma);
// The save dialog of the archive file of "Produci file"; empty when cancelled.
std::string ChiediFileArchivio();
// Reads the outcomes that arrived (after the settings check).
bool VerificaEsiti(TArchivioDocumenti& archivio);
// "Imposta esito manualmente" for the document; true when an outcome was recorded.
bool EsitaManualmente(TArchivioDocumenti& archivio, const TChiaveDocumento& chiave, QWidget* owner);
// The outcome rows of every file sent for the document, in the read-only table viewer.
void MostraDettaglioEsito(TArchivioDocumenti& archivio, const TChiaveDocumento& chiave);

// --- the commands of the same names in the archive window and in the document list
// The key of the list table's current row; none when the list is closed or empty.
std::optional<TChiaveDocumento> ChiaveRigaCorrente(TDataSet& elenco);
// "Verifica Esiti": the outcome reading, its failure reported. The caller reloads its list.
void BtnVerificaFEClick(TArchivioDocumenti& archivio);
// "Dettaglio Esito" of the list table's current row; nothing when the list is empty.
void BtnDettaglioFEClick(TArchivioDocumenti& archivio, TDataSet& elenco);
// Puts the list on the document's row (number, modifier and type), or on its first row when
// the document is no longer listed.
void TornaSuDocumento(TArchivioDocumenti& archivio, TDataSet& elenco,
                      const std::optional<TChiaveDocumento>& chiave);

}  // namespace InvioFeArchivio
