/*
 * Turns the current document into a reusable model on disk and back again. The functions that take
 * a model name pass it through NomeModelloValido, and Percorso joins the accepted name to the
 * models folder and an extension. Saving packs the tables through ComprimiFileFatturaTemp; loading
 * unpacks the model into the temporary documents folder, then reads one member file into each of
 * the two tables. Exceptions caught while saving or loading are reported and become a false
 * result, and a failed load also tries to put the tables' earlier data back.
 */
#include "documents/ModelliDocumento.h"

#include "Support/Cartelle.h"
#include "Support/ErrorReport.h"
#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/FileDocumento.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"

namespace {

// Throws on a refused name, so callers either test the name first or call this inside their try
// block. The trimmed name is used: " Offerta " with ".zvt" ends in "Offerta.zvt".
std::string Percorso(std::string_view nome, const char* estensione) {
    const std::string valido = NomeModelloValido(nome);
    if (valido.empty()) throw Exception("Nome del modello non valido: " + std::string(nome));
    return CartellaModelli() + valido + estensione;
}

}  // namespace

std::string CartellaModelli() {
    std::string cartella = SharedSubDir("Templates");
    // Callers append the file name directly; without the slash "Templates" and "Offerta.zvt" would
    // run together as "TemplatesOfferta.zvt".
    if (!cartella.empty() && cartella.back() != '/') cartella += '/';
    if (!DirectoryExists(cartella)) ForceDirectories(cartella);
    return cartella;
}

std::string NomeModelloValido(std::string_view nome) {
    const std::string t = Trim(nome);
    // A name of blanks only trims to nothing and is refused too; "." and ".." name folders, not
    // files.
    if (t.empty() || HasInvalidFileChars(t) != 0 || t == "." || t == ".." || t.find('|') != t.npos)
        return {};
    return t;
}

bool EsisteModello(std::string_view nome) {
    // The name is tested first because Percorso would throw on a refused one; here that simply
    // means no such model.
    return !NomeModelloValido(nome).empty() && FileExists(Percorso(nome, ".zvt"));
}

std::vector<std::string> ElencoModelli() {
    std::vector<std::string> nomi;
    const TStringList file = ListFiles(CartellaModelli() + "*.zvt", false, false);
    for (int i = 0; i < file.Count(); ++i) nomi.push_back(FileNameWithoutExt(file.Strings(i)));
    return nomi;
}

std::string DescrizioneModello(std::string_view nome) {
    if (NomeModelloValido(nome).empty()) return {};
    const std::string file = Percorso(nome, ".nts");
    if (!FileExists(file)) return {};
    try {
        TStringList righe;
        righe.LoadFromFile(file);
        return righe.Text();
    } catch (const std::exception&) {
        // A description that cannot be read counts as absent and is not reported.
        return {};
    }
}

bool SalvaModello(TDC& dc, std::string_view nome, std::string_view descrizione) {
    try {
        const std::string modello = Percorso(nome, ".zvt");
        if (!ComprimiFileFatturaTemp(dc, modello)) return false;
        TStringList righe;
        righe.SetText(descrizione);
        // A failure here returns false although the ".zvt" file has already been written.
        righe.SaveToFile(Percorso(nome, ".nts"));
        return true;
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "SalvaModello", 1);
        return false;
    }
}

bool CaricaModello(TDC& dc, std::string_view nome) {
    TvekMemTable& cliente = dc.TabellaClienteInFattura;
    TvekMemTable& articoli = dc.TabellaArticoliInFattura;
    try {
        const std::string modello = Percorso(nome, ".zvt");
        if (!FileExists(modello))
            throw EFOpenError(
                "Impossibile trovare il file relativo al template indicato\nIl file potrebbe "
                "essere stato eliminato");
        // Nothing has been loaded into the tables yet, so a failure up to here needs no restoring.
        if (!EstraiFileFatturaTemp(modello)) return false;
    } catch (const std::exception& e) {
        ReportCaught(e, e.what(), "CaricaModello", 1);
        return false;
    }
    const std::string temp = CartellaTempDocumenti();
    // Both tables come back as they were when either member fails.
    const std::string primaCliente = cliente.Active() ? cliente.GetAllData() : std::string();
    // A closed table is remembered as an empty string, which the restore below takes as "empty the
    // table".
    const std::string primaArticoli = articoli.Active() ? articoli.GetAllData() : std::string();
    try {
        // The customer table is replaced before the lines are read, so a failure on the second
        // member must undo the first as well.
        for (auto [tabella, membro] :
             {std::pair{&cliente, MEMBRO_CLIENTE}, std::pair{&articoli, MEMBRO_ARTICOLI}}) {
            const std::string file = ResolvePath(temp + membro);
            if (!FileExists(file))
                throw EFOpenError(
                    "Impossibile trovare il file relativo al template indicato\nIl file "
                    "potrebbe essere stato eliminato");
            try {
                tabella->LoadFromFileViaFormat(file, &dc.SaveFormat);
                if (!tabella->Active()) tabella->Open();
            } catch (const EFOpenError&) {
                // Passed on unchanged, ahead of the general handler, so a missing file is not
                // reported as a damaged one.
                throw;
            } catch (const std::exception&) {
                throw EReadError(
                    "Impossibile caricare il file relativo al template indicato.\nIl file "
                    "potrebbe essere danneggiato");
            }
        }
        return true;
    } catch (const std::exception& e) {
        for (auto [tabella, dati] :
             {std::pair{&cliente, &primaCliente}, std::pair{&articoli, &primaArticoli}}) {
            // One try block per table: a failure restoring the first does not keep the second from
            // being restored.
            try {
                if (!tabella->Active()) tabella->Open();
                if (dati->empty())
                    tabella->EmptyTable();
                else
                    tabella->SetAllData(*dati);
            } catch (const std::exception&) {
                // Left as the failed load made it; the caller starts nothing on it.
            }
        }
        ReportCaught(e, e.what(), "CaricaModello", 1);
        return false;
    }
}

void EliminaFileModello(std::string_view nome) {
    if (NomeModelloValido(nome).empty()) return;
    // Each file is tested separately, since a model may have no description.
    for (const char* estensione : {".zvt", ".nts"}) {
        const std::string file = Percorso(nome, estensione);
        if (FileExists(file)) DeleteFile(ResolvePath(file));
    }
}
