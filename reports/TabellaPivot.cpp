/*
 * Builds the pivot in two stages: one walk over the source that collects its values in plain
 * vectors, then the filling of a new memory table from them. During the walk two maps turn a row
 * or column value into a position, and each source row leaves one position pair in voci and one
 * amount in valori at the same index. The grid is summed after the walk, when its size is known,
 * and the fields are laid out from the column list before the table is opened. The caller owns the
 * table, which is returned open and set to its first row.
 */
#include "reports/TabellaPivot.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/SysUtils.h"

namespace {

// Intero and Grande are both summed in 64-bit integers; they differ in the type of the field that
// receives the sum.
enum class TTipoCella { Importo, Intero, Grande, Conteggio };

TTipoCella TipoCella(TFieldType tipo) {
    switch (tipo) {
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            return TTipoCella::Importo;
        case ftSmallint:
        case ftInteger:
        case ftWord:
            return TTipoCella::Intero;
        case ftLargeint:
            return TTipoCella::Grande;
        default:
            return TTipoCella::Conteggio;
    }
}

// Re-enables the source's controls however the walk ends.
struct ControlliSospesi {
    TDataSet& ds;
    explicit ControlliSospesi(TDataSet& d) : ds(d) { ds.DisableControls(); }
    ~ControlliSospesi() { ds.EnableControls(); }
};

}  // namespace

std::unique_ptr<TvekMemTable> CreaTabellaPivot(TDataSet& sorgente, const std::string& campoRiga,
                                               const std::string& campoColonna,
                                               const std::string& campoCella) {
    // Stands before the checks so that an error from CheckActive or FieldByName also re-enables
    // the controls.
    ControlliSospesi sospesi(sorgente);
    sorgente.CheckActive();
    TField* riga = sorgente.FieldByName(campoRiga);
    TField* colonna = sorgente.FieldByName(campoColonna);
    TField* cella = sorgente.FieldByName(campoCella);
    // The declared type decides; the field's own type is asked when the source has no definition
    // of that name.
    const TFieldDef* definizione = sorgente.FieldDefs().Find(campoCella);
    const TTipoCella tipo = TipoCella(definizione ? definizione->DataType : cella->DataType());

    // Both passes are gathered in memory: the column list and the cells of every row value, in
    // order of first appearance, so that no row is searched for in the table.
    std::vector<std::string> colonne;
    std::unordered_map<std::string, std::size_t> posizioneColonna;  // upper-cased value
    std::vector<std::string> righe;
    std::unordered_map<std::string, std::size_t> posizioneRiga;
    struct Cella {
        double importo = 0;
        std::int64_t intero = 0;
    };
    std::vector<std::vector<Cella>> celle;
    std::vector<std::pair<std::size_t, std::size_t>> voci;  // (row, column) of each source row
    std::vector<Cella> valori;
    for (sorgente.First(); !sorgente.Eof(); sorgente.Next()) {
        const std::string valore = colonna->AsString();
        // The size passed here is the position a new value gets: with two columns known, a third
        // is stored under 2 and then appended at index 2.
        auto [c, nuova] = posizioneColonna.try_emplace(AnsiUpperCase(valore), colonne.size());
        if (nuova) colonne.push_back(valore);
        const std::string chiave = riga->AsString();
        auto [r, nuovaRiga] = posizioneRiga.try_emplace(chiave, righe.size());
        if (nuovaRiga) righe.push_back(chiave);
        Cella v;
        switch (tipo) {
            case TTipoCella::Importo:
                v.importo = cella->AsFloat();
                break;
            case TTipoCella::Intero:
            case TTipoCella::Grande:
                v.intero = cella->AsLargeInt();
                break;
            case TTipoCella::Conteggio:
                v.intero = 1;
                break;
        }
        voci.emplace_back(r->second, c->second);
        valori.push_back(v);
    }
    // Pairs that no source row has keep the zeros they are created with.
    celle.assign(righe.size(), std::vector<Cella>(colonne.size()));
    for (std::size_t i = 0; i < voci.size(); ++i) {
        Cella& c = celle[voci[i].first][voci[i].second];
        c.importo += valori[i].importo;
        c.intero += valori[i].intero;
    }

    auto tabella = std::make_unique<TvekMemTable>();
    tabella->FieldDefs().Add("Row", ftString, 255, false);
    // Whole sums of large integers go into float cells, exact up to 2^53: the data layer has no
    // large-integer field of its own.
    const TFieldType tipoCampo =
        tipo == TTipoCella::Conteggio || tipo == TTipoCella::Intero ? ftInteger : ftFloat;
    // With "Row" taken from the start, the values "Row" and "Row_" become "Row_" and "Row__".
    std::unordered_set<std::string> nomi{AnsiUpperCase("Row")};
    for (std::size_t i = 0; i < colonne.size(); ++i) {
        std::string nome = colonne[i].empty() ? std::string(" ") : colonne[i];
        while (!nomi.insert(AnsiUpperCase(nome)).second) nome += "_";
        tabella->FieldDefs().Add(nome, tipoCampo, 0, false);
    }
    tabella->CreateTable();
    tabella->Open();
    for (std::size_t r = 0; r < righe.size(); ++r) {
        tabella->Append();
        tabella->Fields()[0]->SetAsString(righe[r]);
        for (std::size_t c = 0; c < colonne.size(); ++c) {
            // Field 0 holds the row value, so column c sits at c + 1.
            TField* f = tabella->Fields()[static_cast<int>(c + 1)];
            if (tipo == TTipoCella::Importo)
                f->SetAsFloat(celle[r][c].importo);
            else if (tipo == TTipoCella::Grande)
                f->SetAsFloat(static_cast<double>(celle[r][c].intero));
            else
                f->SetAsInteger(celle[r][c].intero);
        }
        tabella->Post();
    }
    tabella->First();
    return tabella;
}
