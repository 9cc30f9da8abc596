// The support-contact program: completes and sends one support request handed over by the main
// program (see FormAssistMain.h for its arguments). The exit code is always 0.
#include <QApplication>
#include <QTimer>

#include "Support/Controlli.h"
#include "assist/ConfigurazioneAssist.h"
#include "assist/FormAssistMain.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/base/Paths.h"
#include "platform/base/SafeFile.h"
#include "platform/ui/UiService.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    try {
        std::vector<std::string> argomenti;
        // The arguments arrive whole, as the main program's argument vector gave them, in the
        // system's UTF-8: back to the program's text.
        for (int i = 1; i < argc; ++i) argomenti.push_back(ProgramPath(argv[i]));
        assist::ImpostaChiaveFissa();
        assist::TFormAssistMain form(argomenti);
        // Test hook: once shown, the window writes its caption, the arguments it holds and its
        // sender (UTF-8) to the file the variable names, and is closed as a user would.
        const QString rapporto = qEnvironmentVariable("ZV_ASSIST_CLOSE_WHEN_SHOWN");
        if (!rapporto.isEmpty()) {
            QTimer::singleShot(0, &form, [&form, rapporto] {
                std::string testo = S(form.windowTitle()) + "\n";
                for (int i = 1; i <= 8; ++i)
                    testo += std::to_string(i) + "=" + form.Argomento(i) + "\n";
                testo += "Mittente=" + S(form.EditS_Mittente->text()) + "\n";
                WriteFileAtomically(Cp1252::FromQString(rapporto), Cp1252::ToUtf8(testo));
                form.close();
            });
        }
        form.show();
        app.exec();
    } catch (const std::exception& e) {
        MessageBoxRequest request;
        request.kind = TMessageKind::Error;
        request.caption = "Assist";
        request.text = ExceptionMessage(e);
        ShowMessageBox(request);
    }
    return 0;
}
