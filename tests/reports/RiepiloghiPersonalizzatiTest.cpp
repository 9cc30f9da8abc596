// Custom summaries: the pivot table as a table of cases over a small result set; the choice of
// a summary file and the export boxes through the chooser's widgets; and the runs end to end
// through the real SQLite ODBC driver: the shipped pivot summary exported as XLS (read back with
// Debian's spreadsheet reader), CSV and HTML (exact bytes), a summary printed through its own
// template, and the failures that export nothing.
#include <QTest>

#include "Support/AnteprimaStampa.h"
#include "platform/base/Codec.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/report/Exports.h"
#include "platform/report/Report.h"
#include "reports/SceltaRiepilogo.h"
#include "reports/TabellaPivot.h"
#include "tests/registries/RegistriTestKit.h"
#include "tests/reports/RiepiloghiOdbc.h"
#include "tests/testkit/FormRender.h"

namespace {

// ---------------------------------------------------------------------------------------------
// The pivot table

struct RigaRisultato {
    const char* cliente;
    const char* anno;
    double valore;
};

// One case of the table: the rows fed in, the column the cells come from, and the whole pivot
// written as one string in the form Contenuto produces.
struct CasoPivot {
    const char* nome;
    std::vector<RigaRisultato> righe;
    const char* cella;   // the cell column: Importo, Valuta, Bcd, Intero or Testo
    const char* atteso;  // "Row|<columns>;<row>|<cells>;..."
    // The type wanted for each column after "Row". It follows the kind of cell column: the three
    // amount kinds give ftFloat, while integers and counted texts give ftInteger.
    TFieldType tipoCelle;
};

// A result set with one cell column of every kind the pivot tells apart.
std::unique_ptr<TvekMemTable> Risultato(const std::vector<RigaRisultato>& righe) {
    auto t = std::make_unique<TvekMemTable>();
    t->FieldDefs().Add("Cliente", ftString, 40);
    t->FieldDefs().Add("Anno", ftString, 10);
    t->FieldDefs().Add("Importo", ftFloat);
    t->FieldDefs().Add("Valuta", ftCurrency);
    t->FieldDefs().Add("Bcd", ftBCD);
    t->FieldDefs().Add("Intero", ftInteger);
    t->FieldDefs().Add("Testo", ftString, 20);
    t->CreateTable();
    t->Open();
    for (const RigaRisultato& r : righe) {
        t->Append();
        t->FieldByName("Cliente")->SetAsString(r.cliente);
        t->FieldByName("Anno")->SetAsString(r.anno);
        // One value goes into all three amount columns, so their cases can expect the same cells
        // and differ only in the source type.
        for (const char* c : {"Importo", "Valuta", "Bcd"}) t->FieldByName(c)->SetAsFloat(r.valore);
        // The cast drops the decimals before any summing: 10.5 and 4.5 become 10 and 4, which is
        // why the integer case expects 14 where the amounts give 15.
        t->FieldByName("Intero")->SetAsInteger(static_cast<int>(r.valore));
        // The same text in each row shows that a text column is counted and its content is not
        // read: two rows for Rossi give 2.
        t->FieldByName("Testo")->SetAsString("x");
        t->Post();
    }
    return t;
}

// Flattens a table into one string: the field names joined by "|", then ";" and the cells for each
// record. An empty table gives the heading alone. It rewinds with First() itself, so the cursor's
// position beforehand does not matter, and it leaves the table at its end. Numbers pass through
// AsString, so their decimal separator follows the global FormatSettings.
std::string Contenuto(TvekMemTable& t) {
    std::string testo;
    for (int i = 0; i < t.Fields().Count(); ++i)
        testo += (i ? "|" : "") + t.Fields()[i]->FieldName();
    for (t.First(); !t.Eof(); t.Next()) {
        testo += ";";
        for (int i = 0; i < t.Fields().Count(); ++i)
            testo += (i ? "|" : "") + t.Fields()[i]->AsString();
    }
    return testo;
}

// Neither customers nor years are in sorted order, so the expected "2018|2017" and "Rossi" before
// "Bianchi" show that the pivot keeps the order of first appearance. Each customer lacks one year,
// which makes the pivot fill that cell with 0.
const std::vector<RigaRisultato> kTreRighe = {
    {"Rossi", "2018", 10.5}, {"Rossi", "2018", 4.5}, {"Bianchi", "2017", 3}};

class Pivot : public ::testing::TestWithParam<CasoPivot> {
protected:
    // Contenuto renders amounts through this global; with Italian settings 2.25 reads as "2,25",
    // as the expected strings have it.
    void SetUp() override { FormatSettings = TFormatSettings::Italian(); }
};

// Compares the whole pivot as text, then the column types the text can't show, and last the state
// in which the source is left.
TEST_P(Pivot, RowsColumnsAndCells) {
    const CasoPivot& caso = GetParam();
    const auto sorgente = Risultato(caso.righe);
    const auto pivot =
        TFormSceltaRiepilogo::CreaTabellaPivot(*sorgente, "Cliente", "Anno", caso.cella);
    EXPECT_EQ(Contenuto(*pivot), caso.atteso);
    EXPECT_EQ(pivot->FieldByName("Row")->DataType(), ftString);
    EXPECT_EQ(pivot->FieldByName("Row")->Size(), 255);
    // Starts at 1 because column 0 is "Row", checked above. With no source rows there is no other
    // column, so the loop does not run and that case's tipoCelle is not compared.
    for (int i = 1; i < pivot->Fields().Count(); ++i)
        EXPECT_EQ(pivot->Fields()[i]->DataType(), caso.tipoCelle) << i;
    // Building the pivot reads the source through to its end and does not put the cursor back; a
    // caller that wants the rows again has to call First().
    EXPECT_TRUE(sorgente->Eof());
    // The source's controls must be enabled again once the pivot is built, or widgets bound to it
    // would stop following it.
    EXPECT_FALSE(sorgente->ControlsDisabled());
}

// Column names ignore case and must be unique, while row keys keep their case. With columns "Row",
// "Row_" and "row", the first clashes with the pivot's own "Row" and becomes "Row_"; the second
// then clashes with that and becomes "Row__"; "row" counts as "Row", so Bianchi's 4 lands under
// "Row_". In the case-sharing test, "abc", "ABC" and "Abc" are one column, but rows "abc" (1 + 4 =
// 5) and "ABC" (2) stay apart. An empty column value is named with one blank.
INSTANTIATE_TEST_SUITE_P(
    Casi, Pivot,
    ::testing::Values(CasoPivot{"AmountsAreSummed", kTreRighe, "Importo",
                                "Row|2018|2017;Rossi|15|0;Bianchi|0|3", ftFloat},
                      CasoPivot{"TextsAreCounted", kTreRighe, "Testo",
                                "Row|2018|2017;Rossi|2|0;Bianchi|0|1", ftInteger},
                      CasoPivot{"CurrencyIsSummedAsAnAmount", kTreRighe, "Valuta",
                                "Row|2018|2017;Rossi|15|0;Bianchi|0|3", ftFloat},
                      CasoPivot{"BcdIsSummedAsAnAmount", kTreRighe, "Bcd",
                                "Row|2018|2017;Rossi|15|0;Bianchi|0|3", ftFloat},
                      CasoPivot{"IntegersAreSummed", kTreRighe, "Intero",
                                "Row|2018|2017;Rossi|14|0;Bianchi|0|3", ftInteger},
                      CasoPivot{"ColumnCaseIsSharedRowCaseIsNot",
                                {{"abc", "abc", 1}, {"ABC", "ABC", 2}, {"abc", "Abc", 4}},
                                "Importo",
                                "Row|abc;abc|5;ABC|2",
                                ftFloat},
                      CasoPivot{"EmptyColumnOfAmountsIsOneBlank",
                                {{"Rossi", "", 2.25}, {"Rossi", "2018", 1}},
                                "Importo",
                                "Row| |2018;Rossi|2,25|1",
                                ftFloat},
                      CasoPivot{"EmptyColumnOfCountsIsOneBlankToo",
                                {{"Rossi", "", 2}},
                                "Testo",
                                "Row| ;Rossi|1",
                                ftInteger},
                      CasoPivot{"ValueRowGetsANameOfItsOwn",
                                {{"Rossi", "Row", 1}, {"Rossi", "Row_", 2}, {"Bianchi", "row", 4}},
                                "Importo",
                                "Row|Row_|Row__;Rossi|1|2;Bianchi|4|0",
                                ftFloat},
                      CasoPivot{"NoRowsGiveTheRowColumnOnly", {}, "Importo", "Row", ftFloat}),
    [](const ::testing::TestParamInfo<CasoPivot>& info) { return info.param.nome; });

// Each of the three column names is wrong in turn, then the source is closed. Every failure has to
// surface as EDatabaseError and leave the source's controls enabled.
TEST(PivotErrori, AMissingColumnOrAClosedSourceRaisesTheDataLayersError) {
    const auto sorgente = Risultato(kTreRighe);
    for (const char* campi :
         {"Nessuno|Anno|Importo", "Cliente|Nessuno|Importo", "Cliente|Anno|Nessuno"}) {
        const std::string c = campi;
        // Cuts the triple at its first and last bar. In "Cliente|Nessuno|Importo" they stand at 7
        // and 15, so the middle name starts at 8 and is 15 - 7 - 1 = 7 characters long.
        const std::size_t a = c.find('|'), b = c.rfind('|');
        // A try block instead of EXPECT_THROW, because the message is checked too: it must name
        // the column that was not found.
        try {
            TFormSceltaRiepilogo::CreaTabellaPivot(*sorgente, c.substr(0, a),
                                                   c.substr(a + 1, b - a - 1), c.substr(b + 1));
            ADD_FAILURE() << campi;
        } catch (const EDatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("Nessuno"), std::string::npos) << e.what();
        }
        // The same source serves the next round, so a failed build must not leave its controls
        // disabled.
        EXPECT_FALSE(sorgente->ControlsDisabled());
    }
    sorgente->Close();
    EXPECT_THROW(TFormSceltaRiepilogo::CreaTabellaPivot(*sorgente, "Cliente", "Anno", "Importo"),
                 EDatabaseError);
    EXPECT_FALSE(sorgente->ControlsDisabled());
}

