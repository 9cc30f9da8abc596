// The web-edition files byte for byte: the documents and their lines in the designs' column
// order with the keys at the end of each line, texts flattened with "§", values quoted, CR LF,
// "True"/"False"; the registries whole; a run over no documents, two runs in a row and a stop.
#include <gtest/gtest.h>

#include <map>

#include "reports/CsvExport.h"
#include "tests/reports/Esportazioni.h"

namespace {

// Runs the web-edition export over documents and registries prepared by the base fixture and
// compares the files left in ExportsTemp with expected bytes. Riga builds an expected line from
// the same table design the export follows, so a test names just the fields that hold a value.
// Esporta starts a run and File reads a result back. Files stay in the folder between runs of one
// test, which lets the tests check that a new run replaces what an earlier one wrote.
class Csv : public EsportazioniTest {
protected:
    static std::string File(const char* nome) {
        const std::string p = SharedSubDir("ExportsTemp") + nome;
        // The marker keeps a missing file apart from an empty one, so a comparison with "" also
        // proves that the file was written.
        return FileExists(p) ? ReadFileBytes(p) : std::string("<none>");
    }
    // One CSV line of a design's fields: the given values, booleans "False", the rest empty.
    static std::string Riga(const char* disegno, std::map<std::string, std::string> valori,
                            const std::vector<std::pair<std::string, std::string>>& coda = {}) {
        std::string out;
        auto t = CreateDesignedTable(disegno);
        for (int i = 0; i < t->FieldCount(); ++i) {
            const TField& d = *t->Fields()[i];
            // A value passed by the caller wins, even for a boolean. It goes in as it stands, so
            // the caller must already have doubled its quotes.
            std::string v = valori.count(d.FieldName()) ? valori[d.FieldName()]
                            : d.DataType() == ftBoolean ? "False"
                                                        : "";
            // Used values are removed, so whatever remains after the loop is a name the design
            // does not have, such as a misspelt one.
            valori.erase(d.FieldName());
            out += (i ? ",\"" : "\"") + v + "\"";
        }
        // The names in coda are just labels for the reader; the values are written in the order
        // given.
        for (const auto& [nome, v] : coda) out += ",\"" + v + "\"";
        // EXPECT is needed here because ASSERT returns without a value, which does not compile in
        // a function returning a string.
        EXPECT_TRUE(valori.empty()) << "a value for a field the design lacks";
        return out + "\r\n";
    }
    bool Esporta(TDateTime prima, TDateTime ultima, const std::string& archivio = "",
                 TOsservaAvanzamento o = {}) {
        return EsportaArchivioCSV(prima, ultima, "", archivio, o);
    }
};

TEST_F(Csv, DocumentsAndLinesAreWrittenInTheDesignsOrderWithKeysAtTheEnd) {
    Salva({"FT", 2, "", "Bar \"Da Mario\"", D(2023, 5, 10), {{"B1", 1}, {"B2", 2.5}, {"B3", 3}}},
          "riga uno\r\nriga due\r\n");
    ScriviIndici();
    ASSERT_TRUE(Esporta(D(2001, 1, 1), D(2099, 12, 31)));
    // The line break that ends the comments leaves no trailing "§": two lines give a single
    // separator. The due date is 30 days after the document's, so 10 May gives 9 June. Fields not
    // named here must come out empty, or "False" for booleans.
    EXPECT_EQ(File("Documenti.csv"),
              Riga("TabellaClienteInFattura", {{"Denominazione", "Bar \"\"Da Mario\"\""},
                                               {"Citta", "Città"},
                                               {"Numero", "2"},
                                               {"Data", "10/05/2023"},
                                               {"Tipologia", "FT"},
                                               {"Commenti", "riga uno\xA7riga due"},
                                               {"ImportoTotale", "1236,5"},
                                               {"DataScadenza", "09/06/2023"},
                                               {"ScostamentoScorporoNegativo", "0,01"},
                                               {"ScostamentoScorporoPositivo", "0"}}));
    // These four values close each line of the document. The empty Modificatore still takes its
    // column.
    const std::vector<std::pair<std::string, std::string>> chiavi = {
        {"Numero", "2"}, {"Modificatore", ""}, {"Data", "10/05/2023"}, {"Tipologia", "FT"}};
    std::string righe;
    for (const auto& [nome, quantita] :
         std::vector<std::pair<const char*, const char*>>{{"B1", "1"}, {"B2", "2,5"}, {"B3", "3"}})
        righe += Riga("TabellaArticoliInFattura",
                      {{"Nome", nome},
                       {"Descrizione", std::string("Articolo ") + nome},
                       {"Quantita", quantita},
                       {"Prezzo", "10"}},
                      chiavi);
    // Comparing the whole file also fixes the order of the lines and rules out extra ones.
    EXPECT_EQ(File("RigheDocumenti.csv"), righe);
}

TEST_F(Csv, TheRegistriesAreWrittenWholeAndACompanyWithoutDocumentsGivesEmptyFiles) {
    TvekMemTable& clienti = dc->TabellaClienti;
    clienti.Append();
    clienti.FieldByName("Denominazione")->SetAsString("Rossi \"Srl\"");
    clienti.FieldByName("Citta")->SetAsString("Città");
    clienti.Post();
    TvekMemTable& articoli = dc->TabellaArticoli;
    articoli.Append();
    articoli.FieldByName("Nome")->SetAsString("Vite");
    articoli.Post();
    // A file from an earlier export is put in place, so the empty result below shows that it was
    // replaced and not left behind.
    WriteFileAtomically(SharedSubDir("ExportsTemp") + "Documenti.csv", "vecchio\r\n");
    ASSERT_TRUE(Esporta(D(2001, 1, 1), D(2099, 12, 31)));
    EXPECT_EQ(File("Documenti.csv"), "");
    EXPECT_EQ(File("RigheDocumenti.csv"), "");
    const std::string c = File("Clienti.csv");
    // Only the start of the line is compared, which keeps the check independent of how many
    // columns follow the name.
    EXPECT_EQ(c.substr(0, std::string("\"Rossi \"\"Srl\"\"\"").size()), "\"Rossi \"\"Srl\"\"\"");
    EXPECT_NE(c.find(",\"Città\","), std::string::npos);
    EXPECT_EQ(c.substr(c.size() - 2), "\r\n");
    // One line feed for one customer means there is no heading line and no raw break inside a
    // value.
    EXPECT_EQ(std::count(c.begin(), c.end(), '\n'), 1);
    const std::string a = File("Articoli.csv");
    EXPECT_EQ(a.substr(0, 6), "\"Vite\"");
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 1);
}

