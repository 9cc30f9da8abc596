// The registry services' base behaviour and their installation point. See Anagrafiche.h.
#include "datastore/Anagrafiche.h"

#include "datastore/DcVantix.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Exception.h"
#include "platform/base/Numbers.h"

namespace {

// Created at the first call, so it can be used whatever the order in which static objects are
// initialised.
TServiziAnagrafiche& Base() {
    static TServiziAnagrafiche base;
    return base;
}

// Null means that the base services answer. The pointer does not own the object.
TServiziAnagrafiche* installati = nullptr;

// Gives the module's own table, not a copy, so the callers' changes to its cursor and settings are
// seen by every other user of it.
TvekMemTable& Movimenti() {
    if (!DcVantix) throw Exception("Il modulo dati degli agenti non è stato creato.");
    return DcVantix->TabellaMovimentiAgente;
}

}  // namespace

// The choice is made at each call. A caller that keeps the reference goes on using the old
// services after others are installed.
TServiziAnagrafiche& ServiziAnagrafiche() {
    return installati ? *installati : Base();
}

// The installed object must outlive its use, as nothing here deletes or copies it. Passing null
// goes back to the base services.
void ImpostaServiziAnagrafiche(TServiziAnagrafiche* servizi) {
    installati = servizi;
}

// The base behaviour only lists the additional fields the table already has and leaves the table
// unchanged. A field "CstZv_Colore" is returned as "Colore".
std::unique_ptr<TStringList> TServiziAnagrafiche::GestisciCampiAggiuntivi(
    TvekMemTable& tabella, std::string_view nomeTabella, std::string_view campoChiave,
    const TStringList& campiStandard) {
    (void)nomeTabella;
    (void)campoChiave;
    (void)campiStandard;
    constexpr std::string_view prefisso = "CstZv_";
    auto campi = std::make_unique<TStringList>();
    for (int i = 0; i < tabella.Fields().Count(); ++i) {
        const std::string& nome = tabella.Fields()[i]->FieldName();
        // The name must be longer than the prefix, so a field called just "CstZv_" does not add an
        // empty name. The comparison is case-sensitive.
        if (nome.size() > prefisso.size() && nome.compare(0, prefisso.size(), prefisso) == 0)
            campi->Add(nome.substr(prefisso.size()));
    }
    return campi;
}

// Type "FT", number 12, modifier "A" and a date in 2024 give "FT.2024.12.A"; without a modifier,
// "FT.2024.12". Only the year of the date counts. Recording and deleting both build the text here,
// so a change of format would leave rows already stored impossible to find.
std::string TServiziAnagrafiche::IdentificativoMovimento(std::string_view tipo, int numero,
                                                         std::string_view modificatore,
                                                         TDateTime data) {
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(data, anno, mese, giorno);
    std::string id = std::string(tipo) + "." + IntToStr(anno) + "." + IntToStr(numero);
    if (!modificatore.empty()) id += "." + std::string(modificatore);
    return id;
}

bool TServiziAnagrafiche::EliminaMovimentoAgente(std::string_view tipo, int numero,
                                                 std::string_view modificatore, TDateTime data) {
    TvekMemTable& t = Movimenti();
    const std::string id = IdentificativoMovimento(tipo, numero, modificatore, data);
    // Every row of every agent, whatever the agent shown.
    const bool dettaglio = t.MasterDetailEnabled();
    // Switched off before First, so the search starts at the first row of the full table.
    t.SetMasterDetailEnabled(false);
    bool trovato = false;
    try {
        t.First();
        while (!t.Eof()) {
            if (t.FieldByName("Identificativo")->AsString() == id) {
                t.Delete();
                trovato = true;
                // The search ends at the first match, so one call removes at most one row.
                break;
            }
            t.Next();
        }
    } catch (...) {
        // The earlier setting is put back on failure as well as on success. It is the saved value,
        // not simply true, because the caller may have had the filter off.
        t.SetMasterDetailEnabled(dettaglio);
        throw;
    }
    t.SetMasterDetailEnabled(dettaglio);
    return trovato;
}

void TServiziAnagrafiche::RegistraMovimentoAgente(int agente, std::string_view tipo, int numero,
                                                  std::string_view modificatore, TDateTime data,
                                                  std::string_view cliente, double importoTotale,
                                                  double importoTotaleListino, bool caricoAgente) {
    TvekMemTable& t = Movimenti();
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(data, anno, mese, giorno);
    // Worked out before Append, so an exception from the commission calculation does not leave a
    // half-filled new record. With caricoAgente the total is taken unchanged: 100 is recorded as
    // 100 with type "D". Otherwise the amount is the calculated commission, with type "A".
    const double importo = caricoAgente
                               ? importoTotale
                               : CalcolaProvvigione(agente, importoTotale, importoTotaleListino);
    t.Append();
    t.FieldByName("IdAgente")->SetAsInteger(agente);
    t.FieldByName("Descrizione")->SetAsString(cliente);
    t.FieldByName("Identificativo")
        ->SetAsString(IdentificativoMovimento(tipo, numero, modificatore, data));
    t.FieldByName("Data")->SetAsDateTime(data);
    t.FieldByName("Anno")->SetAsInteger(anno);
    t.FieldByName("ImportoAgente")->SetAsFloat(importoTotale);
    t.FieldByName("ImportoBase")->SetAsFloat(importoTotaleListino);
    t.FieldByName("Importo")->SetAsFloat(importo);
    t.FieldByName("TipoMovimento")->SetAsString(caricoAgente ? "D" : "A");
    t.Post();
}
