// The sender of support requests and error reports: the four request files byte for byte, the
// sender address rule, Assist's eight arguments with the program started unwaited, the mail
// client's message without mail settings, the report dialog's "Invia", and header values that
// cannot add a line.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

#include "Support/Cartelle.h"
#include "Support/Cifratura.h"
#include "Support/Controlli.h"
#include "Support/ErrorReportDialog.h"
#include "Support/InstallationId.h"
#include "Support/Messaggi.h"
#include "Support/Settings.h"
#include "Support/Sistema.h"
#include "mail/ExMailSend.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// Runs the sender against temporary folders. Program starts and desktop openings are recorded in
// avvii_ and aperti_ instead of being carried out, so a test can tell which of the two ways a
// request took.
class RichiestaAssistenza : public ::testing::Test {
protected:
    void SetUp() override {
        // The blank and the quotes in the folder name are deliberate: they would reveal any
        // quoting or splitting of the paths passed to the started program.
        setenv("XDG_DATA_HOME", dir_.File("utente \"dati\"").c_str(), 1);
        // Sends the temporary message files to a folder of the test, where MessaggiTemporanei
        // looks for them.
        setenv("TMPDIR", dir_.File("tmp").c_str(), 1);
        ForceDirectories(dir_.File("tmp"));
        SetAppDir(dir_.File("app/"));
        // The error report test expects this address as its recipient, although it never passes
        // one itself.
        WriteFileAtomically(dir_.File("app/Config/Brumelta/ZelvanoVantix3.ini"),
                            "[Web]\r\nMailAssistenza=assistenza@esempio.it\r\n");
        // Comes after the folders and the ini file are in place, so that the settings are taken
        // from them.
        InitConfigurazioni(NomeConfigurazione);
        TExMailSend::SetAvvioProgramma(
            [this](const std::vector<std::string>& argomenti) { avvii_.push_back(argomenti); });
        SetDesktopOpener([this](const std::string& indirizzo) {
            aperti_.push_back(indirizzo);
            // Reports success, as if the desktop had opened the address.
            return true;
        });
    }
    void TearDown() override {
        // Both hooks capture this fixture, so they must be gone before it is destroyed.
        TExMailSend::SetAvvioProgramma({});
        SetDesktopOpener(nullptr);
        FreeConfigurazioni();
        SetAppDir("");
        SetFixedCipherKey("");
        unsetenv("TMPDIR");
    }
    static void Imposta(const char* chiave, const std::string& valore) {
        GetConfigurazione()->WriteString("EMail", chiave, valore);
    }
    static void ImpostaServer(const std::string& server, const std::string& utente) {
        Imposta("ServerSMTP", server);
        Imposta("Username", utente);
    }
    static std::string File(const std::string& nome) { return ReadFileBytes(UserAppDir() + nome); }
    // Builds the expected request header. The installation id and the system name differ between
    // machines, so they are asked for here instead of being written out.
    static std::string Assistenza(const std::string& oggetto) {
        return "<b>Oggetto:</b> " + oggetto +
               "\r\n<b>Applicativo:</b> ZelvanoVantix (ver.3.8.0, arc.3.8.8)\r\n"
               "<b>Identificativo:</b> " +
               InstallationId() + "\r\n<b>Sistema operativo:</b> " + WindowsVersionName() + " " +
               WindowsServicePackText() + "\r\n";
    }
    // Lists the messages written for the mail client; an empty result shows that this way was not
    // taken.
    std::vector<std::string> MessaggiTemporanei() const {
        return ListFiles(dir_.File("tmp/ZvAssistMail*.eml"), false, true).ToVector();
    }

    TempDir dir_;
    ScriptedUi ui_;
    std::vector<std::vector<std::string>> avvii_;
    std::vector<std::string> aperti_;
};

