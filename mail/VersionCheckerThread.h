// The version check: once per start a worker thread reads the newest published version of the
// product from the maker's update list ("updates/updates.txt" of the web service, copied to
// "updates.upd" in the per-user "Temp" folder) and hands 1 (newer version), 0 (up to date) or
// -1 (no answer, no value) to a callback on the main thread.
//
// The thread owns copies of everything it is given and never waits for the main thread; the
// destructor joins it (the request ends within its time-out). Every failure ends as -1,
// reported at level 2 (nothing shown).
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "mail/ScaricamentoWeb.h"

class QObject;

class TVersionCheckerThread {
public:
    // `indirizzo`: the update list's URL, empty when no web service is set (no request, -1).
    TVersionCheckerThread(std::string indirizzo, std::string cartellaTemp);
    ~TVersionCheckerThread();
    TVersionCheckerThread(const TVersionCheckerThread&) = delete;
    TVersionCheckerThread& operator=(const TVersionCheckerThread&) = delete;

    void ImpostaParametri(std::string chiave, std::string versione, std::function<void(int)> esito);
    // Starts the thread; the result is queued on `contesto` (null: the application).
    void Resume(QObject* contesto = nullptr);
    void Join();

    // The work of the thread, run where it is called.
    int VerificaVersione();
    // The value of the first line "name=value" whose name is `chiave` (without regard to
    // case); "" when the file or the line is missing.
    static std::string LeggiVersione(const std::string& file, const std::string& chiave);

    TScaricamentoWeb Scaricamento;

private:
    std::string indirizzo_, chiave_, versione_;
    std::function<void(int)> esito_;
    std::thread thread_;
};
