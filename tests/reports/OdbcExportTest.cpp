// The summaries' database through the real unixODBC driver manager and SQLite driver: the
// data source registered in a private odbc.ini, the tables made, the documents exported and
// read back through ODBC, a stop right after the first delete, a line the database refuses,
// and the statement files.
#include <gtest/gtest.h>

#include <filesystem>

#include "Support/Cartelle.h"
#include "reports/OdbcExport.h"
#include "tests/reports/OdbcPrivato.h"
#include "tests/testkit/Strumenti.h"

namespace {

class Odbc : public OdbcPrivatoTest {
protected:
    std::string OdbcIni() const {
        return FileExists(odbc_ + "odbc.ini") ? ReadFileBytes(odbc_ + "odbc.ini") : "<none>";
    }

    // The rows of a query, each value as text ("NULL" for none), joined by "|".
    static std::vector<std::string> Righe(const std::string& sql) {
        TOdbcAmbiente ambiente;
        TOdbcConnessione connessione(ambiente, kSorgenteOdbc);
        TOdbcIstruzione q(connessione);
        q.Esegui(sql);
        std::vector<std::string> righe;
        std::vector<TOdbcValore> riga;
        while (q.Leggi(riga)) {
            std::string testo;
            for (std::size_t i = 0; i < riga.size(); ++i) {
                const TOdbcValore& v = riga[i];
                std::string s;
                switch (v.tipo) {
                    case TOdbcValore::Tipo::Nullo:
                        s = "NULL";
                        break;
                    case TOdbcValore::Tipo::Intero:
                    case TOdbcValore::Tipo::Booleano:
                        s = IntToStr(v.intero);
                        break;
                    case TOdbcValore::Tipo::Reale:
                        s = FloatToStr(v.reale);
                        break;
                    case TOdbcValore::Tipo::Data:
                        s = DateToStr(v.reale);
                        break;
                    case TOdbcValore::Tipo::Ora:
                    case TOdbcValore::Tipo::DataOra:
                        s = DateTimeToStr(v.reale);
                        break;
                    case TOdbcValore::Tipo::Testo:
                        s = v.testo;
                        break;
                }
                testo += (i ? "|" : "") + s;
            }
            righe.push_back(testo);
        }
        return righe;
    }
};

TEST_F(Odbc, TheFirstStartRegistersAUserSourceAndMakesTheTwoTables) {
    EXPECT_FALSE(EsisteSorgenteODBC(kSorgenteOdbc));
    InizializzaODBC();
    ASSERT_NE(DC_ODBC, nullptr);
    EXPECT_TRUE(EsisteSorgenteODBC("zelvanovantix"));
    EXPECT_EQ(OdbcIni(), "[ZelvanoVantix]\nDriver=SQLite3\nDatabase=" + Shared() +
                             "ODBC/ZvAccess.mdb\nDescription=ZelvanoVantix Export DB\n\n");
    EXPECT_TRUE(FileExists(FileDatabaseOdbc()));
    EXPECT_TRUE(DC_ODBC->DbZelvano->EsisteTabella("Documenti"));
    EXPECT_TRUE(DC_ODBC->DbZelvano->EsisteTabella("Articoli"));
    // The items table: the position, the item design, the four keys.
    TOdbcIstruzione q(*DC_ODBC->DbZelvano);
    q.Esegui("select * from Articoli");
    ASSERT_FALSE(q.Colonne().empty());
    EXPECT_EQ(q.Colonne().front().Nome, "IdxArticolo");
    EXPECT_EQ(q.Colonne().back().Nome, "Tipologia");
    EXPECT_EQ(q.Colonne().size(), ColonneArticoli().size());
}

// A user's own database behind our source's name, of our driver or another: the summary's
// calls neither empty nor extend it, and the box says where the name points and how to free it.
TEST_F(Odbc, AUsersOwnDatabaseBehindOurNameIsNeverWrittenThrough) {
    for (const char* driver : {"AltroDriver", kDriverOdbc}) {
        SCOPED_TRACE(driver);
        const std::string suo = dir_.File(std::string("Società Caffè ") + driver + ".db");
        RunTool("sqlite3", {Q(suo),
                            "create table Documenti (Cliente text, Importo real);"
                            "insert into Documenti values ('Rossi', 12.5), ('Verdi', 3);"});
        const std::string ini =
            "[ZelvanoVantix]\nDriver=" + std::string(driver) + "\nDatabase=" + suo + "\n";
        ScriviOdbcIni(Cp1252::ToUtf8(ini));
        const std::size_t chiesti = ui.History().size();
        ui.AnswerMessage(IDOK);
        InizializzaODBC();
        EXPECT_EQ(DC_ODBC, nullptr);
        ASSERT_EQ(ui.History().size(), chiesti + 1);
        const std::string testo = ui.History().back().text;
        EXPECT_NE(testo.find("La sorgente ODBC \"ZelvanoVantix\" non è quella del programma: "
                             "punta a \"" +
                             suo + "\""),
                  std::string::npos)
            << testo;
        EXPECT_NE(testo.find("rinominare o eliminare la sorgente"), std::string::npos) << testo;
        EXPECT_EQ(ui.Pending(), 0);
        EXPECT_EQ(Cp1252::FromUtf8(OdbcIni()), ini);
        EXPECT_FALSE(FileExists(FileDatabaseOdbc()));
        // The user's file as sqlite3 reads it: the same rows, no table added.
        EXPECT_EQ(Cp1252::FromUtf8(RunTool("sqlite3", {Q(suo),
                                                       "select name from sqlite_master "
                                                       "where type = 'table' order by 1;"
                                                       "select * from Documenti;"})),
                  "Documenti\nRossi|12.5\nVerdi|3.0\n");
    }
}

// Our own database whose "Documenti" lost its join columns: one Italian box naming them, and
// nothing deleted (the rows of a document could not be joined to it).
TEST_F(Odbc, OurDatabaseWithoutTheJoinColumnsIsRefusedBeforeAnyDelete) {
    InizializzaODBC();
    ASSERT_NE(DC_ODBC, nullptr);
    DC_ODBC->DbZelvano->Esegui("drop table Documenti");
    DC_ODBC->DbZelvano->Esegui("create table Documenti (Denominazione VARCHAR(128))");
    DC_ODBC->DbZelvano->Esegui("insert into Documenti values ('Rossi')");
    ChiudiODBC();
    ui.AnswerMessage(IDOK);
    InizializzaODBC();
    EXPECT_EQ(DC_ODBC, nullptr);
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.History()[0].text,
              "Il database della sorgente ODBC \"ZelvanoVantix\" non ha le colonne su cui lavorano "
              "i riepiloghi: Documenti.Numero, Documenti.Modificatore, Documenti.Data, "
              "Documenti.Tipologia. Il database non è stato modificato.");
    EXPECT_EQ(RunTool("sqlite3", {Q(FileDatabaseOdbc()), "select * from Documenti;"}), "Rossi\n");
}

