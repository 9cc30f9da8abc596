// The table model reading the in-memory table on demand: how long a grid over 50,000 rows takes
// to show its first screen (model set on the view, the view laid out and painted), and what one
// posted edit costs with a grid attached, at several table sizes; with the model's work constant
// per edit, the edit's cost grows only as the table's own index upkeep does. Runs headless
// (offscreen platform unless another is set).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <cstdlib>
#include <memory>
#include <string>

#include "Support/DataSetModel.h"
#include "datastore/engine/MemTable.h"

namespace {

std::unique_ptr<TvekMemTable> MakeTable(int rows) {
    auto t = std::make_unique<TvekMemTable>();
    t->FieldDefs().Add("Codice", ftString, 20);
    t->FieldDefs().Add("Descrizione", ftString, 60);
    t->FieldDefs().Add("Prezzo", ftFloat);
    t->FieldDefs().Add("Pezzi", ftInteger);
    t->FieldDefs().Add("Data", ftDate);
    t->IndexDefs().Add("IxCodice", "Codice", 0);
    t->CreateTable();
    t->Open();
    t->SetIndexName("IxCodice");
    t->DisableControls();
    for (int i = 0; i < rows; ++i) {
        // Codes in scattered order, so the index is not the append order.
        const int k = static_cast<int>((static_cast<long long>(i) * 7919) % rows);
        t->AppendRecord({std::string("ART") + std::to_string(100000 + k),
                         std::string("Articolo di prova numero ") + std::to_string(k), k * 1.25,
                         k % 97, 45000.0 + k % 3000});
    }
    t->EnableControls();
    t->First();
    return t;
}

// A model over the table set on a shown grid, the grid laid out and its visible cells painted.
// The grid itself is made once, as a window's grid is before its data arrives.
void BM_FirstScreen(benchmark::State& state) {
    auto table = MakeTable(static_cast<int>(state.range(0)));
    TDataSource source(table.get());
    QTableView view;
    view.resize(1200, 800);
    QImage image(view.size(), QImage::Format_ARGB32);
    view.render(&image);
    for (auto _ : state) {
        TDataSetModel model;
        model.SetDataSource(&source);
        view.setModel(&model);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        view.setModel(nullptr);
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FirstScreen)->Arg(50)->Arg(50000)->Unit(benchmark::kMillisecond);

// The model's part of the first screen: attaching it to the table and reading the cells of one
// screen (40 rows).
void BM_ModelFirstScreen(benchmark::State& state) {
    auto table = MakeTable(static_cast<int>(state.range(0)));
    TDataSource source(table.get());
    for (auto _ : state) {
        TDataSetModel model;
        model.SetDataSource(&source);
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c)));
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ModelFirstScreen)->Arg(50000)->Unit(benchmark::kMillisecond);

// One posted edit, alternately moving the row in the index and changing it in place: with no
// model (second argument 0), with a model and no view (1: the model's own work), with a model
// shown in a grid (2: the view's work on top, Qt's own).
void BM_PostedEdit(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    auto table = MakeTable(rows);
    TDataSource source(table.get());
    QTableView view;
    view.resize(1200, 800);
    TDataSetModel model;
    if (state.range(1) != 0) model.SetDataSource(&source);
    if (state.range(1) == 2) {
        view.setModel(&model);
        QImage image(view.size(), QImage::Format_ARGB32);
        view.render(&image);
    }
    int n = 0;
    TField* code = table->FieldByName("Codice");
    TField* pieces = table->FieldByName("Pezzi");
    for (auto _ : state) {
        table->Edit();
        // Alternately a key change (the row moves) and a value change (it stays).
        if (n % 2 == 0)
            code->SetAsString("ART" + std::to_string(100000 + (n * 31) % rows) + "b");
        else
            pieces->SetAsInteger(n);
        table->Post();
        ++n;
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_PostedEdit)
    ->ArgsProduct({{10000, 50000, 200000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
