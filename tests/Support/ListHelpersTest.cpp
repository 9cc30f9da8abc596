/*
 * Checks the helpers that free a list together with the objects in it. They release the objects
 * from last to first, delete the list and set the caller's variable to null, whether that is a raw
 * pointer or a unique_ptr. Tracked makes the order visible by writing its value to a log when it
 * is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/ListHelpers.h"

namespace {

// Records the order in which boxed values are freed.
class Tracked : public TOggettoStringa {
public:
    Tracked(std::string name, std::vector<std::string>& log)
        : TOggettoStringa(std::move(name)), log_(log) {}
    // Valore belongs to the base class, which is destroyed after this body runs, so it can still
    // be read here. The log is a reference and must outlive the list.
    ~Tracked() override { log_.push_back(Valore); }

private:
    std::vector<std::string>& log_;
};

}  // namespace

TEST(FreeStringList, FreesEveryObjectFromTheLastAndClearsTheReference) {
    std::vector<std::string> freed;
    auto* list = new TStringList;
    list->AddObject("a", new Tracked("a", freed));
    // An entry without an object must be skipped: the log below holds only "c" and "a".
    list->Add("senza oggetto");
    list->AddObject("c", new Tracked("c", freed));
    FreeStringList(list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(freed, (std::vector<std::string>{"c", "a"}));
}

TEST(FreeStringList, ListThatOwnsItsObjectsFreesEachOnce) {
    std::vector<std::string> freed;
    // Passing true makes the list own its objects, so the helper must not free them a second time;
    // a double release could show up as extra log entries.
    auto list = std::make_unique<TStringList>(true);
    list->AddObject("a", new Tracked("a", freed));
    list->AddObject("b", new Tracked("b", freed));
    FreeStringList(list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(freed, (std::vector<std::string>{"b", "a"}));
}

TEST(FreeStringList, BoxedValuesAndPlainListsAndNone) {
    auto* boxed = new TStringList;
    boxed->AddObject("Totale", new TOggettoFloat(12.5));
    boxed->AddObject("Data", new TOggettoDate(45000));
    boxed->AddObject("Nome", new TOggettoStringa("Rossi"));
    // The cast is unchecked, so each position must hold exactly the boxed type added there.
    EXPECT_DOUBLE_EQ(static_cast<TOggettoFloat*>(boxed->Objects(0))->Valore, 12.5);
    EXPECT_EQ(static_cast<TOggettoDate*>(boxed->Objects(1))->Valore, 45000);
    EXPECT_EQ(static_cast<TOggettoStringa*>(boxed->Objects(2))->Valore, "Rossi");
    FreeStringList(boxed);  // the leak checker reports any value left behind
    EXPECT_EQ(boxed, nullptr);

    auto* plain = new TStringList{"a", "b"};
    FreeStringList(plain);
    EXPECT_EQ(plain, nullptr);

    // A null list is accepted and stays null, so callers need no test of their own.
    TStringList* none = nullptr;
    FreeStringList(none);
    EXPECT_EQ(none, nullptr);
}

TEST(FreeObjectList, FreesTheItemsInReverseOrderThenTheList) {
    std::vector<std::string> freed;
    auto* list =
        new TObjectList{new Tracked("1", freed), new Tracked("2", freed), new Tracked("3", freed)};
    FreeObjectList(list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(freed, (std::vector<std::string>{"3", "2", "1"}));

    auto owned = std::make_unique<TObjectList>();
    owned->push_back(new Tracked("x", freed));
    FreeObjectList(owned);
    EXPECT_EQ(owned, nullptr);

    TObjectList* none = nullptr;
    FreeObjectList(none);
    EXPECT_EQ(none, nullptr);
}
