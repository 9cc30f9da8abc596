// The mail library against a local SMTP server over TLS: what arrives (headers, blind copies,
// the encoded subject, the parts and the attachments' bytes), the certificate rule, the refusal
// of a plain connection, the server's own refusals, the time-out question, and the export as
// the program finds it.
#include <gtest/gtest.h>
#include <QProcess>

#include <cstdio>
#include <fstream>
#include <vmime/vmime.hpp>

#include "libs/vmime/MailCore.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/libs/vmime/ServerSmtp.h"
#include "tests/testkit/TempDir.h"

namespace {

using vmimemail::Invia;
using vmimemail::TOpzioniCore;

// Through the program's own write, so that an accented path is named as the program names it.
void Scrivi(const std::string& percorso, const std::string& bytes) {
    // Replaces a file already there; the error cases count on that to swap the message SetUp
    // wrote.
    WriteFileAtomically(percorso, bytes);
}

// What the callbacks were asked, and how they answer.
struct Risposte {
    std::vector<int> certificato;  // answers in order; the last repeats
    std::vector<bool> timeout;
    // The counters double as the index of the next answer, so a test that wants a fresh run of
    // answers uses a new Risposte.
    int domandeCertificato = 0;
    int domandeTimeout = 0;
    std::vector<StructCertificate> visti;
    // Copied as strings during the callback, since the records kept in visti hold only the pointer
    // Nome.
    std::vector<std::string> nomi;
    // A value of -1 means that the progress callback has not run.
    int ultimoInviato = -1, ultimoTotale = -1;
};

// The context pointer given to Invia comes back here, which ties the answers and the log to one
// test without globals.
TVerifyChoice RispondiCertificato(StructCertificate* c, void* contesto) {
    auto* r = static_cast<Risposte*>(contesto);
    r->visti.push_back(*c);
    r->nomi.push_back(c->Nome != nullptr ? c->Nome : "");
    // The index stops at the last answer: with {2}, calls 0 and 1 both answer 2. With no answers
    // the minimum of 0 and -1 is -1, which becomes answer 0, a refusal. The size is cast to int
    // before the subtraction, because an unsigned 0 - 1 would wrap to a huge number.
    const int i =
        std::min<int>(r->domandeCertificato++, static_cast<int>(r->certificato.size()) - 1);
    return static_cast<TVerifyChoice>(i >= 0 ? r->certificato[i] : 0);
}

void RispondiTimeout(bool* riprova, void* contesto) {
    auto* r = static_cast<Risposte*>(contesto);
    // Same rule as for the certificate: {true, false} retries once and then gives up, and an empty
    // list answers no.
    const int i = std::min<int>(r->domandeTimeout++, static_cast<int>(r->timeout.size()) - 1);
    *riprova = i >= 0 && r->timeout[i];
}

// Each call overwrites the last pair, so after a send the fields hold the final progress report.
void Avanzamento(int inviati, int totale, void* contesto) {
    auto* r = static_cast<Risposte*>(contesto);
    r->ultimoInviato = inviati;
    r->ultimoTotale = totale;
}

// The delivery test compares what arrives with Cp1252::ToUtf8 of this text, so the file's bytes
// count as Windows-1252 and the mail leaves as UTF-8. The two addresses in To are parted by a
// semicolon, as a user may type them, which is not the separator of a mail header.
const std::string kMessaggio =
    "From: Ditta Prova <ditta@prova.it>\r\n"
    "Reply-To: ditta@prova.it\r\n"
    "To: cliente@esempio.it; altro@esempio.it\r\n"
    "Cc: copia@esempio.it\r\n"
    "Bcc: nascosto@esempio.it\r\n"
    "Subject: Fattura n. 12 - però è già pagata\r\n"
    "\r\n"
    "Gentile cliente,\r\n"
    "in allegato la fattura. Città: Forlì\r\n";

// One parsed message as it arrived.
struct Arrivato {
    std::shared_ptr<vmime::message> messaggio;
    // Gives the value in its encoded form, so a test can look for "=?" in it; Oggetto decodes
    // instead. A missing field gives an empty string, in which no searched text is found.
    std::string Campo(const std::string& nome) const {
        auto campo = messaggio->getHeader()->findField(nome);
        return campo ? campo->getValue()->generate() : std::string();
    }
    bool HaCampo(const std::string& nome) const { return messaggio->getHeader()->hasField(nome); }
    std::string Oggetto() const {
        return messaggio->getHeader()->Subject()->getValue<vmime::text>()->getConvertedText(
            vmime::charsets::UTF_8);
    }
};

Arrivato Analizza(const std::string& bytes) {
    Arrivato a{std::make_shared<vmime::message>()};
    a.messaggio->parse(bytes);
    return a;
}

// Common ground for the sending tests. A test starts a TServerSmtp, has Record build the library's
// input from members of the fixture, sends with Invia or InviaA, and then reads from the server
// which commands and messages came in. GoogleTest runs the suite set-up once for each suite, so
// the derived parameterised classes make their own certificates into the same static members,
// while folders and options are new for each test.
class MailCoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cartellaCert_ = new TempDir;
        certificati_ = new TCertificatiProva(cartellaCert_->Path());
        firmato_ = certificati_->Crea("firmato", "127.0.0.1", true, false);
        autofirmato_ = certificati_->Crea("autofirmato", "127.0.0.1", false, false);
        altroHost_ = certificati_->Crea("altrohost", "altro.example", true, false);
        scaduto_ = certificati_->Crea("scaduto", "127.0.0.1", false, true);
    }
    static void TearDownTestSuite() {
        // Goes before the folder in which it was set up, the reverse of the order of creation.
        delete certificati_;
        delete cartellaCert_;
    }

    void SetUp() override {
        Scrivi(dir_.File("Mail.eml"), kMessaggio);
        // Leaves out the machine's own root certificates, so the outcome depends on the single
        // authority added below and is the same on each computer.
        opzioni_.RadiciSistema = false;
        opzioni_.TimeoutSecondi = 5;
        opzioni_.RadiciAggiunte = {certificati_->CaPem()};
    }

    // The record as the mail thread fills it.
    StructSendMail Record(const TServerSmtp& server, const std::string& password = "segreta") {
        // The list is built anew at each call, so the port of an earlier server does not linger.
        // The test server listens on a port of its own; in "smtps" mode that port has to be
        // listed, or the library would open the session in plain text and wait for a greeting that
        // comes only inside TLS.
        opzioni_.PorteTlsImplicito = {465};
        if (server.Modo() == "smtps") opzioni_.PorteTlsImplicito.push_back(server.Porta());
        server_ = "127.0.0.1";
        porta_ = server.PortaTesto();
        file_ = dir_.File("Mail.eml");
        utente_ = "utente";
        password_ = password;
        // Zeroes the record, so without attachments the pointer stays null and the count 0.
        StructSendMail m{};
        // The record only points into the fixture's strings. They must stay unchanged until the
        // send is over, and another call to Record refills the same strings under any record made
        // before.
        m.Server = server_.data();
        m.Porta = porta_.data();
        m.FileMessaggio = file_.data();
        m.Utente = utente_.data();
        m.Password = password_.data();
        m.Riservato = -1;
        m.Timeout = 30;
        if (!allegati_.empty()) {
            m.Allegati = allegati_.data();
            m.NumeroAllegati = static_cast<int>(allegati_.size());
        }
        return m;
    }

    void AggiungiAllegato(const std::string& nome, const std::string& bytes) {
        percorsi_.push_back(dir_.File(nome));
        Scrivi(percorsi_.back(), bytes);
        nomiAllegati_.push_back(nome);
    }
    // Call it after the last AggiungiAllegato. The entries point into the strings of two vectors,
    // and adding to those vectors may move the strings and leave the pointers dangling.
    void PreparaAllegati() {
        allegati_.clear();
        for (size_t i = 0; i < percorsi_.size(); ++i)
            allegati_.push_back({percorsi_[i].data(), vuoto_.data(), nomiAllegati_[i].data()});
    }

    // Without a Risposte all three callbacks are null, which tests how the library acts when it
    // can ask nobody; with one, the callbacks and their context are passed together.
    std::string InviaA(const TServerSmtp& server, Risposte* risposte = nullptr,
                       const std::string& password = "segreta") {
        return Invia(Record(server, password), dir_.File("Smtp.cer"), dir_.File("Temp.cer"),
                     risposte ? RispondiCertificato : nullptr, risposte ? Avanzamento : nullptr,
                     risposte ? RispondiTimeout : nullptr, risposte, opzioni_);
    }

    static TempDir* cartellaCert_;
    static TCertificatiProva* certificati_;
    static TCertificatoProva firmato_, autofirmato_, altroHost_, scaduto_;

    TempDir dir_;
    TempDir cartellaServer_;
    TOpzioniCore opzioni_;
    std::string server_, porta_, file_, utente_, password_, vuoto_;
    std::vector<std::string> percorsi_, nomiAllegati_;
    std::vector<StructAttachment> allegati_;
};

