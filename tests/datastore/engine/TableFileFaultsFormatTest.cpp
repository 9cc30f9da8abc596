// The formats on real in-memory tables where a type, a limit or the table's state went wrong:
// field types that must survive a round trip, the cursor around a save, many row versions,
// and definitions that replace the table's own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/CsvFormat.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/datastore/engine/TableTestKit.h"
#include "tests/testkit/TempDir.h"

namespace {

std::string SavedBytes(TvekCustomMemTable& t, TvekCustomStreamFormat& format) {
    TMemoryStream stream;
    t.SaveToStreamViaFormat(stream, &format);
    return stream.Bytes();
}

void LoadBytes(TvekCustomMemTable& t, const std::string& bytes, TvekCustomStreamFormat& format) {
    TMemoryStream stream(bytes);
    t.LoadFromStreamViaFormat(stream, &format);
}

std::string LoadFailure(TvekCustomMemTable& t, const std::string& bytes,
                        TvekCustomStreamFormat& format) {
    try {
        LoadBytes(t, bytes, format);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

struct FormatCase {
    const char* name;
    bool csv;
};

std::unique_ptr<TvekCustomStreamFormat> MakeFormat(const FormatCase& c) {
    if (c.csv) return std::make_unique<TvekCSVStreamFormat>();
    return std::make_unique<TvekBinaryStreamFormat>();
}

class BothFormats : public ::testing::TestWithParam<FormatCase> {};

const auto kBothFormats = ::testing::Values(FormatCase{"Binary", false}, FormatCase{"Csv", true});
const auto kFormatName = [](const auto& info) { return std::string(info.param.name); };

}  // namespace

// A BCD amount is the currency's scaled value: it reads and writes as a float, sorts, and a
// table holding one saves and loads again.
TEST_P(BothFormats, BcdAmountsRoundTripAndSort) {
    auto t = MakeTable({{"Id", ftInteger}, {"Importo", ftBCD}}, false);
    t->IndexDefs().Add("IdxImporto", "Importo", 0);
    t->Open();
    AddRow(*t, {1, 12.3456});
    AddRow(*t, {2, -0.5});
    AddRow(*t, {3, 1234567.0001});
    AddRow(*t, {4, Variant::Null()});
    t->First();
    EXPECT_EQ(t->FieldByName("Importo")->AsFloat(), 12.3456);
    // Amounts keep four decimals, rounded to the nearest.
    t->Edit();
    t->FieldByName("Importo")->SetAsFloat(12.34564);
    t->Post();
    EXPECT_EQ(t->FieldByName("Importo")->AsFloat(), 12.3456);
    t->SetIndexName("IdxImporto");
    EXPECT_EQ(Column(*t, "Id"), (std::vector<std::string>{"4", "2", "1", "3"}));

    auto format = MakeFormat(GetParam());
    const std::string bytes = SavedBytes(*t, *format);
    auto back = std::make_unique<TvekMemTable>();
    LoadBytes(*back, bytes, *format);
    ASSERT_EQ(back->FieldByName("Importo")->DataType(), ftBCD);
    back->SetIndexName("IdxImporto");
    std::vector<double> amounts;
    for (back->First(); !back->Eof(); back->Next())
        amounts.push_back(back->FieldByName("Importo")->AsFloat());
    EXPECT_EQ(amounts, (std::vector<double>{0, -0.5, 12.3456, 1234567.0001}));
    back->First();
    EXPECT_EQ(back->FieldByName("Importo")->IsNull(), true);
}

TEST_P(BothFormats, AFormattedMemoKeepsItsType) {
    auto t = MakeTable({{"Id", ftInteger}, {"Testo", ftFmtMemo}});
    AddRow(*t, {1, "{\\rtf1 testo}"});
    EXPECT_EQ(t->FieldByName("Testo")->DataType(), ftFmtMemo);
    auto format = MakeFormat(GetParam());
    const std::string bytes = SavedBytes(*t, *format);
    EXPECT_NE(bytes.find("FmtMemo"), std::string::npos);
    auto back = std::make_unique<TvekMemTable>();
    LoadBytes(*back, bytes, *format);
    EXPECT_EQ(back->FieldByName("Testo")->DataType(), ftFmtMemo);
    EXPECT_EQ(back->FieldByName("Testo")->AsString(), "{\\rtf1 testo}");
}

// Saving writes every row with the filter switched off for the while; the cursor stays on the
// row it was on, as it does for a range or a master link.
TEST_P(BothFormats, SavingAFilteredTableKeepsTheCursor) {
    auto t = MakeTable({{"N", ftInteger}});
    for (int i = 1; i <= 6; ++i) AddRow(*t, {i});
    t->OnFilterRecord = [](TDataSet& d, bool& accept) {
        accept = d.FieldByName("N")->AsInteger() % 2 == 0;
    };
    t->SetFiltered(true);
    t->First();
    t->Next();
    ASSERT_EQ(t->FieldByName("N")->AsInteger(), 4);
    auto format = MakeFormat(GetParam());
    const std::string bytes = SavedBytes(*t, *format);
    EXPECT_EQ(t->FieldByName("N")->AsInteger(), 4);
    EXPECT_EQ(t->Filtered(), true);
    EXPECT_EQ(t->RecordCount(), 3);
    auto back = std::make_unique<TvekMemTable>();
    LoadBytes(*back, bytes, *format);
    EXPECT_EQ(back->RecordCount(), 6);
}

// A file's definitions replace the table's before the table opens on the file's fields, so
// index definitions naming fields the file lacks do not stop the load.
TEST_P(BothFormats, AFileLoadsIntoATableWhoseIndexesNameOtherFields) {
    auto source = MakeTable({{"Codice", ftString, 10}}, false);
    source->IndexDefs().Add("IdxCodice", "Codice", 0);
    source->Open();
    AddRow(*source, {"b"});
    AddRow(*source, {"a"});
    auto format = MakeFormat(GetParam());
    const std::string bytes = SavedBytes(*source, *format);

    auto target = MakeTable({{"Vecchio", ftInteger}}, false);
    target->IndexDefs().Add("IdxVecchio", "Vecchio", 0);
    target->Open();
    EXPECT_EQ(LoadFailure(*target, bytes, *format), "");
    EXPECT_EQ(target->IndexDefs().Count(), 1);
    EXPECT_EQ(target->IndexDefs()[0].Name, "IdxCodice");
    target->SetIndexName("IdxCodice");
    EXPECT_EQ(Column(*target, "Codice"), (std::vector<std::string>{"a", "b"}));
}

// The row events of a save and a load see each row's own values, field by field (they used to
// see the cursor's row, or nothing, so a refusing handler decided on the wrong row).
TEST_P(BothFormats, SaveAndLoadFieldEventsSeeEveryFieldOfEveryRow) {
    auto t = MakeTable({{"N", ftInteger}, {"Nome", ftString, 8}});
    AddRow(*t, {1, "a"});
    AddRow(*t, {2, "b"});
    AddRow(*t, {3, "c"});
    std::vector<std::string> seen;
    auto record = [&seen](const char* what) {
        return [&seen, what](TDataSet&, int index, TField* field) {
            seen.push_back(std::string(what) + std::to_string(index) + field->FieldName() + "=" +
                           field->AsString());
        };
    };
    t->OnSaveField = record("s");
    // A refused row is not written.
    t->OnSaveRecord = [](TDataSet& d, bool& accept) {
        accept = d.FieldByName("N")->AsInteger() != 2;
    };
    auto format = MakeFormat(GetParam());
    const std::string bytes = SavedBytes(*t, *format);
    // The text format writes its values without the field event.
    if (GetParam().csv)
        EXPECT_EQ(seen, (std::vector<std::string>{}));
    else
        EXPECT_EQ(seen, (std::vector<std::string>{"s0N=1", "s1Nome=a", "s0N=3", "s1Nome=c"}));

    seen.clear();
    auto back = MakeTable({{"N", ftInteger}, {"Nome", ftString, 8}});
    back->OnLoadField = record("l");
    back->OnLoadRecord = [](TDataSet& d, bool& accept) {
        accept = d.FieldByName("N")->AsInteger() != 3;
    };
    LoadBytes(*back, bytes, *format);
    EXPECT_EQ(seen, (std::vector<std::string>{"l0N=1", "l1Nome=a", "l0N=3", "l1Nome=c"}));
    EXPECT_EQ(Column(*back, "Nome"), (std::vector<std::string>{"a"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, BothFormats, kBothFormats, kFormatName);

// Without index definitions of its own a file keeps the table's, except those naming fields
// the file's structure lacks.
TEST(TableFileFaults, ATableKeepsOnlyTheIndexesItsNewFieldsCanServe) {
    auto source = MakeTable({{"Codice", ftString, 10}, {"N", ftInteger}});
    AddRow(*source, {"x", 1});
    TvekBinaryStreamFormat format;
    format.sfIndexDef = {};
    const std::string bytes = SavedBytes(*source, format);
    auto target = MakeTable({{"Codice", ftString, 10}, {"Vecchio", ftInteger}}, false);
    target->IndexDefs().Add("IdxCodice", "Codice", 0);
    target->IndexDefs().Add("IdxVecchio", "Vecchio", 0);
    target->Open();
    TvekBinaryStreamFormat reader;
    EXPECT_EQ(LoadFailure(*target, bytes, reader), "");
    ASSERT_EQ(target->IndexDefs().Count(), 1);
    EXPECT_EQ(target->IndexDefs()[0].Name, "IdxCodice");
    EXPECT_EQ(target->RecordCount(), 1);
}

// Thousands of versions of one row load with every version in its place (each used to walk
// the chain from the row).
TEST(TableFileFaults, ManyVersionsOfOneRowLoadInOrder) {
    auto t = MakeTable({{"N", ftInteger}});
    t->SetVersioningMode(TvekVersioningMode::mtvmAllSinceCheckPoint);
    t->SetEnableVersioning(true);
    AddRow(*t, {0});
    t->First();
    const int edits = 3000;
    for (int i = 1; i <= edits; ++i) {
        t->Edit();
        t->FieldByName("N")->SetAsInteger(i);
        t->Post();
    }
    ASSERT_EQ(t->GetVersionCount(), edits + 1);
    TvekBinaryStreamFormat format;
    format.sfDeltas = {sfSaveDeltas};
    const std::string bytes = SavedBytes(*t, format);
    auto back = std::make_unique<TvekMemTable>();
    LoadBytes(*back, bytes, format);
    back->First();
    ASSERT_EQ(back->GetVersionCount(), edits + 1);
    EXPECT_EQ(back->FieldByName("N")->AsInteger(), edits);
    EXPECT_EQ(back->GetVersionFieldData(back->FieldByName("N"), 1).ToInt(), edits - 1);
    EXPECT_EQ(back->GetVersionFieldData(back->FieldByName("N"), edits).ToInt(), 0);
}

// A save killed halfway leaves "<name>.~<random>" beside the table: the next save or load of
// that table removes it.
TEST(TableFileFaults, LeftoversOfAKilledSaveGoAtTheNextSaveOrLoad) {
    TempDir dir;
    const std::string file = dir.File("Articoli.DAT");
    auto t = MakeTable({{"N", ftInteger}});
    AddRow(*t, {1});
    TvekBinaryStreamFormat format;
    for (bool load : {false, true}) {
        if (load) t->SaveToFileViaFormat(file, &format);
        const std::string leftover = file + ".~00000000DEADBEEF";
        WriteFileAtomically(leftover, "half a table");
        std::filesystem::last_write_time(
            leftover, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        if (load)
            t->LoadFromFileViaFormat(file, &format);
        else
            t->SaveToFileViaFormat(file, &format);
        EXPECT_EQ(FileExists(leftover), false) << (load ? "load" : "save");
        EXPECT_EQ(FileExists(file), true);
    }
}

// --- what a file may ask for

namespace {
// A CSV table text with definitions: `fields` string fields of `size`, the index lines given,
// then `rows` rows of empty values.
std::string CsvText(int fields, int size, const std::vector<std::string>& indexLines, int rows) {
    std::string text = "\"@@FILE VERSION@@\",\"251\"\r\n\"@@TABLEDEF START@@\"\r\n";
    for (int i = 0; i < fields; ++i)
        text += "\"F" + std::to_string(i) + "=String," + std::to_string(size) + ",\"\"F" +
                std::to_string(i) + "\"\",\"\"\"\",10,Data\"\r\n";
    text += "\"@@INDEXDEF START@@\"\r\n";
    for (const std::string& line : indexLines) text += line + "\r\n";
    text += "\"@@INDEXDEF END@@\"\r\n\"@@TABLEDEF END@@\"\r\n";
    for (int i = 0; i < fields; ++i) text += (i ? ",\"F" : "\"F") + std::to_string(i) + "\"";
    text += "\r\n";
    for (int r = 0; r < rows; ++r)
        text += std::string(static_cast<std::size_t>(fields - 1), ',') + "\r\n";
    return text;
}

std::string IndexLine(const std::string& name, const std::string& fields) {
    return "\"" + name + "=\"\"" + fields + "\"\"," + name + "\"";
}
}  // namespace

struct LimitCase {
    const char* name;
    std::string text;
    const char* message;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class CsvLimits : public ::testing::TestWithParam<LimitCase> {};

// Inputs found by fuzzing: each asked for gigabytes or minutes before it met a limit.
TEST_P(CsvLimits, RaiseTheirMessageAndLeaveTheTableUsable) {
    auto t = MakeTable({{"N", ftInteger}});
    TvekCSVStreamFormat format;
    EXPECT_EQ(LoadFailure(*t, GetParam().text, format), GetParam().message);
    EXPECT_EQ(t->TableState(), TvekState::mtstBrowse);
    // A sound file loads into the same table afterwards.
    EXPECT_EQ(LoadFailure(*t, CsvText(2, 10, {IndexLine("Idx", "F1")}, 3), format), "");
    EXPECT_EQ(t->RecordCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Found, CsvLimits,
    ::testing::Values(
        // 256 fields of 65535 bytes and 250 rows: about 4 GB for a text of a few kilobytes.
        LimitCase{"HugeRowsFromASmallText", CsvText(256, 65535, {}, 250),
                  "The table's rows need more memory than the size of its file allows"},
        LimitCase{"ThousandsOfIndexDefinitions",
                  CsvText(
                      1, 10,
                      [] {
                          std::vector<std::string> lines;
                          for (int i = 0; i < 2000; ++i)
                              lines.push_back(IndexLine("Idx" + std::to_string(i), "F0"));
                          return lines;
                      }(),
                      10),
                  "Too many index definitions"},
        LimitCase{"AFieldRepeatedInOneIndex",
                  CsvText(1, 10,
                          {IndexLine("Idx",
                                     [] {
                                         std::string list = "F0";
                                         for (int i = 0; i < 200000; ++i) list += ";F0";
                                         return list;
                                     }())},
                          10),
                  "Index Idx names too many fields"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableFileFaults, ThousandsOfDefinitionsOfOneIndexNameKeepTheFirst) {
    std::vector<std::string> lines;
    lines.push_back(IndexLine("Idx", "F0"));
    for (int i = 0; i < 3000; ++i) lines.push_back(IndexLine("IDX", "F0;F1"));
    auto t = MakeTable({{"N", ftInteger}});
    TvekCSVStreamFormat format;
    EXPECT_EQ(LoadFailure(*t, CsvText(2, 10, lines, 5), format), "");
    ASSERT_EQ(t->IndexDefs().Count(), 1);
    EXPECT_EQ(t->IndexDefs()[0].Fields, "F0");
    EXPECT_EQ(t->RecordCount(), 5);
}

// A binary file of a few kilobytes may not make the reader fill the store up to its ceiling:
// rows of empty wide fields are a byte a field on file.
TEST(TableFileFaults, ABinaryFileMayAskOnlyForMemoryInProportionToItsSize) {
    auto wide = MakeTable({{"A", ftString, 65535},
                           {"B", ftString, 65535},
                           {"C", ftString, 65535},
                           {"D", ftString, 65535}});
    for (int i = 0; i < 200; ++i) {
        wide->Append();
        wide->Post();
    }
    TvekBinaryStreamFormat format;
    const std::string bytes = SavedBytes(*wide, format);
    ASSERT_LT(bytes.size(), 4096u);
    auto t = std::make_unique<TvekMemTable>();
    EXPECT_EQ(LoadFailure(*t, bytes, format),
              "The table's rows need more memory than the size of its file allows");
    // The same rows with something in them load.
    for (wide->First(); !wide->Eof(); wide->Next()) {
        wide->Edit();
        wide->FieldByName("A")->SetAsString(std::string(400, 'x'));
        wide->Post();
    }
    const std::string full = SavedBytes(*wide, format);
    EXPECT_EQ(LoadFailure(*t, full, format), "");
    EXPECT_EQ(t->RecordCount(), 200);
}

// Every name the engine takes, "=" and quotes included, reads back from the text format.
TEST(TableFileFaults, CsvNamesWithEqualSignsAndQuotesRoundTrip) {
    struct NameCase {
        std::string name;
        // The bare form splits its header at commas and quotes: only plain names go there.
        bool bareToo;
    };
    for (const NameCase& c :
         {NameCase{"A=B", true}, NameCase{"=x", true}, NameCase{"\"q\"=1", false},
          NameCase{"a,b=c", false}, NameCase{"plain", true}}) {
        const std::string& name = c.name;
        auto t = MakeTable({{"N", ftInteger}}, false);
        t->FieldDefs().Clear();
        t->FieldDefs().Add(name, ftInteger);
        t->FieldDefs().Add("Altro", ftString, 5);
        t->IndexDefs().Add("Idx" + name, name, ixDescending);
        t->CreateTable();
        t->Open();
        AddRow(*t, {1, "a"});
        AddRow(*t, {2, "b"});
        for (bool quoted : {true, false}) {
            if (!quoted && !c.bareToo) continue;
            TvekCSVStreamFormat format;
            if (!quoted) format.CSVQuote = '\0';
            const std::string text = SavedBytes(*t, format);
            auto back = std::make_unique<TvekMemTable>();
            ASSERT_EQ(LoadFailure(*back, text, format), "") << name << "\n" << text;
            ASSERT_EQ(back->FieldCount(), 2) << name;
            EXPECT_EQ(back->Fields()[0]->FieldName(), name);
            ASSERT_EQ(back->IndexDefs().Count(), 1) << name;
            EXPECT_EQ(back->IndexDefs()[0].Name, "Idx" + name);
            EXPECT_EQ(back->IndexDefs()[0].Fields, name);
            EXPECT_EQ(back->IndexDefs()[0].Options, ixDescending);
            back->SetIndexName("Idx" + name);
            EXPECT_EQ(Column(*back, "Altro"), (std::vector<std::string>{"b", "a"})) << name;
        }
    }
}
