// The items registry through its real widgets over data modules on a temporary data folder:
// items held per price list with the name unique in each, VAT data by code and by preset, the
// discount kinds and the calculator, descriptive items, import from another list with and
// without overwriting, the copy into another list, the stock shown and exported through
// "Giacenze.hdr", the selection mode, the printed list and the links folder of a name.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "Support/AnteprimaStampa.h"
#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "Support/Settings.h"
#include "Support/SupportDB.h"
#include "documents/wizard/CalcolaSconto.h"
#include "registries/CampiAggiuntivi.h"
#include "registries/DatiArticoli.h"
#include "registries/ServiziRegistri.h"
#include "registries/TabelleListini.h"
#include "registries/TabelleMinori.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/FormRender.h"

namespace {

// Fixture for the real items form over two price lists that share an item name. The tables are
// written to disk before the module opens, so the form starts from loaded data as it would in use.
class Articoli : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // The order matters to the tests: Standard comes first and is the list shown at the start,
        // and Ingrosso is entry 1 in the import and copy menus.
        ScriviTabella(Shared() + "Data/Listini.DAT", "TabellaListini",
                      {{{"Listino", Variant("Standard")}}, {{"Listino", Variant("Ingrosso")}}});
        // One ordinary rate and one exempt rate with its own Natura, so a test can see the fields
        // linked to the code change together.
        ScriviTabella(Shared() + "Data/AliquoteIva.DAT", "TabellaAliquoteIva",
                      {{{"CodiceIva", Variant("22")},
                        {"IVA", Variant(22.0)},
                        {"DicituraIva", Variant("Iva 22%")},
                        {"Natura", Variant("")},
                        {"EsigibilitaIva", Variant("I")}},
                       {{"CodiceIva", Variant("N4")},
                        {"IVA", Variant(0.0)},
                        {"DicituraIva", Variant("Esente art.10")},
                        {"Natura", Variant("N4")},
                        {"EsigibilitaIva", Variant("I")}}});
        // Vite is in both lists with different prices, 1.5 and 1.0, and has a description in
        // Ingrosso alone. That tells apart which list a value came from after an import or a copy.
        // Bullone carries the discount and the VAT code used by the discount and descriptive
        // tests.
        ScriviTabella(Shared() + "Data/Articoli.DAT", "TabellaArticoli",
                      {{{"Nome", Variant("Vite")},
                        {"Listino", Variant("Standard")},
                        {"Prezzo", Variant(1.5)}},
                       {{"Nome", Variant("Dado")},
                        {"Listino", Variant("Standard")},
                        {"Prezzo", Variant(0.5)}},
                       {{"Nome", Variant("Vite")},
                        {"Listino", Variant("Ingrosso")},
                        {"Prezzo", Variant(1.0)},
                        {"Descrizione", Variant("Vite ingrosso")}},
                       {{"Nome", Variant("Bullone")},
                        {"Listino", Variant("Ingrosso")},
                        {"Prezzo", Variant(2.0)},
                        {"Sconto", Variant(10.0)},
                        {"ScontoPercentuale", Variant(true)},
                        {"CodiceIva", Variant("22")}}});
        ScriviDitte({{"Prova", {}}});
        Crea();
        Apri("Prova");
        // The stock row holds a name and a quantity but no list, so it applies to Vite wherever
        // that item appears.
        TDataSet& m = vantix->TabellaMagazzino;
        m.Append();
        m.FieldByName("Nome")->SetAsString("Vite");
        m.FieldByName("Quantita")->SetAsFloat(12.5);
        m.Post();
        form = std::make_unique<TFormDatiArticoli>(*dc);
        // The window is not shown in most tests, so the handler that prepares it on showing is
        // called by hand.
        form->FormShow();
    }
    void TearDown() override {
        // The form works on the data module's tables and has to go before the base fixture takes
        // the module down.
        form.reset();
        DataFolderTest::TearDown();
    }
    // Chooses a list as a user would. The index is set from code and the change handler is then
    // called explicitly, so the switch does not depend on which signal the form listens to. The
    // list must already be in the box: findText gives -1 otherwise.
    void Listino(const char* nome) {
        form->EditS_Listino->setCurrentIndex(form->EditS_Listino->findText(Q(nome)));
        form->EditS_ListinoChange();
    }
    static void Scrivi(QLineEdit* edit, const char* text) {
        edit->clear();
        QTest::keyClicks(edit, Q(text));
    }
    // Reads the table through its link to the current price list, so it returns the items of the
    // list shown, in the order the table has at the moment.
    std::vector<std::string> Mostrati() { return Colonna(dc->TabellaArticoli, "Nome"); }
    // A field of an item of a list, whatever list is shown; the shown list is left as it was.
    struct TValore {
        // The defaults differ from the values the tests look for: an item that cannot be found
        // reads as "<manca>" and -1, and cannot pass for an empty text or a price of zero.
        std::string testo = "<manca>";
        double numero = -1;
        bool vero = false;
    };
    TValore Valore(const char* listino, const char* nome, const char* campo) {
        TvekMemTable& t = dc->TabellaArticoli;
        const std::string listinoMostrato = dc->TabellaListini.FieldByName("Listino")->AsString();
        // The link to the current list hides the items of the others. It is lifted for the search,
        // which then finds the item by the pair of list and name, since the name alone can occur
        // once per list.
        t.SetMasterDetailEnabled(false);
        TValore v;
        if (LocateFields(t, "Listino;Nome", {Variant(listino), Variant(nome)}, 2)) {
            TField* f = t.FieldByName(campo);
            v.testo = f->AsString();
            if (f->DataType() == TFieldType::ftFloat) v.numero = f->AsFloat();
            if (f->DataType() == TFieldType::ftBoolean) v.vero = f->AsBoolean();
        }
        // With the link back on, the cursor goes to the first item of the list shown, not to the
        // one that was current. A test that goes on to modify a record must want that first item
        // or select its row again.
        t.SetMasterDetailEnabled(true);
        t.First();
        return v;
    }
    std::string Testo(const char* listino, const char* nome, const char* campo) {
        return Valore(listino, nome, campo).testo;
    }
    ScriptedUi ui;
    std::unique_ptr<TFormDatiArticoli> form;
};

}  // namespace