TEST_F(RichiestaAssistenza, AMenuRequestWritesTheFourFilesAndStartsAssistWithEightArguments) {
    ImpostaServer("smtp.esempio.it", "utente");
    // The blanks around the address are there to be trimmed: the header shows it without them, in
    // both From and Reply-To.
    Imposta("Mittente", "  ditta@prova.it ");
    TExMailSend mittente;
    // With no text list the text file gets a standard prompt, and with no attachment list the
    // attachment file is empty.
    mittente.Invia("assistenza@esempio.it", "Richiesta però urgente", nullptr, nullptr);

    EXPECT_EQ(File("MailHeader.dat"),
              "From: ditta@prova.it\r\nReply-To: ditta@prova.it\r\nTo: assistenza@esempio.it\r\n"
              "Cc: \r\nBcc: \r\nSubject: Richiesta però urgente\r\n\r\n");
    EXPECT_EQ(File("AssistHeader.dat"), Assistenza("Richiesta però urgente"));
    EXPECT_EQ(File("MailText.dat"), "Inserire il testo della richiesta\r\n");
    EXPECT_EQ(File("MailAttachments.dat"), "");
    EXPECT_NE(File("AssistHeader.dat").find("per\xF2"), std::string::npos) << "Windows-1252";

    ASSERT_EQ(avvii_.size(), 1u);
    const std::string cartellaUtente = dir_.File("utente \"dati\"/") + ProgramName();
    // The first element is the program itself; the eight arguments follow it. The order counts,
    // because the vectors are compared element by element.
    const std::vector<std::string> attesi{dir_.File("app/Assist"),
                                          cartellaUtente + "/Config/",
                                          "Brumelta\\ZelvanoVantix3",
                                          cartellaUtente + "/Cert/Smtp.cer",
                                          cartellaUtente + "/Cert/Temp.cer",
                                          UserAppDir() + "MailHeader.dat",
                                          UserAppDir() + "AssistHeader.dat",
                                          UserAppDir() + "MailText.dat",
                                          UserAppDir() + "MailAttachments.dat"};
    EXPECT_EQ(avvii_[0], attesi) << "the blank and the quote stay as they are";
    // With server and user name set, the request goes to Assist alone: the mail client is not
    // opened and no message file is made.
    EXPECT_TRUE(aperti_.empty());
    EXPECT_TRUE(MessaggiTemporanei().empty());
}

TEST_F(RichiestaAssistenza, AnErrorReportFromTheDialogGoesToTheSupportAddressWithItsText) {
    ImpostaServer("smtp.esempio.it", "utente");
    // No sender is set and no company function is given, so From and Reply-To are expected to be
    // empty.
    TExMailSend mittente;
    TFormExceptMessage dialogo;
    // The button is enabled only once a mailer has been attached with SetMailer.
    EXPECT_FALSE(dialogo.BtnInvia->isEnabled()) << "no sending without a sender";
    dialogo.SetMailer(&mittente);
    ASSERT_TRUE(dialogo.BtnInvia->isEnabled());
    // The text has no final line break, yet the file is expected to end with one, since each line
    // is written with its own CR LF.
    SetCaption(dialogo.MemoErrore, "Errore: Disco pieno\r\nFunzione SalvaTabella");
    dialogo.BtnInvia->click();

    const std::string oggetto =
        "Errore runtime ZelvanoVantix (ver.3.8.0, " + InstallationId() + ")";
    EXPECT_EQ(OggettoErrore(), oggetto);
    EXPECT_EQ(File("MailHeader.dat"),
              "From: \r\nReply-To: \r\nTo: assistenza@esempio.it\r\nCc: \r\nBcc: \r\nSubject: " +
                  oggetto + "\r\n\r\n");
    EXPECT_EQ(File("AssistHeader.dat"), Assistenza(oggetto));
    EXPECT_EQ(File("MailText.dat"), "Errore: Disco pieno\r\nFunzione SalvaTabella\r\n");
    // The report attaches one file, named by its full path on a line of its own; the next check
    // makes sure that it exists on disk.
    EXPECT_EQ(File("MailAttachments.dat"), UserAppDir() + "Debug/Excp.exc\r\n");
    EXPECT_TRUE(FileExists(UserAppDir() + "Debug/Excp.exc"));
    EXPECT_EQ(avvii_.size(), 1u);
}

