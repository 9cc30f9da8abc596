// Preparing pages: bands over rows, groups and totals, page breaks and repeated headers.
#include <chrono>
#include <map>

#include <gtest/gtest.h>

#include <QFontDatabase>

#include "platform/base/Numbers.h"
#include "platform/report/Report.h"
#include "platform/report/ReportText.h"
#include "tests/platform/report/ReportTestKit.h"

namespace {

// Each test gets a fresh report with one page and an empty cursor of three columns. It adds rows
// and bands, calls Prepare and compares the placed texts or positions with the expected ones. Page
// sizes may still be changed after the bands are added, because the layout is made only inside
// Prepare.
class PrepareFixture : public ::testing::Test {
protected:
    // The report is given the address of the cursor, not its rows, so a test can register nothing
    // more and still add rows afterwards. The page pointer is taken from the report's own template
    // and stays the handle through which the tests add bands.
    PrepareFixture() : righe_({"Categoria", "Descrizione", "Importo"}) {
        report_.RegisterDataset("Righe", &righe_);
        page_ = &report_.Template().AddPage();
        // A small sheet keeps page breaks easy to count: 100 mm high, 10 mm margins.
        page_->paper = "Custom";
        page_->paperWidthMm = 100;
        // 100 mm less the two 10 mm margins leaves 80 mm of body, about 302 design units, so
        // fifteen bands of 20 units fit when no header or footer takes room.
        page_->paperHeightMm = 100;
    }

    // Numbering starts from 1 on each call and the amount equals the row number, so expected sums
    // follow from the count: 3 rows give 1 + 2 + 3 = 6. All rows of one call share the category,
    // so grouped tests add their rows by hand.
    void AddRows(int count, const char* category = "A") {
        for (int i = 1; i <= count; ++i)
            righe_.AddRow({TfrValue::Text(category), TfrValue::Text("Riga " + IntToStr(i)),
                           TfrValue::Float(i)});
    }

    // The result is a reference into report_, not a copy. It reflects the rows, bands and page
    // sizes as they stand at the call, so these have to be complete before it.
    const TfrPreparedReport& Prepare() {
        report_.PrepareReport();
        return report_.Prepared();
    }

