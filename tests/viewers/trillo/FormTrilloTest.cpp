// The download viewer through its widgets against a local web site, and the real program.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <filesystem>

#include "Support/Cartelle.h"
#include "Support/Controlli.h"
#include "Support/Sistema.h"
#include "platform/base/Codec.h"
#include "platform/base/SafeFile.h"
#include "platform/base/SysUtils.h"
#include "platform/ini/IniFile.h"
#include "tests/testkit/FormRender.h"
#include "tests/testkit/ScriptedUi.h"
#include "tests/testkit/ServerWeb.h"
#include "tests/testkit/TempDir.h"
#include "viewers/trillo/FormTrillo.h"

namespace {

namespace fs = std::filesystem;
using testweb::ServerWeb;

// The smallest GIF: one transparent pixel.
const char kGif[] =
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
    "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";

std::vector<std::string> Voci(QListWidget* lista) {
    std::vector<std::string> r;
    for (int i = 0; i < lista->count(); ++i) r.push_back(S(lista->item(i)->text()));
    return r;
}

// True when the text occurs anywhere in a row, so a check can name just the telling part of a
// longer message or request.
bool Contiene(const std::vector<std::string>& righe, const std::string& testo) {
    for (const std::string& r : righe)
        if (r.find(testo) != std::string::npos) return true;
    return false;
}

// The fixture site: a tab list, a page with every kind of link, images and forms.
class TrilloTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings, program folder and downloads all lie under `dati_`, apart from the served site
        // in `sito_`. This lets a test look through `dati_` for whatever the viewer wrote.
        setenv("XDG_DATA_HOME", dati_.File("xdg").c_str(), 1);
        SetAppDir(dati_.File("programma/"));
        const std::string s = sito_.Path();
        WriteFileAtomically(s + "files/valido.frf",
                            ReadFileBytes(ZV_SOURCE_DIR "/platform/report/templates/Empty.frf"));
        WriteFileAtomically(s + "files/nome spazio.frf",
                            ReadFileBytes(ZV_SOURCE_DIR "/platform/report/templates/Empty.frf"));
        // The name ends in ".frf" but the content is a shell script, so only a check of the
        // content can tell it from a template.
        WriteFileAtomically(s + "files/finto.frf", "#!/bin/sh\necho eseguito > /tmp/x\n");
        WriteFileAtomically(s + "files/leggimi.txt", "testo");
        // This copy lies at the root of the site, where a link with too many ".." has to end up.
        WriteFileAtomically(s + "x.frf",
                            ReadFileBytes(ZV_SOURCE_DIR "/platform/report/templates/Empty.frf"));
        QImage immagine(4, 3, QImage::Format_RGB32);
        immagine.fill(Qt::red);
        fs::create_directories(s + "a/img");
        ASSERT_TRUE(immagine.save(Q(s + "a/img/rossa.png"), "PNG"));
        ASSERT_TRUE(immagine.save(Q(s + "a/img/foto.jpeg"), "JPEG"));
        ASSERT_TRUE(immagine.save(Q(s + "a/img/vecchia.bmp"), "BMP"));
        // The length is given because the GIF holds zero bytes, at which a plain string conversion
        // would stop. The -1 leaves out the terminator of the literal.
        WriteFileAtomically(s + "a/img/punto.gif", std::string(kGif, sizeof kGif - 1));
        WriteFileAtomically(s + "a/img/nota.txt", "non un'immagine");
        // The page lies in "/a/b/", so "../../files/" means "/files/" and "../img/" means
        // "/a/img/". The links cover valid, false, missing and local targets. Two forms are
        // present so that a query mixing their fields would be noticed.
        WriteFileAtomically(
            s + "a/b/pagina.htm",
            "<html><head><meta name=\"title\" content=\"Formati disponibili\"></head><body>"
            "<p>Scegliere un <b>formato</b>.</p>"
            "<p><a href=\"download:../../files/valido.frf\">Valido</a></p>"
            "<p><a href=\"download:../../files/finto.frf\">Finto</a></p>"
            "<p><a href=\"download:../../files/manca.frf\">Manca</a></p>"
            "<p><a href=\"download:../../files/nome spazio.frf\">Spazio</a></p>"
            "<p><a href=\"download:../../../../../x.frf\">Su</a></p>"
            "<p><a href=\"download:../../files/leggimi.txt\">Testo</a></p>"
            "<p><a href=\"download:file:///etc/passwd\">Locale</a></p>"
            "<p><a href=\"show:../img/rossa.png\">Png</a></p>"
            "<p><a href=\"show:../img/foto.jpeg\">Jpeg</a></p>"
            "<p><a href=\"https://www.esempio.it/x\">Sito</a></p>"
            "<p><a href=\"mailto:info@esempio.it\">Posta</a></p>"
            "<p><a href=\"javascript:alert(1)\">Script</a></p>"
            "<p><a href=\"file:///etc/passwd\">File</a></p>"
            "<p><img src=\"../img/rossa.png\"><img src=\"../img/foto.jpeg\">"
            "<img src=\"../img/punto.gif\"><img src=\"../img/vecchia.bmp\">"
            "<img src=\"../img/nota.txt\"><img src=\"file:///etc/hostname\"></p>"
            "<form action=\"cerca.htm\" method=\"get\"><input type=\"text\" name=\"q\">"
            "<input type=\"checkbox\" name=\"c\"><select name=\"s\"><option value=\"1\">Uno"
            "<option value=\"2\" selected>Due</select><input type=\"submit\" value=\"Cerca\">"
            "</form><form action=\"altro.htm\"><input name=\"z\" value=\"no\"></form>"
            "</body></html>");
        WriteFileAtomically(s + "a/b/cerca.htm", "<html><body><p>Risultati</p></body></html>");
        // The server must exist before the tab list is written, because the list holds an absolute
        // address that only the server can give.
        server_ = std::make_unique<ServerWeb>(s, false);
        WriteFileAtomically(s + "tab_list.txt", "Formati=" + server_->Url("/a/b/pagina.htm") +
                                                    "\r\nVuota=\r\nSpazi=   \r\n");
        // Records the targets instead of starting a browser or mail program. It refers to this
        // fixture, so `TearDown` has to remove it.
        SetDesktopOpener([this](const std::string& t) {
            aperti_.push_back(t);
            return true;
        });
    }
    void TearDown() override {
        // The window goes first, while the server, the opener and the application folder it was
        // made with are still in place.
        finestra_.reset();
        SetDesktopOpener(nullptr);
        SetAppDir("");
    }
    std::string Download() const { return dati_.File("ReportUpdates/"); }
    void Apri(bool conCartella = true) {
        // The first argument is the tab list's address and the second the download folder. Leaving
        // out the second is how a test gets a viewer that may not download.
        std::vector<std::string> argomenti = {server_->Url("/tab_list.txt")};
        if (conCartella) argomenti.push_back(Download());
        finestra_ = std::make_unique<TFormTrillo>(argomenti);
        finestra_->resize(900, 700);
        finestra_->show();
        QCoreApplication::processEvents();
    }
    // Clicks the link with that text in the view, as the user does.
    void Clicca(const std::string& href) {
        TVistaTrillo* vista = finestra_->HtmlView;
        // Tries points of the viewport on a 3-pixel grid until one lies on the wanted link, then
        // scrolls by half a view and tries again. The scan only goes down from the current
        // position, so several links should be clicked in page order once the view has scrolled.
        for (int i = 0; i < 20; ++i) {
            // The comparison is with the `href` as written in the page, not with the visible text
            // or the resolved address.
            const QString cercato = Q(href);
            QAbstractTextDocumentLayout* l = vista->document()->documentLayout();
            QWidget* v = vista->viewport();
            for (int y = 0; y < v->height(); y += 3)
                for (int x = 0; x < v->width(); x += 3)
                    if (l->anchorAt(QPointF(x, y) + QPointF(vista->horizontalScrollBar()->value(),
                                                            vista->verticalScrollBar()->value())) ==
                        cercato) {
                        QTest::mouseMove(v, QPoint(x, y));
                        QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(x, y));
                        return;
                    }
            vista->verticalScrollBar()->setValue(vista->verticalScrollBar()->value() +
                                                 v->height() / 2);
        }
        // This failure does not stop the test, so the checks after it still run.
        ADD_FAILURE() << "link not on the page: " << href;
    }
    std::vector<std::string> Richieste() const { return server_->Requests(); }

    // Destruction runs in reverse order, so the server ends before the folder object of the site
    // it serves.
    TempDir sito_, dati_;
    std::unique_ptr<ServerWeb> server_;
    std::unique_ptr<TFormTrillo> finestra_;
    std::vector<std::string> aperti_;
};

