// The four file forms of the print engine, byte for byte, and the rules they share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "reports/PrintEngine.h"
#include "tests/testkit/Strumenti.h"
#include "tests/testkit/TempDir.h"

namespace {

// Checks the text, CSV, HTML and RTF output of the print engine, mostly by comparing whole files
// or fixed parts of them as bytes. The fixture pins the engine's clock and builds one small table;
// a test queues headers, texts and grids on an engine, sets OutputFileName, then calls an output
// method and reads the file back. Items stay queued after an output, so one engine can write
// several forms in turn. Plain tests cover the padding, line cutting and RTF format helpers, and
// the last ones read the files back with outside programs.
struct FixedClock {
    FixedClock() {
        TPrintEngine::Clock() = [] {
            return ComposeDateTime(EncodeDate(2026, 3, 5), EncodeTime(9, 7, 2, 0));
        };
    }
    // Installs a fresh call to Now() and not the callable found at construction, so after two
    // overlapping instances the first to be destroyed already brings the real time back for both.
    ~FixedClock() {
        TPrintEngine::Clock() = [] { return Now(); };
    }
};

// A grid of three rows: a right-aligned amount, a left-aligned name with commas and accents,
// an empty cell, and a column whose caption is empty.
class PrintFiles : public ::testing::Test {
protected:
    // The fields are fetched by name once the table is created and open, and the columns then keep
    // pointers to them. The cell texts are chosen to hurt each form: commas for CSV, "&" and "<b>"
    // for HTML, braces and a backslash for RTF, and an empty cell for the padding of the text
    // form.
    void SetUp() override {
        table_.FieldDefs().Add("Importo", ftString, 12);
        table_.FieldDefs().Add("Nome", ftString, 40);
        table_.FieldDefs().Add("Nota", ftString, 20);
        table_.CreateTable();
        table_.Open();
        table_.FieldByName("Importo")->Alignment = TAlignment::taRightJustify;
        Add("1.234,50", "Rossi, Mario", "{Città}");
        Add("12", "Bianchi & C.", "");
        Add("", "Perù <b>", "a\\b");
        columns_ = {
            {table_.FieldByName("Importo"), "Importo", TAlignment::taRightJustify, 80, 300},
            {table_.FieldByName("Nome"), "Nome, cognome", TAlignment::taLeftJustify, 150, 300},
            {table_.FieldByName("Nota"), "", TAlignment::taCenter, 64, 300}};
    }
    // Post completes the row, so rows keep the order of the calls; the HTML read-back test counts
    // on the "Perù <b>" row being the last.
    void Add(const char* amount, const char* name, const char* note) {
        table_.Append();
        table_.FieldByName("Importo")->SetAsString(amount);
        table_.FieldByName("Nome")->SetAsString(name);
        table_.FieldByName("Nota")->SetAsString(note);
        table_.Post();
    }
    // The golden files hold the output of exactly these calls over the fixture's table. A change
    // here or in SetUp alters all four forms and needs the golden files written again.
    void Fill(TPrintEngine& e) {
        e.PrintHeader("Clienti");
        e.PrintHeader("Filiale di Forlì");
        e.PrintHeader2("Secondo blocco");
        e.PrintHeader3("Terzo, blocco");
        e.PrintDBGrid(table_, columns_, "Clienti");
    }
    // The name is joined on directly, so ZV_GOLDEN_DIR has to end with a separator.
    std::string Golden(const std::string& name) {
        return ReadFileBytes(std::string(ZV_GOLDEN_DIR) + name);
    }

