/*
 * Checks a Qt item model that shows the rows of a dataset. Changes travel from the in-memory table
 * through a data source to the model; the tests act on the table and then read the model's cells,
 * its current row or the signals counted by spies. Spies are created after the model is attached
 * and before the change, so that the first load is not counted. One group of tests runs twice,
 * once with random access to the rows and once with the cursor walked, and must give the same
 * results both ways. Another runs one posted change at a time and expects the matching row signal.
 */
#include "Support/DataSetModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <memory>

#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"

namespace {

// The same table without random access: the model falls back to walking the cursor.
class WalkedTable : public TvekMemTable {
public:
    TRowAccess* RowAccess() override { return nullptr; }
};

// OnDemand keeps the table's own RowAccess; Walked takes it away.
enum class Reading { OnDemand, Walked };

std::unique_ptr<TvekMemTable> NewTable(Reading reading) {
    if (reading == Reading::Walked) return std::make_unique<WalkedTable>();
    return std::make_unique<TvekMemTable>();
}

// Holds a table with the records A1, B2 and C3 behind a data source. Each test creates its own
// model and attaches it, so the model is gone before TearDown runs.
class DataSetModelTest : public ::testing::Test {
protected:
    // Kept apart from SetUp so that a derived fixture can choose the way of reading.
    void Build(Reading reading) {
        table_ = NewTable(reading);
        table_->FieldDefs().Add("Codice", ftString, 10);
        table_->FieldDefs().Add("Prezzo", ftFloat);
        table_->FieldDefs().Add("Pezzi", ftInteger);
        table_->CreateTable();
        table_->Open();
        Add("A1", 1.5, 3);
        Add("B2", 2.25, 0);
        Add("C3", 10, 7);
        // Attached only after the three records are in, so filling the table sends nothing through
        // the source. The cursor is left on C3.
        source_.SetDataSet(table_.get());
    }
    void SetUp() override { Build(Reading::OnDemand); }
    // The source was given a bare pointer and does not own the table, so it lets go while both
    // still exist.
    void TearDown() override { source_.SetDataSet(nullptr); }
    void Add(const char* code, double price, int pieces) {
        table_->Append();
        table_->FieldByName("Codice")->SetAsString(code);
        table_->FieldByName("Prezzo")->SetAsFloat(price);
        table_->FieldByName("Pezzi")->SetAsInteger(pieces);
        table_->Post();
    }
    // The index must exist before it can be selected by name. Once it is active the rows are
    // ordered by Codice, and editing a code can move its row.
    void IndexOnCode() {
        table_->AddIndex("IxCodice", "Codice", 0);
        table_->SetIndexName("IxCodice");
    }
    // Everything is compared as text: the integer 7 reads "7", and an invalid QVariant reads as an
    // empty string.
    static QString Cell(const TDataSetModel& m, int row, int column, int role = Qt::DisplayRole) {
        return m.data(m.index(row, column), role).toString();
    }
    // Reads column 0 of each row, so it gives the codes only while Codice is the model's first
    // column. It also makes the model fetch all its rows, which several tests rely on to disturb
    // the cursor.
    static QStringList Codes(const TDataSetModel& m) {
        QStringList codes;
        for (int r = 0; r < m.rowCount(); ++r) codes << Cell(m, r, 0);
        return codes;
    }

    std::unique_ptr<TvekMemTable> table_;
    TDataSource source_;
};

// What both ways of reading must do alike.
class BothReadings : public DataSetModelTest, public ::testing::WithParamInterface<Reading> {
protected:
    // Replaces the base SetUp without calling it, otherwise the table would be built twice.
    void SetUp() override { Build(GetParam()); }
};

TEST_P(BothReadings, ColumnsComeFromTheVisibleFields) {
    table_->FieldByName("Pezzi")->Visible = false;
    TDataSetModel model;
    // The tester checks the item model rules whenever the model signals a change, and Fatal aborts
    // the run at the first breach. It is attached before the data source so that it also sees the
    // step from empty to filled.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSource(&source_);
    ASSERT_EQ(model.columnCount(), 2);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Prezzo");
    EXPECT_EQ(Cell(model, 0, 0), "A1");
    // The raw role gives the number itself rather than the text made for display.
    EXPECT_EQ(model.data(model.index(1, 1), TDataSetModel::RawValueRole).toDouble(), 2.25);
    // The table is flat: a cell used as parent must report no child rows.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
}

TEST_P(BothReadings, ExplicitColumnsWithTitlesAndAMissingField) {
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The columns follow this list, not the field order. An empty title falls back to the field
    // name, and a field the dataset lacks keeps its column with blank cells, so the columns after
    // it do not shift.
    model.SetColumns({{"Pezzi", "Quantità", 40}, {"Manca", "Assente", 0}, {"Codice", "", 0}});
    model.SetDataSource(&source_);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(S(model.headerData(0, Qt::Horizontal).toString()), "Quantità");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Codice");
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, TDataSetModel::FieldNameRole).toString(),
              "Pezzi");
    EXPECT_EQ(Cell(model, 2, 0), "7");
    EXPECT_EQ(Cell(model, 2, 1), "");
    EXPECT_EQ(model.data(model.index(0, 0), TDataSetModel::RawValueRole).toLongLong(), 3);
}

