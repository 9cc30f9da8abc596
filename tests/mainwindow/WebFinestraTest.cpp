// The main window's web checks at start against a local server: the update panel, the
// notices panel and its click, and no request at all without a web service set.
#include <QTest>

#include "Support/Controlli.h"
#include "mail/Comunicazioni.h"
#include "mainwindow/Avvio.h"
#include "tests/mainwindow/Finestra.h"
#include "tests/testkit/ServerWeb.h"

namespace {

using testweb::ServerWeb;

class WebFinestra : public FinestraTest {
protected:
    void SetUp() override {
        FinestraTest::SetUp();
        WriteFileAtomically(dir_.File("app/Langs/Italiano.lng"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
    }
    void TearDown() override {
        finestra.reset();
        controlli_.Termina();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FinestraTest::TearDown();
    }
    // The start store names the web service (none when empty), then the window starts.
    void AvviaCon(const std::string& servizio) {
        std::string avvio = "[Avvio]\r\nSharedDir=" + Shared() + "\r\n";
        if (!servizio.empty()) avvio += "[Web]\r\nServizio=" + servizio + "\r\n";
        WriteFileAtomically(dir_.File("app/Config/Brumelta/ZelvanoVantix3.ini"), avvio);
        ScriviDitte({{"Alfa", {}}});
        Crea();
        controlli_.Collega();
        CreaFinestra();
        ASSERT_TRUE(Avvia());
        // Both threads answer, and their answers are handled.
        for (auto* t : {controlli_.VerificaVersione.get()}) ASSERT_NE(t, nullptr);
        ASSERT_NE(controlli_.ControlloComunicazioni, nullptr);
        controlli_.VerificaVersione->Join();
        controlli_.ControlloComunicazioni->Join();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    TempDir sito_;
    TControlliWeb controlli_;
};

struct CasoPannello {
    const char* nome;
    const char* lista;  // nullptr: the server is down
    const char* caption;
    QColor colore;
    const char* suggerimento;
};

class PannelloAggiornamenti : public WebFinestra,
                              public ::testing::WithParamInterface<CasoPannello> {};

TEST_P(PannelloAggiornamenti, ShowsWhatTheServerPublished) {
    const CasoPannello& c = GetParam();
    std::string servizio = "http://127.0.0.1:9/";
    std::unique_ptr<ServerWeb> server;
    if (c.lista) {
        WriteFileAtomically(sito_.File("updates/updates.txt"), c.lista);
        server = std::make_unique<ServerWeb>(sito_.Path(), false);
        servizio = server->Url("/servizio");
        // The address as a user may type it, without the final "/".
        WriteFileAtomically(sito_.File("servizio/updates/updates.txt"), c.lista);
    }
    AvviaCon(servizio);
    EXPECT_EQ(S(finestra->LblAggiornamenti->text()), c.caption);
    EXPECT_EQ(finestra->BtnAggiornamenti->Color(), c.colore);
    EXPECT_NE(GetHint(finestra->LblAggiornamenti).find(c.suggerimento), std::string::npos)
        << GetHint(finestra->LblAggiornamenti);
    if (server) {
        const std::vector<std::string> r = server->Requests();
        EXPECT_EQ(std::count(r.begin(), r.end(), "/servizio/updates/updates.txt"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casi, PannelloAggiornamenti,
    ::testing::Values(
        CasoPannello{"Uguale", "Zelvano 3=3.8.0\r\n", "3.8.0", QColor(0, 128, 0), "aggiornato"},
        CasoPannello{"Nuova", "Zelvano 3=3.10.0\r\n", "Aggiorna", QColor(255, 0, 0),
                     "versione più recente"},
        CasoPannello{"Vecchia", "Zelvano 3=3.7.9\r\n", "3.8.0", QColor(0, 128, 0), "aggiornato"},
        CasoPannello{"SenzaChiave", "Altro=4\r\n", "3.8.0", QColor(255, 128, 0),
                     "Non è stato possibile"},
        CasoPannello{"ServerGiu", nullptr, "3.8.0", QColor(255, 128, 0), "Non è stato possibile"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(WebFinestra, NoServiceSetAsksNothingOfAnyServer) {
    WriteFileAtomically(sito_.File("updates/updates.txt"), "Zelvano 3=3.9.0\r\n");
    ServerWeb server(sito_.Path(), false);
    AvviaCon("");
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(S(finestra->LblAggiornamenti->text()), "3.8.0");
    EXPECT_EQ(finestra->BtnAggiornamenti->Color(), QColor(255, 128, 0));
    EXPECT_FALSE(finestra->PnlContainerComunicazioni->isVisibleTo(finestra.get()));
}

// Unread notices show the panel; its click shows them and sets the panel again.
TEST_F(WebFinestra, TheNoticesPanelShowsTheUnreadNotices) {
    WriteFileAtomically(sito_.File("zv_comunicazioni.aspx"),
                        "uno#<p>Primo avviso</p>\r\ndue#<p>Secondo avviso</p>\r\n");
    ServerWeb server(sito_.Path(), false);
    AvviaCon(server.Url("/"));
    EXPECT_TRUE(finestra->PnlContainerComunicazioni->isVisibleTo(finestra.get()));
    EXPECT_EQ(S(finestra->LblComunicazioni->text()), "Sono presenti nuovi messaggi!");
    EXPECT_TRUE(finestra->PnlComunicazioni->isEnabled());
    const std::vector<std::string> r = server.Requests();
    EXPECT_EQ(std::count(r.begin(), r.end(), "/zv_comunicazioni.aspx?settore=Zelvano"), 1);

    // The first is confirmed as read, the second closed with "Annulla": still unread.
    ScriptedUi ui;
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormComunicazioni&>(d);
        EXPECT_TRUE(f.MostraProssima());
        QTest::mouseClick(f.CheckConfermaLettura, Qt::LeftButton);
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        EXPECT_NE(S(f.MessaggioHtml->toPlainText()).find("Secondo"), std::string::npos);
        QTest::mouseClick(f.BtnAnnulla, Qt::LeftButton);
        return f.result();
    });
    QTest::mouseClick(finestra->LblComunicazioni, Qt::LeftButton);
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(S(finestra->LblComunicazioni->text()), "Sono presenti nuovi messaggi!");
    EXPECT_TRUE(finestra->PnlContainerComunicazioni->isVisibleTo(finestra.get()));

    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormComunicazioni&>(d);
        EXPECT_TRUE(f.MostraProssima());
        EXPECT_NE(S(f.MessaggioHtml->toPlainText()).find("Secondo"), std::string::npos);
        QTest::mouseClick(f.CheckConfermaLettura, Qt::LeftButton);
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        return f.result();
    });
    QTest::mouseClick(finestra->PnlComunicazioni, Qt::LeftButton);
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(S(finestra->LblComunicazioni->text()), "Nessun nuovo messaggio");
    EXPECT_FALSE(finestra->PnlContainerComunicazioni->isVisibleTo(finestra.get()));
}

}  // namespace
