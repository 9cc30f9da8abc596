// The report template editor in-process over exchange files written as the main program
// writes them (the datapacket writer, empty ".dsr" placeholders, the list of modules), then the
// real program: a shipped template edited, saved and printed to a PDF that pdftotext reads.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "datastore/TableDesigns.h"
#include "moduvia/FormModuviaMain.h"
#include "platform/base/Codec.h"
#include "platform/report/DataSetCursor.h"
#include "platform/report/Exports.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/TemplateFile.h"
#include "reports/Xmldataset.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// A file that cannot be opened gives a marker instead of an error, so a comparison fails with
// readable text.
std::string ReadBytes(const std::string& path) {
    QFile f(Q(path));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

// Creates the missing folders first. The file is opened without text mode, so "\r\n" in a list is
// written exactly as given. A failed `ASSERT_TRUE` leaves just this helper.
void WriteBytes(const std::string& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(Q(path)).path());
    QFile f(Q(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The exchange files of a hand-over: the list, the folder with blanks in its name (as a user
// data folder may have) and, per module, tables as ".dst" and report data sets as ".dsr".
struct Exchange {
    // Declared first because the paths below are built from it while the members are initialised.
    TempDir dir;
    std::string list = dir.File("Moduvia/DataModules.lst");
    // Ends with a slash, since module names are appended to it directly.
    std::string folder = dir.File("Dati utente/Temp/DataSets/");
    std::string templ = dir.File("Report/FT.Prova.frf");

    void Lines(const std::string& text) { WriteBytes(list, text); }
    // Builds the table from its design and saves it as the main program would, so the file carries
    // the real field list. With no rows it still writes a file that holds the structure alone.
    // `module` may contain "..", which one test uses to put a table beside the data set folder.
    void Table(const std::string& module, const char* tableName,
               const std::vector<std::vector<std::pair<const char*, std::string>>>& rows) {
        auto t = CreateDesignedTable(tableName);
        if (!t->Active()) t->Open();
        for (const auto& row : rows) {
            t->Append();
            for (const auto& [field, value] : row) t->FieldByName(field)->SetAsString(value);
            t->Post();
        }
        QDir().mkpath(Q(folder + module));
        TXMLDataset(t.get()).SaveToFile(folder + module + "/" + tableName + ".dst");
    }
    void Report(const std::string& module, const std::string& name) {
        // The file is empty, so its name is the whole message: it announces a report data set.
        WriteBytes(folder + module + "/" + name + ".dsr", "");
    }
    // DC with the company and customers tables and their report data sets; DcVantix with one
    // report data set whose table was not handed over.
    void Standard() {
        Lines("DC\r\nDcVantix\r\n");
        Table("DC", "TabellaDitta", {{{"Denominazione", "Rossi S.r.l."}, {"Citta", "Roma"}}});
        Table("DC", "TabellaClienti",
              {{{"Denominazione", "Bianchi"}}, {{"Denominazione", "Verdi"}}});
        Report("DC", "ReportDitta");
        Report("DC", "ReportClienti");
        Report("DcVantix", "ReporMovimentiAgente");
    }
    // The order the program expects: template, list of modules, data set folder.
    std::vector<std::string> Arguments() const { return {templ, list, folder}; }
};

// A template with a band bound to DC.ReportDitta, one to a data set nobody hands over, and a
// text object over the company.
std::string BoundTemplate() {
    TfrTemplate t;
    TfrPage& page = t.AddPage();
    TfrBand& ditta = page.AddBand(std::make_unique<TfrBand>(TfrBandType::MasterData, "Ditta", 24));
    ditta.dataset = "ReportDitta";
    auto memo = std::make_unique<TfrMemoView>();
    memo->name = "MemoDitta";
    memo->width = 300;
    memo->height = 20;
    // The field name is quoted inside the brackets, which is the form the report engine reads as
    // data set and field.
    memo->SetText("[ReportDitta.\"Denominazione\"]");
    ditta.AddObject(std::move(memo));
    // Bound to a name that no module supplies, to show that opening and saving do not drop a
    // binding that cannot be resolved.
    page.AddBand(std::make_unique<TfrBand>(TfrBandType::DetailData, "Altro", 18)).dataset =
        "DatiAssenti";
    return SaveTemplateToString(t);
}

// Answers the designer with `action` and closes it as the user's close button would.
ScriptedUi& AnswerDesigner(ScriptedUi& ui, std::function<void(TfrDesigner&)> action) {
    return ui.AnswerModal([action](QDialog& dialog) {
        auto& designer = dynamic_cast<TfrDesigner&>(dialog);
        EXPECT_TRUE(designer.windowState() & Qt::WindowMaximized);
        action(designer);
        return static_cast<int>(mrCancel);
    });
}

// The selected object put where the title band is free, wide enough for its text to stay on
// one line.
void Place(TfrDesigner& d) {
    for (auto [label, value] :
         {std::pair{"X", "0"}, std::pair{"Y", "176"}, std::pair{"Larghezza", "500"}})
        for (int r = 0; r < d.GrigliaProprieta->rowCount(); ++r)
            if (S(d.GrigliaProprieta->item(r, 0)->text()) == label)
                d.GrigliaProprieta->item(r, 1)->setText(value);
    ASSERT_EQ(d.SelectedView()->width, 500);
    ASSERT_EQ(d.SelectedView()->y, 176);
}

std::vector<std::string> Names(const TModuviaModules& m) {
    std::vector<std::string> names;
    for (const auto& module : m.Modules) names.push_back(module->Name);
    return names;
}

}  // namespace

// The list has two lines, so the first two of the five standing modules are renamed and the other
// three keep their default names and stay empty.
TEST(Moduvia, TwoListLinesNameTwoModulesFilledFromTheirFolders) {
    Exchange x;
    x.Standard();
    WriteBytes(x.templ, BoundTemplate());
    ScriptedUi ui;
    std::vector<TfrDesignerDataSet> picked;
    // These checks run inside `FormCreate`, while the designer is open. The data sets are listed
    // module by module and by name within a module, so "ReportClienti" comes first although
    // "ReportDitta" was written first.
    AnswerDesigner(ui, [&](TfrDesigner& d) {
        EXPECT_EQ(d.FileName(), x.templ);
        ASSERT_EQ(d.AlberoCampi->topLevelItemCount(), 3);
        EXPECT_EQ(S(d.AlberoCampi->topLevelItem(0)->text(0)), "ReportClienti");
        EXPECT_EQ(S(d.AlberoCampi->topLevelItem(1)->text(0)), "ReportDitta");
        EXPECT_EQ(S(d.AlberoCampi->topLevelItem(2)->text(0)), "ReporMovimentiAgente");
        // Its table was not handed over, so the data set is offered by name but has no fields
        // under it.
        EXPECT_EQ(d.AlberoCampi->topLevelItem(2)->childCount(), 0);
        EXPECT_EQ(S(d.AlberoCampi->topLevelItem(1)->child(1)->text(0)), "Denominazione");
    });
    TFormModuviaMain form;
    ASSERT_TRUE(form.FormCreate(x.Arguments()));
    EXPECT_EQ(ui.Last().caption, "frDesigner");
    EXPECT_EQ(Names(form.Modules()),
              (std::vector<std::string>{"DC", "DcVantix", "DC3", "DC4", "DC5"}));
    TDataModuleModuvia& dc = *form.Modules().Modules[0];
    // Tables are ordered by name too: customers at index 0, company at index 1.
    ASSERT_EQ(dc.Tables.size(), 2u);
    EXPECT_EQ(dc.Tables[0]->Name, "TabellaClienti");
    EXPECT_EQ(dc.Tables[1]->Name, "TabellaDitta");
    EXPECT_TRUE(dc.Tables[0]->Active());
    EXPECT_EQ(dc.Tables[0]->RecordCount(), 2);
    EXPECT_EQ(dc.Tables[1]->FieldByName("Denominazione")->AsString(), "Rossi S.r.l.");
    EXPECT_EQ(dc.ReportDataSets, (std::vector<std::string>{"ReportClienti", "ReportDitta"}));
    EXPECT_EQ(dc.TableOfReportDataSet("ReportDitta"), dc.Tables[1].get());
    EXPECT_TRUE(form.Modules().Modules[1]->Tables.empty());
    // A data set without a table is kept, and looking up its table gives null. Callers have to
    // check for that before they use it.
    EXPECT_EQ(form.Modules().Modules[1]->TableOfReportDataSet("ReporMovimentiAgente"), nullptr);
    for (int i = 2; i < 5; ++i) {
        EXPECT_TRUE(form.Modules().Modules[static_cast<std::size_t>(i)]->Tables.empty());
        EXPECT_TRUE(form.Modules().Modules[static_cast<std::size_t>(i)]->ReportDataSets.empty());
    }

    // The designer closed: the small window shows and its timer ends the program.
    EXPECT_TRUE(form.TimerChiusura->isActive());
    EXPECT_EQ(form.TimerChiusura->interval(), 100);
    form.show();
    EXPECT_EQ(S(form.PnlBorder->text()), "Chiusura in corso...");
    EXPECT_EQ(RenderProblems(form, form.size(), "FormModuviaMain"), std::vector<std::string>{});
    // Keeps the event loop running while it waits. Without that the 100 ms timer could not fire
    // and the window would stay open.
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 2000);
}

TEST(Moduvia, ABandBoundToAReportDataSetKeepsItsBindingThroughASave) {
    Exchange x;
    x.Standard();
    WriteBytes(x.templ, BoundTemplate());
    ScriptedUi ui;
    AnswerDesigner(ui, [&](TfrDesigner& d) {
        // First band, first object: the text object that `BoundTemplate` placed there.
        d.Select(0, 0);
        d.EditTesto->setPlainText(
            Q("Ditta [ReportDitta.\"Denominazione\"] di [ReportDitta.\"Citta\"]"));
        QTest::mouseClick(d.BtnSalva, Qt::LeftButton);
    });
    TFormModuviaMain form;
    ASSERT_TRUE(form.FormCreate(x.Arguments()));

    // A new engine reads the file, so the checks see what was saved and not the designer's own
    // copy.
    TfrReport engine;
    engine.LoadFromFile(x.templ);
    EXPECT_EQ(engine.Template().pages[0]->Bands()[0]->dataset, "ReportDitta");
    EXPECT_EQ(engine.Template().pages[0]->Bands()[1]->dataset, "DatiAssenti");
    // The engine prepares the saved template over the rebuilt tables.
    TDataModuleModuvia& dc = *form.Modules().Modules[0];
    // Registered by address, so the cursor has to exist until the report is prepared.
    // "DatiAssenti" gets no cursor, and preparation must still complete.
    TfrDataSetCursor ditta(*dc.TableOfReportDataSet("ReportDitta"));
    engine.RegisterDataset("ReportDitta", &ditta);
    engine.PrepareReport();
    std::string printed;
    for (const auto& item : engine.Prepared().pages.at(0).items)
        if (item.objectName == "MemoDitta") printed = item.PlainText();
    EXPECT_EQ(printed, "Ditta Rossi S.r.l. di Roma");
}

// Names "DC1" to "DC5" show that the list was not read, not even when its path is given as the
// second argument: without the folder there is nothing to fill the modules from. The designer
// still opens in all three cases.
TEST(Moduvia, FewerThanThreeArgumentsLeaveTheModulesUnnamed) {
    Exchange x;
    x.Standard();
    WriteBytes(x.templ, BoundTemplate());
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {x.templ}, {x.templ, x.list}}) {
        ScriptedUi ui;
        bool loaded = false;
        AnswerDesigner(ui, [&](TfrDesigner& d) {
            // Tests for a page before looking at its bands, since the report may have none when no
            // template was named.
            loaded = !d.Report().pages.empty() && !d.Report().pages[0]->Bands().empty();
            EXPECT_EQ(d.AlberoCampi->topLevelItemCount(), 0);
        });
        TFormModuviaMain form;
        ASSERT_TRUE(form.FormCreate(args));
        // A template counts as loaded when it was passed at all, so this is false for the empty
        // argument list alone.
        EXPECT_EQ(loaded, !args.empty());
        EXPECT_EQ(Names(form.Modules()),
                  (std::vector<std::string>{"DC1", "DC2", "DC3", "DC4", "DC5"}));
    }
}

