// The document list's two RiBa runs through the real windows: the ticked documents become a
// CBI file compared byte for byte with the golden files of 0, 1 and 3 documents, the receipts
// stored once per document, the refusals and a failed write reported instead of success, a
// cancelled run dialog; and the paper receipts of three documents previewed and drawn to PNG.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "Support/AnteprimaStampa.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "archive/ListaDocumenti.h"
#include "datastore/engine/BinaryFormat.h"
#include "fiscal/DatiRiba.h"
#include "platform/base/Codec.h"
#include "platform/report/Exports.h"
#include "platform/report/PageCanvas.h"
#include "tests/archive/Elenchi.h"

namespace {

// Fixture for the two runs: SetUp fills the creditor, three debtors and the due dates, while Lista
// and Dati build the answers that play the user in the document list and in the run dialog. A test
// queues those answers in a ScriptedUi in the order the windows will appear, calls GeneraRiba,
// then checks the messages, the written file or the previewed pages, and through RigheRiba the
// receipts stored on disk.
class ListaRiba : public ElenchiTest {
protected:
    void SetUp() override {
        ElenchiTest::SetUp();
        // The shared folder holds the shipped templates, as after the installation.
        ForceDirectories(SharedSubDir("Default"));
        WriteFileAtomically(PathJoin(SharedSubDir("Default"), "Riba Cartaceo.frf"),
                            ReadFileBytes(ZV_APP_DIR "Default/Riba Cartaceo.frf"));
        // The creditor: the open company with its bank and SIA code.
        TvekMemTable& ditta = dc->TabellaDitta;
        ditta.Edit();
        ditta.FieldByName("Denominazione")->SetAsString("Ditta Rossi S.r.l.");
        ditta.FieldByName("CodiceFiscale")->SetAsString("01234567890");
        // Both codes are given without their leading zero on purpose: the paper test expects them
        // padded to five digits, 3069 as 03069 and 1234 as 01234.
        ditta.FieldByName("Abi")->SetAsString("3069");
        ditta.FieldByName("Cab")->SetAsString("1234");
        ditta.FieldByName("Conto")->SetAsString("12345");
        ditta.FieldByName("CodiceSIA")->SetAsString("A1B2C");
        ditta.Post();
        // Three debtors with their registry data and bank, a long town, an accented address;
        // "Tutti i clienti" has no bank.
        struct Debitore {
            const char* nome;
            const char* codiceFiscale;
            const char* indirizzo;
            const char* citta;
            const char* provincia;
            const char* abi;
            const char* cab;
        };
        // Alfa and alfa differ only in case and are two customers with different data. A lookup
        // that ignored case would put the second address over the first, and the paper test would
        // no longer find Piazza Città 3.
        const Debitore debitori[] = {
            {"Alfa", "RSSMRA80A01F205X", "Piazza Città 3", "Milano", "MI", "5034", "11701"},
            {"alfa", "VRDLGU75B02H501Y", "Via dell’Orto 5", "Castelnuovo di Garfagnana", "LU",
             "3069", "70240"},
            {"Beta", "01234567897", "Corso Perù 12", "Forlì", "FC", "8327", "13200"}};
        TvekMemTable& c = dc->TabellaClienti;
        TvekMemTable& f = dc->TabellaFiscaleClienti;
        if (!f.Active()) f.Open();
        for (const Debitore& d : debitori) {
            // The assertion stops the setup on a missing customer; going on would edit whatever
            // row happened to be current.
            ASSERT_TRUE(c.Locate("Denominazione", Variant(std::string(d.nome)), 0));
            c.Edit();
            c.FieldByName("CodiceFiscale")->SetAsString(d.codiceFiscale);
            c.FieldByName("Indirizzo")->SetAsString(d.indirizzo);
            c.FieldByName("CAP")->SetAsString("20100");
            c.FieldByName("Citta")->SetAsString(d.citta);
            c.FieldByName("Provincia")->SetAsString(d.provincia);
            c.Post();
            // The bank goes in a separate table tied to the customer by Denominazione alone, so
            // the name must be spelled exactly as in the customer table.
            f.Append();
            f.FieldByName("Denominazione")->SetAsString(d.nome);
            f.FieldByName("Abi")->SetAsString(d.abi);
            f.FieldByName("Cab")->SetAsString(d.cab);
            f.FieldByName("Conto")->SetAsString("CC0012345678");
            f.FieldByName("Banca")->SetAsString("Banca Uno");
            f.FieldByName("Filiale")->SetAsString("Agenzia 3");
            f.Post();
        }
        // Due dates on the index.
        archivio->ImpostaTipologiaAnno("FATTURA", 2018);
        TvekMemTable& e = dc->TabellaFatture;
        for (e.First(); !e.Eof(); e.Next()) {
            e.Edit();
            const int n = e.FieldByName("Fattura")->AsInteger();
            // The number is added as days: invoice 1 falls due on 01/05/2018, invoice 2 on
            // 02/05/2018. Distinct dates show a receipt that took another document's date.
            e.FieldByName("DataScadenza")->SetAsDateTime(EncodeDate(2018, 4, 30) + n);
            // Half a cent, which a double holds exactly, so rounding is really put to the test:
            // the paper must print 0,13, and 100,00 + 0,13 + 40,00 gives the total of 140,13.
            if (n == 2) e.FieldByName("ImportoPagare")->SetAsFloat(0.125);
            e.Post();
        }
        archivio->SalvaElencoCorrente(2018);
    }
    // The list shown for 2018 with the rows `righe` ticked (0-based, in list order), confirmed.
    static std::function<int(QDialog&)> Lista(std::vector<int> righe) {
        return [righe](QDialog& d) {
            auto& f = dynamic_cast<TFormListaDocumenti&>(d);
            f.FormShow();
            // The year is chosen before any click because the row positions used below are those
            // of the 2018 list.
            f.EditAnno->setCurrentText("2018");
            for (int r : righe) {
                // visualRect answers in viewport coordinates, so the click must go to the viewport
                // and not to the grid itself. Column 0 is the one that ticks the row.
                const QRect q = f.Griglia->visualRect(f.Model->index(r, 0));
                QTest::mouseClick(f.Griglia->viewport(), Qt::LeftButton, {}, q.center());
            }
            QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
            // The dialog's own result is passed on, so a confirmation it turned down is not taken
            // for an accepted one.
            return f.result();
        };
    }
    // The run dialog filled as a user fills it and confirmed.
    static std::function<int(QDialog&)> Dati(bool memorizza, int autorizzazione = 778899,
                                             const char* creazione = "02/04/2018") {
        return [=](QDialog& d) {
            auto& f = dynamic_cast<TFormDatiRiba&>(d);
            f.EditS_DataCreazione->setText(creazione);
            // Setting the text from code moves no focus, so the handler for leaving the field is
            // called by hand.
            f.EditS_DataCreazioneExit();
            f.EditS_NumeroAutorizzazione->setValue(autorizzazione);
            f.EditS_DataAutorizzazione->setText("10/01/2017");
            f.EditS_ProvinciaFinanza->setText("MI");
            f.Chk_SalvaInTabella->setChecked(memorizza);
            QTest::mouseClick(f.BtnConferma, Qt::LeftButton);
            return f.result();
        };
    }
    static std::string Golden(const std::string& nome) {
        return ReadFileBytes(ZV_SOURCE_DIR "/tests/data/riba/" + nome);
    }
    // The stored RiBa table as the next start reads it.
    std::vector<std::string> RigheRiba() {
        TvekMemTable t;
        TvekBinaryStreamFormat formato;
        const std::string file = CartellaDitta() + "Riba.DAT";
        std::vector<std::string> righe;
        // With no file the result is an empty list, the same as for a stored table without rows;
        // the tests read both as nothing stored.
        if (!FileExists(file)) return righe;
        t.LoadFromFileViaFormat(file, &formato);
        if (!t.Active()) t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            std::string r;
            for (const char* campo : {"Tipologia", "Fattura", "Modificatore", "Anno", "DataRiba",
                                      "NumeroAutorizzazione"})
                r += t.FieldByName(campo)->AsString() + "|";
            righe.push_back(r);
        }
        return righe;
    }
};

