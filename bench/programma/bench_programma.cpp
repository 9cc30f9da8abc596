// The program's speed where a user waits for it:
// - the start of the real program (its own process, optimised build) up to a usable main window
//   on a company of 10,000 customers, 5,000 items and a year of 50,000 indexed documents;
// - saving a 100-line document (totals, index row, document file, stock, agent movement);
// - opening a saved 100-line document into the preview (loaded, prepared, the page drawn);
// - the archive window over a year of 50,000 documents (built, shown, its grid drawn).
// The data is made by the program's own code: the first start through the scripted user, the
// tables through the data module's designs and formats. Runs headless.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/CaricaFattura.h"
#include "archive/ElencoFiltrato.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/TableDesigns.h"
#include "datastore/engine/BinaryFormat.h"
#include "documents/CalcolaImporti.h"
#include "documents/CollegamentoDati.h"
#include "documents/GiornaleModifiche.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/report/ReportPreview.h"

namespace {

namespace fs = std::filesystem;

// The first three sizes shape the files of ScriviDatiGrandi; kRighe is the length of the document
// made by Componi. kDocumenti is also the argument that asks for a full year in the save
// benchmark.
constexpr int kClienti = 10000;
constexpr int kArticoli = 5000;
constexpr int kDocumenti = 50000;
constexpr int kRighe = 100;

// The process number keeps two runs at the same time out of each other's folder. What a dead
// process with the same number left behind is removed first, so the folder starts empty. The path
// returned ends in a slash.
std::string Temporanea(const char* nome) {
    const fs::path p =
        fs::temp_directory_path() /
        (std::string(nome) + "-" + std::to_string(QCoreApplication::applicationPid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string() + "/";
}

// The process's processor time (user and system), in milliseconds.
double CpuMs() {
    // RUSAGE_SELF counts all threads of this process but not its children. Seconds and
    // microseconds are both brought to milliseconds: 1 s and 250,000 µs give 1,250.
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
           (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

int AnnoCorrente() {
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(Date(), anno, mese, giorno);
    return anno;
}

void Salva(TvekMemTable& t, const std::string& percorso) {
    // The folder is made first, as the data folders don't exist yet when the first table is saved.
    ForceDirectories(ExtractFilePath(percorso));
    TvekBinaryStreamFormat formato;
    t.SaveToFileViaFormat(percorso, &formato);
}

// The registries and a year's index of a large company, written over its data folder.
void ScriviDatiGrandi(const std::string& dati, const std::string& azienda) {
    auto clienti = CreateDesignedTable("TabellaClienti");
    if (!clienti->Active()) clienti->Open();
    // Notifications are held off while the rows go in. They aren't turned on again, because the
    // table is dropped when this function returns.
    clienti->DisableControls();
    for (int i = 0; i < kClienti; ++i) {
        clienti->Append();
        clienti->FieldByName("Denominazione")->SetAsString("Cliente " + std::to_string(i + 1));
        clienti->FieldByName("Indirizzo")->SetAsString("Via Roma " + std::to_string(i % 300));
        clienti->FieldByName("Citta")->SetAsString("Milano");
        clienti->FieldByName("Provincia")->SetAsString("MI");
        clienti->Post();
    }
    Salva(*clienti, dati + "Clienti.DAT");
    auto articoli = CreateDesignedTable("TabellaArticoli");
    if (!articoli->Active()) articoli->Open();
    articoli->DisableControls();
    for (int i = 0; i < kArticoli; ++i) {
        articoli->Append();
        articoli->FieldByName("Listino")->SetAsString("Standard");
        articoli->FieldByName("Nome")->SetAsString("ART" + std::to_string(i + 1));
        articoli->FieldByName("Descrizione")->SetAsString("Articolo " + std::to_string(i + 1));
        articoli->FieldByName("Prezzo")->SetAsFloat(1 + i % 97);
        articoli->FieldByName("CodiceIva")->SetAsString("22");
        articoli->FieldByName("IVA")->SetAsFloat(22);
        articoli->Post();
    }
    Salva(*articoli, dati + "Articoli.DAT");
    auto indice = CreateDesignedTable("TabellaFatture");
    if (!indice->Active()) indice->Open();
    indice->DisableControls();
    // The index is dated in the current year, the same one the benchmarks load through
    // AnnoCorrente.
    const TDateTime inizio = EncodeDate(AnnoCorrente(), 1, 1);
    for (int i = 0; i < kDocumenti; ++i) {
        indice->Append();
        indice->FieldByName("Fattura")->SetAsInteger(i + 1);
        // The division is between integers, so the result is a whole number of days from 0 to 299,
        // with about 167 documents on each day. The largest product, 49,999 × 300, still fits an
        // int. The dates rise with the numbers and end in late October, before the 30 November
        // that the save benchmarks use.
        indice->FieldByName("Data")->SetAsDateTime(inizio + i * 300 / kDocumenti);
        // 7919 has no factor in common with 10,000, so each run of 10,000 documents names every
        // customer once, in scattered order: i = 1 gives Cliente 7920. Over 50,000 documents each
        // customer gets five.
        indice->FieldByName("Denominazione")
            ->SetAsString("Cliente " + std::to_string((i * 7919) % kClienti + 1));
        indice->FieldByName("Tipologia")->SetAsString("FT");
        // Dividing by 3.0 gives most rows an amount with a long fraction: i = 1 gives 37 / 3, or
        // 12.333. The amounts stay below 3,334.
        indice->FieldByName("ImportoComplessivo")->SetAsFloat((i * 37) % 10000 / 3.0);
        indice->FieldByName("ImportoPagare")->SetAsFloat((i * 37) % 10000 / 3.0);
        indice->FieldByName("Pagato")->SetAsBoolean(i % 3 == 0);
        indice->Post();
    }
    // The file name joins the document type and the year, so it has to agree with the type set by
    // ImpostaTipologia and the year passed to CaricaElencoDocumenti.
    Salva(*indice, dati + azienda + "/FT" + std::to_string(AnnoCorrente()) + ".DAT");
}

// --- the real program

class ProgrammaReale {
public:
    // The run folder becomes XDG_RUNTIME_DIR, which must be open to its owner alone; Qt complains
    // about wider permissions.
    ProgrammaReale() : radice_(Temporanea("bench_avvio")) {
        ForceDirectories(radice_ + "run");
        fs::permissions(radice_ + "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    ~ProgrammaReale() { fs::remove_all(radice_); }
    // Starts the program with the script; the time until `segno` is in its log, -1 when it
    // never came. The program is then left to end as the script says.
    double Esegui(const std::string& copione, const std::string& segno) {
        WriteFileAtomically(radice_ + "copione", copione);
        // Without this the poll below would find the marker of the previous start at once and
        // report a time near zero.
        DeleteFile(radice_ + "log");
        QProcess p;
        // The program inherits the environment, but its data, settings and runtime folders are
        // moved under radice_, away from the user's own. They stay there between calls on the same
        // object, which is how a later start finds the company made by the first.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", Q(radice_ + "utente"));
        env.insert("XDG_CONFIG_HOME", Q(radice_ + "config"));
        env.insert("XDG_RUNTIME_DIR", Q(radice_ + "run"));
        env.insert("ZV_COMMON_APPDATA", Q(radice_ + "comune"));
        env.insert("ZV_TEST_RISPONDITORE", Q(radice_ + "log"));
        env.insert("ZV_TEST_COPIONE", Q(radice_ + "copione"));
        env.insert("ZV_TEST_CHIUDI", "1");
        p.setProcessEnvironment(env);
        // The clock starts before the process is launched, so creating the process and loading its
        // libraries are part of the time.
        QElapsedTimer t;
        t.start();
        p.start(Q(ZV_PROGRAM), {});
        double secondi = -1;
        // The log is read whole every half millisecond or so, which sets how fine the result can
        // be. After a minute without the marker the wait is given up and the result stays -1.
        while (t.elapsed() < 60000) {
            if (FileExists(radice_ + "log") &&
                ReadFileBytes(radice_ + "log").find(segno) != std::string::npos) {
                secondi = t.nsecsElapsed() / 1e9;
                break;
            }
            // A program that ended without writing the marker will never write it, so there is no
            // reason to wait out the minute.
            if (p.state() == QProcess::NotRunning) break;
            QThread::usleep(500);
        }
        // The time is already taken, so closing down isn't counted. The next start must not
        // overlap this one in the same folders, so a program that doesn't end within a minute is
        // killed and waited for.
        if (!p.waitForFinished(60000)) p.kill(), p.waitForFinished();
        return secondi;
    }
    // The shared folder the program makes for itself under the XDG_DATA_HOME set in Esegui. It
    // exists only after a first start.
    std::string Condivisa() const { return radice_ + "utente/ZelvanoVantix3/Shared/"; }
    std::string Log() const { return ReadFileBytes(radice_ + "log"); }

private:
    std::string radice_;
};

void BM_AvvioConDatiGrandi(benchmark::State& state) {
    // One object serves the first start and the timed ones, so they all work on the same
    // installation.
    ProgrammaReale programma;
    // The first start makes the installation and the company, through the companies registry.
    if (programma.Esegui("<6\n<6\n<1\n<6\n[FormDatiDitta]\nEditS_DenominazioneBreve=ALFA\n"
                         "!BtnAggiungi\n<7\n[FormAnteprimaFattura]\n?LblAzienda\n<6\n",
                         "controllo|LblAzienda|ALFA") < 0) {
        state.SkipWithError(("first start failed: " + programma.Log()).c_str());
        return;
    }
    // This has to follow the first start, which creates the company ALFA and its folders; the
    // large files then take the place of the ones it left.
    ScriviDatiGrandi(programma.Condivisa() + "Data/", "ALFA");
    // Usable: the deferred start-up has run and the window takes the script's first step.
    const std::string avvio = "<7\n[FormAnteprimaFattura]\n?LblAzienda\n<6\n";
    for (auto _ : state) {
        const double secondi = programma.Esegui(avvio, "controllo|LblAzienda|ALFA");
        if (secondi < 0) {
            state.SkipWithError(("start failed: " + programma.Log()).c_str());
            return;
        }
        // Only the time up to the marker is handed over. With UseManualTime it replaces the loop's
        // own clock, which would also count the program's closing.
        state.SetIterationTime(secondi);
    }
}
BENCHMARK(BM_AvvioConDatiGrandi)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// --- inside the program: a company opened with the data modules, the archive and the window

class Ambiente {
public:
    // The settings, language and company files are written first, then the data modules are built,
    // and the archive comes last. Each step reads what the earlier ones left, so the order
    // matters.
    Ambiente() : radice_(Temporanea("bench_programma")) {
        FormatSettings = TFormatSettings::Italian();
        setenv("XDG_DATA_HOME", (radice_ + "xdg").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (radice_ + "config").c_str(), 1);
        // These folders hold for the whole process, so two of these objects must not be alive
        // together. The destructor sets them back to empty.
        SetAppDir(radice_ + "app/");
        SetCommonAppDataDir(radice_ + "common/");
        WriteFileAtomically(radice_ + "app/Config/Settings.tpl",
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Config/Settings.tpl"));
        // The ini file sends the program to the shared folder inside the temporary one; Condivisa
        // must give the same path here and wherever data is written.
        WriteFileAtomically(radice_ + "app/Config/Brumelta/ZelvanoVantix3.ini",
                            "[Avvio]\r\nSharedDir=" + Condivisa() + "\r\n");
        WriteFileAtomically(radice_ + "app/Langs/Italiano.lng",
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
        auto ditte = CreateDesignedTable("TabellaDitta");
        if (!ditte->Active()) ditte->Open();
        ditte->Append();
        ditte->FieldByName("DenominazioneBreve")->SetAsString("ALFA");
        ditte->FieldByName("Denominazione")->SetAsString("Alfa S.r.l.");
        ditte->FieldByName("Ordine")->SetAsInteger(1);
        ditte->Post();
        // Saved before the data modules are made, because the Locate below looks for this company
        // in the module's own table.
        Salva(*ditte, Condivisa() + "Data/Ditta.DAT");
        InstallaFormatiDistribuiti(ZV_PROGRAM_DIR, Condivisa());
        // The company's own template folder, so that opening it asks nothing.
        WriteFileAtomically(Condivisa() + "ALFA/Report/ZZ.Aziendale.frf", "");
        vantix = std::make_unique<TDcVantix>();
        dc = std::make_unique<TDC>(*vantix, TOpzioniDC{});
        // CaricaTabelleAzienda takes no argument, so the company is chosen by placing the table on
        // its row first.
        dc->TabellaDitta.Locate("DenominazioneBreve", Variant(std::string("ALFA")), 0);
        dc->CaricaTabelleAzienda();
        // TCalcolaImporti is reached through Istanza and is given no data module, so the module
        // has to be linked before the first save.
        CollegaModuloDati(*dc);
        archivio = std::make_unique<TArchivioDocumenti>(*dc);
        RegistraArchivio(archivio.get());
        // The rate has the code 22 that every line from Componi carries.
        TvekMemTable& iva = dc->TabellaAliquoteIva;
        if (!iva.Active()) iva.Open();
        iva.Append();
        iva.FieldByName("CodiceIva")->SetAsString("22");
        iva.FieldByName("IVA")->SetAsFloat(22);
        iva.FieldByName("DicituraIva")->SetAsString("Iva 22%");
        iva.Post();
    }
    ~Ambiente() {
        // Users go before what they use: the window, then the archive, then the data module, then
        // the module it was built on. The registered archive and the table of types are cleared
        // before their owners are destroyed, so no global pointer is left to a dead object. The
        // folder is removed last.
        finestra.reset();
        RegistraArchivio(nullptr);
        archivio.reset();
        ImpostaTabellaTipologie(nullptr);
        dc.reset();
        vantix.reset();
        SetAppDir("");
        SetCommonAppDataDir("");
        fs::remove_all(radice_);
    }
    std::string Condivisa() const { return radice_ + "shared/"; }

    // A 100-line invoice in the current-document tables, as the wizard leaves it.
    void Componi(int numero, TDateTime data) {
        TvekMemTable& t = dc->TabellaClienteInFattura;
        if (!t.Active()) t.Open();
        // The table holds the one current document, so the row of the previous call must go before
        // the new one is added.
        t.EmptyTable();
        t.Append();
        t.FieldByName("Numero")->SetAsInteger(numero);
        t.FieldByName("Denominazione")->SetAsString("Bianchi Mario");
        t.FieldByName("Indirizzo")->SetAsString("Via Roma 1");
        t.FieldByName("Data")->SetAsDateTime(data);
        t.FieldByName("Tipologia")->SetAsString("FT");
        t.Post();
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        if (!r.Active()) r.Open();
        // The table is used again for each document, so the notifications are turned on after the
        // last line and the two calls stay in balance.
        r.DisableControls();
        r.EmptyTable();
        for (int i = 0; i < kRighe; ++i) {
            r.Append();
            r.FieldByName("Nome")->SetAsString("ART" + std::to_string(i + 1));
            r.FieldByName("Descrizione")->SetAsString("Articolo numero " + std::to_string(i + 1));
            // The values vary so that the lines differ. For i = 3 the quantity is 4, the price
            // 13.5 and the discount 10; for i = 4 they are 5, 14.5 and 0. In all, 34 of the 100
            // lines have a discount.
            r.FieldByName("Quantita")->SetAsFloat(1 + i % 5);
            r.FieldByName("Prezzo")->SetAsFloat(10.5 + i);
            r.FieldByName("Sconto")->SetAsFloat(i % 3 == 0 ? 10 : 0);
            r.FieldByName("CodiceIva")->SetAsString("22");
            r.FieldByName("IVA")->SetAsFloat(22);
            r.FieldByName("ScaricaMagazzino")->SetAsBoolean(true);
            r.Post();
        }
        r.EnableControls();
        TvekMemTable& v = dc->TabellaVecchiArticoliInFattura;
        if (!v.Active()) v.Open();
        // No lines of an earlier document may be left here, as each composed document is a new
        // one.
        v.EmptyTable();
    }

    std::unique_ptr<TDcVantix> vantix;
    std::unique_ptr<TDC> dc;
    std::unique_ptr<TArchivioDocumenti> archivio;
    std::unique_ptr<TFormAnteprimaFattura> finestra;

private:
    std::string radice_;
};

// state.range(0): the documents already in the year's index.
void BM_SalvaDocumento100Righe(benchmark::State& state) {
    Ambiente a;
    const int anno = AnnoCorrente();
    // The files are written before CaricaElencoDocumenti, which reads the year's index; written
    // later, they would not be in the loaded list.
    if (state.range(0) > 0) ScriviDatiGrandi(a.Condivisa() + "Data/", "ALFA");
    a.archivio->ImpostaTipologia("FT");
    a.archivio->CaricaElencoDocumenti(anno);
    // Numbering goes on from the rows already present: with 50,000 of them the first document
    // saved is 50,001, so no number is used twice.
    int numero = static_cast<int>(state.range(0));
    const TDateTime data = EncodeDate(anno, 11, 30);
    for (auto _ : state) {
        // Filling the tables belongs to the user's typing, not to the save, so the clock is
        // stopped for it.
        state.PauseTiming();
        a.Componi(++numero, data);
        state.ResumeTiming();
        if (!TCalcolaImporti::Istanza().SalvaDocumento(-1, "", false, false)) {
            state.SkipWithError("save failed");
            return;
        }
    }
}
// The same save into an empty year and into a full one; the difference between the two is the cost
// of the index's size.
BENCHMARK(BM_SalvaDocumento100Righe)->Arg(0)->Arg(kDocumenti)->Unit(benchmark::kMillisecond);

// 10,000 documents saved one by one into an empty year: the save time of each thousand
// (printed, and as counters ms0 .. ms9), which grows only with the index's bytes written.
void BM_Salva10000DocumentiUnoAllaVolta(benchmark::State& state) {
    constexpr int kSalvati = 10000;
    for (auto _ : state) {
        // Built inside the loop so that the year is empty at the start, which the figures for the
        // first thousand depend on.
        Ambiente a;
        const int anno = AnnoCorrente();
        a.archivio->ImpostaTipologia("FT");
        a.archivio->CaricaElencoDocumenti(anno);
        const TDateTime data = EncodeDate(anno, 11, 30);
        double migliaio = 0, cpu = 0;
        for (int n = 1; n <= kSalvati; ++n) {
            a.Componi(n, data);
            // The clocks surround the save alone; Componi has already run. Both sums collect a
            // thousand saves before they are printed and cleared.
            const auto inizio = std::chrono::steady_clock::now();
            const double cpuInizio = CpuMs();
            if (!TCalcolaImporti::Istanza().SalvaDocumento(-1, "", false, false)) {
                state.SkipWithError("save failed");
                return;
            }
            migliaio +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inizio)
                    .count();
            cpu += CpuMs() - cpuInizio;
            if (n % 1000 == 0) {
                // The processor's time too: on a shared disk the wall time is mostly others' I/O.
                std::printf("saves %5d-%5d: %8.1f ms (%.2f ms each, %.2f ms of processor)\n",
                            n - 999, n, migliaio, migliaio / 1000, cpu / 1000);
                std::fflush(stdout);
                // The counter's number is that of the thousand: n = 1000 fills ms0 and n = 10000
                // fills ms9. It holds the total of the thousand saves, while the printed line also
                // gives the mean.
                state.counters["ms" + std::to_string(n / 1000 - 1)] = migliaio;
                migliaio = cpu = 0;
            }
        }
    }
}
// The overall time also takes in building the environment and composing the documents; the
// counters are the figures for the saves themselves.
BENCHMARK(BM_Salva10000DocumentiUnoAllaVolta)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ApriDocumento100RigheInAnteprima(benchmark::State& state) {
    Ambiente a;
    const int anno = AnnoCorrente();
    const TDateTime data = EncodeDate(anno, 11, 30);
    a.archivio->ImpostaTipologia("FT");
    a.archivio->CaricaElencoDocumenti(anno);
    a.Componi(1, data);
    // Saved once, untimed, so that there is a document file and an index row for the loop to open.
    if (!TCalcolaImporti::Istanza().SalvaDocumento(-1, "", false, false)) {
        state.SkipWithError("save failed");
        return;
    }
    a.finestra = std::make_unique<TFormAnteprimaFattura>();
    TFormAnteprimaFattura* f = a.finestra.get();
    // The archive shows a document through this callback. It holds a plain pointer to the window,
    // which a.finestra owns, so it must not be called once the window is gone.
    a.archivio->VisualizzaDocumento = [f](int numero, const std::string& modificatore,
                                          const std::string& denominazione, TDateTime d) {
        f->VisualizzaDocumento(numero, modificatore, denominazione, d);
    };
    f->resize(1200, 800);
    f->show();
    // The pending events let the layout settle, so the preview has its final size when the image
    // is made from it.
    QCoreApplication::processEvents();
    QImage immagine(f->ReportPreview->size(), QImage::Format_ARGB32);
    for (auto _ : state) {
        // The number, modifier, name and date are those of the document saved above; all of them
        // go into finding it.
        if (!a.archivio->ApriDocumento(1, "", "Bianchi Mario", data)) {
            state.SkipWithError("open failed");
            return;
        }
        // Rendering into an image forces the page to be painted even without a screen, so the
        // drawing is part of the time.
        f->ReportPreview->render(&immagine);
        benchmark::DoNotOptimize(immagine.constBits());
    }
    state.counters["pagine"] = f->ReportPreview->PageCount();
}
BENCHMARK(BM_ApriDocumento100RigheInAnteprima)->Unit(benchmark::kMillisecond);

void BM_FinestraArchivio(benchmark::State& state) {
    Ambiente a;
    ScriviDatiGrandi(a.Condivisa() + "Data/", "ALFA");
    const int anno = AnnoCorrente();
    int righe = 0;
    for (auto _ : state) {
        // A new window for each pass, so building it and destroying it are both counted, along
        // with the showing and the drawing.
        auto form = std::make_unique<TFormCaricaFattura>(*a.archivio);
        form->resize(1200, 700);
        form->FormShow();
        // The year is put in the box as a user would choose it, after FormShow, so the rows drawn
        // are those of the generated index.
        form->EditAnno->setCurrentText(Q(std::to_string(anno)));
        QImage immagine(form->size(), QImage::Format_ARGB32);
        form->render(&immagine);
        benchmark::DoNotOptimize(immagine.constBits());
        // Taken inside the loop because the window, and its list with it, is gone after the pass.
        righe = form->Elenco().RecordCount();
    }
    state.counters["righe"] = righe;
}
BENCHMARK(BM_FinestraArchivio)->Unit(benchmark::kMillisecond);

// The window's parts: the year's index loaded (it loads it twice as it opens, once for the tab
// and once for the year's next number) and the year's rows copied into the listed table.
void BM_CaricaElenco(benchmark::State& state) {
    Ambiente a;
    ScriviDatiGrandi(a.Condivisa() + "Data/", "ALFA");
    a.archivio->ImpostaTipologia("FT");
    // Each pass loads the whole year again from its file, over the list already in memory.
    for (auto _ : state) a.archivio->CaricaElencoDocumenti(AnnoCorrente());
    state.counters["righe"] = a.dc->TabellaFatture.RecordCount();
}
BENCHMARK(BM_CaricaElenco)->Unit(benchmark::kMillisecond);

// The save's parts that grow with the year: the undo list remembering the year's index, and
// the index written to its file (synced, with its folder).
void BM_GiornaleElenco(benchmark::State& state) {
    Ambiente a;
    ScriviDatiGrandi(a.Condivisa() + "Data/", "ALFA");
    a.archivio->ImpostaTipologia("FT");
    a.archivio->CaricaElencoDocumenti(AnnoCorrente());
    TvekMemTable& elenco = a.dc->TabellaFatture;
    for (auto _ : state) {
        // The journal is new in each pass and no row changes before Conferma, so the time is that
        // of remembering the whole index once, with no edits mixed in.
        TGiornaleModifiche giornale;
        giornale.Tabella(elenco);
        giornale.Conferma();
    }
}
BENCHMARK(BM_GiornaleElenco)->Unit(benchmark::kMillisecond);

void BM_SalvaElenco(benchmark::State& state) {
    Ambiente a;
    ScriviDatiGrandi(a.Condivisa() + "Data/", "ALFA");
    a.archivio->ImpostaTipologia("FT");
    a.archivio->CaricaElencoDocumenti(AnnoCorrente());
    // The list doesn't change between passes, so each one writes the same rows.
    for (auto _ : state) a.archivio->SalvaElencoCorrente(AnnoCorrente());
}
BENCHMARK(BM_SalvaElenco)->Unit(benchmark::kMillisecond);

void BM_FiltraElenco(benchmark::State& state) {
    Ambiente a;
    ScriviDatiGrandi(a.Condivisa() + "Data/", "ALFA");
    a.archivio->ImpostaTipologia("FT");
    a.archivio->CaricaElencoDocumenti(AnnoCorrente());
    TFiltroDocumenti filtro;
    // The filter takes in the whole year, so it lets through all the generated rows and the copy
    // has the most work to do.
    filtro.AnnoIntero(AnnoCorrente());
    for (auto _ : state) FiltraElenco(a.archivio->Elenco(), a.dc->TabellaFattureFiltrate, filtro);
    state.counters["righe"] = a.dc->TabellaFattureFiltrate.RecordCount();
}
BENCHMARK(BM_FiltraElenco)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A platform already chosen in the environment is kept, so the windows can be watched on a
    // real screen. Qt reads the variable while QApplication is built, which is why this comes
    // first.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
