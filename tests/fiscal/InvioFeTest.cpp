// The sending tables and the outcomes of the electronic invoices over a company with an
// archive: what a sending records, the outcomes read from the tool's result file, the manual
// outcome and the documents' indexes saved under their own years, read back from disk.
#include <sys/stat.h>

#include <QDialog>
#include <algorithm>

#include "Support/Memo.h"
#include "Support/Settings.h"
#include "datastore/engine/MemTable.h"
#include "documents/ChiaveDocumento.h"
#include "fiscal/FatturaElettronica.h"
#include "fiscal/StrumentiFiscali.h"
#include "platform/base/SafeFile.h"
#include "platform/base/StringList.h"
#include "platform/ui/UiRequests.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// Leaves every other part of the key at its default. The expected IdFattura values such as
// "1;;FT;2023" therefore have an empty second part.
TChiaveDocumento Chiave(int numero, TDateTime data, const char* tipo = "FT") {
    TChiaveDocumento k;
    k.Numero = numero;
    k.Data = data;
    k.Tipologia = tipo;
    k.Denominazione = "Cliente";
    return k;
}

// Lets the parameter cases below write the tool's lines as plain literals.
std::vector<std::string> Righe(std::initializer_list<const char*> righe) {
    return {righe.begin(), righe.end()};
}

// Adds to the archive fixture one company row and the writer under test. The helpers read the
// sending tables in memory, but the documents' state from the index files.
class InvioFeTest : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        TvekMemTable& fe = dc->DcVantix().TabellaFeDitta;
        if (!fe.Active()) fe.Open();
        // The mail settings of this row must come back in the properties file handed to the tool,
        // which AFailedReadingIsShownAndTheReportsItWroteAreStillRecorded checks.
        fe.Append();
        fe.FieldByName("DenominazioneBreve")->SetAsString("DITTA1");
        fe.FieldByName("Pop3Server")->SetAsString("pop.example.invalid");
        fe.FieldByName("Pop3Port")->SetAsString("995");
        fe.FieldByName("Pop3User")->SetAsString("utente");
        fe.Post();
        writer = std::make_unique<TFatturaElettronica>(*dc, *archivio);
    }
    void TearDown() override {
        // The writer was built over *dc and *archivio, so it is destroyed before the base class
        // takes them down.
        writer.reset();
        ArchivioTest::TearDown();
    }

    // Documents 1 of 2023 and 2 of 2024 in their own indexes, saved.
    void DueAnni() {
        // Both years pass through the same table in memory, so 2023 is saved before 2024 is
        // loaded. Afterwards 2024 is the loaded year, and a change to document 1 has to go to an
        // index that is not the current one.
        archivio->ImpostaTipologia("FT");
        archivio->CaricaElencoDocumenti(2023);
        Documento(1, "", "Cliente", d2023);
        archivio->SalvaElencoCorrente(2023);
        archivio->CaricaElencoDocumenti(2024);
        Documento(2, "", "Cliente", d2024);
        archivio->SalvaElencoCorrente(2024);
    }
    // The Avanzamento of a document as its index file on disk holds it.
    std::string AvanzamentoSalvato(int numero, int anno) {
        archivio->ImpostaTipologia("FT");
        // Loading replaces the table's rows with those on disk, so changes that were never saved
        // do not show. It also leaves `anno` as the loaded year for whatever the test does next.
        archivio->CaricaElencoDocumenti(anno);
        TvekMemTable& e = dc->TabellaFatture;
        // The marker separates a document missing from that year's index from one whose state is
        // empty.
        if (!e.Locate("Fattura", Variant(numero), 0)) return "<assente>";
        return e.FieldByName("Avanzamento")->AsString();
    }
    TvekMemTable& Invio() { return dc->DcVantix().TabellaFeInvio; }
    TvekMemTable& Fatture() { return dc->DcVantix().TabellaFeInvioFatture; }
    TvekMemTable& Esiti() { return dc->DcVantix().TabellaFeEsito; }

    // A launcher that copies `risultato` (when not empty) to the tool's result file, keeps
    // the properties file it was given and ends with `codice`.
    void FintoJava(int codice, const std::string& risultato) {
        // Replaces Java with a shell script. The script copies its third argument, the properties
        // file, to "proprieta.copia", then the prepared text to the result file, and ends with the
        // given code. With an empty `risultato` the second copy is left out and the script writes
        // no result file.
        const std::string fixture = Shared() + "risultato.txt";
        if (!risultato.empty()) WriteFileAtomically(fixture, risultato);
        const std::string java = Shared() + "java";
        WriteFileAtomically(
            java, "#!/bin/sh\ncp \"$3\" '" + Shared() + "proprieta.copia'\n" +
                      (risultato.empty() ? std::string()
                                         : "cp '" + fixture + "' '" +
                                               PercorsoTempFatturaFe(NomeScambioFe) + "'\n") +
                      "exit " + std::to_string(codice) + "\n");
        chmod(java.c_str(), 0755);
        // The launcher is found through the configuration, so this setting is what makes
        // LeggiEsiti() run the script.
        GetConfigurazione()->WriteString("FatturaElettronica", "PercorsoJava", java);
    }

    // Six days apart but in different years, so the two documents belong to different index files.
    const TDateTime d2023 = EncodeDate(2023, 12, 30);
    const TDateTime d2024 = EncodeDate(2024, 1, 5);
    std::unique_ptr<TFatturaElettronica> writer;
};

