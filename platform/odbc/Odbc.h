// Our stand-in for the class library's ODBC components: an environment, a connection to a data
// source by name, statements with bound parameters and typed results, the driver manager's
// list of data sources and the installer calls that register one. It speaks to the unixODBC
// driver manager; the program's text is Windows-1252 and reaches the driver as UTF-8 (the
// SQLite driver's encoding), and comes back converted.
//
// Rules: statement text is never built from data; values always go as parameters, typed
// (numbers as numbers, dates as timestamps, booleans as 0 and 1). A refused call raises
// EOdbcError carrying every diagnostic record of the handle. Handles are freed by their owner
// object; a statement must not outlive its connection. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"

// One diagnostic record of a refused call.
struct TOdbcDiagnostica {
    std::string Stato;  // the five-character SQL state
    std::string Testo;
};

// A refused call: the message is the first record as state, ":" and text.
class EOdbcError : public EDatabaseError {
public:
    EOdbcError(std::string message, std::vector<TOdbcDiagnostica> diagnostiche);
    const std::vector<TOdbcDiagnostica>& Diagnostiche() const { return diagnostiche_; }

private:
    std::vector<TOdbcDiagnostica> diagnostiche_;
};

// A parameter or a result value.
struct TOdbcValore {
    enum class Tipo { Nullo, Intero, Reale, Booleano, Testo, Data, Ora, DataOra };
    Tipo tipo = Tipo::Nullo;
    std::int64_t intero = 0;
    double reale = 0;  // also the TDateTime of the three date kinds
    std::string testo;

    static TOdbcValore Nullo() { return {}; }
    static TOdbcValore Intero(std::int64_t v) { return {Tipo::Intero, v, 0, {}}; }
    static TOdbcValore Reale(double v) { return {Tipo::Reale, 0, v, {}}; }
    static TOdbcValore Booleano(bool v) { return {Tipo::Booleano, v ? 1 : 0, 0, {}}; }
    static TOdbcValore Testo(std::string v) { return {Tipo::Testo, 0, 0, std::move(v)}; }
    static TOdbcValore DataOra(TDateTime v, Tipo tipo = Tipo::DataOra) { return {tipo, 0, v, {}}; }
    bool IsNull() const { return tipo == Tipo::Nullo; }
};

// A result column: its name and the kind of value its rows give.
struct TOdbcColonna {
    std::string Nome;
    TOdbcValore::Tipo Tipo = TOdbcValore::Tipo::Testo;
    int Dimensione = 0;  // characters of a text column, 0 when unknown
};

class TOdbcConnessione;

class TOdbcAmbiente {
public:
    TOdbcAmbiente();
    ~TOdbcAmbiente();
    TOdbcAmbiente(const TOdbcAmbiente&) = delete;
    TOdbcAmbiente& operator=(const TOdbcAmbiente&) = delete;

    // The names of every data source the driver manager lists, user and system.
    std::vector<std::string> SorgentiDati() const;
    void* Handle() const { return env_; }

private:
    void* env_ = nullptr;
};

class TOdbcIstruzione {
public:
    explicit TOdbcIstruzione(TOdbcConnessione& connessione);
    ~TOdbcIstruzione();
    TOdbcIstruzione(const TOdbcIstruzione&) = delete;
    TOdbcIstruzione& operator=(const TOdbcIstruzione&) = delete;

    // Runs a statement at once (no parameters); the result, if any, is then read by Leggi.
    void Esegui(std::string_view sql);
    // Prepares a statement with "?" markers, run as often as wanted with Esegui(valori).
    void Prepara(std::string_view sql);
    void Esegui(const std::vector<TOdbcValore>& valori);
    // The columns of the open result; empty when the statement gave none.
    const std::vector<TOdbcColonna>& Colonne() const { return colonne_; }
    // The next row's values into `riga`; false at the end of the result.
    bool Leggi(std::vector<TOdbcValore>& riga);
    void Chiudi();

private:
    void DescriviRisultato();
    void* stmt_ = nullptr;
    std::vector<TOdbcColonna> colonne_;
};

class TOdbcConnessione {
public:
    TOdbcConnessione(TOdbcAmbiente& ambiente, std::string_view sorgente);
    ~TOdbcConnessione();
    TOdbcConnessione(const TOdbcConnessione&) = delete;
    TOdbcConnessione& operator=(const TOdbcConnessione&) = delete;

    // Statement text run once, no result wanted.
    void Esegui(std::string_view sql);
    // Whether the data source has a table of that name (compared without regard to case).
    bool EsisteTabella(std::string_view nome);
    // One transaction: off with auto-commit until Conferma or Annulla.
    void IniziaTransazione();
    void Conferma();
    void Annulla();
    bool InTransazione() const { return transazione_; }
    void* Handle() const { return dbc_; }

private:
    void* dbc_ = nullptr;
    bool transazione_ = false;
};

// Raises EOdbcError from the diagnostic records of a handle (kind as ODBC numbers it).
[[noreturn]] void SollevaErroreOdbc(short tipoHandle, void* handle, std::string_view chiamata);

// --- the installer
// "SQLConfigDataSource": true when the driver's setup routine registered the source. On
// failure `codice` and `messaggio` hold the installer's first error record.
bool OdbcConfiguraSorgente(int richiesta, std::string_view driver, std::string_view attributi,
                           int& codice, std::string& messaggio);
// The user data sources' file (odbc.ini) read and written through the installer, for drivers
// that have no setup routine. Reading gives "" when the entry is missing.
std::string OdbcLeggiVoceUtente(std::string_view sezione, std::string_view chiave);
bool OdbcScriviVoceUtente(std::string_view sezione, std::string_view chiave,
                          std::string_view valore, int& codice, std::string& messaggio);
// Whether the driver manager knows a driver of that name (odbcinst.ini).
bool OdbcEsisteDriver(std::string_view driver);

// Request codes of OdbcConfiguraSorgente, as the installer numbers them.
constexpr int kOdbcAggiungiSorgenteUtente = 1;
constexpr int kOdbcAggiungiSorgenteSistema = 4;
