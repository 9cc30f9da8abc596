/*
 * Each command builds a TSistemaTS for the environment found in the settings table and runs one
 * request for the protocol. The two downloads write to a fixed file name in the temporary folder
 * and show that file only when the download call returns true.
 */
#include "archive/ComandiSistemaTS.h"

#include "datastore/DcVantix.h"
#include "fiscal/SistemaTS.h"
#include "fiscal/StrumentiFiscali.h"
#include "fiscal/TabellaDettaglioErroriCSV.h"
#include "platform/db/DataSet.h"

namespace ComandiSistemaTS {

int Ambiente() {
    // A missing data module, a closed table and an empty one all give 0.
    if (!DcVantix) return 0;
    TDataSet& t = DcVantix->TabellaSistemaTS;
    if (!t.Active() || t.IsEmpty()) return 0;
    return static_cast<int>(t.FieldByName("Ambiente")->AsInteger());
}

void VerificaEsito(TDC& dc, const std::string& protocollo) {
    TSistemaTS ts(dc, Ambiente());
    ts.VerificaEsito(protocollo);
}

void RicevutaPDF(TDC& dc, const std::string& protocollo) {
    const std::string file = PercorsoTempSistemaTS("RicevutaPDF.pdf");
    TSistemaTS ts(dc, Ambiente());
    if (ts.ScaricaRicevutaPDF(protocollo, file)) ApriFileSistemaTS(file);
}

void DettaglioCSV(TDC& dc, const std::string& protocollo, QWidget* owner) {
    const std::string file = PercorsoTempSistemaTS("DettaglioCsv.csv");
    TSistemaTS ts(dc, Ambiente());
    if (ts.ScaricaDettaglioErrori(protocollo, file))
        MostraDettaglioErroriCSV(owner, PercorsoSistemaTS("DettaglioErroriMapping.hdr"), file);
}

}  // namespace ComandiSistemaTS
