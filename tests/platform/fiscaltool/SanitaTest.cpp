// The stand-in tool's health-expense role run as the program runs it: the encryption of the
// citizens' codes checked against the schema and decrypted back with the test key, and the
// sending, the certificate, the outcome, the receipt and the error detail against the fake
// service of fake_ts.py over TLS.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/fiscaltool/Sanita.h"
#include "platform/zip/Zip.h"
#include "tests/platform/fiscaltool/ToolKit.h"

namespace {

using toolkit::Certificati;
using toolkit::Righe;

constexpr const char* kSchema = ZV_SHARED_DIR "/formats/sistemats/730_precompilata.xsd";

// Holds three codes, one owner and two citizens, all different and 16 characters long, so each can
// be found and replaced by itself. The tabs and CRLF line ends are part of the test: the encrypted
// file must keep them exactly.
const char* const kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<precompilata>\r\n\t<proprietario>\r\n"
    "\t\t<codiceRegione>030</codiceRegione>\r\n\t\t<codiceAsl>308</codiceAsl>\r\n"
    "\t\t<codiceSSA>123456</codiceSSA>\r\n\t\t<cfProprietario>RSSMRA70A01F205Z</cfProprietario>"
    "\r\n\t</proprietario>\r\n"
    "\t<documentoSpesa>\r\n\t\t<idSpesa>\r\n\t\t\t<pIva>01234567890</pIva>\r\n"
    "\t\t\t<dataEmissione>2024-03-15</dataEmissione>\r\n\t\t\t<numDocumentoFiscale>\r\n"
    "\t\t\t\t<dispositivo>1</dispositivo>\r\n\t\t\t\t<numDocumento>1</numDocumento>\r\n"
    "\t\t\t</numDocumentoFiscale>\r\n\t\t</idSpesa>\r\n\t\t<dataPagamento>2024-03-15"
    "</dataPagamento>\r\n\t\t<flagOperazione>I</flagOperazione>\r\n"
    "\t\t<cfCittadino>RSSMRA80A01F205X</cfCittadino>\r\n\t\t<voceSpesa>\r\n"
    "\t\t\t<tipoSpesa>FC</tipoSpesa>\r\n\t\t\t<importo>25.00</importo>\r\n\t\t</voceSpesa>\r\n"
    "\t</documentoSpesa>\r\n"
    "\t<documentoSpesa>\r\n\t\t<idSpesa>\r\n\t\t\t<pIva>01234567890</pIva>\r\n"
    "\t\t\t<dataEmissione>2024-03-16</dataEmissione>\r\n\t\t\t<numDocumentoFiscale>\r\n"
    "\t\t\t\t<dispositivo>1</dispositivo>\r\n\t\t\t\t<numDocumento>2</numDocumento>\r\n"
    "\t\t\t</numDocumentoFiscale>\r\n\t\t</idSpesa>\r\n\t\t<dataPagamento>2024-03-16"
    "</dataPagamento>\r\n\t\t<flagOperazione>I</flagOperazione>\r\n"
    "\t\t<cfCittadino>VRDLGU75B02H501Y</cfCittadino>\r\n\t\t<voceSpesa>\r\n"
    "\t\t\t<tipoSpesa>SP</tipoSpesa>\r\n\t\t\t<importo>30.00</importo>\r\n\t\t</voceSpesa>\r\n"
    "\t</documentoSpesa>\r\n</precompilata>";

// A test normally starts a ServerFinto, writes its port into Calvora.conf with Indirizzi, builds
// the properties with Proprieta and runs them with Strumento. Risultato and Riga then read the
// result file, while Valori and Decifra look into the XML that was written or sent. Everything
// lives in one temporary directory, so later runs in a test see the files of earlier ones.
class Sanita : public ::testing::Test {
protected:
    void SetUp() override {
        // From here on c is the folder of the test certificates and d the temporary directory.
        // File names are appended to both directly, so they must end with a slash.
        c = Certificati();
        d = dir.Path();
        // The .jar is only a short text file; what Strumento starts is the ZV_FISCALTOOL program,
        // which takes the "-jar" argument in the place of java.
        WriteFileAtomically(d + "Calvora.jar", "fiscaltool\n");
        WriteFileAtomically(d + "spese.xml", kXml);
        ForceDirectories(d + "privata/");
        ForceDirectories(d + "servizio/");
        setenv("ZV_FISCALTOOL_CAFILE", (c + "ca.pem").c_str(), 1);
    }
    void TearDown() override { unsetenv("ZV_FISCALTOOL_CAFILE"); }

