// The agents window over a real second data module: exact unique names, the commission type
// code, the bands page with its saves, the deletion that keeps no orphans and refuses an agent
// with movements, the mail button and the openers of the price list and the ledger.
#include <QApplication>
#include <QTest>
#include <set>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/Sistema.h"
#include "documents/Agenti.h"
#include "platform/base/FormatSettings.h"
#include "registries/MastrinoAgente.h"
#include "registries/TblAgenti.h"
#include "registries/TblArticoliAgente.h"
#include "tests/datastore/DataFolder.h"
#include "tests/registries/RegistriTestKit.h"
#include "tests/testkit/FormRender.h"

namespace {

// Drives the agents window with simulated clicks and keystrokes, then judges the outcome by the
// vantix tables, the window's label and grids, and the saved files. The data modules are built
// before the window and the window is dropped before them. Most steps lean on the current agent:
// adding one leaves the table on it, so Banda and IdCorrente act on the agent added last until
// Seleziona picks another row. Answers to questions are queued in ui before the click that raises
// them, and ui.Last() then gives the text that was shown.
class Agenti : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Number texts follow this global, so it is set before the window exists and does not
        // depend on what ran earlier.
        FormatSettings = TFormatSettings::Italian();
        Crea();
        form = std::make_unique<TFormTabellaAgenti>();
    }
    void TearDown() override {
        // The mail test installs an opener that captures a local vector by reference; taking it
        // out here keeps later tests from calling into a vector that is gone.
        SetDesktopOpener(nullptr);
        // The window shows tables of the data modules, so it goes before the base class ends the
        // fixture.
        form.reset();
        DataFolderTest::TearDown();
    }
    // Keystrokes are added to what the editor already holds, hence the clear: over a shown
    // "Rossi", typing "Bianchi" alone would give both names run together. Unlike setText, typing
    // also raises the signals of a user's edit.
    static void Scrivi(QLineEdit* edit, const char* text) {
        edit->clear();
        QTest::keyClicks(edit, Q(text));
    }
    // tipo is the position in the commission list, 0 for PV and 1 for DP. The click may be refused
    // and nothing is returned, so callers look at Info() or at the record count.
    void Aggiungi(const char* nome, int tipo = 0) {
        Scrivi(form->EditS_Denominazione, nome);
        form->EditKS_TipologiaProvvigione->setCurrentIndex(tipo);
        QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    }
    // The band goes to the agent the table stands on. The bounds are passed as text and not
    // checked here, so a test can enter them reversed.
    void Banda(const char* da, const char* a, const char* percentuale) {
        Scrivi(form->EditS_LimiteInferiore, da);
        Scrivi(form->EditS_LimiteSuperiore, a);
        Scrivi(form->EditS_Provvigione, percentuale);
        QTest::mouseClick(form->BtnAggiungiCondizione, Qt::LeftButton);
    }
    void Seleziona(int riga) { ScegliRiga(form->Grid, riga); }
    std::vector<std::string> Nomi() { return Colonna(vantix->TabellaAgenti, "Denominazione"); }
    // Follows the current record, so an id needed later must be taken before another agent is
    // added or selected.
    int IdCorrente() { return vantix->TabellaAgenti.FieldByName("IdAgente")->AsInteger(); }
    std::string Info() { return S(form->LabelInfo->text()); }
    // The agents of every row of a saved table file, read into a table of its own.
    std::vector<std::string> Righe(const char* tabella, const char* file) {
        // The module's own table shows just the current agent's rows and could hold changes not
        // yet saved. A separate table has every agent's rows as they are on disk, with an id
        // repeated once for each of its rows.
        auto t = CreateDesignedTable(tabella);
        TvekBinaryStreamFormat formato;
        t->LoadFromFileViaFormat(Shared() + "Data/" + file + ".DAT", &formato);
        return Colonna(*t, "IdAgente");
    }

    ScriptedUi ui;
    std::unique_ptr<TFormTabellaAgenti> form;
};

}  // namespace

