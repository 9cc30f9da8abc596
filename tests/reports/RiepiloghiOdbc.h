// The summaries over the real unixODBC driver manager and SQLite driver (see OdbcPrivato.h),
// with the installed statements copied into the program folder. A machine without the driver
// or the statements skips.
#pragma once

#include <string>

#include "Support/Cartelle.h"
#include "tests/reports/OdbcPrivato.h"

class RiepiloghiOdbcTest : public OdbcPrivatoTest {
protected:
    void SetUp() override {
        OdbcPrivatoTest::SetUp();
        if (IsSkipped()) return;
        if (!FileExists(Programma() + "Statements/Riepilogo.Aggregazione.Articoli.Fat.Orz.sql"))
            GTEST_SKIP() << "the installed statements are missing";
        CopyFolder(Programma() + "Statements/", AppSubDir("Statements"), false);
    }
    // The built program's folder, with its installed templates, statements and summaries.
    static std::string Programma() { return std::string(ZV_PROGRAM_DIR) + "/"; }
    // Copies an installed file of the program folder into a folder of the shared data folder.
    static void Installa(const std::string& cartella, const std::string& nome) {
        WriteFileAtomically(SharedSubDir(cartella) + nome,
                            ReadFileBytes(Programma() + cartella + "/" + nome));
    }
};
