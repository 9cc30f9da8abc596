// The main window's web checks at start against a local server: the update panel, the
// notices panel and its click, and no request at all without a web service set.
#include <QTest>

#include <sys/stat.h>

#include <QListWidget>

#include "Support/ConfermaLista.h"
#include "Support/Controlli.h"
#include "mail/Comunicazioni.h"
#include "mainwindow/Avvio.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/report/TemplateFile.h"
#include "tests/mainwindow/Finestra.h"
#include "tests/testkit/ServerWeb.h"
#include "viewers/trillo/FormTrillo.h"

namespace {

using testweb::ServerWeb;

// Fixture for the checks that run on their own threads when the window starts. Each test fills
// sito_ and usually serves it with a ServerWeb, then calls AvviaCon, which returns once both
// checks have answered and the window has handled the answers.
class WebFinestra : public FinestraTest {
protected:
    void SetUp() override {
        FinestraTest::SetUp();
        WriteFileAtomically(dir_.File("app/Langs/Italiano.lng"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
    }
    void TearDown() override {
        // The window goes before the checks are stopped, and deleteLater objects are delivered by
        // hand, all before the base class takes down what they were built on.
        finestra.reset();
        controlli_.Termina();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FinestraTest::TearDown();
    }
    // The start store names the web service (none when empty), then the window starts.
    void AvviaCon(const std::string& servizio) {
        // Without a service the whole [Web] section is left out, which is how a program with no
        // web service is set up. The file must be written before Crea and the start that read it.
        std::string avvio = "[Avvio]\r\nSharedDir=" + Shared() + "\r\n";
        if (!servizio.empty()) avvio += "[Web]\r\nServizio=" + servizio + "\r\n";
        WriteFileAtomically(dir_.File("app/Config/Brumelta/ZelvanoVantix3.ini"), avvio);
        ScriviDitte({{"Alfa", {}}});
        Crea();
        // The checks are connected before the window starts, because the start is what launches
        // them.
        controlli_.Collega();
        CreaFinestra();
        ASSERT_TRUE(Avvia());
        // Both threads answer, and their answers are handled.
        for (auto* t : {controlli_.VerificaVersione.get()}) ASSERT_NE(t, nullptr);
        ASSERT_NE(controlli_.ControlloComunicazioni, nullptr);
        // Join waits for the thread's work, but its answer still has to reach the window through
        // the event queue. The rounds below deliver it, along with events posted while others were
        // being handled.
        controlli_.VerificaVersione->Join();
        controlli_.ControlloComunicazioni->Join();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    TempDir sito_;
    TControlliWeb controlli_;
};

// One published list and the panel it must give: caption, colour and a piece of the hint.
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
    // Used as it stands when the case has no list: the test starts no server there, so the request
    // fails.
    std::string servizio = "http://127.0.0.1:9/";
    std::unique_ptr<ServerWeb> server;
    if (c.lista) {
        WriteFileAtomically(sito_.File("updates/updates.txt"), c.lista);
        server = std::make_unique<ServerWeb>(sito_.Path(), false);
        // The list is also put under this path. The program must add the missing slash, and the
        // count at the end of the test checks that exactly this file was asked for, once.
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

// The running version is 3.8.0. 3.10.0 counts as newer because the parts are compared as numbers;
// as text it would sort before 3.8.0. Green means up to date and red an update, while orange
// stands for an unknown state, be it a list without the program's key or a server that is down.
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
    // A newer version is published on purpose: had the program read it, the caption would be
    // "Aggiorna" and the colour red.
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
    // One notice per line, its identifier before the "#" and its HTML after it.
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
        // Brings up the first notice; confirming it with the box ticked moves the same dialog on
        // to the second.
        EXPECT_TRUE(f.MostraProssima());
        QTest::mouseClick(f.CheckConfermaLettura, Qt::LeftButton);
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        EXPECT_NE(S(f.MessaggioHtml->toPlainText()).find("Secondo"), std::string::npos);
        QTest::mouseClick(f.BtnAnnulla, Qt::LeftButton);
        return f.result();
    });
    QTest::mouseClick(finestra->LblComunicazioni, Qt::LeftButton);
    EXPECT_EQ(ui.Pending(), 0);
    // One of the two notices is still unread, so the panel keeps its caption and stays visible.
    EXPECT_EQ(S(finestra->LblComunicazioni->text()), "Sono presenti nuovi messaggi!");
    EXPECT_TRUE(finestra->PnlContainerComunicazioni->isVisibleTo(finestra.get()));

    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormComunicazioni&>(d);
        EXPECT_TRUE(f.MostraProssima());
        // The first notice was remembered as read, so this time the dialog begins with the second.
        EXPECT_NE(S(f.MessaggioHtml->toPlainText()).find("Secondo"), std::string::npos);
        QTest::mouseClick(f.CheckConfermaLettura, Qt::LeftButton);
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        return f.result();
    });
    // The click goes to the panel here and to its label before, as both must open the notices.
    QTest::mouseClick(finestra->PnlComunicazioni, Qt::LeftButton);
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(S(finestra->LblComunicazioni->text()), "Nessun nuovo messaggio");
    EXPECT_FALSE(finestra->PnlContainerComunicazioni->isVisibleTo(finestra.get()));
}