TEST_F(TrilloTest, TheTabListGivesOneTabAndItsPageWithImages) {
    Apri();
    ASSERT_EQ(finestra_->Tabs->count(), 1);
    EXPECT_EQ(S(finestra_->Tabs->tabText(0)), "Formati");
    // The list also has a row with an empty address and one with only blanks. Neither may become a
    // tab.
    EXPECT_EQ(finestra_->UrlTab(), std::vector<std::string>{server_->Url("/a/b/pagina.htm")});
    EXPECT_EQ(finestra_->PaginaCorrente(), server_->Url("/a/b/pagina.htm"));
    EXPECT_EQ(S(finestra_->TtlPagina->text()), "Formati disponibili");
    EXPECT_NE(S(finestra_->HtmlView->toPlainText()).find("Scegliere un formato."),
              std::string::npos);
    EXPECT_EQ(S(finestra_->windowTitle()), "Trillupdate - Aggiornamenti Brumelta");
    // Every image is asked of the server by its absolute URL; the local one never.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return finestra_->HtmlView->ImmaginiInAttesa() == 0; }, 30000));
    // Taken only after no image is waiting any more, since images load in the background and an
    // earlier copy of the requests could miss some.
    const std::vector<std::string> r = Richieste();
    for (const char* img : {"/a/img/rossa.png", "/a/img/foto.jpeg", "/a/img/punto.gif",
                            "/a/img/vecchia.bmp", "/a/img/nota.txt"})
        EXPECT_TRUE(Contiene(r, img)) << img;
    EXPECT_TRUE(
        Contiene(Voci(finestra_->ListaMessaggi), "Immagine ignorata: file:///etc/hostname"));
    EXPECT_TRUE(Contiene(Voci(finestra_->ListaMessaggi), "hdr>HTTP/1.0 200"));
    // Decoded by the upper-cased extension; any other extension is no image.
    for (const char* img :
         {"../img/rossa.png", "../img/foto.jpeg", "../img/punto.gif", "../img/vecchia.bmp"})
        EXPECT_FALSE(finestra_->HtmlViewImageRequest(img).isNull()) << img;
    EXPECT_TRUE(finestra_->HtmlViewImageRequest("../img/nota.txt").isNull());
    // The decoded picture has the 4 by 3 pixels drawn in `SetUp`, so it really came from the
    // served file.
    EXPECT_EQ(finestra_->HtmlViewImageRequest("../img/rossa.png").size(), QSize(4, 3));
    EXPECT_TRUE(RenderProblems(*finestra_, QSize(900, 700), "FormTrillo").empty());
}

