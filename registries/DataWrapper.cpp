/*
 * Turns a record into a list of "name=value" lines and writes those lines into another data set,
 * matching fields by name and posting the result.
 */
#include "registries/DataWrapper.h"

#include <set>

#include "datastore/DataModule.h"
#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"

// Sorgente() stays usable only while the data set lives.
TDataWrapper::TDataWrapper(TDataSet& sorgente) : sorgente_(&sorgente) {
    for (int i = 0; i < sorgente.FieldCount(); ++i) {
        const TField* campo = sorgente.Fields()[i];
        valori_.Add(campo->FieldName() + "=" +
                    (campo->IsNull() ? std::string() : campo->AsString()));
    }
}

std::string TDataWrapper::Valore(std::string_view campo) const {
    for (int i = 0; i < valori_.Count(); ++i) {
        const std::string& riga = valori_[i];
        const std::size_t uguale = riga.find('=');
        // Only the first "=" separates: "Nota=a=b" gives the name "Nota" and the value "a=b".
        if (AnsiSameText(riga.substr(0, uguale), campo)) return riga.substr(uguale + 1);
    }
    return {};
}

void TDataWrapper::Scrivi(TDataSet& destinazione) const {
    std::set<std::string> scritti;
    for (int i = 0; i < valori_.Count(); ++i) {
        const std::string& riga = valori_[i];
        const std::size_t uguale = riga.find('=');
        const std::string nome = riga.substr(0, uguale);
        TField* campo = destinazione.FindField(nome);
        // A name counts as written only once the target has the field; among names differing only
        // in case, the first value wins.
        if (!campo || !scritti.insert(AnsiUpperCase(nome)).second) continue;
        campo->SetAsString(riga.substr(uguale + 1));
    }
}

bool TDataWrapper::Aggiungi(TDataSet& destinazione) const {
    destinazione.Append();
    Scrivi(destinazione);
    destinazione.Post();
    return true;
}

bool TDataWrapper::Aggiorna(TDataSet& destinazione) const {
    // Edit needs a current record, so an empty target gets a new one.
    if (destinazione.IsEmpty())
        destinazione.Append();
    else
        destinazione.Edit();
    Scrivi(destinazione);
    destinazione.Post();
    return true;
}

TDwCliente::TDwCliente() : TDataWrapper(DC->TabellaClienti) {}

TDwCliente::TDwCliente(TDataSet& sorgente) : TDataWrapper(sorgente) {}
