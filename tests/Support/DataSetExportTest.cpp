/*
 * Exports an in-memory table to HTML and to XLS in a temporary folder, then checks what was
 * written: HTML byte for byte, worksheets by parsing the file again with a separate reader. Most
 * tests share a fixture that opens a seven-field table; they append rows, adjust labels or
 * visibility, and run the export. The XLS exports load a library, so the folder to load it from is
 * set first. Dialog answers are queued before the export that asks for them. Failing exports are
 * checked for their message or exception type, and two of them also for leaving no file.
 */
#include "Support/DataSetExport.h"

#include <gtest/gtest.h>

#include "datastore/engine/MemTable.h"
#include "platform/base/DateTime.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/libs/foglix/XlsReader.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// A new fixture object is built for each test, so rows, labels and Visible flags set in one test
// never reach another.
class DataSetExport : public ::testing::Test {
protected:
    // The order of the definitions fixes the column numbers used below: Codice is 0 and Foto is 6.
    // The fields must be defined before CreateTable, and the table must be open before Add can
    // append.
    void SetUp() override {
        table_.FieldDefs().Add("Codice", ftString, 10);
        table_.FieldDefs().Add("Prezzo", ftCurrency);
        table_.FieldDefs().Add("Sconto", ftFloat);
        table_.FieldDefs().Add("Pezzi", ftInteger);
        table_.FieldDefs().Add("Attivo", ftBoolean);
        table_.FieldDefs().Add("Data", ftDate);
        table_.FieldDefs().Add("Foto", ftBlob);
        table_.CreateTable();
        table_.Open();
    }
    void Add(const char* code, double price, double discount, int pieces, bool active,
             TDateTime date) {
        table_.Append();
        table_.FieldByName("Codice")->SetAsString(code);
        table_.FieldByName("Prezzo")->SetAsFloat(price);
        table_.FieldByName("Sconto")->SetAsFloat(discount);
        table_.FieldByName("Pezzi")->SetAsInteger(pieces);
        table_.FieldByName("Attivo")->SetAsBoolean(active);
        table_.FieldByName("Data")->SetAsDateTime(date);
        // Each row gets a blob that is not empty, so a missing picture cell in the worksheet
        // cannot be put down to a missing value. The hex escape ends before P, which is no hex
        // digit, so the value has four bytes.
        table_.FieldByName("Foto")->SetAsString("\x89PNG");
        table_.Post();
    }

    // Declared first and therefore destroyed last, after the table and the dialog script.
    TempDir dir_;
    TvekMemTable table_;
    ScriptedUi ui_;
};

TEST_F(DataSetExport, HtmlPageHasTheExactTable) {
    Add("A<1>", 1234.5, 1234.5, 3, true, EncodeDate(2024, 2, 29));
    Add("", 0, 0, 0, false, EncodeDate(2024, 3, 1));
    // A hidden field loses both its heading and its cells; four of the seven columns remain.
    table_.FieldByName("Attivo")->Visible = false;
    table_.FieldByName("Data")->Visible = false;
    table_.FieldByName("Foto")->Visible = false;
    table_.FieldByName("Pezzi")->SetDisplayLabel("Quantità");
    // Header and Footer stay empty here, so the page gets the default html, head and body lines.
    // The tests that fill them get their own lines instead.
    TKDataSetToHTML html;
    html.DataSet = &table_;
    html.SaveToFile(dir_.File("t.html"));
    // The rows attribute counts records without the heading, hence 2 for three tr blocks. The same
    // 1234.5 is grouped with two decimals and a euro sign as currency, but plain 1234,5 as float.
    // An empty string becomes &nbsp, while zeros are printed as values.
    EXPECT_EQ(ReadFileBytes(dir_.File("t.html")),
              "<html>\r\n"
              "<head> <title> DataSet </title> </head>\r\n"
              "<body>\r\n"
              "<table border = \"1\" rows = \"2\" bordercolor=\"#000000\" cellspacing=\"0\" "
              "cellpadding=\"2\">\r\n"
              "<tr>\r\n"
              "<th  >Codice </th>\r\n"
              "<th  >Prezzo </th>\r\n"
              "<th  >Sconto </th>\r\n"
              "<th  >Quantità </th>\r\n"
              "</tr>\r\n"
              "<tr>\r\n"
              "<td nowrap  >A&lt;1&gt; </td>\r\n"
              "<td nowrap  >1.234,50 € </td>\r\n"
              "<td nowrap  >1234,5 </td>\r\n"
              "<td nowrap  >3 </td>\r\n"
              "</tr>\r\n"
              "<tr>\r\n"
              "<td nowrap  >&nbsp </td>\r\n"
              "<td nowrap  >0,00 € </td>\r\n"
              "<td nowrap  >0 </td>\r\n"
              "<td nowrap  >0 </td>\r\n"
              "</tr>\r\n"
              "</table>\r\n"
              "</body>\r\n"
              "</html>\r\n");
    // The HTML export leaves the cursor past the last record; the worksheet export further down
    // puts it back where it was.
    EXPECT_TRUE(table_.Eof());
}

