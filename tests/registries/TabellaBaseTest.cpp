// The base table form through a small registry form built on it, over the VAT rates table of a
// real data module: add, modify and delete through the buttons with the file saved after each
// change, required editors, the field search, the CSV import with its questions and the CSV
// export through the table's interface file.
#include <QApplication>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "Support/Configurazione.h"
#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "registries/RicercaInTabella.h"
#include "registries/TabellaBase.h"
#include "reports/CsvForms.h"
#include "reports/FormatoSorgenteCSV.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/FormRender.h"

namespace {

// Drives a minimal registry form over the VAT rates table with clicks, typed text and menu
// actions, then compares the table in memory, its file on disk and the message boxes shown. The
// fixture creates the data module and then the form, which keeps a reference to it. Answers to
// boxes and file dialogs are queued in ui before the action that asks for them, in the order of
// the questions. The form and the helpers share the table's single cursor, so reading the codes
// also changes the current row.
class TFormProvaAliquote : public TFormTabellaBase {
public:
    explicit TFormProvaAliquote(TDC& dc, bool obbligatori = true)
        : dc_(dc), obbligatori_(obbligatori) {
        setObjectName("FormProvaAliquote");
        auto* layout = PnlCampi->layout();
        // Each pair holds an object name and the address of the member to fill, so the widget made
        // in the loop is stored in the right field. The part after "EditS_" is the name of the
        // table field the editor works on.
        for (auto [name, member] : {std::pair{"EditS_CodiceIva", &EditS_CodiceIva},
                                    std::pair{"EditS_DicituraIva", &EditS_DicituraIva},
                                    std::pair{"EditS_IVA", &EditS_IVA}}) {
            *member = new TEdit(PnlCampi);
            (*member)->setObjectName(name);
            layout->addWidget(*member);
        }
        BtnSrc_DicituraIva = new QPushButton(Q("Cerca"), PnlCampi);
        // Shares its suffix with EditS_DicituraIva, the editor whose text this button searches
        // for.
        BtnSrc_DicituraIva->setObjectName("BtnSrc_DicituraIva");
        layout->addWidget(BtnSrc_DicituraIva);
        // Comes last, when the editors exist and the object is already of this class: virtual
        // calls made from the base constructor would not reach the overrides below.
        Costruisci();
    }
    TDataSet* Tabella() override { return &dc_.TabellaAliquoteIva; }
    std::string Titolo() override { return "Elenco Aliquote Iva"; }
    std::vector<TCampoObbligatorio> CampiObbligatori() override {
        if (!obbligatori_) return {};
        // The order is the order of checking. The first entry is named by its editor's object name
        // and the second by a label, so that both ways of naming a required field are covered.
        return {{"EditS_CodiceIva", EditS_CodiceIva}, {"Descrizione Iva", EditS_DicituraIva}};
    }

    TEdit* EditS_CodiceIva = nullptr;
    TEdit* EditS_DicituraIva = nullptr;
    TEdit* EditS_IVA = nullptr;
    QPushButton* BtnSrc_DicituraIva = nullptr;

private:
    // A reference, so the form must not outlive the data module.
    TDC& dc_;
    bool obbligatori_;
};

class TabellaBase : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        Crea();
        form = std::make_unique<TFormProvaAliquote>(*dc);
    }
    void TearDown() override {
        // The form refers to the data module, so it goes before the base fixture takes down what
        // it set up.
        form.reset();
        DataFolderTest::TearDown();
    }
    std::string FileTabella() const { return Shared() + "Data/AliquoteIva.DAT"; }
    void Scrivi(TEdit* edit, const char* text) {
        // keyClicks types into whatever is there, so the old text is cleared first.
        edit->clear();
        QTest::keyClicks(edit, Q(text));
    }
    void Aggiungi(const char* codice, const char* dicitura, const char* iva) {
        Scrivi(form->EditS_CodiceIva, codice);
        Scrivi(form->EditS_DicituraIva, dicitura);
        Scrivi(form->EditS_IVA, iva);
        QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    }
    // Walks the real table in its current order and leaves the cursor past the last record. A test
    // that next acts on the current row has to move the cursor first.
    std::vector<std::string> Codici() {
        std::vector<std::string> out;
        TDataSet& t = dc->TabellaAliquoteIva;
        for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName("CodiceIva")->AsString());
        return out;
    }
    ScriptedUi ui;
    std::unique_ptr<TFormProvaAliquote> form;
};

}  // namespace

