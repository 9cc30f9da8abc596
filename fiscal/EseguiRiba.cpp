/*
 * Fills a RiBa generator from a list, then runs it in one of two ways, as CBI lines or as print
 * tables. Both ways ask the run data first, pass the generator a callback that stores receipts in
 * TabellaRiba, and save that table only when the outcome is Ok. The creditor is read while the
 * generator is built, so TabellaDitta must already stand on the right company. The callback holds
 * a reference to the data module, which must outlive it.
 */
#include "fiscal/EseguiRiba.h"

#include "Support/Messaggi.h"
#include "datastore/DataModule.h"
#include "fiscal/DatiRiba.h"
#include "platform/base/DateTime.h"
#include "platform/db/DataSet.h"

namespace Riba {

namespace {

// An empty std::function tests false, so the default argument of both runs leads to the dialog.
std::unique_ptr<TDatiRibaCBI> Chiedi(const TChiediDati& chiedi) {
    return chiedi ? chiedi() : DatiRiba::ChiediDatiRiba();
}

TRibaGenerator::TMemorizzaRicevuta Memorizzatore(TDC& dc, const TTrovaRiba& trova) {
    return [&dc, trova](const TDatiRicevutaCBI& r, const TDatiRibaCBI& dati) {
        int anno = 0, mese = 0, giorno = 0;
        DecodeDate(r.GiornoDocumento, anno, mese, giorno);
        // The year comes from the document's date, not from the run's. Without a lookup the
        // receipt counts as not found.
        const bool trovata = trova && trova(r.Fattura, r.Modificatore, r.Tipologia, anno);
        MemorizzaRicevuta(dc.TabellaRiba, trovata, r, dati);
    };
}

void SalvaTabellaRiba(TDC& dc) {
    dc.SalvaTabella(false, &dc.TabellaRiba, "Data", "Riba", 1);
}

}  // namespace

std::unique_ptr<TRibaGenerator> GeneratoreSelezionati(TDC& dc, TDataSet& elenco) {
    auto g = std::make_unique<TRibaGenerator>();
    g->ImpostaAzienda(std::make_unique<TDatiAziendaCBI>(dc.TabellaDitta));
    // A closed or empty list still gives a generator, with its creditor and no disposition.
    if (!elenco.Active() || elenco.IsEmpty()) return g;
    const TBookmark qui = elenco.GetBookmark();
    elenco.DisableControls();
    try {
        for (elenco.First(); !elenco.Eof(); elenco.Next()) {
            if (!elenco.FieldByName("Selezione")->AsBoolean()) continue;
            g->AggiungiDisposizione(std::make_unique<TDisposizioneCBI>(
                TDatiDebitoreCBI(elenco, dc.TabellaClienti, dc.TabellaFiscaleClienti),
                TDatiRicevutaCBI(elenco)));
        }
    } catch (...) {
        elenco.EnableControls();
        throw;
    }
    if (elenco.BookmarkValid(qui)) elenco.GotoBookmark(qui);
    elenco.EnableControls();
    return g;
}

TEsitoRiba GeneraTracciato(TRibaGenerator& generatore, TDC& dc, const TTrovaRiba& trova,
                           const TChiediDati& chiedi) {
    std::unique_ptr<TDatiRibaCBI> dati = Chiedi(chiedi);
    if (!dati) return {};
    TEsitoRiba esito = generatore.GeneraTracciato(*dati, Memorizzatore(dc, trova));
    if (esito.Ok()) SalvaTabellaRiba(dc);
    return esito;
}

bool PreparaStampa(TRibaGenerator& generatore, TDC& dc, const TTrovaRiba& trova,
                   const TChiediDati& chiedi) {
    std::unique_ptr<TDatiRibaCBI> dati = Chiedi(chiedi);
    if (!dati) return false;
    const TEsitoRiba esito = generatore.CompilaStampa(
        *dati, dc.TabellaRibaDebitore, dc.TabellaRibaCreditore, Memorizzatore(dc, trova));
    if (!esito.Ok()) {
        MostraRifiuto(esito);
        return false;
    }
    SalvaTabellaRiba(dc);
    return true;
}

void MostraRifiuto(const TEsitoRiba& esito) {
    MsgErrorFull(esito.ChiaveErrore, esito.Testo, "Operazione non eseguita", &esito.Parametri);
}

}  // namespace Riba
