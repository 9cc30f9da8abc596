/*
 * Runs one editing session: FormCreate loads the template, then the modules, then blocks in the
 * designer, and only afterwards starts the timer that closes this window. The template in report_
 * and the tables in modules_ are members, so they outlive the designer that works on them. A
 * failed load ends the session before the designer opens.
 */
#include "moduvia/FormModuviaMain.h"

#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/base/Codec.h"
#include "platform/base/Exception.h"
#include "platform/report/TemplateFile.h"
#include "platform/ui/UiService.h"

TFormModuviaMain::TFormModuviaMain(QWidget* parent) : QDialog(parent) {
    setObjectName("FormModuviaMain");
    setWindowTitle(Q("Moduvia"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PnlBorder = new QLabel(Q("Chiusura in corso..."), this);
    PnlBorder->setObjectName("PnlBorder");
    PnlBorder->setAlignment(Qt::AlignCenter);
    PnlBorder->setFrameShape(QFrame::Panel);
    PnlBorder->setFrameShadow(QFrame::Raised);
    QFont bold = PnlBorder->font();
    bold.setBold(true);
    PnlBorder->setFont(bold);
    layout->addWidget(PnlBorder);
    setFixedSize(155, 53);
    TimerChiusura = new QTimer(this);
    TimerChiusura->setObjectName("TimerChiusura");
    TimerChiusura->setInterval(100);
    // The timer is only wired here; FormCreate starts it, so the window cannot close itself before
    // the designer has ended.
    connect(TimerChiusura, &QTimer::timeout, this, [this] { TimerChiusuraTimer(); });
}

TFormModuviaMain::~TFormModuviaMain() = default;

void TFormModuviaMain::ShowError(const std::string& text) {
    MessageBoxRequest r;
    r.kind = TMessageKind::Error;
    r.caption = "Moduvia";
    r.text = text;
    ShowMessageBox(r);
}

// Reads the modules as they stand, so it must follow CaricaDataModules. A data set whose table is
// not found is still listed, with no fields.
std::vector<TfrDesignerDataSet> TFormModuviaMain::DesignerDataSets() const {
    std::vector<TfrDesignerDataSet> list;
    for (const auto& module : modules_.Modules) {
        for (const std::string& name : module->ReportDataSets) {
            TfrDesignerDataSet ds{name, {}};
            if (const TvekMemTable* table = module->TableOfReportDataSet(name))
                for (int i = 0; i < table->FieldCount(); ++i)
                    ds.fields.push_back(table->Fields()[i]->FieldName());
            list.push_back(std::move(ds));
        }
    }
    return list;
}

bool TFormModuviaMain::FormCreate(const std::vector<std::string>& arguments) {
    const TModuviaArguments args = ParseModuviaArguments(arguments);
    // A path that is not an existing file skips the load and leaves report_ empty, but the path
    // still reaches the designer below.
    if (!args.TemplatePath.empty() && QFileInfo(Q(args.TemplatePath)).isFile()) {
        try {
            LoadTemplateFromFile(report_, args.TemplatePath);
        } catch (const Exception& e) {
            ShowError("Impossibile aprire il modello\r\n" + args.TemplatePath + "\r\n" +
                      e.Message());
            // The timer has not been started here, and main skips both show and the event loop on
            // false.
            return false;
        }
    }
    if (args.HasModules) {
        try {
            modules_.CaricaDataModules(args.ListPath, args.DataSetFolder);
        } catch (const EModuviaFile& e) {
            ShowError("Impossibile leggere il file\r\n" + e.Path + "\r\n" + e.Message);
            return false;
        }
    }
    {
        // The inner block destroys the designer before the closing timer starts.
        TfrDesigner designer(report_, args.TemplatePath, DesignerDataSets());
        designer.setWindowTitle(Q("Moduvia - " + args.TemplatePath));
        designer.setWindowState(Qt::WindowMaximized);
        ShowModal(designer);
    }
    TimerChiusura->start();
    return true;
}

void TFormModuviaMain::TimerChiusuraTimer() {
    // A QTimer repeats by default, so it is stopped before close to keep the handler from running
    // again.
    TimerChiusura->stop();
    close();
}
