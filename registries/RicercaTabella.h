// The rules of the table search dialog, without its window: words of a search text, a word
// found in a field's text, and the walk that moves a data set to the next record matching a
// free-text search or a set of per-field conditions, one record per call.
//
// The first walk after an opening (or after Yes to the restart question) examines the first
// record itself; later walks start from the record after the current one. A walk that finds
// nothing leaves the data set where it ended (the last record).
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TDataSet;
class TField;

// The pieces of the text cut at blanks, trimmed, empty ones left out.
std::vector<std::string> EstraiParole(std::string_view text);

// One condition of the multiple search: the words of its key sought in one field.
struct TCondizioneRicerca {
    TField* campo = nullptr;
    std::string chiave;
    bool tutteLeParole = true;
    bool maiuscole = false;
};

// Whether the words occur anywhere in the field's text (all of them, or at least one).
// Without `maiuscole` both sides are compared upper-cased. No words: true.
bool CercaInCampo(const TField& campo, const std::vector<std::string>& parole, bool tutte,
                  bool maiuscole);

// Fields a free-text search looks in: every field but booleans, blobs, OLE, typed binary and
// cursors.
bool CampoRicercabile(const TField& campo);

class TRicercaTabella {
public:
    // Set at every opening; the next walk starts at the first record.
    bool Riparti = true;

    // The standard search over `campi` (empty: every searchable field of the data set). An
    // empty text finds without moving. With `tutte` every word must be found in some field
    // (words may lie in different fields); otherwise one word is enough.
    bool CercaStandard(TDataSet& dataSet, std::string_view testo, bool tutte, bool maiuscole,
                       const std::vector<TField*>& campi);
    // The multiple search: a record matches when every condition holds; none: every record.
    bool CercaMultipla(TDataSet& dataSet, const std::vector<TCondizioneRicerca>& condizioni);

private:
    template <class Match>
    bool Cammina(TDataSet& dataSet, const Match& corrisponde);
};