TEST_F(Articoli, ShowsOneListAtATimeAndTheNameOncePerList) {
    EXPECT_EQ(S(form->EditS_Listino->currentText()), "Standard");
    // In name order, although the file was written with Vite first.
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"Dado", "Vite"}));
    EXPECT_EQ(form->Model->rowCount(), 2);
    Listino("Ingrosso");
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"Bullone", "Vite"}));
    EXPECT_EQ(form->Model->rowCount(), 2);

    // "Dado" is new in this list; "Vite" is there already.
    Scrivi(form->EditS_Nome, "Dado");
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"Bullone", "Dado", "Vite"}));
    // The new item was given no list by the test: it received that of the list being shown.
    EXPECT_EQ(Testo("Ingrosso", "Dado", "Listino"), "Ingrosso");
    Scrivi(form->EditS_Nome, "Vite");
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    // A duplicate is reported in the label of the form and not in a message box, so no answer is
    // scripted. Only the list shown counts: Dado was accepted above although Standard has one.
    EXPECT_EQ(S(form->LabelInfo->text()),
              "Esiste già un record con campo 'Nome Articolo' valorizzato a 'Vite'");
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"Bullone", "Dado", "Vite"}));
    // Saved: the other list is untouched.
    form->RipristinaTabella();
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"Bullone", "Dado", "Vite"}));
    Listino("Standard");
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"Dado", "Vite"}));
}

TEST_F(Articoli, TabInTheDescriptionMovesOnAndTypesNothing) {
    form->show();
    // The application has a focus widget only while one of its windows is active. Without this
    // wait the last check could pass with the focus nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->EditS_Descrizione->setFocus();
    QTest::keyClicks(form->EditS_Descrizione, "Vite zincata");
    QTest::keyClick(form->EditS_Descrizione, Qt::Key_Tab);
    EXPECT_EQ(S(form->EditS_Descrizione->toPlainText()), "Vite zincata");
    EXPECT_NE(QApplication::focusWidget(), form->EditS_Descrizione);
    form->hide();
}

TEST_F(Articoli, EmptyListKeepsItsNameForTheNextItem) {
    Scrivi(form->EditS_Nome, "X");
    dc->TabellaListini.Append();
    dc->TabellaListini.FieldByName("Listino")->SetAsString("Vuoto");
    dc->TabellaListini.Post();
    // The list box was filled before the new price list existed, so it is filled again or the
    // choice on the next line would find nothing.
    form->RiempiListini();
    Listino("Vuoto");
    // With no rows there is no record to fill the editors from. The list box must still hold
    // "Vuoto", because the next item added takes its list from there.
    EXPECT_EQ(form->Model->rowCount(), 0);
    EXPECT_EQ(S(form->EditS_Listino->currentText()), "Vuoto");
    Scrivi(form->EditS_Nome, "Chiodo");
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    EXPECT_EQ(Testo("Vuoto", "Chiodo", "Listino"), "Vuoto");
}