TEST_F(Agenti, NamesAreUniqueAndComparedExactly) {
    Aggiungi("Rossi");
    Aggiungi("Bianchi");
    Aggiungi("Rossi");
    EXPECT_EQ(Info(), "Esiste già un record con campo 'Denominazione' valorizzato a 'Rossi'");
    EXPECT_EQ(vantix->TabellaAgenti.RecordCount(), 2);
    // The table stands on the agent that holds the name.
    EXPECT_EQ(vantix->TabellaAgenti.FieldByName("Denominazione")->AsString(), "Rossi");
    // Differs from "Rossi" in case alone, so it counts as a new name and the table grows from 2 to
    // 3.
    Aggiungi("rossi");
    EXPECT_EQ(vantix->TabellaAgenti.RecordCount(), 3);
    ASSERT_TRUE(FileExists(Shared() + "Data/Agenti.DAT"));
    // No test step saves explicitly: finding 3 agents after reading the file back shows that each
    // add wrote it.
    dc->CaricaTabellaAuto(&vantix->TabellaAgenti, "Data", "Agenti");
    EXPECT_EQ(vantix->TabellaAgenti.RecordCount(), 3);
}

TEST_F(Agenti, ModifyingKeepsItsNameRenamingOntoAnotherIsRefused) {
    Aggiungi("Rossi");
    Aggiungi("Bianchi");
    Seleziona(0);
    ASSERT_EQ(S(form->EditS_Denominazione->text()), "Rossi");
    form->EditS_Citta->setText(Q("Forlì"));
    // The name is still "Rossi", which the table already holds in this very row. The uniqueness
    // check must leave out the record being modified, or no agent could be changed without
    // renaming it.
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Info(), "");
    vantix->TabellaAgenti.First();
    EXPECT_EQ(vantix->TabellaAgenti.FieldByName("Citta")->AsString(), "Forlì");

    Seleziona(0);
    Scrivi(form->EditS_Denominazione, "Bianchi");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Info(), "Esiste già un record con campo 'Denominazione' valorizzato a 'Bianchi'");
    EXPECT_EQ(Nomi(), (std::vector<std::string>{"Rossi", "Bianchi"}));
    // The grid is left on the other agent.
    EXPECT_EQ(form->Grid->currentIndex().row(), 1);
}

TEST_F(Agenti, CommissionTypeStoresItsCode) {
    Aggiungi("Percentuale", 0);
    Aggiungi("Delta", 1);
    // The list entries read "code - description" and just the code is stored: "DP - Delta Prezzo"
    // becomes "DP". Selecting the row has to find the full entry again from that code.
    EXPECT_EQ(Colonna(vantix->TabellaAgenti, "TipologiaProvvigione"),
              (std::vector<std::string>{"PV", "DP"}));
    Seleziona(0);
    EXPECT_EQ(S(form->EditKS_TipologiaProvvigione->currentText()), "PV - Provvigione percentuale");
    Seleziona(1);
    EXPECT_EQ(S(form->EditKS_TipologiaProvvigione->currentText()), "DP - Delta Prezzo");
    // The grid titles the province column as the design does.
    EXPECT_EQ(S(form->Model->headerData(7, Qt::Horizontal).toString()), "PV");
}

