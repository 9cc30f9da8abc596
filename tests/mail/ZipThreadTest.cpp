/*
 * Runs the background backup on its real thread over a small data folder and checks the archive,
 * the status messages and the stored date of the last backup. Esegui does the common work: it
 * starts the thread, joins it and only then runs the event loop, because the status calls wait
 * there for their context object. The last tests feed that stored date and the configured period
 * to the rule that decides whether a backup is due.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include "Support/Settings.h"
#include "mail/Salvoria.h"
#include "mail/ZipThread.h"
#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/zip/Zip.h"
#include "tests/datastore/DataFolder.h"

namespace {

class ZipThreadTest : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        Crea();
        cfg = GetConfigurazione();
        radice = dir_.File("dati/");
        // Two files belong in the archive and two do not: manuale.bkp falls under "*.bkp", and
        // yesterday's archive under both exclusions.
        WriteFileAtomically(radice + "Config/Brumelta/ZelvanoVantix3.ini", "[Backup]\r\n");
        WriteFileAtomically(radice + "Shared/Data/Clienti.DAT", "clienti");
        WriteFileAtomically(radice + "Shared/manuale.bkp", "manual");
        WriteFileAtomically(radice + "BkgBackups/Bkg_2024_3_6.bkp", "yesterday");
    }
    // Runs a backup into `archivio` on its thread and gives the status lines it showed.
    std::vector<std::pair<std::string, unsigned>> Esegui(const std::string& archivio) {
        TStringList inclusioni, esclusioni;
        inclusioni.Add(".\\");
        esclusioni.Add("*.bkp");
        esclusioni.Add("BkgBackups\\*.*");
        std::vector<std::pair<std::string, unsigned>> stati;
        // The status calls are tied to this object. It and stati stand outside the thread's block
        // because the calls are delivered only after the thread object is gone.
        QObject contesto;
        {
            TZipThread thread(ZV_LIBS_DIR, archivio, radice, inclusioni, esclusioni,
                              "Zelvano Vantix_3.8.8");
            thread.Imposta(
                &contesto, [&](const std::string& t, unsigned c) { stati.emplace_back(t, c); },
                cfg);
            thread.Start();
            thread.Join();
            // Holds for a failed backup too, since the failure test also comes through here.
            EXPECT_TRUE(thread.Finito());
        }
        // Without this the status calls would stay queued and stati would be returned empty.
        QCoreApplication::processEvents();
        return stati;
    }
    TConfigurazione* cfg = nullptr;
    std::string radice;
};

TEST_F(ZipThreadTest, ArchiveNameFollowsTheDay) {
    // Month and day are written without leading zeros: 3 and 7, not 03 and 07.
    EXPECT_EQ(NomeBackupBackground("/u/BkgBackups/", EncodeDate(2024, 3, 7)),
              "/u/BkgBackups/Bkg_2024_3_7.bkp");
}

TEST_F(ZipThreadTest, SuccessShowsYellowThenGreenAndRecordsTheDay) {
    const std::string archivio = NomeBackupBackground(radice + "BkgBackups/", Date());
    const auto stati = Esegui(archivio);
    ASSERT_EQ(stati.size(), 2u);
    // The colours keep red in the lowest byte: 0xFFFF is red plus green, so yellow, 0x8000 is
    // green, and 255 in the failure test is red.
    EXPECT_EQ(stati[0], std::make_pair(std::string("Backup automatico in corso"), 0xFFFFu));
    EXPECT_EQ(stati[1],
              std::make_pair(std::string("Backup automatico concluso con successo"), 0x8000u));
    EXPECT_EQ(cfg->ReadDate("Backup", "UltimoBackupBackground", 0), Date());

    TUnZip unzip;
    unzip.AcceptDeflate = true;
    unzip.Open(archivio);
    std::vector<std::string> nomi;
    for (const TZipEntry& e : unzip.Entries()) nomi.push_back(e.Name);
    // Sorted so that the check does not depend on the order in which the folder was read. The
    // names are relative to radice and use forward slashes, although the masks use backslashes.
    std::sort(nomi.begin(), nomi.end());
    EXPECT_EQ(nomi, (std::vector<std::string>{"Config/Brumelta/ZelvanoVantix3.ini",
                                              "Shared/Data/Clienti.DAT"}));
    EXPECT_EQ(unzip.Comment(), "Zelvano Vantix_3.8.8");
}

TEST_F(ZipThreadTest, SecondBackupOfTheDayGoesIntoTheSameArchive) {
    const std::string archivio = NomeBackupBackground(radice + "BkgBackups/", Date());
    Esegui(archivio);
    WriteFileAtomically(radice + "Shared/Data/Articoli.DAT", "articoli");
    Esegui(archivio);
    TUnZip unzip;
    unzip.AcceptDeflate = true;
    unzip.Open(archivio);
    // Two files from the first run plus Articoli.DAT. The files packed twice are replaced, not
    // repeated; otherwise there would be 5 entries.
    EXPECT_EQ(unzip.Count(), 3);
}

TEST_F(ZipThreadTest, FailureShowsRedAndKeepsTheOldDate) {
    cfg->WriteDate("Backup", "UltimoBackupBackground", EncodeDate(2024, 1, 2));
    WriteFileAtomically(dir_.File("file"), "x");
    // "file" is a regular file, so no archive can be created below it.
    const auto stati = Esegui(dir_.File("file/Bkg.bkp"));
    ASSERT_EQ(stati.size(), 2u);
    EXPECT_EQ(stati[1], std::make_pair(std::string("Backup automatico fallito!"), 255u));
    // The date moves only on success, so a failed backup does not put off the next attempt.
    EXPECT_EQ(cfg->ReadDate("Backup", "UltimoBackupBackground", 0), EncodeDate(2024, 1, 2));
}

TEST_F(ZipThreadTest, StatusForAContextThatIsGoneIsDropped) {
    TStringList inclusioni, esclusioni;
    inclusioni.Add(".\\");
    int chiamate = 0;
    {
        auto contesto = std::make_unique<QObject>();
        TZipThread thread(ZV_LIBS_DIR, dir_.File("Bkg.bkp"), radice, inclusioni, esclusioni, "");
        thread.Imposta(
            contesto.get(), [&](const std::string&, unsigned) { ++chiamate; }, cfg);
        thread.Start();
        thread.Join();
        // The context goes after the thread has ended but before the event loop runs, so its
        // queued calls are discarded with it. A direct call from the thread would already have
        // raised the count.
        contesto.reset();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(chiamate, 0);
}

struct BackgroundCase {
    const char* name;
    int periodo;   // "BackupBackground"; -1 leaves the default of 7
    int giorniFa;  // -1: never made
    bool dovuto;
};

class BackgroundDueTest : public ZipThreadTest,
                          public testing::WithParamInterface<BackgroundCase> {};

TEST_P(BackgroundDueTest, DueRule) {
    const BackgroundCase& c = GetParam();
    // A fixed day keeps the cases independent of the clock.
    const TDateTime oggi = EncodeDate(2024, 3, 7);
    // 0 is written as a real setting, while -1 leaves the key out so that the default applies.
    if (c.periodo >= 0) cfg->WriteInteger("Backup", "BackupBackground", c.periodo);
    if (c.giorniFa >= 0) cfg->WriteDate("Backup", "UltimoBackupBackground", oggi - c.giorniFa);
    EXPECT_EQ(VerificaBackupBackground(*cfg, oggi), c.dovuto);
}

// A backup is due only when more days than the period have passed: with 7, seven days ago is not
// enough and eight is. A period of 0 turns it off even after 100 days, and without a stored date
// it is due at once.
INSTANTIATE_TEST_SUITE_P(Casi, BackgroundDueTest,
                         testing::Values(BackgroundCase{"SevenDaysAgo", -1, 7, false},
                                         BackgroundCase{"EightDaysAgo", -1, 8, true},
                                         BackgroundCase{"Off", 0, 100, false},
                                         BackgroundCase{"NeverMade", -1, -1, true}),
                         [](const testing::TestParamInfo<BackgroundCase>& info) {
                             return info.param.name;
                         });

}  // namespace
