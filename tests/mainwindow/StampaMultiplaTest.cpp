// "Stampe Multiple" from the real main window over a company with an archive: the ticked
// documents exported as PDF files, one save dialog each proposing the document's own name (a
// cancelled one skips that document), a credit note printed with its own type's template, and
// the shown document loaded again afterwards, or closed when it went away during the run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "archive/ListaDocumenti.h"
#include "documents/ChiaveDocumento.h"
#include "platform/base/Codec.h"
#include "tests/mainwindow/FinestraArchivio.h"
#include "tests/testkit/Strumenti.h"

namespace {

// The scripted user, also keeping the name each save dialog proposed.
class UiConNomi : public ScriptedUi {
public:
    std::optional<std::string> SaveFile(const FileDialogRequest& richiesta) override {
        proposti.push_back(richiesta.fileName + "|" + richiesta.filter);
        return ScriptedUi::SaveFile(richiesta);
    }
    std::vector<std::string> proposti;
};

class StampaMultiplaFinestra : public FinestraArchivioTest<UiConNomi> {
protected:
    void SetUp() override {
        FinestraArchivioTest::SetUp();
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        Documento(1, "", "Alfa Impianti", EncodeDate(2018, 1, 15), {{"A1"}});
        Documento(2, "", "Beta Servizi", EncodeDate(2018, 2, 20), {{"B1"}});
        Documento(3, "", "Gamma Ricambi", EncodeDate(2018, 3, 25), {{"G1"}}, "NA");
        Documento(7, "", "Mostrato Srl", EncodeDate(2018, 4, 30), {{"M1", 4}});
        archivio->TipoCorrente = "FATTURA";
        archivio->SalvaElencoCorrente(2018);
        // The shown document, as the archive window opens it.
        ASSERT_TRUE(archivio->ApriDocumento(7, "", "Mostrato Srl", EncodeDate(2018, 4, 30)));
        ASSERT_TRUE(finestra->DocumentoAperto());
    }
    // The list's script: 2018 listed, every row ticked, then `azione` in the window.
    void Lista(std::function<void(TFormListaDocumenti&)> azione) {
        ui.AnswerModal([azione](QDialog& d) {
            auto& f = dynamic_cast<TFormListaDocumenti&>(d);
            f.EditAnno->setCurrentText("2018");
            azione(f);
            return static_cast<int>(mrCancel);
        });
    }
    static void TuttiTranne(TFormListaDocumenti& f, int numero) {
        QTest::mouseClick(f.BtnSelezionaTutto, Qt::LeftButton);
        TDataSet& t = f.Elenco();
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName("Fattura")->AsInteger() == numero) break;
        f.InvertiSelezioneRiga();
    }
    void Avvia() { finestra->findChild<QAction*>("PopupStampaMultipla")->trigger(); }
};

TEST_F(StampaMultiplaFinestra, ThreePdfDialogsTheSecondCancelledAndTheShownDocumentComesBack) {
    const std::string uno = dir_.File("pdf/uno.pdf");
    const std::string tre = dir_.File("pdf/tre");
    ForceDirectories(dir_.File("pdf"));
    Lista([](TFormListaDocumenti& f) {
        TuttiTranne(f, 7);
        EXPECT_EQ(f.NumSelezionati, 3);
        EXPECT_EQ(S(f.EditStile->currentText()), "Predefinito");
        f.PopupEsportaStampa->findChild<QAction*>("PopupPdfStandard")->trigger();
    });
    ui.AnswerFile(uno).AnswerFile(std::nullopt).AnswerFile(tre);
    Avvia();
    EXPECT_EQ(ui.Pending(), 0);
    const std::string filtro = "|File PDF (*.pdf)|*.PDF";
    EXPECT_EQ(ui.proposti, (std::vector<std::string>{"FT1 - Alfa Impianti (15-1-2018)" + filtro,
                                                     "FT2 - Beta Servizi (20-2-2018)" + filtro,
                                                     "NA3 - Gamma Ricambi (25-3-2018)" + filtro}));
    const std::string primo = TestoPdf(uno);
    EXPECT_NE(primo.find("Fattura n. 1"), std::string::npos) << primo;
    EXPECT_NE(primo.find("Alfa Impianti"), std::string::npos);
    EXPECT_EQ(primo.find("Beta Servizi"), std::string::npos);
    // The credit note of the invoices' archive, through the credit-note template.
    const std::string terzo = TestoPdf(tre + ".pdf");
    EXPECT_NE(terzo.find("Nota d'accredito n. 3"), std::string::npos) << terzo;
    EXPECT_EQ(terzo.find("Fattura n."), std::string::npos);
    EXPECT_NE(terzo.find("Gamma Ricambi"), std::string::npos);
    EXPECT_EQ(ListFolder(dir_.File("pdf"), "*").size(), 2u);
    // The shown document is in the current-document tables again, so "Modifica" edits it.
    EXPECT_TRUE(finestra->DocumentoAperto());
    EXPECT_EQ(ClienteCaricato(), "Mostrato Srl");
    EXPECT_EQ(finestra->DocumentoCorrente->Numero, 7);
    TvekMemTable& righe = dc->TabellaArticoliInFattura;
    righe.First();
    EXPECT_EQ(righe.FieldByName("Nome")->AsString(), "M1");
    EXPECT_EQ(righe.RecordCount(), 1);
    EXPECT_EQ(S(finestra->windowTitle()), "Zelvano Vantix  - Doc7 - Mostrato Srl (30-4-2018)");
}

TEST_F(StampaMultiplaFinestra, TheShownDocumentDeletedDuringTheRunIsClosed) {
    Lista([this](TFormListaDocumenti& f) {
        TuttiTranne(f, 7);
        // Deleted while the list is open, as the archive window can.
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        ASSERT_TRUE(archivio->EliminaFattura(7, "", false, false));
        f.PopupEsportaStampa->findChild<QAction*>("PopupPdfStandard")->trigger();
    });
    ui.AnswerFile(std::nullopt).AnswerFile(std::nullopt).AnswerFile(std::nullopt);
    Avvia();
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_FALSE(finestra->DocumentoAperto());
    EXPECT_EQ(ClienteCaricato(), "<none>");
    EXPECT_EQ(dc->TabellaArticoliInFattura.RecordCount(), 0);
}

TEST_F(StampaMultiplaFinestra, WithoutAShownDocumentTheTablesAreEmptiedAfterTheRun) {
    finestra->ChiudiDocumento();
    Lista([](TFormListaDocumenti& f) {
        TuttiTranne(f, 7);
        f.PopupEsportaStampa->findChild<QAction*>("PopupPdfStandard")->trigger();
    });
    ui.AnswerFile(std::nullopt).AnswerFile(std::nullopt).AnswerFile(std::nullopt);
    Avvia();
    EXPECT_FALSE(finestra->DocumentoAperto());
    EXPECT_EQ(ClienteCaricato(), "<none>");
}

}  // namespace
