/*
 * Runs the table helpers on small in-memory tables: finding records, probing fields, judging
 * whether a record is blank, copying between tables and filling a menu from a column. MakeTable
 * lays out the fields and AddRow adds a row given as texts, where an empty text leaves the field
 * null. CopyFieldsByName, its SkipNulls form and CopyFieldsByPosition write into the target's
 * current record, so the caller puts it in insert or edit state first and posts or cancels
 * afterwards. AppendSameLayoutRecord and CopyRecordByFieldName start the new record themselves.
 */
#include "Support/SupportDB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Support/Aspetto.h"
#include "Support/Cartelle.h"
#include "platform/base/Codec.h"

#include <QMenu>
#include "datastore/engine/MemTable.h"
#include "platform/base/DateTime.h"
#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TabelleDiProva.h"
#include "tests/testkit/TempDir.h"

namespace {

class SupportDB : public ::testing::Test {};

TEST_F(SupportDB, LocateIsExactUnlessAskedToBeLike) {
    auto t = MakeTable({{"Cognome", ftString, 30}, {"Citta", ftString, 20}});
    AddRow(*t, {"Bianchi", "Roma"});
    AddRow(*t, {"Rossi", "Milano"});
    AddRow(*t, {"Rossi", "Torino"});
    EXPECT_FALSE(LocateField(*t, "Cognome", "rossi"));
    EXPECT_TRUE(LocateField(*t, "Cognome", "Rossi"));
    // The Like form ignores case and accepts the beginning of a value, and it stops at the first
    // match, the Rossi of Milano.
    EXPECT_TRUE(LocateFieldLike(*t, "Cognome", "ros"));
    EXPECT_EQ(t->FieldByName("Citta")->AsString(), "Milano");
    // Names are separated by semicolons and values follow in the same order; both must match,
    // which passes over Milano and ends on record 3.
    EXPECT_TRUE(LocateFields(*t, "Cognome;Citta", {Variant("Rossi"), Variant("Torino")}, 2));
    EXPECT_EQ(t->RecNo(), 3);
}

TEST_F(SupportDB, FieldProbes) {
    auto t = MakeTable({{"Testo", ftString, 10},
                        {"Piccolo", ftSmallint},
                        {"Intero", ftInteger},
                        {"Parola", ftWord},
                        {"Numero", ftFloat}});
    AddRow(*t, {"abc", "7", "42", "3", "1,5"});
    // A text field and a missing field both give -1, so a caller cannot tell them from a stored
    // -1.
    EXPECT_EQ(FieldAsInteger(*t, "Testo"), -1);
    EXPECT_EQ(FieldAsInteger(*t, "Manca"), -1);
    EXPECT_EQ(FieldAsInteger(*t, "Intero"), 42);
    EXPECT_EQ(FieldText(*t, "Manca"), "");
    // Field names are found whatever their case, and the number is written with the decimal comma.
    EXPECT_EQ(FieldText(*t, "numero"), "1,5");
    EXPECT_TRUE(IsIntegerField(*t, "Piccolo"));
    EXPECT_TRUE(IsIntegerField(*t, "Intero"));
    // A Word field holds whole numbers but is not counted as an integer field here.
    EXPECT_FALSE(IsIntegerField(*t, "Parola"));
    EXPECT_FALSE(IsIntegerField(*t, "Testo"));
    EXPECT_FALSE(IsIntegerField(*t, "Manca"));
    EXPECT_EQ(FieldDataType(*t, "Numero"), ftFloat);
    EXPECT_EQ(FieldNames(*t)->CommaText(), "Testo,Piccolo,Intero,Parola,Numero");
    EXPECT_TRUE(AreDateTimeTypes(ftDate, ftDateTime));
    EXPECT_FALSE(AreDateTimeTypes(ftDate, ftString));
}

struct BlankCase {
    const char* label;
    const char* text;
    const char* flag;
    const char* number;
    const char* amount;
    bool blank;
};

class RecordBlank : public ::testing::TestWithParam<BlankCase> {};

TEST_P(RecordBlank, Decides) {
    const BlankCase& c = GetParam();
    auto t = MakeTable({{"Testo", ftString, 10},
                        {"Flag", ftBoolean},
                        {"Numero", ftFloat},
                        {"Importo", ftCurrency}});
    AddRow(*t, {c.text, c.flag, c.number, c.amount});
    EXPECT_EQ(IsRecordBlank(*t), c.blank);
}

// Boolean fields are not considered, so a True flag leaves the record blank. Zero counts as empty
// in a float field but not in a currency field, where only null does.
INSTANTIATE_TEST_SUITE_P(Cases, RecordBlank,
                         ::testing::Values(BlankCase{"AllNull", "", "", "", "", true},
                                           BlankCase{"TrueFlagAndZero", "", "True", "0", "", true},
                                           BlankCase{"BlanksOnly", "   ", "", "", "", true},
                                           BlankCase{"SomeText", "x", "", "", "", false},
                                           BlankCase{"NonZeroNumber", "", "", "2", "", false},
                                           BlankCase{"CurrencyZeroIsNotBlank", "", "", "", "0",
                                                     false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SupportDB, CopyByNameKeepsTypedValuesAndTimes) {
    auto source = MakeTable({{"Prezzo", ftFloat},
                             {"Data", ftDate},
                             {"Ora", ftDateTime},
                             {"Codice", ftString, 10},
                             {"Solo", ftString, 5}});
    // Laid out differently on purpose: another order, Codice as a number, Data with room for a
    // time, and Altro without a source. Solo exists only in the source, and neither of the two
    // stops the copy or makes it return false.
    auto target = MakeTable({{"Codice", ftInteger},
                             {"Prezzo", ftFloat},
                             {"Data", ftDateTime},
                             {"Ora", ftDateTime},
                             {"Altro", ftString, 5}});
    source->Append();
    // One third has no exact decimal text, so the equality checked after the copy would fail if
    // the value travelled as rounded text.
    source->FieldByName("Prezzo")->SetAsFloat(1.0 / 3.0);
    source->FieldByName("Data")->SetAsDateTime(EncodeDate(2024, 2, 29));
    source->FieldByName("Ora")->SetAsDateTime(EncodeDate(2024, 2, 29) +
                                              EncodeTime(13, 45, 30, 250));
    source->FieldByName("Codice")->SetAsString("12");
    source->Post();

    target->Append();
    target->FieldByName("Altro")->SetAsString("resta");
    EXPECT_TRUE(CopyFieldsByName(*source, *target));
    target->Post();
    EXPECT_EQ(target->FieldByName("Prezzo")->AsFloat(), 1.0 / 3.0);
    EXPECT_EQ(target->FieldByName("Data")->AsDateTime(), EncodeDate(2024, 2, 29));
    // The tolerance is in days: 1e-9 is about 0.09 ms, tight enough to notice a loss of the 250
    // ms.
    EXPECT_NEAR(target->FieldByName("Ora")->AsDateTime(),
                EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250), 1e-9);
    EXPECT_EQ(target->FieldByName("Codice")->AsInteger(), 12);
    EXPECT_EQ(target->FieldByName("Altro")->AsString(), "resta");
}

TEST_F(SupportDB, CopyByNameFromNullEmptiesUnlessSkippingNulls) {
    auto source = MakeTable({{"Data", ftDate}, {"Nome", ftString, 10}});
    auto target = MakeTable({{"Data", ftDateTime}, {"Nome", ftString, 10}});
    AddRow(*source, {"", ""});
    AddRow(*target, {"01/02/2023", "Anna"});

    target->Edit();
    // Null source fields leave what the target already has.
    CopyFieldsByNameSkipNulls(*source, *target);
    target->Post();
    EXPECT_EQ(target->FieldByName("Nome")->AsString(), "Anna");
    EXPECT_FALSE(target->FieldByName("Data")->IsNull());

    target->Edit();
    // The plain copy carries nulls over as well, wiping both the date and the name.
    CopyFieldsByName(*source, *target);
    target->Post();
    EXPECT_TRUE(target->FieldByName("Data")->IsNull());
    EXPECT_EQ(target->FieldByName("Nome")->AsString(), "");
}

TEST_F(SupportDB, TextThatIsNoNumberRaisesIntoAnIntegerField) {
    auto source = MakeTable({{"Codice", ftString, 10}});
    auto target = MakeTable({{"Codice", ftInteger}});
    AddRow(*source, {"A12"});
    target->Append();
    // The error reaches the caller with the target still in insert state, which is why the record
    // is cancelled next.
    EXPECT_THROW(CopyFieldsByName(*source, *target), Exception);
    target->Cancel();
}

TEST_F(SupportDB, CopyByPositionStopsAtTheFirstDifferentName) {
    auto source = MakeTable({{"A", ftString, 5}, {"B", ftString, 5}, {"C", ftString, 5}});
    auto same = MakeTable({{"A", ftString, 5}, {"B", ftString, 5}, {"C", ftString, 5}});
    // Differs from the source only in the case of the second name, which is enough to make the
    // layouts different.
    auto other = MakeTable({{"A", ftString, 5}, {"b", ftString, 5}, {"C", ftString, 5}});
    AddRow(*source, {"1", "2", "3"});
    EXPECT_TRUE(AppendSameLayoutRecord(*source, *same));
    EXPECT_EQ(same->FieldByName("C")->AsString(), "3");
    EXPECT_FALSE(AppendSameLayoutRecord(*source, *other));
    // The refused append leaves no record behind.
    EXPECT_EQ(other->RecordCount(), 0);
    other->Append();
    // Fields are copied one by one until the names differ, so a false result leaves A already
    // written. The caller has to cancel such a record, not post it.
    EXPECT_FALSE(CopyFieldsByPosition(*source, *other));
    EXPECT_EQ(other->FieldByName("A")->AsString(), "1");
    other->Cancel();
}

TEST_F(SupportDB, CopyRecordByFieldNameGivesFalseOnFailure) {
    auto source = MakeTable({{"Codice", ftString, 10}});
    auto target = MakeTable({{"Codice", ftInteger}});
    AddRow(*source, {"12"});
    // No Append or Post is needed around this call: it adds and stores the record by itself.
    EXPECT_TRUE(CopyRecordByFieldName(*source, *target));
    source->Edit();
    source->FieldByName("Codice")->SetAsString("dodici");
    source->Post();
    // "dodici" cannot become an integer; here the failure comes back as false, where
    // CopyFieldsByName would raise.
    EXPECT_FALSE(CopyRecordByFieldName(*source, *target));
    // Drops a record the failed copy may have left open, so the count shows just the one from the
    // first call.
    target->Cancel();
    EXPECT_EQ(target->RecordCount(), 1);
}

TEST_F(SupportDB, MenuOfFieldValuesReplacesTheOldItems) {
    auto t = MakeTable({{"Nome", ftString, 10}});
    AddRow(*t, {"Uno"});
    AddRow(*t, {"Due"});
    TMenuItem parent;
    // An item from before the fill, which must be gone afterwards: only the two values remain.
    AddMenuItem(&parent, parent.SubItems(), "Vecchio", "vecchio", nullptr, 0);
    std::vector<std::string> clicked;
    // The 7 ends up as the Tag of the items made here, and the handler receives the item that was
    // clicked, so one handler can serve them all.
    FillMenuWithFieldValues(&parent, *t, "Nome", 7,
                            [&clicked](TMenuItem* item) { clicked.push_back(S(item->text())); });
    const QList<QAction*> items = parent.SubItems()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(S(items[0]->text()), "Uno");
    // The menu hands out plain QAction pointers; the cast relies on the fill having created
    // TMenuItem objects.
    EXPECT_EQ(static_cast<TMenuItem*>(items[1])->Tag(), 7);
    items[1]->trigger();
    EXPECT_EQ(clicked, (std::vector<std::string>{"Due"}));
}

}  // namespace
