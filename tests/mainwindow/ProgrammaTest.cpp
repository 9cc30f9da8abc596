// The program itself, started as a process headless, with the entry's test hook answering its
// boxes and writing them down.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>

#include "datastore/TableDesigns.h"
#include "datastore/engine/BinaryFormat.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/TempDir.h"

namespace {

class ProgrammaTest : public testing::Test {
protected:
    // A process of `programma` on the data folder `dati`, its boxes logged into `log`.
    std::unique_ptr<QProcess> Avvia(const std::string& programma, const std::string& dati,
                                    const std::string& log, const char* risposte, bool chiudi,
                                    const char* modali = "", bool pulsanti = false) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", Q(dir_.File(dati)));
        env.insert("XDG_CONFIG_HOME", Q(dir_.File(dati + "-config")));
        env.insert("XDG_RUNTIME_DIR", Q(dir_.File("run")));
        env.insert("ZV_COMMON_APPDATA", Q(dir_.File("common")));
        env.insert("ZV_TEST_RISPONDITORE", Q(dir_.File(log)));
        env.insert("ZV_TEST_RISPOSTE", risposte);
        env.insert("ZV_TEST_MODALI", modali);
        if (chiudi) env.insert("ZV_TEST_CHIUDI", "1");
        if (pulsanti) env.insert("ZV_TEST_PULSANTI", "1");
        // Qt takes a runtime folder only when no one else may enter it.
        ForceDirectories(dir_.File("run"));
        std::filesystem::permissions(dir_.File("run"), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(Q(programma), {});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    std::string Log(const std::string& nome) {
        return FileExists(dir_.File(nome)) ? ReadFileBytes(dir_.File(nome)) : std::string();
    }
    // Waits until the log holds `testo` or the time is up.
    bool AttendiLog(const std::string& nome, const std::string& testo, int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (Log(nome).find(testo) != std::string::npos) return true;
            QThread::msleep(50);
        }
        return false;
    }
    TempDir dir_;
};

// First start on a fresh machine: no company (No), then the scripted close asks the exit
// question (Yes) and the program ends cleanly.
constexpr const char* kRispostePrimoAvvio = "7,6";

TEST_F(ProgrammaTest, ReachesTheMainWindowAndEndsOnAScriptedClose) {
    auto p = Avvia(ZV_PROGRAM, "dati", "log.txt", kRispostePrimoAvvio, true);
    ASSERT_TRUE(p->waitForFinished(90000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    const std::string log = Log("log.txt");
    EXPECT_NE(log.find("Nessuna azienda definita|Per utilizzare il programma"), std::string::npos)
        << log;
    EXPECT_NE(log.find("|Sicuri di voler uscire dal programma?"), std::string::npos) << log;
    // The data folder took the program's data version: the next start asks nothing either.
    auto again = Avvia(ZV_PROGRAM, "dati", "log2.txt", "7,6", true);
    ASSERT_TRUE(again->waitForFinished(90000));
    EXPECT_EQ(again->exitCode(), 0);
    EXPECT_EQ(Log("log2.txt").find("Aggiornamento tabelle"), std::string::npos) << Log("log2.txt");
}

// An empty data folder has nothing to upgrade: no question about it and no copy of it; the
// boxes have Italian buttons from the first one on.
TEST_F(ProgrammaTest, FirstStartOnAnEmptyFolderAsksNoUpgradeAndSpeaksItalian) {
    auto p = Avvia(ZV_PROGRAM, "dati", "log.txt", kRispostePrimoAvvio, true, "", true);
    ASSERT_TRUE(p->waitForFinished(90000));
    EXPECT_EQ(p->exitCode(), 0);
    const std::string log = Log("log.txt");
    EXPECT_EQ(log.find("Aggiornamento tabelle"), std::string::npos) << log;
    EXPECT_EQ(log.find("copia dei dati"), std::string::npos) << log;
    // The first question of a fresh start.
    const std::size_t domanda = log.find("Nessuna azienda definita|");
    ASSERT_NE(domanda, std::string::npos) << log;
    const std::string riga = log.substr(domanda, log.find('\n', domanda) - domanda);
    EXPECT_NE(riga.find("|[&Sì]|[&No]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[&Yes]"), std::string::npos) << log;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.File("dati")))
        EXPECT_NE(e.path().filename(), "UpgradeBackups") << e.path();
}

// The upgrade question of a folder left by an older version is the first box of the start, and
// its buttons are Italian too.
TEST_F(ProgrammaTest, TheUpgradeQuestionOfOlderDataHasItalianButtons) {
    auto primo = Avvia(ZV_PROGRAM, "dati", "primo.txt", "6,7,6", true,
                       "FormDatiDitta:EditS_DenominazioneBreve=ALFA,!BtnAggiungi");
    ASSERT_TRUE(primo->waitForFinished(90000));
    std::string impostazioni;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.File("")))
        if (e.is_regular_file() &&
            ReadFileBytes(e.path().string()).find("[Versioning]") != std::string::npos)
            impostazioni = e.path().string();
    ASSERT_FALSE(impostazioni.empty()) << Log("primo.txt");
    std::string testo = ReadFileBytes(impostazioni);
    const std::size_t chiave = testo.find("Database=");
    ASSERT_NE(chiave, std::string::npos) << testo;
    testo.replace(chiave, testo.find_first_of("\r\n", chiave) - chiave, "Database=3.8.0");
    WriteFileAtomically(impostazioni, testo);

    auto secondo = Avvia(ZV_PROGRAM, "dati", "secondo.txt", "7,1,6", true, "", true);
    ASSERT_TRUE(secondo->waitForFinished(90000));
    const std::string log = Log("secondo.txt");
    EXPECT_EQ(log.rfind("Zelvano Vantix - Aggiornamento tabelle|E' stata installata", 0), 0u)
        << log;
    EXPECT_NE(log.substr(0, log.find('\n')).find("|[&Sì]|[&No]"), std::string::npos) << log;
}