    // Declared first, so the time is fixed before the other members exist and is released after
    // they are gone.
    FixedClock clock_;
    TempDir dir_;
    TvekMemTable table_;
    // Points at fields of table_, and is declared after it so that it is destroyed before them.
    std::vector<TPrintGridColumn> columns_;
};

// One form: the suffix of the test's name, the output method as a member pointer, and a file name
// that serves both for the output in the temporary folder and for its golden file.
struct FormCase {
    const char* name;
    void (TPrintEngine::*output)();
    const char* golden;
};

class PrintFileForms : public PrintFiles, public ::testing::WithParamInterface<FormCase> {};

// ZV_WRITE_GOLDEN counts as set with any value, even an empty one. The golden file is then
// replaced before the comparison, which compares the output with its own copy; a real check needs
// a run without the variable.
TEST_P(PrintFileForms, MatchTheGoldenFile) {
    TPrintEngine e;
    Fill(e);
    e.OutputFileName = dir_.File(GetParam().golden);
    (e.*GetParam().output)();
    // ZV_WRITE_GOLDEN=1 rewrites the golden files after a deliberate change of a form.
    if (std::getenv("ZV_WRITE_GOLDEN"))
        WriteFileAtomically(std::string(ZV_GOLDEN_DIR) + GetParam().golden,
                            ReadFileBytes(e.OutputFileName));
    EXPECT_EQ(ReadFileBytes(e.OutputFileName), Golden(GetParam().golden));
}

// The last argument takes the test's suffix from the case, so names have to be unique and made of
// letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Forms, PrintFileForms,
    ::testing::Values(FormCase{"Text", &TPrintEngine::OutputToText, "grid.txt"},
                      FormCase{"Csv", &TPrintEngine::OutputToCsv, "grid.csv"},
                      FormCase{"Html", &TPrintEngine::OutputToHtml, "grid.html"},
                      FormCase{"Rtf", &TPrintEngine::OutputToRtf, "grid.rtf"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintFiles, TextFormLaysOutTheColumnsByTheirLongestText) {
    TvekMemTable t;
    t.FieldDefs().Add("N", ftString, 5);
    t.FieldDefs().Add("Nome", ftString, 20);
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName("N")->SetAsString("12");
    t.FieldByName("Nome")->SetAsString("Verdi, Anna S");
    t.Post();
    TPrintEngine e;
    e.PrintHeader("T");
    // The empty caption leaves out the caption and its blank line: headings follow the title's
    // blank line at once.
    e.PrintDBGrid(t,
                  {{t.FieldByName("N"), "Totale", TAlignment::taRightJustify, 40, 300},
                   {t.FieldByName("Nome"), "Nome", TAlignment::taLeftJustify, 40, 300}},
                  "");
    e.OutputFileName = dir_.File("t.txt");
    e.OutputToText();
    // A column is as wide as its longest text, heading included, plus one blank. "Totale" gives 6,
    // so "12" gets four blanks before it; "Verdi, Anna S" gives 13, so "Nome" is followed by nine
    // blanks of padding and the separator.
    EXPECT_EQ(ReadFileBytes(e.OutputFileName),
              "T - 05/03/2026 09:07:02\r\n"
              "\r\n"
              "Totale Nome          \r\n"
              "\r\n"
              "    12 Verdi, Anna S \r\n");
    e.OutputFileName = dir_.File("t.csv");
    e.OutputToCsv();
    // CSV carries neither padding nor alignment: the right-aligned "12" comes out bare, and the
    // name is quoted because of its comma.
    EXPECT_EQ(ReadFileBytes(e.OutputFileName),
              "T - 05/03/2026 09:07:02\r\n"
              "\r\n"
              "Totale,Nome\r\n"
              "\r\n"
              "12,\"Verdi, Anna S\"\r\n");
}

TEST_F(PrintFiles, GridWithoutPrintableColumnWritesItsCaption) {
    // A column narrower than 2 pixels and one without a field are left out of every form.
    TPrintEngine e;
    e.PrintHeader("T");
    // The first column has a field but is 1 pixel wide, the second is wide enough but has no
    // field, so each is dropped for a different reason and no heading or row is left to print.
    e.PrintDBGrid(table_,
                  {{table_.FieldByName("Nome"), "Nome", TAlignment::taLeftJustify, 1, 300},
                   {nullptr, "Calcolata", TAlignment::taLeftJustify, 80, 300}},
                  "Vuota");
    const std::string title = "T - 05/03/2026 09:07:02\r\n";
    e.OutputFileName = dir_.File("v.txt");
    e.OutputToText();
    EXPECT_EQ(ReadFileBytes(e.OutputFileName), title + "\r\nVuota\r\n\r\n");
    e.OutputFileName = dir_.File("v.csv");
    e.OutputToCsv();
    EXPECT_EQ(ReadFileBytes(e.OutputFileName), title + "\r\nVuota\r\n\r\n");
    e.OutputFileName = dir_.File("v.html");
    e.OutputToHtml();
    // Searches for the table alone, since the page around it is checked elsewhere. The table keeps
    // one empty row even with no column.
    EXPECT_NE(ReadFileBytes(e.OutputFileName)
                  .find("<P>\r\n<TABLE BORDER>\r\n<CAPTION>\r\nVuota\r\n</CAPTION>\r\n<TR>\r\n"
                        "</TR>\r\n</TABLE>\r\n</P>\r\n"),
              std::string::npos);
    e.OutputFileName = dir_.File("v.rtf");
    e.OutputToRtf();
    EXPECT_NE(ReadFileBytes(e.OutputFileName).find("Vuota\\par\r\n"), std::string::npos);
}

TEST_F(PrintFiles, TextItemsInEveryForm) {
    TPrintEngine e;
    e.PrintHeader("T");
    e.PrintHeading1("Uno, due");
    e.PrintText("");
    TStringList lines{"a,b", "{c}"};
    e.PrintStrings(lines);
    // 70 + 1 + 20 makes 91 characters, over the limit of 80, with the blank at character 71. Text,
    // where lines are cut, breaks there and drops the blank.
    e.PrintWrappedText(std::string(70, 'x') + " " + std::string(20, 'y'));
    e.OutputFileName = dir_.File("i.csv");
    e.OutputToCsv();
    // Items are parted by a blank line and the empty text adds a line of its own, hence three
    // empty lines between the heading and the list.
    EXPECT_EQ(ReadFileBytes(e.OutputFileName),
              "T - 05/03/2026 09:07:02\r\n\r\n\"Uno, due\"\r\n\r\n\r\n\r\n\"a,b\"\r\n{c}\r\n\r\n" +
                  std::string(70, 'x') + "\r\n" + std::string(20, 'y') + "\r\n");
    e.OutputFileName = dir_.File("i.html");
    e.OutputToHtml();
    EXPECT_EQ(ReadFileBytes(e.OutputFileName),
              "<HTML>\r\n<HEAD>\r\n<TITLE>T - 05/03/2026 09:07:02</TITLE>\r\n</HEAD>\r\n<BODY>\r\n"
              "<P>\r\nT - 05/03/2026 09:07:02<BR>\r\n</P>\r\n"
              "<P>\r\nPrinted on : 05/03/2026 09:07:02\r\n</P>\r\n"
              "<P>\r\nUno, due\r\n</P>\r\n<P>\r\n\r\n</P>\r\n"
              "<P>\r\na b<BR>\r\n{c}<BR>\r\n</P>\r\n"
              "<P>\r\n\r\n" +
                  std::string(70, 'x') + "\r\n" + std::string(20, 'y') +
                  "\r\n</P>\r\n</BODY>\r\n</HTML>\r\n");
    e.OutputFileName = dir_.File("i.rtf");
    e.OutputToRtf();
    const std::string rtf = ReadFileBytes(e.OutputFileName);
    // Skips everything before the heading's paragraph. If that paragraph is missing, find gives
    // npos and substr throws, which fails the test.
    const std::string body = rtf.substr(rtf.find("\\pard\\plain\\s4"));
    // RTF leaves the wrapped text in one piece for the reader to break, and the empty text leaves
    // no paragraph at all. Braces in a list line get a backslash, as they delimit groups in RTF.
    EXPECT_EQ(body,
              "\\pard\\plain\\s4\\f4\\fs20\\par \r\nUno, due\\par\r\n"
              "\\pard\\plain\\s8\\f8\\fs20\\par \r\n{\\par a,b}\r\n{\\par \\{c\\}}\r\n\\par\r\n"
              "\\pard\\plain\\s7\\f7\\fs20\\par \r\n" +
                  std::string(70, 'x') + " " + std::string(20, 'y') + "\\par\r\n}\r\n");
}

// Centring "ab" in 5 leaves three blanks: one goes before, two after. A text too long loses its
// end under every alignment, right and centre included. The cut is limited too: 150 characters for
// a width of 10 come back as 50.
TEST(PrintAlign, PadsCutsAndCentres) {
    struct Case {
        const char* text;
        int width;
        TAlignment alignment;
        const char* expected;
    } cases[] = {
        {"ab", 5, TAlignment::taLeftJustify, "ab   "},
        {"ab", 5, TAlignment::taRightJustify, "   ab"},
        {"ab", 5, TAlignment::taCenter, " ab  "},
        {"abcdef", 4, TAlignment::taLeftJustify, "abcd"},
        {"abcdef", 4, TAlignment::taRightJustify, "abcd"},
        {"abcdef", 4, TAlignment::taCenter, "abcd"},
        {"", 2, TAlignment::taLeftJustify, "  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Align(c.text, c.width, c.alignment), c.expected) << c.text << " " << c.width;
    // At most 100 characters are cut off a longer text.
    EXPECT_EQ(Align(std::string(150, 'a'), 10, TAlignment::taLeftJustify), std::string(50, 'a'));
}

// Positions count from 1, and a text of up to 80 characters stays whole. The blank used for the
// cut is dropped: with blanks at 62 and 64 the first line keeps 63 characters, inner blank
// included. A blank at 61 lies outside the window, so it survives at the start of the second line.
TEST(PrintCutLines, CutsAtTheLastBlankOfCharacters62To81) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    const std::string a60(60, 'a');
    const Case cases[] = {
        {"short", "uno due", {"uno due"}},
        {"exactly 80", std::string(80, 'b'), {std::string(80, 'b')}},
        {"81 makes two", std::string(81, 'b'), {std::string(80, 'b'), "b"}},
        {"blank at 62",
         std::string(61, 'c') + " " + std::string(30, 'd'),
         {std::string(61, 'c'), std::string(30, 'd')}},
        {"last blank wins",
         std::string(61, 'c') + " e " + std::string(30, 'd'),
         {std::string(61, 'c') + " e", std::string(30, 'd')}},
        {"no blank", std::string(100, 'f'), {std::string(60, 'f'), std::string(40, 'f')}},
        {"blank at 61 is not used",
         a60 + " " + std::string(40, 'g'),
         {a60, " " + std::string(40, 'g')}},
    };
    for (const auto& c : cases) EXPECT_EQ(CutTextLines(c.text), c.expected) << c.name;
}

// RTF gives font sizes in half points, so 14 becomes fs28 and the default fs20 means 10 points.
// Style and font share the number of the item's kind, and txNone has no format, so asking for one
// throws.
TEST(PrintRtf, FormatOfKindsAndStyles) {
    TPrintEngine e;
    EXPECT_EQ(e.RtfFormat(TPrintItemType::txDBGrid), "s10\\f10\\fs20");
    e.Font(TPrintItemType::txHeading1).size = 14;
    e.Font(TPrintItemType::txHeading1).style = fsBold | fsItalic | fsUnderline;
    EXPECT_EQ(e.RtfFormat(TPrintItemType::txHeading1), "s4\\f4\\fs28\\b\\i\\ul");
    EXPECT_THROW(e.RtfFormat(TPrintItemType::txNone), Exception);
}

TEST_F(PrintFiles, FailedWriteKeepsTheOldFileAndLeavesNoPartialFile) {
    const std::string target = dir_.File("g.txt");
    WriteFileAtomically(target, "vecchio");
    TPrintEngine e;
    Fill(e);
    e.OutputFileName = target;
    {
        // The inner block limits the failing layer to this one output: the checks below and the
        // second output go through the normal file layer again.
        FailingFileLayer layer(0, 1);
        ScopedFileLayer scoped(layer);
        EXPECT_THROW(e.OutputToText(), EFCreateError);
    }
    EXPECT_EQ(ReadFileBytes(target), "vecchio");
    // The temporary folder belongs to this test and held just the target, so a leftover partial
    // file would make the count 2.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // The engine stays usable after the failure.
    e.OutputToText();
    // The failed output used up none of the queued items, so the repeat gives the complete golden
    // text.
    EXPECT_EQ(ReadFileBytes(target), Golden("grid.txt"));
}

TEST_F(PrintFiles, ClearEmptiesTheEngineAndWantsEveryPageAgain) {
    TPrintEngine e;
    Fill(e);
    // Values unlike the defaults, so that the reset by Clear shows.
    e.FirstPageWanted = 3;
    e.LastPageWanted = 4;
    e.Clear();
    EXPECT_EQ(e.Items().size(), 0u);
    EXPECT_EQ(e.HeaderLines().Count(), 0);
    EXPECT_EQ(e.FirstPageWanted, 1);
    EXPECT_EQ(e.LastPageWanted, TPrintEngine::AllPages);
    e.OutputFileName = dir_.File("c.txt");
    e.OutputToText();
    // With no header line left, the title is empty, but its separator and the time are still
    // written.
    EXPECT_EQ(ReadFileBytes(e.OutputFileName), " - 05/03/2026 09:07:02\r\n");
}

// Outside readers: the HTML parser takes the escaped texts back as text, LibreOffice reads
// the RTF's cells.
std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // A failed start gives an empty text, which the callers' comparisons then report.
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // The exit status is dropped: callers judge a command by what it printed or by the file it
    // wrote.
    pclose(pipe);
    return out;
}

TEST_F(PrintFiles, HtmlReadsBackWithXmllintAsText) {
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
    TPrintEngine e;
    Fill(e);
    table_.Last();
    table_.Edit();
    table_.FieldByName("Nome")->SetAsString("<b>&");
    table_.Post();
    // Without this the second Fill would add its items to those of the first, and the page would
    // hold the grid twice.
    e.Clear();
    Fill(e);
    e.OutputFileName = dir_.File("x.html");
    e.OutputToHtml();
    // The expression sits in single quotes for the shell, with double quotes inside for XPath. It
    // counts the samp elements whose parsed text is exactly the cell's.
    const std::string out = RunCommand("xmllint --html --xpath 'count(//samp[.=\"<b>&\"])' '" +
                                       e.OutputFileName + "' 2>/dev/null");
    EXPECT_EQ(out, "1\n");
    // Had the cell been written raw, the parser would have made a b element of it.
    const std::string bold =
        RunCommand("xmllint --html --xpath 'count(//b)' '" + e.OutputFileName + "' 2>/dev/null");
    EXPECT_EQ(bold, "0\n");
}

TEST_F(PrintFiles, RtfReadsBackWithLibreOffice) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no LibreOffice";
    TPrintEngine e;
    Fill(e);
    e.OutputFileName = dir_.File("r.rtf");
    e.OutputToRtf();
    // The text export is written in the locale's encoding: a UTF-8 one, whatever the caller's.
    RunCommand("cd '" + dir_.Path() + "' && HOME='" + dir_.Path() +
               "' LC_ALL=C.UTF-8 soffice --headless --convert-to txt:Text r.rtf >/dev/null 2>&1");
    // With no output folder given, soffice writes into the current one under the source's name
    // with the new extension, hence the cd before it.
    const std::string text = ReadFileBytes(dir_.File("r.txt"));
    // The literals are Windows-1252 bytes while the export is UTF-8, so each cell is converted
    // before the search.
    for (const char* cell : {"{Città}", "Rossi, Mario", "Bianchi & C.", "a\\b", "1.234,50"})
        EXPECT_NE(text.find(Cp1252::ToUtf8(cell)), std::string::npos) << cell;
}

}  // namespace

