// The ODBC components through the real driver manager and SQLite driver, on a data source
// registered in a private odbc.ini: typed parameters come back typed, texts keep their
// Windows-1252 characters, a refused statement carries the driver's diagnostics, and a
// transaction undone leaves nothing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/odbc/Odbc.h"
#include "tests/testkit/TempDir.h"

namespace {

// Registers the data source "Prova" anew for each test. The odbc.ini is shared by the whole
// process, but its Database entry is rewritten to a file in the test's own `dir_`, so each test
// starts from an empty database. A machine without unixODBC or the SQLite driver skips the tests
// instead of failing them.
class OdbcTest : public testing::Test {
protected:
    void SetUp() override {
        if (!FileExists("/etc/odbcinst.ini")) GTEST_SKIP() << "unixODBC is not installed";
        // The driver manager reads where its files are once per process: one folder for all.
        static TempDir cartella;
        // ODBCSYSINI moves the search for the drivers to this folder too, so the system's list is
        // copied there; without it the SQLite driver would not be found. All this comes before the
        // first call to the driver manager.
        WriteFileAtomically(cartella.File("odbcinst.ini"), ReadFileBytes("/etc/odbcinst.ini"));
        setenv("ODBCSYSINI", cartella.Path().c_str(), 1);
        setenv("ODBCINI", cartella.File("odbc.ini").c_str(), 1);
        if (!OdbcEsisteDriver("SQLite3")) GTEST_SKIP() << "the SQLite ODBC driver is missing";
        int codice = 0;
        std::string messaggio;
        ASSERT_TRUE(OdbcScriviVoceUtente("Prova", "Driver", "SQLite3", codice, messaggio));
        ASSERT_TRUE(
            OdbcScriviVoceUtente("Prova", "Database", dir_.File("prova.db"), codice, messaggio));
    }
    TempDir dir_;
};

TEST_F(OdbcTest, TypedParametersComeBackTyped) {
    TOdbcAmbiente ambiente;
    bool trovata = false;
    for (const std::string& s : ambiente.SorgentiDati()) trovata = trovata || s == "Prova";
    EXPECT_TRUE(trovata);
    TOdbcConnessione c(ambiente, "Prova");
    c.Esegui(
        "create table T (I INTEGER, R DOUBLE, B BIT, S VARCHAR(20), D DATE, O TIME, "
        "M TIMESTAMP, N INTEGER)");
    // Created as "T" and found as "t": the check for a table ignores case.
    EXPECT_TRUE(c.EsisteTabella("t"));
    TOdbcIstruzione ins(c);
    ins.Prepara("insert into T values (?, ?, ?, ?, ?, ?, ?, ?)");
    const TDateTime giorno = EncodeDate(2024, 3, 7);
    const TDateTime ora = EncodeTime(13, 45, 10, 0);
    // One value per column, in the order of the table. A date counts whole days and a time is a
    // fraction of a day, 13:45:10 being 49510 / 86400, about 0.573, so date and time together are
    // their sum.
    ins.Esegui({TOdbcValore::Intero(42), TOdbcValore::Reale(12.5), TOdbcValore::Booleano(true),
                TOdbcValore::Testo("Città \x80"),
                TOdbcValore::DataOra(giorno, TOdbcValore::Tipo::Data),
                TOdbcValore::DataOra(ora, TOdbcValore::Tipo::Ora),
                TOdbcValore::DataOra(giorno + ora), TOdbcValore::Nullo()});
    TOdbcIstruzione q(c);
    // typeof() is SQLite's own function and tells how a value was stored: the double as a real
    // number, the date as text. The typed result therefore depends on the declared column type and
    // not on the storage alone.
    q.Esegui("select I, R, B, S, D, O, M, N, typeof(R), typeof(D) from T");
    std::vector<TOdbcValore> riga;
    ASSERT_TRUE(q.Leggi(riga));
    ASSERT_EQ(riga.size(), 10u);
    EXPECT_EQ(riga[0].intero, 42);
    EXPECT_EQ(riga[1].tipo, TOdbcValore::Tipo::Reale);
    EXPECT_DOUBLE_EQ(riga[1].reale, 12.5);
    EXPECT_EQ(riga[2].tipo, TOdbcValore::Tipo::Booleano);
    // A boolean travels in `intero`, as 1 for true.
    EXPECT_EQ(riga[2].intero, 1);
    EXPECT_EQ(riga[3].testo, "Città \x80");
    EXPECT_EQ(riga[4].tipo, TOdbcValore::Tipo::Data);
    EXPECT_DOUBLE_EQ(riga[4].reale, giorno);
    // The date is a whole number and is compared as a double, while a time goes through a
    // conversion and needs a margin: 1e-9 of a day is about 0.09 ms, and the 1e-8 below about 0.9
    // ms.
    EXPECT_NEAR(riga[5].reale, ora, 1e-9);
    EXPECT_NEAR(riga[6].reale, giorno + ora, 1e-8);
    EXPECT_TRUE(riga[7].IsNull());
    EXPECT_EQ(riga[8].testo, "real");
    EXPECT_EQ(riga[9].testo, "text");
    EXPECT_FALSE(q.Leggi(riga));
}

TEST_F(OdbcTest, ARefusedStatementCarriesTheDriversDiagnostics) {
    TOdbcAmbiente ambiente;
    TOdbcConnessione c(ambiente, "Prova");
    try {
        c.Esegui("select * from Manca");
        FAIL() << "no error";
    } catch (const EOdbcError& e) {
        ASSERT_FALSE(e.Diagnostiche().empty());
        // An SQLSTATE has five characters. The message is built from the first diagnostic, state
        // and text joined by a colon.
        EXPECT_EQ(e.Diagnostiche()[0].Stato.size(), 5u);
        EXPECT_EQ(e.Message(), e.Diagnostiche()[0].Stato + ":" + e.Diagnostiche()[0].Testo);
        EXPECT_NE(e.Message().find("no such table: Manca"), std::string::npos) << e.Message();
    }
    // An unknown data source is refused by the constructor, so no half-open connection object
    // comes out of it.
    EXPECT_THROW(TOdbcConnessione(ambiente, "NessunaSorgente"), EOdbcError);
}

TEST_F(OdbcTest, AnUndoneTransactionLeavesNothing) {
    TOdbcAmbiente ambiente;
    TOdbcConnessione c(ambiente, "Prova");
    // Created before the first transaction begins, so undoing that one takes away the row and not
    // the table.
    c.Esegui("create table T (I INTEGER)");
    c.IniziaTransazione();
    c.Esegui("insert into T values (1)");
    c.Annulla();
    // The same connection must accept a new transaction after an undone one. Row 2 is confirmed as
    // a counterproof: reading just 2 shows that the undoing removed row 1 and that inserts do
    // arrive.
    c.IniziaTransazione();
    c.Esegui("insert into T values (2)");
    c.Conferma();
    TOdbcIstruzione q(c);
    q.Esegui("select I from T");
    std::vector<TOdbcValore> riga;
    ASSERT_TRUE(q.Leggi(riga));
    EXPECT_EQ(riga[0].intero, 2);
    EXPECT_FALSE(q.Leggi(riga));
}

}  // namespace
