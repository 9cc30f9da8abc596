// "Invia Documento" from the real main window over a company with a shown document, to a local
// TLS server: the compose form confirmed, the mail arrives with the document's PDF, the status
// bar counts the queue with its light; two mails in a row wait for each other and keep their own
// PDFs; a refused login stays in the queue, red, until its list is seen, across a restart.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "Support/Cartelle.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/LogViewer.h"
#include "Support/Settings.h"
#include "Support/StandardPrompt.h"
#include "documents/Arrotonda.h"
#include "documents/CollegamentoDati.h"
#include "documents/TipologieDocumento.h"
#include "mail/CodaMail.h"
#include "mail/ConfermaCertificato.h"
#include "mail/MailTo.h"
#include "platform/base/FormatSettings.h"
#include "platform/base/Numbers.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "registries/DicitureStampa.h"
#include "tests/libs/vmime/ServerSmtp.h"
#include "tests/mainwindow/Finestra.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/Strumenti.h"

namespace {

// The attachments of a received message, saved by Python's mail parser into `cartella`: their
// names (as sent) and the paths written.
std::vector<std::pair<std::string, std::string>> Allegati(const std::string& messaggio,
                                                          const std::string& cartella) {
    // `cartella` has to end with a slash, since file names are appended to it directly; callers
    // pass "a/" or "0/".
    ForceDirectories(cartella);
    WriteFileAtomically(cartella + "messaggio.eml", messaggio);
    // walk() also reaches parts nested inside multiparts, and parts without a file name, such as
    // the body text, are skipped. Files are saved under a running number, a1.pdf, a2.pdf, so the
    // name as sent never has to be valid or unique on disk; it comes back on standard output as
    // "name|path".
    static const char* kScript =
        "import email,sys,os\n"
        "m=email.message_from_bytes(open(sys.argv[1],'rb').read())\n"
        "n=0\n"
        "for p in m.walk():\n"
        "  f=p.get_filename()\n"
        "  if f:\n"
        "    n+=1\n"
        "    q=os.path.join(sys.argv[2],'a%d.pdf'%n)\n"
        "    open(q,'wb').write(p.get_payload(decode=True))\n"
        "    print(f+'|'+q)\n";
    QProcess processo;
    // With "-c" Python puts "-c" itself in sys.argv[0], so the message is argv[1] and the output
    // folder argv[2].
    processo.start(ZV_PYTHON3,
                   QStringList{"-c", kScript, Q(cartella + "messaggio.eml"), Q(cartella)});
    // An EXPECT, because gtest's ASSERT macros return without a value and can't be used in a
    // function that returns one. After a timeout the list is built from whatever output there is,
    // and the callers' size checks fail in turn.
    EXPECT_TRUE(processo.waitForFinished(30000));
    std::vector<std::pair<std::string, std::string>> allegati;
    // The first bar splits the line: section 0 to 0 is the name, section 1 onward the path. The
    // empty piece after the final newline has no bar and is skipped.
    for (const QString& riga : QString::fromUtf8(processo.readAllStandardOutput()).split('\n'))
        if (riga.contains('|'))
            allegati.emplace_back(S(riga.section('|', 0, 0)), S(riga.section('|', 1)));
    return allegati;
}

// The data folder lies below "Società Caffè/città", as a user's may: the PDF, the queue and
// the attachments go through the path conversion on their whole road.
class InviaDocumento : public FinestraTest {
protected:
    InviaDocumento() : FinestraTest("Società Caffè/città") {}

