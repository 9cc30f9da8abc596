/*
 * Pins down the text helpers: splitting, joining, replacing, padding, reading numbers, writing
 * dates, UTF-8 buffers and name=value lists. Splitting, joining, padding and number reading are
 * driven by tables, so a further case is one more row whose name becomes part of the test name.
 * Expected results also record the edge rules callers depend on, such as what an empty text or a
 * final separator gives. FormatSettings is shared by the whole program; the test that changes it
 * does so under a guard, because other number tests here count on the decimal comma.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/StringHelpers.h"
#include "platform/base/Exception.h"
#include "platform/base/FormatSettings.h"

namespace {

// Returns a copy, so the pieces outlive the list, which dies with the temporary pointer at the end
// of the calling expression.
std::vector<std::string> Pieces(const std::unique_ptr<TStringList>& list) {
    return list->ToVector();
}

using V = std::vector<std::string>;

// Restores the program's format settings after a test changes the decimal separator.
class FormatSettingsGuard {
public:
    FormatSettingsGuard() : saved_(FormatSettings) {}
    // Restoring in the destructor also covers a test that ends early, and the whole structure is
    // put back because the test changes the thousand separator too.
    ~FormatSettingsGuard() { FormatSettings = saved_; }

private:
    TFormatSettings saved_;
};

}  // namespace

TEST(TextParts, BeforeAfterAndOrAll) {
    EXPECT_EQ(TextBefore("codice - descrizione", " - "), "codice");
    // The plain form gives an empty text when the separator is missing; the OrAll form gives the
    // whole text.
    EXPECT_EQ(TextBefore("senza separatore", " - "), "");
    EXPECT_EQ(TextBeforeOrAll("senza separatore", " - "), "senza separatore");
    EXPECT_EQ(TextBeforeOrAll("a=b=c", "="), "a");
    // The cut is at the first separator, so later ones stay in the result.
    EXPECT_EQ(TextAfter("codice - descrizione - altro", " - "), "descrizione - altro");
    EXPECT_EQ(TextAfter("senza separatore", " - "), "");
    // The same empty result as for a missing separator: a caller that must tell the two apart has
    // to look for the separator itself.
    EXPECT_EQ(TextAfter("a - ", " - "), "");
}

struct SplitCase {
    // Used as the test's name, so it must be unique in the table and made of letters, digits and
    // underscores.
    const char* name;
    std::string text;
    char separator;
    V pieces;
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, FollowsTheSplitRule) {
    EXPECT_EQ(Pieces(SplitText(GetParam().text, GetParam().separator)), GetParam().pieces);
}

// Each separator closes one piece, and text left after the last one adds another. So "a;b;" has
// two separators and nothing left, giving 2 pieces; ";a" has one separator and a rest, also 2; ";"
// alone gives 1 and the empty text 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    testing::Values(SplitCase{"Plain", "a;b;c", ';', V{"a", "b", "c"}},
                    SplitCase{"TrailingSeparatorGivesNoEmptyLastPiece", "a;b;", ';', V{"a", "b"}},
                    SplitCase{"OnlyTheSeparatorGivesOneEmptyPiece", ";", ';', V{""}},
                    SplitCase{"TwoInARowGiveAnEmptyPiece", "a;;b", ';', V{"a", "", "b"}},
                    SplitCase{"LeadingSeparatorGivesAnEmptyFirstPiece", ";a", ';', V{"", "a"}},
                    SplitCase{"EmptyTextGivesAnEmptyList", "", ';', V{}},
                    SplitCase{"BlanksAreKept", " a ; b ", ';', V{" a ", " b "}},
                    SplitCase{"NoSeparator", "abc", '?', V{"abc"}}),
    [](const auto& info) { return info.param.name; });

TEST(SplitTrimLast, TrimsOnlyThePieceAfterTheLastSeparator) {
    // The flag trims both ends of the last piece, "  c  " to "c", and leaves the blanks of the
    // earlier ones.
    EXPECT_EQ(Pieces(SplitTextTrimLast(" a ; b ;  c  ", ';', true)), (V{" a ", " b ", "c"}));
    EXPECT_EQ(Pieces(SplitTextTrimLast(" a ; b ;  c  ", ';', false)), (V{" a ", " b ", "  c  "}));
    // With a final separator there is no last piece to trim.
    EXPECT_EQ(Pieces(SplitTextTrimLast(" a ; b ;", ';', true)), (V{" a ", " b "}));
}

TEST(SplitFields, LineBreaksAndFieldsByIndex) {
    // Literals here hold one byte per character, so § is the single byte A7 that the call looks
    // for. In UTF-8 it would be C2 A7, and the C2 would stay in the text. The final § adds no line
    // break, as in splitting.
    EXPECT_EQ(CharToLineBreaks("riga1§riga2§", '\xA7'), "riga1\r\nriga2");
    EXPECT_EQ(CharToLineBreaks("a§§b", '\xA7'), "a\r\n\r\nb");
    EXPECT_EQ(GetSplitField("a?b?c?d?e", '?', 0), "a");
    EXPECT_EQ(GetSplitField("a?b?c?d?e", '?', 4), "e");
    // An index outside the fields, negative ones included, gives "0" and not an empty text, which
    // looks the same as a field that holds 0.
    EXPECT_EQ(GetSplitField("a?b", '?', 5), "0");
    EXPECT_EQ(GetSplitField("a?b", '?', -1), "0");
}

struct JoinCase {
    const char* name;
    std::string text;
    // True also puts the character after the last line.
    bool keepLast;
    std::string joined;
};

class JoinLines : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinLines, JoinsCrLfLinesWithTheCharacter) {
    EXPECT_EQ(JoinLinesWithChar(GetParam().text, ';', GetParam().keepLast), GetParam().joined);
}

// Only CR LF ends a line. "uno\r\n\r\ndue" is three lines with an empty one in the middle, hence
// two characters in a row, while a final CR LF opens no further line. With keepLast even the empty
// text gets its character.
INSTANTIATE_TEST_SUITE_P(
    Cases, JoinLines,
    testing::Values(JoinCase{"TwoLines", "uno\r\ndue", false, "uno;due"},
                    JoinCase{"TwoLinesKeepLast", "uno\r\ndue", true, "uno;due;"},
                    JoinCase{"FinalLineBreakAddsNothing", "uno\r\ndue\r\n", false, "uno;due"},
                    JoinCase{"EmptyLineGivesTwoCharacters", "uno\r\n\r\ndue", false, "uno;;due"},
                    JoinCase{"EmptyText", "", false, ""},
                    JoinCase{"EmptyTextKeepLast", "", true, ";"},
                    JoinCase{"LoneLineFeedIsNotALineBreak", "a\nb", false, "a\nb"}),
    [](const auto& info) { return info.param.name; });

TEST(Replace, ReplacesLeftToRightInOnePass) {
    EXPECT_EQ(ReplaceText("a.b.c", ".", ","), "a,b,c");
    // Inserted text is not searched again: three "a" become six and the work ends there.
    EXPECT_EQ(ReplaceText("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceText("abab", "ab", "b"), "bb");
    // An empty search text matches nothing and the text comes back unchanged.
    EXPECT_EQ(ReplaceText("testo", "", "x"), "testo");
    EXPECT_EQ(ReplaceText("", "a", "x"), "");
    TStringList list{"a-b", "c", "--"};
    // Changes the items in place, with the same single pass on each: the two dashes of "--" give
    // "+-+-".
    ReplaceInList(list, "-", "+-");
    EXPECT_EQ(list.ToVector(), (V{"a+-b", "c", "+-+-"}));
}

TEST(Replace, ReplaceAllSearchesAgainUntilNoneIsLeft) {
    // One pass turns five blanks into three, the next into two and the last into one.
    EXPECT_EQ(ReplaceAllText("a     b", "  ", " "), "a b");
    EXPECT_EQ(ReplaceAllText("aaaa", "aa", "a"), "a");
    // Each replacement can form a new match with the letter after it: xabbby, xabby, xaby, xay.
    EXPECT_EQ(ReplaceAllText("xabbby", "ab", "a"), "xay");
    EXPECT_EQ(ReplaceAllText("Nuovo Formato", " ", "%20"), "Nuovo%20Formato");
    // Would never end: one pass instead.
    EXPECT_EQ(ReplaceAllText("a-b", "-", "--"), "a--b");
    EXPECT_EQ(ReplaceAllText("testo", "", "x"), "testo");
}

TEST(Characters, FindAnyCharTakesTheSetsOrderAndRemoveCharsKeepsTheRest) {
    // Positions count from 1, so 0 is free to mean that nothing was found.
    EXPECT_EQ(FindAnyChar("a,b.c", ".,"), 4);  // "." is looked for first
    EXPECT_EQ(FindAnyChar("a,b.c", ",."), 2);
    EXPECT_EQ(FindAnyChar("abc", "xyz"), 0);
    EXPECT_EQ(FindAnyChar("abc", ""), 0);
    EXPECT_EQ(RemoveChars("1.234.567,89", "."), "1234567,89");
    EXPECT_EQ(RemoveChars("a-b c", "- "), "abc");
}

TEST(Prefix, FindItemByPrefix) {
    TStringList list{"001 - Alfa", "01 - Beta", "1 - Gamma"};
    // "001 - Alfa" contains 01 but does not begin with it, so the second item is found; the result
    // counts from 0 and -1 means none.
    EXPECT_EQ(FindItemByPrefix(list, "01"), 1);
    EXPECT_EQ(FindItemByPrefix(list, "1 "), 2);
    EXPECT_EQ(FindItemByPrefix(list, "2"), -1);
    // Every text begins with the empty one, yet an empty prefix is taken as no match and not as
    // the first item.
    EXPECT_EQ(FindItemByPrefix(list, ""), -1);
}

TEST(TrailingSeparator, TrimsAndAddsTheSeparatorOnce) {
    EXPECT_EQ(EnsureTrailingBackslash("  /dati/ditta "), "/dati/ditta/");
    EXPECT_EQ(EnsureTrailingBackslash("/dati/"), "/dati/");
    // A final backslash counts as a separator too, so no slash is added after it.
    EXPECT_EQ(EnsureTrailingBackslash("C:\\dati\\"), "C:\\dati\\");
    // Nothing is left after trimming, and a separator added to nothing would name the root folder;
    // hence the exception.
    EXPECT_THROW(EnsureTrailingBackslash("   "), ERangeError);
    EXPECT_THROW(EnsureTrailingBackslash(""), ERangeError);
}

struct PadCase {
    const char* name;
    std::string text;
    int width;
    std::string fill;
    // Results expected from PadLeft and PadRight for the same input.
    std::string left;
    std::string right;
};

class Pad : public testing::TestWithParam<PadCase> {};

TEST_P(Pad, FillsThenKeepsWidthCharacters) {
    const PadCase& c = GetParam();
    EXPECT_EQ(PadLeft(c.text, c.width, c.fill), c.left);
    EXPECT_EQ(PadRight(c.text, c.width, c.fill), c.right);
}

// PadLeft keeps the last width characters and PadRight the first, so a longer text is cut without
// notice: "2024" at width 2 gives "24" and "20". With "7", width 4 and fill "ab", the left side
// grows to "abab7" and is cut to "bab7". An empty fill can never reach the width, so it must not
// be repeated until it does.
INSTANTIATE_TEST_SUITE_P(Cases, Pad,
                         testing::Values(PadCase{"OneDigit", "7", 2, "0", "07", "70"},
                                         PadCase{"LongerTextKeepsItsEnds", "2024", 2, "0", "24",
                                                 "20"},
                                         PadCase{"ExactWidth", "12", 2, "0", "12", "12"},
                                         PadCase{"LongFillIsCut", "7", 4, "ab", "bab7", "7aba"},
                                         PadCase{"EmptyText", "", 3, " ", "   ", "   "},
                                         PadCase{"ZeroWidth", "abc", 0, "0", "", ""},
                                         PadCase{"EmptyFillOnlyCuts", "abcd", 2, "", "cd", "ab"}),
                         [](const auto& info) { return info.param.name; });

TEST(Numbers, TextToIntDefAndTextToFloatDefNeverRaise) {
    EXPECT_EQ(TextToIntDef("42", 0), 42);
    EXPECT_EQ(TextToIntDef(" -7", 0), -7);
    EXPECT_EQ(TextToIntDef("-7 ", 0), 0);  // the class library takes no trailing blank
    EXPECT_EQ(TextToIntDef("4,2", -1), -1);
    EXPECT_EQ(TextToIntDef("", 5), 5);
    EXPECT_DOUBLE_EQ(TextToFloatDef("4,5", 0), 4.5);
    // The decimal separator in force is the comma, so a point makes the text unreadable and the
    // default comes back.
    EXPECT_DOUBLE_EQ(TextToFloatDef("4.5", -1), -1);
    EXPECT_DOUBLE_EQ(TextToFloatDef("x", 3), 3);
}

struct AnySeparatorCase {
    const char* name;
    std::string text;
    double value;
};

class AnySeparator : public testing::TestWithParam<std::tuple<char, AnySeparatorCase>> {};

TEST_P(AnySeparator, ReadsTheSameNumberWhateverTheProgramsSeparator) {
    FormatSettingsGuard guard;
    auto [separator, c] = GetParam();
    FormatSettings.DecimalSeparator = separator;
    // The two separators are kept different, as a real configuration would have them.
    FormatSettings.ThousandSeparator = separator == ',' ? '.' : ',';
    EXPECT_DOUBLE_EQ(ParseFloatAnySeparator(c.text), c.value) << c.text;
}

// Each text is read under both settings, 2 times 6 tests. In these texts the last separator is the
// decimal one, whichever sign it is: "1.234.567,8" loses its points and gives 1234567.8, and a
// lone separator, as in "12,5" or "12.5", is decimal.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnySeparator,
    testing::Combine(testing::Values(',', '.'),
                     testing::Values(AnySeparatorCase{"ItalianThousands", "1.234,56", 1234.56},
                                     AnySeparatorCase{"EnglishThousands", "1,234.56", 1234.56},
                                     AnySeparatorCase{"CommaOnly", "12,5", 12.5},
                                     AnySeparatorCase{"PointOnly", "12.5", 12.5},
                                     AnySeparatorCase{"NoSeparator", "-300", -300},
                                     AnySeparatorCase{"MillionsItalian", "1.234.567,8",
                                                      1234567.8})),
    [](const auto& info) {
        // Test names cannot hold a comma or a point, so the separator is spelled out, as in
        // CommaPointOnly.
        return std::string(std::get<0>(info.param) == ',' ? "Comma" : "Point") +
               std::get<1>(info.param).name;
    });

TEST(AnySeparatorErrors, NotANumberRaisesTheConversionError) {
    // Unlike the Def functions there is no fallback value: empty text and trailing letters raise
    // too, so callers must be ready for the exception.
    EXPECT_THROW(ParseFloatAnySeparator("abc"), EConvertError);
    EXPECT_THROW(ParseFloatAnySeparator(""), EConvertError);
    EXPECT_THROW(ParseFloatAnySeparator("1,2x"), EConvertError);
}

TEST(DateTimeTexts, YmdAndHms) {
    EXPECT_EQ(DateToYmdText(EncodeDate(2024, 3, 5), "-"), "2024-03-05");
    EXPECT_EQ(DateToYmdText(EncodeDate(2023, 12, 31), ""), "20231231");
    // Month and day are filled to two digits but the year is not filled to four.
    EXPECT_EQ(DateToYmdText(EncodeDate(999, 1, 2), "/"), "999/01/02");
    // Hours, minutes and seconds are not filled at all, so 9:07:03 gives "9.7.3" and such texts do
    // not sort by time.
    EXPECT_EQ(TimeToHmsText(EncodeTime(9, 7, 3, 0), "."), "9.7.3");
    // The date part of the value is ignored.
    EXPECT_EQ(TimeToHmsText(EncodeDate(2024, 1, 1) + EncodeTime(23, 59, 58, 0), "_"), "23_59_58");
}

TEST(Utf8Buffer, CountsTheTerminatingZeroAndEndsWithZeros) {
    TUtf8Buffer accented = AnsiToUtf8Buffer("è");
    // Length is the two UTF-8 bytes of è plus one zero, 3; the buffer itself holds one more zero,
    // 4 bytes.
    EXPECT_EQ(accented.Length, 3);
    ASSERT_EQ(accented.Bytes.size(), 4u);
    EXPECT_EQ(std::string(accented.Bytes.data(), 2), "\xC3\xA8");
    EXPECT_EQ(accented.Bytes[2], '\0');
    EXPECT_EQ(accented.Bytes[3], '\0');

    TUtf8Buffer euro = AnsiToUtf8Buffer("€ 5");
    // Three bytes for €, two for " 5" and the zero make 6.
    EXPECT_EQ(euro.Length, 6);
    EXPECT_EQ(std::string(euro.Bytes.data(), euro.Length - 1), "\xE2\x82\xAC 5");

    EXPECT_EQ(AnsiToUtf8Buffer("").Length, 1);
    // The explicit size puts the zero inside the string; conversion stops there, leaving "ab" and
    // its terminator, 3.
    EXPECT_EQ(AnsiToUtf8Buffer(std::string("ab\0cd", 5)).Length, 3);
}

TEST(NameValues, AddReplaceAndRemove) {
    TStringList list{"Titolo=", "Anno=2024"};
    // An entry whose value is empty is not taken as present: "Titolo=" stays and a second Titolo
    // line is appended.
    SetNameValue(list, "Titolo", "Fattura");
    EXPECT_EQ(list.ToVector(),
              (std::vector<std::string>{"Titolo=", "Anno=2024", "Titolo=Fattura"}));
    SetNameValue(list, "Anno", "2025");
    // For a name not in the list, an empty value adds the bare "Nuovo=" line.
    SetNameValue(list, "Nuovo", "");
    EXPECT_EQ(list.ToVector(),
              (std::vector<std::string>{"Titolo=", "Anno=2025", "Titolo=Fattura", "Nuovo="}));
    // For a name that has a value, an empty one removes the line.
    SetNameValue(list, "Anno", "");
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Titolo=", "Titolo=Fattura", "Nuovo="}));
}
