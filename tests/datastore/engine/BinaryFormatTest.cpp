/*
 * Pins the binary table format from both sides: the exact bytes a table saves to, and what a load
 * makes of current, older, damaged or cut-off bytes. Saved turns a test table into bytes,
 * LoadFailure reads bytes into a table and returns the error text, and Loaded does the same where
 * no error is expected. Layouts the saver does not write are put together by File and WriteField
 * with a TWriter. Beyond the values, the tests check that locks, disabled controls, filter and
 * state are back in place after a save or a failed load.
 */
#include <gtest/gtest.h>

#include <set>

#include "datastore/engine/BinaryFormat.h"
#include "datastore/engine/StreamFormatErrors.h"
#include "datastore/engine/StreamFormatIO.h"
#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/stream/ComponentStream.h"
#include "tests/datastore/engine/FormatTestTable.h"
#include "tests/testkit/TempDir.h"

namespace {

// Going through unsigned char matters: a byte such as 0xFB would be negative as a signed char, and
// the shift would give an index outside `digits`. It comes out as "FB", with one blank between
// bytes.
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

// The format is passed in so that a test can change its flags first or look at its SaveMap
// afterwards.
std::string Saved(FormatTestTable& table, TvekBinaryStreamFormat& format) {
    TMemoryStream stream;
    SaveToStreamViaFormat(table, stream, &format);
    return stream.Bytes();
}

std::string Saved(FormatTestTable& table) {
    TvekBinaryStreamFormat format;
    return Saved(table, format);
}

// Loads `bytes` into a fresh table and returns the failure's message ("" when none).
std::string LoadFailure(const std::string& bytes, FormatTestTable& into) {
    TvekBinaryStreamFormat format;
    TBytesReadStream stream(bytes);
    // Only the library's Exception is turned into text. Anything else escapes and fails the
    // calling test, which the corruption tests below rely on.
    try {
        LoadFromStreamViaFormat(into, stream, &format);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

FormatTestTable Loaded(const std::string& bytes) {
    FormatTestTable table;
    const std::string failure = LoadFailure(bytes, table);
    // A non-fatal check, because googletest's ASSERT macros return without a value and cannot be
    // used in a function that returns a table.
    EXPECT_EQ(failure, "");
    return table;
}

// The bytes of a hand-built file: signature, version and then `body`.
std::string File(int version, const std::function<void(TWriter&)>& body) {
    TMemoryStream stream;
    {
        // The inner block ends the writer before the bytes are taken, so nothing it might still
        // hold back is missing from them.
        TWriter w(stream, 0);
        w.WriteSignature();
        w.WriteInteger(version);
        body(w);
    }
    return stream.Bytes();
}

// Writes one entry of the field list in the order the reader expects. The last two texts joined
// the layout with versions 250 and 251. They must be left out for older ones, where the reader
// would take them for the start of the next field.
void WriteField(TWriter& w, const char* name, const char* type, int size, int version = 251) {
    w.WriteString(name);
    w.WriteString(type);
    w.WriteInteger(size);
    w.WriteString(name);
    w.WriteString("");
    w.WriteInteger(0);
    w.WriteBoolean(false);
    w.WriteBoolean(false);
    if (version >= 250) w.WriteString("Data");
    if (version >= 251) w.WriteString("");
}

FormatTestTable InvoiceTable() {
    FormatTestTable t;
    t.Add("Codice", FieldTypeNo::String, 30)
        .Add("Quantita", FieldTypeNo::Integer)
        .Add("Prezzo", FieldTypeNo::Currency)
        .Add("Data", FieldTypeNo::Date)
        .Add("Omaggio", FieldTypeNo::Boolean)
        .Add("Note", FieldTypeNo::Memo);
    // The flags stand for not descending, case-insensitive and unique; the round trip below checks
    // each of them.
    t.indexDefs.push_back({"CodiceIdx", "Codice", false, true, true});
    return t;
}

}  // namespace

TEST(BinaryFormat, AnEmptyTableWritesItsDefinitionsAndAnEmptyRowList) {
    FormatTestTable t;
    t.Add("Nome", FieldTypeNo::String, 20);
    // The field, index and row lists follow the version in this order, and each is opened and
    // closed even when it has no entries.
    EXPECT_EQ(Hex(Saved(t)),
              "54 50 46 30 03 FB 00 "  // signature, version 251
              "01 06 04 4E 6F 6D 65 06 06 53 74 72 69 6E 67 02 14 06 04 4E 6F 6D 65 06 00 02 00 "
              "08 08 06 04 44 61 74 61 06 00 00 "  // field list
              "01 00 "                             // index list
              "01 00");                            // rows
}

TEST(BinaryFormat, RowsAndIndexDefinitionsByteForByte) {
    FormatTestTable t;
    t.Add("N", FieldTypeNo::Integer).Add("B", FieldTypeNo::Boolean).Add("D", FieldTypeNo::Date);
    t.indexDefs.push_back({"I", "N", true, false, true});
    // The numbers are chosen for their width. 40000 exceeds the 32767 of two signed bytes and
    // takes four; -129 lies just below the -128 of one byte and takes two. Together the rows cover
    // true, null, a float and a row status other than 0.
    t.AppendRow({Int(40000), Int(1), Null()});
    t.AppendRow({Int(-129), Null(), Flt(1.0)}, 1);
    const std::string hex = Hex(Saved(t));
    const std::string tail =
        "01 06 01 49 06 01 4E 06 01 49 09 08 08 09 00 "                    // index entry, end
        "01 "                                                              // row list
        "01 02 00 08 04 40 9C 00 00 08 09 09 00 "                          // 40000, true, null
        "01 02 01 08 03 7F FF 09 08 05 00 00 00 00 00 00 00 80 FF 3F 00 "  // status 1, 1.0
        "00";
    // Checked first because the subtraction below is unsigned and would wrap around if the output
    // were shorter than the tail. Comparing just the end leaves out the field list, which the
    // previous test covers.
    ASSERT_GE(hex.size(), std::string(tail).size());
    EXPECT_EQ(hex.substr(hex.size() - std::string(tail).size()), tail);
}

TEST(BinaryFormat, StringsOf255And256BytesTakeTheShortAndLongForms) {
    FormatTestTable t;
    // 255 is the largest length that fits into the single length byte of the short form. One
    // character more needs the long form with its four-byte length, low byte first: 00 01 00 00
    // for 256.
    t.Add("S", FieldTypeNo::String, 300);
    t.AppendRow({Str(std::string(255, 'a'))});
    t.AppendRow({Str(std::string(256, 'b'))});
    const std::string bytes = Saved(t);
    // The explicit lengths 6 and 9 are needed because the literals contain zero bytes, at which a
    // plain C string would end.
    EXPECT_NE(bytes.find(std::string("\x01\x02\x00\x08\x06\xFF", 6) + std::string(255, 'a') +
                         std::string(1, '\0')),
              std::string::npos);
    EXPECT_NE(
        bytes.find(std::string("\x01\x02\x00\x08\x0C\x00\x01\x00\x00", 9) + std::string(256, 'b')),
        std::string::npos);
    FormatTestTable back = Loaded(bytes);
    ASSERT_EQ(back.RowCount(), 2);
    EXPECT_EQ(back.Row(0).values[0].s, std::string(255, 'a'));
    EXPECT_EQ(back.Row(1).values[0].s, std::string(256, 'b'));
}

TEST(BinaryFormat, RoundTripKeepsStructureValuesAndNulls) {
    FormatTestTable t = InvoiceTable();
    t.fields[0].DisplayLabel = "Codice articolo";
    t.fields[0].Required = true;
    t.fields[1].ReadOnly = true;
    t.fields[1].EditMask = "999";
    t.fields[1].DisplayWidth = 7;
    // Each value sits on an edge: a currency counted in ten-thousandths, a false that must not
    // turn into null, and a text with a line break and a zero byte. The length 14 keeps that zero
    // byte and the letter after it in the string.
    t.AppendRow({Str("ART1"), Int(3), Int(123450), Flt(EncodeDate(2024, 1, 31)), Int(0),
                 Str(std::string("riga\r\nsecond\0a", 14))});
    // The byte 0x80 lies outside ASCII and has to come back as the same single byte. The other
    // five fields are null, one for each remaining field type.
    t.AppendRow({Str("\x80 tondo"), Null(), Null(), Null(), Null(), Null()});
    const std::string bytes = Saved(t);

    FormatTestTable back = Loaded(bytes);
    ASSERT_EQ(back.fields.size(), t.fields.size());
    for (std::size_t i = 0; i < t.fields.size(); ++i) {
        EXPECT_EQ(back.fields[i].Name, t.fields[i].Name);
        EXPECT_EQ(back.fields[i].DataType, t.fields[i].DataType);
        EXPECT_EQ(back.fields[i].Size, t.fields[i].Size);
        EXPECT_EQ(back.fields[i].Required, t.fields[i].Required);
        EXPECT_EQ(back.fields[i].ReadOnly, t.fields[i].ReadOnly);
        EXPECT_EQ(back.fields[i].EditMask, t.fields[i].EditMask);
        EXPECT_EQ(back.fields[i].DisplayWidth, t.fields[i].DisplayWidth);
    }
    EXPECT_EQ(back.fields[0].DisplayLabel, "Codice articolo");
    EXPECT_EQ(back.fields[2].DisplayLabel, "Prezzo");  // the name stands in for a missing label
    ASSERT_EQ(back.indexDefs.size(), 1u);
    EXPECT_EQ(back.indexDefs[0].Name, "CodiceIdx");
    EXPECT_EQ(back.indexDefs[0].Fields, "Codice");
    EXPECT_TRUE(back.indexDefs[0].CaseInsensitive);
    EXPECT_TRUE(back.indexDefs[0].Unique);
    EXPECT_FALSE(back.indexDefs[0].Descending);
    ASSERT_EQ(back.RowCount(), 2);
    const auto& r0 = back.Row(0).values;
    EXPECT_EQ(r0[0].s, "ART1");
    EXPECT_EQ(r0[1].i, 3);
    EXPECT_EQ(r0[2].i, 123450);  // 12.345 through the extended float and back, exactly
    EXPECT_EQ(r0[3].d, EncodeDate(2024, 1, 31));
    EXPECT_FALSE(r0[4].null);
    EXPECT_EQ(r0[4].i, 0);
    EXPECT_EQ(r0[5].s, std::string("riga\r\nsecond\0a", 14));
    for (std::size_t i = 1; i < back.Row(1).values.size(); ++i) {
        EXPECT_TRUE(back.Row(1).values[i].null) << i;
    }
    EXPECT_EQ(back.Row(1).values[0].s, "\x80 tondo");
    // Both rows were counted and the load reports that it got through the whole table.
    EXPECT_EQ(back.loadCount, 2);
    EXPECT_TRUE(back.loadedCompletely);
    // The same table saves to the same bytes again.
    EXPECT_EQ(Saved(back), bytes);
}

// Zero is a legal date and a legal time here. With a null flag stored beside each value the two
// must not be taken for empty, unlike in the layouts before 249 tested next.
TEST(BinaryFormat, AZeroDateAndAMidnightTimeWithAValueFlagStayValues) {
    FormatTestTable t;
    t.Add("D", FieldTypeNo::Date).Add("T", FieldTypeNo::Time);
    t.AppendRow({Flt(0.0), Flt(0.0)});
    FormatTestTable back = Loaded(Saved(t));
    ASSERT_EQ(back.RowCount(), 1);
    EXPECT_FALSE(back.Row(0).values[0].null);
    EXPECT_FALSE(back.Row(0).values[1].null);
    EXPECT_EQ(back.Row(0).values[0].d, 0.0);
}

TEST(BinaryFormat, OlderLayoutsRead) {
    struct Case {
        const char* name;
        int version;
        bool expectIndex;
    };
    // The versions sit on the steps of the layout. From 200 on there is an index list, from 230
    // each row is a list of its own with a status, from 249 each value has a null flag, and 250
    // and 251 each add a text to the field entry. 252 is written like 251 and checks that a higher
    // version number is not refused.
    for (const Case c : {Case{"249", 249, true}, Case{"250", 250, true}, Case{"252", 252, true},
                         Case{"230", 230, true}, Case{"200", 200, true}, Case{"199", 199, false}}) {
        SCOPED_TRACE(c.name);
        const int layout = c.version >= 251 ? 251 : c.version;
        const std::string bytes = File(c.version, [&](TWriter& w) {
            w.WriteListBegin();
            WriteField(w, "N", "Integer", 0, layout);
            WriteField(w, "D", "Date", 0, layout);
            w.WriteListEnd();
            // At version 199 the row list follows the field list directly. An index list written
            // here would be read as rows.
            if (c.version >= 200) {
                w.WriteListBegin();
                w.WriteString("I");
                w.WriteString("N");
                w.WriteString("I");
                w.WriteBoolean(false);
                w.WriteBoolean(false);
                w.WriteBoolean(false);
                w.WriteBoolean(true);
                w.WriteListEnd();
            }
            w.WriteListBegin();
            for (int n : {7, 8}) {
                // Before 230 the values of all rows simply follow one another, and the field count
                // tells where a row ends.
                if (c.version >= 230) {
                    w.WriteListBegin();
                    w.WriteInteger(0);
                }
                if (c.version >= 249) w.WriteBoolean(false);
                w.WriteInteger(n);
                if (c.version >= 249) w.WriteBoolean(false);
                // The first row gets the date 0.0 and the second 45000, so the same file shows an
                // empty date and a real one.
                w.WriteFloat(n == 7 ? 0.0 : 45000.0);
                if (c.version >= 230) w.WriteListEnd();
            }
            w.WriteListEnd();
        });
        FormatTestTable back = Loaded(bytes);
        ASSERT_EQ(back.RowCount(), 2);
        EXPECT_EQ(back.Row(0).values[0].i, 7);
        EXPECT_EQ(back.Row(1).values[0].i, 8);
        // Without null flags a zero date is how an empty date was stored.
        EXPECT_EQ(back.Row(0).values[1].null, c.version < 249);
        EXPECT_EQ(back.Row(1).values[1].d, 45000.0);
        EXPECT_EQ(back.indexDefs.size(), c.expectIndex ? 1u : 0u);
    }
}

TEST(BinaryFormat, AFileWithoutVersionValueReadsAsTheOldestLayout) {
    // The signature is put in front by hand and no version number follows it. The reader meets the
    // start of a list where a number could stand and has to fall back to the oldest layout: no
    // index list, no row lists, no null flags.
    std::string bytes = "TPF0";
    TMemoryStream stream;
    {
        TWriter w(stream, 0);
        w.WriteListBegin();
        WriteField(w, "N", "Integer", 0, 100);
        w.WriteListEnd();
        w.WriteListBegin();
        w.WriteInteger(5);
        w.WriteListEnd();
    }
    FormatTestTable back = Loaded(bytes + stream.Bytes());
    ASSERT_EQ(back.RowCount(), 1);
    EXPECT_EQ(back.Row(0).values[0].i, 5);
}

TEST(BinaryFormat, AFileWithoutDefinitionsLoadsIntoTheTablesOwnStructure) {
    FormatTestTable source;
    source.Add("A", FieldTypeNo::Integer).Add("B", FieldTypeNo::String, 5);
    source.AppendRow({Int(1), Str("x")});
    TvekBinaryStreamFormat noDefs;
    // With both flag sets empty the field and index lists are still written, but without entries.
    // The first 11 bytes checked below are therefore the signature, the version and two empty
    // lists.
    noDefs.sfDef = {};
    noDefs.sfIndexDef = {};
    const std::string bytes = Saved(source, noDefs);
    EXPECT_EQ(Hex(bytes.substr(0, 11)), "54 50 46 30 03 FB 00 01 00 01 00");

    FormatTestTable target;
    target.Add("X", FieldTypeNo::Integer).Add("Y", FieldTypeNo::String, 5);
    EXPECT_EQ(LoadFailure(bytes, target), "");
    // The target keeps its own names. The values arrive by position, A into X and B into Y, so
    // such a file needs a table with matching fields in the same order.
    EXPECT_EQ(target.fields[0].Name, "X");
    ASSERT_EQ(target.RowCount(), 1);
    EXPECT_EQ(target.Row(0).values[1].s, "x");
}

TEST(BinaryFormat, DefinitionsReplaceTheTablesFields) {
    FormatTestTable source;
    source.Add("Nuovo", FieldTypeNo::Integer);
    const std::string bytes = Saved(source);
    FormatTestTable target;
    // The target differs in number, names and types, so one field called "Nuovo" can only come
    // from the file.
    target.Add("Vecchio", FieldTypeNo::String, 10).Add("Altro", FieldTypeNo::Float);
    EXPECT_EQ(LoadFailure(bytes, target), "");
    ASSERT_EQ(target.fields.size(), 1u);
    EXPECT_EQ(target.fields[0].Name, "Nuovo");
}

TEST(BinaryFormat, AllRowsAreSavedWhateverTheFilterRangeAndMasterLinkAndTheyComeBack) {
    FormatTestTable t = InvoiceTable();
    for (int i = 0; i < 5; ++i) t.AppendRow({Str("A" + std::to_string(i)), Int(i)});
    t.filtered = true;
    // Lets the rows with an even number through: 0, 2 and 4 of the five. This gives the count of 3
    // further down, when the filter is left on.
    t.rowFilter = [](const FormatTestRow& r) { return r.values[1].i % 2 == 0; };
    t.rangeActive = true;
    t.masterDetail = true;
    const std::string bytes = Saved(t);
    // The log shows what was in force while the rows were read: nothing here, all three
    // restrictions in the second save. The flags themselves must be set again afterwards, as a
    // save may not change what the user sees.
    EXPECT_EQ(t.log, std::vector<std::string>{"unfiltered"});
    EXPECT_TRUE(t.filtered);
    EXPECT_TRUE(t.rangeActive);
    EXPECT_TRUE(t.masterDetail);
    // Back to zero means that each lock and each disabling of the controls during the save was
    // undone.
    EXPECT_EQ(t.locks, 0);
    EXPECT_EQ(t.controlsDisabled, 0);
    EXPECT_EQ(t.state, TvekFormatTable::State::Browse);
    EXPECT_EQ(t.saveCount, 5);
    EXPECT_EQ(Loaded(bytes).RowCount(), 5);

    // Without the flags the filter decides.
    TvekBinaryStreamFormat keep;
    keep.sfFiltered = {};
    keep.sfIgnoreRange = {};
    keep.sfIgnoreMasterDetail = {};
    t.log.clear();
    EXPECT_EQ(Loaded(Saved(t, keep)).RowCount(), 3);
    EXPECT_EQ(t.log, std::vector<std::string>{"filtered ranged linked"});
}

TEST(BinaryFormat, SaveLimitCutsTheRowsAndSaysSo) {
    FormatTestTable t;
    t.Add("N", FieldTypeNo::Integer);
    for (int i = 0; i < 25; ++i) t.AppendRow({Int(i)});
    // Ten of the 25 rows are written. The file is still complete in its form and loads without an
    // error, so savedCompletely is what tells the caller that rows are missing.
    t.saveLimit = 10;
    FormatTestTable back = Loaded(Saved(t));
    EXPECT_EQ(back.RowCount(), 10);
    EXPECT_FALSE(t.savedCompletely);
    EXPECT_EQ(t.saveCount, 10);
}

TEST(BinaryFormat, FieldChoiceFollowsKindVisibilityAndBlobFlags) {
    FormatTestTable t;
    t.Add("Data", FieldTypeNo::Integer)
        .Add("Calc", FieldTypeNo::Integer)
        .Add("Internal", FieldTypeNo::Integer)
        .Add("Hidden", FieldTypeNo::Integer)
        .Add("Blob", FieldTypeNo::Blob);
    t.fields[1].Kind = FieldKindNo::Calculated;
    t.fields[2].Kind = FieldKindNo::InternalCalc;
    t.fields[3].Visible = false;
    TvekBinaryStreamFormat format;
    Saved(t, format);
    // The map has one entry per field: its own number when it is saved, -1 when it is left out.
    // The calculated field is left out, while the internally calculated one counts as stored data.
    EXPECT_EQ(format.SaveMap(), (std::vector<int>{0, -1, 2, 3, 4}));
    format.sfBlobs = {};
    format.sfNonVisible = {};
    Saved(t, format);
    // Without the two flags the hidden field 3 and the blob field 4 drop out as well.
    EXPECT_EQ(format.SaveMap(), (std::vector<int>{0, -1, 2, -1, -1}));
}

TEST(BinaryFormat, DeltasWriteOlderVersionsAndReadThemBack) {
    FormatTestTable t;
    t.Add("N", FieldTypeNo::Integer);
    t.AppendRow({Int(2)}, 1);
    // The row now stands for a changed record: the present value 2 with status 1, and behind it
    // the former value 1 with status 0.
    t.slots[0]->older.push_back({0, {Int(1)}, {}});
    TvekBinaryStreamFormat format;
    format.sfDeltas = {sfSaveDeltas};
    const std::string bytes = Saved(t, format);
    // The older version follows inside the same row list, before its closing byte. Loaded uses a
    // format with default flags, so reading the versions back does not depend on sfSaveDeltas.
    EXPECT_NE(bytes.find(std::string("\x01\x02\x01\x08\x02\x02\x02\x00\x08\x02\x01\x00", 12)),
              std::string::npos);
    FormatTestTable back = Loaded(bytes);
    ASSERT_EQ(back.RowCount(), 1);
    ASSERT_EQ(back.Row(0).older.size(), 1u);
    EXPECT_EQ(back.Row(0).older[0].values[0].i, 1);
    EXPECT_EQ(back.Row(0).status, 1);
}

TEST(BinaryFormat, AutoIncValuesRaiseTheCounterAndLoadLimitStops) {
    FormatTestTable t;
    t.Add("Id", FieldTypeNo::AutoInc);
    // The largest value stands in the middle, so the expected 41 cannot come from taking the last
    // row or the row count.
    for (int v : {5, 41, 7}) t.AppendRow({Int(v)});
    const std::string bytes = Saved(t);
    FormatTestTable back = Loaded(bytes);
    EXPECT_EQ(back.autoIncMax, 41);
    FormatTestTable limited;
    // Stopping after two of three rows is not an error: the message stays empty and
    // loadedCompletely reports the cut.
    limited.loadLimit = 2;
    EXPECT_EQ(LoadFailure(bytes, limited), "");
    EXPECT_EQ(limited.RowCount(), 2);
    EXPECT_FALSE(limited.loadedCompletely);
}

// One damaged input and the exact message it must raise. An empty message means that the load is
// expected to succeed.
struct BadFile {
    const char* name;
    std::string bytes;
    const char* message;
};

class BinaryFormatErrors : public testing::TestWithParam<BadFile> {};

// The checks after the load hold for each input, wherever the reader gave up: no lock left,
// controls enabled, browse state and indexes on again. Otherwise a table would be stuck after one
// bad file.
TEST_P(BinaryFormatErrors, RaiseTheirMessageAndLeaveTheTableUsable) {
    FormatTestTable t;
    t.Add("N", FieldTypeNo::Integer);
    EXPECT_EQ(LoadFailure(GetParam().bytes, t), GetParam().message);
    EXPECT_EQ(t.locks, 0);
    EXPECT_EQ(t.controlsDisabled, 0);
    EXPECT_EQ(t.state, TvekFormatTable::State::Browse);
    EXPECT_TRUE(t.enableIndexes);
    EXPECT_FALSE(t.internalCopying);
}

// The inputs are built with the real writer, so they are well formed up to the one bad place. Some
// stop right after it: the refusal has to come from the value itself, as reading on would give
// "Stream read error" instead.
INSTANTIATE_TEST_SUITE_P(
    Files, BinaryFormatErrors,
    testing::Values(BadFile{"Empty", "", "Stream read error"},
                    BadFile{"WrongSignature", "TPF1\x03\xFB", "Invalid stream format"},
                    BadFile{"CursorType",
                            File(251,
                                 [](TWriter& w) {
                                     w.WriteListBegin();
                                     WriteField(w, "C", "Cursor", 0);
                                     w.WriteListEnd();
                                 }),
                            "Unknown field type (Cursor)"},
                    BadFile{"UnknownType",
                            File(251,
                                 [](TWriter& w) {
                                     w.WriteListBegin();
                                     // The message repeats the name found in the file, so Cursor
                                     // and this unheard-of type are reported alike.
                                     WriteField(w, "C", "Varchar", 0);
                                     w.WriteListEnd();
                                 }),
                            "Unknown field type (Varchar)"},
                    BadFile{"BooleanWithAnotherTag",
                            File(251,
                                 [](TWriter& w) {
                                     w.WriteListBegin();
                                     WriteField(w, "B", "Boolean", 0);
                                     w.WriteListEnd();
                                     w.WriteListBegin();
                                     w.WriteListEnd();
                                     w.WriteListBegin();
                                     w.WriteListBegin();
                                     w.WriteInteger(0);
                                     w.WriteBoolean(false);
                                     w.WriteInteger(1);  // not a boolean tag
                                     w.WriteListEnd();
                                     w.WriteListEnd();
                                 }),
                            "Invalid property value"},
                    BadFile{"StringWhereSizeIsDue",
                            File(251,
                                 [](TWriter& w) {
                                     w.WriteListBegin();
                                     w.WriteString("N");
                                     w.WriteString("Integer");
                                     // The size is given as the text "0". The reader must refuse
                                     // it for its kind and not convert it.
                                     w.WriteString("0");
                                 }),
                            "Invalid property value"},
                    BadFile{"NegativeSize",
                            File(251,
                                 [](TWriter& w) {
                                     w.WriteListBegin();
                                     WriteField(w, "S", "String", -5);
                                     w.WriteListEnd();
                                 }),
                            "Invalid property value"},
                    BadFile{"StatusOutOfRange",
                            File(251,
                                 [](TWriter& w) {
                                     w.WriteListBegin();
                                     w.WriteListEnd();
                                     w.WriteListBegin();
                                     w.WriteListEnd();
                                     w.WriteListBegin();
                                     w.WriteListBegin();
                                     w.WriteInteger(9);
                                 }),
                            "Invalid property value"},
                    BadFile{"DateBeyondTheCalendar",
                            File(251,
                                 [](TWriter& w) {
                                     w.WriteListBegin();
                                     WriteField(w, "D", "Date", 0);
                                     w.WriteListEnd();
                                     w.WriteListBegin();
                                     w.WriteListEnd();
                                     w.WriteListBegin();
                                     w.WriteListBegin();
                                     w.WriteInteger(0);
                                     w.WriteBoolean(false);
                                     // A finite number, but far beyond any day a date can stand
                                     // for, so a check for infinity alone would let it pass.
                                     w.WriteFloat(1e300);
                                 }),
                            "Invalid property value"},
                    BadFile{"NoFieldAnywhere",
                            File(251,
                                 [](TWriter& w) {
                                     // Three empty lists load without an error because the test's
                                     // table brings its own field N. The next test reads the same
                                     // bytes into a table without fields.
                                     w.WriteListBegin();
                                     w.WriteListEnd();
                                     w.WriteListBegin();
                                     w.WriteListEnd();
                                     w.WriteListBegin();
                                     w.WriteListEnd();
                                 }),
                            ""}),
    [](const testing::TestParamInfo<BadFile>& info) { return info.param.name; });

TEST(BinaryFormat, ALoadIntoATableWithoutFieldsCannotDetermineTheFieldCount) {
    FormatTestTable empty;
    // Closed and without fields, so neither the file nor the table can say how many values a row
    // has. The failure must leave no lock behind.
    empty.open = false;
    const std::string bytes = File(251, [](TWriter& w) {
        for (int i = 0; i < 3; ++i) {
            w.WriteListBegin();
            w.WriteListEnd();
        }
    });
    EXPECT_EQ(LoadFailure(bytes, empty), "Couldnt determine field count for load.");
    EXPECT_EQ(empty.locks, 0);
}

TEST(BinaryFormat, ATruncatedOrCorruptedFileRaisesAtEveryBytePosition) {
    FormatTestTable t = InvoiceTable();
    for (int i = 0; i < 3; ++i) {
        // The 300-character note forces the long text form, so the cuts and changes below also hit
        // a four-byte length.
        t.AppendRow({Str("ART" + std::to_string(i)), Int(i * 1000), Int(12345 * i), Flt(45000 + i),
                     Int(i % 2), Str(std::string(300, 'n'))});
    }
    const std::string bytes = Saved(t);
    const std::set<std::string> known = {"Stream read error", "Invalid property value",
                                         "Invalid stream format"};
    // Covers each proper prefix, the empty one included. The file ends with the byte that closes
    // the row list, so even the longest prefix makes the reader ask for one byte too many.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        FormatTestTable target;
        const std::string failure = LoadFailure(bytes.substr(0, length), target);
        ASSERT_EQ(failure, "Stream read error") << "length " << length;
    }
    // Every byte changed to each of a few values: never a crash, only the reader's errors (or a
    // file that still reads).
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // 0x00 and 0x01 end and begin lists and 0x06 and 0x0C introduce short and long texts, as
        // the byte tests above show. Written in the wrong place they change the structure of the
        // file and not just a value.
        for (unsigned char value : {0x00, 0x01, 0x06, 0x0C, 0x7F, 0xFF}) {
            std::string bad = bytes;
            bad[at] = static_cast<char>(value);
            FormatTestTable target;
            const std::string failure = LoadFailure(bad, target);
            // Two messages carry a name from the damaged file, so they are matched by their
            // beginning. An empty failure is fine too: a change inside a text or a number can
            // leave a file that still reads.
            if (failure.empty() || known.count(failure) ||
                failure.rfind("Unknown field type", 0) == 0 ||
                failure.rfind("Duplicate field name", 0) == 0 ||
                failure == "Couldnt determine field count for load.") {
                continue;
            }
            ADD_FAILURE() << "byte " << at << " = " << int(value) << ": " << failure;
        }
    }
}

