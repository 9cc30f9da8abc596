// The print engine on a grid of 50,000 rows and 8 columns: loading the grid, laying it out
// for the printer, and each file form.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <filesystem>

#include "datastore/engine/MemTable.h"
#include "reports/PrintEngine.h"

namespace {

// With 8 columns this makes 400,000 cells.
constexpr int Rows = 50000;
constexpr int Columns = 8;

// The columns refer to fields owned by the table, so the two are kept in one object and must live
// equally long.
struct Grid {
    TvekMemTable table;
    std::vector<TPrintGridColumn> columns;
    Grid() {
        for (int c = 0; c < Columns; ++c)
            table.FieldDefs().Add("C" + std::to_string(c), ftString, 20);
        // The field definitions have to be complete before the table is created from them, and the
        // table open before rows are appended.
        table.CreateTable();
        table.Open();
        for (int r = 0; r < Rows; ++r) {
            table.Append();
            for (int c = 0; c < Columns; ++c)
                table.Fields()[c]->SetAsString("Cella " + std::to_string(r) + "," + std::to_string(c));
            table.Post();
        }
        for (int c = 0; c < Columns; ++c)
            columns.push_back({table.Fields()[c], "Colonna " + std::to_string(c),
                               c % 2 ? TAlignment::taRightJustify : TAlignment::taLeftJustify, 90,
                               300});
    }
};

// Built on the first call and then shared by the benchmarks, which print from it without changing
// its rows.
Grid& TheGrid() {
    static Grid grid;
    return grid;
}

void BM_Load(benchmark::State& state) {
    for (auto _ : state) {
        // The engine is new in each pass, so the items of earlier passes don't pile up in it.
        TPrintEngine e;
        e.PrintDBGrid(TheGrid().table, TheGrid().columns, "Griglia");
        benchmark::DoNotOptimize(e.Items().size());
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Printer(benchmark::State& state) {
    TPrintEngine e;
    e.PrintHeader("Griglia");
    // The grid is loaded before the loop, so only the layout into pages is timed.
    e.PrintDBGrid(TheGrid().table, TheGrid().columns, "Griglia");
    for (auto _ : state) benchmark::DoNotOptimize(e.OutputToPages().PageCount());
}
BENCHMARK(BM_Printer)->Unit(benchmark::kMillisecond);

void BM_File(benchmark::State& state) {
    TPrintEngine e;
    e.PrintHeader("Griglia");
    e.PrintDBGrid(TheGrid().table, TheGrid().columns, "Griglia");
    e.OutputFileName = (std::filesystem::temp_directory_path() / "zv_bench_print").string();
    // The benchmark's argument is the index here: 0 text, 1 CSV, 2 HTML, 3 RTF. The range
    // registered below must stay within this array.
    void (TPrintEngine::*forms[])() = {&TPrintEngine::OutputToText, &TPrintEngine::OutputToCsv,
                                       &TPrintEngine::OutputToHtml, &TPrintEngine::OutputToRtf};
    for (auto _ : state) (e.*forms[state.range(0)])();
    std::filesystem::remove(e.OutputFileName);
}
BENCHMARK(BM_File)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

// Text metrics need the GUI application (offscreen is enough).
int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is built, so the variable has to
    // be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
