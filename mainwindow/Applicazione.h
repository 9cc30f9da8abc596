// The application object of the main program: the Qt application whose event dispatch hands
// every exception that no handler caught to the error report entry (level 0, the full report
// dialog) and goes on, as the application-events component of the design did.
#pragma once

#include <string>

#include <QApplication>

class TZelvanoApplication : public QApplication {
    Q_OBJECT
public:
    TZelvanoApplication(int& argc, char** argv);
    ~TZelvanoApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Loads Qt's own texts (message-box and dialog buttons, file dialogs, context menus) in the
// program's language, replacing the ones loaded before; false when the distribution's
// translation is not installed (Qt's English texts stay).
bool CaricaTraduzioniQt(const std::string& lingua);

// The Qt language code of one of the program's languages ("Italiano" -> "it"); Italian for an
// unknown one.
std::string CodiceLinguaQt(const std::string& lingua);
// The entry's handler of an exception that reached the event loop.
void AppEventsException(const std::exception* eccezione, const std::string& messaggio);
