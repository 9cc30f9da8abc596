// The backup set of the library and what is done with it: an archive made of the folder to back
// up, the restore of one, the list of the set's archives in a folder and the remembered backup
// folder. The exports and the management window share it; widget-free.
//
// A backup holds the folder to back up and the added folders (each under its member prefix);
// files matching the exclusion masks are neither archived nor restored nor touched by a
// restore. A restore gives back exactly the archived state and never leaves the folders half
// restored: every member is read, checked and written to a staging folder next to its folder
// first; then every file of the folders (masked ones aside) is moved aside, a symbolic link as
// the link itself, never followed; then the archived files are put in place. A failure while
// doing so puts everything back as it was; on success what was moved aside is deleted.
// Failures raise salvorias::Errore with an Italian text for the user.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"

namespace salvorias {

class Errore : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A folder outside the folder to back up, archived under `prefisso` + "/".
struct CartellaAggiunta {
    std::string prefisso, cartella;
};

struct Impostazioni {
    std::string product, backupFolder, sourceFolder, setName, extension;
    std::vector<std::string> masks, paths;
    std::vector<CartellaAggiunta> cartelle;
    // Comments (masks with "*" and "?") of archives made for the set another way, taken as the
    // set's own.
    std::vector<std::string> commentiAccettati;
    // Folders whose set archives are listed beside the backup folder's.
    std::vector<std::string> altreCartelleBackup;
};

// "\"*.bkp\",\"BkgBackups\\*\"," -> the texts between the quotes.
std::vector<std::string> LeggiMaschere(const std::string& testo);

// The comment that marks the set's archives: product "_" set name.
std::string CommentoSet(const Impostazioni& set);
// Whether an archive's comment is the set's or one it accepts.
bool CommentoDelSet(const Impostazioni& set, const std::string& commento);

// Writes the archive of the folder to back up (replacing a file of that name) and remembers
// its folder.
void Comprimi(const Impostazioni& set, const std::string& archivio);
// Restores every member of the archive into the folder to back up, replacing files, and
// remembers the archive's folder. On failure the folder is as it was.
void Ripristina(const Impostazioni& set, const std::string& archivio);

struct VoceBackup {
    std::string nome;      // file name
    std::string percorso;  // full path
    TDateTime data = 0;    // last written, local time
    std::int64_t dimensione = 0;
};
// The set's archives in `cartella` and in the set's other backup folders (the set's
// extension and comment), newest first.
std::vector<VoceBackup> ElencoBackup(const Impostazioni& set, const std::string& cartella);
// The archive's comment read from its end record; "" when the file is no ZIP archive.
std::string CommentoArchivio(const std::string& percorso);

// The folder remembered for the set ("" when none or no longer there).
std::string CartellaRicordata(const Impostazioni& set);
// Raises Errore when the folder cannot be recorded.
void RicordaCartella(const Impostazioni& set, const std::string& cartella);
// The folder the management window starts in: the remembered one, else the set's.
std::string CartellaBackup(const Impostazioni& set);
// A name not yet used in `cartella` for a backup made at `adesso`:
// "<set>_<yyyy>-<mm>-<dd>_<hh>-<nn>-<ss>.<ext>", with " (2)", " (3)" ... before the extension
// when taken.
std::string NomeProposto(const Impostazioni& set, const std::string& cartella, TDateTime adesso);

}  // namespace salvorias