TEST_F(TabellaBase, NamesItsFilesAfterTheTable) {
    EXPECT_EQ(form->NomeTabella(), "AliquoteIva");
    EXPECT_EQ(form->FileInterfaccia(), Shared() + "Interfacce/AliquoteIva.hdr");
}

TEST_F(TabellaBase, AddModifyDeleteThroughTheButtonsSaveTheFileEachTime) {
    Aggiungi("22", "Iva 22%", "22");
    Aggiungi("10", "Iva 10%", "10");
    EXPECT_EQ(Codici(), (std::vector<std::string>{"22", "10"}));
    ASSERT_TRUE(FileExists(FileTabella()));
    EXPECT_EQ(form->Model->rowCount(), 2);

    // Choosing the first row shows it in the editors; Modifica writes the edited text back.
    form->Grid->selectRow(0);
    EXPECT_EQ(S(form->EditS_DicituraIva->text()), "Iva 22%");
    Scrivi(form->EditS_DicituraIva, "Aliquota ordinaria");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    dc->TabellaAliquoteIva.First();
    EXPECT_EQ(dc->TabellaAliquoteIva.FieldByName("DicituraIva")->AsString(), "Aliquota ordinaria");
    // Kept as the expected content for the refused delete below, which has to write the same
    // records again.
    const std::string dopoModifica = ReadFileBytes(FileTabella());

    // Delete answered No changes nothing but writes the file anyway.
    DeleteFile(FileTabella());
    ui.AnswerMessage(IDNO);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text, "Eliminare la riga correntemente selezionata?");
    EXPECT_EQ(Codici().size(), 2u);
    EXPECT_EQ(ReadFileBytes(FileTabella()), dopoModifica);
    // Codici left the cursor at the end; this makes the record with code 22 the one to delete.
    dc->TabellaAliquoteIva.First();

    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_EQ(Codici(), (std::vector<std::string>{"10"}));
    // What was saved reads back.
    dc->CaricaTabellaAuto(&dc->TabellaAliquoteIva, "Data", "AliquoteIva");
    EXPECT_EQ(Codici(), (std::vector<std::string>{"10"}));
}

TEST_F(TabellaBase, ModifyOnAnEmptyTableInserts) {
    Scrivi(form->EditS_CodiceIva, "4");
    Scrivi(form->EditS_DicituraIva, "Iva 4%");
    // An empty table has no current record to write back to, so the button adds one.
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Codici(), (std::vector<std::string>{"4"}));
}

TEST_F(TabellaBase, RequiredEditorsAreColouredByNameAndCheckedInOrder) {
    const QColor pale(0xE2, 0xEC, 0xFE);
    EXPECT_EQ(form->EditS_CodiceIva->palette().color(QPalette::Base), pale);
    // An entry named by a label is checked but not coloured.
    EXPECT_NE(form->EditS_DicituraIva->palette().color(QPalette::Base), pale);

    // Both required editors are empty here, and the message names just the first of the list.
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    EXPECT_EQ(S(form->LabelInfo->text()), "Il campo 'EditS_CodiceIva' è obbligatorio");
    Scrivi(form->EditS_CodiceIva, "22");
    // Goes through the other button on purpose: Modifica makes the same check, and with the code
    // filled in it reaches the second entry.
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(S(form->LabelInfo->text()), "Il campo 'Descrizione Iva' è obbligatorio");
    // The refusals came before any change, so there is neither a record nor a file.
    EXPECT_EQ(dc->TabellaAliquoteIva.RecordCount(), 0);
    EXPECT_FALSE(FileExists(FileTabella()));

    // Without required editors the form adds with empty editors.
    TFormProvaAliquote libero(*dc, false);
    EXPECT_NE(libero.EditS_CodiceIva->palette().color(QPalette::Base), pale);
    QTest::mouseClick(libero.BtnAggiungi, Qt::LeftButton);
    EXPECT_EQ(dc->TabellaAliquoteIva.RecordCount(), 1);
}

