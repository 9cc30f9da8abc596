// The companies registry through its widgets over a real data module: the short name checked
// as a folder name and unique, the rename that copies the company's folder, the "Cnd" flags
// with their copies and questions, and the electronic-invoice row kept beside the company.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include "Support/Binding.h"
#include "Support/Controlli.h"
#include "Support/EditControls.h"
#include "Support/SupportDB.h"
#include "registries/DatiDitta.h"
#include "tests/datastore/DataFolder.h"
#include "tests/testkit/FormRender.h"

namespace {

// The form is not built in SetUp: a test first writes the companies file and the data files it
// needs, then calls Apri, so the data module and the form start from that state. Answers to
// message boxes are queued in ui before the click that raises them, because the click does not
// return until the box is answered.
class DatiDitta : public DataFolderTest {
protected:
    void SetUp() override { DataFolderTest::SetUp(); }
    void Apri() {
        Crea();
        form = std::make_unique<TFormDatiDitta>();
    }
    // The form goes first, so its widgets are gone before the base fixture cleans up the data they
    // work on.
    void TearDown() override {
        form.reset();
        DataFolderTest::TearDown();
    }
    // Finds a child widget by its Qt object name, as a TEdit unless another type is given. Both
    // name and type must match a widget of the form; a miss is logged with the name looked for.
    template <class T = TEdit>
    T* Editor(const char* nome) {
        T* e = form->findChild<T*>(nome);
        EXPECT_NE(e, nullptr) << nome;
        return e;
    }
    // Clears the field, then sends one key event per character, so the form sees the text as typed
    // input. An empty testo just leaves the field blank.
    void Scrivi(const char* nome, const std::string& testo) {
        auto* e = Editor(nome);
        e->clear();
        QTest::keyClicks(e, Q(testo));
    }
    // Builds the widget name from the table name: "Articoli" gives EditB_CndArticoli, the tick box
    // that goes with the CndArticoli field of the company row. The temporary string lives until
    // the whole call has ended, so the pointer passed to Editor stays valid.
    QCheckBox* Cnd(const char* tabella) {
        return Editor<QCheckBox>((std::string("EditB_Cnd") + tabella).c_str());
    }
    // Positions the grid on the company, which shows it in the editors.
    void Seleziona(const char* breve) {
        // A failed ASSERT leaves this helper but not the test that called it. MostraRecord has to
        // follow the move, since the editors are loaded from the row that is current at that
        // moment.
        ASSERT_TRUE(LocateField(dc->TabellaDitta, "DenominazioneBreve", breve)) << breve;
        form->MostraRecord();
    }
    std::string Dati() const { return Shared() + "Data/"; }
    std::vector<std::string> Ditte() { return Colonna(dc->TabellaDitta, "DenominazioneBreve"); }
    // The companies file as stored.
    std::vector<std::string> DitteSalvate() {
        // Reads the file into a separate, newly designed table, so the result tells what was
        // written to disk and not what the data module holds in memory. Ditte gives the in-memory
        // side.
        auto t = CreateDesignedTable("TabellaDitta");
        TvekBinaryStreamFormat formato;
        t->LoadFromFileViaFormat(Dati() + "Ditta.DAT", &formato);
        return Colonna(*t, "DenominazioneBreve");
    }
    // The invoice rows are tied to the company by DenominazioneBreve. A successful LocateField on
    // this dataset leaves it on the row found, and the FieldByName reads that follow depend on
    // that position.
    TDataSet& Fe() { return vantix->TabellaFeDitta; }

    ScriptedUi ui;
    std::unique_ptr<TFormDatiDitta> form;
};

}  // namespace

