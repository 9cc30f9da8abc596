// The tag-per-line documents of the plug-in tools: values by the field's type, the items' VAT
// data and the customers' discounts and VAT codes, the ids that start again at every document
// and row, lines without their closing tag, documents without a type or without their end, and
// the stock, which no other document's lines reach.
#include "archive/ImportazioneXml.h"

#include <gtest/gtest.h>

#include <functional>

#include "datastore/AggiornaTabelle.h"
#include "documents/ChiaveDocumento.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// A document of the plug-in format: type FT of 5 March 2018, the header lines, the rows.
std::string Xml(const std::string& testata, const std::string& righe) {
    // The two arguments go in unchanged between the fixed lines, so each must bring its own line
    // ends. Every call makes one complete document, and joining the results of two calls gives a
    // file with two documents.
    return "<FATTURA>\r\n  <Tipologia>FT</Tipologia>\r\n  <Data>05/03/2018</Data>\r\n" + testata +
           righe + "</FATTURA>\r\n";
}
// The field lines go in as they are, one tag per line. A caller may close them with a bare line
// feed while the frame uses CR LF, so many cases mix both line ends in one file.
std::string Riga(const std::string& campi) {
    return "  <ARTICOLO>\r\n" + campi + "  </ARTICOLO>\r\n";
}

// Items, customers, a VAT code and one discount are stored before each test, because the import
// completes its rows from these tables. A test supplies only the file's text, then compares the
// documents read back from the archive.
class ImportaXml : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        // The two items differ in rate, code, wording and the Ivato flag, so data taken from the
        // wrong item changes the text that Salvati builds.
        Articolo("A7", "VITE", 10, "10", "Iva 10%", true);
        Articolo("B8", "BULLONE", 4, "4", "Iva 4%", false);
        Cliente("C1", "Rossi Srl", "");
        // Verdi is the customer with a VAT code of its own. E15 has the rate 0 in the table filled
        // below, so a Verdi row for VITE must read 0/E15 where a Rossi row reads 10/10.
        Cliente("C2", "Verdi Spa", "E15");
        TvekMemTable& a = dc->TabellaAliquoteIva;
        if (!a.Active()) a.Open();
        a.Append();
        a.FieldByName("CodiceIva")->SetAsString("E15");
        a.FieldByName("IVA")->SetAsFloat(0);
        a.FieldByName("DicituraIva")->SetAsString("Esente art. 15");
        a.Post();
        // The discount is found by customer name and item name together. Rossi gets 15% on VITE,
        // while BULLONE for Rossi and VITE for another customer must stay without a discount.
        TvekMemTable& s = dc->TabellaScontiCliente;
        if (!s.Active()) s.Open();
        s.Append();
        s.FieldByName("DenominazioneCliente")->SetAsString("Rossi Srl");
        s.FieldByName("NomeArticolo")->SetAsString("VITE");
        s.FieldByName("Sconto")->SetAsFloat(15);
        s.FieldByName("ScontoPercentuale")->SetAsBoolean(true);
        s.Post();
    }
    void Articolo(const char* id, const char* nome, double iva, const char* codice,
                  const char* dicitura, bool ivato) {
        TvekMemTable& t = dc->TabellaArticoli;
        if (!t.Active()) t.Open();
        t.Append();
        t.FieldByName("Id")->SetAsString(id);
        t.FieldByName("Nome")->SetAsString(nome);
        t.FieldByName("IVA")->SetAsFloat(iva);
        t.FieldByName("CodiceIva")->SetAsString(codice);
        t.FieldByName("DicituraIva")->SetAsString(dicitura);
        t.FieldByName("Ivato")->SetAsBoolean(ivato);
        t.Post();
    }
    void Cliente(const char* id, const char* nome, const char* codiceIva) {
        TvekMemTable& t = dc->TabellaClienti;
        if (!t.Active()) t.Open();
        t.Append();
        t.FieldByName("Id")->SetAsString(id);
        t.FieldByName("Denominazione")->SetAsString(nome);
        t.FieldByName("CodiceIva")->SetAsString(codiceIva);
        t.Post();
    }
    // Every call writes the same path and replaces the file before. The import runs on the
    // fixture's archive, so its results are in the shared tables and index as well as in the
    // returned outcome.
    ImportazioneXml::TEsito Importa(const std::string& testo) {
        const std::string percorso = dir_.File("xml/documenti.xml");
        WriteFileAtomically(percorso, testo);
        return ImportazioneXml::ImportaDocumentoXML(*archivio, percorso);
    }
    // Each stored document of 2018: "number customer: rows", a row as
    // "Nome Prezzo IVA/CodiceIva/DicituraIva ivato? sconto".
    std::vector<std::string> Salvati() {
        // Type and year are chosen again here, so the result does not depend on what the import
        // left selected.
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        std::vector<std::string> documenti;
        TvekMemTable& e = dc->TabellaFatture;
        std::vector<std::unique_ptr<TChiaveDocumento>> chiavi;
        // The keys are collected first, because the second loop changes the document type and
        // loads documents into the shared tables. It must not depend on the position in the list
        // it came from.
        for (e.First(); !e.Eof(); e.Next()) chiavi.push_back(CreaChiaveDocumentoElenco(e));
        for (const auto& k : chiavi) {
            archivio->ImpostaTipologia(k->Tipologia);
            // A listed document that cannot be read is left out, so the comparison with the
            // expected list fails by a missing element.
            if (!archivio->LeggiDocumento(k->Numero, k->Modificatore, k->Denominazione, k->Data))
                continue;
            // For Rossi with item A7 at no price the text becomes "FT1 Rossi Srl: VITE 0 10/10/Iva
            // 10% ivato -15%;". A row without VAT data keeps its slashes, as in "Z 0 0//;", and a
            // discount of zero is not written.
            std::string testo = k->Tipologia + IntToStr(k->Numero) + " " + k->Denominazione + ":";
            TvekMemTable& r = dc->TabellaArticoliInFattura;
            for (r.First(); !r.Eof(); r.Next())
                testo += " " + r.FieldByName("Nome")->AsString() + " " +
                         FloatToStr(r.FieldByName("Prezzo")->AsFloat()) + " " +
                         FloatToStr(r.FieldByName("IVA")->AsFloat()) + "/" +
                         r.FieldByName("CodiceIva")->AsString() + "/" +
                         r.FieldByName("DicituraIva")->AsString() +
                         (r.FieldByName("Ivato")->AsBoolean() ? " ivato" : "") +
                         (r.FieldByName("Sconto")->AsFloat() != 0
                              ? " -" + FloatToStr(r.FieldByName("Sconto")->AsFloat()) +
                                    (r.FieldByName("ScontoPercentuale")->AsBoolean() ? "%" : "")
                              : "") +
                         ";";
            documenti.push_back(testo);
        }
        return documenti;
    }

    ScriptedUi ui;
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The number of documents expected is taken from the size of the list and is not given apart.
struct CasoXml {
    const char* nome;
    std::string file;
    std::vector<std::string> salvati;
    // Boxes the import shows, answered OK.
    int avvisi = 0;
};

