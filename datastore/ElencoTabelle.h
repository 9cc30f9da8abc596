// The tables of the two data modules, named once, in design order. The data modules declare
// and register one table per entry, and the table designs make one design per entry (the
// design of "TabellaX" is ProgettoTabellaX in TableDesigns.cpp), so a table cannot be in one
// list and missing from the other.
#pragma once

// The main data module TDC.
#define ZV_TABELLE_DC(X)              \
    X(TabellaArticoliInFattura)       \
    X(TabellaClienti)                 \
    X(TabellaClienteInFattura)        \
    X(TabellaDitta)                   \
    X(TabellaFattureReport)           \
    X(TabellaArticoli)                \
    X(TabellaFatture)                 \
    X(TabellaStampaArticoli)          \
    X(TabellaContributi)              \
    X(TabellaFattureFiltrate)         \
    X(TabellaMastrino)                \
    X(TabellaRiepilogo)               \
    X(TabellaAppunti)                 \
    X(TabellaRiepilogoIva)            \
    X(TabellaAliquoteIva)             \
    X(TabellaRiepilogoContributi)     \
    X(TabellaDettaglioCalcolo)        \
    X(TabellaAltroFatture)            \
    X(TabellaUnitaMisura)             \
    X(TabellaDiciture)                \
    X(TabellaCommenti)                \
    X(TabellaFiscaleClienti)          \
    X(TabellaDocumenti)               \
    X(TabellaDocumentiFiltrati)       \
    X(TabellaRiba)                    \
    X(TabellaFormati)                 \
    X(TabellaTipologieDocumenti)      \
    X(TabellaRibaDebitore)            \
    X(TabellaRibaCreditore)           \
    X(TabellaClientiFiltrati)         \
    X(TabellaGruppiClienti)           \
    X(TabellaGruppi)                  \
    X(TabellaTrasporto)               \
    X(TabellaDocumentiImportati)      \
    X(TabellaVecchiArticoliInFattura) \
    X(TabellaVecchioClienteInFattura) \
    X(TabellaListini)                 \
    X(TabellaStampaContributi)        \
    X(TabellaComunicazioni)           \
    X(TabellaScontiCliente)

// The second data module TDcVantix.
#define ZV_TABELLE_DCVANTIX(X) \
    X(TabellaAgenti)           \
    X(TabellaMovimentiAgente)  \
    X(TabellaCondizioniAgente) \
    X(TabellaMagazzino)        \
    X(TabellaFornitori)        \
    X(TabellaCarichi)          \
    X(TabellaDareAgente)       \
    X(TabellaAvereAgente)      \
    X(TabellaArticoliAgente)   \
    X(TabellaStampaMovAgente)  \
    X(TabellaFeDettaglio)      \
    X(TabellaFe)               \
    X(TabellaFeDitta)          \
    X(TabellaFattureTS)        \
    X(TabellaSpeseTS)          \
    X(TabellaSistemaTS)        \
    X(TabellaFattureFornitori) \
    X(TabellaFattFornRiep)     \
    X(TabellaFeInvio)          \
    X(TabellaFeEsito)          \
    X(TabellaFeInvioFatture)   \
    X(TabellaFeCount)
