// The support-contact program: its read-only settings store over the main program's files, its
// window fed by the main program's sender and driven through its widgets against a local TLS
// SMTP server (what arrives, a refused login, a cancelled password, a close during a send), the
// sender checks, the renders of its window and certificate dialog, and the real program
// started with the arguments the main program gives it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <vmime/vmime.hpp>

#include "Support/Cartelle.h"
#include "Support/Cifratura.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/HintBox.h"
#include "Support/InstallationId.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/StandardPrompt.h"
#include "assist/ConfigurazioneAssist.h"
#include "assist/FormAssistMain.h"
#include "assist/MailAssist.h"
#include "mail/ConfermaCertificato.h"
#include "mail/ExMailSend.h"
#include "mail/MailTo.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/system/Processes.h"
#include "tests/libs/vmime/ServerSmtp.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// SetUp writes this key into the start store, and the tests check that Assist picks up the same
// one from there.
constexpr const char* kChiaveFissa = "Chiave-Prova-16!";

// A program folder with a start store that sets the fixed key and the support address, and
// per-user folders whose path holds a blank and a double quote.
class AssistBase : public ::testing::Test {
protected:
    // The folders are redirected before any store is opened, so the settings, key file and
    // temporary messages land in the test's own folder. The quote and blanks in the user path
    // matter for the test that starts the real program.
    void SetUp() override {
        setenv("XDG_DATA_HOME", dir_.File("utente \"dati\" x").c_str(), 1);
        setenv("TMPDIR", dir_.File("tmp").c_str(), 1);
        ForceDirectories(dir_.File("tmp"));
        SetAppDir(dir_.File("app/"));
        WriteFileAtomically(dir_.File("app/Config/Brumelta/ZelvanoVantix3.ini"),
                            std::string("[Avvio]\r\nChiaveCifratura=") + kChiaveFissa +
                                "\r\n[Web]\r\nMailAssistenza=assistenza@esempio.it\r\n");
    }
    void TearDown() override {
        // The stores are closed before the program folder and key are reset. Both settings are
        // global to the process and would otherwise carry over into the next test.
        FreeConfigurazioni();
        SetAppDir("");
        SetFixedCipherKey("");
        unsetenv("TMPDIR");
        // Objects released with deleteLater normally wait for an event loop. Sending the deferred
        // deletes here destroys them before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The main program's user settings, as its own store writes them.
    void ImpostazioniPrincipali(const std::string& server, const std::string& porta,
                                const std::string& password) {
        InitConfigurazioni(NomeConfigurazione);
        TConfigurazione* cfg = GetConfigurazione();
        cfg->WriteString("EMail", "ServerSMTP", server);
        cfg->WriteString("EMail", "PortaSMTP", porta);
        cfg->WriteString("EMail", "Username", "utente");
        cfg->WriteString("EMail", "Mittente", "ditta@prova.it");
        // With an empty password the key is not written at all, which is how a test gets a window
        // without a stored password. The section is spelled differently here from the lines above;
        // the store ignores case in section names.
        if (!password.empty()) cfg->WriteCrypted("Email", "Password", password);
    }
    // Lists the message files in the redirected temporary folder. An empty result after a send
    // means that its file was removed.
    std::vector<std::string> MessaggiTemporanei() const {
        return ListFiles(dir_.File("tmp/ZvAssistMail*.eml"), false, true).ToVector();
    }

    TempDir dir_;
};

// --- settings store

class ArchivioImpostazioni : public AssistBase {
protected:
    void SetUp() override {
        AssistBase::SetUp();
        // The template gives ServerSMTP a default and declares PortaSMTP without one. With the
        // user file below, which holds only Username, this sets up the levels the cases read from.
        WriteFileAtomically(
            dir_.File("app/Config/Settings.tpl"),
            "[EMail]\r\nServerSMTP=FieldType=String,DefaultValue=smtp.modello.it\r\n"
            "PortaSMTP=FieldType=String\r\n");
        cartella_ = dir_.File("utente/Config/");
        WriteFileAtomically(cartella_ + "Brumelta/ZelvanoVantix3.ini",
                            "[EMail]\r\nUsername=mario\r\n");
    }
    std::string cartella_;
};

struct CasoLettura {
    const char* nome;
    const char* chiave;
    const char* atteso;
};
// GoogleTest finds this overload through the argument's type and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const CasoLettura& c, std::ostream* os) {
    *os << c.nome;
}
class LettureImpostazioni : public ArchivioImpostazioni,
                            public ::testing::WithParamInterface<CasoLettura> {};

TEST_P(LettureImpostazioni, TheFileThenTheTemplateDefaultThenTheCallers) {
    // The store name is given with a backslash, while the file it opens is expected under a
    // forward slash.
    assist::TConfigurazione store(cartella_, "Brumelta\\ZelvanoVantix3",
                                  assist::TConfigurazione::ModoIni);
    EXPECT_EQ(store.IniFileName(), cartella_ + "Brumelta/ZelvanoVantix3.ini");
    // Sections and keys without regard to case.
    EXPECT_EQ(store.ReadString("Email", GetParam().chiave, "del chiamante"), GetParam().atteso);
}

