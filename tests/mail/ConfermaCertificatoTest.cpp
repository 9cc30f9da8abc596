// The server-certificate question: its text, its answers through the real widgets, the link
// to the certificate file, and how it renders.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/HintBox.h"
#include "Support/Lingua.h"
#include "mail/ConfermaCertificato.h"
#include "platform/base/Paths.h"
#include "platform/ui/UiRequests.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/TempDir.h"

namespace {

// The struct keeps the pointer to the caller's serial bytes, so that buffer must outlive every use
// of the result.
StructCertificate Certificato(unsigned char* seriale, int lunghezza) {
    // The braces zero the fields not set below. The expiry time therefore stays 00:00:00, which
    // the text shows as a date alone.
    StructCertificate c{};
    c.AnnoRilascio = 2025;
    c.MeseRilascio = 3;
    c.GiornoRilascio = 4;
    c.OraRilascio = 8;
    c.MinutoRilascio = 5;
    c.SecondoRilascio = 9;
    c.AnnoScadenza = 2027;
    c.MeseScadenza = 3;
    c.GiornoScadenza = 4;
    c.Seriale = seriale;
    c.LunghezzaSeriale = lunghezza;
    // Static, so that the name is still there after the struct has been returned.
    static char nome[] = "mail.prova.it";
    c.Nome = nome;
    return c;
}

// Ends each line with a bar, so an empty line shows up as two bars in a row and the expected texts
// can check it.
std::string Righe(const TStringList& righe) {
    std::string testo;
    for (int i = 0; i < righe.Count(); ++i) testo += righe[i] + "|";
    return testo;
}

TEST(TestoCertificato, ValidCertificateWithASerialOfThreeBytes) {
    // Each byte becomes two upper-case hex digits, joined by " - ": 0A, FF and 10 give "0A - FF -
    // 10".
    unsigned char seriale[] = {0x0A, 0xFF, 0x10};
    const StructCertificate c = Certificato(seriale, 3);
    EXPECT_EQ(Righe(TestoCertificato(c, EncodeDate(2026, 1, 1))),
              "Il server ha risposto con un certificato <b>mail.prova.it</b>.||"
              "<b>Data rilascio:</b> 04/03/2025 08:05:09|"
              "<b>Data fine validità:</b> 04/03/2027|"
              "<b>Seriale:</b> 0A - FF - 10||"
              "Premere <b>Conferma</b> per accettare il certicato, <b>Annulla</b> per annullare "
              "l'operazione|");
}

TEST(TestoCertificato, ExpiredShowsTheWarningAndAnEmptyLineBeforeTheInstruction) {
    unsigned char seriale[] = {0x07};
    StructCertificate c = Certificato(seriale, 1);
    // An expiry time other than midnight makes the text add it after the date, here 13:30:00.
    c.OraScadenza = 13;
    c.MinutoScadenza = 30;
    const std::string testo = Righe(TestoCertificato(c, EncodeDate(2027, 3, 5)));
    EXPECT_NE(testo.find("<b>Data fine validità:</b> 04/03/2027 13:30:00|"), std::string::npos);
    EXPECT_NE(testo.find("<b>Seriale:</b> 07||<b>ATTENZIONE!</b> Il certificato risulta essere "
                         "scaduto.||Premere"),
              std::string::npos)
        << testo;
    // The same certificate the day before it expires: no warning.
    EXPECT_EQ(Righe(TestoCertificato(c, EncodeDate(2027, 3, 4))).find("ATTENZIONE"),
              std::string::npos);
}

TEST(TestoCertificato, AnEmptySerialLeavesTheLineEmptyAfterItsLabel) {
    const StructCertificate c = Certificato(nullptr, 0);
    // Date 0 lies long before the expiry, so no warning gets in the way. The blank after the label
    // stays even with no bytes to print.
    EXPECT_NE(Righe(TestoCertificato(c, 0)).find("|<b>Seriale:</b> |"), std::string::npos);
}

TEST(TestoCertificato, TheAnswersMapToTheLibrarysChoices) {
    // The first argument is the acceptance, the second the tick in the box. A refusal wins over
    // the tick, so nothing is remembered for a refused certificate.
    EXPECT_EQ(SceltaCertificato(false, true), vcRifiuta);
    EXPECT_EQ(SceltaCertificato(true, false), vcAccettaUnaVolta);
    EXPECT_EQ(SceltaCertificato(true, true), vcAccettaRicorda);
}

// Gives each test a user data folder of its own and the real Italian messages, which the expected
// texts depend on. Dialogs are answered by the scripted interface.
class ConfermaCertificatoForm : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", dir_.File("xdg").c_str(), 1);
        SetAppDir(ZV_APP_DIR);
        SetCurrentLanguage("Italiano");
        LoadLanguageMessages(PathJoin(AppDir(), "Langs/Italiano.lng"));
    }
    void TearDown() override {
        // Forms released with deleteLater wait for an event loop that does not run here. They are
        // destroyed now, while the language messages still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FreeLanguageMessages();
        SetAppDir("");
    }
    TempDir dir_;
    ScriptedUi ui_;
    // A member, because the certificate struct points to these bytes while the form uses them.
    unsigned char seriale_[2] = {0x01, 0xAB};
};