TEST_F(Agenti, BandsBelongToTheSelectedAgentAndAreSavedAtOnce) {
    Aggiungi("Rossi");
    // Taken now because adding Bianchi moves the table on, and the percentages below are asked for
    // Rossi.
    const int rossi = IdCorrente();
    Banda("0", "1000", "5");
    Banda("1000", "5000", "7");
    // Bounds in the wrong order are stored as entered and never hold an amount.
    Banda("9000", "6000", "9");
    Aggiungi("Bianchi");
    Banda("0", "100", "3");
    ASSERT_TRUE(FileExists(Shared() + "Data/CondizioniAgente.DAT"));

    // Four bands are stored by now, but the page lists those of the current agent: one for
    // Bianchi, then three once Rossi is selected.
    EXPECT_EQ(form->ModelCondizioni->rowCount(), 1);
    Seleziona(0);
    EXPECT_EQ(form->ModelCondizioni->rowCount(), 3);
    // 1000 ends the first band and starts the second; the shared bound belongs to the band that
    // starts there, so 7 applies and 999.99 still gets 5. 7000 lies between the reversed bounds
    // 9000 and 6000, yet no band holds it and the result is 0.
    EXPECT_EQ(PercentualeProvvigione(rossi, 1000), 7);
    EXPECT_EQ(PercentualeProvvigione(rossi, 999.99), 5);
    EXPECT_EQ(PercentualeProvvigione(rossi, 7000), 0);

    // Choosing a band shows it in the band editors, not in the agent's.
    ScegliRiga(form->GridCondizioni, RigaDi(*form->ModelCondizioni, 0, "9000"));
    EXPECT_EQ(S(form->EditS_LimiteInferiore->text()), "9000");
    EXPECT_EQ(S(form->EditS_Provvigione->text()), "9");
    EXPECT_EQ(S(form->EditS_Denominazione->text()), "Rossi");

    ui.AnswerMessage(IDNO);
    QTest::mouseClick(form->BtnEliminaCondizione, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text, "Eliminare la riga correntemente selezionata?");
    EXPECT_EQ(form->ModelCondizioni->rowCount(), 3);
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnEliminaCondizione, Qt::LeftButton);
    EXPECT_EQ(form->ModelCondizioni->rowCount(), 2);
    dc->CaricaTabellaAuto(&vantix->TabellaCondizioniAgente, "Data", "CondizioniAgente");
    // After the reload the table is put back on Rossi, so the bands read next are his: the 9 was
    // deleted and Bianchi's 3 must not appear.
    vantix->TabellaAgenti.First();
    const std::vector<std::string> rimaste =
        Colonna(vantix->TabellaCondizioniAgente, "Provvigione");
    // Compared as sets because the order of the bands after a reload does not matter here.
    EXPECT_EQ(std::set<std::string>(rimaste.begin(), rimaste.end()),
              (std::set<std::string>{"5", "7"}));
}

TEST_F(Agenti, NoBandWithoutAnAgent) {
    Banda("0", "100", "3");
    EXPECT_EQ(vantix->TabellaCondizioniAgente.RecordCount(), 0);
}

TEST_F(Agenti, DeletingTakesBandsAndPricesButNeverAnAgentWithMovements) {
    Aggiungi("Rossi");
    Banda("0", "1000", "5");
    TDataSet& prezzi = vantix->TabellaArticoliAgente;
    prezzi.Append();
    // The price row is written straight into the table, with its agent set by hand, to give the
    // deletion something to take along besides the band.
    prezzi.FieldByName("IdAgente")->SetAsInteger(IdCorrente());
    prezzi.FieldByName("Nome")->SetAsString("Vite");
    prezzi.Post();
    Aggiungi("Bianchi");
    const int bianchi = IdCorrente();
    Banda("0", "100", "3");
    TDataSet& movimenti = vantix->TabellaMovimentiAgente;
    movimenti.Append();
    movimenti.FieldByName("IdAgente")->SetAsInteger(bianchi);
    // One movement is enough to block the deletion of Bianchi, who is still the current agent at
    // the first click.
    movimenti.FieldByName("TipoMovimento")->SetAsString("A");
    movimenti.Post();

    ui.AnswerMessage(IDOK);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    // rfind with position 0 can match at the start alone, so this checks how the message begins
    // and leaves the rest of its wording free.
    EXPECT_EQ(ui.Last().text.rfind("Impossibile eliminare l'agente", 0), 0u) << ui.Last().text;
    EXPECT_EQ(Nomi(), (std::vector<std::string>{"Rossi", "Bianchi"}));

    Seleziona(0);
    ASSERT_EQ(vantix->TabellaAgenti.FieldByName("Denominazione")->AsString(), "Rossi");
    // Answering no must leave both the agent and his band in place.
    ui.AnswerMessage(IDNO);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_EQ(vantix->TabellaAgenti.RecordCount(), 2);
    EXPECT_EQ(form->ModelCondizioni->rowCount(), 1);

    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_EQ(Nomi(), (std::vector<std::string>{"Bianchi"}));
    // What is left in the files is Bianchi's band and no price.
    EXPECT_EQ(Righe("TabellaCondizioniAgente", "CondizioniAgente"),
              std::vector<std::string>{std::to_string(bianchi)});
    EXPECT_EQ(Righe("TabellaArticoliAgente", "ArticoliAgente"), std::vector<std::string>{});
}