TEST_F(Articoli, SortingByATitleKeepsTheListTogether) {
    Listino("Ingrosso");
    form->GridTitleClick(3);  // Prezzo
    // By price, Vite at 1.0 comes before Bullone at 2.0, the reverse of the name order. The
    // Standard items, at 0.5 and 1.5, would appear among them if sorting broke the link to the
    // list.
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"Vite", "Bullone"}));
}

TEST_F(Articoli, VatCodeIsLookedUpWhenLeftOrChosenNotAtEachKeystroke) {
    form->show();
    form->EditS_CodiceIva->setFocus();
    form->EditS_CodiceIva->lineEdit()->clear();
    QTest::keyClicks(form->EditS_CodiceIva, Q("N4"));
    // After the first key the box holds "N", which is no code in the registry. A lookup at each
    // keystroke would already have raised an error here.
    EXPECT_EQ(ui.History().size(), 0u);
    // Emitted by hand in place of leaving the box; this is the signal that starts the lookup.
    emit form->EditS_CodiceIva->lineEdit()->editingFinished();
    EXPECT_EQ(S(form->EditS_DicituraIva->text()), "Esente art.10");
    EXPECT_EQ(S(form->EditKS_Natura->currentText()), "N4 - Esenti");
    EXPECT_EQ(S(form->EditIvaPresets->currentText()), "N4 - Esente art.10");

    // A code not in the registry: the error, then code, rate and wording emptied.
    form->EditS_CodiceIva->lineEdit()->clear();
    // The answer can be queued after typing because no message is expected until the box is left.
    QTest::keyClicks(form->EditS_CodiceIva, Q("99"));
    ui.AnswerMessage(IDOK);
    emit form->EditS_CodiceIva->lineEdit()->editingFinished();
    ASSERT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().text,
              "Impossibile trovare l'aliquota corrispondente al codice Iva indicato");
    EXPECT_EQ(S(form->EditS_CodiceIva->currentText()), "");
    EXPECT_EQ(S(form->EditS_DicituraIva->text()), "");
    EXPECT_EQ(form->EditS_IVA->Value(), 0.0);
    // Leaving it unchanged looks nothing up again.
    emit form->EditS_CodiceIva->lineEdit()->editingFinished();
    // The failed lookup emptied the code. Leaving the box again with that same content raises no
    // second message, so the count stays at one.
    EXPECT_EQ(ui.History().size(), 1u);
    form->hide();
}

TEST_F(Articoli, PresetFillsTheVatDataFromTheRegistry) {
    // A preset is labelled with the code and the wording of the rate, joined by a dash.
    form->EditIvaPresets->setCurrentIndex(form->EditIvaPresets->findText(Q("22 - Iva 22%")));
    form->EditIvaPresetsChange();
    EXPECT_EQ(S(form->EditS_CodiceIva->currentText()), "22");
    EXPECT_EQ(form->EditS_IVA->Value(), 22.0);
    EXPECT_EQ(S(form->EditS_DicituraIva->text()), "Iva 22%");
    // The registry holds the letter I. The box shows it with its description, so what is displayed
    // and what is stored are different texts.
    EXPECT_EQ(S(form->EditKS_EsigibilitaIva->currentText()), "I - IVA ad esigibilità immediata");
    EXPECT_EQ(S(form->EditKS_Natura->currentText()), "");
    // The lists: an empty entry first, then one per rate.
    EXPECT_EQ(form->EditIvaPresets->count(), 3);
    EXPECT_EQ(form->EditS_CodiceIva->count(), 3);
}

