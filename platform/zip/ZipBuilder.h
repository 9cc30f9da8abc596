// Folder archives for backups, standing where the ZIP builder components stood: the files
// below a root folder that the inclusions name and the exclusions do not, stored as members
// named by their path below the root ("Config/Brumelta/ZelvanoVantix3.ini"), deflated.
//
// Masks are the Windows ones, "\" or "/" as separator, compared without regard to case:
//   ".\" or "."      every file below the root
//   "Folder\"        every file below that folder
//   "*.bkp"          (no separator) a file whose name matches, in any folder
//   "Folder\*"       a path below the root that matches, "*" crossing folders
//
// Folders outside the root (ExtraFolders) are stored under a member prefix of their own
// ("Shared/Data/Ditta.DAT" for a shared folder kept elsewhere); the root's own files under such
// a prefix are left out, so that each member has one source. Masks apply to a file's path below
// the folder it lies in.
//
// An archive that already exists is added to (unless AddToExisting is false): its members stay
// unless a file of the same name replaces them. The archive is written whole to a temporary file
// and renamed over the old one, so a failure never leaves a broken or half-written archive.
// Extraction writes only inside its target folder and checks every member name before the first
// file is written.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A folder outside the root, archived under `prefix` + "/".
struct TZipFolder {
    std::string prefix;
    std::string dir;
};

class TZipBuilder {
public:
    std::string RootDir;
    std::vector<TZipFolder> ExtraFolders;
    std::string ZipFileName;
    std::vector<std::string> FSpecArgs;
    std::vector<std::string> FSpecArgsExcl;
    std::string ZipComment;
    // Folders outside the root (ExtraFolders) are stored under a member prefix of their own
    // ("Shared/Data/Ditta.DAT" for a shared folder kept elsewhere); the root's own files under such
    // a prefix are left out, so that each member has one source. Masks apply to a file's path below
    // the folder it lies in.
    //
    // An archive that already exists is added to; false replaces it.
    bool AddToExisting = true;

    // Builds the archive; returns the number of files taken from the folder. Raises
    // EFOpenError, EFCreateError or EZipError on failure, and the old archive is kept.
    int Add();
    // The relative paths (with "/") of the root's files that the masks take, sorted.
    std::vector<std::string> SelectedFiles() const;
    // What Add takes, sorted: each member name with the file it is read from (the root's files
    // not under an extra folder's prefix, and every extra folder's).
    std::vector<std::pair<std::string, std::string>> SelectedSources() const;
    // Writes every member of the archive below `folder`, replacing files. EZipError when a
    // member name could leave the folder (nothing is written then). Returns the member count.
    static int ExtractAll(std::string_view archive, std::string_view folder);
};

// Whether a path relative to the root (with "/" or "\") is taken by the mask, as above.
bool ZipMaskMatches(std::string_view relativePath, std::string_view mask);
bool ZipIncludeMatches(std::string_view relativePath, std::string_view include);
