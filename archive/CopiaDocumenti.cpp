/*
 * Copies rows of saved documents into a target table, and the first selected document's header
 * into another when one is passed. ImportaSelezionati drives the work: for each selected list row
 * it unpacks the document file, loads the needed member into a scratch table and appends its rows
 * by field name to a gathering table. Only after the last document are those rows stripped of
 * their stock flag, merged by the chosen mode and appended to the target. All extractions share
 * one folder, so each member must be loaded before the next document is unpacked.
 */
#include "archive/CopiaDocumenti.h"

#include <map>
#include <memory>
#include <tuple>

#include "Support/ErrorReport.h"
#include "Support/SupportDB.h"
#include "archive/ArchivioDocumenti.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/FileDocumento.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

namespace {

// The unpacked members of the copy, apart from the shown document's work files.
std::string CartellaCopia() {
    return CartellaTempDocumenti() + "Copia/";
}

void SegnalaErroreImportazione(const std::exception& e, const char* funzione) {
    ReportCaught(
        e, std::string("Errore nell'importazione dal documento.\nEccezione: '") + e.what() + "'",
        funzione, 1);
}

// Unpacks the document of the key into the copy folder; the path of `membro`, or "" when the
// file could not be unpacked (already reported) or lacks the member.
std::string EstraiMembro(TDC& dc, std::string_view archivio, const TChiaveDocumento& chiave,
                         const char* membro) {
    const std::string cartella = CartellaCopia();
    // Both members are removed first, since the folder is reused: otherwise a file left by the
    // previous document could pass the FileExists test below when this document lacks that member.
    for (const char* m : {MEMBRO_ARTICOLI, MEMBRO_CLIENTE}) DeleteFile(cartella + m);
    const std::string percorso = ResolvePath(dc.ComponiPercorsoDocumento(
        archivio, chiave.Numero, chiave.Modificatore, chiave.Denominazione, chiave.Data));
    if (!FileExists(percorso)) {
        // The exception is built only to be reported, not thrown; the caller gets an empty path
        // and adds nothing.
        ReportCaught(EFOpenError("Impossibile trovare il file del documento " +
                                 chiave.GetNumeroCompleto() + ":\n" + percorso),
                     "", "EstraiFileFattura", 1);
        return {};
    }
    if (!EstraiFileFattura(percorso, cartella, 1)) return {};
    const std::string file = cartella + membro;
    return FileExists(file) ? file : std::string();
}

void CaricaTemporanea(TDC& dc, TvekMemTable& t, const std::string& file) {
    t.LoadFromFileViaFormat(file, &dc.SaveFormat);
    if (!t.Active()) t.Open();
}

void ImportaArticoliTabella(TDC& dc, std::string_view archivio, const TChiaveDocumento& chiave,
                            bool ignoraDescrittive, TDataSet& righe) {
    // Errors stop here after being reported, so the caller's loop goes on with the next document.
    // Rows appended before the error stay in `righe`.
    try {
        const std::string file = EstraiMembro(dc, archivio, chiave, MEMBRO_ARTICOLI);
        if (file.empty()) return;
        TvekMemTable temp;
        CaricaTemporanea(dc, temp, file);
        // Text rows are dropped from the scratch table, not from `righe`, so the reference rows
        // already gathered there survive.
        if (ignoraDescrittive) EliminaRigheDescrittive(temp);
        for (temp.First(); !temp.Eof(); temp.Next()) AppendRecordByFieldName(temp, righe);
    } catch (const std::exception& e) {
        SegnalaErroreImportazione(e, "ImportaArticoliTabella");
    }
}

void ImportaClienteTabella(TDC& dc, std::string_view archivio, const TChiaveDocumento& chiave,
                           TDataSet& testata) {
    try {
        const std::string file = EstraiMembro(dc, archivio, chiave, MEMBRO_CLIENTE);
        if (file.empty()) return;
        TvekMemTable temp;
        CaricaTemporanea(dc, temp, file);
        for (temp.First(); !temp.Eof(); temp.Next()) AppendRecordByFieldName(temp, testata);
        testata.First();
        if (testata.Eof()) return;
        testata.Edit();
        // The copied header must not carry the old document's date; it is cleared on the first
        // row.
        testata.FieldByName("Data")->Clear();
        testata.Post();
    } catch (const std::exception& e) {
        SegnalaErroreImportazione(e, "ImportaClienteTabella");
    }
}

// Leaves the table open and without rows. A memory table is emptied in one call; for other
// datasets Delete moves the cursor to the following row, so the loop needs no Next.
void Svuota(TDataSet& t) {
    if (!t.Active()) t.Open();
    if (auto* m = dynamic_cast<TvekMemTable*>(&t)) {
        m->EmptyTable();
        return;
    }
    t.First();
    while (!t.Eof()) t.Delete();
}

// What rows may merge on: the code, the VAT rate and code and the discount; the price too in
// mode 1.
// Rows of one item merge: by code and price in mode 1, by code alone in the others, exactly
// (case counts).
using Chiave = std::pair<std::string, double>;

// Outside mode 1 the price part is a constant 0, so rows with the same Nome share a key whatever
// their price. In mode 1 the prices must be exactly equal.
Chiave ChiaveRiga(TDataSet& t, int modalita) {
    return {t.FieldByName("Nome")->AsString(),
            modalita == 1 ? t.FieldByName("Prezzo")->AsFloat() : 0.0};
}

struct Unione {
    int riga = 0;  // RecNo in the merged table
    double quantita = 0;
    double prezzi = 0;  // sum of prices
    int conteggio = 0;
    double prezzo = 0;  // mode 1 to 3: the price kept
};

}  // namespace

