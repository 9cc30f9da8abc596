/*
 * Drives the help window through its buttons, links and search box, then checks the shipped help
 * pages and the real viewer program. The `HelpWindow` fixture writes a small folder of linked
 * pages and sends the user settings to a temporary folder, so each test starts from known files.
 * Most tests open a page with `Show`, act on the widgets, and read the caption, the history and
 * the result list. Application folder, environment and desktop opener are global to the process,
 * so they are set before a window needs them.
 */
#include "viewers/lumetto/FormHelp.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/Help.h"
#include "Support/Sistema.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// The file is closed when the call returns, so a window opened next reads it complete.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The body goes in unescaped, so tests can pass links and markup.
std::string Page(const std::string& title, const std::string& body) {
    return "<html>\r\n<head><title>" + title + "</title></head>\r\n<body>" + body +
           "</body>\r\n</html>\r\n";
}

// A help folder of the test's own with linked pages, and the user settings in the test folder.
class HelpWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // This has to be set before a window is made, or the window would work with the settings
        // of whoever runs the tests. It applies to the whole process and is not put back in
        // `TearDown`.
        qputenv("XDG_DATA_HOME", QByteArray(tmp_.File("utente").c_str()));
        SetAppDir(ZV_APP_DIR);
        std::filesystem::create_directories(help_);
        Write(help_ + "A.htm", Page("Pagina A",
                                    "<p>Prima pagina, con la FATTURA.</p>"
                                    "<a href=\"B.htm\">B</a> <a href=\"D.htm\">D</a>"));
        Write(help_ + "B.htm", Page("Pagina B", "<a href=\"C.htm\">C</a> fattura"));
        Write(help_ + "C.htm", Page("Pagina C", "<p>terza</p>"));
        Write(help_ + "D.htm", Page("Pagina D", "<p>seconda riga, Seconda volta</p>"));
        Write(help_ + "SenzaTitolo.htm", "<html><body>fattura senza titolo</body></html>\n");
        // This page exists but lies one level above the help folder, so a refusal to open it comes
        // from its place and not from a missing file.
        Write(tmp_.File("Fuori.htm"), Page("Fuori", "fuori"));
    }
    void TearDown() override { SetAppDir(""); }
    std::string Caption() const { return S(form_->windowTitle()); }
    // The new window is built before the old one held by `form_` is destroyed. A test that needs
    // the old one gone first must reset `form_` itself, as the placement test does.
    void Show(const std::string& page) {
        form_ = std::make_unique<TFormHelp>(page);
        form_->show();
    }

    // The order of these members matters: `help_` is computed from `tmp_`, and `form_` is
    // destroyed first, while the folder object still exists.
    TempDir tmp_;
    std::string help_ = tmp_.File("Help/");
    std::unique_ptr<TFormHelp> form_;
};

