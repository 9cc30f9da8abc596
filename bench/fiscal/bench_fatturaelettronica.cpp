// One thousand invoices of twenty lines each through the electronic-invoice writer, check pass
// and writing pass, over a company with its archive in a temporary data folder, as one batch
// the way a sending of many documents makes it: each document's index is read, its file number
// taken and its file written, and the counters, the company's count and the index are recorded
// together at the end. Beside it, a hundred documents exported one at a time as the main
// window does, each its own change. The batch's files are left in $ZV_BENCH_XML_DIR (else a
// temporary folder) so that the bench script can check them all against the schema with one
// xmllint run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/ArchivioDocumenti.h"
#include "bench/fixture/AziendaBench.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "documents/CalcolaImporti.h"
#include "documents/ChiaveDocumento.h"
#include "fiscal/FatturaElettronica.h"
#include "mainwindow/stampa/TabelleStampa.h"
#include "platform/base/DateTime.h"

namespace {

constexpr int kFatture = 1000;
constexpr int kRighe = 20;

namespace fs = std::filesystem;

struct Ambiente : TAziendaBench {
    Ambiente()
        : TAziendaBench({.cartella = "bench_fe",
                         .ditta = "DITTA1",
                         .campi = {{"Denominazione", "Zelvano Prove S.r.l."},
                                   {"CodiceFiscale", "01234567890"},
                                   {"PartitaIVA", "01234567890"},
                                   {"Indirizzo", "Via Roma 1"},
                                   {"Citta", "Milano"},
                                   {"CAP", "20100"},
                                   {"Provincia", "MI"}}}) {
        ApriArchivio();
        TvekMemTable& fe = vantix->TabellaFeDitta;
        if (!fe.Active()) fe.Open();
        fe.Append();
        fe.FieldByName("DenominazioneBreve")->SetAsString("DITTA1");
        fe.FieldByName("RegimeFiscale")->SetAsString("RF01");
        fe.Post();
        // The year's index with every document.
        archivio->ImpostaTipologia("FT");
        archivio->CaricaElencoDocumenti(2024);
        TvekMemTable& elenco = dc->TabellaFatture;
        for (int n = 1; n <= kFatture; ++n) {
            elenco.Append();
            elenco.FieldByName("Fattura")->SetAsInteger(n);
            elenco.FieldByName("Data")->SetAsDateTime(Data(n));
            elenco.FieldByName("Denominazione")->SetAsString(Cliente(n));
            elenco.FieldByName("Tipologia")->SetAsString("FT");
            elenco.Post();
        }
        archivio->SalvaElencoCorrente(2024);
    }

    static TDateTime Data(int n) { return EncodeDate(2024, 1, 1) + n % 360; }
    static std::string Cliente(int n) { return "Cliente " + std::to_string(n) + " & Figli"; }

