// The main window's steps of the mail thread: the sending date recorded on the mailed document,
// one row per document, saved with the table; a mail started from the window with the
// program's settings arrives at a local TLS server; a window that goes while a mail is being
// sent stops the thread first.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <filesystem>

#include <QTest>

#include "Support/Settings.h"
#include "mail/ConfermaCertificato.h"
#include "mail/StrutturaMail.h"
#include "mainwindow/AnteprimaFattura.h"
#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/archive/Archivio.h"
#include "tests/libs/vmime/ServerSmtp.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// Each test gets its own main window over the archive that ArchivioTest sets up. The window is the
// last thing built and the first thing destroyed, because it works on the tables and settings
// underneath it. ServiziAnteprima() is shared by the whole process, so it is emptied on both sides
// and nothing one test puts there reaches the next.
class InvioMailFinestra : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
        WriteFileAtomically(dir_.File("app/Langs/Italiano.lng"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
        ServiziAnteprima() = {};
        finestra = std::make_unique<TFormAnteprimaFattura>();
    }
    void TearDown() override {
        finestra.reset();
        // Objects released with deleteLater are deleted only by an event loop, and none runs
        // between tests. Delivering the pending deletions here destroys them while the archive
        // still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServiziAnteprima() = {};
        ArchivioTest::TearDown();
    }
    TStrutturaMail Mail(int numero, const std::string& modificatore) {
        TStrutturaMail m;
        m.Tipologia = "FT";
        m.Numero = numero;
        m.Modificatore = modificatore;
        m.Data = EncodeDate(2026, 2, 3);
        m.StatoInvio = MailFallita;
        return m;
    }
    std::unique_ptr<TFormAnteprimaFattura> finestra;
};

TEST_F(InvioMailFinestra, EveryAttemptStampsTheDocumentsRowAddedOnceAndSaved) {
    TvekMemTable& t = dc->TabellaAltroFatture;
    const TDateTime prima = Now();
    TStrutturaMail a = Mail(12, ""), b = Mail(12, "bis");
    finestra->RegistraInvioMail(a);
    finestra->RegistraInvioMail(b);
    // The third call repeats the first document, so three calls must leave two rows. Number 12
    // with no suffix and 12 "bis" count as two documents.
    finestra->RegistraInvioMail(a);
    EXPECT_EQ(t.RecordCount(), 2);
    for (t.First(); !t.Eof(); t.Next()) {
        EXPECT_EQ(t.FieldByName("Tipologia")->AsString(), "FT");
        EXPECT_EQ(t.FieldByName("Fattura")->AsInteger(), 12);
        EXPECT_EQ(t.FieldByName("Anno")->AsInteger(), 2026);
        EXPECT_EQ(t.FieldByName("Data")->AsDateTime(), EncodeDate(2026, 2, 3));
        // A date field: the day of the attempt.
        EXPECT_GE(t.FieldByName("DataInvioMail")->AsDateTime(), std::floor(prima));
    }
    // The table is searched for by file name anywhere under Data, so the test does not depend on
    // the subfolder that holds it.
    bool salvata = false;
    for (const auto& voce : std::filesystem::recursive_directory_iterator(Shared() + "Data"))
        salvata = salvata || voce.path().filename() == "AltroFatture.DAT";
    EXPECT_TRUE(salvata);
    EXPECT_FALSE(finestra->InvioMailInCorso());
}

// Adds a real local SMTP server with its own certificate and points the mail settings at it.
// Members are destroyed in reverse order, so the server goes before its certificate and both go
// before the temporary folders.
class InvioMailServer : public InvioMailFinestra {
protected:
    void SetUp() override {
        InvioMailFinestra::SetUp();
        ScaricaLibreriaMail();
        certificati_ = std::make_unique<TCertificatiProva>(cartellaCert_.Path());
        certificato_ = certificati_->Crea("server", "127.0.0.1", false, false);
        server_ = std::make_unique<TServerSmtp>("starttls", cartellaServer_.Path(), certificato_);
        ASSERT_TRUE(server_->Avviato());
        TConfigurazione* c = GetConfigurazione();
        c->WriteString("EMail", "ServerSMTP", "127.0.0.1");
        c->WriteString("EMail", "PortaSMTP", server_->PortaTesto());
        c->WriteString("EMail", "Username", "utente");
        LoadSettings();
    }
    void TearDown() override {
        // The window goes before the mail library is released: its destruction stops a mail still
        // being sent, so no thread is left using the library.
        finestra.reset();
        ScaricaLibreriaMail();
        // The settings outlive the fixture, so the server name is blanked and loaded again;
        // otherwise later tests would keep pointing at a server that is gone.
        GetConfigurazione()->WriteString("EMail", "ServerSMTP", "");
        LoadSettings();
        InvioMailFinestra::TearDown();
    }
    TStrutturaMail Spedibile() {
        TStrutturaMail m = Mail(7, "");
        m.StatoInvio = MailInAttesa;
        m.Mittente = "ditta@prova.it";
        m.Destinatario = "cliente@esempio.it";
        m.Documento = "Doc7 - Rossi (03-02-2026)";
        return m;
    }
    TempDir cartellaCert_, cartellaServer_;
    std::unique_ptr<TCertificatiProva> certificati_;
    TCertificatoProva certificato_;
    std::unique_ptr<TServerSmtp> server_;
    ScopedLibsFolder libs_{ZV_LIBS_DIR};
    ScriptedUi ui_;
};

TEST_F(InvioMailServer, AMailStartedFromTheWindowArrivesAndIsRecorded) {
    // The answer is queued before sending starts, since the certificate question appears only
    // while the wait below runs the event loop. The reference cast throws if any other dialog
    // opens.
    ui_.AnswerModal([](QDialog& d) {
        dynamic_cast<TFormConfermaCertificato&>(d).BtnConfermaClick();
        return d.result();
    });
    TStrutturaMail mail = Spedibile();
    // No password stored: the one the user typed for this run.
    ASSERT_TRUE(finestra->AvviaInvioMail(mail, "segreta"));
    EXPECT_EQ(mail.StatoInvio, MailInInvio);
    EXPECT_FALSE(finestra->AvviaInvioMail(mail, "segreta")) << "one mail at a time";
    // The window writes the outcome into this same `mail` object, so it has to outlive the
    // sending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mail.StatoInvio == MailInviata; }, 20000))
        << mail.Stato;
    EXPECT_EQ(server_->Ricevuti().size(), 1u);
    EXPECT_EQ(dc->TabellaAltroFatture.RecordCount(), 1);
    // The outcome arrives before the thread has finished, so the end of the sending is waited for
    // separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !finestra->InvioMailInCorso(); }, 5000));
}

TEST_F(InvioMailServer, TheWindowGoingWhileAMailIsSentStopsTheThreadFirst) {
    TStrutturaMail mail = Spedibile();
    ASSERT_TRUE(finestra->AvviaInvioMail(mail, "segreta"));
    // Without the event loop: the certificate question the thread waits for never runs.
    finestra.reset();
    // Runs whatever the thread had queued for the window. With the window gone, none of it may
    // change `mail` or add a row.
    QCoreApplication::processEvents();
    EXPECT_EQ(mail.StatoInvio, MailInInvio) << "no outcome handed back";
    EXPECT_TRUE(server_->Ricevuti().empty());
    EXPECT_EQ(dc->TabellaAltroFatture.RecordCount(), 0);
}

}  // namespace
