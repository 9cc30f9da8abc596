// Functions 4 and 3 of the stand-in tool against the fake PEC servers over TLS: the archive
// mailed once, the answers of the exchange system read into report blocks, each only once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>

#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/platform/fiscaltool/ToolKit.h"
#include "tests/testkit/TempDir.h"

using toolkit::Certificati;
using toolkit::Righe;
using toolkit::ServerFinto;
using toolkit::Strumento;

namespace {

const std::string Fixture = ZV_SOURCE_DIR "/tests/data/fiscaltool/";
// The tool's bound on a mail (20 MB).
constexpr std::size_t DimensioneMassimaMailProva = 20u * 1024 * 1024;

// Each test works in its own temporary directory: SetUp lays out the exports, the delivery folder
// and two signed mailboxes, Invio and Esiti build the properties and run the tool, and Blocchi,
// Dettaglio and Consegne read back what it left on disk. Two runs inside one test share that
// directory, which is what lets a second run show that nothing is reported twice.
class PostaTest : public testing::Test {
protected:
    void SetUp() override {
        // The last argument 1 overwrites an existing value. Tests that need another authority call
        // setenv again before they run the tool.
        setenv("ZV_FISCALTOOL_CAFILE", (Certificati() + "ca.pem").c_str(), 1);
        ForceDirectories(dir_.File("export"));
        ForceDirectories(dir_.File("posta"));
        // These two names come back with .p7m appended in FatturaFe_Archivi.txt and in the
        // expected report lines, so renaming an export means changing those expectations too.
        WriteFileAtomically(dir_.File("export/IT01234567890_00005.xml"), "<a>5</a>");
        WriteFileAtomically(dir_.File("export/IT01234567890_00006.xml"), "<a>6</a>");
        // The providers' answers, signed as a provider signs them.
        for (const char* casella : {"casella", "archivio"})
            toolkit::FirmaCasella(Fixture + casella, dir_.File(casella));
    }
    // Also undoes a test's own switch to altra-ca.pem, so the next test in the same process
    // doesn't inherit it.
    void TearDown() override { unsetenv("ZV_FISCALTOOL_CAFILE"); }