    // Declared before report_, so it is destroyed after the report that holds its address.
    TfrMemoryCursor righe_;
    TfrReport report_;
    TfrPage* page_ = nullptr;
};

// With no rows the master header, data band and master footer leave no text at all, while the
// title and summary still print because they belong to the report and not to the rows.
TEST_F(PrepareFixture, BandOverEmptyDatasetPrintsNothingOfItsOwn) {
    AddMemo(AddBand(*page_, TfrBandType::ReportTitle, "Titolo", 20), "T", "Titolo");
    AddMemo(AddBand(*page_, TfrBandType::MasterHeader, "Testa", 20), "H", "Intestazione");
    AddMemo(AddBand(*page_, TfrBandType::MasterData, "Dati", 20, "Righe"), "D",
            "[Righe.\"Descrizione\"]");
    AddMemo(AddBand(*page_, TfrBandType::MasterFooter, "Piede", 20), "F",
            "[SUM([Righe.\"Importo\"])]");
    // COUNT takes the name of the data band and SUM a field. Over no rows both must give 0, not an
    // empty text or an error.
    AddMemo(AddBand(*page_, TfrBandType::ReportSummary, "Riepilogo", 20), "S",
            "Righe: [COUNT(Dati)] totale [SUM([Righe.\"Importo\"])]");
    const TfrPreparedReport& prepared = Prepare();
    ASSERT_EQ(prepared.PageCount(), 1);
    EXPECT_EQ(PageTexts(prepared.pages[0]),
              (std::vector<std::string>{"Titolo", "Righe: 0 totale 0"}));
}

TEST_F(PrepareFixture, RowsFollowEachOtherDownThePage) {
    AddRows(3);
    // With no top margin, y on the sheet is the band's top plus the memo's own y of 2: 0 + 2, 20 +
    // 2 and 40 + 2 for the three rows. The left margin stays, so x is checked against it.
    page_->marginTopMm = 0;
    AddMemo(AddBand(*page_, TfrBandType::MasterData, "Dati", 20, "Righe"), "D",
            "[LINE#]. [Righe.\"Descrizione\"]", 5, 2);
    const TfrPreparedReport& prepared = Prepare();
    ASSERT_EQ(prepared.PageCount(), 1);
    EXPECT_EQ(PageTexts(prepared.pages[0]),
              (std::vector<std::string>{"1. Riga 1", "2. Riga 2", "3. Riga 3"}));
    const auto& items = prepared.pages[0].items;
    const double left = page_->MarginLeft() + 5;
    EXPECT_DOUBLE_EQ(items[0].x, left);
    EXPECT_DOUBLE_EQ(items[0].y, 2);
    EXPECT_DOUBLE_EQ(items[1].y, 22);
    EXPECT_DOUBLE_EQ(items[2].y, 42);
}

// A single row too tall for one sheet has to be split between text lines. The test checks that no
// piece runs into the footer, that the pieces joined give back the whole text, and that the footer
// is printed on each page.
TEST_F(PrepareFixture, PageBreakInsideALongMasterBand) {
    std::string text;
    // The line break goes before each line but the first, so the text has exactly 60 lines and no
    // empty one at the end.
    for (int i = 1; i <= 60; ++i) text += (i > 1 ? "\n" : "") + std::string("Linea ") + IntToStr(i);
    righe_.AddRow({TfrValue::Text("A"), TfrValue::Text(text), TfrValue::Float(1)});
    AddMemo(AddBand(*page_, TfrBandType::PageFooter, "Piede", 20), "P", "Pagina [PAGE#]");
    TfrBand& data = AddBand(*page_, TfrBandType::MasterData, "Dati", 20, "Righe");
    // Band and memo are both stretched: the memo grows to hold its 60 lines and the band grows
    // with it.
    data.stretched = true;
    AddMemo(data, "D", "[Righe.\"Descrizione\"]").stretched = true;
    const TfrPreparedReport& prepared = Prepare();

    ASSERT_GE(prepared.PageCount(), 2);
    std::vector<std::string> lines;
    // The lowest point the text may reach: the sheet's height less the bottom margin, converted
    // from millimetres, less the 20 units of the page footer.
    const double bodyBottom = page_->PageHeight() - page_->marginBottomMm * DesignUnitsPerMm - 20;
    for (const auto& page : prepared.pages) {
        for (const auto& p : page.items) {
            if (p.objectName != "D") continue;
            // The end of the text is worked out from its lines and not from the height of the
            // item, so a line drawn below the limit is caught even if the item claims to be
            // shorter. The 0.01 only absorbs rounding.
            EXPECT_LE(p.y + TextPaddingY + p.lines.size() * p.lineHeight, bodyBottom + 0.01);
            lines.insert(lines.end(), p.lines.begin(), p.lines.end());
        }
    }
    // Fewer than 60 would mean lines lost at a page break, more would mean lines printed on both
    // sides of it. The loop after it also checks their order.
    ASSERT_EQ(lines.size(), 60u);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(lines[i], "Linea " + IntToStr(i + 1));
    std::vector<std::string> footers = ObjectTexts(prepared, "P");
    ASSERT_EQ(static_cast<int>(footers.size()), prepared.PageCount());
    EXPECT_EQ(footers.back(), "Pagina " + IntToStr(prepared.PageCount()));
}

// The same SUM gives different results by the band it stands in: a group footer counts the rows of
// its group, the summary all five. The partial sums 3, 7.5 and 5 add up to 15.5, printed with a
// decimal comma.
TEST_F(PrepareFixture, GroupFooterSumsItsGroupAndSummaryTheWhole) {
    righe_.AddRow({TfrValue::Text("A"), TfrValue::Text("a1"), TfrValue::Float(1)});
    righe_.AddRow({TfrValue::Text("A"), TfrValue::Text("a2"), TfrValue::Float(2)});
    righe_.AddRow({TfrValue::Text("B"), TfrValue::Text("b1"), TfrValue::Float(3)});
    righe_.AddRow({TfrValue::Text("B"), TfrValue::Text("b2"), TfrValue::Float(4.5)});
    righe_.AddRow({TfrValue::Text("C"), TfrValue::Text("c1"), TfrValue::Float(5)});
    AddMemo(AddBand(*page_, TfrBandType::GroupHeader, "Gruppo", 15), "GH",
            "Categoria [Righe.\"Categoria\"]")
        .stretched = false;
    // AddMemo returns the memo and not its band, so the band is looked up by name to set the
    // expression whose change of value starts a new group.
    page_->FindBand("Gruppo")->condition = "[Righe.\"Categoria\"]";
    AddMemo(AddBand(*page_, TfrBandType::MasterData, "Dati", 15, "Righe"), "D",
            "[Righe.\"Descrizione\"]");
    // The footer must still show the category of the group it closes: "Totale A" comes after a2,
    // although the next row in the cursor is already of category B.
    AddMemo(AddBand(*page_, TfrBandType::GroupFooter, "FineGruppo", 15), "GF",
            "Totale [Righe.\"Categoria\"]: [SUM([Righe.\"Importo\"])] su [COUNT(Dati)]");
    AddMemo(AddBand(*page_, TfrBandType::ReportSummary, "Riepilogo", 15), "S",
            "Totale: [SUM([Righe.\"Importo\"])]");
    page_->paperHeightMm = 297;
    const TfrPreparedReport& prepared = Prepare();
    ASSERT_EQ(prepared.PageCount(), 1);
    EXPECT_EQ(PageTexts(prepared.pages[0]),
              (std::vector<std::string>{"Categoria A", "a1", "a2", "Totale A: 3 su 2",
                                        "Categoria B", "b1", "b2", "Totale B: 7,5 su 2",
                                        "Categoria C", "c1", "Totale C: 5 su 1", "Totale: 15,5"}));
}

TEST_F(PrepareFixture, HeadersRepeatOnEveryPageAndTotalPagesIsKnown) {
    AddRows(30);
    AddMemo(AddBand(*page_, TfrBandType::PageHeader, "Testata", 20), "PH", "Testata");
    TfrBand& header = AddBand(*page_, TfrBandType::MasterHeader, "Colonne", 20);
    // Without this flag a master header is not asked to repeat; with it the column titles are
    // expected under the page header on all three sheets.
    header.repeatHeader = true;
    AddMemo(header, "MH", "Descrizione");
    AddMemo(AddBand(*page_, TfrBandType::MasterData, "Dati", 20, "Righe"), "D",
            "[Righe.\"Descrizione\"]");
    // In a page footer SUM covers only the rows printed on that page. TOTALPAGES is known only
    // once the last page exists, yet the first page must already show 3.
    AddMemo(AddBand(*page_, TfrBandType::PageFooter, "Piede", 20), "PF",
            "[PAGE#]/[TOTALPAGES] somma pagina [SUM([Righe.\"Importo\"])]");
    const TfrPreparedReport& prepared = Prepare();
    // 302 units of body less 60 for the two headers and the footer: 12 rows a page.
    ASSERT_EQ(prepared.PageCount(), 3);
    int row = 0;
    double expectedSum[3] = {0, 0, 0};
    for (int p = 0; p < 3; ++p) {
        std::vector<std::string> texts = PageTexts(prepared.pages[p]);
        // At least the two headers and the footer must be there, since the checks below read
        // texts[0], texts[1] and the last text.
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[0], "Testata");
        EXPECT_EQ(texts[1], "Descrizione");
        // Starts after the two headers and stops before the footer, so only row texts are counted.
        // The row number runs on across pages, which shows that no row is skipped or repeated at a
        // break.
        for (std::size_t i = 2; i + 1 < texts.size(); ++i) {
            ++row;
            EXPECT_EQ(texts[i], "Riga " + IntToStr(row));
            expectedSum[p] += row;
        }
        // With 12, 12 and 6 rows the page sums are 78, 222 and 165, which together make the 465 of
        // the rows 1 to 30.
        EXPECT_EQ(texts.back(), IntToStr(p + 1) + "/3 somma pagina " + FloatToStr(expectedSum[p]));
    }
    EXPECT_EQ(row, 30);
}

