// The real unixODBC driver manager and SQLite driver over files of the test's own: a private
// odbc.ini beside a copy of the system's driver list, and a private HOME. The driver manager
// reads where its files are once per process, so one folder serves every test of a program,
// each starting without a user data source. A machine without the driver skips (a derived
// SetUp checks IsSkipped() after this one).
#pragma once

#include <odbcinst.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Support/Cartelle.h"
#include "reports/OdbcExport.h"
#include "tests/reports/Esportazioni.h"

class OdbcPrivatoTest : public EsportazioniTest {
protected:
    void SetUp() override {
        EsportazioniTest::SetUp();
        static TempDir cartella;
        odbc_ = cartella.File("odbc/");
        ForceDirectories(odbc_);
        ScriviOdbcIni("");
        ForceDirectories(dir_.File("home/"));
        if (!FileExists("/etc/odbcinst.ini")) GTEST_SKIP() << "unixODBC is not installed";
        WriteFileAtomically(odbc_ + "odbcinst.ini", ReadFileBytes("/etc/odbcinst.ini"));
        for (const char* v : {"ODBCSYSINI", "ODBCINI", "HOME"}) {
            const char* p = std::getenv(v);
            salvate_.emplace_back(v, p ? std::optional<std::string>(p) : std::nullopt);
        }
        setenv("ODBCSYSINI", odbc_.c_str(), 1);
        setenv("ODBCINI", (odbc_ + "odbc.ini").c_str(), 1);
        setenv("HOME", dir_.File("home").c_str(), 1);
        if (!OdbcEsisteDriver(kDriverOdbc)) GTEST_SKIP() << "the SQLite ODBC driver is missing";
        // "AltroDriver", the other program's driver of the tests, is the SQLite library under a
        // name of its own. The driver manager keeps for twenty seconds, out of anyone's reach,
        // the driver it found for a source: a later test's connection to our source then still
        // reaches a SQLite driver, which reads the source's file afresh.
        char libreria[1024] = {};
        SQLGetPrivateProfileString(kDriverOdbc, "Driver", "", libreria, sizeof libreria,
                                   "odbcinst.ini");
        WriteFileAtomically(
            odbc_ + "odbcinst.ini",
            ReadFileBytes("/etc/odbcinst.ini") + "\n[AltroDriver]\nDriver=" + libreria + "\n");
    }
    void TearDown() override {
        ChiudiODBC();
        for (const auto& [v, valore] : salvate_) {
            if (valore)
                setenv(v, valore->c_str(), 1);
            else
                unsetenv(v);
        }
        EsportazioniTest::TearDown();
    }

    // A user data sources' file written by hand. The installer keeps every value it reads for
    // twenty seconds, whatever the file's time, and forgets them all only when it writes a file
    // itself: a write of its own into a scratch file makes the next read see this file, as a
    // new process would.
    void ScriviOdbcIni(const std::string& testo) {
        WriteFileAtomically(odbc_ + "odbc.ini", testo);
        const std::string scratch = odbc_ + "dimentica.ini";
        SQLWritePrivateProfileString("Dimentica", "Letture", "1", scratch.c_str());
    }

    // The folder of the private odbc.ini and odbcinst.ini, with a final "/".
    std::string odbc_;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> salvate_;
};