TEST_F(HelpWindow, StartedOnAPageShowsItsTitle) {
    Show(help_ + "A.htm");
    EXPECT_EQ(form_->CartellaHelp(), help_);
    EXPECT_EQ(Caption(), "Help - Pagina A");
    EXPECT_EQ(form_->Cronologia().Indice(), 0);
    EXPECT_FALSE(form_->PannelloRisultatiRicerca->isVisible());
    EXPECT_TRUE(form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(S(form_->BtnRicercaInFile->toolTip()),
              "Cerca il testo indicato a fianco in tutti i file dell'help.");
}

// Index -1 stands for an empty history. Back, Reload and Forward must all do nothing then, and the
// caption stays the bare "Help".
TEST_F(HelpWindow, AMissingOrEmptyPageLeavesTheWindowEmpty) {
    for (const std::string& page : {help_ + "Manca.htm", std::string()}) {
        Show(page);
        EXPECT_EQ(Caption(), "Help") << page;
        EXPECT_EQ(form_->Cronologia().Indice(), -1);
        QTest::mouseClick(form_->BtnPageLeft, Qt::LeftButton);
        QTest::mouseClick(form_->BtnAggiorna, Qt::LeftButton);
        QTest::mouseClick(form_->BtnPageRight, Qt::LeftButton);
        EXPECT_EQ(Caption(), "Help");
    }
    // A backslash path names the same folder.
    TFormHelp form;
    std::string windowsPath = help_ + "A.htm";
    // On Linux a backslash is an ordinary file name character, so the page is found only if the
    // window converts the path first. `MostraHelp` returns 0 for a page that opens.
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    EXPECT_EQ(form.MostraHelp(windowsPath), 0);
    EXPECT_EQ(form.CartellaHelp(), help_);
}

// The caption falls back to "Untitled", while `EstraiTitoloHTML` and the result list use "Senza
// titolo" for the same page.
TEST_F(HelpWindow, APageWithoutTitleIsUntitled) {
    Show(help_ + "SenzaTitolo.htm");
    EXPECT_EQ(Caption(), "Help - Untitled");
}

// A, link B, link C, back twice, link D: a browser's history A, D, and Reload, Back and Forward
// agree with what is shown.
TEST_F(HelpWindow, HistoryAsABrowserKeepsIt) {
    Show(help_ + "A.htm");
    // A relative link is resolved against the help folder, and the history stores the full path,
    // as the comparison further down expects.
    form_->LinkClick(QUrl("B.htm"));
    form_->LinkClick(QUrl("C.htm"));
    EXPECT_EQ(Caption(), "Help - Pagina C");
    QTest::mouseClick(form_->BtnPageLeft, Qt::LeftButton);
    QTest::mouseClick(form_->BtnPageLeft, Qt::LeftButton);
    EXPECT_EQ(Caption(), "Help - Pagina A");
    form_->LinkClick(QUrl("D.htm"));
    // After two steps back from C the position is on A, so opening D cuts B and C and leaves two
    // entries.
    EXPECT_EQ(form_->Cronologia().Voci(),
              (std::vector<std::string>{help_ + "A.htm", help_ + "D.htm"}));
    QTest::mouseClick(form_->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Caption(), "Help - Pagina D");
    QTest::mouseClick(form_->BtnPageLeft, Qt::LeftButton);
    EXPECT_EQ(Caption(), "Help - Pagina A");
    QTest::mouseClick(form_->BtnPageRight, Qt::LeftButton);
    EXPECT_EQ(Caption(), "Help - Pagina D");
    // D is the last entry, so another step forward must leave it on show.
    QTest::mouseClick(form_->BtnPageRight, Qt::LeftButton);
    EXPECT_EQ(Caption(), "Help - Pagina D");
}

TEST_F(HelpWindow, LinksOutsideTheFolderStayClosedWebLinksGoToTheOpener) {
    std::vector<std::string> opened;
    // The opener is global and refers to the local `opened`, so it must be cleared before this
    // test returns. It is installed before the refused links too, so a refused link that reached
    // it would show up in the final comparison.
    SetDesktopOpener([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    Show(help_ + "A.htm");
    // Each link is refused for its own reason: it climbs out of the folder, names an absolute
    // local file, uses a scheme that is not opened, points at a page that does not exist, or holds
    // a script.
    for (const char* link : {"../Fuori.htm", "file:///etc/passwd", "ftp://esempio.it/x.htm",
                             "Manca.htm", "javascript:alert(1)"})
        form_->LinkClick(QUrl(link));
    EXPECT_EQ(Caption(), "Help - Pagina A");
    EXPECT_EQ(form_->Cronologia().Voci().size(), 1u);
    for (const char* link : {"https://esempio.it/", "http://esempio.it/a", "mailto:a@esempio.it"})
        form_->LinkClick(QUrl(link));
    SetDesktopOpener(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://esempio.it/", "http://esempio.it/a",
                                                "mailto:a@esempio.it"}));
}

TEST_F(HelpWindow, FindInPageSelectsTheNextOccurrenceInAnyCase) {
    Show(help_ + "D.htm");
    QTest::keyClicks(form_->EditRicerca, "SECONDA");
    QTest::mouseClick(form_->BtnRicerca, Qt::LeftButton);
    EXPECT_EQ(S(form_->HtmlPage->textCursor().selectedText()), "seconda");
    // The cursor stands at the end of the selection. Counted within the paragraph "seconda riga,
    // Seconda volta" that is 7 after the first click and 21 after the second, so a search that
    // started over would fail the last check.
    const int first = form_->HtmlPage->textCursor().position();
    QTest::mouseClick(form_->BtnRicerca, Qt::LeftButton);
    EXPECT_EQ(S(form_->HtmlPage->textCursor().selectedText()), "Seconda");
    EXPECT_GT(form_->HtmlPage->textCursor().position(), first);
}

std::vector<std::string> Entries(const QListWidget& list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list.count(); ++i) entries.push_back(S(list.item(i)->text()));
    return entries;
}