TEST_P(BothReadings, FollowsPostsDeletesEditsAndScrolls) {
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSource(&source_);
    QSignalSpy current(&model, &TDataSetModel::currentRowChanged);

    // The cursor goes from the third record to the first and on to the second, which is row 1 as
    // the model counts from 0.
    table_->First();
    table_->Next();
    EXPECT_EQ(model.CurrentRow(), 1);
    ASSERT_FALSE(current.isEmpty());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The new text must show in the cell before it is posted, and dataChanged must announce it.
    table_->Edit();
    table_->FieldByName("Codice")->SetAsString("B2bis");
    EXPECT_EQ(Cell(model, 1, 0), "B2bis");
    EXPECT_FALSE(changed.isEmpty());
    table_->Post();
    EXPECT_EQ(Cell(model, 1, 0), "B2bis");

    // There is no index here, so the new record goes to the end, and the current row follows the
    // cursor to row 3.
    Add("D4", 4, 4);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.CurrentRow(), 3);
    table_->First();
    // Deletes A1, so the edited record moves up into row 0.
    table_->Delete();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(Cell(model, 0, 0), "B2bis");

    // Closing takes away rows and columns alike; opening again brings back the three columns
    // without attaching the source anew.
    table_->Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    table_->Open();
    EXPECT_EQ(model.columnCount(), 3);
}

TEST_P(BothReadings, ReadingLeavesTheCursorWhereItWas) {
    table_->First();
    table_->Next();
    table_->Next();
    TDataSetModel first;
    TDataSetModel second;
    first.SetDataSource(&source_);
    second.SetDataSource(&source_);
    // Where there is no random access, reading these rows has to move the cursor, yet RecNo and
    // both models' current rows must come out unchanged.
    EXPECT_EQ(Codes(first), (QStringList{"A1", "B2", "C3"}));
    EXPECT_EQ(table_->RecNo(), 3);
    EXPECT_EQ(first.CurrentRow(), 2);
    EXPECT_EQ(second.CurrentRow(), 2);
    // A change seen by both reaches each once, not back and forth.
    QSignalSpy resets(&first, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&first, &QAbstractItemModel::rowsInserted);
    Add("E5", 5, 5);
    // The new record may arrive as a reset or as an inserted row, depending on the reading, so the
    // two counts are added. A sum above 1 would mean that one model's reading had set off the
    // other.
    EXPECT_EQ(resets.count() + inserts.count(), 1);
    EXPECT_EQ(second.rowCount(), 4);
    EXPECT_EQ(Codes(second), (QStringList{"A1", "B2", "C3", "E5"}));
}

TEST_P(BothReadings, ALoopReachingTheEndStillSeesTheEnd) {
    TDataSetModel model;
    model.SetDataSource(&source_);
    int visited = 0;
    table_->First();
    EXPECT_TRUE(table_->Bof());
    // The cell read in each pass may walk the cursor, and putting it back must also restore the
    // end flag. If that flag were lost the loop would never finish; the limit of 10 turns this
    // into a failed count instead of a hang.
    while (!table_->Eof() && visited < 10) {
        ++visited;
        EXPECT_EQ(Cell(model, 0, 0), "A1");
        table_->Next();
    }
    EXPECT_EQ(visited, 3);
    EXPECT_TRUE(table_->Eof());
    // The same for the start: Prior on the first record sets Bof and leaves RecNo at 1.
    table_->First();
    table_->Prior();
    EXPECT_TRUE(table_->Bof());
    EXPECT_EQ(table_->RecNo(), 1);
}

INSTANTIATE_TEST_SUITE_P(Model, BothReadings, ::testing::Values(Reading::OnDemand, Reading::Walked),
                         [](const auto& info) {
                             // Becomes the suffix of the test name, so a failure shows which
                             // reading it came from.
                             return info.param == Reading::OnDemand ? "OnDemand" : "Walked";
                         });