// Six images the server holds back: the page is shown and the window goes on; once the server
// answers, each image takes its place.
TEST_F(TrilloTest, ImagesArriveWithoutHoldingTheWindow) {
    std::string immagini;
    // The different "n" makes six separate addresses, so that one answer cannot serve for all six
    // images.
    for (int i = 0; i < 6; ++i)
        immagini += "<img src=\"/attesa/a/img/rossa.png?n=" + std::to_string(i) + "\">";
    WriteFileAtomically(sito_.File("a/lenta.htm"),
                        "<html><body><p>Pagina lenta</p>" + immagini + "</body></html>");
    WriteFileAtomically(sito_.File("lenta.txt"), "Lenta=" + server_->Url("/a/lenta.htm"));
    finestra_ = std::make_unique<TFormTrillo>(std::vector<std::string>{server_->Url("/lenta.txt")});
    finestra_->show();
    QCoreApplication::processEvents();
    TVistaTrillo* vista = finestra_->HtmlView;
    EXPECT_NE(S(vista->toPlainText()).find("Pagina lenta"), std::string::npos);
    // All six still wait after the page text is on show. Had the window loaded them in line, none
    // would be pending here, or the constructor would not have returned.
    EXPECT_EQ(vista->ImmaginiInAttesa(), 6) << "none is waited for by the window";

    // Creating this file in the site folder lets the held answers go, and the count then falls to
    // 0.
    WriteFileAtomically(sito_.File("rilascia"), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vista->ImmaginiInAttesa() == 0; }, 30000));
    // The image is stored in the document under the source as written in the page, so it is looked
    // up by that relative address and not by the absolute one.
    const QVariant arrivata = vista->document()->resource(QTextDocument::ImageResource,
                                                          QUrl("/attesa/a/img/rossa.png?n=3"));
    ASSERT_TRUE(arrivata.canConvert<QImage>());
    EXPECT_EQ(arrivata.value<QImage>().size(), QSize(4, 3));
}