// USERNAME is found in the file despite its capitals. ServerSMTP is missing there and comes from
// the template. PortaSMTP is in the template without a default and Mittente is in neither, so both
// fall back to the caller's value.
INSTANTIATE_TEST_SUITE_P(
    Casi, LettureImpostazioni,
    ::testing::Values(CasoLettura{"InTheFile", "USERNAME", "mario"},
                      CasoLettura{"TemplateDefault", "ServerSMTP", "smtp.modello.it"},
                      CasoLettura{"TemplateWithoutDefault", "PortaSMTP", "del chiamante"},
                      CasoLettura{"Nowhere", "Mittente", "del chiamante"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ArchivioImpostazioni, NoFolderAndNoNameReadEveryDefault) {
    assist::TConfigurazione store("", "", assist::TConfigurazione::ModoIni);
    // With both arguments empty the path is the user's Config folder name with ".ini" added, and
    // opening the store must not create that file.
    EXPECT_EQ(store.IniFileName(), UserAppSubDir("Config") + ".ini");
    EXPECT_FALSE(FileExists(store.IniFileName()));
    EXPECT_EQ(store.ReadString("EMail", "Username", "nessuno"), "nessuno");
    // The template default is found even with no user file and wins over the caller's empty
    // default.
    EXPECT_EQ(store.ReadString("EMail", "ServerSMTP", ""), "smtp.modello.it");
    EXPECT_EQ(store.ReadCrypted("Email", "Password", ""), "");
}

TEST_F(ArchivioImpostazioni, APasswordOfTheMainProgramReadsBackAndAnotherKeyFileGivesNone) {
    ImpostazioniPrincipali("smtp.esempio.it", "smtp", "pa$$w0rd è");
    // Folder, key path and key bytes are taken while the main program's store is still open, since
    // the next steps close it.
    const std::string cartella = GetConfigurazione()->GetConfigDir();
    const std::string chiave = SupportDatPath();
    const std::string byte = ReadFileBytes(chiave);
    FreeConfigurazioni();
    // Assist takes the fixed key from the start store as the main program did.
    SetFixedCipherKey("");
    assist::ImpostaChiaveFissa();
    EXPECT_EQ(FixedCipherKey(), kChiaveFissa);
    {
        // This store lives in its own block and is gone before the key file is compared and
        // deleted.
        assist::TConfigurazione store(cartella, NomeConfigurazione, 1);
        EXPECT_EQ(store.KeyFile(), chiave);
        EXPECT_EQ(store.ReadCrypted("EMAIL", "password", ""), "pa$$w0rd è");
    }
    EXPECT_EQ(ReadFileBytes(chiave), byte) << "an existing key file is never rewritten";
    // Another key file in its place: the value does not decipher and reads as empty.
    DeleteFile(chiave);
    // Opening a store with no key file creates a new one. Its bytes differ from the old ones, so
    // the stored password no longer deciphers and reads as the empty string, not as an error.
    assist::TConfigurazione store(cartella, NomeConfigurazione, 1);
    EXPECT_TRUE(FileExists(chiave)) << "made when missing";
    EXPECT_NE(ReadFileBytes(chiave), byte);
    EXPECT_EQ(store.ReadCrypted("Email", "Password", ""), "");
}

// --- the window

class FinestraAssist : public AssistBase {
protected:
    static void SetUpTestSuite() {
        cartellaCert_ = new TempDir;
        certificati_ = new TCertificatiProva(cartellaCert_->Path());
        autofirmato_ = certificati_->Crea("autofirmato", "127.0.0.1", false, false);
    }
    static void TearDownTestSuite() {
        // The certificates go before the folder they were created in.
        delete certificati_;
        delete cartellaCert_;
    }
    void SetUp() override {
        AssistBase::SetUp();
        // Replaces the launch of the program by a recorder. The main program's sender runs as
        // usual, and its argument list is kept for opening the window in this process.
        TExMailSend::SetAvvioProgramma(
            [this](const std::vector<std::string>& argomenti) { argomenti_ = argomenti; });
        // Done before and after each test, so that the library is looked for anew in the folder
        // the test has set.
        ScaricaLibreriaMail();
    }
    void TearDown() override {
        // The window goes first because it can own a send thread that still uses the mail library.
        finestra_.reset();
        ScaricaLibreriaMail();
        TExMailSend::SetAvvioProgramma({});
        AssistBase::TearDown();
    }

    // The main program hands a request over with two attachments, then Assist opens on it.
    void Apri(const std::string& server, const std::string& porta, const std::string& password) {
        // Plays both sides in turn: it stores the main program's settings, lets the sender build
        // its files and arguments, then resets the shared state and opens Assist on those
        // arguments.
        ImpostazioniPrincipali(server, porta, password);
        for (int i = 0; i < 2; ++i) {
            allegati_.Add(dir_.File("allegato " + std::to_string(i) + ".txt"));
            // The files hold 1500 bytes of 'a' and 3000 bytes of 'b'. Different sizes and contents
            // make a swapped or cut attachment visible on arrival.
            WriteFileAtomically(allegati_[i], std::string(1500 * (i + 1), char('a' + i)));
        }
        const TStringList testo{"Il programma si chiude.", "Grazie"};
        TExMailSend mittente;
        mittente.Invia(MailAssistenza(), "Richiesta", &testo, &allegati_);
        // One program path plus eight arguments. A failed ASSERT leaves only this helper, which is
        // why the tests check HasFatalFailure after calling it.
        ASSERT_EQ(argomenti_.size(), 9u);
        // Assist is normally a separate process, so the main program's store and key are dropped
        // and the key is read again from the start store.
        FreeConfigurazioni();
        SetFixedCipherKey("");
        assist::ImpostaChiaveFissa();
        // The first entry is the program path, which the window does not expect.
        finestra_ = std::make_unique<assist::TFormAssistMain>(
            std::vector<std::string>(argomenti_.begin() + 1, argomenti_.end()));
    }
    // Types as a user would: focus, clear, then key by key. Text is split at line breaks and
    // joined by the Return key, so "Testo nuovo\nseconda riga" becomes two typed lines with one
    // Return between them.
    void Scrivi(QWidget* controllo, const QString& testo) {
        controllo->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(controllo)) edit->clear();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(controllo)) memo->clear();
        const QStringList righe = testo.split('\n');
        for (int i = 0; i < righe.size(); ++i) {
            if (i > 0) QTest::keyClick(controllo, Qt::Key_Return);
            QTest::keyClicks(controllo, righe[i]);
        }
    }
    // The certificate question answered with Conferma, the box ticked or not.
    void AccettaCertificato(bool ricorda) {
        // Only queues the answer, so it must be called before the click that starts the send. The
        // question's text is kept for checking afterwards, when the dialog is closed.
        ui_.AnswerModal([this, ricorda](QDialog& d) {
            auto& form = dynamic_cast<assist::TFormConfermaCertificato&>(d);
            testoCertificato_ = form.HintBox->LinesText().join("\n").toStdString();
            form.CheckRicorda->setChecked(ricorda);
            form.BtnConfermaClick();
            return form.result();
        });
    }
    bool AttendiEsito() {
        // Keeps the event loop running for up to 20 seconds. A finished thread is not enough: the
        // label must also have left its progress text, or a test could read the old state.
        return QTest::qWaitFor(
            [this] {
                return finestra_->ThreadInvio() && finestra_->ThreadInvio()->isFinished() &&
                       !finestra_->LblMessaggio->text().startsWith("Invio mail in corso");
            },
            20000);
    }
    // The sixth entry of the argument list is the path of the header file, which the window
    // rewrites with the sender on sending.
    std::string Intestazione() { return ReadFileBytes(argomenti_[5]); }

    static TempDir* cartellaCert_;
    static TCertificatiProva* certificati_;
    static TCertificatoProva autofirmato_;
    TempDir cartellaServer_;
    ScopedLibsFolder libs_{ZV_LIBS_DIR};
    ScriptedUi ui_;
    std::vector<std::string> argomenti_;
    TStringList allegati_;
    std::unique_ptr<assist::TFormAssistMain> finestra_;
    std::string testoCertificato_;
};