    void Indirizzi(int porta, const std::string& ambiente = "TEST") {
        std::string t;
        for (const char* s : {"invio", "esito", "ricevuta", "dettaglio"}) {
            std::string chiave = s;
            for (char& ch : chiave) ch = static_cast<char>(std::toupper(ch));
            t += ambiente + "." + chiave + "=https://127.0.0.1:" + std::to_string(porta) + "/ws/" +
                 s + "\r\n";
        }
        WriteFileAtomically(d + "Calvora.conf", t);
    }
    // The order matters: tests overwrite entry 1 (AMBIENTE) and entry 7 (CERT_PATH) by index, so
    // new properties belong at the end. The password "pa=ss" contains an equals sign on purpose,
    // so a value has to be taken from the first "=" to the end of the line.
    std::vector<std::string> Proprieta(int funzione, std::vector<std::string> extra = {}) {
        std::vector<std::string> p = {"TIPO_FUNZIONE=" + std::to_string(funzione),
                                      "AMBIENTE=TEST",
                                      "VERBOSE=TRUE",
                                      "FILE_SCAMBIO=" + d + "SistemaTS_Scambio.txt",
                                      "XML_PATH_INPUT=" + d + "spese.xml",
                                      "XML_PATH_OUTPUT=" + d + "spese_ENC.xml",
                                      "ZIP_PATH=" + d + "SistemaTS.zip",
                                      "CERT_PATH=" + c + "sanitel.pem",
                                      "SISTEMATS_UTENTE=UTENTE1",
                                      "SISTEMATS_PASSWORD=pa=ss",
                                      "SISTEMATS_PINCODE=1234567890",
                                      "CERT_PASSPHRASE=frase",
                                      "CF_PROPRIETARIO=RSSMRA70A01F205Z",
                                      "CODICE_REGIONE=030",
                                      "CODICE_ASL=308",
                                      "CODICE_SSA=123456"};
        p.insert(p.end(), extra.begin(), extra.end());
        return p;
    }
    // Runs the tool as the program does: "java -jar <Calvora.jar> <properties>".
    int Strumento(const std::vector<std::string>& proprieta) {
        std::string testo;
        for (const std::string& r : proprieta) testo += r + "\r\n";
        const std::string file = d + "privata/SistemaTS.properties";
        // The properties are rewritten and the old result file is deleted before each run, so
        // Risultato can't return the lines of an earlier one. On the first run there is nothing to
        // delete, and the failure of unlink is of no matter.
        WriteFileAtomically(file, testo);
        ::unlink((d + "SistemaTS_Scambio.txt").c_str());
        return toolkit::Esegui({ZV_FISCALTOOL, "-jar", d + "Calvora.jar", file},
                               d + "strumento.log");
    }
    // An absent result file gives the single line "<assente>", which tells it apart from a file
    // that is there but empty.
    std::vector<std::string> Risultato() {
        const std::string f = d + "SistemaTS_Scambio.txt";
        return FileExists(f) ? Righe(ReadFileBytes(f)) : std::vector<std::string>{"<assente>"};
    }
    // Returns the first line with the prefix. When there is none it returns a text that names the
    // prefix, so a failed comparison explains itself and a test can also expect the absence of a
    // line.
    std::string Riga(const std::string& prefisso) {
        for (const std::string& r : Risultato())
            if (r.rfind(prefisso, 0) == 0) return r;
        return "<nessuna riga " + prefisso + ">";
    }
    // The plain text of a value encrypted with the test certificate.
    std::string Decifra(const std::string& base64) {
        // The -A option of openssl below reads the base64 as one single line, which is how it is
        // written here.
        WriteFileAtomically(d + "cifrato.b64", base64 + "\n");
        EXPECT_EQ(toolkit::Esegui({"openssl", "base64", "-d", "-A", "-in", d + "cifrato.b64",
                                   "-out", d + "cifrato.bin"}),
                  0);
        // PKCS#1 v1.5 encryption padding is random, so the same code gives a different ciphertext
        // each time. That is why the tests decrypt with the private key instead of comparing with
        // a fixed value.
        EXPECT_EQ(toolkit::Esegui({"openssl", "pkeyutl", "-decrypt", "-inkey", c + "sanitel.key",
                                   "-pkeyopt", "rsa_padding_mode:pkcs1", "-in", d + "cifrato.bin",
                                   "-out", d + "chiaro.txt"}),
                  0);
        return FileExists(d + "chiaro.txt") ? ReadFileBytes(d + "chiaro.txt") : "";
    }
    // A plain text search that returns the contents in document order. It matches the bare tag
    // only, without prefix or attributes. For "<a>1</a>" the tag is at 0 and its end at 4, so it
    // takes 4 - 0 - 3 = 1 character from position 3.
    static std::vector<std::string> Valori(const std::string& xml, const std::string& elemento) {
        std::vector<std::string> v;
        const std::string a = "<" + elemento + ">", b = "</" + elemento + ">";
        for (std::size_t i = xml.find(a); i != std::string::npos; i = xml.find(a, i + 1)) {
            const std::size_t f = xml.find(b, i);
            v.push_back(xml.substr(i + a.size(), f - i - a.size()));
        }
        return v;
    }