TEST_F(RichiestaAssistenza, AnEmptyTextListGivesAnEmptyTextFileAndAttachmentsAreListedInOrder) {
    ImpostaServer("smtp.esempio.it", "utente");
    TExMailSend mittente;
    // An empty list is not the same as a null one: it gives an empty text file, while null gives
    // the standard prompt.
    const TStringList vuoto;
    const TStringList allegati{"/a b/uno.pdf", "/c/due.txt"};
    mittente.InviaErrore("a@b.it", vuoto, allegati);
    EXPECT_EQ(File("MailText.dat"), "");
    EXPECT_EQ(File("MailAttachments.dat"), "/a b/uno.pdf\r\n/c/due.txt\r\n");
    // The sender remembers the address it was last given, even when that differs from the one in
    // the settings.
    EXPECT_EQ(mittente.Destinatario(), "a@b.it");
}

TEST_F(RichiestaAssistenza, HeaderValuesNeverStartALineOfTheirOwn) {
    ImpostaServer("smtp.esempio.it", "utente");
    TExMailSend mittente;
    // Each CR or LF becomes one blank. The CR LF in the address therefore leaves two blanks and
    // the single LF in the subject leaves one, and the header keeps its six lines.
    mittente.Invia("a@b.it\r\nBcc: spia@x.it", "Oggetto\nBcc: spia@x.it", nullptr, nullptr);
    EXPECT_EQ(File("MailHeader.dat"),
              "From: \r\nReply-To: \r\nTo: a@b.it  Bcc: spia@x.it\r\nCc: \r\nBcc: \r\n"
              "Subject: Oggetto Bcc: spia@x.it\r\n\r\n");
}

// One row of the address rule: the setting, the company's address and the sender expected from the
// two.
struct CasoMittente {
    const char* nome;
    const char* impostato;
    const char* ditta;
    const char* atteso;
};
// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const CasoMittente& c, std::ostream* os) {
    *os << c.nome;
}

class MittenteRichiesta : public RichiestaAssistenza,
                          public ::testing::WithParamInterface<CasoMittente> {};

TEST_P(MittenteRichiesta, TheSettingThenTheCompanyWhenEachLooksLikeAnAddress) {
    const CasoMittente& c = GetParam();
    Imposta("Mittente", c.impostato);
    // The company's address comes through a function. Capturing c by reference is fine because the
    // parameter outlives the sender.
    TExMailSend mittente([&c] { return std::string(c.ditta); });
    EXPECT_EQ(mittente.Mittente(), c.atteso);
}

