#include "documents/CollegamentoDati.h"

#include "datastore/DataModule.h"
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
    TCalcolaImporti::Istanza().ImpostaTabelle(t);
    ImpostaTabellaTipologie(&dc.TabellaTipologieDocumenti);
}
