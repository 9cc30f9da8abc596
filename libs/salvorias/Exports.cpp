// The library's C exports over one backup set. The export names begin with "_" as the program
// looks them up; the C++ names stay ordinary through assembler labels.
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>

#include <QApplication>

#include "libs/salvorias/Backup.h"
#include "libs/salvorias/GestioneBackup.h"
#include "libs/salvorias/Salvorias.h"

// The asm label sets the exact symbol name a lookup by name finds, and default visibility keeps it
// exported even in a build that hides symbols. It belongs on a declaration ahead of the
// definition, which then takes the label over.
#define SALVORIAS_EXPORT(label) __asm__(label) __attribute__((visibility("default")))

extern "C" {
int SalvoriasInitBackup(const char* product, const char* libraryFolder, const char* backupFolder,
                        const char* sourceFolder, const char* setName, const char* extension,
                        const char* masks) SALVORIAS_EXPORT("_InitBackup");
int SalvoriasAddPath(const char* path) SALVORIAS_EXPORT("_AddPath");
int SalvoriasAddFolder(const char* folder, const char* prefix) SALVORIAS_EXPORT("_AddFolder");
int SalvoriasAcceptComment(const char* comment) SALVORIAS_EXPORT("_AcceptComment");
int SalvoriasAddBackupFolder(const char* folder) SALVORIAS_EXPORT("_AddBackupFolder");
int SalvoriasShowModal() SALVORIAS_EXPORT("_ShowModal");
int SalvoriasComprimiBackup(const char* archive, int flag) SALVORIAS_EXPORT("_ComprimiBackup");
int SalvoriasEstraiBackup(const char* archive, int flag) SALVORIAS_EXPORT("_EstraiBackup");
int SalvoriasGetBackupPath(char* buffer, int* unused) SALVORIAS_EXPORT("_GetBackupPath");
int SalvoriasDeinitBackup() SALVORIAS_EXPORT("_DeinitBackup");
const char* SalvoriasUltimoErrore() SALVORIAS_EXPORT("_UltimoErrore");
}

// These checks tie each export to the pointer type the program calls it through. A lookup by name
// carries no type, so a changed parameter has to stop the build here.
static_assert(std::is_same_v<decltype(&SalvoriasInitBackup), SalvoriasInitBackupFn>);
static_assert(std::is_same_v<decltype(&SalvoriasAddPath), SalvoriasAddPathFn>);
static_assert(std::is_same_v<decltype(&SalvoriasAddFolder), SalvoriasAddFolderFn>);
static_assert(std::is_same_v<decltype(&SalvoriasAcceptComment), SalvoriasAcceptCommentFn>);
static_assert(std::is_same_v<decltype(&SalvoriasAddBackupFolder), SalvoriasAddBackupFolderFn>);
static_assert(std::is_same_v<decltype(&SalvoriasShowModal), SalvoriasShowModalFn>);
static_assert(std::is_same_v<decltype(&SalvoriasComprimiBackup), SalvoriasComprimiBackupFn>);
static_assert(std::is_same_v<decltype(&SalvoriasEstraiBackup), SalvoriasEstraiBackupFn>);
static_assert(std::is_same_v<decltype(&SalvoriasGetBackupPath), SalvoriasGetBackupPathFn>);
static_assert(std::is_same_v<decltype(&SalvoriasDeinitBackup), SalvoriasDeinitBackupFn>);
static_assert(std::is_same_v<decltype(&SalvoriasUltimoErrore), SalvoriasUltimoErroreFn>);

namespace {

// Assigning a fresh BackupSet is the one way the state is reset, so a new field needs a default
// that means "not set".
struct BackupSet {
    bool started = false;
    salvorias::Impostazioni impostazioni;
    std::string lastError;
};

// Guards `set`. It is not recursive, so an export holding it must not call another export.
std::mutex guard;
BackupSet set;

// A null argument becomes "", since building a std::string from a null pointer is undefined.
std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

// Returns 0 so that an export can record the text and fail in one statement. The caller must
// already hold `guard`.
int Fail(const std::string& text) {
    set.lastError = text;
    return 0;
}

}  // namespace

