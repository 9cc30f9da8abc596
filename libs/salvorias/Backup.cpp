#include "libs/salvorias/Backup.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <system_error>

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
    std::string name = set.product + "." + set.setName;
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    return S(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
           "/Salvorias/" + name + ".path";
}

void RicordaCartellaDi(const Impostazioni& set, const std::string& archivio) {
    try {
        RicordaCartella(set, ExtractFilePath(ExpandFileName(archivio)));
    } catch (...) {
        // Only the starting folder of the next dialog depends on it.
    }
}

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
    ~Appoggio() {
        std::error_code ignorato;
        std::filesystem::remove_all(SystemPath(cartella_), ignorato);
    }
    Appoggio(const Appoggio&) = delete;
    Appoggio& operator=(const Appoggio&) = delete;
    std::string Nuovo(std::size_t i) const { return cartella_ + "/nuovi/" + std::to_string(i); }
    std::string Vecchio(std::size_t i) const { return cartella_ + "/vecchi/" + std::to_string(i); }

private:
    std::string cartella_;
};

std::string Due(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

}  // namespace

std::vector<std::string> LeggiMaschere(const std::string& testo) {
    std::vector<std::string> maschere;
    std::size_t at = 0;
    while ((at = testo.find('"', at)) != std::string::npos) {
        std::size_t end = testo.find('"', at + 1);
        if (end == std::string::npos) break;
        if (end > at + 1) maschere.push_back(testo.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return maschere;
}

std::string CommentoSet(const Impostazioni& set) {
    return set.product + "_" + set.setName;
}

void Comprimi(const Impostazioni& set, const std::string& archivio) {
    if (archivio.empty()) throw Errore("Nessun file di backup indicato.");
    if (!DirectoryExists(set.sourceFolder))
        throw Errore("La cartella " + set.sourceFolder + " non esiste.");
    TZipBuilder builder;
    builder.RootDir = set.sourceFolder;
    builder.ZipFileName = archivio;
    builder.FSpecArgs = set.paths.empty() ? std::vector<std::string>{"./"} : set.paths;
    builder.FSpecArgsExcl = set.masks;
    builder.ZipComment = CommentoSet(set);
    // A backup replaces the file chosen for it: nothing of an older archive is kept.
    builder.AddToExisting = false;
    try {
        builder.Add();
    } catch (const EFCreateError&) {
        throw Errore("Impossibile scrivere il file di backup " + archivio + ".");
    } catch (const EFOpenError&) {
        throw Errore("Impossibile leggere i file della cartella " + set.sourceFolder + ".");
    } catch (const std::exception&) {
        throw Errore("Impossibile comprimere i file della cartella " + set.sourceFolder + ".");
    }
    RicordaCartellaDi(set, archivio);
}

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
    const std::string cartella = IncludeTrailingPathDelimiter(set.sourceFolder);
    if (!ForceDirectories(cartella))
        throw Errore("Impossibile creare la cartella " + cartella + nessunaModifica);

    // Every target is checked before anything is written; a member named twice restores its
    // last copy.
    std::map<std::string, std::size_t> destinazioni;
    const std::vector<TZipEntry>& membri = unzip.Entries();
    for (std::size_t i = 0; i < membri.size(); ++i) {
        const std::string destinazione =
            ResolvePath(PathJoin(cartella, NormalizePath(membri[i].Name)));
        if (!IsSafeMemberName(membri[i].Name) || !IsPathInside(destinazione, cartella))
            throw Errore("Il backup contiene il file " + membri[i].Name +
                         ", che uscirebbe dalla cartella dei dati" + nessunaModifica);
        if (DirectoryExists(destinazione))
            throw Errore("Il file " + membri[i].Name + " del backup prenderebbe il posto di " +
                         "una cartella" + nessunaModifica);
        destinazioni[destinazione] = i;
    }

    Appoggio appoggio(cartella);
    for (const auto& [destinazione, i] : destinazioni) {
        std::string dati;
        try {
            dati = unzip.ExtractBytes(static_cast<int>(i));
        } catch (const std::exception&) {
            throw Errore("Il backup " + archivio + " è danneggiato (file " + membri[i].Name + ")" +
                         nessunaModifica);
        }
        try {
            WriteFileAtomically(appoggio.Nuovo(i), dati);
        } catch (const std::exception&) {
            throw Errore("Impossibile scrivere i file da ripristinare accanto alla cartella " +
                         cartella + nessunaModifica);
        }
    }

    // Each old file steps aside before the new one takes its place; a failure puts back, in
    // reverse order, what was already replaced.
    struct Posato {
        std::string destinazione;
        std::size_t indice;
        bool vecchio;
    };
    std::vector<Posato> posati;
    FileLayer& file = CurrentFileLayer();
    auto annulla = [&] {
        std::string errore;
        for (auto it = posati.rbegin(); it != posati.rend(); ++it) {
            if (it->vecchio)
                file.Rename(appoggio.Vecchio(it->indice), it->destinazione, errore);
            else
                file.Remove(it->destinazione);
        }
    };
    for (const auto& [destinazione, i] : destinazioni) {
        std::string errore;
        const bool vecchio = FileExists(destinazione);
        bool riuscito = ForceDirectories(ExtractFilePath(destinazione));
        if (riuscito && vecchio) riuscito = file.Rename(destinazione, appoggio.Vecchio(i), errore);
        if (riuscito && !file.Rename(appoggio.Nuovo(i), destinazione, errore)) {
            if (vecchio) file.Rename(appoggio.Vecchio(i), destinazione, errore);
            riuscito = false;
        }
        if (!riuscito) {
            annulla();
            throw Errore("Impossibile ripristinare il file " + destinazione +
                         ": i dati sono stati lasciati come erano prima del ripristino.");
        }
        posati.push_back({destinazione, i, vecchio});
    }
    for (const auto& [destinazione, i] : destinazioni) SyncFolder(ExtractFilePath(destinazione));
    RicordaCartellaDi(set, archivio);
}

std::string CommentoArchivio(const std::string& percorso) {
    // The end record is the last 22 bytes plus a comment of at most 65535.
    constexpr std::int64_t kFine = 22, kMassimo = kFine + 0xFFFF;
    std::ifstream in(SystemPath(percorso), std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::int64_t dimensione = in.tellg();
    if (dimensione < kFine) return {};
    const std::int64_t leggi = std::min(dimensione, kMassimo);
    std::string coda(static_cast<std::size_t>(leggi), '\0');
    in.seekg(dimensione - leggi);
    if (!in.read(coda.data(), leggi)) return {};
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(coda[at]) |
                                        static_cast<unsigned char>(coda[at + 1]) << 8);
    };
    for (std::size_t at = coda.size() - kFine + 1; at-- > 0;) {
        if (coda.compare(at, 4, "PK\x05\x06") != 0) continue;
        const std::size_t lunghezza = u16(at + 20);
        if (at + kFine + lunghezza == coda.size()) return coda.substr(at + kFine, lunghezza);
    }
    return {};
}

