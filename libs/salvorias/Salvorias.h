// The C exports of the backup library "Salvorias" as the program looks them up by name
// (DynamicLibrary::Function). A backup is a ZIP archive (platform/zip's TZipBuilder) of the
// files below the folder to back up that the added paths name and the exclusion masks do not;
// its comment is the product name, "_" and the backup set name. Texts are Windows-1252, paths
// "/"-separated (a "\" counts as a separator too).
//
//   _InitBackup     product, library folder, default backup folder, folder to back up, backup
//                   set name, extension, masks as "\"mask\",\"mask\"," -> 1
//   _AddPath        a path below the folder to back up (".\" for all of it)
//   _AddFolder      folder, prefix: a folder outside the folder to back up, archived whole
//                   under prefix "/" and restored there (the folder to back up's own files
//                   under that prefix are left out)
//   _AcceptComment  an archive comment (a mask) taken as the set's when listing and restoring
//   _AddBackupFolder a folder whose set archives the management window lists too
//   _ShowModal      the library's backup management window (the set's archives in the backup
//                   folder; make, restore, delete, change folder), modal -> 1 when a backup
//                   was restored in it, so the program restarts on the restored data, else 0
//   _ComprimiBackup archive path, flag -> 1 when the archive was written whole, else 0
//   _EstraiBackup   archive path, flag -> 1 when every member was restored into the folder to
//                   back up, else 0 and the folder as it was (a member that would land
//                   outside it, a damaged member or a file that cannot be replaced restores
//                   nothing)
//   _GetBackupPath  fills a buffer of 260 characters with the folder of the last backup made
//                   or restored for this product and set ("" when none), kept in the user's
//                   configuration folder ($XDG_CONFIG_HOME/Salvorias)
//   _DeinitBackup   forgets the settings
//   _UltimoErrore   the text of the last failure in Italian ("" after a success), so the
//                   program can show it in its own message boxes
//
// One backup set at a time per loaded library; the calls are serialised.
#pragma once

extern "C" {
using SalvoriasInitBackupFn = int (*)(const char* product, const char* libraryFolder,
                                      const char* backupFolder, const char* sourceFolder,
                                      const char* setName, const char* extension,
                                      const char* masks);
using SalvoriasAddPathFn = int (*)(const char* path);
using SalvoriasAddFolderFn = int (*)(const char* folder, const char* prefix);
using SalvoriasAcceptCommentFn = int (*)(const char* comment);
using SalvoriasAddBackupFolderFn = int (*)(const char* folder);
using SalvoriasShowModalFn = int (*)();
using SalvoriasComprimiBackupFn = int (*)(const char* archive, int flag);
using SalvoriasEstraiBackupFn = int (*)(const char* archive, int flag);
using SalvoriasGetBackupPathFn = int (*)(char* buffer, int* unused);
using SalvoriasDeinitBackupFn = int (*)();
using SalvoriasUltimoErroreFn = const char* (*)();
}

namespace salvorias {
inline constexpr const char* kLibraryName = "Salvorias.dll";
inline constexpr const char* kInitBackup = "_InitBackup";
inline constexpr const char* kAddPath = "_AddPath";
inline constexpr const char* kAddFolder = "_AddFolder";
inline constexpr const char* kAcceptComment = "_AcceptComment";
inline constexpr const char* kAddBackupFolder = "_AddBackupFolder";
inline constexpr const char* kShowModal = "_ShowModal";
inline constexpr const char* kComprimiBackup = "_ComprimiBackup";
inline constexpr const char* kEstraiBackup = "_EstraiBackup";
inline constexpr const char* kGetBackupPath = "_GetBackupPath";
inline constexpr const char* kDeinitBackup = "_DeinitBackup";
inline constexpr const char* kUltimoErrore = "_UltimoErrore";
inline constexpr int kPathBufferSize = 260;
}  // namespace salvorias