TempDir* MailCoreTest::cartellaCert_ = nullptr;
TCertificatiProva* MailCoreTest::certificati_ = nullptr;
TCertificatoProva MailCoreTest::firmato_, MailCoreTest::autofirmato_, MailCoreTest::altroHost_,
    MailCoreTest::scaduto_;

// --- what arrives -----------------------------------------------------------------------------

struct CasoConsegna {
    // Becomes part of the test's name through the lambda below, so it may hold only letters,
    // digits and underscores.
    const char* nome;
    const char* modo;
    int allegati;
};
// GoogleTest finds this overload by argument type and prints the name; otherwise it would dump the
// struct's bytes, pointers included, which differ from run to run.
void PrintTo(const CasoConsegna& caso, std::ostream* os) {
    *os << caso.nome;
}

class ConsegnaTest : public MailCoreTest, public ::testing::WithParamInterface<CasoConsegna> {};

TEST_P(ConsegnaTest, HeadersEnvelopeSubjectAndAttachmentsArriveAsTyped) {
    const CasoConsegna& caso = GetParam();
    TServerSmtp server(caso.modo, cartellaServer_.Path(), firmato_);
    ASSERT_TRUE(server.Avviato());
    std::vector<std::string> contenuti;
    for (int i = 0; i < caso.allegati; ++i) {
        std::string bytes;
        // The attachments have 3000, 3077 and 3154 bytes, and i shifts the pattern, so mixed-up
        // parts show. As 7 is odd, any 256 bytes in a row take every value, including NUL, CR and
        // LF, which a wrong transfer encoding would damage.
        for (int b = 0; b < 3000 + i * 77; ++b)
            bytes.push_back(static_cast<char>((b * 7 + i) & 0xFF));
        contenuti.push_back(bytes);
        AggiungiAllegato(i == 0 ? "Fattura 12 città.pdf" : "allegato" + std::to_string(i) + ".bin",
                         bytes);
    }
    PreparaAllegati();

    // The server's certificate is signed by a trusted root: nobody is asked (no callback).
    Risposte risposte;
    const std::string errore = Invia(Record(server), dir_.File("Smtp.cer"), dir_.File("Temp.cer"),
                                     nullptr, Avanzamento, nullptr, &risposte, opzioni_);
    // The commands seen go into the failure text, because they tell how far the session got before
    // the error.
    std::string visti;
    for (const std::string& c : server.Comandi()) visti += c + " ";
    ASSERT_EQ(errore, "") << "the server saw: " << visti;

    const auto ricevuti = server.Ricevuti();
    ASSERT_EQ(ricevuti.size(), 1u);
    EXPECT_EQ(ricevuti[0].Mittente, "ditta@prova.it");
    // The envelope lists To, Cc and Bcc in that order. A blind copy is delivered through the
    // envelope alone, so the address must be here and, by the next check, nowhere in the message.
    EXPECT_EQ(ricevuti[0].Destinatari,
              (std::vector<std::string>{"cliente@esempio.it", "altro@esempio.it",
                                        "copia@esempio.it", "nascosto@esempio.it"}));
    EXPECT_EQ(ricevuti[0].Messaggio.find("nascosto"), std::string::npos);

    const Arrivato a = Analizza(ricevuti[0].Messaggio);
    EXPECT_FALSE(a.HaCampo("Bcc"));
    EXPECT_EQ(a.Oggetto(), Cp1252::ToUtf8("Fattura n. 12 - però è già pagata"));
    EXPECT_NE(a.Campo("Subject").find("=?"), std::string::npos) << "encoded per RFC 2047";
    EXPECT_NE(a.Campo("From").find("ditta@prova.it"), std::string::npos);
    EXPECT_NE(a.Campo("Reply-To").find("ditta@prova.it"), std::string::npos);
    EXPECT_NE(a.Campo("To").find("altro@esempio.it"), std::string::npos);
    EXPECT_NE(a.Campo("Cc").find("copia@esempio.it"), std::string::npos);
    EXPECT_TRUE(a.HaCampo("Date"));
    EXPECT_TRUE(a.HaCampo("Message-Id"));

    vmime::messageParser parser(a.messaggio);
    ASSERT_EQ(parser.getTextPartCount(), 1u);
    std::string testo;
    vmime::utility::outputStreamStringAdapter uscitaTesto(testo);
    parser.getTextPartAt(0)->getText()->extract(uscitaTesto);
    EXPECT_EQ(parser.getTextPartAt(0)->getCharset(), vmime::charset(vmime::charsets::UTF_8));
    EXPECT_NE(testo.find(Cp1252::ToUtf8("Città: Forlì")), std::string::npos);

    ASSERT_EQ(parser.getAttachmentCount(), static_cast<size_t>(caso.allegati));
    for (int i = 0; i < caso.allegati; ++i) {
        auto allegato = parser.getAttachmentAt(i);
        EXPECT_EQ(allegato->getName().getConvertedText(vmime::charsets::UTF_8),
                  Cp1252::ToUtf8(nomiAllegati_[i]));
        std::string bytes;
        vmime::utility::outputStreamStringAdapter uscita(bytes);
        allegato->getData()->extract(uscita);
        EXPECT_EQ(bytes, contenuti[i]) << nomiAllegati_[i];
    }
    // Rules out the starting values: without this check, -1 and -1 would pass as a completed
    // transfer on the next line.
    EXPECT_GT(risposte.ultimoTotale, 0);
    EXPECT_EQ(risposte.ultimoInviato, risposte.ultimoTotale);
    // The login went over TLS: STARTTLS came before AUTH (or the whole session was TLS).
    const auto comandi = server.Comandi();
    const auto auth = std::find(comandi.begin(), comandi.end(), "AUTH");
    ASSERT_NE(auth, comandi.end());
    if (std::string(caso.modo) == "starttls") {
        // If STARTTLS was not sent, find returns the end, which is not before auth, so the check
        // also fails on a missing command.
        EXPECT_LT(std::find(comandi.begin(), comandi.end(), "STARTTLS"), auth);
    }
}

