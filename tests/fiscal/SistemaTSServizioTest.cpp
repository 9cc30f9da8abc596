// The health-expense export end to end: the program's runs of the installed stand-in tool
// against the fake service of the tool's tests, over TLS. A sending stores the protocol on
// every ticked document, the outcome shows both positive blocks, the PDF receipt is fetched and
// the CSV error detail is shown in its viewer through the installed interface.
#include <sys/stat.h>

#include <cstdlib>

#include "Support/Binding.h"
#include "Support/SupportDB.h"
#include "fiscal/SistemaTS.h"
#include "fiscal/StrumentiFiscali.h"
#include "fiscal/TabellaDettaglioErroriCSV.h"
#include "platform/base/SafeFile.h"
#include "tests/archive/Archivio.h"
#include "tests/platform/fiscaltool/ToolKit.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// Fixture for runs of the real tool against a local HTTPS server. SetUp starts the server, lays
// out the tool's files, points the tool's configuration at the server's port and fills in the
// company. A test then calls Parametri for the settings row and, when it exports, Documenti for
// the archive, and only after that builds TSistemaTS. Dialogs are answered from the queue in ui,
// so the answers must be queued before the call that asks for them.
class ServizioTS : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        const std::string& c = toolkit::Certificati();
        servizio = std::make_unique<toolkit::ServerFinto>("https", Shared() + "servizio/",
                                                          std::vector<std::string>{}, "fake_ts.py");
        ForceDirectories(Shared() + "servizio/");
        // The program folder's tool files, as the installation lays them out.
        const std::string ts = PercorsoSistemaTS("");
        WriteFileAtomically(ts + "Calvora.jar", "fiscaltool\n");
        // The encryption certificate is the test's own: its private key lies beside it as
        // sanitel.key, which is what lets Decifra turn the encrypted codes back into plain text.
        WriteFileAtomically(ts + "SanitelCF.cer", ReadFileBytes(c + "sanitel.pem"));
        std::string conf;
        for (const char* s : {"INVIO", "ESITO", "RICEVUTA", "DETTAGLIO"}) {
            std::string percorso = s;
            for (char& ch : percorso) ch = static_cast<char>(std::tolower(ch));
            conf += std::string("TEST.") + s +
                    "=https://127.0.0.1:" + std::to_string(servizio->Porta()) + "/ws/" + percorso +
                    "\r\n";
        }
        WriteFileAtomically(ts + "Calvora.conf", conf);
        WriteFileAtomically(PercorsoSistemaTS("DettaglioErroriMapping.hdr"),
                            ReadFileBytes(std::string(ZV_SOURCE_DIR) +
                                          "/fiscal/SistemaTs/DettaglioErroriMapping.hdr"));
        // The tool is a child process and inherits this variable, which names the authority that
        // signed the server's test certificate. TearDown removes it so that later tests in the
        // same process don't inherit it.
        setenv("ZV_FISCALTOOL_CAFILE", (c + "ca.pem").c_str(), 1);
        GetConfigurazione()->WriteString("FatturaElettronica", "PercorsoJava", ZV_FISCALTOOL);

        TvekMemTable& ditta = dc->TabellaDitta;
        ditta.Edit();
        ditta.FieldByName("CodiceFiscale")->SetAsString("RSSMRA70A01F205Z");
        ditta.FieldByName("PartitaIVA")->SetAsString("01234567890");
        ditta.Post();
        dc->TabellaFatture.Open();
        dc->TabellaFatture.EmptyTable();
        // The callback captures this fixture. TearDown has to put nullptr back before the object
        // dies, or a later opening would write into a destroyed vector.
        ImpostaApriFileSistemaTS([this](const std::string& f) { aperti.push_back(f); });
    }
    void TearDown() override {
        ImpostaApriFileSistemaTS(nullptr);
        unsetenv("ZV_FISCALTOOL_CAFILE");
        servizio.reset();
        ArchivioTest::TearDown();
    }
    // A pharmacy's settings, with its structure codes; a professional's without them.
    void Parametri(bool struttura = true) {
        // The table is emptied before the row is added, so a test may call this repeatedly, as the
        // encrypted-file test does, and still leave exactly one settings row.
        TvekMemTable& t = dc->DcVantix().TabellaSistemaTS;
        if (!t.Active()) t.Open();
        t.EmptyTable();
        t.Append();
        // Only the first entry spells out std::pair: it fixes the element type of the list, and
        // the braces that follow convert to it.
        for (auto [campo, valore] : {std::pair{"CodiceRegione", struttura ? "030" : ""},
                                     {"CodiceAsl", struttura ? "308" : ""},
                                     {"CodiceSsa", struttura ? "123456" : ""},
                                     {"TipoSpesa", struttura ? "FC" : "SP"},
                                     {"Utente", "UTENTE1"}})
            t.FieldByName(campo)->SetAsString(valore);
        // Password and pincode are stored in encrypted form, as the export expects to find them.
        // The password holds an equals sign on purpose, because it later travels as the value of a
        // KEY=value line.
        t.FieldByName("Password")->SetAsString(EncryptPasswordField("pa=ss"));
        t.FieldByName("Pincode")->SetAsString(EncryptPasswordField("1234567890"));
        t.FieldByName("Ambiente")->SetAsInteger(0);
        t.Post();
    }
    // Documents 1, 2 and 3 of 2024, the first two ticked in the list the main window passes.
    void Documenti() {
        // Works in three stages: each document is composed and saved with its index row, the
        // year's index is saved, then the index is copied into the filtered list that RaccogliDati
        // receives. Document n has one line of 10 × n, so the amounts are 10, 20 and 30.
        archivio->ImpostaTipologia("FT");
        for (int n = 1; n <= 3; ++n) {
            const std::string cliente = "Paziente " + std::to_string(n);
            Componi(n, "", cliente, EncodeDate(2024, 3, n), {{"A", 1, false, 10.0 * n}});
            // The line's VAT nature goes in after Componi and before the save, since the saved
            // file is what the collection reads. The naturaIVA check of the encrypted file relies
            // on it.
            TvekMemTable& r = dc->TabellaArticoliInFattura;
            r.First();
            r.Edit();
            r.FieldByName("Natura")->SetAsString("N4");
            r.Post();
            TvekMemTable& t = dc->TabellaClienteInFattura;
            t.Edit();
            t.FieldByName("CodiceFiscale")->SetAsString("RSSMRA80A01F205X");
            t.FieldByName("DataPagamento")->SetAsDateTime(EncodeDate(2024, 3, n));
            t.Post();
            ASSERT_TRUE(archivio->SalvaFileDocumentoData(EncodeDate(2024, 3, n), n, "", cliente));
            RigaElenco(n, "", cliente, EncodeDate(2024, 3, n));
        }
        // The index must be saved here because Protocollo reloads it by year, and the sending has
        // to find these rows to store the protocol on them.
        archivio->SalvaElencoCorrente(2024);
        TvekMemTable& f = dc->TabellaDocumentiFiltrati;
        if (!f.Active()) f.Open();
        f.EmptyTable();
        TvekMemTable& e = dc->TabellaFatture;
        for (e.First(); !e.Eof(); e.Next()) {
            f.Append();
            CopyFieldsByName(e, f);
            // Set after the copy, which would otherwise bring the index row's own value: numbers 1
            // and 2 give true, 3 gives false.
            f.FieldByName("Selezione")->SetAsBoolean(e.FieldByName("Fattura")->AsInteger() < 3);
            f.Post();
        }
    }
    std::string Protocollo(int numero) {
        // The index is reloaded first, so the answer is what the sending saved and not what a
        // table still holds in memory. A document that isn't found gives "<assente>", which keeps
        // it apart from a document with an empty protocol.
        archivio->ImpostaTipologia("FT");
        archivio->CaricaElencoDocumenti(2024);
        if (!archivio->TrovaDocumento(numero, "")) return "<assente>";
        return dc->TabellaFatture.FieldByName("Protocollo")->AsString();
    }

    std::unique_ptr<toolkit::ServerFinto> servizio;
    std::vector<std::string> aperti;
    ScriptedUi ui;
};

