/*
 * Checks the CSV text format from the inside out: first the two string codings, then the scanner
 * that splits one line into values, then whole tables saved and loaded. The table tests pass a
 * FormatTestTable and a format object through the stream framework in memory, and either compare
 * the exact bytes or load text and look at the rows and field flags. A format object keeps its
 * options between calls, so where a test saves twice, the second result depends on everything set
 * on the object before it.
 */
#include <gtest/gtest.h>

#include "datastore/engine/CsvFormat.h"
#include "datastore/engine/StreamFormatErrors.h"
#include "datastore/engine/StreamFormatIO.h"
#include "platform/base/DateTime.h"
#include "tests/datastore/engine/FormatTestTable.h"

namespace {

std::string Saved(FormatTestTable& table, TvekCSVStreamFormat& format) {
    TMemoryStream stream;
    SaveToStreamViaFormat(table, stream, &format);
    return stream.Bytes();
}

void Load(FormatTestTable& table, TvekCSVStreamFormat& format, const std::string& text) {
    TBytesReadStream stream(text);
    LoadFromStreamViaFormat(table, stream, &format);
}

// The data module's two objects.
void MakeSemicolonFormat(TvekCSVStreamFormat& f) {
    // A NUL quote character turns quoting off. An empty text and a null then look the same in the
    // output, and an empty column reads back as null.
    f.CSVQuote = '\0';
    f.SetCSVFieldDelimiter(';');
    f.CSVRecordDelimiter = ';';
    // A fresh format writes the version, table and index definitions ahead of the rows. Emptying
    // these sets leaves just the header line and the values.
    f.sfDef = {};
    f.sfIndexDef = {};
    f.sfFieldKind = {};
}

// Returned by value: the table has no rows yet and its internal row pointers are still null, so
// nothing in the result refers back to the local table.
FormatTestTable TwoStrings() {
    FormatTestTable t;
    t.Add("A", FieldTypeNo::String, 20).Add("B", FieldTypeNo::String, 20);
    return t;
}

}  // namespace

TEST(CsvText, CodedStringsEscapeTheFourCharacters) {
    struct Case {
        std::string plain;
        std::string coded;
    };
    // The length argument 3 is needed because a string built from the bare literal would stop at
    // the embedded NUL and the %0 case would test "a" alone.
    for (const Case& c :
         {Case{"riga\r\n100%", "riga%c%n100%%"}, Case{std::string("a\0b", 3), "a%0b"},
          Case{"niente", "niente"}, Case{"", ""}}) {
        EXPECT_EQ(StringToCodedString(c.plain), c.coded);
        EXPECT_EQ(CodedStringToString(c.coded), c.plain);
    }
    // Neither %x nor a percent sign at the very end is a known code, so decoding must pass both
    // through instead of dropping characters or reading past the end.
    EXPECT_EQ(CodedStringToString("50%x%"), "50%x%");  // never written: kept as it stands
}

TEST(CsvText, SixBitTextOfBytes) {
    // Bits are taken lowest first, six at a time, and 32 is added to each group. Bytes 00 FF 10
    // give 0, then 60 (the low four bits of FF above two zero bits), then 15, then 4, which are
    // the characters 32, 92, 47 and 36.
    EXPECT_EQ(StringToBase64(std::string("\x00\xFF\x10", 3)), " \\/$");  // four characters
    EXPECT_EQ(StringToBase64("A"), "!!");  // 0x41: 1, then the 1 of the two bits left
    EXPECT_EQ(StringToBase64(""), "");
    // Lengths 0 to 39 cover every remainder of a division by three, so the text ends after a full
    // group, after one spare byte and after two.
    for (std::size_t n = 0; n < 40; ++n) {
        std::string bytes;
        // The product outgrows a byte from i = 7 on and wraps in the cast, which brings in bytes
        // with the high bit set.
        for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(i * 37 + 11);
        const std::string text = StringToBase64(bytes);
        // Four characters for three bytes, rounded up and without padding: 1 byte gives 2
        // characters, 2 give 3 and 3 give 4.
        EXPECT_EQ(text.size(), (n * 4 + 2) / 3);
        // The 64 characters from space to underscore include the double quote and the comma, so
        // this text still relies on the quoting of the column around it.
        for (char c : text) EXPECT_TRUE(c >= ' ' && c <= '_') << int(c);
        EXPECT_EQ(Base64ToString(text), bytes) << n;
    }
}