    TempDir dir;
    std::string c, d;
};

TEST_F(Sanita, LaCifraturaTieneLoSchemaESiDecifraConLaChiaveDiProva) {
    ASSERT_EQ(Strumento(Proprieta(1)), 100) << ReadFileBytes(d + "strumento.log");
    // Three is the owner's code plus the two citizens' codes in kXml.
    EXPECT_EQ(Riga("OK: Codici cifrati:"), "OK: Codici cifrati: 3");
    const std::string cifrato = ReadFileBytes(d + "spese_ENC.xml");
    const std::vector<std::string> proprietario = Valori(cifrato, "cfProprietario");
    ASSERT_EQ(proprietario.size(), 1u);
    // A 128-byte RSA block takes 43 groups of four base64 characters, 172 with the padding.
    EXPECT_EQ(proprietario[0].size(), 172u);
    EXPECT_EQ(Decifra(proprietario[0]), "RSSMRA70A01F205Z");
    const std::vector<std::string> codici = Valori(cifrato, "cfCittadino");
    ASSERT_EQ(codici.size(), 2u);
    EXPECT_EQ(codici[0].size(), 172u);
    EXPECT_EQ(Decifra(codici[0]), "RSSMRA80A01F205X");
    EXPECT_EQ(Decifra(codici[1]), "VRDLGU75B02H501Y");
    // Everything else is the file as it was.
    std::string atteso = kXml;
    // Puts the ciphertexts just read in the place of the three plain codes of the original. If the
    // result equals the output, the tool changed nothing else, not even a space or a line end.
    atteso.replace(atteso.find("RSSMRA70A01F205Z"), 16, proprietario[0]);
    atteso.replace(atteso.find("RSSMRA80A01F205X"), 16, codici[0]);
    atteso.replace(atteso.find("VRDLGU75B02H501Y"), 16, codici[1]);
    EXPECT_EQ(cifrato, atteso);
    // GTEST_SKIP leaves the test at once, so it stands after the checks that don't need the
    // schema.
    if (!FileExists(kSchema)) GTEST_SKIP() << "the shared folder is absent: " << kSchema;
    EXPECT_EQ(
        toolkit::Esegui({"xmllint", "--noout", "--nonet", "--schema", kSchema, d + "spese_ENC.xml"},
                        d + "xmllint.log"),
        0)
        << ReadFileBytes(d + "xmllint.log");
}

TEST_F(Sanita, UnCertificatoIlleggibileFallisceSenzaScrivere) {
    WriteFileAtomically(d + "rotto.cer", "non un certificato");
    auto p = Proprieta(1);
    // Entry 7 of Proprieta is CERT_PATH.
    p[7] = "CERT_PATH=" + d + "rotto.cer";
    EXPECT_EQ(Strumento(p), 3);
    // The failure must not leave an output file behind, which could be taken for an encrypted one.
    EXPECT_FALSE(FileExists(d + "spese_ENC.xml"));
    EXPECT_EQ(Riga("ERRORE:"), "ERRORE: Il certificato " + d + "rotto.cer non è leggibile.");
}

TEST_F(Sanita, LInvioCifraArchiviaESpedisceConLeCredenziali) {
    toolkit::ServerFinto servizio("https", d + "servizio/", {}, "fake_ts.py");
    // The server's port is known only once it is constructed, so the configuration is written
    // after it and before the run.
    Indirizzi(servizio.Porta());
    ASSERT_EQ(Strumento(Proprieta(2)), 100) << ReadFileBytes(d + "strumento.log");
    EXPECT_EQ(Riga("OK: Esito Webservice:"), "OK: Esito Webservice: 0");
    EXPECT_EQ(Riga("OK: Protocollo:"), "OK: Protocollo: 24031512345678901");
    EXPECT_EQ(Riga("OK: Data accoglienza:"), "OK: Data accoglienza: 15-03-2024 10:20:30");
    EXPECT_EQ(Riga("OK: Descrizione esito webservice:"),
              "OK: Descrizione esito webservice: File accolto");
    EXPECT_EQ(ReadFileBytes(d + "servizio/1-invio.user"), "UTENTE1");
    // The archive sent holds the encrypted file, as kept beside the XML.
    TUnZip zip;
    zip.AcceptDeflate = true;
    zip.Open(d + "servizio/invio.zip");
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.Entries()[0].Name, "spese_ENC.xml");
    // Ties the two outputs together: the bytes that the service received in the archive are the
    // same as those left on disk.
    EXPECT_EQ(zip.ExtractBytes(0), ReadFileBytes(d + "spese_ENC.xml"));
    const std::string richiesta = ReadFileBytes(d + "servizio/1-invio.xml");
    const auto pin = Valori(richiesta, "pincodeInvianteCifrato");
    ASSERT_EQ(pin.size(), 1u);
    // The pincode is encrypted for the same certificate as the codes, so the same private key
    // opens it.
    EXPECT_EQ(Decifra(pin[0]), "1234567890");
    EXPECT_EQ(Valori(richiesta, "codiceSSA"), std::vector<std::string>{"123456"});
    // The body must not contain the password; the service noted the user name apart from it, in
    // 1-invio.user.
    EXPECT_EQ(richiesta.find("pa=ss"), std::string::npos);
}

