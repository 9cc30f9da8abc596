// The maker's notices: once per start a worker thread downloads the notices page into
// "comunicazioni.rgt" of the per-user "Temp" folder and hands its lines (identifier, "#", the
// notice as one line of HTML) to a callback on the main thread; a failed download gives an
// empty list, reported at level 2 (nothing shown). The installation identifier is kept but
// never sent. Ownership and joining as the version check (VersionCheckerThread.h).
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "mail/ScaricamentoWeb.h"
#include "platform/base/StringList.h"

class QObject;

class TCheckComunicazioniThread {
public:
    explicit TCheckComunicazioniThread(std::string cartellaTemp);
    ~TCheckComunicazioniThread();
    TCheckComunicazioniThread(const TCheckComunicazioniThread&) = delete;
    TCheckComunicazioniThread& operator=(const TCheckComunicazioniThread&) = delete;

    // `indirizzo` empty (no web service set): no request, an empty list.
    void ImpostaParametri(std::string indirizzo, std::string identificativo,
                          std::function<void(const TStringList* righe)> esito);
    void Resume(QObject* contesto = nullptr);
    void Join();

    // The work of the thread: the downloaded lines.
    TStringList Execute();

    TScaricamentoWeb Scaricamento;

private:
    std::string indirizzo_, identificativo_;
    std::function<void(const TStringList*)> esito_;
    std::thread thread_;
};