TEST_F(DataSetExport, HtmlEscapesDataBeforeCellFormattingAndKeepsItsMarkup) {
    Add("<b>&\"x\"", 0, 0, 0, false, 0);
    // Only spaces, which is not the same as empty: the three spaces are kept and no &nbsp takes
    // their place. With the space written before the closing tag, the cell holds four.
    Add("   ", 0, 0, 0, false, 0);
    for (const char* hidden : {"Prezzo", "Sconto", "Pezzi", "Attivo", "Data", "Foto"})
        table_.FieldByName(hidden)->Visible = false;
    table_.FieldByName("Codice")->SetDisplayLabel("A&B");
    TKDataSetToHTML html;
    html.DataSet = &table_;
    html.Header.Add("<div>");
    html.Footer.Add("</div>");
    std::vector<std::string> seen;
    // The callback gets text that is already escaped and its result goes out as it is. Were the
    // escaping done afterwards, the i tags added here would come out as visible text.
    html.OnFormatCell = [&seen](TKDataSetToHTML&, int row, int, const std::string&, std::string&,
                                std::string& text) {
        seen.push_back(text);
        // Row 1 is the heading, so row 2 is the first record; the heading and the second record
        // stay as they were.
        if (row == 2) text = "<i>" + text + "</i>";
    };
    html.SaveToFile(dir_.File("e.html"));
    // One call for each cell, the heading included, from top to bottom.
    EXPECT_EQ(seen, (std::vector<std::string>{"A&amp;B", "&lt;b&gt;&amp;&quot;x&quot;", "   "}));
    EXPECT_EQ(ReadFileBytes(dir_.File("e.html")),
              "<div>\r\n"
              "<table border = \"1\" rows = \"2\" bordercolor=\"#000000\" cellspacing=\"0\" "
              "cellpadding=\"2\">\r\n"
              "<tr>\r\n<th  >A&amp;B </th>\r\n</tr>\r\n"
              "<tr>\r\n<td nowrap  ><i>&lt;b&gt;&amp;&quot;x&quot;</i> </td>\r\n</tr>\r\n"
              "<tr>\r\n<td nowrap  >    </td>\r\n</tr>\r\n"
              "</table>\r\n"
              "</div>\r\n");
}

TEST_F(DataSetExport, HtmlWithoutVisibleFieldsOrRecords) {
    struct Case {
        const char* name;
        int records;
        bool visible;
        // Expected lines inside the table, heading row included. Two records with no visible field
        // still give three empty tr pairs, one for the heading and two for the records.
        const char* rows;
    } cases[] = {
        {"no visible field", 2, false, "<tr>\r\n</tr>\r\n<tr>\r\n</tr>\r\n<tr>\r\n</tr>\r\n"},
        {"no record", 0, true, "<tr>\r\n<th  >Codice </th>\r\n</tr>\r\n"},
    };
    for (const auto& c : cases) {
        // A new table for each case, so that neither records nor the Visible flag carry over.
        TvekMemTable table;
        table.FieldDefs().Add("Codice", ftString, 10);
        table.CreateTable();
        table.Open();
        for (int i = 0; i < c.records; ++i) {
            table.Append();
            table.FieldByName("Codice")->SetAsString("X");
            table.Post();
        }
        table.FieldByName("Codice")->Visible = c.visible;
        TKDataSetToHTML html;
        html.DataSet = &table;
        html.Header.Add("<div>");
        html.Footer.Add("</div>");
        // Both cases write to the same name, so the second save must replace the first content
        // entirely for the comparison to hold.
        html.SaveToFile(dir_.File("v.html"));
        EXPECT_EQ(ReadFileBytes(dir_.File("v.html")),
                  "<div>\r\n<table border = \"1\" rows = \"" + std::to_string(c.records) +
                      "\" bordercolor=\"#000000\" cellspacing=\"0\" cellpadding=\"2\">\r\n" +
                      c.rows + "</table>\r\n</div>\r\n")
            << c.name;
    }
}