TEST_F(ConfermaCertificatoForm, TheAnswersThroughTheButtons) {
    struct Caso {
        const char* nome;
        bool conferma, spunta;
        bool accettato, ricorda;
    };
    for (const Caso& c : {Caso{"ConfermaRicorda", true, true, true, true},
                          Caso{"Conferma", true, false, true, false},
                          Caso{"AnnullaIgnoresTheBox", false, true, false, false}}) {
        // The answer is registered first, since MostraCertificato does not return until the dialog
        // has been closed.
        ui_.AnswerModal([&](QDialog& d) {
            auto& form = dynamic_cast<TFormConfermaCertificato&>(d);
            QTest::mouseClick(form.CheckRicorda, Qt::LeftButton);
            // The box starts unticked: one click ticks it and a second clears it, so both states
            // are reached through the real widget.
            if (!c.spunta) QTest::mouseClick(form.CheckRicorda, Qt::LeftButton);
            QTest::mouseClick(c.conferma ? form.BtnConferma : form.BtnAnnulla, Qt::LeftButton);
            return form.result();
        });
        // A QPointer turns null when its object is destroyed, which lets the test see that the
        // form frees itself.
        QPointer<TFormConfermaCertificato> form = ConfermaCertificato::Create();
        ASSERT_TRUE(form);
        // Starts as the opposite of the expected value, so a call that left it unwritten would
        // fail the check.
        bool ricorda = !c.ricorda;
        EXPECT_EQ(form->MostraCertificato(Certificato(seriale_, 2), ricorda), c.accettato)
            << c.nome;
        EXPECT_EQ(ricorda, c.ricorda) << c.nome;
        // Runs the pending deletion, without which the form would still exist at the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull()) << "freed after the question";
        EXPECT_EQ(ui_.Last().caption, "FormConfermaCertificato");
    }
}

TEST_F(ConfermaCertificatoForm, EnterRefusesTheCertificate) {
    ui_.AnswerModal([](QDialog& d) {
        auto& form = dynamic_cast<TFormConfermaCertificato&>(d);
        // QDialog hands Return to its default button only when that button is visible, so the form
        // is shown first.
        form.show();
        form.CheckRicorda->setChecked(true);
        QTest::keyClick(&form, Qt::Key_Return);
        return form.result();
    });
    TFormConfermaCertificato* form = ConfermaCertificato::Create();
    EXPECT_TRUE(form->BtnAnnulla->isDefault());
    // Starts true with the box ticked, so false can only come from the refusal.
    bool ricorda = true;
    EXPECT_FALSE(form->MostraCertificato(Certificato(seriale_, 2), ricorda));
    EXPECT_FALSE(ricorda);
}

// The form's click handler is called directly; the file path lies in the temporary folder, where
// the test has put no such file.
TEST_F(ConfermaCertificatoForm, TheLinkWithoutACertificateFileShowsItsFullPath) {
    // No question is asked here, so the form does not free itself and the test has to own it.
    std::unique_ptr<TFormConfermaCertificato> form(ConfermaCertificato::Create());
    form->FileCertificato = dir_.File("Cert/Temp.cer");
    ui_.AnswerMessage(IDOK);
    form->LblVisualizzaCertificatoClick();
    EXPECT_EQ(ui_.Last().text,
              "Errore durante il caricamento del file '" + dir_.File("Cert/Temp.cer") + "'.");
}

TEST_F(ConfermaCertificatoForm, RendersWithTheExpiredWarning) {
    std::unique_ptr<TFormConfermaCertificato> form(ConfermaCertificato::Create());
    // In 2030 the certificate of 2027 has expired, so the warning is part of the layout. Prepara
    // fills the form without opening it as a modal dialog.
    form->Prepara(Certificato(seriale_, 2), EncodeDate(2030, 1, 1));
    EXPECT_EQ(form->windowTitle(), "Conferma certificato");
    for (const auto& [size, png] : {std::pair{QSize(420, 320), "FormConfermaCertificato_narrow"},
                                    std::pair{QSize(700, 420), "FormConfermaCertificato_wide"}}) {
        std::string problemi;
        // Gathers the problems into one string, so a failure lists them all for that size.
        for (const std::string& p : RenderProblems(*form, size, png)) problemi += p + "\n";
        EXPECT_EQ(problemi, "") << png;
    }
}

}  // namespace
