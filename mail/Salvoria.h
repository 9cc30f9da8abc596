// The binding of the backup library "Salvorias.dll" (libs/salvorias) for the backups made on
// request, and the date of the last one in the user settings with the start-up reminder rule.
//
// One TSalvoria per command: it loads the library from the given folder and initialises the
// backup set, and its destructor de-initialises and unloads it. Every export is looked up by
// name at the time of the call. Unlike a silent no-op, a missing library or a failed backup
// is reported in a keyed error box, and only a result the library gives as success counts.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"
#include "platform/dynlib/DynamicLibrary.h"

class TConfigurazione;

class TSalvoria {
public:
    // Masks are given one per line and handed over as "\"mask\",\"mask\",".
    TSalvoria(std::string_view nome, std::string_view cartellaLibreria,
              std::string_view cartellaBackup, std::string_view cartellaSorgente,
              std::string_view nomeProgramma, std::string_view estensione,
              const TStringList& esclusioni);
    ~TSalvoria();
    TSalvoria(const TSalvoria&) = delete;
    TSalvoria& operator=(const TSalvoria&) = delete;

    bool Caricata() const { return libreria_.IsLoaded(); }
    void AddPath(std::string_view percorso);
    // A folder outside the folder to back up, archived under `prefisso` and restored there.
    void AddFolder(std::string_view cartella, std::string_view prefisso);
    // An archive comment (a mask) the set takes as its own.
    void AcceptComment(std::string_view commento);
    // A folder whose set archives the management window lists too.
    void AddBackupFolder(std::string_view cartella);
    // The library's management window; true when a backup was restored in it.
    bool ShowModal();
    bool ComprimiBackup(std::string_view archivio, int flag);
    // ComprimiBackup and, on success with settings given, "UltimoBackup" := today.
    bool ComprimiBackupERegistra(TConfigurazione* configurazione, std::string_view archivio,
                                 int flag);
    bool EstraiBackup(std::string_view archivio, int flag);
    // The library's last backup folder, "" when none or not loaded.
    std::string GetBackupPath();

    // The masks text of the library's initialisation.
    static std::string TestoEsclusioni(const TStringList& esclusioni);

private:
    // The keyed error of a missing library; false.
    bool SegnalaMancante();
    bool SegnalaFallimento(std::string_view chiave, std::string_view testo);

    DynamicLibrary libreria_;
};

inline constexpr const char* SezioneBackup = "Backup";

// What every backup of the user data leaves out and a restore leaves in place: the backups
// and the key file of the enciphered passwords (a restore on the same machine keeps its key;
// on another one the passwords are asked again).
TStringList EsclusioniBackupDati();
// The member prefix of the shared data folder in a backup of the user data.
inline constexpr const char* PrefissoCondivisa = "Shared";
// The shared data folder when it lies outside the user data folder (a backup then takes it
// under PrefissoCondivisa), else "".
std::string CartellaCondivisaEsterna();

void ScriviUltimoBackup(TConfigurazione& configurazione, TDateTime data);
// "UltimoBackup", the zero date when never written.
TDateTime LeggiUltimoBackup(TConfigurazione& configurazione);
// True when "BackupAutomatico" is above 0 and more calendar days than that lie between the
// last backup (0 when none) and `oggi`.
bool VerificaBackupScaduto(TConfigurazione& configurazione, TDateTime oggi);
bool VerificaBackupScaduto(TConfigurazione& configurazione);
// The same rule for the background backup: "BackupBackground" and "UltimoBackupBackground".
bool VerificaBackupBackground(TConfigurazione& configurazione, TDateTime oggi);
