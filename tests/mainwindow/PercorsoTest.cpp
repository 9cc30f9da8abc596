// The real program as a new user meets it, started as its own process headless on empty data
// folders and driven through its widgets by the entry's scripted user: a company, its VAT
// rates, a customer and two items made in the registries, an invoice composed in the wizard,
// its preview and PDF, a restart, the archive window, the invoice reopened, changed and saved
// again, and a credit note made from it through "Da altri documenti". The files on disk are then
// read back as a later start reads them. A second test kills the program at random moments of that
// road and checks that every file still loads.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <tuple>

#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/SafeFile.h"
#include "platform/base/Streams.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "tests/testkit/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The first start on a fresh machine: "no company" (Yes), the companies registry, no shared
// templates (No); then the VAT rates, a customer and two items through their registries.
const char* const kPrimoAvvio = R"(
<6
[FormDatiDitta]
EditS_DenominazioneBreve=ALFA
EditS_Denominazione=Alfa S.r.l.
!BtnAggiungi
<7
[FormAnteprimaFattura]
@PopupAliquoteIva
[FormAliquoteIva]
EditS_CodiceIva=22
EditS_IVA=22
EditS_DicituraIva=Iva 22%
!BtnAggiungi
EditS_CodiceIva=10
EditS_IVA=10
EditS_DicituraIva=Iva 10%
!BtnAggiungi
[FormAnteprimaFattura]
@PopAnagraficaClienti
[FormDatiClienti]
EditS_Denominazione=Bianchi Mario
EditS_PartitaIVA=00743110157
EditS_Indirizzo=Via Roma 1
EditS_Citta=Milano
EditS_Provincia=mi
EditS_CAP=20100
!BtnAggiungi
[FormAnteprimaFattura]
@PopArticoli
[FormDatiArticoli]
EditS_Nome=VITE
EditS_Descrizione=Vite in acciaio
EditS_Prezzo=10
EditS_CodiceIva=22
!BtnAggiungi
EditS_Nome=LIBRO
EditS_Descrizione=Manuale tecnico
EditS_Prezzo=25
EditS_CodiceIva=10
!BtnAggiungi
?Grid
)";

// A new invoice: the customer picked by name, a 20% withholding on the whole taxable, three
// lines (two items, one with a 10% discount, and a line typed by hand), saved; its preview
// and its PDF.
const char* const kFattura = R"(
[FormAnteprimaFattura]
@PopupCreaDoc_0
[FormInserimentoCliente]
EditS_Denominazione=Bianchi Mario
!BtnAvanti
[FormInserimentoIVA]
EditS_Ritenuta=20
EditS_RitenutaSul=100
!BtnAvanti
[FormInserimentoArticoli]
EditS_Nome=VITE
EditS_Quantita=3
EditS_Sconto=10
!BtnAvanti
EditS_Nome=LIBRO
EditS_Quantita=2
!BtnAvanti
EditS_Nome=Trasporto
EditS_Descrizione=Spese di trasporto
EditS_Quantita=1
EditS_Prezzo=15
EditS_CodiceIva=22
!BtnFatto
[FormAnteprimaFattura]
?ReportPreview
!BtnEsportaPdf
>%PDF%
)";

// After the restart: the archive lists the invoice, a double click opens it, "Modifica" runs
// the wizard over it, a fourth line is added and the invoice saved again.
const char* const kModifica = R"(
<7
[FormAnteprimaFattura]
@PopupArchivio
[FormCaricaFattura]
?Grid
Grid::0
[FormAnteprimaFattura]
?ReportPreview
!BtnModifica
@PopupModifica
[FormInserimentoCliente]
!BtnAvanti
[FormInserimentoIVA]
!BtnAvanti
[FormInserimentoArticoli]
!BtnAvanti
!BtnAvanti
!BtnAvanti
EditS_Nome=VITE
EditS_Quantita=2
!BtnFatto
[FormAnteprimaFattura]
?ReportPreview
)";

// Started once more: a credit note from the invoice through "Da altri documenti": the list
// window in its documents mode, the invoice ticked, its rows summed as they are, the wizard
// over the copied customer and rows.
const char* const kNotaCredito = R"(
<7
[FormAnteprimaFattura]
@PopupDocFromDocs_1
[FormListaDocumenti]
Griglia:0
?EditS_NumSelezionati
!BtnConferma
[FormSceltaSommaArticoli]
!BtnConferma
[FormInserimentoCliente]
?EditS_Denominazione
!BtnAvanti
[FormInserimentoIVA]
!BtnAvanti
[FormInserimentoArticoli]
?EditB_ScaricaMagazzino
!BtnFatto
[FormAnteprimaFattura]
?ReportPreview
)";

