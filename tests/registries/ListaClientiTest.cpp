// The customer multi-selection through its widgets: ticks and counts, select all and invert,
// the group filter (exact names, ticks cleared by a change), sorting by a title with the ticks
// kept on their rows, and the returned wrappers of the whole customer records.
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/StandardPrompt.h"
#include "Support/SupportDB.h"
#include "registries/DataWrapper.h"
#include "registries/ListaClienti.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/FormRender.h"

namespace {

// The form is built and filled in SetUp, after the customers and groups it lists. Tests either
// click on the grid of a shown window or call the handlers directly, which act on the current row
// of TabellaClientiFiltrati.
class ListaClienti : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        Crea();
        for (TDataSet* t : {static_cast<TDataSet*>(&dc->TabellaClienti),
                            static_cast<TDataSet*>(&dc->TabellaGruppiClienti),
                            static_cast<TDataSet*>(&dc->TabellaGruppi)})
            if (!t->Active()) t->Open();
        // Not in alphabetical order, so that sorting by the title visibly changes the list.
        for (const char* nome : {"Rossi", "Bianchi", "Verdi"}) Cliente(nome);
        Gruppo("Bianchi", "Grossisti");
        // Written in lower case on purpose: it must not match the customer Verdi when the group
        // filter is applied.
        Gruppo("verdi", "Grossisti");
        dc->TabellaGruppi.Append();
        dc->TabellaGruppi.FieldByName("Gruppo")->SetAsString("Grossisti");
        dc->TabellaGruppi.Post();
        form = std::make_unique<TFormListaClienti>();
        // Called directly, so the list is filled without putting a window on the screen.
        form->FormShow();
    }
    void TearDown() override {
        form.reset();
        DataFolderTest::TearDown();
    }
    void Cliente(const char* nome) {
        TDataSet& c = dc->TabellaClienti;
        c.Append();
        c.FieldByName("Denominazione")->SetAsString(nome);
        c.FieldByName("Provincia")->SetAsString("RM");
        c.FieldByName("CodiceDestinatario")->SetAsString("ABC1234");
        // Three hundred characters, so that a shortened copy of the text would show up when the
        // selected records are read back.
        c.FieldByName("ModalitaPagamento")->SetAsString(std::string(300, 'x'));
        c.Post();
    }
    void Gruppo(const char* nome, const char* gruppo) {
        TDataSet& g = dc->TabellaGruppiClienti;
        g.Append();
        g.FieldByName("Denominazione")->SetAsString(nome);
        g.FieldByName("Gruppo")->SetAsString(gruppo);
        g.Post();
    }
    // "Selezionati", "Non selezionati", "Totale", "Disponibili".
    std::vector<std::string> Contatori() {
        return {S(form->EditS_NumSelezionati->text()), S(form->EditS_NumNonSelezionati->text()),
                S(form->EditS_NumTotale->text()), S(form->EditS_TotaleNonFiltrato->text())};
    }
    // Clicks the centre of the tick column, which is column 0. The form must be shown and laid out
    // first, because the position comes from the grid's own geometry.
    void Spunta(int riga) {
        const QModelIndex i = form->Model->index(riga, 0);
        QTest::mouseClick(form->Griglia->viewport(), Qt::LeftButton, {},
                          form->Griglia->visualRect(i).center());
    }
    // Walks the whole filtered table and leaves it at the end, so a test that needs a certain
    // current row has to position it again afterwards.
    std::vector<std::string> Spuntati() {
        std::vector<std::string> nomi;
        TDataSet& f = dc->TabellaClientiFiltrati;
        for (f.First(); !f.Eof(); f.Next())
            if (f.FieldByName("Selezione")->AsBoolean())
                nomi.push_back(f.FieldByName("Denominazione")->AsString());
        return nomi;
    }
    ScriptedUi ui;
    std::unique_ptr<TFormListaClienti> form;
};

}  // namespace

TEST_F(ListaClienti, TicksCountAndSelectAllAndInvertActOnTheShownRows) {
    form->resize(760, 480);
    form->show();
    // Lets the pending show and layout events run before positions in the grid are worked out.
    QApplication::processEvents();
    EXPECT_EQ(Contatori(), (std::vector<std::string>{"0", "3", "3", "3"}));
    Spunta(1);
    EXPECT_EQ(Contatori(), (std::vector<std::string>{"1", "2", "3", "3"}));
    // A click on another column only moves the row.
    QTest::mouseClick(form->Griglia->viewport(), Qt::LeftButton, {},
                      form->Griglia->visualRect(form->Model->index(2, 1)).center());
    // Still one tick after the click in column 1.
    EXPECT_EQ(Spuntati().size(), 1u);
    const std::vector<std::string> prima = Spuntati();
    form->BtnInvertiSelezioneClick();
    form->BtnInvertiSelezioneClick();
    // Inverting twice must give back the same ticks, compared by name and not just by number.
    EXPECT_EQ(Spuntati(), prima);
    form->BtnSelezionaTuttoClick();
    EXPECT_EQ(Contatori(), (std::vector<std::string>{"3", "0", "3", "3"}));
    form->BtnInvertiSelezioneClick();
    EXPECT_TRUE(Spuntati().empty());
    EXPECT_EQ(Contatori()[0], "0");

    const auto problemi = RenderProblems(*form, QSize(760, 480), "FormListaClienti");
    EXPECT_TRUE(problemi.empty()) << problemi.front();
}

