/*
 * Keeps the document types as rows of a table and hands them out as cached objects. A lookup first
 * makes sure the table has rows, then moves it to the matching row, and the object is built from
 * that current row or taken from the cache. The table's position is therefore shared state: every
 * successful search moves it. The table, the hook and the cache sit in function-local statics,
 * created on first use, so the setters work at any point of start-up.
 */
#include "documents/TipologieDocumento.h"

#include <map>

#include "datastore/TableDesigns.h"
#include "datastore/engine/MemTable.h"
#include "platform/db/DataSet.h"

namespace {

// Key: archive + "." + type. Never emptied.
std::map<std::string, std::unique_ptr<TTipologiaDocumento>>& Cache() {
    static std::map<std::string, std::unique_ptr<TTipologiaDocumento>> cache;
    return cache;
}

// Returned by reference so that the setter can assign through it. It stays empty until a hook is
// installed, which is why it is tested before being called.
std::function<void()>& CaricaDicitureDefault() {
    static std::function<void()> carica;
    return carica;
}

TDataSet*& TabellaImpostata() {
    static TDataSet* tabella = nullptr;
    return tabella;
}

std::unique_ptr<TvekMemTable> CreaTabellaPropria() {
    return CreateDesignedTable("TabellaTipologieDocumenti");
}

// A locate on one field, case ignored, whole values only.
bool Posiziona(const char* campo, std::string_view valore) {
    // A match makes its row current, and LeggiTipologiaCorrente relies on that.
    return TabellaTipologieDocumenti().Locate(campo, Variant(valore), loCaseInsensitive);
}

// Walks the whole table and leaves it past the last row, so a caller that needs a current row must
// search again. For the built-in rows, TipoArchivio gives FT, PV, DT, PF: the three FT rows add
// one entry.
std::unique_ptr<TStringList> Distinti(const char* campo) {
    InizializzaTipologieDocumenti();
    TDataSet& t = TabellaTipologieDocumenti();
    auto elenco = std::make_unique<TStringList>();
    TField* f = t.FieldByName(campo);
    for (t.First(); !t.Eof(); t.Next()) {
        std::string valore = f->AsString();
        if (elenco->IndexOf(valore) < 0) elenco->Add(std::move(valore));
    }
    return elenco;
}

}  // namespace

TDataSet& TabellaTipologieDocumenti() {
    // Tested on each call, so a table handed over later is used from the next call on. This unit's
    // own table is built only if a call comes while none is set.
    if (TabellaImpostata()) return *TabellaImpostata();
    static std::unique_ptr<TvekMemTable> propria = CreaTabellaPropria();
    return *propria;
}

void ImpostaTabellaTipologie(TDataSet* tabella) {
    TabellaImpostata() = tabella;
}

// Appends without looking for a row with the same codes; keeping them unique is up to the caller.
void AggiungiTipologia(std::string_view tipoArchivio, std::string_view tipoDocumento,
                       std::string_view descrizione, std::string_view plurale,
                       std::string_view breve, bool maschile, int indiceImmagine,
                       bool datiTrasporto, bool defaultMagazzino) {
    TDataSet& t = TabellaTipologieDocumenti();
    t.Append();
    t.FieldByName("TipoArchivio")->SetAsString(tipoArchivio);
    t.FieldByName("TipoDocumento")->SetAsString(tipoDocumento);
    t.FieldByName("Descrizione")->SetAsString(descrizione);
    t.FieldByName("DescrizionePlurale")->SetAsString(plurale);
    t.FieldByName("DescrizioneBreve")->SetAsString(breve);
    t.FieldByName("Maschile")->SetAsBoolean(maschile);
    t.FieldByName("IndiceImmagine")->SetAsInteger(indiceImmagine);
    t.FieldByName("DatiTrasporto")->SetAsBoolean(datiTrasporto);
    t.FieldByName("DefaultMagazzino")->SetAsBoolean(defaultMagazzino);
    t.Post();
}

