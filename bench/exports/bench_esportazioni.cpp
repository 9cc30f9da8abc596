// The document export walk over a company of 50,000 documents of five lines in one year: the
// count pass alone, the unpacking of every document file alone, the walk into memory tables
// (the walk's own cost), a plain bulk insert of the same rows into SQLite through its C
// interface, and the whole export into the summaries' SQLite database through the ODBC driver
// (prepared inserts in one transaction); then, over the exported database, the items summary's
// statement and the pivot of the shipped custom summary.
// The document files are hard links to one packed document, so the disk holds it once. Needs
// the SQLite ODBC driver; runs headless in a temporary folder removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "Support/ArchiviZip.h"
#include "Support/Cartelle.h"
#include "bench/fixture/AziendaBench.h"
#include "datastore/DataModule.h"
#include "datastore/TableDesigns.h"
#include "platform/base/DateTime.h"
#include "platform/base/SysUtils.h"
#include "reports/CsvExport.h"
#include "reports/EsportazioneDocumenti.h"
#include "reports/OdbcExport.h"
#include "reports/TabellaPivot.h"

namespace {

constexpr int kDocumenti = 50000;
constexpr int kRighe = 5;

struct Azienda : TAziendaBench {
    Azienda()
        : TAziendaBench(
              {.cartella = "bench_esportazioni", .odbc = true, .collegaDocumenti = false}) {
        Documenti();
    }
    ~Azienda() { ChiudiODBC(); }

