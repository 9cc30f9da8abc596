// The shipped default templates of the six document types, prepared over the print tables of a
// sample document and read back from their PDF with pdftotext.
#include <gtest/gtest.h>
#include <QProcess>
#include <QStringList>

#include "documents/Arrotonda.h"
#include "documents/CalcolaImporti.h"
#include "mainwindow/stampa/TabelleStampa.h"
#include "mainwindow/stampa/VariabiliReport.h"
#include "platform/base/Codec.h"
#include "platform/base/DateTime.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/Numbers.h"
#include "platform/base/SysUtils.h"
#include "platform/report/DataSetCursor.h"
#include "platform/report/Exports.h"
#include "platform/report/Report.h"
#include "platform/report/TemplateFile.h"
#include "registries/DicitureStampa.h"
#include "tests/documents/Tabelle.h"
#include "tests/testkit/Strumenti.h"
#include "tests/testkit/TempDir.h"

namespace {

// Both folders end in a slash because file names are appended directly, as in kDefault + "FT" +
// ".Predefinito.frf".
const std::string kDefault = std::string(ZV_PROGRAM_DIR) + "/Default/";
const std::string kReport = std::string(ZV_PROGRAM_DIR) + "/Report/";

// pdftotext's text of a PDF (UTF-8), joined to Windows-1252.
class ModelliPredefiniti : public ::testing::TestWithParam<const char*> {
protected:
    // Runs before each type's test. The expected texts depend on it: Italian settings give
    // "598,63" with a comma, and the captions come from the default wording loaded here.
    void SetUp() override {
        FormatSettings = TFormatSettings::Italian();
        CaricaDicitureDefault();
        TTabelleDocumento documento;
        // The calculator gets raw pointers to tables that the fixture owns, so they must not stay
        // in the singleton once the fixture is destroyed.
        documento.ClienteInFattura = testata_.get();
        documento.ArticoliInFattura = righe_.get();
        documento.AliquoteIva = aliquote_.get();
        // The tables set so far are read before they are replaced; in the opposite order TearDown
        // would put back this fixture's own tables.
        precedenti_ = TCalcolaImporti::Istanza().Tabelle();
        TCalcolaImporti::Istanza().ImpostaTabelle(documento);
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the singleton stops pointing at these
        // tables while they still exist.
        TCalcolaImporti::Istanza().ImpostaTabelle(precedenti_);
        LiberaDicitureDefault();
    }

