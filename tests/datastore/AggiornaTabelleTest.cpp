/*
 * Checks how rows and layouts move to a newer table design: first between tables in memory, then
 * in table files on disk, then in tables packed inside zip archives. The file tests write a table
 * in its stored layout, pass a second in-memory table as the design, run the upgrade and read the
 * result back through the same binary format. TableFiles holds the temporary folder and that
 * format; ArchiveUpgrade builds on it with a work folder, a program folder and a per-user folder
 * for the log. For stored files that must survive untouched, the bytes are taken before the call
 * and compared after it.
 */
#include "datastore/AggiornaTabelle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Support/Cartelle.h"
#include "Support/SupportDB.h"
#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/DateTime.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TabelleDiProva.h"
#include "tests/testkit/TempDir.h"

namespace {

// Moves the table's cursor and leaves it past the last row, so a caller that needs a current row
// afterwards must call First() again.
std::vector<std::string> Column(TDataSet& t, const char* field) {
    std::vector<std::string> out;
    t.First();
    while (!t.Eof()) {
        out.push_back(t.FieldByName(field)->AsString());
        t.Next();
    }
    return out;
}

TEST(AggiornaTabelle, CopyTablesByName) {
    auto source = MakeTable({{"Nome", ftString, 10}, {"Eta", ftInteger}});
    auto target = MakeTable({{"Eta", ftInteger}, {"Nome", ftString, 20}, {"Nuovo", ftBoolean}});
    AddRow(*source, {"Anna", "30"});
    AddRow(*source, {"Bruno", "41"});
    // Leaves the source on its second row, so that the RecNo check after the copy shows CopyTable
    // puts the cursor back where it was.
    source->First();
    source->Next();
    EXPECT_EQ(CopyTable(*source, *target, true), 2);
    EXPECT_EQ(source->RecNo(), 2);
    // With false the rows already in the target stay: 2 from the first copy and 2 from this one
    // give 4.
    EXPECT_EQ(CopyTable(*source, *target, false), 2);
    EXPECT_EQ(target->RecordCount(), 4);
    // Replaces the target's rows where CopyTable with false added to them: 4 before, 2 after.
    // Fields are matched by name, since Nome and Eta stand in opposite order in the two tables.
    EXPECT_TRUE(CopyTableByFieldName(*source, *target));
    EXPECT_EQ(Column(*target, "Nome"), (std::vector<std::string>{"Anna", "Bruno"}));

    auto empty = MakeTable({{"Nome", ftString, 10}});
    // An empty source still returns true, but the target ends with one blank row and not with
    // none; code that counts rows after this call has to allow for it.
    EXPECT_TRUE(CopyTableByFieldName(*empty, *target));
    EXPECT_EQ(target->RecordCount(), 1);
    EXPECT_TRUE(IsRecordBlank(*target));
}

TEST(AggiornaTabelle, ScratchTablesAndOldFields) {
    auto t = MakeTable({{"Codice", ftString, 10}, {"Prezzo", ftFloat}, {"Note", ftMemo}});
    TStringList leave;
    // Written in lower case on purpose: the field is "Prezzo", so leaving it out shows that names
    // are compared without regard to case.
    leave.Add("prezzo");
    auto like = CreateTableLikeExcept(*t, &leave);
    EXPECT_FALSE(like->Active());
    EXPECT_EQ(FieldNames(*like)->CommaText(), "Codice,Note");
    EXPECT_EQ(FieldNames(*CreateTableLike(*t))->CommaText(), "Codice,Prezzo,Note");

    TvekMemTable fresh;
    fresh.FieldDefs().Add("Note", ftMemo);
    // The result counts the fields added. Note is already there, so only Codice and Prezzo are,
    // which makes 2; they go after the existing field and keep their sizes.
    EXPECT_EQ(IntegraCampiVecchi(*t, fresh), 2);
    EXPECT_EQ(FieldNames(fresh)->CommaText(), "Note,Codice,Prezzo");
    EXPECT_EQ(fresh.FieldDefs().Find("Codice")->Size, 10);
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
    // Loads into a table with no fields defined, so the names, sizes and order that the tests see
    // come from the file alone.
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
    // False means that nothing had to be rewritten; the byte comparison below also rules out a
    // rewrite with equal contents but different bytes.
    EXPECT_FALSE(UpgradeTableFile(*design, path, format_));
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(TableFiles, MissingFileIsNoUpgrade) {
    auto design = MakeTable({{"Codice", ftString, 10}});
    EXPECT_FALSE(UpgradeTableFile(*design, dir_.File("Nessuno.DAT"), format_));
    // The upgrade must not create the file from the design either.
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
        // As doubles, 0.1 + 0.2 gives 0.30000000000000004 and not 0.3, so the exact comparison
        // after the upgrade would fail if the value had passed through rounded text.
        t->FieldByName("Prezzo")->SetAsFloat(0.1 + 0.2);
        t->Post();
        t->SaveToFileViaFormat(path, &format_);
    }
    // Widens Codice from 30 to 50, adds Nuovo and leaves out Vecchio, so one upgrade meets a
    // grown, a new and a dropped field.
    auto design = MakeTable({{"Codice", ftString, 50}, {"Prezzo", ftFloat}, {"Nuovo", ftInteger}});
    EXPECT_TRUE(UpgradeTableFile(*design, path, format_));

    auto back = ReadFile(path);
    // The design's fields come first, in its order; stored fields that the design lacks follow, so
    // their data is not lost.
    EXPECT_EQ(FieldNames(*back)->CommaText(), "Codice,Prezzo,Nuovo,Vecchio");
    EXPECT_EQ(back->FieldDefs().Find("Codice")->Size, 50);
    // The first code fills all 30 characters of the old size, so a cut anywhere on the way would
    // show.
    EXPECT_EQ(Column(*back, "Codice"),
              (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "K2"}));
    EXPECT_EQ(Column(*back, "Vecchio"), (std::vector<std::string>{"v1", "v2"}));
    // Column left the cursor at the end; the double was stored in the first row.
    back->First();
    EXPECT_EQ(back->FieldByName("Prezzo")->AsFloat(), 0.1 + 0.2);
    EXPECT_TRUE(back->FieldByName("Nuovo")->IsNull());
}

