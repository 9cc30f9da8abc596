#include "documents/DettagliFe.h"

#include <algorithm>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Numbers.h"
#include "platform/db/DataSet.h"

namespace {

bool Riga(TDataSet& d, std::string_view idDoc, int idLinea) {
    return d.FieldByName("IdDoc")->AsString() == idDoc &&
           StrToIntDef(d.FieldByName("IdLinea")->AsString(), 0) == idLinea;
}

void Apri(TDataSet& d) {
    if (!d.Active()) d.Open();
}

}  // namespace

std::string IdDocumentoFe(TDataSet& testata) {
    return testata.FieldByName("Tipologia")->AsString() + ";" +
           testata.FieldByName("Numero")->AsString() + ";" +
           testata.FieldByName("Modificatore")->AsString() + ";" +
           DateToStr(testata.FieldByName("Data")->AsDateTime());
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
        break;
    }
    return testi;
}

void EliminaDettagliFe(TDataSet& dettaglio, std::string_view idDoc, int idLinea) {
    Apri(dettaglio);
    dettaglio.First();
    while (!dettaglio.Eof()) {
        if (Riga(dettaglio, idDoc, idLinea))
            dettaglio.Delete();
        else
            dettaglio.Next();
    }
}

void SalvaDettagliFe(TDataSet& dettaglio, std::string_view idDoc, int idLinea,
                     const TGruppiFe& gruppi) {
    EliminaDettagliFe(dettaglio, idDoc, idLinea);
    for (int g = 0; g < GruppiFe; ++g) {
        const TRiferimentiFe& testi = gruppi[static_cast<size_t>(g)];
        if (std::all_of(testi.begin(), testi.end(), [](const std::string& t) { return t.empty(); }))
            continue;
        dettaglio.Append();
        dettaglio.FieldByName("IdDoc")->SetAsString(std::string(idDoc));
        dettaglio.FieldByName("IdLinea")->SetAsString(IntToStr(idLinea));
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
            massimo =
                std::max(massimo, StrToIntDef(dettaglio.FieldByName("IdLinea")->AsString(), 0));
    const TBookmark segno = righe.GetBookmark();
    for (righe.First(); !righe.Eof(); righe.Next())
        massimo = std::max(massimo, righe.FieldByName("IdLinea")->AsInteger());
    righe.GotoBookmark(segno);
    return massimo + 1;
}