    // Properties common to sending (4) and reading (3). The list comes back by value, so each
    // caller appends its own entries without touching another run's.
    std::vector<std::string> Comuni(int funzione) {
        return {"TIPO_FUNZIONE=" + std::to_string(funzione), "AMBIENTE=TEST", "VERBOSE=TRUE",
                "FILE_SCAMBIO=" + dir_.File("FatturaFe_Scambio.txt"),
                "FILE_ERRORE=" + dir_.File("FatturaFe_DettagliErrore.txt")};
    }
    // Returns the tool's exit code: the tests expect 100 for success, 4 for a network or trust
    // failure and 5 for a refusal by the server. FILE_OUTPUT and ATTACHMENTS must name the same
    // path, so that the archive just built is the one mailed. The mailbox password is a separate
    // argument of Strumento, not one of the properties, and defaults to the one that the
    // successful sends use.
    int Invio(const std::string& server, int porta, const std::string& password = "segreta") {
        std::vector<std::string> p = Comuni(4);
        std::string archivio = dir_.File("IT01234567890_00007.zip");
        p.insert(
            p.end(),
            {"FILE_INPUT=" + dir_.File("export/"), "FILE_OUTPUT=" + archivio,
             "LIBRARY_PATH=" + Certificati() + "firma.p12", "SERVER=" + server,
             "PORT=" + std::to_string(porta), "USERNAME=utente", "FROM=azienda@pec.esempio.it",
             "TO=sdi01@pec.fatturapa.it", "CC=azienda@pec.esempio.it",
             "SUBJECT=Invio Archivio Fatture IT01234567890_00007.zip",
             "BODY=Invio Archivio Fatture IT01234567890_00007.zip", "ATTACHMENTS=" + archivio});
        return Strumento(dir_.Path(), p, password, "1234");
    }
    // DIR_ESITI stays the same across the runs of a test, so the second run finds what the first
    // one saved. SENDERS deliberately mixes upper and lower case and has a space after the comma.
    int Esiti(const std::string& server, int porta) {
        std::vector<std::string> p = Comuni(3);
        p.insert(p.end(),
                 {"FILE_INPUT=", "FILE_OUTPUT=", "LIBRARY_PATH=x",
                  "FILE_MAIL=" + dir_.File("FatturaFe_Mail.txt"), "DIR_ESITI=" + dir_.File("Esiti"),
                  "SENDERS=sdi01@pec.fatturapa.it, SDI02@pec.fatturapa.it", "SERVER=" + server,
                  "PORT=" + std::to_string(porta), "USERNAME=utente"});
        return Strumento(dir_.Path(), p, "segreta", "");
    }
    // The report lines of the result file, without the tool's own information lines.
    std::vector<std::string> Blocchi() {
        std::vector<std::string> b;
        // Here rfind with position 0 is a prefix test, while BEGIN and END match wherever they
        // stand in the line. Warnings such as "OK: Avviso: ..." pass neither test, so a run that
        // merely ignores mails gives an empty list.
        for (const std::string& r : Righe(ReadFileBytes(dir_.File("FatturaFe_Scambio.txt"))))
            if (r.find(": BEGIN") != std::string::npos || r.find(": END") != std::string::npos ||
                r.rfind("OK: Riferimento File: ", 0) == 0 || r.rfind("OK: Descrizione: ", 0) == 0 ||
                r.rfind("OK: Errore: ", 0) == 0 || r.rfind("OK: Suggerimento: ", 0) == 0)
                b.push_back(r);
        return b;
    }
    // An absent file gives an empty string, so this can be streamed into a failure message even
    // when the tool wrote no error detail.
    std::string Dettaglio() {
        return FileExists(dir_.File("FatturaFe_DettagliErrore.txt"))
                   ? ReadFileBytes(dir_.File("FatturaFe_DettagliErrore.txt"))
                   : "";
    }
    // Counts the .eml files alone; the envelope, 1.env, lies in the same folder and must not count
    // as a second delivery.
    int Consegne() { return static_cast<int>(ListFolder(dir_.File("posta"), "*.eml").size()); }

