// The mail thread with the real mail library against a local TLS server: a record handed to
// the thread arrives, the certificate question reaches the user through the dialog, the
// outcome comes back on the main thread after every attempt, a stop request ends it without
// dead-lock; and the fixed texts of a missing library, export and password.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTest>
#include <chrono>
#include <future>
#include <thread>
#include <vmime/vmime.hpp>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/HintBox.h"
#include "mail/ConfermaCertificato.h"
#include "mail/MailThread.h"
#include "mail/ZipThread.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/ui/UiRequests.h"
#include "tests/libs/vmime/ServerSmtp.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// Stands in for the main window and records what the thread tells it, in order of arrival. The
// tests read these fields on the main thread, so the thread must make its calls there or have
// finished before the checks begin.
class THostProva : public IMailHost {
public:
    void MostraStato(const std::string& testo, unsigned colore) override {
        stati.push_back(testo);
        colori.push_back(colore);
    }
    void RegistraInvioMail(TStrutturaMail& mail) override {
        registrati.push_back(mail.Documento);
        // Copied at the moment of the call, not read later: comparing it with the record
        // afterwards shows that the outcome was already set when the mail was registered.
        statoAllaRegistrazione = mail.StatoInvio;
    }
    // AttendiFine takes this call as the end of an attempt, so whatever a test checks after the
    // wait must have reached the host before it.
    void ElaboraCodaMail() override { ++elaborazioni; }

    std::vector<std::string> stati;
    std::vector<unsigned> colori;
    std::vector<std::string> registrati;
    int statoAllaRegistrazione = -1;
    int elaborazioni = 0;
};

// Gives a test a fresh folder, a mail library that is not yet loaded and a scripted user. The
// certificate is shared by the tests of a suite and must not be changed by them.
class MailThreadTest : public ::testing::Test {
protected:
    // Runs once per suite, and the suites derived from this fixture run it again, so the static
    // pointers are filled anew after the previous suite deleted them. The folder comes first
    // because the certificates are written into it.
    static void SetUpTestSuite() {
        cartellaCert_ = new TempDir;
        certificati_ = new TCertificatiProva(cartellaCert_->Path());
        // Self-signed: the system's roots do not know it, so the user is asked.
        autofirmato_ = certificati_->Crea("autofirmato", "127.0.0.1", false, false);
    }
    static void TearDownTestSuite() {
        delete certificati_;
        delete cartellaCert_;
    }
    void SetUp() override {
        // The certificate dialog takes its texts from the installed language file.
        SetAppDir(ZV_APP_DIR);
        // Unloading on both sides of a test makes it load the library from the folder in force at
        // that time, not reuse the one an earlier test found.
        ScaricaLibreriaMail();
    }
    void TearDown() override {
        ScaricaLibreriaMail();
        SetAppDir("");
        // Objects handed to deleteLater are freed by an event loop, and none runs after the test
        // body. Sending the deferred deletes here frees them within the test that made them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Builds a mail with real files behind its attachments. File i holds 1000 + i copies of the
    // letter 'a' + i, so doc2.pdf is 1002 times 'c': a swapped, cut or mixed-up attachment shows
    // in its length or its bytes. With zero attachments the list stays null, not empty.
    TStrutturaMail Record(int allegati) {
        TStrutturaMail m;
        m.Mittente = "ditta@prova.it";
        m.Destinatario = "cliente@esempio.it";
        m.BCC = "nascosto@esempio.it";
        m.Documento = "Doc12 - Rossi (03-02-2026)";
        m.Oggetto = "Fattura però già pagata";
        m.Testo = std::make_unique<TStringList>(TStringList{"Gentile cliente,", "saluti."});
        if (allegati > 0) m.Allegati = std::make_unique<TStringList>();
        for (int i = 0; i < allegati; ++i) {
            const std::string percorso = dir_.File("doc" + std::to_string(i) + ".pdf");
            QFile file(QString::fromStdString(percorso));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(1000 + i, static_cast<char>('a' + i)));
            m.Allegati->Add(percorso);
        }
        return m;
    }