std::vector<VoceBackup> ElencoBackup(const Impostazioni& set, const std::string& cartella) {
    std::vector<VoceBackup> voci;
    if (cartella.empty() || !DirectoryExists(cartella)) return voci;
    const std::string commento = CommentoSet(set);
    for (const std::string& nome : ListFolder(cartella, "*." + set.extension)) {
        const std::string percorso = PathJoin(cartella, nome);
        if (CommentoArchivio(percorso) != commento) continue;
        voci.push_back({nome, percorso, FileAge(percorso), FileSize(percorso)});
    }
    std::stable_sort(voci.begin(), voci.end(), [](const VoceBackup& a, const VoceBackup& b) {
        return a.data != b.data ? a.data > b.data : a.nome > b.nome;
    });
    return voci;
}

std::string CartellaRicordata(const Impostazioni& set) {
    std::string cartella;
    try {
        if (FileExists(FileStato(set))) cartella = Trim(ReadFileBytes(FileStato(set)));
    } catch (...) {
        cartella.clear();
    }
    if (!cartella.empty() && !DirectoryExists(cartella)) cartella.clear();
    return cartella;
}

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
    for (int n = 2; FileExists(PathJoin(cartella, nome)); ++n)
        nome = base + " (" + std::to_string(n) + ")" + estensione;
    return nome;
}

}  // namespace salvorias
