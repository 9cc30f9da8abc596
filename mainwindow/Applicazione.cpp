/*
 * Turns exceptions that escape event handling into error reports and keeps one Qt translator
 * installed at a time. The translator sits in a static of the loading function, which start-up
 * calls again to change language and the destructor calls with an empty name to unload.
 */
#include "mainwindow/Applicazione.h"

#include <memory>

#include <QLibraryInfo>
#include <QTranslator>

#include "Support/ErrorReport.h"
#include "Support/Messaggi.h"
#include "platform/base/SysUtils.h"

TZelvanoApplication::TZelvanoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TZelvanoApplication::~TZelvanoApplication() {
    // Runs before the base destructor, so the translator is removed while the application object
    // still exists.
    CaricaTraduzioniQt("");
}

void AppEventsException(const std::exception* eccezione, const std::string& messaggio) {
    TErrorInfo info;
    info.message = messaggio;
    info.functionName = "AppEventsException";
    info.sourceFile = "AnteprimaFattura";
    // Null when the thrown object is not a std::exception; otherwise valid only while the catch
    // block runs.
    info.object = eccezione;
    info.level = 0;
    ReportException(info);
}

bool TZelvanoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        AppEventsException(&e, e.what());
    } catch (...) {
        AppEventsException(nullptr, "Eccezione sconosciuta");
    }
    // Reached only after a caught exception: the event counts as not handled.
    return false;
}

std::string CodiceLinguaQt(const std::string& lingua) {
    struct Voce {
        const char* lingua;
        const char* codice;
    };
    static constexpr Voce kLingue[] = {{"Italiano", "it"}, {"English", "en"},  {"Deutsch", "de"},
                                       {"Français", "fr"}, {"Francais", "fr"}, {"Español", "es"},
                                       {"Espanol", "es"}};
    for (const Voce& v : kLingue)
        if (AnsiSameText(lingua, v.lingua)) return v.codice;
    return "it";
}

bool CaricaTraduzioniQt(const std::string& lingua) {
    static std::unique_ptr<QTranslator> caricate;
    // The old translator goes first, so a failed load leaves none installed, not the previous
    // language.
    if (caricate) {
        QCoreApplication::removeTranslator(caricate.get());
        caricate.reset();
    }
    // An empty language only drops the loaded texts (the application's end).
    if (lingua.empty()) return false;
    auto traduzioni = std::make_unique<QTranslator>();
    // "Deutsch" gives "qtbase_de"; an unlisted name gives "qtbase_it".
    const QString nome = QString("qtbase_") + QString::fromLatin1(CodiceLinguaQt(lingua).c_str());
    if (!traduzioni->load(nome, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
    QCoreApplication::installTranslator(traduzioni.get());
    // Qt does not own an installed translator; the move keeps its address, so Qt's pointer stays
    // valid.
    caricate = std::move(traduzioni);
    return true;
}
