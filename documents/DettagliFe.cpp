/*
 * Stores and finds the electronic-invoice references of document lines as rows keyed by document
 * text, line id and group. Both IdDocFe forms build the same key text, and the other functions
 * compare it exactly, so a key made any other way finds nothing. The work is done by full scans
 * that move the cursor of the detail table and do not put it back. Changes stay in the table
 * passed in, and writing it to file is left to the caller.
 */
#include "documents/DettagliFe.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "platform/base/FormatSettings.h"
#include "platform/base/Numbers.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

namespace {

// The id is held as text; text that is not a number reads as 0, the value that stands for a line
// without an id.
int IdLinea(TDataSet& d) {
    return StrToIntDef(d.FieldByName("IdLinea")->AsString(), 0);
}

bool Riga(TDataSet& d, std::string_view idDoc, int idLinea) {
    return d.FieldByName("IdDoc")->AsString() == idDoc && IdLinea(d) == idLinea;
}

void Apri(TDataSet& d) {
    if (!d.Active()) d.Open();
}

// Deletes the rows the predicate picks; true when one was deleted.
template <typename Scelta>
bool EliminaSe(TDataSet& d, Scelta scelta) {
    // Scanning needs an open table, and opening only a closed one leaves an already open table's
    // state alone.
    Apri(d);
    bool eliminate = false;
    d.First();
    while (!d.Eof()) {
        if (scelta(d)) {
            // Deleting brings the following row under the cursor, so Next is called only when the
            // row stays; calling it after a delete too would skip a row.
            d.Delete();
            eliminate = true;
        } else {
            d.Next();
        }
    }
    return eliminate;
}

}  // namespace

// Tipologia "Fattura", number 12, modifier "A" and 5 March 2024 give "Fattura;12;A;05/03/2024". An
// empty modifier keeps its separator: "Fattura;12;;05/03/2024".
std::string IdDocFe(std::string_view tipologia, int numero, std::string_view modificatore,
                    TDateTime data) {
    std::string id(tipologia);
    id += ";" + IntToStr(numero) + ";";
    id += modificatore;
    id += ";" + FormatDateTime("dd/mm/yyyy", data, TFormatSettings::Italian());
    return id;
}

std::string IdDocFe(const TDataSet& testata) {
    return IdDocFe(testata.FieldByName("Tipologia")->AsString(),
                   static_cast<int>(testata.FieldByName("Numero")->AsInteger()),
                   testata.FieldByName("Modificatore")->AsString(),
                   testata.FieldByName("Data")->AsDateTime());
}

// The key is rebuilt from the header row at each call, so the search follows whichever document is
// current in testata_. The line id is passed as text because the field holds text.
bool TFatturaElettronicaDao::TrovaDettaglioFe(int idLinea, int tipo) {
    return dettaglio_.Locate(
        "IdDoc;IdLinea;FeTipoRecord",
        Variant::Array({Variant(IdDocFe(testata_)), Variant(IntToStr(idLinea)), Variant(tipo)}), 0);
}

TRiferimentiFe CaricaDettagliFe(TDataSet& dettaglio, std::string_view idDoc, int idLinea,
                                int gruppo) {
    TRiferimentiFe testi;
    if (idLinea == 0) return testi;
    Apri(dettaglio);
    for (dettaglio.First(); !dettaglio.Eof(); dettaglio.Next()) {
        if (!Riga(dettaglio, idDoc, idLinea) ||
            dettaglio.FieldByName("FeTipoRecord")->AsInteger() != gruppo)
            continue;
        for (size_t i = 0; i < CampiFe.size(); ++i)
            testi[i] = dettaglio.FieldByName(CampiFe[i])->AsString();
        // The first matching row wins, and the table stays positioned on it.
        break;
    }
    return testi;
}

void EliminaDettagliFe(TDataSet& dettaglio, std::string_view idDoc, int idLinea) {
    EliminaSe(dettaglio, [&](TDataSet& d) { return Riga(d, idDoc, idLinea); });
}

