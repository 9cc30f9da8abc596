// The CSV transfer component and the interface files: record reading (RFC 4180 and the older
// rule), the conversions of each field kind, heading lines, the interface keys, and round trips
// of values holding delimiters, separators and line breaks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "reports/ImportCSV.h"
#include "reports/PgCSV.h"
#include "tests/testkit/TempDir.h"

namespace {

// Checks the CSV code at three levels: splitting and number parsing on literal strings, TPgCSV
// moving rows between a file and a memory table, and ImportCSV doing the same under the keys of an
// interface file. MakeTable gives a fresh open table with one field of each kind tested, Write
// puts the input bytes in a temporary folder and Column reads a field back. An import is judged by
// its returned count, the rows in the table and the error list, which holds the errors of the
// latest run.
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

// The walk leaves the table past its last row, so a caller must move to a row again before reading
// fields from it.
std::vector<std::string> Column(TDataSet& t, const char* field) {
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName(field)->AsString());
    return out;
}

class CsvTest : public ::testing::Test {
protected:
    // FormatSettings is global. Starting from the defaults and restoring the saved copy in
    // TearDown keeps one test's separators and date formats out of the next.
    void SetUp() override {
        saved_ = FormatSettings;
        FormatSettings = TFormatSettings();
    }
    void TearDown() override { FormatSettings = saved_; }
    // Returning the path lets the call sit inside an import's arguments. Writing the same name
    // again replaces the file, which the loops over cases rely on.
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
    // In the old-file case the quote after b is followed by c and not by a separator, so it is
    // kept as text and the value reads b"c. With the delimiter off, quotes are ordinary
    // characters.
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
        // An item past the last column reads as empty instead of failing: for "1;;3" that is item
        // 4.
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
    // With both signs present the last one is the decimal sign, so both spellings give 1234.56. A
    // single sign is taken as decimal whatever the setting: "1.234" is 1.234 even though the comma
    // is set, not one thousand two hundred and thirty-four.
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
    // A default that differs from 0 makes a failed conversion visible: "12a" gives -1, not 12 or
    // 0.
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
    // The map's day-first format reads 03/04/2024 as 3 April.
    EXPECT_EQ(t->FieldByName("Data")->AsDateTime(), EncodeDate(2024, 4, 3));
    t->Next();
    // The price "x" does not reject its record either; it comes back as -1.
    EXPECT_DOUBLE_EQ(t->FieldByName("Prezzo")->AsFloat(), -1);
    std::vector<bool> flags;
    for (t->First(); !t->Eof(); t->Next()) flags.push_back(t->FieldByName("Attivo")->AsBoolean());
    // The word true counts in any letter case, while "1" and "yes" read as false just like
    // "False".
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
    // $(ignore) uses up a column without storing it, so "zz" is dropped and the third column still
    // reaches Num.
    csv.CSVMap = "$Codice,$(ignore),$Num";
    // The file opens with an empty line. If that were taken as the one heading line, the real
    // heading would be imported as a row. The last record has no line break after it and must
    // still be read.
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
    // The table has no field Manca, so every record fails on its second column.
    csv.CSVMap = "$Codice,$Manca";
    std::vector<int> lines;
    csv.ExportError = [&](TPgCSV&, const std::string&, int recNo, TPgCSVErrorResponse& r) {
        lines.push_back(recNo);
        r = TPgCSVErrorResponse::pgcsvIgnore;
    };
    csv.CSVFile = Write("e.csv", "a,b\r\n\r\nc,d\r\n");
    EXPECT_EQ(csv.CSVToDataSet(), 0);
    EXPECT_EQ(lines, (std::vector<int>{0, 2}));
    // No row is left behind, although the first column of each record names a valid field.
    EXPECT_EQ(t->RecordCount(), 0);

    csv.SilentExport = false;
    // With SilentExport off the same input throws, even though the handler answering pgcsvIgnore
    // is still attached.
    EXPECT_THROW(csv.CSVToDataSet(), Exception);
}

