/*
 * Pins down how TIniFile reads, rewrites and lists ini files. Most tests write a small file with
 * chosen bytes, or build one through the write methods, and then read it back by key, by section
 * or as typed values. Where the file itself matters, a second TIniFile is opened on the same path
 * or the raw bytes are compared, so that what the first object holds in memory cannot hide a
 * missing write. The last test puts a failing file layer under the class to check that a write
 * that breaks off leaves the earlier contents.
 */
#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/base/SafeFile.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"
#include "platform/ini/IniFile.h"
#include "tests/testkit/TempDir.h"

// A lookup stops at the first section with the name and, inside it, at the first key; later
// duplicates are neither merged nor used as a fallback.
TEST(IniFile, SectionsAndKeysIgnoreCaseAndTheFirstMatchWins) {
    TempDir dir;
    WriteFileAtomically(
        dir.File("a.ini"),
        "[EMail]\r\nServerSMTP=smtp.one\r\nserversmtp=smtp.two\r\n[Email]\r\nUser=x\r\n");
    TIniFile ini(dir.File("a.ini"));
    EXPECT_EQ(ini.ReadString("email", "SERVERSMTP", "-"), "smtp.one");
    EXPECT_EQ(ini.ReadString("EMAIL", "User", "-"), "-");  // the second [Email] is never reached
    EXPECT_TRUE(ini.SectionExists("eMaIl"));
    EXPECT_FALSE(ini.ValueExists("EMail", "Port"));
}

// Values read without their surrounding blanks, the file keeps what was written.
TEST(IniFile, ValuesKeepEqualsSignsAndWindowsBytesAndLoseTheirBlanks) {
    TempDir dir;
    // Byte 0x80 is the euro sign in Windows-1252. The "€" in the expected texts must compile to
    // that same single byte for the comparisons to hold.
    WriteFileAtomically(dir.File("a.ini"), "[S]\n  Key  = a=b \nEuro=\x80 già\nLead=   tre\n");
    TIniFile ini(dir.File("a.ini"));
    EXPECT_EQ(ini.ReadString("S", "Key", ""), "a=b");
    EXPECT_EQ(ini.ReadString("S", "Euro", ""), "€ già");
    EXPECT_EQ(ini.ReadString("S", "Lead", ""), "tre");
    // The blanks go to the file as given and are taken off by the reading, which the comparison of
    // the raw bytes below confirms.
    ini.WriteString("S", "New", " spaced ");
    EXPECT_EQ(ini.ReadString("S", "New", ""), "spaced");
    TIniFile again(dir.File("a.ini"));
    EXPECT_EQ(again.ReadString("S", "New", ""), "spaced");
    EXPECT_EQ(again.ReadString("S", "Lead", ""), "tre");
    // The rewriting normalises some things: "  Key  = a=b " becomes "Key= a=b", line ends become
    // CRLF and an empty line closes the section. The blanks right after "=" survive, as in "Lead=
    // tre".
    EXPECT_EQ(ReadFileBytes(dir.File("a.ini")),
              "[S]\r\nKey= a=b\r\nEuro=€ già\r\nLead=   tre\r\nNew= spaced \r\n\r\n");
    // The section's values come trimmed after "=" too, as each key's read gives them.
    TStringList values;
    again.ReadSectionValues("s", values);
    EXPECT_EQ(values.ToVector(),
              (std::vector<std::string>{"Key=a=b", "Euro=€ già", "Lead=tre", "New=spaced"}));
}

TEST(IniFile, TypedReadsIgnoreTheBlanksAroundAValue) {
    TempDir dir;
    WriteFileAtomically(dir.File("a.ini"), "[N]\nI=  42\nF= 2.5\nB=\t0\n");
    TIniFile ini(dir.File("a.ini"));
    EXPECT_EQ(ini.ReadInteger("N", "I", 0), 42);
    EXPECT_EQ(ini.ReadFloat("N", "F", 0), 2.5);
    // The default is the opposite of the stored value, so false can only come from the file; a tab
    // counts as a blank too.
    EXPECT_FALSE(ini.ReadBool("N", "B", true));
}