TEST(BinaryFormat, SavingToAFileReplacesItWholeAndAFailedWriteKeepsTheOld) {
    TempDir dir;
    const std::string path = dir.File("Articoli.DAT");
    FormatTestTable t = InvoiceTable();
    t.AppendRow({Str("A")});
    TvekBinaryStreamFormat format;
    // The old content is longer than the new one, so leftovers behind the table would show in the
    // comparison.
    WriteFileAtomically(path, std::string(5000, 'x'));
    SaveToFileViaFormat(t, path, &format);
    const std::string first = ReadFileBytes(path);
    EXPECT_EQ(first, Saved(t));

    // The extra row makes the second save differ from the first. If the failing save had touched
    // the file, the comparison after the block would notice it.
    t.AppendRow({Str("B")});
    {
        FailingFileLayer failing(1, 0);
        // The replacement lasts until the end of the block, so the file is read back and saved
        // again through the normal layer.
        ScopedFileLayer scope(failing);
        EXPECT_THROW(SaveToFileViaFormat(t, path, &format), EFCreateError);
    }
    EXPECT_EQ(ReadFileBytes(path), first);

    // Appending puts a second complete table, signature included, behind the first. A load stops
    // after the first, hence one row although the second table has two.
    format.sfAppend = {sfSaveAppend};
    SaveToFileViaFormat(t, path, &format);
    EXPECT_EQ(ReadFileBytes(path), first + Saved(t));

    FormatTestTable back;
    LoadFromFileViaFormat(back, path, &format);
    EXPECT_EQ(back.RowCount(), 1);  // the first table of the file
    FormatTestTable untouched = InvoiceTable();
    EXPECT_THROW(LoadFromFileViaFormat(untouched, dir.File("missing.DAT"), &format), EFOpenError);
    // A missing file must be noticed before the table's own fields are cleared; all six are still
    // there.
    EXPECT_EQ(untouched.fields.size(), 6u);
}

