/*
 * Books, finds and deletes the commission movements of agents, and builds the texts that key and
 * describe them. RegistraMovimentoAgente picks debit or credit, gets a commission from
 * CalcolaProvvigione and posts one row keyed by IdentificativoMovimentoAzienda. Lookups rebuild
 * that key from the same type, number, modifier and year of the date, so booking and search must
 * keep sharing one builder. The table routines work by moving cursors, and deletion acts on the
 * row the lookup has just reached.
 */
#include "documents/Agenti.h"

#include <cstdint>

#include "Support/Settings.h"
#include "datastore/DataModule.h"
#include "datastore/DcVantix.h"
#include "documents/Arrotonda.h"
#include "documents/Importi.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"

namespace {

TDcVantix& Vantix() {
    if (!DcVantix) throw Exception("Modulo dati degli agenti non disponibile");
    return *DcVantix;
}

// The text before the first "." and the rest after it (the whole text and "" without a dot).
std::pair<std::string, std::string> Taglia(const std::string& testo) {
    const auto punto = testo.find('.');
    if (punto == std::string::npos) return {testo, ""};
    return {testo.substr(0, punto), testo.substr(punto + 1)};
}

// Reads the current row of the company table. No data module, a closed or empty table and a
// missing field all give "", which leaves identifiers untagged.
std::string AziendaCorrente() {
    if (!::DC || !::DC->TabellaDitta.Active() || ::DC->TabellaDitta.IsEmpty()) return "";
    TField* f = ::DC->TabellaDitta.FindField("DenominazioneBreve");
    return f ? f->AsString() : "";
}

bool Posiziona(TDataSet& movimenti, const std::string& identificativo) {
    return movimenti.Locate("Identificativo", Variant(identificativo), 0);
}

}  // namespace

std::string IdentificativoMovimentoAgente(std::string tipo, int numero, std::string modificatore,
                                          int anno) {
    std::string id = tipo + "." + IntToStr(anno) + "." + IntToStr(numero) + ".";
    if (!modificatore.empty()) id += "." + modificatore;
    return id;
}

