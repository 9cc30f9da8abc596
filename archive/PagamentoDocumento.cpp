/*
 * Records a payment state in the index row, in the header inside the document file and in the
 * caller's list row. RegistraPagamento does the first two within one ModificaElenco callback: the
 * index row is set first, then RiscriviTestata copies its state into the header and stages the new
 * file. The list row follows only if the document was found.
 */
#include "archive/PagamentoDocumento.h"

#include "Support/Messaggi.h"
#include "archive/ArchivioDocumenti.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/FileDocumento.h"
#include "documents/ScritturaArchivio.h"
#include "platform/base/Exception.h"
#include "platform/base/SysUtils.h"

namespace {

// Edits the current row, so the caller must have placed the table on the right one. Index, header
// and list all need these two fields.
void Imposta(TDataSet& t, const TStatoPagamento& stato) {
    t.Edit();
    t.FieldByName("Pagato")->SetAsBoolean(stato.Pagato);
    if (stato.DataPagamento)
        t.FieldByName("DataPagamento")->SetAsDateTime(*stato.DataPagamento);
    else
        t.FieldByName("DataPagamento")->Clear();
    t.Post();
}

// The document file's header with the index row's state, read on tables of its own and staged
// as part of the change. False when the file could not be read (the failure was reported).
bool RiscriviTestata(TArchivioDocumenti& archivio, TDataSet& indice,
                     TScritturaArchivio& scrittura) {
    TDC& dc = archivio.Dc();
    const std::string percorso = archivio.PercorsoDocumento(
        indice.FieldByName("Fattura")->AsInteger(), indice.FieldByName("Modificatore")->AsString(),
        indice.FieldByName("Denominazione")->AsString(), indice.FieldByName("Data")->AsDateTime());
    const std::string cartella = CartellaTempDocumenti() + "Pagamento/";
    // Removes leftovers of an earlier extraction; otherwise a member absent from this document
    // would pass the FileExists test below with another document's data.
    for (const char* m : {MEMBRO_ARTICOLI, MEMBRO_CLIENTE}) DeleteFile(cartella + m);
    if (!EstraiFileFattura(percorso, cartella, 1)) return false;
    TvekMemTable cliente, articoli;
    for (auto [tabella, membro] :
         {std::pair{&cliente, MEMBRO_CLIENTE}, std::pair{&articoli, MEMBRO_ARTICOLI}}) {
        // Raising here leaves the callback before anything is staged for this file, so no document
        // is written with one of its two tables absent.
        if (!FileExists(cartella + membro))
            throw EFOpenError("Il documento " + percorso + " non contiene " + membro);
        tabella->LoadFromFileViaFormat(cartella + membro, &dc.SaveFormat);
        if (!tabella->Active()) tabella->Open();
    }
    for (const char* m : {MEMBRO_ARTICOLI, MEMBRO_CLIENTE}) DeleteFile(cartella + m);
    cliente.First();
    if (!cliente.Eof()) {
        TStatoPagamento stato;
        stato.Pagato = indice.FieldByName("Pagato")->AsBoolean();
        // A null date and a date of 0 both count as no date, and Imposta then clears the header's
        // field.
        if (!indice.FieldByName("DataPagamento")->IsNull() &&
            indice.FieldByName("DataPagamento")->AsDateTime() != 0)
            stato.DataPagamento = indice.FieldByName("DataPagamento")->AsDateTime();
        Imposta(cliente, stato);
    }
    scrittura.Scrivi(percorso, ByteDocumento(dc, articoli, cliente));
    return true;
}

}  // namespace

bool RegistraPagamento(TArchivioDocumenti& archivio, TDataSet& elenco,
                       const TStatoPagamento& stato) {
    // Read before the change starts, because elenco may be the archive's own index, whose current
    // row can move during the search.
    const int numero = elenco.FieldByName("Fattura")->AsInteger();
    const std::string modificatore = elenco.FieldByName("Modificatore")->AsString();
    bool trovato = false;
    bool testata = true;
    // Index row and document file in one change, on the index as it is on disk now: another
    // workstation's rows written meanwhile stay.
    archivio.ModificaElenco(archivio.AnnoElenco(),
                            [&](TDataSet& indice, TScritturaArchivio& scrittura) {
                                // The search has to come before Imposta, which edits whatever row
                                // the index stands on.
                                if (!archivio.TrovaDocumento(numero, modificatore)) return false;
                                trovato = true;
                                Imposta(indice, stato);
                                testata = RiscriviTestata(archivio, indice, scrittura);
                                // The answer is true even if the header could not be rewritten:
                                // the index row is still saved, and testata carries the failure to
                                // the caller.
                                return true;
                            });
    if (!trovato) {
        MsgErrorTitled("MsgErr.CantSaveDoc",
                       "Non è stato possibile salvare i dati del documento indicato",
                       "Errore accesso documento");
        return false;
    }
    // If the list is the archive's own index, its row was already set inside the callback.
    if (&elenco != &archivio.Elenco()) Imposta(elenco, stato);
    return testata;
}