TEST_F(TabellaBase, FieldSearchFindsTheBeginningInAnyCase) {
    // Brossi holds "ros" but does not begin with it, so a search that stops on Rossi compares the
    // beginning of the field and not any part of it.
    for (const char* nome : {"Brossi", "Rossi", "Verdi"}) {
        Aggiungi(nome, nome, "1");
    }
    dc->TabellaAliquoteIva.First();
    Scrivi(form->EditS_DicituraIva, "ros");
    QTest::mouseClick(form->BtnSrc_DicituraIva, Qt::LeftButton);
    EXPECT_EQ(dc->TabellaAliquoteIva.FieldByName("CodiceIva")->AsString(), "Rossi");
    EXPECT_EQ(S(form->EditS_CodiceIva->text()), "Rossi");

    Scrivi(form->EditS_DicituraIva, "xyz");
    // A failed search opens a box, which needs its answer queued. The cursor stays where it was,
    // on Rossi.
    ui.AnswerMessage(IDOK);
    QTest::mouseClick(form->BtnSrc_DicituraIva, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text, "Nessuna elemento soddisfa il criterio di ricerca.");
    EXPECT_EQ(dc->TabellaAliquoteIva.FieldByName("CodiceIva")->AsString(), "Rossi");
}

TEST_F(TabellaBase, ImportWithoutAnInterfaceSaysSoAndOffersTheDefinition) {
    // OK closes the notice and No declines the definition, so the command ends after exactly two
    // boxes.
    ui.AnswerMessage(IDOK).AnswerMessage(IDNO);
    form->PopupImportaDaZero->trigger();
    ASSERT_EQ(ui.History().size(), 2u);
    // rfind with position 0 tests the beginning only, leaving the rest of the message free to
    // vary.
    EXPECT_EQ(ui.History()[0].text.rfind("Nessuna interfaccia per CSV definita.", 0), 0u);
    EXPECT_EQ(ui.History()[1].text, "Si desidera procedere alla definizione dell'interfaccia CSV?");
}

TEST_F(TabellaBase, RefusedImportLeavesTheFileAsItWasConfirmedKeepsOnlyTheImportedRows) {
    Aggiungi("22", "Iva 22%", "22");
    const std::string prima = ReadFileBytes(FileTabella());
    // FieldMapping gives, column by column, the table field that receives the value, written with
    // a leading "$".
    WriteFileAtomically(
        form->FileInterfaccia(),
        "Separator=;\r\nDelimiter=\"\r\nFieldMapping=$CodiceIva;$DicituraIva;$IVA\r\n");
    const std::string csv = Shared() + "aliquote.csv";
    // The first record is good. The second has text where a rate is expected and is still
    // imported. The third has two columns of the three mapped and is the one counted as an error:
    // 2 rows imported, 1 in error.
    WriteFileAtomically(csv, "\"4\";\"Iva 4%\";\"4\"\r\n\"5\";\"Iva 5%\";\"x\"\r\n\"X\";\"y\"\r\n");

    // Refused: the rows of the file come back and the file is untouched. The row short of a
    // column is not imported.
    ui.AnswerFile(csv).AnswerMessage(IDYES).AnswerMessage(IDNO).AnswerMessage(IDNO);
    form->PopupImportaDaZero->trigger();
    EXPECT_EQ(ui.Last().text,
              "Sono state importate 2 righe. Sono stati rilevati errori su 1 righe. Vuoi "
              "confermare l'importazione?");
    EXPECT_EQ(Codici(), (std::vector<std::string>{"22"}));
    EXPECT_EQ(ReadFileBytes(FileTabella()), prima);

    ui.AnswerFile(csv).AnswerMessage(IDYES).AnswerMessage(IDNO).AnswerMessage(IDYES);
    form->PopupImportaDaZero->trigger();
    // Code 22 is gone: once confirmed, an import from scratch replaces the old records and does
    // not add to them.
    EXPECT_EQ(Codici(), (std::vector<std::string>{"4", "5"}));
    dc->CaricaTabellaAuto(&dc->TabellaAliquoteIva, "Data", "AliquoteIva");
    EXPECT_EQ(Codici(), (std::vector<std::string>{"4", "5"}));

    // Appended, every record failing: the error count is asked about, then nothing is left to
    // confirm.
    WriteFileAtomically(form->FileInterfaccia(),
                        "Separator=;\r\nDelimiter=\"\r\nFieldMapping=$CodiceIva;$Manca\r\n");
    ui.AnswerFile(csv).AnswerMessage(IDYES).AnswerMessage(IDNO).AnswerMessage(IDOK);
    form->PopupAggiungiInCoda->trigger();
    // The box before the last is the offer of details. It comes even when nothing was imported,
    // because there were errors to show.
    EXPECT_EQ(ui.History()[ui.History().size() - 2].caption, "Visualizza dettagli");
    EXPECT_EQ(ui.Last().text,
              "Nessuna riga del file CSV è stata importata: l'archivio è rimasto com'era.");
    EXPECT_EQ(Codici(), (std::vector<std::string>{"4", "5"}));
}