    // The certificate is made once for the whole suite and shared by the tests, each of which
    // starts its own server with it.
    static void SetUpTestSuite() {
        cartellaCert_ = new TempDir;
        certificati_ = new TCertificatiProva(cartellaCert_->Path());
        certificato_ = certificati_->Crea("server", "127.0.0.1", false, false);
    }
    // Reverse order of creation: the certificate maker goes before the folder whose path it was
    // given.
    static void TearDownTestSuite() {
        delete certificati_;
        delete cartellaCert_;
    }
    // The base SetUp comes first, and `dc` is used after the company has opened. A fatal failure
    // here makes gtest skip the test body. The mail address written to the company is the sender
    // that the compose form proposes.
    void SetUp() override {
        FinestraTest::SetUp();
        ScaricaLibreriaMail();
        ASSERT_TRUE(AvviaSuDitta("Alfa"));
        dc->TabellaDitta.Edit();
        dc->TabellaDitta.FieldByName("Denominazione")->SetAsString("Bianchi Forniture S.n.c.");
        dc->TabellaDitta.FieldByName("IndirizzoMail")->SetAsString("ditta@prova.it");
        dc->TabellaDitta.Post();
    }
    // The window goes first, while the base fixture is still up. No event loop runs at this point,
    // so objects passed to deleteLater() would linger; sending the DeferredDelete events by hand
    // destroys them before the library call and the base TearDown.
    void TearDown() override {
        finestra.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScaricaLibreriaMail();
        LiberaDicitureDefault();
        FinestraTest::TearDown();
    }
    // `password` is what the server accepts, not what the user types: a test gets a refused login
    // by passing one that differs from its Password() answer. A fatal failure in here ends this
    // helper, not the test that called it.
    void AvviaServer(const std::string& password = "segreta") {
        server_ = std::make_unique<TServerSmtp>("starttls", cartellaServer_.Path(), certificato_,
                                                "utente", password);
        ASSERT_TRUE(server_->Avviato());
        // The port is known once the server is running, so the settings are written after its
        // start and then reloaded. The password is not among them, which is why the tests answer a
        // prompt for it.
        TConfigurazione* c = GetConfigurazione();
        c->WriteString("EMail", "ServerSMTP", "127.0.0.1");
        c->WriteString("EMail", "PortaSMTP", server_->PortaTesto());
        c->WriteString("EMail", "Username", "utente");
        LoadSettings();
    }
    // Loads a document into the document tables, as the archive does, and shows it.
    void Mostra(const std::string& tipo, int numero, const std::string& cliente) {
        // Emptying both tables lets a test call Mostra twice: the second document replaces the
        // first instead of adding rows to it.
        for (TvekMemTable* t : {&dc->TabellaClienteInFattura, &dc->TabellaArticoliInFattura}) {
            if (!t->Active()) t->Open();
            t->EmptyTable();
        }
        TDataSet& testata = dc->TabellaClienteInFattura;
        testata.Append();
        testata.FieldByName("Denominazione")->SetAsString(cliente);
        testata.FieldByName("IndirizzoMail")->SetAsString("cliente@esempio.it");
        testata.FieldByName("Tipologia")->SetAsString(tipo);
        testata.FieldByName("Numero")->SetAsInteger(numero);
        // 5 March 2024 is the "(5-3-2024)" of the expected file names, with no leading zeros.
        testata.FieldByName("Data")->SetAsDateTime(EncodeDate(2024, 3, 5));
        testata.Post();
        TDataSet& articoli = dc->TabellaArticoliInFattura;
        articoli.Append();
        articoli.FieldByName("Descrizione")->SetAsString("Consulenza " + tipo);
        articoli.FieldByName("Quantita")->SetAsFloat(1);
        articoli.FieldByName("Prezzo")->SetAsFloat(100);
        articoli.FieldByName("IVA")->SetAsFloat(22);
        articoli.FieldByName("CodiceIva")->SetAsString("22");
        articoli.Post();
        // Number, customer and date repeat those of the header row just posted, so the document
        // shown and the tables agree.
        finestra->VisualizzaDocumento(numero, "", cliente, EncodeDate(2024, 3, 5));
    }
    // trigger() runs the connected code before it returns, including the modal dialogs it opens.
    // Their answers must therefore be queued in `ui_` before this call.
    void Invia() {
        QAction* voce = finestra->findChild<QAction*>("PopupInviaDocumento");
        ASSERT_NE(voce, nullptr);
        ASSERT_TRUE(voce->isEnabled());
        voce->trigger();
    }
    // The compose form confirmed as proposed; `controllo` looks at it first.
    void Conferma(std::function<void(TFormMailTo&)> controllo = {}) {
        // `controllo` is captured by value because the answer runs later, inside Invia(), when
        // this function has already returned. The cast to a reference throws if another dialog
        // comes up, so answers queued in the wrong order don't pass unnoticed.
        ui_.AnswerModal([controllo](QDialog& d) {
            auto& f = dynamic_cast<TFormMailTo&>(d);
            if (controllo) controllo(f);
            QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
            return d.result();
        });
    }
    // The pointer itself is captured, not the text, so `testo` must live until the prompt is
    // shown; string literals do.
    void Password(const char* testo) {
        ui_.AnswerModal([testo](QDialog& d) {
            auto& p = dynamic_cast<TFormStandardPrompt&>(d);
            EXPECT_EQ(S(p.windowTitle()), "Autenticazione");
            EXPECT_EQ(p.EditCampo->echoMode(), QLineEdit::Password);
            p.EditCampo->setText(Q(testo));
            p.BtnConfermaClick();
            return d.result();
        });
    }
    // The self-signed server certificate, accepted and remembered.
    void Certificato() {
        // This question comes from the event loop, not from within Invia(), so the answer is
        // normally used while AttendiFine() waits.
        ui_.AnswerModal([](QDialog& d) {
            auto& c = dynamic_cast<TFormConfermaCertificato&>(d);
            c.CheckRicorda->setChecked(true);
            c.BtnConfermaClick();
            return d.result();
        });
    }
    // qWaitFor keeps the event loop running between checks, which lets the queue move on and the
    // certificate question appear. rfind with position 0 accepts "Restano " at the very start
    // alone: "Invio mail in corso. Restano 2 mail..." still counts as busy, "Restano 0 mail..." as
    // finished.
    bool AttendiFine(int attese = 30000) {
        return QTest::qWaitFor(
            [&] {
                // The queue is worked once the thread has ended: its counts are the last step.
                if (finestra->InvioMailInCorso() || Stato().rfind("Restano ", 0) != 0) return false;
                // A failed mail does not hold up the wait: it stays in the queue, but it is
                // neither waiting nor being sent.
                for (const auto& m : finestra->CodaMail())
                    if (m->StatoInvio == MailInAttesa || m->StatoInvio == MailInInvio) return false;
                return true;
            },
            attese);
    }
    std::string Stato() { return S(finestra->StatusMessage->text()); }
    // The names of all lit lights are joined, so comparing with "rosso" also proves that the other
    // two are off; yellow and red together would give "giallorosso". An empty string means no
    // light. isVisible() needs the window itself to be shown.
    std::string Luce() {
        std::string luci;
        if (finestra->LedYellow->isVisible()) luci += "giallo";
        if (finestra->LedRed->isVisible()) luci += "rosso";
        if (finestra->LedGreen->isVisible()) luci += "verde";
        return luci;
    }
    std::string MailSend() { return SharedSubDir("MailSend"); }