TEST_F(Articoli, DiscountKindFollowsTheRecordAndReachesItOnlyThroughModify) {
    Listino("Ingrosso");
    // Selecting the row loads the record, and the button's caption follows its ScontoPercentuale
    // flag.
    form->Grid->selectRow(0);  // Bullone, 10%
    EXPECT_EQ(S(form->BtnTipoSconto->text()), "%");
    // Seven significant digits, so that both roundings show: as an amount it keeps five decimals
    // and becomes 1,23457, as a percentage it keeps two and becomes 1,23.
    form->EditS_Sconto->SetValue(1.234567);
    form->PopScontoImporto->trigger();
    EXPECT_EQ(form->EditS_Sconto->property("Decimali").toInt(), 5);
    EXPECT_EQ(S(form->EditS_Sconto->text()), "1,23457");
    form->PopScontoPercentuale->trigger();
    EXPECT_EQ(form->EditS_Sconto->property("Decimali").toInt(), 2);
    EXPECT_EQ(S(form->EditS_Sconto->text()), "1,23");

    // The calculator: two percentages compound into one.
    ui.AnswerModal([](QDialog& d) {
        auto& c = static_cast<TFormCalcolaSconto&>(d);
        // The second discount applies to what the first leaves: 100 less 10% is 90, less 5% is
        // 85.5, so the whole discount is 14.5 and not 15.
        c.GridSconti->item(0, 1)->setText(Q("10"));
        c.GridSconti->item(1, 1)->setText(Q("5"));
        c.BtnConfermaClick();
        return c.result();
    });
    form->PopCalcoloSconto->trigger();
    EXPECT_EQ(form->EditS_Sconto->Value(), 14.5);
    // The editor says 14.5 but the record still has 10. Reading it also moves the cursor to the
    // first row, which is Bullone, the item modified next.
    EXPECT_EQ(Valore("Ingrosso", "Bullone", "Sconto").numero, 10.0);

    form->PopScontoImporto->trigger();
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Valore("Ingrosso", "Bullone", "Sconto").numero, 14.5);
    EXPECT_FALSE(Valore("Ingrosso", "Bullone", "ScontoPercentuale").vero);
    // The row is selected again so the caption is worked out from the saved record and not from
    // the menu choice made before.
    form->Grid->selectRow(0);
    EXPECT_NE(S(form->BtnTipoSconto->text()), "%");
}

TEST_F(Articoli, DescriptiveItemClearsAndDisablesThePriceData) {
    Listino("Ingrosso");
    form->Grid->selectRow(0);  // Bullone, 2.00, Iva 22
    ASSERT_EQ(S(form->EditS_CodiceIva->currentText()), "22");
    // Ticked beforehand, so the check that it ends up cleared is not met by its starting state.
    form->EditB_Ivato->setChecked(true);
    QTest::mouseClick(form->EditB_Descrittivo, Qt::LeftButton);
    EXPECT_EQ(form->EditS_Prezzo->Value(), 0.0);
    EXPECT_EQ(S(form->EditS_CodiceIva->currentText()), "");
    EXPECT_FALSE(form->EditB_Ivato->isChecked());
    // These controls are disabled together because a descriptive line has no price of its own.
    // Discount and Natura are left enabled, as the two checks after the loop show.
    for (QWidget* w : std::initializer_list<QWidget*>{
             form->EditS_Prezzo, form->EditS_Misura, form->EditIvaPresets, form->EditS_CodiceIva,
             form->EditB_Ivato, form->EditB_NoContributi, form->EditB_NoRitenuta,
             form->EditB_NoRitenutaEnasarco})
        EXPECT_FALSE(w->isEnabled()) << S(w->objectName());
    EXPECT_TRUE(form->EditS_Sconto->isEnabled());
    EXPECT_TRUE(form->EditKS_Natura->isEnabled());
    // Nothing is written until the user modifies.
    EXPECT_EQ(Valore("Ingrosso", "Bullone", "Prezzo").numero, 2.0);
    // Bullone is the first item of the list, so the cursor is still on it after the lookup above.
    // Modifica then saves the emptied editors together with the flag.
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Valore("Ingrosso", "Bullone", "Prezzo").numero, 0.0);
    EXPECT_TRUE(Valore("Ingrosso", "Bullone", "Descrittivo").vero);
    EXPECT_EQ(Testo("Ingrosso", "Bullone", "CodiceIva"), "");
}

TEST_F(Articoli, ImportFromAnotherListWithoutOverwritingAddsOnlyTheMissing) {
    // Into Standard from Ingrosso: "Bullone" is added, "Vite" keeps Standard's data.
    ui.AnswerMessage(IDYES).AnswerMessage(IDNO);
    // The menu has an entry for each price list, the one shown included.
    ASSERT_EQ(form->PopImportaAltroListino->menu()->actions().size(), 2);
    form->PopImportaAltroListino->menu()->actions()[1]->trigger();
    EXPECT_EQ(ui.History()[0].text,
              "Si desidera importare gli articoli del listino 'Ingrosso' nel listino 'Standard'?");
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"Bullone", "Dado", "Vite"}));
    EXPECT_EQ(Valore("Standard", "Vite", "Prezzo").numero, 1.5);
    EXPECT_EQ(Valore("Standard", "Bullone", "Prezzo").numero, 2.0);
    // The added item arrives with its other fields too, not just name and price.
    EXPECT_EQ(Testo("Standard", "Bullone", "CodiceIva"), "22");
    EXPECT_EQ(Valore("Ingrosso", "Vite", "Prezzo").numero, 1.0);
    EXPECT_EQ(S(form->EditS_Listino->currentText()), "Standard");
}

