// The table's file and stream entry points, the comma text and the persistent file, driven
// through a plain one-value-a-line format of the test's own.
#include <gtest/gtest.h>

#include "platform/base/SysUtils.h"
#include "tests/datastore/engine/TableTestKit.h"
#include "tests/testkit/TempDir.h"

namespace {
// Values are written without escaping and just the first field is saved, so it suits one-column
// tables whose text has no newline.
class LinesFormat : public TvekStreamFormatInterface {
public:
    // SaveTable and SaveAppends both read this, so what the writer does to the stream agrees with
    // what the table is told.
    bool appends = false;
    int saves = 0;
    void SaveTable(TvekCustomMemTable& table, TStream& stream) override {
        ++saves;
        // Emptying the stream makes a second save replace the first; when appending, the text goes
        // where the stream already stands.
        if (!appends) {
            stream.SetSize(0);
            stream.SetPosition(0);
        }
        table.First();
        while (!table.Eof()) {
            stream.WriteString(table.Fields()[0]->AsString() + "\n");
            table.Next();
        }
    }
    void LoadTable(TvekCustomMemTable& table, TStream& stream) override {
        std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
        stream.SetPosition(0);
        if (!bytes.empty())
            stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        if (bytes.find("BAD") != std::string::npos) throw EReadError("Stream read error");
        std::size_t start = 0;
        // With "p\nq\n" the first newline is at 1, giving p and a next start of 2; the second, at
        // 3, gives q and a start of 4, the size, which ends the loop. Rows are added to what the
        // table holds; nothing is cleared here.
        while (start < bytes.size()) {
            auto end = bytes.find('\n', start);
            AddRow(table, {bytes.substr(start, end - start)});
            start = end + 1;
        }
    }
    bool SaveAppends() const override { return appends; }
};

std::unique_ptr<TvekMemTable> Names(std::initializer_list<const char*> names) {
    auto t = MakeTable({{"Nome", ftString, 20}});
    for (const char* n : names) AddRow(*t, {n});
    return t;
}
}  // namespace

TEST(TableFiles, SaveReplacesOrAppendsAndLoadReadsBack) {
    TempDir dir;
    LinesFormat format;
    auto t = Names({"a", "b"});
    const std::string file = dir.File("t.DAT");
    t->SaveToFileViaFormat(file, &format);
    t->SaveToFileViaFormat(file, &format);
    EXPECT_EQ(ReadFileBytes(file), "a\nb\n");
    format.appends = true;
    t->SaveToFileViaFormat(file, &format);
    EXPECT_EQ(ReadFileBytes(file), "a\nb\na\nb\n");
    auto back = Names({});
    back->LoadFromFileViaFormat(file, &format);
    EXPECT_EQ(Column(*back, "Nome"), (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST(TableFiles, FailuresLeaveTableAndFileAsTheyWere) {
    TempDir dir;
    LinesFormat format;
    auto t = Names({"a"});
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const std::string file = dir.File("t.DAT");
    t->SaveToFileViaFormat(file, &format);
    TvekMemTable closed;
    closed.FieldDefs().Add("Nome", ftString, 5);
    const Case cases[] = {
        {"no format", [&] { t->SaveToFileViaFormat(file, nullptr); }, "No format specified."},
        {"no format on load", [&] { t->LoadFromFileViaFormat(file, nullptr); },
         "No format specified."},
        {"closed table", [&] { closed.SaveToFileViaFormat(file, &format); },
         "Cannot perform this operation on a closed dataset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // FAIL records the failure and returns from the test; it throws nothing, so the catch
            // below cannot hide a call that went through.
            FAIL();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    EXPECT_THROW(t->LoadFromFileViaFormat(dir.File("missing.DAT"), &format), EFOpenError);
    EXPECT_EQ(Column(*t, "Nome"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(ReadFileBytes(file), "a\n");
}

TEST(TableFiles, CommaTextAndWholeDataGoThroughTheirFormats) {
    LinesFormat format;
    auto t = Names({"x", "y"});
    // With no format assigned the text is empty rather than an error, unlike the file calls, which
    // raise.
    EXPECT_EQ(t->GetAllData(), "");
    t->CommaTextFormat = &format;
    t->AllDataFormat = &format;
    EXPECT_EQ(t->GetCommaText(), "x\ny\n");
    t->SetCommaText("p\nq\n");
    EXPECT_EQ(Column(*t, "Nome"), (std::vector<std::string>{"p", "q"}));
    std::string all = t->GetAllData();
    // Empty text is ignored, so the two rows stay; the non-empty text after it replaces them.
    t->SetAllData("");
    EXPECT_EQ(t->RecordCount(), 2);
    t->SetAllData("z\n");
    EXPECT_EQ(Column(*t, "Nome"), (std::vector<std::string>{"z"}));
}

TEST(TableFiles, PersistentTableLoadsAtOpenAndSavesAtCloseKeepingABackup) {
    TempDir dir;
    LinesFormat format;
    const std::string file = dir.File("Persist.DAT");
    {
        // Left closed so that the persistence settings are in place before Open, which loads the
        // file. The table gets a plain pointer to format, which is declared outside the block and
        // outlives it.
        auto t = MakeTable({{"Nome", ftString, 20}}, false);
        t->Persistent = true;
        t->PersistentFile = file;
        t->PersistentFormat = &format;
        t->PersistentBackup = true;
        t->Open();
        EXPECT_EQ(t->Exists(), false);
        AddRow(*t, {"uno"});
        t->Close();
        EXPECT_EQ(ReadFileBytes(file), "uno\n");
        t->Open();
        EXPECT_EQ(Column(*t, "Nome"), (std::vector<std::string>{"uno"}));
        AddRow(*t, {"due"});
        // This Close keeps the earlier text as the backup, uno, and writes uno and due. Both files
        // are checked after the table is destroyed, so an extra save at destruction would show as
        // a backup with both names.
        t->Close();
    }
    EXPECT_EQ(ReadFileBytes(file), "uno\ndue\n");
    EXPECT_EQ(ReadFileBytes(ChangeFileExt(file, ".bak")), "uno\n");
}
