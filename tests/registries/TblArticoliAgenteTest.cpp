// The agent's price list over real data modules: the base price taken from the list "Standard"
// whatever list is selected, one row per item and agent, the copies from the standard list and
// from another agent, and the agent menu rebuilt at each show.
#include <QApplication>
#include <QTest>
#include <set>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "platform/base/FormatSettings.h"
#include "registries/TblArticoliAgente.h"
#include "tests/datastore/DataFolder.h"
#include "tests/registries/RegistriTestKit.h"
#include "tests/testkit/FormRender.h"

namespace {

// Exercises the price list window against two lists, four items and two agents whose prices are
// chosen to tell the sources apart. The window works on the agent the agents table stands on:
// SuAgente moves that table and builds a new window, after which the price table yields that
// agent's rows. Prezzo then enters rows through the widgets and Listino reads them back. The lists
// table is left on "Ingrosso" throughout, so a lookup that followed the selected list would give
// wrong figures.
class ListinoAgente : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Prices are typed and read back with a decimal comma, as in "9,5", so the format must be
        // set before any window opens.
        FormatSettings = TFormatSettings::Italian();
        Crea();
        for (const char* listino : {"Standard", "Ingrosso"}) {
            dc->TabellaListini.Append();
            dc->TabellaListini.FieldByName("Listino")->SetAsString(listino);
            dc->TabellaListini.Post();
        }
        // Vite costs 10 in one list and 8 in the other, which shows where a price came from. Dado
        // is in "Standard" alone and Rondella in "Ingrosso" alone, which shows which items a
        // choice or a copy takes in.
        Articolo("Standard", "Vite", "Vite a legno", 10);
        Articolo("Standard", "Dado", "Dado M6", 20);
        Articolo("Ingrosso", "Vite", "Vite a legno", 8);
        Articolo("Ingrosso", "Rondella", "Rondella piana", 1);
        // The list the user left selected elsewhere is not the standard one.
        ASSERT_TRUE(dc->TabellaListini.Locate("Listino", Variant(std::string("Ingrosso")), 0));
        for (const char* nome : {"Rossi", "Bianchi"}) {
            vantix->TabellaAgenti.Append();
            vantix->TabellaAgenti.FieldByName("Denominazione")->SetAsString(nome);
            vantix->TabellaAgenti.Post();
            // Read straight after Post, while the table still stands on the new agent. ids[0] is
            // Rossi and ids[1] Bianchi.
            ids.push_back(vantix->TabellaAgenti.FieldByName("IdAgente")->AsInteger());
        }
        // Comes last because the window takes its items and its agent menu from the tables filled
        // above.
        SuAgente(0);
    }
    void TearDown() override {
        // The window is dropped while the tables it shows still exist.
        form.reset();
        DataFolderTest::TearDown();
    }
    void Articolo(const char* listino, const char* nome, const char* descrizione, double prezzo) {
        TDataSet& a = dc->TabellaArticoli;
        a.Append();
        // The list is named outright: the lists table stands on the last one added, not on the one
        // this item belongs to.
        a.FieldByName("Listino")->SetAsString(listino);
        a.FieldByName("Nome")->SetAsString(nome);
        a.FieldByName("Descrizione")->SetAsString(descrizione);
        a.FieldByName("Prezzo")->SetAsFloat(prezzo);
        a.Post();
    }
    // Opens the window on an agent, as the agents window does.
    void SuAgente(int i) {
        // i is a position in ids, not an agent's id. The old window goes before the table moves,
        // so it never sees the change of agent.
        form.reset();
        ASSERT_TRUE(vantix->TabellaAgenti.Locate("IdAgente", Variant(ids[i]), 0));
        form = std::make_unique<TFormTabellaArticoliAgente>();
        form->FormShow();
        // Lets any work that showing the window left in the event queue finish before a test reads
        // it.
        QApplication::processEvents();
    }
    void Prezzo(const char* nome, const char* prezzo) {
        // The entries read "name - description", so matching the start lets tests give the name
        // alone. An unknown name gives -1, which leaves nothing chosen.
        form->EditKS_Nome->setCurrentIndex(
            form->EditKS_Nome->findText(Q(nome), Qt::MatchStartsWith));
        form->EditS_Prezzo->clear();
        QTest::keyClicks(form->EditS_Prezzo, Q(prezzo));
        QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    }
    // The current agent's list as "name=price", by name.
    std::set<std::string> Listino() {
        // A set makes the comparison independent of row order. A second row for an item at another
        // price would still appear, as "Vite=9" beside "Vite=9,5". The walk leaves the table at
        // its end, so callers must not count on the row they had.
        std::set<std::string> righe;
        TDataSet& t = vantix->TabellaArticoliAgente;
        for (t.First(); !t.Eof(); t.Next())
            righe.insert(t.FieldByName("Nome")->AsString() + "=" +
                         t.FieldByName("Prezzo")->AsString());
        return righe;
    }
    std::string ListinoSelezionato() {
        return dc->TabellaListini.FieldByName("Listino")->AsString();
    }

    ScriptedUi ui;
    std::vector<int> ids;
    std::unique_ptr<TFormTabellaArticoliAgente> form;
};

}  // namespace

