/*
 * Starts a document run and drives its pages. Every start renews stato_, sets the type in the
 * archive service and ends in Avvia, which creates the first page and then follows the page each
 * step returns until there is none. The pages read stato_, so it must be complete before Avvia. A
 * new document also empties the old-document tables, while a reopened one leaves them alone. The
 * menu entries are built separately, from the type table.
 */
#include "mainwindow/autocomposizione/Autocomposizione.h"

#include "Support/Messaggi.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/ModelliDocumento.h"
#include "documents/PassoWizard.h"
#include "documents/ServizioArchivio.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Exception.h"
#include "platform/base/StringList.h"

namespace {

void Svuota(TvekMemTable& t) {
    // Opened first, so that the table ends up active and empty whatever state it was in.
    if (!t.Active()) t.Open();
    t.EmptyTable();
}

}  // namespace

TAutocomposizione::TAutocomposizione(TDC& dc, IArchivioDocumenti& archivio, TServizi servizi)
    : dc_(dc), archivio_(archivio), servizi_(std::move(servizi)) {}

// Gives the page that follows, or null to end the run. Only the three classes named here are
// stepped; a new wizard page has to be added to the list, or the run stops when it is reached.
IPassoWizard* TAutocomposizione::PassoSuccessivo(IPassoWizard* pagina) {
    if (pagina == nullptr) return nullptr;
    const std::string_view classe = pagina->NomeClasse();
    if (classe != "TFormInserimentoCliente" && classe != "TFormInserimentoIVA" &&
        classe != "TFormInserimentoArticoli")
        return nullptr;
    return pagina->EseguiPasso();
}

void TAutocomposizione::EseguiAutocomposizione(IPassoWizard* pagina) {
    while (pagina != nullptr) pagina = PassoSuccessivo(pagina);
}

void TAutocomposizione::NuovoDocumentoVuoto(std::string_view descrizione) {
    NuovoDocumento(descrizione, false, false, false, nullptr);
}

void TAutocomposizione::NuovoDocumentoConDati(std::string_view descrizione,
                                              const std::vector<TChiaveDocumento>* origine) {
    // Header and rows stay in the current tables as the new document's content. mantieniDati is
    // false, yet mantieniTestata alone is enough to set Conversione.
    NuovoDocumento(descrizione, false, true, true, origine);
}

void TAutocomposizione::NuovoDocumentoConDatiCorrenti(std::string_view descrizione) {
    // With a null origin DocumentiOrigine stays empty: the data are those already in the current
    // tables.
    NuovoDocumentoConDati(descrizione, nullptr);
}

void TAutocomposizione::NuovoDocumento(std::string_view descrizione, bool mantieniDati,
                                       bool mantieniTestata, bool mantieniRighe,
                                       const std::vector<TChiaveDocumento>* origine) {
    // Closing is asked for only when neither header nor rows are carried over.
    if (!mantieniTestata && !mantieniRighe && servizi_.chiudiDocumento) servizi_.chiudiDocumento();
    stato_ = TStatoDocumento{};
    stato_.Conversione = mantieniDati || mantieniTestata;
    if (origine != nullptr) stato_.DocumentiOrigine = *origine;
    const std::string chiave = ChiaveTipologia(descrizione);
    // Thrown before this method empties a table, so with header or rows kept an unknown type
    // leaves the table contents as they were.
    if (chiave.empty())
        throw Exception("Tipo di documento sconosciuto: " + std::string(descrizione));
    dc_.ComponiCartellaAzienda(ArchivioDaChiave(chiave));
    Svuota(dc_.TabellaVecchioClienteInFattura);
    Svuota(dc_.TabellaVecchiArticoliInFattura);
    if (!mantieniTestata) Svuota(dc_.TabellaClienteInFattura);
    if (!mantieniRighe) Svuota(dc_.TabellaArticoliInFattura);
    ImpostaTipologiaNuovoDocumento(descrizione);
    Avvia();
}

