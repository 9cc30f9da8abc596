// The main window's "Genera Ri.Ba." commands over a company with an archive: the CBI run of a
// ticked invoice from the menu entry, and the shown document read again after the run, or
// closed when its file is gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "archive/ListaDocumenti.h"
#include "fiscal/DatiRiba.h"
#include "mainwindow/AnteprimaFattura.h"
#include "mainwindow/stampa/FormatiStampa.h"
#include "platform/base/SafeFile.h"
#include "tests/archive/Archivio.h"
#include "tests/testkit/ScriptedUi.h"

namespace {

// Fixture for the two Ri.Ba. entries: SetUp builds a company, two customers with their banks and
// two saved invoices, then opens the second through the archive, which shows it in the window
// through the callbacks set below. The tests queue their answers in ui before they trigger an
// entry, since the modal dialogs are answered from inside that call.
class RibaComandi : public ArchivioTest {
protected:
    void SetUp() override {
        ArchivioTest::SetUp();
        setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
        WriteFileAtomically(dir_.File("app/Langs/Italiano.lng"),
                            ReadFileBytes(ZV_SOURCE_DIR "/Support/data/Langs/Italiano.lng"));
        InstallaFormatiDistribuiti(ZV_PROGRAM_DIR, Shared());
        // The services are shared state reached through a function, so they go back to their
        // defaults here and again in TearDown; otherwise what one test sets would reach the next.
        ServiziAnteprima() = {};
        finestra = std::make_unique<TFormAnteprimaFattura>();
        // The archive asks for a document to be shown or closed through these two callbacks. Both
        // go through finestra, so it must be set whenever the archive opens or closes a document.
        archivio->VisualizzaDocumento = [this](int numero, const std::string& modificatore,
                                               const std::string& denominazione, TDateTime data) {
            finestra->VisualizzaDocumento(numero, modificatore, denominazione, data);
        };
        archivio->ChiudiDocumento = [this] { finestra->ChiudiDocumento(); };
        // The company and its bank, two customers with theirs, as a bank wants them.
        TvekMemTable& ditta = dc->TabellaDitta;
        ditta.Edit();
        ditta.FieldByName("Denominazione")->SetAsString("Ditta Rossi S.r.l.");
        ditta.FieldByName("Abi")->SetAsString("3069");
        ditta.FieldByName("Cab")->SetAsString("1234");
        ditta.FieldByName("Conto")->SetAsString("12345");
        ditta.FieldByName("CodiceSIA")->SetAsString("A1B2C");
        ditta.Post();
        TvekMemTable& clienti = dc->TabellaClienti;
        TvekMemTable& banche = dc->TabellaFiscaleClienti;
        for (TvekMemTable* t : {&clienti, &banche})
            if (!t->Active()) t->Open();
        for (const char* cliente : {"Rossi", "Bianchi"}) {
            clienti.Append();
            clienti.FieldByName("Denominazione")->SetAsString(cliente);
            clienti.FieldByName("CodiceFiscale")->SetAsString("RSSMRA80A01F205X");
            clienti.FieldByName("CAP")->SetAsString("20100");
            clienti.Post();
            banche.Append();
            banche.FieldByName("Denominazione")->SetAsString(cliente);
            banche.FieldByName("Abi")->SetAsString("5034");
            banche.FieldByName("Cab")->SetAsString("11701");
            banche.Post();
        }
        // Two saved invoices of 2018; the second one is shown.
        archivio->ImpostaTipologia("FT");
        // The number also serves as the day: invoice 1 is dated 1 February 2018 and invoice 2 the
        // day after.
        for (const auto& [numero, cliente] : {std::pair{1, "Rossi"}, {2, "Bianchi"}}) {
            Componi(numero, "", cliente, EncodeDate(2018, 2, numero), {{"A"}});
            ASSERT_TRUE(
                archivio->SalvaFileDocumentoData(EncodeDate(2018, 2, numero), numero, "", cliente));
            RigaElenco(numero, "", cliente, EncodeDate(2018, 2, numero));
            TvekMemTable& e = dc->TabellaFatture;
            // RigaElenco must leave the cursor on the row it added, because due date and amount
            // are written to the current row.
            e.Edit();
            e.FieldByName("DataScadenza")->SetAsDateTime(EncodeDate(2018, 3, 31));
            e.FieldByName("ImportoPagare")->SetAsFloat(12.2);
            e.Post();
        }
        archivio->SalvaElencoCorrente(2018);
        ASSERT_TRUE(archivio->ApriDocumento(2, "", "Bianchi", EncodeDate(2018, 2, 2)));
        ASSERT_TRUE(finestra->DocumentoAperto());
    }
    void TearDown() override {
        // The window goes first, while the archive and tables it works with still exist. Objects
        // passed to deleteLater need the explicit delivery below, since no event loop is running
        // here to do it.
        finestra.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServiziAnteprima() = {};
        ArchivioTest::TearDown();
    }
    QAction* Voce(const char* nome) { return finestra->findChild<QAction*>(nome); }
    // The list for 2018 with its first row ticked, confirmed; the run dialog confirmed.
    void ListaEDati() {
        ui.AnswerModal([](QDialog& d) {
            auto& f = dynamic_cast<TFormListaDocumenti&>(d);
            f.FormShow();
            f.EditAnno->setCurrentText("2018");
            // visualRect answers in viewport coordinates, so the click goes to the viewport and
            // not to the grid itself.
            const QRect r = f.Griglia->visualRect(f.Model->index(0, 0));
            QTest::mouseClick(f.Griglia->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
            return f.result();
        });
        ui.AnswerModal([](QDialog& d) {
            auto& f = dynamic_cast<TFormDatiRiba&>(d);
            f.EditS_DataCreazione->setText("02/04/2018");
            // Text set from code moves no focus, so the exit handler is called by hand before
            // confirming.
            f.EditS_DataCreazioneExit();
            f.BtnConfermaClick();
            return f.result();
        });
    }
    std::string Cliente() {
        return dc->TabellaClienteInFattura.FieldByName("Denominazione")->AsString();
    }

    ScriptedUi ui;
    std::unique_ptr<TFormAnteprimaFattura> finestra;
};

TEST_F(RibaComandi, TheMenuEntryWritesTheFileAndTheShownDocumentIsReadAgain) {
    ASSERT_NE(Voce("PopRibaElettronica"), nullptr);
    EXPECT_TRUE(Voce("PopRibaElettronica")->isEnabled());
    ListaEDati();
    const std::string file = dir_.File("riba.txt");
    ui.AnswerFile(file);
    ui.AnswerMessage(IDOK);
    // What a run of the list may leave in the document tables.
    Componi(7, "", "Altro", EncodeDate(2018, 5, 5), {{"Z"}});
    Voce("PopRibaElettronica")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(ui.Last().text, "Tracciato RI.BA. generato con successo.");
    const std::string scritto = ReadFileBytes(file);
    // A CBI record has 120 characters; with a two-byte line end it takes 122, so nine records make
    // 1098 bytes.
    ASSERT_EQ(scritto.size(), 9u * 122u);
    // Record type 50, then the seven-digit progressive number 0000001, then the start of the
    // description.
    EXPECT_NE(scritto.find(" 500000001Documento "), std::string::npos) << scritto;
    // The shown invoice is the one in the tables again.
    EXPECT_TRUE(finestra->DocumentoAperto());
    // Componi left Altro in the tables before the run, so Bianchi here can't be a leftover.
    EXPECT_EQ(Cliente(), "Bianchi");
    EXPECT_EQ(finestra->DocumentoCorrente->Numero, 2);
}

TEST_F(RibaComandi, AShownDocumentWhoseFileIsGoneIsClosedAfterThePaperRun) {
    // The list hands back the result it opened with and confirms nothing, so the shown document is
    // checked again even after a run that was not confirmed.
    ui.AnswerModal([](QDialog& d) { return dynamic_cast<TFormListaDocumenti&>(d).result(); });
    // The index loses the shown invoice behind the window's back.
    TvekMemTable& e = dc->TabellaFatture;
    // Delete acts on the current row, so the test stops unless Locate has found invoice 2.
    ASSERT_TRUE(e.Locate("Fattura", Variant(2), 0));
    e.Delete();
    archivio->SalvaElencoCorrente(2018);
    Voce("PopRibaCartacea")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_FALSE(finestra->DocumentoAperto());
}

}  // namespace
