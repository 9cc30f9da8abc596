// The summaries over the real unixODBC driver manager and SQLite driver: a private odbc.ini
// (the driver manager reads where its files are once per process, so one folder serves every
// test of a program), a private HOME, and the installed statements copied into the program
// folder. A machine without the driver skips.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Support/Cartelle.h"
#include "reports/OdbcExport.h"
#include "tests/reports/Esportazioni.h"

class RiepiloghiOdbcTest : public EsportazioniTest {
protected:
    void SetUp() override {
        EsportazioniTest::SetUp();
        static TempDir cartella;
        odbc_ = cartella.File("odbc/");
        ForceDirectories(odbc_);
        WriteFileAtomically(odbc_ + "odbc.ini", "");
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
        if (!FileExists(Programma() + "Statements/Riepilogo.Aggregazione.Articoli.Fat.Orz.sql"))
            GTEST_SKIP() << "the installed statements are missing";
        CopyFolder(Programma() + "Statements/", AppSubDir("Statements"), false);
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
    // The built program's folder, with its installed templates, statements and summaries.
    static std::string Programma() { return std::string(ZV_PROGRAM_DIR) + "/"; }
    // Copies an installed file of the program folder into a folder of the shared data folder.
    static void Installa(const std::string& cartella, const std::string& nome) {
        WriteFileAtomically(SharedSubDir(cartella) + nome,
                            ReadFileBytes(Programma() + cartella + "/" + nome));
    }

private:
    std::string odbc_;
    std::vector<std::pair<const char*, std::optional<std::string>>> salvate_;
};