// The exit question.
const char* const kUscita = "<6\n";

std::string Sostituisci(std::string testo, const std::string& da, const std::string& a) {
    for (std::size_t at = testo.find(da); at != std::string::npos;
         at = testo.find(da, at + a.size()))
        testo.replace(at, da.size(), a);
    return testo;
}

// A table file loaded as a start loads it: its own field list, every row. Raises when it fails.
std::unique_ptr<TvekMemTable> Tabella(const std::string& percorso) {
    auto t = std::make_unique<TvekMemTable>();
    TvekBinaryStreamFormat formato;
    t->LoadFromFileViaFormat(percorso, &formato);
    if (!t->Active()) t->Open();
    return t;
}

// One member table of a document file.
std::unique_ptr<TvekMemTable> Membro(const TUnZip& zip, const std::string& nome) {
    TMemoryStream s(zip.ExtractBytes(nome));
    auto t = std::make_unique<TvekMemTable>();
    TvekBinaryStreamFormat formato;
    t->LoadFromStreamViaFormat(s, &formato);
    if (!t->Active()) t->Open();
    return t;
}

std::string Comando(const std::string& riga) {
    std::string uscita;
    if (FILE* p = popen(riga.c_str(), "r")) {
        char buffer[4096];
        std::size_t letti = 0;
        while ((letti = std::fread(buffer, 1, sizeof buffer, p)) > 0) uscita.append(buffer, letti);
        pclose(p);
    }
    return uscita;
}

std::string Citato(const std::string& percorso) {
    return "'" + Sostituisci(percorso, "'", "'\\''") + "'";
}

