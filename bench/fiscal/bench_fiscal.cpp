// One e-invoice of 200 lines through a 300-line template (checking and writing pass), and the
// health-expense walk over 2,000 documents with 10,000 expense rows.
#include <benchmark/benchmark.h>

#include <memory>

#include "datastore/engine/MemTable.h"
#include "fiscal/MotoreTemplate.h"
#include "platform/db/Fields.h"

namespace {

// Times the template engine on tables built in memory, with no file or database involved. Tabella
// makes an open, empty table from a list of names and types; each benchmark fills its tables,
// registers them in a TElencoModuli under the module and table names that its template lines use,
// and hands that list to the engine through TServiziTemplate. All of this happens before the timed
// loop, which runs only ElaboraRigheTemplate, twice per iteration for the invoice and once for the
// health expenses.
std::unique_ptr<TvekMemTable> Tabella(
    std::initializer_list<std::pair<const char*, TFieldType>> campi) {
    auto t = std::make_unique<TvekMemTable>();
    // Only text fields carry a length, 60 characters, which is ample for the longest description
    // built below, 25 characters.
    for (const auto& [nome, tipo] : campi)
        t->FieldDefs().Add(nome, tipo, tipo == ftString ? 60 : 0);
    t->CreateTable();
    t->Open();
    return t;
}

void FatturaDi200Righe(benchmark::State& state) {
    auto stampa = Tabella({{"IdLinea", ftInteger},
                           {"TipoRiga", ftString},
                           {"Descrittivo", ftBoolean},
                           {"Descrizione", ftString},
                           {"Prezzo", ftString}});
    for (int i = 1; i <= 200; ++i) {
        stampa->Append();
        stampa->FieldByName("IdLinea")->SetAsInteger(i);
        stampa->FieldByName("TipoRiga")->SetAsString("AR");
        stampa->FieldByName("Descrittivo")->SetAsBoolean(false);
        stampa->FieldByName("Descrizione")
            ->SetAsString("Articolo numero " + std::to_string(i) + " & co.");
        stampa->FieldByName("Prezzo")->SetAsString(std::to_string(i) + ",5");
        stampa->Post();
    }
    TElencoModuli moduli;
    moduli.AggiungiTabella("DC", "TabellaStampaArticoli", stampa.get());
    std::vector<std::string> tpl{"<?xml version=\"1.0\"?>", "<Body>"};
    // The two lines above plus Campo0 to Campo277 make 280. The repeated block adds its opening
    // line, 8 pairs and its closing line, giving 298; one Fine line and the closing Body bring the
    // template to exactly 300.
    for (int i = 0; tpl.size() < 280; ++i)
        tpl.push_back("\t<Campo" + std::to_string(i) +
                      ">@MaxSize=60@@TestoFromDb@:testo fisso</Campo" + std::to_string(i) + ">");
    tpl.push_back(
        "\t<DettaglioLinee fe_cmd=\"RepeatOn_DC.TabellaStampaArticoli\" fe_par=\"Escludi=CT\">");
    for (int i = 0; i < 8; ++i) {
        tpl.push_back(
            "\t\t<Descrizione>@MaxSize=20@@Mandatory=TRUE@@TestoFromDb@:[DC.TabellaStampaArticoli."
            "Descrizione]</Descrizione>");
        tpl.push_back("\t\t<Prezzo>@PrezzoFromDb@:[DC.TabellaStampaArticoli.Prezzo]</Prezzo>");
    }
    tpl.push_back("\t</DettaglioLinee>");
    while (tpl.size() < 299) tpl.push_back("\t<Fine/>");
    tpl.push_back("</Body>");
    TServiziTemplate servizi;
    servizi.tabelle = &moduli;
    TStringList hints;
    for (auto _ : state) {
        // A fresh list for each iteration keeps messages from piling up across iterations; the
        // checking pass and the writing pass share it.
        std::vector<std::string> messaggi;
        ElaboraRigheTemplate(TDialettoTemplate::FatturaElettronica, tpl, hints, servizi, false,
                             messaggi);
        auto uscita = ElaboraRigheTemplate(TDialettoTemplate::FatturaElettronica, tpl, hints,
                                           servizi, true, messaggi);
        benchmark::DoNotOptimize(uscita);
    }
}
BENCHMARK(FatturaDi200Righe)->Unit(benchmark::kMillisecond);

void SistemaTS2000Documenti(benchmark::State& state) {
    auto fatture = Tabella({{"Numero", ftInteger}, {"Modificatore", ftString}});
    auto spese = Tabella({{"Numero", ftInteger}, {"Importo", ftString}});
    for (int i = 0; i < 2000; ++i) {
        fatture->Append();
        fatture->FieldByName("Numero")->SetAsInteger(i);
        fatture->FieldByName("Modificatore")->SetAsString("");
        fatture->Post();
    }
    // Five rows per document, stored in the reverse order of the documents.
    for (int i = 9999; i >= 0; --i) {
        spese->Append();
        // Integer division gives five consecutive values of i the same document: 9999 to 9995
        // belong to 1999, and 4 to 0 to document 0, whose rows are therefore the last in the table
        // although its document comes first.
        spese->FieldByName("Numero")->SetAsInteger(i / 5);
        spese->FieldByName("Importo")->SetAsString(std::to_string(i) + ",25");
        spese->Post();
    }
    TElencoModuli moduli;
    moduli.AggiungiTabella("DcVantix", "TabellaFattureTS", fatture.get());
    moduli.AggiungiTabella("DcVantix", "TabellaSpeseTS", spese.get());
    // The inner block names Numero as its parameter, the field both tables have in common, so that
    // field must keep the same name in each.
    const std::vector<std::string> tpl{
        "<Precompilata>",
        "\t<documentoSpesa fe_cmd=\"RepeatOn_DcVantix.TabellaFattureTS\" fe_par=\"\">",
        "\t\t<numDocumento>@TestoFromDb@:[DcVantix.TabellaFattureTS.Numero]</numDocumento>",
        "\t\t<voceSpesa fe_cmd=\"RepeatOnInner_DcVantix.TabellaSpeseTS\" fe_par=\"Numero\">",
        "\t\t\t<importo>@NumeroFromDb@:[DcVantix.TabellaSpeseTS.Importo]</importo>",
        "\t\t</voceSpesa>",
        "\t</documentoSpesa>",
        "</Precompilata>"};
    TServiziTemplate servizi;
    servizi.tabelle = &moduli;
    TStringList hints;
    for (auto _ : state) {
        std::vector<std::string> messaggi;
        auto uscita =
            ElaboraRigheTemplate(TDialettoTemplate::SistemaTS, tpl, hints, servizi, true, messaggi);
        benchmark::DoNotOptimize(uscita);
    }
}
BENCHMARK(SistemaTS2000Documenti)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