TEST_F(Articoli, ImportFromAnotherListWithOverwritingReplacesTheData) {
    ui.AnswerMessage(IDYES).AnswerMessage(IDYES);
    // The handler is called with the name of the source list. The two answers cover the import
    // question and then the one about overwriting.
    form->PopImportaAltroListinoClick("Ingrosso");
    EXPECT_EQ(ui.History()[1].text,
              "Si desidera sovrascrivere eventuali articoli già presenti? Selezionando 'No' i "
              "dati degli articoli già presenti non subiranno variazioni.");
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"Bullone", "Dado", "Vite"}));
    EXPECT_EQ(Valore("Standard", "Vite", "Prezzo").numero, 1.0);
    EXPECT_EQ(Testo("Standard", "Vite", "Descrizione"), "Vite ingrosso");
    // All of the item's data is replaced except its list, which has to stay that of the
    // destination; otherwise the item would move to Ingrosso's side.
    EXPECT_EQ(Testo("Standard", "Vite", "Listino"), "Standard");
    EXPECT_EQ(Valore("Standard", "Dado", "Prezzo").numero, 0.5);
    // The source list is as it was, and the file holds the result.
    EXPECT_EQ(Testo("Ingrosso", "Vite", "Listino"), "Ingrosso");
    // Loading the table from disk again discards what is in memory, so the price that follows is
    // the saved one.
    dc->CaricaTabellaAuto(&dc->TabellaArticoli, "Data", "Articoli");
    EXPECT_EQ(Valore("Standard", "Vite", "Prezzo").numero, 1.0);

    // Refused at the first question: nothing happens.
    ui.AnswerMessage(IDNO);
    form->PopImportaAltroListinoClick("Ingrosso");
    // Two questions from the first import and one from this. The overwrite question is not asked
    // once the import has been refused.
    EXPECT_EQ(ui.History().size(), 3u);
}

TEST_F(Articoli, CopyIntoAnotherListOverwritesAndShowsTheSameListAfter) {
    form->Grid->selectRow(1);  // Standard's Vite
    ASSERT_EQ(S(form->EditS_Nome->text()), "Vite");
    ui.AnswerMessage(IDYES);
    ASSERT_EQ(form->PopEsportaInAltroListino->menu()->actions().size(), 2);
    form->PopEsportaInAltroListino->menu()->actions()[1]->trigger();
    // Copying a single item asks one question: an item of the same name in the destination is
    // overwritten without a second one.
    EXPECT_EQ(ui.History().size(), 1u);
    EXPECT_EQ(ui.Last().text, "Copiare l'aricolo corrente nel listino 'Ingrosso'?");
    EXPECT_EQ(Valore("Ingrosso", "Vite", "Prezzo").numero, 1.5);
    // Ingrosso's Vite had a description and Standard's has none, so an empty field overwrites too.
    EXPECT_EQ(Testo("Ingrosso", "Vite", "Descrizione"), "");
    EXPECT_EQ(S(form->EditS_Listino->currentText()), "Standard");
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"Dado", "Vite"}));

    // Copying "Dado" adds it there; a list gone meanwhile changes nothing.
    form->Grid->selectRow(0);
    form->CopiaArticoloInListino("Ingrosso", true);
    form->CopiaArticoloInListino("Sparito", true);
    // Moving the cursor of the price list table is enough to change which items the items table
    // shows, as the next line relies on.
    ASSERT_TRUE(LocateField(dc->TabellaListini, "Listino", "Ingrosso"));
    EXPECT_EQ(Mostrati(), (std::vector<std::string>{"Bullone", "Dado", "Vite"}));
}

TEST_F(Articoli, StockIsShownByNameInEveryList) {
    form->Grid->selectRow(1);  // Vite
    EXPECT_EQ(S(form->EditS_Giacenza->text()), "12,50");
    form->Grid->selectRow(0);  // Dado, no stock row
    // An item with no stock row shows a bare 0, while a quantity that is found has two decimals.
    EXPECT_EQ(S(form->EditS_Giacenza->text()), "0");
    Listino("Ingrosso");
    form->Grid->selectRow(1);
    EXPECT_EQ(S(form->EditS_Nome->text()), "Vite");
    EXPECT_EQ(S(form->EditS_Giacenza->text()), "12,50");
}