// What a page may take: more than 50 images are not asked for, a page over 1 MB is not shown.
TEST_F(TrilloTest, APageTakesAtMostItsShareOfImagesAndText) {
    std::string immagini;
    // Sixty different addresses, ten more than the limit of 50, so exactly 50 requests must reach
    // the server and one message must tell of the rest.
    for (int i = 0; i < 60; ++i)
        immagini += "<img src=\"../img/rossa.png?n=" + std::to_string(i) + "\">";
    WriteFileAtomically(sito_.File("a/b/molte.htm"), "<html><body>" + immagini + "</body></html>");
    std::string grande = "<html><body>";
    while (grande.size() <= 1024 * 1024) grande += "<p>una riga della pagina</p>";
    WriteFileAtomically(sito_.File("a/b/grande.htm"), grande + "</body></html>");
    WriteFileAtomically(sito_.File("due.txt"), "Molte=" + server_->Url("/a/b/molte.htm") +
                                                   "\r\nGrande=" + server_->Url("/a/b/grande.htm"));
    finestra_ = std::make_unique<TFormTrillo>(std::vector<std::string>{server_->Url("/due.txt")});
    finestra_->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return finestra_->HtmlView->ImmaginiInAttesa() == 0; }, 30000));
    int chieste = 0;
    // `rfind` with position 0 tests for a prefix, and its truth value adds 1 or 0 to the count.
    for (const std::string& r : Richieste()) chieste += r.rfind("/a/img/rossa.png?n=", 0) == 0;
    EXPECT_EQ(chieste, TVistaTrillo::MassimoImmagini);
    EXPECT_TRUE(
        Contiene(Voci(finestra_->ListaMessaggi), "Immagini oltre le 50 della pagina ignorate"));

    ScriptedUi ui;
    // Changing the tab loads the page and shows the box before `setCurrentIndex` returns, so the
    // answer must already be queued.
    ui.AnswerMessage(IDOK);
    finestra_->Tabs->setCurrentIndex(1);
    // Only the beginning of the message is compared, leaving what follows "Documento troppo
    // grande" open.
    EXPECT_EQ(
        ui.Last().text.rfind("Impossibile aprire la pagina " + server_->Url("/a/b/grande.htm") +
                                 ": Documento troppo grande",
                             0),
        0u)
        << ui.Last().text;
    EXPECT_EQ(S(finestra_->HtmlView->toPlainText()).find("una riga della pagina"),
              std::string::npos);
}

