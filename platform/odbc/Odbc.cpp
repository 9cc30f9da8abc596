/*
 * Wraps ODBC handles in objects that own them and moves typed values between the program and the
 * driver. An environment is made first, then a connection on it, then statements on the
 * connection. A statement is run directly or prepared and run with values; DescriviRisultato then
 * records the result columns, and Leggi uses their kinds to choose how each value is fetched.
 * Failed calls on a handle mostly end in SollevaErroreOdbc, whereas the installer functions at the
 * end report through a return value, a code and a message.
 */
#include "platform/odbc/Odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <odbcinst.h>

#include <cmath>

#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"

namespace {

std::string DaDriver(const SQLCHAR* testo, std::size_t lunghezza) {
    return Cp1252::FromUtf8(std::string_view(reinterpret_cast<const char*>(testo), lunghezza));
}

// True for plain success and for success with information, but false for SQL_NO_DATA, which
// callers must test separately where it is no error.
bool Riuscita(SQLRETURN r) {
    return SQL_SUCCEEDED(r);
}

// The ODBC statement text and names go to the driver as UTF-8.
std::string AlDriver(std::string_view testo) {
    return Cp1252::ToUtf8(testo);
}

// Picks the kind by which Leggi fetches a column. Date and time types are listed under both their
// ODBC 2 and ODBC 3 codes, since a driver may report either. Types not named here, such as
// character types, are read as text.
TOdbcValore::Tipo TipoDaSql(SQLSMALLINT tipo) {
    using T = TOdbcValore::Tipo;
    switch (tipo) {
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIGINT:
            return T::Intero;
        case SQL_FLOAT:
        case SQL_REAL:
        case SQL_DOUBLE:
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            return T::Reale;
        case SQL_BIT:
            return T::Booleano;
        case SQL_TYPE_DATE:
        case SQL_DATE:
            return T::Data;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            return T::Ora;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            return T::DataOra;
        default:
            return T::Testo;
    }
}

}  // namespace

EOdbcError::EOdbcError(std::string message, std::vector<TOdbcDiagnostica> diagnostiche)
    : EDatabaseError(std::move(message)), diagnostiche_(std::move(diagnostiche)) {}

// Collects the records numbered from 1 until the handle has no more, then throws. It must run
// before another ODBC call on the same handle, because such a call discards the records. With a
// null handle or no records, the message names the failed call instead.
void SollevaErroreOdbc(short tipoHandle, void* handle, std::string_view chiamata) {
    std::vector<TOdbcDiagnostica> diagnostiche;
    for (SQLSMALLINT i = 1; handle != nullptr; ++i) {
        SQLCHAR stato[6] = {};
        SQLINTEGER nativo = 0;
        SQLSMALLINT lunghezza = 0;
        // This first call passes no buffer and only asks for the text length. That length leaves
        // out the closing zero, hence the extra byte allocated below.
        SQLRETURN r = SQLGetDiagRec(tipoHandle, handle, i, stato, &nativo, nullptr, 0, &lunghezza);
        if (!Riuscita(r)) break;
        std::string testo(static_cast<std::size_t>(lunghezza) + 1, '\0');
        SQLSMALLINT letti = 0;
        r = SQLGetDiagRec(tipoHandle, handle, i, stato, &nativo,
                          reinterpret_cast<SQLCHAR*>(testo.data()),
                          static_cast<SQLSMALLINT>(testo.size()), &letti);
        if (!Riuscita(r)) break;
        testo.resize(static_cast<std::size_t>(std::min<SQLSMALLINT>(letti, lunghezza)));
        diagnostiche.push_back({DaDriver(stato, 5), Cp1252::FromUtf8(testo)});
    }
    std::string messaggio = diagnostiche.empty()
                                ? std::string(chiamata) + ": errore ODBC senza diagnostica"
                                : diagnostiche[0].Stato + ":" + diagnostiche[0].Testo;
    throw EOdbcError(std::move(messaggio), std::move(diagnostiche));
}

// ---------------------------------------------------------------------------------------------

