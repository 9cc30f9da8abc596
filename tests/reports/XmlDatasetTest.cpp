// The XML datapacket files: the exact bytes the writer gives for a table of every field type
// the data modules use, xmllint on them, the round trip of every table design of both data
// modules through new memory tables, the reader's checks and limits, and the bounded search.
#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>

#include "datastore/TableDesigns.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "platform/base/Streams.h"
#include "reports/Xmldataset.h"
#include "tests/testkit/TempDir.h"

namespace {

// Gives the text "<missing>" for a file that cannot be opened, so a comparison with the expected
// bytes fails with a readable message and needs no separate check.
std::string ReadBytes(const std::string& path) {
    QFile f(Q(path));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

bool Exists(const std::string& path) {
    return QFile::exists(Q(path));
}

// A fixed moment, 26 December 2026 at 09:05:03.007, given to the writer as its clock. Without it
// the packet header would change from run to run and no exact comparison could hold. The one-digit
// hour, minute, second and millisecond also show that the header pads no number with zeros.
TDateTime WritingTime() {
    return EncodeDate(2026, 12, 26) + EncodeTime(9, 5, 3, 7);
}

// One field of every type the data modules use.
std::unique_ptr<TvekMemTable> FixtureTable() {
    // The fields exist as soon as CreateTable has run, so label and mask are set on them before
    // the table opens. Any change to the fields or rows here also changes the expected bytes, the
    // reader cases and their counts further down.
    auto t = std::make_unique<TvekMemTable>();
    t->FieldDefs().Add("Nome", ftString, 60, true);
    t->FieldDefs().Add("Numero", ftInteger);
    t->FieldDefs().Add("Id", ftAutoInc);
    t->FieldDefs().Add("Pagato", ftBoolean);
    t->FieldDefs().Add("Importo", ftFloat);
    t->FieldDefs().Add("Data", ftDate);
    t->FieldDefs().Add("Stamp", ftDateTime);
    t->FieldDefs().Add("Ora", ftTime);
    t->CreateTable();
    t->FieldByName("Nome")->SetDisplayLabel("Ragione sociale");
    t->FieldByName("Importo")->EditMask = "#,##0.00";
    t->Open();
    // Appends and posts one row. Id is left out on purpose: the table numbers it, and the expected
    // file shows 0, 1, 2 and 3 for the four rows.
    auto row = [&](const char* nome, Variant numero, Variant pagato, Variant importo, Variant data,
                   Variant stamp, Variant ora) {
        t->Append();
        if (nome) t->FieldByName("Nome")->SetAsString(nome);
        t->FieldByName("Numero")->SetValue(numero);
        t->FieldByName("Pagato")->SetValue(pagato);
        t->FieldByName("Importo")->SetValue(importo);
        t->FieldByName("Data")->SetValue(data);
        t->FieldByName("Stamp")->SetValue(stamp);
        t->FieldByName("Ora")->SetValue(ora);
        t->Post();
    };
    const Variant null = Variant::Null();
    // The name holds an accented letter as the single byte E0, so it is 13 bytes long. The file
    // must give size 13, the length before encoding, though its Base64 takes 20 characters.
    row("Societ\xE0 Rossi", -12, true, -1234.5, Variant::FromDate(EncodeDate(2026, 12, 26)),
        Variant::FromDate(EncodeDate(2026, 12, 26) + EncodeTime(9, 5, 3, 0)),
        Variant::FromDate(EncodeTime(23, 59, 58, 0)));
    // Sets values that are easily mistaken for null beside real nulls: an empty name, false, and
    // midnight as the time 0.0. The stamp has no time of day, so it is written as a date of 10
    // characters and not as the 19 of a full stamp.
    row("", null, false, 0.1, null, Variant::FromDate(EncodeDate(2001, 1, 31)),
        Variant::FromDate(0.0));
    // 57 bytes fill one Base64 line exactly, and the 58 of the next row push a second line. That
    // next row also has the largest 32-bit integer and a float that is written with an exponent,
    // 1E20.
    row(std::string(57, 'x').c_str(), 0, null, null, null, null, null);
    row(std::string(58, 'x').c_str(), 2147483647, null, 1e20, null, null, null);
    // Marked after the rows are in, so that no value is set on a field that is already read-only.
    t->FieldByName("Ora")->ReadOnly = true;
    return t;
}

// Writes the dataset to memory under the fixed clock. Two tables with the same structure and rows
// therefore give equal strings, which the round trip tests use as their widest comparison.
std::string Save(TDataSet& ds) {
    TXMLDataset x(&ds);
    x.Clock = WritingTime;
    TMemoryStream out;
    x.SaveToStream(out);
    return out.Bytes();
}

// The result of one load. It owns the table, so the rows and fields can still be examined after
// the reader that filled it is gone.
struct Loaded {
    std::unique_ptr<TvekMemTable> table = std::make_unique<TvekMemTable>();
    bool ok = false;
    std::string error;
};

// Loads through SetText, which reports a failed check by returning false and leaving its text in
// LastError. The loads from a file or a stream raise an exception for such a failure instead. The
// table may hold fields and rows even when ok is false.
Loaded Load(std::string_view text) {
    Loaded l;
    TXMLDataset x(l.table.get());
    l.ok = x.SetText(text);
    l.error = x.LastError();
    return l;
}

// Used mostly for long Base64 lines: "eHh4" stands for three x bytes, so 19 repeats are 57 bytes
// in a line of 76 characters.
std::string Repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The packet up to the end of the metadata tag, with the date parts of WritingTime. The exact
// comparison and the hand-made packets with too many definitions or attributes both start from it,
// so it has to change together with that clock.
const char* const kHead =
    "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n"
    "<datapacket version=\"2.000\" destination=\"\" day=\"26\" month=\"12\" year=\"2026\" "
    "hour=\"9\" min=\"5\" sec=\"3\" msec=\"7\">\r\n"
    "<metadata fielddefs=\"yes\" indexdefs=\"no\" recorddata=\"yes\" changes=\"yes\">\r\n";

}  // namespace

TEST(XmlDatasetWriter, GivesTheExactBytesForEveryFieldTypeOfTheDataModules) {
    auto t = FixtureTable();
    // Three forms of a value have to stay distinct. Null is size -1 in a closed tag, an empty
    // string is size 0 with no CDATA block, and anything else has either a value attribute or a
    // Base64 block. Numbers and booleans use the attribute; strings, dates and times use the
    // block, with the size counted before encoding. A field without a label of its own gives its
    // name as the label.
    const std::string expected =
        std::string(kHead) +
        "<fielddefs count=\"8\">\r\n"
        "<fielddef name=\"Nome\" fieldkind=\"data\" datatype=\"string\" fieldsize=\"60\" "
        "displaylabel=\"Ragione sociale\" editmask=\"\" displaywidth=\"60\" fieldindex=\"0\" "
        "required=\"true\" readonly=\"false\"/>\r\n"
        "<fielddef name=\"Numero\" fieldkind=\"data\" datatype=\"integer\" fieldsize=\"0\" "
        "displaylabel=\"Numero\" editmask=\"\" displaywidth=\"11\" fieldindex=\"1\" "
        "required=\"false\" readonly=\"false\"/>\r\n"
        "<fielddef name=\"Id\" fieldkind=\"data\" datatype=\"autoinc\" fieldsize=\"0\" "
        "displaylabel=\"Id\" editmask=\"\" displaywidth=\"11\" fieldindex=\"2\" "
        "required=\"false\" readonly=\"false\"/>\r\n"
        "<fielddef name=\"Pagato\" fieldkind=\"data\" datatype=\"boolean\" fieldsize=\"0\" "
        "displaylabel=\"Pagato\" editmask=\"\" displaywidth=\"5\" fieldindex=\"3\" "
        "required=\"false\" readonly=\"false\"/>\r\n"
        "<fielddef name=\"Importo\" fieldkind=\"data\" datatype=\"float\" fieldsize=\"0\" "
        "displaylabel=\"Importo\" editmask=\"#,##0.00\" displaywidth=\"10\" fieldindex=\"4\" "
        "required=\"false\" readonly=\"false\"/>\r\n"
        "<fielddef name=\"Data\" fieldkind=\"data\" datatype=\"date\" fieldsize=\"0\" "
        "displaylabel=\"Data\" editmask=\"\" displaywidth=\"10\" fieldindex=\"5\" "
        "required=\"false\" readonly=\"false\"/>\r\n"
        "<fielddef name=\"Stamp\" fieldkind=\"data\" datatype=\"datetime\" fieldsize=\"0\" "
        "displaylabel=\"Stamp\" editmask=\"\" displaywidth=\"18\" fieldindex=\"6\" "
        "required=\"false\" readonly=\"false\"/>\r\n"
        "<fielddef name=\"Ora\" fieldkind=\"data\" datatype=\"time\" fieldsize=\"0\" "
        "displaylabel=\"Ora\" editmask=\"\" displaywidth=\"10\" fieldindex=\"7\" "
        "required=\"false\" readonly=\"true\"/>\r\n"
        "</fielddefs>\r\n"
        "<indexdefs count=\"0\">\r\n"
        "</indexdefs>\r\n"
        "</metadata>\r\n"
        "<recorddata count=\"4\">\r\n"
        "<row>\r\n"
        "<field name=\"Nome\" "
        "size=\"13\">\r\n<![CDATA[\r\nU29jaWV04CBSb3NzaQ==\r\n]]>\r\n</field>\r\n"
        "<field name=\"Numero\" value=\"-12\"/>\r\n"
        "<field name=\"Id\" value=\"0\"/>\r\n"
        "<field name=\"Pagato\" value=\"True\"/>\r\n"
        "<field name=\"Importo\" value=\"-1234.5\"/>\r\n"
        "<field name=\"Data\" size=\"10\">\r\n<![CDATA[\r\nMjAyNi0xMi0yNg==\r\n]]>\r\n</field>\r\n"
        "<field name=\"Stamp\" size=\"19\">\r\n<![CDATA[\r\nMjAyNi0xMi0yNiAwOTowNTowMw==\r\n]]>\r\n"
        "</field>\r\n"
        "<field name=\"Ora\" size=\"8\">\r\n<![CDATA[\r\nMjM6NTk6NTg=\r\n]]>\r\n</field>\r\n"
        "</row>\r\n"
        "<row>\r\n"
        "<field name=\"Nome\" size=\"0\">\r\n</field>\r\n"
        "<field name=\"Numero\" size=\"-1\"/>\r\n"
        "<field name=\"Id\" value=\"1\"/>\r\n"
        "<field name=\"Pagato\" value=\"False\"/>\r\n"
        "<field name=\"Importo\" value=\"0.1\"/>\r\n"
        "<field name=\"Data\" size=\"-1\"/>\r\n"
        "<field name=\"Stamp\" size=\"10\">\r\n<![CDATA[\r\nMjAwMS0wMS0zMQ==\r\n]]>\r\n</field>\r\n"
        "<field name=\"Ora\" size=\"8\">\r\n<![CDATA[\r\nMDA6MDA6MDA=\r\n]]>\r\n</field>\r\n"
        "</row>\r\n"
        "<row>\r\n"
        "<field name=\"Nome\" size=\"57\">\r\n<![CDATA[\r\n" +
        Repeat("eHh4", 19) +
        "\r\n]]>\r\n</field>\r\n"
        "<field name=\"Numero\" value=\"0\"/>\r\n"
        "<field name=\"Id\" value=\"2\"/>\r\n"
        "<field name=\"Pagato\" size=\"-1\"/>\r\n"
        "<field name=\"Importo\" size=\"-1\"/>\r\n"
        "<field name=\"Data\" size=\"-1\"/>\r\n"
        "<field name=\"Stamp\" size=\"-1\"/>\r\n"
        "<field name=\"Ora\" size=\"-1\"/>\r\n"
        "</row>\r\n"
        "<row>\r\n"
        "<field name=\"Nome\" size=\"58\">\r\n<![CDATA[\r\n" +
        Repeat("eHh4", 19) +
        "\r\neA==\r\n]]>\r\n</field>\r\n"
        "<field name=\"Numero\" value=\"2147483647\"/>\r\n"
        "<field name=\"Id\" value=\"3\"/>\r\n"
        "<field name=\"Pagato\" size=\"-1\"/>\r\n"
        "<field name=\"Importo\" value=\"1E20\"/>\r\n"
        "<field name=\"Data\" size=\"-1\"/>\r\n"
        "<field name=\"Stamp\" size=\"-1\"/>\r\n"
        "<field name=\"Ora\" size=\"-1\"/>\r\n"
        "</row>\r\n"
        "</recorddata>\r\n"
        "</datapacket>\r\n";
    // Compares the whole text at once, so attribute order, line ends and the break between Base64
    // lines are all part of the format being fixed here.
    EXPECT_EQ(Save(*t), expected);
    // The writer leaves the table where it was.
    EXPECT_TRUE(t->Active());
}

TEST(XmlDatasetWriter, FileIsWellFormedForXmllintAndReplacesTheOldOneWhole) {
    TempDir dir;
    auto t = FixtureTable();
    // A label with the characters an attribute cannot hold as they are.
    t->FieldByName("Numero")->SetDisplayLabel("N. \"doc\" <1> & 2");
    TXMLDataset x(t.get());
    x.Clock = WritingTime;
    const std::string path = dir.File("Tabella.dst");
    x.SaveToFile(path);
    EXPECT_EQ(x.FileName(), path);
    // Quotes, angle brackets and the ampersand must come out as entities, or the label would end
    // its own attribute or open a tag.
    EXPECT_NE(ReadBytes(path).find("displaylabel=\"N. &quot;doc&quot; &lt;1&gt; &amp; 2\""),
              std::string::npos);
    // Needs xmllint on the search path. If it cannot be started, waitForFinished returns false and
    // the test fails; it is not skipped. The wait is limited to 30 seconds. The accented name does
    // not disturb the parser, because it is in the file as Base64.
    QProcess xmllint;
    xmllint.start("xmllint", QStringList{"--noout", Q(path)});
    ASSERT_TRUE(xmllint.waitForFinished(30000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();

    // A failed rename keeps the file written before.
    const std::string before = ReadBytes(path);
    // The extra row makes the new content differ from the old. Otherwise equal bytes after the
    // failed save would prove nothing.
    t->Append();
    t->FieldByName("Nome")->SetAsString("Nuovo");
    t->Post();
    // The inner block limits the failing layer to this one save, and the layer is declared outside
    // it so that it outlives the object that installs it.
    FailingFileLayer failing(0, 1);
    {
        ScopedFileLayer scoped(failing);
        EXPECT_THROW(x.SaveToFile(path), Exception);
    }
    EXPECT_EQ(ReadBytes(path), before);
}

// Dati is never given a value, so the type of the field is enough to stop the writer. The save
// must leave nothing under the target name, not even a partial file, and the table must still be
// open on its row.
TEST(XmlDatasetWriter, BytesFieldRaisesAndLeavesNoFile) {
    TempDir dir;
    TvekMemTable t;
    t.FieldDefs().Add("Nome", ftString, 10);
    t.FieldDefs().Add("Dati", ftBytes, 4);
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName("Nome")->SetAsString("a");
    t.Post();
    t.First();
    TXMLDataset x(&t);
    const std::string path = dir.File("Binari.dst");
    try {
        x.SaveToFile(path);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "BinaryFields are not handled!");
    }
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.FieldByName("Nome")->AsString(), "a");
}

// Checks the two conversions as inverses over the whole list. The names are matched with their
// case, so "String" is unknown while "string" is a type. A type outside the list is written as
// "unknown" and does not come back.
TEST(XmlDatasetWriter, TypeNamesAreTheFileListAndEveryOtherTypeIsUnknown) {
    const std::vector<std::pair<TFieldType, const char*>> names{{ftString, "string"},
                                                                {ftSmallint, "smallint"},
                                                                {ftInteger, "integer"},
                                                                {ftWord, "word"},
                                                                {ftBoolean, "boolean"},
                                                                {ftFloat, "float"},
                                                                {ftCurrency, "currency"},
                                                                {ftBCD, "bcd"},
                                                                {ftDate, "date"},
                                                                {ftTime, "time"},
                                                                {ftDateTime, "datetime"},
                                                                {ftBytes, "bytes"},
                                                                {ftVarBytes, "varbytes"},
                                                                {ftAutoInc, "autoinc"},
                                                                {ftBlob, "blob"},
                                                                {ftMemo, "memo"},
                                                                {ftGraphic, "graphic"},
                                                                {ftFmtMemo, "fmtmemo"},
                                                                {ftParadoxOle, "paradoxole"},
                                                                {ftDBaseOle, "dbaseole"},
                                                                {ftTypedBinary, "typedbinary"},
                                                                {ftCursor, "cursor"}};
    for (const auto& [type, name] : names) {
        EXPECT_EQ(DataTypeToString(type), name);
        EXPECT_EQ(StringToDataType(name), type);
    }
    for (TFieldType other : {ftUnknown, ftLargeint, ftWideString, ftFixedChar, ftGuid})
        EXPECT_EQ(DataTypeToString(other), "unknown");
    EXPECT_EQ(StringToDataType("String"), ftUnknown);
    EXPECT_EQ(StringToDataType("unknown"), ftUnknown);
}

// Goes through the saving, loading and Execute calls on an object without a dataset. The dataset
// is checked before the file: loading a.dst, which does not exist, must still report the dataset.
TEST(XmlDatasetWriter, NoDataSetIsRefused) {
    TXMLDataset x;
    TMemoryStream out;
    TempDir dir;
    for (auto call : std::vector<std::function<void()>>{
             [&] { x.SaveToStream(out); }, [&] { x.SaveToFile(dir.File("a.dst")); },
             [&] { x.LoadFromStream(out); }, [&] { x.LoadFromFile(dir.File("a.dst")); },
             [&] { x.Execute(); }}) {
        try {
            call();
            // ADD_FAILURE lets the loop go on to the remaining calls, where FAIL would leave the
            // test at the first one.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Dataset not assigned");
        }
    }
}

TEST(XmlDatasetReader, ReadsTheFixtureBackWithItsStructureAndValues) {
    TempDir dir;
    auto t = FixtureTable();
    TXMLDataset writer(t.get());
    writer.Clock = WritingTime;
    writer.SaveToFile(dir.File("Fixture.dst"));

    TvekMemTable back;
    TXMLDataset reader(&back);
    reader.LoadFromFile(dir.File("Fixture.dst"));
    // The header is read back to the millisecond, since the writing time carries 7 of them.
    EXPECT_EQ(reader.PacketTime(), WritingTime());
    EXPECT_EQ(reader.PacketVersion(), 2.0f);
    EXPECT_EQ(reader.RecordCount(), 4);
    EXPECT_EQ(reader.FieldDefCount(), 8);
    EXPECT_TRUE(reader.HasFieldDefs());
    EXPECT_FALSE(reader.HasIndexDefs());
    EXPECT_TRUE(reader.HasRecordData());
    EXPECT_TRUE(reader.HasChanges());

    ASSERT_TRUE(back.Active());
    ASSERT_EQ(back.FieldCount(), 8);
    EXPECT_EQ(back.FieldByName("Nome")->DisplayLabel(), "Ragione sociale");
    EXPECT_TRUE(back.FieldByName("Nome")->Required);
    EXPECT_EQ(back.FieldByName("Nome")->Size(), 60);
    EXPECT_EQ(back.FieldByName("Importo")->EditMask, "#,##0.00");
    // The read-only mark comes back and yet the column has its values, so loading has to fill a
    // read-only field as well.
    EXPECT_TRUE(back.FieldByName("Ora")->ReadOnly);
    ASSERT_EQ(back.RecordCount(), 4);
    back.First();
    EXPECT_EQ(back.FieldByName("Nome")->AsString(), "Societ\xE0 Rossi");
    EXPECT_EQ(back.FieldByName("Numero")->AsInteger(), -12);
    EXPECT_TRUE(back.FieldByName("Pagato")->AsBoolean());
    EXPECT_EQ(back.FieldByName("Importo")->AsFloat(), -1234.5);
    EXPECT_EQ(back.FieldByName("Data")->AsDateTime(), EncodeDate(2026, 12, 26));
    EXPECT_EQ(back.FieldByName("Stamp")->AsDateTime(),
              EncodeDate(2026, 12, 26) + EncodeTime(9, 5, 3, 0));
    // A time is a fraction of a day in floating point and may differ in the last digits after
    // passing through text. The tolerance of 1e-9 day is about 0.09 milliseconds, far below the
    // one second that the text resolves.
    EXPECT_NEAR(back.FieldByName("Ora")->AsDateTime(), EncodeTime(23, 59, 58, 0), 1e-9);
    back.Next();
    // The second row proves that empty and null stay apart after reading: the name is empty but
    // not null, the number is null, and midnight is a value.
    EXPECT_FALSE(back.FieldByName("Nome")->IsNull());
    EXPECT_EQ(back.FieldByName("Nome")->AsString(), "");
    EXPECT_TRUE(back.FieldByName("Numero")->IsNull());
    EXPECT_TRUE(back.FieldByName("Data")->IsNull());
    EXPECT_FALSE(back.FieldByName("Ora")->IsNull());
    back.Next();
    EXPECT_EQ(back.FieldByName("Nome")->AsString(), std::string(57, 'x'));
    back.Next();
    EXPECT_EQ(back.FieldByName("Nome")->AsString(), std::string(58, 'x'));
    EXPECT_EQ(back.FieldByName("Importo")->AsFloat(), 1e20);
    // Written again, the table gives the same bytes.
    EXPECT_EQ(Save(back), Save(*t));
}

// Takes the designs from the modules themselves, so a table added to either one is covered with no
// change here. SCOPED_TRACE puts the name of the design into each failure message.
TEST(XmlDatasetReader, EveryTableDesignOfBothDataModulesRoundTrips) {
    for (const TModuleDesign* module : {&DesignDC(), &DesignDcVantix()}) {
        for (const TTableDesign& design : module->Tables) {
            SCOPED_TRACE(design.Name);
            auto t = CreateDesignedTable(design.Name);
            // The designed table may already be open when it is handed over, so it is opened only
            // if needed.
            if (!t->Active()) t->Open();
            // Two rows: one with a value in every stored field, one left empty.
            t->Append();
            for (int i = 0; i < t->FieldCount(); ++i) {
                TField* f = t->Fields()[i];
                // Calculated fields have no stored value to write, and the table numbers an
                // autoinc field by itself.
                if (f->IsCalculatedKind() || f->DataType() == ftAutoInc) continue;
                switch (f->DataType()) {
                    case ftString:
                        // At most three characters, fewer where the field is shorter, so that the
                        // text fits the declared size and is not cut.
                        f->SetAsString(std::string(std::min(f->Size(), 3), 'z'));
                        break;
                    case ftInteger:
                        // The value depends on the position of the field: field 2 gets -9 and
                        // field 3 gets -10. A value read into the wrong column is then noticed.
                        f->SetAsInteger(-7 - i);
                        break;
                    case ftBoolean:
                        f->SetAsBoolean(true);
                        break;
                    case ftFloat:
                        // Multiples of a quarter are exact in binary, so the trip through decimal
                        // text can be compared without a tolerance.
                        f->SetAsFloat(-0.25 * i);
                        break;
                    case ftDate:
                        // The leap day checks that the date text is read with the right month
                        // lengths.
                        f->SetAsDateTime(EncodeDate(2024, 2, 29));
                        break;
                    case ftTime:
                        f->SetAsDateTime(EncodeTime(13, 14, 15, 0));
                        break;
                    case ftDateTime:
                        f->SetAsDateTime(EncodeDate(2024, 2, 29) + 0.5);
                        break;
                    default:
                        // Stops the whole test when a design uses a type with no sample value
                        // here. Add a case for the new type above instead of skipping it, or its
                        // round trip would go unchecked.
                        FAIL() << "type " << FieldTypeName(f->DataType());
                }
            }
            t->Post();
            t->Append();
            t->Post();

            const std::string text = Save(*t);
            Loaded l = Load(text);
            ASSERT_TRUE(l.ok) << l.error;
            TvekMemTable& back = *l.table;
            // Must be fatal: the loops below index both tables with the field count of the first.
            ASSERT_EQ(back.FieldCount(), t->FieldCount());
            for (int i = 0; i < t->FieldCount(); ++i) {
                const TField& a = *t->Fields()[i];
                const TField& b = *back.Fields()[i];
                EXPECT_EQ(b.FieldName(), a.FieldName());
                EXPECT_EQ(b.DataType(), a.DataType());
                EXPECT_EQ(b.Size(), a.Size());
                EXPECT_EQ(b.FieldKind(), a.FieldKind());
                EXPECT_EQ(b.DisplayLabel(), a.DisplayLabel());
                EXPECT_EQ(b.DisplayWidth(), a.DisplayWidth());
                EXPECT_EQ(b.Required, a.Required);
            }
            ASSERT_EQ(back.RecordCount(), 2);
            // Both tables are walked in step, one cursor for each, so the rows are compared by
            // position and have to come back in the order written.
            t->First();
            back.First();
            for (; !t->Eof(); t->Next(), back.Next())
                for (int i = 0; i < t->FieldCount(); ++i) {
                    const TField& a = *t->Fields()[i];
                    // Calculated fields are compared in their definition above but not in their
                    // values, which are not stored data.
                    if (a.IsCalculatedKind()) continue;
                    const TField& b = *back.Fields()[i];
                    EXPECT_EQ(b.IsNull(), a.IsNull()) << a.FieldName();
                    EXPECT_EQ(b.AsString(), a.AsString()) << a.FieldName();
                }
            EXPECT_EQ(Save(back), text);
        }
    }
}

// Files changed from what the writer gives, and what reading them does.
struct ReaderCase {
    // Becomes part of the test name, so it may hold only letters, digits and underscores and must
    // be unique.
    const char* name;
    // Receives the saved fixture and returns the text to load.
    std::function<std::string(std::string)> change;
    bool ok;
    // The exact error text, empty for a load that succeeds.
    const char* error;
    // The fields left in the table after the load, which may be more than zero for a load that
    // failed.
    int fields;
    // The complete rows left after the load; a table that was never opened counts as 0.
    int rows;
};

// Changes the first occurrence only. A pattern that does not occur leaves the text as it was, so
// the patterns in the cases have to follow the writer's output exactly.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, or the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Upper(std::string text) {
    // Only the tags: Base64 and attribute texts keep their case.
    for (const char* tag : {"datapacket", "metadata", "fielddefs", "fielddef", "indexdefs",
                            "recorddata", "row>", "field", "CDATA"}) {
        std::string up = tag;
        for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        text = ReplaceAll(text, std::string("<") + tag, "<" + up);
        text = ReplaceAll(text, std::string("</") + tag, "</" + up);
    }
    return text;
}

