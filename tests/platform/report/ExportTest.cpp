// Exports of prepared pages, checked against outside readers where Debian has one
// (pdftotext and pdfinfo from poppler-utils, libuemf's record checks for the metafiles).
#include <gtest/gtest.h>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStringList>

#include "platform/base/Codec.h"
#include "platform/base/Numbers.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/report/Exports.h"
#include "platform/report/PageCanvas.h"
#include "platform/report/ReportErrors.h"
#include "platform/report/ReportPrint.h"
#include "tests/platform/report/ReportTestKit.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/Strumenti.h"
#include "tests/testkit/TempDir.h"

extern "C" {
#include <uemf.h>
#include <uemf_safe.h>
#include <uemf_utf.h>
#include <uwmf.h>
}

namespace {

// Texts in this program are Windows-1252, while pdftotext and the spreadsheet reader print UTF-8,
// so an expected text with accents or the euro sign is converted before it is searched in a tool's
// output.
std::string Utf8(const std::string& cp1252) {
    return Cp1252::ToUtf8(cp1252);
}

// The number after "Pages:" in pdfinfo's report.
int PdfPages(const std::string& info) {
    // "Pages:" is six characters, so the number is cut from at + 6 to the end of the line and
    // trimmed: a line with "Pages:", blanks and "12" gives 12. A missing line or something that is
    // no number gives -1, which no page count equals.
    std::size_t at = info.find("Pages:");
    return at == std::string::npos
               ? -1
               : StrToIntDef(Trim(info.substr(at + 6, info.find('\n', at) - at - 6)), -1);
}

// Every needle found in order, each after the previous one.
void ExpectInOrder(const std::string& haystack, const std::vector<std::string>& needles) {
    // The search resumes behind the last match, so a needle listed twice needs two occurrences.
    // The first one missing ends the check, since later offsets would mean nothing.
    std::size_t at = 0;
    for (const auto& n : needles) {
        std::size_t found = haystack.find(n, at);
        ASSERT_NE(found, std::string::npos) << "\"" << n << "\" missing after offset " << at;
        at = found + n.size();
    }
}

TEST(PdfExport, PdftotextReadsEveryValueInOrder) {
    TempDir dir;
    InvoiceReport invoice(1000);
    invoice.report.PrepareReport();
    const TfrPreparedReport& prepared = invoice.report.Prepared();
    // The long table has to cross many page breaks, or the order check would say nothing about
    // rows lost or repeated between pages.
    ASSERT_GT(prepared.PageCount(), 10);
    ExportPdf(prepared, dir.File("Fattura12.pdf"));

    std::string info = RunTool("pdfinfo", {Q(dir.File("Fattura12.pdf"))});
    EXPECT_EQ(PdfPages(info), prepared.PageCount()) << info;
    EXPECT_NE(info.find("Fattura 12"), std::string::npos) << info;

    // -layout keeps the texts of a printed row together on one line, so description and amount
    // follow each other as they do on paper; the final "-" sends the text to standard output.
    std::string text = RunTool("pdftotext", {"-layout", Q(dir.File("Fattura12.pdf")), "-"});
    std::vector<std::string> expected = {Utf8("Rossi & Figli S.r.l."), Utf8("Forlì")};
    int page = 1;
    for (int row = 1; row <= 1000; ++row) {
        expected.push_back(InvoiceReport::Description(row));
        // Amounts are expected as printed, with grouping and a decimal comma: row 1000 is
        // 1.250,00.
        expected.push_back(FormatFloat(",0.00", InvoiceReport::Amount(row)));
    }
    // Row n amounts to 1.25 times n and the numbers from 1 to 1000 add up to 500500, so the total
    // is 625.625,00.
    expected.push_back(Utf8("Totale documento: 625.625,00 €"));
    ExpectInOrder(text, expected);
    // The footers fall between rows at places that depend on the page breaks, so they are looked
    // for one by one and not as part of the ordered list.
    for (page = 1; page <= prepared.PageCount(); ++page)
        EXPECT_NE(text.find("Pagina " + std::to_string(page) + " di " +
                            std::to_string(prepared.PageCount())),
                  std::string::npos);
}

// Fonts with ligatures draw "ff" or "fi" as one glyph; the text layer must still hold the
// letters, or a search in the PDF for these words fails. Plain and rich text, several fonts.
TEST(PdfExport, TextLayerHoldsTheLettersWithoutLigatures) {
    // The words cover the usual ligatures: ff in the first, ffi in the second, then fi, ffl and
    // fl.
    const std::string words = "graffe affinché fiore afflitto fluire";
    TempDir dir;
    TfrReport report;
    TfrPage& page = report.Template().AddPage();
    TfrBand& band = AddBand(page, TfrBandType::ReportTitle, "Titolo", 200);
    const char* fonts[] = {"Arial", "Times New Roman", "DejaVu Serif"};
    // The three texts start at 0, 30 and 60 and are 24 high, and the rich text starts at 100, so
    // no line overlaps another and each can be read back whole.
    for (int i = 0; i < 3; ++i) {
        TfrMemoView& memo = AddMemo(band, "Testo" + IntToStr(i), words, 0, i * 30, 500, 24);
        memo.font.name = fonts[i];
        memo.font.size = 12;
    }
    auto rich = std::make_unique<TfrRichView>();
    rich->name = "Ricco";
    rich->y = 100;
    rich->width = 500;
    rich->height = 40;
    rich->richText = "<i>" + words + "</i>";
    band.AddObject(std::move(rich));
    report.PrepareReport();
    ExportPdf(report.Prepared(), dir.File("Legature.pdf"));
    std::string text = RunTool("pdftotext", {Q(dir.File("Legature.pdf")), "-"});
    std::size_t lines = 0;
    // A match needs the whole phrase with its blanks, so a text broken over two lines or holding
    // one joined glyph is not counted.
    for (std::size_t at = text.find(Utf8(words)); at != std::string::npos;
         at = text.find(Utf8(words), at + 1))
        ++lines;
    // Three plain texts, one per font, and one rich text in italics.
    EXPECT_EQ(lines, 4u) << text;
    // No character of the Alphabetic Presentation Forms (U+FB00-U+FB06: EF AC 80-86 in UTF-8).
    EXPECT_EQ(text.find("\xEF\xAC"), std::string::npos) << text;
}

TEST(PdfExport, PictureExportHasPagesButNoText) {
    TempDir dir;
    InvoiceReport invoice(60);
    invoice.report.PrepareReport();
    ExportPdfImages(invoice.report.Prepared(), dir.File("Immagine.pdf"), 72);
    std::string info = RunTool("pdfinfo", {Q(dir.File("Immagine.pdf"))});
    EXPECT_EQ(PdfPages(info), invoice.report.Prepared().PageCount());
    std::string text = RunTool("pdftotext", {Q(dir.File("Immagine.pdf")), "-"});
    // pdftotext ends every page with a form feed even when the page has no text. std::remove
    // shifts the other characters to the front and returns their new end, so the string built up
    // to there has no form feeds, and trimming must leave nothing.
    EXPECT_EQ(Trim(std::string(text.begin(), std::remove(text.begin(), text.end(), '\f'))), "");
}

TEST(PdfExport, OnlyListedBandsLeaveTheOthersOut) {
    TempDir dir;
    InvoiceReport invoice(3);
    invoice.report.PrepareReport();
    TfrExportOptions options;
    options.onlyListedBands = true;
    // Title and page footer are not in the list, so the company name and the page number must be
    // absent while the last detail row is still there.
    options.bands = {TfrBandType::MasterHeader, TfrBandType::MasterData, TfrBandType::MasterFooter};
    ExportPdf(invoice.report.Prepared(), dir.File("Dettagli.pdf"), &options);
    std::string text = RunTool("pdftotext", {Q(dir.File("Dettagli.pdf")), "-"});
    EXPECT_NE(text.find("Articolo numero 3"), std::string::npos);
    EXPECT_EQ(text.find("Rossi"), std::string::npos);
    EXPECT_EQ(text.find("Pagina"), std::string::npos);
}

TEST(PdfExport, RichTextKeepsItsWordsAndSize) {
    TempDir dir;
    TfrReport report;
    TfrPage& page = report.Template().AddPage();
    auto band = std::make_unique<TfrBand>(TfrBandType::ReportTitle, "Titolo", 60);
    auto rich = std::make_unique<TfrRichView>();
    rich->name = "Nota";
    rich->width = 400;
    rich->height = 40;
    // Two things are resolved before export: the tags become formatting and the bracketed
    // expression its value, so the reader finds "2 copie" and no markup.
    rich->richText = "<b>Nota</b> importante: [1 + 1] copie";
    band->AddObject(std::move(rich));
    page.AddBand(std::move(band));
    report.PrepareReport();
    ExportPdf(report.Prepared(), dir.File("Nota.pdf"));
    std::string text = RunTool("pdftotext", {Q(dir.File("Nota.pdf")), "-"});
    EXPECT_NE(text.find("Nota importante: 2 copie"), std::string::npos) << text;
    // A 10-point line on the page: the text box pdftotext reports is about 10 points high.
    std::string boxes = RunTool("pdftotext", {"-bbox", Q(dir.File("Nota.pdf")), "-"});
    std::size_t word = boxes.find(">importante:<");
    ASSERT_NE(word, std::string::npos) << boxes;
    // With -bbox pdftotext writes a word element per word with its box as attributes, followed by
    // the word. Searching backwards from the word finds the start of its own tag.
    std::size_t tag = boxes.rfind("<word", word);
    auto attr = [&](const char* name) {
        // The name is followed by an equals sign and a quote, hence the extra 2: for "yMax" the
        // value starts six characters after the match and runs to the next quote.
        std::size_t at = boxes.find(std::string(name) + "=\"", tag) + std::strlen(name) + 2;
        return std::stod(boxes.substr(at, boxes.find('"', at) - at));
    };
    double height = attr("yMax") - attr("yMin");
    // The bounds are wide because the box follows the font's own height and not its nominal size.
    // They still catch a text scaled by the wrong resolution.
    EXPECT_GT(height, 8.0);
    EXPECT_LT(height, 16.0);
}

TEST(PictureExports, OneFilePerPageNamedAfterThePath) {
    TempDir dir;
    InvoiceReport invoice(60);
    invoice.report.PrepareReport();
    const TfrPreparedReport& prepared = invoice.report.Prepared();
    ASSERT_GE(prepared.PageCount(), 2);
    std::vector<std::string> bmp = ExportBmp(prepared, dir.File("Doc12.bmp"));
    ASSERT_EQ(static_cast<int>(bmp.size()), prepared.PageCount());
    // With more than one page the number goes before the extension, counted from 1.
    EXPECT_EQ(bmp[0], dir.File("Doc12_1.bmp"));
    EXPECT_EQ(bmp[1], dir.File("Doc12_2.bmp"));
    QImage page1(Q(bmp[0]));
    ASSERT_FALSE(page1.isNull());
    // The bitmap has eight bits per pixel. Its size is A4 at 96 dots per inch: 210 mm gives 793.7
    // and 297 mm gives 1122.5, rounded to 794 and 1123.
    EXPECT_EQ(page1.depth(), 8);
    EXPECT_EQ(page1.width(), 794);
    EXPECT_EQ(page1.height(), 1123);

    std::vector<std::string> jpg = ExportJpeg(prepared, dir.File("Doc12.jpg"), 100);
    ASSERT_EQ(jpg.size(), bmp.size());
    // The last page is read, so an export that stops after the first would be noticed.
    QImage jpeg(Q(jpg.back()));
    ASSERT_FALSE(jpeg.isNull());
    // The 100 passed above is the resolution: 210 mm at 100 dots per inch is 826.8, so 827 pixels.
    EXPECT_EQ(jpeg.width(), 827);
    // A single page keeps the chosen name without a number.
    EXPECT_EQ(PageFileNames(dir.File("Solo.jpg"), 1),
              (std::vector<std::string>{dir.File("Solo.jpg")}));
}

TEST(PictureExports, RenderedPageLooksLikeAPrintedPage) {
    InvoiceReport invoice(20);
    invoice.report.PrepareReport();
    // At 96 dots per inch one page unit is one pixel, so the positions below can be written in
    // page units.
    QImage image = RenderPageImage(invoice.report.Prepared().pages[0], 96);
    // With this variable set the picture is also kept in that folder for a person to look at; the
    // test's result does not depend on it.
    if (const char* keep = std::getenv("ZV_REPORT_RENDER_DIR"))
        image.save(QString::fromLocal8Bit(keep) + "/page1.png");
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));
    // The company name starts at the left margin (10 mm = 38 units) in the first 24 units.
    auto darkIn = [&](int x0, int y0, int x1, int y1) {
        int dark = 0;
        // Right and bottom bounds are excluded, so 794 and 1123 still stay inside the image.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (qGray(image.pixel(x, y)) < 128) ++dark;
        return dark;
    };
    EXPECT_GT(darkIn(38, 38, 300, 62), 50);
    // The margin strips end at 36 and not at 38, which leaves two pixels for smoothed edges or a
    // letter that reaches slightly over its start.
    EXPECT_EQ(darkIn(0, 0, 36, 1123), 0);
    EXPECT_EQ(darkIn(0, 0, 794, 36), 0);
}