    // The document's header, lines, totals and print tables, as loading it would leave them.
    TChiaveDocumento Componi(int n) {
        TvekMemTable& t = dc->TabellaClienteInFattura;
        if (!t.Active()) t.Open();
        t.EmptyTable();
        t.Append();
        t.FieldByName("Numero")->SetAsInteger(n);
        t.FieldByName("Data")->SetAsDateTime(Data(n));
        t.FieldByName("Tipologia")->SetAsString("FT");
        for (auto [campo, valore] : {std::pair{"Indirizzo", "Corso Italia 10"},
                                     {"Citta", "Torino"},
                                     {"CAP", "10100"},
                                     {"Provincia", "TO"},
                                     {"PartitaIVA", "09876543210"},
                                     {"CodiceDestinatario", "ABC1234"},
                                     {"CodiceModalitaPagamento", "MP05"},
                                     {"CodiceCondizioniPagamento", "TP02"}})
            t.FieldByName(campo)->SetAsString(valore);
        t.FieldByName("Denominazione")->SetAsString(Cliente(n));
        t.Post();
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        if (!r.Active()) r.Open();
        r.EmptyTable();
        for (int i = 1; i <= kRighe; ++i) {
            r.Append();
            r.FieldByName("Nome")->SetAsString("ART" + std::to_string(i));
            r.FieldByName("Descrizione")
                ->SetAsString("Articolo numero " + std::to_string(i) + " della fattura " +
                              std::to_string(n));
            r.FieldByName("Quantita")->SetAsFloat(i);
            r.FieldByName("Prezzo")->SetAsFloat(10.5 + i);
            r.FieldByName("IVA")->SetAsFloat(i % 2 ? 22 : 10);
            r.FieldByName("CodiceIva")->SetAsString(i % 2 ? "22" : "10");
            r.FieldByName("IdLinea")->SetAsInteger(i);
            r.Post();
        }
        TAggregazioneImporti totali;
        TStringList valori(true);
        TCalcolaImporti::Istanza().CalcolaTotali(&totali, &valori, false);
        TCalcolaImporti::Istanza().ScriviTotali(totali);
        TStampaDocumento stampa(TTabelleStampa{
            &dc->TabellaClienteInFattura, &dc->TabellaArticoliInFattura, &dc->TabellaStampaArticoli,
            &dc->TabellaStampaContributi, &dc->TabellaRiepilogoIva, &dc->TabellaDettaglioCalcolo,
            &dc->TabellaRiepilogo, &dc->TabellaDiciture});
        stampa.PreparaRigheStampa();
        stampa.PreparaTotaliStampa(dc->TabellaClienteInFattura);
        archivio->TrovaDocumento(n, "");
        TChiaveDocumento chiave;
        chiave.Tipologia = "FT";
        chiave.Numero = n;
        chiave.Data = Data(n);
        chiave.Denominazione = Cliente(n);
        return chiave;
    }
};

std::string CartellaXml() {
    const char* d = std::getenv("ZV_BENCH_XML_DIR");
    return d && *d ? std::string(d) : (fs::temp_directory_path() / "bench_fe_xml").string();
}

// `n` documents into `cartella`, in one batch or each alone.
int Esporta(Ambiente& ambiente, benchmark::State& state, const std::string& cartella, int n,
            bool lotto) {
    TFatturaElettronica writer(*ambiente.dc, *ambiente.archivio);
    writer.CartellaTemplate = ZV_SOURCE_DIR "/fiscal/templates";
    if (lotto) writer.IniziaLotto(cartella);
    int scritti = 0;
    for (int i = 1; i <= n; ++i) {
        state.PauseTiming();
        const TChiaveDocumento chiave = ambiente.Componi(i);
        state.ResumeTiming();
        writer.CompilaTabellaFe(chiave);
        const std::string nome = writer.CreaNomeFileXML(chiave);
        if (writer.GeneraXML(chiave, cartella + "/" + nome, true).empty()) ++scritti;
    }
    if (lotto) writer.ConfermaLotto();
    return scritti;
}

void MilleFattureDiVentiRighe(benchmark::State& state) {
    Ambiente ambiente;
    const std::string cartella = CartellaXml();
    fs::remove_all(cartella);
    fs::create_directories(cartella);
    int scritti = 0;
    for (auto _ : state) scritti += Esporta(ambiente, state, cartella, kFatture, true);
    state.counters["file"] = scritti;
}
BENCHMARK(MilleFattureDiVentiRighe)->Unit(benchmark::kSecond)->Iterations(1);

void CentoFattureUnaAllaVolta(benchmark::State& state) {
    Ambiente ambiente;
    const std::string cartella = (fs::temp_directory_path() / "bench_fe_singole").string();
    fs::remove_all(cartella);
    fs::create_directories(cartella);
    int scritti = 0;
    for (auto _ : state) scritti += Esporta(ambiente, state, cartella, 100, false);
    state.counters["file"] = scritti;
    fs::remove_all(cartella);
}
BENCHMARK(CentoFattureUnaAllaVolta)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return EseguiBenchmarkQt(argc, argv);
}