// `Standard` writes no template, so the designer has to start from one page without bands.
TEST(Moduvia, AMissingTemplateStartsEmptyAndIsSavedToItsPath) {
    Exchange x;
    x.Standard();
    ScriptedUi ui;
    AnswerDesigner(ui, [&](TfrDesigner& d) {
        EXPECT_TRUE(d.Report().pages.at(0)->Bands().empty());
        // The order matters: the text button places its object on a band, and the page has none
        // until this click.
        QTest::mouseClick(d.BtnAggiungiBanda, Qt::LeftButton);
        QTest::mouseClick(d.BtnTesto, Qt::LeftButton);
        QTest::mouseClick(d.BtnSalva, Qt::LeftButton);
    });
    // Runs before the clicks above, which wait for `FormCreate`. Nothing else here creates this
    // folder, and the save needs it.
    QDir().mkpath(Q(x.dir.File("Report")));
    TFormModuviaMain form;
    ASSERT_TRUE(form.FormCreate(x.Arguments()));
    TfrTemplate saved;
    LoadTemplateFromFile(saved, x.templ);
    ASSERT_EQ(saved.pages.at(0)->Bands().size(), 1u);
    // The designer names a new text object by itself, and the first one is "Memo1".
    EXPECT_EQ(saved.pages[0]->Bands()[0]->Objects().at(0)->name, "Memo1");
}

