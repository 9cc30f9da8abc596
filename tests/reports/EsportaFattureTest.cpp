// The XML dump byte for byte over documents of a small layout: values written unchanged, the
// "Articolo" element of a document without lines, the progress of the ticked rows only, a
// stop that leaves the old file, and the error lines shown in the text window.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Support/Memo.h"
#include "reports/EsportaFatture.h"
#include "tests/reports/Esportazioni.h"

namespace {

// Each test fills `elenco`, one row per document, and where a file is needed packs one at the path
// the exporter will look for. It then runs the export over the list and compares the bytes of the
// target. The list and the document files have to agree on number, customer and date, because the
// file name is made from them.
class Dump : public EsportazioniTest {
protected:
    void SetUp() override {
        // This override replaces the base fixture's set-up, so without the explicit call that
        // preparation would be skipped.
        EsportazioniTest::SetUp();
        // Riga appends its values by position, so a field added or moved here needs the same
        // change there.
        elenco.FieldDefs().Add("Selezione", ftBoolean);
        elenco.FieldDefs().Add("Tipologia", ftString, 2);
        elenco.FieldDefs().Add("Fattura", ftInteger);
        elenco.FieldDefs().Add("Modificatore", ftString, 5);
        elenco.FieldDefs().Add("Denominazione", ftString, 128);
        elenco.FieldDefs().Add("Data", ftDate);
        elenco.Open();
    }

    // A document file of a small layout, and its row in the list.
    void Documento(int numero, const std::string& cliente, const std::string& commenti,
                   const std::vector<std::pair<std::string, double>>& righe, bool selezionato,
                   bool conIva = true) {
        // The order of the fields is the order of the elements in the dump: Numero, Denominazione,
        // Data, Commenti.
        TvekMemTable testata;
        testata.FieldDefs().Add("Numero", ftInteger);
        testata.FieldDefs().Add("Denominazione", ftString, 128);
        testata.FieldDefs().Add("Data", ftDate);
        testata.FieldDefs().Add("Commenti", ftString, 1024);
        testata.Open();
        testata.AppendRecord(
            {Variant(numero), Variant(cliente), Variant(D(2023, 5, 10)), Variant(commenti)});
        TvekMemTable articoli;
        articoli.FieldDefs().Add("Descrizione", ftString, 1024);
        articoli.FieldDefs().Add("Quantita", ftFloat);
        articoli.FieldDefs().Add("Prezzo", ftFloat);
        articoli.FieldDefs().Add("Sconto", ftFloat);
        // With conIva false the lines have no IVA field at all, which is how a test gets a line
        // that fails its amount check. The same flag guards the write below, as there is then no
        // field to set.
        if (conIva) articoli.FieldDefs().Add("IVA", ftFloat);
        articoli.FieldDefs().Add("ScontoPercentuale", ftBoolean);
        articoli.FieldDefs().Add("Ivato", ftBoolean);
        articoli.Open();
        // Quantity, discount and IVA are the same for each line, so a line differs only by
        // description and price.
        for (const auto& [descrizione, prezzo] : righe) {
            articoli.Append();
            articoli.FieldByName("Descrizione")->SetAsString(descrizione);
            articoli.FieldByName("Quantita")->SetAsFloat(2);
            articoli.FieldByName("Prezzo")->SetAsFloat(prezzo);
            articoli.FieldByName("Sconto")->SetAsFloat(0);
            if (conIva) articoli.FieldByName("IVA")->SetAsFloat(22);
            articoli.FieldByName("ScontoPercentuale")->SetAsBoolean(false);
            articoli.FieldByName("Ivato")->SetAsBoolean(false);
            articoli.Post();
        }
        // The folder is shared by all calls, so a document must be packed before the next call
        // saves its own tables under the same two names.
        const std::string lavoro = dir_.File("doc/");
        ForceDirectories(lavoro);
        testata.SaveToFileViaFormat(lavoro + "Cliente.cft", &dc->SaveFormat);
        articoli.SaveToFileViaFormat(lavoro + "Articoli.aft", &dc->SaveFormat);
        TStringList file;
        file.Add(lavoro + "Articoli.aft");
        file.Add(lavoro + "Cliente.cft");
        // A failed ASSERT leaves only this method: the row is then not added, but the test body
        // goes on. The date must equal the one in the header and in Riga.
        ASSERT_TRUE(
            ComprimiFiles(PercorsoDocumento({"FT", numero, "", cliente, D(2023, 5, 10), {}}), file,
                          lavoro, true, false));
        Riga(numero, cliente, selezionato);
    }
    // Called on its own, it lists a document that has no file, either to provoke an open error or
    // because an unticked row needs none.
    void Riga(int numero, const std::string& cliente, bool selezionato) {
        elenco.AppendRecord({Variant(selezionato), Variant("FT"), Variant(numero), Variant(""),
                             Variant(cliente), Variant(D(2023, 5, 10))});
    }
    std::string Target() const { return dir_.File("out/dump.xml"); }