// The page on show, C, does not hold the word, so the list must come from the files of the folder.
// A matches in capitals and B in lower case, and the page without a title is listed under the
// fallback title.
TEST_F(HelpWindow, SearchInAllPagesListsTitlesAndOpensOnDoubleClick) {
    Show(help_ + "C.htm");
    QTest::keyClicks(form_->EditRicerca, "Fattura");
    QTest::mouseClick(form_->BtnRicercaInFile, Qt::LeftButton);
    EXPECT_TRUE(form_->PannelloRisultatiRicerca->isVisible());
    EXPECT_EQ(Entries(*form_->ListaRisultati),
              (std::vector<std::string>{"Pagina A (A.htm)", "Pagina B (B.htm)",
                                        "Senza titolo (SenzaTitolo.htm)"}));
    QListWidget* list = form_->ListaRisultati;
    // `visualItemRect` gives viewport coordinates, so the clicks go to the viewport and not to the
    // list itself.
    const QRect row = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(Caption(), "Help - Pagina B");
    // The page opened from the list enters the history like a link: C at 0, B at 1.
    EXPECT_EQ(form_->Cronologia().Indice(), 1);
    QApplication::processEvents();
    QTest::mouseClick(form_->BtnChiudiRisultati, Qt::LeftButton);
    EXPECT_FALSE(form_->PannelloRisultatiRicerca->isVisible());

    // No page holds the text, or the text is empty: an empty list, and the panel shows.
    for (const char* text : {"nessunaparola", ""}) {
        form_->EditRicerca->setText(Q(text));
        QTest::mouseClick(form_->BtnRicercaInFile, Qt::LeftButton);
        EXPECT_EQ(list->count(), 0) << text;
        EXPECT_TRUE(form_->PannelloRisultatiRicerca->isVisible());
    }
}

TEST_F(HelpWindow, APageThatCannotBeReadIsReportedAndTheWindowStays) {
    Show(help_ + "A.htm");
    // A folder with a page's name exists on disk but cannot be read as a file, which brings up the
    // read error rather than the missing page case.
    std::filesystem::create_directories(help_ + "Cartella.htm");
    ScriptedUi ui;
    // The box appears inside `CaricaPagina`, so its answer has to be queued before the call.
    ui.AnswerMessage(IDOK);
    form_->CaricaPagina(help_ + "Cartella.htm");
    EXPECT_EQ(ui.Last().caption, "Lumetto");
    EXPECT_NE(ui.Last().text.find("Cartella.htm"), std::string::npos);
    EXPECT_EQ(Caption(), "Help - Pagina A");
    // A page that fails to load must not enter the history, or Back and Forward would lead to a
    // page that was never shown.
    EXPECT_EQ(form_->Cronologia().Voci().size(), 1u);
}

// A page whose layout would take far more memory than a help page needs is refused, named in
// the box, and the page shown stays.
TEST_F(HelpWindow, APageOverOneMegabyteIsRefusedAndTheWindowStays) {
    Show(help_ + "A.htm");
    // The blank and the accented letters check that the message names the path unchanged.
    const std::string grande = help_ + "Società città.htm";
    std::string corpo;
    while (corpo.size() <= 1024 * 1024) corpo += "<p>riga di un aiuto molto lungo</p>\n";
    WriteFileAtomically(grande, Page("Grande", corpo));
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    form_->CaricaPagina(grande);
    EXPECT_EQ(ui.Last().text,
              "La pagina " + grande + " è troppo grande per essere mostrata (oltre 1 MB).");
    EXPECT_EQ(Caption(), "Help - Pagina A");
    EXPECT_EQ(form_->Cronologia().Voci().size(), 1u);
}

