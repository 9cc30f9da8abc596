// The download step the version check and the notices share: a GET of the maker's web service
// into the per-user "Temp" folder, copied to the file the thread reads. Runs on the worker
// thread and touches no user interface and no settings: failures are gathered and reported
// on the main thread at level 2, which shows nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/http/Http.h"

class QObject;

struct TErroreScaricamento {
    std::string funzione;
    std::string messaggio;
};

class TScaricamentoWeb {
public:
    // `sorgente` names the thread in the error reports.
    TScaricamentoWeb(std::string cartellaTemp, const char* sorgente);

    // GET into the temporary folder under the document name, then copy to `destinazione`
    // (an existing one replaced only with `sovrascrivi`). The target path, or "" on failure.
    // An empty URL makes no request and fails quietly.
    std::string ScaricaFile(const std::string& url, const std::string& destinazione,
                            bool sovrascrivi);
    // The GET alone; raises on failure.
    THttpResult CaricaFileHTTP(const std::string& url);

    // The gathered failures, taken away.
    std::vector<TErroreScaricamento> PrendiErrori() { return std::move(errori_); }
    const char* Sorgente() const { return sorgente_; }

    THttpOptions Opzioni;
    const std::string& CartellaTemp() const { return cartellaTemp_; }

private:
    std::string cartellaTemp_;
    const char* sorgente_;
    std::vector<TErroreScaricamento> errori_;
};

// Hands failures to the error report entry at level 2 (on the main thread).
void RiportaErrori(const std::vector<TErroreScaricamento>& errori, const char* sorgente);
// Runs `lavoro` on the main thread later, dropped when `contesto` is gone by then; with no
// context, on the application object.
void AccodaSulPrincipale(QObject* contesto, std::function<void()> lavoro);
