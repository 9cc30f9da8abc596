// The second data module. See DcVantix.h.
#include "datastore/DcVantix.h"

#include "datastore/DataModule.h"
#include "datastore/TableDesigns.h"
#include "platform/base/Exception.h"

// Keeps the program's second group of tables (agents, stock, suppliers and the Fe tables) in
// memory and moves them to and from disk through the main data module. The constructor builds and
// opens the tables empty; they get their rows when CaricaTabelleDcVantix runs for the open
// company. Loads, saves and path lookups go through Dc(), so the main module must be linked first.
// Whether a table lives in the shared or the company folder is asked anew at each call, so the
// answer follows the company open at that moment.
TDcVantix* DcVantix = nullptr;

TDcVantix::TDcVantix() {
// The member's own spelling becomes its lookup name, so a design is applied only when its Name
// matches the member exactly, case included.
#define ZV_REGISTRA_TABELLA(nome) tabelle_.push_back({#nome, &nome});
    ZV_TABELLE_DCVANTIX(ZV_REGISTRA_TABELLA)
#undef ZV_REGISTRA_TABELLA
    for (const TTableDesign& d : DesignDcVantix().Tables)
        if (TvekMemTable* t = Tabella(d.Name)) ApplyTableDesign(*t, d);
    SrcAgenti.SetDataSet(&TabellaAgenti);
    SrcFattureFornitori.SetDataSet(&TabellaFattureFornitori);
    for (const TTableDesign& d : DesignDcVantix().Tables) {
        TvekMemTable* t = Tabella(d.Name);
        if (!t) continue;
        if (d.Master.Source) {
            // Any master source name other than "SrcAgenti" ends up on SrcFattureFornitori, so a
            // third master needs a new case here.
            t->SetMasterSource(std::string_view(d.Master.Source) == "SrcAgenti"
                                   ? &SrcAgenti
                                   : &SrcFattureFornitori);
            t->SetMasterFields(d.Master.Fields);
        }
    }
    // Masters first, so that their details find the master fields when they open.
    TabellaAgenti.Open();
    TabellaFattureFornitori.Open();
    for (const TTableDesign& d : DesignDcVantix().Tables)
        if (!d.CreatedClosed) Tabella(d.Name)->Open();
    // Set last: if a design or an Open raises, the global never points to a half-built module.
    DcVantix = this;
}

// The global is cleared only when it still points here, so destroying one instance leaves
// another's registration alone. Unlinking makes the main module's DcVantix() raise instead of
// returning a dead reference.
TDcVantix::~TDcVantix() {
    if (DcVantix == this) DcVantix = nullptr;
    if (dc_) dc_->ScollegaDcVantix();
}

TvekMemTable* TDcVantix::Tabella(std::string_view nome) {
    for (const Voce& v : tabelle_)
        if (nome == v.nome) return v.tabella;
    return nullptr;
}

// A report name is an alias: the design maps it to a table name, and the report reads that same
// live table, not a copy.
TDataSet* TDcVantix::ReportDataSet(std::string_view nome) {
    for (const TReportDataSetDesign& r : DesignDcVantix().ReportDataSets)
        if (nome == r.Name) return Tabella(r.Table);
    return nullptr;
}

TDC& TDcVantix::Dc() {
    if (!dc_) throw Exception("Il modulo dati principale non è stato creato.");
    return *dc_;
}