    static TempDir* cartellaCert_;
    static TCertificatiProva* certificati_;
    static TCertificatoProva certificato_;
    // Members are destroyed in reverse order, so `server_`, declared below its folder, is gone
    // before the folder is removed.
    TempDir cartellaServer_, estratti_;
    std::unique_ptr<TServerSmtp> server_;
    ScopedLibsFolder libs_{ZV_LIBS_DIR};
    TDecimaliTemporanei decimali_{2, 2, 2};
    ScriptedUi ui_;
};

TempDir* InviaDocumento::cartellaCert_ = nullptr;
TCertificatiProva* InviaDocumento::certificati_ = nullptr;
TCertificatoProva InviaDocumento::certificato_;

// Answers are used in the order they are queued, here the order in which the dialogs appear:
// compose form, password, certificate.
TEST_F(InviaDocumento, TheShownDocumentArrivesAsAPdfAndTheBarTurnsGreen) {
    AvviaServer();
    Mostra("FT", 42, "Rossi Mario Impianti");
    // The two spaces after the dash belong to the name. The same name is expected later on the
    // attachment as received.
    const std::string pdf = MailSend() + "ExpDoc42 -  (5-3-2024).pdf";
    // Capturing by reference is fine here: the check runs inside Invia(), while this test's locals
    // are alive. A failed ASSERT leaves just this lambda, and Conferma still presses the button,
    // so the dialog closes.
    Conferma([&](TFormMailTo& f) {
        EXPECT_EQ(S(f.EditS_Mittente->text()), "ditta@prova.it");
        EXPECT_EQ(S(f.EditS_Destinatario->text()), "cliente@esempio.it");
        EXPECT_EQ(S(f.EditS_Oggetto->text()), finestra->NomeFileDocumento);
        EXPECT_EQ(S(f.EditS_Mail->toPlainText()), "");
        const std::unique_ptr<TStringList> allegati = f.ElencoAllegati();
        ASSERT_EQ(allegati->Count(), 1);
        EXPECT_EQ((*allegati)[0], pdf);
        EXPECT_TRUE(FileExists(pdf)) << "exported before the form shows";
    });
    Password("segreta");
    Certificato();
    Invia();
    ASSERT_TRUE(AttendiFine());
    // Zero pending answers means that each of the three dialogs did appear.
    EXPECT_EQ(ui_.Pending(), 0);
    EXPECT_EQ(Stato(), "Restano 0 mail da inviare. ");
    EXPECT_EQ(Luce(), "verde");
    EXPECT_TRUE(finestra->CodaMail().empty());
    EXPECT_FALSE(FileExists(pdf)) << "a sent mail's PDF goes with it";
    EXPECT_EQ(ListFiles(MailSend() + "*", false, false).Count(), 0) << "and its record";

    const auto ricevuti = server_->Ricevuti();
    ASSERT_EQ(ricevuti.size(), 1u);
    EXPECT_EQ(ricevuti[0].Mittente, "ditta@prova.it");
    const auto allegati = Allegati(ricevuti[0].Messaggio, estratti_.File("a/"));
    ASSERT_EQ(allegati.size(), 1u);
    EXPECT_EQ(allegati[0].first, "ExpDoc42 -  (5-3-2024).pdf");
    EXPECT_EQ(ReadFileBytes(allegati[0].second).substr(0, 5), "%PDF-");
    const std::string testo = TestoPdf(allegati[0].second);
    EXPECT_NE(testo.find("Rossi Mario Impianti"), std::string::npos) << testo;
    EXPECT_NE(testo.find("n. 42"), std::string::npos) << testo;

    // Sending also leaves a row for the document, found by its number and carrying the date of the
    // mail.
    TvekMemTable& altro = dc->TabellaAltroFatture;
    ASSERT_EQ(altro.RecordCount(), 1);
    altro.First();
    EXPECT_EQ(altro.FieldByName("Fattura")->AsInteger(), 42);
    EXPECT_FALSE(altro.FieldByName("DataInvioMail")->IsNull());
}

// A sender with an accented name and an attachment picked with an accented name, read back by
// the independent reader: headers decoded, the PDF and the attachment byte for byte.
TEST_F(InviaDocumento, AnAccentedSenderAndAttachmentArriveWhole) {
    AvviaServer();
    Mostra("FT", 43, "Società Caffè");
    const std::string scelto = dir_.File("Offerta attività.pdf");
    std::string offerta = "%PDF-1.4\n";
    // 37 is odd, so the low byte runs through all 256 values before repeating: 11, 48, 85 and so
    // on. In 5000 bytes every value occurs, zero, CR and LF included, and any text conversion or
    // line ending change on the way would show.
    for (int b = 0; b < 5000; ++b) offerta.push_back(static_cast<char>((b * 37 + 11) & 0xFF));
    WriteFileAtomically(scelto, offerta);
    std::string pdf;
    // The exported PDF comes first in the list and the picked file second; the received parts
    // 1.bin and 2.bin are checked in that same order.
    Conferma([&](TFormMailTo& f) {
        f.EditS_Mittente->setText(Q("Alfa Società S.r.l. <ditta@prova.it>"));
        f.AggiungiAllegato(scelto);
        const std::unique_ptr<TStringList> allegati = f.ElencoAllegati();
        ASSERT_EQ(allegati->Count(), 2);
        pdf = (*allegati)[0];
        EXPECT_EQ((*allegati)[1], scelto);
    });
    Password("segreta");
    Certificato();
    Invia();
    ASSERT_TRUE(AttendiFine());
    EXPECT_EQ(Luce(), "verde");
    ASSERT_FALSE(pdf.empty());
    // Proves that the PDF really was written below the accented folder, so the conversion of its
    // path was exercised.
    EXPECT_NE(pdf.find("Società Caffè/città/"), std::string::npos) << pdf;

    const auto ricevuti = server_->Ricevuti();
    ASSERT_EQ(ricevuti.size(), 1u);
    WriteFileAtomically(estratti_.File("arrivato.eml"), ricevuti[0].Messaggio);
    QProcess lettore;
    lettore.start(ZV_PYTHON3, {QString(ZV_SOURCE_DIR "/tests/libs/vmime/leggi_mail.py"),
                               Q(estratti_.File("arrivato.eml")), Q(estratti_.Path())});
    ASSERT_TRUE(lettore.waitForFinished(30000));
    ASSERT_EQ(lettore.exitCode(), 0) << lettore.readAllStandardError().toStdString();
    // The reader's text is turned from UTF-8 into Windows-1252 before the search, so the accented
    // literals below must be in that encoding too.
    const std::string righe = Cp1252::FromUtf8(ReadFileBytes(estratti_.File("intestazioni.txt")));
    EXPECT_NE(righe.find("From=Alfa Società S.r.l.|ditta@prova.it\n"), std::string::npos) << righe;
    EXPECT_NE(righe.find("Reply-To=Alfa Società S.r.l.|ditta@prova.it\n"), std::string::npos);
    // One search across both lines checks the names and their order together.
    EXPECT_NE(righe.find("Allegato=ExpDoc43 -  (5-3-2024).pdf\nAllegato=Offerta attività.pdf\n"),
              std::string::npos)
        << righe;
    EXPECT_EQ(ReadFileBytes(estratti_.File("2.bin")), offerta);
    const std::string testo = TestoPdf(estratti_.File("1.bin"));
    EXPECT_NE(testo.find("Società Caffè"), std::string::npos) << testo;
}

// Same number and date give both documents the same file name. The customers differ, so the text
// of each PDF tells which document it holds.
TEST_F(InviaDocumento, TwoDocumentsOfOneNumberAndDateWaitInTurnWithTheirOwnPdfs) {
    AvviaServer();
    Mostra("FT", 12, "Rossi Mario Impianti");
    Conferma();
    Password("segreta");
    // The first mail's certificate question waits for the event loop: the second compose form
    // comes first.
    auto formOCertificato = [](QDialog& d) {
        // The pointer cast gives null for another type, so one answer serves either dialog,
        // whichever comes first. The reference cast in the other branch still throws on a third
        // kind.
        if (auto* f = dynamic_cast<TFormMailTo*>(&d)) {
            QTest::mouseClick(f->BtnConferma, Qt::LeftButton);
        } else {
            auto& c = dynamic_cast<TFormConfermaCertificato&>(d);
            c.CheckRicorda->setChecked(true);
            c.BtnConfermaClick();
        }
        return d.result();
    };
    ui_.AnswerModal(formOCertificato).AnswerModal(formOCertificato);
    Invia();
    // The first mail is already queued when Invia() returns, and its attachment name is fixed from
    // then on.
    ASSERT_EQ(finestra->CodaMail().size(), 1u);
    const std::string primo = finestra->CodaMail()[0]->FileAllegato;
    EXPECT_EQ(primo, MailSend() + "ExpDoc12 -  (5-3-2024).pdf");
    // Replaces the shown document while the first mail is still unsent. That mail must keep its
    // own PDF, which the text check at the end confirms.
    Mostra("PV", 12, "Verdi Luigi");
    Invia();
    ASSERT_EQ(finestra->CodaMail().size(), 2u);
    const std::string secondo = finestra->CodaMail()[1]->FileAllegato;
    // The name is taken by the first mail's PDF, so the second gets " (2)" instead of overwriting
    // it.
    EXPECT_EQ(secondo, MailSend() + "ExpDoc12 -  (5-3-2024) (2).pdf");
    EXPECT_EQ(finestra->CodaMail()[1]->StatoInvio, MailInAttesa) << "one mail at a time";
    // The count includes the mail being sent: one in progress and one waiting make 2.
    EXPECT_EQ(Stato(), "Invio mail in corso. Restano 2 mail da inviare. ");
    ASSERT_TRUE(AttendiFine(40000));
    EXPECT_EQ(Stato(), "Restano 0 mail da inviare. ");
    EXPECT_EQ(Luce(), "verde");
    const auto ricevuti = server_->Ricevuti();
    ASSERT_EQ(ricevuti.size(), 2u);
    const char* attesi[] = {"Rossi Mario Impianti", "Verdi Luigi"};
    // attesi[1 - i] is the other customer: for i = 0 the text must hold "Rossi Mario Impianti" and
    // not "Verdi Luigi", for i = 1 the reverse. This also checks that the mails arrived in queue
    // order.
    for (int i = 0; i < 2; ++i) {
        const auto allegati = Allegati(ricevuti[i].Messaggio, estratti_.File(IntToStr(i) + "/"));
        ASSERT_EQ(allegati.size(), 1u);
        const std::string testo = TestoPdf(allegati[0].second);
        EXPECT_NE(testo.find(attesi[i]), std::string::npos) << testo;
        EXPECT_EQ(testo.find(attesi[1 - i]), std::string::npos) << testo;
    }
    EXPECT_EQ(dc->TabellaAltroFatture.RecordCount(), 2);
}

// A failed mail stays red, whatever else the bar shows, until its list is seen; closing says
// so, and a restart over the same data shows it again from disk.
TEST_F(InviaDocumento, ARefusedLoginStaysRedUntilSeenAcrossARestart) {
    // The server accepts "altra" while the prompt is answered with "segreta", so the login is
    // refused.
    AvviaServer("altra");
    Mostra("FT", 7, "Rossi Mario Impianti");
    Conferma();
    Password("segreta");
    Certificato();
    Invia();
    ASSERT_TRUE(AttendiFine());
    EXPECT_EQ(Stato(), "Restano 0 mail da inviare. L'invio di 1 mail è fallito");
    EXPECT_EQ(Luce(), "rosso");
    ASSERT_EQ(finestra->CodaMail().size(), 1u);
    // A copy, not a reference: closing empties the queue and the window is destroyed below, yet
    // the values are compared again after the restart.
    const TStrutturaMail mail = *finestra->CodaMail()[0];
    EXPECT_EQ(mail.StatoInvio, MailFallita);
    const std::string prefisso = finestra->NomeFileDocumento + ": Invio mail fallito\n";
    EXPECT_EQ(mail.Stato.substr(0, prefisso.size()), prefisso);
    EXPECT_GT(mail.Stato.size(), prefisso.size()) << "the server's error";
    // The typed password must show up neither in the message for the user nor in the record on
    // disk.
    EXPECT_EQ(mail.Stato.find("segreta"), std::string::npos);
    EXPECT_TRUE(server_->Ricevuti().empty());
    EXPECT_EQ(dc->TabellaAltroFatture.RecordCount(), 1) << "every attempt is recorded";
    const std::string record = codamail::FileRecord(mail.FileAllegato);
    EXPECT_TRUE(FileExists(record));
    EXPECT_EQ(ReadFileBytes(record).find("segreta"), std::string::npos);

    // The background backup's news does not hide the failure.
    finestra->MostraStato("Backup eseguito correttamente", 0x8000);
    EXPECT_EQ(Stato(), "Backup eseguito correttamente L'invio di 1 mail è fallito");
    EXPECT_EQ(Luce(), "rosso");

    // No keeps the program open, so FormCloseQuery returns false. The closing itself is then done
    // by calling FormClose directly, which needs no further answer.
    ui_.AnswerMessage(IDNO);
    EXPECT_FALSE(finestra->FormCloseQuery());
    EXPECT_EQ(ui_.Last().text,
              "Restano 0 mail da inviare e 1 mail il cui invio è fallito. Alla prossima apertura "
              "del programma le mail in attesa saranno inviate e quelle fallite mostrate di "
              "nuovo.\nSicuri di voler uscire dal programma?");
    ASSERT_TRUE(finestra->FormClose());
    EXPECT_TRUE(finestra->CodaMail().empty());
    EXPECT_TRUE(FileExists(mail.FileAllegato)) << "kept for the next start";
    EXPECT_TRUE(FileExists(record));

    // The old window is destroyed before a new one is built over the same data, so what the new
    // queue holds can only have come from disk.
    finestra.reset();
    CreaFinestra();
    ASSERT_TRUE(Avvia());
    ASSERT_EQ(finestra->CodaMail().size(), 1u);
    EXPECT_EQ(finestra->CodaMail()[0]->Stato, mail.Stato);
    EXPECT_EQ(finestra->CodaMail()[0]->FileAllegato, mail.FileAllegato);
    EXPECT_EQ(Luce(), "rosso");
    // The light's list: the failed mail with icon 2; once seen it leaves with its files.
    const TStringList righe = finestra->RigheCodaMail();
    ASSERT_EQ(righe.Count(), 1);
    EXPECT_EQ(righe[0], mail.Stato + "=2");
    ui_.AnswerModal([](QDialog& d) {
        EXPECT_EQ(S(d.windowTitle()), "Errori invio mail");
        EXPECT_EQ(d.size(), QSize(620, 410));
        return 1;
    });
    // Double-clicking the red light opens the list. Closing it drops the failed mail, turns the
    // light green and removes both the PDF and the record, which the empty folder confirms.
    QTest::mouseDClick(finestra->LedRed, Qt::LeftButton);
    EXPECT_EQ(ui_.Pending(), 0);
    EXPECT_TRUE(finestra->CodaMail().empty());
    EXPECT_EQ(Stato(), "Restano 0 mail da inviare. ");
    EXPECT_EQ(Luce(), "verde");
    EXPECT_EQ(ListFiles(MailSend() + "*", false, false).Count(), 0);
}

// No certificate answer is queued: the mail fails at the password prompt, before the server comes
// into play. It still stays in the queue as failed, with the reason on the second line of its
// state.
TEST_F(InviaDocumento, ACancelledPasswordFailsTheMailWithoutAskingTheServer) {
    AvviaServer();
    Mostra("FT", 8, "Rossi Mario Impianti");
    Conferma();
    ui_.AnswerModal([](QDialog& d) {
        dynamic_cast<TFormStandardPrompt&>(d).BtnAnnullaClick();
        return d.result();
    });
    Invia();
    ASSERT_TRUE(AttendiFine());
    ASSERT_EQ(finestra->CodaMail().size(), 1u);
    EXPECT_EQ(finestra->CodaMail()[0]->Stato,
              finestra->NomeFileDocumento +
                  ": Invio mail fallito\nNon è stata definita alcuna password.");
    EXPECT_EQ(Luce(), "rosso");
    EXPECT_TRUE(server_->Ricevuti().empty());
}

TEST_F(InviaDocumento, CancelledComposeDeletesThePdfAndQueuesNothing) {
    AvviaServer();
    Mostra("FT", 9, "Rossi Mario Impianti");
    std::string allegato;
    ui_.AnswerModal([&](QDialog& d) {
        auto& f = dynamic_cast<TFormMailTo&>(d);
        // The path is copied out while the form is open, to be looked for after the form has gone.
        allegato = (*f.ElencoAllegati())[0];
        EXPECT_TRUE(FileExists(allegato));
        QTest::mouseClick(f.BtnAnnulla, Qt::LeftButton);
        return d.result();
    });
    Invia();
    // Shows that the answer ran and filled the path; with an empty one the next check would prove
    // nothing.
    EXPECT_FALSE(allegato.empty());
    EXPECT_FALSE(FileExists(allegato));
    EXPECT_EQ(ListFiles(MailSend() + "*", false, false).Count(), 0) << "nor its record";
    EXPECT_TRUE(finestra->CodaMail().empty());
    EXPECT_EQ(Stato(), "Nessuna mail inviata");
    // No light at all: a cancelled form is neither a success nor a failure.
    EXPECT_EQ(Luce(), "");
}

// AvviaServer is not called, so no SMTP server has been configured. The missing document is
// reported first, and the question about the server comes once one is shown.
TEST_F(InviaDocumento, WithoutADocumentOrAServerNothingIsSent) {
    // No document shown.
    ui_.AnswerMessage(IDOK);
    Invia();
    EXPECT_EQ(ui_.Last().text, "E' necessario creare o caricare una fattura");
    // No server, and No to setting one.
    Mostra("FT", 10, "Rossi Mario Impianti");
    ui_.AnswerMessage(IDNO);
    Invia();
    EXPECT_EQ(ui_.Last().caption, "Zelvano Vantix - Impostare SMTP?");
    EXPECT_EQ(ui_.Last().text,
              "Prima di poter inviare mail è necessario impostare i dati del server SMTP.\nSi "
              "desidera impostare ora tali parametri?");
    EXPECT_TRUE(finestra->CodaMail().empty());
    EXPECT_EQ(ListFiles(MailSend() + "*", false, false).Count(), 0);
}

TEST_F(InviaDocumento, AKeptTemplateIsProposedForTheNextMail) {
    AvviaServer();
    Mostra("FT", 11, "Rossi Mario Impianti");
    // Used twice, first on a form that is cancelled and then on one that is confirmed. The box is
    // ticked both times, so it is the confirmation that makes the difference.
    auto compila = [](TFormMailTo& f) {
        f.EditS_Mittente->setText(Q("ufficio@prova.it"));
        f.EditS_CC->setText(Q("copia@prova.it"));
        f.EditS_BCC->setText(Q("nascosto@prova.it"));
        f.EditS_Mail->setPlainText(Q("Cordiali saluti\nUfficio però"));
        f.CheckSalvaMail->setChecked(true);
    };
    ui_.AnswerModal([&](QDialog& d) {
        compila(dynamic_cast<TFormMailTo&>(d));
        QTest::mouseClick(dynamic_cast<TFormMailTo&>(d).BtnAnnulla, Qt::LeftButton);
        return d.result();
    });
    Invia();
    EXPECT_FALSE(FileExists(SharedSubDir("Presets") + "MailText.txt")) << "cancelled";
    Conferma(compila);
    // No password: the mail fails at once, the template stays.
    ui_.AnswerModal([](QDialog& d) {
        dynamic_cast<TFormStandardPrompt&>(d).BtnAnnullaClick();
        return d.result();
    });
    Invia();
    ASSERT_TRUE(AttendiFine());
    // The third form must propose the sender, both copy fields and the text, accent and line break
    // included, but with the box to keep them unticked again.
    ui_.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormMailTo&>(d);
        EXPECT_EQ(S(f.EditS_Mittente->text()), "ufficio@prova.it");
        EXPECT_EQ(S(f.EditS_CC->text()), "copia@prova.it");
        EXPECT_EQ(S(f.EditS_BCC->text()), "nascosto@prova.it");
        EXPECT_EQ(S(f.EditS_Mail->toPlainText()), "Cordiali saluti\nUfficio però");
        EXPECT_FALSE(f.CheckSalvaMail->isChecked());
        f.BtnAnnullaClick();
        return d.result();
    });
    Invia();
    EXPECT_EQ(ui_.Pending(), 0);
    EXPECT_EQ(finestra->CodaMail().size(), 1u) << "the failed one only";
}

