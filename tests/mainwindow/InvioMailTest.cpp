// The main window's steps of the mail thread: the sending date recorded on the mailed document,
// one row per document, saved with the table.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <filesystem>

#include "mail/StrutturaMail.h"
#include "mainwindow/AnteprimaFattura.h"
#include "platform/base/DateTime.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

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
    bool salvata = false;
    for (const auto& voce : std::filesystem::recursive_directory_iterator(Shared() + "Data"))
        salvata = salvata || voce.path().filename() == "AltroFatture.DAT";
    EXPECT_TRUE(salvata);
    EXPECT_FALSE(finestra->InvioMailInCorso());
}

}  // namespace