TEST(ProgressivoFileFe, TheFiveCharactersAfterTheLastUnderscore) {
    // In "IT0123_4567890_00042.xml" only the last underscore counts, giving 42, and the extension
    // is not required. In "IT01234567890_0001.xml" the five characters are "0001.", which is no
    // number, so the result is -1, as it is without an underscore or for an empty name.
    struct Caso {
        const char* nome;
        int atteso;
    } casi[] = {{"IT01234567890_00001.xml", 1},
                {"IT0123_4567890_00042.xml", 42},
                {"IT01234567890_99999", 99999},
                {"IT01234567890_0001.xml", -1},
                {"IT01234567890_abcde.xml", -1},
                {"IT01234567890.xml", -1},
                {"", -1}};
    for (const Caso& c : casi) EXPECT_EQ(ProgressivoFileFe(c.nome), c.atteso) << c.nome;
}

TEST_F(InvioFeTest, ASendingAndItsSuccessRecordOneSendingTwoOutcomesPerFileAndTheState) {
    DueAnni();
    // Keys and file names go in pairs by position: document 1 with file 7, document 2 with file 8.
    const std::vector<TChiaveDocumento> chiavi = {Chiave(1, d2023), Chiave(2, d2024)};
    const std::vector<std::string> nomi = {"IT01234567890_00007.xml", "IT01234567890_00008.xml"};
    writer->RegistraInvio("/tmp/x/IT01234567890_00003.zip", "20240105101112123", "II", chiavi,
                          nomi);
    // These two reads also leave 2024 loaded, so the second call below again starts with the wrong
    // year in memory for document 1.
    EXPECT_EQ(AvanzamentoSalvato(1, 2023), "II");
    EXPECT_EQ(AvanzamentoSalvato(2, 2024), "II");

    // Same sending id with a new state. The sending row is updated and not repeated, while each
    // file gets one more outcome row.
    writer->RegistraInvio("/tmp/x/IT01234567890_00003.zip", "20240105101112123", "IE", chiavi,
                          nomi);
    ASSERT_EQ(Invio().RecordCount(), 1);
    Invio().First();
    EXPECT_EQ(Invio().FieldByName("NomeFile")->AsString(), "IT01234567890_00003.zip");
    EXPECT_EQ(Invio().FieldByName("Esito")->AsString(), "IE");
    EXPECT_EQ(Invio().FieldByName("DescrizioneEsito")->AsString(), "Invio a SDI effettuato");
    // The identifier joins number, an empty part, type and year, so equal numbers in different
    // years stay distinct.
    EXPECT_EQ(Colonna(Fatture(), "IdFattura"),
              (std::vector<std::string>{"1;;FT;2023", "2;;FT;2024"}));
    EXPECT_EQ(Colonna(Fatture(), "ProgressivoFile"), (std::vector<std::string>{"7", "8"}));
    // Two files times two calls gives four rows. They are sorted because the order of the rows is
    // not part of what is promised.
    std::vector<std::string> esiti = Colonna(Esiti(), "Descrizione");
    std::sort(esiti.begin(), esiti.end());
    EXPECT_EQ(esiti, (std::vector<std::string>{"Invio a SDI effettuato", "Invio a SDI effettuato",
                                               "Invio a SDI impostato", "Invio a SDI impostato"}));
    EXPECT_EQ(Colonna(Esiti(), "IdInvio"), std::vector<std::string>(4, "20240105101112123"));
    // Both years' index files hold the last outcome: neither was written with the other's rows.
    EXPECT_EQ(AvanzamentoSalvato(1, 2023), "IE");
    EXPECT_EQ(AvanzamentoSalvato(2, 2024), "IE");
    // Document 2 must not turn up in the 2023 index, as it would if the rows of 2024 had been
    // saved under that year.
    EXPECT_EQ(AvanzamentoSalvato(2, 2023), "<assente>");
    for (const char* f : {"FeInvio", "FeInvioFatture", "FeEsito"})
        EXPECT_TRUE(FileExists(dc->ComponiPercorsoTabella(false, f))) << f;
}