int EliminaRigheDescrittive(TDataSet& righe) {
    int eliminate = 0;
    righe.First();
    while (!righe.Eof()) {
        if (righe.FieldByName("Descrittivo")->AsBoolean()) {
            righe.Delete();
            ++eliminate;
        } else {
            // Advance only past a kept row: Delete already brings up the following one, and a Next
            // after it would skip a row unchecked.
            righe.Next();
        }
    }
    return eliminate;
}

void AzzeraScaricoMagazzino(TDataSet& righe) {
    for (righe.First(); !righe.Eof(); righe.Next()) {
        righe.Edit();
        righe.FieldByName("ScaricaMagazzino")->SetAsBoolean(false);
        righe.Post();
    }
}

// Builds the merged rows in `uniti`, then writes them back over `righe`. The first row of a key
// gives the merged row its place and all its fields except quantity and price. For example, 2 at
// 10 and 1 at 16 of the same Nome become 3 at 16 in mode 2 and 3 at 10 in mode 3; in mode 1 they
// stay apart.
void AggregaRighe(TvekMemTable& righe, int modalita) {
    if (modalita < 1) return;
    TvekMemTable uniti;
    uniti.CreateTableAs(&righe, mtcpoStructure);
    if (!uniti.Active()) uniti.Open();
    std::map<Chiave, Unione> indice;
    std::vector<Unione*> ordine;
    for (righe.First(); !righe.Eof(); righe.Next()) {
        const double prezzo = righe.FieldByName("Prezzo")->AsFloat();
        const double quantita = righe.FieldByName("Quantita")->AsFloat();
        const bool testo = righe.FieldByName("Descrittivo")->AsBoolean();
        // A text row skips the lookup and, below, is never indexed, so it keeps its own row even
        // when its Nome equals an item's.
        auto trovato = testo ? indice.end() : indice.find(ChiaveRiga(righe, modalita));
        if (trovato == indice.end()) {
            AppendRecordByFieldName(righe, uniti);
            // RecNo is read right after the append, while the new row is current. It stays valid
            // because `uniti` only grows until the totals are written.
            Unione u{uniti.RecNo(), quantita, prezzo, 1, prezzo};
            if (testo) continue;
            // Pointers into the map are safe to keep, as std::map does not move its elements on
            // later insertions.
            ordine.push_back(&indice.emplace(ChiaveRiga(righe, modalita), u).first->second);
            continue;
        }
        Unione& u = trovato->second;
        u.quantita += quantita;
        u.prezzi += prezzo;
        ++u.conteggio;
        if (modalita == 2 && prezzo > u.prezzo) u.prezzo = prezzo;
        if (modalita == 3 && prezzo < u.prezzo) u.prezzo = prezzo;
    }
    for (Unione* u : ordine) {
        // A key met once keeps its row exactly as copied.
        if (u->conteggio < 2) continue;
        uniti.SetRecNo(u->riga);
        uniti.Edit();
        uniti.FieldByName("Quantita")->SetAsFloat(u->quantita);
        // Mode 4: the plain average of the merged rows' prices, not weighted by quantity.
        const double prezzo = modalita == 4 ? u->prezzi / u->conteggio : u->prezzo;
        uniti.FieldByName("Prezzo")->SetAsFloat(prezzo);
        uniti.Post();
    }
    // `righe` can be emptied only now, when every row has its copy in `uniti`.
    righe.EmptyTable();
    for (uniti.First(); !uniti.Eof(); uniti.Next()) AppendRecordByFieldName(uniti, righe);
}

