/*
 * Gathers the data module's tables into one set for the shared totals instance, then passes the
 * types table on separately.
 */
#include "documents/CollegamentoDati.h"

#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "documents/CalcolaImporti.h"
#include "documents/TipologieDocumento.h"

void CollegaModuloDati(TDC& dc) {
    TTabelleDocumento t;
    t.ClienteInFattura = &dc.TabellaClienteInFattura;
    t.ArticoliInFattura = &dc.TabellaArticoliInFattura;
    t.AliquoteIva = &dc.TabellaAliquoteIva;
    t.Clienti = &dc.TabellaClienti;
    t.GruppiClienti = &dc.TabellaGruppiClienti;
    t.Gruppi = &dc.TabellaGruppi;
    t.Listini = &dc.TabellaListini;
    t.Articoli = &dc.TabellaArticoli;
    t.VecchiArticoliInFattura = &dc.TabellaVecchiArticoliInFattura;
    TDcVantix* vantix = &dc.DcVantix();
    // Addresses are stored, not copies, so the data module must outlive their use.
    t.Magazzino = &vantix->TabellaMagazzino;
    // Captures the pointer by value, because the local variable ends with this function.
    t.SalvaMagazzino = [vantix] { vantix->SalvaMagazzino(); };
    TCalcolaImporti::Istanza().ImpostaTabelle(t);
    ImpostaTabellaTipologie(&dc.TabellaTipologieDocumenti);
}