TEST_F(ProgrammaTest, SecondStartIsRefusedWhileACopyUnderAnotherNameRuns) {
    auto primo = Avvia(ZV_PROGRAM, "dati", "primo.txt", kRispostePrimoAvvio, false);
    ASSERT_TRUE(AttendiLog("primo.txt", "Nessuna azienda definita", 90000)) << Log("primo.txt");

    auto secondo = Avvia(ZV_PROGRAM, "dati", "secondo.txt", "", false);
    ASSERT_TRUE(secondo->waitForFinished(60000));
    EXPECT_EQ(secondo->exitCode(), 0);
    EXPECT_EQ(Log("secondo.txt"),
              "Zelvano Vantix - Errore|L'applicativo risulta già in uso (183)\n");

    // The same program under another file name is another instance.
    const std::string copia = ExtractFilePath(ZV_PROGRAM) + "ZelvanoVantix3Copia" +
                              std::to_string(QCoreApplication::applicationPid());
    std::filesystem::create_hard_link(ZV_PROGRAM, copia);
    auto altro = Avvia(copia, "altri", "altro.txt", kRispostePrimoAvvio, true);
    const bool finito = altro->waitForFinished(90000);
    std::filesystem::remove(copia);
    ASSERT_TRUE(finito);
    EXPECT_EQ(altro->exitCode(), 0);
    EXPECT_NE(Log("altro.txt").find("Sicuri di voler uscire"), std::string::npos)
        << Log("altro.txt");

    primo->terminate();
    if (!primo->waitForFinished(20000)) primo->kill();
}

// A fresh start answered Yes to "Nessuna azienda definita": the companies registry adds ALFA,
// the program opens it (its new company has no templates of its own: No), and the scripted
// close ends it. The files on disk hold the company.
TEST_F(ProgrammaTest, FreshStartCreatesACompanyThroughTheRegistryAndOpensIt) {
    auto p = Avvia(ZV_PROGRAM, "dati", "log.txt", "6,7,6", true,
                   "FormDatiDitta:EditS_DenominazioneBreve=ALFA,EditS_Denominazione=Alfa "
                   "S.r.l.,!BtnAggiungi");
    ASSERT_TRUE(p->waitForFinished(90000));
    EXPECT_EQ(p->exitCode(), 0);
    const std::string log = Log("log.txt");
    EXPECT_NE(log.find("modal|FormDatiDitta"), std::string::npos) << log;
    EXPECT_NE(log.find("Formati di stampa|"), std::string::npos) << log;
    EXPECT_EQ(log.find("Non è stato possibile recuperare"), std::string::npos) << log;
    std::string ditte;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.File("dati")))
        if (e.path().filename() == "Ditta.DAT") ditte = e.path().string();
    ASSERT_FALSE(ditte.empty());
    auto t = CreateDesignedTable("TabellaDitta");
    TvekBinaryStreamFormat formato;
    t->LoadFromFileViaFormat(ditte, &formato);
    ASSERT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("DenominazioneBreve")->AsString(), "ALFA");
    EXPECT_EQ(t->FieldByName("Denominazione")->AsString(), "Alfa S.r.l.");
    const std::string dati = ExtractFilePath(ditte);
    EXPECT_TRUE(FileExists(dati + "FeDitta.DAT"));
    // Opening the company made its folder.
    EXPECT_TRUE(DirectoryExists(dati + "ALFA"));
}

}  // namespace
