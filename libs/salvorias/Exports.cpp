// The library's C exports over one backup set. The export names begin with "_" as the program
// looks them up; the C++ names stay ordinary through assembler labels.
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include <QDir>
#include <QStandardPaths>

#include "libs/salvorias/Salvorias.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/ZipBuilder.h"

#define SALVORIAS_EXPORT(label) __asm__(label) __attribute__((visibility("default")))

extern "C" {
int SalvoriasInitBackup(const char* product, const char* libraryFolder, const char* backupFolder,
                        const char* sourceFolder, const char* setName, const char* extension,
                        const char* masks) SALVORIAS_EXPORT("_InitBackup");
int SalvoriasAddPath(const char* path) SALVORIAS_EXPORT("_AddPath");
int SalvoriasShowModal() SALVORIAS_EXPORT("_ShowModal");
int SalvoriasComprimiBackup(const char* archive, int flag) SALVORIAS_EXPORT("_ComprimiBackup");
int SalvoriasEstraiBackup(const char* archive, int flag) SALVORIAS_EXPORT("_EstraiBackup");
int SalvoriasGetBackupPath(char* buffer, int* unused) SALVORIAS_EXPORT("_GetBackupPath");
int SalvoriasDeinitBackup() SALVORIAS_EXPORT("_DeinitBackup");
const char* SalvoriasUltimoErrore() SALVORIAS_EXPORT("_UltimoErrore");
}

static_assert(std::is_same_v<decltype(&SalvoriasInitBackup), SalvoriasInitBackupFn>);
static_assert(std::is_same_v<decltype(&SalvoriasAddPath), SalvoriasAddPathFn>);
static_assert(std::is_same_v<decltype(&SalvoriasShowModal), SalvoriasShowModalFn>);
static_assert(std::is_same_v<decltype(&SalvoriasComprimiBackup), SalvoriasComprimiBackupFn>);
static_assert(std::is_same_v<decltype(&SalvoriasEstraiBackup), SalvoriasEstraiBackupFn>);
static_assert(std::is_same_v<decltype(&SalvoriasGetBackupPath), SalvoriasGetBackupPathFn>);
static_assert(std::is_same_v<decltype(&SalvoriasDeinitBackup), SalvoriasDeinitBackupFn>);
static_assert(std::is_same_v<decltype(&SalvoriasUltimoErrore), SalvoriasUltimoErroreFn>);

namespace {

struct BackupSet {
    bool started = false;
    std::string product, backupFolder, sourceFolder, setName, extension;
    std::vector<std::string> masks, paths;
    std::string lastError;
};

std::mutex guard;
BackupSet set;

std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

// "\"*.bkp\",\"BkgBackups\\*\"," -> the texts between the quotes.
std::vector<std::string> ParseMasks(const std::string& text) {
    std::vector<std::string> masks;
    std::size_t at = 0;
    while ((at = text.find('"', at)) != std::string::npos) {
        std::size_t end = text.find('"', at + 1);
        if (end == std::string::npos) break;
        if (end > at + 1) masks.push_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return masks;
}

// Where the folder of the last backup of a set is remembered.
std::string StateFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    std::string name = set.product + "." + set.setName;
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    return folder.toStdString() + "/Salvorias/" + name + ".path";
}

void RememberFolder(const std::string& archive) {
    try {
        WriteFileAtomically(StateFile(), ExtractFilePath(ExpandFileName(archive)));
    } catch (...) {
        // Only the starting folder of the next dialog depends on it.
    }
}

int Fail(const std::string& text) {
    set.lastError = text;
    return 0;
}

}  // namespace

int SalvoriasInitBackup(const char* product, const char* /*libraryFolder*/,
                        const char* backupFolder, const char* sourceFolder, const char* setName,
                        const char* extension, const char* masks) {
    std::lock_guard lock(guard);
    set = BackupSet{};
    set.started = true;
    set.product = Text(product);
    set.backupFolder = Text(backupFolder);
    set.sourceFolder = Text(sourceFolder);
    set.setName = Text(setName);
    set.extension = Text(extension);
    set.masks = ParseMasks(Text(masks));
    return 1;
}

int SalvoriasAddPath(const char* path) {
    std::lock_guard lock(guard);
    if (!set.started) return 0;
    set.paths.push_back(Text(path));
    return 1;
}

int SalvoriasShowModal() {
    return 0;
}

int SalvoriasComprimiBackup(const char* archive, int /*flag*/) {
    std::lock_guard lock(guard);
    if (!set.started) return Fail("Backup non inizializzato.");
    if (Text(archive).empty()) return Fail("Nessun file di backup indicato.");
    if (!DirectoryExists(set.sourceFolder))
        return Fail("La cartella " + set.sourceFolder + " non esiste.");
    try {
        TZipBuilder builder;
        builder.RootDir = set.sourceFolder;
        builder.ZipFileName = Text(archive);
        builder.FSpecArgs = set.paths.empty() ? std::vector<std::string>{"./"} : set.paths;
        builder.FSpecArgsExcl = set.masks;
        builder.ZipComment = set.product + "_" + set.setName;
        // A backup replaces the file chosen for it: nothing of an older archive is kept.
        builder.AddToExisting = false;
        builder.Add();
        RememberFolder(builder.ZipFileName);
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
        ForceDirectories(set.sourceFolder);
        TZipBuilder::ExtractAll(Text(archive), set.sourceFolder);
        RememberFolder(Text(archive));
        set.lastError.clear();
        return 1;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

int SalvoriasGetBackupPath(char* buffer, int* /*unused*/) {
    std::lock_guard lock(guard);
    if (!buffer) return 0;
    buffer[0] = '\0';
    if (!set.started) return 0;
    std::string folder;
    try {
        if (FileExists(StateFile())) folder = Trim(ReadFileBytes(StateFile()));
    } catch (...) {
        folder.clear();
    }
    if (!folder.empty() && !DirectoryExists(folder)) folder.clear();
    std::strncpy(buffer, folder.c_str(), salvorias::kPathBufferSize - 1);
    buffer[salvorias::kPathBufferSize - 1] = '\0';
    return 1;
}

int SalvoriasDeinitBackup() {
    std::lock_guard lock(guard);
    set = BackupSet{};
    return 1;
}

const char* SalvoriasUltimoErrore() {
    std::lock_guard lock(guard);
    // Kept in a static so the pointer stays valid after the lock is released.
    static std::string copy;
    copy = set.lastError;
    return copy.c_str();
}