TOdbcAmbiente::TOdbcAmbiente() {
    SQLHENV env = SQL_NULL_HENV;
    if (!Riuscita(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw EOdbcError("Impossibile inizializzare il gestore ODBC", {});
    env_ = env;
    // The version must be declared before a connection is allocated on this environment; the
    // driver manager refuses the allocation otherwise.
    if (!Riuscita(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
        SollevaErroreOdbc(SQL_HANDLE_ENV, env_, "SQLSetEnvAttr");
}

TOdbcAmbiente::~TOdbcAmbiente() {
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

std::vector<std::string> TOdbcAmbiente::SorgentiDati() const {
    std::vector<std::string> nomi;
    SQLUSMALLINT direzione = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR nome[SQL_MAX_DSN_LENGTH * 4 + 1] = {};
        SQLCHAR descrizione[1024] = {};
        SQLSMALLINT ln = 0, ld = 0;
        const SQLRETURN r = SQLDataSources(env_, direzione, nome, sizeof nome, &ln, descrizione,
                                           sizeof descrizione, &ld);
        // The end of the list arrives as SQL_NO_DATA and stops the loop. Any other failure stops
        // it as well, and the names gathered so far are returned.
        if (!Riuscita(r)) break;
        nomi.push_back(DaDriver(nome, static_cast<std::size_t>(std::max<SQLSMALLINT>(ln, 0))));
        direzione = SQL_FETCH_NEXT;
    }
    return nomi;
}

// ---------------------------------------------------------------------------------------------

TOdbcConnessione::TOdbcConnessione(TOdbcAmbiente& ambiente, std::string_view sorgente) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!Riuscita(SQLAllocHandle(SQL_HANDLE_DBC, ambiente.Handle(), &dbc)))
        SollevaErroreOdbc(SQL_HANDLE_ENV, ambiente.Handle(), "SQLAllocHandle");
    dbc_ = dbc;
    const std::string nome = AlDriver(sorgente);
    const SQLRETURN r = SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(nome.c_str())),
                                   SQL_NTS, nullptr, 0, nullptr, 0);
    if (!Riuscita(r)) {
        // A constructor that throws gets no destructor call, so the handle is freed by hand. The
        // error is built first because its records are read from that handle.
        try {
            SollevaErroreOdbc(SQL_HANDLE_DBC, dbc_, "SQLConnect");
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
            dbc_ = nullptr;
            throw;
        }
    }
}

