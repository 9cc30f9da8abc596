// The report cursor over an in-memory table of the table engine.
#include <gtest/gtest.h>

#include "datastore/engine/MemTable.h"
#include "platform/base/DateTime.h"
#include "platform/report/DataSetCursor.h"
#include "platform/report/Report.h"

namespace {

std::unique_ptr<TvekMemTable> Righe() {
    auto t = std::make_unique<TvekMemTable>();
    t->FieldDefs().Add("Descrizione", ftString, 60);
    t->FieldDefs().Add("Quantita", ftFloat);
    t->FieldDefs().Add("NumeroRiga", ftInteger);
    t->FieldDefs().Add("Ivato", ftBoolean);
    t->FieldDefs().Add("Data", ftDate);
    t->CreateTable();
    t->Open();
    return t;
}

void Add(TvekMemTable& t, const char* description, double quantity, int row, bool vat,
         TDateTime date) {
    t.Append();
    t.FieldByName("Descrizione")->SetAsString(description);
    t.FieldByName("Quantita")->SetAsFloat(quantity);
    t.FieldByName("NumeroRiga")->SetAsInteger(row);
    t.FieldByName("Ivato")->SetAsBoolean(vat);
    t.FieldByName("Data")->SetAsDateTime(date);
    t.Post();
}

TEST(DataSetCursor, ReadsRowsAndKeepsValueKinds) {
    auto table = Righe();
    Add(*table, "Scrivania", 2.5, 1, true, EncodeDate(2024, 3, 5));
    table->Append();
    table->FieldByName("Descrizione")->SetAsString("Nota");
    table->Post();
    TfrDataSetCursor cursor(*table);
    EXPECT_EQ(cursor.FieldNames(),
              (std::vector<std::string>{"Descrizione", "Quantita", "NumeroRiga", "Ivato", "Data"}));
    cursor.First();
    ASSERT_FALSE(cursor.Eof());
    TfrValue v;
    ASSERT_TRUE(cursor.FieldValue("descrizione", v));
    EXPECT_EQ(v.AsText(), "Scrivania");
    ASSERT_TRUE(cursor.FieldValue("Quantita", v));
    EXPECT_EQ(v.GetKind(), TfrValue::Kind::Float);
    EXPECT_EQ(v.AsFloat(), 2.5);
    ASSERT_TRUE(cursor.FieldValue("NumeroRiga", v));
    EXPECT_EQ(v.GetKind(), TfrValue::Kind::Integer);
    ASSERT_TRUE(cursor.FieldValue("Ivato", v));
    EXPECT_EQ(v.GetKind(), TfrValue::Kind::Boolean);
    ASSERT_TRUE(cursor.FieldValue("Data", v));
    EXPECT_EQ(v.GetKind(), TfrValue::Kind::Date);
    EXPECT_EQ(v.AsText(), "05/03/2024");
    EXPECT_FALSE(cursor.FieldValue("Assente", v));
    cursor.Next();
    ASSERT_TRUE(cursor.FieldValue("Quantita", v));
    EXPECT_TRUE(v.IsNull());
    cursor.Next();
    EXPECT_TRUE(cursor.Eof());
}

TEST(DataSetCursor, ClosedDataSetIsEmpty) {
    auto table = Righe();
    Add(*table, "Scrivania", 1, 1, false, 0);
    table->Close();
    TfrDataSetCursor cursor(*table);
    cursor.First();
    EXPECT_TRUE(cursor.Eof());
}

TEST(DataSetCursor, ReportRunsOverATable) {
    auto table = Righe();
    for (int i = 1; i <= 3; ++i) Add(*table, "Voce", i, i, false, 0);
    TfrDataSetCursor cursor(*table);
    TfrReport report;
    report.RegisterDataset("ReportArticoliInFattura", &cursor);
    TfrPage& page = report.Template().AddPage();
    auto band = std::make_unique<TfrBand>(TfrBandType::MasterData, "Righe", 18);
    band->dataset = "ReportArticoliInFattura";
    auto memo = std::make_unique<TfrMemoView>();
    memo->name = "M";
    memo->width = 300;
    memo->height = 18;
    memo->SetText(
        "[ReportArticoliInFattura.\"NumeroRiga\"]: [ReportArticoliInFattura.\"Quantita\"]");
    band->AddObject(std::move(memo));
    page.AddBand(std::move(band));
    auto summary = std::make_unique<TfrBand>(TfrBandType::ReportSummary, "Totale", 18);
    auto total = std::make_unique<TfrMemoView>();
    total->name = "T";
    total->width = 300;
    total->height = 18;
    total->SetText("[SUM([ReportArticoliInFattura.\"Quantita\"])]");
    summary->AddObject(std::move(total));
    page.AddBand(std::move(summary));
    report.PrepareReport();
    std::vector<std::string> texts;
    for (const auto& p : report.Prepared().pages.at(0).items) texts.push_back(p.PlainText());
    EXPECT_EQ(texts, (std::vector<std::string>{"1: 1", "2: 2", "3: 3", "6"}));
}

}  // namespace