TEST_F(DataSetExport, HtmlFramesAndCellFormatting) {
    // The table is closed before its definitions are replaced, then created and opened again with
    // a single field.
    table_.Close();
    table_.FieldDefs().Clear();
    table_.FieldDefs().Add("Nome", ftString, 10);
    table_.CreateTable();
    table_.Open();
    table_.Append();
    table_.FieldByName("Nome")->SetAsString("Anna");
    table_.Post();
    TKDataSetToHTML html;
    html.DataSet = &table_;
    html.Header.Add("<div>");
    html.Footer.Add("</div>");
    std::vector<std::string> seen;
    // Row and column count from 1. The attributes land between two fixed spaces: left empty they
    // give "<td nowrap  >", and with the class set "<td nowrap class="n" >".
    html.OnFormatCell = [&seen](TKDataSetToHTML&, int row, int column, const std::string& field,
                                std::string& attrs, std::string& text) {
        seen.push_back(std::to_string(row) + "," + std::to_string(column) + "," + field);
        if (row > 1) {
            attrs = "class=\"n\"";
            text = "[" + text + "]";
        }
    };
    html.SaveToFile(dir_.File("f.html"));
    EXPECT_EQ(ReadFileBytes(dir_.File("f.html")),
              "<div>\r\n"
              "<table border = \"1\" rows = \"1\" bordercolor=\"#000000\" cellspacing=\"0\" "
              "cellpadding=\"2\">\r\n"
              "<tr>\r\n<th  >Nome </th>\r\n</tr>\r\n"
              "<tr>\r\n<td nowrap class=\"n\" >[Anna] </td>\r\n</tr>\r\n"
              "</table>\r\n"
              "</div>\r\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"1,1,Nome", "2,1,Nome"}));
}

TEST_F(DataSetExport, WorksheetHasTheHeadingRowAndTypedCells) {
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    Add("A1", 10.5, 0.125, 3, true, EncodeDate(2024, 2, 29));
    Add("B2", 0, 0, -4, false, EncodeDate(2023, 12, 31));
    // Puts the cursor on the second record. The export has to walk all rows, and RecNo must still
    // be 2 afterwards. The value returned counts records, not the heading row.
    table_.First();
    table_.Next();
    EXPECT_EQ(EsportaDatasetXLS(table_, dir_.File("t.xls")), 2);
    EXPECT_EQ(table_.RecNo(), 2);

    const xlsread::Workbook book = xlsread::ReadWorkbook(ReadFileBytes(dir_.File("t.xls")));
    const std::vector<std::u16string> heading = {u"Codice", u"Prezzo", u"Sconto", u"Pezzi",
                                                 u"Attivo", u"Data",   u"Foto"};
    // Cells are keyed by row and column from 0. The heading takes row 0, so the first record is in
    // row 1 and the second in row 2.
    for (int c = 0; c < 7; ++c) {
        const xlsread::Cell& cell = book.cells.at({0, c});
        EXPECT_EQ(cell.text, heading[static_cast<std::size_t>(c)]);
        // A cell leads to its format through xf, and the format leads to the font. The four sides
        // are summed, one for each edge making 4.
        const xlsread::Format& format = book.formats.at(cell.xf);
        EXPECT_TRUE(book.fonts.at(format.font).bold);
        EXPECT_EQ(format.left + format.right + format.top + format.bottom, 4);
    }
    EXPECT_EQ(book.cells.at({1, 0}).text, u"A1");
    // 10.5 and 0.125 have exact binary forms, so they can be compared for equality after the trip
    // through the file.
    EXPECT_EQ(book.cells.at({1, 1}).number, 10.5);
    EXPECT_EQ(book.cells.at({1, 2}).number, 0.125);
    EXPECT_EQ(book.cells.at({2, 3}).number, -4);
    // Booleans and dates are stored as text rather than numbers, the date as day, month and year.
    EXPECT_EQ(book.cells.at({1, 4}).text, u"True");
    EXPECT_EQ(book.cells.at({2, 4}).text, u"False");
    EXPECT_EQ(book.cells.at({1, 5}).text, u"29/02/2024");
    // A picture has a heading and no data cells.
    EXPECT_EQ(book.cells.count({1, 6}), 0u);
    // The same path from cell to font as for the heading, to show that bold stops at row 0.
    EXPECT_FALSE(book.fonts.at(book.formats.at(book.cells.at({1, 0}).xf).font).bold);
}

TEST_F(DataSetExport, EmptyDataSetGivesTheHeadingOnly) {
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    // No records is not an error: the result is 0 and the file is still written. Its seven cells
    // are the headings, the one for Foto among them.
    EXPECT_EQ(EsportaDatasetXLS(table_, dir_.File("e.xls")), 0);
    const xlsread::Workbook book = xlsread::ReadWorkbook(ReadFileBytes(dir_.File("e.xls")));
    EXPECT_EQ(book.cells.size(), 7u);
}

TEST_F(DataSetExport, MissingLibraryIsNamedAndNothingIsWritten) {
    // The test never creates this folder, so the library cannot be found in it.
    ScopedLibsFolder libs(dir_.File("vuota"));
    try {
        EsportaDatasetXLS(table_, dir_.File("m.xls"));
        // FAIL records the failure and returns from the test, so an export that throws nothing
        // cannot pass unnoticed.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            "Impossibile trovare la libreria di esportazione.\nLibreria 'Foglix.dll' non trovata");
    }
    EXPECT_FALSE(FileExists(dir_.File("m.xls")));
}

TEST_F(DataSetExport, SaveDialogsDecideWhetherAnythingIsWritten) {
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    Add("A1", 1, 1, 1, true, EncodeDate(2024, 1, 1));
    // An answer of nullopt stands for a cancelled dialog; the export then returns an empty name.
    ui_.AnswerFile(std::nullopt);
    EXPECT_EQ(EsportaXLS(table_), "");
    ui_.AnswerFile(dir_.File("scelto.xls"));
    EXPECT_EQ(EsportaXLS(table_), dir_.File("scelto.xls"));
    EXPECT_TRUE(FileExists(dir_.File("scelto.xls")));
    ui_.AnswerFile(std::nullopt);
    EXPECT_EQ(EsportaHTML(table_), "");
    ui_.AnswerFile(dir_.File("scelto.html"));
    EXPECT_EQ(EsportaHTML(table_), dir_.File("scelto.html"));
    EXPECT_TRUE(FileExists(dir_.File("scelto.html")));
    // Counts what is in the whole folder, so a file written after a cancelled dialog would show up
    // here under any name.
    EXPECT_EQ(ListFolder(dir_.Path(), "*", true).size(), 2u);
    // A file named by the caller is written without a dialog; without a name the dialog asks.
    EXPECT_EQ(EsportaXLSSuFile(table_, dir_.File("città.xls")), dir_.File("città.xls"));
    EXPECT_TRUE(FileExists(dir_.File("città.xls")));
    ui_.AnswerFile(std::nullopt);
    EXPECT_EQ(EsportaXLSSuFile(table_, ""), "");
    // The answer queued for the empty name has been used, which proves that the dialog was really
    // asked.
    EXPECT_EQ(ui_.Pending(), 0);
    EXPECT_EQ(ListFolder(dir_.Path(), "*", true).size(), 3u);
}

}  // namespace