struct EmfText {
    std::vector<uint32_t> types;
    std::vector<std::string> texts;
};

// A record starts with its type and its length in bytes, four bytes each, and the length includes
// those eight. Walking by the length visits the records in file order and collects the types of
// all and the decoded strings of the text records. Failures are reported with EXPECT, since ASSERT
// cannot be used in a function that returns a value.
EmfText ReadEmf(const std::string& bytes) {
    EmfText out;
    std::size_t off = 0;
    while (off + 8 <= bytes.size()) {
        const char* record = bytes.data() + off;
        // Copied rather than read through a cast pointer, because a string's bytes need not be
        // aligned for a 32-bit number.
        uint32_t type, size;
        std::memcpy(&type, record, 4);
        std::memcpy(&size, record + 4, 4);
        EXPECT_GE(size, 8u);
        EXPECT_LE(off + size, bytes.size());
        // The checks above do not stop the loop. A length of zero would keep it here for good, and
        // one past the end would make the reads below leave the buffer.
        if (size < 8 || off + size > bytes.size()) break;
        EXPECT_EQ(U_emf_record_safe(record), 1)
            << "record " << out.types.size() << " type " << type;
        out.types.push_back(type);
        if (type == U_EMR_EXTTEXTOUTW) {
            auto* text = reinterpret_cast<const U_EMREXTTEXTOUTW*>(record);
            size_t len = 0;
            // The string's offset counts from the start of the record, and its length is in 16-bit
            // characters, not in bytes.
            char* utf8 =
                U_Utf16leToUtf8(reinterpret_cast<const uint16_t*>(record + text->emrtext.offString),
                                text->emrtext.nChars, &len);
            out.texts.push_back(Cp1252::FromUtf8(std::string(utf8, len)));
            // libuemf hands out a block allocated in C, so it is released with free once the text
            // has been copied.
            std::free(utf8);
        }
        off += size;
    }
    // The lengths must add up to the file exactly, with no bytes left behind the last record.
    EXPECT_EQ(off, bytes.size());
    return out;
}

