/*
 * Builds the text key that ties line references to a document, and uses it with the line and the
 * kind to place the reference table on one record.
 */
#include "fiscal/FatturaElettronicaDao.h"

#include "platform/base/Numbers.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"

std::string IdDocFe(const std::string& tipologia, int numero, const std::string& modificatore,
                    TDateTime data) {
    // Type "Fattura", number 12, no modifier, 5 March 2024 give "Fattura;12;;05/03/2024".
    return tipologia + ";" + IntToStr(numero) + ";" + modificatore + ";" +
           FormatDateTime("dd/mm/yyyy", data, TFormatSettings::Italian());
}

std::string IdDocFe(const TDataSet& testata) {
    return IdDocFe(testata.FieldByName("Tipologia")->AsString(),
                   static_cast<int>(testata.FieldByName("Numero")->AsInteger()),
                   testata.FieldByName("Modificatore")->AsString(),
                   testata.FieldByName("Data")->AsDateTime());
}

bool TFatturaElettronicaDao::TrovaDettaglioFe(int idLinea, int tipo) {
    // The line id is matched as text; the key follows whichever header row is current.
    return dettaglio_.Locate(
        "IdDoc;IdLinea;FeTipoRecord",
        Variant::Array({Variant(IdDocFe(testata_)), Variant(IntToStr(idLinea)), Variant(tipo)}), 0);
}
