/*
 * Checks that the decimals used for rounding follow the settings: once the link is made,
 * LoadSettings hands the current values over. The fixture builds a temporary installation with its
 * own folders and files before loading the configuration. Folders, configuration and decimals are
 * global, so teardown resets them.
 */
#include "documents/ImpostazioniDocumenti.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Support/Cartelle.h"
#include "Support/Settings.h"
#include "documents/Arrotonda.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/TempDir.h"

namespace {

// A program folder with the installed settings template and a user folder inside a fresh
// folder.
class ImpostazioniDocumentiTest : public testing::Test {
protected:
    void SetUp() override {
        FormatSettings = TFormatSettings::Italian();
        setenv("XDG_DATA_HOME", dir_.File("xdg").c_str(), 1);
        SetAppDir(dir_.File("app/"));
        SetCommonAppDataDir(dir_.File("common/"));
        WriteFileAtomically(dir_.File("app/Config/Settings.tpl"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Config/Settings.tpl"));
        WriteFileAtomically(dir_.File("app/Config/Brumelta/ZelvanoVantix3.ini"),
                            "[Avvio]\r\nUserDir=" + dir_.File("utente/") + "\r\n");
        // The folders and both files must be in place by now, since the settings are read from
        // them.
        InitSettings();
    }
    void TearDown() override {
        FreeConfigurazioni();
        SetAppDir("");
        SetCommonAppDataDir("");
        ImpostaDecimali(2, 2, 2);
    }

    TempDir dir_;
};

TEST_F(ImpostazioniDocumentiTest, DecimalsFollowEveryLoadOfTheSettings) {
    CollegaImpostazioniDocumenti();
    EXPECT_EQ(Decimali().Totali, 2);
    EXPECT_EQ(Decimali().TotaliRiga, 2);
    // The writes change the configuration; the LoadSettings after them passes the values on to the
    // rounding.
    TConfigurazione* c = GetConfigurazione();
    c->WriteInteger("Fatture", "DecimaliTotali", 0);
    c->WriteInteger("Fatture", "DecimaliPrezzi", 3);
    c->WriteInteger("Fatture", "DecimaliArticoli", 1);
    LoadSettings();
    EXPECT_EQ(ArrotondaTotale(12.5), 13);
    // With no decimals 1234.5 rounds up to 1235, and the Italian format puts a dot between
    // thousands.
    EXPECT_EQ(FormattaTotale(1234.5), "1.235");
    EXPECT_EQ(Decimali().TotaliRiga, 0);  // follows the totals
    EXPECT_EQ(Decimali().Sconti, 3);      // follows the prices
    EXPECT_EQ(ArrotondaPrezzo(1.0005), 1.001);
    EXPECT_EQ(ArrotondaQuantita(2.25), 2.3);
    // Once it has its own value, the line total stops following the totals: 1.005 gives 1.01 while
    // the totals still use no decimals.
    c->WriteInteger("Fatture", "DecimaliTotaliRiga", 2);
    LoadSettings();
    EXPECT_EQ(ArrotondaTotaleRiga(1.005), 1.01);
    CollegaImpostazioniDocumenti();  // a second call adds no second handler
    LoadSettings();
    EXPECT_EQ(Decimali().TotaliRiga, 2);
}

}  // namespace