TOdbcConnessione::~TOdbcConnessione() {
    if (!dbc_) return;
    // An open transaction is rolled back first, since SQLDisconnect refuses to close a connection
    // that still has one. Work not confirmed by Conferma is therefore lost when the object goes.
    if (transazione_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

void TOdbcConnessione::Esegui(std::string_view sql) {
    // The local statement frees its handle on leaving, also when Esegui throws.
    TOdbcIstruzione istruzione(*this);
    istruzione.Esegui(sql);
}

bool TOdbcConnessione::EsisteTabella(std::string_view nome) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!Riuscita(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt)))
        SollevaErroreOdbc(SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
    bool trovata = false;
    // No filter is passed, so the driver lists everything it has and the names are compared here.
    // An underscore or percent sign in the name is thus taken literally, not as a search pattern.
    // If the listing fails, the answer is false rather than an exception.
    if (Riuscita(SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0))) {
        while (!trovata && Riuscita(SQLFetch(stmt))) {
            SQLCHAR testo[512] = {};
            SQLLEN indicatore = 0;
            // Column 3 of the SQLTables result is the table name.
            if (Riuscita(SQLGetData(stmt, 3, SQL_C_CHAR, testo, sizeof testo, &indicatore)) &&
                indicatore != SQL_NULL_DATA)
                trovata = SameText(Cp1252::FromUtf8(reinterpret_cast<const char*>(testo)), nome);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return trovata;
}

void TOdbcConnessione::IniziaTransazione() {
    if (!Riuscita(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        SollevaErroreOdbc(SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr");
    // Set only once auto-commit is really off, so a refused call leaves the object outside a
    // transaction.
    transazione_ = true;
}

void TOdbcConnessione::Conferma() {
    // Without an open transaction this does nothing.
    if (!transazione_) return;
    transazione_ = false;
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      0);
    if (!Riuscita(r)) SollevaErroreOdbc(SQL_HANDLE_DBC, dbc_, "SQLEndTran");
}

void TOdbcConnessione::Annulla() {
    if (!transazione_) return;
    transazione_ = false;
    // The rollback must come before auto-commit is switched on, because switching it on commits
    // whatever is still pending. Neither result is checked, so a failure here raises no exception.
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      0);
}

// ---------------------------------------------------------------------------------------------

TOdbcIstruzione::TOdbcIstruzione(TOdbcConnessione& connessione) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    // On failure there is no statement handle to ask, so the diagnostics come from the connection.
    if (!Riuscita(SQLAllocHandle(SQL_HANDLE_STMT, connessione.Handle(), &stmt)))
        SollevaErroreOdbc(SQL_HANDLE_DBC, connessione.Handle(), "SQLAllocHandle");
    stmt_ = stmt;
}

TOdbcIstruzione::~TOdbcIstruzione() {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void TOdbcIstruzione::Chiudi() {
    // Drops the open cursor but keeps a prepared statement, and is harmless when no cursor is
    // open. With the columns cleared, Leggi returns false until the next run.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    colonne_.clear();
}

void TOdbcIstruzione::Esegui(std::string_view sql) {
    Chiudi();
    std::string testo = AlDriver(sql);
    const SQLRETURN r = SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(testo.data()),
                                      static_cast<SQLINTEGER>(testo.size()));
    // SQL_NO_DATA is accepted because an UPDATE or DELETE that touches no row reports it.
    if (!Riuscita(r) && r != SQL_NO_DATA)
        SollevaErroreOdbc(SQL_HANDLE_STMT, stmt_, "SQLExecDirect");
    DescriviRisultato();
}

void TOdbcIstruzione::Prepara(std::string_view sql) {
    Chiudi();
    std::string testo = AlDriver(sql);
    if (!Riuscita(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(testo.data()),
                             static_cast<SQLINTEGER>(testo.size()))))
        SollevaErroreOdbc(SQL_HANDLE_STMT, stmt_, "SQLPrepare");
}