// A database the driver cannot open: the Italian box, the driver's words as its detail.
TEST_F(Odbc, ADatabaseTheDriverCannotOpenIsToldInItalianWithTheDriversDetail) {
    ForceDirectories(FileDatabaseOdbc() + "/");  // a folder where the file should be
    ui.AnswerMessage(IDOK);
    InizializzaODBC();
    EXPECT_EQ(DC_ODBC, nullptr);
    ASSERT_EQ(ui.History().size(), 1u);
    const std::string testo = ui.History()[0].text;
    const std::string atteso =
        "Impossibile aprire il database dei riepiloghi attraverso la sorgente ODBC "
        "\"ZelvanoVantix\". Verificare che il driver ODBC di SQLite (pacchetto libsqliteodbc) "
        "sia installato e che il database sia accessibile.\n\nDettaglio: ";
    EXPECT_EQ(testo.substr(0, atteso.size()), atteso);
    EXPECT_GT(testo.size(), atteso.size() + 5);
}

TEST_F(Odbc, OurRegistrationWhoseFileIsMissingIsRegisteredAgain) {
    ScriviOdbcIni("[ZelvanoVantix]\nDriver=SQLite3\nDatabase=" + dir_.File("perso.mdb") + "\n");
    InizializzaODBC();
    ASSERT_NE(DC_ODBC, nullptr);
    EXPECT_EQ(OdbcLeggiVoceUtente(kSorgenteOdbc, "Database"), FileDatabaseOdbc());
    EXPECT_TRUE(FileExists(FileDatabaseOdbc()));
    EXPECT_FALSE(FileExists(dir_.File("perso.mdb")));
}