// "Importa da zero" that fails, or takes nothing, leaves the registry as it was on disk and in
// memory, with an Italian box: a file that is not text, an allocation failing part-way, a file
// whose every record is refused, an empty file.
TEST_F(TabellaBase, AFailedOrEmptyImportFromScratchLeavesTheRegistryAsItWas) {
    Aggiungi("22", "Iva 22%", "22");
    const std::string prima = ReadFileBytes(FileTabella());
    WriteFileAtomically(
        form->FileInterfaccia(),
        "Separator=;\r\nDelimiter=\"\r\nFieldMapping=$CodiceIva;$DicituraIva;$IVA\r\n");
    const std::string buone = "\"4\";\"Iva 4%\";\"4\"\r\n\"5\";\"Iva 5%\";\"5\"\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool memoriaEsaurita;
        std::vector<int> risposte;
        std::string ultimo;  // the start of the last box's text
    };
    // The answers listed are those that follow the file and the first question. The refused
    // records have one and two columns where three are mapped, so the details are offered before
    // the final box; the empty file has no errors and goes straight to it. The bytes of the first
    // case are given a length because the literal holds zero bytes, at which a plain conversion to
    // string would stop.
    const Case cases[] = {
        {"not text",
         std::string("\x00\x01\x02\xFF binario\x00", 14) + buone,
         false,
         {IDOK},
         "L'importazione dal file CSV non è riuscita e l'archivio è rimasto com'era.\n\n"
         "Dettaglio: Il file '"},
        {"allocation failing",
         buone,
         true,
         {IDOK},
         "L'importazione dal file CSV non è riuscita e l'archivio è rimasto com'era.\n\n"
         "Dettaglio: memoria insufficiente"},
        {"every record refused",
         "\"4\"\r\n\"5\";\"x\"\r\n",
         false,
         {IDNO, IDOK},
         "Nessuna riga del file CSV è stata importata: l'archivio è rimasto com'era."},
        {"empty",
         "",
         false,
         {IDOK},
         "Nessuna riga del file CSV è stata importata: l'archivio è rimasto com'era."},
    };
    for (const Case& c : cases) {
        const std::string csv = Shared() + "città.csv";
        WriteFileAtomically(csv, c.bytes);
        int righe = 0;
        // Fails on the second record, when code 4 has already been posted, so the import has
        // something to undo. The counter advances only in the case that asks for the failure.
        dc->TabellaAliquoteIva.BeforePost = [&](TDataSet&) {
            if (c.memoriaEsaurita && ++righe == 2) throw std::bad_alloc();
        };
        ui.AnswerFile(csv).AnswerMessage(IDYES);
        for (int r : c.risposte) ui.AnswerMessage(r);
        form->PopupImportaDaZero->trigger();
        // The hook refers to variables of this turn of the loop and must not remain on the table
        // after it.
        dc->TabellaAliquoteIva.BeforePost = nullptr;
        // Only the beginning is compared, since the text may go on with details such as the file's
        // name.
        EXPECT_EQ(ui.Last().text.substr(0, c.ultimo.size()), c.ultimo) << c.name;
        // An answer left over would mean that an expected question was never asked.
        EXPECT_EQ(ui.Pending(), 0) << c.name;
        EXPECT_EQ(Codici(), (std::vector<std::string>{"22"})) << c.name;
        EXPECT_EQ(ReadFileBytes(FileTabella()), prima) << c.name;
    }
}

TEST_F(TabellaBase, ExportWritesThroughTheTablesInterface) {
    Aggiungi("22", "Iva \"ordinaria\"", "22");
    WriteFileAtomically(form->FileInterfaccia(), "Separator=;\r\nDelimiter=\"\r\n");
    const std::string out = Shared() + "out.csv";
    ui.AnswerFile(out);
    form->PopEsportaCSV->trigger();
    // Without a FieldMapping line the record still goes out, as seven columns. Empty values are
    // quoted too, and a quote inside a value is doubled.
    EXPECT_EQ(ReadFileBytes(out),
              "\"22\";\"22\";\"Iva \"\"ordinaria\"\"\";\"\";\"\";\"\";\"\"\r\n");
}

