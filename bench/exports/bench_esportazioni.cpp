// The document export walk over a company of 50,000 documents of five lines in one year: the
// count pass alone, the unpacking of every document file alone, and the whole export into the
// summaries' SQLite database through the ODBC driver (prepared inserts in one transaction).
// The document files are hard links to one packed document, so the disk holds it once. Needs
// the SQLite ODBC driver; runs headless in a temporary folder removed at the end.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "Support/ArchiviZip.h"
#include "bench/fixture/AziendaBench.h"
#include "datastore/DataModule.h"
#include "datastore/TableDesigns.h"
#include "platform/base/DateTime.h"
#include "platform/base/SysUtils.h"
#include "reports/EsportazioneDocumenti.h"
#include "reports/OdbcExport.h"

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

}  // namespace

int main(int argc, char** argv) {
    return EseguiBenchmarkQt(argc, argv);
}
