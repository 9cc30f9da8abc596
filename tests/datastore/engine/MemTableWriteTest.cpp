// Writing rows: the value set path writes in place and skips the notices nobody listens to,
// so these check that whoever starts listening later (field handlers, calculated fields, data
// sources) still sees every later value, that text written in place has the exact bytes of the
// native layout, that each table sharing a store keeps the changes of its own edit, that no
// write reaches a stored row through a buffer reading it in place, and that the reference list
// under every index keeps its order while rows are appended and inserted.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "datastore/engine/RefList.h"
#include "tests/datastore/engine/TableTestKit.h"

TEST(MemTableWrite, ListenersSetAfterTheFirstRowsSeeEveryLaterValue) {
    auto t = MakeTable({{"N", ftInteger}, {"S", ftString, 8}, {"F", ftFloat}});
    TField* n = t->FieldByName("N");
    TField* s = t->FieldByName("S");
    for (int i = 1; i <= 3; ++i) AddRow(*t, {i, "r" + std::to_string(i), i * 1.5});

    std::vector<std::string> validated, changed;
    s->OnValidate = [&](TField& f) {
        validated.push_back(f.AsString());  // the value being written
        if (f.AsString() == "no") throw EDatabaseError("rifiutato");
    };
    s->OnChange = [&](TField& f) { changed.push_back(f.AsString()); };
    TDataSource source(t.get());
    std::vector<std::string> notices;
    source.OnDataChange = [&](TDataSource&, TField* f) {
        if (f) notices.push_back(f->FieldName());
    };

    AddRow(*t, {4, "quattro", 6.0});
    t->Append();
    n->SetAsInteger(5);
    s->SetAsString("cinque");
    EXPECT_EQ(t->Modified(), true);
    try {
        s->SetAsString("no");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "rifiutato");
    }
    // A refused value never reaches the row.
    EXPECT_EQ(s->AsString(), "cinque");
    t->Post();

    EXPECT_EQ(validated, (std::vector<std::string>{"quattro", "cinque", "no"}));
    EXPECT_EQ(changed, (std::vector<std::string>{"quattro", "cinque"}));
    EXPECT_EQ(notices, (std::vector<std::string>{"N", "S", "F", "N", "S"}));

    // Without listeners again the values are still written and the row still counts as changed.
    s->OnValidate = nullptr;
    s->OnChange = nullptr;
    source.SetDataSet(nullptr);
    t->Append();
    EXPECT_EQ(t->Modified(), false);
    s->SetAsString("sei");
    EXPECT_EQ(t->Modified(), true);
    t->Post();
    EXPECT_EQ(Column(*t, "S"),
              (std::vector<std::string>{"r1", "r2", "r3", "quattro", "cinque", "sei"}));
    EXPECT_EQ(changed.size(), 2u);
}

TEST(MemTableWrite, CalculatedFieldsFollowEachValueWrittenWhileInserting) {
    auto t = std::make_unique<TvekMemTable>();
    t->FieldDefs().Add("Qta", ftInteger);
    t->FieldDefs().Add("Prezzo", ftFloat);
    t->CreateField("Qta", ftInteger);
    t->CreateField("Prezzo", ftFloat);
    t->CreateField("Totale", ftFloat, 0, fkCalculated);
    t->OnCalcFields = [](TDataSet& d) {
        d.FieldByName("Totale")->SetAsFloat(d.FieldByName("Qta")->AsFloat() *
                                            d.FieldByName("Prezzo")->AsFloat());
    };
    t->Open();
    t->Append();
    t->FieldByName("Qta")->SetAsInteger(3);
    t->FieldByName("Prezzo")->SetAsFloat(2.5);
    EXPECT_EQ(t->FieldByName("Totale")->AsFloat(), 7.5);
    t->FieldByName("Qta")->SetAsInteger(4);
    EXPECT_EQ(t->FieldByName("Totale")->AsFloat(), 10.0);
    t->Post();
    EXPECT_EQ(t->FieldByName("Totale")->AsFloat(), 10.0);
}

TEST(MemTableWrite, TextWrittenInPlaceHasTheExactBytesOfItsWidth) {
    auto t = MakeTable({{"S", ftString, 8}, {"Ro", ftString, 4}});
    TField* s = t->FieldByName("S");
    struct Case {
        const char* name;
        std::string value;
        std::string shown;
    };
    const Case cases[] = {
        {"full width", "ABCDEFGH", "ABCDEFGH"},
        {"shorter after longer", "XY", "XY"},
        {"cut to the size", "0123456789", "01234567"},
        {"embedded zero ends it", std::string("AB\0CD", 5), "AB"},
        {"empty is a value", "", ""},
    };
    t->Append();
    s->SetAsString("ABCDEFGH");
    t->Post();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t->Edit();
        s->SetAsString(c.value);
        t->Post();
        EXPECT_EQ(s->AsString(), c.shown);
        EXPECT_EQ(s->IsNull(), false);
        // The stored value part: the text, then zeros up to the width (size + 1).
        std::string bytes(9, '\0');
        std::memcpy(bytes.data(), c.shown.data(), c.shown.size());
        const TvekRecord* row = t->CurrentIndex()->Get(0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->RowFieldValue(row, s)), 9), bytes);
    }
    // A handler sees the whole padded value, and read-only text is refused in place as well.
    std::string seen;
    s->OnValidate = [&](TField& f) { seen = f.AsString(); };
    t->Edit();
    s->SetAsString("val");
    EXPECT_EQ(seen, "val");
    t->FieldByName("Ro")->ReadOnly = true;
    try {
        t->FieldByName("Ro")->SetAsString("x");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field Ro is read only");
    }
    t->Cancel();
    EXPECT_EQ(s->AsString(), "");
    t->ReadOnly = true;
    try {
        t->Append();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Cannot modify a read-only dataset");
    }
}