TEST(BinaryFormat, NoFormatAndClosedTablesAreRefused) {
    FormatTestTable t;
    t.Add("N", FieldTypeNo::Integer);
    TMemoryStream s;
    // Written as try and catch because the message is checked too. ADD_FAILURE covers the case
    // that nothing is thrown.
    try {
        SaveToStreamViaFormat(t, s, nullptr);
        ADD_FAILURE();
    } catch (const EMemTableError& e) {
        EXPECT_EQ(e.Message(), "No format specified.");
    }
    t.open = false;
    TvekBinaryStreamFormat format;
    EXPECT_THROW(SaveToStreamViaFormat(t, s, &format), EDatabaseError);
}

TEST(BinaryFormat, VersionAndBufferSize) {
    TvekBinaryStreamFormat format;
    EXPECT_EQ(format.Version(), "3.00");
    EXPECT_EQ(format.BufferSize(), 16384);
    // A size below the 16384 the format starts with has no effect, while the larger one below is
    // taken as given.
    format.SetBufferSize(100);
    EXPECT_EQ(format.BufferSize(), 16384);
    format.SetBufferSize(65536);
    EXPECT_EQ(format.BufferSize(), 65536);
    TvekStreamFormat base;
    EXPECT_EQ(base.Version(), "1.00");
}

// The kept inputs of the fuzz runs (and the seed they start from) replay without a crash: each
// loads or raises one of the reader's errors.
TEST(BinaryFormat, KeptFuzzInputsReplay) {
    const std::string folder = std::string(ZV_SOURCE_DIR) + "/tests/data/tablefiles/";
    int files = 0;
    for (const std::string& name : ListFolder(folder, "*")) {
        ++files;
        FormatTestTable table;
        const std::string failure = LoadFailure(ReadFileBytes(folder + name), table);
        // The seed is the one input whose content is known, so its rows are checked. For the other
        // inputs it is enough that LoadFailure returns and that no lock is left.
        if (name == "seed_invoice_lines.DAT") {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(table.RowCount(), 3);
            ASSERT_EQ(table.fields.size(), 8u);
            EXPECT_EQ(table.Row(2).values[7].i, 123450);
            EXPECT_TRUE(table.Row(2).values[3].null);
        }
        EXPECT_EQ(table.locks, 0) << name;
    }
    // Without this check a missing or empty folder would let the test pass without replaying
    // anything.
    EXPECT_GE(files, 1);
}