// ---------------------------------------------------------------------------------------------
// The choice and the export boxes

void Sceglie(QComboBox* c, const std::string& testo) {
    const int i = c->findText(Q(testo));
    // findText gives -1 when the entry is absent. The assertion leaves only this helper: the
    // calling test is marked as failed but runs on with the earlier choice.
    ASSERT_GE(i, 0) << testo;
    c->setCurrentIndex(i);
}

// A click on the box's indicator: a click beyond its caption is not one on the box.
void Clicca(QCheckBox* casella) {
    QTest::mouseClick(casella, Qt::LeftButton, {}, QPoint(6, casella->height() / 2));
}

// The file name without its extension is what the chooser lists. Write the file before creating
// the form: an open chooser keeps the list it has, as the test that deletes a listed file relies
// on.
void ScriviRpg(const std::string& nome, const std::string& testo) {
    WriteFileAtomically(SharedSubDir("CustomRieps") + nome + ".rpg", testo);
}

// Chooser tests that need no database: three summary files cover a printed report, a pivot with
// all its keys, and a file without any section.
class Speciali : public EsportazioniTest {
protected:
    void SetUp() override {
        EsportazioniTest::SetUp();
        ScriviRpg("Con report", "[General]\r\nHasReport=1\r\nType=Default\r\n");
        ScriviRpg("Pivot",
                  "[General]\r\nName=Il pivot\r\nType=pivot\r\nRowField=A\r\n"
                  "ColField=B\r\nCellField=C\r\n");
        ScriviRpg("Vuoto", "; senza sezione\r\n");
        // Created after the files are written, so that its list contains them.
        form = new TFormSceltaRiepilogo();
        form->show();
    }
    void TearDown() override {
        // The form goes before the base fixture takes down what it was using. If it has already
        // been destroyed, the QPointer is null and the delete does nothing.
        delete form.data();
        EsportazioniTest::TearDown();
    }
    // The checked state as three digits in the order CSV, XLS, HTML: "010" means only XLS is
    // checked.
    std::string Spuntate() const {
        std::string s;
        for (QCheckBox* c : {form->EditB_CSV, form->EditB_XLS, form->EditB_HTML})
            s += c->isChecked() ? "1" : "0";
        return s;
    }
    // The enabled state, with the digits in the same order as Spuntate.
    std::string Abilitate() const {
        std::string s;
        for (QCheckBox* c : {form->EditB_CSV, form->EditB_XLS, form->EditB_HTML})
            s += c->isEnabled() ? "1" : "0";
        return s;
    }
    QPointer<TFormSceltaRiepilogo> form;
};