TEST(CsvText, LineScannerTellsNullFromEmptyAndTakesALastQuotedValue) {
    TCsvLineScanner s('"', ',', ',');
    s.SetLine("\"a,\"\"b\"\"\",,\"\",plain,\"last\"");
    // GetWord reports null through this reference on each call. The returned text is empty for a
    // null and for a quoted empty value alike, so the flag alone tells them apart.
    bool isNull = false;
    EXPECT_EQ(s.GetWord(isNull), "a,\"b\"");
    EXPECT_FALSE(isNull);
    EXPECT_EQ(s.GetWord(isNull), "");
    EXPECT_TRUE(isNull);
    EXPECT_EQ(s.GetWord(isNull), "");
    EXPECT_FALSE(isNull);
    EXPECT_EQ(s.GetWord(isNull), "plain");
    EXPECT_EQ(s.GetWord(isNull), "last");
    EXPECT_TRUE(s.AtEnd());

    TCsvLineScanner bare('\0', ';', ';');
    // The closing delimiter ends the value "b" and does not open a fourth, empty one, which is why
    // AtEnd holds after three reads.
    bare.SetLine("a;;b;");
    EXPECT_EQ(bare.GetWord(isNull), "a");
    EXPECT_EQ(bare.GetWord(isNull), "");
    EXPECT_TRUE(isNull);
    EXPECT_EQ(bare.GetWord(isNull), "b");
    EXPECT_TRUE(bare.AtEnd());
}

TEST(CsvFormat, TheSemicolonFormatWritesBareValues) {
    FormatTestTable t = TwoStrings();
    t.AppendRow({Str("a"), Str("b")});
    TvekCSVStreamFormat f;
    MakeSemicolonFormat(f);
    EXPECT_EQ(Saved(t, f), "A;B;\r\na;b;\r\n");
}

TEST(CsvFormat, DefinitionsHeaderAndValuesOfTheQuotedFormat) {
    FormatTestTable t;
    t.Add("Nome", FieldTypeNo::String, 30)
        .Add("Prezzo", FieldTypeNo::Float)
        .Add("Data", FieldTypeNo::Date)
        .Add("Ok", FieldTypeNo::Boolean)
        .Add("Dati", FieldTypeNo::Bytes, 3);
    // The quotes in the label are doubled twice, once inside the definition and once when the
    // whole definition is quoted as a column. One quote character therefore appears as four in the
    // definition line but as two in the header.
    t.fields[0].DisplayLabel = "Il \"nome\"";
    t.fields[0].Required = true;
    // The three flags are Descending, CaseInsensitive and Unique, in that order. The last two
    // produce CASE and UNIQ in the index line.
    t.indexDefs.push_back({"NomeIdx", "Nome", false, true, true});
    t.AppendRow({Str("Vite\r\n5%"), Flt(1234.5), Flt(EncodeDate(2024, 3, 1)), Int(1),
                 Str(std::string("\x00\xFF\x10", 3))});
    // Nulls leave nothing between the delimiters, not even quotes, while a false boolean is a real
    // value and is written as "False".
    t.AppendRow({Null(), Null(), Null(), Int(0), Null()});
    TvekCSVStreamFormat f;
    EXPECT_EQ(Saved(t, f),
              "\"@@FILE VERSION@@\",\"251\"\r\n"
              "\"@@TABLEDEF START@@\"\r\n"
              "\"Nome=String,30,\"\"Il \"\"\"\"nome\"\"\"\"\"\",\"\"\"\",0,REQ,Data\"\r\n"
              "\"Prezzo=Float,0,\"\"Prezzo\"\",\"\"\"\",0,Data\"\r\n"
              "\"Data=Date,0,\"\"Data\"\",\"\"\"\",0,Data\"\r\n"
              "\"Ok=Boolean,0,\"\"Ok\"\",\"\"\"\",0,Data\"\r\n"
              "\"Dati=Bytes,3,\"\"Dati\"\",\"\"\"\",0,Data\"\r\n"
              "\"@@INDEXDEF START@@\"\r\n"
              "\"NomeIdx=\"\"Nome\"\",NomeIdx,CASE,UNIQ\"\r\n"
              "\"@@INDEXDEF END@@\"\r\n"
              "\"@@TABLEDEF END@@\"\r\n"
              "\"Il \"\"nome\"\"\",\"Prezzo\",\"Data\",\"Ok\",\"Dati\",\r\n"
              "\"Vite%c%n5%%\",\"1234.5\",\"01/03/2024\",\"True\",\" \\/$\",\r\n"
              ",,,\"False\",,\r\n");
}