TEST_F(Sanita, RifiutiEdEsitiNegativiDelServizio) {
    {
        // The server expects the password "altra" while Proprieta sends "pa=ss", which brings the
        // HTTP 401 and exit code 5.
        toolkit::ServerFinto servizio("https", d + "servizio/", {"--password", "altra"},
                                      "fake_ts.py");
        Indirizzi(servizio.Porta());
        EXPECT_EQ(Strumento(Proprieta(2)), 5);
        EXPECT_EQ(Riga("ERRORE:"), "ERRORE: Il servizio ha rifiutato le credenziali (HTTP 401).");
    }
    {
        toolkit::ServerFinto servizio("https", d + "servizio/", {"--esito", "012"}, "fake_ts.py");
        Indirizzi(servizio.Porta());
        // A negative outcome is still an answer, so the run ends with 100 and the refusal is read
        // from the result lines. The service's "012" is printed as 12, without the leading zero.
        EXPECT_EQ(Strumento(Proprieta(2)), 100);
        EXPECT_EQ(Riga("OK: Esito Webservice:"), "OK: Esito Webservice: 12");
        EXPECT_EQ(Riga("OK: IdErrore:"), "OK: IdErrore: E17");
        // The text that Riga returns when no line matches: a refused file has no protocol number.
        EXPECT_EQ(Riga("OK: Protocollo:"), "<nessuna riga OK: Protocollo:>");
        EXPECT_EQ(Strumento(Proprieta(6, {"PROTOCOLLO=P1", "OUTPUT_PATH=" + d + "r.pdf"})), 100);
        EXPECT_EQ(Riga("OK: Esito Webservice:"), "OK: Esito Webservice: 12");
        // With a negative outcome there is no receipt, and no file may be created at the requested
        // path.
        EXPECT_FALSE(FileExists(d + "r.pdf"));
    }
}

