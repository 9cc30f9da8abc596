/*
 * Exercises the binding to the backup library on a small data folder: archives are made, read back
 * with the program's own unzip code, restored and compared with the files on disk. The fixture
 * writes two files that belong in a backup and two that the masks must keep out, and a binding
 * takes its paths from there. Paths are added before compressing, and the date of the last backup
 * in the configuration changes when a recorded backup succeeds. A second group checks, with no
 * archive at all, when an automatic backup is due.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cmath>

#include "Support/Settings.h"
#include "mail/Salvoria.h"
#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

class SalvoriaTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
        Crea();
        // Valid after Crea, which sets up the configuration; the redirected XDG_CONFIG_HOME has to
        // be in place before that.
        cfg = GetConfigurazione();
        sorgente = dir_.File("dati/");
        WriteFileAtomically(sorgente + "Config/Brumelta/ZelvanoVantix3.ini", "[Backup]\r\n");
        WriteFileAtomically(sorgente + "Shared/Data/Ditta.DAT", "ditte");
        WriteFileAtomically(sorgente + "vecchio.bkp", "old");
        WriteFileAtomically(sorgente + "BkgBackups/Bkg_2024_3_7.bkp", "bkg");
    }
    // The library's folder is a parameter so that a test can point at an empty one. The masks
    // cover both kinds of old backup: by extension wherever they lie, and by the folder that holds
    // them.
    std::unique_ptr<TSalvoria> Binding(const std::string& libreria = ZV_LIBS_DIR) {
        TStringList esclusioni;
        esclusioni.Add("*.bkp");
        esclusioni.Add("BkgBackups\\*");
        return std::make_unique<TSalvoria>("ZelvanoVantix", libreria, dir_.File("docs/"), sorgente,
                                           "ZelvanoVantix", "bkp", esclusioni);
    }
    // Gives the names in an archive, sorted, because the order in which the library stores its
    // members is of no interest to the tests.
    static std::vector<std::string> Membri(const std::string& archivio) {
        TUnZip unzip;
        unzip.AcceptDeflate = true;
        unzip.Open(archivio);
        std::vector<std::string> nomi;
        for (const TZipEntry& e : unzip.Entries()) nomi.push_back(e.Name);
        std::sort(nomi.begin(), nomi.end());
        return nomi;
    }
    TConfigurazione* cfg = nullptr;
    std::string sorgente;
};

// The comma follows the last mask too: it ends a mask rather than separating two of them.
TEST_F(SalvoriaTest, MasksAreQuotedAndEachFollowedByAComma) {
    TStringList m;
    m.Add("*.bkp");
    m.Add("BkgBackups\\*");
    EXPECT_EQ(TSalvoria::TestoEsclusioni(m), "\"*.bkp\",\"BkgBackups\\*\",");
}

TEST_F(SalvoriaTest, BackupTakesTheDataWithoutBackupsAndRecordsTheDay) {
    auto s = Binding();
    ASSERT_TRUE(s->Caricata());
    s->AddPath(".\\");
    const std::string archivio = dir_.File("docs/Backup.bkp");
    // The target folder does not exist yet in the fixture and is made before the library writes
    // there.
    ForceDirectories(dir_.File("docs"));
    ASSERT_TRUE(s->ComprimiBackupERegistra(cfg, archivio, 1));
    EXPECT_EQ(Membri(archivio), (std::vector<std::string>{"Config/Brumelta/ZelvanoVantix3.ini",
                                                          "Shared/Data/Ditta.DAT"}));
    // In a TDateTime the whole part is the day and the fraction the time, so the stored value is a
    // bare day with no hour.
    EXPECT_EQ(LeggiUltimoBackup(*cfg), std::floor(Date()));
    // The library remembers where the last backup went; the dialogs open there.
    EXPECT_EQ(ExcludeTrailingPathDelimiter(s->GetBackupPath()),
              ExcludeTrailingPathDelimiter(dir_.File("docs/")));
}

TEST_F(SalvoriaTest, BackupWithoutRecordingLeavesTheDateAlone) {
    auto s = Binding();
    s->AddPath(".\\");
    ASSERT_TRUE(s->ComprimiBackup(dir_.File("Report.bkp"), 1));
    // Zero is what the configuration gives when no backup has been recorded.
    EXPECT_EQ(LeggiUltimoBackup(*cfg), 0);
}

TEST_F(SalvoriaTest, FailedBackupIsReportedKeepsTheDateAndLeavesNoFile) {
    // A known earlier date, so that a failure which overwrote or cleared it would show.
    ScriviUltimoBackup(*cfg, EncodeDate(2024, 5, 1));
    WriteFileAtomically(dir_.File("file"), "x");
    auto s = Binding();
    s->AddPath(".\\");
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    // The archive's folder is a file: nothing can be written there.
    EXPECT_FALSE(s->ComprimiBackupERegistra(cfg, dir_.File("file/Backup.bkp"), 1));
    EXPECT_NE(ui.Last().text.find("Il backup non è stato creato"), std::string::npos)
        << ui.Last().text;
    EXPECT_EQ(LeggiUltimoBackup(*cfg), EncodeDate(2024, 5, 1));
    // The mask ends in a star to catch a partial file with something added after ".bkp". The
    // fixture's vecchio.bkp lies one level down, in dati, and does not count.
    EXPECT_EQ(ListFolder(dir_.Path(), "*.bkp*").size(), 0u);
}

TEST_F(SalvoriaTest, MissingLibraryIsReportedAndGivesNoFolder) {
    ForceDirectories(dir_.File("vuota"));
    auto s = Binding(dir_.File("vuota/"));
    EXPECT_FALSE(s->Caricata());
    // The empty path comes back without a message; the box answered below belongs to the backup
    // attempt.
    EXPECT_EQ(s->GetBackupPath(), "");
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(s->ComprimiBackupERegistra(cfg, dir_.File("Backup.bkp"), 1));
    EXPECT_NE(ui.Last().text.find("libreria di backup"), std::string::npos) << ui.Last().text;
    EXPECT_EQ(LeggiUltimoBackup(*cfg), 0);
}

TEST_F(SalvoriaTest, RestoreWritesOnlyInsideTheDataFolder) {
    auto s = Binding();
    s->AddPath(".\\");
    const std::string archivio = dir_.File("Backup.bkp");
    ASSERT_TRUE(s->ComprimiBackup(archivio, 1));
    // Changed after the backup, so finding "ditte" again proves that the restore replaced the
    // file.
    WriteFileAtomically(sorgente + "Shared/Data/Ditta.DAT", "cambiato");
    ASSERT_TRUE(s->EstraiBackup(archivio, 1));
    EXPECT_EQ(ReadFileBytes(sorgente + "Shared/Data/Ditta.DAT"), "ditte");

    TZip zip;
    zip.AddBytes("xx/fuori.txt", "escaped");
    std::string bytes = zip.SaveToBytes();
    // The name is stored twice in a zip, in the member's header and in the central directory, so
    // the loop runs until neither is left. "xx" and ".." have the same length, which keeps the
    // offsets and sizes in the archive valid. The member becomes "../fuori.txt", which from dati
    // would land in the test's folder, where the last check looks for it.
    for (std::size_t at; (at = bytes.find("xx/fuori.txt")) != std::string::npos;)
        bytes.replace(at, 2, "..");
    WriteFileAtomically(dir_.File("evil.bkp"), bytes);
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    EXPECT_FALSE(s->EstraiBackup(dir_.File("evil.bkp"), 1));
    EXPECT_FALSE(FileExists(dir_.File("fuori.txt")));
}

TEST_F(SalvoriaTest, TheLibrarysWindowSaysWhetherABackupWasRestored) {
#ifndef ZV_UI_CONDIVISA
    GTEST_SKIP() << "The loaded backup library has its own UI service in a static build.";
#endif
    auto s = Binding();
    s->AddPath(".\\");
    ForceDirectories(dir_.File("docs"));
    ASSERT_TRUE(s->ComprimiBackup(dir_.File("docs/Backup.bkp"), 1));
    WriteFileAtomically(sorgente + "Shared/Data/Ditta.DAT", "cambiato");
    ScriptedUi ui;
    // Builds the answer that presses a given button. The widgets are found by object name, since
    // the window belongs to the library and its class is not known here; the list must show the
    // one backup made above.
    auto clic = [](const char* pulsante) {
        return [pulsante](QDialog& d) {
            EXPECT_EQ(d.findChild<QTreeWidget*>("ListaBackup")->topLevelItemCount(), 1);
            QTest::mouseClick(d.findChild<QPushButton*>(pulsante), Qt::LeftButton);
            return d.result();
        };
    };
    ui.AnswerModal(clic("BtnChiudi"));
    EXPECT_FALSE(s->ShowModal());
    EXPECT_EQ(ui.Last().caption, "FormGestioneBackup");
    EXPECT_EQ(ReadFileBytes(sorgente + "Shared/Data/Ditta.DAT"), "cambiato");

    // Restoring asks for a confirmation, so two answers are queued: the click in the window, then
    // the yes.
    ui.AnswerModal(clic("BtnRipristina")).AnswerMessage(IDYES);
    EXPECT_TRUE(s->ShowModal());
    EXPECT_EQ(ReadFileBytes(sorgente + "Shared/Data/Ditta.DAT"), "ditte");
}

struct DueCase {
    const char* name;
    int periodo;   // "BackupAutomatico"; -1 leaves it unwritten
    int giorniFa;  // days since "UltimoBackup"; -1 when never made
    bool scaduto;
};

class VerificaBackupTest : public SalvoriaTest, public testing::WithParamInterface<DueCase> {};

// A backup is due when more whole days have passed than the period. Now is 18:00 and the last
// backup counts from midnight, so seven days ago is 7.75 days in all and still not due with a
// period of 7; eight days ago is. The -1 cases leave their key unwritten, which tests the
// defaults: no period means off, no date means due.
TEST_P(VerificaBackupTest, DueRule) {
    const DueCase& c = GetParam();
    const TDateTime oggi = EncodeDate(2024, 3, 7) + 0.75;
    if (c.periodo >= 0) cfg->WriteInteger("Backup", "BackupAutomatico", c.periodo);
    if (c.giorniFa >= 0) ScriviUltimoBackup(*cfg, std::floor(oggi) - c.giorniFa);
    EXPECT_EQ(VerificaBackupScaduto(*cfg, oggi), c.scaduto);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, VerificaBackupTest,
    testing::Values(DueCase{"OffByDefault", -1, -1, false}, DueCase{"ZeroIsOff", 0, 100, false},
                    DueCase{"OneDayYesterday", 1, 1, false},
                    DueCase{"OneDayTwoDaysAgo", 1, 2, true}, DueCase{"SevenDaysSeven", 7, 7, false},
                    DueCase{"SevenDaysEight", 7, 8, true}, DueCase{"NeverMade", 7, -1, true}),
    [](const testing::TestParamInfo<DueCase>& info) { return info.param.name; });

}  // namespace
