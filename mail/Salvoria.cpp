/*
 * Drives a backup library loaded at run time and decides from dates in the configuration whether a
 * backup is due. A TSalvoria object covers one session: the constructor loads and initialises the
 * library, the add methods describe what to include, an action runs, and the destructor closes it
 * all. Each method looks its function up by name when called. The add methods do nothing when the
 * library is absent, while the actions report it and return false.
 */
#include "mail/Salvoria.h"

#include <cmath>

#include "Support/Configurazione.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "libs/salvorias/Salvorias.h"
#include "platform/base/Paths.h"

namespace {

// Compares whole days, so the time of day plays no part. With a period of 7 and a last backup on
// day 100, day 107 gives false and day 108 true. A missing date reads as 0 and so counts as long
// overdue, and a period of 0 or less switches the check off. The absolute value makes a last date
// far in the future count as overdue too.
bool GiorniOltre(TConfigurazione& cfg, const char* chiavePeriodo, int predefinito,
                 const char* chiaveData, TDateTime oggi) {
    const int giorni = cfg.ReadInteger(SezioneBackup, chiavePeriodo, predefinito);
    if (giorni <= 0) return false;
    const double ultimo = std::floor(cfg.ReadDate(SezioneBackup, chiaveData, 0));
    const double trascorsi = std::fabs(std::floor(oggi) - ultimo);
    return trascorsi > giorni;
}

}  // namespace

TStringList EsclusioniBackupDati() {
    TStringList esclusioni;
    esclusioni.Add("*.bkp");
    esclusioni.Add("BkgBackups\\*");
    esclusioni.Add("Support.dat");
    return esclusioni;
}

// An empty result means that the shared folder lies inside the user data folder, so a backup of
// the latter already covers it.
std::string CartellaCondivisaEsterna() {
    const std::string condivisa = SharedDir();
    return IsPathInside(condivisa, UserDataDir()) ? std::string() : condivisa;
}

TSalvoria::TSalvoria(std::string_view nome, std::string_view cartellaLibreria,
                     std::string_view cartellaBackup, std::string_view cartellaSorgente,
                     std::string_view nomeProgramma, std::string_view estensione,
                     const TStringList& esclusioni)
    : libreria_(DynamicLibrary::LoadFrom(cartellaLibreria, salvorias::kLibraryName)) {
    if (!libreria_.IsLoaded()) return;
    auto init = libreria_.Function<SalvoriasInitBackupFn>(salvorias::kInitBackup);
    if (!init) {
        // Unloading makes IsLoaded also mean "initialised": later calls then do nothing or report
        // the library missing, and the destructor skips the closing call.
        libreria_.Unload();
        return;
    }
    // A string_view need not end in a null character, so each is copied to obtain a C string. The
    // copies live only until the constructor ends.
    const std::string n(nome), l(cartellaLibreria), b(cartellaBackup), s(cartellaSorgente),
        p(nomeProgramma), e(estensione), m = TestoEsclusioni(esclusioni);
    init(n.c_str(), l.c_str(), b.c_str(), s.c_str(), p.c_str(), e.c_str(), m.c_str());
}

TSalvoria::~TSalvoria() {
    if (!libreria_.IsLoaded()) return;
    // The closing function must run before Unload, after which its address is no longer valid.
    if (auto deinit = libreria_.Function<SalvoriasDeinitBackupFn>(salvorias::kDeinitBackup))
        deinit();
    libreria_.Unload();
}

std::string TSalvoria::TestoEsclusioni(const TStringList& esclusioni) {
    std::string testo;
    for (int i = 0; i < esclusioni.Count(); ++i) testo += "\"" + esclusioni[i] + "\",";
    return testo;
}

// The result is false in every case, so that callers can report and return in one statement.
bool TSalvoria::SegnalaMancante() {
    MsgError("MsgErr.BackupLibraryMissing",
             "La libreria di backup (Salvorias) non è disponibile nella cartella libs del "
             "programma. L'operazione non è stata eseguita.");
    return false;
}

// The library's own error text fills {0}; it stays empty when the function is not exported or
// returns null.
bool TSalvoria::SegnalaFallimento(std::string_view chiave, std::string_view testo) {
    std::string dettaglio;
    if (auto errore = libreria_.Function<SalvoriasUltimoErroreFn>(salvorias::kUltimoErrore))
        if (const char* t = errore()) dettaglio = t;
    MsgErrorParams(chiave, testo, {dettaglio});
    return false;
}