TEST_F(Sanita, SoloAmbienteProduzioneUsaGliIndirizziDiProduzione) {
    toolkit::ServerFinto servizio("https", d + "servizio/", {}, "fake_ts.py");
    // Only the PRODUZIONE addresses are written. A run under TEST must stop with 2 for want of an
    // address and not fall back on them.
    Indirizzi(servizio.Porta(), "PRODUZIONE");
    auto p = Proprieta(5, {"PROTOCOLLO=P1"});
    EXPECT_EQ(Strumento(p), 2);
    EXPECT_EQ(Riga("ERRORE:"),
              "ERRORE: L'indirizzo del servizio ESITO non è impostato nel file Calvora.conf.");
    // Entry 1 of Proprieta is AMBIENTE. With this one change the same request finds its address
    // and succeeds.
    p[1] = "AMBIENTE=PRODUZIONE";
    EXPECT_EQ(Strumento(p), 100) << ReadFileBytes(d + "strumento.log");
}

TEST_F(Sanita, EsitoRicevutaEDettaglio) {
    toolkit::ServerFinto servizio("https", d + "servizio/", {}, "fake_ts.py");
    Indirizzi(servizio.Porta());
    ASSERT_EQ(Strumento(Proprieta(5, {"PROTOCOLLO=24031512345678901"})), 100);
    const std::vector<std::string> r = Risultato();
    // Cuts out the lines from the count of positive outcomes up to the closing line, which is
    // itself left out because the end of the range is exclusive.
    const std::vector<std::string> blocchi(
        std::find(r.begin(), r.end(), "OK: Esiti Positivi: 2"),
        std::find(r.begin(), r.end(), "OK: Esito: operazione completata"));
    EXPECT_EQ(blocchi,
              (std::vector<std::string>{
                  "OK: Esiti Positivi: 2", "OK: Esito Positivo 0",
                  "OK: Protocollo: 24031512345678901", "OK: Stato: 1", "OK: Documenti inviati: 2",
                  "OK: Documenti accolti: 2", "OK: Fine Esito Positivo 0", "OK: Esito Positivo 1",
                  "OK: Protocollo: 24031512345678901", "OK: Descrizione: Elaborazione conclusa",
                  "OK: Documenti scartati: 0", "OK: Fine Esito Positivo 1"}));
    const std::string richiesta = ReadFileBytes(d + "servizio/1-esito.xml");
    // This request calls the element pinCode, where the sending uses pincodeInvianteCifrato; the
    // encryption is the same.
    EXPECT_EQ(Decifra(Valori(richiesta, "pinCode").at(0)), "1234567890");

    ASSERT_EQ(Strumento(Proprieta(6, {"PROTOCOLLO=P1", "OUTPUT_PATH=" + d + "Ricevuta.pdf"})), 100);
    EXPECT_EQ(ReadFileBytes(d + "Ricevuta.pdf"), "%PDF-1.4 ricevuta di prova");

    ASSERT_EQ(Strumento(Proprieta(7, {"PROTOCOLLO=P1", "OUTPUT_PATH=" + d + "Dettaglio.csv"})),
              100);
    const std::string csv = ReadFileBytes(d + "Dettaglio.csv");
    // The sixteen characters are the name of the first column and its separator.
    EXPECT_EQ(csv.substr(0, 16), "CF_PROPRIETARIO;");
    // The byte \xe0 is the accented a in Latin-1. Finding it unchanged shows that the file was
    // saved as received and not converted to UTF-8, where the letter takes two bytes.
    EXPECT_NE(csv.find("Documento gi\xe0 presente\r\n"), std::string::npos);
    // The files of the archive are unpacked into a folder named after the output file plus
    // ".unzip".
    EXPECT_TRUE(FileExists(d + "Dettaglio.csv.unzip/dettaglio_errori.csv"));
    EXPECT_TRUE(FileExists(d + "Dettaglio.csv.unzip/leggimi.txt"));
}

