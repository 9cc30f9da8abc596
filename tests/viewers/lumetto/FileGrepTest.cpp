/*
 * Checks a block-wise text search over files, the HTML title reader, the help path functions and
 * the page history. The search cases write a file into a temporary folder, run `TUCFileGrep` on it
 * through `Grep`, and compare the result with an expected position or with `Reference`, a plain
 * in-memory search over the same bytes. Both report a byte position counted from the start of the
 * file, or -1 for no match. The title, path and history tests need no search object.
 */
#include "viewers/lumetto/FileGrep.h"

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "platform/base/SysUtils.h"
#include "tests/testkit/TempDir.h"
#include "viewers/lumetto/Cronologia.h"

using namespace std::string_literals;

namespace {

// The stream is a temporary, so the file is closed and complete when the call returns and can be
// searched at once. Binary mode keeps CR LF pairs as written, which the byte positions depend on.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The plain reference: the first position at or after `from` where the pattern stands.
std::int64_t Reference(const std::string& text, std::string pattern, std::int64_t from,
                       bool caseSensitive) {
    // `std::string::find` would report an empty pattern at `from`, while the component has to find
    // nothing, so this case is settled first.
    if (pattern.empty()) return -1;
    std::string haystack = caseSensitive ? text : AnsiLowerCase(text);
    if (!caseSensitive) pattern = AnsiLowerCase(pattern);
    if (from > static_cast<std::int64_t>(haystack.size())) return -1;
    const std::size_t at = haystack.find(pattern, static_cast<std::size_t>(from));
    return at == std::string::npos ? -1 : static_cast<std::int64_t>(at);
}

// The order of the setters matters: a new file name or a new text puts the offset back to 0, so
// `SetOffset` must come after both. A missing file also ends as -1.
std::int64_t Grep(const std::string& path, const std::string& pattern, bool caseSensitive,
                  std::int64_t offset = 0, int block = 1024) {
    TUCFileGrep grep;
    grep.SetFilename(path);
    grep.SetSearchStr(pattern);
    grep.SetBlockSize(block);
    grep.SetOffset(offset);
    grep.CaseSensitive = caseSensitive;
    return grep.Search();
}

TEST(FileGrepProperties, TheRulesOfOffsetAndBlockSize) {
    TUCFileGrep grep;
    EXPECT_EQ(grep.BlockSize(), 16384);
    EXPECT_EQ(grep.Offset(), 0);
    EXPECT_FALSE(grep.CaseSensitive);
    grep.SetBlockSize(1000);
    EXPECT_EQ(grep.BlockSize(), 16384) << "below 1024 is refused";
    grep.SetBlockSize(1024);
    EXPECT_EQ(grep.BlockSize(), 1024);
    grep.SetSearchStr(std::string(600, 'x'));
    EXPECT_EQ(grep.BlockSize(), 1200) << "raised to twice the text";
    // 1100 is above the 1024 minimum but below twice the 600-byte text, so 1200 stays in force.
    grep.SetBlockSize(1100);
    EXPECT_EQ(grep.BlockSize(), 1200);
    grep.SetOffset(50);
    grep.SetOffset(-3);
    EXPECT_EQ(grep.Offset(), 50) << "a negative offset changes nothing";
    grep.SetSearchStr(std::string(600, 'x'));
    EXPECT_EQ(grep.Offset(), 50) << "the same text keeps the offset";
    grep.SetSearchStr("y");
    EXPECT_EQ(grep.Offset(), 0);
    grep.SetOffset(7);
    grep.SetFilename("a.htm");
    EXPECT_EQ(grep.Offset(), 0);
}

// Generated files around the block size, each pattern placed at every offset across the first
// block boundary, and at the very start and end; the component must agree with the reference.
TEST(FileGrepAgainstReference, EveryOffsetAcrossTheBlockBoundary) {
    TempDir tmp;
    const std::string path = tmp.File("pagina.htm");
    std::mt19937 random(7);
    for (const std::string pattern : {"fattura", "<TITLE>", "Perché è così", "ab"}) {
        const std::int64_t length = static_cast<std::int64_t>(pattern.size());
        for (bool caseSensitive : {true, false}) {
            std::vector<std::int64_t> places = {0};
            // For "fattura", 7 bytes long, this runs from 1006 to 1026: wholly inside the first
            // 1024 bytes, then split across the boundary at every possible point, then wholly in
            // the second block.
            for (std::int64_t p = 1024 - 2 * length - 4; p <= 1024 + 2; ++p) places.push_back(p);
            for (std::int64_t size : {std::int64_t(1024), std::int64_t(2048 + 17)})
                places.push_back(size - length);
            for (std::int64_t place : places) {
                std::string text(
                    static_cast<std::size_t>(std::max<std::int64_t>(place + length, 2048 + 17)),
                    ' ');
                // None of the patterns can be spelled with these eight characters, so the placed
                // copy is the only match. The loose "<" and ">" still give "<TITLE>" many false
                // starts.
                for (char& c : text) c = "qwz <>\r\n"[random() % 8];
                std::string placed = pattern;
                if (!caseSensitive) placed = AnsiUpperCase(pattern);
                text.replace(static_cast<std::size_t>(place), pattern.size(), placed);
                Write(path, text);
                EXPECT_EQ(Grep(path, pattern, caseSensitive),
                          Reference(text, pattern, 0, caseSensitive))
                    << pattern << " at " << place << (caseSensitive ? " exact" : " any case");
                // Starting one byte past the only match must give -1, which shows that the offset
                // is respected.
                EXPECT_EQ(Grep(path, pattern, caseSensitive, place + 1),
                          Reference(text, pattern, place + 1, caseSensitive))
                    << pattern << " after " << place;
            }
        }
    }
}

TEST(FileGrepCases, EdgesOfTheSearch) {
    TempDir tmp;
    // The `s` suffix keeps the text after the zero byte. With each accented letter as one byte,
    // FATTURA stands at 14, "è" at 22 and "ÀÈ" at 24. The search from 15 must pass the zero byte
    // at 36 to reach the second "fattura" at 47.
    const std::string page = "<html><<TITLE>FATTURA è ÀÈ</TITLE>\r\n\0zero byte fattura"s;
    const std::string path = tmp.File("p.htm");
    Write(path, page);
    struct Case {
        const char* name;
        std::string pattern;
        bool caseSensitive;
        std::int64_t offset;
        std::int64_t expected;
    } cases[] = {
        {"starts the file", "<html>", true, 0, 0},
        {"a second < before the tag", "<TITLE>", false, 0, 7},
        {"lower case finds upper", "fattura", false, 0, 14},
        {"capital finds upper", "Fattura", false, 0, 14},
        {"exact case misses", "Fattura", true, 0, -1},
        {"accented letters fold", "àè", false, 0, 24},
        {"from an offset", "fattura", false, 15, Reference(page, "fattura", 15, false)},
        {"offset past the end", "f", false, 10000, -1},
        {"pattern longer than the file", std::string(200, 'x') + page, false, 0, -1},
        {"empty text finds nothing", "", false, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Grep(path, c.pattern, c.caseSensitive, c.offset), c.expected) << c.name;
    EXPECT_EQ(Grep(tmp.File("manca.htm"), "x", false), -1);
}

// A missing start or end tag gives "Senza titolo", but an end tag standing before the start tag
// gives an empty title. A line break inside the title is kept.
TEST(TitleOfAPage, CutFromTheFileBytes) {
    TempDir tmp;
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"CR LF", "<html>\r\n<head><TITLE>Clienti</TITLE>", "Clienti"},
        {"LF, title over two lines", "<html>\n<head>\n<title>Fatture\nemesse</title>",
         "Fatture\nemesse"},
        {"another < before", "<<title>Ditte</title>", "Ditte"},
        {"no title", "<html><body>niente</body>", "Senza titolo"},
        {"no end tag", "<title>Aperto", "Senza titolo"},
        {"end before start", "</title> <title>x", ""},
        {"accented", "<TITLE>Qualità</TITLE>", "Qualità"},
    };
    for (const Case& c : cases) {
        Write(tmp.File("t.htm"), c.bytes);
        EXPECT_EQ(EstraiTitoloHTML(tmp.File("t.htm")), c.expected) << c.name;
    }
}