namespace {

// The writer would drop the cells past its sheet without a word: the export refuses instead.
TEST(DataSetExportSheet, MoreRowsThanASheetHoldsAreRefused) {
    TempDir dir;
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    TvekMemTable table;
    table.FieldDefs().Add("N", ftInteger);
    table.CreateTable();
    table.Open();
    // With the heading row, 65535 records fill the sheet exactly; one more does not fit.
    for (int i = 0; i < 65535; ++i) {
        table.Append();
        table.FieldByName("N")->SetAsInteger(i);
        table.Post();
    }
    EXPECT_EQ(EsportaDatasetXLS(table, dir.File("pieno.xls")), 65535);
    const xlsread::Workbook book = xlsread::ReadWorkbook(ReadFileBytes(dir.File("pieno.xls")));
    // The record with value i sits in row i + 1 below the heading, so the last row, 65535, holds
    // 65534.
    EXPECT_EQ(book.cells.at({65535, 0}).number, 65534);
    // Now 65536 records plus the heading make 65537 rows, the figure the message has to give,
    // together with the single column.
    table.Append();
    table.FieldByName("N")->SetAsInteger(65535);
    table.Post();
    try {
        EsportaDatasetXLS(table, dir.File("troppo.xls"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Impossibile esportare in formato XLS: un foglio contiene al massimo 65.536 "
                  "righe e 256 colonne, i dati ne hanno 65.537 e 1.\nNessun file è stato "
                  "scritto.");
    }
    EXPECT_FALSE(FileExists(dir.File("troppo.xls")));
}

TEST(DataSetExportSheet, AFileTheLibraryCannotWriteIsAnError) {
    TempDir dir;
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    TvekMemTable table;
    table.FieldDefs().Add("N", ftInteger);
    table.CreateTable();
    table.Open();
    // The test does not create the folder "manca", so the file cannot be created in it. The table
    // has no rows, but the heading alone already requires a file.
    EXPECT_THROW(EsportaDatasetXLS(table, dir.File("manca") + "/t.xls"), EFCreateError);
}

}  // namespace