    // The port comes from the running server, so the server must be built first. The paths lie in
    // the test's own folder, where no remembered certificate exists at the start; the Cert and
    // Temp subfolders are not created here.
    TParametriMail Parametri(const TServerSmtp& server, const std::string& password = "segreta") {
        TParametriMail p;
        p.Server = "127.0.0.1";
        p.Porta = server.PortaTesto();
        p.Utente = "utente";
        p.Password = password;
        p.CertificatoRicordato = dir_.File("Cert/Smtp.cer");
        p.CertificatoTemporaneo = dir_.File("Cert/Temp.cer");
        p.FileMessaggio = dir_.File("Temp/Mail.eml");
        return p;
    }

    // The dialog answers as the user would: Conferma (with the box ticked or not) or Annulla.
    void Rispondi(bool conferma, bool ricorda) {
        // Queues the answer before the dialog exists; the function runs when the dialog opens. The
        // cast to a reference throws if some other dialog comes up, so a wrong window cannot pass
        // unnoticed.
        ui_.AnswerModal([this, conferma, ricorda](QDialog& d) {
            auto& form = dynamic_cast<TFormConfermaCertificato&>(d);
            // Kept in the fixture because the form is not at hand once the answer has been given.
            // If the question never comes, righe_ stays empty and the check on the host name
            // fails.
            righe_ = form.HintBox->LinesText().join("\n").toStdString();
            form.CheckRicorda->setChecked(ricorda);
            if (conferma) {
                form.BtnConfermaClick();
            } else {
                form.BtnAnnullaClick();
            }
            return form.result();
        });
    }

    // qWaitFor runs the event loop while it waits, which the steps posted by the thread to the
    // main thread depend on; a plain sleep would leave them unrun. It gives false after 20
    // seconds.
    bool AttendiFine(const THostProva& host) {
        return QTest::qWaitFor([&] { return host.elaborazioni > 0; }, 20000);
    }

    static TempDir* cartellaCert_;
    static TCertificatiProva* certificati_;
    static TCertificatoProva autofirmato_;
    TempDir dir_, cartellaServer_;
    // Built before SetUp and destroyed after TearDown, so the real libraries are the default for
    // the whole test. A test that needs another folder puts a second scope on top of it.
    ScopedLibsFolder libs_{ZV_LIBS_DIR};
    ScriptedUi ui_;
    std::string righe_;
};

TempDir* MailThreadTest::cartellaCert_ = nullptr;
TCertificatiProva* MailThreadTest::certificati_ = nullptr;
TCertificatoProva MailThreadTest::autofirmato_;

// The two flags are independent: the box can be ticked on a dialog that is then refused, and that
// must not store the certificate.
struct CasoInvio {
    const char* nome;
    bool conferma, ricorda;
    int allegati;
};
// gtest finds this function by argument-dependent lookup, so it has to stay in the namespace of
// the struct. Without it a failure would print the raw bytes of the case.
void PrintTo(const CasoInvio& caso, std::ostream* os) {
    *os << caso.nome;
}

class InvioTest : public MailThreadTest, public ::testing::WithParamInterface<CasoInvio> {};