TEST_F(Speciali, TheListNamesTheFilesAndChoosesNone) {
    QStringList nomi;
    for (int i = 0; i < form->EditS_ReportSpeciale->count(); ++i)
        nomi << form->EditS_ReportSpeciale->itemText(i);
    // Sorted here so that the test does not depend on the order in which the chooser lists the
    // files.
    nomi.sort();
    // The entries are file names, not the names stored inside: "Pivot" is listed although its file
    // says "Il pivot".
    EXPECT_EQ(nomi, (QStringList{"Con report", "Pivot", "Vuoto"}));
    EXPECT_EQ(form->EditS_ReportSpeciale->currentIndex(), -1);
    EXPECT_EQ(form->RiepilogoPersonalizzato(), nullptr);
}

// A complete file gives its own values. One without a section falls back to the file name for
// Name, to "Default" for Type, to empty field names and to no report.
TEST_F(Speciali, ChoosingReadsTheFileWithItsDefaults) {
    Sceglie(form->EditS_ReportSpeciale, "Pivot");
    const TCustomRiep* r = form->RiepilogoPersonalizzato();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Name, "Il pivot");
    EXPECT_EQ(r->Type, "pivot");
    EXPECT_EQ(r->RowField + "|" + r->ColField + "|" + r->CellField, "A|B|C");
    EXPECT_FALSE(r->HasReport);

    Sceglie(form->EditS_ReportSpeciale, "Vuoto");
    // Fetched again after the new choice; the pointer from the first one is not used past this
    // point.
    r = form->RiepilogoPersonalizzato();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Name, "Vuoto");
    EXPECT_EQ(r->Type, "Default");
    EXPECT_EQ(r->RowField + r->ColField + r->CellField, "");
    EXPECT_FALSE(r->HasReport);
}

