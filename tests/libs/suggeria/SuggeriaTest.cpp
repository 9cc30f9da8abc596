// The tip of the day: the tips read from their folder, the window that pages through them and
// remembers where it stopped and whether to show at start, the C export the program calls, and
// the tips the program ships.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "libs/suggeria/FormSuggerimentoGiorno.h"
#include "libs/suggeria/Suggeria.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// Checks the tips against a small folder of known content and a state file that does not exist
// until a test or the window writes it. SetUp makes the folder afresh for each test. ScriptedUi
// stands in for the user: an answer must be queued before the call that opens the modal window,
// because that call runs the whole dialogue before it returns. The state file then shows what the
// window kept. The shipped tips are tested apart, without this fixture.
class Suggeria : public testing::Test {
protected:
    void SetUp() override {
        ForceDirectories(Cartella());
        // Files in name order; comments and blank lines are no tips.
        WriteFileAtomically(Cartella() + "2-altri.txt", "Terzo <b>consiglio</b>\r\n");
        // The file that sorts first is written last, so creation order cannot give the expected
        // result. Of its four lines two are tips, the second with its outer spaces trimmed; they
        // take indices 0 and 1, and "Terzo" takes index 2.
        WriteFileAtomically(Cartella() + "1-primi.txt",
                            "; commento\r\nPrimo consiglio\r\n\r\n  Secondo: Società Caffè  \r\n");
    }
    std::string Cartella() { return dir_.File("città/Hints/"); }
    std::string Stato() { return dir_.File("città/utente/Suggeria/Suggeria.ini"); }
    static std::string Testo(const TFormSuggerimentoGiorno& f) {
        return S(f.LblSuggerimento->text());
    }
    TempDir dir_;
};

TEST_F(Suggeria, ReadsEveryLineOfTheFolderFilesInNameOrder) {
    EXPECT_EQ(suggeria::LeggiSuggerimenti(Cartella()),
              (std::vector<std::string>{"Primo consiglio", "Secondo: Società Caffè",
                                        "Terzo <b>consiglio</b>"}));
    // A folder that does not exist gives an empty list, the same as one without tips.
    EXPECT_TRUE(suggeria::LeggiSuggerimenti(dir_.File("manca/")).empty());
}

