/*
 * Downloads the published version list, looks up one product's line and compares its version with
 * the running one. ImpostaParametri comes first, then Resume starts a worker that runs
 * VerificaVersione and queues the outcome, together with the gathered download errors, for the
 * context object's thread. The destructor waits for the worker.
 */
#include "mail/VersionCheckerThread.h"

#include "Support/Versioni.h"
#include "platform/base/Paths.h"
#include "platform/base/StringList.h"
#include "platform/base/SysUtils.h"

TVersionCheckerThread::TVersionCheckerThread(std::string indirizzo, std::string cartellaTemp)
    : Scaricamento(std::move(cartellaTemp), "VersionCheckerThread"),
      indirizzo_(std::move(indirizzo)) {}

// The worker uses this object's members, and destroying a std::thread that is still joinable would
// end the program.
TVersionCheckerThread::~TVersionCheckerThread() {
    Join();
}

// Call before Resume: the worker reads these fields without a lock.
void TVersionCheckerThread::ImpostaParametri(std::string chiave, std::string versione,
                                             std::function<void(int)> esito) {
    chiave_ = std::move(chiave);
    versione_ = std::move(versione);
    esito_ = std::move(esito);
}

void TVersionCheckerThread::Resume(QObject* contesto) {
    // A finished thread stays joinable until Join, so a second Resume does nothing before that.
    if (thread_.joinable()) return;
    thread_ = std::thread([this, contesto] {
        const int esito = VerificaVersione();
        // Copies only: the queued call may run after this object is gone.
        AccodaSulPrincipale(contesto, [errori = Scaricamento.PrendiErrori(), richiamo = esito_,
                                       sorgente = Scaricamento.Sorgente(), esito] {
            RiportaErrori(errori, sorgente);
            if (richiamo) richiamo(esito);
        });
    });
}

void TVersionCheckerThread::Join() {
    if (thread_.joinable()) thread_.join();
}

std::string TVersionCheckerThread::LeggiVersione(const std::string& file,
                                                 const std::string& chiave) {
    if (!FileExists(file)) return {};
    TStringList righe;
    righe.LoadFromFile(file);
    for (int i = 0; i < righe.Count(); ++i) {
        const std::string& riga = righe[i];
        // The first "=" splits the line, so "a=b=c" gives the value "b=c".
        const std::size_t uguale = riga.find('=');
        if (uguale == std::string::npos) continue;
        if (SameText(riga.substr(0, uguale), chiave)) return riga.substr(uguale + 1);
    }
    return {};
}

int TVersionCheckerThread::VerificaVersione() {
    // Overwriting is allowed because "updates.upd" may remain from an earlier check.
    const std::string file = Scaricamento.ScaricaFile(
        indirizzo_, PathJoin(Scaricamento.CartellaTemp(), "updates.upd"), true);
    if (file.empty()) return -1;
    std::string pubblicata;
    try {
        pubblicata = Trim(LeggiVersione(file, chiave_));
    } catch (const std::exception&) {
        return -1;
    }
    if (pubblicata.empty()) return -1;
    // Both texts go through the same conversion; an equal or a lower published version gives 0.
    return VersionToNumber(versione_, 3) < VersionToNumber(pubblicata, 3) ? 1 : 0;
}
