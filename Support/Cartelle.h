// The program's folders and the file helpers every subsystem uses: where the program, the
// per-user and all-users data and the temporary files live, listing, copying, backing up and
// finding files, file-date texts, and what system the program runs on.
//
// Every folder text is absolute and ends with "/". A helper that names a sub-folder of its own
// creates it with every missing parent; a failure to create is not reported here (the file
// operations that follow fail instead). A special folder that cannot be resolved raises
// EFolderError rather than falling back to the root of the file system.
//
// Special folders on this platform (the platform's folders of platform/system/Folders.h, and
// the program's own settings for the all-users and program folders):
//   per-user application data  $XDG_DATA_HOME, else ~/.local/share
//   all-users application data $ZV_COMMON_APPDATA, else /var/lib (or SetCommonAppDataDir)
//   documents, desktop         the XDG user folders, else ~/Documents and ~/Desktop
//   program folder             the folder of the running executable (or SetAppDir)
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/StringList.h"

ZV_DECLARE_EXCEPTION(EFolderError, Exception);

// The shell's special-folder numbers the program asks for.
enum : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_APPDATA = 0x001a,
    CSIDL_LOCAL_APPDATA = 0x001c,
    CSIDL_COMMON_APPDATA = 0x0023,
};

// The executable's file name without folder and extension: the name of the per-user folders.
std::string ProgramName();

// Folders.
std::string AppDir();
std::string AppSubDir(std::string_view name);
// Raises EFolderError for a number this platform does not know or a folder it cannot resolve.
std::string SpecialFolderPath(int csidl);
std::string AppDataDir();
std::string UserAppDir();
std::string UserAppSubDir(std::string_view name);
std::string CommonAppDataDir();
std::string CommonAppDir();
std::string DocumentsDir();
// The system temporary folder ($TMPDIR, else /tmp).
std::string SystemTempDir();
// The current folder, without a trailing "/" except at the root.
std::string CurrentDir();
// A folder text with "/" added unless it is empty or already ends with one: an empty folder
// stays empty, so joining a file name to it gives a relative name, never one at the root.
std::string ConSeparatore(std::string cartella);

// Where the program folder is taken from: empty means the executable's folder. The program
// entry of a portable installation and the tests set it.
void SetAppDir(std::string_view folder);
// The all-users folder; empty means $ZV_COMMON_APPDATA, else /var/lib.
void SetCommonAppDataDir(std::string_view folder);

// Files.
// Entries of the mask's folder matching its wildcard name (without regard to case), sorted by
// name; "." and ".." are never listed.
TStringList ListFiles(std::string_view mask, bool foldersOnly, bool fullPaths);
TStringList ListFilePaths(std::string_view mask);
// Appends the names matching the mask with their last four characters cut off.
void AddFileNamesWithoutExt(TStringList& list, std::string_view mask);
std::string FileNameWithoutExt(std::string_view path);
// 1-based position of the first of \ / : * ? " < > found (in that order), 0 when none.
int HasInvalidFileChars(std::string_view text);
// The file's last-write time at two-second resolution as short date, blank, long time; ""
// when the file cannot be read.
std::string FileDateTimeText(std::string_view path);
std::string DateToFileNameText(TDateTime date);
std::string TimeToFileNameText(TDateTime time);
// Creates a new empty file in the temporary folder named after the pattern, whose "%d" is
// replaced by a random part, and returns its path. The file is created atomically and only
// the caller's user can read it. Raises EFCreateError when no file can be made.
std::string UniqueTempFileName(std::string_view pattern);
int DeleteFiles(const TStringList& paths);
// Copies a folder tree; returns the number of files that failed to copy.
int CopyFolder(std::string_view source, std::string_view target, bool failIfExists);
// Copies source over target keeping the overwritten target as backup folder/<name>~bkp.<n>,
// n one above the highest kept. When `highestBackup` copies exist the oldest is dropped and the
// rest renumbered from 1, so the newest states are always kept. The backup folder must exist.
bool CopyFileWithBackup(std::string_view source, std::string_view target, bool failIfExists,
                        std::string_view backupFolder, int highestBackup);
// Appends the paths of the files named exactly `fileName` (letter case included) below
// `startFolder`, depth first; with `firstOnly` a match ends the descent along its own branch.
void FindFileInTree(std::string_view fileName, std::string_view startFolder, bool subFolders,
                    bool firstOnly, TStringList& result);

// The system the program runs on, read once: the distribution stands where the Windows name
// stood, the kernel release where the service pack stood.
void InitWindowsVersionInfo();
void ReadWindowsVersionInfo();
std::string WindowsVersionName();
std::string WindowsServicePackText();

// The per-user temporary folder "Temp".
std::string UserAppTempDir();
// The name without \ / : * ? " < >; when any was removed an error box says so.
std::string CleanFileName(std::string_view name);
// True when the CSV interface file exists; otherwise the keyed error box and false.
bool CheckCsvInterfaceFile(std::string_view path);