TEST_F(TableFiles, EmptyStoredTableStaysEmpty) {
    const std::string path = WriteFile("Vuota.DAT", {{"Codice", ftString, 10}}, {});
    auto design = MakeTable({{"Codice", ftString, 10}, {"Nuovo", ftString, 5}});
    EXPECT_TRUE(UpgradeTableFile(*design, path, format_));
    // Unlike CopyTableByFieldName with an empty source, the upgrade leaves no blank row behind.
    EXPECT_EQ(ReadFile(path)->RecordCount(), 0);
}

TEST_F(TableFiles, TextThatIsNoNumberStopsTheUpgradeAndKeepsTheFile) {
    const std::string path =
        WriteFile("Codici.DAT", {{"Codice", ftString, 10}}, {{"12"}, {"tredici"}});
    const std::string before = ReadFileBytes(path);
    auto design = MakeTable({{"Codice", ftInteger}});
    // "12" converts to an integer and "tredici" does not. The failure comes at the second row, so
    // the file must not be touched until all rows have converted.
    EXPECT_THROW(UpgradeTableFile(*design, path, format_), Exception);
    EXPECT_EQ(ReadFileBytes(path), before);
}

TEST_F(TableFiles, DuplicateIndexShowsTheKeyedErrorAndKeepsTheFile) {
    // Written without a unique key, so the two "A" rows can be stored; they collide only when the
    // design brings its key on Codice.
    const std::string path =
        WriteFile("Listini.DAT", {{"Codice", ftString, 10}}, {{"A"}, {"B"}, {"A"}});
    const std::string before = ReadFileBytes(path);
    auto design = MakeTable({{"Codice", ftString, 10}, {"Nuovo", ftString, 4}}, "Codice");
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_THROW(UpgradeTableFile(*design, path, format_), EMemTableError);
    ASSERT_EQ(ui.History().size(), 1u);
    // The message names the table by its file name without the extension: Listini.DAT gives
    // 'Listini'.
    EXPECT_NE(ui.Last().text.find("indice duplicato nella tabella 'Listini'"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(path), before);
}

// --- Upgrading the tables inside document archives -----------------------------------------

class ArchiveUpgrade : public TableFiles {
protected:
    void SetUp() override {
        // Sends the per-user folders into the temporary folder, so that the import log is not
        // written among the real user's files.
        setenv("XDG_DATA_HOME", dir_.File("xdg").c_str(), 1);
        SetAppDir(dir_.File("app"));
        // The final slash is needed, as the tests build paths by plain joining: work_ +
        // "Cliente.cft".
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
        // Deleted only after Save, so it does not matter whether the zip reads its files when they
        // are added or when it is saved.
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
    // Each entry pairs a path in the work folder with a design; the file name in that path is also
    // the name of the archive member.
    const std::vector<TArchiveTable> tables = {{work_ + "Cliente.cft", header.get()},
                                               {work_ + "Articoli.aft", items.get()}};
    const std::string samples = dir_.File("TableSamples");

    // The result counts the archives rewritten, here both files that match the mask.
    EXPECT_EQ(UpgradeArchiveTables(dir_.File("*.zvt"), work_, tables, format_, false, samples), 2);
    EXPECT_EQ(ImportErr(), "");
    EXPECT_FALSE(FileExists(work_ + "Leggimi.txt"));
    // The extracted tables are removed from the work folder once the run is over.
    EXPECT_FALSE(FileExists(work_ + "Cliente.cft"));

    TUnZip unzip;
    unzip.Open(first);
    // Three members were written and two remain: the rewritten archive holds the listed tables, in
    // list order, without the stray one.
    ASSERT_EQ(unzip.Count(), 2);
    EXPECT_EQ(unzip.Entries()[0].Name, "Cliente.cft");
    EXPECT_EQ(unzip.Entries()[1].Name, "Articoli.aft");
    unzip.ExtractToFile("Cliente.cft", work_ + "check.cft");
    auto back = ReadFile(work_ + "check.cft");
    EXPECT_EQ(FieldNames(*back)->CommaText(), "Denominazione,Pagamento");
    EXPECT_EQ(Column(*back, "Denominazione"), (std::vector<std::string>{"Rossi"}));

    // The samples folder receives each table in its new layout and without rows.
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
    // One line for the one archive that failed, ended by CR LF; the good archive adds nothing.
    EXPECT_EQ(ImportErr(), "Impossibile aprire il file '" + bad + "'.\r\n");
    EXPECT_EQ(ReadFileBytes(bad), "not a zip archive");
    TUnZip unzip;
    unzip.Open(good);
    // Only the header's layout changed, yet the items table must be in the rewritten archive too.
    EXPECT_EQ(unzip.Count(), 2);
}

}  // namespace
