/*
 * Reads a document's key from the current row of a table and turns it into the texts that identify
 * the document.
 */
#include "documents/ChiaveDocumento.h"

#include "platform/base/Numbers.h"
#include "platform/db/DataSet.h"

std::string TChiaveDocumento::GetNumeroCompleto() const {
    return IntToStr(Numero) + Modificatore;
}

std::string TChiaveDocumento::GetIdFattura() const {
    // Only the year of Data enters the identifier. An empty modifier still leaves its separator,
    // so the parts keep their positions.
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(Data, anno, mese, giorno);
    return IntToStr(Numero) + ";" + Modificatore + ";" + Tipologia + ";" + IntToStr(anno);
}

std::unique_ptr<TChiaveDocumento> CreaChiaveDocumento(TDataSet& dataset) {
    auto chiave = std::make_unique<TChiaveDocumento>();
    chiave->Numero = dataset.FieldByName("Numero")->AsInteger();
    chiave->Modificatore = dataset.FieldByName("Modificatore")->AsString();
    chiave->Denominazione = dataset.FieldByName("Denominazione")->AsString();
    chiave->Data = dataset.FieldByName("Data")->AsDateTime();
    chiave->Tipologia = dataset.FieldByName("Tipologia")->AsString();
    return chiave;
}