// One golden case: the rows to tick and the file to compare with. The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct CasoGolden {
    const char* nome;
    std::vector<int> righe;
    const char* golden;
};
class RibaGolden : public ListaRiba, public testing::WithParamInterface<CasoGolden> {};

TEST_P(RibaGolden, TheTickedDocumentsMakeTheGoldenFileByteForByte) {
    const std::string file = dir_.File("riba.txt");
    ScriptedUi ui;
    ui.AnswerModal(Lista(GetParam().righe));
    ui.AnswerModal(Dati(false));
    ui.AnswerFile(file);
    ui.AnswerMessage(IDOK);
    // The last argument picks the run: true makes the file, false the paper receipts.
    EXPECT_TRUE(ListaDocumenti::GeneraRiba(nullptr, *archivio, true));
    // No answer is left over, so all four windows did appear: list, run dialog, file choice and
    // final message. History keeps the same order, hence index 1 for the run dialog and 2 for the
    // file choice.
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(ui.History()[1].caption, "FormDatiRiba");
    EXPECT_EQ(ui.History()[2].what, "save");
    EXPECT_EQ(ui.History()[2].text, "File di testo (*.txt)|*.TXT|Tutti i file (*.*)|*.*");
    EXPECT_EQ(ui.Last().text, "Tracciato RI.BA. generato con successo.");
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Operazione conclusa");
    const std::string scritto = ReadFileBytes(file);
    EXPECT_EQ(scritto, Golden(GetParam().golden));
    // Every line is 120 bytes and CR LF.
    for (std::size_t at = 0; at < scritto.size(); at += 122)
        EXPECT_EQ(scritto.substr(at + 120, 2), "\r\n") << at;
    // Catches a last line that is cut short or bytes left after it.
    EXPECT_EQ(scritto.size() % 122, 0u);
    // Nothing asked to store: no row.
    EXPECT_EQ(RigheRiba(), std::vector<std::string>{});
}

