/*
 * Checks three helpers by plain calls, without opening a window. RichiesteApertura runs over a
 * table of argument lists, each paired with the requests it must return in order, while
 * TestoRichiesta gets single texts. The customization list is written to a temporary folder and
 * read back, with a look at the raw bytes in between.
 */
#include <gtest/gtest.h>

#include "mainwindow/Personalizzazione.h"
#include "mainwindow/RigaDiComando.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/TempDir.h"

namespace {

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct ArgCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> requests;
};

class RichiesteAperturaTest : public testing::TestWithParam<ArgCase> {};

TEST_P(RichiesteAperturaTest, Requests) {
    EXPECT_EQ(RichiesteApertura(GetParam().args), GetParam().requests);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, RichiesteAperturaTest,
    testing::Values(
        ArgCase{"TwoInOrder",
                {"ZELVANO_OPEN_THIS_FATTURA:/a/A1.aft%$%/a/C1.cft", "-log",
                 "ZELVANO_OPEN_THIS_FATTURA:/b/A2.aft%$%/b/C2.cft"},
                {"/a/A1.aft%$%/a/C1.cft", "/b/A2.aft%$%/b/C2.cft"}},
        ArgCase{"LowerCasePrefixIgnored", {"zelvano_open_this_fattura:/a.aft%$%/c.cft"}, {}},
        ArgCase{"BlanksAroundTrimmed",
                {"  ZELVANO_OPEN_THIS_FATTURA:  /a.aft%$%/c.cft  "},
                {"/a.aft%$%/c.cft"}},
        ArgCase{"QuotedTextUnquoted",
                {"ZELVANO_OPEN_THIS_FATTURA:\"/My Docs/a \"\"x\"\".aft%$%/c.cft\" tail"},
                {"/My Docs/a \"x\".aft%$%/c.cft"}},
        ArgCase{"PrefixNotAtStart", {"-x ZELVANO_OPEN_THIS_FATTURA:/a%$%/c"}, {}},
        ArgCase{"OtherArgumentsLeftAlone", {"FORCE_DATA_UPDATE:1", "-log"}, {}}),
    [](const testing::TestParamInfo<ArgCase>& info) { return info.param.name; });

TEST(TestoRichiestaTest, UpdateTableTexts) {
    EXPECT_EQ(TestoRichiesta("Articoli"), "Articoli");
    // Outer blanks and then the quotes are dropped; the next check shows that letter case is kept.
    EXPECT_EQ(TestoRichiesta(" \"Clienti\" "), "Clienti");
    EXPECT_EQ(TestoRichiesta("articoli"), "articoli");
}

TEST(PersonalizzazioneTest, FileRoundTripsAndKeepsTheIdentifierInClear) {
    TempDir dir;
    TStringList voci;
    voci.Add("CustomId=Studio Rossi");
    voci.Add("WEBLINK1=Sito;https://rossi.example");
    voci.Add("Credits=Grazie a Rossi");
    ScriviPersonalizzazione(dir.File("Custom.dat"), "Studio Rossi", voci);
    const std::string bytes = ReadFileBytes(dir.File("Custom.dat"));
    // rfind from position 0 can match at the very start and nowhere else, so this says that the
    // file begins with the identifier's line.
    EXPECT_EQ(bytes.rfind("Studio Rossi\r\n", 0), 0u);
    EXPECT_EQ(bytes.find("WEBLINK1"), std::string::npos) << "the list is enciphered";

    std::string prima;
    auto letta = LeggiPersonalizzazione(dir.File("Custom.dat"), &prima);
    ASSERT_NE(letta, nullptr);
    EXPECT_EQ(prima, "Studio Rossi");
    EXPECT_EQ(letta->Values("WEBLINK1"), "Sito;https://rossi.example");
    EXPECT_EQ(letta->Count(), 3);
    // A missing file gives a null pointer, not an empty list.
    EXPECT_EQ(LeggiPersonalizzazione(dir.File("manca.dat"), &prima), nullptr);
}

}  // namespace