TEST_F(Agenti, MailButtonOpensTheMailProgramOnTheAddress) {
    std::vector<std::string> aperti;
    // Stands in for the desktop: it records the target and reports success, so no mail program
    // starts. The address comes from the editor, with no agent stored.
    SetDesktopOpener([&](const std::string& target) {
        aperti.push_back(target);
        return true;
    });
    Scrivi(form->EditS_IndirizzoMail, "mario.rossi@esempio.it");
    QTest::mouseClick(form->BtnSendMail, Qt::LeftButton);
    EXPECT_EQ(aperti, (std::vector<std::string>{"mailto:mario.rossi@esempio.it"}));
    EXPECT_EQ(S(form->BtnSendMail->toolTip()), "Invia una mail all'indirizzo a fianco indicato");
}

TEST_F(Agenti, FieldSearchButtonsFindInTheirColumn) {
    Aggiungi("Rossi");
    Scrivi(form->EditS_Telefono, "0543 1");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    Aggiungi("Bianchi");
    // Just the first part of Rossi's "0543 1" is typed while Bianchi is current, so the button
    // must match partial text and move the table to the row found.
    Scrivi(form->EditS_Telefono, "0543");
    QTest::mouseClick(form->BtnSrc_Telefono, Qt::LeftButton);
    EXPECT_EQ(vantix->TabellaAgenti.FieldByName("Denominazione")->AsString(), "Rossi");
}

TEST_F(Agenti, PriceListOpensOnlyOnAnAgentLedgerOnTheSelectedOne) {
    // With no agent in the table the click must open nothing, not even a message.
    QTest::mouseClick(form->BtnListinoAgente, Qt::LeftButton);
    EXPECT_TRUE(ui.History().empty());

    Aggiungi("Rossi");
    Aggiungi("Bianchi");
    Seleziona(1);
    std::string titolo;
    ui.AnswerModal([&](QDialog& d) {
        // Shown before it is read, so that whatever the window fills in on show is in place. The
        // title is copied out because the dialog belongs to the code that opened it.
        d.show();
        titolo = S(d.windowTitle());
        return int(mrOk);
    });
    QTest::mouseClick(form->BtnListinoAgente, Qt::LeftButton);
    EXPECT_EQ(ui.Last().caption, "FormTabellaArticoliAgente");
    EXPECT_EQ(titolo, "Listino agente - Bianchi");

    std::string agente;
    ui.AnswerModal([&](QDialog& d) {
        d.show();
        agente = S(static_cast<TFormMastrinoAgente&>(d).Edit_IdAgente->currentText());
        return int(mrOk);
    });
    // The signal is emitted directly, which spares working out where the cell lies on screen. Row
    // 1 is Bianchi, also the current agent, so IdCorrente gives the id expected in the ledger.
    emit form->Grid->doubleClicked(form->Model->index(1, 1));
    EXPECT_EQ(ui.Last().caption, "FormMastrinoAgente");
    EXPECT_EQ(agente, std::to_string(IdCorrente()) + " - Bianchi");
}

TEST_F(Agenti, OpensOnTheAgentPage) {
    // Leaves the window on the other page first; otherwise the check would pass even if showing it
    // changed nothing.
    form->Pages->setCurrentWidget(form->PageCondizioni);
    form->AllaVisualizzazione();
    EXPECT_EQ(form->Pages->currentWidget(), form->PageAgente);
}

TEST_F(Agenti, RendersBothPages) {
    InstallaImmagini(dir_.File("app/"));
    // The window from SetUp was built before the images were installed, so a new one takes its
    // place.
    form = std::make_unique<TFormTabellaAgenti>();
    Aggiungi("Rossi");
    Banda("0", "1000", "5");
    for (QSize size : {QSize(900, 620), QSize(1200, 760)}) {
        form->Pages->setCurrentWidget(form->PageAgente);
        // The width and the page suffix keep the four pictures apart, two sizes by two pages.
        const std::string png = "TblAgenti-" + std::to_string(size.width());
        EXPECT_EQ(RenderProblems(*form, size, png), std::vector<std::string>{}) << png;
        form->Pages->setCurrentWidget(form->PageCondizioni);
        EXPECT_EQ(RenderProblems(*form, size, png + "-condizioni"), std::vector<std::string>{})
            << png;
    }
}