TEST_F(ListinoAgente, BasePriceComesFromTheStandardListWhateverListIsSelected) {
    EXPECT_EQ(form->PrezzoBase("Vite"), 10);
    EXPECT_EQ(form->PrezzoBase("Dado"), 20);
    // Rondella has a price of 1, but just in "Ingrosso"; for the base price it counts as missing,
    // like a name found nowhere, and gives 0.
    EXPECT_EQ(form->PrezzoBase("Rondella"), 0);
    EXPECT_EQ(form->PrezzoBase("Nessuno"), 0);
    // The lookups must leave the lists table where the user had it.
    EXPECT_EQ(ListinoSelezionato(), "Ingrosso");
}

TEST_F(ListinoAgente, ChoosingAnItemShowsItsBasePriceAtOnce) {
    // The choices are the standard list's items.
    QStringList voci;
    for (int i = 0; i < form->EditKS_Nome->count(); ++i) voci << form->EditKS_Nome->itemText(i);
    EXPECT_EQ(voci, (QStringList{"Vite - Vite a legno", "Dado - Dado M6"}));
    // No row has been added or selected: the choice in the list is enough to fill the base price.
    form->EditKS_Nome->setCurrentIndex(0);
    EXPECT_EQ(S(form->Edit_PrezzoBase->text()), "10");
    form->EditKS_Nome->setCurrentIndex(1);
    EXPECT_EQ(S(form->Edit_PrezzoBase->text()), "20");
    EXPECT_FALSE(form->Edit_PrezzoBase->isEnabled());
    EXPECT_FALSE(form->EditKS_IdAgente->isEnabled());
    EXPECT_EQ(S(form->EditKS_IdAgente->currentText()), std::to_string(ids[0]) + " - Rossi");
    EXPECT_EQ(S(form->windowTitle()), "Listino agente - Rossi");
}

TEST_F(ListinoAgente, OneRowPerItemAndAgent) {
    Prezzo("Vite", "9,5");
    // Refused, so the first price of 9,5 must stay and not be overwritten by 9.
    Prezzo("Vite", "9");
    EXPECT_EQ(S(form->LabelInfo->text()),
              "Esiste già un record con campo 'Nome Articolo' valorizzato a 'Vite'");
    EXPECT_EQ(Listino(), (std::set<std::string>{"Vite=9,5"}));
    // The window fills in the agent itself; Prezzo never sets it.
    EXPECT_EQ(vantix->TabellaArticoliAgente.FieldByName("IdAgente")->AsInteger(), ids[0]);

    // Another agent may price the same item.
    SuAgente(1);
    Prezzo("Vite", "9");
    EXPECT_EQ(S(form->LabelInfo->text()), "");
    EXPECT_EQ(Listino(), (std::set<std::string>{"Vite=9"}));
    ASSERT_TRUE(FileExists(Shared() + "Data/ArticoliAgente.DAT"));

    // Showing the row shows its base price; changing its price keeps the row.
    Prezzo("Dado", "18");
    // Column 1 holds the item's name. The row is found by it, so the order of the grid does not
    // matter.
    ScegliRiga(form->Grid, RigaDi(*form->Model, 1, "Dado"));
    EXPECT_EQ(S(form->EditS_Prezzo->text()), "18");
    EXPECT_EQ(S(form->Edit_PrezzoBase->text()), "20");
    ScegliRiga(form->Grid, RigaDi(*form->Model, 1, "Vite"));
    EXPECT_EQ(S(form->Edit_PrezzoBase->text()), "10");
    // The name stays "Vite", so the row must not be taken for a duplicate of itself: the price
    // goes from 9 to 8 and Dado is untouched.
    form->EditS_Prezzo->setText("8");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Listino(), (std::set<std::string>{"Vite=8", "Dado=18"}));
}

