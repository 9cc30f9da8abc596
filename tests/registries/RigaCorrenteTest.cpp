// The row a registry window acts on, through its real widgets: after every command (add, modify,
// delete, a refused add, the field search, a sort, a list filter) the grid highlights one row,
// the editors show that row, and "Modifica" and "Elimina" act on that same row.
#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "Support/SupportDB.h"
#include "registries/DatiArticoli.h"
#include "registries/DatiClienti.h"
#include "registries/TabelleMinori.h"
#include "tests/datastore/DataFolder.h"

namespace {

// What the window shows of its current row, read without moving the table's cursor.
struct TRigaMostrata {
    // The grid's highlighted rows and its current row.
    std::vector<int> evidenziate;
    int corrente = -1;
    // The model's idea of the cursor's row.
    int cursoreModello = -1;
    // The grid's cell of `campo` in the current row, the table's cursor field, the editor.
    std::string cella, cursore, editor;
};

TRigaMostrata Mostrata(TFormTabellaBase& f, TDataSet& t, const char* campo, QWidget* editor) {
    TRigaMostrata r;
    for (const QModelIndex& i : f.Grid->selectionModel()->selectedRows())
        r.evidenziate.push_back(i.row());
    r.corrente = f.Grid->currentIndex().row();
    r.cursoreModello = f.Model->CurrentRow();
    int colonna = -1;
    for (int c = 0; c < f.Model->columnCount(); ++c)
        if (f.Model->headerData(c, Qt::Horizontal, TDataSetModel::FieldNameRole).toString() ==
            Q(campo))
            colonna = c;
    if (colonna >= 0 && r.corrente >= 0)
        r.cella = S(f.Model->index(r.corrente, colonna).data().toString());
    r.cursore = t.FieldByName(campo)->AsString();
    r.editor = ControlCaption(editor);
    return r;
}

// One row highlighted, current in the grid and in the model, showing `atteso` in the grid, the
// cursor and the editor.
void AttesaRiga(TFormTabellaBase& f, TDataSet& t, const char* campo, QWidget* editor,
                const std::string& atteso, int riga = __builtin_LINE()) {
    SCOPED_TRACE("riga " + std::to_string(riga));
    const TRigaMostrata r = Mostrata(f, t, campo, editor);
    ASSERT_EQ(r.evidenziate, std::vector<int>{r.corrente}) << atteso;
    EXPECT_EQ(r.cursoreModello, r.corrente) << atteso;
    EXPECT_EQ(r.cella, atteso);
    EXPECT_EQ(r.cursore, atteso);
    EXPECT_EQ(r.editor, atteso);
}

// Typed in as the keyboard does (accented letters too).
void Scrivi(QLineEdit* edit, const std::string& text) {
    edit->selectAll();
    edit->insert(Q(text));
}

// A click on the grid's row showing `testo` in the column of `campo`.
void Clicca(TFormTabellaBase& f, const char* campo, const char* testo) {
    for (int c = 0; c < f.Model->columnCount(); ++c) {
        if (f.Model->headerData(c, Qt::Horizontal, TDataSetModel::FieldNameRole).toString() !=
            Q(campo))
            continue;
        for (int row = 0; row < f.Model->rowCount(); ++row) {
            const QModelIndex i = f.Model->index(row, c);
            if (i.data().toString() != Q(testo)) continue;
            f.Grid->scrollTo(i);
            QTest::mouseClick(f.Grid->viewport(), Qt::LeftButton, {},
                              f.Grid->visualRect(i).center());
            return;
        }
    }
    ADD_FAILURE() << "nessuna riga " << testo;
}

class RigaCorrente : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        ScriviDitte({{"Società Caffè", {}}});
        Crea();
        Apri("Società Caffè");
    }
    ScriptedUi ui;
};

}  // namespace

