// The agent ledger over a real second data module, shown through the scripted modal service:
// the debit and credit sides of one agent in a period with both ends included, the totals and
// the balance, movements added and deleted by hand, and the print through the installed
// templates, exported to PDF and read back with pdftotext.
#include <QApplication>
#include <QTest>

#include "Support/AnteprimaStampa.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "platform/base/FormatSettings.h"
#include "platform/report/Exports.h"
#include "platform/report/Report.h"
#include "registries/MastrinoAgente.h"
#include "tests/datastore/DataFolder.h"
#include "tests/registries/RegistriTestKit.h"
#include "tests/testkit/FormRender.h"

namespace {

// Each test writes its movements into the shared table, then opens the ledger through Mostra. What
// is done while the window is open goes into the function passed to it; most checks follow once it
// has closed.
class Mastrino : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // The expected amounts and dates, such as "120,00" and "05/03/2024", depend on this global
        // setting, so it is set before the data module and the form are created.
        FormatSettings = TFormatSettings::Italian();
        Crea();
        rossi = Agente("Rossi");
        bianchi = Agente("Bianchi");
        form = std::make_unique<TFormMastrinoAgente>();
    }
    void TearDown() override {
        form.reset();
        DataFolderTest::TearDown();
    }
    int Agente(const char* nome) {
        TDataSet& a = vantix->TabellaAgenti;
        a.Append();
        a.FieldByName("Denominazione")->SetAsString(nome);
        a.Post();
        // The number is not set here: it is read back from the row after Post.
        return a.FieldByName("IdAgente")->AsInteger();
    }
    // "D" is the debit side and "A" the credit side. Anno is left unset, unlike in a movement
    // added through the form, and an empty Identificativo is what a movement entered by hand has.
    void Movimento(int agente, const char* tipo, TDateTime data, double importo,
                   const char* descrizione = "", const char* identificativo = "") {
        TDataSet& m = vantix->TabellaMovimentiAgente;
        m.Append();
        m.FieldByName("IdAgente")->SetAsInteger(agente);
        m.FieldByName("TipoMovimento")->SetAsString(tipo);
        m.FieldByName("Data")->SetAsDateTime(data);
        m.FieldByName("Importo")->SetAsFloat(importo);
        m.FieldByName("Descrizione")->SetAsString(descrizione);
        m.FieldByName("Identificativo")->SetAsString(identificativo);
        m.Post();
    }
    // Opens the ledger of an agent as the agents window does; `mentre` runs while it is shown.
    void Mostra(int agente, std::function<void()> mentre = {}) {
        // MostraMastrino does not return while the window is open, so the answer that runs mentre
        // must be queued first. The lambda can hold mentre by reference because it runs inside
        // this call. The window is shown so that clicks and typing reach visible widgets.
        ui.AnswerModal([&](QDialog& d) {
            d.show();
            if (mentre) mentre();
            return int(mrOk);
        });
        form->MostraMastrino(agente);
    }
    static void Scrivi(QLineEdit* edit, const char* text) {
        edit->clear();
        QTest::keyClicks(edit, Q(text));
    }
    std::vector<std::string> Totali() {
        return {S(form->Pnl_TotaleDare->Caption()), S(form->Pnl_TotaleAvere->Caption()),
                S(form->Pnl_Totale->Caption())};
    }
    // Copies the two installed templates to the path the form prints from. Tests that skip this
    // have no template to print with.
    void InstallaModelli() {
        for (const char* o : {"Vrt", "Orz"}) {
            const std::string nome = std::string("Mastrino Agente.") + o + ".frf";
            WriteFileAtomically(TFormMastrinoAgente::FileReport(o),
                                ReadFileBytes(std::string(ZV_PROGRAM_DIR) + "/Default/" + nome));
        }
    }

    ScriptedUi ui;
    int rossi = 0, bianchi = 0;
    std::unique_ptr<TFormMastrinoAgente> form;
};

}  // namespace

