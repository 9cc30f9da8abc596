/*
 * Covers the hint box from markup to pixels. ParseHintLine cuts a line into aligned rows,
 * SplitStyles cuts text into pieces of one style, and LayoutHintRows gives the pieces their
 * positions. The layout tests measure with fixed character widths, so their coordinates can be
 * worked out by hand. The widget tests at the end check when a real THintBox parses its lines
 * again, how translations reach it and what it paints.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "Support/HintBox.h"
#include "Support/HintBoxLayout.h"
#include "Support/Lingua.h"
#include "Support/Traduzione.h"
#include "platform/base/Codec.h"

namespace {

// Every character 7 pixels wide, bold ones 8, rows 10 pixels high.
class FixedMeasure : public TTextMeasure {
public:
    int Width(std::string_view text, unsigned style) override {
        // Counts bytes, so a letter of two UTF-8 bytes would count double; the texts laid out here
        // are plain ASCII. Bold "ab" gives 2 x 8 = 16.
        return static_cast<int>(text.size()) * ((style & hsBold) ? 8 : 7);
    }
    int Height() override { return 10; }
};

std::vector<THintTextOut> Lay(const std::vector<std::string>& lines, int width = 200,
                              int height = 200) {
    FixedMeasure measure;
    // The text rectangle of a box with the default shadow of 4.
    return LayoutHintRows(ParseHintLines(lines), true, {4, 4, width - 4, height - 4}, 4, measure);
}

// The text each row shows, with the styles of its pieces ("*" marks bold, "/" italic).
std::vector<std::string> Shown(const std::vector<THintTextOut>& outs) {
    std::vector<std::string> rows;
    // No row lies at -1, so the first piece opens a row. Later pieces with the same Y are joined
    // to it.
    int y = -1;
    for (const THintTextOut& out : outs) {
        if (out.Y != y) rows.emplace_back();
        y = out.Y;
        std::string mark = std::string(out.Piece.Style & hsBold ? "*" : "") +
                           (out.Piece.Style & hsItalic ? "/" : "");
        rows.back() += mark + out.Piece.Text + mark;
    }
    return rows;
}

}  // namespace

struct ParseCase {
    const char* name;
    std::string line;
    std::vector<THintRow> rows;
};

// Found by gtest through the argument's namespace, so it must stay in the namespace of ParseCase.
// Failures then show the case's name instead of its raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class HintBoxParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HintBoxParse, RowsAndAlignments) {
    EXPECT_EQ(ParseHintLine(GetParam().line), GetParam().rows);
}

// A break is followed by a row even when nothing comes after it, while alignment tags leave no
// empty rows: "a<BR>" gives two rows, "<center>Titolo</center>" one. Blanks after an alignment tag
// are dropped, those before it stay, as in "x <CENTER>  y". Style tags and unknown tags remain in
// the row's text.
INSTANTIATE_TEST_SUITE_P(
    Lines, HintBoxParse,
    ::testing::Values(
        ParseCase{"EmptyLine", "", {{"", haLeft}}},
        ParseCase{"StyleTagsStayInTheRow",
                  "Premere <b>Conferma</b> per procedere",
                  {{"Premere <b>Conferma</b> per procedere", haLeft}}},
        ParseCase{"BreakGivesTwoRows", "a<br>b", {{"a", haLeft}, {"b", haLeft}}},
        ParseCase{"BreakAtTheEndGivesAnEmptyRow", "a<BR>", {{"a", haLeft}, {"", haLeft}}},
        ParseCase{"CenterLeavesNoExtraRow", "<center>Titolo</center>", {{"Titolo", haCenter}}},
        ParseCase{"TextBeforeCenterStaysLeft", "x <CENTER>  y", {{"x ", haLeft}, {"y", haCenter}}},
        ParseCase{"RightAligns", "<right>z", {{"z", haRight}}},
        ParseCase{"CloserWithoutOpenerIsLeft", "y</center>", {{"y", haLeft}}},
        ParseCase{"TextAfterCloserIsLeft", "<right>a</right> b", {{"a", haRight}, {"b", haLeft}}},
        ParseCase{"UnknownTagsStay", "<font>x</font>", {{"<font>x</font>", haLeft}}},
        ParseCase{"BlankInsideMakesATagUnknown", "<center >x", {{"<center >x", haLeft}}},
        ParseCase{"GreaterThanBeforeATag", "a>b<br>c", {{"a>b", haLeft}, {"c", haLeft}}},
        ParseCase{"LoneLessThan", "a < b", {{"a < b", haLeft}}},
        ParseCase{"LessThanBeforeATag", "<<br>x", {{"<", haLeft}, {"x", haLeft}}},
        // "<a<center>" is one unknown tag longer than any name; "<center>" inside it is not.
        ParseCase{"TagInsideALongUnknownOne", "<a<center>b", {{"<a", haLeft}, {"b", haCenter}}},
        ParseCase{"GreaterThanRunBeforeATag", ">>><right>r", {{">>>", haLeft}, {"r", haRight}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HintBoxStyles, ATagsOnlyLineMakesTheFollowingRowsBoldAndTakesNoRow) {
    // The style runs on across line ends: bold is opened on the first line and closed in the
    // middle of the third, so "terzo" is plain again.
    auto outs = Lay({"<b>", "primo", "secondo</b> poi", "terzo"});
    EXPECT_EQ(Shown(outs), (std::vector<std::string>{"*primo*", "*secondo* poi", "terzo"}));
    EXPECT_EQ(outs.front().Y, 4);  // the tag line took no space
}

TEST(HintBoxStyles, StylesAreASetAndUnknownTagsAreDrawnAsText) {
    // The second <b> adds nothing and a single </b> ends bold, so z is plain; counting the tags
    // would have left it bold. The text is still cut at the repeated tag, hence two bold pieces.
    EXPECT_EQ(Shown(Lay({"<b>x<b>y</b>z"})), (std::vector<std::string>{"*x**y*z"}));
    EXPECT_EQ(Shown(Lay({"<font>x</font>"})), (std::vector<std::string>{"<font>x</font>"}));
    EXPECT_EQ(Shown(Lay({"<b >x"})), (std::vector<std::string>{"<b >x"}));
    EXPECT_EQ(Shown(Lay({"a>b<i>c</i>"})), (std::vector<std::string>{"a>b/c/"}));
    EXPECT_EQ(Shown(Lay({"<b>Attenzione!</b>"})), (std::vector<std::string>{"*Attenzione!*"}));
}

TEST(HintBoxStyles, ATagAfterARunOfLessThanSignsStillSwitchesTheStyle) {
    unsigned style = 0;
    // `style` goes in as the state at the start and comes out as the state at the end, which is
    // how bold can pass from one text to the next.
    EXPECT_EQ(SplitStyles("<<<b>x</b>", style),
              (std::vector<THintPiece>{{"<<", 0}, {"x", hsBold}}));
    EXPECT_EQ(style, 0u);
}

// Each "<" starts a candidate tag that reaches the next ">": a long run of them is text, read
// in one pass (this input took seconds when every "<" looked at the rest of the line).
TEST(HintBoxStyles, LongRunsOfAngleBracketsAreText) {
    const std::string line = std::string(60000, '<') + std::string(60000, '>');
    EXPECT_EQ(ParseHintLine(line), (std::vector<THintRow>{{line, haLeft}}));
    unsigned style = 0;
    EXPECT_EQ(SplitStyles(line, style), (std::vector<THintPiece>{{line, 0}}));
    EXPECT_EQ(OnlyContainsTags(line), false);
    const std::string spaced = std::string(60000, '<') + ">" + std::string(60000, ' ') + "<br>";
    // The break at the very end is still recognised after the long run: one row of text and one
    // empty row.
    EXPECT_EQ(ParseHintLine(spaced).size(), 2u);
}

TEST(HintBoxStyles, OnlyContainsTagsNeedsAStyleTag) {
    struct Case {
        const char* text;
        bool only;
    };
    // Closing tags, capitals and breaks are accepted beside a style tag, but even one blank counts
    // as text. An empty line has no style tag and so fails.
    const Case cases[] = {{"<b>", true}, {"<b></i><U>", true}, {"<font>", false}, {"<b>x", false},
                          {"<b", false}, {"", false},          {"<br><b>", true}, {" <b>", false}};
    for (const Case& c : cases) EXPECT_EQ(OnlyContainsTags(c.text), c.only) << c.text;
}

TEST(HintBoxLayout, AlignmentsPlaceRowsByTheirFormattedWidth) {
    // Text rectangle 4..196: 192 wide. "abcd" is 28 wide, "<b>ab</b>" 16.
    auto outs = Lay({"<center>abcd</center>", "<right><b>ab</b>", "abcd"});
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_EQ(outs[0].X, 4 + (192 - 28) / 2 - 4);
    EXPECT_EQ(outs[1].X, 196 - 16 - 4);
    EXPECT_EQ(outs[2].X, 4);
    EXPECT_EQ(outs[2].Y, 24);
}

TEST(HintBoxLayout, ALongWordIsWrappedWithoutLosingCharacters) {
    std::string word;
    // The letters cycle, so a character lost or doubled at a wrap changes the joined text.
    for (int i = 0; i < 300; ++i) word += static_cast<char>('a' + i % 26);
    auto outs = Lay({word}, 200, 1000);
    std::string joined;
    for (const THintTextOut& out : outs) {
        // 188 pixels hold 26 characters (182), as 27 would need 189. The 300 characters therefore
        // take at least 12 rows.
        EXPECT_LE(static_cast<int>(out.Piece.Text.size()) * 7, 192 - 4);
        joined += out.Piece.Text;
    }
    EXPECT_EQ(joined, word);
    EXPECT_GT(outs.size(), 1u);
}

TEST(HintBoxLayout, RowsBreakAtTheLastBlankThatFitsAndStopAtTheBottom) {
    // 188 pixels hold 26 characters.
    std::string line = std::string(20, 'a') + " " + std::string(10, 'b') + " c";
    // The 26th character falls among the b's, so the row ends at the blank after the a's, and that
    // blank is dropped. The remaining 12 characters fit in one row.
    EXPECT_EQ(Shown(Lay({line})),
              (std::vector<std::string>{std::string(20, 'a'), std::string(10, 'b') + " c"}));
    // A box 40 high holds rows at 4, 14 and 24 (bottom 36): the fourth would reach it.
    EXPECT_EQ(Shown(Lay({"1", "2", "3", "4", "5"}, 200, 40)),
              (std::vector<std::string>{"1", "2", "3"}));
}

TEST(HintBoxLayout, FindNextIsOneBased) {
    // The start position is included in the search: from 3 the tag at 2 is passed over and the one
    // at 6 found. The result is 0 when nothing matches, and case counts.
    EXPECT_EQ(FindNext("a<b>c<b>", "<b>", 1), 2);
    EXPECT_EQ(FindNext("a<b>c<b>", "<b>", 3), 6);
    EXPECT_EQ(FindNext("a<b>c<b>", "<B>", 1), 0);
}

// --- The widget

TEST(HintBoxWidget, ShadowSizeGrowsTheControl) {
    THintBox box;
    EXPECT_EQ(box.size(), QSize(200, 200));
    box.resize(200, 100);
    // From the default shadow of 4 to 10 adds 6 to both width and height. A negative size is
    // ignored and changes nothing.
    box.SetShadowSize(10);
    EXPECT_EQ(box.size(), QSize(206, 106));
    box.SetShadowSize(-1);
    EXPECT_EQ(box.ShadowSize(), 10);
    EXPECT_EQ(box.size(), QSize(206, 106));
}

TEST(HintBoxWidget, ParsesWhenLinesAreSetAndOnUpdate) {
    THintBox box;
    box.SetLines(TStringList{"a<br>b"});
    EXPECT_EQ(box.Rows().size(), 2u);
    // Changing the list in place does not parse it; the rows stay at two until Update is called.
    box.Lines().Add("c");
    EXPECT_EQ(box.Rows().size(), 2u);
    box.Update();
    EXPECT_EQ(box.Rows().size(), 3u);
    // Takes effect without Update: tags become plain text and each of the two lines is one row.
    box.SetHTMLFormatting(false);
    auto typed = box.Layout();
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(typed[0].Piece.Text, "a<br>b");
}

TEST(HintBoxWidget, LanguageFilesSetTheLinesByProperty) {
    THintBox box;
    // setProperty returns true only for a property declared by the class; an unknown name would
    // merely become a dynamic property.
    EXPECT_TRUE(
        box.setProperty("Lines", QStringList{Q("Più <b>chiaro</b>"), Q("<center>x</center>")}));
    ASSERT_EQ(box.Lines().Count(), 2);
    EXPECT_EQ(box.Lines()[0], "Più <b>chiaro</b>");
    EXPECT_EQ(box.Rows().size(), 2u);
    EXPECT_EQ(S(box.property("Lines").toStringList().at(0)), "Più <b>chiaro</b>");
}

TEST(HintBoxWidget, ATranslatedFormGivesTheBoxItsLines) {
    QWidget form;
    form.setObjectName("TFormExceptMessage");
    auto* box = new THintBox(&form);
    box->setObjectName("Aiuto");
    box->SetLines(TStringList{"vecchio"});
    // The key is the form's object name, the component and the property. "§" separates lines, so
    // the doubled one leaves an empty line in between, three in all.
    TranslateComponentTree(&form, TStringList{"TFormExceptMessage.Aiuto.Lines=<b>Uno</b>§§due"});
    ASSERT_EQ(box->Lines().Count(), 3);
    EXPECT_EQ(box->Lines()[0], "<b>Uno</b>");
    EXPECT_EQ(box->Lines()[1], "");
    EXPECT_EQ(box->Rows().size(), 3u);
}

TEST(HintBoxWidget, PaintsTheBoxWithItsShadowOrOnlyTheText) {
    QWidget parent;
    parent.resize(300, 300);
    QPalette palette = parent.palette();
    // A colour used by neither the box nor its shadow, so a pixel tells which of the three is
    // seen.
    palette.setColor(QPalette::Window, QColor(10, 200, 10));
    parent.setPalette(palette);
    // Declared after its parent and so destroyed before it; otherwise the parent would delete an
    // object on the stack.
    THintBox box(&parent);
    box.SetColor(QColor(250, 250, 200));
    box.SetLines(TStringList{"x"});
    QImage drawn = box.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(198, 198), QColor(0x80, 0x80, 0x80));  // shadow
    EXPECT_EQ(drawn.pixelColor(150, 150), QColor(250, 250, 200));     // box
    EXPECT_EQ(box.TextRect().Left, 4);

    box.SetHintBox(false);
    drawn = box.grab().toImage();
    // Without the box, the parent's background shows where the shadow was, and the text starts at
    // 0 instead of 4.
    EXPECT_EQ(drawn.pixelColor(198, 198), QColor(10, 200, 10));
    EXPECT_EQ(box.TextRect().Left, 0);
    EXPECT_EQ(box.Layout().at(0).Y, 0);
}