// The case without documents is expected to end with the success message too, and its content is
// fixed by zero.txt like the others.
INSTANTIATE_TEST_SUITE_P(Casi, RibaGolden,
                         testing::Values(CasoGolden{"NoDocument", {}, "zero.txt"},
                                         CasoGolden{"OneDocument", {0}, "uno.txt"},
                                         CasoGolden{"ThreeDocuments", {0, 1, 2}, "tre.txt"}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ListaRiba, TwoStoringRunsLeaveOneRowPerDocumentWithTheSecondRunsData) {
    // The two runs tick the same documents and differ in authorisation and date, so the stored
    // rows tell which run they come from.
    for (const auto& [autorizzazione, data] : {std::pair{11, "02/04/2018"}, {22, "03/05/2018"}}) {
        ScriptedUi ui;
        ui.AnswerModal(Lista({0, 2}));
        ui.AnswerModal(Dati(true, autorizzazione, data));
        ui.AnswerFile(dir_.File("riba.txt"));
        ui.AnswerMessage(IDOK);
        EXPECT_TRUE(ListaDocumenti::GeneraRiba(nullptr, *archivio, true));
    }
    // Two rows and not four: the second run replaces the row of a document already stored. Both
    // carry 22 and 03/05/2018, with nothing left of the first run.
    EXPECT_EQ(RigheRiba(),
              (std::vector<std::string>{"FT|1||2018|03/05/2018|22|", "FT|3||2018|03/05/2018|22|"}));
    // The detail page finds them.
    EXPECT_TRUE(archivio->TrovaRiba(3, "", "FT", 2018));
}

TEST_F(ListaRiba, ACancelledRunDialogWritesNothingAndSaysNoLineWasMade) {
    ScriptedUi ui;
    ui.AnswerModal(Lista({0}));
    ui.AnswerModal([](QDialog& d) {
        dynamic_cast<TFormDatiRiba&>(d).BtnAnnullaClick();
        return static_cast<int>(mrCancel);
    });
    // No file answer is queued: after the cancel the run must go straight to the message.
    ui.AnswerMessage(IDOK);
    // True even though nothing was made: the result tells that the list was confirmed, not that a
    // file exists. Only a cancelled list gives false, as the next test shows.
    EXPECT_TRUE(ListaDocumenti::GeneraRiba(nullptr, *archivio, true));
    EXPECT_EQ(ui.Last().text, "Non è stata prodotta alcuna riga per il tracciato RI.BA.");
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Operazione non eseguita");
    EXPECT_EQ(RigheRiba(), std::vector<std::string>{});
}

TEST_F(ListaRiba, ACancelledListRunsNothing) {
    ScriptedUi ui;
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormListaDocumenti&>(d);
        // The RiBa mode shows the buttons without the confirm options.
        EXPECT_FALSE(f.PnlAllineaPulsanti->isHidden());
        EXPECT_TRUE(f.PnlStampaMultipla->isHidden());
        EXPECT_TRUE(f.PnlFE->isHidden());
        EXPECT_FALSE(f.BtnConfermaDD->isEnabled());
        f.BtnAnnullaClick();
        return f.result();
    });
    // False is the sign that the user left the list. No run dialog and no message is scripted,
    // because neither may follow.
    EXPECT_FALSE(ListaDocumenti::GeneraRiba(nullptr, *archivio, false));
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(ListaRiba, DataNoBankTakesRefuseTheRunNamingEachDocumentBeforeAnyFile) {
    // The fourth invoice's customer has no bank, the second has lost its due date.
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    TvekMemTable& e = dc->TabellaFatture;
    ASSERT_TRUE(e.Locate("Fattura", Variant(2), 0));
    e.Edit();
    e.FieldByName("DataScadenza")->Clear();
    e.Post();
    archivio->SalvaElencoCorrente(2018);
    const std::string file = dir_.File("riba.txt");
    // Earlier content at the path, so that an overwritten or emptied file would show in the check
    // at the end.
    WriteFileAtomically(file, "precedente");
    ScriptedUi ui;
    // Row 0 is a complete document. It is not named in the message, yet it is not written either:
    // one document with missing data stops the whole run.
    ui.AnswerModal(Lista({0, 1, 3}));
    // Storing is requested here, so the empty table at the end proves that the refusal comes
    // before the receipts are stored.
    ui.AnswerModal(Dati(true));
    ui.AnswerMessage(IDOK);
    EXPECT_TRUE(ListaDocumenti::GeneraRiba(nullptr, *archivio, true));
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Operazione non eseguita");
    // Each refused document gets one line with its number and date, followed by all the data it
    // lacks and not just the first item.
    EXPECT_EQ(ui.Last().text,
              "Mancano dati che la banca richiede: il file RI.BA. non è stato scritto.\n\n"
              "FT 2 del 10/03/2018: data di scadenza\n"
              "FT 4 del 31/12/2018: ABI della banca del cliente, CAB della banca del cliente, "
              "codice fiscale del cliente, CAP del cliente");
    // No file was asked for, none written, nothing stored.
    EXPECT_EQ(ReadFileBytes(file), "precedente");
    EXPECT_EQ(RigheRiba(), std::vector<std::string>{});
}

