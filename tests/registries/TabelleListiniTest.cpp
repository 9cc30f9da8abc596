// The price lists, groups, customer groups, customer discounts and transport presets through
// their real widgets: the protected "Standard" list, the question before a list that items,
// groups or customers use is deleted or renamed, the rename carried to them, the choice lists.
#include <QApplication>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "Support/SupportDB.h"
#include "registries/TabelleListini.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/FormRender.h"

namespace {

// Fixture with two price lists, "Standard" and "Ingrosso". "Ingrosso" is used by two items, one
// group and one customer, the numbers the delete question quotes. "Vite" is in both lists, and the
// customer Bianchi has none.
class Listini : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // The tables are written as files before Crea and Apri, so the modules load them as they
        // would a user's existing data.
        ScriviTabella(Shared() + "Data/Listini.DAT", "TabellaListini",
                      {{{"Listino", Variant("Standard")}}, {{"Listino", Variant("Ingrosso")}}});
        ScriviTabella(Shared() + "Data/Articoli.DAT", "TabellaArticoli",
                      {{{"Nome", Variant("Vite")}, {"Listino", Variant("Ingrosso")}},
                       {{"Nome", Variant("Dado")}, {"Listino", Variant("Ingrosso")}},
                       {{"Nome", Variant("Vite")}, {"Listino", Variant("Standard")}}});
        ScriviTabella(Shared() + "Data/Gruppi.DAT", "TabellaGruppi",
                      {{{"Gruppo", Variant("Rivenditori")}, {"Listino", Variant("Ingrosso")}}});
        ScriviTabella(Shared() + "Data/Clienti.DAT", "TabellaClienti",
                      {{{"Denominazione", Variant("Rossi")}, {"Listino", Variant("Ingrosso")}},
                       {{"Denominazione", Variant("Bianchi")}, {"Listino", Variant("")}}});
        ScriviDitte({{"Prova", {}}});
        Crea();
        Apri("Prova");
        form = std::make_unique<TFormTabellaListini>(*dc);
    }
    void TearDown() override {
        // The window was built on a reference to dc, so it must be gone before the data module is.
        form.reset();
        DataFolderTest::TearDown();
    }
    // Types with key events instead of setText, so the edit reacts as it does for a user. An empty
    // text just leaves the edit cleared.
    void Scrivi(const char* text) {
        form->EditS_Listino->clear();
        QTest::keyClicks(form->EditS_Listino, Q(text));
    }
    // Selects a list in the table and loads it into the window's edits. A failed ASSERT leaves
    // only this function, not the calling test, so the test would go on with the row that was
    // current before.
    void Seleziona(const char* listino) {
        ASSERT_TRUE(LocateField(dc->TabellaListini, "Listino", listino));
        form->MostraRecord();
    }
    std::vector<std::string> Nomi() { return Colonna(dc->TabellaListini, "Listino"); }
    // Every item's list, whatever list the items table shows.
    std::vector<std::string> ListiniArticoli() {
        // Items are a detail of the lists table, so with the link on only those of the current
        // list would be read: just one row while "Standard" is current. The link is restored
        // before returning, since the window and other checks depend on it.
        dc->TabellaArticoli.SetMasterDetailEnabled(false);
        std::vector<std::string> l = Colonna(dc->TabellaArticoli, "Listino");
        dc->TabellaArticoli.SetMasterDetailEnabled(true);
        dc->TabellaArticoli.First();
        return l;
    }
    ScriptedUi ui;
    std::unique_ptr<TFormTabellaListini> form;
};

struct CasoStandard {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold no
    // spaces or punctuation.
    const char* nome;
    const char* corrente;  // the row selected first; null: none
    int tipo;              // 0 add, 1 modify, 2 delete
    // Typed into the name edit before the click, also for a delete, where the selected row decides
    // and the text is empty.
    const char* testo;
};

class ListinoStandard : public Listini, public testing::WithParamInterface<CasoStandard> {};

}  // namespace

TEST_P(ListinoStandard, IsRefusedWithTheErrorBox) {
    const CasoStandard& c = GetParam();
    // Taken before anything is typed or clicked, so that the final comparison shows the refusal
    // left the names alone.
    const std::vector<std::string> prima = Nomi();
    if (c.corrente) Seleziona(c.corrente);
    Scrivi(c.testo);
    ui.AnswerMessage(IDOK);
    if (c.tipo == 0) QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    if (c.tipo == 1) QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    if (c.tipo == 2) QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    // One box in the history and no answer still pending mean that the refusal came at once, with
    // no question before or after it.
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().text, "Il listino standard non è modificabile");
    EXPECT_EQ(ui.Last().caption, "Zelvano Vantix - Errore");
    EXPECT_EQ(Nomi(), prima);
    EXPECT_EQ(ui.Pending(), 0);
}