TEST_F(Articoli, StockExportWritesEachItemOfTheListWithItsStock) {
    Listino("Ingrosso");
    // The item gets a name and nothing else, yet its exported row carries "Ingrosso", filled in
    // through the link to the current list. Its price stays empty in the file, while its stock is
    // written as 0.
    dc->TabellaArticoli.Append();
    dc->TabellaArticoli.FieldByName("Nome")->SetAsString("Rondella");
    dc->TabellaArticoli.Post();
    // These settings decide the form of the export: fields quoted and parted by semicolons, lines
    // ended by CR and LF, booleans as S and N. Bullone's percentage flag is the S in its row.
    WriteFileAtomically(Shared() + "Interfacce/Giacenze.hdr",
                        "Separator=;\r\nDelimiter=\"\r\nTrueString=S\r\nFalseString=N\r\n");
    const std::string out = Shared() + "giacenze.csv";
    ui.AnswerFile(out);
    form->PopEsportazioneGiacenze->trigger();
    // Every field of the item in table order, then the stock.
    EXPECT_EQ(
        ReadFileBytes(out),
        "\"Bullone\";\"\";\"N\";\"\";\"2\";\"S\";\"10\";\"22\";\"\";\"N\";\"\";\"N\";\"N\";\"N\";"
        "\"Ingrosso\";\"\";\"\";\"\";\"\";\"\";\"0\"\r\n"
        "\"Rondella\";\"\";\"N\";\"\";\"\";\"N\";\"\";\"\";\"\";\"N\";\"\";\"N\";\"N\";\"N\";"
        "\"Ingrosso\";\"\";\"\";\"\";\"\";\"\";\"0\"\r\n"
        "\"Vite\";\"Vite "
        "ingrosso\";\"N\";\"\";\"1\";\"N\";\"\";\"\";\"\";\"N\";\"\";\"N\";\"N\";\"N\";"
        "\"Ingrosso\";\"\";\"\";\"\";\"\";\"\";\"12,5\"\r\n");
    // Cancelling the file choice writes nothing.
    DeleteFile(out);
    // An empty answer is the file dialog being cancelled. The earlier output was deleted first, so
    // its absence afterwards shows that nothing was written.
    ui.AnswerFile(std::nullopt);
    form->PopEsportazioneGiacenze->trigger();
    EXPECT_FALSE(FileExists(out));
}

TEST_F(Articoli, SelectionModeShowsTheGivenListAndADoubleClickChooses) {
    // SelezionaArticolo opens a window of its own over the same tables, so the fixture's form is
    // put away first.
    form.reset();
    ui.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormDatiArticoli&>(d);
        f.FormShow();
        EXPECT_TRUE(f.ModoSelezione);
        // isVisibleTo asks whether the control would be visible if the window were, which is
        // needed because this window is not on screen.
        EXPECT_FALSE(f.PnlPulsanti->isVisibleTo(&f));
        EXPECT_FALSE(f.BarraPulsanti->isVisibleTo(&f));
        EXPECT_EQ(S(f.EditS_Listino->currentText()), "Ingrosso");
        f.Grid->selectRow(0);
        f.GridDblClick();
        return f.result();
    });
    EXPECT_TRUE(TFormDatiArticoli::SelezionaArticolo("Ingrosso"));
    // The choice is not returned as a value: the call says yes or no and leaves the items table on
    // the chosen record, where the caller reads it.
    EXPECT_EQ(dc->TabellaArticoli.FieldByName("Nome")->AsString(), "Bullone");
    ui.AnswerModal([](QDialog&) { return int(mrCancel); });
    EXPECT_FALSE(TFormDatiArticoli::SelezionaArticolo("Ingrosso"));
}

TEST_F(Articoli, PrintedListHoldsTheItemsOfTheListShown) {
    // The report template is taken from the source tree and put in the data folder's Default
    // directory before printing.
    ForceDirectories(Shared() + "Default");
    ASSERT_TRUE(CopyFile(ZV_SOURCE_DIR "/registries/templates/Articoli.frf",
                         Shared() + "Default/Articoli.frf", false));
    std::vector<std::string> testi;
    ui.AnswerModal([&](QDialog& d) {
        auto& a = static_cast<TFormAnteprimaStampa&>(d);
        // The preview already holds the prepared pages, so the printed text is gathered page by
        // page, item by item and line by line without any printer.
        for (const TfrPreparedPage& p : a.Report.Prepared().pages)
            for (const TfrPrimitive& i : p.items)
                for (const std::string& l : i.lines) testi.push_back(l);
        return int(mrOk);
    });
    form->Stampa();
    EXPECT_NE(std::find(testi.begin(), testi.end(), "Elenco Articoli"), testi.end());
    EXPECT_NE(std::find(testi.begin(), testi.end(), "Dado"), testi.end());
    EXPECT_NE(std::find(testi.begin(), testi.end(), "Vite"), testi.end());
    // Bullone belongs to Ingrosso alone, so finding it would mean the print had gone past the list
    // shown.
    EXPECT_EQ(std::find(testi.begin(), testi.end(), "Bullone"), testi.end());
}