class CasiXml : public ImportaXml, public testing::WithParamInterface<CasoXml> {};

TEST_P(CasiXml, StoreWhatTheFileSays) {
    const CasoXml& c = GetParam();
    // The answers must be queued before the import, which shows its boxes while it runs. The check
    // on the pending answers at the end then finds a box that was expected and did not come.
    for (int i = 0; i < c.avvisi; ++i) ui.AnswerMessage(IDOK);
    const ImportazioneXml::TEsito esito = Importa(c.file);
    EXPECT_EQ(esito.Salvati, static_cast<int>(c.salvati.size()));
    EXPECT_EQ(Salvati(), c.salvati);
    EXPECT_EQ(ui.Pending(), 0);
}

// Rossi and Verdi give the id of a stored customer. Bianchi has no id, which makes it the neutral
// customer: neither a discount nor a VAT code can come from the tables.
const std::string kRossi = "  <Id>C1</Id>\r\n  <Denominazione>Rossi Srl</Denominazione>\r\n";
const std::string kVerdi = "  <Id>C2</Id>\r\n  <Denominazione>Verdi Spa</Denominazione>\r\n";
const std::string kBianchi = "  <Denominazione>Bianchi</Denominazione>\r\n";

// In the case of the missing closing tags, the first row loses its name but keeps the price 7, so
// its text has two spaces before the 7. The second row has no usable value at all and leaves no
// row in the document.
INSTANTIATE_TEST_SUITE_P(
    Casi, CasiXml,
    testing::Values(
        CasoXml{"PriceReadWithTheDecimalComma",
                Xml(kBianchi, Riga("<Nome>X</Nome>\r\n"
                                   "<Prezzo>12,50</Prezzo>\r\n")),
                {"FT1 Bianchi: X 12,5 0//;"}},
        CasoXml{"IvatoTrueInAnyCaseAndOneIsFalse",
                Xml(kBianchi, Riga("<Nome>X</Nome>\n<Ivato>tRuE</Ivato>\n") +
                                  Riga("<Nome>Y</Nome>\n<Ivato>1</Ivato>\n")),
                {"FT1 Bianchi: X 0 0// ivato; Y 0 0//;"}},
        CasoXml{"AnItemTakesItsVatDataAndTheCustomersDiscount",
                Xml(kRossi, Riga("<Id>A7</Id>\n<Nome>VITE</Nome>\n") +
                                Riga("<Id>B8</Id>\n<Nome>BULLONE</Nome>\n")),
                {"FT1 Rossi Srl: VITE 0 10/10/Iva 10% ivato -15%; BULLONE 0 4/4/Iva 4%;"}},
        CasoXml{
            "ACustomersOwnVatCodeGoesToEveryRow",
            Xml(kVerdi, Riga("<Id>A7</Id>\n<Nome>VITE</Nome>\n") +
                            Riga("<Id>B8</Id>\n<Nome>BULLONE</Nome>\n")),
            {"FT1 Verdi Spa: VITE 0 0/E15/Esente art. 15 ivato; BULLONE 0 0/E15/Esente art. 15;"}},
        // The id starts again with every row: no VAT data of the row before.
        CasoXml{"ARowWithoutIdTakesNoOtherItemsVatData",
                Xml(kBianchi, Riga("<Id>A7</Id>\n<Nome>VITE</Nome>\n") + Riga("<Nome>Z</Nome>\n")),
                {"FT1 Bianchi: VITE 0 10/10/Iva 10% ivato; Z 0 0//;"}},
        // ...and the customer's id with every document.
        CasoXml{"ADocumentWithoutIdTakesNoOtherCustomersVatCode",
                Xml(kVerdi, Riga("<Nome>P</Nome>\n")) + Xml(kBianchi, Riga("<Nome>Q</Nome>\n")),
                {"FT1 Verdi Spa: P 0 0/E15/Esente art. 15;", "FT2 Bianchi: Q 0 0//;"}},
        CasoXml{"TwoDocumentsInOneFileAreTwoNewDocuments",
                Xml(kBianchi, Riga("<Nome>P</Nome>\n")) + Xml(kRossi, Riga("<Nome>Q</Nome>\n")),
                {"FT1 Bianchi: P 0 0//;", "FT2 Rossi Srl: Q 0 0//;"}},
        // A cut value sets nothing, and the lines are listed once at the end.
        CasoXml{"LinesWithoutTheirClosingTagSetNothing",
                Xml(kBianchi, Riga("<Nome>ABCDEF</Nom>\n<Prezzo>7</Prezzo>\n") +
                                  Riga("<Nome>G\n<Prezzo>3,5\n")),
                {"FT1 Bianchi:  7 0//;"},
                1},
        CasoXml{"ADocumentWithoutTypeIsNotStoredAndTheNextOneIs",
                "<FATTURA>\n" + kBianchi + Riga("<Nome>P</Nome>\n") + "</FATTURA>\n" +
                    Xml(kRossi, Riga("<Nome>Q</Nome>\n")),
                {"FT1 Rossi Srl: Q 0 0//;"},
                1},
        CasoXml{"ADocumentWithoutItsEndAndTagsBeforeTheFirstAreIgnored",
                "<Denominazione>Prima</Denominazione>\n<ARTICOLO>\n<Nome>N</Nome>\n</ARTICOLO>\n" +
                    Xml(kRossi, Riga("<Nome>Q</Nome>\n")) +
                    "<FATTURA>\n<Tipologia>FT</Tipologia>\n" + kBianchi,
                {"FT1 Rossi Srl: Q 0 0//;"}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ImportaXml, TheLinesWithoutClosingTagAreListedInOneWarning) {
    ui.AnswerMessage(IDOK);
    const ImportazioneXml::TEsito esito =
        Importa(Xml(kBianchi, Riga("<Nome>ABC</Nom>\n") + Riga("  <Prezzo>3,5  \n")));
    // The second line was written with blanks before and after it, and is listed without them. The
    // first has a closing tag, but a wrong one, and counts as not closed.
    EXPECT_EQ(esito.SenzaChiusura, (std::vector<std::string>{"<Nome>ABC</Nom>", "<Prezzo>3,5"}));
    EXPECT_EQ(ui.History().size(), 1u);
    EXPECT_NE(ui.Last().text.find("\n<Nome>ABC</Nom>\n<Prezzo>3,5"), std::string::npos)
        << ui.Last().text;
}

TEST_F(ImportaXml, TagsAndValues) {
    using namespace ImportazioneXml;
    // The tag is found in any case and with blanks around it, and comes back in capitals. The
    // whole name must match, so FatturaX is not FATTURA, and a closing tag gives an empty result.
    EXPECT_EQ(TrovaTag(TagRiga(), "   <articolo>  "), "ARTICOLO");
    EXPECT_EQ(TrovaTag(TagTestata(), "<Fattura>"), "FATTURA");
    EXPECT_EQ(TrovaTag(TagTestata(), "<FatturaX>"), "");
    EXPECT_EQ(TrovaTag(TagRiga(), "<Id>7</Id>"), "ID");
    EXPECT_EQ(TrovaTag(TagRiga(), "</ARTICOLO>"), "");
    // The value runs to the closing tag of the same name, so other angle brackets inside it belong
    // to the value. An empty element gives an empty string, while a missing or different closing
    // tag gives no value: callers must tell the two apart.
    EXPECT_EQ(ValoreTag("Nome", "  <NOME>Vite <M6></nome>  "), "Vite <M6>");
    EXPECT_EQ(ValoreTag("Nome", "<Nome></Nome>"), "");
    EXPECT_EQ(ValoreTag("Nome", "<Nome>Vite</Nome> e altro"), "Vite");
    EXPECT_EQ(ValoreTag("Nome", "<Nome>Vite</Prezzo>"), std::nullopt);
    EXPECT_EQ(ValoreTag("Nome", "<Nome>Vite"), std::nullopt);
}

// The shown document's lines take stock; importing two documents must give none of it back,
// whichever document the "as loaded" tables held before.
TEST_F(ImportaXml, StockIsNotGivenBackForAnotherDocumentsLines) {
    TvekMemTable& m = vantix->TabellaMagazzino;
    if (!m.Active()) m.Open();
    m.Append();
    m.FieldByName("Nome")->SetAsString("VITE");
    m.FieldByName("Quantita")->SetAsFloat(100);
    m.Post();
    // A document as the archive loads it: its lines take 30 screws.
    Componi(9, "", "Mostrato", EncodeDate(2018, 1, 2), {{"VITE", 30, true}});
    for (TvekMemTable* v :
         {&dc->TabellaVecchioClienteInFattura, &dc->TabellaVecchiArticoliInFattura}) {
        if (!v->Active()) v->Open();
        v->EmptyTable();
    }
    // The "as loaded" tables now hold the 30 screws of Mostrato. If the import took them for the
    // former lines of its own documents, it would give them back and the stock would end at 130.
    CopyTable(dc->TabellaClienteInFattura, dc->TabellaVecchioClienteInFattura, true);
    CopyTable(dc->TabellaArticoliInFattura, dc->TabellaVecchiArticoliInFattura, true);
    const ImportazioneXml::TEsito esito = Importa(Xml(kBianchi, Riga("<Nome>VITE</Nome>\n")) +
                                                  Xml(kRossi, Riga("<Nome>VITE</Nome>\n")));
    EXPECT_EQ(esito.Salvati, 2);
    ASSERT_TRUE(m.Locate("Nome", Variant("VITE"), 0));
    // The imported rows carry no quantity, so they take nothing either, and the stock must be
    // exactly the 100 it started with.
    EXPECT_DOUBLE_EQ(m.FieldByName("Quantita")->AsFloat(), 100);
    EXPECT_EQ(Salvati().size(), 2u);
}

}  // namespace