TEST_F(PrepareFixture, PageHeaderCanSkipTheFirstPage) {
    AddRows(2);
    TfrBand& header = AddBand(*page_, TfrBandType::PageHeader, "Testata", 20);
    header.printOnFirstPage = false;
    AddMemo(header, "PH", "Segue");
    TfrBand& data = AddBand(*page_, TfrBandType::MasterData, "Dati", 20, "Righe");
    // A new page after each row puts the two rows on two sheets. The count of 2 also shows that
    // the break after the last row adds no empty third page.
    data.newPageAfter = true;
    AddMemo(data, "D", "[Righe.\"Descrizione\"]");
    const TfrPreparedReport& prepared = Prepare();
    ASSERT_EQ(prepared.PageCount(), 2);
    EXPECT_EQ(PageTexts(prepared.pages[0]), (std::vector<std::string>{"Riga 1"}));
    EXPECT_EQ(PageTexts(prepared.pages[1]), (std::vector<std::string>{"Segue", "Riga 2"}));
}

TEST_F(PrepareFixture, DetailRowsFollowEachMasterRow) {
    AddRows(2);
    // The detail cursor is local and registered by address, so it has to live until Prepare has
    // run.
    TfrMemoryCursor dettagli({"Voce"});
    dettagli.AddRow({TfrValue::Text("x")});
    dettagli.AddRow({TfrValue::Text("y")});
    report_.RegisterDataset("Dettagli", &dettagli);
    AddMemo(AddBand(*page_, TfrBandType::MasterData, "Dati", 15, "Righe"), "D",
            "[Righe.\"Descrizione\"]");
    AddMemo(AddBand(*page_, TfrBandType::DetailHeader, "TestaDett", 15), "DH", "voci:");
    // Nothing links the two datasets, so both detail rows come under each master row. The detail
    // cursor must therefore be read from its start again for Riga 2, while the master field keeps
    // the value of the current master row.
    AddMemo(AddBand(*page_, TfrBandType::DetailData, "Dett", 15, "Dettagli"), "DD",
            "- [Dettagli.\"Voce\"] di [Righe.\"Descrizione\"]");
    page_->paperHeightMm = 297;
    const TfrPreparedReport& prepared = Prepare();
    EXPECT_EQ(PageTexts(prepared.pages[0]),
              (std::vector<std::string>{"Riga 1", "voci:", "- x di Riga 1", "- y di Riga 1",
                                        "Riga 2", "voci:", "- x di Riga 2", "- y di Riga 2"}));
}