// Five modules exist from the start, and a sixth line makes one more. The sixth is the one given
// data, which shows that an added module is filled like the others. This list ends its lines with
// "\n" alone, while `Standard` uses "\r\n".
TEST(Moduvia, ListLinesBeyondFiveGetModulesOfTheirOwn) {
    Exchange x;
    x.Lines("A\nB\nC\nD\nE\nSesto\n");
    x.Table("Sesto", "TabellaDitta", {{{"Denominazione", "Sei"}}});
    x.Report("Sesto", "ReportDitta");
    TModuviaModules modules;
    modules.CaricaDataModules(x.list, x.folder);
    EXPECT_EQ(Names(modules), (std::vector<std::string>{"A", "B", "C", "D", "E", "Sesto"}));
    ASSERT_EQ(modules.Modules[5]->Tables.size(), 1u);
    EXPECT_EQ(modules.Modules[5]->Tables[0]->FieldByName("Denominazione")->AsString(), "Sei");
    EXPECT_EQ(modules.Modules[5]->ReportDataSets, (std::vector<std::string>{"ReportDitta"}));
}

// The first line gives module 1 the name "DC2", which is also the default name of module 2. Lines
// go by position, so "Altro" renames module 2. A search by name could have hit module 1 a second
// time.
TEST(Moduvia, ALineNamingALaterModuleRenamesOnlyItsOwn) {
    Exchange x;
    x.Lines("DC2\nAltro\n");
    TModuviaModules modules;
    modules.CaricaDataModules(x.list, x.folder);
    EXPECT_EQ(Names(modules), (std::vector<std::string>{"DC2", "Altro", "DC3", "DC4", "DC5"}));
}

