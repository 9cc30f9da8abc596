#include "documents/TipologieDocumento.h"

#include <map>
#include <vector>

#include "platform/base/SysUtils.h"

namespace {

struct TRigaTipologia {
    std::string TipoArchivio, TipoDocumento, Descrizione, DescrizionePlurale;
    int IndiceImmagine = 0;
    std::string DescrizioneBreve;
    bool DatiTrasporto = false, DefaultMagazzino = false, Maschile = false;
};

// The types table with its cursor.
struct TTabellaTipologie {
    std::vector<TRigaTipologia> righe;
    std::size_t corrente = 0;
};

TTabellaTipologie& Tabella() {
    static TTabellaTipologie tabella;
    return tabella;
}

// Key: archive + "." + type. Never emptied.
std::map<std::string, std::unique_ptr<TTipologiaDocumento>>& Cache() {
    static std::map<std::string, std::unique_ptr<TTipologiaDocumento>> cache;
    return cache;
}

std::function<void()>& CaricaDicitureDefault() {
    static std::function<void()> carica;
    return carica;
}

template <typename Campo>
bool Posiziona(std::string_view valore, Campo campo) {
    auto& t = Tabella();
    for (std::size_t i = 0; i < t.righe.size(); ++i) {
        if (AnsiSameText(t.righe[i].*campo, valore)) {
            t.corrente = i;
            return true;
        }
    }
    return false;
}

template <typename Campo>
std::unique_ptr<TStringList> Distinti(Campo campo) {
    InizializzaTipologieDocumenti();
    auto elenco = std::make_unique<TStringList>();
    for (const auto& riga : Tabella().righe)
        if (elenco->IndexOf(riga.*campo) < 0) elenco->Add(riga.*campo);
    return elenco;
}

}  // namespace

void AggiungiTipologia(std::string_view tipoArchivio, std::string_view tipoDocumento,
                       std::string_view descrizione, std::string_view plurale,
                       std::string_view breve, bool maschile, int indiceImmagine,
                       bool datiTrasporto, bool defaultMagazzino) {
    auto& t = Tabella();
    TRigaTipologia riga;
    riga.TipoArchivio = tipoArchivio;
    riga.TipoDocumento = tipoDocumento;
    riga.Descrizione = descrizione;
    riga.DescrizionePlurale = plurale;
    riga.DescrizioneBreve = breve;
    riga.Maschile = maschile;
    riga.IndiceImmagine = indiceImmagine;
    riga.DatiTrasporto = datiTrasporto;
    riga.DefaultMagazzino = defaultMagazzino;
    t.righe.push_back(std::move(riga));
    t.corrente = t.righe.size() - 1;
}

void InizializzaTipologieDocumenti() {
    if (!Tabella().righe.empty()) return;
    AggiungiTipologia("FT", "FT", "Fattura", "Fatture", "Fattura", false, 0, false, true);
    AggiungiTipologia("FT", "NA", "Nota d'accredito", "Note d'accredito", "Nota accredito", false,
                      6, false, true);
    AggiungiTipologia("FT", "AC", "Fattura accompagnatoria", "Fatture accompagnatorie",
                      "Accompagnatoria", false, 3, true, true);
    AggiungiTipologia("PV", "PV", "Preventivo", "Preventivi", "Preventivo", true, 8, false, false);
    AggiungiTipologia("DT", "DT", "Documento di trasporto", "Documenti di trasporto", "DDT", true,
                      7, true, true);
    AggiungiTipologia("PF", "PF", "Fattura pro forma", "Fatture pro forma", "Pro forma", false, 0,
                      false, false);
    if (CaricaDicitureDefault()) CaricaDicitureDefault()();
}

std::unique_ptr<TStringList> ElencoTipiArchivio() {
    return Distinti(&TRigaTipologia::TipoArchivio);
}

std::unique_ptr<TStringList> ElencoTipiDocumento() {
    return Distinti(&TRigaTipologia::TipoDocumento);
}

bool CercaTipologia(std::string_view codice) {
    InizializzaTipologieDocumenti();
    return Posiziona(codice, &TRigaTipologia::TipoDocumento);
}

bool CercaTipologiaPerDescrizione(std::string_view testo) {
    InizializzaTipologieDocumenti();
    return Posiziona(testo, &TRigaTipologia::Descrizione) ||
           Posiziona(testo, &TRigaTipologia::DescrizionePlurale) ||
           Posiziona(testo, &TRigaTipologia::DescrizioneBreve);
}

TTipologiaDocumento* LeggiTipologiaCorrente() {
    InizializzaTipologieDocumenti();
    const auto& riga = Tabella().righe[Tabella().corrente];
    auto& oggetto = Cache()[riga.TipoArchivio + "." + riga.TipoDocumento];
    if (!oggetto) {
        oggetto = std::make_unique<TTipologiaDocumento>();
        oggetto->TipoArchivio = riga.TipoArchivio;
        oggetto->TipoDocumento = riga.TipoDocumento;
        oggetto->Descrizione = riga.Descrizione;
        oggetto->DescrizionePlurale = riga.DescrizionePlurale;
        oggetto->DescrizioneBreve = riga.DescrizioneBreve;
        oggetto->IndiceImmagine = riga.IndiceImmagine;
        oggetto->DatiTrasporto = riga.DatiTrasporto;
        oggetto->DefaultMagazzino = riga.DefaultMagazzino;
        oggetto->Maschile = riga.Maschile;
    }
    return oggetto.get();
}

TTipologiaDocumento* TrovaTipologia(std::string_view codice) {
    return CercaTipologia(codice) ? LeggiTipologiaCorrente() : nullptr;
}

TTipologiaDocumento* TrovaTipologiaPerDescrizione(std::string_view testo) {
    return CercaTipologiaPerDescrizione(testo) ? LeggiTipologiaCorrente() : nullptr;
}

int NumeroTipologie() {
    InizializzaTipologieDocumenti();
    return static_cast<int>(Tabella().righe.size());
}

void ImpostaCaricaDicitureDefault(std::function<void()> carica) {
    CaricaDicitureDefault() = std::move(carica);
}