// One posted change on an indexed table: the signal the model must give, the rows it must show.
struct PostCase {
    // Used as the suffix of the test name, so it must be unique and made only of characters gtest
    // accepts there.
    const char* name;
    std::function<void(TvekMemTable&)> change;
    const char* signal;  // the one model signal expected
    // The codes from top to bottom in index order, once the change is posted.
    QStringList codes;
};

// Inherits the plain SetUp, so these cases run only on the table with random access.
class PostedChanges : public DataSetModelTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostedChanges, BecomeOneRowSignalAndNoReset) {
    // The index is selected before the model and the spies exist, so the new ordering is not
    // counted as a reset.
    IndexOnCode();
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSource(&source_);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    GetParam().change(*table_);
    EXPECT_EQ(resets.count(), 0);
    const QString signal = GetParam().signal;
    EXPECT_EQ(inserted.count(), signal == "inserted" ? 1 : 0);
    EXPECT_EQ(removed.count(), signal == "removed" ? 1 : 0);
    EXPECT_EQ(moved.count(), signal == "moved" ? 1 : 0);
    // At least one, not exactly one, because the edit, the assignment and the post may each
    // signal. For the other cases dataChanged is left unchecked.
    if (signal == "changed") {
        EXPECT_FALSE(changed.isEmpty());
    }
    EXPECT_EQ(Codes(model), GetParam().codes);
    // RecNo counts from 1 and the model from 0: record 2 is row 1.
    EXPECT_EQ(model.CurrentRow(), table_->RecNo() - 1);
}

// Locate moves the cursor to the record, and posting the new code gives it a new place in the
// index. The fatal assertion needs a void function and returns only from here, so the calling test
// goes on after a failure.
void EditCode(TvekMemTable& t, const char* from, const char* to) {
    ASSERT_TRUE(t.Locate("Codice", std::string(from), 0));
    t.Edit();
    t.FieldByName("Codice")->SetAsString(to);
    t.Post();
}