TEST_F(InvioFeTest, ADocumentWithoutItsFileIsNeverRecordedAsSent) {
    DueAnni();
    // An empty name has no progressive number, and the call throws instead of storing a row
    // without one.
    EXPECT_THROW(writer->RegistraFatturaInviata("ID", Chiave(1, d2023), ""), EConvertError);
    // The table may never have been opened, and then it counts as having no rows.
    EXPECT_EQ(Fatture().Active() ? Fatture().RecordCount() : 0, 0);
}

// One reading of the tool's output: the lines it wrote and what they must leave in the outcome
// rows, in the sending row and in the document.
struct CasoEsiti {
    const char* nome;
    std::vector<std::string> righe;
    std::vector<std::string> codici;       // outcome rows added by the reading
    std::vector<std::string> descrizioni;  // their descriptions
    std::string esito;                     // the sending row's state afterwards
    std::string descrizioneEsito;
};

class LetturaEsiti : public InvioFeTest, public testing::WithParamInterface<CasoEsiti> {};

TEST_P(LetturaEsiti, ReportsBecomeOutcomeRows) {
    const CasoEsiti& c = GetParam();
    DueAnni();
    // The file number 8 taken from this name is what links a report to the sending: the line
    // "Riferimento File: IT01234567890_00008.xml" leads back to it.
    writer->RegistraInvio("IT01234567890_00003.zip", "ID1", "IE", {Chiave(2, d2024)},
                          {"IT01234567890_00008.xml"});
    writer->RegistraRisultatoEsiti(c.righe);
    // The rows the reading added: every row but the sending's own.
    std::vector<std::string> codici, descrizioni;
    for (Esiti().First(); !Esiti().Eof(); Esiti().Next()) {
        // The rows written by RegistraInvio() carry no code, which tells them apart from the
        // errors that were read.
        if (Esiti().FieldByName("Codice")->AsString().empty()) continue;
        codici.push_back(Esiti().FieldByName("Codice")->AsString());
        descrizioni.push_back(Esiti().FieldByName("Descrizione")->AsString());
    }
    // Rows of one file come in any order.
    std::vector<std::string> attesi = c.codici, attese = c.descrizioni;
    // Codes and descriptions are sorted each on their own and compared as two separate lists.
    for (auto* v : {&codici, &descrizioni, &attesi, &attese}) std::sort(v->begin(), v->end());
    EXPECT_EQ(codici, attesi);
    EXPECT_EQ(descrizioni, attese);
    Invio().First();
    EXPECT_EQ(Invio().FieldByName("Esito")->AsString(), c.esito);
    EXPECT_EQ(Invio().FieldByName("DescrizioneEsito")->AsString(), c.descrizioneEsito);
    // The document's saved state must match that of the sending row, whether the reading changed
    // it or not.
    EXPECT_EQ(AvanzamentoSalvato(2, 2024), c.esito);
}