// The program on one pair of data folders (per-user and shared) inside `radice`.
class Programma {
public:
    explicit Programma(std::string radice) : radice_(std::move(radice)) {
        ForceDirectories(radice_ + "run");
        fs::permissions(radice_ + "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    // Starts the program with `copione`; its boxes and checks go to `log`.
    std::unique_ptr<QProcess> Avvia(const std::string& copione, const std::string& log) {
        WriteFileAtomically(radice_ + log + ".copione", copione);
        DeleteFile(radice_ + log);
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", Q(radice_ + "utente"));
        env.insert("XDG_CONFIG_HOME", Q(radice_ + "config"));
        env.insert("XDG_RUNTIME_DIR", Q(radice_ + "run"));
        env.insert("ZV_COMMON_APPDATA", Q(radice_ + "comune"));
        env.insert("ZV_TEST_RISPONDITORE", Q(radice_ + log));
        env.insert("ZV_TEST_COPIONE", Q(radice_ + log + ".copione"));
        env.insert("ZV_TEST_CHIUDI", "1");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(Q(ZV_PROGRAM), {});
        p->waitForStarted(10000);
        return p;
    }
    // Runs the program to its end; its exit code, -1 when it did not end in time.
    int Esegui(const std::string& copione, const std::string& log) {
        auto p = Avvia(copione, log);
        if (!p->waitForFinished(120000)) {
            p->kill();
            p->waitForFinished(10000);
            return -1;
        }
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
    }
    std::string Log(const std::string& log) const {
        return FileExists(radice_ + log) ? ReadFileBytes(radice_ + log) : std::string();
    }
    std::string Condivisa() const { return radice_ + "utente/ZelvanoVantix3/Shared/"; }

private:
    std::string radice_;
};

// The lines the scripted user wrote under `controllo|<nome>|`.
std::vector<std::string> Controlli(const std::string& log, const std::string& nome) {
    std::vector<std::string> righe;
    const std::string chiave = "controllo|" + nome + "|";
    for (std::size_t at = log.find(chiave); at != std::string::npos;
         at = log.find(chiave, at + 1)) {
        const std::size_t fine = log.find('\n', at);
        righe.push_back(log.substr(at + chiave.size(), fine - at - chiave.size()));
    }
    return righe;
}

// The script's own complaints (a control not found, a disabled button, a block never used).
std::string Lamentele(const std::string& log) {
    std::string l;
    for (std::size_t at = log.find("copione|"); at != std::string::npos;
         at = log.find("copione|", at + 1))
        l += log.substr(at, log.find('\n', at) - at) + "\n";
    return l;
}

class Percorso : public testing::Test {
protected:
    TempDir dir_;
};

TEST_F(Percorso, FromAFirstStartToAPdfThroughTheArchiveToAChangedInvoiceAndItsCreditNote) {
    Programma programma(dir_.Path());
    const std::string pdf = dir_.File("Fattura 1.pdf");
    ASSERT_EQ(
        programma.Esegui(std::string(kPrimoAvvio) + Sostituisci(kFattura, "%PDF%", pdf) + kUscita,
                         "primo.log"),
        0)
        << programma.Log("primo.log");
    const std::string primo = programma.Log("primo.log");
    EXPECT_EQ(Lamentele(primo), "") << primo;
    EXPECT_NE(primo.find("modal|FormInserimentoArticoli"), std::string::npos) << primo;
    ASSERT_EQ(Controlli(primo, "Grid").size(), 1u) << primo;
    EXPECT_EQ(Controlli(primo, "Grid")[0],
              "righe 2 / LIBRO; Manuale tecnico; ; 25; / VITE; Vite in acciaio; ; 10;");

    // The preview shows the invoice as saved; the PDF holds the same pages.
    const TDateTime oggi = Date();
    const std::string data = FormatDateTime("dd/mm/yyyy", oggi);
    const std::vector<std::string> anteprima = Controlli(primo, "ReportPreview");
    ASSERT_EQ(anteprima.size(), 1u) << primo;
    for (const std::string& atteso : std::vector<std::string>{
             "pagine 1", "Fattura n. 1 ¦ del " + data, "Bianchi Mario Via Roma 1 20100 Milano (MI)",
             std::string("Vite in acciaio ¦ 3 ¦ 10,00 ¦ 10% ¦ 22 ¦ 27,00"),
             std::string("Manuale tecnico ¦ 2 ¦ 25,00 ¦ 10 ¦ 50,00"),
             std::string("Spese di trasporto ¦ 1 ¦ 15,00 ¦ 22 ¦ 15,00"),
             std::string("Iva 22% ¦ 42,00 ¦ 9,24 ¦ Iva 10% ¦ 50,00 ¦ 5,00"),
             std::string("Totale Fattura ¦ 106,24 ¦ Rit. d'acconto (20% su €. 92,00) ¦ -18,40"),
             std::string("Totale a Pagare ¦ 87,84")})
        EXPECT_NE(anteprima[0].find(atteso), std::string::npos) << atteso << "\n" << anteprima[0];
    ASSERT_TRUE(FileExists(pdf)) << primo;
    const std::string testo = Cp1252::FromUtf8(Comando("pdftotext -layout " + Citato(pdf) + " -"));
    for (const char* atteso :
         {"Alfa S.r.l.", "Fattura n. 1", "Bianchi Mario", "P. IVA 00743110157", "Vite in acciaio",
          "Manuale tecnico", "Spese di trasporto", "Riepilogo IVA", "42,00", "9,24",
          "Totale Fattura", "106,24", "-18,40", "Totale a Pagare", "87,84"})
        EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
    EXPECT_NE(testo.find("del " + data), std::string::npos) << testo;

    // Started again: the archive lists it, it is reopened, changed and saved again.
    ASSERT_EQ(programma.Esegui(std::string(kModifica) + kUscita, "secondo.log"), 0)
        << programma.Log("secondo.log");
    const std::string secondo = programma.Log("secondo.log");
    EXPECT_EQ(Lamentele(secondo), "") << secondo;
    ASSERT_EQ(Controlli(secondo, "Grid").size(), 1u) << secondo;
    const std::string elenco = Controlli(secondo, "Grid")[0];
    EXPECT_EQ(elenco.rfind("righe 1 /", 0), 0u) << elenco;
    EXPECT_NE(elenco.find("; 1; ; " + data + "; Bianchi Mario; "), std::string::npos) << elenco;
    // To pay, the total as printed (not the stored overall total, which adds the discount
    // back and takes the withholding off) and the discount.
    EXPECT_NE(elenco.find("; FT; 87,84; 106,24; 3,00;"), std::string::npos) << elenco;
    const std::vector<std::string> mostrate = Controlli(secondo, "ReportPreview");
    ASSERT_EQ(mostrate.size(), 2u) << secondo;
    EXPECT_NE(mostrate[0].find("Totale a Pagare ¦ 87,84"), std::string::npos) << mostrate[0];
    EXPECT_NE(mostrate[1].find("Spese di trasporto ¦ 1 ¦ 15,00 ¦ 22 ¦ 15,00 ¦ Vite in acciaio ¦ "
                               "2 ¦ 10,00 ¦ 22 ¦ 20,00"),
              std::string::npos)
        << mostrate[1];
    EXPECT_NE(mostrate[1].find("Totale Fattura ¦ 130,64 ¦ Rit. d'acconto (20% su €. 112,00) ¦ "
                               "-22,40 ¦ Totale a Pagare ¦ 108,24"),
              std::string::npos)
        << mostrate[1];

    // A third start makes the credit note from it.
    ASSERT_EQ(programma.Esegui(std::string(kNotaCredito) + kUscita, "terzo.log"), 0)
        << programma.Log("terzo.log");
    const std::string terzo = programma.Log("terzo.log");
    EXPECT_EQ(Lamentele(terzo), "") << terzo;
    EXPECT_EQ(Controlli(terzo, "EditS_NumSelezionati"), std::vector<std::string>{"1"}) << terzo;
    EXPECT_EQ(Controlli(terzo, "EditS_Denominazione"), std::vector<std::string>{"Bianchi Mario"});
    EXPECT_EQ(Controlli(terzo, "EditB_ScaricaMagazzino"),
              std::vector<std::string>{"Scarica magazzino [ ]"});
    const std::vector<std::string> nota = Controlli(terzo, "ReportPreview");
    ASSERT_EQ(nota.size(), 1u) << terzo;
    for (const std::string& atteso :
         std::vector<std::string>{"Nota d'accredito n. 2 ¦ del " + data,
                                  "Riferimento FATTURA n.1 del " + data +
                                      " ¦ Vite in acciaio ¦ 3 ¦ 10,00 ¦ 10% ¦ 22 ¦ 27,00",
                                  "Totale Nota d'accredito ¦ -130,64", "Totale a Pagare ¦ -108,24"})
        EXPECT_NE(nota[0].find(atteso), std::string::npos) << atteso << "\n" << nota[0];

    // The files as the next start reads them.
    const std::string dati = programma.Condivisa() + "Data/";
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(oggi, anno, mese, giorno);
    // The credit note shares the invoices' archive and numbering.
    const auto righeDocumento = [&](int numero) {
        const std::string documento = dati + "ALFA/FT/Doc" + std::to_string(numero) +
                                      " - Bianchi Mario (" + std::to_string(giorno) + "-" +
                                      std::to_string(mese) + "-" + std::to_string(anno) + ").zvt";
        std::vector<std::string> righe;
        if (!FileExists(documento)) return righe;
        const std::string prova = Comando("unzip -t " + Citato(documento));
        EXPECT_NE(prova.find("No errors detected"), std::string::npos) << prova;
        TUnZip zip;
        zip.Open(documento);
        auto articoli = Membro(zip, "Articoli.aft");
        for (articoli->First(); !articoli->Eof(); articoli->Next())
            righe.push_back(articoli->FieldByName("Nome")->AsString() + " " +
                            articoli->FieldByName("Quantita")->AsString() +
                            (articoli->FieldByName("ScaricaMagazzino")->AsBoolean() ? " M" : ""));
        auto testata = Membro(zip, "Cliente.cft");
        EXPECT_EQ(testata->RecordCount(), 1);
        EXPECT_EQ(testata->FieldByName("Denominazione")->AsString(), "Bianchi Mario");
        return righe;
    };
    EXPECT_EQ(righeDocumento(1),
              (std::vector<std::string>{"VITE 3 M", "LIBRO 2 M", "Trasporto 1 M", "VITE 2 M"}));
    EXPECT_EQ(righeDocumento(2), (std::vector<std::string>{"Rif. FATTURA 0", "VITE 3", "LIBRO 2",
                                                           "Trasporto 1", "VITE 2"}));

    auto indice = Tabella(dati + "ALFA/FT" + std::to_string(anno) + ".DAT");
    ASSERT_EQ(indice->RecordCount(), 2);
    indice->First();
    for (const auto& [numero, tipo, importo] :
         {std::tuple{1, "FT", 108.24}, std::tuple{2, "NA", -108.24}}) {
        EXPECT_EQ(indice->FieldByName("Fattura")->AsInteger(), numero);
        EXPECT_EQ(indice->FieldByName("Denominazione")->AsString(), "Bianchi Mario");
        EXPECT_EQ(indice->FieldByName("Tipologia")->AsString(), tipo);
        EXPECT_DOUBLE_EQ(indice->FieldByName("Data")->AsDateTime(), oggi);
        EXPECT_NEAR(indice->FieldByName("ImportoPagare")->AsFloat(), importo, 1e-9);
        indice->Next();
    }

    // Each item falls by the invoice's quantities, the fourth line included; the line typed by
    // hand carries the stock flag too, so its name gets a stock row of its own. The credit
    // note's copied rows carry no flag and change nothing.
    auto magazzino = Tabella(dati + "Magazzino.DAT");
    std::map<std::string, double> giacenze;
    for (magazzino->First(); !magazzino->Eof(); magazzino->Next())
        giacenze[magazzino->FieldByName("Nome")->AsString()] +=
            magazzino->FieldByName("Quantita")->AsFloat();
    EXPECT_EQ(giacenze,
              (std::map<std::string, double>{{"LIBRO", -2}, {"Trasporto", -1}, {"VITE", -5}}));
}

// What a start finds after a kill: every table, index and document file of the shared data
// folder loads; the names of those that do not.
std::vector<std::string> FileIlleggibili(const std::string& cartella) {
    std::vector<std::string> persi;
    if (!DirectoryExists(cartella)) return persi;
    for (const auto& e : fs::recursive_directory_iterator(cartella)) {
        if (!e.is_regular_file()) continue;
        const std::string percorso = e.path().string();
        const std::string estensione = LowerCase(ExtractFileExt(percorso));
        try {
            if (estensione == ".dat" || estensione == ".aft" || estensione == ".cft") {
                Tabella(percorso);
            } else if (estensione == ".zvt") {
                TUnZip zip;
                zip.Open(percorso);
                for (const TZipEntry& m : zip.Entries()) Membro(zip, m.Name);
            }
        } catch (const std::exception& ex) {
            persi.push_back(percorso + ": " + ex.what());
        }
    }
    return persi;
}

// The whole road in one run, as the kills cut it.
std::string Strada(const std::string& pdf) {
    return std::string(kPrimoAvvio) + Sostituisci(kFattura, "%PDF%", pdf) +
           Sostituisci(kModifica, "<7\n", "") + Sostituisci(kNotaCredito, "<7\n", "") + kUscita;
}

TEST(Interruzioni, FiftyKillsAlongTheRoadLeaveEveryFileLoadableAndTheProgramStartingAgain) {
    TempDir dir;
    constexpr int kUccisioni = 50;
    constexpr int kInsieme = 5;
    // Runs uncut, as many at once as the killed ones, give the length of the road.
    int durata = 0;
    {
        std::vector<std::unique_ptr<Programma>> interi;
        std::vector<std::unique_ptr<QProcess>> processi;
        QElapsedTimer orologio;
        orologio.start();
        for (int i = 0; i < kInsieme; ++i) {
            interi.push_back(
                std::make_unique<Programma>(dir.File("intero" + std::to_string(i) + "/")));
            processi.push_back(interi.back()->Avvia(Strada(dir.File("f.pdf")), "log"));
        }
        for (int i = 0; i < kInsieme; ++i) {
            ASSERT_TRUE(processi[static_cast<std::size_t>(i)]->waitForFinished(120000));
            durata = std::max(durata, static_cast<int>(orologio.elapsed()));
            const std::string log = interi[static_cast<std::size_t>(i)]->Log("log");
            ASSERT_EQ(processi[static_cast<std::size_t>(i)]->exitCode(), 0) << log;
            ASSERT_EQ(Lamentele(log), "") << log;
        }
    }
    const unsigned seme =
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 caso(seme);
    std::uniform_int_distribution<int> momento(0, durata);
    int corse = 0, uccise = 0, finiteDaSole = 0, perdite = 0, ripartenzeFallite = 0;
    std::string dettagli;
    for (int gruppo = 0; gruppo < kUccisioni / kInsieme; ++gruppo) {
        struct Corsa {
            std::unique_ptr<Programma> programma;
            std::unique_ptr<QProcess> processo;
            int quando = 0;
            std::string radice;
        };
        std::vector<Corsa> corseGruppo(kInsieme);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kInsieme; ++i) {
            Corsa& c = corseGruppo[static_cast<std::size_t>(i)];
            c.radice = dir.File("k" + std::to_string(gruppo * kInsieme + i) + "/");
            c.programma = std::make_unique<Programma>(c.radice);
            c.quando = momento(caso);
            c.processo = c.programma->Avvia(Strada(c.radice + "f.pdf"), "log");
        }
        // SIGKILL each at its moment, counted from its start.
        std::vector<bool> fatto(kInsieme, false);
        for (int rimasti = kInsieme; rimasti > 0;) {
            for (int i = 0; i < kInsieme; ++i) {
                Corsa& c = corseGruppo[static_cast<std::size_t>(i)];
                if (fatto[static_cast<std::size_t>(i)] || t.elapsed() < c.quando) continue;
                fatto[static_cast<std::size_t>(i)] = true;
                --rimasti;
                if (c.processo->state() == QProcess::NotRunning || c.processo->waitForFinished(0)) {
                    ++finiteDaSole;
                } else {
                    c.processo->kill();
                    ++uccise;
                }
            }
            QThread::msleep(5);
        }
        for (Corsa& c : corseGruppo) c.processo->waitForFinished(20000);
        // What was left must load, and the program must start on it and end in order.
        std::vector<std::unique_ptr<QProcess>> ripartenze;
        for (Corsa& c : corseGruppo) {
            ++corse;
            for (const std::string& p : FileIlleggibili(c.programma->Condivisa())) {
                ++perdite;
                dettagli += "dopo " + std::to_string(c.quando) + " ms: " + p + "\n";
            }
            ripartenze.push_back(c.programma->Avvia("<*6\n<6\n", "ripartenza"));
        }
        for (std::size_t i = 0; i < ripartenze.size(); ++i) {
            QProcess& p = *ripartenze[i];
            const bool finito = p.waitForFinished(60000);
            if (!finito) p.kill(), p.waitForFinished(10000);
            const std::string log = corseGruppo[i].programma->Log("ripartenza");
            if (log.find(" - Errore|") != std::string::npos)
                std::cout << "ripartenza dopo " << corseGruppo[i].quando << " ms:\n" << log;
            if (!finito || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                ++ripartenzeFallite;
                dettagli += "ripartenza dopo " + std::to_string(corseGruppo[i].quando) +
                            " ms: " + corseGruppo[i].programma->Log("ripartenza") + "\n";
            }
        }
    }
    std::cout << "Interruzioni: seme " << seme << ", strada " << durata << " ms, " << corse
              << " corse, " << uccise << " uccise, " << finiteDaSole << " finite prima, " << perdite
              << " perdite, " << ripartenzeFallite << " ripartenze fallite\n";
    RecordProperty("corse", corse);
    RecordProperty("perdite", perdite);
    EXPECT_EQ(corse, kUccisioni);
    EXPECT_EQ(perdite, 0) << dettagli;
    EXPECT_EQ(ripartenzeFallite, 0) << dettagli;
}

// A company with its bank and SIA code, a customer with a bank, an
// invoice of 5 March 2018 due on 30 April; then "Genera Ri.Ba. elettronica": the invoice ticked
// in the list, the run data typed, the file chosen, the box of success.
const char* const kRiba = R"(
<6
[FormDatiDitta]
EditS_DenominazioneBreve=ALFA
EditS_Denominazione=Alfa S.r.l.
EditS_CodiceFiscale=01234567890
EditS_Abi=3069
EditS_Cab=1234
EditS_Conto=12345
EditS_CodiceSIA=A1B2C
!BtnAggiungi
<7
[FormAnteprimaFattura]
@PopupAliquoteIva
[FormAliquoteIva]
EditS_CodiceIva=22
EditS_IVA=22
EditS_DicituraIva=Iva 22%
!BtnAggiungi
[FormAnteprimaFattura]
@PopAnagraficaClienti
[FormDatiClienti]
EditS_Denominazione=Rossi Mario
EditS_PartitaIVA=00743110157
EditS_Indirizzo=Via Roma 1
EditS_Citta=Milano
EditS_Provincia=mi
EditS_CAP=20100
EditS_Abi=5034
EditS_Cab=11701
EditS_Conto=CC0012345678
EditS_Banca=Banca Uno
EditS_Filiale=Agenzia 3
!BtnAggiungi
[FormAnteprimaFattura]
@PopArticoli
[FormDatiArticoli]
EditS_Nome=VITE
EditS_Descrizione=Vite in acciaio
EditS_Prezzo=10
EditS_CodiceIva=22
!BtnAggiungi
[FormAnteprimaFattura]
@PopupCreaDoc_0
[FormInserimentoCliente]
EditS_Denominazione=Rossi Mario
!BtnAvanti
[FormInserimentoIVA]
EditS_Data=05/03/2018
EditS_DataScadenza=30/04/2018
!BtnAvanti
[FormInserimentoArticoli]
EditS_Nome=VITE
EditS_Quantita=3
!BtnFatto
[FormAnteprimaFattura]
@PopRibaElettronica
[FormListaDocumenti]
EditAnno=2018
Griglia:0
?EditS_NumSelezionati
!BtnConferma
[FormDatiRiba]
EditS_DataCreazione=02/04/2018
?EditS_NomeSupporto
EditS_NumeroAutorizzazione=778899
EditS_DataAutorizzazione=10/01/2017
EditS_ProvinciaFinanza=MI
!BtnConferma
>%CBI%
<1
)";