TEST(MetafileExports, EmfReadsBackThroughLibuemf) {
    TempDir dir;
    InvoiceReport invoice(5);
    invoice.report.PrepareReport();
    std::vector<std::string> files = ExportEmf(invoice.report.Prepared(), dir.File("Doc.emf"));
    // Five rows fit on one page, so the file keeps the plain name.
    ASSERT_EQ(files, (std::vector<std::string>{dir.File("Doc.emf")}));
    EmfText emf = ReadEmf(ReadFileBytes(files[0]));
    ASSERT_GE(emf.types.size(), 3u);
    EXPECT_EQ(emf.types.front(), static_cast<uint32_t>(U_EMR_HEADER));
    EXPECT_EQ(emf.types.back(), static_cast<uint32_t>(U_EMR_EOF));
    // A bar is put behind each text, so a needle such as "1,25|" has to stand at the end of a text
    // and cannot match inside a longer one. The five amounts add up to 1.25 times 15, which is
    // 18,75.
    ExpectInOrder(
        [&] {
            std::string all;
            for (const auto& t : emf.texts) all += t + "|";
            return all;
        }(),
        {"Rossi & Figli S.r.l.|", "Forlì|", "Articolo numero 1|", "1,25|", "Articolo numero 5|",
         "6,25|", "Totale documento: 18,75 €|", "Pagina 1 di 1|"});
}

