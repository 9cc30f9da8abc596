// The main window's two document exports, from the real window over a company with an archive:
// "Esporta XML" asks for the file, lets the user tick documents in the list and dumps them;
// "Esporta per ZelvanoWeb" packs the web-edition files with "zv_pod.txt" into the chosen
// ".pod", which unzip accepts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "Support/DataSetModel.h"
#include "archive/ListaDocumenti.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/Codec.h"
#include "registries/ServiziRegistri.h"
#include "reports/CsvExport.h"
#include "tests/mainwindow/FinestraArchivio.h"
#include "tests/reports/Esportazioni.h"

namespace {

// Each test queues scripted answers, triggers a menu action of the real window, then reads the
// files it left on disk. The answers must be queued before the trigger, in the order the export
// asks for them, because the action runs its dialogues to the end before returning. An empty queue
// afterwards shows that no expected question was skipped.
class ComandiEsportazione : public FinestraSuArchivio<EsportazioniTest, false> {
protected:
    QAction* Azione(const char* nome) { return finestra->findChild<QAction*>(nome); }
};

TEST_F(ComandiEsportazione, EsportaXmlDumpsTheDocumentsTickedInTheList) {
    Salva({"FT", 1, "", "Rossi Srl", D(2023, 2, 1), {{"A1"}}});
    Salva({"FT", 2, "", "Bianchi Spa", D(2023, 5, 10), {{"B1"}, {"B2"}}});
    ScriviIndici();
    QAction* xml = Azione("PopupEsportaXML");
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->isEnabled());
    const std::string target = dir_.File("out/documenti");
    ui.AnswerFile(target);
    ui.AnswerModal([](QDialog& d) {
        // The cast to a reference throws if some other dialogue opens, so a wrong window can't be
        // mistaken for the document list.
        auto& f = dynamic_cast<TFormListaDocumenti&>(d);
        f.FormShow();
        f.EditAnno->setCurrentText("2023");
        // Row 1 is the second document listed. visualRect gives viewport coordinates, so the click
        // has to go to the viewport and not to the grid itself.
        const QRect r = f.Griglia->visualRect(f.Model->index(1, 0));
        QTest::mouseClick(f.Griglia->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
        return f.result();
    });
    xml->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.Pending(), 0);
    ASSERT_EQ(ui.History().front().what, "save");
    // The chosen name had no extension; the export adds ".xml" to it.
    const std::string dump = ReadFileBytes(target + ".xml");
    // Nine characters of tag plus CR and LF make the 11 bytes compared.
    EXPECT_EQ(dump.substr(0, 11), "<Fattura>\r\n");
    EXPECT_NE(dump.find("\t<Denominazione>Bianchi Spa</Denominazione>\r\n"), std::string::npos);
    EXPECT_EQ(dump.find("Rossi Srl"), std::string::npos);
    // B2 is the second line of the ticked document, so finding it shows the dump goes past the
    // first line.
    EXPECT_NE(dump.find("\t\t<Nome>B2</Nome>\r\n"), std::string::npos);
}

TEST_F(ComandiEsportazione, EsportaXmlCancelledAtTheFileDialogWritesNothing) {
    ui.AnswerFile(std::nullopt);
    Azione("PopupEsportaXML")->trigger();
    // The file dialogue is the one question recorded: after a cancel the document list doesn't
    // open.
    EXPECT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(ComandiEsportazione, EsportaPerZelvanoWebPacksTheFourFilesAndTheVersionFile) {
    Azienda();
    QAction* web = Azione("EsportaperZelvanoWeb1");
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->isEnabled());
    const std::string pod = dir_.File("out/ZvDesktop.pod");
    ui.AnswerFile(pod);
    ui.AnswerMessage(IDNO);  // the log of the missing and damaged documents
    web->trigger();
    EXPECT_EQ(ui.Pending(), 0);
    const ScriptedUi::Asked& dialogo = ui.History().front();
    EXPECT_EQ(dialogo.what, "save");
    ASSERT_TRUE(FileExists(pod));
    // The shell returns 0 only when unzip finds the archive intact. The single quotes keep a path
    // with spaces in one piece.
    EXPECT_EQ(std::system(("unzip -tq '" + pod + "' > /dev/null").c_str()), 0);
    // The final slash matters, because file names are appended to this string directly below.
    const std::string estratti = dir_.File("estratti/");
    ForceDirectories(estratti);
    ASSERT_EQ(std::system(("unzip -q '" + pod + "' -d '" + estratti + "'").c_str()), 0);
    EXPECT_EQ(ReadFileBytes(estratti + "zv_pod.txt"), "3.8.0\r\n3.8.8\r\n");
    // The packed copies are compared with the files the export leaves in its temporary folder, so
    // those must still be there when it ends.
    for (const char* nome : kFileCsvWeb)
        EXPECT_EQ(ReadFileBytes(estratti + nome), ReadFileBytes(SharedSubDir("ExportsTemp") + nome))
            << nome;
    const std::string documenti = ReadFileBytes(estratti + "Documenti.csv");
    // This counts line breaks, so a heading line would count as well as the documents.
    EXPECT_EQ(std::count(documenti.begin(), documenti.end(), '\n'), 5);
}

TEST_F(ComandiEsportazione, AStoppedWebExportBuildsNoArchiveAndSaysSo) {
    Azienda();
    const std::string pod = dir_.File("out/ZvDesktop.pod");
    ui.AnswerFile(pod);
    // The progress window's stop button, as soon as the window shows its first status.
    QTimer::singleShot(0, [this] {
        // The test holds no pointer to the progress window, so it looks among the application's
        // top-level windows, from a timer that fires while the export is processing events.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TFormAvanzamento*>(w)) {
                // Both answers are queued before the click, since the click itself raises the
                // first question.
                ui.AnswerMessage(IDYES).AnswerMessage(IDOK);  // stop, then the error
                f->BtnInterrompiClick();
            }
    });
    Azione("EsportaperZelvanoWeb1")->trigger();
    EXPECT_FALSE(FileExists(pod));
    EXPECT_EQ(ui.History().back().text, "Si è verificato un errore in fase di esportazione.");
}

}  // namespace