TEST_F(CsvTest, ExportWithAnEmptyMapWritesEveryFieldEnclosed) {
    auto t = MakeTable();
    for (const char* c : {"A", "B", "C"}) {
        t->Append();
        t->FieldByName("Codice")->SetAsString(c);
        t->FieldByName("Num")->SetAsInteger(1);
        // Only B is true, so both boolean texts appear in the output.
        t->FieldByName("Attivo")->SetAsBoolean(c[0] == 'B');
        t->Post();
    }
    TPgCSV csv;
    csv.Dataset = t.get();
    csv.AutoOpen = false;
    csv.CSVFile = dir_.File("out.csv");
    EXPECT_EQ(csv.DataSetToCSV(), 3);
    // No separator, delimiter or map was set, so this also fixes the defaults: comma, double quote
    // and all five fields in table order. The price and date never set come out as empty enclosed
    // values.
    EXPECT_EQ(ReadFileBytes(csv.CSVFile),
              "\"A\",\"1\",\"\",\"False\",\"\"\r\n"
              "\"B\",\"1\",\"\",\"True\",\"\"\r\n"
              "\"C\",\"1\",\"\",\"False\",\"\"\r\n");
}

TEST_F(CsvTest, ValuesWithDelimitersSeparatorsAndLineBreaksSurviveARoundTrip) {
    // The second value holds quote, comma, quote, exactly what ends one enclosed value and starts
    // the next, so it survives only if its quotes are doubled on writing. "p;q" does the same work
    // for the semicolon case, and the last value ends in a line break.
    const std::vector<std::string> values = {"a\"b",           "x\",\"y", "p;q",
                                             "riga1\r\nriga2", "\"",      "fine\n"};
    struct Case {
        const char* name;
        const char* hdr;
    };
    const Case cases[] = {
        {"comma and quote",
         "Separator=,\r\nDelimiter=\"\r\nFieldMapping=$Codice,$Num,$Prezzo,$Attivo,$Data\r\n"},
        {"semicolon and quote",
         "Separator=;\r\nDelimiter=\"\r\nFieldMapping=$Codice;$Num;$Prezzo;$Attivo;$Data\r\n"},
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
        EXPECT_EQ(io.Esporta(*t, hdr, file), static_cast<int>(values.size())) << c.name;
        // Reading into a new table ensures that the rows compared come from the file and not from
        // the table that was exported.
        auto back = MakeTable();
        EXPECT_EQ(io.Importa(*back, hdr, file, false), static_cast<int>(values.size())) << c.name;
        EXPECT_EQ(io.GetErrori(), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(Column(*back, "Codice"), values) << c.name;
    }
}

TEST_F(CsvTest, InterfaceKeysAnyCaseFirstWinsAndDefaults) {
    // The two spellings of the separator key name the same key and the first one counts. A
    // HeaderRows that is not a number falls back to 0.
    const TInterfacciaCSV i =
        TInterfacciaCSV::Parse("separator=;\r\nSEPARATOR=,\r\nHeaderRows=x\r\nTrueString=SI\r\n");
    EXPECT_EQ(i.Separator(), ';');
    // An interface without the Delimiter key encloses nothing, unlike the one from Default(),
    // whose text names the double quote.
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
    // Three spellings of true are used on purpose: the interface sets SI, so "SI" and "si" are
    // true, but "True" no longer matches and gives false.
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
    // The lines have five columns, as many as the table's fields, where the map has four entries.
    // Num and Prezzo are empty because the import skipped that column. No heading is written in
    // spite of HeaderRows=1.
    EXPECT_EQ(ReadFileBytes(out), "\"A\";;;SI;02/03/2024\r\nB;;;SI;\r\nC;;;NO;\r\n");
}

TEST_F(CsvTest, AppendKeepsRowsAndWithoutItTheTableIsEmptiedOnceTheFileIsRead) {
    const std::string hdr = Write("a.hdr", "Delimiter=\"\r\nFieldMapping=$Codice\r\n");
    const std::string csvFile = Write("a.csv", "\"N\"\r\n");
    auto t = MakeTable();
    t->Append();
    t->FieldByName("Codice")->SetAsString("OLD");
    t->Post();
    ImportCSV io;
    // The last argument true keeps the rows already there, so OLD stays ahead of the imported N.
    EXPECT_EQ(io.Importa(*t, hdr, csvFile, true), 1);
    EXPECT_EQ(Column(*t, "Codice"), (std::vector<std::string>{"OLD", "N"}));
    // A file that cannot be read leaves the rows as they were, even without appending.
    EXPECT_THROW(io.Importa(*t, hdr, dir_.File("missing.csv"), false), EFOpenError);
    // Two rows still there show that a failure to open the file comes before the table is emptied.
    EXPECT_EQ(t->RecordCount(), 2);
    // A missing interface file raises the same error as a missing CSV file.
    EXPECT_THROW(io.Importa(*t, dir_.File("missing.hdr"), csvFile, false), EFOpenError);
}

TEST_F(CsvTest, ErrorListNamesEachFailedRecord) {
    const std::string hdr = Write("e.hdr", "Delimiter=\"\r\nFieldMapping=$Codice,$Data\r\n");
    const std::string csvFile = Write("e.csv", "\"A\",\"01/01/2024\"\r\n\"B\",\"99/99/2024\"\r\n");
    auto t = MakeTable();
    ImportCSV io;
    EXPECT_EQ(io.Importa(*t, hdr, csvFile, false), 1);
    ASSERT_EQ(io.GetErrori().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message and leaves the rest free. The message counts lines from 1, unlike the record
    // numbers given to ExportError.
    EXPECT_EQ(
        io.GetErrori()[0].rfind("Riga 2: il campo 'Data' non accetta il valore '99/99/2024'", 0),
        0u)
        << io.GetErrori()[0];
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
    // The last row carrying 9999 shows that the rows arrive in file order, which the count alone
    // would not.
    t->Last();
    EXPECT_EQ(t->FieldByName("Num")->AsInteger(), 9999);
}

// A UTF-8 file, with or without its mark, reads as the same text as a Windows-1252 one; a
// character cut by the reader's pieces and one that Windows-1252 lacks are read as the
// converter reads them.
TEST_F(CsvTest, UtfEightFilesAreConvertedAndWindowsFilesReadAsTheyAre) {
    // The literals must reach the program as Windows-1252 bytes: this text is used unchanged for
    // the Windows case and converted for the UTF-8 ones.
    const std::string riga = "Società Caffè;€ 5,50";
    const std::string utf8 = Cp1252::ToUtf8(riga);
    // A first row so long that the "è" of the next one straddles the end of the first piece.
    const std::string lunghe = "w;" + std::string(TCSVReader::kChunk - 9, 'z') + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> codici;
    };
    // The long row is 2 + (kChunk - 9) + 2 = kChunk - 5 bytes. The four letters "Caff" follow, so
    // the first byte of "è" is the last of the first piece and its second byte opens the next. The
    // final case expects a question mark for a character Windows-1252 cannot hold.
    const Case cases[] = {
        {"utf-8 with its mark", "\xEF\xBB\xBF" + utf8 + "\r\n", {"Società Caffè"}},
        {"utf-8 without mark",
         utf8 + "\r\n" + Cp1252::ToUtf8("Città;1\r\n"),
         {"Società Caffè", "Città"}},
        {"windows-1252", riga + "\r\n", {"Società Caffè"}},
        {"a character across two pieces", lunghe + Cp1252::ToUtf8("Caffè;2\r\n"), {"Caffè"}},
        {"outside windows-1252", "\xE2\x98\x95 Bar;1\r\n", {"? Bar"}},
    };
    const std::string hdr =
        Write("u.hdr", "Separator=;\r\nFieldMapping=$Codice;$(ignore)\r\nHeaderRows=0\r\n");
    for (const Case& c : cases) {
        auto t = MakeTable();
        ImportCSV io;
        io.Importa(*t, hdr, Write("u.csv", c.bytes), false);
        std::vector<std::string> codici = Column(*t, "Codice");
        // A case lists just the closing rows it expects. The long first row of the two-piece case
        // is imported as "w" and cut off here.
        if (codici.size() > c.codici.size())
            codici.erase(codici.begin(), codici.end() - static_cast<long>(c.codici.size()));
        EXPECT_EQ(codici, c.codici) << c.name;
        EXPECT_EQ(io.GetErrori(), std::vector<std::string>{}) << c.name;
    }
}

// Every record the import cannot take whole is refused with its line and reason; the rows
// around it are imported.
TEST_F(CsvTest, RecordsThatCannotBeTakenWholeAreListedAndNotImported) {
    struct Case {
        const char* name;
        std::string riga;
        std::string errore;
    };
    // One character more than the 40 that Codice holds.
    const std::string lungo(41, 'n');
    const Case cases[] = {
        {"a text longer than its field", "\"" + lungo + "\";\"1\"",
         "Riga 2: il campo 'Codice' ha 41 caratteri, al massimo 40"},
        {"a missing column", "\"B\"", "Riga 2: la riga ha 1 colonne, l'interfaccia ne prevede 2"},
        {"data beyond the map", "\"B\";\"1\";\"oltre\"",
         "Riga 2: la riga ha dati oltre le 2 colonne dell'interfaccia (colonna 3)"},
        {"a duplicate of an earlier row", "\"A\";\"9\"",
         "Riga 2: una riga con lo stesso valore di 'Codice' è già presente"},
    };
    const std::string hdr =
        Write("r.hdr", "Separator=;\r\nDelimiter=\"\r\nFieldMapping=$Codice;$Num\r\n");
    for (const Case& c : cases) {
        auto t = MakeTable();
        ImportCSV io;
        const std::string file =
            Write("r.csv", "\"A\";\"1\"\r\n" + c.riga + "\r\n\"C\";\"3\";\r\n");
        // The last argument names the field that must not repeat. The table starts empty, so the
        // clash for "A" is with the first row of the same file.
        EXPECT_EQ(io.Importa(*t, hdr, file, false, "Codice"), 2) << c.name;
        EXPECT_EQ(Column(*t, "Codice"), (std::vector<std::string>{"A", "C"})) << c.name;
        EXPECT_EQ(io.GetErrori(), std::vector<std::string>{c.errore}) << c.name;
    }
    // A delimiter never closed: its line is refused, the lines around it are kept; one that a
    // later line's delimiter seems to close leaves a line that does not read either.
    auto t = MakeTable();
    ImportCSV io;
    // The quote before 2 is never closed. Only that line is lost, and C is read although it has no
    // quotes at all.
    EXPECT_EQ(io.Importa(*t, hdr, Write("q.csv", "\"A\";\"1\"\r\n\"B\";\"2\r\nC;3\r\n"), false), 2);
    EXPECT_EQ(io.GetErrori(),
              std::vector<std::string>{
                  "Riga 2: il delimitatore di testo (\") aperto su questa riga non è mai chiuso"});
    EXPECT_EQ(io.Importa(*t, hdr, Write("q.csv", "\"A\";\"1\"\r\n\"B;2\r\n\"C\";\"3\"\r\n"), false),
              2);
    EXPECT_EQ(io.GetErrori(),
              std::vector<std::string>{"Riga 2: la riga ha 1 colonne, l'interfaccia ne prevede 2"});
    // A unique index of the table refuses a duplicate in Italian too.
    auto u = std::make_unique<TvekMemTable>();
    u->FieldDefs().Add("Codice", ftString, 40);
    u->FieldDefs().Add("Num", ftInteger);
    u->IndexDefs().Add("Chiave", "Codice", ixPrimary | ixUnique);
    u->CreateTable();
    u->Open();
    // No key field is passed this time, so the refusal comes from the table's own unique index and
    // the first row stays.
    EXPECT_EQ(io.Importa(*u, hdr, Write("d.csv", "\"A\";\"1\"\r\n\"A\";\"2\"\r\n"), false), 1);
    EXPECT_EQ(io.GetErrori(),
              std::vector<std::string>{
                  "Riga 2: una riga con la stessa chiave è già presente nella tabella"});
}

// A file that is not text is refused whole, before the rows that were there are emptied.
TEST_F(CsvTest, AFileThatIsNotTextIsRefusedAsAWhole) {
    std::string binario;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    unsigned seme = 12345;
    for (int i = 0; i < 200 * 1024; ++i) {
        seme = seme * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the byte is taken from
        // bits 16 to 23.
        binario += static_cast<char>((seme >> 16) & 0xFF);
    }
    const std::string hdr = Write("b.hdr", "Separator=,\r\nFieldMapping=$Codice,$Num\r\n");
    auto t = MakeTable();
    t->Append();
    t->FieldByName("Codice")->SetAsString("OLD");
    t->Post();
    ImportCSV io;
    // The message has to be examined too, hence the catch. A run that throws nothing reaches
    // ADD_FAILURE, and another kind of exception would escape and fail the test.
    try {
        io.Importa(*t, hdr, Write("b.csv", binario), false);
        ADD_FAILURE() << "a binary file was read";
    } catch (const ECSVNotText& e) {
        EXPECT_NE(e.Message().find("non è un file di testo CSV"), std::string::npos);
    }
    // The import was asked to replace the rows, so OLD still being there shows that the refusal
    // came first.
    EXPECT_EQ(Column(*t, "Codice"), std::vector<std::string>{"OLD"});
}

// The reader over a file, piece by piece, gives the records the reader over the whole text
// gives, on a seeded corpus of enclosed values with line breaks, doubled delimiters,
// separators and accented letters across many piece boundaries.
TEST_F(CsvTest, AFileReadPieceByPieceGivesTheRecordsOfTheWholeText) {
    // The pair of quotes is a doubled delimiter and stands for one quote, as these parts go inside
    // enclosed values. The accented letters take two bytes in UTF-8 and can be split by a piece
    // boundary.
    const char* const parti[] = {"a", "Caffè", ";", "\"\"", "\r\n", "\n", "città", " ", "x;y"};
    unsigned seme = 7;
    // Returns a number from 0 to n - 1. The seed is captured by reference so that each call moves
    // the sequence on.
    const auto caso = [&seme](unsigned n) {
        seme = seme * 1103515245u + 12345u;
        return (seme >> 16) % n;
    };
    std::string testo;
    // Three pieces' worth of text makes the reader cross at least two boundaries.
    while (testo.size() < 3 * TCSVReader::kChunk) {
        const unsigned colonne = 1 + caso(4);
        for (unsigned c = 0; c < colonne; ++c) {
            if (c) testo += ';';
            testo += '"';
            // A value has zero to five parts, so empty values occur as well. The 9 must stay equal
            // to the number of entries in parti.
            for (unsigned k = caso(6); k > 0; --k) testo += parti[caso(9)];
            testo += '"';
        }
        testo += caso(2) ? "\r\n" : "\n";
    }
    const std::string file = Write("p.csv", Cp1252::ToUtf8(testo));
    TCSVReader aPezzi(file, '"', true, ';');
    // The file is UTF-8 while the expected records come from the Windows-1252 text, so the
    // comparison holds only if the reader recognises and converts it.
    EXPECT_TRUE(aPezzi.Kind().IsUtf8());
    const std::vector<TCSVRecord> attesi = SplitCSVRecords(testo, '"', true, ';');
    std::size_t n = 0;
    TCSVRecord r;
    while (aPezzi.Next(r)) {
        // Stops the test at a surplus record, before attesi is read past its end.
        ASSERT_LT(n, attesi.size());
        EXPECT_EQ(r.fields, attesi[n].fields) << n;
        EXPECT_EQ(r.line, attesi[n].line) << n;
        EXPECT_EQ(r.error, "") << n;
        ++n;
    }
    // Catches a reader that ends early, which the checks inside the loop would not notice.
    EXPECT_EQ(n, attesi.size());
}
