// The print wordings dictionary: the texts of the summary lines under a document's items
// ("Totale", "Iva Totale", withholdings, the total to pay, the split-payment line and note),
// keyed "Riep." + document type + "." + key. The user's own wordings are the rows of the
// wordings table (IdDicitura, Dicitura); every identifier has a built-in Italian default.
//
// The default list is program-wide: built once when the document types are first filled,
// freed at exit. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/StringList.h"

class TDataSet;

// The nine "identifier=text" lines of each type: "FT", "PV", "DT", "AC", "NA" first, then every
// other code of `tipiDocumento` in its order (with the six fixed types, "PF").
std::unique_ptr<TStringList> CreaDicitureDefault(const TStringList& tipiDocumento);

// Builds the default list from the document-type table's codes, keeps it as the program-wide
// list and returns it.
const TStringList& CaricaDicitureDefault();
// Forgets the program-wide list; a second call finds nothing to free.
void LiberaDicitureDefault();

// The wording of `identificativo`: the wordings table's row with exactly that identifier (case
// included; its text may be empty), else the default list's line compared without regard to
// case, else the identifier itself. Moves the table's current record.
std::string GetDicitura(TDataSet& tabellaDiciture, std::string_view identificativo);

// The wording of a summary line: GetDicitura("Riep." + tipo + "." + chiave).
std::string DicituraRiepilogo(TDataSet& tabellaDiciture, std::string_view tipo,
                              std::string_view chiave);