void TAutocomposizione::ImpostaTipologiaNuovoDocumento(std::string_view descrizione) {
    const std::string chiave = ChiaveTipologia(descrizione);
    // The type is what follows the first dot: a key "X.FT" gives "FT", and a key without a dot is
    // taken whole.
    const auto punto = chiave.find('.');
    const std::string tipo = punto == std::string::npos ? chiave : chiave.substr(punto + 1);
    archivio_.ImpostaTipologia(tipo);
    TvekMemTable& testata = dc_.TabellaClienteInFattura;
    if (!testata.Active()) testata.Open();
    // The header table holds the document's header in its first row. A kept header is edited, so
    // only Tipologia changes; an emptied one gets a new row.
    if (testata.IsEmpty()) {
        testata.Append();
    } else {
        testata.First();
        testata.Edit();
    }
    testata.FieldByName("Tipologia")->SetAsString(tipo);
    testata.Post();
}

// Needs the shown document's header already loaded: the table is neither opened nor filled here,
// and the type is read from its first row.
void TAutocomposizione::ModificaDocumento() {
    stato_ = TStatoDocumento{};
    stato_.Modifica = true;
    TvekMemTable& testata = dc_.TabellaClienteInFattura;
    testata.First();
    archivio_.ImpostaTipologia(testata.FieldByName("Tipologia")->AsString());
    // Reloads the index for the year it is already showing.
    archivio_.CaricaElencoDocumenti(archivio_.AnnoElenco());
    Avvia();
}

bool TAutocomposizione::NuovoDocumentoDaModello(
    std::string_view nome, const std::function<void(TvekMemTable& testata)>& dopoModello) {
    Svuota(dc_.TabellaVecchioClienteInFattura);
    Svuota(dc_.TabellaVecchiArticoliInFattura);
    stato_ = TStatoDocumento{};
    stato_.DaModello = true;
    // On failure Avvia is not reached, though the state and the old-document tables have been
    // reset by then.
    if (!CaricaModello(dc_, nome)) return false;
    TvekMemTable& testata = dc_.TabellaClienteInFattura;
    testata.First();
    if (!testata.Eof()) {
        const std::string tipo = testata.FieldByName("Tipologia")->AsString();
        archivio_.ImpostaTipologia(tipo);
        // The model holds only the type code, while the folder depends on the archive; the code is
        // turned into its description, then its key, then the archive.
        dc_.ComponiCartellaAzienda(ArchivioDaChiave(ChiaveTipologia(DescrizioneTipologia(tipo))));
    }
    // Runs after the type has been passed on, so a Tipologia changed by the callback would not
    // reach archivio_ or the folder.
    if (dopoModello) dopoModello(testata);
    Avvia();
    return true;
}

bool TAutocomposizione::EliminaModello(std::string_view nome) {
    if (MsgQuestionTitled("MsgQst.DeleteModel",
                          "Elimninare definitivamente il modello di documento?",
                          "Conferma eliminazione") != IDYES)
        return false;
    EliminaFileModello(nome);
    if (CostruisciMenuDinamici) CostruisciMenuDinamici();
    return true;
}

void TAutocomposizione::Avvia() {
    // Without a page creator a start only prepares the tables and the state.
    if (!servizi_.creaPaginaCliente) return;
    EseguiAutocomposizione(servizi_.creaPaginaCliente());
}

namespace {

// Entry names carry the position in the type list, not a running count: if the code at 2 is not
// found, the names go from prefisso + "1" to prefisso + "3".
std::vector<TVoceNuovoDocumento> Voci(const char* prefisso, const char* coda) {
    std::vector<TVoceNuovoDocumento> voci;
    const auto codici = ElencoTipiDocumento();
    for (int i = 0; i < codici->Count(); ++i) {
        const TTipologiaDocumento* t = TrovaTipologia(codici->Strings(i));
        if (t == nullptr) continue;
        voci.push_back({prefisso + std::to_string(i), t->Descrizione, t->IndiceImmagine + 1,
                        std::string("Crea ") + (t->Maschile ? "un nuovo" : "una nuova") + " " +
                            t->Descrizione + coda});
    }
    return voci;
}

}  // namespace

std::vector<TVoceNuovoDocumento> TAutocomposizione::VociNuovoDocumento() {
    return Voci("PopupCreaDoc_", "");
}

std::vector<TVoceNuovoDocumento> TAutocomposizione::VociDaAltriDocumenti() {
    return Voci("PopupDocFromDocs_", " a partire da altri documenti");
}