TEST_F(TrilloTest, DownloadsAreCheckedNamedSafelyAndCounted) {
    Apri();
    ScriptedUi ui;
    Clicca("download:../../files/valido.frf");
    // The second download of the same name writes to the same file, yet it gets its own row and
    // counts again. The exit code counts downloads, not files.
    Clicca("download:../../files/valido.frf");
    EXPECT_EQ(Voci(finestra_->ListaDownload),
              (std::vector<std::string>{"valido.frf", "valido.frf"}));
    EXPECT_EQ(finestra_->ExitCode(), 2);
    EXPECT_EQ(ReadFileBytes(Download() + "valido.frf"),
              ReadFileBytes(ZV_SOURCE_DIR "/platform/report/templates/Empty.frf"));

    // Not a template: a line in "Messaggi", an error box, nothing saved nor counted.
    ui.AnswerMessage(IDOK);
    // The refusal must come before the file reaches the download folder. The check that no such
    // file exists proves it, and the final count of 5 leaves this link out.
    Clicca("download:../../files/finto.frf");
    EXPECT_NE(ui.Last().text.find("non è un formato di stampa valido"), std::string::npos);
    EXPECT_TRUE(
        Contiene(Voci(finestra_->ListaMessaggi), "Formato di stampa non valido: finto.frf"));
    EXPECT_FALSE(FileExists(Download() + "finto.frf"));

    // A 404: logged, no file, not counted.
    ui.AnswerMessage(IDOK);
    Clicca("download:../../files/manca.frf");
    EXPECT_NE(ui.Last().text.find("404"), std::string::npos);
    const std::vector<std::string> m = Voci(finestra_->ListaMessaggi);
    EXPECT_TRUE(Contiene(m, "GET Fallito!"));
    EXPECT_TRUE(Contiene(m, "Codice Errore   = 404"));
    EXPECT_TRUE(Contiene(m, "Errore = File not found"));
    EXPECT_FALSE(FileExists(Download() + "manca.frf"));

    // "%20" becomes a blank; ".." stops at the host; other files are kept as they are.
    Clicca("download:../../files/nome spazio.frf");
    // The page is only two folders deep, so five steps up stop at the host and the request is
    // "/x.frf".
    Clicca("download:../../../../../x.frf");
    Clicca("download:../../files/leggimi.txt");
    EXPECT_TRUE(FileExists(Download() + "nome spazio.frf"));
    EXPECT_TRUE(Contiene(Richieste(), "/x.frf"));
    EXPECT_TRUE(FileExists(Download() + "x.frf"));
    // A local file is never fetched.
    Clicca("download:file:///etc/passwd");
    EXPECT_TRUE(Contiene(Voci(finestra_->ListaMessaggi), "Collegamento ignorato: download:file:"));
    // Two for valido.frf and one each for "nome spazio.frf", x.frf and leggimi.txt. The false
    // template, the missing file and the local address add nothing.
    EXPECT_EQ(finestra_->ExitCode(), 5);
    // Both queued answers were used, so each of the two failed downloads showed its box.
    EXPECT_EQ(ui.Pending(), 0);
    // Nothing was written outside the download and cache folders.
    for (const auto& e : fs::recursive_directory_iterator(dati_.Path())) {
        if (!e.is_regular_file()) continue;
        const std::string p = e.path().string();
        // The settings file is the one exception to the two folders, as it is written under
        // "/Config/".
        EXPECT_TRUE(p.rfind(Download(), 0) == 0 || p.rfind(finestra_->CartellaCache(), 0) == 0 ||
                    p.find("/Config/") != std::string::npos)
            << p;
    }
}

TEST_F(TrilloTest, WithoutADownloadFolderNothingIsDownloaded) {
    Apri(false);
    Clicca("download:../../files/valido.frf");
    EXPECT_EQ(finestra_->ExitCode(), 0);
    EXPECT_TRUE(aperti_.empty());
    // The link must be dropped before the server is asked, not merely left unsaved, and it must
    // not go to the desktop opener either.
    EXPECT_FALSE(Contiene(Richieste(), "valido.frf"));
    EXPECT_TRUE(Contiene(Voci(finestra_->ListaMessaggi), "Collegamento ignorato: download:"));
}