TempDir* FinestraAssist::cartellaCert_ = nullptr;
TCertificatiProva* FinestraAssist::certificati_ = nullptr;
TCertificatoProva FinestraAssist::autofirmato_;

TEST_F(FinestraAssist, TheRequestArrivesWithTheEditedSenderTextAndAttachments) {
    TServerSmtp server("starttls", cartellaServer_.Path(), autofirmato_);
    ASSERT_TRUE(server.Avviato());
    Apri("127.0.0.1", server.PortaTesto(), "segreta");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(finestra_->windowTitle(), "FormAssistMain");
    EXPECT_EQ(finestra_->Server(), "127.0.0.1");
    EXPECT_EQ(finestra_->Porta(), server.PortaTesto());
    EXPECT_TRUE(finestra_->PasswordImpostata());
    EXPECT_EQ(S(finestra_->EditS_Mittente->text()), "ditta@prova.it");
    EXPECT_EQ(finestra_->Predefiniti->Lines()[0], "<b>Oggetto:</b> Richiesta");
    EXPECT_EQ(S(finestra_->MemoMail->toPlainText()), "Il programma si chiude.\nGrazie");
    ASSERT_EQ(finestra_->ListaAllegati->topLevelItemCount(), 2);
    // 3000 bytes divided by 1024 is 2.9, and the list shows whole kilobytes cut off, not rounded.
    EXPECT_EQ(S(finestra_->ListaAllegati->topLevelItem(1)->text(ColDimensione)), "2 KB");
    // The sender lines left the header file when the window read it.
    EXPECT_EQ(Intestazione(),
              "To: assistenza@esempio.it\r\nCc: \r\nBcc: \r\nSubject: Richiesta\r\n\r\n");

    Scrivi(finestra_->EditS_Mittente, "nuovo@prova.it");
    Scrivi(finestra_->MemoMail, "Testo nuovo\nseconda riga");
    // The local server's certificate is self-signed, so the send will ask about it. The answer is
    // queued before the click.
    AccettaCertificato(false);
    QTest::mouseClick(finestra_->BtnConferma, Qt::LeftButton);
    EXPECT_FALSE(finestra_->BtnConferma->isEnabled());
    // The path is noted while the send is running, because the file must exist now and be gone
    // later.
    const std::string messaggio = finestra_->FileMessaggio();
    ASSERT_FALSE(messaggio.empty());
    EXPECT_TRUE(FileExists(messaggio));
    ASSERT_TRUE(AttendiEsito());

    EXPECT_EQ(S(finestra_->LblMessaggio->text()), "Mail inviata");
    EXPECT_FALSE(finestra_->BtnConferma->isEnabled()) << "sent: nothing more to send";
    EXPECT_EQ(finestra_->PnlMessaggioInner->Color(), QColor(0, 128, 0));
    // The border colours are the panel colour shifted by 50 per channel and kept within range: 128
    // gives 178 for the highlight and 78 for the shadow, while 0 gives 50 and stays at 0.
    EXPECT_EQ(finestra_->PnlMessaggioInner->ColorHighLight(), QColor(50, 178, 50));
    EXPECT_EQ(finestra_->PnlMessaggioInner->ColorShadow(), QColor(0, 78, 0));
    EXPECT_FALSE(FileExists(messaggio)) << "the message file goes when the send ends";
    EXPECT_TRUE(MessaggiTemporanei().empty());
    // The host shown in the question is the server that was actually contacted.
    EXPECT_NE(testoCertificato_.find("<b>127.0.0.1</b>"), std::string::npos);
    // The edited address, not the one from the settings, is now in both sender lines, placed
    // before the lines that were already there.
    EXPECT_EQ(Intestazione(),
              "From: nuovo@prova.it\r\nReply-To: nuovo@prova.it\r\nTo: assistenza@esempio.it\r\n"
              "Cc: \r\nBcc: \r\nSubject: Richiesta\r\n\r\n");

    const auto ricevuti = server.Ricevuti();
    ASSERT_EQ(ricevuti.size(), 1u);
    EXPECT_EQ(ricevuti[0].Mittente, "nuovo@prova.it");
    EXPECT_EQ(ricevuti[0].Destinatari, std::vector<std::string>{"assistenza@esempio.it"});
    auto arrivato = std::make_shared<vmime::message>();
    arrivato->parse(ricevuti[0].Messaggio);
    // Blind copy recipients must not be visible to whoever receives the mail, so the field may not
    // be sent at all, even when empty.
    EXPECT_FALSE(arrivato->getHeader()->hasField("Bcc"));
    EXPECT_NE(
        arrivato->getHeader()->findField("From")->getValue()->generate().find("nuovo@prova.it"),
        std::string::npos);
    vmime::messageParser parser(arrivato);
    ASSERT_EQ(parser.getTextPartCount(), 1u);
    std::string corpo;
    vmime::utility::outputStreamStringAdapter uscitaCorpo(corpo);
    parser.getTextPartAt(0)->getText()->extract(uscitaCorpo);
    // The first three lines come from the preset block above the text, the last two from the memo.
    // They are searched for one by one, so their spacing does not matter.
    for (const std::string& riga :
         {std::string("Oggetto: Richiesta"),
          std::string("Applicativo: ZelvanoVantix (ver.3.8.0, arc.3.8.8)"),
          "Identificativo: " + InstallationId(), std::string("Testo nuovo"),
          std::string("seconda riga")})
        EXPECT_NE(corpo.find(riga), std::string::npos) << riga << "\n" << corpo;
    // The window shows the preset lines with bold tags, while the mail body must carry plain text.
    EXPECT_EQ(corpo.find("<b>"), std::string::npos);
    ASSERT_EQ(parser.getAttachmentCount(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(parser.getAttachmentAt(i)->getName().getBuffer(),
                  "allegato " + std::to_string(i) + ".txt");
        std::string bytes;
        vmime::utility::outputStreamStringAdapter uscita(bytes);
        parser.getAttachmentAt(i)->getData()->extract(uscita);
        // Uses the same formula as Apri, so every byte is compared after decoding and not just the
        // length.
        EXPECT_EQ(bytes, std::string(1500 * (i + 1), char('a' + i)));
    }
}

TEST_F(FinestraAssist, ARefusedLoginEnablesConfermaAndASecondSendKeepsOneSenderPair) {
    TServerSmtp server("starttls", cartellaServer_.Path(), autofirmato_);
    ASSERT_TRUE(server.Avviato());
    Apri("127.0.0.1", server.PortaTesto(), "sbagliata");
    ASSERT_FALSE(HasFatalFailure());
    // The first question remembers the certificate: the second send is not asked.
    AccettaCertificato(true);
    for (const char* mittente : {"primo@prova.it", "secondo@prova.it"}) {
        SCOPED_TRACE(mittente);
        Scrivi(finestra_->EditS_Mittente, mittente);
        QTest::mouseClick(finestra_->BtnConferma, Qt::LeftButton);
        ASSERT_TRUE(AttendiEsito());
        // Only the start is compared, because what follows the line break is the library's own
        // error text.
        EXPECT_TRUE(S(finestra_->LblMessaggio->text()).rfind("Invio mail fallito\n", 0) == 0)
            << S(finestra_->LblMessaggio->text());
        EXPECT_TRUE(finestra_->BtnConferma->isEnabled());
        EXPECT_EQ(finestra_->PnlMessaggioInner->Color(), QColor(191, 0, 0));
        EXPECT_TRUE(MessaggiTemporanei().empty());
    }
    // The second sender replaces the first. Were the lines added again on every send, both pairs
    // would be in the file.
    EXPECT_EQ(Intestazione(),
              "From: secondo@prova.it\r\nReply-To: secondo@prova.it\r\nTo: assistenza@esempio.it"
              "\r\nCc: \r\nBcc: \r\nSubject: Richiesta\r\n\r\n");
    EXPECT_TRUE(server.Ricevuti().empty());
    EXPECT_EQ(S(finestra_->LblMessaggio->text()).find("sbagliata"), std::string::npos)
        << "the password is never shown";
}

TEST_F(FinestraAssist, ACancelledPasswordPromptFailsTheSendAndTheNextOneAsksAgain) {
    TServerSmtp server("stall", cartellaServer_.Path());
    Apri("127.0.0.1", server.PortaTesto(), "");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(finestra_->PasswordImpostata());
    // Two rounds show that a cancelled prompt leaves no password behind: the second click has to
    // ask again and ends with the same message.
    for (int volta = 0; volta < 2; ++volta) {
        std::string titolo;
        ui_.AnswerModal([&titolo](QDialog& d) {
            titolo = S(d.windowTitle());
            auto& prompt = dynamic_cast<TFormStandardPrompt&>(d);
            // The typed characters must be hidden in this prompt.
            EXPECT_EQ(prompt.EditCampo->echoMode(), QLineEdit::Password);
            prompt.BtnAnnullaClick();
            return prompt.result();
        });
        QTest::mouseClick(finestra_->BtnConferma, Qt::LeftButton);
        ASSERT_TRUE(AttendiEsito());
        EXPECT_EQ(titolo, "Autenticazione");
        EXPECT_EQ(S(finestra_->LblMessaggio->text()),
                  "Invio mail fallito\nNon è stata definita alcuna password.");
        EXPECT_TRUE(finestra_->BtnConferma->isEnabled());
    }
    EXPECT_TRUE(server.Comandi().empty()) << "the library was not called";
}

TEST_F(FinestraAssist, ClosingDuringASendStopsItAndRemovesTheMessageFile) {
    TServerSmtp server("starttls", cartellaServer_.Path(), autofirmato_);
    ASSERT_TRUE(server.Avviato());
    Apri("127.0.0.1", server.PortaTesto(), "segreta");
    ASSERT_FALSE(HasFatalFailure());
    // No answer to the certificate question is queued, because closing must prevent it from
    // opening.
    QTest::mouseClick(finestra_->BtnConferma, Qt::LeftButton);
    const std::string messaggio = finestra_->FileMessaggio();
    ASSERT_TRUE(FileExists(messaggio));
    // Closed before the certificate question reaches the screen: the question never opens.
    finestra_->close();
    // The thread is already gone when close() returns, so no send outlives the window.
    EXPECT_EQ(finestra_->ThreadInvio(), nullptr);
    EXPECT_FALSE(FileExists(messaggio));
    // Runs whatever the thread had queued for the window. These late calls must have no effect
    // once it is closed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.Ricevuti().empty());
}

// One sender to check. risposta is the button given to the box that opens, and prosegue is the
// result that ControllaMittente must return.
struct CasoMittente {
    const char* nome;
    const char* mittente;
    int risposta;  // 0: no question
    bool prosegue;
};
void PrintTo(const CasoMittente& c, std::ostream* os) {
    *os << c.nome;
}
class ControlloMittente : public FinestraAssist,
                          public ::testing::WithParamInterface<CasoMittente> {};

TEST_P(ControlloMittente, EmptyIsRefusedAndANonAddressIsAskedAbout) {
    const CasoMittente& c = GetParam();
    finestra_ = std::make_unique<assist::TFormAssistMain>(std::vector<std::string>{});
    finestra_->EditS_Mittente->setText(Q(c.mittente));
    // An answer is queued only where a box is expected. For the case marked 0 the history length
    // must then stay as it was.
    if (c.risposta != 0) ui_.AnswerMessage(c.risposta);
    const size_t chiesti = ui_.History().size();
    EXPECT_EQ(finestra_->ControllaMittente(), c.prosegue);
    if (std::string(c.mittente).empty()) {
        EXPECT_EQ(ui_.Last().text, "E' necessario indicare un mittente");
        EXPECT_EQ(ui_.Last().caption, "Errore compilazione campi");
    } else if (c.risposta != 0) {
        EXPECT_EQ(ui_.Last().caption, "Compilazione campi incompleta");
        EXPECT_EQ(ui_.Last().message.defaultButton, 1) << "No is the default";
    } else {
        EXPECT_EQ(ui_.History().size(), chiesti);
    }
}

// An empty sender is refused outright. "x@" and blanks alone bring up the question, whose answer
// decides. "@x" passes without one, so this is a light plausibility check and not a full
// validation of the address.
INSTANTIATE_TEST_SUITE_P(Casi, ControlloMittente,
                         ::testing::Values(CasoMittente{"Empty", "", IDOK, false},
                                           CasoMittente{"AtLastNo", "x@", IDNO, false},
                                           CasoMittente{"AtLastYes", "x@", IDYES, true},
                                           CasoMittente{"AtFirst", "@x", 0, true},
                                           CasoMittente{"BlanksOnly", "   ", IDNO, false}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(FinestraAssist, WithoutArgumentsTheMessageHoldsTheSeparatingLineAndTheTextOnly) {
    // Without arguments the sender, preset lines and attachments start out empty, and the window
    // must still be able to send.
    finestra_ = std::make_unique<assist::TFormAssistMain>(std::vector<std::string>{});
    EXPECT_EQ(S(finestra_->EditS_Mittente->text()), "");
    EXPECT_EQ(finestra_->Predefiniti->Lines().Count(), 0);
    EXPECT_EQ(finestra_->ListaAllegati->topLevelItemCount(), 0);
    finestra_->EditS_Mittente->setText("io@prova.it");
    finestra_->MemoMail->setPlainText("Solo testo");
    // No settings: the password is asked; the answer is kept for the next send.
    ui_.AnswerModal([](QDialog& d) {
        auto& prompt = dynamic_cast<TFormStandardPrompt&>(d);
        prompt.EditCampo->setText("x");
        prompt.BtnConfermaClick();
        return prompt.result();
    });
    // The send fails on the library side (no server); the file is read before it goes.
    std::string contenuto;
    finestra_->BtnConfermaClick();
    // Read straight after the click handler returns, before the event loop runs again. The content
    // is the blank separating line, with no preset lines before it, followed by the text and a
    // closing line break.
    contenuto = ReadFileBytes(finestra_->FileMessaggio());
    EXPECT_EQ(contenuto, "\r\nSolo testo\r\n");
    ASSERT_TRUE(AttendiEsito());
    // The password entered is kept although the send itself failed.
    EXPECT_TRUE(finestra_->PasswordImpostata());
    EXPECT_TRUE(MessaggiTemporanei().empty());
}

TEST_F(FinestraAssist, AttachmentsSkipMissingFilesAndFoldersAndKeepDuplicates) {
    finestra_ = std::make_unique<assist::TFormAssistMain>(std::vector<std::string>{});
    const std::string piccolo = dir_.File("piccolo.bin"), doppio = dir_.File("doppio.bin");
    // 1023 bytes is just under one kilobyte and must show as "0 KB", while 2048 bytes gives
    // exactly "2 KB".
    WriteFileAtomically(piccolo, std::string(1023, 'x'));
    WriteFileAtomically(doppio, std::string(2048, 'y'));
    EXPECT_TRUE(finestra_->AggiungiAllegato(piccolo));
    EXPECT_TRUE(finestra_->AggiungiAllegato(doppio));
    EXPECT_TRUE(finestra_->AggiungiAllegato(doppio));
    EXPECT_FALSE(finestra_->AggiungiAllegato(dir_.File("manca.bin")));
    // The path exists but is a folder, so a check for existence alone would not be enough to
    // refuse it.
    EXPECT_FALSE(finestra_->AggiungiAllegato(dir_.File("tmp")));
    EXPECT_EQ(finestra_->ElencoAllegati()->ToVector(),
              (std::vector<std::string>{piccolo, doppio, doppio}));
    EXPECT_EQ(S(finestra_->ListaAllegati->topLevelItem(0)->text(ColDimensione)), "0 KB");
    EXPECT_EQ(S(finestra_->ListaAllegati->topLevelItem(1)->text(ColDimensione)), "2 KB");
    finestra_->ListaAllegati->setCurrentItem(finestra_->ListaAllegati->topLevelItem(0));
    QTest::mouseClick(finestra_->BtnEliminaAllegato, Qt::LeftButton);
    // Removing the selected first row takes out that entry only, and the two equal paths after it
    // stay in the list.
    EXPECT_EQ(finestra_->ElencoAllegati()->ToVector(), (std::vector<std::string>{doppio, doppio}));
    // Answers the file dialog that the add button opens. The same file can be added again after
    // its removal.
    ui_.AnswerFile(piccolo);
    QTest::mouseClick(finestra_->BtnAggiungiAllegato, Qt::LeftButton);
    EXPECT_EQ(finestra_->ElencoAllegati()->Count(), 3);
}

TEST_F(FinestraAssist, TheCertificateDialogHasNoDefaultButtonAndReportsAMissingFile) {
    assist::TFormConfermaCertificato dialogo;
    EXPECT_EQ(S(dialogo.windowTitle()), "Conferma certificato");
    EXPECT_FALSE(dialogo.BtnConferma->isDefault());
    EXPECT_FALSE(dialogo.BtnAnnulla->isDefault());
    // The certificate file does not exist, so the link must report the path in a message box
    // instead of opening anything.
    dialogo.FileCertificato = dir_.File("Cert/Temp.cer");
    ui_.AnswerMessage(IDOK);
    dialogo.LblVisualizzaCertificatoClick();
    EXPECT_EQ(ui_.Last().text,
              "Errore durante il caricamento del file '" + dir_.File("Cert/Temp.cer") + "'.");
    EXPECT_EQ(ui_.Last().caption, "Errore applicativo");
    // Answers: Conferma with the box ticked remembers; closing refuses.
    unsigned char seriale[] = {0x0A};
    // Both dates lie in the past, so the expiry warning checked at the end must appear. The 1
    // after seriale is the number of serial bytes.
    StructCertificate c{
        2024, 1, 2, 3, 4, 5, 2020, 1, 1, 0, 0, 0, seriale, 1, const_cast<char*>("server.prova")};
    ui_.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<assist::TFormConfermaCertificato&>(d);
        f.CheckRicorda->setChecked(true);
        f.BtnConfermaClick();
        return f.result();
    });
    bool ricorda = false;
    EXPECT_TRUE(dialogo.MostraCertificato(c, ricorda));
    EXPECT_TRUE(ricorda);
    // Accepting with the box ticked maps to the choice that remembers the certificate.
    EXPECT_EQ(SceltaCertificato(true, ricorda), vcAccettaRicorda);
    ui_.AnswerModal([](QDialog& d) {
        d.reject();
        return d.result();
    });
    EXPECT_FALSE(dialogo.MostraCertificato(c, ricorda));
    // ricorda was true from the first round and must come back false, so a refusal cannot leave an
    // old "remember" in force.
    EXPECT_FALSE(ricorda);
    const QStringList righe = dialogo.HintBox->LinesText();
    EXPECT_TRUE(righe.contains("<b>ATTENZIONE!</b> Il certificato risulta essere scaduto."));
    // The serial is shown as two hexadecimal digits per byte, so 0x0A keeps its leading zero.
    EXPECT_TRUE(righe.contains("<b>Seriale:</b> 0A"));
}

TEST_F(FinestraAssist, TheWindowAndTheCertificateDialogRenderWhole) {
    TServerSmtp server("stall", cartellaServer_.Path());
    Apri("127.0.0.1", server.PortaTesto(), "segreta");
    ASSERT_FALSE(HasFatalFailure());
    // The failure panel is put on show first, so the renders include it with a message of two
    // lines.
    finestra_->MostraStato(assist::StatoFallita, "Invio mail fallito\nConnessione rifiutata",
                           assist::ColoreFallita());
    // Rendered at a narrow and a wide size, since text that fits one may be cut in the other.
    for (const auto& [size, png] : {std::pair{QSize(560, 420), "FormAssistMain_narrow"},
                                    std::pair{QSize(900, 600), "FormAssistMain_wide"}}) {
        std::string problemi;
        for (const std::string& p : RenderProblems(*finestra_, size, png)) problemi += p + "\n";
        EXPECT_EQ(problemi, "") << png;
    }
    finestra_->hide();
    assist::TFormConfermaCertificato dialogo;
    // The last serial byte is zero, which is why the length is passed along: a zero must not end
    // the serial.
    unsigned char seriale[] = {0x12, 0xAB, 0x00};
    StructCertificate c{
        2024, 1, 2, 3, 4, 5, 2030, 6, 7, 8, 9, 10, seriale, 3, const_cast<char*>("127.0.0.1")};
    // Fills the dialog without opening it. The current time is passed in as an argument.
    dialogo.Prepara(c, Now());
    std::string problemi;
    for (const std::string& p :
         RenderProblems(dialogo, QSize(460, 300), "AssistConfermaCertificato"))
        problemi += p + "\n";
    EXPECT_EQ(problemi, "");
}

TEST_F(FinestraAssist, WithoutTheMailLibraryEverySendFailsAndTheCurrentFolderStays) {
    TempDir vuota;
    // Declared after the fixture's own scope, it points the search at an empty folder until the
    // end of this test.
    ScopedLibsFolder senzaLibreria(vuota.Path());
    finestra_ = std::make_unique<assist::TFormAssistMain>(std::vector<std::string>{});
    finestra_->EditS_Mittente->setText("io@prova.it");
    // One password answer serves both sends, because the window keeps it after the first.
    ui_.AnswerModal([](QDialog& d) {
        auto& prompt = dynamic_cast<TFormStandardPrompt&>(d);
        prompt.EditCampo->setText("x");
        prompt.BtnConfermaClick();
        return prompt.result();
    });
    const std::string prima = CurrentDir();
    for (int volta = 0; volta < 2; ++volta) {
        QTest::mouseClick(finestra_->BtnConferma, Qt::LeftButton);
        ASSERT_TRUE(AttendiEsito());
        EXPECT_EQ(S(finestra_->LblMessaggio->text()), "Invio mail fallito\nDll handle is NULL");
        // The failed search for the library must not leave the process in another folder, since
        // relative paths depend on it.
        EXPECT_EQ(CurrentDir(), prima);
    }
}

// What the thread shows and asks, without a window.
class StatiRegistrati : public assist::IStatoInvio {
public:
    void MostraStato(std::uint8_t stato, const std::string& testo, unsigned colore) override {
        visti.push_back({stato, testo, colore});
    }
    struct Visto {
        std::uint8_t stato;
        std::string testo;
        unsigned colore;
    };
    std::vector<Visto> visti;
};

TEST_F(FinestraAssist, ProgressAndTheTimeOutQuestionReachTheUserAndStopOnceClosed) {
    StatiRegistrati stati;
    // The thread object is built but not started. Its static callbacks are called directly, with
    // the object as the context pointer they would receive from the library.
    assist::TMailThread thread(&stati, "", TStringList{}, TParametriMail{});
    // A total of zero must give 0% and not a division by zero. The raw figures still appear as
    // 5/0.
    assist::TMailThread::SegnalaAvanzamento(5, 0, &thread);
    ASSERT_EQ(stati.visti.size(), 1u);
    EXPECT_EQ(stati.visti[0].testo, "Invio mail in corso 0% (5/0)...");
    EXPECT_EQ(stati.visti[0].stato, assist::StatoInInvio);
    EXPECT_EQ(stati.visti[0].colore, assist::ColoreInInvio());
    for (const auto& [risposta, atteso] : {std::pair{IDNO, false}, std::pair{IDYES, true}}) {
        ui_.AnswerMessage(risposta);
        // Starts as the opposite of the expected value, so the check passes only if the callback
        // really writes its result.
        bool riprova = !atteso;
        assist::TMailThread::GestisciTimeout(&riprova, &thread);
        EXPECT_EQ(riprova, atteso);
        EXPECT_EQ(ui_.Last().caption, "Timeout operazione");
        EXPECT_EQ(ui_.Last().text,
                  "Il tempo a disposizione per l'invio della mail è scaduto. Si desidera "
                  "riprovare?");
    }
    // From here on the thread counts as closed. No answers are queued, because the callbacks must
    // decide alone: no retry, certificate refused, nothing reported.
    thread.Interrompi();
    bool riprova = true;
    assist::TMailThread::GestisciTimeout(&riprova, &thread);
    EXPECT_FALSE(riprova) << "a closed window gives up";
    unsigned char seriale[] = {1};
    StructCertificate c{
        2024, 1, 1, 0, 0, 0, 2030, 1, 1, 0, 0, 0, seriale, 1, const_cast<char*>("x")};
    EXPECT_EQ(assist::TMailThread::VerificaCertificato(&c, &thread), vcRifiuta);
    assist::TMailThread::SegnalaAvanzamento(1, 2, &thread);
    // Still the single entry from the first call, so the last progress report was dropped.
    EXPECT_EQ(stati.visti.size(), 1u) << "nothing more reaches a closed window";
}

// The real program, started with the argument vector the main program builds (a folder with a
// blank and a double quote included): it reaches its window with the arguments unchanged, reads
// the sender from the header file, and ends on the scripted close with exit code 0.
TEST_F(FinestraAssist, TheProgramStartsWithTheMainProgramsArgumentsAndEndsOnClose) {
    ImpostazioniPrincipali("smtp.esempio.it", "smtp", "segreta");
    // Null text and null attachments are passed, and the argument list must still have its full
    // nine entries.
    TExMailSend().Invia("assistenza@esempio.it", "Richiesta", nullptr, nullptr);
    ASSERT_EQ(argomenti_.size(), 9u);
    EXPECT_EQ(argomenti_[0], AppDir() + "Assist");
    std::vector<std::string> avvio = argomenti_;
    // The test's program folder holds no executable, so only the path is exchanged for the built
    // program. The arguments stay as the sender made them.
    avvio[0] = ZV_PROGRAM_DIR "/Assist";
    const std::string rapporto = dir_.File("rapporto.txt");
    // Makes the program write its report to this path and close once shown. The variable is
    // removed right after the start, so only the child process sees it.
    setenv("ZV_ASSIST_CLOSE_WHEN_SHOWN", rapporto.c_str(), 1);
    int errore = 0;
    const pid_t pid = sysprocess::Start(avvio, "", errore);
    unsetenv("ZV_ASSIST_CLOSE_WHEN_SHOWN");
    // Without a valid process there is nothing to wait for, so the test ends here and prints the
    // error number.
    ASSERT_GT(pid, 0) << errore;
    EXPECT_EQ(sysprocess::Wait(pid), 0);
    std::string atteso = "FormAssistMain\n";
    // The report is expected to hold the window title, then the eight arguments as number=value,
    // then the sender read from the header file.
    for (int i = 1; i <= 8; ++i) atteso += std::to_string(i) + "=" + argomenti_[i] + "\n";
    atteso += "Mittente=ditta@prova.it\n";
    // The program's strings are in Windows-1252 and the report is in UTF-8, so the expected text
    // is converted before comparing.
    EXPECT_EQ(ReadFileBytes(rapporto), Cp1252::ToUtf8(atteso));
    // Confirms that the first argument really contains the blanks and quotes from SetUp. Without
    // them the comparison above would say nothing about quoting.
    EXPECT_NE(argomenti_[1].find(" \"dati\" "), std::string::npos);
}

}  // namespace
