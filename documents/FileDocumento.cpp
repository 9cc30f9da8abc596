/*
 * Packs the two tables of a document into one archive and unpacks them again into a work folder.
 * Packing builds the whole archive in memory and then replaces the target file in one step.
 * Unpacking clears old work files, reads the members into memory and only then writes them. The
 * pack and unpack functions turn a standard exception into a report and a false result, so callers
 * have to check what they return.
 */
#include "documents/FileDocumento.h"

#include <utility>
#include <vector>

#include "Support/Cartelle.h"
#include "Support/ErrorReport.h"
#include "datastore/DataModule.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"

namespace {

constexpr const char* kErroreSalvataggio = "Impossibile salvare i dati della fattura.";
constexpr const char* kErroreCaricamento = "Impossibile caricare i dati della fattura.";

// Shrink where it makes a member smaller, else stored: both need only version 10 to read.
constexpr TZipCompression kCompressione = TZipCompression::zcShrinkOrStore;

// `cartella` must already end with a separator, because the member name is simply appended to it.
// A missing file is passed over.
void EliminaMembri(const std::string& cartella) {
    for (const char* nome : {MEMBRO_ARTICOLI, MEMBRO_CLIENTE}) {
        const std::string file = ResolvePath(cartella + nome);
        if (FileExists(file)) DeleteFile(file);
    }
}

}  // namespace

std::string CartellaTempDocumenti() {
    return UserAppSubDir("Temp");
}

// Errors are not caught here; a caller that uses the bytes directly gets the exception.
std::string ByteDocumento(TDC& dc, TDataSet& articoli, TDataSet& cliente) {
    TZip zip;
    zip.Compression = kCompressione;
    zip.AddBytes(MEMBRO_ARTICOLI, dc.ByteTabella(articoli));
    zip.AddBytes(MEMBRO_CLIENTE, dc.ByteTabella(cliente));
    return zip.SaveToBytes();
}

// The archive bytes are complete before the file write starts, so a failure while packing leaves
// an existing document file as it was.
bool ComprimiTabelleDocumento(TDC& dc, TDataSet& articoli, TDataSet& cliente,
                              const std::string& percorso, const std::string& /*cartellaLavoro*/) {
    try {
        // The members are made in memory: no work file stays behind after a kill.
        WriteFileAtomically(ResolvePath(percorso), ByteDocumento(dc, articoli, cliente));
        return true;
    } catch (const std::exception& e) {
        ReportCaught(e, kErroreSalvataggio, "ComprimiFileFattura", 1);
        return false;
    }
}

bool ComprimiFileFattura(TDC& dc, const std::string& percorso, const std::string& cartellaLavoro) {
    return ComprimiTabelleDocumento(dc, dc.TabellaArticoliInFattura, dc.TabellaClienteInFattura,
                                    percorso, cartellaLavoro);
}

bool ComprimiFileFatturaTemp(TDC& dc, const std::string& percorso) {
    return ComprimiFileFattura(dc, percorso, CartellaTempDocumenti());
}

bool EstraiFileFattura(const std::string& percorso, const std::string& cartellaDestinazione,
                       int livello) {
    const std::string cartella = ConSeparatore(cartellaDestinazione);
    try {
        // Work files of a document unpacked earlier must go first: if this archive lacks a member
        // or cannot be opened, the old file would be taken for part of this document.
        EliminaMembri(cartella);
        TUnZip unzip;
        unzip.Overwrite = true;
        unzip.Open(ResolvePath(percorso));
        // Read and check both members first: nothing is written from a damaged archive.
        std::vector<std::pair<std::string, std::string>> membri;
        for (const char* nome : {MEMBRO_ARTICOLI, MEMBRO_CLIENTE}) {
            // The search goes by name, so the order of the members in the archive does not matter;
            // of several with the same name the first is taken.
            for (int i = 0; i < unzip.Count(); ++i) {
                if (unzip.Entries()[i].Name != nome) continue;
                membri.emplace_back(nome, unzip.ExtractBytes(i));
                break;
            }
        }
        ForceDirectories(cartella);
        for (const auto& [nome, byte] : membri) WriteFileAtomically(cartella + nome, byte);
        return true;
    } catch (const std::exception& e) {
        // The second write can fail after the first succeeded, so whatever was written is removed.
        // An error during this cleanup is swallowed so that the original one still gets reported.
        try {
            EliminaMembri(cartella);
        } catch (...) {
        }
        ReportCaught(e, kErroreCaricamento, "EstraiFileFattura", livello);
        return false;
    }
}

// Each call removes the members left by the previous one, so load them before unpacking another
// document.
bool EstraiFileFatturaTemp(const std::string& percorso) {
    return EstraiFileFattura(percorso, CartellaTempDocumenti());
}