// Drives the bar directly, with no mail queued: 0xFFFF lights yellow, 255 red, and 0x123456, which
// matches no light, leaves all of them off.
TEST_F(InviaDocumento, TheStatusBarRendersWithItsLight) {
    finestra->MostraStato("Invio mail in corso. Restano 2 mail da inviare. ", 0xFFFF);
    EXPECT_EQ(Luce(), "giallo");
    // The panel follows the text: its width is what the label asks for plus 43, so a label wanting
    // 300 gives 343.
    EXPECT_EQ(finestra->PnlResizeStatusMessage->width(),
              finestra->StatusMessage->sizeHint().width() + 43);
    finestra->MostraStato("Backup", 0x123456);
    EXPECT_EQ(Luce(), "");
    finestra->MostraStato("Restano 0 mail da inviare. L'invio di 1 mail è fallito", 255);
    EXPECT_EQ(Luce(), "rosso");
    // Lets pending layout and paint events run, so that the sizes read below are those of the last
    // message.
    QCoreApplication::processEvents();
    // The light and the whole text inside the status bar.
    const QRect barra = finestra->PnlStato->rect();
    EXPECT_TRUE(barra.contains(finestra->LedRed->geometry()));
    // A label narrower than its size hint would cut the text off.
    EXPECT_GE(finestra->StatusMessage->width(), finestra->StatusMessage->sizeHint().width());
    // Saving an image does not create missing folders, so the output folder is made first.
    ForceDirectories(ZV_RENDER_DIR "/");
    EXPECT_TRUE(finestra->grab().save(ZV_RENDER_DIR "/FinestraMailRossa.png"));
}

}  // namespace