    // A sample document of the type: a company, a customer, four rows at two VAT rates, one
    // of them descriptive, and the transport data the accompanying types print.
    void Documento(const std::string& tipo) {
        // Fills only the source tables. The print tables stay untouched until Prepara, so a test
        // can append further rows in between.
        Aggiungi(*ditta_, {{"Denominazione", "Bianchi Forniture S.n.c."},
                           {"Indirizzo", "Via Roma 1"},
                           {"CAP", "47121"},
                           {"Citta", "Forlì"},
                           {"Provincia", "FC"},
                           {"PartitaIVA", "01234567890"},
                           {"CodiceFiscale", "01234567890"}});
        // Tipologia carries the document type into the calculation and the print, while the
        // template is chosen separately by file name; a test must use the same type for both. The
        // date 2024-03-05 is expected in print as 05/03/2024.
        Aggiungi(*testata_, {{"Denominazione", "Rossi Mario Impianti"},
                             {"Indirizzo", "Via Verdi 3"},
                             {"CAP", "47521"},
                             {"Citta", "Cesena"},
                             {"Provincia", "FC"},
                             {"PartitaIVA", "09876543210"},
                             {"Tipologia", tipo},
                             {"Numero", 127},
                             {"Data", EncodeDate(2024, 3, 5)},
                             {"ModalitaPagamento", "Bonifico a 30 giorni"},
                             {"Commenti", "Consegna al piano"},
                             {"CausaleTrasporto", "Vendita"},
                             {"NumeroColli", 3},
                             {"Peso", 12.5},
                             {"UnitaPeso", "kg"}});
        // 150 x 2 gives the 300,00 looked for in the PDF.
        Riga("Scrivania in faggio con cassettiera", 150, 2, 22, false);
        // 40.1 x 4.5 gives 180,45, which exercises a price and a quantity that both have decimals.
        Riga("Sedia ergonomica girevole", 40.1, 4.5, 22, false);
        // Price and quantity are zero, so the descriptive row adds nothing to the totals; only its
        // text has to appear.
        Riga("Montaggio compreso nel prezzo", 0, 0, 22, true);
        // The second rate makes a second VAT summary row: 4% of 12 is 0.48.
        Riga("Manuale di istruzioni", 12, 1, 4, false);
    }
    // The VAT code and wording are built from the rate cut to an integer, so 22 gives "22" and
    // "Iva 22%". A rate such as 22.5 would lose its fraction in both, though not in the IVA field.
    void Riga(const char* descrizione, double prezzo, double quantita, double iva,
              bool descrittivo) {
        Aggiungi(*righe_, {{"Nome", "A"},
                           {"Descrizione", descrizione},
                           {"Prezzo", prezzo},
                           {"Quantita", quantita},
                           {"IVA", iva},
                           {"CodiceIva", IntToStr(static_cast<int>(iva))},
                           {"DicituraIva", "Iva " + IntToStr(static_cast<int>(iva)) + "%"},
                           {"Descrittivo", descrittivo},
                           {"Valuta", "€"}});
    }
    // The prepared pages of a template over the sample's print tables, as the preview makes them.
    const TfrPreparedReport& Prepara(const std::string& file) {
        // The print tables are filled from the source tables before the report is prepared,
        // because the cursors registered below read the print tables. The discount test calls this
        // once per template on the same report, so use the returned pages before the next call
        // prepares it again.
        stampa_.PreparaRigheStampa();
        stampa_.PreparaTotaliStampa(*testata_);
        report_.RegisterDataset("ReportDitta", &cursoreDitta_);
        report_.RegisterDataset("ReportClienteInFattura", &cursoreTestata_);
        // The data set is named after the source rows, but its cursor walks articoli_, the print
        // table that stampa_ fills, not righe_.
        report_.RegisterDataset("ReportArticoliInFattura", &cursoreArticoli_);
        report_.RegisterDataset("ReportRiepilogoIva", &cursoreIva_);
        report_.RegisterDataset("ReportRiepilogo", &cursoreRiepilogo_);
        report_.RegisterDataset("ReportDettaglioCalcolo", &cursoreDettaglio_);
        // Values the template asks for by name are answered from the company, the header and the
        // values collected by stampa_. The handler captures this, which holds because report_ is a
        // member of the same fixture.
        report_.OnGetValue = [this](const std::string& nome, TfrValue& valore) {
            ReportGetValue(nome, valore, *ditta_, *testata_, stampa_.ValoriReport);
        };
        report_.LoadFromFile(file);
        // Comes after loading, so that it acts on the template just read, and before preparing, so
        // that the decimals are in force when the values are formatted.
        ImpostaDecimaliReport(report_);
        report_.PrepareReport();
        return report_.Prepared();
    }

