// The preview control: zoom steps and their limits, paging with its label, text search.
#include <gtest/gtest.h>
#include <QImage>
#include <QScrollBar>

#include "platform/report/ReportPreview.h"
#include "tests/platform/report/ReportTestKit.h"

namespace {

// One starting zoom in percent, the direction, and the zoom expected after one and after two
// steps.
struct ZoomCase {
    const char* name;
    double start;
    bool zoomIn;
    double once;
    double twice;
};

class PreviewZoom : public ::testing::TestWithParam<ZoomCase> {};

// The limit is compared with the zoom before the step and the result is not clamped, so a step may
// go past it: from 790 one step gives 810, and the next does nothing because 810 is already over
// 800. Going down, 30 gives 10 and stays there, while 20 does not move.
TEST_P(PreviewZoom, StepsOfTwentyWithinTheLimits) {
    TfrPreview preview;
    preview.SetZoom(GetParam().start);
    auto step = [&] { GetParam().zoomIn ? preview.ZoomIn() : preview.ZoomOut(); };
    step();
    EXPECT_EQ(preview.Zoom(), GetParam().once);
    step();
    EXPECT_EQ(preview.Zoom(), GetParam().twice);
}

// The last argument names each case after its name field, which must therefore be unique and made
// of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Report, PreviewZoom,
                         ::testing::Values(ZoomCase{"In790", 790, true, 810, 810},
                                           ZoomCase{"In800", 800, true, 800, 800},
                                           ZoomCase{"In100", 100, true, 120, 140},
                                           ZoomCase{"Out30", 30, false, 10, 10},
                                           ZoomCase{"Out25", 25, false, 5, 5},
                                           ZoomCase{"Out20", 20, false, 20, 20},
                                           ZoomCase{"Out100", 100, false, 80, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// The preview is given the address of the report's prepared pages, so the invoice is declared
// first and outlives it. The fixed size gives the fitting and painting tests a known window.
class PreviewPages : public ::testing::Test {
protected:
    PreviewPages() : invoice_(120) {
        invoice_.report.PrepareReport();
        preview_.resize(900, 700);
        preview_.SetPrepared(&invoice_.report.Prepared());
    }
    InvoiceReport invoice_;
    TfrPreview preview_;
};

TEST_F(PreviewPages, LabelFollowsNextAndPrevious) {
    // As many pages as the layout made of the lines (the fonts decide), at least three.
    const int pagine = invoice_.report.Prepared().PageCount();
    ASSERT_GE(pagine, 3);
    ASSERT_EQ(preview_.PageCount(), pagine);
    const std::string di = "/" + std::to_string(pagine);
    EXPECT_EQ(preview_.PageLabel(), "1" + di);
    // Going back from the first page, like going forward from the last one further down, leaves
    // the label as it is.
    preview_.PrevPage();
    EXPECT_EQ(preview_.PageLabel(), "1" + di);
    // One step fewer than there are pages, since the preview starts on page 1.
    for (int i = 1; i < pagine; ++i) preview_.NextPage();
    EXPECT_EQ(preview_.PageLabel(), std::to_string(pagine) + di);
    preview_.NextPage();
    EXPECT_EQ(preview_.PageLabel(), std::to_string(pagine) + di);
    preview_.PrevPage();
    EXPECT_EQ(preview_.PageLabel(), std::to_string(pagine - 1) + di);
    TfrPreview empty;
    EXPECT_EQ(empty.PageLabel(), "0/0");
}

TEST_F(PreviewPages, FitPageWidthFillsTheView) {
    preview_.FitPageWidth();
    const double pageWidth = invoice_.report.Prepared().pages[0].width;
    // Page widths are in units of 96 to the inch, so they are scaled by the zoom and by the
    // screen's resolution. The page must leave 24 pixels of the view free: at 96 dpi a page of 794
    // units in a view of 874 pixels needs a zoom of 850 / 794, about 107 percent.
    EXPECT_NEAR(pageWidth * preview_.Zoom() / 100.0 * preview_.logicalDpiX() / 96.0,
                preview_.viewport()->width() - 24, 0.5);
    preview_.SetZoom(50);
    EXPECT_EQ(preview_.Zoom(), 50);
}

TEST_F(PreviewPages, FindMovesFromMatchToMatchAcrossPages) {
    // Gives the page number counted from 1, or 0 when no text is equal to the one asked for.
    auto pageOf = [&](const std::string& text) {
        const auto& pages = invoice_.report.Prepared().pages;
        for (std::size_t i = 0; i < pages.size(); ++i)
            for (const auto& t : PageTexts(pages[i]))
                if (t == text) return static_cast<int>(i) + 1;
        return 0;
    };
    // The page of each line is the layout's, which the fonts decide: the search must follow it.
    const int pagina = pageOf("Articolo numero 110");
    // The two rows have to be on different pages, or the search would not be seen to change page.
    ASSERT_GT(pagina, pageOf("Articolo numero 11"));
    EXPECT_TRUE(preview_.Find("articolo numero 11"));
    EXPECT_EQ(preview_.FoundPage(), pageOf("Articolo numero 11"));
    EXPECT_EQ(preview_.FoundObject(), "Descrizione");
    // The same search again goes on after the last match. Without whole words "numero 11" is also
    // the beginning of 110 and 111, which are found in that order.
    EXPECT_TRUE(preview_.Find("articolo numero 11"));  // "Articolo numero 110"
    EXPECT_EQ(preview_.FoundPage(), pagina);
    EXPECT_EQ(preview_.PageLabel(),
              std::to_string(pagina) + "/" + std::to_string(preview_.PageCount()));
    EXPECT_TRUE(preview_.Find("articolo numero 11"));  // 111
    // A search without a match returns false and clears the found page to 0.
    EXPECT_FALSE(preview_.Find("Fattura n. 99"));
    EXPECT_EQ(preview_.FoundPage(), 0);
    preview_.SetPageNo(1);
    // The second argument makes case count, so the capitals no longer match; the third, used next,
    // asks for whole words.
    EXPECT_FALSE(preview_.Find("ARTICOLO NUMERO 1", true));
    EXPECT_TRUE(preview_.Find("Articolo numero 12", true, true));
    EXPECT_EQ(preview_.FoundPage(), 1);
    // Whole words: "Articolo numero 120" does not match.
    EXPECT_FALSE(preview_.Find("Articolo numero 12", true, true));
}

// A match that runs over a wrapped line is found and marks every line it covers; the next
// search goes on inside the same text.
TEST(PreviewFind, AMatchOverALineBreakMarksEveryLineItCovers) {
    // The page is built by hand, so the line breaks are fixed and do not depend on fonts.
    TfrPreparedReport prepared;
    TfrPreparedPage& page = prepared.pages.emplace_back();
    page.width = 794;
    page.height = 1123;
    TfrPrimitive memo;
    memo.objectName = "Note";
    memo.width = 300;
    memo.height = 60;
    memo.lineHeight = 15;
    memo.lines = {"Consegna della merce", "entro venerd\xEC al piano", "terra; merce fragile"};
    page.items.push_back(memo);
    TfrPreview preview;
    preview.SetPrepared(&prepared);

    // The first line ends with "merce" and the second begins with "entro": a line break must count
    // as a blank between words for this to match.
    ASSERT_TRUE(preview.Find("merce entro"));
    EXPECT_EQ(preview.FoundFirstLine(), 0);
    EXPECT_EQ(preview.FoundLastLine(), 1);
    ASSERT_TRUE(preview.Find("merce"));  // the second "merce", on the last line
    EXPECT_EQ(preview.FoundFirstLine(), 2);
    EXPECT_EQ(preview.FoundLastLine(), 2);
    // After the last match there is nothing more to find, as the search does not start again from
    // the top; both a false result and a last line of -1 say so.
    EXPECT_FALSE(preview.Find("merce"));
    EXPECT_EQ(preview.FoundLastLine(), -1);
}

TEST_F(PreviewPages, PaintsWhitePagesOnTheDesk) {
    preview_.show();
    QImage shot = preview_.viewport()->grab().toImage();
    // The corner is outside the page and shows the grey desk; the point in the middle, 20 pixels
    // down, must already be on the white sheet.
    EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(128, 128, 128));
    const int middle = shot.width() / 2;
    EXPECT_EQ(QColor(shot.pixel(middle, 20)), QColor(Qt::white));
}

}  // namespace
