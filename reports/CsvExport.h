// The export for the web edition: the document export walk into two memory tables (the header
// and item designs of the current document tables, the lines with the four key columns at the
// end), then four CSV files in "ExportsTemp" through the default CSV interface: the documents,
// their lines, the item registry and the customer registry. Text columns of the two document
// tables have their line breaks joined by "§". The files are written after a stop too (the
// rows exported so far); the caller packs them only after a completed run.
#pragma once

#include <memory>
#include <string>

#include "platform/base/DateTime.h"
#include "reports/EsportazioneDocumenti.h"

class TvekMemTable;

std::unique_ptr<TvekMemTable> CreaTabellaDocumenti();
std::unique_ptr<TvekMemTable> CreaTabellaRigheDocumenti();

// The four files, in the order they are written.
inline constexpr const char* kFileCsvWeb[] = {"Documenti.csv", "RigheDocumenti.csv", "Articoli.csv",
                                              "Clienti.csv"};

// Under the shared progress window: the walk, then the four files. True when the walk
// completed. A file that cannot be written raises, and the files after it are not written.
bool EsportaArchivioCSV(TDateTime prima, TDateTime ultima, const std::string& cliente,
                        const std::string& archivio, const TOsservaAvanzamento& osserva = {});
