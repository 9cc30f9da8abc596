/*
 * Frees lists together with the objects their items point to. The raw and smart pointer overloads
 * share one FreeItems per list type, which must run before the list itself is freed.
 */
#include "Support/ListHelpers.h"

namespace {

void FreeItems(TStringList& list) {
    // Freed here in reverse order whether or not the list owns them.
    list.SetOwnsObjects(false);
    for (int i = list.Count() - 1; i >= 0; --i) {
        TObject* object = list.Objects(i);
        if (object == nullptr) continue;
        // The item lets go of the object before the delete, so the list does not point to freed
        // memory.
        list.SetObject(i, nullptr);
        delete object;
    }
    list.Clear();
}

void FreeItems(TObjectList& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        delete *it;
        *it = nullptr;
    }
    list.clear();
}

}  // namespace

void FreeStringList(TStringList*& list) {
    if (list == nullptr) return;
    FreeItems(*list);
    delete list;
    list = nullptr;
}

void FreeStringList(std::unique_ptr<TStringList>& list) {
    if (!list) return;
    FreeItems(*list);
    list.reset();
}

void FreeObjectList(TObjectList*& list) {
    if (list == nullptr) return;
    FreeItems(*list);
    delete list;
    list = nullptr;
}

void FreeObjectList(std::unique_ptr<TObjectList>& list) {
    if (!list) return;
    // A vector of raw pointers does not delete its elements; reset alone would leak them.
    FreeItems(*list);
    list.reset();
}