void InizializzaTipologieDocumenti() {
    // The test is on the rows and not on a flag, so an empty table handed over later is filled at
    // the next lookup.
    if (!TabellaTipologieDocumenti().IsEmpty()) return;
    AggiungiTipologia("FT", "FT", "Fattura", "Fatture", "Fattura", false, 0, false, true);
    // NA and AC share archive FT with the plain invoice, so only the type code tells the three
    // apart.
    AggiungiTipologia("FT", "NA", "Nota d'accredito", "Note d'accredito", "Nota accredito", false,
                      6, false, true);
    AggiungiTipologia("FT", "AC", "Fattura accompagnatoria", "Fatture accompagnatorie",
                      "Accompagnatoria", false, 3, true, true);
    AggiungiTipologia("PV", "PV", "Preventivo", "Preventivi", "Preventivo", true, 8, false, false);
    AggiungiTipologia("DT", "DT", "Documento di trasporto", "Documenti di trasporto", "DDT", true,
                      7, true, true);
    AggiungiTipologia("PF", "PF", "Fattura pro forma", "Fatture pro forma", "Pro forma", false, 0,
                      false, false);
    // Runs last, when the table has rows: a hook that looks up types comes back into this function
    // and returns at the first test instead of filling the table again.
    if (CaricaDicitureDefault()) CaricaDicitureDefault()();
}

std::unique_ptr<TStringList> ElencoTipiArchivio() {
    return Distinti("TipoArchivio");
}

std::unique_ptr<TStringList> ElencoTipiDocumento() {
    return Distinti("TipoDocumento");
}

bool CercaTipologia(std::string_view codice) {
    InizializzaTipologieDocumenti();
    return Posiziona("TipoDocumento", codice);
}

bool CercaTipologiaPerDescrizione(std::string_view testo) {
    InizializzaTipologieDocumenti();
    // The first field that matches ends the search: "fatture" fails on Descrizione and matches the
    // plural of FT, while "ddt" is found only by the short name.
    return Posiziona("Descrizione", testo) || Posiziona("DescrizionePlurale", testo) ||
           Posiziona("DescrizioneBreve", testo);
}

TTipologiaDocumento* LeggiTipologiaCorrente() {
    InizializzaTipologieDocumenti();
    TDataSet& t = TabellaTipologieDocumenti();
    const std::string archivio = t.FieldByName("TipoArchivio")->AsString();
    const std::string tipo = t.FieldByName("TipoDocumento")->AsString();
    // Indexing adds an empty pointer for a new key, and the reference lets the block below fill it
    // in place. A type already cached is not read again, so later edits of its row do not show in
    // the object.
    auto& oggetto = Cache()[archivio + "." + tipo];
    if (!oggetto) {
        oggetto = std::make_unique<TTipologiaDocumento>();
        oggetto->TipoArchivio = archivio;
        oggetto->TipoDocumento = tipo;
        oggetto->Descrizione = t.FieldByName("Descrizione")->AsString();
        oggetto->DescrizionePlurale = t.FieldByName("DescrizionePlurale")->AsString();
        oggetto->DescrizioneBreve = t.FieldByName("DescrizioneBreve")->AsString();
        oggetto->IndiceImmagine = t.FieldByName("IndiceImmagine")->AsInteger();
        oggetto->DatiTrasporto = t.FieldByName("DatiTrasporto")->AsBoolean();
        oggetto->DefaultMagazzino = t.FieldByName("DefaultMagazzino")->AsBoolean();
        oggetto->Maschile = t.FieldByName("Maschile")->AsBoolean();
    }
    return oggetto.get();
}

TTipologiaDocumento* TrovaTipologia(std::string_view codice) {
    // The search must come first, because the read takes whatever row is current. The table stays
    // on the found row afterwards.
    return CercaTipologia(codice) ? LeggiTipologiaCorrente() : nullptr;
}

TTipologiaDocumento* TrovaTipologiaPerDescrizione(std::string_view testo) {
    return CercaTipologiaPerDescrizione(testo) ? LeggiTipologiaCorrente() : nullptr;
}

void ImpostaCaricaDicitureDefault(std::function<void()> carica) {
    CaricaDicitureDefault() = std::move(carica);
}

// For example "note d'accredito" matches the plural of the NA row and gives "FT.NA".
std::string ChiaveTipologia(std::string_view descrizione) {
    const TTipologiaDocumento* t = TrovaTipologiaPerDescrizione(descrizione);
    return t ? t->TipoArchivio + "." + t->TipoDocumento : std::string();
}

std::string DescrizioneTipologia(std::string_view codice) {
    const TTipologiaDocumento* t = TrovaTipologia(codice);
    return t ? t->Descrizione : std::string();
}

std::string ArchivioDaChiave(std::string_view chiave) {
    // "FT.NA" gives "FT". Without a dot, find returns npos and substr takes everything.
    return std::string(chiave.substr(0, chiave.find('.')));
}