TEST(MetafileExports, WmfHasAPlaceableHeaderAndSafeRecords) {
    TempDir dir;
    InvoiceReport invoice(5);
    invoice.report.PrepareReport();
    std::vector<std::string> files = ExportWmf(invoice.report.Prepared(), dir.File("Doc.wmf"));
    std::string bytes = ReadFileBytes(files.at(0));
    U_WMRPLACEABLE placeable;
    U_WMRHEADER header;
    // The returned size covers both headers, so the first record starts right at that offset.
    int headerSize = wmfheader_get(bytes.data(), bytes.data() + bytes.size(), &placeable, &header);
    ASSERT_GT(headerSize, 0);
    // 960 is ten times 96: coordinates in the file are tenths of a page unit.
    EXPECT_EQ(placeable.Inch, 960);
    std::size_t off = static_cast<std::size_t>(headerSize);
    int texts = 0;
    std::string all;
    uint8_t lastType = 0;
    while (off < bytes.size()) {
        // libuemf returns the record's length in bytes, or 0 when the record is malformed or runs
        // past the end. Stopping there also keeps the loop from standing still.
        std::size_t size = U_WMRRECSAFE_get(bytes.data() + off, bytes.data() + bytes.size());
        ASSERT_GT(size, 0u) << "unsafe record at " << off;
        // The function number follows the four-byte length. Its low byte tells the record kinds
        // apart, which is why the constant is masked in the comparison.
        lastType = static_cast<uint8_t>(bytes[off + 4]);
        if (lastType == (U_WMR_EXTTEXTOUT & 0xFF)) {
            int16_t length;
            // In a text-out record y and x stand at 6 and 8, the byte count at 10 and the options
            // at 12. The characters start at 14 as long as no rectangle follows the options, which
            // holds for these texts.
            std::memcpy(&length, bytes.data() + off + 10, 2);
            all += bytes.substr(off + 14, static_cast<std::size_t>(length)) + "|";
            ++texts;
        }
        off += size;
    }
    EXPECT_EQ(off, bytes.size());
    EXPECT_EQ(lastType, 0);  // the end-of-file record
    ExpectInOrder(all, {"Rossi & Figli S.r.l.|", "Forlì|", "Articolo numero 5|", "6,25|"});
    // Five rows of three texts make fifteen already, so this shows that the loop saw the text
    // records and did not skip them.
    EXPECT_GT(texts, 10);
}

// Little-endian fields of a metafile's bytes.
std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
    // The highest byte is taken first and shifted up by the ones below it: the bytes C0 03 give
    // 0x03C0, which is 960. The cast to unsigned keeps a byte above 7F from spreading its sign,
    // and at() throws when a field would lie beyond the end.
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return v;
}

// The placeable header and the metafile header, field by field as the Windows metafile format
// defines them: a 22-byte placeable header (key, handle 0, bounding box, units per inch,
// reserved, the XOR of its first ten words), then the 18-byte header whose size field counts
// the 16-bit words of the metafile proper, which starts after the placeable header.
TEST(MetafileExports, WmfHeadersFollowTheFormatsDefinition) {
    TempDir dir;
    InvoiceReport invoice(5);
    invoice.report.PrepareReport();
    const TfrPreparedPage& page = invoice.report.Prepared().pages.at(0);
    std::string bytes =
        ReadFileBytes(ExportWmf(invoice.report.Prepared(), dir.File("Doc.wmf")).at(0));
    // 22 + 18 = 40 bytes are the headers alone. The length has to be even because all sizes in
    // this format count 16-bit words.
    ASSERT_GT(bytes.size(), 40u);
    ASSERT_EQ(bytes.size() % 2, 0u);
    EXPECT_EQ(Le(bytes, 0, 4), 0x9AC6CDD7u);
    EXPECT_EQ(Le(bytes, 4, 2), 0u);
    EXPECT_EQ(Le(bytes, 6, 2), 0u);
    EXPECT_EQ(Le(bytes, 8, 2), 0u);
    // The box starts at 0, 0, so right and bottom are the page size in tenths of a unit, rounded.
    EXPECT_EQ(Le(bytes, 10, 2), static_cast<std::uint32_t>(std::lround(page.width * 10)));
    EXPECT_EQ(Le(bytes, 12, 2), static_cast<std::uint32_t>(std::lround(page.height * 10)));
    EXPECT_EQ(Le(bytes, 14, 2), 960u);
    EXPECT_EQ(Le(bytes, 16, 4), 0u);
    std::uint32_t checksum = 0;
    // Ten words are the bytes 0 to 19; the checksum itself, at 20, stays out.
    for (std::size_t i = 0; i < 20; i += 2) checksum ^= Le(bytes, i, 2);
    EXPECT_EQ(Le(bytes, 20, 2), checksum);

    const std::size_t h = 22;
    EXPECT_EQ(Le(bytes, h, 2), 1u);           // a metafile in memory
    EXPECT_EQ(Le(bytes, h + 2, 2), 9u);       // header words
    EXPECT_EQ(Le(bytes, h + 4, 2), 0x0300u);  // version
    EXPECT_EQ(Le(bytes, h + 6, 4), (bytes.size() - 22) / 2);
    EXPECT_EQ(Le(bytes, h + 16, 2), 0u);  // no members
    // The largest record, in words, and the object objects the records use.
    std::uint32_t largest = 0, objects = 0;
    // The condition makes sure that length and function number can both be read before they are
    // used.
    for (std::size_t off = h + 18; off + 6 <= bytes.size();) {
        std::uint32_t words = Le(bytes, off, 4);
        // Three words are the smallest record, length and function with nothing else. A zero would
        // also keep the loop from advancing.
        ASSERT_GE(words, 3u) << "record at " << off;
        largest = std::max(largest, words);
        std::uint32_t function = Le(bytes, off + 4, 2);
        if (function == 0x012D || function == 0x01F0)  // select or delete an object
            objects = std::max(objects, Le(bytes, off + 6, 2) + 1);
        off += static_cast<std::size_t>(words) * 2;
    }
    EXPECT_EQ(Le(bytes, h + 12, 4), largest);
    // The header may reserve more slots than are used but not fewer, or a player would have no
    // place for an object.
    EXPECT_GE(Le(bytes, h + 10, 2), objects);
    // Without this the comparison above would pass even if no object record had been recognised.
    EXPECT_GT(objects, 0u);
}