    TvekMemTable elenco;
};

TEST_F(Dump, WritesEachTickedDocumentWithValuesUnchanged) {
    // The ampersand, angle brackets and quotes are there to reveal any escaping; the expected text
    // has them exactly as typed.
    Documento(1, "Rossi", "A & B <C>", {{"Vite \"M4\"", 12.5}, {"Dado", 1}}, true);
    Documento(2, "Bianchi", "", {{"Non scelto", 1}}, false);
    // This one covers a line break inside a value and a document without lines, which still gets
    // its opening and closing "Articolo" tags.
    Documento(3, "Verdi", "riga\r\ndue", {}, true);
    TEsportaFatture dump(*dc);
    // False means the run reached its end; a stopped run returns true.
    EXPECT_FALSE(dump.Esporta(elenco, Target()));
    // Both lines of document 1 share a single "Articolo" element, their fields simply following
    // one another. Document 2 is not ticked and leaves no trace between 1 and 3.
    EXPECT_EQ(ReadFileBytes(Target()),
              "<Fattura>\r\n"
              "\t<Numero>1</Numero>\r\n"
              "\t<Denominazione>Rossi</Denominazione>\r\n"
              "\t<Data>10/05/2023</Data>\r\n"
              "\t<Commenti>A & B <C></Commenti>\r\n"
              "\t<Articolo>\r\n"
              "\t\t<Descrizione>Vite \"M4\"</Descrizione>\r\n"
              "\t\t<Quantita>2</Quantita>\r\n"
              "\t\t<Prezzo>12,5</Prezzo>\r\n"
              "\t\t<Sconto>0</Sconto>\r\n"
              "\t\t<IVA>22</IVA>\r\n"
              "\t\t<ScontoPercentuale>False</ScontoPercentuale>\r\n"
              "\t\t<Ivato>False</Ivato>\r\n"
              "\t\t<Descrizione>Dado</Descrizione>\r\n"
              "\t\t<Quantita>2</Quantita>\r\n"
              "\t\t<Prezzo>1</Prezzo>\r\n"
              "\t\t<Sconto>0</Sconto>\r\n"
              "\t\t<IVA>22</IVA>\r\n"
              "\t\t<ScontoPercentuale>False</ScontoPercentuale>\r\n"
              "\t\t<Ivato>False</Ivato>\r\n"
              "\t</Articolo>\r\n"
              "</Fattura>\r\n"
              "<Fattura>\r\n"
              "\t<Numero>3</Numero>\r\n"
              "\t<Denominazione>Verdi</Denominazione>\r\n"
              "\t<Data>10/05/2023</Data>\r\n"
              "\t<Commenti>riga\r\ndue</Commenti>\r\n"
              "\t<Articolo>\r\n"
              "\t</Articolo>\r\n"
              "</Fattura>\r\n");
    EXPECT_TRUE(dump.Errori().empty());
}

// The values here hold no ampersand or angle bracket, since those go out unescaped and the parser
// would reject them.
TEST_F(Dump, AWellFormedDocumentPassesXmllintOnceWrappedInARoot) {
    // Without a root element the file is a sequence of elements; each one is well formed.
    Documento(1, "Rossi", "testo semplice", {{"Vite", 12.5}}, true);
    TEsportaFatture dump(*dc);
    ASSERT_FALSE(dump.Esporta(elenco, Target()));
    const std::string avvolto = dir_.File("out/avvolto.xml");
    WriteFileAtomically(avvolto, "<Dump>\r\n" + ReadFileBytes(Target()) + "</Dump>\r\n");
    const std::string comando = "xmllint --noout '" + avvolto + "' 2>&1";
    // The command gives 0 only when xmllint is installed and accepts the file, so a machine
    // without the tool fails this test and does not skip it.
    EXPECT_EQ(std::system(comando.c_str()), 0);
}

TEST_F(Dump, NoTickedDocumentWritesAnEmptyFileAndTheProgressCountsTheTickedOnly) {
    for (int i = 1; i <= 10; ++i) Riga(i, "Cliente" + IntToStr(i), false);
    TEsportaFatture vuoto(*dc);
    ASSERT_FALSE(vuoto.Esporta(elenco, Target()));
    EXPECT_EQ(ReadFileBytes(Target()), "");

    // Without this the second part would add its ten rows to the ten already there.
    elenco.EmptyTable();
    for (int i = 1; i <= 10; ++i) {
        // The ticked rows are 2, 5 and 9, so neither the document number nor the row position can
        // be mistaken for the counter, which must run 1, 2, 3 of 3.
        if (i == 2 || i == 5 || i == 9)
            Documento(i, "Cliente" + IntToStr(i), "", {{"X", 1}}, true);
        else
            Riga(i, "Cliente" + IntToStr(i), false);
    }
    std::vector<std::string> stati;
    TEsportaFatture dump(*dc);
    // The text arrives as a view, so it is copied into a string at once. The observer has to be in
    // place before Esporta runs.
    dump.OsservaAvanzamento.Stato = [&](TFormAvanzamento&, std::string_view s) {
        stati.emplace_back(s);
    };
    ASSERT_FALSE(dump.Esporta(elenco, Target()));
    EXPECT_EQ(stati, (std::vector<std::string>{"Esportazione documento 1 di 3",
                                               "Esportazione documento 2 di 3",
                                               "Esportazione documento 3 di 3"}));
}

TEST_F(Dump, AStopLeavesAnExistingTargetUntouched) {
    Documento(1, "Rossi", "", {{"X", 1}}, true);
    Documento(2, "Bianchi", "", {{"Y", 1}}, true);
    WriteFileAtomically(Target(), "precedente");
    TEsportaFatture dump(*dc);
    dump.OsservaAvanzamento = FermaAlControllo(2);
    // True reports the stop. The old bytes below show that the target is not touched until the run
    // completes.
    EXPECT_TRUE(dump.Esporta(elenco, Target()));
    EXPECT_EQ(ReadFileBytes(Target()), "precedente");
}

TEST_F(Dump, FailedDocumentsAndLinesBecomeErrorLinesShownAfterTheFileIsWritten) {
    // Two kinds of failure: document 7 is listed without a file, document 8 has a file whose line
    // lacks the IVA field.
    Riga(7, "Assente", true);
    Documento(8, "Senza Iva", "", {{"X", 1}}, true, false);
    std::string mostrato;
    // The answer is queued before the export because the window is modal. Its text is read inside
    // the callback, while the dialog still exists.
    ui.AnswerModal([&](QDialog& d) {
        mostrato = static_cast<TFormMemo&>(d).Text();
        return static_cast<int>(mrOk);
    });
    EsportaXmlDocumenti(*dc, elenco, Target());
    const std::string cartella = CartellaFT();
    // The line that failed its amount check is left out; its document is written.
    EXPECT_EQ(ReadFileBytes(Target()),
              "<Fattura>\r\n"
              "\t<Numero>8</Numero>\r\n"
              "\t<Denominazione>Senza Iva</Denominazione>\r\n"
              "\t<Data>10/05/2023</Data>\r\n"
              "\t<Commenti></Commenti>\r\n"
              "\t<Articolo>\r\n"
              "\t</Articolo>\r\n"
              "</Fattura>\r\n");
    const std::string prima = "Doc7 - Assente (10-5-2023): Impossibile aprire il file '" +
                              cartella + "Doc7 - Assente (10-5-2023).zvt'.";
    // Only the start of the text is compared, which fixes the first error in full. For document 8
    // the test asks just for a line of its own, leaving the wording of the amount error open.
    EXPECT_EQ(mostrato.substr(0, prima.size()), prima);
    EXPECT_NE(mostrato.find("\r\nDoc8 - Senza Iva (10-5-2023): "), std::string::npos);
    // No answer left over proves that the window was really shown.
    EXPECT_EQ(ui.Pending(), 0);
}

}  // namespace
