/*
 * Times the memory table on the shared invoice lines and measures the memory a loaded one takes.
 * Rows are written and read through field pointers fetched once per table, and every read adds to
 * a sum so that the work can't be dropped. Searching, scanning and saving share one filled and
 * indexed table, built on first need and again when the row count has changed. Loading, freeing
 * and the plain file read each save that table first and then work from its file. The folder must
 * be set before any of these, and the memory figures rely on Linux's /proc and glibc's mallinfo2.
 */
#include "bench/table_engine/EngineBench.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "bench/table_engine/InvoiceLines.h"
#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/SysUtils.h"

namespace {

std::string g_folder;

// The name is simply joined on, so the folder must end with a slash. Every save goes to this one
// file and replaces the one before.
std::string TablePath() {
    return g_folder + "Righe.DAT";
}

// The order of the fields here is a contract: Fields picks them by position, so a field added or
// moved must be changed in both places.
std::unique_ptr<TvekMemTable> NewTable() {
    auto t = std::make_unique<TvekMemTable>();
    TFieldDefs& d = t->FieldDefs();
    d.Add("Codice", ftString, 30);
    d.Add("Descrizione", ftString, 60);
    d.Add("Quantita", ftFloat);
    d.Add("Prezzo", ftFloat);
    d.Add("Iva", ftInteger);
    d.Add("Omaggio", ftBoolean);
    d.Add("Data", ftDate);
    d.Add("Unita", ftString, 10);
    t->CreateTable();
    t->Open();
    return t;
}

// Holding the pointers spares a search by name for each value of each row. They read and write
// whatever row the table's cursor is on, and must not be used after the table is freed.
struct Fields {
    TField *codice, *descrizione, *quantita, *prezzo, *iva, *omaggio, *data, *unita;
    explicit Fields(TvekMemTable& t)
        : codice(t.Fields()[0]),
          descrizione(t.Fields()[1]),
          quantita(t.Fields()[2]),
          prezzo(t.Fields()[3]),
          iva(t.Fields()[4]),
          omaggio(t.Fields()[5]),
          data(t.Fields()[6]),
          unita(t.Fields()[7]) {}
};

// Runs while no index exists yet, so the append figure holds no index upkeep.
void Append(TvekMemTable& t) {
    const Fields f(t);
    for (const InvoiceLine& r : InvoiceLines()) {
        t.Append();
        f.codice->SetAsString(r.Codice);
        f.descrizione->SetAsString(r.Descrizione);
        f.quantita->SetAsFloat(r.Quantita);
        f.prezzo->SetAsFloat(r.Prezzo);
        f.iva->SetAsInteger(r.Iva);
        f.omaggio->SetAsBoolean(r.Omaggio);
        f.data->SetAsDateTime(r.Data);
        f.unita->SetAsString(r.Unita);
        t.Post();
    }
}

// Adding the index and making it the current one are timed together. Once it is current, FindKey
// searches by Codice and First/Next walk in Codice order.
void BuildIndex(TvekMemTable& t) {
    t.AddIndex("CodiceIdx", "Codice", 0);
    t.SetIndexName("CodiceIdx");
}

// Adds the lengths of the texts and the values of the other fields, the same sum as the other two
// sides, so all three do comparable reading.
double Touch(const Fields& f) {
    // Texts are read as the program's walks over many rows read them: without a copy.
    return static_cast<double>(f.codice->AsStringView().size() +
                               f.descrizione->AsStringView().size() +
                               f.unita->AsStringView().size()) +
           f.quantita->AsFloat() + f.prezzo->AsFloat() + f.iva->AsInteger() +
           (f.omaggio->AsBoolean() ? 1 : 0) + f.data->AsDateTime();
}

std::unique_ptr<TvekMemTable> g_filled;
int g_filledRows = 0;

TvekMemTable& FilledTable() {
    if (!g_filled || g_filledRows != Rows()) {
        // The old table goes before the new one is made, so two full tables never take up memory
        // together. References and field pointers from an earlier call end here.
        g_filled.reset();
        g_filled = NewTable();
        Append(*g_filled);
        BuildIndex(*g_filled);
        g_filledRows = Rows();
    }
    return *g_filled;
}

// Resident bytes of the process (from /proc/self/statm).
double ResidentBytes() {
    // The second number in the file is the resident pages; the first is read only to get to it. If
    // the file can't be opened or read, the result is 0.
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

TvekBinaryStreamFormat& Format() {
    static TvekBinaryStreamFormat format;
    return format;
}

}  // namespace

void SetEngineBenchFolder(const std::string& folder) {
    g_folder = folder;
}

void ReleaseEngineTables() {
    g_filled.reset();
    g_filledRows = 0;
}

EngineMemory MeasureEngineMemory() {
    EngineMemory m;
    // The fixed-size values come to 29 bytes a row: three doubles (24), an int (4) and 1 for the
    // boolean. The lengths of the three texts are added to that.
    for (const InvoiceLine& r : InvoiceLines())
        m.rawBytesPerRow += static_cast<double>(r.Codice.size() + r.Descrizione.size() +
                                                r.Unita.size() + sizeof r.Quantita +
                                                sizeof r.Prezzo + sizeof r.Iva + 1 + sizeof r.Data);
    m.rawBytesPerRow /= Rows();
    FilledTable().SaveToFileViaFormat(TablePath(), &Format());
    // The filled table must be gone before the starting figures are taken, or its memory would be
    // counted in them and the load's growth would be wrong.
    ReleaseEngineTables();
    const double before = ResidentBytes();
    const struct mallinfo2 heapBefore = mallinfo2();
    auto t = std::make_unique<TvekMemTable>();
    t->LoadFromFileViaFormat(TablePath(), &Format());
    const struct mallinfo2 heapAfter = mallinfo2();
    m.bytesPerRow = (ResidentBytes() - before) / Rows();
    // Small blocks are counted in uordblks and large ones, which glibc maps on their own, in
    // hblkhd; leaving out either would miss part of the table. Both count blocks in use, so memory
    // the allocator merely keeps doesn't enter.
    m.heapBytesPerRow = (static_cast<double>(heapAfter.uordblks + heapAfter.hblkhd) -
                         static_cast<double>(heapBefore.uordblks + heapBefore.hblkhd)) /
                        Rows();
    return m;
}

// Only the appending is timed. The table is freed by hand while the clock is stopped, since the
// end of the loop body would otherwise free it on the clock.
void EngineAppend(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto t = NewTable();
        state.ResumeTiming();
        Append(*t);
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
}

void EngineIndex(benchmark::State& state) {
    auto t = NewTable();
    Append(*t);
    for (auto _ : state) {
        BuildIndex(*t);
        // The index is taken away off the clock, so that the next pass can build it again under
        // the same name.
        state.PauseTiming();
        t->SetIndexName("");
        t->DeleteIndex("CodiceIdx");
        t->UpdateIndexes();
        state.ResumeTiming();
    }
}

void EngineSearch(benchmark::State& state) {
    TvekMemTable& t = FilledTable();
    const Fields f(t);
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& key : SearchKeys()) {
            // A hit moves the cursor to the row found, which is how the field pointers taken
            // before the loop come to read it.
            if (t.FindKey({Variant(key)})) sum += Touch(f);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void EngineScan(benchmark::State& state) {
    TvekMemTable& t = FilledTable();
    const Fields f(t);
    for (auto _ : state) {
        double sum = 0;
        // The walk follows the key index while the rows were added in shuffled order, so
        // neighbours in the scan were mostly not neighbours when appended.
        for (t.First(); !t.Eof(); t.Next()) sum += Touch(f);
        benchmark::DoNotOptimize(sum);
    }
}

void EngineSave(benchmark::State& state) {
    TvekMemTable& t = FilledTable();
    for (auto _ : state) t.SaveToFileViaFormat(TablePath(), &Format());
}

void EngineSaveToMemory(benchmark::State& state) {
    TvekMemTable& t = FilledTable();
    for (auto _ : state) {
        // A new stream on each pass means that its growth from nothing is part of the figure.
        TMemoryStream stream;
        t.SaveToStreamViaFormat(stream, &Format());
        benchmark::DoNotOptimize(stream.Size());
    }
}

void EngineLoad(benchmark::State& state) {
    FilledTable().SaveToFileViaFormat(TablePath(), &Format());
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<TvekMemTable>();
        state.ResumeTiming();
        t->LoadFromFileViaFormat(TablePath(), &Format());
        state.PauseTiming();
        // The check runs off the clock and catches a load that is fast because it lost rows.
        if (t->RecordCount() != Rows()) state.SkipWithError("rows lost");
        t.reset();
        state.ResumeTiming();
    }
}

void EngineFree(benchmark::State& state) {
    FilledTable().SaveToFileViaFormat(TablePath(), &Format());
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<TvekMemTable>();
        t->LoadFromFileViaFormat(TablePath(), &Format());
        // The clock runs for the destructor alone; making the table and loading it are paused.
        state.ResumeTiming();
        t.reset();
    }
}

void EngineReadFileBytes(benchmark::State& state) {
    FilledTable().SaveToFileViaFormat(TablePath(), &Format());
    // The plainest read there is: the file's size, one buffer, one read.
    for (auto _ : state) {
        const int fd = ::open(TablePath().c_str(), O_RDONLY);
        struct stat st {};
        ::fstat(fd, &st);
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            // One read may return fewer bytes than asked for, so the loop goes on from where it
            // stopped. Zero or an error ends it, or a file that had become shorter would keep it
            // running forever.
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(FileSize(TablePath()));
}