// The rule stands in two places, the static check and the areas the tool bar itself allows. Both
// are compared with the same table so that they cannot drift apart.
TEST_F(HelpWindow, TheToolBarStandsOnlyAtTopOrBottom) {
    Show(help_ + "A.htm");
    struct Case {
        Qt::ToolBarArea area;
        bool allowed;
    } cases[] = {{Qt::TopToolBarArea, true},
                 {Qt::BottomToolBarArea, true},
                 {Qt::LeftToolBarArea, false},
                 {Qt::RightToolBarArea, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(TFormHelp::BarraPulsantiApplyAlign(c.area), c.allowed) << c.area;
        EXPECT_EQ(form_->BarraPulsanti->isAreaAllowed(c.area), c.allowed) << c.area;
    }
    EXPECT_EQ(form_->toolBarArea(form_->BarraPulsanti), Qt::TopToolBarArea);
}

TEST_F(HelpWindow, ThePlacementIsKeptAcrossTwoRuns) {
    Show(help_ + "A.htm");
    form_->resize(640, 470);
    QApplication::processEvents();
    form_->close();
    // The first window is closed and destroyed before the second is built, so the size can only
    // come back through the saved settings.
    form_.reset();
    Show(help_ + "A.htm");
    QApplication::processEvents();
    EXPECT_EQ(form_->size(), QSize(640, 470));
    EXPECT_TRUE(FileExists(tmp_.File("utente/") + ProgramName() + "/Config/Registro.ini"));
    const std::string settings =
        ReadFileBytes(tmp_.File("utente/") + ProgramName() + "/Config/Registro.ini");
    // Both sides are in lower case, so the check does not depend on how the key is capitalised in
    // the file.
    EXPECT_NE(LowerCase(settings).find("software\\brumelta\\lumetto\\formhelp"), std::string::npos)
        << settings;
}

TEST(HelpProgram, TheHintDelayIs1500ms) {
    // This acts on the application object shared by the tests of this program, so the delay stays
    // set for those that run later. The style is asked for only after the call.
    ImpostaRitardoSuggerimenti(*qApp);
    EXPECT_EQ(qApp->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 1500);
}

TEST_F(HelpWindow, RenderedWithAPageAndWithTheResults) {
    Show(help_ + "A.htm");
    EXPECT_EQ(RenderProblems(*form_, QSize(760, 520), "FormHelp_pagina"),
              std::vector<std::string>{});
    form_->EditRicerca->setText("fattura");
    // The same window is rendered again with the result panel open, so the second picture covers
    // the page and the list together.
    form_->BtnRicercaInFileClick();
    EXPECT_EQ(RenderProblems(*form_, QSize(760, 520), "FormHelp_risultati"),
              std::vector<std::string>{});
}

// The shipped pages: each has a title, every link reaches a shipped page, and a search lists
// exactly the pages that hold the word, each once.
TEST(ShippedPages, TitlesLinksAndSearch) {
    const std::string folder = ZV_PAGES_DIR;
    const TStringList pages = ListFilePaths(folder + "*.htm");
    // As many pages as the names listed below. A fatal check is used because with an empty folder
    // the loops would pass without testing anything.
    ASSERT_GE(pages.Count(), 13);
    std::set<std::string> names;
    for (int i = 0; i < pages.Count(); ++i) names.insert(ExtractFileName(pages[i]));
    for (const char* form :
         {"FormAnteprimaFattura", "FormCaricaFattura", "FormListaDocumenti",
          "FormInserimentoCliente", "FormInserimentoIVA", "FormInserimentoArticoli",
          "FormDatiClienti", "FormDatiArticoli", "FormDatiDitta", "FormImpostazioni", "FormMailTo",
          "FormComunicazioni", "Indice"})
        EXPECT_TRUE(names.count(std::string(form) + ".htm")) << form;
    // The group captures the whole quoted target, which is then looked up among bare file names. A
    // link with a fragment, such as "Indice.htm#su", would therefore fail the check.
    const std::regex href("href=\"([^\"]*)\"", std::regex::icase);
    for (int i = 0; i < pages.Count(); ++i) {
        const std::string bytes = ReadFileBytes(pages[i]);
        const std::string title = EstraiTitoloHTML(pages[i]);
        EXPECT_FALSE(Trim(title).empty() || title == "Senza titolo") << pages[i];
        // Each line feed must follow a carriage return. The test `at > 0` keeps a line feed at the
        // very start from reading before the first byte.
        for (std::size_t at = 0; (at = bytes.find('\n', at)) != std::string::npos; ++at)
            EXPECT_TRUE(at > 0 && bytes[at - 1] == '\r') << pages[i] << " line end at " << at;
        for (auto m = std::sregex_iterator(bytes.begin(), bytes.end(), href);
             m != std::sregex_iterator(); ++m)
            EXPECT_TRUE(names.count((*m)[1].str())) << pages[i] << " links " << (*m)[1].str();
    }
    const std::string index = ReadFileBytes(folder + "Indice.htm");
    for (const std::string& name : names) {
        // The index need not link to itself, but each other page must be linked from it with the
        // exact capitals of its file name.
        if (name != "Indice.htm") {
            EXPECT_NE(index.find("href=\"" + name + "\""), std::string::npos) << name;
        }
    }

    TempDir settings;
    qputenv("XDG_DATA_HOME", QByteArray(settings.Path().c_str()));
    // The words must be in lower case, because the expected list looks for them in lowered page
    // bytes. Markup counts as text there, and the order is that of `ListFilePaths`, which the
    // window's list must match.
    for (const std::string word : {"fattura", "giacenza"}) {
        TFormHelp form;
        form.MostraHelp(folder + "Indice.htm");
        form.EditRicerca->setText(Q(word));
        form.BtnRicercaInFileClick();
        std::vector<std::string> expected;
        for (int i = 0; i < pages.Count(); ++i)
            if (AnsiLowerCase(ReadFileBytes(pages[i])).find(word) != std::string::npos)
                expected.push_back(Trim(EstraiTitoloHTML(pages[i])) + " (" +
                                   ExtractFileName(pages[i]) + ")");
        EXPECT_EQ(Entries(*form.ListaRisultati), expected) << word;
        EXPECT_FALSE(expected.empty()) << word;
        // Some pages must match and some must not. Otherwise a search that lists nothing, or one
        // that lists everything, could pass.
        EXPECT_LT(expected.size(), static_cast<std::size_t>(pages.Count())) << word;
    }
}

// A few shipped pages as the viewer shows them, for a person to read in "renders/".
TEST(ShippedPages, RenderInTheViewer) {
    TempDir settings;
    qputenv("XDG_DATA_HOME", QByteArray(settings.Path().c_str()));
    SetAppDir(ZV_APP_DIR);
    for (const char* name : {"Indice", "PrimiPassi", "FormDatiClienti", "FormCaricaFattura",
                             "FormInserimentoArticoli"}) {
        const std::string page = std::string(ZV_PAGES_DIR) + name + ".htm";
        TFormHelp form(page);
        EXPECT_EQ(RenderProblems(form, QSize(900, 700), std::string("Pagina_") + name),
                  std::vector<std::string>{});
        // The caption uses the trimmed title, so blanks around a shipped page's title do not
        // matter.
        EXPECT_EQ(S(form.windowTitle()), "Help - " + Trim(EstraiTitoloHTML(page)));
    }
    SetAppDir("");
}

// The form help and the viewer agree: the page of the main window and the viewer are where the
// form help looks for them, and the real program started so reaches its window and ends.
TEST(HelpProgram, StartedOnAShippedPageShowsItsTitleAndEnds) {
    SetAppDir(ZV_APP_DIR);
    const std::string viewer = HelpDir() + "Lumetto";
    const std::string page = HelpDir() + "FormAnteprimaFattura.htm";
    // The folder was needed only to work out the two paths. It is cleared before the fatal checks,
    // which would leave the test early and keep it set for later tests.
    SetAppDir("");
    ASSERT_TRUE(FileExists(viewer));
    ASSERT_TRUE(FileExists(page));
    TempDir tmp;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_DATA_HOME", Q(tmp.Path()));
    // Nothing in this test closes the window of the other process, so the program is asked through
    // its environment to end by itself. If it does not, the wait below fails after 60 seconds.
    environment.insert("ZV_LUMETTO_CLOSE_WHEN_SHOWN", "1");
    process.setProcessEnvironment(environment);
    process.start(Q(viewer), {Q(page)});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // The program writes its caption to standard output; trimming removes the line end.
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
              QString("Help - Finestra principale"));
}

}  // namespace
