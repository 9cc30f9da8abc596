// The summaries over a company whose invoice index of one year holds 50,000 documents of 3,000
// customers (a credit note every tenth): the standard summary filling TabellaFattureReport
// (both orderings; the index loaded and the archive's type given back included), the customer
// ledger of one customer and of a customer holding every document, and one redraw of the
// statistics chart for the year and for a month. Runs headless in a temporary folder removed
// at the end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <string>

#include "archive/ArchivioDocumenti.h"
#include "bench/fixture/AziendaBench.h"
#include "datastore/DataModule.h"
#include "datastore/TableDesigns.h"
#include "platform/base/DateTime.h"
#include "platform/base/SysUtils.h"
#include "reports/MastrinoCliente.h"
#include "reports/SceltaRiepilogo.h"
#include "reports/Statistiche.h"

namespace {

constexpr int kDocumenti = 50000;
constexpr int kAnno = 2024;

struct Azienda : TAziendaBench {
    Azienda() : TAziendaBench({.cartella = "bench_riepiloghi"}) {
        const std::string cartella = radice + "shared/Data/DITTA/";
        Indice(cartella, kAnno, false);
        Indice(cartella, kAnno - 1, true);
        ApriArchivio().ImpostaTipologiaAnno("FATTURE", kAnno);
    }

    // The index of a year: customer i * 7919 mod 3000 (customer "Cliente 0" has about 17
    // documents) or, with `unico`, one customer for all; dates spread over the year, a credit
    // note every tenth document, every tenth paid a month later.
    void Indice(const std::string& cartella, int anno, bool unico) {
        auto t = CreateDesignedTable("TabellaFatture");
        t->Open();
        t->DisableControls();
        const TDateTime inizio = EncodeDate(anno, 1, 1);
        for (int i = 0; i < kDocumenti; ++i) {
            const double segno = i % 10 == 9 ? -1 : 1;
            const double importo = segno * ((i * 37) % 10000) / 3.0;
            const TDateTime data = inizio + i * 365 / kDocumenti;
            t->Append();
            t->FieldByName("Fattura")->SetAsInteger(i + 1);
            t->FieldByName("Data")->SetAsDateTime(data);
            t->FieldByName("Denominazione")
                ->SetAsString(unico ? std::string("Unico")
                                    : "Cliente " + std::to_string((i * 7919) % 3000));
            t->FieldByName("Tipologia")->SetAsString(segno < 0 ? "NC" : "FT");
            t->FieldByName("ImportoTotale")->SetAsFloat(importo);
            t->FieldByName("IvaTotale")->SetAsFloat(importo * 0.22);
            t->FieldByName("ImportoComplessivo")->SetAsFloat(importo * 1.22);
            t->FieldByName("Pagato")->SetAsBoolean(i % 10 == 0);
            t->FieldByName("DataPagamento")->SetAsDateTime(data + 30);
            t->Post();
        }
        t->EnableControls();
        ForceDirectories(cartella);
        t->SaveToFileViaFormat(cartella + "FT" + std::to_string(anno) + ".DAT", &dc->SaveFormat);
    }
};

Azienda& Ditta() {
    static Azienda azienda;
    return azienda;
}

void BM_RiepilogoStandard(benchmark::State& state) {
    Azienda& a = Ditta();
    TFormSceltaRiepilogo form;
    form.EditAnno->setCurrentIndex(kAnno - TFormSceltaRiepilogo::kPrimoAnno);
    const std::string ordinamento = state.range(0) == 0 ? "Fat" : "Cli";
    for (auto _ : state) {
        form.PreparaRiepilogoStandard("01/01/2024", "31/12/2024", "", "FATTURE", "Orz",
                                      ordinamento);
        benchmark::DoNotOptimize(a.dc->TabellaFattureReport.RecordCount());
    }
    state.counters["righe"] = a.dc->TabellaFattureReport.RecordCount();
}
BENCHMARK(BM_RiepilogoStandard)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("percliente")
    ->Unit(benchmark::kMillisecond);

void BM_Mastrino(benchmark::State& state) {
    Azienda& a = Ditta();
    TFormMastrinoCliente form;
    const bool unico = state.range(0) == 1;
    const int anno = unico ? kAnno - 1 : kAnno;
    for (auto _ : state) {
        form.CalcolaMastrino(unico ? "Unico" : "Cliente 0", EncodeDate(anno, 1, 1),
                             EncodeDate(anno, 12, 31));
        benchmark::DoNotOptimize(form.TotaleDare());
    }
    state.counters["righe"] = a.dc->TabellaMastrino.RecordCount();
}
BENCHMARK(BM_Mastrino)->Arg(0)->Arg(1)->ArgName("tutti")->Unit(benchmark::kMillisecond);

void BM_RidisegnaGrafico(benchmark::State& state) {
    Ditta();
    TFormStatistiche form;
    form.resize(900, 600);
    form.show();
    form.EditAnno->setCurrentIndex(kAnno - TFormStatistiche::kPrimoAnno);
    form.EditMese->setCurrentIndex(static_cast<int>(state.range(0)));
    QApplication::processEvents();
    for (auto _ : state) {
        form.CreaGrafico("ImportoTotale", "Importo");
        // The chart is painted as the window would show it.
        benchmark::DoNotOptimize(form.grab());
    }
    state.counters["punti"] = form.CalculateDays() + 1;
}
BENCHMARK(BM_RidisegnaGrafico)->Arg(0)->Arg(3)->ArgName("mese")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return EseguiBenchmarkQt(argc, argv);
}