TEST_F(Mastrino, BalanceIsDebitsLessCredits) {
    Movimento(rossi, "A", EncodeDate(2024, 3, 1), 150, "Rif. Fattura 1 del 2024");
    Movimento(rossi, "A", EncodeDate(2024, 3, 8), 50);
    Movimento(rossi, "D", EncodeDate(2024, 3, 5), 120, "Merce in conto");
    Movimento(bianchi, "A", EncodeDate(2024, 3, 2), 999);
    // A kind that is neither side is left out.
    Movimento(rossi, "X", EncodeDate(2024, 3, 2), 7);
    Mostra(rossi);
    // Debits 120, credits 150 + 50 = 200, balance 120 - 200 = -80. The 999 of the other agent and
    // the 7 of kind "X" would each change these figures if they were counted.
    EXPECT_EQ(Totali(), (std::vector<std::string>{"120,00", "200,00", "-80,00"}));
    EXPECT_EQ(form->ModelDare->rowCount(), 1);
    EXPECT_EQ(form->ModelAvere->rowCount(), 2);
    EXPECT_EQ(S(form->EditS_DescrizioneDare->text()), "Merce in conto");
    EXPECT_EQ(S(form->EditS_DataDare->text()), "05/03/2024");
    // With no period chosen the ledger opens on the widest one, so no movement is left out because
    // of its date.
    EXPECT_EQ(S(form->EditS_DataInizio->text()), "01/01/0100");
    EXPECT_EQ(S(form->EditS_DataFine->text()), "31/12/9999");
    // Choosing a row loads it into the editors below the grid. The amount appears there as "50",
    // without the two decimals of the totals.
    ScegliRiga(form->GridAvere, 1);
    EXPECT_EQ(S(form->EditS_ImportoAvere->text()), "50");
}

TEST_F(Mastrino, AnAgentWithoutMovementsShowsZeros) {
    Movimento(bianchi, "A", EncodeDate(2024, 3, 2), 999);
    Mostra(rossi);
    EXPECT_EQ(Totali(), (std::vector<std::string>{"0,00", "0,00", "0,00"}));
    EXPECT_EQ(form->ModelDare->rowCount() + form->ModelAvere->rowCount(), 0);
}

TEST_F(Mastrino, PeriodIncludesBothEnds) {
    struct Caso {
        const char* nome;
        TDateTime data;
        bool incluso;
    };
    // The days just outside and just inside each end of March 2024, plus one in the middle. With
    // an amount of 1 each, the total also counts the movements: 3,00 for the three included.
    const Caso casi[] = {{"GiornoPrima", EncodeDate(2024, 2, 29), false},
                         {"PrimoGiorno", EncodeDate(2024, 3, 1), true},
                         {"InMezzo", EncodeDate(2024, 3, 15), true},
                         {"UltimoGiorno", EncodeDate(2024, 3, 31), true},
                         {"GiornoDopo", EncodeDate(2024, 4, 1), false}};
    for (const Caso& c : casi) Movimento(rossi, "A", c.data, 1, c.nome);
    Mostra(rossi, [&] {
        Scrivi(form->EditS_DataInizio, "01/03/2024");
        Scrivi(form->EditS_DataFine, "31/03/2024");
        // Typing the dates is followed by the button, which is what applies the period.
        QTest::mouseClick(form->BtnFiltra, Qt::LeftButton);
    });
    std::vector<std::string> attese, viste;
    for (const Caso& c : casi)
        if (c.incluso) attese.push_back(c.nome);
    viste = Colonna(vantix->TabellaAvereAgente, "Descrizione");
    EXPECT_EQ(viste, attese);
    EXPECT_EQ(S(form->Pnl_TotaleAvere->Caption()), "3,00");
}

TEST_F(Mastrino, OpensOnTheExactAgentOfTheList) {
    // Adds agents until one has number 10. Number 1 is then the beginning of another number, and a
    // search by partial text could open the wrong ledger.
    std::vector<int> ids{rossi, bianchi};
    while (ids.back() < 10) ids.push_back(Agente(("Agente " + std::to_string(ids.size())).c_str()));
    // The literals 1 and 10 below rely on this numbering.
    ASSERT_EQ(bianchi, 1);
    Movimento(10, "A", EncodeDate(2024, 1, 1), 10);
    Movimento(1, "A", EncodeDate(2024, 1, 1), 1);
    Mostra(1);
    EXPECT_EQ(S(form->Edit_IdAgente->currentText()), "1 - Bianchi");
    // 10,00 would mean the other agent was opened, and 11,00 that both were added up.
    EXPECT_EQ(S(form->Pnl_TotaleAvere->Caption()), "1,00");
}

