#include "archive/PagamentoDocumento.h"

#include "Support/Messaggi.h"
#include "archive/ArchivioDocumenti.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/FileDocumento.h"
#include "platform/base/Exception.h"
#include "platform/base/SysUtils.h"

namespace {

void Imposta(TDataSet& t, const TStatoPagamento& stato) {
    t.Edit();
    t.FieldByName("Pagato")->SetAsBoolean(stato.Pagato);
    if (stato.DataPagamento)
        t.FieldByName("DataPagamento")->SetAsDateTime(*stato.DataPagamento);
    else
        t.FieldByName("DataPagamento")->Clear();
    t.Post();
}

// The document file's header rewritten with the index row's state, on tables of its own.
bool RiscriviTestata(TArchivioDocumenti& archivio, TDataSet& indice) {
    TDC& dc = archivio.Dc();
    const std::string percorso = archivio.PercorsoDocumento(
        indice.FieldByName("Fattura")->AsInteger(), indice.FieldByName("Modificatore")->AsString(),
        indice.FieldByName("Denominazione")->AsString(), indice.FieldByName("Data")->AsDateTime());
    const std::string cartella = CartellaTempDocumenti() + "Pagamento/";
    for (const char* m : {MEMBRO_ARTICOLI, MEMBRO_CLIENTE}) DeleteFile(cartella + m);
    if (!EstraiFileFattura(percorso, cartella, 1)) return false;
    TvekMemTable cliente, articoli;
    for (auto [tabella, membro] :
         {std::pair{&cliente, MEMBRO_CLIENTE}, std::pair{&articoli, MEMBRO_ARTICOLI}}) {
        if (!FileExists(cartella + membro))
            throw EFOpenError("Il documento " + percorso + " non contiene " + membro);
        tabella->LoadFromFileViaFormat(cartella + membro, &dc.SaveFormat);
        if (!tabella->Active()) tabella->Open();
    }
    cliente.First();
    if (!cliente.Eof()) {
        TStatoPagamento stato;
        stato.Pagato = indice.FieldByName("Pagato")->AsBoolean();
        if (!indice.FieldByName("DataPagamento")->IsNull() &&
            indice.FieldByName("DataPagamento")->AsDateTime() != 0)
            stato.DataPagamento = indice.FieldByName("DataPagamento")->AsDateTime();
        Imposta(cliente, stato);
    }
    return ComprimiTabelleDocumento(dc, articoli, cliente, percorso, cartella);
}

}  // namespace

bool RegistraPagamento(TArchivioDocumenti& archivio, TDataSet& elenco,
                       const TStatoPagamento& stato) {
    const int numero = elenco.FieldByName("Fattura")->AsInteger();
    const std::string modificatore = elenco.FieldByName("Modificatore")->AsString();
    Imposta(elenco, stato);
    if (!archivio.TrovaDocumento(numero, modificatore)) {
        MsgErrorTitled("MsgErr.CantSaveDoc",
                       "Non è stato possibile salvare i dati del documento indicato",
                       "Errore accesso documento");
        return false;
    }
    TDataSet& indice = archivio.Elenco();
    Imposta(indice, stato);
    // The loaded index goes back to its own year's file, whatever the document's date says.
    archivio.SalvaElencoCorrente(archivio.AnnoElenco());
    if (archivio.TrovaDocumento(numero, modificatore)) return RiscriviTestata(archivio, indice);
    return true;
}