// A text clipped to its column (plain print-outs) is drawn between a saved and a restored
// device context with the clip rectangle intersected, in both metafile forms; after the clip
// the text colour and font are the ones selected before it.
TEST(MetafileExports, AClippedTextIsDrawnInsideItsClipRectangle) {
    // The prepared page is put together by hand, with no template or engine, so the two texts and
    // their order in the file are known exactly.
    TfrPreparedReport report;
    TfrPreparedPage page;
    page.width = 794;
    page.height = 1123;
    TfrPrimitive cella;
    cella.kind = TfrPrimitive::Kind::Text;
    cella.x = 40;
    cella.y = 50;
    cella.width = 300;
    cella.height = 20;
    cella.lines = {"Una descrizione troppo lunga per la colonna"};
    cella.lineHeight = 16;
    cella.clipX = 40;
    cella.clipY = 50;
    // The text is 300 wide but its clip just 120, so the cut has to follow the clip rectangle and
    // not the text's own box.
    cella.clipWidth = 120;
    cella.clipHeight = 20;
    page.items.push_back(cella);
    TfrPrimitive dopo = cella;
    dopo.lines = {"Libera"};
    // A clip width of 0 means no clipping. The other clip values are still those of the copied
    // text and must be ignored.
    dopo.clipWidth = 0;
    dopo.y = 80;
    page.items.push_back(dopo);
    report.pages.push_back(page);
    TempDir dir;

    const std::string emf = ReadFileBytes(ExportEmf(report, dir.File("Clip.emf")).at(0));
    std::vector<uint32_t> tipi;
    std::vector<int32_t> taglio;
    for (std::size_t off = 0; off + 8 <= emf.size();) {
        const uint32_t tipo = Le(emf, off, 4), misura = Le(emf, off + 4, 4);
        // Eight bytes are type and length. Anything shorter is no record and could leave the loop
        // standing still.
        ASSERT_GE(misura, 8u);
        if (tipo == U_EMR_SAVEDC || tipo == U_EMR_INTERSECTCLIPRECT || tipo == U_EMR_RESTOREDC ||
            tipo == U_EMR_EXTTEXTOUTW)
            tipi.push_back(tipo);
        // The four coordinates follow type and length, so they start at byte 8, four bytes each.
        if (tipo == U_EMR_INTERSECTCLIPRECT)
            for (int i = 0; i < 4; ++i)
                taglio.push_back(static_cast<int32_t>(Le(emf, off + 8 + 4 * i, 4)));
        off += misura;
    }
    // The second text comes after the restore with no save of its own, so the clip of the first
    // cannot reach it.
    EXPECT_EQ(tipi, (std::vector<uint32_t>{U_EMR_SAVEDC, U_EMR_INTERSECTCLIPRECT, U_EMR_EXTTEXTOUTW,
                                           U_EMR_RESTOREDC, U_EMR_EXTTEXTOUTW}));
    // In tenths of a unit: 40 and 50 become 400 and 500, 40 + 120 becomes 1600 and 50 + 20 becomes
    // 700.
    EXPECT_EQ(taglio, (std::vector<int32_t>{400, 500, 1600, 700}));  // left, top, right, bottom
    EXPECT_EQ(ReadEmf(emf).texts.size(), 2u);  // every record passes libuemf's checks

    const std::string wmf = ReadFileBytes(ExportWmf(report, dir.File("Clip.wmf")).at(0));
    std::vector<uint32_t> funzioni;
    std::vector<uint32_t> rettangolo;
    for (std::size_t off = 22 + 18; off + 6 <= wmf.size();) {
        const std::uint32_t parole = Le(wmf, off, 4), funzione = Le(wmf, off + 4, 2);
        ASSERT_GE(parole, 3u);
        ASSERT_GT(U_WMRRECSAFE_get(wmf.data() + off, wmf.data() + wmf.size()), 0u);
        // These are the same four operations as above under their function numbers in the older
        // format: save, intersect the clip, restore, draw text. The other records, such as the
        // selection of fonts, are passed over.
        if (funzione == 0x001E || funzione == 0x0416 || funzione == 0x0127 || funzione == 0x0A32)
            funzioni.push_back(funzione);
        if (funzione == 0x0416)  // the rectangle's words from the last: bottom, right, top, left
            for (int i = 0; i < 4; ++i) rettangolo.push_back(Le(wmf, off + 6 + 2 * i, 2));
        off += static_cast<std::size_t>(parole) * 2;
    }
    EXPECT_EQ(funzioni, (std::vector<uint32_t>{0x001E, 0x0416, 0x0A32, 0x0127, 0x0A32}));
    // The same rectangle as in the EMF file, reversed, because this format stores its parameters
    // from last to first.
    EXPECT_EQ(rettangolo, (std::vector<uint32_t>{700, 1600, 500, 400}));
}

