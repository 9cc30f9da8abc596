// The printer output of the print engine: its sheets as prepared pages, their labels, passes,
// groups and breaks, and the same sheets read back from a PDF file.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "datastore/engine/MemTable.h"
#include "platform/base/DateTime.h"
#include "platform/base/SysUtils.h"
#include "platform/report/Exports.h"
#include "platform/report/PageCanvas.h"
#include "reports/PrintEngine.h"
#include "tests/testkit/Strumenti.h"
#include "tests/testkit/TempDir.h"

namespace {

struct FixedClock {
    FixedClock() {
        TPrintEngine::Clock() = [] {
            return ComposeDateTime(EncodeDate(2026, 3, 5), EncodeTime(9, 7, 2, 0));
        };
    }
    ~FixedClock() {
        TPrintEngine::Clock() = [] { return Now(); };
    }
};

std::vector<std::string> Texts(const TfrPreparedPage& page) {
    std::vector<std::string> out;
    for (const auto& p : page.items) out.push_back(p.PlainText());
    return out;
}

bool Has(const TfrPreparedPage& page, const std::string& text) {
    auto texts = Texts(page);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

const TfrPrimitive* Find(const TfrPreparedPage& page, const std::string& text) {
    for (const auto& p : page.items)
        if (p.PlainText() == text) return &p;
    return nullptr;
}

std::string Label(const TfrPreparedPage& page) {
    for (const auto& p : page.items) {
        std::string t = p.PlainText();
        if (t.rfind("  Page ", 0) == 0) return t.substr(7);
    }
    return "";
}

class PrintPages : public ::testing::Test {
protected:
    // A table of `rows` rows and `columns` columns named C1, C2 ... holding "r<row>c<col>".
    void Make(int rows, int columns, int width) {
        for (int c = 1; c <= columns; ++c)
            table_.FieldDefs().Add("C" + std::to_string(c), ftString, 20);
        table_.CreateTable();
        table_.Open();
        for (int r = 1; r <= rows; ++r) {
            table_.Append();
            for (int c = 1; c <= columns; ++c)
                table_.FieldByName("C" + std::to_string(c))
                    ->SetAsString("r" + std::to_string(r) + "c" + std::to_string(c));
            table_.Post();
        }
        columns_.clear();
        for (int c = 1; c <= columns; ++c)
            columns_.push_back({table_.FieldByName("C" + std::to_string(c)),
                                "Colonna " + std::to_string(c), TAlignment::taLeftJustify, width,
                                sample_});
    }
    // The sample text's width in the grid font on the printer: screen and printer agree when
    // the grid's own sample width is this.
    int Sample() {
        TPrintEngine e;
        e.SelectFont(TPrintItemType::txDBGrid);
        return e.TextWidth(PrintSampleText);
    }
    void SetUp() override { sample_ = Sample(); }

    FixedClock clock_;
    TvekMemTable table_;
    std::vector<TPrintGridColumn> columns_;
    int sample_ = 0;
    TempDir dir_;
};

TEST_F(PrintPages, TitleLineAndFirstLabel) {
    Make(3, 2, 100);
    TPrintEngine e;
    e.PrintHeader("Clienti");
    e.PrintDBGrid(table_, columns_, "Clienti");
    TfrPreparedReport r = e.OutputToPages();
    ASSERT_EQ(r.PageCount(), 1);
    EXPECT_EQ(r.title, "Clienti");
    EXPECT_TRUE(Has(r.pages[0], "Clienti - 05/03/2026 09:07:02"));
    EXPECT_EQ(Label(r.pages[0]), "1 ");
    // The label ends at the page width, the title starts at the left margin.
    const TfrPrimitive* label = Find(r.pages[0], "  Page 1 ");
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(label->x + label->width - TextPaddingX - 1, 794 - 24, 1.5);
    const TfrPrimitive* title = Find(r.pages[0], "Clienti - 05/03/2026 09:07:02");
    EXPECT_NEAR(title->x + TextPaddingX, 24 + e.LeftMargin(), 0.01);
}

TEST_F(PrintPages, LongGridRepeatsHeadingsAndGroupsRowsByFive) {
    Make(120, 2, 100);
    TPrintEngine e;
    e.PrintHeader("Elenco");
    e.PrintDBGrid(table_, columns_, "");
    TfrPreparedReport r = e.OutputToPages();
    ASSERT_GE(r.PageCount(), 3);
    for (int i = 0; i < r.PageCount(); ++i) {
        EXPECT_EQ(Label(r.pages[i]), std::to_string(i + 1) + " ");
        EXPECT_TRUE(Has(r.pages[i], "Colonna 1")) << "page " << i + 1;
    }
    // Rows 1-5 one line apart, then a blank line before row 6.
    const int glh = e.LineHeight(TPrintItemType::txDBGrid);
    auto y = [&](int row) { return Find(r.pages[0], "r" + std::to_string(row) + "c1")->y; };
    EXPECT_DOUBLE_EQ(y(2) - y(1), glh);
    EXPECT_DOUBLE_EQ(y(5) - y(4), glh);
    EXPECT_DOUBLE_EQ(y(6) - y(5), 2 * glh);
    // After the break the group count restarts: the first five rows of page 2 are one line
    // apart.
    int first = 0;
    for (int row = 1; row <= 120 && first == 0; ++row)
        if (Find(r.pages[1], "r" + std::to_string(row) + "c1")) first = row;
    ASSERT_GT(first, 0);
    auto y2 = [&](int row) { return Find(r.pages[1], "r" + std::to_string(row) + "c1")->y; };
    EXPECT_DOUBLE_EQ(y2(first + 4) - y2(first), 4 * glh);
    EXPECT_DOUBLE_EQ(y2(first + 5) - y2(first + 4), 2 * glh);
    // Every row is printed once.
    int rows = 0;
    for (const auto& page : r.pages)
        for (const auto& t : Texts(page))
            if (t.size() > 2 && t[0] == 'r' && t.substr(t.size() - 2) == "c1") ++rows;
    EXPECT_EQ(rows, 120);
}

TEST_F(PrintPages, WideGridPrintsItsSecondBlockInASecondPass) {
    // Eight columns of 170 units: four fit the 746-unit page with the margin and gaps.
    Make(60, 8, 170);
    TPrintEngine e;
    e.PrintHeader("Largo");
    e.PrintText("Solo nel primo passaggio");
    e.PrintDBGrid(table_, columns_, "Largo");
    TfrPreparedReport r = e.OutputToPages();
    std::vector<std::string> labels;
    for (const auto& page : r.pages) labels.push_back(Label(page));
    EXPECT_EQ(labels, (std::vector<std::string>{"1 ", "2 ", "1B", "2B"}));
    EXPECT_TRUE(Has(r.pages[0], "Solo nel primo passaggio"));
    EXPECT_FALSE(Has(r.pages[2], "Solo nel primo passaggio"));
    EXPECT_TRUE(Has(r.pages[0], "r1c1"));
    EXPECT_FALSE(Has(r.pages[0], "r1c5"));
    EXPECT_TRUE(Has(r.pages[2], "r1c5"));
    EXPECT_FALSE(Has(r.pages[2], "r1c1"));
    EXPECT_TRUE(Has(r.pages[2], "Colonna 8"));
}

TEST_F(PrintPages, GridNearTheBottomBeginsOnANewPage) {
    Make(3, 1, 100);
    TPrintEngine e;
    e.PrintHeader("T");
    // Enough text lines to leave less than five grid lines and two caption lines of room.
    const int lh = [] {
        TPrintEngine m;
        m.SelectFont(TPrintItemType::txText);
        return m.TextHeight();
    }();
    const int lines = (1075 - 2 * lh - 3 * lh) / (2 * lh);
    for (int i = 0; i < lines; ++i) e.PrintText("riga " + std::to_string(i));
    e.PrintDBGrid(table_, columns_, "Griglia");
    TfrPreparedReport r = e.OutputToPages();
    ASSERT_EQ(r.PageCount(), 2);
    EXPECT_FALSE(Has(r.pages[0], "Griglia"));
    EXPECT_TRUE(Has(r.pages[1], "Griglia"));
    EXPECT_TRUE(Has(r.pages[1], "r3c1"));
}

TEST_F(PrintPages, PagesWantedAndNoCapOnLongListings) {
    Make(120, 1, 100);
    TPrintEngine e;
    e.PrintHeader("T");
    e.PrintDBGrid(table_, columns_, "");
    const int all = e.OutputToPages().PageCount();
    ASSERT_GE(all, 3);
    e.LastPageWanted = 1;
    TfrPreparedReport r = e.OutputToPages();
    // Output of the pages not wanted is skipped and their sheets are not ejected.
    EXPECT_EQ(r.PageCount(), 1);
    EXPECT_EQ(Label(r.pages[0]), "1 ");
}

TEST_F(PrintPages, CellsAreClippedToTheirColumn) {
    Make(1, 2, 40);
    columns_[0].caption = "Una didascalia molto lunga";
    columns_[1].alignment = TAlignment::taRightJustify;
    table_.First();
    table_.Edit();
    table_.FieldByName("C2")->SetAsString("testo oltre colonna");
    table_.Post();
    TPrintEngine e;
    e.PrintHeader("T");
    e.PrintDBGrid(table_, columns_, "");
    TfrPreparedReport r = e.OutputToPages();
    const TfrPrimitive* caption = Find(r.pages[0], "Una didascalia molto lunga");
    ASSERT_NE(caption, nullptr);
    EXPECT_DOUBLE_EQ(caption->clipWidth, 40);
    EXPECT_DOUBLE_EQ(caption->clipX, 24 + e.LeftMargin());
    const TfrPrimitive* right = Find(r.pages[0], "testo oltre colonna");
    ASSERT_NE(right, nullptr);
    // Right-justified wider than its column: it starts left of the column and is cut there.
    EXPECT_LT(right->x + TextPaddingX, right->clipX);
    EXPECT_DOUBLE_EQ(right->clipWidth, 40);
}

TEST_F(PrintPages, GridWithoutPrintableColumnPrintsItsCaption) {
    Make(3, 1, 1);
    TPrintEngine e;
    e.PrintHeader("T");
    e.PrintDBGrid(table_, columns_, "Solo didascalia");
    TfrPreparedReport r = e.OutputToPages();
    ASSERT_EQ(r.PageCount(), 1);
    EXPECT_TRUE(Has(r.pages[0], "Solo didascalia"));
    EXPECT_FALSE(Has(r.pages[0], "r1c1"));
    EXPECT_EQ(Label(r.pages[0]), "1 ");
}

TEST_F(PrintPages, WrappedTextCutsAWordWiderThanTheLine) {
    TPrintEngine e;
    e.PrintHeader("T");
    e.PrintWrappedText("breve " + std::string(200, 'W') + " fine");
    TfrPreparedReport r = e.OutputToPages();
    std::string joined;
    int pieces = 0;
    for (const auto& p : r.pages[0].items) {
        std::string t = p.PlainText();
        if (t.find('W') != std::string::npos) {
            joined += t;
            ++pieces;
            EXPECT_LE(p.width - 2 * TextPaddingX - 1, e.PageWidth() - e.LeftMargin() + 0.5);
        }
    }
    EXPECT_GE(pieces, 2);
    // The rest of the word takes the next word with it when both fit.
    EXPECT_EQ(joined, std::string(200, 'W') + " fine");
    EXPECT_TRUE(Has(r.pages[0], "breve"));
}

TEST_F(PrintPages, PdfReadsBackTitleLabelsAndPasses) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
    Make(60, 8, 170);
    TPrintEngine e;
    e.PrintHeader("Elenco clienti");
    e.PrintText("Nota iniziale");
    e.PrintDBGrid(table_, columns_, "Elenco clienti");
    TfrPreparedReport r = e.OutputToPages();
    const std::string pdf = dir_.File("p.pdf");
    ExportPdf(r, pdf);
    const std::string text = TestoPdf(pdf);
    // Pages are separated by form feeds.
    std::vector<std::string> pages;
    std::size_t start = 0, ff;
    while ((ff = text.find('\f', start)) != std::string::npos) {
        pages.push_back(text.substr(start, ff - start));
        start = ff + 1;
    }
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_NE(pages[0].find("Elenco clienti - 05/03/2026 09:07:02"), std::string::npos);
    EXPECT_NE(pages[0].find("Page 1"), std::string::npos);
    EXPECT_NE(pages[1].find("Page 2"), std::string::npos);
    EXPECT_NE(pages[2].find("Page 1B"), std::string::npos);
    EXPECT_NE(pages[3].find("Page 2B"), std::string::npos);
    EXPECT_NE(pages[0].find("Nota iniziale"), std::string::npos);
    EXPECT_EQ(pages[2].find("Nota iniziale"), std::string::npos);
    EXPECT_NE(pages[0].find("r1c1"), std::string::npos);
    EXPECT_NE(pages[2].find("r1c5"), std::string::npos);
    // The picture of the first sheet, for a look by eye (ZV_RENDER_DIR).
    if (const char* out = std::getenv("ZV_RENDER_DIR"))
        RenderPageImage(r.pages[0], 96).save(QString::fromUtf8(out) + "/printengine_page1.png");
}

}  // namespace