TEST(Moduvia, AListLineCannotLeadOutsideTheDataSetFolder) {
    Exchange x;
    // Appended to the folder, ".." means its parent and "../DataSets" leads back to the folder
    // itself. Both lines still name a module, but that module gets no tables. The third line is
    // loaded as usual, so such a line does not stop the rest of the list.
    x.Lines("..\r\n../DataSets\r\nDC\r\n");
    x.Table("DC", "TabellaDitta", {});
    // A table beside the dataset folder, which "../DataSets" would reach from a module folder.
    x.Table("../Fuori", "TabellaClienti", {});
    TModuviaModules modules;
    modules.CaricaDataModules(x.list, x.folder);
    EXPECT_EQ(Names(modules), (std::vector<std::string>{"..", "../DataSets", "DC", "DC4", "DC5"}));
    EXPECT_TRUE(modules.Modules[0]->Tables.empty());
    EXPECT_TRUE(modules.Modules[1]->Tables.empty());
    EXPECT_EQ(modules.Modules[2]->Tables.size(), 1u);
}

// A failure at any of the three stages, list, tables or template, gives one error message and a
// false result from `FormCreate`. No answer for the designer is prepared, because it must not
// open.
TEST(Moduvia, AFileThatCannotBeReadIsShownAndEndsTheProgram) {
    // `prepare` sets up the files, `file` tells which path the message must name, and `message` is
    // a part of its text. An empty `message` is found in any text, so those cases check the path
    // alone.
    struct Case {
        const char* name;
        std::function<void(Exchange&)> prepare;
        std::function<std::string(const Exchange&)> file;
        const char* message;
    };
    const Case cases[] = {
        {"MissingList", [](Exchange&) {}, [](const Exchange& x) { return x.list; }, ""},
        {"UnreadableTable",
         [](Exchange& x) {
             x.Standard();
             std::string bad = ReadBytes(x.folder + "DC/TabellaDitta.dst");
             // Swaps the 15 characters of the version for another 15. If they were not in the
             // file, `replace` would throw, so the case cannot pass on a file left unchanged.
             bad.replace(bad.find("version=\"2.000\""), 15, "version=\"9.000\"");
             WriteBytes(x.folder + "DC/TabellaDitta.dst", bad);
         },
         [](const Exchange& x) { return x.folder + "DC/TabellaDitta.dst"; },
         "Incompatible file verion"},
        {"BrokenTemplate",
         [](Exchange& x) {
             x.Standard();
             WriteBytes(x.templ, "non un modello");
         },
         [](const Exchange& x) { return x.templ; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange x;
        c.prepare(x);
        ScriptedUi ui;
        // Prepared before `FormCreate`, since the message is shown and answered inside that call.
        ui.AnswerMessage(IDOK);
        TFormModuviaMain form;
        EXPECT_FALSE(form.FormCreate(x.Arguments()));
        ASSERT_EQ(ui.History().size(), 1u);
        EXPECT_EQ(ui.Last().caption, "Moduvia");
        EXPECT_EQ(ui.Last().message.kind, TMessageKind::Error);
        // The path must be on a line of its own, with a line break before and after it.
        EXPECT_NE(ui.Last().text.find("\r\n" + c.file(x) + "\r\n"), std::string::npos)
            << ui.Last().text;
        EXPECT_NE(ui.Last().text.find(c.message), std::string::npos) << ui.Last().text;
        // The closing timer belongs to the path where the designer has run. Here the false result
        // is what tells the caller to stop.
        EXPECT_FALSE(form.TimerChiusura->isActive());
    }
}

// The real program on a shipped template: the designer opens maximised over the rebuilt data
// sets and closes; the closing window ends the program with exit code 0.
TEST(ModuviaProgram, StartsOnAShippedTemplateAndEndsAfterTheDesigner) {
    Exchange x;
    x.Standard();
    // Works on a copy in the temporary folder, so the shipped template is not touched.
    WriteBytes(x.templ, ReadBytes(ZV_PROGRAM_DIR "/Default/FT.Predefinito.frf"));
    QProcess moduvia;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The designer runs in another process, where `AnswerDesigner` cannot reach it, so the program
    // is told through its environment to close it.
    env.insert("ZV_MODUVIA_CLOSE_WHEN_SHOWN", "1");
    // Qt's offscreen platform lets the program open its windows without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    moduvia.setProcessEnvironment(env);
    moduvia.setWorkingDirectory(Q(x.dir.File("Report")));
    // The arguments are passed as a list, so the blank in "Dati utente" needs no quoting.
    moduvia.start(ZV_PROGRAM_DIR "/libs/Moduvia", {Q(x.templ), Q(x.list), Q(x.folder)});
    ASSERT_TRUE(moduvia.waitForFinished(60000));
    EXPECT_EQ(moduvia.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(moduvia.exitCode(), 0);
    const std::string out = moduvia.readAllStandardOutput().toStdString();
    auto fields = [](const char* table) {
        return std::to_string(FindTableDesign(table)->Fields.size());
    };
    // Expects the window's caption, one line per data set with its number of fields, then the
    // closing text. The numbers come from the table designs, so a new field does not break the
    // test. The data set without a table counts 0.
    EXPECT_EQ(out, "Moduvia - " + x.templ + "\nReportClienti " + fields("TabellaClienti") +
                       "\nReportDitta " + fields("TabellaDitta") +
                       "\nReporMovimentiAgente 0\nChiusura in corso...\n");
}

// The whole road in-process: the shipped template over the handed-over tables, a new text put
// on its title band through the designer, saved in place and printed by the engine to a PDF.
TEST(ModuviaProgram, EditedShippedTemplatePrintsTheNewTextToPdf) {
    Exchange x;
    x.Standard();
    const std::string shipped = ReadBytes(ZV_PROGRAM_DIR "/Default/FT.Predefinito.frf");
    WriteBytes(x.templ, shipped);
    ScriptedUi ui;
    AnswerDesigner(ui, [&](TfrDesigner& d) {
        // Index -1 selects the band itself and no object on it, so the new text is placed on that
        // band.
        d.Select(0, -1);
        QTest::mouseClick(d.BtnTesto, Qt::LeftButton);
        d.EditTesto->setPlainText(Q("Stampato con Moduvia per "));
        QTreeWidgetItem* ditta = d.AlberoCampi->findItems("ReportDitta", Qt::MatchExactly).at(0);
        QTreeWidgetItem* field = nullptr;
        // Looks the field up by name, so the test does not depend on its position in the table's
        // design.
        for (int i = 0; i < ditta->childCount(); ++i)
            if (ditta->child(i)->text(0) == "Denominazione") field = ditta->child(i);
        ASSERT_NE(field, nullptr);
        d.AlberoCampi->setCurrentItem(field);
        // Adds the current field to the text typed above, whose trailing blank separates it from
        // the company's name.
        QTest::mouseClick(d.BtnInserisciCampo, Qt::LeftButton);
        Place(d);
        ditta->setExpanded(true);
        // Rendered at a common screen's size rather than the offscreen screen's.
        d.setWindowState(Qt::WindowNoState);
        EXPECT_EQ(RenderProblems(d, QSize(1600, 900), "ModuviaDesigner"),
                  std::vector<std::string>{});
        // Saved after the rendering check, while the designer is still open. The engine below
        // reads this file.
        QTest::mouseClick(d.BtnSalva, Qt::LeftButton);
        d.hide();
    });
    TFormModuviaMain form;
    ASSERT_TRUE(form.FormCreate(x.Arguments()));
    EXPECT_NE(ReadBytes(x.templ), shipped);

    TfrReport engine;
    engine.LoadFromFile(x.templ);
    // The engine keeps the cursors' addresses. Holding them by `unique_ptr` leaves those addresses
    // unchanged when the vector grows.
    std::vector<std::unique_ptr<TfrDataSetCursor>> cursors;
    for (const auto& module : form.Modules().Modules)
        for (const std::string& name : module->ReportDataSets)
            if (TvekMemTable* table = module->TableOfReportDataSet(name)) {
                cursors.push_back(std::make_unique<TfrDataSetCursor>(*table));
                engine.RegisterDataset(name, cursors.back().get());
            }
    engine.PrepareReport();
    const std::string pdf = x.dir.File("Stampa.pdf");
    ExportPdf(engine.Prepared(), pdf);
    QProcess pdftotext;
    // The "-" sends the text to standard output, where it is read back. The tool has to be
    // installed on the machine that runs the test.
    pdftotext.start("pdftotext", {Q(pdf), "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const std::string text = pdftotext.readAllStandardOutput().toStdString();
    // The search needs the whole sentence on one line, which is why `Place` makes the object 500
    // wide.
    EXPECT_NE(text.find("Stampato con Moduvia per Rossi S.r.l."), std::string::npos) << text;
}