// Runs the statement given to Prepara, binding valori[0] to the first marker and so on in order.
// Each run binds all parameters anew, so nothing carries over from the previous run.
void TOdbcIstruzione::Esegui(const std::vector<TOdbcValore>& valori) {
    SQLFreeStmt(stmt_, SQL_CLOSE);
    // The earlier bindings still point into the buffers of the previous run, which no longer
    // exist, so they are removed before new ones are made.
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    colonne_.clear();
    // The buffers live until SQLExecute has read them.
    struct Buffer {
        SQLLEN indicatore = 0;
        SQLBIGINT intero = 0;
        double reale = 0;
        SQL_DATE_STRUCT data{};
        SQL_TIME_STRUCT ora{};
        SQL_TIMESTAMP_STRUCT momento{};
        std::string testo;
    };
    // Sized once and never grown: the driver is given addresses inside these elements, and a
    // reallocation would leave them dangling.
    std::vector<Buffer> buffer(valori.size());
    using T = TOdbcValore::Tipo;
    for (std::size_t i = 0; i < valori.size(); ++i) {
        const TOdbcValore& v = valori[i];
        Buffer& b = buffer[i];
        const auto n = static_cast<SQLUSMALLINT>(i + 1);
        SQLSMALLINT tipoC = SQL_C_CHAR, tipoSql = SQL_VARCHAR;
        SQLULEN dimensione = 1;
        SQLSMALLINT decimali = 0;
        SQLPOINTER dato = nullptr;
        SQLLEN lunghezza = 0;
        switch (v.tipo) {
            case T::Nullo:
                // A null carries no type of its own, so it goes out under the defaults above, as a
                // VARCHAR with the null indicator.
                b.indicatore = SQL_NULL_DATA;
                dato = b.testo.data();
                break;
            case T::Intero:
            case T::Booleano:
                b.intero = v.intero;
                tipoC = SQL_C_SBIGINT;
                tipoSql = SQL_BIGINT;
                // The largest 64-bit integer has 19 digits. A boolean takes this path too and is
                // sent as 0 or 1.
                dimensione = 19;
                dato = &b.intero;
                break;
            case T::Reale:
                b.reale = v.reale;
                tipoC = SQL_C_DOUBLE;
                tipoSql = SQL_DOUBLE;
                dimensione = 15;
                dato = &b.reale;
                break;
            case T::Testo:
                b.testo = AlDriver(v.testo);
                // Lengths count UTF-8 bytes, not characters: "città" is 5 bytes in Windows-1252
                // and 6 here. Empty text has length 0 but declares a column size of 1, as a size
                // of 0 may be refused.
                b.indicatore = static_cast<SQLLEN>(b.testo.size());
                dimensione = std::max<SQLULEN>(1, b.testo.size());
                dato = b.testo.data();
                lunghezza = static_cast<SQLLEN>(b.testo.size());
                break;
            case T::Data: {
                int y = 0, m = 0, d = 0;
                // Only the day is sent; a time of day in the value is dropped.
                DecodeDate(v.reale, y, m, d);
                b.data = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m),
                          static_cast<SQLUSMALLINT>(d)};
                tipoC = SQL_C_TYPE_DATE;
                tipoSql = SQL_TYPE_DATE;
                dimensione = 10;
                dato = &b.data;
                break;
            }
            case T::Ora: {
                int h = 0, mi = 0, s = 0, ms = 0;
                DecodeTime(v.reale, h, mi, s, ms);
                // The ODBC time structure has no fraction, so milliseconds are dropped here.
                b.ora = {static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(mi),
                         static_cast<SQLUSMALLINT>(s)};
                tipoC = SQL_C_TYPE_TIME;
                tipoSql = SQL_TYPE_TIME;
                dimensione = 8;
                dato = &b.ora;
                break;
            }
            case T::DataOra: {
                int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
                DecodeDate(v.reale, y, m, d);
                DecodeTime(v.reale, h, mi, s, ms);
                // The fraction is counted in nanoseconds, so 250 ms becomes 250000000. The size of
                // 23 below fits "yyyy-mm-dd hh:mm:ss.fff", with 3 decimals.
                b.momento = {static_cast<SQLSMALLINT>(y),
                             static_cast<SQLUSMALLINT>(m),
                             static_cast<SQLUSMALLINT>(d),
                             static_cast<SQLUSMALLINT>(h),
                             static_cast<SQLUSMALLINT>(mi),
                             static_cast<SQLUSMALLINT>(s),
                             static_cast<SQLUINTEGER>(ms) * 1000000u};
                tipoC = SQL_C_TYPE_TIMESTAMP;
                tipoSql = SQL_TYPE_TIMESTAMP;
                dimensione = 23;
                decimali = 3;
                dato = &b.momento;
                break;
            }
        }
        if (!Riuscita(SQLBindParameter(stmt_, n, SQL_PARAM_INPUT, tipoC, tipoSql, dimensione,
                                       decimali, dato, lunghezza, &b.indicatore)))
            SollevaErroreOdbc(SQL_HANDLE_STMT, stmt_, "SQLBindParameter");
    }
    const SQLRETURN r = SQLExecute(stmt_);
    if (!Riuscita(r) && r != SQL_NO_DATA) SollevaErroreOdbc(SQL_HANDLE_STMT, stmt_, "SQLExecute");
    DescriviRisultato();
}

