// The CSV transfer component and the interface files: record reading (RFC 4180 and the older
// rule), the conversions of each field kind, heading lines, the interface keys, and round trips
// of values holding delimiters, separators and line breaks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datastore/engine/MemTable.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "reports/ImportCSV.h"
#include "reports/PgCSV.h"
#include "tests/testkit/TempDir.h"

namespace {

std::unique_ptr<TvekMemTable> MakeTable() {
    auto t = std::make_unique<TvekMemTable>();
    t->FieldDefs().Add("Codice", ftString, 40);
    t->FieldDefs().Add("Num", ftInteger);
    t->FieldDefs().Add("Prezzo", ftFloat);
    t->FieldDefs().Add("Attivo", ftBoolean);
    t->FieldDefs().Add("Data", ftDate);
    t->CreateTable();
    t->Open();
    return t;
}

std::vector<std::string> Column(TDataSet& t, const char* field) {
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName(field)->AsString());
    return out;
}

class CsvTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = FormatSettings;
        FormatSettings = TFormatSettings();
    }
    void TearDown() override { FormatSettings = saved_; }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_.File(name);
        WriteFileAtomically(path, bytes);
        return path;
    }
    TempDir dir_;
    TFormatSettings saved_;
};

}  // namespace

TEST(PgCsvSplit, RecordsReadAsRfc4180OrByTheOlderRule) {
    struct Case {
        const char* name;
        bool useDelimiter;
        char separator;
        const char* line;
        std::vector<std::string> columns;
    };
    const Case cases[] = {
        {"enclosed with doubled quotes", true, ',', R"("a","b""c","d")", {"a", "b\"c", "d"}},
        {"unenclosed values read too", true, ',', "a,b,c", {"a", "b", "c"}},
        {"mixed", true, ',', R"("a",x,"")", {"a", "x", ""}},
        {"separator inside a value", true, ',', R"("x,y","z")", {"x,y", "z"}},
        {"old file: quote inside not doubled", true, ',', R"("b"c","d")", {"b\"c", "d"}},
        {"no delimiter, empty middle", false, ';', "1;;3", {"1", "", "3"}},
        {"no delimiter keeps quotes", false, ';', "\"a\";b", {"\"a\"", "b"}},
    };
    for (const Case& c : cases) {
        TPgCSV csv;
        csv.UseDelimiter = c.useDelimiter;
        csv.Seprator = c.separator;
        EXPECT_EQ(csv.SplitRecord(c.line), c.columns) << c.name;
        EXPECT_EQ(csv.GetCSVRecordItem(static_cast<int>(c.columns.size()) + 1, c.line), "")
            << c.name;
    }
}

TEST(PgCsvSplit, LineBreakInsideAnEnclosedValueStaysInTheRecord) {
    const auto records = SplitCSVRecords("\"a\r\nb\",1\r\n\r\nc,2\n", '"', true, ',');
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].fields, (std::vector<std::string>{"a\r\nb", "1"}));
    EXPECT_EQ(records[0].line, 0);
    EXPECT_EQ(records[1].text, "");
    EXPECT_EQ(records[1].line, 2);
    EXPECT_EQ(records[2].fields, (std::vector<std::string>{"c", "2"}));
    EXPECT_EQ(records[2].line, 3);
}

TEST(PgCsvSplit, UnclosedValueFallsBackToOneLineAtATime) {
    // An old file with a value ending in a quote must not swallow the lines after it.
    const auto records = SplitCSVRecords("\"a\"\",\"b\"\r\n\"c\",\"d\"\r\n", '"', true, ',');
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].fields, (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(records[1].line, 1);
}

TEST(PgCsvNumbers, EitherSignIsTheDecimalSign) {
    FormatSettings.DecimalSeparator = ',';
    const std::pair<const char*, double> cases[] = {
        {"1.234,56", 1234.56}, {"1,234.56", 1234.56}, {"12,5", 12.5}, {"1.234", 1.234}};
    for (auto [text, value] : cases) EXPECT_DOUBLE_EQ(StrToFloatExt(text), value) << text;
    EXPECT_THROW(StrToFloatExt("abc"), EConvertError);
}

