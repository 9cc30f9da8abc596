/*
 * Builds the default captions as "name=text" lines and answers look-ups against them.
 * CreaDicitureDefault assembles a fresh list, CaricaDicitureDefault stores one in a static owner,
 * and GetDicitura tries the caller's table first, that stored list second. Before the first load,
 * or after LiberaDicitureDefault, a look-up missing from the table gives back the identifier
 * itself.
 */
#include "registries/DicitureStampa.h"

#include <algorithm>
#include <array>

#include "documents/TipologieDocumento.h"
#include "platform/db/DataSet.h"

namespace {

struct Voce {
    const char* chiave;
    const char* testo;
};

// The size is fixed at nine: a shorter list would leave null pointers, from which AggiungiTipo
// cannot build strings. The two withholding texts are patterns; nothing here fills their %s slots,
// so GetDicitura returns them raw.
constexpr std::array<Voce, 9> kVoci = {{
    {"Totale", "Totale"},
    {"ScontoTotale", "Sconto Totale"},
    {"IvaTotale", "Iva Totale"},
    {"TotaleFattura", "Totale Fattura"},
    {"RitenutaAcconto", "Rit. d'acconto (%s%% su %s)"},
    {"RitenutaEnasarco", "Rit. Enasarco (%s%% su %s)"},
    {"TotalePagare", "Totale a Pagare"},
    {"IvaSeparata", "Iva a Vs. carico"},
    {"IvaSeparataDesc",
     "Operazione assoggettata a \"split payment\" con IVA non incassata dal cedente ai sensi "
     "dell'ex art.17-ter del DPR 633/1972"},
}};

// The document's total is captioned by its type: a credit note or a transport document is no
// invoice. The program's own types have their wording; another type its description.
std::string TotaleDelTipo(const std::string& tipo) {
    static constexpr std::array<Voce, 5> kTotali = {{
        {"FT", "Totale Fattura"},
        {"AC", "Totale Fattura"},
        {"PV", "Totale Preventivo"},
        {"DT", "Totale Documento"},
        {"NA", "Totale Nota d'accredito"},
    }};
    // Codes match exactly, case included: "ft" would fall through to the description below.
    for (const Voce& v : kTotali)
        if (tipo == v.chiave) return v.testo;
    const std::string descrizione = DescrizioneTipologia(tipo);
    return descrizione.empty() ? "Totale Documento" : "Totale " + descrizione;
}

void AggiungiTipo(TStringList& elenco, const std::string& tipo) {
    for (const Voce& v : kVoci) {
        // Wrapped in string_view to compare the characters; two plain char pointers would compare
        // addresses.
        const std::string testo =
            std::string_view(v.chiave) == "TotaleFattura" ? TotaleDelTipo(tipo) : v.testo;
        // For "DT" the fourth key gives "Riep.DT.TotaleFattura=Totale Documento".
        elenco.Add("Riep." + tipo + "." + v.chiave + "=" + testo);
    }
}

std::unique_ptr<TStringList>& Predefinite() {
    static std::unique_ptr<TStringList> elenco;
    return elenco;
}

}  // namespace

std::unique_ptr<TStringList> CreaDicitureDefault(const TStringList& tipiDocumento) {
    auto elenco = std::make_unique<TStringList>();
    static const std::array<std::string, 5> primi = {"FT", "PV", "DT", "AC", "NA"};
    for (const std::string& tipo : primi) AggiungiTipo(*elenco, tipo);
    // Fixed codes met again are skipped: a table holding "FT" and "XX" gives 5 x 9 + 9 = 54 lines.
    for (int i = 0; i < tipiDocumento.Count(); ++i)
        if (std::find(primi.begin(), primi.end(), tipiDocumento[i]) == primi.end())
            AggiungiTipo(*elenco, tipiDocumento[i]);
    return elenco;
}

const TStringList& CaricaDicitureDefault() {
    // Replacing the list frees the previous one, so a reference returned by an earlier call must
    // not be kept across a reload.
    Predefinite() = CreaDicitureDefault(*ElencoTipiDocumento());
    return *Predefinite();
}

void LiberaDicitureDefault() {
    Predefinite().reset();
}

std::string GetDicitura(TDataSet& tabellaDiciture, std::string_view identificativo) {
    const std::string id(identificativo);
    // The second test rejects a row whose stored identifier differs from the one asked for,
    // whatever Locate accepted as a match.
    if (tabellaDiciture.Locate("IdDicitura", Variant(id), 0) &&
        tabellaDiciture.FieldByName("IdDicitura")->AsString() == id)
        return tabellaDiciture.FieldByName("Dicitura")->AsString();
    if (const TStringList* elenco = Predefinite().get()) {
        const int i = elenco->IndexOfName(id);
        if (i >= 0) return elenco->ValueFromIndex(i);
    }
    return id;
}

std::string DicituraRiepilogo(TDataSet& tabellaDiciture, std::string_view tipo,
                              std::string_view chiave) {
    return GetDicitura(tabellaDiciture, "Riep." + std::string(tipo) + "." + std::string(chiave));
}
