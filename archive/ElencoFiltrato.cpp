#include "archive/ElencoFiltrato.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "archive/ArchivioDocumenti.h"
#include "datastore/DataModule.h"
#include "datastore/engine/MemTable.h"
#include "documents/Importi.h"
#include "documents/TipologieDocumento.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"

namespace {

// The list's own field: the total printed on the document (the index keeps the overall total
// with the line discounts added back).
constexpr const char* kTotaleDocumento = "TotaleDocumento";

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

namespace {

// The index's rows go into the list by their stored bytes when both are memory tables, the
// index shows every row it holds in its current order, and nothing of the list watches its
// rows one by one (no handler, no calculated field). A year of 50,000 documents then fills in
// a few milliseconds; through the fields each row costs an append, a post and a variant per
// value. The rows and values are the same either way.
bool RigheDirette(const TvekCustomMemTable* indice, const TvekMemTable& elenco) {
    if (!indice || !indice->Active() || indice->Filtered() || indice->IsFiltered()) return false;
    if (elenco.BeforeInsert || elenco.AfterInsert || elenco.OnNewRecord || elenco.BeforePost ||
        elenco.AfterPost || elenco.OnCalcFields || elenco.CalcFieldsSize() > 0)
        return false;
    for (int i = 0; i < elenco.FieldCount(); ++i)
        if (elenco.Fields()[i]->FieldKind() != fkData) return false;
    return true;
}

struct CampoCopiato {
    const TField* da;
    const TField* a;
    // Same type and width: where both values sit in the row, the value part is copied as it is.
    bool stessaForma;
};

// What the filter reads of a stored row; the customer, payment and e-invoice values only when
// their filter is set. An amount field the index lacks counts 0.
class RigaIndice {
public:
    RigaIndice(TvekCustomMemTable& t, const TFiltroDocumenti& filtro)
        : t_(t),
          filtro_(filtro),
          data_(t.FieldByName("Data")),
          denominazione_(t.FieldByName("Denominazione")),
          pagato_(t.FieldByName("Pagato")),
          elettronica_(t.FieldByName("Elettronica")),
          importo_(t.FieldByName("ImportoPagare")),
          imponibile_(t.FindField("ImportoTotale")),
          contributi_(t.FindField("AliquotaTotale")),
          iva_(t.FindField("IVATotale")) {}

