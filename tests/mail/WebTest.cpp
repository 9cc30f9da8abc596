// The version check, the notices download and the notices form against a local web server.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QTest>
#include <QUrl>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/ErrorReport.h"
#include "mail/CheckComunicazioniThread.h"
#include "mail/Comunicazioni.h"
#include "mail/VersionCheckerThread.h"
#include "platform/base/Codec.h"
#include "platform/base/Paths.h"
#include "platform/base/Synchronize.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ServerWeb.h"

namespace {

using testweb::ServerWeb;

// Runs the event loop until `fatto` or five seconds have passed.
template <class F>
bool Attendi(F fatto) {
    // Answers from the threads arrive through this thread's event loop, so a plain wait would
    // never see them. The closing call to fatto tells success from a timeout: after five seconds
    // it gives false unless the condition has come true in the meantime.
    QElapsedTimer t;
    t.start();
    while (!fatto() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return fatto();
}

class VersioneTest : public ::testing::Test {
protected:
    // sito_ is the folder the local server publishes; temp_ is where the threads leave what they
    // download. Keeping them apart lets a test check the downloaded copy by itself.
    TempDir sito_, temp_;
};

struct CasoVersione {
    const char* nome;
    const char* lista;
    // 1 when the published version is higher than the running one, 0 when it is not higher or
    // cannot be read as a version, -1 when the key or its value is missing.
    int esito;
};

class VersionePubblicata : public VersioneTest,
                           public ::testing::WithParamInterface<CasoVersione> {};

TEST_P(VersionePubblicata, ComparesWithTheRunningVersion) {
    WriteFileAtomically(sito_.File("updates/updates.txt"), GetParam().lista);
    ServerWeb server(sito_.Path(), false);
    TVersionCheckerThread t(server.Url("/updates/updates.txt"), temp_.Path());
    // The callback is left empty because VerificaVersione is called directly here: the thread is
    // never started and the result is the return value.
    t.ImpostaParametri("Zelvano 3", "3.8.0", {});
    EXPECT_EQ(t.VerificaVersione(), GetParam().esito);
    // The downloaded list stays in the folder byte for byte, even in the cases whose result is -1.
    EXPECT_EQ(ReadFileBytes(temp_.File("updates.upd")), GetParam().lista);
}

// Versions are compared number by number: 3.10.0 is above 3.8.0 because 10 is greater than 8,
// although as text it would sort below. The spaces around that value are ignored, and a value of
// spaces alone counts as missing. With a repeated key the first line decides, so 3.7 gives 0
// although 4.0 follows.
INSTANTIATE_TEST_SUITE_P(
    Casi, VersionePubblicata,
    ::testing::Values(CasoVersione{"Uguale", "Zelvano 3=3.8.0\r\n", 0},
                      CasoVersione{"Maggiore", "Altro=1\r\nZelvano 3= 3.10.0 \r\n", 1},
                      CasoVersione{"Minore", "Zelvano 3=3.7.9\r\n", 0},
                      CasoVersione{"ChiaveSenzaRiguardoAlleMaiuscole", "ZELVANO 3=3.9.0\r\n", 1},
                      CasoVersione{"PrimaRigaVince", "Zelvano 3=3.7\r\nZelvano 3=4.0\r\n", 0},
                      CasoVersione{"NonUnaVersione", "Zelvano 3=domani\r\n", 0},
                      CasoVersione{"SenzaChiave", "Zelvano 2=9.9.9\r\n", -1},
                      CasoVersione{"ValoreVuoto", "Zelvano 3=  \r\n", -1}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(VersioneTest, NoServerOrNoAddressGivesMinusOne) {
    WriteFileAtomically(sito_.File("updates/updates.txt"), "Zelvano 3=3.9.0\r\n");
    // This relies on nothing listening on port 9 of the local machine, so the connection fails.
    // The published file holds a higher version, which makes a wrong success visible as 1.
    TVersionCheckerThread giu("http://127.0.0.1:9/updates/updates.txt", temp_.Path());
    giu.ImpostaParametri("Zelvano 3", "3.8.0", {});
    EXPECT_EQ(giu.VerificaVersione(), -1);
    EXPECT_FALSE(FileExists(temp_.File("updates.upd")));

    ServerWeb server(sito_.Path(), false);
    // The server is running so that its request list can show that an empty address causes no
    // request.
    TVersionCheckerThread senza("", temp_.Path());
    senza.ImpostaParametri("Zelvano 3", "3.8.0", {});
    EXPECT_EQ(senza.VerificaVersione(), -1);
    EXPECT_TRUE(server.Requests().empty());
}

// The thread's answer and its failures reach the main thread; failures at level 2 only.
TEST_F(VersioneTest, TheThreadAnswersOnTheMainThread) {
    std::vector<TErrorInfo> errori;
    // The sink keeps a reference to errori and the former sink is put back at the end, because the
    // vector does not outlive this test.
    TErrorReportSink prima = SetErrorReportSink([&](const TErrorInfo& e) { errori.push_back(e); });
    WriteFileAtomically(sito_.File("updates/updates.txt"), "Zelvano 3=3.9.0\r\n");
    ServerWeb server(sito_.Path(), true);
    SetHttpAuthorityFile(testweb::Certificates() + "ca.pem");
    // 99 is none of the possible results (-1, 0, 1), so it stands for "no answer yet" in the wait
    // below.
    int esito = 99;
    bool principale = false;
    {
        TVersionCheckerThread t(server.Url("/updates/updates.txt"), temp_.Path());
        t.ImpostaParametri("Zelvano 3", "3.8.0", [&](int e) {
            esito = e;
            // Recorded inside the callback, since only there can the test tell which thread is
            // making the call.
            principale = IsMainThread();
        });
        t.Resume();
        EXPECT_TRUE(Attendi([&] { return esito != 99; }));
    }
    EXPECT_EQ(esito, 1);
    EXPECT_TRUE(principale);
    EXPECT_TRUE(errori.empty());

    // An untrusted certificate: -1, and the failure is reported without a box.
    SetHttpAuthorityFile(testweb::Certificates() + "altra-ca.pem");
    // Back to the "no answer yet" mark; otherwise the 1 left by the first run would end the next
    // wait at once.
    esito = 99;
    {
        TVersionCheckerThread t(server.Url("/updates/updates.txt"), temp_.Path());
        t.ImpostaParametri("Zelvano 3", "3.8.0", [&](int e) { esito = e; });
        t.Resume();
        EXPECT_TRUE(Attendi([&] { return esito != 99; }));
    }
    EXPECT_EQ(esito, -1);
    ASSERT_FALSE(errori.empty());
    for (const TErrorInfo& e : errori) {
        EXPECT_EQ(e.level, 2);
        EXPECT_EQ(e.sourceFile, "VersionCheckerThread");
    }
    // One failed download may report more than once: the first report carries the certificate
    // message, the last one names the function that gave up.
    EXPECT_EQ(errori.back().functionName, "ScaricaFile");
    EXPECT_NE(errori.front().message.find("Certificato del server non valido"), std::string::npos);
    SetHttpAuthorityFile("");
    SetErrorReportSink(prima);
}

TEST_F(VersioneTest, NoticesArriveAsLinesAndAFailureAsNone) {
    // The second line has no "#" on purpose: the thread hands lines over as they came, and sorting
    // out unusable ones is left to TrovaComunicazioneNonLetta.
    WriteFileAtomically(sito_.File("zv_comunicazioni.aspx"), "a1#<b>Uno</b>\r\nsenza\r\n");
    ServerWeb server(sito_.Path(), false);
    const TStringList* ricevute = nullptr;
    TStringList copia;
    bool arrivate = false;
    {
        TCheckComunicazioniThread t(temp_.Path());
        t.ImpostaParametri(server.Url("/zv_comunicazioni.aspx?settore=Zelvano"), "ID-1",
                           [&](const TStringList* r) {
                               ricevute = r;
                               // The lines are copied while the callback runs. The pointer itself
                               // is afterwards only compared with null, so nothing depends on how
                               // long the thread keeps its list.
                               if (r) copia.Assign(*r);
                               arrivate = true;
                           });
        t.Resume();
        EXPECT_TRUE(Attendi([&] { return arrivate; }));
    }
    ASSERT_NE(ricevute, nullptr);
    ASSERT_EQ(copia.Count(), 2);
    EXPECT_EQ(copia[0], "a1#<b>Uno</b>");
    EXPECT_EQ(copia[1], "senza");
    // The identifier is never sent.
    EXPECT_EQ(server.Requests(),
              std::vector<std::string>{"/zv_comunicazioni.aspx?settore=Zelvano"});
    EXPECT_TRUE(FileExists(temp_.File("comunicazioni.rgt")));

    // A failed download drops the old copy and hands over no lines.
    TCheckComunicazioniThread giu(temp_.Path());
    // It uses the same temp_ folder as the successful download, so comunicazioni.rgt exists before
    // this call and its absence afterwards proves the removal. Execute runs directly on the test's
    // thread.
    giu.ImpostaParametri(server.Url("/manca.aspx"), "ID-1", {});
    EXPECT_EQ(giu.Execute().Count(), 0);
    EXPECT_FALSE(FileExists(temp_.File("comunicazioni.rgt")));
    TCheckComunicazioniThread senza(temp_.Path());
    senza.ImpostaParametri("", "ID-1", {});
    EXPECT_EQ(senza.Execute().Count(), 0);
}

// The notices form over the data module's read state.
class ComunicazioniTest : public DataFolderTest {
protected:
    // dc exists only after Crea, so the table can be opened only then, and only if Crea has not
    // already opened it.
    void SetUp() override {
        DataFolderTest::SetUp();
        WriteFileAtomically(dir_.File("app/Langs/Italiano.lng"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
        Crea();
        if (!dc->TabellaComunicazioni.Active()) dc->TabellaComunicazioni.Open();
    }
    // Objects waiting on deleteLater are destroyed here, before the base class takes down what
    // they may still use.
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DataFolderTest::TearDown();
    }
    // Adds a row straight to the open table without going through the form. The identifier is
    // stored as given, so a caller must cut a long one to 32 characters itself.
    void Segna(const std::string& id, bool letto) {
        TDataSet& t = dc->TabellaComunicazioni;
        t.Append();
        t.FieldByName("IdMessaggio")->SetAsString(id);
        t.FieldByName("Letto")->SetAsBoolean(letto);
        t.Post();
    }
    // The read state as saved: the table file loaded again.
    std::map<std::string, bool> Salvato() {
        // A separate table is filled from the file, so a row that exists only in dc's open table
        // does not appear here. Rows with the same identifier fall together in the map, the last
        // one winning.
        auto t = CreateDesignedTable("TabellaComunicazioni");
        dc->CaricaTabella(dc->VerificaTabellaCondivisa("Comunicazioni"), t.get(), "Data",
                          "Comunicazioni");
        std::map<std::string, bool> r;
        for (t->First(); !t->Eof(); t->Next())
            r[t->FieldByName("IdMessaggio")->AsString()] = t->FieldByName("Letto")->AsBoolean();
        return r;
    }
    static TStringList Righe(std::initializer_list<const char*> righe) {
        TStringList l;
        for (const char* r : righe) l.Add(r);
        return l;
    }
};

TEST_F(ComunicazioniTest, UnreadNoticesAreFoundByTheirFirst32Characters) {
    const std::string lungo(40, 'x');
    Segna("letto", true);
    Segna("nonletto", false);
    Segna(lungo.substr(0, 32), true);
    // By index: 0 has no "#", 1 has an empty identifier, 2 is stored as read, 3 matches the stored
    // row once its 40 characters are cut to 32, 4 is stored as unread, 5 and 6 have no row.
    const TStringList righe = Righe({"senza cancelletto", "#senza identificativo", "letto#a",
                                     (lungo + "#b").c_str(), "nonletto#c", "nuovo#d", "Letto#e"});
    int i = -1;
    // The search includes the start index and puts the index of the line it found in i, so a
    // caller goes on from i + 1.
    EXPECT_EQ(TrovaComunicazioneNonLetta(righe, 0, i), "nonletto#c");
    EXPECT_EQ(i, 4);
    EXPECT_EQ(TrovaComunicazioneNonLetta(righe, 5, i), "nuovo#d");
    EXPECT_EQ(i, 5);
    // The identifier's case counts.
    EXPECT_EQ(TrovaComunicazioneNonLetta(righe, 6, i), "Letto#e");
    // Starting at 7, the number of lines, is allowed: the result is empty and i becomes -1, as
    // when nothing is left.
    EXPECT_EQ(TrovaComunicazioneNonLetta(righe, 7, i), "");
    EXPECT_EQ(i, -1);
    EXPECT_EQ(TrovaComunicazioneNonLetta(Righe({"a", "b"}), 0, i), "");
}

TEST_F(ComunicazioniTest, ConfirmingWalksTheUnreadNoticesAndSavesAtOnce) {
    const std::string lungo(40, 'y');
    // "uno" appears twice so that confirming the first line must also settle the third. The last
    // identifier has 40 characters and is stored by its first 32.
    const TStringList righe = Righe({"uno#<p>Primo</p>", "due#<p>Secondo</p>",
                                     "uno#<p>Primo ancora</p>", (lungo + "#<p>Lungo</p>").c_str()});
    ScriptedUi ui;
    // The handler has to be in place before MostraComunicazioni, which returns only after the
    // dialog is answered.
    ui.AnswerModal([&](QDialog& d) {
        auto& f = dynamic_cast<TFormComunicazioni&>(d);
        EXPECT_EQ(S(f.windowTitle()), "Comunicazioni");
        EXPECT_TRUE(f.MostraProssima());
        EXPECT_NE(S(f.MessaggioHtml->toPlainText()).find("Primo"), std::string::npos);
        // Read: it is stored at once, and its second line is skipped too.
        QTest::mouseClick(f.CheckConfermaLettura, Qt::LeftButton);
        EXPECT_TRUE(f.CheckConfermaLettura->isChecked());
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        // Checked while the form is still open: each confirmation is written to the file, not
        // gathered until closing.
        EXPECT_EQ(Salvato(), (std::map<std::string, bool>{{"uno", true}}));
        // The tick is cleared for the next notice, so reading one never confirms the following
        // one.
        EXPECT_FALSE(f.CheckConfermaLettura->isChecked());
        EXPECT_NE(S(f.MessaggioHtml->toPlainText()).find("Secondo"), std::string::npos);
        // Not ticked: stored as not read, and the form goes on.
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        EXPECT_NE(S(f.MessaggioHtml->toPlainText()).find("Lungo"), std::string::npos);
        QTest::mouseClick(f.CheckConfermaLettura, Qt::LeftButton);
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        // With no unread notice left after the last confirmation, the form closes itself with
        // mrOk.
        EXPECT_EQ(f.result(), mrOk);
        return f.result();
    });
    MostraComunicazioni(righe);
    EXPECT_EQ(Salvato(), (std::map<std::string, bool>{
                             {"uno", true}, {"due", false}, {lungo.substr(0, 32), true}}));
    // Next time only the one confirmed without the tick comes back.
    int i = -1;
    // A row stored as not read counts like a missing one, so "due" comes back. From index 2 there
    // is only the second "uno" and the long one, both read, hence the empty result.
    EXPECT_EQ(TrovaComunicazioneNonLetta(righe, 0, i), "due#<p>Secondo</p>");
    EXPECT_EQ(TrovaComunicazioneNonLetta(righe, 2, i), "");
}

TEST_F(ComunicazioniTest, CancelRecordsNothingAndNoUnreadShowsNoForm) {
    const TStringList righe = Righe({"uno#<p>Primo</p>"});
    ScriptedUi ui;
    ui.AnswerModal([&](QDialog& d) {
        auto& f = dynamic_cast<TFormComunicazioni&>(d);
        EXPECT_TRUE(f.MostraProssima());
        // The tick alone stores nothing; only BtnConferma does. Cancelling after ticking is
        // therefore the case that matters.
        QTest::mouseClick(f.CheckConfermaLettura, Qt::LeftButton);
        QTest::mouseClick(f.BtnAnnulla, Qt::LeftButton);
        return f.result();
    });
    MostraComunicazioni(righe);
    EXPECT_TRUE(Salvato().empty());
    // The open table is checked besides the file, since a row left there could be saved by a later
    // confirmation.
    EXPECT_EQ(dc->TabellaComunicazioni.RecordCount(), 0);
    // Without an unread notice nothing is shown (the scripted user would fail the test).
    MostraComunicazioni(Righe({"senza", "#vuoto"}));
}

// Handles the desktop opener's http and https requests in place of a browser.
class Apritore : public QObject {
    Q_OBJECT
public:
    int aperti = 0;
public slots:
    // QDesktopServices calls this slot by its name, "Apri", which needs the Q_OBJECT data and so
    // the .moc include at the end.
    void Apri(const QUrl&) { ++aperti; }
};

// A notice with bold text, a link and an image: the bold text shows, the image is never
// asked of the server, and a click on the link opens nothing.
TEST_F(ComunicazioniTest, ANoticeSendsNothingAnywhere) {
    TempDir sito;
    // The image exists on the server, so a request for it would be possible and would show in the
    // request list.
    WriteFileAtomically(sito.File("img.png"), "non un'immagine");
    ServerWeb server(sito.Path(), false);
    const std::string riga = "web#<p>Avviso <b>importante</b>: <a href=\"" +
                             server.Url("/pagina.htm") + "\">leggi qui la pagina</a> <img src=\"" +
                             server.Url("/img.png") + "\"> <img src=\"file:///etc/hostname\"></p>";
    const TStringList righe = Righe({riga.c_str()});
    Apritore apritore;
    // The handlers replace the system's opener for the whole process and point at a local object,
    // so they are removed again at the end.
    for (const char* schema : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(schema, &apritore, "Apri");
    // The form is created without a modal loop and owned here, so the test can work on it
    // directly.
    std::unique_ptr<TFormComunicazioni> f(Comunicazioni::Create(righe));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->MostraProssima());
    EXPECT_TRUE(RenderProblems(*f, QSize(520, 380), "FormComunicazioni").empty());
    EXPECT_NE(S(f->MessaggioHtml->toPlainText()).find("Avviso importante"), std::string::npos);
    EXPECT_NE(f->MessaggioHtml->toHtml().indexOf("font-weight:700"), -1);
    // The web image and the file image must each be refused. It is a minimum because a document
    // may ask for the same resource again.
    EXPECT_GE(f->MessaggioHtml->RisorseRifiutate, 2);

    // Finds the link on screen and clicks it.
    QWidget* vista = f->MessaggioHtml->viewport();
    // anchorAt expects document coordinates. The viewport coordinates of the scan match them as
    // long as the view is not scrolled, which holds for this short notice.
    QAbstractTextDocumentLayout* layout = f->MessaggioHtml->document()->documentLayout();
    QPoint punto(-1, -1);
    // The inner break leaves only the row, so the outer condition on punto.x() ends the scan.
    // Steps of two pixels are finer than a line of text.
    for (int y = 0; y < vista->height() && punto.x() < 0; y += 2)
        for (int x = 0; x < vista->width(); x += 2)
            if (!layout->anchorAt(QPointF(x, y)).isEmpty()) {
                punto = QPoint(x, y);
                break;
            }
    ASSERT_GE(punto.x(), 0) << "the link is not on screen";
    QTest::mouseClick(vista, Qt::LeftButton, {}, punto);
    // Lets anything the click may have queued run before the counts are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(apritore.aperti, 0);
    // An empty source shows that the viewer did not follow the link itself; the text check after
    // it shows that the notice is still displayed.
    EXPECT_TRUE(f->MessaggioHtml->source().isEmpty());
    EXPECT_NE(S(f->MessaggioHtml->toPlainText()).find("Avviso importante"), std::string::npos);
    EXPECT_TRUE(server.Requests().empty());
    for (const char* schema : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(schema);
}

}  // namespace

#include "WebTest.moc"