TEST_F(Odbc, ARefusedRegistrationIsReportedWithTheInstallersCode) {
    // A user data sources' file that cannot be written: a folder in its place. The registration
    // is called alone: whether the connection after it fails is the driver manager's to say, and
    // it keeps for twenty seconds, out of anyone's reach, the driver it found for a source
    // earlier in the process.
    DeleteFile(odbc_ + "odbc.ini");
    ForceDirectories(odbc_ + "odbc.ini/");
    ui.AnswerMessage(IDOK);
    RegistraSorgenteODBC(kSorgenteOdbc, kDescrizioneOdbc, FileDatabaseOdbc());
    EXPECT_FALSE(EsisteSorgenteODBC(kSorgenteOdbc));
    std::filesystem::remove_all(odbc_ + "odbc.ini");
    ASSERT_EQ(ui.History().size(), 1u);
    const std::string testo = ui.History()[0].text;
    const std::string atteso = "Errore nella registrazione della sorgente ODBC (";
    EXPECT_EQ(testo.substr(0, atteso.size()), atteso);
    EXPECT_EQ(testo.back(), ')');
    EXPECT_NE(testo, atteso + "0)");
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(Odbc, TheExportedRowsReadBackTypedThroughTheDriver) {
    Azienda();
    InizializzaODBC();
    ASSERT_NE(DC_ODBC, nullptr);
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(EsportaArchivioODBC(EncodeDate(2001, 1, 1), EncodeDate(2099, 12, 31), "", ""));
    EXPECT_EQ(Righe("select Tipologia, Numero, Modificatore, Data, Citta, ImportoTotale, "
                    "typeof(ImportoTotale), Pagato, typeof(Pagato), Commenti from Documenti "
                    "order by Tipologia, Numero"),
              (std::vector<std::string>{
                  "FT|1||01/03/2022|Città|1235,5|real|0|integer|riga uno\r\nriga due",
                  "FT|2||10/05/2023|Città|1236,5|real|0|integer|riga uno\r\nriga due",
                  "FT|5|A|31/12/2023|Città|1239,5|real|0|integer|riga uno\r\nriga due",
                  "FT|6||01/01/2024|Città|1240,5|real|0|integer|riga uno\r\nriga due",
                  "PV|1||02/02/2023|Città|1235,5|real|0|integer|riga uno\r\nriga due"}));
    EXPECT_EQ(Righe("select IdxArticolo, Nome, Quantita, Data, Descrittivo from Articoli "
                    "where Numero = 2 order by IdxArticolo"),
              (std::vector<std::string>{"0|B1|1|10/05/2023|0", "1|B2|2|10/05/2023|0",
                                        "2|B3|3|10/05/2023|0"}));
    // A statement of the summaries can work on the stored dates and amounts.
    EXPECT_EQ(Righe("select strftime('%Y', Data), sum(ImportoTotale) from Documenti "
                    "group by 1 order by 1"),
              (std::vector<std::string>{"2022|1235,5", "2023|3711,5", "2024|1240,5"}));
}

TEST_F(Odbc, AStopRightAfterTheItemsDeleteKeepsTheDocuments) {
    Azienda();
    InizializzaODBC();
    ASSERT_NE(DC_ODBC, nullptr);
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(EsportaArchivioODBC(EncodeDate(2001, 1, 1), EncodeDate(2099, 12, 31), "", ""));
    // Check 1 comes before the target is prepared, check 2 right after "delete from Articoli".
    EXPECT_FALSE(EsportaArchivioODBC(EncodeDate(2001, 1, 1), EncodeDate(2099, 12, 31), "", "",
                                     FermaAlControllo(2)));
    EXPECT_EQ(Righe("select count(*) from Documenti"), std::vector<std::string>{"5"});
    EXPECT_EQ(Righe("select count(*) from Articoli"), std::vector<std::string>{"0"});
}

TEST_F(Odbc, ALineTheDatabaseRefusesIsLoggedWithTheDriversDiagnostics) {
    InizializzaODBC();
    ASSERT_NE(DC_ODBC, nullptr);
    // An installed database whose items table admits no negative quantity.
    DC_ODBC->DbZelvano->Esegui("drop table Articoli");
    DC_ODBC->DbZelvano->Esegui(
        "create table Articoli (IdxArticolo INTEGER, Numero INTEGER, Modificatore VARCHAR(5), "
        "Data DATE, Tipologia VARCHAR(2), Nome VARCHAR(64), Quantita DOUBLE CHECK (Quantita >= "
        "0))");
    ChiudiODBC();
    Salva({"FT", 2, "", "Bianchi Spa", D(2023, 5, 10), {{"B1", 1}, {"B2", -2}, {"B3", 3}}});
    ScriviIndici();
    InizializzaODBC();
    ASSERT_NE(DC_ODBC, nullptr);
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(EsportaArchivioODBC(EncodeDate(2001, 1, 1), EncodeDate(2099, 12, 31), "", ""));
    const std::string doc = "Doc2 - Bianchi Spa (10-5-2023): ";
    const std::string diagnostica = "HY000:[SQLite]CHECK constraint failed: Quantita >= 0 (19)";
    EXPECT_EQ(Log(), doc + "Doc.2 ArtIdx.2:" + diagnostica + "\r\n" + doc + diagnostica + "\r\n");
    EXPECT_EQ(Righe("select IdxArticolo, Nome from Articoli order by IdxArticolo"),
              (std::vector<std::string>{"0|B1", "2|B3"}));
}

TEST_F(Odbc, AStatementFileRunsUnchangedAndItsResultIsTheReportDataSet) {
    Azienda();
    InizializzaODBC();
    ASSERT_NE(DC_ODBC, nullptr);
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(EsportaArchivioODBC(EncodeDate(2023, 1, 1), EncodeDate(2023, 12, 31), "", ""));
    WriteFileAtomically(AppSubDir("Statements") + "Totali.sql",
                        "select Tipologia, count(*) as Documenti, sum(ImportoTotale) as Totale,\r\n"
                        "  Data as Prima from Documenti group by Tipologia order by Tipologia");
    EseguiStatementSQL("Totali", DC_ODBC->ZvQueryReport);
    ASSERT_TRUE(DC_ODBC->ZvQueryReport.Active());
    TDataSet& r = DC_ODBC->ReportOdbc();
    std::vector<std::string> righe;
    for (r.First(); !r.Eof(); r.Next())
        righe.push_back(
            r.FieldByName("Tipologia")->AsString() + "|" + r.FieldByName("Documenti")->AsString() +
            "|" + r.FieldByName("Totale")->AsString() + "|" + r.FieldByName("Prima")->AsString());
    EXPECT_EQ(righe, (std::vector<std::string>{"FT|2|2476|10/05/2023", "PV|1|1235,5|02/02/2023"}));
    EXPECT_EQ(r.FieldByName("Totale")->DataType(), ftFloat);

    // A statement without its file leaves the query as it was.
    EseguiStatementSQL("Manca", DC_ODBC->ZvQueryReport);
    EXPECT_NE(DC_ODBC->ZvQueryReport.SQL.find("sum(ImportoTotale)"), std::string::npos);
    EXPECT_EQ(DC_ODBC->ReportOdbc().RecordCount(), 2);
    // A name is never a path.
    WriteFileAtomically(AppDir() + "Fuori.sql", "select 1");
    EseguiStatementSQL("../Fuori", DC_ODBC->ZvQueryReport);
    EXPECT_EQ(DC_ODBC->ReportOdbc().RecordCount(), 2);
}

}  // namespace
