/*
 * Exercises the string list as lines of text, as name and value pairs, as delimited text, as a
 * sorted set and as an owner of objects. Each test fills its own list and reads it back in another
 * form. The order of calls matters where a setting such as Delimiter or Duplicates governs the
 * next call.
 */
#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/base/StringList.h"

TEST(StringList, TextSplitsAnyLineEndAndJoinsWithCrLf) {
    TStringList l;
    l.SetText("a\r\nb\nc\rd\r\n");
    EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
    // The empty line between two breaks is an item, whereas the line end that closed the text
    // above added none.
    l.SetText("x\n\ny");
    EXPECT_EQ(l.Count(), 3);
}

TEST(StringList, NamesAndValues) {
    TStringList l;
    l.SetText("Key=a=b\nother\nKEY=second");
    EXPECT_EQ(l.Values("key"), "a=b");  // first match, without regard to case
    EXPECT_EQ(l.Names(1), "");
    l.SetValue("New", "1");
    EXPECT_EQ(l[3], "New=1");
    // An empty value removes the whole item, so "KEY=second" moves from index 2 to 1.
    l.SetValue("key", "");
    EXPECT_EQ(l.IndexOfName("Key"), 1);  // the first "Key" is gone, "KEY" is now found
}

TEST(StringList, CommaTextQuotesWhatNeedsIt) {
    TStringList l{"plain", "two words", "say \"hi\"", ""};
    // Blanks and quotes cause quoting, and inner quotes are doubled. The last item is empty, so
    // the text ends in a comma, which is read back as an empty item.
    EXPECT_EQ(l.CommaText(), "plain,\"two words\",\"say \"\"hi\"\"\",");
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(back.ToVector(), l.ToVector());
    back.SetCommaText("a b,c,");
    EXPECT_EQ(back.ToVector(), (std::vector<std::string>{"a", "b", "c", ""}));
    TStringList strict;
    strict.Delimiter = ';';
    // Without this the blank would split the text as well, as it does in "a b,c," above.
    strict.StrictDelimiter = true;
    strict.SetDelimitedText("a b;c");
    EXPECT_EQ(strict.ToVector(), (std::vector<std::string>{"a b", "c"}));
}

TEST(StringList, SortedListsFindAndRefuseDuplicatesAsAsked) {
    TStringList l;
    l.SetSorted(true);
    l.Add("pera");
    l.Add("Mela");
    l.Add("banana");
    EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"banana", "Mela", "pera"}));
    EXPECT_EQ(l.IndexOf("MELA"), 1);
    EXPECT_EQ(l.Add("mela"), 1);  // ignored duplicate
    EXPECT_EQ(l.Count(), 3);
    l.Duplicates = TDuplicates::dupError;
    EXPECT_THROW(l.Add("PERA"), EListError);
    // A sorted list refuses a chosen position even for a text it does not hold.
    EXPECT_THROW(l.Insert(0, "x"), EListError);
    EXPECT_THROW(l[5], EListError);
}

namespace {
struct Counted : TObject {
    explicit Counted(int& alive) : alive(alive) { ++alive; }
    ~Counted() override { --alive; }
    int& alive;
};
}  // namespace

TEST(StringList, OwnedObjectsAreFreedWithTheirItems) {
    int alive = 0;
    {
        TStringList l(true);
        l.AddObject("a", new Counted(alive));
        l.AddObject("b", new Counted(alive));
        l.Delete(0);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}