TEST_F(PrepareFixture, StretchedTextPushesTheFollowingBandDown) {
    righe_.AddRow({TfrValue::Text("A"),
                   TfrValue::Text("una descrizione lunga che va a capo più volte nella sua "
                                  "casella stretta"),
                   TfrValue::Float(1)});
    page_->marginTopMm = 0;
    TfrBand& data = AddBand(*page_, TfrBandType::MasterData, "Dati", 20, "Righe");
    data.stretched = true;
    // Memo and band have the same design height of 20 and the memo starts at 0, so the stretched
    // band ends exactly where the memo does.
    TfrMemoView& memo = AddMemo(data, "D", "[Righe.\"Descrizione\"]", 0, 0, 80, 20);
    memo.stretched = true;
    AddMemo(AddBand(*page_, TfrBandType::ReportSummary, "Riepilogo", 20), "S", "Fine");
    const TfrPreparedReport& prepared = Prepare();
    const auto& items = prepared.pages[0].items;
    ASSERT_EQ(items.size(), 2u);
    ASSERT_GE(items[0].lines.size(), 3u);
    // No wrapped line may be wider than 76 units, which leaves 4 of the memo's 80 free.
    for (const auto& line : items[0].lines)
        EXPECT_LE(TfrTextMeasure::TextWidth(memo.font, line), 76.0);
    // The summary starts at the memo's real height and not at the 20 units of the design, since
    // the top margin is 0.
    EXPECT_DOUBLE_EQ(items[1].y, items[0].height);
}