TEST_F(ServizioTS, UnInvioRegistraIlProtocolloSuOgniDocumentoSpuntato) {
    Documenti();
    Parametri();
    TSistemaTS ts(*dc, 0);
    ts.CartellaTemplate = std::string(ZV_SOURCE_DIR) + "/fiscal/templates";
    ASSERT_TRUE(ts.RaccogliDati(dc->TabellaDocumentiFiltrati, EncodeDate(2024, 1, 1),
                                EncodeDate(2024, 12, 31), "", "FT", "I"));
    const std::string file = Shared() + "spese 2024.xml";
    // Mode 2 encrypts and then sends, and each half ends with a message: the first answer is for
    // the export, the second for the service's outcome.
    ui.AnswerMessage(IDOK).AnswerMessage(IDOK);
    ts.Esporta(file, true, 2);
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(ui.History()[0].text, "Esportazione avvenuta con successo!");
    EXPECT_NE(ui.History()[1].text.find("Protocollo:24031512345678901"), std::string::npos)
        << ui.History()[1].text;
    EXPECT_EQ(Protocollo(1), "24031512345678901");
    EXPECT_EQ(Protocollo(2), "24031512345678901");
    // Document 3 was not ticked. The empty string also proves that its index row is still there.
    EXPECT_EQ(Protocollo(3), "");
    // The encrypted file beside the XML is what went out; no secret stayed on disk.
    EXPECT_TRUE(FileExists(Shared() + "spese 2024_ENC.xml"));
    EXPECT_FALSE(FileExists(PercorsoPrivatoSistemaTS(NomeProprietaTs)));
    EXPECT_EQ(ReadFileBytes(Shared() + "servizio/1-invio.user"), "UTENTE1");
}