TEST_F(DatiDitta, AddsTheCompanyAndItsElectronicInvoiceRowWithTheSecretsEnciphered) {
    Apri();
    Scrivi("EditS_DenominazioneBreve", "ALFA");
    Scrivi("EditS_Denominazione", "Alfa S.r.l.");
    // Entry 19 is the one whose text begins with "RF19 - "; the row keeps just the code "RF19", as
    // checked below.
    Editor<QComboBox>("EditKS_RegimeFiscale")->setCurrentIndex(19);
    Scrivi("EditPW_SmtpPassword", "segreta");
    Scrivi("EditS_MailPec", "alfa@pec.it");
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);

    EXPECT_EQ(DitteSalvate(), (std::vector<std::string>{"ALFA"}));
    ASSERT_TRUE(LocateField(Fe(), "DenominazioneBreve", "ALFA"));
    EXPECT_EQ(Fe().FieldByName("RegimeFiscale")->AsString(), "RF19");
    EXPECT_EQ(Fe().FieldByName("MailPec")->AsString(), "alfa@pec.it");
    // Three checks together: something was stored, the typed password does not appear in it, and
    // deciphering gives the password back. Without the last one, a value damaged on the way would
    // pass.
    const std::string cifrata = Fe().FieldByName("SmtpPassword")->AsString();
    EXPECT_FALSE(cifrata.empty());
    EXPECT_EQ(cifrata.find("segreta"), std::string::npos);
    EXPECT_EQ(DecryptPasswordField(cifrata), "segreta");
    EXPECT_TRUE(FileExists(Dati() + "FeDitta.DAT"));
    // Adding writes no folder: it comes with the first file of the company.
    EXPECT_FALSE(DirectoryExists(Dati() + "ALFA"));

    // Shown again: the secret deciphered, the regime by its code.
    Scrivi("EditPW_SmtpPassword", "");
    // The field was blanked just above, so a "segreta" found now can come only from the stored row
    // and not from the earlier typing.
    form->MostraRecord();
    EXPECT_EQ(S(form->EditPW_SmtpPassword->text()), "segreta");
    // Seven characters cover "RF19 - "; the description after the dash is left out of the
    // comparison.
    EXPECT_EQ(S(form->EditKS_RegimeFiscale->currentText()).substr(0, 7), "RF19 - ");
}

TEST_F(DatiDitta, RefusesShortNamesThatCannotNameAFolderOrAreTaken) {
    ScriviDitte({{"ALFA", {}}});
    Apri();
    // Read once the form is open, so the comparison at the end covers just what the ten refused
    // additions do to the file.
    const std::string prima = ReadFileBytes(Dati() + "Ditta.DAT");
    const std::string caratteri =
        "Il campo 'Denominazione Breve' contiene dei caratteri non validi (\\/:*?\"<>)";
    // Just the beginning of the message, which is enough because the loop compares prefixes. A tab
    // and a vertical bar lead here and not to the message above, whose list of characters contains
    // neither.
    const std::string cartella = "Il campo 'Denominazione Breve' non può dare il nome";
    const struct {
        const char* caso;
        std::string nome;
        std::string messaggio;
    } casi[] = {
        {"vuoto", "", "Il campo 'Denominazione Breve' è obbligatorio"},
        {"barra", "A/B", caratteri},
        {"due punti", "C:", caratteri},
        {"punto", ".", cartella},
        {"due punti di fila", "..", cartella},
        {"tabulazione", "A\tB", cartella},
        {"spazio iniziale", " BETA", cartella},
        {"barra verticale", "A|B", cartella},
        {"stesso nome", "ALFA",
         "Esiste già un record con campo 'Denominazione Breve' "
         "valorizzato a 'ALFA'"},
        {"stesso nome in minuscolo", "alfa",
         "Esiste già un record con campo 'Denominazione "
         "Breve' valorizzato a 'alfa'"},
    };
    for (const auto& c : casi) {
        auto* e = Editor("EditS_DenominazioneBreve");
        // setText puts the tab character into the field as it is; sent through keyClicks it would
        // arrive as a press of the Tab key.
        e->setText(Q(c.nome));
        QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
        // The label is cut to the length of the expected text, so complete messages and beginnings
        // of messages go through the same check.
        EXPECT_EQ(S(form->LabelInfo->text()).substr(0, c.messaggio.size()), c.messaggio) << c.caso;
        EXPECT_EQ(Ditte(), (std::vector<std::string>{"ALFA"})) << c.caso;
    }
    EXPECT_EQ(ReadFileBytes(Dati() + "Ditta.DAT"), prima);
    // A name with accents, blanks and the allowed signs passes.
    EXPECT_EQ(VerificaDenominazioneBreve("Caffè Rossi & F.lli (2)"), "");
}