// Each case starts from A1, B2, C3 in rows 0 to 2. Changing A1 to Z9 takes it from row 0 to the
// end, and changing C3 to A0 takes it from row 2 to the top.
INSTANTIATE_TEST_SUITE_P(
    Model, PostedChanges,
    ::testing::Values(PostCase{"InsertInTheMiddle",
                               [](TvekMemTable& t) {
                                   // B1 sorts between A1 and B2, so the new row appears at
                                   // position 1 although the record is appended.
                                   t.AppendRecord({std::string("B1"), 1.0, 1});
                               },
                               "inserted",
                               {"A1", "B1", "B2", "C3"}},
                      PostCase{"InsertFirst",
                               [](TvekMemTable& t) {
                                   // A digit sorts before the letters, which puts this record
                                   // above A1.
                                   t.AppendRecord({std::string("0"), 1.0, 1});
                               },
                               "inserted",
                               {"0", "A1", "B2", "C3"}},
                      PostCase{"DeleteTheLast",
                               [](TvekMemTable& t) {
                                   t.Last();
                                   t.Delete();
                               },
                               "removed",
                               {"A1", "B2"}},
                      PostCase{"DeleteTheFirst",
                               [](TvekMemTable& t) {
                                   t.First();
                                   t.Delete();
                               },
                               "removed",
                               {"B2", "C3"}},
                      PostCase{"EditMovesDown",
                               [](TvekMemTable& t) { EditCode(t, "A1", "Z9"); },
                               "moved",
                               {"B2", "C3", "Z9"}},
                      PostCase{"EditMovesUp",
                               [](TvekMemTable& t) { EditCode(t, "C3", "A0"); },
                               "moved",
                               {"A0", "A1", "B2"}},
                      PostCase{"EditStaysInPlace",
                               [](TvekMemTable& t) {
                                   t.First();
                                   t.Edit();
                                   // Pezzi is not part of the index, so the row keeps its place.
                                   // The codes look the same afterwards, and only the signal shows
                                   // that something changed.
                                   t.FieldByName("Pezzi")->SetAsInteger(99);
                                   t.Post();
                               },
                               "changed",
                               {"A1", "B2", "C3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataSetModelTest, ChangesTheIndexDidNotReportResetTheModel) {
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSource(&source_);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // By falling price: 10 for C3, 2.25 for B2, 1.5 for A1. The whole order changes at once, which
    // no single row signal could express.
    table_->SortOn("Prezzo", mtcoDescending);
    EXPECT_EQ(Codes(model), (QStringList{"C3", "B2", "A1"}));
    EXPECT_GE(resets.count(), 1);
    table_->EmptyTable();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(DataSetModelTest, SeveralChangesWhileControlsAreOffBecomeOneReset) {
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSource(&source_);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // While controls are disabled the model is not told of changes. An insertion and a deletion
    // are then due together when they are enabled again, and one reset covers both.
    table_->DisableControls();
    Add("D4", 4, 4);
    table_->First();
    table_->Delete();
    table_->EnableControls();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(Codes(model), (QStringList{"B2", "C3", "D4"}));
}

TEST_F(DataSetModelTest, FiltersAndRangesDecideTheRows) {
    // Adds X0 to X4 with 0 to 4 pieces, for eight records in all. The temporary string lives until
    // the call ends, so its c_str stays valid inside Add.
    for (int i = 0; i < 5; ++i) Add(("X" + std::to_string(i)).c_str(), i, i);
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSource(&source_);
    table_->OnFilterRecord = [](TDataSet& d, bool& accept) {
        // Keeps odd piece counts: 3 for A1, 7 for C3, 1 for X1 and 3 for X3.
        accept = d.FieldByName("Pezzi")->AsInteger() % 2 == 1;
    };
    table_->SetFiltered(true);
    EXPECT_EQ(Codes(model), (QStringList{"A1", "C3", "X1", "X3"}));
    ASSERT_TRUE(table_->Locate("Codice", std::string("X1"), 0));
    // The current row counts only the rows that pass the filter: X1 is the third of them, hence 2.
    EXPECT_EQ(model.CurrentRow(), 2);
    // An edit that the filter then hides leaves the model.
    table_->Edit();
    table_->FieldByName("Pezzi")->SetAsInteger(2);
    table_->Post();
    EXPECT_EQ(Codes(model), (QStringList{"A1", "C3", "X3"}));
    table_->SetFiltered(false);
    // All eight are back, X1 included: the filter had hidden it, not deleted it.
    EXPECT_EQ(model.rowCount(), 8);

    IndexOnCode();
    // The range works on the active index, so the index is selected first. Both ends are included:
    // X2 stays in while X3 and X4 drop out. The lower bound need not be a record; B2 is the first
    // code after "B".
    table_->SetRange({std::string("B")}, {std::string("X2")});
    EXPECT_EQ(Codes(model), (QStringList{"B2", "C3", "X0", "X1", "X2"}));
    table_->CancelRange();
    EXPECT_EQ(model.rowCount(), 8);
}

TEST_F(DataSetModelTest, TheEditedRecordShowsItsEditAndOtherRowsTheirStoredValues) {
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSource(&source_);
    table_->First();
    table_->Next();
    table_->Edit();
    table_->FieldByName("Codice")->SetAsString("Nuovo");
    // Reads the other rows while the second is being edited. This must neither post nor cancel the
    // edit, so the state is checked right after.
    EXPECT_EQ(Codes(model), (QStringList{"A1", "Nuovo", "C3"}));
    EXPECT_EQ(table_->State(), TDataSetState::dsEdit);
    table_->Cancel();
    EXPECT_EQ(Codes(model), (QStringList{"A1", "B2", "C3"}));
    // A record being inserted is not a row until it is posted.
    table_->Append();
    table_->FieldByName("Codice")->SetAsString("D4");
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(table_->State(), TDataSetState::dsInsert);
    table_->Post();
    EXPECT_EQ(Codes(model), (QStringList{"A1", "B2", "C3", "D4"}));
}

TEST(DataSetModelCalc, CalculatedFieldsAreComputedForEachRowRead) {
    TvekMemTable t;
    t.FieldDefs().Add("Qta", ftFloat);
    t.FieldDefs().Add("Prezzo", ftFloat);
    t.CreateTable();
    // A calculated field belongs to the dataset and not to the stored table, so it is created
    // after CreateTable and before Open.
    t.CreateField("Totale", ftFloat, 0, fkCalculated);
    t.OnCalcFields = [](TDataSet& d) {
        d.FieldByName("Totale")->SetAsFloat(d.FieldByName("Qta")->AsFloat() *
                                            d.FieldByName("Prezzo")->AsFloat());
    };
    t.Open();
    t.AppendRecord({2.0, 5.0});
    t.AppendRecord({1.0, 3.0});
    // Declared after the table and before the model, so the model is destroyed first, then the
    // source, then the table.
    TDataSource source(&t);
    TDataSetModel model;
    model.SetColumns({{"Totale", "", 0}});
    model.SetDataSource(&source);
    // Each row is computed from its own values: 2 by 5 gives 10 here and 1 by 3 gives 3 in the
    // next, although the cursor stands on a single record.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "10");
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "3");
    EXPECT_EQ(t.FieldByName("Totale")->AsFloat(), 3.0);  // the cursor's own row
}

}  // namespace
