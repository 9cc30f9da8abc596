// The XML datapacket files of the hand-over to the report template editor: writing and reading
// back the customer and item registries at 10,000 rows each, filled in every stored field.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include "datastore/TableDesigns.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"
#include "reports/Xmldataset.h"

namespace {

// Builds the data set that both benchmarks work on. Each value comes from the row number alone, so
// two runs write the same records and their timings can be compared. The designed table may come
// back open or closed, hence the test before opening it.
std::unique_ptr<TvekMemTable> Filled(const char* tableName, int rows) {
    auto t = CreateDesignedTable(tableName);
    if (!t->Active()) t->Open();
    for (int r = 0; r < rows; ++r) {
        t->Append();
        for (int i = 0; i < t->FieldCount(); ++i) {
            TField* f = t->Fields()[i];
            // Calculated and auto-increment fields are not assigned here, so the loop touches only
            // fields that take a given value.
            if (f->IsCalculatedKind() || f->DataType() == ftAutoInc) continue;
            switch (f->DataType()) {
                case ftString:
                    // The byte E0 is an accented letter in Windows-1252, so the text conversion
                    // meets more than plain ASCII. The text is cut to the field's size in bytes:
                    // with size 8, row 12 stores "Valore 1".
                    f->SetAsString(("Valore " + std::to_string(r) + " citt\xE0")
                                       .substr(0, static_cast<std::size_t>(f->Size())));
                    break;
                case ftInteger:
                    f->SetAsInteger(r);
                    break;
                case ftBoolean:
                    f->SetAsBoolean(r % 2 == 0);
                    break;
                case ftFloat:
                    f->SetAsFloat(r * 1.25);
                    break;
                case ftDate:
                case ftDateTime:
                case ftTime:
                    // Day numbers run from 45000 to 45399 and then repeat, and the added quarter
                    // of a day is 06:00. Row 401 therefore gets 45001.25.
                    f->SetAsDateTime(45000 + r % 400 + 0.25);
                    break;
                default:
                    break;
            }
        }
        t->Post();
    }
    return t;
}

void Write(benchmark::State& state, const char* tableName) {
    auto t = Filled(tableName, 10000);
    QTemporaryDir dir;
    const std::string path = Cp1252::FromQString(dir.filePath("t.dst"));
    for (auto _ : state) {
        TXMLDataset x(t.get());
        x.SaveToFile(path);
    }
}

void Read(benchmark::State& state, const char* tableName) {
    auto t = Filled(tableName, 10000);
    QTemporaryDir dir;
    const std::string path = Cp1252::FromQString(dir.filePath("t.dst"));
    // The file is written once before the timed loop, so only loading is measured.
    TXMLDataset(t.get()).SaveToFile(path);
    for (auto _ : state) {
        // A new table for each pass keeps the fields and records of the previous load out of this
        // one. Its construction and destruction fall inside the measured time.
        TvekMemTable back;
        TXMLDataset x(&back);
        x.LoadFromFile(path);
        benchmark::DoNotOptimize(back.RecordCount());
    }
}

}  // namespace

// The row count in the label is only text. The real count is the 10000 passed to Filled in Write
// and Read, so the two must be changed together.
BENCHMARK_CAPTURE(Write, Clienti10000, "TabellaClienti")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Write, Articoli10000, "TabellaArticoli")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, Clienti10000, "TabellaClienti")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, Articoli10000, "TabellaArticoli")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