TEST_F(DatiDitta, RenameCopiesTheFolderKeepsTheOldOneAndMovesTheInvoiceRow) {
    ScriviDitte({{"ALFA", {}}, {"GAMMA", {}}});
    // One file directly in the company's folder and one in a subfolder: the copy has to go down
    // into the subfolders to bring both along.
    WriteFileAtomically(Dati() + "ALFA/Clienti.DAT", "clienti di alfa");
    WriteFileAtomically(Dati() + "ALFA/Report/FT.Mio.frf", "formato");
    Apri();
    Seleziona("ALFA");
    Scrivi("EditS_MailPec", "alfa@pec.it");
    // Saving under the unchanged name puts the typed address into ALFA's invoice row. The
    // assertion that follows makes sure there is a row for the rename to move.
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    ASSERT_TRUE(LocateField(Fe(), "DenominazioneBreve", "ALFA"));

    // Renaming onto the other company is refused, and the edited row stays current.
    Scrivi("EditS_DenominazioneBreve", "gamma");
    // "gamma" clashes with GAMMA because the comparison ignores case. The message quotes the name
    // as typed, not as stored.
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(S(form->LabelInfo->text()),
              "Esiste già un record con campo 'Denominazione Breve' valorizzato a 'gamma'");
    // The refused rename must leave the dataset on ALFA: the next update acts on the current row,
    // and on another row it would rename the wrong company.
    EXPECT_EQ(dc->TabellaDitta.FieldByName("DenominazioneBreve")->AsString(), "ALFA");
    EXPECT_EQ(DitteSalvate(), (std::vector<std::string>{"ALFA", "GAMMA"}));

    Scrivi("EditS_DenominazioneBreve", "BETA");
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    EXPECT_EQ(DitteSalvate(), (std::vector<std::string>{"BETA", "GAMMA"}));
    // The files are copied, not moved: they are read under BETA, and the one in ALFA must still
    // have its content.
    EXPECT_EQ(ReadFileBytes(Dati() + "BETA/Clienti.DAT"), "clienti di alfa");
    EXPECT_EQ(ReadFileBytes(Dati() + "BETA/Report/FT.Mio.frf"), "formato");
    EXPECT_EQ(ReadFileBytes(Dati() + "ALFA/Clienti.DAT"), "clienti di alfa");
    // The invoice row is moved, unlike the files: nothing is left under ALFA, and the address
    // typed before the rename is found under BETA.
    EXPECT_FALSE(LocateField(Fe(), "DenominazioneBreve", "ALFA"));
    ASSERT_TRUE(LocateField(Fe(), "DenominazioneBreve", "BETA"));
    EXPECT_EQ(Fe().FieldByName("MailPec")->AsString(), "alfa@pec.it");

    // BETA opens its own copy.
    ASSERT_TRUE(LocateField(dc->TabellaDitta, "DenominazioneBreve", "BETA"));
    // Compares the path as text, with BETA made the current company row just before.
    EXPECT_EQ(dc->ComponiPercorsoTabella(false, "Clienti"), Dati() + "BETA/Clienti.dat");
}

TEST_F(DatiDitta, DeleteRemovesBothRowsAndKeepsTheFiles) {
    ScriviDitte({{"ALFA", {}}, {"BETA", {}}});
    WriteFileAtomically(Dati() + "ALFA/Clienti.DAT", "clienti");
    Apri();
    Seleziona("ALFA");
    // Saves ALFA once through the form before deleting it, so that the invoice side has been
    // written too and the check on its removal means something.
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    // Queued before the click, because BtnElimina asks for confirmation and waits for the reply.
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnElimina, Qt::LeftButton);
    EXPECT_EQ(ui.Last().text, "Eliminare la riga correntemente selezionata?");
    EXPECT_EQ(DitteSalvate(), (std::vector<std::string>{"BETA"}));
    EXPECT_FALSE(LocateField(Fe(), "DenominazioneBreve", "ALFA"));
    // Deleting a company removes its rows; its data file stays on disk.
    EXPECT_TRUE(FileExists(Dati() + "ALFA/Clienti.DAT"));
}

