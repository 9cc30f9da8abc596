/*
 * Reads a tool's description, builds the argument vector of its Java run and loads the CSV data it
 * leaves into a registry table. The three functions share no state: folders, answer and class
 * arrive as parameters, and the run itself is left to the caller. The import passes through a
 * scratch table, so rows are completed and stripped of blanks before they are written to the
 * registry.
 */
#include "mainwindow/Strumenti.h"

#include <memory>

#include "Support/SupportDB.h"
#include "datastore/AggiornaTabelle.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/db/Fields.h"
#include "platform/db/Variant.h"
#include "reports/ImportCSV.h"

TDescrizioneStrumento LeggiStrumento(const std::string& percorso, const std::string& cartella) {
    TDescrizioneStrumento d;
    const std::string testo = ReadFileBytes(percorso);
    std::size_t inizio = 0;
    while (inizio < testo.size()) {
        std::size_t fine = testo.find('\n', inizio);
        if (fine == std::string::npos) fine = testo.size();
        const std::string riga = testo.substr(inizio, fine - inizio);
        // When the last line has no newline, fine is the text's size, so inizio goes past it and
        // the loop ends.
        inizio = fine + 1;
        const auto uguale = riga.find('=');
        if (uguale == std::string::npos) continue;
        const std::string chiave = LowerCase(Trim(riga.substr(0, uguale)));
        std::string valore = NormalizePath(Trim(riga.substr(uguale + 1)));
        // With cartella "/dati/Plugins", "InputDir = csv" gives "/dati/Plugins/csv". An empty
        // value is not joined, or it would name the Plugins folder itself; it also leaves the
        // field open to a later line of the same key.
        if (!valore.empty() && valore[0] != '/') valore = PathJoin(cartella, valore);
        // The first line of a key counts.
        if (chiave == "inputdir" && d.CartellaDati.empty()) d.CartellaDati = valore;
        if (chiave == "sourcedir" && d.CartellaDocumenti.empty()) d.CartellaDocumenti = valore;
    }
    return d;
}

std::vector<std::string> ArgomentiStrumento(const std::string& strumento,
                                            const std::string& risposta, const std::string& data,
                                            const std::string& classe) {
    std::vector<std::string> argomenti{"java", "-cp", "zvlink.jar", classe};
    if (strumento == kStrumentoMensile) {
        const auto barra = risposta.find('/');
        const bool conBarra = barra != std::string::npos;
        // "03/2024" has its slash at 2, so "2024" goes first and "03" second. Without a slash two
        // empty strings hold the places, as the Java side reads its arguments by position.
        argomenti.push_back(conBarra ? risposta.substr(barra + 1) : std::string());
        argomenti.push_back(conBarra ? risposta.substr(0, barra) : std::string());
        argomenti.push_back("-1");
    } else {
        argomenti.push_back("0");
        argomenti.push_back("0");
        argomenti.push_back(risposta);
    }
    argomenti.push_back(data);
    return argomenti;
}

int ImportaTabellaCSV(TDataSet& tabella, bool articoli, const std::string& interfaccia,
                      const std::string& file) {
    std::unique_ptr<TvekMemTable> letti = CreateTableLike(tabella);
    letti->Open();
    ImportCSV importatore;
    importatore.Importa(*letti, interfaccia, file, false);
    if (!tabella.Active()) tabella.Open();
    int righe = 0;
    for (letti->First(); !letti->Eof(); letti->Next()) {
        const std::string id = letti->FieldByName("Id")->AsString();
        if (articoli && Trim(letti->FieldByName("Nome")->AsString()).empty()) {
            letti->Edit();
            letti->FieldByName("Nome")->SetAsString(id);
            letti->Post();
        }
        // A text left empty in the file is no value: the registry keeps its own.
        letti->Edit();
        for (int i = 0; i < letti->FieldCount(); ++i) {
            TField* f = letti->Fields()[i];
            // Cleared to null because the copy below skips nulls, not empty strings.
            if (f->DataType() == ftString && !f->IsNull() && f->AsString().empty()) f->Clear();
        }
        letti->Post();
        // A row without Id names no row of the registry: it never overwrites one.
        if (!id.empty() && tabella.Locate("Id", Variant(id), 0))
            tabella.Edit();
        else
            tabella.Append();
        CopyFieldsByNameSkipNulls(*letti, tabella);
        tabella.Post();
        // Counts updated and appended rows alike.
        ++righe;
    }
    return righe;
}
