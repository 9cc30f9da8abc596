#include "Support/DataSetModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"

namespace {

class DataSetModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        table_.FieldDefs().Add("Codice", ftString, 10);
        table_.FieldDefs().Add("Prezzo", ftFloat);
        table_.FieldDefs().Add("Pezzi", ftInteger);
        table_.CreateTable();
        table_.Open();
        Add("A1", 1.5, 3);
        Add("B2", 2.25, 0);
        Add("C3", 10, 7);
        source_.SetDataSet(&table_);
    }
    void Add(const char* code, double price, int pieces) {
        table_.Append();
        table_.FieldByName("Codice")->SetAsString(code);
        table_.FieldByName("Prezzo")->SetAsFloat(price);
        table_.FieldByName("Pezzi")->SetAsInteger(pieces);
        table_.Post();
    }
    QString Cell(const TDataSetModel& m, int row, int column, int role = Qt::DisplayRole) {
        return m.data(m.index(row, column), role).toString();
    }

    TvekMemTable table_;
    TDataSource source_;
};

TEST_F(DataSetModelTest, ColumnsComeFromTheVisibleFields) {
    table_.FieldByName("Pezzi")->Visible = false;
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSource(&source_);
    ASSERT_EQ(model.columnCount(), 2);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Prezzo");
    EXPECT_EQ(Cell(model, 0, 0), "A1");
    EXPECT_EQ(model.data(model.index(1, 1), TDataSetModel::RawValueRole).toDouble(), 2.25);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
}

TEST_F(DataSetModelTest, ExplicitColumnsWithTitlesAndAMissingField) {
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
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

TEST_F(DataSetModelTest, FollowsPostsDeletesEditsAndScrolls) {
    TDataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSource(&source_);
    QSignalSpy current(&model, &TDataSetModel::currentRowChanged);

    table_.First();
    table_.Next();
    EXPECT_EQ(model.CurrentRow(), 1);
    ASSERT_FALSE(current.isEmpty());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    table_.Edit();
    table_.FieldByName("Codice")->SetAsString("B2bis");
    EXPECT_EQ(Cell(model, 1, 0), "B2bis");
    EXPECT_FALSE(changed.isEmpty());
    table_.Post();
    EXPECT_EQ(Cell(model, 1, 0), "B2bis");

    Add("D4", 4, 4);
    EXPECT_EQ(model.rowCount(), 4);
    table_.First();
    table_.Delete();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(Cell(model, 0, 0), "B2bis");

    table_.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    table_.Open();
    EXPECT_EQ(model.columnCount(), 3);
}

TEST_F(DataSetModelTest, ASnapshotLeavesTheCursorWhereItWas) {
    table_.First();
    table_.Next();
    table_.Next();
    TDataSetModel first;
    TDataSetModel second;
    first.SetDataSource(&source_);
    second.SetDataSource(&source_);
    EXPECT_EQ(table_.RecNo(), 3);
    EXPECT_EQ(first.CurrentRow(), 2);
    EXPECT_EQ(second.CurrentRow(), 2);
    // A change seen by both rebuilds each once, not back and forth.
    QSignalSpy resets(&first, &QAbstractItemModel::modelReset);
    Add("E5", 5, 5);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(second.rowCount(), 4);
}

TEST_F(DataSetModelTest, ALoopReachingTheEndStillSeesTheEnd) {
    TDataSetModel model;
    model.SetDataSource(&source_);
    int visited = 0;
    table_.First();
    EXPECT_TRUE(table_.Bof());
    while (!table_.Eof() && visited < 10) {
        ++visited;
        table_.Next();
    }
    EXPECT_EQ(visited, 3);
    EXPECT_TRUE(table_.Eof());
    table_.First();
    table_.Prior();
    EXPECT_TRUE(table_.Bof());
    EXPECT_EQ(table_.RecNo(), 1);
}

}  // namespace