TEST_F(Percorso, TheRunningProgramWritesTheGoldenRibaFileOfATickedInvoice) {
    Programma programma(dir_.Path());
    const std::string cbi = dir_.File("riba.txt");
    ASSERT_EQ(programma.Esegui(Sostituisci(kRiba, "%CBI%", cbi) + kUscita, "riba.log"), 0)
        << programma.Log("riba.log");
    const std::string log = programma.Log("riba.log");
    EXPECT_EQ(Lamentele(log), "") << log;
    EXPECT_EQ(Controlli(log, "EditS_NumSelezionati"), std::vector<std::string>{"1"}) << log;
    EXPECT_EQ(Controlli(log, "EditS_NomeSupporto"),
              std::vector<std::string>{"INVIO DEL 02/04/2018"})
        << log;
    EXPECT_NE(log.find("Tracciato RI.BA. generato con successo."), std::string::npos) << log;
    ASSERT_TRUE(FileExists(cbi)) << log;
    EXPECT_EQ(ReadFileBytes(cbi), ReadFileBytes(ZV_SOURCE_DIR "/tests/data/riba/programma.txt"));
}

// A customer whose town has letters outside ASCII, typed key by key as a user types them.
const char* const kAccenti = R"(
<6
[FormDatiDitta]
EditS_DenominazioneBreve=ALFA
EditS_Denominazione=Alfa S.r.l.
!BtnAggiungi
<7
[FormAnteprimaFattura]
@PopAnagraficaClienti
[FormDatiClienti]
EditS_Denominazione=Bianchi Mario
EditS_PartitaIVA=00743110157
EditS_Indirizzo=Via Roma 1
EditS_Citta=Città è più
?EditS_Citta
EditS_Provincia=mi
EditS_CAP=20100
!BtnAggiungi
)";

TEST_F(Percorso, AccentedLettersTypedIntoTheCustomersFormAreStoredAsWindows1252Bytes) {
    Programma programma(dir_.Path());
    ASSERT_EQ(programma.Esegui(std::string(kAccenti) + kUscita, "accenti.log"), 0)
        << programma.Log("accenti.log");
    const std::string log = programma.Log("accenti.log");
    EXPECT_EQ(Lamentele(log), "") << log;
    const std::string citta = "Citt\xE0 \xE8 pi\xF9";
    EXPECT_EQ(Controlli(log, "EditS_Citta"), std::vector<std::string>{citta}) << log;
    const std::string file = programma.Condivisa() + "Data/Clienti.DAT";
    ASSERT_TRUE(FileExists(file)) << log;
    auto clienti = Tabella(file);
    ASSERT_EQ(clienti->RecordCount(), 1);
    EXPECT_EQ(clienti->FieldByName("Citta")->AsString(), citta);
    // One byte a letter in the file itself, never a UTF-8 pair.
    const std::string byte = ReadFileBytes(file);
    EXPECT_NE(byte.find(citta), std::string::npos);
    EXPECT_EQ(byte.find("Citt\xC3\xA0"), std::string::npos);
}

}  // namespace