    bool Passa(const TvekRecord* riga) const {
        return filtro_.Passa(Valore(riga, data_).ToDateTime(),
                             filtro_.Cliente ? Valore(riga, denominazione_).ToString() : "",
                             filtro_.Pagato && Valore(riga, pagato_).ToBool(),
                             filtro_.Elettronica && Valore(riga, elettronica_).ToBool());
    }
    double Importo(const TvekRecord* riga) const { return Valore(riga, importo_).ToDouble(); }
    double TotaleDocumento(const TvekRecord* riga) const {
        return TotaleDocumentoStampato(Ammontare(riga, imponibile_), Ammontare(riga, contributi_),
                                       Ammontare(riga, iva_));
    }

private:
    Variant Valore(const TvekRecord* riga, const TField* campo) const {
        return t_.RowFieldIsNull(riga, campo) ? Variant() : t_.RowFieldAsVariant(riga, campo);
    }
    // A float is read from its stored bytes: no variant for each of a year's rows.
    double Ammontare(const TvekRecord* riga, const TField* campo) const {
        if (!campo || t_.RowFieldIsNull(riga, campo)) return 0.0;
        if (campo->DataType() != ftFloat) return t_.RowFieldAsVariant(riga, campo).ToDouble();
        double valore = 0;
        std::memcpy(&valore, t_.RowFieldValue(riga, campo), sizeof valore);
        return valore;
    }
    TvekCustomMemTable& t_;
    const TFiltroDocumenti& filtro_;
    const TField* data_;
    const TField* denominazione_;
    const TField* pagato_;
    const TField* elettronica_;
    const TField* importo_;
    const TField* imponibile_;
    const TField* contributi_;
    const TField* iva_;
};

TTotaleElenco CopiaRigheDirette(TvekCustomMemTable& indice, TvekMemTable& elenco,
                                const TFiltroDocumenti& filtro) {
    TTotaleElenco totale;
    std::vector<CampoCopiato> campi;
    for (int i = 0; i < elenco.FieldCount(); ++i) {
        const TField* a = elenco.Fields()[i];
        if (const TField* da = indice.FindField(a->FieldName()))
            campi.push_back(
                {da, a, da->DataType() == a->DataType() && da->DataSize() == a->DataSize()});
    }
    TField* selezione = elenco.FindField("Selezione");
    TField* totaleDocumento = elenco.FindField(kTotaleDocumento);
    const RigaIndice lettura(indice, filtro);
    TvekLockGuard guardia(indice.Common());
    TvekIndex* ordine = indice.CurrentIndex();
    for (int i = 0, n = ordine->Count(); i < n; ++i) {
        const TvekRecord* da = ordine->Get(i);
        if (!lettura.Passa(da)) continue;
        TvekRecord* riga = elenco.NewLoadRow();
        try {
            for (const CampoCopiato& c : campi) {
                if (indice.RowFieldIsNull(da, c.da)) continue;
                const std::uint8_t* valore =
                    c.stessaForma ? indice.RowFieldValue(da, c.da) : nullptr;
                if (valore && elenco.RowFieldValue(riga, c.a))
                    elenco.SetRowFieldValue(riga, c.a, valore);
                else
                    elenco.PopulateField(riga, const_cast<TField*>(c.a),
                                         indice.RowFieldAsVariant(da, c.da));
            }
            if (selezione) elenco.PopulateField(riga, selezione, Variant(false));
            if (totaleDocumento) {
                const double totale = lettura.TotaleDocumento(da);
                if (totaleDocumento->DataType() == ftFloat &&
                    elenco.RowFieldValue(riga, totaleDocumento))
                    elenco.SetRowFieldValue(riga, totaleDocumento, &totale);
                else
                    elenco.PopulateField(riga, totaleDocumento, Variant(totale));
            }
        } catch (...) {
            elenco.FreeLoadRow(riga);
            throw;
        }
        elenco.StoreLoadedRow(riga, TUpdateStatus::usUnmodified, true);
        ++totale.Righe;
        totale.Importo += lettura.Importo(da);
    }
    return totale;
}

TTotaleElenco CopiaRigheCampi(TDataSet& indice, TvekMemTable& elenco,
                              const TFiltroDocumenti& filtro) {
    TTotaleElenco totale;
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
    TField* totaleDocumento = elenco.FindField(kTotaleDocumento);
    ControlliSospesi sospesi(indice);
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
            if (totaleDocumento) totaleDocumento->SetAsFloat(TotaleDocumentoElenco(indice));
            elenco.Post();
        } catch (...) {
            elenco.Cancel();
            throw;
        }
        ++totale.Righe;
        totale.Importo += importo->AsFloat();
    }
    return totale;
}

}  // namespace

TTotaleElenco FiltraElenco(TDataSet& indice, TvekMemTable& elenco, const TFiltroDocumenti& filtro) {
    if (!elenco.Active()) elenco.Open();
    ControlliSospesi sospesi(elenco);
    // Back to the natural order: a sort by a column lasts until the list is rebuilt.
    elenco.SortOn("", 0);
    elenco.EmptyTable();
    if (!indice.Active()) return {};
    auto* memoria = dynamic_cast<TvekCustomMemTable*>(&indice);
    const TTotaleElenco totale = RigheDirette(memoria, elenco)
                                     ? CopiaRigheDirette(*memoria, elenco, filtro)
                                     : CopiaRigheCampi(indice, elenco, filtro);
    elenco.First();
    return totale;
}

std::vector<int> AnniArchivio(TArchivioDocumenti& archivio, int corrente) {
    std::set<int> anni{corrente};
    for (int anno = 2005; anno <= 2099; ++anno) anni.insert(anno);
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
