// The formats on real in-memory tables where a type, a limit or the table's state went wrong:
// field types that must survive a round trip, the cursor around a save, many row versions,
// and definitions that replace the table's own.
#include <gtest/gtest.h>

#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/CsvFormat.h"
#include "tests/datastore/engine/TableTestKit.h"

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