// The plain text of a value encrypted with the service's certificate, by the openssl program
// and the certificate's private key.
std::string Decifra(const std::string& base64, const std::string& cartella) {
    const std::string& c = toolkit::Certificati();
    WriteFileAtomically(cartella + "cifrato.b64", base64 + "\n");
    ::unlink((cartella + "chiaro.txt").c_str());
    EXPECT_EQ(toolkit::Esegui({"openssl", "base64", "-d", "-A", "-in", cartella + "cifrato.b64",
                               "-out", cartella + "cifrato.bin"}),
              0);
    EXPECT_EQ(toolkit::Esegui({"openssl", "pkeyutl", "-decrypt", "-inkey", c + "sanitel.key",
                               "-pkeyopt", "rsa_padding_mode:pkcs1", "-in",
                               cartella + "cifrato.bin", "-out", cartella + "chiaro.txt"}),
              0);
    // The previous plain text was deleted before the decryption, so a failed run gives an empty
    // string and can't return the code of an earlier call.
    return FileExists(cartella + "chiaro.txt") ? ReadFileBytes(cartella + "chiaro.txt") : "";
}

// Collects the text between each opening tag and the closing tag after it, in file order:
// "<a>1</a><a>2</a>" gives 1 and 2 for "a". The tag is matched literally, so an element with
// attributes would not be found.
std::vector<std::string> Valori(const std::string& xml, const std::string& nome) {
    std::vector<std::string> v;
    const std::string a = "<" + nome + ">", b = "</" + nome + ">";
    for (std::size_t i = xml.find(a); i != std::string::npos; i = xml.find(a, i + 1))
        v.push_back(xml.substr(i + a.size(), xml.find(b, i) - i - a.size()));
    return v;
}

TEST_F(ServizioTS, IlFileCifratoDiUnProfessionistaEDiUnaFarmaciaTieneLoSchemaESiDecifra) {
    const std::string schema =
        std::string(ZV_SHARED_DIR) + "/formats/sistemats/730_precompilata.xsd";
    Documenti();
    // The same saved documents serve both turns; only the settings row changes, and it is read
    // again by the new TSistemaTS and its collection.
    for (const bool struttura : {false, true}) {
        SCOPED_TRACE(struttura ? "farmacia" : "professionista");
        Parametri(struttura);
        TSistemaTS ts(*dc, 0);
        ts.CartellaTemplate = std::string(ZV_SOURCE_DIR) + "/fiscal/templates";
        ASSERT_TRUE(ts.RaccogliDati(dc->TabellaDocumentiFiltrati, EncodeDate(2024, 1, 1),
                                    EncodeDate(2024, 12, 31), "", "FT", "I"));
        const std::string file =
            Shared() + "spese città " + (struttura ? "farmacia" : "studio") + ".xml";
        ui.AnswerMessage(IDOK);
        ts.Esporta(file, true, 1);
        ASSERT_EQ(ui.Last().text, "Esportazione avvenuta con successo!");
        const std::string cifrato =
            Shared() + "spese città " + (struttura ? "farmacia" : "studio") + "_ENC.xml";
        ASSERT_TRUE(FileExists(cifrato));
        const std::string testo = ReadFileBytes(cifrato);
        // The owner's and the citizens' codes are all encrypted, and decrypt to the codes.
        const std::vector<std::string> proprietario = Valori(testo, "cfProprietario");
        ASSERT_EQ(proprietario.size(), 1u);
        // 172 characters are the base64 of 128 bytes, 43 groups of 4, which is the block an RSA
        // key of 1024 bits produces. A clear code would have 16.
        EXPECT_EQ(proprietario[0].size(), 172u);
        EXPECT_EQ(Decifra(proprietario[0], Shared()), "RSSMRA70A01F205Z");
        const std::vector<std::string> cittadini = Valori(testo, "cfCittadino");
        ASSERT_EQ(cittadini.size(), 2u);
        for (const std::string& c : cittadini) EXPECT_EQ(Decifra(c, Shared()), "RSSMRA80A01F205X");
        // The owner's and the citizens' codes both begin with these letters, so one search shows
        // that neither was left readable.
        EXPECT_EQ(testo.find("RSSMRA"), std::string::npos);
        // Only a structure carries its codes.
        EXPECT_EQ(Valori(testo, "codiceRegione"),
                  struttura ? std::vector<std::string>{"030"} : std::vector<std::string>{});
        EXPECT_EQ(Valori(testo, "codiceSSA"),
                  struttura ? std::vector<std::string>{"123456"} : std::vector<std::string>{});
        EXPECT_EQ(Valori(testo, "tipoSpesa"), std::vector<std::string>(2, struttura ? "FC" : "SP"));
        EXPECT_EQ(Valori(testo, "naturaIVA"), std::vector<std::string>(2, "N4"));
        if (!FileExists(schema)) continue;
        // The outside program gets a copy under a plain name: the accented one is the
        // program's text, which only the program's own file calls convert for the system.
        const std::string copia = Shared() + "cifrato.xml";
        WriteFileAtomically(copia, testo);
        EXPECT_EQ(toolkit::Esegui({"xmllint", "--noout", "--nonet", "--schema", schema, copia},
                                  Shared() + "xmllint.log"),
                  0)
            << ReadFileBytes(Shared() + "xmllint.log");
    }
}