INSTANTIATE_TEST_SUITE_P(Modi, ConsegnaTest,
                         ::testing::Values(CasoConsegna{"StartTlsNoAttachments", "starttls", 0},
                                           CasoConsegna{"StartTlsThreeAttachments", "starttls", 3},
                                           CasoConsegna{"ImplicitTlsOneAttachment", "smtps", 1}),
                         [](const auto& info) { return std::string(info.param.nome); });

// --- certificates -----------------------------------------------------------------------------

struct CasoCertificato {
    const char* nome;
    const char* certificato;  // "firmato", "autofirmato", "altrohost", "scaduto"
    // 0 refuses, 1 accepts for this send, and 2 also keeps the certificate in Smtp.cer. Only the
    // low byte counts: 0x101 has low byte 1 and must act as 1, sending without remembering.
    int risposta;             // the user's answer when asked
    bool chiesto;
    bool inviato;
    bool ricordato;
};
void PrintTo(const CasoCertificato& caso, std::ostream* os) {
    *os << caso.nome;
}

class CertificatoTest : public MailCoreTest, public ::testing::WithParamInterface<CasoCertificato> {
protected:
    TCertificatoProva Scelto(const std::string& nome) {
        if (nome == "firmato") return firmato_;
        if (nome == "autofirmato") return autofirmato_;
        if (nome == "altrohost") return altroHost_;
        return scaduto_;
    }
};