// An error becomes a row only at its "Fine Errore" line, so an unclosed one leaves the sending at
// "IE". With two errors the last description ends up on the sending: "Fattura duplicata", not
// "Notifica di scarto". An empty description does not replace the previous one there, though the
// error's own row keeps it empty. Lines outside a report, or a reference without a file number,
// change nothing.
INSTANTIATE_TEST_SUITE_P(
    Casi, LetturaEsiti,
    testing::Values(
        CasoEsiti{"DueErrori",
                  Righe({"OK: Inizio Verifica Esito: BEGIN",
                         "OK: Riferimento File: IT01234567890_00008.xml",
                         "OK: Descrizione: Notifica di scarto", "OK: Inizio Errore: BEGIN",
                         "OK: Errore: 00305", "OK: Descrizione: IdCodice non valido",
                         "OK: Suggerimento: Verificare la partita IVA", "OK: Fine Errore: END",
                         "OK: Inizio Errore: BEGIN", "OK: Errore: 00404",
                         "OK: Descrizione: Fattura duplicata", "OK: Fine Errore: END",
                         "OK: Fine Verifica Esito: END"}),
                  {"00305", "00404"},
                  {"IdCodice non valido", "Fattura duplicata"},
                  "KO",
                  "Fattura duplicata"},
        CasoEsiti{
            "ErroreNonChiuso",
            Righe({"OK: Inizio Verifica Esito: BEGIN",
                   "OK: Riferimento File: IT01234567890_00008.xml", "OK: Inizio Errore: BEGIN",
                   "OK: Errore: 00305", "OK: Fine Verifica Esito: END"}),
            {},
            {},
            "IE",
            "Invio a SDI effettuato"},
        CasoEsiti{
            "DescrizioneVuotaTieneLaPrecedente",
            Righe({"OK: Inizio Verifica Esito: BEGIN",
                   "OK: Riferimento File: IT01234567890_00008.xml",
                   "OK: Descrizione: Notifica di scarto",
                   "OK: Descrizione: ", "OK: Inizio Errore: BEGIN", "OK: Errore: 00200",
                   "OK: Descrizione: ", "OK: Fine Errore: END", "OK: Fine Verifica Esito: END"}),
            {"00200"},
            {""},
            "KO",
            "Notifica di scarto"},
        CasoEsiti{"FuoriDaUnReportNullaConta",
                  Righe({"OK: Riferimento File: IT01234567890_00008.xml",
                         "OK: Inizio Errore: BEGIN", "OK: Errore: 1", "OK: Fine Errore: END"}),
                  {},
                  {},
                  "IE",
                  "Invio a SDI effettuato"},
        CasoEsiti{"RiferimentoSenzaNumero",
                  Righe({"OK: Inizio Verifica Esito: BEGIN", "OK: Riferimento File: sconosciuto",
                         "OK: Inizio Errore: BEGIN", "OK: Errore: 1", "OK: Fine Errore: END",
                         "OK: Fine Verifica Esito: END"}),
                  {},
                  {},
                  "IE",
                  "Invio a SDI effettuato"}),
    [](const testing::TestParamInfo<CasoEsiti>& i) { return std::string(i.param.nome); });

TEST_F(InvioFeTest, TheManualOutcomeGoesToTheLatestSending) {
    DueAnni();
    const TChiaveDocumento k = Chiave(2, d2024);
    // The same document is sent twice, with file 8 under ID1 and file 11 under ID2, so the manual
    // outcome has two sendings to choose from.
    writer->RegistraInvio("A1.zip", "ID1", "IE", {k}, {"IT01234567890_00008.xml"});
    writer->RegistraInvio("A2.zip", "ID2", "IE", {k}, {"IT01234567890_00011.xml"});
    writer->ImpostaEsitoManuale(k, "OK", "Esito impostato maualmente", "MAN", "a mano", "");
    // Locate() leaves the table on the row it found, and the reads that follow depend on that
    // position.
    ASSERT_TRUE(Esiti().Locate("Codice", Variant(std::string("MAN")), 0));
    EXPECT_EQ(Esiti().FieldByName("ProgressivoFile")->AsString(), "11");
    EXPECT_EQ(Esiti().FieldByName("IdInvio")->AsString(), "ID2");
    EXPECT_EQ(Esiti().FieldByName("Codice")->AsString(), "MAN");
    ASSERT_TRUE(Invio().Locate("IdInvio", Variant(std::string("ID2")), 0));
    EXPECT_EQ(Invio().FieldByName("Esito")->AsString(), "OK");
    ASSERT_TRUE(Invio().Locate("IdInvio", Variant(std::string("ID1")), 0));
    // The earlier sending keeps its own state; only the latest one and the document change.
    EXPECT_EQ(Invio().FieldByName("Esito")->AsString(), "IE");
    EXPECT_EQ(AvanzamentoSalvato(2, 2024), "OK");
}