class TextExports : public ::testing::Test {
protected:
    // The report is prepared once per test, before its body runs. Prepared() hands out a reference
    // into the member, so it stays valid for the whole test.
    TextExports() : invoice_(2) { invoice_.report.PrepareReport(); }
    const TfrPreparedReport& Prepared() { return invoice_.report.Prepared(); }
    TempDir dir_;
    InvoiceReport invoice_;
};

TEST_F(TextExports, CsvHasOneRecordPerVisualRow) {
    ExportCsv(Prepared(), dir_.File("Doc.csv"));
    // Texts at the same height form a record, from left to right, with a semicolon between them;
    // that is why decimal commas need no quotes. The comparison covers all bytes: Windows-1252
    // accents, CR LF line ends and no byte left over. The total is 1,25 + 2,50.
    EXPECT_EQ(ReadFileBytes(dir_.File("Doc.csv")),
              "Rossi & Figli S.r.l.;Fattura n. 12 del 01/02/2024\r\n"
              "Forlì\r\n"
              "Descrizione;Qta;Importo\r\n"
              "Articolo numero 1;2;1,25\r\n"
              "Articolo numero 2;3;2,50\r\n"
              "Totale documento: 3,75 €\r\n"
              "Pagina 1 di 1\r\n");
}

TEST_F(TextExports, CsvOptionsKeepOnlyTheMasterBands) {
    TfrExportOptions options;
    options.onlyListedBands = true;
    options.bands = {TfrBandType::MasterHeader, TfrBandType::MasterData, TfrBandType::MasterFooter};
    ExportCsv(Prepared(), dir_.File("Doc.csv"), &options);
    // The total is missing although MasterFooter is in the list, so it stands in a band of another
    // type. Title and page footer go for the same reason.
    EXPECT_EQ(
        ReadFileBytes(dir_.File("Doc.csv")),
        "Descrizione;Qta;Importo\r\nArticolo numero 1;2;1,25\r\nArticolo numero 2;3;2,50\r\n");
}

TEST_F(TextExports, TextPlacesRowsOnAGrid) {
    ExportText(Prepared(), dir_.File("Doc.txt"));
    std::string text = ReadFileBytes(dir_.File("Doc.txt"));
    // Each amount is directly followed by the line end, so rows are not padded with blanks on the
    // right.
    ExpectInOrder(text, {"Rossi & Figli S.r.l.", "Fattura n. 12", "\r\n", "Forlì", "\r\n",
                         "Articolo numero 1", "1,25\r\n", "Articolo numero 2", "2,50\r\n"});
    // Amounts stand in one column, far right of the descriptions.
    std::size_t line1 = text.find("Articolo numero 1");
    // rfind goes back to the line break before the description, so the difference below is the
    // amount's column in its line and not its offset in the file.
    std::size_t start1 = text.rfind('\n', line1) + 1;
    std::size_t amount1 = text.find("1,25", line1);
    EXPECT_GT(amount1 - start1, 60u);
    TfrExportOptions options;
    options.removeEmptyLines = true;
    ExportText(Prepared(), dir_.File("Compatto.txt"), &options);
    // Two line ends in a row would be an empty line.
    EXPECT_EQ(ReadFileBytes(dir_.File("Compatto.txt")).find("\r\n\r\n"), std::string::npos);
}

TEST_F(TextExports, RtfEscapesItsSpecialCharacters) {
    ExportRtf(Prepared(), dir_.File("Doc.rtf"));
    std::string rtf = ReadFileBytes(dir_.File("Doc.rtf"));
    // Searching backwards from offset 0 can match just at the start, so this says that the file
    // begins with the header.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    ExpectInOrder(
        rtf, {"Rossi & Figli S.r.l.\\tab Fattura n. 12 del 01/02/2024\\par", "Forl\\'ec\\par",
              "Articolo numero 1\\tab 2\\tab 1,25\\par", "Totale documento: 3,75 \\'80\\par", "}"});
}