TEST(CsvFormat, RoundTripOfStructureAndValuesWithTheFlagsReadAsWritten) {
    FormatTestTable t;
    t.Add("Nome", FieldTypeNo::String, 30)
        .Add("Qta", FieldTypeNo::Integer)
        .Add("Prezzo", FieldTypeNo::Float)
        .Add("Data", FieldTypeNo::Date)
        .Add("Ok", FieldTypeNo::Boolean)
        .Add("Blob", FieldTypeNo::Blob);
    // A label holding the flag texts sets nothing; a required, read-only internal field keeps
    // its kind.
    t.fields[0].DisplayLabel = "Nome,RO,INV,REQ";
    t.fields[1].Required = true;
    t.fields[1].ReadOnly = true;
    t.fields[1].Kind = FieldKindNo::InternalCalc;
    t.indexDefs.push_back({"X", "Nome;Qta", true, false, false});
    // The comma and flag word inside the index name must come back as part of the name. A reader
    // that searched the whole line for CASE would set CaseInsensitive here.
    t.indexDefs.push_back({"Y,CASE", "Qta", false, false, true});
    t.AppendRow({Str("a \"quoted\", text\r\n"), Int(-5), Flt(0.1), Flt(EncodeDate(1999, 12, 31)),
                 Int(1), Str(std::string("\x01\x02\xFE\x00\x7F", 5))});
    t.AppendRow({Str(""), Null(), Null(), Null(), Int(0), Null()});
    TvekCSVStreamFormat f;
    const std::string text = Saved(t, f);

    FormatTestTable back;
    // This column has to vanish: the definitions in the text replace the structure of the table,
    // so six fields are expected afterwards and not seven.
    back.Add("Old", FieldTypeNo::Integer);
    Load(back, f, text);
    ASSERT_EQ(back.fields.size(), 6u);
    EXPECT_EQ(back.fields[0].DisplayLabel, "Nome,RO,INV,REQ");
    EXPECT_FALSE(back.fields[0].Required);
    EXPECT_FALSE(back.fields[0].ReadOnly);
    EXPECT_TRUE(back.fields[0].Visible);
    EXPECT_TRUE(back.fields[1].Required);
    EXPECT_TRUE(back.fields[1].ReadOnly);
    EXPECT_EQ(back.fields[1].Kind, FieldKindNo::InternalCalc);
    EXPECT_EQ(back.fields[5].DataType, FieldTypeNo::Blob);
    ASSERT_EQ(back.indexDefs.size(), 2u);
    EXPECT_EQ(back.indexDefs[0].Fields, "Nome;Qta");
    EXPECT_TRUE(back.indexDefs[0].Descending);
    EXPECT_FALSE(back.indexDefs[0].Unique);
    EXPECT_EQ(back.indexDefs[1].Name, "Y,CASE");
    EXPECT_FALSE(back.indexDefs[1].CaseInsensitive);
    EXPECT_TRUE(back.indexDefs[1].Unique);

    ASSERT_EQ(back.RowCount(), 2);
    const auto& r = back.Row(0).values;
    EXPECT_EQ(r[0].s, "a \"quoted\", text\r\n");
    EXPECT_TRUE(r[1].null);  // an internal-calculated field takes no value without the kind flag
    // Compared without a tolerance, so the written text must carry enough digits to give back the
    // very same double.
    EXPECT_EQ(r[2].d, 0.1);
    EXPECT_EQ(r[3].d, EncodeDate(1999, 12, 31));
    EXPECT_EQ(r[4].i, 1);
    EXPECT_EQ(r[5].s, std::string("\x01\x02\xFE\x00\x7F", 5));
    const auto& e = back.Row(1).values;
    EXPECT_FALSE(e[0].null);  // "" is an empty text
    EXPECT_EQ(e[0].s, "");
    EXPECT_TRUE(e[1].null);  // an empty column is null
    EXPECT_TRUE(e[2].null);
    EXPECT_FALSE(e[4].null);
    EXPECT_EQ(e[4].i, 0);
    EXPECT_EQ(back.loadCount, 2);
}