// "Scarica formati" starts the viewer of the program folder with the tab list and the
// download folder, and asks for a restart when it downloaded something.
TEST_F(WebFinestra, DownloadingFormatsStartsTheViewerAndAsksForARestart) {
    AvviaCon("https://servizio.esempio.it");
    const std::string programma = dir_.File("app/ReportUpdater/Trillo");
    auto scrivi = [&](int uscita) {
        WriteFileAtomically(programma, "#!/bin/sh\npwd > \"" + dir_.File("argomenti") +
                                           "\"\nfor a in \"$@\"; do echo \"$a\" >> \"" +
                                           dir_.File("argomenti") + "\"; done\nexit " +
                                           std::to_string(uscita) + "\n");
        chmod(programma.c_str(), 0755);
    };
    QAction* comando = finestra->findChild<QAction*>("PopScaricaFormati");
    ASSERT_NE(comando, nullptr);
    EXPECT_TRUE(comando->isEnabled());
    scrivi(1);
    ScriptedUi ui;
    ui.AnswerMessage(IDOK);
    comando->trigger();
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(ui.Last().text,
              "Le modifiche apportate saranno attivate al prossimo avvio di ZelvanoVantix.");
    TStringList argomenti;
    argomenti.LoadFromFile(dir_.File("argomenti"));
    ASSERT_EQ(argomenti.Count(), 3);
    // The first line is the working folder, not an argument; pwd prints it without the final
    // slash, which is added for the comparison.
    EXPECT_EQ(argomenti[0] + "/", dir_.File("app/ReportUpdater/"));
    EXPECT_EQ(argomenti[1], "https://servizio.esempio.it/applications/zelvanovantix/tab_list.txt");
    EXPECT_EQ(argomenti[2], Shared() + "ReportUpdates/");
    EXPECT_TRUE(DirectoryExists(Shared() + "ReportUpdates"));

    // Nothing downloaded: no question.
    scrivi(0);
    // The history still holds the message of the first run, so its length is compared, not its
    // content.
    const std::size_t prima = ui.History().size();
    comando->trigger();
    EXPECT_EQ(ui.History().size(), prima);
}

// A template downloaded in the viewer from the local server is offered at the next company
// opening and, once confirmed, is one of the type's styles.
TEST_F(WebFinestra, ADownloadedTemplateIsInstalledAtTheNextOpening) {
    AvviaCon("");
    const std::string tipo = finestra->TipologiaCorrente();
    // The name begins with the window's current document type, which ties the template to that
    // type's list of styles.
    const std::string nome = tipo + ".Scaricato.frf";
    TfrTemplate modello;
    modello.title = "Scaricato";
    WriteFileAtomically(sito_.File("formati/" + nome), SaveTemplateToString(modello));
    WriteFileAtomically(sito_.File("formati/pagina.htm"),
                        "<html><body><a href=\"download:" + nome + "\">Scarica</a></body></html>");
    ServerWeb server(sito_.Path(), false);
    WriteFileAtomically(sito_.File("tab_list.txt"),
                        "Formati=" + server.Url("/formati/pagina.htm") + "\r\n");
    {
        // The viewer gets the same two values that the command passes to the program: the tab list
        // and the download folder. The block ends its life before the company is opened again.
        TFormTrillo trillo({server.Url("/tab_list.txt"), SharedSubDir("ReportUpdates")});
        trillo.show();
        QCoreApplication::processEvents();
        // The link is followed by a direct call with the same text as the page's href, so the test
        // needn't wait for the page to load or find where to click.
        trillo.HtmlViewHotSpotClick("download:" + nome);
        EXPECT_EQ(trillo.ExitCode(), 1);
    }
    // The report folder is backed up before the installation, through the backup library.
    ScopedLibsFolder libs(ZV_LIBS_DIR);
    ScriptedUi ui;
    ui.AnswerModal([&](QDialog& d) {
        auto& lista = dynamic_cast<TFormConfermaLista&>(d);
        // Exactly the one downloaded template is offered.
        EXPECT_EQ(lista.Lista->count(), 1);
        QTest::mouseClick(lista.BtnConferma, Qt::LeftButton);
        return 1;
    });
    // Opening the company again, even the same one, is what offers the downloaded templates. The
    // style list is then refreshed by hand before it is searched.
    finestra->ApriAzienda("Alfa");
    EXPECT_EQ(ui.Pending(), 0);
    finestra->AggiornaElencoStili();
    bool trovato = false;
    for (int i = 0; i < finestra->EditStile->count(); ++i)
        trovato = trovato || S(finestra->EditStile->itemText(i)) == "Scaricato";
    EXPECT_TRUE(trovato);
}

}  // namespace