TEST_F(Articoli, LinksFolderOfANameStaysInsideTheLinksFolder) {
    for (auto [nome, cartella] : {std::pair{"Vite", "Vite"}, std::pair{"../Fuori", ".._Fuori"},
                                  std::pair{"A/B:C", "A_B_C"}}) {
        Scrivi(form->EditS_Nome, nome);
        // The first name is already in Standard, so that add is turned down as a duplicate and the
        // existing record is used; the other two are added. In "A/B:C" the slash and the colon
        // each become one underscore.
        QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
        // Makes the record current before the folder is asked for, and shows that the record keeps
        // the name as typed: the cleaning concerns the folder.
        ASSERT_TRUE(LocateFields(dc->TabellaArticoli, "Listino;Nome",
                                 {Variant("Standard"), Variant(nome)}, 2));
        EXPECT_EQ(form->CartellaCollegamenti(),
                  Shared() + "Links/Articoli/" + std::string(cartella) + "/")
            << nome;
    }
    EXPECT_FALSE(DirectoryExists(Shared() + "Links/Fuori"));
}

TEST_F(Articoli, RendersWithEveryControlInside) {
    // Two sizes, so that the layout is checked both near its compact form and stretched.
    for (auto [size, png] : {std::pair{QSize(820, 640), "DatiArticoli"},
                             std::pair{QSize(1100, 760), "DatiArticoli-wide"}})
        EXPECT_EQ(RenderProblems(*form, size, png), std::vector<std::string>{}) << png;
}

TEST_F(Articoli, UnitsAreThoseOfWhenTheWindowWasBuiltAndImportGoesThroughItsInterface) {
    EXPECT_EQ(form->EditS_Misura->count(), 0);
    dc->TabellaUnitaMisura.Append();
    dc->TabellaUnitaMisura.FieldByName("Unita")->SetAsString("Pz");
    dc->TabellaUnitaMisura.Post();
    dc->AggiornaElencoUnitaMisura();
    form->FormShow();
    // Neither refreshing the module's list nor showing the window again fills the box. The form
    // built on the next line does see the new unit, because it reads the list while it is
    // constructed.
    EXPECT_EQ(form->EditS_Misura->count(), 0);
    TFormDatiArticoli dopo(*dc);
    ASSERT_EQ(dopo.EditS_Misura->count(), 1);
    EXPECT_EQ(S(dopo.EditS_Misura->itemText(0)), "Pz");
    EXPECT_EQ(form->FileInterfaccia(), Shared() + "Interfacce/Articoli.hdr");
}

TEST_F(Articoli, CustomFieldsShowOnRequestAndAlwaysWhenSoSet) {
    // The grid exists from the start; what the button switches is the visibility of the panel that
    // hosts it.
    EXPECT_NE(form->GrigliaCampiAggiuntivi, nullptr);
    EXPECT_FALSE(form->PnlAggiuntivi->isVisibleTo(form.get()));
    QTest::mouseClick(form->BtnVisualizzaAggiuntivi, Qt::LeftButton);
    EXPECT_TRUE(form->PnlAggiuntivi->isVisibleTo(form.get()));
    QTest::mouseClick(form->BtnVisualizzaAggiuntivi, Qt::LeftButton);
    EXPECT_FALSE(form->PnlAggiuntivi->isVisibleTo(form.get()));

    form->PopSempreAggiuntivi->trigger();
    // The choice is saved under the name of the form, so the second form created below starts with
    // it on.
    EXPECT_TRUE(GetConfigurazione()->ReadBool("Status", "Aggiuntivi.FormDatiArticoli", false));
    TFormDatiArticoli dopo(*dc);
    dopo.FormShow();
    EXPECT_TRUE(dopo.PopSempreAggiuntivi->isChecked());
    EXPECT_TRUE(dopo.PnlAggiuntivi->isVisibleTo(&dopo));
    // Closing drops the docked windows and nulls the pointer, so code that runs after it has to
    // test the pointer first.
    dopo.AllaChiusura();
    EXPECT_EQ(dopo.GrigliaCampiAggiuntivi, nullptr);

    // In selection mode the custom-field windows are neither made nor shown.
    TFormDatiArticoli selezione(*dc);
    // Mode and list are set before FormShow because that is where the form decides about the
    // custom-field windows. The saved setting is still on here, and selection mode takes
    // precedence over it.
    selezione.ModoSelezione = true;
    selezione.ListinoSelezione = "Standard";
    selezione.FormShow();
    EXPECT_EQ(selezione.GrigliaCampiAggiuntivi, nullptr);
    EXPECT_FALSE(selezione.PnlAggiuntivi->isVisibleTo(&selezione));
}