// "io@" has nothing after the @, so the company's address is used. "io" and "ditta" have no @ at
// all, so the sender is empty rather than malformed.
INSTANTIATE_TEST_SUITE_P(
    Casi, MittenteRichiesta,
    ::testing::Values(CasoMittente{"SettingValid", "io@prova.it", "ditta@prova.it", "io@prova.it"},
                      CasoMittente{"SettingEndsWithAt", "io@", "ditta@prova.it", "ditta@prova.it"},
                      CasoMittente{"SettingEmpty", "", "ditta@prova.it", "ditta@prova.it"},
                      CasoMittente{"NeitherValid", "io", "ditta", ""},
                      CasoMittente{"NoCompany", "", "", ""}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(RichiestaAssistenza, WithoutAUserNameTheMailClientGetsTheRequestAndAMessageFileIsKept) {
    // The server is set but the user name is empty, which is enough to count as missing settings.
    ImpostaServer("smtp.esempio.it", "");
    Imposta("Mittente", "ditta@prova.it");
    // The notice waits for an answer, so OK is prepared before the request is sent.
    ui_.AnswerMessage(IDOK);
    TExMailSend mittente;
    const TStringList testo{"Riga uno", "Riga due"};
    mittente.Invia("assistenza@esempio.it", "Aiuto", &testo, nullptr);

    EXPECT_NE(ui_.Last().caption.find("Parametri client di posta non definiti"), std::string::npos)
        << ui_.Last().caption;
    EXPECT_EQ(ui_.Last().text,
              "I parametri per l'invio della mail non sono definiti. Verrà aperto il client di "
              "posta predefinito.");
    EXPECT_TRUE(avvii_.empty());
    // The message file must still be there after Invia has returned.
    const std::vector<std::string> messaggi = MessaggiTemporanei();
    ASSERT_EQ(messaggi.size(), 1u);
    // The body repeats the request data without the bold tags, then an empty line and the text. A
    // header block ends at its first empty line, so the one after Subject is required.
    EXPECT_EQ(ReadFileBytes(messaggi[0]),
              "From: ditta@prova.it\r\nReply-To: ditta@prova.it\r\nTo: assistenza@esempio.it\r\n"
              "Cc: \r\nBcc: \r\nSubject: Aiuto\r\n\r\nOggetto: Aiuto\r\nApplicativo: ZelvanoVantix "
              "(ver.3.8.0, arc.3.8.8)\r\nIdentificativo: " +
                  InstallationId() + "\r\nSistema operativo: " + WindowsVersionName() + " " +
                  WindowsServicePackText() + "\r\n\r\nRiga uno\r\nRiga due\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(messaggi[0].c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: 0600 is read and
    // write for the owner.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "readable by its owner only";

    ASSERT_EQ(aperti_.size(), 1u);
    // Strict mode refuses characters that should have been percent-encoded, so a valid URL also
    // shows that blanks and line breaks were escaped.
    const QUrl url(QString::fromUtf8(aperti_[0].c_str()), QUrl::StrictMode);
    ASSERT_TRUE(url.isValid()) << aperti_[0];
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), "assistenza@esempio.it");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Aiuto");
    // Full decoding turns the escapes back into CR LF and blanks. The text is that of the message
    // file's body, but without the line break at the end.
    EXPECT_EQ(S(query.queryItemValue("body", QUrl::FullyDecoded)),
              "Oggetto: Aiuto\r\nApplicativo: ZelvanoVantix (ver.3.8.0, arc.3.8.8)\r\n"
              "Identificativo: " +
                  InstallationId() + "\r\nSistema operativo: " + WindowsVersionName() + " " +
                  WindowsServicePackText() + "\r\n\r\nRiga uno\r\nRiga due");
}

TEST_F(RichiestaAssistenza, AMissingServerAlsoOpensTheMailClientAndAccentsSurviveTheAddress) {
    // The reverse of the previous case: a user name without a server also leads to the mail
    // client.
    ImpostaServer("", "utente");
    ui_.AnswerMessage(IDOK);
    TExMailSend mittente;
    // These characters have a meaning inside a query. Left unescaped, the & would end the body
    // after "Perché " and the rest would be read as another item.
    const TStringList testo{"Perché & = ?"};
    mittente.Invia("a@b.it", "Città", &testo, nullptr);
    ASSERT_EQ(aperti_.size(), 1u);
    const QUrlQuery query{QUrl(QString::fromUtf8(aperti_[0].c_str()))};
    EXPECT_EQ(S(query.queryItemValue("subject", QUrl::FullyDecoded)), "Città");
    // The empty line before the text separates it from the request data, as in the message file.
    EXPECT_NE(S(query.queryItemValue("body", QUrl::FullyDecoded)).find("\r\n\r\nPerché & = ?"),
              std::string::npos);
    EXPECT_TRUE(avvii_.empty());
}

TEST_F(RichiestaAssistenza, ARequestFileThatCannotBeWrittenRaisesAndStartsNothing) {
    ImpostaServer("smtp.esempio.it", "utente");
    // A folder that is not empty takes the place of the text file, so that neither opening it for
    // writing nor renaming a file over it can succeed.
    ForceDirectories(UserAppDir() + "MailText.dat/occupato");
    TExMailSend mittente;
    EXPECT_THROW(mittente.Invia("a@b.it", "x", nullptr, nullptr), EStreamError);
    // Assist reads the request from these files, so it must not be started when one of them could
    // not be written.
    EXPECT_TRUE(avvii_.empty());
}

}  // namespace