TEST_F(TrilloTest, OnlyWebAndMailLinksLeaveTheViewer) {
    Apri();
    // The links are listed in the order they have on the page, because `Clicca` scans downwards
    // only.
    for (const char* l : {"https://www.esempio.it/x", "mailto:info@esempio.it",
                          "javascript:alert(1)", "file:///etc/passwd"})
        Clicca(l);
    // The whole list is compared, so a script or local file link reaching the opener would fail
    // here as well.
    EXPECT_EQ(aperti_,
              (std::vector<std::string>{"https://www.esempio.it/x", "mailto:info@esempio.it"}));
    const std::vector<std::string> m = Voci(finestra_->ListaMessaggi);
    EXPECT_TRUE(Contiene(m, "Collegamento ignorato: javascript:alert(1)"));
    EXPECT_TRUE(Contiene(m, "Collegamento ignorato: file:///etc/passwd"));
    // The pointer on a link shows its absolute URL.
    finestra_->HtmlViewHotSpotCovered("../img/rossa.png");
    EXPECT_EQ(S(finestra_->LabelUrl->text()), server_->Url("/a/img/rossa.png"));
    // An empty text means the pointer has left the link. The label then shows the folder of the
    // current page.
    finestra_->HtmlViewHotSpotCovered("");
    EXPECT_EQ(S(finestra_->LabelUrl->text()), server_->Url("/a/b/"));
}

TEST_F(TrilloTest, ShowLinksPreviewThroughTheJpegOrTheGeneralPicture) {
    Apri();
    ScriptedUi ui;
    struct Caso {
        const char* link;
        const char* url;
        bool jpeg;
    };
    for (const Caso& c : {Caso{"show:../img/rossa.png", "/a/img/rossa.png", false},
                          Caso{"show:../img/foto.jpeg", "/a/img/foto.jpeg", true}}) {
        SCOPED_TRACE(c.link);
        // The function runs when the preview opens, inside `Clicca` further down. The loop
        // variable it refers to is still alive then.
        ui.AnswerModal([&](QDialog& d) {
            // Casting to a reference throws when the dialog is of another class, so a wrong dialog
            // cannot pass unnoticed.
            auto& p = dynamic_cast<TFormPreview&>(d);
            EXPECT_EQ(S(p.windowTitle()), "Anteprima - " + server_->Url(c.url));
            // `isVisibleTo` asks whether the label is hidden relative to the dialog, so the answer
            // does not depend on the dialog being on screen. Of the two labels only the one for
            // the picture's kind may show.
            EXPECT_EQ(p.JPEGImage->isVisibleTo(&p), c.jpeg);
            EXPECT_EQ(p.Image->isVisibleTo(&p), !c.jpeg);
            // Fitted once, it stays fitted for the next picture of its kind.
            p.resize(400, 300);
            QTest::mouseClick(p.BtnAdattaMargini, Qt::LeftButton);
            QLabel* visibile = c.jpeg ? p.JPEGImage : p.Image;
            EXPECT_TRUE(visibile->hasScaledContents());
            // The fitted picture is 4 pixels narrower than the visible area of the scroll panel.
            EXPECT_EQ(visibile->width(), p.PannelloScroll->viewport()->width() - 4);
            if (!c.jpeg) {
                EXPECT_TRUE(RenderProblems(p, QSize(400, 300), "FormPreview").empty());
            }
            return 1;
        });
        Clicca(c.link);
    }
    // The viewer keeps one preview window, so the fitted state chosen in the dialog is still set
    // after both dialogs have closed.
    EXPECT_TRUE(finestra_->FormPreview->ImageStretch);
    EXPECT_EQ(ui.Pending(), 0);
    // Opened directly, without a click on the fit button, to show that a new picture takes over
    // the fitted state.
    finestra_->FormPreview->MostraImmagine(sito_.File("a/img/rossa.png"), false);
    EXPECT_TRUE(finestra_->FormPreview->Image->hasScaledContents());
    // Natural size has to clear the flag and also bring back the 4 by 3 pixels of the file, not
    // just stop scaling.
    QTest::mouseClick(finestra_->FormPreview->BtnDimensioniNaturali, Qt::LeftButton);
    EXPECT_FALSE(finestra_->FormPreview->ImageStretch);
    EXPECT_EQ(finestra_->FormPreview->Image->size(), QSize(4, 3));
}

