#include "documents/ChiaveDocumento.h"

#include "platform/base/Numbers.h"

std::string TChiaveDocumento::GetNumeroCompleto() const {
    return IntToStr(Numero) + Modificatore;
}

std::string TChiaveDocumento::GetIdFattura() const {
    int anno = 0, mese = 0, giorno = 0;
    DecodeDate(Data, anno, mese, giorno);
    return IntToStr(Numero) + ";" + Modificatore + ";" + Tipologia + ";" + IntToStr(anno);
}