TEST_F(ListinoAgente, CopyFromTheStandardListReplacesItsItemsAndKeepsTheOthers) {
    Prezzo("Vite", "5");
    TDataSet& prezzi = vantix->TabellaArticoliAgente;
    prezzi.Append();
    // An item absent from "Standard", to show that the copy does not empty the list first. No
    // agent is set here, yet the row turns up under the current one.
    prezzi.FieldByName("Nome")->SetAsString("Chiodo");
    prezzi.FieldByName("Prezzo")->SetAsFloat(3);
    prezzi.Post();
    form->PopCopiaListino->trigger();
    // Vite goes from 5 to the standard 10, Dado is added at 20 and Chiodo keeps 3. Rondella stays
    // out, being in the selected list alone.
    EXPECT_EQ(Listino(), (std::set<std::string>{"Chiodo=3", "Dado=20", "Vite=10"}));
    EXPECT_EQ(ListinoSelezionato(), "Ingrosso");
    // The copy must reach the current agent alone, so Bianchi's list is still empty.
    SuAgente(1);
    EXPECT_EQ(Listino(), (std::set<std::string>{}));
}

TEST_F(ListinoAgente, CopyFromAnAgentReplacesThePricesItHoldsAndKeepsTheOthers) {
    Prezzo("Vite", "7");
    Prezzo("Dado", "15");
    SuAgente(1);
    Prezzo("Vite", "9");
    form->EditKS_Nome->setCurrentIndex(-1);
    TDataSet& prezzi = vantix->TabellaArticoliAgente;
    prezzi.Append();
    prezzi.FieldByName("Nome")->SetAsString("Chiodo");
    prezzi.FieldByName("Prezzo")->SetAsFloat(3);
    prezzi.Post();

    QMenu* agenti = form->PopCopiaAgente->SubItems();
    // Every agent has an entry, the one shown included.
    ASSERT_EQ(agenti->actions().size(), 2);
    auto* rossi = static_cast<TMenuItem*>(agenti->actions()[0]);
    EXPECT_EQ(S(rossi->text()), "Rossi");
    // The entry carries the agent's id, so the copy need not look the agent up by name.
    EXPECT_EQ(rossi->Tag(), ids[0]);
    // Bianchi's Vite goes from 9 to Rossi's 7 and Dado arrives at 15, while Chiodo, which Rossi
    // does not price, keeps 3.
    rossi->trigger();
    EXPECT_EQ(Listino(), (std::set<std::string>{"Chiodo=3", "Vite=7", "Dado=15"}));
    // Reading another agent's prices must not leave the agents table on that agent, or the window
    // would go on working on the wrong list.
    EXPECT_EQ(vantix->TabellaAgenti.FieldByName("IdAgente")->AsInteger(), ids[1]);

    // Onto itself the list keeps its values.
    static_cast<TMenuItem*>(agenti->actions()[1])->trigger();
    EXPECT_EQ(Listino(), (std::set<std::string>{"Chiodo=3", "Vite=7", "Dado=15"}));
    // The source of the copy must come out unchanged.
    SuAgente(0);
    EXPECT_EQ(Listino(), (std::set<std::string>{"Vite=7", "Dado=15"}));
}

TEST_F(ListinoAgente, AgentMenuIsRebuiltAtEveryShow) {
    vantix->TabellaAgenti.Append();
    vantix->TabellaAgenti.FieldByName("Denominazione")->SetAsString("Verdi");
    vantix->TabellaAgenti.Post();
    // Adding Verdi moved the table to the new agent; it is put back on Rossi so that the last
    // check can tell whether a show moves it.
    ASSERT_TRUE(vantix->TabellaAgenti.Locate("IdAgente", Variant(ids[0]), 0));
    form->FormShow();
    // Shown twice on purpose: entries added without clearing the menu would appear more than once
    // instead of giving three names.
    form->FormShow();
    QApplication::processEvents();
    QStringList voci;
    for (QAction* a : form->PopCopiaAgente->SubItems()->actions()) voci << a->text();
    EXPECT_EQ(voci, (QStringList{"Rossi", "Bianchi", "Verdi"}));
    EXPECT_EQ(vantix->TabellaAgenti.FieldByName("IdAgente")->AsInteger(), ids[0]);
}

TEST_F(ListinoAgente, Renders) {
    InstallaImmagini(dir_.File("app/"));
    // Builds the window again now that the images are installed; the one from SetUp came before
    // them.
    SuAgente(0);
    Prezzo("Vite", "9,5");
    for (QSize size : {QSize(700, 500), QSize(1000, 640)}) {
        const std::string png = "TblArticoliAgente-" + std::to_string(size.width());
        EXPECT_EQ(RenderProblems(*form, size, png), std::vector<std::string>{}) << png;
    }
}
