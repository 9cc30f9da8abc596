// Disposal of the lists the program makes, together with the objects hung on their items, and
// the boxed values that carry one value each on a string-list item.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/StringList.h"

class TOggettoStringa : public TObject {
public:
    explicit TOggettoStringa(std::string valore) : Valore(std::move(valore)) {}
    std::string Valore;
};

class TOggettoFloat : public TObject {
public:
    explicit TOggettoFloat(double valore) : Valore(valore) {}
    double Valore;
};

class TOggettoDate : public TObject {
public:
    explicit TOggettoDate(TDateTime valore) : Valore(valore) {}
    TDateTime Valore;
};

// A list whose items are objects it does not own until FreeObjectList frees them.
using TObjectList = std::vector<TObject*>;

// Frees the object of every item from the last to the first (items without one are skipped),
// empties the list, frees it and clears the reference; a reference to none does nothing.
void FreeStringList(TStringList*& list);
void FreeStringList(std::unique_ptr<TStringList>& list);
// Frees every item from the last to the first, empties the list, frees it and clears the
// reference.
void FreeObjectList(TObjectList*& list);
void FreeObjectList(std::unique_ptr<TObjectList>& list);
