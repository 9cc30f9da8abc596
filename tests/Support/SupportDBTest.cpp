#include "Support/SupportDB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Support/Aspetto.h"
#include "Support/Cartelle.h"
#include "platform/base/Codec.h"

#include <QMenu>
#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/DateTime.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

struct FieldSpec {
    const char* name;
    TFieldType type;
    int size = 0;
};

// An open table of the given fields, optionally with a unique index on `uniqueKey`.
std::unique_ptr<TvekMemTable> MakeTable(std::initializer_list<FieldSpec> fields,
                                        const char* uniqueKey = nullptr) {
    auto t = std::make_unique<TvekMemTable>();
    for (const FieldSpec& f : fields) t->FieldDefs().Add(f.name, f.type, f.size);
    if (uniqueKey != nullptr) t->IndexDefs().Add("ByKey", uniqueKey, ixUnique);
    t->CreateTable();
    t->Open();
    return t;
}

// Appends one record; values given as texts in field order ("" leaves the field null).
void AddRow(TDataSet& t, std::initializer_list<const char*> values) {
    t.Append();
    int i = 0;
    for (const char* v : values) {
        if (*v != '\0') t.Fields()[i]->SetAsString(v);
        ++i;
    }
    t.Post();
}

std::vector<std::string> Column(TDataSet& t, const char* field) {
    std::vector<std::string> out;
    t.First();
    while (!t.Eof()) {
        out.push_back(t.FieldByName(field)->AsString());
        t.Next();
    }
    return out;
}

class SupportDB : public ::testing::Test {};

TEST_F(SupportDB, LocateIsExactUnlessAskedToBeLike) {
    auto t = MakeTable({{"Cognome", ftString, 30}, {"Citta", ftString, 20}});
    AddRow(*t, {"Bianchi", "Roma"});
    AddRow(*t, {"Rossi", "Milano"});
    AddRow(*t, {"Rossi", "Torino"});
    EXPECT_FALSE(LocateField(*t, "Cognome", "rossi"));
    EXPECT_TRUE(LocateField(*t, "Cognome", "Rossi"));
    EXPECT_TRUE(LocateFieldLike(*t, "Cognome", "ros"));
    EXPECT_EQ(t->FieldByName("Citta")->AsString(), "Milano");
    EXPECT_TRUE(LocateFields(*t, "Cognome;Citta", {Variant("Rossi"), Variant("Torino")}, 2));
    EXPECT_EQ(t->RecNo(), 3);
}

TEST_F(SupportDB, FieldProbes) {
    auto t = MakeTable({{"Testo", ftString, 10},
                        {"Piccolo", ftSmallint},
                        {"Intero", ftInteger},
                        {"Parola", ftWord},
                        {"Numero", ftFloat}});
    AddRow(*t, {"abc", "7", "42", "3", "1,5"});
    EXPECT_EQ(FieldAsInteger(*t, "Testo"), -1);
    EXPECT_EQ(FieldAsInteger(*t, "Manca"), -1);
    EXPECT_EQ(FieldAsInteger(*t, "Intero"), 42);
    EXPECT_EQ(FieldText(*t, "Manca"), "");
    EXPECT_EQ(FieldText(*t, "numero"), "1,5");
    EXPECT_TRUE(IsIntegerField(*t, "Piccolo"));
    EXPECT_TRUE(IsIntegerField(*t, "Intero"));
    EXPECT_FALSE(IsIntegerField(*t, "Parola"));
    EXPECT_FALSE(IsIntegerField(*t, "Testo"));
    EXPECT_FALSE(IsIntegerField(*t, "Manca"));
    EXPECT_EQ(FieldDataType(*t, "Numero"), ftFloat);
    EXPECT_EQ(FieldNames(*t)->CommaText(), "Testo,Piccolo,Intero,Parola,Numero");
    EXPECT_TRUE(AreDateTimeTypes(ftDate, ftDateTime));
    EXPECT_FALSE(AreDateTimeTypes(ftDate, ftString));
}

struct BlankCase {
    const char* label;
    const char* text;
    const char* flag;
    const char* number;
    const char* amount;
    bool blank;
};

class RecordBlank : public ::testing::TestWithParam<BlankCase> {};

