// The formats on real in-memory tables: files written by the table's entry points, loaded back
// into fresh tables, and the table's state around a save or a load.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <set>

#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/CsvFormat.h"
#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/stream/ComponentStream.h"
#include "tests/datastore/engine/TableTestKit.h"
#include "tests/testkit/TempDir.h"

namespace {

// Two digits a byte, separated by a space: 0xFB gives F (15) and B (11). The loop variable is
// unsigned because a negative char, shifted right, would index before the digits.
std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The caller owns the open, empty table. Its unique index covers Nome with Listino, so rows added
// to it must differ in that pair. Tests reach fields by position too: 1 is Nome, 2 is Prezzo and 7
// is Note, so new fields belong at the end.
std::unique_ptr<TvekMemTable> Articles() {
    auto t = std::make_unique<TvekMemTable>();
    t->FieldDefs().Add("Id", ftAutoInc);
    t->FieldDefs().Add("Nome", ftString, 30);
    t->FieldDefs().Add("Prezzo", ftFloat);
    t->FieldDefs().Add("Listino", ftInteger);
    t->FieldDefs().Add("Data", ftDate);
    t->FieldDefs().Add("Ora", ftTime);
    t->FieldDefs().Add("Attivo", ftBoolean);
    t->FieldDefs().Add("Note", ftMemo);
    t->IndexDefs().Add("ArticoliKey", "Nome;Listino", ixPrimary | ixUnique);
    t->CreateTable();
    t->Open();
    return t;
}

// Each call writes to a fresh memory stream, so the result holds one save and nothing from before
// it. The tests use it as the reference for what a file should contain.
std::string SavedBytes(TvekCustomMemTable& t, TvekCustomStreamFormat& format) {
    TMemoryStream stream;
    t.SaveToStreamViaFormat(stream, &format);
    return stream.Bytes();
}

// Gives the message of the failure, or "" when the load went through. Just Exception and its
// descendants are turned into text; anything else thrown leaves the function and fails the calling
// test. The table keeps whatever state the load left, for the caller to inspect.
std::string LoadFailure(TvekCustomMemTable& t, const std::string& bytes) {
    TvekBinaryStreamFormat format;
    TMemoryStream stream(bytes);
    try {
        t.LoadFromStreamViaFormat(stream, &format);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

}  // namespace

TEST(TableFormat, AFileOfARealTableStartsAndEndsAsLaidOut) {
    auto t = MakeTable({{"Nome", ftString, 20}});
    TvekBinaryStreamFormat format;
    const std::string bytes = SavedBytes(*t, format);
    // Fixed bytes are compared here because a round trip cannot notice a layout change that the
    // writer and the reader share.
    EXPECT_EQ(Hex(bytes.substr(0, 11)), "54 50 46 30 03 FB 00 01 06 04 4E");
    EXPECT_EQ(Hex(bytes.substr(bytes.size() - 4)), "01 00 01 00");  // no indexes, no rows
}

TEST(TableFormat, RoundTripThroughAFileKeepsFieldsIndexesValuesAndNulls) {
    TempDir dir;
    auto t = Articles();
    // The label differs from the field name and Required is switched on, so finding both after the
    // load shows that they came from the file and are not defaults.
    t->Fields()[1]->SetDisplayLabel("Descrizione");
    t->Fields()[2]->Required = true;
    // 0.1 has no exact binary form, so the exact comparison after the load asks for a lossless
    // path. The memo's 400 characters are more than a length kept in one byte can express.
    AddRow(*t, {5, "Vite \x80", 0.1, 2, EncodeDate(2024, 1, 31), EncodeTime(0, 0, 0, 0), true,
                std::string(400, 'm')});
    AddRow(*t, {41, "Bullone", 12.345, 1, Variant::Null(), EncodeTime(13, 45, 10, 0), false,
                Variant::Null()});
    // 1899-12-30 is day 0.0, the same number an unset date might hold, so just the null flag can
    // tell this value from the null date of the row before.
    AddRow(*t, {7, "Dado", Variant::Null(), 1, EncodeDate(1899, 12, 30), Variant::Null(),
                Variant::Null(), ""});
    TvekBinaryStreamFormat format;
    const std::string path = dir.File("Articoli.DAT");
    t->SaveToFileViaFormat(path, &format);

    auto back = std::make_unique<TvekMemTable>();
    // The target has no field definitions and was never opened; the load has to build the
    // structure from the file and open the table itself.
    back->LoadFromFileViaFormat(path, &format);
    ASSERT_TRUE(back->Active());
    ASSERT_EQ(back->FieldCount(), 8);
    EXPECT_EQ(back->Fields()[1]->DisplayLabel(), "Descrizione");
    EXPECT_TRUE(back->Fields()[2]->Required);
    EXPECT_EQ(back->Fields()[7]->DataType(), ftMemo);
    ASSERT_EQ(back->IndexDefs().Count(), 1);
    EXPECT_EQ(back->IndexDefs()[0].Fields, "Nome;Listino");
    EXPECT_NE(back->IndexDefs()[0].Options & ixUnique, 0u);
    EXPECT_EQ(back->RecordCount(), 3);
    EXPECT_EQ(Column(*back, "Nome"), (std::vector<std::string>{"Vite \x80", "Bullone", "Dado"}));

    back->First();
    EXPECT_EQ(back->FieldByName("Id")->AsInteger(), 5);
    EXPECT_EQ(back->FieldByName("Prezzo")->AsFloat(), 0.1);
    EXPECT_EQ(back->FieldByName("Data")->AsDateTime(), EncodeDate(2024, 1, 31));
    // A midnight time and a zero date whose null flag says "value" stay values.
    EXPECT_FALSE(back->FieldByName("Ora")->IsNull());
    EXPECT_EQ(back->FieldByName("Note")->AsString(), std::string(400, 'm'));
    back->Next();
    EXPECT_EQ(back->FieldByName("Prezzo")->AsFloat(), 12.345);
    EXPECT_TRUE(back->FieldByName("Data")->IsNull());
    EXPECT_FALSE(back->FieldByName("Attivo")->AsBoolean());
    EXPECT_FALSE(back->FieldByName("Attivo")->IsNull());
    EXPECT_TRUE(back->FieldByName("Note")->IsNull());
    back->Next();
    EXPECT_FALSE(back->FieldByName("Data")->IsNull());
    EXPECT_EQ(back->FieldByName("Data")->AsDateTime(), 0.0);
    EXPECT_TRUE(back->FieldByName("Prezzo")->IsNull());
    EXPECT_TRUE(back->FieldByName("Ora")->IsNull());

    // The auto-increment counter continues after the highest loaded value.
    back->Append();
    // The highest loaded Id is 41, in the second row, while the last row has 7. A counter that
    // followed the last row would give 8 here.
    EXPECT_EQ(back->FieldByName("Id")->AsInteger(), 42);
    // The trial row is dropped so that the byte comparison at the end still covers the three
    // loaded rows.
    back->Cancel();
    // The unique index was rebuilt from the file's definition and is in force.
    back->Append();
    // Dado with Listino 1 is the key of the third loaded row, so the Post below breaks the unique
    // index.
    back->FieldByName("Nome")->SetAsString("Dado");
    back->FieldByName("Listino")->SetAsInteger(1);
    back->FieldByName("Prezzo")->SetAsFloat(1);
    EXPECT_THROW(back->Post(), EMemTableError);
    back->Cancel();
    // Saving the loaded table again gives the same bytes.
    EXPECT_EQ(SavedBytes(*back, format), ReadFileBytes(path));
}

TEST(TableFormat, AFilteredRangedMasterLinkedTableSavesAllRowsAndGetsItsStateBack) {
    auto agents = MakeTable({{"IdAgente", ftInteger}});
    AddRow(*agents, {7});
    // Declared before the detail table, which is handed its address, so it is destroyed after that
    // table; agents, in turn, outlives the source.
    TDataSource source(agents.get());
    auto t = MakeTable({{"IdAgente", ftInteger}, {"Importo", ftFloat}}, false);
    t->IndexDefs().Add("IdxIdAgente", "IdAgente", 0);
    t->SetIndexFieldNames("IdAgente");
    t->SetMasterSource(&source);
    t->SetMasterFields("IdAgente");
    t->Open();
    // The link is off while rows for agents 5, 6 and 7 go in, because the master table holds just
    // agent 7.
    t->SetMasterDetailEnabled(false);
    // Gives agents 5, 6, 7, 5, 6, 7 with amounts 0, 10, 20, 30, 40, 50. The filter set below
    // accepts 30, 40 and 50, and the range 6 to 7 leaves out agent 5, so each of them hides rows
    // that the save must still write.
    for (int i = 0; i < 6; ++i) AddRow(*t, {5 + i % 3, 10.0 * i});
    t->SetMasterDetailEnabled(true);
    agents->First();
    t->OnFilterRecord = [](TDataSet& d, bool& accept) {
        accept = d.FieldByName("Importo")->AsFloat() > 20;
    };
    t->SetFiltered(true);
    t->SetRange({6}, {7});
    const int visible = t->RecordCount();
    // Guards the test itself: if no row were hidden, saving six rows would prove nothing about the
    // filter, the range or the link.
    ASSERT_LT(visible, 6);

    TvekBinaryStreamFormat format;
    const std::string bytes = SavedBytes(*t, format);
    EXPECT_TRUE(t->Filtered());
    EXPECT_TRUE(t->RangeActive());
    EXPECT_TRUE(t->MasterDetailEnabled());
    EXPECT_EQ(t->RecordCount(), visible);
    // Counts the rows written, six, and not the fewer that the table shows before and after the
    // save.
    EXPECT_EQ(t->SaveCount(), 6);
    EXPECT_TRUE(t->SavedCompletely());
    EXPECT_EQ(t->TableState(), TvekState::mtstBrowse);

    auto back = std::make_unique<TvekMemTable>();
    TMemoryStream stream(bytes);
    back->LoadFromStreamViaFormat(stream, &format);
    EXPECT_EQ(back->RecordCount(), 6);
    EXPECT_EQ(back->LoadCount(), 6);
}

TEST(TableFormat, ALoadReplacesTheStructureAndStandsOnTheFirstRow) {
    auto source = MakeTable({{"Codice", ftString, 10}, {"Qta", ftSmallint}});
    for (const char* c : {"c", "a", "b"}) AddRow(*source, {c, 3});
    source->SortOn("Codice", 0);
    TvekBinaryStreamFormat format;
    const std::string bytes = SavedBytes(*source, format);

    // Also has two fields, so the field count alone could not show that the structure was
    // replaced; the names checked below do.
    auto target = MakeTable({{"Vecchio", ftInteger}, {"Altro", ftFloat}});
    AddRow(*target, {1, 2.0});
    target->Last();
    EXPECT_EQ(LoadFailure(*target, bytes), "");
    ASSERT_EQ(target->FieldCount(), 2);
    EXPECT_EQ(target->Fields()[0]->FieldName(), "Codice");
    EXPECT_EQ(target->FindField("Vecchio"), nullptr);
    // Rows were written in the sorted order of the current index.
    EXPECT_EQ(Column(*target, "Codice"), (std::vector<std::string>{"a", "b", "c"}));
    target->Last();
    // The stream is a temporary that lives until the end of this statement, which is long enough
    // for the load. The cursor was put on the last row before, so standing on row 1 afterwards is
    // the work of the load.
    target->LoadFromStreamViaFormat(*std::make_unique<TMemoryStream>(bytes), &format);
    EXPECT_EQ(target->RecNo(), 1);
    // A file with definitions rebuilds the table, so the rows loaded before are gone.
    EXPECT_EQ(target->RecordCount(), 3);
    EXPECT_EQ(target->TableState(), TvekState::mtstBrowse);
    EXPECT_TRUE(target->EnableIndexes);
    EXPECT_FALSE(target->InternalCopying);
}

TEST(TableFormat, BadFilesRaiseAndLeaveATableThatStillWorks) {
    auto t = Articles();
    // The names N0, N1 and N2 keep the unique index satisfied, and the 300-character memos make
    // most cut points and changed bytes fall inside long values.
    for (int i = 0; i < 3; ++i) {
        AddRow(*t,
               {Variant::Null(), "N" + std::to_string(i), 1.5 * i, i, EncodeDate(2020, 1, 1 + i),
                EncodeTime(i, 0, 0, 0), i % 2 == 0, std::string(300, 'x')});
    }
    TvekBinaryStreamFormat format;
    const std::string bytes = SavedBytes(*t, format);
    // Messages with a fixed text. Those that go on with a name or a type are matched by their
    // beginning further down.
    const std::set<std::string> known = {"Stream read error", "Invalid property value",
                                         "Invalid stream format",
                                         "Couldnt determine field count for load."};
    // Tries each proper beginning of the file, from nothing up to one byte short of the whole. A
    // fresh table each time keeps one failed load from influencing the next.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        auto target = std::make_unique<TvekMemTable>();
        ASSERT_EQ(LoadFailure(*target, bytes.substr(0, length)), "Stream read error") << length;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // Where the byte already has this value the file is unchanged and loads, and a change
        // inside a text may load as well. An empty failure is therefore accepted, and just an
        // unexpected message counts against the load.
        for (unsigned char value : {0x00, 0x01, 0x06, 0x0C, 0xFF}) {
            std::string bad = bytes;
            bad[at] = static_cast<char>(value);
            auto target = std::make_unique<TvekMemTable>();
            const std::string failure = LoadFailure(*target, bad);
            // rfind with position 0 looks at the start of the text alone, so comparing its result
            // with 0 asks whether the message begins that way.
            if (!failure.empty() && !known.count(failure) &&
                failure.rfind("Unknown field type", 0) != 0 && failure.rfind("Duplicate", 0) != 0 &&
                failure.rfind("Field '", 0) != 0 && failure.rfind("Fielddef", 0) != 0 &&
                failure != "There must be at least one field") {
                ADD_FAILURE() << "byte " << at << " = " << int(value) << ": " << failure;
            }
            // A load can fail after the table was opened, with part of the rows in it. Walking and
            // saving them must not throw, since an exception here would end the test as failed.
            if (target->Active()) {
                // Whatever arrived can be browsed and saved again.
                target->First();
                while (!target->Eof()) target->Next();
                TMemoryStream again;
                target->SaveToStreamViaFormat(again, &format);
            }
        }
    }
}

TEST(TableFormat, SavingToAFileNeverLeavesItHalfWritten) {
    TempDir dir;
    const std::string path = dir.File("Clienti.DAT");
    auto t = MakeTable({{"Nome", ftString, 20}});
    AddRow(*t, {"Rossi"});
    TvekBinaryStreamFormat format;
    t->SaveToFileViaFormat(path, &format);
    const std::string before = ReadFileBytes(path);
    // With a second row the next save has different bytes, so a file that had been touched by a
    // failed attempt would no longer equal the earlier content.
    AddRow(*t, {"Bianchi"});
    // One round passes 1 for write and the other 1 for rename. Both must raise the same error and
    // leave the old file complete.
    for (auto [write, rename] : {std::pair{1, 0}, std::pair{0, 1}}) {
        FailingFileLayer failing(write, rename);
        // Declared after the failing layer, so it ends first in each round. The save after the
        // loop runs outside both and must work on the same table.
        ScopedFileLayer scope(failing);
        EXPECT_THROW(t->SaveToFileViaFormat(path, &format), EFCreateError);
        EXPECT_EQ(ReadFileBytes(path), before);
    }
    EXPECT_EQ(t->TableState(), TvekState::mtstBrowse);
    t->SaveToFileViaFormat(path, &format);
    EXPECT_NE(ReadFileBytes(path), before);
}

// File saves reuse their memory: a small table saved after a large one, in every way a format
// can write its stream, writes its own bytes and nothing left of an earlier save.
TEST(TableFormat, EachFileSaveWritesOnlyItsOwnBytes) {
    TempDir dir;
    auto large = MakeTable({{"Nome", ftString, 200}, {"N", ftInteger}});
    // Two thousand names of 150 characters come to 300,000 bytes before anything else is counted,
    // far more than the one-row table saved next, so leftovers would be easy to see.
    for (int i = 0; i < 2000; ++i) AddRow(*large, {std::string(150, 'a' + i % 26), i});
    auto small = MakeTable({{"Nome", ftString, 20}});
    AddRow(*small, {"Rossi"});
    TvekBinaryStreamFormat format;
    large->SaveToFileViaFormat(dir.File("Grande.DAT"), &format);
    small->SaveToFileViaFormat(dir.File("Piccola.DAT"), &format);
    // The file is compared with a save into a memory stream of its own, which shares nothing with
    // the file path.
    EXPECT_EQ(ReadFileBytes(dir.File("Grande.DAT")), SavedBytes(*large, format));
    EXPECT_EQ(ReadFileBytes(dir.File("Piccola.DAT")), SavedBytes(*small, format));
    // A format that writes where the stream stands starts on an empty one too.
    TvekBinaryStreamFormat inserting;
    inserting.sfAppend = {sfSaveInsert};
    // The large table is saved again so that the inserting format, too, comes right after a big
    // save. Piccola.DAT already holds a copy of the small table, and the result must be one copy,
    // not two.
    large->SaveToFileViaFormat(dir.File("Grande.DAT"), &format);
    small->SaveToFileViaFormat(dir.File("Piccola.DAT"), &inserting);
    EXPECT_EQ(ReadFileBytes(dir.File("Piccola.DAT")), SavedBytes(*small, format));
    TvekBinaryStreamFormat appending;
    appending.sfAppend = {sfSaveAppend};
    small->SaveToFileViaFormat(dir.File("Piccola.DAT"), &appending);
    // The file held one complete save, and appending puts a second complete one behind it, with
    // its own beginning and end.
    EXPECT_EQ(ReadFileBytes(dir.File("Piccola.DAT")),
              SavedBytes(*small, format) + SavedBytes(*small, format));
}

TEST(TableFormat, TheSemicolonTextFormatOnARealTable) {
    auto t = MakeTable({{"A", ftString, 5}, {"B", ftString, 5}});
    AddRow(*t, {"a", "b"});
    TvekCSVStreamFormat f;
    f.CSVQuote = '\0';
    f.SetCSVFieldDelimiter(';');
    f.CSVRecordDelimiter = ';';
    // With both definition sets empty the text is just the line of names and the rows. The zero
    // quote character writes values bare, and a semicolon follows the last value of a line as
    // well.
    f.sfDef = {};
    f.sfIndexDef = {};
    EXPECT_EQ(SavedBytes(*t, f), "A;B;\r\na;b;\r\n");

    TvekCSVStreamFormat quoted;
    auto typed = MakeTable({{"Nome", ftString, 20},
                            {"Prezzo", ftFloat},
                            {"Data", ftDate},
                            {"Ok", ftBoolean},
                            {"Qta", ftInteger}});
    // The first value would break the line structure if written raw. Its return, newline and
    // percent become %c, %n and %%, so the row stays on one line, and doubling the percent keeps a
    // real one apart from an escape.
    AddRow(*typed, {"x\r\n%", 1234.5, EncodeDate(2024, 2, 29), true, -3});
    // An empty string stands beside nulls in one row. The text has to keep them apart, as the
    // checks at the end expect Nome to be a value and Prezzo to be null.
    AddRow(*typed, {"", Variant::Null(), Variant::Null(), false, Variant::Null()});
    const std::string text = SavedBytes(*typed, quoted);
    EXPECT_NE(text.find("\"x%c%n%%\",\"1234.5\",\"29/02/2024\",\"True\",\"-3\",\r\n"),
              std::string::npos);
    auto back = std::make_unique<TvekMemTable>();
    TMemoryStream stream(text);
    back->LoadFromStreamViaFormat(stream, &quoted);
    ASSERT_EQ(back->RecordCount(), 2);
    back->First();
    EXPECT_EQ(back->FieldByName("Nome")->AsString(), "x\r\n%");
    EXPECT_EQ(back->FieldByName("Prezzo")->AsFloat(), 1234.5);
    EXPECT_EQ(back->FieldByName("Data")->AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_TRUE(back->FieldByName("Ok")->AsBoolean());
    EXPECT_EQ(back->FieldByName("Qta")->AsInteger(), -3);
    back->Next();
    EXPECT_FALSE(back->FieldByName("Nome")->IsNull());
    EXPECT_TRUE(back->FieldByName("Prezzo")->IsNull());
}

TEST(TableFormat, AFileWithoutFieldsIntoATableWithoutFieldsCannotBeLoaded) {
    auto source = MakeTable({{"N", ftInteger}});
    AddRow(*source, {9});
    TvekBinaryStreamFormat noDefs;
    // Leaves the field definitions out of the file, so a load depends on the fields the target
    // table already has.
    noDefs.sfDef = {};
    const std::string bytes = SavedBytes(*source, noDefs);
    TvekMemTable empty;
    EXPECT_EQ(LoadFailure(empty, bytes), "Couldnt determine field count for load.");
    // The failed load must still hand the table back in its resting state and not leave it marked
    // as loading.
    EXPECT_EQ(empty.TableState(), TvekState::mtstBrowse);
    // The store's lock was released: another table can attach and work.
    TvekMemTable other;
    // The saved field was called N and this one is X, yet it receives the 9: without definitions
    // in the file the names need not agree.
    other.FieldDefs().Add("X", ftInteger);
    other.CreateTable();
    other.Open();
    EXPECT_EQ(LoadFailure(other, bytes), "");
    EXPECT_EQ(other.RecordCount(), 1);
    EXPECT_EQ(other.FieldByName("X")->AsInteger(), 9);
}

namespace {

// A table of every kind of value the rows keep in line, with values at the edges of their
// encodings: integers of each width, negative and fractional date-times, a currency amount
// that rounds, empty and full strings.
std::unique_ptr<TvekMemTable> InLineKinds() {
    auto t = MakeTable({{"I", ftInteger},
                        {"S", ftSmallint},
                        {"W", ftWord},
                        {"B", ftBoolean},
                        {"F", ftFloat},
                        {"C", ftCurrency},
                        {"D", ftDate},
                        {"T", ftTime},
                        {"DT", ftDateTime},
                        {"Txt", ftString, 8}});
    // 127 and -128 are the ends of what one signed byte holds, -0.0 differs from 0.0 in its sign
    // bit alone, 12.34565 has more than the four decimals a currency amount keeps, and the text
    // fills its eight characters.
    AddRow(*t, {127, -128, 0, true, -0.0, 12.34565, EncodeDate(2024, 2, 29),
                EncodeTime(23, 59, 59, 999), EncodeDate(1600, 6, 1) + EncodeTime(6, 30, 0, 0),
                "12345678"});
    // -129 is the first value below one signed byte, and 32767 and 65535 are the tops of their
    // types. The empty text here and the null in the next row must stay different.
    AddRow(*t, {-129, 32767, 65535, false, 1e300, -0.00005, EncodeDate(1, 1, 1), 0.0, -1.25, ""});
    AddRow(*t,
           {Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
            Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
    // 2.5e-310 is below the smallest normal double. The currency amount is 9223372036854775
    // ten-thousandths, which is above 2 to the 53rd, where a double no longer holds each whole
    // number.
    AddRow(*t, {INT32_MIN, -32768, 256, true, 2.5e-310, 922337203685.4775, EncodeDate(9999, 12, 31),
                EncodeTime(0, 0, 0, 1), EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0),
                "\x80\xFF"});
    return t;
}

// Every field of every row as text, nulls marked.
std::vector<std::string> Dump(TvekCustomMemTable& t) {
    std::vector<std::string> out;
    // Moves the cursor and leaves it at the end, so callers go back to First before reading fields
    // themselves. The list runs row by row, and a null gives <null>, which an empty string does
    // not.
    for (t.First(); !t.Eof(); t.Next()) {
        for (int f = 0; f < t.Fields().Count(); ++f) {
            TField* field = t.Fields()[f];
            out.push_back(field->IsNull() ? "<null>" : field->AsVariant().ToString());
        }
    }
    return out;
}

// Loads `bytes`, either straight into the rows or, with a load-field handler, value by value
// through the general setters; returns the failure ("" when none).
std::string LoadWay(TvekCustomMemTable& t, const std::string& bytes, bool general) {
    // The handler does nothing to the values; that it is set is what sends the load through the
    // general setters. It stays set on the table afterwards.
    if (general) t.OnLoadField = [](TDataSet&, int, TField*) {};
    return LoadFailure(t, bytes);
}

}  // namespace

TEST(TableFormat, ValuesKeptInLineSaveAndLoadAsTheGeneralWayDoes) {
    auto source = InLineKinds();
    TvekBinaryStreamFormat format;
    const std::string bytes = SavedBytes(*source, format);
    // The first row as the general writer lays it out (each value after its null flag).
    EXPECT_NE(Hex(bytes).find("01 02 00 "
                              "08 02 7F 08 02 80 08 02 00 08 09 "
                              "08 05 00 00 00 00 00 00 00 00 00 80 "  // -0.0
                              "08 05"),
              std::string::npos);

    auto direct = std::make_unique<TvekMemTable>();
    auto general = std::make_unique<TvekMemTable>();
    ASSERT_EQ(LoadWay(*direct, bytes, false), "");
    ASSERT_EQ(LoadWay(*general, bytes, true), "");
    EXPECT_EQ(Dump(*direct), Dump(*general));
    // A loaded currency amount is rounded to 1/10000; the rest comes back as it was saved.
    const std::string again = SavedBytes(*direct, format);
    // The first file is not the reference here, because amounts such as 12.34565 are rounded by
    // the load. Once rounded they are stable, so loading and saving again must give the same
    // bytes.
    EXPECT_EQ(again, SavedBytes(*general, format));
    auto reloaded = std::make_unique<TvekMemTable>();
    ASSERT_EQ(LoadWay(*reloaded, again, false), "");
    EXPECT_EQ(SavedBytes(*reloaded, format), again);

    // A file's string longer than its field is cut to the field's size on both ways.
    auto wide = MakeTable({{"Txt", ftString, 40}, {"N", ftInteger}});
    AddRow(*wide, {std::string(40, 'x'), 1});
    std::string cut = SavedBytes(*wide, format);
    // The size entry of the text field: 0x28 is 40, and it is replaced by 5. Both strings are ten
    // bytes long, so the rest of the file keeps its place and the row still carries 40 characters
    // for a field of 5.
    const std::string sizeEntry = std::string("\x06\x06String\x02\x28", 10);
    ASSERT_NE(cut.find(sizeEntry), std::string::npos);
    cut.replace(cut.find(sizeEntry), sizeEntry.size(), std::string("\x06\x06String\x02\x05", 10));
    auto cutDirect = std::make_unique<TvekMemTable>();
    auto cutGeneral = std::make_unique<TvekMemTable>();
    ASSERT_EQ(LoadWay(*cutDirect, cut, false), "");
    ASSERT_EQ(LoadWay(*cutGeneral, cut, true), "");
    // The 1 after the text matters as much as the five characters: the reader has to step over the
    // 35 it drops, or the next value would be read from the middle of them.
    EXPECT_EQ(Dump(*cutDirect), (std::vector<std::string>{"xxxxx", "1"}));
    EXPECT_EQ(Dump(*cutGeneral), Dump(*cutDirect));
}

// A row of values all kept in line is written in one piece; a save-field handler makes the
// writer go value by value: both give the same bytes, also for versions written as deltas.
TEST(TableFormat, ARowWrittenInOnePieceHasTheBytesOfTheValueByValueWriter) {
    auto t = InLineKinds();
    t->SetEnableVersioning(true);
    // Versioning is switched on before the edit, so that the change of Txt is recorded and the
    // round with deltas has a version to write.
    t->SetVersioningMode(TvekVersioningMode::mtvmAllSinceCheckPoint);
    t->First();
    t->Edit();
    t->FieldByName("Txt")->SetAsString("nuovo");
    t->Post();
    for (const bool deltas : {false, true}) {
        SCOPED_TRACE(deltas ? "deltas" : "current rows");
        TvekBinaryStreamFormat format;
        if (deltas) format.sfDeltas = {sfSaveDeltas};
        const std::string whole = SavedBytes(*t, format);
        // Having a handler is enough to make the writer go value by value. It is removed at the
        // end of the round, as otherwise the next reference save would take the slow way too and
        // be compared with itself.
        t->OnSaveField = [](TDataSet&, int, TField*) {};
        EXPECT_EQ(Hex(SavedBytes(*t, format)), Hex(whole));
        t->OnSaveField = nullptr;
    }
}

TEST(TableFormat, ABrokenFileFailsAndKeepsTheSameRowsLoadedStraightOrValueByValue) {
    auto source = InLineKinds();
    TvekBinaryStreamFormat format;
    const std::string bytes = SavedBytes(*source, format);
    // Puts the failure message in front of the rows that survived, so one comparison covers both.
    // A table the load never opened gives the message alone.
    auto outcome = [](const std::string& file, bool general) {
        auto t = std::make_unique<TvekMemTable>();
        const std::string failure = LoadWay(*t, file, general);
        std::vector<std::string> rows = t->Active() ? Dump(*t) : std::vector<std::string>{};
        rows.insert(rows.begin(), failure);
        return rows;
    };
    // Wherever the file is cut, both ways must stop with the same message and the same rows kept,
    // so a row that was read in part may not survive in just one of them.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::string head = bytes.substr(0, length);
        ASSERT_EQ(outcome(head, false), outcome(head, true)) << "cut at " << length;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // Equal outcomes are all that is asked: a changed byte may also load without a failure,
        // provided both ways then show the same values.
        for (unsigned char value : {0x00, 0x02, 0x05, 0x06, 0x08, 0x09, 0x0C, 0xFF}) {
            std::string bad = bytes;
            bad[at] = static_cast<char>(value);
            ASSERT_EQ(outcome(bad, false), outcome(bad, true))
                << "byte " << at << " = " << int(value);
        }
    }
}

TEST(TableFormat, AFileLargerThanTheReadBufferLoadsWholeAndAMissingFileRaises) {
    TempDir dir;
    const std::string path = dir.File("Righe.DAT");
    auto t =
        MakeTable({{"Codice", ftString, 20}, {"Descrizione", ftString, 200}, {"N", ftInteger}});
    // The descriptions run from 0 to 199 characters and average 99.5, so 6000 of them hold 597,000
    // bytes, which alone passes the 524,288 that the size check below asks for.
    for (int i = 0; i < 6000; ++i)
        AddRow(*t,
               {"R" + std::to_string(i), std::string(static_cast<std::size_t>(i % 200), 'd'), i});
    TvekBinaryStreamFormat format;
    t->SaveToFileViaFormat(path, &format);
    ASSERT_GT(FileSize(path), 2 * 256 * 1024);
    auto back = std::make_unique<TvekMemTable>();
    back->LoadFromFileViaFormat(path, &format);
    EXPECT_EQ(Dump(*back), Dump(*t));

    try {
        back->LoadFromFileViaFormat(dir.File("Manca.DAT"), &format);
        ADD_FAILURE() << "a missing file loaded";
    } catch (const EFOpenError& e) {
        // Compares just the beginning of the message; position 0 as the result means it starts
        // with this text.
        EXPECT_EQ(e.Message().rfind("Cannot open file \"", 0), 0u) << e.Message();
    }
    // A file that cannot be opened must raise before the table gives up the rows it has.
    EXPECT_EQ(back->RecordCount(), 6000);
}

namespace {

// Rows whose index keys are hard to get right: case, long shared prefixes, letters outside
// ASCII, nulls, negative zero and ties.
// `view`, when given, is attached to the table before it opens.
std::unique_ptr<TvekMemTable> KeyedRows(TvekMemTable* view = nullptr) {
    auto t = MakeTable({{"Codice", ftString, 24}, {"N", ftInteger}, {"F", ftFloat}, {"D", ftDate}},
                       false);
    // Definitions go in while the table is closed and before CreateTable. Between them they cover
    // ignored case, a field option, a descending key, a float key and keys of two fields.
    t->IndexDefs().Add("PerCodice", "Codice", ixCaseInsensitive);
    t->IndexDefs().Add("PerCodiceLettere", "Codice:L", 0);
    t->IndexDefs().Add("PerNDiscendente", "N;Codice", ixDescending);
    t->IndexDefs().Add("PerF", "F", 0);
    t->IndexDefs().Add("PerData", "D;N", 0);
    t->CreateTable();
    if (view) view->SetAttachedTo(t.get());
    t->Open();
    // Opened after its owner but before the first row is added, so the view is already there when
    // the rows arrive.
    if (view) view->Open();
    // The first two stems differ in case alone and share 22 characters; with up to two digits a
    // code just fits the field's 24.
    const char* const stems[] = {"articolo-lungo-comune-",
                                 "Articolo-Lungo-Comune-",
                                 "b",
                                 "\xC8",
                                 "e\xE8",
                                 "",
                                 "A",
                                 "Zeta ",
                                 "alfa-"};
    for (int i = 0; i < 240; ++i) {
        // Rows 9 and 109 give the two long stems with the same number, 33, so they tie when case
        // is ignored and differ when it counts.
        const std::string code = std::string(stems[i % 9]) + std::to_string((i * 37) % 50);
        // Each eleventh code is null. F is -0.0 in each fifth row and plain 0.0 in others, such as
        // row 18, where 126 % 23 is 11. D takes six days at most, so many rows share one.
        AddRow(*t, {i % 11 == 0 ? Variant::Null() : Variant(code), (i * 13) % 17 - 8,
                    i % 5 == 0 ? Variant(-0.0) : Variant(((i * 7) % 23 - 11) * 0.5),
                    i % 9 == 0 ? Variant::Null() : Variant(EncodeDate(2024, 1, 1) + (i % 6))});
    }
    return t;
}

// The rows in the order of each index, by their position in store order.
std::vector<std::vector<int>> Orders(TvekCustomMemTable& t) {
    std::vector<std::vector<int>> out;
    TvekIndexes* indexes = t.GetIndexes();
    for (int i = 0; i < indexes->Count(); ++i) {
        const TvekIndex* index = indexes->GetIndex(i);
        std::vector<int> order;
        // Takes the numbers and not the row pointers, so a result stays comparable after the
        // indexes have been sorted again.
        for (int p = 0; p < index->Count(); ++p) order.push_back(index->Get(p)->RecordID);
        out.push_back(order);
    }
    return out;
}

// The same orders after every index is sorted again from the rows themselves.
std::vector<std::vector<int>> OrdersSortedAgain(TvekCustomMemTable& t) {
    // Marking must come first, so that UpdateIndexes sorts afresh and does not keep the order
    // under test. The table stays re-sorted, so its earlier order has to be read beforehand.
    t.GetIndexes()->MarkAllDirty();
    t.UpdateIndexes();
    return Orders(t);
}

}  // namespace

TEST(TableFormat, IndexesAfterALoadOrderTheRowsAsSortingThemAgainDoes) {
    auto source = KeyedRows();
    TvekBinaryStreamFormat format;
    // Saved in store order (the rebuild sorts) and in the order of an index (it finds them so).
    const std::string unsorted = SavedBytes(*source, format);
    source->SetIndexName("PerCodice");
    const std::string sorted = SavedBytes(*source, format);
    for (const std::string* bytes : {&unsorted, &sorted}) {
        SCOPED_TRACE(bytes == &unsorted ? "store order" : "index order");
        auto t = std::make_unique<TvekMemTable>();
        ASSERT_EQ(LoadFailure(*t, *bytes), "");
        // KeyedRows defines five indexes; the sixth is one the table has of its own accord.
        ASSERT_EQ(t->GetIndexes()->Count(), 6);
        const auto loaded = Orders(*t);
        EXPECT_EQ(loaded, OrdersSortedAgain(*t));
        t->SetIndexName("PerCodice");
        // Row 153 holds this code in small letters: 153 % 9 picks the first stem and 5661 % 50 is
        // 11. Finding it by capitals needs both the right order and the case-insensitive
        // comparison.
        ASSERT_TRUE(t->FindKey({Variant("ARTICOLO-LUNGO-COMUNE-11")}));
        EXPECT_EQ(UpperCase(t->FieldByName("Codice")->AsString()), "ARTICOLO-LUNGO-COMUNE-11");
    }

    // Rows loaded into a table that keeps its own rows, some of whose slots were freed: the new
    // rows take those slots first, out of the order they were read in.
    auto t = KeyedRows();
    t->SetIndexName("PerCodice");
    for (int n = 0; n < 30; ++n) {
        // Deletes at positions 0, 3, 6 and so on up to 87 in index order, which spreads the freed
        // slots over the store. At least 211 rows remain before each delete, so the move stays
        // inside the table.
        t->First();
        t->MoveBy(n * 3);
        t->Delete();
    }
    TvekBinaryStreamFormat rowsOnly;
    // The file does contain definitions, but with these sets empty the load keeps the table's own
    // structure and rows and adds to them: 210 kept and 240 read make 450.
    rowsOnly.sfDef = {};
    rowsOnly.sfIndexDef = {};
    TMemoryStream stream(unsorted);
    t->LoadFromStreamViaFormat(stream, &rowsOnly);
    EXPECT_EQ(t->RecordCount(), 240 - 30 + 240);
    const auto loaded = Orders(*t);
    EXPECT_EQ(loaded, OrdersSortedAgain(*t));

    // Another table on the same store keeps its own index in order with every row loaded.
    auto view = std::make_unique<TvekMemTable>();
    auto owner = KeyedRows(view.get());
    // The owner has no index on this pair of fields, so the view's order cannot be borrowed from
    // it and must be kept up during the owner's load.
    view->SetIndexFieldNames("F;N");
    TMemoryStream more(unsorted);
    owner->LoadFromStreamViaFormat(more, &rowsOnly);
    EXPECT_EQ(view->RecordCount(), 480);
    const auto seen = Orders(*view);
    EXPECT_EQ(seen, OrdersSortedAgain(*view));
    EXPECT_EQ(Orders(*owner), OrdersSortedAgain(*owner));
    view.reset();  // before the table it is attached to
}

namespace {

// Builds a ten-byte float from its parts, the significand in the first eight bytes and the sign
// with the exponent in the last two. This allows bit patterns that no double converts to. The
// parts are copied in the machine's byte order, which must be little-endian to match the file.
std::string Extended(std::uint64_t significand, std::uint16_t signExponent) {
    std::string out(10, '\0');
    std::memcpy(out.data(), &significand, 8);
    std::memcpy(out.data() + 8, &signExponent, 2);
    return out;
}

std::string Extended(double value) {
    std::string out(10, '\0');
    DoubleToExtended(value, reinterpret_cast<std::uint8_t*>(out.data()));
    return out;
}

}  // namespace

TEST(TableFormat, ExtendedFloatsAndDaysLoadToTheSameBitsStraightAsValueByValue) {
    // The leading bit of the significand is stored explicitly in this format: kTop alone with the
    // exponent of one is 1.0, and adding the bit below it gives 1.5.
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
    constexpr std::uint16_t kMinus = 0x8000;
    constexpr std::uint16_t kOne = 16383;  // the exponent of 1.0
    struct Case {
        const char* name;
        std::string bytes;
    };
    // A double keeps 53 of the 64 significand bits, so the lowest 11 are rounded away. 0x400 is
    // exactly half of the last kept unit and goes to the even neighbour, 1.0; 0x401 is just over
    // half and goes up; 64 set bits carry over into 2.0. Exponent offsets of -1022 and 1023 are
    // the ends of the normal doubles, and -1074 is the smallest subnormal.
    const std::vector<Case> floats = {
        {"zero", Extended(0, 0)},
        {"negative zero", Extended(0, kMinus)},
        {"zero significand, exponent of one", Extended(0, kOne)},
        {"one and a half", Extended(kTop | kTop >> 1, kOne)},
        {"negative", Extended(-123.25)},
        {"least normal double", Extended(kTop, kOne - 1022)},
        {"largest double", Extended(~std::uint64_t{0} << 11, kOne + 1023)},
        {"subnormal double", Extended(kTop, kOne - 1074)},
        {"too large for a double", Extended(kTop, kOne + 1024)},
        {"too small for a double", Extended(kTop, kMinus | (kOne - 1100))},
        {"halfway, rounds to even", Extended(kTop | 0x400, kOne)},
        {"above halfway, rounds up", Extended(kTop | 0x401, kOne)},
        {"rounds up into the next power of two", Extended(~std::uint64_t{0}, kOne)},
        {"extended subnormal", Extended(kTop >> 1, 0)},
        {"unnormal", Extended(kTop >> 3, kOne)},
        {"infinity", Extended(kTop, kMinus | 0x7FFF)},
        {"not a number", Extended(kTop | kTop >> 1 | 0x1234, 0x7FFF)},
        {"top exponent, zero significand", Extended(0, 0x7FFF)},
    };
    // Includes fractions on both sides of zero. A date field is expected to drop them towards
    // zero: -1.25 loads as -1, -0.5 as 0 and 45000.75 as 45000.
    const std::vector<double> days = {-693594.0, -1.25,    -0.5, 0.0,       1.0,
                                      45000.0,   45000.75, 1e-9, 2958465.0, 2958466.0};
    auto source = MakeTable({{"F", ftFloat}, {"D", ftDate}});
    const std::size_t rows = std::max(floats.size(), days.size());
    // Each cell gets a number that occurs once, so its ten bytes can be found in the saved file
    // and replaced by the pattern under test.
    for (std::size_t i = 0; i < rows; ++i)
        AddRow(*source, {1000.0 + static_cast<double>(i), EncodeDate(2000, 1, 1) + i});
    TvekBinaryStreamFormat format;
    std::string bytes = SavedBytes(*source, format);
    // Old and new value are both ten bytes, so the rest of the file does not move. The ASSERT
    // leaves just this lambda; the test goes on with the failure recorded.
    auto patch = [&](double marker, const std::string& value) {
        const std::size_t at = bytes.find(Extended(marker));
        ASSERT_NE(at, std::string::npos) << marker;
        bytes.replace(at, 10, value);
    };
    for (std::size_t i = 0; i < rows; ++i) {
        // The lists differ in length, 18 floats and 10 days, so the rows beyond the end of a list
        // get a plain 0.0 in place of their marker.
        patch(1000.0 + static_cast<double>(i), i < floats.size() ? floats[i].bytes : Extended(0.0));
        patch(EncodeDate(2000, 1, 1) + static_cast<double>(i),
              Extended(i < days.size() ? days[i] : 0.0));
    }

    auto direct = std::make_unique<TvekMemTable>();
    auto general = std::make_unique<TvekMemTable>();
    ASSERT_EQ(LoadWay(*direct, bytes, false), "");
    ASSERT_EQ(LoadWay(*general, bytes, true), "");
    direct->First();
    general->First();
    // Both tables step together, so row i in each holds pattern i.
    for (std::size_t i = 0; i < rows; ++i, direct->Next(), general->Next()) {
        const double f = direct->FieldByName("F")->AsFloat();
        if (i < floats.size()) {
            SCOPED_TRACE(floats[i].name);
            const double expected =
                ExtendedToDouble(reinterpret_cast<const std::uint8_t*>(floats[i].bytes.data()));
            // Compared as bits because == would call -0.0 and 0.0 equal and a not-a-number
            // different from itself.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(f), std::bit_cast<std::uint64_t>(expected));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(f),
                      std::bit_cast<std::uint64_t>(general->FieldByName("F")->AsFloat()));
        }
        if (i < days.size()) {
            SCOPED_TRACE(days[i]);
            EXPECT_EQ(direct->FieldByName("D")->AsDateTime(),
                      general->FieldByName("D")->AsDateTime());
            EXPECT_EQ(direct->FieldByName("D")->AsDateTime(),
                      static_cast<double>(static_cast<std::int64_t>(days[i])));
        }
    }
}
