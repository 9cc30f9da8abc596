// A copy of one record as text, independent of its dataset's later movements, written into
// another dataset by field name. Windows hand customers to each other this way: the customers
// registry's new-document request, the customer multi-selection, the copy of a customer into a
// document header.
//
// The values are one line per field of the source, in field order: the field name, "=" and the
// field's text (empty for a null value); the value is everything after the first "=", a memo's
// line breaks included. Writing assigns each value as text to the target's field of the same
// name (an empty text clears a number, date or Boolean field); fields the target lacks are
// skipped. Whoever creates a wrapper frees it.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/StringList.h"

class TDataSet;

class TDataWrapper : public TObject {
public:
    // Reads the dataset's current record.
    explicit TDataWrapper(TDataSet& sorgente);
    ~TDataWrapper() override = default;
    TDataWrapper(const TDataWrapper&) = delete;
    TDataWrapper& operator=(const TDataWrapper&) = delete;

    // The value of the field (its name compared without regard to case); "" when absent.
    std::string Valore(std::string_view campo) const;
    // Appends a record to the target, writes the values and posts. A value the field cannot
    // take raises the dataset's conversion error with the record still being inserted.
    bool Aggiungi(TDataSet& destinazione) const;
    // The target's current record (a new one when the target is empty) takes the values.
    bool Aggiorna(TDataSet& destinazione) const;

    TDataSet& Sorgente() const { return *sorgente_; }
    const TStringList& Valori() const { return valori_; }

private:
    void Scrivi(TDataSet& destinazione) const;

    TDataSet* sorgente_;
    TStringList valori_;
};

// A customer record: of TabellaClienti of the program's data module, or of any dataset.
class TDwCliente : public TDataWrapper {
public:
    TDwCliente();
    explicit TDwCliente(TDataSet& sorgente);
};