// The row is marked Descrittivo with zero price and quantity, so AggregaRighe never merges it,
// even for two documents of the same type whose Nome is identical.
void RigaRiferimento(TDataSet& righe, const TChiaveDocumento& chiave) {
    const std::string tipo = UpperCase(DescrizioneTipologia(chiave.Tipologia));
    righe.Append();
    righe.FieldByName("Nome")->SetAsString("Rif. " + tipo);
    righe.FieldByName("Descrizione")
        ->SetAsString("Riferimento " + tipo + " n." + IntToStr(chiave.Numero) + " del " +
                      DateToStr(chiave.Data));
    righe.FieldByName("Descrittivo")->SetAsBoolean(true);
    righe.FieldByName("Prezzo")->SetAsFloat(0);
    righe.FieldByName("Quantita")->SetAsFloat(0);
    righe.Post();
}

std::string ImportaSelezionati(TArchivioDocumenti& archivioDocumenti, TDataSet& elenco,
                               std::string_view archivio, TDataSet& righe, TDataSet* testata,
                               const TSceltaAggregazione& scelta,
                               std::vector<TChiaveDocumento>* chiavi) {
    TDC& dc = archivioDocumenti.Dc();
    std::string riferimenti = "Rif. " + std::string(archivio) + " ";
    if (!righe.Active()) righe.Open();
    // The copied rows are gathered and merged apart, so the rows already in the target stay
    // as they are.
    auto* destinazione = dynamic_cast<TvekMemTable*>(&righe);
    TvekMemTable copiate;
    if (destinazione) copiate.CreateTableAs(destinazione, mtcpoStructure);
    if (!copiate.Active()) copiate.Open();
    // The header target is emptied before the loop, so it stays empty when the first document's
    // header cannot be read.
    if (testata) Svuota(*testata);
    bool primo = true;
    for (elenco.First(); !elenco.Eof(); elenco.Next()) {
        if (!elenco.FieldByName("Selezione")->AsBoolean()) continue;
        const std::unique_ptr<TChiaveDocumento> chiave = CreaChiaveDocumentoElenco(elenco);
        if (chiavi) chiavi->push_back(*chiave);
        // The reference row goes in before the document's rows are read, so it heads them and is
        // there even if the file cannot be unpacked.
        if (scelta.Riferimenti) RigaRiferimento(copiate, *chiave);
        ImportaArticoliTabella(dc, archivio, *chiave, scelta.IgnoraDescrittive, copiate);
        if (primo && testata) ImportaClienteTabella(dc, archivio, *chiave, *testata);
        // Cleared after the first selected row whether or not its header was imported; later
        // documents add rows only.
        primo = false;
        riferimenti += IntToStr(chiave->Numero) + ", ";
    }
    // Works on the gathered rows alone, so rows already in `righe` keep their stock flag.
    AzzeraScaricoMagazzino(copiate);
    AggregaRighe(copiate, scelta.Modalita);
    for (copiate.First(); !copiate.Eof(); copiate.Next()) AppendRecordByFieldName(copiate, righe);
    return riferimenti.substr(0, riferimenti.size() - 2);
}

// A closed or empty header table is left as it is. With "Urgente" already in Commenti, adding
// "Rif. FT 3, 5" gives two lines, "Urgente" first.
void AggiungiRiferimentiCommento(TDataSet& testata, const std::string& testo) {
    if (!testata.Active()) return;
    testata.First();
    if (testata.Eof()) return;
    TField* commenti = testata.FieldByName("Commenti");
    const std::string attuale = commenti->AsString();
    testata.Edit();
    commenti->SetAsString(attuale.empty() ? testo : attuale + "\r\n" + testo);
    testata.Post();
}