// The grid's CSV lines read back with Python's csv module give the cells as the grid shows
// them: decimal commas, commas in names, quotes and line breaks survive.
TEST_F(PrintFiles, TheGridsCsvLinesReadBackAsTheCells) {
    TvekMemTable t;
    t.FieldDefs().Add("Importo", ftString, 12);
    t.FieldDefs().Add("Nome", ftString, 40);
    t.CreateTable();
    t.Open();
    // One row for each hazard: a decimal comma, quotes inside a cell, and a line break inside a
    // cell, which must stay within one CSV record.
    const std::vector<std::pair<std::string, std::string>> righe = {
        {"1157,5", "Verdi, Neri"}, {"1.234,50", "Caffè \"Roma\""}, {"0", "riga\r\nseconda"}};
    for (const auto& [importo, nome] : righe) {
        t.Append();
        t.FieldByName("Importo")->SetAsString(importo);
        t.FieldByName("Nome")->SetAsString(nome);
        t.Post();
    }
    TPrintEngine e;
    e.PrintHeader("Clienti");
    // The comma in the first heading checks that headings are quoted like cells. The caption must
    // not be empty, because the script skips four lines and two of them come from it.
    e.PrintDBGrid(t,
                  {{t.FieldByName("Importo"), "Importo, €", TAlignment::taRightJustify, 80, 300},
                   {t.FieldByName("Nome"), "Nome", TAlignment::taLeftJustify, 150, 300}},
                  "Città");
    e.OutputFileName = dir_.File("g.csv");
    e.OutputToCsv();
    // The preamble's four lines (title, blank, caption, blank) come before the grid's records.
    const std::string script =
        "import csv, sys\n"
        "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
        "    for _ in range(4): f.readline()\n"
        "    for r in csv.reader(f): print('|'.join(r).replace('\\r\\n', '<br>'))\n";
    // Opening with newline='' hands the cell's own CR LF to the csv module untouched, and the
    // script prints it as <br> to keep one record per line. The blank line after the headings
    // reads as an empty record, hence the empty line expected there.
    EXPECT_EQ(Cp1252::FromUtf8(RunTool("python3", {"-c", Q(script), Q(e.OutputFileName)})),
              "Importo, €|Nome\n\n1157,5|Verdi, Neri\n1.234,50|Caffè \"Roma\"\n"
              "0|riga<br>seconda\n");
}
