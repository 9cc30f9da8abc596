// The report-template download viewer: argument 1 the tab-list URL, argument 2 the download
// folder; the exit code is the number of files downloaded (at most 255).
#include <cstdio>

#include <QApplication>
#include <QListWidget>
#include <QTabBar>
#include <QTimer>

#include "Support/Cartelle.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "viewers/trillo/FormTrillo.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The viewer's own folder ("ReportUpdater"): its "Config/Config.ini" seeds the proxy.
    SetAppDir(Cp1252::FromQString(QCoreApplication::applicationDirPath() + "/"));
    int codice = 0;
    try {
        std::vector<std::string> argomenti;
        for (int i = 1; i < argc; ++i)
            argomenti.push_back(Cp1252::FromQString(QString::fromLocal8Bit(argv[i])));
        TFormTrillo finestra(argomenti);
        // Test hook (never set by the program): once the first page is shown, the window
        // follows each link of the variable (separated by "|"), prints its tabs and downloads
        // and is closed, as a user would.
        const QByteArray copione = qgetenv("ZV_TRILLO_COLLEGAMENTI");
        if (qEnvironmentVariableIsSet("ZV_TRILLO_COLLEGAMENTI"))
            QTimer::singleShot(0, &finestra, [&finestra, copione] {
                for (const QByteArray& c : copione.split('|'))
                    if (!c.isEmpty()) finestra.HtmlViewHotSpotClick(c.toStdString());
                for (int i = 0; i < finestra.Tabs->count(); ++i)
                    std::printf("tab:%s\n", finestra.Tabs->tabText(i).toUtf8().constData());
                for (int i = 0; i < finestra.ListaDownload->count(); ++i)
                    std::printf("download:%s\n",
                                finestra.ListaDownload->item(i)->text().toUtf8().constData());
                std::fflush(stdout);
                finestra.close();
            });
        finestra.showMaximized();
        app.exec();
        codice = finestra.ExitCode();
    } catch (const std::exception& e) {
        const auto* nostra = dynamic_cast<const Exception*>(&e);
        ErroreTrillo(nostra ? nostra->Message() : Cp1252::FromUtf8(e.what()));
    }
    return codice;
}