TEST_F(TabellaBase, RendersWithEveryControlInside) {
    Aggiungi("22", "Iva 22%", "22");
    form->setWindowTitle(Q(form->Titolo()));
    // Checked at a small and at a wide size, since a layout may hold at one and break at the
    // other.
    for (auto [size, png] : {std::pair{QSize(667, 486), "TabellaBase"},
                             std::pair{QSize(1000, 700), "TabellaBase-wide"}})
        EXPECT_EQ(RenderProblems(*form, size, png), std::vector<std::string>{}) << png;
}

TEST_F(TabellaBase, SearchDialogMovesTheGridAndTheEditorsFollow) {
    for (const char* nome : {"Brossi", "Rossi", "Verdi"}) Aggiungi(nome, nome, "1");
    QTest::mouseClick(form->BtnRicercaLibera, Qt::LeftButton);
    // Set by the click on the button. That click returns with the search window still usable, so
    // the test can drive it and the form in turn.
    TFormRicercaInTabella* r = form->FormRicerca;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ListaCampi->count(), dc->TabellaAliquoteIva.FieldCount());
    QTest::keyClicks(r->EditChiaviRicerca, Q("VERDI"));
    // VERDI finds Verdi, so this search ignores case unless told otherwise.
    QTest::mouseClick(r->BtnCercaProssimo, Qt::LeftButton);
    EXPECT_EQ(S(form->EditS_CodiceIva->text()), "Verdi");

    // Nothing after the last match: the restart question; Yes starts again from the first.
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(r->BtnCercaProssimo, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text,
              "Nessuna altro record risponde ai criteri specificati. Riprendere la ricerca "
              "dall'inizio?");
    // Verdi is the last record, so without the restart this click would find nothing and ask
    // again.
    QTest::mouseClick(r->BtnCercaProssimo, Qt::LeftButton);
    EXPECT_EQ(S(form->EditS_CodiceIva->text()), "Verdi");

    // The multiple search wants a field on every enabled panel.
    QTest::mouseClick(form->BtnRicercaLibera, Qt::LeftButton);
    r->Tabs->setCurrentWidget(r->TabRicercaMultipla);
    // No field is chosen yet on the panel. The complaint goes to the label and not to a box, so no
    // answer is queued.
    QTest::mouseClick(r->BtnCercaProssimo, Qt::LeftButton);
    EXPECT_EQ(S(r->LabelInfo->text()),
              "Selezionare un campo o disabilitare il pannello di ricerca.");
    TFormRicercaInTabella::TPannello& p = r->Pannelli[0];
    p.EditCampo->setCurrentIndex(p.EditCampo->findText(Q("Codice Iva")));
    // Choosing a text field has to bring up the text editor, the one typed into next.
    ASSERT_FALSE(p.EditChiaveStr->isHidden());
    QTest::keyClicks(p.EditChiaveStr, Q("ross"));
    QTest::mouseClick(r->BtnCercaProssimo, Qt::LeftButton);
    // The walk begins from the first record although the form stood on Verdi, the last. Here
    // "ross" also matches inside Brossi, unlike the search button beside an editor, which wants
    // the beginning.
    EXPECT_EQ(S(form->EditS_CodiceIva->text()), "Brossi");
    QTest::mouseClick(r->BtnCercaProssimo, Qt::LeftButton);
    EXPECT_EQ(S(form->EditS_CodiceIva->text()), "Rossi");
    EXPECT_EQ(RenderProblems(*r, QSize(458, 395), "RicercaInTabella"), std::vector<std::string>{});
    r->Tabs->setCurrentWidget(r->TabRicercaStandard);
    EXPECT_EQ(RenderProblems(*r, QSize(600, 450), "RicercaInTabella-standard"),
              std::vector<std::string>{});
}

TEST_F(TabellaBase, ImportWithoutAnInterfaceDefinesItThenImports) {
    const std::string csv = Shared() + "aliquote.csv";
    WriteFileAtomically(csv, "CodiceIva,DicituraIva\r\n4,Iva 4%\r\n");
    // The function runs when the definition dialog opens, during the trigger below, so the answers
    // queued after it are already in place.
    ui.AnswerMessage(IDOK).AnswerMessage(IDYES).AnswerModal([&](QDialog& d) {
        auto& f = static_cast<TFormFormatoSorgenteCSV&>(d);
        EXPECT_EQ(S(f.findChild<TLabel*>("LblTitoloFormato")->text()), "Archivio AliquoteIva");
        f.EditFileCSV->Browse();
        // The sample's first line holds the column names; counting it as a header keeps it from
        // being imported as a record.
        f.EditRigheHeader->setValue(1);
        f.BtnAutomaticoClick();
        f.BtnConfermaClick();
        return f.result();
    });
    // The answers in the order asked: the sample and the linking inside the definition, then
    // the import's file and questions.
    ui.AnswerFile(csv).AnswerMessage(IDOK);
    // No record fails, so the details are not offered and the second Yes confirms the import.
    ui.AnswerFile(csv).AnswerMessage(IDYES).AnswerMessage(IDYES);
    form->PopupImportaDaZero->trigger();
    EXPECT_TRUE(FileExists(form->FileInterfaccia()));
    EXPECT_EQ(Codici(), (std::vector<std::string>{"4"}));
    EXPECT_EQ(ui.Pending(), 0);
}

