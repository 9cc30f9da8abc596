// The table engine against SQLite in memory and against a plain vector of structs (the floor)
// on an invoice-line table: appending, building the key index, key searches, a full ordered
// scan, saving and loading a file. All three run in the same process on the same rows; the
// closing table prints each figure and the ratios engine/SQLite and engine/floor, a table
// file's load against reading its bytes from disk, and the memory a loaded table takes per row
// against the bytes of its values and against the floor's rows. --rows=100000,1000000 (the
// default) runs each size in turn.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "bench/table_engine/EngineBench.h"
#include "bench/table_engine/InvoiceLines.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"

namespace {

// The folder is created on the first call and the same path returned from then on. It ends with a
// slash because callers just add a file name, and it holds the process number so that two runs
// don't share files.
std::string BenchFolder() {
    static const std::string folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("zv_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

// ---------------------------------------------------------------------------------------------
// Floor: a vector of structs, an index as a sorted vector of row numbers.

struct Floor {
    // Rows stay in insertion order and are never moved by the index, which holds their positions
    // sorted by Codice. Positions, unlike pointers, remain right when the vector grows.
    std::vector<InvoiceLine> rows;
    std::vector<int> index;

    void Append() {
        // No space is reserved, so the vector's regrowth is part of the floor's append figure.
        for (const InvoiceLine& r : InvoiceLines()) rows.push_back(r);
    }
    void BuildIndex() {
        index.resize(rows.size());
        // The numbers are laid out afresh on each call. Without this a repeated build would sort
        // an index already in order, and the benchmark would time a different job from the second
        // pass on.
        for (std::size_t i = 0; i < rows.size(); ++i) index[i] = static_cast<int>(i);
        std::sort(index.begin(), index.end(),
                  [this](int a, int b) { return rows[a].Codice < rows[b].Codice; });
    }
    // A binary search that needs BuildIndex to have run after the last change of the rows.
    // lower_bound gives the first key not less than the one asked for, so equality has to be
    // checked; a missing key gives null.
    const InvoiceLine* Find(const std::string& key) const {
        auto it =
            std::lower_bound(index.begin(), index.end(), key,
                             [this](int a, const std::string& k) { return rows[a].Codice < k; });
        return it != index.end() && rows[*it].Codice == key ? &rows[*it] : nullptr;
    }
    // Each text is written as a 4-byte length and its characters, the other fields as their bytes
    // in memory. There is no header or row count, and the byte order is the machine's own, which
    // is enough for a file read back by the same process.
    std::string Serialise() const {
        std::string out;
        // The lengths and fixed fields take 41 bytes (three times 4, then 8 + 8 + 4 + 1 + 8). The
        // three texts add at most 55 for these rows, so 120 a row avoids any regrowth.
        out.reserve(rows.size() * 120);
        auto putString = [&out](const std::string& s) {
            const auto n = static_cast<std::uint32_t>(s.size());
            out.append(reinterpret_cast<const char*>(&n), 4);
            out += s;
        };
        auto putPod = [&out](const auto& v) {
            out.append(reinterpret_cast<const char*>(&v), sizeof v);
        };
        for (const InvoiceLine& r : rows) {
            putString(r.Codice);
            putString(r.Descrizione);
            putPod(r.Quantita);
            putPod(r.Prezzo);
            putPod(r.Iva);
            putPod(r.Omaggio);
            putPod(r.Data);
            putString(r.Unita);
        }
        return out;
    }
    // The fields must be read in exactly the order Serialise writes them, since nothing in the
    // bytes marks where one ends. The input must be its complete output: lengths are taken as they
    // come, and the loop stops when the position reaches the end.
    void Parse(const std::string& bytes) {
        rows.clear();
        std::size_t p = 0;
        auto getString = [&](std::string& s) {
            std::uint32_t n;
            // Copied rather than read through a pointer, because after texts of varying length a
            // number may start at any address.
            std::memcpy(&n, bytes.data() + p, 4);
            s.assign(bytes, p + 4, n);
            p += 4 + n;
        };
        auto getPod = [&](auto& v) {
            std::memcpy(&v, bytes.data() + p, sizeof v);
            p += sizeof v;
        };
        while (p < bytes.size()) {
            InvoiceLine& r = rows.emplace_back();
            getString(r.Codice);
            getString(r.Descrizione);
            getPod(r.Quantita);
            getPod(r.Prezzo);
            getPod(r.Iva);
            getPod(r.Omaggio);
            getPod(r.Data);
            getString(r.Unita);
        }
    }
};

// Gives the same sum as the engine's and SQLite's readings of a row; a field added to one must be
// added to all three.
double Touch(const InvoiceLine& r) {
    return static_cast<double>(r.Codice.size() + r.Descrizione.size() + r.Unita.size()) +
           r.Quantita + r.Prezzo + r.Iva + (r.Omaggio ? 1 : 0) + r.Data;
}

std::unique_ptr<Floor> g_floor;

// Built once and then kept whatever the row count, so the owner must reset it before a run of
// another size.
Floor& FilledFloor() {
    if (!g_floor) {
        g_floor = std::make_unique<Floor>();
        g_floor->Append();
        g_floor->BuildIndex();
    }
    return *g_floor;
}

// Heap per row the floor's rows take once loaded from its file (the vector cut to its rows).
double FloorHeapBytesPerRow() {
    WriteFileAtomically(BenchFolder() + "floor.bin", FilledFloor().Serialise());
    // The bytes are read, and the kept floor freed, before the first heap figure is taken, so
    // neither counts as memory of the loaded rows.
    const std::string bytes = ReadFileBytes(BenchFolder() + "floor.bin");
    g_floor.reset();
    const struct mallinfo2 before = mallinfo2();
    auto f = std::make_unique<Floor>();
    f->Parse(bytes);
    // Growing row by row leaves spare capacity, which depends on where the last doubling fell and
    // would blur the figure per row.
    f->rows.shrink_to_fit();
    const struct mallinfo2 after = mallinfo2();
    const double perRow = (static_cast<double>(after.uordblks + after.hblkhd) -
                           static_cast<double>(before.uordblks + before.hblkhd)) /
                          static_cast<double>(f->rows.size());
    return perRow;
}

void Floor_Append(benchmark::State& state) {
    for (auto _ : state) {
        Floor f;
        f.Append();
        benchmark::DoNotOptimize(f.rows.data());
        state.PauseTiming();
        // Assigning an empty Floor frees the rows while the clock is stopped; the destructor at
        // the end of the pass then has almost nothing left to do.
        f = Floor();
        state.ResumeTiming();
    }
}

void Floor_Index(benchmark::State& state) {
    Floor f;
    f.Append();
    for (auto _ : state) {
        f.BuildIndex();
        benchmark::DoNotOptimize(f.index.data());
    }
}

void Floor_Search(benchmark::State& state) {
    const Floor& f = FilledFloor();
    for (auto _ : state) {
        double sum = 0;
        // The result is used without a null check, which holds only because SearchKeys draws its
        // keys from the rows that fill this floor.
        for (const std::string& key : SearchKeys()) sum += Touch(*f.Find(key));
        benchmark::DoNotOptimize(sum);
    }
}

void Floor_Scan(benchmark::State& state) {
    const Floor& f = FilledFloor();
    for (auto _ : state) {
        double sum = 0;
        // Goes through the index, not straight along the vector, so that the floor too visits the
        // rows in key order.
        for (int i : f.index) sum += Touch(f.rows[i]);
        benchmark::DoNotOptimize(sum);
    }
}

void Floor_Save(benchmark::State& state) {
    const Floor& f = FilledFloor();
    // The figure covers making the bytes as well as writing them, like the engine's save.
    for (auto _ : state) WriteFileAtomically(BenchFolder() + "floor.bin", f.Serialise());
}

void Floor_Load(benchmark::State& state) {
    WriteFileAtomically(BenchFolder() + "floor.bin", FilledFloor().Serialise());
    for (auto _ : state) {
        Floor f;
        // Reading the file and parsing it are both timed, and so is freeing the rows at the end of
        // each pass.
        f.Parse(ReadFileBytes(BenchFolder() + "floor.bin"));
        benchmark::DoNotOptimize(f.rows.data());
    }
}

// ---------------------------------------------------------------------------------------------
// SQLite in memory.

struct Sqlite {
    sqlite3* db = nullptr;

    // Without a path each object gets a database of its own in memory, which is gone when the
    // connection closes. With a path it opens a file, as the load benchmark does.
    explicit Sqlite(const std::string& path = ":memory:") {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite open");
    }
    ~Sqlite() { sqlite3_close(db); }
    void Exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
    }
    // The caller must finalize the statement before the Sqlite object goes: sqlite3_close refuses
    // to close a connection that still has one open.
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        return stmt;
    }
    void Create() {
        Exec(
            "CREATE TABLE Righe(Codice TEXT, Descrizione TEXT, Quantita REAL, Prezzo REAL, "
            "Iva INTEGER, Omaggio INTEGER, Data REAL, Unita TEXT)");
    }
    void Append() {
        // One transaction holds all the inserts. Otherwise SQLite would open and commit one for
        // each row, and the figure would mostly show that.
        Exec("BEGIN");
        sqlite3_stmt* insert = Prepare("INSERT INTO Righe VALUES(?,?,?,?,?,?,?,?)");
        for (const InvoiceLine& r : InvoiceLines()) {
            // SQLITE_STATIC tells SQLite not to copy the text. That holds here because the strings
            // live in the shared rows, which outlast the step.
            sqlite3_bind_text(insert, 1, r.Codice.data(), static_cast<int>(r.Codice.size()),
                              SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, r.Descrizione.data(),
                              static_cast<int>(r.Descrizione.size()), SQLITE_STATIC);
            sqlite3_bind_double(insert, 3, r.Quantita);
            sqlite3_bind_double(insert, 4, r.Prezzo);
            sqlite3_bind_int(insert, 5, r.Iva);
            sqlite3_bind_int(insert, 6, r.Omaggio ? 1 : 0);
            sqlite3_bind_double(insert, 7, r.Data);
            sqlite3_bind_text(insert, 8, r.Unita.data(), static_cast<int>(r.Unita.size()),
                              SQLITE_STATIC);
            sqlite3_step(insert);
            // A statement that has been stepped must be reset before new values can be bound, so
            // one prepared insert serves every row.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec("COMMIT");
    }
};

// Columns are counted from 0 here, while the insert's parameters count from 1. Columns 0, 1 and 7
// are the texts, of which only the length is taken; 2, 3 and 6 are the reals, 4 and 5 the
// integers. The statement must be standing on a row.
double TouchRow(sqlite3_stmt* stmt) {
    double sum = 0;
    for (int c : {0, 1, 7}) sum += sqlite3_column_bytes(stmt, c);
    for (int c : {2, 3, 6}) sum += sqlite3_column_double(stmt, c);
    for (int c : {4, 5}) sum += sqlite3_column_int(stmt, c);
    return sum;
}

std::unique_ptr<Sqlite> g_sqlite;

// The index is created after the rows are in, the same order as on the other two sides. Like the
// floor, this database doesn't notice a new row count and has to be reset between sizes.
Sqlite& FilledSqlite() {
    if (!g_sqlite) {
        g_sqlite = std::make_unique<Sqlite>();
        g_sqlite->Create();
        g_sqlite->Append();
        g_sqlite->Exec("CREATE INDEX RigheCodice ON Righe(Codice)");
    }
    return *g_sqlite;
}

void Sqlite_Append(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Sqlite>();
        s->Create();
        state.ResumeTiming();
        s->Append();
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

void Sqlite_Index(benchmark::State& state) {
    Sqlite s;
    s.Create();
    s.Append();
    for (auto _ : state) {
        s.Exec("CREATE INDEX RigheCodice ON Righe(Codice)");
        state.PauseTiming();
        // Dropped off the clock, since creating an index under a name already taken would fail on
        // the next pass.
        s.Exec("DROP INDEX RigheCodice");
        state.ResumeTiming();
    }
}

void Sqlite_Search(benchmark::State& state) {
    Sqlite& s = FilledSqlite();
    // Prepared once outside the timing, so the figure is for the searches and not for parsing SQL.
    // The condition on Codice can be answered from the index RigheCodice.
    sqlite3_stmt* select = s.Prepare("SELECT * FROM Righe WHERE Codice = ?");
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& key : SearchKeys()) {
            sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            if (sqlite3_step(select) == SQLITE_ROW) sum += TouchRow(select);
            sqlite3_reset(select);
        }
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(select);
}

void Sqlite_Scan(benchmark::State& state) {
    Sqlite& s = FilledSqlite();
    // The index on Codice already has the rows in this order, so SQLite can walk it instead of
    // sorting on every pass.
    sqlite3_stmt* select = s.Prepare("SELECT * FROM Righe ORDER BY Codice");
    for (auto _ : state) {
        double sum = 0;
        while (sqlite3_step(select) == SQLITE_ROW) sum += TouchRow(select);
        // Rewinds the statement, so the next pass starts again from the first row.
        sqlite3_reset(select);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(select);
}

void Sqlite_Save(benchmark::State& state) {
    Sqlite& s = FilledSqlite();
    const std::string path = BenchFolder() + "sqlite.db";
    for (auto _ : state) {
        state.PauseTiming();
        // VACUUM INTO refuses a target file that already has content, so the file of the pass
        // before must go first.
        std::filesystem::remove(path);
        state.ResumeTiming();
        s.Exec(("VACUUM INTO '" + path + "'").c_str());
    }
}

void Sqlite_Load(benchmark::State& state) {
    const std::string path = BenchFolder() + "sqlite.db";
    std::filesystem::remove(path);
    FilledSqlite().Exec(("VACUUM INTO '" + path + "'").c_str());
    for (auto _ : state) {
        Sqlite memory;
        Sqlite file(path);
        // The first database is the target and the second the source. A step of -1 copies all
        // pages in one go, the index included, so nothing is rebuilt after the load. Opening and
        // closing both connections is timed too.
        sqlite3_backup* backup = sqlite3_backup_init(memory.db, "main", file.db, "main");
        sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
    }
}

// ---------------------------------------------------------------------------------------------
// Collecting the figures for the closing table.

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the time of each plain run and then passes everything on, so the usual console output
    // still appears. Runs with an error and aggregates are not kept.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // "Engine/Append/min_time:0.500" is filed as "Engine/Append"; times are in ms.
                std::string name = run.benchmark_name();
                const auto cut = name.find("/min_time");
                if (cut != std::string::npos) name.resize(cut);
                millis_[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // A benchmark that was filtered out or failed gives 0, which the summary's divisions check
    // for.
    double Get(const std::string& name) const {
        auto it = millis_.find(name);
        return it == millis_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> millis_;
};

// A ratio under 1 means that the engine was faster: 30 ms against 60 ms prints 0.50. Where the
// other side has no figure the ratio prints as 0 instead of dividing by it.
void PrintSummary(const CollectingReporter& r) {
    std::printf("\n%-8s %12s %12s %12s %14s %14s\n", "", "engine ms", "sqlite ms", "floor ms",
                "engine/sqlite", "engine/floor");
    for (const char* op : {"Append", "Index", "Search", "Scan", "Save", "Load"}) {
        const double e = r.Get(std::string("Engine/") + op);
        const double s = r.Get(std::string("SQLite/") + op);
        const double f = r.Get(std::string("Floor/") + op);
        std::printf("%-8s %12.2f %12.2f %12.2f %14.2f %14.2f\n", op, e, s, f, s > 0 ? e / s : 0,
                    f > 0 ? e / f : 0);
    }
    // The writing share is not measured by itself but is the difference of two benchmarks: a save
    // of 50 ms with 20 ms in memory leaves 30 ms.
    const double save = r.Get("Engine/Save");
    const double inMemory = r.Get("Engine/SaveToMemory");
    std::printf(
        "\nSaving the table file: %.2f ms, of which making its bytes %.2f ms and writing, "
        "syncing the file and its folder %.2f ms\n",
        save, inMemory, save - inMemory);
    const double load = r.Get("Engine/Load");
    const double raw = r.Get("Disk/ReadTableFile");
    std::printf("\nLoading the table file: %.2f ms; reading its bytes: %.2f ms; ratio %.2f\n", load,
                raw, raw > 0 ? load / raw : 0);
    std::printf("Closing and freeing the loaded table: %.2f ms\n", r.Get("Engine/Free"));
}

// Takes the --rows options out of the arguments and closes the gaps, lowering argc, so that the
// benchmark library sees only its own options. Several --rows options add up, and a part that
// isn't a number makes std::stoi throw.
std::vector<int> RowCounts(int& argc, char** argv) {
    std::vector<int> counts;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--rows=", 0) == 0) {
            // Seven characters make up "--rows=". With "--rows=100000,1000000" the first number
            // runs from 7 to the comma at 13, the second from 14 to the end at 21; p then becomes
            // 22 and the loop stops.
            std::size_t p = 7;
            while (p < arg.size()) {
                std::size_t comma = arg.find(',', p);
                if (comma == std::string::npos) comma = arg.size();
                counts.push_back(std::stoi(arg.substr(p, comma - p)));
                p = comma + 1;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (counts.empty()) counts = {100000, 1000000};
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<int> counts = RowCounts(argc, argv);
    benchmark::Initialize(&argc, argv);
    SetEngineBenchFolder(BenchFolder());
    for (int rows : counts) {
        // Must come before anything asks for rows, keys or filled tables, as they are built for
        // the count in force at that moment.
        SetRows(rows);
        std::printf("\n==== %d rows\n", rows);
        // Memory first, while the heap holds nothing else of this size.
        const EngineMemory memory = MeasureEngineMemory();
        const double floorHeap = FloorHeapBytesPerRow();
        auto add = [](const char* name, void (*fn)(benchmark::State&)) {
            // Setting a minimum time also appends "/min_time:0.500" to the benchmark's name, the
            // part that the reporter cuts off before filing the figure.
            benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->MinTime(0.5);
        };
        // The names are looked up again as text in PrintSummary, so a renamed benchmark would show
        // there as 0.
        add("Engine/Append", EngineAppend);
        add("SQLite/Append", Sqlite_Append);
        add("Floor/Append", Floor_Append);
        add("Engine/Index", EngineIndex);
        add("SQLite/Index", Sqlite_Index);
        add("Floor/Index", Floor_Index);
        add("Engine/Search", EngineSearch);
        add("SQLite/Search", Sqlite_Search);
        add("Floor/Search", Floor_Search);
        add("Engine/Scan", EngineScan);
        add("SQLite/Scan", Sqlite_Scan);
        add("Floor/Scan", Floor_Scan);
        add("Engine/Save", EngineSave);
        add("SQLite/Save", Sqlite_Save);
        add("Floor/Save", Floor_Save);
        add("Engine/SaveToMemory", EngineSaveToMemory);
        add("Engine/Load", EngineLoad);
        add("SQLite/Load", Sqlite_Load);
        add("Floor/Load", Floor_Load);
        add("Disk/ReadTableFile", EngineReadFileBytes);
        add("Engine/Free", EngineFree);
        // A new reporter for each size keeps the figures of one size out of the other's summary.
        CollectingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        std::printf("\n%d rows", rows);
        PrintSummary(reporter);
        std::printf(
            "Memory per row after a load: %.0f bytes resident, %.0f bytes of heap; "
            "field values %.0f bytes (%.2fx); the floor's rows %.0f bytes of heap (%.2fx)\n",
            memory.bytesPerRow, memory.heapBytesPerRow, memory.rawBytesPerRow,
            memory.rawBytesPerRow > 0 ? memory.heapBytesPerRow / memory.rawBytesPerRow : 0,
            floorHeap, floorHeap > 0 ? memory.heapBytesPerRow / floorHeap : 0);
        // Registrations last for the whole process; left in place, they would make the next size
        // run each benchmark twice.
        benchmark::ClearRegisteredBenchmarks();
        ReleaseEngineTables();
        // The floor and the SQLite database are rebuilt only when absent, so without these resets
        // the next size would be measured on the old rows.
        g_floor.reset();
        g_sqlite.reset();
    }
    benchmark::Shutdown();
    // Done last, when no database or table file in the folder is needed any more.
    std::filesystem::remove_all(BenchFolder());
    return 0;
}
