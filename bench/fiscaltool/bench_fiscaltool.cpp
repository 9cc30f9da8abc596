// Function 5 of the stand-in tool (sign every file, then archive) over a sending of 500
// invoices of about 6 KB each, with an RSA signing certificate made by the openssl program.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/fiscaltool/Strumento.h"

namespace {

// The folder is made on the first call only, as the initialiser of a static; later calls return
// the same path. It ends in a slash, so file names are simply appended.
std::string Cartella() {
    static std::string dir = [] {
        char modello[] = "/tmp/bench_fiscaltool_XXXXXX";
        std::string d = std::string(mkdtemp(modello)) + "/";
        // The exit handler must be a plain function and so can't capture d; it reads this static
        // copy. Being built before the handler is registered, the copy is still alive when the
        // handler runs.
        static const std::string via = d;
        std::atexit([] { std::filesystem::remove_all(via); });
        std::string comandi = "cd " + d +
                              " && openssl req -x509 -newkey rsa:2048 -nodes"
                              " -keyout k.pem -out c.pem -days 2 -subj /CN=Bench >/dev/null 2>&1"
                              " && openssl pkcs12 -export -inkey k.pem -in c.pem -out firma.p12"
                              " -passout pass:1234 >/dev/null 2>&1";
        // The commands are joined with &&, so the failure of one gives a non-zero status and stops
        // the run before an unusable certificate is measured.
        if (std::system(comandi.c_str()) != 0) std::abort();
        std::string riga =
            "<DettaglioLinee><NumeroLinea>1</NumeroLinea><Descrizione>Articolo "
            "di prova</Descrizione><PrezzoUnitario>10.00</PrezzoUnitario>"
            "</DettaglioLinee>\r\n";
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<p:FatturaElettronica>\r\n";
        while (xml.size() < 6000) xml += riga;
        xml += "</p:FatturaElettronica>\r\n";
        for (int i = 1; i <= 500; ++i) {
            // Adding 100000 and dropping the first digit pads the number to five digits: 1 becomes
            // 00001 and 500 becomes 00500.
            std::string n = std::to_string(100000 + i).substr(1);
            WriteFileAtomically(d + "export/IT01234567890_" + n + ".xml", xml);
        }
        // The archive is written beside export/, not in it, so one pass doesn't add its result to
        // the next one's input.
        WriteFileAtomically(d + "FatturaFe.properties",
                            "TIPO_FUNZIONE=5\r\nAMBIENTE=TEST\r\nFILE_SCAMBIO=" + d +
                                "scambio.txt\r\nFILE_ERRORE=" + d +
                                "errore.txt\r\nFILE_INPUT=" + d + "export/\r\nFILE_OUTPUT=" + d +
                                "archivio.zip\r\nLIBRARY_PATH=" + d + "firma.p12\r\n");
        return d;
    }();
    return dir;
}

void FirmaEArchivia500(benchmark::State& state) {
    std::string d = Cartella();
    // The last value must equal the password the PKCS#12 file was exported with in Cartella.
    fiscaltool::Avvio avvio{d + "Brixel.jar", d + "FatturaFe.properties", "", "1234"};
    for (auto _ : state) {
        if (fiscaltool::Esegui(avvio) != fiscaltool::Successo) state.SkipWithError("tool failed");
    }
}
BENCHMARK(FirmaEArchivia500)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
