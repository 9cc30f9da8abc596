/*
 * Builds the list through which templates reach tables by name: each table list expands a macro
 * that registers a table's name and address, so the modules must outlive the result.
 */
#include "fiscal/ModuliProgramma.h"

#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "datastore/ElencoTabelle.h"

TElencoModuli ModuliProgramma(TDC& dc) {
    TElencoModuli moduli;
#define ZV_TABELLA_DC(nome) moduli.AggiungiTabella("DC", #nome, &dc.nome);
    ZV_TABELLE_DC(ZV_TABELLA_DC)
#undef ZV_TABELLA_DC
    TDcVantix& vantix = dc.DcVantix();
#define ZV_TABELLA_DCVANTIX(nome) moduli.AggiungiTabella("DcVantix", #nome, &vantix.nome);
    ZV_TABELLE_DCVANTIX(ZV_TABELLA_DCVANTIX)
#undef ZV_TABELLA_DCVANTIX
    return moduli;
}