TEST(MemTableWrite, EachTableSharingAStoreKeepsTheChangesOfItsOwnEdit) {
    auto owner = MakeTable({{"N", ftInteger}, {"S", ftString, 10}}, false);
    TvekMemTable view;
    view.SetAttachedTo(owner.get());
    owner->CreateTable();
    owner->Open();
    view.Open();
    AddRow(*owner, {1, "uno"});

    owner->First();
    owner->Edit();
    owner->FieldByName("S")->SetAsString("primo");
    EXPECT_EQ(owner->GetModifiedFlags(1), true);
    EXPECT_EQ(owner->GetModifiedFlags(0), false);
    // The other table posts a row of its own while this edit is open, and the data are saved.
    AddRow(view, {2, "due"});
    EXPECT_EQ(view.GetModifiedFlags(0), false);
    owner->SetIsDataModified(false);
    EXPECT_EQ(owner->GetModifiedFlags(1), true);
    owner->Post();
    // The edit still counts as a change of the data, to be saved next time.
    EXPECT_EQ(owner->IsDataModified(), true);
    EXPECT_EQ(owner->GetModifiedFlags(1), false);
    EXPECT_EQ(Column(*owner, "S"), (std::vector<std::string>{"primo", "due"}));
    try {
        owner->GetModifiedFlags(2);
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), "Out of range (2)");
    }
}

TEST(MemTableWrite, AWriteNeverReachesTheStoredRowThroughABufferReadingItInPlace) {
    auto t = MakeTable({{"N", ftInteger}, {"S", ftString, 10}});
    AddRow(*t, {1, "uno"});
    const TvekRecord* stored = t->CurrentIndex()->Get(0);
    TField* s = t->FieldByName("S");
    t->First();
    t->Edit();
    // Re-reading the row while editing points the buffer at the stored row again.
    t->Resync();
    s->SetAsString("due");
    t->FieldByName("N")->SetAsInteger(2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->RowFieldValue(stored, s))), "uno");
    EXPECT_EQ(s->AsString(), "due");
    t->Cancel();
    EXPECT_EQ(s->AsString(), "uno");
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 1);
}

// Appends, inserts at random places and deletes, checked against a plain vector after each
// step: chunks fill, split and empty on the way.
TEST(RefList, KeepsItsOrderThroughAppendsInsertsAndDeletes) {
    std::vector<TvekRecord*> model;
    TvekRefList list;
    std::mt19937 random(20261227);
    auto row = [](std::size_t n) { return reinterpret_cast<TvekRecord*>((n + 1) * 8); };
    auto same = [&] {
        if (list.Count() != static_cast<int>(model.size())) return false;
        for (std::size_t i = 0; i < model.size(); ++i)
            if (list.Get(static_cast<int>(i)) != model[i]) return false;
        return list.ToVector() == model;
    };
    std::size_t next = 0;
    for (int i = 0; i < 1500; ++i) {
        model.push_back(row(next));
        list.Add(row(next++));
    }
    ASSERT_TRUE(same());
    for (int step = 0; step < 3000; ++step) {
        const int what = static_cast<int>(random() % 4);
        const int at = static_cast<int>(random() % (model.size() + 1));
        if (what == 3 && !model.empty()) {
            const int p = at % static_cast<int>(model.size());
            model.erase(model.begin() + p);
            list.Delete(p);
        } else if (what == 2) {
            model.push_back(row(next));
            list.Add(row(next++));
        } else {
            model.insert(model.begin() + at, row(next));
            list.Insert(at, row(next++));
        }
        if (step % 250 == 0) {
            ASSERT_TRUE(same()) << "step " << step;
        }
    }
    ASSERT_TRUE(same());
    // Rows come back at their positions in any order of reading.
    for (int i = static_cast<int>(model.size()) - 1; i >= 0; i -= 7)
        ASSERT_EQ(list.Get(i), model[static_cast<std::size_t>(i)]);
}

// A date field keeps the time stamp's day of the value written: whole days (which take a short
// road), fractions of a day on either side of zero, and the ends of the calendar.
TEST(MemTableWrite, ADateFieldKeepsTheTimeStampDayOfEveryValue) {
    auto t = MakeTable({{"D", ftDate}});
    const double values[] = {0,    1,       45292,   45292.75,  45292.9999999, -1,  -1.25,
                             -0.5, -693593, 2958465, 2958465.5, 3000000,       1e7, -693593.5};
    for (const double v : values) {
        SCOPED_TRACE(v);
        t->Append();
        t->FieldByName("D")->SetAsDateTime(v);
        std::int32_t day = 0;
        ASSERT_TRUE(t->FieldByName("D")->GetData(&day));
        EXPECT_EQ(day, DateTimeToTimeStamp(v).Date);
        t->Post();
        ASSERT_TRUE(t->FieldByName("D")->GetData(&day));
        EXPECT_EQ(day, DateTimeToTimeStamp(v).Date);
    }
}