TEST_F(CsvTest, ImportConvertsEachFieldKind) {
    auto t = MakeTable();
    TPgCSV csv;
    csv.Dataset = t.get();
    csv.AutoOpen = false;
    csv.UseDelimiter = false;
    csv.Seprator = ';';
    csv.DateFormat = "DD/MM/YYYY";
    csv.DefaultInt = -1;
    csv.CSVMap = "$Codice;$Num;$Prezzo;$Attivo;$Data";
    csv.CSVFile = Write("a.csv",
                        "A;12;1.234,5;TRUE;03/04/2024\r\n"
                        "B;12a;x;true;\r\n"
                        "C;7;2;True;\r\n"
                        "D;1;0;1;\r\n"
                        "E;1;0;yes;\r\n"
                        "F;1;0;False;\r\n");
    EXPECT_EQ(csv.CSVToDataSet(), 6);
    EXPECT_EQ(Column(*t, "Num"), (std::vector<std::string>{"12", "-1", "7", "1", "1", "1"}));
    t->First();
    EXPECT_DOUBLE_EQ(t->FieldByName("Prezzo")->AsFloat(), 1234.5);
    EXPECT_EQ(t->FieldByName("Data")->AsDateTime(), EncodeDate(2024, 4, 3));
    t->Next();
    EXPECT_DOUBLE_EQ(t->FieldByName("Prezzo")->AsFloat(), -1);
    std::vector<bool> flags;
    for (t->First(); !t->Eof(); t->Next()) flags.push_back(t->FieldByName("Attivo")->AsBoolean());
    EXPECT_EQ(flags, (std::vector<bool>{true, true, true, false, false, false}));
    // The short date format in force before the run comes back.
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd/mm/yyyy");
}

