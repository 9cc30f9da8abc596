// A RiBa run of 10,000 ticked documents of 1,000 customers: each disposition built from its
// listed row with the customer looked up by name in the registry and in the bank data, then
// the CBI records written to a file (the goal: under 2 s in all); and the same receipts as
// paper print tables.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "datastore/TableDesigns.h"
#include "datastore/engine/MemTable.h"
#include "fiscal/RibaCBI.h"
#include "platform/base/DateTime.h"
#include "platform/base/FormatSettings.h"

namespace {

// Ten receipts fall to each customer: the list repeats the thousand names ten times over.
constexpr int kRicevute = 10000;
constexpr int kClienti = 1000;

std::unique_ptr<TvekMemTable> Tabella(const char* nome) {
    auto t = CreateDesignedTable(nome);
    if (!t->Active()) t->Open();
    return t;
}

// The name is the key that ties the three tables together, so every one of them must get it from
// here. Listed row 1234 carries "Cliente 234 S.r.l.", the same text as row 234 of the registry and
// of the bank data.
std::string Nome(int i) {
    return "Cliente " + std::to_string(i) + " S.r.l.";
}

struct Dati {
    std::unique_ptr<TvekMemTable> clienti = Tabella("TabellaClienti");
    std::unique_ptr<TvekMemTable> fiscali = Tabella("TabellaFiscaleClienti");
    std::unique_ptr<TvekMemTable> elenco = Tabella("TabellaDocumentiFiltrati");
    TDatiAziendaCBI azienda;

    Dati() {
        // This is a setting of the whole process, made before the first row is written and left in
        // place for the generator's runs.
        FormatSettings = TFormatSettings::Italian();
        for (int i = 0; i < kClienti; ++i) {
            clienti->Append();
            clienti->FieldByName("Denominazione")->SetAsString(Nome(i));
            clienti->FieldByName("CodiceFiscale")->SetAsString("RSSMRA80A01F205X");
            clienti->FieldByName("Indirizzo")->SetAsString("Via Città " + std::to_string(i));
            clienti->FieldByName("CAP")->SetAsString("20100");
            clienti->FieldByName("Citta")->SetAsString("Milano");
            clienti->FieldByName("Provincia")->SetAsString("MI");
            clienti->Post();
            fiscali->Append();
            fiscali->FieldByName("Denominazione")->SetAsString(Nome(i));
            fiscali->FieldByName("Abi")->SetAsString("05034");
            fiscali->FieldByName("Cab")->SetAsString("11701");
            fiscali->FieldByName("Conto")->SetAsString("CC0012345678");
            fiscali->FieldByName("Banca")->SetAsString("Banca Uno");
            fiscali->FieldByName("Filiale")->SetAsString("Agenzia 3");
            fiscali->Post();
        }
        for (int i = 0; i < kRicevute; ++i) {
            elenco->Append();
            elenco->FieldByName("Denominazione")->SetAsString(Nome(i % kClienti));
            elenco->FieldByName("Tipologia")->SetAsString("FT");
            elenco->FieldByName("Fattura")->SetAsInteger(i + 1);
            // Both dates move by the same offset, so each due date falls 59 days after its
            // document (1 January to 1 March 2018). The offset starts over after 365 rows.
            elenco->FieldByName("Data")->SetAsDateTime(EncodeDate(2018, 1, 1) + i % 365);
            elenco->FieldByName("DataScadenza")->SetAsDateTime(EncodeDate(2018, 3, 1) + i % 365);
            // Each amount ends in half a cent (100.125, 101.125 and so on), a fraction that a
            // double holds exactly, so no amount is a whole number of cents.
            elenco->FieldByName("ImportoPagare")->SetAsFloat(100.125 + i);
            elenco->FieldByName("Selezione")->SetAsBoolean(true);
            elenco->Post();
        }
        azienda.Abi = 3069;
        azienda.Cab = 1234;
        azienda.CodiceSIA = "A1B2C";
        azienda.CodiceFiscale = "01234567890";
        azienda.Conto = "12345";
        azienda.Denominazione = "Ditta Rossi S.r.l.";
    }

    // Fills a new generator from the tables, which stay as they were except for the list's cursor,
    // left at the end. The generator takes ownership of what it gets, so the company's data is
    // copied on each call and can serve the next pass.
    void Riempi(TRibaGenerator& g) {
        g.ImpostaAzienda(std::make_unique<TDatiAziendaCBI>(azienda));
        for (elenco->First(); !elenco->Eof(); elenco->Next()) {
            if (!elenco->FieldByName("Selezione")->AsBoolean()) continue;
            // The list is handed over as a table, not as a row, so its cursor must stand on the
            // receipt being added.
            g.AggiungiDisposizione(std::make_unique<TDisposizioneCBI>(
                TDatiDebitoreCBI(*elenco, *clienti, *fiscali), TDatiRicevutaCBI(*elenco)));
        }
    }
};

// The dates and the support name are fixed, so every pass asks for the same run.
TDatiRibaCBI Run() {
    TDatiRibaCBI dati("MI", 778899, EncodeDate(2017, 1, 10));
    dati.DataCreazione = EncodeDate(2018, 4, 2);
    dati.NomeSupporto = "INVIO DEL 02/04/2018";
    return dati;
}

void FileCbiDi10000Ricevute(benchmark::State& state) {
    Dati d;
    // The process number keeps two runs at the same time from writing to one file.
    const std::string file = "/tmp/bench_riba_" + std::to_string(getpid()) + ".txt";
    for (auto _ : state) {
        TRibaGenerator g;
        d.Riempi(g);
        TDatiRibaCBI dati = Run();
        const TEsitoRiba esito = g.GeneraTracciato(dati);
        std::string chiave, errore;
        // Seven lines per receipt plus two for the whole run: 7 * 10000 + 2 = 70002. The file is
        // written only when the result is good and the count is right, because the conditions are
        // tried from left to right.
        if (!esito.Ok() || esito.Righe.size() != 7u * kRicevute + 2u ||
            !ScriviFileRiba(file, esito.Righe, chiave, errore))
            state.SkipWithError("the run failed");
    }
    std::remove(file.c_str());
    // Counting receipts rather than passes makes the report show receipts per second.
    state.SetItemsProcessed(state.iterations() * kRicevute);
}
BENCHMARK(FileCbiDi10000Ricevute)->Unit(benchmark::kMillisecond);

// The tables are made once, outside the timing, and compiled into again on each pass; the
// generator is new each time, so receipts never pile up between passes.
void StampaDi10000Ricevute(benchmark::State& state) {
    Dati d;
    auto debitori = Tabella("TabellaRibaDebitore");
    auto creditore = Tabella("TabellaRibaCreditore");
    for (auto _ : state) {
        TRibaGenerator g;
        d.Riempi(g);
        TDatiRibaCBI dati = Run();
        if (!g.CompilaStampa(dati, *debitori, *creditore).Ok()) state.SkipWithError("refused");
    }
    state.SetItemsProcessed(state.iterations() * kRicevute);
}
BENCHMARK(StampaDi10000Ricevute)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