// Starts from an empty set, dropping the paths, folders, comments and error of an earlier one, so
// the add calls have to follow it. The texts are copied and the caller may free its own.
int SalvoriasInitBackup(const char* product, const char* /*libraryFolder*/,
                        const char* backupFolder, const char* sourceFolder, const char* setName,
                        const char* extension, const char* masks) {
    std::lock_guard lock(guard);
    set = BackupSet{};
    set.started = true;
    salvorias::Impostazioni& s = set.impostazioni;
    s.product = Text(product);
    s.backupFolder = Text(backupFolder);
    s.sourceFolder = Text(sourceFolder);
    s.setName = Text(setName);
    s.extension = Text(extension);
    s.masks = salvorias::LeggiMaschere(Text(masks));
    return 1;
}

int SalvoriasAddPath(const char* path) {
    std::lock_guard lock(guard);
    if (!set.started) return 0;
    set.impostazioni.paths.push_back(Text(path));
    return 1;
}

// An empty folder or prefix is refused with 0, and the last error stays as it was.
int SalvoriasAddFolder(const char* folder, const char* prefix) {
    std::lock_guard lock(guard);
    if (!set.started || Text(folder).empty() || Text(prefix).empty()) return 0;
    // The fields are in the order prefix, folder: the reverse of the parameters.
    set.impostazioni.cartelle.push_back({Text(prefix), Text(folder)});
    return 1;
}

int SalvoriasAcceptComment(const char* comment) {
    std::lock_guard lock(guard);
    if (!set.started || Text(comment).empty()) return 0;
    set.impostazioni.commentiAccettati.push_back(Text(comment));
    return 1;
}

int SalvoriasAddBackupFolder(const char* folder) {
    std::lock_guard lock(guard);
    if (!set.started || Text(folder).empty()) return 0;
    set.impostazioni.altreCartelleBackup.push_back(Text(folder));
    return 1;
}

// Returns 0 both on failure and when the window closes without a restore; the last error is empty
// in the second case. Settings added while the window is open do not reach its copy.
int SalvoriasShowModal() {
    salvorias::Impostazioni copy;
    {
        std::lock_guard lock(guard);
        if (!set.started) return Fail("Backup non inizializzato.");
        // The cast gives null both without an application object and with a console one; widgets
        // need a QApplication.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return Fail("La gestione dei backup richiede l'interfaccia grafica.");
        set.lastError.clear();
        copy = set.impostazioni;
    }
    // The window works on its copy without the lock, so that another binding's call made
    // while it is open does not wait for it.
    return MostraGestioneBackup(copy) ? 1 : 0;
}

// Holds the lock for the whole run, so other exports wait until the archive is done. Exceptions
// end here as a 0 and a text, because they must not cross the C interface.
int SalvoriasComprimiBackup(const char* archive, int /*flag*/) {
    std::lock_guard lock(guard);
    if (!set.started) return Fail("Backup non inizializzato.");
    try {
        salvorias::Comprimi(set.impostazioni, Text(archive));
        set.lastError.clear();
        return 1;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

int SalvoriasEstraiBackup(const char* archive, int /*flag*/) {
    std::lock_guard lock(guard);
    if (!set.started) return Fail("Backup non inizializzato.");
    try {
        salvorias::Ripristina(set.impostazioni, Text(archive));
        // Cleared only after the restore returns, so that a success leaves no older error to be
        // read.
        set.lastError.clear();
        return 1;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

// Returns 1 with an empty text when no folder is remembered; 0 means no buffer or no set.
int SalvoriasGetBackupPath(char* buffer, int* /*unused*/) {
    std::lock_guard lock(guard);
    if (!buffer) return 0;
    // Emptied before the check below, so the caller has a terminated text even when 0 is returned.
    buffer[0] = '\0';
    if (!set.started) return 0;
    const std::string folder = salvorias::CartellaRicordata(set.impostazioni);
    // strncpy pads with zeros up to its count, so the buffer needs its full 260 bytes even for a
    // short path. A path of 300 bytes is cut to 259 and gets no terminator from strncpy, hence the
    // next line.
    std::strncpy(buffer, folder.c_str(), salvorias::kPathBufferSize - 1);
    buffer[salvorias::kPathBufferSize - 1] = '\0';
    return 1;
}

// Also drops the last error, and returns 1 even when no set was started.
int SalvoriasDeinitBackup() {
    std::lock_guard lock(guard);
    set = BackupSet{};
    return 1;
}

const char* SalvoriasUltimoErrore() {
    std::lock_guard lock(guard);
    // Kept in a static so the pointer stays valid after the lock is released.
    static std::string copy;
    // Reassigns the string behind the pointer returned before, so a caller keeps a text by copying
    // it before the next call.
    copy = set.lastError;
    return copy.c_str();
}