TEST_F(ListaClienti, GroupFilterMatchesExactNamesAndClearsTheTicks) {
    form->BtnSelezionaTuttoClick();
    ui.AnswerModal([](QDialog& d) {
        // The cast is to a reference, so another dialog in this place throws instead of being
        // answered by mistake.
        auto& p = dynamic_cast<TFormStandardPrompt&>(d);
        p.EditCombo->setCurrentText(Q("Grossisti"));
        p.BtnConfermaClick();
        return 1;
    });
    form->BtnFiltraGruppo->click();
    EXPECT_EQ(form->FiltroGruppo, "Grossisti");
    // "verdi" differs in case from Verdi: not in the group.
    EXPECT_EQ(Colonna(dc->TabellaClientiFiltrati, "Denominazione"),
              (std::vector<std::string>{"Bianchi"}));
    // The ticks set before filtering are gone: 0 selected, 1 not selected, 1 shown. The last
    // counter ignores the filter and stays at 3.
    EXPECT_EQ(Contatori(), (std::vector<std::string>{"0", "1", "1", "3"}));

    // A group nobody belongs to: an empty list, the customers still counted.
    form->FiltroGruppo = "Nessuno";
    // Sets the group and applies it without the prompt, which makes it possible to try a name that
    // no customer has.
    form->FiltraClienti();
    EXPECT_EQ(Contatori(), (std::vector<std::string>{"0", "0", "0", "3"}));
    // Up again: no filter.
    form->BtnFiltraGruppo->click();
    EXPECT_EQ(form->FiltroGruppo, "");
    EXPECT_EQ(Contatori()[2], "3");
}

TEST_F(ListaClienti, TitleSortKeepsTheTicksWithTheirRows) {
    dc->TabellaClientiFiltrati.First();
    // Column 0 toggles the tick of the current row, which First has just set.
    form->GrigliaCellClick(0);
    // The name is taken before sorting. The row then changes place, and a tick remembered by
    // position would end up on another customer.
    const std::string spuntato = Spuntati().front();
    form->GrigliaTitleClick(1);
    EXPECT_EQ(Colonna(dc->TabellaClientiFiltrati, "Denominazione"),
              (std::vector<std::string>{"Bianchi", "Rossi", "Verdi"}));
    EXPECT_EQ(Spuntati(), (std::vector<std::string>{spuntato}));
}

TEST_F(ListaClienti, ConfirmReturnsWholeRecordsAndCancelReturnsNothing) {
    // Starts false, so the true found later must have been written by the form.
    bool stessa = false;
    ui.AnswerModal([](QDialog& d) {
        auto& f = dynamic_cast<TFormListaClienti&>(d);
        TDataSet& filtrati = DC->TabellaClientiFiltrati;
        filtrati.First();
        f.GrigliaCellClick(0);
        filtrati.Last();
        f.GrigliaCellClick(0);
        f.EditB_ApplicaStessaModalitaPagamento->setChecked(true);
        f.BtnConfermaClick();
        // Passes on the result set by the confirm button, so the selection really goes through the
        // form's own confirmation.
        return d.result();
    });
    auto scelti = form->SelezionaClienti(stessa);
    ASSERT_EQ(scelti.size(), 2u);
    EXPECT_TRUE(stessa);
    // The records come in the order of the list, and Bianchi, between the two, was not ticked.
    EXPECT_EQ(scelti[0]->Valore("Denominazione"), "Rossi");
    EXPECT_EQ(scelti[1]->Valore("Denominazione"), "Verdi");
    // The e-invoice recipient and the whole payment text come from the customers table.
    EXPECT_EQ(scelti[0]->Valore("CodiceDestinatario"), "ABC1234");
    EXPECT_EQ(scelti[0]->Valore("ModalitaPagamento").size(), 300u);

    // Starts true and must stay so: a cancelled selection returns an empty list and leaves the
    // caller's flag alone.
    bool lasciato = true;
    TFormListaClienti altro;
    ui.AnswerModal([](QDialog&) { return 2; });
    EXPECT_TRUE(altro.SelezionaClienti(lasciato).empty());
    EXPECT_TRUE(lasciato);
}