TEST_F(Articoli, LinkedFileIsCopiedIntoTheItemsFolder) {
    form->Grid->selectRow(1);
    ASSERT_EQ(S(form->EditS_Nome->text()), "Vite");
    const std::string file = Shared() + "scheda.pdf";
    WriteFileAtomically(file, "%PDF-1.4");
    ui.AnswerFile(file);
    // The command copies the file under its own name and makes the item's folder on the way.
    form->PopDuplicaFile->trigger();
    EXPECT_EQ(ReadFileBytes(Shared() + "Links/Articoli/Vite/scheda.pdf"), "%PDF-1.4");
    // The folder is the item name's, whatever list shows it.
    Listino("Ingrosso");
    // Vite is row 1 in this list too, after Bullone.
    form->Grid->selectRow(1);
    EXPECT_EQ(form->CartellaCollegamenti(), Shared() + "Links/Articoli/Vite/");
}

TEST_F(Articoli, TheRegistryServicesOpenTheseWindows) {
    // As the program entry installs them.
    TServiziRegistri servizi;
    // The services hold plain functions, so other code can open these windows without knowing
    // their classes.
    servizi.SelezionaArticoloFn = &TFormDatiArticoli::SelezionaArticolo;
    servizi.MostraAliquoteIvaFn = &MostraAliquoteIva;
    servizi.MostraTrasportoFn = &MostraTrasporto;
    ImpostaServiziAnagrafiche(&servizi);
    ui.AnswerModal([](QDialog& d) {
        auto& f = static_cast<TFormDatiArticoli&>(d);
        f.FormShow();
        // Row 1 of Ingrosso is Vite, and the list is checked below because Standard has a Vite as
        // well.
        f.Grid->selectRow(1);
        f.GridDblClick();
        return f.result();
    });
    EXPECT_TRUE(ServiziAnagrafiche().SelezionaArticolo("Ingrosso"));
    EXPECT_EQ(dc->TabellaArticoli.FieldByName("Nome")->AsString(), "Vite");
    EXPECT_EQ(dc->TabellaArticoli.FieldByName("Listino")->AsString(), "Ingrosso");
    // The two answers are used in order: the first for the VAT window, the second for the
    // transport one. Different results show that each call passes back the outcome of its own
    // window.
    ui.AnswerModal([](QDialog&) { return int(mrOk); });
    ui.AnswerModal([](QDialog&) { return int(mrCancel); });
    EXPECT_EQ(ServiziAnagrafiche().MostraAliquoteIva(nullptr), mrOk);
    EXPECT_EQ(ui.Last().caption, "FormAliquoteIva");
    EXPECT_EQ(ServiziAnagrafiche().MostraTrasporto(nullptr), mrCancel);
    EXPECT_EQ(ui.Last().caption, "FormTrasporto");
    // The installed object is a local of this test, so it is withdrawn before the scope ends and
    // leaves a dangling pointer.
    ImpostaServiziAnagrafiche(nullptr);
}

TEST_F(Articoli, DroppedFilesAreCopiedOnNoAndLeftOnCancel) {
    form->Grid->selectRow(0);  // Dado
    const std::string file = Shared() + "foto.jpg";
    WriteFileAtomically(file, "JPG");
    // Cancel gives up the whole drop, while No refuses just the link and copies the file instead.
    ui.AnswerMessage(IDCANCEL);
    form->RiceviFileTrascinati({file});
    EXPECT_EQ(ui.Last().text, "Creare un collegamento ai file indicati?");
    EXPECT_FALSE(FileExists(Shared() + "Links/Articoli/Dado/foto.jpg"));
    ui.AnswerMessage(IDNO);
    form->RiceviFileTrascinati({file});
    EXPECT_EQ(ReadFileBytes(Shared() + "Links/Articoli/Dado/foto.jpg"), "JPG");
}
