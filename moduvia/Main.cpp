// The report template editor program; see ModuviaModules.h for its command line and files.
// The exit code is always 0: the main program waits for the end but does not read it.
#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>

#include "moduvia/FormModuviaMain.h"
#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/ui/UiService.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    try {
        std::vector<std::string> arguments;
        // The arguments arrive whole, without any backslash taken as an escape.
        const QStringList all = QCoreApplication::arguments();
        for (int i = 1; i < all.size(); ++i) arguments.push_back(Cp1252::FromQString(all[i]));
        TFormModuviaMain form;
        // Test hook: once the designer is open, it prints its caption and the data sets of its
        // field picker and is closed, as a user would; the closing window prints its text.
        if (qEnvironmentVariableIsSet("ZV_MODUVIA_CLOSE_WHEN_SHOWN")) {
            QTimer::singleShot(0, &form, [] {
                QWidget* designer = QApplication::activeModalWidget();
                if (designer == nullptr) return;
                std::printf("%s\n", designer->windowTitle().toUtf8().constData());
                if (auto* tree = designer->findChild<QTreeWidget*>("AlberoCampi"))
                    for (int i = 0; i < tree->topLevelItemCount(); ++i)
                        std::printf("%s %d\n", tree->topLevelItem(i)->text(0).toUtf8().constData(),
                                    tree->topLevelItem(i)->childCount());
                std::fflush(stdout);
                designer->close();
            });
            QObject::connect(form.TimerChiusura, &QTimer::timeout, &form, [&form] {
                std::printf("%s\n", form.PnlBorder->text().toUtf8().constData());
                std::fflush(stdout);
            });
        }
        if (form.FormCreate(arguments)) {
            form.show();
            app.exec();
        }
    } catch (const std::exception& e) {
        MessageBoxRequest request;
        request.kind = TMessageKind::Error;
        request.caption = "Moduvia";
        const auto* own = dynamic_cast<const Exception*>(&e);
        request.text = own ? own->Message() : Cp1252::FromUtf8(e.what());
        ShowMessageBox(request);
    }
    return 0;
}