// The name is protected from both sides: "Standard" can't be renamed or deleted, and no other list
// can take its name. Spaces around the typed name don't get past the check, so " Standard " counts
// as "Standard".
INSTANTIATE_TEST_SUITE_P(
    Casi, ListinoStandard,
    testing::Values(CasoStandard{"AggiuntoConSpazi", nullptr, 0, " Standard "},
                    CasoStandard{"Aggiunto", nullptr, 0, "Standard"},
                    CasoStandard{"Rinominato", "Standard", 1, "Base"},
                    CasoStandard{"Eliminato", "Standard", 2, ""},
                    CasoStandard{"AltroRinominatoStandard", "Ingrosso", 1, "Standard"},
                    CasoStandard{"AltroRinominatoConSpazi", "Ingrosso", 1, "Standard "}),
    [](const testing::TestParamInfo<CasoStandard>& i) { return std::string(i.param.nome); });

TEST_F(Listini, LowerCaseStandardIsANewList) {
    // The protection is case sensitive, so this name is added as a third list without a message.
    Scrivi("standard");
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    EXPECT_EQ(Nomi(), (std::vector<std::string>{"Standard", "Ingrosso", "standard"}));
    EXPECT_EQ(ui.History().size(), 0u);
}

TEST_F(Listini, DeletingAListInUseAsksWithTheCountsOnce) {
    Seleziona("Ingrosso");
    ui.AnswerMessage(IDNO);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text,
              "Il listino 'Ingrosso' è utilizzato da 2 articoli, 1 gruppi e 1 clienti. "
              "Eliminandolo, i loro dati restano associati a un listino non più presente. "
              "Eliminare comunque il listino?");
    EXPECT_EQ(Nomi(), (std::vector<std::string>{"Standard", "Ingrosso"}));

    // Selected again so that the second attempt starts from the same row whatever the refused one
    // and the reading of the names left current.
    Seleziona("Ingrosso");
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    // Two clicks gave two boxes, so the question with the counts replaces the usual one instead of
    // coming before it.
    EXPECT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(Nomi(), (std::vector<std::string>{"Standard"}));
    // What used it is left as it was.
    EXPECT_EQ(ListiniArticoli(), (std::vector<std::string>{"Ingrosso", "Ingrosso", "Standard"}));
}

TEST_F(Listini, UnusedListIsDeletedAfterTheUsualQuestion) {
    // A list just added has no items, groups or customers, so deleting it brings the plain
    // question without counts.
    Scrivi("Vuoto");
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    Seleziona("Vuoto");
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text, "Eliminare la riga correntemente selezionata?");
    EXPECT_EQ(Nomi(), (std::vector<std::string>{"Standard", "Ingrosso"}));
}

TEST_F(Listini, RenameCarriesTheNewNameToItemsGroupsAndCustomers) {
    Seleziona("Ingrosso");
    Scrivi("Grossisti");
    ui.AnswerMessage(IDNO);
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Nomi(), (std::vector<std::string>{"Standard", "Ingrosso"}));

    // Loading the row again puts "Ingrosso" back in the edit, so the second attempt is a complete
    // rename of its own.
    Seleziona("Ingrosso");
    Scrivi("Grossisti");
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Nomi(), (std::vector<std::string>{"Standard", "Grossisti"}));
    EXPECT_EQ(ListiniArticoli(), (std::vector<std::string>{"Grossisti", "Grossisti", "Standard"}));
    EXPECT_EQ(Colonna(dc->TabellaGruppi, "Listino"), (std::vector<std::string>{"Grossisti"}));
    // The customers come sorted by name: Bianchi, who has no list and keeps none, precedes Rossi,
    // although the file was written the other way round.
    EXPECT_EQ(Colonna(dc->TabellaClienti, "Listino"), (std::vector<std::string>{"", "Grossisti"}));
    // The renamed list shows its items, and the files hold the change.
    ASSERT_TRUE(LocateField(dc->TabellaListini, "Listino", "Grossisti"));
    EXPECT_EQ(Colonna(dc->TabellaArticoli, "Nome"), (std::vector<std::string>{"Dado", "Vite"}));
    // The window goes before the module it refers to. The new modules then have only the files to
    // read, so the names below prove that the rename was saved.
    form.reset();
    dc.reset();
    ScriviDitte({{"Prova", {}}});
    Crea();
    Apri("Prova");
    EXPECT_EQ(ListiniArticoli(), (std::vector<std::string>{"Grossisti", "Grossisti", "Standard"}));
    EXPECT_EQ(Colonna(dc->TabellaGruppi, "Listino"), (std::vector<std::string>{"Grossisti"}));
}

