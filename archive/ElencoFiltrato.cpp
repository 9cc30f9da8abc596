#include "archive/ElencoFiltrato.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "archive/ArchivioDocumenti.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"

namespace {

double Giorno(TDateTime t) {
    return std::floor(t);
}

// Re-enables the list's controls however the fill ends.
class ControlliSospesi {
public:
    explicit ControlliSospesi(TDataSet& t) : t_(t) { t_.DisableControls(); }
    ~ControlliSospesi() { t_.EnableControls(); }
    ControlliSospesi(const ControlliSospesi&) = delete;
    ControlliSospesi& operator=(const ControlliSospesi&) = delete;

private:
    TDataSet& t_;
};

}  // namespace

void TFiltroDocumenti::AnnoIntero(int anno) {
    DataInizio = EncodeDate(anno, 1, 1);
    DataFine = EncodeDate(anno, 12, 31);
}

bool TFiltroDocumenti::Passa(TDateTime data, const std::string& denominazione, bool pagato,
                             bool elettronica) const {
    const double giorno = Giorno(data);
    if (giorno < Giorno(DataInizio) || giorno > Giorno(DataFine)) return false;
    if (Cliente && *Cliente != denominazione) return false;
    if (Pagato && *Pagato != pagato) return false;
    if (Elettronica && *Elettronica != elettronica) return false;
    return true;
}

TTotaleElenco FiltraElenco(TDataSet& indice, TvekMemTable& elenco, const TFiltroDocumenti& filtro) {
    TTotaleElenco totale;
    if (!elenco.Active()) elenco.Open();
    ControlliSospesi sospesi(elenco);
    // Back to the natural order: a sort by a column lasts until the list is rebuilt.
    elenco.SortOn("", 0);
    elenco.EmptyTable();
    if (!indice.Active()) return totale;
    // The field pairs once, not per row: the list may hold tens of thousands of rows.
    std::vector<std::pair<TField*, TField*>> campi;
    for (int i = 0; i < elenco.FieldCount(); ++i) {
        TField* destinazione = elenco.Fields()[i];
        if (TField* origine = indice.FindField(destinazione->FieldName()))
            campi.emplace_back(origine, destinazione);
    }
    TField* data = indice.FieldByName("Data");
    TField* denominazione = indice.FieldByName("Denominazione");
    TField* pagato = indice.FieldByName("Pagato");
    TField* elettronica = indice.FieldByName("Elettronica");
    TField* importo = indice.FieldByName("ImportoPagare");
    TField* selezione = elenco.FindField("Selezione");
    indice.DisableControls();
    try {
        for (indice.First(); !indice.Eof(); indice.Next()) {
            if (!filtro.Passa(data->AsDateTime(), denominazione->AsString(), pagato->AsBoolean(),
                              elettronica->AsBoolean()))
                continue;
            elenco.Append();
            try {
                for (const auto& [da, a] : campi) {
                    if (da->IsNull())
                        a->Clear();
                    else
                        a->SetAsVariant(da->AsVariant());
                }
                if (selezione) selezione->SetAsBoolean(false);
                elenco.Post();
            } catch (...) {
                elenco.Cancel();
                throw;
            }
            ++totale.Righe;
            totale.Importo += importo->AsFloat();
        }
    } catch (...) {
        indice.EnableControls();
        throw;
    }
    indice.EnableControls();
    elenco.First();
    return totale;
}

std::vector<int> AnniConElenco(TArchivioDocumenti& archivio, int corrente) {
    std::set<int> anni{corrente};
    const std::unique_ptr<TStringList> archivi = ElencoTipiArchivio();
    const std::string cartella = archivio.Dc().ComponiCartellaDati(false, "Data");
    for (const std::string& nome : ListFolder(cartella, "*.DAT")) {
        const std::string maiuscolo = UpperCase(nome);
        for (int i = 0; i < archivi->Count(); ++i) {
            const std::string codice = UpperCase((*archivi)[i]);
            if (maiuscolo.size() != codice.size() + 8 || maiuscolo.rfind(codice, 0) != 0) continue;
            const std::string anno = maiuscolo.substr(codice.size(), 4);
            if (std::all_of(anno.begin(), anno.end(),
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                anni.insert(StrToInt(anno));
        }
    }
    return {anni.begin(), anni.end()};
}
