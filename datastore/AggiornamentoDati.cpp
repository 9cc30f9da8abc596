/*
 * Drives the table file upgrade over a whole installation. The company list is upgraded and loaded
 * first, because the loop over it decides which company's folder each step works on; every
 * company's tables and documents follow, then the shared folder, and the data version last. The
 * tables of the data modules serve both as the designs and as working space, so their contents are
 * replaced as files pass through them.
 */
#include "datastore/AggiornamentoDati.h"

#include "Support/Settings.h"
#include "datastore/AggiornaTabelle.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/VersioneDati.h"
#include "platform/base/SysUtils.h"

namespace {

// The composed path is used as a file mask, so a table without a file gives an empty list and
// nothing happens. The table passed must be the one designed for that name, since its fields
// decide what the rewritten file looks like.
void Aggiorna(TDC& dc, bool condivisa, const char* nome, TvekMemTable& tabella) {
    UpgradeTableFiles(dc.ComponiPercorsoTabella(condivisa, nome), tabella, dc.SaveFormat);
}

}  // namespace

void AggiornaTabelleDitta(TDC& dc, bool condivisa) {
    Aggiorna(dc, condivisa, "Appunti", dc.TabellaAppunti);
    Aggiorna(dc, condivisa, "Clienti", dc.TabellaClienti);
    Aggiorna(dc, condivisa, "Articoli", dc.TabellaArticoli);
    Aggiorna(dc, condivisa, "Contributi", dc.TabellaContributi);
    Aggiorna(dc, condivisa, "AliquoteIva", dc.TabellaAliquoteIva);
    Aggiorna(dc, condivisa, "UnitaMisura", dc.TabellaUnitaMisura);
    Aggiorna(dc, condivisa, "AltroFatture", dc.TabellaAltroFatture);
    Aggiorna(dc, condivisa, "Commenti", dc.TabellaCommenti);
    Aggiorna(dc, condivisa, "Diciture", dc.TabellaDiciture);
    Aggiorna(dc, condivisa, "FiscaleClienti", dc.TabellaFiscaleClienti);
    Aggiorna(dc, condivisa, "DocumentiImportati", dc.TabellaDocumentiImportati);
    // The star takes in every file whose name begins with the archive code. All of them go through
    // the one TabellaFatture design, so a field found in one file is also given to the files
    // handled after it.
    for (const std::string& codice : dc.CodiciArchivio())
        UpgradeTableFiles(dc.ComponiPercorsoTabella(condivisa, codice + "*"), dc.TabellaFatture,
                          dc.SaveFormat);
    TDcVantix& v = dc.DcVantix();
    Aggiorna(dc, condivisa, "Agenti", v.TabellaAgenti);
    Aggiorna(dc, condivisa, "MovimentiAgente", v.TabellaMovimentiAgente);
    Aggiorna(dc, condivisa, "CondizioniAgente", v.TabellaCondizioniAgente);
    Aggiorna(dc, condivisa, "Magazzino", v.TabellaMagazzino);
    Aggiorna(dc, condivisa, "Carichi", v.TabellaCarichi);
    Aggiorna(dc, condivisa, "SistemaTS", v.TabellaSistemaTS);
    Aggiorna(dc, condivisa, "SpeseTS", v.TabellaSpeseTS);
    Aggiorna(dc, condivisa, "FattureTS", v.TabellaFattureTS);
    Aggiorna(dc, condivisa, "FeDitta", v.TabellaFeDitta);
    Aggiorna(dc, condivisa, "FeInvio", v.TabellaFeInvio);
    Aggiorna(dc, condivisa, "FeEsito", v.TabellaFeEsito);
    Aggiorna(dc, condivisa, "FeInvioFatture", v.TabellaFeInvioFatture);
}

void ConvertiDocumentiAzienda(TDC& dc) {
    // File names are appended directly to these folders, which therefore must end with a
    // separator.
    const std::string lavoro = SharedSubDir("ImportsTemp");
    const std::string campioni = SharedSubDir("TableSamples");
    const std::vector<TArchiveTable> tabelle = {
        {lavoro + "Articoli.aft", &dc.TabellaArticoliInFattura},
        {lavoro + "Cliente.cft", &dc.TabellaClienteInFattura},
    };
    bool primo = true;
    for (const std::string& codice : dc.CodiciArchivio()) {
        const std::string cartella = dc.ComponiCartellaAzienda(codice);
        // Only the first code passes a samples folder. The empty string given for the others turns
        // sample writing off.
        UpgradeArchiveTables(cartella + "*.zvt", lavoro, tabelle, dc.SaveFormat, false,
                             primo ? campioni : std::string());
        primo = false;
    }
}

void AggiornaTabelleDati(TDC& dc) {
    UpgradeTableFiles(dc.ComponiPercorsoTabella(true, "Ditta"), dc.TabellaDitta, dc.SaveFormat);
    UpgradeTableFiles(dc.ComponiPercorsoTabella(true, "FeDitta"), dc.DcVantix().TabellaFeDitta,
                      dc.SaveFormat);
    // Loaded only after the upgrade above, which used this same table as its working space and
    // left it without the complete, ordered company list the loop needs.
    dc.CaricaTabella(true, &dc.TabellaDitta, "Data", "Ditta", "Ordine");
    // The calls in the loop take no company argument and rely on the current record of
    // TabellaDitta. Nothing called here may reload or move that table, or the walk would skip
    // companies or end early.
    for (dc.TabellaDitta.First(); !dc.TabellaDitta.Eof(); dc.TabellaDitta.Next()) {
        AggiornaTabelleDitta(dc, false);
        ConvertiDocumentiAzienda(dc);
        UpgradeTableFiles(SharedSubDir("TableSamples") + "StampaArticoli.dat",
                          dc.TabellaStampaArticoli, dc.SaveFormat);
    }
    // The loop leaves the cursor past the last company, so it is put back on the first before the
    // shared tables are handled.
    dc.TabellaDitta.First();
    AggiornaTabelleDitta(dc, true);
    GetConfigurazione()->WriteString(VersioneDati::Sezione, VersioneDati::ChiaveVersione,
                                     TDC::VersioneDati);
}