TEST_F(InvioFeTest, AManualOutcomeForADocumentNeverSentIsRefused) {
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    DueAnni();
    // Document 1 is in its index but no sending was registered for it, so there is no file the
    // outcome could refer to.
    writer->ImpostaEsitoManuale(Chiave(1, d2023), "OK", "x", "MAN", "", "");
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.History()[0].text,
              "Non sembra essere stata prodotta nessuna fattura elettronica per il documento "
              "selezionato. Impossibile esitare manualmente.");
    EXPECT_EQ(Esiti().Active() ? Esiti().RecordCount() : 0, 0);
}

TEST_F(InvioFeTest, AFailedReadingIsShownAndTheReportsItWroteAreStillRecorded) {
    ScriptedUi ui;
    DueAnni();
    writer->RegistraInvio("A1.zip", "ID1", "IE", {Chiave(2, d2024)}, {"IT01234567890_00008.xml"});
    // The tool ends with code 1, yet its result file holds a complete report with one closed
    // error.
    FintoJava(1,
              "OK: Inizio Verifica Esito: BEGIN\r\nOK: Riferimento File: "
              "IT01234567890_00008.xml\r\nOK: Descrizione: Scarto\r\nOK: Inizio Errore: "
              "BEGIN\r\nOK: Errore: 00305\r\nOK: Fine Errore: END\r\nOK: Fine Verifica Esito: "
              "END\r\n");
    // The script does not write the error file, so the test puts it in place before the reading
    // starts.
    WriteFileAtomically(PercorsoTempFatturaFe(NomeErroreFe), "Connessione rifiutata\r\n");
    std::string mostrato;
    // Yes to the question opens the detail window, whose text is taken while it is still open.
    ui.AnswerMessage(IDYES).AnswerModal([&](QDialog& d) {
        mostrato = static_cast<TFormMemo&>(d).Text();
        return 1;
    });
    // False reports the failed run, although the report was still processed: the document's state
    // below has become "KO".
    EXPECT_FALSE(writer->LeggiEsiti());
    // No scripted answer is left over, so both the question and the detail window did appear.
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_NE(mostrato.find("Connessione rifiutata"), std::string::npos);
    EXPECT_EQ(AvanzamentoSalvato(2, 2024), "KO");
    // A find() result of 0 means that the file begins with these lines, in this order.
    EXPECT_EQ(ReadFileBytes(Shared() + "proprieta.copia")
                  .find("TIPO_FUNZIONE=3\r\nAMBIENTE=TEST\r\nVERBOSE=TRUE\r\n"),
              0u);
    // The account may stand anywhere in the file; its values are those of the company row added in
    // SetUp().
    EXPECT_NE(ReadFileBytes(Shared() + "proprieta.copia")
                  .find("SERVER=pop.example.invalid\r\nPORT=995\r\nUSERNAME=utente\r\n"),
              std::string::npos);
}

TEST_F(InvioFeTest, AMissingResultFileIsShownNotRaised) {
    ScriptedUi ui;
    // With an empty text the script copies no result file, and it ends with code 100.
    FintoJava(100, "");
    // Declining the detail means that no second window opens, so exactly one request is expected
    // in the history.
    ui.AnswerMessage(IDNO);
    EXPECT_FALSE(writer->LeggiEsiti());
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_NE(ui.History()[0].text.find("dettaglio di errore"), std::string::npos);
}

}  // namespace
