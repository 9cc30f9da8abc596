// Custom fields and linked files through a small items registry built on the base table form,
// over a real data module with its company open: the definition dialog driven through its
// widgets (the name cleaned also when Enter adds the field), the table file rewritten at once
// and the documents converted only on a change, the removal question, the docked grid and the
// generated fill-in panel written back by the form's own add and modify; the linked-files list.
#include <sys/stat.h>
#include <QApplication>
#include <QHeaderView>
#include <QLayout>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "Support/Controlli.h"
#include "Support/DataSetModel.h"
#include "Support/EditControls.h"
#include "Support/ErrorReport.h"
#include "platform/base/Paths.h"
#include "registries/CampiAggiuntivi.h"
#include "registries/FileLister.h"
#include "registries/ServiziRegistri.h"
#include "registries/TabellaBase.h"
#include "reports/PrintEngine.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/FormRender.h"

namespace {

// Typed key by key; letters outside ASCII go as key events carrying their text.
void Digita(QWidget* w, const char* testo) {
    // QTest's char form of keyClick looks up a key code for the character, which works for plain
    // ASCII. In "Età (anni)" the E and the t take that path, while à is code 224 and goes out as
    // an unknown key whose text the line edit inserts. The split lets a test type the very
    // characters the name cleaning has to remove.
    for (const QChar c : Q(testo)) {
        if (c.unicode() < 128)
            QTest::keyClick(w, static_cast<char>(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Smallest form that exercises the custom-field and linked-file support of TFormTabellaBase: one
// editor for the name, a page with the two host panels for the docked windows, and a page with the
// file list. It works on the data module's own table, so what the form writes can be read straight
// from dc.
class TFormProvaArticoli : public TFormTabellaBase {
public:
    // Takes the data module by reference and builds its widgets inside PnlCampi, which the base
    // class has already created with a layout. The module must outlive the form.
    explicit TFormProvaArticoli(TDC& dc) : dc_(dc) {
        setObjectName("FormProvaArticoli");
        auto* layout = PnlCampi->layout();
        EditS_Nome = new TEdit(PnlCampi);
        // The object name joins the prefix EditS_ to the field name Nome. The generated editors
        // follow the same pattern, for instance EditS_CstZv_Etanni, so renaming the widget would
        // separate it from its field.
        EditS_Nome->setObjectName("EditS_Nome");
        layout->addWidget(EditS_Nome);
        Pagine = new TPageControl(PnlCampi);
        layout->addWidget(Pagine);
        PaginaAggiuntivi = new TTabSheet;
        Pagine->addTab(PaginaAggiuntivi, Q("Campi aggiuntivi"));
        auto* righe = new QHBoxLayout(PaginaAggiuntivi);
        PnlGriglia = new QWidget(PaginaAggiuntivi);
        PnlCompila = new QWidget(PaginaAggiuntivi);
        righe->addWidget(PnlGriglia);
        // The stretch of 1 against the grid's 0 gives the spare width of the page to the fill-in
        // panel.
        righe->addWidget(PnlCompila, 1);
        PageCollegamenti = new TTabSheet;
        Pagine->addTab(PageCollegamenti, Q("Collegamenti"));
        ElencoCollegamenti = new TListView(PageCollegamenti);
        ElencoCollegamenti->setObjectName("ElencoCollegamenti");
        ElencoCollegamenti->setHeaderLabels({Q("Nome")});
        (new QVBoxLayout(PageCollegamenti))->addWidget(ElencoCollegamenti);
        // Called from this constructor body because Tabella and Titolo are virtual: while the base
        // constructor runs, a call to them would not reach the overrides below, and dc_ would not
        // be bound yet. The name editor and the host panels exist by now, ready for this call and
        // the two that follow.
        Costruisci();
        AgganciaCampiAggiuntivi(PnlGriglia, PnlCompila);
        // The table name and the field name decide where the links live: for the item Vite the
        // folder is Links/Articoli/Vite/, as the linked-files test below checks.
        AgganciaCollegamenti(ElencoCollegamenti, "Articoli", "Nome");
    }
    // Hands out the module's table itself, not a copy; the form does not own it.
    TDataSet* Tabella() override { return &dc_.TabellaArticoli; }
    std::string Titolo() override { return "Elenco Articoli"; }

    TEdit* EditS_Nome = nullptr;
    TPageControl* Pagine = nullptr;
    TTabSheet* PaginaAggiuntivi = nullptr;
    TTabSheet* PageCollegamenti = nullptr;
    QWidget* PnlGriglia = nullptr;
    QWidget* PnlCompila = nullptr;
    TListView* ElencoCollegamenti = nullptr;

private:
    TDC& dc_;
};

// Fixture with one company open, one price list and the form over them. Modal windows and messages
// are answered by the scripted ui, and document conversion is replaced by a counter, so a test can
// tell whether a conversion was requested without having any documents.
class CampiAggiuntivi : public DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        ScriviDitte({{"DITTA1", {}}});
        TOpzioniDC opzioni;
        // Stands in for the real conversion and just counts the requests. It has to be in the
        // options before Crea, which takes them by move.
        opzioni.ConvertiDocumentiAzienda = [this](TDC&) { ++conversioni; };
        Crea(std::move(opzioni));
        Apri("DITTA1");
        // The items show by price list: one to show them under.
        dc->TabellaListini.Append();
        dc->TabellaListini.FieldByName("Listino")->SetAsString("Base");
        dc->TabellaListini.Post();
        // The services are installed by address before the form is built, so the object has to
        // stay alive as long as it is installed; TearDown puts null back before the fixture goes.
        ImpostaServiziAnagrafiche(&servizi);
        form = std::make_unique<TFormProvaArticoli>(*dc);
    }
    void TearDown() override {
        // The form goes first because it holds a reference to the data module, which belongs to
        // the base fixture, and may still use the services installed in SetUp.
        form.reset();
        ImpostaServiziAnagrafiche(nullptr);
        DataFolderTest::TearDown();
    }
    // Path of the items table on disk. The folder is put together by the data module from its own
    // answer about the table, so the tests read the file the module writes whichever folder that
    // is.
    std::string FileArticoli() {
        return ResolvePath(
            dc->ComponiCartellaDati(dc->VerificaTabellaCondivisa("Articoli"), "Data") +
            "Articoli.DAT");
    }
    // Replaces the content of a line edit by typing. The parameter is a plain QWidget, so the
    // clearing depends on the cast: a widget of another type would get the new text added to what
    // it holds.
    void Scrivi(QWidget* edit, const char* text) {
        if (auto* e = qobject_cast<QLineEdit*>(edit)) e->clear();
        QTest::keyClicks(edit, Q(text));
    }
    // Adds an item the way a user does, through the name editor and the form's button, so the
    // record passes through the form's own add and is saved to the file.
    void AggiungiArticolo(const char* nome) {
        Scrivi(form->EditS_Nome, nome);
        QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    }
    // Scripts one run of the definition dialog: shown, its warning answered, `azione` on it;
    // with `converte` the conversion notice that follows a change is answered too.
    void Dialogo(std::function<void(TFormAggiungiCampo&)> azione, bool converte) {
        // Nothing runs yet: the handler is queued and starts when DefinisciCampiAggiuntivi opens
        // the dialog. That is why `azione` and `converte` are captured by value, since the
        // parameters of this function are gone by then. The cast holds as long as the next modal
        // window is the definition dialog.
        ui.AnswerModal([this, azione, converte](QDialog& d) {
            auto& f = static_cast<TFormAggiungiCampo&>(d);
            f.show();
            azione(f);
            f.hide();
            // Queued after the action has finished, so that it stays behind the answers the action
            // queues for its own questions. Queued earlier, it could be used up by a refusal
            // message or a removal question.
            if (converte) ui.AnswerMessage(IDOK);
            return static_cast<int>(mrOk);
        });
        // Answers the warning shown on opening. It is queued here, before the dialog runs, because
        // the warning comes up as soon as the handler shows the window, ahead of anything the
        // action does.
        ui.AnswerMessage(IDOK);
    }
    // Types the name and presses Enter in the name box: the default button adds the field.
    static void AggiungiConInvio(TFormAggiungiCampo& f, const char* nome, QRadioButton* tipo,
                                 int dimensione) {
        // Type and size are set before the name because Enter in the name box submits all three at
        // once. The size is set for every type; the memo test passes 40 to check that it is
        // ignored there.
        tipo->setChecked(true);
        f.EditDimensione->setValue(dimensione);
        f.EditNomeCampo->setFocus();
        f.EditNomeCampo->clear();
        Digita(f.EditNomeCampo, nome);
        int premuto = 0;
        // Connected before Enter is pressed so the click cannot be missed. Qt calls slots in the
        // order they were connected, so a handler the dialog attached earlier has already run when
        // the counter goes up.
        const auto connessione =
            QObject::connect(f.BtnAggiungi, &QPushButton::clicked, [&premuto] { ++premuto; });
        // Enter leaves the focus in the name box, so cleaning tied to leaving the box would not be
        // enough: the name has to be cleaned on the way to adding the field.
        QTest::keyClick(f.EditNomeCampo, Qt::Key_Return);
        // The default button is released a moment after Enter.
        EXPECT_TRUE(QTest::qWaitFor([&premuto] { return premuto > 0; }, 5000));
        // The lambda holds a reference to the local counter. Left connected, a later click on the
        // same button would write to a variable that no longer exists.
        QObject::disconnect(connessione);
    }
    // The names as the dialog lists them, top to bottom and without the CstZv_ prefix the table
    // fields carry.
    static std::vector<std::string> Lista(const TFormAggiungiCampo& f) {
        std::vector<std::string> nomi;
        for (int i = 0; i < f.ListaCampi->count(); ++i)
            nomi.push_back(S(f.ListaCampi->item(i)->text()));
        return nomi;
    }

    TServiziRegistri servizi;
    ScriptedUi ui;
    int conversioni = 0;
    std::unique_ptr<TFormProvaArticoli> form;
};

}  // namespace

TEST(NomeCampoAggiuntivo, EveryExcludedCharacterGoesWherever) {
    EXPECT_EQ(CaratteriEsclusiNomeCampo.size(), 29u);
    // The à is dropped, not turned into a plain a. With the blank and the two brackets gone as
    // well, "Età (anni)" leaves E, t and then "anni".
    EXPECT_EQ(PulisciNomeCampo("Età (anni)"), "Etanni");
    // One excluded character sits in each of the 25 gaps of the alphabet and four more follow the
    // z, which makes the 29 counted above, each used once. A character taken out of the set would
    // therefore remain visible between two letters.
    EXPECT_EQ(PulisciNomeCampo("a\\b/c:d*e?f\"g<h>i j;k.l(m)n&o%p$q£r!s|t^uçvòw@xày°z#§ù-"),
              "abcdefghijklmnopqrstuvwxyz");
    // Letters outside the set, digits and "_" stay.
    EXPECT_EQ(PulisciNomeCampo("Perché_2"), "Perché_2");
}

// Follows one new field through every place it must reach: the open table, the file, the document
// rows, the docked grid, the fill-in panel and the main grid. The item added first shows that
// rebuilding the table keeps the existing records.
TEST_F(CampiAggiuntivi, EnterAddsTheCleanedFieldRewritesTheFileAndConvertsTheDocuments) {
    AggiungiArticolo("Vite");
    Dialogo(
        [](TFormAggiungiCampo& f) {
            AggiungiConInvio(f, "Età (anni)", f.CbString, 20);
            EXPECT_EQ(S(f.EditNomeCampo->text()), "Etanni");
            EXPECT_EQ(Lista(f), (std::vector<std::string>{"Etanni"}));
            EXPECT_EQ(RenderProblems(f, QSize(420, 330), "AggiungiCampo"),
                      std::vector<std::string>{});
        },
        true);
    // The script's order: the dialog, its warning on opening, then the conversion notice.
    form->DefinisciCampiAggiuntivi();
    // An assertion that stops the test, because the entries are read by index right after it.
    ASSERT_EQ(ui.History().size(), 3u);
    EXPECT_EQ(ui.History()[0].caption, "FormAggiungiCampo");
    EXPECT_EQ(ui.History()[1].text,
              "L'aggiunta o l'eliminazione di campi aggiuntivi è potenzialmente pericolosa. Si "
              "consiglia di eseguire un backup prima di procedere.");
    // rfind with position 0 can match only at the start of the text, so this compares the opening
    // words and leaves the rest of the notice free.
    EXPECT_EQ(ui.History()[2].text.rfind("Prima di procedere è necessario convertire", 0), 0u);
    EXPECT_EQ(conversioni, 1);

    // The table, its file and the document rows have the field; the record kept its values.
    TField* campo = dc->TabellaArticoli.FindField("CstZv_Etanni");
    // The field name is the prefix CstZv_ followed by the cleaned name. A null here would be
    // dereferenced by the next checks, so the test stops.
    ASSERT_NE(campo, nullptr);
    EXPECT_EQ(campo->DataType(), ftString);
    EXPECT_EQ(campo->Size(), 20);
    EXPECT_EQ(Colonna(dc->TabellaArticoli, "Nome"), (std::vector<std::string>{"Vite"}));
    TvekMemTable file;
    // Loaded into a separate table with the module's own format, so these checks look at what is
    // on disk and not at the table in memory.
    file.LoadFromFileViaFormat(FileArticoli(), &dc->SaveFormat);
    ASSERT_NE(file.FindField("CstZv_Etanni"), nullptr);
    EXPECT_EQ(file.FindField("CstZv_Etanni")->Size(), 20);
    EXPECT_EQ(Colonna(file, "Nome"), (std::vector<std::string>{"Vite"}));
    EXPECT_NE(dc->TabellaArticoliInFattura.FindField("CstZv_Etanni"), nullptr);

    // The docked grid shows the field by its name; the fill-in panel has its editor, which
    // the form's Modifica writes with the form's own editors.
    ASSERT_NE(form->GrigliaCampiAggiuntivi, nullptr);
    // The table has a single custom field, so it is column 0 of this grid even though it comes
    // after the standard fields in the table. The title drops the prefix.
    EXPECT_EQ(form->GrigliaCampiAggiuntivi->GrigliaDb->model()->headerData(0, Qt::Horizontal),
              QVariant(Q("Etanni")));
    ASSERT_NE(form->PannelloCampiAggiuntivi, nullptr);
    auto* editor = form->findChild<TEdit*>("EditS_CstZv_Etanni");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 20);
    // The row is chosen before the text is typed, since showing a record refills the editors, as
    // MostraRecord does further down, and would replace what was typed.
    form->Grid->selectRow(0);
    Scrivi(editor, "dieci");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(Colonna(dc->TabellaArticoli, "CstZv_Etanni"), (std::vector<std::string>{"dieci"}));
    // The file is read again after Modifica: the earlier load predates the value, so it could not
    // show that the change was saved.
    file.LoadFromFileViaFormat(FileArticoli(), &dc->SaveFormat);
    EXPECT_EQ(Colonna(file, "CstZv_Etanni"), (std::vector<std::string>{"dieci"}));
    // Emptying the editor first makes the next check mean something: "dieci" can come back only
    // from the record, not from text left over from typing.
    editor->clear();
    form->MostraRecord();
    EXPECT_EQ(S(editor->text()), "dieci");
    // The main grid follows the new field too.
    EXPECT_EQ(form->Model->columnCount(), dc->TabellaArticoli.FieldCount());
    form->Pagine->setCurrentWidget(form->PaginaAggiuntivi);
    EXPECT_EQ(RenderProblems(*form, QSize(800, 600), "TabellaBase-aggiuntivi"),
              std::vector<std::string>{});
}

TEST_F(CampiAggiuntivi, ADialogueLeftUnchangedConvertsNothing) {
    Dialogo([](TFormAggiungiCampo& f) { AggiungiConInvio(f, "Colore", f.CbString, 10); }, true);
    form->DefinisciCampiAggiuntivi();
    ASSERT_EQ(conversioni, 1);
    // Taken after the first run, so these bytes already include the field Colore. The comparison
    // at the end covers the whole file, field definitions as well as records.
    const std::string prima = ReadFileBytes(FileArticoli());
    const std::size_t chiesto = ui.History().size();

    // Opened and closed again: the warning only, no conversion.
    Dialogo(
        [](TFormAggiungiCampo& f) { EXPECT_EQ(Lista(f), (std::vector<std::string>{"Colore"})); },
        false);
    form->DefinisciCampiAggiuntivi();
    // The first run leaves three entries: dialog, warning and notice. The second adds the dialog
    // and its warning, which makes five; a sixth would be a conversion notice nobody asked for.
    EXPECT_EQ(ui.History().size(), chiesto + 2);
    EXPECT_EQ(conversioni, 1);
    EXPECT_EQ(ReadFileBytes(FileArticoli()), prima);
}

TEST_F(CampiAggiuntivi, RefusedDefinitionsChangeNothing) {
    AggiungiArticolo("Vite");
    Dialogo(
        [this](TFormAggiungiCampo& f) {
            // A string needs a size; a name cleaned down to nothing is refused too.
            ui.AnswerMessage(IDOK);
            // The answer is queued before Enter because the refusal message comes up while the
            // click is being handled, inside the wait for the button.
            AggiungiConInvio(f, "Colore", f.CbString, 0);
            EXPECT_EQ(ui.Last().text, "La dimensione del campo deve essere maggiore di 0");
            ui.AnswerMessage(IDOK);
            // The brackets and the dot are all in the excluded set, so the cleaned name is empty
            // and is refused although the size of 5 is valid.
            AggiungiConInvio(f, "(.)", f.CbString, 5);
            EXPECT_EQ(ui.Last().text, "Specificare il nome del campo.");
            EXPECT_TRUE(Lista(f).empty());
        },
        false);
    form->DefinisciCampiAggiuntivi();
    EXPECT_EQ(conversioni, 0);
    // CstZv_ on its own is the field name that an empty cleaned name would have produced.
    EXPECT_EQ(dc->TabellaArticoli.FindField("CstZv_"), nullptr);
}

TEST_F(CampiAggiuntivi, MemoTakesNoSizeADuplicateLeavesTheFileAndRemovalAsksFirst) {
    AggiungiArticolo("Vite");
    Dialogo(
        [this](TFormAggiungiCampo& f) {
            AggiungiConInvio(f, "Note", f.CbMemo, 40);
            AggiungiConInvio(f, "Pezzi", f.CbInteger, 40);
            // Read while the dialog is still open: adding a field rewrites the file at once, so
            // Note and Pezzi are already in these bytes.
            const std::string prima = ReadFileBytes(FileArticoli());
            // Added again: the field definitions refuse it before anything is written, and the
            // error box names the exception.
            std::vector<TErrorInfo> errori;
            // Setting a sink returns the previous one, which is put back right after the attempt.
            // The temporary sink refers to a local vector, so it must be gone before the assertion
            // below, which leaves the lambda when it fails.
            TErrorReportSink sink =
                SetErrorReportSink([&errori](const TErrorInfo& e) { errori.push_back(e); });
            // The same name with a different type counts as a duplicate: the name alone decides.
            AggiungiConInvio(f, "Pezzi", f.CbString, 5);
            SetErrorReportSink(sink);
            ASSERT_EQ(errori.size(), 1u);
            EXPECT_EQ(errori[0].displayText.rfind("Errore nell'inserimento\nException: '", 0), 0u);
            EXPECT_EQ(errori[0].functionName, "ButtonAggiungiClick");
            EXPECT_EQ(errori[0].level, 1);
            EXPECT_EQ(ReadFileBytes(FileArticoli()), prima);
            EXPECT_EQ(Lista(f), (std::vector<std::string>{"Note", "Pezzi"}));

            // Choosing a field shows its definition.
            f.ListaCampi->setCurrentRow(1);
            // Selecting a row from code is not a click, so the click handler is called directly to
            // load the chosen definition into the editors.
            f.ListaCampiClick();
            EXPECT_EQ(S(f.EditNomeCampo->text()), "Pezzi");
            EXPECT_TRUE(f.CbInteger->isChecked());
            EXPECT_FALSE(f.CbString->isChecked());

            // Removal: No keeps it, Yes drops it from the table and its file.
            ui.AnswerMessage(IDNO);
            QTest::mouseClick(f.BtnElimina, Qt::LeftButton);
            EXPECT_EQ(ui.Last().text, "Eliminare il campo 'Pezzi'?");
            EXPECT_EQ(ReadFileBytes(FileArticoli()), prima);
            ui.AnswerMessage(IDYES);
            // The field removed is the one chosen above. The choice has survived the refused
            // removal, so no new selection is needed before asking again.
            QTest::mouseClick(f.BtnElimina, Qt::LeftButton);
            EXPECT_EQ(Lista(f), (std::vector<std::string>{"Note"}));
        },
        true);
    form->DefinisciCampiAggiuntivi();
    ASSERT_NE(dc->TabellaArticoli.FindField("CstZv_Note"), nullptr);
    EXPECT_EQ(dc->TabellaArticoli.FindField("CstZv_Note")->DataType(), ftMemo);
    // The 40 typed for the memo was dropped: the field is created with size 0.
    EXPECT_EQ(dc->TabellaArticoli.FindField("CstZv_Note")->Size(), 0);
    EXPECT_EQ(dc->TabellaArticoli.FindField("CstZv_Pezzi"), nullptr);
    TvekMemTable file;
    file.LoadFromFileViaFormat(FileArticoli(), &dc->SaveFormat);
    EXPECT_EQ(file.FindField("CstZv_Pezzi"), nullptr);
    EXPECT_EQ(Colonna(file, "Nome"), (std::vector<std::string>{"Vite"}));
    // Two additions and one removal in the same session lead to a single conversion: it is
    // requested once the dialog is over, not for each change.
    EXPECT_EQ(conversioni, 1);
}

// Tests the fill-in panel without a form. Nome is in the standard list and gets no editor; the
// three custom fields are shared out between the columns in turn: Colore left, Fragile right, Peso
// left.
TEST(PannelloCampiAggiuntivi, TwoColumnsOneEditorPerFieldNamedForTheBinding) {
    TvekMemTable t;
    t.FieldDefs().Add("Nome", ftString, 20);
    t.FieldDefs().Add("CstZv_Colore", ftString, 12);
    t.FieldDefs().Add("CstZv_Fragile", ftBoolean);
    t.FieldDefs().Add("CstZv_Peso", ftFloat);
    t.CreateTable();
    t.Open();
    t.Append();
    t.FieldByName("CstZv_Colore")->SetAsString("rosso");
    t.FieldByName("CstZv_Fragile")->SetAsBoolean(true);
    t.Post();
    TStringList standard;
    standard.Add("Nome");
    QWidget owner;
    owner.setObjectName("FormProva");
    TFormCompilaCampiAggiuntivi pannello;
    // Attaching the same panel again must rebuild its content, not add to it. With leftovers from
    // the first round the counts below would double.
    for (int volta = 0; volta < 2; ++volta)
        TFormCompilaCampiAggiuntivi::Aggancia(pannello, t, standard, owner);
    EXPECT_EQ(pannello.parentWidget(), &owner);
    // Opened twice, still one editor per field.
    EXPECT_EQ(pannello.findChildren<TEdit*>().size(), 1u);
    EXPECT_EQ(pannello.PannelloSinistro->findChildren<TPanel*>().size(), 2u);
    EXPECT_EQ(pannello.PannelloDestro->findChildren<TPanel*>().size(), 1u);
    // The left column has two rows and the right one has one, yet both are 64 high, 32 for each
    // row of the longer column, so the rows stay level across the panel.
    EXPECT_EQ(pannello.PannelloSinistro->height(), 64);
    EXPECT_EQ(pannello.PannelloDestro->height(), 64);
    EXPECT_NE(pannello.PannelloSinistro->findChild<TEdit*>("EditS_CstZv_Colore"), nullptr);
    // The prefix follows the type: EditB_ for a boolean check box, EditS_ for text and for the
    // numeric editor.
    EXPECT_NE(pannello.PannelloDestro->findChild<TCheckBox*>("EditB_CstZv_Fragile"), nullptr);
    EXPECT_NE(pannello.PannelloSinistro->findChild<TRxCalcEdit*>("EditS_CstZv_Peso"), nullptr);
    // No form is there to follow the current record, so the values are loaded by an explicit call.
    pannello.MostraRecord();
    EXPECT_EQ(S(pannello.findChild<TEdit*>("EditS_CstZv_Colore")->text()), "rosso");
    EXPECT_TRUE(pannello.findChild<TCheckBox*>("EditB_CstZv_Fragile")->isChecked());
    // The user cannot close it: it goes with its owner.
    EXPECT_FALSE(pannello.close());
    owner.setWindowTitle(Q("Prova"));
    owner.resize(600, 200);
    EXPECT_EQ(RenderProblems(owner, QSize(600, 200), "CompilaCampiAggiuntivi"),
              std::vector<std::string>{});
    // A parent widget deletes its children. Detached, the panel on the stack is ended by its own
    // scope alone.
    pannello.setParent(nullptr);
}

TEST(GrigliaCampiAggiuntivi, ShowsOnlyTheCustomFieldsAndNothingWithoutThem) {
    TvekMemTable t;
    t.FieldDefs().Add("Nome", ftString, 20);
    t.FieldDefs().Add("CstZv_Colore", ftString, 12);
    // Altro is not a standard field, but it lacks the CstZv_ prefix, so it must not be taken for a
    // custom one.
    t.FieldDefs().Add("Altro", ftString, 12);
    t.CreateTable();
    t.Open();
    TStringList standard;
    standard.Add("Nome");
    QWidget owner;
    TFormCampiAggiuntivi griglia;
    TFormCampiAggiuntivi::Aggancia(griglia, t, standard, owner);
    ASSERT_NE(griglia.GrigliaDb->model(), nullptr);
    EXPECT_EQ(griglia.GrigliaDb->model()->columnCount(), 1);
    // The index counts the columns shown, not the fields of the table: Colore is the second field
    // and the first column. A field that is not shown gives -1.
    EXPECT_EQ(griglia.CercaColonna("CstZv_Colore"), 0);
    EXPECT_EQ(griglia.CercaColonna("Altro"), -1);
    EXPECT_FALSE(griglia.close());
    griglia.setParent(nullptr);

    // Listed as standard, even a field with the prefix is left out. No custom field remains, and
    // the grid is then given no model at all.
    standard.Add("CstZv_Colore");
    TFormCampiAggiuntivi vuota;
    TFormCampiAggiuntivi::Aggancia(vuota, t, standard, owner);
    EXPECT_EQ(vuota.GrigliaDb->model(), nullptr);
    vuota.setParent(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Linked files

namespace {

// A folder with two plain files that should be listed and two entries that should not: a hidden
// file and a subfolder with a file of its own.
class ElencoFile : public testing::Test {
protected:
    void SetUp() override {
        cartella = dir.File("link/");
        ForceDirectories(cartella + "sotto/");
        // One byte short of 1024, so the size in whole KB is 0: sizes are cut down, not rounded.
        WriteFileAtomically(cartella + "piccolo.txt", std::string(1023, 'a'));
        // The first line is 9 bytes long and 2039 more follow, exactly 2048, which gives 2 KB.
        WriteFileAtomically(cartella + "doppio.pdf", "%PDF-1.4\n" + std::string(2039, 'b'));
        WriteFileAtomically(cartella + ".nascosto", "x");
        WriteFileAtomically(cartella + "sotto/dentro.txt", "x");
    }
    TempDir dir;
    std::string cartella;
};

}  // namespace

TEST_F(ElencoFile, PlainFilesWithSizeInWholeKBTypeAndAttributes) {
    const std::vector<TFileElencato> file = ElencaFile(cartella, "*.*");
    ASSERT_EQ(file.size(), 2u);
    // The files come in name order: piccolo.txt was created first and is still second.
    EXPECT_EQ(file[0].nome, "doppio.pdf");
    EXPECT_EQ(DimensioneKB(file[0].byte), "2 KB");
    EXPECT_EQ(file[1].nome, "piccolo.txt");
    EXPECT_EQ(DimensioneKB(file[1].byte), "0 KB");
    EXPECT_EQ(file[1].attributi, faArchive);
    EXPECT_FALSE(file[0].tipo.empty());
    EXPECT_NE(file[0].tipo, file[1].tipo);
    // Blanks around the folder and no final separator list the same files.
    EXPECT_EQ(ElencaFile("  " + cartella.substr(0, cartella.size() - 1) + " ", "*.*").size(), 2u);
    EXPECT_TRUE(ElencaFile("", "*.*").empty());
    // This folder was not created. A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ElencaFile(cartella + "sotto/vuota/", "*.*").empty());
    EXPECT_EQ(ElencaFile(cartella, "*.pdf").size(), 1u);
}

TEST_F(ElencoFile, TheListerFillsTheListAfterTheCurrentEventEachRefreshClearingFirst) {
    TListView lista;
    lista.setHeaderLabels({Q("Nome")});
    for (int volta = 0; volta < 2; ++volta) {
        // The fields are filled in before Resume, which schedules the listing and returns: the
        // check after the loop still finds the list empty.
        auto* lister = new FileLister;
        lister->Lista = &lista;
        lister->Cartella = cartella;
        lister->Maschera = "*.*";
        lister->Resume();
    }
    EXPECT_EQ(lista.topLevelItemCount(), 0);
    QCoreApplication::processEvents();
    // Both scheduled listings have run by now. Without the clearing at the start of each one there
    // would be four rows.
    ASSERT_EQ(lista.topLevelItemCount(), 2);
    // The list began with one titled column. The lister widens it to four, for name, size, type
    // and attributes, and keeps the title already there.
    EXPECT_EQ(lista.columnCount(), 4);
    EXPECT_EQ(S(lista.headerItem()->text(0)), "Nome");
    QTreeWidgetItem* piccolo = lista.findItems(Q("piccolo.txt"), Qt::MatchExactly)[0];
    EXPECT_EQ(S(piccolo->text(1)), "0 KB");
    // The attributes are shown as a number: 32 is the value of faArchive.
    EXPECT_EQ(S(piccolo->text(3)), "32");
    EXPECT_TRUE(lista.isSortingEnabled());

    // A list freed before its turn is left alone.
    auto* lister = new FileLister;
    {
        TListView breve;
        lister->Lista = &breve;
        lister->Cartella = cartella;
        lister->Resume();
    }
    QCoreApplication::processEvents();
}

TEST_F(CampiAggiuntivi, LinkedFilesLiveInTheRecordsFolderAndShowOnTheirPage) {
    AggiungiArticolo("Vite");
    const std::string cartella = form->CartellaCollegamenti();
    EXPECT_EQ(cartella, Shared() + "Links/Articoli/Vite/");
    // Asking for the folder is enough to have it: nothing in the test creates it beforehand.
    ASSERT_TRUE(DirectoryExists(cartella));
    const std::string esterno = Shared() + "scheda.txt";
    WriteFileAtomically(esterno, std::string(3000, 'x'));

    form->show();
    form->Pagine->setCurrentWidget(form->PageCollegamenti);
    EXPECT_TRUE(form->CopiaFileCollegato(esterno));
    // The list is refilled on a later event, so the copy shows up only after pending events have
    // run. The same holds after the removal further down.
    QCoreApplication::processEvents();
    ASSERT_EQ(form->ElencoCollegamenti->topLevelItemCount(), 1);
    EXPECT_EQ(S(form->ElencoCollegamenti->topLevelItem(0)->text(0)), "scheda.txt");
    EXPECT_EQ(S(form->ElencoCollegamenti->topLevelItem(0)->text(1)), "2 KB");

    // A second copy under the same name fails and keeps the first.
    ui.AnswerMessage(IDOK);
    // The copy does not overwrite: the file already there makes it fail, and the result says so as
    // well as the message.
    EXPECT_FALSE(form->CopiaFileCollegato(esterno));
    EXPECT_EQ(ui.Last().text,
              "Non è stato possibile copiare il file indicato. Potrebbe essere in uso o protetto.");

    ui.AnswerMessage(IDNO);
    EXPECT_FALSE(form->EliminaCollegamento("scheda.txt"));
    EXPECT_EQ(ui.Last().text, "Eliminare il file indicato?");
    EXPECT_TRUE(FileExists(cartella + "scheda.txt"));
    ui.AnswerMessage(IDYES);
    EXPECT_TRUE(form->EliminaCollegamento("scheda.txt"));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->ElencoCollegamenti->topLevelItemCount(), 0);
    form->hide();

    // A name is cleaned by the rule for names in paths, and one that cannot name a folder
    // inside the links folder names none.
    Scrivi(form->EditS_Nome, "../Fuori");
    // Modifica puts the new name in the record before the folder is asked for. The slash becomes
    // an underscore and the dots stay, so "../Fuori" gives the single folder .._Fuori under
    // Articoli instead of a way out of it.
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(form->CartellaCollegamenti(), Shared() + "Links/Articoli/.._Fuori/");
    EXPECT_FALSE(DirectoryExists(Shared() + "Links/Fuori"));
    Scrivi(form->EditS_Nome, "..");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(form->CartellaCollegamenti(), "");
}

TEST_F(CampiAggiuntivi, DroppedFilesAreLinkedOrCopiedAsAnswered) {
    AggiungiArticolo("Vite");
    const std::string cartella = form->CartellaCollegamenti();
    const std::vector<std::string> file = {Shared() + "a.txt", Shared() + "b.txt"};
    for (const std::string& f : file) WriteFileAtomically(f, "x");
    ui.AnswerMessage(IDCANCEL);
    form->RiceviFileTrascinati(file);
    EXPECT_EQ(ui.Last().text, "Creare un collegamento ai file indicati?");
    EXPECT_TRUE(ElencaFile(cartella, "*.*").empty());
    ui.AnswerMessage(IDNO);
    form->RiceviFileTrascinati(file);
    EXPECT_TRUE(FileExists(cartella + "a.txt"));
    EXPECT_TRUE(FileExists(cartella + "b.txt"));
    ui.AnswerMessage(IDYES);
    form->RiceviFileTrascinati({file[0]});
    // Two copies were there already. The link to a.txt takes a name of its own beside the copy,
    // which brings the count to three.
    EXPECT_EQ(ElencaFile(cartella, "*.*").size(), 3u);
}

TEST_F(CampiAggiuntivi, PrintsTheGridWithItsTitle) {
    AggiungiArticolo("Vite da legno");
    const std::string pdf = Shared() + "stampa.pdf";
    // The handler acts as the print dialog: it turns the printer to a PDF file before accepting,
    // so the form prints to disk and the pages can be examined.
    ui.AnswerModal([&pdf](QDialog& dialog) {
        QPrinter* printer = static_cast<QPrintDialog&>(dialog).printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(Cp1252::ToQString(pdf));
        return static_cast<int>(mrOk);
    });
    form->PopInviaStampante->trigger();
    ASSERT_TRUE(FileExists(pdf));
    // Reading the text back depends on an outside tool, so a machine without it skips here, after
    // the existence of the PDF has been checked.
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
    std::string text;
    // The dash makes the tool write to its standard output, which the pipe reads until it is
    // exhausted.
    FILE* pipe = popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    EXPECT_NE(text.find("Elenco Articoli"), std::string::npos) << text;
    EXPECT_NE(text.find("Vite da legno"), std::string::npos) << text;

    // To a file of text, after its save dialog.
    const std::string txt = Shared() + "stampa.txt";
    ui.AnswerFile(txt);
    form->PopStampaTXT->trigger();
    EXPECT_NE(ReadFileBytes(txt).find("Vite da legno"), std::string::npos);
}
