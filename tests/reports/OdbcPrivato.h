// The real unixODBC driver manager and SQLite driver over files of the test's own: a private
// odbc.ini beside a copy of the system's driver list, and a private HOME. The driver manager
// reads where its files are once per process, so one folder serves every test of a program,
// each starting without a user data source. A machine without the driver skips (a derived
// SetUp checks IsSkipped() after this one).
#pragma once

#include <utime.h>

#include <cstdlib>
#include <ctime>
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

    // A user data sources' file written by hand. The driver manager keeps what it read of the
    // file until the file's time changes, so each hand-written file gets a time of its own.
    void ScriviOdbcIni(const std::string& testo) {
        static int secondi = 0;
        WriteFileAtomically(odbc_ + "odbc.ini", testo);
        const time_t t = time(nullptr) + ++secondi;
        const struct utimbuf tempo { t, t };
        utime((odbc_ + "odbc.ini").c_str(), &tempo);
    }

    // The folder of the private odbc.ini and odbcinst.ini, with a final "/".
    std::string odbc_;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> salvate_;
};
