/*
 * Fetches a file over HTTP into the temporary folder, copies it to its target and keeps failures
 * as records instead of showing them. ScaricaFile calls CaricaFileHTTP and turns its exception
 * into an empty path. The owner then takes the records with PrendiErrori and passes them to
 * RiportaErrori, a step AccodaSulPrincipale can move to another thread.
 */
#include "mail/ScaricamentoWeb.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "Support/ErrorReport.h"
#include "platform/base/Exception.h"
#include "platform/base/SysUtils.h"

TScaricamentoWeb::TScaricamentoWeb(std::string cartellaTemp, const char* sorgente)
    : cartellaTemp_(std::move(cartellaTemp)), sorgente_(sorgente) {}

THttpResult TScaricamentoWeb::CaricaFileHTTP(const std::string& url) {
    THttpResult r = HttpGetToFile(url, cartellaTemp_, Opzioni);
    if (!r.Ok) {
        std::string testo = r.Reason;
        // A zero status adds nothing; a 404 gives "404 " and then the reason.
        if (r.Status) testo = std::to_string(r.Status) + " " + testo;
        errori_.push_back({"CaricaFileHTTP", url + ": " + testo});
        // Through ScaricaFile one failed GET leaves two records: the one above with the URL and
        // the one of its catch.
        throw Exception(testo);
    }
    return r;
}

std::string TScaricamentoWeb::ScaricaFile(const std::string& url, const std::string& destinazione,
                                          bool sovrascrivi) {
    if (url.empty()) return {};
    try {
        const THttpResult r = CaricaFileHTTP(url);
        if (!sovrascrivi && FileExists(destinazione))
            throw Exception("Il file " + destinazione + " esiste già");
        // No copy is needed when the GET already wrote to the target path.
        if (r.File != destinazione && !CopyFile(r.File, destinazione, false))
            throw Exception("Impossibile copiare " + r.File + " in " + destinazione);
        return destinazione;
    } catch (const std::exception& e) {
        errori_.push_back({"ScaricaFile", e.what()});
        return {};
    }
}

void RiportaErrori(const std::vector<TErroreScaricamento>& errori, const char* sorgente) {
    for (const TErroreScaricamento& e : errori) {
        TErrorInfo info;
        info.displayText = e.messaggio;
        info.message = e.messaggio;
        info.functionName = e.funzione;
        info.sourceFile = sorgente;
        info.level = 2;
        ReportException(info);
    }
}

void AccodaSulPrincipale(QObject* contesto, std::function<void()> lavoro) {
    if (!contesto) contesto = QCoreApplication::instance();
    if (!contesto) {
        // Without an application object there is no thread to queue on, so the work runs at once
        // on the caller's.
        lavoro();
        return;
    }
    QMetaObject::invokeMethod(contesto, std::move(lavoro), Qt::QueuedConnection);
}