TEST_P(RecordBlank, Decides) {
    const BlankCase& c = GetParam();
    auto t = MakeTable({{"Testo", ftString, 10},
                        {"Flag", ftBoolean},
                        {"Numero", ftFloat},
                        {"Importo", ftCurrency}});
    AddRow(*t, {c.text, c.flag, c.number, c.amount});
    EXPECT_EQ(IsRecordBlank(*t), c.blank);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordBlank,
                         ::testing::Values(BlankCase{"AllNull", "", "", "", "", true},
                                           BlankCase{"TrueFlagAndZero", "", "True", "0", "", true},
                                           BlankCase{"BlanksOnly", "   ", "", "", "", true},
                                           BlankCase{"SomeText", "x", "", "", "", false},
                                           BlankCase{"NonZeroNumber", "", "", "2", "", false},
                                           BlankCase{"CurrencyZeroIsNotBlank", "", "", "", "0",
                                                     false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SupportDB, CopyByNameKeepsTypedValuesAndTimes) {
    auto source = MakeTable({{"Prezzo", ftFloat},
                             {"Data", ftDate},
                             {"Ora", ftDateTime},
                             {"Codice", ftString, 10},
                             {"Solo", ftString, 5}});
    auto target = MakeTable({{"Codice", ftInteger},
                             {"Prezzo", ftFloat},
                             {"Data", ftDateTime},
                             {"Ora", ftDateTime},
                             {"Altro", ftString, 5}});
    source->Append();
    source->FieldByName("Prezzo")->SetAsFloat(1.0 / 3.0);
    source->FieldByName("Data")->SetAsDateTime(EncodeDate(2024, 2, 29));
    source->FieldByName("Ora")->SetAsDateTime(EncodeDate(2024, 2, 29) +
                                              EncodeTime(13, 45, 30, 250));
    source->FieldByName("Codice")->SetAsString("12");
    source->Post();

    target->Append();
    target->FieldByName("Altro")->SetAsString("resta");
    EXPECT_TRUE(CopyFieldsByName(*source, *target));
    target->Post();
    EXPECT_EQ(target->FieldByName("Prezzo")->AsFloat(), 1.0 / 3.0);
    EXPECT_EQ(target->FieldByName("Data")->AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_NEAR(target->FieldByName("Ora")->AsDateTime(),
                EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250), 1e-9);
    EXPECT_EQ(target->FieldByName("Codice")->AsInteger(), 12);
    EXPECT_EQ(target->FieldByName("Altro")->AsString(), "resta");
}

TEST_F(SupportDB, CopyByNameFromNullEmptiesUnlessSkippingNulls) {
    auto source = MakeTable({{"Data", ftDate}, {"Nome", ftString, 10}});
    auto target = MakeTable({{"Data", ftDateTime}, {"Nome", ftString, 10}});
    AddRow(*source, {"", ""});
    AddRow(*target, {"01/02/2023", "Anna"});

    target->Edit();
    CopyFieldsByNameSkipNulls(*source, *target);
    target->Post();
    EXPECT_EQ(target->FieldByName("Nome")->AsString(), "Anna");
    EXPECT_FALSE(target->FieldByName("Data")->IsNull());

    target->Edit();
    CopyFieldsByName(*source, *target);
    target->Post();
    EXPECT_TRUE(target->FieldByName("Data")->IsNull());
    EXPECT_EQ(target->FieldByName("Nome")->AsString(), "");
}

TEST_F(SupportDB, TextThatIsNoNumberRaisesIntoAnIntegerField) {
    auto source = MakeTable({{"Codice", ftString, 10}});
    auto target = MakeTable({{"Codice", ftInteger}});
    AddRow(*source, {"A12"});
    target->Append();
    EXPECT_THROW(CopyFieldsByName(*source, *target), Exception);
    target->Cancel();
}

TEST_F(SupportDB, CopyByPositionStopsAtTheFirstDifferentName) {
    auto source = MakeTable({{"A", ftString, 5}, {"B", ftString, 5}, {"C", ftString, 5}});
    auto same = MakeTable({{"A", ftString, 5}, {"B", ftString, 5}, {"C", ftString, 5}});
    auto other = MakeTable({{"A", ftString, 5}, {"b", ftString, 5}, {"C", ftString, 5}});
    AddRow(*source, {"1", "2", "3"});
    EXPECT_TRUE(AppendSameLayoutRecord(*source, *same));
    EXPECT_EQ(same->FieldByName("C")->AsString(), "3");
    EXPECT_FALSE(AppendSameLayoutRecord(*source, *other));
    EXPECT_EQ(other->RecordCount(), 0);
    other->Append();
    EXPECT_FALSE(CopyFieldsByPosition(*source, *other));
    EXPECT_EQ(other->FieldByName("A")->AsString(), "1");
    other->Cancel();
}

TEST_F(SupportDB, CopyRecordByFieldNameGivesFalseOnFailure) {
    auto source = MakeTable({{"Codice", ftString, 10}});
    auto target = MakeTable({{"Codice", ftInteger}});
    AddRow(*source, {"12"});
    EXPECT_TRUE(CopyRecordByFieldName(*source, *target));
    source->Edit();
    source->FieldByName("Codice")->SetAsString("dodici");
    source->Post();
    EXPECT_FALSE(CopyRecordByFieldName(*source, *target));
    target->Cancel();
    EXPECT_EQ(target->RecordCount(), 1);
}

TEST_F(SupportDB, CopyTablesByName) {
    auto source = MakeTable({{"Nome", ftString, 10}, {"Eta", ftInteger}});
    auto target = MakeTable({{"Eta", ftInteger}, {"Nome", ftString, 20}, {"Nuovo", ftBoolean}});
    AddRow(*source, {"Anna", "30"});
    AddRow(*source, {"Bruno", "41"});
    source->First();
    source->Next();
    EXPECT_EQ(CopyTable(*source, *target, true), 2);
    EXPECT_EQ(source->RecNo(), 2);
    EXPECT_EQ(CopyTable(*source, *target, false), 2);
    EXPECT_EQ(target->RecordCount(), 4);
    EXPECT_TRUE(CopyTableByFieldName(*source, *target));
    EXPECT_EQ(Column(*target, "Nome"), (std::vector<std::string>{"Anna", "Bruno"}));

    auto empty = MakeTable({{"Nome", ftString, 10}});
    EXPECT_TRUE(CopyTableByFieldName(*empty, *target));
    EXPECT_EQ(target->RecordCount(), 1);
    EXPECT_TRUE(IsRecordBlank(*target));
}

TEST_F(SupportDB, ScratchTablesAndOldFields) {
    auto t = MakeTable({{"Codice", ftString, 10}, {"Prezzo", ftFloat}, {"Note", ftMemo}});
    TStringList leave;
    leave.Add("prezzo");
    auto like = CreateTableLikeExcept(*t, &leave);
    EXPECT_FALSE(like->Active());
    EXPECT_EQ(FieldNames(*like)->CommaText(), "Codice,Note");
    EXPECT_EQ(FieldNames(*CreateTableLike(*t))->CommaText(), "Codice,Prezzo,Note");

    TvekMemTable fresh;
    fresh.FieldDefs().Add("Note", ftMemo);
    EXPECT_EQ(IntegraCampiVecchi(*t, fresh), 2);
    EXPECT_EQ(FieldNames(fresh)->CommaText(), "Note,Codice,Prezzo");
    EXPECT_EQ(fresh.FieldDefs().Find("Codice")->Size, 10);
}

TEST_F(SupportDB, MenuOfFieldValuesReplacesTheOldItems) {
    auto t = MakeTable({{"Nome", ftString, 10}});
    AddRow(*t, {"Uno"});
    AddRow(*t, {"Due"});
    TMenuItem parent;
    AddMenuItem(&parent, parent.SubItems(), "Vecchio", "vecchio", nullptr, 0);
    std::vector<std::string> clicked;
    FillMenuWithFieldValues(&parent, *t, "Nome", 7,
                            [&clicked](TMenuItem* item) { clicked.push_back(S(item->text())); });
    const QList<QAction*> items = parent.SubItems()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(S(items[0]->text()), "Uno");
    EXPECT_EQ(static_cast<TMenuItem*>(items[1])->Tag(), 7);
    items[1]->trigger();
    EXPECT_EQ(clicked, (std::vector<std::string>{"Due"}));
}

// Table files written and read through the binary format of the table files.
class TableFiles : public ::testing::Test {
protected:
    TempDir dir_;
    TvekBinaryStreamFormat format_;

    std::string WriteFile(const std::string& name, std::initializer_list<FieldSpec> fields,
                          std::initializer_list<std::initializer_list<const char*>> rows,
                          const char* uniqueKey = nullptr) {
        auto t = MakeTable(fields, uniqueKey);
        for (const auto& r : rows) AddRow(*t, r);
        const std::string path = dir_.File(name);
        t->SaveToFileViaFormat(path, &format_);
        return path;
    }
    std::unique_ptr<TvekMemTable> ReadFile(const std::string& path) {
        auto t = std::make_unique<TvekMemTable>();
        t->LoadFromFileViaFormat(path, &format_);
        return t;
    }
};

// --- Upgrading stored table files ------------------------------------------------------

TEST_F(TableFiles, UnchangedLayoutLeavesTheFileByteForByte) {
    const std::string path =
        WriteFile("Clienti.DAT", {{"Codice", ftString, 10}, {"Saldo", ftFloat}},
                  {{"C1", "10,5"}, {"C2", "-3"}});
    const std::string before = ReadFileBytes(path);
    auto design = MakeTable({{"Codice", ftString, 10}, {"Saldo", ftFloat}});
    EXPECT_FALSE(UpgradeTableFile(*design, path, format_));
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(TableFiles, MissingFileIsNoUpgrade) {
    auto design = MakeTable({{"Codice", ftString, 10}});
    EXPECT_FALSE(UpgradeTableFile(*design, dir_.File("Nessuno.DAT"), format_));
    EXPECT_FALSE(FileExists(dir_.File("Nessuno.DAT")));
}

TEST_F(TableFiles, UpgradeKeepsOldFieldsGrowsSizesAndKeepsDoubles) {
    const std::string path = WriteFile(
        "Articoli.DAT", {{"Codice", ftString, 30}, {"Vecchio", ftString, 8}, {"Prezzo", ftFloat}},
        {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "v1", ""}, {"K2", "v2", ""}});
    {
        // A double that no text form of two decimals would carry.
        auto t = ReadFile(path);
        t->First();
        t->Edit();
        t->FieldByName("Prezzo")->SetAsFloat(0.1 + 0.2);
        t->Post();
        t->SaveToFileViaFormat(path, &format_);
    }
    auto design = MakeTable({{"Codice", ftString, 50}, {"Prezzo", ftFloat}, {"Nuovo", ftInteger}});
    EXPECT_TRUE(UpgradeTableFile(*design, path, format_));

    auto back = ReadFile(path);
    EXPECT_EQ(FieldNames(*back)->CommaText(), "Codice,Prezzo,Nuovo,Vecchio");
    EXPECT_EQ(back->FieldDefs().Find("Codice")->Size, 50);
    EXPECT_EQ(Column(*back, "Codice"),
              (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "K2"}));
    EXPECT_EQ(Column(*back, "Vecchio"), (std::vector<std::string>{"v1", "v2"}));
    back->First();
    EXPECT_EQ(back->FieldByName("Prezzo")->AsFloat(), 0.1 + 0.2);
    EXPECT_TRUE(back->FieldByName("Nuovo")->IsNull());
}

TEST_F(TableFiles, EmptyStoredTableStaysEmpty) {
    const std::string path = WriteFile("Vuota.DAT", {{"Codice", ftString, 10}}, {});
    auto design = MakeTable({{"Codice", ftString, 10}, {"Nuovo", ftString, 5}});
    EXPECT_TRUE(UpgradeTableFile(*design, path, format_));
    EXPECT_EQ(ReadFile(path)->RecordCount(), 0);
}

TEST_F(TableFiles, TextThatIsNoNumberStopsTheUpgradeAndKeepsTheFile) {
    const std::string path =
        WriteFile("Codici.DAT", {{"Codice", ftString, 10}}, {{"12"}, {"tredici"}});
    const std::string before = ReadFileBytes(path);
    auto design = MakeTable({{"Codice", ftInteger}});
    EXPECT_THROW(UpgradeTableFile(*design, path, format_), Exception);
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(TableFiles, DuplicateIndexShowsTheKeyedErrorAndKeepsTheFile) {
    const std::string path =
        WriteFile("Listini.DAT", {{"Codice", ftString, 10}}, {{"A"}, {"B"}, {"A"}});
    const std::string before = ReadFileBytes(path);
    auto design = MakeTable({{"Codice", ftString, 10}, {"Nuovo", ftString, 4}}, "Codice");
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_THROW(UpgradeTableFile(*design, path, format_), EMemTableError);
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_NE(ui.Last().text.find("indice duplicato nella tabella 'Listini'"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(path), before);
}

// --- Upgrading the tables inside document archives -----------------------------------------

class ArchiveUpgrade : public TableFiles {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", dir_.File("xdg").c_str(), 1);
        SetAppDir(dir_.File("app"));
        work_ = dir_.File("work/");
        ForceDirectories(work_);
    }
    // A document archive holding the header and item tables in an old layout, and a stray
    // member that must never come out.
    std::string WriteArchive(const std::string& name, const char* customer) {
        const std::string header =
            WriteFile("h.tmp", {{"Denominazione", ftString, 20}}, {{customer}});
        const std::string items =
            WriteFile("i.tmp", {{"Articolo", ftString, 10}}, {{"X1"}, {"X2"}});
        TZip zip;
        zip.FileName = dir_.File(name);
        zip.AddFile(header, "Cliente.cft");
        zip.AddFile(items, "Articoli.aft");
        zip.AddBytes("Leggimi.txt", "non estrarre");
        zip.Save();
        DeleteFile(header);
        DeleteFile(items);
        return zip.FileName;
    }
    void TearDown() override { SetAppDir(""); }
    std::string ImportErr() { return ReadFileBytes(PathJoin(UserAppSubDir("logs"), "import.err")); }

    std::string work_;
};

TEST_F(ArchiveUpgrade, RewritesEachArchiveWithTheNewDesign) {
    const std::string first = WriteArchive("Doc1 - Rossi (01-02-2024).zvt", "Rossi");
    WriteArchive("Doc2 - Verdi (02-02-2024).zvt", "Verdi");
    auto header = MakeTable({{"Denominazione", ftString, 40}, {"Pagamento", ftString, 10}});
    auto items = MakeTable({{"Articolo", ftString, 10}, {"Sconto", ftFloat}});
    const std::vector<TArchiveTable> tables = {{work_ + "Cliente.cft", header.get()},
                                               {work_ + "Articoli.aft", items.get()}};
    const std::string samples = dir_.File("TableSamples");

    EXPECT_EQ(UpgradeArchiveTables(dir_.File("*.zvt"), work_, tables, format_, false, samples), 2);
    EXPECT_EQ(ImportErr(), "");
    EXPECT_FALSE(FileExists(work_ + "Leggimi.txt"));
    EXPECT_FALSE(FileExists(work_ + "Cliente.cft"));

    TUnZip unzip;
    unzip.Open(first);
    ASSERT_EQ(unzip.Count(), 2);
    EXPECT_EQ(unzip.Entries()[0].Name, "Cliente.cft");
    EXPECT_EQ(unzip.Entries()[1].Name, "Articoli.aft");
    unzip.ExtractToFile("Cliente.cft", work_ + "check.cft");
    auto back = ReadFile(work_ + "check.cft");
    EXPECT_EQ(FieldNames(*back)->CommaText(), "Denominazione,Pagamento");
    EXPECT_EQ(Column(*back, "Denominazione"), (std::vector<std::string>{"Rossi"}));

    auto sample = ReadFile(PathJoin(samples, "Articoli.aft"));
    EXPECT_EQ(FieldNames(*sample)->CommaText(), "Articolo,Sconto");
    EXPECT_EQ(sample->RecordCount(), 0);
}

TEST_F(ArchiveUpgrade, UnreadableArchiveIsLoggedAndTheRunGoesOn) {
    const std::string bad = dir_.File("Doc1 - Bianchi (01-01-2024).zvt");
    WriteFileAtomically(bad, "not a zip archive");
    const std::string good = WriteArchive("Doc2 - Neri (01-01-2024).zvt", "Neri");
    auto header = MakeTable({{"Denominazione", ftString, 20}, {"Nuovo", ftString, 3}});
    auto items = MakeTable({{"Articolo", ftString, 10}});
    const std::vector<TArchiveTable> tables = {{work_ + "Cliente.cft", header.get()},
                                               {work_ + "Articoli.aft", items.get()}};
    EXPECT_EQ(UpgradeArchiveTables(dir_.File("*.zvt"), work_, tables, format_, false, ""), 1);
    EXPECT_EQ(ImportErr(), "Impossibile aprire il file '" + bad + "'.\r\n");
    EXPECT_EQ(ReadFileBytes(bad), "not a zip archive");
    TUnZip unzip;
    unzip.Open(good);
    EXPECT_EQ(unzip.Count(), 2);
}

}  // namespace
