/*
 * Makes ZIP backups of a set's folders, lists them and restores them. Comprimi stamps each archive
 * with a comment naming the set, and ElencoBackup reads that comment back to tell the set's
 * archives from others. Ripristina first checks all the targets, then extracts everything into
 * staging folders, and only then swaps files by renaming, undoing the moves if one fails. A
 * finished backup or restore records the archive's folder in a small file per set, which
 * CartellaBackup prefers to the set's default folder. Failures reach the user as Errore with an
 * Italian message.
 */
#include "libs/salvorias/Backup.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <system_error>

#include <unistd.h>

#include <QStandardPaths>

#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "platform/zip/ZipBuilder.h"

namespace salvorias {

namespace {

// Where the folder of the last backup of a set is remembered.
std::string FileStato(const Impostazioni& set) {
    // The product is part of the name, so sets with the same name in two products keep separate
    // files. Slashes are replaced because they would point into a subfolder.
    std::string name = set.product + "." + set.setName;
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    return S(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
           "/Salvorias/" + name + ".path";
}

// Runs when the backup or restore is already done, so failing to record the folder must not report
// the whole job as failed. The path is made absolute first, since a relative one would depend on
// the current directory.
void RicordaCartellaDi(const Impostazioni& set, const std::string& archivio) {
    try {
        RicordaCartella(set, ExtractFilePath(ExpandFileName(archivio)));
    } catch (...) {
        // Only the starting folder of the next dialog depends on it.
    }
}

// Twelve hexadecimal digits from the low 48 bits of one draw. The generator is static, so it is
// seeded once and two calls in a row continue the same sequence.
std::string Suffisso() {
    static std::mt19937_64 generator{std::random_device{}()};
    static const char* cifre = "0123456789abcdef";
    std::string s;
    for (std::uint64_t n = generator(), i = 0; i < 12; ++i, n >>= 4) s += cifre[n & 15];
    return s;
}

// The folder a restore stages its files in, next to the folder to back up (so the final
// renames stay on one file system and nothing of it lands in a backup), or inside it when
// its parent cannot be written. Removed with everything in it when it goes.
class Appoggio {
public:
    // The trailing separator is removed so that the first candidate is a sibling: "/dati/app/"
    // gives "/dati/app.ripristino~" and the suffix. Both subfolders are made here because the
    // later writes and moves rely on them.
    explicit Appoggio(const std::string& cartella) {
        const std::string base = ExcludeTrailingPathDelimiter(cartella);
        for (const std::string& prova :
             {base + ".ripristino~" + Suffisso(), PathJoin(base, ".ripristino~" + Suffisso())})
            if (ForceDirectories(prova + "/nuovi") && ForceDirectories(prova + "/vecchi")) {
                cartella_ = prova;
                return;
            }
        throw Errore("Impossibile creare la cartella di appoggio del ripristino accanto a " + base +
                     ": nessun dato è stato modificato.");
    }
    // The error-code form is used because this may run while an exception is unwinding, when a
    // second one would end the program. After a successful restore it also deletes the replaced
    // files, kept until then in "vecchi".
    ~Appoggio() {
        std::error_code ignorato;
        std::filesystem::remove_all(SystemPath(cartella_), ignorato);
    }
    // A copy would delete the same folder when it went, while the other object still used it.
    Appoggio(const Appoggio&) = delete;
    Appoggio& operator=(const Appoggio&) = delete;
    // Staged files are named by number, so member names and their subfolders play no part. Nuovo
    // gets the member's index in the archive, Vecchio a count that runs over all the folders.
    std::string Nuovo(std::size_t i) const { return cartella_ + "/nuovi/" + std::to_string(i); }
    std::string Vecchio(std::size_t i) const { return cartella_ + "/vecchi/" + std::to_string(i); }

private:
    std::string cartella_;
};

// The leading zero, as in 7 to "07", makes the proposed names sort in order of time.
std::string Due(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

}  // namespace

// Takes what stands between pairs of double quotes and ignores whatever separates the pairs. An
// empty pair is skipped, and an opening quote that is never closed ends the reading.
std::vector<std::string> LeggiMaschere(const std::string& testo) {
    std::vector<std::string> maschere;
    std::size_t at = 0;
    while ((at = testo.find('"', at)) != std::string::npos) {
        std::size_t end = testo.find('"', at + 1);
        if (end == std::string::npos) break;
        if (end > at + 1) maschere.push_back(testo.substr(at + 1, end - at - 1));
        // Moves past the closing quote, which would otherwise be taken for the next opening one.
        at = end + 1;
    }
    return maschere;
}

// Comprimi writes this text and CommentoDelSet looks for it. If its form changes, existing backups
// drop out of the list unless commentiAccettati covers the old form.
std::string CommentoSet(const Impostazioni& set) {
    return set.product + "_" + set.setName;
}

bool CommentoDelSet(const Impostazioni& set, const std::string& commento) {
    // The set's own comment is compared as plain text; only the additional accepted ones are
    // masks.
    return commento == CommentoSet(set) ||
           std::any_of(set.commentiAccettati.begin(), set.commentiAccettati.end(),
                       [&](const std::string& m) { return MatchesMask(commento, m); });
}

void Comprimi(const Impostazioni& set, const std::string& archivio) {
    if (archivio.empty()) throw Errore("Nessun file di backup indicato.");
    if (!DirectoryExists(set.sourceFolder))
        throw Errore("La cartella " + set.sourceFolder + " non esiste.");
    TZipBuilder builder;
    builder.RootDir = set.sourceFolder;
    builder.ZipFileName = archivio;
    // With no paths listed, the whole source folder is asked for.
    builder.FSpecArgs = set.paths.empty() ? std::vector<std::string>{"./"} : set.paths;
    builder.FSpecArgsExcl = set.masks;
    for (const CartellaAggiunta& c : set.cartelle)
        builder.ExtraFolders.push_back({c.prefisso, c.cartella});
    builder.ZipComment = CommentoSet(set);
    // A backup replaces the file chosen for it: nothing of an older archive is kept.
    builder.AddToExisting = false;
    // Handlers are tried in order, so the general one has to stay last for the other two to give
    // their more precise messages.
    try {
        builder.Add();
    } catch (const EFCreateError&) {
        throw Errore("Impossibile scrivere il file di backup " + archivio + ".");
    } catch (const EFOpenError&) {
        throw Errore("Impossibile leggere i file della cartella " + set.sourceFolder + ".");
    } catch (const std::exception&) {
        throw Errore("Impossibile comprimere i file della cartella " + set.sourceFolder + ".");
    }
    // Not reached when Add fails, so a failed backup leaves the remembered folder as it was.
    RicordaCartellaDi(set, archivio);
}

namespace {

// A folder the set restores into: the folder to back up (no prefix) or an added one.
struct Radice {
    std::string prefisso;  // member prefix with its final "/", "" for the folder to back up
    std::string cartella;  // with a final separator
};

// Names and prefixes are compared with forward slashes, so a member stored with backslashes still
// finds its folder.
std::string Barre(std::string testo) {
    std::replace(testo.begin(), testo.end(), '\\', '/');
    return testo;
}

// Files the set never archives, restores nor replaces (the backups, the key file).
bool Escluso(const Impostazioni& set, const std::string& relativo) {
    // The path is relative to its own root, without the archive prefix, both when restoring and
    // when listing what to replace.
    return std::any_of(set.masks.begin(), set.masks.end(),
                       [&](const std::string& m) { return ZipMaskMatches(relativo, m); });
}

// What a restore replaces in one folder: every file and symbolic link below it, but the
// masked ones, the folders of other roots and the staging folder. Links are taken as entries
// and never followed. Sorted.
std::vector<std::string> DaSostituire(const Impostazioni& set, const std::vector<Radice>& radici,
                                      std::size_t r) {
    namespace fs = std::filesystem;
    std::vector<std::string> file;
    const fs::path radice(SystemPath(ExcludeTrailingPathDelimiter(radici[r].cartella)));
    // A failure ends the loop just as the normal end does, so ec is tested afterwards. A partial
    // list must not be used: the files it lacks would stay among the restored ones.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(radice, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Lexically: a link's own place, never where it points.
        const std::string rel = ProgramPath(it->path().lexically_relative(radice).generic_string());
        if (rel.empty()) continue;
        const fs::file_status stato = it->symlink_status(ec);
        const bool cartella = fs::is_directory(stato);
        // Matches by the beginning of the name, so a staging folder left by an interrupted restore
        // is passed over too.
        bool altrove = rel.rfind(".ripristino~", 0) == 0;
        // Only the main folder can contain the added prefixes, and k starts at 1 because the empty
        // prefix of root 0 would match everything. The added slash lets the folder itself match:
        // with prefix "foto/", "foto" is left out and "fotografie" is not.
        for (std::size_t k = 1; r == 0 && k < radici.size() && !altrove; ++k)
            altrove = (rel + "/").rfind(radici[k].prefisso, 0) == 0;
        if (altrove) {
            // Everything below would be passed over as well, so the walk does not go down.
            if (cartella) it.disable_recursion_pending();
            continue;
        }
        // Folders are walked but not listed, so they stay in place even when all their files are
        // moved away.
        if (!cartella && !Escluso(set, rel)) file.push_back(radici[r].cartella + rel);
    }
    if (ec)
        throw Errore("Impossibile leggere la cartella " + radici[r].cartella +
                     ": nessun dato è stato modificato.");
    std::sort(file.begin(), file.end());
    return file;
}

}  // namespace

// The order of the phases protects the data: a damaged archive or an unwritable staging folder
// shows up while the present files are still where they were.
void Ripristina(const Impostazioni& set, const std::string& archivio) {
    if (archivio.empty()) throw Errore("Nessun file di backup indicato.");
    const std::string nessunaModifica = ": nessun dato è stato modificato.";
    TUnZip unzip;
    unzip.AcceptDeflate = true;
    try {
        unzip.Open(archivio);
    } catch (const EFOpenError&) {
        throw Errore("Impossibile leggere il file di backup " + archivio + nessunaModifica);
    } catch (const std::exception&) {
        throw Errore("Il file " + archivio + " non è un backup valido" + nessunaModifica);
    }
    // Root 0 has the empty prefix and takes the members that match no other. The other structures
    // refer to a folder by its index here.
    std::vector<Radice> radici{{"", IncludeTrailingPathDelimiter(set.sourceFolder)}};
    for (const CartellaAggiunta& c : set.cartelle)
        radici.push_back({Barre(c.prefisso) + "/", IncludeTrailingPathDelimiter(c.cartella)});
    for (const Radice& r : radici)
        if (!ForceDirectories(r.cartella))
            throw Errore("Impossibile creare la cartella " + r.cartella + nessunaModifica);

    // Every target is checked before anything is written; a member named twice restores its
    // last copy.
    struct Destinazione {
        std::size_t radice, membro;
    };
    // Keyed by the resolved path, so two member names that lead to the same file share one entry.
    std::map<std::string, Destinazione> destinazioni;
    const std::vector<TZipEntry>& membri = unzip.Entries();
    for (std::size_t i = 0; i < membri.size(); ++i) {
        const std::string nome = Barre(membri[i].Name);
        if (!IsSafeMemberName(membri[i].Name))
            throw Errore("Il backup contiene il file " + membri[i].Name +
                         ", che uscirebbe dalla cartella dei dati" + nessunaModifica);
        std::size_t r = 0;
        for (std::size_t k = 1; k < radici.size(); ++k)
            if (nome.rfind(radici[k].prefisso, 0) == 0) r = k;
        // With prefix "foto/", the member "foto/a/1.jpg" goes to that root as "a/1.jpg". For root
        // 0 nothing is cut off.
        const std::string relativo = nome.substr(radici[r].prefisso.size());
        // An older backup may hold what the set now keeps out (the key file): left alone.
        if (Escluso(set, relativo)) continue;
        const std::string destinazione =
            ResolvePath(PathJoin(radici[r].cartella, NormalizePath(relativo)));
        // A second check, on the resolved path, since the name alone does not show where it ends
        // up once joined to its folder.
        if (!IsPathInside(destinazione, radici[r].cartella))
            throw Errore("Il backup contiene il file " + membri[i].Name +
                         ", che uscirebbe dalla cartella dei dati" + nessunaModifica);
        std::error_code ec;
        // A file cannot be renamed over a folder, so this is found before any move. The error code
        // is not read: a target that does not exist yet simply is not a directory.
        if (std::filesystem::is_directory(
                std::filesystem::symlink_status(SystemPath(destinazione), ec)))
            throw Errore("Il file " + membri[i].Name + " del backup prenderebbe il posto di " +
                         "una cartella" + nessunaModifica);
        destinazioni[destinazione] = {r, i};
    }

    // One staging folder beside each folder, so that every rename stays on its file system.
    std::vector<std::unique_ptr<Appoggio>> appoggi;
    // Built in the order of radici, so appoggi[r] belongs to radici[r]. The vector owns the
    // staging folders and removes them on every way out, exceptions included.
    for (const Radice& r : radici) appoggi.push_back(std::make_unique<Appoggio>(r.cartella));
    // Goes through the destinations and not the members, so a copy overridden by a later one is
    // not extracted. Only one member's data is held in memory at a time.
    for (const auto& [destinazione, d] : destinazioni) {
        std::string dati;
        try {
            dati = unzip.ExtractBytes(static_cast<int>(d.membro));
        } catch (const std::exception&) {
            throw Errore("Il backup " + archivio + " è danneggiato (file " + membri[d.membro].Name +
                         ")" + nessunaModifica);
        }
        try {
            WriteFileAtomically(appoggi[d.radice]->Nuovo(d.membro), dati);
        } catch (const std::exception&) {
            throw Errore("Impossibile scrivere i file da ripristinare accanto alla cartella " +
                         radici[d.radice].cartella + nessunaModifica);
        }
    }

    // Every file now there steps aside, then the backup's files take their places; a failure
    // undoes, in reverse order, every move made.
    struct Mossa {
        std::string da, a;
    };
    std::vector<Mossa> fatte;
    FileLayer& file = CurrentFileLayer();
    auto annulla = [&] {
        std::string errore;
        // Backwards, so the new files leave their places before the old ones return to them. rmdir
        // removes nothing but an empty folder, and its result is not needed.
        for (auto it = fatte.rbegin(); it != fatte.rend(); ++it) {
            // A folder made for the new files where a moved link was: empty again by now.
            ::rmdir(EncodeSystemPath(it->da).c_str());
            ForceDirectories(ExtractFilePath(it->da));
            file.Rename(it->a, it->da, errore);
        }
    };
    auto sposta = [&](const std::string& da, const std::string& a, const std::string& nome) {
        std::string errore;
        if (!ForceDirectories(ExtractFilePath(a)) || !file.Rename(da, a, errore)) {
            // Must come before the throw: unwinding deletes the staging folders, which at this
            // point hold the old files.
            annulla();
            throw Errore("Impossibile ripristinare il file " + nome +
                         ": i dati sono stati lasciati come erano prima del ripristino.");
        }
        // Recorded only after the rename has succeeded, so annulla reverses exactly the moves that
        // took place.
        fatte.push_back({da, a});
    };
    std::size_t n = 0;
    // Each folder's list is complete before its first file moves, so the walk is not disturbed.
    // The counter is not reset between folders, and the links and files moved aside never share a
    // name.
    for (std::size_t r = 0; r < radici.size(); ++r)
        for (const std::string& vecchio : DaSostituire(set, radici, r))
            sposta(vecchio, appoggi[r]->Vecchio(n++), vecchio);
    for (const auto& [destinazione, d] : destinazioni)
        sposta(appoggi[d.radice]->Nuovo(d.membro), destinazione, destinazione);
    for (const auto& [destinazione, d] : destinazioni) SyncFolder(ExtractFilePath(destinazione));
    RicordaCartellaDi(set, archivio);
}

// Reads only the tail of the file. A file that cannot be read and one without a valid end record
// both give an empty text, the same as an archive without a comment.
std::string CommentoArchivio(const std::string& percorso) {
    // The end record is the last 22 bytes plus a comment of at most 65535.
    constexpr std::int64_t kFine = 22, kMassimo = kFine + 0xFFFF;
    std::ifstream in(SystemPath(percorso), std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::int64_t dimensione = in.tellg();
    if (dimensione < kFine) return {};
    // At most 22 + 65535 = 65557 bytes; a smaller file is read whole.
    const std::int64_t leggi = std::min(dimensione, kMassimo);
    std::string coda(static_cast<std::size_t>(leggi), '\0');
    in.seekg(dimensione - leggi);
    if (!in.read(coda.data(), leggi)) return {};
    // Little-endian. The casts keep bytes from 0x80 up from being extended as negative numbers.
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(coda[at]) |
                                        static_cast<unsigned char>(coda[at + 1]) << 8);
    };
    // Begins at the last position where 22 bytes still fit, so the reads below stay inside the
    // buffer. For a file of exactly 22 bytes, at starts at 1 and the test lowers it to 0.
    for (std::size_t at = coda.size() - kFine + 1; at-- > 0;) {
        if (coda.compare(at, 4, "PK\x05\x06") != 0) continue;
        const std::size_t lunghezza = u16(at + 20);
        // The signature can also occur inside a comment or packed data, so a record counts only if
        // its comment ends exactly at the end of the file.
        if (at + kFine + lunghezza == coda.size()) return coda.substr(at + kFine, lunghezza);
    }
    return {};
}

std::vector<VoceBackup> ElencoBackup(const Impostazioni& set, const std::string& cartella) {
    std::vector<VoceBackup> voci;
    std::vector<std::string> cartelle{cartella};
    for (const std::string& altra : set.altreCartelleBackup) {
        // Compared with a final separator, so "/bk" and "/bk/" count as one folder and its backups
        // are not listed twice.
        const bool vista = std::any_of(cartelle.begin(), cartelle.end(), [&](const std::string& c) {
            return IncludeTrailingPathDelimiter(c) == IncludeTrailingPathDelimiter(altra);
        });
        if (!vista) cartelle.push_back(altra);
    }
    for (const std::string& c : cartelle) {
        // A missing folder is passed over, so the backups in the others are still listed.
        if (c.empty() || !DirectoryExists(c)) continue;
        for (const std::string& nome : ListFolder(c, "*." + set.extension)) {
            const std::string percorso = PathJoin(c, nome);
            // Decided by the comment and not the file name: a renamed backup stays in the list,
            // and another set's archive with the same extension does not enter it.
            if (!CommentoDelSet(set, CommentoArchivio(percorso))) continue;
            voci.push_back({nome, percorso, FileAge(percorso), FileSize(percorso)});
        }
    }
    // Newest first. On equal dates the names go in descending order, which puts the later of two
    // time-stamped names first.
    std::stable_sort(voci.begin(), voci.end(), [](const VoceBackup& a, const VoceBackup& b) {
        return a.data != b.data ? a.data > b.data : a.nome > b.nome;
    });
    return voci;
}

std::string CartellaRicordata(const Impostazioni& set) {
    std::string cartella;
    try {
        // A missing or unreadable file counts as no remembered folder, so the caller falls back to
        // the default.
        if (FileExists(FileStato(set))) cartella = Trim(ReadFileBytes(FileStato(set)));
    } catch (...) {
        cartella.clear();
    }
    // The file itself is kept, so the folder is offered again if it comes back, for example on a
    // drive that was not connected.
    if (!cartella.empty() && !DirectoryExists(cartella)) cartella.clear();
    return cartella;
}

// Reports its failure, unlike RicordaCartellaDi, which calls it and ignores the error.
void RicordaCartella(const Impostazioni& set, const std::string& cartella) {
    try {
        WriteFileAtomically(FileStato(set), IncludeTrailingPathDelimiter(cartella));
    } catch (const std::exception&) {
        throw Errore("Impossibile registrare la cartella dei backup " + cartella + ".");
    }
}

std::string CartellaBackup(const Impostazioni& set) {
    std::string cartella = CartellaRicordata(set);
    return cartella.empty() ? set.backupFolder : cartella;
}

std::string NomeProposto(const Impostazioni& set, const std::string& cartella, TDateTime adesso) {
    int anno = 0, mese = 0, giorno = 0, ore = 0, minuti = 0, secondi = 0, ms = 0;
    DecodeDate(adesso, anno, mese, giorno);
    DecodeTime(adesso, ore, minuti, secondi, ms);
    const std::string base = set.setName + "_" + std::to_string(anno) + "-" + Due(mese) + "-" +
                             Due(giorno) + "_" + Due(ore) + "-" + Due(minuti) + "-" + Due(secondi);
    const std::string estensione = "." + set.extension;
    std::string nome = base + estensione;
    // A name already taken gets a number from 2 up: the plain name, then " (2)", then " (3)". The
    // name is only proposed; no file is created here.
    for (int n = 2; FileExists(PathJoin(cartella, nome)); ++n)
        nome = base + " (" + std::to_string(n) + ")" + estensione;
    return nome;
}

}  // namespace salvorias
