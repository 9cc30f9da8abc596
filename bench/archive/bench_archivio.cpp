// The archive window's list over a year of 50,000 indexed documents: opening it (the index
// file loaded and sorted by number, every row passing the year's filters copied into the list
// table, a grid's first screen painted) and sorting the list on each of the window's columns.
// Runs headless (offscreen platform unless another is set).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTableView>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Support/DataSetModel.h"
#include "archive/ElencoFiltrato.h"
#include "datastore/TableDesigns.h"
#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/DateTime.h"

namespace {

// Builds a synthetic year of documents, saves it as an index file in the temporary folder, and
// times two operations of the archive list on it. Both benchmarks load that file into a table of
// their own and pass its rows through FiltraElenco into a second table, the list. Opening repeats
// load, sort, filter and painting in every timed iteration, while sorting prepares the list once
// and times the sort alone.
constexpr int kDocumenti = 50000;

// BM_OrdinaPerColonna picks its column by position here, so the range it is registered with, 0 to
// 14, has to change together with these fifteen names.
const char* const kColonne[] = {
    "Elettronica",     "Fattura",      "Modificatore",  "Data",         "Denominazione",
    "DataScadenza",    "Pagato",       "DataPagamento", "Tipologia",    "ImportoPagare",
    "TotaleDocumento", "ScontoTotale", "IvaSeparata",   "Esportazione", "IdAgente"};

// The index file of one year, written once.
const std::string& FileElenco() {
    // A function-local static is initialised once per process, so the first caller pays for
    // filling and saving the table, in both benchmarks before the timed loop.
    static const std::string percorso = [] {
        auto t = CreateDesignedTable("TabellaFatture");
        t->Open();
        t->DisableControls();
        const TDateTime inizio = EncodeDate(2018, 1, 1);
        for (int i = 0; i < kDocumenti; ++i) {
            t->Append();
            t->FieldByName("Fattura")->SetAsInteger(i + 1);
            // Multiplying before the integer division spreads the rows over the year in ascending
            // order: row 136 is still 1 January, row 137 gives 50005 / 50000 = 1, and the last row
            // gives 364, 31 December.
            t->FieldByName("Data")->SetAsDateTime(inizio + i * 365 / kDocumenti);
            // 7919 shares no factor with 3000, so all 3000 names come up in scattered order before
            // one repeats: 0, 1919, 838 and so on.
            t->FieldByName("Denominazione")
                ->SetAsString("Cliente " + std::to_string((i * 7919) % 3000));
            t->FieldByName("Tipologia")->SetAsString("FT");
            const double imponibile = (i * 37) % 10000 / 3.0;
            t->FieldByName("ImportoTotale")->SetAsFloat(imponibile);
            t->FieldByName("IVATotale")->SetAsFloat(imponibile * 0.22);
            t->FieldByName("ImportoComplessivo")->SetAsFloat(imponibile * 1.22);
            t->FieldByName("ImportoPagare")->SetAsFloat((i * 37) % 10000 / 3.0);
            t->FieldByName("Pagato")->SetAsBoolean(i % 3 == 0);
            t->FieldByName("Elettronica")->SetAsBoolean(i % 2 == 0);
            t->Post();
        }
        t->EnableControls();
        const std::string p =
            (std::filesystem::temp_directory_path() / "bench_archivio_FT2018.DAT").string();
        TvekBinaryStreamFormat formato;
        t->SaveToFileViaFormat(p, &formato);
        return p;
    }();
    return percorso;
}

void BM_ApriElenco(benchmark::State& state) {
    const std::string& percorso = FileElenco();
    auto indice = CreateDesignedTable("TabellaFatture");
    auto elenco = CreateDesignedTable("TabellaFattureFiltrate");
    elenco->Open();
    TDataSource sorgente(elenco.get());
    TDataSetModel model;
    model.SetDataSource(&sorgente);
    QTableView view;
    view.resize(1200, 700);
    view.setModel(&model);
    QImage image(view.size(), QImage::Format_ARGB32);
    TFiltroDocumenti filtro;
    filtro.AnnoIntero(2018);
    TvekBinaryStreamFormat formato;
    for (auto _ : state) {
        indice->LoadFromFileViaFormat(percorso, &formato);
        if (!indice->Active()) indice->Open();
        indice->SortOn("Fattura", 0);
        const TTotaleElenco totale = FiltraElenco(*indice, *elenco, filtro);
        view.render(&image);
        benchmark::DoNotOptimize(totale.Righe);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ApriElenco)->Unit(benchmark::kMillisecond);

void BM_OrdinaPerColonna(benchmark::State& state) {
    auto indice = CreateDesignedTable("TabellaFatture");
    TvekBinaryStreamFormat formato;
    indice->LoadFromFileViaFormat(FileElenco(), &formato);
    if (!indice->Active()) indice->Open();
    auto elenco = CreateDesignedTable("TabellaFattureFiltrate");
    TFiltroDocumenti filtro;
    filtro.AnnoIntero(2018);
    FiltraElenco(*indice, *elenco, filtro);
    const char* campo = kColonne[state.range(0)];
    state.SetLabel(campo);
    for (auto _ : state) {
        elenco->SortOn(campo, elenco->SortOptions);
        state.PauseTiming();
        // Returns to number order with the clock stopped, so each timed sort starts from the same
        // arrangement and not from the result of the previous one.
        elenco->SortOn("Fattura", elenco->SortOptions);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OrdinaPerColonna)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the QApplication is constructed, so the variable must be
    // set before it.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