TEST_F(DatiDitta, TickingAFlagCopiesTheSharedFileAndKeepsNumberedBackups) {
    ScriviDitte({{"ALFA", {}}});
    // Both files exist with different contents, so the checks can tell which went where:
    // "condivisa" replaces the company's file, and "vecchia 1" becomes backup number 1.
    WriteFileAtomically(Dati() + "Articoli.dat", "condivisa");
    WriteFileAtomically(Dati() + "ALFA/Articoli.dat", "vecchia 1");
    Apri();
    Seleziona("ALFA");
    Cnd("Articoli")->setChecked(true);
    ui.AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    // The caption is compared by its ending, which leaves whatever precedes the title out of the
    // check.
    EXPECT_TRUE(ui.Last().caption.ends_with("Duplicare tabella?")) << ui.Last().caption;
    EXPECT_EQ(ui.Last().text, "Si desidera duplicare la tabella 'Articoli' condivisa?");
    EXPECT_EQ(ReadFileBytes(Dati() + "ALFA/Articoli.dat"), "condivisa");
    // The replaced file is kept in the folder the new one came from: the company's old table goes
    // to the shared folder here, and the shared one goes to the company's folder in the reverse
    // step below.
    EXPECT_EQ(ReadFileBytes(Dati() + "Articoli.dat~bkp.1"), "vecchia 1");
    EXPECT_TRUE(dc->TabellaDitta.FieldByName("CndArticoli")->AsBoolean());

    // Unticking offers the company's table as the shared one, with a second warning since a
    // shared file exists; the shared file is kept as a backup in the company's folder.
    WriteFileAtomically(Dati() + "ALFA/Articoli.dat", "di alfa");
    // The company's file was rewritten just above because the first half left "condivisa" in both
    // places, and equal contents would not show which way the copy went.
    Cnd("Articoli")->setChecked(false);
    // Two answers for one click: the first makes the company's table the shared one, the second
    // accepts overwriting the existing shared file.
    ui.AnswerMessage(IDYES).AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    const auto& h = ui.History();
    // The history still holds the question of the first half, so the two new ones are read from
    // the end. The size is unsigned, and without this guard size() - 2 would wrap around on a
    // shorter history.
    ASSERT_GE(h.size(), 2u);
    EXPECT_EQ(h[h.size() - 2].text,
              "Si desidera che la tabella 'Articoli' corrente diventi la nuova tabella condivisa?");
    EXPECT_TRUE(h.back().caption.ends_with("Conferma sovrascrittura")) << h.back().caption;
    EXPECT_EQ(h.back().text,
              "Questa operazione sovrascriverà la tabella condivisa esistente "
              "(Articoli). Si desidera continuare?");
    EXPECT_EQ(ReadFileBytes(Dati() + "Articoli.dat"), "di alfa");
    EXPECT_EQ(ReadFileBytes(Dati() + "ALFA/Articoli.dat~bkp.1"), "condivisa");
    EXPECT_FALSE(dc->TabellaDitta.FieldByName("CndArticoli")->AsBoolean());
}

// Eleven rounds of tick and untick. Rounds 1 to 10 fill the backup numbers 1 to 10; round 11 finds
// them taken and writes over number 10, which therefore holds "stato 11", while number 11 is not
// created.
TEST_F(DatiDitta, TheBackupsStopGrowingAtTen) {
    ScriviDitte({{"ALFA", {}}});
    WriteFileAtomically(Dati() + "Articoli.dat", "condivisa");
    Apri();
    Seleziona("ALFA");
    for (int i = 1; i <= 11; ++i) {
        // A different text in each round shows which one a backup came from.
        WriteFileAtomically(Dati() + "ALFA/Articoli.dat", "stato " + std::to_string(i));
        Cnd("Articoli")->setChecked(true);
        ui.AnswerMessage(IDYES);
        QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
        // Back to shared without touching the files.
        Cnd("Articoli")->setChecked(false);
        // A single answer is enough here: after a no there is no second warning about overwriting.
        ui.AnswerMessage(IDNO);
        QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    }
    EXPECT_FALSE(FileExists(Dati() + "Articoli.dat~bkp.11"));
    EXPECT_TRUE(FileExists(Dati() + "Articoli.dat~bkp.10"));
    EXPECT_EQ(ReadFileBytes(Dati() + "Articoli.dat~bkp.10"), "stato 11");
}

TEST_F(DatiDitta, CustomersMoveWithTheirBankDataAndAFailedCopyKeepsTheFlag) {
    ScriviDitte({{"ALFA", {}}});
    WriteFileAtomically(Dati() + "Clienti.dat", "clienti");
    // The bank data has no tick and no question of its own: it is expected to follow the Clienti
    // table when that one is duplicated.
    WriteFileAtomically(Dati() + "FiscaleClienti.dat", "banche");
    WriteFileAtomically(Dati() + "Contributi.dat", "contributi");
    // A folder where the company's file should go makes its copy fail.
    ForceDirectories(Dati() + "ALFA/Contributi.dat");
    Apri();
    Seleziona("ALFA");
    Cnd("Clienti")->setChecked(true);
    Cnd("Contributi")->setChecked(true);
    // The answers are used in order: yes for Clienti, yes for Contributi, then OK on the error box
    // of the failed copy.
    ui.AnswerMessage(IDYES).AnswerMessage(IDYES).AnswerMessage(IDOK);
    QTest::mouseClick(form->BtnAggiorna, Qt::LeftButton);
    // Exactly three messages: a fourth would mean a separate question for FiscaleClienti. It also
    // has to hold before the entries are read by index.
    ASSERT_EQ(ui.History().size(), 3u);
    EXPECT_EQ(ui.History()[0].text, "Si desidera duplicare la tabella 'Clienti' condivisa?");
    EXPECT_EQ(ui.History()[1].text, "Si desidera duplicare la tabella 'Contributi' condivisa?");
    EXPECT_EQ(ui.History()[2].text, "Si è verificato un errore durante la copia del file '" +
                                        Dati() + "ALFA/Contributi.dat'.");
    EXPECT_EQ(ReadFileBytes(Dati() + "ALFA/Clienti.dat"), "clienti");
    EXPECT_EQ(ReadFileBytes(Dati() + "ALFA/FiscaleClienti.dat"), "banche");
    // The two flags are settled separately. Clienti was copied and keeps its flag, while
    // CndContributi stays false although its box was ticked, so the company is not marked as
    // having a table of its own that was not copied.
    EXPECT_TRUE(dc->TabellaDitta.FieldByName("CndClienti")->AsBoolean());
    EXPECT_FALSE(dc->TabellaDitta.FieldByName("CndContributi")->AsBoolean());
}