void TSalvoria::AddPath(std::string_view percorso) {
    if (!libreria_.IsLoaded()) return;
    if (auto add = libreria_.Function<SalvoriasAddPathFn>(salvorias::kAddPath))
        add(std::string(percorso).c_str());
}

void TSalvoria::AddFolder(std::string_view cartella, std::string_view prefisso) {
    if (!libreria_.IsLoaded()) return;
    if (auto add = libreria_.Function<SalvoriasAddFolderFn>(salvorias::kAddFolder))
        add(std::string(cartella).c_str(), std::string(prefisso).c_str());
}

void TSalvoria::AcceptComment(std::string_view commento) {
    if (!libreria_.IsLoaded()) return;
    if (auto add = libreria_.Function<SalvoriasAcceptCommentFn>(salvorias::kAcceptComment))
        add(std::string(commento).c_str());
}

void TSalvoria::AddBackupFolder(std::string_view cartella) {
    if (!libreria_.IsLoaded()) return;
    if (auto add = libreria_.Function<SalvoriasAddBackupFolderFn>(salvorias::kAddBackupFolder))
        add(std::string(cartella).c_str());
}

bool TSalvoria::ShowModal() {
    if (!libreria_.IsLoaded()) return SegnalaMancante();
    auto show = libreria_.Function<SalvoriasShowModalFn>(salvorias::kShowModal);
    // A missing export gives false without a message; otherwise any value but 0 counts as true.
    return show && show() != 0;
}

bool TSalvoria::ComprimiBackup(std::string_view archivio, int flag) {
    // The null configuration means that the date of this backup is not recorded.
    return ComprimiBackupERegistra(nullptr, archivio, flag);
}

bool TSalvoria::ComprimiBackupERegistra(TConfigurazione* configurazione, std::string_view archivio,
                                        int flag) {
    if (!libreria_.IsLoaded()) return SegnalaMancante();
    auto comprimi = libreria_.Function<SalvoriasComprimiBackupFn>(salvorias::kComprimiBackup);
    if (!comprimi) return SegnalaMancante();
    if (comprimi(std::string(archivio).c_str(), flag) == 0)
        return SegnalaFallimento("MsgErr.BackupFailed", "Il backup non è stato creato: {0}");
    // Reached only after success, so a failed backup leaves the old date and remains due.
    if (configurazione) ScriviUltimoBackup(*configurazione, Now());
    return true;
}

bool TSalvoria::EstraiBackup(std::string_view archivio, int flag) {
    if (!libreria_.IsLoaded()) return SegnalaMancante();
    auto estrai = libreria_.Function<SalvoriasEstraiBackupFn>(salvorias::kEstraiBackup);
    if (!estrai) return SegnalaMancante();
    if (estrai(std::string(archivio).c_str(), flag) == 0)
        return SegnalaFallimento("MsgErr.RestoreFailed", "Il backup non è stato ripristinato: {0}");
    return true;
}

std::string TSalvoria::GetBackupPath() {
    if (!libreria_.IsLoaded()) return {};
    auto get = libreria_.Function<SalvoriasGetBackupPathFn>(salvorias::kGetBackupPath);
    if (!get) return {};
    char buffer[salvorias::kPathBufferSize] = {};
    int nonUsato = 0;
    get(buffer, &nonUsato);
    // Forces an end within the buffer even if the library filled it completely. The zeroed buffer
    // gives an empty text if nothing was written.
    buffer[salvorias::kPathBufferSize - 1] = '\0';
    return buffer;
}

void ScriviUltimoBackup(TConfigurazione& configurazione, TDateTime data) {
    // The time of day is cut off, leaving the whole day number.
    configurazione.WriteDate(SezioneBackup, "UltimoBackup", std::floor(data));
}

TDateTime LeggiUltimoBackup(TConfigurazione& configurazione) {
    return configurazione.ReadDate(SezioneBackup, "UltimoBackup", 0);
}

bool VerificaBackupScaduto(TConfigurazione& configurazione, TDateTime oggi) {
    // The default of 0 keeps this check off until a period is set.
    return GiorniOltre(configurazione, "BackupAutomatico", 0, "UltimoBackup", oggi);
}

bool VerificaBackupScaduto(TConfigurazione& configurazione) {
    return VerificaBackupScaduto(configurazione, Date());
}

bool VerificaBackupBackground(TConfigurazione& configurazione, TDateTime oggi) {
    // Unlike the check above, this one is on by default, every 7 days, and has its own date key,
    // so ScriviUltimoBackup does not postpone it.
    return GiorniOltre(configurazione, "BackupBackground", 7, "UltimoBackupBackground", oggi);
}