// A form's link opens its dialog; the query holds only that form's fields.
TEST_F(TrilloTest, AGetFormIsSentFromItsDialog) {
    Apri();
    ScriptedUi ui;
    ui.AnswerModal([](QDialog& d) {
        auto& m = dynamic_cast<TFormModulo&>(d);
        EXPECT_EQ(S(m.BtnInvia->text()), "Cerca");
        // The edit field is found by its object name, "Campo_" followed by the name of the form
        // field.
        auto* q = m.findChild<QLineEdit*>("Campo_q");
        EXPECT_NE(q, nullptr);
        if (q) {
            QTest::keyClicks(q, "fattura ");
            // Typed through the input method: QTest types only ASCII keys.
            q->insert(Q("è"));
        }
        EXPECT_TRUE(RenderProblems(m, QSize(380, 200), "FormModulo").empty());
        QTest::mouseClick(m.BtnInvia, Qt::LeftButton);
        // Hands back the result the button set, so the caller sees the same outcome as from a
        // user's click.
        return m.result();
    });
    Clicca("trillo-modulo:0");
    EXPECT_EQ(ui.Pending(), 0);
    // The blank and "è" become "%20" and "%E8", the letter as a single byte. The checkbox leaves
    // an empty piece between the two "&", "s" sends the value of the preselected "Due", and the
    // submit button leaves the last "&". The field "z" of the second form must not appear.
    EXPECT_EQ(Richieste().back(), "/a/b/cerca.htm?q=fattura%20%E8&&s=2&");
    EXPECT_EQ(finestra_->PaginaCorrente(), server_->Url("/a/b/cerca.htm?q=fattura%20%E8&&s=2&"));
    EXPECT_NE(S(finestra_->HtmlView->toPlainText()).find("Risultati"), std::string::npos);
    // "Ricarica" fetches the current page again.
    const std::size_t prima = Richieste().size();
    QTest::mouseClick(finestra_->BtnRefresh, Qt::LeftButton);
    EXPECT_EQ(Richieste().size(), prima + 1);
}

TEST_F(TrilloTest, TheProxyComesFromTheUserSettingsOrTheProgramsSeed) {
    // No file at all: no proxy, port "80".
    Apri();
    EXPECT_EQ(finestra_->Opzioni().ProxyAddress, "");
    EXPECT_EQ(finestra_->Opzioni().ProxyPort, "80");
    // The settings are taken up when a window is made, so the seed file needs a new window to have
    // an effect.
    finestra_.reset();
    // The program folder's file seeds it; an address without a port gives an empty port.
    WriteFileAtomically(dati_.File("programma/Config/Config.ini"),
                        "[Proxy]\r\nAddress=127.0.0.1\r\n");
    finestra_ = std::make_unique<TFormTrillo>(std::vector<std::string>{});
    EXPECT_EQ(finestra_->Opzioni().ProxyAddress, "127.0.0.1");
    EXPECT_EQ(finestra_->Opzioni().ProxyPort, "");
    // Confirmed empty in the dialog: both keys written empty, in the user's folder.
    ScriptedUi ui;
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<trillo::TFormImpostazioni&>(d);
        EXPECT_EQ(S(f.EditIndirizzoProxy->text()), "127.0.0.1");
        f.EditIndirizzoProxy->clear();
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        return f.result();
    });
    QTest::mouseClick(finestra_->BtnImpostazioni, Qt::LeftButton);
    EXPECT_EQ(finestra_->Opzioni().ProxyAddress, "");
    const std::string utente = TFormTrillo::CartellaImpostazioni() + "Config.ini";
    TIniFile ini(utente, false);
    // `ValueExists` tells a key written empty from one that is absent. Reading with "x" as default
    // makes the same distinction, since an absent key would give "x".
    EXPECT_TRUE(ini.ValueExists("Proxy", "Address"));
    EXPECT_TRUE(ini.ValueExists("Proxy", "Port"));
    EXPECT_EQ(ini.ReadString("Proxy", "Address", "x"), "");
    // Saving must go to the user's folder only. The program's own file has to keep its exact
    // bytes.
    EXPECT_EQ(ReadFileBytes(dati_.File("programma/Config/Config.ini")),
              "[Proxy]\r\nAddress=127.0.0.1\r\n");
    // Cancelled: nothing changes.
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<trillo::TFormImpostazioni&>(d);
        f.EditIndirizzoProxy->setText("10.0.0.1");
        QTest::mouseClick(f.BtnAnnulla, Qt::LeftButton);
        return f.result();
    });
    QTest::mouseClick(finestra_->BtnImpostazioni, Qt::LeftButton);
    EXPECT_EQ(finestra_->Opzioni().ProxyAddress, "");
}