TEST(CsvFormat, FixedFormatsHoldWhateverTheUsersSettingsAreAndTheyStayUntouched) {
    FormatTestTable t;
    t.Add("P", FieldTypeNo::Float).Add("D", FieldTypeNo::Date);
    t.AppendRow({Flt(1234.5), Flt(EncodeDate(2024, 12, 25))});
    // FormatSettings is global, so the copy is put back at the end for the tests that run later.
    // The checks in between are EXPECTs, which carry on after a mismatch and still reach that
    // line.
    const TFormatSettings before = FormatSettings;
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.DateSeparator = '-';
    FormatSettings.ShortDateFormat = "yyyy-mm-dd";
    TvekCSVStreamFormat f;
    f.sfDef = {};
    const std::string text = Saved(t, f);
    EXPECT_EQ(FormatSettings.DecimalSeparator, ',');
    EXPECT_EQ(FormatSettings.ShortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(text, "\"P\",\"D\",\r\n\"1234.5\",\"25/12/2024\",\r\n");
    // With this option the user's settings apply. The decimal comma in 1234,5 does not split the
    // column because the value is quoted.
    f.sfLocalFormat = {sfSaveLocalFormat};
    EXPECT_EQ(Saved(t, f), "\"P\",\"D\",\r\n\"1234,5\",\"2024-12-25\",\r\n");
    FormatSettings = before;
}

TEST(CsvFormat, HeaderColumnsMatchFieldsWithoutRegardToCaseAndUnknownOnesAreSkipped) {
    FormatTestTable t = TwoStrings();
    TvekCSVStreamFormat f;
    // The header maps the first column to B and the third to A. The value "y" under the unknown
    // name is read and dropped, so "z" still lands in A.
    Load(t, f, "\"b\",\"Sconosciuta\",\"a\",\r\n\"x\",\"y\",\"z\",\r\n\r\n\r\n\n\"1\",,\"3\",");
    ASSERT_EQ(t.RowCount(), 2);  // the empty lines make no row; the last line has no CR LF
    EXPECT_EQ(t.Row(0).values[0].s, "z");
    EXPECT_EQ(t.Row(0).values[1].s, "x");
    EXPECT_EQ(t.Row(1).values[0].s, "3");
    EXPECT_EQ(t.Row(1).values[1].s, "1");
}

TEST(CsvFormat, WithoutHeaderTheValuesFollowTheFieldOrder) {
    FormatTestTable t = TwoStrings();
    TvekCSVStreamFormat f;
    MakeSemicolonFormat(f);
    // Saving and loading have separate flags. Both are set because the text written without a
    // header is read back below, where its first line must count as a row.
    f.sfNoHeader = {sfSaveNoHeader, sfLoadNoHeader};
    t.AppendRow({Str("p"), Str("q")});
    const std::string text = Saved(t, f);
    EXPECT_EQ(text, "p;q;\r\n");
    FormatTestTable back = TwoStrings();
    Load(back, f, text + "r;;\r\n");
    ASSERT_EQ(back.RowCount(), 2);
    EXPECT_EQ(back.Row(1).values[0].s, "r");
    EXPECT_TRUE(back.Row(1).values[1].null);
}

TEST(CsvFormat, ErrorsOfTheTextFormat) {
    TvekCSVStreamFormat f;
    FormatTestTable t = TwoStrings();
    // The failure is raised inside the save, so the lock and the disabled controls have to be
    // undone on the way out. The two counters checked after the catch must be back at zero.
    f.sfDeltas = {sfSaveDeltas};
    TMemoryStream out;
    try {
        SaveToStreamViaFormat(t, out, &f);
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), "Saving deltas is supported only in binary format.");
    }
    EXPECT_EQ(t.locks, 0);
    EXPECT_EQ(t.controlsDisabled, 0);

    // A second format object is used because the first one still has the deltas option set.
    TvekCSVStreamFormat g;
    try {
        Load(t, g, "\"@@TABLEDEF START@@\"\r\n\"X=Cursor,0,\"\"X\"\",\"\"\"\",0,Data\"\r\n");
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(),
                  "Unknown field type (Cursor) in CSV file. (X=Cursor,0,\"X\",\"\",0,Data)");
    }
    FormatTestTable numbers;
    numbers.Add("N", FieldTypeNo::Integer);
    // The first row is complete before "dodici" fails to convert to a number, so the exception
    // arrives with one row already stored.
    EXPECT_THROW(Load(numbers, g, "\"N\",\r\n\"12\",\r\n\"dodici\",\r\n"), EConvertError);
    EXPECT_EQ(numbers.RowCount(), 1);  // the rows before stay
    EXPECT_EQ(numbers.locks, 0);
}