TEST_F(Sanita, IlCertificatoDelServizioSiVerificaESiRegistra) {
    toolkit::ServerFinto servizio("https", d + "servizio/", {}, "fake_ts.py");
    Indirizzi(servizio.Porta());
    ASSERT_EQ(Strumento(Proprieta(3)), 100);
    EXPECT_EQ(Riga("OK: EsitoCert:"),
              "OK: EsitoCert: 0 - Il certificato del servizio è attendibile");
    // Trusting another authority, the service's certificate is not known...
    setenv("ZV_FISCALTOOL_CAFILE", (c + "altra-ca.pem").c_str(), 1);
    // The check itself completes with 100 even when the certificate is not known; the verdict is
    // the digit in EsitoCert, here 2 against the 0 above.
    ASSERT_EQ(Strumento(Proprieta(3)), 100);
    EXPECT_EQ(Riga("OK: EsitoCert:").substr(0, 17), "OK: EsitoCert: 2 ");
    // A real request over the same connection is refused with 4, so the verdict is more than a
    // notice.
    EXPECT_EQ(Strumento(Proprieta(5, {"PROTOCOLLO=P1"})), 4);
    // ...until it is registered in the tool's own trust file, beside the properties.
    ASSERT_EQ(Strumento(Proprieta(4)), 100);
    EXPECT_EQ(Riga("OK: EsitoCert:"),
              "OK: EsitoCert: 0 - Il certificato del servizio è attendibile");
    struct stat info {};
    ASSERT_EQ(stat((d + "privata/SistemaTS_Certificati.pem").c_str(), &info), 0);
    // The mask 0777 drops the file type bits and leaves the permissions: read and write for the
    // owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The variable still points to altra-ca.pem, so this request, refused before the registration,
    // can succeed only through the registered certificate.
    EXPECT_EQ(Strumento(Proprieta(5, {"PROTOCOLLO=P1"})), 100);
    // A second registration keeps one copy.
    const std::string fiducia = ReadFileBytes(d + "privata/SistemaTS_Certificati.pem");
    ASSERT_EQ(Strumento(Proprieta(4)), 100);
    EXPECT_EQ(ReadFileBytes(d + "privata/SistemaTS_Certificati.pem"), fiducia);
}

TEST_F(Sanita, UnServizioIrraggiungibile) {
    // No server is started, and nothing is expected to listen on port 1.
    Indirizzi(1);
    ASSERT_EQ(Strumento(Proprieta(3)), 100);
    // For the certificate check an unreachable service is a result, verdict 1 with exit code 100.
    // For the request that follows it is an error, exit code 4.
    EXPECT_EQ(Riga("OK: EsitoCert:").substr(0, 17), "OK: EsitoCert: 1 ");
    EXPECT_EQ(Strumento(Proprieta(5, {"PROTOCOLLO=P1"})), 4);
    // Compares the fixed words and the first three letters of the reason, 47 characters in all;
    // the rest of the reason is left open.
    EXPECT_EQ(Riga("ERRORE:").substr(0, 47), "ERRORE: Impossibile contattare il servizio: Fai");
}

TEST(RispostaSoap, FoglieBlocchiERifiuti) {
    using fiscaltool::LeggiRispostaSoap;
    // The second argument names the element that repeats, here d. Each d becomes a block of name
    // and value pairs, while a leaf outside them, such as esito, goes into campi. The prefixed
    // elements around them don't get in the way.
    const auto r = LeggiRispostaSoap(
        "<a:E xmlns:a=\"x\"><a:B><esito>0</esito><l><d><p>1</p><q>x</q></d><d><p>2</p></d></l>"
        "</a:B></a:E>",
        "d");
    EXPECT_EQ(r.campi.at("esito"), "0");
    ASSERT_EQ(r.blocchi.size(), 2u);
    // The blocks may differ in size: the first holds p and q, the second only p.
    EXPECT_EQ(r.blocchi[0].size(), 2u);
    EXPECT_EQ(r.blocchi[1][0].second, "2");
    // A leaf inside a block must not appear among the general fields as well, where the p of two
    // blocks would collide.
    EXPECT_EQ(r.campi.count("p"), 0u);
    // A document that declares its own entities is refused with an exception, not expanded.
    EXPECT_THROW(LeggiRispostaSoap("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", ""),
                 fiscaltool::Errore);
    // Tags that don't match throw as well, so a damaged answer is never read in part.
    EXPECT_THROW(LeggiRispostaSoap("<a><b></a>", ""), fiscaltool::Errore);
}

}  // namespace
