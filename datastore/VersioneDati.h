// The data version of the stored data and what the main data module does at start when it is
// older than the program's: two questions, then the upgrade stages with the "in progress" flag
// around them, or backup-only mode when the user refuses (no table is loaded, no file is
// touched and the settings stay as they were, so the next start asks again).
//
// Before any file is touched the whole shared data folder is packed into a backup archive and
// the user is told where it is. The stages run inside the "in progress" flag; the first one,
// which rewrites every table and document file into the current designs, is installed by the
// caller (TOpzioniDC::AggiornaTabelle, InstallaAggiornamento gives the program's). The data
// version is written only once every stage has succeeded; a stage that fails stops the
// upgrade, leaves the flag set (the next start runs it again, from the backup's state where
// the user restores it) and the program goes on in backup-only mode.
#pragma once

#include <string>
#include <vector>

class TDataSet;
class TDC;
struct TOpzioniDC;

namespace VersioneDati {

inline constexpr const char* Sezione = "Versioning";
inline constexpr const char* ChiaveVersione = "Database";
inline constexpr const char* ChiaveInCorso = "AggiornamentoInCorso";
// The backup made before the upgrade in progress began.
inline constexpr const char* ChiaveBackup = "BackupAggiornamento";

// True when an upgrade was left running or the stored version ("1.0.0" when none) is below
// the program's.
bool VerificaVersioneDati();
// True when the first argument that, trimmed, begins with "FORCE_DATA_UPDATE:" has exactly "1"
// after it (trimmed).
bool ForzaAggiornamentoDati(const std::vector<std::string>& argomenti);
// The two questions; true only for two Yes.
bool ConfermaAggiornamento();

// True when the shared data folder holds no file of data yet (a first start): there is nothing
// to upgrade, so it takes the program's data version without a question.
bool CartellaDatiVuota();

// The check run by DCCreate: false means backup-only mode.
bool ControllaVersioneDati(TDC& dc, const std::vector<std::string>& argomenti);

// Packs every file of the shared data folder (but the backups themselves) into
// SharedDir "UpgradeBackups/Dati.<date>.<time>.zip"; gives the archive's path. Raises on failure.
std::string BackupDati();

// The first stage: every table file of every company and of the shared folder, every document
// file and the print sample rewritten into the current designs. Raises on failure.
void AggiornaTabelle(TDC& dc);
// One folder's table files (a company's, or the shared one).
void AggiornaTabelleDitta(TDC& dc, bool condivisa);
// The current company's document files.
void ConvertiDocumentiAzienda(TDC& dc);
// The program's hooks: the check with the upgrade, its first stage and the document conversion.
void InstallaAggiornamento(TOpzioniDC& opzioni);

// The second and third stages.
void NormalizzaAnagrafiche(TDC& dc);
void RicalcolaTotaliElenchi(TDC& dc);

// Totals of the current row of a document index.
double CalcolaImportoComplessivo(TDataSet& riga);
double CalcolaImportoPagare(TDataSet& riga);

}  // namespace VersioneDati