void SalvaDettagliFe(TDataSet& dettaglio, std::string_view idDoc, int idLinea,
                     const TGruppiFe& gruppi) {
    // Clearing the line first means that a group whose texts were all emptied loses its old row,
    // and that saving twice leaves no duplicates.
    EliminaDettagliFe(dettaglio, idDoc, idLinea);
    for (int g = 0; g < GruppiFe; ++g) {
        const TRiferimentiFe& testi = gruppi[static_cast<size_t>(g)];
        if (std::all_of(testi.begin(), testi.end(), [](const std::string& t) { return t.empty(); }))
            continue;
        dettaglio.Append();
        dettaglio.FieldByName("IdDoc")->SetAsString(std::string(idDoc));
        dettaglio.FieldByName("IdLinea")->SetAsString(IntToStr(idLinea));
        // The group's index is its record type: texts in groups 0 and 3 only give two rows, with
        // FeTipoRecord 0 and 3.
        dettaglio.FieldByName("FeTipoRecord")->SetAsInteger(g);
        for (size_t i = 0; i < CampiFe.size(); ++i)
            dettaglio.FieldByName(CampiFe[i])->SetAsString(testi[i]);
        dettaglio.Post();
    }
}

int ProssimoIdLinea(TDataSet& righe, TDataSet& dettaglio, std::string_view idDoc) {
    int massimo = 0;
    Apri(dettaglio);
    for (dettaglio.First(); !dettaglio.Eof(); dettaglio.Next())
        if (dettaglio.FieldByName("IdDoc")->AsString() == idDoc)
            massimo = std::max(massimo, IdLinea(dettaglio));
    // The scan would otherwise leave the caller on another line than the one it was working on.
    const TBookmark segno = righe.GetBookmark();
    for (righe.First(); !righe.Eof(); righe.Next())
        massimo = std::max(massimo, righe.FieldByName("IdLinea")->AsInteger());
    righe.GotoBookmark(segno);
    return massimo + 1;
}

bool EliminaDettagliDocumentoFe(TDataSet& dettaglio, std::string_view idDoc) {
    return EliminaSe(dettaglio,
                     [&](TDataSet& d) { return d.FieldByName("IdDoc")->AsString() == idDoc; });
}

bool SpostaDettagliFe(TDataSet& dettaglio, std::string_view vecchioId, std::string_view nuovoId) {
    if (vecchioId == nuovoId) return false;
    Apri(dettaglio);
    // Places held under the new key before anything moves; moved rows are not added to it, so they
    // are never measured against each other.
    std::set<std::pair<int, int>> occupati;
    std::vector<TBookmark> daSpostare;
    for (dettaglio.First(); !dettaglio.Eof(); dettaglio.Next()) {
        const std::string id = dettaglio.FieldByName("IdDoc")->AsString();
        if (id == nuovoId)
            occupati.emplace(IdLinea(dettaglio),
                             static_cast<int>(dettaglio.FieldByName("FeTipoRecord")->AsInteger()));
        else if (id == vecchioId)
            daSpostare.push_back(dettaglio.GetBookmark());
    }
    if (daSpostare.empty()) return false;
    // Bookmarks first, edits after: a key change may move the row within the table's order.
    std::vector<TBookmark> doppi;
    for (const TBookmark& segno : daSpostare) {
        dettaglio.GotoBookmark(segno);
        const std::pair<int, int> posto{
            IdLinea(dettaglio),
            static_cast<int>(dettaglio.FieldByName("FeTipoRecord")->AsInteger())};
        if (occupati.count(posto)) {
            doppi.push_back(segno);
            continue;
        }
        dettaglio.Edit();
        dettaglio.FieldByName("IdDoc")->SetAsString(std::string(nuovoId));
        dettaglio.Post();
    }
    for (const TBookmark& segno : doppi) {
        dettaglio.GotoBookmark(segno);
        dettaglio.Delete();
    }
    // At least one row had the old key, and each such row was either moved or deleted, so the
    // table has changed.
    return true;
}