TEST_F(Listini, RenameOntoAnotherListsNameIsRefused) {
    Scrivi("Dettaglio");
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    Seleziona("Ingrosso");
    Scrivi("Dettaglio");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    // The refusal appears in the window's label and not in a message box, which is why no answer
    // is queued and the history stays empty.
    EXPECT_EQ(S(form->LabelInfo->text()), "Esiste già un listino 'Dettaglio'");
    EXPECT_EQ(Nomi(), (std::vector<std::string>{"Standard", "Ingrosso", "Dettaglio"}));
    EXPECT_EQ(ui.History().size(), 0u);
}

TEST_F(Listini, GroupsOfferAnEmptyListFirst) {
    TFormGruppi g(*dc);
    // Called directly because the window is never shown here. It fills the choices: the empty
    // entry, then "Standard" and "Ingrosso", three in all.
    g.FormShow();
    ASSERT_EQ(g.EditS_Listino->count(), 3);
    EXPECT_EQ(S(g.EditS_Listino->itemText(0)), "");
    EXPECT_EQ(S(g.EditS_Listino->itemText(2)), "Ingrosso");
    for (const char* gruppo : {"Privati", "Privati"}) {
        g.EditS_Gruppo->setText(Q(gruppo));
        g.EditS_Listino->setCurrentIndex(0);
        QTest::mouseClick(g.BtnAggiungi, Qt::LeftButton);
    }
    // Two groups of one name are accepted; the empty entry carries no list.
    EXPECT_EQ(Colonna(dc->TabellaGruppi, "Gruppo"),
              (std::vector<std::string>{"Rivenditori", "Privati", "Privati"}));
    EXPECT_EQ(Colonna(dc->TabellaGruppi, "Listino"),
              (std::vector<std::string>{"Ingrosso", "", ""}));
}

TEST_F(Listini, CustomerGroupsRefillTheGroupsAfterTheGroupsWindow) {
    TFormGruppiClienti f(*dc);
    f.FormShow();
    EXPECT_EQ(f.EditS_Denominazione->count(), 2);
    ASSERT_EQ(f.EditS_Gruppo->count(), 1);
    // The callback stands in for the user while the groups window is open as a modal dialog. The
    // cast relies on BtnGruppi opening a TFormGruppi, and the caption check below confirms which
    // window it was.
    ui.AnswerModal([](QDialog& d) {
        auto& g = static_cast<TFormGruppi&>(d);
        g.EditS_Gruppo->setText(Q("Nuovi"));
        g.BtnAggiungiClick();
        return int(mrOk);
    });
    QTest::mouseClick(f.BtnGruppi, Qt::LeftButton);
    EXPECT_EQ(ui.Last().caption, "FormGruppi");
    ASSERT_EQ(f.EditS_Gruppo->count(), 2);
    // The new group comes after "Rivenditori", so the choices keep the table's order and are not
    // sorted.
    EXPECT_EQ(S(f.EditS_Gruppo->itemText(1)), "Nuovi");
    // A customer in two groups, and a typed group, are stored as typed.
    for (const char* gruppo : {"Nuovi", "Altro"}) {
        f.EditS_Denominazione->setEditText(Q("Rossi"));
        // Set as typed text, since "Altro" is not among the groups and could not be picked from
        // the list.
        f.EditS_Gruppo->setEditText(Q(gruppo));
        QTest::mouseClick(f.BtnAggiungi, Qt::LeftButton);
    }
    EXPECT_EQ(Colonna(dc->TabellaGruppiClienti, "Gruppo"),
              (std::vector<std::string>{"Nuovi", "Altro"}));
}