// Called after each run. A statement without a result has 0 columns, which leaves the list empty
// and tells Leggi there is nothing to fetch.
void TOdbcIstruzione::DescriviRisultato() {
    colonne_.clear();
    SQLSMALLINT numero = 0;
    if (!Riuscita(SQLNumResultCols(stmt_, &numero))) return;
    for (SQLSMALLINT i = 1; i <= numero; ++i) {
        SQLCHAR nome[512] = {};
        SQLSMALLINT ln = 0, tipo = 0, decimali = 0, nullabile = 0;
        SQLULEN dimensione = 0;
        if (!Riuscita(SQLDescribeCol(stmt_, static_cast<SQLUSMALLINT>(i), nome, sizeof nome, &ln,
                                     &tipo, &dimensione, &decimali, &nullabile)))
            SollevaErroreOdbc(SQL_HANDLE_STMT, stmt_, "SQLDescribeCol");
        TOdbcColonna c;
        // The driver reports the full name length even when it cut the name to fit, so the length
        // is capped at the 511 bytes the buffer can hold beside the closing zero.
        c.Nome = DaDriver(nome, static_cast<std::size_t>(std::min<SQLSMALLINT>(ln, 511)));
        c.Tipo = TipoDaSql(tipo);
        // A text column of 50 gives 50; sizes from 65536 up, as drivers report for unbounded text,
        // count as unknown and give 0.
        c.Dimensione = c.Tipo == TOdbcValore::Tipo::Testo && dimensione < 65536
                           ? static_cast<int>(dimensione)
                           : 0;
        colonne_.push_back(std::move(c));
    }
}