    TempDir dir_;
};

// A rejection with two errors nested in one report. The second error has no Suggerimento line, so
// a missing hint must leave no empty line behind. Element 1 is the file reference, which the
// archive test replaces by index; keep it in that place.
const std::vector<std::string> Scarto1 = {
    "OK: Inizio Verifica Esito: BEGIN",
    "OK: Riferimento File: IT01234567890_00001.xml.p7m",
    "OK: Descrizione: Notifica di scarto",
    "OK: Inizio Errore: BEGIN",
    "OK: Errore: 00305",
    "OK: Descrizione: 1.4.1.1.2 <IdCodice> non valido : 01234567891",
    "OK: Suggerimento: Verificare che la partita IVA del cessionario sia corretta",
    "OK: Fine Errore: END",
    "OK: Inizio Errore: BEGIN",
    "OK: Errore: 00423",
    "OK: Descrizione: 2.2.1.11 <PrezzoTotale> non calcolato secondo le regole: città",
    "OK: Fine Errore: END",
    "OK: Fine Verifica Esito: END",
};
// A delivery receipt carries no errors, so no inner Errore block is expected.
const std::vector<std::string> Consegna2 = {
    "OK: Inizio Verifica Esito: BEGIN",
    "OK: Riferimento File: IT01234567890_00002.xml.p7m",
    "OK: Descrizione: Ricevuta di consegna",
    "OK: Fine Verifica Esito: END",
};
// The error code here is letters and digits, not a number, so it has to pass through as text.
const std::vector<std::string> Rifiuto3 = {
    "OK: Inizio Verifica Esito: BEGIN",
    "OK: Riferimento File: IT01234567890_00003.xml.p7m",
    "OK: Descrizione: Notifica di esito committente",
    "OK: Inizio Errore: BEGIN",
    "OK: Errore: EC02",
    "OK: Descrizione: Importo errato",
    "OK: Fine Errore: END",
    "OK: Fine Verifica Esito: END",
};

// Joins the lists in the order given. That order is part of the expectation, since the vectors are
// compared element by element.
std::vector<std::string> Unisci(std::initializer_list<std::vector<std::string>> parti) {
    std::vector<std::string> r;
    for (const auto& p : parti) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// Finds the part by its file name, skips the four characters of the blank line that ends its
// headers, and stops at the next boundary. Base64 has no hyphen, so "\r\n--" cannot occur inside
// the data, and fromBase64 skips the line breaks by default.
std::string Allegato(const std::string& mail) {
    std::size_t h = mail.find("filename=\"IT01234567890_00007.zip\"");
    std::size_t a = mail.find("\r\n\r\n", h) + 4;
    std::size_t b = mail.find("\r\n--", a);
    return QByteArray::fromBase64(QByteArray::fromStdString(mail.substr(a, b - a))).toStdString();
}

}  // namespace

// The field modo picks how the fake server speaks, and nome becomes the suffix of the test name,
// so it may hold only letters, digits and underscores.
struct CasoSmtp {
    const char* nome;
    const char* modo;
    bool schema;  // SERVER as "smtps://127.0.0.1" rather than the bare host
};

class InvioPec : public PostaTest, public testing::WithParamInterface<CasoSmtp> {};

TEST_P(InvioPec, TheSignedArchiveGoesOutInOneMessage) {
    ServerFinto server(GetParam().modo, dir_.File("posta"));
    // ASSERT rather than EXPECT, because the checks below read files that exist only after a
    // successful send.
    ASSERT_EQ(Invio(GetParam().schema ? "smtps://127.0.0.1" : "127.0.0.1", server.Porta()), 100)
        << Dettaglio();
    ASSERT_EQ(Consegne(), 1);
    // The sender comes first, then the To and Cc recipients. The sender's address appears twice
    // because it is also in Cc.
    EXPECT_EQ(Righe(ReadFileBytes(dir_.File("posta/1.env"))),
              (std::vector<std::string>{"azienda@pec.esempio.it", "sdi01@pec.fatturapa.it",
                                        "azienda@pec.esempio.it"}));
    std::string mail = ReadFileBytes(dir_.File("posta/1.eml"));
    EXPECT_NE(mail.find("Subject: Invio Archivio Fatture IT01234567890_00007.zip\r\n"),
              std::string::npos);
    EXPECT_NE(mail.find("To: <sdi01@pec.fatturapa.it>\r\n"), std::string::npos);
    EXPECT_NE(mail.find("Cc: <azienda@pec.esempio.it>\r\n"), std::string::npos);
    // Compares the decoded attachment byte for byte with the archive on disk, so damage in the
    // encoding or a different file would show.
    EXPECT_EQ(Allegato(mail), ReadFileBytes(dir_.File("IT01234567890_00007.zip")));
    EXPECT_EQ(mail.find("segreta"), std::string::npos);
    // One line per archive: its name, then the signed files inside. The exports 00005.xml and
    // 00006.xml are listed as .xml.p7m.
    EXPECT_EQ(
        Righe(ReadFileBytes(dir_.File("FatturaFe_Archivi.txt"))),
        (std::vector<std::string>{
            "IT01234567890_00007.zip=IT01234567890_00005.xml.p7m,IT01234567890_00006.xml.p7m"}));
}

INSTANTIATE_TEST_SUITE_P(Modi, InvioPec,
                         testing::Values(CasoSmtp{"TlsDaSubito", "smtps", true},
                                         CasoSmtp{"StartTls", "smtp-starttls", false}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(PostaTest, AnUntrustedServerGetsNothing) {
    // Replaces the authority set by SetUp with one that did not issue the server's certificate,
    // and must come before the run.
    setenv("ZV_FISCALTOOL_CAFILE", (Certificati() + "altra-ca.pem").c_str(), 1);
    ServerFinto server("smtps", dir_.File("posta"));
    EXPECT_EQ(Invio("smtps://127.0.0.1", server.Porta()), 4);
    EXPECT_EQ(Consegne(), 0);
    EXPECT_NE(Dettaglio().find("il certificato del server non è attendibile"), std::string::npos)
        << Dettaglio();
    // An archive that was never sent must not be recorded as sent.
    EXPECT_FALSE(FileExists(dir_.File("FatturaFe_Archivi.txt")));
}

TEST_F(PostaTest, ARefusedLoginIsTheServersRefusal) {
    ServerFinto server("smtps", dir_.File("posta"));
    // The server was reached and said no, so the code is 5 and not the 4 of a connection that
    // failed.
    EXPECT_EQ(Invio("smtps://127.0.0.1", server.Porta(), "sbagliata"), 5);
    EXPECT_EQ(Consegne(), 0);
    EXPECT_NE(Dettaglio().find("Invio PEC"), std::string::npos) << Dettaglio();
    // The detail file must not repeat the password that was tried.
    EXPECT_EQ(Dettaglio().find("sbagliata"), std::string::npos);
}

TEST_F(PostaTest, NoServerListeningIsANetworkFailure) {
    // No fake server is started; the test counts on nothing listening on port 1 of the loopback
    // address.
    EXPECT_EQ(Invio("smtps://127.0.0.1", 1), 4);
    EXPECT_NE(Dettaglio().find("Invio PEC"), std::string::npos);
}

// The one parameter serves twice: as the mode of the fake server and to choose the scheme of the
// address.
class LetturaEsiti : public PostaTest, public testing::WithParamInterface<const char*> {};

TEST_P(LetturaEsiti, EachAnswerIsReportedOnceWithItsErrors) {
    ServerFinto server(GetParam(), dir_.File("casella"));
    std::string indirizzo =
        std::string(GetParam()) == "imaps" ? "imaps://127.0.0.1" : "pop3s://127.0.0.1";
    ASSERT_EQ(Esiti(indirizzo, server.Porta()), 100) << Dettaglio();
    EXPECT_EQ(Blocchi(), Unisci({Scarto1, Consegna2, Rifiuto3}));
    // Only the three reported mails are kept as .eml. The fixture folder also has 04-altro.eml,
    // whose sender is not listed.
    EXPECT_EQ(ListFolder(dir_.File("Esiti"), "*.eml").size(), 3u);

    // Same server, same mailbox, same Esiti folder: the run still succeeds with 100, but there is
    // nothing new to report.
    ASSERT_EQ(Esiti(indirizzo, server.Porta()), 100) << Dettaglio();
    EXPECT_EQ(Blocchi(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Protocolli, LetturaEsiti, testing::Values("pop3s", "imaps"));

TEST_F(PostaTest, ARunThatFailsAfterOneMailReportsTheRestNextTime) {
    {
        // The server cuts the connection after one mail. The inner scope ends this server before
        // the second one starts on the same mailbox.
        ServerFinto server("pop3s", dir_.File("casella"), {"--fail-after", "1"});
        EXPECT_EQ(Esiti("pop3s://127.0.0.1", server.Porta()), 4);
        // The mail read before the cut is reported although the run ends with 4. The next run must
        // then give only the other two, or the first would be lost or doubled.
        EXPECT_EQ(Blocchi(), Scarto1);
        // The cut connection in the tool's own words.
        EXPECT_NE(Dettaglio().find("Lettura della casella PEC: la connessione con il server "
                                   "127.0.0.1:" +
                                   std::to_string(server.Porta()) + " si è interrotta."),
                  std::string::npos)
            << Dettaglio();
    }
    ServerFinto server("pop3s", dir_.File("casella"));
    ASSERT_EQ(Esiti("pop3s://127.0.0.1", server.Porta()), 100) << Dettaglio();
    EXPECT_EQ(Blocchi(), Unisci({Consegna2, Rifiuto3}));
}

TEST_F(PostaTest, ANoticeNamingTheArchiveReportsEachFileItCarried) {
    {
        // Sending has to come first: it leaves in the shared directory the list of files in the
        // archive, 00005 and 00006, which the notice itself names only by the archive.
        ServerFinto smtp("smtps", dir_.File("posta"));
        ASSERT_EQ(Invio("smtps://127.0.0.1", smtp.Porta()), 100) << Dettaglio();
    }
    ServerFinto pop("pop3s", dir_.File("archivio"));
    ASSERT_EQ(Esiti("pop3s://127.0.0.1", pop.Porta()), 100) << Dettaglio();
    std::vector<std::string> attesi;
    for (const char* file : {"IT01234567890_00005.xml.p7m", "IT01234567890_00006.xml.p7m"}) {
        // Takes a fresh copy of the whole rejection for each file and changes only its reference
        // line, so both errors are expected once under 00005 and again under 00006.
        std::vector<std::string> b = Scarto1;
        b[1] = std::string("OK: Riferimento File: ") + file;
        attesi.insert(attesi.end(), b.begin(), b.end());
    }
    EXPECT_EQ(Blocchi(), attesi);
}

// Mails that are not the exchange system's certified mail, each alone in the mailbox: listed as
// ignored with the reason, no report.
struct CasoFalso {
    const char* nome;
    const char* cartella;  // of the fixture
    const char* file;
    // Passed to FirmaCasella to choose who signs. With "gestore-altro" the mail is signed, but by
    // an authority that the tool does not trust.
    const char* firmatario;
    // The subject as the warning quotes it: the certified mails carry the prefix "POSTA
    // CERTIFICATA: ", the others do not.
    const char* oggetto;
    // Compared word for word with the tool's output, so a changed message in the tool needs a
    // change here.
    const char* motivo;
    // Applied to the signed mail.
    std::function<void(std::string&)> cambia = {};
};

class MailNonCertificate : public PostaTest, public testing::WithParamInterface<CasoFalso> {};

TEST_P(MailNonCertificate, AreListedAsIgnoredAndReportNothing) {
    const CasoFalso& c = GetParam();
    // A folder with just the one mail, so that the warning and the single .ign file below can come
    // from no other.
    const std::string sola = dir_.File("sola");
    ForceDirectories(sola);
    WriteFileAtomically(sola + "/" + c.file, ReadFileBytes(Fixture + c.cartella + "/" + c.file));
    toolkit::FirmaCasella(sola, dir_.File("falsa"), c.firmatario,
                          [&c](const std::string&, std::string& mail) {
                              // Most cases leave cambia empty, and calling an empty std::function
                              // throws std::bad_function_call.
                              if (c.cambia) c.cambia(mail);
                          });
    ServerFinto server("pop3s", dir_.File("falsa"));
    ASSERT_EQ(Esiti("pop3s://127.0.0.1", server.Porta()), 100) << Dettaglio();
    EXPECT_EQ(Blocchi(), std::vector<std::string>{});
    const std::string scambio = ReadFileBytes(dir_.File("FatturaFe_Scambio.txt"));
    EXPECT_NE(scambio.find("OK: Avviso: Mail ignorata \"" + std::string(c.oggetto) +
                           "\": " + c.motivo + "\r\n"),
              std::string::npos)
        << scambio;
    EXPECT_EQ(ListFolder(dir_.File("Esiti"), "*.eml").size(), 0u);
    // The ignored mail still leaves one file, with the extension .ign instead of .eml.
    EXPECT_EQ(ListFolder(dir_.File("Esiti"), "*.ign").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, MailNonCertificate,
    testing::Values(
        CasoFalso{"OrdinariaColReplyToDelloSdi", "falsi", "ordinaria.eml", "gestore",
                  "Notifica di scarto 111222333",
                  "non è posta certificata (manca X-Trasporto: posta-certificata)"},
        CasoFalso{"TrasportoSenzaFirma", "falsi", "trasporto-senza-firma.eml", "gestore",
                  "Notifica di scarto 111222333",
                  "la firma S/MIME del gestore manca, non è valida o non è di un'autorità "
                  "fidata"},
        CasoFalso{"FirmaDiUnaAutoritaNonFidata", "casella", "01-scarto.eml", "gestore-altro",
                  "POSTA CERTIFICATA: Notifica di scarto 111222333",
                  "la firma S/MIME del gestore manca, non è valida o non è di un'autorità "
                  "fidata"},
        CasoFalso{"AlterataDopoLaFirma", "casella", "01-scarto.eml", "gestore",
                  "POSTA CERTIFICATA: Notifica di scarto 111222333",
                  "la firma S/MIME del gestore manca, non è valida o non è di un'autorità "
                  "fidata",
                  [](std::string& mail) {
                      // Swaps the nine letters "Messaggio" for "Messaggia". One letter changes and
                      // the length stays the same, so only the signature check can notice it.
                      const std::size_t i = mail.find("Messaggio di posta certificata");
                      mail.replace(i, 9, "Messaggia");
                  }},
        CasoFalso{"MittenteCertificatoNonDelloSdi", "casella", "04-altro.eml", "gestore",
                  "POSTA CERTIFICATA: Offerta speciale",
                  "il mittente certificato venditore@pec.altro.it non è tra i mittenti PEC "
                  "dello SdI"}),
    [](const auto& info) { return std::string(info.param.nome); });

// A mail over the bound is named once in the result file, then never fetched again.
TEST_F(PostaTest, AMailOverTheBoundIsReportedOnce) {
    // The trailing slash is needed because the file names are appended directly.
    const std::string casella = dir_.File("casella grande/");
    // The certified copy the fixture's mailbox holds.
    WriteFileAtomically(casella + "01-scarto.eml",
                        ReadFileBytes(dir_.File("casella/01-scarto.eml")));
    std::string grande = "From: sdi01@pec.fatturapa.it\r\nSubject: grande\r\n\r\n";
    // Pads the mail with 'x' to 21 MB in all, headers included, which is 1 MB over the bound.
    grande.resize(DimensioneMassimaMailProva + 1024 * 1024, 'x');
    WriteFileAtomically(casella + "00-grande.eml", grande);
    ServerFinto server("pop3s", casella);
    const std::string avviso =
        "OK: Avviso: mail 00-grande della casella non letta: supera la dimensione ammessa "
        "di 20 MB";
    // The first pass expects the warning once together with the report of the normal mail, so a
    // mail too large doesn't stop the others. The second pass expects neither, and both end with
    // 100.
    for (int volta = 0; volta < 2; ++volta) {
        SCOPED_TRACE(volta);
        ASSERT_EQ(Esiti("pop3s://127.0.0.1", server.Porta()), 100) << Dettaglio();
        const std::vector<std::string> righe =
            Righe(ReadFileBytes(dir_.File("FatturaFe_Scambio.txt")));
        EXPECT_EQ(std::count(righe.begin(), righe.end(), avviso), volta == 0 ? 1 : 0)
            << ReadFileBytes(dir_.File("FatturaFe_Scambio.txt"));
        EXPECT_EQ(Blocchi(), volta == 0 ? Scarto1 : std::vector<std::string>{});
    }
}

// A bare host on a port that speaks TLS from its first byte: the tool says it got no greeting
// and how to name such a server, not merely that time ran out.
TEST_F(PostaTest, ABareHostOnATlsFromTheStartPortSaysWhatFailed) {
    // Nothing moves on this connection: the server waits for a TLS handshake while the client
    // waits for a greeting in clear text.
    ServerFinto server("pop3s", Fixture + "casella");
    setenv("ZV_FISCALTOOL_ATTESA_CONNESSIONE", "2", 1);
    EXPECT_EQ(Esiti("127.0.0.1", server.Porta()), 4);
    // TearDown doesn't clear this variable, so it has to be removed here or later tests would
    // inherit it.
    unsetenv("ZV_FISCALTOOL_ATTESA_CONNESSIONE");
    EXPECT_NE(Dettaglio().find("Lettura della casella PEC: il server 127.0.0.1:" +
                               std::to_string(server.Porta()) +
                               " ha accettato la connessione ma non ha inviato il saluto in "
                               "chiaro"),
              std::string::npos)
        << Dettaglio();
    EXPECT_NE(Dettaglio().find("pop3s://"), std::string::npos);
}

TEST_F(PostaTest, NoSendersConfiguredReadsNothing) {
    std::vector<std::string> p = Comuni(3);
    // Port 1 has no server, so a run that tried to connect would end with 4. The expected 2 shows
    // that the empty SENDERS stops it earlier.
    p.insert(p.end(), {"DIR_ESITI=" + dir_.File("Esiti"), "SENDERS=", "SERVER=127.0.0.1", "PORT=1",
                       "USERNAME=utente"});
    EXPECT_EQ(Strumento(dir_.Path(), p, "segreta", ""), 2);
    EXPECT_NE(Dettaglio().find("SENDERS"), std::string::npos);
}
