// The background backup: a ZIP copy of the user data folder made on a worker thread, reported
// on the main window's status bar as it starts, ends and fails.
//
// The thread owns copies of everything it is given. Status texts and the date of success reach
// the main thread as queued calls on the context object: the thread never waits for the main
// thread, so the main thread may join it at any time (the destructor joins), and a call queued
// for a context that is gone is dropped. Only the ZIP work runs on the thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/StringList.h"

class QObject;
class TConfigurazione;

// The colours of the status lights: red, green, yellow (0x00BBGGRR).
inline constexpr unsigned ColoreStatoRosso = 255;
inline constexpr unsigned ColoreStatoVerde = 0x8000;
inline constexpr unsigned ColoreStatoGiallo = 0xFFFF;

class TZipThread {
public:
    using TMostraStato = std::function<void(const std::string& testo, unsigned colore)>;

    // The archive comment is the application title, "_" and the data version.
    TZipThread(std::string_view cartellaLibreria, std::string_view archivio,
               std::string_view cartellaRadice, const TStringList& inclusioni,
               const TStringList& esclusioni, std::string_view commento);
    ~TZipThread();
    TZipThread(const TZipThread&) = delete;
    TZipThread& operator=(const TZipThread&) = delete;

    // Where the status goes and which settings take "UltimoBackupBackground" on success; both
    // are used on the main thread only, through `contesto`.
    void Imposta(QObject* contesto, TMostraStato mostraStato, TConfigurazione* configurazione);
    // A folder outside the root, archived under `prefisso` (the shared data folder kept
    // elsewhere). Before Start.
    void AggiungiCartella(std::string_view cartella, std::string_view prefisso);
    void Start();
    // Waits for the thread to end (nothing when it never started).
    void Join();
    bool Finito() const { return finito_; }
    bool Riuscito() const { return riuscito_; }

    // The work of the thread, run where it is called (the thread runs it; tests may call it).
    void Execute();

private:
    void AggiornaStato(const std::string& testo, unsigned colore);

    std::string cartellaLibreria_, archivio_, radice_, commento_;
    TStringList inclusioni_, esclusioni_;
    std::vector<std::pair<std::string, std::string>> cartelle_;
    QObject* contesto_ = nullptr;
    TMostraStato mostraStato_;
    TConfigurazione* configurazione_ = nullptr;
    std::thread thread_;
    std::atomic<bool> finito_{false};
    std::atomic<bool> riuscito_{false};
};

// "Bkg_" + year "_" month "_" day (not padded) + ".bkp" in `cartella`.
std::string NomeBackupBackground(std::string_view cartella, double data);