TEST_F(DatiDitta, AddingWithTwoTicksAsksTwiceInOrderAndARefusedAddCopiesNothing) {
    ScriviDitte({{"ALFA", {}}});
    WriteFileAtomically(Dati() + "Commenti.dat", "commenti");
    WriteFileAtomically(Dati() + "Articoli.dat", "articoli");
    Apri();
    // Refused (name taken): no question, no copy.
    Scrivi("EditS_DenominazioneBreve", "ALFA");
    Cnd("Articoli")->setChecked(true);
    Cnd("Commenti")->setChecked(true);
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    // No answers are queued at this point: the short name is checked before the ticks are dealt
    // with, so a refused addition raises no question.
    EXPECT_TRUE(ui.History().empty());

    Scrivi("EditS_DenominazioneBreve", "BETA");
    // Both ticks are set again so that this half does not depend on what the refusal did to them;
    // on a box that is still ticked the call changes nothing.
    Cnd("Articoli")->setChecked(true);
    Cnd("Commenti")->setChecked(true);
    // No for Articoli, yes for Commenti. With opposite answers the files copied below also show
    // that each reply reached its own table.
    ui.AnswerMessage(IDNO).AnswerMessage(IDYES);
    QTest::mouseClick(form->BtnAggiungi, Qt::LeftButton);
    ASSERT_EQ(ui.History().size(), 2u);
    EXPECT_EQ(ui.History()[0].text, "Si desidera duplicare la tabella 'Articoli' condivisa?");
    EXPECT_EQ(ui.History()[1].text, "Si desidera duplicare la tabella 'Commenti' condivisa?");
    EXPECT_FALSE(FileExists(Dati() + "BETA/Articoli.dat"));
    EXPECT_EQ(ReadFileBytes(Dati() + "BETA/Commenti.dat"), "commenti");
    ASSERT_TRUE(LocateField(dc->TabellaDitta, "DenominazioneBreve", "BETA"));
    // Declining the copy does not cancel the tick: the company has its own Articoli, with no file
    // yet. A copy that fails, as in the test before, does clear the flag.
    EXPECT_TRUE(dc->TabellaDitta.FieldByName("CndArticoli")->AsBoolean());
}

// The field shows the colour as its own background. The number is read with red in the lowest
// byte, so 255 gives (255, 0, 0); read the other way round it would be blue. No company is needed,
// since the colour follows the typed text.
TEST_F(DatiDitta, ColourTextThatIsNotANumberShowsTheDefaultColour) {
    Apri();
    Scrivi("EditS_Colore", "rosso");
    EXPECT_EQ(form->findChild<TEdit*>("EditS_Colore")->palette().color(QPalette::Base),
              QColor(6, 83, 159));
    Scrivi("EditS_Colore", "255");
    EXPECT_EQ(form->findChild<TEdit*>("EditS_Colore")->palette().color(QPalette::Base),
              QColor(255, 0, 0));
}

TEST_F(DatiDitta, RendersEachPage) {
    ScriviDitte({{"ALFA", {}}});
    Apri();
    Seleziona("ALFA");
    // One name per page, in the order of the tabs: the same index picks the page and the name used
    // for its picture.
    const char* pagine[] = {"Generici", "Fiscali", "FatturaElettronica", "Pec", "Condivisione"};
    for (int i = 0; i < form->Pages->count(); ++i) {
        form->Pages->setCurrentIndex(i);
        const auto problemi =
            RenderProblems(*form, QSize(900, 640), std::string("FormDatiDitta-") + pagine[i]);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(problemi.empty()) << pagine[i] << ": " << problemi.front();
    }
}
