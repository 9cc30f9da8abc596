#include "mail/CheckComunicazioniThread.h"

#include <memory>

#include "platform/base/Paths.h"
#include "platform/base/SysUtils.h"

TCheckComunicazioniThread::TCheckComunicazioniThread(std::string cartellaTemp)
    : Scaricamento(std::move(cartellaTemp), "CheckComunicazioniThread") {}

TCheckComunicazioniThread::~TCheckComunicazioniThread() {
    Join();
}

void TCheckComunicazioniThread::ImpostaParametri(
    std::string indirizzo, std::string identificativo,
    std::function<void(const TStringList* righe)> esito) {
    indirizzo_ = std::move(indirizzo);
    identificativo_ = std::move(identificativo);
    esito_ = std::move(esito);
}

void TCheckComunicazioniThread::Resume(QObject* contesto) {
    if (thread_.joinable()) return;
    thread_ = std::thread([this, contesto] {
        auto righe = std::make_shared<TStringList>(Execute());
        // Copies only: the queued call may run after this object is gone.
        AccodaSulPrincipale(contesto, [errori = Scaricamento.PrendiErrori(), richiamo = esito_,
                                       sorgente = Scaricamento.Sorgente(), righe] {
            RiportaErrori(errori, sorgente);
            if (richiamo) richiamo(righe.get());
        });
    });
}

void TCheckComunicazioniThread::Join() {
    if (thread_.joinable()) thread_.join();
}

TStringList TCheckComunicazioniThread::Execute() {
    const std::string locale = PathJoin(Scaricamento.CartellaTemp(), "comunicazioni.rgt");
    DeleteFile(locale);
    TStringList righe;
    if (Scaricamento.ScaricaFile(indirizzo_, locale, true).empty()) return righe;
    try {
        if (FileExists(locale)) righe.LoadFromFile(locale);
    } catch (const std::exception&) {
        righe.Clear();
    }
    return righe;
}