std::string EtichettaAzienda(const std::string& denominazioneBreve) {
    if (denominazioneBreve.empty()) return "";
    // FNV-1a over the upper-case name: folder names are matched without regard to case, so
    // "Ditta" and "DITTA" are one company.
    std::uint32_t h = 2166136261u;
    for (char c : UpperCase(denominazioneBreve)) {
        // The cast keeps accented bytes in 128 to 255; a signed char would be sign-extended and
        // change the upper bits of the hash, and with them the tag.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    static constexpr char kCifre[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag(6, '0');
    // Digits are filled from the right, so a hash of 37 would read "000011"; six of them hold the
    // hash modulo 36^6. Stored movements carry this tag, so another hash, alphabet or length would
    // stop lookups from matching them.
    for (int i = 5; i >= 0; --i) {
        tag[i] = kCifre[h % 36];
        h /= 36;
    }
    return tag;
}

std::string IdentificativoMovimentoAzienda(std::string tipo, int numero, std::string modificatore,
                                           int anno) {
    const std::string base =
        IdentificativoMovimentoAgente(std::move(tipo), numero, std::move(modificatore), anno);
    const std::string tag = EtichettaAzienda(AziendaCorrente());
    return tag.empty() ? base : tag + "@" + base;
}

std::string ChiaveOrdinamentoMovimento(std::string identificativo) {
    auto [tipo, resto1] = Taglia(identificativo);
    auto [anno, resto2] = Taglia(resto1);
    auto [numero, finale] = Taglia(resto2);
    // "FT.2023.15..bis" becomes "2023.00000015..bis.FT". The zeros make text order follow numeric
    // order, so 9 sorts before 15; numbers of eight or more digits are left as they are.
    if (numero.size() < 8) numero.insert(0, 8 - numero.size(), '0');
    return anno + "." + numero + "." + finale + "." + tipo;
}

std::string DescrizioneMovimentoAgente(std::string tipo, int numero, std::string modificatore,
                                       int anno, std::string testo, double importo) {
    const TTipologiaDocumento* t = TrovaTipologia(tipo);
    std::string d = "Rif. " + (t ? t->DescrizioneBreve : std::string()) + " " + IntToStr(numero);
    if (!modificatore.empty()) d += "." + modificatore;
    d += " del " + IntToStr(anno) + " (" + ImpostazioniGlobali().Valuta + FormattaTotale(importo) +
         ")";
    if (!testo.empty()) d += " - " + testo;
    return d;
}

bool TrovaMovimentoAgente(std::string tipo, int numero, std::string modificatore, TDateTime data) {
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(data, anno, mese, giorno);
    TDataSet& movimenti = Vantix().TabellaMovimentiAgente;
    if (!movimenti.Active()) return false;
    // The tagged key goes first, so an untagged row with the same number is taken only when the
    // open company has none of its own.
    const std::string proprio = IdentificativoMovimentoAzienda(tipo, numero, modificatore, anno);
    if (Posiziona(movimenti, proprio)) return true;
    const std::string semplice = IdentificativoMovimentoAgente(tipo, numero, modificatore, anno);
    // Without a company both keys are equal, and a second search would only repeat the first.
    return semplice != proprio && Posiziona(movimenti, semplice);
}

bool EliminaMovimentoAgente(std::string tipo, int numero, std::string modificatore,
                            TDateTime data) {
    if (!TrovaMovimentoAgente(std::move(tipo), numero, std::move(modificatore), data)) return false;
    Vantix().TabellaMovimentiAgente.Delete();
    return true;
}

double PercentualeProvvigione(int agente, double importo) {
    TDataSet& bande = Vantix().TabellaCondizioniAgente;
    if (!bande.Active()) return 0;
    bande.First();
    if (!bande.Locate("IdAgente", Variant(agente), 0)) return 0;
    // The walk ends at the first row of another agent, so an agent's bands must be adjacent in the
    // table's current order. The lower limit belongs to the band and the upper one does not: with
    // bands 0-1000 and 1000-5000, an amount of 1000 takes the second. No matching band gives 0.
    while (!bande.Eof() && bande.FieldByName("IdAgente")->AsInteger() == agente) {
        if (bande.FieldByName("LimiteInferiore")->AsFloat() <= importo &&
            importo < bande.FieldByName("LimiteSuperiore")->AsFloat())
            return bande.FieldByName("Provvigione")->AsFloat();
        bande.Next();
    }
    return 0;
}

double CalcolaProvvigione(int agente, double importo, double importoBase) {
    TDataSet& agenti = Vantix().TabellaAgenti;
    if (!agenti.Active() || !agenti.Locate("IdAgente", Variant(agente), 0)) return 0;
    const std::string tipo = agenti.FieldByName("TipologiaProvvigione")->AsString();
    // "DP" is the margin over the base total: 1200 against 1000 gives 200. "PV" applies one band's
    // percentage to the whole amount, so 1000 at 5 gives 50. Other types give 0.
    if (tipo == "DP") return importo - importoBase;
    if (tipo == "PV") return importo * PercentualeProvvigione(agente, importo) * 0.01;
    return 0;
}

void RegistraMovimentoAgente(int agente, std::string tipo, int numero, std::string modificatore,
                             TDateTime data, std::string testo, const TAggregazioneImporti& totali,
                             const TAggregazioneImporti& totaliBase, bool caricoAgente) {
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(data, anno, mese, giorno);
    std::string genere;
    double importo = 0;
    if (caricoAgente) {
        genere = "D";
        importo = totali.ImportoTotale;
    } else {
        genere = "A";
        importo = CalcolaProvvigione(agente, ArrotondaTotale(totali.ImportoTotale),
                                     totaliBase.ImportoTotale);
    }
    TDataSet& m = Vantix().TabellaMovimentiAgente;
    if (!m.Active()) m.Open();
    // The row is appended without looking for an earlier movement of the document, so a caller
    // that replaces one has to run EliminaMovimentoAgente first.
    m.Append();
    m.FieldByName("IdAgente")->SetAsInteger(agente);
    m.FieldByName("Descrizione")
        ->SetAsString(DescrizioneMovimentoAgente(tipo, numero, modificatore, anno, testo,
                                                 totali.ImportoTotale));
    m.FieldByName("Identificativo")
        ->SetAsString(IdentificativoMovimentoAzienda(tipo, numero, modificatore, anno));
    m.FieldByName("Data")->SetAsDateTime(data);
    m.FieldByName("Anno")->SetAsInteger(anno);
    m.FieldByName("ImportoAgente")->SetAsFloat(totali.ImportoTotale);
    m.FieldByName("ImportoBase")->SetAsFloat(totaliBase.ImportoTotale);
    m.FieldByName("Importo")->SetAsFloat(importo);
    m.FieldByName("TipoMovimento")->SetAsString(genere);
    m.Post();
}