// A printed summary has no export format to pick, so all three boxes go grey; choosing a pivot
// next must bring them back.
TEST_F(Speciali, AReportSummaryDisablesTheExportBoxesAndAnExportOneEnablesThem) {
    EXPECT_EQ(Abilitate(), "111");
    Sceglie(form->EditS_ReportSpeciale, "Con report");
    EXPECT_EQ(Abilitate(), "000");
    Sceglie(form->EditS_ReportSpeciale, "Pivot");
    EXPECT_EQ(Abilitate(), "111");
}

// The boxes behave like radio buttons: CSV is checked at the start, clicking the checked box does
// not clear it, and checking another clears the previous one.
TEST_F(Speciali, ExactlyOneExportBoxStaysChecked) {
    EXPECT_EQ(Spuntate(), "100");
    Clicca(form->EditB_CSV);
    EXPECT_EQ(Spuntate(), "100");
    Clicca(form->EditB_HTML);
    EXPECT_EQ(Spuntate(), "001");
    Clicca(form->EditB_XLS);
    EXPECT_EQ(Spuntate(), "010");
}

TEST_F(Speciali, AFileThatCannotBeReadChoosesNothingAndTheRunAsksForASummary) {
    Sceglie(form->EditS_ReportSpeciale, "Pivot");
    // Deleted after the list was filled, so the entry can still be chosen while its file is gone.
    DeleteFile(SharedSubDir("CustomRieps") + "Con report.rpg");
    Sceglie(form->EditS_ReportSpeciale, "Con report");
    // The failed read also drops the earlier choice: Pivot does not stay selected behind an entry
    // that names something else.
    EXPECT_EQ(form->RiepilogoPersonalizzato(), nullptr);
    // Had "Con report" been read, this would be "000", so "111" shows that the failed read did not
    // touch them.
    EXPECT_EQ(Abilitate(), "111");  // the boxes keep their state
    form->Pages->setCurrentWidget(form->PageSpeciali);
    // Queued before the click, since the message box opens and waits inside it.
    ui.AnswerMessage(IDOK);
    QTest::mouseClick(form->BtnRiepilogo, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text, "Selezionare una tipologia di report");
    // The refusal comes before any database is opened, and the chooser stays up so that another
    // summary can be picked.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(DC_ODBC, nullptr);
}