// TabellaDitta must already stand on the company, because the sharing flags are read from it. With
// the field "CndMagazzino" present and on, stock comes from the company's folder below "Data/";
// with it off or absent, from the shared "Data/". A load that fails raises again, so the tables
// after it keep their earlier contents.
void TDcVantix::CaricaTabelleDcVantix() {
    TDC& dc = Dc();
    // One answer serves the four agent tables, so agents and their detail rows come from the same
    // folder.
    const bool agenti = dc.VerificaTabellaCondivisa(NomeRegolaAgenti);
    dc.CaricaTabella(agenti, &TabellaAgenti, "Data", "Agenti", "Denominazione");
    dc.CaricaTabella(agenti, &TabellaMovimentiAgente, "Data", "MovimentiAgente", "IdAgente;Data");
    dc.CaricaTabella(agenti, &TabellaCondizioniAgente, "Data", "CondizioniAgente", "IdAgente");
    dc.CaricaTabella(agenti, &TabellaArticoliAgente, "Data", "ArticoliAgente", "IdAgente");
    dc.CaricaTabella(dc.VerificaTabellaCondivisa("Magazzino"), &TabellaMagazzino, "Data",
                     "Magazzino", "Nome");
    dc.CaricaTabella(dc.VerificaTabellaCondivisa("Fornitori"), &TabellaFornitori, "Data",
                     "Fornitori", "Denominazione");
    dc.CaricaTabella(dc.VerificaTabellaCondivisa("Carichi"), &TabellaCarichi, "Data", "Carichi",
                     "");
    dc.CaricaTabella(false, &TabellaFeDettaglio, "Data", "FeDettaglio", "IdDoc");
    dc.CaricaTabella(true, &TabellaFeDitta, "Data", "FeDitta", "");
    dc.CaricaTabella(true, &TabellaSistemaTS, "Data", "SistemaTS", "");
    dc.CaricaTabella(false, &TabellaFattureFornitori, "Data", "FattureFornitori",
                     "Anno;Data;Riferimento");
    dc.CaricaTabella(false, &TabellaFattFornRiep, "Data", "FattureFornitoriRiep", "Id");
    dc.CaricaTabella(false, &TabellaFeInvio, "Data", "FeInvio", "");
    dc.CaricaTabella(false, &TabellaFeInvioFatture, "Data", "FeInvioFatture",
                     "IdFattura;ProgressivoFile");
    dc.CaricaTabella(false, &TabellaFeEsito, "Data", "FeEsito", "ProgressivoFile");
    dc.CaricaTabella(true, &TabellaFeCount, "Data", "FeCount", "");
}

void TDcVantix::SalvaFeDettaglio() {
    Dc().SalvaTabella(false, &TabellaFeDettaglio, "Data", "FeDettaglio", 1);
}

// Uses the same sharing rule as the load, so the rows return to the folder they were read from.
void TDcVantix::SalvaMovimentiAgente() {
    TDC& dc = Dc();
    dc.SalvaTabella(dc.VerificaTabellaCondivisa(NomeRegolaAgenti), &TabellaMovimentiAgente, "Data",
                    "MovimentiAgente", 1);
}

void TDcVantix::SalvaCondizioniAgente() {
    TDC& dc = Dc();
    dc.SalvaTabella(dc.VerificaTabellaCondivisa(NomeRegolaAgenti), &TabellaCondizioniAgente, "Data",
                    "CondizioniAgente", 1);
}

void TDcVantix::SalvaMagazzino() {
    Dc().SalvaTabellaAuto(&TabellaMagazzino, "Data", "Magazzino", 1);
}

std::string TDcVantix::PercorsoMagazzino() {
    TDC& dc = Dc();
    return dc.PercorsoSalvataggio(dc.VerificaTabellaCondivisa("Magazzino"), "Data", "Magazzino");
}

std::string TDcVantix::PercorsoMovimentiAgente() {
    TDC& dc = Dc();
    return dc.PercorsoSalvataggio(dc.VerificaTabellaCondivisa(NomeRegolaAgenti), "Data",
                                  "MovimentiAgente");
}

std::string TDcVantix::PercorsoFeDettaglio() {
    return Dc().PercorsoSalvataggio(false, "Data", "FeDettaglio");
}

// Meant to run while the archive's lock is held, before changing these tables. A reload empties
// the table first, so edits not yet saved are lost when the file has changed. A table never tied
// to the path is also read, which covers a path that moved with the company.
void TDcVantix::RileggiTabelleCambiate() {
    TDC& dc = Dc();
    // As the company open loads them.
    if (dc.FileCambiato(TabellaMagazzino, PercorsoMagazzino()))
        dc.CaricaTabella(dc.VerificaTabellaCondivisa("Magazzino"), &TabellaMagazzino, "Data",
                         "Magazzino", "Nome");
    const bool agenti = dc.VerificaTabellaCondivisa(NomeRegolaAgenti);
    if (dc.FileCambiato(TabellaMovimentiAgente, PercorsoMovimentiAgente()))
        dc.CaricaTabella(agenti, &TabellaMovimentiAgente, "Data", "MovimentiAgente",
                         "IdAgente;Data");
    if (dc.FileCambiato(TabellaFeDettaglio, PercorsoFeDettaglio()))
        dc.CaricaTabella(false, &TabellaFeDettaglio, "Data", "FeDettaglio", "IdDoc");
}