TEST_P(InvioTest, ARecordHandedToTheThreadLeavesOrFailsAsTheUserAnswers) {
    const CasoInvio& caso = GetParam();
    TServerSmtp server("starttls", cartellaServer_.Path(), autofirmato_);
    ASSERT_TRUE(server.Avviato());
    TStrutturaMail mail = Record(caso.allegati);
    THostProva host;
    Rispondi(caso.conferma, caso.ricorda);

    // The QPointer turns null when the thread object is destroyed, which lets the test watch the
    // object free itself without owning it.
    QPointer<TMailThread> thread = TMailThread::Avvia(&host, &mail, Parametri(server));
    EXPECT_EQ(mail.StatoInvio, MailInInvio) << "set before the thread runs";
    ASSERT_TRUE(AttendiFine(host));
    // The object may outlive its last call to the host for a moment, so its end gets a wait of its
    // own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 5000)) << "frees itself";

    // Proves two things: that the dialog was shown, and that it named the server being connected
    // to.
    EXPECT_NE(righe_.find("<b>127.0.0.1</b>"), std::string::npos) << righe_;
    EXPECT_EQ(host.registrati, std::vector<std::string>{mail.Documento});
    EXPECT_EQ(host.elaborazioni, 1);
    ASSERT_FALSE(host.stati.empty());
    EXPECT_EQ(host.stati.front(), "Invio mail in corso...");
    EXPECT_EQ(host.colori.front(), ColoreStatoGiallo);
    // Holds only if the thread sets the outcome before it registers the mail; in the other order
    // the host would have seen the state of a mail still being sent.
    EXPECT_EQ(host.statoAllaRegistrazione, mail.StatoInvio);

    const auto ricevuti = server.Ricevuti();
    if (caso.conferma) {
        EXPECT_EQ(mail.StatoInvio, MailInviata);
        EXPECT_EQ(mail.Stato, "Doc12 - Rossi (03-02-2026): Mail inviata...");
        ASSERT_EQ(ricevuti.size(), 1u);
        // The blind copy must be among the recipients given to the server, and it comes last in
        // that list.
        EXPECT_EQ(ricevuti[0].Destinatari.back(), "nascosto@esempio.it");
        // The raw message is read back with vmime's own parser, so the checks cover its structure
        // and not a particular layout of headers and boundaries.
        auto messaggio = std::make_shared<vmime::message>();
        messaggio->parse(ricevuti[0].Messaggio);
        vmime::messageParser parser(messaggio);
        ASSERT_EQ(parser.getAttachmentCount(), static_cast<size_t>(caso.allegati));
        for (int i = 0; i < caso.allegati; ++i) {
            EXPECT_EQ(parser.getAttachmentAt(i)->getName().getBuffer(),
                      "doc" + std::to_string(i) + ".pdf");
            std::string bytes;
            vmime::utility::outputStreamStringAdapter uscita(bytes);
            // extract undoes the transfer encoding, so the comparison is with the bytes of the
            // file on disk.
            parser.getAttachmentAt(i)->getData()->extract(uscita);
            EXPECT_EQ(bytes, std::string(1000 + i, static_cast<char>('a' + i)));
        }
        // rfind with position 0 is a prefix test. The byte counts after the bracket depend on the
        // size of the built message, so just the part that is fixed is compared.
        EXPECT_NE(std::find_if(host.stati.begin(), host.stati.end(),
                               [](const std::string& s) {
                                   return s.rfind("Invio mail in corso 100% (", 0) == 0;
                               }),
                  host.stati.end());
    } else {
        EXPECT_EQ(mail.StatoInvio, MailFallita);
        EXPECT_EQ(mail.Stato,
                  "Doc12 - Rossi (03-02-2026): Invio mail fallito\nIl certificato del server non "
                  "è stato accettato: la mail non è stata inviata.");
        EXPECT_TRUE(ricevuti.empty());
    }
    // The dialog stores nothing; the library remembers on "Non chiedermelo più".
    EXPECT_EQ(QFile::exists(QString::fromStdString(dir_.File("Cert/Smtp.cer"))),
              caso.conferma && caso.ricorda);
    // The temporary copy is expected after either answer, unlike the remembered one, which needs
    // both the confirmation and the tick.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir_.File("Cert/Temp.cer"))));
}

// The names become part of the gtest test names, so they must be unique and hold no blanks or
// punctuation. "Refused" ticks the box on purpose, to show that a refusal wins over it.
INSTANTIATE_TEST_SUITE_P(Risposte, InvioTest,
                         ::testing::Values(CasoInvio{"AcceptedOnceNoAttachments", true, false, 0},
                                           CasoInvio{"RememberedThreeAttachments", true, true, 3},
                                           CasoInvio{"Refused", false, true, 1}),
                         [](const auto& info) { return std::string(info.param.nome); });

