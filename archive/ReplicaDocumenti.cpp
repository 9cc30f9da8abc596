/*
 * Makes one new document per customer by writing each customer over the header in the shared
 * tables and saving the result. ConfermaReplica only lists the expected names and asks.
 * ReplicaDocumenti puts the chronology question once, then calls ReplicaDocumento for each
 * customer with that check off. Every replica asks the archive for its number, so each must be
 * stored before the next begins.
 */
#include "archive/ReplicaDocumenti.h"

#include <QCoreApplication>

#include "Support/Avanzamento.h"
#include "Support/ConfermaLista.h"
#include "Support/DateHelpers.h"
#include "Support/Settings.h"
#include "archive/ArchivioDocumenti.h"
#include "archive/ImportazioneDocumenti.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/Arrotonda.h"
#include "documents/CalcolaImporti.h"
#include "platform/base/Numbers.h"
#include "platform/db/Fields.h"
#include "registries/DataWrapper.h"

namespace {

// Moves to the first row, so that the field reads and edits of the callers work on the header
// record.
TvekMemTable& Testata(TArchivioDocumenti& archivio) {
    TvekMemTable& t = archivio.Dc().TabellaClienteInFattura;
    t.First();
    return t;
}

}  // namespace

bool TReplicaDocumenti::ConfermaReplica(const TClientiReplica& clienti, TDateTime data) {
    TvekMemTable& testata = Testata(archivio_);
    const std::string modificatore = testata.FieldByName("Modificatore")->AsString();
    const std::string tipologia = testata.FieldByName("Tipologia")->AsString();
    const std::string prefisso = ImpostazioniGlobali().Valuta + ". " +
                                 FormattaTotale(testata.FieldByName("ImportoTotale")->AsFloat()) +
                                 ", ";
    // Nothing is stored yet, so the numbers are counted on locally from the next free one of the
    // chosen date's year: if that is 7, three customers are listed with 7, 8 and 9.
    int numero = archivio_.ProssimoNumero(YearOf(data));
    TStringList righe;
    for (const auto& cliente : clienti)
        righe.Add(prefisso + TDC::ComponiNomeFileDocumento(numero++, modificatore,
                                                           cliente->Valore("Denominazione"), data));
    std::unique_ptr<TFormConfermaLista> conferma(ConfermaLista::Create());
    if (!conferma) return false;
    const std::unique_ptr<TStringList> scelte = conferma->Execute(
        "Conferma replica " + tipologia,
        "Verranno generati i documenti sotto indicati. Premere <b>Conferma</b> per procedere o "
        "<b>Annulla</b> per annullare la generazione.",
        righe, true, true, false, 320, 460, 90);
    // Counts as confirmed only if as many lines come back as were listed; no list at all means
    // refusal.
    return scelte && scelte->Count() == righe.Count();
}

bool TReplicaDocumenti::ReplicaDocumenti(const TClientiReplica& clienti, TDateTime data,
                                         bool stessaModalita) {
    const std::string modificatore = Testata(archivio_).FieldByName("Modificatore")->AsString();
    const int numero = archivio_.ProssimoNumero(YearOf(data));
    // Asked for the first number only, before anything is written, so a refusal leaves no replica
    // behind.
    if (!archivio_.VerificaCronologia(numero, modificatore, data)) return false;
    std::unique_ptr<TFormAvanzamento> avanzamento(Avanzamento::Create());
    if (avanzamento) avanzamento->Avvia("Replica documenti", "In attesa", false);
    const int n = static_cast<int>(clienti.size());
    // An empty customer list skips the loop and still ends in true. The last pass alone has mostra
    // set.
    for (int i = 0; i < n; ++i) {
        if (avanzamento)
            avanzamento->Aggiorna("Replica documento " + IntToStr(i) + "/" + IntToStr(n), i, n);
        // Lets the progress window repaint, since control does not return to the event loop until
        // all the replicas are done.
        QCoreApplication::processEvents();
        // A failed save raises out of the loop: the replicas stored before it stay.
        ReplicaDocumento(*clienti[static_cast<std::size_t>(i)], data, i == n - 1, false,
                         stessaModalita);
    }
    if (avanzamento) {
        avanzamento->Aggiorna("Finalizzazione", n, n);
        avanzamento->close();
    }
    return true;
}

bool TReplicaDocumenti::ReplicaDocumento(const TDwCliente& cliente, TDateTime data, bool mostra,
                                         bool verificaCronologia, bool stessaModalita) {
    TDC& dc = archivio_.Dc();
    TvekMemTable& testata = Testata(archivio_);
    const std::string modificatore = testata.FieldByName("Modificatore")->AsString();
    // Asked anew for each replica, because the one stored before it has used up a number.
    const int numero = archivio_.ProssimoNumero(YearOf(data));
    // Placed ahead of the first write to the header, so a refusal leaves the shown document as it
    // was.
    if (verificaCronologia && !archivio_.VerificaCronologia(numero, modificatore, data))
        return false;
    // Saved before the customer's record goes over the header, which may replace the payment text;
    // it is put back below when stessaModalita is set.
    const std::string modalita = testata.FieldByName("ModalitaPagamento")->AsString();
    cliente.Aggiorna(testata);
    testata.Edit();
    // Date and number are set after the customer's record, so nothing in that record can override
    // them.
    testata.FieldByName("Data")->SetAsDateTime(data);
    testata.FieldByName("Numero")->SetAsInteger(numero);
    if (stessaModalita) testata.FieldByName("ModalitaPagamento")->SetAsString(modalita);
    testata.Post();
    // A replica is a new document: nothing was taken from the stock for it yet.
    SvuotaCopieCaricate(dc);
    return TCalcolaImporti::Istanza().SalvaDocumento(-1, "", false, mostra);
}