// A line without "=" is an entry of its section: it makes the section exist, ReadSection lists
// it with an empty name and ReadSectionValues as it stands, while no key reads it. A header
// alone, or with comments only, makes no section.
TEST(IniFile, LinesWithoutEqualsAreEntriesAndEmptySectionsDoNotExist) {
    TempDir dir;
    WriteFileAtomically(dir.File("a.ini"),
                        "[Vuota]\n[Commenti]\n;solo una nota\n[Righe]\nk=1\nsolo testo\n;nota\n"
                        "[Testo]\naltro\n");
    TIniFile ini(dir.File("a.ini"));
    EXPECT_FALSE(ini.SectionExists("Vuota"));
    EXPECT_FALSE(ini.SectionExists("Commenti"));
    EXPECT_TRUE(ini.SectionExists("Righe"));
    EXPECT_TRUE(ini.SectionExists("testo"));
    TStringList list;
    ini.ReadSection("Righe", list);
    // The comment ";nota" appears in neither list. The same `list` is used again below, so each
    // read has to replace its contents.
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"k", ""}));
    ini.ReadSectionValues("Righe", list);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"k=1", "solo testo"}));
    EXPECT_FALSE(ini.ValueExists("Righe", "solo testo"));
    EXPECT_EQ(ini.ReadString("Righe", "solo testo", "-"), "-");
    ini.ReadSections(list);
    // ReadSections goes by the headers, so it also names the two sections that SectionExists
    // denies.
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Vuota", "Commenti", "Righe", "Testo"}));
    // The first key written under a bare header is enough to make its section exist.
    ini.WriteString("Vuota", "k", "v");
    EXPECT_TRUE(ini.SectionExists("Vuota"));
}

TEST(IniFile, TypedReadsFallBackOnBadValues) {
    TempDir dir;
    TIniFile ini(dir.File("sub/t.ini"));
    ini.WriteInteger("N", "I", 42);
    ini.WriteBool("N", "B", true);
    ini.WriteFloat("N", "F", 2.5);
    ini.WriteString("N", "Comma", "3,25");
    ini.WriteString("N", "Bad", "abc");
    EXPECT_EQ(ini.ReadInteger("N", "I", 0), 42);
    EXPECT_TRUE(ini.ReadBool("N", "B", false));
    // The number is stored with a dot, while the read below accepts a comma as well: "3,25" gives
    // 3.25.
    EXPECT_EQ(ini.ReadString("N", "F", ""), "2.5");
    EXPECT_EQ(ini.ReadFloat("N", "F", 0), 2.5);
    EXPECT_EQ(ini.ReadFloat("N", "Comma", 0), 3.25);
    // The defaults 7, 1.5 and true differ from zero and false, so they show that an unreadable
    // value yields the caller's default and not an empty result.
    EXPECT_EQ(ini.ReadInteger("N", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadFloat("N", "Bad", 1.5), 1.5);
    EXPECT_TRUE(ini.ReadBool("N", "Bad", true));
}

TEST(IniFile, SectionListingErasingAndDeleting) {
    TempDir dir;
    TIniFile ini(dir.File("t.ini"));
    ini.WriteString("A", "k1", "1");
    ini.WriteString("A", "k2", "2");
    ini.WriteString("B", "k", "3");
    TStringList list;
    ini.ReadSections(list);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"A", "B"}));
    ini.ReadSectionValues("a", list);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"k1=1", "k2=2"}));
    // Erasing ignores case like reading does: "K1" removes "k1" and leaves "k2" in place.
    ini.DeleteKey("A", "K1");
    ini.ReadSection("A", list);
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"k2"}));
    ini.EraseSection("b");
    // A fresh object reads the file again, so the erased section must be gone from the disk and
    // not just from `ini`.
    EXPECT_FALSE(TIniFile(dir.File("t.ini")).SectionExists("B"));
}

TEST(IniFile, AFailedWriteLeavesTheOldFileIntact) {
    TempDir dir;
    TIniFile ini(dir.File("t.ini"));
    // Written before the failing layer is put in place, so there is an intact file to lose.
    ini.WriteString("A", "k", "before");
    FailingFileLayer failing(1, 0);
    ScopedFileLayer scope(failing);
    EXPECT_THROW(ini.WriteString("A", "k", "after"), EFCreateError);
    // Read through a new object, because `ini` might still hold the value it failed to save.
    EXPECT_EQ(TIniFile(dir.File("t.ini")).ReadString("A", "k", ""), "before");
}
