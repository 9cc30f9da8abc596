// The aggregated item summary end to end through the real unixODBC driver manager and SQLite
// driver: the chooser exports the period into the summaries' database, runs the shipped
// statement and prints its rows through the shipped template; the amounts reach the report
// as numbers, and the database is closed after the run.
#include <QTest>

#include "Support/AnteprimaStampa.h"
#include "Support/Cartelle.h"
#include "platform/base/Codec.h"
#include "platform/report/Exports.h"
#include "platform/report/Report.h"
#include "reports/OdbcExport.h"
#include "reports/SceltaRiepilogo.h"
#include "tests/registries/RegistriTestKit.h"
#include "tests/reports/RiepiloghiOdbc.h"

namespace {

class RiepilogoArticoli : public RiepiloghiOdbcTest {
protected:
    void SetUp() override {
        RiepiloghiOdbcTest::SetUp();
        if (IsSkipped()) return;
        for (const char* o : {"Fat.Orz", "Fat.Vrt", "Cli.Orz", "Cli.Vrt"})
            Installa("Default", std::string("Riepilogo.Aggregazione.Articoli.") + o + ".frf");
        Salva(
            {"FT", 1, "", "Rossi Srl", D(2024, 3, 1), {{"A1", 1, false, 10}, {"A2", 2, false, 5}}});
        Salva({"FT", 2, "", "Bianchi Spa", D(2024, 4, 1), {{"A1", 3, false, 10.125}}});
        Salva({"FT", 3, "", "Rossi Srl", D(2024, 5, 1), {{"A2", 1, false, 5}}});
        Salva({"FT", 4, "", "Rossi Srl", D(2023, 5, 1), {{"A2", 100, false, 5}}});
        ScriviIndici();
        archivio->ImpostaTipologiaAnno("FATTURE", 2024);
    }
    void TearDown() override {
        delete form.data();
        RiepiloghiOdbcTest::TearDown();
    }
    static void Sceglie(QComboBox* c, const char* testo) {
        const int i = c->findText(Q(testo));
        ASSERT_GE(i, 0) << testo;
        c->setCurrentIndex(i);
    }
    // Runs the summary; the report data set's rows, its column types and the printed text.
    void Esegui(const char* ordinamento, std::vector<std::string>& righe,
                std::vector<TFieldType>& tipi, std::string& testo) {
        delete form.data();
        form = new TFormSceltaRiepilogo();
        form->show();
        Sceglie(form->EditAnno, "2024");
        Sceglie(form->EditS_Aggregazione, "Articoli");
        Sceglie(form->EditS_Ordinamento, ordinamento);
        ui.AnswerModal([&](QDialog& d) {
            auto& anteprima = dynamic_cast<TFormAnteprimaStampa&>(d);
            EXPECT_NE(DC_ODBC, nullptr);
            if (DC_ODBC) {
                TDataSet& r = DC_ODBC->ReportOdbc();
                for (const char* campo : {"Quantita", "Importo", "Documenti"})
                    tipi.push_back(r.FieldByName(campo)->DataType());
                for (r.First(); !r.Eof(); r.Next()) {
                    std::string riga;
                    for (int i = 0; i < r.Fields().Count(); ++i)
                        riga += (i ? "|" : "") + r.Fields()[i]->AsString();
                    righe.push_back(riga);
                }
            }
            const std::string pdf = Shared() + "articoli.pdf";
            ExportPdf(anteprima.Report.Prepared(), pdf);
            testo = RunTool("pdftotext", {"-layout", Q(pdf), "-"});
            return int(mrOk);
        });
        QTest::mouseClick(form->BtnRiepilogo, Qt::LeftButton);
        EXPECT_EQ(ui.Pending(), 0);
        EXPECT_EQ(DC_ODBC, nullptr);
    }

    QPointer<TFormSceltaRiepilogo> form;
};

}  // namespace

TEST_F(RiepilogoArticoli, QuantitiesAndAmountsPerItemReachTheTemplateAsNumbers) {
    std::vector<std::string> righe;
    std::vector<TFieldType> tipi;
    std::string testo;
    Esegui("Per numero documento", righe, tipi, testo);
    EXPECT_EQ(righe,
              (std::vector<std::string>{"A1|Articolo A1|2|4|40,39", "A2|Articolo A2|2|3|15"}));
    EXPECT_EQ(tipi, (std::vector<TFieldType>{ftFloat, ftFloat, ftInteger}));
    // 3 x 10.125: the price is rounded to its decimals first (10,13), then the line (30,39).
    for (const char* atteso : {"FT - Fatture", "01/01/2024", "31/12/2024", "Articolo A1", "40,39",
                               "15,00", "55,39", "7,00"})
        EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
}

TEST_F(RiepilogoArticoli, ByCustomerEachCustomersItems) {
    std::vector<std::string> righe;
    std::vector<TFieldType> tipi;
    std::string testo;
    Esegui("Per cliente", righe, tipi, testo);
    EXPECT_EQ(righe, (std::vector<std::string>{"Bianchi Spa|A1|Articolo A1|1|3|30,39",
                                               "Rossi Srl|A1|Articolo A1|1|1|10",
                                               "Rossi Srl|A2|Articolo A2|2|3|15"}));
    EXPECT_LT(testo.find("Bianchi Spa"), testo.find("Rossi Srl")) << testo;
    EXPECT_NE(testo.find("55,39"), std::string::npos) << testo;
}

// Line amounts as the documents compute them: a fixed discount per unit, a percentage, a
// VAT-included price taken net of VAT, and a credit note whose lines subtract.
TEST_F(RiepilogoArticoli, LineAmountsFollowTheDocumentsRulesAndCreditNotesSubtract) {
    Salva({"FT",
           10,
           "",
           "Società Caffè",
           D(2024, 9, 1),
           {{"U", 20, false, 22.50, 0.25},
            {"P", 4, false, 12.5, 10, true},
            {"I", 3, false, 122, 0, false, true, 22}}});
    Salva({"NA", 11, "", "Società Caffè", D(2024, 9, 2), {{"U", 2, false, 22.50, 0.25}}});
    ScriviIndici();
    std::vector<std::string> righe;
    std::vector<TFieldType> tipi;
    std::string testo;
    Esegui("Per numero documento", righe, tipi, testo);
    EXPECT_EQ(righe, (std::vector<std::string>{"A1|Articolo A1|2|4|40,39", "A2|Articolo A2|2|3|15",
                                               "I|Articolo I|1|3|300", "P|Articolo P|1|4|45",
                                               "U|Articolo U|2|18|400,5"}));
    for (const char* atteso : {"400,50", "300,00", "45,00", "800,89"})
        EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
}
