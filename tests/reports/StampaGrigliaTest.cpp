// The grid print-out from a real grid over a table: each file kind after its save dialog,
// and the printer after the print dialog (printing to a PDF file).
#include "reports/StampaGriglia.h"

#include <gtest/gtest.h>

#include <QPrintDialog>
#include <QPrinter>
#include <cstdio>
#include <cstdlib>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "datastore/engine/MemTable.h"
#include "platform/base/Codec.h"
#include "platform/base/SysUtils.h"
#include "reports/PrintEngine.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// A two-row table is shown in a real grid and StampaGriglia is called on it with a kind of output
// and a scripted answer to the dialog that opens. The file kinds return the path that was chosen
// and the printer returns "PRINTER"; a cancelled dialog gives an empty string in both cases. Data
// runs from the table through the source and the model to the grid, and the print-out is read back
// as bytes or as PDF text. The print engine's clock is shared by the whole program, so SetUp fixes
// it and TearDown puts the real one back.
class StampaGrigliaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The heading prints the current time, so a fixed clock, 5 March 2026 at 09:07:02, lets
        // the tests compare it exactly.
        TPrintEngine::Clock() = [] {
            return ComposeDateTime(EncodeDate(2026, 3, 5), EncodeTime(9, 7, 2, 0));
        };
        table_.FieldDefs().Add("Codice", ftString, 10);
        table_.FieldDefs().Add("Ragione", ftString, 40);
        table_.CreateTable();
        table_.Open();
        // Only the first column gets a label of its own, so the print-out must show "Cod." for it
        // and the plain field name for the second.
        table_.FieldByName("Codice")->SetDisplayLabel("Cod.");
        // The names hold a comma, an accented letter and an ampersand, characters that the CSV,
        // HTML and RTF forms may have to treat specially.
        for (const char* name : {"Rossi, Mario", "Città & C."}) {
            table_.Append();
            table_.FieldByName("Codice")->SetAsString(std::string("C") + name[0]);
            table_.FieldByName("Ragione")->SetAsString(name);
            table_.Post();
        }
        source_.SetDataSet(&table_);
        model_.SetDataSource(&source_);
        grid_.setModel(&model_);
        grid_.setColumnWidth(0, 60);
        grid_.setColumnWidth(1, 200);
    }
    void TearDown() override {
        TPrintEngine::Clock() = [] { return Now(); };
        // The links are undone from the grid back to the table, so no part is left pointing at one
        // that is about to go.
        grid_.setModel(nullptr);
        model_.SetDataSource(nullptr);
        source_.SetDataSet(nullptr);
    }

    // Members are destroyed in reverse order, so the grid, the model and the source go before the
    // table they read.
    TvekMemTable table_;
    TDataSource source_;
    TDataSetModel model_;
    TDBGrid grid_;
    ScriptedUi ui_;
    TempDir dir_;
};

TEST_F(StampaGrigliaTest, FileKindsAskForTheFileAndWriteTheirForm) {
    struct Case {
        const char* kind;
        const char* file;
        // Only the start of each file is compared. In the text form the second heading is padded
        // to 13 places, which is the 12 characters of the longest name and a space.
        const char* expected;
    } cases[] = {
        {"txt", "g.txt",
         "Clienti - 05/03/2026 09:07:02\r\n\r\nClienti\r\n\r\nCod. Ragione      \r\n"},
        {"CSV", "g.csv", "Clienti - 05/03/2026 09:07:02\r\n\r\nClienti\r\n\r\nCod.,Ragione\r\n"},
        {"HTML", "g.html", "<HTML>\r\n"},
        {"RTF", "g.rtf", "{\\rtf1\\ansi\r\n"},
    };
    for (const auto& c : cases) {
        // The answer to the save dialog is queued before the call that opens it.
        ui_.AnswerFile(dir_.File(c.file));
        EXPECT_EQ(StampaGriglia(grid_, "Clienti", c.kind), dir_.File(c.file));
        EXPECT_EQ(ui_.Last().what, "save");
        const std::string bytes = ReadFileBytes(dir_.File(c.file));
        EXPECT_EQ(bytes.substr(0, std::string(c.expected).size()), c.expected) << c.kind;
        // The accented letter must be in the file as a plain character. The search stops at the
        // ampersand, so a form that writes it as an entity still matches.
        EXPECT_NE(bytes.find("Città &"), std::string::npos) << c.kind;
    }
    // An empty answer stands for a cancelled save dialog.
    ui_.AnswerFile(std::nullopt);
    EXPECT_EQ(StampaGriglia(grid_, "Clienti", "TXT"), "");
}

TEST_F(StampaGrigliaTest, PrinterPrintsThePagesAfterThePrintDialog) {
    const std::string pdf = dir_.File("stampa.pdf");
    // The callback plays the user: it turns the dialog's own printer to a PDF file before
    // accepting, so the pages can be read without a real printer.
    ui_.AnswerModal([&pdf](QDialog& dialog) {
        QPrinter* printer = static_cast<QPrintDialog&>(dialog).printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(Cp1252::ToQString(pdf));
        return static_cast<int>(mrOk);
    });
    // The kind is given in lower case and comes back in capitals, so letter case does not matter
    // in the request.
    EXPECT_EQ(StampaGriglia(grid_, "Clienti", "printer"), "PRINTER");
    EXPECT_EQ(ui_.Last().caption, "PrintDialog");
    // The tool is looked for only after printing, so the printing itself is tested even where the
    // text cannot be extracted.
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
    std::string text;
    FILE* pipe = popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r");
    // The test must stop here without a pipe, since the loop below reads from it.
    ASSERT_NE(pipe, nullptr);
    // The output is read in blocks until a read gives nothing. Each block is added with its
    // length, because the buffer has no terminating zero.
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    EXPECT_NE(text.find("Clienti - 05/03/2026 09:07:02"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 1"), std::string::npos);
    EXPECT_NE(text.find("Rossi, Mario"), std::string::npos);
    EXPECT_NE(text.find("Cod."), std::string::npos);
}

TEST_F(StampaGrigliaTest, CancelledPrintDialogPrintsNothing) {
    ui_.AnswerModal([](QDialog&) { return static_cast<int>(mrCancel); });
    // The caller can tell a cancelled print from a finished one only by this empty result.
    EXPECT_EQ(StampaGriglia(grid_, "Clienti", "PRINTER"), "");
}

}  // namespace
