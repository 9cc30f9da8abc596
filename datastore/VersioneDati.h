// The data version of the stored data and what the main data module does at start when it is
// older than the program's: two questions, then the upgrade stages with the "in progress" flag
// around them, or backup-only mode when the user refuses (no table is loaded, no file is
// touched and the settings stay as they were, so the next start asks again).
//
// The first stage, which rewrites every table and document file into the current designs, is
// installed by the caller (TOpzioniDC::AggiornaTabelle): it writes the new data version at
// its end. Without it the version stays behind and the next start asks again.
#pragma once

#include <string>
#include <vector>

class TDataSet;
class TDC;

namespace VersioneDati {

inline constexpr const char* Sezione = "Versioning";
inline constexpr const char* ChiaveVersione = "Database";
inline constexpr const char* ChiaveInCorso = "AggiornamentoInCorso";

// True when an upgrade was left running or the stored version ("1.0.0" when none) is below
// the program's.
bool VerificaVersioneDati();
// True when the first argument that, trimmed, begins with "FORCE_DATA_UPDATE:" has exactly "1"
// after it (trimmed).
bool ForzaAggiornamentoDati(const std::vector<std::string>& argomenti);
// The two questions; true only for two Yes.
bool ConfermaAggiornamento();

// The check run by DCCreate: false means backup-only mode.
bool ControllaVersioneDati(TDC& dc, const std::vector<std::string>& argomenti);

// The second and third stages.
void NormalizzaAnagrafiche(TDC& dc);
void RicalcolaTotaliElenchi(TDC& dc);

// Totals of the current row of a document index.
double CalcolaImportoComplessivo(TDataSet& riga);
double CalcolaImportoPagare(TDataSet& riga);

}  // namespace VersioneDati
