// The second data module TDcVantix: agents and their commissions, stock, suppliers and their
// invoices, and the electronic-invoice and health-expense exchanges. Folders, the per-company
// rule, the guarded loads and the saves are the main data module's; this module only says which
// of its tables are loaded at a company open and offers four saves.
//
// One instance for the run, made before the main data module, which links itself to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datastore/ElencoTabelle.h"
#include "datastore/engine/MemTable.h"
#include "platform/db/DataSet.h"

class TDC;

class TDcVantix {
public:
    TDcVantix();
    ~TDcVantix();
    TDcVantix(const TDcVantix&) = delete;
    TDcVantix& operator=(const TDcVantix&) = delete;

#define ZV_DICHIARA_TABELLA(nome) TvekMemTable nome;
    ZV_TABELLE_DCVANTIX(ZV_DICHIARA_TABELLA)
#undef ZV_DICHIARA_TABELLA
    TDataSource SrcAgenti;
    TDataSource SrcFattureFornitori;

    // The main data module, once it exists.
    void Collega(TDC* dc) {
        dc_ = dc;
    }
    TDC* DC() const {
        return dc_;
    }

    TvekMemTable* Tabella(std::string_view nome);
    TDataSet* ReportDataSet(std::string_view nome);

    // The four agent tables share one folder, decided by the name "Agenti", for loads and
    // saves alike, so a movement is always saved where it was loaded from.
    static constexpr const char* NomeRegolaAgenti = "Agenti";

    // Called by the main data module's company open after the price lists.
    void CaricaTabelleDcVantix();
    void SalvaFeDettaglio();
    void SalvaMovimentiAgente();
    void SalvaCondizioniAgente();
    void SalvaMagazzino();
    // The files the stock, agent movement and line-reference saves write.
    std::string PercorsoMagazzino();
    std::string PercorsoMovimentiAgente();
    std::string PercorsoFeDettaglio();
    // Reloads those of the three tables whose files another program changed since this one
    // last read or wrote them.
    void RileggiTabelleCambiate();

private:
    TDC& Dc();

    struct Voce {
        const char* nome;
        TvekMemTable* tabella;
    };
    std::vector<Voce> tabelle_;
    TDC* dc_ = nullptr;
};

// The program's instance, set by the constructor (cleared by the destructor).
extern TDcVantix* DcVantix;