TEST_F(ServizioTS, EsitoRicevutaEDettaglioDiUnProtocollo) {
    Parametri();
    TSistemaTS ts(*dc, 0);
    ui.AnswerMessage(IDOK);
    EXPECT_TRUE(ts.VerificaEsito("24031512345678901"));
    EXPECT_EQ(ui.Last().text,
              "Protocollo: 24031512345678901\nStato: 1\nDocumenti inviati: 2\n"
              "Documenti accolti: 2\nProtocollo: 24031512345678901\n"
              "Descrizione: Elaborazione conclusa\nDocumenti scartati: 0\n");

    const std::string pdf = PercorsoTempSistemaTS("RicevutaPDF.pdf");
    EXPECT_TRUE(ts.ScaricaRicevutaPDF("24031512345678901", pdf));
    EXPECT_EQ(ReadFileBytes(pdf), "%PDF-1.4 ricevuta di prova");

    const std::string csv = PercorsoTempSistemaTS("DettaglioCsv.csv");
    ASSERT_TRUE(ts.ScaricaDettaglioErrori("24031512345678901", csv));
    std::vector<std::string> errori;
    // The handler has to be queued before the viewer is opened. It calls FormShow itself and then
    // reads the rows from the form's table; errori is captured by reference and is still alive
    // when the viewer runs.
    ui.AnswerModal([&](QDialog& d) {
        auto& f = dynamic_cast<TFormTabellaDettaglioErroriCSV&>(d);
        f.FormShow();
        TvekMemTable& t = *f.TabellaCSV;
        for (t.First(); !t.Eof(); t.Next())
            errori.push_back(t.FieldByName("DOCUMENTO_FISCALE_NUMERO")->AsString() + " " +
                             t.FieldByName("CODICE_ERRORE")->AsString() + " " +
                             t.FieldByName("DESCRIZIONE_ERRORE")->AsString());
        return 1;
    });
    MostraDettaglioErroriCSV(nullptr, PercorsoSistemaTS("DettaglioErroriMapping.hdr"), csv);
    // The first description contains a semicolon and the second an accented letter: both must come
    // through the reading of the CSV as part of the text.
    EXPECT_EQ(errori, (std::vector<std::string>{"1 E0042 Codice fiscale non valido; verificare",
                                                "2 E0043 Documento già presente"}));
}

TEST_F(ServizioTS, IlCertificatoDelServizioDalModuloDeiParametri) {
    Parametri();
    TSistemaTS ts(*dc, 0);
    ui.AnswerMessage(IDOK);
    EXPECT_TRUE(ts.VerificaCertificato(false));
    EXPECT_EQ(ui.Last().text,
              "Il certificato per SistemaTS risulta essere correttamente installato.");
}

}  // namespace