TEST_F(Mastrino, AnotherAgentChosenAndFilteredTakesTheNextMovement) {
    Movimento(rossi, "A", EncodeDate(2024, 1, 1), 10);
    Movimento(bianchi, "A", EncodeDate(2024, 1, 1), 20);
    Mostra(rossi, [&] {
        // Index 1 is Bianchi, the second agent created. The ledger is then filtered again, so the
        // chosen agent applies both to the list and to the movement added next.
        form->Edit_IdAgente->setCurrentIndex(1);
        QTest::mouseClick(form->BtnFiltra, Qt::LeftButton);
        EXPECT_EQ(S(form->Pnl_TotaleAvere->Caption()), "20,00");
        Scrivi(form->EditS_DescrizioneDare, "Anticipo");
        Scrivi(form->EditS_DataDare, "15/01/2024");
        Scrivi(form->EditS_ImportoDare, "5,5");
        QTest::mouseClick(form->BtnAggiungiDare, Qt::LeftButton);
    });
    EXPECT_EQ(form->Agente(), bianchi);
    EXPECT_EQ(S(form->Pnl_TotaleDare->Caption()), "5,50");
    // 5,50 of debit less 20,00 of credit. The 10,00 of Rossi no longer counts.
    EXPECT_EQ(S(form->Pnl_Totale->Caption()), "-14,50");
    TDataSet& m = vantix->TabellaMovimentiAgente;
    ASSERT_TRUE(m.Locate("Descrizione", Variant(std::string("Anticipo")), 0));
    EXPECT_EQ(m.FieldByName("IdAgente")->AsInteger(), bianchi);
    // The side comes from the button used and the year from the date typed; neither is entered
    // separately.
    EXPECT_EQ(m.FieldByName("TipoMovimento")->AsString(), "D");
    EXPECT_EQ(m.FieldByName("Anno")->AsInteger(), 2024);
    EXPECT_TRUE(m.FieldByName("Identificativo")->AsString().empty());
    // The new movement is written to disk as soon as it is added.
    EXPECT_TRUE(FileExists(Shared() + "Data/MovimentiAgente.DAT"));
}

TEST_F(Mastrino, AMovementOutsideThePeriodIsSavedButNotShown) {
    Mostra(rossi, [&] {
        Scrivi(form->EditS_DataInizio, "01/01/2024");
        Scrivi(form->EditS_DataFine, "31/12/2024");
        QTest::mouseClick(form->BtnFiltra, Qt::LeftButton);
        Scrivi(form->EditS_DescrizioneAvere, "Premio");
        Scrivi(form->EditS_DataAvere, "10/01/2025");
        Scrivi(form->EditS_ImportoAvere, "100");
        QTest::mouseClick(form->BtnAggiungiAvere, Qt::LeftButton);
    });
    // The movement dated 2025 is in the table, while the 2024 period keeps it out of the grid and
    // the total. An empty grid after adding therefore does not mean that nothing was saved.
    EXPECT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), 1);
    EXPECT_EQ(form->ModelAvere->rowCount(), 0);
    EXPECT_EQ(S(form->Pnl_TotaleAvere->Caption()), "0,00");
}

TEST_F(Mastrino, ABadDateAddsNothing) {
    Mostra(rossi, [&] {
        // A well-formed date that does not exist, since February 2024 has 29 days. The message is
        // shown and no row is added.
        Scrivi(form->EditS_DataDare, "31/02/2024");
        ui.AnswerMessage(IDOK);
        QTest::mouseClick(form->BtnAggiungiDare, Qt::LeftButton);
    });
    EXPECT_EQ(ui.Last().text,
              "La data del movimento non è valida: indicarla nel formato gg/mm/aaaa.");
    EXPECT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), 0);
}

TEST_F(Mastrino, DeletingAsksFirst) {
    Movimento(rossi, "A", EncodeDate(2024, 1, 1), 10, "Prima");
    Movimento(rossi, "A", EncodeDate(2024, 1, 2), 20, "Seconda");
    Mostra(rossi, [&] {
        ScegliRiga(form->GridAvere, 1);
        ui.AnswerMessage(IDNO);
        QTest::mouseClick(form->BtnEliminaAvere, Qt::LeftButton);
        // After a no both rows are still there, and the second row stays the chosen one, so the
        // next click deletes "Seconda".
        EXPECT_EQ(vantix->TabellaMovimentiAgente.RecordCount(), 2);
        ui.AnswerMessage(IDYES);
        QTest::mouseClick(form->BtnEliminaAvere, Qt::LeftButton);
        // Nothing on the debit side: nothing asked.
        QTest::mouseClick(form->BtnEliminaDare, Qt::LeftButton);
    });
    EXPECT_EQ(ui.Last().text, "Eliminare la riga correntemente selezionata?");
    // The total is worked out again after the deletion: 30,00 less the deleted 20,00.
    EXPECT_EQ(Colonna(vantix->TabellaMovimentiAgente, "Descrizione"),
              std::vector<std::string>{"Prima"});
    EXPECT_EQ(S(form->Pnl_TotaleAvere->Caption()), "10,00");
}

// InstallaModelli is not called here. The message must name the full path of the horizontal
// template, the one that belongs to the menu item used.
TEST_F(Mastrino, PrintWithoutTemplateSaysWhichFileIsMissing) {
    Mostra(rossi, [&] {
        ui.AnswerMessage(IDOK);
        form->PopStampaOrizzontale->trigger();
    });
    EXPECT_TRUE(ui.Last().caption.ends_with("Impossibile stampare")) << ui.Last().caption;
    EXPECT_EQ(ui.Last().text, "Impossibile trovare il file di report.\n\nFile non trovato: '" +
                                  Shared() + "Default/Mastrino Agente.Orz.frf'");
}