// A stretched text moves what stands below it and shares some of its width; what stands beside
// it stays, and the band grows to hold what moved.
TEST_F(PrepareFixture, StretchedTextMovesWhatFollowsItInTheBand) {
    page_->marginTopMm = 0;
    // Only the first page is read below, so the sheet is made tall enough for the grown title and
    // the summary.
    page_->paperHeightMm = 200;
    TfrBand& title = AddBand(*page_, TfrBandType::ReportTitle, "Titolo", 100);
    title.stretched = true;
    TfrMemoView& tall = AddMemo(title, "Alto", "uno\ndue\ntre\nquattro\ncinque", 0, 0, 100, 20);
    tall.stretched = true;
    // The positions are those of the design. The flag tells whether the object is expected to go
    // down by the full growth of the stretched memo or to stay.
    struct Case {
        const char* name;
        double x, y, width;
        bool moves;
    };
    // The stretched memo covers x from 0 to 100 and y from 0 to 20 in the design. An object moves
    // if it starts at 20 or lower and its width overlaps that range: x 90 to 140 overlaps, while x
    // 100 to 120 only touches the edge.
    const Case cases[] = {
        {"Sotto", 0, 30, 100, true},           // right below
        {"Parziale", 90, 40, 50, true},        // shares 10 units of its width
        {"Catena", 0, 60, 40, true},           // below what moved
        {"Accanto", 120, 0, 60, false},        // beside it
        {"AccantoSotto", 120, 30, 60, false},  // below, but in another column
        {"Contiguo", 100, 50, 20, false},      // starts where it ends
        {"Dentro", 10, 10, 20, false},         // starts inside it, not below it
    };
    for (const Case& c : cases) AddMemo(title, c.name, c.name, c.x, c.y, c.width, 18);
    AddMemo(AddBand(*page_, TfrBandType::ReportSummary, "Riepilogo", 20), "Fine", "Fine");
    const TfrPreparedReport& prepared = Prepare();
    std::map<std::string, const TfrPrimitive*> placed;
    // Items are found by object name, which works because each name is used once here. The
    // pointers go into the prepared pages and are good only while these are left alone.
    for (const auto& p : prepared.pages.at(0).items) placed[p.objectName] = &p;
    // The growth is taken from the result because it depends on the fonts. If it were 0, moved and
    // unmoved objects would expect the same y and the cases would prove nothing, hence the
    // assertion after it.
    const double growth = placed.at("Alto")->height - 20;
    ASSERT_GT(growth, 40);
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(placed.at(c.name)->y, c.y + (c.moves ? growth : 0)) << c.name;
    // The band holds the lowest moved object with the room the design left below it (100 - 78),
    // and the summary follows it.
    EXPECT_DOUBLE_EQ(placed.at("Fine")->y, 100 + growth);
}