TEST_F(Csv, ASecondRunHoldsOnlyItsOwnDocuments) {
    Azienda();
    ui.AnswerMessage(IDNO);
    ASSERT_TRUE(Esporta(D(2001, 1, 1), D(2099, 12, 31)));
    // The first run covered a wider period. Had the second one appended to its files, the counts
    // below would be higher.
    ASSERT_TRUE(Esporta(D(2022, 1, 1), D(2022, 12, 31)));
    const std::string d = File("Documenti.csv");
    EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1);
    // The 12 characters are the nine of the name, its two quotes and the comma.
    EXPECT_EQ(d.substr(0, 12), "\"Rossi Srl\",");
    const std::string r = File("RigheDocumenti.csv");
    EXPECT_EQ(std::count(r.begin(), r.end(), '\n'), 2);
}

TEST_F(Csv, AStoppedRunStillWritesTheRowsSoFarAndAStopBeforeTheTablesWritesThemEmpty) {
    Azienda();
    // Check 3 is the one row of FT 2022: the stop comes at the first row of 2023.
    EXPECT_FALSE(Esporta(D(2001, 1, 1), D(2099, 12, 31), "", FermaAlControllo(4)));
    // The run returned false, yet the one document row gathered before the stop is in the file.
    std::string d = File("Documenti.csv");
    EXPECT_EQ(std::count(d.begin(), d.end(), '\n'), 1);
    EXPECT_FALSE(Esporta(D(2001, 1, 1), D(2099, 12, 31), "", FermaAlControllo(1)));
    // The row written by the previous run is gone: stopping at the first check still replaces the
    // file, with nothing in it.
    EXPECT_EQ(File("Documenti.csv"), "");
    EXPECT_EQ(File("RigheDocumenti.csv"), "");
}

}  // namespace