TEST_F(Suggeria, TheWindowPagesRoundAndRemembersTheNextTipAndTheStartChoice) {
    // The saved index counts from zero, so 2 opens the window on "Suggerimento 3 di 3".
    suggeria::ScriviStato(Stato(), {true, 2});
    ScriptedUi ui;
    ui.AnswerModal([&](QDialog& d) {
        auto& f = dynamic_cast<TFormSuggerimentoGiorno&>(d);
        EXPECT_EQ(S(f.windowTitle()), "Suggerimento del giorno");
        EXPECT_EQ(Testo(f), "Terzo <b>consiglio</b>");
        EXPECT_EQ(S(f.LblNumero->text()), "Suggerimento 3 di 3");
        EXPECT_TRUE(f.ChkMostraAllAvvio->isChecked());
        EXPECT_EQ(RenderProblems(f, QSize(460, 260), "FormSuggerimentoGiorno"),
                  std::vector<std::string>{});
        // From index 2, forward wraps to 0; two steps back go to 2 and then 1. Closing there must
        // save 1 + 1 = 2 as the next tip.
        QTest::mouseClick(f.BtnSuccessivo, Qt::LeftButton);
        EXPECT_EQ(Testo(f), "Primo consiglio") << "after the last comes the first";
        QTest::mouseClick(f.BtnPrecedente, Qt::LeftButton);
        QTest::mouseClick(f.BtnPrecedente, Qt::LeftButton);
        EXPECT_EQ(Testo(f), "Secondo: Società Caffè");
        f.ChkMostraAllAvvio->setChecked(false);
        return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_TRUE(suggeria::MostraSuggerimento(nullptr, Cartella(), false, Stato()));
    const suggeria::Stato dopo = suggeria::LeggiStato(Stato());
    EXPECT_FALSE(dopo.mostraAllAvvio);
    EXPECT_EQ(dopo.prossimo, 2) << "the tip after the one last shown";

    // Turned off, the start shows nothing (no window is scripted); the menu still does.
    EXPECT_FALSE(suggeria::MostraSuggerimento(nullptr, Cartella(), true, Stato()));
    ui.AnswerModal([&](QDialog& d) {
        EXPECT_EQ(Testo(dynamic_cast<TFormSuggerimentoGiorno&>(d)), "Terzo <b>consiglio</b>");
        return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_TRUE(suggeria::MostraSuggerimento(nullptr, Cartella(), false, Stato()));
    // Tip 2 was shown, so the next index wraps to 0 instead of leaving the range of three tips.
    EXPECT_EQ(suggeria::LeggiStato(Stato()).prossimo, 0);
}

TEST_F(Suggeria, TheFirstStartShowsNoTipAndTheNextOneDoes) {
    ScriptedUi ui;
    // With no state file yet, the call writes one and opens no window; the file's presence is what
    // lets the second call show a tip.
    EXPECT_FALSE(suggeria::MostraSuggerimento(nullptr, Cartella(), true, Stato()));
    ASSERT_TRUE(FileExists(Stato()));
    const suggeria::Stato primo = suggeria::LeggiStato(Stato());
    EXPECT_TRUE(primo.mostraAllAvvio);
    // Only the range is fixed here, 0 to 2 for three tips; the starting tip itself is left open.
    EXPECT_GE(primo.prossimo, 0);
    EXPECT_LT(primo.prossimo, 3);
    ui.AnswerModal([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
    EXPECT_TRUE(suggeria::MostraSuggerimento(nullptr, Cartella(), true, Stato()));
}

TEST_F(Suggeria, NoTipsOrAnUnwritableStateShowNothingOrForgetQuietly) {
    ScriptedUi ui;
    EXPECT_FALSE(suggeria::MostraSuggerimento(nullptr, dir_.File("vuota/"), false, Stato()));
    // A state that cannot be written (its folder is a file) leaves the tips working.
    WriteFileAtomically(dir_.File("file"), "x");
    ui.AnswerModal([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
    // The parent of s.ini is a plain file, so saving must fail, yet the call still returns true.
    // Reading the same path afterwards gives the default, show at start.
    EXPECT_TRUE(suggeria::MostraSuggerimento(nullptr, Cartella(), false, dir_.File("file/s.ini")));
    EXPECT_TRUE(suggeria::LeggiStato(dir_.File("file/s.ini")).mostraAllAvvio);
}

TEST_F(Suggeria, TheLibraryExportsTheCallTheProgramMakes) {
    DynamicLibrary libreria = DynamicLibrary::LoadFrom(ZV_LIBS_DIR, "Suggeria.dll");
    ASSERT_TRUE(libreria.IsLoaded()) << libreria.Error();
    auto mostra = libreria.Function<SuggeriaMostraHintCasualeFn>("MostraHintCasuale");
    ASSERT_NE(mostra, nullptr);
    // Without tips it returns at once, also with no window and no folder.
    mostra(nullptr, dir_.File("vuota/").c_str(), 1);
    mostra(nullptr, nullptr, 0);
}

TEST(SuggerimentiDelProgramma, EveryShippedTipIsOneLineOfTheTagsTheWindowShows) {
    const std::vector<std::string> tips = suggeria::LeggiSuggerimenti(ZV_HINTS_DIR);
    ASSERT_FALSE(tips.empty());
    // Group 2 holds the tag's name without slash or attributes: "</b>" gives "b", which becomes
    // "B" before the comparison.
    const QRegularExpression tag("<\\s*(/?)\\s*([A-Za-z]+)[^>]*>");
    for (const std::string& tip : tips) {
        const QString testo = Q(tip);
        for (auto it = tag.globalMatch(testo); it.hasNext();) {
            const QString nome = it.next().captured(2).toUpper();
            EXPECT_TRUE(nome == "B" || nome == "I" || nome == "U" || nome == "BR")
                << "tag " << S(nome) << " in: " << tip;
        }
        EXPECT_EQ(testo.count("<b>", Qt::CaseInsensitive), testo.count("</b>", Qt::CaseInsensitive))
            << tip;
        EXPECT_LE(tip.size(), 400u) << "a tip is a short text: " << tip;
    }
}

}  // namespace