// The time is recorded and printed but not checked, so a slow machine does not fail the test. What
// can fail is the number of rows and the formatted amounts.
TEST_F(PrepareFixture, ThousandInvoiceRowsPrepareQuickly) {
    for (int i = 1; i <= 1000; ++i)
        righe_.AddRow({TfrValue::Text("A"), TfrValue::Text("Articolo numero " + IntToStr(i)),
                       TfrValue::Float(i * 1.25)});
    page_->SetPaper("A4");
    AddMemo(AddBand(*page_, TfrBandType::PageHeader, "Testata", 30), "PH", "Fattura n. 12");
    TfrBand& data = AddBand(*page_, TfrBandType::MasterData, "Dati", 18, "Righe");
    AddMemo(data, "Descr", "[Righe.\"Descrizione\"]", 0, 0, 300);
    // Inside a function the field is written without brackets of its own, whereas the total below
    // uses the bracketed form; both must be understood.
    AddMemo(data, "Imp", "[FORMATFLOAT(',0.00', Righe.\"Importo\")]", 320, 0, 100).alignment = 25;
    AddMemo(AddBand(*page_, TfrBandType::PageFooter, "Piede", 20), "PF", "[PAGE#]/[TOTALPAGES]");
    AddMemo(AddBand(*page_, TfrBandType::ReportSummary, "Totale", 20), "T",
            "[FORMATFLOAT(',0.00', SUM([Righe.\"Importo\"]))]");
    auto start = std::chrono::steady_clock::now();
    const TfrPreparedReport& prepared = Prepare();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    RecordProperty("prepare_ms", static_cast<int>(ms));
    std::printf("1000 rows prepared in %lld ms, %d pages\n", static_cast<long long>(ms),
                prepared.PageCount());
    std::vector<std::string> amounts = ObjectTexts(prepared, "Imp");
    ASSERT_EQ(amounts.size(), 1000u);
    // Multiples of 1.25 are exact in binary, so nothing is lost in adding them: row 1000 gives
    // 1250 and the sum is 1.25 * 500500 = 625625. The pattern is written with a comma and a point,
    // the output has them the Italian way round.
    EXPECT_EQ(amounts[999], "1.250,00");
    EXPECT_EQ(ObjectTexts(prepared, "T"), (std::vector<std::string>{"625.625,00"}));
}

}  // namespace

// A template's Arial, Times and Courier are asked for as the metric-compatible families the
// program installs first, then by their own name; other names stay as they are.
TEST(ReportFonts, TheTemplatesCommonFamiliesComeWithTheirInstalledStandIns) {
    struct Caso {
        const char* nome;
        QStringList famiglie;
    };
    // The lower-case "times new roman" shows that the match ignores case and keeps the name as the
    // template spells it. "Arial Black" shows that the whole name must match, not just its
    // beginning.
    const Caso casi[] = {
        {"Arial", {"Liberation Sans", "Arial"}},
        {"times new roman", {"Liberation Serif", "times new roman"}},
        {"Courier New", {"Liberation Mono", "Courier New"}},
        {"Helvetica", {"Liberation Sans", "Helvetica"}},
        {"DejaVu Serif", {"DejaVu Serif"}},
        {"Arial Black", {"Arial Black"}},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(MakeQFont(TfrFont{c.nome, 10, fsItalic, 0}).families(), c.famiglie) << c.nome;
    // Where the stand-in is installed, Arial text is measured with it, as wide as it is.
    if (QFontDatabase::hasFamily("Liberation Sans")) {
        // Both requests name the same family first, so the widths have to be equal and not just
        // close.
        EXPECT_DOUBLE_EQ(
            TfrTextMeasure::TextWidth(TfrFont{"Arial", 10, 0, 0}, "Fattura n. 12"),
            TfrTextMeasure::TextWidth(TfrFont{"Liberation Sans", 10, 0, 0}, "Fattura n. 12"));
    }
}

// A tab pasted into a text prints as a blank, whether the line fits or is broken.
TEST(ReportText, ATabPrintsAsABlank) {
    std::vector<std::string> righe;
    // Wrap adds its lines to the vector without clearing it: the first text fits in 500 units and
    // gives one line, the second is broken at 40 and gives the others.
    TfrTextMeasure::Wrap("Vite\tM6", TfrFont{}, 500, true, righe);
    TfrTextMeasure::Wrap("Vite\tzincata\tM6 per legno", TfrFont{}, 40, true, righe);
    ASSERT_GE(righe.size(), 3u);
    EXPECT_EQ(righe[0], "Vite M6");
    for (const std::string& riga : righe) EXPECT_EQ(riga.find('\t'), std::string::npos) << riga;
}