class XmlDatasetReaderCases : public ::testing::TestWithParam<ReaderCase> {};

// Each case starts from a freshly saved fixture and a new table, so the cases do not influence one
// another.
TEST_P(XmlDatasetReaderCases, LoadsWhatTheFileAllows) {
    const ReaderCase& c = GetParam();
    auto t = FixtureTable();
    Loaded l = Load(c.change(Save(*t)));
    EXPECT_EQ(l.ok, c.ok);
    EXPECT_EQ(l.error, c.error);
    EXPECT_EQ(l.table->FieldCount(), c.fields);
    // The record count is asked only of an open table; some cases end before the reader opens it.
    EXPECT_EQ(l.table->Active() ? l.table->RecordCount() : 0, c.rows);
}

const auto kAsWritten = [](std::string s) { return s; };

// The counts show how far each load came. A bad version or date stops before any field is made. A
// fault in a value leaves the 8 fields and the rows finished before it. A missing end tag or
// metadata element is no error but gives an empty table. Tags match in any case, attribute names
// do not: with NAME, every field has an empty name and the second one is a duplicate. With "Time"
// as its type, Ora is not created, and the first row that mentions it fails.
INSTANTIATE_TEST_SUITE_P(
    Files, XmlDatasetReaderCases,
    ::testing::Values(
        ReaderCase{"AsWritten", kAsWritten, true, "", 8, 4},
        ReaderCase{"TagsInCapitals", Upper, true, "", 8, 4},
        ReaderCase{
            "AttributeNamesInCapitals",
            [](std::string s) { return ReplaceAll(s, "<fielddef name=", "<fielddef NAME="); },
            false, "Duplicate field name ''", 0, 0},
        ReaderCase{"Version25",
                   [](std::string s) { return Replace(s, "version=\"2.000\"", "version=\"2.5\""); },
                   false, "Incompatible file verion", 0, 0},
        ReaderCase{
            "Version1",
            [](std::string s) { return Replace(s, "version=\"2.000\"", "version=\"1.000\""); },
            true, "", 8, 4},
        ReaderCase{"NoVersion", [](std::string s) { return Replace(s, " version=\"2.000\"", ""); },
                   true, "", 8, 4},
        ReaderCase{"NoDay", [](std::string s) { return Replace(s, " day=\"26\"", ""); }, false,
                   "Invalid argument to date encode", 0, 0},
        ReaderCase{"NoClosingDatapacket",
                   [](std::string s) { return Replace(s, "</datapacket>", ""); }, true, "", 0, 0},
        ReaderCase{"NoMetadata",
                   [](std::string s) { return ReplaceAll(s, "metadata", "metadati"); }, true, "", 0,
                   0},
        ReaderCase{"UnknownFieldInThirdRow",
                   [](std::string s) {
                       // Size 57 occurs only in the third row, so the two rows before it are read
                       // normally and stay in the table.
                       const std::size_t third = s.find("<field name=\"Nome\" size=\"57\"");
                       return s.replace(third, 17, "<field name=\"Xyz\"");
                   },
                   false, "Field 'Xyz' not found", 8, 2},
        ReaderCase{
            "UnknownDataType",
            [](std::string s) { return Replace(s, "datatype=\"time\"", "datatype=\"Time\""); },
            false, "Field 'Ora' not found", 7, 0},
        ReaderCase{"ThreeAttributesInAnEntry",
                   [](std::string s) {
                       // An entry has its name and one more attribute, value or size. The third
                       // one is refused in the first row, so no row is kept.
                       return Replace(s, "name=\"Numero\" value=\"-12\"",
                                      "name=\"Numero\" value=\"-12\" size=\"3\"");
                   },
                   false, "Insufficient number of parameters", 8, 0},
        ReaderCase{"OtherAttributeName",
                   [](std::string s) {
                       // The number of attributes is right here, but the second is neither value
                       // nor size, which is a separate check.
                       return Replace(s, "name=\"Numero\" value=\"-12\"",
                                      "name=\"Numero\" valore=\"-12\"");
                   },
                   false, "Unexpected parameter(s)", 8, 0},
        ReaderCase{"SizeOtherThanTheText",
                   [](std::string s) { return Replace(s, "size=\"13\"", "size=\"12\""); }, false,
                   "Unexpected CDATA Size", 8, 0},
        ReaderCase{"FewerRowsThanCounted",
                   [](std::string s) { return Replace(s, "count=\"4\"", "count=\"5\""); }, false,
                   "Insufficient Record Count Received", 8, 4},
        ReaderCase{"NoCountTakesTheRows",
                   [](std::string s) { return Replace(s, " count=\"4\"", ""); }, true, "", 8, 4},
        ReaderCase{
            "CutInsideARow",
            [](std::string s) { return s.substr(0, s.find("<field name=\"Id\" value=\"2\"")); },
            true, "", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// No rows is a valid file and not a failed load: the table is still defined and opened, unlike the
// cut files above, which also load without error but define nothing.
TEST(XmlDatasetReader, EmptyTableDefinesTheFieldsWithoutRows) {
    TvekMemTable t;
    t.FieldDefs().Add("Nome", ftString, 10);
    t.CreateTable();
    t.Open();
    const std::string text = Save(t);
    EXPECT_NE(text.find("<recorddata count=\"0\">\r\n</recorddata>\r\n"), std::string::npos);
    Loaded l = Load(text);
    EXPECT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.table->FieldCount(), 1);
    EXPECT_TRUE(l.table->Active());
    EXPECT_EQ(l.table->RecordCount(), 0);
}

TEST(XmlDatasetReader, LabelWithEveryCharacterOfTheMarkupReadsBackWhole) {
    TvekMemTable t;
    t.FieldDefs().Add("Nome", ftString, 10);
    t.FieldDefs().Add("Altro", ftInteger);
    t.CreateTable();
    t.FieldByName("Nome")->SetDisplayLabel("Il \"nome\" <a> & b");
    // The mask is itself the text of an entity. It must be written with its ampersand escaped and
    // decoded exactly once; a second decoding would turn it into a plain "<".
    t.FieldByName("Nome")->EditMask = "&lt;";
    t.Open();
    Loaded l = Load(Save(t));
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.table->FieldByName("Nome")->DisplayLabel(), "Il \"nome\" <a> & b");
    EXPECT_EQ(l.table->FieldByName("Nome")->EditMask, "&lt;");
    // The field after the difficult label still has its own width, so the quotes and brackets did
    // not shift the reading of the next definition.
    EXPECT_EQ(l.table->FieldByName("Altro")->DisplayWidth(), 11);
}

TEST(XmlDatasetReader, LoadsThatFailRaiseTheCheckAndKeepTheRowsRead) {
    TempDir dir;
    auto t = FixtureTable();
    // The file announces 9 rows and holds 4. The difference can be noticed only after the last
    // row, by which time all 4 are in the table.
    const std::string bad = Replace(Save(*t), "count=\"4\"", "count=\"9\"");
    {
        // The block closes the file, so its bytes are on disk before the reader opens it.
        QFile f(Q(dir.File("Corta.dst")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad.data(), static_cast<qint64>(bad.size()));
    }
    TvekMemTable back;
    TXMLDataset x(&back);
    try {
        x.LoadFromFile(dir.File("Corta.dst"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Insufficient Record Count Received");
    }
    EXPECT_EQ(back.RecordCount(), 4);

    TvekMemTable fromStream;
    TXMLDataset y(&fromStream);
    // The changed text has a name of its own, so that it lives as long as the stream that reads
    // from it.
    const std::string newer = Replace(Save(*t), "version=\"2.000\"", "version=\"3.000\"");
    TBytesReadStream stream(newer);
    try {
        y.LoadFromStream(stream);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Incompatible file verion");
    }
    // The same object is used again after the failed load, and the error has to be the one of this
    // call, not the version error before it.
    try {
        y.LoadFromFile(dir.File("Manca.dst"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "File does not exist");
    }
}

// The limit is 256 for each of the two, so 257 is the smallest number that must fail. The check
// has to give an error text and not drop the surplus silently.
TEST(XmlDatasetReader, RefusesMoreThan256DefinitionsOrAttributes) {
    std::string defs;
    for (int i = 0; i < 257; ++i)
        defs += "<fielddef name=\"F" + std::to_string(i) + "\" datatype=\"integer\"/>\r\n";
    // Neither packet has a recorddata element: the limits apply while the definitions are read,
    // before any row matters.
    const std::string many = std::string(kHead) + "<fielddefs count=\"257\">\r\n" + defs +
                             "</fielddefs>\r\n</metadata>\r\n</datapacket>\r\n";
    Loaded l = Load(many);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.error, "Too many field definitions");

    std::string attributes;
    // With the name in front, the element has 258 attributes.
    for (int i = 0; i < 257; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
    const std::string wide = std::string(kHead) +
                             "<fielddefs count=\"1\">\r\n<fielddef name=\"F\"" + attributes +
                             "/>\r\n</fielddefs>\r\n</metadata>\r\n</datapacket>\r\n";
    l = Load(wide);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.error, "Too many attributes in one element");
}

TEST(XmlDatasetReader, ElementsCutShortNeverReadOutsideTheText) {
    auto t = FixtureTable();
    const std::string text = Save(*t);
    // Every prefix of the file loads or fails with a check's text; the sanitizers watch reads.
    for (std::size_t n = 0; n < text.size(); n += 7) {
        Loaded l = Load(std::string_view(text).substr(0, n));
        // Success is allowed here, since a packet without its closing tag loads as an empty table.
        // What is ruled out is a failure that gives no reason.
        if (!l.ok) {
            EXPECT_FALSE(l.error.empty());
        }
    }
    for (const char* odd : {"<datapacket", "<datapacket version=\"", "<datapacket a=\"1\" b=",
                            "<datapacket></datapacket>", "<field name=\"", "\"\"\"=== <"}) {
        // Either result is accepted for these fragments; the call has to return without an
        // exception or a bad read.
        Loaded l = Load(odd);
        (void)l;
    }
}

TEST(XmlDatasetSearch, FindsWithinTheBoundsWithoutRegardToCase) {
    TSeekInXMLFile seek;
    // 21 characters: the first tag starts at 9 and the second at 16, which ends the text at 21.
    seek.SetText("abcABCabc<Row>xx<row>");
    EXPECT_EQ(seek.FindFirst("abc", 0, 21), 0);
    // FindNext keeps the text and limits of the last FindFirst and goes on behind the match found,
    // hence 0, 3, 6 and then -1.
    EXPECT_EQ(seek.FindNext(), 3);
    EXPECT_EQ(seek.FindNext(), 6);
    EXPECT_EQ(seek.FindNext(), -1);
    // A limit beyond the end of the text is accepted and works like the end itself.
    EXPECT_EQ(seek.FindFirst("<row>", 0, 100), 9);
    EXPECT_EQ(seek.FindNext(), 16);
    // The limit is exclusive: the match must end before it.
    EXPECT_EQ(seek.FindFirst("<row>", 10, 20), -1);
    EXPECT_EQ(seek.FindFirst("<row>", 10, 21), 16);
    // A negative start counts as 0. The c at position 2 ends at 3, exactly at the limit, and is
    // still found.
    EXPECT_EQ(seek.FindFirst("c", -5, 3), 2);
    EXPECT_EQ(seek.FindFirst("abcabcabcabc", 0, 21), -1);
    seek.CaseSensitive = true;
    EXPECT_EQ(seek.FindFirst("ABC", 0, 21), 3);
    EXPECT_EQ(seek.FindFirst("<row>", 0, 21), 16);
    // Both positions are included here, 9 to 13 being five characters, unlike the exclusive limit
    // of FindFirst.
    EXPECT_EQ(seek.CopyToString(9, 13), "<Row>");

    auto error = [&](std::string_view what, std::int64_t start, std::int64_t limit) {
        try {
            seek.FindFirst(what, start, limit);
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string("none");
    };
    EXPECT_EQ(error("", 0, 5), "Nothing to search For...");
    // A start equal to the limit is already refused, because the range would be empty. The next
    // call has its start before its limit, but 30 lies beyond the 21 characters and gets the same
    // error.
    EXPECT_EQ(error("a", 5, 5), "Begin position can not exceed End position");
    EXPECT_EQ(error("a", 30, 40), "Begin position can not exceed End position");
    // After Clear even a valid range fails, now with the error for missing text.
    seek.Clear();
    EXPECT_EQ(error("a", 0, 5), "Nothing to search in...");
}

TEST(XmlDatasetSearch, AccentedLettersFoldToLowerCase) {
    TSeekInXMLFile seek;
    // The letters are the single bytes C0 and E0. Folding only A to Z would miss the first word
    // and find just the second, at 6.
    seek.SetText("CITT\xC0 citt\xE0");
    EXPECT_EQ(seek.FindFirst("citt\xE0", 0, 11), 0);
    EXPECT_EQ(seek.FindNext(), 6);
}

TEST(XmlDatasetSearch, FileLoadErrorsNameTheFile) {
    TempDir dir;
    TSeekInXMLFile seek;
    auto error = [&](const std::string& path) {
        try {
            seek.LoadFromFile(path);
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string("none");
    };
    EXPECT_EQ(error(""), "No FileName Given...");
    // The message joins the path and the text with a lone carriage return, which belongs to the
    // expected string.
    EXPECT_EQ(error(dir.File("x.dst")), dir.File("x.dst") + "\rDoes NOT Exist...");
    {
        QFile f(Q(dir.File("y.dst")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<row>");
    }
    EXPECT_EQ(error(dir.File("y.dst")), "none");
    // The pattern is in capitals and the file is not, so the default of ignoring case also holds
    // for text loaded from a file.
    EXPECT_EQ(seek.FindFirst("ROW", 0, 5), 1);
    EXPECT_EQ(seek.FileName(), dir.File("y.dst"));
    seek.Clear();
    EXPECT_EQ(seek.Size(), 0);
}

TEST(XmlDatasetBase64, LinesOf76AndDecodingSkipsWhatIsNotBase64) {
    EXPECT_EQ(EncodeBase64Lines(""), "");
    EXPECT_EQ(EncodeBase64Lines("a"), "YQ==");
    EXPECT_EQ(EncodeBase64Lines("ab"), "YWI=");
    EXPECT_EQ(EncodeBase64Lines(std::string(57, 'x')), Repeat("eHh4", 19));
    // A break stands between two full lines and none follows the last, even when it is full.
    EXPECT_EQ(EncodeBase64Lines(std::string(114, 'x')),
              Repeat("eHh4", 19) + "\r\n" + Repeat("eHh4", 19));
    // With the line break and the space skipped, "YWJjZA==" remains. The break falls inside a
    // group of four, so the skipping must work on single characters and not on whole lines.
    EXPECT_EQ(DecodeBase64("YW\r\nJj ZA=="), "abcd");
    // All 256 byte values, the zero byte among them, take five lines, so this also checks that
    // decoding joins the lines without adding or losing a byte.
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(DecodeBase64(EncodeBase64Lines(all)), all);
}
