/*
 * Runs the program's main window against prepared settings, company lists and files, and checks
 * its start-up, menus, closing, branding, layout and backups. The window tests share the fixture's
 * state: data a test needs at start-up is written first, Crea() builds dc, CreaFinestra() builds
 * the window with its command line, and Avvia() carries out the start-up. Dialogs are met by a
 * ScriptedUi, which takes its answers in advance and keeps a History of what was asked, so a test
 * can check both the wording and the absence of questions. A ScriptedUi therefore has to exist,
 * with its answers queued, before the step that asks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <set>

#include "Support/Cartelle.h"
#include "Support/Help.h"
#include "Support/ModalForm.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "mail/Salvoria.h"
#include "mail/ZipThread.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/Applicazione.h"
#include "mainwindow/Personalizzazione.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/report/ReportPreview.h"
#include "platform/zip/Zip.h"
#include "tests/mainwindow/Finestra.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

TEST_F(FinestraTest, CommandLineDocumentsAreImportedInOrderBeforeTheDeferredStartUp) {
    Crea();
    std::vector<std::string> passi;
    int numero = 0;
    ServiziAnteprima().ImportaDocumento = [&](const std::string& testo) {
        passi.push_back("importa " + testo);
        // The second import does not run (a dialog was open, say): nothing is saved for it.
        return ++numero == 1;
    };
    ServiziAnteprima().SalvaDocumentoImportato = [&] { passi.push_back("salva"); };
    // Only the upper-case prefix is recognised, so the second argument leaves no trace in passi.
    // The quotes around the third are dropped before the import sees the text, while the blanks
    // inside its paths survive.
    CreaFinestra({"ZELVANO_OPEN_THIS_FATTURA:/d/A1.aft%$%/d/C1.cft",
                  "zelvano_open_this_fattura:/d/minuscolo.aft%$%/d/minuscolo.cft",
                  "ZELVANO_OPEN_THIS_FATTURA:\"/d/A 2.aft%$%/d/C 2.cft\""});
    finestra->OnAvvioCompletato = [&] { passi.push_back("avvio"); };
    ScriptedUi ui;
    ui.AnswerMessage(IDNO);  // no company: do not create one now
    ASSERT_TRUE(Avvia());
    // The callbacks share one list so that their relative order is checked too: both imports come
    // before "avvio", and "salva" follows only the import that returned true.
    EXPECT_EQ(passi, (std::vector<std::string>{"importa /d/A1.aft%$%/d/C1.cft", "salva",
                                               "importa /d/A 2.aft%$%/d/C 2.cft", "avvio"}));
    EXPECT_NE(ui.Last().caption.find("Nessuna azienda definita"), std::string::npos);
}

TEST_F(FinestraTest, ImportWithoutTheArchiveIsReported) {
    Crea();
    CreaFinestra({"ZELVANO_OPEN_THIS_FATTURA:/d/A.aft%$%/d/C.cft"});
    ScriptedUi ui;
    // Answers are used up in order: IDOK closes the notice about the import, IDNO declines to
    // create a company. The failed import thus does not end the start-up.
    ui.AnswerMessage(IDOK).AnswerMessage(IDNO);
    ASSERT_TRUE(Avvia());
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_NE(ui.History()[0].text.find("importazione dei documenti non è disponibile"),
              std::string::npos);
}

TEST_F(FinestraTest, UpdateTableMessageChangesNothing) {
    Crea();
    CreaFinestra();
    // Nobody sends it; the receiver takes it without a question for any text.
    for (const char* testo : {"Articoli", "\"Clienti\"", "articoli", "Altro"})
        finestra->AppEventsMessage(dc->MsgUpdateTable, testo);
    EXPECT_EQ(dc->TabellaClienti.RecordCount(), 0);
}

TEST_F(FinestraTest, FailingStartUpStepDoesNotStopTheCompanyOpening) {
    // With two companies on file the start-up opens the first, "Alfa", and asks nothing about it.
    ScriviDitte({{"Alfa", {}}, {"Beta", {}}});
    Crea();
    ServiziAnteprima().AvviaVerificaVersione = [](const std::string&, const std::string&,
                                                  std::function<void(int)>) {
        throw Exception("server irraggiungibile");
    };
    CreaFinestra();
    ScriptedUi ui;
    // One answer is enough: the exception text is shown in a single message, and as a company
    // exists there is no question about creating one.
    ui.AnswerMessage(IDOK);
    ASSERT_TRUE(Avvia());
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_NE(ui.History()[0].text.find("server irraggiungibile"), std::string::npos);
    EXPECT_EQ(S(finestra->LblAzienda->text()), "Alfa");
    EXPECT_EQ(dc->TabellaDitta.FieldByName("DenominazioneBreve")->AsString(), "Alfa");
    // The update panel keeps the no-answer look while the check never answered.
    EXPECT_EQ(S(finestra->LblAggiornamenti->text()), "3.8.0");
    EXPECT_EQ(finestra->BtnAggiornamenti->Color(), QColor(255, 128, 0));
}

TEST_F(FinestraTest, BackupOnlyModeKeepsExactlyTheArchiveExportAndOpensNoCompany) {
    ScriviDitte({{"Alfa", {}}});
    Crea();
    // The mode has to be set between Crea() and CreaFinestra(), because the window reacts to it
    // while it is being built: the notice is already in the History before Avvia() is called.
    dc->ModalitaSoloBackup = true;
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    CreaFinestra();
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_NE(ui.History()[0].caption.find("Modalita provvisoria"), std::string::npos);
    EXPECT_EQ(VociAbilitate(),
              (std::set<std::string>{"PopupDocumenti", "PopupBackup", "PopupEsportaArchivio"}));
    EXPECT_FALSE(finestra->BtnNuovo->isEnabled());
    // The menu itself stays enabled, otherwise the three entries still allowed could not be
    // reached.
    EXPECT_TRUE(finestra->MainMenu->isEnabled());
    ASSERT_TRUE(Avvia());
    // The count is still 1 after the start-up, so neither opening a company nor creating one was
    // offered, although "Alfa" is on file.
    EXPECT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(S(finestra->LblAzienda->text()), "Nessuna azienda");
}

TEST_F(FinestraTest, NoCompanyLeavesTheCompanyCommandsUsable) {
    Crea();
    CreaFinestra();
    ScriptedUi ui;
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(Avvia());
    // Taken after the start-up, since the refusal to create a company is what leaves the window in
    // this reduced state. Entries that need no open company stay enabled; PopClienti and BtnNuovo
    // do not.
    const std::set<std::string> abilitate = VociAbilitate();
    for (const char* nome : {"PopupImportaArchivio", "PopupEsportaArchivio", "PopupDocumenti",
                             "PopupBackup", "PopAziende", "PopEsci", "PopTabelle"})
        EXPECT_TRUE(abilitate.count(nome)) << nome;
    EXPECT_FALSE(abilitate.count("PopClienti"));
    EXPECT_TRUE(finestra->BtnDitta->isEnabled());
    EXPECT_FALSE(finestra->BtnNuovo->isEnabled());
}

TEST_F(FinestraTest, F1OnTheWindowAsksForItsHelpPage) {
    Crea();
    CreaFinestra();
    ScriptedUi ui;
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(Avvia());
    // No viewer and no page in the test's program folder: the placeholder page is written.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    // The key release goes to a button, not to the window, yet the page written is the window's
    // own: F1 works wherever the focus is on a child like this one.
    QApplication::sendEvent(finestra->BtnDitta, &release);
    EXPECT_TRUE(FileExists(HelpDir() + "FormAnteprimaFattura.htm"));
}

TEST_F(FinestraTest, GuidaDiZelvanoOpensTheWindowsHelpAndTheBrandedPanelTheCompanies) {
    ASSERT_TRUE(AvviaSuDitta("Società Caffè"));
    ScriptedUi ui;
    std::vector<std::string> voci;
    for (QAction* a : finestra->PopHelp->SubItems()->actions()) voci.push_back(S(a->text()));
    ASSERT_FALSE(voci.empty());
    EXPECT_EQ(voci.front(), "Guida di Zelvano");
    // Removing any page left from before makes the next check meaningful: the file can then only
    // come from the menu entry.
    DeleteFile(HelpDir() + "FormAnteprimaFattura.htm");
    finestra->GuidadiZelvanoBrevo1->trigger();
    EXPECT_TRUE(FileExists(HelpDir() + "FormAnteprimaFattura.htm"));

    // A click on the branded panel beside its label pops the companies menu up.
    finestra->PnlCustomContainer->show();
    // Lets the newly shown panel be laid out before the click, so that the point (1, 1) falls on
    // the panel's corner.
    QCoreApplication::processEvents();
    QTest::mouseClick(finestra->PnlCustom, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(finestra->PopMenuAziende->isVisible());
    finestra->PopMenuAziende->hide();
    EXPECT_TRUE(ui.History().empty());
    LiberaDicitureDefault();
}

// A null registrata and an empty one are different cases: null leaves the key out of the settings
// altogether, "" stores the key with an empty value.
struct VersioneCase {
    const char* name;
    const char* registrata;  // nullptr: never written
};

class VersioneRegistrataTest : public FinestraTest,
                               public testing::WithParamInterface<VersioneCase> {};

TEST_P(VersioneRegistrataTest, BecomesTheRunningVersion) {
    Crea();
    if (GetParam().registrata)
        GetConfigurazione()->WriteString("Generale", "Versione", GetParam().registrata);
    CreaFinestra();
    // Called directly, without Avvia(), so the result depends on this step alone. Whatever was
    // stored, for example "3.7.9", the running version "3.8.0" replaces it.
    finestra->AggiornaVersioneRegistrata();
    EXPECT_EQ(GetConfigurazione()->ReadString("Generale", "Versione", ""), "3.8.0");
}

INSTANTIATE_TEST_SUITE_P(Casi, VersioneRegistrataTest,
                         testing::Values(VersioneCase{"Missing", nullptr},
                                         VersioneCase{"Empty", ""}, VersioneCase{"Older", "3.7.9"},
                                         VersioneCase{"Same", "3.8.0"}),
                         [](const testing::TestParamInfo<VersioneCase>& i) {
                             // The name becomes the suffix of the test's name, so it must be
                             // unique within the suite and made of letters and digits only.
                             return i.param.name;
                         });

// One combination of reminder settings and the question expected from it. The value 0 in ultimo
// stands for no recorded backup, and a null testo means that the window must stay silent.
struct PromemoriaCase {
    const char* name;
    int periodo;
    TDateTime ultimo;   // 0: never
    const char* testo;  // nullptr: no question
};

class PromemoriaBackupTest : public FinestraTest,
                             public testing::WithParamInterface<PromemoriaCase> {};

TEST_P(PromemoriaBackupTest, AsksAsTheSettingsSay) {
    const PromemoriaCase& c = GetParam();
    Crea();
    GetConfigurazione()->WriteInteger("Backup", "BackupAutomatico", c.periodo);
    // For 0 nothing is written, so that the "Never" case reads a missing record instead of a
    // stored zero.
    if (c.ultimo != 0) ScriviUltimoBackup(*GetConfigurazione(), c.ultimo);
    CreaFinestra();
    ScriptedUi ui;
    // An answer is queued only where a question is expected; the silent cases then check that the
    // History is empty and stop.
    if (c.testo) ui.AnswerMessage(IDNO);
    finestra->PromemoriaBackup();
    if (!c.testo) {
        EXPECT_TRUE(ui.History().empty());
        return;
    }
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().text, c.testo);
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Backup periodico");
    EXPECT_EQ(LeggiUltimoBackup(*GetConfigurazione()), c.ultimo) << "No makes no backup";
}

// A period of 0 turns the reminder off even with no backup on record. "Scheduled" and "NotYetDue"
// share the same date and differ only in the period: with 7 that date is overdue, with 100000 it
// still counts as recent. The date appears in the question as day/month/year.
INSTANTIATE_TEST_SUITE_P(
    Casi, PromemoriaBackupTest,
    testing::Values(PromemoriaCase{"Off", 0, 0, nullptr},
                    PromemoriaCase{
                        "Never", 7, 0,
                        "Non è ancora stato creato alcun backup. Creare un nuovo backup?"},
                    PromemoriaCase{"Scheduled", 7, EncodeDate(2024, 3, 1),
                                   "L'ultimo backup risale al 01/03/2024. Creare un nuovo backup?"},
                    PromemoriaCase{"NotYetDue", 100000, EncodeDate(2024, 3, 1), nullptr}),
    [](const testing::TestParamInfo<PromemoriaCase>& i) { return i.param.name; });

TEST_F(FinestraTest, BackupOnRequestWritesTheChosenFileAndRecordsTheDay) {
    Crea();
    // The shared data folder, which lies outside the user data folder here, is archived as
    // "Shared"; the user folder's own "Shared" then is not.
    WriteFileAtomically(SharedDir() + "Data/Ditta.DAT", "ditte");
    WriteFileAtomically(UserDataDir() + "Shared/Data/Vecchio.DAT", "vecchio");
    CreaFinestra();
    // The backup needs its library, so the folder it is loaded from is redirected for the rest of
    // this test.
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    ScriptedUi ui;
    // An empty optional plays the part of a file dialog that was cancelled.
    ui.AnswerFile(std::nullopt);
    finestra->CreaBackup();
    EXPECT_EQ(LeggiUltimoBackup(*GetConfigurazione()), 0) << "a cancelled dialog does nothing";

    const std::string archivio = dir_.File("Backup del giorno.bkp");
    ui.AnswerFile(archivio);
    finestra->CreaBackup();
    ASSERT_TRUE(FileExists(archivio));
    // The whole part of a TDateTime is the day and the fraction the time, so floor leaves the bare
    // day: 45352.75 would become 45352.
    EXPECT_EQ(LeggiUltimoBackup(*GetConfigurazione()), std::floor(Date()));
    TUnZip unzip;
    unzip.AcceptDeflate = true;
    unzip.Open(archivio);
    EXPECT_EQ(unzip.ExtractBytes("Shared/Data/Ditta.DAT"), "ditte");
    // A negative index means that the archive has no such entry. Both folders would map to
    // "Shared/", and only one of them may supply it.
    EXPECT_LT(unzip.IndexOf("Shared/Data/Vecchio.DAT"), 0);
}

TEST_F(FinestraTest, TheTipsMenuShowsATipOfTheProgramFolderThroughTheTipsLibrary) {
    Crea();
    // With a single tip in the file the choice of the day can have only one outcome. The line
    // ending is not part of the text expected in the label.
    WriteFileAtomically(dir_.File("app/Hints/Suggerimenti.txt"), "Un consiglio: già utile\r\n");
    CreaFinestra();
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    ScriptedUi ui;
    std::string mostrato;
    // The callback runs while the dialog is open, which is when its label can be read; the value
    // returned becomes the dialog's result. If the label is not found, mostrato stays empty and
    // the last check fails without a crash.
    ui.AnswerModal([&](QDialog& d) {
        if (auto* testo = d.findChild<QLabel*>("LblSuggerimento")) mostrato = S(testo->text());
        return static_cast<int>(QDialog::Accepted);
    });
    finestra->PopHintOfTheDay->trigger();
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().caption, "FormSuggerimentoGiorno");
    EXPECT_EQ(mostrato, "Un consiglio: già utile");
}

TEST_F(FinestraTest, BackupWithoutTheLibraryIsReportedBeforeAnyDialog) {
    Crea();
    CreaFinestra();
    ForceDirectories(dir_.File("libs-vuota"));
    // Pointing the library folder at an empty one makes the load fail, whatever is installed on
    // the machine.
    ScopedLibsFolder libs(dir_.File("libs-vuota/"));
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    finestra->CreaBackup();
    ASSERT_EQ(ui.History().size(), 1u);
    // The only entry is a message, not a file choice: the library is looked for before the user is
    // asked where to save.
    EXPECT_EQ(ui.Last().what, "message");
    EXPECT_NE(ui.Last().text.find("libreria di backup"), std::string::npos);
}

TEST_F(FinestraTest, CloseAsksAndNoKeepsTheProgramRunning) {
    Crea();
    CreaFinestra();
    ScriptedUi ui;
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(Avvia());
    // The first IDNO was spent on the company question at start-up; this one answers the question
    // about leaving.
    ui.AnswerMessage(IDNO);
    // close() returns false when the window refuses the close event, and the window then has to
    // remain visible.
    EXPECT_FALSE(finestra->close());
    EXPECT_TRUE(finestra->isVisible());
    EXPECT_EQ(ui.Last().text, "Sicuri di voler uscire dal programma?");
    ui.AnswerMessage(IDYES);
    EXPECT_TRUE(finestra->close());
    EXPECT_FALSE(finestra->isVisible());
}

TEST_F(FinestraTest, CloseWithADialogOpenAsksNothingAndIsRefused) {
    Crea();
    CreaFinestra();
    ScriptedUi ui;
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(Avvia());
    TModalForm dialogo;
    // show() does not block as exec() would, so the test can go on and try to close the window
    // while the dialog is open.
    dialogo.show();
    EXPECT_FALSE(finestra->close());
    // The one entry is the start-up question; the refused close added none.
    EXPECT_EQ(ui.History().size(), 1u);
    dialogo.hide();
    // After a restore of a backup the program ends without any question.
    finestra->UscitaForzata = true;
    // The dialog is opened again on purpose: UscitaForzata has to win over the very condition that
    // blocked the close above.
    dialogo.show();
    EXPECT_TRUE(finestra->close());
    EXPECT_EQ(ui.History().size(), 1u);
}

TEST_F(FinestraTest, MinimisedPlacementOpensMaximised) {
    Crea();
    CreaFinestra();
    finestra->setWindowState(Qt::WindowMinimized);
    finestra->FormPlacementRestorePlacement();
    // Window states are flags that can be combined, so it is not enough that the maximised one is
    // set; the minimised one must also be gone.
    EXPECT_TRUE(finestra->windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(finestra->windowState() & Qt::WindowMinimized);
}

TEST_F(FinestraTest, TrayIconFollowsTheBalloonSetting) {
    Crea();
    GetConfigurazione()->WriteBool("Interfaccia", "AvvisoAllarmiBalloon", false);
    // The changed value has to be loaded before the window is built, as the tray icon is already
    // expected to be hidden right after construction.
    LoadSettings();
    CreaFinestra();
    EXPECT_FALSE(finestra->TrayIcon->isVisible());
    GetConfigurazione()->WriteBool("Interfaccia", "AvvisoAllarmiBalloon", true);
    LoadSettings();
    // For a window that already exists the order is write, reload, then this call, which applies
    // the new setting to the icon.
    finestra->ImpostaVisibilitaTray();
    EXPECT_TRUE(finestra->TrayIcon->isVisible());
    const QList<QAction*> voci = finestra->PopupTray->actions();
    ASSERT_EQ(voci.size(), 3);
    EXPECT_EQ(S(voci[0]->text()), "Visualizza Zelvano");
    EXPECT_TRUE(voci[1]->isSeparator());
    EXPECT_EQ(S(voci[2]->text()), "Esci");
}

// Adds the means to write a branding file and to read back the web menu. Scrivi has to come before
// CreaFinestra(), because the tests find the branding applied as soon as the window is built.
class BrandingTest : public FinestraTest {
protected:
    // primaRiga is the identifier that the CustomId entry in voci is compared with: equal values
    // show the custom label, different ones leave the design caption.
    void Scrivi(const std::string& primaRiga, std::initializer_list<const char*> voci) {
        TStringList lista;
        for (const char* v : voci) lista.Add(v);
        ScriviPersonalizzazione(AppDir() + "Config/Custom.dat", primaRiga, lista);
    }
    std::vector<std::string> VociWeb() {
        std::vector<std::string> c;
        for (QAction* a : finestra->PopWeb->SubItems()->actions()) c.push_back(S(a->text()));
        return c;
    }
};

TEST_F(BrandingTest, WithoutTheFileThePanelIsHidden) {
    Crea();
    CreaFinestra();
    // Without a branding file no branding object exists at all, so code that uses
    // Personalizzazione must allow for null.
    EXPECT_EQ(finestra->Personalizzazione, nullptr);
    EXPECT_TRUE(finestra->PnlCustomContainer->isHidden());
    EXPECT_EQ(VociWeb(), (std::vector<std::string>{"Zelvano sul web", "Consulta il forum"}));
}

TEST_F(BrandingTest, MatchingIdentifierShowsTheLabelAndWebLinksFeedTheMenu) {
    // A web link entry is split at the semicolon into menu text and address. The first gives "Sito
    // Rossi", placed ahead of the two fixed entries; the second has no semicolon and is left out,
    // which makes three entries in all.
    Scrivi("Studio Rossi",
           {"CustomId=Studio Rossi", "CustomHint=Assistenza Rossi", "CustomColor=255",
            "WEBLINK1=Sito Rossi;https://rossi.example", "weblink2=Senza separatore"});
    Crea();
    CreaFinestra();
    EXPECT_EQ(S(finestra->LblCustom->text()), "Studio Rossi");
    EXPECT_EQ(S(finestra->LblCustom->toolTip()), "Assistenza Rossi");
    // The number holds red in its lowest byte: 255 is 0x0000FF and gives pure red, where the usual
    // RGB order would give blue.
    EXPECT_EQ(finestra->PnlCustom->Color(), QColor(255, 0, 0));
    EXPECT_EQ(VociWeb(),
              (std::vector<std::string>{"Sito Rossi", "Zelvano sul web", "Consulta il forum"}));
}

TEST_F(BrandingTest, DifferentIdentifierKeepsTheDesignCaption) {
    Scrivi("Altro", {"CustomId=Studio Rossi", "WEBLINK1=Sito Rossi;https://rossi.example"});
    Crea();
    CreaFinestra();
    EXPECT_EQ(S(finestra->LblCustom->text()), "Custom");
    // The identifier governs the label but not the links: one branded entry plus the two fixed
    // ones is still 3.
    EXPECT_EQ(VociWeb().size(), 3u);
}

TEST_F(BrandingTest, BrandedLinkOpensOnlyWebAndMailAddresses) {
    std::vector<std::string> aperti;
    // Replaces the step that hands an address to the desktop, so that nothing is really opened and
    // each request is recorded.
    SetDesktopOpener([&](const std::string& t) {
        aperti.push_back(t);
        return true;
    });
    for (const char* url : {"file:///bin/sh", "https://rossi.example", "/usr/bin/xterm",
                            "mailto:info@rossi.example"}) {
        // The temporary string lives until the end of this statement, so the pointer from c_str()
        // stays valid for the whole call to Scrivi.
        Scrivi("X", {"CustomId=X", (std::string("CustomUrl=") + url).c_str()});
        // The window is released before the objects it works on. The set is then rebuilt on every
        // pass, so that the new file is read.
        finestra.reset();
        dc.reset();
        vantix.reset();
        Crea();
        CreaFinestra();
        finestra->LblCustomClick();
    }
    // Four addresses are tried and two arrive, in order: the file URL and the plain path never
    // reach the opener.
    EXPECT_EQ(aperti,
              (std::vector<std::string>{"https://rossi.example", "mailto:info@rossi.example"}));
}

TEST(TraduzioniQtTest, StandardButtonsFollowTheProgramLanguage) {
    if (!CaricaTraduzioniQt("Italiano"))
        GTEST_SKIP() << "Qt's Italian translation is not installed";
    {
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No |
                             QDialogButtonBox::Cancel);
        // Button texts may carry an ampersand that marks the shortcut letter; it is removed so
        // that only the word is compared.
        EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove('&'), Q("Sì"));
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), "Annulla");
    }
    // The translation applies to the whole application, so it is undone here before later tests
    // run. Only a box created afterwards is checked, as a button takes its text when it is made.
    CaricaTraduzioniQt("");
    QDialogButtonBox box(QDialogButtonBox::Yes);
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove('&'), "Yes");
}

// On the smallest screen the window is made for, every control of both tool bars is inside
// the window, none over another, and the notes pane keeps its place beside the preview.
TEST_F(FinestraTest, FitsA1280By720ScreenWithEveryToolBarControlInReach) {
    // The shipped button pictures, so that the picture buttons are drawn as a user sees them.
    CopyFolder(ZV_SOURCE_DIR "/Support/data/pics/", dir_.File("app/pics/"), false);
    ScriviDitte({{"Alfa", {}}});
    Crea();
    CreaFinestra();
    ScriptedUi ui;
    ASSERT_TRUE(Avvia());
    // A layout does not let the window shrink below this hint, so a larger value would rule out
    // the 1280 pixel screen from the start.
    EXPECT_LE(finestra->minimumSizeHint().width(), 1280);
    EXPECT_EQ(RenderProblems(*finestra, QSize(1280, 720), "FormAnteprimaFattura1280"),
              std::vector<std::string>{});
    // The render above also leaves the window at that size. The geometry below means nothing at
    // any other size, hence the assertion that stops the test.
    ASSERT_EQ(finestra->size(), QSize(1280, 720));
    const QRect finestraRect = finestra->rect();
    std::vector<std::pair<std::string, QRect>> controlli;
    // Only direct children are taken: a control nested inside another lies within its parent's
    // rectangle and would be reported as an overlap.
    for (QWidget* barra : {static_cast<QWidget*>(finestra->BarraPulsantiFattura),
                           static_cast<QWidget*>(finestra->BarraPulsantiStampa)})
        for (QWidget* c : barra->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (c->isHidden()) continue;
            // Positions are converted to window coordinates, so that controls of the two bars can
            // be compared with each other.
            const QRect r(c->mapTo(finestra.get(), QPoint(0, 0)), c->size());
            EXPECT_TRUE(finestraRect.contains(r)) << S(c->objectName()) << " a " << r.x() << ","
                                                  << r.y() << " " << r.width() << "x" << r.height();
            EXPECT_GT(r.width(), 0) << S(c->objectName());
            // Each control is compared with those collected before it, so every pair is checked
            // once: the third against the first and second, and so on.
            for (const auto& [nome, altro] : controlli)
                EXPECT_FALSE(r.intersects(altro)) << S(c->objectName()) << " sopra " << nome;
            controlli.emplace_back(S(c->objectName()), r);
        }
    // Guards against a hollow success: with no visible controls found, the loop would have nothing
    // to fail on.
    EXPECT_GT(controlli.size(), 20u);
    const QRect appunti(finestra->PannelloAppunti->mapTo(finestra.get(), QPoint(0, 0)),
                        finestra->PannelloAppunti->size());
    EXPECT_TRUE(finestraRect.contains(appunti));
    EXPECT_GE(appunti.width(), 200);
    EXPECT_GE(finestra->ReportPreview->width(), 600);
}

TEST_F(FinestraTest, RenderedMainWindow) {
    ScriviDitte({{"Alfa", {}}});
    Crea();
    CreaFinestra();
    ScriptedUi ui;
    ASSERT_TRUE(Avvia());
    finestra->resize(1100, 700);
    // Lets the layout settle at the new size before the picture is taken.
    QCoreApplication::processEvents();
    const QImage immagine = finestra->grab().toImage();
    // QImage::save does not create missing folders, so the target folder must exist first.
    ForceDirectories(ZV_RENDER_DIR);
    ASSERT_TRUE(immagine.save(QString(ZV_RENDER_DIR) + "/FormAnteprimaFattura.png"));
    // With no document open the preview shows the blank page at the page width.
    const QPoint centro =
        finestra->ReportPreview->mapTo(finestra.get(), finestra->ReportPreview->rect().center());
    // The point is in window coordinates, which match the picture's pixels as long as the screen
    // scale is 1.
    EXPECT_EQ(immagine.pixelColor(centro), QColor(Qt::white));
    EXPECT_EQ(finestra->ReportPreview->PageCount(), 1);
}

}  // namespace

namespace {

TEST_F(FinestraTest, BackgroundBackupRunsOnceWhenDueAndShowsItsStatus) {
    Crea();
    WriteFileAtomically(UserDataDir() + "Shared/Data/Ditta.DAT", "ditte");
    CreaFinestra();
    EXPECT_TRUE(finestra->TimerBackupAuto->isActive());
    // The interval is in milliseconds, so the first check comes after five seconds. The test calls
    // the handler itself and does not wait for it.
    EXPECT_EQ(finestra->TimerBackupAuto->interval(), 5000);
    // Never made: due at once with the default period.
    finestra->TimerBackupAutoTimer();
    ASSERT_NE(finestra->BackupBackground(), nullptr);
    // Join waits for the worker to end, and the event loop then runs so that anything queued for
    // the window is handled before the status label is read.
    finestra->BackupBackground()->Join();
    QCoreApplication::processEvents();
    EXPECT_EQ(S(finestra->StatusMessage->text()), "Backup automatico concluso con successo");
    // isVisibleTo tells whether the LED would show together with the window; isVisible would also
    // require the window itself to be on screen.
    EXPECT_TRUE(finestra->LedGreen->isVisibleTo(finestra.get()));
    EXPECT_TRUE(FileExists(NomeBackupBackground(UserDataDir() + "BkgBackups/", Date())));
    EXPECT_EQ(GetConfigurazione()->ReadDate("Backup", "UltimoBackupBackground", 0), Date());
}

}  // namespace
