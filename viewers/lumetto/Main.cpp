// The help viewer program: argument 1 is the page to show; the exit code is always 0.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "Support/Cartelle.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/ui/UiService.h"
#include "viewers/lumetto/FormHelp.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ImpostaRitardoSuggerimenti(app);
    // The viewer lives in the program folder's "Help" folder; its button pictures are the
    // program's, in the folder above.
    SetAppDir(
        Cp1252::FromQString(QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..") + "/"));
    try {
        const std::string page =
            argc > 1 ? Cp1252::FromQString(QString::fromLocal8Bit(argv[1])) : std::string();
        auto* form = new TFormHelp(page);
        form->setAttribute(Qt::WA_DeleteOnClose);
        // Test hook: once shown, the window prints its caption and is closed, as a user would.
        if (qEnvironmentVariableIsSet("ZV_LUMETTO_CLOSE_WHEN_SHOWN"))
            QTimer::singleShot(0, form, [form] {
                std::printf("%s\n", form->windowTitle().toUtf8().constData());
                std::fflush(stdout);
                form->close();
            });
        form->show();
        app.exec();
    } catch (const std::exception& e) {
        MessageBoxRequest request;
        request.kind = TMessageKind::Error;
        request.caption = "Lumetto";
        const auto* own = dynamic_cast<const Exception*>(&e);
        request.text = own ? own->Message() : Cp1252::FromUtf8(e.what());
        ShowMessageBox(request);
    }
    return 0;
}