TEST_F(TextExports, HtmlPlacesEscapedTexts) {
    TfrHtmlExportOptions options;
    options.fillPage = true;
    ExportHtml(Prepared(), dir_.File("Doc.html"), &options);
    std::string html = ReadFileBytes(dir_.File("Doc.html"));
    // The ampersand is escaped, and the declared character set has to match the Windows-1252 bytes
    // that are written.
    ExpectInOrder(html, {"<meta charset=\"windows-1252\">", "<title>Fattura 12</title>",
                         "width:100%", "Rossi &amp; Figli S.r.l.", "font-weight:bold",
                         "Articolo numero 2", "text-align:right", "2,50", "</html>"});
    QProcess xmllint;
    xmllint.start("xmllint", QStringList{"--html", "--noout", Q(dir_.File("Doc.html"))});
    // This is false as well when xmllint cannot be started, so a machine without the tool fails
    // here and not with a misleading exit code.
    ASSERT_TRUE(xmllint.waitForFinished(30000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
}

TEST_F(TextExports, FailedExportKeepsTheOldFile) {
    // The old file has to be written before the failing layer is put in place, or this write would
    // meet the failure meant for the export.
    WriteFileAtomically(dir_.File("Doc.csv"), "vecchio");
    FailingFileLayer failing(1, 0);
    ScopedFileLayer scope(failing);
    EXPECT_THROW(ExportCsv(Prepared(), dir_.File("Doc.csv")), EFCreateError);
    // An export must not touch the existing file until the new one is complete, so a failure
    // leaves the old content.
    EXPECT_EQ(ReadFileBytes(dir_.File("Doc.csv")), "vecchio");
}

// The rows of the first sheet as Debian's spreadsheet reader sees them, cells joined by "|".
std::string XlsRows(const std::string& path) {
    // repr keeps the cell types apart: a text comes out in quotes and a number as a float, so 2.0
    // in the result proves a numeric cell. With -c the path is the first argument after the script
    // text.
    return RunTool("/usr/bin/python3",
                   {"-c",
                    "import sys, xlrd\n"
                    "sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                    "for r in range(sheet.nrows):\n"
                    "    print('|'.join(repr(c.value) for c in sheet.row(r)))\n",
                    Q(path)});
}

const std::string kLibsFolder = std::string(ZV_PROGRAM_DIR) + "/libs/";

TEST_F(TextExports, XlsWithoutTheWriterLibraryIsRefusedAndKeepsTheOldFile) {
    TempDir noLibs;
    // The library folder is pointed at an empty directory for the length of this test, so the
    // lookup fails even though the program's own folder has the library.
    ScopedLibsFolder libs(noLibs.Path());
    WriteFileAtomically(dir_.File("Doc.xls"), "vecchio");
    // The exact message is checked as well as the error itself, which EXPECT_THROW alone would not
    // do. FAIL covers an export that raises nothing.
    try {
        ExportXls(Prepared(), dir_.File("Doc.xls"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            "Impossibile trovare la libreria di esportazione.\nLibreria 'Foglix.dll' non trovata");
    }
    // The refusal has to come before the target is opened for writing.
    EXPECT_EQ(ReadFileBytes(dir_.File("Doc.xls")), "vecchio");
}

// One page holding `rows` visual rows of `columns` texts each, the row number first.
TfrPreparedReport GridReport(int rows, int columns) {
    TfrPreparedReport report;
    report.pages.emplace_back();
    // Each column is a single text object with many lines. All start at the same height with the
    // same line height, so line r of every column falls into one visual row, and the column
    // offsets of 20 keep them in separate cells.
    for (int c = 0; c < columns; ++c) {
        TfrPrimitive p;
        p.x = c * 20;
        p.width = 20;
        p.lineHeight = 10;
        // The number in the first column makes a lost or repeated row visible: the last of 20000
        // rows must read 20000.
        for (int r = 0; r < rows; ++r) p.lines.push_back(c == 0 ? IntToStr(r + 1) : "x");
        report.pages.back().items.push_back(std::move(p));
    }
    return report;
}

// Rows and columns of the first sheet, and its last row's first cell.
std::string XlsShape(const std::string& path) {
    // The last row's first cell is read in addition to the counts, since a sheet could have the
    // right size with rows missing or shifted inside.
    return RunTool("/usr/bin/python3",
                   {"-c",
                    "import sys, xlrd\n"
                    "sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                    "print(sheet.nrows, sheet.ncols, sheet.cell_value(sheet.nrows - 1, 0))\n",
                    Q(path)});
}

TEST(XlsSheetSize, EveryRowArrivesUpToTheSheetsLimit) {
    TempDir dir;
    ScopedLibsFolder libs(kLibsFolder);
    // More than the 16384 rows of the old worksheet layout, less than the writer's limit.
    ExportXls(GridReport(20000, 2), dir.File("Righe.xls"));
    // The value prints as 20000 and not as 20000.0, so the cell holds text: no options were
    // passed, and numbers are not converted.
    EXPECT_EQ(XlsShape(dir.File("Righe.xls")), "20000 2 20000\n");
    ExportXls(GridReport(65536, 1), dir.File("Pieno.xls"));
    // The limit itself has to work. One row more is refused in the cases below.
    EXPECT_EQ(XlsShape(dir.File("Pieno.xls")), "65536 1 65536\n");
}

// The label becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores. The message is compared in full.
struct OversizeCase {
    const char* label;
    int rows, columns;
    const char* message;
};

class XlsOversize : public ::testing::TestWithParam<OversizeCase> {};

TEST_P(XlsOversize, IsRefusedBeforeAnythingIsWritten) {
    const OversizeCase& c = GetParam();
    TempDir dir;
    ScopedLibsFolder libs(kLibsFolder);
    try {
        ExportXls(GridReport(c.rows, c.columns), dir.File("Troppo.xls"));
        // Reached when the export accepts the data; FAIL then leaves the test and the check for a
        // leftover file is not made.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.message);
    }
    // The target did not exist before, so a partial or empty file would show that writing had
    // begun before the size was checked.
    EXPECT_FALSE(FileExists(dir.File("Troppo.xls")));
}

// Each case goes over one limit by one, 65536 rows or 256 columns, and stays within the other, so
// the two checks are proved separately. The message names both counts of the data, with the
// thousands grouped.
INSTANTIATE_TEST_SUITE_P(
    Sheet, XlsOversize,
    ::testing::Values(
        OversizeCase{"OneRowTooMany", 65537, 1,
                     "Impossibile esportare in formato XLS: un foglio contiene al massimo 65.536 "
                     "righe e 256 colonne, i dati ne hanno 65.537 e 1.\nNessun file è stato "
                     "scritto."},
        OversizeCase{"OneColumnTooMany", 2, 257,
                     "Impossibile esportare in formato XLS: un foglio contiene al massimo 65.536 "
                     "righe e 256 colonne, i dati ne hanno 2 e 257.\nNessun file è stato "
                     "scritto."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TextExports, XlsGoesThroughTheWriterLibraryWithFonts) {
    ScopedLibsFolder libs(kLibsFolder);
    TfrXlsExportOptions options;
    // With formats applied, quantities and amounts arrive as numbers (2.0 and 1.25 below) and the
    // fonts of the report are carried over.
    options.applyFormats = true;
    ExportXls(Prepared(), dir_.File("Libreria.xls"), &options);
    std::string bytes = ReadFileBytes(dir_.File("Libreria.xls"));
    // A compound document, as the library writes.
    ASSERT_EQ(bytes.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    // The columns come from the left edges of all texts in the report, not from one row's: five
    // different edges make five columns, and a row has an empty cell where it has no text at that
    // edge. This is why the total stands in the second column.
    EXPECT_EQ(XlsRows(dir_.File("Libreria.xls")),
              Utf8("'Rossi & Figli S.r.l.'|''|'Fattura n. 12 del 01/02/2024'|''|''\n"
                   "'Forlì'|''|''|''|''\n"
                   "'Descrizione'|''|''|'Qta'|'Importo'\n"
                   "'Articolo numero 1'|''|''|2.0|1.25\n"
                   "'Articolo numero 2'|''|''|3.0|2.5\n"
                   "''|'Totale documento: 3,75 €'|''|''|''\n"
                   "'Pagina 1 di 1'|''|''|''|''\n"));
    std::string bold =
        RunTool("/usr/bin/python3",
                {"-c",
                 "import sys, xlrd\n"
                 "book = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                 "sheet = book.sheet_by_index(0)\n"
                 "for r, c in ((0, 0), (2, 0), (3, 0)):\n"
                 "    f = book.font_list[book.xf_list[sheet.cell_xf_index(r, c)].font_index]\n"
                 "    print(f.name, f.weight, f.height // 20)\n",
                 Q(dir_.File("Libreria.xls"))});
    // The three cells are the company name, a column heading and a detail. Weight 700 is bold and
    // 400 normal; heights are stored in twentieths of a point, so they are divided by 20 to give
    // 16 and 10.
    EXPECT_EQ(bold, "Arial 700 16\nArial 700 10\nArial 400 10\n");
}

TEST(Printing, PrintsToAPrinterAsThePdfDoes) {
    TempDir dir;
    InvoiceReport invoice(60);
    invoice.report.PrepareReport();
    QPrinter printer(QPrinter::HighResolution);
    // Printing into a PDF file needs no real printer and lets pdftotext read what would have gone
    // on paper.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Q(dir.File("Stampa.pdf")));
    // Printing starts at page 2, and 0 as the last page leaves the end open: the first row must be
    // missing and the last one present.
    PrintPrepared(invoice.report.Prepared(), printer, 2, 0);
    std::string text = RunTool("pdftotext", {Q(dir.File("Stampa.pdf")), "-"});
    // The line end keeps "Articolo numero 10" and the others that begin alike from matching, as
    // they may well stand on page 2.
    EXPECT_EQ(text.find("Articolo numero 1\n"), std::string::npos);
    EXPECT_NE(text.find("Articolo numero 60"), std::string::npos);
    EXPECT_NE(text.find("Pagina 2 di"), std::string::npos);
}

TEST(Printing, DialogConfirmsOrCancels) {
    TempDir dir;
    InvoiceReport invoice(3);
    invoice.report.PrepareReport();
    ScriptedUi ui;
    const std::string target = dir.File("Dialogo.pdf");
    // The first dialog is confirmed and the second cancelled, in the order in which the two calls
    // below open them. The first answer also sets the output while the dialog is open, so the
    // printout has to use the printer's settings as they are after the dialog closes.
    ui.AnswerModal([&](QDialog& dialog) {
          // Casting to a reference throws when some other kind of dialog appears, so a wrong
          // dialog cannot pass as confirmed.
          auto& print = dynamic_cast<QPrintDialog&>(dialog);
          print.printer()->setOutputFormat(QPrinter::PdfFormat);
          print.printer()->setOutputFileName(Q(target));
          return static_cast<int>(mrOk);
      }).AnswerModal([](QDialog&) { return static_cast<int>(mrCancel); });
    QPrinter printer;
    EXPECT_TRUE(PrintWithDialog(invoice.report.Prepared(), printer));
    EXPECT_TRUE(FileExists(target));
    EXPECT_NE(RunTool("pdftotext", {Q(target), "-"}).find("Articolo numero 3"), std::string::npos);
    // The file of the confirmed run is removed so that the last check speaks for the cancelled one
    // alone.
    DeleteFile(target);
    QPrinter other;
    // The second printer has a target from the start, so the missing file shows that nothing was
    // printed and not that there was nowhere to print to.
    other.setOutputFileName(Q(target));
    EXPECT_FALSE(PrintWithDialog(invoice.report.Prepared(), other));
    EXPECT_FALSE(FileExists(target));
}

TEST(Printing, SilentPrintWithoutPrinterIsAnError) {
    // With a default printer present the call would print a real page and raise no error, so the
    // test is skipped there.
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a printer";
    InvoiceReport invoice(1);
    invoice.report.PrepareReport();
    EXPECT_THROW(PrintSilently(invoice.report.Prepared()), EReportError);
}

}  // namespace