TEST_F(Speciali, RendersTheSpecialPageWithASummaryChosen) {
    form->Pages->setCurrentWidget(form->PageSpeciali);
    Sceglie(form->EditS_ReportSpeciale, "Pivot");
    Clicca(form->EditB_XLS);
    EXPECT_EQ(RenderProblems(*form, form->size(), "SceltaRiepilogo-SpecialiScelto"),
              std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Runs through the real driver

const char* const kFatturato = "Fatturato per cliente e mese";

// Runs against a real database holding five invoices: two customers, March and April 2024, and one
// invoice of 2023 that must stay out.
class SpecialiOdbc : public RiepiloghiOdbcTest {
protected:
    void SetUp() override {
        RiepiloghiOdbcTest::SetUp();
        if (IsSkipped()) return;
        // A second reason to skip, besides those of the base fixture: the tests need the summary
        // as installed.
        if (!FileExists(Programma() + "CustomRieps/" + kFatturato + ".rpg"))
            GTEST_SKIP() << "the installed custom summaries are missing";
        Installa("CustomRieps", std::string(kFatturato) + ".rpg");
        // Net totals 1235,50 (1), 1236,50 (2), 1237,50 (3), 1239,50 (5) and 1238,50 (4, 2023).
        Salva({"FT", 1, "", "Rossi Srl", D(2024, 3, 1), {{"A1", 1, false, 10}}});
        // Bianchi's only invoice is in April, so the March cell of that row has to be filled with
        // 0.
        Salva({"FT", 2, "", "Bianchi Spa", D(2024, 4, 1), {{"A1", 3, false, 10.125}}});
        Salva({"FT", 3, "", "Rossi Srl", D(2024, 3, 20), {{"A2", 1, false, 5}}});
        Salva({"FT", 5, "", "Rossi Srl", D(2024, 4, 2), {{"A2", 1, false, 5}}});
        // If the period did not filter it out, the pivot would gain a column for May, and the item
        // summary would count 100 more pieces of A2.
        Salva({"FT", 4, "", "Rossi Srl", D(2023, 5, 1), {{"A2", 100, false, 5}}});
        ScriviIndici();
        archivio->ImpostaTipologiaAnno("FATTURE", 2024);
        NuovaScelta();
    }
    // A chooser on the "Speciali" page of 2024 (a run closes the previous one).
    void NuovaScelta() {
        delete form.data();
        form = new TFormSceltaRiepilogo();
        form->show();
        Sceglie(form->EditAnno, "2024");
        form->Pages->setCurrentWidget(form->PageSpeciali);
    }
    void TearDown() override {
        delete form.data();
        RiepiloghiOdbcTest::TearDown();
    }
    // Chooses the summary and clicks the run button. Answers to any dialogs must be queued before
    // the call. Afterwards all of them must have been used, the database must be closed and the
    // chooser gone or hidden, so a further run needs NuovaScelta first.
    void Esegui(const std::string& riepilogo) {
        Sceglie(form->EditS_ReportSpeciale, riepilogo);
        QTest::mouseClick(form->BtnRiepilogo, Qt::LeftButton);
        EXPECT_EQ(ui.Pending(), 0);
        EXPECT_EQ(DC_ODBC, nullptr);
        EXPECT_TRUE(form.isNull() || !form->isVisible());
    }
    // Becomes null by itself if the form is destroyed, which Esegui accepts as one way of closing.
    QPointer<TFormSceltaRiepilogo> form;
};

// Takes the steps of a run without the chooser, in the order they depend on: open the database,
// export the period into it, run the statement, pivot its rows.
TEST_F(SpecialiOdbc, TheShippedStatementGivesTheAmountsAsNumbers) {
    InizializzaODBC();
    ASSERT_NE(DC_ODBC, nullptr);
    ASSERT_TRUE(EsportaArchivioODBC(D(2024, 1, 1), D(2024, 12, 31), "", "FT"));
    EseguiStatementSQL(kFatturato, DC_ODBC->ZvQueryReport);
    TDataSet& r = DC_ODBC->ReportOdbc();
    ASSERT_TRUE(r.Active());
    // The type decides the result: a text column would make the pivot count invoices instead of
    // adding amounts.
    EXPECT_EQ(r.FieldByName("Fatturato")->DataType(), ftFloat);
    EXPECT_EQ(r.FieldByName("Mese")->DataType(), ftString);
    const auto pivot = TFormSceltaRiepilogo::CreaTabellaPivot(r, "Cliente", "Mese", "Fatturato");
    // Rossi's March is invoices 1 and 3, 1235,50 + 1237,50 = 2473, and April is invoice 5 alone.
    // The months come in the order of the statement's rows.
    EXPECT_EQ(Contenuto(*pivot), "Row|Marzo|Aprile;Rossi Srl|2473|1239,5;Bianchi Spa|0|1236,5");
}

TEST_F(SpecialiOdbc, ThePivotIsExportedAsXls) {
    // A named local, so that it lasts through the run below; an unnamed temporary would end with
    // this statement.
    const ScopedLibsFolder libs(Programma() + "libs/");
    Clicca(form->EditB_XLS);
    const std::string file = Shared() + "pivot.xls";
    ui.AnswerFile(file);
    Esegui(kFatturato);
    ASSERT_TRUE(FileExists(file));
    // Printing with repr tells numbers from texts: 2473.0 is a numeric cell, whereas an amount
    // written as text would appear in quotes.
    const std::string righe =
        RunTool("/usr/bin/python3", {"-c",
                                     "import sys, xlrd\n"
                                     "sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                     "for r in range(sheet.nrows):\n"
                                     "    print('|'.join(repr(c.value) for c in sheet.row(r)))\n",
                                     Q(file)});
    EXPECT_EQ(righe,
              "'Row'|'Marzo'|'Aprile'\n"
              "'Rossi Srl'|2473.0|1239.5\n"
              "'Bianchi Spa'|0.0|1236.5\n");
}

// Both formats carry the same pivot, with decimal commas in the cells. In the HTML, the table's
// rows attribute is 2: it counts the customers and leaves out the heading row.
TEST_F(SpecialiOdbc, ThePivotIsExportedAsCsvAndHtml) {
    struct Caso {
        // A pointer to member, not to a widget, because every round creates a new form; it is
        // resolved against the current one when clicked.
        TCheckBox* TFormSceltaRiepilogo::*casella;
        const char* file;
        const char* atteso;
    };
    for (const Caso& caso : {
             Caso{&TFormSceltaRiepilogo::EditB_CSV, "pivot.csv",
                  // The default interface with the heading that names the months.
                  "\"Row\",\"Marzo\",\"Aprile\"\r\n"
                  "\"Rossi Srl\",\"2473\",\"1239,5\"\r\n"
                  "\"Bianchi Spa\",\"0\",\"1236,5\"\r\n"},
             Caso{&TFormSceltaRiepilogo::EditB_HTML, "pivot.html",
                  "<html>\r\n"
                  "<head> <title> DataSet </title> </head>\r\n"
                  "<body>\r\n"
                  "<table border = \"1\" rows = \"2\" bordercolor=\"#000000\" cellspacing=\"0\" "
                  "cellpadding=\"2\">\r\n"
                  "<tr>\r\n"
                  "<th  >Row </th>\r\n"
                  "<th  >Marzo </th>\r\n"
                  "<th  >Aprile </th>\r\n"
                  "</tr>\r\n"
                  "<tr>\r\n"
                  "<td nowrap  >Rossi Srl </td>\r\n"
                  "<td nowrap  >2473 </td>\r\n"
                  "<td nowrap  >1239,5 </td>\r\n"
                  "</tr>\r\n"
                  "<tr>\r\n"
                  "<td nowrap  >Bianchi Spa </td>\r\n"
                  "<td nowrap  >0 </td>\r\n"
                  "<td nowrap  >1236,5 </td>\r\n"
                  "</tr>\r\n"
                  "</table>\r\n"
                  "</body>\r\n"
                  "</html>\r\n"},
         }) {
        SCOPED_TRACE(caso.file);
        // A run closes its chooser, so each format starts from a new one with CSV checked. The
        // click then leaves CSV as it is or moves the check to HTML.
        NuovaScelta();
        Clicca((*form).*caso.casella);
        const std::string file = Shared() + caso.file;
        ui.AnswerFile(file);
        Esegui(kFatturato);
        ASSERT_TRUE(FileExists(file));
        EXPECT_EQ(ReadFileBytes(file), caso.atteso);
        if (std::string(caso.file) == "pivot.csv") {
            // As a spreadsheet user's tool reads it: the first record names the columns.
            const char* script =
                "import csv, sys\n"
                "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='cp1252')))\n"
                "print(rows[0]); print(rows[1])\n";
            EXPECT_EQ(RunTool("python3", {"-c", script, Q(file)}),
                      "['Row', 'Marzo', 'Aprile']\n['Rossi Srl', '2473', '1239,5']\n");
        }
    }
    // An HTML reader finds the cells where the table puts them.
    EXPECT_EQ(RunTool("xmllint",
                      {"--html", "--xpath", "string(//tr[2]/td[3])", Q(Shared() + "pivot.html")}),
              "1239,5 \n");
}

// The summary's name ties the three files together: statement, template and .rpg are all called
// "Articoli speciali".
TEST_F(SpecialiOdbc, ASummaryWithItsReportIsPrintedThroughItsTemplate) {
    // The item summary's statement and template under a custom summary's name.
    const std::string articoli = "Riepilogo.Aggregazione.Articoli.Fat.Orz";
    WriteFileAtomically(AppSubDir("Statements") + "Articoli speciali.sql",
                        ReadFileBytes(Programma() + "Statements/" + articoli + ".sql"));
    WriteFileAtomically(SharedSubDir("Default") + "Articoli speciali.frf",
                        ReadFileBytes(Programma() + "Default/" + articoli + ".frf"));
    ScriviRpg("Articoli speciali", "[General]\r\nHasReport=1\r\n");
    NuovaScelta();
    std::string testo;
    // Declared out here because the preview is only reachable inside the callback; its context is
    // copied into this variable and checked after the run.
    TContesto contesto("Copia");
    // Runs while the preview is open, within the click made by Esegui, so the captured locals must
    // outlive that call.
    ui.AnswerModal([&](QDialog& d) {
        // The cast to a reference throws if some other dialog opens, so a wrong window cannot pass
        // for the preview.
        auto& anteprima = dynamic_cast<TFormAnteprimaStampa&>(d);
        contesto = anteprima.Contesto;
        const std::string pdf = Shared() + "speciale.pdf";
        ExportPdf(anteprima.Report.Prepared(), pdf);
        testo = RunTool("pdftotext", {"-layout", Q(pdf), "-"});
        return int(mrOk);
    });
    Esegui("Articoli speciali");
    // A1 is 10 from invoice 1 plus 3 x 10,13 = 30,39 from invoice 2, so 40,39. A2 is 5 + 5 = 10,00
    // from invoices 3 and 5. The total is 50,39, without the 2023 invoice.
    for (const char* atteso : {"FT - Fatture", "01/01/2024", "31/12/2024", "Articolo A1",
                               "Articolo A2", "40,39", "10,00", "50,39"})
        EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
    EXPECT_EQ(contesto.LeggiValore("Cliente"), "Tutti i clienti");
}

// With no HasReport and a type other than pivot, the statement is run but its rows go nowhere: no
// preview, no file name asked, no message.
TEST_F(SpecialiOdbc, ASummaryThatIsNeitherReportNorPivotRunsAndShowsNothing) {
    ScriviRpg("Solo statement", "[General]\r\nType=Default\r\n");
    WriteFileAtomically(AppSubDir("Statements") + "Solo statement.sql",
                        "SELECT COUNT(*) AS Quanti FROM Documenti");
    NuovaScelta();
    Esegui("Solo statement");  // any box or dialog would fail the scripted answers
    EXPECT_TRUE(ui.History().empty());
}

// Two ways to fail: a row field the statement does not return, and a summary without a statement.
// Each must end in one message, with the database closed as Esegui checks.
TEST_F(SpecialiOdbc, APivotThatCannotBeBuiltIsReportedAndExportsNothing) {
    struct Caso {
        const char* nome;
        const char* rpg;
        const char* nelMessaggio;
    };
    for (const Caso& caso : {
             Caso{"Campo mancante",
                  "[General]\r\nType=PIVOT\r\nRowField=Nessuno\r\nColField=Mese\r\n"
                  "CellField=Fatturato\r\n",
                  "Nessuno"},
             Caso{"Senza statement",
                  "[General]\r\nType=PIVOT\r\nRowField=Cliente\r\nColField=Mese\r\n"
                  "CellField=Fatturato\r\n",
                  ""},
         }) {
        SCOPED_TRACE(caso.nome);
        ScriviRpg(caso.nome, caso.rpg);
        // Only the first case gets a statement, a copy of the shipped one, so that its run gets as
        // far as the pivot before failing.
        if (std::string(caso.nome) == "Campo mancante")
            WriteFileAtomically(AppSubDir("Statements") + "Campo mancante.sql",
                                ReadFileBytes(AppSubDir("Statements") + kFatturato + ".sql"));
        NuovaScelta();
        // The history grows over both rounds, so each one is measured from its own starting size.
        const std::size_t prima = ui.History().size();
        ui.AnswerMessage(IDOK);
        Esegui(caso.nome);
        // Exactly one new entry, which the next check requires to be a message: the run stopped
        // before asking where to save.
        ASSERT_EQ(ui.History().size(), prima + 1);
        EXPECT_EQ(ui.Last().what, "message");
        EXPECT_NE(ui.Last().text.find(caso.nelMessaggio), std::string::npos) << ui.Last().text;
    }
}

}  // namespace