// The window speaks Italian before any link is pointed at, and closes from its own button or
// with Escape, with no window manager needed.
TEST_F(TrilloTest, ClosesFromItsButtonOrWithEscapeAndSpeaksItalian) {
    Apri();
    // This text is shown only until the first link is pointed at; afterwards an empty target shows
    // the page's folder instead.
    EXPECT_EQ(S(finestra_->LabelUrl->text()), "Nessun indirizzo");
    // Keys go to the active window, so pressing Escape before that point could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(finestra_.get()));
    QTest::keyClick(finestra_.get(), Qt::Key_Escape);
    EXPECT_FALSE(finestra_->isVisible());
    // Escape only hides the window, so the same object can be shown again to test the button.
    finestra_->show();
    ASSERT_TRUE(finestra_->BtnChiudi->isVisible());
    EXPECT_EQ(S(finestra_->BtnChiudi->text()), "Chiudi");
    QTest::mouseClick(finestra_->BtnChiudi, Qt::LeftButton);
    EXPECT_FALSE(finestra_->isVisible());
}

TEST_F(TrilloTest, TheExitCodeIsCappedAt255) {
    Apri();
    // Rows are added straight to the list, as the exit code is worked out from its length. A
    // process exit status holds one byte, so an uncapped 256 would arrive as 0 and read as no
    // download at all.
    for (int i = 0; i < 256; ++i) finestra_->ListaDownload->addItem("x.frf");
    EXPECT_EQ(finestra_->ExitCode(), 255);
}

// The program as the main program starts it: an argument vector, its own folder.
TEST_F(TrilloTest, TheProgramDownloadsAndReturnsTheCount) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The separate process gets a settings folder of its own through its environment, as what
    // `SetAppDir` and the opener set here does not reach it.
    env.insert("XDG_DATA_HOME", Q(dati_.File("xdg-programma")));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The links to follow, separated by "|". The first and last are the same, so three downloads
    // are counted but only two files appear.
    env.insert("ZV_TRILLO_COLLEGAMENTI",
               "download:../../files/valido.frf|download:../../files/nome spazio.frf|"
               "download:../../files/valido.frf");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(Q(ZV_TRILLO_DIR));
    p.start(Q(ZV_TRILLO), {Q(server_->Url("/tab_list.txt")), Q(Download())});
    // Checked apart from the end of the run, so a program that cannot be started fails here and
    // not as a timeout.
    ASSERT_TRUE(p.waitForStarted(10000));
    // This wait blocks the thread without running its event loop, so the server in this process
    // has to answer the program without relying on that loop.
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string uscita = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // The exit code is how the caller learns the number of downloads. Both output streams are
    // added to the message, since the separate process leaves no other trace of a failure here.
    EXPECT_EQ(p.exitCode(), 3) << uscita << p.readAllStandardError().toStdString();
    EXPECT_NE(uscita.find("tab:Formati"), std::string::npos) << uscita;
    EXPECT_NE(uscita.find("download:valido.frf"), std::string::npos);
    EXPECT_TRUE(FileExists(Download() + "valido.frf"));
    EXPECT_TRUE(FileExists(Download() + "nome spazio.frf"));
}

}  // namespace