// Backslashes become slashes and outer blanks are trimmed. A bare file name has no folder, so the
// result is empty rather than the current folder.
TEST(HelpFolder, ThePagesFolderWithAFinalSeparator) {
    EXPECT_EQ(HelpFolderOf("/opt/zv/Help/FormMain.htm"), "/opt/zv/Help/");
    EXPECT_EQ(HelpFolderOf("C:\\Zv\\Help\\FormMain.htm"), "C:/Zv/Help/");
    EXPECT_EQ(HelpFolderOf("FormMain.htm"), "");
    EXPECT_EQ(HelpFolderOf(" /a/ "), "/a/");
    EXPECT_EQ(HelpPagePath("C:\\Zv\\a.htm"), "C:/Zv/a.htm");
}

TEST(HelpHistory, ALinkAfterGoingBackDropsTheLaterPages) {
    TCronologiaHelp history;
    EXPECT_EQ(history.Indietro(), "");
    EXPECT_EQ(history.Avanti(), "");
    EXPECT_EQ(history.Corrente(), "");
    for (const char* page : {"A", "B", "C"}) history.Apri(page);
    EXPECT_EQ(history.Indietro(), "B");
    EXPECT_EQ(history.Indietro(), "A");
    // A refused step back returns an empty string and leaves the position on A. That is why
    // opening D next keeps A and drops B and C.
    EXPECT_EQ(history.Indietro(), "");
    history.Apri("D");
    EXPECT_EQ(history.Voci(), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(history.Indice(), 1);
    EXPECT_EQ(history.Corrente(), "D");
    EXPECT_EQ(history.Indietro(), "A");
    EXPECT_EQ(history.Avanti(), "D");
    EXPECT_EQ(history.Avanti(), "");
}

}  // namespace
