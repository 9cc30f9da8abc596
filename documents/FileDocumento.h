// The document file (".zvt"): a ZIP archive holding exactly the two tables of one document, the
// item lines as "Articoli.aft" and the header as "Cliente.cft", each a table file of the binary
// format. Packing writes the current-document tables of the data module into it; unpacking
// extracts the two members into a work folder, from which the caller loads them.
//
// Members as written (see platform/zip/Zip.h for the byte layout): bare names, version needed
// 10, general-purpose flags 0, method stored (0) while the program writes stored members only;
// the reader takes stored, Shrink, Reduce and Implode. Deflate is neither written nor read.
//
// Unpacking takes only the two expected bare member names, compared exactly; every other member
// (another name, a folder part, "..") is skipped without being written. Both members are read
// and checked before either is written, so a damaged archive leaves neither work file behind.
// Both results are true on success and false after the failure was reported (level 1).
//
// Main thread only; the temporary variants share one work folder, the user's "Temp" folder.
#pragma once

#include <string>
#include <string_view>

class TDataSet;
class TDC;

inline constexpr const char* MEMBRO_ARTICOLI = "Articoli.aft";
inline constexpr const char* MEMBRO_CLIENTE = "Cliente.cft";

// The user data folder's "Temp" folder (created), ending with "/".
std::string CartellaTempDocumenti();

// The bytes of the document file of `articoli` and `cliente`.
std::string ByteDocumento(TDC& dc, TDataSet& articoli, TDataSet& cliente);
// Writes `articoli` and `cliente` as the document file `percorso`, replacing it as a whole
// through a temporary file in its folder. The work files go through `cartellaLavoro`.
bool ComprimiTabelleDocumento(TDC& dc, TDataSet& articoli, TDataSet& cliente,
                              const std::string& percorso, const std::string& cartellaLavoro);
// The current-document tables of the data module.
bool ComprimiFileFattura(TDC& dc, const std::string& percorso, const std::string& cartellaLavoro);
bool ComprimiFileFatturaTemp(TDC& dc, const std::string& percorso);

// Unpacks the two members into `cartella` (created when missing). A member the archive lacks
// stays absent and the unpack still succeeds.
// `livello` is the error report level of a failure (2: recorded, nothing shown).
bool EstraiFileFattura(const std::string& percorso, const std::string& cartella, int livello = 1);
bool EstraiFileFatturaTemp(const std::string& percorso);