TEST_F(Listini, DiscountsOfferSortedCustomersAndItemsAndStartAsPercentages) {
    TFormTabellaScontiCliente f(*dc);
    EXPECT_TRUE(f.EditB_ScontoPercentuale->isChecked());
    f.FormShow();
    // The discounts table is still empty, and showing a record from it must not clear the
    // percentage default.
    f.MostraRecord();
    EXPECT_TRUE(f.EditB_ScontoPercentuale->isChecked());
    ASSERT_EQ(f.EditS_DenominazioneCliente->count(), 2);
    // Bianchi comes first although Rossi was written first, so the customers are sorted.
    EXPECT_EQ(S(f.EditS_DenominazioneCliente->itemText(0)), "Bianchi");
    // The items of the list the items table shows (the first, "Standard").
    ASSERT_EQ(f.EditS_NomeArticolo->count(), 1);
    EXPECT_EQ(S(f.EditS_NomeArticolo->itemText(0)), "Vite");
    f.EditS_DenominazioneCliente->setEditText(Q("Rossi"));
    f.EditS_NomeArticolo->setEditText(Q("Vite"));
    f.EditS_Sconto->setText(Q("7,5"));
    QTest::mouseClick(f.BtnAggiungi, Qt::LeftButton);
    TDataSet& t = dc->TabellaScontiCliente;
    t.First();
    // The comma was read as the decimal separator. 7.5 is exact in binary, so comparing with
    // EXPECT_EQ is sound.
    EXPECT_EQ(t.FieldByName("Sconto")->AsFloat(), 7.5);
    EXPECT_TRUE(t.FieldByName("ScontoPercentuale")->AsBoolean());
}

TEST_F(Listini, TransportPresetsOfferTheirListsAndKeepTypedText) {
    // The choices are already there after construction, with no call to FormShow as in the other
    // windows.
    TFormTrasporto f(*dc);
    std::vector<std::string> curatori, unita;
    for (int i = 0; i < f.EditS_CuratoreTrasporto->count(); ++i)
        curatori.push_back(S(f.EditS_CuratoreTrasporto->itemText(i)));
    for (int i = 0; i < f.EditS_UnitaPeso->count(); ++i)
        unita.push_back(S(f.EditS_UnitaPeso->itemText(i)));
    EXPECT_EQ(curatori,
              (std::vector<std::string>{"Mittente", "Destinatario", "Vettore", "Porto franco",
                                        "Porto assegnato", "Franco addebito fattura"}));
    EXPECT_EQ(unita, (std::vector<std::string>{"Kg.", "ht.", "g.", "q."}));
    f.EditS_Identificativo->setText(Q("Corriere"));
    // This text is not one of the six choices, so it checks that a typed value is stored as it is.
    f.EditS_CuratoreTrasporto->setEditText(Q("Cliente stesso"));
    f.EditS_UnitaPeso->setCurrentIndex(0);
    f.EditS_NumeroColli->setValue(3);
    f.EditS_Peso->setText(Q("12,5"));
    QTest::mouseClick(f.BtnAggiungi, Qt::LeftButton);
    TDataSet& t = dc->TabellaTrasporto;
    t.First();
    EXPECT_EQ(t.FieldByName("CuratoreTrasporto")->AsString(), "Cliente stesso");
    EXPECT_EQ(t.FieldByName("UnitaPeso")->AsString(), "Kg.");
    EXPECT_EQ(t.FieldByName("NumeroColli")->AsInteger(), 3);
    EXPECT_EQ(t.FieldByName("Peso")->AsFloat(), 12.5);
    EXPECT_EQ(f.Model->columnCount(), 8);
}

TEST_F(Listini, FormsRenderWithEveryControlInside) {
    TFormGruppi gruppi(*dc);
    TFormGruppiClienti gruppiClienti(*dc);
    TFormTabellaScontiCliente sconti(*dc);
    TFormTrasporto trasporto(*dc);
    // The first entry spells out the pair type and the others convert to it. The fixture's own
    // window is checked along with the four local ones, at the same size.
    for (auto [f, png] : {std::pair<QWidget*, const char*>{form.get(), "Listini"},
                          {&gruppi, "Gruppi"},
                          {&gruppiClienti, "GruppiClienti"},
                          {&sconti, "ScontiCliente"},
                          {&trasporto, "Trasporto"}}) {
        EXPECT_EQ(RenderProblems(*f, QSize(700, 560), png), std::vector<std::string>{}) << png;
        f->close();
    }
}
