// The summaries' database: the ODBC data source "ZelvanoVantix", the data module TDC_ODBC
// connected to it, the refill of its tables "Documenti" and "Articoli" by the document export
// walk, and the statement files of "Statements" run over it.
//
// Where the database is: on this platform the data source uses the SQLite ODBC driver
// (kDriverOdbc, Debian's libsqliteodbc) on an SQLite database under the installed name
// "ZvAccess.mdb" in the shared data folder's "ODBC" folder. The data source is registered as a
// user source (the user's odbc.ini) when it is missing, or when it is our own registration
// (our driver) and its database file is missing; a source of that name that the user pointed
// at another driver or another database is left alone, and nothing is written through it. A
// database without one of the two tables gets it, with the columns of the document header and
// item designs (see ColonneDocumenti/ColonneArticoli).
//
// The seam for the summaries (the calling order a summary follows):
//     InizializzaODBC();                              // DC_ODBC now exists (or is null)
//     if (EsportaArchivioODBC(prima, ultima, cliente, archivio))
//         EseguiStatementSQL("NomeStatement", DC_ODBC->ZvQueryReport);
//     ... the report or pivot reads DC_ODBC->ReportOdbc() (a data set: the statement's rows,
//         columns typed from the driver: integers, floats, booleans, dates, texts) ...
//     ChiudiODBC();
// A statement file is "Statements/<name>.sql" of the program folder, one SQLite statement run
// unchanged (no parameter, no substitution). Dates are stored as 'YYYY-MM-DD' (DATE columns),
// times as 'HH:MM:SS', date-times as 'YYYY-MM-DD HH:MM:SS.SSS'; booleans as 0 and 1; amounts as
// REAL; texts as UTF-8 (read back as the program's text). So a statement may use date(Data),
// strftime('%Y', Data), sum(ImportoTotale), Pagato = 1. A result column takes its type from the
// table column it names; a computed column has none, and the driver types it from its value:
// sum() and count() come back as numbers, while a date computed by min(Data) comes back as its
// text 'YYYY-MM-DD'.
//
// Everything runs on the main thread; the driver's calls block while they run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/engine/MemTable.h"
#include "platform/base/DateTime.h"
#include "platform/odbc/Odbc.h"
#include "reports/EsportazioneDocumenti.h"

// The data source's name, its description and the driver it is registered with.
inline constexpr const char* kSorgenteOdbc = "ZelvanoVantix";
inline constexpr const char* kDescrizioneOdbc = "ZelvanoVantix Export DB";
inline constexpr const char* kDriverOdbc = "SQLite3";

// A table of the data source as the export writes it: its columns as the driver describes
// them and a one-row buffer with those columns, which the walk fills like any data set; Scrivi
// inserts the buffer's row through a prepared statement and empties the buffer.
class TTabellaOdbc {
public:
    TTabellaOdbc(std::string nome) : Nome(std::move(nome)) {}
    const std::string Nome;

    void Apri(TOdbcConnessione& connessione);
    void Chiudi();
    bool Aperta() const { return connessione_ != nullptr; }
    int NumeroRighe();
    TvekMemTable& Buffer() { return buffer_; }
    // Inserts the buffer's row; raises EOdbcError when the driver refuses it.
    void Scrivi();

private:
    TOdbcConnessione* connessione_ = nullptr;
    std::vector<TOdbcColonna> colonne_;
    std::unique_ptr<TOdbcIstruzione> inserimento_;
    TvekMemTable buffer_;
};

// A statement whose result is read into a memory table (the report's data set).
class TQueryOdbc {
public:
    std::string SQL;
    // Runs SQL and reads its whole result; raises on the driver's refusal.
    void Open();
    bool Active() const { return attiva_; }
    TvekMemTable& Risultato() { return risultato_; }
    void SetConnessione(TOdbcConnessione* c) { connessione_ = c; }

private:
    TOdbcConnessione* connessione_ = nullptr;
    TvekMemTable risultato_;
    bool attiva_ = false;
};

class TDC_ODBC {
public:
    // DC_ODBCCreate: connects to the data source, creates the missing tables and opens them.
    // Raises the driver's error when the data source or its database cannot be used.
    TDC_ODBC();
    ~TDC_ODBC();
    TDC_ODBC(const TDC_ODBC&) = delete;
    TDC_ODBC& operator=(const TDC_ODBC&) = delete;

    TOdbcAmbiente ZvSession;
    std::unique_ptr<TOdbcConnessione> DbZelvano;
    TTabellaOdbc TblArticoli{"Articoli"};
    TTabellaOdbc TblDocumenti{"Documenti"};
    // Runs the two "delete from" statements.
    void ZvQuery(std::string_view sql);
    // The statement of a summary and its result.
    TQueryOdbc ZvQueryReport;
    TDataSet& ReportOdbc() { return ZvQueryReport.Risultato(); }
};

// A database of the data source without the columns the export joins its rows by.
class EColonneOdbc : public Exception {
public:
    using Exception::Exception;
};

// The current module; null outside a summary.
extern TDC_ODBC* DC_ODBC;

// The columns the program gives a new table: (name, type, size) from the designs.
struct TColonnaTabella {
    std::string Nome;
    TFieldType Tipo;
    int Dimensione;
};
std::vector<TColonnaTabella> ColonneDocumenti();
std::vector<TColonnaTabella> ColonneArticoli();

// "ZvAccess.mdb" in SharedSubDir("ODBC").
std::string FileDatabaseOdbc();
// Registers the data source when needed, then makes DC_ODBC. A source of that name that is not
// ours, a connection that fails or a database without the join columns leaves DC_ODBC null
// after an Italian keyed box (the driver's words as its detail).
void InizializzaODBC();
bool EsisteSorgenteODBC(std::string_view nome);
// Whether the user's entry of "ZelvanoVantix" is our registration (our driver) on `database`:
// only such a source is ever written through.
bool SorgenteOdbcNostra(const std::string& database);
// Registers as a user data source; "MsgErr.RegisterOdbcDns" with the code on failure.
void RegistraSorgenteODBC(std::string_view nome, std::string_view descrizione,
                          std::string_view database);
// 0 when registered or when it could not be attempted (no driver), else the installer's code.
int ConfiguraSorgenteODBC(std::string_view nome, std::string_view descrizione,
                          std::string_view database, bool sistema);
// The driver's setup routine when it has one, else the entries written through the installer.
bool EsportaArchivioODBC(TDateTime prima, TDateTime ultima, const std::string& cliente,
                         const std::string& archivio, const TOsservaAvanzamento& osserva = {});
bool EsportaDocumentiODBC(TDateTime prima, TDateTime ultima, const std::string& cliente,
                          const std::string& archivio, TFormAvanzamento* avanzamento,
                          const TOsservaAvanzamento& osserva = {});
// Loads "Statements/<nome>.sql" into the query and opens it; nothing when the file is missing.
void EseguiStatementSQL(std::string_view nome, TQueryOdbc& query);
void ChiudiODBC();