TEST_F(Mastrino, PrintsByDateWithHandEntriesFirstAndTheBalance) {
    InstallaModelli();
    // On the same date invoice 12 is added before invoice 3, and the hand entry last. Neither the
    // order of entry nor that of the text would give the expected result, since "12" comes before
    // "3" as text: the invoices go by number, after the entry without an identifier.
    Movimento(rossi, "A", EncodeDate(2024, 3, 1), 150, "Rif. Fattura 12 del 2024", "FT.2024.12.");
    Movimento(rossi, "A", EncodeDate(2024, 3, 1), 50, "Rif. Fattura 3 del 2024", "FT.2024.3.");
    Movimento(rossi, "D", EncodeDate(2024, 3, 1), 120, "Addebito a mano");
    // One day before the period: if it were counted, the credits would be 1200 and not 200.
    Movimento(rossi, "A", EncodeDate(2023, 12, 31), 1000, "Fuori periodo");
    for (const char* orientamento : {"Vrt", "Orz"}) {
        SCOPED_TRACE(orientamento);
        std::string testo;
        Mostra(rossi, [&] {
            // Just the start is set; the end keeps its wide default.
            Scrivi(form->EditS_DataInizio, "01/01/2024");
            QTest::mouseClick(form->BtnFiltra, Qt::LeftButton);
            // Queued while the ledger is open, for the preview that StampaMastrino opens on top of
            // it. The PDF is exported inside this answer, while the preview and its prepared pages
            // still exist.
            ui.AnswerModal([&](QDialog& d) {
                auto& anteprima = dynamic_cast<TFormAnteprimaStampa&>(d);
                EXPECT_EQ(anteprima.Contesto.LeggiValore("Valuta"), "€.");
                const std::string pdf = Shared() + "Mastrino" + orientamento + ".pdf";
                ExportPdf(anteprima.Report.Prepared(), pdf);
                // -layout keeps the text in its place on the page, so the order of the lines can
                // be checked by position, and "-" sends the result to the standard output.
                testo = RunTool("pdftotext", {"-layout", Q(pdf), "-"});
                return int(mrOk);
            });
            form->StampaMastrino(orientamento);
        });
        EXPECT_EQ(Colonna(vantix->TabellaStampaMovAgente, "Descrizione"),
                  (std::vector<std::string>{"Addebito a mano", "Rif. Fattura 3 del 2024",
                                            "Rif. Fattura 12 del 2024"}));
        // The order is checked a second time in the PDF text, because the table read above shows
        // just what was handed to the report.
        const std::size_t mano = testo.find("Addebito a mano");
        const std::size_t tre = testo.find("Rif. Fattura 3 del 2024");
        const std::size_t dodici = testo.find("Rif. Fattura 12 del 2024");
        EXPECT_LT(mano, tre) << testo;
        EXPECT_LT(tre, dodici) << testo;
        EXPECT_EQ(testo.find("Fuori periodo"), std::string::npos) << testo;
        EXPECT_NE(testo.find("-80,00"), std::string::npos) << testo;
        EXPECT_NE(testo.find("200,00"), std::string::npos) << testo;
        EXPECT_NE(testo.find("Rossi"), std::string::npos) << testo;
    }
}

// Loading an installed template and saving it again must give the same bytes, so a template edited
// by hand into another layout fails here.
TEST_F(Mastrino, InstalledTemplatesAreInTheSavedLayout) {
    for (const char* o : {"Vrt", "Orz"}) {
        const std::string file =
            std::string(ZV_PROGRAM_DIR) + "/Default/Mastrino Agente." + o + ".frf";
        TfrReport report;
        report.LoadFromFile(file);
        report.SaveToFile(Shared() + "copia.frf");
        EXPECT_EQ(ReadFileBytes(Shared() + "copia.frf"), ReadFileBytes(file)) << o;
    }
}

TEST_F(Mastrino, Renders) {
    // The pictures are put in place before the form is shown and rendered.
    InstallaImmagini(dir_.File("app/"));
    Movimento(rossi, "A", EncodeDate(2024, 3, 1), 150, "Rif. Fattura 1 del 2024 (€.150,00)");
    Movimento(rossi, "D", EncodeDate(2024, 3, 5), 120, "Merce in conto");
    Mostra(rossi, [&] {
        // A small and a large window, to see that the layout holds when it is resized. The width
        // goes into the picture's name, so the second does not replace the first.
        for (QSize size : {QSize(900, 560), QSize(1200, 700)}) {
            const std::string png = "MastrinoAgente-" + std::to_string(size.width());
            EXPECT_EQ(RenderProblems(*form, size, png), std::vector<std::string>{}) << png;
        }
    });
}