// No answer is queued for the dialog, since a stopped attempt must end before the question is put
// to the user.
TEST_F(MailThreadTest, AStopRequestEndsTheAttemptWithoutAskingAndWithoutOutcome) {
    TServerSmtp server("starttls", cartellaServer_.Path(), autofirmato_);
    ASSERT_TRUE(server.Avviato());
    TStrutturaMail mail = Record(0);
    THostProva host;
    QPointer<TMailThread> thread = TMailThread::Avvia(&host, &mail, Parametri(server));
    // The main thread joins without running its event loop: a step the thread waits for
    // must not hold it.
    TMailThread::Termina(thread);
    // Null straight after the call: Termina returns with the thread ended and its object gone, so
    // the record and the host may then be destroyed.
    EXPECT_TRUE(thread.isNull());
    // Steps already posted may still be in the queue. Running them before the checks shows that
    // they do not touch the host late, which zero counters alone would not prove.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.elaborazioni, 0);
    EXPECT_TRUE(host.registrati.empty());
    EXPECT_TRUE(server.Ricevuti().empty());
}

// A stop request at any moment of a step being set up: the thread always ends, whether it was
// already waiting, about to wait, or not yet started on the step. Each round gives the thread a
// different head start; a round whose thread is still waiting after its deadline is one where
// the request was lost (the main thread then runs the posted step to let it go).
TEST(PassiPrincipali, AStopRequestAtAnyMomentOfAStepEndsTheWait) {
    int persi = 0;
    for (int giro = 0; giro < 400; ++giro) {
        TPassiPrincipali passi;
        std::promise<void> finito;
        std::future<void> fine = finito.get_future();
        // Asks for one empty step after another until Esegui gives false, its sign that a stop was
        // requested. The main thread runs no events before Interrompi, so a posted step stays
        // pending and the stop has to end the wait.
        std::thread thread([&] {
            while (passi.Esegui([] {})) {
            }
            finito.set_value();
        });
        // A busy loop, because a sleep is far too coarse for microseconds. giro % 40 gives head
        // starts from 0 to 39 µs, ten rounds for each; round 57, for example, waits 17 µs.
        const auto partenza = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - partenza < std::chrono::microseconds(giro % 40)) {
        }
        passi.Interrompi();
        if (fine.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            ++persi;
            // Keeps a lost request from hanging the test: without these events the thread would
            // stay in its wait and the join below would never return.
            while (fine.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
                QCoreApplication::processEvents();
        }
        // The thread uses passi and finito by reference, so it must be joined before the round
        // ends and destroys them.
        thread.join();
        // The steps posted and abandoned run as nothing.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(persi, 0);
}

// One failure that comes before the library is called. atteso is the second line of the final
// state, after the document name and the fixed "Invio mail fallito".
struct CasoFisso {
    const char* nome;
    const char* libreria;  // "reale", "nessuna", "senzaexport"
    const char* password;
    const char* atteso;
};
void PrintTo(const CasoFisso& caso, std::ostream* os) {
    *os << caso.nome;
}

class TestiFissiTest : public MailThreadTest, public ::testing::WithParamInterface<CasoFisso> {};

TEST_P(TestiFissiTest, AFailureBeforeTheLibraryCallHasItsFixedTextAndIsStillRecorded) {
    const CasoFisso& caso = GetParam();
    TempDir cartellaLibreria;
    const std::string libreria = caso.libreria;
    // Puts another real library under the mail library's name: it can be loaded but has no
    // DoSendMail. For "nessuna" the folder simply stays empty.
    if (libreria == "senzaexport")
        QFile::copy(ZV_LIBS_DIR "/Foglix.so",
                    QString::fromStdString(cartellaLibreria.File("vmime.so")));
    // Covers the fixture's own libs_ until the end of the test; SetUp has already unloaded the
    // mail library, so the search starts from this folder.
    ScopedLibsFolder libs(libreria == "reale" ? std::string(ZV_LIBS_DIR) : cartellaLibreria.Path());
    TServerSmtp server("stall", cartellaServer_.Path());
    TStrutturaMail mail = Record(1);
    THostProva host;
    TMailThread thread(&host, &mail, Parametri(server, caso.password));
    // Called directly, not through Avvia, so it runs to its end on the test's own thread. The
    // results can be read on return, with no event loop and no waiting.
    thread.Execute();
    EXPECT_EQ(mail.StatoInvio, MailFallita);
    EXPECT_EQ(mail.Stato, mail.Documento + ": Invio mail fallito\n" + caso.atteso);
    EXPECT_EQ(host.registrati.size(), 1u);
    EXPECT_EQ(host.elaborazioni, 1);
    if (libreria == "senzaexport") {
        EXPECT_EQ(CercaSendMail(), nullptr) << "unloaded";
    }
}

// The password case uses the real library, so that a missing file or export cannot be what stops
// the attempt.
INSTANTIATE_TEST_SUITE_P(
    Casi, TestiFissiTest,
    ::testing::Values(CasoFisso{"NoLibrary", "nessuna", "segreta", "Dll handle is NULL"},
                      CasoFisso{"NoExport", "senzaexport", "segreta", "DoSendMail is NULL"},
                      CasoFisso{"NoPassword", "reale", "",
                                "Non è stata definita alcuna password."}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(MailThreadTest, AMessageFileThatCannotBeWrittenFailsTheAttemptAndTheFinalStepsRun) {
    TServerSmtp server("stall", cartellaServer_.Path());
    TStrutturaMail mail = Record(0);
    THostProva host;
    TParametriMail parametri = Parametri(server);
    // An ordinary file that the path below uses as a folder. Creating anything under it fails
    // whatever the user's permissions, which a read-only folder would not guarantee.
    QFile blocco(QString::fromStdString(dir_.File("blocco")));
    blocco.open(QIODevice::WriteOnly);
    blocco.close();
    parametri.FileMessaggio = dir_.File("blocco/Mail.eml");
    TMailThread thread(&host, &mail, parametri);
    thread.Execute();
    EXPECT_EQ(mail.StatoInvio, MailFallita);
    EXPECT_NE(mail.Stato.find("blocco/Mail.eml"), std::string::npos) << mail.Stato;
    EXPECT_EQ(host.elaborazioni, 1);
    // The message file is written before the server is spoken to, so a failure there leaves no
    // command on the server's side.
    EXPECT_TRUE(server.Comandi().empty()) << "nothing was sent";
}

TEST_F(MailThreadTest, TheTimeOutQuestionSetsTheRetryFlagOnlyOnYes) {
    TStrutturaMail mail = Record(0);
    THostProva host;
    // Never started: the time-out function is called directly, with the object passed as its
    // second argument.
    TMailThread thread(&host, &mail, TParametriMail{});
    for (const auto& [risposta, atteso] : {std::pair{IDNO, false}, std::pair{IDYES, true}}) {
        ui_.AnswerMessage(risposta);
        // Starts at the opposite of the expected value, so the check fails if the function leaves
        // the flag untouched.
        bool riprova = !atteso;
        TMailThread::GestisciTimeout(&riprova, &thread);
        EXPECT_EQ(riprova, atteso);
        EXPECT_NE(ui_.Last().text.find("Si desidera riprovare?"), std::string::npos);
        EXPECT_NE(ui_.Last().caption.find("Timeout operazione"), std::string::npos);
    }
    // Once stopped, nobody is asked and the library gives up.
    thread.Interrompi();
    // Starts at true, so the stop has to clear it. No answer is queued this time, because no box
    // may appear.
    bool riprova = true;
    TMailThread::GestisciTimeout(&riprova, &thread);
    EXPECT_FALSE(riprova);
}

// 2 of 3 is 66.67 and must read 66, not 67. A total of 0 or -1 gives 0% with no division, while
// the raw numbers are still shown. In the last case 30000000 * 100 is 3000000000, beyond the
// 2147483647 of a 32-bit int, so the product needs a wider type.
TEST(MailThreadTesti, TheProgressTextTruncatesAndSurvivesAnEmptyOrHugeTotal) {
    struct Caso {
        int inviati, totali;
        const char* atteso;
    };
    for (const Caso& c :
         {Caso{0, 0, "Invio mail in corso 0% (0/0)..."},
          Caso{5, -1, "Invio mail in corso 0% (5/-1)..."},
          Caso{2, 3, "Invio mail in corso 66% (2/3)..."},
          Caso{1000, 1000, "Invio mail in corso 100% (1000/1000)..."},
          Caso{30000000, 40000000, "Invio mail in corso 75% (30000000/40000000)..."}})
        EXPECT_EQ(TMailThread::TestoAvanzamento(c.inviati, c.totali), c.atteso);
}

}  // namespace