bool TOdbcIstruzione::Leggi(std::vector<TOdbcValore>& riga) {
    riga.clear();
    // Fetching without an open result would be an error in ODBC, so a statement that gave no
    // columns simply reads as finished.
    if (colonne_.empty()) return false;
    const SQLRETURN r = SQLFetch(stmt_);
    if (r == SQL_NO_DATA) return false;
    if (!Riuscita(r)) SollevaErroreOdbc(SQL_HANDLE_STMT, stmt_, "SQLFetch");
    using T = TOdbcValore::Tipo;
    // Columns are fetched from left to right, the order SQLGetData demands of drivers without
    // special support.
    for (std::size_t i = 0; i < colonne_.size(); ++i) {
        const auto n = static_cast<SQLUSMALLINT>(i + 1);
        SQLLEN indicatore = 0;
        TOdbcValore v;
        v.tipo = colonne_[i].Tipo;
        SQLRETURN g = SQL_SUCCESS;
        switch (v.tipo) {
            case T::Intero:
            case T::Booleano: {
                SQLBIGINT x = 0;
                g = SQLGetData(stmt_, n, SQL_C_SBIGINT, &x, sizeof x, &indicatore);
                v.intero = x;
                break;
            }
            case T::Reale:
                g = SQLGetData(stmt_, n, SQL_C_DOUBLE, &v.reale, sizeof v.reale, &indicatore);
                break;
            case T::Data:
            case T::Ora:
            case T::DataOra: {
                SQL_TIMESTAMP_STRUCT ts{};
                // All three kinds are fetched as a timestamp and the driver converts. For a time
                // column ODBC fills in the current date, which is why only the time part is used
                // for that kind.
                g = SQLGetData(stmt_, n, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicatore);
                if (Riuscita(g) && indicatore != SQL_NULL_DATA) {
                    TDateTime data = 0, ora = 0;
                    if (v.tipo != T::Ora) TryEncodeDate(ts.year, ts.month, ts.day, data);
                    TryEncodeTime(ts.hour, ts.minute, ts.second,
                                  static_cast<int>(ts.fraction / 1000000u), ora);
                    v.reale = v.tipo == T::Ora ? ora : ComposeDateTime(data, ora);
                }
                break;
            }
            case T::Testo:
            case T::Nullo: {
                std::string testo;
                char pezzo[4096];
                for (;;) {
                    // Long text arrives in pieces of at most 4095 bytes plus a zero. The indicator
                    // gives what was left before the call: for 5000 bytes it is first 5000, so
                    // 4095 are taken, then 905, and plain success ends the loop.
                    g = SQLGetData(stmt_, n, SQL_C_CHAR, pezzo, sizeof pezzo, &indicatore);
                    if (!Riuscita(g) || indicatore == SQL_NULL_DATA) break;
                    const std::size_t letti =
                        indicatore == SQL_NO_TOTAL ||
                                indicatore >= static_cast<SQLLEN>(sizeof pezzo)
                            ? sizeof pezzo - 1
                            : static_cast<std::size_t>(indicatore);
                    testo.append(pezzo, letti);
                    if (g != SQL_SUCCESS_WITH_INFO) break;
                }
                v.tipo = T::Testo;
                // Converted only when complete, because a piece may end in the middle of a UTF-8
                // character.
                v.testo = Cp1252::FromUtf8(testo);
                break;
            }
        }
        if (!Riuscita(g) && g != SQL_NO_DATA)
            SollevaErroreOdbc(SQL_HANDLE_STMT, stmt_, "SQLGetData");
        // A database null replaces the value whatever the column's kind, so callers should test
        // IsNull before using the other fields.
        if (indicatore == SQL_NULL_DATA) v = TOdbcValore::Nullo();
        riga.push_back(std::move(v));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The installer

namespace {

// Reads the installer's first error record. A nonzero code counts even if the call did not return
// plain success, as when the text was cut; otherwise a general error with an empty message is
// given.
void ErroreInstaller(int& codice, std::string& messaggio) {
    DWORD c = 0;
    char testo[SQL_MAX_MESSAGE_LENGTH] = {};
    WORD lunghezza = 0;
    if (SQLInstallerError(1, &c, testo, sizeof testo - 1, &lunghezza) == SQL_SUCCESS || c != 0) {
        codice = static_cast<int>(c);
        messaggio = Cp1252::FromUtf8(testo);
    } else {
        codice = ODBC_ERROR_GENERAL_ERR;
        messaggio.clear();
    }
}

// The configuration mode of the installer, put back afterwards.
class ModoUtente {
public:
    // The mode belongs to the installer library, not to this object, so it affects later installer
    // calls until the destructor restores it.
    ModoUtente() {
        SQLGetConfigMode(&precedente_);
        SQLSetConfigMode(ODBC_USER_DSN);
    }
    ~ModoUtente() { SQLSetConfigMode(precedente_); }

private:
    UWORD precedente_ = ODBC_BOTH_DSN;
};

}  // namespace

bool OdbcConfiguraSorgente(int richiesta, std::string_view driver, std::string_view attributi,
                           int& codice, std::string& messaggio) {
    codice = 0;
    messaggio.clear();
    const std::string nomeDriver = AlDriver(driver);
    const std::string blocco = AlDriver(attributi);
    // The null window handle means no parent for a dialog. The installer expects attribute pairs
    // that each end in a zero byte, with one more zero closing the list; c_str() supplies the last
    // one.
    if (SQLConfigDataSource(nullptr, static_cast<WORD>(richiesta), nomeDriver.c_str(),
                            blocco.c_str()))
        return true;
    ErroreInstaller(codice, messaggio);
    return false;
}

std::string OdbcLeggiVoceUtente(std::string_view sezione, std::string_view chiave) {
    ModoUtente modo;
    const std::string s = AlDriver(sezione), k = AlDriver(chiave);
    char valore[4096] = {};
    const int n =
        SQLGetPrivateProfileString(s.c_str(), k.c_str(), "", valore, sizeof valore, "odbc.ini");
    // A length of 0 covers both a missing entry and an empty one, and callers cannot tell them
    // apart.
    return n > 0 ? Cp1252::FromUtf8(std::string_view(valore, static_cast<std::size_t>(n)))
                 : std::string();
}

bool OdbcScriviVoceUtente(std::string_view sezione, std::string_view chiave,
                          std::string_view valore, int& codice, std::string& messaggio) {
    codice = 0;
    messaggio.clear();
    ModoUtente modo;
    const std::string s = AlDriver(sezione), k = AlDriver(chiave), v = AlDriver(valore);
    if (SQLWritePrivateProfileString(s.c_str(), k.c_str(), v.c_str(), "odbc.ini")) return true;
    // The error is read while the user mode is still set, before the destructor of modo makes
    // another installer call.
    ErroreInstaller(codice, messaggio);
    return false;
}

bool OdbcEsisteDriver(std::string_view driver) {
    const std::string d = AlDriver(driver);
    char valore[1024] = {};
    // Looks for a "Driver" entry in the section of that name. The library it points to is not
    // loaded, so true does not prove that the driver works.
    return SQLGetPrivateProfileString(d.c_str(), "Driver", "", valore, sizeof valore,
                                      "odbcinst.ini") > 0;
}
