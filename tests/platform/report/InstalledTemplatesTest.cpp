// The templates installed with the program: the blank one and the demonstration invoice.
#include <gtest/gtest.h>
#include <QProcess>
#include <QStringList>

#include <QImage>
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/SysUtils.h"
#include "platform/report/Exports.h"
#include "platform/report/PageCanvas.h"
#include "platform/report/Report.h"
#include "platform/report/TemplateFile.h"
#include "tests/platform/report/ReportTestKit.h"
#include "tests/testkit/TempDir.h"

namespace {

// Loads the two installed templates and checks that they print as intended and are stored exactly
// as the saver writes them. The blank template needs no data. The demonstration invoice gets three
// in-memory datasets and a currency callback from its fixture, which loads the template last. Each
// test then prepares the report and inspects the resulting pages: their texts in order, the
// repeated column titles and page count, and the geometry of the first page.
const std::string kDefault = std::string(ZV_PROGRAM_DIR) + "/Default/";

TEST(InstalledTemplates, EmptyPreparesOneBlankPage) {
    TfrReport report;
    report.LoadFromFile(kDefault + "Empty.frf");
    report.PrepareReport();
    ASSERT_EQ(report.Prepared().PageCount(), 1);
    EXPECT_TRUE(report.Prepared().pages[0].items.empty());
    // The paper is 210 mm wide, the A4 width, converted to design units. The tolerance absorbs
    // floating-point error in the conversion.
    EXPECT_NEAR(report.Prepared().pages[0].width, 210 * DesignUnitsPerMm, 1e-9);
}

TEST(InstalledTemplates, FilesAreInTheSavedLayout) {
    for (const char* name : {"Empty.frf", "Dimostrazione.frf"}) {
        TfrTemplate t;
        LoadTemplateFromFile(t, kDefault + name);
        // Loading and saving must reproduce the file byte for byte. A change to the saved layout,
        // or a manual edit that the saver would write differently, fails here until the template
        // is saved again.
        EXPECT_EQ(SaveTemplateToString(t), ReadFileBytes(kDefault + name)) << name;
    }
}

class Demonstration : public ::testing::Test {
protected:
    Demonstration()
        : ditta_({"Denominazione", "Indirizzo", "CAP", "Citta", "Provincia", "PartitaIVA"}),
          cliente_({"Denominazione", "Indirizzo", "Citta", "Numero", "Data", "Commenti",
                    "ModalitaPagamento"}),
          righe_({"Descrizione", "Quantita", "Prezzo", "ImportoTotale"}) {
        // The values follow the order of the column names given to the cursor's constructor, so a
        // column added there needs a value at the same place here.
        ditta_.AddRow({TfrValue::Text("Bianchi Forniture S.n.c."), TfrValue::Text("Via Roma 1"),
                       TfrValue::Text("47121"), TfrValue::Text("Forlì"), TfrValue::Text("FC"),
                       TfrValue::Text("01234567890")});
        cliente_.AddRow(
            {TfrValue::Text("Rossi Mario"), TfrValue::Text("Via Verdi 3"), TfrValue::Text("Cesena"),
             TfrValue::Integer(12), TfrValue::Date(EncodeDate(2024, 3, 5)),
             TfrValue::Text("Consegna al piano"), TfrValue::Text("Bonifico a 30 giorni")});
        righe_.AddRow({TfrValue::Text("Scrivania"), TfrValue::Float(2), TfrValue::Float(150),
                       TfrValue::Float(300)});
        righe_.AddRow({TfrValue::Text("Sedia"), TfrValue::Float(4.5), TfrValue::Float(40.1),
                       TfrValue::Float(180.45)});
        // These names are the link between the template's expressions and the data. The cursors
        // are registered by address, so they must stay in place while the report is in use.
        report_.RegisterDataset("ReportDitta", &ditta_);
        report_.RegisterDataset("ReportClienteInFattura", &cliente_);
        report_.RegisterDataset("ReportArticoliInFattura", &righe_);
        report_.OnGetValue = [](const std::string& name, TfrValue& value) {
            if (name == "ContestoStampa.Valuta") value = TfrValue::Text("€");
        };
        report_.LoadFromFile(kDefault + "Dimostrazione.frf");
    }
    TfrMemoryCursor ditta_, cliente_, righe_;
    TfrReport report_;
};

TEST_F(Demonstration, PrintsHeaderRowsAndTotal) {
    report_.PrepareReport();
    ASSERT_EQ(report_.Prepared().PageCount(), 1);
    std::vector<std::string> texts = PageTexts(report_.Prepared().pages[0]);
    // The order of the texts is checked as well as their content. The total is the sum of the two
    // row amounts, 300 + 180.45 = 480.45. Quantities drop unused decimals (2 and 4,5), while
    // prices and amounts keep two (150,00 and 40,10).
    std::vector<std::string> expected = {
        "Bianchi Forniture S.n.c.\nVia Roma 1\n47121 Forlì FC\nP. IVA 01234567890",
        "Fattura n. 12 del 05/03/2024",
        "Spett.le Rossi Mario\nVia Verdi 3\nCesena",
        "Descrizione",
        "Quantità",
        "Prezzo",
        "Importo",
        "Scrivania",
        "2",
        "150,00",
        "300,00",
        "Sedia",
        "4,5",
        "40,10",
        "180,45",
        "Totale 480,45 €",
        "Modalità di pagamento",
        "Bonifico a 30 giorni",
        "Note",
        "Consegna al piano",
        "Bianchi Forniture S.n.c. - Pagina 1 di 1"};
    EXPECT_EQ(texts, expected);
}

TEST_F(Demonstration, ManyRowsRepeatTheColumnTitles) {
    // Together with the two rows from the fixture this makes 122, enough to spread the invoice
    // over at least three pages.
    for (int i = 0; i < 120; ++i)
        righe_.AddRow(
            {TfrValue::Text("Voce"), TfrValue::Float(1), TfrValue::Float(1), TfrValue::Float(1)});
    report_.PrepareReport();
    ASSERT_GE(report_.Prepared().PageCount(), 3);
    for (const auto& page : report_.Prepared().pages) {
        int titles = 0;
        // The comparison adds 1 for each text that is exactly the column title, so a page without
        // titles and a page with a second set both fail.
        for (const auto& t : PageTexts(page)) titles += t == "Descrizione";
        EXPECT_EQ(titles, 1);
    }
    std::vector<std::string> footer = ObjectTexts(report_.Prepared(), "MemoFondoPagina");
    // On the last page the page number equals the total, so the same count is expected twice. This
    // also shows that the total is the final one, not the number of pages made so far.
    EXPECT_EQ(footer.back(), "Bianchi Forniture S.n.c. - Pagina " +
                                 std::to_string(report_.Prepared().PageCount()) + " di " +
                                 std::to_string(report_.Prepared().PageCount()));
}

// No two objects of page 1 cover each other (a picture or a line may touch a text's edge),
// with ordinary data and with texts long enough to wrap and stretch their boxes.
TEST_F(Demonstration, PageOneObjectsDoNotOverlap) {
    for (bool longTexts : {false, true}) {
        if (longTexts) {
            // Assigning a new cursor replaces the columns and rows but keeps the object's address,
            // so the registration made in the fixture still holds. The invoice rows are left as
            // they were.
            ditta_ = TfrMemoryCursor(
                {"Denominazione", "Indirizzo", "CAP", "Citta", "Provincia", "PartitaIVA"});
            ditta_.AddRow({TfrValue::Text("Bianchi Forniture per Ufficio e Arredamento Contract "
                                          "di Bianchi Giovanni & C. S.n.c."),
                           TfrValue::Text("Via Roma 1, Zona Artigianale Nord, Capannone 7"),
                           TfrValue::Text("47121"), TfrValue::Text("Forlì"), TfrValue::Text("FC"),
                           TfrValue::Text("01234567890")});
            cliente_ = TfrMemoryCursor({"Denominazione", "Indirizzo", "Citta", "Numero", "Data",
                                        "Commenti", "ModalitaPagamento"});
            cliente_.AddRow({TfrValue::Text("Rossi Mario Impianti Elettrici e Termoidraulici"),
                             TfrValue::Text("Via Giuseppe Verdi 3, Località San Vittore"),
                             TfrValue::Text("Cesena"), TfrValue::Integer(12),
                             TfrValue::Date(EncodeDate(2024, 3, 5)),
                             TfrValue::Text("Consegna al piano"),
                             TfrValue::Text("Bonifico a 30 giorni")});
        }
        report_.PrepareReport();
        // Using at(0) turns a report without pages into an exception, and so a failed test,
        // instead of an invalid access.
        const auto& items = report_.Prepared().pages.at(0).items;
        for (std::size_t i = 0; i < items.size(); ++i)
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                const TfrPrimitive& a = items[i];
                const TfrPrimitive& b = items[j];
                // Two boxes are apart when one ends before the other begins, horizontally or
                // vertically. The 0.01 lets edges meet: a box ending at 100 is clear of one
                // starting at 100, but not of one starting at 99.98 unless they are apart
                // vertically. A line of zero height lying inside a text box still counts as an
                // overlap.
                bool apart = a.x + a.width <= b.x + 0.01 || b.x + b.width <= a.x + 0.01 ||
                             a.y + a.height <= b.y + 0.01 || b.y + b.height <= a.y + 0.01;
                EXPECT_TRUE(apart)
                    << (longTexts ? "long texts: " : "") << a.objectName << " and " << b.objectName;
            }
    }
}

}  // namespace