    // Declared first, so the two-decimal setting is made before the other members are built and is
    // released after they are gone.
    TDecimaliTemporanei decimali_{2, 2, 2};
    // The tables are declared ahead of stampa_ and the cursors because members are initialised in
    // declaration order, and those initialisers dereference these pointers.
    std::unique_ptr<TvekMemTable> ditta_ = TabellaProgettata("TabellaDitta"),
                                  testata_ = TabellaProgettata("TabellaClienteInFattura"),
                                  righe_ = TabellaProgettata("TabellaArticoliInFattura"),
                                  aliquote_ = TabellaProgettata("TabellaAliquoteIva"),
                                  articoli_ = TabellaProgettata("TabellaStampaArticoli"),
                                  contributi_ = TabellaProgettata("TabellaStampaContributi"),
                                  iva_ = TabellaProgettata("TabellaRiepilogoIva"),
                                  dettaglio_ = TabellaProgettata("TabellaDettaglioCalcolo"),
                                  riepilogo_ = TabellaProgettata("TabellaRiepilogo"),
                                  diciture_ = TabellaProgettata("TabellaDiciture");
    // The pointers are matched by position: header, rows, then the six print tables. Several share
    // one type, so the compiler would not notice two of them swapped.
    TStampaDocumento stampa_{TTabelleStampa{testata_.get(), righe_.get(), articoli_.get(),
                                            contributi_.get(), iva_.get(), dettaglio_.get(),
                                            riepilogo_.get(), diciture_.get()}};
    TfrDataSetCursor cursoreDitta_{*ditta_}, cursoreTestata_{*testata_},
        cursoreArticoli_{*articoli_}, cursoreIva_{*iva_}, cursoreRiepilogo_{*riepilogo_},
        cursoreDettaglio_{*dettaglio_};
    // Declared after the cursors it is given by address, so it is destroyed before them.
    TfrReport report_;
    TTabelleDocumento precedenti_;
};

TEST_P(ModelliPredefiniti, PdfShowsTheDocumentAsTheProgramFormatsIt) {
    const std::string tipo = GetParam();
    Documento(tipo);
    TempDir dir;
    // The sample is small enough for one page. A second page means that the layout overflowed, and
    // the test stops there.
    const TfrPreparedReport& pagine = Prepara(kDefault + tipo + ".Predefinito.frf");
    ASSERT_EQ(pagine.PageCount(), 1);
    ExportPdf(pagine, dir.File("documento.pdf"));
    // The expected strings are searched as substrings, so "598,63" is also found in the negated
    // total of a credit note.
    const std::string testo = TestoPdf(dir.File("documento.pdf"));
    // Rows 300 + 180.45 + 12 = 492.45; VAT 105.70 (480.45 at 22%, one summary row) + 0.48 (12
    // at 4%); to pay 598.63 (negated on a credit note).
    for (const char* atteso :
         {"Rossi Mario Impianti", "Bianchi Forniture S.n.c.", "n. 127", "05/03/2024",
          "Scrivania in faggio con cassettiera", "Sedia ergonomica girevole",
          "Montaggio compreso nel prezzo", "Manuale di istruzioni", "300,00", "180,45", "4,5",
          "Totale a Pagare", "598,63", "Bonifico a 30 giorni"})
        EXPECT_NE(testo.find(atteso), std::string::npos) << tipo << ": " << atteso << "\n" << testo;
    // The sample holds transport data for every type, so the equality checks both directions: AC
    // and DT must print the reason, and the other four must leave it out.
    const bool trasporto = tipo == "AC" || tipo == "DT";
    EXPECT_EQ(testo.find("Causale del trasporto") != std::string::npos, trasporto) << testo;
}

// A line with a percent discount shows it as "10%", one with a discount per unit as the amount,
// a line without a discount shows none; in the default template and in every other style.
TEST_P(ModelliPredefiniti, ADiscountedLineShowsItsDiscount) {
    const std::string tipo = GetParam();
    Documento(tipo);
    // ScontoPercentuale decides how Sconto is read: here 10 is a percentage of the price, while in
    // the next row 2.5 is an amount taken off each unit.
    Aggiungi(*righe_, {{"Nome", "B"},
                       {"Descrizione", "Lampada da tavolo"},
                       {"Prezzo", 80.0},
                       {"Quantita", 2.0},
                       {"Sconto", 10.0},
                       {"ScontoPercentuale", true},
                       {"IVA", 22.0},
                       {"CodiceIva", "22"},
                       {"Valuta", "€"}});
    Aggiungi(*righe_, {{"Nome", "C"},
                       {"Descrizione", "Cestino in rete"},
                       {"Prezzo", 12.0},
                       {"Quantita", 3.0},
                       {"Sconto", 2.5},
                       {"ScontoPercentuale", false},
                       {"IVA", 22.0},
                       {"CodiceIva", "22"},
                       {"Valuta", "€"}});
    std::vector<std::string> modelli = {kDefault + tipo + ".Predefinito.frf"};
    // The pattern needs the type, a style part and the extension, as in "FT.Name.frf". ListFolder
    // returns bare names, so the folder is put in front again.
    for (const std::string& stile : ListFolder(kReport, tipo + ".*.frf"))
        modelli.push_back(kReport + stile);
    TempDir dir;
    for (const std::string& modello : modelli) {
        SCOPED_TRACE(modello);
        // Each template overwrites the same PDF, and its text is read back before the next turn.
        ExportPdf(Prepara(modello), dir.File("documento.pdf"));
        const std::string testo = TestoPdf(dir.File("documento.pdf"));
        // Returns the text from the first occurrence of the description to the end of its line, so
        // an amount counts only if it is printed beside its own article. A missing description
        // gives an empty string, which makes the searches for a discount or an amount fail.
        auto riga = [&testo](const char* descrizione) {
            const std::size_t at = testo.find(descrizione);
            if (at == std::string::npos) return std::string();
            const std::size_t fine = testo.find('\n', at);
            return testo.substr(at, fine == std::string::npos ? fine : fine - at);
        };
        // 80 less 10% is 72,00 twice; 12 less 2,50 is 9,50 three times.
        const std::string lampada = riga("Lampada da tavolo");
        EXPECT_NE(lampada.find("10%"), std::string::npos) << testo;
        EXPECT_NE(lampada.find("144,00"), std::string::npos) << lampada;
        const std::string cestino = riga("Cestino in rete");
        EXPECT_NE(cestino.find("2,50"), std::string::npos) << testo;
        EXPECT_NE(cestino.find("28,50"), std::string::npos) << cestino;
        const std::string scrivania = riga("Scrivania in faggio con cassettiera");
        // No percent sign at all may follow the description here, so a template that printed the
        // VAT wording "Iva 22%" on this line would fail too.
        EXPECT_EQ(scrivania.find('%'), std::string::npos) << scrivania;
        EXPECT_NE(testo.find("Sconto"), std::string::npos) << testo;
    }
}

// Each type runs as a test of its own. The list is repeated in the test below, so a new type has
// to be added in both places.
INSTANTIATE_TEST_SUITE_P(Tipi, ModelliPredefiniti,
                         ::testing::Values("FT", "NA", "AC", "PV", "DT", "PF"));

// Every shipped template reads back as the template writer writes it, and each type has at
// least one further style in the shared seed tree.
TEST(ModelliDistribuiti, FilesAreInTheSavedLayoutAndEveryTypeHasAStyle) {
    std::vector<std::string> files;
    for (const char* tipo : {"FT", "NA", "AC", "PV", "DT", "PF"}) {
        files.push_back(kDefault + tipo + ".Predefinito.frf");
        const std::vector<std::string> stili = ListFolder(kReport, std::string(tipo) + ".*.frf");
        // A type without styles is reported but does not stop the loop, so the remaining types and
        // files are still checked.
        EXPECT_FALSE(stili.empty()) << tipo;
        for (const std::string& stile : stili) files.push_back(kReport + stile);
    }
    for (const std::string& file : files) {
        // A new template object for each file keeps anything loaded from the previous one out of
        // the comparison.
        TfrTemplate t;
        LoadTemplateFromFile(t, file);
        // The comparison is byte for byte, so a hand-edited template fails even when only its
        // spacing or line ends differ from what the writer produces.
        EXPECT_EQ(SaveTemplateToString(t), ReadFileBytes(file)) << file;
    }
}

}  // namespace