TEST_F(RigaCorrente, VatRatesKeepHighlightEditorsAndCommandsOnOneRow) {
    TFormAliquoteIva f(*dc);
    f.resize(900, 700);
    f.show();
    TDataSet& t = dc->TabellaAliquoteIva;
    auto aggiungi = [&](const char* codice, int ordine) {
        f.EditS_Ordine->setValue(ordine);
        Scrivi(f.EditS_CodiceIva, codice);
        Scrivi(f.EditS_DicituraIva, std::string("Iva ") + codice + "%");
        QTest::mouseClick(f.BtnAggiungi, Qt::LeftButton);
    };
    aggiungi("10", 2);
    aggiungi("22", 3);
    AttesaRiga(f, t, "CodiceIva", f.EditS_CodiceIva, "22");

    // The new row sorts before the highlighted one: the highlight moves to it.
    Clicca(f, "CodiceIva", "10");
    AttesaRiga(f, t, "CodiceIva", f.EditS_CodiceIva, "10");
    aggiungi("4", 1);
    AttesaRiga(f, t, "CodiceIva", f.EditS_CodiceIva, "4");

    // A refused add (the code is taken) shows the row that holds the code.
    Clicca(f, "CodiceIva", "22");
    Scrivi(f.EditS_CodiceIva, "10");
    QTest::mouseClick(f.BtnAggiungi, Qt::LeftButton);
    EXPECT_EQ(t.RecordCount(), 3);
    AttesaRiga(f, t, "CodiceIva", f.EditS_CodiceIva, "10");

    // A modify that moves the row in the order keeps it highlighted.
    Clicca(f, "CodiceIva", "4");
    f.EditS_Ordine->setValue(9);
    QTest::mouseClick(f.BtnAggiorna, Qt::LeftButton);
    AttesaRiga(f, t, "CodiceIva", f.EditS_CodiceIva, "4");
    EXPECT_EQ(f.Grid->currentIndex().row(), 2);

    // "Elimina" deletes the highlighted row, and the one then highlighted is the one shown.
    Clicca(f, "CodiceIva", "10");
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(f.BtnElimina, Qt::LeftButton);
    EXPECT_EQ(Colonna(t, "CodiceIva"), (std::vector<std::string>{"22", "4"}));
    f.MostraRecord();
    Clicca(f, "CodiceIva", "4");
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(f.BtnElimina, Qt::LeftButton);
    AttesaRiga(f, t, "CodiceIva", f.EditS_CodiceIva, "22");
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST_F(RigaCorrente, CustomerAddedWhileAnotherIsHighlightedIsTheOneDeleted) {
    TFormDatiClienti f;
    f.resize(1000, 760);
    f.show();
    TDataSet& t = dc->TabellaClienti;
    auto* nome = f.findChild<TEdit*>("EditS_Denominazione");
    ASSERT_NE(nome, nullptr);
    auto aggiungi = [&](const char* denominazione) {
        Scrivi(nome, denominazione);
        Scrivi(f.findChild<TEdit*>("EditS_Provincia"), "RM");
        QTest::mouseClick(f.BtnAggiungi, Qt::LeftButton);
    };
    aggiungi("Bianchi Costruzioni S.r.l.");
    aggiungi("Rossi Città");
    Clicca(f, "Denominazione", "Bianchi Costruzioni S.r.l.");
    AttesaRiga(f, t, "Denominazione", nome, "Bianchi Costruzioni S.r.l.");
    aggiungi("Abete Mario");
    AttesaRiga(f, t, "Denominazione", nome, "Abete Mario");
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(f.BtnElimina, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text, "Eliminare la riga correntemente selezionata?");
    EXPECT_EQ(Colonna(t, "Denominazione"),
              (std::vector<std::string>{"Bianchi Costruzioni S.r.l.", "Rossi Città"}));
    f.MostraRecord();

    // The field search moves the highlight with the cursor.
    Clicca(f, "Denominazione", "Bianchi Costruzioni S.r.l.");
    Scrivi(nome, "ross");
    auto* cerca = f.findChild<QAbstractButton*>("BtnSrc_Denominazione");
    ASSERT_NE(cerca, nullptr);
    QTest::mouseClick(cerca, Qt::LeftButton);
    AttesaRiga(f, t, "Denominazione", nome, "Rossi Città");
    Scrivi(nome, "Rossi Città");
    Scrivi(f.findChild<TEdit*>("EditS_Citta"), "Città di Castello");
    QTest::mouseClick(f.BtnAggiorna, Qt::LeftButton);
    ASSERT_TRUE(LocateField(t, "Denominazione", "Rossi Città"));
    EXPECT_EQ(t.FieldByName("Citta")->AsString(), "Città di Castello");
    ASSERT_TRUE(LocateField(t, "Denominazione", "Bianchi Costruzioni S.r.l."));
    EXPECT_EQ(t.FieldByName("Citta")->AsString(), "");
}

TEST_F(RigaCorrente, ItemsKeepOneRowThroughSortAndListFilter) {
    dc.reset();
    ScriviTabella(Shared() + "Data/Listini.DAT", "TabellaListini",
                  {{{"Listino", Variant("Standard")}}, {{"Listino", Variant("Ingrosso")}}});
    ScriviTabella(
        Shared() + "Data/Articoli.DAT", "TabellaArticoli",
        {{{"Nome", Variant("Vite")}, {"Listino", Variant("Standard")}, {"Prezzo", Variant(1.5)}},
         {{"Nome", Variant("Dado")}, {"Listino", Variant("Standard")}, {"Prezzo", Variant(0.5)}},
         {{"Nome", Variant("Chiodo")}, {"Listino", Variant("Standard")}, {"Prezzo", Variant(0.1)}},
         {{"Nome", Variant("Bullone")},
          {"Listino", Variant("Ingrosso")},
          {"Prezzo", Variant(2.0)}}});
    ScriviDitte({{"Società Caffè", {}}});
    Crea();
    Apri("Società Caffè");
    TFormDatiArticoli f(*dc);
    f.resize(1000, 760);
    f.show();
    TDataSet& t = dc->TabellaArticoli;

    Clicca(f, "Nome", "Vite");
    AttesaRiga(f, t, "Nome", f.EditS_Nome, "Vite");
    // Sorted by price the same item stays the one shown and highlighted.
    int prezzo = -1;
    for (int c = 0; c < f.Model->columnCount(); ++c)
        if (f.Model->headerData(c, Qt::Horizontal, TDataSetModel::FieldNameRole).toString() ==
            "Prezzo")
            prezzo = c;
    ASSERT_GE(prezzo, 0);
    f.GridTitleClick(prezzo);
    AttesaRiga(f, t, "Nome", f.EditS_Nome, "Vite");
    Clicca(f, "Nome", "Chiodo");
    AttesaRiga(f, t, "Nome", f.EditS_Nome, "Chiodo");

    // Another list shown: its row is the one highlighted and shown.
    f.EditS_Listino->setCurrentIndex(f.EditS_Listino->findText("Ingrosso"));
    f.EditS_ListinoChange();
    AttesaRiga(f, t, "Nome", f.EditS_Nome, "Bullone");
    f.EditS_Listino->setCurrentIndex(f.EditS_Listino->findText("Standard"));
    f.EditS_ListinoChange();
    const TRigaMostrata r = Mostrata(f, t, "Nome", f.EditS_Nome);
    AttesaRiga(f, t, "Nome", f.EditS_Nome, r.cursore);

    // "Elimina" then deletes the item shown.
    Clicca(f, "Nome", "Dado");
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(f.BtnElimina, Qt::LeftButton);
    EXPECT_EQ(Colonna(t, "Nome"), (std::vector<std::string>{"Chiodo", "Vite"}));
}