TEST_F(ListaRiba, ARefusedRunOrAFailedWriteIsReportedAndNeverAsSuccess) {
    // A credit note's negative amount: refused naming it, no file asked, nothing stored.
    archivio->ImpostaTipologiaAnno("FATTURA", 2018);
    TvekMemTable& e = dc->TabellaFatture;
    ASSERT_TRUE(e.Locate("Fattura", Variant(3), 0));
    e.Edit();
    e.FieldByName("ImportoPagare")->SetAsFloat(-40);
    e.Post();
    archivio->SalvaElencoCorrente(2018);
    {
        ScriptedUi ui;
        // A good document beside the negative one: it must not be stored on its own when the run
        // is refused.
        ui.AnswerModal(Lista({0, 2}));
        ui.AnswerModal(Dati(true));
        ui.AnswerMessage(IDOK);
        EXPECT_TRUE(ListaDocumenti::GeneraRiba(nullptr, *archivio, true));
        EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Operazione non eseguita");
        EXPECT_NE(ui.Last().text.find("FT 3 del 01/06/2018"), std::string::npos) << ui.Last().text;
        EXPECT_NE(ui.Last().text.find("negativo"), std::string::npos) << ui.Last().text;
        EXPECT_EQ(RigheRiba(), std::vector<std::string>{});
    }
    // A folder where the file should go: the write fails, the box says so.
    {
        ScriptedUi ui;
        // Only invoice 1 is ticked, since invoice 3 still has its negative amount and would stop
        // the run before the write.
        ui.AnswerModal(Lista({0}));
        ui.AnswerModal(Dati(false));
        // The path of the folder itself is given as the file name, which makes the write fail on
        // any system without touching permissions.
        ui.AnswerFile(dir_.Path());
        ui.AnswerMessage(IDOK);
        EXPECT_TRUE(ListaDocumenti::GeneraRiba(nullptr, *archivio, true));
        EXPECT_NE(ui.Last().text.find("Impossibile scrivere il file RI.BA."), std::string::npos)
            << ui.Last().text;
        EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Operazione non eseguita");
    }
}