TEST(CsvFormat, AssignCopiesTheTextSettingsButNotHeaderAndQuoting) {
    TvekCSVStreamFormat a;
    MakeSemicolonFormat(a);
    a.CSVTrueString = "S";
    a.sfNoHeader = {sfSaveNoHeader};
    a.sfPlaceHolders = {sfSavePlaceholders};
    TvekCSVStreamFormat b;
    b.Assign(a);
    // The source and a fresh format differ here, since a fresh one quotes with the double quote,
    // so these checks prove a copy was made.
    EXPECT_EQ(b.CSVQuote, '\0');
    EXPECT_EQ(b.CSVFieldDelimiter(), ';');
    EXPECT_EQ(b.CSVTrueString, "S");
    EXPECT_TRUE(b.sfPlaceHolders.Contains(sfSavePlaceholders));
    // The source has sfSaveNoHeader set, so an empty set here shows that Assign leaves this option
    // as the target had it.
    EXPECT_TRUE(b.sfNoHeader.Empty());
    EXPECT_TRUE(b.sfDef.Empty());
    // A NUL field delimiter is ignored and the previous one stays, unlike the quote character,
    // where NUL is a valid setting.
    b.SetCSVFieldDelimiter('\0');
    EXPECT_EQ(b.CSVFieldDelimiter(), ';');
    EXPECT_EQ(b.Version(), "3.00");
}

TEST(CsvFormat, PlaceholdersKeepAColumnForFieldsNotWritten) {
    FormatTestTable t;
    t.Add("A", FieldTypeNo::String, 5)
        .Add("C", FieldTypeNo::Integer)
        .Add("B", FieldTypeNo::String, 5);
    // A calculated field is left out of the output by default, so the value 1 given to it below
    // shows up in neither result.
    t.fields[1].Kind = FieldKindNo::Calculated;
    t.AppendRow({Str("x"), Int(1), Str("y")});
    TvekCSVStreamFormat f;
    MakeSemicolonFormat(f);
    EXPECT_EQ(Saved(t, f), "A;B;\r\nx;y;\r\n");
    // The column now keeps its place and its name in the header, but its value stays empty:
    // "x;;y;" instead of "x;y;".
    f.sfPlaceHolders = {sfSavePlaceholders};
    EXPECT_EQ(Saved(t, f), "A;C;B;\r\nx;;y;\r\n");
}
