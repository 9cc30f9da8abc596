#include "Support/Help.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// A program folder of the test's own.
class FormHelp : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDir(tmp_.Path());
        form_.setObjectName("FormInserimentoCliente");
        form_.setWindowTitle("Inserimento cliente");
    }
    void TearDown() override { SetAppDir(""); }
    TempDir tmp_;
    QDialog form_;
};

TEST(HelpPlaceholder, TheExactBytes) {
    const std::string bar =
        "<table bgcolor=#73731E cellpadding=0 cellspacing=1 width=\"100%\">\r\n"
        "\t<tr>\r\n"
        "\t\t<td>\r\n"
        "\t\t<table bgcolor=#FFFFAA cellpadding=0 cellspacing=1  width=\"100%\">\r\n"
        "\t\t\t<tr>\r\n";
    const std::string barEnd =
        "\t\t\t\t</td>\r\n\t\t\t</tr>\r\n\t\t</table>\r\n\t\t</td>\r\n\t</tr>\r\n</table>\r\n";
    const std::string expected =
        "<html>\r\n<head>\r\n<title>Clienti è </title>\r\n</head>\r\n<body>\r\n" + bar +
        "\t\t\t\t<td>\r\n\t\t\t\t<b><font size=+1> &nbsp Clienti è </font></b>\r\n" + barEnd +
        "<p>\r\nHelp In Costruzione.\r\n</p>\r\n" + bar +
        "\t\t\t\t<td align=right>\r\n\t\t\t\t<font size=-1> Clienti è </font>\r\n" + barEnd +
        "</body>\r\n</html>\r\n";
    EXPECT_EQ(HelpPlaceholderText("Clienti è"), expected);
    int lines = 0;
    for (char c : expected) lines += c == '\n';
    EXPECT_EQ(lines, 36);
}

TEST_F(FormHelp, FirstF1WritesThePlaceholderThenTheViewerIsStarted) {
    ShowFormHelp(&form_);
    const std::string page = tmp_.File("Help/FormInserimentoCliente.htm");
    EXPECT_EQ(ReadFileBytes(page), HelpPlaceholderText("Inserimento cliente"));
    // Until the viewer is installed, starting it fails with the system's error box.
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    ShowFormHelp(&form_);
    EXPECT_EQ(ui.Last().caption, "Error executing command");
    EXPECT_NE(ui.Last().text.find("Lumetto"), std::string::npos);
    // An installed viewer gets the page as its one argument.
    std::ofstream(tmp_.File("Help/Lumetto"))
        << "#!/bin/sh\nprintf %s \"$1\" > \"$(dirname \"$0\")/asked\"\n";
    std::filesystem::permissions(tmp_.File("Help/Lumetto"), std::filesystem::perms::owner_all);
    ShowFormHelp(&form_);
    for (int i = 0; i < 300 && !FileExists(tmp_.File("Help/asked")); ++i) usleep(10000);
    usleep(20000);
    EXPECT_EQ(ReadFileBytes(tmp_.File("Help/asked")), page);
}

TEST_F(FormHelp, F1OnAControlOfTheWindowAsksForItsHelp) {
    auto* edit = new TEdit(&form_);
    InstallFormHelpKey(&form_);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(edit, &release);
    EXPECT_TRUE(FileExists(tmp_.File("Help/FormInserimentoCliente.htm")));
}

TEST_F(FormHelp, QuickHintsComeFromHelperIniInBlue) {
    std::filesystem::create_directories(tmp_.File("Helper"));
    std::ofstream(tmp_.File("Helper/Helper.ini"), std::ios::binary)
        << "[FormInserimentoCliente]\r\nEditS_Denominazione=Nome o ragione sociale\r\n";
    auto* edit = new TEdit(&form_);
    edit->setObjectName("EditS_Denominazione");
    auto* other = new TEdit(&form_);
    other->setObjectName("EditS_Altro");
    TLabel label;
    EXPECT_EQ(FastHintText(&form_, other, &label), "");
    EXPECT_EQ(label.text(), QString());
    EXPECT_EQ(FastHintText(&form_, edit, &label), "Nome o ragione sociale");
    EXPECT_EQ(S(label.text()), "Nome o ragione sociale");
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::blue));
    QDialog unknown;
    unknown.setObjectName("FormSenzaSezione");
    EXPECT_EQ(FastHintText(&unknown, edit, &label), "");
}

TEST(EnterExit, OnlyTheNamedKindsOfControlGetTheHandlers) {
    QDialog form;
    auto* edit = new TEdit(&form);
    auto* memo = new TMemo(&form);
    auto* check = new TCheckBox(&form);
    auto* grid = new TDBGrid(&form);
    std::vector<QWidget*> entered;
    AttachEnterExitHandlers(&form, nullptr, [&](QWidget* w) { entered.push_back(w); });
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(memo),
                       static_cast<QWidget*>(check), static_cast<QWidget*>(grid)}) {
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(w, &in);
    }
    EXPECT_EQ(entered, (std::vector<QWidget*>{edit, check, grid}));
}