TEST_F(TabellaBase, QuickHintsShowInBlueWhileAnEditorHasTheFocus) {
    ForceDirectories(AppSubDir("Helper"));
    // The section is the form's object name and the key the editor's. The form was built in SetUp,
    // before this file existed, so the hints cannot have been read at construction.
    WriteFileAtomically(AppSubDir("Helper") + "Helper.ini",
                        "[FormProvaAliquote]\r\nEditS_CodiceIva=Il codice dell'aliquota\r\n");
    form->show();
    form->activateWindow();
    // Focus events reach a widget only in the active window, so the test cannot go on before the
    // window is.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Setting the focus on a widget that already has it does nothing; starting from another editor
    // makes the next call a real change.
    form->EditS_IVA->setFocus();
    form->EditS_CodiceIva->setFocus();
    EXPECT_EQ(S(form->LabelInfo->text()), "Il codice dell'aliquota");
    EXPECT_EQ(form->LabelInfo->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // This editor has no entry in the file, so the label is emptied and does not keep the previous
    // hint.
    form->EditS_IVA->setFocus();
    EXPECT_EQ(S(form->LabelInfo->text()), "");
    form->hide();
}

TEST_F(TabellaBase, ThePlacementIsKeptInTheUserSettingsByFormName) {
    ASSERT_NE(GetConfigurazione(), nullptr);
    form->resize(700, 520);
    form->show();
    // Differs from the size set before showing, so the values read back must be those the window
    // had when it was hidden.
    form->resize(710, 530);
    form->hide();
    EXPECT_EQ(GetConfigurazione()->ReadInteger("FormProvaAliquote", "Width", 0), 710);
    EXPECT_EQ(GetConfigurazione()->ReadInteger("FormProvaAliquote", "Height", 0), 530);
    // Has the same object name and therefore the same settings section, from which it takes the
    // width when shown.
    TFormProvaAliquote altra(*dc);
    altra.show();
    EXPECT_EQ(altra.width(), 710);
    altra.hide();
}

TEST_F(TabellaBase, DeleteKeyInTheGridAsksAndDeletes) {
    Aggiungi("22", "Iva 22%", "22");
    ui.AnswerMessage(IDYES);
    // The row just added is the current one, so the key acts on it and asks the same question as
    // the button.
    QTest::keyClick(form->Grid, Qt::Key_Delete);
    EXPECT_EQ(ui.Last().text, "Eliminare la riga correntemente selezionata?");
    EXPECT_TRUE(Codici().empty());
}

TEST(TitoloColonna, AFieldsNameBecomesItsItalianWords) {
    struct Caso {
        const char* campo;
        const char* titolo;
    };
    // A new word starts where a capital follows a small letter, so PartitaIVA is split once and
    // its capitals stay together. Later words become lower case except Iva, which keeps its
    // capital. A digit starts no new word, the CstZv_ prefix is dropped, and final accents missing
    // from field names are put back.
    const Caso casi[] = {
        {"IdFornitore", "Cod. fornitore"},
        {"TelefonoAlternativo", "Telefono alternativo"},
        {"PartitaIVA", "Partita IVA"},
        {"CAP", "CAP"},
        {"Citta", "Città"},
        {"Quantita", "Quantità"},
        {"ModalitaPagamento", "Modalità pagamento"},
        {"CodiceIva", "Codice Iva"},
        {"IndirizzoMail", "Indirizzo e-mail"},
        {"Prezzo2", "Prezzo2"},
        {"CstZv_Colore", "Colore"},
        {"Denominazione", "Denominazione"},
    };
    // Called on the class, without a form, so this test needs neither the fixture nor a data
    // folder.
    for (const Caso& c : casi) EXPECT_EQ(TFormTabellaBase::TitoloColonna(c.campo), c.titolo);
}
