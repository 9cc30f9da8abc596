/*
 * Moves a data set's cursor to the next record whose field texts contain the given words, leaving
 * it at the end when there is none. Both searches split their keys into words and pass a test for
 * one record to Cammina, which walks the records. Words match as substrings, ignoring case unless
 * maiuscole is set.
 */
#include "registries/RicercaTabella.h"

#include "platform/base/SysUtils.h"
#include "platform/db/DataSet.h"

std::vector<std::string> EstraiParole(std::string_view text) {
    std::vector<std::string> parole;
    std::size_t start = 0;
    // Pieces left empty by repeated or trailing spaces are dropped: "rossi  mario " gives two
    // words.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        std::string parola = Trim(text.substr(start, end - start));
        if (!parola.empty()) parole.push_back(std::move(parola));
        start = end + 1;
    }
    return parole;
}

bool CercaInCampo(const TField& campo, const std::vector<std::string>& parole, bool tutte,
                  bool maiuscole) {
    if (parole.empty()) return true;
    const std::string testo = maiuscole ? campo.AsString() : AnsiUpperCase(campo.AsString());
    for (const std::string& p : parole) {
        const bool trovata = testo.find(maiuscole ? p : AnsiUpperCase(p)) != std::string::npos;
        if (trovata && !tutte) return true;
        if (!trovata && tutte) return false;
    }
    // Reached with tutte when no word was missing, without it when none was found.
    return tutte;
}

bool CampoRicercabile(const TField& campo) {
    switch (campo.DataType()) {
        case ftBoolean:
        case ftBlob:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftCursor:
            return false;
        default:
            return true;
    }
}

template <class Match>
bool TRicercaTabella::Cammina(TDataSet& dataSet, const Match& corrisponde) {
    if (Riparti) {
        // Cleared at once, so the following call steps past the current record instead of finding
        // it again.
        Riparti = false;
        dataSet.First();
    } else {
        dataSet.Next();
    }
    while (!dataSet.Eof()) {
        if (corrisponde()) return true;
        dataSet.Next();
    }
    return false;
}

bool TRicercaTabella::CercaStandard(TDataSet& dataSet, std::string_view testo, bool tutte,
                                    bool maiuscole, const std::vector<TField*>& campi) {
    const std::vector<std::string> parole = EstraiParole(testo);
    // Returns before Cammina: neither the cursor nor Riparti changes.
    if (parole.empty()) return true;
    std::vector<TField*> dove;
    if (campi.empty()) {
        for (int i = 0; i < dataSet.FieldCount(); ++i) dove.push_back(dataSet.Fields()[i]);
    } else {
        dove = campi;
    }
    std::erase_if(dove, [](TField* f) { return f == nullptr || !CampoRicercabile(*f); });
    return Cammina(dataSet, [&] {
        for (const std::string& p : parole) {
            bool trovata = false;
            for (TField* f : dove)
                if (CercaInCampo(*f, {p}, true, maiuscole)) {
                    trovata = true;
                    break;
                }
            if (trovata && !tutte) return true;
            if (!trovata && tutte) return false;
        }
        return tutte;
    });
}

bool TRicercaTabella::CercaMultipla(TDataSet& dataSet,
                                    const std::vector<TCondizioneRicerca>& condizioni) {
    std::vector<std::vector<std::string>> parole;
    // Split once, before the walk; parole[i] belongs to condizioni[i].
    for (const TCondizioneRicerca& c : condizioni) parole.push_back(EstraiParole(c.chiave));
    return Cammina(dataSet, [&] {
        for (std::size_t i = 0; i < condizioni.size(); ++i) {
            const TCondizioneRicerca& c = condizioni[i];
            if (c.campo && !CercaInCampo(*c.campo, parole[i], c.tutteLeParole, c.maiuscole))
                return false;
        }
        return true;
    });
}