TEST(Versions, NumbersOfThePartsForms) {
    struct Case {
        const char* version;
        int expected;
    } cases[] = {
        {"3.8.8", 3008008}, {"3.8.0b", 3008001}, {"3.8.8.1", -1},    {"3.10", 3010},
        {"", -1},           {"3.8.A", -1},       {"3-8-8", 3008008}, {"1.2.3.", 1002003},
    };
    for (const Case& c : cases) EXPECT_EQ(VersionToNumber(c.version, 3), c.expected) << c.version;
}

TEST(Versions, ComparedGroupByGroup) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"3.10", "3.8.8", 1},    {"3.8.8", "3.8.8", 0},    {"3.8", "3.8.0", 0},
        {"3.8.0b", "3.8.0", 1},  {"3.8.0a", "3.8.0b", -1}, {"2.9.9", "3.0", -1},
        {"3.8.8.1", "3.8.8", 1},
    };
    for (const Case& c : cases) {
        int r = CompareVersions(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(NameValues, AddReplaceAndRemove) {
    TStringList list{"Titolo=", "Anno=2024"};
    SetNameValue(list, "Titolo", "Fattura");
    EXPECT_EQ(list.ToVector(),
              (std::vector<std::string>{"Titolo=", "Anno=2024", "Titolo=Fattura"}));
    SetNameValue(list, "Anno", "2025");
    SetNameValue(list, "Nuovo", "");
    EXPECT_EQ(list.ToVector(),
              (std::vector<std::string>{"Titolo=", "Anno=2025", "Titolo=Fattura", "Nuovo="}));
    SetNameValue(list, "Anno", "");
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Titolo=", "Titolo=Fattura", "Nuovo="}));
}

TEST(FileNameCleaning, ForbiddenCharactersGoWithOneBox) {
    ScriptedUi ui;
    EXPECT_EQ(CleanFileName("Rossi e figli.pdf"), "Rossi e figli.pdf");
    EXPECT_TRUE(ui.History().empty());
    ui.AnswerMessage(IDOK);
    EXPECT_EQ(CleanFileName("Rossi/Bianchi: <\"sas\">?*\\"), "RossiBianchi sas");
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().caption, "Carattere non valido");
    EXPECT_EQ(ui.Last().text, "I caratteri \\/:*?\"<> non sono ammessi.");
}

TEST(CsvInterface, AMissingFileIsAKeyedError) {
    TempDir tmp;
    std::ofstream(tmp.File("Clienti.hdr")) << "x";
    EXPECT_TRUE(CheckCsvInterfaceFile(tmp.File("Clienti.hdr")));
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(CheckCsvInterfaceFile(tmp.File("Articoli.hdr")));
    EXPECT_EQ(ui.Last().text.substr(0, 36), "Nessuna interfaccia per CSV definita");
}

TEST(FileLists, PackAndUnpackOnlyTheExpectedNames) {
    TempDir tmp;
    std::ofstream(tmp.File("Cliente.cft"), std::ios::binary) << "testata";
    std::ofstream(tmp.File("Articoli.aft"), std::ios::binary) << "righe";
    TStringList files{tmp.File("Cliente.cft"), tmp.File("Articoli.aft")};
    ASSERT_TRUE(ComprimiFiles(tmp.File("doc.zvt"), files, "", true, false));
    EXPECT_FALSE(FileExists(tmp.File("Cliente.cft")));
    // An archive with an extra and a hostile member: only the expected ones come out.
    // The writer refuses such names, so the name is put into the bytes afterwards.
    TZip zip;
    zip.AddBytes("Cliente.cft", "testata");
    zip.AddBytes("___fuori.txt", "x");
    zip.AddBytes("extra.txt", "y");
    std::string bytes = zip.SaveToBytes();
    for (std::size_t at; (at = bytes.find("___fuori.txt")) != std::string::npos;)
        bytes.replace(at, 3, "../");
    std::ofstream(tmp.File("ostile.zvt"), std::ios::binary) << bytes;
    TStringList wanted{tmp.File("out/Cliente.cft")};
    EXPECT_TRUE(EstraiFiles(tmp.File("ostile.zvt"), wanted, tmp.File("out"), false));
    EXPECT_EQ(ReadFileBytes(tmp.File("out/Cliente.cft")), "testata");
    EXPECT_FALSE(FileExists(tmp.File("fuori.txt")));
    EXPECT_FALSE(FileExists(tmp.File("out/extra.txt")));
    EXPECT_TRUE(EstraiFiles(tmp.File("doc.zvt"), files, tmp.Path(), false));
    EXPECT_EQ(ReadFileBytes(tmp.File("Articoli.aft")), "righe");
}

TEST(FileLists, AMissingArchiveIsReportedAndFalse) {
    TempDir tmp;
    ScriptedUi ui;
    EXPECT_FALSE(EstraiFiles(tmp.File("none.zvt"), TStringList{}, tmp.Path(), false));
    EXPECT_TRUE(ui.History().empty());
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(EstraiFiles(tmp.File("none.zvt"), TStringList{}, tmp.Path(), true));
    EXPECT_EQ(ui.Last().text, "Errore estrazione: impossibile estrarre il file.");
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(
        ComprimiFiles(tmp.File("a.zip"), TStringList{tmp.File("missing")}, "", false, true));
    EXPECT_EQ(ui.Last().text, "Errore compressione: impossibile comprimere il file.");
}

}  // namespace