TEST_P(CertificatoTest, AnUnverifiedCertificateIsAskedAboutAndTheAnswerDecides) {
    const CasoCertificato& caso = GetParam();
    const TCertificatoProva cert = Scelto(caso.certificato);
    TServerSmtp server("starttls", cartellaServer_.Path(), cert);
    ASSERT_TRUE(server.Avviato());
    Risposte risposte;
    risposte.certificato = {caso.risposta};
    const std::string errore = InviaA(server, &risposte);

    // The question count is exact, so a trusted certificate that raises a needless question fails
    // as surely as an unverified one that raises none.
    EXPECT_EQ(risposte.domandeCertificato, caso.chiesto ? 1 : 0);
    EXPECT_EQ(server.Ricevuti().size(), caso.inviato ? 1u : 0u);
    if (caso.inviato) {
        EXPECT_EQ(errore, "");
    } else {
        EXPECT_EQ(errore,
                  "Il certificato del server non è stato accettato: la mail non è stata inviata.");
        // Refused before any login.
        const auto comandi = server.Comandi();
        EXPECT_EQ(std::find(comandi.begin(), comandi.end(), "AUTH"), comandi.end());
    }
    // The certificate asked about is the one in the temporary file, as DER.
    std::string der;
    if (caso.chiesto) {
        der = LeggiTutto(dir_.File("Temp.cer"));
        ASSERT_FALSE(der.empty());
        EXPECT_EQ(static_cast<unsigned char>(der[0]), 0x30) << "DER sequence";
        // The user sees the name written in the certificate, not the address connected to: for
        // "altrohost" that is altro.example, though the server runs on 127.0.0.1.
        EXPECT_EQ(risposte.nomi[0],
                  std::string(caso.certificato) == "altrohost" ? "altro.example" : "127.0.0.1");
        EXPECT_GT(risposte.visti[0].LunghezzaSeriale, 0);
    }
    // A remembered certificate must equal the temporary file byte for byte. After a refusal or a
    // single acceptance nothing may be stored, or the next send would go without a question.
    EXPECT_EQ(LeggiTutto(dir_.File("Smtp.cer")), caso.ricordato ? der : "");

    if (caso.ricordato) {
        // Remembered: the next send asks nothing and goes.
        Risposte seconda;
        // Answer 0 would refuse, so the second send can succeed only if the stored certificate
        // settles the matter. The server's count then reaches 2, as it includes the first message.
        seconda.certificato = {0};
        EXPECT_EQ(InviaA(server, &seconda), "");
        EXPECT_EQ(seconda.domandeCertificato, 0);
        EXPECT_EQ(server.Ricevuti().size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casi, CertificatoTest,
    ::testing::Values(
        CasoCertificato{"SelfSignedRefused", "autofirmato", 0, true, false, false},
        CasoCertificato{"SelfSignedAcceptedOnce", "autofirmato", 1, true, true, false},
        CasoCertificato{"SelfSignedRemembered", "autofirmato", 2, true, true, true},
        CasoCertificato{"TrustedCaAsksNothing", "firmato", 0, false, true, false},
        CasoCertificato{"TrustedCaForAnotherHostAsks", "altrohost", 0, true, false, false},
        CasoCertificato{"AnswerInTheLowByteOnly", "autofirmato", 0x101, true, true, false}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(MailCoreTest, AnExpiredCertificateIsAskedWithItsDatesAndARememberedOneExpiredAsksAgain) {
    TServerSmtp server("starttls", cartellaServer_.Path(), scaduto_);
    ASSERT_TRUE(server.Avviato());
    Risposte risposte;
    // Answer 2 lets this send go and stores the certificate, so the second send tests the dates
    // and not the lack of a stored copy.
    risposte.certificato = {2};
    ASSERT_EQ(InviaA(server, &risposte), "");
    ASSERT_EQ(risposte.visti.size(), 1u);
    const StructCertificate& c = risposte.visti[0];
    EXPECT_EQ(c.AnnoRilascio, 2020);
    EXPECT_EQ(c.MeseRilascio, 1);
    EXPECT_EQ(c.AnnoScadenza, 2020);
    EXPECT_EQ(c.MeseScadenza, 2);
    // Remembered but out of its dates: asked again.
    Risposte seconda;
    seconda.certificato = {0};
    EXPECT_NE(InviaA(server, &seconda), "");
    EXPECT_EQ(seconda.domandeCertificato, 1);
}

TEST_F(MailCoreTest, NoCallbackRefusesAnUnverifiedCertificate) {
    // The "smtps" mode takes the refusal through a session that is TLS from its first byte, while
    // the table above covers STARTTLS.
    TServerSmtp server("smtps", cartellaServer_.Path(), autofirmato_);
    ASSERT_TRUE(server.Avviato());
    EXPECT_EQ(InviaA(server),
              "Il certificato del server non è stato accettato: la mail non è stata inviata.");
    EXPECT_TRUE(server.Ricevuti().empty());
}

// --- refusals ---------------------------------------------------------------------------------

TEST_F(MailCoreTest, AServerWithoutStartTlsGetsNoLogin) {
    TServerSmtp server("plain", cartellaServer_.Path(), firmato_);
    ASSERT_TRUE(server.Avviato());
    const std::string errore = InviaA(server);
    EXPECT_EQ(errore,
              "Il server SMTP non offre una connessione protetta (STARTTLS): la mail non è stata "
              "inviata per non trasmettere la password in chiaro.");
    const auto comandi = server.Comandi();
    // EHLO proves that the server was reached, so the missing AUTH and MAIL come from the
    // library's decision and not from a failed connection.
    EXPECT_NE(std::find(comandi.begin(), comandi.end(), "EHLO"), comandi.end());
    EXPECT_EQ(std::find(comandi.begin(), comandi.end(), "AUTH"), comandi.end());
    EXPECT_EQ(std::find(comandi.begin(), comandi.end(), "MAIL"), comandi.end());
}

TEST_F(MailCoreTest, AWrongPasswordFailsWithTheServersTextAndWithoutThePassword) {
    TServerSmtp server("starttls", cartellaServer_.Path(), firmato_);
    ASSERT_TRUE(server.Avviato());
    // A password found in no other text of the test, so its absence from the error message means
    // something.
    const std::string errore = InviaA(server, nullptr, "Sbagliata123");
    // A result of 0 from rfind with start 0 means that the text begins with this prefix. The 535
    // checked next is the SMTP reply for refused credentials and must come through from the
    // server.
    EXPECT_EQ(errore.rfind("Autenticazione sul server SMTP non riuscita: ", 0), 0u) << errore;
    EXPECT_NE(errore.find("535"), std::string::npos) << errore;
    EXPECT_EQ(errore.find("Sbagliata123"), std::string::npos);
    EXPECT_TRUE(server.Ricevuti().empty());
}

TEST_F(MailCoreTest, AStalledServerAsksTheTimeOutQuestionUntilTheAnswerIsNo) {
    TServerSmtp server("stall", cartellaServer_.Path());
    ASSERT_TRUE(server.Avviato());
    // One second in place of the fixture's five, as the test sits through two time-outs.
    opzioni_.TimeoutSecondi = 1;
    Risposte risposte;
    // The first time-out is answered with yes and the library waits again; the second with no ends
    // the send, hence two questions.
    risposte.timeout = {true, false};
    const std::string errore = InviaA(server, &risposte);
    EXPECT_EQ(errore, "Il server SMTP non ha risposto in tempo: la mail non è stata inviata.");
    EXPECT_EQ(risposte.domandeTimeout, 2);
}

struct CasoErrore {
    const char* nome;
    const char* porta;      // "" keeps the server's
    const char* messaggio;  // the message file's content; null: no file
    const char* atteso;
};
void PrintTo(const CasoErrore& caso, std::ostream* os) {
    *os << caso.nome;
}

class ErroreTest : public MailCoreTest, public ::testing::WithParamInterface<CasoErrore> {};

TEST_P(ErroreTest, FailuresBeforeTheServerHaveTheirItalianText) {
    const CasoErrore& caso = GetParam();
    TServerSmtp server("starttls", cartellaServer_.Path(), firmato_);
    ASSERT_TRUE(server.Avviato());
    // SetUp has already written a valid message, so each case must overwrite or delete it to bring
    // about its own error.
    if (caso.messaggio != nullptr) {
        Scrivi(dir_.File("Mail.eml"), caso.messaggio);
    } else {
        std::remove(dir_.File("Mail.eml").c_str());
    }
    StructSendMail m = Record(server);
    std::string porta = caso.porta;
    // The record points into the local string, which therefore has to live until Invia returns.
    if (!porta.empty()) m.Porta = porta.data();
    const std::string errore = Invia(m, dir_.File("Smtp.cer"), dir_.File("Temp.cer"), nullptr,
                                     nullptr, nullptr, nullptr, opzioni_);
    // A "*" compares the error with itself and so accepts any wording, for texts that the test
    // does not fix; the next check still demands that there is one.
    EXPECT_EQ(errore, std::string(caso.atteso) == "*" ? errore : caso.atteso);
    EXPECT_NE(errore, "");
    EXPECT_TRUE(server.Ricevuti().empty());
}

// One thing is wrong in each case, so the error cannot come from another cause. The pointer from
// kMessaggio stays valid because that string is constant and lives as long as the program.
INSTANTIATE_TEST_SUITE_P(
    Casi, ErroreTest,
    ::testing::Values(
        CasoErrore{"UnknownPortName", "nessunservizio", kMessaggio.c_str(),
                   "La porta SMTP 'nessunservizio' non è valida: indicare un numero o un "
                   "servizio (smtp, submission, smtps)."},
        CasoErrore{"MissingMessageFile", "", nullptr, "*"},
        CasoErrore{"NoRecipient", "", "From: a@b.it\r\nTo: \r\nSubject: x\r\n\r\n",
                   "Non è stato indicato alcun destinatario."},
        CasoErrore{"NoSender", "", "From: \r\nTo: c@d.it\r\n\r\n",
                   "Manca l'indirizzo del mittente."}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(MailCoreTest, AMissingAttachmentFailsWithItsPath) {
    TServerSmtp server("starttls", cartellaServer_.Path(), firmato_);
    ASSERT_TRUE(server.Avviato());
    // Set directly and not through AggiungiAllegato, which would create the file.
    percorsi_ = {dir_.File("manca.pdf")};
    nomiAllegati_ = {"manca.pdf"};
    PreparaAllegati();
    EXPECT_EQ(InviaA(server), "Impossibile leggere l'allegato '" + dir_.File("manca.pdf") + "'.");
}

// Accented display names in every address header, a subject long enough to be folded and an
// accented attachment in an accented folder, read back by Python's own mail parser.
TEST_F(MailCoreTest, AccentedNamesSubjectAndAttachmentArriveWholeForAnIndependentReader) {
    TServerSmtp server("starttls", cartellaServer_.Path(), firmato_);
    ASSERT_TRUE(server.Avviato());
    TempDir accentata("Società Caffè/città");
    const std::string oggetto =
        "Fattura n. 12 del 03/02/2024 - Società Caffè di città: però è già pagata, grazie "
        "della collaborazione e a presto";
    std::string messaggio = accentata.File("Mail è.eml");
    Scrivi(messaggio,
           "From: Alfa Società S.r.l. <ditta@prova.it>\r\n"
           "Reply-To: \"Alfa Società S.r.l.\" <ditta@prova.it>\r\n"
           "To: Bar Città <cliente@esempio.it>; Mario Rossi <mario@esempio.it>\r\n"
           "Cc: Caffè Forlì <copia@esempio.it>\r\n"
           "Bcc: \r\n"
           "Subject: " +
               oggetto + "\r\n\r\nCorpo\r\n");
    std::string pdf = "%PDF-1.4\n";
    // The factor 131 is odd, so all 256 byte values occur; with the nine bytes of the heading the
    // file has 20009 bytes, enough to spread over many encoded lines.
    for (int b = 0; b < 20000; ++b) pdf.push_back(static_cast<char>((b * 131 + 7) & 0xFF));
    percorsi_ = {accentata.File("Offerta attività.pdf")};
    nomiAllegati_ = {"Offerta attività.pdf"};
    Scrivi(percorsi_[0], pdf);
    PreparaAllegati();
    StructSendMail record = Record(server);
    // Record points at the fixture's Mail.eml; this aims it at the message in the accented folder.
    record.FileMessaggio = messaggio.data();
    ASSERT_EQ(Invia(record, "", "", nullptr, nullptr, nullptr, nullptr, opzioni_), "");

    const auto ricevuti = server.Ricevuti();
    ASSERT_EQ(ricevuti.size(), 1u);
    TempDir lettura;
    Scrivi(lettura.File("arrivato.eml"), ricevuti[0].Messaggio);
    // A second implementation reads the mail, because an encoding mistake that vmime makes both
    // when writing and when parsing would cancel out in the other tests.
    QProcess lettore;
    lettore.start(ZV_PYTHON3, {QString(ZV_SOURCE_DIR "/tests/libs/vmime/leggi_mail.py"),
                               Q(lettura.File("arrivato.eml")), Q(lettura.Path())});
    ASSERT_TRUE(lettore.waitForFinished(30000));
    ASSERT_EQ(lettore.exitCode(), 0) << lettore.readAllStandardError().toStdString();
    // The script's text file has one line per address, with name and address parted by a bar, so
    // To appears twice. The empty Bcc must leave no line.
    EXPECT_EQ(ReadFileBytes(lettura.File("intestazioni.txt")),
              Cp1252::ToUtf8("Subject=" + oggetto +
                             "\n"
                             "From=Alfa Società S.r.l.|ditta@prova.it\n"
                             "Reply-To=Alfa Società S.r.l.|ditta@prova.it\n"
                             "To=Bar Città|cliente@esempio.it\n"
                             "To=Mario Rossi|mario@esempio.it\n"
                             "Cc=Caffè Forlì|copia@esempio.it\n"
                             "Allegato=Offerta attività.pdf\n"));
    EXPECT_EQ(ReadFileBytes(lettura.File("1.bin")), pdf);
    // Folded, and no raw 8-bit byte or "?" substitute in a header.
    const std::string intestazione =
        ricevuti[0].Messaggio.substr(0, ricevuti[0].Messaggio.find("\r\n\r\n"));
    EXPECT_NE(intestazione.find("\r\n "), std::string::npos);
    EXPECT_EQ(intestazione.find("us-ascii"), std::string::npos) << intestazione;
    // The cast matters where char is signed: a byte such as 0xE8 would be negative there and would
    // pass as less than 0x80.
    EXPECT_TRUE(std::all_of(intestazione.begin(), intestazione.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

// --- the pieces -------------------------------------------------------------------------------

TEST(MailCorePezzi, TheMessageFileIsReadUpToTheFirstEmptyLine) {
    TempDir dir;
    Scrivi(dir.File("m.eml"),
           "from: a@b.it\r\nX-Altro: y\r\nTo: c@d.it\r\nSubject: Sì\r\n\r\n"
           "Riga 1\r\nTo: non intestazione\r\n");
    // Header names match in any case, so "from:" fills From, and the unknown X-Altro is skipped.
    // The "To:" after the empty line stays part of the text and does not replace the recipient; a
    // header that is absent, such as Cc, reads as empty.
    const auto letto = vmimemail::LeggiFileMessaggio(dir.File("m.eml"));
    EXPECT_EQ(letto.From, "a@b.it");
    EXPECT_EQ(letto.To, "c@d.it");
    EXPECT_EQ(letto.Subject, "Sì");
    EXPECT_EQ(letto.Cc, "");
    EXPECT_EQ(letto.Testo, "Riga 1\r\nTo: non intestazione\r\n");
}

TEST(MailCorePezzi, AddressesSplitAtCommasAndSemicolons) {
    // Pieces are trimmed and empty ones dropped, here the one between the two commas and the one
    // after the last semicolon, which leaves three addresses.
    EXPECT_EQ(vmimemail::DividiIndirizzi(" a@b.it ;c@d.it,, Mario <m@r.it> ;"),
              (std::vector<std::string>{"a@b.it", "c@d.it", "Mario <m@r.it>"}));
    EXPECT_TRUE(vmimemail::DividiIndirizzi("  ").empty());
}

TEST(MailCorePezzi, PortsAreNumbersOrServiceNames) {
    struct Caso {
        const char* testo;
        int porta;
        bool implicito;
    };
    // An empty port means 25, and service names match in any case. Port 465 implies TLS from the
    // start whether it is given as a number or as "smtps".
    for (const Caso& c :
         {Caso{"smtp", 25, false}, Caso{"", 25, false}, Caso{"Submission", 587, false},
          Caso{"smtps", 465, true}, Caso{"465", 465, true}, Caso{"2525", 2525, false},
          Caso{"65535", 65535, false}}) {
        int porta = 0;
        bool implicito = false;
        std::string errore;
        EXPECT_TRUE(vmimemail::RisolviPorta(c.testo, porta, implicito, errore)) << c.testo;
        EXPECT_EQ(porta, c.porta) << c.testo;
        EXPECT_EQ(implicito, c.implicito) << c.testo;
    }
    // 0 and 65536 lie just outside the valid range of 1 to 65535, and 99999999999 does not fit in
    // 32 bits. "25a" must fail as a whole and not be read as 25.
    for (const char* sbagliata : {"0", "65536", "99999999999", "25a", "-1", "nessunservizio"}) {
        int porta = 0;
        bool implicito = false;
        std::string errore;
        EXPECT_FALSE(vmimemail::RisolviPorta(sbagliata, porta, implicito, errore)) << sbagliata;
        EXPECT_NE(errore, "");
    }
}

// --- the export -------------------------------------------------------------------------------

TEST(MailExport, TheLibraryExportsSendMailByItsExactName) {
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", QString(ZV_LIBS_DIR) + "/vmime.so"});
    ASSERT_TRUE(nm.waitForFinished(30000));
    const std::string simboli = nm.readAllStandardOutput().toStdString();
    // In nm's output T marks a global function in the code section. The space before and the line
    // break after the name demand the whole symbol, so a C++ mangled or longer name does not
    // match.
    EXPECT_NE(simboli.find(std::string(" T ") + vmimemail::kSendMail + "\n"), std::string::npos);

    DynamicLibrary lib = DynamicLibrary::LoadFrom(ZV_LIBS_DIR, vmimemail::kLibraryName);
    ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
    EXPECT_NE(lib.Function<TSendMailFn>(vmimemail::kSendMail), nullptr);
}

TEST_F(MailCoreTest, TheLoadedExportSendsAndAsksAboutACertificateOutsideTheSystemRoots) {
    TServerSmtp server("starttls", cartellaServer_.Path(), firmato_);
    ASSERT_TRUE(server.Avviato());
    DynamicLibrary lib = DynamicLibrary::LoadFrom(ZV_LIBS_DIR, vmimemail::kLibraryName);
    auto sendMail = lib.Function<TSendMailFn>(vmimemail::kSendMail);
    ASSERT_NE(sendMail, nullptr);
    Risposte risposte;
    // The export takes no TOpzioniCore, so the test authority added in SetUp does not reach it,
    // and the certificate that the tests of Invia trust is asked about here. Answer 1 lets the
    // mail go. The list of TLS ports does not reach it either, which is why the server runs in
    // "starttls" mode.
    risposte.certificato = {1};
    std::string ricordato = dir_.File("Smtp.cer"), temporaneo = dir_.File("Temp.cer");
    const std::string errore =
        sendMail(Record(server), ricordato.data(), temporaneo.data(), RispondiCertificato,
                 Avanzamento, RispondiTimeout, &risposte);
    EXPECT_EQ(errore, "");
    EXPECT_EQ(risposte.domandeCertificato, 1);
    EXPECT_EQ(server.Ricevuti().size(), 1u);
}

}  // namespace