TEST_F(ListaRiba, ThePaperRunPreviewsOneReceiptPerTickedDocument) {
    // The paper prints what it has: the third invoice without due date, its customer without
    // bank, which the file would refuse.
    TvekMemTable& e = dc->TabellaFatture;
    ASSERT_TRUE(e.Locate("Fattura", Variant(3), 0));
    e.Edit();
    e.FieldByName("DataScadenza")->Clear();
    e.Post();
    archivio->SalvaElencoCorrente(2018);
    TvekMemTable& f = dc->TabellaFiscaleClienti;
    ASSERT_TRUE(f.Locate("Denominazione", Variant(std::string("Beta")), 0));
    // Removes only the bank row; the customer stays in the registry, so the receipt still has a
    // debtor to print.
    f.Delete();
    ScriptedUi ui;
    ui.AnswerModal(Lista({0, 1, 2}));
    ui.AnswerModal(Dati(true));
    std::vector<std::string> righe;
    int pagine = 0;
    // The third window is the preview. Its text is copied out here because the dialog, and the
    // report with it, is only at hand during this call.
    ui.AnswerModal([&](QDialog& d) {
        auto& a = dynamic_cast<TFormAnteprimaStampa&>(d);
        const TfrPreparedReport& r = a.Report.Prepared();
        pagine = static_cast<int>(r.pages.size());
        // Leaves before pages[0] is touched; the assertion on the page count then reports the
        // empty report.
        if (r.pages.empty()) return static_cast<int>(mrCancel);
        // The folder is created first because saving an image does not create missing folders.
        QDir().mkpath("renders");
        RenderPageImage(r.pages[0], 96).save("renders/RibaCartacea.png");
        for (const auto& p : r.pages)
            for (const auto& riga : TextRows(p, nullptr)) {
                std::string testo;
                // Cells of a row are joined with a separator, so a text looked for below has to
                // lie within one cell to be found.
                for (const auto& cella : riga) testo += (testo.empty() ? "" : " ¦ ") + cella.text;
                righe.push_back(testo);
            }
        return static_cast<int>(mrCancel);
    });
    EXPECT_TRUE(ListaDocumenti::GeneraRiba(nullptr, *archivio, false));
    EXPECT_EQ(ui.Pending(), 0);
    ASSERT_GE(pagine, 1);
    std::string tutto;
    for (const auto& r : righe) tutto += r + "\n";
    // Invoice 1 shows its due date 01/05/2018, while invoice 3, which lost its own, reads a vista,
    // and its customer without a bank gets the notice in place of the codes.
    for (const char* atteso :
         {"RICEVUTA BANCARIA n. 1",
          "RICEVUTA BANCARIA n. 2",
          "RICEVUTA BANCARIA n. 3",
          "Ditta Rossi S.r.l.",
          "Codice SIA A1B2C",
          "ABI 03069  CAB 01234",
          "Piazza Città 3",
          "20100 Milano MI",
          "Banca Uno Agenzia 3",
          "ABI 05034  CAB 11701  Conto CC0012345678",
          "Documento 1 del 01/01/2018",
          "Documento 2 del 10/03/2018",
          "01/05/2018",
          "100,00",
          "0,13",
          "40,00",
          "a vista",
          "Ricevute: 3 - Totale euro 140,13",
          "Banca non indicata in anagrafica",
          "autorizzazione n. 778899 del 10/01/2017 - Intendenza di finanza di MI"})
        EXPECT_NE(tutto.find(atteso), std::string::npos) << atteso << "\n" << tutto;
    // The paper run stores the receipts as the file run does.
    EXPECT_EQ(RigheRiba().size(), 3u);
    // One creditor row serves all three receipts, since they share the same company.
    EXPECT_EQ(dc->TabellaRibaCreditore.RecordCount(), 1);
}

// The first run leaves one receipt behind. The second ticks three documents and is cancelled, so a
// count of 3 would mean the tables were filled too early, and 0 that they were emptied before the
// confirmation.
TEST_F(ListaRiba, ACancelledPaperRunShowsNoPreviewAndKeepsTheLastReceipts) {
    {
        ScriptedUi ui;
        ui.AnswerModal(Lista({0}));
        ui.AnswerModal(Dati(false));
        ui.AnswerModal([](QDialog&) { return static_cast<int>(mrCancel); });
        EXPECT_TRUE(ListaDocumenti::GeneraRiba(nullptr, *archivio, false));
    }
    ScriptedUi ui;
    ui.AnswerModal(Lista({0, 1, 2}));
    ui.AnswerModal([](QDialog& d) {
        dynamic_cast<TFormDatiRiba&>(d).BtnAnnullaClick();
        return static_cast<int>(mrCancel);
    });
    // No preview window is scripted: one would fail the test.
    EXPECT_TRUE(ListaDocumenti::GeneraRiba(nullptr, *archivio, false));
    EXPECT_EQ(ui.Pending(), 0);
    EXPECT_EQ(dc->TabellaRibaDebitore.RecordCount(), 1);
    EXPECT_EQ(dc->TabellaRibaCreditore.RecordCount(), 1);
}

}  // namespace
