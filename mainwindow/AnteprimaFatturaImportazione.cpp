// Documents and tables that come without the wizard: the "Importazione" submenu of the tables
// menu, and the replication of the shown document.
#include <cmath>

#include "Support/Aspetto.h"
#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/ReplicaDocumenti.h"
#include "datastore/DataModule.h"
#include "documents/ServizioArchivio.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/ImportazioneVecchia.h"
#include "mainwindow/SelezioneData.h"
#include "registries/DataWrapper.h"
#include "registries/ListaClienti.h"

// Connects the old-version and XML imports to menu entries and replicates the open document for
// several customers on one date. The table and invoice entries share a helper that looks up the
// archive at the click and builds a short-lived TImportazioneVecchia; without a data module or a
// suitable archive the click does nothing. Replication asks for the date, then the customers, then
// a confirmation, and stops at the first one that is refused.
void TFormAnteprimaFattura::CostruisciMenuImportazione() {
    TMenuItem* importazione =
        Voce(PopTabelle->SubItems(), "PopImportazioneVecchie", "Importazione");
    QWidget* menu = importazione->SubItems();
    // The archive service and the data module exist once the program has started.
    auto importa = [](auto&& azione) {
        // The import needs the concrete class and not just the interface. The cast gives null both
        // without a service and with another implementation.
        auto* archivio = dynamic_cast<TArchivioDocumenti*>(ArchivioRegistrato());
        if (!DC || !archivio) return;
        TImportazioneVecchia importazione(*DC, *archivio);
        azione(importazione, *DC);
    };
    struct VoceTabella {
        const char* nome;
        const char* testo;
        const char* tabella;
    };
    static constexpr VoceTabella kTabelle[] = {
        {"PopImportaArticoli", "Importa Articoli da Zelvano 2.9.x", "Articoli"},
        {"PopImportaClienti", "Importa Clienti da Zelvano 2.9.x", "Clienti"},
        {"PopImportaDitte", "Importa Ditte da Zelvano 2.9.x", "Ditta"},
    };
    for (const VoceTabella& v : kTabelle) {
        // Copied into the action as a string, because the click comes long after this loop has
        // ended.
        const std::string tabella = v.tabella;
        AddMenuItem(
            this, menu, v.nome, v.testo,
            [importa, tabella](TMenuItem*) {
                importa([&tabella](TImportazioneVecchia& i, TDC& dc) {
                    // Whatever is not "Articoli" or "Clienti" goes to the company table, so a new
                    // row in kTabelle needs its own branch here.
                    TDataSet& destinazione = tabella == "Articoli"  ? dc.TabellaArticoli
                                             : tabella == "Clienti" ? dc.TabellaClienti
                                                                    : dc.TabellaDitta;
                    // Of the three tables only the company one is loaded again, and only when the
                    // import returned true.
                    if (i.ImportaTabellaVecchiaVersione(destinazione, "Data", tabella) &&
                        tabella == "Ditta")
                        dc.CaricaTabella(true, &dc.TabellaDitta, "Data", "Ditta", "Ordine");
                });
            },
            0);
    }
    AddMenuItem(
        this, menu, "PopImportaFatture", "Importa Fatture da Zelvano 2.9.x",
        [importa](TMenuItem*) {
            importa([](TImportazioneVecchia& i, TDC&) { i.ImportaFatture(); });
        },
        0);
    // The documents of a tag-per-line file, as the plug-in tools leave them.
    AddMenuItem(
        this, menu, "PopImportadaXML", "Importa da XML",
        [this](TMenuItem*) {
            // Caught inside the action, since an exception must not escape from a slot into Qt's
            // event loop.
            try {
                PopImportadaXMLClick();
            } catch (const std::exception& e) {
                ReportCaught(e, e.what(), "PopImportadaXMLClick", 1);
            }
        },
        0);
}

void TFormAnteprimaFattura::PopReplicaDocumentoClick() {
    auto* archivio = dynamic_cast<TArchivioDocumenti*>(ArchivioRegistrato());
    if (!DC || !archivio) return;
    if (!DocumentoAperto()) {
        MsgError("MsgErr.NeedADoc", "E' necessario creare o caricare una fattura");
        return;
    }
    TFormSelezioneData* finestra = SelezioneData::Create();
    if (!finestra) return;
    // The whole part of a date value is the day, so floor drops the time: 45000.75 becomes 45000.
    const TDateTime data = std::floor(finestra->ScegliData("Selezionare data"));
    finestra->close();
    // A cancelled date choice cancels the replication: no documents of date 0.
    if (data == 0) return;
    // Set by the customer selection and passed on to the replication.
    bool stessaModalita = false;
    const TClientiReplica clienti = SelezionaClientiMultipli(this, stessaModalita);
    if (clienti.empty()) return;
    TReplicaDocumenti replica(*archivio);
    if (replica.ConfermaReplica(clienti, data))
        replica.ReplicaDocumenti(clienti, data, stessaModalita);
}
