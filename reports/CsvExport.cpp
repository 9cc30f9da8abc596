/*
 * Exports the documents of a period, with their rows, and the full item and customer tables to CSV
 * files. The export engine fills two in-memory tables supplied by DestinazioneCsv, and the four
 * tables are then written in turn to the shared export folder.
 */
#include "reports/CsvExport.h"

#include "Support/Avanzamento.h"
#include "Support/Settings.h"
#include "datastore/AggiornaTabelle.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "reports/ImportCSV.h"

namespace {

class DestinazioneCsv : public TDestinazioneEsportazione {
public:
    // Both pointers are null until this runs, so Documenti and Righe may be called only
    // afterwards.
    bool Prepara(const std::function<bool()>&) override {
        righe = CreaTabellaRigheDocumenti();
        documenti = CreaTabellaDocumenti();
        return true;
    }
    TDataSet& Documenti() override { return *documenti; }
    TDataSet& Righe() override { return *righe; }
    bool ConIdxArticolo() const override { return false; }
    bool AppiattisceTesti() const override { return true; }

    std::unique_ptr<TvekMemTable> documenti;
    std::unique_ptr<TvekMemTable> righe;
};

TDC& Dc() {
    if (!DC) throw EInvalidOperation("Modulo dati non disponibile");
    return *DC;
}

}  // namespace

std::unique_ptr<TvekMemTable> CreaTabellaDocumenti() {
    auto t = std::make_unique<TvekMemTable>();
    IntegraCampiVecchi(Dc().TabellaClienteInFattura, *t);
    t->Open();
    return t;
}

std::unique_ptr<TvekMemTable> CreaTabellaRigheDocumenti() {
    auto t = std::make_unique<TvekMemTable>();
    IntegraCampiVecchi(Dc().TabellaArticoliInFattura, *t);
    // These columns are added to those of the invoice rows before Open, so that each exported row
    // can name its document.
    t->FieldDefs().Add("Numero", ftInteger);
    t->FieldDefs().Add("Modificatore", ftString, 5);
    t->FieldDefs().Add("Data", ftDate);
    t->FieldDefs().Add("Tipologia", ftString, 2);
    t->Open();
    return t;
}

bool EsportaArchivioCSV(TDateTime prima, TDateTime ultima, const std::string& cliente,
                        const std::string& archivio, const TOsservaAvanzamento& osserva) {
    TDC& dc = Dc();
    TFormAvanzamento* avanzamento = Avanzamento::Create();
    if (avanzamento) avanzamento->Avvia("Esporta ODBC", "In attesa", true);
    DestinazioneCsv destinazione;
    bool esito = false;
    {
        // Closes the progress window even if the export throws. Being declared before
        // `esportazione`, it is destroyed after it, so the window is not closed while the export
        // object still exists.
        struct Chiudi {
            TFormAvanzamento* f;
            ~Chiudi() {
                if (f) f->close();
            }
        } chiudi{avanzamento};
        TEsportazioneDocumenti esportazione(dc, destinazione, avanzamento);
        esportazione.OsservaAvanzamento = osserva;
        esito = esportazione.Esegui({prima, ultima, cliente, archivio});
        if (avanzamento) avanzamento->Aggiorna("Finalizzazione", 100, 100);
    }
    // A stop before the tables were made still leaves the two document files, empty.
    if (!destinazione.righe) destinazione.righe = CreaTabellaRigheDocumenti();
    if (!destinazione.documenti) destinazione.documenti = CreaTabellaDocumenti();
    const std::string cartella = SharedSubDir("ExportsTemp");
    TDataSet* tabelle[] = {destinazione.documenti.get(), destinazione.righe.get(),
                           &dc.TabellaArticoli, &dc.TabellaClienti};
    // The position pairs each table with its file name, so `tabelle` and kFileCsvWeb must keep the
    // same order.
    for (std::size_t i = 0; i < std::size(tabelle); ++i) {
        ImportCSV csv;
        csv.Esporta(*tabelle[i], "", cartella + kFileCsvWeb[i]);
    }
    // The files are written even when this is false; the result tells only how the document export
    // ended.
    return esito;
}