    // One packed document, linked under every document's name, and the year's index.
    void Documenti() {
        auto testata = CreateDesignedTable("TabellaClienteInFattura");
        if (!testata->Active()) testata->Open();
        testata->Append();
        testata->FieldByName("Denominazione")->SetAsString("Cliente");
        testata->FieldByName("Citta")->SetAsString("Città");
        testata->FieldByName("ImportoTotale")->SetAsFloat(1234.5);
        testata->FieldByName("Commenti")->SetAsString("riga uno\r\nriga due");
        testata->Post();
        auto articoli = CreateDesignedTable("TabellaArticoliInFattura");
        if (!articoli->Active()) articoli->Open();
        for (int r = 0; r < kRighe; ++r) {
            articoli->Append();
            articoli->FieldByName("Nome")->SetAsString("A" + std::to_string(r));
            articoli->FieldByName("Descrizione")->SetAsString("Articolo di prova");
            articoli->FieldByName("Quantita")->SetAsFloat(r + 1);
            articoli->FieldByName("Prezzo")->SetAsFloat(10.5);
            articoli->Post();
        }
        const std::string lavoro = radice + "modello/";
        ForceDirectories(lavoro);
        articoli->SaveToFileViaFormat(lavoro + "Articoli.aft", &dc->SaveFormat);
        testata->SaveToFileViaFormat(lavoro + "Cliente.cft", &dc->SaveFormat);
        TStringList file;
        file.Add(lavoro + "Articoli.aft");
        file.Add(lavoro + "Cliente.cft");
        const std::string modello = lavoro + "modello.zvt";
        ComprimiFiles(modello, file, lavoro, false, false);
        auto indice = CreateDesignedTable("TabellaFatture");
        if (!indice->Active()) indice->Open();
        indice->DisableControls();
        const TDateTime inizio = EncodeDate(2023, 1, 1);
        for (int i = 0; i < kDocumenti; ++i) {
            const TDateTime data = inizio + i * 365 / kDocumenti;
            const std::string cliente = "Cliente " + std::to_string(i % 3000);
            indice->Append();
            indice->FieldByName("Fattura")->SetAsInteger(i + 1);
            indice->FieldByName("Denominazione")->SetAsString(cliente);
            indice->FieldByName("Data")->SetAsDateTime(data);
            indice->FieldByName("Tipologia")->SetAsString("FT");
            indice->Post();
            std::filesystem::create_hard_link(
                modello, dc->ComponiPercorsoDocumento("FT", i + 1, "", cliente, data));
        }
        indice->EnableControls();
        indice->SaveToFileViaFormat(dc->ComponiCartellaDati(false, "Data") + "FT2023.DAT",
                                    &dc->SaveFormat);
    }
};

Azienda& LAzienda() {
    static Azienda azienda;
    return azienda;
}

const TRichiestaEsportazione kAnno{EncodeDate(2023, 1, 1), EncodeDate(2023, 12, 31), "", ""};

// A target that stores nothing: the walk's own cost.
class Nessuna : public TDestinazioneEsportazione {
public:
    bool Prepara(const std::function<bool()>&) override { return true; }
    TDataSet& Documenti() override { return t_; }
    TDataSet& Righe() override { return t_; }
    bool ConIdxArticolo() const override { return false; }
    bool AppiattisceTesti() const override { return false; }

private:
    TvekMemTable t_;
};

void BM_ConteggioDocumenti(benchmark::State& state) {
    Azienda& a = LAzienda();
    Nessuna destinazione;
    TEsportazioneDocumenti walk(*a.dc, destinazione, nullptr);
    const std::string cartella = a.dc->ComponiCartellaDati(false, "Data");
    for (auto _ : state) benchmark::DoNotOptimize(walk.ContaDocumentiDaEsportare(kAnno, cartella));
    state.SetItemsProcessed(state.iterations() * kDocumenti);
}
BENCHMARK(BM_ConteggioDocumenti)->Unit(benchmark::kMillisecond);

// The walk's unpacking of one document (its two tables read in memory), and for comparison
// the unpacking on disk into the work files with their durable writes.
void BM_EstrazioneDocumenti(benchmark::State& state) {
    Azienda& a = LAzienda();
    const std::string documento =
        a.dc->ComponiPercorsoDocumento("FT", 1, "", "Cliente 0", EncodeDate(2023, 1, 1));
    TMembriDocumento membri;
    for (auto _ : state) benchmark::DoNotOptimize(membri.Leggi(documento));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EstrazioneDocumenti)->Unit(benchmark::kMicrosecond);

void BM_EstrazioneSuDisco(benchmark::State& state) {
    Azienda& a = LAzienda();
    const TStringList lavoro = TEsportazioneDocumenti::FileLavoro();
    const std::string cartella = TEsportazioneDocumenti::CartellaLavoro();
    const std::string documento =
        a.dc->ComponiPercorsoDocumento("FT", 1, "", "Cliente 0", EncodeDate(2023, 1, 1));
    for (auto _ : state) benchmark::DoNotOptimize(EstraiFiles(documento, lavoro, cartella, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EstrazioneSuDisco)->Unit(benchmark::kMicrosecond)->Iterations(200);
// The walk into memory tables of the document designs: what the export costs without a
// database.
class InMemoria : public TDestinazioneEsportazione {
public:
    bool Prepara(const std::function<bool()>&) override {
        righe = CreaTabellaRigheDocumenti();
        documenti = CreaTabellaDocumenti();
        return true;
    }
    TDataSet& Documenti() override { return *documenti; }
    TDataSet& Righe() override { return *righe; }
    bool ConIdxArticolo() const override { return false; }
    bool AppiattisceTesti() const override { return false; }
    std::unique_ptr<TvekMemTable> documenti, righe;
};

void BM_PercorsoInMemoria(benchmark::State& state) {
    Azienda& a = LAzienda();
    for (auto _ : state) {
        InMemoria destinazione;
        TEsportazioneDocumenti walk(*a.dc, destinazione, nullptr);
        benchmark::DoNotOptimize(walk.Esegui(kAnno));
    }
    state.SetItemsProcessed(state.iterations() * kDocumenti);
}
BENCHMARK(BM_PercorsoInMemoria)->Unit(benchmark::kSecond)->Iterations(1);

// The same rows (50,000 documents, 250,000 lines, the columns the export gives them) inserted
// through SQLite's own interface: prepared statements in one transaction into a new file.
void BM_InserimentoSqlite(benchmark::State& state) {
    Azienda& a = LAzienda();
    const std::vector<TColonnaTabella> documenti = ColonneDocumenti();
    const std::vector<TColonnaTabella> articoli = ColonneArticoli();
    const auto inserimento = [](const char* tabella, const std::vector<TColonnaTabella>& c) {
        std::string sql = std::string("INSERT INTO ") + tabella + " VALUES (";
        for (std::size_t i = 0; i < c.size(); ++i) sql += i ? ",?" : "?";
        return sql + ")";
    };
    const auto creazione = [](const char* tabella, const std::vector<TColonnaTabella>& c) {
        std::string sql = std::string("CREATE TABLE ") + tabella + " (";
        for (std::size_t i = 0; i < c.size(); ++i) sql += (i ? ",\"" : "\"") + c[i].Nome + "\"";
        return sql + ")";
    };
    // One value per column, of the column's kind, as the walk gives them.
    const auto lega = [](sqlite3_stmt* s, const std::vector<TColonnaTabella>& c, int n) {
        for (std::size_t i = 0; i < c.size(); ++i) {
            const int k = static_cast<int>(i) + 1;
            switch (c[i].Tipo) {
                case ftString:
                    sqlite3_bind_text(s, k, "Testo di prova", -1, SQLITE_STATIC);
                    break;
                case ftInteger:
                case ftSmallint:
                case ftBoolean:
                    sqlite3_bind_int(s, k, n);
                    break;
                case ftDate:
                    sqlite3_bind_text(s, k, "2023-05-01", -1, SQLITE_STATIC);
                    break;
                default:
                    sqlite3_bind_double(s, k, 10.5 * n);
                    break;
            }
        }
        sqlite3_step(s);
        sqlite3_reset(s);
    };
    const std::string file = a.radice + "bulk.db";
    for (auto _ : state) {
        DeleteFile(file);
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, creazione("Documenti", documenti).c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, creazione("Articoli", articoli).c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* d = nullptr;
        sqlite3_stmt* r = nullptr;
        sqlite3_prepare_v2(db, inserimento("Documenti", documenti).c_str(), -1, &d, nullptr);
        sqlite3_prepare_v2(db, inserimento("Articoli", articoli).c_str(), -1, &r, nullptr);
        for (int i = 0; i < kDocumenti; ++i) {
            lega(d, documenti, i);
            for (int k = 0; k < kRighe; ++k) lega(r, articoli, k);
        }
        sqlite3_finalize(d);
        sqlite3_finalize(r);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kDocumenti);
}
BENCHMARK(BM_InserimentoSqlite)->Unit(benchmark::kSecond)->Iterations(1);

void BM_EsportazioneOdbc(benchmark::State& state) {
    Azienda& a = LAzienda();
    InizializzaODBC();
    if (!DC_ODBC) {
        state.SkipWithError("the summaries' database is not reachable");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(
            EsportaDocumentiODBC(kAnno.PrimaData, kAnno.UltimaData, "", "", nullptr));
    state.SetItemsProcessed(state.iterations() * kDocumenti);
    ChiudiODBC();
    (void)a;
}
BENCHMARK(BM_EsportazioneOdbc)->Unit(benchmark::kSecond)->Iterations(1);

// Over the database the export filled once: the shipped items summary's statement read into
// the report's data set, and the shipped custom summary's statement turned into its pivot.
bool DatabaseEsportato() {
    static const bool pronto = [] {
        LAzienda();
        CopyFolder(ZV_SOURCE_DIR "/reports/Statements/", AppSubDir("Statements"), false);
        InizializzaODBC();
        return DC_ODBC && EsportaDocumentiODBC(kAnno.PrimaData, kAnno.UltimaData, "", "", nullptr);
    }();
    return pronto && DC_ODBC;
}

void BM_RiepilogoArticoli(benchmark::State& state) {
    if (!DatabaseEsportato()) {
        state.SkipWithError("the summaries' database is not reachable");
        return;
    }
    for (auto _ : state) {
        EseguiStatementSQL("Riepilogo.Aggregazione.Articoli.Fat.Orz", DC_ODBC->ZvQueryReport);
        benchmark::DoNotOptimize(DC_ODBC->ReportOdbc().RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kDocumenti);
}
BENCHMARK(BM_RiepilogoArticoli)->Unit(benchmark::kMillisecond);

void BM_Pivot(benchmark::State& state) {
    if (!DatabaseEsportato()) {
        state.SkipWithError("the summaries' database is not reachable");
        return;
    }
    for (auto _ : state) {
        EseguiStatementSQL("Fatturato per cliente e mese", DC_ODBC->ZvQueryReport);
        benchmark::DoNotOptimize(
            CreaTabellaPivot(DC_ODBC->ReportOdbc(), "Cliente", "Mese", "Fatturato"));
    }
    state.SetItemsProcessed(state.iterations() * kDocumenti);
}
BENCHMARK(BM_Pivot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return EseguiBenchmarkQt(argc, argv);
}
