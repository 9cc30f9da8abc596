// Two thousand health-expense documents of five lines each collected and written: the
// selected documents unpacked from their files in the archive of a company in a temporary data
// folder, the two export tables filled line by line, and the XML file written through the
// installed template, as the main window's export of a year does.
#include <benchmark/benchmark.h>

#include <string>

#include "Support/SupportDB.h"
#include "archive/ArchivioDocumenti.h"
#include "bench/fixture/AziendaBench.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "fiscal/SistemaTS.h"
#include "platform/base/DateTime.h"
#include "platform/base/SysUtils.h"

namespace {

// With kRighe this gives 10,000 lines in all. Ambiente alone reads both figures, so the counters
// at the end show what was really collected, not what was asked for.
constexpr int kDocumenti = 2000;
constexpr int kRighe = 5;

// The base class prepares the company; this constructor adds the region codes, the documents and
// the selection. All of it runs before the timed loop, which then only reads the archive and the
// selected rows.
struct Ambiente : TAziendaBench {
    Ambiente()
        : TAziendaBench(
              {.cartella = "bench_ts",
               .ditta = "DITTA1",
               .campi = {{"CodiceFiscale", "RSSMRA70A01F205Z"}, {"PartitaIVA", "01234567890"}}}) {
        ApriArchivio();
        TvekMemTable& p = vantix->TabellaSistemaTS;
        if (!p.Active()) p.Open();
        p.Append();
        for (auto [campo, valore] : {std::pair{"CodiceRegione", "030"},
                                     {"CodiceAsl", "308"},
                                     {"CodiceSsa", "123456"},
                                     {"TipoSpesa", "SP"}})
            p.FieldByName(campo)->SetAsString(valore);
        p.Post();
        // The type and the year's list are set before the first document, because Documento
        // appends its index rows to the loaded list. The list is saved once after the last one,
        // not once for each document.
        archivio->ImpostaTipologia("FT");
        archivio->CaricaElencoDocumenti(2024);
        for (int n = 1; n <= kDocumenti; ++n) Documento(n);
        archivio->SalvaElencoCorrente(2024);
        TvekMemTable& lista = dc->TabellaDocumentiFiltrati;
        if (!lista.Active()) lista.Open();
        TvekMemTable& e = dc->TabellaFatture;
        for (e.First(); !e.Eof(); e.Next()) {
            // Selezione is set after the copy by field name, so the copy can't overwrite it.
            lista.Append();
            CopyFieldsByName(e, lista);
            lista.FieldByName("Selezione")->SetAsBoolean(true);
            lista.Post();
        }
    }

    // The remainder keeps the dates inside 2024: n = 1 gives 2 January, n = 359 gives 25 December
    // and n = 360 starts again at 1 January.
    static TDateTime Data(int n) { return EncodeDate(2024, 1, 1) + n % 360; }
    static std::string Cliente(int n) { return "Paziente " + std::to_string(n); }

    // SalvaFileDocumentoData is passed only the date, the number and the name, so the customer and
    // line tables must be filled before it. Both are emptied first, or the rows of the previous
    // document would stay in them.
    void Documento(int n) {
        TvekMemTable& t = dc->TabellaClienteInFattura;
        if (!t.Active()) t.Open();
        t.EmptyTable();
        t.Append();
        t.FieldByName("Numero")->SetAsInteger(n);
        t.FieldByName("Data")->SetAsDateTime(Data(n));
        t.FieldByName("DataPagamento")->SetAsDateTime(Data(n));
        t.FieldByName("Tipologia")->SetAsString("FT");
        t.FieldByName("Denominazione")->SetAsString(Cliente(n));
        t.FieldByName("CodiceFiscale")->SetAsString("RSSMRA80A01F205X");
        t.Post();
        TvekMemTable& r = dc->TabellaArticoliInFattura;
        if (!r.Active()) r.Open();
        r.EmptyTable();
        for (int i = 1; i <= kRighe; ++i) {
            r.Append();
            r.FieldByName("Nome")->SetAsString("PRE" + std::to_string(i));
            r.FieldByName("Quantita")->SetAsFloat(1);
            // The prices run from 21 to 25, so with quantity 1 a document's lines add up to 115.
            r.FieldByName("Prezzo")->SetAsFloat(20 + i);
            r.FieldByName("IVA")->SetAsFloat(22);
            r.Post();
        }
        archivio->SalvaFileDocumentoData(Data(n), n, "", Cliente(n));
        TvekMemTable& e = dc->TabellaFatture;
        e.Append();
        // The index row repeats the number, date and name given to the document file, as these are
        // what tie the two together.
        e.FieldByName("Fattura")->SetAsInteger(n);
        e.FieldByName("Data")->SetAsDateTime(Data(n));
        e.FieldByName("Denominazione")->SetAsString(Cliente(n));
        e.FieldByName("Tipologia")->SetAsString("FT");
        e.Post();
    }
};

void DuemilaDocumentiDiCinqueRighe(benchmark::State& state) {
    Ambiente ambiente;
    const std::string file = ambiente.radice + "spese.xml";
    int spese = 0;
    for (auto _ : state) {
        // A new exporter for each pass, so none starts with the state of an earlier one.
        // RaccogliDati comes before Esporta, which is passed no documents of its own.
        TSistemaTS ts(*ambiente.dc, 0);
        ts.CartellaTemplate = ZV_SOURCE_DIR "/fiscal/templates";
        ts.RaccogliDati(ambiente.dc->TabellaDocumentiFiltrati, EncodeDate(2024, 1, 1),
                        EncodeDate(2024, 12, 31), "", "FT", "I");
        ts.Esporta(file, true, 0);
        spese = static_cast<int>(ambiente.vantix->TabellaSpeseTS.RecordCount());
    }
    state.counters["documenti"] =
        static_cast<double>(ambiente.vantix->TabellaFattureTS.RecordCount());
    state.counters["spese"] = spese;
    state.counters["byte"] = static_cast<double>(FileSize(file));
}
BENCHMARK(DuemilaDocumentiDiCinqueRighe)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return EseguiBenchmarkQt(argc, argv);
}