TEST_F(CsvTest, EmptyLinesNeverCountAsHeadingLines) {
    auto t = MakeTable();
    TPgCSV csv;
    csv.Dataset = t.get();
    csv.AutoOpen = false;
    csv.HeaderRows = 1;
    csv.CSVMap = "$Codice,$(ignore),$Num";
    csv.CSVFile = Write(
        "h.csv", "\r\n\"Codice\",\"x\",\"Num\"\r\n\"A\",\"zz\",\"3\"\r\n\r\n\"B\",\"\",\"4\"");
    EXPECT_EQ(csv.CSVToDataSet(), 2);
    EXPECT_EQ(Column(*t, "Codice"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Column(*t, "Num"), (std::vector<std::string>{"3", "4"}));
}

TEST_F(CsvTest, FailingRecordsAreReportedWithTheirLineAndTheRunGoesOn) {
    auto t = MakeTable();
    TPgCSV csv;
    csv.Dataset = t.get();
    csv.AutoOpen = false;
    csv.SilentExport = true;
    csv.CSVMap = "$Codice,$Manca";
    std::vector<int> lines;
    csv.ExportError = [&](TPgCSV&, const std::string&, int recNo, TPgCSVErrorResponse& r) {
        lines.push_back(recNo);
        r = TPgCSVErrorResponse::pgcsvIgnore;
    };
    csv.CSVFile = Write("e.csv", "a,b\r\n\r\nc,d\r\n");
    EXPECT_EQ(csv.CSVToDataSet(), 0);
    EXPECT_EQ(lines, (std::vector<int>{0, 2}));
    EXPECT_EQ(t->RecordCount(), 0);

    csv.SilentExport = false;
    EXPECT_THROW(csv.CSVToDataSet(), Exception);
}

TEST_F(CsvTest, ExportWithAnEmptyMapWritesEveryFieldEnclosed) {
    auto t = MakeTable();
    for (const char* c : {"A", "B", "C"}) {
        t->Append();
        t->FieldByName("Codice")->SetAsString(c);
        t->FieldByName("Num")->SetAsInteger(1);
        t->FieldByName("Attivo")->SetAsBoolean(c[0] == 'B');
        t->Post();
    }
    TPgCSV csv;
    csv.Dataset = t.get();
    csv.AutoOpen = false;
    csv.CSVFile = dir_.File("out.csv");
    EXPECT_EQ(csv.DataSetToCSV(), 3);
    EXPECT_EQ(ReadFileBytes(csv.CSVFile),
              "\"A\",\"1\",\"\",\"False\",\"\"\r\n"
              "\"B\",\"1\",\"\",\"True\",\"\"\r\n"
              "\"C\",\"1\",\"\",\"False\",\"\"\r\n");
}

TEST_F(CsvTest, ValuesWithDelimitersSeparatorsAndLineBreaksSurviveARoundTrip) {
    const std::vector<std::string> values = {"a\"b",           "x\",\"y", "p;q",
                                             "riga1\r\nriga2", "\"",      "fine\n"};
    struct Case {
        const char* name;
        const char* hdr;
    };
    const Case cases[] = {
        {"comma and quote", "Separator=,\r\nDelimiter=\"\r\nFieldMapping=$Codice\r\n"},
        {"semicolon and quote", "Separator=;\r\nDelimiter=\"\r\nFieldMapping=$Codice\r\n"},
    };
    for (const Case& c : cases) {
        auto t = MakeTable();
        for (const std::string& v : values) {
            t->Append();
            t->FieldByName("Codice")->SetAsString(v);
            t->Post();
        }
        const std::string hdr = Write("rt.hdr", c.hdr);
        const std::string file = dir_.File("rt.csv");
        ImportCSV io;
        // Only the code column: the export writes every field, the import maps the first.
        EXPECT_EQ(io.Esporta(*t, hdr, file), static_cast<int>(values.size())) << c.name;
        auto back = MakeTable();
        EXPECT_EQ(io.Importa(*back, hdr, file, false), static_cast<int>(values.size())) << c.name;
        EXPECT_EQ(io.GetErrori(), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(Column(*back, "Codice"), values) << c.name;
    }
}

TEST_F(CsvTest, InterfaceKeysAnyCaseFirstWinsAndDefaults) {
    const TInterfacciaCSV i =
        TInterfacciaCSV::Parse("separator=;\r\nSEPARATOR=,\r\nHeaderRows=x\r\nTrueString=SI\r\n");
    EXPECT_EQ(i.Separator(), ';');
    EXPECT_EQ(i.Delimiter(), '\0');
    EXPECT_EQ(i.HeaderRows(), 0);
    EXPECT_EQ(i.Value("truestring"), "SI");
    EXPECT_EQ(i.DateFormat(), "dd/MM/yyyy");
    EXPECT_EQ(TInterfacciaCSV::Default().Text(),
              "Separator=,\r\nDelimiter=\"\r\nDateFormat=dd/MM/yyyy\r\nHeaderRows=0\r\n"
              "TrueString=True\r\nFalseString=False\r\nIgnoreEmptyRows=True\r\nFieldMapping=\r\n");
}

TEST_F(CsvTest, InterfaceDrivesImportAndExport) {
    const std::string hdr =
        Write("i.hdr",
              "Separator=;\r\nTrueString=SI\r\nFalseString=NO\r\n"
              "FieldMapping=$Codice;$(ignore);$Attivo;$Data\r\nHeaderRows=1\r\n");
    const std::string csvFile =
        Write("i.csv", "Codice;x;Attivo;Data\r\n\"A\";1;SI;02/03/2024\r\nB;1;si;\r\nC;1;True;\r\n");
    auto t = MakeTable();
    ImportCSV io;
    EXPECT_EQ(io.Importa(*t, hdr, csvFile, false), 3);
    // No delimiter: quotes stay in the value; no DateFormat: day first.
    EXPECT_EQ(Column(*t, "Codice"), (std::vector<std::string>{"\"A\"", "B", "C"}));
    t->First();
    EXPECT_EQ(t->FieldByName("Data")->AsDateTime(), EncodeDate(2024, 3, 2));
    std::vector<bool> flags;
    for (t->First(); !t->Eof(); t->Next()) flags.push_back(t->FieldByName("Attivo")->AsBoolean());
    EXPECT_EQ(flags, (std::vector<bool>{true, true, false}));

    const std::string out = dir_.File("o.csv");
    EXPECT_EQ(io.Esporta(*t, hdr, out), 3);
    EXPECT_EQ(ReadFileBytes(out), "\"A\";;;SI;02/03/2024\r\nB;;;SI;\r\nC;;;NO;\r\n");
}

TEST_F(CsvTest, AppendKeepsRowsAndWithoutItTheTableIsEmptiedEvenWhenTheImportFails) {
    const std::string hdr = Write("a.hdr", "Delimiter=\"\r\nFieldMapping=$Codice\r\n");
    const std::string csvFile = Write("a.csv", "\"N\"\r\n");
    auto t = MakeTable();
    t->Append();
    t->FieldByName("Codice")->SetAsString("OLD");
    t->Post();
    ImportCSV io;
    EXPECT_EQ(io.Importa(*t, hdr, csvFile, true), 1);
    EXPECT_EQ(Column(*t, "Codice"), (std::vector<std::string>{"OLD", "N"}));
    EXPECT_THROW(io.Importa(*t, hdr, dir_.File("missing.csv"), false), EFOpenError);
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_THROW(io.Importa(*t, dir_.File("missing.hdr"), csvFile, false), EFOpenError);
}

TEST_F(CsvTest, ErrorListNamesEachFailedRecord) {
    const std::string hdr = Write("e.hdr", "Delimiter=\"\r\nFieldMapping=$Codice,$Data\r\n");
    const std::string csvFile = Write("e.csv", "\"A\",\"01/01/2024\"\r\n\"B\",\"99/99/2024\"\r\n");
    auto t = MakeTable();
    ImportCSV io;
    EXPECT_EQ(io.Importa(*t, hdr, csvFile, false), 1);
    ASSERT_EQ(io.GetErrori().size(), 1u);
    EXPECT_EQ(io.GetErrori()[0].rfind("Error in record 1: ", 0), 0u) << io.GetErrori()[0];
}

TEST_F(CsvTest, TenThousandRowsImport) {
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "\"C" + std::to_string(i) + "\",\"" + std::to_string(i) + "\"\r\n";
    const std::string hdr = Write("b.hdr", "Delimiter=\"\r\nFieldMapping=$Codice,$Num\r\n");
    const std::string csvFile = Write("b.csv", text);
    auto t = MakeTable();
    ImportCSV io;
    EXPECT_EQ(io.Importa(*t, hdr, csvFile, false), 10000);
    t->Last();
    EXPECT_EQ(t->FieldByName("Num")->AsInteger(), 9999);
}
